// Whole page records: the empty page byte for byte, a page with every kind of command read back,
// and damaged records refused with a clear message and without a read outside the record.
#include <pagerecord/pagebuilder.h>
#include <pagerecord/pagerecord.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using pagerecord::Page;
using pagerecord::PageBuilder;

void Put16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<BYTE>(v);
  b[at + 1] = static_cast<BYTE>(v >> 8);
}
void Put32(Bytes& b, size_t at, unsigned v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}
// The top byte is made unsigned before the shift; as a promoted int, a value of 0x80 or more would
// be shifted into the sign bit.
unsigned Get32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned>(b[at + 3]) << 24;
}
// Copies exactly n bytes. Titles are passed with 17, which is their 16 characters and the closing
// zero; "KTMF" is passed with 4 and goes in without one.
void PutText(Bytes& b, size_t at, const char* s, size_t n) {
  std::memcpy(b.data() + at, s, n);
}

// A failed parse is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller then goes on with whatever page was filled in.
Page Parse(const Bytes& bytes) {
  Page page;
  std::string error;
  EXPECT_TRUE(pagerecord::ParsePage(bytes.data(), bytes.size(), &page, &error)) << error;
  return page;
}

// The empty page of three bands written out field by field at the offsets the record fixes.
Bytes ExpectedEmptyPage() {
  // Title, tag and count, three 16-byte band entries, three 8-byte band ends and the trailer: 17 +
  // 2 + 48 + 24 + 4 = 95. With four streams that hold just their 17-byte titles, the total is 163
  // and the record 272 + 163 = 435 bytes.
  const unsigned meta = 17 + 2 + 3 * 16 + 3 * 8 + 4;
  const unsigned total = meta + 4 * 17;
  Bytes b(272 + total, 0);
  Put32(b, 0, 272);
  Put32(b, 4, total);
  const unsigned sizes[5] = {meta, 17, 17, 17, 17};
  // Stream offsets count from the end of the 272-byte header, and each stream starts where the one
  // before it ends: 0, 95, 112, 129, 146.
  unsigned offset = 0;
  for (int i = 0; i < 5; ++i) {
    Put32(b, 8 + 4 * i, sizes[i]);
    Put32(b, 28 + 4 * i, offset);
    offset += sizes[i];
  }
  const size_t info = 48;
  Put16(b, info + 0, 224);
  Put16(b, info + 2, 3);
  // Descriptors in the order Meta Command, ColorRop, BitBlt, Graph, Font: size, chunks, size.
  const unsigned in_info_order[5] = {meta, 17, 17, 17, 17};
  // PageInfo lists the streams in another order than the header does. On this page the four data
  // streams have the same size, so the difference does not show in the numbers.
  for (int i = 0; i < 5; ++i) {
    Put32(b, info + 4 + 20 * i + 8, in_info_order[i]);
    Put32(b, info + 4 + 20 * i + 16, in_info_order[i]);
  }
  Put32(b, info + 104, 1);
  Put16(b, info + 188, 4772);
  Put16(b, info + 190, 700);
  Put32(b, info + 208, 7);  // skip mark from the settings: no band holds a command

  size_t at = 272;
  PutText(b, at, "Meta Command  \r\n", 17);
  at += 17;
  b[at++] = 0x20;
  b[at++] = 3;
  // The buffer starts out as zeros, so all-zero entries need no writing, just a step over them.
  at += 3 * 16;  // three band entries {0, 0, 0, 0}
  for (int i = 0; i < 3; ++i) {
    b[at] = 0x7F;  // band end, count 0, bytes 0, cost 0
    at += 8;
  }
  PutText(b, at, "KTMF", 4);
  at += 4;
  // The order in which the streams lie in the record, the same as that of the header's sizes and
  // offsets.
  for (const char* t : {"BitBlt Data   \r\n", "Graph Data    \r\n", "ColorRop Data \r\n", "Font Data     \r\n"}) {
    PutText(b, at, t, 17);
    at += 17;
  }
  // The running position has to end at the size computed from the formula, which catches a slip in
  // either.
  EXPECT_EQ(at, b.size());
  return b;
}

