// The simulated scanner's pictures and patterns.
#include "glass.h"

#include <bitmappng.h>
#include <winplat/root.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

#include "simscanner.h"

namespace simscanner {
namespace {

// The most picture pixels one scanned pixel spans along an axis: a scan at 1/64 of the picture's
// resolution or more (a page image of 4800 dpi scanned at 75 dpi).
constexpr int kMaxTaps = 66;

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

bool DecodePnm(const std::vector<BYTE>& f, Picture* picture) {
  if (f.size() < 2 || f[0] != 'P' || (f[1] != '5' && f[1] != '6')) return false;
  const int channels = f[1] == '6' ? 3 : 1;
  size_t at = 2;
  const long long w = HeaderNumber(f, &at), h = HeaderNumber(f, &at), max = HeaderNumber(f, &at);
  if (w <= 0 || h <= 0 || max != 255 || w * h > (1ll << 28) || at >= f.size()) return false;
  ++at;  // the one white-space byte before the pixels
  const size_t pixels = static_cast<size_t>(w * h);
  if (f.size() - at < pixels * channels) return false;
  picture->width = static_cast<int>(w);
  picture->height = static_cast<int>(h);
  picture->rgb.resize(pixels * 3);
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c) picture->rgb[i * 3 + c] = f[at + i * channels + (channels == 3 ? c : 0)];
  return true;
}

bool DecodePngPicture(const std::vector<BYTE>& f, Picture* picture) {
  static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (f.size() < 8 || memcmp(f.data(), kSignature, 8) != 0) return false;
  const bitmappng::Pixels p = bitmappng::DecodePng(f.data(), f.size());
  if (p.width <= 0 || p.height <= 0) return false;
  picture->width = p.width;
  picture->height = p.height;
  picture->rgb.resize(p.px.size() * 3);
  for (size_t i = 0; i < p.px.size(); ++i) {
    picture->rgb[i * 3] = static_cast<BYTE>(p.px[i] >> 16);
    picture->rgb[i * 3 + 1] = static_cast<BYTE>(p.px[i] >> 8);
    picture->rgb[i * 3 + 2] = static_cast<BYTE>(p.px[i]);
  }
  return true;
}

// How a scanned pixel along one axis draws on the picture's pixels: the pixels first ..
// first + count - 1 (held at the picture's edges) with their weights, which add up to 1.
struct Taps {
  long long first = 0;
  int count = 0;
  double weight[kMaxTaps] = {};
};

// Pixel i of a scan whose pixels are step picture pixels wide, from origin (picture pixels, pixel
// k covering k .. k + 1). A sensor integrates over its area: at a lower resolution than the
// picture's each pixel is the mean of the area it covers, parts of pixels by the part covered, so
// that a screened or dithered print keeps its colour at any step. At a higher resolution the
// pixel is interpolated linearly about its centre.
Taps AxisTaps(double origin, double step, long long i) {
  Taps t;
  if (step <= 1) {
    const double centre = origin + (i + 0.5) * step - 0.5, f = std::floor(centre);
    t.first = static_cast<long long>(f);
    t.count = 2;
    t.weight[1] = centre - f;
    t.weight[0] = 1 - t.weight[1];
    return t;
  }
  const double start = origin + i * step, end = start + step;
  t.first = static_cast<long long>(std::floor(start));
  double total = 0;
  for (long long k = t.first; k < end && t.count < kMaxTaps; ++k)
    total += t.weight[t.count++] = std::min<double>(k + 1, end) - std::max<double>(k, start);
  for (int k = 0; k < t.count; ++k) t.weight[k] /= total;
  return t;
}

// The weighted sum of the picture's pixels under the row and column taps, each channel.
void Average(const Picture& picture, const Taps& tx, const Taps& ty, int rgb[3]) {
  double sum[3] = {0, 0, 0};
  for (int v = 0; v < ty.count; ++v) {
    if (ty.weight[v] == 0) continue;
    const long long py = std::clamp<long long>(ty.first + v, 0, picture.height - 1);
    const BYTE* line = picture.rgb.data() + static_cast<size_t>(py) * picture.width * 3;
    for (int u = 0; u < tx.count; ++u) {
      const double w = tx.weight[u] * ty.weight[v];
      if (w == 0) continue;
      const BYTE* px = line + std::clamp<long long>(tx.first + u, 0, picture.width - 1) * 3;
      for (int c = 0; c < 3; ++c) sum[c] += w * px[c];
    }
  }
  for (int c = 0; c < 3; ++c) rgb[c] = std::clamp(static_cast<int>(std::lround(sum[c])), 0, 255);
}

// Decoded pictures by file, the most recently used first, within kCacheBytes of pixels (at
// least the newest).
struct CachedPicture {
  std::string host;
  ULONGLONG size = 0, written = 0;
  int dpi = 0;
  PicturePtr picture;
  bool Same(const CachedPicture& o) const {
    return host == o.host && size == o.size && written == o.written && dpi == o.dpi;
  }
};
struct PictureCache {
  std::mutex lock;
  std::list<CachedPicture> entries;
};
constexpr size_t kCacheBytes = 256u << 20;

// Freed with the library: the pictures must not outlive the module that holds them.
PictureCache& Pictures() {
  static PictureCache cache;
  return cache;
}

void PatternPixel(Pattern pattern, long long x, long long y, int rgb[3]) {
  if (pattern == Pattern::kLid) {
    rgb[0] = rgb[1] = rgb[2] = 255;
  } else if (pattern == Pattern::kRamp) {
    rgb[0] = static_cast<int>(x & 0xFF);
    rgb[1] = static_cast<int>(y & 0xFF);
    rgb[2] = static_cast<int>((x + y) & 0xFF);
  } else {
    const int v = (x / 100 + y / 100) % 2 == 0 ? 255 : 0;
    rgb[0] = rgb[1] = rgb[2] = v;
  }
}

}  // namespace

