// GDIINFO and DEVINFO of the device.
#include <windows.h>
#include <winddi.h>

#include <cmath>
#include <cstring>

#include "devsettings.h"
#include "gdiinfo.h"
#include "trace.h"

namespace {

// The device's colours when the printer data carries no half-toning description (chromaticity
// and luminance in units of 1/10,000).
const COLORINFO kDefaultColorInfo = {
    {6380, 3350, 0},  // red
    {2345, 6075, 0},  // green
    {1410, 932, 0},   // blue
    {2000, 2450, 0},  // cyan
    {5210, 2100, 0},  // magenta
    {4750, 5100, 0},  // yellow
    {3127, 3290, 0},  // alignment white
    12500, 12500, 12500,  // red, green and blue gamma
    585, 120,             // magenta and yellow in the cyan dye
    0, 0,                 // cyan and yellow in the magenta dye
    0, 10000,             // cyan and magenta in the yellow dye
};

// The half-tone pattern size for the device resolution.
ULONG PatternSizeForResolution(LONG dpi) {
  if (dpi >= 2400) return HT_PATSIZE_16x16_M;
  if (dpi >= 1800) return HT_PATSIZE_14x14_M;
  if (dpi >= 1200) return HT_PATSIZE_12x12_M;
  if (dpi >= 900) return HT_PATSIZE_10x10_M;
  if (dpi >= 400) return HT_PATSIZE_8x8_M;
  if (dpi < 180) return HT_PATSIZE_4x4_M;
  return HT_PATSIZE_6x6_M;
}

ULONG RoundHalfUp(double v) {
  return static_cast<ULONG>(floor(v + 0.5));
}

// The page fields: resolution as the application sees it (the logical page scaled onto the
// paper), the page in device pixels and in millimetres, and the physical offset and size.
void FillGdiInfoPaper(const PDEV* pdev, GDIINFO* gi) {
  PaperMetrics m{};
  GetPaperMetrics(pdev, pdev->enviro.dmPublic.dmPaperSize, &m);
  const double W = m.wPrintWidth, H = m.wPrintHeight;
  const double LW = pdev->szLogicalPage.cx, LH = pdev->szLogicalPage.cy;
  double f = 1;
  if (W > 0 && H > 0) {
    if (pdev->enviro.dmPublic.dmOrientation == DMORIENT_LANDSCAPE) f = fmin(LW / H, LH / W);
    else f = fmin(LW / W, LH / H);
  }
  const LONG R1 = pdev->bTransformMode ? pdev->lYResolution : pdev->lXResolution;
  const LONG R2 = pdev->bTransformMode ? pdev->lXResolution : pdev->lYResolution;
  ULONG logX = static_cast<ULONG>(R1 * f);
  ULONG logY = static_cast<ULONG>(R2 * f);
  // A resolution of 0 would leave the application nothing to divide by.
  if (logX == 0) logX = 1;
  if (logY == 0) logY = 1;
  gi->ulLogPixelsX = gi->ulAspectX = logX;
  gi->ulLogPixelsY = gi->ulAspectY = logY;
  gi->ulAspectXY = static_cast<ULONG>(sqrt(static_cast<double>(logX) * logX + static_cast<double>(logY) * logY));
  gi->ulHorzRes = static_cast<ULONG>(pdev->szLogicalPage.cx);
  gi->ulVertRes = static_cast<ULONG>(pdev->szLogicalPage.cy);
  gi->ulHorzSize = RoundHalfUp(LW * 25.4 / logX);
  gi->ulVertSize = RoundHalfUp(LH * 25.4 / logY);
  gi->ptlPhysOffset = pdev->ptPhysOffset;
  gi->szlPhysSize = pdev->szPhysSize;
}

}  // namespace

