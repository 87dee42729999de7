/*
 * Corrects scanned pages and preview images. Border whitening, cropping, skew measurement and
 * rotation are computed here, while tone effects go to ImgEffect.dll through exports looked up by
 * name. Pages have unpadded rows: mode 0 packs eight pixels into a byte, mode 1 uses one byte per
 * pixel and mode 2 three. Cropping and skew detection analyse a gray image of one byte per pixel;
 * the skew detector reduces it to edge points, which then vote for a line direction through shared
 * sine and cosine tables. When memory runs out, cropping, skew detection and rotation report that
 * nothing was done instead of throwing.
 */
#include "imgeffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dshelpers.h"
#include "modelini.h"
#include "uiparam.h"

namespace {

// pi as the tables were first made; its last digit puts the exact angles (90, 180, ...) just
// below the rounding edge, which gives the tables' documented entries (e.g. 99999 for cos 360).
constexpr double kTablePi = 3.1415926;

// Fixed-point sines and cosines, scaled by 100000, for whole degrees. Entry i belongs to i + 1
// degrees, so index 0 is 1 degree and index 359 is 360. Because floor rounds towards minus
// infinity, a tiny negative value becomes -1, as for the sine of 360.
struct TrigTables {
  int32_t cosv[360];
  int32_t sinv[360];
  TrigTables() {
    for (int i = 0; i < 360; ++i) {
      const double t = (i + 1) * kTablePi / 180.0;
      cosv[i] = static_cast<int32_t>(std::floor(100000.0 * std::cos(t)));
      sinv[i] = static_cast<int32_t>(std::floor(100000.0 * std::sin(t)));
    }
  }
};
// The function-local static is built on the first call, so both table references below bind to one
// finished object.
const TrigTables& Tables() {
  static const TrigTables t;
  return t;
}

// Rounds up to whole bytes with no further alignment: 8 pixels take 1 byte and 9 take 2.
size_t BwRowBytes(int width) { return (static_cast<size_t>(width) + 7) / 8; }

bool ValidPage(const ImgProcParam* p) {
  return p && p->nColorMode >= 0 && p->nColorMode <= 2 && p->image_width > 0 && p->image_height > 0;
}

size_t PageBytes(int mode, int width, int height) {
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  return mode == 0 ? BwRowBytes(width) * h : (mode == 2 ? 3 : 1) * w * h;
}

// A gray value at or below darkThreshold is dark, and a row or column needs countThreshold hits to
// be content. margin1 is added first and trimmed back where it is blank; margin2 is added
// afterwards and kept.
struct CropSettings {
  int darkThreshold, countThreshold, margin1, margin2;
};
CropSettings CropSettingsFor(int dpi) {
  switch (dpi) {
    case 75: return {220, 15, 0, 0};
    case 150: return {200, 15, 0, 0};
    case 300: return {150, 30, 400, 50};
    case 600:
    case 1200: return {150, 160, 400, 80};
    default: return {0, 0, 0, 0};
  }
}

// Widens [lo, hi) by margin where it stays inside [1, size).
void AddMargin(int& lo, int& hi, int margin, int size) {
  // Each side moves by the whole margin or not at all. With margin 400, lo = 401 becomes 1 but lo
  // = 300 stays 300.
  if (lo - margin >= 1) lo -= margin;
  if (hi + margin < size) hi += margin;
}

}  // namespace

// Index with degrees - 1: CosTable100k[359] is the entry for 360 degrees.
const int32_t (&CosTable100k)[360] = Tables().cosv;
const int32_t (&SinTable100k)[360] = Tables().sinv;

int GetLineBytes(int bitsPerPixel, int width) { return (bitsPerPixel * width + 7) / 8; }

