// The paper entries and the lists the model offers per document source.
#include "papersize.h"

#include <algorithm>
#include <cmath>

#include "dshelpers.h"
#include "modelini.h"

namespace {

constexpr _PaperInfo kA4{1, 1038, kPaperUnitMm, 210, 297};
constexpr _PaperInfo kA5{2, 1039, kPaperUnitMm, 148, 210};
constexpr _PaperInfo kB5Jis{4, 1041, kPaperUnitMm, 182, 257};
// Shares its kind and name id with kFullA3; only the size differs. The flatbed rows that offer
// them exclude one another, so a list holds at most one, and the two custom entries follow the
// same scheme.
constexpr _PaperInfo kFullSmall{6, 1042, kPaperUnitMm, 216, 297};
constexpr _PaperInfo kFullA3{6, 1042, kPaperUnitMm, 297.2f, 432.1f};
// The one entry in inches: whoever reads width and height has to look at unit first, or this sheet
// becomes 8.5 x 11 mm.
constexpr _PaperInfo kLetter{7, 1043, kPaperUnitInch, 8.5f, 11};
constexpr _PaperInfo kCustomSmall{kPaperKindCustom, 1045, kPaperUnitMm, 216, 297};
constexpr _PaperInfo kCustomA3{kPaperKindCustom, 1045, kPaperUnitMm, 297.2f, 432.1f};
constexpr _PaperInfo kLegal{10, 1136, kPaperUnitMm, 216, 356};
constexpr _PaperInfo kFolio{11, 1137, kPaperUnitMm, 216, 330};
constexpr _PaperInfo kA6{12, 1146, kPaperUnitMm, 105, 148};
constexpr _PaperInfo kA3{15, 1150, kPaperUnitMm, 297, 420};
constexpr _PaperInfo k8K{16, 1157, kPaperUnitMm, 270, 390};
constexpr _PaperInfo k16K{17, 1158, kPaperUnitMm, 195, 270};
constexpr _PaperInfo k16KTurned{18, 1159, kPaperUnitMm, 270, 195};
constexpr _PaperInfo kB4Jis{21, 1169, kPaperUnitMm, 257, 364};
constexpr _PaperInfo kStatement{22, 1170, kPaperUnitMm, 140, 216};
constexpr _PaperInfo kLedger{23, 1171, kPaperUnitMm, 279, 432};
constexpr _PaperInfo kB6Jis{24, 1172, kPaperUnitMm, 128, 182};

// papers[i] and names[i] describe the same entry, which is why InList needs to test only the size
// of papers.
struct SourceList {
  bool built = false;
  std::vector<_PaperInfo> papers;
  std::vector<std::u16string> names;
};

SourceList g_adf, g_flatbed, g_auto;
int g_manualDuplex = 0;
int g_saveReserved = 0;

// The model flags the lists depend on.
enum ModelFlag : unsigned {
  kVesk = 1u << 0,      // a Vesk A3 model
  kVeskPlus = 1u << 1,  // a Vesk A3 Plus model
  kHasA6 = 1u << 2,
  kHasA3 = 1u << 3,
  kVeldt = 1u << 4,
  kPlatformK = 1u << 5,
};

// Papers a list offers together, when the model has every flag of `need` and none of `without`.
struct Offer {
  std::vector<_PaperInfo> papers;
  unsigned need = 0;
  unsigned without = 0;
};

// The Vesk A3 Plus models' extra sizes on the flatbed and the automatic source.
const std::vector<_PaperInfo> kVeskPlusSizes{kB4Jis, kB5Jis, kStatement, kLedger, kLegal, kLetter};

// Each source's papers in list order, the Vesk A3 models' first.
const Offer kFeederOffers[] = {
    {{kA4, kA5}},
    {{kA3, k8K, k16K}, kVesk},
    {{kA6}, kVesk | kVeskPlus | kHasA6},
    {{kB6Jis}, kVesk | kVeskPlus},
    {{kA6}, kHasA6, kVesk},
    {{kB5Jis, kLetter, kLegal}, 0, kVesk},
    {{kFolio}, 0, kVesk | kVeldt},
    {{kA3}, kHasA3, kVesk | kVeldt | kPlatformK},
};

// Start-up copies kVeskPlusSizes into a row here, so that vector has to stay defined above the
// tables. Under every flag combination the list ends with a custom entry, and GetMaxSanSizeNum
// relies on finding it last.
const Offer kFlatbedOffers[] = {
    {{kA4, kA5}},
    {{kA3, k8K, k16K}, kVesk},
    {kVeskPlusSizes, kVesk | kVeskPlus},
    {{kFullA3, kCustomA3}, kVesk},
    {{kA6}, kHasA6, kVesk},
    {{kB5Jis, kLetter}, 0, kVesk},
    {{kLegal, kA3}, kHasA3, kVesk},
    {{kFullA3}, kHasA3, kVesk | kPlatformK},
    {{kCustomA3}, kHasA3, kVesk},
    {{kFullSmall, kCustomSmall}, 0, kVesk | kHasA3},
};

const Offer kAutoOffers[] = {
    {{kA4, kA5}},
    {{kA3, k8K, k16K, k16KTurned}, kVesk},
    {kVeskPlusSizes, kVesk | kVeskPlus},
    {{kA6, kB5Jis, kLetter}, 0, kVesk},
    {{kLegal, kA3}, kHasA3, kVesk},
};

unsigned ModelFlags() {
  return (g_bIsVeskA3 ? kVesk : 0u) | (g_bIsVeskA3Plus ? kVeskPlus : 0u) | (g_bHasA6 ? kHasA6 : 0u) |
         (g_bHasA3 ? kHasA3 : 0u) | (g_bIsVeldt ? kVeldt : 0u) | (g_bIsPlatformK ? kPlatformK : 0u);
}

// Rows are taken in table order, and that order fixes the indices callers pass around. With only
// kHasA3 set the feeder gets A4, A5, B5, Letter, Legal, Folio and A3, so A3 has index 6.
template <size_t N>
std::vector<_PaperInfo> Offered(const Offer (&offers)[N]) {
  const unsigned model = ModelFlags();
  std::vector<_PaperInfo> papers;
  for (const Offer& o : offers)
    if ((model & o.need) == o.need && !(model & o.without)) papers.insert(papers.end(), o.papers.begin(), o.papers.end());
  return papers;
}

std::vector<_PaperInfo> FeederPapers() { return Offered(kFeederOffers); }
std::vector<_PaperInfo> FlatbedPapers() { return Offered(kFlatbedOffers); }
std::vector<_PaperInfo> AutoPapers() { return Offered(kAutoOffers); }

SourceList& Built(SourceList& list, std::vector<_PaperInfo> (*papers)()) {
  // The lists take the model flags only here, so a flag that changes later has no effect on them
  // until ResetPaperSizeLists clears built. Since built is set last, a build cut short by an
  // exception is done afresh on the next call.
  if (!list.built) {
    list.papers = papers();
    list.names.clear();
    for (const _PaperInfo& p : list.papers) list.names.push_back(LoadStringById(p.stringId));
    list.built = true;
  }
  return list;
}

SourceList& ListOf(int source) {
  if (source == kPaperSourceFlatbed) return Built(g_flatbed, FlatbedPapers);
  if (source == kPaperSourceAuto) return Built(g_auto, AutoPapers);
  return Built(g_adf, FeederPapers);
}

// The custom area of the model: the flatbed's whole glass.
const _PaperInfo& CustomArea() { return (g_bHasA3 || g_bIsVeskA3) ? kCustomA3 : kCustomSmall; }

bool InList(const SourceList& list, int index) {
  return index >= 0 && static_cast<size_t>(index) < list.papers.size();
}

}  // namespace

