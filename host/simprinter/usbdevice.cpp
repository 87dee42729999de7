// The simulated printer as a USB device: its interface in the registry, its settings in the
// machine root, and the device object that CreateFileW on its interface path opens.
#include <windows.h>
#include <winplat/clock.h>
#include <winplat/devices.h>
#include <winplat/handles.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "simprinter.h"

namespace simprinter {

namespace {

constexpr const char16_t* kUsbPrintClass = u"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
const char kUel[] = "\x1b%-12345X";
const char kAclPrefix[] = "\x1b%-12345X@PJL ENTER LANGUAGE=ACL\r\n";
constexpr size_t kUelLen = sizeof kUel - 1;
constexpr size_t kPrefixLen = sizeof kAclPrefix - 1;

// The three auto power-off OIDs the printer answers.
struct Oid {
  const char* name;
  int DeviceState::*field;
};
const Oid kOids[] = {
    {"OID_PLATFORM_AUTO_SHUTDOWN_ENABLED", &DeviceState::auto_off_enabled},
    {"OID_PLATFORM_AUTO_SHUTDOWN_TIME", &DeviceState::auto_off_time},
    {"OID_PLATFORM_AUTO_SHUTDOWN_CONDITION", &DeviceState::auto_off_condition},
};

std::u16string state_file(std::u16string_view port) { return port_folder(port) + u"\\device.ini"; }

void make_folders(const std::u16string& path) {
  for (size_t i = 3; i <= path.size(); ++i)
    if (i == path.size() || path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

// Integers and hex-coded blocks of a section of a printer's state file.
int read_int(LPCWSTR section, const std::u16string& file, LPCWSTR key, int fallback) {
  return static_cast<int>(GetPrivateProfileIntW(section, key, fallback, file.c_str()));
}

bool write_int(LPCWSTR section, const std::u16string& file, LPCWSTR key, long value) {
  WCHAR buf[24];
  swprintf_s(buf, ARRAYSIZE(buf), u"%ld", value);
  return WritePrivateProfileStringW(section, key, buf, file.c_str()) != FALSE;
}

template <size_t N>
void read_block(LPCWSTR section, const std::u16string& file, LPCWSTR key, std::array<BYTE, N>* out) {
  std::u16string buf(2 * N + 2, u'\0');
  const DWORD n = GetPrivateProfileStringW(section, key, u"", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
  if (n != 2 * N) return;
  auto hex = [](WCHAR c) { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; };
  for (size_t i = 0; i < N; ++i) (*out)[i] = static_cast<BYTE>(hex(buf[2 * i]) << 4 | hex(buf[2 * i + 1]));
}

template <size_t N>
bool write_block(LPCWSTR section, const std::u16string& file, LPCWSTR key, const std::array<BYTE, N>& block) {
  std::u16string buf;
  static const char16_t kHex[] = u"0123456789ABCDEF";
  for (BYTE b : block) {
    buf += kHex[b >> 4];
    buf += kHex[b & 15];
  }
  return WritePrivateProfileStringW(section, key, buf.c_str(), file.c_str()) != FALSE;
}

struct FaultSetting {
  DeviceFault fault = DeviceFault::kNone;
  DWORD delay = 5000;
};

FaultSetting read_fault(std::u16string_view port) {
  const std::u16string file = state_file(port);
  FaultSetting f;
  f.fault = static_cast<DeviceFault>(read_int(u"Device", file, u"Fault", 0));
  f.delay = static_cast<DWORD>(read_int(u"Device", file, u"FaultDelay", 5000));
  return f;
}

WORD be16(const std::string& s, size_t at) {
  return static_cast<WORD>(static_cast<BYTE>(s[at]) << 8 | static_cast<BYTE>(s[at + 1]));
}
void put16(std::string* s, size_t at, int v) {
  (*s)[at] = static_cast<char>((v >> 8) & 0xFF);
  (*s)[at + 1] = static_cast<char>(v & 0xFF);
}

// The header length of a command.
size_t header_length(BYTE b2, BYTE b3) {
  if (b2 == 0xFF && b3 == 0xAC) return 44;
  if (b2 == 0xFF && b3 == 0x9B) return 29;
  if (b2 == 0xFF && b3 == 0xAA) return 30;
  return 16;
}

// Replaces each OID placeholder of a query text with the OID's value.
std::string answer_oids(std::string text, const DeviceState& st) {
  for (const Oid& oid : kOids) {
    const std::string placeholder = std::string("<!--#ssi IDr ") + oid.name + " -->";
    for (size_t at; (at = text.find(placeholder)) != std::string::npos;)
      text.replace(at, placeholder.size(), std::to_string(st.*oid.field));
  }
  return text;
}

// Applies "OID_NAME=value" lines.
void set_oids(const std::string& text, DeviceState* st) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos)
      for (const Oid& oid : kOids)
        if (line.compare(0, eq, oid.name) == 0) st->*oid.field = atoi(line.c_str() + eq + 1);
    start = end + 1;
  }
}

// The reply to one request (its binary header and text), changing the state as the request
// says. Empty for a request the printer does not know.
std::string answer(const std::string& header, const std::string& text, DeviceState* st) {
  std::string reply(16, '\0');
  reply[0] = 0x00;
  reply[1] = static_cast<char>(0xAC);
  reply[2] = header[2];
  reply[3] = header[3];
  const BYTE b2 = static_cast<BYTE>(header[2]), b3 = static_cast<BYTE>(header[3]);
  const WORD p1 = be16(header, 4);
  std::string payload;
  auto ok = [&] { put16(&reply, 4, 1); };
  if (b2 == 0xFF) {
    switch (b3) {
      case 0x21:
        payload = answer_oids(text, *st);
        ok();
        break;
      case 0x20:
        set_oids(text, st);
        ok();
        break;
      case 0x82:
        st->sleep_time = p1;
        ok();
        break;
      case 0x83:
        // The value in bytes 4-5, and again in 6-7.
        put16(&reply, 4, st->sleep_time);
        put16(&reply, 6, st->sleep_time);
        break;
      case 0x86:
        st->silent_print = p1 != 0;
        ok();
        break;
      case 0x87:
        put16(&reply, 4, st->silent_print);
        break;
      case 0x98:
        st->toner_save = p1 != 0;
        ok();
        break;
      case 0x97:
        put16(&reply, 4, st->toner_save);
        break;
      case 0xAD:
        payload.assign(st->block_ad.begin(), st->block_ad.end());
        put16(&reply, 4, 0x00FF);
        break;
      case 0xAC: {
        const BYTE* image = reinterpret_cast<const BYTE*>(header.data()) + 16;
        if (p1 == 0x00FF) {
          memcpy(st->block_ad.data() + 1, image + 1, 16);
          for (int i : {17, 18, 19, 27}) st->block_ad[static_cast<size_t>(i)] = image[i];
        } else if (p1 == 0x0004) {
          st->block_ad[18] = image[18];
        } else if (p1 == 0x0001) {
          st->block_ad[0] = image[0];
        } else if (p1 == 0x0009) {
          memcpy(st->block_ad.data() + 23, image + 23, 4);
        }
        ok();
        break;
      }
      case 0x9C:
        payload.assign(st->block_9c.begin(), st->block_9c.end());
        put16(&reply, 4, 0x00FF);
        break;
      case 0x9B: {
        const BYTE* image = reinterpret_cast<const BYTE*>(header.data()) + 16;
        for (int i : {1, 2, 7, 8}) st->block_9c[static_cast<size_t>(i)] = image[i];
        ok();
        break;
      }
      case 0x84:
        st->value_84 = p1;
        ok();
        break;
      case 0xAA:
        ++st->actions_aa;
        ok();
        break;
      default:
        return {};
    }
  } else if (b2 == 0xFE && b3 == 0x12) {
    put16(&reply, 4, p1);
    put16(&reply, 8, st->device_level - 7);
    put16(&reply, 10, 1);
  } else if (b2 == 0xFE && b3 == 0x11) {
    st->device_level = static_cast<SHORT>(be16(header, 8)) + 7;
    put16(&reply, 4, 0x0006);
    put16(&reply, 8, 1);
  } else {
    return {};
  }
  if (!payload.empty()) put16(&reply, 6, static_cast<int>(payload.size()));
  return reply + payload;
}

// The replies to the status monitor's three requests (FF B1, B2, B3); empty for other commands.
std::string status_reply(const std::string& header, const PrinterStatus& ps) {
  if (static_cast<BYTE>(header[2]) != 0xFF) return {};
  std::string payload;
  auto le = [&](size_t at, DWORD v, int bytes) {
    for (int i = 0; i < bytes; ++i) payload[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  switch (static_cast<BYTE>(header[3])) {
    case 0xB1: {
      payload.assign(288, '\xFF');
      le(0, trc_checksum(ps.trc_data), 4);
      payload[4] = static_cast<char>(ps.state);
      le(8, ps.sleep_time, 4);
      for (size_t i = 0; i < 4; ++i) {
        payload[12 + i] = static_cast<char>(ps.remain[i]);
        payload[17 + i] = static_cast<char>(ps.toner_warning[i]);
      }
      payload[16] = static_cast<char>(ps.waste_warning);
      payload[21] = static_cast<char>(ps.further_toner);
      if (!ps.job_owner.empty()) {
        std::string owner(32, '\0');
        if (ps.owner_8bit) {
          WideCharToMultiByte(CP_ACP, 0, ps.job_owner.c_str(), static_cast<int>(ps.job_owner.size()), owner.data(), 32,
                              nullptr, nullptr);
        } else {
          for (size_t i = 0; i < ps.job_owner.size() && i < 16; ++i) {
            owner[2 * i] = static_cast<char>(ps.job_owner[i] & 0xFF);
            owner[2 * i + 1] = static_cast<char>(ps.job_owner[i] >> 8);
          }
        }
        payload.replace(22, 32, owner);
      }
      le(54, ps.error_flags, 2);
      le(56, ps.fatal_code, 2);
      le(58, ps.cover_code, 2);
      for (size_t i = 0; i < 32; ++i) payload[60 + i] = static_cast<char>(ps.details[i]);
      break;
    }
    case 0xB2:
      payload.assign(216, '\0');
      payload.replace(84, std::min<size_t>(32, ps.device_name.size()), ps.device_name.substr(0, 32));
      for (size_t i = 0; i < 4; ++i) payload[180 + i] = static_cast<char>(ps.version[i]);
      break;
    case 0xB3:
      payload.assign(reinterpret_cast<const char*>(ps.trc_data.data()), ps.trc_data.size());
      break;
    default:
      return {};
  }
  std::string reply(16, '\0');
  reply[1] = static_cast<char>(0xAC);
  reply[2] = header[2];
  reply[3] = header[3];
  put16(&reply, 4, 1);
  put16(&reply, 6, static_cast<int>(payload.size()));
  return reply + payload;
}

class UsbPrinterDevice : public winplat::CommFileObject {
 public:
  explicit UsbPrinterDevice(std::u16string port) : port_(std::move(port)) {
    timeouts_.ReadTotalTimeoutConstant = kDefaultReadTimeoutMs;
  }
  const char* type_name() const override { return "UsbPrinter"; }

  DWORD write(const void* buf, DWORD len, DWORD* done) override {
    std::lock_guard<std::mutex> g(lock_);
    pending_.append(static_cast<const char*>(buf), len);
    *done = len;
    take_requests();
    return 0;
  }

  DWORD read(void* buf, DWORD len, DWORD* done) override {
    *done = 0;
    std::unique_lock<std::mutex> g(lock_);
    const uint64_t total = static_cast<uint64_t>(timeouts_.ReadTotalTimeoutMultiplier) * len +
                           timeouts_.ReadTotalTimeoutConstant;
    const uint64_t now = winplat::clock_ticks_ms();
    if (reply_.empty() || reply_ready_ > now) {
      if (timeouts_.ReadIntervalTimeout == MAXDWORD && total == 0) return 0;  // return at once
      uint64_t wait;
      if (reply_.empty()) {
        // Nothing will come: the read times out with what it has, which is nothing.
        if (total == 0) return ERROR_SEM_TIMEOUT;
        wait = total;
      } else {
        wait = total == 0 ? reply_ready_ - now : std::min(total, reply_ready_ - now);
      }
      g.unlock();
      Sleep(static_cast<DWORD>(std::min<uint64_t>(wait, MAXDWORD - 1)));
      g.lock();
      if (reply_.empty() || reply_ready_ > winplat::clock_ticks_ms()) return 0;
    }
    const size_t n = std::min<size_t>(len, reply_.size());
    memcpy(buf, reply_.data(), n);
    reply_.erase(0, n);
    *done = static_cast<DWORD>(n);
    return 0;
  }

  DWORD set_timeouts(const COMMTIMEOUTS& t) override {
    std::lock_guard<std::mutex> g(lock_);
    timeouts_ = t;
    return 0;
  }
  DWORD get_timeouts(COMMTIMEOUTS* t) override {
    std::lock_guard<std::mutex> g(lock_);
    *t = timeouts_;
    return 0;
  }

 private:
  // Answers every complete request in what was written so far.
  void take_requests() {
    std::string request, header, text;
    while (next_request(&pending_, &request, &header, &text)) {
      record_device_request(port_, request);
      respond(header, text);
    }
  }

  void respond(const std::string& header, const std::string& text) {
    uint64_t delay = 0;
    std::string reply = answer_request(port_, header, text, &delay);
    if (reply.empty()) return;
    reply_ready_ = winplat::clock_ticks_ms() + delay;
    reply_ += reply;
  }

  std::u16string port_;
  std::mutex lock_;
  COMMTIMEOUTS timeouts_{};
  std::string pending_;
  std::string reply_;
  uint64_t reply_ready_ = 0;
};

}  // namespace

std::u16string usb_interface_path(std::u16string_view port) {
  std::u16string serial;
  for (char16_t c : port) serial += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  std::u16string cls = kUsbPrintClass;
  for (char16_t& c : cls)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return u"\\\\?\\usb#vid_2e8a&pid_0c01#sim" + serial + u"#" + cls;
}

DWORD usb_port_number(std::u16string_view port) {
  DWORD n = 0;
  for (char16_t c : port)
    if (c >= u'0' && c <= u'9') n = n * 10 + static_cast<DWORD>(c - u'0');
  return n;
}

LONG stage_usb_interface(std::u16string_view class_guid, std::u16string_view device_path, DWORD port_number,
                         bool present) {
  std::u16string keyName(device_path);
  for (char16_t& c : keyName)
    if (c == u'\\') c = u'#';
  const std::u16string base =
      u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + std::u16string(class_guid) + u"\\" + keyName;
  auto set = [&](const std::u16string& sub, LPCWSTR name, DWORD type, const void* data, DWORD cb) {
    HKEY k = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (base + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), cb);
    RegCloseKey(k);
    return rc;
  };
  const std::u16string link(device_path);
  const DWORD linked = present ? 1 : 0;
  const std::u16string instance = u"USB\\VID_2E8A&PID_0C01\\" + keyName;
  if (LONG rc = set(u"", u"DeviceInstance", REG_SZ, instance.c_str(), DWORD((instance.size() + 1) * sizeof(WCHAR))))
    return rc;
  if (LONG rc = set(u"\\#", u"SymbolicLink", REG_SZ, link.c_str(), DWORD((link.size() + 1) * sizeof(WCHAR)))) return rc;
  if (LONG rc = set(u"\\#\\Control", u"Linked", REG_DWORD, &linked, sizeof linked)) return rc;
  return set(u"\\#\\Device Parameters", u"Port Number", REG_DWORD, &port_number, sizeof port_number);
}

DeviceState read_device_state(std::u16string_view port) {
  const std::u16string file = state_file(port);
  DeviceState st;
  st.sleep_time = read_int(u"Device", file, u"SleepTime", st.sleep_time);
  st.auto_off_enabled = read_int(u"Device", file, u"AutoOffEnabled", st.auto_off_enabled);
  st.auto_off_time = read_int(u"Device", file, u"AutoOffTime", st.auto_off_time);
  st.auto_off_condition = read_int(u"Device", file, u"AutoOffCondition", st.auto_off_condition);
  st.silent_print = read_int(u"Device", file, u"SilentPrint", st.silent_print);
  st.toner_save = read_int(u"Device", file, u"TonerSave", st.toner_save);
  read_block(u"Device", file, u"DeviceBlockAD", &st.block_ad);
  read_block(u"Device", file, u"DeviceBlock9C", &st.block_9c);
  st.device_level = read_int(u"Device", file, u"DeviceLevel", st.device_level);
  st.value_84 = read_int(u"Device", file, u"Value84", st.value_84);
  st.actions_aa = read_int(u"Device", file, u"ActionsAA", st.actions_aa);
  return st;
}

bool write_device_state(const DeviceState& st, std::u16string_view port) {
  make_folders(port_folder(port));
  const std::u16string file = state_file(port);
  return write_int(u"Device", file, u"SleepTime", st.sleep_time) && write_int(u"Device", file, u"AutoOffEnabled", st.auto_off_enabled) &&
         write_int(u"Device", file, u"AutoOffTime", st.auto_off_time) &&
         write_int(u"Device", file, u"AutoOffCondition", st.auto_off_condition) &&
         write_int(u"Device", file, u"SilentPrint", st.silent_print) && write_int(u"Device", file, u"TonerSave", st.toner_save) &&
         write_block(u"Device", file, u"DeviceBlockAD", st.block_ad) && write_block(u"Device", file, u"DeviceBlock9C", st.block_9c) &&
         write_int(u"Device", file, u"DeviceLevel", st.device_level) && write_int(u"Device", file, u"Value84", st.value_84) &&
         write_int(u"Device", file, u"ActionsAA", st.actions_aa);
}

bool set_device_fault(DeviceFault fault, DWORD delay_ms, std::u16string_view port) {
  make_folders(port_folder(port));
  const std::u16string file = state_file(port);
  return write_int(u"Device", file, u"Fault", static_cast<long>(fault)) && write_int(u"Device", file, u"FaultDelay", static_cast<long>(delay_ms));
}

std::string last_device_request(std::u16string_view port) {
  const std::u16string file = port_folder(port) + u"\\last-request.bin";
  HANDLE f = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string bytes(4096, '\0');
  DWORD got = 0;
  if (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
  CloseHandle(f);
  bytes.resize(got);
  return bytes;
}

void record_device_request(std::u16string_view port, const std::string& request) {
  const std::u16string file = port_folder(port) + u"\\last-request.bin";
  HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, request.data(), static_cast<DWORD>(request.size()), &written, nullptr);
  CloseHandle(f);
}

bool clear_last_device_request(std::u16string_view port) {
  const std::u16string file = port_folder(port) + u"\\last-request.bin";
  return DeleteFileW(file.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool next_request(std::string* pending, std::string* request, std::string* header, std::string* text) {
  for (;;) {
    if (pending->size() < kPrefixLen) return false;
    if (pending->compare(0, kPrefixLen, kAclPrefix) != 0) {
      // Not an ACL request: skip to the next universal exit.
      const size_t next = pending->find(kUel, 1);
      pending->erase(0, next == std::string::npos ? pending->size() : next);
      continue;
    }
    if (pending->size() < kPrefixLen + 4) return false;
    const size_t hlen =
        header_length(static_cast<BYTE>((*pending)[kPrefixLen + 2]), static_cast<BYTE>((*pending)[kPrefixLen + 3]));
    const size_t end = pending->find(kUel, kPrefixLen + hlen);
    if (end == std::string::npos) return false;
    *request = pending->substr(0, end + kUelLen);
    *header = pending->substr(kPrefixLen, hlen);
    *text = pending->substr(kPrefixLen + hlen, end - kPrefixLen - hlen);
    pending->erase(0, end + kUelLen);
    return true;
  }
}

std::string answer_request(std::u16string_view port, const std::string& header, const std::string& text,
                           uint64_t* delay_ms, bool* stalled) {
  *delay_ms = 0;
  if (stalled) *stalled = false;
  PrinterStatus ps = read_printer_status(port);
  if (settle_printing(&ps)) write_printer_status(ps, port);
  std::string reply = status_reply(header, ps);
  if (reply.empty()) {
    DeviceState st = read_device_state(port);
    reply = answer(header, text, &st);
    if (reply.empty()) return {};
    write_device_state(st, port);
  }
  const FaultSetting f = read_fault(port);
  switch (f.fault) {
    case DeviceFault::kLate:
      *delay_ms = f.delay;
      break;
    case DeviceFault::kShort:
      reply.resize(10);
      break;
    case DeviceFault::kWrongEcho:
      reply[3] = static_cast<char>(reply[3] ^ 0x01);
      break;
    case DeviceFault::kSilent:
      return {};
    case DeviceFault::kLong:
      reply.append(4096, '\x55');
      put16(&reply, 6, static_cast<int>(reply.size() - 16));
      break;
    case DeviceFault::kStalled:
      reply.resize(2);
      if (stalled) *stalled = true;
      break;
    case DeviceFault::kNone:
      break;
  }
  return reply;
}

DWORD trc_checksum(const std::array<BYTE, 1036>& trc) {
  DWORD crc = 0xFFFFFFFF;
  for (BYTE b : trc) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The printer's [Status] section, read and written whole: a request answered in one process never
// sees a status that another process is halfway through writing.
class StatusSection {
 public:
  explicit StatusSection(const std::u16string& file) {
    std::u16string buf(16384, u'\0');
    const DWORD n = GetPrivateProfileSectionW(u"Status", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    for (size_t at = 0; at < n && buf[at];) {
      const std::u16string line(buf.c_str() + at);
      at += line.size() + 1;
      const size_t eq = line.find(u'=');
      if (eq != std::u16string::npos) entries_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  StatusSection() = default;

  const std::u16string* find(std::u16string_view key) const {
    for (const auto& [k, v] : entries_)
      if (k == key) return &v;
    return nullptr;
  }
  // The number at the start of a value, as GetPrivateProfileIntW reads it.
  long number(std::u16string_view key, long fallback) const {
    const std::u16string* v = find(key);
    if (!v) return fallback;
    size_t i = 0;
    const bool negative = i < v->size() && (*v)[i] == u'-';
    if (negative) ++i;
    long n = 0;
    for (; i < v->size() && (*v)[i] >= u'0' && (*v)[i] <= u'9'; ++i) n = n * 10 + ((*v)[i] - u'0');
    return negative ? -n : n;
  }
  template <size_t N>
  void block(std::u16string_view key, std::array<BYTE, N>* out) const {
    const std::u16string* v = find(key);
    if (!v || v->size() != 2 * N) return;
    auto hex = [](WCHAR c) { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; };
    for (size_t i = 0; i < N; ++i) (*out)[i] = static_cast<BYTE>(hex((*v)[2 * i]) << 4 | hex((*v)[2 * i + 1]));
  }

  void put(const char16_t* key, std::u16string value) { entries_.emplace_back(key, std::move(value)); }
  void put(const char16_t* key, long value) {
    const std::string digits = std::to_string(value);
    put(key, std::u16string(digits.begin(), digits.end()));
  }
  template <size_t N>
  void put(const char16_t* key, const std::array<BYTE, N>& block) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text;
    for (BYTE b : block) {
      text += kHex[b >> 4];
      text += kHex[b & 15];
    }
    put(key, std::move(text));
  }
  bool write(const std::u16string& file) const {
    std::u16string all;
    for (const auto& [k, v] : entries_) all += k + u"=" + v + u'\0';
    all += u'\0';
    return WritePrivateProfileSectionW(u"Status", all.c_str(), file.c_str()) != FALSE;
  }

 private:
  std::vector<std::pair<std::u16string, std::u16string>> entries_;
};

PrinterStatus read_printer_status(std::u16string_view port) {
  const StatusSection st(state_file(port));
  PrinterStatus ps;
  ps.state = static_cast<BYTE>(st.number(u"State", ps.state));
  ps.sleep_time = static_cast<DWORD>(st.number(u"SleepTime", 0));
  st.block(u"Remain", &ps.remain);
  ps.waste_warning = static_cast<BYTE>(st.number(u"WasteWarning", 0));
  st.block(u"TonerWarning", &ps.toner_warning);
  ps.further_toner = static_cast<BYTE>(st.number(u"FurtherToner", 0));
  if (const std::u16string* owner = st.find(u"JobOwner")) ps.job_owner = owner->substr(0, 63);
  ps.owner_8bit = st.number(u"Owner8bit", 0) != 0;
  ps.error_flags = static_cast<WORD>(st.number(u"ErrorFlags", 0));
  ps.fatal_code = static_cast<WORD>(st.number(u"FatalCode", 0xFFFF));
  ps.cover_code = static_cast<WORD>(st.number(u"CoverCode", 0xFFFF));
  st.block(u"Details", &ps.details);
  if (const std::u16string* wide = st.find(u"DeviceName")) {
    char name[128] = {};
    WideCharToMultiByte(CP_ACP, 0, wide->substr(0, 63).c_str(), -1, name, sizeof name - 1, nullptr, nullptr);
    ps.device_name = name;
  }
  st.block(u"Version", &ps.version);
  st.block(u"TrcData", &ps.trc_data);
  if (const std::u16string* until = st.find(u"PrintUntil"))
    for (const char16_t* c = until->c_str(); *c >= u'0' && *c <= u'9'; ++c) ps.print_until_ms = ps.print_until_ms * 10 + (*c - u'0');
  ps.print_pages = static_cast<DWORD>(st.number(u"PrintPages", 0));
  ps.hold = st.number(u"Hold", 0) != 0;
  ps.paper_out_at_job_end = st.number(u"PaperOutAtJobEnd", 0) != 0;
  return ps;
}

bool write_printer_status(const PrinterStatus& ps, std::u16string_view port) {
  make_folders(port_folder(port));
  WCHAR name[64] = {};
  MultiByteToWideChar(CP_ACP, 0, ps.device_name.c_str(), -1, name, ARRAYSIZE(name) - 1);
  const std::string digits = std::to_string(ps.print_until_ms);
  StatusSection st;
  st.put(u"State", ps.state);
  st.put(u"SleepTime", static_cast<long>(ps.sleep_time));
  st.put(u"Remain", ps.remain);
  st.put(u"WasteWarning", ps.waste_warning);
  st.put(u"TonerWarning", ps.toner_warning);
  st.put(u"FurtherToner", ps.further_toner);
  st.put(u"JobOwner", ps.job_owner);
  st.put(u"Owner8bit", ps.owner_8bit);
  st.put(u"ErrorFlags", ps.error_flags);
  st.put(u"FatalCode", ps.fatal_code);
  st.put(u"CoverCode", ps.cover_code);
  st.put(u"Details", ps.details);
  st.put(u"DeviceName", std::u16string(name));
  st.put(u"Version", ps.version);
  st.put(u"TrcData", ps.trc_data);
  st.put(u"PrintUntil", std::u16string(digits.begin(), digits.end()));
  st.put(u"PrintPages", static_cast<long>(ps.print_pages));
  st.put(u"Hold", ps.hold);
  st.put(u"PaperOutAtJobEnd", ps.paper_out_at_job_end);
  return st.write(state_file(port));
}

void attach_usb_device(std::u16string_view port) {
  const std::u16string name(port);
  winplat::register_device_path(usb_interface_path(port), [name](const winplat::DeviceOpenRequest&) {
    HANDLE h = winplat::handle_insert(std::make_shared<UsbPrinterDevice>(name));
    if (!h) {
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return INVALID_HANDLE_VALUE;
    }
    return h;
  });
}

void detach_usb_device(std::u16string_view port) { winplat::unregister_device_path(usb_interface_path(port)); }

}  // namespace simprinter
