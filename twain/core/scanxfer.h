// A batch of scanned pages: the scan pass that reads one page into the page store on the scan
// thread behind the progress dialog, the bitmap the native and file transfers hand over, and the
// end of a page's transfer with the wait for the next feeder page.
#pragma once

#include <windows.h>
#include <twain.h>

#include <atomic>

#include "dib.h"
#include "lld.h"
#include "scanwindow.h"

// The next image transfer must first run a scan pass.
extern BOOL g_bNeedScan;
// The device scan of the batch runs: the next pass reads on without starting it again.
extern BOOL g_bScanning;
// Result of the last scan pass: 0, a DevMonStatus, or 1 when the parameters could not be set.
extern int g_iScanThreadRet;
// Shared with the driver's thread and the progress poller.
extern std::atomic<int> g_nScannedPages;    // pages the driver finished; +10000 once its scan ended
extern std::atomic<int> g_nXferredPages;    // pages ended by MSG_ENDXFER in this batch
extern std::atomic<int> g_bFirstRowRead;    // the first row of the page has arrived
extern std::atomic<int> g_nProgressBase;    // percent at which the row count starts
// The manual-duplex state the driver's notifications of a feeder scan leave: 1 the scan started,
// 2 a page is finished, 5 the wait for the turned stack begins, 6 it ends, 7 the driver reported
// an error (the last page), 8 the scan ended. Each change sets g_devStateEvent.
void SetManualDuplexState(int state);
int GetManualDuplexState();
// Auto-reset event made at the first feeder scan and kept for the life of the process.
extern std::atomic<HANDLE> g_devStateEvent;
// iRotate at the start of a feeder scan: the second sides of a manual duplex come turned.
extern std::atomic<int> g_nSavedRotate;

// A notification of the driver's thread during a feeder scan (2 start, 3 page end, 7 and 8 the
// manual-duplex wait begins and ends, 9 error or last page, 11 end): the page counters, the
// manual-duplex state and its event, the second sides' rotation and the manual-duplex dialog.
void FeederScanNotify(IScanWindow* window, int code);
// Waits, pumping the thread's messages, for the driver's next word on a manual-duplex batch:
// 1 when the next page is on its way, 0 when the scan has ended or failed. Shows the
// manual-duplex dialog while the driver waits for the turned stack.
int WaitForNextPage();

// The scan's automatic crop and deskew; the page size before either began.
extern BOOL g_bAutoCrop, g_bAutoRotate;
// Punch-hole filling and its margins in tenths of a millimetre, handed to the scanner as it is
// opened.
extern BOOL g_bFillHole;
extern RECT g_SharpLen;
inline constexpr RECT kSharpLenAtLoad = {15, 15, 15, 15};
extern int g_nSavedPageWidth, g_nSavedPageHeight;

// Reads one page of width x height pixels row by row from the scanner into the engine's page
// store. 0 when the page is in the store, -10000 when the store cannot be made or mapped (the
// error has been shown and the scanner closed), else the DevMonStatus of the failed read.
int ScanToImageBuf_mapfile(IScanWindow* window, int width, int height, int colorMode, int dpi);
// The progress of the first row's read, posted to the progress dialog; runs on its own thread.
DWORD WINAPI ScanProgressPoller(LPVOID unused);
// The percents the poller posts, one round every 100 ms, from the driver's counts: the scanned
// line of the page's total (VeskA3 models count to 80 without repeating themselves; platform N
// models, whose driver counts in percent, creep up to 10 while the scanner warms up), then the
// part of the transfer done (80 to 90). The model flags are read when it is made.
class PollerProgress {
 public:
  explicit PollerProgress(int totalLines);
  // One round: the current line and the driver's state (15 and 254 are active), the transfer's
  // total and done bytes; post gets each percent to show, in order.
  template <typename Post>
  void Round(int line, int state, int size, int done, Post post) {
    int percents[3];
    const int n = Percents(line, state, size, done, percents);
    for (int i = 0; i < n; ++i) post(percents[i]);
  }
  bool Active() const { return active_; }

 private:
  int Percents(int line, int state, int size, int done, int* out);
  const int total_;
  const bool veskA3_, platformN_;
  bool active_ = false;
  int lastPosted_ = -1;  // VeskA3
  int creep_ = 0, remembered_ = 0;  // platform N
};
// One row read from the scanner while a progress poller may watch the first read: readDone is
// set once the read returns (the poller then ends), the driver's cancel is asked once after the
// user cancelled, and the poller, when given, is joined and its handle closed.
DevMonStatus ReadRowBesidePoller(BYTE* dest, int size, int* count, HANDLE poller, std::atomic<int>& readDone,
                                 bool* cancelAsked);

// One scan pass behind the progress dialog; returns g_iScanThreadRet.
int RunScanPass(IScanWindow* window);
// A pass, then MSG_XFERREADY. The pass's page waits in the store for its transfer
// (g_bPageScannedBeforeXfer); g_bNeedScan is cleared, except in a manual two-sided batch of APP
// mode, whose transfer then takes the pass's result as that of its own scan.
void MsgLib_StartScan();
// The page MsgLib_StartScan's pass put in the store waits for its transfer: a transfer scans no
// other page in its place.
extern BOOL g_bPageScannedBeforeXfer;
// Whether the batch is scanned before MSG_XFERREADY (automatic crop in APP mode, or deskew).
bool ScannedBeforeXferReady();
// The page's transfer answered TWRC_XFERDONE: until MSG_ENDXFER no transfer of it begins again.
extern BOOL g_bPageXferDone;
// Re-arms the transfer side for the next batch: its first transfer scans, and nothing of an
// earlier batch (a running device scan, a page scanned ahead, a pass's result, a further feeder
// page) is pending.
void ResetBatch();
// Every value of the transfer side and of the scan's choices back as a freshly loaded module has
// it (no batch, no manual two-sided state or event, no page counted).
void ResetTransferGlobals();
// A scan's status that is the user's cancel (Cancel in the progress box, or on the scanner),
// not an error.
bool IsUsersCancel(int status);
// The condition code of an error that ended a scan: TWCC_OPERATIONERROR when the user has been
// shown it, else TWCC_BUMMER.
TW_UINT16 ScanErrorCondition();
// Set before a feeder scan: the driver's first page-end notice of the scan wakes no waiting
// thread (the first page is read by the transfer that asked for it).
extern std::atomic<int> g_bSkipFirstPageEnd;

// The size a page is reported and handed over with: from the page in the store once it has been
// scanned, else as the window computed it for the scan.
void ReportedPageSize(IScanWindow* window, int* width, int* length);

// The bitmap of the page in the store: a movable block of header, colour table and bottom-up
// rows; null (after the error box 1105) when it cannot be made.
HGLOBAL MakeTransferDIB(IScanWindow* window, int width, int length, int colorMode);
// The same bitmap as a BMP file; false when it cannot be written (nothing is left behind).
bool WriteTransferBMP(IScanWindow* window, int width, int length, int colorMode, LPCWSTR file);

// Closes the batch's scanner if it is open: abort first when asked.
void CloseScanner(bool abort);
// The error box of a negative status of an operation; none for a page store that could not be
// made, which showed its own.
void ShowDevMonError(IScanWindow* window, int operation, int status);

// MSG_ENDXFER of DAT_PENDINGXFERS.
TW_UINT16 EndXfer(TW_PENDINGXFERS* pending);
