// The scanner-driver library stand-in: the 31 exports over the simulated scanner of simscanner.h.
#include "simscanner.h"

#include <sys/stat.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "glass.h"
#include "stisvc.h"

namespace {

using Callback = int(__stdcall*)(void* context, int code);
using PagePtr = simscanner::PicturePtr;

// One scan: its pages in the order the scanner takes them and what can go wrong on the way.
struct Batch {
  std::vector<PagePtr> pages;
  size_t fronts = 0;  // manual duplex: the pages before the wait for the Start key
  simscanner::ScanArea area{};
  simscanner::ScanGeometry geometry;
  int jamAtPage = 0;            // 1-based; 0: none
  long long cancelAtLine = -1;  // lines of the batch scanned before the scanner stops itself
  long long shortLastPage = -1;
  int slowRowsMs = 0;
  long long holdAtLine = -1;  // lines of the batch scanned before the scanner waits for Release

  long long Rows(size_t page) const {
    return page + 1 == pages.size() && shortLastPage >= 0 && shortLastPage < geometry.rows ? shortLastPage
                                                                                          : geometry.rows;
  }
  size_t Bytes(size_t page) const { return static_cast<size_t>(Rows(page)) * geometry.rowBytes; }
};

// The faults a read obeys, read from the state file again only when that file has changed: a
// test may stage one while a scan runs, and reading the file twice for every row would cost the
// scan more than its rows. A write of the state file replaces it (a new identity) or changes
// its size or times.
class ReadFaults {
 public:
  void Watch() {
    host_ = winplat::map_path(simscanner::kStateFile).host;
    read_ = false;
  }
  void Refresh() {
    struct stat now {};
    const bool exists = !host_.empty() && stat(host_.c_str(), &now) == 0;
    if (read_ && exists == exists_ && (!exists || Same(now, seen_))) return;
    hold = simscanner::GetInt(u"Faults", u"HoldRead") != 0;
    most = simscanner::GetInt(u"Faults", u"ShortRead");
    read_ = true;
    exists_ = exists;
    seen_ = now;
  }
  bool hold = false;  // HoldRead
  int most = 0;       // ShortRead

 private:
  static bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
  }
  std::string host_;
  bool read_ = false, exists_ = false;
  struct stat seen_ {};
};

struct Device {
  std::mutex lock;
  std::condition_variable changed;
  bool cancelled = false;  // by the host or by the scanner itself
  bool cancelledItself = false;  // at a line: what was scanned before is still delivered
  bool closing = false;
  int lastError = simscanner::kOk;
  int xdpi = 0, ydpi = 0, mode = 2, left = 0, top = 0, right = 0, bottom = 0, threshold = 128, source = 0;
  Callback callback = nullptr;
  void* context = nullptr;
  // The scan in progress: scanning is false when nothing was staged for its source.
  bool scanning = false;
  Batch batch;
  // The scanner's side: pages fully scanned, lines scanned of the next page, still running.
  size_t pagesScanned = 0;
  long long linesScanned = 0;
  long long batchLines = 0;
  bool jammed = false;
  bool driverRunning = false;
  // The host's side: the page being read and the bytes of it delivered.
  bool firstRead = false;
  size_t readPage = 0;
  size_t readOffset = 0;
  // The last row rendered, kept for reads that end inside a row.
  long long cachedRow = -1;
  size_t cachedPage = 0;
  std::vector<BYTE> row;
  ReadFaults faults;
  std::thread driver;
  // A USB scanner: its still-image device, open under the still-image lock while the device is.
  std::unique_ptr<stisvc::DeviceLock> usbLock;
  HANDLE usb = INVALID_HANDLE_VALUE;
  ~Device() {
    if (usb != INVALID_HANDLE_VALUE) CloseHandle(usb);
  }

  bool Stopped() const { return cancelled || closing; }
  bool AllRead() const { return readPage >= batch.pages.size(); }
};

