// The spooler's registry store: keys and values, the printer record, the default printer, and
// the packing of records into callers' buffers.
#include "spool.h"

#include <winplat/root.h>
#include <winplat/wtext.h>

#include <algorithm>

namespace spool {

// ---- registry -------------------------------------------------------------------------------

LONG Key::open(HKEY parent, std::u16string_view sub, REGSAM sam) {
  // An object being reused gives up its old handle here; otherwise the call below would overwrite
  // h_ and leak the open key.
  reset();
  // A string_view need not end in a null, so the name is copied into a string whose c_str() does.
  const std::u16string s(sub);
  return RegOpenKeyExW(parent, s.c_str(), 0, sam, &h_);
}

LONG Key::create(HKEY parent, std::u16string_view sub, bool* created) {
  reset();
  const std::u16string s(sub);
  DWORD disposition = 0;
  LONG rc = RegCreateKeyExW(parent, s.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h_,
                            &disposition);
  // Both conditions are needed: created is true only when this call made the key, and false when
  // the key already existed or the call failed.
  if (created) *created = rc == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
  return rc;
}

void Key::reset() {
  if (h_) RegCloseKey(h_);
  // Clearing h_ makes a second reset harmless and keeps a closed handle from being closed again.
  h_ = nullptr;
}

namespace {

// Reads a value whole: its type and bytes. False when it is missing or unreadable. Most values
// fit the first buffer and take one call; a larger one says its size and is read again.
bool get_raw(HKEY k, const char16_t* name, DWORD* type, std::vector<BYTE>* data) {
  data->assign(256, 0);
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The call overwrites got, so it must be set to the buffer's current size on each attempt.
    DWORD got = static_cast<DWORD>(data->size());
    LONG rc = RegQueryValueExW(k, name, nullptr, type, data->data(), &got);
    if (rc == ERROR_SUCCESS) {
      // Trims the buffer to the bytes actually stored: a 4-byte DWORD read into the 256-byte
      // buffer leaves a vector of 4, which as_dword's size check relies on.
      data->resize(std::min<size_t>(got, data->size()));
      return true;
    }
    // Going round again makes sense only if the value asks for more room than it was offered. Any
    // other error, or a size that has not grown, ends the read.
    if (rc != ERROR_MORE_DATA || got <= data->size()) return false;
    data->assign(got, 0);  // another process may make it larger still: read again
  }
  return false;
}

// Reinterprets the bytes as UTF-16 units. An odd trailing byte is dropped, so 7 bytes give 3
// units, and memcpy avoids any demand on the alignment of the data.
std::u16string units_of(const std::vector<BYTE>& data) {
  std::u16string s(data.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

// The readers of a value's type and bytes, shared by single reads and whole-key reads.
std::optional<std::u16string> as_sz(DWORD type, const std::vector<BYTE>& data) {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  std::u16string s = units_of(data);
  // A string value need not carry its terminator; it ends at the first null either way.
  size_t z = s.find(u'\0');
  if (z != std::u16string::npos) s.resize(z);
  return s;
}

std::optional<DWORD> as_dword(DWORD type, const std::vector<BYTE>& data) {
  // A DWORD stored with the wrong length is treated as absent, so the copy below has exactly its
  // four bytes.
  if (type != REG_DWORD || data.size() != 4) return std::nullopt;
  DWORD v;
  std::memcpy(&v, data.data(), 4);
  return v;
}

std::optional<std::vector<BYTE>> as_binary(DWORD type, std::vector<BYTE> data) {
  if (type != REG_BINARY) return std::nullopt;
  return data;
}

// Splits the units at each null. For "a\0b\0\0", pos goes 0, 2, 4: "a" and "b" are taken, and at 4
// the null found at once ends the list. A last string without its null is still taken, and a value
// of another type gives an empty list.
std::vector<std::u16string> as_multi_sz(DWORD type, const std::vector<BYTE>& data) {
  std::vector<std::u16string> out;
  if (type != REG_MULTI_SZ) return out;
  const std::u16string s = units_of(data);
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find(u'\0', pos);
    if (end == std::u16string::npos) end = s.size();
    if (end == pos) break;  // the empty string ends the list
    out.push_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::vector<BYTE> bytes_of(const std::string& data) { return std::vector<BYTE>(data.begin(), data.end()); }

}  // namespace

// Returns nullopt both for a value that is missing and for one that is not a string type, so
// callers that fall back with value_or treat the two alike.
std::optional<std::u16string> get_sz(HKEY k, const char16_t* name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!get_raw(k, name, &type, &data)) return std::nullopt;
  return as_sz(type, data);
}

std::optional<DWORD> get_dword(HKEY k, const char16_t* name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!get_raw(k, name, &type, &data)) return std::nullopt;
  return as_dword(type, data);
}

std::optional<std::vector<BYTE>> get_binary(HKEY k, const char16_t* name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!get_raw(k, name, &type, &data)) return std::nullopt;
  return as_binary(type, std::move(data));
}