const std::vector<std::u16string>& getAdfPaperSizeStrings() {
  TraceW(u"getAdfPaperSizeStrings()");
  return ListOf(1).names;
}

const std::vector<std::u16string>& getFlatbedPaperSizeStrings() {
  TraceW(u"getFlatbedPaperSizeStrings()");
  return ListOf(kPaperSourceFlatbed).names;
}

const std::vector<std::u16string>& getAutoPaperSizeStrings() {
  TraceW(u"getAutoPaperSizeStrings()");
  return ListOf(kPaperSourceAuto).names;
}

std::u16string getPaperSizeString(int source, int index) {
  const SourceList& list = ListOf(source);
  return InList(list, index) ? list.names[index] : LoadStringById(CustomArea().stringId);
}

void getPeperInfo(_PaperInfo* info, int source, int index) {
  TraceW(u"getPeperInfo(): src = %d, index = %d\r\n", source, index);
  if (!info) return;
  const SourceList& list = ListOf(source);
  *info = InList(list, index) ? list.papers[index] : CustomArea();
}

int GetMaxSanSizeNum(int source) {
  const int n = static_cast<int>(ListOf(source).papers.size());
  // The flatbed list already ends with its custom entry, so that entry's own index is the answer.
  // The other lists hold none, and the index past their end makes InList fail and CustomArea step
  // in. With no model flag set, the flatbed's 6 entries give 5 and the feeder's 6 give 6.
  const int max = source == kPaperSourceFlatbed ? n - 1 : n;
  TraceW(u"GetMaxSanSizeNum = %d, src = %d\r\n", max, source);
  return max;
}

