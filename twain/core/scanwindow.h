// The scan window as the data source's core sees it: everything the engine, the capabilities and
// the handlers ask of the window, and nothing else. The module provides CreateScanWindow; the
// window hosts itself in the application's message loop.
#pragma once

#include <windows.h>

class CDsProxy;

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
  // The next page: its width and height in pixels, its resolution and bits per pixel; false when
  // no page is pending.
  virtual bool NextPageSize(int* width, int* height, int* dpi, int* bitsPerPixel) = 0;
  // Ends the running scan and asks to close the source when the window is next activated.
  virtual void MarkEndScanOnActivate() = 0;

  // APP mode's merge-scan and ID-card dialogs; a window without them answers false to Has*.
  virtual bool HasMergeScanDialog() = 0;
  virtual int RunMergeScanDialog() = 0;  // ClearError, then modal: 1 scans the next page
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
