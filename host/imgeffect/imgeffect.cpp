// The image-effect library stand-in (see imgeffect_lib.h for what each export computes).
#include "imgeffect_lib.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum : int { kOk = 0, kNullPixels = 1, kRefused = 3 };

// Lasts from call to call: SetGrayPreviewFlag sets it and ChangeGamma reads it. A build without
// those two exports leaves it without a reader.
[[maybe_unused]] bool g_grayPreview = false;

#ifdef IMGEFFECT_RECORDING
// Guards the log and the pending failure below, which the exports and the test's own calls share.
std::mutex g_logLock;
std::string g_log;
// The export whose next call is to fail; empty when no failure is pending.
std::string g_failName;
int g_failResult = 0;

// Integers pass through here as well: %g writes 50 as "50" and keeps six significant digits, which
// fits the buffer for every double.
std::string Str(double v) {
  char b[32];
  snprintf(b, sizeof b, "%g", v);
  return b;
}
std::string Str(const EffectChannels& c) {
  return Str(c.v[0]) + "," + Str(c.v[1]) + "," + Str(c.v[2]) + "," + Str(c.v[3]);
}

// Records the call; a result other than 0 when the test asked this export to fail.
int Record(const char* name, const std::string& args) {
  std::lock_guard<std::mutex> hold(g_logLock);
  g_log += std::string(name) + "(" + args + ");";
  // Calls of other exports leave the pending failure in place. The matching call uses it up, so
  // the one after it works normally.
  if (g_failName != name) return kOk;
  g_failName.clear();
  return g_failResult;
}
// Returns from the export that uses it, so it stands first there: the call is logged even if its
// arguments are refused later, and a requested failure leaves the pixels untouched.
#define RECORD(name, args)                  \
  do {                                      \
    if (const int r = Record(name, (args))) \
      return r;                             \
  } while (0)
#else
// The arguments disappear in this build, which is why the exports may name Str although it is not
// defined here.
#define RECORD(name, args) \
  do {                     \
  } while (0)
#endif

// Rounds up to whole bytes: 10 pixels of 1 bit take 2 bytes, 5 pixels of 24 bits take 15.
size_t RowBytes(int bits, int width) { return (static_cast<size_t>(bits) * static_cast<size_t>(width) + 7) / 8; }

// 0, or why the image cannot be taken at the bit depths allowed.
int Check(const EffectImageInfo& info, const BYTE* pixels, bool oneBitToo = false) {
  if (!pixels) return kNullPixels;
  const bool depthOk = info.bitsPerPixel == 8 || info.bitsPerPixel == 24 || (oneBitToo && info.bitsPerPixel == 1);
  // Zero rows pass and simply leave the loops nothing to do, but a width of zero does not. A
  // negative lineBytes is refused before the cast, which would turn it into a huge value that
  // passes the comparison.
  if (!depthOk || info.rows < 0 || info.width <= 0 || info.lineBytes < 0 ||
      static_cast<size_t>(info.lineBytes) < RowBytes(info.bitsPerPixel, info.width))
    return kRefused;
  return kOk;
}

// Gives 1 or 3 for the depths Check accepts by default; 1 bit per pixel would give 0, so
// RotationImg does not use it.
int Channels(const EffectImageInfo& info) { return info.bitsPerPixel / 8; }

// Both factors are widened before the multiplication, so the offset of a late row in a large image
// does not overflow an int.
BYTE* Row(const EffectImageInfo& info, BYTE* pixels, int y) {
  return pixels + static_cast<size_t>(y) * static_cast<size_t>(info.lineBytes);
}

// Applies table[entry] to every channel byte: entry 0 (master) and then the channel's own.
void ApplyTables(const EffectImageInfo& info, BYTE* pixels, const std::array<std::array<BYTE, 256>, 4>& t) {
  const int ch = Channels(info);
  for (int y = 0; y < info.rows; ++y) {
    BYTE* p = Row(info, pixels, y);
    for (int x = 0; x < info.width; ++x)
      for (int k = 0; k < ch; ++k) {
        BYTE& v = p[x * ch + k];
        // The master's result is the index into the channel's own table, so the two effects build
        // on each other and their order matters.
        v = t[0][v];
        if (ch == 3) v = t[k + 1][v];
      }
  }
}