// Whitens the part of the page border that falls inside one strip of the page. The strip starts at
// page row info.firstRow and holds info.rows rows, so a page can be processed strip by strip with
// the same margins. Returns 1 for a null buffer, otherwise 0.
int FillBorderWhite(EffectImageInfo info, BYTE* pixels, int left, int right, int top, int bottom,
                    int pageRows) {
  if (!pixels) return 1;
  const int R = std::max(info.rows, 0);
  const size_t L = static_cast<size_t>(std::max(info.lineBytes, 0));
  const int s = info.firstRow;
  // Rows of the top margin still ahead of this strip's start: with top = 10, a strip starting at
  // row 8 whitens its first 2 rows. A strip wholly inside the margin is filled and needs no
  // further work.
  int m = s < top ? top - s : 0;
  m = std::min(m, R);
  for (int r = 0; r < m; ++r) memset(pixels + r * L, 0xFF, L);
  if (m == R) return 0;
  // Rows at the strip's end that reach into the bottom margin. For pageRows = 100 and bottom = 5,
  // a strip of rows 92 to 99 gives 100 + 5 - 100 = 5.
  int n = (s + R < pageRows - bottom) ? 0 : s + R + bottom - pageRows;
  n = std::clamp(n, 0, R);
  for (int r = R - n; r < R; ++r) memset(pixels + r * L, 0xFF, L);
  if (n == R || m + n >= R) return 0;
  // Margins wider than the row would write past it: hold them (and their sum) to the width.
  const int W = std::max(info.width, 0);
  const int B = std::max(info.bitsPerPixel, 0);
  left = std::clamp(left, 0, W);
  right = std::clamp(right, 0, W - left);
  // Pixel margins become byte ranges, with divisions rounded down. At 24 bits, a width of 100 and
  // a right margin of 10 give a start of 270 and a length of 30 bytes. The limits to L keep the
  // writes within the row.
  const size_t leftBytes = std::min(static_cast<size_t>(left) * B / 8, L);
  const size_t rightStart = static_cast<size_t>(W - right) * B / 8;
  const size_t rightBytes = static_cast<size_t>(right) * B / 8;
  for (int r = m; r < R - n; ++r) {
    BYTE* row = pixels + r * L;
    if (left > 0) memset(row, 0xFF, leftBytes);
    if (right > 0 && rightStart < L) memset(row + rightStart, 0xFF, std::min(rightBytes, L - rightStart));
  }
  return 0;
}

// Takes the darkest of the three channels rather than a weighted brightness, so a saturated mark
// such as (255, 0, 0) becomes 0 and counts as dark as black ink. The order of the channels makes
// no difference.
void RgbToGray(const BYTE* rgb, BYTE* gray, int width, int height) {
  TraceW(u"RgbToGray()<--------");
  if (rgb && gray && width > 0 && height > 0) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) gray[i] = std::min({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
  }
  TraceW(u"RgbToGray()-------->");
}

// Unpacks the most significant bit first into samples of 0 or 1, not 0 or 255. GrayToBW sets a bit
// for any nonzero sample, so the two functions reverse each other.
void BwToGray(const BYTE* bw, BYTE* gray, int width, int height) {
  TraceW(u"BwToGray()<--------");
  if (bw && gray && width > 0 && height > 0) {
    const size_t stride = BwRowBytes(width), w = static_cast<size_t>(width);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
      for (size_t x = 0; x < w; ++x) gray[y * w + x] = (bw[y * stride + x / 8] >> (7 - x % 8)) & 1;
  }
  TraceW(u"BwToGray()-------->");
}

