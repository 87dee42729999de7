// A batch of scanned pages: the read of a page into the page store on the scan thread, its
// bitmap for the native and file transfers, and the end of each page's transfer.
#include "scanxfer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "capability.h"
#include "dshelpers.h"
#include "lld.h"
#include "modelini.h"
#include "pagecorrect.h"
#include "papersize.h"
#include "sourceloop.h"
#include "twainds.h"

BOOL g_bNeedScan = FALSE;
BOOL g_bPageScannedBeforeXfer = FALSE;
BOOL g_bScanning = FALSE;
BOOL g_bPageXferDone = FALSE;
int g_iScanThreadRet = 0;
std::atomic<int> g_bSkipFirstPageEnd{0};
std::atomic<int> g_nScannedPages{0};
std::atomic<int> g_nXferredPages{0};
std::atomic<int> g_bFirstRowRead{0};
std::atomic<int> g_nProgressBase{0};
int g_nSavedPageWidth = 0, g_nSavedPageHeight = 0;
std::atomic<HANDLE> g_devStateEvent{nullptr};
std::atomic<int> g_nSavedRotate{0};

namespace {

// The progress dialog of the running pass: the poller and the read loop post to it.
std::atomic<HWND> g_hProgress{nullptr};

constexpr int kStoreFailure = -10000;

void PostProgress(int percent) {
  if (HWND dialog = g_hProgress.load()) PostMessageW(dialog, WM_DS_PROGRESS, static_cast<WPARAM>(percent), 0);
}

// The scanner closed after the page store failed: the batch cannot go on.
void AbandonScan(IScanWindow* window, UINT stringId) {
  g_LLD.DevMon_AbortNow();
  g_LLD.DevMon_Reserved2();
  g_LLD.DevMon_Close();
  g_b_devmon_close = TRUE;
  p_DsAss->NotifyCloseDSReq();
  window->ShowError(stringId);
}

}  // namespace

PollerProgress::PollerProgress(int totalLines)
    : total_(totalLines), veskA3_(g_bIsVeskA3 != 0), platformN_(g_bIsPlatformN != 0) {}

int PollerProgress::Percents(int line, int state, int size, int done, int* out) {
  int n = 0;
  active_ = state == 15 || state == 254;
  if (veskA3_) {
    if (line == 0) {
      out[n++] = 0;
    } else if (active_) {
      const int percent = line < total_ ? (line * 80 + 80) / total_ : 80;
      if (percent != lastPosted_) out[n++] = lastPosted_ = percent;
    }
  } else if (platformN_) {
    if (line == 0) {
      if (creep_ < 50) ++creep_;
      out[n++] = creep_ / 5;
    } else if (creep_ > 0) {
      remembered_ = creep_;
    }
    if (active_ && line != 0 && line != remembered_ && remembered_ < line) {
      creep_ = line > 99 ? 80 : line;
      out[n++] = remembered_ = creep_;
    }
  } else if (active_ && line != 0 && total_ != 0 && total_ >= line) {
    out[n++] = (line * 80 + 80) / total_;
  }
  if (active_ && line == 0 && size > 0 && size >= done) out[n++] = (done * 10 + 10) / size + 80;
  return n;
}

DWORD WINAPI ScanProgressPoller(LPVOID) {
  int pixels = 0, total = 0;
  g_LLD.DevMon_GetScanParameter(&pixels, &total);
  PollerProgress progress(total);
  bool cancelAsked = false;
  while (!g_bFirstRowRead.load()) {
    // The user's cancel while the scanner has not delivered the first row (warming up, or stuck)
    // stops it now: the read would otherwise wait for a row that may never come.
    if (gbCancel.load() && !cancelAsked) {
      g_LLD.DevMon_CancelScan();
      cancelAsked = true;
    }
    int line = 0, state = 0, size = 0, done = 0;
    g_LLD.DevMon_GetCurScanLineNum(&line, &state);
    g_LLD.DevMon_GetCurTransferSize(&size, &done);
    progress.Round(line, state, size, done, PostProgress);
    if (g_bFirstRowRead.load()) break;
    Sleep(100);
  }
  if (progress.Active()) {
    g_nProgressBase = 90;
    PostProgress(90);
  }
  return 0;
}

