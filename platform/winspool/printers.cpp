// Printers: opening, adding, deleting, enumerating, reading and changing them, and the default
// printer.
#include "spool.h"

#include <winddiui.h>

#include <winplat/wtext.h>

namespace spool {
namespace {

bool is_raw(std::u16string_view datatype) { return winplat::equal_nocase(datatype, kRaw); }

// The printer's attributes as callers see them: PRINTER_ATTRIBUTE_DEFAULT follows the user's
// default printer rather than the stored value.
DWORD visible_attributes(const PrinterRecord& r, const std::u16string& default_name) {
  DWORD a = r.attributes & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_DEFAULT);
  if (!default_name.empty() && winplat::equal_nocase(default_name, r.name)) a |= PRINTER_ATTRIBUTE_DEFAULT;
  return a;
}

// The device mode a level 2 record carries (printer_devmode), asked for once per call: the
// driver builds it afresh each time, and the pass that measures and the pass that writes must
// place the same record.
std::vector<BYTE> devmode_for_level(DWORD level, const PrinterRecord& r) {
  return level == 2 ? printer_devmode(r) : std::vector<BYTE>();
}

// A printer as a caller sees it: its record and, for one reached through a connection, the
// "\\server" it is reached through (empty for a local printer).
struct SeenPrinter {
  std::u16string via;
  PrinterRecord record;
  DWORD jobs = 0;  // the jobs in its queue, for a level 2 record
  std::u16string name() const { return via.empty() ? record.name : via + u"\\" + record.name; }
  DWORD attributes(const std::u16string& default_name) const {
    if (via.empty()) return visible_attributes(record, default_name);
    const DWORD local = PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_LOCAL;
    return (record.attributes & ~local) | PRINTER_ATTRIBUTE_NETWORK;
  }
};

// Places one record of the given level at slot; writes only when write is set. dm is the device
// mode of a level 2 record.
void pack_printer(Packer& p, bool write, BYTE* slot, DWORD level, const SeenPrinter& seen,
                  const std::u16string& default_name, const std::vector<BYTE>& dm) {
  const PrinterRecord& r = seen.record;
  const std::u16string name = seen.name();
  switch (level) {
    case 1: {
      PRINTER_INFO_1W i{};
      i.Flags = PRINTER_ENUM_ICON8;
      i.pDescription = p.str(name + u"," + r.driver + u"," + r.location.value_or(u""));
      i.pName = p.str(name);
      i.pComment = p.str(r.comment.value_or(u""));
      if (write) std::memcpy(slot, &i, sizeof i);
      break;
    }
    case 2: {
      PRINTER_INFO_2W i{};
      i.pServerName = seen.via.empty() ? nullptr : p.str(seen.via);  // none for a local printer
      i.pPrinterName = p.str(name);
      i.pShareName = p.str(r.share);
      i.pPortName = p.str(r.port);
      i.pDriverName = p.str(r.driver);
      i.pComment = p.str(r.comment);
      i.pLocation = p.str(r.location);
      i.pDevMode = dm.empty() ? nullptr : static_cast<LPDEVMODEW>(p.blob(dm.data(), dm.size(), 8));
      i.pSepFile = p.str(r.sepfile);
      i.pPrintProcessor = p.str(r.processor);
      i.pDatatype = p.str(r.datatype);
      i.pParameters = p.str(r.parameters);
      i.pSecurityDescriptor = nullptr;
      i.Attributes = seen.attributes(default_name);
      i.Priority = r.priority;
      i.DefaultPriority = r.default_priority;
      i.StartTime = r.start_time;
      i.UntilTime = r.until_time;
      i.Status = r.status;
      i.cJobs = seen.jobs;
      i.AveragePPM = 0;
      if (write) std::memcpy(slot, &i, sizeof i);
      break;
    }
    case 4: {
      PRINTER_INFO_4W i{};
      i.pPrinterName = p.str(name);
      i.pServerName = seen.via.empty() ? nullptr : p.str(seen.via);
      i.Attributes = seen.attributes(default_name);
      if (write) std::memcpy(slot, &i, sizeof i);
      break;
    }
  }
}

size_t record_size(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
  }
  return 0;
}