void GrayToBW(const BYTE* gray, BYTE* bw, int width, int height) {
  TraceW(u"GrayToBW()<--------");
  if (gray && bw && width > 0 && height > 0) {
    const size_t stride = BwRowBytes(width), w = static_cast<size_t>(width);
    // The loop below only sets bits, so the buffer must start at zero; this also leaves the unused
    // bits at each row's end clear.
    memset(bw, 0, stride * static_cast<size_t>(height));
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
      for (size_t x = 0; x < w; ++x)
        if (gray[y * w + x]) bw[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  }
  TraceW(u"GrayToBW()-------->");
}

namespace {

// The crop rectangle of a grey analysis image, or false when there is nothing to crop.
bool FindCropRect(const BYTE* g, int W, int H, const CropSettings& cs, RECT* out) {
  // A 50-pixel band along each edge is left out of the search, and smaller pages have too little
  // left inside it. The band also keeps the 31-pixel windows within the image.
  if (W <= 101 || H <= 101) return false;
  const size_t w = static_cast<size_t>(W);
  auto dark = [&](int y, int x) { return g[y * w + x] <= cs.darkThreshold; };
  // Prefix counts of dark pixels down each column and along each row make the 31-pixel windows
  // one subtraction each.
  std::vector<int32_t> colPrefix((static_cast<size_t>(H) + 1) * w, 0), rowPrefix(static_cast<size_t>(H) * (w + 1), 0);
  // colPrefix row y holds the dark pixels of each column above row y, and rowPrefix entry x those
  // of a row left of column x. A window's count is the entry just past its end minus the entry at
  // its start.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int d = dark(y, x) ? 1 : 0;
      colPrefix[(y + 1) * w + x] = colPrefix[y * w + x] + d;
      rowPrefix[y * (w + 1) + x + 1] = rowPrefix[y * (w + 1) + x] + d;
    }
  // The ranges start inverted, so min and max work from the first hit and an untouched range is
  // recognised later as no content.
  int top = H, bottom = 0, left = W, right = 0;
  for (int r = 50; r <= H - 51; ++r) {
    int count = 0;
    for (int c = 50; c <= W - 51; ++c)
      if (colPrefix[std::min(r + 16, H) * w + c] - colPrefix[(r - 15) * w + c] > 0) ++count;
    if (count >= cs.countThreshold) top = std::min(top, r), bottom = std::max(bottom, r);
  }
  TraceW(u"max_col_index = %ld,min_col_index = %ld,num_threshold %d\n", bottom, top, cs.countThreshold);
  // The same test turned sideways: for each column, the rows with a dark pixel within 15 columns
  // of it are counted.
  for (int c = 50; c <= W - 51; ++c) {
    int count = 0;
    for (int r = 50; r <= H - 51; ++r)
      if (rowPrefix[r * (w + 1) + std::min(c + 16, W)] - rowPrefix[r * (w + 1) + c - 15] > 0) ++count;
    if (count >= cs.countThreshold) left = std::min(left, c), right = std::max(right, c);
  }
  TraceW(u"max_row_index = %ld,min_row_index = %ld,num_threshold = %d\n", right, left, cs.countThreshold);
  if (top > bottom || left > right) return false;
  // The content edges are kept before widening because trimming must not move an edge past them.
  const int contentTop = top, contentBottom = bottom, contentLeft = left, contentRight = right;
  AddMargin(top, bottom, cs.margin1, H);
  AddMargin(left, right, cs.margin1, W);
  if (cs.margin1 > 0) {
    // Trimming uses a fixed limit of 250, so even faint marks count here, unlike in the search
    // above. The lambda reads left and right by reference, which at this point still include their
    // margins.
    auto sparseRow = [&](int y) {
      int n = 0;
      for (int x = std::max(left, 0); x < std::min(right, W); ++x) n += g[y * w + x] <= 250;
      return n < cs.countThreshold;
    };
    auto sparseCol = [&](int x, int y0, int y1) {
      int n = 0;
      for (int y = std::max(y0, 0); y < std::min(y1, H); ++y) n += g[y * w + x] <= 250;
      return n < cs.countThreshold;
    };
    // Only the lines the margin added are trimmed: where the content lies at the page edge the
    // band would reach into the content, and its blank lines would move the edge into it.
    int moveTop = 0, moveBottom = 0;
    // Counts the blank lines in the band at each edge; they need not be adjacent.
    for (int k = 0; k < cs.margin1; ++k) {
      if (top + k < H && sparseRow(top + k)) ++moveTop;
      if (bottom - 1 - k >= 0 && sparseRow(bottom - 1 - k)) ++moveBottom;
    }
    // With content starting at 1000 and top widened to 600, 400 blank lines bring top back to
    // 1000. If the margin did not fit and top never moved, the limit is 0 and nothing is trimmed.
    top += std::min(moveTop, std::max(contentTop - top, 0));
    bottom -= std::min(moveBottom, std::max(bottom - contentBottom, 0));
    // Columns are examined after the rows because sparseCol measures only between the trimmed top
    // and bottom.
    int moveLeft = 0, moveRight = 0;
    for (int k = 0; k < cs.margin1; ++k) {
      if (left + k < W && sparseCol(left + k, top, bottom)) ++moveLeft;
      if (right - 1 - k >= 0 && sparseCol(right - 1 - k, top, bottom)) ++moveRight;
    }
    left += std::min(moveLeft, std::max(contentLeft - left, 0));
    right -= std::min(moveRight, std::max(right - contentRight, 0));
  }
  AddMargin(top, bottom, cs.margin2, H);
  AddMargin(left, right, cs.margin2, W);
  if (right <= left || bottom <= top) return false;
  *out = {left, top, right, bottom};
  return true;
}

}  // namespace

