// The status monitor's hidden window: its printer list (one link row per judged printer), its
// picture buttons, the poll timer and worker, the job notice, the pop-up decisions on the judged
// records, the about and device-information boxes, and the exit.
#pragma once

#include <afxwin.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "listctrllink.h"
#include "monitor.h"
#include "picturebutton.h"
#include "querystatus.h"
#include "statusdialogs.h"

class CStatusMonitorDlg : public CDialog {
 public:
  // quiet: the first pass waits for the first timer tick; computerName: compared with the job
  // owner (the caller keeps it).
  CStatusMonitorDlg(bool quiet, LPCWSTR computerName);

  // Registers the window class the template names ("RC8800StatusMonitor", a copy of the dialog
  // class), by which other programs find the window.
  static void RegisterWindowClass();

  // True once the window has ended while its worker was still in a pass, or a device-information
  // query still asked its device, past the wait: they still use the model list, the status
  // file's paths and the device library, so the process must end without letting go of them.
  bool WorkerLeftRunning() const { return m_bWorkerLeftRunning; }

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnCancel() override {}
  void OnOK() override {}

  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnClose() {}
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* cds);
  afx_msg BOOL OnHelpInfo(HELPINFO*) { return TRUE; }
  afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
  afx_msg LRESULT OnJudgePrintStatus(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnListRefresh(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLinkClick(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDeviceInfoReady(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnAccepted(WPARAM, LPARAM) { return 0; }
  afx_msg LRESULT OnJobNotice(WPARAM, LPARAM) { return 0; }
  afx_msg LRESULT OnExitMessage(WPARAM, LPARAM) {
    ExitMonitor();
    return 0;
  }
  afx_msg void OnFocusCommand();
  afx_msg void OnOpenLink();
  afx_msg void OnAbout();
  afx_msg void OnExitCommand() { ExitMonitor(); }
  afx_msg void OnDeviceInfo() { ShowDeviceInfo(); }
  afx_msg void OnOpenPopupCommand() { OpenStatusPopup(m_nSelectedRow); }
  afx_msg void OnNothing() {}
  DECLARE_MESSAGE_MAP()

 private:
  // The device information a query thread gathers for the window.
  struct DeviceInfoQuery {
    std::atomic<bool> done{false};
    std::u16string text;
  };
  struct DeviceInfoJob;
  static DWORD WINAPI AskDeviceInfo(LPVOID job);

  void ExitMonitor();
  // Asks the printer of the selected row for its device information on a thread of its own (the
  // device may take its whole time-out), and shows the box when the answer is in.
  void ShowDeviceInfo();
  // Waits at most waitMs for the query's thread to end; false when it is left running.
  bool EndDeviceInfoQuery(DWORD waitMs = INFINITE);
  void OpenStatusPopup(int row);
  void StartPopup(LPCWSTR printer);
  void RefreshPrinterList(const _ITEMDATA* items, int count);
  void FreeRows();
  void Remember(const _ITEMDATA& item);

  const bool m_bQuiet;
  LPCWSTR m_pComputerName;
  HICON m_hIcon = nullptr;
  CListCtrlLink m_list;
  CPictureButton m_btnAbout;  // 1001
  CPictureButton m_btnHide;   // 1000
  CPictureButton m_btnClose;  // 1127
  CThreadQueryStatus* m_pWorker = nullptr;
  bool m_bWorkerLeftRunning = false;
  UINT_PTR m_nTimer = 0;
  CAboutDlg* m_pAbout = nullptr;
  CMsgDlg* m_pDeviceInfo = nullptr;
  int m_nSelectedRow = 0;
  WCHAR m_szDeviceInfoBox[256] = {};
  std::shared_ptr<DeviceInfoQuery> m_pInfoQuery;  // set while a query runs or its answer waits
  HANDLE m_hInfoThread = nullptr;
  // The latest judged record of each printer, in the order they first came.
  std::vector<_ITEMDATA> m_records;
};
