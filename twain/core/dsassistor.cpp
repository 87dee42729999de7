// The data-source engine: the TWAIN state, the identities, enabling and disabling with the
// single-process mutex, the host quirks and the notifications sent through the source manager.
#include <winreg.h>

#include <cstring>
#include <new>
#include <string>

#include "capability.h"
#include "dshelpers.h"
#include "lld.h"
#include "modelini.h"
#include "papersize.h"
#include "scanxfer.h"
#include "sourceloop.h"
#include "twainds.h"

BOOL g_bNoUI = FALSE;
BOOL g_bCloseReqSent = FALSE;
BOOL g_bUserClosedWindow = FALSE;
BOOL g_b_devmon_close = TRUE;
BOOL g_bMorePages = FALSE;
BOOL g_bBatchHasNoPage = FALSE;
BOOL g_bScanErrorTold = FALSE;

CDsAssistor* p_DsAss = nullptr;

IMPLEMENT_DYNCREATE(CDsAssistor, CObject)

namespace {

constexpr size_t kScratchBlock = 3145728;
constexpr size_t kWorkBlock = 8388708;
BYTE* g_pScratch = nullptr;

// The host executable's path, upper-cased.
std::u16string HostPathUpper() {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string s(path);
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

std::u16string FileNameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool NameIn(const std::u16string& name, std::initializer_list<const char16_t*> names) {
  for (const char16_t* n : names)
    if (name == n) return true;
  return false;
}

const std::initializer_list<const char16_t*> kOfficeHosts = {u"POWERPNT.EXE", u"EXCEL.EXE",  u"WINWORD.EXE",
                                                              u"FRONTPG.EXE",  u"VISIO.EXE",  u"OUTLOOK.EXE",
                                                              u"MSPUB.EXE",    u"MSTORE.EXE"};

std::u16string ModelString(LPCWSTR key) {
  WCHAR value[MAX_PATH] = {};
  ReadModelIniString(u"TWAIN", key, value);
  return value;
}

std::u16string Digits(int n) {
  const std::string d = std::to_string(n);
  return std::u16string(d.begin(), d.end());
}

// The product name's wide form, kept for the Office step.
std::u16string g_productName;

// The Office scanning key: the entry naming this source gets the flags value 15.
void MarkOfficeScanEntry() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office\\11.0\\Common\\Scan", 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS)
    return;
  for (int n = 0; n < 32; ++n) {
    const std::u16string device = u"DEVICE" + Digits(n);
    WCHAR value[MAX_PATH] = {};
    DWORD size = sizeof value - sizeof(WCHAR), type = 0;
    if (RegQueryValueExW(key, device.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
      break;
    if (type == REG_SZ && g_productName == value) {
      const DWORD flags = 0x0F;
      const std::u16string name = u"FLAGS" + Digits(n);
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags);
      break;
    }
  }
  RegCloseKey(key);
}

}  // namespace

void ResetSessionGlobals() {
  g_bNoUI = FALSE;
  g_bCloseReqSent = FALSE;
  g_bUserClosedWindow = FALSE;
  g_b_devmon_close = TRUE;
  g_bBatchHasNoPage = FALSE;
  g_bScanErrorTold = FALSE;
  ResetHostQuirks();
  ResetModelState();
  ResetPaperSizeLists();
  ResetTransferGlobals();
  // The scanner-driver library is loaded again by the session's first scan, with nothing set.
  g_LLD.UnloadLLD();
  g_LLD.SetOpenSettings(DevMonOpenSettings());
  g_bPlatformLCancel = 0;
  SetResourceLibrary(nullptr);
  ResetScanWindowGlobals();
}

std::u16string DsMutexName() { return u"Global\\" + ModelString(u"File Prefix") + u"_sign"; }

TW_FIX32 FloatToFix32(float value) {
  const TW_INT32 v = static_cast<TW_INT32>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
  TW_FIX32 f;
  f.Whole = static_cast<TW_INT16>(v >> 16);
  f.Frac = static_cast<TW_UINT16>(v & 0xFFFF);
  return f;
}

float Fix32ToFloat(TW_FIX32 fix) { return static_cast<float>(fix.Whole + fix.Frac / 65536.0); }

CDsAssistor::CDsAssistor() {
  g_pScratch = new (std::nothrow) BYTE[kScratchBlock];
  m_pWorkBlock = new (std::nothrow) BYTE[kWorkBlock];
  if (!g_pScratch || !m_pWorkBlock) {
    TraceW(u"not enough mem");
    return;
  }
  g_bOfficeHost = FALSE;
  m_SourceId.Version.MajorNum = 1;
  m_SourceId.Version.MinorNum = 30;
  m_SourceId.Version.Language = TWLG_USA;
  m_SourceId.Version.Country = TWCY_USA;
  std::strcpy(m_SourceId.Version.Info, " 1.030");
  m_SourceId.ProtocolMajor = 1;
  m_SourceId.ProtocolMinor = 8;
  m_SourceId.SupportedGroups = DG_CONTROL | DG_IMAGE;
  CopyToAnsiField(m_SourceId.Manufacturer, sizeof(TW_STR32), ModelString(u"Manufacturer").c_str());
  std::strcpy(m_SourceId.ProductFamily, "TWAIN");
  WCHAR iniPath[MAX_PATH] = {};
  GetTwainIniPath(iniPath);
  g_productName = ModelString(u"Product Name(%s)") + u" TWAIN";
  CopyToAnsiField(m_SourceId.ProductName, sizeof(TW_STR32), g_productName.c_str());
  m_DsState = DS_STATE_3;
  gnNoUIResolution = gnNoUIYResolution = 150;
}

CDsAssistor::~CDsAssistor() {
  ReleaseMutex_();
  delete[] m_pWorkBlock;
  delete[] g_pScratch;
  g_pScratch = nullptr;
  if (p_DsAss == this) p_DsAss = nullptr;
}

TW_UINT16 CDsAssistor::GetDsIdInfo(DsTriplet* triplet) {
  if (NameIn(FileNameOf(HostPathUpper()), kOfficeHosts)) {
    g_bOfficeHost = TRUE;
    MarkOfficeScanEntry();
  }
  std::memcpy(triplet->pData, &m_SourceId, sizeof m_SourceId);
  return TWRC_SUCCESS;
}

void CDsAssistor::StartSession() {
  ResetCapStores();
  ResetSessionGlobals();
  m_hParent = nullptr;
  m_XferFileName.clear();
  m_Image.FreeData();
  m_nXferMech = 0;
  m_ConditionCode = TWCC_SUCCESS;
  m_AppId = {};
  m_bEnablingWithoutUI = m_bCloseReqHeld = false;
  m_bDisableDeferred = m_bCloseDeferred = false;
  SourceOwner::Take();
}

TW_UINT16 CDsAssistor::ConnectApp(DsTriplet* triplet) {
  const std::u16string path = HostPathUpper();
  const std::u16string name = FileNameOf(path);
  TW_UINT16 rc = TWRC_SUCCESS;
  if (m_AppId.Id != 0) {
    m_ConditionCode = TWCC_MAXCONNECTIONS;
    rc = TWRC_FAILURE;
  } else {
    if (triplet->pOrigin)
      std::memcpy(&m_AppId, triplet->pOrigin, sizeof m_AppId);
    std::memcpy(&m_SourceId, triplet->pData, sizeof m_SourceId);
  }
  if (NameIn(name, kOfficeHosts) || name == u"ONENOTE.EXE") g_bOfficeHost = TRUE;
  if (NameIn(name, {u"MSTORE.EXE", u"EXCEL.EXE", u"ACDSEE10.EXE", u"WINWORD.EXE", u"UTWAINEXE.EXE"}))
    g_bAlign4Host = TRUE;
  if (name == u"PHOTOSHOP.EXE") {
    g_bPhotoshopHost = TRUE;
    const std::u16string folder = path.substr(0, path.size() - name.size());
    if (folder.find(u"CS4") == std::u16string::npos) g_bTopMostHost = TRUE;
    if (folder.find(u"CS2") != std::u16string::npos) g_bPhotoshopCS2Host = TRUE;
  }
  if (NameIn(name, {u"MSPVIEW.EXE", u"MSPSCAN.EXE"})) g_bMspHost = TRUE;
  if (name == u"TWAINCLIENTU.EXE") g_bTwainClientHost = TRUE;
  if (name == u"ACROBAT.EXE") g_bAcrobatHost = TRUE;
  if (NameIn(name, {u"IEDIT.EXE", u"IEDIT_.DAT"})) g_bIEditHost = TRUE;
  if (name == u"IEDIT_.EXE") g_bIEditStubHost = TRUE;
  OSVERSIONINFOEXW ex = {};
  ex.dwOSVersionInfoSize = sizeof ex;
  OSVERSIONINFOW plain = {};
  plain.dwOSVersionInfoSize = sizeof plain;
  if (GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)) || GetVersionExW(&plain)) {
    ReadZulFlag();
    ReadPlatformKFlag();
    ReadPlatformLFlags();
  }
  return rc;
}