DevMonStatus ReadRowBesidePoller(BYTE* dest, int size, int* count, HANDLE poller, std::atomic<int>& readDone,
                                 bool* cancelAsked) {
  const DevMonStatus status = g_LLD.DevMon_ReadScanData(dest, size, count);
  readDone = 1;
  if (gbCancel.load() && !*cancelAsked) {
    g_LLD.DevMon_CancelScan();
    *cancelAsked = true;
  }
  if (poller) {
    WaitForSingleObject(poller, INFINITE);
    CloseHandle(poller);
  }
  return status;
}

int ScanToImageBuf_mapfile(IScanWindow* window, int width, int height, int colorMode, int dpi) {
  CImage& image = p_DsAss->PageImage();
  image.FreeData();
  const ULONGLONG rowBytes = StoredRowBytes(width, colorMode);
  // A row is read in one call, whose size is an int.
  if (height <= 0 || rowBytes == 0 || rowBytes > INT_MAX ||
      !image.CreateMapped(colorMode == 2 ? 3 : 1, colorMode == 0 ? 1 : 8, width, height, dpi, dpi)) {
    AbandonScan(window, 1105);
    return kStoreFailure;
  }
  // Rows longer than a view get one row per view.
  const ULONGLONG rowsPerView = std::max<ULONGLONG>(1, kViewBytes / rowBytes);
  g_nProgressBase = 0;
  g_bFirstRowRead = 0;
  int lastPercent = 0;
  bool cancelAsked = false;
  for (ULONGLONG top = 0; top < static_cast<ULONGLONG>(height); top += rowsPerView) {
    const ULONGLONG rows = std::min<ULONGLONG>(rowsPerView, static_cast<ULONGLONG>(height) - top);
    BYTE* data = nullptr;
    LPVOID view = image.MapRows(top * rowBytes, static_cast<SIZE_T>(rows * rowBytes), &data);
    if (!view) {
      AbandonScan(window, 1194);
      return kStoreFailure;
    }
    for (ULONGLONG i = 0; i < rows; ++i) {
      HANDLE poller = nullptr;
      if (!g_bFirstRowRead.load()) poller = CreateThread(nullptr, 0, ScanProgressPoller, nullptr, 0, nullptr);
      int count = 0;
      const DevMonStatus status = ReadRowBesidePoller(data + i * rowBytes, static_cast<int>(rowBytes), &count, poller,
                                                      g_bFirstRowRead, &cancelAsked);
      if (status != DEVMON_STATUS_OK) {
        image.UnmapRows(view);
        return status;
      }
      const int base = g_nProgressBase.load();
      const int percent = static_cast<int>((top + i + 1) * static_cast<ULONGLONG>(100 - base) / height) + base;
      if (percent != lastPercent) {
        PostProgress(percent);
        lastPercent = percent;
        if (percent > 90) Sleep(1);
        if (percent > 98) Sleep(3);
      }
      if (gbCancel.load() && g_bIsPlatformL && !g_bPlatformLCancel.exchange(1)) g_LLD.DevMon_CancelScan();
    }
    image.UnmapRows(view);
  }
  const int bits = BitsOf(colorMode);
  ScanPage& page = *window->Page();
  // The size the next page of the batch is scanned at, whatever the deskew or crop makes of it.
  const auto savePageSize = [&] {
    g_nSavedPageWidth = page.width;
    g_nSavedPageHeight = page.height;
  };
  if (!gbCancel.load() && g_bAutoRotate) {
    savePageSize();
    AutoRotate(image, page, colorMode, dpi);
  }
  if (page.rotate >= 1 && page.rotate <= 3) {
    const int angle = page.rotate == 1 ? 270 : page.rotate == 2 ? 90 : 180;
    if (!RotateMappedPage(image, bits, page.width, page.height, angle)) return -1;
    if (page.rotate != 3) {
      image.SetWidth(page.height);
      image.SetHeight(page.width);
    }
  }
  ISaveSettings* save = window->SaveSettings();
  if (save) {
    // No crop until this page's crop says so.
    save->m_ImgSaveSettings.bAutoCrop = FALSE;
    save->CommitSaveSettings(TRUE);
  }
  if (!gbCancel.load() && g_bAppMode && g_bIDCardNoImageProcess && page.idCardScan) {
    // An ID-card side is turned upright and never cropped; a failed turn fails the page.
    const int w = image.GetWidth(), h = image.GetHeight();
    if (!RotateMappedPage(image, bits, w, h, 270)) return -1;
    image.SetWidth(h);
    image.SetHeight(w);
  } else if (!gbCancel.load() && g_bAutoCrop && g_bAppMode && !page.idCardScan) {
    savePageSize();
    AutoCrop(image, page, bits, colorMode, dpi, save);
  }
  image.BeginRead();
  g_nProgressBase = 0;
  g_bFirstRowRead = 0;
  return 0;
}

