// A TWAIN 1.x application written apart from the system, from the published TWAIN 1.9 text only:
// its own records and constants (the 64-bit Windows layout: records packed to 2 bytes, handles 8
// bytes wide), the source manager TWAIN_32.DLL bound at run time, and a plain event loop that hands
// every message to the source. It scans one page without the source's window:
//   open the manager, find the source by product name, open it, read every capability it lists,
//   set memory transfer, RGB, 300 dpi and US Letter, enable it without its window, transfer the
//   page in the source's preferred buffers, end the transfer (and reset what is still pending),
//   disable, close, open the source again, close it and close the manager.
// Each call goes to the log file with its return code and, when it failed, the condition code;
// the page's image information and its byte and row counts follow.
//
//   twain1xapp --source NAME --log FILE      (Windows paths)
//
// Exit code: 0 when every step succeeded, 1 otherwise.
#include <windows.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The TWAIN 1.x records this application uses.
#pragma pack(push, 2)
struct Version {
  uint16_t major, minor, language, country;
  char info[34];
};
struct Identity {
  uint32_t id;
  Version version;
  uint16_t protocolMajor, protocolMinor;
  uint32_t supportedGroups;
  char manufacturer[34], productFamily[34], productName[34];
};
struct Capability {
  uint16_t cap, conType;
  void* container;
};
struct Fix32 {
  int16_t whole;
  uint16_t frac;
};
struct UserInterface {
  uint16_t showUI, modalUI;
  void* parent;
};
struct Event {
  void* event;
  uint16_t message;
};
struct PendingXfers {
  uint16_t count;
  uint32_t reserved;
};
struct SetupMemXfer {
  uint32_t minSize, maxSize, preferred;
};
struct ImageInfo {
  Fix32 xResolution, yResolution;
  int32_t width, length;
  int16_t samplesPerPixel, bitsPerSample[8], bitsPerPixel;
  uint16_t planar;
  int16_t pixelType;
  uint16_t compression;
};
struct Memory {
  uint32_t flags, length;
  void* mem;
};
struct ImageMemXfer {
  uint16_t compression;
  uint32_t bytesPerRow, columns, rows, xOffset, yOffset, bytesWritten;
  Memory memory;
};
struct Status {
  uint16_t conditionCode, reserved;
};
#pragma pack(pop)
static_assert(sizeof(Identity) == 156 && sizeof(Capability) == 12 && sizeof(UserInterface) == 12);
static_assert(sizeof(Event) == 10 && sizeof(PendingXfers) == 6 && sizeof(SetupMemXfer) == 12);
static_assert(sizeof(ImageInfo) == 42 && sizeof(Memory) == 16 && sizeof(ImageMemXfer) == 42);

// The constants, as the TWAIN 1.9 text numbers them.
constexpr uint32_t kDgControl = 1, kDgImage = 2;
constexpr uint16_t kDatCapability = 1, kDatEvent = 2, kDatIdentity = 3, kDatParent = 4, kDatPendingXfers = 5,
                   kDatSetupMemXfer = 6, kDatStatus = 8, kDatUserInterface = 9, kDatImageInfo = 0x0101,
                   kDatImageMemXfer = 0x0103;
constexpr uint16_t kMsgGet = 1, kMsgGetFirst = 4, kMsgGetNext = 5, kMsgSet = 6, kMsgReset = 7, kMsgXferReady = 0x0101,
                   kMsgCloseDsReq = 0x0102, kMsgOpenDsm = 0x0301, kMsgCloseDsm = 0x0302, kMsgOpenDs = 0x0401,
                   kMsgCloseDs = 0x0402, kMsgDisableDs = 0x0501, kMsgEnableDs = 0x0502, kMsgProcessEvent = 0x0601,
                   kMsgEndXfer = 0x0701;
