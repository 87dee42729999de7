// The feature item table, the option table and the paper tables.
#include "tables.h"

#include <cstring>

#include "devmode.h"
#include "models.h"

namespace {

#define OEM_FIELD(f) static_cast<LONG>(offsetof(OEMDEV, f)), static_cast<LONG>(sizeof(OEMDEV::f))

struct FeatureSource {
  int index;
  const char* name;  // the setting's full name; the table keeps at most 19 characters of it
  LONG offset;
  LONG size;
};

// Entries 35 to 39, 43, 44, 46 and 53 are unused and stay zero.
const FeatureSource kFeatures[] = {
    {0, "OutputSize", OEM_FIELD(OutputSize)},
    {1, "ScaleFlag", OEM_FIELD(ScaleFlag)},
    {2, "ScaleRadio", OEM_FIELD(ScaleRadio)},
    {3, "ReversePrint", OEM_FIELD(ReversePrint)},
    {4, "FeedOrient", OEM_FIELD(FeedOrient)},
    {5, "PosterPrint", OEM_FIELD(PosterPrint)},
    {6, "MultipleUp", OEM_FIELD(MultipleUp)},
    {7, "PageOrder", OEM_FIELD(PageOrder)},
    {8, "PageBorder", OEM_FIELD(PageBorder)},
    {9, "MixedOrient", OEM_FIELD(MixedOrient)},
    {10, "PosterType", OEM_FIELD(PosterType)},
    {11, "CropMarks", OEM_FIELD(CropMarks)},
    {12, "BookletPrint", OEM_FIELD(BookletPrint)},
    {13, "BookletBinding", OEM_FIELD(BookletBinding)},
    {14, "BookletCoverType", OEM_FIELD(BookletCoverType)},
    {15, "BookletCoverSource", OEM_FIELD(BookletCoverSource)},
    {16, "BookletPrintCover", OEM_FIELD(BookletPrintCover)},
    {17, "BookletPrintOnCoverOutside", OEM_FIELD(BookletPrintOnCoverOutside)},
    {18, "BoookletPrintOnBackCoverOutside", OEM_FIELD(BoookletPrintOnBackCoverOutside)},
    {19, "Rotate", OEM_FIELD(Rotate)},
    {20, "ImageShift", OEM_FIELD(ImageShift)},
    {21, "MarginsAutoFit", OEM_FIELD(MarginsAutoFit)},
    {22, "Side", OEM_FIELD(Side)},
    {23, "PrintPosition", OEM_FIELD(PrintPosition)},
    {24, "AdjustPrintPosition", OEM_FIELD(AdjustPrintPosition)},
    {25, "LeftRight", OEM_FIELD(LeftRight)},
    {26, "UpDown", OEM_FIELD(UpDown)},
    {27, "BookletPrintOnCoverInside", OEM_FIELD(BookletPrintOnCoverInside)},
    {28, "BoookletPrintOnBackCoverInside", OEM_FIELD(BoookletPrintOnBackCoverInside)},
    {29, "FavoriteName", OEM_FIELD(FavoriteName)},
    {30, "FavoriteIndex", OEM_FIELD(FavoriteIndex)},
    {31, "FirstPageOnly", OEM_FIELD(FirstPageOnly)},
    {32, "WatermarkData", OEM_FIELD(Watermark)},
    {33, "OverlayFlag", OEM_FIELD(OverlayFlag)},
    {34, "OverlayFileName", OEM_FIELD(OverlayFileName)},
    {40, "CustomPaperSize", OEM_FIELD(CustomPaperSize)},
    {41, "SourceTray", OEM_FIELD(SourceTray)},
    {42, "ManualDuplex", OEM_FIELD(ManualDuplex)},
    {45, "DuplexIndex", OEM_FIELD(DuplexIndex)},
    {47, "FinessMode", OEM_FIELD(FinessMode)},
    {48, "Side2", OEM_FIELD(Side2)},
    {49, "TonerSavingMode", OEM_FIELD(TonerSavingMode)},
    {50, "ScreenType", OEM_FIELD(ScreenType)},
    {51, "Duplex", OEM_FIELD(Duplex)},
    {52, "ColorMode", OEM_FIELD(ColorMode)},
    {54, "PrintMode", OEM_FIELD(PrintMode)},
    {55, "ImageType", OEM_FIELD(ImageType)},
    {56, "ApplyElements", OEM_FIELD(ApplyElements)},
    {57, "DocumentElement", OEM_FIELD(DocumentElement)},
    {58, "Brightness", OEM_FIELD(Brightness)},
    {59, "Constrast", OEM_FIELD(Constrast)},
    {60, "AdjustBalance", OEM_FIELD(AdjustBalance)},
    {61, "TargetColor", OEM_FIELD(TargetColor)},
    {62, "Highlights", OEM_FIELD(Highlights)},
    {63, "Midtones", OEM_FIELD(Midtones)},
    {64, "Shadows", OEM_FIELD(Shadows)},
    {65, "Profile", OEM_FIELD(Profile)},
    {66, "ColorTemperature", OEM_FIELD(ColorTemperature)},
    {67, "GammaCorrection", OEM_FIELD(GammaCorrection)},
    {68, "Monitor", OEM_FIELD(Monitor)},
    {69, "InputImage", OEM_FIELD(InputImage)},
    {70, "Saturation", OEM_FIELD(Saturation)},
    {71, "ImageInputIndex", OEM_FIELD(ImageInputIndex)},
    {72, "Mismatch", OEM_FIELD(Mismatch)},
    {73, "Rotate180", OEM_FIELD(Rotate180)},
    {74, "Mirror", OEM_FIELD(Mirror)},
    {75, "Thickness", OEM_FIELD(Thickness)},
    {76, "Negative", OEM_FIELD(Negative)},
    {77, "BlackText", OEM_FIELD(BlackText)},
    {78, "ZeroMargin", OEM_FIELD(ZeroMargin)},
};
#undef OEM_FIELD

// Bounded key comparison: the table's keys always end inside their 20 bytes.
bool KeyEquals(const FeatureItem& item, LPCSTR pszKey) {
  return strncmp(item.key, pszKey, sizeof item.key) == 0 && strlen(pszKey) < sizeof item.key;
}

}  // namespace