namespace {

// What a scan pass shares with its thread. Each holds it: the thread that runs the pass may end
// in the progress box's loop (the application's handler ends it) while the scan thread goes on.
struct PassContext {
  explicit PassContext(IScanWindow* w) : window(w), started(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &runner, SYNCHRONIZE, FALSE, 0))
      runner = nullptr;
  }
  ~PassContext() {
    if (started) CloseHandle(started);
    if (runner) CloseHandle(runner);
  }
  PassContext(const PassContext&) = delete;
  PassContext& operator=(const PassContext&) = delete;
  IScanWindow* window;
  HANDLE started;
  HANDLE runner = nullptr;  // the thread that runs the pass
  HWND dialog = nullptr;
};

DWORD WINAPI scanThread(LPVOID param) {
  const std::unique_ptr<std::shared_ptr<PassContext>> held(static_cast<std::shared_ptr<PassContext>*>(param));
  const std::shared_ptr<PassContext> pass = *held;
  IScanWindow* window = pass->window;
  TraceW(u"CMsgLib: Scanthread BEGIN");
  if (pass->started) {
    // The progress box runs, or the thread that would run it has ended.
    const HANDLE waits[2] = {pass->started, pass->runner};
    WaitForMultipleObjects(pass->runner ? 2 : 1, waits, FALSE, INFINITE);
  } else {
    Sleep(3000);
  }
  int result = 0;
  if (!g_bScanning) {
    if (window->SetScanParam(1) == -1)
      result = 1;
    else
      result = g_LLD.DevMon_StartScan();
  }
  if (result == 0) {
    g_bScanning = TRUE;
    const ScanPage page = *window->Page();
    try {
      result = ScanToImageBuf_mapfile(window, page.width, page.height, page.colorMode, page.dpi);
    } catch (const CImageError&) {
      // The page store's own failure is the store failure of the scan.
      AbandonScan(window, 1105);
      result = kStoreFailure;
    }
    if (result == -86 && g_bIsPlatformN) {
      TraceW(u"scanThread::to get platformN root cause!");
      result = g_LLD.DevMon_GetCancelCause();
    }
  }
  g_iScanThreadRet = result;
  PostMessageW(pass->dialog, WM_DS_CLOSEPROGRESS, 0, 0);
  TraceW(u"CMsgLib: Scanthread END");
  return 0;
}

}  // namespace

