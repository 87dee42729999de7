// Layouts of the job and page records: the offsets that the driver writes and the render library
// and the colour library read, pinned independently of the headers' own static_asserts.
#include <jobinfo.h>
#include <metapage.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Pin {
  const char* field;
  size_t actual;
  size_t expected;
};

void ExpectPins(const Pin* pins, size_t n) {
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(pins[i].actual, pins[i].expected) << pins[i].field;
}

#define PIN(type, field, at) Pin{#field, offsetof(type, field), at}

TEST(JobRecord, PacketIsTaggedGdicAndSized3482) {
  JobInfoPacket packet{};
  packet.dwMagic = META_JOB_MAGIC_NUMBER;
  packet.dwSize = JOB_INFO_PACKET_SIZE;
  packet.block.wSize = JOB_INFO_SIZE_WORD;
  const BYTE* raw = reinterpret_cast<const BYTE*>(&packet);
  EXPECT_EQ(std::memcmp(raw, "GDIC", 4), 0);
  EXPECT_EQ(raw[4] | raw[5] << 8 | raw[6] << 16 | raw[7] << 24, 3482);
  EXPECT_EQ(raw[8] | raw[9] << 8, 3472);
  EXPECT_EQ(sizeof(JobInfoPacket), 3482u);
  EXPECT_EQ(sizeof(JobInfoBlock), 3474u);
  const DWORD end = META_END_MAGIC_NUMBER;
  EXPECT_EQ(std::memcmp(&end, "GDIJ", 4), 0);
}

TEST(JobRecord, FieldOffsetsAreFixed) {
  const Pin pins[] = {
      PIN(JobInfoBlock, szDriverName, 2),        PIN(JobInfoBlock, szReservedText, 258),
      PIN(JobInfoBlock, szDocName, 514),         PIN(JobInfoBlock, szPortName, 770),
      PIN(JobInfoBlock, wDuplexMode, 1026),      PIN(JobInfoBlock, wColorTransferMode, 1028),
      PIN(JobInfoBlock, abPrinter, 1038),        PIN(JobInfoBlock, abDevValues1046, 1046),
      PIN(JobInfoBlock, dwDevValue1054, 1054),   PIN(JobInfoBlock, wDevValue1058, 1058),
      PIN(JobInfoBlock, wCopies, 1060),          PIN(JobInfoBlock, wCompressMode, 1062),
      PIN(JobInfoBlock, wDevValue1064, 1064),    PIN(JobInfoBlock, abDevValues1066, 1066),
      PIN(JobInfoBlock, wDocTextLength, 1322),   PIN(JobInfoBlock, szDocText, 1324),
      PIN(JobInfoBlock, abDeviceHandle, 1580),   PIN(JobInfoBlock, wPrinterType, 1588),
      PIN(JobInfoBlock, wDocStyle, 1590),        PIN(JobInfoBlock, wBookletBinding, 1592),
      PIN(JobInfoBlock, wOrientation, 1594),     PIN(JobInfoBlock, dwPaperCode, 1596),
      PIN(JobInfoBlock, wScale, 1602),           PIN(JobInfoBlock, dwPaperCode2, 1604),
      PIN(JobInfoBlock, wCollateOn, 1608),       PIN(JobInfoBlock, wA5LongEdge, 1610),
      PIN(JobInfoBlock, awSwappedPair, 1612),    PIN(JobInfoBlock, wPagesPerSheet, 1616),
      PIN(JobInfoBlock, wBorder, 1618),          PIN(JobInfoBlock, wOrder, 1620),
      PIN(JobInfoBlock, abInsertPath1, 1880),    PIN(JobInfoBlock, abInsertPath2, 2136),
      PIN(JobInfoBlock, PosterCode, 2404),       PIN(JobInfoBlock, szPrinterName, 2406),
      PIN(JobInfoBlock, bRotate180, 3176),
      PIN(JobInfoBlock, abRenderOptions, 3177),  PIN(JobInfoBlock, dwDocDate, 3196),
      PIN(JobInfoBlock, dwDevValue3200, 3200),   PIN(JobInfoBlock, wDevValue3204, 3204),
      PIN(JobInfoBlock, wSourceCode3206, 3206),  PIN(JobInfoBlock, dwDevValue3208, 3208),
      PIN(JobInfoBlock, wDevValue3212, 3212),    PIN(JobInfoBlock, wSourceCode3214, 3214),
      PIN(JobInfoBlock, wMediaCode3216, 3216),   PIN(JobInfoBlock, wCoverWord1, 3218),
      PIN(JobInfoBlock, wCoverWord2, 3220),      PIN(JobInfoBlock, bBookletCover, 3222),
      PIN(JobInfoBlock, dwDevValue3223, 3223),   PIN(JobInfoBlock, abDevValues3227, 3227),
      PIN(JobInfoBlock, dwDevValue3235, 3235),   PIN(JobInfoBlock, abDevValues3239, 3239),
      PIN(JobInfoBlock, abColorBalance, 3303),   PIN(JobInfoBlock, abDevValues3307, 3307),
      PIN(JobInfoBlock, abDensity, 3323),        PIN(JobInfoBlock, bTonerSaving, 3327),
      PIN(JobInfoBlock, bDensity, 3328),         PIN(JobInfoBlock, CMSSrcInfo, 3329),
      PIN(JobInfoBlock, CMSSettings, 3372),      PIN(JobInfoBlock, CMSCalibrations, 3402),
      PIN(JobInfoBlock, CMSDstInfo, 3414),       PIN(JobInfoBlock, lDuplex, 3450),
      PIN(JobInfoBlock, wPickedColorOn, 3454),   PIN(JobInfoBlock, adwPickedColor, 3456),
      PIN(JobInfoBlock, wBookletRotate180, 3472),
      PIN(JobInfoPacket, block, 8),
  };
  ExpectPins(pins, std::size(pins));

  // The colour-management settings as absolute block offsets (the library reads CMSBitMode at 3384).
  const size_t cms = offsetof(JobInfoBlock, CMSSettings);
  const Pin settings[] = {
      {"value 30", cms + offsetof(JobCmsSettings, dwValue30), 3376},
      {"paper code", cms + offsetof(JobCmsSettings, wPaperCode), 3380},
      {"ScreenSet", cms + offsetof(JobCmsSettings, ScreenSet), 3382},
      {"MonoMode", cms + offsetof(JobCmsSettings, MonoMode), 3383},
      {"CMSBitMode", cms + offsetof(JobCmsSettings, CMSBitMode), 3384},
      {"PrintBlackByKOnly", cms + offsetof(JobCmsSettings, PrintBlackByKOnly), 3387},
      {"margins", cms + offsetof(JobCmsSettings, bMargins), 3388},
      {"trace text", cms + offsetof(JobCmsSettings, bTraceText), 3389},
      {"value 2", cms + offsetof(JobCmsSettings, bValue2), 3390},
      {"plane selectors", cms + offsetof(JobCmsSettings, abPlaneSelector), 3391},
      {"contrast", cms + offsetof(JobCmsSettings, bContrast), 3395},
      {"saturation", cms + offsetof(JobCmsSettings, bSaturation), 3396},
      {"brightness", cms + offsetof(JobCmsSettings, bBrightness), 3397},
  };
  ExpectPins(settings, std::size(settings));
}

