// The status monitor's worker: the decoding of a printer's status block into its record and the
// status file, the status texts, and the device queries through the device-communication library.
// The poll pass that drives them, and the thread's start, come with the monitor program.
#pragma once

#include <afxwin.h>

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
 public:
  CThreadQueryStatus() = default;
  ~CThreadQueryStatus() override;

  // Decodes a status block into the record and the printer's section; 1 when the state was
  // decoded, 0 when the block is invalid or its state unknown.
  int ParseDynamicStatus(const DynamicStatusBlock& block, _ITEMDATA* item);
  // Sets the record's status text from the language library m_hResLib.
  void GetStatusDesc(_ITEMDATA* item);

  void GetUSBDynamicStatus(_ITEMDATA* item, DynamicStatusBlock* block, int* bParseStatuaOk);
  bool GetNetDynamicStatus(LPCWSTR address, _ITEMDATA* item, DynamicStatusBlock* block, int* bParseStatuaOk);
  void GetUSBColorCollect(_ITEMDATA* item, BYTE* trc, BOOL fileMissing, LPCWSTR fileName);
  void GetNetColorCollect(_ITEMDATA* item, BYTE* trc, BOOL fileMissing, LPCWSTR fileName);

  int m_bNoDeviceState = 0;
  int m_nJobOwnerKind = 0;
  int m_bCrc = 0;
  int m_bDeviceNameChanged = 0;
  HMODULE m_hComLib = nullptr;
  // The language library the status texts are loaded from.
  HINSTANCE m_hResLib = nullptr;

 private:
  void ColorCollect(_ITEMDATA* item, BYTE* trc, LPCWSTR fileName, bool network);
  void RefreshDeviceName(const _ITEMDATA& item);
};
