// The simulated scanner's glass: the image staged on it and the scan of an area of it.
#pragma once

#include <windows.h>

#include <vector>

namespace simscanner {

// A scan request: dpi, colour mode (0 black and white, 1 grey, 2 colour), the area in 1/1200
// inch and the black-and-white threshold.
struct ScanArea {
  int xdpi, ydpi, mode, left, top, right, bottom, threshold;
};

// An RGB image with its resolution.
struct GlassImage {
  int width = 0, height = 0, dpi = 0;
  std::vector<BYTE> rgb;  // width x height x 3
};

// The image staged on the glass ([Glass] File, a binary PNM file (P5 or P6, 8 bits), with Dpi);
// false when none is staged or the file cannot be read.
bool LoadGlass(GlassImage* image);
// Renders area of image into rows: colour as R, G, B; grey as rounded Rec. 601 luminance; black
// and white 1 = white (luminance at or above the threshold), most significant bit first, rows
// padded to whole bytes. Exactly the image's pixels at its own resolution, bilinear otherwise.
void RenderArea(const GlassImage& image, const ScanArea& area, std::vector<BYTE>* rows);
// Both: false when no glass is staged.
bool RenderGlass(const ScanArea& area, std::vector<BYTE>* rows);

}  // namespace simscanner
