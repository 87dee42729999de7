// Message boxes without a screen: each call is handed to the test user (who records it and may
// answer from a script) and is otherwise answered by the box's default button.
#include "dialog.h"

#include <winplat/wtext.h>

namespace {

// The buttons of each MB_TYPEMASK value, in the order they appear.
bool buttons_of(UINT type, std::vector<int>* out) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: *out = {IDOK}; return true;
    case MB_OKCANCEL: *out = {IDOK, IDCANCEL}; return true;
    case MB_ABORTRETRYIGNORE: *out = {IDABORT, IDRETRY, IDIGNORE}; return true;
    case MB_YESNOCANCEL: *out = {IDYES, IDNO, IDCANCEL}; return true;
    case MB_YESNO: *out = {IDYES, IDNO}; return true;
    case MB_RETRYCANCEL: *out = {IDRETRY, IDCANCEL}; return true;
    case MB_CANCELTRYCONTINUE: *out = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; return true;
    default: return false;
  }
}

}  // namespace

EXTERN_C int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  user32::MessageBoxCall call;
  if (!buttons_of(uType, &call.buttons)) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  call.owner = hWnd;
  call.text = lpText ? std::u16string(lpText) : std::u16string();
  call.caption = lpCaption ? std::u16string(lpCaption) : u"Error";  // Windows' caption for none
  call.flags = uType;
  // A right-to-left reading box is mirrored, as every box is in a right-to-left process; its
  // text then stands at the right, as MB_RIGHT puts it in any box.
  DWORD process_layout = 0;
  GetProcessDefaultLayout(&process_layout);
  if ((uType & MB_RTLREADING) || (process_layout & LAYOUT_RTL)) call.layout = LAYOUT_RTL;
  call.text_format = DT_WORDBREAK | (call.layout || (uType & MB_RIGHT) ? DT_RIGHT : DT_LEFT) |
                     (uType & MB_RTLREADING ? DT_RTLREADING : 0);
  // MB_DEFBUTTONn names the nth button; past the last button the first is the default.
  const size_t n = (uType & MB_DEFMASK) >> 8;
  call.default_button = call.buttons[n < call.buttons.size() ? n : 0];
  int answer = 0;
  if (auto hook = user32::message_box_hook()) answer = hook(call);
  for (int b : call.buttons)
    if (b == answer) return answer;
  return call.default_button;
}

EXTERN_C int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  const std::u16string text = lpText ? winplat::to_utf16(lpText) : std::u16string();
  const std::u16string caption = lpCaption ? winplat::to_utf16(lpCaption) : std::u16string();
  return MessageBoxW(hWnd, lpText ? text.c_str() : nullptr, lpCaption ? caption.c_str() : nullptr, uType);
}