// Copies the content rectangle to out with tightly packed rows and stores its size in
// newImageWidth and newImageHeight. Returns 1 when cropped; on 0, out and param are unchanged and
// the original page still applies. A buffer the size of the input page is large enough for out.
int auto_crop(const BYTE* pixels, BYTE* out, ImgProcParam* param) {
  TraceW(u"auto_crop()<---------");
  if (!pixels || !out || !ValidPage(param)) {
    TraceW(u"auto_crop()---------->");
    return 0;
  }
  const int W = param->image_width, H = param->image_height, mode = param->nColorMode;
  const size_t w = static_cast<size_t>(W);
  std::vector<BYTE> work;
  const BYTE* gray = pixels;
  // A gray page is analysed in place; the other modes need a temporary gray copy.
  if (mode != 1) {
    try {
      work.resize(w * static_cast<size_t>(H));
    } catch (const std::bad_alloc&) {
      TraceW(u"pGray == NULL");
      TraceW(u"auto_crop()---------->");
      return 0;
    }
    if (mode == 0) BwToGray(pixels, work.data(), W, H);
    else RgbToGray(pixels, work.data(), W, H);
    gray = work.data();
  }
  const CropSettings cs = CropSettingsFor(param->nResolution);
  TraceW(u"image_width=%ld,image_height=%ld, BWthreshold = %ld \n", W, H, cs.darkThreshold);
  RECT rc;
  bool found = false;
  // The two prefix tables take about 8 bytes per pixel, some 67 MB for a 2550 x 3300 page, so
  // allocation can fail here. That is handled as nothing to crop.
  try {
    found = FindCropRect(gray, W, H, cs, &rc);
  } catch (const std::bad_alloc&) {
    TraceW(u"pGray == NULL");
  }
  if (!found) {
    TraceW(u"不在裁剪范围内，不裁剪");
    TraceW(u"auto_crop()---------->");
    return 0;
  }
  const int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
  // The left edge can fall in the middle of a byte, so packed pixels are moved bit by bit: with
  // left = 3, source bit 3 becomes the first output bit.
  if (mode == 0) {
    const size_t stride = BwRowBytes(cw);
    memset(out, 0, stride * static_cast<size_t>(ch));
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        if (gray[(y + rc.top) * w + x + rc.left]) out[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  } else {
    // Whole rows are copied from the original pixels, not from the gray copy, so colour is kept.
    const size_t bpp = mode == 2 ? 3 : 1;
    for (int y = 0; y < ch; ++y)
      memcpy(out + y * bpp * cw, pixels + ((y + rc.top) * w + rc.left) * bpp, bpp * cw);
  }
  param->newImageWidth = cw;
  param->newImageHeight = ch;
  TraceW(u"auto_crop()---------->");
  return 1;
}

// Finds the dominant straight line through n points by Hough voting and returns its skew in whole
// degrees, from -14 to 14. A result of 0 also stands for no points, no memory, an ambiguous vote
// or a steeper line.
float hough_skew_angle(const int32_t* rows, const int32_t* cols, int n, int width, int height) {
  if (!rows || !cols || n <= 0 || width <= 0 || height <= 0) return 0.0f;
  // No point of the page lies farther from the origin than its diagonal, so R bounds the distance
  // axis of the accumulator.
  const int64_t R = static_cast<int64_t>(std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height));
  std::vector<int32_t> acc;
  try {
    acc.assign(static_cast<size_t>(R + 1) * 360, 0);
  } catch (const std::bad_alloc&) {
    return 0.0f;
  }
  int32_t best = 0;
  for (int p = 0; p < n; ++p) {
    for (int i = 0; i < 360; ++i) {
      // Distance of the line through this point whose normal has angle i + 1. The products need 64
      // bits, since a row of 30000 times 100000 passes the 32-bit range. Nonpositive distances are
      // dropped; the same line is also reached from the opposite direction, 180 degrees away.
      const int64_t rho = (static_cast<int64_t>(rows[p]) * CosTable100k[i] + (static_cast<int64_t>(cols[p]) + 1) * SinTable100k[i]) / 100000;
      if (rho <= 0 || rho > R) continue;
      best = std::max(best, ++acc[static_cast<size_t>(rho) * 360 + i]);
    }
  }
  if (best == 0) return 0.0f;
  // Several cells may share the top count. The last one in memory order supplies the angle, while
  // lo and hi record how far the winners spread once opposite directions are folded together:
  // indices 357 and 177 both map to 177.
  int last = -1, lo = 360, hi = -1;
  for (size_t cell = 0; cell < acc.size(); ++cell) {
    if (acc[cell] != best) continue;
    last = static_cast<int>(cell % 360);
    const int mapped = last < 180 ? last : last - 180;
    lo = std::min(lo, mapped), hi = std::max(hi, mapped);
  }
  double angle = last + 1;
  TraceW(u"01 %d, dect last angle=%lf\n", best, angle);
  // Winners 5 or more degrees apart show no clear direction, so no correction is reported.
  if (hi - lo >= 5) angle = 0;
  if (angle > 90 && angle <= 180) angle = 180 - angle;
  else if (angle > 180 && angle <= 270) angle = 270 - angle;
  else if (angle > 270 && angle <= 360) angle = angle - 360;
  // A normal at 358 degrees has become -2 by now. Anything of 15 degrees or more is not taken for
  // skew.
  if (std::abs(static_cast<int>(angle)) >= 15) angle = 0;
  TraceW(u"03 dect last angle=%lf\n", angle);
  return static_cast<float>(angle);
}

