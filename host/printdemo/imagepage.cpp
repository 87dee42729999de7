// The sample image page. The three pictures are computed once; every placement is listed in one
// table, which both the GDI drawing and the PostScript program follow, so that both put the same
// pixels on the same dots.
#include "imagepage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace samples {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A picture in memory, top row first: 24-bit rows of blue, green, red (bpp 24), or palette
// indices (bpp 8, one byte a pixel; bpp 1, rows of (width + 7) / 8 bytes, first pixel in the
// high bit).
struct Picture {
  LONG width = 0, height = 0;
  int bpp = 24;
  std::vector<BYTE> rows;
  std::vector<RGBQUAD> palette;
  size_t RowBytes() const { return bpp == 1 ? static_cast<size_t>(width + 7) / 8 : static_cast<size_t>(width) * (bpp / 8); }
};

BYTE Clamp8(double v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 255.0))); }

// A repeatable grain of -1 .. 1 per pixel.
double Grain(LONG x, LONG y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<double>(h & 0xFFFF) / 32767.5 - 1.0;
}

// A photograph-like scene: a sky from deep to pale blue with a sun's glow and soft clouds, green
// hills with grass, a face lit from the upper left with hair and features, and a ring pattern of
// fine detail in a corner.
Picture MakePhoto() {
  Picture p;
  p.width = 960;
  p.height = 640;
  p.rows.resize(static_cast<size_t>(p.width) * 3 * p.height);
  for (LONG y = 0; y < p.height; ++y)
    for (LONG x = 0; x < p.width; ++x) {
      const double u = static_cast<double>(x) / p.width, v = static_cast<double>(y) / p.height;
      double r, g, b;
      const double horizon = 0.58 + 0.05 * std::sin(6.0 * u) + 0.02 * std::sin(17.0 * u);
      if (v < horizon) {
        const double t = v / horizon;
        r = 60 + 130 * t;
        g = 120 + 100 * t;
        b = 200 + 45 * t;
        const double cloud = std::sin(11.0 * u + 2.0 * std::sin(9.0 * v)) * std::sin(23.0 * v + 3.0 * u);
        const double c = std::clamp((cloud - 0.35) * 2.0, 0.0, 1.0) * (1.0 - t * 0.5);
        r += (250 - r) * c;
        g += (250 - g) * c;
        b += (252 - b) * c;
        const double dx = u - 0.8, dy = (v - 0.18) * p.height / p.width;
        const double glow = std::exp(-(dx * dx + dy * dy) / 0.004);
        r += (255 - r) * glow;
        g += (236 - g) * glow;
        b += (180 - b) * glow;
      } else {
        const double t = (v - horizon) / (1.0 - horizon);
        r = 70 + 60 * t + 18 * Grain(x, y);
        g = 125 + 40 * t + 22 * Grain(x + 7, y);
        b = 45 + 20 * t + 10 * Grain(x, y + 5);
        if (std::fmod(x * 0.37 + y * 0.11, 5.0) < 0.6) g -= 35;  // blades of grass
      }
      // The face: an ellipsoid shaded by a light from the upper left.
      const double fx = (x - 300.0) / 130.0, fy = (y - 360.0) / 170.0, d2 = fx * fx + fy * fy;
      if (d2 < 1.0) {
        const double nz = std::sqrt(1.0 - d2);
        const double light = 0.62 + 0.38 * std::clamp(-0.45 * fx - 0.45 * fy + 0.77 * nz, 0.0, 1.0);
        r = 236 * light;
        g = 184 * light;
        b = 150 * light;
        if (fy < -0.55 + 0.1 * std::sin(fx * 9.0)) {  // hair, strand by strand
          const double strand = 0.5 + 0.5 * std::sin(x * 0.9 + fy * 14.0);
          r = 70 + 40 * strand;
          g = 45 + 25 * strand;
          b = 25 + 12 * strand;
        }
        for (const double ex : {-0.38, 0.38}) {  // eyes
          const double ux = (fx - ex) / 0.14, uy = (fy + 0.12) / 0.07;
          if (ux * ux + uy * uy < 1.0) r = g = b = ux * ux + uy * uy < 0.3 ? 30 : 245;
        }
        const double mx = fx / 0.32, my = (fy - 0.45) / 0.08;  // mouth
        if (mx * mx + my * my < 1.0) r = 190, g = 70, b = 80;
      }
      // A ring pattern whose rings close in to single dots.
      if (x >= p.width - 150 && y >= p.height - 150) {
        const double cx = x - (p.width - 150.0), cy = y - (p.height - 150.0);
        const double ring = 0.5 + 0.5 * std::cos((cx * cx + cy * cy) * kPi / 300.0);
        r = g = b = 255 * ring;
      }
      BYTE* o = p.rows.data() + (static_cast<size_t>(y) * p.width + x) * 3;
      o[0] = Clamp8(b);
      o[1] = Clamp8(g);
      o[2] = Clamp8(r);
    }
  return p;
}