void CDsAssistor::ReleaseMutex_() {
  if (!m_hMutex) return;
  ReleaseMutex(m_hMutex);
  CloseHandle(m_hMutex);
  m_hMutex = nullptr;
}

TW_UINT16 CDsAssistor::enableDS(const TW_USERINTERFACE* ui) {
  // The state first: an enable out of sequence creates no mutex that nobody would release.
  if (m_DsState != DS_STATE_4) {
    m_ConditionCode = TWCC_SEQERROR;
    return TWRC_FAILURE;
  }
  // The application's window the source's window is made in: one that is gone (its thread
  // ended, and Windows destroyed it) is a value the application should not have given.
  const HWND parent = static_cast<HWND>(TwLoad<TW_HANDLE>(reinterpret_cast<const BYTE*>(ui) + offsetof(TW_USERINTERFACE, hParent)));
  if (parent && !IsWindow(parent)) {
    TraceW(u"MSG_ENABLEDS: the parent window is gone");
    m_ConditionCode = TWCC_BADVALUE;
    return TWRC_FAILURE;
  }
  // Made and tested in one step: between a test for the mutex and its creation another process
  // could enable the source too. A name this source cannot hold (taken by another kind of
  // object) guards nothing, so the source is not enabled either.
  const std::u16string name = DsMutexName();
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
  SetLastError(ERROR_SUCCESS);
  HANDLE mutex = CreateMutexW(&sa, FALSE, name.c_str());
  const DWORD made = GetLastError();
  if (!mutex || made == ERROR_ALREADY_EXISTS) {
    TraceW(u"==== enableDS =====OpenMutex  :true ");
    if (mutex) CloseHandle(mutex);
    m_ConditionCode = mutex ? TWCC_MAXCONNECTIONS : TWCC_BUMMER;
    return TWRC_FAILURE;
  }
  m_hMutex = mutex;
  g_bCloseReqSent = FALSE;
  g_bUserClosedWindow = FALSE;
  g_bBatchHasNoPage = FALSE;
  m_hParent = parent;
  const TW_BOOL showUI = ui->ShowUI;
  g_bNoUI = !showUI;
  if (!m_pUI || m_pUI->CreateUI(this, m_hParent) != 0) {
    m_ConditionCode = TWCC_LOWMEMORY;
    ReleaseMutex_();  // the source stays in state 4, where no mutex is held
    return TWRC_FAILURE;
  }
  if (showUI) {
    g_bNoUI = FALSE;
    m_pUI->ShowUI(SW_SHOWNORMAL);
    m_DsState = DS_STATE_5;
    return TWRC_SUCCESS;
  }
  g_bNoUI = TRUE;
  IScanWindow* w = Window();
  // A scan that fails answers this call: no close request is sent while it runs, since a failed
  // enable leaves the source in state 4, where the application expects none.
  g_bScanErrorTold = FALSE;
  m_bEnablingWithoutUI = true;
  m_bCloseReqHeld = false;
  const bool scanned = w && w->ScanWithoutUI();
  m_bEnablingWithoutUI = false;
  if (!scanned) {
    // TWCC_OPERATIONERROR: the source told the user (its box, indicators being on); else nothing
    // was shown and the cause stays the source's. The source goes back to state 4: the scanner
    // closed, the mutex released, the batch re-armed, and the close request held is dropped.
    const TW_UINT16 cc = ScanErrorCondition();
    DisableWork();
    m_ConditionCode = cc;
    return TWRC_FAILURE;
  }
  m_DsState = DS_STATE_6;
  if (m_bCloseReqHeld) NotifyCloseDSReq();
  return TWRC_SUCCESS;
}

