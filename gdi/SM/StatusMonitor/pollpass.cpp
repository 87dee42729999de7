// The worker's poll pass: every watched printer asked through the spooler and then its device,
// its state recorded, its calibration fetched when it changed, and a copy of its record handed
// to the window for judgement.
#include <privateprofile.h>
#include <strsafe.h>

#include <cstring>
#include <memory>
#include <vector>

#include "monitor.h"
#include "multilancom.h"
#include "printtrace.h"
#include "querystatus.h"
#include "statuskeys.h"

namespace keys = statuskeys;

namespace {

constexpr const char16_t* kWatchedDriverNames[] = {
    u"Tavrel RC8800DN",  u"Tavrel RC8800DW",  u"Tavrel RC8800ADN", u"Tavrel RC8800ADW", u"Tavrel RC8800FDN",
    u"Tavrel RC8800FDW", u"Tavrel RC8810DN",  u"Tavrel RC8810DW",  u"Tavrel RC8810ADN", u"Tavrel RC8810ADW",
    u"Tavrel RC8810FDN", u"Tavrel RC8810FDW", u"Tavrel RC8820DN",  u"Tavrel RC8820DW",  u"Tavrel RC8820ADN",
    u"Tavrel RC8820ADW", u"Tavrel RC8820FDN", u"Tavrel RC8820FDW", u"Tavrel RC8830DN",  u"Tavrel RC8830DW",
    u"Tavrel RC8830ADN", u"Tavrel RC8830ADW", u"Tavrel RC8830FDN", u"Tavrel RC8830FDW", u"Tavrel RC8840DN",
    u"Tavrel RC8840ADN"};
// Words that make a driver of the last built-in name one the monitor does not watch.
constexpr const char16_t* kExcludedWords[] = {u"PCL5e", u"PS", u"Fax"};

bool Contains(LPCWSTR text, LPCWSTR word) { return text && wcsstr(text, word) != nullptr; }

void TraceReturn(const char* where, int line) {
  PrintTrace(kTraceCourse, "Function return from : %s,  %d, \n ", where, line);
}

int ReadInt(LPCWSTR section, LPCWSTR key, int fallback) {
  return static_cast<int>(GetPrivateProfileIntW(section, key, fallback, g_szStatusIniFile));
}

void ReadText(LPCWSTR section, LPCWSTR key, WCHAR* out, DWORD chars) {
  GetPrivateProfileStringW(section, key, u"", out, chars, g_szStatusIniFile);
}

// The spooler's records at a level: a size call that must fail for want of room, then the call
// with a buffer. Empty on any other outcome.
std::vector<BYTE> EnumPrinterRecords(DWORD flags, DWORD* count) {
  *count = 0;
  DWORD needed = 0, returned = 0;
  if (EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return {};
  std::vector<BYTE> buf(needed);
  if (!EnumPrintersW(flags, nullptr, 2, buf.data(), needed, &needed, &returned)) return {};
  *count = returned;
  return buf;
}

// The port monitor's name of a port, as EnumPortsW (level 2) reports it. False when the ports
// cannot be listed or none is named so.
bool FindPortMonitor(LPCWSTR port, std::u16string* monitor, bool* listed) {
  *listed = false;
  DWORD needed = 0, returned = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned);
  if (needed == 0) return false;
  std::vector<BYTE> buf(needed);
  if (!EnumPortsW(nullptr, 2, buf.data(), needed, &needed, &returned)) {
    PrintTrace(kTraceFailure, "EnumPorts failed\n");
    returned = 0;
  }
  *listed = true;
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < returned; ++i) {
    if (!ports[i].pPortName || wcscmp(ports[i].pPortName, port) != 0) continue;
    *monitor = ports[i].pMonitorName ? ports[i].pMonitorName : u"";
    return true;
  }
  return false;
}

