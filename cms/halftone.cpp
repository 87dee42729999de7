// Screening of the work planes into the output planes: each dot's level is the number of its
// screen position's thresholds that the ink value reaches. Positions are taken in page
// coordinates, so bands continue each other's pattern.
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cmscore.h"

namespace {

enum ScreenId {
  kNormal0, kNormal1, kNormal2, kNormal3,
  kFine0, kFine1, kFine2, kFine3,
  kOneBit0, kOneBit1, kOneBit2, kOneBit3,
  kScreenCount
};

struct ScreenData {
  const uint8_t* cell;
  int size;
  int bits;
};

const ScreenData kScreens[kScreenCount] = {
    {cmsdata::kScreenNormal0, 88, 2},  {cmsdata::kScreenNormal1, 88, 2},  {cmsdata::kScreenNormal2, 128, 2},
    {cmsdata::kScreenNormal3, 96, 2},  {cmsdata::kScreenFine0, 160, 2},   {cmsdata::kScreenFine1, 160, 2},
    {cmsdata::kScreenFine2, 128, 2},   {cmsdata::kScreenFine3, 96, 2},    {cmsdata::kScreen1Bit0, 88, 1},
    {cmsdata::kScreen1Bit1, 88, 1},    {cmsdata::kScreen1Bit2, 128, 1},   {cmsdata::kScreen1Bit3, 96, 1},
};

// The screen for a dot, or -1 for none.
int SelectScreenId(bool fourPlanes, int plane, int resolution, int bits, int tag) {
  if (resolution != 600 && resolution != 1200) return -1;
  if (bits == 1) return fourPlanes ? kOneBit0 + plane : kOneBit3;
  if (bits != 2) return -1;
  if (!fourPlanes) return resolution == 600 ? kNormal3 : kFine3;
  if (resolution == 1200) return kFine0 + plane;
  if (tag == 2 || (plane == 0 && tag == 3)) return kFine0 + plane;
  return kNormal0 + plane;
}

// A screen laid out for the band loops: for each threshold k and row y, the row's thresholds
// (at least 1, since a value of 0 never makes a dot) followed by its first 16 again, so that 16
// positions can be read from any column without wrapping.
constexpr int kPad = 16;
struct Prepared {
  int size = 0;
  int thresholds = 0;
  std::vector<uint8_t> rows;
  const uint8_t* Row(int k, int y) const { return rows.data() + (size_t(k) * size + y) * (size + kPad); }
};

struct PreparedScreens {
  Prepared screen[kScreenCount];
  PreparedScreens() {
    for (int s = 0; s < kScreenCount; ++s) {
      Prepared& p = screen[s];
      p.size = kScreens[s].size;
      p.thresholds = (1 << kScreens[s].bits) - 1;
      p.rows.resize(size_t(p.thresholds) * p.size * (p.size + kPad));
      for (int k = 0; k < p.thresholds; ++k)
        for (int y = 0; y < p.size; ++y) {
          uint8_t* row = const_cast<uint8_t*>(p.Row(k, y));
          for (int x = 0; x < p.size + kPad; ++x) {
            const uint8_t h = kScreens[s].cell[(size_t(y) * p.size + x % p.size) * p.thresholds + k];
            row[x] = h ? h : 1;
          }
        }
    }
  }
};

const PreparedScreens& Screens() {
  static const PreparedScreens screens;
  return screens;
}

// One row of one plane. `alt` (may be null) is the screen for dots whose tag asks for it: tag 2,
// and tag 3 on plane 0. `tags` points at the row's four-byte source pixels, or is null when the
// pixels carry no tag.
struct RowJob {
  const BYTE* value;
  const BYTE* tags;
  DWORD width;
  DWORD x0, y;
  const Prepared* main;
  const Prepared* alt;
  bool plane0;
  int bits;
  BYTE* out;
};

inline bool WantsAlt(BYTE tag, bool plane0) { return tag == 2 || (plane0 && tag == 3); }

inline int DotLevel(const RowJob& job, DWORD x) {
  const BYTE v = job.value[x];
  const Prepared* s = job.main;
  if (job.alt && WantsAlt(job.tags[4 * x + 3], job.plane0)) s = job.alt;
  const int col = int((job.x0 + x) % DWORD(s->size)), row = int(job.y % DWORD(s->size));
  int level = 0;
  for (int k = 0; k < s->thresholds; ++k) level += v >= s->Row(k, row)[col];
  return level;
}

// Dots [from, width) one at a time; `from` is a multiple of the dots of an output byte.
void ScreenRowScalar(const RowJob& job, DWORD from) {
  const DWORD perByte = 8u / DWORD(job.bits);
  for (DWORD x = from; x < job.width; x += perByte) {
    unsigned byte = 0;
    for (DWORD k = 0; k < perByte && x + k < job.width; ++k)
      byte |= unsigned(DotLevel(job, x + k)) << ((perByte - 1 - k) * DWORD(job.bits));
    job.out[x / perByte] = static_cast<BYTE>(byte);
  }
}

#if defined(__SSE2__)

inline __m128i Levels(__m128i v, const Prepared& s, int row, int col) {
  __m128i level = _mm_setzero_si128();
  for (int k = 0; k < s.thresholds; ++k) {
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.Row(k, row) + col));
    level = _mm_sub_epi8(level, _mm_cmpeq_epi8(_mm_max_epu8(v, h), v));
  }
  return level;
}

