// Automatic crop and deskew of a scanned page held in memory, on OpenCV (core and imgproc). Each
// entry point loads the page into a matrix of its own, keeps nothing between calls and writes a
// line per step to "scanlld_debug.log" in the user's temporary folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The page handed in: inputDataHeight rows of inputDataLineByte bytes, of which the first
// inputDataChannels x inputDataWidth are pixels (8 bits per channel; 1 grey, 3 colour in the order
// red, green, blue).
struct IMGInFO {
  int32_t inputDataHeight;
  int32_t inputDataWidth;
  uint8_t inputDataChannels;
  int32_t inputDataLineByte;
  uint8_t inputDataDepth;  // 8 or 24; informative
  int32_t inputDataByteSize;  // inputDataHeight x inputDataLineByte
  uint8_t Cformat;            // the caller's colour format flag; not read
  uint8_t spare;
  int32_t inputDataResolution;  // passed through
};
static_assert(sizeof(IMGInFO) == 32 && offsetof(IMGInFO, inputDataLineByte) == 12 &&
              offsetof(IMGInFO, inputDataByteSize) == 20 && offsetof(IMGInFO, inputDataResolution) == 28);

// The crop rectangle. The caller copies channels, depth, format and resolution from the page;
// getScanCropSize writes the rest.
struct CropImageInfo {
  int32_t cropImgHeight;
  int32_t cropImgWidth;
  uint8_t cropImgChannels;
  int32_t cropStartCols;
  int32_t cropStartRows;
  int32_t cropImgLineByte;  // cropImgChannels x cropImgWidth
  uint8_t cropImgDepth;
  int32_t cropImgByteSize;  // cropImgLineByte x cropImgHeight
  uint8_t Cformat;
  int32_t cropImgResolution;
};
static_assert(sizeof(CropImageInfo) == 40 && offsetof(CropImageInfo, cropStartCols) == 12 &&
              offsetof(CropImageInfo, cropImgByteSize) == 28 && offsetof(CropImageInfo, cropImgResolution) == 36);

// Results of the three entry points.
enum ScanCorrectResult : int {
  kScanCorrectOk = 0,
  kScanDeskewNoLine = -1,       // no line found with either kernel
  kScanDeskewTooSkewed = -2,    // the skew lies outside +-20 degrees
  kScanCorrectBadChannels = -4,  // channels not 1 or 3, or a crop record of other channels
  kScanCorrectBadSize = -5,      // sizes that disagree or leave the page
  kScanCorrectNoPixels = -6,
  kScanCorrectFailed = -7,       // OpenCV failed (memory ran out); nothing was written
};

// Fills the rectangle fields of crop with the page's content and a margin, clipped to the page.
int getScanCropSize(const BYTE* pixels, const IMGInFO* info, CropImageInfo* crop);
// Copies the rectangle of crop (as getScanCropSize filled it) into out, cropImgByteSize bytes of
// packed rows.
int getScanCropImage(const BYTE* pixels, const IMGInFO* info, const CropImageInfo* crop, BYTE* out);
// Measures the page's skew and writes the page turned straight into out (inputDataByteSize bytes,
// at the input's row stride), the angle in whole degrees into angle. On any result but 0, out and
// angle are not written.
int scanDeskew(const BYTE* pixels, const IMGInFO* info, BYTE* out, int* angle);