// The address a standard TCP/IP port sends to, from its port monitor: at most 63 characters.
void ReadTcpPortAddress(LPCWSTR port, WCHAR (&address)[64]) {
  WCHAR xcvName[MAX_PATH];
  if (FAILED(StringCchPrintfW(xcvName, ARRAYSIZE(xcvName), u",XcvPort %s", port))) return;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_READ};
  HANDLE xcv = nullptr;
  if (!OpenPrinterW(xcvName, &xcv, &defaults)) return;
  BYTE out[512] = {};
  DWORD needed = 0, status = 0;
  if (XcvDataW(xcv, u"IPAddress", nullptr, 0, out, sizeof out, &needed, &status) && status == ERROR_SUCCESS) {
    WCHAR text[64] = {};
    memcpy(text, out, sizeof text - sizeof(WCHAR));
    lstrcpynW(address, text, ARRAYSIZE(address));
  }
  ClosePrinter(xcv);
}

// The address of a WSD printer: from the device records Windows keeps, else the port's location.
void LookUpWsdAddress(LPCWSTR port, WCHAR (&address)[64], const _ITEMDATA& item) {
  address[0] = 0;
  if (!FindUmbPrinterAddress(port, address, &item) || !address[0]) {
    address[0] = 0;
    ReadPrinterPortLocation(port, address, item.szPrinterName);
  }
  WriteStatusKey(item.szPrinterName, keys::kWSDPort, port);
}

// Whether the printer's state calls for the window to act at once (lParam 1).
LPARAM JudgeFlag(const _ITEMDATA& item, bool noDeviceState, DWORD queuedJobs) {
  if (noDeviceState && queuedJobs > 0) return 1;
  if (item.wStatus != SC_STATE && item.wStatus != SC_OFFLINE) return 1;
  if (item.wStatus != SC_STATE) return 0;
  switch (item.wValueCode) {
    case 129: case 144: case 145: case 146: case 147: return 1;
    case 132: return ReadInt(item.szPrinterName, keys::kTonerLow, 0) != 0 ? 1 : 0;
    default: return 0;
  }
}

}  // namespace

bool IsWatchedDriver(LPCWSTR driverName, const ModelList& models) {
  if (!driverName) return false;
  if (IsWatchedModel(driverName, models)) return true;
  constexpr size_t kLast = ARRAYSIZE(kWatchedDriverNames) - 1;
  for (size_t i = 0; i < kLast; ++i)
    if (Contains(driverName, kWatchedDriverNames[i])) return true;
  if (!Contains(driverName, kWatchedDriverNames[kLast])) return false;
  for (LPCWSTR word : kExcludedWords)
    if (Contains(driverName, word)) return false;
  return true;
}

SpoolerVerdict VerdictFromJobs(bool ok, const JOB_INFO_1W* jobs, DWORD count) {
  if (!ok || count == 0) return kVerdictAskDevice;
  for (DWORD i = 0; i < count; ++i)
    if (jobs[i].Status != JOB_STATUS_PAUSED) return kVerdictAskDevice;
  return kVerdictPaused;
}

IMPLEMENT_DYNCREATE(CThreadQueryStatus, CWinThread)

BEGIN_MESSAGE_MAP(CThreadQueryStatus, CWinThread)
  ON_THREAD_MESSAGE(WM_SM_QUERY, OnRespSMQueryMSG)
END_MESSAGE_MAP()

BOOL CThreadQueryStatus::InitInstance() {
  m_hComLib = LoadComLib();
  if (!m_hComLib) m_hComLib = LoadComLib();
  if (!m_hComLib) {
    MessageBoxW(nullptr, u"LoadLibrary error", u"error", MB_OK);
    OutputDebugStringW(u"initinstance----tvcomtl.dll load failed");
  }
  if (!m_pItemList) m_pItemList = new CList<_ITEMDATA, const _ITEMDATA&>(10);
  return TRUE;
}

