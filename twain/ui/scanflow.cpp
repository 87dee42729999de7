// The arithmetic of a scan's start: page size, room, source code and the windowless values.
#include "scanflow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "capability.h"
#include "dshelpers.h"
#include "modelini.h"
#include "twainds.h"

void ComputeScanImageSize(const PaperRectInch& area, int dpi, bool idCardTurn, bool horizontal, bool withoutWindow,
                          int rotate, int* width, int* height) {
  const float extent = area.right - area.left;
  int w = PixelsOfInches(g_bIsPlatformL && extent > 11.7f ? 11.7f : extent, dpi);
  int h = PixelsOfInches(area.bottom - area.top, dpi);
  TraceW(u"CMainUIDialog:: inchRect.Right=%d, inchRect.Left=%d", static_cast<int>(area.right),
         static_cast<int>(area.left));
  if (idCardTurn && !g_bIDCardNoImageProcess && !g_bIsVeskA3) {
    const int oldWidth = w;
    w = h;
    h = oldWidth + PixelsOfInches(0.4, dpi);
    TraceW(u"CMainUIDialog:: m_nWidth=%d, m_nHeight=%d after id scan", w, h);
  }
  if (horizontal) {
    const int t = w;
    w = h;
    h = t;
  }
  if (g_bOfficeHost) {
    w &= ~1;
    h &= ~1;
    if (withoutWindow) h -= 2;
  }
  if (g_bAlign4Host) {
    // The edge that becomes the image's width once the page is turned.
    if (rotate == 1 || rotate == 2)
      h &= ~3;
    else
      w &= ~3;
  }
  *width = w;
  *height = h;
}

ULONGLONG ScanImageBytes(int width, int height, int colorMode) {
  const ULONGLONG w = width > 0 ? static_cast<ULONGLONG>(width) : 0, h = height > 0 ? static_cast<ULONGLONG>(height) : 0;
  return w * (colorMode == 2 ? 3 : 1) * h * 2;
}

bool ScanResourcesShort(ULONGLONG pageBytes, ULONGLONG total, LPCWSTR savePath) {
  WCHAR windows[MAX_PATH] = {}, temp[MAX_PATH] = {};
  ULARGE_INTEGER available = {}, size = {}, free = {};
  if (GetWindowsDirectoryW(windows, MAX_PATH) && GetDiskFreeSpaceExW(windows, &available, &size, &free) &&
      pageBytes + kScanHeadroomBytes >= free.QuadPart)
    return true;
  // The page store's file is made in the temporary folder, which may lie on another drive.
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n > 0 && n < MAX_PATH && GetDiskFreeSpaceExW(temp, &available, &size, &free) &&
      pageBytes + kScanHeadroomBytes >= free.QuadPart)
    return true;
  // The images of the series must fit where they are saved, with the same head room.
  if (savePath && GetDiskFreeSpaceExW(savePath, &available, &size, &free) &&
      total + kScanHeadroomBytes >= available.QuadPart)
    return true;
  MEMORYSTATUSEX memory = {};
  memory.dwLength = sizeof memory;
  return GlobalMemoryStatusEx(&memory) && memory.ullAvailVirtual < 300000000ull;
}

int DevMonSourceCode(int source) {
  const bool manual = IsManualDuplex() != 0;
  switch (source) {
    case 0: return g_bIsPlatformN ? 1 : 0;
    case 1: return g_bIsPlatformN ? (manual ? 3 : 2) : (manual ? 2 : 1);
    case 2: return 3;
    case 3: return g_bIsPlatformN ? 4 : 3;
    case 4: return g_bIsPlatformN ? 0 : 4;
    default: return source;
  }
}

