// The scan window's scans: from the Scan button (or a scan without a window) to the moment the
// core takes over the transfers, the parameters the scanner is sent, the driver's notifications,
// the feeder query, and APP mode's merge and ID-card series and repeated test scan.
#include <windows.h>

#include <ctime>
#include <string>

#include "basicsetting.h"
#include "capability.h"
#include "dshelpers.h"
#include "language.h"
#include "lld.h"
#include "mainuidlg.h"
#include "modelini.h"
#include "scanflow.h"
#include "scanxfer.h"
#include "sourceloop.h"
#include "twainds.h"

namespace {

// The event made when the scanner has the turned stack; kept until the next feeder scan starts.
std::atomic<HANDLE> g_hManualDuplexEvent{nullptr};

// Compares whole language ids, not just the primary language: sixteen Arabic sublanguages and
// Hebrew (0x40D) are listed, and an id outside the list counts as left-to-right.
bool IsRightToLeftLanguage(LANGID id) {
  static constexpr LANGID kIds[] = {0x401,  0x801,  0xC01,  0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401,
                                    0x2801, 0x2C01, 0x3001, 0x3401, 0x3801, 0x3C01, 0x4001, 0x40D};
  for (LANGID k : kIds)
    if (k == id) return true;
  return false;
}

// APP mode's output folder: an existing local folder (not relative, not a network path).
bool SaveFolderUsable(LPCWSTR folder) {
  // The tests run left to right, so an empty string returns first and folder[1] is read only after
  // a leading backslash.
  if (!folder[0] || folder[0] == u'.' || (folder[0] == u'\\' && folder[1] == u'\\')) return false;
  const DWORD attributes = GetFileAttributesW(folder);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Waits ms milliseconds while the thread's messages go on: the application transfers the page of
// the pass before the next one starts.
void PumpFor(DWORD ms) {
  // The deadline is fixed once, so messages that wake the wait early do not lengthen it.
  const ULONGLONG end = GetTickCount64() + ms;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    // With no handles to wait for, this returns on new input or when the remaining time is over.
    // The loop condition keeps end above now, so the unsigned difference cannot wrap.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    if (!RunWaitingMessages()) return;
  }
}

}  // namespace

// A port type other than 1 or 2 selects the USB path.
const char* CMainUIDialog::DevicePath(const NewUIParameter& p) {
  if (p.iPortType == 1) return p.szSearchAddress;
  if (p.iPortType == 2) return p.szManualAddress;
  return kUsbScannerPath;
}

// Scan_ answers 1 for a scan handed over, 0 when nothing was started and -1 for a failure or a
// cancel; a self test leaves the result at 0. Only -1 enters the loop below, where the merge
// dialog can ask for the failed page again.
void CMainUIDialog::OnBnClickedScan() {
  m_bScanError = FALSE;
  g_bCloseReqSent = FALSE;
  SetSaveReserved(0);
  SelfTestSettings selfTest = {};
  if (g_bAppMode) ReadSelfTestSettings(&selfTest);
  int result = 0;
  if (g_bAppMode && selfTest.enabled)
    TestScan();
  else
    result = Scan_();
  m_nLastScanResult = result;
  if (!g_bAppMode || (!g_bHasMergeScan && !g_bHasIDCardScan)) return;
  // The dialogs learn of the error before the loop shows one of them.
  if (result == -1) {
    if (g_bHasMergeScan && m_pMergeScan) m_pMergeScan->SetError();
    if (g_bHasIDCardScan && m_pIDCardScanInfo) m_pIDCardScanInfo->SetError();
  }
  ISaveSettings* save = SaveSettings();
  // Only a merge retry goes round again, and it repeats while Scan_ keeps returning -1 and the
  // user keeps answering 1. The other paths reach the break after one pass.
  while (result == -1 && save) {
    const ImgSaveSettings& s = save->m_ImgSaveSettings;
    const bool flatbed = m_StNewUIParameter.basicsetting.iSource == 0;
    TraceW(u"*** merge: bMergeScan=%d, next=%d; idcard: bIDCardScan=%d, next=%d", s.bMergeScan,
           m_bMergeScanNextPage.load(), s.bIDCardScan, m_bIDCardScanNextPage.load());
    if (g_bHasMergeScan && s.bMergeScan && flatbed && m_bMergeScanNextPage && m_pMergeScan) {
      TraceW(u"*** Reshow the merge scan dialog");
      const INT_PTR answer = m_pMergeScan->DoModal();
      // Set before the retry, because Scan_ reads it through ResourcesShortForScan to decide
      // whether the page adds to the running merge size.
      m_bMergeScanNextPage = answer == 1;
      if (answer == 1) {
        m_bScanError = FALSE;
        result = Scan_();
        m_nLastScanResult = result;
        if (result != -1) m_pMergeScan->ClearError();
        TraceW(u"scan return =%d, the scan pages=%d", result, m_pMergeScan->m_nPageCount);
        continue;
      }
      // An answer other than 1 gives up the series; the next-page flag is already false here.
      EndSeries(true);
    } else if (g_bHasIDCardScan && s.bIDCardScan && flatbed && m_bIDCardScanNextPage) {
      // A side that failed ends the card: there is no second try.
      m_bIDCardScanNextPage = FALSE;
      EndSeries(false);
    }
    break;
  }
}

