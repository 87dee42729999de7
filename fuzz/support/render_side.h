// The driver's side of a render job for the harnesses: the ring, the packets and the draining, as
// the driver does them, around the render library's job functions (linked in, not loaded).
#pragma once

#include <windows.h>

#include <jobinfo.h>
#include <job/sorterdc.h>
#include <jobstream/jobstream.h>
#include <ring.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzsupport {

// A job record as the driver fills it for a plain colour job of one copy.
inline JobInfoPacket PlainJobPacket() {
  JobInfoPacket p{};
  p.dwMagic = META_JOB_MAGIC_NUMBER;
  p.dwSize = JOB_INFO_PACKET_SIZE;
  p.block.wSize = JOB_INFO_SIZE_WORD;
  std::strncpy(p.block.szDriverName, "Tavrel RC8800 Series", sizeof p.block.szDriverName - 1);
  std::strncpy(p.block.szDocName, "Fuzz", sizeof p.block.szDocName - 1);
  std::strncpy(p.block.szPortName, "USB001", sizeof p.block.szPortName - 1);
  p.block.wCopies = 1;
  p.block.wCompressMode = 2;
  p.block.bDensity = 3;
  p.block.CMSSettings.dwValue30 = 30;
  p.block.CMSSettings.CMSBitMode = 1;
  p.block.CMSSettings.bValue2 = 2;
  return p;
}

class RenderSide {
 public:
  RenderSide() {
    ring_ = static_cast<ShareMemBlk*>(GlobalAlloc(GPTR, sizeof(ShareMemBlk)));
    if (ring_) job_ = SorterOpenJob(ring_, "RC8800");
  }
  ~RenderSide() {
    if (job_) SorterCloseJob(job_);
    if (ring_) GlobalFree(ring_);
  }
  RenderSide(const RenderSide&) = delete;
  RenderSide& operator=(const RenderSide&) = delete;

  bool ok() const { return job_ != nullptr; }
  BOOL Send(const void* bytes, size_t length) {
    return SorterReceiveMetaData(job_, static_cast<const BYTE*>(bytes), static_cast<DWORD>(length));
  }
  // A packet that answers 0 is sent again after a drain, as the driver does (one-block pages,
  // poster tiles and the end packet), at most `tries` times.
  BOOL SendUntilTaken(const void* bytes, size_t length, int tries) {
    BOOL result = FALSE;
    for (int i = 0; i < tries && !result; ++i) {
      result = Send(bytes, length);
      Drain();
    }
    return result;
  }
  // The end packet and the trailer the driver writes after it.
  BOOL End() {
    const BOOL result = SendUntilTaken("GDIJ", 4, 10);
    static const BYTE kTrailer[] = "\x0B\x04\x17\xDA\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X";
    stream_.insert(stream_.end(), kTrailer, kTrailer + sizeof kTrailer - 1);
    return result;
  }
  // Writes every filled slot from the read position on, marks it written and lets render free it.
  void Drain() {
    for (DWORD n = 0; n < RING_SLOT_COUNT; ++n) {
      BandSlot& slot = ring_->BANDBlockData[read_];
      if (!(slot.dwFlag & RING_KIND_MASK) || (slot.dwFlag & RING_FLAG_WRITTEN)) break;
      if (slot.pData && slot.dwSize) stream_.insert(stream_.end(), slot.pData, slot.pData + slot.dwSize);
      slot.dwFlag |= RING_FLAG_WRITTEN;
      read_ = RingNext(read_);
    }
    SorterFreeMemBlock(job_);
  }
  // Whether render holds a job record, as it decides that itself (a packet that merely began with
  // the job packet's tag may have been a piece of a page).
  bool HoldsJobRecord() const {
    SorterDC* dc = LockJob(job_);
    if (!dc) return false;
    const bool held = JobRecordAccepted(dc);
    UnlockJob(job_);
    return held;
  }
  // No slot of the ring has been filled.
  bool RingEmpty() const {
    return std::all_of(std::begin(ring_->BANDBlockData), std::end(ring_->BANDBlockData),
                       [](const BandSlot& s) { return (s.dwFlag & RING_KIND_MASK) == 0; });
  }
  const std::vector<BYTE>& stream() const { return stream_; }

 private:
  ShareMemBlk* ring_ = nullptr;
  HGLOBAL job_ = nullptr;
  DWORD read_ = 0;
  std::vector<BYTE> stream_;
};

// What render wrote for a job whose every packet it took must read back: the stream parses and
// every page decodes. Returns the reader's complaint, or empty.
inline std::string CheckStream(const std::vector<BYTE>& stream) {
  jobstream::Job job;
  std::string error;
  if (!jobstream::ParseJob(stream, &job, &error)) return error;
  for (const jobstream::Page& page : job.pages) {
    jobstream::PageImage image;
    if (!jobstream::DecodePage(stream, page, &image, &error)) return "page " + std::to_string(page.number) + ": " + error;
  }
  return {};
}

}  // namespace fuzzsupport
