// Page geometry and orientation.
#include <windows.h>

#include <cmath>
#include <cstring>

#include "devsettings.h"
#include "dlcmf.h"
#include "document.h"
#include "drawing.h"
#include "geometry.h"
#include "trace.h"

namespace {

// Six pages per sheet: page order of the cells by order code, for a landscape sheet, a portrait
// sheet fed by its short edge, and any other portrait sheet.
const BYTE kSixLandscape[4][6] = {{1, 3, 5, 2, 4, 6}, {1, 2, 3, 4, 5, 6}, {2, 4, 6, 1, 3, 5}, {4, 5, 6, 1, 2, 3}};
const BYTE kSixPortraitShortEdge[4][6] = {
    {1, 2, 3, 4, 5, 6}, {1, 3, 5, 2, 4, 6}, {3, 2, 1, 6, 5, 4}, {5, 3, 1, 6, 4, 2}};
const BYTE kSixPortrait[4][6] = {{6, 5, 4, 3, 2, 1}, {6, 4, 2, 5, 3, 1}, {4, 5, 6, 1, 2, 3}, {2, 4, 6, 1, 3, 5}};
// Eight pages per sheet: the base rows by order code.
const BYTE kEight[4][8] = {
    {8, 7, 6, 5, 4, 3, 2, 1}, {8, 6, 4, 2, 7, 5, 3, 1}, {5, 6, 7, 8, 1, 2, 3, 4}, {2, 4, 6, 8, 1, 3, 5, 7}};

// Position of page j in a row of the cell tables; a page the row does not hold gives 0.
template <size_t N>
LONG FindInRow(const BYTE (&row)[N], LONG j) {
  for (size_t i = 0; i < N; ++i)
    if (row[i] == j) return static_cast<LONG>(i);
  return 0;
}

// Cell of page j (1-based) of a k x k grid for order code t, cells numbered row by row.
LONG GridCell(LONG j, LONG k, LONG t) {
  const LONG p = j - 1;
  switch (t) {
    case 1: return (p % k) * k + p / k;             // columns top to bottom from the left
    case 2: return (p / k) * k + (k - 1 - p % k);   // rows right to left from the top
    case 3: return (p % k) * k + (k - 1 - p / k);   // columns top to bottom from the right
    default: return p;                              // rows left to right from the top
  }
}

bool IsBookletStyle(const PDEV* pdev) {
  return pdev->enviro.ps.wDocStyle == DOCSTYLE_BOOKLET || pdev->enviro.ps.wDocStyle == DOCSTYLE_BOOKLET_SHEETS;
}

bool ShortEdgeFeed(const PDEV* pdev) {
  return pdev->enviro.ps.wA5LongEdge && IsShortEdgeFeedPaper(pdev);
}

void SetCell(PDEV* pdev, LONG column, LONG row, LONG columns, LONG rows) {
  pdev->cell.lColumn = column;
  pdev->cell.lRow = row;
  pdev->cell.lColumns = columns;
  pdev->cell.lRows = rows;
}

void SetOrigin(PDEV* pdev, double x, double y) {
  pdev->ptPageOrigin.x = static_cast<LONG>(x);
  pdev->ptPageOrigin.y = static_cast<LONG>(y);
}

// One page per sheet and the booklet half sheets.
void OriginSinglePage(PDEV* pdev, double SW, double SH, double LW, double LH) {
  const BYTE mode = pdev->bTransformMode;
  SetCell(pdev, 0, 0, 1, 1);
  if (!IsBookletStyle(pdev)) {
    if (mode == 2) SetOrigin(pdev, SW, 0);
    else if (mode == 1) SetOrigin(pdev, 0, SH);
    else SetOrigin(pdev, 0, 0);
    return;
  }
  // Booklet: the page takes one half of the sheet side, the paper turned across; the page record
  // is that half, so the page is centred in it. A turned (landscape) page puts its width down the
  // half.
  const double SWh = static_cast<LONG>(SW) / 2;
  if (mode == 1) SetOrigin(pdev, trunc((SWh - LH) / 2), SH - (SH - LW) / 2);
  else if (mode == 2) SetOrigin(pdev, trunc(SWh - (SWh - LH) / 2), (SH - LW) / 2);
  else SetOrigin(pdev, trunc((SWh - LW) / 2), (SH - LH) / 2);
}

void OriginTwoUp(PDEV* pdev, LONG j, LONG t, double SW, double SH, double LW, double LH) {
  const BYTE mode = pdev->bTransformMode;
  // Order codes 0 and 3 put the first page in cell 0, codes 1 and 2 in cell 1.
  const LONG cell = (t == 1 || t == 2) ? 2 - j : j - 1;
  const LONG other = 1 - cell;
  const bool flag200 = (pdev->job.dwDrvFlags & DRVF_LANDSCAPE_JOB) != 0;
  if (ShortEdgeFeed(pdev)) {
    // Left and right halves.
    if (mode == 0) {
      const double y = fmax((SH - LH) / 2, 0);
      const double gx = fmax((SW / 2 - LW) / 2, 0);
      const LONG side = flag200 ? other : cell;
      SetOrigin(pdev, side == 1 ? gx + SW / 2 : gx, y);
      SetCell(pdev, side, 0, 2, 1);
    } else {
      const double gap = (SH - LW) / 2;
      const double y = gap < 0 ? LW : LW + gap;
      const double gx = fmax((SW / 2 - LH) / 2, 0);
      const LONG side = flag200 ? cell : other;
      SetOrigin(pdev, side == 1 ? SW - LH - gx : gx, y);
      SetCell(pdev, side, 0, 2, 1);
    }
    return;
  }
  // Upper and lower halves.
  if (mode == 0) {
    const double gx = fmax((SW - LW) / 2, 0);
    const double gy = fmax((SH / 2 - LH) / 2, 0);
    SetOrigin(pdev, gx, cell == 1 ? gy + SH / 2 : gy);
    SetCell(pdev, 0, cell, 1, 2);
    return;
  }
  const double gx = fmax((SW - LH) / 2, 0);
  const double gy = fmax((SH / 2 - LW) / 2, 0);
  if (mode == 2) {
    SetOrigin(pdev, LH + gx, cell == 1 ? gy + SH / 2 : gy);
    SetCell(pdev, 0, cell == 1 ? 1 : 0, 1, 2);
  } else {
    SetOrigin(pdev, gx, cell == 1 ? gy + LW : SH - gy - 1);
    SetCell(pdev, 0, cell == 1 ? 0 : 1, 1, 2);
  }
}

void OriginGrid(PDEV* pdev, LONG j, LONG k, LONG t, double SW, double SH, double LW, double LH) {
  const BYTE mode = pdev->bTransformMode;
  const DWORD flags = pdev->job.dwDrvFlags;
  LONG cell = GridCell(j, k, t);
  if ((flags & DRVF_LANDSCAPE_SHEET) && !pdev->enviro.ps.wA5LongEdge) cell = k * k - 1 - cell;
  const LONG row = cell / k, column = cell % k;
  const double cw = SW / k, ch = SH / k;
  const bool portrait = pdev->wOrientation == DMORIENT_PORTRAIT;

  if (ShortEdgeFeed(pdev)) {
    if (portrait) {
      const LONG C = (flags & DRVF_LANDSCAPE_JOB) ? column + 1 : k - row;
      const LONG R = (flags & DRVF_LANDSCAPE_JOB) ? row : column;
      SetOrigin(pdev, C * cw - trunc((cw - LH) / 2), trunc((ch - LW) / 2) + R * ch);
      SetCell(pdev, C - 1, R, k, k);
    } else {
      const double gx = (cw - LW) / 2, gy = (ch - LH) / 2;
      if (flags & DRVF_LANDSCAPE_JOB) {
        SetOrigin(pdev, gx + column * cw, gy + row * ch);
        SetCell(pdev, column, row, k, k);
      } else {
        SetOrigin(pdev, gx + (k - row - 1) * cw, gy + column * ch);
        SetCell(pdev, k - row - 1, column, k, k);
      }
    }
    return;
  }
  if (portrait) {
    const double gx = (cw - LW) / 2, gy = (ch - LH) / 2;
    if (flags & DRVF_LANDSCAPE_SHEET) {
      SetOrigin(pdev, gx + (k - row - 1) * cw, gy + column * ch);
      SetCell(pdev, k - row - 1, column, k, k);
    } else {
      SetOrigin(pdev, gx + column * cw, gy + row * ch);
      SetCell(pdev, column, row, k, k);
    }
    return;
  }
  const LONG C = (flags & DRVF_LANDSCAPE_SHEET) ? k - row : column + 1;
  const LONG R = (flags & DRVF_LANDSCAPE_SHEET) ? column : row;
  const double gx = (cw - LH) / 2, gy = (ch - LW) / 2;
  SetCell(pdev, C - 1, R, k, k);
  if (mode == 1) SetOrigin(pdev, C * cw - LH - gx, gy + LW + R * ch);
  else if (mode == 2) SetOrigin(pdev, C * cw, R * ch);  // at the cell's corner
}

// Six and eight pages per sheet: e and l of the cell tables.
void SixEightIndices(const PDEV* pdev, LONG n, LONG j, LONG t, LONG* e, LONG* l) {
  const bool landscapeSheet = (pdev->job.dwDrvFlags & DRVF_LANDSCAPE_SHEET) != 0;
  const bool sef = ShortEdgeFeed(pdev);
  if (n == 6) {
    if (landscapeSheet) {
      const LONG i = FindInRow(kSixLandscape[t], j);
      *e = i / 3;
      *l = sef ? 2 - i % 3 : i % 3;
    } else if (sef) {
      const LONG i = FindInRow(kSixPortraitShortEdge[t], j);
      *e = i / 3;
      *l = i % 3;
    } else {
      const LONG i = FindInRow(kSixPortrait[t], j);
      *e = 1 - (5 - i) / 3;
      *l = (5 - i) % 3;
    }
    return;
  }
  if (!landscapeSheet) {
    const LONG i = FindInRow(kEight[t], j);
    *e = sef ? (7 - i) / 4 : 1 - (7 - i) / 4;
    *l = (7 - i) % 4;
    return;
  }
  static const BYTE kSearched[4] = {1, 0, 3, 2};
  const LONG i = FindInRow(kEight[kSearched[t]], j);
  const LONG m = (t < 2) ? 7 - i : i;
  if (sef) {
    *l = 3 - (7 - m) % 4;
    *e = (7 - m) / 4;
  } else {
    *l = m % 4;
    *e = m / 4;
  }
}

void OriginSixEight(PDEV* pdev, LONG n, LONG j, LONG t, double SW, double SH, double LW, double LH) {
  const BYTE mode = pdev->bTransformMode;
  LONG e = 0, l = 0;
  SixEightIndices(pdev, n, j, t, &e, &l);
  const double rows = (n == 6) ? 3 : 4;
  if (ShortEdgeFeed(pdev)) {
    // Columns indexed by l, two rows indexed by e. The page is centred in its cell with the
    // corner that the mapping puts at (0, 0) as the origin: bottom left in mode 1, top right
    // in mode 2.
    const double cw = SW / rows, ch = SH / 2;
    if (mode == 0) {
      SetOrigin(pdev, (cw - LW) / 2 * (2 * l + 1) + l * LW, (ch - LH) / 2 * (2 * e + 1) + e * LH);
    } else {
      const double gx = (cw - LH) / 2 * (2 * l + 1);
      const double gy = (ch - LW) / 2 * (2 * e + 1);
      if (mode == 1) SetOrigin(pdev, gx + l * LH, gy + (e + 1) * LW);
      else SetOrigin(pdev, gx + (l + 1) * LH, gy + e * LW);
    }
    SetCell(pdev, l, e, static_cast<LONG>(rows), 2);
    return;
  }
  // Two columns indexed by e, rows indexed by l.
  const double cw = SW / 2, ch = SH / rows;
  if (mode == 0) {
    SetOrigin(pdev, (cw - LW) / 2 * (2 * e + 1) + e * LW, (ch - LH) / 2 * (2 * l + 1) + l * LH);
  } else if (mode == 1) {
    SetOrigin(pdev, (cw - LH) / 2 * (2 * e + 1) + e * LH, (ch - LW) / 2 * (2 * l + 1) + (l + 1) * LW);
  } else {
    // One gap further right on a landscape sheet.
    const double f = (pdev->job.dwDrvFlags & DRVF_LANDSCAPE_SHEET) ? 2 : 1;
    SetOrigin(pdev, (cw - LH) / 2 * (2 * e + f) + (e + 1) * LH, (ch - LW) / 2 * (2 * l + 1) + l * LW);
  }
  SetCell(pdev, e, l, 2, static_cast<LONG>(rows));
}

}  // namespace

