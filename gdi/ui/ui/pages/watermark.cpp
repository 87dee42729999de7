// The printed watermark: a text watermark as a filled path (turned text, stamp elements, a frame
// ring, tiling) and a bitmap watermark stretched from its file, drawn at every page end between
// the driver's watermark notices so that the driver screens them into its watermark layer.
#include "watermark.h"

#include <strsafe.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devmode.h"
#include "drvesc.h"
#include "langres.h"
#include "lengthvalue.h"
#include "pagehelpers.h"
#include "pagemarks.h"
#include "uicontext.h"

namespace {

constexpr double kPi = 3.14159;

// The notice that tells the driver which tiled cell the drawing that follows belongs to.
struct WatermarkArea {
  LONG cellWidth, cellHeight, column, row, x, y, xStep, yStep, gap;
};
static_assert(sizeof(WatermarkArea) == 36 && offsetof(WatermarkArea, x) == 16 && offsetof(WatermarkArea, gap) == 32,
              "the driver reads nine little-endian words");

// A null area sends the notice without data. A positive result means that the driver answered; the
// tiling code then leaves the moving of the cell to it.
int SendArea(HDC hdc, const WatermarkArea* area) {
  return ExtEscape(hdc, DRVESC_WATERMARKAREA, area ? sizeof *area : 0, reinterpret_cast<LPCSTR>(area), 0, nullptr);
}

// Stops at cap, so a field filled to its end without a terminator can be measured too.
size_t TextLength(const WCHAR* s, size_t cap) {
  size_t n = 0;
  while (n < cap && s[n]) ++n;
  return n;
}

// The font height in tenths of a point for a size in points.
int FontHeightOf(int size) {
  // Sizes without a case of their own use 9.7. Size 36 gives 306, and size 72 gives 655.2, cut to
  // 655.
  double factor = 9.7;
  switch (size) {
    case 36: factor = 8.5; break;
    case 44: factor = 9.6; break;
    case 54: factor = 9.2; break;
    case 72: factor = 9.1; break;
    case 88: factor = 9.4; break;
    default: break;
  }
  return static_cast<int>(size * factor);
}

// The frame width on the page for a text size.
int FrameWidthOf(int size) {
  // The whole-number division comes first, so the width grows in steps: 36 and 54 give 25, 72
  // gives 50. Below 36 the result would be 0 and becomes 25.
  const int gap0 = (size / 36) * 25;
  return gap0 > 0 ? gap0 : 25;
}

// Returning 0 ends the enumeration, so the character set of the first font reported is the one
// kept.
int CALLBACK TakeCharset(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
  *reinterpret_cast<BYTE*>(param) = lf->lfCharSet;
  return 0;
}

// Sorting of the rectangle ring's corners (by x, a point passing only strictly greater ones).
void OrderCorners(POINT p[4]) {
  for (int i = 1; i < 4; ++i)
    for (int j = i; j > 0 && p[j - 1].x > p[j].x; --j) std::swap(p[j - 1], p[j]);
  // The left pair now has its greater y first and the right pair its smaller y first. The four
  // points therefore run round the box, as Polygon needs, instead of crossing it.
  if (p[0].y < p[1].y) std::swap(p[0], p[1]);
  if (p[2].y > p[3].y) std::swap(p[2], p[3]);
}

// Turns the points about a fixed one. The same c with -s undoes the turn, which is how
// OutsetRotatedBox gets back. Coordinates are cut to whole numbers, so a turn there and back may
// be off by a unit.
void RotatePoints(const POINT* in, POINT* out, int n, POINT about, double c, double s) {
  for (int i = 0; i < n; ++i) {
    const double dx = in[i].x - about.x, dy = in[i].y - about.y;
    out[i] = POINT{static_cast<LONG>(dx * c - dy * s + about.x), static_cast<LONG>(dy * c + dx * s + about.y)};
  }
}

// The outer polygon w outside the four points (turned into an axis-aligned box, grown, turned
// back); the points themselves are replaced by their squared form.
void OutsetRotatedBox(POINT p[4], int w, POINT outer[4]) {
  // The added 1 keeps both sides above zero, so L is not 0 even when two corners coincide.
  const double d = std::abs(p[0].x - p[1].x) + 1.0, e = std::abs(p[0].y - p[1].y) + 1.0;
  const double L = std::sqrt(d * d + e * e);
  // The angle is chosen to bring the edge from p[0] to p[1] onto an axis: vertical when rising,
  // horizontal otherwise. With d = 3 and e = 4, c is 0.8 and s is 0.6, and the edge (3, 4) gets x
  // = 3 * 0.8 - 4 * 0.6 = 0. This relies on y growing from p[0] to p[1].
  const bool rising = p[0].x <= p[1].x;
  const double c = rising ? e / L : d / L, s = rising ? d / L : e / L;
  POINT T[4];
  RotatePoints(p, T, 4, p[0], c, s);
  POINT Q[4], U[4];
  if (rising) {
    // Q is the box squared up from the turned corners, and U is the same box moved out by w on all
    // four sides.
    Q[0] = {T[1].x, T[3].y}, Q[1] = {T[1].x, T[2].y}, Q[2] = {T[3].x, T[2].y}, Q[3] = {T[3].x, T[3].y};
    U[0] = {T[1].x - w, T[3].y - w}, U[1] = {T[1].x - w, T[2].y + w}, U[2] = {T[3].x + w, T[2].y + w},
    U[3] = {T[3].x + w, T[3].y - w};
  } else {
    Q[0] = {T[3].x, T[1].y}, Q[1] = {T[2].x, T[1].y}, Q[2] = {T[2].x, T[3].y}, Q[3] = {T[3].x, T[3].y};
    U[0] = {T[3].x + w, T[1].y - w}, U[1] = {T[2].x - w, T[1].y - w}, U[2] = {T[2].x - w, T[3].y + w},
    U[3] = {T[3].x + w, T[3].y + w};
  }
  // Both boxes turn back about Q[0]. A different pivot for each would shift the ring against the
  // box.
  RotatePoints(U, outer, 4, Q[0], c, -s);
  RotatePoints(Q, p, 4, Q[0], c, -s);
}

// The rectangle ring: the turned box and its outset, as two polygons of the path.
void AddRectangleRing(HDC hdc, const WatermarkGeometry& g, int X, int Y, int gap0, const RECT& area) {
  TurnedBox box = TurnedBoxCorners(X, Y, g.boxW, g.boxH, g.t);
  POINT* p = box.pt;
  OrderCorners(p);
  // OrderCorners puts the greater y first on the left side. Mirroring y makes it grow from p[0] to
  // p[1], as OutsetRotatedBox needs; the loop after that mirrors both polygons back.
  for (int i = 0; i < 4; ++i) p[i].y = area.bottom - p[i].y;
  POINT outer[4];
  OutsetRotatedBox(p, gap0, outer);
  for (int i = 0; i < 4; ++i) {
    p[i].y = area.bottom - p[i].y;
    outer[i].y = area.bottom - outer[i].y;
  }
  // Both outlines go into one path. The alternate fill then leaves the inner box open and paints
  // just the ring.
  Polygon(hdc, outer, 4);
  Polygon(hdc, p, 4);
}

// The circle ring: gap0 wide, centred on the circle of diameter D.
void AddCircleRing(HDC hdc, const WatermarkGeometry& g, int X, int Y, int gap0) {
  // Above 900 tenths of a degree X is the item's right edge, so the circle extends to the left of
  // it.
  const int x2 = g.t > 900 ? X - g.D : X + g.D, y2 = Y + g.D;
  const int minX = std::min(X, x2), maxX = std::max(X, x2), minY = std::min(Y, y2), maxY = std::max(Y, y2);
  // A gap0 of 50 puts the outer ellipse 25 outside the circle and the inner one 25 inside.
  const int h = gap0 / 2;
  Ellipse(hdc, minX - h, minY - h, maxX + h, maxY + h);
  Ellipse(hdc, minX + h, minY + h, maxX - h, maxY - h);
}

// Fills the path just ended with the brush in a fill mode, restoring both.
void FillWith(HDC hdc, HBRUSH brush, int mode) {
  // FillPath uses up the current path, which is why the text and its frame each need a BeginPath
  // and EndPath of their own.
  HGDIOBJ oldBrush = SelectObject(hdc, brush);
  const int oldMode = SetPolyFillMode(hdc, mode);
  FillPath(hdc);
  SetPolyFillMode(hdc, oldMode);
  SelectObject(hdc, oldBrush);
}

// Composes and measures the text, sizes the item with its padding and frame, finds the place for
// it and then draws it once or tile by tile. A tile takes two notices and two paths: first the
// text, then the frame.
void DrawTextWatermark(HDC hdc, const RECT& area, const WatermarkData& wm, int orientation, double scale,
                       LPCWSTR pszPrinterName) {
  SetBkMode(hdc, TRANSPARENT);
  SetROP2(hdc, 240);  // refused: the fills keep the DC's mix
  SetTextAlign(hdc, TA_LEFT | TA_TOP);

  WCHAR text[WATERMARK_TEXT_CCH] = {};
  ComposeWatermarkText(hdc, wm, pszPrinterName, text);
  size_t length = TextLength(text, WATERMARK_TEXT_CCH);

  int height = FontHeightOf(static_cast<SHORT>(wm.PageWMSize));
  // A scale of 0 means no scaling; multiplying by it would leave a font of height 0.
  if (scale != 0) height = static_cast<int>(height * scale);
  WatermarkGeometry g;
  g.t = WatermarkAngle(wm);
  g.border = wm.PageWMBorder;
  HFONT font = CreateWatermarkFont(hdc, wm.PageWMTypeface, height, WatermarkStyle(wm), g.t);
  HGDIOBJ oldFont = SelectObject(hdc, font);
  SetBkColor(hdc, 0xFFFFFF);
  SetTextColor(hdc, wm.PageWMColor);
  SIZE extent{};
  GetTextExtentPoint32W(hdc, text, static_cast<int>(length), &extent);

  const bool tiled = wm.PageWMRepeat != 0;
  bool shortened = false;
  const WCHAR* shown = text;
  if (tiled) {
    // Tiled text that is too large loses its first and last character on every pass: ten
    // characters become the middle eight, then six.
    while (extent.cx > 24000 || extent.cy > 24000) {
      if (length <= 2) {
        // Nothing is left to measure: no watermark rather than a loop without end.
        SelectObject(hdc, oldFont);
        DeleteObject(font);
        return;
      }
      ++shown;
      length -= 2;
      shortened = true;
      GetTextExtentPoint32W(hdc, shown, static_cast<int>(length), &extent);
    }
    // In orientation 1 a shortened text loses one more character at its front.
    if (shortened && orientation == 1) ++shown, --length;
  }

  const int W = area.right - area.left, H = area.bottom - area.top;
  g.cx = extent.cx, g.cy = extent.cy;
  if (wm.PageWMItalic) {
    // Slanted text reaches past its measured extent, so a fourteenth is added: a cx of 1400 gets
    // 100. Text at least ten times as wide as the area gets a hundredth instead. The test on W
    // avoids a division by zero.
    const int divisor = W != 0 && g.cx / W >= 10 ? 100 : 14;
    g.padX = static_cast<int>(g.cx / static_cast<double>(divisor) + 0.5);
    g.padY = static_cast<int>(g.cy / static_cast<double>(divisor) + 0.5);
    g.cx += g.padX, g.cy += g.padY;
  }
  const int gap0 = FrameWidthOf(static_cast<SHORT>(wm.PageWMSize));
  // The count is that of the record's own text, without the stamp elements. It decides how much
  // larger than the text a circle is.
  SizeWatermarkItem(g, TextLength(wm.PageWMText, ARRAYSIZE(wm.PageWMText)), 1.0 / 8);
  int gap;
  // The frame width is turned into a distance along the page axis: 25 at 45 degrees becomes 25 /
  // 0.707, cut to 35. The upright angles 900 and 2700 are taken first, because their cosine is
  // almost 0 and no use as a divisor.
  if (g.t == 900 || g.t == 2700) gap = gap0;
  else if ((g.t >= 450 && g.t < 900) || (g.t > 2700 && g.t <= 3150)) gap = static_cast<int>(gap0 / g.S);
  else gap = static_cast<int>(gap0 / g.C);
  const int Hb = g.border == 1 ? g.D : g.ih;  // the circle's vertical offset uses (H - D)

  int columns = 1, rows = 1;
  int position = tiled ? 1 : static_cast<SHORT>(wm.PageWMPosition);
  if (tiled) {
    // An item without width or height cannot be counted into the area: the divisions below would
    // be by zero.
    if (g.iw <= 0 || g.ih <= 0) {
      SelectObject(hdc, oldFont);
      DeleteObject(font);
      return;
    }
    // One more than fits whole, so that the last tiles reach the edges: an area 5000 wide with
    // items of 1200 gets 4 + 1 = 5 columns.
    columns = W / g.iw + 1, rows = H / g.ih + 1;
  }
  // Above 900 X means the item's right edge, otherwise its left. With W = 5000 and an item 1000
  // wide, the centred X is 2000 in the one case and 3000 in the other, which cover the same strip.
  const bool wide = g.t > 900;
  const int centreX = wide ? W - (W - g.iw) / 2 : (W - g.iw) / 2;
  int X, Y;
  switch (position) {
    case 1: X = wide ? 2 * gap + g.iw : 2 * gap, Y = gap; break;
    case 2: X = centreX, Y = gap; break;
    case 3: X = wide ? W - gap : W - 2 * gap - g.iw, Y = gap; break;
    case 4: X = wide ? 2 * gap + g.iw : 2 * gap, Y = (H - g.ih) / 2; break;
    case 6: X = wide ? W - 2 * gap : W - g.iw - gap, Y = (H - g.ih) / 2; break;
    case 7: X = wide ? 2 * gap + g.iw : 2 * gap, Y = H - g.ih - gap; break;
    case 8: X = centreX, Y = H - g.ih - gap; break;
    case 9: X = wide ? W - gap : W - g.iw - gap, Y = H - g.ih - gap; break;
    default: X = centreX, Y = (H - g.ih) / 2; break;
  }
  // Up to here X and Y count from the area's corner; this moves them onto the page.
  X += area.left, Y += area.top;

  TraceWatermarkDarkness(wm);
  HBRUSH brush = CreateSolidBrush(wm.PageWMColor);
  const UINT options = LanguageIsRightToLeft() ? ETO_RTLREADING : ETO_OPAQUE;
  // Only framed items, circle or rectangle, are set apart by the gap; plain text tiles touch.
  const int spacing = g.border == 1 || g.border == 2 ? gap : 0;
  for (int c = 0; c < columns; ++c) {
    // Starts again for each column and grows by gap with each row, so in row r it equals r * gap.
    int yAcc = 0;
    for (int r = 0; r < rows; ++r) {
      int cellX = X, cellY = Y;
      bool answered = true;
      if (tiled) {
        const bool framed = spacing != 0;
        // With gap = 25, column 2 and row 1 of a framed tiling, this notice carries the steps 75
        // and 50 for the text. The one before the frame carries 50, 25 and the gap itself.
        const WatermarkArea first{g.iw, g.ih, c, r, 0, 0, framed ? (c + 1) * gap : 0, framed ? yAcc + gap : 0, 0};
        answered = SendArea(hdc, &first) > 0;
        // A driver that does not place the cells itself gets them moved here.
        if (!answered) cellX += c * (g.iw + spacing), cellY += r * (g.ih + spacing);
      } else {
        SendArea(hdc, nullptr);
      }
      POINT at = WatermarkTextPosition(g, cellX, cellY);
      // Position 10 starts from the centred place of the default case, and 50 means no shift. With
      // W = 5000, an offset of 60 moves the text 10 * 5000 * 0.01 = 500 units to the right.
      if (position == 10) {
        at.x += static_cast<int>((static_cast<SHORT>(wm.PageWMOffsetX) - 50) * W * 0.01);
        at.y += static_cast<int>((static_cast<SHORT>(wm.PageWMOffsetY) - 50) * (H - Hb) * 0.01);
      }
      BeginPath(hdc);
      if (shortened) ExtTextOutW(hdc, 0, 0, options, nullptr, shown, static_cast<UINT>(length), nullptr);
      else ExtTextOutW(hdc, at.x, at.y, options, nullptr, shown, static_cast<UINT>(length), nullptr);
      EndPath(hdc);
      // The winding rule keeps glyph parts that overlap filled; the alternate rule would punch
      // holes where they cross.
      FillWith(hdc, brush, WINDING);
      if (tiled && spacing) {
        const WatermarkArea second{g.iw, g.ih, c, r, 0, 0, c * gap, yAcc, gap};
        SendArea(hdc, &second);
      } else {
        SendArea(hdc, nullptr);
      }
      BeginPath(hdc);
      if (g.border == 1) AddCircleRing(hdc, g, cellX, cellY, gap0);
      else if (g.border == 2) AddRectangleRing(hdc, g, cellX, cellY, gap0, area);
      EndPath(hdc);
      // Here the alternate rule is wanted, as it leaves the inside of the frame open. Without a
      // frame the path is empty.
      FillWith(hdc, brush, ALTERNATE);
      yAcc += gap;
    }
  }
  // The font has to leave the DC before it can be deleted; FillWith has already put the old brush
  // back.
  SelectObject(hdc, oldFont);
  DeleteObject(font);
  DeleteObject(brush);
}

}  // namespace