TEST(JobRecord, CalibrationAddressTravelsAsANumberOnly) {
  static const BYTE trc[1036] = {};
  JobInfoBlock block{};
  JobInfoSetCalibrationAddress(block, trc);
  EXPECT_EQ(JobInfoCalibrationAddress(block), reinterpret_cast<UINT_PTR>(trc));

  // A copy made byte by byte (as the render library's job context is) carries the same value.
  BYTE copy[sizeof block];
  std::memcpy(copy, &block, sizeof block);
  ULONG64 v;
  std::memcpy(&v, copy + 3402, sizeof v);
  EXPECT_EQ(v, reinterpret_cast<UINT_PTR>(trc));
}

TEST(PageRecord, HeaderAndPageInfoOffsetsAreFixed) {
  const Pin pins[] = {
      PIN(GDIMETAPAGEHEAD, dwStreamBytes, 4),   PIN(GDIMETAPAGEHEAD, dwStreamSize, 8),
      PIN(GDIMETAPAGEHEAD, dwStreamOffset, 28), PIN(GDIMETAPAGEHEAD, pageInfo, 48),
      PIN(PageInfo, wBandCount, 2),             PIN(PageInfo, sdStreams, 4),
      PIN(PageInfo, dwOne, 104),                PIN(PageInfo, wDepthCode, 108),
      PIN(PageInfo, bitPerColor, 110),          PIN(PageInfo, wColorTransferMode, 112),
      PIN(PageInfo, wColorSetup, 114),          PIN(PageInfo, awColorSetupValues, 116),
      PIN(PageInfo, wBrightness, 120),          PIN(PageInfo, wContrast, 122),
      PIN(PageInfo, wSaturation, 124),          PIN(PageInfo, awChannelGain, 126),
      PIN(PageInfo, wImageValue, 132),          PIN(PageInfo, awQualityLevels, 134),
      PIN(PageInfo, wPaperCode, 138),           PIN(PageInfo, wSheetWidth, 140),
      PIN(PageInfo, wSheetHeight, 142),         PIN(PageInfo, wSheetLeftMargin, 144),
      PIN(PageInfo, wSheetTopMargin, 146),      PIN(PageInfo, wMediaFlags, 148),
      PIN(PageInfo, wOrientation, 150),         PIN(PageInfo, wPairBitPerColor, 152),
      PIN(PageInfo, wResolutionX, 154),         PIN(PageInfo, wResolutionY, 156),
      PIN(PageInfo, wResolutionOpt, 158),       PIN(PageInfo, wMediaCode, 160),
      PIN(PageInfo, wDebugOpt, 166),            PIN(PageInfo, abDeviceHandle, 172),
      PIN(PageInfo, dwDrawnSize, 180),          PIN(PageInfo, dwDrawnOrigin, 184),
      PIN(PageInfo, wPageWidth, 188),           PIN(PageInfo, wPageHeight, 190),
      PIN(PageInfo, awLeftMargin, 192),         PIN(PageInfo, awTopMargin, 196),
      PIN(PageInfo, dwPageFlags, 200),          PIN(PageInfo, dwNupBinding, 204),
      PIN(PageInfo, dwSkipMark, 208),           PIN(PageInfo, dwPaperWidthUm, 212),
      PIN(PageInfo, dwPaperHeightUm, 216),      PIN(PageInfo, PagePatternMark, 220),
      PIN(ImageDescriptor, wSrcWidth, 8),       PIN(ImageDescriptor, dwColor1, 12),
      PIN(ImageDescriptor, fScaleX, 20),        PIN(ImageDescriptor, fPhaseY, 32),
      PIN(ImageDescriptor, dwLength, 40),       PIN(GlyphHead, wBitmapWidth, 10),
      PIN(GlyphHead, wHeight, 12),              PIN(GlyphHead, abBitmapBytes, 14),
      PIN(PatternEntry, wRowBytes, 12),         PIN(PatternEntry, bFormat, 14),
  };
  ExpectPins(pins, std::size(pins));
  EXPECT_EQ(sizeof(GDIMETAPAGEHEAD), 272u);
  EXPECT_EQ(sizeof(PageInfo), 224u);

  // Descriptors in PageInfo: Meta Command, ColorRop, BitBlt, Graph, Font, 20 bytes apart.
  PageInfo info{};
  const BYTE* base = reinterpret_cast<const BYTE*>(&info);
  const struct {
    MetaStreamId id;
    size_t at;
  } slots[] = {{META_STREAM_COMMAND, 4}, {META_STREAM_COLORROP, 24}, {META_STREAM_BITBLT, 44},
               {META_STREAM_GRAPH, 64}, {META_STREAM_FONT, 84}};
  for (const auto& s : slots)
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&PageInfoStream(info, s.id)) - base, static_cast<ptrdiff_t>(s.at)) << s.at;
}

