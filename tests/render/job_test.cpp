// The render library loaded from a fresh copy of the installed machine and driven as the driver
// drives it: job packet, page records, end packet, draining the ring. Every stream it produces is
// checked record by record against the stream format and by the job-stream reader.
#include <jobstream/jobstream.h>
#include <winplat/clock.h>
#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "driverside.h"

namespace {

using rendertest::DriverSide;
using rendertest::MakeJobPacket;
using rendertest::MakePage;

// ---- The stream format, written out independently of the library ------------------------------

std::vector<BYTE> Record(BYTE code, std::vector<BYTE> payload) {
  std::vector<BYTE> r{0x0B, static_cast<BYTE>(payload.size() + 4), code};
  r.insert(r.end(), payload.begin(), payload.end());
  BYTE sum = 0;
  for (BYTE b : r) sum = static_cast<BYTE>(sum + b);
  r.push_back(static_cast<BYTE>(0x100 - sum));
  return r;
}
void U16(std::vector<BYTE>& v, unsigned x) {
  v.push_back(static_cast<BYTE>(x));
  v.push_back(static_cast<BYTE>(x >> 8));
}
void U32(std::vector<BYTE>& v, unsigned x) {
  U16(v, x & 0xFFFF);
  U16(v, x >> 16);
}
void Append(std::vector<BYTE>& to, const std::vector<BYTE>& from) { to.insert(to.end(), from.begin(), from.end()); }
void AppendText(std::vector<BYTE>& to, const std::string& s) { to.insert(to.end(), s.begin(), s.end()); }
void AppendUnits(std::vector<BYTE>& to, const std::u16string& s) {
  for (char16_t c : s) U16(to, c);
}

std::vector<BYTE> BandRecord(unsigned width, unsigned lines, unsigned bytes, unsigned start, unsigned plane) {
  std::vector<BYTE> p{0, 0, 1, 0};
  U32(p, width);
  U32(p, lines);
  U32(p, lines);
  p.insert(p.end(), {0, 0, 3, 0x58});
  U32(p, bytes);
  U32(p, bytes);
  U32(p, 0);
  U32(p, start);
  U32(p, plane);
  U32(p, 0);
  return Record(26, p);
}

// 14:07:09 on 5 March 2024, UTC (the tests run with the time zone at UTC).
uint64_t StartTime() {
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 5;
  t.wHour = 14;
  t.wMinute = 7;
  t.wSecond = 9;
  FILETIME ft;
  SystemTimeToFileTime(&t, &ft);
  return winplat::from_filetime(ft);
}

class RenderJob : public ::testing::Test {
 protected:
  void SetUp() override {
    winplat::set_time_zone_offset(0);
    winplat::set_root_setting("ComputerName", "PRINTHOST");
    winplat::clear_debug_output();
  }
  void Settings(const std::string& text) {
    std::ofstream(root_.host(rendertest::kSettingsFile), std::ios::binary) << text;
  }
  static bool DebugHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  static jobstream::Job Parse(const std::vector<BYTE>& stream) {
    jobstream::Job job;
    std::string error;
    EXPECT_TRUE(jobstream::ParseJob(stream, &job, &error)) << error;
    return job;
  }
  // A whole job of the given pages; returns the parsed stream.
  jobstream::Job RunJob(DriverSide& d, const JobInfoPacket& packet, const std::vector<std::vector<BYTE>>& pages) {
    EXPECT_TRUE(d.Bound());
    EXPECT_TRUE(d.Open());
    d.SendJob(packet);
    for (const auto& page : pages) EXPECT_TRUE(d.SendPageWhole(page));
    EXPECT_TRUE(d.End());
    return Parse(d.stream());
  }