TEST(PageRecordReader, EmptyPageMatchesTheRecordByteForByte) {
  PageBuilder builder(3);
  builder.info().wPageWidth = 4772;
  builder.info().wPageHeight = 700;
  builder.info().dwSkipMark = 7;
  const Bytes built = builder.Build();
  const Bytes expected = ExpectedEmptyPage();
  ASSERT_EQ(built.size(), expected.size());
  // ASSERT stops at the first difference; otherwise one inserted byte would report nearly every
  // byte after it.
  for (size_t i = 0; i < built.size(); ++i) ASSERT_EQ(built[i], expected[i]) << "byte " << i;

  const Page page = Parse(expected);
  ASSERT_EQ(page.bands.size(), 3u);
  for (const auto& band : page.bands) {
    EXPECT_TRUE(band.commands.empty());
    // Joined by OR, the four fields give zero only if every one of them is zero.
    EXPECT_EQ(band.entry.BandMark | band.entry.dwCommands | band.entry.dwBytes | band.entry.dwCost, 0u);
    EXPECT_EQ(band.end.wCommands, 0u);
  }
  for (MetaStreamId id : {META_STREAM_BITBLT, META_STREAM_GRAPH, META_STREAM_COLORROP, META_STREAM_FONT})
    EXPECT_EQ(page.stream_size(id), 17u);
  EXPECT_EQ(page.info().dwSkipMark, 7u);
  const std::string text = pagerecord::FormatPage(page);
  EXPECT_NE(text.find("band table: 3 bands"), std::string::npos) << text;
  EXPECT_NE(text.find("skip mark 7"), std::string::npos) << text;
}

// A page of three bands with one command of every kind the driver writes.
struct RichPage {
  Bytes bytes;
  std::vector<DlPoint> points;
  std::vector<DlSpan> spans;
};

// Builds the page that the read-back and damage tests share. Those tests name commands by band and
// index, and offsets such as @17, @26 and @35 follow from the order of the calls, so adding or
// moving a command here changes what they expect.
RichPage MakeRichPage() {
  RichPage r;
  PageBuilder b(3);
  b.info().wPageHeight = 700;

  const DWORD pattern = b.AddPattern(PatternEntry{0xFF0000, 0xFFFFFF, 8, 8, 1, 1}, Bytes(8, 0xAA));
  GlyphHead glyph{};
  glyph.bFontKey = 3;
  glyph.wCharCode = 'A';
  glyph.wWidth = glyph.wBitmapWidth = 10;
  glyph.wHeight = 12;
  // A row of 10 pixels takes two bytes, so 12 rows make 24. This is the first glyph and lies at
  // 17, straight after the stream's title.
  const DWORD glyph_at = b.AddGlyph(glyph, Bytes(24, 0x0F));

  // Band 0: colour, rectangle, point run ending in a two-operand step, text.
  b.Add(0, McmdColorRop{MCMD_OP_COLOR_ROP, 0xF0, 0, 0, 0x00336699});
  b.Add(0, McmdRectangle{MCMD_OP_RECTANGLE, 0, 4, 9, 100, 50});
  r.points = {{10, 3}, {11, 3}, {12, 4}, {12, 4}, {32, 4}};
  EXPECT_TRUE(b.AddPointRun(0, r.points));
  // The arguments are y and then x, and y counts from the top of the page, not of the band.
  b.Add(0, MakeTextCommand(glyph_at, 120, 300));
  b.AddCost(0, 1000);

  // Band 1: pattern brush with watermark flag, span run, span rows, image.
  b.Add(1, McmdColorRop{MCMD_OP_COLOR_ROP, 0xF0, 1, 1, MakePatternReference(2, pattern)});
  r.spans = {{100, 200}, {101, 199}, {102, 198}, {102, 240}};
  EXPECT_TRUE(b.AddSpanRun(1, 20, r.spans));
  // Two rows of two spans as left and right pairs: [10,20) [30,40), then [11,21) [31,41). The
  // command stores both counts less one, hence the two 1s. The data lies at 35, after the title
  // and two runs of nine bytes: 17 + 9 + 9.
  const short rows[] = {10, 20, 30, 40, 11, 21, 31, 41};
  b.Add(1, McmdScanline1{MCMD_OP_SCANLINE1, 30, 1, 1, b.AddGraphData(1, rows, sizeof rows)});
  ImageDescriptor d{};
  d.wX = 50;
  d.wYInBand = 2;
  d.wWidth = d.wSrcWidth = 20;
  d.wLines = d.wSrcRows = 4;
  d.dwColor1 = 0x000000;
  d.dwColor0 = 0xFFFFFF;
  d.fScaleX = d.fScaleY = 1.0f;
  d.wDataKind = IMAGE_KIND_MONO;
  // The length covers the 44-byte descriptor and the pixels. A row of 20 one-bit pixels takes 4
  // bytes here, so four rows make 16.
  d.dwLength = 44 + 16;
  b.AddImage(1, IMAGE_FORMAT_MONO, d, Bytes(16, 0x55));
  b.SetBandMark(1, 1);
  r.bytes = b.Build();
  return r;
}

