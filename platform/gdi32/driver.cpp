// Graphics DLLs of printer drivers: loaded by the path the spooler's driver record names, asked
// whether they run in user mode, enabled once, and shared by every device context that uses them
// until the last one goes.
#include "gdi_private.h"

#include <winplat/gdi.h>
#include <winplat/wtext.h>

#include <map>

namespace gdi {
namespace {

// Held across loading and enabling a DLL and across disabling and freeing it, so that a DLL is
// never enabled again while it is still being taken down.
std::mutex& drivers_lock() {
  static std::mutex m;
  return m;
}
std::map<std::u16string, DriverModule*>& drivers() {
  static auto* m = new std::map<std::u16string, DriverModule*>;
  return *m;
}

template <class F>
F proc(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(m, name)));
}

// The hooks GDI cannot do without.
constexpr ULONG kRequired[] = {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV,
                               INDEX_DrvEnableSurface, INDEX_DrvDisableSurface};

// The table the driver returns is read once; its entries are checked, since it comes from the
// driver (an index out of range is ignored, as is a null function).
bool take_table(const DRVENABLEDATA& ded, DriverModule* d) {
  if (ded.c && !ded.pdrvfn) return false;
  // A table larger than every index there is cannot be right.
  if (ded.c > 4 * (INDEX_LAST + 1)) return false;
  for (ULONG i = 0; i < ded.c; ++i) {
    const DRVFN& f = ded.pdrvfn[i];
    if (f.iFunc <= INDEX_LAST && f.pfn) d->fn[f.iFunc] = f.pfn;
  }
  for (ULONG index : kRequired)
    if (!d->has(index)) return false;
  return true;
}

}  // namespace

DriverModule* acquire_driver(const std::u16string& path) {
  std::u16string key;
  for (char16_t c : path) key += winplat::upcase(c == u'/' ? u'\\' : c);
  std::lock_guard<std::mutex> g(drivers_lock());
  auto it = drivers().find(key);
  if (it != drivers().end()) {
    ++it->second->users;
    return it->second;
  }
  HMODULE m = LoadLibraryW(path.c_str());
  if (!m) return nullptr;
  auto fail = [m](DWORD error) -> DriverModule* {
    FreeLibrary(m);
    SetLastError(error);
    return nullptr;
  };
  // A driver that reports itself runs in user mode; one that says it does not cannot be run,
  // since there is no kernel-mode engine here. A driver without the entry is taken as it is.
  if (auto query = proc<PFN_DrvQueryDriverInfo>(m, "DrvQueryDriverInfo")) {
    DWORD user_mode = 0, needed = 0;
    if (!query(DRVQUERY_USERMODE, &user_mode, sizeof user_mode, &needed) || !user_mode)
      return fail(ERROR_BAD_DRIVER);
  }
  auto enable = proc<PFN_DrvEnableDriver>(m, "DrvEnableDriver");
  if (!enable) return fail(ERROR_PROC_NOT_FOUND);
  DRVENABLEDATA ded{};
  auto* d = new DriverModule;
  d->key = key;
  d->path = path;
  d->module = m;
  if (!enable(kEngineVersion, sizeof(DRVENABLEDATA), &ded)) {
    delete d;
    return fail(ERROR_BAD_DRIVER);
  }
  d->version = ded.iDriverVersion;
  if (ded.iDriverVersion < DDI_DRIVER_VERSION_NT4 || !take_table(ded, d)) {
    // Enabled, so it is told it is going away before it is freed.
    if (auto disable = proc<PFN_DrvDisableDriver>(m, "DrvDisableDriver")) disable();
    delete d;
    return fail(ERROR_BAD_DRIVER);
  }
  d->users = 1;
  drivers()[key] = d;
  return d;
}

void release_driver(DriverModule* d) {
  if (!d) return;
  std::lock_guard<std::mutex> g(drivers_lock());
  if (--d->users > 0) return;
  drivers().erase(d->key);
  if (auto disable = d->get<PFN_DrvDisableDriver>(INDEX_DrvDisableDriver)) {
    disable();
  } else if (auto exported = proc<PFN_DrvDisableDriver>(d->module, "DrvDisableDriver")) {
    exported();
  }
  FreeLibrary(d->module);
  delete d;
}

}  // namespace gdi

namespace winplat {

size_t loaded_printer_driver_count() {
  std::lock_guard<std::mutex> g(gdi::drivers_lock());
  return gdi::drivers().size();
}

}  // namespace winplat