// Here a missing value, a wrong type and a stored empty list all come back as an empty vector and
// cannot be told apart.
std::vector<std::u16string> get_multi_sz(HKEY k, const char16_t* name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!get_raw(k, name, &type, &data)) return {};
  return as_multi_sz(type, data);
}

// Takes the key's values into values_ once. The lookups below search that copy and do not go back
// to the registry, so later changes to the key are not seen.
KeyValues::KeyValues(HKEY k) { winplat::registry_values(k, &values_); }

// Value names are matched as the registry matches them, without regard to case.
const winplat::RegistryValue* KeyValues::find(const char16_t* name) const {
  // The pointer returned points into values_, so it is good only while this object lives. Null
  // means no value has that name.
  const std::u16string_view n(name);
  for (const winplat::RegistryValue& v : values_)
    if (v.name.size() == n.size() && winplat::equal_nocase(v.name, n)) return &v;
  return nullptr;
}

std::optional<std::u16string> KeyValues::sz(const char16_t* name) const {
  const winplat::RegistryValue* v = find(name);
  if (!v) return std::nullopt;
  return as_sz(v->type, bytes_of(v->data));
}

std::optional<DWORD> KeyValues::dword(const char16_t* name) const {
  const winplat::RegistryValue* v = find(name);
  if (!v) return std::nullopt;
  return as_dword(v->type, bytes_of(v->data));
}

std::optional<std::vector<BYTE>> KeyValues::binary(const char16_t* name) const {
  const winplat::RegistryValue* v = find(name);
  if (!v) return std::nullopt;
  return as_binary(v->type, bytes_of(v->data));
}

std::vector<std::u16string> KeyValues::multi_sz(const char16_t* name) const {
  const winplat::RegistryValue* v = find(name);
  if (!v) return {};
  return as_multi_sz(v->type, bytes_of(v->data));
}

LONG set_sz(HKEY k, const char16_t* name, std::u16string_view value) {
  const std::u16string v(value);
  // The size is in bytes and counts the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                        static_cast<DWORD>((v.size() + 1) * 2));
}

LONG set_dword(HKEY k, const char16_t* name, DWORD value) {
  return RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

LONG set_binary(HKEY k, const char16_t* name, const void* data, size_t size) {
  return RegSetValueExW(k, name, 0, REG_BINARY, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

// Builds the layout that as_multi_sz splits: each string with its null, then one more null. {"a",
// "", "b"} becomes "a\0b\0\0", 10 bytes, and an empty list becomes a single null.
LONG set_multi_sz(HKEY k, const char16_t* name, const std::vector<std::u16string>& values) {
  std::u16string all;
  for (const auto& v : values) {
    if (v.empty()) continue;  // an empty entry would end the list early
    all += v;
    all += u'\0';
  }
  all += u'\0';
  return RegSetValueExW(k, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(all.data()),
                        static_cast<DWORD>(all.size() * 2));
}

std::vector<std::u16string> subkeys(HKEY k) {
  std::vector<std::u16string> out;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Goes in as the buffer's capacity and comes back as the name's length, so it has to be set
    // again for each key. 256 leaves room for the registry's longest key name, 255 characters, and
    // its null.
    DWORD cch = 256;
    LONG rc = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    // Running out of keys is the normal way out, but any other error also ends the loop and
    // returns the names gathered so far.
    if (rc != ERROR_SUCCESS) break;
    out.emplace_back(name, cch);
  }
  return out;
}

// ---- names ----------------------------------------------------------------------------------

bool is_local_server(LPCWSTR name) {
  // A null or empty server name means this machine.
  if (!name || !*name) return true;
  std::u16string_view n(name);
  // Anything else must be two backslashes and at least one more character. A bare machine name
  // without the backslashes is not taken as local.
  if (n.size() < 3 || n[0] != u'\\' || n[1] != u'\\') return false;
  return winplat::equal_nocase(n.substr(2), winplat::to_utf16(winplat::computer_name()));
}

bool is_our_environment(LPCWSTR env) { return !env || !*env || winplat::equal_nocase(env, kEnvironment); }

// Cuts after the last backslash, slash or colon: "C:\a\b.dll" gives "b.dll" and "C:x" gives "x". A
// path without any of them comes back whole, and one that ends in a separator gives an empty
// string.
std::u16string file_part(std::u16string_view path) {
  size_t i = path.find_last_of(u"\\/:");
  return std::u16string(i == std::u16string_view::npos ? path : path.substr(i + 1));
}

bool valid_printer_name(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxPrinterName) return false;
  // The spooler's own separators: "\\server\printer" and "printer,Job 3".
  return name.find_first_of(u"\\,") == std::u16string_view::npos;
}

std::u16string join(std::u16string_view base, std::u16string_view sub) {
  std::u16string s(base);
  s += u'\\';
  s += sub;
  return s;
}

void ensure_folder(const std::u16string& path) {
  // Starts at 3 to step over a drive root such as "C:\". For "C:\a\b" it creates "C:\a" at i = 4
  // and the whole path at i = 6. Results are ignored because a folder that already exists also
  // makes the call fail.
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  }
}

