#include "advsetting.h"

#include <cstring>

#include "adjustdlgs.h"
#include "borderdlg.h"
#include "dshelpers.h"
#include "modelini.h"
#include "scanwindow.h"
#include "scanxfer.h"
#include "twrc.h"

BOOL g_bSkipBlankPage = FALSE;

namespace {

constexpr COLORREF kCheckBack = RGB(218, 218, 218);
// Automatic deskew, skipping blank pages and hole filling are offered below this resolution.
constexpr int kFinestDpi = 1200;

constexpr UINT kDescreenItems[] = {IDS_DESCREEN_OFF, IDS_DESCREEN_ON};
constexpr UINT kFadeItems[] = {IDS_FADE_0, IDS_FADE_1, IDS_FADE_2, IDS_FADE_3};
constexpr UINT kRotateItems[] = {IDS_ROTATE_0, IDS_ROTATE_1, IDS_ROTATE_2, IDS_ROTATE_3};
constexpr int kAdjustButtons[] = {IDC_ADV_BRIGHT_CONTRAST, IDC_ADV_GAMMA, IDC_ADV_HISTOGRAM, IDC_ADV_CURVE};

bool SameBlock(const AdvancedSetting& a, const AdvancedSetting& b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CAdvancedSetting, CScanDialog)
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_ADV_DESCREEN, OnCbnSelchangeDescreen)
ON_CBN_SELCHANGE(IDC_ADV_FADE, OnCbnSelchangeFadeCorrect)
ON_CBN_SELCHANGE(IDC_ADV_ROTATE, OnCbnSelchangeRotate)
ON_BN_CLICKED(IDC_ADV_DESKEW, OnBnClickedDeskew)
ON_BN_CLICKED(IDC_ADV_SKIP_BLANK, OnBnClickedSkipBlankPage)
ON_BN_CLICKED(IDC_ADV_FILL_HOLE, OnBnClickedFillHole)
ON_BN_CLICKED(IDC_ADV_BORDER, OnBnClickedBorder)
ON_BN_CLICKED(IDC_ADV_BRIGHT_CONTRAST, OnBnClickedBrightContrast)
ON_BN_CLICKED(IDC_ADV_GAMMA, OnBnClickedGammaThreshold)
ON_BN_CLICKED(IDC_ADV_HISTOGRAM, OnBnClickedHistogram)
ON_BN_CLICKED(IDC_ADV_CURVE, OnBnClickedCurve)
ON_BN_CLICKED(IDC_ADV_DEFAULTS, OnBnClickedAdvancedDefaults)
END_MESSAGE_MAP()

CAdvancedSetting::CAdvancedSetting(IAdvancedOwner* owner) : CScanDialog(IDD_ADVANCED, owner->Window()), m_pOwner(owner) {}

CAdvancedSetting::~CAdvancedSetting() { DeleteDialogs(); }

BOOL CAdvancedSetting::Create(CWnd* pParent) { return CreateFromLibrary(IDD_ADVANCED, pParent); }

AdvancedSetting CAdvancedSetting::DefaultAdvancedSetting() {
  NewUIParameter defaults;
  GetDefaultUIParameter(&defaults);
  return defaults.advancedsetting;
}

BOOL CAdvancedSetting::OnInitDialog() {
  CScanDialog::OnInitDialog();
  m_grpProcessing.SubclassDlgItem(IDC_ADV_PROCESSING_GROUP, this);
  m_grpAdjustment.SubclassDlgItem(IDC_ADV_ADJUST_GROUP, this);
  MakeLabelsTransparent({IDC_ADV_DESCREEN_LABEL, IDC_ADV_FADE_LABEL, IDC_ADV_ROTATE_LABEL});
  m_chkDeskew.SubclassDlgItem(IDC_ADV_DESKEW, this);
  m_chkSkipBlank.SubclassDlgItem(IDC_ADV_SKIP_BLANK, this);
  m_chkFillHole.SubclassDlgItem(IDC_ADV_FILL_HOLE, this);
  for (CTransCheckBox* box : {&m_chkDeskew, &m_chkSkipBlank, &m_chkFillHole}) box->SetBkColor(kCheckBack);
  SkinButtons();
  LoadBackground(IDB_ADVANCED_BACK);
  ReadAdvancedOptions();
  CreateDialogs();
  return TRUE;
}

