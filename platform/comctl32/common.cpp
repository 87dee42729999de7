// Initialisation of the common controls and what their procedures share. The classes are
// registered when the module is loaded, as on Windows, and again by InitCommonControls(Ex),
// which finds them in place. The window manager may hold stand-in frames under the same
// names; the real classes take their place.
#include "comctl.h"

#include <mutex>

namespace comctl {

namespace {

struct ClassEntry {
  const char16_t* name;
  WNDPROC proc;
  DWORD icc;   // the ICC_* flag that asks for it
  UINT style;  // class styles besides CS_GLOBALCLASS
};

const ClassEntry kClasses[] = {
    {TRACKBAR_CLASSW, trackbar_proc, ICC_BAR_CLASSES, CS_DBLCLKS},
    {UPDOWN_CLASSW, updown_proc, ICC_UPDOWN_CLASS, 0},
    {TOOLTIPS_CLASSW, tooltip_proc, ICC_BAR_CLASSES, CS_DBLCLKS},
    {WC_LISTVIEWW, listview_proc, ICC_LISTVIEW_CLASSES, CS_DBLCLKS},
    {PROGRESS_CLASSW, progress_proc, ICC_PROGRESS_CLASS, 0},
};

std::mutex& registration_lock() {
  static std::mutex m;
  return m;
}

void register_classes(DWORD icc) {
  std::lock_guard<std::mutex> g(registration_lock());
  for (const ClassEntry& c : kClasses) {
    if (!(icc & c.icc)) continue;
    WNDCLASSEXW have{};
    have.cbSize = sizeof have;
    if (GetClassInfoExW(nullptr, c.name, &have)) {
      if (have.lpfnWndProc == c.proc) continue;
      UnregisterClassW(c.name, nullptr);  // a stand-in of the window manager
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | c.style;
    wc.lpfnWndProc = c.proc;
    wc.cbWndExtra = kExtraBytes;
    wc.lpszClassName = c.name;
    RegisterClassExW(&wc);
  }
}

struct LoadRegistration {
  LoadRegistration() { register_classes(0xFFFFFFFF); }
} g_load_registration;

}  // namespace

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

LRESULT notify_to(HWND to, HWND from, UINT code, NMHDR* hdr) {
  if (!to) return 0;
  hdr->hwndFrom = from;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
  hdr->code = code;
  return SendMessageW(to, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

LRESULT notify_parent(HWND h, UINT code, NMHDR* hdr) { return notify_to(GetParent(h), h, code, hdr); }

std::u16string window_text(HWND h) {
  std::u16string t(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
  return t;
}

HGDIOBJ select_font(HDC dc, HFONT font) {
  return SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
}

HBRUSH parent_brush(HWND h, HDC dc) {
  HWND parent = GetParent(h);
  auto b = reinterpret_cast<HBRUSH>(
      parent ? SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)) : 0);
  return b ? b : GetSysColorBrush(COLOR_3DFACE);
}

void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void frame(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

void edge(HDC dc, const RECT& r, bool raised) {
  RECT e = r;
  DrawEdge(dc, &e, raised ? EDGE_RAISED : EDGE_SUNKEN, BF_RECT);
}

void text(HDC dc, const std::u16string& t, RECT r, UINT format, COLORREF c) {
  SetTextColor(dc, c);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, format);
}

}  // namespace comctl

EXTERN_C void WINAPI InitCommonControls(void) { comctl::register_classes(ICC_WIN95_CLASSES); }

EXTERN_C BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  comctl::register_classes(icc->dwICC);
  return TRUE;
}