// The source rows and columns a position draws, as the stretch counts them.
void DrawWatermarkBitmapAt(HDC hdc, const WatermarkBitmap& bm, const RECT& O, const RECT& A, const RECT& S,
                           int position, DWORD rop) {
  const int aw = A.right - A.left, ah = A.bottom - A.top;
  const int sw = S.right - S.left, sh = S.bottom - S.top;
  int dx, dy, sx, swidth, sy, sheight;
  // Positions count from 1 along the rows of a 3 x 3 grid: 6 gives column 2 and row 1, the middle
  // of the right side.
  const int col = (position - 1) % 3, row = (position - 1) / 3;
  switch (col) {
    case 0: dx = O.left, sx = 0, swidth = sw; break;
    // The middle column uses the centred crop as it is. At the sides the crop moves to the
    // bitmap's own edge: with a width of 100 and S from 10 to 90, the right column reads from 20
    // on, 2 * 90 - 100 = 80 pixels wide.
    case 1: dx = A.left, sx = S.left, swidth = sw; break;
    default: dx = O.right - aw, sx = bm.width - S.right + S.left, swidth = 2 * S.right - bm.width; break;
  }
  switch (row) {
    // The pixel rows are stored bottom-up, so sy counts from the lower edge. A height of 100 with
    // S from 10 to 90 gives sy = 20 and 80 rows, the upper part of the picture; the bottom
    // position starts at 0.
    case 0: dy = O.top, sy = bm.height - S.bottom + S.top, sheight = 2 * S.bottom - bm.height; break;
    case 1: dy = A.top, sy = S.top, sheight = sh; break;
    default: dy = O.bottom - ah, sy = 0, sheight = sh; break;
  }
  StretchDIBits(hdc, dx, dy, aw, ah, sx, sy, swidth, sheight, bm.bits, reinterpret_cast<const BITMAPINFO*>(&bm.info),
                DIB_RGB_COLORS, rop);
}

