// The device queries of the worker and the calibration fetch.
#include "querystatus.h"

#include <privateprofile.h>
#include <shlobj.h>
#include <strsafe.h>
#include <usbprint.h>

#include <cstring>
#include <string>

#include "multilancom.h"
#include "printtrace.h"
#include "statusfile.h"
#include "statuskeys.h"
#include "usbdevicepath.h"

namespace {

// The record's port in the ANSI code page.
std::string AnsiPort(const _ITEMDATA& item) {
  char buf[2 * ARRAYSIZE(item.szPort) + 2] = {};
  WideCharToMultiByte(CP_ACP, 0, item.szPort, -1, buf, sizeof buf - 1, nullptr, nullptr);
  return buf;
}

}  // namespace

BOOL GetPrinterDeviceName(LPCWSTR port, WCHAR (&path)[MAX_PATH]) {
  return FindUsbInterfacePath(GUID_DEVINTERFACE_USBPRINT, UsbLookupRules{}, port, path);
}

BOOL GetPrinterDeviceName_IPP(LPCWSTR port, WCHAR (&path)[MAX_PATH]) {
  UsbLookupRules rules;
  rules.lastMatchWins = true;
  return FindUsbInterfacePath(kIppOverUsbClass, rules, port, path);
}

HMODULE LoadComLib() {
  HMODULE lib = LoadLibraryW(kComLibName);
  if (lib)
    if (auto level = reinterpret_cast<PFN_tl_set_log_level>(GetProcAddress(lib, "tl_set_log_level"))) level(0);
  return lib;
}

CThreadQueryStatus::~CThreadQueryStatus() {
  if (m_hComLib) FreeLibrary(m_hComLib);
  delete m_pItemList;
}

// Looks the port's device path up again and stores it (empty when nothing serves the port).
void CThreadQueryStatus::RefreshDeviceName(const _ITEMDATA& item) {
  WCHAR path[MAX_PATH] = {};
  if (!GetPrinterDeviceName_IPP(item.szPort, path)) GetPrinterDeviceName(item.szPort, path);
  WriteStatusKey(item.szPrinterName, statuskeys::kDeviceName, path);
}

bool CThreadQueryStatus::GetUSBDynamicStatus(_ITEMDATA* item, DynamicStatusBlock* block, int* bParseStatuaOk) {
  m_bDeviceNameChanged = 0;
  memset(block, 0xFF, sizeof *block);
  const std::string port = AnsiPort(*item);
  // The device path is cached with the port it was found for.
  WCHAR storedPort[128] = {}, deviceName[MAX_PATH] = {};
  GetPrivateProfileStringW(item->szPrinterName, statuskeys::kPortName, u"", storedPort, ARRAYSIZE(storedPort),
                           g_szStatusIniFile);
  GetPrivateProfileStringW(item->szPrinterName, statuskeys::kDeviceName, u"", deviceName, ARRAYSIZE(deviceName),
                           g_szStatusIniFile);
  if (wcscmp(storedPort, item->szPort) != 0 || !deviceName[0]) {
    RefreshDeviceName(*item);
    m_bDeviceNameChanged = 1;
  }
  *bParseStatuaOk = 0;
  if (!m_hComLib) {
    m_hComLib = LoadComLib();
    if (!m_hComLib) PrintTrace(kTraceFailure, "GetUSBDynamicStatus-----tvcomtl.dll load failed\n");
    return false;
  }
  auto query = reinterpret_cast<PFN_tl_usb_query>(GetProcAddress(m_hComLib, "tl_usb_get_dynamic_data"));
  if (!query) {
    PrintTrace(kTraceFailure, "tl_usb_get_dynamic_data fail");
    return false;
  }
  const int rc = query(port.c_str(), 0, 30000, reinterpret_cast<unsigned char*>(block), sizeof *block, 0);
  if (rc != 0) {
    PrintTrace(kTraceFailure, "tl_usb_get_dynamic_data : %d\n", rc);
    RefreshDeviceName(*item);
    item->wStatus = SC_OFFLINE;
    item->wValueCode = 0;
    return false;
  }
  PrintTrace(kTraceCourse, "SM:USB state %d\n", block->byState);
  *bParseStatuaOk = ParseDynamicStatus(*block, item);
  m_bNoDeviceState = 0;
  return true;
}

