// The scanning application in APP mode against the staged source: each page written where the
// saved-image settings say in the type they name, the merge and ID-card flags asked after the
// pages of a flatbed series and the series followed while the source says another page comes,
// and the scan window's title logged at each WM_DS_APPTITLE.
#include <fstream>
#include <iterator>

#include "bitmappng.h"
#include "imgsavesettings.h"
#include "mainuidlg.h"
#include "pictures.h"
#include "simscanner.h"
#include "twain_session.h"

namespace {

using twaintest::ReadLog;
using twaintest::RunScanApp;
using twaintest::StagedSource;

// A colour picture on the glass at 150 dpi, each pixel its own; the scans take its top-left
// 2 x 1 inches.
constexpr int kDpi = 150, kWidth = 300, kHeight = 150;
constexpr const char16_t* kArea = u"--pixeltype 2 --resolution 150 --frame 0,0,2,1 --xfermech 0";

uint32_t GlassPixel(int x, int y) {
  return static_cast<uint32_t>((x * 7 + y * 13) & 0xFF) << 16 | static_cast<uint32_t>((x + 3 * y) & 0xFF) << 8 |
         static_cast<uint32_t>((255 - y) & 0xFF);
}

void StageGlass() {
  std::vector<BYTE> px;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t rgb = GlassPixel(x, y);
      px.insert(px.end(), {static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb)});
    }
  twaintest::WriteMachineFile(u"C:\\glass.png", twaintest::PictureFile(true, kWidth, kHeight, 3, px));
  simscanner::StageGlass(u"C:\\glass.png", kDpi);
}

// The settings the scan window would have recorded, written where the source keeps them.
struct Recorded {
  const char16_t* type;
  int mergeScan = 0, idCardScan = 0, docSource = 0;
};

void WriteSettings(const Recorded& r) {
  ImgSaveSettings s = {};
  std::u16string(u"C:\\Scans").copy(s.szSavePath, kSaveSettingsText - 1);
  std::u16string(u"doc_001").copy(s.szFileName, kSaveSettingsText - 1);
  std::u16string(r.type).copy(s.szFileType, kSaveSettingsText - 1);
  s.bOpenImage = s.bOpenFolder = 1;  // asked for, never done
  s.bMergeScan = r.mergeScan;
  s.bIDCardScan = r.idCardScan;
  s.nDocSource = static_cast<BYTE>(r.docSource);
  WCHAR path[MAX_PATH];
  {
    twaintest::HostProgram source(twaintest::kSourcePath);
    ASSERT_TRUE(GetImgSaveSettingsPath(path));
  }
  twaintest::WriteMachineFile(path, std::string(reinterpret_cast<const char*>(&s), sizeof s));
  CreateDirectoryW(u"C:\\Scans", nullptr);
}

std::vector<uint8_t> FileBytes(const std::string& hostPath) {
  std::ifstream f(hostPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A 24-bit BMP file's pixels, read by the file format's own rules.
bitmappng::Pixels ReadBmp24(const std::string& hostPath) {
  const std::vector<uint8_t> b = FileBytes(hostPath);
  bitmappng::Pixels p;
  const auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || u32(14) != 40 || (b[28] | b[29] << 8) != 24) {
    ADD_FAILURE() << "not a 24-bit BMP file: " << hostPath;
    return p;
  }
  const size_t offBits = u32(10), width = u32(18), height = u32(22), stride = (width * 3 + 3) / 4 * 4;
  EXPECT_EQ(u32(38), static_cast<uint32_t>(kDpi * 1000 / 25.4)) << "pixels per metre";
  if (b.size() < offBits + stride * height) {
    ADD_FAILURE() << "BMP file shorter than its header says";
    return p;
  }
  p.width = static_cast<int>(width), p.height = static_cast<int>(height);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* px = &b[offBits + (height - 1 - y) * stride + 3 * x];
      p.px.push_back(uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0]);
    }
  return p;
}

void ExpectGlassPixels(const bitmappng::Pixels& got) {
  ASSERT_EQ(got.width, kWidth);
  ASSERT_EQ(got.height, kHeight);
  size_t wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) wrong += got.at(x, y) != GlassPixel(x, y);
  EXPECT_EQ(wrong, 0u);
}

bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// PNG and BMP are written in their own format under the recorded name; any other type is written
// as PNG beside it with the type in the log. Nothing is written to the application's own folder,
// and nothing is opened although the settings ask for it.
TEST(TwainScanAppAppMode, EachPageGoesUnderTheRecordedNameInItsTypeOrAsPng) {
  struct Case {
    const char16_t* type;
    const char* file;
    bool bmp;
    const char* note;
  };
  for (const Case& c : {Case{u"png", "doc_001.png", false, nullptr}, Case{u"bmp", "doc_001.bmp", true, nullptr},
                        Case{u"jpg", "doc_001.png", false, "page 1: type \"jpg\" written as PNG\n"},
                        Case{u"pdf", "doc_001.png", false, "page 1: type \"pdf\" written as PNG\n"}}) {
    SCOPED_TRACE(c.file);
    StagedSource staged;
    StageGlass();
    WriteSettings({c.type});
    ASSERT_EQ(RunScanApp(staged, "app", std::u16string(u"--appmode 1 --skipadjust 1 ") + kArea), 0u);
    const std::string log = ReadLog(staged, "app");
    EXPECT_TRUE(Has(log, "CAP_APP_MODE MSG_SET -> TWRC 0 TWCC 0\n")) << log;
    EXPECT_TRUE(Has(log, "CAP_SKIP_SCAN_ADJUST MSG_SET -> TWRC 0 TWCC 0\n")) << log;
    EXPECT_TRUE(Has(log, std::string("page 1: saved C:\\Scans\\") + c.file +
                             " (open image 1, open folder 1, save to 0: nothing opened)\n"))
        << log;
    EXPECT_EQ(Has(log, "written as PNG"), c.note != nullptr) << log;
    if (c.note) {
      EXPECT_TRUE(Has(log, c.note)) << log;
    }
    const std::string file = staged.root().host(std::string("Scans/") + c.file);
    ExpectGlassPixels(c.bmp ? ReadBmp24(file) : bitmappng::ReadPng(file));
    EXPECT_FALSE(std::filesystem::exists(staged.root().host("Windows/Temp/app/page1.png")));
    // No merge or ID-card series: no flag asked.
    EXPECT_FALSE(Has(log, "DIALOG_FLAG")) << log;
  }
}

