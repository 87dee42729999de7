// The data source's own scan window, opened by an application in this process through the
// source manager on the staged machine: its title and start-up setting, the keys that never close
// it, the close request and what the disable leaves behind, the connection check, the network
// installation marker, the close after an activation, and its pictures in each language.
#include "../ui/stored_pictures.h"
#include "language_library.h"
#include "mainuidlg.h"
#include "scansettings.h"
#include "source_window.h"
#include "twain_session.h"
#include "twain_test_util.h"
#include "twrc.h"
#include "visual_order.h"

#include <stisvc.h>
#include <winplat/clock.h>
#include <winplat/registry.h>
#include <winplat/testuser.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tu = winplat::testuser;

namespace {

using twaintest::App;

constexpr const char16_t* kEnglishLibrary = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcenus.dll";

// A text of the staged English library.
std::u16string EnglishText(UINT id) { return twaintest::LibraryText(kEnglishLibrary, id); }

using twaintest::SetMachineText;

std::u16string WindowText(HWND h) {
  WCHAR text[512] = {};
  GetWindowTextW(h, text, 512);
  return text;
}

class MainWindowTest : public twaintest::SourceWindowTest {
 protected:
  // Opens the source (in APP mode when asked) and enables it with its window; the window.
  HWND Enable(App& app, bool appMode) {
    EXPECT_EQ(app.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenSource(), TWRC_SUCCESS);
    if (appMode) twaintest::SetOne16(app, 0x8123, TWTY_BOOL, 1);
    EXPECT_EQ(app.Enable(true), TWRC_SUCCESS);
    return ScanWindow(appMode);
  }
  // Enables with the window, a person answering the warning that says told; the window.
  HWND EnableTold(App& app, const std::u16string& told) {
    tu::ScriptRun run(tu::Script()
                          .wait_for(tu::Query(u"#32770", EnglishText(IDS_WARNING)))
                          .expect_text(IDC_WARNING_OK_TEXT, told)
                          .click(IDOK),
                      2000);
    HWND window = Enable(app, false);
    EXPECT_TRUE(run.finished());
    EXPECT_TRUE(run.errors().empty()) << run.errors().front();
    return window;
  }
  // The scan window: the APP-mode one by its class, else the dialog that holds the Scan button.
  static HWND ScanWindow(bool appMode) {
    if (appMode) return FindWindowW(u"Q7700UIFLAG", nullptr);
    for (HWND h = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); h; h = FindWindowExW(nullptr, h, u"#32770", nullptr))
      if (GetDlgItem(h, IDC_MAIN_SCAN)) return h;
    return nullptr;
  }
};

// A stored current setting: the settings file of the mode, as the window's store keeps it.
void StoreCurrentSetting(bool appMode, const char16_t* name, int portType, const char* address) {
  g_bAppMode = appMode;
  NewUIParameter record;
  GetDefaultUIParameter(&record);
  record.iPortType = portType;
  char* field = portType == 1 ? record.szSearchAddress : record.szManualAddress;
  std::snprintf(field, 256, "%s", address);
  ASSERT_TRUE(OpenSettingsFile());
  ASSERT_TRUE(SaveCurSetting(name, record));
  g_bAppMode = FALSE;
}

struct Stored {
  std::u16string name;
  NewUIParameter record;
};
Stored CurrentSetting(bool appMode) {
  g_bAppMode = appMode;
  Stored s;
  WCHAR name[kSettingNameBuffer] = {};
  EXPECT_TRUE(LoadCurSetting(&s.record, name));
  s.name = name;
  g_bAppMode = FALSE;
  return s;
}

