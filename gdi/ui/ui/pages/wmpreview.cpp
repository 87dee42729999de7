// The watermark preview of the Watermark page and its editors: the page in small with the
// watermark's text and frame outlined in the grey of its darkness, tiled copies really moved,
// and a bitmap watermark at 96 dots per inch.
#include <strsafe.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "langres.h"
#include "pagehelpers.h"
#include "watermark.h"

namespace {

// The three bytes of each value are equal, so the byte order of a COLORREF does not matter here. A
// darkness outside 0..3 gives black.
COLORREF DarknessGrey(int darkness) {
  switch (darkness) {
    case 0: return 0xC0C0C0;
    case 1: return 0x909090;
    case 2: return 0x606060;
    case 3: return 0x303030;
    default: return 0;
  }
}

// The preview's font height in tenths of a point.
int PreviewHeight(HDC hdc, int size) {
  // Small sizes skip the scaling below: 12 gives 20, and everything else up to 24 gives 33.
  if (size <= 24) return size == 12 ? 20 : 33;
  const double factor = size == 36 ? 1.17 : size == 54 ? 1.31 : size >= 200 ? 1.41 : 1.38;
  // The height shrinks as the device's resolution grows: size 54 at 96 dots per inch gives 1.31 x
  // 95 / 96 x 54 = 70.
  return static_cast<int>(factor * 95 / GetDeviceCaps(hdc, LOGPIXELSX) * size);
}

// The cap bounds the scan, so a text that fills its buffer without a terminator counts as cap
// characters.
size_t Length(const WCHAR* s, size_t cap) {
  size_t n = 0;
  while (n < cap && s[n]) ++n;
  return n;
}

// Composes and measures the text first, then derives the cell and its place from the measured
// size, and last draws frame and text for each cell. It may overwrite wm's colour, so the caller
// passes a copy of its own.
void DrawTextPreview(HDC hdc, const RECT& area, WatermarkData& wm, LPCWSTR pszPrinterName) {
  const int size = static_cast<SHORT>(wm.PageWMSize);
  WCHAR text[WATERMARK_TEXT_CCH] = {};
  ComposeWatermarkText(hdc, wm, pszPrinterName, text);
  size_t length = Length(text, WATERMARK_TEXT_CCH);
  if (length == 0) return;
  // Long texts shown in part.
  if ((size > 200 && length > 64) || (size > 900 && length > 20)) {
    // With size 300 and 70 characters, the part starts at (70 - 32) / 2 = 19 and is 32 characters
    // long.
    const int count = size > 900 && length > 20 ? 20 : 32;
    WCHAR part[WATERMARK_TEXT_CCH] = {};
    // No GDI object has been made yet, so this return has nothing to put back or delete.
    if (CopySubstring(part, text, (static_cast<int>(length) - 32) / 2, count) != 1) return;
    StringCchCopyNW(text, WATERMARK_TEXT_CCH, part, static_cast<size_t>(count));
    length = Length(text, WATERMARK_TEXT_CCH);
  }
  WatermarkGeometry g;
  g.t = WatermarkAngle(wm);
  g.border = wm.PageWMBorder;
  HFONT font = CreateWatermarkFont(hdc, wm.PageWMTypeface, PreviewHeight(hdc, size), WatermarkStyle(wm), g.t);
  // The font must be in the DC before the text is measured below. The old one is kept because a
  // GDI object has to be out of the DC before it is deleted.
  HGDIOBJ oldFont = SelectObject(hdc, font);
  const int darkness = static_cast<SHORT>(wm.PageWMDarkness);
  // Keeps the frame in step with the text: DarknessGrey answers black for such a darkness, and an
  // opaque watermark's pen takes this colour.
  if (darkness < 0 || darkness > 3) wm.PageWMColor = 0;
  const COLORREF grey = DarknessGrey(darkness);
  SetTextColor(hdc, grey);
  SetBkMode(hdc, TRANSPARENT);
  SetTextAlign(hdc, TA_LEFT | TA_TOP);
  SIZE extent{};
  GetTextExtentPoint32W(hdc, text, static_cast<int>(length), &extent);
  const int W = area.right - area.left, H = area.bottom - area.top;
  g.cx = extent.cx, g.cy = extent.cy;
  // Slanted text gets extra room before the cell is sized from it. An extent of 280 in an area 100
  // wide is padded by 280 / 14 = 20 to 300; from ten area widths on, the padding is only a
  // hundredth. The test of W avoids a division by zero.
  if (wm.PageWMItalic && size > 24) {
    const int divisor = W != 0 && g.cx / W > 9 ? 100 : 14;
    g.padX = g.cx / divisor, g.padY = g.cy / divisor;
    g.cx += g.padX, g.cy += g.padY;
  }
  SizeWatermarkItem(g, length, 1.0 / 16);
  const int Hb = g.border == 1 ? g.D : g.ih;
  const bool framed = g.border == 1 || g.border == 2;
  // The room left for the frame's line is a hundredth of the size, rounded, and at least 1: size
  // 150 gives 2, size 54 gives 1.
  const int v = framed ? std::max(1, static_cast<int>(size / 100.0 + 0.5)) : 1;
  const int x0 = 3 + v, y0 = 3 + v;
  // Beyond this angle X stands for the right side of the item instead of its left, so the places
  // below add g.iw or leave out its subtraction, and the circle is drawn towards the left.
  const bool wide = g.t > 900;
  const bool tiled = wm.PageWMRepeat != 0;
  int columns = 1, rows = 1;
  if (tiled) {
    // The cell size is a divisor just below, so an empty cell ends the drawing here, after the
    // font has been put back and deleted.
    if (g.iw <= 0 || g.ih <= 0) {
      SelectObject(hdc, oldFont);
      DeleteObject(font);
      return;
    }
    // One more than fits whole, so that a cut-off copy fills the remaining strip: a width of 200
    // with cells of 60 gives 200 / 60 + 1 = 4 columns.
    columns = W / g.iw + 1, rows = H / g.ih + 1;
  }
  const int position = static_cast<SHORT>(wm.PageWMPosition);
  // With W 200 and g.iw 60 the item spans 70 to 130: X is 70 normally and 130 when it stands for
  // the right side.
  const int centreX = wide ? W - (W - g.iw) / 2 : (W - g.iw) / 2;
  int X, Y;
  // Places 1..9 run row by row from the top left. Place 5, the custom place 10 and unknown values
  // start from the centre; the custom offset is added to the text further down.
  switch (position) {
    case 1: X = wide ? x0 + g.iw : x0, Y = y0; break;
    case 2: X = centreX, Y = y0; break;
    case 3: X = wide ? W - x0 : W - x0 - g.iw, Y = y0; break;
    case 4: X = wide ? x0 + g.iw : x0, Y = (H - g.ih) / 2; break;
    case 6: X = wide ? W - x0 : W - x0 - g.iw, Y = (H - g.ih) / 2; break;
    case 7: X = wide ? x0 + g.iw : x0, Y = H - y0 - g.ih; break;
    case 8: X = centreX, Y = H - y0 - g.ih; break;
    case 9: X = wide ? W - x0 : W - x0 - g.iw, Y = H - y0 - g.ih; break;
    default: X = centreX, Y = (H - g.ih) / 2; break;
  }
  const int penWidth = size <= 100 ? 1 : size / 100;
  HPEN pen = CreatePen(PS_SOLID, penWidth, wm.PageWMTransparent ? grey : wm.PageWMColor);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(HOLLOW_BRUSH));
  const int s = framed ? v : 0;
  const UINT options = ETO_CLIPPED | (LanguageIsRightToLeft() ? ETO_RTLREADING : 0);
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      int cellX = X, cellY = Y;
      if (tiled) {
        // Framed cells stand s apart so that neighbouring lines do not overlap: with g.iw 60 and s
        // 2, the columns start at 5, 67 and 129.
        cellX = (wide ? g.iw + 3 : 3) + c * g.iw + (c + 1) * s;
        cellY = 3 + r * g.ih + (r + 1) * s;
      }
      // Up to here the place is relative to the area; its origin is added once for tiled and
      // single items alike.
      cellX += area.left, cellY += area.top;
      if (g.border == 1) {
        Ellipse(hdc, cellX, cellY, wide ? cellX - g.D : cellX + g.D, cellY + g.D);
      } else if (g.border == 2) {
        const TurnedBox box = TurnedBoxCorners(cellX, cellY, g.boxW, g.boxH, g.t);
        // Starting at corner 3 makes the loop's first line the one that closes the box.
        MoveToEx(hdc, box.pt[3].x, box.pt[3].y, nullptr);
        for (const POINT& p : box.pt) LineTo(hdc, p.x, p.y);
      }
      POINT at = WatermarkTextPosition(g, cellX, cellY);
      if (position == 10 && !tiled) {
        // An offset of 50 means the centre and each step is a hundredth of the width: 75 in an
        // area 200 wide moves the text 50 to the right.
        at.x += static_cast<int>((static_cast<SHORT>(wm.PageWMOffsetX) - 50) * W * 0.01);
        at.y += static_cast<int>((static_cast<SHORT>(wm.PageWMOffsetY) - 50) * (H - Hb) * 0.01);
      }
      ExtTextOutW(hdc, at.x, at.y, options, &area, text, static_cast<UINT>(length), nullptr);
    }
  // Everything selected above leaves the DC before it is deleted; the hollow brush is a stock
  // object and needs no deletion.
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(pen);
  SelectObject(hdc, oldFont);
  DeleteObject(font);
}