// Contrast stretches around 127.5 and brightness shifts afterwards: 200 with contrast 50 gives
// 72.5 x 1.5 + 127.5 = 236.25, so 236. Contrast -100 without brightness turns every value into
// 128.
BYTE BrightContrast(int v, int bright, int contrast) {
  const double y = (v - 127.5) * (100 + contrast) / 100.0 + 127.5 + 2.55 * bright;
  return static_cast<BYTE>(std::clamp(std::lround(y), 0L, 255L));
}

int CurveValue(int preset, int x) {
  switch (preset) {
    case 1: {
      // The curve does not start at zero: 0 gives 0.53, and with the second half added it becomes
      // 1.
      const double y = std::min((6.6347 * x + 0.03168) / (0.024496 * x + 1 - 0.0000089 * x * x) + 0.5, 255.0);
      return static_cast<int>(y + 0.5);
    }
    case 2: return static_cast<int>(std::floor(std::min(255.0 * std::pow(x / 255.0, 1.5), 255.0) + 0.5));
    case 3: {
      // The polynomial leaves the byte range at both ends, so the clamp is needed: 10 gives about
      // -2.1 and becomes 0, 255 gives about 259.9 and becomes 255.
      const double y = ((-0.00003977 * x + 0.0152614) * x - 0.283512) * x - 0.753321;
      return std::clamp(static_cast<int>(y), 0, 255);
    }
    // Inverts without ever reaching 0: both 0 and 1 become 255, and 255 becomes 1.
    case 4: return std::min(256 - x, 255);
    default: return x;
  }
}

// The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and pure red gives
// 76745 / 1000 = 76.
BYTE Luma(const BYTE* p) { return static_cast<BYTE>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000); }

// Sets every byte of each pixel to 255 or 0 as white(grey, row, column) decides.
template <class White>
void TwoLevel(const EffectImageInfo& info, BYTE* pixels, White&& white) {
  const int ch = Channels(info);
  for (int y = 0; y < info.rows; ++y) {
    BYTE* p = Row(info, pixels, y);
    for (int x = 0; x < info.width; ++x) {
      BYTE* px = p + x * ch;
      // The grey is taken before the pixel is overwritten. The row handed to white counts from the
      // start of this buffer, not of the whole picture.
      const int g = ch == 3 ? Luma(px) : px[0];
      memset(px, white(g, y, x) ? 255 : 0, static_cast<size_t>(ch));
    }
  }
}

// Counts of each value of channel k (0..2; an 8-bit image's byte for each).
std::array<std::array<uint64_t, 256>, 3> ChannelHistograms(const EffectImageInfo& info, BYTE* pixels) {
  // An 8-bit image fills all three histograms with the same counts, so callers can treat both
  // depths alike.
  std::array<std::array<uint64_t, 256>, 3> h{};
  const int ch = Channels(info);
  for (int y = 0; y < info.rows; ++y) {
    const BYTE* p = Row(info, pixels, y);
    for (int x = 0; x < info.width; ++x)
      for (int k = 0; k < 3; ++k) ++h[k][p[x * ch + (ch == 3 ? k : 0)]];
  }
  return h;
}

// The smallest value whose cumulative count reaches need.
int Percentile(const std::array<uint64_t, 256>& h, double need) {
  // For the values 10, 20, 20, 30 and a need of 2, the count is 1 at 10 and 3 at 20, so the answer
  // is 20. A need of 0, as from an image without rows, answers 0.
  uint64_t sum = 0;
  for (int v = 0; v < 256; ++v) {
    sum += h[v];
    if (static_cast<double>(sum) >= need) return v;
  }
  return 255;
}

}  // namespace

