/*
 * Converts between the text of a number field and an integer in stored units, and decides when a
 * typed value counts. Leaving the field or pressing Enter leads to CheckCommit, which checks form
 * and range and then either rewrites the text through SetValue and tells the parent, or goes back
 * to the last accepted text through Refuse. That text, m_strLast, is kept with "." as its decimal
 * point and is what new entries are compared with. Until SetMode picks a number mode, nothing is
 * checked or sent.
 */
#include "numberedit.h"

#include "dshelpers.h"
#include "language.h"
#include "msgdlg.h"
#include "twrc.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string narrow(const std::u16string& s) {
  std::string out;
  // A character outside ASCII becomes "?", at which atof and atoi stop reading.
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The text as typed, with the interface language's decimal separator read as ".".
std::u16string with_point(std::u16string s) {
  for (char16_t& c : s)
    if (c == g_chDecimalSeparator) c = u'.';
  return s;
}

// Digits, one "." and a leading "-" (which counts as a digit, so that a lone "-" is 0).
bool well_formed(const std::u16string& s) {
  if (s.empty()) return false;
  bool point = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= u'0' && c <= u'9') continue;
    if (c == u'-' && i == 0) continue;
    if (c == u'.' && !point) {
      point = true;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CNumberEdit, CEdit)
ON_WM_CHAR()
ON_WM_KILLFOCUS()
ON_WM_MBUTTONDOWN()
END_MESSAGE_MAP()

int CNumberEdit::ValueOf(const std::u16string& text) const {
  const std::string t = narrow(text);
  switch (m_nMode) {
    // The small addend lifts fractions that binary floating point holds slightly too low before
    // the cast cuts them: "0.29" in hundredths gives 0.2905 * 100 = 29.05, stored as 29. Surplus
    // decimals are cut, so "2.59" in tenths is 25.
    case kTenths: return static_cast<int>((std::atof(t.c_str()) + 0.0005) * 10);
    case kHundredths: return static_cast<int>((std::atof(t.c_str()) + 0.0005) * 100);
    default: return std::atoi(t.c_str());
  }
}

void CNumberEdit::ShowText(const std::u16string& text) {
  std::u16string shown = text;
  for (char16_t& c : shown)
    if (c == u'.') c = g_chDecimalSeparator;
  SetWindowText(shown.c_str());
}

void CNumberEdit::SetValue(int value) {
  if (value >= m_nMin && value <= m_nMax) {
    char buf[64];
    if (m_nMode == kUnsigned || m_nMode == kSigned)
      std::snprintf(buf, sizeof buf, "%d", value);
    else if (m_nMode == kHundredths)
      std::snprintf(buf, sizeof buf, "%.2f", value / 100.0 + 0.0005);
    else
      std::snprintf(buf, sizeof buf, "%.1f", value / 10.0 + 0.0005);
    m_strLast.assign(buf, buf + std::char_traits<char>::length(buf));
  }
  ShowText(m_strLast);
}

void CNumberEdit::Refuse() {
  // The accepted text goes back before the dialog opens: the dialog takes the focus, which can run
  // CheckCommit again, and that run must not meet the refused text.
  ShowText(m_strLast);
  CErrorDlg dlg(GetParent());
  dlg.m_strMessage = LoadStringById(IDS_BAD_NUMBER);
  dlg.DoModal();
  ::SetFocus(m_hWnd);
}

void CNumberEdit::CheckCommit() {
  if (m_nMode == kAnything) return;
  CString shown;
  GetWindowText(shown);
  const std::u16string text = with_point(shown.str());
  if (!well_formed(text)) return Refuse();
  const int value = ValueOf(text);
  // The comparison is between numbers, so "2.50" after an accepted "2.5" is tidied up without a
  // message to the parent.
  if (value == ValueOf(m_strLast)) {
    SetValue(value);  // the same number, written the usual way
    return;
  }
  if (value > m_nMax || value < m_nMin) return Refuse();
  SetValue(value);
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_DS_EDITCOMMIT, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CNumberEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  const bool digit = nChar >= '0' && nChar <= '9';
  bool accept = true;
  switch (m_nMode) {
    case kUnsigned: accept = digit || nChar == '\b'; break;
    // A "-" can be typed at any position; one that is not in front is turned down by well_formed
    // at the commit.
    case kSigned: accept = digit || nChar == '\b' || nChar == '-'; break;
    case kTenths:
    case kHundredths: accept = digit || nChar == '\b' || nChar == g_chDecimalSeparator; break;
    default: break;
  }
  if (accept) CEdit::OnChar(nChar, nRepCnt, nFlags);
}

void CNumberEdit::OnKillFocus(CWnd* pNewWnd) {
  CEdit::OnKillFocus(pNewWnd);
  // Going to the adjustment dialogs' reset button commits nothing: the reset overwrites it.
  if (pNewWnd && pNewWnd->GetDlgCtrlID() == IDC_RESET && ::GetParent(pNewWnd->m_hWnd) == ::GetParent(m_hWnd)) return;
  CheckCommit();
}

void CNumberEdit::OnMButtonDown(UINT, CPoint) {}

BOOL CNumberEdit::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd && ::GetFocus() == m_hWnd) {
    // In the number modes OnChar drops the control characters these keys produce, so select all,
    // copy and paste are carried out here.
    if (GetKeyState(VK_CONTROL) < 0) {
      switch (pMsg->wParam) {
        case 'A': SetSel(0, -1); return TRUE;
        case 'C': SendMessage(WM_COPY); return TRUE;
        case 'V': SendMessage(WM_PASTE); return TRUE;
        default: break;
      }
    }
    if (pMsg->wParam == VK_RETURN) {
      CheckCommit();
      return TRUE;
    }
  }
  return CEdit::PreTranslateMessage(pMsg);
}
