// Render and its colour library: a stand-in library (fixtures/fakecms.h) installed in the machine
// root's driver folder under the name render loads, a page of colour bars across a band seam, and
// the job stream decoded with the job-stream reader. The library's planes 0..3 must print as cyan,
// magenta, yellow and black with red as its first colour axis; a failed call or output that does
// not cover the band fails the page instead of printing it blank; UseTavrelCMS 0, or no library,
// prints on the built-in path.
#include <jobstream/jobstream.h>
#include <winplat/debug.h>
#include <winplat/sysinfo.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driverside.h"
#include "fakecms.h"

namespace {

using rendertest::DriverSide;

constexpr const char* kCmsOnC = "Windows/System32/spool/drivers/x64/3/RC8800CMS.dll";
constexpr const char16_t* kCmsDll = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RC8800CMS.dll";

// Two bands of 256 lines; the bars run from row 200 across the seam to the page's last row.
constexpr int kWidth = 512;
constexpr int kHeight = 300;
constexpr int kBarTop = 200;
constexpr int kBarWidth = 64;

// The bars, left to right from x = 64 (x 0..63 stays paper), with the inks each prints with.
struct Bar {
  const char* name;
  DWORD rgb;  // 0x00RRGGBB
  bool c, m, y, k;
};
constexpr Bar kBars[] = {
    {"red", 0xFF0000, false, true, true, false},   {"green", 0x00FF00, true, false, true, false},
    {"blue", 0x0000FF, true, true, false, false},  {"black", 0x000000, false, false, false, true},
    {"yellow", 0xFFFF00, false, false, true, false}, {"cyan", 0x00FFFF, true, false, false, false},
};

std::vector<BYTE> BarPage() {
  pagerecord::PageBuilder b = rendertest::MakeA4Builder(2, kWidth, kHeight);
  for (unsigned band = 0; band < 2; ++band) {
    const int first = band == 0 ? kBarTop : 256, last = band == 0 ? 255 : kHeight - 1;
    for (size_t n = 0; n < std::size(kBars); ++n) {
      b.Add(band, McmdColorRop{MCMD_OP_COLOR_ROP, 0xF0, 0, 0, kBars[n].rgb});
      b.Add(band, McmdRectangle{MCMD_OP_RECTANGLE, 0, static_cast<BYTE>(first % 256), static_cast<BYTE>(last - first),
                                static_cast<WORD>(kBarWidth * (n + 1)), static_cast<WORD>(kBarWidth)});
    }
  }
  return b.Build();
}

// Every dot of a decoded colour page against the bars; empty when all agree.
std::string Differences(const jobstream::PageImage& image) {
  std::ostringstream out;
  int shown = 0;
  const jobstream::u32 full = image.max_dot();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int n = x / kBarWidth - 1;
      const bool on = y >= kBarTop && n >= 0 && n < static_cast<int>(std::size(kBars));
      const Bar want = on ? kBars[n] : Bar{"paper", 0xFFFFFF, false, false, false, false};
      const jobstream::u32 c = image.Dot(jobstream::kCyan, x, y), m = image.Dot(jobstream::kMagenta, x, y),
                           ye = image.Dot(jobstream::kYellow, x, y), k = image.Dot(jobstream::kBlack, x, y);
      if ((c == (want.c ? full : 0) && m == (want.m ? full : 0) && ye == (want.y ? full : 0) &&
           k == (want.k ? full : 0)) ||
          shown++ >= 8)
        continue;
      out << " (" << x << "," << y << ") wants " << want.name << ", has c" << c << " m" << m << " y" << ye << " k" << k
          << ";";
    }
  }
  return out.str();
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class ColourLibrary : public ::testing::Test {
 protected:
  void TearDown() override {
    if (fake_) FreeLibrary(fake_);
    winplat::set_processor_count(0);
  }
  // Installs the stand-in as the job's colour library and keeps it loaded, so that its state
  // outlives render's load and unload of it.
  FakeCmsControl* InstallFake() {
    namespace fs = std::filesystem;
    const std::string target = root_.host(kCmsOnC);
    fs::copy_file(FIXTURE_FAKECMS, target, fs::copy_options::overwrite_existing);
    fake_ = LoadLibraryW(kCmsDll);
    auto control = fake_ ? reinterpret_cast<PFN_FAKECMS_CONTROL>(GetProcAddress(fake_, "FakeCms_Control")) : nullptr;
    return control ? control() : nullptr;
  }
  void RemoveLibrary() { std::filesystem::remove(root_.host(kCmsOnC)); }
  void Settings(const std::string& text) {
    std::ofstream(root_.host(rendertest::kSettingsFile), std::ios::binary | std::ios::trunc) << text;
  }
  // Prints the bar page in a job; false when render refused the page.
  bool Print(DriverSide& d, const JobInfoPacket& packet) {
    EXPECT_TRUE(d.Bound());
    EXPECT_TRUE(d.Open());
    EXPECT_TRUE(d.SendJob(packet));
    const bool printed = d.SendPageWhole(BarPage()) != FALSE;
    EXPECT_TRUE(d.End());
    return printed;
  }

  winplat::FreshRoot root_{true};
  HMODULE fake_ = nullptr;
};

