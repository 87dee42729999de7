// The scanner-driver library stand-in: the 31 exports over the simulated scanner of simscanner.h.
#include "simscanner.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "glass.h"

namespace {

using Callback = int(__stdcall*)(void* context, int code);

struct Device {
  std::mutex lock;
  std::condition_variable changed;
  bool cancelled = false;
  int reads = 0;
  int xdpi = 0, ydpi = 0, mode = 2, left = 0, top = 0, right = 0, bottom = 0, threshold = 128;
  Callback callback = nullptr;
  // The page being scanned: its rows as the scan delivers them, and the next byte to deliver.
  std::vector<BYTE> page;
  size_t delivered = 0;
  bool scanning = false;
  void* context = nullptr;
  // The driver thread of a scan: it calls back 2 at the start, 3 and 9 once the page has been
  // read, and 11 at the end (also when the scan is cancelled or the device closed).
  std::thread driver;
};

void Drive(Device* d) {
  Callback callback;
  void* context;
  {
    std::lock_guard<std::mutex> hold(d->lock);
    callback = d->callback;
    context = d->context;
  }
  callback(context, 2);
  bool read;
  {
    std::unique_lock<std::mutex> hold(d->lock);
    d->changed.wait(hold, [d] { return d->cancelled || d->delivered == d->page.size(); });
    read = !d->cancelled;
  }
  if (read) {
    callback(context, 3);
    callback(context, 9);
  }
  callback(context, 11);
}

void StopDriver(Device* d) {
  if (!d->driver.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(d->lock);
    d->cancelled = true;
    d->changed.notify_all();
  }
  d->driver.join();
}

Device* From(HANDLE handle) { return static_cast<Device*>(handle); }

void Count(const char16_t* key) {
  simscanner::Set(u"Record", key, simscanner::Number(simscanner::GetInt(u"Record", key) + 1));
}

bool IsNetworkScanner(const char* path) {
  const int n = simscanner::GetInt(u"Network", u"Count");
  for (int i = 1; i <= n; ++i) {
    char address[256] = {};
    GetPrivateProfileStringA("Network", ("Address" + std::to_string(i)).c_str(), "", address, sizeof address,
                             "C:\\ProgramData\\SimScanner\\scanner.ini");
    if (address[0] && strcmp(address, path) == 0) return true;
  }
  return false;
}

int OpenDevice(const char* path, HANDLE* handle) {
  if (!path || !handle) return simscanner::kFailed;
  if (const int fault = simscanner::GetInt(u"Faults", u"OpenFails")) return fault;
  bool found = IsNetworkScanner(path);
  if (!found && strncmp(path, "\\\\.\\Usbscan", 11) == 0) {
    // The still-image device of the USB attachment.
    HANDLE usb = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    found = usb != INVALID_HANDLE_VALUE;
    if (found) CloseHandle(usb);
  }
  if (!found) return simscanner::kNoDevice;
  *handle = new Device();
  Count(u"Opens");
  return simscanner::kOk;
}

}  // namespace

#define EXPORT extern "C" __declspec(dllexport)

EXPORT int __stdcall ScanDrv_Open(const char* path, HANDLE* handle) { return OpenDevice(path, handle); }
EXPORT int __stdcall ScanDrv_Open_C(const char* path, HANDLE* handle) { return OpenDevice(path, handle); }

