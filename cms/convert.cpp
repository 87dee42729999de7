// Conversion of a band into 8-bit ink values, one work plane per output channel: the adjustment
// tables of the call, the node tables chosen by object tag, tetrahedral interpolation, and the
// calibration, offset and output curves folded into one table per plane.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cmscore.h"

// ---- Tables and adjustments -------------------------------------------------------------------

const uint8_t* CmsLookupTable(BYTE screenSet, bool general) {
  // Both pairs hold the same data: slots 3 and 4 are slots 1 and 2.
  (void)screenSet;
  return general ? cmsdata::kGeneralLut : cmsdata::kTagLut;
}

BYTE CmsSelector(BYTE selector) { return selector > 5 ? 3 : selector; }

float CmsOffsetValue(BYTE selector) {
  static const float kOffsets[6] = {0, -16, -8, 0, 8, 16};
  return kOffsets[CmsSelector(selector)];
}
float CmsContrastStep(BYTE selector) {
  static const float kSteps[6] = {0, -0.2f, -0.1f, 0, 0.1f, 0.2f};
  return kSteps[CmsSelector(selector)];
}
float CmsSaturationStep(BYTE selector) {
  static const float kSteps[6] = {0, -0.1f, -0.05f, 0, 0.1f, 0.2f};
  return kSteps[CmsSelector(selector)];
}
float CmsGammaValue(BYTE selector) {
  static const float kGammas[6] = {1.0f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
  return kGammas[CmsSelector(selector)];
}

namespace {

BYTE ClipToByte(float v) {
  const int i = static_cast<int>(v);  // truncation toward zero
  return static_cast<BYTE>(i < 0 ? 0 : i > 255 ? 255 : i);
}

}  // namespace

void CmsBuildContrast(float k, BYTE table[256]) {
  table[0] = 0;
  table[255] = 255;
  for (int i = 1; i < 255; ++i) table[i] = ClipToByte((static_cast<float>(i) - 128.0f) * (1.0f + k) + 128.0f);
}

void CmsBuildGamma(float gamma, BYTE table[256]) {
  table[0] = 0;
  table[255] = 255;
  for (int i = 1; i < 255; ++i)
    table[i] = ClipToByte(std::pow(static_cast<float>(i) / 255.0f, 1.0f / gamma) * 255.0f);
}

void CmsBuildOffsets(int o0, int o1, int o2, int o3, BYTE tables[4][256]) {
  const int offsets[4] = {o0, o1, o2, o3};
  for (int c = 0; c < 4; ++c) {
    tables[c][0] = 0;
    tables[c][255] = 255;
    for (int i = 1; i < 255; ++i) tables[c][i] = ClipToByte(static_cast<float>(i + offsets[c]));
  }
}

void CmsRgbToHsv(BYTE a0, BYTE a1, BYTE a2, float* hue, float* saturation, float* value) {
  const float r = a0 / 255.0f, g = a1 / 255.0f, b = a2 / 255.0f;
  const float max = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const float min = r < g ? (r < b ? r : b) : (g < b ? g : b);
  *value = max;
  *saturation = max == 0.0f ? 0.0f : (max - min) / max;
  float h = 0.0f;
  if (*saturation != 0.0f) {
    const float range = max - min;
    if (max == r)
      h = (g - b) / range;
    else if (max == g)
      h = 2.0f + (b - r) / range;
    else
      h = 4.0f + (r - g) / range;
    h *= 60.0f;
    if (h < 0.0f) h += 360.0f;
  }
  *hue = h;
}

void CmsHsvToRgb(float hue, float saturation, float value, BYTE* a0, BYTE* a1, BYTE* a2) {
  if (hue > 360.0f) hue -= 360.0f;
  if (hue < 0.0f) hue += 360.0f;
  if (hue == 360.0f) hue = 0.0f;
  const float v = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  const float s = saturation < 0.0f ? 0.0f : saturation > 1.0f ? 1.0f : saturation;
  float r = v, g = v, b = v;
  if (s != 0.0f) {
    int i = static_cast<int>(std::floor(hue / 60.0f));
    const float f = hue / 60.0f - static_cast<float>(i);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    if (i < 0) i = 0;
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  *a0 = static_cast<BYTE>(static_cast<int>(r * 255.0f));
  *a1 = static_cast<BYTE>(static_cast<int>(g * 255.0f));
  *a2 = static_cast<BYTE>(static_cast<int>(b * 255.0f));
}

// ---- Interpolation ----------------------------------------------------------------------------

void CmsTetraInterp(BYTE a0, BYTE a1, BYTE a2, const uint8_t* table, BYTE out[4]) {
  const BYTE v[3] = {a0, a1, a2};
  int node[3], weight[3];
  for (int i = 0; i < 3; ++i) {
    node[i] = v[i] == 255 ? 16 : v[i] >> 4;
    weight[i] = v[i] == 255 ? 0 : ((v[i] & 15) << 4) | (v[i] >> 4);
  }
  static const int kStride[3] = {1156, 68, 4};
  // Axes by falling weight.
  int order[3] = {0, 1, 2};
  for (int i = 0; i < 2; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (weight[order[j]] > weight[order[i]]) {
        const int t = order[i];
        order[i] = order[j];
        order[j] = t;
      }
  const uint8_t* q[4];
  int at[3] = {node[0], node[1], node[2]};
  q[0] = table + at[0] * kStride[0] + at[1] * kStride[1] + at[2] * kStride[2];
  for (int s = 0; s < 3; ++s) {
    const int axis = order[s];
    if (at[axis] < 16) ++at[axis];
    q[s + 1] = table + at[0] * kStride[0] + at[1] * kStride[1] + at[2] * kStride[2];
  }
  const int w1 = weight[order[0]], w2 = weight[order[1]], w3 = weight[order[2]];
  for (int c = 0; c < 4; ++c) {
    const int value = (256 * q[0][c] + w1 * (q[1][c] - q[0][c]) + w2 * (q[2][c] - q[1][c]) + w3 * (q[3][c] - q[2][c])) >> 8;
    out[c] = static_cast<BYTE>(value);
  }
}

BYTE CmsGreyLevel(BYTE a0, BYTE a1, BYTE a2) {
  return static_cast<BYTE>(255 - ((77 * a0 + 151 * a1 + 28 * a2) >> 8));
}

void CmsTwoColour(BYTE a0, BYTE a1, BYTE a2, BYTE ch[4]) {
  const int n = cmsdata::kLevelCurve[(a0 + a1 + a2) / 3];
  if (2 * a0 - a1 - a2 > 80) {
    ch[0] = 0;
    ch[2] = static_cast<BYTE>(255 - cmsdata::kColourCurve[a1]);
    ch[3] = 0;
  } else {
    const BYTE d = static_cast<BYTE>((255 - n) / 3);
    ch[0] = ch[2] = ch[3] = d;
  }
  if (a0 > 210 && a2 > 210 && a1 < 64) {
    ch[0] = 0;
    ch[3] = 0;
    ch[2] = static_cast<BYTE>(255 - cmsdata::kColourCurve[a1]);
  }
  if ((a0 >= 200 && a1 >= 200 && a2 <= 160) || (a1 >= 120 && a0 <= 15 && a2 <= 15)) {
    ch[0] = 0;
    ch[2] = 0;
    ch[3] = 128;
  }
  ch[1] = 0;
}

const uint8_t* CmsCalibrationCurves(const CMSCalibrationsBlock* calibrations) {
  const uint8_t* own = CmsAddress(calibrations->abTrcBlock);
  if (own && own[255] == 0xFF && own[511] == 0xFF && own[767] == 0xFF && own[1023] == 0xFF) return own;
  CmsFormatLog(u"cms: invalid ht calibration lut, default setting!\n");
  return cmsdata::kDefaultCalibration;
}

const uint8_t* CmsOutputCurves(const CMSSettingsBlock* settings) {
  if (settings->ScreenSet == 0) return settings->CMSBitMode == 0 ? cmsdata::kOutputCurves1Bit600 : cmsdata::kOutputCurvesDefault;
  if (settings->ScreenSet == 1) return cmsdata::kOutputCurves1200;
  return cmsdata::kOutputCurvesDefault;
}

// ---- The band ---------------------------------------------------------------------------------

namespace {

// A node table with each node's four inks spread into 16-bit lanes, so that one multiply weighs
// all four channels: the tetrahedral sum 256 Q0 + w1 (Q1 - Q0) + w2 (Q2 - Q1) + w3 (Q3 - Q2) is
// Q0 (256 - w1) + Q1 (w1 - w2) + Q2 (w2 - w3) + Q3 w3, whose weights are never negative and add
// up to 256, so no lane exceeds 255 x 256.
struct SpreadLut {
  uint64_t node[CMS_LUT_NODES * CMS_LUT_NODES * CMS_LUT_NODES];
  explicit SpreadLut(const uint8_t* table) {
    for (int i = 0; i < CMS_LUT_NODES * CMS_LUT_NODES * CMS_LUT_NODES; ++i) {
      const uint8_t* n = table + 4 * i;
      node[i] = uint64_t{n[0]} | uint64_t{n[1]} << 16 | uint64_t{n[2]} << 32 | uint64_t{n[3]} << 48;
    }
  }
};

const SpreadLut& Spread(bool general) {
  static const SpreadLut tag(cmsdata::kTagLut), gen(cmsdata::kGeneralLut);
  return general ? gen : tag;
}

// Per input level: the node's index along an axis (in nodes, not bytes), the step to the next
// node (0 on the last), and the weight with its nibbles swapped.
struct AxisStep {
  uint16_t node;
  uint16_t step;
  uint16_t weight;
};
struct Axes {
  AxisStep axis[3][256];
  Axes() {
    static const uint16_t kStride[3] = {289, 17, 1};
    for (int i = 0; i < 3; ++i)
      for (int v = 0; v < 256; ++v) {
        const int n = v == 255 ? 16 : v >> 4;
        axis[i][v].node = static_cast<uint16_t>(n * kStride[i]);
        axis[i][v].step = static_cast<uint16_t>(n < 16 ? kStride[i] : 0);
        axis[i][v].weight = static_cast<uint16_t>(v == 255 ? 0 : ((v & 15) << 4) | (v >> 4));
      }
  }
};

const Axes& AxisTable() {
  static const Axes axes;
  return axes;
}

// The four inks in the low bytes of the four 16-bit lanes.
inline uint64_t InterpLanes(const SpreadLut& lut, const Axes& axes, BYTE a0, BYTE a1, BYTE a2) {
  const AxisStep& s0 = axes.axis[0][a0];
  const AxisStep& s1 = axes.axis[1][a1];
  const AxisStep& s2 = axes.axis[2][a2];
  const uint64_t* p = lut.node + s0.node + s1.node + s2.node;
  // The walk goes first along the axis of the largest weight and last along that of the smallest;
  // the far corner is the same whatever the order. Ties may go either way (the sum is the same),
  // as long as the first and last axes differ: the first prefers the lower axis, the last the
  // higher one. Selections rather than branches: in photographs the order is unpredictable.
  const uint32_t w0 = s0.weight, w1 = s1.weight, w2 = s2.weight;
  const uint32_t wa = std::max(w0, std::max(w1, w2)), wc = std::min(w0, std::min(w1, w2));
  const uint32_t wb = w0 + w1 + w2 - wa - wc;
  const uint32_t first = w0 >= w1 && w0 >= w2 ? s0.step : w1 >= w2 ? s1.step : s2.step;
  const uint32_t last = w2 <= w1 && w2 <= w0 ? s2.step : w1 <= w0 ? s1.step : s0.step;
  const uint32_t all = uint32_t(s0.step) + s1.step + s2.step;
  const uint64_t q0 = p[0], q1 = p[first], q2 = p[all - last], q3 = p[all];
  const uint64_t sum = q0 * (256 - wa) + q1 * (wa - wb) + q2 * (wb - wc) + q3 * wc;
  return (sum >> 8) & 0x00FF00FF00FF00FFull;
}

inline uint32_t InterpFast(const SpreadLut& lut, const Axes& axes, BYTE a0, BYTE a1, BYTE a2) {
  const uint64_t lanes = InterpLanes(lut, axes, a0, a1, a2);
  return static_cast<uint32_t>((lanes & 0xFF) | ((lanes >> 8) & 0xFF00) | ((lanes >> 16) & 0xFF0000) |
                               ((lanes >> 24) & 0xFF000000u));
}

// The end of the run of pixels equal to px that starts at x (the first column past it).
inline DWORD RunEnd(const BYTE* row, DWORD x, DWORD width, DWORD px) {
  DWORD e = x + 1;
  // Photographs change colour at almost every pixel: the next one alone settles most runs.
  if (e < width) {
    DWORD next;
    memcpy(&next, row + 4 * e, 4);
    if (next != px) return e;
    ++e;
  }
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi32(static_cast<int>(px));
  // Eight pixels a step through long runs, then four to find where the run ends.
  while (e + 8 <= width) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * e));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * e + 16));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(a, want), _mm_cmpeq_epi32(b, want))) != 0xFFFF) break;
    e += 8;
  }
  while (e + 4 <= width) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * e));
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(four, want)));
    if (same != 0xFFFFu) return e + static_cast<DWORD>(std::countr_one(same)) / 4;
    e += 4;
  }