void CAdvancedSetting::SkinButtons() {
  SkinTextButton(m_btnBorder, this, IDC_ADV_BORDER);
  SkinTextButton(m_btnDefaults, this, IDC_ADV_DEFAULTS);
  const struct {
    CxSkinButton& button;
    int id;
    UINT firstBitmap;
  } pictured[] = {{m_btnBrightContrast, IDC_ADV_BRIGHT_CONTRAST, IDB_BRIGHT_CONTRAST_BUTTON},
                  {m_btnGamma, IDC_ADV_GAMMA, IDB_GAMMA_BUTTON},
                  {m_btnHistogram, IDC_ADV_HISTOGRAM, IDB_HISTOGRAM_BUTTON},
                  {m_btnCurve, IDC_ADV_CURVE, IDB_CURVE_BUTTON}};
  for (const auto& p : pictured) {
    p.button.SubclassDlgItem(static_cast<UINT>(p.id), this);
    p.button.SetSkin(p.firstBitmap, p.firstBitmap + 1, p.firstBitmap + 2, p.firstBitmap + 3, 0, 0,
                     CxSkinButton::kOwnSize, 0, 0);
  }
}

void CAdvancedSetting::ReadAdvancedOptions() {
  FillComboFromStringIds(::GetDlgItem(m_hWnd, IDC_ADV_DESCREEN), kDescreenItems, 2);
  FillComboFromStringIds(::GetDlgItem(m_hWnd, IDC_ADV_FADE), kFadeItems, 4);
  FillComboFromStringIds(::GetDlgItem(m_hWnd, IDC_ADV_ROTATE), kRotateItems, 4);
  const struct {
    CxSkinButton& button;
    UINT text;
  } tips[] = {{m_btnBrightContrast, IDS_BRIGHT_CONTRAST},
              {m_btnGamma, IDS_GAMMA_THRESHOLD},
              {m_btnHistogram, IDS_HISTOGRAM},
              {m_btnCurve, IDS_CURVE}};
  for (const auto& t : tips) t.button.SetToolTipText((u" " + LoadStringById(t.text) + u" ").c_str());
  const DlgItemText texts[] = {
      {::GetDlgItem(m_hWnd, IDC_ADV_PROCESSING_GROUP), IDS_ADV_PROCESSING},
      {::GetDlgItem(m_hWnd, IDC_ADV_ADJUST_GROUP), IDS_ADV_ADJUSTMENT},
      {::GetDlgItem(m_hWnd, IDC_ADV_DESCREEN_LABEL), IDS_DESCREEN},
      {::GetDlgItem(m_hWnd, IDC_ADV_FADE_LABEL), IDS_FADE},
      {::GetDlgItem(m_hWnd, IDC_ADV_ROTATE_LABEL), IDS_ROTATE},
      {::GetDlgItem(m_hWnd, IDC_ADV_DESKEW), IDS_DESKEW},
      {::GetDlgItem(m_hWnd, IDC_ADV_SKIP_BLANK), IDS_SKIP_BLANK},
      {::GetDlgItem(m_hWnd, IDC_ADV_FILL_HOLE), IDS_FILL_HOLE},
      {::GetDlgItem(m_hWnd, IDC_ADV_BORDER), IDS_BORDER},
      {::GetDlgItem(m_hWnd, IDC_ADV_DEFAULTS), IDS_RESTORE_DEFAULTS},
  };
  SetDlgItemTexts(texts, static_cast<int>(sizeof texts / sizeof texts[0]));

  m_bHasAutoRotate = ModelKeyIsTrue(u"HasAutoRotate");
  m_bHasSkipBlankPage = g_bAppMode && ModelKeyIsTrue(u"HasSkipBlankPage");
  m_bHasFillHole = ModelKeyIsTrue(u"HasFillHole");
  const NewUIParameter& r = Record();
  m_chkDeskew.ShowWindow(m_bHasAutoRotate ? SW_SHOW : SW_HIDE);
  const bool skipShown =
      m_bHasSkipBlankPage && GetResolutionBelowFinest() && r.basicsetting.iColorMode > 0 && !IDCardScanOn();
  m_chkSkipBlank.ShowWindow(skipShown ? SW_SHOW : SW_HIDE);
  m_chkFillHole.ShowWindow(m_bHasFillHole ? SW_SHOW : SW_HIDE);
  m_btnBorder.ShowWindow(m_bHasFillHole ? SW_SHOW : SW_HIDE);
  m_btnBorder.EnableWindow(FALSE);
}

