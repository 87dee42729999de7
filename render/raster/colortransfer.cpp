// The built-in colour transfer and the page's colour adjustments (see colortransfer.h).
//
// Per pixel the transfers do table lookups and subtractions only. The saturation boost costs two
// colour-space conversions with divisions, so its results are kept in the hashed cache; on top of
// that the boosting transfer remembers the last colour it converted, because bands are mostly long
// runs of one colour (paper above all), and skips greys. None of these shortcuts changes a result:
// the boost of a colour depends on the colour and the saturation alone, and greys never change
// under it.
#include "colortransfer.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- Grey weights -------------------------------------------------------------------------------

namespace {

// Red and green rounded to the nearest integer; blue takes the rest, so that a grey v weighs
// exactly 256 v and comes back as v after the shift by 8.
constexpr WORD GreyRed(int v) { return static_cast<WORD>((768 * v + 5) / 10); }
constexpr WORD GreyGreen(int v) { return static_cast<WORD>((15104 * v + 50) / 100); }
constexpr WORD GreyBlue(int v) { return static_cast<WORD>(256 * v - GreyRed(v) - GreyGreen(v)); }

}  // namespace

#define GREY_ROW16(F, b)                                                                              \
  F(b), F(b + 1), F(b + 2), F(b + 3), F(b + 4), F(b + 5), F(b + 6), F(b + 7), F(b + 8), F(b + 9),      \
      F(b + 10), F(b + 11), F(b + 12), F(b + 13), F(b + 14), F(b + 15)
#define GREY_TABLE(F)                                                                                 \
  {GREY_ROW16(F, 0),   GREY_ROW16(F, 16),  GREY_ROW16(F, 32),  GREY_ROW16(F, 48),                     \
   GREY_ROW16(F, 64),  GREY_ROW16(F, 80),  GREY_ROW16(F, 96),  GREY_ROW16(F, 112),                    \
   GREY_ROW16(F, 128), GREY_ROW16(F, 144), GREY_ROW16(F, 160), GREY_ROW16(F, 176),                    \
   GREY_ROW16(F, 192), GREY_ROW16(F, 208), GREY_ROW16(F, 224), GREY_ROW16(F, 240)}

extern const WORD g_awGreyWeightRed[256] = GREY_TABLE(GreyRed);
extern const WORD g_awGreyWeightGreen[256] = GREY_TABLE(GreyGreen);
extern const WORD g_awGreyWeightBlue[256] = GREY_TABLE(GreyBlue);

#undef GREY_TABLE
#undef GREY_ROW16