// Closes a series that cannot go on: the save state is committed, the dialog of the given kind is
// reset, and the engine is told.
void CMainUIDialog::EndSeries(bool merge) {
  if (ISaveSettings* save = SaveSettings()) {
    save->m_bFileNameReady = FALSE;
    save->CommitSaveSettings(FALSE);
  }
  if (merge && m_pMergeScan) m_pMergeScan->Reset();
  if (!merge && m_pIDCardScanInfo) m_pIDCardScanInfo->Reset();
  TraceW(u"*** Send the ds save state msg to dialog");
  if (m_pEngine) m_pEngine->NotifyMergeScanErrorEnd();
  // ResourcesShortForScan adds merge pages to this sum, so the next series has to start from zero.
  m_ullMergeBytes = 0;
}

// Checks everything that needs no scanner first, so those early returns leave m_bBusy clear. Then
// it fills m_ScanPage and lets OpenAndHandOver talk to the device. Success does not clear m_bBusy
// here, and while it is set a further call returns 0 at once.
int CMainUIDialog::Scan_() {
  if (!m_bWithoutUI && m_btnScan.m_hWnd) m_btnScan.SetFocus();
  if (m_bBusy) return 0;
  NewUIParameter& p = m_StNewUIParameter;
  BasicSetting& b = p.basicsetting;
  ISaveSettings* save = g_bAppMode ? SaveSettings() : nullptr;
  if (save) {
    ImgSaveSettings& s = save->m_ImgSaveSettings;
    const std::u16string target = std::u16string(s.szSavePath) + u"\\" + s.szFileName + u"." + s.szFileType;
    TraceW(u"output file name is %s", target.c_str());
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      TraceW(u"File already exist.");
      save->m_bFileNameReady = FALSE;
    }
    // Returns 0 and not -1: the user has been told about the name, and OnBnClickedScan must not
    // treat it as a failed page and offer a retry.
    if (g_bOCRAvailable && !ProbeRawFile(target)) return 0;
    save->CommitSaveSettings(FALSE);
    // With nSaveTo at 1 the mail program has to exist before any page is scanned.
    if (s.nSaveTo == 1 && GetFileAttributesW(s.szMailProgram) == INVALID_FILE_ATTRIBUTES) {
      ShowError(1132);
      return -1;
    }
  }
  const BOOL idCard = save && g_bHasIDCardScan && b.iColorMode > 0 ? save->m_ImgSaveSettings.bIDCardScan : FALSE;
  const int dpi = GetResolution();
  PaperRectInch area = {};
  if (m_bWithoutUI) {
    // The area the scanner will be asked for.
    const DevMonArea asked = NoUIScanArea(b.iSource, dpi);
    const float unit = static_cast<float>(kScannerUnitsPerInch);
    area = {asked.left / unit, asked.top / unit, asked.right / unit, asked.bottom / unit};
  } else {
    GetScanRangeFromPreview(&area);
  }
  // Gives m_nWidth and m_nHeight, which the resource check and the page setup below both read, so
  // it has to come before them.
  ComputeScanImageSize(area, dpi, idCard != FALSE, b.iHorizontal != 0, m_bWithoutUI != FALSE,
                       p.advancedsetting.iRotate, &m_nWidth, &m_nHeight);
  if (save && !SaveFolderUsable(save->m_ImgSaveSettings.szSavePath)) {
    ShowError(1128);
    return -1;
  }
  if (ResourcesShortForScan(save)) {
    if (m_bWithoutUI && m_pEngine) m_pEngine->NotifyCloseDSReq();
    ShowError(1105);
    return -1;
  }
  // From here on a failure must clear the flag again; each failing path of OpenAndHandOver does
  // so, SetScanParam's included.
  m_bBusy = TRUE;
  g_b_devmon_close = FALSE;
  // Both cancel flags are reset before the device opens, since the driver callbacks read them. A
  // leftover cancel would stop the new scan, and a leftover platform L mark would suppress its one
  // cancel call.
  gbCancel = 0;
  g_bPlatformLCancel = 0;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // A fresh page drops the state of the last scan. Page() hands it out only once m_bPageSetUp is
  // true, so the fields are filled first.
  m_ScanPage = ScanPage{};
  m_ScanPage.width = m_nWidth;
  m_ScanPage.height = m_nHeight;
  m_ScanPage.colorMode = b.iColorMode;
  m_ScanPage.dpi = dpi;
  m_ScanPage.rotate = p.advancedsetting.iRotate;
  m_ScanPage.source = b.iSource;
  m_ScanPage.idCardScan = idCard != FALSE;
  m_bPageSetUp = true;
  m_bHandedOver = false;
  const int result = OpenAndHandOver();
  SetCursor(previous);
  if (result == -1) return -1;
  TraceW(u"Scan_()===>Leave!");
  // A handover that succeeded still counts as failed if a cancel or scan error was raised
  // meanwhile, which brings OnBnClickedScan to its retry loop.
  return gbCancel.load() || m_bScanError ? -1 : 1;
}

