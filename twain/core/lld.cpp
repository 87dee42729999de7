// The scanner-driver wrapper.
#include "lld.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dshelpers.h"
#include "modelini.h"

CLLDTavrel g_LLD;
std::atomic<int> gbCancel{0};
std::atomic<int> g_bPlatformLCancel{0};

namespace {

constexpr DevMonStatus kStatusTable[32] = {0,   -1,  200, -21, -4,  0,   -7,  -73, -72, -12, -1,
                                           -1,  -210, -74, -9,  -75, -76, -77, -78, -79, -80, -81,
                                           -82, -83, -1,  -1,  -84, -88, -89, -85, -86, -87};

// Runs one library call; a failure thrown inside it answers `failed` (a status of -1).
template <typename F>
int Guarded(F call, int failed = -1) {
  try {
    return call();
  } catch (...) {
    return failed;
  }
}

bool HostIs(const char16_t* a, const char16_t* b) {
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  const WCHAR* name = path;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/') name = p + 1;
  return lstrcmpiW(name, a) == 0 || lstrcmpiW(name, b) == 0;
}

}  // namespace

DevMonStatus DevMon_MapStatus(int code) { return code >= 0 && code < 32 ? kStatusTable[code] : -1; }

DevMonStatus DevMon_MapCancelCause(int cause) {
  if (cause < 0 || cause > 50) return -1;
  if (cause <= 28) return kStatusTable[cause];
  switch (cause) {
    case 29: return -86;
    case 30: return -87;
    case 36: return -75;
    case 38: return -2;
    case 47: return -87;
    case 49: return -89;
    default: return -1;
  }
}

UINT GetDevMonErrorStringId(int operation, DevMonStatus status) {
  struct Text {
    DevMonStatus status;
    UINT id;  // 0: the connection failure's text
  };
  static constexpr Text kStart[] = {{-89, 1208}, {-73, 1139}, {-72, 1143}, {-21, 1104}, {-7, 1140}};
  static constexpr Text kScan[] = {{200, 1197},  {-86, 1197}, {-210, 0},   {-4, 0},     {-100, 1105}, {-84, 1105},
                                   {-89, 1208},  {-87, 1196}, {-82, 1162}, {-81, 1160}, {-80, 1155},  {-79, 1153},
                                   {-78, 1152},  {-77, 1151}, {-76, 1149}, {-75, 1221}, {-73, 1139},  {-72, 1143},
                                   {-21, 1104},  {-7, 1140}};
  auto find = [status](const Text* table, size_t n, UINT otherwise) -> UINT {
    for (size_t i = 0; i < n; ++i)
      if (table[i].status == status) return table[i].id ? table[i].id : static_cast<UINT>(GetConnectFailStringId());
    return otherwise;
  };
  switch (operation) {
    // A scanner held by another program is busy, not unreachable.
    case 0: return status == -21 ? 1104 : status == -7 ? 1140 : static_cast<UINT>(GetConnectFailStringId());
    case 1: return find(kStart, ARRAYSIZE(kStart), 1103);
    case 2: return status == -78 ? 1152 : 1103;
    case 6: return find(kScan, ARRAYSIZE(kScan), 1103);
    case 21: return status == -85 ? 1186 : 1185;
    default: return 1103;
  }
}

std::u16string GetDevMonErrorText(int operation, DevMonStatus status) {
  std::u16string text = LoadStringById(GetDevMonErrorStringId(operation, status));
  if (operation == 6 && (status == 200 || status == -86 || status == -87 || status == -75)) OutputDebugStringW(text.c_str());
  return text;
}

CLLDTavrel::~CLLDTavrel() {
  UnloadLLD();
  delete[] m_pReadBuffer;
}