namespace {

static_assert(GreyRed(255) == 19584 && GreyGreen(255) == 38515 && GreyBlue(255) == 7181);

inline int Clip255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline int Clip100(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

inline BYTE Max3(BYTE a, BYTE b, BYTE c) {
  const BYTE ab = a > b ? a : b;
  return ab > c ? ab : c;
}

// Ink of one adjusted-or-plain colour pixel: grey component replacement. With M the largest of the
// three channels, y = 255 - b0, m = 255 - b1, c = 255 - b2 and k = 255 - M, so y - k = M - b0.
inline DWORD InkOf(BYTE b0, BYTE b1, BYTE b2) {
  const DWORD top = Max3(b0, b1, b2);
  return (top - b0) | ((top - b1) << 8) | ((top - b2) << 16) | ((255u - top) << 24);
}

inline DWORD GreyInk(const BYTE* tone, BYTE b0, BYTE b1, BYTE b2) {
  const DWORD level = (g_awGreyWeightRed[b2] + g_awGreyWeightGreen[b1] + g_awGreyWeightBlue[b0]) >> 8;
  return (255u - tone[level]) * 0x01010101u;
}

inline void StoreInk(BYTE* ink, SIZE_T i, DWORD value) { memcpy(ink + i * 4, &value, 4); }

// A transfer that runs before any page set-up (a caller that skipped it) works on neutral tables
// instead of the zero-filled ones, which would print every grey as full black.
void EnsureTables(ColorTransferState* cs) {
  if (!cs->bTablesValid) ColorAdjustSetup(cs, 50, 50, 50, 50, 50);
}

void EmptyCache(ColorTransferState* cs) {
  // -1 in every bucket head: all bytes 0xFF.
  memset(cs->plBuckets, 0xFF, sizeof(LONG) * COLOR_CACHE_BUCKETS);
  cs->lEntriesUsed = 0;
  cs->lEvictBucket = 0;
}

void FreeBlock(HGLOBAL* handle) {
  if (*handle) {
    GlobalUnlock(*handle);
    GlobalFree(*handle);
    *handle = nullptr;
  }
}

void FreeCache(ColorTransferState* cs) {
  FreeBlock(&cs->hBuckets);
  FreeBlock(&cs->hEntries);
  cs->plBuckets = nullptr;
  cs->pEntries = nullptr;
  cs->lEntriesUsed = 0;
  cs->lEvictBucket = 0;
}

// Zero-initialised global memory, locked until it is freed.
void* AllocLocked(SIZE_T bytes, HGLOBAL* handle) {
  *handle = GlobalAlloc(GHND, bytes);
  if (!*handle) return nullptr;
  void* p = GlobalLock(*handle);
  if (!p) {
    GlobalFree(*handle);
    *handle = nullptr;
  }
  return p;
}

// ---- Division by small numbers --------------------------------------------------------------------
//
// The conversions divide by a different small number for every colour, and hardware division
// dominates their cost. floor(n / d) = (n * R[d]) >> 32 with R[d] = floor(2^32 / d) + 1 is exact
// whenever n * (R[d] * d - 2^32) < 2^32; the check below proves that at compile time for every
// divisor and numerator the conversions use (divisors up to 510, numerators up to 255 x 30720).

constexpr unsigned kMaxDivisor = 510;
constexpr ULONG64 kMaxNumerator = 255ull * 30720;

struct Reciprocals {
  ULONG64 r[kMaxDivisor + 1];
  constexpr Reciprocals() : r() {
    for (unsigned d = 1; d <= kMaxDivisor; ++d) r[d] = (1ull << 32) / d + 1;
  }
  constexpr bool Exact() const {
    for (unsigned d = 1; d <= kMaxDivisor; ++d)
      if (kMaxNumerator * (r[d] * d - (1ull << 32)) >= (1ull << 32)) return false;
    return true;
  }
};
constexpr Reciprocals kReciprocals;
static_assert(kReciprocals.Exact());

inline int Div(int n, int d) { return static_cast<int>((static_cast<ULONG64>(n) * kReciprocals.r[d]) >> 32); }

// ---- Hue, saturation, value ---------------------------------------------------------------------------

struct Hsv {
  BYTE hue, saturation, value;
};

inline Hsv ToHsv(int x0, int x1, int x2, int boost) {
  int top = x0 > x1 ? x0 : x1;
  top = top > x2 ? top : x2;
  int m = x0 < x1 ? x0 : x1;
  m = m < x2 ? m : x2;
  // A grey: no hue, no saturation, and no boost.
  if (top == m) return {0, 0, static_cast<BYTE>(top)};
  int base, u, w;
  if (m == x0) {
    base = 0, u = x1, w = x2;
  } else if (m == x2) {
    base = 120, u = x0, w = x1;
  } else {
    base = 240, u = x2, w = x0;
  }
  const int d = u + w - 2 * m;  // above 0: one of u and w is the largest channel
  // In 256ths of a turn; the very end of the circle (256) is its start again.
  const int hue = (base * 256 + Div((u - m) * 30720, d) + 180) / 360;
  const int value = top + boost > 255 ? 255 : top + boost;
  const int saturation = Div((value - m) * 255 + value / 2, value);
  return {static_cast<BYTE>(hue), static_cast<BYTE>(saturation), static_cast<BYTE>(value)};
}

inline void FromHsv(Hsv c, int& y0, int& y1, int& y2) {
  const int s = c.saturation, v = c.value;
  if (s == 0) {
    y0 = y1 = y2 = v;
    return;
  }
  const int h = (c.hue * 360 + 128) >> 8;
  const int m = (v * (255 - s) + 127) / 255;
  const int span = v - m;
  if (h <= 60) {
    y0 = m, y2 = v, y1 = m + Div(h * span + (120 - h) / 2, 120 - h);
  } else if (h <= 120) {
    y0 = m, y1 = v, y2 = m + Div((120 - h) * span + h / 2, h);
  } else if (h <= 180) {
    y2 = m, y1 = v, y0 = m + Div((h - 120) * span + (240 - h) / 2, 240 - h);
  } else if (h <= 240) {
    y2 = m, y0 = v, y1 = m + Div((240 - h) * span + (h - 120) / 2, h - 120);
  } else if (h <= 300) {
    y1 = m, y0 = v, y2 = m + Div((h - 240) * span + (360 - h) / 2, 360 - h);
  } else {
    y1 = m, y2 = v, y0 = m + Div((360 - h) * span + (h - 240) / 2, h - 240);
  }
}

// The boost of one triple (x0, x1, x2) in pixel order: there and back again.
inline void BoostTriple(BYTE& x0, BYTE& x1, BYTE& x2, int boost) {
  int y0, y1, y2;
  FromHsv(ToHsv(x0, x1, x2, boost), y0, y1, y2);
  x0 = static_cast<BYTE>(y0);
  x1 = static_cast<BYTE>(y1);
  x2 = static_cast<BYTE>(y2);
}

}  // namespace

// ---- Adjustments --------------------------------------------------------------------------------

int ColorAdjustInit(ColorTransferState* cs) {
  cs->bTablesValid = 0;
  cs->bCacheEnabled = 0;
  return 1;
}

void BuildToneTable(ColorTransferState* cs, int contrast) {
  BYTE* tone = cs->abTone;
  if (contrast >= 50) {
    // A steeper line through the middle: len entries at each end are clipped to 0 and 255.
    const int e = contrast > 99 ? 99 : contrast;
    const int len = static_cast<int>((e - 50.0) * 255.0 / 100.0);
    const int c = 255 - 2 * len;
    for (int i = 0; i < 256; ++i) {
      if (i < len)
        tone[i] = 0;
      else if (i <= 255 - len)
        tone[i] = static_cast<BYTE>(Clip255(static_cast<int>((255.0 * (i - len) + 0.5) / c)));
      else
        tone[i] = 255;
    }
  } else {
    // A flatter line from lo to 255 - lo; entry 255 gets its value in the brightness pass.
    const int e = contrast < 1 ? 1 : contrast;
    const int r = static_cast<int>((50.0 - e) * 255.0 / 50.0);
    const int lo = r * 255 / (2 * r + 255);
    const int c2 = 255 - 2 * lo;
    for (int i = 0; i < 255; ++i) {
      const int v = lo + c2 * i / 255;
      tone[i] = static_cast<BYTE>(v > 255 ? 255 : v);
    }
  }
}

void BuildChannelTable(WORD gain, BYTE* destination, const BYTE* tone) {
  const int g = Clip100(gain);
  if (g == 50) {
    memcpy(destination, tone, 256);
    return;
  }
  // 10^(+-0.3021) at the ends: about half and about twice the tone value.
  const double x = pow(10.0, (g - 50) / 50.0 * 0.30209999);
  for (int i = 0; i < 256; ++i) destination[i] = static_cast<BYTE>(Clip255(static_cast<int>(tone[i] * x + 0.5)));
}

int ColorAdjustSetup(ColorTransferState* cs, WORD gain0, WORD gain1, WORD gain2, int brightness, int contrast) {
  const WORD gains[3] = {static_cast<WORD>(Clip100(gain0)), static_cast<WORD>(Clip100(gain1)),
                         static_cast<WORD>(Clip100(gain2))};
  brightness = Clip100(brightness);
  contrast = Clip100(contrast);
  if (cs->bTablesValid && cs->awGain[0] == gains[0] && cs->awGain[1] == gains[1] && cs->awGain[2] == gains[2] &&
      cs->lBrightness == brightness && cs->lContrast == contrast)
    return 1;
  memcpy(cs->awGain, gains, sizeof gains);
  cs->lBrightness = brightness;
  cs->lContrast = contrast;
  cs->bTablesValid = 1;

  BuildToneTable(cs, contrast);
  const int f = (brightness - 50) * 128 / 50;  // -128 .. +128, truncated toward zero
  for (int i = 0; i < 256; ++i) cs->abTone[i] = static_cast<BYTE>(Clip255(cs->abTone[i] + f));
  // Paper stays paper and black stays black whatever the settings.
  cs->abTone[0] = 0;
  cs->abTone[255] = 255;

  for (int ch = 0; ch < 3; ++ch) BuildChannelTable(gains[ch], cs->abChannel[ch], cs->abTone);
  return 1;
}

// ---- Saturation cache ---------------------------------------------------------------------------

int SaturationBoost(WORD saturation) {
  const int s = Clip100(saturation);
  return s == 100 ? 255 : s * 256 / 100;
}

int ColorCacheAlloc(ColorTransferState* cs, WORD saturation) {
  if (saturation == COLOR_SETTING_NEUTRAL) return 1;
  if (!cs->plBuckets || !cs->pEntries) {
    FreeCache(cs);
    cs->plBuckets = static_cast<LONG*>(AllocLocked(sizeof(LONG) * COLOR_CACHE_BUCKETS, &cs->hBuckets));
    cs->pEntries =
        static_cast<ColorCacheEntry*>(AllocLocked(sizeof(ColorCacheEntry) * COLOR_CACHE_ENTRIES, &cs->hEntries));
    if (!cs->plBuckets || !cs->pEntries) {
      // Both blocks or neither: the lookup then computes every boost.
      FreeCache(cs);
      return 0;
    }
  }
  EmptyCache(cs);
  return 1;
}

int ColorCacheCtrl(ColorTransferState* cs, int code, WORD saturation) {
  if (code == 1) {
    cs->wSaturation = static_cast<WORD>(Clip100(saturation));
    cs->bCacheEnabled = cs->wSaturation != COLOR_SETTING_NEUTRAL;
    return ColorCacheAlloc(cs, cs->wSaturation);
  }
  if (code == 2) {
    if (cs->bCacheEnabled && cs->plBuckets && cs->pEntries) EmptyCache(cs);
    return 1;
  }
  FreeCache(cs);
  cs->bCacheEnabled = 0;
  return 1;
}

int ColorCacheDetach(ColorTransferState* cs) {
  cs->hBuckets = nullptr;
  cs->plBuckets = nullptr;
  cs->hEntries = nullptr;
  cs->pEntries = nullptr;
  cs->lEntriesUsed = 0;
  cs->lEvictBucket = 0;
  return cs->bCacheEnabled ? ColorCacheAlloc(cs, cs->wSaturation) : 1;
}

void ColorCacheLookup(ColorTransferState* cs, BYTE& p, BYTE& q, BYTE& r) {
  const int boost = SaturationBoost(cs->wSaturation);
  LONG* heads = cs->plBuckets;
  ColorCacheEntry* entries = cs->pEntries;
  if (!heads || !entries) {
    // No cache (its allocation failed): the same result, computed every time.
    BoostTriple(r, q, p, boost);
    return;
  }

  const LONG bucket = ((p << 8) + (p >> 4) + (q << 4) + r) & (COLOR_CACHE_BUCKETS - 1);
  LONG last = COLOR_CACHE_NONE;
  for (LONG i = heads[bucket]; i != COLOR_CACHE_NONE; i = entries[i].lNext) {
    const ColorCacheEntry& e = entries[i];
    if (e.abKey[0] == p && e.abKey[1] == q && e.abKey[2] == r) {
      p = e.abResult[0];
      q = e.abResult[1];
      r = e.abResult[2];
      return;
    }
    last = i;
  }

  BYTE y0 = r, y1 = q, y2 = p;
  BoostTriple(y0, y1, y2, boost);

  LONG slot;
  if (cs->lEntriesUsed < COLOR_CACHE_MAX_USED) {
    slot = cs->lEntriesUsed++;
    entries[slot].lNext = heads[bucket];
    heads[bucket] = slot;
  } else if (last != COLOR_CACHE_NONE) {
    // Full: the chain's last entry takes the new colour where it stands.
    slot = last;
  } else {
    // Full and this bucket empty: take the last entry of the next non-empty bucket after the one
    // the previous eviction took from (entries are in use, so one is found).
    LONG b = cs->lEvictBucket;
    do b = (b + 1) & (COLOR_CACHE_BUCKETS - 1);
    while (heads[b] == COLOR_CACHE_NONE);
    LONG prev = COLOR_CACHE_NONE;
    slot = heads[b];
    while (entries[slot].lNext != COLOR_CACHE_NONE) {
      prev = slot;
      slot = entries[slot].lNext;
    }
    if (prev == COLOR_CACHE_NONE)
      heads[b] = COLOR_CACHE_NONE;
    else
      entries[prev].lNext = COLOR_CACHE_NONE;
    cs->lEvictBucket = b;
    entries[slot].lNext = heads[bucket];
    heads[bucket] = slot;
  }

  ColorCacheEntry& e = entries[slot];
  e.abKey[0] = p;
  e.abKey[1] = q;
  e.abKey[2] = r;
  e.abResult[0] = y2;
  e.abResult[1] = y1;
  e.abResult[2] = y0;
  p = y2;
  q = y1;
  r = y0;
}

void RgbToHsv(const BYTE* pixels, BYTE* triples, int count, int boost) {
  boost = boost < 0 ? 0 : boost > 255 ? 255 : boost;
  for (int i = 0; i < count; ++i, pixels += 4, triples += 3) {
    const Hsv c = ToHsv(pixels[0], pixels[1], pixels[2], boost);
    triples[0] = c.hue;
    triples[1] = c.saturation;
    triples[2] = c.value;
  }
}

void HsvToRgb(const BYTE* triples, BYTE* pixels, int count) {
  for (int i = 0; i < count; ++i, pixels += 4, triples += 3) {
    int y0, y1, y2;
    FromHsv({triples[0], triples[1], triples[2]}, y0, y1, y2);
    // The low eight bits of each result.
    pixels[0] = static_cast<BYTE>(y0);
    pixels[1] = static_cast<BYTE>(y1);
    pixels[2] = static_cast<BYTE>(y2);
  }
}

// ---- Transfers ----------------------------------------------------------------------------------

int ColorTransferPlain(ColorTransferState* cs, const DWORD* pixels, BYTE* ink, WORD width, WORD height) {
  if (!cs || !pixels || !ink) return 0;
  const SIZE_T count = static_cast<SIZE_T>(width) * height;
  if (cs->bMonoJob) {
    EnsureTables(cs);
    const BYTE* tone = cs->abTone;
    for (SIZE_T i = 0; i < count; ++i) {
      const DWORD px = pixels[i];
      StoreInk(ink, i, GreyInk(tone, static_cast<BYTE>(px), static_cast<BYTE>(px >> 8), static_cast<BYTE>(px >> 16)));
    }
    return 1;
  }
  SIZE_T i = 0;
#if defined(__SSE2__)
  // Four pixels at a time: the largest channel in byte 0 of each lane, spread to all four bytes,
  // less the channels (never below zero, so no byte borrows from the next), and black's byte
  // turned into 255 - largest.
  const __m128i low = _mm_set1_epi32(0xFF), colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i blackByte = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    __m128i top = _mm_max_epu8(_mm_max_epu8(v, _mm_srli_epi32(v, 8)), _mm_srli_epi32(v, 16));
    top = _mm_and_si128(top, low);
    top = _mm_or_si128(top, _mm_slli_epi32(top, 8));
    top = _mm_or_si128(top, _mm_slli_epi32(top, 16));
    const __m128i out = _mm_xor_si128(_mm_sub_epi8(top, _mm_and_si128(v, colour)), blackByte);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ink + i * 4), out);
  }
