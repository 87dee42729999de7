#include "borderdlg.h"

#include "dshelpers.h"
#include "language.h"
#include "twrc.h"

#include <algorithm>

namespace {

constexpr int kMinMargin = 15, kMaxMargin = 500;

struct Row {
  int caption, edit, spin, unit;
  UINT text;
};
constexpr Row kRows[4] = {
    {IDC_LEFT_CAPTION, IDC_LEFT_EDIT, IDC_LEFT_SPIN, IDC_LEFT_UNIT, IDS_BORDER_LEFT},
    {IDC_RIGHT_CAPTION, IDC_RIGHT_EDIT, IDC_RIGHT_SPIN, IDC_RIGHT_UNIT, IDS_BORDER_RIGHT},
    {IDC_TOP_CAPTION, IDC_TOP_EDIT, IDC_TOP_SPIN, IDC_TOP_UNIT, IDS_BORDER_TOP},
    {IDC_BOTTOM_CAPTION, IDC_BOTTOM_EDIT, IDC_BOTTOM_SPIN, IDC_BOTTOM_UNIT, IDS_BORDER_BOTTOM},
};

int clamp_margin(long long v) { return static_cast<int>(std::clamp<long long>(v, kMinMargin, kMaxMargin)); }

// A margin's text in tenths of a millimetre, as typed, with "." or the interface's decimal
// separator before the decimals; those after the first are cut off. What does not start as a
// number reads as 0.
long long read_tenths(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long whole = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) whole = std::min(whole * 10 + (text[i] - u'0'), 1000000LL);
  int tenth = 0;
  if (i + 1 < text.size() && (text[i] == u'.' || text[i] == g_chDecimalSeparator) && text[i + 1] >= u'0' &&
      text[i + 1] <= u'9')
    tenth = text[i + 1] - u'0';
  const long long tenths = whole * 10 + tenth;
  return negative ? -tenths : tenths;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlg_WhiteSet, CScanDialog)
ON_BN_CLICKED(IDC_RESET, OnReset)
ON_EN_KILLFOCUS(IDC_LEFT_EDIT, OnEditKillFocus<0>)
ON_EN_KILLFOCUS(IDC_RIGHT_EDIT, OnEditKillFocus<1>)
ON_EN_KILLFOCUS(IDC_TOP_EDIT, OnEditKillFocus<2>)
ON_EN_KILLFOCUS(IDC_BOTTOM_EDIT, OnEditKillFocus<3>)
ON_NOTIFY(UDN_DELTAPOS, IDC_LEFT_SPIN, OnSpinDelta<0>)
ON_NOTIFY(UDN_DELTAPOS, IDC_RIGHT_SPIN, OnSpinDelta<1>)
ON_NOTIFY(UDN_DELTAPOS, IDC_TOP_SPIN, OnSpinDelta<2>)
ON_NOTIFY(UDN_DELTAPOS, IDC_BOTTOM_SPIN, OnSpinDelta<3>)
END_MESSAGE_MAP()

CDlg_WhiteSet::CDlg_WhiteSet(NewUIParameter& record, CWnd* pParent)
    : CScanDialog(IDD_BORDER, pParent), m_record(record) {}

int CDlg_WhiteSet::ReadMargin(const std::u16string& text) { return clamp_margin(read_tenths(text)); }

std::u16string CDlg_WhiteSet::FormatMargin(int tenths) {
  std::u16string s;
  for (char c : std::to_string(tenths / 10)) s += static_cast<char16_t>(c);
  s += g_chDecimalSeparator;
  s += static_cast<char16_t>(u'0' + tenths % 10);
  return s;
}

int CDlg_WhiteSet::ReadEdit(int row) const {
  CString text;
  if (CWnd* edit = GetDlgItem(kRows[row].edit)) edit->GetWindowText(text);
  return ReadMargin(text.str());
}

void CDlg_WhiteSet::Show(int row, int tenths) { SetDlgItemText(kRows[row].edit, FormatMargin(tenths).c_str()); }

BOOL CDlg_WhiteSet::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SetWindowText(LoadStringById(IDS_BORDER).c_str());
  const int margins[4] = {m_record.advancedsetting.leftLen, m_record.advancedsetting.rightLen,
                          m_record.advancedsetting.topLen, m_record.advancedsetting.bottomLen};
  for (int row = 0; row < 4; ++row) {
    const Row& r = kRows[row];
    SetDlgItemText(r.caption, LoadStringById(r.text).c_str());
    SetDlgItemText(r.unit, LoadStringById(IDS_BORDER_UNIT).c_str());
    SendDlgItemMessage(r.edit, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(r.spin, UDM_SETRANGE32, kMinMargin, kMaxMargin);
    SendDlgItemMessage(r.spin, UDM_SETPOS32, 0, margins[row]);
    Show(row, margins[row]);
  }
  SetDlgItemText(IDC_RESET, LoadStringById(IDS_BORDER_RESET).c_str());
  SetDlgItemText(IDOK, LoadStringById(IDS_BORDER_OK).c_str());
  return TRUE;
}

void CDlg_WhiteSet::SpinDelta(int row, NMHDR* pNotify, LRESULT* pResult) {
  const NMUPDOWN* ud = reinterpret_cast<const NMUPDOWN*>(pNotify);
  Show(row, clamp_margin(static_cast<long long>(ud->iPos) + ud->iDelta));
  *pResult = 0;
}

void CDlg_WhiteSet::LeaveEdit(int row) {
  CString text;
  if (CWnd* edit = GetDlgItem(kRows[row].edit)) edit->GetWindowText(text);
  const long long typed = read_tenths(text.str());
  const int value = clamp_margin(typed);
  if (typed != value) Show(row, value);  // rewritten only when brought into range
  SendDlgItemMessage(kRows[row].spin, UDM_SETPOS32, 0, value);
}

void CDlg_WhiteSet::OnReset() {
  for (int row = 0; row < 4; ++row) {
    SendDlgItemMessage(kRows[row].spin, UDM_SETPOS32, 0, kMinMargin);
    Show(row, kMinMargin);
  }
}

void CDlg_WhiteSet::OnOK() {
  m_record.advancedsetting.leftLen = ReadEdit(0);
  m_record.advancedsetting.topLen = ReadEdit(2);
  m_record.advancedsetting.bottomLen = ReadEdit(3);
  m_record.advancedsetting.rightLen = ReadEdit(1);
  CScanDialog::OnOK();
}
