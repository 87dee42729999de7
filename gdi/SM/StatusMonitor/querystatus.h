// The status monitor's worker: the poll pass over the watched printers, the decoding of a
// printer's status block into its record and the status file, the status texts, and the device
// queries through the device-communication library.
#pragma once

#include <afxtempl.h>
#include <afxwin.h>
#include <winspool.h>

#include "statusblock.h"

// The device-communication library, loaded by bare name, and the entries the monitor binds.
inline constexpr const char16_t* kComLibName = u"tvcomtl.dll";
using PFN_tl_set_log_level = int (*)(int level);
using PFN_tl_usb_query = int (*)(const char* port, int reserved, int timeoutMs, unsigned char* buffer, int size,
                                 int flags);
using PFN_tl_usb_colorcollect = int (*)(const char* port, int reserved, int mode, int timeoutMs,
                                        unsigned char* buffer, int size, int flags);
using PFN_tl_socket_query = int (*)(const char* address, int timeoutMs, unsigned char* buffer, int size, int flags);
using PFN_tl_socket_colorcollect = int (*)(const char* address, int mode, int timeoutMs, unsigned char* buffer,
                                           int size, int flags);

// Loads the library (calling tl_set_log_level(0) after a load); null when it cannot be loaded.
HMODULE LoadComLib();

class CThreadQueryStatus : public CWinThread {
  DECLARE_DYNCREATE(CThreadQueryStatus)

 public:
  CThreadQueryStatus() = default;
  ~CThreadQueryStatus() override;

  // Loads the device-communication library and makes the record list.
  BOOL InitInstance() override;
  // One poll pass (WM_SM_QUERY). Requests that queued up while the previous pass ran are served
  // by this one.
  afx_msg void OnRespSMQueryMSG(WPARAM wParam, LPARAM lParam);
  // The spooler's verdict on a printer (a SpoolerVerdict).
  int JudgePrinterStatus(const PRINTER_INFO_2W& info);

  // Decodes a status block into the record and the printer's section; 1 when the state was
  // decoded, 0 when the block is invalid or its state unknown.
  int ParseDynamicStatus(const DynamicStatusBlock& block, _ITEMDATA* item);
  // Sets the record's status text from the language library m_hResLib.
  void GetStatusDesc(_ITEMDATA* item);

  // The status queries; true when the device answered.
  bool GetUSBDynamicStatus(_ITEMDATA* item, DynamicStatusBlock* block, int* bParseStatuaOk);
  bool GetNetDynamicStatus(LPCWSTR address, _ITEMDATA* item, DynamicStatusBlock* block, int* bParseStatuaOk);
  // The calibration fetch into the calibration file; true when the file was written.
  bool GetUSBColorCollect(_ITEMDATA* item, BYTE* trc, BOOL fileMissing, LPCWSTR fileName);
  bool GetNetColorCollect(_ITEMDATA* item, BYTE* trc, BOOL fileMissing, LPCWSTR fileName);

  int m_bNoDeviceState = 0;
  int m_nJobOwnerKind = 0;
  int m_bCrc = 0;
  int m_bDeviceNameChanged = 0;
  // 1 until the end of the first pass that reached the printer list.
  int m_bFirstPass = 1;
  HMODULE m_hComLib = nullptr;
  // The language library the status texts are loaded from.
  HINSTANCE m_hResLib = nullptr;
  // The records of the printers polled so far, by printer name; a node is never removed.
  CList<_ITEMDATA, const _ITEMDATA&>* m_pItemList = nullptr;
  // The window that judges the records (WM_SM_JUDGE_STATUS).
  HWND m_hNotifyWnd = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void PollPrinter(const PRINTER_INFO_2W& info, DynamicStatusBlock* block, BYTE* trc, StaticInfoBlock* staticBlock);
  void PollNetPrinter(const PRINTER_INFO_2W& info, _ITEMDATA* item, LPCWSTR address, DynamicStatusBlock* block,
                      StaticInfoBlock* staticBlock, bool* staticFetched, int* parseOk, bool wsd);
  _ITEMDATA* NodeOf(const _ITEMDATA& item);
  bool ColorCollect(_ITEMDATA* item, BYTE* trc, LPCWSTR fileName, bool network);
  void RefreshDeviceName(const _ITEMDATA& item);
};