// The record behind a printer handle; a printer deleted since the handle was opened gives
// ERROR_PRINTER_DELETED.
DWORD read_for_handle(const PrinterHandle& h, PrinterRecord* r) {
  DWORD err = read_printer(h.name, r);
  return err == ERROR_INVALID_PRINTER_NAME ? ERROR_PRINTER_DELETED : err;
}

// Makes the first printer the default when the user has none, as Windows does.
void choose_default_if_none() {
  if (!default_printer().empty()) return;
  for (const auto& n : printer_names()) {
    PrinterRecord r;
    if (read_printer(n, &r) == 0) {
      set_default_printer(&r);
      return;
    }
  }
  set_default_printer(nullptr);
}

bool driver_installed(const std::u16string& driver) {
  if (driver.empty() || driver.find(u'\\') != std::u16string::npos) return false;
  Key k;
  return k.open(HKEY_LOCAL_MACHINE, join(kDriversKey, driver)) == ERROR_SUCCESS;
}

// Checks a caller's device mode and copies it; false for a record whose sizes cannot be right.
bool copy_devmode(const DEVMODEW* dm, std::vector<BYTE>* out) {
  size_t size = 0;
  if (!devmode_size(dm, &size)) return false;
  out->assign(reinterpret_cast<const BYTE*>(dm), reinterpret_cast<const BYTE*>(dm) + size);
  return true;
}

// Strips "\\thismachine\" from a printer name; false for a printer on another machine.
bool local_printer_name(std::u16string_view full, std::u16string* name) {
  if (full.size() >= 2 && full[0] == u'\\' && full[1] == u'\\') {
    size_t slash = full.find(u'\\', 2);
    if (slash == std::u16string_view::npos) return false;
    const std::u16string server(full.substr(0, slash));
    if (!is_local_server(server.c_str())) return false;
    full = full.substr(slash + 1);
  }
  *name = std::u16string(full);
  return true;
}

// Connections are the user's, kept as Windows keeps them: a key ",,server,printer" under
// "Printers\Connections". Other machines are reached only through a connection, and every one of
// them shares the printers of this machine's store under their own names.
constexpr const char16_t* kConnectionsKey = u"Printers\\Connections";

struct RemoteName {
  std::u16string server;  // "\\server"
  std::u16string printer;
  std::u16string key() const { return u",," + server.substr(2) + u"," + printer; }
};

// Splits "\\server\printer" where the server is another machine; false for anything else.
bool remote_printer_name(LPCWSTR full, RemoteName* out) {
  if (!full) return false;
  const std::u16string_view n(full);
  if (n.size() < 3 || n[0] != u'\\' || n[1] != u'\\') return false;
  const size_t slash = n.find(u'\\', 2);
  if (slash == std::u16string_view::npos || slash == 2 || slash + 1 == n.size()) return false;
  out->server = std::u16string(n.substr(0, slash));
  out->printer = std::u16string(n.substr(slash + 1));
  if (out->server.find(u',') != std::u16string::npos || !valid_printer_name(out->printer.c_str())) return false;
  return !is_local_server(out->server.c_str());
}

bool has_connection(const RemoteName& r) {
  Key k;
  return k.open(HKEY_CURRENT_USER, join(kConnectionsKey, r.key())) == ERROR_SUCCESS;
}

// The user's connections whose printer is still there.
std::vector<SeenPrinter> connected_printers() {
  Key k;
  if (k.open(HKEY_CURRENT_USER, kConnectionsKey) != ERROR_SUCCESS) return {};
  std::vector<SeenPrinter> out;
  for (const auto& key : subkeys(k.get())) {
    const size_t comma = key.find(u',', 2);
    if (key.compare(0, 2, u",,") != 0 || comma == std::u16string::npos) continue;
    SeenPrinter seen;
    seen.via = u"\\\\" + key.substr(2, comma - 2);
    if (read_printer(key.substr(comma + 1), &seen.record) == 0) out.push_back(std::move(seen));
  }
  return out;
}