bool CMainUIDialog::ProbeRawFile(const std::u16string& target) {
  // Text recognition writes its raw page beside the image: the name must be creatable.
  const size_t dot = target.rfind(u'.');
  // The last dot is where the extension is cut: C:\out\page.jpg gives C:\out\page.raw, and a name
  // without a dot just gets .raw added.
  const std::u16string probe = (dot == std::u16string::npos ? target : target.substr(0, dot)) + u".raw";
  // CREATE_NEW also fails when the file already exists, so an old raw file blocks the scan and is
  // not overwritten or deleted by the probe.
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const bool rtl = g_bHebrew || IsRightToLeftLanguage(GetUserDefaultUILanguage());
    if (!m_bWithoutUI || IndicatorsWanted())
      MessageBoxW(m_hWnd, LoadStringById(1223).c_str(), nullptr, MB_OK | (rtl ? MB_RTLREADING : 0));
    return false;
  }
  CloseHandle(file);
  DeleteFileW(probe.c_str());
  return true;
}

bool CMainUIDialog::ResourcesShortForScan(ISaveSettings* save) {
  const BasicSetting& b = m_StNewUIParameter.basicsetting;
  ULONGLONG bytes = ScanImageBytes(m_nWidth, m_nHeight, b.iColorMode);
  ULONGLONG total = bytes;
  if (save) {
    const ImgSaveSettings& s = save->m_ImgSaveSettings;
    const bool flatbed = b.iSource == 0;
    // A merge page adds to the sum, while any other scan restarts it. With pages of 20 MB, the
    // first gives 20 MB and the second 40 MB in total, while bytes stays at 20 MB for the single
    // page.
    m_ullMergeBytes = g_bHasMergeScan && s.bMergeScan && flatbed && m_bMergeScanNextPage ? m_ullMergeBytes + bytes : bytes;
    total = m_ullMergeBytes;
    // Both sides of the card are in memory at once.
    if (g_bHasIDCardScan && s.bIDCardScan && flatbed) bytes *= 2;
  }
  return ScanResourcesShort(bytes, total, save ? save->m_ImgSaveSettings.szSavePath : nullptr);
}

