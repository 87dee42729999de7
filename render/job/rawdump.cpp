// The raw-plane debug files of DebugOpt bit 4: the band planes of the page, uncoded in
// "UnCompress.raw" and word coded in "QZVCompress.raw", so that a coder's input and output can be
// looked at side by side. They are written only when the settings file asks for them, and only in
// the job's temporary folder. Nothing reads them back; a file that cannot be written is skipped.
//
// The word coder keeps process-wide state, and the files take the bands in page order: the
// rasteriser renders pages of a job with these files on its calling thread only.
#include <strsafe.h>

#include <cstring>

#include "bandend.h"
#include "sorterdc.h"
#include "wordcoder.h"

namespace {

constexpr const char* kRawFile = "UnCompress.raw";
constexpr const char* kCodedFile = "QZVCompress.raw";

bool Enabled(const SorterDC* dc) { return (dc->cfg.dwDebugOpt & DEBUGOPT_RAW_OUTPUT) && dc->bTempPath[0]; }

bool PathOf(const SorterDC* dc, const char* name, LPWSTR path) {
  CHAR path8[RENDER_PATH_MAX];
  return SUCCEEDED(StringCchCopyA(path8, RENDER_PATH_MAX, dc->bTempPath)) &&
         SUCCEEDED(StringCchCatA(path8, RENDER_PATH_MAX, name)) && EightBitToWide(path8, path, RENDER_PATH_MAX) &&
         path[0];
}

HANDLE Open(const SorterDC* dc, const char* name, DWORD disposition) {
  WCHAR path[RENDER_PATH_MAX];
  if (!PathOf(dc, name, path)) return INVALID_HANDLE_VALUE;
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void Append(const SorterDC* dc, const char* name, const BYTE* data, SIZE_T length) {
  HANDLE file = Open(dc, name, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  constexpr SIZE_T kPiece = 4096;
  for (SIZE_T done = 0; done < length;) {
    const DWORD n = static_cast<DWORD>(length - done < kPiece ? length - done : kPiece);
    DWORD written = 0;
    if (!WriteFile(file, data + done, n, &written, nullptr) || written != n) break;
    done += n;
  }
  CloseHandle(file);
}

}  // namespace

void RawDumpPageStart(const SorterDC* dc) {
  if (!Enabled(dc)) return;
  for (const char* name : {kRawFile, kCodedFile}) {
    HANDLE file = Open(dc, name, CREATE_ALWAYS);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
}

void RawDumpBand(const SorterDC* dc, const BYTE* const planes[4], DWORD lineBytes, DWORD rows) {
  if (!Enabled(dc) || lineBytes == 0 || rows == 0) return;
  const ULONG64 bytes = static_cast<ULONG64>(lineBytes) * rows;
  // The word coder needs at most a row's bytes and eight more a row, then 16 bytes of end
  // records and padding; twice the plane is more than that.
  const ULONG64 capacity = bytes * 2 + 64;
  if (capacity > 0x7FFFFFFF) return;
  HGLOBAL hCoded = GlobalAlloc(GPTR, static_cast<SIZE_T>(capacity));
  HGLOBAL hReference = GlobalAlloc(GPTR, lineBytes);
  BYTE* coded = static_cast<BYTE*>(hCoded);
  BYTE* reference = static_cast<BYTE*>(hReference);
  for (int i = 0; i < 4; ++i) {
    if (!planes[i]) continue;
    Append(dc, kRawFile, planes[i], static_cast<SIZE_T>(bytes));
    if (!coded || !reference) continue;
    const DWORD n = WordCodeBand(planes[i], static_cast<DWORD>(bytes), coded, static_cast<DWORD>(capacity), lineBytes,
                                 reference, FALSE);
    if (n != WORDCODE_FAILED) Append(dc, kCodedFile, coded, n);
  }
  if (hCoded) GlobalFree(hCoded);
  if (hReference) GlobalFree(hReference);
}
