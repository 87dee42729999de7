// Debug copies of what passes through the render library, each switched on by the settings file:
// the packets that arrive from the driver (SaveMetaData) and every byte put into the ring
// (CAPTUREFILE). Nothing reads them back; a file that cannot be opened is skipped.
#include <strsafe.h>

#include "sorterdc.h"

namespace {

void AppendToFile(LPCSTR path8, DWORD share, const BYTE* data, DWORD length, bool report) {
  WCHAR path[RENDER_PATH_MAX];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (EightBitToWide(path8, path, RENDER_PATH_MAX) && path[0])
    file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (report) DbgOut(file == INVALID_HANDLE_VALUE ? "[Fail] \n" : "[Success] \n");
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  constexpr DWORD kPiece = 4096;
  for (DWORD done = 0; done < length;) {
    const DWORD n = length - done < kPiece ? length - done : kPiece;
    DWORD written = 0;
    if (!WriteFile(file, data + done, n, &written, nullptr) || written != n) break;
    done += n;
  }
  CloseHandle(file);
}

}  // namespace

void SaveMetaPacket(const SorterDC* dc, const BYTE* packet, DWORD length) {
  if (!dc->cfg.dwSaveMetaData || !packet || !length) return;
  CHAR path[RENDER_PATH_MAX];
  if (!DriverFilesPath(path, RENDER_PATH_MAX)) return;
  StringCchCatA(path, RENDER_PATH_MAX, "\\");
  StringCchCatA(path, RENDER_PATH_MAX, dc->szPrefix);
  StringCchCatA(path, RENDER_PATH_MAX, "meta.log");
  AppendToFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE, packet, length, true);
}

void CaptureOutput(const SorterDC* dc, const BYTE* data, DWORD length) {
  if (!dc->cfg.dwCaptureFile || !data || !length || !dc->bTempPath[0]) return;
  // The capture goes to the job's temporary folder, never to a fixed drive.
  CHAR path[RENDER_PATH_MAX];
  StringCchCopyA(path, RENDER_PATH_MAX, dc->bTempPath);
  StringCchCatA(path, RENDER_PATH_MAX, dc->szPrefix);
  StringCchCatA(path, RENDER_PATH_MAX, "capture.prn");
  AppendToFile(path, FILE_SHARE_READ, data, length, false);
}