SHORT ClampToShort(double v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<SHORT>(v);
}

void MapPoint(const PDEV* pdev, POINTS* ppt) {
  const double ox = pdev->ptPageOrigin.x, oy = pdev->ptPageOrigin.y;
  const double x = ppt->x, y = ppt->y;
  switch (pdev->bTransformMode) {
    case 1:
      ppt->x = ClampToShort(ox + y);
      ppt->y = ClampToShort(oy - x);
      break;
    case 2:
      ppt->x = ClampToShort(ox - y);
      ppt->y = ClampToShort(oy + x);
      break;
    default:
      ppt->x = ClampToShort(ox + x);
      ppt->y = ClampToShort(oy + y);
      break;
  }
}

void MapRect(const PDEV* pdev, RECTL* r) {
  const LONG ox = pdev->ptPageOrigin.x, oy = pdev->ptPageOrigin.y;
  const RECTL s = *r;
  switch (pdev->bTransformMode) {
    case 1:
      r->left = ox + s.top;
      r->top = oy - s.right;
      r->right = ox + s.bottom;
      r->bottom = oy - s.left;
      break;
    case 2:
      r->left = ox - s.bottom;
      r->top = oy + s.left;
      r->right = ox - s.top;
      r->bottom = oy + s.right;
      break;
    default:
      r->left = ox + s.left;
      r->top = oy + s.top;
      r->right = ox + s.right;
      r->bottom = oy + s.bottom;
      break;
  }
}