TEST(PageRecordReader, ReadsBackEveryKindOfCommand) {
  const RichPage rich = MakeRichPage();
  const Page page = Parse(rich.bytes);
  ASSERT_EQ(page.bands.size(), 3u);
  ASSERT_EQ(page.bands[0].commands.size(), 4u);
  ASSERT_EQ(page.bands[1].commands.size(), 4u);
  EXPECT_EQ(page.bands[1].entry.BandMark, 1u);
  EXPECT_EQ(page.bands[0].end.wCost, 1000u);
  ASSERT_EQ(page.patterns.size(), 1u);
  EXPECT_EQ(page.patterns[0].head.wRowBytes, 1u);

  std::vector<DlPoint> pts;
  std::string error;
  // Index 2 is the point run, after the colour and the rectangle.
  ASSERT_TRUE(pagerecord::CommandPoints(page, page.bands[0].commands[2].cmd, &pts, &error)) << error;
  ASSERT_EQ(pts.size(), rich.points.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_EQ(pts[i].x, rich.points[i].x);
    EXPECT_EQ(pts[i].y, rich.points[i].y);
  }
  std::vector<DlSpan> spans;
  ASSERT_TRUE(pagerecord::CommandSpans(page, page.bands[1].commands[1].cmd, &spans, &error)) << error;
  ASSERT_EQ(spans.size(), rich.spans.size());
  EXPECT_EQ(spans[3].right, 240);
  ASSERT_TRUE(pagerecord::CommandSpans(page, page.bands[1].commands[2].cmd, &spans, &error)) << error;
  ASSERT_EQ(spans.size(), 4u);
  // Rows are unpacked one after the other, so the last span is the second one of the second row.
  EXPECT_EQ(spans[3].left, 31);

  const std::string text = pagerecord::FormatPage(page);
  for (const char* line : {"COLOR_ROP  rop3 0xF0, pattern mode 0, colour 0x336699",
                           "RECTANGLE  x 100, y 4, 50 wide, 10 lines",
                           "PIXEL      y 3, 9 bytes @17, 5 points: (10,3) (11,3) (12,4) (12,4) (32,4)",
                           "TEXT       glyph @17 (font 3, char 0x0041, 10x12) at x 300, page y 120",
                           "pattern 1 kind 2, watermark layer",
                           "SCANLINE0  y 20, 9 bytes @26, 4 spans: [100,200) [101,199) [102,198) [102,240)",
                           "SCANLINE1  y 30, 2 rows of 2 spans @35",
                           "BITBLT     format 1, descriptor @17: x 50, y in band 2, 20x4",
                           "BANDEND    4 commands, bytes 105, cost 1000", "trailer \"KTMF\""})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(PageRecordReader, GlyphBeyondSixteenMegabytesIsAddressed) {
  PageBuilder b(1);
  // Fills the stream with 16 MiB so that the next glyph's offset no longer fits in 24 bits.
  b.AddFontData(Bytes(1u << 24, 0).data(), 1u << 24);
  GlyphHead glyph{};
  glyph.wCharCode = 'g';
  glyph.wWidth = glyph.wBitmapWidth = 8;
  glyph.wHeight = 2;
  const DWORD at = b.AddGlyph(glyph, Bytes(2, 0xFF));
  ASSERT_GE(at, 1u << 24);
  b.Add(0, MakeTextCommand(at, 5, 6));
  const Page page = Parse(b.Build());
  const BandCommand cmd = page.bands[0].commands.at(0).cmd;
  // What does not fit in 24 bits travels in the low bits of the op code: the part above them is 1
  // here, which turns 0x80 into 0x81. The offset must come back whole from the command.
  EXPECT_EQ(cmd.bOp, 0x81);
  EXPECT_EQ(TextCommandOffset(BandCommandAs<McmdText>(cmd)), at);
}

// Positions in a record, from a parse of the intact page.
struct Where {
  const Page& p;
  // Positions kept by the parser count from the end of the header, so 272 is added to get an index
  // into the record. The page is held by reference and has to outlive this object.
  size_t stream(MetaStreamId id) const { return 272 + p.head.dwStreamOffset[id]; }
  size_t command(size_t band, size_t i) const { return 272 + p.bands[band].commands[i].position; }
  size_t band_end(size_t band) const { return 272 + p.bands[band].endPosition; }
  // Entries follow the 17-byte title, the tag and the band count, 16 bytes apiece. The mark is at
  // 0 in an entry, the command count at 4, the bytes at 8 and the cost at 12.
  size_t entry(size_t band) const { return 272 + 17 + 2 + 16 * band; }
  size_t descriptor() const { return stream(META_STREAM_BITBLT) + 17; }
};

TEST(PageRecordReader, RefusesDamagedRecords) {
  const Bytes intact = MakeRichPage().bytes;
  const Page good = Parse(intact);
  const Where w{good};
  const size_t graph_size = good.stream_size(META_STREAM_GRAPH);
  // BitBlt Data comes right after the command stream, so its start is also the end of the trailer:
  // the byte before it is the F of "KTMF".
  const size_t meta_end = w.stream(META_STREAM_BITBLT);

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  } cases[] = {
      {"shorter than a header", [](Bytes& b) { b.resize(100); }, "its header alone is 272"},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }, "header claims"},
      {"header size", [](Bytes& b) { Put32(b, 0, 273); }, "header size field is 273"},
      {"sizes and total disagree", [](Bytes& b) { Put32(b, 24, Get32(b, 24) + 1); }, "add up to"},
      {"stream offset", [](Bytes& b) { Put32(b, 36, Get32(b, 36) + 1); }, "\"Graph Data\" is said to start at"},
      {"stream shorter than its title",
       [](Bytes& b) {
         // Cutting BitBlt Data to 5 bytes alone would upset the total and the next offset. Graph
         // Data therefore takes over the bytes removed and starts 5 after BitBlt Data, which
         // leaves the sizes adding up and the short stream as the error to find.
         const unsigned bitblt = Get32(b, 12);
         Put32(b, 12, 5);
         Put32(b, 16, Get32(b, 16) + bitblt - 5);
         Put32(b, 36, Get32(b, 32) + 5);
       },
       "\"BitBlt Data\" is 5 bytes, shorter than its 17-byte title"},
      {"title", [&](Bytes& b) { b[w.stream(META_STREAM_GRAPH) + 3] = 'x'; },
       "\"Graph Data\" does not begin with its title"},
      {"PageInfo size", [](Bytes& b) { Put16(b, 48, 200); }, "PageInfo: size field is 200"},
      {"PageInfo descriptor", [](Bytes& b) { Put32(b, 48 + 64 + 8, Get32(b, 48 + 64 + 8) + 1); },
       "descriptor of \"Graph Data\""},
      {"PageInfo band count", [](Bytes& b) { Put16(b, 50, 201); }, "band count 201 is over 200"},
      {"band table tag", [&](Bytes& b) { b[w.stream(META_STREAM_COMMAND) + 17] = 0x21; }, "tag 0x21"},
      {"band count over 200", [&](Bytes& b) { b[w.stream(META_STREAM_COMMAND) + 18] = 201; },
       "201 bands; a page has at most 200"},
      {"band table larger than the stream", [&](Bytes& b) { b[w.stream(META_STREAM_COMMAND) + 18] = 200; },
       "200 entries need 3200 bytes"},
      {"band mark", [&](Bytes& b) { Put32(b, w.entry(0), 2); }, "band 0: band mark 2"},
      {"band table command count", [&](Bytes& b) { Put32(b, w.entry(1) + 4, 5); },
       "band 1: the band table counts 5 commands"},
      {"band end command count", [&](Bytes& b) { Put16(b, w.band_end(0) + 2, 3); },
       "band 0: the band end counts 3 commands"},
      {"band end bytes", [&](Bytes& b) { Put16(b, w.band_end(1) + 4, 1); }, "band 1: the band end's byte total"},
      {"band cost", [&](Bytes& b) { Put32(b, w.entry(0) + 12, 2000); }, "band 0: the band end's cost"},
      {"heavy flag", [&](Bytes& b) { b[w.band_end(0) + 1] = 1; }, "band-end flag 1 does not match the cost"},
      {"missing band end", [&](Bytes& b) { b[w.band_end(2)] = MCMD_OP_VERTLINE; },
       "band 2: its commands run into the trailer"},
      {"trailer", [&](Bytes& b) { b[meta_end - 1] = 'X'; }, "does not end with \"KTMF\""},
      {"unknown op", [&](Bytes& b) { b[w.command(0, 1)] = 0x12; }, "band 0 command 1 (?): unknown op code 0x12"},
      {"colour top byte", [&](Bytes& b) { Put32(b, w.command(0, 0) + 4, 0x01FF0000); },
       "colour 0x01FF0000 is neither"},
      {"pattern number", [&](Bytes& b) { Put32(b, w.command(1, 0) + 4, 0x02000002); },
       "refers to pattern 2; \"ColorRop Data\" holds 1"},
      {"rectangle byte 1", [&](Bytes& b) { b[w.command(0, 1) + 1] = 1; }, "byte 1 is 0x01"},
      {"rectangle past the band", [&](Bytes& b) { b[w.command(0, 1) + 2] = 250; }, "10 lines from y 250"},
      {"point run past Graph Data", [&](Bytes& b) { Put32(b, w.command(0, 2) + 4, graph_size - 1); },
       "run past the end of \"Graph Data\""},
      {"point run into the title", [&](Bytes& b) { Put32(b, w.command(0, 2) + 4, 3); },
       "points into the title of \"Graph Data\""},
      {"point run cut inside a code", [&](Bytes& b) { Put16(b, w.command(0, 2) + 2, 8); },
       "needs 2 operand bytes"},
      {"point run leaves the band", [&](Bytes& b) { b[w.command(0, 2) + 1] = 255; }, "leaves the band"},
      {"span run past the band", [&](Bytes& b) { b[w.command(1, 1) + 1] = 254; }, "runs past the band"},
      {"span rows past the band", [&](Bytes& b) { b[w.command(1, 2) + 1] = 255; }, "2 rows from y 255"},
      {"span rows past Graph Data", [&](Bytes& b) { b[w.command(1, 2) + 3] = 200; }, "\"Graph Data\""},
      {"image format", [&](Bytes& b) { b[w.command(1, 3) + 1] = 6; }, "source format 6"},
      {"image descriptor into the title", [&](Bytes& b) { Put32(b, w.command(1, 3) + 4, 5); },
       "points into the title of \"BitBlt Data\""},
      {"image rows past BitBlt Data", [&](Bytes& b) { Put16(b, w.descriptor() + 10, 1000); },
       "1000 rows of 20 pixels: 4000 bytes at offset 61 run past the end of \"BitBlt Data\""},
      {"image lines past the band", [&](Bytes& b) { Put16(b, w.descriptor() + 2, 254); },
       "4 lines from y 254 in band"},
      {"image scale not a number",
       [&](Bytes& b) {
         // The scale is a float in the descriptor, 20 bytes in. Copying the bytes writes it
         // without regard to alignment.
         const float nan = std::nanf("");
         std::memcpy(b.data() + w.descriptor() + 20, &nan, 4);
       },
       "not a number"},
      {"glyph offset past Font Data", [&](Bytes& b) { b[w.command(0, 3)] = 0x81; },
       "run past the end of \"Font Data\""},
      {"glyph widths disagree", [&](Bytes& b) { Put16(b, w.stream(META_STREAM_FONT) + 17 + 8, 11); },
       "gives its width as 11 and 10"},
      {"glyph byte count", [&](Bytes& b) { b[w.stream(META_STREAM_FONT) + 17 + 14] = 25; },
       "says 25 bitmap bytes; 12 rows of 10 pixels make 24"},
      {"pattern without rows", [&](Bytes& b) { Put16(b, w.stream(META_STREAM_COLORROP) + 17 + 10, 0); },
       "pattern 1 at 17 is 8 x 0 pixels"},
      {"pattern bits past ColorRop Data", [&](Bytes& b) { Put16(b, w.stream(META_STREAM_COLORROP) + 17 + 10, 9); },
       "pattern 1 at 17: 9 bytes of bits run past the stream"},
  };
  // One change per case, each made to a fresh copy of the intact record, so that the message can
  // be tied to that change. The patches alter single fields and leave the rest as built.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = intact;
    c.damage(damaged);
    damaged.shrink_to_fit();  // exact size, so any read past the record is caught
    Page page;
    std::string error;
    EXPECT_FALSE(pagerecord::ParsePage(damaged.data(), damaged.size(), &page, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(PageRecordReader, SurvivesRandomDamage) {
  // Whatever the bytes say, the reader either refuses the record or reads it whole; the sanitizers
  // catch a read outside it. A record that passes must also print.
  const Bytes intact = MakeRichPage().bytes;
  // The seed is fixed and the standard defines this generator's output, so a failing round comes
  // back on the next run.
  std::mt19937 rng(20240611);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes b = intact;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      // Mostly the band table, commands and payloads; sometimes the header.
      const size_t at = (rng() % 8 == 0) ? rng() % 272 : 272 + rng() % (b.size() - 272);
      b[at] = static_cast<BYTE>(rng());
    }
    // About one round in sixteen is also cut to a random length, from nothing up to one byte
    // short.
    if (rng() % 16 == 0) b.resize(rng() % b.size());
    b.shrink_to_fit();
    Page page;
    std::string error;
    if (pagerecord::ParsePage(b.data(), b.size(), &page, &error)) {
      ++accepted;
      EXPECT_FALSE(pagerecord::FormatPage(page, true).empty());
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  // Bytes that no check reads (colours, reserved PageInfo bytes, pixel data) keep some alive.
  EXPECT_GT(accepted, 0);
}

}  // namespace
