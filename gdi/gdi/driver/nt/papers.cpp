// Paper metrics and the page geometry of a device context: the logical page GDI draws on, the
// physical sheet it lands on, the mapping mode between them and the band height.
#include <windows.h>

#include <cmath>
#include <cstring>

#include "devsettings.h"
#include "trace.h"

namespace {

// Margin of every table paper on all four sides, in 600-dpi dots.
const WORD kTableMargin = 94;

struct PaperRow {
  WORD wId;
  WORD wWidth;
  WORD wHeight;
  WORD wExtra1;  // landscape height (Letter and Legal)
  WORD wExtra2;  // landscape width
};

// The papers the printer takes, portrait, in 600-dpi dots. The first row (A4) stands in for any
// paper that is neither here nor computed.
const PaperRow kPaperTable[] = {
    {9, 4960, 7016, 0, 0},     {1, 5100, 6600, 6600, 5100}, {5, 5100, 8400, 8400, 5100}, {13, 4299, 6071, 0, 0},
    {37, 2325, 4500, 0, 0},    {27, 2598, 5197, 0, 0},      {28, 3827, 5409, 0, 0},      {20, 2475, 5700, 0, 0},
    {11, 3496, 4960, 0, 0},    {43, 2362, 3496, 0, 0},      {245, 4370, 6141, 0, 0},     {250, 4606, 6378, 0, 0},
    {246, 3071, 4370, 0, 0},   {252, 3189, 4606, 0, 0},     {70, 2480, 3496, 0, 0},      {34, 4157, 5906, 0, 0},
    {7, 4350, 6300, 0, 0},     {14, 5100, 7800, 0, 0},      {243, 5102, 8102, 0, 0},     {6, 3300, 5100, 0, 0},
    {31, 2693, 3827, 0, 0},    {242, 2834, 5433, 0, 0},     {241, 2953, 4157, 0, 0},     {277, 3496, 4724, 0, 0},
    {280, 2692, 3826, 0, 0},   {279, 2834, 5551, 0, 0},     {278, 2834, 5551, 0, 0},     {276, 2480, 5551, 0, 0},
    {8, 7015, 9921, 0, 0},     {17, 6600, 10200, 0, 0},     {282, 6141, 9212, 0, 0},     {79, 6070, 8598, 0, 0},
};
static_assert(sizeof(kPaperTable) / sizeof(kPaperTable[0]) == 32);

const PaperRow* FindPaperRow(LONG id) {
  for (const PaperRow& row : kPaperTable)
    if (row.wId == id) return &row;
  return nullptr;
}

void FromTableRow(const PDEV* pdev, const PaperRow& row, PaperMetrics* m) {
  const WORD margin = pdev->enviro.ps.lMargins ? kTableMargin : 0;
  memset(m, 0, sizeof *m);
  m->wKind = 8;
  m->wPaperId = row.wId;
  m->wPaperId2 = row.wId;
  m->wOne = 1;
  m->wPaperWidth = row.wWidth;
  m->wPaperHeight = row.wHeight;
  m->wExtra1 = row.wExtra1;
  m->wExtra2 = row.wExtra2;
  m->wLeft = margin;
  m->wTop = margin;
  // The right and bottom margins are those of the paper, whatever the printable area is.
  m->wRight = kTableMargin;
  m->wBottom = kTableMargin;
  m->wPrintWidth = static_cast<WORD>(row.wWidth - 2 * margin);
  m->wPrintHeight = static_cast<WORD>(row.wHeight - 2 * margin);
}

// A computed paper of width x height dots. FALSE when the size is empty, leaves no printable
// area, or is larger than a sheet can be: the caller then takes A4.
BOOL FromComputedSize(const PDEV* pdev, LONG id, double width, double height, PaperMetrics* m) {
  const LONG w = static_cast<LONG>(width);
  const LONG h = static_cast<LONG>(height);
  const LONG margin = pdev->enviro.ps.lMargins ? kTableMargin : 0;
  if (w <= 2 * margin || h <= 2 * margin || w > MAX_SHEET_DOTS || h > MAX_SHEET_DOTS) return FALSE;
  memset(m, 0, sizeof *m);
  m->wKind = 0;
  m->wPaperId = LOWORD(id);
  m->wPaperId2 = LOWORD(id);
  m->wOne = 1;
  m->wPaperWidth = static_cast<WORD>(w);
  m->wPaperHeight = static_cast<WORD>(h);
  m->wExtra1 = static_cast<WORD>(h);
  m->wExtra2 = static_cast<WORD>(w);
  m->wLeft = m->wTop = m->wRight = m->wBottom = static_cast<WORD>(margin);
  m->wPrintWidth = static_cast<WORD>(w - 2 * margin);
  m->wPrintHeight = static_cast<WORD>(h - 2 * margin);
  return TRUE;
}

// v * r truncated, kept within the 16 bits of a metrics field.
WORD MulField(WORD v, double r) {
  const double p = v * r;
  return p >= 0xFFFF ? static_cast<WORD>(0xFFFF) : static_cast<WORD>(static_cast<LONG>(p));
}

// Every size field of a record multiplied by r and truncated; the right and bottom margins stay.
void MultiplyMetrics(PaperMetrics* m, double r) {
  auto mul = [r](WORD& v) { v = MulField(v, r); };
  mul(m->wPrintWidth);
  mul(m->wPrintHeight);
  mul(m->wLeft);
  mul(m->wTop);
  mul(m->wPaperWidth);
  mul(m->wPaperHeight);
  mul(m->wExtra1);
  mul(m->wExtra2);
}

// A size in device pixels at the block's resolution (the identity at 600 dpi).
WORD ToDevice(WORD v, LONG resolution) {
  return static_cast<WORD>(static_cast<LONGLONG>(v) * resolution / DRV_RESOLUTION);
}

void MetricsToDevice(PaperMetrics* m, LONG xres, LONG yres) {
  m->wPrintWidth = ToDevice(m->wPrintWidth, xres);
  m->wPrintHeight = ToDevice(m->wPrintHeight, yres);
  m->wLeft = ToDevice(m->wLeft, xres);
  m->wTop = ToDevice(m->wTop, yres);
  m->wPaperWidth = ToDevice(m->wPaperWidth, xres);
  m->wPaperHeight = ToDevice(m->wPaperHeight, yres);
  m->wRight = ToDevice(m->wRight, xres);
  m->wBottom = ToDevice(m->wBottom, yres);
}

template <typename T>
void Exchange(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}

bool IsPosterCode(WORD code) {
  return code == POSTERCODE_2 || code == POSTERCODE_4 || code == POSTERCODE_9 || code == POSTERCODE_16;
}

}  // namespace

