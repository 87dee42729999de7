// The debug copies of the render library: the capture file and the bitmap band dumps, written only
// when the settings file asks for them, and always inside the job's temporary folder.
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driverside.h"

namespace {

using rendertest::DriverSide;

// Every file under the root whose name is `name`.
std::vector<std::string> Files(const std::string& root, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename().string() == name) found.push_back(e.path().string());
  return found;
}

std::vector<std::string> FilesLike(const std::string& root, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename().string().find(part) != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

TEST(CaptureFile, NamedBySettingsAndKeptInTheTemporaryFolder) {
  struct Case {
    const char* setting;  // CaptureFileName, or nullptr for none
    const char* file;     // the name the capture gets
  } cases[] = {
      {nullptr, "RC8800capture.prn"},
      {"job.cap", "job.cap"},
      {"..\\job.cap", "RC8800capture.prn"},
      {"C:\\job.cap", "RC8800capture.prn"},
      {"sub/job.cap", "RC8800capture.prn"},
      {"sub\\job.cap", "RC8800capture.prn"},
      {"job.cap:stream", "RC8800capture.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(none)");
    winplat::FreshRoot root(true);
    std::string text = "[RENDER_DEBUG]\nCAPTUREFILE=1\n";
    if (c.setting) text += std::string("CaptureFileName=") + c.setting + "\n";
    std::ofstream(root.host(rendertest::kSettingsFile), std::ios::binary) << text;
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(rendertest::MakeJobPacket());
    ASSERT_TRUE(d.SendPageWhole(rendertest::MakePage(1000, 300)));
    ASSERT_TRUE(d.End());
    const std::vector<std::string> files = Files(root.path(), c.file);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("/TAVREL_DRVP/temp/"), std::string::npos) << files[0];
    // Every byte put into the ring: the stream less the driver's trailer of 38 bytes.
    EXPECT_EQ(std::filesystem::file_size(files[0]), d.stream().size() - 38);
    EXPECT_EQ(FilesLike(root.path(), "job.cap").size(), std::string(c.file) == "job.cap" ? 1u : 0u);
  }
  // Without CAPTUREFILE nothing is written, whatever the name.
  winplat::FreshRoot root(true);
  std::ofstream(root.host(rendertest::kSettingsFile), std::ios::binary) << "[RENDER_DEBUG]\nCaptureFileName=job.cap\n";
  DriverSide d;
  ASSERT_TRUE(d.Open());
  d.SendJob(rendertest::MakeJobPacket());
  ASSERT_TRUE(d.SendPageWhole(rendertest::MakePage(1000, 300)));
  ASSERT_TRUE(d.End());
  EXPECT_TRUE(FilesLike(root.path(), "job.cap").empty());
  EXPECT_TRUE(FilesLike(root.path(), "capture.prn").empty());
}

std::vector<BYTE> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned U32At(const std::vector<BYTE>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<unsigned>(v[at + 3]) << 24;
}

// A page of 1,024 x 1,000 dots in four bands whose only drawing is an 8 x 8 black square at
// (64, 520), in its third band.
std::vector<BYTE> PageDrawnInBandThree() {
  pagerecord::PageBuilder b = rendertest::MakeA4Builder(4, 1024, 1000, 2);
  b.Add(2, McmdColorRop{MCMD_OP_COLOR_ROP, 0xF0, 0, 0, 0});
  b.Add(2, McmdRectangle{MCMD_OP_RECTANGLE, 0, 8, 7, 64, 8});
  return b.Build();
}

struct Dump {
  std::vector<BYTE> bytes;
  unsigned offset = 0, width = 0, rowBytes = 0, bits = 0;
  int height = 0;
  const BYTE* Row(unsigned y) const { return bytes.data() + offset + static_cast<size_t>(y) * rowBytes; }
};

