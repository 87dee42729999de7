// The job record: JobInfoBlock describes a print job to the render library, and JobInfoPacket
// carries it as the first packet of the job ("GDIC", 3482 bytes). The end of the job is the
// four-byte packet "GDIJ".
//
// The driver builds the block once per document; the render library keeps its copy at the start of
// its job context and reads it throughout the job. Packed, little-endian; every byte that is not
// listed is 0. Text fields are 8-bit text in the ANSI code page, NUL-terminated inside their field.
//
// The four argument blocks of the colour-management library live inside the block: the driver
// pre-fills the settings block, the render library completes pointers, sizes and rectangles per
// band. The calibration field holds an address of the driver's heap: no other module ever follows
// it (the render library puts its own buffer in its place).
#pragma once

#include <windef.h>

#include <cstddef>

#include "recordbytes.h"

#pragma pack(push, 1)

#define META_JOB_MAGIC_NUMBER 0x43494447u  // bytes "GDIC"
#define META_END_MAGIC_NUMBER 0x4A494447u  // bytes "GDIJ"
// The end packet is its tag alone.
#define META_END_PACKET_SIZE 4

#define JOB_INFO_BLOCK_SIZE 3474
#define JOB_INFO_PACKET_SIZE 3482
// The value the block's first word carries (two less than the block).
#define JOB_INFO_SIZE_WORD 3472

// PosterCode: a page printed as 2, 4, 9 or 16 tiles.
#define POSTER_NONE 0
#define POSTER_2 12
#define POSTER_4 22
#define POSTER_9 33
#define POSTER_16 44

// Document style (wDocStyle): 0 simplex, 1 and 2 duplex turning, 3 booklet, 4 the other duplex
// style. The packet copy has JOB_DOC_STYLE_PACKET_BITS ORed in whenever the style is non-zero.
#define JOB_DOC_STYLE_BOOKLET 3
#define JOB_DOC_STYLE_PACKET_BITS 0x8F00

// The colour-management settings block (30 bytes) as the driver pre-fills it.
struct JobCmsSettings {
  DWORD dwReserved0;          // +0
  DWORD dwValue30;            // +4: 30
  WORD wPaperCode;            // +8
  BYTE ScreenSet;             // +10: low byte of the resolution option
  BYTE MonoMode;              // +11: 1 for a grey job
  BYTE CMSBitMode;            // +12: settings file [DRV_DEBUG] CMSBitMode, default 1
  BYTE bReserved13;           // +13
  BYTE bReserved14;           // +14
  BYTE PrintBlackByKOnly;     // +15: 0
  BYTE bMargins;              // +16: low byte of the margins setting
  BYTE bTraceText;            // +17: low byte of the trace-text flag
  BYTE bValue2;               // +18: 2
  BYTE abPlaneSelector[4];    // +19: offset selectors of output planes 0..3 (the colour balance)
  BYTE bContrast;             // +23: selector 0..5, 3 = off
  BYTE bSaturation;           // +24
  BYTE bBrightness;           // +25: the library reads it as its gamma selector
  BYTE abReserved26[4];       // +26
};
static_assert(sizeof(JobCmsSettings) == 30);
static_assert(offsetof(JobCmsSettings, dwValue30) == 4 && offsetof(JobCmsSettings, wPaperCode) == 8 &&
              offsetof(JobCmsSettings, ScreenSet) == 10 && offsetof(JobCmsSettings, MonoMode) == 11 &&
              offsetof(JobCmsSettings, CMSBitMode) == 12 &&
              offsetof(JobCmsSettings, PrintBlackByKOnly) == 15 &&
              offsetof(JobCmsSettings, bMargins) == 16 && offsetof(JobCmsSettings, bTraceText) == 17 &&
              offsetof(JobCmsSettings, bValue2) == 18 &&
              offsetof(JobCmsSettings, abPlaneSelector) == 19 &&
              offsetof(JobCmsSettings, bContrast) == 23 && offsetof(JobCmsSettings, bSaturation) == 24 &&
              offsetof(JobCmsSettings, bBrightness) == 25);

