// The output ring ShareMemBlk and the render library's entry points that hand it over.
//
// The driver allocates the ring (zero-filled global memory) when it opens a render job and passes
// it to Sorter_OpenJob. The render library fills slots with job-stream bytes; the driver writes
// the filled slots to the spooler strictly in ring order (wrapping after the last slot), marks
// each one as written, and calls Sorter_FreeMemBlock, which frees the data of the written slots
// and clears them. Both sides poll: there is no event and no lock, and the driver drains only
// between its calls into the render library, so the render library never waits for a slot that
// only the driver can free.
//
// Both modules live in the printing process, so a slot's data address is followed by the driver
// (it writes the bytes there to the spooler); the address is never stored anywhere else.
#pragma once

#include <windef.h>

#include <cstddef>

#pragma pack(push, 1)

#define RING_SLOT_COUNT 600

// Low byte of BandSlot::dwFlag: the slot's kind, non-zero once the render library has filled it.
#define RING_KIND_MASK 0x000000FFu
#define RING_KIND_JOB_HEADER 1
#define RING_KIND_PAGE_HEADER 2
#define RING_KIND_BAND 10
#define RING_KIND_LAST_BAND 11   // last band of a page or of a poster tile
// Set by the driver once the slot's bytes went to the spooler.
#define RING_FLAG_WRITTEN 0x80000000u
// Set by the render library's software collation once it saved the slot's bytes.
#define RING_FLAG_SAVED 0x40000000u

struct BandSlot {
  DWORD dwFlag;   // kind in the low byte, RING_FLAG_* above
  DWORD dwSize;   // bytes of job-stream data
  BYTE* pData;    // the data, allocated and freed by the render library
};
static_assert(sizeof(BandSlot) == 16);
static_assert(offsetof(BandSlot, dwSize) == 4 && offsetof(BandSlot, pData) == 8);

struct ShareMemBlk {
  DWORD dwReserved;       // 0: the driver's zero fill; nothing writes it
  DWORD dwWriteIndex;     // 4: ring position of the next slot the render library publishes in order
  BandSlot BANDBlockData[RING_SLOT_COUNT];  // 8
};
static_assert(sizeof(ShareMemBlk) == 9608);
static_assert(offsetof(ShareMemBlk, dwWriteIndex) == 4 && offsetof(ShareMemBlk, BANDBlockData) == 8);

#pragma pack(pop)

inline DWORD RingNext(DWORD position) {
  return position + 1 >= RING_SLOT_COUNT ? 0 : position + 1;
}

// The render library as the driver binds it (all four or none). The job handle is the render
// library's own; the driver only passes it back.
typedef HANDLE(WINAPI* PFN_SORTER_OPENJOB)(ShareMemBlk* ring, LPCSTR prefix, LPVOID reserved);
// 0 asks the driver to drain the ring and send the same packet again (one-block pages and the
// end packet); the results of the job packet and of streamed page pieces carry no request.
typedef BOOL(WINAPI* PFN_SORTER_RECEIVEMETADATA)(HANDLE job, LPBYTE packet, DWORD length);
typedef void(WINAPI* PFN_SORTER_FREEMEMBLOCK)(HANDLE job);
typedef BOOL(WINAPI* PFN_SORTER_CLOSEJOB)(HANDLE job);

// The render library's file name is the driver prefix followed by this.
#define RENDER_DLL_SUFFIX "RDR.DLL"
