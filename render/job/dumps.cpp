// Debug copies of what passes through the render library, each switched on by the settings file:
// the packets that arrive from the driver (SaveMetaData) and every byte put into the ring
// (CAPTUREFILE). Nothing reads them back; a file that cannot be opened is skipped.
#include <strsafe.h>

#include <cstring>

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

BOOL CapturePath(const SorterDC* dc, LPSTR path, DWORD size) {
  if (!dc->bTempPath[0]) return FALSE;
  const char* name = dc->cfg.szCaptureName;
  // Only a file of the temporary folder itself: no folder part, no drive or stream, no dots
  // that climb out of it.
  bool bare = name[0] != 0 && strcmp(name, ".") != 0 && strstr(name, "..") == nullptr;
  for (const char* p = name; bare && *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') bare = false;
  if (name[0] && !bare) DbgOut("Rdr: CaptureFileName %s is not a file name, the default is used\n", name);
  StringCchCopyA(path, size, dc->bTempPath);
  if (bare) return SUCCEEDED(StringCchCatA(path, size, name));
  StringCchCatA(path, size, dc->szPrefix);
  return SUCCEEDED(StringCchCatA(path, size, "capture.prn"));
}

void CaptureOutput(const SorterDC* dc, const BYTE* data, DWORD length) {
  if (!dc->cfg.dwCaptureFile || !data || !length) return;
  // The capture goes to the job's temporary folder, never to a fixed drive.
  CHAR path[RENDER_PATH_MAX];
  if (!CapturePath(dc, path, RENDER_PATH_MAX)) return;
  AppendToFile(path, FILE_SHARE_READ, data, length, false);
}

// ---- Band dumps ----------------------------------------------------------------------------------

namespace {

constexpr DWORD kFileHeader = 14, kInfoHeader = 40;

struct DumpKind {
  DWORD option;       // DebugOpt bit
  const char* suffix;
};
constexpr DumpKind kDumpKinds[DUMP_FILES] = {
    {DEBUGOPT_RGB_DUMP, ""},          {DEBUGOPT_CMYK_DUMP, "_K"},  {DEBUGOPT_CMYK_DUMP, "_C"},
    {DEBUGOPT_CMYK_DUMP, "_M"},       {DEBUGOPT_CMYK_DUMP, "_Y"},  {DEBUGOPT_CMYK_DUMP, "_CMYK"},
    {DEBUGOPT_HALFTONE_DUMP, "_HT"},  {DEBUGOPT_K_DUMP, "_KP"},
};

DWORD DumpBitMode(const SorterDC* dc) { return dc->JobInfo.CMSSettings.CMSBitMode & 3; }
bool DumpMono(const SorterDC* dc) { return dc->JobInfo.CMSSettings.MonoMode != 0; }

// The folder a dump setting names, when it lies inside the job's temporary folder; else that
// folder itself. Always ends with a backslash.
void DumpFolder(const SorterDC* dc, LPCSTR setting, LPSTR out, DWORD size) {
  const size_t base = strlen(dc->bTempPath);
  const bool inside = setting[0] && _strnicmp(setting, dc->bTempPath, base) == 0 && !strstr(setting, "..") &&
                      !strchr(setting + base, ':');
  StringCchCopyA(out, size, inside ? setting : dc->bTempPath);
  const size_t n = strlen(out);
  if (n && out[n - 1] != '\\') StringCchCatA(out, size, "\\");
}

LPCSTR DumpSetting(const SorterDC* dc, int file) {
  switch (kDumpKinds[file].option) {
    case DEBUGOPT_RGB_DUMP: return dc->cfg.szRGBPath;
    case DEBUGOPT_CMYK_DUMP: return dc->cfg.szCMYKPath;
    case DEBUGOPT_HALFTONE_DUMP: return dc->cfg.szCMYKHalftonePath;
    default: return dc->cfg.szCMYK4bPath;
  }
}

void PutU16(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void PutU32(BYTE* p, DWORD v) {
  PutU16(p, v & 0xFFFF);
  PutU16(p + 2, v >> 16);
}

// Makes one dump file: a top-down bitmap of the page's rows, zero-filled (blank planes).
bool CreateDump(SorterDC* dc, int file, DWORD width, DWORD bits, DWORD rowBytes) {
  BandDumps& d = dc->dumps;
  const DWORD colours = bits <= 8 ? 1u << bits : 0;
  const DWORD header = kFileHeader + kInfoHeader + colours * 4;
  const ULONG64 size = header + static_cast<ULONG64>(rowBytes) * dc->PageInfo.wPageHeight;
  if (size > 0x7FFFFFFF) return false;
  WCHAR path[RENDER_PATH_MAX];
  if (!EightBitToWide(d.aszPath[file], path, RENDER_PATH_MAX)) return false;
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BYTE head[kFileHeader + kInfoHeader + 256 * 4] = {};
  head[0] = 'B';
  head[1] = 'M';
  PutU32(head + 2, static_cast<DWORD>(size));
  PutU32(head + 10, header);
  PutU32(head + 14, kInfoHeader);
  PutU32(head + 18, width);
  PutU32(head + 22, static_cast<DWORD>(-static_cast<LONG>(dc->PageInfo.wPageHeight)));  // rows top down
  PutU16(head + 26, 1);
  PutU16(head + 28, bits);
  PutU32(head + 34, static_cast<DWORD>(size - header));
  PutU32(head + 38, 23622);  // 600 dots per inch in dots per metre
  PutU32(head + 42, 23622);
  PutU32(head + 46, colours);
  // Palette: dot value 0 white (no ink), the highest value black.
  for (DWORD i = 0; i < colours; ++i) {
    const BYTE grey = static_cast<BYTE>(255 - i * 255 / (colours - 1));
    BYTE* e = head + kFileHeader + kInfoHeader + i * 4;
    e[0] = e[1] = e[2] = grey;
  }
  DWORD written = 0;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool ok = WriteFile(h, head, header, &written, nullptr) && written == header &&
                  SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  d.adwRowBytes[file] = rowBytes;
  d.adwHeaderBytes[file] = header;
  return ok;
}

// Writes `rows` rows of the dump from page line `line` on; `row` makes row r into the buffer.
template <typename MakeRow>
void WriteRows(const SorterDC* dc, int file, DWORD line, DWORD rows, MakeRow row) {
  const BandDumps& d = dc->dumps;
  if (!d.aszPath[file][0] || rows == 0) return;
  const DWORD rowBytes = d.adwRowBytes[file];
  const ULONG64 bytes = static_cast<ULONG64>(rowBytes) * rows;
  if (bytes > 0x7FFFFFFF) return;
  HGLOBAL block = GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes));
  if (!block) return;
  BYTE* buffer = static_cast<BYTE*>(block);
  for (DWORD r = 0; r < rows; ++r) row(r, buffer + static_cast<SIZE_T>(r) * rowBytes);
  WCHAR path[RENDER_PATH_MAX];
  HANDLE h = EightBitToWide(d.aszPath[file], path, RENDER_PATH_MAX)
                 ? CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)
                 : INVALID_HANDLE_VALUE;
  if (h != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(d.adwHeaderBytes[file] + static_cast<ULONG64>(rowBytes) * line);
    DWORD written = 0;
    if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) WriteFile(h, buffer, static_cast<DWORD>(bytes), &written, nullptr);
    CloseHandle(h);
  }
  GlobalFree(block);
}

