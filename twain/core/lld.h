// The scanner-driver wrapper: the scanner-driver library "<file prefix>lld.dll" beside the data
// source, bound by name, behind the DevMon operations, with its return codes turned into the data
// source's statuses and the statuses into the error dialog's texts.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>

typedef int DevMonStatus;
inline constexpr DevMonStatus DEVMON_STATUS_OK = 0;
inline constexpr DevMonStatus DEVMON_ERROR_USER_CANCEL_SCAN = 200;

// Bytes of one entry of the network search's list: an address, ended within the entry.
inline constexpr int kMfpEntryBytes = 256;
// The scanner attached by USB: the machine's first still-image device.
inline constexpr const char* kUsbScannerPath = "\\\\.\\Usbscan0";

// The notification the library's own thread sends: callback(context, code).
typedef int(__stdcall* ScanDrvCallBack)(void* context, int code);

// The scanner-driver library's exports, as the wrapper calls them.
typedef int(__stdcall* PFN_ScanDrv_Open)(const char* path, HANDLE* handle);
typedef int(__stdcall* PFN_ScanDrv_Handle)(HANDLE handle);
typedef int(__stdcall* PFN_ScanDrv_Flag)(int flag);
typedef int(__stdcall* PFN_ScanDrv_HandleInt)(HANDLE handle, int value);
typedef int(__stdcall* PFN_ScanDrv_SetScanParameter)(HANDLE handle, int xdpi, int ydpi, int mode, int left, int top,
                                                     int right, int bottom, int threshold, int source);
typedef int(__stdcall* PFN_ScanDrv_GetScanParameter)(HANDLE handle, int* pixelsPerLine, int* lines);
typedef int(__stdcall* PFN_ScanDrv_ReadScanData)(HANDLE handle, BYTE* buffer, int size, int* count);
typedef int(__stdcall* PFN_ScanDrv_TwoOut)(HANDLE handle, int* first, int* second);
typedef int(__stdcall* PFN_ScanDrv_SetScanParameterAdj)(HANDLE handle, int* brightness, int* contrast, int* curve,
                                                        int gamma, int threshold, int descreen, int fading);
typedef int(__stdcall* PFN_ScanDrv_CheckConnect)(int a, int b);
typedef int(__stdcall* PFN_ScanDrv_BroadcastMFP)(int* count, char* list);
typedef int(__stdcall* PFN_ScanDrv_LocateMFP)(const char* address);
typedef int(__stdcall* PFN_ScanDrv_DetectNetMFP)(void* request);
typedef int(__stdcall* PFN_ScanDrv_SetCallBackFun)(HANDLE handle, ScanDrvCallBack callback, void* context);
typedef int(__stdcall* PFN_ScanDrv_SetFillHole)(int fill, int left, int top, int right, int bottom);

// What DevMon_Open hands the library before it opens the device: the scan being prepared.
struct DevMonOpenSettings {
  int resolution1200 = 0;  // the chosen resolution is 1200 dpi
  int horizontal = 0;
  int autofeed = 0;
  int withoutWindow = 0;
  int fillHole = 0;
  int fillLeft = 0, fillTop = 0, fillRight = 0, fillBottom = 0;
  int idCardScan = 0;
  int customArea = 0;  // the size index is the source's custom area
};

class CLLDBase {
 public:
  virtual ~CLLDBase() = default;
  virtual int LoadLLD() = 0;
  virtual void UnloadLLD() = 0;
  virtual DevMonStatus DevMon_BroadcastMFP(int* count, char* list) = 0;
  virtual DevMonStatus DevMon_LocateMFP(const char* address, const char* community) = 0;
  virtual DevMonStatus DevMon_DetectNetMFP(void* request, const char* community) = 0;
  virtual DevMonStatus DevMon_Open(const char* path) = 0;
  virtual DevMonStatus DevMon_Close() = 0;
  virtual DevMonStatus DevMon_SetScanParameter(int xdpi, int ydpi, int mode, int left, int top, int right,
                                               int bottom, int threshold, int source) = 0;
  virtual DevMonStatus DevMon_GetScanParameter(int* pixelsPerLine, int* lines) = 0;
  virtual DevMonStatus DevMon_StartScan() = 0;
  virtual DevMonStatus DevMon_AbortScan() = 0;
  virtual DevMonStatus DevMon_ReadScanData(BYTE* dest, int size, int* count) = 0;
  virtual DevMonStatus DevMon_Reserved1() = 0;
  virtual DevMonStatus DevMon_Reserved2() = 0;
  virtual DevMonStatus DevMon_StopScan() = 0;
  virtual DevMonStatus DevMon_GetADFStatus() = 0;
  virtual DevMonStatus DevMon_SetCallBackFun(ScanDrvCallBack callback, void* context) = 0;
};

class CLLDTavrel : public CLLDBase {
 public:
  CLLDTavrel() = default;
  ~CLLDTavrel() override;
  CLLDTavrel(const CLLDTavrel&) = delete;
  CLLDTavrel& operator=(const CLLDTavrel&) = delete;