// Copies a string out of a caller's buffer only if the pointer lies inside it, at a whole number
// of characters from its start, and a null follows before its end. A string that runs to the end
// without a null gives nullopt, not a truncated copy.
std::optional<std::u16string> string_in(const BYTE* buf, size_t size, LPCWSTR s) {
  if (!s || !buf) return std::nullopt;
  const BYTE* p = reinterpret_cast<const BYTE*>(s);
  if (p < buf || p >= buf + size || (p - buf) % sizeof(WCHAR)) return std::nullopt;
  // Whole characters left from the pointer to the buffer's end: with size 10 and a pointer at
  // offset 4, that is 6 / 2 = 3.
  const size_t room = (size - static_cast<size_t>(p - buf)) / sizeof(WCHAR);
  std::u16string out;
  for (size_t i = 0; i < room; ++i) {
    WCHAR c;
    std::memcpy(&c, p + i * sizeof(WCHAR), sizeof c);
    if (!c) return out;
    out += c;
  }
  return std::nullopt;
}

// ---- printers -------------------------------------------------------------------------------

DWORD open_printer_key(std::u16string_view name, Key* key, REGSAM sam) {
  // A backslash would make the registry treat the name as a path and open a key below some
  // printer's key, so it is refused before any key is opened.
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return ERROR_INVALID_PRINTER_NAME;
  Key printers;
  if (printers.open(HKEY_LOCAL_MACHINE, kPrintersKey, sam) != ERROR_SUCCESS) return ERROR_INVALID_PRINTER_NAME;
  // The key is opened relative to the printers key, which can be closed on return because the new
  // handle does not depend on it. Failures to open either key are reported as an invalid printer
  // name.
  if (key->open(printers.get(), name, sam) != ERROR_SUCCESS) return ERROR_INVALID_PRINTER_NAME;
  return 0;
}

DWORD read_printer(std::u16string_view name, PrinterRecord* r) {
  Key k;
  // On this early return *r has not been touched; past this point it is reset, so nothing of its
  // earlier contents survives.
  if (DWORD err = open_printer_key(name, &k)) return err;
  const KeyValues h(k.get());
  *r = PrinterRecord();
  // The Name value wins over the name that was looked up, which serves only when the value is
  // missing. Fields read with value_or get a default in the same way, while the optional ones stay
  // unset.
  r->name = h.sz(u"Name").value_or(std::u16string(name));
  r->port = h.sz(u"Port").value_or(u"");
  r->driver = h.sz(u"Printer Driver").value_or(u"");
  r->processor = h.sz(u"Print Processor").value_or(kPrintProcessor);
  r->datatype = h.sz(u"Datatype").value_or(kRaw);
  r->share = h.sz(u"Share Name");
  r->comment = h.sz(u"Description");
  r->location = h.sz(u"Location");
  r->sepfile = h.sz(u"Separator File");
  r->parameters = h.sz(u"Parameters");
  r->attributes = h.dword(u"Attributes").value_or(PRINTER_ATTRIBUTE_LOCAL);
  r->priority = h.dword(u"Priority").value_or(1);
  r->default_priority = h.dword(u"Default Priority").value_or(0);
  r->start_time = h.dword(u"StartTime").value_or(0);
  r->until_time = h.dword(u"UntilTime").value_or(0);
  r->status = h.dword(u"Status").value_or(0);
  // A stored device mode that does not hold together is not used; the driver's default is.
  if (auto dm = h.binary(u"Default DevMode")) {
    size_t size = 0;
    // The bytes must reach through dmFields before they are viewed as a DEVMODEW at all, and the
    // size worked out from them must then equal the stored size exactly. Otherwise r->devmode
    // stays empty.
    if (dm->size() >= offsetof(DEVMODEW, dmFields) + 4 &&
        devmode_size(reinterpret_cast<const DEVMODEW*>(dm->data()), &size) && size == dm->size())
      r->devmode = std::move(*dm);
  }
  return 0;
}

