// The keyboard of dialogs (IsDialogMessageW, tab and group order) and the functions that reach
// a dialog's controls by identifier.
#include "dialog.h"

#include <winplat/wtext.h>

#include <climits>
#include <string>
#include <vector>

namespace {

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// By the control's own styles: a dialog not shown yet still has a tab order.
bool usable(HWND h) { return (style_of(h) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }

// The dialog's controls in order; a visible, enabled child with WS_EX_CONTROLPARENT is not a
// control itself but its own controls are, in its place.
void collect(HWND parent, std::vector<HWND>* out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if ((GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && usable(c)) {
      collect(c, out);
    } else {
      out->push_back(c);
    }
  }
}

std::vector<HWND> controls_of(HWND dlg) {
  std::vector<HWND> v;
  collect(dlg, &v);
  return v;
}

// Steps from index `from` (size() for "before the start") through the list cyclically and
// returns the first control for which `take` holds, not counting the start itself.
template <class Take>
HWND step(const std::vector<HWND>& list, size_t from, bool backwards, Take take) {
  const size_t n = list.size();
  if (n == 0) return nullptr;
  for (size_t k = 1; k <= n; ++k) {
    size_t i;
    if (from >= n) i = backwards ? n - k : k - 1;
    else i = backwards ? (from + n - k) % n : (from + k) % n;
    if (i == from) continue;
    if (take(list[i])) return list[i];
  }
  return nullptr;
}

// A window inside a control (a combo box's edit) stands for that control.
size_t index_of(const std::vector<HWND>& list, HWND h) {
  for (HWND w = h; w && (style_of(w) & WS_CHILD); w = GetParent(w))
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == w) return i;
  return list.size();
}

bool shift_down() { return GetKeyState(VK_SHIFT) < 0; }

// Enter and Esc press a button by identifier: the dialog hears of the click unless that button
// exists and is disabled.
void press(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  if (ctl && !IsWindowEnabled(ctl)) return;
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

// The mnemonic of a control's text: the character after a single '&' ("&&" is a plain '&'),
// upper-cased; 0 for none. Controls that take characters themselves and statics drawn without
// prefixes have none.
char16_t mnemonic_of(HWND c) {
  const LRESULT code = SendMessageW(c, WM_GETDLGCODE, 0, 0);
  if (code & (DLGC_WANTCHARS | DLGC_HASSETSEL)) return 0;
  if ((code & DLGC_STATIC) && (style_of(c) & SS_NOPREFIX)) return 0;
  std::u16string t(size_t(GetWindowTextLengthW(c)) + 1, u'\0');
  t.resize(size_t(GetWindowTextW(c, t.data(), static_cast<int>(t.size()))));
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != u'&') continue;
    if (t[i + 1] == u'&') {
      ++i;
      continue;
    }
    return winplat::upcase(t[i + 1]);
  }
  return 0;
}

bool is_label(HWND c) {
  const LRESULT code = SendMessageW(c, WM_GETDLGCODE, 0, 0);
  return (code & DLGC_STATIC) || ((code & DLGC_BUTTON) && (style_of(c) & BS_TYPEMASK) == BS_GROUPBOX);
}

// A mnemonic typed in the dialog: the next control after the focus whose text carries it acts as
// if chosen. A label (static or group box) passes the focus to the next control after it that is
// no label; a push button is clicked; a check box or radio button takes the focus and is
// clicked; any other control takes the focus. False when no control has the mnemonic.
bool take_mnemonic(HWND dlg, HWND focus, char16_t ch) {
  const char16_t want = winplat::upcase(ch);
  if (!want) return false;
  const std::vector<HWND> list = controls_of(dlg);
  HWND hit = step(list, index_of(list, focus), false, [&](HWND c) { return usable(c) && mnemonic_of(c) == want; });
  if (!hit && index_of(list, focus) < list.size() && usable(focus) && mnemonic_of(focus) == want) hit = focus;
  if (!hit) return false;
  if (is_label(hit)) {
    for (size_t i = index_of(list, hit) + 1; i < list.size(); ++i) {
      if (usable(list[i]) && !is_label(list[i])) {
        user32::dialog_set_focus(dlg, list[i]);
        break;
      }
    }
    return true;
  }
  const LRESULT code = SendMessageW(hit, WM_GETDLGCODE, 0, 0);
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    SendMessageW(hit, BM_CLICK, 0, 0);
  } else if (code & (DLGC_BUTTON | DLGC_RADIOBUTTON)) {
    user32::dialog_set_focus(dlg, hit);
    SendMessageW(hit, BM_CLICK, 0, 0);
  } else {
    user32::dialog_set_focus(dlg, hit);
  }
  return true;
}

}  // namespace