LONG PagesPerSheet(const PDEV* pdev) {
  const LONG n = pdev->enviro.ps.lPagesPerSheet;
  return n >= 1 ? n : 1;
}

void SetPageOrigin(PDEV* pdev) {
  const LONG n = PagesPerSheet(pdev);
  const LONG t = pdev->enviro.ps.lOrder & 3;
  const LONG logical = pdev->job.wLogicalPage;
  const LONG j = logical >= 1 ? ((logical - 1) % n) + 1 : 1;
  const double SW = pdev->SheetMetrics.wPrintWidth, SH = pdev->SheetMetrics.wPrintHeight;
  const double LW = pdev->szLogicalPage.cx, LH = pdev->szLogicalPage.cy;

  if (IsBookletStyle(pdev)) {
    OriginSinglePage(pdev, SW, SH, LW, LH);
    return;
  }
  switch (n) {
    case 2: OriginTwoUp(pdev, j, t, SW, SH, LW, LH); break;
    case 4: OriginGrid(pdev, j, 2, t, SW, SH, LW, LH); break;
    case 9: OriginGrid(pdev, j, 3, t, SW, SH, LW, LH); break;
    case 16: OriginGrid(pdev, j, 4, t, SW, SH, LW, LH); break;
    case 6: case 8: OriginSixEight(pdev, n, j, t, SW, SH, LW, LH); break;
    default: OriginSinglePage(pdev, SW, SH, LW, LH); break;
  }
}