  winplat::FreshRoot root_{true};
  winplat::VirtualClock clock_{StartTime()};
};

TEST_F(RenderJob, OnePageJobIsWrittenByteForByte) {
  DriverSide d;
  ASSERT_TRUE(d.Bound());
  ASSERT_TRUE(d.Open());
  const DWORD tick = GetTickCount();
  d.SendJob(MakeJobPacket());
  // 1000 x 300 dots at 2 bits a dot: two bands (256 and 44 lines), each of two descriptors of
  // 128 lines, the last of one of 44; the band width is 1000 rounded up to 32.
  d.SendPageStreamed(MakePage(1000, 300), 333);
  EXPECT_TRUE(d.End());

  std::vector<BYTE> expect;
  AppendText(expect, "\033%-12345X@PJL\r\n@PJL LANGUAGEVERSION=1.0\r\n@PJL JOBTIME=07:14:05:03:2024\r\n");
  AppendText(expect, "@PJL JOBOWNER=\"");
  AppendUnits(expect, u"PRINTHOST");
  AppendText(expect, "\"\r\n@PJL JOBNAME=\"");
  AppendUnits(expect, u"Report");
  AppendText(expect, "\"\r\n@PJL ENTER LANGUAGE=KZ\r\n");
  std::vector<BYTE> p;
  p = {0};
  U32(p, tick);
  p.push_back(1);
  Append(expect, Record(17, p));
  Append(expect, Record(21, {3}));
  Append(expect, Record(28, {0}));
  // Page header: paper 1, source 7, 120 x 60, media 1, 2 bands, 1 copy, margins 104 and 100, page 1.
  p = {1, 7, 120, 60, 1, 2};
  U16(p, 1);
  U16(p, 104);
  U16(p, 100);
  U16(p, 1);
  Append(expect, Record(18, p));
  p.clear();
  for (unsigned v : {4960u, 7016u, 1000u, 300u}) U16(p, v);
  Append(expect, Record(19, p));
  p = {3, 0x25};
  U16(p, 1024);
  U16(p, 300);
  p.resize(p.size() + 8, 0);
  Append(expect, Record(12, p));
  for (unsigned band = 0; band < 2; ++band) {
    for (unsigned plane : {3u, 0u, 1u, 2u}) {
      Append(expect, BandRecord(1024, band == 0 ? 128 : 44, 2, band * 256, plane));
      expect.insert(expect.end(), {0xFF, 0x02});
    }
  }
  expect.insert(expect.end(), {0x0B, 0x06, 0x1D, 0x00, 0x00, 0xD2, 0x0B, 0x04, 0x18, 0xD9});
  expect.insert(expect.end(), {0x0B, 0x04, 0x17, 0xDA});
  AppendText(expect, "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X");
  EXPECT_EQ(d.stream(), expect);

  // Slots: job header, page header, a band, the page's last band; every one freed again.
  EXPECT_EQ(d.kinds(), (std::vector<DWORD>{1, 2, 10, 11}));
  EXPECT_EQ(d.ring()->dwWriteIndex, 4u);
  for (const BandSlot& s : d.ring()->BANDBlockData) EXPECT_EQ(s.dwFlag, 0u);

  const jobstream::Job job = Parse(d.stream());
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_EQ(job.job_owner, u"PRINTHOST");
  EXPECT_EQ(job.job_name, u"Report");
  EXPECT_EQ(job.pages[0].bands.size(), 2u);
}

TEST_F(RenderJob, PageInOneBlockOrInAnyPiecesGivesTheSameStream) {
  const std::vector<BYTE> page = MakePage(4960, 700, 3);
  std::vector<std::vector<BYTE>> streams;
  for (size_t piece : {size_t{0}, size_t{1}, size_t{17}, size_t{4096}}) {
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(MakeJobPacket());
    if (piece == 0)
      EXPECT_TRUE(d.SendPageWhole(page));
    else
      EXPECT_TRUE(d.SendPageStreamed(page, piece));
    d.End();
    streams.push_back(d.stream());
  }
  for (const auto& s : streams) EXPECT_EQ(s, streams[0]);
  EXPECT_EQ(Parse(streams[0]).pages[0].bands.size(), 3u);

  // A last piece that brings more than is missing is cut to the page.
  DriverSide d;
  ASSERT_TRUE(d.Open());
  d.SendJob(MakeJobPacket());
  std::vector<BYTE> longer = page;
  longer.resize(page.size() + 40, 0xEE);
  d.Send(longer.data(), META_PAGE_HEADER_SIZE);
  EXPECT_TRUE(d.Send(longer.data() + META_PAGE_HEADER_SIZE, static_cast<DWORD>(longer.size() - META_PAGE_HEADER_SIZE)));
  d.Drain();
  d.End();
  EXPECT_EQ(d.stream(), streams[0]);
}

TEST_F(RenderJob, PosterPagesGoOutOneTilePerCall) {
  struct Case {
    WORD code;
    unsigned tiles, across;
    BYTE turn;
  } cases[] = {{POSTER_4, 4, 2, 0}, {POSTER_9, 9, 3, 0}, {POSTER_16, 16, 4, 0}, {POSTER_4, 4, 2, 1}, {POSTER_16, 16, 4, 1}};
  const WORD W = 4961, H = 7016;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "poster " << c.code << (c.turn ? " turned" : ""));
    DriverSide d;
    ASSERT_TRUE(d.Open());
    JobInfoPacket packet = MakeJobPacket();
    packet.block.PosterCode = c.code;
    packet.block.bRotate180 = c.turn;
    d.SendJob(packet);
    int sends = 0;
    // One bit a dot, so that each band record names its whole band.
    EXPECT_TRUE(d.SendPageWhole(MakePage(W, H, 28, 2), &sends));
    EXPECT_EQ(sends, static_cast<int>(c.tiles));
    d.End();
    const jobstream::Job job = Parse(d.stream());
    ASSERT_EQ(job.pages.size(), c.tiles);
    const unsigned tileHeight = H / c.across, tileBands = (tileHeight + 255) / 256;
    for (size_t i = 0; i < job.pages.size(); ++i) {
      const jobstream::Page& p = job.pages[i];
      // Unturned tiles arrive in order; a turned page's tiles arrive last to first.
      EXPECT_EQ(p.number, c.turn ? c.tiles - i : i + 1);
      EXPECT_EQ(p.raster_width, (W / c.across + 31) / 32 * 32);
      EXPECT_EQ(p.raster_height, tileHeight);
      EXPECT_EQ(p.band_count, tileBands);
      ASSERT_EQ(p.bands.size(), tileBands);
      EXPECT_EQ(p.bands[0].width, (W / c.across + 127) / 128 * 128);
      EXPECT_EQ(p.bands.back().lines, tileHeight - (tileBands - 1) * 256);
    }
  }
}

