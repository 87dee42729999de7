// Message boxes without a screen. Each call lays its box out as a window the way Windows does:
// the icon at the top left (the top right of a mirrored box), the text beside it in the message
// font, the buttons in a row centred beneath it in the user's language, the box as large as these
// need and centred in the work area. The test user reads that window (and may look at it), records
// the call and may answer from a script; otherwise the box's default button answers. The box is
// never shown, since nobody else would read it and showing it would take the activation away from
// its owner; it is destroyed before the call returns.
#include "dialog.h"
#include "user32_res.h"

#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <algorithm>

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

LPCWSTR icon_of(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

// A button's text, user32's own in the user's language, as the resource loader picks it.
std::u16string button_text(int answer) {
  const WCHAR* p = nullptr;
  const int n = LoadStringW(GetModuleHandleW(u"user32.dll"), static_cast<UINT>(IDS_MB_BUTTON + answer - 1),
                            reinterpret_cast<LPWSTR>(&p), 0);
  return n > 0 && p ? std::u16string(p, static_cast<size_t>(n)) : std::u16string();
}

// The layout, in pixels: the margin around the contents, the gap between the icon and the text
// and between the text and the buttons, the buttons' height, least width, padding and gap.
constexpr int kMargin = 12, kIconGap = 12, kAboveButtons = 14;
constexpr int kButtonHeight = 23, kButtonMinWidth = 75, kButtonPadding = 10, kButtonGap = 6;
// Lines hold at most about this many average characters of the font, a measure read at a glance,
// unless the text would otherwise be taller than the work area.
constexpr int kLineChars = 70;
constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

HWND make_child(HWND box, LPCWSTR cls, const std::u16string& text, DWORD style, DWORD exstyle, int id, const RECT& r,
                HFONT font) {
  HWND h = CreateWindowExW(exstyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  if (h && font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

// The box's window for a call, hidden; null when it could not be made.
HWND make_box(const user32::MessageBoxCall& call, HFONT font) {
  const bool rtl_reading = (call.flags & MB_RTLREADING) != 0;
  const bool mirrored = (call.layout & LAYOUT_RTL) != 0;
  std::vector<int> buttons = call.buttons;
  if (call.flags & MB_HELP) buttons.push_back(IDHELP);
  const LPCWSTR icon_id = icon_of(call.flags);
  const int icon_w = icon_id ? GetSystemMetrics(SM_CXICON) : 0, icon_h = icon_id ? GetSystemMetrics(SM_CYICON) : 0;
  const int text_x = kMargin + (icon_id ? icon_w + kIconGap : 0);

  DWORD exstyle = WS_EX_DLGMODALFRAME | (mirrored ? WS_EX_LAYOUTRTL : 0) | ((call.flags & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, kBoxStyle, FALSE, exstyle);
  const int frame_w = frame.right - frame.left, frame_h = frame.bottom - frame.top;
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int work_w = work.right - work.left, work_h = work.bottom - work.top;

  HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ old_font = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const UINT format = DT_NOPREFIX | (rtl_reading ? DT_RTLREADING : 0);
  const LPCWSTR text = call.text.c_str();
  // The widest line as the text's own line breaks leave it; then broken between words within
  // the measure, or within the whole work area when the measure leaves it too tall.
  RECT natural{0, 0, 0, 0};
  DrawTextW(dc, text, -1, &natural, DT_CALCRECT | format);
  const int widest = std::max(1, work_w - frame_w - text_x - kMargin);
  const int room = std::max(0, work_h - frame_h - 2 * kMargin - kAboveButtons - kButtonHeight);
  auto lines_at = [&](int width) {
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | format);
    return SIZE{std::min<LONG>(std::max<LONG>(r.right, width), widest), r.bottom};
  };
  SIZE text_size = lines_at(std::min<int>({static_cast<int>(natural.right), kLineChars * tm.tmAveCharWidth, widest}));
  if (text_size.cy > room) text_size = lines_at(widest);
  // Taller still: the text is cut at the work area's bottom, the buttons stay.
  text_size.cy = std::min<LONG>(text_size.cy, room);

  int button_w = kButtonMinWidth;
  for (int b : buttons) {
    RECT r{0, 0, 0, 0};
    const std::u16string t = button_text(b);
    DrawTextW(dc, t.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    button_w = std::max<int>(button_w, r.right + 2 * kButtonPadding);
  }
  SelectObject(dc, old_font);
  DeleteDC(dc);

  const int n = static_cast<int>(buttons.size());
  const int row_w = n * button_w + (n - 1) * kButtonGap;
  const int content_h = std::max<int>(icon_h, text_size.cy);
  const int client_w = std::min(std::max(text_x + text_size.cx + kMargin, row_w + 2 * kMargin), work_w - frame_w);
  const int buttons_y = kMargin + content_h + kAboveButtons;
  const int client_h = buttons_y + kButtonHeight + kMargin;
  const int w = client_w + frame_w, h = client_h + frame_h;
  HWND box = CreateWindowExW(exstyle, u"#32770", call.caption.c_str(), kBoxStyle, work.left + (work_w - w) / 2,
                             work.top + std::max(0, (work_h - h) / 2), w, h, call.owner, nullptr, nullptr, nullptr);
  if (!box) return nullptr;
  SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  if (icon_id) {
    HWND icon = make_child(box, u"Static", u"", SS_ICON, 0, winplat::testuser::kMessageBoxIcon,
                           RECT{kMargin, kMargin, kMargin + icon_w, kMargin + icon_h}, nullptr);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon_id)), 0);
  }
  // A text shorter than the icon stands level with its middle. MB_RIGHT puts it at the right;
  // a mirrored box's text stands at the right in any case, where its left edge lies.
  const int text_y = kMargin + (text_size.cy < icon_h ? (icon_h - text_size.cy) / 2 : 0);
  const DWORD align = !mirrored && (call.flags & MB_RIGHT) ? SS_RIGHT : SS_LEFT;
  make_child(box, u"Static", call.text, align | SS_NOPREFIX, rtl_reading ? WS_EX_RTLREADING : 0,
             winplat::testuser::kMessageBoxText, RECT{text_x, text_y, client_w - kMargin, text_y + text_size.cy}, font);
  int x = (client_w - row_w) / 2;
  for (int b : buttons) {
    const DWORD kind = b == call.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    make_child(box, u"Button", button_text(b), kind | WS_TABSTOP, 0, b, RECT{x, buttons_y, x + button_w, buttons_y + kButtonHeight},
               font);
    x += button_w + kButtonGap;
  }
  return box;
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
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  call.box = make_box(call, font);
  int answer = 0;
  if (auto hook = user32::message_box_hook()) answer = hook(call);
  if (call.box) DestroyWindow(call.box);
  DeleteObject(font);
  for (int b : call.buttons)
    if (b == answer) return answer;
  return call.default_button;
}

EXTERN_C int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  const std::u16string text = lpText ? winplat::to_utf16(lpText) : std::u16string();
  const std::u16string caption = lpCaption ? winplat::to_utf16(lpCaption) : std::u16string();
  return MessageBoxW(hWnd, lpText ? text.c_str() : nullptr, lpCaption ? caption.c_str() : nullptr, uType);
}