int BuildFeatureItemTable(FeatureItem* pTable) {
  if (!pTable) return 0;
  memset(pTable, 0, sizeof(FeatureItem) * FEATURE_ITEM_COUNT);
  for (const FeatureSource& src : kFeatures) {
    FeatureItem& item = pTable[src.index];
    // Longer names are cut to 19 characters, so two pairs of entries share a key; lookups take
    // the first of each pair.
    strncpy(item.key, src.name, sizeof item.key - 1);
    item.key[sizeof item.key - 1] = 0;
    item.size = src.size;
    item.offset = src.offset;
  }
  return 0;
}

const FeatureItem* FindFeatureItem(const FeatureItem* pTable, LPCSTR pszKey) {
  if (!pTable || !pszKey || !*pszKey) return nullptr;
  for (int i = 0; i < FEATURE_ITEM_COUNT; ++i)
    if (KeyEquals(pTable[i], pszKey)) return &pTable[i];
  return nullptr;
}

// The entry for a key, checked against the caller's size and against the record's bounds.
static HRESULT LocateFeature(const FeatureItem* pTable, const void* pOem, LPCSTR pszKey, DWORD cb,
                             const FeatureItem** ppItem) {
  if (!pTable || !pOem) return E_PENDING;
  const FeatureItem* item = FindFeatureItem(pTable, pszKey);
  if (!item || item->size <= 0 || item->offset < 0 ||
      static_cast<uint64_t>(item->offset) + static_cast<uint64_t>(item->size) > sizeof(OEMDEV))
    return E_INVALIDARG;
  if (cb != static_cast<DWORD>(item->size)) return STRSAFE_E_INSUFFICIENT_BUFFER;
  *ppItem = item;
  return S_OK;
}