LONG write_printer_values(HKEY h, const PrinterRecord& r) {
  LONG rc = ERROR_SUCCESS;
  // Remembers the first failure only. Later values are still written after one, so an error return
  // can leave the key partly updated.
  auto keep = [&rc](LONG x) {
    if (rc == ERROR_SUCCESS) rc = x;
  };
  // An unset optional deletes its value, so that read_printer finds it unset again and no older
  // text remains. The delete's result is not kept, since the value is often not there to begin
  // with.
  auto opt = [&](const char16_t* name, const std::optional<std::u16string>& v) {
    if (v) keep(set_sz(h, name, *v));
    else RegDeleteValueW(h, name);
  };
  keep(set_sz(h, u"Name", r.name));
  keep(set_sz(h, u"Port", r.port));
  keep(set_sz(h, u"Printer Driver", r.driver));
  keep(set_sz(h, u"Print Processor", r.processor));
  keep(set_sz(h, u"Datatype", r.datatype));
  opt(u"Share Name", r.share);
  opt(u"Description", r.comment);
  opt(u"Location", r.location);
  opt(u"Separator File", r.sepfile);
  opt(u"Parameters", r.parameters);
  keep(set_dword(h, u"Attributes", r.attributes));
  keep(set_dword(h, u"Priority", r.priority));
  keep(set_dword(h, u"Default Priority", r.default_priority));
  keep(set_dword(h, u"StartTime", r.start_time));
  keep(set_dword(h, u"UntilTime", r.until_time));
  keep(set_dword(h, u"Status", r.status));
  if (!r.devmode.empty()) keep(set_binary(h, u"Default DevMode", r.devmode.data(), r.devmode.size()));
  else RegDeleteValueW(h, u"Default DevMode");
  return rc;
}

std::vector<std::u16string> printer_names() {
  Key printers;
  if (printers.open(HKEY_LOCAL_MACHINE, kPrintersKey) != ERROR_SUCCESS) return {};
  return subkeys(printers.get());
}

std::u16string default_printer() {
  Key k;
  if (k.open(HKEY_CURRENT_USER, kWindowsKey) != ERROR_SUCCESS) return {};
  std::u16string device = get_sz(k.get(), u"Device").value_or(u"");
  // Keeps the part before the first comma: "Office,winspool,LPT1:" becomes "Office". With no comma
  // find returns npos, the largest size_t, so min leaves the text whole.
  device.resize(std::min(device.size(), device.find(u',')));
  PrinterRecord r;
  // The user's setting can name a printer that is gone, so the name counts only if its record can
  // still be read.
  if (device.empty() || read_printer(device, &r) != 0) return {};
  return r.name;
}

void set_default_printer(const PrinterRecord* r) {
  Key k;
  if (k.create(HKEY_CURRENT_USER, kWindowsKey) != ERROR_SUCCESS) return;
  // A null record means there is no default printer: the value is removed, and default_printer
  // then returns an empty string.
  if (!r) {
    RegDeleteValueW(k.get(), u"Device");
    return;
  }
  const std::u16string device = r->name + u",winspool," + r->port;
  set_sz(k.get(), u"Device", device);
}

// ---- handles --------------------------------------------------------------------------------

std::shared_ptr<PrinterHandle> handle_of(HANDLE h, bool server_ok) {
  auto p = h ? winplat::handle_get_as<PrinterHandle>(h) : nullptr;
  // A handle opened on the server itself has no printer behind it, so it passes only where the
  // caller says it accepts one.
  if (!p || (p->server && !server_ok)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

HANDLE new_printer_handle(const std::u16string& name, ACCESS_MASK access, const std::u16string& datatype,
                          const std::u16string& via) {
  auto p = std::make_shared<PrinterHandle>();
  // An empty name is what marks a handle as the server's; handle_of tests this flag.
  p->server = name.empty();
  p->name = name;
  p->via = via;
  p->access = access;
  p->datatype = datatype;
  HANDLE h = winplat::handle_insert(p);
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

// ---- packing --------------------------------------------------------------------------------

void* Packer::put(const void* data, size_t size, size_t align) {
  // Rounds the offset up to a multiple of align, which must not be zero: offset 5 with align 4
  // gives 8 / 4 * 4 = 8.
  off_ = (off_ + align - 1) / align * align;
  // With a null base_ nothing is copied but off_ still advances, so the same sequence of puts can
  // measure the space first and fill it later. The filling pass needs a buffer at least as large
  // as that count.
  void* at = base_ ? base_ + off_ : nullptr;
  if (base_ && size) std::memcpy(at, data, size);
  off_ += size;
  return at;
}

// Packs the strings each with its null, then a closing null, so an empty vector still takes one
// character.
LPWSTR Packer::multi(const std::vector<std::u16string>& v) {
  std::u16string all;
  for (const auto& s : v) {
    all += s;
    all += u'\0';
  }
  all += u'\0';
  return static_cast<LPWSTR>(put(all.data(), all.size() * 2, 2));
}

}  // namespace spool