int RunScanPass(IScanWindow* window) {
  // The progress box's loop dispatches the application's messages until the pass ends.
  const SourceLoopScope loop;
  if (!g_LLD.IsOpen()) {
    // A page transferred again after its scanner was closed (the flatbed page of hosts that
    // scan it anew): the scanner opens again and the scan starts afresh.
    if (const int status = window->OpenDevice()) {
      g_iScanThreadRet = status;
      return status;
    }
    g_bScanning = FALSE;
  }
  g_bPageScannedBeforeXfer = FALSE;
  g_bScanErrorTold = FALSE;  // the errors of this pass
  gbCancel = 0;              // before the progress box shows: a Cancel from then on counts
  auto pass = std::make_shared<PassContext>(window);
  PassContext& context = *pass;
  context.dialog = window->OpenProgressDialog();
  g_hProgress = context.dialog;
  auto* handed = new std::shared_ptr<PassContext>(pass);
  HANDLE thread = CreateThread(nullptr, 0, scanThread, handed, 0, nullptr);
  if (!thread) {
    delete handed;
    g_iScanThreadRet = -1;
  } else {
    // Listed while it is waited for, with its handle and this side's share of the pass: should
    // this thread end in the progress box's loop, the thread that takes the source over waits
    // for it and lets both go, since this frame is then never unwound.
    const SourceWorker worker(thread, std::move(pass));
    window->RunProgressDialog(context.dialog, context.started);
    WaitForSingleObject(thread, INFINITE);
    // The scan thread's errors, shown by the thread whose windows they belong to.
    window->ShowDeferredErrors();
  }
  g_hProgress = nullptr;
  return g_iScanThreadRet;
}

bool ScannedBeforeXferReady() { return (g_bAutoCrop && g_bAppMode) || g_bAutoRotate; }

void ResetBatch() {
  g_bNeedScan = TRUE;
  g_bScanning = FALSE;
  g_bPageScannedBeforeXfer = FALSE;
  g_bPageXferDone = FALSE;
  g_iScanThreadRet = 0;
  g_bMorePages = FALSE;
  p_DsAss->m_bMorePagesFlag = 0;
}

void ResetTransferGlobals() {
  ResetBatch();
  g_bNeedScan = FALSE;  // no batch yet: the scan that starts one asks for its transfer's scan
  g_bSkipFirstPageEnd = 0;
  g_nScannedPages = 0;
  g_nXferredPages = 0;
  g_bFirstRowRead = 0;
  g_nProgressBase = 0;
  g_nSavedPageWidth = g_nSavedPageHeight = 0;
  g_nSavedRotate = 0;
  SetManualDuplexState(0);
  // Made anew by the first feeder scan, which then starts the manual two-sided state afresh.
  if (HANDLE event = g_devStateEvent.exchange(nullptr)) CloseHandle(event);
  g_bAutoCrop = g_bAutoRotate = FALSE;
  g_bFillHole = FALSE;
  g_SharpLen = kSharpLenAtLoad;
}

bool IsUsersCancel(int status) { return status == DEVMON_ERROR_USER_CANCEL_SCAN || status == -86; }

TW_UINT16 ScanErrorCondition() { return g_bScanErrorTold ? TWCC_OPERATIONERROR : TWCC_BUMMER; }

void MsgLib_StartScan() {
  TraceW(u"MsgLib_StartScan===>Enter");
  IScanWindow* window = p_DsAss->Window();
  if (!window) return;
  RunScanPass(window);
  g_bPageScannedBeforeXfer = TRUE;
  // A manual two-sided batch of the scan application keeps the mark: its transfer takes the
  // pass's result as its own scan's (a cancel of the pass is then the user's cancel).
  ISaveSettings* save = window->SaveSettings();
  if (!(g_bAppMode && save && save->m_ImgSaveSettings.bManualDuplex)) g_bNeedScan = FALSE;
  p_DsAss->NotifyXferReady();
}