int CLLDTavrel::LoadLLD() {
  std::unique_lock<std::shared_mutex> hold(m_lifetime);
  if (m_hLibrary) return 1;
  WCHAR path[MAX_PATH] = {};
  if (!GetCompanionFilePath(g_hInstance, u"lld.dll", path)) return 0;
  OutputDebugStringW(path);
  HMODULE library = LoadLibraryW(path);
  if (!library) return 0;
  m_hLibrary = library;
  auto bind = [library](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(library, name));
  };
  bind(m_fn.Open, "ScanDrv_Open");
  bind(m_fn.Open_C, "ScanDrv_Open_C");
  bind(m_fn.Close, "ScanDrv_Close");
  bind(m_fn.SetResolution1200, "ScanDrv_SetResolution1200");
  bind(m_fn.SetContinueFlag, "ScanDrv_SetContinueFlag");
  bind(m_fn.GetLastError, "ScanDrv_GetLastError");
  bind(m_fn.SetScanParameter, "ScanDrv_SetScanParameter");
  bind(m_fn.GetScanParameter, "ScanDrv_GetScanParameter");
  bind(m_fn.StartScan, "ScanDrv_StartScan");
  bind(m_fn.AbortScan, "ScanDrv_AbortScan");
  bind(m_fn.ReadScanData, "ScanDrv_ReadScanData");
  bind(m_fn.GetCurScanLineNum, "ScanDrv_GetCurScanLineNum");
  bind(m_fn.GetCurTransferSize, "ScanDrv_GetCurTransferSize");
  bind(m_fn.SetScanParameterAdj, "ScanDrv_SetScanParameterAdj");
  bind(m_fn.CancelScan, "ScanDrv_CancelScan");
  bind(m_fn.CheckConnect, "ScanDrv_CheckConnect");
  bind(m_fn.GetADFStatus, "ScanDrv_GetADFStatus");
  bind(m_fn.GetADFStatus_N, "ScanDrv_GetADFStatus_N");
  bind(m_fn.BroadcastMFP, "ScanDrv_BroadcastMFP");
  bind(m_fn.LocateMFP, "ScanDrv_LocateMFP");
  bind(m_fn.DetectNetMFP, "ScanDrv_DetectNetMFP");
  bind(m_fn.SetCallBackFun, "ScanDrv_SetCallBackFun");
  bind(m_fn.SetHorizontal, "ScanDrv_SetHorizontal");
  bind(m_fn.SetAutofeed, "ScanDrv_SetAutofeed");
  bind(m_fn.IsDocumentInFeeder, "ScanDrv_IsDocumentInFeeder");
  bind(m_fn.IsDocumentInFeeder_N, "ScanDrv_IsDocumentInFeeder_N");
  bind(m_fn.SetExtraParam, "ScanDrv_SetExtraParam");
  bind(m_fn.SetFillHole, "ScanDrv_SetFillHole");
  bind(m_fn.SetIDScan, "ScanDrv_SetIDScan");
  bind(m_fn.GetCancelCause, "ScanDrv_GetCancelCause");
  bind(m_fn.IsScanCustom, "ScanDrv_IsScanCustom");
  return 1;
}

void CLLDTavrel::UnloadLLD() {
  std::unique_lock<std::shared_mutex> hold(m_lifetime);
  CloseLocked();
  if (m_hLibrary) FreeLibrary(m_hLibrary);
  m_hLibrary = nullptr;
  m_fn = {};
}

bool CLLDTavrel::IsOpen() {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  return m_hDevice != nullptr;
}

void CLLDTavrel::SetOpenSettings(const DevMonOpenSettings& settings) {
  std::unique_lock<std::shared_mutex> hold(m_lifetime);
  m_open = settings;
}

DevMonOpenSettings CLLDTavrel::OpenSettings() {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  return m_open;
}

