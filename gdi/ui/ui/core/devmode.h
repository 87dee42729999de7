// The print settings record: defaults, repair of a private part from outside, the field-by-field
// merge, copies between records of different sizes, and the spooler's DEVMODE conversion.
#pragma once

#include <windows.h>

#include "xpsdevmode.h"

// Default public part for a driver or device name (cut to 31 characters). S_OK, or E_FAIL
// without a record.
HRESULT FillDefaultDevmode(DEVMODEW* pdm, LPCWSTR pszName);

// Default private part: every default of the record, the favourite name and watermark name from
// the driver's language library, the 20 custom paper slots and the network adapter address as
// source-trace text. S_OK, or E_PENDING without a record.
HRESULT FillDefaultOemDev(OEMDEV* pOem, LPCWSTR pszDriverName);

// Repairs a private part that came from outside: every field outside its range gets its repair
// value, every text field ends inside its field. S_OK, or E_PENDING without a record.
HRESULT SanitizeOemDev(OEMDEV* pOem);
// The same repair of a watermark record alone (the store's records, the driver's at print time).
void SanitizeWatermark(WatermarkData& wm);

// The hardware address of the first real network adapter (Ethernet or wireless, not a VMware or
// Bluetooth one) as twelve upper-case hexadecimal digits; empty when there is none (cch >= 13).
void FillTraceTextFromAdapters(WCHAR* pszText, size_t cch);

// Takes the caller's record into the working record: validates it, merges the public fields under
// their rules and takes a valid private part whole (repaired). TRUE when accepted or when there is
// nothing to take, FALSE (working record unchanged) when rejected.
BOOL ValidateAndMergeDevmode(XPSDEVMODE* pWorking, const DEVMODEW* pIn);

// Puts a record right for the printer's model: a model without a duplex unit prints one-sided,
// so a two-sided record (from a stored record, a caller, a favourite saved for another model)
// becomes one-sided, and booklet printing, which needs both sides, goes with it.
void FitRecordToModel(DEVMODEW* pdm, OEMDEV* pOem, LPCWSTR pszDriverName);

// Merges the public fields that both records announce in dmFields, each under its rule. FALSE
// (nothing merged) when the incoming device name is empty.
BOOL MergePublicDevmodeFields(XPSDEVMODE* pWorking, const DEVMODEW* pIn);

// dmSize 192 -> 0x320, 216 -> 0x400, 224 -> 0x401, any other size -> the record's dmSpecVersion.
WORD GetSpecVersionOf(const DEVMODEW* pdm);

// Copies a record into a destination of another version: the destination keeps its header when
// its dmDriverVersion is non-zero, else takes the source's; the smaller public part is copied and
// the private part only when both have the same size (else the destination's is zeroed).
// cbDst is the size of the destination buffer: a copy whose header needs more is refused.
// Returns the bytes copied (public plus private), 0 when nothing was copied; *pcbHeader (when
// given) receives the size the destination's header asks for, also when the copy is refused.
DWORD CopyDevmodeReconcileSizes(DEVMODEW* pDst, const DEVMODEW* pSrc, DWORD cbDst, DWORD* pcbHeader = nullptr);

// Hands the working record back to a caller's output DEVMODE of cbOut bytes: whole without a
// reference record, else with the smaller public and private sizes of the two.
BOOL CopyDevmodeOut(const XPSDEVMODE* pWorking, const DEVMODEW* pReference, DEVMODEW* pOut, DWORD cbOut);

// Width and height of a paper in 600-dpi dots, with its four margins (zero).
struct PaperDots {
  LONG width;
  LONG height;
  LONG margins[4];
};
// A standard id gives its portrait size (FALSE and pOut untouched for an id that is not in the
// table); an id of 288 or more gives 4960 x 7016 unless a private part is given and the user's
// custom paper store holds that id.
BOOL GetPaperDots(const OEMDEV* pOem, int paperId, PaperDots* pOut);

// Tenths of a millimetre of a length in 600-dpi dots, rounded.
LONG DotsToTenthMm(LONG dots);

// TRUE when the user's country uses A4, FALSE for Letter (country codes 1, 2, 50..59 and
// 500..599, or a locale that cannot be read).
BOOL IsA4Country();

// The text in the OEM code page with its terminator and one more zero byte, within cbOut bytes.
// 1 when it fits; otherwise 0 with the longest prefix of whole characters that fits (still
// followed by the two zero bytes when cbOut allows).
int WideToOem(LPSTR pszOut, size_t cbOut, LPCWSTR pszText);

// The current user's name, at most 31 characters and a terminator (and at most cch - 1); an empty
// text when the name cannot be read.
void GetCurrentUserName(LPWSTR pszBuffer, size_t cch);

// The printer's driver name (DRIVER_INFO_2 through the spooler). FALSE with the last error set
// when the printer cannot be opened or its driver read.
typedef BOOL (*PFN_QUERY_PRINTER_DRIVER)(LPCWSTR pszPrinterName, LPWSTR pszDriverName, DWORD cchDriverName);
BOOL QueryPrinterDriverName(LPCWSTR pszPrinterName, LPWSTR pszDriverName, DWORD cchDriverName);

// DrvConvertDevMode, with the printer lookup that CDM_DRIVER_DEFAULT uses.
BOOL ConvertDevMode(LPCWSTR pszPrinterName, const DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode,
                    PFN_QUERY_PRINTER_DRIVER pfnQuery = QueryPrinterDriverName);
