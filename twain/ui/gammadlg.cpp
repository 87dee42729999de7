// CCGammaThresholdDlg: gamma for grey and colour scans, the threshold for black and white, and on
// the models with halftoning the choice of halftoning instead of the threshold.
#include "adjustdlgs.h"

#include "dshelpers.h"
#include "modelini.h"
#include "twrc.h"

namespace {

constexpr int kThresholdGroup[] = {IDC_THRESHOLD_EDIT, IDC_THRESHOLD_SLIDER, IDC_THRESHOLD_LABEL, IDC_THRESHOLD_MIN,
                                   IDC_THRESHOLD_MAX};
constexpr int kGammaGroup[] = {IDC_GAMMA_EDIT, IDC_GAMMA_SLIDER, IDC_GAMMA_LABEL, IDC_GAMMA_MIN, IDC_GAMMA_MAX};

bool HasHalftoneBox() { return g_bQV5150 || g_bIsPlatformN || g_bHasHalftone; }

}  // namespace

BEGIN_MESSAGE_MAP(CCGammaThresholdDlg, CImageAdjustDlg)
ON_WM_HSCROLL()
ON_MESSAGE(WM_DS_EDITCOMMIT, OnEditCommit)
ON_BN_CLICKED(IDC_HALFTONE, OnHalftone)
ON_BN_CLICKED(IDC_RESET, OnReset)
END_MESSAGE_MAP()

CCGammaThresholdDlg::CCGammaThresholdDlg(IAdjustOwner& owner, CWnd* pParent)
    : CImageAdjustDlg(IDD_GAMMA_THRESHOLD, owner, pParent),
      m_nGamma(GetDefaultGamma()),
      m_nThreshold(GetDefaultThreshold()) {}

BOOL CCGammaThresholdDlg::OnInitDialog() {
  CImageAdjustDlg::OnInitDialog();
  SetUpFrame(IDB_GAMMA_THRESHOLD_BACK, IDS_GAMMA_THRESHOLD,
             {IDC_GAMMA_LABEL, IDC_GAMMA_MIN, IDC_GAMMA_MAX, IDC_THRESHOLD_LABEL, IDC_THRESHOLD_MIN, IDC_THRESHOLD_MAX},
             {{IDC_GAMMA_LABEL, IDS_GAMMA}, {IDC_THRESHOLD_LABEL, IDS_THRESHOLD}});

  m_sliderGamma.SubclassDlgItem(IDC_GAMMA_SLIDER, this);
  m_sliderThreshold.SubclassDlgItem(IDC_THRESHOLD_SLIDER, this);
  m_editGamma.SubclassDlgItem(IDC_GAMMA_EDIT, this);
  m_editThreshold.SubclassDlgItem(IDC_THRESHOLD_EDIT, this);
  m_sliderGamma.SetRange(1, 99, TRUE);
  m_sliderThreshold.SetRange(0, 255, TRUE);
  m_editGamma.SetMode(CNumberEdit::kTenths);
  m_editGamma.SetRange(1, 99);
  m_editGamma.SetLimitText(3);
  m_editThreshold.SetMode(CNumberEdit::kUnsigned);
  m_editThreshold.SetRange(0, 255);
  m_editThreshold.SetLimitText(3);

  const AdvancedSetting& a = Record().advancedsetting;
  m_nGamma = a.iGamma;
  m_nThreshold = a.iThreshold;
  const BOOL blackWhite = Record().basicsetting.iColorMode == 0;
  EnableThresholdGroup(blackWhite);
  EnableGammaGroup(!blackWhite);
  ShowValues();

  if (HasHalftoneBox()) {
    m_checkHalftone.SubclassDlgItem(IDC_HALFTONE, this);
    m_checkHalftone.SetBkColor(RGB(226, 226, 226));
    m_checkHalftone.ShowWindow(SW_SHOW);
    m_checkHalftone.EnableWindow(blackWhite);
    m_checkHalftone.SetCheck(a.iHalftone != 0 ? BST_CHECKED : BST_UNCHECKED);
    OnHalftone();
  }
  return TRUE;
}

void CCGammaThresholdDlg::EnableThresholdGroup(BOOL enable) {
  for (int id : kThresholdGroup) ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void CCGammaThresholdDlg::EnableGammaGroup(BOOL enable) {
  for (int id : kGammaGroup) ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void CCGammaThresholdDlg::ShowValues() {
  m_sliderGamma.SetPos(m_nGamma);
  m_editGamma.SetValue(m_nGamma);
  m_sliderThreshold.SetPos(m_nThreshold);
  m_editThreshold.SetValue(m_nThreshold);
}

void CCGammaThresholdDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  const CWnd* slider = reinterpret_cast<CWnd*>(pScrollBar);
  AdvancedSetting& a = Record().advancedsetting;
  if ((slider == &m_sliderGamma && TakeSliderValue(m_sliderGamma, m_editGamma, m_nGamma, a.iGamma)) ||
      (slider == &m_sliderThreshold && TakeSliderValue(m_sliderThreshold, m_editThreshold, m_nThreshold, a.iThreshold)))
    MarkAndRebuild();
  CImageAdjustDlg::OnHScroll(nSBCode, nPos, pScrollBar);
}

// The edit's accepted text is read the way the edit itself reads it, so that a decimal comma of
// the interface ("2,5") gives 25 and not 20.
LRESULT CCGammaThresholdDlg::OnEditCommit(WPARAM wParam, LPARAM) {
  const HWND from = reinterpret_cast<HWND>(wParam);
  AdvancedSetting& a = Record().advancedsetting;
  if ((from == m_editGamma.m_hWnd && TakeEditValue(m_editGamma, m_sliderGamma, m_nGamma, a.iGamma)) ||
      (from == m_editThreshold.m_hWnd && TakeEditValue(m_editThreshold, m_sliderThreshold, m_nThreshold, a.iThreshold)))
    MarkAndRebuild();
  return 0;
}

// Halftoning is not a custom setting of its own: the preview is rebuilt, nothing is marked.
void CCGammaThresholdDlg::OnHalftone() {
  const bool checked = m_checkHalftone.GetCheck() == BST_CHECKED;
  EnableThresholdGroup(!checked && Record().basicsetting.iColorMode == 0);
  Record().advancedsetting.iHalftone = checked ? 1 : 0;
  Owner().RebuildPreviewImage();
}

// Gamma and threshold return to the model's defaults. On the models with halftoning the box and
// iHalftone return to the model's default too, through the box's own handler, so that the box,
// the threshold group and the preview agree.
void CCGammaThresholdDlg::OnReset() {
  m_nGamma = GetDefaultGamma();
  m_nThreshold = GetDefaultThreshold();
  AdvancedSetting& a = Record().advancedsetting;
  if (m_nGamma != a.iGamma || m_nThreshold != a.iThreshold) {
    a.iGamma = m_nGamma;
    a.iThreshold = m_nThreshold;
    MarkAndRebuild();
  }
  ShowValues();
  if (HasHalftoneBox() && m_checkHalftone.m_hWnd) {
    NewUIParameter defaults;
    GetDefaultUIParameter(&defaults);
    m_checkHalftone.SetCheck(defaults.advancedsetting.iHalftone != 0 ? BST_CHECKED : BST_UNCHECKED);
    OnHalftone();
  }
}