DevMonStatus CLLDTavrel::DevMon_BroadcastMFP(int* count, char* list) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_fn.BroadcastMFP || !count) return -1;
  if (!list) return DevMon_MapStatus(Guarded([&] { return m_fn.BroadcastMFP(count, nullptr); }));
  // The library is told the room the caller made and may report more scanners than that; only
  // the entries that fit are taken, each ended within its 256 bytes.
  const int capacity = *count > 0 ? *count : 0;
  int found = capacity;
  const DevMonStatus status = DevMon_MapStatus(Guarded([&] { return m_fn.BroadcastMFP(&found, list); }));
  if (status != 0) return status;
  const int n = found < 0 ? 0 : std::min(found, capacity);
  for (int i = 0; i < n; ++i) list[static_cast<size_t>(i) * kMfpEntryBytes + kMfpEntryBytes - 1] = '\0';
  *count = n;
  return status;
}

DevMonStatus CLLDTavrel::DevMon_LocateMFP(const char*, const char*) { return 0; }

DevMonStatus CLLDTavrel::DevMon_DetectNetMFP(void* request, const char*) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_fn.DetectNetMFP) return -1;
  return DevMon_MapStatus(Guarded([&] { return m_fn.DetectNetMFP(request); }));
}

DevMonStatus CLLDTavrel::DevMon_Open(const char* path) {
  TraceW(u"DevMon_Open()");
  std::unique_lock<std::shared_mutex> hold(m_lifetime);
  const bool useC = lstrcmpW(GetModelName(), u"tvl4400") == 0;
  const auto open = useC ? m_fn.Open_C : m_fn.Open;
  // A library that lacks one of the setters cannot open a device.
  if (!m_fn.Open || !open || !m_fn.SetResolution1200 || !m_fn.SetHorizontal || !m_fn.SetAutofeed ||
      !m_fn.SetExtraParam || !m_fn.SetFillHole || !m_fn.SetIDScan || !m_fn.IsScanCustom || !path)
    return -1;
  // One device at a time: the one open before is closed, not leaked.
  CloseLocked();
  HANDLE handle = nullptr;
  const DevMonOpenSettings s = m_open;
  const int raw = Guarded([&] {
    m_fn.SetResolution1200(s.resolution1200);
    m_fn.SetHorizontal(s.horizontal);
    m_fn.SetAutofeed(s.autofeed);
    m_fn.SetExtraParam(s.withoutWindow);
    m_fn.SetFillHole(s.fillHole, s.fillLeft, s.fillTop, s.fillRight, s.fillBottom);
    m_fn.SetIDScan(s.idCardScan);
    m_fn.IsScanCustom(s.customArea);
    if (useC) TraceW(u"CLLDTavrel::DevMon_Open_C_()");
    return open(path, &handle);
  });
  TraceW(u"DevMon_Open 1:nret %d", raw);
  const DevMonStatus status = DevMon_MapStatus(raw);
  TraceW(u"DevMon_Open 2:nret %d", status);
  if (status == 0) m_hDevice = handle;
  return status;
}

DevMonStatus CLLDTavrel::CloseLocked() {
  if (!m_hDevice || !m_fn.Close) return -1;
  TraceW(u"DevMon_Close");
  HANDLE handle = m_hDevice;
  m_hDevice = nullptr;
  return DevMon_MapStatus(Guarded([&] { return m_fn.Close(handle); }));
}

DevMonStatus CLLDTavrel::DevMon_Close() {
  std::unique_lock<std::shared_mutex> hold(m_lifetime);
  return CloseLocked();
}

DevMonStatus CLLDTavrel::DevMon_SetScanParameter(int xdpi, int ydpi, int mode, int left, int top, int right,
                                                 int bottom, int threshold, int source) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_hDevice || !m_fn.SetScanParameter) return -1;
  return DevMon_MapStatus(Guarded([&] {
    return m_fn.SetScanParameter(m_hDevice, xdpi, ydpi, mode, left, top, right, bottom, threshold, source);
  }));
}