#endif
  for (; e < width; ++e) {
    DWORD next;
    memcpy(&next, row + 4 * e, 4);
    if (next != px) break;
  }
  return e;
}

// Columns [x, end) of a work-plane row of width bytes set to value, sixteen or eight at a time
// while whole blocks stay inside the row (the bytes past end are the next run's, which writes them
// after this one).
inline void FillRun(BYTE* row, DWORD x, DWORD end, DWORD width, BYTE value) {
#if defined(__SSE2__)
  const __m128i block = _mm_set1_epi8(static_cast<char>(value));
  for (; x + 8 < end && x + 16 <= width; x += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), block);
#endif
  const uint64_t word = 0x0101010101010101ull * value;
  for (; x < end && x + 8 <= width; x += 8) memcpy(row + x, &word, 8);
  for (; x < end; ++x) row[x] = value;
}

void BuildCurves(const CMSSettingsBlock* settings, const CMSCalibrationsBlock* calibrations, CmsCallTables* curves) {
  const uint8_t* calibration = CmsCalibrationCurves(calibrations);
  const uint8_t* output = CmsOutputCurves(settings);
  BYTE offsets[4][256];
  const BYTE* selectors = settings->abPlaneSelector;
  const bool anyOffset = CmsSelector(selectors[0]) != 3 || CmsSelector(selectors[1]) != 3 ||
                         CmsSelector(selectors[2]) != 3 || CmsSelector(selectors[3]) != 3;
  if (anyOffset)
    CmsBuildOffsets(static_cast<int>(CmsOffsetValue(selectors[0])), static_cast<int>(CmsOffsetValue(selectors[1])),
                    static_cast<int>(CmsOffsetValue(selectors[2])), static_cast<int>(CmsOffsetValue(selectors[3])),
                    offsets);
  for (int p = 0; p < 4; ++p) {
    const bool offset = CmsSelector(selectors[p]) != 3;
    for (int i = 0; i < 256; ++i) {
      curves->plain[p][i] = output[256 * p + calibration[256 * p + i]];
      const BYTE shifted = offset ? offsets[p][i] : static_cast<BYTE>(i);
      curves->withOffsets[p][i] = output[256 * p + calibration[256 * p + shifted]];
    }
  }
  for (int i = 0; i < 256; ++i) curves->grey[i] = cmsdata::kGreyCurve[calibration[3 * 256 + i]];
}

}  // namespace

