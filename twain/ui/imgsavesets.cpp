#include "imgsavesets.h"

#include <crtwide.h>

#include <memory>

#include "basicsetting.h"
#include "dshelpers.h"
#include "language.h"
#include "mainuidlg.h"
#include "papersize.h"
#include "twrc.h"

namespace {

void Upper(WCHAR (&text)[kSaveSettingsText]) { _wcsupr_s(text); }

// The folder, name and type into a save dialog, and back from it.
void GiveTarget(const ImgSaveSettings& r, CSaveTargetDlg& dlg) {
  memcpy(dlg.m_szSavePath, r.szSavePath, sizeof r.szSavePath);
  memcpy(dlg.m_szFileName, r.szFileName, sizeof r.szFileName);
  memcpy(dlg.m_szFileType, r.szFileType, sizeof r.szFileType);
}

void TakeTarget(const CSaveTargetDlg& dlg, ImgSaveSettings& r) {
  memcpy(r.szSavePath, dlg.m_szSavePath, sizeof r.szSavePath);
  memcpy(r.szFileName, dlg.m_szFileName, sizeof r.szFileName);
  memcpy(r.szFileType, dlg.m_szFileType, sizeof r.szFileType);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlg_ImgSaveSets, CScanDialog)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_SAVESETS_FOLDER, OnBnClickedFolder)
ON_BN_CLICKED(IDC_SAVESETS_EMAIL, OnBnClickedEmail)
ON_MESSAGE(WM_DS_SAVEINFO, OnSaveInfo)
END_MESSAGE_MAP()

CDlg_ImgSaveSets::CDlg_ImgSaveSets(CWnd* pParent, const NewUIParameter* param)
    : CScanDialog(IDD_IMGSAVESETS, pParent), m_pWindow(dynamic_cast<CMainUIDialog*>(pParent)), m_pParam(param) {
  m_whiteBrush.CreateSolidBrush(RGB(255, 255, 255));
}

CDlg_ImgSaveSets::~CDlg_ImgSaveSets() {
  delete m_pSaveToFile;
  delete m_pSaveToEmail;
}

BOOL CDlg_ImgSaveSets::Create(CWnd* pParent) { return CreateFromLibrary(IDD_IMGSAVESETS, pParent); }

BOOL CDlg_ImgSaveSets::OnInitDialog() {
  CScanDialog::OnInitDialog();
  m_pSaveToFile = new CDlg_SaveImgToFile(this);
  m_pSaveToEmail = new CDlg_SaveImgToEmail(this);
  m_stHeading.SubclassDlgItem(IDC_SAVESETS_HEADING, this);
  m_stDest.SubclassDlgItem(IDC_SAVESETS_DEST, this);
  m_stNameCaption.SubclassDlgItem(IDC_SAVESETS_NAME_CAPTION, this);
  m_stTypeCaption.SubclassDlgItem(IDC_SAVESETS_TYPE_CAPTION, this);
  m_stPathCaption.SubclassDlgItem(IDC_SAVESETS_PATH_CAPTION, this);
  m_stType.SubclassDlgItem(IDC_SAVESETS_TYPE, this);
  m_stPath.SubclassDlgItem(IDC_SAVESETS_PATH, this);
  m_frame.SubclassDlgItem(IDC_SAVESETS_FRAME, this);
  m_btnFolder.SubclassDlgItem(IDC_SAVESETS_FOLDER, this);
  m_btnEmail.SubclassDlgItem(IDC_SAVESETS_EMAIL, this);
  SetDlgItemTextsById(m_hWnd, {{IDC_SAVESETS_HEADING, IDS_SAVE_HEADING},
                               {IDC_SAVESETS_FOLDER, IDS_SAVE_FOLDER},
                               {IDC_SAVESETS_EMAIL, IDS_SAVE_EMAIL},
                               {IDC_SAVESETS_NAME_CAPTION, IDS_SAVE_FILE_NAME},
                               {IDC_SAVESETS_TYPE_CAPTION, IDS_SAVE_FILE_TYPE},
                               {IDC_SAVESETS_PATH_CAPTION, IDS_SAVE_PATH}});
  LoadSaveSettings();
  CommitSaveSettings(FALSE);
  SkinDestinationButtons();
  LoadBackground(IDB_SAVESETS_BACK);
  m_stPath.SetToolTipText(m_ImgSaveSettings.szSavePath);
  return TRUE;
}