int CThreadQueryStatus::JudgePrinterStatus(const PRINTER_INFO_2W& info) {
  if (info.Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) return kVerdictOffline;
  if (info.Status & PRINTER_STATUS_PAUSED) return kVerdictPaused;
  if (info.cJobs == 0) return kVerdictAskDevice;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(info.pPrinterName, &printer, nullptr)) return kVerdictAskDevice;
  DWORD needed = 0, returned = 0;
  bool ok = false;
  std::vector<BYTE> buf;
  EnumJobsW(printer, 0, info.cJobs, 1, nullptr, 0, &needed, &returned);
  if (needed > 0) {
    buf.resize(needed);
    ok = EnumJobsW(printer, 0, info.cJobs, 1, buf.data(), needed, &needed, &returned) != FALSE;
  }
  ClosePrinter(printer);
  return VerdictFromJobs(ok, reinterpret_cast<const JOB_INFO_1W*>(buf.data()), ok ? returned : 0);
}

_ITEMDATA* CThreadQueryStatus::NodeOf(const _ITEMDATA& item) {
  for (POSITION pos = m_pItemList->GetHeadPosition(); pos;) {
    _ITEMDATA& node = m_pItemList->GetNext(pos);
    if (wcscmp(node.szPrinterName, item.szPrinterName) == 0) return &node;
  }
  m_pItemList->AddTail(item);
  POSITION tail = m_pItemList->GetTailPosition();
  return &m_pItemList->GetAt(tail);
}

void CThreadQueryStatus::OnRespSMQueryMSG(WPARAM, LPARAM) {
  // Requests that arrived while the last pass ran are all served by this one.
  MSG queued;
  while (PeekMessageW(&queued, nullptr, WM_SM_QUERY, WM_SM_QUERY, PM_REMOVE)) {
  }
  if (!m_pItemList) m_pItemList = new CList<_ITEMDATA, const _ITEMDATA&>(10);
  auto block = std::make_unique<DynamicStatusBlock>();
  auto trc = std::make_unique<BYTE[]>(kTrcDataSize);
  auto staticBlock = std::make_unique<StaticInfoBlock>();
  memset(block.get(), 0xFF, sizeof *block);
  memset(trc.get(), 0, kTrcDataSize);
  memset(staticBlock.get(), 0, sizeof *staticBlock);

  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  DWORD flags = PRINTER_ENUM_LOCAL;
  if (GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) flags |= PRINTER_ENUM_CONNECTIONS;
  DWORD count = 0;
  const std::vector<BYTE> printers = EnumPrinterRecords(flags, &count);
  if (printers.empty()) {
    TraceReturn("OnRespSMQueryMSG", __LINE__);
    return;
  }
  if (g_ModelList.empty()) {
    TraceReturn("OnRespSMQueryMSG", __LINE__);
    return;
  }
  const auto* infos = reinterpret_cast<const PRINTER_INFO_2W*>(printers.data());
  for (DWORD i = 0; i < count; ++i) {
    if (infos[i].pServerName && infos[i].pServerName[0]) continue;
    if (!IsWatchedDriver(infos[i].pDriverName, g_ModelList)) continue;
    PollPrinter(infos[i], block.get(), trc.get(), staticBlock.get());
  }
  m_bFirstPass = 0;
}