EXPORT int __stdcall ScanDrv_Close(HANDLE handle) {
  Device* d = From(handle);
  if (!d) return simscanner::kFailed;
  // The driver thread says the scan ended and waits for the answer before the device goes.
  if (d->driver.joinable())
    StopDriver(d);
  else if (d->callback)
    std::thread([d] { d->callback(d->context, 11); }).join();
  delete d;
  Count(u"Closes");
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_SetResolution1200(int) { return simscanner::kOk; }
EXPORT int __stdcall ScanDrv_SetHorizontal(int) { return simscanner::kOk; }
EXPORT int __stdcall ScanDrv_SetAutofeed(int) { return simscanner::kOk; }
EXPORT int __stdcall ScanDrv_SetExtraParam(int) { return simscanner::kOk; }
EXPORT int __stdcall ScanDrv_SetFillHole(int, int, int, int, int) { return simscanner::kOk; }
EXPORT int __stdcall ScanDrv_SetIDScan(int) { return simscanner::kOk; }
EXPORT int __stdcall ScanDrv_IsScanCustom(int) { return simscanner::kOk; }
EXPORT int __stdcall ScanDrv_SetContinueFlag(HANDLE, int) { return simscanner::kOk; }
EXPORT int __stdcall ScanDrv_GetLastError(HANDLE) { return simscanner::kOk; }

EXPORT int __stdcall ScanDrv_SetScanParameter(HANDLE handle, int xdpi, int ydpi, int mode, int left, int top,
                                              int right, int bottom, int threshold, int source) {
  Device* d = From(handle);
  if (!d) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  d->xdpi = xdpi, d->ydpi = ydpi, d->mode = mode, d->threshold = threshold;
  d->left = left, d->top = top, d->right = right, d->bottom = bottom;
  char text[160];
  wsprintfA(text, "%d,%d,%d,%d,%d,%d,%d,%d,%d", xdpi, ydpi, mode, left, top, right, bottom, threshold, source);
  WritePrivateProfileStringA("Record", "Parameters", text, "C:\\ProgramData\\SimScanner\\scanner.ini");
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_GetScanParameter(HANDLE handle, int* pixels, int* lines) {
  Device* d = From(handle);
  if (!d || !pixels || !lines) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  *pixels = static_cast<int>(static_cast<long long>(d->right - d->left) * d->xdpi / 1200);
  *lines = static_cast<int>(static_cast<long long>(d->bottom - d->top) * d->ydpi / 1200);
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_StartScan(HANDLE handle) {
  Device* d = From(handle);
  if (!d) return simscanner::kFailed;
  StopDriver(d);
  std::lock_guard<std::mutex> hold(d->lock);
  d->cancelled = false;
  d->reads = 0;
  d->delivered = 0;
  simscanner::ScanArea area{d->xdpi, d->ydpi, d->mode, d->left, d->top, d->right, d->bottom, d->threshold};
  d->scanning = simscanner::RenderGlass(area, &d->page);
  if (d->scanning && d->callback) d->driver = std::thread(Drive, d);
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_ReadScanData(HANDLE handle, BYTE* buffer, int size, int* count) {
  Device* d = From(handle);
  if (!d || !buffer || !count || size < 0) return simscanner::kFailed;
  std::unique_lock<std::mutex> hold(d->lock);
  if (simscanner::GetInt(u"Faults", u"HoldRead")) d->changed.wait(hold, [d] { return d->cancelled; });
  if (d->cancelled) return simscanner::kCancelled;
  int n = size;
  if (const int most = simscanner::GetInt(u"Faults", u"ShortRead"); most > 0 && most < n) n = most;
  if (d->scanning) {
    // The staged glass, in order, then the end of the data.
    const size_t left = d->page.size() - d->delivered;
    if (left == 0) {
      *count = 0;
      return simscanner::kEndOfData;
    }
    if (static_cast<size_t>(n) > left) n = static_cast<int>(left);
    memcpy(buffer, d->page.data() + d->delivered, static_cast<size_t>(n));
    d->delivered += static_cast<size_t>(n);
    d->changed.notify_all();
    ++d->reads;
    *count = n;
    return simscanner::kOk;
  }
  for (int i = 0; i < n; ++i) buffer[i] = static_cast<BYTE>((d->reads + i) & 0xFF);
  ++d->reads;
  *count = n;
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_CancelScan(HANDLE handle) {
  Device* d = From(handle);
  if (!d) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  d->cancelled = true;
  d->changed.notify_all();
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_AbortScan(HANDLE handle) { return ScanDrv_CancelScan(handle); }

EXPORT int __stdcall ScanDrv_GetCurScanLineNum(HANDLE handle, int* line, int* state) {
  Device* d = From(handle);
  if (!d || !line || !state) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  *line = d->reads;
  *state = d->cancelled ? 0 : 15;
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_GetCurTransferSize(HANDLE handle, int* total, int* done) {
  Device* d = From(handle);
  if (!d || !total || !done) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  *total = 0;
  *done = d->reads;
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_SetScanParameterAdj(HANDLE handle, int*, int*, int*, int, int, int, int) {
  return From(handle) ? simscanner::kOk : simscanner::kFailed;
}

EXPORT int __stdcall ScanDrv_CheckConnect(int, int) { return simscanner::kOk; }
EXPORT int __stdcall ScanDrv_GetADFStatus(HANDLE) {
  return simscanner::GetInt(u"Faults", u"FeederEmpty") ? simscanner::kFeederEmpty : simscanner::kOk;
}
EXPORT int __stdcall ScanDrv_GetADFStatus_N(HANDLE handle, int) { return ScanDrv_GetADFStatus(handle); }
EXPORT int __stdcall ScanDrv_IsDocumentInFeeder(HANDLE) { return !simscanner::GetInt(u"Faults", u"FeederEmpty"); }
EXPORT int __stdcall ScanDrv_IsDocumentInFeeder_N(HANDLE handle, int) { return ScanDrv_IsDocumentInFeeder(handle); }
EXPORT int __stdcall ScanDrv_GetCancelCause(HANDLE handle) {
  Device* d = From(handle);
  if (!d) return 0;
  std::lock_guard<std::mutex> hold(d->lock);
  return d->cancelled ? 30 : 0;
}

// Count scanners found; with a list, at most *count entries of 256 bytes (the room the caller
// made), *count then the number found.
EXPORT int __stdcall ScanDrv_BroadcastMFP(int* count, char* list) {
  if (!count) return simscanner::kFailed;
  const int found = simscanner::GetInt(u"Network", u"Count");
  if (list) {
    const int room = *count < found ? *count : found;
    for (int i = 0; i < room; ++i)
      GetPrivateProfileStringA("Network", ("Address" + std::to_string(i + 1)).c_str(), "", list + i * 256, 256,
                               "C:\\ProgramData\\SimScanner\\scanner.ini");
  }
  *count = found;
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_LocateMFP(const char*) { return simscanner::kOk; }

EXPORT int __stdcall ScanDrv_DetectNetMFP(void* request) {
  if (!request) return simscanner::kFailed;
  char address[256];
  memcpy(address, request, sizeof address);
  address[255] = 0;
  return IsNetworkScanner(address) ? simscanner::kOk : simscanner::kNoDevice;
}

EXPORT int __stdcall ScanDrv_SetCallBackFun(HANDLE handle, Callback callback, void* context) {
  Device* d = From(handle);
  if (!d) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  d->callback = callback;
  d->context = context;
  return simscanner::kOk;
}