constexpr uint16_t kRcSuccess = 0, kRcDsEvent = 4, kRcXferDone = 6, kRcEndOfList = 7;
constexpr uint16_t kOnArray = 3, kOnOneValue = 5;
constexpr uint16_t kTyUint16 = 4, kTyUint32 = 5, kTyFix32 = 7;
constexpr uint16_t kCapSupportedCaps = 0x1005, kIcapPixelType = 0x0101, kIcapXferMech = 0x0103,
                   kIcapXResolution = 0x1118, kIcapYResolution = 0x1119, kIcapSupportedSizes = 0x1122;
constexpr uint16_t kSxMemory = 2, kPtRgb = 2, kSsUsLetter = 3;
constexpr uint32_t kMfAppOwns = 1, kMfPointer = 8;

using DsmEntry = uint16_t(WINAPI*)(Identity*, Identity*, uint32_t, uint16_t, uint16_t, void*);

// The log file, each line written as it comes, so that a run that hangs shows how far it went.
class Log {
 public:
  explicit Log(const WCHAR* path)
      : file_(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr)) {}
  ~Log() {
    if (ok()) CloseHandle(file_);
  }
  bool ok() const { return file_ != INVALID_HANDLE_VALUE; }
  void operator()(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    DWORD written = 0;
    if (ok() && n > 0) WriteFile(file_, line, static_cast<DWORD>(std::min<size_t>(n, sizeof line - 1)), &written, nullptr);
  }

 private:
  HANDLE file_;
};

class Application {
 public:
  Application(Log& log, std::string product) : log_(log), product_(std::move(product)) {
    app_.version.major = 1;
    app_.protocolMajor = 1;
    app_.protocolMinor = 9;
    app_.supportedGroups = kDgControl | kDgImage;
    std::strcpy(app_.productName, "Independent application");
  }

  bool Run() {
    HMODULE dsm = LoadLibraryW(u"TWAIN_32.DLL");
    entry_ = dsm ? reinterpret_cast<DsmEntry>(GetProcAddress(dsm, "DSM_Entry")) : nullptr;
    if (!entry_) return Note("no source manager");
    window_ = CreateWindowExW(0, u"STATIC", u"app", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                              nullptr);
    bool ok = Call(nullptr, kDgControl, kDatParent, kMsgOpenDsm, &window_, "DAT_PARENT MSG_OPENDSM") == kRcSuccess &&
              FindSource() && Open() && ReadCapabilities() && SetUp() && ScanOnePage();
    ok = Call(&source_, kDgControl, kDatIdentity, kMsgCloseDs, &source_, "DAT_IDENTITY MSG_CLOSEDS") == kRcSuccess && ok;
    // The source opens again after its session, and closes.
    ok = ok && Open() &&
         Call(&source_, kDgControl, kDatIdentity, kMsgCloseDs, &source_, "DAT_IDENTITY MSG_CLOSEDS") == kRcSuccess;
    ok = Call(nullptr, kDgControl, kDatParent, kMsgCloseDsm, &window_, "DAT_PARENT MSG_CLOSEDSM") == kRcSuccess && ok;
    DestroyWindow(window_);
    FreeLibrary(dsm);
    log_("result: %s\n", ok ? "ok" : "failed");
    return ok;
  }

 private:
  bool Note(const char* text) {
    log_("%s\n", text);
    return false;
  }

  uint16_t Call(Identity* dest, uint32_t dg, uint16_t dat, uint16_t msg, void* data, const char* what) {
    const uint16_t rc = entry_(&app_, dest, dg, dat, msg, data);
    if (rc == 1) {
      Status status{};
      entry_(&app_, dest, kDgControl, kDatStatus, kMsgGet, &status);
      log_("%s -> TWRC %u TWCC %u\n", what, rc, status.conditionCode);
    } else {
      log_("%s -> TWRC %u\n", what, rc);
    }
    return rc;
  }