// The same page on every path prints each bar with the same inks: through the library (on the
// calling thread and on band workers that call it at once), and on the built-in path when the
// settings turn the library off or there is none.
TEST_F(ColourLibrary, EveryPathPrintsEachColourWithItsInks) {
  enum class Library { kInstalled, kAbsent };
  struct Case {
    const char* name;
    Library library;
    const char* settings;
    DWORD processors;
    bool libraryCalled;
  };
  const Case cases[] = {
      {"library on the calling thread", Library::kInstalled, "[RENDER_DEBUG]\nOpenMultiThread=0\n", 0, true},
      {"library on two band workers", Library::kInstalled, "[RENDER_DEBUG]\nOpenMultiThread=1\n", 2, true},
      {"library installed, UseTavrelCMS 0", Library::kInstalled, "[RENDER_DEBUG]\nUseTavrelCMS=0\n", 0, false},
      {"no library", Library::kAbsent, "[RENDER_DEBUG]\nOpenMultiThread=0\n", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCmsControl* fake = nullptr;
    if (c.library == Library::kInstalled) {
      fake = InstallFake();
      ASSERT_NE(fake, nullptr);
      *fake = FakeCmsControl{};
    } else {
      RemoveLibrary();
    }
    Settings(c.settings);
    winplat::set_processor_count(c.processors);
    DriverSide d;
    ASSERT_TRUE(Print(d, rendertest::MakeJobPacket()));
    if (fake) {
      EXPECT_EQ(fake->lCalls > 0, c.libraryCalled);
      EXPECT_EQ(fake->lVersionCalls > 0, c.libraryCalled);
      if (c.libraryCalled) {
        EXPECT_EQ(fake->lLastCformat, 0) << "the band's pixels hold red in byte 2";
        EXPECT_EQ(fake->lLastCmsType, 0);
      }
    }

    jobstream::Job job;
    std::string error;
    ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_TRUE(job.pages[0].colour);
    jobstream::PageImage image;
    ASSERT_TRUE(jobstream::DecodePage(d.stream(), job.pages[0], &image, &error)) << error;
    ASSERT_EQ(image.width, static_cast<jobstream::u32>(kWidth));
    ASSERT_GT(image.max_dot(), 0u);
    EXPECT_EQ(Differences(image), "");
    if (fake_) {
      FreeLibrary(fake_);
      fake_ = nullptr;
    }
  }
}

// A grey job asks the library for one plane, which prints as K alone.
TEST_F(ColourLibrary, GreyJobPrintsTheLibrarysOnePlaneAsBlack) {
  FakeCmsControl* fake = InstallFake();
  ASSERT_NE(fake, nullptr);
  JobInfoPacket packet = rendertest::MakeJobPacket();
  packet.block.CMSSettings.MonoMode = 1;
  DriverSide d;
  ASSERT_TRUE(Print(d, packet));
  EXPECT_GT(fake->lCalls, 0);
  EXPECT_EQ(fake->lLastCmsType, 3);
  jobstream::Job job;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_FALSE(job.pages[0].colour);
  jobstream::PageImage image;
  ASSERT_TRUE(jobstream::DecodePage(d.stream(), job.pages[0], &image, &error)) << error;
  // Every bar is dark by the stand-in's rule except yellow and cyan; paper stays paper.
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int n = x / kBarWidth - 1;
      const bool dark = y >= kBarTop && n >= 0 && n < 4;
      wrong += image.Dot(jobstream::kBlack, x, y) != (dark ? image.max_dot() : 0);
    }
  EXPECT_EQ(wrong, 0);
}

// What the library answers must be printable: a negative result, or planes that do not cover the
// band's rows and dots, fail the page with a trace that says why; nothing of it is printed.
TEST_F(ColourLibrary, FailedCallOrShortOutputFailsThePage) {
  struct Case {
    const char* name;
    int result, lineDelta, rowsDelta;
    const char* trace;
  };
  const Case cases[] = {
      {"result -3", -3, 0, 0, "Rdr: the colour library failed band 0 with -3"},
      {"result -10", -10, 0, 0, "Rdr: the colour library failed band 0 with -10"},
      {"rows one byte short", 0, -1, 0, "does not fit band 0"},
      {"a row fewer", 0, 0, -1, "does not fit band 0"},
      {"a row more", 0, 0, 1, "does not fit band 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCmsControl* fake = InstallFake();
    ASSERT_NE(fake, nullptr);
    *fake = FakeCmsControl{};
    fake->iResult = c.result;
    fake->iLineBytesDelta = c.lineDelta;
    fake->iRowsDelta = c.rowsDelta;
    Settings("[RENDER_DEBUG]\nOpenMultiThread=0\n");
    winplat::clear_debug_output();
    {
      DriverSide d;
      EXPECT_FALSE(Print(d, rendertest::MakeJobPacket()));
      EXPECT_GT(fake->lCalls, 0);
      jobstream::Job job;
      std::string error;
      ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
      EXPECT_TRUE(job.pages.empty());
    }
    const auto lines = winplat::take_debug_output();
    EXPECT_TRUE(Has(lines, c.trace));
    EXPECT_TRUE(Has(lines, "page 1 failed and was taken back from the ring"));
    FreeLibrary(fake_);
    fake_ = nullptr;
  }
}

}  // namespace