// ---- shared with the preview ------------------------------------------------------------------

DeviceUnits::DeviceUnits(HDC hdc) : hdc_(hdc), saved_(SaveDC(hdc)) {
  // SaveDC has already run in the initializer list, so everything changed from here on is undone
  // by the destructor. One unit is now one device pixel, counted from the page corner, without the
  // application's clipping.
  SetMapMode(hdc, MM_TEXT);
  SetWindowOrgEx(hdc, 0, 0, nullptr);
  SetViewportOrgEx(hdc, 0, 0, nullptr);
  SelectClipRgn(hdc, nullptr);
}

DeviceUnits::~DeviceUnits() {
  // Also brings back the font, pen, brush and colours that were current at the save. 0 means the
  // save failed, and then there is no state to restore.
  if (saved_) RestoreDC(hdc_, saved_);
}

// The caller's record stays as it was; the drawing works on the repaired copy.
WatermarkData RepairedWatermark(const WatermarkData& record) {
  WatermarkData copy = record;
  SanitizeWatermark(copy);
  return copy;
}

// Degrees become tenths, as fonts take them: -45 is 315 and gives 3150, and 360 wraps to 0. A
// single turn is added, so the record's angle must not lie below -360.
int WatermarkAngle(const WatermarkData& record) {
  int angle = record.PageWMAngle;
  if (angle < 0) angle += 360;
  return angle * 10 % 3600;
}