// A 1-bit logo in deep blue on white: a ring, a slanted bar and block letters made of
// rectangles, with a band of fine stripes.
Picture MakeLogo() {
  Picture p;
  p.width = 480;
  p.height = 160;
  p.bpp = 1;
  p.palette = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{130, 40, 20, 0}};
  p.rows.assign(p.RowBytes() * p.height, 0);
  auto ink = [](LONG x, LONG y) {
    const double dx = x - 80.0, dy = y - 80.0, r = std::sqrt(dx * dx + dy * dy);
    if (r > 52 && r < 70) return true;
    if (std::fabs(dy + (dx * 0.6)) < 9 && r < 52) return true;
    const LONG lx = x - 170, ly = y - 30;
    if (ly >= 0 && ly < 100) {
      // "R"
      if (lx >= 0 && lx < 18) return true;
      if (lx >= 0 && lx < 70 && (ly < 16 || (ly >= 42 && ly < 56))) return true;
      if (lx >= 56 && lx < 72 && ly < 56) return true;
      if (ly >= 56 && std::fabs(lx - 18 - (ly - 56) * 1.1) < 10) return true;
      // "C"
      const LONG cx = lx - 100;
      if (cx >= 0 && cx < 18) return true;
      if (cx >= 0 && cx < 80 && (ly < 16 || ly >= 84)) return true;
      // stripes
      if (lx >= 200 && lx < 300 && (x + y) % 6 < 2) return true;
    }
    return y >= 144 && y < 150 && x >= 20 && x < 460;
  };
  for (LONG y = 0; y < p.height; ++y)
    for (LONG x = 0; x < p.width; ++x)
      if (ink(x, y)) p.rows[static_cast<size_t>(y) * p.RowBytes() + static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
  return p;
}

// An 8-bit image of 64 palette colours (a hue circle of changing lightness) in a plasma of
// overlapping waves; its colour table holds only the 64 entries it uses.
Picture MakePalettePicture() {
  Picture p;
  p.width = 320;
  p.height = 320;
  p.bpp = 8;
  for (int i = 0; i < 64; ++i) {
    const double h = i / 64.0 * 2 * kPi, l = 0.55 + 0.3 * std::sin(i / 64.0 * 6 * kPi);
    auto c = [&](double phase) { return Clamp8(255 * l * (0.5 + 0.5 * std::cos(h - phase))); };
    p.palette.push_back(RGBQUAD{c(4 * kPi / 3), c(2 * kPi / 3), c(0), 0});
  }
  p.rows.resize(static_cast<size_t>(p.width) * p.height);
  for (LONG y = 0; y < p.height; ++y)
    for (LONG x = 0; x < p.width; ++x) {
      const double v = std::sin(x / 17.0) + std::sin(y / 13.0) + std::sin((x + y) / 23.0) +
                       std::sin(std::sqrt(static_cast<double>((x - 160) * (x - 160) + (y - 160) * (y - 160))) / 9.0);
      p.rows[static_cast<size_t>(y) * p.width + x] = static_cast<BYTE>(static_cast<int>((v + 4.0) / 8.0 * 64.0) & 63);
    }
  return p;
}

const Picture& Photo() {
  static const Picture p = MakePhoto();
  return p;
}
const Picture& Logo() {
  static const Picture p = MakeLogo();
  return p;
}
const Picture& PalettePicture() {
  static const Picture p = MakePalettePicture();
  return p;
}

enum class Way { kBitBlt, kStretchBlt, kStretchDIBits };