  bool FindSource() {
    Identity id{};
    for (uint16_t rc = Call(nullptr, kDgControl, kDatIdentity, kMsgGetFirst, &id, "DAT_IDENTITY MSG_GETFIRST");
         rc == kRcSuccess; rc = Call(nullptr, kDgControl, kDatIdentity, kMsgGetNext, &id, "DAT_IDENTITY MSG_GETNEXT")) {
      if (product_ == id.productName) {
        source_ = id;
        return true;
      }
      if (rc == kRcEndOfList) break;
    }
    return Note("source not found");
  }

  bool Open() { return Call(nullptr, kDgControl, kDatIdentity, kMsgOpenDs, &source_, "DAT_IDENTITY MSG_OPENDS") == kRcSuccess; }

  // Every capability the source lists, read as an application does before it sets any.
  bool ReadCapabilities() {
    Capability list{kCapSupportedCaps, 0, nullptr};
    if (Call(&source_, kDgControl, kDatCapability, kMsgGet, &list, "CAP_SUPPORTEDCAPS MSG_GET") != kRcSuccess ||
        !list.container || list.conType != kOnArray)
      return Note("no capability list");
    std::vector<uint16_t> caps;
    {
      const BYTE* array = static_cast<const BYTE*>(GlobalLock(list.container));
      uint32_t n = 0;
      std::memcpy(&n, array + 2, 4);
      const SIZE_T room = GlobalSize(list.container);
      for (uint32_t i = 0; i < n && 6 + (i + 1) * 2 <= room; ++i) {
        uint16_t cap = 0;
        std::memcpy(&cap, array + 6 + i * 2, 2);
        caps.push_back(cap);
      }
      GlobalUnlock(list.container);
      GlobalFree(list.container);
    }
    int read = 0;
    for (uint16_t cap : caps) {
      Capability c{cap, 0, nullptr};
      char what[48];
      std::snprintf(what, sizeof what, "capability 0x%04x MSG_GET", cap);
      if (Call(&source_, kDgControl, kDatCapability, kMsgGet, &c, what) == kRcSuccess) ++read;
      if (c.container) GlobalFree(c.container);
    }
    log_("capabilities read: %d of %zu\n", read, caps.size());
    return read > 0;
  }

  bool SetOne(uint16_t cap, uint16_t type, uint32_t value, const char* what) {
    Capability c{cap, kOnOneValue, GlobalAlloc(GHND, 6)};
    if (!c.container) return false;
    BYTE* one = static_cast<BYTE*>(GlobalLock(c.container));
    std::memcpy(one, &type, 2);
    std::memcpy(one + 2, &value, 4);
    GlobalUnlock(c.container);
    const uint16_t rc = Call(&source_, kDgControl, kDatCapability, kMsgSet, &c, what);
    GlobalFree(c.container);
    return rc == kRcSuccess;
  }

  bool SetUp() {
    const uint32_t dpi300 = 300;  // a Fix32 of 300.0: whole 300, fraction 0
    return SetOne(kIcapXferMech, kTyUint16, kSxMemory, "ICAP_XFERMECH MSG_SET") &&
           SetOne(kIcapPixelType, kTyUint16, kPtRgb, "ICAP_PIXELTYPE MSG_SET") &&
           SetOne(kIcapXResolution, kTyFix32, dpi300, "ICAP_XRESOLUTION MSG_SET") &&
           SetOne(kIcapYResolution, kTyFix32, dpi300, "ICAP_YRESOLUTION MSG_SET") &&
           SetOne(kIcapSupportedSizes, kTyUint16, kSsUsLetter, "ICAP_SUPPORTEDSIZES MSG_SET");
  }