void ReportedPageSize(IScanWindow* window, int* width, int* length) {
  const ScanPage* page = window->Page();
  CImage& image = p_DsAss->PageImage();
  if ((!g_bNeedScan || g_bPageScannedBeforeXfer) && image.GetMapFile()) {
    // The page in the store, whatever turned or cut it.
    *width = image.GetWidth();
    *length = image.GetHeight();
    return;
  }
  const bool quarterTurn = !g_bAutoCrop && (page->rotate == 1 || page->rotate == 2);
  *width = quarterTurn ? page->height : page->width;
  *length = quarterTurn ? page->width : page->height;
}

namespace {

// The layout of the page in the store; false when the store does not hold the page as asked.
bool LayoutOf(int width, int length, int colorMode, DibLayout* layout) {
  CImage& image = p_DsAss->PageImage();
  if (!image.GetMapFile() || !DibLayoutOf(width, length, colorMode, layout)) return false;
  return layout->rowBytes == image.GetMappedRowBytes() &&
         layout->rowBytes * static_cast<ULONGLONG>(length) <= image.GetMapFile()->GetSize();
}

}  // namespace

HGLOBAL MakeTransferDIB(IScanWindow* window, int width, int length, int colorMode) {
  DibLayout l{};
  HGLOBAL block = nullptr;
  // FillDib writes every byte of the block: zeroing the page's megabytes first would be wasted.
  if (LayoutOf(width, length, colorMode, &l)) block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(l.total));
  BYTE* bytes = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  if (!bytes) {
    if (block) GlobalFree(block);
    window->ShowError(1105);
    return nullptr;
  }
  CImage& image = p_DsAss->PageImage();
  StoreRows rows(image, l.rowBytes);
  const bool filled = FillDib(bytes, width, length, l, image.GetXResolution(), image.GetYResolution(), true, rows);
  GlobalUnlock(block);
  if (!filled) {
    GlobalFree(block);
    window->ShowError(1105);
    return nullptr;
  }
  return block;
}

bool WriteTransferBMP(IScanWindow* window, int width, int length, int colorMode, LPCWSTR file) {
  HGLOBAL block = MakeTransferDIB(window, width, length, colorMode);
  if (!block) return false;
  DibLayout l{};
  LayoutOf(width, length, colorMode, &l);
  const bool ok = WriteDibFile(block, l, file);
  GlobalFree(block);
  return ok;
}

void CloseScanner(bool abort) {
  if (g_b_devmon_close) return;
  if (abort) g_LLD.DevMon_AbortNow();
  g_LLD.DevMon_Reserved2();
  g_LLD.DevMon_Close();
  g_b_devmon_close = TRUE;
}

void ShowDevMonError(IScanWindow* window, int operation, int status) {
  // A page store that could not be made showed its own box when it failed.
  if (status < 0 && status != kStoreFailure && window) window->ShowDevMonError(operation, status);
}

namespace {

std::atomic<int> g_nManualDuplexState{0};

// The state, then the event that tells the waiting thread.
void Signal(int state) {
  SetManualDuplexState(state);
  if (HANDLE event = g_devStateEvent.load()) SetEvent(event);
}

void CloseManualDuplexDialog(IScanWindow* window) {
  if (HWND dialog = window->ManualDuplexDialog()) PostMessageW(dialog, WM_DS_CLOSEPROGRESS, 0, 0);
}

}  // namespace

void SetManualDuplexState(int state) { g_nManualDuplexState = state; }
int GetManualDuplexState() { return g_nManualDuplexState.load(); }