  int LoadLLD() override;
  void UnloadLLD() override;
  // Twice for a search: list null for the count, then list of count x 256 bytes; at most count
  // entries are written, each ended within its 256 bytes.
  DevMonStatus DevMon_BroadcastMFP(int* count, char* list) override;
  DevMonStatus DevMon_LocateMFP(const char* address, const char* community) override;
  DevMonStatus DevMon_DetectNetMFP(void* request, const char* community) override;
  // Hands the library the open settings, then opens path; a device open before is closed first.
  DevMonStatus DevMon_Open(const char* path) override;
  DevMonStatus DevMon_Close() override;
  DevMonStatus DevMon_SetScanParameter(int xdpi, int ydpi, int mode, int left, int top, int right, int bottom,
                                       int threshold, int source) override;
  DevMonStatus DevMon_GetScanParameter(int* pixelsPerLine, int* lines) override;
  DevMonStatus DevMon_StartScan() override;
  DevMonStatus DevMon_AbortScan() override;
  // Reads up to size bytes into dest; *count is the bytes the library delivered, and the rest of
  // dest is white (0xFF).
  DevMonStatus DevMon_ReadScanData(BYTE* dest, int size, int* count) override;
  DevMonStatus DevMon_Reserved1() override { return 0; }
  DevMonStatus DevMon_Reserved2() override { return 0; }
  DevMonStatus DevMon_StopScan() override;
  DevMonStatus DevMon_GetADFStatus() override;
  DevMonStatus DevMon_SetCallBackFun(ScanDrvCallBack callback, void* context) override;

  virtual DevMonStatus DevMon_SetScanParameterAdj(int* brightness, int* contrast, int* curve, int gamma,
                                                  int threshold, int descreen, int fading);
  virtual DevMonStatus DevMon_GetCurScanLineNum(int* line, int* state);
  virtual DevMonStatus DevMon_GetCurTransferSize(int* total, int* done);
  virtual DevMonStatus DevMon_CancelScan();
  virtual DevMonStatus DevMon_GetLLDError();
  virtual DevMonStatus DevMon_CheckConnect(int a, int b);
  virtual DevMonStatus DevMon_IsDocumentInFeeder();
  virtual DevMonStatus DevMon_GetCancelCause();
  virtual DevMonStatus DevMon_GetADFStatus_N(int mode);
  virtual DevMonStatus DevMon_IsDocumentInFeeder_N(int mode);

  DevMonStatus DevMon_AbortNow() { return DevMon_AbortScan(); }

  // The values DevMon_Open hands the library; the scan step sets them before it opens.
  void SetOpenSettings(const DevMonOpenSettings& settings);
  DevMonOpenSettings OpenSettings();
  bool IsLoaded() const { return m_hLibrary != nullptr; }
  bool IsOpen();

 private:
  struct Functions {
    PFN_ScanDrv_Open Open, Open_C;
    PFN_ScanDrv_Handle Close;
    PFN_ScanDrv_Flag SetResolution1200;
    PFN_ScanDrv_HandleInt SetContinueFlag;
    PFN_ScanDrv_Handle GetLastError;
    PFN_ScanDrv_SetScanParameter SetScanParameter;
    PFN_ScanDrv_GetScanParameter GetScanParameter;
    PFN_ScanDrv_Handle StartScan, AbortScan;
    PFN_ScanDrv_ReadScanData ReadScanData;
    PFN_ScanDrv_TwoOut GetCurScanLineNum, GetCurTransferSize;
    PFN_ScanDrv_SetScanParameterAdj SetScanParameterAdj;
    PFN_ScanDrv_Handle CancelScan;
    PFN_ScanDrv_CheckConnect CheckConnect;
    PFN_ScanDrv_Handle GetADFStatus;
    PFN_ScanDrv_HandleInt GetADFStatus_N;
    PFN_ScanDrv_BroadcastMFP BroadcastMFP;
    PFN_ScanDrv_LocateMFP LocateMFP;
    PFN_ScanDrv_DetectNetMFP DetectNetMFP;
    PFN_ScanDrv_SetCallBackFun SetCallBackFun;
    PFN_ScanDrv_Flag SetHorizontal, SetAutofeed;
    PFN_ScanDrv_Handle IsDocumentInFeeder;
    PFN_ScanDrv_HandleInt IsDocumentInFeeder_N;
    PFN_ScanDrv_Flag SetExtraParam;
    PFN_ScanDrv_SetFillHole SetFillHole;
    PFN_ScanDrv_Flag SetIDScan;
    PFN_ScanDrv_Handle GetCancelCause;
    PFN_ScanDrv_Flag IsScanCustom;
  };

  DevMonStatus CloseLocked();
  DevMonStatus CancelCauseLocked();

  Functions m_fn{};
  HMODULE m_hLibrary = nullptr;
  BYTE* m_pReadBuffer = nullptr;
  int m_nReadBufferSize = 0;
  HANDLE m_hDevice = nullptr;
  DevMonOpenSettings m_open;
  // Held exclusively while the device handle or the library changes (open, close, load,
  // unload), shared by the calls that use them, so that no call meets a handle being closed.
  // Cancel and the progress queries only try it: a callback cancelling while the device closes
  // must not wait for that close.
  std::shared_mutex m_lifetime;
  std::mutex m_readLock;  // the read buffer
};

// The library's return code as a status: 0 .. 31 by table, anything else -1.
DevMonStatus DevMon_MapStatus(int code);
// The library's cancel cause as a status: 0 .. 50 by table, anything else -1.
DevMonStatus DevMon_MapCancelCause(int cause);
// The string id of the error text of a status for an operation (0 open, 1 feeder check and
// start, 2 parameters, 6 scan and transfer, 21 network, others).
UINT GetDevMonErrorStringId(int operation, DevMonStatus status);
std::u16string GetDevMonErrorText(int operation, DevMonStatus status);

// The process's wrapper.
extern CLLDTavrel g_LLD;
// The user or the scanner cancelled the scan (shared with the scan thread and the driver's); cleared
// when a scan starts.
extern std::atomic<int> gbCancel;
// The driver's cancel of the running scan has been asked (platform L); cleared when a scan starts.
extern std::atomic<int> g_bPlatformLCancel;
