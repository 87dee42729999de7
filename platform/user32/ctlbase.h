// What the standard controls of user32 share: their extra bytes (font and a record of their
// own), how they tell their parent, and the pieces of painting they have in common.
#pragma once

#include <windows.h>
#include <winplat/windowrecords.h>

#include <string>

namespace user32::ctl {

// Extra bytes of every standard control class.
constexpr int kFontSlot = 0;    // HFONT
constexpr int kRecordSlot = 8;  // the control's own record (a pointer)
constexpr int kExtra = 16;

// The record of a control, made on WM_NCCREATE and deleted on WM_NCDESTROY, or by the window
// manager when the control's thread ends and takes the window with it (no message comes then).
template <class T>
T* record(HWND h) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(h, kRecordSlot));
}
template <class T>
T* make_record(HWND h) {
  T* r = new T;
  SetWindowLongPtrW(h, kRecordSlot, reinterpret_cast<LONG_PTR>(r));
  winplat::keep_with_window(h, r, [](void* p) { delete static_cast<T*>(p); });
  return r;
}
template <class T>
void drop_record(HWND h) {
  T* r = record<T>(h);
  if (r) winplat::let_go_with_window(h, r);
  delete r;
  SetWindowLongPtrW(h, kRecordSlot, 0);
}

inline DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// WM_COMMAND to the parent of a child control.
void notify(HWND h, int code);

std::u16string window_text(HWND h);

// WM_SETFONT / WM_GETFONT and the rest to DefWindowProcW.
LRESULT default_proc(HWND h, UINT m, WPARAM wp, LPARAM lp);

// Registers a class of the standard controls (global, double clicks, the shared extra bytes),
// with the system cursor the class shows over its client area (the arrow, the I-beam for edits).
void register_class(const char16_t* name, WNDPROC proc, LPCWSTR cursor = IDC_ARROW);

// Painting. A paint context begins painting, asks the parent for the brush of the control's kind
// (colour message WM_CTLCOLOR*), selects the control's font and sets the text colour the parent
// chose, greyed when the control is disabled.
class Paint {
 public:
  Paint(HWND h, UINT colour_message);
  ~Paint();
  Paint(const Paint&) = delete;
  Paint& operator=(const Paint&) = delete;
  HDC dc() const { return dc_; }
  HBRUSH brush() const { return brush_; }
  const RECT& client() const { return client_; }
  bool enabled() const { return enabled_; }

 private:
  HWND h_;
  PAINTSTRUCT ps_{};
  HDC dc_ = nullptr;
  HBRUSH brush_ = nullptr;
  RECT client_{};
  HGDIOBJ old_font_ = nullptr;
  bool enabled_ = true;
};

// The brush a parent gives for a colour message, or the default one.
HBRUSH control_brush(HWND h, HDC dc, UINT colour_message);
void draw_text(HDC dc, const std::u16string& t, RECT r, UINT format);
// The text of a static or a button: as the DC's colour says while enabled; disabled, embossed as
// the classic look draws it (a highlight one pixel down and to the right, the grey text over it).
void draw_label(HDC dc, const std::u16string& t, RECT r, UINT format, bool enabled);
// The height of a line of text in the control's font (WM_GETFONT), at least 1.
int font_line_height(HWND h);
// A sunken field border (edit, list, combo): a dark line outside a lighter one.
void draw_sunken(HDC dc, const RECT& r);
// A raised button face of the face colour; pressed shows it sunk.
void draw_raised(HDC dc, const RECT& r, bool pressed);
void fill(HDC dc, const RECT& r, int sys_colour);
void frame(HDC dc, const RECT& r, int sys_colour);

// Owner drawing: fills a DRAWITEMSTRUCT and sends WM_DRAWITEM to the control's parent.
void owner_draw(HWND h, HDC dc, UINT type, UINT item, UINT action, UINT state, const RECT& r, ULONG_PTR data);

// Where a person clicks to choose item `index` of a combo box's shown list, after scrolling the
// list so that the item is in view: the window showing the list (the combo box, or its pop-up)
// and the point in its client area; false for no such item or no list shown.
bool combo_item_point(HWND combo, int index, HWND* window, POINT* at);
// Where a person clicks to open or close a combo box's list.
bool combo_button_point(HWND combo, POINT* at);

// Where the middle of a scroll bar control's thumb is for a position (the test user drags it).
bool scroll_thumb_point(HWND bar, int pos, POINT* at);

// The placeholder classes of controls this module does not implement.
bool is_placeholder_proc(WNDPROC proc);

}  // namespace user32::ctl