extern "C" {

#ifndef IMGEFFECT_WITHOUT_GAMMA
IMGEFFECT_API int WINAPI ChangeGamma(EffectImageInfo info, BYTE* pixels, float gamma) {
  RECORD("ChangeGamma", Str(gamma));
  if (const int r = Check(info, pixels)) return r;
  // Written as a negation so that a NaN, which fails every comparison, is refused too.
  if (!(gamma > 0)) return kRefused;
  std::array<BYTE, 256> t;
  // A gamma above 1 brightens the middle tones and keeps both ends: with gamma 2, 64 becomes 128.
  for (int v = 0; v < 256; ++v)
    t[v] = static_cast<BYTE>(std::lround(255.0 * std::pow(v / 255.0, 1.0 / static_cast<double>(gamma))));
  const int ch = Channels(info);
  for (int y = 0; y < info.rows; ++y) {
    BYTE* p = Row(info, pixels, y);
    for (int x = 0; x < info.width; ++x) {
      // Read before the loop because the first write replaces this byte; reading it again in
      // gray-preview mode would apply the table twice.
      const BYTE first = t[p[x * ch]];
      for (int k = 0; k < ch; ++k) p[x * ch + k] = g_grayPreview ? first : t[p[x * ch + k]];
    }
  }
  return kOk;
}
#endif

IMGEFFECT_API int WINAPI Change_BrightAndConsent(EffectImageInfo info, BYTE* pixels, EffectChannels bright,
                                                 EffectChannels contrast) {
  RECORD("Change_BrightAndConsent", Str(bright) + ";" + Str(contrast));
  if (const int r = Check(info, pixels)) return r;
  // All four entries are checked, even for an 8-bit image, which uses only the master. This comes
  // before any pixel is changed.
  for (int k = 0; k < 4; ++k)
    if (std::abs(bright.v[k]) > 100 || std::abs(contrast.v[k]) > 100) return kRefused;
  std::array<std::array<BYTE, 256>, 4> t;
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 256; ++v) t[k][v] = BrightContrast(v, bright.v[k], contrast.v[k]);
  ApplyTables(info, pixels, t);
  return kOk;
}

IMGEFFECT_API int WINAPI ColorCurse_Ajust(EffectImageInfo info, BYTE* pixels, EffectChannels curve) {
  RECORD("ColorCurse_Ajust", Str(curve));
  if (const int r = Check(info, pixels)) return r;
  // The presets have to be refused here, since CurveValue treats an unknown one as the identity.
  for (int k = 0; k < 4; ++k)
    if (curve.v[k] < 0 || curve.v[k] > 4) return kRefused;
  std::array<std::array<BYTE, 256>, 4> t;
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 256; ++v) t[k][v] = static_cast<BYTE>(CurveValue(curve.v[k], v));
  ApplyTables(info, pixels, t);
  return kOk;
}

IMGEFFECT_API int WINAPI Theashold_Preview(EffectImageInfo info, BYTE* pixels, int threshold) {
  RECORD("Theashold_Preview", Str(threshold));
  if (const int r = Check(info, pixels)) return r;
  if (threshold < 0 || threshold > 255) return kRefused;
  // Threshold 0 turns every pixel white, and 255 leaves only full white.
  TwoLevel(info, pixels, [&](int g, int, int) { return g >= threshold; });
  return kOk;
}

IMGEFFECT_API int WINAPI Halftone_Preview(EffectImageInfo info, BYTE* pixels) {
  RECORD("Halftone_Preview", "");
  if (const int r = Check(info, pixels)) return r;
  // The cells give limits from 16 x 0 + 7 = 7 to 16 x 15 + 7 = 247, so greys up to 7 always turn
  // black and those from 248 always white.
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const int64_t first = info.firstRow;
  // Adding firstRow lets strips of one picture continue the same pattern: row 0 of a strip
  // starting at 6 uses matrix row 2. The second remainder keeps the index positive for a negative
  // row, where -1 gives 3, and the 64-bit sum cannot overflow.
  TwoLevel(info, pixels, [&](int g, int y, int x) { return g > 16 * kBayer[((first + y) % 4 + 4) % 4][x % 4] + 7; });
  return kOk;
}

IMGEFFECT_API int WINAPI ChangeToGray_Preview(EffectImageInfo info, BYTE* pixels) {
  RECORD("ChangeToGray_Preview", "");
  if (const int r = Check(info, pixels)) return r;
  if (info.bitsPerPixel != 24) return kOk;
  for (int y = 0; y < info.rows; ++y) {
    BYTE* p = Row(info, pixels, y);
    // Luma is worked out as an argument, before memset overwrites the three bytes it reads.
    for (int x = 0; x < info.width; ++x) memset(p + 3 * x, Luma(p + 3 * x), 3);
  }
  return kOk;
}

IMGEFFECT_API int WINAPI Curve_BrightAndConsent(int bright, int contrast, BYTE* table256) {
  RECORD("Curve_BrightAndConsent", Str(bright) + "," + Str(contrast));
  if (!table256) return kNullPixels;
  if (std::abs(bright) > 100 || std::abs(contrast) > 100) return kRefused;
  // Works on what the table already holds, so repeated calls build on each other; for a plain
  // response curve the caller fills in 0..255 first.
  for (int i = 0; i < 256; ++i) table256[i] = BrightContrast(table256[i], bright, contrast);
  return kOk;
}