// What a level-2 record sets of a printer beyond its name, port, driver and device mode: the
// texts, the attributes (always a local printer; "default" is acted on, not kept), the priority
// (none given keeps the one it has) and the times.
void take_settings(const PRINTER_INFO_2W* in, PrinterRecord* r) {
  r->share = opt_text(in->pShareName);
  r->comment = opt_text(in->pComment);
  r->location = opt_text(in->pLocation);
  r->sepfile = opt_text(in->pSepFile);
  r->parameters = opt_text(in->pParameters);
  r->attributes = (in->Attributes & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_DEFAULT)) | PRINTER_ATTRIBUTE_LOCAL;
  if (in->Priority) r->priority = in->Priority;
  r->default_priority = in->DefaultPriority;
  r->start_time = in->StartTime;
  r->until_time = in->UntilTime;
}

}  // namespace
}  // namespace spool

using namespace spool;

EXTERN_C BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!phPrinter) return fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  std::u16string datatype;
  if (pDefault && pDefault->pDatatype && *pDefault->pDatatype) {
    if (!is_raw(pDefault->pDatatype)) return fail(ERROR_INVALID_DATATYPE);
    datatype = pDefault->pDatatype;
  }
  const ACCESS_MASK access = pDefault ? pDefault->DesiredAccess : 0;
  bool xcv_port = false;
  std::u16string xcv_object;
  if (xcv_request(pPrinterName, &xcv_port, &xcv_object)) {
    HANDLE h = new_printer_handle(pPrinterName, access, datatype);
    if (!h) return FALSE;
    if (DWORD err = open_xcv(xcv_port, xcv_object, access, handle_of(h).get())) {
      winplat::handle_close(h);
      return fail(err);
    }
    *phPrinter = h;
    return TRUE;
  }
  if (is_local_server(pPrinterName)) {
    HANDLE h = new_printer_handle(u"", access, datatype);
    if (!h) return FALSE;
    *phPrinter = h;
    return TRUE;
  }
  std::u16string name, via;
  RemoteName remote;
  if (remote_printer_name(pPrinterName, &remote) && has_connection(remote)) {
    name = remote.printer;
    via = remote.server;
  } else if (!local_printer_name(pPrinterName, &name)) {
    return fail(ERROR_INVALID_PRINTER_NAME);
  }
  PrinterRecord r;
  if (DWORD err = read_printer(name, &r)) return fail(err);
  HANDLE h = new_printer_handle(r.name, access, datatype, via);
  if (!h) return FALSE;
  *phPrinter = h;
  return TRUE;
}

EXTERN_C BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  auto p = handle_of(hPrinter, true);
  if (!p) return FALSE;
  {
    // A job still open when its handle closes never reaches the printer.
    std::lock_guard<std::mutex> g(p->lock);
    p->job.reset();
    close_xcv(p.get());
  }
  winplat::handle_close(hPrinter);
  return TRUE;
}