// A poster page whose every tile carries one black square of its own, at a place that names the
// tile: tile k's square is 8 x 8 dots at (16 (k mod 4), 8 + 16 (k div 4)) from the tile's top
// left dot. The page is
// W x H dots in 256-line bands; W / n and H / n are whole multiples of 8 for n = 2, 3 and 4.
std::vector<BYTE> PosterPageWithMarks(WORD W, WORD H, unsigned across) {
  const unsigned bands = (H + 255u) / 256u;
  pagerecord::PageBuilder b(bands);
  PageInfo& i = b.info();
  i.wDepthCode = 2;
  i.bitPerColor = 2;
  i.wPaperCode = 1;
  i.wSheetWidth = 4960;
  i.wSheetHeight = 7016;
  i.wPageWidth = W;
  i.wPageHeight = H;
  const unsigned tw = W / across, th = H / across;
  for (unsigned k = 0; k < across * across; ++k) {
    const unsigned x = (k % across) * tw + 16 * (k % 4), y = (k / across) * th + 8 + 16 * (k / 4);
    for (unsigned row = y; row < y + 8;) {
      const unsigned band = row / 256, lines = std::min(y + 8 - row, (band + 1) * 256 - row);
      b.Add(band, McmdColorRop{MCMD_OP_COLOR_ROP, 0xF0, 0, 0, 0});
      b.Add(band, McmdRectangle{MCMD_OP_RECTANGLE, 0, static_cast<BYTE>(row % 256), static_cast<BYTE>(lines - 1),
                                static_cast<WORD>(x), 8});
      row += lines;
    }
  }
  return b.Build();
}

