// A parent window that writes down what its common controls tell it, one line a message, and
// answers as a test asks (refusing UDN_DELTAPOS, giving tooltip texts).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace cctest {

struct Recorder {
  std::vector<std::string> events;
  bool refuse_deltapos = false;
  bool refuse_itemchanging = false;
  std::u16string tip_text;  // the answer to TTN_GETDISPINFOW
  // The answer to NM_CUSTOMDRAW (unset: 0, unrecorded).
  std::function<LRESULT(const NMCUSTOMDRAW&)> custom_draw;
  // Owner drawing: WM_MEASUREITEM and WM_DRAWITEM are recorded; this row height is answered.
  UINT measure_height = 0;
  void clear() { events.clear(); }
};

// The recorder of the parent windows made with make_parent; null while no test uses one.
Recorder*& recorder();

// A visible top-level window of the recording class, w by h.
HWND make_parent(int w = 400, int h = 300);
HWND make_child(HWND parent, const char16_t* cls, DWORD style, int x, int y, int w, int h, int id,
                const char16_t* text = u"");

std::string notification_name(UINT code);

// A control of parent as a tooltip's tool, tracked through its window (subclassed), with text
// (LPSTR_TEXTCALLBACKW: asked for when shown).
inline TTTOOLINFOW control_tool(HWND parent, HWND control, const char16_t* text) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = parent;
  ti.uId = reinterpret_cast<UINT_PTR>(control);
  ti.lpszText = const_cast<LPWSTR>(text);
  return ti;
}

}  // namespace cctest