void CDlg_ImgSaveSets::OnDestroy() {
  // Texts a commit of the scan thread posted that will never be shown.
  MSG msg;
  while (PeekMessageW(&msg, m_hWnd, WM_DS_SAVEINFO, WM_DS_SAVEINFO, PM_REMOVE))
    delete reinterpret_cast<SaveInfoShown*>(msg.lParam);
  CScanDialog::OnDestroy();
}

void CDlg_ImgSaveSets::LoadSaveSettings() {
  LoadImgSaveSettings(&m_ImgSaveSettings);
  Upper(m_ImgSaveSettings.szFileType);
  SetManualDuplex(m_ImgSaveSettings.bManualDuplex);
  // A stored name is never used again: the images of a new session get a fresh date name.
  GetDateFileName(m_ImgSaveSettings.szSavePath, m_ImgSaveSettings.szFileName);
  m_bFileNameReady = TRUE;
  if (m_hWnd) UpdateSaveInfo();
}

void CDlg_ImgSaveSets::EnsureFileName() {
  if (m_bFileNameReady) return;
  GetDateFileName(m_ImgSaveSettings.szSavePath, m_ImgSaveSettings.szFileName);
}

void CDlg_ImgSaveSets::CommitSaveSettings(BOOL bNoRefresh) {
  if (!m_bFileNameReady) {
    EnsureFileName();
    if (!bNoRefresh && m_hWnd) {
      if (GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId()) {
        UpdateSaveInfo();
      } else {
        // The scan thread leaves the controls to the panel's thread, with its own copy of the texts.
        auto shown = std::make_unique<SaveInfoShown>();
        shown->name = m_ImgSaveSettings.szFileName;
        shown->type = m_ImgSaveSettings.szFileType;
        for (char16_t& c : shown->type)
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        shown->path = m_ImgSaveSettings.szSavePath;
        shown->saveTo = m_ImgSaveSettings.nSaveTo;
        if (::PostMessageW(m_hWnd, WM_DS_SAVEINFO, 0, reinterpret_cast<LPARAM>(shown.get()))) shown.release();
      }
    }
    m_bFileNameReady = TRUE;
  }
  WriteImgSaveSettings(&m_ImgSaveSettings, m_pParam ? m_pParam->basicsetting.iSource : 0);
}

LRESULT CDlg_ImgSaveSets::OnSaveInfo(WPARAM, LPARAM lParam) {
  std::unique_ptr<SaveInfoShown> shown(reinterpret_cast<SaveInfoShown*>(lParam));
  if (shown) Show(*shown);
  return 0;
}

void CDlg_ImgSaveSets::UpdateSaveInfo() {
  Upper(m_ImgSaveSettings.szFileType);
  Show({m_ImgSaveSettings.szFileName, m_ImgSaveSettings.szFileType, m_ImgSaveSettings.szSavePath,
        m_ImgSaveSettings.nSaveTo});
}

void CDlg_ImgSaveSets::Show(const SaveInfoShown& shown) {
  SetDlgItemText(IDC_SAVESETS_NAME, shown.name.c_str());
  CString text;
  GetDlgItemText(IDC_SAVESETS_TYPE, text);
  if (std::u16string(text.GetString()) != shown.type) SetDlgItemText(IDC_SAVESETS_TYPE, shown.type.c_str());
  GetDlgItemText(IDC_SAVESETS_PATH, text);
  if (std::u16string(text.GetString()) != shown.path) {
    SetDlgItemText(IDC_SAVESETS_PATH, shown.path.c_str());
    m_stPath.SetToolTipText(shown.path.c_str());
  }
  if (m_frame.m_hWnd) m_frame.Invalidate();
  SetDlgItemText(IDC_SAVESETS_DEST, LoadStringById(shown.saveTo == 1 ? IDS_SAVE_TO_EMAIL : IDS_SAVE_TO_FOLDER).c_str());
  if (m_stDest.m_hWnd) m_stDest.Invalidate();
}