// Posters of every tile count, turned and not, and pages taller than the ring holds the tiles of:
// each tile goes out whole, in its own page of the stream, in order (a turned page's last to
// first, each turned), with its own square where it belongs.
TEST_F(RenderJob, PosterTilesDecodeInOrderEachWithItsOwnMarks) {
  struct Case {
    WORD code;
    unsigned across;
    WORD W, H;
    BYTE turn;
  } cases[] = {
      {POSTER_4, 2, 1536, 3000, 0},  {POSTER_4, 2, 1536, 3000, 1},   {POSTER_9, 3, 1536, 3000, 0},
      {POSTER_9, 3, 1536, 3000, 1},  {POSTER_16, 4, 1536, 3000, 0},  {POSTER_16, 4, 1536, 3000, 1},
      // 16 tiles of 40 bands and a header each: more slots than the ring has.
      {POSTER_16, 4, 256, 40000, 0}, {POSTER_16, 4, 256, 40000, 1},  {POSTER_9, 3, 768, 48000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "poster " << c.code << " of " << c.W << " x " << c.H
                                    << (c.turn ? " turned" : ""));
    const unsigned tiles = c.across * c.across, tw = c.W / c.across, th = c.H / c.across;
    const unsigned tileBands = (th + 255) / 256;
    JobInfoPacket packet = MakeJobPacket();
    packet.block.PosterCode = c.code;
    packet.block.bRotate180 = c.turn;
    packet.block.CMSSettings.CMSBitMode = 0;
    DriverSide d;
    const jobstream::Job job = RunJob(d, packet, {PosterPageWithMarks(c.W, c.H, c.across)});
    ASSERT_EQ(job.pages.size(), tiles);
    for (unsigned i = 0; i < tiles; ++i) {
      SCOPED_TRACE(testing::Message() << "tile " << i + 1 << " received");
      const jobstream::Page& p = job.pages[i];
      const unsigned k = c.turn ? tiles - 1 - i : i;  // the tile's place on the page
      EXPECT_EQ(p.number, k + 1);
      EXPECT_EQ(p.band_count, tileBands);
      ASSERT_EQ(p.bands.size(), tileBands);
      for (unsigned b = 0; b < tileBands; ++b) EXPECT_EQ(p.bands[b].start_line, b * 256);
      jobstream::PageImage image;
      std::string error;
      ASSERT_TRUE(jobstream::DecodePage(d.stream(), p, &image, &error)) << error;
      ASSERT_EQ(image.height, th);
      // The square of this tile and no other dot.
      const unsigned x0 = 16 * (k % 4), y0 = 8 + 16 * (k / 4);
      unsigned inked = 0, placed = 0;
      for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < std::min<unsigned>(tw, image.width); ++x) {
          if (!image.Dot(jobstream::kBlack, x, y)) continue;
          ++inked;
          const unsigned px = c.turn ? tw - 1 - x : x, py = c.turn ? th - 1 - y : y;
          if (px >= x0 && px < x0 + 8 && py >= y0 && py < y0 + 8) ++placed;
        }
      EXPECT_EQ(inked, 64u);
      EXPECT_EQ(placed, 64u);
    }
  }
}

// A two-sided poster job of an odd number of tiles ends with a blank back side that is one tile,
// as its header says: the tile's bands of the tile's lines.
TEST_F(RenderJob, BlankBackSideOfATwoSidedPosterIsOneTile) {
  JobInfoPacket packet = MakeJobPacket();
  packet.block.PosterCode = POSTER_9;
  packet.block.wDocStyle = 2 | JOB_DOC_STYLE_PACKET_BITS;
  packet.block.lDuplex = 2;
  packet.block.wOrientation = 1;  // with style 2 and upright pages: no page is turned
  std::vector<BYTE> page = MakePage(4960, 6600, 26, 2);
  reinterpret_cast<GDIMETAPAGEHEAD*>(page.data())->pageInfo.wOrientation = 1;
  DriverSide d;
  const jobstream::Job job = RunJob(d, packet, {page});
  ASSERT_EQ(job.pages.size(), 10u);
  const unsigned th = 6600 / 3, tileBands = (th + 255) / 256;
  for (const jobstream::Page& p : job.pages) {
    SCOPED_TRACE(testing::Message() << "page " << p.number);
    EXPECT_EQ(p.raster_height, th);
    EXPECT_EQ(p.band_count, tileBands);
    ASSERT_EQ(p.bands.size(), tileBands);
    EXPECT_EQ(p.bands.back().start_line + jobstream::BandRows(p, p.bands.back()), th);
    jobstream::PageImage image;
    std::string error;
    ASSERT_TRUE(jobstream::DecodePage(d.stream(), p, &image, &error)) << error;
    for (const auto& plane : image.planes) EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), plane.size());
  }
  EXPECT_EQ(job.pages.back().number, 10u);
}