// The band's first page line and its rows on the page.
void BandLines(const SorterDC* dc, DWORD* line, DWORD* rows) {
  *line = static_cast<DWORD>(dc->wCurBandNo) * dc->wBandHeight;
  *rows = CurrentBandLines(dc);
  if (*rows > dc->wBandHeight) *rows = dc->wBandHeight;
}

}  // namespace

void BandDumpPageStart(SorterDC* dc) {
  BandDumps& d = dc->dumps;
  memset(&d, 0, sizeof d);
  const DWORD options = dc->cfg.dwDebugOpt;
  if (!(options & (DEBUGOPT_RGB_DUMP | DEBUGOPT_CMYK_DUMP | DEBUGOPT_K_DUMP | DEBUGOPT_HALFTONE_DUMP)) ||
      !dc->bTempPath[0] || IsPosterPage(dc))
    return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  const DWORD mode = DumpBitMode(dc), bits = 1u << mode, width = dc->wBandWidth;
  // Plane rows as the rasteriser lays them out: whole 32-bit words of the band width.
  const DWORD planeRow = static_cast<DWORD>((((static_cast<ULONG64>(width) << mode) + 31) >> 5) * 4);
  for (int file = 0; file < DUMP_FILES; ++file) {
    if (!(options & kDumpKinds[file].option)) continue;
    const bool colourPlane = file == DUMP_C || file == DUMP_M || file == DUMP_Y || file == DUMP_CMYK;
    if (colourPlane && DumpMono(dc)) continue;
    // The merged files take one (halftone) or up to two (CMYK) bits a plane.
    if ((file == DUMP_CMYK && bits > 2) || (file == DUMP_HALFTONE && bits != 1)) continue;
    DWORD fileBits = bits, rowBytes = planeRow;
    if (file == DUMP_RGB) {
      fileBits = 24;
      rowBytes = (width * 3 + 3) & ~3u;
    } else if (file == DUMP_CMYK || file == DUMP_HALFTONE) {
      fileBits = 4 * bits;
      rowBytes = planeRow * 4;
    }
    CHAR folder[RENDER_PATH_MAX];
    DumpFolder(dc, DumpSetting(dc, file), folder, RENDER_PATH_MAX);
    if (FAILED(StringCchPrintfA(d.aszPath[file], RENDER_PATH_MAX, "%s%d_%04d%02d%02d_%02d%02d%02d%03d%s.bmp", folder,
                                dc->wCurPageNo, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                t.wMilliseconds, kDumpKinds[file].suffix)) ||
        !CreateDump(dc, file, width, fileBits, rowBytes))
      d.aszPath[file][0] = 0;  // a dump that cannot be made is skipped
  }
}