int BeginLogicalPage(PDEV* pdev) {
  DrvJobState& job = pdev->job;
  if (job.bPageOpen) return 1;
  job.wHairlineWidth = job.wSavedHairlineWidth;
  const LONG n = PagesPerSheet(pdev);
  int result;
  if (job.wLogicalPage % n != 0) {
    // The sheet already holds a page.
    job.bPageOpen = 1;
    ++job.wLogicalPage;
    result = 1;
  } else {
    result = DLCMF_StartPage(pdev);
    if (result <= 0) {
      job.bPageOpen = 0;
    } else {
      ++job.wLogicalPage;
      ++job.wPhysPageCount;
      job.bPageOpen = 1;
      ResetEmitterPageState(pdev);
      ResetBrushPageState(pdev);
      FreeTextCacheList(pdev);
    }
  }
  if (pdev->wOrientation == DMORIENT_LANDSCAPE && job.wLogicalPage == 1) job.dwDrvFlags |= DRVF_LANDSCAPE_JOB;
  if (n > 1 && job.wLogicalPage % n == 1) {
    if (pdev->wOrientation == DMORIENT_LANDSCAPE) job.dwDrvFlags |= DRVF_LANDSCAPE_SHEET;
    else job.dwDrvFlags &= ~DRVF_LANDSCAPE_SHEET;
  }
  SetPageOrigin(pdev);
  return result;
}

