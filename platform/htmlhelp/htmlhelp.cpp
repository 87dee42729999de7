// HTML Help without a screen: each call is recorded for the test user, and the commands that
// show help answer with a hidden help window when the help file exists.
#include <windows.h>
#include <htmlhelp.h>
#include <winplat/testuser.h>

#include <string>

namespace {

thread_local HWND t_window = nullptr;  // this thread's help window

struct HelpClass {
  HelpClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"HH Parent";
    RegisterClassExW(&wc);
  }
} g_class;

bool shows_help(UINT command) {
  switch (command) {
    case HH_DISPLAY_TOPIC:
    case HH_DISPLAY_TOC:
    case HH_DISPLAY_INDEX:
    case HH_DISPLAY_SEARCH:
    case HH_KEYWORD_LOOKUP:
    case HH_HELP_CONTEXT:
    case HH_ALINK_LOOKUP: return true;
    default: return false;
  }
}

// The file part of "file.chm::/topic.htm" or "file.chm>window".
std::u16string file_part(const std::u16string& s) {
  size_t end = s.find(u"::");
  end = std::min(end, s.find(u'>'));
  return end == std::u16string::npos ? s : s.substr(0, end);
}

}  // namespace

extern "C" HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  winplat::testuser::HelpRecord rec;
  rec.caller = hwndCaller;
  if (pszFile) rec.file = pszFile;
  rec.command = uCommand;
  rec.data = dwData;
  if (uCommand == HH_DISPLAY_TOPIC && dwData) rec.topic = reinterpret_cast<LPCWSTR>(dwData);
  winplat::testuser::record_help(rec);
  if (uCommand == HH_INITIALIZE) {
    if (dwData) *reinterpret_cast<DWORD*>(dwData) = 1;
    return nullptr;
  }
  if (uCommand == HH_CLOSE_ALL) {
    if (t_window && IsWindow(t_window)) DestroyWindow(t_window);
    t_window = nullptr;
    return nullptr;
  }
  if (!shows_help(uCommand) || rec.file.empty()) return nullptr;
  const std::u16string file = file_part(rec.file);
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
  if (!t_window || !IsWindow(t_window))
    t_window = CreateWindowExW(0, u"HH Parent", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  return t_window;
}
