// The scan sizes: the paper entries, the per-source lists the model offers (flatbed, feeder,
// automatic source) with their names, the largest scan extents, the TWAIN supported-size codes'
// rectangles, and two process-wide scan choices kept next to them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One paper of a list, in portrait.
struct _PaperInfo {
  UINT kind;      // paper kind
  UINT stringId;  // the name's string id in the language library
  UINT unit;      // kPaperUnitMm or kPaperUnitInch
  float width;
  float height;
};

inline constexpr UINT kPaperUnitInch = 0;
inline constexpr UINT kPaperUnitMm = 2;
// The kind of the custom area entry.
inline constexpr UINT kPaperKindCustom = 9;

// Sources of the lists: 0 the flatbed, 4 the automatic source, any other value the feeder.
inline constexpr int kPaperSourceFlatbed = 0;
inline constexpr int kPaperSourceAuto = 4;

// The source's name list, built with its paper list on the first call from the model flags read
// by then; later calls answer the same lists.
const std::vector<std::u16string>& getAdfPaperSizeStrings();
const std::vector<std::u16string>& getFlatbedPaperSizeStrings();
const std::vector<std::u16string>& getAutoPaperSizeStrings();

// The name and the entry at index of the source's list. An index outside the list (a custom
// index, or one read from a settings file) answers the custom area.
std::u16string getPaperSizeString(int source, int index);
void getPeperInfo(_PaperInfo* info, int source, int index);

// The custom area's size index of the source: on the flatbed the last entry, elsewhere one past
// the end of the list.
int GetMaxSanSizeNum(int source);

float GetMaxScanWidthInch();
float GetMaxScanLengthInch();

// A width and a length, in inches.
struct InchExtent {
  float width, length;
};

// The glass of the letter models (an A4 sheet's length in hundredths): what a module just loaded
// answers as the physical size and default frame until its model is read.
constexpr InchExtent kLetterGlass = {8.5f, 11.69f};

// The largest area a scan without a window takes from a document source (kPaperSourceFlatbed, the
// glass; any other, the feeder), from its top left corner, in inches: on the A3 models 11.69 x
// 16.54 from either; else the glass's 8.5 x 11.69 (what ICAP_PHYSICALWIDTH and
// ICAP_PHYSICALHEIGHT answer) and the feeder's legal 8.5 x 14. An application's frame is held
// within the extent of the source that scans it.
void GetWindowlessExtentInch(int source, float* width, float* length);

// An edge within a hundredth of an inch past a source's extent lies on it, and is scanned as
// asked: the extents are given in hundredths (the glass's 11.69 standing for the 11.693 inches of
// an A4 sheet), and a length read in pixels, rounded to the nearest, lies up to half a pixel (at
// 75 dpi 1/150 inch) past the length in inches it was read from.
inline constexpr float kExtentTolerance = 0.01f;

// The pixels of a length in inches at dpi, rounded to the nearest (a half up). Inches are held as
// floats, whose products fall a hair off the decimal value they hold (the glass's 11.69 inches are
// 1,753.4999 pixels of 150 dpi, for 1,753.5): a product within 1/128 pixel below a half is that
// half. The one conversion of the source: every pixel count it answers (ICAP_FRAMES and the
// physical sizes in pixels, the image's size) and every area it asks the scanner for goes
// through it, so that an image has the size answered.
int PixelsOfInches(double inches, int dpi);
inline constexpr double kPixelHair = 1.0 / 128;
// The whole pixels at dpi a scan takes of a span from low to high inches (low below high): its
// edges by PixelsOfInches, and never less than one pixel, for the scanner sends at least one row
// and one column. A span of no whole pixel (a frame thinner than a pixel) is the pixel at its low
// edge. The one rule for an area in pixels: the frame answered in pixels and the area scanned.
struct PixelSpan {
  int low, high;  // the first pixel and one past the last
};
PixelSpan PixelSpanOfInches(double low, double high, int dpi);
// The length in the scanner's unit, 1/1200 inch, of a count of pixels at dpi: the fewest units of
// which the scanner, counting the whole pixels of the units it is sent, makes that many pixels.
int ScannerUnitsOfPixels(int pixels, int dpi);
inline constexpr int kScannerUnitsPerInch = 1200;

// The rectangle in inches (left, top, right, bottom) of a TWAIN supported-size code; A4 for any
// code without a size of its own.
struct PaperRectInch {
  float left;
  float top;
  float right;
  float bottom;
};
void GetPaperSizeById(int code, PaperRectInch* rect);

void SetManualDuplex(int value);
int IsManualDuplex();
void SetSaveReserved(int value);
int GetSaveReserved();

// Drops the built lists and the scan choices, as an unload of the module does.
void ResetPaperSizeLists();