EXTERN_C HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (!is_local_server(pName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  auto* in = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  DWORD err = 0;
  PrinterRecord r;
  std::u16string processor;
  if (!in || !in->pPrinterName || !in->pPortName || !in->pDriverName || !in->pPrintProcessor) {
    err = ERROR_INVALID_PARAMETER;
  } else if (!valid_printer_name(in->pPrinterName)) {
    err = ERROR_INVALID_PRINTER_NAME;
  } else if (!port_exists(in->pPortName)) {
    err = ERROR_UNKNOWN_PORT;
  } else if (!driver_installed(in->pDriverName)) {
    err = ERROR_UNKNOWN_PRINTER_DRIVER;
  } else if (!find_processor(in->pPrintProcessor, &processor)) {
    err = ERROR_UNKNOWN_PRINTPROCESSOR;
  } else if (in->pDatatype && *in->pDatatype && !is_raw(in->pDatatype)) {
    err = ERROR_INVALID_DATATYPE;
  } else if (in->pDevMode && !copy_devmode(in->pDevMode, &r.devmode)) {
    err = ERROR_INVALID_PARAMETER;
  }
  if (err) {
    SetLastError(err);
    return nullptr;
  }
  r.name = in->pPrinterName;
  r.port = in->pPortName;
  r.driver = in->pDriverName;
  r.processor = processor;
  r.datatype = kRaw;
  r.priority = 1;
  take_settings(in, &r);
  r.status = 0;

  Key printers;
  if (LONG rc = printers.create(HKEY_LOCAL_MACHINE, kPrintersKey)) {
    SetLastError(static_cast<DWORD>(rc));
    return nullptr;
  }
  Key k;
  bool created = false;
  if (LONG rc = k.create(printers.get(), r.name, &created)) {
    SetLastError(static_cast<DWORD>(rc));
    return nullptr;
  }
  if (!created) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  Key data;
  LONG rc = write_printer_values(k.get(), r);
  if (rc == ERROR_SUCCESS) rc = data.create(k.get(), kPrinterDriverData);
  if (rc != ERROR_SUCCESS) {
    k.reset();
    RegDeleteTreeW(printers.get(), r.name.c_str());
    RegDeleteKeyW(printers.get(), r.name.c_str());
    SetLastError(static_cast<DWORD>(rc));
    return nullptr;
  }
  if (in->Attributes & PRINTER_ATTRIBUTE_DEFAULT) set_default_printer(&r);
  else choose_default_if_none();
  k.reset();
  data.reset();
  // The driver prepares the new printer once the spooler has made it.
  printer_event(r, PRINTER_EVENT_INITIALIZE);
  return new_printer_handle(r.name, PRINTER_ALL_ACCESS, u"");
}

EXTERN_C BOOL WINAPI AddPrinterConnectionW(LPWSTR pName) {
  RemoteName remote;
  PrinterRecord r;
  if (!remote_printer_name(pName, &remote) || read_printer(remote.printer, &r) != 0) {
    return fail(ERROR_INVALID_PRINTER_NAME);
  }
  remote.printer = r.name;  // kept as the server names it
  Key k;
  // Connecting again to a printer already connected succeeds and leaves one connection.
  LONG rc = k.create(HKEY_CURRENT_USER, join(kConnectionsKey, remote.key()));
  return rc == ERROR_SUCCESS ? TRUE : fail(static_cast<DWORD>(rc));
}

EXTERN_C BOOL WINAPI DeletePrinterConnectionW(LPWSTR pName) {
  RemoteName remote;
  if (!remote_printer_name(pName, &remote) || !has_connection(remote)) return fail(ERROR_INVALID_PRINTER_NAME);
  Key k;
  if (LONG rc = k.open(HKEY_CURRENT_USER, kConnectionsKey, KEY_ALL_ACCESS)) return fail(static_cast<DWORD>(rc));
  const LONG rc = RegDeleteTreeW(k.get(), remote.key().c_str());
  return rc == ERROR_SUCCESS ? TRUE : fail(static_cast<DWORD>(rc));
}

EXTERN_C BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  Key printers;
  if (printers.open(HKEY_LOCAL_MACHINE, kPrintersKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) {
    return fail(ERROR_PRINTER_DELETED);
  }
  Key k;
  if (k.open(printers.get(), p->name) != ERROR_SUCCESS) return fail(ERROR_PRINTER_DELETED);
  k.reset();
  // The driver's DLL is found through the printer, so before the printer goes.
  PrinterRecord r;
  HMODULE ui = read_printer(p->name, &r) == 0 ? load_ui_module(r) : nullptr;
  const bool was_default = winplat::equal_nocase(default_printer(), p->name);
  purge_jobs(p->name);
  LONG rc = RegDeleteTreeW(printers.get(), p->name.c_str());
  RegDeleteKeyW(printers.get(), p->name.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
    if (ui) FreeLibrary(ui);
    return fail(static_cast<DWORD>(rc));
  }
  if (was_default) {
    set_default_printer(nullptr);
    choose_default_if_none();
  }
  // The driver hears of the deletion once it is done.
  if (ui) {
    printer_event(ui, r.name, PRINTER_EVENT_DELETE);
    FreeLibrary(ui);
  }
  return TRUE;
}

EXTERN_C BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  if (!record_size(Level)) return fail(ERROR_INVALID_LEVEL);
  SeenPrinter seen{p->via, {}};
  const PrinterRecord& r = seen.record;
  if (DWORD err = read_for_handle(*p, &seen.record)) return fail(err);
  if (Level == 2) seen.jobs = job_count(queued_jobs(r.name), r.name);
  const std::u16string def = default_printer();
  const std::vector<BYTE> dm = devmode_for_level(Level, r);
  const BOOL ok = pack_out(
      record_size(Level), [&](Packer& pk, bool write) { pack_printer(pk, write, pPrinter, Level, seen, def, dm); },
      pPrinter, cbBuf, pcbNeeded);
  if (ok && Level == 2 && r.devmode.empty()) {
    std::lock_guard<std::mutex> g(p->lock);
    p->given_default = dm;
  }
  return ok;
}

