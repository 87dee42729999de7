// The scan window as the data source's core sees it: everything the engine, the capabilities and
// the handlers ask of the window, and nothing else. The module provides CreateScanWindow; the
// window hosts itself in the application's message loop.
#pragma once

#include <windows.h>

#include "imgsavesettings.h"

class CDsProxy;

// The page a scan reads into the page store and the transfers hand over, as the scan window set
// it up.
struct ScanPage {
  int width = 0, height = 0;  // pixels of the page the scan reads
  int colorMode = 2;          // 0 black and white, 1 grey, 2 colour
  int dpi = 150;
  int rotate = 0;             // 0 none; 1, 2, 3: turned clockwise by 270, 90, 180 degrees
  int source = 0;             // 0 glass, 1 feeder, 2 feeder both sides
  int xferLine = 0;           // rows of the page handed over by memory transfers
  bool idCardScan = false;    // APP mode: a side of an ID card (turned, never cropped)
};

// APP mode's save panel as the scan and the end of a batch see it: its saved-image settings
// (the crop the scan made, the series in progress) and their commit to the settings file.
class ISaveSettings {
 public:
  virtual ~ISaveSettings() = default;
  // Writes the settings for the scan application (bNoRefresh: the panel is not redrawn). Safe on
  // the scan thread: the panel's controls are then updated on the window's own thread.
  virtual void CommitSaveSettings(BOOL bNoRefresh) = 0;

  ImgSaveSettings m_ImgSaveSettings = {};
  BOOL m_bFileNameReady = FALSE;  // the name is chosen; FALSE: the next commit picks a new one
};

// Posted to the progress dialog: WM_DS_PROGRESS with the percent in wParam; WM_DS_CLOSEPROGRESS
// ends it.
inline constexpr UINT WM_DS_PROGRESS = 0x557;
inline constexpr UINT WM_DS_CLOSEPROGRESS = 0x568;

class IScanWindow {
 public:
  virtual ~IScanWindow() = default;

  // Creates the (hidden) window as a child of parent; appMode picks the APP-mode layout. The
  // window installs its keyboard message hook. false when it cannot be created.
  virtual bool Create(CDsProxy* engine, HWND parent, bool appMode) = 0;
  // Shows the window with a ShowWindow command.
  virtual void Show(int command) = 0;
  // Destroys the window and removes its keyboard hook.
  virtual void Destroy() = 0;
  // The thread that made the window has ended, and Windows took its windows and hook with it
  // without a message: every handle to them is let go without a call to the window manager. The
  // object stays for the transfers of the page it set up, and makes what windows they need anew
  // on the calling thread.
  virtual void Forget() = 0;
  // The window's own test of a message for its keyboard handling, then its pre-translation.
  virtual BOOL PreTranslate(MSG* msg) = 0;

  // The scan without a window, from the windowless values: returns once MSG_XFERREADY has been
  // sent (true) or the scan has failed (false).
  virtual bool ScanWithoutUI() = 0;
  // Whether paper lies in the feeder (asks the device).
  virtual BOOL QueryFeederLoaded() = 0;
  // The scan-running mark, cleared by MSG_DISABLEDS.
  virtual void ClearScanRunning() = 0;
  // The last scan ended in an error.
  virtual BOOL ScanError() = 0;
  // The page of the running batch; null when no scan has been set up.
  virtual ScanPage* Page() = 0;
  // Opens the scanner for the page's scan, the one way a scan opens it: the driver's
  // notifications registered, g_b_devmon_close cleared. 0, or the DevMonStatus of the failure.
  virtual int OpenDevice() = 0;
  // Sends the page's scan parameters to the open scanner (resend: the scan thread's call before a
  // scan) and makes the next transfer scan; -1 when they cannot be set.
  virtual int SetScanParam(int resend) = 0;
  // The progress dialog of a scan pass: Open makes it (before the scan thread starts, which posts
  // to it), Run is its modal loop on the calling thread, which sets started once it runs and
  // ends when WM_DS_CLOSEPROGRESS reaches the dialog.
  virtual HWND OpenProgressDialog() = 0;
  virtual void RunProgressDialog(HWND dialog, HANDLE started) = 0;
  // The window's scan-busy flag, and its controls enabled or not.
  virtual void SetBusy(BOOL busy) = 0;
  virtual void EnableUI(BOOL enable) = 0;
  // The manual-duplex dialog, shown while the scanner waits for the turned stack: its window
  // (null until it has been made; WM_DS_CLOSEPROGRESS ends it), and its modal run, which makes it
  // on first use.
  virtual HWND ManualDuplexDialog() = 0;
  virtual void RunManualDuplexDialog() = 0;
  // The error that ends the running scan: a modal error box with the text of a string id, or
  // with the text of a scanner-driver status (shown when it is below 0, or for operation 5);
  // either marks the scan failed (ScanError). Called on another thread than the window's (the
  // scan thread), the box waits for ShowDeferredErrors, the mark is made at once.
  virtual void ShowError(UINT stringId) = 0;
  virtual void ShowDevMonError(int operation, int status) = 0;
  // Shows, on the window's thread, the boxes other threads reported; the core calls it once the
  // scan thread has ended.
  virtual void ShowDeferredErrors() = 0;
  // Ends the running scan and asks to close the source when the window is next activated; every
  // image transfer clears the mark.
  virtual void MarkEndScanOnActivate() = 0;
  virtual void ClearEndScanOnActivate() = 0;
  // The end of a page's transfer brings the shown window to the front (a window never shown
  // stays hidden).
  virtual void ActivateMain() = 0;
  // The host that keeps the window on top (Photoshop other than CS4): on brings it to the front
  // once, off lets other windows over it. Nothing for other hosts or a window never shown.
  virtual void SetTopMost(BOOL on) = 0;

  // APP mode's save panel and its settings; null for a window without one.
  virtual ISaveSettings* SaveSettings() = 0;

  // APP mode's merge-scan and ID-card dialogs; a window without them answers false to Has*.
  virtual bool HasMergeScanDialog() = 0;
  // Modal: 1 scans the next page. After a page that failed the prompt keeps its count (SetError),
  // otherwise it counts that page (ClearError).
  virtual int RunMergeScanDialog(bool pageFailed) = 0;
  virtual void ResetMergeScan() = 0;
  virtual void SetMergeScanNextPage(BOOL next) = 0;
  virtual bool HasIDCardDialog() = 0;
  virtual int IDCardPageNumber() = 0;
  virtual int RunIDCardDialog() = 0;  // ClearError, then modal: 1 scans the next side
  virtual void ResetIDCard() = 0;
  virtual void SetIDCardNextPage(BOOL next) = 0;
  // Starts the next scan as the scan button does.
  virtual void PostScanCommand() = 0;
};

// The module's window: a new one, or null when this build has none.
IScanWindow* CreateScanWindow();
// What the module's windows keep for the process (their pages' lists and choices) back as a
// freshly loaded module has it; each session starts so.
void ResetScanWindowGlobals();