float GetMaxScanWidthInch() { return g_bHasA3 ? 11.7f : 8.503937f; }

float GetMaxScanLengthInch() { return g_bHasA3 ? 17.01f : 11.692913f; }

void GetWindowlessExtentInch(int source, float* width, float* length) {
  if (g_bHasA3 || g_bIsVeskA3 || g_bIsVeskA3Plus) {
    *width = 11.69f;
    *length = 16.54f;
  } else {
    *width = kLetterGlass.width;
    *length = source == kPaperSourceFlatbed ? kLetterGlass.length : 14.0f;
  }
}

int PixelsOfInches(double inches, int dpi) {
  // 11.69 inches at 150 dpi come to 1,753.4999; adding 0.5 and 1/128 gives 1,754.0077, which
  // floors to 1,754. Without kPixelHair the result would be 1,753.
  return static_cast<int>(std::floor(inches * dpi + 0.5 + kPixelHair));
}

PixelSpan PixelSpanOfInches(double low, double high, int dpi) {
  // A frame from 1 to 1.001 inches at 300 dpi has both edges at pixel 300; the maximum makes it
  // {300, 301}, one pixel wide.
  const int first = PixelsOfInches(low, dpi);
  return {first, std::max(PixelsOfInches(high, dpi), first + 1)};
}

int ScannerUnitsOfPixels(int pixels, int dpi) {
  if (dpi <= 0 || pixels <= 0) return 0;
  // Multiplied in 64 bits, since an int would overflow beyond about 1.79 million pixels. The
  // division rounds up: 1 pixel at 250 dpi is 4.8 units and becomes 5, because 4 units would cover
  // less than a whole pixel.
  const long long units = static_cast<long long>(pixels) * kScannerUnitsPerInch;
  return static_cast<int>((units + dpi - 1) / dpi);
}

void GetPaperSizeById(int code, PaperRectInch* rect) {
  if (!rect) return;
  struct Size {
    int code;
    float width, height;
  };
  // Millimetres by TWAIN code, a numbering apart from the kind in _PaperInfo: code 2 is 182 x 257
  // here, about 7.17 x 10.12 inches, while kind 2 is 148 x 210.
  static constexpr Size kSizes[] = {{2, 182, 257},  {7, 125, 176},  {10, 184, 267}, {15, 162, 229},
                                    {16, 114, 162}, {29, 176, 250}, {39, 128, 182}, {52, 140, 216}};
  float width = 210, height = 297;
  for (const Size& s : kSizes)
    if (s.code == code) width = s.width, height = s.height;
  *rect = {0, 0, width / 25.4f, height / 25.4f};
}

void SetManualDuplex(int value) { g_manualDuplex = value; }
int IsManualDuplex() { return g_manualDuplex; }
void SetSaveReserved(int value) { g_saveReserved = value; }
int GetSaveReserved() { return g_saveReserved; }

// Empties the very vectors the name getters returned references to, so callers must not keep
// strings or iterators from them across this call.
void ResetPaperSizeLists() {
  g_adf = {};
  g_flatbed = {};
  g_auto = {};
  g_manualDuplex = 0;
  g_saveReserved = 0;
}
