// The arithmetic of a scan's start, apart from the window that runs it: the pixel size of the
// page the scanner will send, the disk and memory check before a scan, the scanner's source code,
// the record a scan without a window starts from, and the area such a scan asks for.
#pragma once

#include <windows.h>

#include "papersize.h"
#include "uiparam.h"

// The pixels of a scan of area (inches) at dpi: the extent in whole pixels by the one conversion
// of lengths to pixels (PixelsOfInches), as the window's size panels show it (platform L reads
// lines of at most 11.7 inches); an ID card's sides come turned by a quarter with 0.4 inch added to their
// length (idCardTurn); a horizontal scan exchanges width and height; office hosts take even sizes
// (a windowless scan two lines fewer) and a few hosts a multiple of 4 along the turned edge.
void ComputeScanImageSize(const PaperRectInch& area, int dpi, bool idCardTurn, bool horizontal, bool withoutWindow,
                          int rotate, int* width, int* height);

// The space a page takes on its way (twice its bytes: the page store and the application's copy).
// 64 bits: large pages and merge totals pass 4 GiB.
ULONGLONG ScanImageBytes(int width, int height, int colorMode);

// Head room kept free on the disks beside the scan's bytes.
inline constexpr ULONGLONG kScanHeadroomBytes = 314572800;

// Whether the scan cannot go on for want of room: pageBytes and the head room on the drive of the
// Windows folder and on that of the temporary folder (the page store's); with savePath (APP mode) total, the bytes of the series, and the head room on
// the drive the images are saved to; 300,000,000 bytes of free address space always.
bool ScanResourcesShort(ULONGLONG pageBytes, ULONGLONG total, LPCWSTR savePath);

// The scanner's source code of a record's iSource, by platform and manual duplex.
int DevMonSourceCode(int source);

// The record of a scan without a window from the application's values: bit depth, dots per inch,
// TWAIN size code and source. The tone and image corrections go back to their defaults; fields it
// does not name keep their values.
void FillNoUIParameter(NewUIParameter* param, int nColorMode, int nResolution, int nScanSize, int nScanSource);

// The area a scan without a window asks the scanner for, in 1/1200 inch: the application's frame
// as ICAP_FRAMES reads it (a size code's paper is the frame), kept within the extent of the source
// that scans it (source: the record's iSource), its edges on the pixel grid of dpi as
// PixelsOfInches puts them, so that the scanner sends the pixels the frame reads in; never less
// than a pixel each way.
struct DevMonArea {
  int left, top, right, bottom;
};
DevMonArea NoUIScanArea(int source, int dpi);

// An index drawn at random within a list of count entries (0 for an empty list).
int RandomIndexWithin(int count);