DevMonStatus CLLDTavrel::DevMon_GetScanParameter(int* pixelsPerLine, int* lines) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime, std::try_to_lock);
  if (!hold || !m_hDevice || !m_fn.GetScanParameter) return -1;
  return DevMon_MapStatus(Guarded([&] { return m_fn.GetScanParameter(m_hDevice, pixelsPerLine, lines); }));
}

DevMonStatus CLLDTavrel::DevMon_StartScan() {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_hDevice || !m_fn.StartScan) return -1;
  TraceW(u"DevMon_StartScan");
  // The user's cancel is left as it is: a pass clears it before its progress box shows, and a
  // Cancel pressed between the box showing and this start must still end the scan.
  g_bPlatformLCancel = 0;
  const DevMonStatus status = DevMon_MapStatus(Guarded([&] { return m_fn.StartScan(m_hDevice); }));
  if (m_fn.SetContinueFlag) {
    const int keepOn = HostIs(u"MSPVIEW.EXE", u"MSPSCAN.EXE") ? 1 : 0;
    Guarded([&] { return m_fn.SetContinueFlag(m_hDevice, keepOn); });
  }
  return status;
}

DevMonStatus CLLDTavrel::DevMon_AbortScan() {
  std::shared_lock<std::shared_mutex> hold(m_lifetime, std::try_to_lock);
  if (!hold || !m_hDevice || !m_fn.AbortScan) return -1;
  TraceW(u"DevMon_AbortScan()");
  const int raw = Guarded([&] { return m_fn.AbortScan(m_hDevice); });
  TraceW(u"DevMon_AbortScan nret %d", raw);
  return DevMon_MapStatus(raw);
}

DevMonStatus CLLDTavrel::DevMon_ReadScanData(BYTE* dest, int size, int* count) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_hDevice || !m_fn.ReadScanData || !dest || !count || size <= 0) return -1;
  std::lock_guard<std::mutex> reading(m_readLock);
  if (!m_pReadBuffer || m_nReadBufferSize != size) {
    delete[] m_pReadBuffer;
    m_nReadBufferSize = 0;
    m_pReadBuffer = new (std::nothrow) BYTE[size];
    if (!m_pReadBuffer) return -1;
    m_nReadBufferSize = size;
  }
  int got = 0;
  const DevMonStatus status =
      DevMon_MapStatus(Guarded([&] { return m_fn.ReadScanData(m_hDevice, m_pReadBuffer, size, &got); }));
  if (status != 0) return status;
  // Only what the library delivered is data; a short row is white after it.
  if (got < 0) got = 0;
  if (got > size) got = size;
  memcpy(dest, m_pReadBuffer, static_cast<size_t>(got));
  memset(dest + got, 0xFF, static_cast<size_t>(size - got));
  *count = got;
  return status;
}

DevMonStatus CLLDTavrel::DevMon_StopScan() {
  TraceW(u"DevMon_StopScan");
  return DevMon_AbortScan();
}

DevMonStatus CLLDTavrel::DevMon_GetADFStatus() {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  // Without a device, or a library that cannot tell, the feeder reads as empty.
  int raw = 7;
  if (m_hDevice && m_fn.GetADFStatus) raw = Guarded([&] { return m_fn.GetADFStatus(m_hDevice); });
  const DevMonStatus status = DevMon_MapStatus(raw);
  TraceW(u"DevMon_GetADFStatus ret:%d", status);
  return status;
}

DevMonStatus CLLDTavrel::DevMon_SetCallBackFun(ScanDrvCallBack callback, void* context) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_fn.SetCallBackFun) return -1;
  return Guarded([&] { return m_fn.SetCallBackFun(m_hDevice, callback, context); });
}

DevMonStatus CLLDTavrel::DevMon_SetScanParameterAdj(int* brightness, int* contrast, int* curve, int gamma,
                                                    int threshold, int descreen, int fading) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_hDevice || !m_fn.SetScanParameterAdj) return -1;
  return DevMon_MapStatus(Guarded([&] {
    return m_fn.SetScanParameterAdj(m_hDevice, brightness, contrast, curve, gamma, threshold, descreen, fading);
  }));
}