// Measures page skew from a gray image with W bytes per row, whatever colorMode says; the mode
// only selects the edge sensitivity. Returns 0 when the page is too small, too empty or gives no
// clear line.
float auto_deskew(const BYTE* gray, int W, int H, int colorMode, int resolution) {
  TraceW(u"auto_deskew<-------------");
  float angle = 0.0f;
  // The analysis skips a 50-pixel band and reads 2 pixels beyond its edge map; smaller pages
  // have nothing to measure (and the mean would divide by zero or less).
  if (gray && W > 106 && H > 106) {
    try {
      const size_t w = static_cast<size_t>(W);
      double total = 0;
      for (int y = 50; y <= H - 51; ++y) {
        double rowSum = 0;
        for (int x = 50; x <= W - 51; ++x) rowSum += gray[y * w + x];
        total += rowSum / (W - 100);
      }
      const double mean = total / (H - 100);
      int threshold = 0, countThreshold = 15;
      // The dark limit follows the page's mean brightness: at 300 dpi, a mean of 230 gives 230 -
      // 80 = 150. Below the limit, the mean itself is used.
      auto pick = [&](double limit, double subtract, int count) {
        threshold = static_cast<int>(mean >= limit ? mean - subtract : mean);
        countThreshold = count;
      };
      switch (resolution) {
        case 75: pick(20, 50, 15); break;
        case 150: pick(40, 70, 25); break;
        case 300: pick(50, 80, 30); break;
        case 600: pick(60, 90, 60); break;
        case 1200: pick(80, 80, 15); break;
        default: break;
      }
      int64_t darkTotal = 0;
      bool rowReaches = false;
      for (int y = 50; y <= H - 51; ++y) {
        int n = 0;
        for (int x = 50; x <= W - 51; ++x) n += gray[y * w + x] <= threshold;
        darkTotal += n;
        rowReaches = rowReaches || n >= countThreshold;
      }
      // Voting needs enough content: more than 0.1% of the page dark (8415 pixels for 2550 x 3300)
      // and at least one row with countThreshold dark pixels.
      if (darkTotal <= 0.001 * W * H || !rowReaches) {
        TraceW(u"pixels_col_num_total=%ld,BWthreshold=%d,sum=%f\n", static_cast<long>(darkTotal), threshold, mean);
      } else {
        const size_t size = w * static_cast<size_t>(H);
        std::vector<BYTE> E(size, 0), D(size, 0);
        // Values above 128 count as pure white, so paper tint and light texture produce no edges.
        auto at = [&](int y, int x) -> int { return gray[y * w + x] > 128 ? 255 : gray[y * w + x]; };
        for (int y = 52; y <= H - 53; ++y)
          for (int x = 52; x <= W - 53; ++x) {
            // Compares four corners two pixels away diagonally. One black corner among white ones
            // sums to exactly 765 and is ignored. With both upper corners black and both lower
            // ones white, the result is (0 + 510) / 2 = 255, the largest possible, so it fits a
            // byte.
            const int a = at(y - 2, x - 2), b = at(y + 2, x - 2), c = at(y - 2, x + 2), d = at(y + 2, x + 2);
            if (a + b + c + d < 765) E[y * w + x] = static_cast<BYTE>((std::abs(a + b - c - d) + std::abs(a + c - b - d)) / 2);
          }
        for (int y = 53; y <= H - 53; ++y)
          for (int x = 53; x <= W - 53; ++x) {
            // Taking the maximum over 5 x 5 pixels thickens the edges, so neighbouring characters
            // merge into bands along a text line.
            BYTE m = 0;
            for (int dy = -2; dy <= 2; ++dy)
              for (int dx = -2; dx <= 2; ++dx) m = std::max(m, E[(y + dy) * w + x + dx]);
            D[y * w + x] = m;
          }
        std::vector<int32_t> ys, xs;
        const int minStep = colorMode == 0 ? 1 : 145;
        for (int y = 53; y <= H - 53; ++y)
          for (int x = 53; x <= W - 53; ++x) {
            // Compares five-pixel sums on adjacent rows, which picks out the upper and lower edges
            // of the bands. A vertical edge looks the same on both rows and cancels out. From a
            // blank row to a full one the step is 5 x 255 = 1275, well above 145.
            int s0 = 0, s1 = 0;
            for (int dx = -2; dx <= 2; ++dx) s0 += D[y * w + x + dx], s1 += D[(y + 1) * w + x + dx];
            if (std::abs(s0 - s1) >= minStep) ys.push_back(y), xs.push_back(x);
          }
        TraceW(u"pisition_num=%d\n", static_cast<int>(ys.size()));
        angle = hough_skew_angle(ys.data(), xs.data(), static_cast<int>(ys.size()), W, H);
        TraceW(u"$$$$angle = %lf\n", static_cast<double>(angle));
      }
    } catch (const std::bad_alloc&) {
      angle = 0.0f;
    }
  }
  TraceW(u"auto_deskew------------->");
  return angle;
}