UINT WatermarkStyle(const WatermarkData& record) {
  return (record.PageWMBold ? WMFONT_BOLD : 0) | (record.PageWMItalic ? WMFONT_ITALIC : 0);
}

// Fills in the geometry that placing and tiling rely on. It needs cx, cy, t and border, and adds
// to padX and padY, so any italic padding has to be in them before the call.
void SizeWatermarkItem(WatermarkGeometry& g, size_t n, double kLong) {
  g.S = std::fabs(std::sin(g.t * kPi / 1800)), g.C = std::fabs(std::cos(g.t * kPi / 1800));
  // Size of the turned text's upright bounding box: a text of 1000 x 200 at 900 comes to 200 x
  // 1000.
  g.Wr = static_cast<int>(g.cx * g.C + g.cy * g.S), g.Hr = static_cast<int>(g.cx * g.S + g.cy * g.C);
  if (g.border == 1) {
    g.D = CircleDiameter(g.cx, g.cy, n, kLong);
    // A circle takes the same square at every angle, so the turned box below is not needed for it.
    g.iw = g.ih = g.D;
    return;
  }
  g.boxW = g.cx, g.boxH = g.cy;
  if (g.border == 2) {
    // The rectangle frame stands off by a fifth of the text: a cx of 1000 gives a box 1200 wide.
    // The same 200 goes into padX, half of which later moves the text inwards to centre it in the
    // box.
    const int fX = static_cast<int>(g.cx / 5.0 + 0.5), fY = static_cast<int>(g.cy / 5.0 + 0.5);
    g.padX += fX, g.padY += fY;
    g.boxW += fX, g.boxH += fY;
  }
  g.iw = static_cast<int>(g.boxW * g.C + g.boxH * g.S);
  g.ih = static_cast<int>(g.boxH * g.C + g.boxW * g.S);
}