IMGEFFECT_API int WINAPI GetHistogramData(EffectStatistics* stats, EffectImageInfo info, BYTE* pixels) {
  RECORD("GetHistogramData", "");
  if (!stats) return kNullPixels;
  if (const int r = Check(info, pixels)) return r;
  const auto h = ChannelHistograms(info, pixels);
  // Collected in a zeroed local and copied out at the end, so the caller's block changes only on
  // success and entries without pixels stay 0.
  EffectStatistics s{};
  std::array<uint64_t, 256> all{};
  for (int v = 0; v < 256; ++v) {
    for (int k = 0; k < 3; ++k) {
      s.histogram[k][v] = static_cast<uint32_t>(h[k][v]);
      all[v] += h[k][v];
    }
    s.histogram[3][v] = static_cast<uint32_t>(all[v]);
  }
  // The order differs from the histogram array: here all channel bytes come first, there they come
  // last.
  const std::array<const std::array<uint64_t, 256>*, 4> entries = {&all, &h[0], &h[1], &h[2]};
  for (int e = 0; e < 4; ++e) {
    const auto& c = *entries[e];
    double n = 0, sum = 0, sq = 0;
    // For an 8-bit image the combined entry counts each byte three times, which leaves mean,
    // median and deviation the same as for a single channel.
    for (int v = 0; v < 256; ++v) n += c[v], sum += static_cast<double>(v) * c[v], sq += static_cast<double>(v) * v * c[v];
    // An image without rows has no counts; skipping it avoids a division by zero.
    if (n == 0) continue;
    const double mean = sum / n;
    s.statA[e] = mean;
    s.statB[e] = Percentile(c, std::ceil(n / 2));
    // Mean of squares less squared mean: 10, 20, 30 give 466.67 - 400 and so about 8.16. For a
    // flat image rounding can push the difference just under zero, which the max keeps from the
    // square root.
    s.statC[e] = std::sqrt(std::max(sq / n - mean * mean, 0.0));
  }
  s.total = static_cast<uint32_t>(static_cast<uint64_t>(info.rows) * static_cast<uint64_t>(info.width));
  *stats = s;
  return kOk;
}

IMGEFFECT_API int WINAPI CorrectFading(EffectImageInfo info, BYTE* pixels, int level) {
  RECORD("CorrectFading", Str(level));
  if (const int r = Check(info, pixels)) return r;
  if (level < 0 || level > 3) return kRefused;
  const auto h = ChannelHistograms(info, pixels);
  const double n = static_cast<double>(info.rows) * info.width;
  std::array<std::array<BYTE, 256>, 3> t;
  for (int k = 0; k < 3; ++k) {
    // Leaving out one percent at either end keeps a few stray pixels from deciding the range that
    // is stretched.
    const int lo = Percentile(h[k], n * 0.01), hi = Percentile(h[k], n * 0.99);
    for (int v = 0; v < 256; ++v) {
      // With lo 20 and hi 220, 120 becomes 100 x 255 / 200 = 127.5, so 128. When hi does not
      // exceed lo there is no range to stretch, and the value stays as it is.
      const long s = hi > lo ? std::clamp(std::lround((v - lo) * 255.0 / (hi - lo)), 0L, 255L) : v;
      // The level blends in thirds from no change at 0 to the full stretch at 3: 120 with a target
      // of 128 gives 123 at level 1.
      t[k][v] = static_cast<BYTE>(std::lround(v + (s - v) * level / 3.0));
    }
  }
  const int ch = Channels(info);
  for (int y = 0; y < info.rows; ++y) {
    BYTE* p = Row(info, pixels, y);
    for (int x = 0; x < info.width; ++x)
      for (int k = 0; k < ch; ++k) p[x * ch + k] = t[k][p[x * ch + k]];
  }
  return kOk;
}

IMGEFFECT_API int WINAPI Descreen(EffectImageInfo info, BYTE* pixels) {
  RECORD("Descreen", "");
  if (const int r = Check(info, pixels)) return r;
  const int ch = Channels(info), W = info.width, H = info.rows;
  const size_t rowBytes = static_cast<size_t>(W) * static_cast<size_t>(ch);
  // The blur reads from this copy because the results are written in place; otherwise pixels
  // already blurred would feed into their neighbours.
  std::vector<BYTE> src(rowBytes * static_cast<size_t>(H));
  for (int y = 0; y < H; ++y) memcpy(&src[y * rowBytes], Row(info, pixels, y), rowBytes);
  for (int y = 0; y < H; ++y) {
    BYTE* p = Row(info, pixels, y);
    for (int x = 0; x < W; ++x)
      for (int k = 0; k < ch; ++k) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            // At a corner the pixel itself is counted four times, its two direct neighbours twice
            // each and the diagonal one once, so there are always nine samples to divide by.
            const int yy = std::clamp(y + dy, 0, H - 1), xx = std::clamp(x + dx, 0, W - 1);
            sum += src[yy * rowBytes + static_cast<size_t>(xx) * ch + k];
          }
        // Adding 4 rounds to nearest: a sum of 13 gives 1 and 14 gives 2.
        p[x * ch + k] = static_cast<BYTE>((sum + 4) / 9);
      }
  }
  return kOk;
}