namespace {

// The size index of a TWAIN size code in the list of the record's source: the entry of that
// paper, wherever the model's list holds it (lists differ by model, so a fixed index would name
// another paper on some); a paper the list does not offer, or no code, is the source's custom
// area; an unknown code the first entry.
int SizeIndexOfCode(int code, int source) {
  UINT kind = 0;
  switch (code) {
    case 0: return GetMaxSanSizeNum(source);
    case 1: kind = 1; break;    // A4
    case 5: kind = 2; break;    // A5
    case 13: kind = 12; break;  // A6
    case 2: kind = 4; break;    // B5
    case 3: kind = 7; break;    // US letter
    case 4: kind = 10; break;   // US legal
    case 11: kind = 15; break;  // A3
    default: return 0;
  }
  if (source == 3) source = kPaperSourceFlatbed;  // the pane's list for that source
  const int custom = GetMaxSanSizeNum(source);
  for (int i = 0; i < custom; ++i) {
    _PaperInfo info{};
    getPeperInfo(&info, source, i);
    if (info.kind == kind) return i;
  }
  return custom;
}

int ResolutionIndexOf(int dpi) {
  static constexpr int kPlain[] = {75, 150, 300, 600, 1200};
  static constexpr int kZulL[] = {75, 150, 200, 300, 400, 600, 1200};
  static constexpr int kZul[] = {75, 100, 150, 200, 300, 400, 600, 1200};
  const int* list = kPlain;
  int count = 5;
  if (g_bZUL && g_bIsPlatformL) {
    list = kZulL;
    count = 7;
  } else if (g_bZUL) {
    list = kZul;
    count = 8;
  }
  for (int i = 0; i < count; ++i)
    if (list[i] == dpi) return i;
  return 1;
}

}  // namespace

void FillNoUIParameter(NewUIParameter* param, int nColorMode, int nResolution, int nScanSize, int nScanSource) {
  BasicSetting& b = param->basicsetting;
  AdvancedSetting& a = param->advancedsetting;
  b.iColorMode = nColorMode == 1 ? 0 : nColorMode == 8 ? 1 : 2;
  switch (nScanSource) {
    case 1: b.iSource = 1; break;
    case 2: b.iSource = g_bIsAutoduplex ? 2 : 1; break;
    case 3: b.iSource = 3; break;
    case 4: b.iSource = g_bIsPlatformN ? 4 : 0; break;
    default: b.iSource = 0; break;
  }
  b.iResolution = ResolutionIndexOf(nResolution);
  a.iDescreen = a.iFadeCorrect = a.iRotate = 0;
  for (int i = 0; i < 4; ++i) a.iBright[i] = a.iContrast[i] = a.iCurve[i] = 0;
  a.iGamma = GetDefaultGamma();
  a.iThreshold = GetDefaultThreshold();
  b.iScanSize = SizeIndexOfCode(nScanSize, b.iSource);
  TraceW(u"UpdateNoUIScanParam(): nColorMode = %d, nResolution = %d, nScanSize = %d, nScanSource = %d\r\n", nColorMode,
         nResolution, nScanSize, nScanSource);
  TraceW(u"UpdateNoUIScanParam(): iColorMode = %d, iResolution = %d, iScanSize = %d, iSource = %d\r\n", b.iColorMode,
         b.iResolution, b.iScanSize, b.iSource);
}

namespace {

// Keeps [low, high] within [0, maximum]: an edge past it (by more than kExtentTolerance) ends at
// it, and less than 0.2 inch left inside takes the whole extent from 0.
void KeepWithin(float maximum, float* low, float* high) {
  if (*high <= maximum + kExtentTolerance) return;
  *high = maximum;
  if (*high - *low < 0.2f) {
    *low = 0;
    *high = maximum;
  }
}

}  // namespace

DevMonArea NoUIScanArea(int source, int dpi) {
  float left = gnNoUILeft, top = gnNoUITop, right = gnNoUIRight, bottom = gnNoUIBottom;
  TraceW(u"SetScanParam(): fLeft = %d/1000, fTop = %d/1000, fWidth = %d/1000, fHeight = %d/1000",
         static_cast<int>(left * 1000), static_cast<int>(top * 1000), static_cast<int>((right - left) * 1000),
         static_cast<int>((bottom - top) * 1000));
  float maxWidth = 0, maxLength = 0;
  GetWindowlessExtentInch(source, &maxWidth, &maxLength);
  KeepWithin(maxWidth, &left, &right);
  KeepWithin(maxLength, &top, &bottom);
  // The frame's pixels, as the frame is answered in pixels.
  const PixelSpan across = PixelSpanOfInches(left, right, dpi), down = PixelSpanOfInches(top, bottom, dpi);
  return {ScannerUnitsOfPixels(across.low, dpi), ScannerUnitsOfPixels(down.low, dpi),
          ScannerUnitsOfPixels(across.high, dpi), ScannerUnitsOfPixels(down.high, dpi)};
}

int RandomIndexWithin(int count) { return count > 0 ? std::rand() % count : 0; }
