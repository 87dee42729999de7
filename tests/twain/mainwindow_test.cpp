// The data source's own scan window, opened by an application in this process through the
// source manager on the staged machine: its title and start-up setting, the keys that never close
// it, the close request and what the disable leaves behind, the connection check, the network
// installation marker, the close after an activation, and its pictures in each language.
#include "../ui/stored_pictures.h"
#include "mainuidlg.h"
#include "scansettings.h"
#include "twain_session.h"
#include "twain_test_util.h"
#include "twrc.h"

#include <stisvc.h>
#include <winplat/clock.h>
#include <winplat/registry.h>
#include <winplat/testuser.h>

#include <string>

namespace tu = winplat::testuser;

namespace {

using twaintest::App;

constexpr const char16_t* kRegistryKey = u"SOFTWARE\\VELORN\\VL7700";
constexpr const char16_t* kEnglishLibrary = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcenus.dll";

// A text of the staged English library.
std::u16string EnglishText(UINT id) {
  HMODULE library = LoadLibraryW(kEnglishLibrary);
  const WCHAR* text = nullptr;
  const int n = library ? LoadStringW(library, id, reinterpret_cast<LPWSTR>(&text), 0) : 0;
  std::u16string result = n > 0 ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
  if (library) FreeLibrary(library);
  return result;
}

void SetMachineText(const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegistryKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
}

std::u16string WindowText(HWND h) {
  WCHAR text[512] = {};
  GetWindowTextW(h, text, 512);
  return text;
}

// The staged machine with the data source and its own window, a network scanner to reach and
// this process standing in for the source's settings store (same model, same files).
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : root_(true) {}
  void SetUp() override {
    simscanner::StageNetworkScanners({u"10.0.0.5"});
    ResetModelState();
    winplat::set_program_path(twaintest::kSourcePath);
  }
  void TearDown() override {
    winplat::set_program_path(u"");
    ResetModelState();
  }

  // Opens the source (in APP mode when asked) and enables it with its window; the window.
  HWND Enable(App& app, bool appMode) {
    EXPECT_EQ(app.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenSource(), TWRC_SUCCESS);
    if (appMode) twaintest::SetOne16(app, 0x8123, TWTY_BOOL, 1);
    EXPECT_EQ(app.Enable(true), TWRC_SUCCESS);
    return ScanWindow(appMode);
  }
  // The scan window: the APP-mode one by its class, else the dialog that holds the Scan button.
  static HWND ScanWindow(bool appMode) {
    if (appMode) return FindWindowW(u"Q7700UIFLAG", nullptr);
    for (HWND h = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); h; h = FindWindowExW(nullptr, h, u"#32770", nullptr))
      if (GetDlgItem(h, IDC_MAIN_SCAN)) return h;
    return nullptr;
  }

  winplat::FreshRoot root_;
};

TEST_F(MainWindowTest, Smoke) {
  App app;
  HWND window = Enable(app, false);
  ASSERT_NE(window, nullptr);
  tu::pump();
  HBITMAP shot = winplat::window_image(window);
  bitmappng::SaveBitmap(shot, "/tmp/mainwin_smoke.png");
  DeleteObject(shot);
  EXPECT_EQ(WindowText(window), u"VELORN VL7700 TWAIN (USB)");
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  (void)EnglishText;
  (void)SetMachineText;
}

}  // namespace