#endif
  for (; i < count; ++i) {
    const DWORD px = pixels[i];
    StoreInk(ink, i, InkOf(static_cast<BYTE>(px), static_cast<BYTE>(px >> 8), static_cast<BYTE>(px >> 16)));
  }
  return 1;
}

int ColorTransferAdjusted(ColorTransferState* cs, const DWORD* pixels, BYTE* ink, WORD width, WORD height) {
  if (!cs || !pixels || !ink) return 0;
  EnsureTables(cs);
  const SIZE_T count = static_cast<SIZE_T>(width) * height;
  const BYTE* tone = cs->abTone;
  const BYTE* blue = cs->abChannel[0];
  const BYTE* green = cs->abChannel[1];
  const BYTE* red = cs->abChannel[2];
  const bool mono = cs->bMonoJob != 0;
  if (!cs->bCacheEnabled) {
    // Table lookups only: cheaper than any test for a repeated colour.
    if (mono) return ColorTransferPlain(cs, pixels, ink, width, height);
    for (SIZE_T i = 0; i < count; ++i) {
      const DWORD px = pixels[i];
      StoreInk(ink, i,
               InkOf(blue[static_cast<BYTE>(px)], green[static_cast<BYTE>(px >> 8)], red[static_cast<BYTE>(px >> 16)]));
    }
    return 1;
  }
  // With the saturation boost: a run of one colour costs one lookup, and greys none at all.
  DWORD lastKey = 0xFFFFFFFFu, lastInk = 0;  // no 24-bit colour equals the start key
  for (SIZE_T i = 0; i < count; ++i) {
    const DWORD key = pixels[i] & 0xFFFFFFu;
    if (key != lastKey) {
      lastKey = key;
      BYTE b0 = static_cast<BYTE>(key), b1 = static_cast<BYTE>(key >> 8), b2 = static_cast<BYTE>(key >> 16);
      const bool grey = b0 == b1 && b1 == b2;
      if (mono) {
        if (!grey) ColorCacheLookup(cs, b2, b1, b0);
        lastInk = GreyInk(tone, b0, b1, b2);
      } else {
        if (!grey) ColorCacheLookup(cs, b0, b1, b2);
        lastInk = InkOf(blue[b0], green[b1], red[b2]);
      }
    }
    StoreInk(ink, i, lastInk);
  }
  return 1;
}