bool CThreadQueryStatus::GetNetDynamicStatus(LPCWSTR address, _ITEMDATA* item, DynamicStatusBlock* block,
                                             int* bParseStatuaOk) {
  memset(block, 0xFF, sizeof *block);
  char host[64];
  PrepareNetAddress(address, host);
  if (!m_hComLib) {
    m_hComLib = LoadComLib();
    return false;
  }
  // A name that did not resolve is no address to ask: the printer does not answer.
  if (!host[0]) return false;
  auto query = reinterpret_cast<PFN_tl_socket_query>(
      GetProcAddress(m_hComLib, "tl_socket_get_dynamic_data_with_authentication"));
  if (!query) {
    PrintTrace(kTraceFailure, "GetNetDynamicStatus-----tl_socket_get_dynamic_data failed\n");
    return false;
  }
  if (query(host, 8000, reinterpret_cast<unsigned char*>(block), sizeof *block, 0) != 0) return false;
  *bParseStatuaOk = ParseDynamicStatus(*block, item);
  return true;
}

bool CThreadQueryStatus::GetUSBColorCollect(_ITEMDATA* item, BYTE* trc, BOOL, LPCWSTR fileName) {
  return ColorCollect(item, trc, fileName, false);
}

bool CThreadQueryStatus::GetNetColorCollect(_ITEMDATA* item, BYTE* trc, BOOL, LPCWSTR fileName) {
  return ColorCollect(item, trc, fileName, true);
}

bool CThreadQueryStatus::ColorCollect(_ITEMDATA* item, BYTE* trc, LPCWSTR fileName, bool network) {
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder)) ||
      FAILED(StringCchCatW(folder, MAX_PATH, statuskeys::kVendorFolder)) ||
      FAILED(StringCchCatW(folder, MAX_PATH, statuskeys::kModelFolder)))
    return false;
  std::string port;
  char host[64] = {};
  if (network)
    PrepareNetAddress(item->szPort, host);
  else
    port = AnsiPort(*item);
  if (!m_hComLib) {
    m_hComLib = LoadComLib();
    if (!m_hComLib)
      PrintTrace(kTraceFailure, "%s",
                 network ? "GetNetColorCollect-----tvcomtl.dll load failed" : "GetUSBColorCollect-----tvcomtl.dll load failed");
    return false;
  }
  // A name that could lead out of the folder is neither recorded nor written.
  if (!IsUsableTrcName(fileName)) return false;
  WriteStatusKey(item->szPrinterName, statuskeys::kFilename, fileName);
  if (network && !host[0]) return false;
  int rc = -1;
  if (network) {
    auto fetch = reinterpret_cast<PFN_tl_socket_colorcollect>(
        GetProcAddress(m_hComLib, "tl_socket_get_colorcollect_with_authentication"));
    if (!fetch) return false;
    rc = fetch(host, 600, 8000, trc, kTrcDataSize, 0);
    if (rc != 0) PrintTrace(kTraceFailure, "GetNetColorCollect-----tl_socket_get_colorcollect_with_authentication : %d\n", rc);
  } else {
    auto fetch = reinterpret_cast<PFN_tl_usb_colorcollect>(GetProcAddress(m_hComLib, "tl_usb_get_colorcollect"));
    if (!fetch) return false;
    rc = fetch(port.c_str(), 0, 600, 8000, trc, kTrcDataSize, 0);
    if (rc != 0) PrintTrace(kTraceFailure, "GetUSBColorCollect-----tl_usb_get_colorcollect : %d\n", rc);
  }
  if (rc != 0) return false;
  if (!WriteTrcFile(folder, fileName, trc, kTrcDataSize)) {
    PrintTrace(kTraceFailure, "crcPath open failed \n");
    return false;
  }
  return true;
}