inline __m128i Tags16(const BYTE* pixels) {
  const __m128i* p = reinterpret_cast<const __m128i*>(pixels);
  const __m128i a = _mm_srli_epi32(_mm_loadu_si128(p), 24), b = _mm_srli_epi32(_mm_loadu_si128(p + 1), 24);
  const __m128i c = _mm_srli_epi32(_mm_loadu_si128(p + 2), 24), d = _mm_srli_epi32(_mm_loadu_si128(p + 3), 24);
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

const BYTE kReverse[256] = {
#define R2(n) n, n + 2 * 64, n + 1 * 64, n + 3 * 64
#define R4(n) R2(n), R2(n + 2 * 16), R2(n + 1 * 16), R2(n + 3 * 16)
#define R6(n) R4(n), R4(n + 2 * 4), R4(n + 1 * 4), R4(n + 3 * 4)
    R6(0), R6(2), R6(1), R6(3)
#undef R2
#undef R4
#undef R6
};

void ScreenRow(const RowJob& job) {
  const Prepared& m = *job.main;
  const int mainRow = int(job.y % DWORD(m.size));
  int mainCol = int(job.x0 % DWORD(m.size));
  const int altRow = job.alt ? int(job.y % DWORD(job.alt->size)) : 0;
  int altCol = job.alt ? int(job.x0 % DWORD(job.alt->size)) : 0;
  const __m128i two = _mm_set1_epi8(2), three = _mm_set1_epi8(3);
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
  DWORD x = 0;
  for (; x + 16 <= job.width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.value + x));
    // Thresholds lie in 1..255: no value 0 reaches one and 255 reaches all, on any screen. Flat
    // areas of no ink and of full ink skip the screens, as many blocks of 16 at once as they last.
    const bool none = _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) == 0xFFFF;
    if (none || _mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)) == 0xFFFF) {
      const __m128i same = none ? zero : ones;
      DWORD end = x + 16;
      while (end + 16 <= job.width &&
             _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(job.value + end)),
                                              same)) == 0xFFFF)
        end += 16;
      memset(job.out + x * DWORD(job.bits) / 8, none ? 0 : 0xFF, (end - x) * DWORD(job.bits) / 8);
      mainCol = int((DWORD(mainCol) + end - x) % DWORD(m.size));
      if (job.alt) altCol = int((DWORD(altCol) + end - x) % DWORD(job.alt->size));
      x = end - 16;  // the loop steps over the last block
      continue;
    }
    __m128i level = Levels(v, m, mainRow, mainCol);
    if (job.alt) {
      const __m128i tags = Tags16(job.tags + 4 * x);
      __m128i pick = _mm_cmpeq_epi8(tags, two);
      if (job.plane0) pick = _mm_or_si128(pick, _mm_cmpeq_epi8(tags, three));
      if (_mm_movemask_epi8(pick)) {
        const __m128i other = Levels(v, *job.alt, altRow, altCol);
        level = _mm_or_si128(_mm_and_si128(pick, other), _mm_andnot_si128(pick, level));
      }
      altCol += 16;
      if (altCol >= job.alt->size) altCol -= job.alt->size;
    }
    mainCol += 16;
    if (mainCol >= m.size) mainCol -= m.size;
    if (job.bits == 1) {
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(level, _mm_set1_epi8(1)));
      job.out[x / 8] = kReverse[mask & 0xFF];
      job.out[x / 8 + 1] = kReverse[(mask >> 8) & 0xFF];
    } else {
      // Four dots per 32-bit lane (first dot in the low byte) into one byte, first dot on top.
      const __m128i byteMask = _mm_set1_epi32(0xFF);
      __m128i packed = _mm_and_si128(_mm_slli_epi32(level, 6), _mm_set1_epi32(0xC0));
      packed = _mm_or_si128(packed, _mm_and_si128(_mm_srli_epi32(level, 4), _mm_set1_epi32(0x30)));
      packed = _mm_or_si128(packed, _mm_and_si128(_mm_srli_epi32(level, 14), _mm_set1_epi32(0x0C)));
      packed = _mm_or_si128(packed, _mm_and_si128(_mm_srli_epi32(level, 24), byteMask));
      packed = _mm_packus_epi16(_mm_packs_epi32(packed, packed), packed);
      const int word = _mm_cvtsi128_si32(packed);
      memcpy(job.out + x / 4, &word, 4);
    }
  }
  ScreenRowScalar(job, x);
}