TEST_F(RenderJob, SettingsFileShapesTheStream) {
  struct Case {
    const char* settings;
    bool compressed;
    unsigned bands, width;
    jobstream::Coding coding;
  } cases[] = {
      {"", true, 2, 1056, jobstream::Coding::kJbig},
      {"[RENDER_DEBUG]\nCompressMode=1\n", true, 2, 1056, jobstream::Coding::kRowDelta},
      {"[RENDER_DEBUG]\nCompressMode=0\n", false, 2, 1056, jobstream::Coding::kRaw},
      // The page's own band table says 2 bands of 256 lines, whatever BandHeight says.
      {"[render_debug]\nBandHeight = 128 \n", true, 2, 1056, jobstream::Coding::kJbig},
      {"[RENDER_DEBUG]\nKEEPCOMPATIBLE=0\n", true, 2, 1152, jobstream::Coding::kJbig},
      // An empty value is the default, not the text of the next line.
      {"[RENDER_DEBUG]\nCompressMode=\nBandHeight=128\n", true, 2, 1056, jobstream::Coding::kJbig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Settings(c.settings);
    DriverSide d;
    const jobstream::Job job = RunJob(d, MakeJobPacket(), {MakePage(1050, 300)});
    ASSERT_EQ(job.pages.size(), 1u);
    const jobstream::Page& page = job.pages[0];
    EXPECT_EQ(page.compressed, c.compressed);
    ASSERT_EQ(page.bands.size(), c.bands);
    for (const jobstream::Band& band : page.bands) {
      EXPECT_EQ(band.width, c.width);
      for (const jobstream::Plane& plane : band.planes) {
        std::vector<BYTE> rows;
        std::string error;
        EXPECT_TRUE(jobstream::DecodePlane(d.stream(), page, band, plane, c.coding, &rows, &error)) << error;
        EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](BYTE b) { return b == 0; }));
      }
    }
  }
}

TEST_F(RenderJob, DiagnosticsFollowTheSettingsFile) {
  // Off by default. Without a colour library the job says so and prints on the built-in path.
  std::filesystem::remove(root_.host("Windows/System32/spool/drivers/x64/3/RC8800CMS.dll"));
  {
    DriverSide d;
    RunJob(d, MakeJobPacket(), {MakePage(1000, 300)});
    const auto lines = winplat::take_debug_output();
    EXPECT_FALSE(DebugHas(lines, "Rdr: Sorter_ReceiveMetaData============enter"));
    EXPECT_TRUE(DebugHas(lines, "LoadLibrary failed: "));
  }
  // The trace at level 2: level-3 messages stay out. The log file's lines carry a time stamp.
  Settings(
      "[RENDER_DEBUG]\nDBGLogPath=C:\\render.log\nDBGLog=1\nDBGView=1\nDBGLEVEL=2\nUseTavrelCMS=0\n"
      "TonerLimit_Text=300\nTonerLimit_Graph=400\n");
  {
    DriverSide d;
    RunJob(d, MakeJobPacket(), {MakePage(1000, 300)});
    const auto lines = winplat::take_debug_output();
    EXPECT_TRUE(DebugHas(lines, "Rdr: Sorter_ReceiveMetaData============enter\n"));
    EXPECT_TRUE(DebugHas(lines, "rdr: Sorter_JobHeader ignore CMS lib\n"));
    EXPECT_FALSE(DebugHas(lines, "Rdr: Sorter_ReceiveMetaData leave, result"));
  }
  std::ifstream log(root_.host("render.log"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("!!!!!!!!!Job Begin!!!!!!!!!!\r\n"), std::string::npos);
  EXPECT_NE(text.find("Text Toner Limit = 300\r\n"), std::string::npos);
  EXPECT_NE(text.find("Graph Toner Limit = 250\r\n"), std::string::npos);
  // Minute, second and millisecond of the virtual clock: 07:09:000.
  EXPECT_NE(text.find(" 7: 9:  0 !!!!!!!!!Job Begin"), std::string::npos);
}

// The host file of the machine whose name is `name` (searched, since the job's temporary folder
// depends on the shell folders the machine offers).
std::string FindFile(const std::string& root, const std::string& name) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().filename() == name) return e.path().string();
  return {};
}