void CDsAssistor::DisableWork() {
  CloseScanner(true);
  if (IScanWindow* w = Window()) w->ClearScanRunning();
  if (Window() && !g_bAppMode && m_pUI) m_pUI->DestroyUI();
  m_DsState = DS_STATE_4;
  ReleaseMutex_();
  // The next enable's batch starts clean.
  ResetBatch();
}

bool CDsAssistor::OnWindowThread() {
  if (!m_pUI || m_pUI->OnWindowThread()) return true;
  m_ConditionCode = TWCC_SEQERROR;
  TraceW(u"the source's windows belong to another thread");
  return false;
}

TW_UINT16 CDsAssistor::DisableDS(const TW_USERINTERFACE*) {
  if (m_DsState < DS_STATE_5 || m_DsState > DS_STATE_7) {
    m_ConditionCode = TWCC_SEQERROR;
    TraceW(u"out DisableDS");
    return TWRC_FAILURE;
  }
  if (!OnWindowThread()) return TWRC_FAILURE;
  DisableWork();
  TraceW(u"out DisableDS");
  return TWRC_SUCCESS;
}

TW_UINT16 CDsAssistor::CloseDS() {
  // A window left over the module the source manager frees next would run code that is gone.
  if (!OnWindowThread()) return TWRC_FAILURE;
  if (m_DsState >= DS_STATE_5 && m_DsState <= DS_STATE_7) DisableWork();
  if (m_pUI) m_pUI->DestroyUI();
  ReleaseMutex_();  // the scanner is free once the session ends, whatever it was in
  ForgetApplication();
  m_DsState = DS_STATE_3;
  ClearCapTable();
  SourceOwner::Drop();
  return TWRC_SUCCESS;
}