void CmsPrepareTables(const CMSSettingsBlock* settings, const CMSCalibrationsBlock* calibrations,
                      CmsCallTables* tables) {
  BuildCurves(settings, calibrations, tables);
  const BYTE contrastSel = CmsSelector(settings->bContrast), gammaSel = CmsSelector(settings->bBrightness);
  for (int i = 0; i < 256; ++i) tables->input[i] = static_cast<BYTE>(i);
  tables->adjustInput = contrastSel != 3 || gammaSel != 3;
  if (contrastSel != 3) CmsBuildContrast(CmsContrastStep(contrastSel), tables->input);
  if (gammaSel != 3) {
    BYTE gamma[256];
    CmsBuildGamma(CmsGammaValue(gammaSel), gamma);
    for (int i = 0; i < 256; ++i) tables->input[i] = gamma[tables->input[i]];
  }
}

void CmsConvert(const CMSSrcInfoBlock* src, const CMSSettingsBlock* settings, const CMSCalibrationsBlock* calibrations,
                BYTE* plane0, BYTE* plane1, BYTE* plane2, BYTE* plane3) {
  CmsCallTables tables;
  CmsPrepareTables(settings, calibrations, &tables);
  BYTE* const planes[4] = {plane0, plane1, plane2, plane3};
  CmsConvertRows(src, settings, tables, 0, src->inHeight, planes);
}