// Opens the device, settles the paper source, sends the parameters if there is no window, then
// hands over. Returns 0 or -1; on -1 the error has been shown and m_bBusy cleared.
int CMainUIDialog::OpenAndHandOver() {
  BasicSetting& b = m_StNewUIParameter.basicsetting;
  if (const int status = OpenDevice()) {
    // The first argument tells the step that failed: 0 for the open, 1 for the feeder status, 2
    // for the scan parameters.
    ShowDevMonError(0, status);
    m_bBusy = FALSE;
    if (m_bWithoutUI && m_pEngine) m_pEngine->NotifyCloseDSReq();
    g_LLD.DevMon_Close();
    g_b_devmon_close = TRUE;
    return -1;
  }
  TraceW(u"CMainUIDialog::the document source select:: %d, g_bIsPlatformN:%d", b.iSource, g_bIsPlatformN);
  if (b.iSource != 0) {
    g_bSkipFirstPageEnd = 1;
    const DevMonStatus status = g_bIsPlatformN ? g_LLD.DevMon_GetADFStatus_N(2) : g_LLD.DevMon_GetADFStatus();
    // Status -83 always falls back to the glass, -73 only with g_bAutoFeed set. Another negative
    // status ends the scan, and zero or more keeps the feeder.
    if (status == -83 || (status == -73 && g_bAutoFeed)) {
      // No paper in the feeder: the page comes from the glass.
      b.iSource = 0;
      // OpenDevice installed the feeder callback because the source was not 0 then, so page and
      // callback are both switched to the flatbed. The window's own setting was changed too and
      // stays on the glass for later scans.
      m_ScanPage.source = 0;
      g_LLD.DevMon_SetCallBackFun(FlatbedScanCallBack, static_cast<IScanWindow*>(this));
    } else if (status < 0) {
      CloseScanner(false);
      m_bBusy = FALSE;
      ShowDevMonError(1, status);
      if (m_bWithoutUI && m_pEngine) m_pEngine->NotifyCloseDSReq();
      return -1;
    }
  }
  m_ScanPage.xferLine = 0;
  g_bNeedScan = TRUE;
  const int s = b.iSource;
  // Source 4 counts as a feeder source on platform N only.
  const BOOL feeder = g_bIsPlatformN ? (s == 1 || s == 2 || s == 4) : (s == 1 || s == 2);
  ProgressDialog().SetShowPage(feeder, 1);
  // Without a window the scanner tells the page's size for the application's area.
  if (m_bWithoutUI && SetScanParam(1) == -1) return -1;
  if (g_bHasAutoCrop) {
    g_bAutoCrop = g_bAppMode && b.iColorMode > 0 ? b.iAutoCrop : FALSE;
    g_bAutoRotate = m_StNewUIParameter.advancedsetting.iDeskew;
  } else {
    g_bAutoCrop = FALSE;
  }
  // Both flags are set before the calls below, so whatever those calls set off already finds them
  // in place.
  m_bParamsPending = TRUE;
  m_bHandedOver = true;
  // With cropping or rotation the scan is started through MsgLib_StartScan, and the engine is not
  // notified from here.
  if (g_bAutoCrop || g_bAutoRotate) {
    TraceW(u"Scan_() - MsgLib_StartScan()");
    MsgLib_StartScan();
  } else {
    TraceW(u"Scan_() - p_DsAss->NotifyXferReady()");
    if (m_pEngine) m_pEngine->NotifyXferReady();
  }
  return 0;
}