// Rotates the page about its centre by param->angle degrees, keeping its size, so corners turned
// outside are lost. Mode 0 input must already be unpacked to one byte of 0 or 1 per pixel, while
// its result is packed. Returns an empty vector, with param unchanged, on bad input or lack of
// memory.
std::vector<BYTE> normal_rotate(const BYTE* pixels, ImgProcParam* param) {
  TraceW(u"normal_rotate<-------------");
  std::vector<BYTE> out;
  if (pixels && ValidPage(param)) {
    const int W = param->image_width, H = param->image_height, mode = param->nColorMode;
    const size_t w = static_cast<size_t>(W);
    const size_t bpp = mode == 2 ? 3 : 1;
    const float t = param->angle * 3.1415927f / 180.0f;
    const float cs = std::cos(t), sn = std::sin(t);
    TraceW(u"cosvalue = %0.6f,sinvalue = %0.6f,tmp_angle=%0.6f,img_width=%d,img_height=%d\n",
           static_cast<double>(cs), static_cast<double>(sn), static_cast<double>(param->angle), W, H);
    try {
      std::vector<BYTE> img(w * static_cast<size_t>(H) * bpp);
      const BYTE fill = mode == 0 ? 1 : 255;
      const int hh = H / 2, hw = W / 2;
      for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
          // Works backwards from each output pixel to its source position, so the result has no
          // holes. At 90 degrees, the pixel 10 below the centre is read from 10 to the right of
          // it.
          const float y = static_cast<float>(i - hh) * cs - static_cast<float>(j - hw) * sn + static_cast<float>(hh);
          const float x = static_cast<float>(i - hh) * sn + static_cast<float>(j - hw) * cs + static_cast<float>(hw);
          const int y0 = static_cast<int>(y), x0 = static_cast<int>(x);
          BYTE* dst = &img[(i * w + j) * bpp];
          // Interpolation also reads the next row and column, so the position must lie well
          // inside. The cast turns -0.5 into 0, which the test rejects as well. Even at angle 0,
          // the first line and the last two on each axis become fill.
          if (!(0 < y0 && y0 < H - 2 && 0 < x0 && x0 < W - 2)) {
            memset(dst, fill, bpp);
            continue;
          }
          const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
          const BYTE* p00 = pixels + (y0 * w + x0) * bpp;
          const BYTE* p10 = p00 + w * bpp;
          for (size_t k = 0; k < bpp; ++k) {
            // Blends the four neighbours by distance, first across and then down. The cast drops
            // fractions, so in mode 0 a mix of 0 and 1 becomes 0.
            const float top = p00[k] * (1 - fx) + p00[k + bpp] * fx;
            const float bot = p10[k] * (1 - fx) + p10[k + bpp] * fx;
            dst[k] = static_cast<BYTE>(top * (1 - fy) + bot * fy);
          }
        }
      if (mode == 0) {
        out.assign(PageBytes(0, W, H), 0);
        GrayToBW(img.data(), out.data(), W, H);
      } else {
        out = std::move(img);
      }
      param->newImageWidth = W;
      param->newImageHeight = H;
    } catch (const std::bad_alloc&) {
      out.clear();
    }
  }
  TraceW(u"normal_rotate------------->");
  return out;
}

