// The data source's page corrections that need no image library: grey, black-and-white and colour
// conversions, automatic crop, skew measurement and rotation by an angle; and the binding of the
// image-effect library ("<file prefix>ImgEffect.dll" beside the data source) with the row-size
// rule and the margin whitening that travel with it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
// Parameters of auto_crop and normal_rotate. nColorMode: 0 black and white (1 bit per pixel, most
// significant first, rows of (width + 7) / 8 bytes), 1 grey (1 byte), 2 colour (3 bytes); rows are
// packed without padding.
struct ImgProcParam {
  int32_t nColorMode;
  int32_t nResolution;
  int32_t image_width;
  int32_t image_height;
  int32_t newImageWidth;   // out
  int32_t newImageHeight;  // out
  float angle;             // degrees, normal_rotate only
};

// The geometry of an image handed to the image-effect library, passed by value.
struct EffectImageInfo {
  int32_t rows;
  int32_t lineBytes;
  int32_t width;
  int32_t bitsPerPixel;
  int32_t firstRow;    // page row at which a preview band starts; 0 otherwise
  int32_t resolution;  // dots per inch of a preview band; 0 otherwise
};

// Four values passed by value: the master channel, then red, green and blue.
struct EffectChannels {
  int32_t v[4];
};

// The block the library's histogram export fills.
struct EffectStatistics {
  uint32_t histogram[4][256];  // channel 1, 2, 3, all channels
  double statA[4];             // indexed by channel entry: 0 all, 1..3 the channels
  double statB[4];
  double statC[4];
  uint32_t total;
};
#pragma pack(pop)
static_assert(sizeof(ImgProcParam) == 28 && offsetof(ImgProcParam, angle) == 24);
static_assert(sizeof(EffectImageInfo) == 24 && offsetof(EffectImageInfo, resolution) == 20);
static_assert(sizeof(EffectChannels) == 16);
static_assert(sizeof(EffectStatistics) == 4196 && offsetof(EffectStatistics, statA) == 4096 &&
              offsetof(EffectStatistics, statC) == 4160 && offsetof(EffectStatistics, total) == 4192);

// 100000 x cos, respectively sin, of (i + 1) degrees, rounded down, for i = 0..359 (made at
// start; not for use by other static initialisers).
extern const int32_t (&CosTable100k)[360];
extern const int32_t (&SinTable100k)[360];

struct NewUIParameter;

// Results of the binding itself; everything else is the library's own result (0 success).
enum : int {
  kImgEffectNotLoaded = 4,     // the library is missing or could not be loaded
  kImgEffectNoExport = 5,      // the library lacks the function
  kImgEffectNothingApplied = 2,  // ApplyAdvancedEffects: a colour image with nothing to apply
};

// The image-effect library, loaded for the life of one operation. Every call looks its export up
// at that moment.
class ImgEffectHelper {
 public:
  ImgEffectHelper();
  ~ImgEffectHelper();
  ImgEffectHelper(const ImgEffectHelper&) = delete;
  ImgEffectHelper& operator=(const ImgEffectHelper&) = delete;

  bool IsLoaded() const { return m_hImgEffect != nullptr; }

  int ImgEffect_ChangeGamma(EffectImageInfo info, BYTE* pixels, float gamma);
  int ImgEffect_Change_BrightAndConsent(EffectImageInfo info, BYTE* pixels, EffectChannels bright,
                                        EffectChannels contrast);
  int ImgEffect_ColorCurse_Ajust(EffectImageInfo info, BYTE* pixels, EffectChannels curve);
  int ImgEffect_Theashold_Preview(EffectImageInfo info, BYTE* pixels, int threshold);
  int ImgEffect_Halftone_Preview(EffectImageInfo info, BYTE* pixels);
  int ImgEffect_ChangeToGray_Preview(EffectImageInfo info, BYTE* pixels);
  int ImgEffect_Curve_BrightAndConsent(int bright, int contrast, BYTE* table256);
  int ImgEffect_GetHistogramData(EffectStatistics* stats, EffectImageInfo info, BYTE* pixels);
  int ImgEffect_CorrectFading(EffectImageInfo info, BYTE* pixels, int level);
  int ImgEffect_Descreen(EffectImageInfo info, BYTE* pixels);
  int ImgEffect_RotationImg(int angle, EffectImageInfo src, BYTE* srcPixels, EffectImageInfo dst, BYTE* dstPixels);
  // No result; nothing happens when the library or the export is missing.
  void ImgEffect_SetGrayPreviewFlag(int flag);

  // The advanced settings of the record applied to a preview image in their order; stops at the
  // first failure and returns it. remap maps the threshold onto the preview's scale.
  int ApplyAdvancedEffects(EffectImageInfo info, BYTE* pixels, NewUIParameter param, bool remap);

 private:
  void LoadImgEffect();
  void FreeImgEffect();
  template <class Fn, class... Args>
  int Call(const char* name, Args... args);

  HMODULE m_hImgEffect = nullptr;
};

// The threshold of the record on the preview's scale: 72 (the default) becomes 183.
int RemapPreviewThreshold(int threshold);

// Bytes of a row of width pixels at bitsPerPixel: (bitsPerPixel x width + 7) / 8.
int GetLineBytes(int bitsPerPixel, int width);

// Whitens (0xFF) the margins of a band of a page of pageRows rows: the rows above top and below
// bottom completely, and left and right pixels of the rows between (whole bytes only). Margins
// wider than the row are held to the row. 1 for null pixels, else 0.
int FillBorderWhite(EffectImageInfo info, BYTE* pixels, int left, int right, int top, int bottom,
                    int pageRows);

// Grey = the smallest of the three bytes of each colour pixel.
void RgbToGray(const BYTE* rgb, BYTE* gray, int width, int height);
// Each bit, most significant first, becomes a byte 0 or 1.
void BwToGray(const BYTE* bw, BYTE* gray, int width, int height);
// The inverse of BwToGray (input bytes 0 or 1); each output row is padded with zero bits.
void GrayToBW(const BYTE* gray, BYTE* bw, int width, int height);

// Cuts the page down to its content. 1 when cropped: out (at least the page's size) holds the
// cropped page in the input's format and newImageWidth / newImageHeight are set; 0 when not (out
// and the sizes untouched), also for refused parameters.
int auto_crop(const BYTE* pixels, BYTE* out, ImgProcParam* param);

// Skew of a grey work image (0/1 values for colour mode 0) in degrees; 0 means no correction.
float auto_deskew(const BYTE* gray, int width, int height, int colorMode, int resolution);
// Dominant line angle of n edge points (row, column), folded into (-15, 15); 0 when none.
float hough_skew_angle(const int32_t* rows, const int32_t* cols, int n, int width, int height);

// The page turned by param->angle degrees at the same size, bilinear, uncovered pixels white; for
// colour mode 0 the input is the 0/1 work image and the result is packed to bits. Empty when the
// parameters are refused or memory is short.
std::vector<BYTE> normal_rotate(const BYTE* pixels, ImgProcParam* param);