int CircleDiameter(int cx, int cy, size_t n, double kLong) {
  // The share added to the longer side depends on the text length. Three characters with a cx of
  // 1200 give 1200 + 200 = 1400; from four on the caller's kLong counts, and an empty text is
  // treated like one character.
  const double k = n >= 4 ? kLong : n == 3 ? 1.0 / 6 : n == 2 ? 1.0 / 3 : 1.0 / 4;
  return cx > cy ? cx + static_cast<int>(cx * k + 0.5) : cy + static_cast<int>(cy * k + 0.5);
}

// Corners of the box turned inside its item. Up to 900 X is the left edge and the box extends to
// the right, above that X is the right edge. At t = 0 a 1000 x 200 box gives (X, Y), (X + 1000,
// Y), (X + 1000, Y + 200) and (X, Y + 200).
TurnedBox TurnedBoxCorners(int X, int Y, int bw, int bh, int t) {
  const double S = std::fabs(std::sin(t * kPi / 1800)), C = std::fabs(std::cos(t * kPi / 1800));
  const int bwC = static_cast<int>(bw * C), bwS = static_cast<int>(bw * S), bhC = static_cast<int>(bh * C),
            bhS = static_cast<int>(bh * S);
  TurnedBox b;
  if (t <= 900) {
    b.pt[0] = {X, Y + bwS}, b.pt[1] = {X + bwC, Y}, b.pt[2] = {X + static_cast<int>(bwC + bh * S), Y + bhC},
    b.pt[3] = {X + bhS, Y + bhC + bwS};
  } else {
    b.pt[0] = {X - bwC, Y}, b.pt[1] = {X, Y + bwS}, b.pt[2] = {X - bhS, Y + bhC + bwS}, b.pt[3] = {X - bhS - bwC, Y + bhC};
  }
  return b;
}

// Finds where the turned text has to start so that it fills its item. GDI turns text about its
// starting point, so that point moves round the item with the angle. X follows the same left or
// right edge rule as TurnedBoxCorners.
POINT WatermarkTextPosition(const WatermarkGeometry& g, int X, int Y) {
  const double S = g.S, C = g.C;
  if (g.border == 1) {
    const int D = g.D;
    if (g.t < 2700)
      return POINT{static_cast<LONG>(X + (D - g.Wr) / 2 + g.padX * C * 0.5),
                   static_cast<LONG>(Y + D - (D - g.Hr) / 2 - g.padY * S - static_cast<int>(g.cy * C))};
    return POINT{static_cast<LONG>(X + (D - g.Wr) / 2 - D + g.padX * S * 0.5 + static_cast<int>(g.cy * S)),
                 static_cast<LONG>(Y + (D - g.Hr) / 2 + g.padY * S * 0.5)};
  }
  const int hx = g.padX / 2, hy = g.padY / 2;
  // Up to 900 the text climbs from its start, which therefore sits lower by the box width times
  // the sine. At angle 0 that share vanishes and just half the padding is left.
  if (g.t <= 900)
    return POINT{X + static_cast<int>(hx * C) + static_cast<int>(hy * S),
                 Y + static_cast<int>(hy * C) + static_cast<int>((g.boxW - hx) * S)};
  return POINT{X + static_cast<int>(-hy * S) - static_cast<int>((g.boxW - hx) * C),
               Y + static_cast<int>(hy * C) + static_cast<int>(hx * S)};
}

void TraceWatermarkDarkness(const WatermarkData& record) {
  // Writes a trace line and nothing else; a negative darkness writes none.
  if (static_cast<SHORT>(record.PageWMDarkness) < 0) return;
  const char* line = "#watermark-moren\n";
  switch (record.PageWMColor) {
    case 0x0D0D0D: line = "#watermark-0x0d0d0d-zuinong\n"; break;
    case 0x323232: line = "#watermark-0x323232-jiaonong\n"; break;
    case 0x575757: line = "#watermark-0x575757-putong\n"; break;
    case 0x7C7C7C: line = "#watermark-0x7c7c7c-jiaodan\n"; break;
    case 0xA1A1A1: line = "#watermark-0xa1a1a1-zuidan\n"; break;
    default: break;
  }
  DebugPrintA("%s", line);
}