void FeederScanNotify(IScanWindow* window, int code) {
  ScanPage* page = window->Page();
  switch (code) {
    case 2:
      g_nScannedPages = 0;
      g_nXferredPages = 0;
      if (page) g_nSavedRotate = page->rotate;
      if (!g_devStateEvent.load()) {
        SetManualDuplexState(1);
        HANDLE made = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HANDLE none = nullptr;
        if (!g_devStateEvent.compare_exchange_strong(none, made)) CloseHandle(made);
      }
      break;
    case 3:
      ++g_nScannedPages;
      if (!g_bSkipFirstPageEnd.exchange(0)) Signal(2);
      break;
    case 7:
      TraceW(u"myScanCallBack: eScnrNotify_startMannalDuplexWait");
      Signal(5);
      break;
    case 8:
      TraceW(u"myScanCallBack: eScnrNotify_endMannalDuplexWait");
      // The stack was turned over: the second sides come upside down (0 and 3, 1 and 2 exchange).
      if (page) page->rotate = 3 - g_nSavedRotate.load();
      Signal(6);
      CloseManualDuplexDialog(window);
      break;
    case 9:
    case 11: {
      // The end of the scan, counted once (a cancel ends it with 11 alone).
      int n = g_nScannedPages.load();
      while (n < 10000 && !g_nScannedPages.compare_exchange_weak(n, n + 10000)) {
      }
      // The state first, as at the end of the wait: a manual two-sided dialog that comes up between
      // the two sees the scan ended and closes at once.
      Signal(code == 9 ? 7 : 8);
      CloseManualDuplexDialog(window);
      if (code == 9 && gbCancel.load()) p_DsAss->NotifyCloseDSReq();
      break;
    }
    default: break;
  }
}

namespace {

// A WM_QUIT that comes during the wait belongs to the application's own loop: it is kept out of
// the queue while the wait and its manual two-sided prompt run (a modal loop ends at a WM_QUIT),
// and is there again, with its exit code, when the wait returns.
class QuitHeldForTheApplication {
 public:
  ~QuitHeldForTheApplication() {
    if (held_) PostQuitMessage(code_);
  }
  void Take() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
      held_ = true;
      code_ = static_cast<int>(msg.wParam);
    }
  }

 private:
  bool held_ = false;
  int code_ = 0;
};

}  // namespace

int WaitForNextPage() {
  TraceW(u"WaitForNextPage===>Enter");
  const SourceLoopScope loop;
  IScanWindow* window = p_DsAss->Window();
  QuitHeldForTheApplication quit;
  for (;;) {
    // The scanner is still waited for, and the thread's paints and timers go on.
    quit.Take();
    RunWaitingMessages();
    quit.Take();
    // Disabled or closed by the application meanwhile: no next page is waited for.
    if (p_DsAss->CallCancelled()) return 0;
    HANDLE event = g_devStateEvent.load();
    const DWORD waited = event ? WaitForSingleObject(event, 1000) : WAIT_FAILED;
    const int state = GetManualDuplexState();
    if (waited == WAIT_OBJECT_0) {
      TraceW(u"WAIT_OBJECT_0");
      if (state == 2 || state == 6) return 1;
      if (state == 5) {
        if (window) window->RunManualDuplexDialog();
        continue;
      }
      if (state == 7 && window) CloseManualDuplexDialog(window);
      return 0;
    }
    if (waited == WAIT_TIMEOUT) {
      TraceW(u"WAIT_TIMEOUT");
      if (state == 8) return 0;
      continue;
    }
    TraceLastError(u"Wait error");
    return 0;
  }
}

namespace {

// Too little disk or memory for the next page.
bool ResourcesShort(const ScanPage& page) {
  WCHAR folder[MAX_PATH] = {};
  ULARGE_INTEGER freeBytes = {};
  const ULONGLONG need = static_cast<ULONGLONG>(std::max(page.width, 0)) * static_cast<ULONGLONG>(std::max(page.height, 0)) * 6;
  if (GetWindowsDirectoryW(folder, MAX_PATH) && GetDiskFreeSpaceExW(folder, nullptr, nullptr, &freeBytes) &&
      (freeBytes.QuadPart <= need || freeBytes.QuadPart < 300000000ull))
    return true;
  // The next page's store is made in the temporary folder.
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n > 0 && n < MAX_PATH && GetDiskFreeSpaceExW(folder, nullptr, nullptr, &freeBytes) &&
      (freeBytes.QuadPart <= need || freeBytes.QuadPart < 300000000ull))
    return true;
  MEMORYSTATUSEX memory = {};
  memory.dwLength = sizeof memory;
  return GlobalMemoryStatusEx(&memory) && memory.ullAvailVirtual < 300000000ull;
}