BOOL GetNupFrameRects(const PDEV* pdev, RECTL (&bars)[4]) {
  const LONG n = PagesPerSheet(pdev);
  if (!pdev->enviro.ps.lBorder || !(n == 2 || n == 4 || n == 6 || n == 8 || n == 9 || n == 16)) return FALSE;
  const NupCell& c = pdev->cell;
  if (c.lColumns < 1 || c.lRows < 1) return FALSE;
  const LONG SW = pdev->SheetMetrics.wPrintWidth, SH = pdev->SheetMetrics.wPrintHeight;
  LONG x0 = c.lColumn * SW / c.lColumns;
  LONG y0 = c.lRow * SH / c.lRows;
  LONG x1 = (c.lColumn + 1) * SW / c.lColumns - 2;
  LONG y1 = (c.lRow + 1) * SH / c.lRows - 2;
  if (x1 > SW - 4) x1 = SW - 4;
  if (y1 > SH - 4) y1 = SH - 4;
  x0 = x0 >= 2 ? x0 - 2 : 0;
  y0 = y0 >= 2 ? y0 - 2 : 0;
  const LONG width = x1 - x0 + 4, height = y1 - y0 + 4;
  bars[0] = {x0, y0, x0 + width, y0 + 4};   // top
  bars[1] = {x0, y1, x0 + width, y1 + 4};   // bottom
  bars[2] = {x0, y0, x0 + 4, y0 + height};  // left
  bars[3] = {x1, y0, x1 + 4, y0 + height};  // right
  return TRUE;
}

int EndLogicalPage(PDEV* pdev, int keep) {
  DrvJobState& job = pdev->job;
  if (!job.bPageOpen) return 1;
  FlushScanline(pdev);
  FlushPixels(pdev);
  RECTL bars[4];
  if (GetNupFrameRects(pdev, bars)) {
    // Solid black bars in sheet coordinates, drawn with R2_COPYPEN and no pattern.
    for (const RECTL& b : bars) FillRectBands(pdev, 0, R2_COPYPEN, b.left, b.top, b.right - b.left, b.bottom - b.top);
  }
  if (job.wLogicalPage % PagesPerSheet(pdev) != 0) {
    job.bPageOpen = 0;
    return 1;
  }
  const int result = DLCMF_EndPage(pdev, keep);
  job.bPageOpen = 0;
  return result;
}

namespace {

// The settings that decide how pages land on sheets.
bool SameLayout(const PDEV* a, const PDEV* b) {
  const DEVMODEW& da = a->enviro.dmPublic;
  const DEVMODEW& db = b->enviro.dmPublic;
  const PsDevData& pa = a->enviro.ps;
  const PsDevData& pb = b->enviro.ps;
  if (da.dmPaperSize != db.dmPaperSize || da.dmCopies != db.dmCopies || da.dmDefaultSource != db.dmDefaultSource ||
      da.dmCollate != db.dmCollate)
    return false;
  // pb is the old block: its orientation only counts while it puts one page on a sheet.
  if (pb.lPagesPerSheet <= 1 && da.dmOrientation != db.dmOrientation) return false;
  return pa.dwReserved0 == pb.dwReserved0 && pa.wResolutionOpt == pb.wResolutionOpt && pa.lBorder == pb.lBorder &&
         pa.lOrder == pb.lOrder && pa.lPagesPerSheet == pb.lPagesPerSheet && pa.wA5LongEdge == pb.wA5LongEdge;
}

// Whether the new settings need a document of their own: a change into or out of a booklet
// style, another booklet paper, or another reverse order.
bool MustCloseDocument(const PDEV* pdevNew, const PDEV* pdevOld) {
  const PsDevData& n = pdevNew->enviro.ps;
  const PsDevData& o = pdevOld->enviro.ps;
  const bool n3 = n.wDocStyle == DOCSTYLE_BOOKLET, o3 = o.wDocStyle == DOCSTYLE_BOOKLET;
  const bool n4 = n.wDocStyle == DOCSTYLE_BOOKLET_SHEETS, o4 = o.wDocStyle == DOCSTYLE_BOOKLET_SHEETS;
  if (n3 != o3 || n4 != o4) return true;
  if ((n3 || n4) && n.lBookletPaper != o.lBookletPaper) return true;
  return o.wOpposite != 0 && o.wOpposite != n.wOpposite;
}

// The job state goes over to the new block; the old block keeps no reference to what the new
// one now owns. keepNewJob keeps a display-list job the new block already has.
void MoveJobState(PDEV* pdevNew, PDEV* pdevOld, bool keepNewJob) {
  DisplayListJob* newJob = pdevNew->job.pDLJob;
  pdevNew->job = pdevOld->job;
  if (keepNewJob) pdevNew->job.pDLJob = newJob;
  pdevOld->job.pDLJob = nullptr;
  ZeroMemory(&pdevOld->job.render, sizeof pdevOld->job.render);
  // The temporary folder now belongs to the new block alone: the old one must not remove it.
  pdevOld->job.szTempFolder[0] = 0;
  // The brush state describes the open sheet as much as the job does: the pattern counter numbers
  // the entries the sheet's "ColorRop Data" already holds (the renderer finds an entry by its
  // position), and the current brush and mix say what the sheet's last colour command refers to.
  // A new sheet starts them again in either block.
  pdevNew->brush = pdevOld->brush;
}

// The document texts that belong to the job rather than to the settings.
void CopyDocumentTexts(PDEV* pdevNew, const PDEV* pdevOld) {
  memcpy(pdevNew->job.szDocName, pdevOld->job.szDocName, sizeof pdevNew->job.szDocName);
  pdevNew->enviro.ps.wDocTextLength = pdevOld->enviro.ps.wDocTextLength;
  memcpy(pdevNew->enviro.ps.szDocText, pdevOld->enviro.ps.szDocText, sizeof pdevNew->enviro.ps.szDocText);
  pdevNew->enviro.ps.dwDocDate = pdevOld->enviro.ps.dwDocDate;
}

}  // namespace