// Walks the destination and fetches each pixel from its place in the source, so every destination
// pixel is written once. The two buffers must not overlap, as the source is still read while the
// destination fills.
IMGEFFECT_API int WINAPI RotationImg(int angle, EffectImageInfo src, BYTE* srcPixels, EffectImageInfo dst,
                                     BYTE* dstPixels) {
  RECORD("RotationImg", Str(angle));
  if (const int r = Check(src, srcPixels, true)) return r;
  if (const int r = Check(dst, dstPixels, true)) return r;
  const bool quarter = angle == 90 || angle == 270;
  if ((angle != 90 && angle != 180 && angle != 270) || dst.bitsPerPixel != src.bitsPerPixel ||
      dst.width != (quarter ? src.rows : src.width) || dst.rows != (quarter ? src.width : src.rows))
    return kRefused;
  // The byte count is 0 for 1-bit images, which take the bit path below and do not use it.
  const int bits = src.bitsPerPixel, bytes = bits / 8, W = dst.width, H = dst.rows;
  // The source pixel that lands at destination (x, y), turning clockwise.
  const auto from = [&](int x, int y) -> std::pair<int, int> {
    // A source 3 wide with 2 rows becomes 2 wide with 3 rows; destination (0, 0) takes source (0,
    // 1), so the bottom left corner moves to the top left.
    if (angle == 90) return {y, src.rows - 1 - x};
    if (angle == 270) return {src.width - 1 - y, x};
    return {src.width - 1 - x, src.rows - 1 - y};
  };
  for (int y = 0; y < H; ++y) {
    BYTE* out = Row(dst, dstPixels, y);
    // The loop only sets bits that are 1, so the row has to start cleared; this also zeroes the
    // unused bits of its last byte.
    if (bits == 1) memset(out, 0, RowBytes(1, W));
    for (int x = 0; x < W; ++x) {
      const auto [sx, sy] = from(x, y);
      const BYTE* in = Row(src, srcPixels, sy);
      if (bits == 1) {
        // The leftmost pixel is the top bit: source column 10 is in byte 1, shifted down by 5.
        if ((in[sx / 8] >> (7 - sx % 8)) & 1) out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      } else {
        memcpy(out + static_cast<size_t>(x) * bytes, in + static_cast<size_t>(sx) * bytes, static_cast<size_t>(bytes));
      }
    }
  }
  return kOk;
}

#ifndef IMGEFFECT_WITHOUT_GAMMA
IMGEFFECT_API void WINAPI SetGrayPreviewFlag(int flag) {
#ifdef IMGEFFECT_RECORDING
  // There is no result to return, so a failure requested for this export is used up without effect
  // and the flag is still set.
  Record("SetGrayPreviewFlag", Str(flag));
#endif
  g_grayPreview = flag != 0;
}
#endif

#ifdef IMGEFFECT_RECORDING
IMGEFFECT_API const char* WINAPI ImgEffect_CallLog() {
  std::lock_guard<std::mutex> hold(g_logLock);
  // The pointer leads into the log's own storage and the lock ends with this call, so the text
  // must be read or copied before another recorded call or a reset.
  return g_log.c_str();
}
IMGEFFECT_API void WINAPI ImgEffect_ResetLog() {
  std::lock_guard<std::mutex> hold(g_logLock);
  g_log.clear();
  // A reset also withdraws a failure not yet used; gray-preview mode stays as it was.
  g_failName.clear();
}
IMGEFFECT_API void WINAPI ImgEffect_FailNext(const char* name, int result) {
  std::lock_guard<std::mutex> hold(g_logLock);
  // A null name withdraws the pending failure, as no export has an empty name. Only one can be
  // pending, so a second request replaces the first.
  g_failName = name ? name : "";
  g_failResult = result;
}
#endif

}  // extern "C"