// Waits for the driver to report the next feeder page or the end of its scan; rc becomes
// TWRC_FAILURE when the scanner reports an error or stays silent for two minutes. The bound is
// the scanner's silence: each word from it (a page, the manual two-sided wait's start or end)
// renews it, so the time a person takes to turn the stack at the prompt does not count.
bool WaitForFeederPage(IScanWindow* window, TW_UINT16* rc) {
  constexpr ULONGLONG kSilenceMs = 120000;
  ULONGLONG deadline = 0;
  int heardScanned = -1, heardState = -1;
  for (;;) {
    const int scanned = g_nScannedPages.load(), xferred = g_nXferredPages.load();
    const int duplexState = GetManualDuplexState();
    if (scanned != heardScanned || duplexState != heardState) {
      heardScanned = scanned;
      heardState = duplexState;
      deadline = GetTickCount64() + kSilenceMs;
    }
    const DevMonStatus status = g_LLD.DevMon_GetLLDError();
    if (GetTickCount64() > deadline || status < -1) {
      ShowDevMonError(window, 6, status);
      *rc = TWRC_FAILURE;
      return false;
    }
    if (scanned >= 10000) {
      if (scanned - 10000 > xferred) return true;
      // A scan that ended early (a jam) says why.
      const DevMonStatus last = g_LLD.DevMon_GetLLDError();
      if (last < -1) {
        ShowDevMonError(window, 6, last);
        *rc = TWRC_FAILURE;
      }
      return false;
    }
    if (scanned > xferred) return true;
    Sleep(100);
    if (IsManualDuplex()) WaitForNextPage();
    if (p_DsAss->CallCancelled()) return false;
  }
}

}  // namespace