// One placement: which picture, how it is drawn, its size on the page (scale factor) and whether
// it is mirrored across (X) or down (Y). StretchDIBits hands the DIB bottom-up.
struct Placement {
  const Picture& (*picture)();
  Way way;
  double scale;
  bool mirrorX = false, mirrorY = false;
};

const Placement kPlacements[] = {
    {Photo, Way::kBitBlt, 1.0},
    {Photo, Way::kStretchBlt, 1.7},
    {Photo, Way::kStretchDIBits, 1.45},
    {Photo, Way::kStretchBlt, 0.85, true},
    {Logo, Way::kBitBlt, 1.0},
    {Logo, Way::kStretchBlt, 2.6},
    {Logo, Way::kStretchDIBits, 1.5, false, true},
    {PalettePicture, Way::kBitBlt, 1.0},
    {PalettePicture, Way::kStretchDIBits, 3.3},
    {PalettePicture, Way::kStretchBlt, 0.6, true, true},
    {Photo, Way::kStretchBlt, 3.05},
};

// Where each placement lies in device pixels: left to right in rows within the printable width.
struct Spot {
  LONG x, y, w, h;
};
std::vector<Spot> Layout(LONG width) {
  constexpr LONG kMargin = 120, kGap = 90;
  std::vector<Spot> spots;
  LONG x = kMargin, y = kMargin, rowHeight = 0;
  for (const Placement& p : kPlacements) {
    const Picture& pic = p.picture();
    const LONG w = static_cast<LONG>(std::lround(pic.width * p.scale)), h = static_cast<LONG>(std::lround(pic.height * p.scale));
    if (x > kMargin && x + w > width - kMargin) {
      x = kMargin;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    spots.push_back(Spot{x, y, w, h});
    x += w + kGap;
    rowHeight = std::max(rowHeight, h);
  }
  return spots;
}

// The picture as a DIB: its header and colour table, and rows padded to 4 bytes, top row first
// or, bottom-up, last row first.
struct Dib {
  std::vector<BYTE> info;
  std::vector<BYTE> bits;
  BITMAPINFO* bmi() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
};
Dib MakeDib(const Picture& pic, bool bottomUp) {
  Dib d;
  d.info.assign(sizeof(BITMAPINFOHEADER) + pic.palette.size() * sizeof(RGBQUAD), 0);
  BITMAPINFOHEADER& h = d.bmi()->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = pic.width;
  h.biHeight = bottomUp ? pic.height : -pic.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(pic.bpp);
  h.biCompression = BI_RGB;
  h.biClrUsed = static_cast<DWORD>(pic.palette.size());
  if (!pic.palette.empty()) std::memcpy(d.bmi()->bmiColors, pic.palette.data(), pic.palette.size() * sizeof(RGBQUAD));
  const size_t stride = ((static_cast<size_t>(pic.width) * pic.bpp + 31) / 32) * 4;
  d.bits.assign(stride * pic.height, 0);
  for (LONG y = 0; y < pic.height; ++y)
    std::memcpy(d.bits.data() + stride * static_cast<size_t>(bottomUp ? pic.height - 1 - y : y),
                pic.rows.data() + pic.RowBytes() * static_cast<size_t>(y), pic.RowBytes());
  return d;
}

bool DrawPlacement(HDC dc, const Placement& p, const Spot& s) {
  const Picture& pic = p.picture();
  // A negative extent runs back from the pixel at the origin.
  const LONG x = p.mirrorX ? s.x + s.w - 1 : s.x, y = p.mirrorY ? s.y + s.h - 1 : s.y;
  const LONG w = p.mirrorX ? -s.w : s.w, h = p.mirrorY ? -s.h : s.h;
  if (p.way == Way::kStretchDIBits) {
    Dib dib = MakeDib(pic, true);
    return StretchDIBits(dc, x, y, w, h, 0, 0, pic.width, pic.height, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS,
                         SRCCOPY) != 0;
  }
  Dib dib = MakeDib(pic, false);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, dib.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return false;
  std::memcpy(bits, dib.bits.data(), dib.bits.size());
  HDC mem = CreateCompatibleDC(dc);
  bool ok = mem != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(mem, bitmap);
    ok = p.way == Way::kBitBlt ? BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY) != 0
                               : StretchBlt(dc, x, y, w, h, mem, 0, 0, pic.width, pic.height, SRCCOPY) != 0;
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  DeleteObject(bitmap);
  return ok;
}

