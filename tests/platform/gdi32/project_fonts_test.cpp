// The test programs draw with the project's fonts (scripts/fonts.conf) and with no other: fonts a
// user installed where the machine's fontconfig configuration finds them, even a later version of
// a face the system draws with, which that configuration prefers, are never drawn in a test
// program.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "user_fonts.h"

namespace {

constexpr int kMachineReadsNoUserFonts = 77;

// In a process of its own: fontconfig reads its configuration and the fonts once.
TEST(ProjectFonts, FontsAUserInstalledAreNeverDrawn) {
  const int code = childprocess::RunChecks([] {
    std::string home = ::testing::TempDir() + "user-fonts-XXXXXX";
    if (!mkdtemp(home.data())) return 2;
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    const userfonts::Staged staged = userfonts::Stage();
    if (staged.newer.empty()) return 3;
    if (!userfonts::MachineWouldDrawThem(staged)) {
      std::filesystem::remove_all(home);
      return kMachineReadsNoUserFonts;
    }

    // The test program's configuration lists neither.
    FcConfig* ours = FcConfigGetCurrent();
    EXPECT_FALSE(userfonts::Lists(ours, staged.newer));
    EXPECT_FALSE(userfonts::Lists(ours, staged.marks));
    EXPECT_NE(userfonts::Match(ours, "Liberation Sans"), "");

    // Arial, drawn with Liberation Sans, is the packaged face: a letter is narrower than an em,
    // not the newer face's box two ems wide; and the marks face's own character is not drawn.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE text{}, own{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, u"Settings", 8, &text));
    EXPECT_LT(text.cx, 8 * 20);
    EXPECT_TRUE(GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(&testfont::kFormatMarksOwn), 1, &own));
    EXPECT_NE(own.cx, 20);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    std::filesystem::remove_all(home);
    return 0;
  });
  if (code == kMachineReadsNoUserFonts) GTEST_SKIP() << "the machine's fontconfig configuration reads no user's fonts";
  EXPECT_EQ(code, 0) << childprocess::Describe(code);
}

}  // namespace