// Returns 0, the driver's own status, or -1 when the library cannot be loaded. The settings must
// be handed over before DevMon_Open, and the callback is registered only after the open succeeds.
int CMainUIDialog::OpenDevice() {
  if (!g_LLD.IsLoaded() && !g_LLD.LoadLLD()) return -1;
  const NewUIParameter& p = m_StNewUIParameter;
  const AdvancedSetting& a = p.advancedsetting;
  const char* path = DevicePath(p);
  // The driver takes these at the open.
  DevMonOpenSettings settings;
  settings.resolution1200 = m_ScanPage.dpi == 1200;
  settings.horizontal = p.basicsetting.iHorizontal;
  settings.autofeed = g_bAutoFeed;
  settings.withoutWindow = m_bWithoutUI;
  settings.fillHole = a.iFillHole;
  settings.fillLeft = a.leftLen, settings.fillTop = a.topLen, settings.fillRight = a.rightLen,
  settings.fillBottom = a.bottomLen;
  settings.idCardScan = m_ScanPage.idCardScan;
  // Source 3 shares the size list of source 0.
  const int sizeSource = p.basicsetting.iSource == 3 ? 0 : p.basicsetting.iSource;
  // An index at or past the list's length means a custom area: with 10 listed sizes, 0 to 9 are
  // standard and 10 is custom.
  settings.customArea = p.basicsetting.iScanSize >= GetMaxSanSizeNum(sizeSource);
  g_LLD.SetOpenSettings(settings);
  TraceW(u"CMainUIDialog::Device address:: %s", WidenAscii(path).c_str());
  TraceW(u"CMainUIDialog::fill hole %d: %d, %d, %d, %d", a.iFillHole, a.leftLen, a.topLen, a.rightLen, a.bottomLen);
  if (const DevMonStatus status = g_LLD.DevMon_Open(path)) {
    TraceW(u"DevMon_Open Fail");
    return status;
  }
  // The callbacks turn the void pointer straight back into an IScanWindow*, so exactly that type
  // must be passed; a plain this could point to another base of the object.
  g_LLD.DevMon_SetCallBackFun(m_ScanPage.source != 0 ? myScanCallBack : FlatbedScanCallBack,
                              static_cast<IScanWindow*>(this));
  g_b_devmon_close = FALSE;
  return 0;
}

// m_bWithoutUI has to be set first, since Scan_ and its helpers branch on it. Clearing
// m_bPageSetUp makes Page() return null until Scan_ has filled the new page.
bool CMainUIDialog::ScanWithoutUI() {
  m_bWithoutUI = TRUE;
  UpdateNoUIScanParam(gnNoUIColorMode, gnNoUIResolution, gnNoUIScanSize, gnNoUIScanSource);
  m_bPageSetUp = false;
  OnBnClickedScan();
  return m_bHandedOver;
}

int CMainUIDialog::UpdateNoUIScanParam(int nColorMode, int nResolution, int nScanSize, int nScanSource) {
  FillNoUIParameter(&m_StNewUIParameter, nColorMode, nResolution, nScanSize, nScanSource);
  return 0;
}

