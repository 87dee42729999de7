// The display-list page record (MetaPage): the banded display list of one physical page.
//
// The driver records it while GDI draws and hands it to the render library at page end; the same
// bytes go to the spooler in output format 1 and into temporary page files on the reordering
// paths. All multi-byte fields are little-endian; coordinates are device pixels at 600 dpi.
//
// Record layout, in order:
//   GDIMETAPAGEHEAD   272 bytes, with the 224-byte PageInfo at offset 48
//   "Meta Command"    StreamTitle, BandTableHead, one BandTableEntry per band, each band's
//                     BandCommands closed by MCMD_OP_BANDEND, then the trailer "KTMF"
//   "BitBlt Data"     StreamTitle, ImageDescriptors each followed by its pixel rows
//   "Graph Data"      StreamTitle, PointRuns, SpanDeltaRuns and span arrays
//   "ColorRop Data"   StreamTitle, PatternEntry records
//   "Font Data"       StreamTitle, GlyphHead records each followed by its bitmap
//
// Every offset that a command stores counts from the first byte of its stream's title, so a valid
// offset is at least 17. Pages also come back from files: a reader checks every size and offset
// against the record before it uses it.
#pragma once

#include <windef.h>

#include <cstddef>
#include <cstring>

#include "recordbytes.h"

#pragma pack(push, 1)

// ---- Limits shared by writer and readers ------------------------------------------------------

// The band table of the renderer holds 200 entries (the count byte of BandTableHead could say 255).
#define META_MAX_BANDS 200
// y in band, lines - 1 and rows - 1 are single bytes.
#define META_MAX_BAND_LINES 256

// A band index reaches the recorder as a signed value computed from page coordinates. Compared as
// unsigned, a negative index is as out of range as a too large one, and the append is a no-op.
inline BOOL MetaBandIndexValid(LONG band, ULONG bandCount) {
  return static_cast<ULONG>(band) < bandCount;
}

// ---- Streams -----------------------------------------------------------------------------------

// The five streams in the order of the record. PageInfo lists their descriptors in another order
// (Meta Command, ColorRop, BitBlt, Graph, Font); both orders are fixed.
enum MetaStreamId {
  META_STREAM_COMMAND = 0,
  META_STREAM_BITBLT = 1,
  META_STREAM_GRAPH = 2,
  META_STREAM_COLORROP = 3,
  META_STREAM_FONT = 4,
  META_STREAM_COUNT = 5
};

// Opens every stream: the name padded with blanks to 14 characters, CR LF, then one NUL.
struct StreamTitle {
  CHAR szTitle[16];
  BYTE bNul;
};
static_assert(sizeof(StreamTitle) == 17);
#define META_STREAM_TITLE_SIZE 17

inline constexpr char kMetaStreamTitle[META_STREAM_COUNT][17] = {
    "Meta Command  \r\n", "BitBlt Data   \r\n", "Graph Data    \r\n",
    "ColorRop Data \r\n", "Font Data     \r\n"};

// Where each stream's descriptor sits in PageInfo::sdStreams.
inline constexpr int kPageInfoDescriptorSlot[META_STREAM_COUNT] = {0, 2, 3, 1, 4};

// One per stream in PageInfo. The address is the writer's buffer (meaningless to anyone else).
// In the record as sent or stored, both size fields hold the whole stream length (buffer plus
// overflow chunks); the driver's own reader of temporary page files takes it from dwLength.
struct StreamDescriptor {
  BYTE abAddress[8];
  DWORD dwSize;
  DWORD dwChunkBytes;
  DWORD dwLength;
};
static_assert(sizeof(StreamDescriptor) == 20);
static_assert(offsetof(StreamDescriptor, dwSize) == 8);
static_assert(offsetof(StreamDescriptor, dwChunkBytes) == 12);
static_assert(offsetof(StreamDescriptor, dwLength) == 16);

// ---- PageInfo (224 bytes; unlisted bytes are 0) ------------------------------------------------

#define PAGE_INFO_SIZE 224

// Bits of PageInfo::wDepthCode.
#define PAGE_DEPTH_MASK 0x7FFF
#define PAGE_DEPTH_MARK_ALL_BANDS 0x8000

// Bit of PageInfo::dwPageFlags: a blank page that the driver inserted (booklet or sheet side).
#define PAGE_FLAG_INSERTED_BLANK 0x1