void CmsConvertRows(const CMSSrcInfoBlock* src, const CMSSettingsBlock* settings, const CmsCallTables& curves,
                    DWORD firstRow, DWORD rows, BYTE* const planes[4]) {
  const BYTE type = src->CMSType;
  BYTE* const plane0 = planes[0];
  BYTE* const plane1 = planes[1];
  BYTE* const plane2 = planes[2];
  BYTE* const plane3 = planes[3];
  const DWORD width = src->inWidth, height = rows;
  const size_t stride = (width + 7u) & ~7u;
  const size_t lineBytes = static_cast<size_t>(src->InputDataLineByte);
  const BYTE* source = CmsAddress(src->ColorSrcData) + firstRow * lineBytes;
  // Byte positions of the three colour axes inside a four-byte pixel.
  const int shift0 = src->Cformat == 1 ? 0 : 16, shift2 = src->Cformat == 1 ? 16 : 0;

  if (type == 2 || type == 3) {
    for (DWORD y = 0; y < height; ++y) {
      const BYTE* row = source + y * lineBytes;
      BYTE* out = plane0 + y * stride;
      if (type == 2) {
        for (DWORD x = 0; x < width; ++x) out[x] = curves.grey[255 - row[x]];
      } else {
        for (DWORD x = 0; x < width; ++x) {
          DWORD px;
          memcpy(&px, row + 4 * x, 4);
          out[x] = curves.grey[CmsGreyLevel(static_cast<BYTE>(px >> shift0), static_cast<BYTE>(px >> 8),
                                            static_cast<BYTE>(px >> shift2))];
        }
      }
    }
    return;
  }

  if (type == CMS_TYPE_TWO_COLOUR_A || type == CMS_TYPE_TWO_COLOUR_B) {
    for (DWORD y = 0; y < height; ++y) {
      const BYTE* row = source + y * lineBytes;
      for (DWORD x = 0; x < width; ++x) {
        DWORD px;
        memcpy(&px, row + 4 * x, 4);
        BYTE ch[4];
        CmsTwoColour(static_cast<BYTE>(px >> shift0), static_cast<BYTE>(px >> 8), static_cast<BYTE>(px >> shift2), ch);
        for (int p = 0; p < 4; ++p) planes[p][y * stride + x] = curves.plain[p][ch[p]];
      }
    }
    return;
  }

  const Axes& axes = AxisTable();
  if (type == CMS_TYPE_ONE_BYTE_COLOUR) {
    // A one-byte source carries no object tag: every pixel is converted as tag 1, through the
    // general table, without adjustments or offsets.
    const SpreadLut& lut = Spread(true);
    for (DWORD y = 0; y < height; ++y) {
      const BYTE* row = source + y * lineBytes;
      for (DWORD x = 0; x < width; ++x) {
        const uint32_t ink = InterpFast(lut, axes, row[x], 0, 0);
        for (int p = 0; p < 4; ++p) planes[p][y * stride + x] = curves.plain[p][(ink >> (8 * p)) & 0xFF];
      }
    }
    return;
  }

  // CMSType 0: adjustments, the node table by tag, interpolation, offsets and curves.
  const BYTE saturationSel = CmsSelector(settings->bSaturation);
  const BYTE* input = curves.input;
  const bool adjustInput = curves.adjustInput;
  const bool saturate = saturationSel != 3;
  const float saturationStep = CmsSaturationStep(saturationSel);
  const bool kOnly = settings->PrintBlackByKOnly != 0;
  const SpreadLut& tagLut = Spread(kOnly);
  const SpreadLut& generalLut = Spread(true);
  const BYTE (*const curve)[256] = curves.withOffsets;
  const DWORD white = static_cast<DWORD>(curve[0][0]) | static_cast<DWORD>(curve[1][0]) << 8 |
                      static_cast<DWORD>(curve[2][0]) << 16 | static_cast<DWORD>(curve[3][0]) << 24;

  for (DWORD y = 0; y < height; ++y) {
    const BYTE* row = source + y * lineBytes;
    BYTE* const o[4] = {plane0 + y * stride, plane1 + y * stride, plane2 + y * stride, plane3 + y * stride};
    // A row equal to the one before it converts to the same dot values: an image drawn taller than
    // its source repeats rows, and so does a gradient running across the page.
    if (y > 0 && memcmp(row, row - lineBytes, size_t{width} * 4) == 0) {
      for (int p = 0; p < 4; ++p) memcpy(o[p], o[p] - stride, width);
      continue;
    }
    for (DWORD x = 0; x < width;) {
      DWORD px;
      memcpy(&px, row + 4 * x, 4);
      // A run of one colour gives one dot value: it is worked out once and laid down for the run.
      const DWORD end = RunEnd(row, x, width, px);
      DWORD ink;  // the four dot values, plane 0 in the low byte
      const DWORD tag = px >> 24;
      if (tag == CMS_TAG_WHITE) {
        ink = white;
      } else {
        BYTE a0 = static_cast<BYTE>(px >> shift0), a1 = static_cast<BYTE>(px >> 8), a2 = static_cast<BYTE>(px >> shift2);
        if (adjustInput) {
          a0 = input[a0];
          a1 = input[a1];
          a2 = input[a2];
        }
        if (saturate && !(a0 == a1 && a1 == a2)) {
          float h, s, v;
          CmsRgbToHsv(a0, a1, a2, &h, &s, &v);
          CmsHsvToRgb(h, s + saturationStep, v, &a0, &a1, &a2);
        }
        // Tag 0 takes the tag table; tags 1, 2 and any unknown tag the general table.
        const uint64_t lanes = InterpLanes(tag == 0 ? tagLut : generalLut, axes, a0, a1, a2);
        ink = static_cast<DWORD>(curve[0][lanes & 0xFF]) | static_cast<DWORD>(curve[1][(lanes >> 16) & 0xFF]) << 8 |
              static_cast<DWORD>(curve[2][(lanes >> 32) & 0xFF]) << 16 | static_cast<DWORD>(curve[3][lanes >> 48]) << 24;
      }
      if (end == x + 1) {
        o[0][x] = static_cast<BYTE>(ink);
        o[1][x] = static_cast<BYTE>(ink >> 8);
        o[2][x] = static_cast<BYTE>(ink >> 16);
        o[3][x] = static_cast<BYTE>(ink >> 24);
      } else {
        for (int p = 0; p < 4; ++p) FillRun(o[p], x, end, width, static_cast<BYTE>(ink >> (8 * p)));
      }
      x = end;
    }
  }
}
