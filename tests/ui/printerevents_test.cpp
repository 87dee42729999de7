// Printer data values and the printer events, through the spooler's own calls where it makes them
// (AddPrinter, DeletePrinter, AddPrinterDriver over an installed driver) and directly.
#include <windows.h>
#include <winddiui.h>
#include <winspool.h>
#include <winplat/clock.h>
#include <winplat/devices.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>
#include <printer_staging.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "printerevents.h"
#include "xpsdevmode.h"

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";

class Printer {
 public:
  explicit Printer(const char16_t* name = kPrinter) {
    std::u16string n = name;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(n.data(), &h_, &all)) << GetLastError();
  }
  ~Printer() {
    if (h_) ClosePrinter(h_);
  }
  HANDLE get() const { return h_; }

  // A value of the printer's data, or none.
  bool get_value(const std::u16string& name, std::vector<BYTE>* out, DWORD* type = nullptr) const {
    std::u16string n = name;
    DWORD t = 0, needed = 0;
    GetPrinterDataW(h_, n.data(), &t, nullptr, 0, &needed);
    if (needed == 0) return false;
    out->assign(needed, 0);
    if (GetPrinterDataW(h_, n.data(), &t, out->data(), needed, &needed) != ERROR_SUCCESS) return false;
    if (type) *type = t;
    return true;
  }
  void set_value(const std::u16string& name, DWORD type, const void* data, DWORD size) const {
    std::u16string n = name;
    ASSERT_EQ(SetPrinterDataW(h_, n.data(), type, static_cast<LPBYTE>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  PrinterDataRecord record() const {
    std::vector<BYTE> v;
    PrinterDataRecord r{};
    EXPECT_TRUE(get_value(u"PrinterData", &v));
    EXPECT_EQ(v.size(), sizeof r);
    if (v.size() == sizeof r) std::memcpy(&r, v.data(), sizeof r);
    std::vector<BYTE> size;
    DWORD type = 0;
    EXPECT_TRUE(get_value(u"PrinterDataSize", &size, &type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, (std::vector<BYTE>{8, 0, 0, 0}));
    return r;
  }

 private:
  HANDLE h_ = nullptr;
};

// A second printer of the installed driver, added through the spooler (which tells the driver).
void AddSecondPrinter(const char16_t* name) {
  ASSERT_TRUE(staging::StagePrinter(name, u"USB001", kPrinter)) << GetLastError();
}

// The print processor the spooler reports for a printer.
std::u16string ProcessorOf(const char16_t* name) {
  Printer p(name);
  DWORD needed = 0;
  GetPrinterW(p.get(), 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  if (!needed || !GetPrinterW(p.get(), 2, buf.data(), needed, &needed)) return u"(unreadable)";
  return reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPrintProcessor;
}

TEST(PrinterEvents, PrintersTakeTheDriversPrintProcessor) {
  winplat::FreshRoot root(true);
  // The installed printer was added with the spooler's own processor; its event switched it.
  EXPECT_EQ(ProcessorOf(kPrinter), u"Tavrel RC8800 Series Processor");
  AddSecondPrinter(u"Office");
  EXPECT_EQ(ProcessorOf(u"Office"), u"Tavrel RC8800 Series Processor");
}

TEST(PrinterEvents, AddingAPrinterKeepsTheUsersSettings) {
  winplat::FreshRoot root(true);
  winplat::set_root_setting("UserName", "Alice");
  AddSecondPrinter(u"Office");
  Printer p(u"Office");
  std::vector<BYTE> size, data;
  DWORD type = 0;
  ASSERT_TRUE(p.get_value(u"PrivateDevmodeDataSizeAlice", &size, &type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, (std::vector<BYTE>{0xE8, 0x15, 0, 0}));  // 5,608
  ASSERT_TRUE(p.get_value(u"PrivateDevmodeDataAlice", &data, &type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(data.size(), 5608u);
  // A whole settings record: the public part's sizes, then the private part's tag "CIDG".
  EXPECT_EQ(data[32 * 2 + 4] | data[32 * 2 + 5] << 8, 220);  // dmSize follows the 32-character name and two words
  EXPECT_EQ(std::memcmp(data.data() + 220, "CIDG", 4), 0);
  EXPECT_EQ(data[32 * 2 + 6] | data[32 * 2 + 7] << 8, 5388);  // dmDriverExtra

  // Another user's settings lie under that user's name, beside the first.
  winplat::set_root_setting("UserName", "Bob");
  std::u16string office = u"Office";
  EXPECT_TRUE(HandlePrinterEvent(office.data(), PRINTER_EVENT_INITIALIZE));
  EXPECT_TRUE(p.get_value(u"PrivateDevmodeDataBob", &data));
  EXPECT_TRUE(p.get_value(u"PrivateDevmodeDataAlice", &data));

  // A printer that does not open fails the event.
  std::u16string missing = u"No Such Printer";
  EXPECT_FALSE(HandlePrinterEvent(missing.data(), PRINTER_EVENT_INITIALIZE));
  // Events with nothing to do answer TRUE.
  EXPECT_TRUE(HandlePrinterEvent(office.data(), PRINTER_EVENT_ATTRIBUTES_CHANGED));
}

TEST(PrinterEvents, ALargePrinterRecordIsReadWhole) {
  winplat::FreshRoot root(true);
  // A comment of 6,000 characters makes the printer's PRINTER_INFO_2 far larger than its fields.
  const std::u16string comment(6000, u'c');
  {
    Printer p;
    DWORD needed = 0;
    GetPrinterW(p.get(), 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(p.get(), 2, buf.data(), needed, &needed));
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    std::u16string text = comment;
    pi->pComment = text.data();
    ASSERT_TRUE(SetPrinterW(p.get(), 2, buf.data(), 0)) << GetLastError();
  }
  std::u16string name = kPrinter;
  EXPECT_TRUE(HandlePrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE));
  Printer p;
  DWORD needed = 0;
  GetPrinterW(p.get(), 2, nullptr, 0, &needed);
  EXPECT_GT(needed, 12000u);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(p.get(), 2, buf.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pComment), comment);
  std::vector<BYTE> data;
  EXPECT_TRUE(p.get_value(u"PrivateDevmodeDataUser", &data));
  EXPECT_EQ(data.size(), 5608u);
}

TEST(PrinterEvents, UserNamesAreCutTo31Characters) {
  winplat::FreshRoot root;
  winplat::set_root_setting("UserName", std::string(40, 'u'));
  WCHAR size[260], data[260];
  ASSERT_TRUE(PrinterData_Names(PRINTERDATA_PRIVATEDEVMODE, size, data, 260));
  EXPECT_EQ(winplat::to_utf8(size), "PrivateDevmodeDataSize" + std::string(31, 'u'));
  EXPECT_EQ(winplat::to_utf8(data), "PrivateDevmodeData" + std::string(31, 'u'));
  ASSERT_TRUE(PrinterData_Names(PRINTERDATA_FONT, size, data, 260));
  EXPECT_EQ(winplat::to_utf8(size), "FontDataSize");
  EXPECT_EQ(winplat::to_utf8(data), "FontData");
  EXPECT_FALSE(PrinterData_Names(5, size, data, 260));
  EXPECT_FALSE(PrinterData_Names(-1, size, data, 260));
}

// The record that an upgrade leaves, from what was stored before it.
TEST(PrinterEvents, UpgradeRecordsAsATable) {
  winplat::FreshRoot root(true);
  Printer p;
  struct Case {
    const char* what;
    std::vector<BYTE> stored;  // empty: no record
    DWORD statedSize;          // "PrinterDataSize"
    WORD version;
    DWORD value;
  } cases[] = {
      {"none", {}, 0, 0x600, 0},
      {"old record of 4 bytes", {0x00, 0x05, 4, 0, 7, 0, 0, 0}, 8, 0x600, 0},
      {"old record of 8 bytes keeps its value", {0x00, 0x05, 8, 0, 7, 0, 0, 0}, 8, 0x600, 7},
      {"current record kept", {0x00, 0x06, 8, 0, 9, 0, 0, 0}, 8, 0x600, 9},
      {"3 bytes refused", {0x00, 0x05, 8}, 3, 0x600, 0},
      {"stated 3 of 8 bytes refused", {0x00, 0x05, 8, 0, 7, 0, 0, 0}, 3, 0x600, 0},
      {"stated far more than stored", {0x00, 0x05, 8, 0, 5, 0, 0, 0}, 0x7FFFFFFF, 0x600, 5},
      {"old record of 6 bytes with a size field of 8", {0x00, 0x05, 8, 0, 0x34, 0x12}, 6, 0x600, 0x1234},
      {"size value 0", {0x00, 0x05, 8, 0, 7, 0, 0, 0}, 0, 0x600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string data = u"PrinterData", size = u"PrinterDataSize";
    DeletePrinterDataW(p.get(), data.data());
    DeletePrinterDataW(p.get(), size.data());
    if (!c.stored.empty()) {
      p.set_value(u"PrinterDataSize", REG_DWORD, &c.statedSize, sizeof c.statedSize);
      p.set_value(u"PrinterData", REG_BINARY, c.stored.data(), static_cast<DWORD>(c.stored.size()));
    }
    EXPECT_EQ(PrinterData_Upgrade(p.get()), 1);
    const PrinterDataRecord r = p.record();
    EXPECT_EQ(r.version, c.version);
    EXPECT_EQ(r.size, 8);
    EXPECT_EQ(r.value, c.value);
  }
}

TEST(PrinterEvents, InstallingTheDriverAgainUpgradesItsPrinters) {
  winplat::FreshRoot root(true);
  {
    Printer p;
    const BYTE old[] = {0x00, 0x05, 8, 0, 3, 0, 0, 0};
    const DWORD size = sizeof old;
    p.set_value(u"PrinterDataSize", REG_DWORD, &size, sizeof size);
    p.set_value(u"PrinterData", REG_BINARY, old, sizeof old);
  }
  ASSERT_TRUE(staging::StageDriver(kPrinter, u"RC8800drv.dll", u"rc8800UI.dll")) << GetLastError();
  Printer p;
  const PrinterDataRecord r = p.record();
  EXPECT_EQ(r.version, 0x600);
  EXPECT_EQ(r.value, 3u);

  // Only level 1 with its information is taken.
  std::u16string printer = kPrinter;
  DRIVER_UPGRADE_INFO_1 info{printer.data(), nullptr};
  SetLastError(0);
  EXPECT_FALSE(HandleUpgradePrinter(2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(HandleUpgradePrinter(1, nullptr));
  EXPECT_TRUE(HandleUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
}

// A pipe server standing in for the programs that listen on the two pipes: each open is a client
// instance whose bytes are kept.
struct PipeLog {
  std::mutex lock;
  std::vector<std::pair<std::string, std::vector<BYTE>>> messages;
  std::vector<DWORD> openFlags;  // CreateFileW's flags of each open
  int busy = 0;  // opens still to refuse with ERROR_PIPE_BUSY
};

struct PipeClient : winplat::FileObject {
  PipeClient(PipeLog* log, std::string pipe) : log_(log), pipe_(std::move(pipe)) {}
  DWORD read(void*, DWORD, DWORD* done) override {
    *done = 0;
    return ERROR_BROKEN_PIPE;
  }
  DWORD write(const void* buf, DWORD len, DWORD* done) override {
    std::lock_guard<std::mutex> g(log_->lock);
    const BYTE* b = static_cast<const BYTE*>(buf);
    log_->messages.emplace_back(pipe_, std::vector<BYTE>(b, b + len));
    *done = len;
    return 0;
  }
  DWORD file_type() const override { return FILE_TYPE_PIPE; }
  PipeLog* log_;
  std::string pipe_;
};

void ServePipe(PipeLog* log, const std::u16string& name) {
  winplat::register_device_opener(u"pipe\\" + name, [log, name](const winplat::DeviceOpenRequest& req) -> HANDLE {
    {
      std::lock_guard<std::mutex> g(log->lock);
      log->openFlags.push_back(req.flags_and_attributes);
      if (log->busy > 0) {
        --log->busy;
        SetLastError(ERROR_PIPE_BUSY);
        return INVALID_HANDLE_VALUE;
      }
    }
    return winplat::handle_insert(std::make_shared<PipeClient>(log, winplat::to_utf8(name)));
  }, [log] {
    std::lock_guard<std::mutex> g(log->lock);
    return log->busy <= 0;
  });
}

TEST(PrinterEvents, DeletingAPrinterTellsBothPipesInOrder) {
  winplat::FreshRoot root(true);
  AddSecondPrinter(u"Office");
  PipeLog log;
  log.busy = 1;  // the first open finds every instance busy, and is tried again
  ServePipe(&log, u"xpsnamedpipe");
  ServePipe(&log, u"duplexnamedpipe");
  {
    Printer p(u"Office");
    ASSERT_TRUE(DeletePrinter(p.get())) << GetLastError();
  }
  winplat::unregister_device_opener(u"pipe\\xpsnamedpipe");
  winplat::unregister_device_opener(u"pipe\\duplexnamedpipe");
  const std::vector<BYTE> close = {'C', 0, 'l', 0, 'o', 0, 's', 0, 'e', 0, 0, 0};
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0].first, "xpsnamedpipe");
  EXPECT_EQ(log.messages[0].second, close);
  EXPECT_EQ(log.messages[1].first, "duplexnamedpipe");
  EXPECT_EQ(log.messages[1].second, close);
  // Whoever serves the pipes may identify the spooler's caller but not act as it.
  ASSERT_EQ(log.openFlags.size(), 3u);
  for (DWORD flags : log.openFlags)
    EXPECT_EQ(flags & (SECURITY_SQOS_PRESENT | 0x00030000), static_cast<DWORD>(SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));
}

// A server whose instances all stay busy is waited for once, for the notice's twenty seconds,
// not asked again and again.
TEST(PrinterEvents, APipeThatStaysBusyIsWaitedForNotPolled) {
  winplat::FreshRoot root;
  winplat::VirtualClock clock;
  std::atomic<int> opens{0};
  winplat::register_device_opener(u"pipe\\xpsnamedpipe", [&opens](const winplat::DeviceOpenRequest&) -> HANDLE {
    // Past a thousand tries the server goes away, so that a client that never waits still ends.
    SetLastError(++opens > 1000 ? ERROR_FILE_NOT_FOUND : ERROR_PIPE_BUSY);
    return INVALID_HANDLE_VALUE;
  });
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(SendPipeClose(XPS_PIPE_NAME));
  winplat::unregister_device_opener(u"pipe\\xpsnamedpipe");
  EXPECT_LE(opens.load(), 2);
  EXPECT_GE(GetTickCount64() - start, 20000u);
}

TEST(PrinterEvents, PipesWithoutServersAreNoError) {
  winplat::FreshRoot root(true);
  EXPECT_FALSE(SendPipeClose(XPS_PIPE_NAME));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::u16string name = kPrinter;
  EXPECT_TRUE(HandlePrinterEvent(name.data(), PRINTER_EVENT_DELETE));
  Printer p;
  EXPECT_TRUE(DeletePrinter(p.get()));
}

// The refresh runs as the spooler (between RevertToPrinterSelf and ImpersonatePrinterClient of
// spoolss.dll) and writes the user's settings record, as installing the printer does.
TEST(PrinterEvents, CacheRefreshWritesTheUsersSettings) {
  winplat::FreshRoot root(true);
  winplat::set_root_setting("UserName", "Carol");
  Printer p;
  std::vector<BYTE> data;
  ASSERT_FALSE(p.get_value(u"PrivateDevmodeDataCarol", &data));

  std::u16string name = kPrinter;
  EXPECT_TRUE(HandlePrinterEvent(name.data(), PRINTER_EVENT_CACHE_REFRESH));
  std::vector<BYTE> size;
  DWORD type = 0;
  ASSERT_TRUE(p.get_value(u"PrivateDevmodeDataSizeCarol", &size, &type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, (std::vector<BYTE>{0xE8, 0x15, 0, 0}));  // 5,608
  ASSERT_TRUE(p.get_value(u"PrivateDevmodeDataCarol", &data, &type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(data.size(), 5608u);
  EXPECT_EQ(std::memcmp(data.data() + 220, "CIDG", 4), 0);

  std::u16string missing = u"No Such Printer";
  EXPECT_FALSE(HandlePrinterEvent(missing.data(), PRINTER_EVENT_CACHE_REFRESH));

  // The token that stands for the client is taken back once: ImpersonatePrinterClient closes it.
  HMODULE spoolss = LoadLibraryW(u"spoolss.dll");
  ASSERT_NE(spoolss, nullptr);
  auto revert = reinterpret_cast<HANDLE(WINAPI*)()>(GetProcAddress(spoolss, "RevertToPrinterSelf"));
  auto impersonate = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(GetProcAddress(spoolss, "ImpersonatePrinterClient"));
  ASSERT_TRUE(revert && impersonate);
  HANDLE token = revert();
  ASSERT_NE(token, nullptr);
  EXPECT_TRUE(impersonate(token));
  EXPECT_FALSE(impersonate(token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(token));
  FreeLibrary(spoolss);
}

}  // namespace