struct PageInfo {
  WORD wSize;                    // 0: 224
  WORD wBandCount;               // 2: band count of the job, fixed at job start
  StreamDescriptor sdStreams[5]; // 4: Meta Command, ColorRop, BitBlt, Graph, Font
  DWORD dwOne;                   // 104: always 1
  WORD wDepthCode;               // 108: low 15 bits 1, 2 or 4 (else 0); bit 15 marks every band
  WORD bitPerColor;              // 110: 1 for a monochrome page, else 2
  WORD wColorTransferMode;       // 112: 1 adjusted, 2 keep the page set-up's transfer, else plain
  WORD wColorSetup;              // 114: with 112..119 decides whether the colour set-up runs again
  WORD awColorSetupValues[2];    // 116
  WORD wBrightness;              // 120: 0..100, 50 neutral (as the next five)
  WORD wContrast;                // 122
  WORD wSaturation;              // 124
  WORD awChannelGain[3];         // 126: gains of pixel bytes 0, 1, 2 (blue, green, red)
  WORD wImageValue;              // 132
  WORD awQualityLevels[2];       // 134: 5 and 5, or 4 and 4
  WORD wPaperCode;               // 138
  WORD wSheetWidth;              // 140: the physical sheet, pixels
  WORD wSheetHeight;             // 142
  WORD wSheetLeftMargin;         // 144
  WORD wSheetTopMargin;          // 146
  WORD wMediaFlags;              // 148: low nibble source kind, bits 4 and up a settings value
  WORD wOrientation;             // 150
  WORD wPairBitPerColor;         // 152: first page of a booklet pair: the second page's bitPerColor
  WORD wResolutionX;             // 154: horizontal resolution / 10 (vertical on a turned page)
  WORD wResolutionY;             // 156: the other resolution / 10
  WORD wResolutionOpt;           // 158
  WORD wMediaCode;               // 160
  BYTE abReserved162[4];         // 162
  WORD wDebugOpt;                // 166: settings file [RENDER_DEBUG] DebugOpt
  BYTE abReserved168[4];         // 168
  BYTE abDeviceHandle[8];        // 172: the engine device handle, carried, never interpreted
  DWORD dwDrawnSize;             // 180: (right - left) << 16 | (bottom - top) of the drawn area
  DWORD dwDrawnOrigin;           // 184: left << 16 | top
  WORD wPageWidth;               // 188: printable width, pixels
  WORD wPageHeight;              // 190: printable height, pixels
  WORD awLeftMargin[2];          // 192: the sheet's left margin, twice
  WORD awTopMargin[2];           // 196: the sheet's top margin, twice
  DWORD dwPageFlags;             // 200: PAGE_FLAG_*
  DWORD dwNupBinding;            // 204: several pages per sheet: 1 for the default binding
  DWORD dwSkipMark;              // 208: settings value when no band holds a command, else 0
  DWORD dwPaperWidthUm;          // 212
  DWORD dwPaperHeightUm;         // 216
  DWORD PagePatternMark;         // 220: non-zero when the page-pattern detector fired
};
static_assert(sizeof(PageInfo) == PAGE_INFO_SIZE);
static_assert(offsetof(PageInfo, wBandCount) == 2);
static_assert(offsetof(PageInfo, sdStreams) == 4);
static_assert(offsetof(PageInfo, dwOne) == 104);
static_assert(offsetof(PageInfo, wDepthCode) == 108);
static_assert(offsetof(PageInfo, bitPerColor) == 110);
static_assert(offsetof(PageInfo, wColorTransferMode) == 112);
static_assert(offsetof(PageInfo, wColorSetup) == 114);
static_assert(offsetof(PageInfo, awColorSetupValues) == 116);
static_assert(offsetof(PageInfo, wBrightness) == 120);
static_assert(offsetof(PageInfo, wContrast) == 122);
static_assert(offsetof(PageInfo, wSaturation) == 124);
static_assert(offsetof(PageInfo, awChannelGain) == 126);
static_assert(offsetof(PageInfo, wImageValue) == 132);
static_assert(offsetof(PageInfo, awQualityLevels) == 134);
static_assert(offsetof(PageInfo, wPaperCode) == 138);
static_assert(offsetof(PageInfo, wSheetWidth) == 140);
static_assert(offsetof(PageInfo, wSheetHeight) == 142);
static_assert(offsetof(PageInfo, wSheetLeftMargin) == 144);
static_assert(offsetof(PageInfo, wSheetTopMargin) == 146);
static_assert(offsetof(PageInfo, wMediaFlags) == 148);
static_assert(offsetof(PageInfo, wOrientation) == 150);
static_assert(offsetof(PageInfo, wPairBitPerColor) == 152);
static_assert(offsetof(PageInfo, wResolutionX) == 154);
static_assert(offsetof(PageInfo, wResolutionY) == 156);
static_assert(offsetof(PageInfo, wResolutionOpt) == 158);
static_assert(offsetof(PageInfo, wMediaCode) == 160);
static_assert(offsetof(PageInfo, wDebugOpt) == 166);
static_assert(offsetof(PageInfo, abDeviceHandle) == 172);
static_assert(offsetof(PageInfo, dwDrawnSize) == 180);
static_assert(offsetof(PageInfo, dwDrawnOrigin) == 184);
static_assert(offsetof(PageInfo, wPageWidth) == 188);
static_assert(offsetof(PageInfo, wPageHeight) == 190);
static_assert(offsetof(PageInfo, awLeftMargin) == 192);
static_assert(offsetof(PageInfo, awTopMargin) == 196);
static_assert(offsetof(PageInfo, dwPageFlags) == 200);
static_assert(offsetof(PageInfo, dwNupBinding) == 204);
static_assert(offsetof(PageInfo, dwSkipMark) == 208);
static_assert(offsetof(PageInfo, dwPaperWidthUm) == 212);
static_assert(offsetof(PageInfo, dwPaperHeightUm) == 216);
static_assert(offsetof(PageInfo, PagePatternMark) == 220);