// With apply at 0 only the picture adjustments are sent. Otherwise the resolution, colour mode,
// area and source follow, and a failure there closes the scanner and returns -1.
int CMainUIDialog::SetScanParam(int apply) {
  g_bNeedScan = TRUE;
  const BasicSetting& b = m_StNewUIParameter.basicsetting;
  const AdvancedSetting& a = m_StNewUIParameter.advancedsetting;
  if (!g_bSkipScanAdjust) {
    int brightness[4] = {a.iBright[0], a.iBright[1], a.iBright[2], a.iBright[3]};
    if (m_bWithoutUI && gnNoUIBrightness != 0) {
      // The application's brightness is divided by ten, cutting towards zero: 505 becomes 50, and
      // -9 to 9 become 0. An application value of 0 keeps the window's four values instead.
      brightness[0] = gnNoUIBrightness / 10;
      brightness[1] = brightness[2] = brightness[3] = 0;
    }
    TraceW(u"SetScanParam(): m_StNewUIParameter.advancedsetting.iBright = %d, gnNoUIBrightness = %d, \r\n",
           a.iBright[0], gnNoUIBrightness);
    TraceW(u"SetScanParam(): brightness = %d, gnNoUIBrightness = %d, \r\n", brightness[0], gnNoUIBrightness);
    int contrast[4] = {a.iContrast[0], a.iContrast[1], a.iContrast[2], a.iContrast[3]};
    int curve[4] = {a.iCurve[0], a.iCurve[1], a.iCurve[2], a.iCurve[3]};
    // A halftone of 1 sends -1 in place of the threshold. A failure here is only traced and the
    // scan goes on.
    if (g_LLD.DevMon_SetScanParameterAdj(brightness, contrast, curve, a.iGamma, a.iHalftone == 1 ? -1 : a.iThreshold,
                                         a.iDescreen, a.iFadeCorrect) != 0)
      TraceW(u"*** SetScanParam DevMon_SetScanParameterAdj failed");
  }
  PaperRectInch rect = {};
  GetScanRangeFromPreview(&rect);
  const int dpi = GetResolution();
  if (!apply) return 0;
  const int source = DevMonSourceCode(b.iSource);
  DevMonArea area = {};
  if (m_bWithoutUI) {
    area = NoUIScanArea(b.iSource, dpi);
  } else {
    // The area holds exactly the pixels the scan was sized for.
    area.left = static_cast<int>(rect.left * 1200);
    area.top = static_cast<int>(rect.top * 1200);
    // A resolution of zero or less becomes 1 to avoid a division by zero.
    const unsigned udpi = dpi > 0 ? static_cast<unsigned>(dpi) : 1u;
    // Multiplying before dividing keeps the precision: 2550 pixels at 300 dpi give 2550 * 1200 /
    // 300 = 10200 units, which is 8.5 inches.
    area.right = area.left + static_cast<int>(static_cast<unsigned>(m_nWidth) * 1200u / udpi);
    area.bottom = area.top + static_cast<int>(static_cast<unsigned>(m_nHeight) * 1200u / udpi);
  }
  DevMonStatus status = g_LLD.DevMon_SetScanParameter(dpi, dpi, b.iColorMode, area.left, area.top, area.right,
                                                      area.bottom, a.iThreshold, source);
  // The scanner may settle on another size than the one asked for, so the window's and the page's
  // dimensions are both replaced by its answer.
  if (status == 0 && m_bWithoutUI) {
    int width = 0, height = 0;
    status = g_LLD.DevMon_GetScanParameter(&width, &height);
    if (status == 0) {
      m_nWidth = m_ScanPage.width = width;
      m_nHeight = m_ScanPage.height = height;
    }
  }
  if (status != 0) {
    TraceW(u"*** SetScanParam DevMon_SetScanParameter failed");
    // If the device is already marked closed, neither the close nor the request to the engine is
    // repeated.
    if (!g_b_devmon_close) {
      CloseScanner(false);
      if (m_pEngine) m_pEngine->NotifyCloseDSReq();
    }
    m_bBusy = FALSE;
    ShowDevMonError(2, status);
    TraceW(u"*** SetScanParam debug");
    return -1;
  }
  m_ScanPage.xferLine = 0;
  return 0;
}