namespace {

EffectChannels ToChannels(const int (&v)[4]) { return {{v[0], v[1], v[2], v[3]}}; }

}  // namespace

ImgEffectHelper::ImgEffectHelper() { LoadImgEffect(); }

ImgEffectHelper::~ImgEffectHelper() { FreeImgEffect(); }

// A failed load is not fatal: the handle stays null, and Call then returns kImgEffectNotLoaded.
void ImgEffectHelper::LoadImgEffect() {
  WCHAR path[MAX_PATH];
  GetCompanionFilePath(g_hInstance, u"ImgEffect.dll", path);
  m_hImgEffect = path[0] ? LoadLibraryW(path) : nullptr;
  if (!m_hImgEffect) OutputDebugStringW(u"load ImgEffect.dll fail!");
}

void ImgEffectHelper::FreeImgEffect() {
  if (m_hImgEffect) FreeLibrary(m_hImgEffect);
  m_hImgEffect = nullptr;
}

// Looks up the export on each call and returns its own result code. Fn must match the export's
// parameters and calling convention exactly, because the cast hides any mismatch from the
// compiler.
template <class Fn, class... Args>
int ImgEffectHelper::Call(const char* name, Args... args) {
  if (!m_hImgEffect) return kImgEffectNotLoaded;
  const auto fn = reinterpret_cast<Fn>(GetProcAddress(m_hImgEffect, name));
  if (!fn) return kImgEffectNoExport;
  return fn(args...);
}

int ImgEffectHelper::ImgEffect_ChangeGamma(EffectImageInfo info, BYTE* pixels, float gamma) {
  return Call<int(WINAPI*)(EffectImageInfo, BYTE*, float)>("ChangeGamma", info, pixels, gamma);
}

// The quoted name must match the DLL's export letter for letter, unusual spelling included;
// otherwise the result is kImgEffectNoExport.
int ImgEffectHelper::ImgEffect_Change_BrightAndConsent(EffectImageInfo info, BYTE* pixels, EffectChannels bright,
                                                       EffectChannels contrast) {
  return Call<int(WINAPI*)(EffectImageInfo, BYTE*, EffectChannels, EffectChannels)>("Change_BrightAndConsent", info,
                                                                                      pixels, bright, contrast);
}

int ImgEffectHelper::ImgEffect_ColorCurse_Ajust(EffectImageInfo info, BYTE* pixels, EffectChannels curve) {
  return Call<int(WINAPI*)(EffectImageInfo, BYTE*, EffectChannels)>("ColorCurse_Ajust", info, pixels, curve);
}

int ImgEffectHelper::ImgEffect_Theashold_Preview(EffectImageInfo info, BYTE* pixels, int threshold) {
  return Call<int(WINAPI*)(EffectImageInfo, BYTE*, int)>("Theashold_Preview", info, pixels, threshold);
}

int ImgEffectHelper::ImgEffect_Halftone_Preview(EffectImageInfo info, BYTE* pixels) {
  return Call<int(WINAPI*)(EffectImageInfo, BYTE*)>("Halftone_Preview", info, pixels);
}

int ImgEffectHelper::ImgEffect_ChangeToGray_Preview(EffectImageInfo info, BYTE* pixels) {
  return Call<int(WINAPI*)(EffectImageInfo, BYTE*)>("ChangeToGray_Preview", info, pixels);
}

int ImgEffectHelper::ImgEffect_Curve_BrightAndConsent(int bright, int contrast, BYTE* table256) {
  return Call<int(WINAPI*)(int, int, BYTE*)>("Curve_BrightAndConsent", bright, contrast, table256);
}

int ImgEffectHelper::ImgEffect_GetHistogramData(EffectStatistics* stats, EffectImageInfo info, BYTE* pixels) {
  return Call<int(WINAPI*)(EffectStatistics*, EffectImageInfo, BYTE*)>("GetHistogramData", stats, info, pixels);
}

