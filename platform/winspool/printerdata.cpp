// Printer data: values below a printer's key, by default under its "PrinterDriverData" key.
#include "spool.h"

namespace spool {
namespace {

// Opens (or creates) a key below the printer's key. Returns 0 or an error: the printer's key
// missing gives ERROR_INVALID_HANDLE, the data key missing ERROR_FILE_NOT_FOUND.
DWORD open_data_key(HANDLE h, LPCWSTR key_name, bool create, Key* out) {
  auto p = handle_of(h);
  if (!p) return ERROR_INVALID_HANDLE;
  // An empty name is refused too, so a caller has to name a key below the printer's own.
  if (!key_name || !*key_name) return ERROR_INVALID_PARAMETER;
  Key printer;
  // Every failure here becomes ERROR_INVALID_HANDLE, a refused access as well as a missing key.
  // The create path asks for full access because its callers go on to write or delete values.
  if (open_printer_key(p->name, &printer, create ? KEY_ALL_ACCESS : KEY_READ) != 0) return ERROR_INVALID_HANDLE;
  LONG rc = create ? out->create(printer.get(), key_name) : out->open(printer.get(), key_name);
  return static_cast<DWORD>(rc);
}

}  // namespace
}  // namespace spool

using namespace spool;

EXTERN_C DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                        LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  if (!pcbNeeded) return ERROR_INVALID_PARAMETER;
  Key k;
  if (DWORD err = open_data_key(hPrinter, pKeyName, false, &k)) return err;
  DWORD type = REG_NONE;
  DWORD size = 0;
  // With no buffer this call reports only type and size, so both can be handed back even when the
  // data won't fit.
  LONG rc = RegQueryValueExW(k.get(), pValueName, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  *pcbNeeded = size;
  if (pType) *pType = type;
  // A 10-byte value with nSize 4 leaves pData untouched, sets *pcbNeeded to 10 and returns
  // ERROR_MORE_DATA. A null pData ends here too, even for an empty value.
  if (!pData || nSize < size) return ERROR_MORE_DATA;
  DWORD got = nSize;
  // got goes in as the buffer's capacity and comes back as the value's size; size and type are
  // reported again because the value may have changed since the first query.
  rc = RegQueryValueExW(k.get(), pValueName, nullptr, &type, pData, &got);
  if (rc == ERROR_MORE_DATA) {
    // Another process made the value larger in between.
    *pcbNeeded = got;
    return ERROR_MORE_DATA;
  }
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  *pcbNeeded = got;
  if (pType) *pType = type;
  return ERROR_SUCCESS;
}

EXTERN_C DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                      LPDWORD pcbNeeded) {
  return GetPrinterDataExW(hPrinter, kPrinterDriverData, pValueName, pType, pData, nSize, pcbNeeded);
}

EXTERN_C DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                        LPBYTE pData, DWORD cbData) {
  // Null data with a zero count passes and stores an empty value.
  if (!pData && cbData) return ERROR_INVALID_PARAMETER;
  Key k;
  if (DWORD err = open_data_key(hPrinter, pKeyName, true, &k)) return err;
  return static_cast<DWORD>(RegSetValueExW(k.get(), pValueName, 0, Type, pData, cbData));
}

EXTERN_C DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return SetPrinterDataExW(hPrinter, kPrinterDriverData, pValueName, Type, pData, cbData);
}

EXTERN_C DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  Key k;
  // Passing true gets write access, but also creates a missing key; the delete then finds no value
  // and returns ERROR_FILE_NOT_FOUND.
  if (DWORD err = open_data_key(hPrinter, pKeyName, true, &k)) return err;
  return static_cast<DWORD>(RegDeleteValueW(k.get(), pValueName));
}

EXTERN_C DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return DeletePrinterDataExW(hPrinter, kPrinterDriverData, pValueName);
}
