// The colour-management library's core: one call converts a band of RGB pixels to ink values
// through the built-in lookup tables and curves, then screens the ink values into 1- or 2-bit
// printer planes (8- and 4-bit outputs carry the ink values themselves). The exported entry points
// (exports.cpp) call CmsMain; the tests reach the internals through the static library.
//
// Nothing here keeps state between calls except the read-only tables; several calls may run at
// once on different threads.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "cmsblocks.h"
#include "jobinfo.h"

// The settings and calibration blocks, as the driver pre-fills them inside the job record.
typedef JobCmsSettings CMSSettingsBlock;
typedef JobCmsCalibrations CMSCalibrationsBlock;
static_assert(sizeof(CMSSettingsBlock) == 30 && sizeof(CMSCalibrationsBlock) == 12);
static_assert(offsetof(CMSCalibrationsBlock, abTrcBlock) == 0 && offsetof(CMSCalibrationsBlock, abReserved) == 8);
static_assert(offsetof(CMSSrcInfoBlock, CMSVersion) == 0 && offsetof(CMSSrcInfoBlock, StructSize) == 4 &&
              offsetof(CMSSrcInfoBlock, abReserved) == 39);
static_assert(offsetof(CMSDstInfoBlock, dwReserved0) == 0 && offsetof(CMSDstInfoBlock, StructSize) == 4 &&
              offsetof(CMSDstInfoBlock, abReserved) == 32);

// What GetCMSDllVersion answers, and what a call writes into CMSVersion once the pointers are good.
#define CMS_DLL_VERSION 0x1000005u
#define CMS_CALL_VERSION 4098

// Results of GDIPrintCMSmain.
#define CMS_OK 0
#define CMS_ERR_LINE_BYTES (-1)     // InputDataLineByte or SrcDataSize does not hold the rows
#define CMS_ERR_TYPE (-2)           // CMSType, or the output bit mode, cannot be served
#define CMS_ERR_WIDTH (-3)
#define CMS_ERR_HEIGHT (-4)
#define CMS_ERR_ORIGIN (-5)
#define CMS_ERR_OBJECT_TYPE (-6)
#define CMS_ERR_COLOR_SPACE (-7)
#define CMS_ERR_CFORMAT (-8)
#define CMS_ERR_NO_ROOM (-10)       // output too small, or no memory for the work planes
#define CMS_ERR_NULL (-11)
#define CMS_ERR_PLANE_TYPE (-12)

#define CMS_MAX_ORIGIN 33638

// CMSType values (the conversion paths).
#define CMS_TYPE_ONE_BYTE_COLOUR 1
#define CMS_TYPE_TWO_COLOUR_A 4
#define CMS_TYPE_TWO_COLOUR_B 5

#define CMS_TAG_WHITE 0xFF

// ---- Built-in tables (written by the table generator) ------------------------------------------

#define CMS_LUT_NODES 17
#define CMS_LUT_BYTES 19652
#define CMS_CURVE_SET_BYTES 1024

namespace cmsdata {
extern const uint8_t kTagLut[CMS_LUT_BYTES];
extern const uint8_t kGeneralLut[CMS_LUT_BYTES];
extern const uint8_t kDefaultCalibration[CMS_CURVE_SET_BYTES];
extern const uint8_t kOutputCurves1Bit600[CMS_CURVE_SET_BYTES];
extern const uint8_t kOutputCurvesDefault[CMS_CURVE_SET_BYTES];
extern const uint8_t kOutputCurves1200[CMS_CURVE_SET_BYTES];
extern const uint8_t kGreyCurve[256];
extern const uint8_t kLevelCurve[256];
extern const uint8_t kColourCurve[256];
extern const uint8_t kScreenNormal0[23232];
extern const uint8_t kScreenNormal1[23232];
extern const uint8_t kScreenNormal2[49152];
extern const uint8_t kScreenNormal3[27648];
extern const uint8_t kScreenFine0[76800];
extern const uint8_t kScreenFine1[76800];
extern const uint8_t kScreenFine2[49152];
extern const uint8_t kScreenFine3[27648];
extern const uint8_t kScreen1Bit0[7744];
extern const uint8_t kScreen1Bit1[7744];
extern const uint8_t kScreen1Bit2[16384];
extern const uint8_t kScreen1Bit3[9216];
}  // namespace cmsdata

// The four table slots: 1 and 2 for ScreenSet 0, 3 and 4 for the others; the first of a pair is
// the tag table (object tag 0), the second the general table. Slots 1 and 3 hold the same data,
// and so do 2 and 4.
const uint8_t* CmsLookupTable(BYTE screenSet, bool general);

