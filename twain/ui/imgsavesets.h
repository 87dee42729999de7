// APP mode's save settings panel: a child of the scan window that shows where, under which name
// and type the scanning application saves the images, lets the user change that with the
// save-to-folder and save-for-e-mail dialogs, and writes the saved-image settings to their file
// (CommitSaveSettings) before every scan and whenever the scan changes them. Enter and Escape
// never close it; Alt with the language's preview or scan key runs the parent's preview (20005)
// or scan (20006) command.
#pragma once

#include <afxwin.h>

#include "drawstatics.h"
#include "msgdlg.h"
#include "savedlgs.h"
#include "scanwindow.h"
#include "skinbutton.h"
#include "transctl.h"
#include "uiparam.h"

// Posted to the panel by a commit on another thread: the texts to show (lParam, a SaveInfoShown
// the panel frees).
inline constexpr UINT WM_DS_SAVEINFO = 0x5A0;

class CMainUIDialog;

class CDlg_ImgSaveSets : public CScanDialog, public ISaveSettings {
 public:
  // pParent: the scan window, whose basic page follows the choices of the save dialogs; param:
  // its settings, whose document source each commit records (none: the glass).
  explicit CDlg_ImgSaveSets(CWnd* pParent = nullptr, const NewUIParameter* param = nullptr);
  ~CDlg_ImgSaveSets() override;

  // Makes the panel as a child of the parent, from the language library's template.
  BOOL Create(CWnd* pParent);
  using CScanDialog::Create;  // the dialog's own forms stay callable beside the panel's
  // Completes the name when it must be chosen again (a new date name, shown unless bNoRefresh),
  // then writes the file. On any thread: from the scan thread, the controls are updated through a
  // message to the panel's own thread.
  void CommitSaveSettings(BOOL bNoRefresh) override;
  // Reads the file (defaults when there is none) and picks a new date name.
  void LoadSaveSettings();
  // Shows the record in the controls (the type in upper case). On the panel's thread only.
  void UpdateSaveInfo();

  BOOL m_bAutoOpenLocked = FALSE;  // the document source cannot open the images after the scan
  CDlg_SaveImgToFile* m_pSaveToFile = nullptr;
  CDlg_SaveImgToEmail* m_pSaveToEmail = nullptr;

  struct SaveInfoShown {
    std::u16string name, type, path;
    int saveTo = 0;
  };

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnBnClickedFolder();
  afx_msg void OnBnClickedEmail();
  afx_msg LRESULT OnSaveInfo(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Show(const SaveInfoShown& shown);
  void SkinDestinationButtons();
  // The name is computed again when it is not ready.
  void EnsureFileName();
  // The scan window's basic page shows the type, merge and ID-card choices again.
  void RefreshBasicPage();

  CMainUIDialog* const m_pWindow;  // null when the parent is no scan window
  const NewUIParameter* m_pParam;
  CBrush m_whiteBrush;
  CxSkinButton m_btnFolder, m_btnEmail;
  CStaticTrans m_stHeading, m_stDest, m_stNameCaption, m_stTypeCaption, m_stPathCaption, m_stType, m_stPath;
  Trans_GroupBox m_frame;
};