// The driver thread of a scan, as simscanner.h describes it.
void Drive(Device* d) {
  std::unique_lock<std::mutex> hold(d->lock);
  const Callback callback = d->callback;
  void* const context = d->context;
  auto call = [&](int code) {
    hold.unlock();
    if (callback) callback(context, code);
    hold.lock();
  };
  call(2);
  d->changed.wait(hold, [d] { return d->firstRead || d->Stopped(); });
  const Batch& b = d->batch;
  for (size_t p = 0; p < b.pages.size() && !d->Stopped(); ++p) {
    if (b.fronts && p == b.fronts) {
      // Manual duplex: the fronts have come out; the user turns the stack and presses Start.
      d->changed.wait(hold, [d, &b] { return d->readPage >= b.fronts || d->Stopped(); });
      if (d->Stopped()) break;
      call(7);
      while (!d->Stopped() && GetFileAttributesW(simscanner::kStartFile) == INVALID_FILE_ATTRIBUTES)
        d->changed.wait_for(hold, std::chrono::milliseconds(20));
      if (d->Stopped()) break;
      DeleteFileW(simscanner::kStartFile);
      call(8);
    }
    // The scanner holds one page ahead of the host.
    d->changed.wait(hold, [d, p] { return p == 0 || d->readPage + 1 >= p || d->Stopped(); });
    if (static_cast<int>(p) + 1 == b.jamAtPage) {
      d->jammed = true;
      d->lastError = simscanner::kJam;
      d->changed.notify_all();
      break;
    }
    for (long long line = 0; line < b.Rows(p) && !d->Stopped(); ++line) {
      if (d->batchLines == b.cancelAtLine) {
        d->cancelled = d->cancelledItself = true;
        d->lastError = simscanner::kCancelled;
        d->changed.notify_all();
        break;
      }
      if (d->batchLines == b.holdAtLine) {
        while (!d->Stopped() && GetFileAttributesW(simscanner::kReleaseFile) == INVALID_FILE_ATTRIBUTES)
          d->changed.wait_for(hold, std::chrono::milliseconds(5));
        DeleteFileW(simscanner::kReleaseFile);
        if (d->Stopped()) break;
      }
      if (b.slowRowsMs > 0) {
        hold.unlock();
        Sleep(static_cast<DWORD>(b.slowRowsMs));
        hold.lock();
      }
      ++d->linesScanned;
      ++d->batchLines;
      d->changed.notify_all();
    }
    if (d->Stopped()) break;
    ++d->pagesScanned;
    d->linesScanned = 0;  // of the next page
    d->changed.notify_all();
    call(3);
  }
  if (!d->Stopped()) {
    call(9);
    if (!d->jammed) d->changed.wait(hold, [d] { return d->AllRead() || d->Stopped(); });
  }
  d->driverRunning = false;
  d->changed.notify_all();
  call(11);
}