void CAdvancedSetting::CreateDialogs() {
  DeleteDialogs();
  // The adjustment dialogs stand over the page and work on the window's record; a page of
  // another owner gets them when that owner answers for them too.
  if (m_pMainDlg) {
    m_pBrightContrastDlg = new CCImageBrightContrastDlg(m_pMainDlg, this);
    m_pGammaDlg = new CCGammaThresholdDlg(m_pMainDlg, this);
    m_pHistogramDlg = new CCHistogramDlg(m_pMainDlg, this);
    m_pCurveDlg = new CDlg_Curve(m_pMainDlg, this);
  } else if (IAdjustOwner* adjust = dynamic_cast<IAdjustOwner*>(m_pOwner)) {
    m_pBrightContrastDlg = new CCImageBrightContrastDlg(*adjust, this);
    m_pGammaDlg = new CCGammaThresholdDlg(*adjust, this);
    m_pHistogramDlg = new CCHistogramDlg(*adjust, this);
    m_pCurveDlg = new CDlg_Curve(*adjust, this);
  }
  // The border dialog edits the window's record and stands over the window.
  m_pBorderDlg = new CDlg_WhiteSet(Record(), m_pOwner->Window());
}

void CAdvancedSetting::DeleteDialogs() {
  delete m_pBrightContrastDlg;
  delete m_pGammaDlg;
  delete m_pHistogramDlg;
  delete m_pCurveDlg;
  delete m_pBorderDlg;
  m_pBrightContrastDlg = nullptr;
  m_pGammaDlg = nullptr;
  m_pHistogramDlg = nullptr;
  m_pCurveDlg = nullptr;
  m_pBorderDlg = nullptr;
}

void CAdvancedSetting::OnDestroy() {
  DeleteDialogs();
  CScanDialog::OnDestroy();
}

bool CAdvancedSetting::GetResolutionBelowFinest() const { return m_pOwner->GetResolution() < kFinestDpi; }

bool CAdvancedSetting::IDCardScanOn() const {
  ISaveSettings* save = g_bAppMode ? m_pOwner->SaveSettings() : nullptr;
  return save && save->m_ImgSaveSettings.bIDCardScan != 0;
}

int* CAdvancedSetting::SkipBlankFlag() const {
  ISaveSettings* save = g_bAppMode ? m_pOwner->SaveSettings() : nullptr;
  return save ? &save->m_ImgSaveSettings.bSkipBlankPage : nullptr;
}