inline StreamDescriptor& PageInfoStream(PageInfo& info, MetaStreamId id) {
  return info.sdStreams[kPageInfoDescriptorSlot[id]];
}
inline const StreamDescriptor& PageInfoStream(const PageInfo& info, MetaStreamId id) {
  return info.sdStreams[kPageInfoDescriptorSlot[id]];
}

// ---- GDIMETAPAGEHEAD (272 bytes) ---------------------------------------------------------------

#define META_PAGE_HEADER_SIZE 272

struct GDIMETAPAGEHEAD {
  DWORD dwHeaderSize;                      // 0: 272
  DWORD dwStreamBytes;                     // 4: the five streams together; record = 272 + this
  DWORD dwStreamSize[META_STREAM_COUNT];   // 8: by MetaStreamId
  DWORD dwStreamOffset[META_STREAM_COUNT]; // 28: after the header; 0, then the running sum
  PageInfo pageInfo;                       // 48
};
static_assert(sizeof(GDIMETAPAGEHEAD) == META_PAGE_HEADER_SIZE);
static_assert(offsetof(GDIMETAPAGEHEAD, dwStreamBytes) == 4);
static_assert(offsetof(GDIMETAPAGEHEAD, dwStreamSize) == 8);
static_assert(offsetof(GDIMETAPAGEHEAD, dwStreamOffset) == 28);
static_assert(offsetof(GDIMETAPAGEHEAD, pageInfo) == 48);

// ---- "Meta Command": band table and commands ---------------------------------------------------

#define BAND_TABLE_TAG 0x20

struct BandTableHead {
  BYTE bTag;        // 0x20
  BYTE bBandCount;
};
static_assert(sizeof(BandTableHead) == 2);

struct BandTableEntry {
  DWORD BandMark;   // 0 or 1; the renderer reads it as the band's raster-operation mark
  DWORD dwCommands; // commands in the band
  DWORD dwBytes;    // command bytes plus the band's BitBlt and Graph bytes (ColorRop, Font: band 0)
  DWORD dwCost;     // the band's cost, 0 when the settings' depth code is 2
};
static_assert(sizeof(BandTableEntry) == 16);
static_assert(offsetof(BandTableEntry, dwCommands) == 4);
static_assert(offsetof(BandTableEntry, dwBytes) == 8);
static_assert(offsetof(BandTableEntry, dwCost) == 12);

// Op codes (byte 0 of a command). Every byte from 0x80 up is a text command.
#define MCMD_OP_COLOR_ROP 0x11
#define MCMD_OP_BITBLT 0x22
#define MCMD_OP_PIXEL 0x33
#define MCMD_OP_SCANLINE0 0x44
#define MCMD_OP_SCANLINE1 0x55
#define MCMD_OP_VERTLINE 0x66  // never written; a reader ignores it
#define MCMD_OP_RECTANGLE 0x77
#define MCMD_OP_BANDEND 0x7F
#define MCMD_OP_TEXT 0x80