TW_UINT16 EndXfer(TW_PENDINGXFERS* pending) {
  TraceW(u"MSG_ENDXFER");
  if (g_bAcrobatHost && g_b_devmon_close) return TWRC_SUCCESS;
  const TW_UINT16 state = p_DsAss->GetState();
  if (state != DS_STATE_6 && state != DS_STATE_7) {
    // No transfer to end: the source stays where it is.
    p_DsAss->SetConditionCode(TWCC_SEQERROR);
    return TWRC_FAILURE;
  }
  g_bScanErrorTold = FALSE;  // the errors of the wait for the next page
  IScanWindow* window = p_DsAss->Window();
  ScanPage* page = window ? window->Page() : nullptr;
  if (g_bIEditStubHost && window) {
    window->SetBusy(FALSE);
    window->EnableUI(TRUE);
  }
  if (window) window->ActivateMain();
  TW_UINT16 rc = TWRC_SUCCESS;
  TW_UINT16 count = 0;
  if (!g_bIEditHost && page && !g_bBatchHasNoPage) {
    if (page->source != 0) {
      // A feeder page the application discards unseen (state 6) is read off the scanner and
      // dropped: left there, it would be read as the next page.
      if (state == DS_STATE_6 && g_bNeedScan && !g_bPageScannedBeforeXfer && !g_b_devmon_close && !gbCancel.load()) {
        TraceW(u"MSG_ENDXFER: page discarded");
        RunScanPass(window);
        g_bNeedScan = FALSE;
      }
      ++g_nXferredPages;
      // The batch ends with the images the application asked for, whatever the feeder holds.
      const int limit = ApplicationXferLimit();
      const bool asked = limit > 0 && g_nXferredPages.load() >= limit;
      // A cancelled batch, or one whose scanner a failed transfer closed, has no further page.
      const bool more = !asked && !gbCancel.load() && !g_b_devmon_close && WaitForFeederPage(window, &rc);
      p_DsAss->m_bMorePagesFlag = more;
      g_bMorePages = more;
      if (more && ResourcesShort(*page)) {
        CloseScanner(true);
        window->SetBusy(FALSE);
        p_DsAss->NotifyCloseDSReq();
        window->ShowError(1105);
      } else if (more) {
        count = 1;
        if (window->SetScanParam(0) == -1) {
          if (g_bNoUI) p_DsAss->NotifyCloseDSReq();
          return TWRC_FAILURE;
        }
        // The next page's memory transfers begin at its first line, whatever the last page's
        // transfer was.
        page->xferLine = 0;
        if (ScannedBeforeXferReady()) {
          page->width = g_nSavedPageWidth;
          page->height = g_nSavedPageHeight;
        }
      } else {
        TraceW(u"FeederEnable fasle");
        window->SetBusy(FALSE);
        window->EnableUI(TRUE);
      }
    } else {
      const DevMonStatus status = g_b_devmon_close ? 0 : g_LLD.DevMon_GetLLDError();
      if (status < -1 && status != -2) {
        ShowDevMonError(window, 6, status);
        rc = TWRC_FAILURE;
      }
      if (g_bMspHost) {
        // These hosts may transfer the glass page again, which scans it anew.
        g_b_devmon_close = FALSE;
        g_bNeedScan = TRUE;
        count = 1;
      }
    }
  }
  // The next page waits in state 6; the end of the batch returns to state 5.
  p_DsAss->SetState(count ? DS_STATE_6 : DS_STATE_5);
  if (g_bPhotoshopCS2Host && window) window->SetTopMost(TRUE);
  if (rc == TWRC_FAILURE) {
    p_DsAss->SetConditionCode(ScanErrorCondition());
    p_DsAss->NotifyCloseDSReq();
  } else if (g_bIEditStubHost && window && page && page->source == 0 && !g_b_devmon_close) {
    // This host takes one glass page a session: the scanner closes and the source asks to be
    // closed.
    g_LLD.DevMon_Reserved2();
    g_LLD.DevMon_Close();
    p_DsAss->NotifyCloseDSReq();
    window->EnableUI(TRUE);
    g_b_devmon_close = TRUE;
    window->SetBusy(FALSE);
  }
  pending->Count = count;
  ISaveSettings* save = window ? window->SaveSettings() : nullptr;
  if (count) {
    // The next page's file name.
    if (save) save->CommitSaveSettings(FALSE);
    if (page->source != 0 && ScannedBeforeXferReady()) MsgLib_StartScan();
    return rc;
  }
  g_nXferredPages = 0;
  g_nScannedPages = 0;
  if (IsManualDuplex() && page) page->rotate = g_nSavedRotate.load();
  TraceW(u"pengding g_b_devmon_close %d", g_b_devmon_close);
  if (!g_b_devmon_close) {
    g_LLD.DevMon_Reserved2();
    const DevMonStatus closed = g_LLD.DevMon_Close();
    TraceW(u"pengding nLastError %d", closed);
    p_DsAss->NotifyCloseDSReq();
    g_b_devmon_close = TRUE;
    if (IsUsersCancel(closed)) gbCancel = 1;
  }
  if (save) {
    // A merge or ID-card series on the glass goes on with the next scan's file name.
    if (page && page->source == 0 &&
        ((g_bHasMergeScan && save->m_ImgSaveSettings.bMergeScan) || (g_bHasIDCardScan && page->idCardScan)))
      save->CommitSaveSettings(FALSE);
    save->m_bFileNameReady = FALSE;
  }
  // The next batch starts clean.
  ResetBatch();
  if (window) window->SetBusy(FALSE);
  return rc;
}