HRESULT GetFeatureValue(const FeatureItem* pTable, const OEMDEV* pOem, LPCSTR pszKey, void* pOut, DWORD cb) {
  const FeatureItem* item = nullptr;
  HRESULT hr = LocateFeature(pTable, pOem, pszKey, cb, &item);
  if (FAILED(hr)) return hr;
  if (!pOut) return E_INVALIDARG;
  memcpy(pOut, reinterpret_cast<const BYTE*>(pOem) + item->offset, cb);
  return S_OK;
}

HRESULT SetFeatureValue(const FeatureItem* pTable, OEMDEV* pOem, LPCSTR pszKey, const void* pIn, DWORD cb) {
  const FeatureItem* item = nullptr;
  HRESULT hr = LocateFeature(pTable, pOem, pszKey, cb, &item);
  if (FAILED(hr)) return hr;
  if (!pIn) return E_INVALIDARG;
  memcpy(reinterpret_cast<BYTE*>(pOem) + item->offset, pIn, cb);
  return S_OK;
}

const OptionTable g_OptionTable[OPTION_COUNT] = {
    {0, "option_scale"},
    {1, "option_papersize"},
    {2, "option_paperwidth"},
    {3, "option_paperheight"},
    {4, "option_duplex"},
    {5, "option_copies"},
    {6, "option_collect"},
    {7, "option_Opposite"},
    {8, "option_resolution"},
    {9, "option_papermidea"},
    {10, "option_source"},
    {11, "option_feedOrient"},
    {12, "option_watermark"},
    {13, "option_nup"},
    {14, "option_border"},
    {15, "option_order"},
    {16, "option_ImgOrient"},
    {17, "option_negative"},
    {18, "option_tonerSaving"},
    {19, "option_rotate180"},
    {20, "option_mirror"},
    {21, "option_Thickness"},
    {22, "option_UseSoftFont"},
    {23, "option_SoftFontBMP"},
    {24, "option_dmColor"},
    {25, "option_dmBlackText"},
    {26, "option_poster"},
    {27, "option_postertype"},
    {28, "option_cropmarks"},
    {29, "option_bookletprint"},
    {30, "option_bookletbinding"},
    {31, "option_bookletprintcover"},
    {32, "option_printoncoveroutside"},
    {33, "option_printonbackcoveroutside"},
    {34, "option_printoncoverinside"},
    {35, "option_printonbackcoverinside"},
    {36, "option_printmodetype"},
    {37, "option_sDensityMode"},
    {38, "option_sRGB"},
    {39, "option_sRGBBright"},
    {40, "option_sRGBContrast"},
    {41, "option_sRGBSaturation"},
    {42, "option_sBlance"},
    {43, "option_sBlCyan"},
    {44, "option_sBlMagenta"},
    {45, "option_sBlYellow"},
    {46, "option_sBlBlack"},
    {47, "option_QROpen"},
    {48, "option_QRLocation"},
    {49, "option_QRTrackContent"},
    {50, "option_bookletCoverType"},
};