std::vector<BYTE> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RenderJob, DebugCopiesGoWhereTheSettingsSayOnlyWhenAsked) {
  const JobInfoPacket packet = MakeJobPacket();
  {
    DriverSide d;
    RunJob(d, packet, {MakePage(1000, 300)});
  }
  EXPECT_EQ(FindFile(root_.path(), "RC8800capture.prn"), "");
  EXPECT_EQ(FindFile(root_.path(), "RC8800meta.log"), "");

  Settings("[RENDER_DEBUG]\nCAPTUREFILE=1\nSaveMetaData=1\n");
  DriverSide d;
  RunJob(d, packet, {MakePage(1000, 300)});
  // Every byte put into the ring, in order: the stream without the driver's trailer.
  const std::string capture = FindFile(root_.path(), "RC8800capture.prn");
  ASSERT_NE(capture, "");
  EXPECT_NE(capture.find("TAVREL_DRVP"), std::string::npos) << capture;
  std::vector<BYTE> expect = d.stream();
  expect.resize(expect.size() - 38);
  EXPECT_EQ(ReadAll(capture), expect);
  // The packets as they arrived: the job packet first, the end packet last.
  const std::vector<BYTE> meta = ReadAll(FindFile(root_.path(), "RC8800meta.log"));
  ASSERT_GT(meta.size(), sizeof packet + 4);
  EXPECT_EQ(std::memcmp(meta.data(), &packet, sizeof packet), 0);
  EXPECT_EQ(std::memcmp(meta.data() + meta.size() - 4, "GDIJ", 4), 0);
}

TEST_F(RenderJob, JobRecordTonerRequestsWinInTheirRange) {
  Settings("[RENDER_DEBUG]\nDBGLog=1\nDBGLogPath=C:\\t.log\nTonerLimit_Text=300\nTonerLimit_Photo=350\n");
  JobInfoPacket packet = MakeJobPacket();
  BYTE* record = reinterpret_cast<BYTE*>(&packet.block);
  RecordStoreU16(record + 3193, 400);  // text: taken (200..400)
  RecordStoreU16(record + 3190, 401);  // graphics: refused, the file says nothing -> 250
  RecordStoreU16(record + 3187, 150);  // photo: refused, the file's 350 is taken
  DriverSide d;
  RunJob(d, packet, {MakePage(1000, 300)});
  std::ifstream log(root_.host("t.log"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Text Toner Limit = 400"), std::string::npos);
  EXPECT_NE(text.find("Graph Toner Limit = 250"), std::string::npos);
  EXPECT_NE(text.find("Photo Toner Limit = 350"), std::string::npos);
}

TEST_F(RenderJob, PjlTextIsBoundedAndCannotBreakItsLine) {
  JobInfoPacket packet = MakeJobPacket("Q\"3\r\nX\x1b");
  winplat::set_root_setting("ComputerName", "PRINT\"HOST");
  {
    DriverSide d;
    const jobstream::Job job = RunJob(d, packet, {MakePage(1000, 300)});
    EXPECT_EQ(job.job_name, u"Q'3  X ");
  }
  // A name that fills its field without a terminator is read within the field.
  std::memset(packet.block.szDocName, 'A', sizeof packet.block.szDocName);
  packet.block.abReserved596[0] = 'Z';
  DriverSide d;
  const jobstream::Job job = RunJob(d, packet, {MakePage(1000, 300)});
  EXPECT_EQ(job.job_name, std::u16string(sizeof packet.block.szDocName, u'A'));
  EXPECT_EQ(job.job_owner.find(u'"'), std::u16string::npos);
}

TEST_F(RenderJob, TwoSidedJobTurnsBackSidesAndEndsWithABlankBackSide) {
  JobInfoPacket packet = MakeJobPacket();
  packet.block.wDocStyle = 1 | JOB_DOC_STYLE_PACKET_BITS;
  packet.block.lDuplex = 2;
  packet.block.wOrientation = 1;
  std::vector<BYTE> page = MakePage(1000, 700, 3);
  reinterpret_cast<GDIMETAPAGEHEAD*>(page.data())->pageInfo.wOrientation = 1;
  DriverSide d;
  const jobstream::Job job = RunJob(d, packet, {page, page, page});
  EXPECT_EQ(job.job_flags, 0x20);
  ASSERT_EQ(job.pages.size(), 4u);
  // Fronts go top band first; back sides are turned: their bottom band comes first, and each
  // band's start line counts from the other end of the page.
  EXPECT_EQ(job.pages[0].bands[0].start_line, 0u);
  EXPECT_EQ(job.pages[1].bands[0].start_line, 0u);
  EXPECT_EQ(job.pages[1].bands[2].start_line, 700u - 256u);
  EXPECT_EQ(job.pages[3].number, 4u);
  EXPECT_EQ(job.pages[3].bands.size(), 3u);
}

TEST_F(RenderJob, RingWrapsAfterItsLastSlot) {
  DriverSide d;
  // 28 bands and a header: 29 slots a page, so the 21st page wraps the ring.
  std::vector<std::vector<BYTE>> pages(21, MakePage(4960, 7016, 28));
  const jobstream::Job job = RunJob(d, MakeJobPacket(), pages);
  EXPECT_EQ(job.pages.size(), 21u);
  EXPECT_EQ(d.ring()->dwWriteIndex, (1u + 21 * 29) % 600);
  EXPECT_EQ(d.read_index(), d.ring()->dwWriteIndex);
}

TEST_F(RenderJob, JobWithoutPagesAndJobThatNeverOpened) {
  {
    DriverSide d;
    JobInfoPacket packet = MakeJobPacket();
    packet.block.wCollateOn = 1;
    packet.block.wCopies = 2;
    ASSERT_TRUE(d.Open());
    d.SendJob(packet);
    EXPECT_TRUE(d.End());
    // Only the driver's trailer: the library wrote nothing.
    EXPECT_EQ(d.stream().size(), 4u + 34u);
  }
  {
    DriverSide d;
    ASSERT_TRUE(d.Open());
    EXPECT_TRUE(d.Send("GDIJ", 4));
    EXPECT_TRUE(d.Close());
  }
  DriverSide d;
  ASSERT_TRUE(d.Open());
  EXPECT_TRUE(d.Close());
  // A handle that is not a job of the library is refused.
  EXPECT_FALSE(d.receive()(nullptr, nullptr, 0));
}

TEST_F(RenderJob, PageInfoInitPointsTheDescriptorsAtTheStreams) {
  DriverSide d;
  ASSERT_TRUE(d.Bound());
  std::vector<BYTE> page = MakePage(1000, 300);
  auto* head = reinterpret_cast<GDIMETAPAGEHEAD*>(page.data());
  PageInfo info{};
  EXPECT_EQ(d.page_info_init()(head, &info), 1);
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    const StreamDescriptor& s = PageInfoStream(info, MetaStreamId(i));
    EXPECT_EQ(RecordGetU64(s.abAddress),
              reinterpret_cast<ULONG64>(page.data() + META_PAGE_HEADER_SIZE + head->dwStreamOffset[i]));
    EXPECT_EQ(s.dwSize, head->dwStreamSize[i]);
    EXPECT_EQ(s.dwLength, head->dwStreamSize[i]);
    EXPECT_EQ(s.dwChunkBytes, 0u);
  }
}

}  // namespace