DevMonStatus CLLDTavrel::DevMon_GetCurScanLineNum(int* line, int* state) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime, std::try_to_lock);
  if (!hold || !line || !state || !m_hDevice || !m_fn.GetCurScanLineNum) return -1;
  return Guarded([&] { return m_fn.GetCurScanLineNum(m_hDevice, line, state); });
}

DevMonStatus CLLDTavrel::DevMon_GetCurTransferSize(int* total, int* done) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime, std::try_to_lock);
  if (!hold || !total || !done || !m_hDevice || !m_fn.GetCurTransferSize) return -1;
  return Guarded([&] { return m_fn.GetCurTransferSize(m_hDevice, total, done); });
}

DevMonStatus CLLDTavrel::DevMon_CancelScan() {
  std::shared_lock<std::shared_mutex> hold(m_lifetime, std::try_to_lock);
  if (!hold || !m_hDevice || !m_fn.CancelScan) return -1;
  return DevMon_MapStatus(Guarded([&] { return m_fn.CancelScan(m_hDevice); }));
}

DevMonStatus CLLDTavrel::CancelCauseLocked() {
  if (!m_hDevice) return 0;
  if (!m_fn.GetCancelCause) return -1;
  const int cause = Guarded([&] { return m_fn.GetCancelCause(m_hDevice); });
  return cause == 30 ? DEVMON_ERROR_USER_CANCEL_SCAN : DevMon_MapCancelCause(cause);
}

DevMonStatus CLLDTavrel::DevMon_GetLLDError() {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_hDevice || !m_fn.GetLastError) return -1;
  TraceW(u"DevMon_GetLLDError===>Enter");
  int raw = 0;
  try {
    raw = m_fn.GetLastError(m_hDevice);
  } catch (...) {
    TraceW(u"get lld error!");
    return -1;
  }
  TraceW(u"DevMon_GetLLDError ret:%d", raw);
  if (g_bIsPlatformN && raw == 30) return CancelCauseLocked();
  const DevMonStatus status = DevMon_MapStatus(raw);
  if (g_bIsPlatformN && status == -86) return CancelCauseLocked();
  return status;
}

DevMonStatus CLLDTavrel::DevMon_CheckConnect(int a, int b) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_fn.CheckConnect) return -1;
  return Guarded([&] { return m_fn.CheckConnect(a, b); });
}

DevMonStatus CLLDTavrel::DevMon_IsDocumentInFeeder() {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  // Non-zero means paper: a library that cannot tell (or fails) reports none.
  if (!m_hDevice || !m_fn.IsDocumentInFeeder) return 0;
  return Guarded([&] { return m_fn.IsDocumentInFeeder(m_hDevice); }, 0);
}

DevMonStatus CLLDTavrel::DevMon_GetCancelCause() {
  std::shared_lock<std::shared_mutex> hold(m_lifetime, std::try_to_lock);
  if (!hold) return -1;
  return CancelCauseLocked();
}

DevMonStatus CLLDTavrel::DevMon_GetADFStatus_N(int mode) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  int raw = 7;
  if (m_hDevice && m_fn.GetADFStatus_N) raw = Guarded([&] { return m_fn.GetADFStatus_N(m_hDevice, mode); });
  const DevMonStatus status = DevMon_MapStatus(raw);
  TraceW(u"DevMon_GetADFStatus ret:%d", status);
  return status;
}

DevMonStatus CLLDTavrel::DevMon_IsDocumentInFeeder_N(int mode) {
  std::shared_lock<std::shared_mutex> hold(m_lifetime);
  if (!m_hDevice || !m_fn.IsDocumentInFeeder_N) return 0;
  return Guarded([&] { return m_fn.IsDocumentInFeeder_N(m_hDevice, mode); }, 0);
}
