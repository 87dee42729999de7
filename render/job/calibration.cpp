// The printer's calibration curves for the colour library. The status monitor keeps, per user, an
// INI file "<application data>\tavrel\<six characters of the prefix>\<same six>gdism.dat" whose key
// "Filename" names the calibration file beside it; the first 1,024 bytes of that file are four
// 256-byte curves. The monitor keeps one section per printer, named as the printer is: the section
// of the job record's printer name is looked at first, then the section of its driver name (where
// a printer named like its driver, and a record without the printer's name, find theirs).
//
// The curves are read once per job, on the job's calling thread before any band worker starts, and
// kept in the job context, which every band worker copies.
#include <privateprofile.h>
#include <strsafe.h>

#include <cstring>

#include "bandend.h"
#include "sorterdc.h"
#include "statuskeys.h"

namespace {

constexpr DWORD kPrefixChars = 6;
constexpr DWORD kFileNameMax = 128;  // characters of "Filename"

// The status file's folder, with its closing backslash: <application data>\tavrel\<six>\, and the
// six characters. False when the application-data folder is unknown or the path does not fit.
bool StatusFolder(const SorterDC* dc, LPWSTR folder, DWORD count, LPWSTR six, DWORD sixCount) {
  if (!dc->wszAppData[0]) return false;
  CHAR prefix[kPrefixChars + 1] = {};
  StringCchCopyNA(prefix, ARRAYSIZE(prefix), dc->szPrefix, kPrefixChars);
  if (!EightBitToWide(prefix, six, sixCount) || !six[0]) return false;
  return SUCCEEDED(StringCchCopyW(folder, count, dc->wszAppData)) &&
         SUCCEEDED(StringCchCatW(folder, count, u"\\tavrel\\")) && SUCCEEDED(StringCchCatW(folder, count, six)) &&
         SUCCEEDED(StringCchCatW(folder, count, u"\\"));
}

// Reads the first TRC_CURVE_BYTES bytes of the file; false unless the file holds at least that many.
bool ReadCurves(LPCWSTR path, BYTE* curves) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  DWORD read = 0;
  // A shorter file would leave part of the curves unset: it counts as no calibration.
  const bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= TRC_CURVE_BYTES &&
                  ReadFile(file, curves, TRC_CURVE_BYTES, &read, nullptr) && read == TRC_CURVE_BYTES;
  CloseHandle(file);
  return ok;
}

// The curves named by "Filename" in `section` of the status file; false when the section names
// no acceptable file or the file does not hold the curves.
bool CurvesOfSection(SorterDC* dc, LPCWSTR status, LPCWSTR folder, LPCWSTR section) {
  if (!section[0]) return false;
  // One character more than a name may have, so that a longer value is seen and refused rather
  // than cut to a different name.
  WCHAR name[kFileNameMax + 2] = {};
  const DWORD length = GetPrivateProfileStringW(section, statuskeys::kFilename, u"", name, ARRAYSIZE(name), status);
  if (length > kFileNameMax) return false;
  if (!TrcFileNameAcceptable(name)) {
    if (name[0]) DbgOut("Rdr: the calibration file name of the status file is not a bare file name\n");
    return false;
  }
  WCHAR path[RENDER_PATH_MAX];
  if (FAILED(StringCchCopyW(path, RENDER_PATH_MAX, folder)) || FAILED(StringCchCatW(path, RENDER_PATH_MAX, name)))
    return false;
  return ReadCurves(path, dc->abTrcCurves);
}

bool FindCurves(SorterDC* dc) {
  WCHAR folder[RENDER_PATH_MAX], six[kPrefixChars + 1];
  if (!StatusFolder(dc, folder, RENDER_PATH_MAX, six, ARRAYSIZE(six))) return false;
  WCHAR status[RENDER_PATH_MAX];
  if (FAILED(StringCchCopyW(status, RENDER_PATH_MAX, folder)) || FAILED(StringCchCatW(status, RENDER_PATH_MAX, six)) ||
      FAILED(StringCchCatW(status, RENDER_PATH_MAX, u"gdism.dat")))
    return false;
  // The printer's name, UTF-16 inside its field (a field without its end names no printer).
  WCHAR printer[ARRAYSIZE(dc->JobInfo.szPrinterName)];
  memcpy(printer, reinterpret_cast<const BYTE*>(&dc->JobInfo) + offsetof(JobInfoBlock, szPrinterName), sizeof printer);
  bool ended = false;
  for (WCHAR c : printer) ended = ended || c == 0;
  if (!ended) printer[0] = 0;
  if (CurvesOfSection(dc, status, folder, printer)) return true;
  // The driver name: 8-bit text inside its field.
  CHAR driver8[sizeof dc->JobInfo.szDriverName + 1] = {};
  memcpy(driver8, dc->JobInfo.szDriverName, sizeof dc->JobInfo.szDriverName);
  WCHAR driver[sizeof dc->JobInfo.szDriverName + 1];
  if (!EightBitToWide(driver8, driver, ARRAYSIZE(driver))) return false;
  return CurvesOfSection(dc, status, folder, driver);
}

}  // namespace

BOOL TrcFileNameAcceptable(LPCWSTR name) { return statuskeys::IsUsableTrcName(name) ? TRUE : FALSE; }

void LoadTrcCurves(SorterDC* dc) {
  if (dc->bTrcState != TRC_NOT_READ) return;
  const DWORD start = GetTickCount();
  memset(dc->abTrcCurves, 0, sizeof dc->abTrcCurves);
  if (FindCurves(dc)) {
    dc->bTrcState = TRC_READ;
    DbgOut("open TRC file OK in render \n");
  } else {
    // Zero curves: the library takes its own.
    memset(dc->abTrcCurves, 0, sizeof dc->abTrcCurves);
    dc->bTrcState = TRC_MISSING;
    DbgOut("open TRC file failed in render \n");
  }
  DbgLogView(dc, 0, "Rdr: get trc time is  over after %d ms\n", GetTickCount() - start);
}
