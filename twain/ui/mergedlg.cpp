/*
 * Asks the user between the passes of a multi-pass scan and lets them choose an ID-card layout.
 * The two prompts count in OnInitDialog, so each showing advances the count unless the error flag
 * was set beforehand; count and flag are members that outlive the window. The layout dialog works
 * from one table: initialisation fills the controls from its rows, and OnOK writes the checked
 * row's index through the caller's pointer.
 */
#include "mergedlg.h"

#include "dshelpers.h"
#include "twrc.h"

#include <string>

namespace {

// Continue and Done of the two prompts, skinned as the scan window's text buttons.
void SetPromptButtonTexts(HWND dialog) {
  const DlgItemText texts[] = {{::GetDlgItem(dialog, IDOK), IDS_CONTINUE}, {::GetDlgItem(dialog, IDCANCEL), IDS_DONE}};
  SetDlgItemTexts(texts, 2);
}

// One row ties a radio button to its text and picture. Reordering the rows would change the
// meaning of layout values already stored.
struct LayoutChoice {
  int radio;
  UINT text;
  int picture;
  UINT bitmap;
};
// In layout order: the layout value is the index.
constexpr LayoutChoice kLayouts[kIDCardLayoutCount] = {
    {IDC_IDCARD_FULL_VERTICAL, IDS_IDCARD_FULL_VERTICAL, IDC_IDCARD_FULL_VERTICAL_PICTURE, IDB_IDCARD_FULL_VERTICAL},
    {IDC_IDCARD_HALF_VERTICAL, IDS_IDCARD_HALF_VERTICAL, IDC_IDCARD_HALF_VERTICAL_PICTURE, IDB_IDCARD_HALF_VERTICAL},
    {IDC_IDCARD_HALF_SIDE_BY_SIDE, IDS_IDCARD_HALF_SIDE_BY_SIDE, IDC_IDCARD_HALF_SIDE_BY_SIDE_PICTURE,
     IDB_IDCARD_HALF_SIDE_BY_SIDE},
    {IDC_IDCARD_A5_LONG_EDGE, IDS_IDCARD_A5_LONG_EDGE, IDC_IDCARD_A5_LONG_EDGE_PICTURE, IDB_IDCARD_A5_LONG_EDGE},
};

}  // namespace

CDlg_MergeScan::CDlg_MergeScan(CWnd* pParent) : CScanDialog(IDD_MERGE_SCAN, pParent) {}

// The flag holds for later showings too, until ClearError or Reset clears it; OnInitDialog only
// reads it.
void CDlg_MergeScan::SetError() {
  TraceW(u"CDlg_MergeScan===>Enter");
  m_bError = 1;
}

void CDlg_MergeScan::Reset() {
  m_nPageCount = 0;
  m_bError = 0;
}

BOOL CDlg_MergeScan::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SetWindowText(LoadStringById(IDS_MERGE_CAPTION).c_str());
  const DlgItemText texts[] = {{::GetDlgItem(m_hWnd, IDC_MERGE_PAGES_LABEL), IDS_MERGE_PAGES},
                               {::GetDlgItem(m_hWnd, IDC_MERGE_TEXT), IDS_MERGE_TEXT}};
  SetDlgItemTexts(texts, 2);
  SetPromptButtonTexts(m_hWnd);
  // A failed page is not counted: the prompt shows the count of the pages that made it.
  if (m_bError) {
    TraceW(u"CDlg_MergeScan:: scan error");
  } else {
    // With 2 pages counted, a good third page shows 3; after a failed one the prompt shows 2
    // again.
    ++m_nPageCount;
  }
  SetDlgItemText(IDC_MERGE_PAGES, WidenAscii(std::to_string(m_nPageCount).c_str()).c_str());
  return TRUE;
}

CDlg_IDCardScanInfo::CDlg_IDCardScanInfo(CWnd* pParent) : CScanDialog(IDD_IDCARD_INFO, pParent) {}

void CDlg_IDCardScanInfo::SetError() {
  TraceW(u"CDlg_IDCardScanInfo===>SetError()");
  m_bError = 1;
}

void CDlg_IDCardScanInfo::Reset() {
  m_nPageNumber = 0;
  m_bError = 0;
}

BOOL CDlg_IDCardScanInfo::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SkinTextButton(m_btnContinue, this, IDOK);
  SkinTextButton(m_btnDone, this, IDCANCEL);
  SetWindowText(LoadStringById(IDS_IDCARD_INFO_CAPTION).c_str());
  SetDlgItemText(IDC_MERGE_TEXT, LoadStringById(IDS_IDCARD_TEXT).c_str());
  SetPromptButtonTexts(m_hWnd);
  // Counted as in the merge prompt, but the number is not displayed here.
  if (!m_bError) ++m_nPageNumber;
  return TRUE;
}

// Only the pointer is kept, so the int behind it must still exist when OnOK runs.
CDlg_IDCardScan::CDlg_IDCardScan(int* layout, CWnd* pParent) : CScanDialog(IDD_IDCARD_SCAN, pParent), m_pLayout(layout) {}

BOOL CDlg_IDCardScan::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SkinTextButton(m_btnOK, this, IDOK);
  SkinTextButton(m_btnCancel, this, IDCANCEL);
  SetWindowText(LoadStringById(IDS_IDCARD_CAPTION).c_str());
  const DlgItemText texts[] = {{::GetDlgItem(m_hWnd, IDOK), IDS_OK}, {::GetDlgItem(m_hWnd, IDCANCEL), IDS_CANCEL}};
  SetDlgItemTexts(texts, 2);
  // The pictures are the same in every state, at their own size, and take no clicks.
  auto picture = [this](CxSkinButton& button, int id, UINT bitmap) {
    if (!button.SubclassDlgItem(static_cast<UINT>(id), this)) return;
    button.SetSkin(bitmap, bitmap, bitmap, bitmap, 0, 0, CxSkinButton::kOwnSize, 0, 0);
    button.EnableWindow(FALSE);
  };
  for (int i = 0; i < kIDCardLayoutCount; ++i) {
    SetDlgItemText(kLayouts[i].radio, LoadStringById(kLayouts[i].text).c_str());
    picture(m_pictures[i], kLayouts[i].picture, kLayouts[i].bitmap);
  }
  // The array has one element more than there are layouts: index 4 holds this picture, which
  // belongs to no radio button.
  picture(m_pictures[kIDCardLayoutCount], IDC_IDCARD_GENERAL_PICTURE, IDB_IDCARD_GENERAL);
  // A stored value that names no layout shows the first.
  const int stored = m_pLayout ? *m_pLayout : 0;
  // Stored 2 checks the third row; -1 or 4 falls back to row 0.
  const int shown = stored >= 1 && stored < kIDCardLayoutCount ? stored : 0;
  for (int i = 0; i < kIDCardLayoutCount; ++i) CheckDlgButton(kLayouts[i].radio, i == shown ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// The radio buttons are read before the base class closes the window. Cancel does not come through
// here, so it leaves the stored layout as it was.
void CDlg_IDCardScan::OnOK() {
  for (int i = 0; i < kIDCardLayoutCount; ++i) {
    if (IsDlgButtonChecked(kLayouts[i].radio) != BST_CHECKED) continue;
    if (m_pLayout) *m_pLayout = i;
    break;
  }
  CScanDialog::OnOK();
}