std::string Hex(const std::vector<RGBQUAD>& palette) {
  std::string s = "<";
  char b[8];
  for (const RGBQUAD& q : palette) {
    std::snprintf(b, sizeof b, "%02x%02x%02x", q.rgbRed, q.rgbGreen, q.rgbBlue);
    s += b;
  }
  return s + ">";
}

// One placement as PostScript in device dots (origin at the sheet's lower left): the unit square
// on the placement's spot, the picture's rows mapped onto it by the image matrix, the pixels
// following the image operator as binary data.
void WritePlacement(std::ostringstream& o, const Placement& p, const Spot& s, LONG offX, LONG offY, LONG sheetH) {
  const Picture& pic = p.picture();
  const LONG w = pic.width, h = pic.height;
  o << "gsave " << s.x + offX << " " << sheetH - (s.y + offY) - s.h << " translate " << s.w << " " << s.h
    << " scale\n";
  if (pic.bpp == 24)
    o << "/DeviceRGB setcolorspace\n";
  else
    o << "[/Indexed /DeviceRGB " << pic.palette.size() - 1 << " " << Hex(pic.palette) << "] setcolorspace\n";
  // Image space: row 0 at the top of the unit square, unless mirrored.
  const LONG a = p.mirrorX ? -w : w, d = p.mirrorY ? h : -h;
  o << "<< /ImageType 1 /Width " << w << " /Height " << h << " /BitsPerComponent " << (pic.bpp == 24 ? 8 : pic.bpp)
    << " /Decode " << (pic.bpp == 24 ? "[0 1 0 1 0 1]" : pic.bpp == 8 ? "[0 255]" : "[0 1]") << " /ImageMatrix ["
    << a << " 0 0 " << d << " " << (p.mirrorX ? w : 0) << " " << (p.mirrorY ? 0 : h)
    << "] /DataSource currentfile >> image\n";
  for (LONG y = 0; y < h; ++y) {
    const BYTE* row = pic.rows.data() + pic.RowBytes() * static_cast<size_t>(y);
    if (pic.bpp != 24) {
      o.write(reinterpret_cast<const char*>(row), static_cast<std::streamsize>(pic.RowBytes()));
      continue;
    }
    std::string rgb(static_cast<size_t>(w) * 3, '\0');
    for (LONG x = 0; x < w; ++x) {
      rgb[static_cast<size_t>(x) * 3] = static_cast<char>(row[x * 3 + 2]);
      rgb[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(row[x * 3 + 1]);
      rgb[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(row[x * 3]);
    }
    o.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
  }
  o << "\ngrestore\n";
}

}  // namespace

bool DrawImagePage(HDC dc) {
  const std::vector<Spot> spots = Layout(GetDeviceCaps(dc, HORZRES));
  for (size_t i = 0; i < spots.size(); ++i)
    if (!DrawPlacement(dc, kPlacements[i], spots[i])) return false;
  return true;
}

std::string ImagePagePostScript(HDC dc, int pages) {
  const LONG w = GetDeviceCaps(dc, PHYSICALWIDTH), h = GetDeviceCaps(dc, PHYSICALHEIGHT);
  const LONG dpi = GetDeviceCaps(dc, LOGPIXELSY) > 0 ? GetDeviceCaps(dc, LOGPIXELSY) : 600;
  const LONG offX = GetDeviceCaps(dc, PHYSICALOFFSETX), offY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  const std::vector<Spot> spots = Layout(GetDeviceCaps(dc, HORZRES));
  std::ostringstream o;
  char size[64];
  std::snprintf(size, sizeof size, "[%.2f %.2f]", w * 72.0 / dpi, h * 72.0 / dpi);
  o << "%!PS-Adobe-3.0\n<< /PageSize " << size << " >> setpagedevice\n";
  for (int n = 1; n <= pages; ++n) {
    o << "%%Page: " << n << " " << n << "\ngsave 72 " << dpi << " div dup scale\n";
    for (size_t i = 0; i < spots.size(); ++i) WritePlacement(o, kPlacements[i], spots[i], offX, offY, h);
    o << "grestore showpage\n";
  }
  return o.str();
}

}  // namespace samples