TEST_F(RenderJob, JobRecordWithADotDepthOutsideZeroToThreeIsRefused) {
  for (int mode : {0, 3, 4, 255}) {
    JobInfoPacket packet = MakeJobPacket();
    packet.block.CMSSettings.CMSBitMode = static_cast<BYTE>(mode);
    DriverSide d;
    ASSERT_TRUE(d.Bound());
    ASSERT_TRUE(d.Open());
    EXPECT_EQ(d.SendJob(packet), mode <= 3 ? TRUE : FALSE) << "CMSBitMode " << mode;
    d.End();
  }
}

// Render finds the user's application-data folder through the shell, and there the calibration
// status file that names the curves of the printer.
TEST_F(RenderJob, CalibrationCurvesAreFoundInTheUsersAppData) {
  const std::string folder = "Users/" + winplat::user_name() + "/AppData/Roaming/tavrel/RC8800/";
  std::filesystem::create_directories(root_.host(folder));
  std::ofstream(root_.host(folder + "RC8800gdism.dat"), std::ios::binary)
      << "[Tavrel RC8800 Series]\r\nFilename=curves.trc\r\n";
  std::ofstream(root_.host(folder + "curves.trc"), std::ios::binary) << std::string(1024, '\x40');
  DriverSide d;
  RunJob(d, MakeJobPacket(), {MakePage(1000, 300)});
  const auto lines = winplat::take_debug_output();
  EXPECT_TRUE(DebugHas(lines, "open TRC file OK in render"));
  EXPECT_FALSE(DebugHas(lines, "open TRC file failed in render"));
}