TW_UINT16 CDsAssistor::CallDuringWork(DsTriplet* t, bool withinCall) {
  const bool disable = t->DAT == DAT_USERINTERFACE && t->MSG == MSG_DISABLEDS;
  const bool close = t->DAT == DAT_IDENTITY && t->MSG == MSG_CLOSEDS;
  const bool enabled = (m_DsState >= DS_STATE_5 && m_DsState <= DS_STATE_7) || m_bEnablingWithoutUI;
  // Beneath a loop of the source's own that no call of the application's runs (the scan window's
  // preview, its dialogs), the source manager would not keep the source loaded through a close:
  // there every call waits for the work to end.
  if (withinCall && !m_bCloseDeferred &&
      ((disable && enabled && !m_bDisableDeferred) || (close && m_DsState >= DS_STATE_4))) {
    // A close answered success unloads the source under the call: without its library kept, the
    // close is refused and only the cancel of the work is taken.
    const bool refused = close && !KeepModuleLoaded();
    TraceW(disable ? u"MSG_DISABLEDS during a call: the call is cancelled"
                   : u"MSG_CLOSEDS during a call: the call is cancelled");
    if (refused) {
      if (enabled) m_bDisableDeferred = true;
    } else {
      (disable ? m_bDisableDeferred : m_bCloseDeferred) = true;
    }
    // As the user's Cancel: the scan stops, and a manual two-sided wait ends.
    gbCancel = 1;
    if (IScanWindow* w = Window())
      if (HWND duplex = w->ManualDuplexDialog()) PostMessageW(duplex, WM_DS_CLOSEPROGRESS, 0, 0);
    if (!refused) return TWRC_SUCCESS;
  }
  TraceW(u"call during work refused: DAT 0x%04x MSG 0x%04x", t->DAT, t->MSG);
  m_ConditionCode = TWCC_SEQERROR;
  return TWRC_FAILURE;
}

void CDsAssistor::CarryOutDeferred() {
  if (!CallCancelled()) return;
  const bool close = m_bCloseDeferred;
  m_bDisableDeferred = m_bCloseDeferred = false;
  if (close)
    CloseDS();
  else if (m_DsState >= DS_STATE_5 && m_DsState <= DS_STATE_7)
    DisableWork();
  TraceW(close ? u"out deferred MSG_CLOSEDS" : u"out deferred MSG_DISABLEDS");
}

void CDsAssistor::OwnerThreadEnded() {
  // The calls other threads send meanwhile (taken while the worker is waited for) find the source
  // at work, as in any loop of its own.
  const SourceLoopScope loop;
  // A scan pass or a preview whose thread ended while it waited for its worker: the worker is
  // stopped as the user's cancel stops it, and waited for, before anything uses what it uses.
  if (SourceWorker::AnyLeft()) {
    gbCancel = 1;
    if (!g_b_devmon_close) g_LLD.DevMon_AbortNow();
    SourceWorker::WaitForLeft();
  }
  if (m_pUI) m_pUI->ForgetWindowsOfEndedThread();
  // An enable that never returned: back to state 4, the scanner free again.
  if (m_bEnablingWithoutUI) {
    m_bEnablingWithoutUI = false;
    m_bCloseReqHeld = false;
    DisableWork();
  }
  CarryOutDeferred();
}

void CDsAssistor::NotifyClose(int flag) {
  if (flag == 0) NotifyCloseDSReq();
}

void CDsAssistor::NotifyXferReady() {
  g_bBatchHasNoPage = FALSE;  // a page is ready
  m_DsState = DS_STATE_6;
  Notify(MSG_XFERREADY);
}

void CDsAssistor::NotifyCloseDSReq() {
  if (!g_bNoUI && !g_bUserClosedWindow) return;
  if (m_bEnablingWithoutUI) {
    m_bCloseReqHeld = true;
    return;
  }
  if (g_bCloseReqSent) return;
  g_bCloseReqSent = TRUE;
  Notify(MSG_CLOSEDSREQ);
}

void CDsAssistor::NotifyMergeScanErrorEnd() {
  TraceW(u"CDsAssistor::NotifyMergeScanErrorEnd()===Enter");
  Notify(MSG_CLOSEDSOK);
}

void CDsAssistor::Notify(TW_UINT16 msg) {
  // The application has disabled or closed the source already: nothing more of that session.
  if (CallCancelled()) return;
  HMODULE dsm = LoadLibraryW(u"TWAIN_32.DLL");
  if (!dsm) return;
  if (auto entry = reinterpret_cast<DSMENTRYPROC>(GetProcAddress(dsm, "DSM_Entry")))
    entry(&m_SourceId, &m_AppId, DG_CONTROL, DAT_NULL, msg, nullptr);
  FreeLibrary(dsm);
}
