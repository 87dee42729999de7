// The two dialogs of the save settings panel that choose where the scanning application saves
// the images: to a folder (with the after-scan options) or for e-mail (with the e-mail program).
// The panel fills the members, runs DoModal and takes the members back on IDOK. Both check the
// folder and name the same way before they close, among them that a file can really be created
// in the folder and that an existing file of the same name may be replaced. Only their OK and
// Cancel buttons end them: Enter, Escape and the close box do nothing.
#pragma once

#include <afxwin.h>

#include "drawstatics.h"
#include "imgsavesettings.h"
#include "msgdlg.h"
#include "skinbutton.h"
#include "transctl.h"

// Folders longer than this are refused; names longer than kSaveNameMax cannot be typed.
inline constexpr int kSaveFolderMax = 200;
inline constexpr int kSaveNameMax = 16;

class CSaveTargetDlg : public CScanDialog {
 public:
  WCHAR m_szSavePath[kSaveSettingsText] = {};
  WCHAR m_szFileName[kSaveSettingsText] = {};
  WCHAR m_szFileType[kSaveSettingsText] = {};

  // Whether a file can be created in the folder (path with its trailing backslash): a probe file
  // named after the local time ("yymmddhhmmsstemp.dat", another name when that one exists) is
  // created new and deleted again. An existing file is never opened.
  static bool CanCreateFileIn(const std::u16string& path);

 protected:
  CSaveTargetDlg(UINT templateId, UINT captionId, int folderEdit, int nameEdit, CWnd* pParent);
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  // The checks the two dialogs share, in order; false after the refusal was shown.
  bool CheckTarget();
  // The dialog's own last step after the shared checks.
  virtual void Accept() = 0;
  void ShowError(UINT stringId);

  afx_msg void OnSetPath();
  afx_msg void OnClickedOK();
  afx_msg void OnClickedCancel();
  DECLARE_MESSAGE_MAP()

  int m_folderEdit, m_nameEdit;

 private:
  UINT m_captionId;
  CxSkinButton m_btnSetPath, m_btnOK, m_btnCancel;
  CStaticTrans m_stPath, m_stName;
};

class CDlg_SaveImgToFile : public CSaveTargetDlg {
 public:
  explicit CDlg_SaveImgToFile(CWnd* pParent = nullptr);
  int m_bOpenImage = 0;
  int m_bOpenFolder = 1;
  BOOL m_bAutoOpenLocked = FALSE;  // the image files cannot be opened after this scan

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void Accept() override;

 private:
  CTransCheckBox m_chkOpenImage, m_chkOpenFolder;
  CStaticTrans m_stAfter;
};

class CDlg_SaveImgToEmail : public CSaveTargetDlg {
 public:
  explicit CDlg_SaveImgToEmail(CWnd* pParent = nullptr);
  WCHAR m_szMailProgram[kSaveSettingsText] = {};
  int m_nSaveTo = 0;  // 1 once the dialog ended with OK

 protected:
  BOOL OnInitDialog() override;
  void Accept() override;
  afx_msg void OnAddProgram();
  DECLARE_MESSAGE_MAP()

 private:
  CxSkinButton m_btnAdd;
  CStaticTrans m_stProgram;
};
