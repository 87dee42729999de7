// Pages out of job streams: every band plane decodes back to the dots that were coded, whichever
// of the render library's coders coded it, into whole-page ink planes; the composite shows the
// page as the printer would print it; kzread writes the page images; a damaged plane is refused
// with a message that says where, without a read past its bytes (the tests run under
// AddressSanitizer); jobs written by the render library decode to blank pages.
#include <bandcodecs/sampleplanes.h>
#include <png.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "../../../render/job/jbig.h"
#include "../../../render/job/rowdelta.h"
#include "../../../render/job/wordcoder.h"
#include "stream_builder.h"

namespace {

using namespace streamtest;
using jobstream::Coding;
using jobstream::kBlack;
using jobstream::kCyan;
using jobstream::kMagenta;
using jobstream::kYellow;
using jobstream::PageImage;
using jobstream::u64;

// The JBIG coder takes a job context only to refuse a missing one.
const SorterDC* Context() {
  static const char context = 0;
  return reinterpret_cast<const SorterDC*>(&context);
}

// A band plane coded as the render library codes it for the printer.
Bytes Code(Coding coding, const Bytes& rows, size_t rowBytes, u32 lines, u32 bitsPerLine, bool lastBand) {
  if (coding == Coding::kRaw) return rows;
  Bytes out(rows.size() * 2 + lines * 16 + 1024);
  const DWORD capacity = static_cast<DWORD>(out.size());
  DWORD n = 0;
  switch (coding) {
    case Coding::kJbig: {
      // The coder takes lines of bitsPerLine / 8 bytes, without the rows' padding to 32 bits.
      Bytes lines8;
      for (u32 y = 0; y < lines; ++y)
        lines8.insert(lines8.end(), rows.begin() + static_cast<long>(y * rowBytes),
                      rows.begin() + static_cast<long>(y * rowBytes + bitsPerLine / 8));
      n = JbigEncodePlane(Context(), lines8.data(), out.data(), capacity, static_cast<LONG>(bitsPerLine),
                          static_cast<LONG>(lines));
      break;
    }
    case Coding::kRowDelta:
      n = RowDeltaEncode(rows.data(), out.data(), capacity, static_cast<DWORD>(rowBytes), lines, 0);
      break;
    case Coding::kWord: {
      Bytes reference(rowBytes);
      n = WordCodeBand(rows.data(), static_cast<DWORD>(rows.size()), out.data(), capacity, static_cast<DWORD>(rowBytes),
                       reference.data(), lastBand);
      break;
    }
    case Coding::kRaw: break;
  }
  EXPECT_TRUE(n != 0 && n <= capacity) << jobstream::CodingName(coding) << " coder returned " << n;
  out.resize(n <= capacity ? n : 0);
  return out;
}

// Dots of packed rows, the first dot of a byte in its most significant bits.
u32 GetDot(const Bytes& plane, u64 rowBytes, u32 bits, u32 x, u32 y) {
  const u64 bit = u64{x} * bits;
  return (plane[y * rowBytes + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}
void SetDot(Bytes& plane, u64 rowBytes, u32 bits, u32 x, u32 y, u32 value) {
  const u64 bit = u64{x} * bits;
  plane[y * rowBytes + bit / 8] |= static_cast<u8>(value << (8 - bits - bit % 8));
}

struct Layout {
  const char* name;
  Coding coding;
  bool colour;
  u8 depth_code;
  u16 width, height;  // the raster
  u32 band_width, band_height;
  bool turned;  // bands go out bottom first, their start lines counted from the page's end
};

// A page of random dots (yellow left blank, so that empty planes are among them) cut into bands
// and coded; expected[] holds the ink planes the reader should rebuild: the dots on the raster.
struct TestPage {
  PageOut out;
  Bytes expected[4];
  u64 row_bytes = 0;
};

TestPage MakePage(const Layout& l, u32 seed = 7) {
  TestPage t;
  t.out.colour = l.colour;
  t.out.depth_code = l.depth_code;
  t.out.compressed = l.coding != Coding::kRaw;
  t.out.raster_width = l.width;
  t.out.raster_height = l.height;
  const u32 bits = 1u << l.depth_code;
  const u64 bandRowBytes = (u64{l.band_width} * bits + 31) / 32 * 4;
  t.row_bytes = (u64{l.width} * bits + 31) / 32 * 4;
  Bytes inks[4];
  for (u32 ink : PlaneOrder(l.colour)) {
    inks[ink].assign(bandRowBytes * l.height, 0);
    if (ink != kYellow) inks[ink] = bandcodecs::RandomPlane(bandRowBytes, l.height, seed + ink, 3, true).bits;
    t.expected[ink].assign(t.row_bytes * l.height, 0);
    for (u32 y = 0; y < l.height; ++y)
      for (u32 x = 0; x < l.width; ++x)
        SetDot(t.expected[ink], t.row_bytes, bits, x, y, GetDot(inks[ink], bandRowBytes, bits, x, y));
  }
  const u32 bands = (l.height + l.band_height - 1) / l.band_height;
  for (u32 b = 0; b < bands; ++b) {
    BandOut band;
    band.width = l.band_width;
    band.lines = std::min<u32>(l.band_height, l.height - b * l.band_height);
    band.start = !l.turned ? b * l.band_height : b + 1 < bands ? l.height - (b + 1) * l.band_height : 0;
    for (u32 ink : PlaneOrder(l.colour)) {
      const auto from = inks[ink].begin() + static_cast<long>(band.start * bandRowBytes);
      const Bytes rows(from, from + static_cast<long>(band.lines * bandRowBytes));
      band.planes.push_back(Code(l.coding, rows, bandRowBytes, band.lines, l.band_width * bits, b + 1 == bands));
    }
    t.out.bands.push_back(band);
  }
  return t;
}

jobstream::Job Parse(const Bytes& stream) {
  jobstream::Job job;
  std::string error;
  EXPECT_TRUE(jobstream::ParseJob(stream, &job, &error)) << error;
  return job;
}

TEST(JobStreamPages, EveryCoderDecodesBackToThePlanes) {
  const Layout layouts[] = {
      {"JBIG, colour, 2 bits", Coding::kJbig, true, 1, 160, 100, 160, 40, false},
      {"JBIG, mono, 1 bit, turned", Coding::kJbig, false, 0, 160, 100, 160, 40, true},
      {"JBIG, colour, 4 bits", Coding::kJbig, true, 2, 96, 50, 96, 32, false},
      {"JBIG, one band taller than the page", Coding::kJbig, true, 0, 64, 30, 64, 256, false},
      {"JBIG, mono, bands of 40 dots (lines of 5 bytes, rows of 8)", Coding::kJbig, false, 0, 40, 30, 40, 16, false},
      {"row-delta, colour, 2 bits, a raster that ends inside a byte", Coding::kRowDelta, true, 1, 99, 60, 128, 32,
       false},
      {"row-delta, colour, 1 bit, bands wider than the raster", Coding::kRowDelta, true, 0, 160, 100, 256, 40, false},
      {"row-delta, mono, 2 bits, turned", Coding::kRowDelta, false, 1, 160, 100, 160, 40, true},
      {"word coder, colour, 1 bit", Coding::kWord, true, 0, 160, 100, 160, 40, false},
      {"word coder, mono, 2 bits, bands wider than the raster", Coding::kWord, false, 1, 160, 100, 256, 64, false},
      {"uncoded, colour, 2 bits, turned", Coding::kRaw, true, 1, 160, 100, 160, 40, true},
      {"JBIG, colour, 8 bits", Coding::kJbig, true, 3, 60, 50, 64, 32, false},
      {"row-delta, mono, 8 bits, turned", Coding::kRowDelta, false, 3, 48, 70, 48, 32, true},
      {"word coder, colour, 8 bits", Coding::kWord, true, 3, 40, 30, 40, 16, false},
      {"uncoded, mono, 8 bits", Coding::kRaw, false, 3, 30, 20, 32, 8, false},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const TestPage t = MakePage(l);
    const Bytes stream = BuildJob({t.out});
    const jobstream::Job job = Parse(stream);
    ASSERT_EQ(job.pages.size(), 1u);
    const jobstream::Page& page = job.pages[0];

    // Each plane is recognised as what coded it.
    for (const jobstream::Band& band : page.bands)
      for (const jobstream::Plane& plane : band.planes) {
        Bytes rows;
        std::string error;
        Coding used = Coding::kRaw;
        EXPECT_TRUE(jobstream::DecodeBandPlane(stream, page, band, plane, &rows, &error, &used)) << error;
        EXPECT_EQ(jobstream::CodingName(used), jobstream::CodingName(l.coding)) << "plane " << plane.plane;
      }

    PageImage image;
    std::string error;
    ASSERT_TRUE(jobstream::DecodePage(stream, page, &image, &error)) << error;
    EXPECT_EQ(image.width, l.width);
    EXPECT_EQ(image.height, l.height);
    EXPECT_EQ(image.bits, 1u << l.depth_code);
    EXPECT_EQ(image.row_bytes, t.row_bytes);
    for (u32 ink : {kCyan, kMagenta, kYellow, kBlack}) {
      SCOPED_TRACE(jobstream::InkName(ink));
      EXPECT_EQ(image.has(ink), l.colour || ink == kBlack);
      EXPECT_TRUE(image.planes[ink] == t.expected[ink]);
    }
    // Dots read back by position: the last dot of the raster's last row.
    EXPECT_EQ(image.Dot(kBlack, l.width - 1, l.height - 1),
              GetDot(t.expected[kBlack], t.row_bytes, image.bits, l.width - 1, l.height - 1));
  }
}

// A page image of the given dots (one row), for the composite.
PageImage OneRow(u32 bits, bool colour, const std::vector<std::array<u32, 4>>& dots) {
  PageImage image;
  image.width = static_cast<u32>(dots.size());
  image.height = 1;
  image.bits = bits;
  image.row_bytes = (u64{image.width} * bits + 31) / 32 * 4;
  for (u32 ink : {kCyan, kMagenta, kYellow, kBlack}) {
    if (!colour && ink != kBlack) continue;
    image.planes[ink].assign(image.row_bytes, 0);
    for (u32 x = 0; x < image.width; ++x) SetDot(image.planes[ink], image.row_bytes, bits, x, 0, dots[x][ink]);
  }
  return image;
}

TEST(JobStreamPages, CompositeTakesEachInksShareFromWhitePaper) {
  struct Case {
    const char* name;
    u32 bits;
    bool colour;
    std::array<u32, 4> dot;  // cyan, magenta, yellow, black
    std::array<u8, 3> rgb;
  } cases[] = {
      {"paper", 1, true, {0, 0, 0, 0}, {255, 255, 255}},
      {"cyan", 1, true, {1, 0, 0, 0}, {0, 255, 255}},
      {"magenta", 1, true, {0, 1, 0, 0}, {255, 0, 255}},
      {"yellow", 1, true, {0, 0, 1, 0}, {255, 255, 0}},
      {"magenta and yellow make red", 1, true, {0, 1, 1, 0}, {255, 0, 0}},
      {"three inks make black", 1, true, {1, 1, 1, 0}, {0, 0, 0}},
      {"black", 1, true, {0, 0, 0, 1}, {0, 0, 0}},
      {"a third of cyan", 2, true, {1, 0, 0, 0}, {170, 255, 255}},
      {"full cyan at 2 bits", 2, true, {3, 0, 0, 0}, {0, 255, 255}},
      {"two thirds of black over yellow", 2, true, {0, 0, 3, 2}, {85, 85, 0}},
      {"a fifteenth of magenta", 4, true, {0, 1, 0, 0}, {255, 238, 255}},
      {"grey page", 2, false, {0, 0, 0, 1}, {170, 170, 170}},
      {"full black at 8 bits", 8, true, {0, 0, 0, 255}, {0, 0, 0}},
      {"51 of 255 of cyan, magenta at full", 8, true, {51, 255, 0, 0}, {204, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dot between paper dots, so that a neighbour's ink would show.
    const PageImage image = OneRow(c.bits, c.colour, {{0, 0, 0, 0}, c.dot, {0, 0, 0, 0}});
    u8 rgb[9];
    jobstream::CompositeRow(image, 0, rgb);
    EXPECT_EQ((std::array<u8, 3>{rgb[3], rgb[4], rgb[5]}), c.rgb);
    EXPECT_EQ((std::array<u8, 6>{rgb[0], rgb[1], rgb[2], rgb[6], rgb[7], rgb[8]}),
              (std::array<u8, 6>{255, 255, 255, 255, 255, 255}));
  }
}

// The pixels of a PNG file as 8-bit RGB, read by libpng.
Bytes ReadPng(const std::string& path, u32* width, u32* height) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
  png.format = PNG_FORMAT_RGB;
  Bytes pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = png.width;
  *height = png.height;
  return pixels;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs kzread with args; returns its exit status and what it printed on both streams.
int KzRead(const std::string& dir, const std::string& args, std::string* output) {
  const std::string out = dir + "/kzread.out";
  const std::string cmd = std::string("'") + KZREAD_PROGRAM + "' " + args + " >'" + out + "' 2>&1";
  const int raw = std::system(cmd.c_str());
  *output = Slurp(out);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(KzReadImages, WritesEachInkAndThePageAsPrinted) {
  winplat::FreshRoot root;
  // Page 1: cyan everywhere (1-bit dots). Page 2: the random 2-bit page.
  TestPage cyan = MakePage({"cyan", Coding::kJbig, true, 0, 96, 40, 96, 32, false});
  for (BandOut& band : cyan.out.bands) {
    const Bytes full(static_cast<size_t>(12) * band.lines, 0xFF);
    band.planes[1] = Code(Coding::kJbig, full, 12, band.lines, 96, false);
    for (size_t i : {0, 2, 3}) band.planes[i] = {0xFF, 0x02};
  }
  const TestPage random = MakePage({"random", Coding::kRowDelta, true, 1, 160, 100, 160, 40, false});
  const std::string file = root.path() + "/job.prn", images = root.path() + "/pages";
  WriteFile(file, BuildJob({cyan.out, random.out}));

  std::string output;
  ASSERT_EQ(KzRead(root.path(), "--images '" + images + "' '" + file + "'", &output), 0) << output;
  EXPECT_NE(output.find("page 1: page-001-c.pbm page-001-m.pbm page-001-y.pbm page-001-k.pbm page-001.png"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("page 2: page-002-c.pgm page-002-m.pgm page-002-y.pgm page-002-k.pgm page-002.png"),
            std::string::npos)
      << output;

  u32 width = 0, height = 0;
  const Bytes pixels = ReadPng(images + "/page-001.png", &width, &height);
  ASSERT_EQ(pixels.size(), 96u * 40u * 3u);
  EXPECT_EQ(width, 96u);
  EXPECT_EQ(height, 40u);
  for (size_t i = 0; i < pixels.size(); i += 3)
    ASSERT_EQ((std::array<u8, 3>{pixels[i], pixels[i + 1], pixels[i + 2]}), (std::array<u8, 3>{0, 255, 255}))
        << "dot " << i / 3;
  EXPECT_EQ(Slurp(images + "/page-001-c.pbm"), "P4\n96 40\n" + std::string(12 * 40, '\xFF'));
  EXPECT_EQ(Slurp(images + "/page-001-k.pbm"), "P4\n96 40\n" + std::string(12 * 40, '\0'));

  // 2-bit dots: PGM with ink dark (3 - dot); the PNG holds the composite of the decoded inks.
  const std::string pgm = Slurp(images + "/page-002-m.pgm");
  const std::string header = "P5\n160 100\n3\n";
  ASSERT_EQ(pgm.size(), header.size() + 160u * 100u);
  EXPECT_EQ(pgm.substr(0, header.size()), header);
  for (u32 y = 0; y < 100; ++y)
    for (u32 x = 0; x < 160; ++x)
      ASSERT_EQ(static_cast<u8>(pgm[header.size() + y * 160 + x]),
                3 - GetDot(random.expected[kMagenta], random.row_bytes, 2, x, y))
          << x << "," << y;
  const Bytes stream = BuildJob({random.out});
  PageImage image;
  std::string error;
  ASSERT_TRUE(jobstream::DecodePage(stream, Parse(stream).pages.at(0), &image, &error)) << error;
  const Bytes png = ReadPng(images + "/page-002.png", &width, &height);
  ASSERT_EQ(png.size(), 160u * 100u * 3u);
  Bytes rgb(160 * 3);
  for (u32 y = 0; y < 100; ++y) {
    jobstream::CompositeRow(image, y, rgb.data());
    ASSERT_TRUE(std::equal(rgb.begin(), rgb.end(), png.begin() + y * 160 * 3)) << "row " << y;
  }
  // Nothing but the images is left in the folder (no temporary files).
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(images)) {
    EXPECT_EQ(e.path().extension() == ".part", false) << e.path();
    ++files;
  }
  EXPECT_EQ(files, 10u);
}

TEST(KzReadImages, RefusesWhatItCannotDoWithAStatusAndAReason) {
  winplat::FreshRoot root;
  TestPage t = MakePage({"page", Coding::kRowDelta, false, 0, 64, 48, 64, 32, false});
  t.out.bands[1].planes[0].pop_back();
  const std::string file = root.path() + "/job.prn";
  WriteFile(file, BuildJob({t.out}));
  std::string output;
  EXPECT_EQ(KzRead(root.path(), "--images '" + root.path() + "/pages' '" + file + "'", &output), 1);
  EXPECT_NE(output.find("page 1: byte "), std::string::npos) << output;
  EXPECT_NE(output.find("band 1 (start line 32, 64 x 16), plane 3 (black): row-delta"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/pages/page-001.png"));

  EXPECT_EQ(KzRead(root.path(), "--images", &output), 2);
  EXPECT_NE(output.find("usage: kzread"), std::string::npos) << output;

  // A folder that cannot be made: a file stands in its place.
  t = MakePage({"page", Coding::kRowDelta, false, 0, 64, 48, 64, 32, false});
  WriteFile(file, BuildJob({t.out}));
  WriteFile(root.path() + "/taken", {});
  EXPECT_EQ(KzRead(root.path(), "--images '" + root.path() + "/taken' '" + file + "'", &output), 3);
  EXPECT_NE(output.find("cannot create the folder"), std::string::npos) << output;
}

TEST(JobStreamPages, RefusesDamagedPlanesAndSaysWhere) {
  const Layout jbig{"", Coding::kJbig, true, 0, 64, 48, 64, 32, false};
  const Layout rowDelta{"", Coding::kRowDelta, true, 0, 64, 48, 64, 32, false};
  const Layout word{"", Coding::kWord, true, 0, 64, 48, 64, 32, false};
  const Layout raw{"", Coding::kRaw, true, 0, 64, 48, 64, 32, false};
  struct Case {
    const char* name;
    Layout layout;
    std::function<void(PageOut&)> damage;
    const char* message;
    int plane = 1;  // the plane (in stream order) of band 1 that the message names; -1 none
  } cases[] = {
      {"an uncoded plane a byte short", raw, [](PageOut& p) { p.bands[1].planes[1].pop_back(); },
       "an uncoded plane of 64 x 16 dots holds 128 bytes, not 127"},
      {"a JBIG plane cut before its end marker", jbig,
       [](PageOut& p) { p.bands[1].planes[1].resize(p.bands[1].planes[1].size() - 3); }, "ESC SDNORM"},
      {"a JBIG plane with another marker inside", jbig,
       [](PageOut& p) {
         Bytes& b = p.bands[1].planes[1];
         b.insert(b.begin() + 1, {0xFF, 0x05});
       },
       "JBIG plane"},
      {"a row-delta plane a row short", rowDelta,
       [](PageOut& p) { p.bands[1].planes[1].pop_back(); }, "row-delta"},
      {"a row-delta plane with bytes after its last row", rowDelta,
       [](PageOut& p) { p.bands[1].planes[1].push_back(0x80); }, "after the last row"},
      {"a word-coded band cut short", word,
       [](PageOut& p) { p.bands[1].planes[1].resize(p.bands[1].planes[1].size() - 16); }, "word-coded"},
      {"a compressed plane in no coder's form", jbig, [](PageOut& p) { p.bands[1].planes[1] = {1, 2, 3}; },
       "in no coder's form"},
      {"a band far wider than a plane the reader takes", jbig,
       [](PageOut& p) { p.bands[1].width = 0x40000000; },
       "a plane of 1073741824 x 16 dots at 1 bits a dot needs 2147483648 bytes, more than the 268435456 the reader takes", 0},
      {"a raster larger than a plane the reader takes", jbig,
       [](PageOut& p) {
         p.raster_width = 65535;
         p.raster_height = 65535;
         p.depth_code = 2;
       },
       "a raster of 65535 x 65535 dots at 4 bits a dot needs 2147450880 bytes a plane", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPage t = MakePage(c.layout);
    c.damage(t.out);
    const Bytes stream = BuildJob({t.out});
    const jobstream::Job job = Parse(stream);
    ASSERT_EQ(job.pages.size(), 1u);
    PageImage image;
    std::string error;
    EXPECT_FALSE(jobstream::DecodePage(stream, job.pages[0], &image, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    if (c.plane >= 0) {
      // The message names the plane's record, its band and its ink.
      const jobstream::Band& band = job.pages[0].bands[1];
      const jobstream::Plane& plane = band.planes[static_cast<size_t>(c.plane)];
      const std::string where = "byte " + std::to_string(plane.record_offset) + ", band 1 (start line 32, " +
                                std::to_string(band.width) + " x 16), plane " + std::to_string(plane.plane) + " (" +
                                jobstream::InkName(plane.plane) + "): ";
      EXPECT_EQ(error.rfind(where, 0), 0u) << error;
    }
  }
}

// Jobs the render library wrote (through the driver's side of its interface, as its own tests
// drive it) for pages without drawing: a two-sided JBIG job of three pages of 1000 x 700 dots
// (back sides turned, a blank back side added), a grey JBIG job, a row-delta job and an uncoded
// one, 2 bits a dot.
struct RenderJob {
  const char* file;
  size_t pages;
  bool colour;
  Coding coding;
};

std::string Fixture(const char* name) {
  return (std::filesystem::path(JOBSTREAM_FIXTURES) / name).string();
}

TEST(JobStreamPages, RenderLibraryJobsDecodeToBlankPages) {
  const RenderJob jobs[] = {
      {"render-twosided-jbig.prn", 4, true, Coding::kJbig},
      {"render-mono-jbig.prn", 1, false, Coding::kJbig},
      {"render-rowdelta.prn", 1, true, Coding::kRowDelta},
      {"render-uncoded.prn", 1, true, Coding::kRaw},
  };
  for (const RenderJob& r : jobs) {
    SCOPED_TRACE(r.file);
    Bytes stream;
    std::string error;
    ASSERT_TRUE(jobstream::ReadJobFile(Fixture(r.file), &stream, &error)) << error;
    const jobstream::Job job = Parse(stream);
    ASSERT_EQ(job.pages.size(), r.pages);
    for (const jobstream::Page& page : job.pages) {
      for (const jobstream::Band& band : page.bands)
        for (const jobstream::Plane& plane : band.planes) {
          Bytes rows;
          Coding used = Coding::kRaw;
          ASSERT_TRUE(jobstream::DecodeBandPlane(stream, page, band, plane, &rows, &error, &used)) << error;
          EXPECT_EQ(jobstream::CodingName(used), jobstream::CodingName(r.coding));
        }
      PageImage image;
      ASSERT_TRUE(jobstream::DecodePage(stream, page, &image, &error)) << error;
      EXPECT_EQ(image.width, page.raster_width);
      EXPECT_EQ(image.height, page.raster_height);
      EXPECT_EQ(image.bits, 2u);
      for (u32 ink : {kCyan, kMagenta, kYellow, kBlack}) {
        EXPECT_EQ(image.has(ink), r.colour || ink == kBlack);
        EXPECT_EQ(std::count(image.planes[ink].begin(), image.planes[ink].end(), 0), image.planes[ink].size());
      }
      Bytes rgb(static_cast<size_t>(image.width) * 3);
      for (u32 y = 0; y < image.height; ++y) {
        jobstream::CompositeRow(image, y, rgb.data());
        ASSERT_EQ(std::count(rgb.begin(), rgb.end(), 255), static_cast<long>(rgb.size())) << "row " << y;
      }
    }
  }
  // kzread turns the two-sided job into white pages.
  winplat::FreshRoot root;
  std::string output;
  ASSERT_EQ(KzRead(root.path(), "--images '" + root.path() + "/pages' '" + Fixture("render-twosided-jbig.prn") + "'",
                   &output),
            0)
      << output;
  for (const char* name : {"page-001.png", "page-004.png"}) {
    u32 width = 0, height = 0;
    const Bytes pixels = ReadPng(root.path() + "/pages/" + name, &width, &height);
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 700u);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), static_cast<long>(1024 * 700 * 3)) << name;
  }
  EXPECT_EQ(Slurp(root.path() + "/pages/page-004-y.pgm"), "P5\n1024 700\n3\n" + std::string(1024 * 700, '\3'));
}

}  // namespace