// ---- Logging ----------------------------------------------------------------------------------

// Formats at most 256 wide characters and writes them to the debugger.
void CmsFormatLog(LPCWSTR format, ...);

// ---- Conversion -------------------------------------------------------------------------------

// Adjustment selectors above 5 are treated as 3 (no adjustment).
BYTE CmsSelector(BYTE selector);
void CmsBuildContrast(float k, BYTE table[256]);
void CmsBuildGamma(float gamma, BYTE table[256]);
void CmsBuildOffsets(int o0, int o1, int o2, int o3, BYTE tables[4][256]);
float CmsOffsetValue(BYTE selector);
float CmsContrastStep(BYTE selector);
float CmsSaturationStep(BYTE selector);
float CmsGammaValue(BYTE selector);

void CmsRgbToHsv(BYTE a0, BYTE a1, BYTE a2, float* hue, float* saturation, float* value);
void CmsHsvToRgb(float hue, float saturation, float value, BYTE* a0, BYTE* a1, BYTE* a2);

// Interpolates one node table at (a0, a1, a2): out receives the four ink values.
void CmsTetraInterp(BYTE a0, BYTE a1, BYTE a2, const uint8_t* table, BYTE out[4]);

BYTE CmsGreyLevel(BYTE a0, BYTE a1, BYTE a2);
// The two-colour rule: ch receives the ink values of planes 0..3 before the curves.
void CmsTwoColour(BYTE a0, BYTE a1, BYTE a2, BYTE ch[4]);

// The calibration curves of a call: the block's own when each of its four curves ends with 0xFF,
// else the built-in defaults (with a log line).
const uint8_t* CmsCalibrationCurves(const CMSCalibrationsBlock* calibrations);
// The output-curve set for the settings of a call.
const uint8_t* CmsOutputCurves(const CMSSettingsBlock* settings);

// The tables a call derives from its settings and calibration curves: the curves folded per plane
// (output curve of the calibration curve, with or without the plane's offset), the grey curve of
// the one-plane paths, and the input adjustments (contrast, then gamma).
struct CmsCallTables {
  BYTE withOffsets[4][256];
  BYTE plain[4][256];
  BYTE grey[256];
  BYTE input[256];
  bool adjustInput;
};
void CmsPrepareTables(const CMSSettingsBlock* settings, const CMSCalibrationsBlock* calibrations,
                      CmsCallTables* tables);
// Converts source rows firstRow .. firstRow + rows - 1 into rows 0 .. rows - 1 of the work planes.
void CmsConvertRows(const CMSSrcInfoBlock* src, const CMSSettingsBlock* settings, const CmsCallTables& tables,
                    DWORD firstRow, DWORD rows, BYTE* const planes[4]);
// Fills the work planes (rows of inWidth rounded up to 8 bytes) for the band.
void CmsConvert(const CMSSrcInfoBlock* src, const CMSSettingsBlock* settings, const CMSCalibrationsBlock* calibrations,
                BYTE* plane0, BYTE* plane1, BYTE* plane2, BYTE* plane3);

// ---- Screening --------------------------------------------------------------------------------

struct CmsScreenChoice {
  const uint8_t* cell;  // (y * size + x) * (2^bits - 1) bytes of thresholds; null for no screen
  int size;             // width and height; 0 for no screen
  int bits;
};
CmsScreenChoice CmsSelectScreen(bool fourPlanes, int plane, int resolution, int bits, int tag);

BYTE CmsPlaneType(BYTE cmsType);
// Screens rows 0 .. rows - 1 of the work planes into output rows firstRow .. firstRow + rows - 1.
void CmsHalftoneRows(const CMSSrcInfoBlock* src, const CMSSettingsBlock* settings, BYTE* const planes[4],
                     const CMSDstInfoBlock* dst, DWORD firstRow, DWORD rows);
// Screens the work planes into ColorDstData (or, for 8- and 4-bit output, writes their ink
// values); writes PlaneType. The caller owns the work planes.
void CmsHalftone(const CMSSrcInfoBlock* src, const CMSSettingsBlock* settings, BYTE* const planes[4],
                 CMSDstInfoBlock* dst);

// ---- The call ---------------------------------------------------------------------------------

int CmsMain(void* source, void* settings, void* calibrations, void* destination);

// Block addresses are 8 little-endian bytes inside the packed blocks.
inline const BYTE* CmsAddress(const BYTE field[8]) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | field[i];
  return reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(v));
}