void CThreadQueryStatus::PollPrinter(const PRINTER_INFO_2W& info, DynamicStatusBlock* block, BYTE* trc,
                                     StaticInfoBlock* staticBlock) {
  _ITEMDATA item{};
  lstrcpynW(item.szPrinterName, info.pPrinterName ? info.pPrinterName : u"", ARRAYSIZE(item.szPrinterName));
  lstrcpynW(item.szPort, info.pPortName ? info.pPortName : u"", ARRAYSIZE(item.szPort));
  lstrcpynW(item.szDriverName, info.pDriverName ? info.pDriverName : u"", ARRAYSIZE(item.szDriverName));
  if (!item.szPrinterName[0]) return;
  _ITEMDATA* node = NodeOf(item);
  LPCWSTR section = item.szPrinterName;

  std::u16string monitor;
  bool listed = false;
  const bool found = FindPortMonitor(item.szPort, &monitor, &listed);
  m_bNoDeviceState = 1;
  int parseOk = 1;
  // A printer whose port is not listed is passed over; the printers after it are still polled.
  if (!found) {
    TraceReturn("OnRespSMQueryMSG", __LINE__);
    return;
  }
  if (ReadInt(section, keys::kCheckTimes, 0) > 2) return;

  m_nJobOwnerKind = GetJobOwnerKind(item.szDriverName, g_ModelList);
  WCHAR fileName[520] = {};
  ReadText(section, keys::kFilename, fileName, ARRAYSIZE(fileName));

  if (!monitor.empty() && ReadInt(section, keys::kStatesMark, 0) == 0) WriteStatusKey(section, keys::kStatesMark, u"0");
  int portType = 0;
  bool staticFetched = false;
  memset(staticBlock, 0, sizeof *staticBlock);
  if (monitor == u"Dynamic Print Monitor") {
    portType = 1;
    switch (JudgePrinterStatus(info)) {
      case kVerdictOffline:
        item.wStatus = SC_OFFLINE;
        WriteStatusKey(section, keys::kStatesMark, u"0");
        break;
      case kVerdictPaused:
        item.wStatus = SC_STATE;
        item.wValueCode = 129;
        break;
      default:
        m_bNoDeviceState = 0;
        // A printer that could not be queried before (StatesMark 0: set offline, say) has its
        // static data and its calibration fetched again once it answers. A device that did not
        // answer its status is not asked for more: its silence would cost every pass a second
        // time-out.
        if (GetUSBDynamicStatus(&item, block, &parseOk) &&
            (!fileName[0] || m_bFirstPass || m_bDeviceNameChanged || ReadInt(section, keys::kStatesMark, 0) == 0)) {
          staticFetched = MultiLanCom::GetUSBStaticStatus(m_hComLib, staticBlock, item.szPort);
          if (staticFetched) {
            WriteStatusKey(section, keys::kStatesMark, u"1");
            if (m_bFirstPass) m_bCrc = 1;
          }
        }
        break;
    }
  } else if (monitor == u"TCPMON.DLL") {
    portType = 2;
    ReadTcpPortAddress(info.pPortName, item.szPort);
    WCHAR address[64];
    lstrcpynW(address, item.szPort, ARRAYSIZE(address));
    PollNetPrinter(info, &item, address, block, staticBlock, &staticFetched, &parseOk, false);
  } else if (monitor.find(u"WSD") != std::u16string::npos) {
    portType = 2;
    WCHAR address[64] = {}, storedWsd[64] = {};
    ReadText(section, keys::kWSDPort, storedWsd, ARRAYSIZE(storedWsd));
    if (wcscmp(storedWsd, info.pPortName) == 0)
      ReadText(section, keys::kPortName, address, ARRAYSIZE(address));
    // A stored port name is no address (the record kept the port when no address was found).
    if (wcscmp(address, info.pPortName) == 0) address[0] = 0;
    if (!address[0]) LookUpWsdAddress(info.pPortName, address, item);
    // Every address found stands for the port, however short ("::1", a short host name): the
    // next pass reads it back as the address, and the calibration fetch asks it.
    if (address[0]) lstrcpynW(item.szPort, address, ARRAYSIZE(item.szPort));
    PollNetPrinter(info, &item, address, block, staticBlock, &staticFetched, &parseOk, true);
  } else {
    m_bNoDeviceState = 0;
    item.wStatus = SC_OFFLINE;
  }
  WriteStatusInt(section, keys::kPortType, portType);

  // The calibration: fetched in the first pass, when the device says it changed, or when its file
  // is missing.
  bool calibrated = false;
  if (ReadInt(section, keys::kStatesMark, 0) != 0) {
    WCHAR trcName[MAX_PATH] = {};
    bool missing = false;
    if (staticFetched && TrcNameFromDevice(staticBlock->byDeviceName, trcName)) {
      missing = false;
    } else {
      lstrcpynW(trcName, fileName, ARRAYSIZE(trcName));
      WCHAR path[MAX_PATH];
      missing = !IsUsableTrcName(trcName) ||
                FAILED(StringCchPrintfW(path, ARRAYSIZE(path), u"%s\\%s", g_szStatusFolder, trcName)) ||
                GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
    }
    if (m_bCrc || missing) {
      if (portType == 1) calibrated = GetUSBColorCollect(&item, trc, missing, trcName);
      if (portType == 2) calibrated = GetNetColorCollect(&item, trc, missing, trcName);
    }
  }
  // A new checksum whose calibration was not stored is not kept: the next pass that reads it
  // from the device asks for the calibration again.
  if (m_bCrc && !calibrated) WriteStatusKey(section, keys::kCrC, nullptr);
  m_bCrc = 0;

  *node = item;
  if (!parseOk) return;
  const LPARAM flag = JudgeFlag(item, m_bNoDeviceState != 0, info.cJobs);
  // The window gets a copy with its status text; the node is this thread's alone.
  GetStatusDesc(node);
  const WPARAM token = TheJudgeHandoff().Put(*node);
  if (!m_hNotifyWnd || !PostMessageW(m_hNotifyWnd, WM_SM_JUDGE_STATUS, token, flag)) {
    _ITEMDATA dropped;
    TheJudgeHandoff().Take(token, &dropped);
  }
}

