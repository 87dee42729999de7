// The dialog manager's own records, shared by the files of user32 that build and drive dialogs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace user32 {

// a * b / c rounded to the nearest integer, halves away from zero.
inline int mul_div(int a, int b, int c) { return MulDiv(a, b, c); }

// A class, menu or title field of a template: none, an ordinal, or a string.
struct NameOrOrdinal {
  bool present = false;
  bool ordinal = false;
  WORD value = 0;
  std::u16string text;
};

struct DialogItem {
  DWORD help_id = 0, exstyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  NameOrOrdinal cls, title;
  const BYTE* data = nullptr;  // creation data inside the template, or null
  WORD data_size = 0;
};

struct DialogTemplate {
  bool extended = false;
  DWORD help_id = 0, exstyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu, cls, title;
  bool has_font = false;
  WORD point_size = 0, weight = 0;
  BYTE italic = 0, charset = 0;
  std::u16string face;
  std::vector<DialogItem> items;
};

// Reads a DLGTEMPLATE or DLGTEMPLATEEX of `size` bytes (SIZE_MAX when the caller gave no size),
// checking every field, count and string against it. False with ERROR_INVALID_DATA when the
// template is damaged.
bool parse_dialog_template(const void* data, size_t size, DialogTemplate* out);

// What the dialog manager keeps for each dialog it created.
struct DialogInfo {
  HFONT font = nullptr;
  bool own_font = false;
  int base_x = 8, base_y = 16;  // dialog base units of the dialog's font
  int def_id = 0;
  HWND saved_focus = nullptr;
  bool disabled_owner = false;  // a modal dialog that disabled its owner enables it again
  bool ended = false;
  INT_PTR result = 0;
  HWND owner = nullptr;
};

// The record of a dialog; null for a window the dialog manager did not create.
std::shared_ptr<DialogInfo> dialog_info(HWND h);
std::shared_ptr<DialogInfo> checked_dialog(HWND h);  // the same, setting the last error for none

// The test user's turn in a modal loop of this thread that has nothing to do: true when it
// acted (the loop looks at its queue again); otherwise *deadline is the platform-clock time at
// which it wants its next turn (kNoDeadline for none).
using ModalIdleHook = bool (*)(HWND dialog, uint64_t* deadline);
void set_modal_idle_hook(ModalIdleHook hook);
bool modal_idle(HWND dialog, uint64_t* deadline);

// The answer the test user gives a message box, or 0 to leave it to the default button.
struct MessageBoxCall {
  HWND owner;
  std::u16string text, caption;
  UINT flags;
  std::vector<int> buttons;  // in order, without the Help button
  int default_button;
  // How the box is laid out: LAYOUT_RTL for a mirrored box (its buttons and icon from the
  // right), and its text's DT_ flags as a person sees them (DT_RIGHT: standing at the right).
  DWORD layout = 0;
  UINT text_format = DT_LEFT;
  // The box's window as it is laid out, hidden, while the call lasts (winplat/testuser.h).
  HWND box = nullptr;
};
using MessageBoxHook = int (*)(const MessageBoxCall& call);
void set_message_box_hook(MessageBoxHook hook);
MessageBoxHook message_box_hook();

// Moves the focus to a control as the dialog's keyboard does: an edit control's text is
// selected, and a push button getting the focus shows itself as the default.
void dialog_set_focus(HWND dialog, HWND control);

// The control that gets the focus by default: the first visible, enabled WS_TABSTOP control, or
// without one the first control that is visible and enabled; null for none.
HWND default_focus(HWND dialog);

// IsDialogMessageW without the message filter (the modal loop calls the filter itself).
BOOL dialog_message(HWND dialog, MSG* msg, bool call_filter);

}  // namespace user32