void StopDriver(Device* d) {
  if (!d->driver.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(d->lock);
    d->closing = true;
    d->changed.notify_all();
  }
  d->driver.join();
  std::lock_guard<std::mutex> hold(d->lock);
  d->closing = false;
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

// The sides in the feeder, in name order.
std::vector<std::u16string> FeederFiles() {
  WCHAR folder[MAX_PATH] = {};
  GetPrivateProfileStringW(u"Feeder", u"Folder", u"", folder, MAX_PATH, simscanner::kStateFile);
  std::vector<std::u16string> files;
  if (!folder[0]) return files;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((std::u16string(folder) + u"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(std::u16string(folder) + u"\\" + found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(files.begin(), files.end());
  return files;
}

bool PaperInFeeder() { return !simscanner::GetInt(u"Faults", u"FeederEmpty") && !FeederFiles().empty(); }

bool IsFeeder(int source) { return source >= 1 && source <= 3; }

// A platform N scanner numbers its sources otherwise (0 automatic, 1 the glass, 2 the feeder,
// 3 its manual duplex, 4 the feeder's both sides): its code as the others number them.
int SourceOfPlatform(int source) {
  WCHAR platform[8] = {};
  GetPrivateProfileStringW(u"Scanner", u"Platform", u"", platform, ARRAYSIZE(platform), simscanner::kStateFile);
  if (lstrcmpiW(platform, u"N") != 0) return source;
  static constexpr int kCodes[] = {4, 0, 1, 2, 3};
  return source >= 0 && source < 5 ? kCodes[source] : source;
}

// The pages a scan of the source takes, in order; fronts: the pages before a manual duplex's wait.
std::vector<PagePtr> PagesOf(int source, size_t* fronts) {
  std::vector<PagePtr> pages;
  *fronts = 0;
  if (source == 4) source = PaperInFeeder() ? 1 : 0;
  if (!IsFeeder(source)) {
    pages.push_back(simscanner::ScanOfGlass());
    return pages;
  }
  if (simscanner::GetInt(u"Faults", u"FeederEmpty")) return pages;
  const int dpi = simscanner::GetInt(u"Feeder", u"Dpi");
  std::vector<PagePtr> sides;
  for (const std::u16string& file : FeederFiles()) {
    if (PagePtr side = simscanner::LoadPicture(file.c_str(), dpi)) sides.push_back(side);
  }
  if (source == 1) return sides;
  if (source == 3) return sides;  // front, back, front, back ...
  // Manual duplex: every front first, then every back.
  for (size_t i = 0; i < sides.size(); i += 2) pages.push_back(sides[i]);
  *fronts = pages.size();
  for (size_t i = 1; i < sides.size(); i += 2) pages.push_back(sides[i]);
  if (*fronts == pages.size()) *fronts = 0;  // no backs: nothing to turn
  return pages;
}

int OpenDevice(const char* path, HANDLE* handle) {
  if (!path || !handle) return simscanner::kFailed;
  if (const int fault = simscanner::GetInt(u"Faults", u"OpenFails")) return fault;
  std::unique_ptr<stisvc::DeviceLock> lock;
  HANDLE usb = INVALID_HANDLE_VALUE;
  bool found = IsNetworkScanner(path);
  if (!found && strncmp(path, "\\\\.\\Usbscan", 11) == 0) {
    // The still-image device of the USB attachment: the still-image service hands it over under
    // its lock, which the device keeps until it is closed. A lock another program holds: busy.
    const std::u16string name = winplat::to_utf16(path);
    lock = std::make_unique<stisvc::DeviceLock>(name);
    if (!lock->held()) return simscanner::kBusy;
    usb = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    found = usb != INVALID_HANDLE_VALUE;
    if (!found && GetLastError() == ERROR_SHARING_VIOLATION) return simscanner::kBusy;
  }
  if (!found) return simscanner::kNoDevice;
  Device* device = new Device();
  device->usbLock = std::move(lock);
  device->usb = usb;
  device->faults.Watch();
  *handle = device;
  Count(u"Opens");
  WritePrivateProfileStringA("Record", "Opened", path, "C:\\ProgramData\\SimScanner\\scanner.ini");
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
EXPORT int __stdcall ScanDrv_GetLastError(HANDLE handle) {
  Device* d = From(handle);
  if (!d) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  return d->lastError;
}

EXPORT int __stdcall ScanDrv_SetScanParameter(HANDLE handle, int xdpi, int ydpi, int mode, int left, int top,
                                              int right, int bottom, int threshold, int source) {
  Device* d = From(handle);
  if (!d) return simscanner::kFailed;
  if (const int fault = simscanner::GetInt(u"Faults", u"ParametersFail")) return fault;
  std::lock_guard<std::mutex> hold(d->lock);
  d->xdpi = xdpi, d->ydpi = ydpi, d->mode = mode, d->threshold = threshold;
  d->left = left, d->top = top, d->right = right, d->bottom = bottom, d->source = SourceOfPlatform(source);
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
  Batch b;
  {
    std::lock_guard<std::mutex> hold(d->lock);
    b.area = simscanner::ScanArea{d->xdpi, d->ydpi, d->mode, d->left, d->top, d->right, d->bottom, d->threshold};
    b.geometry = simscanner::Geometry(b.area);
    b.pages = PagesOf(d->source, &b.fronts);
  }
  if (b.pages.empty() && IsFeeder(d->source)) return simscanner::kFeederEmpty;
  if (b.fronts) DeleteFileW(simscanner::kStartFile);  // a press before the wait does not count
  b.jamAtPage = simscanner::GetInt(u"Faults", u"JamAtPage");
  b.slowRowsMs = simscanner::GetInt(u"Faults", u"SlowRows");
  if (const int line = simscanner::GetInt(u"Faults", u"CancelAtLine"); line > 0) b.cancelAtLine = line;
  if (const int lines = simscanner::GetInt(u"Faults", u"ShortLastPage"); lines > 0) b.shortLastPage = lines;
  if (const int line = simscanner::GetInt(u"Faults", u"HoldAtLine"); line > 0) b.holdAtLine = line;
  std::lock_guard<std::mutex> hold(d->lock);
  d->batch = std::move(b);
  d->cancelled = d->cancelledItself = d->jammed = d->firstRead = false;
  d->lastError = simscanner::kOk;
  d->pagesScanned = d->readPage = d->readOffset = 0;
  d->linesScanned = d->batchLines = 0;
  d->cachedRow = -1;
  d->faults.Watch();
  d->scanning = !d->batch.pages.empty() && d->batch.geometry.rows > 0;
  d->driverRunning = d->scanning;
  if (d->scanning) d->driver = std::thread(Drive, d);
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_ReadScanData(HANDLE handle, BYTE* buffer, int size, int* count) {
  Device* d = From(handle);
  if (!d || !buffer || !count || size < 0) return simscanner::kFailed;
  std::unique_lock<std::mutex> hold(d->lock);
  d->faults.Refresh();
  if (d->faults.hold) d->changed.wait(hold, [d] { return d->cancelled; });
  if (d->cancelled && !d->cancelledItself) return simscanner::kCancelled;
  int n = size;
  if (d->faults.most > 0 && d->faults.most < n) n = d->faults.most;
  if (!d->scanning) {
    // An area of no pixels: nothing to read.
    *count = 0;
    return simscanner::kEndOfData;
  }
  d->firstRead = true;
  d->changed.notify_all();
  const Batch& b = d->batch;
  const size_t rowBytes = b.geometry.rowBytes;
  // The bytes of the page being read that the scanner has scanned so far.
  auto scanned = [d, &b, rowBytes] {
    if (d->readPage < d->pagesScanned) return b.Bytes(d->readPage);
    if (d->readPage == d->pagesScanned) return static_cast<size_t>(d->linesScanned) * rowBytes;
    return size_t{0};
  };
  d->changed.wait(hold, [&] {
    return d->AllRead() || scanned() > d->readOffset || d->cancelled || d->jammed || !d->driverRunning;
  });
  if (d->AllRead()) {
    *count = 0;
    return simscanner::kEndOfData;
  }
  const size_t available = scanned() - std::min(scanned(), d->readOffset);
  if (available == 0) {
    if (d->cancelled) return simscanner::kCancelled;
    return d->jammed ? simscanner::kJam : simscanner::kIoError;
  }
  if (static_cast<size_t>(n) > available) n = static_cast<int>(available);
  // Copy the rows the range touches, rendering each once.
  for (size_t done = 0; done < static_cast<size_t>(n);) {
    const size_t at = d->readOffset + done;
    const long long r = static_cast<long long>(at / rowBytes);
    if (d->cachedRow != r || d->cachedPage != d->readPage) {
      d->row.resize(rowBytes);
      simscanner::RenderRow(*b.pages[d->readPage], b.area, r, d->row.data());
      d->cachedRow = r;
      d->cachedPage = d->readPage;
    }
    const size_t in = at % rowBytes;
    const size_t take = std::min(static_cast<size_t>(n) - done, rowBytes - in);
    memcpy(buffer + done, d->row.data() + in, take);
    done += take;
  }
  d->readOffset += static_cast<size_t>(n);
  if (d->readOffset == b.Bytes(d->readPage)) {
    ++d->readPage;
    d->readOffset = 0;
  }
  d->changed.notify_all();
  *count = n;
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_CancelScan(HANDLE handle) {
  Device* d = From(handle);
  if (!d) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  d->cancelled = true;
  d->cancelledItself = false;
  d->lastError = simscanner::kCancelled;
  d->changed.notify_all();
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_AbortScan(HANDLE handle) { return ScanDrv_CancelScan(handle); }

EXPORT int __stdcall ScanDrv_GetCurScanLineNum(HANDLE handle, int* line, int* state) {
  Device* d = From(handle);
  if (!d || !line || !state) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  *line = static_cast<int>(d->linesScanned);
  *state = d->driverRunning && !d->Stopped() ? 15 : 0;
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_GetCurTransferSize(HANDLE handle, int* total, int* done) {
  Device* d = From(handle);
  if (!d || !total || !done) return simscanner::kFailed;
  std::lock_guard<std::mutex> hold(d->lock);
  // The page being read: its bytes and those delivered.
  const bool reading = d->scanning && !d->AllRead();
  *total = reading ? static_cast<int>(std::min<size_t>(d->batch.Bytes(d->readPage), INT_MAX)) : 0;
  *done = reading ? static_cast<int>(std::min<size_t>(d->readOffset, INT_MAX)) : 0;
  return simscanner::kOk;
}

EXPORT int __stdcall ScanDrv_SetScanParameterAdj(HANDLE handle, int* brightness, int* contrast, int* curve, int gamma,
                                                 int threshold, int descreen, int fading) {
  if (!From(handle) || !brightness || !contrast || !curve) return simscanner::kFailed;
  char text[256];
  wsprintfA(text, "%d,%d,%d,%d;%d,%d,%d,%d;%d,%d,%d,%d;%d;%d;%d;%d", brightness[0], brightness[1], brightness[2],
            brightness[3], contrast[0], contrast[1], contrast[2], contrast[3], curve[0], curve[1], curve[2], curve[3],
            gamma, threshold, descreen, fading);
  WritePrivateProfileStringA("Record", "Adjustments", text, "C:\\ProgramData\\SimScanner\\scanner.ini");
  return simscanner::kOk;
}

// The USB connection: the still-image device of the machine's scanner port is there (or held by
// the still-image service), else no device answers.
EXPORT int __stdcall ScanDrv_CheckConnect(int, int) {
  HANDLE usb = CreateFileA("\\\\.\\Usbscan0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (usb != INVALID_HANDLE_VALUE) {
    CloseHandle(usb);
    return simscanner::kOk;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? simscanner::kOk : simscanner::kNoDevice;
}
EXPORT int __stdcall ScanDrv_GetADFStatus(HANDLE handle) {
  if (const int fault = simscanner::GetInt(u"Faults", u"ADFStatus")) return fault;
  if (Device* d = From(handle)) {
    std::lock_guard<std::mutex> hold(d->lock);
    if (d->jammed) return simscanner::kJam;
  }
  return PaperInFeeder() ? simscanner::kOk : simscanner::kFeederEmpty;
}
EXPORT int __stdcall ScanDrv_GetADFStatus_N(HANDLE handle, int) { return ScanDrv_GetADFStatus(handle); }
EXPORT int __stdcall ScanDrv_IsDocumentInFeeder(HANDLE) { return PaperInFeeder() ? 1 : 0; }
EXPORT int __stdcall ScanDrv_IsDocumentInFeeder_N(HANDLE handle, int) { return ScanDrv_IsDocumentInFeeder(handle); }
EXPORT int __stdcall ScanDrv_GetCancelCause(HANDLE handle) {
  Device* d = From(handle);
  if (!d) return 0;
  std::lock_guard<std::mutex> hold(d->lock);
  return d->cancelled ? 30 : (d->jammed ? simscanner::kJam : 0);
}

// Count scanners found; with a list, at most *count entries of 256 bytes (the room the caller
// made), *count then the number found.
EXPORT int __stdcall ScanDrv_BroadcastMFP(int* count, char* list) {
  if (!count) return simscanner::kFailed;
  Count(u"Searches");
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
  Count(u"Detects");
  WritePrivateProfileStringA("Record", "Detected", address, "C:\\ProgramData\\SimScanner\\scanner.ini");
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
