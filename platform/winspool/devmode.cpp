// Device modes of printers: the default a printer keeps, and DocumentProperties.
#include "spool.h"

#include <winddiui.h>
#include <winplat/wtext.h>

#include <algorithm>

namespace spool {
namespace {

// The record the printer driver's user-interface DLL gives for a printer.
//
// The spooler asks the driver's interface DLL ("Configuration File" of the driver record) for its
// default through DrvConvertDevMode with CDM_DRIVER_DEFAULT, as it does for a printer that keeps
// no default of its own. A DLL that cannot be loaded, lacks the entry point or refuses leaves the
// spooler's own public record. The driver's pages (DM_IN_PROMPT) are shown by propsheets.cpp.
typedef BOOL(WINAPI* PFN_DrvConvertDevMode)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);

bool devmode_from_driver(const PrinterRecord& r, std::vector<BYTE>* out) {
  HMODULE ui = load_ui_module(r);
  if (!ui) return false;
  bool ok = false;
  auto convert = reinterpret_cast<PFN_DrvConvertDevMode>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(ui, "DrvConvertDevMode")));
  if (convert) {
    std::u16string name = r.name;
    LONG size = 0;
    convert(name.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT);
    // The record must at least hold a public part whose sizes it vouches for.
    if (size >= static_cast<LONG>(offsetof(DEVMODEW, dmFields) + 4) && static_cast<size_t>(size) <= kMaxDevModeBytes) {
      std::vector<BYTE> dm(static_cast<size_t>(size));
      LONG cb = size;
      size_t vouched = 0;
      if (convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), &cb, CDM_DRIVER_DEFAULT) &&
          devmode_size(reinterpret_cast<const DEVMODEW*>(dm.data()), &vouched) && vouched <= dm.size()) {
        dm.resize(vouched);
        *out = std::move(dm);
        ok = true;
      }
    }
  }
  FreeLibrary(ui);
  return ok;
}

// The public record the spooler gives when the driver gives none: what every printer has.
std::vector<BYTE> spooler_default(const PrinterRecord& r) {
  DEVMODEW dm{};
  winplat::wcopy(dm.dmDeviceName, CCHDEVICENAME, r.name);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmDriverVersion = 0;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = 0;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmScale = 100;
  dm.dmCopies = 1;
  dm.dmDefaultSource = DMBIN_AUTO;
  dm.dmPrintQuality = 600;
  dm.dmYResolution = 600;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmDuplex = DMDUP_SIMPLEX;
  dm.dmCollate = DMCOLLATE_FALSE;
  winplat::wcopy(dm.dmFormName, CCHFORMNAME, u"A4");
  const BYTE* b = reinterpret_cast<const BYTE*>(&dm);
  return std::vector<BYTE>(b, b + sizeof dm);
}

// The public fields a caller's record may change, by their dmFields flag.
struct PublicField {
  DWORD flag;
  size_t offset;
  size_t size;
};
constexpr PublicField kFields[] = {
    {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation), 2},
    {DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize), 2},
    {DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperLength), 2},
    {DM_PAPERWIDTH, offsetof(DEVMODEW, dmPaperWidth), 2},
    {DM_SCALE, offsetof(DEVMODEW, dmScale), 2},
    {DM_COPIES, offsetof(DEVMODEW, dmCopies), 2},
    {DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource), 2},
    {DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality), 2},
    {DM_COLOR, offsetof(DEVMODEW, dmColor), 2},
    {DM_DUPLEX, offsetof(DEVMODEW, dmDuplex), 2},
    {DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution), 2},
    {DM_TTOPTION, offsetof(DEVMODEW, dmTTOption), 2},
    {DM_COLLATE, offsetof(DEVMODEW, dmCollate), 2},
    {DM_FORMNAME, offsetof(DEVMODEW, dmFormName), sizeof(WCHAR) * CCHFORMNAME},
    {DM_LOGPIXELS, offsetof(DEVMODEW, dmLogPixels), 2},
    {DM_NUP, offsetof(DEVMODEW, dmNup), 4},
    {DM_ICMMETHOD, offsetof(DEVMODEW, dmICMMethod), 4},
    {DM_ICMINTENT, offsetof(DEVMODEW, dmICMIntent), 4},
    {DM_MEDIATYPE, offsetof(DEVMODEW, dmMediaType), 4},
    {DM_DITHERTYPE, offsetof(DEVMODEW, dmDitherType), 4},
};