BOOL IsShortEdgeFeedPaper(const PDEV* pdev) {
  switch (pdev->enviro.dmPublic.dmPaperSize) {
    case DMPAPER_LETTER: case DMPAPER_STATEMENT: case DMPAPER_EXECUTIVE: case DMPAPER_A4: case DMPAPER_A5:
    case DMPAPER_B5: case 69:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL GetPaperMetrics(const PDEV* pdev, LONG id, PaperMetrics* m) {
  const PsDevData& ps = pdev->enviro.ps;
  const DEVMODEW& dm = pdev->enviro.dmPublic;
  BOOL computed = FALSE;
  BOOL ok = FALSE;
  if (id == DMPAPER_USER) {
    // User size in tenths of a millimetre; the larger side is the height.
    const double a = dm.dmPaperWidth * 600.0 / 254.0;
    const double b = dm.dmPaperLength * 600.0 / 254.0;
    computed = TRUE;
    ok = FromComputedSize(pdev, id, a < b ? a : b, a < b ? b : a, m);
  } else if (id == 284 || id >= CUSTOM_PAPER_FIRST_ID) {
    computed = TRUE;
    if (ps.lCustomInInches)
      ok = FromComputedSize(pdev, id, ps.lCustomWidthIn * 600.0 / 10000.0, ps.lCustomHeightIn * 600.0 / 10000.0, m);
    else
      ok = FromComputedSize(pdev, id, ps.lCustomWidthUm * 600.0 / 25400.0, ps.lCustomHeightUm * 600.0 / 25400.0, m);
  } else if (id == 254) {
    // Millimetres; the larger side is the height.
    const double a = ps.wCustomWidth * 600.0 / 25.4;
    const double b = ps.wCustomHeight * 600.0 / 25.4;
    computed = TRUE;
    ok = FromComputedSize(pdev, id, a < b ? a : b, a < b ? b : a, m);
  } else if (id == 255) {
    // The record's own size, the smaller side as the width.
    const double a = m->wPaperWidth;
    const double b = m->wPaperHeight;
    computed = TRUE;
    ok = FromComputedSize(pdev, id, a < b ? a : b, a < b ? b : a, m);
  }
  if (computed && ok) return TRUE;
  if (computed) DrvDbgPrint("Drv: GetPaperMetrics: paper %d has no usable size, A4 is used\n", static_cast<int>(id));

  const PaperRow* row = computed ? nullptr : FindPaperRow(id);
  if (!row) row = FindPaperRow(ps.lPaperSize);
  if (!row || computed) row = &kPaperTable[0];
  FromTableRow(pdev, *row, m);
  return TRUE;
}

void ScalePaperMetrics(PaperMetrics* m, LONG lPercent) {
  MultiplyMetrics(m, lPercent / 100.0);
}

void NupPaperMetrics(PaperMetrics* m, LONG n, LONG lScale, LONG lOrientation) {
  if (m->wPrintWidth == 0 || m->wPrintHeight == 0) return;
  // e: the page's extent along the sheet's long side, f the other.
  const double e = (lOrientation == DMORIENT_PORTRAIT) ? m->wPrintHeight : m->wPrintWidth;
  const double f = (lOrientation == DMORIENT_PORTRAIT) ? m->wPrintWidth : m->wPrintHeight;
  const double g = f * f / e;
  double l = (f / e) / 2;
  switch (n) {
    case 2: l = (e < 2 * g) ? e / f / 2 : f / e; break;
    case 4: l = 0.5; break;
    case 6: if (e < 1.5 * g) l = e / f / 3; break;
    case 8: if (e < 2 * g) l = e / f / 4; break;
    case 9: l = 1.0 / 3; break;
    case 16: l = 0.25; break;
    default: return;
  }
  m->wKind = static_cast<WORD>(n);
  auto mul = [l](WORD& v) { v = MulField(v, l); };
  mul(m->wPrintWidth);
  mul(m->wPrintHeight);
  m->wLeft = static_cast<WORD>(static_cast<LONG>(m->wLeft * l * lScale / 100));
  m->wTop = static_cast<WORD>(static_cast<LONG>(m->wTop * l * lScale / 100));
  mul(m->wPaperWidth);
  mul(m->wPaperHeight);
  mul(m->wExtra1);
  mul(m->wExtra2);
}

// The booklet page scaled into its half of the sheet side: the side is the paper turned across
// and its halves lie side by side, each the side's height and half its width. A page turned onto
// its half (a landscape job) puts its width along the half's height.
void BookletPaperMetrics(PaperMetrics* m, const PaperMetrics* s, BOOL bRotated) {
  const double W = m->wPrintWidth, H = m->wPrintHeight;
  const double SW = s->wPrintWidth, SH = s->wPrintHeight;
  if (W == 0 || H == 0) return;
  const double r = bRotated ? fmin((SW / 2) / H, SH / W) : fmin((SW / 2) / W, SH / H);
  m->wKind = 0;
  MultiplyMetrics(m, r);
}

void FitPaperMetrics(PaperMetrics* m, const PaperMetrics* s, BOOL bFlag) {
  const double W = m->wPrintWidth, H = m->wPrintHeight;
  if (W == 0 || H == 0) return;
  const double c = bFlag ? s->wPrintWidth : s->wPrintHeight;
  const double d = bFlag ? s->wPrintHeight : s->wPrintWidth;
  m->wKind = 1;
  MultiplyMetrics(m, fmin(c / H, d / W));
}

WORD ChooseBandHeight(UINT uConfigured, LONG lSheetHeight) {
  if (uConfigured >= 1 && uConfigured <= MAX_BAND_HEIGHT) {
    const LONGLONG bands = (static_cast<LONGLONG>(lSheetHeight) + uConfigured - 1) / uConfigured;
    if (bands <= MAX_BANDS_PER_PAGE) return static_cast<WORD>(uConfigured);
  }
  return MAX_BAND_HEIGHT;
}

void SetupPageGeometry(PDEV* pdev) {
  DEVMODEW& dm = pdev->enviro.dmPublic;
  PsDevData& ps = pdev->enviro.ps;
  const LONG pages = ps.lPagesPerSheet;
  const bool nupTurns = pages == 2 || pages == 6 || pages == 8;
  const bool booklet = ps.wDocStyle == DOCSTYLE_BOOKLET || ps.wDocStyle == DOCSTYLE_BOOKLET_SHEETS;
  const bool shortEdge = ps.wA5LongEdge && IsShortEdgeFeedPaper(pdev);

  pdev->wOrientation = static_cast<WORD>(dm.dmOrientation);

  // Mapping mode: whether the page is turned on the sheet, and which way. A booklet side is the
  // paper turned across with two upright portrait pages on it, whichever way the paper is fed: a
  // portrait page stands on its half as drawn, a landscape page is turned onto it.
  bool turned = dm.dmOrientation == DMORIENT_LANDSCAPE && ps.PosterCode != POSTERCODE_2;
  if (nupTurns) turned = !turned;
  if (shortEdge && !booklet) turned = !turned;
  BYTE mode = 0;
  if (turned) mode = (shortEdge || booklet) ? 2 : 1;
  if (nupTurns && mode != 0) mode = (mode == 1) ? 2 : 1;
  if (ps.PosterCode == POSTERCODE_2 && dm.dmOrientation == DMORIENT_PORTRAIT) mode = 1;
  pdev->bTransformMode = mode;

  PaperMetrics m{};
  GetPaperMetrics(pdev, dm.dmPaperSize, &m);

  // Poster: the page is enlarged to cover the tiles, never beyond what the device can band.
  const double W = m.wPrintWidth, H = m.wPrintHeight;
  double t = 1;
  if (ps.PosterCode == POSTERCODE_2) {
    t = fmin(H / W, (2 * W - 254) / H);
  } else if (IsPosterCode(ps.PosterCode)) {
    t = ps.PosterCode / 11.0;
  }
  LONG sheetW = m.wPrintWidth, sheetH = m.wPrintHeight;
  if (t > 1) {
    // A larger sheet would lose what lies beyond the largest coordinate: the poster is printed
    // a little smaller instead, whole.
    const double limit = fmin(MAX_SHEET_DOTS / W, MAX_SHEET_DOTS / H);
    if (t > limit) {
      DrvDbgPrint("Drv: poster enlargement %.3f limited to %.3f: a sheet holds at most %d dots either way\n", t, limit,
                  MAX_SHEET_DOTS);
      t = limit;
    }
    sheetW = static_cast<LONG>(W * t);
    sheetH = static_cast<LONG>(H * t);
    const LONG pw = static_cast<LONG>(sheetW / W * 100);
    const LONG ph = static_cast<LONG>(sheetH / H * 100);
    const LONG percent = pw < ph ? pw : ph;
    if (percent != 0) ScalePaperMetrics(&m, percent);
  }

  MetricsToDevice(&m, pdev->lXResolution, pdev->lYResolution);
  PaperMetrics L = m;
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) {
    Exchange(L.wPrintWidth, L.wPrintHeight);
    Exchange(L.wPaperWidth, L.wPaperHeight);
    Exchange(L.wLeft, L.wTop);
    Exchange(L.wRight, L.wBottom);
  }
  PaperMetrics S = m;
  S.wKind = static_cast<WORD>(pages);
  S.wPrintWidth = ToDevice(static_cast<WORD>(sheetW), pdev->lXResolution);
  S.wPrintHeight = ToDevice(static_cast<WORD>(sheetH), pdev->lYResolution);
  const bool bookletAcross = booklet && S.wPrintWidth < S.wPrintHeight;
  if ((shortEdge && !booklet) || bookletAcross || ps.PosterCode == POSTERCODE_2) {
    Exchange(S.wPrintWidth, S.wPrintHeight);
    Exchange(S.wPaperWidth, S.wPaperHeight);
  }
  pdev->lSheetWidth = S.wPrintWidth;
  pdev->lSheetHeight = S.wPrintHeight;

  if (ps.PosterCode != POSTERCODE_2) {
    if (pages == 1 && booklet) {
      FitPaperMetrics(&L, &S, !turned);
      BookletPaperMetrics(&L, &S, turned);
    } else if (pages == 1) {
      if (ps.wScale != 0) ScalePaperMetrics(&L, ps.wScale);
    } else {
      NupPaperMetrics(&L, pages, dm.dmScale, dm.dmOrientation);
    }
  }

  pdev->LogicalPageMetrics = L;
  pdev->SheetMetrics = S;
  pdev->szLogicalPage.cx = L.wPrintWidth;
  pdev->szLogicalPage.cy = L.wPrintHeight;
  pdev->ptPhysOffset.x = L.wLeft;
  pdev->ptPhysOffset.y = L.wTop;
  pdev->szPhysSize.cx = L.wPaperWidth;
  pdev->szPhysSize.cy = L.wPaperHeight;

  const UINT configured = GetPrivateProfileIntW(CFG_SECTION_RENDER, CFG_KEY_BANDHEIGHT, MAX_BAND_HEIGHT,
                                                pdev->job.szCfgIniPath);
  pdev->wBandHeight = ChooseBandHeight(configured, pdev->lSheetHeight);
  if (pdev->wBandHeight != configured)
    DrvDbgPrint("Drv: BandHeight %u cannot band a sheet of %ld lines, %u is used\n", configured,
                pdev->lSheetHeight, static_cast<unsigned>(pdev->wBandHeight));
}
