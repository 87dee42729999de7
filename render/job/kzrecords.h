// The records of the printer job stream that this library writes after the PJL job header, and the
// page and band descriptors it keeps for every page and band.
//
// A KZ record is: 0x0B, the length of the whole record (header and checksum included), the record
// code, the payload, and a checksum byte that makes all bytes of the record add up to 0 modulo
// 256. Payload fields are little-endian. The two descriptors are built in host order and turned
// to big-endian (the printer's order) by SwapHeaderFields.
#pragma once

#include <windef.h>

#include <cstddef>

#define KZ_START_BYTE 0x0B

#define KZ_RASTERFORMAT 12
#define KZ_JOBSTART 17
#define KZ_PAGESTART 18
#define KZ_PAPER 19
#define KZ_JOB_OPTION1 21
#define KZ_JOBEND 23
#define KZ_PAGECLOSE 24
#define KZ_BAND 26
#define KZ_JOB_OPTION2 28
#define KZ_PAGEEND 29

#define KZ_JOBSTART_LEN 10
#define KZ_JOB_OPTION_LEN 5
#define KZ_PAGESTART_LEN 18
#define KZ_PAPER_LEN 12
#define KZ_RASTERFORMAT_LEN 18
#define KZ_BAND_LEN 48
#define KZ_PAGEEND_LEN 6
#define KZ_PAGECLOSE_LEN 4
#define KZ_PAGE_HEADER_BYTES (KZ_PAGESTART_LEN + KZ_PAPER_LEN + KZ_RASTERFORMAT_LEN)
#define KZ_PAGE_END_BYTES (KZ_PAGEEND_LEN + KZ_PAGECLOSE_LEN)

// Offsets in a KZ_BAND record.
#define KZB_WIDTH 7
#define KZB_LINES 11
#define KZB_LINES2 15
#define KZB_BYTES 23
#define KZB_BYTES2 27
#define KZB_START_LINE 35
#define KZB_PLANE 39

// Band planes as the band records number them: K first, then the colour planes.
#define KZ_PLANE_K 3

// The coded form of a plane without ink when bands are JBIG-coded.
inline constexpr BYTE kEmptyJbigPlane[2] = {0xFF, 0x02};

#pragma pack(push, 1)

// The page descriptor (64 bytes).
struct GDIPAGEHEAD {
  CHAR tag[4];            // "GDIP"
  DWORD dwSize;           // 64
  BYTE bPaperCode;
  BYTE bMediaType;
  BYTE bPaperSource;
  BYTE bMediaHigh;        // high byte of the page record's media word
  WORD wLineLength;       // 12
  WORD wPageHeight;       // 14
  WORD awTopMargin[4];    // 16
  WORD awLeftMargin[4];   // 24
  BYTE bPlanes;           // 32: 4
  BYTE bPageFlags;        // 33
  WORD wPageNumber;       // 34
  BYTE abZero36[16];      // 36: the 32-bit fields at 36..48 and the 16-bit field at 52 are 0
  WORD wZero52;
  WORD wBandCount;        // 54
  DWORD dwPaperWidthUm;   // 56
  DWORD dwPaperHeightUm;  // 60
};
static_assert(sizeof(GDIPAGEHEAD) == 64);
static_assert(offsetof(GDIPAGEHEAD, bPaperCode) == 8 && offsetof(GDIPAGEHEAD, bMediaHigh) == 11 &&
              offsetof(GDIPAGEHEAD, wLineLength) == 12 && offsetof(GDIPAGEHEAD, wPageHeight) == 14 &&
              offsetof(GDIPAGEHEAD, awTopMargin) == 16 && offsetof(GDIPAGEHEAD, awLeftMargin) == 24 &&
              offsetof(GDIPAGEHEAD, bPlanes) == 32 && offsetof(GDIPAGEHEAD, bPageFlags) == 33 &&
              offsetof(GDIPAGEHEAD, wPageNumber) == 34 && offsetof(GDIPAGEHEAD, wZero52) == 52 &&
              offsetof(GDIPAGEHEAD, wBandCount) == 54 && offsetof(GDIPAGEHEAD, dwPaperWidthUm) == 56 &&
              offsetof(GDIPAGEHEAD, dwPaperHeightUm) == 60);

// Page flags of GDIPAGEHEAD::bPageFlags.
#define PAGEHEAD_ALWAYS 0x01
#define PAGEHEAD_DUPLEX 0x04
#define PAGEHEAD_BACK_SIDE 0x08
#define PAGEHEAD_MANUAL_DUPLEX_FIRST 0x10
#define PAGEHEAD_BLANK 0x20

// The band descriptor (32 bytes): one band, or a part of a band for depths of 2 and 4 bits.
struct GDIBANDHEAD {
  CHAR tag[4];            // "GDIB"
  DWORD dwPosition;       // 1 first band received, 2 last, else 0
  DWORD dwBytesK;         // 8
  DWORD dwBytesY;         // 12
  DWORD dwBytesM;         // 16
  DWORD dwBytesC;         // 20
  WORD wWidth;            // 24
  WORD wLines;            // 26
  WORD wZero;             // 28
  BYTE bPageBlank;        // 30: at the page's last band, 1 when no plane of the page carried ink
  BYTE bZero;
};
static_assert(sizeof(GDIBANDHEAD) == 32);
static_assert(offsetof(GDIBANDHEAD, dwPosition) == 4 && offsetof(GDIBANDHEAD, dwBytesK) == 8 &&
              offsetof(GDIBANDHEAD, dwBytesC) == 20 && offsetof(GDIBANDHEAD, wWidth) == 24 &&
              offsetof(GDIBANDHEAD, wLines) == 26 && offsetof(GDIBANDHEAD, bPageBlank) == 30);

#pragma pack(pop)

// Kinds for SwapHeaderFields.
#define SWAP_PAGE_HEAD 2
#define SWAP_BAND_HEAD 3
