// The printer's replies to the settings requests over USB: every ACL request of the interface DLL
// is made against the printer of the set-up machine, whose USB device is replaced by one that
// answers each exchange (each opening of the device) with the input's next reply, handed out in
// reads of the size the reply names; a read past a reply's end brings nothing, as a time-out does.
//
// Input: replies, each [0] the most bytes one read returns (0: all), [1..2] its length
// (little-endian), then that many bytes (the last reply cut to what is left).
#include <windows.h>
#include <winplat/devices.h>
#include <winplat/handles.h>

#include <deque>
#include <memory>
#include <string>

#include "../support/fuzz_support.h"
#include "acl.h"
#include "usbpath.h"

namespace {

struct Reply {
  size_t chunk;
  std::string bytes;
};

std::deque<Reply>& Replies() {
  static std::deque<Reply> replies;
  return replies;
}

// One exchange: what is written is taken and dropped; reads give the reply in pieces.
class FuzzPrinterDevice : public winplat::CommFileObject {
 public:
  explicit FuzzPrinterDevice(Reply reply) : reply_(std::move(reply)) {}
  const char* type_name() const override { return "FuzzPrinter"; }
  DWORD write(const void*, DWORD len, DWORD* done) override {
    *done = len;
    return 0;
  }
  DWORD read(void* buf, DWORD len, DWORD* done) override {
    size_t n = std::min<size_t>(len, reply_.bytes.size() - at_);
    if (reply_.chunk) n = std::min(n, reply_.chunk);
    std::memcpy(buf, reply_.bytes.data() + at_, n);
    at_ += n;
    *done = static_cast<DWORD>(n);
    return 0;
  }
  DWORD set_timeouts(const COMMTIMEOUTS& t) override {
    timeouts_ = t;
    return 0;
  }
  DWORD get_timeouts(COMMTIMEOUTS* t) override {
    *t = timeouts_;
    return 0;
  }

 private:
  Reply reply_;
  size_t at_ = 0;
  COMMTIMEOUTS timeouts_{};
};

HANDLE Printer() {
  static HANDLE printer = [] {
    // The spooler loads the printer's interface DLL, and it its language library, for calls on the
    // printer and frees them after each. The harness keeps them loaded: libFuzzer keeps counters
    // inside every instrumented library and cannot have one go.
    for (const char16_t* dll : {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rc8800UI.dll",
                                u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rc8800gdiuienus.dll"})
      if (!LoadLibraryW(dll)) fuzzsupport::Broken("a library of the printer's driver does not load");
    HANDLE h = nullptr;
    std::u16string name = u"Tavrel RC8800 Series";
    if (!OpenPrinterW(name.data(), &h, nullptr)) fuzzsupport::Broken("the set-up machine has no printer");
    WCHAR path[DEVICE_PATH_CCH];
    if (!GetPrinterDevicePath(h, path)) fuzzsupport::Broken("the printer's USB device is not found");
    winplat::register_device_path(path, [](const winplat::DeviceOpenRequest&) {
      Reply reply{0, {}};
      if (!Replies().empty()) {
        reply = std::move(Replies().front());
        Replies().pop_front();
      }
      return winplat::handle_insert(std::make_shared<FuzzPrinterDevice>(std::move(reply)));
    });
    return h;
  }();
  return printer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root(true);
  Printer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root(true);
  HANDLE printer = Printer();
  winplat::clear_debug_output();
  fuzzsupport::Input in(data, size);
  Replies().clear();
  while (in.left() > 0) {
    const uint8_t chunk = in.U8();
    const uint16_t length = in.U16();
    const uint8_t* bytes;
    const size_t n = in.Take(length, &bytes);
    Replies().push_back(Reply{chunk, std::string(reinterpret_cast<const char*>(bytes), n)});
  }

  std::unique_ptr<UiContext> ctx(new UiContext());
  ctx->printer = printer;
  int values[AUTO_OFF_VALUE_COUNT] = {0, 4, 0};
  AclQueryOids(printer, values, ctx.get());
  for (const AclOid& oid : g_AclOids) {
    int value = 0;
    AclSetOids(printer, &value, FALSE, nullptr, oid.placeholder);
    value = 6;
    AclSetOids(printer, &value, TRUE, oid.key, nullptr);
  }
  WORD word = 0;
  AclGetSetValue(printer, &word, FALSE, 0x83);
  word = 5;
  AclGetSetValue(printer, &word, TRUE, 0x83);
  AclGetSleepTime(printer, ctx.get());
  AclGetSilentPrint(printer, ctx.get());
  AclGetTonerSave(printer, ctx.get());
  AclGetBlockAD(printer, ctx.get());
  AclGetBlock9C(printer, ctx.get());
  AclGetValueFE12(printer, ctx.get());
  AclSetBlockAC(ctx.get());
  AclSetBlockAC_FF(ctx.get());
  AclSetBlockAC_01(ctx.get());
  AclSetBlockAC_09(ctx.get());
  AclSetValue84(printer, 3);
  AclSetValueAA(printer);
  AclSetValue9B(ctx.get());
  AclSetValueFE11(printer, 9);
  return 0;
}