void BandDumpRGB(const SorterDC* dc) {
  const RasterState& ras = dc->ras;
  if (!dc->dumps.aszPath[DUMP_RGB][0] || !ras.lpBandBuf) return;
  DWORD line, rows;
  BandLines(dc, &line, &rows);
  const DWORD width = dc->wBandWidth;
  if (static_cast<ULONG64>(width) * 4 * rows > ras.dwBandBufSize) return;
  DbgOut("RDR: DebugRGBRawData(flag %d, rgblines %d, rasheight %d)\n", 1, rows, dc->wBandHeight);
  WriteRows(dc, DUMP_RGB, line, rows, [&](DWORD r, BYTE* out) {
    const BYTE* pixel = reinterpret_cast<const BYTE*>(ras.lpBandBuf + static_cast<SIZE_T>(r) * width);
    for (DWORD x = 0; x < width; ++x, pixel += 4) {
      out[3 * x] = pixel[2];
      out[3 * x + 1] = pixel[1];
      out[3 * x + 2] = pixel[0];
    }
  });
}

void BandDumpPlanes(const SorterDC* dc) {
  const RasterState& ras = dc->ras;
  const BandDumps& d = dc->dumps;
  DWORD line, rows;
  BandLines(dc, &line, &rows);
  const DWORD lineBytes = ras.dwPlaneLineBytes, bits = 1u << DumpBitMode(dc);
  const DWORD planeRow =
      static_cast<DWORD>((((static_cast<ULONG64>(dc->wBandWidth) << DumpBitMode(dc)) + 31) >> 5) * 4);
  if (static_cast<ULONG64>(lineBytes) * rows > ras.dwPlaneSize || lineBytes != planeRow) return;
  const BYTE* planes[4] = {ras.lpPlane[RAS_PLANE_BLACK], ras.lpPlane[RAS_PLANE_CYAN], ras.lpPlane[RAS_PLANE_MAGENTA],
                           ras.lpPlane[RAS_PLANE_YELLOW]};
  for (int i = 0; i < 4; ++i)
    if (!planes[i]) return;
  if (d.aszPath[DUMP_K][0]) DbgLogView(dc, 0, "Rdr: DebugCMYKRawData band %d\n", dc->wCurBandNo);
  for (int p = 0; p < 4; ++p)
    WriteRows(dc, DUMP_K + p, line, rows, [&](DWORD r, BYTE* out) {
      memcpy(out, planes[p] + static_cast<SIZE_T>(r) * lineBytes, lineBytes);
    });
  WriteRows(dc, DUMP_KPLANE, line, rows, [&](DWORD r, BYTE* out) {
    memcpy(out, planes[0] + static_cast<SIZE_T>(r) * lineBytes, lineBytes);
  });
  // The merged files: each dot's plane values side by side, K in the highest bits.
  auto merge = [&](DWORD r, BYTE* out) {
    const DWORD dots = lineBytes * 8 / bits, mask = (1u << bits) - 1;
    for (DWORD x = 0; x < dots; ++x) {
      DWORD value = 0;
      for (int p = 0; p < 4; ++p) {
        const BYTE byte = planes[p][static_cast<SIZE_T>(r) * lineBytes + x * bits / 8];
        value = value << bits | ((byte >> (8 - bits - (x * bits) % 8)) & mask);
      }
      const DWORD outBits = 4 * bits;  // 4 or 8
      if (outBits == 8) {
        out[x] = static_cast<BYTE>(value);
      } else {
        out[x / 2] = static_cast<BYTE>(out[x / 2] | (x % 2 ? value : value << 4));
      }
    }
  };
  WriteRows(dc, DUMP_CMYK, line, rows, merge);
  WriteRows(dc, DUMP_HALFTONE, line, rows, merge);
}

void BandDumpBlank(const SorterDC* dc) {
  // Blank plane rows are the zeros each file was made with; only the RGB file has white rows.
  if (!dc->dumps.aszPath[DUMP_RGB][0]) return;
  DWORD line, rows;
  BandLines(dc, &line, &rows);
  WriteRows(dc, DUMP_RGB, line, rows, [&](DWORD, BYTE* out) { memset(out, 0xFF, dc->dumps.adwRowBytes[DUMP_RGB]); });
}
