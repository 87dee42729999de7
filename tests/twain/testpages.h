// Synthetic scanned pages with known geometry for the page-correction tests: A4 pages of
// text-like blocks and ruled lines, a card on white glass, a rotation of the tests' own and an
// independent measure of the skew left on a page.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace testpages {

using Bytes = std::vector<BYTE>;

constexpr BYTE kInk = 30;

struct Page {
  int w, h, channels;
  Bytes px;
  BYTE* at(int y, int x) { return &px[(static_cast<size_t>(y) * w + x) * channels]; }
  void fill(int y0, int x0, int y1, int x1, BYTE v) {
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w); ++x)
        for (int c = 0; c < channels; ++c) at(y, x)[c] = static_cast<BYTE>(std::min(255, v + 40 * c));
  }
};

inline Page White(int w, int h, int channels) { return {w, h, channels, Bytes(static_cast<size_t>(w) * h * channels, 255)}; }

// A4 at dpi: rows of text-like blocks above and below a clear band round the middle (clear rows
// either side of the centre; a quarter of the page when negative), where one long ruled line runs
// through the centre; two shorter ruled lines among the text.
inline Page TextPage(int dpi, int channels, int clearRows = -1) {
  Page p = White(210 * dpi * 10 / 254, 297 * dpi * 10 / 254, channels);
  const int u = dpi / 75;  // pixels per 1/75 inch
  const int clear = clearRows < 0 ? p.h / 4 : clearRows;
  for (int y = 8 * u * 4; y < p.h - 32 * u; y += 15 * u) {
    if (std::abs(y - p.h / 2) < clear) continue;
    for (int x = 30 * u, k = 0; x < p.w - 60 * u; ++k) {
      const int len = (10 + (k * 7 + y) % 25) * u;
      p.fill(y, x, y + 6 * u, x + len, kInk);
      x += len + 5 * u;
    }
  }
  p.fill(p.h / 2 - u, 20 * u, p.h / 2 + u + 1, p.w - 20 * u, 0);
  p.fill(p.h / 5, 40 * u, p.h / 5 + u, p.w / 2, 0);
  p.fill(p.h * 4 / 5, p.w / 2, p.h * 4 / 5 + u, p.w - 40 * u, 0);
  return p;
}

// The page turned by deg degrees about its centre, bilinear as a scanner's optics blur an edge,
// white outside; a horizontal line comes out with rows growing along the columns for positive deg.
inline Page Turned(const Page& src, double deg) {
  Page out = White(src.w, src.h, src.channels);
  const double t = deg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
  const double cy = src.h / 2, cx = src.w / 2;
  for (int i = 0; i < src.h; ++i)
    for (int j = 0; j < src.w; ++j) {
      const double y = (i - cy) * c - (j - cx) * s + cy, x = (i - cy) * s + (j - cx) * c + cx;
      const int y0 = static_cast<int>(std::floor(y)), x0 = static_cast<int>(std::floor(x));
      if (y0 < 0 || y0 + 1 >= src.h || x0 < 0 || x0 + 1 >= src.w) continue;
      const double fy = y - y0, fx = x - x0;
      for (int k = 0; k < src.channels; ++k) {
        auto v = [&](int yy, int xx) { return src.px[(static_cast<size_t>(yy) * src.w + xx) * src.channels + k]; };
        const double top = v(y0, x0) * (1 - fx) + v(y0, x0 + 1) * fx, bot = v(y0 + 1, x0) * (1 - fx) + v(y0 + 1, x0 + 1) * fx;
        out.at(i, j)[k] = static_cast<BYTE>(std::lround(top * (1 - fy) + bot * fy));
      }
    }
  return out;
}

// Skew in degrees of the centre ruled line: least-squares slope of the dark pixels in the part of
// the clear middle band (as TextPage made it) that no text reaches at up to maxDeg degrees, over
// the middle of the width.
inline double MeasuredSkew(const Page& p, double maxDeg = 25, int clearRows = -1) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  const int clear = clearRows < 0 ? p.h / 4 : clearRows;
  const int half = clear - static_cast<int>(p.w / 2 * std::tan(maxDeg * M_PI / 180)) - 10;
  for (int y = p.h / 2 - half; y < p.h / 2 + half; ++y)
    for (int x = p.w / 5; x < p.w * 4 / 5; ++x)
      if (p.px[(static_cast<size_t>(y) * p.w + x) * p.channels] < 100) {
        n += 1, sx += x, sy += y, sxx += double(x) * x, sxy += double(x) * y;
      }
  if (n < 10) return 1000;
  return std::atan((n * sxy - sx * sy) / (n * sxx - sx * sx)) * 180.0 / M_PI;
}

// A card of 85.6 x 54 mm at dpi: a dark border 4 pixels wide round a few lines of content, the
// rows between them blank but for the border.
inline void PutCard(Page& p, int dpi, int top, int left) {
  const int w = 856 * dpi / 254, h = 540 * dpi / 254;
  p.fill(top, left, top + h, left + w, kInk);
  p.fill(top + 4, left + 4, top + h - 4, left + w - 4, 255);
  for (int y = top + h / 5; y < top + h * 4 / 5; y += h / 5) p.fill(y, left + w / 6, y + h / 20, left + w * 2 / 3, kInk);
}

inline size_t DarkCount(const Bytes& px, int channels) {
  size_t n = 0;
  for (size_t i = 0; i < px.size(); i += static_cast<size_t>(channels)) n += px[i] < 128;
  return n;
}

}  // namespace testpages