// Joins the text and the stamp elements switched on, always in the order date, time, page number,
// printer, computer, user. pszOut must hold WATERMARK_TEXT_CCH characters; what does not fit is
// cut off.
void ComposeWatermarkText(HDC hdc, const WatermarkData& record, LPCWSTR pszPrinterName, WCHAR* pszOut) {
  pszOut[0] = 0;
  StringCchCopyNW(pszOut, WATERMARK_TEXT_CCH, record.PageWMText, ARRAYSIZE(record.PageWMText));
  if (!record.PageWMStamp) return;
  auto append = [&](LPCWSTR element) {
    // The separating blank goes in only after something, so a stamp without text of its own starts
    // with its first element.
    if (pszOut[0]) StringCchCatW(pszOut, WATERMARK_TEXT_CCH, u" ");
    StringCchCatW(pszOut, WATERMARK_TEXT_CCH - 1, element);
  };
  if (record.PageWMStampDate) {
    WCHAR date[80] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, date, ARRAYSIZE(date));
    append(date);
  }
  if (record.PageWMStampTime) {
    WCHAR time[80] = {};
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, u"HH:mm:ss", time, ARRAYSIZE(time));
    append(time);
  }
  if (record.PageWMStampPageNumber) {
    // Stays 0 when the driver does not answer, and then 0 is printed as the page number.
    DWORD page = 0;
    ExtEscape(hdc, DRVESC_GETWORD, 0, nullptr, sizeof page, reinterpret_cast<LPSTR>(&page));
    WCHAR format[100] = {}, number[100] = {};
    HMODULE lang = AcquireProcessLanguageLibrary();
    // The loaded text serves as a format and receives the page number as its single integer, so a
    // translation has to keep that one placeholder.
    if (!lang || !LoadStringW(lang, 129, format, ARRAYSIZE(format)))
      StringCchPrintfW(format, ARRAYSIZE(format), u"id:%d missing!", 129);
    if (lang) FreeLibrary(lang);
    StringCchPrintfW(number, ARRAYSIZE(number), format, static_cast<int>(page));
    append(number);
  }
  if (record.PageWMStampPrinter) append(pszPrinterName ? pszPrinterName : u"");
  if (record.PageWMStampComputer) {
    WCHAR computer[255] = {};
    DWORD cch = ARRAYSIZE(computer);
    if (!GetComputerNameW(computer, &cch)) computer[0] = 0;
    append(computer);
  }
  if (record.PageWMStampUser) {
    WCHAR user[32] = {};
    GetCurrentUserName(user, ARRAYSIZE(user));
    append(user);
  }
}

// Owns the pixels that LoadWatermarkBitmap allocates, so they are released as well when loading
// fails halfway.
WatermarkBitmap::~WatermarkBitmap() { std::free(bits); }

// The size of one tile on the page, scaled by the area's longer side whichever way the page is
// turned. 299 pixels at 300 dpi, with a longer side of 2970 and a scale of 100, give 254 units.
float WatermarkTileSize(int pixels, int areaW1, int areaH1, int dpi, int scale) {
  const double M = areaW1 >= areaH1 ? areaW1 : areaH1;
  return static_cast<float>((pixels + 1.0) * M * 254 * scale / (static_cast<double>(dpi) * 2970 * 100));
}

