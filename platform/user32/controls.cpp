// What the standard controls share, and frames for the common control classes until their
// module registers them: each frame keeps its text and font and paints itself, so that a dialog
// naming such a class still opens. A module that registers one of these classes replaces its
// frame (RegisterClassExW asks is_placeholder_proc).
#include "ctlbase.h"
#include "wndstate.h"

#include <string>

namespace user32::ctl {

// WM_COMMAND packs the control's id in the low word and the code in the high word: id 100 with
// code 0x0300 gives 0x03000064. The style test comes first because GetParent of a popup answers
// its owner, which must not receive the command. The message is sent, not posted, so the parent
// has handled it before this returns.
void notify(HWND h, int code) {
  if (!(style_of(h) & WS_CHILD)) return;
  HWND parent = GetParent(h);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), static_cast<WORD>(code)), reinterpret_cast<LPARAM>(h));
}

std::u16string window_text(HWND h) {
  // One unit more than the length leaves room for the terminator. For "abc" the buffer holds 4,
  // GetWindowTextW answers 3, and the resize cuts the terminator off again.
  std::u16string t(size_t(GetWindowTextLengthW(h)) + 1, u'\0');
  t.resize(size_t(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
  return t;
}

LRESULT default_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_SETFONT:
      // Only the handle is kept: nothing here deletes the font, neither the old one nor the new.
      SetWindowLongPtrW(h, kFontSlot, static_cast<LONG_PTR>(wp));
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return GetWindowLongPtrW(h, kFontSlot);
    // Paint greys the text of a disabled control, so a change of state needs a repaint.
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

void register_class(const char16_t* name, WNDPROC proc, LPCWSTR cursor) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kExtra;
  wc.hCursor = LoadCursorW(nullptr, cursor);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

namespace {

// The dialog code is part of the function's type, so each code has its own procedure and the
// window need not store it.
template <LRESULT kDlgCode>
LRESULT CALLBACK frame_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_GETDLGCODE) return kDlgCode;
  if (m == WM_PAINT) {
    paint_frame(h);
    return 0;
  }
  if (m == WM_SETTEXT) {
    // The default procedure stores the new text first; the repaint then reads it back through
    // window_text.
    const LRESULT r = DefWindowProcW(h, m, wp, lp);
    InvalidateRect(h, nullptr, TRUE);
    return r;
  }
  return default_proc(h, m, wp, lp);
}

// Index 0 wants no keys, 1 the arrows, 2 arrows and characters. is_placeholder_proc searches this
// same table, so a frame procedure used outside it would not be recognised as a placeholder.
constexpr WNDPROC kFrameProcs[] = {frame_proc<0>, frame_proc<DLGC_WANTARROWS>,
                                   frame_proc<DLGC_WANTARROWS | DLGC_WANTCHARS>};

struct Registration {
  Registration() {
    struct Cls {
      const char16_t* name;
      WNDPROC proc;
    } classes[] = {
        {u"msctls_trackbar32", kFrameProcs[1]},
        {u"msctls_progress32", kFrameProcs[0]},
        {u"msctls_updown32", kFrameProcs[0]},
        {u"msctls_statusbar32", kFrameProcs[0]},
        {u"msctls_hotkey32", kFrameProcs[2]},
        {u"SysListView32", kFrameProcs[2]},
        {u"SysTreeView32", kFrameProcs[2]},
        {u"SysTabControl32", kFrameProcs[1]},
        {u"SysHeader32", kFrameProcs[0]},
        {u"SysLink", kFrameProcs[0]},
        {u"SysIPAddress32", kFrameProcs[2]},
        {u"SysDateTimePick32", kFrameProcs[2]},
        {u"SysAnimate32", kFrameProcs[0]},
        {u"ComboBoxEx32", kFrameProcs[2]},
        {u"ToolbarWindow32", kFrameProcs[0]},
        {u"tooltips_class32", kFrameProcs[0]},
    };
    for (const Cls& c : classes) register_class(c.name, c.proc);
  }
} g_registration;

}  // namespace

bool is_placeholder_proc(WNDPROC proc) {
  for (WNDPROC p : kFrameProcs)
    if (p == proc) return true;
  return false;
}

}  // namespace user32::ctl