void FillGdiInfo(PDEV* pdev, ULONG cjCaps, ULONG* pdevcaps) {
  GDIINFO gi;
  ZeroMemory(&gi, sizeof gi);
  const LONG X = pdev->lXResolution, Y = pdev->lYResolution;
  const bool colour = pdev->enviro.dmPublic.dmColor == DMCOLOR_COLOR;
  gi.ulVersion = 0x500;
  gi.ulTechnology = DT_RASPRINTER;
  gi.cBitsPixel = 24;
  gi.cPlanes = 1;
  gi.ulNumColors = colour ? 8 : 2;
  gi.flRaster = 0;
  gi.flTextCaps = TC_OP_CHARACTER | TC_UA_ABLE;
  gi.xStyleStep = X / 144;
  gi.yStyleStep = (Y ? X / Y : 1) * (X / 144);
  gi.denStyleStep = X / 24;

  DEVHTINFO ht;
  ZeroMemory(&ht, sizeof ht);
  DWORD type = 0, cbNeeded = 0;
  WCHAR valueName[] = HT_PRINTER_DATA_NAME;
  ULONG patternSize;
  ULONG devPelsDpi;
  if (EngGetPrinterData(pdev->hPrinter, valueName, &type, reinterpret_cast<BYTE*>(&ht), sizeof ht, &cbNeeded) ==
          ERROR_SUCCESS &&
      cbNeeded == sizeof(DEVHTINFO)) {
    gi.ciDevice = ht.ColorInfo;
    patternSize = ht.HTPatternSize;
    devPelsDpi = ht.DevPelsDPI;
  } else {
    gi.ciDevice = kDefaultColorInfo;
    patternSize = PatternSizeForResolution(X < Y ? X : Y);
    devPelsDpi = 0;
  }
  gi.ulDevicePelsDPI = static_cast<ULONG>(static_cast<ULONGLONG>(devPelsDpi) * pdev->enviro.ps.wScale / 100);
  gi.ulPrimaryOrder = PRIMARY_ORDER_ABC;
  gi.ulHTPatternSize = patternSize > HT_PATSIZE_MAX_INDEX ? HT_PATSIZE_8x8_M : patternSize;
  gi.ulHTOutputFormat = HT_FORMAT_24BPP;
  gi.flHTFlags = HT_FLAG_HAS_BLACK_DYE;

  if (SurfaceColorInfo* sci = pdev->pSurfaceColorInfo) {
    BYTE* table = sci->pTable;
    ZeroMemory(sci, sizeof *sci);
    sci->pTable = table;
    sci->cColors = colour ? 8 : 2;
    sci->iFormat = static_cast<BYTE>(colour ? BMF_24BPP : BMF_8BPP);
    sci->bColorValue = colour ? 1 : 255;
    sci->bValue255 = 255;
  }

  FillGdiInfoPaper(pdev, &gi);
  if (pdevcaps) memcpy(pdevcaps, &gi, cjCaps < sizeof gi ? cjCaps : sizeof gi);
}

BOOL FillDevInfo(PDEV* pdev, ULONG cjDevInfo, DEVINFO* pdi) {
  DEVINFO di;
  ZeroMemory(&di, sizeof di);
  const WORD watermark = pdev->enviro.ps.watermark.PageWMIndex;
  di.flGraphicsCaps = GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_COLOR_DITHER;
  // A document with a watermark must not be journalled: the watermark is drawn at page end.
  if (!watermark) di.flGraphicsCaps |= GCAPS_DONTJOURNAL;

  LOGFONTW lf;
  ZeroMemory(&lf, sizeof lf);
  if (HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT)) GetObjectW(font, sizeof lf, &lf);
  lf.lfHeight = lf.lfWidth = lf.lfEscapement = lf.lfOrientation = 0;
  lf.lfWeight = FW_NORMAL;
  lf.lfItalic = lf.lfUnderline = lf.lfStrikeOut = 0;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  di.lfDefaultFont = lf;
  di.lfAnsiVarFont = lf;
  CopyWideBounded(di.lfAnsiVarFont.lfFaceName, u"Times New Roman", LF_FACESIZE);
  di.lfAnsiFixFont = lf;
  CopyWideBounded(di.lfAnsiFixFont.lfFaceName, u"Courier New", LF_FACESIZE);
  di.lfAnsiFixFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  di.cFonts = 0;
  di.iDitherFormat = BMF_24BPP;
  di.cxDither = di.cyDither = 0;
  di.flGraphicsCaps2 = 0;

  if (pdev->hpalDefault) {
    EngDeletePalette(pdev->hpalDefault);
    pdev->hpalDefault = nullptr;
  }
  pdev->hpalDefault = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  if (!pdev->hpalDefault) return FALSE;
  di.hpalDefault = pdev->hpalDefault;
  if (pdi) memcpy(pdi, &di, cjDevInfo < sizeof di ? cjDevInfo : sizeof di);
  return TRUE;
}