void CThreadQueryStatus::PollNetPrinter(const PRINTER_INFO_2W& info, _ITEMDATA* item, LPCWSTR address,
                                        DynamicStatusBlock* block, StaticInfoBlock* staticBlock, bool* staticFetched,
                                        int* parseOk, bool wsd) {
  LPCWSTR section = item->szPrinterName;
  const int verdict = IsValidIpText(address) ? JudgePrinterStatus(info) : kVerdictOffline;
  if (verdict == kVerdictOffline) {
    item->wStatus = SC_OFFLINE;
    WriteStatusKey(section, keys::kStatesMark, u"0");
    return;
  }
  if (verdict == kVerdictPaused) {
    item->wStatus = SC_STATE;
    item->wValueCode = 129;
    return;
  }
  m_bNoDeviceState = 0;
  if (!GetNetDynamicStatus(address, item, block, parseOk)) {
    item->wStatus = SC_OFFLINE;
    m_bNoDeviceState = 1;
    WriteStatusKey(section, keys::kStatesMark, u"0");
    if (wsd) {
      WCHAR again[64] = {};
      FindUmbPrinterAddress(info.pPortName, again, item);
      lstrcpynW(item->szPort, again, ARRAYSIZE(item->szPort));
    }
    return;
  }
  WCHAR fileName[MAX_PATH] = {};
  ReadText(section, keys::kFilename, fileName, ARRAYSIZE(fileName));
  if (ReadInt(section, keys::kStatesMark, 0) == 0 || !fileName[0] || m_bFirstPass) {
    *staticFetched = MultiLanCom::GetNetStaticStatus(m_hComLib, staticBlock, address);
    if (*staticFetched) {
      WriteStatusKey(section, keys::kStatesMark, u"1");
      if (m_bFirstPass) m_bCrc = 1;
    }
  }
}

// ---- the hand-over ----------------------------------------------------------------------------

WPARAM JudgeHandoff::Put(const _ITEMDATA& item) {
  std::lock_guard<std::mutex> g(lock_);
  const WPARAM token = static_cast<WPARAM>(++next_);
  records_[token] = item;
  return token;
}

bool JudgeHandoff::Take(WPARAM token, _ITEMDATA* out) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = records_.find(token);
  if (it == records_.end()) return false;
  *out = it->second;
  records_.erase(it);
  return true;
}

void JudgeHandoff::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  records_.clear();
}

JudgeHandoff& TheJudgeHandoff() {
  static auto* handoff = new JudgeHandoff;
  return *handoff;
}
