// The two dialogs the scanner keeps the user waiting in: the progress of a preview or a scan pass
// (a worker thread drives the scanner and posts WM_DS_PROGRESS and WM_DS_CLOSEPROGRESS to it; its
// Cancel raises the core's cancel flag), and the manual two-sided wait, which the scanner driver's
// notification closes once the user has turned the stack over and pressed Start on the device.
// Neither closes on Enter or Escape: a key still held from the window beneath must not end them.
#pragma once

#include <vector>

#include "msgdlg.h"
#include "scanwindow.h"

class CScanProgressDlg : public CScanDialog {
 public:
  CScanProgressDlg();
  ~CScanProgressDlg() override;
  CScanProgressDlg(const CScanProgressDlg&) = delete;
  CScanProgressDlg& operator=(const CScanProgressDlg&) = delete;

  // Whether the page line shows; reset starts the page count again (the next pass shows 1).
  void SetShowPage(int show, int reset);
  // Set (auto-reset) when the dialog has been initialised; the worker waits for it before it
  // touches the scanner. Null when it could not be made: the worker then waits 3,000 ms.
  HANDLE StartEvent() const { return m_hStartEvent; }

  // The window seam's progress calls: Open makes the dialog hidden, so that the worker can post
  // to it at once; Run shows it modally over its owner (or, not shown, runs its loop with it
  // hidden), sets started and returns IDOK when WM_DS_CLOSEPROGRESS arrives. The window is destroyed before Run returns.
  HWND Open(CWnd* owner);
  INT_PTR Run(HANDLE started, bool shown = true);
  // The thread that ran the dialog ended in Run's loop, its windows with it: the owners Run
  // disabled that are still there (the application's window, of another thread) are enabled
  // again, as Run would have done at its end.
  void EnableOwnersLeftDisabled();

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg LRESULT OnProgress(WPARAM percent, LPARAM);
  afx_msg LRESULT OnCloseProgress(WPARAM, LPARAM);
  afx_msg void OnBnClickedCancel();
  DECLARE_MESSAGE_MAP()

 private:
  void Finish(int result);

  HANDLE m_hStartEvent = nullptr;
  int m_bShowPage = 0;
  int m_nPageShown = 1;
  int m_nLastPercent = 0;
  bool m_bOpened = false;  // made by Open: Run's loop, not the dialog manager's, ends it
  bool m_bEnded = false;
  int m_nResult = 0;
  // The owners Run disabled, enabled again as it ends. The dialog's, not Run's frame's: a thread
  // that ends in Run's loop never unwinds that frame, and the dialog goes with the window that
  // holds it.
  std::vector<HWND> m_disabledOwners;
  CxSkinButton m_btnCancel;
};

class CManualDuplexDlg : public CScanDialog {
 public:
  CManualDuplexDlg();
  // The dialog on the screen, or null; for the driver's thread, which posts the close to it.
  static HWND Shown();

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override {}
  void OnCancel() override {}  // the close box does nothing
  afx_msg LRESULT OnCloseProgress(WPARAM, LPARAM);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  CxSkinButton m_btnCancel;  // hidden: the dialog shows no button
};

// The process's one manual two-sided dialog, made on first use.
CManualDuplexDlg& GetManualDuplexDlg();
// Ends the manual two-sided dialog if it is shown; any thread may call it.
void CloseManualDuplexDlg();
