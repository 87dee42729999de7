// Printer drivers: the driver records under Environments\Windows x64\Drivers\Version-3 and the
// printer-driver directory their files live in.
#include "spool.h"

#include <winplat/wtext.h>

namespace spool {
namespace {

// Installs a printer driver, looks one up for an open printer and reports the driver directory.
// AddPrinterDriverW fills a record from the caller's structure, puts the files in place and writes
// the record to the registry; GetPrinterDriverW goes the other way, from the printer's record to
// the driver's key to a packed structure. Records hold bare file names, and the version folder is
// put in front only when a record is packed or a file copied. No state is kept between calls: each
// reads the registry afresh.
struct DriverRecord {
  std::u16string name;
  std::u16string driver, config, data, help, monitor, datatype;
  std::vector<std::u16string> dependent;
  DWORD version = kDriverVersion;
};

DWORD read_driver(const std::u16string& name, DriverRecord* d) {
  // A backslash would make the joined path point at a deeper key, so such a name is refused before
  // the registry is opened.
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return ERROR_UNKNOWN_PRINTER_DRIVER;
  Key k;
  if (k.open(HKEY_LOCAL_MACHINE, join(kDriversKey, name)) != ERROR_SUCCESS) return ERROR_UNKNOWN_PRINTER_DRIVER;
  const KeyValues v(k.get());
  d->name = name;
  // Only a missing key is an error. A missing value leaves its field empty, and pack_driver turns
  // some of the empty ones into null pointers.
  d->driver = v.sz(u"Driver").value_or(u"");
  d->config = v.sz(u"Configuration File").value_or(u"");
  d->data = v.sz(u"Data File").value_or(u"");
  d->help = v.sz(u"Help File").value_or(u"");
  d->monitor = v.sz(u"Monitor").value_or(u"");
  d->datatype = v.sz(u"Datatype").value_or(u"");
  d->dependent = v.multi_sz(u"Dependent Files");
  d->version = v.dword(u"Version").value_or(kDriverVersion);
  return 0;
}

// Full path of a driver file in the version folder; NULL-like empty stays empty.
std::u16string in_driver_folder(const std::u16string& file) {
  return file.empty() ? file : join(kDriverVersionDirectory, file);
}

// The driver record keeps file names; a file given by a path outside the version folder is
// copied into it first, as the spooler installs a driver's files.
DWORD install_file(LPCWSTR given, std::u16string* name) {
  *name = file_part(given ? std::u16string_view(given) : std::u16string_view());
  // Equal lengths mean file_part cut nothing off. "C:\tmp\a.dll" has 12 characters against 5 for
  // "a.dll", so it goes on to the copy.
  if (!given || name->size() == winplat::wlen(given)) return 0;  // a bare name: already in place
  const std::u16string target = in_driver_folder(*name);
  const std::u16string src(given);
  if (GetFileAttributesW(src.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  WCHAR a[MAX_PATH * 2], b[MAX_PATH * 2];
  DWORD la = GetFullPathNameW(src.c_str(), MAX_PATH * 2, a, nullptr);
  DWORD lb = GetFullPathNameW(target.c_str(), MAX_PATH * 2, b, nullptr);
  // Copying a file onto itself would fail, so a source that already is the target counts as
  // installed. A result of 0 or one too long for the buffer leaves that buffer unusable, and the
  // comparison is skipped.
  if (la && lb && la < MAX_PATH * 2 && lb < MAX_PATH * 2 && winplat::equal_nocase(a, b)) return 0;
  // FALSE lets the copy replace a file of the same name left by an earlier installation.
  if (!CopyFileW(src.c_str(), target.c_str(), FALSE)) return GetLastError();
  return 0;
}

void pack_driver(Packer& p, bool write, BYTE* slot, DWORD level, const DriverRecord& d) {
  DRIVER_INFO_3W i{};
  i.cVersion = d.version;
  i.pName = p.str(d.name);
  i.pEnvironment = p.str(std::u16string(kEnvironment));
  i.pDriverPath = p.str(in_driver_folder(d.driver));
  i.pDataFile = p.str(in_driver_folder(d.data));
  i.pConfigFile = p.str(in_driver_folder(d.config));
  if (level == 3) {
    i.pHelpFile = d.help.empty() ? nullptr : p.str(in_driver_folder(d.help));
    std::vector<std::u16string> deps;
    for (const auto& f : d.dependent) deps.push_back(in_driver_folder(f));
    i.pDependentFiles = deps.empty() ? nullptr : p.multi(deps);
    i.pMonitorName = d.monitor.empty() ? nullptr : p.str(d.monitor);
    i.pDefaultDataType = d.datatype.empty() ? nullptr : p.str(d.datatype);
  }
  // DRIVER_INFO_2W has the same layout as the start of DRIVER_INFO_3W, so level 2 copies just that
  // prefix. Without write, slot is left alone and may be null.
  if (write) std::memcpy(slot, &i, level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
}

std::vector<std::u16string> split_multi(LPCWSTR list) {
  std::vector<std::u16string> out;
  if (!list) return out;
  while (*list) {
    std::u16string s(list);
    // Steps over the string and its terminator. For "a.dll\0b.dll\0\0" it moves 6 characters twice
    // and then stands on the closing null, which ends the loop.
    list += s.size() + 1;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace
}  // namespace spool

using namespace spool;

EXTERN_C BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  if (!is_local_server(pName)) return fail(ERROR_INVALID_NAME);
  if (Level != 2 && Level != 3) return fail(ERROR_INVALID_LEVEL);
  // Level 2 callers pass the shorter structure, so the members past pConfigFile may be read only
  // under the Level == 3 test below.
  auto* in = reinterpret_cast<const DRIVER_INFO_3W*>(pDriverInfo);
  if (!in || !in->pName || !*in->pName || !in->pDriverPath || !in->pDataFile || !in->pConfigFile)
    return fail(ERROR_INVALID_PARAMETER);
  if (!is_our_environment(in->pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (in->cVersion != kDriverVersion) return fail(ERROR_INVALID_PARAMETER);
  const std::u16string name(in->pName);
  if (name.find(u'\\') != std::u16string::npos || name.size() > 255) return fail(ERROR_INVALID_PARAMETER);

  ensure_folder(kDriverVersionDirectory);
  DriverRecord d;
  d.name = name;
  // Files go in before the registry is touched, so a failed copy registers nothing. The first
  // error stops further copies, but files already copied stay.
  DWORD err = install_file(in->pDriverPath, &d.driver);
  if (!err) err = install_file(in->pDataFile, &d.data);
  if (!err) err = install_file(in->pConfigFile, &d.config);
  if (Level == 3) {
    if (!err && in->pHelpFile) err = install_file(in->pHelpFile, &d.help);
    for (const auto& f : split_multi(in->pDependentFiles)) {
      std::u16string n;
      // After an error n stays empty, so the remaining names are walked without being copied or
      // recorded.
      if (!err) err = install_file(f.c_str(), &n);
      if (!n.empty()) d.dependent.push_back(n);
    }
    d.monitor = text(in->pMonitorName);
    d.datatype = text(in->pDefaultDataType);
  }
  if (err) return fail(err);

  Key k;
  bool created = false;
  LONG rc = k.create(HKEY_LOCAL_MACHINE, join(kDriversKey, name), &created);
  if (rc != ERROR_SUCCESS) return fail(static_cast<DWORD>(rc));
  HKEY h = k.get();
  // The braced list runs every setter before the loop looks at a result; the error returned is the
  // first in list order.
  for (LONG x : {set_sz(h, u"Driver", d.driver), set_sz(h, u"Configuration File", d.config),
                 set_sz(h, u"Data File", d.data), set_sz(h, u"Help File", d.help),
                 set_multi_sz(h, u"Dependent Files", d.dependent), set_sz(h, u"Monitor", d.monitor),
                 set_sz(h, u"Datatype", d.datatype), set_dword(h, u"Version", kDriverVersion)}) {
    if (x != ERROR_SUCCESS) return fail(static_cast<DWORD>(x));
  }
  k.reset();
  // A driver installed over its earlier version upgrades the printers that use it.
  if (!created) upgrade_printers(name);
  return TRUE;
}

EXTERN_C BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  if (!is_our_environment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (Level != 2 && Level != 3) return fail(ERROR_INVALID_LEVEL);
  PrinterRecord r;
  // A handle can outlive its printer, so a name that no longer resolves is reported as a deleted
  // printer.
  if (DWORD err = read_printer(p->name, &r)) return fail(err == ERROR_INVALID_PRINTER_NAME ? ERROR_PRINTER_DELETED : err);
  DriverRecord d;
  if (DWORD err = read_driver(r.driver, &d)) return fail(err);
  const size_t fixed = Level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W);
  return pack_out(
      fixed, [&](Packer& pk, bool write) { pack_driver(pk, write, pDriverInfo, Level, d); }, pDriverInfo, cbBuf,
      pcbNeeded);
}

EXTERN_C BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!is_local_server(pName)) return fail(ERROR_INVALID_NAME);
  if (!is_our_environment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  ensure_folder(kDriverVersionDirectory);
  const std::u16string dir(kDriverDirectory);
  // The answer is a bare string with no structure before it, hence a fixed size of 0 and no use
  // for the write flag.
  return pack_out(
      0, [&](Packer& pk, bool) { pk.str(dir); }, pDriverDirectory, cbBuf, pcbNeeded);
}