#else

void ScreenRow(const RowJob& job) { ScreenRowScalar(job, 0); }

#endif

}  // namespace

CmsScreenChoice CmsSelectScreen(bool fourPlanes, int plane, int resolution, int bits, int tag) {
  const int id = SelectScreenId(fourPlanes, plane, resolution, bits, tag);
  if (id < 0) return {nullptr, 0, bits};
  return {kScreens[id].cell, kScreens[id].size, kScreens[id].bits};
}

BYTE CmsPlaneType(BYTE cmsType) { return cmsType <= 1 ? 0 : cmsType <= 3 ? 1 : cmsType <= 5 ? 2 : 3; }

void CmsHalftone(const CMSSrcInfoBlock* src, const CMSSettingsBlock* settings, BYTE* const planes[4],
                 CMSDstInfoBlock* dst) {
  dst->PlaneType = CmsPlaneType(src->CMSType);
  CmsHalftoneRows(src, settings, planes, dst, 0, dst->outHeight);
}

void CmsHalftoneRows(const CMSSrcInfoBlock* src, const CMSSettingsBlock* settings, BYTE* const planes[4],
                     const CMSDstInfoBlock* dst, DWORD firstRow, DWORD rows) {
  const BYTE type = src->CMSType;
  const int resolution = settings->ScreenSet == 1 ? 1200 : 600;
  const bool fourPlanes = type != 2 && type != 3;
  const int bits = dst->OutputBitMode == 0 ? 1 : dst->OutputBitMode == 1 ? 2 : dst->OutputBitMode == 2 ? 4 : 8;

  const DWORD width = dst->outWidth, height = dst->outHeight;  // the plane's rows, not the strip's
  const size_t stride = (width + 7u) & ~7u;
  const size_t lineBytes = dst->OutputLineByte;
  BYTE* out = const_cast<BYTE*>(CmsAddress(dst->ColorDstData));
  const BYTE* source = CmsAddress(src->ColorSrcData);
  // Only four-byte pixels carry an object tag; a one-byte source is all tag 1.
  const bool tagged = fourPlanes && src->ColorSpaceMode == 0;
  const DWORD planeCount = fourPlanes ? 4 : 1;

  for (DWORD p = 0; p < planeCount; ++p) {
    BYTE* plane = out + p * lineBytes * height;
    if (bits >= 4) {
      // No screen serves these depths: the dots carry the ink values themselves, 8-bit whole and
      // 4-bit as their top four bits, first dot in the high nibble.
      for (DWORD r = 0; r < rows; ++r) {
        const BYTE* value = planes[p] + r * stride;
        BYTE* row = plane + (firstRow + r) * lineBytes;
        if (bits == 8) {
          memcpy(row, value, width);
        } else {
          for (DWORD x = 0; x < width; x += 2) row[x / 2] = static_cast<BYTE>((value[x] & 0xF0) | (value[x + 1] >> 4));
        }
      }
      continue;
    }
    const PreparedScreens& screens = Screens();
    const int mainId = SelectScreenId(fourPlanes, int(p), resolution, bits, 1);
    const int altId = SelectScreenId(fourPlanes, int(p), resolution, bits, 2);
    const int alt3Id = SelectScreenId(fourPlanes, int(p), resolution, bits, 3);
    const bool useAlt = tagged && (altId != mainId || alt3Id != mainId);
    for (DWORD r = 0; r < rows; ++r) {
      RowJob job;
      job.value = planes[p] + r * stride;
      job.tags = useAlt ? source + (firstRow + r) * size_t(src->InputDataLineByte) : nullptr;
      job.width = width;
      job.x0 = dst->OutputDataX;
      job.y = DWORD(dst->OutputDataY) + firstRow + r;
      job.main = &screens.screen[mainId];
      job.alt = useAlt ? &screens.screen[altId] : nullptr;
      job.plane0 = p == 0;
      job.bits = bits;
      job.out = plane + (firstRow + r) * lineBytes;
      ScreenRow(job);
    }
  }
}