bool LoadWatermarkBitmap(const WatermarkData& record, WatermarkBitmap* out) {
  const WCHAR* path = record.PageWMFileName;
  // The editor takes files by drive path only, and only files that pass its check; a record that
  // came with another application's settings is held to the same.
  const bool drivePath = ((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z') && path[1] == u':' && path[2] == u'\\';
  if (!drivePath || CheckBitmapFile(path) != 0) return false;
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (!bitmap) return false;
  BITMAP info{};
  bool ok = GetObjectW(bitmap, sizeof info, &info) != 0 && info.bmWidth > 0 && info.bmHeight != 0;
  if (ok) {
    out->width = info.bmWidth;
    out->height = std::abs(info.bmHeight);
    // The resolution comes from the file only when its header is an information header.
    BYTE head[54] = {};
    DWORD read = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (!ReadFile(file, head, sizeof head, &read, nullptr)) read = 0;
      CloseHandle(file);
    }
    DWORD headerSize = 0;
    LONG ppmX = 0, ppmY = 0;
    // A short read leaves headerSize at 0, which makes dpiOf answer 96. The fields are copied with
    // memcpy because their offsets in the byte buffer need not be aligned.
    if (read == sizeof head) {
      memcpy(&headerSize, head + 14, sizeof headerSize);
      memcpy(&ppmX, head + 14 + 24, sizeof ppmX);
      memcpy(&ppmY, head + 14 + 28, sizeof ppmY);
    }
    auto dpiOf = [&](LONG ppm) {
      // Pixels per metre are divided as whole numbers first: 11811 gives 118 * 2.54 + 0.5, cut to
      // 300. Values below 100 count as not given and become 96.
      return headerSize >= sizeof(BITMAPINFOHEADER) && ppm >= 100 ? static_cast<int>((ppm / 100) * 2.54 + 0.5) : 96;
    };
    out->dpiX = dpiOf(ppmX), out->dpiY = dpiOf(ppmY);
    // Rows of a 24-bit bitmap are padded to four bytes: 5 pixels are 120 bits, so a row takes 16
    // bytes rather than 15. Computing in 64 bits keeps a huge picture from wrapping round before
    // the size test.
    const uint64_t row = (static_cast<uint64_t>(out->width) * 24 + 31) / 32 * 4;
    const uint64_t size = row * static_cast<uint64_t>(out->height);
    ok = size > 0 && size <= 0x7FFFFFFFu;
    if (ok) {
      out->info = BITMAPINFOHEADER{};
      out->info.biSize = sizeof(BITMAPINFOHEADER);
      out->info.biWidth = out->width;
      // A positive height makes GetDIBits deliver the rows bottom-up, which the row arithmetic in
      // DrawWatermarkBitmapAt depends on.
      out->info.biHeight = out->height;
      out->info.biPlanes = 1;
      out->info.biBitCount = 24;
      out->info.biCompression = BI_RGB;
      out->info.biSizeImage = static_cast<DWORD>(size);
      out->bits = static_cast<BYTE*>(std::malloc(static_cast<size_t>(size)));
      HDC screen = CreateCompatibleDC(nullptr);
      // Every row has to arrive. If some are missing the load fails and the caller draws nothing.
      ok = out->bits && screen &&
           GetDIBits(screen, bitmap, 0, static_cast<UINT>(out->height), out->bits,
                     reinterpret_cast<BITMAPINFO*>(&out->info), DIB_RGB_COLORS) == out->height;
      if (screen) DeleteDC(screen);
    }
  }
  DeleteObject(bitmap);
  return ok;
}

// ---- the renderers ----------------------------------------------------------------------------

HFONT CreateWatermarkFont(HDC hdc, LPCWSTR pszFace, int height, UINT style, int escapement) {
  LOGFONTW lf{};
  if (pszFace) StringCchCopyNW(lf.lfFaceName, LF_FACESIZE, pszFace, LF_FACESIZE - 1);
  lf.lfCharSet = DEFAULT_CHARSET;
  BYTE charset = 0;
  // DEFAULT_CHARSET lets the face be found in whatever character set it has; the first one
  // reported then goes into the font. If nothing is reported, charset stays 0.
  EnumFontFamiliesExW(hdc, &lf, TakeCharset, reinterpret_cast<LPARAM>(&charset), 0);
  // The factor of ten stays in until the end to keep precision. A height of 655 at 600 dpi gives
  // 5458 tenths, and with one unit per pixel lfHeight becomes -546; the minus sign asks for
  // character height rather than cell height.
  POINT pt{0, static_cast<LONG>(height * GetDeviceCaps(hdc, LOGPIXELSY) / 72.0 + 0.5)};
  DPtoLP(hdc, &pt, 1);
  lf.lfHeight = -static_cast<LONG>(std::abs(pt.y) / 10.0 + 0.5);
  lf.lfWidth = 0;
  // Outside the advanced graphics mode GDI expects both angles to be equal.
  lf.lfEscapement = lf.lfOrientation = escapement;
  lf.lfWeight = (style & WMFONT_BOLD) ? FW_BOLD : 0;
  lf.lfItalic = (style & WMFONT_ITALIC) ? 1 : 0;
  lf.lfUnderline = (style & WMFONT_UNDERLINE) ? 1 : 0;
  lf.lfStrikeOut = (style & WMFONT_STRIKEOUT) ? 1 : 0;
  lf.lfCharSet = charset;
  // Turned text and text recorded into a path both need an outline font; a bitmap font would leave
  // the path empty.
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  return CreateFontIndirectW(&lf);
}

// Returns 1 when copied, 0 without a source and -1 when the range does not lie inside the text. No
// terminator is written, so that is left to the caller.
int CopySubstring(LPWSTR dst, LPCWSTR src, int index, int count) {
  if (!src) return 0;
  if (index < 0 || count < 0) return -1;
  const size_t need = static_cast<size_t>(index) + static_cast<size_t>(count);
  // Measuring no further than need avoids reading past a short text: 3 characters from index 2 of
  // a 4-character text need 5 and are refused.
  if (TextLength(src, need) < need) return -1;
  memcpy(dst, src + index, static_cast<size_t>(count) * sizeof(WCHAR));
  return 1;
}

// Centres the scaled bitmap in A. Where it is smaller than the area, A shrinks to it; where it is
// larger, A stays and S is cropped instead. Each edge is decided separately.
void FitBitmapToArea(RECT* A, RECT* S, const WatermarkData* record, int dpiX, int dpiY) {
  const int aW = A->right - A->left, aH = A->bottom - A->top;
  const int W1 = aW + 1, H1 = aH + 1;
  const double M = W1 >= H1 ? W1 : H1;
  const int sW = S->right - S->left, sH = S->bottom - S->top;
  const int scale = static_cast<SHORT>(record->PageWMScale);
  const float Fw = dpiX ? static_cast<float>((sW + 1) * M * 254 / dpiX / 2970 * scale / 100) : 0.0f;
  const float Fh = dpiY ? static_cast<float>((sH + 1) * M * 254 / dpiY / 2970 * scale / 100) : 0.0f;
  // An empty A tells the stretch to draw nothing, and the return avoids dividing by Fw or Fh
  // below.
  if (Fw == 0 || Fh == 0) {
    *A = RECT{0, 0, 0, 0};
    return;
  }
  // Source pixels per page unit, used to turn an overhang on the page into a crop in the bitmap.
  const double kx = sW / Fw + 0.005, ky = sH / Fh + 0.005;
  const int x0 = static_cast<int>(aW * 0.5 + A->left + 0.5) - static_cast<int>(Fw * 0.5 + 0.5);
  const int y0 = static_cast<int>(aH * 0.5 + A->top + 0.5) - static_cast<int>(Fh * 0.5 + 0.5);
  // A bitmap 400 units wide in an area from 0 to 1000 starts at 300, and A becomes 300 to 700. At
  // 2000 units x0 is -500, so A keeps its edge and S.left moves in by about a fifth of a source
  // pixel per unit.
  if (x0 < A->left) S->left = static_cast<int>((A->left - x0) * kx + S->left);
  else A->left = x0;
  if (y0 < A->top) S->top = static_cast<int>((A->top - y0) * ky + S->top);
  else A->top = y0;
  if (x0 + Fw > A->right) S->right = static_cast<int>((A->right - (x0 + Fw)) * kx + 0.5) + S->right;
  else A->right = static_cast<int>(x0 + Fw + 0.5);
  if (y0 + Fh > A->bottom) S->bottom = static_cast<int>((A->bottom - (y0 + Fh)) * ky + 0.5) + S->bottom;
  else A->bottom = static_cast<int>(y0 + Fh + 0.5);
}

BOOL DrawWatermarkBitmap(HDC hdc, const RECT* area, const WatermarkData* record) {
  if (!hdc || !area || !record) return FALSE;
  // A scale of 1 or less draws nothing, yet counts as success.
  if (static_cast<SHORT>(record->PageWMScale) <= 1) return TRUE;
  WatermarkBitmap bm;
  if (!LoadWatermarkBitmap(*record, &bm)) return FALSE;
  SetStretchBltMode(hdc, COLORONCOLOR);
  // SRCAND keeps the page wherever the bitmap is white, which is what makes the watermark look
  // transparent.
  const DWORD rop = record->PageWMTransparent ? SRCAND : SRCCOPY;
  const int W1 = area->right - area->left + 1, H1 = area->bottom - area->top + 1;
  const int scale = static_cast<SHORT>(record->PageWMScale);
  const float Dw = WatermarkTileSize(bm.width, W1, H1, bm.dpiX, scale);
  const float Dh = WatermarkTileSize(bm.height, W1, H1, bm.dpiY, scale);
  const int position = static_cast<SHORT>(record->PageWMPosition);
  // Starts from a fresh area and the whole bitmap on each call, because FitBitmapToArea changes
  // both. A position outside 1 to 9 draws nothing.
  auto fitted = [&](int at) {
    RECT A = *area, S{0, 0, bm.width, bm.height};
    FitBitmapToArea(&A, &S, record, bm.dpiX, bm.dpiY);
    if (at >= 1 && at <= 9) DrawWatermarkBitmapAt(hdc, bm, *area, A, S, at, rop);
  };
  // A tile under one device unit cannot tile: it is drawn once, as a single tile would be.
  if (record->PageWMRepeat && Dw >= 1 && Dh >= 1) {
    // Counts the tile that is cut at the edge as well: 1000 units with tiles of 300 give 4
    // columns.
    const int columns = static_cast<int>(W1 / Dw + 1), rows = static_cast<int>(H1 / Dh + 1);
    if (columns == 1 && rows == 1) {
      const WatermarkArea none{};
      SendArea(hdc, &none);
      fitted(1);
      return TRUE;
    }
    for (int i = 0; i < columns; ++i)
      for (int j = 0; j < rows; ++j) {
        const WatermarkArea cell{0, 0, i, j, static_cast<LONG>(i * Dw), static_cast<LONG>(j * Dh), 0, 0, 0};
        const bool answered = SendArea(hdc, &cell) > 0;
        // When the driver has answered, it moves the cell itself, and adding the offset here would
        // move it twice.
        const int x = area->left + (answered ? 0 : cell.x), y = area->top + (answered ? 0 : cell.y);
        StretchDIBits(hdc, x, y, static_cast<int>(Dw), static_cast<int>(Dh), 0, 0, bm.width, bm.height, bm.bits,
                      reinterpret_cast<const BITMAPINFO*>(&bm.info), DIB_RGB_COLORS, rop);
      }
    return TRUE;
  }
  fitted(record->PageWMRepeat ? 1 : position);
  return TRUE;
}

void RenderWatermark(HDC hdc, const RECT* area, const WatermarkData* record, int orientation, double scale,
                     LPCWSTR pszPrinterName) {
  if (!hdc || !area || !record) return;
  // Everything below reads the repaired copy, so the drawing code does not meet the raw values of
  // the record.
  const WatermarkData wm = RepairedWatermark(*record);
  DeviceUnits units(hdc);
  if (wm.PageWMFlag == 2) {
    // For a bitmap the watermark layer that DrawPageWatermark opened is closed before the drawing;
    // text is drawn while it is still open.
    ExtEscape(hdc, DRVESC_WATERMARKOFF, 0, nullptr, 0, nullptr);
    DrawWatermarkBitmap(hdc, area, &wm);
    return;
  }
  DrawTextWatermark(hdc, *area, wm, orientation, scale, pszPrinterName);
}

void DrawPageWatermark(HDC hdc, LPCWSTR pszPrinterName) {
  // Every step below draws on or asks the device context: without one there is no page.
  if (!hdc) return;
  const RECT area{0, 0, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
  WatermarkData wm{};
  // A question the driver does not answer leaves its zeros: no watermark, no skip.
  ExtEscape(hdc, DRVESC_GETWATERMARKDATA, 0, nullptr, sizeof wm, reinterpret_cast<LPSTR>(&wm));
  DWORD orientation = 0, skip = 0;
  ExtEscape(hdc, DRVESC_GETORIENTATION, 0, nullptr, sizeof orientation, reinterpret_cast<LPSTR>(&orientation));
  ExtEscape(hdc, DRVESC_QUERYSKIPWATERMARK, 0, nullptr, sizeof skip, reinterpret_cast<LPSTR>(&skip));
  // Index 0 means that no watermark is selected. Leaving here, before WATERMARKON, keeps the two
  // notices below paired.
  if (wm.PageWMIndex == 0 || skip != 0) return;
  ExtEscape(hdc, DRVESC_WATERMARKON, 0, nullptr, 0, nullptr);
  RenderWatermark(hdc, &area, &wm, static_cast<int>(orientation), 1.0, pszPrinterName);
  ExtEscape(hdc, DRVESC_WATERMARKOFF, 0, nullptr, 0, nullptr);
}
