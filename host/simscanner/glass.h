// What the simulated scanner scans: a picture with its resolution (the glass, or one side of a
// sheet in the feeder) or a procedural pattern of any size, and the rows of a scanned area of it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace simscanner {

// A scan request: dpi, colour mode (0 black and white, 1 grey, 2 colour, 3 the colour of a
// preview), the area in 1/1200 inch and the black-and-white threshold.
struct ScanArea {
  int xdpi, ydpi, mode, left, top, right, bottom, threshold;
};

// The pixels and rows of a scan of an area: area x dpi / 1200 each way, rows of (width + 7) / 8
// bytes in black and white, width in grey, 3 x width in colour. All 0 for an empty area.
struct ScanGeometry {
  long long width = 0, rows = 0;
  size_t rowBytes = 0;
};
ScanGeometry Geometry(const ScanArea& area);

// Procedural patterns, a function of the glass position (X, Y) in 1/1200 inch of a pixel's top
// left corner (X = left + floor(i x 1200 / xdpi), likewise Y), so that a page of any size needs
// neither a file nor memory:
//   "Ramp":    R = X mod 256, G = Y mod 256, B = (X + Y) mod 256;
//   "Checker": white where floor(X / 100) + floor(Y / 100) is even, black elsewhere;
//   the lid:   white everywhere, what a scan of the empty glass sees (it has no name).
enum class Pattern { kNone, kRamp, kChecker, kLid };
Pattern PatternByName(const std::u16string& name);

// A picture (RGB, width x height at dpi) or a pattern.
struct Picture {
  Pattern pattern = Pattern::kNone;
  int width = 0, height = 0, dpi = 0;
  std::vector<BYTE> rgb;  // width x height x 3
};

using PicturePtr = std::shared_ptr<const Picture>;

// A PNG or binary PNM (P5, P6, 8 bits) file of the machine; null when it cannot be read. A file
// is decoded once while it stays as it was (the same file of the machine root, size and last
// write time): a scan of a large picture would otherwise spend most of its time reading it.
// Safe on any thread.
PicturePtr LoadPicture(const WCHAR* path, int dpi);
// What lies on the glass: [Glass] Pattern, else [Glass] File with Dpi. Null when nothing is
// staged or the file cannot be read.
PicturePtr LoadGlass();
// What a scan of the glass sees: what lies on it, else the white underside of the lid.
PicturePtr ScanOfGlass();

// Row `row` of the scan of area from picture: colour (modes 2 and 3) as R, G, B; grey as rounded Rec. 601
// luminance; black and white 1 = white (luminance at or above the threshold), most significant
// bit first. Exactly the picture's pixels at its own resolution; below it each pixel is the mean
// of the picture's area it covers, as a sensor integrates the light of its area (a screened print
// keeps its colour); above it bilinear. The edges held. out holds Geometry(area).rowBytes bytes.
void RenderRow(const Picture& picture, const ScanArea& area, long long row, BYTE* out);

}  // namespace simscanner