EXTERN_C BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                   LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcReturned || !pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (!record_size(Level)) return fail(ERROR_INVALID_LEVEL);
  std::vector<SeenPrinter> list;
  const std::u16string def = default_printer();
  if ((Flags & PRINTER_ENUM_NAME) && !is_local_server(Name)) return fail(ERROR_INVALID_NAME);
  if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) {
    for (const auto& n : printer_names()) {
      SeenPrinter seen;
      if (read_printer(n, &seen.record) == 0) list.push_back(std::move(seen));
    }
  } else if ((Flags & PRINTER_ENUM_DEFAULT) && !def.empty()) {
    SeenPrinter seen;
    if (read_printer(def, &seen.record) == 0) list.push_back(std::move(seen));
  }
  if (Flags & PRINTER_ENUM_CONNECTIONS) {
    for (SeenPrinter& seen : connected_printers()) list.push_back(std::move(seen));
  }
  if (Level == 2) {
    const std::vector<QueuedJob> jobs = queued_jobs();
    for (SeenPrinter& seen : list) seen.jobs = job_count(jobs, seen.record.name);
  }
  const size_t each = record_size(Level);
  std::vector<std::vector<BYTE>> devmodes;
  for (const SeenPrinter& seen : list) devmodes.push_back(devmode_for_level(Level, seen.record));
  BOOL ok = pack_out(
      each * list.size(),
      [&](Packer& pk, bool write) {
        for (size_t i = 0; i < list.size(); ++i)
          pack_printer(pk, write, pPrinterEnum ? pPrinterEnum + i * each : nullptr, Level, list[i], def, devmodes[i]);
      },
      pPrinterEnum, cbBuf, pcbNeeded);
  if (ok) *pcReturned = static_cast<DWORD>(list.size());
  return ok;
}