// A library or device that fails to open gives FALSE, the same answer as an empty feeder. A
// library loaded or a device opened just for the query is released again.
BOOL CMainUIDialog::QueryFeederLoaded() {
  const auto inFeeder = [] {
    return (g_bIsPlatformN ? g_LLD.DevMon_IsDocumentInFeeder_N(2) : g_LLD.DevMon_IsDocumentInFeeder()) > 0;
  };
  // A batch holds the scanner: it answers, and stays open for the batch's next page.
  if (!g_b_devmon_close && g_LLD.IsOpen()) return inFeeder() ? TRUE : FALSE;
  const bool wasLoaded = g_LLD.IsLoaded();
  if (!wasLoaded && !g_LLD.LoadLLD()) {
    TraceW(u"Load LLD fail!");
    return FALSE;
  }
  BOOL loaded = FALSE;
  if (g_LLD.DevMon_Open(DevicePath(m_StNewUIParameter)) == 0) {
    loaded = inFeeder() ? TRUE : FALSE;
    g_LLD.DevMon_Close();
  } else {
    TraceW(u"DevMon_Open Fail");
  }
  // The library stays as the window had it.
  if (!wasLoaded) g_LLD.UnloadLLD();
  return loaded;
}

int __stdcall CMainUIDialog::myScanCallBack(void* context, int code) {
  auto* window = static_cast<IScanWindow*>(context);
  if (!window) return -1;
  // On platform L the driver is asked to cancel once per scan.
  if (gbCancel.load() && (!g_bIsPlatformL || !g_bPlatformLCancel.exchange(1))) g_LLD.DevMon_CancelScan();
  // The old event goes before FeederScanNotify handles code 2, so the new scan cannot meet one
  // left by the last. The exchange lets only one caller close a given handle.
  if (code == 2) {
    if (HANDLE old = g_hManualDuplexEvent.exchange(nullptr)) CloseHandle(old);
  }
  FeederScanNotify(window, code);
  if (code == 8) {
    // Made only after FeederScanNotify has returned for code 8. The event is auto-reset and starts
    // unsignalled. Because it is created before the old handle is closed, an event still held
    // under this name is reopened and survives.
    HANDLE made = CreateEventW(nullptr, FALSE, FALSE, u"Global\\manual_duplex");
    if (HANDLE old = g_hManualDuplexEvent.exchange(made)) CloseHandle(old);
  }
  return 0;
}

int __stdcall CMainUIDialog::FlatbedScanCallBack(void* context, int code) {
  if (!context) return -1;
  // Code 9 is the one notification that does not pass a cancel on to the driver.
  if (gbCancel.load() && code != 9) {
    TraceW(u"2:gbcancel is true");
    g_LLD.DevMon_CancelScan();
  }
  return 0;
}

ScanPage* CMainUIDialog::Page() { return m_bPageSetUp ? &m_ScanPage : nullptr; }

// The dialog is created on first use and then kept for later scans.
CScanProgressDlg& CMainUIDialog::ProgressDialog() {
  if (!m_pProgressDlg) m_pProgressDlg = std::make_unique<CScanProgressDlg>();
  return *m_pProgressDlg;
}

// Without the window the box is the application's: over its window, which it disables while the
// pass runs, as the application's own modal box would.
HWND CMainUIDialog::OpenProgressDialog() {
  return ProgressDialog().Open(m_bWithoutUI ? CWnd::FromHandle(m_hAppWindow) : this);
}

// Without the window and without indicators the dialog's loop runs hidden until the pass ends.
void CMainUIDialog::RunProgressDialog(HWND, HANDLE started) {
  ProgressDialog().Run(started, !m_bWithoutUI || IndicatorsWanted());
}

HWND CMainUIDialog::ManualDuplexDialog() { return CManualDuplexDlg::Shown(); }

void CMainUIDialog::RunManualDuplexDialog() { GetManualDuplexDlg().DoModal(); }

bool CMainUIDialog::HasMergeScanDialog() { return m_pMergeScan != nullptr; }

// The caller must check HasMergeScanDialog first, as the pointer is used without a test. The error
// state is set or cleared each time, so an earlier page's failure does not show again.
int CMainUIDialog::RunMergeScanDialog(bool pageFailed) {
  if (pageFailed)
    m_pMergeScan->SetError();
  else
    m_pMergeScan->ClearError();
  return static_cast<int>(m_pMergeScan->DoModal());
}