void SelectColorTransfer(ColorTransferState* cs, WORD transferMode, BYTE monoMode) {
  cs->bMonoJob = monoMode != 0;
  const bool adjusted = cs->bCacheEnabled || cs->awGain[0] != 50 || cs->awGain[1] != 50 || cs->awGain[2] != 50 ||
                        cs->lBrightness != 50 || cs->lContrast != 50;
  switch (transferMode) {
    case COLOR_TRANSFER_ADJUSTED:
      cs->pfnColorTransfer = adjusted ? ColorTransferAdjusted : ColorTransferPlain;
      break;
    case COLOR_TRANSFER_KEEP:
      // The page set-up's choice, which is always the adjusted transfer.
      if (!cs->pfnColorTransfer) cs->pfnColorTransfer = ColorTransferAdjusted;
      break;
    default:
      cs->pfnColorTransfer = ColorTransferPlain;
      break;
  }
}

int ColorPageSetup(ColorTransferState* cs, const PageInfo& page, BYTE monoMode) {
  ColorAdjustInit(cs);
  ColorAdjustSetup(cs, page.awChannelGain[0], page.awChannelGain[1], page.awChannelGain[2], page.wBrightness,
                   page.wContrast);
  const int cached = ColorCacheCtrl(cs, 1, page.wSaturation);
  cs->pfnColorTransfer = ColorTransferAdjusted;
  cs->bMonoJob = monoMode != 0;
  return cached;
}

int ColorTransferBand(ColorTransferState* cs, const DWORD* pixels, BYTE* ink, WORD width, WORD height) {
  const PFN_COLORTRANSFER transfer = cs && cs->pfnColorTransfer ? cs->pfnColorTransfer : ColorTransferPlain;
  return transfer(cs, pixels, ink, width, height);
}