EXTERN_C BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  Key k;
  if (DWORD err = open_printer_key(p->name, &k, KEY_ALL_ACCESS)) {
    return fail(err == ERROR_INVALID_PRINTER_NAME ? ERROR_PRINTER_DELETED : err);
  }
  PrinterRecord r;
  if (DWORD err = read_for_handle(*p, &r)) return fail(err);

  if (Level == 0) {
    switch (Command) {
      case PRINTER_CONTROL_PAUSE: r.status |= PRINTER_STATUS_PAUSED; break;
      case PRINTER_CONTROL_RESUME: r.status &= ~static_cast<DWORD>(PRINTER_STATUS_PAUSED); break;
      case PRINTER_CONTROL_PURGE: break;
      case PRINTER_CONTROL_SET_STATUS: {
        // The new status travels in the pointer argument itself.
        const DWORD status = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pPrinter));
        if (status & (PRINTER_STATUS_PAUSED | PRINTER_STATUS_PENDING_DELETION)) return fail(ERROR_INVALID_PARAMETER);
        r.status = (r.status & PRINTER_STATUS_PAUSED) | status;
        break;
      }
      default: return fail(ERROR_INVALID_PRINTER_COMMAND);
    }
    if (Command != PRINTER_CONTROL_SET_STATUS && pPrinter) return fail(ERROR_INVALID_PARAMETER);
    LONG rc = set_dword(k.get(), u"Status", r.status);
    if (rc != ERROR_SUCCESS) return fail(static_cast<DWORD>(rc));
    k.reset();
    if (Command == PRINTER_CONTROL_PURGE) purge_jobs(r.name);
    if (Command == PRINTER_CONTROL_RESUME) deliver_waiting_jobs(r.name);
    return TRUE;
  }
  if (Command != 0) return fail(ERROR_INVALID_PARAMETER);
  if (Level != 2) return fail(ERROR_INVALID_LEVEL);
  auto* in = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  if (!in) return fail(ERROR_INVALID_PARAMETER);
  // Renaming a printer is not offered: its name is the name of its key.
  if (in->pPrinterName && !winplat::equal_nocase(in->pPrinterName, r.name)) return fail(ERROR_NOT_SUPPORTED);
  if (in->pPortName) {
    if (!port_exists(in->pPortName)) return fail(ERROR_UNKNOWN_PORT);
    r.port = in->pPortName;
  }
  if (in->pDriverName) {
    if (!driver_installed(in->pDriverName)) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    r.driver = in->pDriverName;
  }
  if (in->pPrintProcessor && !find_processor(in->pPrintProcessor, &r.processor))
    return fail(ERROR_UNKNOWN_PRINTPROCESSOR);
  if (in->pDatatype && *in->pDatatype && !is_raw(in->pDatatype)) return fail(ERROR_INVALID_DATATYPE);
  if (in->pDevMode) {
    std::vector<BYTE> dm;
    if (!copy_devmode(in->pDevMode, &dm)) return fail(ERROR_INVALID_PARAMETER);
    // A printer that keeps no record of its own follows its driver's default: the default that
    // GetPrinter gave through this handle, handed back unchanged, leaves it so.
    bool given_back = false;
    if (r.devmode.empty()) {
      std::lock_guard<std::mutex> g(p->lock);
      given_back = !p->given_default.empty() && dm == p->given_default;
    }
    if (!given_back) r.devmode = std::move(dm);
  }
  take_settings(in, &r);
  LONG rc = write_printer_values(k.get(), r);
  if (rc != ERROR_SUCCESS) return fail(static_cast<DWORD>(rc));
  k.reset();
  if (in->Attributes & PRINTER_ATTRIBUTE_DEFAULT) set_default_printer(&r);
  // A printer brought back online prints what waited for it.
  deliver_waiting_jobs(r.name);
  return TRUE;
}

EXTERN_C BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  if (!pcchBuffer) return fail(ERROR_INVALID_PARAMETER);
  const std::u16string def = default_printer();
  if (def.empty()) return fail(ERROR_FILE_NOT_FOUND);
  const DWORD need = static_cast<DWORD>(def.size() + 1);
  if (!pszBuffer || *pcchBuffer < need) {
    *pcchBuffer = need;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(pszBuffer, def.c_str(), need * 2);
  *pcchBuffer = need;
  return TRUE;
}

EXTERN_C BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter) {
  if (!pszPrinter || !*pszPrinter) {
    choose_default_if_none();
    return TRUE;
  }
  std::u16string name(pszPrinter);
  name.resize(std::min(name.size(), name.find(u',')));  // "name,winspool,port" names it too
  PrinterRecord r;
  if (read_printer(name, &r) != 0) return fail(ERROR_INVALID_PRINTER_NAME);
  set_default_printer(&r);
  return TRUE;
}