void CMainUIDialog::ResetMergeScan() {
  if (m_pMergeScan) m_pMergeScan->Reset();
}

void CMainUIDialog::SetMergeScanNextPage(BOOL next) { m_bMergeScanNextPage = next; }

bool CMainUIDialog::HasIDCardDialog() { return m_pIDCardScanInfo != nullptr; }

int CMainUIDialog::IDCardPageNumber() { return m_pIDCardScanInfo ? m_pIDCardScanInfo->m_nPageNumber : 0; }

// Needs HasIDCardDialog to be true beforehand.
int CMainUIDialog::RunIDCardDialog() {
  m_pIDCardScanInfo->ClearError();
  return static_cast<int>(m_pIDCardScanInfo->DoModal());
}

void CMainUIDialog::ResetIDCard() {
  if (m_pIDCardScanInfo) m_pIDCardScanInfo->Reset();
}

void CMainUIDialog::SetIDCardNextPage(BOOL next) { m_bIDCardScanNextPage = next; }

// Posted and not sent, so the caller can finish its own work before the next scan begins from the
// message loop.
void CMainUIDialog::PostScanCommand() {
  ::PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(20006, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnScan.m_hWnd));
}

// Repeats Scan_ with freshly drawn settings until the count is reached or a scan is cancelled. A
// failed scan does not end the run, since its result is ignored.
void CMainUIDialog::TestScan() {
  SelfTestSettings settings = {};
  ReadSelfTestSettings(&settings);
  WCHAR title[256] = {};
  ::GetWindowTextW(m_hWnd, title, 256);
  const int total = settings.count;
  BasicSetting& b = m_StNewUIParameter.basicsetting;
  const auto showTitle = [&](const std::u16string& text) {
    ::SetWindowTextW(m_hWnd, text.c_str());
    if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageW(parent, WM_DS_APPTITLE, 0, 0);
  };
  // The count is tested after the scan, so a count of 0 still scans once. A count of 3 gives three
  // scans with two pauses between them.
  for (int count = 0;;) {
    // Adding the count gives passes within the same second different seeds.
    std::srand(static_cast<unsigned>(std::time(nullptr)) + static_cast<unsigned>(count));
    // Each draw lies within the list the page shows now.
    if (settings.randomColor) b.iColorMode = RandomIndexWithin(kMaxColorMode + 1);
    const int sizeSource = b.iSource == 3 ? 0 : b.iSource;
    if (settings.randomPaper) b.iScanSize = RandomIndexWithin(GetMaxSanSizeNum(sizeSource));
    // The page's lists for the drawn source, colour and size.
    if (m_pBasicSetting) m_pBasicSetting->FillScanSizeAndResolution(b.iScanSize);
    if (settings.randomResolution) {
      ISaveSettings* save = SaveSettings();
      int dpis[kResolutionTableSize] = {};
      const bool idCard = save && save->m_ImgSaveSettings.bIDCardScan;
      // Drawn last, because the list depends on the source, colour and size chosen above. Only its
      // length is used here.
      b.iResolution = RandomIndexWithin(BuildResolutionList(b.iSource, b.iColorMode, b.iScanSize, idCard, dpis));
    }
    if (m_pBasicSetting) m_pBasicSetting->RefreshControls();
    ++count;
    // A title has at most 255 characters; with three ten-digit numbers the longest text below
    // takes 318 and the terminator.
    WCHAR text[320] = {};
    wsprintfW(text, u"%s: Scanned %d / %d", title, count, total);
    showTitle(text);
    Scan_();
    if (gbCancel.load() || count >= total) break;
    // Each round shows the seconds left and waits one second; a setting of 0 starts the next scan
    // without a pause.
    for (int left = settings.seconds; left > 0; --left) {
      wsprintfW(text, u"%s: Scanned %d / %d, %d seconds next scan", title, count, total, left);
      showTitle(text);
      PumpFor(1000);
    }
  }
  TraceW(u"TestScan::user cancled scanning!");
  showTitle(title);
}