// The watermark where a mirrored page has it: the places on the left and on the right trade, a
// custom place moves to the other side of the centre.
WatermarkData MirroredPlacement(WatermarkData wm) {
  // In each row of three the left place is two below the right one, so 1 becomes 3 and 9 becomes
  // 7, while 2, 5 and 8 stay. A custom offset of 30 becomes 70.
  switch (static_cast<SHORT>(wm.PageWMPosition)) {
    case 1: case 4: case 7: wm.PageWMPosition = static_cast<WORD>(wm.PageWMPosition + 2); break;
    case 3: case 6: case 9: wm.PageWMPosition = static_cast<WORD>(wm.PageWMPosition - 2); break;
    case 10: wm.PageWMOffsetX = static_cast<WORD>(100 - static_cast<SHORT>(wm.PageWMOffsetX)); break;
    default: break;
  }
  return wm;
}

}  // namespace

void BuildLightenTable(BYTE table[256]) {
  // Scales the curve so that its upper end meets 255. Black stays 0 while dark values rise
  // steeply: 16 becomes 107.
  const double top = std::pow(255.0, 0.3125) / 255;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(std::clamp(static_cast<int>(std::pow(i, 0.3125) / top), 0, 255));
}

void SetPreviewLayout(HDC hdc, bool rightToLeft) {
  // A right-to-left interface mirrors the preview as it mirrors the page it stands in.
  if (rightToLeft) SetLayout(hdc, LAYOUT_RTL);
}

