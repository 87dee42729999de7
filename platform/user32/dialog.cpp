// The dialog manager: dialogs from templates, the dialog class and its window procedure, modal
// loops, EndDialog and dialog units.
#include "dialog.h"

#include "wndstate.h"

#include <winplat/clock.h>
#include <winplat/modules.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

std::map<HWND, std::shared_ptr<user32::DialogInfo>>& dialogs() {
  static auto* m = new std::map<HWND, std::shared_ptr<user32::DialogInfo>>;
  return *m;
}

user32::ModalIdleHook g_idle_hook = nullptr;
user32::MessageBoxHook g_box_hook = nullptr;

// The letters whose average width is the horizontal base unit.
const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The dialog base units of a font, as Windows measures them: the horizontal unit is the average
// width of the 52 letters, rounded ((cx / 26 + 1) / 2), the vertical unit the font's height
// (tmHeight), both on a screen-compatible memory DC. A font that cannot be measured leaves the
// system font's units in place.
void base_units(HFONT font, int* bx, int* by) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  SIZE size{};
  const bool ok = GetTextMetricsW(dc, &tm) && GetTextExtentPoint32W(dc, kLetters, 52, &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  if (ok && tm.tmHeight > 0) {
    *bx = std::max<int>(1, (size.cx / 26 + 1) / 2);
    *by = tm.tmHeight;
  }
}

bool special_result(UINT m) {
  return (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) || m == WM_INITDIALOG || m == 0x0039 /*WM_COMPAREITEM*/ ||
         m == 0x002E /*WM_VKEYTOITEM*/ || m == 0x002F /*WM_CHARTOITEM*/ || m == 0x0037 /*WM_QUERYDRAGICON*/;
}

bool is_descendant(HWND parent, HWND h) { return h && parent && IsChild(parent, h); }

LPCWSTR standard_class(WORD ordinal) {
  switch (ordinal) {
    case 0x0080: return u"Button";
    case 0x0081: return u"Edit";
    case 0x0082: return u"Static";
    case 0x0083: return u"ListBox";
    case 0x0084: return u"ScrollBar";
    case 0x0085: return u"ComboBox";
    default: return MAKEINTRESOURCEW(ordinal);
  }
}

LPCWSTR name_arg(const user32::NameOrOrdinal& n, LPCWSTR none) {
  if (!n.present) return none;
  if (n.ordinal) return MAKEINTRESOURCEW(n.value);
  return n.text.c_str();
}

struct DialogClass {
  DialogClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"#32770";
    RegisterClassExW(&wc);
  }
} g_dialog_class;