// The calibration block (12 bytes): the driver's TrcBlock address in the first 8 bytes.
struct JobCmsCalibrations {
  BYTE abTrcBlock[8];
  BYTE abReserved[4];
};
static_assert(sizeof(JobCmsCalibrations) == 12);

struct JobInfoBlock {
  WORD wSize;                   // 0: 3472
  CHAR szDriverName[80];        // 2
  BYTE abReserved82[176];
  CHAR szReservedText[82];      // 258: always empty
  BYTE abReserved340[174];
  CHAR szDocName[82];           // 514: the document name given at the start of the document
  BYTE abReserved596[174];
  CHAR szPortName[80];          // 770
  BYTE abReserved850[176];
  WORD wDuplexMode;             // 1026: dmDuplex - 1
  WORD wColorTransferMode;      // 1028: the same value as PageInfo::wColorTransferMode
  BYTE abReserved1030[8];
  BYTE abPrinter[8];            // 1038: the spooler printer handle of the job (carried)
  BYTE abDevValues1046[8];      // 1046: settings values copied through
  DWORD dwDevValue1054;         // 1054
  WORD wDevValue1058;           // 1058
  WORD wCopies;                 // 1060: dmCopies
  WORD wCompressMode;           // 1062: settings file [RENDER_DEBUG] CompressMode, default 2
  WORD wDevValue1064;           // 1064
  BYTE abDevValues1066[256];    // 1066
  WORD wDocTextLength;          // 1322: length of szDocText with its terminator
  CHAR szDocText[256];          // 1324
  BYTE abDeviceHandle[8];       // 1580: the engine device handle (carried, not interpreted)
  WORD wPrinterType;            // 1588
  WORD wDocStyle;               // 1590: document style (JOB_DOC_STYLE_*)
  WORD wBookletBinding;         // 1592
  WORD wOrientation;            // 1594: swapped for 2, 6 or 8 pages a sheet and for booklets
  DWORD dwPaperCode;            // 1596
  WORD wReserved1600;           // 1600: 0
  WORD wScale;                  // 1602
  DWORD dwPaperCode2;           // 1604: paper code of a second paper setting
  WORD wCollateOn;              // 1608
  WORD wA5LongEdge;             // 1610: read by the renderer as its booklet imposition word
  WORD awSwappedPair[2];        // 1612: a settings pair, exchanged when wPrinterType is non-zero
  WORD wPagesPerSheet;          // 1616
  WORD wBorder;                 // 1618
  WORD wOrder;                  // 1620
  BYTE abReserved1622[258];
  BYTE abInsertPath1[128];      // 1880: first 128 bytes of the cover (or trailer) file path, UTF-16
  BYTE abReserved2008[128];
  BYTE abInsertPath2[128];      // 2136: first 128 bytes of the trailer (or cover) file path
  BYTE abReserved2264[140];
  WORD PosterCode;              // 2404: POSTER_*
  WCHAR szPrinterName[260];     // 2406: the printer's name, UTF-16 (the one text field that is not
                                //   8-bit: a printer is named by its user), NUL-terminated
  BYTE abReserved2926[250];
  BYTE bRotate180;              // 3176: low byte of wRotate180
  BYTE abRenderOptions[19];     // 3177: density bytes and toner-limit words; always 0 from the driver
  DWORD dwDocDate;              // 3196: packed date and time of the document
  DWORD dwDevValue3200;         // 3200
  WORD wDevValue3204;           // 3204
  WORD wSourceCode3206;         // 3206: paper source mapped 4 -> 1, 259 -> 2, else 0
  DWORD dwDevValue3208;         // 3208
  WORD wDevValue3212;           // 3212
  WORD wSourceCode3214;         // 3214: mapped as 3206
  WORD wMediaCode3216;          // 3216
  WORD wCoverWord1;             // 3218: booklet only: with a cover, the cover's source mapped
                                //   4 -> 1, 259 -> 2, else 0; without, the job's media code
  WORD wCoverWord2;             // 3220: booklet with a cover only: the cover's media code
  BYTE bBookletCover;           // 3222: 1 for a booklet with cover
  DWORD dwDevValue3223;         // 3223
  BYTE abDevValues3227[8];      // 3227
  DWORD dwDevValue3235;         // 3235
  BYTE abDevValues3239[64];     // 3239
  BYTE abColorBalance[4];       // 3303: cyan, magenta, yellow, black
  BYTE abDevValues3307[16];     // 3307
  BYTE abDensity[3];            // 3323: density percentages the renderer reads
  BYTE bReserved3326;
  BYTE bTonerSaving;            // 3327: low byte of wTonerSaving
  BYTE bDensity;                // 3328: low byte of wDensity
  BYTE CMSSrcInfo[43];          // 3329: left zero; the renderer fills it per band
  JobCmsSettings CMSSettings;   // 3372
  JobCmsCalibrations CMSCalibrations; // 3402
  BYTE CMSDstInfo[36];          // 3414: left zero
  LONG lDuplex;                 // 3450: dmDuplex, written into each packet copy; 0 in the recorder's
  WORD wPickedColorOn;          // 3454: the renderer reads it signed (positive = on)
  DWORD adwPickedColor[3];      // 3456: colour to replace, a word nothing reads, its replacement
  BYTE abReserved3468[4];
  WORD wBookletRotate180;       // 3472: booklet only
};
static_assert(sizeof(JobInfoBlock) == JOB_INFO_BLOCK_SIZE);
static_assert(offsetof(JobInfoBlock, szDriverName) == 2);
static_assert(offsetof(JobInfoBlock, szReservedText) == 258);
static_assert(offsetof(JobInfoBlock, szDocName) == 514);
static_assert(offsetof(JobInfoBlock, szPortName) == 770);
static_assert(offsetof(JobInfoBlock, wDuplexMode) == 1026);
static_assert(offsetof(JobInfoBlock, wColorTransferMode) == 1028);
static_assert(offsetof(JobInfoBlock, abPrinter) == 1038);
static_assert(offsetof(JobInfoBlock, abDevValues1046) == 1046);
static_assert(offsetof(JobInfoBlock, dwDevValue1054) == 1054);
static_assert(offsetof(JobInfoBlock, wDevValue1058) == 1058);
static_assert(offsetof(JobInfoBlock, wCopies) == 1060);
static_assert(offsetof(JobInfoBlock, wCompressMode) == 1062);
static_assert(offsetof(JobInfoBlock, wDevValue1064) == 1064);
static_assert(offsetof(JobInfoBlock, abDevValues1066) == 1066);
static_assert(offsetof(JobInfoBlock, wDocTextLength) == 1322);
static_assert(offsetof(JobInfoBlock, szDocText) == 1324);
static_assert(offsetof(JobInfoBlock, abDeviceHandle) == 1580);
static_assert(offsetof(JobInfoBlock, wPrinterType) == 1588);
static_assert(offsetof(JobInfoBlock, wDocStyle) == 1590);
static_assert(offsetof(JobInfoBlock, wBookletBinding) == 1592);
static_assert(offsetof(JobInfoBlock, wOrientation) == 1594);
static_assert(offsetof(JobInfoBlock, dwPaperCode) == 1596);
static_assert(offsetof(JobInfoBlock, wReserved1600) == 1600);
static_assert(offsetof(JobInfoBlock, wScale) == 1602);
static_assert(offsetof(JobInfoBlock, dwPaperCode2) == 1604);
static_assert(offsetof(JobInfoBlock, wCollateOn) == 1608);
static_assert(offsetof(JobInfoBlock, wA5LongEdge) == 1610);
static_assert(offsetof(JobInfoBlock, awSwappedPair) == 1612);
static_assert(offsetof(JobInfoBlock, wPagesPerSheet) == 1616);
static_assert(offsetof(JobInfoBlock, wBorder) == 1618);
static_assert(offsetof(JobInfoBlock, wOrder) == 1620);
static_assert(offsetof(JobInfoBlock, abInsertPath1) == 1880);
static_assert(offsetof(JobInfoBlock, abInsertPath2) == 2136);
static_assert(offsetof(JobInfoBlock, PosterCode) == 2404);
static_assert(offsetof(JobInfoBlock, szPrinterName) == 2406 && sizeof(JobInfoBlock::szPrinterName) == 520);
static_assert(offsetof(JobInfoBlock, bRotate180) == 3176);
static_assert(offsetof(JobInfoBlock, abRenderOptions) == 3177);
static_assert(offsetof(JobInfoBlock, dwDocDate) == 3196);
static_assert(offsetof(JobInfoBlock, dwDevValue3200) == 3200);
static_assert(offsetof(JobInfoBlock, wDevValue3204) == 3204);
static_assert(offsetof(JobInfoBlock, wSourceCode3206) == 3206);
static_assert(offsetof(JobInfoBlock, dwDevValue3208) == 3208);
static_assert(offsetof(JobInfoBlock, wDevValue3212) == 3212);
static_assert(offsetof(JobInfoBlock, wSourceCode3214) == 3214);
static_assert(offsetof(JobInfoBlock, wMediaCode3216) == 3216);
static_assert(offsetof(JobInfoBlock, wCoverWord1) == 3218);
static_assert(offsetof(JobInfoBlock, wCoverWord2) == 3220);
static_assert(offsetof(JobInfoBlock, bBookletCover) == 3222);
static_assert(offsetof(JobInfoBlock, dwDevValue3223) == 3223);
static_assert(offsetof(JobInfoBlock, abDevValues3227) == 3227);
static_assert(offsetof(JobInfoBlock, dwDevValue3235) == 3235);
static_assert(offsetof(JobInfoBlock, abDevValues3239) == 3239);
static_assert(offsetof(JobInfoBlock, abColorBalance) == 3303);
static_assert(offsetof(JobInfoBlock, abDevValues3307) == 3307);
static_assert(offsetof(JobInfoBlock, abDensity) == 3323);
static_assert(offsetof(JobInfoBlock, bTonerSaving) == 3327);
static_assert(offsetof(JobInfoBlock, bDensity) == 3328);
static_assert(offsetof(JobInfoBlock, CMSSrcInfo) == 3329);
static_assert(offsetof(JobInfoBlock, CMSSettings) == 3372);
static_assert(offsetof(JobInfoBlock, CMSCalibrations) == 3402);
static_assert(offsetof(JobInfoBlock, CMSDstInfo) == 3414);
static_assert(offsetof(JobInfoBlock, lDuplex) == 3450);
static_assert(offsetof(JobInfoBlock, wPickedColorOn) == 3454);
static_assert(offsetof(JobInfoBlock, adwPickedColor) == 3456);
static_assert(offsetof(JobInfoBlock, wBookletRotate180) == 3472);