// The band-end flag is set when the band's cost exceeds this.
#define BAND_HEAVY_COST 150000

// The "Meta Command" stream ends with these four bytes.
inline constexpr char kMetaPageTrailer[4] = {'K', 'T', 'M', 'F'};
#define META_PAGE_TRAILER_SIZE 4

// A command as stored: 8 bytes, op code first. The typed views below give the layouts per op;
// BandCommandAs / ToBandCommand convert by copying, so no view is ever aliased.
struct BandCommand {
  BYTE bOp;
  BYTE abArgs[7];
};
static_assert(sizeof(BandCommand) == 8);

// Flags byte of MCMD_OP_COLOR_ROP.
#define COLOR_ROP_FLAG_WATERMARK 0x01

struct McmdColorRop {
  BYTE bOp;          // 0x11
  BYTE bRop3;
  BYTE bFlags;       // COLOR_ROP_FLAG_*
  BYTE bPatternMode;
  DWORD dwColor;     // 0x00RRGGBB, or a pattern reference (kind << 24 | number), kind 2..9
};

struct McmdBitBlt {
  BYTE bOp;              // 0x22
  BYTE bFormat;          // IMAGE_FORMAT_*
  WORD wEmitterValue;    // set by the image emitter, not interpreted by readers
  DWORD dwDescriptorOffset; // of an ImageDescriptor in "BitBlt Data"
};

// MCMD_OP_PIXEL (PointRun) and MCMD_OP_SCANLINE0 (SpanDeltaRun).
struct McmdRun {
  BYTE bOp;
  BYTE bY;          // y in band of the first point or row
  WORD wByteCount;  // of the run in "Graph Data"
  DWORD dwOffset;   // of the run in "Graph Data"
};

struct McmdScanline1 {
  BYTE bOp;              // 0x55
  BYTE bY;               // y in band of the first row
  BYTE bSpansMinus1;     // spans per row - 1
  BYTE bRowsMinus1;      // rows - 1
  DWORD dwOffset;        // of rows x spans {i16 left, i16 right} in "Graph Data"
};

struct McmdRectangle {
  BYTE bOp;              // 0x77
  BYTE bZero;
  BYTE bY;               // y in band
  BYTE bLinesMinus1;
  WORD wX;
  WORD wWidth;
};

struct McmdBandEnd {
  BYTE bOp;              // 0x7F
  BYTE bHeavy;           // 1 when the band's cost exceeds BAND_HEAVY_COST
  WORD wCommands;        // low 16 bits of the band's command count
  WORD wBytes;           // low 16 bits of the band's byte total
  WORD wCost;            // low 16 bits of the band's cost
};

// MCMD_OP_TEXT: byte 0 is 0x80 | offset bits 24..30, bytes 1..3 are offset bits 0..23 (a 31-bit
// offset of a GlyphHead in "Font Data"); then the page y of the glyph's top row (not in band) and x.
struct McmdText {
  BYTE abOffset[4];
  WORD wPageY;
  WORD wX;
};

static_assert(sizeof(McmdColorRop) == 8 && sizeof(McmdBitBlt) == 8 && sizeof(McmdRun) == 8 &&
              sizeof(McmdScanline1) == 8 && sizeof(McmdRectangle) == 8 &&
              sizeof(McmdBandEnd) == 8 && sizeof(McmdText) == 8);
static_assert(offsetof(McmdColorRop, bRop3) == 1 && offsetof(McmdColorRop, bFlags) == 2 &&
              offsetof(McmdColorRop, bPatternMode) == 3 && offsetof(McmdColorRop, dwColor) == 4);
static_assert(offsetof(McmdBitBlt, bFormat) == 1 && offsetof(McmdBitBlt, wEmitterValue) == 2 &&
              offsetof(McmdBitBlt, dwDescriptorOffset) == 4);
static_assert(offsetof(McmdRun, bY) == 1 && offsetof(McmdRun, wByteCount) == 2 &&
              offsetof(McmdRun, dwOffset) == 4);
static_assert(offsetof(McmdScanline1, bY) == 1 && offsetof(McmdScanline1, bSpansMinus1) == 2 &&
              offsetof(McmdScanline1, bRowsMinus1) == 3 && offsetof(McmdScanline1, dwOffset) == 4);
static_assert(offsetof(McmdRectangle, bZero) == 1 && offsetof(McmdRectangle, bY) == 2 &&
              offsetof(McmdRectangle, bLinesMinus1) == 3 && offsetof(McmdRectangle, wX) == 4 &&
              offsetof(McmdRectangle, wWidth) == 6);