int ImgEffectHelper::ImgEffect_CorrectFading(EffectImageInfo info, BYTE* pixels, int level) {
  return Call<int(WINAPI*)(EffectImageInfo, BYTE*, int)>("CorrectFading", info, pixels, level);
}

int ImgEffectHelper::ImgEffect_Descreen(EffectImageInfo info, BYTE* pixels) {
  return Call<int(WINAPI*)(EffectImageInfo, BYTE*)>("Descreen", info, pixels);
}

int ImgEffectHelper::ImgEffect_RotationImg(int angle, EffectImageInfo src, BYTE* srcPixels, EffectImageInfo dst,
                                           BYTE* dstPixels) {
  return Call<int(WINAPI*)(int, EffectImageInfo, BYTE*, EffectImageInfo, BYTE*)>("RotationImg", angle, src, srcPixels,
                                                                                 dst, dstPixels);
}

// Has no result to pass on, so a missing DLL or export is silently ignored.
void ImgEffectHelper::ImgEffect_SetGrayPreviewFlag(int flag) {
  if (!m_hImgEffect) return;
  if (const auto fn = reinterpret_cast<void(WINAPI*)(int)>(GetProcAddress(m_hImgEffect, "SetGrayPreviewFlag"))) fn(flag);
}

// Stretches the scale around a midpoint: 0 stays 0, 36 becomes 92, 72 becomes 183, and 255 reaches
// 256 before the clamp makes it 255.
int RemapPreviewThreshold(int t) {
  const int mapped = t > 72 ? (t - 72) * 73 / 183 + 183 : 183 - (72 - t) * 183 / 72;
  return std::clamp(mapped, 0, 255);
}

// Runs the chosen effects on pixels in place and in a fixed order, each working on the previous
// one's output. The first nonzero code ends the chain, leaving the effects already applied in the
// buffer.
int ImgEffectHelper::ApplyAdvancedEffects(EffectImageInfo info, BYTE* pixels, NewUIParameter param, bool remap) {
  const int c = param.basicsetting.iColorMode;
  const AdvancedSetting& a = param.advancedsetting;
  const int threshold = remap ? RemapPreviewThreshold(a.iThreshold) : a.iThreshold;
  int r;
  if (c == 0) {
    if ((r = ImgEffect_ChangeToGray_Preview(info, pixels)) != 0) return r;
    // Halftone replaces the threshold step, so the threshold has no effect on this path.
    if (a.iHalftone) return ImgEffect_Halftone_Preview(info, pixels);
    ImgEffect_SetGrayPreviewFlag(1);
    if ((r = ImgEffect_ChangeGamma(info, pixels, 1.0f)) != 0) return r;
    ImgEffect_SetGrayPreviewFlag(0);
    return ImgEffect_Theashold_Preview(info, pixels, threshold);
  }
  // Remains the result when colour mode 2 has no setting that calls for an effect, which the
  // caller can tell apart from the 0 of a successful call.
  r = kImgEffectNothingApplied;
  if (c == 1 && (r = ImgEffect_ChangeToGray_Preview(info, pixels)) != 0) return r;
  if (a.iDescreen != 0 && (r = ImgEffect_Descreen(info, pixels)) != 0) return r;
  ImgEffect_SetGrayPreviewFlag(c == 1 ? 1 : 0);
  // iGamma is in tenths: 10 means 1.0 and is skipped as neutral, while 22 is passed on as 2.2.
  if (a.iGamma != 10 && (r = ImgEffect_ChangeGamma(info, pixels, static_cast<float>(a.iGamma / 10.0))) != 0) {
    OutputDebugStringW(u"gamma error");
    return r;
  }
  if (c == 1) ImgEffect_SetGrayPreviewFlag(0);
  if (c == 2 && a.iFadeCorrect != 0 && (r = ImgEffect_CorrectFading(info, pixels, a.iFadeCorrect)) != 0) return r;
  // Four zeros are the neutral setting, so the DLL call is skipped for them.
  const auto any = [](const int (&v)[4]) { return v[0] || v[1] || v[2] || v[3]; };
  if (any(a.iCurve) && (r = ImgEffect_ColorCurse_Ajust(info, pixels, ToChannels(a.iCurve))) != 0) return r;
  // Brightness and contrast share one call, made when either has a nonzero channel.
  if (any(a.iBright) || any(a.iContrast))
    return ImgEffect_Change_BrightAndConsent(info, pixels, ToChannels(a.iBright), ToChannels(a.iContrast));
  return r;
}