BOOL CarryJobState(PDEV* pdevNew, PDEV* pdevOld) {
  if (!pdevNew || !pdevOld) return FALSE;
  if (pdevOld->wOrientation != DMORIENT_PORTRAIT && pdevOld->wOrientation != DMORIENT_LANDSCAPE) return FALSE;
  DrvJobState& old = pdevOld->job;
  const bool started = (old.dwDrvFlags & DRVF_DOC_STARTED) != 0;
  if (started) old.dwDrvFlags |= DRVF_RESET_AWAY;
  // Drawing still batched in the old block goes onto its sheet before the sheet moves or ends.
  if (old.pDLJob) FlushPendingPathDrawing(pdevOld);

  if (!started || (pdevNew->job.dwDrvFlags & DRVF_DOC_STARTED)) {
    MoveJobState(pdevNew, pdevOld, false);
  } else if (MustCloseDocument(pdevNew, pdevOld)) {
    // The old document ends here; the new block goes on with a document of its own, so that the
    // pages still to come are recorded and the document end finds a job to close.
    DLCMF_CloseJob(pdevOld, 1);
    PM_ResetTransport(pdevOld);
    pdevNew->enviro.ps.wPrnFileFormat = pdevOld->enviro.ps.wPrnFileFormat;
    CopyDocumentTexts(pdevNew, pdevOld);
    if (!OpenDocument(pdevNew)) return FALSE;
  } else {
    pdevNew->enviro.ps.wPrnFileFormat = pdevOld->enviro.ps.wPrnFileFormat;
    const bool relayout = !SameLayout(pdevNew, pdevOld);
    if (relayout) {
      // The partly filled sheet of the old layout is ended first.
      const LONG n = PagesPerSheet(pdevOld);
      if (old.wLogicalPage % n != 0) {
        if (!old.bPageOpen) {
          ++old.wLogicalPage;
          old.bPageOpen = 1;
        }
        DLCMF_EndPage(pdevOld, 1);
        old.bPageOpen = 0;
        old.wLogicalPage = (old.wLogicalPage + n - 1) / n * n;
      } else if (old.bPageOpen) {
        DLCMF_EndPage(pdevOld, 1);
        old.bPageOpen = 0;
      }
      if (DLCMF_CarryJob(pdevNew, pdevOld) <= 0) return FALSE;
      CopyDocumentTexts(pdevNew, pdevOld);
    }
    MoveJobState(pdevNew, pdevOld, relayout);
    if (relayout) {
      // The next page starts a sheet of the new layout.
      const LONG n = PagesPerSheet(pdevNew);
      pdevNew->job.wLogicalPage = (pdevNew->job.wLogicalPage + n - 1) / n * n;
    }
  }
  if (started) SetPageOrigin(pdevNew);
  return TRUE;
}