// The window a popup made with this parent is owned by: the parent's top-level window.
HWND owner_of(HWND parent) {
  HWND top = parent;
  while (top && (GetWindowLongW(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  return top;
}

// Makes the dialog window, its controls and its first focus for a parsed template.
HWND make_dialog(HINSTANCE inst, const user32::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                 const std::shared_ptr<user32::DialogInfo>& info) {
  using namespace user32;
  if (t.has_font) {
    LOGFONTW lf{};
    lf.lfHeight = -mul_div(t.point_size, USER_DEFAULT_SCREEN_DPI, 72);
    lf.lfWeight = t.weight;
    lf.lfItalic = t.italic ? TRUE : FALSE;
    lf.lfCharSet = t.extended ? t.charset : DEFAULT_CHARSET;
    std::u16string face = t.face;
    // DS_SHELLFONT asks for the shell's dialog face, which "MS Shell Dlg 2" names.
    // (The classic template knows no DS_SHELLFONT.)
    if (t.extended && (t.style & DS_SHELLFONT) == DS_SHELLFONT && winplat::equal_nocase(face.c_str(), u"MS Shell Dlg"))
      face = u"MS Shell Dlg 2";
    const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face.data(), n * sizeof(char16_t));
    info->font = CreateFontIndirectW(&lf);
    info->own_font = info->font != nullptr;
    if (info->font) base_units(info->font, &info->base_x, &info->base_y);
  }
  const int bx = info->base_x, by = info->base_y;
  DWORD style = t.style & ~WS_VISIBLE;
  DWORD exstyle = t.exstyle;
  if (t.style & DS_MODALFRAME) exstyle |= WS_EX_DLGMODALFRAME;
  if (t.style & DS_CONTEXTHELP) exstyle |= WS_EX_CONTEXTHELP;  // the caption's help button
  if (t.style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exstyle |= WS_EX_CONTROLPARENT;
  }
  RECT r{0, 0, mul_div(t.cx, bx, 4), mul_div(t.cy, by, 8)};
  AdjustWindowRectEx(&r, style, FALSE, exstyle);
  const int width = r.right - r.left, height = r.bottom - r.top;
  POINT at{mul_div(t.x, bx, 4), mul_div(t.y, by, 8)};
  if (t.style & (DS_CENTER | DS_CENTERMOUSE)) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    at = POINT{work.left + (work.right - work.left - width) / 2, work.top + (work.bottom - work.top - height) / 2};
  } else if (!(style & WS_CHILD) && parent && !(t.style & DS_ABSALIGN)) {
    ClientToScreen(parent, &at);  // a popup dialog is placed from its owner's client area
  }
  HWND dlg = CreateWindowExW(exstyle, name_arg(t.cls, u"#32770"), name_arg(t.title, u""), style, at.x, at.y, width,
                             height, parent, nullptr, inst, reinterpret_cast<LPVOID>(param));
  if (!dlg) {
    if (info->own_font) DeleteObject(info->font);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    dialogs()[dlg] = info;
  }
  info->owner = GetWindow(dlg, GW_OWNER);
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (info->font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);

  for (const DialogItem& item : t.items) {
    if (!IsWindow(dlg)) return nullptr;
    LPCWSTR cls = item.cls.ordinal ? standard_class(item.cls.value) : item.cls.text.c_str();
    // Dialogs have the 3-D look: a control's plain border becomes a sunken client edge.
    DWORD style = item.style | WS_CHILD, exstyle = item.exstyle | WS_EX_NOPARENTNOTIFY;
    if (style & WS_BORDER) {
      style &= ~WS_BORDER;
      exstyle |= WS_EX_CLIENTEDGE;
    }
    HWND ctl = CreateWindowExW(exstyle, cls, name_arg(item.title, u""), style, mul_div(item.x, bx, 4), mul_div(item.y, by, 8),
                               mul_div(item.cx, bx, 4), mul_div(item.cy, by, 8), dlg,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), inst,
                               const_cast<BYTE*>(item.data));
    if (!ctl) {
      if (t.style & DS_NOFAILCREATE) continue;
      const DWORD error = GetLastError();
      DestroyWindow(dlg);
      SetLastError(error ? error : ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (info->font) SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
    if (!info->def_id && (SendMessageW(ctl, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
      info->def_id = static_cast<int>(item.id);
  }
  if (!IsWindow(dlg)) return nullptr;

  const LRESULT focus_it =
      SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(default_focus(dlg)), param);
  if (!IsWindow(dlg)) return nullptr;
  // Answered TRUE, the default focus is looked for again: the procedure may have disabled or
  // hidden that control, or checked another radio button, which moves the group's tab stop.
  HWND first = focus_it ? default_focus(dlg) : nullptr;
  if (first) {
    if (IsWindowVisible(dlg)) {
      dialog_set_focus(dlg, first);
    } else {
      // The control gets the focus when the dialog is shown and activated.
      if (SendMessageW(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(first, EM_SETSEL, 0, -1);
      info->saved_focus = first;
    }
  }
  if ((t.style & WS_VISIBLE) && !IsWindowVisible(dlg) && !info->ended) ShowWindow(dlg, SW_SHOWNORMAL);
  return IsWindow(dlg) ? dlg : nullptr;
}

// Creates the dialog of a parsed template; null with the last error set on failure. A modal
// dialog disables its owner before it is created, so that WM_INITDIALOG already sees the owner
// disabled; the owner is enabled again when the dialog cannot be made.
HWND create_dialog(HINSTANCE inst, const user32::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                   bool modal = false) {
  using namespace user32;
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto info = std::make_shared<DialogInfo>();
  HWND disabled = modal && !(t.style & WS_CHILD) ? owner_of(parent) : nullptr;
  if (disabled && IsWindowEnabled(disabled)) {
    EnableWindow(disabled, FALSE);
    info->disabled_owner = true;
  } else {
    disabled = nullptr;
  }
  HWND dlg = make_dialog(inst, t, parent, proc, param, info);
  if (!dlg && disabled && IsWindow(disabled)) EnableWindow(disabled, TRUE);
  return dlg;
}

// How far a template in memory may reach: to the end of the module image it lies in (a template
// the caller took from LoadResource), else as far as the caller's memory goes, which is trusted.
size_t template_limit(HINSTANCE inst, const void* p) {
  const unsigned char* image = nullptr;
  size_t size = 0;
  const auto* at = static_cast<const unsigned char*>(p);
  for (HMODULE m : {static_cast<HMODULE>(inst), GetModuleHandleW(nullptr)}) {
    if (winplat::module_image(m, &image, &size) && at >= image && at < image + size)
      return static_cast<size_t>(image + size - at);
  }
  return SIZE_MAX;
}

// Finds, checks and reads a template resource.
bool load_template(HINSTANCE inst, LPCWSTR name, user32::DialogTemplate* t) {
  HRSRC res = FindResourceW(inst, name, RT_DIALOG);
  if (!res) return false;
  HGLOBAL mem = LoadResource(inst, res);
  const void* p = mem ? LockResource(mem) : nullptr;
  if (!p) return false;
  return user32::parse_dialog_template(p, SizeofResource(inst, res), t);
}

INT_PTR run_modal(HWND dlg) {
  using namespace user32;
  auto info = dialog_info(dlg);
  if (!info) return -1;
  HWND owner = info->owner;
  const bool idle_messages = !(GetWindowLongW(dlg, GWL_STYLE) & DS_NOIDLEMSG);
  bool quit = false;
  WPARAM quit_code = 0;
  // A dialog whose template is not visible is shown when its queue first runs empty: what the
  // procedure posted from WM_INITDIALOG is handled before the dialog appears.
  bool shown = IsWindowVisible(dlg);
  // A timer due again before the queue ran dry counts as the idle moment, so that the test
  // user's steps, a person's input, come before paints and timers as Windows' input does.
  winplat::testuser::MessageTurns turns;
  while (!info->ended && IsWindow(dlg)) {
    MSG msg;
    if (turns.next(&msg)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quit_code = msg.wParam;
        break;
      }
      if (!CallMsgFilterW(&msg, MSGF_DIALOGBOX) && !dialog_message(dlg, &msg, false)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      continue;
    }
    turns.turn_taken();
    if (!shown) {
      shown = true;
      if (!IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);
      continue;
    }
    if (idle_messages && owner && IsWindow(owner))
      SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dlg));
    if (info->ended || !IsWindow(dlg)) break;
    uint64_t deadline = winplat::kNoDeadline;
    if (modal_idle(dlg, &deadline)) continue;
    DWORD timeout = INFINITE;
    if (deadline != winplat::kNoDeadline) {
      const uint64_t now = winplat::clock_ticks_ms();
      timeout = deadline <= now ? 0 : static_cast<DWORD>(std::min<uint64_t>(deadline - now, INFINITE - 1));
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  const INT_PTR result = quit ? 0 : info->result;
  if (info->disabled_owner && owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (owner && IsWindowVisible(owner)) ShowWindow(owner, SW_SHOW);  // the owner is active again
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
  return result;
}

// A modal dialog from the template `read` gives: 0 for an invalid owner, -1 when the dialog
// cannot be made, else the result of its loop.
template <class Read>
INT_PTR dialog_box(HINSTANCE inst, HWND parent, DLGPROC proc, LPARAM param, Read read) {
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  HWND dlg = nullptr;
  {
    // Only the creation reads the template: the loop's frame holds none of it (a thread that
    // ends in the loop never unwinds it).
    user32::DialogTemplate t;
    if (!read(&t)) return -1;
    dlg = create_dialog(inst, t, parent, proc, param, true);
  }
  return dlg ? run_modal(dlg) : -1;
}

}  // namespace

namespace user32 {

std::shared_ptr<DialogInfo> dialog_info(HWND h) {
  std::lock_guard<std::mutex> g(winplat::wait_mutex());
  auto it = dialogs().find(h);
  if (it == dialogs().end() || !find(h)) return nullptr;
  return it->second;
}

// The record of a dialog, or null with ERROR_INVALID_WINDOW_HANDLE for a handle that is no
// window and ERROR_WINDOW_NOT_DIALOG for a window the dialog manager did not create.
std::shared_ptr<DialogInfo> checked_dialog(HWND h) {
  if (!IsWindow(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto info = dialog_info(h);
  if (!info) SetLastError(ERROR_WINDOW_NOT_DIALOG);
  return info;
}

void set_modal_idle_hook(ModalIdleHook hook) { g_idle_hook = hook; }
bool modal_idle(HWND dialog, uint64_t* deadline) { return g_idle_hook && g_idle_hook(dialog, deadline); }
void set_message_box_hook(MessageBoxHook hook) { g_box_hook = hook; }
MessageBoxHook message_box_hook() { return g_box_hook; }

void dialog_set_focus(HWND dialog, HWND control) {
  if (!control || !IsWindow(control)) return;
  const LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
  // A push button with the focus is the one Enter presses, so it shows itself as the default;
  // elsewhere the dialog's default button does. No other push button keeps the look.
  auto info = dialog_info(dialog);
  if (info) {
    HWND def = info->def_id ? GetDlgItem(dialog, info->def_id) : nullptr;
    HWND want = (code & DLGC_UNDEFPUSHBUTTON) || (code & DLGC_DEFPUSHBUTTON) ? control : def;
    std::vector<HWND> all;
    EnumChildWindows(dialog, [](HWND h, LPARAM p) -> BOOL {
      reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&all));
    for (HWND h : all)
      if (h != want && (SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
        SendMessageW(h, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (want && (SendMessageW(want, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
      SendMessageW(want, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    info->saved_focus = control;
  }
  SetFocus(control);
}

}  // namespace user32

using namespace user32;

EXTERN_C HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  DialogTemplate t;
  if (!parse_dialog_template(lpTemplate, template_limit(hInstance, lpTemplate), &t)) return nullptr;
  return create_dialog(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

EXTERN_C HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                        DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  DialogTemplate t;
  if (!load_template(hInstance, lpTemplateName, &t)) return nullptr;
  return create_dialog(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

EXTERN_C INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                                HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return dialog_box(hInstance, hWndParent, lpDialogFunc, dwInitParam,
                    [&](DialogTemplate* t) {
                      return parse_dialog_template(hDialogTemplate, template_limit(hInstance, hDialogTemplate), t);
                    });
}

EXTERN_C INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                        DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return dialog_box(hInstance, hWndParent, lpDialogFunc, dwInitParam,
                    [&](DialogTemplate* t) { return load_template(hInstance, lpTemplateName, t); });
}

EXTERN_C BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  auto info = checked_dialog(hDlg);
  if (!info) return FALSE;
  info->ended = true;
  info->result = nResult;
  if (info->disabled_owner && info->owner && IsWindow(info->owner)) EnableWindow(info->owner, TRUE);
  ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}

EXTERN_C LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Reading and clearing the dialog's fields must not disturb the caller's last error.
  const DWORD error = GetLastError();
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
  if (proc) SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
  SetLastError(error);
  if (proc) {
    const INT_PTR r = proc(hDlg, Msg, wParam, lParam);
    if (r) {
      if (special_result(Msg)) return r;
      return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : 0;
    }
  }
  if (!IsWindow(hDlg)) return 0;
  auto info = dialog_info(hDlg);
  switch (Msg) {
    case WM_INITDIALOG: return 0;
    case WM_CLOSE: {
      // Closing a dialog is a click on its Cancel button, unless that button is disabled.
      HWND cancel = GetDlgItem(hDlg, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID:
      return info && info->def_id ? MAKELONG(info->def_id, DC_HASDEFID) : 0;
    case DM_SETDEFID: {
      if (!info) return FALSE;
      HWND old = info->def_id ? GetDlgItem(hDlg, info->def_id) : nullptr;
      HWND now = GetDlgItem(hDlg, static_cast<int>(wParam));
      if (old && old != now && (SendMessageW(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
        SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (now && (SendMessageW(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
        SendMessageW(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      info->def_id = static_cast<int>(wParam);
      return TRUE;
    }
    case DM_REPOSITION: return 0;
    case WM_NEXTDLGCTL: {
      HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0 ? TRUE : FALSE);
      if (target && is_descendant(hDlg, target)) dialog_set_focus(hDlg, target);
      return 0;
    }
    case WM_ACTIVATE:
      if (!info) break;
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (is_descendant(hDlg, focus)) info->saved_focus = focus;
        return 0;
      }
      if (info->saved_focus && is_descendant(hDlg, info->saved_focus) && IsWindowEnabled(info->saved_focus)) {
        if (GetFocus() != info->saved_focus) SetFocus(info->saved_focus);
        return 0;
      }
      {
        // No control had the focus (WM_INITDIALOG declined it): none gets it now either, and
        // the focus of another window does not stay behind.
        HWND focus = GetFocus();
        if (focus && focus != hDlg && !is_descendant(hDlg, focus)) SetFocus(nullptr);
      }
      return 0;
    case WM_SETFOCUS: {
      // The focus given to the dialog goes on to the control that last had it, else to the
      // first tab stop; with no control to take it the dialog keeps it.
      if (!info) break;
      HWND to = info->saved_focus;
      if (!to || !is_descendant(hDlg, to) ||
          (GetWindowLongW(to, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE)
        to = default_focus(hDlg);
      if (to) dialog_set_focus(hDlg, to);
      return 0;
    }
    case WM_SHOWWINDOW:
      if (info && !wParam) {
        HWND focus = GetFocus();
        if (is_descendant(hDlg, focus)) info->saved_focus = focus;
      }
      break;
    case WM_ERASEBKGND: {
      // A dialog's background is the brush its procedure answers WM_CTLCOLORDLG with.
      HDC dc = reinterpret_cast<HDC>(wParam);
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg)));
      if (!dc || !brush) return 0;
      RECT c;
      GetClientRect(hDlg, &c);
      FillRect(dc, &c, brush);
      return 1;
    }
    case WM_GETFONT: return info ? reinterpret_cast<LRESULT>(info->font) : 0;
    case WM_SETFONT: return 0;
    case WM_NCDESTROY: {
      std::shared_ptr<DialogInfo> gone;
      {
        std::lock_guard<std::mutex> g(winplat::wait_mutex());
        auto it = dialogs().find(hDlg);
        if (it != dialogs().end()) {
          gone = it->second;
          dialogs().erase(it);
        }
      }
      if (gone && gone->own_font) DeleteObject(gone->font);
      break;
    }
    default: break;
  }
  return DefWindowProcW(hDlg, Msg, wParam, lParam);
}

EXTERN_C BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  auto info = checked_dialog(hDlg);
  if (info && !lpRect) SetLastError(ERROR_INVALID_PARAMETER);
  if (!info || !lpRect) return FALSE;
  const RECT r = *lpRect;
  *lpRect = RECT{mul_div(r.left, info->base_x, 4), mul_div(r.top, info->base_y, 8), mul_div(r.right, info->base_x, 4),
                 mul_div(r.bottom, info->base_y, 8)};
  return TRUE;
}

EXTERN_C LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(8, 16); }