TEST(PageRecord, CommandLayoutsPlaceEveryField) {
  // Each command built through its view, checked as the raw bytes a reader sees.
  struct Case {
    const char* name;
    BandCommand cmd;
    BYTE bytes[8];
  } cases[] = {
      {"colour-rop", ToBandCommand(McmdColorRop{MCMD_OP_COLOR_ROP, 0xF0, 1, 2, 0x00112233}),
       {0x11, 0xF0, 0x01, 0x02, 0x33, 0x22, 0x11, 0x00}},
      {"bitblt", ToBandCommand(McmdBitBlt{MCMD_OP_BITBLT, 4, 0x0102, 0x00030405}),
       {0x22, 0x04, 0x02, 0x01, 0x05, 0x04, 0x03, 0x00}},
      {"pixel", ToBandCommand(McmdRun{MCMD_OP_PIXEL, 9, 0x0506, 0x0708090A}),
       {0x33, 0x09, 0x06, 0x05, 0x0A, 0x09, 0x08, 0x07}},
      {"scanline1", ToBandCommand(McmdScanline1{MCMD_OP_SCANLINE1, 3, 1, 7, 17}),
       {0x55, 0x03, 0x01, 0x07, 0x11, 0x00, 0x00, 0x00}},
      {"rectangle", ToBandCommand(McmdRectangle{MCMD_OP_RECTANGLE, 0, 5, 9, 0x1234, 0x0100}),
       {0x77, 0x00, 0x05, 0x09, 0x34, 0x12, 0x00, 0x01}},
      {"band end", ToBandCommand(McmdBandEnd{MCMD_OP_BANDEND, 1, 3, 0xABCD, 0x1234}),
       {0x7F, 0x01, 0x03, 0x00, 0xCD, 0xAB, 0x34, 0x12}},
      // A glyph offset of 2^24 and more keeps its top seven bits in byte 0.
      {"text", ToBandCommand(MakeTextCommand(0x7A123456, 0x0102, 0x0304)),
       {0xFA, 0x56, 0x34, 0x12, 0x02, 0x01, 0x04, 0x03}},
  };
  for (const auto& c : cases) EXPECT_EQ(std::memcmp(&c.cmd, c.bytes, 8), 0) << c.name;
  EXPECT_EQ(TextCommandOffset(MakeTextCommand(0x7A123456, 0, 0)), 0x7A123456u);
  EXPECT_EQ(TextCommandOffset(MakeTextCommand(0x01000000, 0, 0)), 0x01000000u);
}

TEST(PageRecord, BandIndexIsComparedUnsigned) {
  const struct {
    LONG band;
    BOOL valid;
  } cases[] = {{0, TRUE}, {13, TRUE}, {14, FALSE}, {-1, FALSE}, {LONG(0x80000000u), FALSE}, {200, FALSE}};
  for (const auto& c : cases) EXPECT_EQ(MetaBandIndexValid(c.band, 14), c.valid) << c.band;
}

}  // namespace