ScanGeometry Geometry(const ScanArea& area) {
  ScanGeometry g;
  if (area.xdpi <= 0 || area.ydpi <= 0 || area.right <= area.left || area.bottom <= area.top) return g;
  const long long w = static_cast<long long>(area.right - area.left) * area.xdpi / 1200;
  const long long h = static_cast<long long>(area.bottom - area.top) * area.ydpi / 1200;
  if (w <= 0 || h <= 0) return g;
  const long long bytes = area.mode == 0 ? (w + 7) / 8 : w * (area.mode == 1 ? 1 : 3);
  if (bytes > (1 << 30)) return g;
  g.width = w;
  g.rows = h;
  g.rowBytes = static_cast<size_t>(bytes);
  return g;
}

Pattern PatternByName(const std::u16string& name) {
  if (lstrcmpiW(name.c_str(), u"Ramp") == 0) return Pattern::kRamp;
  if (lstrcmpiW(name.c_str(), u"Checker") == 0) return Pattern::kChecker;
  return Pattern::kNone;
}

PicturePtr LoadPicture(const WCHAR* path, int dpi) {
  if (!path || !path[0] || dpi <= 0) return nullptr;
  // The file as it is now: its place in the machine root, size and last write time.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return nullptr;
  CachedPicture key;
  key.host = winplat::map_path(path).host;
  key.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  key.written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  key.dpi = dpi;
  PictureCache& cache = Pictures();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
      if (it->Same(key)) {
        cache.entries.splice(cache.entries.begin(), cache.entries, it);  // the most recent first
        return it->picture;
      }
  }
  std::vector<BYTE> f;
  auto picture = std::make_shared<Picture>();
  picture->dpi = dpi;
  if (!ReadFileWhole(path, &f) || !(DecodePngPicture(f, picture.get()) || DecodePnm(f, picture.get()))) return nullptr;
  key.picture = picture;
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.entries.remove_if([&](const CachedPicture& e) { return e.host == key.host && e.dpi == key.dpi; });
  cache.entries.push_front(std::move(key));
  // The least recently used go first once the pictures pass their room; a batch holds its own.
  size_t bytes = 0;
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    bytes += it->picture->rgb.size();
    if (it != cache.entries.begin() && bytes > kCacheBytes)
      it = cache.entries.erase(it);
    else
      ++it;
  }
  return picture;
}

PicturePtr LoadGlass() {
  WCHAR text[MAX_PATH] = {};
  GetPrivateProfileStringW(u"Glass", u"Pattern", u"", text, MAX_PATH, kStateFile);
  if (const Pattern pattern = PatternByName(text); pattern != Pattern::kNone) {
    auto picture = std::make_shared<Picture>();
    picture->pattern = pattern;
    return picture;
  }
  GetPrivateProfileStringW(u"Glass", u"File", u"", text, MAX_PATH, kStateFile);
  return LoadPicture(text, GetInt(u"Glass", u"Dpi"));
}

PicturePtr ScanOfGlass() {
  if (PicturePtr glass = LoadGlass()) return glass;
  auto lid = std::make_shared<Picture>();
  lid->pattern = Pattern::kLid;
  return lid;
}

void RenderRow(const Picture& picture, const ScanArea& area, long long row, BYTE* out) {
  const ScanGeometry g = Geometry(area);
  memset(out, 0, g.rowBytes);
  const long long py = area.top + row * 1200 / area.ydpi;
  const double sx = static_cast<double>(picture.dpi) / area.xdpi, sy = static_cast<double>(picture.dpi) / area.ydpi;
  const double x0 = static_cast<double>(area.left) * picture.dpi / 1200;
  const Taps ty = AxisTaps(static_cast<double>(area.top) * picture.dpi / 1200, sy, row);
  const bool sampled = picture.pattern == Pattern::kNone && picture.width > 0 && picture.height > 0;
  for (long long i = 0; i < g.width; ++i) {
    int rgb[3];
    if (picture.pattern != Pattern::kNone) {
      PatternPixel(picture.pattern, area.left + i * 1200 / area.xdpi, py, rgb);
    } else if (sampled) {
      Average(picture, AxisTaps(x0, sx, i), ty, rgb);
    } else {
      rgb[0] = rgb[1] = rgb[2] = 0;
    }
    if (area.mode >= 2) {
      for (int c = 0; c < 3; ++c) out[i * 3 + c] = static_cast<BYTE>(rgb[c]);
      continue;
    }
    const int grey = static_cast<int>(std::lround(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]));
    if (area.mode == 1)
      out[i] = static_cast<BYTE>(grey);
    else if (grey >= area.threshold)
      out[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
  }
}

}  // namespace simscanner
