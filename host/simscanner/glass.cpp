// The simulated scanner's glass.
#include "glass.h"

#include <cmath>
#include <cstring>
#include <string>

#include "simscanner.h"

namespace simscanner {
namespace {

// The next number of a PNM header, skipping white space and comments; -1 when there is none.
long long HeaderNumber(const std::vector<BYTE>& f, size_t* at) {
  while (*at < f.size()) {
    if (f[*at] == '#') {
      while (*at < f.size() && f[*at] != '\n') ++*at;
    } else if (f[*at] == ' ' || f[*at] == '\t' || f[*at] == '\r' || f[*at] == '\n') {
      ++*at;
    } else {
      break;
    }
  }
  long long v = -1;
  while (*at < f.size() && f[*at] >= '0' && f[*at] <= '9' && v < 1000000) v = (v < 0 ? 0 : v * 10) + (f[(*at)++] - '0');
  return v;
}

bool ReadFileWhole(const WCHAR* path, std::vector<BYTE>* data) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart < (1ll << 30);
  if (ok) {
    data->resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ok = data->empty() || (ReadFile(f, data->data(), static_cast<DWORD>(data->size()), &got, nullptr) &&
                           got == data->size());
  }
  CloseHandle(f);
  return ok;
}

double Sample(const GlassImage& image, double x, double y, int channel) {
  auto at = [&](long long px, long long py) {
    px = px < 0 ? 0 : (px >= image.width ? image.width - 1 : px);
    py = py < 0 ? 0 : (py >= image.height ? image.height - 1 : py);
    return static_cast<double>(image.rgb[(static_cast<size_t>(py) * image.width + px) * 3 + channel]);
  };
  const double fx = std::floor(x), fy = std::floor(y);
  const double ax = x - fx, ay = y - fy;
  const long long x0 = static_cast<long long>(fx), y0 = static_cast<long long>(fy);
  const double top = at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax;
  const double bottom = at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax;
  return top * (1 - ay) + bottom * ay;
}

}  // namespace

bool LoadGlass(GlassImage* image) {
  WCHAR path[MAX_PATH] = {};
  GetPrivateProfileStringW(u"Glass", u"File", u"", path, MAX_PATH, kStateFile);
  const int dpi = GetInt(u"Glass", u"Dpi");
  std::vector<BYTE> f;
  if (!path[0] || dpi <= 0 || !ReadFileWhole(path, &f) || f.size() < 2 || f[0] != 'P' || (f[1] != '5' && f[1] != '6'))
    return false;
  const int channels = f[1] == '6' ? 3 : 1;
  size_t at = 2;
  const long long w = HeaderNumber(f, &at), h = HeaderNumber(f, &at), max = HeaderNumber(f, &at);
  if (w <= 0 || h <= 0 || max != 255 || w * h > (1ll << 28) || at >= f.size()) return false;
  ++at;  // the one white-space byte before the pixels
  const size_t bytes = static_cast<size_t>(w * h * channels);
  if (f.size() - at < bytes) return false;
  image->width = static_cast<int>(w);
  image->height = static_cast<int>(h);
  image->dpi = dpi;
  image->rgb.resize(static_cast<size_t>(w * h * 3));
  for (size_t i = 0; i < static_cast<size_t>(w * h); ++i)
    for (int c = 0; c < 3; ++c) image->rgb[i * 3 + c] = f[at + i * channels + (channels == 3 ? c : 0)];
  return true;
}

void RenderArea(const GlassImage& image, const ScanArea& area, std::vector<BYTE>* rows) {
  rows->clear();
  if (area.xdpi <= 0 || area.ydpi <= 0 || area.right <= area.left || area.bottom <= area.top) return;
  const long long w = static_cast<long long>(area.right - area.left) * area.xdpi / 1200;
  const long long h = static_cast<long long>(area.bottom - area.top) * area.ydpi / 1200;
  if (w <= 0 || h <= 0 || w * h > (1ll << 28)) return;
  const size_t rowBytes = area.mode == 0 ? static_cast<size_t>((w + 7) / 8)
                                         : static_cast<size_t>(w) * (area.mode == 1 ? 1 : 3);
  rows->assign(rowBytes * static_cast<size_t>(h), 0);
  const double sx = static_cast<double>(image.dpi) / area.xdpi, sy = static_cast<double>(image.dpi) / area.ydpi;
  const double x0 = static_cast<double>(area.left) * image.dpi / 1200;
  const double y0 = static_cast<double>(area.top) * image.dpi / 1200;
  for (long long j = 0; j < h; ++j) {
    BYTE* row = rows->data() + rowBytes * static_cast<size_t>(j);
    const double y = y0 + (j + 0.5) * sy - 0.5;
    for (long long i = 0; i < w; ++i) {
      const double x = x0 + (i + 0.5) * sx - 0.5;
      int rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = static_cast<int>(std::lround(Sample(image, x, y, c)));
      const int grey = static_cast<int>(std::lround(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]));
      if (area.mode == 2) {
        for (int c = 0; c < 3; ++c) row[i * 3 + c] = static_cast<BYTE>(rgb[c]);
      } else if (area.mode == 1) {
        row[i] = static_cast<BYTE>(grey);
      } else if (grey >= area.threshold) {
        row[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
      }
    }
  }
}

bool RenderGlass(const ScanArea& area, std::vector<BYTE>* rows) {
  GlassImage image;
  if (!LoadGlass(&image)) return false;
  RenderArea(image, area, rows);
  return true;
}

}  // namespace simscanner