static_assert(offsetof(McmdBandEnd, bHeavy) == 1 && offsetof(McmdBandEnd, wCommands) == 2 &&
              offsetof(McmdBandEnd, wBytes) == 4 && offsetof(McmdBandEnd, wCost) == 6);
static_assert(offsetof(McmdText, wPageY) == 4 && offsetof(McmdText, wX) == 6);

template <typename T>
inline T BandCommandAs(const BandCommand& c) {
  static_assert(sizeof(T) == sizeof(BandCommand));
  T v;
  std::memcpy(&v, &c, sizeof v);
  return v;
}

template <typename T>
inline BandCommand ToBandCommand(const T& v) {
  static_assert(sizeof(T) == sizeof(BandCommand));
  BandCommand c;
  std::memcpy(&c, &v, sizeof c);
  return c;
}

// Largest glyph offset a text command can carry.
#define TEXT_OFFSET_MAX 0x7FFFFFFFu

inline McmdText MakeTextCommand(DWORD glyphOffset, WORD pageY, WORD x) {
  McmdText t;
  t.abOffset[0] = static_cast<BYTE>(MCMD_OP_TEXT | ((glyphOffset >> 24) & 0x7F));
  t.abOffset[1] = static_cast<BYTE>(glyphOffset);
  t.abOffset[2] = static_cast<BYTE>(glyphOffset >> 8);
  t.abOffset[3] = static_cast<BYTE>(glyphOffset >> 16);
  t.wPageY = pageY;
  t.wX = x;
  return t;
}

inline DWORD TextCommandOffset(const McmdText& t) {
  return (static_cast<DWORD>(t.abOffset[0] & 0x7F) << 24) | (static_cast<DWORD>(t.abOffset[3]) << 16) |
         (static_cast<DWORD>(t.abOffset[2]) << 8) | t.abOffset[1];
}

// Pattern references in a colour-ROP command: pattern kind in the top byte (2..9), the 1-based
// number of a PatternEntry of the page's "ColorRop Data" in the low 24 bits.
#define PATTERN_KIND_FIRST 2
#define PATTERN_KIND_LAST 9

inline DWORD MakePatternReference(BYTE kind, DWORD number) {
  return (static_cast<DWORD>(kind) << 24) | (number & 0xFFFFFF);
}
inline BOOL IsPatternReference(DWORD color) {
  DWORD kind = color >> 24;
  return kind >= PATTERN_KIND_FIRST && kind <= PATTERN_KIND_LAST;
}

// ---- Payload records ---------------------------------------------------------------------------

// Source formats of MCMD_OP_BITBLT.
#define IMAGE_FORMAT_MONO 1         // unscaled 1-bit rows padded to 16 bits; 1 bits dwColor1
#define IMAGE_FORMAT_TEXT_MONO 2    // 1-bit text drawn as an image, same rows, ink as 0 bits
#define IMAGE_FORMAT_GREY8 3        // 8-bit grey rows (read, never written by the driver)
#define IMAGE_FORMAT_BGR24 4        // 3 bytes a pixel, blue, green, red, no row padding
#define IMAGE_FORMAT_SCALED_MONO 5  // scaled 1-bit rows of whole bytes, msb first

// Data kind of ImageDescriptor::wDataKind.
#define IMAGE_KIND_MONO 2
#define IMAGE_KIND_OTHER 4