namespace user32 {

HWND default_focus(HWND dlg) {
  if (HWND stop = GetNextDlgTabItem(dlg, nullptr, FALSE)) return stop;
  for (HWND c : controls_of(dlg))
    if (usable(c)) return c;
  return nullptr;
}

BOOL dialog_message(HWND dlg, MSG* msg, bool call_filter) {
  if (!msg) return FALSE;
  if (!IsWindow(dlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  if (call_filter && CallMsgFilterW(msg, MSGF_DIALOGBOX)) return TRUE;
  if (msg->message == WM_KEYDOWN) {
    const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & DLGC_WANTMESSAGE)) {
      HWND focus = GetFocus();
      if (focus != dlg && !IsChild(dlg, focus)) focus = nullptr;
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          if (HWND next = GetNextDlgTabItem(dlg, focus, shift_down() ? TRUE : FALSE)) dialog_set_focus(dlg, next);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dlg, focus, back ? TRUE : FALSE);
          if (next && next != focus) {
            dialog_set_focus(dlg, next);
            // Moving onto an automatic radio button chooses it.
            if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
                (style_of(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              SendMessageW(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          int id = IDOK;
          if (focus && focus != dlg &&
              (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            id = GetDlgCtrlID(focus);
          } else {
            const LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
            if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
          }
          press(dlg, id);
          return TRUE;
        }
        case VK_ESCAPE: press(dlg, IDCANCEL); return TRUE;
        default: break;
      }
    }
  }
  if (msg->message == WM_SYSCHAR || msg->message == WM_CHAR) {
    // Alt with a letter always looks for a mnemonic; a plain letter does when the control
    // with it takes no characters.
    const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (msg->message == WM_SYSCHAR || !(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))) {
      HWND focus = GetFocus();
      if (focus != dlg && !IsChild(dlg, focus)) focus = nullptr;
      if (take_mnemonic(dlg, focus, static_cast<char16_t>(msg->wParam))) return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

}  // namespace user32

using namespace user32;

EXTERN_C BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) { return dialog_message(hDlg, lpMsg, true); }

EXTERN_C HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const std::vector<HWND> list = controls_of(hDlg);
  const size_t from = index_of(list, hCtl);
  HWND next = step(list, from, bPrevious != FALSE, [](HWND c) { return (style_of(c) & WS_TABSTOP) && usable(c); });
  return next ? next : (from < list.size() ? hCtl : nullptr);
}

EXTERN_C HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const std::vector<HWND> all = controls_of(hDlg);
  if (all.empty()) return nullptr;
  size_t at = index_of(all, hCtl);
  if (at == all.size()) at = 0;
  // The group: from the WS_GROUP control at or before hCtl to the next WS_GROUP control.
  size_t first = at;
  while (first > 0 && !(style_of(all[first]) & WS_GROUP)) --first;
  size_t end = at + 1;
  while (end < all.size() && !(style_of(all[end]) & WS_GROUP)) ++end;
  const std::vector<HWND> group(all.begin() + static_cast<ptrdiff_t>(first), all.begin() + static_cast<ptrdiff_t>(end));
  HWND next = step(group, at - first, bPrevious != FALSE, usable);
  return next ? next : all[at];
}

EXTERN_C BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  return h ? SetWindowTextW(h, lpString) : FALSE;
}

EXTERN_C UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
  if (lpString && cchMax > 0) lpString[0] = 0;
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  return h ? static_cast<UINT>(GetWindowTextW(h, lpString, cchMax)) : 0;
}

EXTERN_C BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  const std::string s = bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
  return SetDlgItemTextW(hDlg, nIDDlgItem, winplat::to_utf16(s).c_str());
}

EXTERN_C UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
  if (lpTranslated) *lpTranslated = FALSE;
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  if (!h) return 0;
  std::u16string text(size_t(GetWindowTextLengthW(h)) + 1, u'\0');
  text.resize(size_t(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (bSigned && i < text.size() && text[i] == u'-') {
    negative = true;
    ++i;
  }
  unsigned long long v = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
    v = v * 10 + static_cast<unsigned>(text[i] - u'0');
    if (v > 0xFFFFFFFFull) return 0;  // too large for any result
  }
  if (digits == 0) return 0;
  if (bSigned) {
    if ((!negative && v > INT_MAX) || (negative && v > static_cast<unsigned long long>(INT_MAX) + 1)) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    return static_cast<UINT>(negative ? -static_cast<long long>(v) : static_cast<long long>(v));
  }
  if (lpTranslated) *lpTranslated = TRUE;
  return static_cast<UINT>(v);
}

EXTERN_C BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND h = GetDlgItem(hDlg, nIDButton);
  if (!h) return FALSE;
  SendMessageW(h, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

EXTERN_C UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND h = GetDlgItem(hDlg, nIDButton);
  return h ? static_cast<UINT>(SendMessageW(h, BM_GETCHECK, 0, 0)) : 0;
}

EXTERN_C BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(h);
    if (id >= nIDFirstButton && id <= nIDLastButton)
      SendMessageW(h, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

EXTERN_C LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  return h ? SendMessageW(h, Msg, wParam, lParam) : 0;
}