  // Enables the source without its window and answers its notifications until the page is
  // transferred, the source asks to be closed, or a minute has passed.
  bool ScanOnePage() {
    UserInterface ui{0, 0, window_};
    if (Call(&source_, kDgControl, kDatUserInterface, kMsgEnableDs, &ui, "DAT_USERINTERFACE MSG_ENABLEDS") != kRcSuccess)
      return false;
    SetTimer(window_, 1, 60000, nullptr);
    bool transferred = false, done = false;
    MSG msg;
    while (!done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      Event ev{&msg, 0};
      if (entry_(&app_, &source_, kDgControl, kDatEvent, kMsgProcessEvent, &ev) == kRcDsEvent) {
        log_("event 0x%04x\n", ev.message);
        if (ev.message == kMsgXferReady) {
          transferred = Transfer();
          done = true;
        } else if (ev.message == kMsgCloseDsReq) {
          done = true;
        }
        continue;
      }
      if (msg.message == WM_TIMER && msg.hwnd == window_) {
        Note("no transfer within a minute");
        done = true;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    KillTimer(window_, 1);
    const bool disabled =
        Call(&source_, kDgControl, kDatUserInterface, kMsgDisableDs, &ui, "DAT_USERINTERFACE MSG_DISABLEDS") == kRcSuccess;
    return transferred && disabled;
  }

  bool Transfer() {
    ImageInfo info{};
    SetupMemXfer setup{};
    if (Call(&source_, kDgImage, kDatImageInfo, kMsgGet, &info, "DAT_IMAGEINFO MSG_GET") != kRcSuccess ||
        Call(&source_, kDgControl, kDatSetupMemXfer, kMsgGet, &setup, "DAT_SETUPMEMXFER MSG_GET") != kRcSuccess)
      return false;
    log_("image: %d x %d, %d bits, pixel type %d, %d.%u dpi\n", info.width, info.length,
                 info.bitsPerPixel, info.pixelType, info.xResolution.whole, info.xResolution.frac);
    const uint32_t size = setup.preferred ? setup.preferred : setup.maxSize;
    if (size == 0 || size > (64u << 20)) return Note("no usable buffer size");
    std::vector<BYTE> buffer(size);
    uint64_t bytes = 0, rows = 0;
    uint32_t bytesPerRow = 0;
    uint16_t rc = kRcSuccess;
    while (rc == kRcSuccess) {
      ImageMemXfer block{};
      block.memory = {kMfAppOwns | kMfPointer, size, buffer.data()};
      rc = entry_(&app_, &source_, kDgImage, kDatImageMemXfer, kMsgGet, &block);
      if (rc != kRcSuccess && rc != kRcXferDone) break;
      bytes += block.bytesWritten;
      rows += block.rows;
      bytesPerRow = block.bytesPerRow;
    }
    log_("DAT_IMAGEMEMXFER MSG_GET ended -> TWRC %u\n", rc);
    log_("transferred: %llu bytes, %llu rows of %u bytes\n", static_cast<unsigned long long>(bytes),
                 static_cast<unsigned long long>(rows), bytesPerRow);
    PendingXfers pending{};
    const bool ended =
        Call(&source_, kDgControl, kDatPendingXfers, kMsgEndXfer, &pending, "DAT_PENDINGXFERS MSG_ENDXFER") == kRcSuccess;
    log_("pending: %u\n", pending.count);
    if (ended && pending.count != 0)
      Call(&source_, kDgControl, kDatPendingXfers, kMsgReset, &pending, "DAT_PENDINGXFERS MSG_RESET");
    return rc == kRcXferDone && ended;
  }

  Log& log_;
  std::string product_;
  DsmEntry entry_ = nullptr;
  HWND window_ = nullptr;
  Identity app_{};
  Identity source_{};
};

std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; *s; ++s) out += static_cast<char>(*s < 128 ? *s : '?');
  return out;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string product;
  const WCHAR* logPath = nullptr;
  for (int i = 1; argv && i + 1 < argc; i += 2) {
    if (lstrcmpW(argv[i], u"--source") == 0) product = Narrow(argv[i + 1]);
    if (lstrcmpW(argv[i], u"--log") == 0) logPath = argv[i + 1];
  }
  if (!logPath || product.empty()) return 1;
  Log log(logPath);
  const bool ok = log.ok() && Application(log, product).Run();
  LocalFree(argv);
  return ok ? 0 : 1;
}