WORD word_at(const std::vector<BYTE>& v, size_t off) {
  WORD w;
  std::memcpy(&w, v.data() + off, 2);
  return w;
}

// Merges the fields the caller's record names into base (a whole record of this printer). The
// driver part is taken only from a record of the same driver version and size.
void merge(std::vector<BYTE>* base, const DEVMODEW* in) {
  const BYTE* src = reinterpret_cast<const BYTE*>(in);
  const WORD base_size = word_at(*base, offsetof(DEVMODEW, dmSize));
  DWORD fields;
  std::memcpy(&fields, base->data() + offsetof(DEVMODEW, dmFields), 4);
  for (const auto& f : kFields) {
    if (!(in->dmFields & f.flag)) continue;
    if (f.offset + f.size > in->dmSize || f.offset + f.size > base_size) continue;
    std::memcpy(base->data() + f.offset, src + f.offset, f.size);
    fields |= f.flag;
  }
  std::memcpy(base->data() + offsetof(DEVMODEW, dmFields), &fields, 4);
  const WORD extra = word_at(*base, offsetof(DEVMODEW, dmDriverExtra));
  if (extra && in->dmDriverExtra == extra && in->dmDriverVersion == word_at(*base, offsetof(DEVMODEW, dmDriverVersion)))
    std::memcpy(base->data() + base_size, src + in->dmSize, extra);
}

}  // namespace

HMODULE load_ui_module(const PrinterRecord& r) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(r.name.c_str()), &printer, nullptr)) return nullptr;
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  const bool have_driver = needed >= sizeof(DRIVER_INFO_2W) &&
                           GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed);
  ClosePrinter(printer);
  if (!have_driver) return nullptr;
  const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  if (!di->pConfigFile || !*di->pConfigFile) return nullptr;
  return LoadLibraryW(di->pConfigFile);
}

bool devmode_size(const DEVMODEW* dm, size_t* size) {
  if (!dm) return false;
  // The public part reaches at least the field flags, and is no larger than this version's.
  if (dm->dmSize < offsetof(DEVMODEW, dmFields) + 4 || dm->dmSize > sizeof(DEVMODEW)) return false;
  const size_t total = static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
  if (total > kMaxDevModeBytes) return false;
  *size = total;
  return true;
}

std::vector<BYTE> printer_devmode(const PrinterRecord& r) {
  if (!r.devmode.empty()) return r.devmode;
  std::vector<BYTE> dm;
  if (devmode_from_driver(r, &dm)) return dm;
  return spooler_default(r);
}

}  // namespace spool

using namespace spool;

EXTERN_C LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                         PDEVMODEW pDevModeInput, DWORD fMode) {
  PrinterRecord r;
  DWORD err = 0;
  if (hPrinter) {
    auto p = handle_of(hPrinter);
    if (!p) return -1;
    err = read_printer(p->name, &r);
    if (err == ERROR_INVALID_PRINTER_NAME) err = ERROR_PRINTER_DELETED;
  } else if (pDeviceName) {
    err = read_printer(pDeviceName, &r);
  } else {
    err = ERROR_INVALID_HANDLE;
  }
  if (err) {
    SetLastError(err);
    return -1;
  }
  std::vector<BYTE> dm = printer_devmode(r);
  if (fMode == 0) return static_cast<LONG>(dm.size());
  if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
    size_t in_size = 0;
    if (!devmode_size(pDevModeInput, &in_size)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    merge(&dm, pDevModeInput);
  }
  if (fMode & DM_IN_PROMPT) {
    if ((fMode & DM_OUT_BUFFER) && !pDevModeOutput) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    // The driver's sheet edits a copy; the caller's buffer changes only when the user says OK.
    std::vector<BYTE> out = dm;
    const LONG answer = prompt_document(hWnd, hPrinter, r, dm, &out, fMode);
    if (answer == IDOK && (fMode & DM_OUT_BUFFER)) std::memmove(pDevModeOutput, out.data(), out.size());
    return answer;
  }
  if (fMode & DM_OUT_BUFFER) {
    if (!pDevModeOutput) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    std::memmove(pDevModeOutput, dm.data(), dm.size());
  }
  return 1;  // IDOK
}