struct JobInfoPacket {
  DWORD dwMagic;        // META_JOB_MAGIC_NUMBER
  DWORD dwSize;         // JOB_INFO_PACKET_SIZE
  JobInfoBlock block;
};
static_assert(sizeof(JobInfoPacket) == JOB_INFO_PACKET_SIZE);
static_assert(offsetof(JobInfoPacket, dwSize) == 4);
static_assert(offsetof(JobInfoPacket, block) == 8);

// A packet with the shape of the job packet (JOB_INFO_PACKET_SIZE bytes beginning "GDIC") or of the
// end packet (the four bytes "GDIJ"). The render library takes such a packet as the job packet or
// the end of the job even while it gathers a page, since nothing else tells it from a piece of
// page data; the driver therefore never sends a page piece of either shape.
inline bool HasJobOrEndPacketShape(const BYTE* bytes, DWORD length) {
  if (!bytes) return false;
  if (length == JOB_INFO_PACKET_SIZE) return RecordLoadU32(bytes) == META_JOB_MAGIC_NUMBER;
  if (length == META_END_PACKET_SIZE) return RecordLoadU32(bytes) == META_END_MAGIC_NUMBER;
  return false;
}

// The calibration block's address as a number: the driver stores it, other modules may carry or
// compare it but never follow it.
inline ULONG64 JobInfoCalibrationAddress(const JobInfoBlock& b) {
  return RecordGetU64(b.CMSCalibrations.abTrcBlock);
}
inline void JobInfoSetCalibrationAddress(JobInfoBlock& b, const void* trcBlock) {
  RecordSetAddress(b.CMSCalibrations.abTrcBlock, trcBlock);
}

#pragma pack(pop)