// The window opens on the setting stored when it last closed, under the model's title: in TWAIN
// mode the product name with the connection (the network address in place of USB, the Hebrew and
// Arabic form read right to left), in APP mode the title of the interface language's section,
// which the application is told about.
TEST_F(MainWindowTest, OpensWithTheStoredSettingAndTheModelsTitle) {
  struct Case {
    const char* what;
    bool appMode;
    const char16_t* language;  // the machine's installed language; null for the user's
    int portType;
    const char* address;
    const char16_t* title;
  };
  const Case cases[] = {
      {"TWAIN over USB", false, nullptr, 0, "", u"VELORN VL7700 TWAIN (USB)"},
      {"TWAIN, scanner found by the search", false, nullptr, 1, "10.0.0.7", u"VELORN VL7700 TWAIN (10.0.0.7)"},
      {"TWAIN, address typed", false, nullptr, 2, "10.0.0.5", u"VELORN VL7700 TWAIN (10.0.0.5)"},
      {"TWAIN in French", false, u"French", 0, "", u"VELORN VL7700 TWAIN (USB)"},
      // Right to left, the name and its address keep their order between left-to-right marks.
      {"TWAIN in Arabic", false, u"Arabic", 0, "", u"\u200EVELORN VL7700 TWAIN (USB)\u200E"},
      {"TWAIN in Arabic over the network", false, u"Arabic", 2, "10.0.0.5", u"\u200EVELORN VL7700 TWAIN (10.0.0.5)\u200E"},
      {"APP mode", true, nullptr, 0, "", u"VELORN Scan (USB)"},
      {"APP mode over the network", true, nullptr, 2, "10.0.0.5", u"VELORN Scan (10.0.0.5)"},
      {"APP mode in French", true, u"French", 0, "", u"VELORN Numérisation"},
  };
  ASSERT_TRUE(WritePrivateProfileStringW(u"English", u"AP UI Title", u"VELORN Scan (USB)", twaintest::kModelIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"French", u"AP UI Title", u"VELORN Numérisation", twaintest::kModelIni));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMachineText(u"Language", c.language ? c.language : u"");
    StoreCurrentSetting(c.appMode, u"Office", c.portType, c.address);
    App app;
    tu::ScriptRun nothing{tu::Script{}, 2000};  // no dialog may wait at start
    HWND window = Enable(app, c.appMode);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(nothing.errors().empty());
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(WindowText(window), c.title);
    // Read as a right-to-left caption reads it, the title stands in its own order.
    EXPECT_EQ(visual::MisorderedPiece(WindowText(window)), u"");
    EXPECT_EQ(tu::text(GetDlgItem(window, IDC_MAIN_SETTINGS)), u"Office");
    MSG told;
    EXPECT_EQ(PeekMessageW(&told, app.window(), WM_DS_APPTITLE, WM_DS_APPTITLE, PM_REMOVE) != FALSE, c.appMode);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
}