void CAdvancedSetting::EnableControl(int id, bool enable) {
  if (HWND control = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(control, enable ? TRUE : FALSE);
}

void CAdvancedSetting::SelectLists() {
  const AdvancedSetting& a = Record().advancedsetting;
  SendDlgItemMessage(IDC_ADV_DESCREEN, CB_SETCURSEL, static_cast<WPARAM>(a.iDescreen), 0);
  SendDlgItemMessage(IDC_ADV_FADE, CB_SETCURSEL, static_cast<WPARAM>(a.iFadeCorrect), 0);
  SendDlgItemMessage(IDC_ADV_ROTATE, CB_SETCURSEL, static_cast<WPARAM>(a.iRotate), 0);
}

void CAdvancedSetting::RefreshAdvanced() {
  if (!m_hWnd) return;
  NewUIParameter& r = Record();
  AdvancedSetting& a = r.advancedsetting;
  const int colorMode = r.basicsetting.iColorMode;
  const bool belowFinest = GetResolutionBelowFinest();
  const bool idCard = IDCardScanOn();
  int* skip = SkipBlankFlag();

  // An ID-card scan takes the pages as they are: the advanced values go back to their defaults
  // before the controls are derived, so that the boxes and the scan's copies (deskew, hole
  // filling) show what the record now holds.
  if (idCard) {
    const AdvancedSetting defaults = DefaultAdvancedSetting();
    if (!SameBlock(a, defaults) || (skip && *skip)) {
      if (skip) *skip = 0;
      g_bSkipBlankPage = FALSE;
      a = defaults;
      m_pOwner->RebuildPreviewImage();
    }
  }

  SelectLists();

  const bool deskewOn = a.iDeskew != 0;
  m_chkDeskew.SetCheck(deskewOn ? BST_CHECKED : BST_UNCHECKED);
  g_bAutoRotate = deskewOn ? TRUE : FALSE;
  // A deskew already on stays in sight, so that it can be turned off.
  const bool deskewShown = !idCard && belowFinest && colorMode > 0 && (m_bHasAutoRotate || g_bAutoRotate);
  m_chkDeskew.ShowWindow(deskewShown ? SW_SHOW : SW_HIDE);

  const bool skipShown = m_bHasSkipBlankPage && skip && belowFinest && colorMode > 0 && !idCard;
  if (skipShown) {
    m_chkSkipBlank.SetCheck(*skip ? BST_CHECKED : BST_UNCHECKED);
    g_bSkipBlankPage = *skip ? TRUE : FALSE;
  }
  m_chkSkipBlank.ShowWindow(skipShown ? SW_SHOW : SW_HIDE);

  const bool fillShown = m_bHasFillHole && belowFinest;
  if (fillShown) {
    m_chkFillHole.SetCheck(a.iFillHole ? BST_CHECKED : BST_UNCHECKED);
    g_bFillHole = a.iFillHole ? TRUE : FALSE;
    m_btnBorder.EnableWindow(a.iFillHole ? TRUE : FALSE);
  }
  m_chkFillHole.ShowWindow(fillShown ? SW_SHOW : SW_HIDE);
  m_btnBorder.ShowWindow(fillShown ? SW_SHOW : SW_HIDE);

  for (int id : {IDC_ADV_DESCREEN, IDC_ADV_FADE, IDC_ADV_ROTATE}) EnableControl(id, !idCard);
  for (int id : kAdjustButtons) EnableControl(id, !idCard);
  if (colorMode == 0) {
    for (int id : {IDC_ADV_HISTOGRAM, IDC_ADV_CURVE, IDC_ADV_BRIGHT_CONTRAST, IDC_ADV_DESCREEN, IDC_ADV_FADE})
      EnableControl(id, false);
  } else if (colorMode == 1) {
    EnableControl(IDC_ADV_FADE, false);
  }
  if (r.basicsetting.iSource == 1) EnableControl(IDC_ADV_HISTOGRAM, false);
}

void CAdvancedSetting::ApplyColorModeToAdvanced() {
  NewUIParameter& r = Record();
  AdvancedSetting& a = r.advancedsetting;
  const int colorMode = r.basicsetting.iColorMode;
  const bool colour = colorMode == 2, grey = colorMode == 1;
  for (int id : {IDC_ADV_DESCREEN, IDC_ADV_BRIGHT_CONTRAST, IDC_ADV_HISTOGRAM, IDC_ADV_CURVE})
    EnableControl(id, colour || grey);
  EnableControl(IDC_ADV_FADE, colour);
  if (colour) {
    a.iThreshold = GetDefaultThreshold();
    return;
  }
  // The channels other than the master one, and fading correction, exist only in colour.
  a.iFadeCorrect = 0;
  SendDlgItemMessage(IDC_ADV_FADE, CB_SETCURSEL, 0, 0);
  const int firstCleared = grey ? 1 : 0;
  for (int k = firstCleared; k < 4; ++k) a.iBright[k] = a.iContrast[k] = a.iCurve[k] = 0;
  if (grey) {
    a.iThreshold = GetDefaultThreshold();
    return;
  }
  a.iDescreen = 0;
  SendDlgItemMessage(IDC_ADV_DESCREEN, CB_SETCURSEL, 0, 0);
}

void CAdvancedSetting::EnableHistogramButton(BOOL enable) { EnableControl(IDC_ADV_HISTOGRAM, enable != FALSE); }

// ---- handlers ---------------------------------------------------------------------------------

bool CAdvancedSetting::StoreSelection(int id, int& field) {
  const int chosen = static_cast<int>(SendDlgItemMessage(id, CB_GETCURSEL, 0, 0));
  if (chosen < 0 || chosen == field) return false;
  field = chosen;
  m_pOwner->MarkCustomSetting();
  return true;
}

void CAdvancedSetting::OnCbnSelchangeDescreen() {
  if (StoreSelection(IDC_ADV_DESCREEN, Record().advancedsetting.iDescreen)) m_pOwner->RebuildPreviewImage();
}

void CAdvancedSetting::OnCbnSelchangeFadeCorrect() {
  if (StoreSelection(IDC_ADV_FADE, Record().advancedsetting.iFadeCorrect)) m_pOwner->RebuildPreviewImage();
}

void CAdvancedSetting::OnCbnSelchangeRotate() { StoreSelection(IDC_ADV_ROTATE, Record().advancedsetting.iRotate); }

void CAdvancedSetting::OnBnClickedDeskew() {
  const int checked = m_chkDeskew.GetCheck() == BST_CHECKED ? 1 : 0;
  AdvancedSetting& a = Record().advancedsetting;
  if (checked != a.iDeskew) m_pOwner->MarkCustomSetting();
  a.iDeskew = checked;
  g_bAutoRotate = checked;
}

void CAdvancedSetting::OnBnClickedSkipBlankPage() {
  const int checked = m_chkSkipBlank.GetCheck() == BST_CHECKED ? 1 : 0;
  if (int* skip = SkipBlankFlag()) *skip = checked;
  g_bSkipBlankPage = checked;
}

void CAdvancedSetting::OnBnClickedFillHole() {
  const int checked = m_chkFillHole.GetCheck() == BST_CHECKED ? 1 : 0;
  Record().advancedsetting.iFillHole = checked;
  g_bFillHole = checked;
  RefreshAdvanced();
}

void CAdvancedSetting::OnBnClickedBorder() {
  if (!m_pBorderDlg) return;
  m_pBorderDlg->DoModal();
  const AdvancedSetting& a = Record().advancedsetting;
  g_SharpLen.left = a.leftLen;
  g_SharpLen.right = a.rightLen;
  g_SharpLen.top = a.topLen;
  g_SharpLen.bottom = a.bottomLen;
}

void CAdvancedSetting::RunModal(CScanDialog* dialog) {
  if (dialog) dialog->DoModal();
}

void CAdvancedSetting::OnBnClickedBrightContrast() { RunModal(m_pBrightContrastDlg); }
void CAdvancedSetting::OnBnClickedGammaThreshold() { RunModal(m_pGammaDlg); }
void CAdvancedSetting::OnBnClickedHistogram() { RunModal(m_pHistogramDlg); }
void CAdvancedSetting::OnBnClickedCurve() { RunModal(m_pCurveDlg); }

void CAdvancedSetting::OnBnClickedAdvancedDefaults() {
  AdvancedSetting& a = Record().advancedsetting;
  const AdvancedSetting defaults = DefaultAdvancedSetting();
  int* skip = SkipBlankFlag();
  if (SameBlock(a, defaults) && !(skip && *skip)) return;
  if (skip) {
    *skip = 0;
    g_bSkipBlankPage = FALSE;
  }
  a = defaults;
  if (!m_pOwner->ShowsDefaultSetting()) m_pOwner->MarkCustomSetting();
  RefreshAdvanced();
  m_pOwner->RebuildPreviewImage();
}

// ---- keys -------------------------------------------------------------------------------------

BOOL CAdvancedSetting::PreTranslateMessage(MSG* pMsg) {
  if (const UINT command = AltCommand(pMsg)) {
    if (CWnd* window = m_pOwner->Window()) window->SendMessage(WM_COMMAND, command);
    return TRUE;
  }
  return CScanDialog::PreTranslateMessage(pMsg);
}