void CDlg_ImgSaveSets::SkinDestinationButtons() {
  const bool folder = m_ImgSaveSettings.nSaveTo != 1;
  m_btnFolder.SetSkin(folder ? IDB_SKIN_OVER : IDB_SKIN_NORMAL, IDB_SKIN_DOWN, IDB_SKIN_OVER, IDB_SKIN_DISABLED, 0, 0,
                      CxSkinButton::kStretch, 0, 0);
  m_btnEmail.SetSkin(folder ? IDB_SKIN_NORMAL : IDB_SKIN_OVER, IDB_SKIN_DOWN, IDB_SKIN_OVER, IDB_SKIN_DISABLED, 0, 0,
                     CxSkinButton::kStretch, 0, 0);
  m_btnFolder.Invalidate();
  m_btnEmail.Invalidate();
}

void CDlg_ImgSaveSets::OnBnClickedFolder() {
  EnsureFileName();
  CDlg_SaveImgToFile& dlg = *m_pSaveToFile;
  ImgSaveSettings& r = m_ImgSaveSettings;
  GiveTarget(r, dlg);
  dlg.m_bOpenImage = r.bOpenImage;
  dlg.m_bOpenFolder = r.bOpenFolder;
  dlg.m_bAutoOpenLocked = m_bAutoOpenLocked;
  if (dlg.DoModal() != IDOK) return;
  TakeTarget(dlg, r);
  r.bOpenImage = dlg.m_bOpenImage;
  r.bOpenFolder = dlg.m_bOpenFolder;
  r.nSaveTo = 0;
  UpdateSaveInfo();
  m_bFileNameReady = TRUE;
  SkinDestinationButtons();
  // These types hold one image a file: nothing to merge into.
  if (_wcsicmp(r.szFileType, u"png") == 0 || _wcsicmp(r.szFileType, u"bmp") == 0) r.bMergeScan = 0;
  RefreshBasicPage();
}

void CDlg_ImgSaveSets::OnBnClickedEmail() {
  EnsureFileName();
  CDlg_SaveImgToEmail& dlg = *m_pSaveToEmail;
  ImgSaveSettings& r = m_ImgSaveSettings;
  GiveTarget(r, dlg);
  memcpy(dlg.m_szMailProgram, r.szMailProgram, sizeof r.szMailProgram);
  if (dlg.DoModal() != IDOK) return;
  TakeTarget(dlg, r);
  memcpy(r.szMailProgram, dlg.m_szMailProgram, sizeof r.szMailProgram);
  r.nSaveTo = dlg.m_nSaveTo;
  SkinDestinationButtons();
  UpdateSaveInfo();
  m_bFileNameReady = TRUE;
  RefreshBasicPage();
}

void CDlg_ImgSaveSets::RefreshBasicPage() {
  if (m_pWindow && m_pWindow->m_pBasicSetting && m_pWindow->m_pBasicSetting->m_hWnd)
    m_pWindow->m_pBasicSetting->RefreshControls();
}

HBRUSH CDlg_ImgSaveSets::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (pWnd && pWnd->GetDlgCtrlID() == IDC_SAVESETS_NAME) {
    pDC->SetBkColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(m_whiteBrush.GetSafeHandle());
  }
  return CScanDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL CDlg_ImgSaveSets::PreTranslateMessage(MSG* pMsg) {
  if (const UINT command = AltCommand(pMsg))
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, command);
  return CScanDialog::PreTranslateMessage(pMsg);
}
