// The standard control classes as frames: each keeps its text and font, answers WM_GETDLGCODE
// as its kind does, and buttons keep a check state and tell their parent when clicked; edits
// take typed characters. Enough for the dialog manager and the test user; the full controls
// replace this file.
#include "wndstate.h"

#include <algorithm>
#include <string>

namespace {

// Extra bytes of every frame class.
constexpr int kFontSlot = 0;   // HFONT
constexpr int kStateSlot = 8;  // buttons: BST_* bits; edits: selection start
constexpr int kSelEndSlot = 12;
constexpr int kLimitSlot = 16;  // edits: the text limit (0: the default)
constexpr int kExtra = 24;

LONG get_slot(HWND h, int slot) { return GetWindowLongW(h, slot); }
void set_slot(HWND h, int slot, LONG v) { SetWindowLongW(h, slot, v); }

void notify(HWND h, WORD code) {
  if (!(GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) return;
  HWND parent = GetParent(h);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

// What every frame does with its font and the remaining messages.
LRESULT frame_default(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_SETFONT: SetWindowLongPtrW(h, kFontSlot, static_cast<LONG_PTR>(wp)); return 0;
    case WM_GETFONT: return GetWindowLongPtrW(h, kFontSlot);
    case WM_PAINT: user32::paint_frame(h); return 0;
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

// ---- Button --------------------------------------------------------------------------------

DWORD button_type(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; }

bool is_radio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool has_check(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         is_radio(type);
}

// Unchecks the other automatic radio buttons of h's group (from a WS_GROUP sibling to the next).
void uncheck_group(HWND h) {
  HWND first = h;
  for (HWND p = h; p; p = GetWindow(p, GW_HWNDPREV)) {
    first = p;
    if (GetWindowLongW(p, GWL_STYLE) & WS_GROUP) break;
  }
  for (HWND s = first; s; s = GetWindow(s, GW_HWNDNEXT)) {
    if (s != first && (GetWindowLongW(s, GWL_STYLE) & WS_GROUP)) break;
    if (s != h && button_type(s) == BS_AUTORADIOBUTTON) SendMessageW(s, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void click(HWND h) {
  if (GetFocus() != h) SetFocus(h);
  const DWORD type = button_type(h);
  const LONG state = get_slot(h, kStateSlot) & 3;
  if (type == BS_AUTOCHECKBOX) SendMessageW(h, BM_SETCHECK, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  else if (type == BS_AUTO3STATE) SendMessageW(h, BM_SETCHECK, (state + 1) % 3, 0);
  else if (type == BS_AUTORADIOBUTTON) {
    SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
    uncheck_group(h);
  }
  notify(h, BN_CLICKED);
}

LRESULT CALLBACK button_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  const DWORD type = button_type(h);
  switch (m) {
    case WM_GETDLGCODE:
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (is_radio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case BM_GETCHECK: return has_check(type) ? (get_slot(h, kStateSlot) & 3) : 0;
    case BM_SETCHECK: {
      if (!has_check(type)) return 0;
      LONG v = static_cast<LONG>(wp) & 3;
      if (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) v = BST_CHECKED;
      set_slot(h, kStateSlot, (get_slot(h, kStateSlot) & ~3) | v);
      return 0;
    }
    case BM_GETSTATE: return get_slot(h, kStateSlot);
    case BM_SETSTATE: {
      const LONG s = get_slot(h, kStateSlot);
      set_slot(h, kStateSlot, wp ? (s | BST_PUSHED) : (s & ~BST_PUSHED));
      return 0;
    }
    case BM_SETSTYLE: {
      const LONG style = GetWindowLongW(h, GWL_STYLE);
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFL) | (wp & 0xFFFF)));
      return 0;
    }
    case BM_CLICK: click(h); return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE) click(h);
      return 0;
    case WM_SETFOCUS: set_slot(h, kStateSlot, get_slot(h, kStateSlot) | BST_FOCUS); return 0;
    case WM_KILLFOCUS: set_slot(h, kStateSlot, get_slot(h, kStateSlot) & ~BST_FOCUS); return 0;
    default: return frame_default(h, m, wp, lp);
  }
}

// ---- Edit ----------------------------------------------------------------------------------

constexpr LONG kDefaultLimit = 30000;

std::u16string text_of(HWND h) {
  std::u16string t(size_t(GetWindowTextLengthW(h)) + 1, u'\0');
  t.resize(size_t(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
  return t;
}

void selection(HWND h, size_t len, size_t* s, size_t* e) {
  LONG a = get_slot(h, kStateSlot), b = get_slot(h, kSelEndSlot);
  if (a < 0) a = 0;
  if (b < a) b = a;
  *s = std::min(size_t(a), len);
  *e = std::min(size_t(b), len);
}

void set_selection(HWND h, size_t s, size_t e) {
  set_slot(h, kStateSlot, static_cast<LONG>(s));
  set_slot(h, kSelEndSlot, static_cast<LONG>(e));
}

void replace_selection(HWND h, const std::u16string& with, bool backspace) {
  std::u16string t = text_of(h);
  size_t s, e;
  selection(h, t.size(), &s, &e);
  if (backspace && s == e) {
    if (s == 0) return;
    s -= (s >= 2 && t[s - 2] == u'\r' && t[s - 1] == u'\n') ? 2 : 1;
  }
  LONG limit = get_slot(h, kLimitSlot);
  if (limit <= 0) limit = kDefaultLimit;
  if (t.size() - (e - s) + with.size() > size_t(limit)) return;
  t.replace(s, e - s, with);
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  set_selection(h, s + with.size(), s + with.size());
  notify(h, EN_UPDATE);
  notify(h, EN_CHANGE);
}

void type_char(HWND h, char16_t c) {
  const LONG style = GetWindowLongW(h, GWL_STYLE);
  if (style & ES_READONLY) return;
  if (c == u'\b') return replace_selection(h, u"", true);
  if (c == u'\r') {
    if (style & ES_MULTILINE) replace_selection(h, u"\r\n", false);
    return;
  }
  if (c < 0x20 && c != u'\t') return;
  if (c == u'\t' && !(style & ES_MULTILINE)) return;
  if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) return;
  if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  replace_selection(h, std::u16string(1, c), false);
}

LRESULT CALLBACK edit_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (GetWindowLongW(h, GWL_STYLE) & ES_MULTILINE) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_CHAR: type_char(h, static_cast<char16_t>(wp)); return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(h, m, wp, lp);
      set_selection(h, 0, 0);
      if (!(GetWindowLongW(h, GWL_STYLE) & ES_MULTILINE)) notify(h, EN_CHANGE);
      return r;
    }
    case EM_SETSEL: {
      const size_t len = size_t(GetWindowTextLengthW(h));
      const long s = static_cast<long>(static_cast<int>(wp)), e = static_cast<long>(static_cast<int>(lp));
      if (s < 0) {
        size_t a, b;
        selection(h, len, &a, &b);
        set_selection(h, b, b);  // no selection; the caret stays
        return 0;
      }
      size_t a = std::min(size_t(s), len), b = e < 0 ? len : std::min(size_t(e), len);
      if (b < a) std::swap(a, b);
      set_selection(h, a, b);
      return 0;
    }
    case EM_GETSEL: {
      size_t s, e;
      selection(h, size_t(GetWindowTextLengthW(h)), &s, &e);
      if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(s);
      if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(e);
      return MAKELONG(s, e);
    }
    case EM_LIMITTEXT: set_slot(h, kLimitSlot, static_cast<LONG>(wp)); return 0;
    case WM_SETFOCUS: notify(h, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notify(h, EN_KILLFOCUS); return 0;
    default: return frame_default(h, m, wp, lp);
  }
}

// ---- the other frames ----------------------------------------------------------------------

template <LRESULT kDlgCode>
LRESULT CALLBACK frame_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_GETDLGCODE) return kDlgCode;
  return frame_default(h, m, wp, lp);
}

struct Registration {
  Registration() {
    struct Cls {
      const char16_t* name;
      WNDPROC proc;
    } classes[] = {
        {u"Button", button_proc},
        {u"Edit", edit_proc},
        {u"Static", frame_proc<DLGC_STATIC>},
        {u"ListBox", frame_proc<DLGC_WANTARROWS | DLGC_WANTCHARS>},
        {u"ComboBox", frame_proc<DLGC_WANTARROWS | DLGC_WANTCHARS>},
        {u"ScrollBar", frame_proc<0>},
        // The common controls.
        {u"msctls_trackbar32", frame_proc<DLGC_WANTARROWS>},
        {u"msctls_progress32", frame_proc<0>},
        {u"msctls_updown32", frame_proc<0>},
        {u"msctls_statusbar32", frame_proc<0>},
        {u"msctls_hotkey32", frame_proc<DLGC_WANTCHARS | DLGC_WANTARROWS>},
        {u"SysListView32", frame_proc<DLGC_WANTARROWS | DLGC_WANTCHARS>},
        {u"SysTreeView32", frame_proc<DLGC_WANTARROWS | DLGC_WANTCHARS>},
        {u"SysTabControl32", frame_proc<DLGC_WANTARROWS>},
        {u"SysHeader32", frame_proc<0>},
        {u"SysLink", frame_proc<0>},
        {u"SysIPAddress32", frame_proc<DLGC_WANTCHARS | DLGC_WANTARROWS>},
        {u"SysDateTimePick32", frame_proc<DLGC_WANTARROWS | DLGC_WANTCHARS>},
        {u"SysAnimate32", frame_proc<0>},
        {u"ComboBoxEx32", frame_proc<DLGC_WANTARROWS | DLGC_WANTCHARS>},
        {u"ToolbarWindow32", frame_proc<0>},
        {u"tooltips_class32", frame_proc<0>},
        {u"RichEdit20W", edit_proc},
    };
    for (const Cls& c : classes) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_PARENTDC;
      wc.lpfnWndProc = c.proc;
      wc.cbWndExtra = kExtra;
      wc.lpszClassName = c.name;
      RegisterClassExW(&wc);
    }
  }
} g_registration;

}  // namespace
