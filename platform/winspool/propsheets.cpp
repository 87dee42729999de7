// The printer's own pages: printing preferences (DocumentPropertiesW with DM_IN_PROMPT,
// AdvancedDocumentPropertiesW) and device properties (PrinterProperties). As on Windows the
// spooler hands the driver's user-interface DLL's DrvDocumentPropertySheets or
// DrvDevicePropertySheets to compstui's CommonPropertySheetUIW, which calls them with the
// property sheet reasons and shows the pages they add.
#include "spool.h"

#include <winddiui.h>

namespace spool {
namespace {

typedef LONG(WINAPI* PFN_CommonPropertySheetUIW)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);

template <typename F>
F proc(HMODULE m, const char* name) {
  return m ? reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(m, name))) : nullptr;
}

// The two modules a sheet needs, released together.
struct SheetModules {
  HMODULE ui = nullptr, cpsui = nullptr;
  PFNPROPSHEETUI sheets = nullptr;
  PFN_CommonPropertySheetUIW show = nullptr;
  SheetModules(const PrinterRecord& r, const char* entry) {
    ui = load_ui_module(r);
    sheets = proc<PFNPROPSHEETUI>(ui, entry);
    if (sheets) cpsui = LoadLibraryW(u"compstui.dll");
    show = proc<PFN_CommonPropertySheetUIW>(cpsui, "CommonPropertySheetUIW");
  }
  ~SheetModules() {
    if (cpsui) FreeLibrary(cpsui);
    if (ui) FreeLibrary(ui);
  }
  bool ready() const { return sheets && show; }
};

// The caller's printer handle, or one opened for the call.
struct PrinterFor {
  HANDLE h = nullptr;
  bool own = false;
  PrinterFor(HANDLE given, const PrinterRecord& r) : h(given) {
    if (!h && OpenPrinterW(const_cast<LPWSTR>(r.name.c_str()), &h, nullptr)) own = true;
  }
  ~PrinterFor() {
    if (own) ClosePrinter(h);
  }
};

}  // namespace

LONG prompt_document(HWND owner, HANDLE printer, const PrinterRecord& r, const std::vector<BYTE>& in,
                     std::vector<BYTE>* out, DWORD mode) {
  SheetModules m(r, "DrvDocumentPropertySheets");
  if (!m.ready()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  PrinterFor p(printer, r);
  std::u16string name = r.name;
  std::vector<BYTE> input = in;
  DOCUMENTPROPERTYHEADER hdr{};
  hdr.cbSize = sizeof hdr;
  hdr.hPrinter = p.h;
  hdr.pszPrinterName = name.data();
  hdr.pdmIn = reinterpret_cast<PDEVMODEW>(input.data());
  // The driver says how large a record it writes; the sheet gets room for that much, and what
  // comes back must fit the record the caller was told to expect.
  hdr.fMode = 0;
  const LONG want = m.sheets(nullptr, reinterpret_cast<LPARAM>(&hdr));
  size_t room = in.size();
  if (want > 0 && static_cast<size_t>(want) <= kMaxDevModeBytes) room = std::max(room, static_cast<size_t>(want));
  std::vector<BYTE> edited(room, 0);
  std::memcpy(edited.data(), in.data(), in.size());
  hdr.pdmOut = reinterpret_cast<PDEVMODEW>(edited.data());
  hdr.cbOut = static_cast<DWORD>(edited.size());
  hdr.fMode = mode;
  DWORD result = CPSUI_CANCEL;
  const LONG shown = m.show(owner, m.sheets, reinterpret_cast<LPARAM>(&hdr), &result);
  if (shown < 0) {
    SetLastError(ERROR_CANCELLED);
    return -1;
  }
  if (result != CPSUI_OK) return IDCANCEL;
  size_t size = 0;
  if (!devmode_size(reinterpret_cast<const DEVMODEW*>(edited.data()), &size) || size > in.size()) {
    SetLastError(ERROR_INVALID_DATA);  // the driver gave back a record the caller has no room for
    return -1;
  }
  out->assign(edited.begin(), edited.begin() + static_cast<std::ptrdiff_t>(size));
  return IDOK;
}

}  // namespace spool

using namespace spool;

EXTERN_C LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                 PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput) {
  const LONG r = DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput,
                                     DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  return r == IDOK ? 1 : 0;
}

EXTERN_C BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter) {
  auto h = handle_of(hPrinter);
  if (!h) return FALSE;
  PrinterRecord r;
  if (DWORD err = read_printer(h->name, &r)) {
    SetLastError(err == ERROR_INVALID_PRINTER_NAME ? ERROR_PRINTER_DELETED : err);
    return FALSE;
  }
  SheetModules m(r, "DrvDevicePropertySheets");
  if (!m.ready()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::u16string name = r.name;
  DEVICEPROPERTYHEADER hdr{};
  hdr.cbSize = sizeof hdr;
  hdr.Flags = (h->access & PRINTER_ACCESS_ADMINISTER) ? 0 : DPS_NOPERMISSION;
  hdr.hPrinter = hPrinter;
  hdr.pszPrinterName = name.data();
  DWORD result = CPSUI_CANCEL;
  if (m.show(hWnd, m.sheets, reinterpret_cast<LPARAM>(&hdr), &result) < 0) {
    SetLastError(ERROR_CANCELLED);
    return FALSE;
  }
  return TRUE;
}