// Answers FALSE when an argument is null, the scale is under 2 or the bitmap cannot be loaded.
// Greying and lightening change the loaded pixels in place, so both come before any drawing.
BOOL DrawWatermarkBitmapPreview(HDC hdc, BOOL colour, const RECT* area, const WatermarkData* record) {
  if (!hdc || !area || !record || static_cast<SHORT>(record->PageWMScale) < 2) return FALSE;
  WatermarkBitmap bm;
  if (!LoadWatermarkBitmap(*record, &bm)) return FALSE;
  // DIB rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a row of 16.
  const size_t row = (static_cast<size_t>(bm.width) * 3 + 3) / 4 * 4;
  if (!colour)
    for (int y = 0; y < bm.height; ++y)
      for (int x = 0; x < bm.width; ++x) {
        BYTE* p = bm.bits + static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3;
        // The weights add up to 256, so the result stays within a byte and white remains 255.
        const BYTE grey = static_cast<BYTE>((74 * p[0] + 155 * p[1] + 27 * p[2]) / 256);
        p[0] = p[1] = p[2] = grey;
      }
  if (record->PageWMTransparent) {
    BYTE table[256];
    BuildLightenTable(table);
    for (size_t i = 0; i < row * static_cast<size_t>(bm.height); ++i) bm.bits[i] = table[bm.bits[i]];
  }
  // SRCAND can only darken what is beneath and lets it show through white; SRCCOPY replaces it.
  const DWORD rop = record->PageWMTransparent ? SRCAND : SRCCOPY;
  SetStretchBltMode(hdc, COLORONCOLOR);
  const int W1 = area->right - area->left + 1, H1 = area->bottom - area->top + 1;
  const int scale = static_cast<SHORT>(record->PageWMScale);
  const float Dw = WatermarkTileSize(bm.width, W1, H1, 96, scale), Dh = WatermarkTileSize(bm.height, W1, H1, 96, scale);
  // Each call fits fresh copies of the two rectangles, leaving the caller's area unchanged. A
  // place outside 1..9 draws nothing.
  auto fitted = [&](int position) {
    RECT A = *area, S{0, 0, bm.width, bm.height};
    FitBitmapToArea(&A, &S, record, 96, 96);
    if (position >= 1 && position <= 9) DrawWatermarkBitmapAt(hdc, bm, *area, A, S, position, rop);
  };
  if (record->PageWMRepeat && Dw >= 1 && Dh >= 1) {
    const int columns = static_cast<int>(W1 / Dw + 1), rows = static_cast<int>(H1 / Dh + 1);
    // A single cell means that the tile is larger than the area both ways, so it is fitted at the
    // top left instead of being cut off.
    if (columns == 1 && rows == 1) {
      fitted(1);
      return TRUE;
    }
    // Each place is truncated from the full product, so fractions do not add up: with tiles 40.5
    // wide, column 3 starts at 121, not at 120.
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r)
        StretchDIBits(hdc, area->left + static_cast<int>(c * Dw), area->top + static_cast<int>(r * Dh),
                      static_cast<int>(Dw), static_cast<int>(Dh), 0, 0, bm.width, bm.height, bm.bits,
                      reinterpret_cast<const BITMAPINFO*>(&bm.info), DIB_RGB_COLORS, rop);
    return TRUE;
  }
  // Not tiled (or a tile under a unit): placed as the printed page places it, at 96 dpi.
  fitted(record->PageWMRepeat ? 1 : static_cast<SHORT>(record->PageWMPosition));
  return TRUE;
}