// In "BitBlt Data", followed by the pixel rows of the band's piece of the image.
struct ImageDescriptor {
  WORD wX;          // 0: page x of the piece's left edge
  WORD wYInBand;    // 2: first line of the piece within its band; its lines end in the band
  WORD wWidth;      // 4: width on the page
  WORD wLines;      // 6: lines on the page
  WORD wSrcWidth;   // 8: pixels in each data row
  WORD wSrcRows;    // 10: data rows
  DWORD dwColor1;   // 12: colour of 1 bits
  DWORD dwColor0;   // 16: colour of 0 bits
  FLOAT fScaleX;    // 20: source pixels per page pixel
  FLOAT fScaleY;    // 24: source rows per page line
  FLOAT fPhaseX;    // 28: source column of the first page pixel
  FLOAT fPhaseY;    // 32: source row of the first page line
  WORD wDataKind;   // 36: IMAGE_KIND_*
  WORD wColorFlag;  // 38
  DWORD dwLength;   // 40: a length as the emitter writes it (not the same rule for every emitter)
};
static_assert(sizeof(ImageDescriptor) == 44);
static_assert(offsetof(ImageDescriptor, wYInBand) == 2 && offsetof(ImageDescriptor, wWidth) == 4 &&
              offsetof(ImageDescriptor, wLines) == 6 && offsetof(ImageDescriptor, wSrcWidth) == 8 &&
              offsetof(ImageDescriptor, wSrcRows) == 10 && offsetof(ImageDescriptor, dwColor1) == 12 &&
              offsetof(ImageDescriptor, dwColor0) == 16 && offsetof(ImageDescriptor, fScaleX) == 20 &&
              offsetof(ImageDescriptor, fScaleY) == 24 && offsetof(ImageDescriptor, fPhaseX) == 28 &&
              offsetof(ImageDescriptor, fPhaseY) == 32 && offsetof(ImageDescriptor, wDataKind) == 36 &&
              offsetof(ImageDescriptor, wColorFlag) == 38 && offsetof(ImageDescriptor, dwLength) == 40);

// Bytes of one data row of an image piece, or 0 for an unknown format.
inline ULONG64 ImageRowBytes(BYTE format, WORD srcWidth) {
  switch (format) {
    case IMAGE_FORMAT_MONO:
    case IMAGE_FORMAT_TEXT_MONO:
      return ((static_cast<ULONG64>(srcWidth) + 15) >> 4) * 2;
    case IMAGE_FORMAT_GREY8:
      return srcWidth;
    case IMAGE_FORMAT_BGR24:
      return static_cast<ULONG64>(srcWidth) * 3;
    case IMAGE_FORMAT_SCALED_MONO:
      return (static_cast<ULONG64>(srcWidth) + 7) >> 3;
    default:
      return 0;
  }
}

// In "ColorRop Data", followed by wRows x wRowBytes pattern bytes. Entries are numbered from 1 in
// order of appearance on the page.
struct PatternEntry {
  DWORD dwColorA;   // 0: colour of 1 bits
  DWORD dwColorB;   // 4: colour of 0 bits
  WORD wWidth;      // 8: pixels
  WORD wRows;       // 10
  WORD wRowBytes;   // 12
  BYTE bFormat;     // 14: bits per pixel of the brush (1: one bit a pixel, msb first)
};
static_assert(sizeof(PatternEntry) == 15);
static_assert(offsetof(PatternEntry, dwColorB) == 4 && offsetof(PatternEntry, wWidth) == 8 &&
              offsetof(PatternEntry, wRows) == 10 && offsetof(PatternEntry, wRowBytes) == 12 &&
              offsetof(PatternEntry, bFormat) == 14);

// In "Font Data", followed by the glyph bitmap: rows of (width + 7) / 8 bytes, row 0 first, msb
// leftmost, 1 = ink. A text command addresses the head; the bitmap begins 17 bytes after it.
struct GlyphHead {
  BYTE bFontKey;        // 0
  WORD wCharCode;       // 1
  BYTE bZero;           // 3
  WORD wZero4;          // 4
  WORD wZero6;          // 6
  WORD wWidth;          // 8: bitmap width in pixels
  WORD wBitmapWidth;    // 10: the same value again (the one the renderer reads)
  WORD wHeight;         // 12: bitmap rows
  BYTE abBitmapBytes[3];// 14: byte count of the bitmap, 24 bits little-endian
};
static_assert(sizeof(GlyphHead) == 17);
static_assert(offsetof(GlyphHead, wCharCode) == 1 && offsetof(GlyphHead, wWidth) == 8 &&
              offsetof(GlyphHead, wBitmapWidth) == 10 && offsetof(GlyphHead, wHeight) == 12 &&
              offsetof(GlyphHead, abBitmapBytes) == 14);

inline DWORD GlyphBitmapBytes(const GlyphHead& g) {
  return static_cast<DWORD>(g.abBitmapBytes[0]) | (static_cast<DWORD>(g.abBitmapBytes[1]) << 8) |
         (static_cast<DWORD>(g.abBitmapBytes[2]) << 16);
}
inline void SetGlyphBitmapBytes(GlyphHead& g, DWORD n) {
  g.abBitmapBytes[0] = static_cast<BYTE>(n);
  g.abBitmapBytes[1] = static_cast<BYTE>(n >> 8);
  g.abBitmapBytes[2] = static_cast<BYTE>(n >> 16);
}

#pragma pack(pop)