Dump LoadDump(const std::string& path) {
  Dump d;
  d.bytes = ReadFileBytes(path);
  EXPECT_GE(d.bytes.size(), 54u);
  if (d.bytes.size() < 54) return d;
  EXPECT_EQ(d.bytes[0], 'B');
  EXPECT_EQ(d.bytes[1], 'M');
  EXPECT_EQ(U32At(d.bytes, 2), d.bytes.size());
  d.offset = U32At(d.bytes, 10);
  d.width = U32At(d.bytes, 18);
  d.height = static_cast<int>(U32At(d.bytes, 22));
  d.bits = d.bytes[28];
  d.rowBytes = ((d.width * d.bits + 31) / 32) * 4;
  EXPECT_EQ(d.bytes.size(), d.offset + static_cast<size_t>(d.rowBytes) * static_cast<unsigned>(-d.height));
  return d;
}

// Band dumps: each DebugOpt bit makes its files and no other, in the job's temporary folder even
// when a folder setting points elsewhere; rows of bands without drawing are blank (white in the
// RGB file), the drawn square lies in its rows.
TEST(BandDumps, OnlyTheDumpsAskedForInsideTheTemporaryFolder) {
  struct Case {
    unsigned option;
    std::vector<std::string> suffixes;  // of the files made, before ".bmp"
  } cases[] = {
      {0x00, {}},
      {0x01, {""}},
      {0x04, {"_K", "_C", "_M", "_Y", "_CMYK"}},
      {0x08, {"_KP"}},
      {0x80, {"_HT"}},
      {0x10, {}},  // the raw-plane output makes no bitmap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "DebugOpt " << c.option);
    winplat::FreshRoot root(true);
    std::ofstream(root.host(rendertest::kSettingsFile), std::ios::binary)
        << "[RENDER_DEBUG]\nDebugOpt=" << c.option << "\nRGBPath=C:\\dumps\\\nCMYKPath=C:\\dumps\\\n"
        << "CMYKHalftonePath=C:\\dumps\\\nCMYK4bPath=..\\..\\dumps\\\n";
    JobInfoPacket packet = rendertest::MakeJobPacket();
    packet.block.CMSSettings.CMSBitMode = 0;
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(packet);
    ASSERT_TRUE(d.SendPageWhole(PageDrawnInBandThree()));
    ASSERT_TRUE(d.End());
    const std::vector<std::string> files = FilesLike(root.path(), ".bmp");
    ASSERT_EQ(files.size(), c.suffixes.size());
    for (const std::string& suffix : c.suffixes) {
      SCOPED_TRACE(suffix);
      std::string path;
      for (const std::string& f : files)
        if (f.size() > suffix.size() + 4 && f.compare(f.size() - suffix.size() - 4, suffix.size(), suffix) == 0 &&
            (suffix != "" || (f[f.size() - 5] >= '0' && f[f.size() - 5] <= '9')))
          path = f;
      ASSERT_NE(path, "");
      EXPECT_NE(path.find("/TAVREL_DRVP/temp/1_"), std::string::npos) << path;
      const Dump dump = LoadDump(path);
      ASSERT_EQ(dump.height, -1000);
      ASSERT_EQ(dump.width, 1024u);
      if (suffix == "") {
        // White up to the drawn band; the square's pixels are black.
        for (unsigned y = 0; y < 512; ++y) ASSERT_TRUE(std::all_of(dump.Row(y), dump.Row(y) + 3072, [](BYTE b) { return b == 0xFF; })) << y;
        EXPECT_EQ(dump.Row(520)[3 * 64], 0);
        EXPECT_EQ(dump.Row(520)[3 * 63], 0xFF);
      } else {
        const bool ink = suffix == "_K" || suffix == "_KP" || suffix == "_CMYK" || suffix == "_HT";
        size_t inked = 0;
        for (unsigned y = 0; y < 1000; ++y)
          for (unsigned i = 0; i < dump.rowBytes; ++i) inked += dump.Row(y)[i] != 0;
        if (!ink) {
          EXPECT_EQ(inked, 0u);
          continue;
        }
        // One bit a dot: the square is byte 8 of rows 520..527; merged files hold K in each
        // dot's highest bit, four bits a dot.
        const bool merged = dump.bits == 4;
        EXPECT_EQ(inked, merged ? 8u * 4 : 8u);
        EXPECT_EQ(dump.Row(520)[merged ? 32 : 8], merged ? 0x88 : 0xFF);
      }
    }
    EXPECT_FALSE(std::filesystem::exists(root.host("dumps")));
  }
}

}  // namespace