// Works on a repaired copy, so the caller's record is not changed. Flag 0 draws nothing, 2 draws
// the bitmap and other values draw the text.
void RenderWatermarkPreview(HDC hdc, POINT origin, const RECT* area, BOOL colour, const WatermarkData* record,
                            LPCWSTR pszPrinterName) {
  (void)origin;  // the layout places everything from the frame width
  if (!hdc || !area || !record) return;
  WatermarkData wm = RepairedWatermark(*record);
  if (wm.PageWMFlag == 0) return;
  DeviceUnits units(hdc);
  const int W = area->right - area->left, H = area->bottom - area->top;
  HRGN clip = CreateRectRgn(4, 4, W - 3, H - 3);
  SelectClipRgn(hdc, clip);
  // SelectClipRgn keeps a copy of the region, so it can be deleted at once. The clip itself stays
  // on the DC after the return.
  DeleteObject(clip);
  if (wm.PageWMFlag == 2) DrawWatermarkBitmapPreview(hdc, colour, area, &wm);
  else DrawTextPreview(hdc, *area, wm, pszPrinterName);
}

// Composes the preview in a memory bitmap and copies it over in one step, so the control does not
// flicker.
void PaintWatermarkPreviewOn(HDC dc, const RECT& client, BOOL colour, const WatermarkData* record,
                             LPCWSTR pszPrinterName) {
  if (!dc || !record) return;
  const RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  const int w = inner.right - inner.left + 2, h = inner.bottom - inner.top + 2;
  HDC mem = CreateCompatibleDC(dc);
  // Made from dc because a new memory DC holds a monochrome bitmap, and a bitmap compatible with
  // that would have no colours.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(w, 1), std::max(h, 1));
  if (mem && bitmap) {
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // A mirrored control shows a mirrored page: the watermark stands at the mirrored place but
    // reads as it prints, so the preview is drawn unmirrored and copied to the control as drawn.
    const BitmapOrientationKept kept(dc);
    // Starts from what the control shows now, so the rim that the frame and the paper leave
    // uncovered survives the copy back.
    BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x646464);
    HGDIOBJ oldPen = SelectObject(mem, pen);
    // The brush that comes out of the new DC is its default white one; it fills the paper below
    // and is put back at the end.
    HGDIOBJ paper = SelectObject(mem, GetStockObject(HOLLOW_BRUSH));
    Rectangle(mem, inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1);
    SelectObject(mem, GetStockObject(BLACK_BRUSH));
    const RECT white{inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2};
    FillRect(mem, &white, static_cast<HBRUSH>(paper));
    SelectObject(mem, oldPen);
    DeleteObject(pen);
    WatermarkData copy = kept.mirrored() ? MirroredPlacement(RepairedWatermark(*record)) : *record;
    if (!colour) {
      const DWORD c = copy.PageWMColor;
      // The mean of the three parts goes into all three bytes: pure red, 255, gives 85 and so
      // 0x555555.
      copy.PageWMColor = ((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3) * 0x010101u;
    }
    RenderWatermarkPreview(mem, POINT{4, 4}, &inner, colour, &copy, pszPrinterName);
    SelectObject(mem, paper);
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBitmap);
  }
  // Reached also when only one of the two could be made, so each is tested on its own.
  if (bitmap) DeleteObject(bitmap);
  if (mem) DeleteDC(mem);
}

void PaintWatermarkPreview(HWND hwnd, int orientation, BOOL colour, const WatermarkData* record, LPCWSTR pszPrinterName) {
  (void)orientation;
  if (!hwnd || !record) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  // Must come before the painting, which looks at the DC's orientation to decide whether to mirror
  // the watermark's place.
  SetPreviewLayout(dc, LanguageIsRightToLeft());
  RECT client{};
  GetClientRect(hwnd, &client);
  PaintWatermarkPreviewOn(dc, client, colour, record, pszPrinterName);
  ReleaseDC(hwnd, dc);
  // The control has just been drawn outside WM_PAINT; this drops a pending paint that would draw
  // over it.
  ValidateRect(hwnd, nullptr);
}