// The flag of a flatbed series is asked after each page; the source's TRUE (its merge dialog's
// Continue) brings the next page, FALSE (Done) ends the series. Pages of one recorded name are
// numbered from the second on. A feeder page asks nothing, nor does a page outside APP mode.
TEST(TwainScanAppAppMode, AFlatbedSeriesGoesOnWhileTheSourcesFlagSaysAnotherPageComes) {
  struct Case {
    const char* name;
    Recorded recorded;
    bool appMode;
    std::vector<std::string> asked;  // the flag answers logged, in order
    std::vector<const char*> files;  // under C:\Scans
  };
  const Case cases[] = {
      {"merge of three", {u"png", 1, 0, 0}, true,
       {"merge: next page 1\n", "merge: next page 1\n", "merge: next page 0\n"},
       {"doc_001.png", "doc_001-2.png", "doc_001-3.png"}},
      {"id card, no dialog", {u"png", 0, 1, 0}, true, {"id card: next page 0\n"}, {"doc_001.png"}},
      {"merge from the feeder", {u"png", 1, 0, 1}, true, {}, {"doc_001.png"}},
      {"not APP mode", {u"png", 1, 0, 0}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StagedSource staged;
    StageGlass();
    WriteSettings(c.recorded);
    // The source's merge dialog, in the application's process: Continue, Continue, Done.
    ASSERT_TRUE(SetEnvironmentVariableW(u"HEADLESS_MERGE_CONTINUES", u"2"));
    const DWORD code = RunScanApp(staged, "series", std::u16string(c.appMode ? u"--appmode 1 " : u"") + kArea);
    SetEnvironmentVariableW(u"HEADLESS_MERGE_CONTINUES", nullptr);
    ASSERT_EQ(code, 0u);
    const std::string log = ReadLog(staged, "series");
    std::vector<std::string> asked;
    for (size_t at = log.find(": next page "); at != std::string::npos; at = log.find(": next page ", at + 1)) {
      const size_t start = log.rfind('\n', at) + 1;
      asked.push_back(log.substr(start, log.find('\n', at) + 1 - start));
    }
    EXPECT_EQ(asked, c.asked) << log;
    for (const char* file : c.files) ExpectGlassPixels(bitmappng::ReadPng(staged.root().host(std::string("Scans/") + file)));
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(staged.root().host("Scans")))
      written.push_back(entry.path().filename().string());
    EXPECT_EQ(written.size(), c.files.size()) << log;
    EXPECT_EQ(std::filesystem::exists(staged.root().host("Windows/Temp/series/page1.png")), !c.appMode);
  }
}

// The title of the scan window, found by its class, logged each time the source posts
// WM_DS_APPTITLE to the application's window.
TEST(TwainScanAppAppMode, EachAppTitleMessageLogsTheScanWindowsTitle) {
  StagedSource staged;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kMainWindowClass;
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND window = CreateWindowExW(0, kMainWindowClass, u"VELORN Scan", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_TRUE(window);
  HANDLE app = twaintest::StartScanApp(staged, "title", u"--appmode 1 --showui 1 --stay");
  ASSERT_TRUE(app);
  const auto waitFor = [&](const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
      if (Has(ReadLog(staged, "title"), text)) return true;
      Sleep(10);
    }
    return false;
  };
  ASSERT_TRUE(waitFor("MSG_ENABLEDS -> TWRC 0")) << ReadLog(staged, "title");
  const HWND main = FindWindowW(u"ScanAppMain", nullptr);
  ASSERT_TRUE(main);
  ASSERT_TRUE(PostMessageW(main, WM_DS_APPTITLE, 0, 0));
  EXPECT_TRUE(waitFor("WM_DS_APPTITLE: title \"VELORN Scan\"\n")) << ReadLog(staged, "title");
  ASSERT_TRUE(SetWindowTextW(window, u"VELORN Scan - 10.0.0.5"));
  ASSERT_TRUE(PostMessageW(main, WM_DS_APPTITLE, 0, 0));
  EXPECT_TRUE(waitFor("WM_DS_APPTITLE: title \"VELORN Scan - 10.0.0.5\"\n")) << ReadLog(staged, "title");
  ASSERT_TRUE(TerminateProcess(app, 9));
  EXPECT_EQ(WaitForSingleObject(app, 60000), WAIT_OBJECT_0);
  CloseHandle(app);
  DestroyWindow(window);
  UnregisterClassW(kMainWindowClass, nullptr);
}

}  // namespace
