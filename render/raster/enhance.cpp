// The band enhancements (see enhance.h).
#include "enhance.h"

#include "../job/sorterdc.h"

namespace {

constexpr DWORD kColourMask = 0x00FFFFFFu;
// Mask columns: the strip and one neighbour column on each side.
constexpr DWORD kMaskFirst = PATTERN_FILTER_FIRST_COLUMN - 1;
constexpr DWORD kMaskColumns = PATTERN_FILTER_LAST_COLUMN + 1 - kMaskFirst + 1;

// The black mask of one band row over the mask columns; columns outside the band read 0.
void MaskRow(const DWORD* row, DWORD width, BYTE* mask) {
  for (DWORD j = 0; j < kMaskColumns; ++j) {
    const DWORD x = kMaskFirst + j;
    mask[j] = x < width && (row[x] & kColourMask) == 0 ? 1 : 0;
  }
}

}  // namespace

int EnhanceRed(SorterDC* dc, DWORD* pixels) {
  if (!dc || !pixels) return 0;
  // The RGB dump's row count is not kept in the context; the line carries 0 in its place.
  DbgLogView(dc, 3, "RDR: EnhanceRed(flag %d, rgblines %d, rasheight %d)\n", 1, 0, dc->wBandHeight);
  const DWORD width = dc->wBandWidth;
  const DWORD first = static_cast<DWORD>(dc->wCurBandNo) * dc->wBandHeight;
  const DWORD pageRows = dc->PageInfo.wPageHeight;
  DWORD rows = dc->wBandHeight;
  if (first + rows > pageRows) rows = pageRows > first ? pageRows - first : 0;
  const DWORD from = dc->JobInfo.adwPickedColor[0] & kColourMask;
  const DWORD to = dc->JobInfo.adwPickedColor[2] & kColourMask;
  const SIZE_T count = static_cast<SIZE_T>(width) * rows;
  for (SIZE_T i = 0; i < count; ++i)
    if ((pixels[i] & kColourMask) == from) pixels[i] = (pixels[i] & ~kColourMask) | to;
  return 1;
}

int PatternBandFilter(SorterDC* dc, DWORD* pixels) {
  if (!dc || !pixels) return 0;
  const DWORD width = dc->wBandWidth;
  const DWORD height = dc->wBandHeight;
  // The strip is clipped to the band: a band no wider than its first column has nothing to do.
  if (width <= PATTERN_FILTER_FIRST_COLUMN || height == 0) return 1;
  const DWORD last = width - 1 < PATTERN_FILTER_LAST_COLUMN ? width - 1 : PATTERN_FILTER_LAST_COLUMN;

  // Three mask rows roll down the band: a row's mask is taken before the row is written, and the
  // row below is masked before this one changes, so the sums only ever see the band as it was.
  BYTE masks[3][kMaskColumns];
  BYTE* above = masks[0];
  BYTE* here = masks[1];
  BYTE* below = masks[2];
  MaskRow(pixels, width, here);
  for (DWORD y = 0; y < height; ++y) {
    const bool hasAbove = y > 0;
    const bool hasBelow = y + 1 < height;
    DWORD* row = pixels + static_cast<SIZE_T>(y) * width;
    if (hasBelow) MaskRow(row + width, width, below);
    for (DWORD x = PATTERN_FILTER_FIRST_COLUMN; x <= last; ++x) {
      const DWORD j = x - kMaskFirst;
      const int w = here[j - 1], c = here[j], e = here[j + 1];
      int nw = 0, n = 0, ne = 0, sw = 0, s = 0, se = 0;
      if (hasAbove) nw = above[j - 1], n = above[j], ne = above[j + 1];
      if (hasBelow) sw = below[j - 1], s = below[j], se = below[j + 1];
      const int plus = n + w + c + e + s - nw - ne - sw - se;
      const int vertical = n + c + s - w - e;
      const int horizontal = w + c + e - n - s;
      if (plus > 0 || vertical > 0 || horizontal > 0) row[x] = PATTERN_FILTER_PIXEL;
    }
    BYTE* done = above;
    above = here;
    here = below;
    below = done;
  }
  return 1;
}

int BandEnhance(SorterDC* dc, DWORD* pixels) {
  if (!dc || !pixels) return 0;
  if (static_cast<SHORT>(dc->JobInfo.wPickedColorOn) > 0) EnhanceRed(dc, pixels);
  if (dc->PageInfo.PagePatternMark != 0 && dc->wCurBandNo >= 2 && dc->wCurBandNo <= 4) PatternBandFilter(dc, pixels);
  return 1;
}
