// The watermark on the printed page and in the preview: the text watermark as a filled path
// (turned text, stamp elements, a circle or rectangle ring, tiling) and the bitmap watermark
// stretched from a .BMP file; the source-trace marks that follow it.
#pragma once

#include <windows.h>

#include "xpsdevmode.h"

// Font style bits of CreateWatermarkFont.
#define WMFONT_BOLD 1
#define WMFONT_ITALIC 2
#define WMFONT_UNDERLINE 4
#define WMFONT_STRIKEOUT 8

// The capacity of a composed watermark text, terminator included.
#define WATERMARK_TEXT_CCH 256

// Draws a watermark record onto area (device units). orientation 1 portrait, 2 landscape; scale
// multiplies the text height when it is not 0. The DC's mapping, clip and attributes are those
// the caller left once it returns.
void RenderWatermark(HDC hdc, const RECT* area, const WatermarkData* record, int orientation, double scale,
                     LPCWSTR pszPrinterName);

// Stretches the record's bitmap file onto area. Non-zero when the file was loaded or when nothing
// had to be drawn, 0 when it could not be loaded or was refused.
BOOL DrawWatermarkBitmap(HDC hdc, const RECT* area, const WatermarkData* record);

// A font of a face (at most 31 characters) height tenths of a point high in the DC's logical
// units, with the style bits above and an escapement in tenths of a degree. The caller selects
// and deletes it.
HFONT CreateWatermarkFont(HDC hdc, LPCWSTR pszFace, int height, UINT style, int escapement);

// Fits the scaled bitmap (source rectangle in pixels, dpiX x dpiY) centred into area, clipping the
// source where it overflows.
void FitBitmapToArea(RECT* area, RECT* source, const WatermarkData* record, int dpiX, int dpiY);

// Copies count characters of src from index into dst (no terminator): 1, or -1 without copying
// when index is negative or src is shorter than index + count, or 0 for a null src.
int CopySubstring(LPWSTR dst, LPCWSTR src, int index, int count);

// ---- what the printed watermark and the preview share ------------------------------------------

// The record repaired as the print settings' sanitiser repairs it.
WatermarkData RepairedWatermark(const WatermarkData& record);

// The watermark text with its stamp elements (date, time, page number, printer, computer, user,
// each after one space when the text is not empty), at most WATERMARK_TEXT_CCH - 1 characters.
void ComposeWatermarkText(HDC hdc, const WatermarkData& record, LPCWSTR pszPrinterName, WCHAR* pszOut);

// The angle of a record in tenths of a degree, 0..3599, and the font style bits of a record.
int WatermarkAngle(const WatermarkData& record);
UINT WatermarkStyle(const WatermarkData& record);

// The text's extents grown for a frame: the circle's diameter for the text's length n, with k
// the fraction the diameter exceeds the longer extent by (1/8 or 1/16 for four characters or
// more, 1/6, 1/3, 1/4 for 3, 2, 1 or less).
int CircleDiameter(int cx, int cy, size_t n, double kLong);

// The corners of the text's box (bw x bh) turned by t with its anchor at (x, y): the order in
// which the outline runs.
struct TurnedBox {
  POINT pt[4];
};
TurnedBox TurnedBoxCorners(int x, int y, int bw, int bh, int t);

// The text position of a cell whose item is anchored at (x, y).
struct WatermarkGeometry {
  int t = 0;
  double S = 0, C = 1;
  int cx = 0, cy = 0;      // padded extent
  int padX = 0, padY = 0;  // italic pad plus the rectangle frame's pad
  int Wr = 0, Hr = 0;      // the turned text's extent
  int boxW = 0, boxH = 0;  // the box (with the rectangle frame's pad)
  int D = 0;               // the circle's diameter
  int border = 0;          // 1 circle, 2 rectangle, else none
  int iw = 0, ih = 0;      // the item
};
POINT WatermarkTextPosition(const WatermarkGeometry& g, int X, int Y);
// Completes a geometry whose t, border, padded cx, cy and pads are set: the angle terms, the
// turned extent and the item (the circle for a text of n characters, else the turned box).
void SizeWatermarkItem(WatermarkGeometry& g, size_t n, double kLong);

// Writes the record's darkness trace line (when its darkness is 0 or more).
void TraceWatermarkDarkness(const WatermarkData& record);

// A bitmap watermark file as 24-bit pixels: bottom-up rows padded to 4 bytes.
struct WatermarkBitmap {
  int width = 0, height = 0;
  int dpiX = 96, dpiY = 96;  // from the file's information header, else 96
  BITMAPINFOHEADER info{};   // the 24-bit transfer's description
  BYTE* bits = nullptr;      // info.biSizeImage bytes
  ~WatermarkBitmap();
};
// Loads the record's file: false when the path is not a drive path, the file fails
// CheckBitmapFile, cannot be loaded, or its pixels cannot be had.
bool LoadWatermarkBitmap(const WatermarkData& record, WatermarkBitmap* out);

// Stretches the fitted source S of a bitmap onto the fitted area A of the whole area O by a
// position 1..9 (its left, centre or right column, top, middle or bottom row).
void DrawWatermarkBitmapAt(HDC hdc, const WatermarkBitmap& bm, const RECT& O, const RECT& A, const RECT& S,
                           int position, DWORD rop);

// The device-unit drawing state of the renderers: MM_TEXT at the origin without a clip, whatever
// the application left on the DC, which gets its own state back at the end.
class DeviceUnits {
 public:
  explicit DeviceUnits(HDC hdc);
  ~DeviceUnits();
  DeviceUnits(const DeviceUnits&) = delete;
  DeviceUnits& operator=(const DeviceUnits&) = delete;

 private:
  HDC hdc_;
  int saved_;
};

// The size of a bitmap tile at a resolution on an area whose longer side stands for 297 mm.
float WatermarkTileSize(int pixels, int areaW1, int areaH1, int dpi, int scale);

// ---- the preview ------------------------------------------------------------------------------

// Paints the preview control: the paper with its frame and the record's watermark. colour is
// non-zero when the job prints in colour; the orientation is not used.
void PaintWatermarkPreview(HWND hwnd, int orientation, BOOL colour, const WatermarkData* record, LPCWSTR pszPrinterName);

// The same on an item's DC (an owner-drawn control's WM_DRAWITEM) whose client area is given; the
// DC's layout is the caller's.
void PaintWatermarkPreviewOn(HDC dc, const RECT& client, BOOL colour, const WatermarkData* record,
                             LPCWSTR pszPrinterName);

// Draws a record into the preview's memory DC: origin (4, 4), area the paper.
void RenderWatermarkPreview(HDC hdc, POINT origin, const RECT* area, BOOL colour, const WatermarkData* record,
                            LPCWSTR pszPrinterName);

// The bitmap watermark in the preview at 96 dots per inch: non-zero when the file was loaded.
BOOL DrawWatermarkBitmapPreview(HDC hdc, BOOL colour, const RECT* area, const WatermarkData* record);

// The tone curve that lightens transparent bitmaps: entry i = i^0.3125 scaled so 255 stays 255.
void BuildLightenTable(BYTE table[256]);

// Gives the preview's DC the layout of the user interface: mirrored for a right-to-left one.
void SetPreviewLayout(HDC hdc, bool rightToLeft);