// The preview tools name themselves in their tips, with a blank either side of the text (the
// discard button, disabled without a preview, shows none).
TEST_F(MainWindowTest, PreviewToolsShowTheirTipsPadded) {
  App app;
  HWND window = Enable(app, false);
  ASSERT_NE(window, nullptr);
  const std::pair<int, const char16_t*> tips[] = {{IDC_MAIN_TOOL_SELECT, u" Select the scan area "},
                                                  {IDC_MAIN_TOOL_HAND, u" Move the picture "},
                                                  {IDC_MAIN_TOOL_ZOOM_IN, u" Zoom in "},
                                                  {IDC_MAIN_TOOL_ZOOM_OUT, u" Zoom out "}};
  for (const auto& [button, text] : tips) {
    SCOPED_TRACE(button);
    EXPECT_EQ(tu::hover(GetDlgItem(window, button)), text);
  }
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// Without the language library of the interface language the window is made from the module's
// own templates and texts, which hold every control it binds in both forms.
TEST_F(MainWindowTest, WithoutItsLanguageLibraryTheWindowUsesTheModulesOwnResources) {
  ASSERT_TRUE(DeleteFileW(kEnglishLibrary));
  const int bound[] = {IDC_MAIN_PREVIEW_PANE, IDC_MAIN_UNIT,        IDC_MAIN_SIZE_INFO,    IDC_MAIN_TOOL_SELECT,
                       IDC_MAIN_TOOL_ZOOM_IN, IDC_MAIN_TOOL_ZOOM_OUT, IDC_MAIN_PANELS,     IDC_MAIN_HSCROLL,
                       IDC_MAIN_VSCROLL,      IDC_MAIN_ABOUT,       IDC_MAIN_HELP,         IDC_MAIN_PREVIEW,
                       IDC_MAIN_SCAN,         IDC_MAIN_CLOSE,       IDC_MAIN_PORT,         IDC_MAIN_SAVE,
                       IDC_MAIN_DELETE,       IDC_MAIN_SETTINGS,    IDC_MAIN_TOOL_HAND,    IDC_MAIN_HIDDEN2,
                       IDC_MAIN_HIDDEN1,      IDC_MAIN_DISCARD,     IDC_MAIN_UNIT_LABEL,   IDC_MAIN_QUICK_GROUP,
                       IDC_MAIN_TAB_BASIC,    IDC_MAIN_TAB_ADVANCED, IDC_MAIN_DETAILS};
  static_assert(std::size(bound) == 27);
  for (bool appMode : {false, true}) {
    SCOPED_TRACE(appMode ? "APP mode" : "TWAIN mode");
    App app;
    HWND window = Enable(app, appMode);
    ASSERT_NE(window, nullptr);
    for (int id : bound) EXPECT_NE(GetDlgItem(window, id), nullptr) << id;
    EXPECT_EQ(tu::text(GetDlgItem(window, IDC_MAIN_SCAN)), u"扫描(&s)");
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
}

// The keys a person presses in the window reach it through the application's loop: Enter and
// Escape go to its dialog manager, whose OK and Cancel do nothing. The window stays and nobody is
// asked to close the source.
TEST_F(MainWindowTest, EnterAndEscapeNeverCloseIt) {
  App app;
  HWND window = Enable(app, false);
  ASSERT_NE(window, nullptr);
  for (HWND focus : {GetDlgItem(window, IDC_MAIN_SCAN), GetDlgItem(window, IDC_MAIN_SETTINGS)}) {
    SetFocus(focus);
    for (UINT key : {VK_RETURN, VK_ESCAPE}) {
      SCOPED_TRACE(key);
      PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
      PostMessageW(GetFocus(), WM_KEYUP, key, 0xC0000001);
      EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{});
      EXPECT_TRUE(IsWindow(window) && IsWindowVisible(window));
    }
  }
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// Close (the button or the title bar's) asks the application to close the source; its disable
// takes the window and its keyboard hook away, leaves the application's loop running and keeps
// the setting shown for the next start.
TEST_F(MainWindowTest, CloseAsksTheApplicationAndTheDisableTakesWindowAndHookAway) {
  for (bool button : {true, false}) {
    SCOPED_TRACE(button ? "Close button" : "title bar");
    App app;
    HWND window = Enable(app, false);
    ASSERT_NE(window, nullptr);
    const int hooks = tu::installed_hooks(WH_GETMESSAGE);
    ASSERT_TRUE(tu::type(GetDlgItem(window, IDC_MAIN_SETTINGS), u"Evening", true));
    // The application's loop takes the notification: the click's own messages go there too.
    if (button)
      SendMessageW(GetDlgItem(window, IDC_MAIN_CLOSE), BM_CLICK, 0, 0);
    else
      PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(tu::installed_hooks(WH_GETMESSAGE), hooks - 1);
    MSG quit;
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(CurrentSetting(false).name, u"Evening");
    // The class the window registered goes with it and its language library.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    EXPECT_FALSE(GetClassInfoExW(nullptr, kMainWindowClass, &wc));
  }
}

// A USB scanner that does not answer is reported once as the window opens, which opens all the
// same; a network connection is not checked at start.
TEST_F(MainWindowTest, DetachedScannerIsReportedOnceAndTheWindowStillOpens) {
  stisvc::detach_scanners();
  const std::u16string error = EnglishText(IDS_ERROR), text = EnglishText(IDS_CONNECT_FAIL);
  {
    App app;
    tu::ScriptRun run(tu::Script()
                          .wait_for(tu::Query(u"#32770", error))
                          .expect_text(IDC_ERROR_TEXT, text)
                          .click(IDOK),
                      2000);
    HWND window = Enable(app, false);
    EXPECT_TRUE(run.finished());
    EXPECT_TRUE(run.errors().empty()) << run.errors().front();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
  StoreCurrentSetting(false, u"Office", 2, "10.0.0.5");
  App app;
  tu::ScriptRun nothing{tu::Script{}, 2000};
  EXPECT_NE(Enable(app, false), nullptr);
  EXPECT_TRUE(nothing.errors().empty());
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// The settings file as it stands on the disk, and written in place.
std::string SettingsBytes() {
  WCHAR path[MAX_PATH] = {};
  EXPECT_TRUE(GetSettingsFilePath(path));
  std::ifstream in(winplat::map_path(path).host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteSettingsBytes(const std::string& bytes) {
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(GetSettingsFilePath(path));
  std::ofstream(winplat::map_path(path).host, std::ios::binary | std::ios::trunc) << bytes;
}

// The file with the named settings "Kept" and "Lost one", the header of "Lost one" damaged.
std::string StageDamagedSettings() {
  NewUIParameter record;
  GetDefaultUIParameter(&record);
  EXPECT_TRUE(OpenSettingsFile());
  for (const char16_t* name : {u"Kept", u"Lost one"}) EXPECT_EQ(SaveNamedSetting(name, record), 1);
  std::string bytes = SettingsBytes();
  // Its header says its payload is shorter than it is: the setting cannot be read.
  const size_t at = bytes.find("<object:Lost one,type:binary,len:652,");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) bytes[at + 35] = '0';
  WriteSettingsBytes(bytes);
  return bytes;
}

// The notice told: the file's name read left to right (between U+2066 and U+2069), each name
// lost in its own direction (between U+2068 and U+2069).
std::u16string Told(UINT head, const char16_t* file, const std::vector<std::u16string>& lost) {
  std::u16string text = EnglishText(head);
  text.replace(text.find(u"%s"), 2, u"\u2066" + std::u16string(file) + u"\u2069");
  if (!lost.empty()) text += u"\r\n" + EnglishText(IDS_SETTINGS_LOST);
  for (const std::u16string& name : lost) text += u"\r\n\u2068" + name + u"\u2069";
  return text;
}

// A damaged settings file: start-up repairs it, and a window tells the user once, in a box, which
// settings were lost. A scan without a window shows no box (nobody would answer it: a box that
// waited would end the empty script with an error) and leaves the telling to the next window.
TEST_F(MainWindowTest, ADamagedSettingsFileIsToldOnceAndOnlyByAWindow) {
  StageDamagedSettings();
  {
    App app;
    ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
    ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
    tu::ScriptRun nobody(tu::Script{}, 0);
    ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
    EXPECT_TRUE(nobody.errors().empty()) << nobody.errors().front();
    TW_PENDINGXFERS pending = {};
    app.Ds(DAT_PENDINGXFERS, MSG_RESET, &pending);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
  // The windowless start-up repaired the file; nobody was told yet.
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(GetSettingsFilePath(path));
  EXPECT_NE(GetFileAttributesW((std::u16string(path) + u".bak").c_str()), INVALID_FILE_ATTRIBUTES);
  std::vector<std::u16string> names;
  {
    WCHAR listed[4][kSettingNameBuffer];
    names.assign(listed, listed + GetSavedSettingNames(listed, 4));
  }
  EXPECT_NE(std::find(names.begin(), names.end(), u"Kept"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), u"Lost one"), names.end());
  {
    App app;
    HWND window = EnableTold(app, Told(IDS_SETTINGS_REPAIRED, u"settings.dat.bak", {u"Lost one"}));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
  App app;
  tu::ScriptRun nothing{tu::Script{}, 2000};
  EXPECT_NE(Enable(app, false), nullptr);
  EXPECT_TRUE(nothing.errors().empty()) << nothing.errors().front();
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// A damaged settings file that cannot be kept aside stays as it is: the window opens all the same
// on what could be read, tells the user each time that the backups are full, and writes nothing,
// not even when it closes.
TEST_F(MainWindowTest, ASettingsFileThatCannotBeRepairedIsReadAndLeftAsItIs) {
  const std::string damaged = StageDamagedSettings();
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(GetSettingsFilePath(path));
  for (int n = 1; n <= 99; ++n) {
    const std::u16string backup = std::u16string(path) + u".bak" + (n == 1 ? u"" : winplat::to_utf16(std::to_string(n)));
    std::ofstream(winplat::map_path(backup).host, std::ios::binary) << "older";
  }
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    App app;
    HWND window = EnableTold(app, Told(IDS_SETTINGS_BACKUPS_FULL, u"settings.dat", {u"Lost one"}));
    ASSERT_NE(window, nullptr);
    // Set up whole: its title, and the default setting, kept in the window only.
    EXPECT_EQ(WindowText(window), u"VELORN VL7700 TWAIN (USB)");
    EXPECT_EQ(tu::text(GetDlgItem(window, IDC_MAIN_SETTINGS)), EnglishText(IDS_DEFAULT_SETTING));
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(SettingsBytes(), damaged);
  }
}

// The marker of a network installation: the address is applied once in each mode per
// installation (time stamp); a new installation starts again.
TEST(NetInstallMarker, AppliesEachInstallationOncePerMode) {
  struct Case {
    const char16_t* marker;
    char16_t own;
    const char16_t* update;  // empty: nothing applied
  };
  const Case cases[] = {
      {u"", u'A', u"A20261201"},          {u"", u'T', u"T20261201"},
      {u"A20261201", u'A', u""},          {u"T20261201", u'T', u""},
      {u"A20261201", u'T', u"D20261201"}, {u"T20261201", u'A', u"D20261201"},
      {u"D20261201", u'A', u""},          {u"D20261201", u'T', u""},
      {u"D20251105", u'A', u"A20261201"}, {u"T20251105", u'T', u"T20261201"},
      {u"A", u'T', u"T20261201"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NetInstallMarkerUpdate(c.marker, u"20261201", c.own), c.update)
        << std::string(c.marker, c.marker + std::char_traits<char16_t>::length(c.marker)) << " " << char(c.own);
}

std::u16string ReadMarkerFile() {
  WCHAR path[MAX_PATH] = {};
  EXPECT_TRUE(GetUserSettingsFilePath(u"net_install.dat", path));
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return u"(none)";
  char bytes[256] = {};
  DWORD got = 0;
  ReadFile(f, bytes, sizeof bytes, &got, nullptr);
  CloseHandle(f);
  std::u16string text;
  for (DWORD i = 0; i + 1 < got; i += 2) text += static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | static_cast<BYTE>(bytes[i + 1]) << 8);
  return text;
}

// An installation for a network scanner: the first window of each mode takes its address into
// the current setting (under the custom name while the default one was current); later windows
// of that mode keep what the user chose since.
TEST_F(MainWindowTest, NetworkInstallationAddressIsTakenOncePerMode) {
  SetMachineText(u"IP", u"10.0.0.5");
  SetMachineText(u"IP TIME", u"20261201");
  const std::u16string custom = EnglishText(IDS_CUSTOM_SETTING);
  // The title and the name of the setting shown by a window that opens and is disabled again.
  auto open = [this](bool appMode) {
    App app;
    HWND window = Enable(app, appMode);
    std::pair<std::u16string, std::u16string> shown;
    if (window) shown = {WindowText(window), tu::text(GetDlgItem(window, IDC_MAIN_SETTINGS))};
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
    return shown;
  };
  EXPECT_EQ(open(false), std::make_pair(std::u16string(u"VELORN VL7700 TWAIN (10.0.0.5)"), custom));
  EXPECT_EQ(ReadMarkerFile(), u"T20261201");
  const Stored taken = CurrentSetting(false);
  EXPECT_EQ(taken.name, custom);
  EXPECT_EQ(taken.record.iPortType, 2);
  EXPECT_STREQ(taken.record.szManualAddress, "10.0.0.5");
  // The user goes back to USB; the next TWAIN window keeps that.
  StoreCurrentSetting(false, u"Office", 0, "");
  EXPECT_EQ(open(false).first, u"VELORN VL7700 TWAIN (USB)");
  EXPECT_EQ(ReadMarkerFile(), u"T20261201");
  // The first APP-mode window takes it into its own settings.
  open(true);
  EXPECT_EQ(ReadMarkerFile(), u"D20261201");
  EXPECT_EQ(CurrentSetting(true).record.iPortType, 2);
  // A new installation is taken again.
  SetMachineText(u"IP TIME", u"20261202");
  EXPECT_EQ(open(false).first, u"VELORN VL7700 TWAIN (10.0.0.5)");
  EXPECT_EQ(ReadMarkerFile(), u"T20261202");
}

// In a Photoshop host a pixel-flavor query marks the window; at its next activation the scanner
// is closed and, a second later, the close path runs: once, not again every second.
TEST_F(MainWindowTest, CloseAfterActivationRunsOnce) {
  twaintest::HostProgram host(u"C:\\Program Files\\Adobe\\PHOTOSHOP.EXE");
  winplat::VirtualClock clock;
  App app;
  HWND window = Enable(app, false);
  ASSERT_NE(window, nullptr);
  TW_CAPABILITY cap = {ICAP_PIXELFLAVOR, TWON_DONTCARE32 & 0xFFFF, nullptr};
  ASSERT_EQ(app.Ds(DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
  GlobalFree(TwLoad<HGLOBAL>(reinterpret_cast<BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer)));
  SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
  winplat::advance_clock(1100);
  EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
  EXPECT_EQ(GetFocus(), GetDlgItem(window, IDC_MAIN_CLOSE));
  // The user goes on typing a name; the window leaves the focus where it is.
  HWND settings = GetDlgItem(window, IDC_MAIN_SETTINGS);
  SetFocus(settings);
  for (int i = 0; i < 3; ++i) {
    winplat::advance_clock(1100);
    app.Events();
  }
  EXPECT_TRUE(GetFocus() == settings || IsChild(settings, GetFocus()));
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// APP mode keeps its window over a disable; the next enable replaces it: one window, one hook.
TEST_F(MainWindowTest, AWindowKeptOverTheDisableGivesWayToTheNextEnable) {
  App app;
  HWND first = Enable(app, true);
  ASSERT_NE(first, nullptr);
  const int hooks = tu::installed_hooks(WH_GETMESSAGE);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  EXPECT_TRUE(IsWindow(first));
  EXPECT_EQ(tu::installed_hooks(WH_GETMESSAGE), hooks);
  ASSERT_EQ(app.Enable(true), TWRC_SUCCESS);
  HWND second = ScanWindow(true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(FindWindowExW(nullptr, second, u"Q7700UIFLAG", nullptr), nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(tu::installed_hooks(WH_GETMESSAGE), hooks);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// The window in both forms and in each staged language, as it opens on a fresh machine.
TEST_F(MainWindowTest, LooksAsStored) {
  // 5 March 2024, 10:00 UTC, on a clock that stands still: the save panel's date name is fixed.
  winplat::VirtualClock clock(winplat::filetime_from_unix(1709632800, 0));
  winplat::set_time_zone_offset(0);
  ASSERT_TRUE(WritePrivateProfileStringW(u"English", u"AP UI Title", u"VELORN Scan", twaintest::kModelIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"French", u"AP UI Title", u"VELORN Numérisation", twaintest::kModelIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Arabic", u"AP UI Title", u"VELORN مسح", twaintest::kModelIni));
  struct Language {
    const char* code;
    const char16_t* name;
  };
  for (const Language& l : {Language{"en", u"English"}, Language{"fr", u"French"}, Language{"ar", u"Arabic"}}) {
    SetMachineText(u"Language", l.name);
    for (bool appMode : {false, true}) {
      // A fresh store: the default setting takes the language's name.
      WCHAR path[MAX_PATH] = {};
      g_bAppMode = appMode;
      if (GetSettingsFilePath(path)) DeleteFileW(path);
      g_bAppMode = FALSE;
      const std::string name = std::string("mainwin_") + (appMode ? "app_" : "twain_") + l.code;
      App app;
      HWND window = Enable(app, appMode);
      ASSERT_NE(window, nullptr);
      tu::pump();
      HBITMAP shot = winplat::window_image(window);
      ASSERT_NE(shot, nullptr);
      ExpectStoredPicture(shot, name);
      DeleteObject(shot);
      EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
    }
  }
}

// A part of a window's picture: the control's rectangle, moved by dx, in the picture's pixels.
struct Part {
  RECT r;
};
Part PartOf(HWND window, int id, int left = 0, int top = 0, int right = 0, int bottom = 0) {
  RECT w, c;
  GetWindowRect(window, &w);
  GetWindowRect(GetDlgItem(window, id), &c);
  return {RECT{c.left - w.left + left, c.top - w.top + top, c.right - w.left - right, c.bottom - w.top - bottom}};
}
bool SamePixels(const bitmappng::Pixels& a, const Part& pa, const bitmappng::Pixels& b, const Part& pb, int dx = 0) {
  const int w = pa.r.right - pa.r.left, h = pa.r.bottom - pa.r.top;
  if (w <= 0 || h <= 0 || w != pb.r.right - pb.r.left || h != pb.r.bottom - pb.r.top) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (a.at(pa.r.left + x, pa.r.top + y) != b.at(pb.r.left + x + dx, pb.r.top + y)) return false;
  return true;
}
// Whether the dark pixels of a text, drawn left to right as the font draws it, stand somewhere in
// the part: ink for ink and paper for paper over the text's box.
bool HoldsText(const bitmappng::Pixels& p, const Part& part, HFONT font, const std::u16string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  HBITMAP bitmap = CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT all{0, 0, size.cx, size.cy};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc, oldBitmap);
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  const bitmappng::Pixels glyphs = bitmappng::ReadBitmap(bitmap);
  DeleteObject(bitmap);
  auto dark = [](uint32_t c) { return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) < 3 * 128; };
  bool anyInk = false;
  for (uint32_t c : glyphs.px) anyInk = anyInk || dark(c);
  if (!anyInk) return false;
  for (int y = part.r.top; y + glyphs.height <= part.r.bottom; ++y)
    for (int x = part.r.left; x + glyphs.width <= part.r.right; ++x) {
      bool same = true;
      for (int gy = 0; same && gy < glyphs.height; ++gy)
        for (int gx = 0; same && gx < glyphs.width; ++gx) same = dark(glyphs.at(gx, gy)) == dark(p.at(x + gx, y + gy));
      if (same) return true;
    }
  return false;
}

// A mirrored (Arabic) window puts its pictures in mirrored places but shows them as they were
// drawn: the tool buttons' letters and the blank preview read as in the English window, and the
// size panel's texts read left to right.
TEST_F(MainWindowTest, ArabicWindowShowsPicturesAndTextsTheRightWayRound) {
  const int tools[] = {IDC_MAIN_TOOL_SELECT, IDC_MAIN_TOOL_ZOOM_IN, IDC_MAIN_TOOL_ZOOM_OUT, IDC_MAIN_TOOL_HAND,
                       IDC_MAIN_DISCARD};
  struct Shot {
    bitmappng::Pixels pixels;
    std::map<int, Part> parts;
    Part page, panel;
  };
  auto shoot = [&](const char16_t* language, bool mirrored) {
    Shot s;
    SetMachineText(u"Language", language);
    App app;
    HWND window = Enable(app, false);
    EXPECT_NE(window, nullptr);
    if (!window) return s;
    EXPECT_EQ((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, mirrored);
    tu::pump();
    HBITMAP shot = winplat::window_image(window);
    EXPECT_NE(shot, nullptr);
    s.pixels = bitmappng::ReadBitmap(shot);
    DeleteObject(shot);
    for (int id : tools) s.parts[id] = PartOf(window, id);
    // The page of the preview pane inside its selection's outline, right of the rulers: the pane
    // shows the glass as it lies in every language.
    s.page = PartOf(window, IDC_MAIN_PREVIEW_PANE, 21 + 4, 21 + 4, 4, 4);
    s.panel = PartOf(window, IDC_MAIN_SIZE_INFO);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
    return s;
  };
  const Shot en = shoot(u"English", false);
  const Shot ar = shoot(u"Arabic", true);
  ASSERT_GT(ar.pixels.width, 0);
  ASSERT_GT(en.pixels.width, 0);
  for (int id : tools) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(SamePixels(en.pixels, en.parts.at(id), ar.pixels, ar.parts.at(id)));
  }
  // The blank preview reads as in English, pixel for pixel.
  EXPECT_TRUE(SamePixels(en.pixels, en.page, ar.pixels, ar.page));
  // The size panel's values are Latin texts: readable left to right in the panel's font.
  HFONT font = CreateFontW(14, 0, 0, 0, FW_THIN, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, u"Arial");
  for (const char16_t* text : {u"px", u"MB"}) EXPECT_TRUE(HoldsText(ar.pixels, ar.panel, font, text));
  DeleteObject(font);
}

// The advanced tab shows the advanced page in the place of the basic one; a list changed there
// turns the settings box to the custom setting, and restore defaults brings the list back.
TEST_F(MainWindowTest, AdvancedTabShowsItsPageWhoseChangesMarkTheSettingCustom) {
  App app;
  HWND window = Enable(app, false);
  ASSERT_NE(window, nullptr);
  HWND advanced = nullptr, basic = nullptr;
  for (HWND h = FindWindowExW(window, nullptr, u"#32770", nullptr); h; h = FindWindowExW(window, h, u"#32770", nullptr)) {
    if (GetDlgItem(h, IDC_ADV_DESKEW)) advanced = h;
    if (GetDlgItem(h, IDC_BASIC_AUTO_CROP)) basic = h;
  }
  ASSERT_NE(advanced, nullptr);
  ASSERT_NE(basic, nullptr);
  EXPECT_FALSE(IsWindowVisible(advanced));
  ASSERT_TRUE(tu::click(GetDlgItem(window, IDC_MAIN_TAB_ADVANCED)));
  EXPECT_TRUE(IsWindowVisible(advanced));
  EXPECT_FALSE(IsWindowVisible(basic));
  RECT page{}, place{};
  GetWindowRect(advanced, &page);
  GetWindowRect(GetDlgItem(window, IDC_MAIN_PAGE_PLACE), &place);
  EXPECT_EQ(page.left, place.left);
  EXPECT_EQ(page.top, place.top);
  HWND settings = GetDlgItem(window, IDC_MAIN_SETTINGS);
  EXPECT_EQ(tu::text(settings), EnglishText(IDS_DEFAULT_SETTING));
  ASSERT_TRUE(tu::pick(GetDlgItem(advanced, IDC_ADV_DESCREEN), 1));
  EXPECT_EQ(tu::text(settings), EnglishText(IDS_CUSTOM_SETTING));
  ASSERT_TRUE(tu::click(GetDlgItem(advanced, IDC_ADV_DEFAULTS)));
  EXPECT_EQ(SendDlgItemMessageW(advanced, IDC_ADV_DESCREEN, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// The custom setting is stored as "Custom" whatever the window's language and shown in the
// language of the window that opens it, also when a window of another language stored it in its
// own form; no setting of the user's is saved under its name in any language. The default
// setting is one whatever language saved it.
TEST_F(MainWindowTest, BuiltInSettingsAreOneInEveryLanguageAndShownInTheWindowsLanguage) {
  const char16_t* const kLibraries[] = {kEnglishLibrary, u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcfr.dll",
                                        u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcar.dll"};
  const char16_t* const kLanguages[] = {u"English", u"French", u"Arabic"};
  std::u16string custom[3];
  for (int i = 0; i < 3; ++i) custom[i] = twaintest::LibraryText(kLibraries[i], IDS_CUSTOM_SETTING);
  ASSERT_NE(custom[1], custom[0]);
  ASSERT_NE(custom[2], custom[0]);
  for (int stored = 0; stored < 3; ++stored) {
    for (int shown = 0; shown < 3; ++shown) {
      SCOPED_TRACE(std::string("stored by language ") + std::to_string(stored) + ", shown in " + std::to_string(shown));
      SetMachineText(u"Language", kLanguages[shown]);
      StoreCurrentSetting(false, custom[stored].c_str(), 0, "");
      App app;
      HWND window = Enable(app, false);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(tu::text(GetDlgItem(window, IDC_MAIN_SETTINGS)), custom[shown]);
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDC_MAIN_SAVE)));
      if (stored == 0) {
        // Another language's name for it is not the user's to save.
        HWND settings = GetDlgItem(window, IDC_MAIN_SETTINGS);
        ASSERT_TRUE(tu::type(settings, custom[(shown + 1) % 3], true));
        tu::Script s;
        s.wait_for(tu::Query(u"#32770", twaintest::LibraryText(kLibraries[shown], IDS_WARNING))).click(IDOK);
        tu::ScriptRun refused(s);
        tu::click(GetDlgItem(window, IDC_MAIN_SAVE));
        refused.run();
        EXPECT_EQ(refused.errors(), std::vector<std::string>{});
        EXPECT_EQ(GetSavedSettingNames(nullptr, 0), 1);
      }
      EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
      EXPECT_EQ(CurrentSetting(false).name, u"Custom");
    }
  }
  // The windows of three languages kept one default setting; one that a French window saved and
  // left current is, in the English window, the default setting: listed once under its English
  // name, chosen and kept from deletion.
  EXPECT_EQ(GetSavedSettingNames(nullptr, 0), 1);
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(GetSettingsFilePath(path));
  DeleteFileW(path);
  const std::u16string frenchDefault = twaintest::LibraryText(kLibraries[1], IDS_DEFAULT_SETTING);
  NewUIParameter record;
  GetDefaultUIParameter(&record);
  ASSERT_TRUE(OpenSettingsFile());
  ASSERT_TRUE(SaveNamedSetting(frenchDefault.c_str(), record));
  ASSERT_TRUE(SaveCurSetting(frenchDefault.c_str(), record));
  SetMachineText(u"Language", u"English");
  App app;
  HWND window = Enable(app, false);
  ASSERT_NE(window, nullptr);
  HWND settings = GetDlgItem(window, IDC_MAIN_SETTINGS);
  EXPECT_EQ(tu::text(settings), EnglishText(IDS_DEFAULT_SETTING));
  EXPECT_EQ(SendMessageW(settings, CB_GETCOUNT, 0, 0), 1);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDC_MAIN_DELETE)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_MAIN_DELETE)));
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  EXPECT_EQ(GetSavedSettingNames(nullptr, 0), 1);
}

}  // namespace