#define PUB(f) {static_cast<WORD>(offsetof(DEVMODEW, f)), 2}
#define OEM(f) {static_cast<WORD>(XPSDM_PUBLIC_SIZE + offsetof(OEMDEV, f)), 2}
// Wider fields are compared by their low 16 bits, which come first in little-endian order.
const OptionField g_OptionFields[OPTION_COUNT] = {
    OEM(ScaleRadio),
    PUB(dmPaperSize),
    PUB(dmPaperWidth),
    PUB(dmPaperLength),
    PUB(dmDuplex),
    PUB(dmCopies),
    PUB(dmCollate),
    OEM(ReversePrint),
    OEM(PrintMode),
    PUB(dmMediaType),
    OEM(SourceTray),
    OEM(FeedOrient),
    {static_cast<WORD>(XPSDM_PUBLIC_SIZE + offsetof(OEMDEV, Watermark)), sizeof(WatermarkData)},
    OEM(MultipleUp),
    OEM(PageBorder),
    OEM(PageOrder),
    PUB(dmOrientation),
    OEM(Negative),
    OEM(TonerSavingMode),
    OEM(Rotate180),
    OEM(Mirror),
    OEM(Thickness),
    OEM(UseSoftFont),
    OEM(SoftFontBMP),
    PUB(dmColor),
    OEM(BlackText),
    OEM(PosterPrint),
    OEM(PosterType),
    OEM(CropMarks),
    OEM(BookletPrint),
    OEM(BookletBinding),
    OEM(BookletPrintCover),
    OEM(BookletPrintOnCoverOutside),
    OEM(BoookletPrintOnBackCoverOutside),
    OEM(BookletPrintOnCoverInside),
    OEM(BoookletPrintOnBackCoverInside),
    OEM(printmodetype),
    OEM(sDensityMode),
    OEM(sRGB),
    OEM(sRGBBright),
    OEM(sRGBContrast),
    OEM(sRGBSaturation),
    OEM(sBlance),
    OEM(sBlCyan),
    OEM(sBlMagenta),
    OEM(sBlYellow),
    OEM(sBlBlack),
    OEM(Trace.QROpen),
    OEM(Trace.QRLocation),
    OEM(Trace.QRTrackContent),
    OEM(BookletCoverType),
};
#undef PUB
#undef OEM

#define PAPER(id, w, h) {id, w, h, {0, 0, 0, 0}, h, w, {0, 0, 0, 0}}
const StandardPaper g_StandardPapers[STANDARD_PAPER_COUNT] = {
    PAPER(1, 5100, 6600),  PAPER(9, 4960, 7016),   PAPER(5, 5100, 8400),   PAPER(13, 4299, 6071),
    PAPER(37, 2325, 4500), PAPER(27, 2598, 5197),  PAPER(28, 3827, 5409),  PAPER(20, 2475, 5700),
    PAPER(11, 3496, 4960), PAPER(43, 2362, 3496),  PAPER(70, 2480, 3496),  PAPER(34, 4157, 5906),
    PAPER(7, 4350, 6300),  PAPER(14, 5100, 7800),  PAPER(243, 5102, 8102), PAPER(6, 3300, 5100),
    PAPER(245, 4370, 6141), PAPER(246, 3071, 4370), PAPER(250, 4606, 6378), PAPER(252, 3189, 4606),
    PAPER(31, 2693, 3827), PAPER(242, 2834, 5433), PAPER(241, 2953, 4157), PAPER(276, 2480, 5551),
    PAPER(278, 2834, 5551), PAPER(279, 2834, 5551), PAPER(280, 2692, 3826), PAPER(277, 3496, 4724),
};
#undef PAPER

const PaperName g_PaperNames[STANDARD_PAPER_COUNT] = {
    {1, 108},   {9, 116},   {5, 110},   {13, 118},  {37, 123},  {27, 120},  {28, 121},
    {20, 122},  {11, 119},  {43, 314},  {70, 340},  {34, 319},  {7, 111},   {14, 109},
    {243, 320}, {6, 411},   {245, 316}, {246, 318}, {250, 315}, {252, 317}, {31, 321},
    {242, 322}, {241, 323}, {276, 254}, {278, 256}, {279, 257}, {280, 258}, {277, 6413},
};

const PaperName g_PaperBins[PAPER_BIN_COUNT] = {
    {DMBIN_AUTO, 307},
    {259, 309},
    {DMBIN_MANUAL, 308},
};

const StandardPaper* FindStandardPaper(int paperId) {
  for (const StandardPaper& p : g_StandardPapers)
    if (p.id == paperId) return &p;
  return nullptr;
}

BOOL IsModelWithoutDuplex(LPCWSTR pszName) { return ModelWithoutDuplexUnit(pszName) ? TRUE : FALSE; }
