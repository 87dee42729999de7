// The capability table and its negotiation.
#include "capability.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "dshelpers.h"
#include "lld.h"
#include "modelini.h"
#include "papersize.h"
#include "twainds.h"

CapabilityEntry g_CapTable[kCapTableRows];

int gnNoUIColorMode = 24;
int gnNoUIResolution = 150;
int gnNoUIYResolution = 150;
int gnNoUIScanSize = 0;
int gnNoUIScanSource = 0;
int gnNoUIBrightness = 0;
float gnNoUILeft = 0, gnNoUITop = 0, gnNoUIRight = kLetterGlass.width, gnNoUIBottom = kLetterGlass.length;
BOOL g_bSkipScanAdjust = FALSE;
BOOL g_bAutoFeed = FALSE;
int g_nUnits = 0;

namespace {

// A frame as stored, in inches: top, left, right, bottom.
struct StoredFrame {
  float top, left, right, bottom;
};
typedef char Str32[34];

// ---- value stores -------------------------------------------------------------------------

const TW_UINT16 kSupportedCaps[] = {
    0x1005, 0x1002, 0x0103, 0x111F, 0x1120, 0x0100, 0x1111, 0x1112, 0x1130, 0x1131, 0x0102, 0x100F,
    0x1100, 0x1101, 0x1103, 0x110A, 0x1110, 0x1113, 0x1124, 0x1125, 0x0101, 0x112B, 0x112C, 0x111C,
    0x1109, 0x1123, 0x1114, 0x111A, 0x1122, 0x1116, 0x1117, 0x1118, 0x1119, 0x0001, 0x110C, 0x112D,
    0x100B, 0x100E, 0x8123, 0x8124, 0x1013, 0x1007, 0x1003, 0x1012, 0x8125, 0x8126};
constexpr TW_UINT32 kSupportedCount = sizeof(kSupportedCaps) / sizeof(kSupportedCaps[0]);

const TW_UINT16 kBoolFalse = FALSE, kBoolTrue = TRUE;
const TW_UINT16 kXferMechs[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
const TW_UINT16 kFlavors[] = {TWPF_CHOCOLATE, TWPF_VANILLA};
const TW_UINT16 kPlanar[] = {TWPC_CHUNKY, TWPC_PLANAR};
const TW_UINT16 kCompression[] = {TWCP_NONE};
const TW_UINT16 kUnits[] = {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS};
const TW_UINT16 kOrientations[] = {TWOR_ROT0, TWOR_ROT90, TWOR_ROT180, TWOR_ROT270};
const TW_UINT16 kPixelTypes[] = {TWPT_BW, TWPT_GRAY, TWPT_RGB};
const TW_UINT16 kReductions[] = {TWBR_THRESHOLD, TWBR_HALFTONE, TWBR_DIFFUSION};
const TW_UINT16 kBitOrders[] = {TWBO_MSBFIRST, TWBO_LSBFIRST};
const TW_UINT16 kSizes[] = {TWSS_NONE, TWSS_A4, TWSS_A5, TWSS_A6, TWSS_JISB5, TWSS_USLETTER, TWSS_USLEGAL, TWSS_A3};
const TW_UINT16 kFileFormats[] = {TWFF_TIFF, TWFF_BMP};
const TW_UINT16 kZero16 = 0, kOne16 = 1, kTwo16 = 2, kBitDepth1 = 1, kBitDepth8 = 8, kBitDepth24 = 24;
const TW_INT16 kXferCounts[] = {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
// Any number of images: the batch takes every sheet of the feeder.
const TW_INT16 kXferCountDefault = -1;
const float kBrightnessRange[] = {-1000, 1000, 1}, kByteRange[] = {0, 255, 1};
const float kZeroF = 0, kMinSize = 0.4f, k128 = 128, k100 = 100, k150 = 150;
const float kRes[] = {75, 150, 300, 600, 1200};
const float kResZulL[] = {75, 150, 200, 300, 400, 600};
const float kResZul[] = {75, 100, 150, 200, 300, 400, 600};
const Str32 kHalftones[] = {"FLOYD/STEINBURG", "ORDERED"};
const StoredFrame kFrameDefault = {0, 0, kLetterGlass.width, kLetterGlass.length};
const StoredFrame kFrames[] = {{0, 0, 8.5f, 11.69f}, {0, 0, 8.27f, 11.69f}, {0, 0, 5.83f, 8.27f}, {0, 0, 4.13f, 5.83f},
                               {0, 0, 7.17f, 10.12f}, {0, 0, 8.5f, 11.0f},  {0, 0, 8.5f, 14.0f},  {0, 0, 11.69f, 16.54f}};

// The glass of the model, as ICAP_PHYSICALWIDTH and ICAP_PHYSICALHEIGHT answer it by default: set
// when the table is built, from the model read then.
InchExtent g_glass = kLetterGlass;

// Current values: static storage of the module, set at load and again at each open. Lengths are
// held in inches.
struct Stores {
  TW_UINT16 supported[kSupportedCount];
  TW_UINT16 feederEnabled, xferMech, flavor, planar, compression, units, deviceOnline, autoFeed, feederLoaded,
      autoBright, orientation, bitDepth1, bitDepth8, bitDepth24, pixelType, reduction, bitOrder, maxFrames,
      sizes, imageFileFormat, undefinedSize, indicators, uiControllable, appMode, skipAdjust, duplexEnabled,
      duplex, mergeFlag, idcardFlag;
  TW_INT16 xferCount;
  float minWidth, minHeight, physWidth, physHeight, brightness, contrast, highlight, shadow, scaling, threshold,
      xNative, yNative, xRes, yRes;
  Str32 halftone;
  StoredFrame frame;  // as the source the scan will use takes it
  // The frame the application asked for, before it was fitted to a source: fitted again to the
  // source enabled, which may have been switched since.
  StoredFrame askedFrame;
};
Stores g_s;

void InitStores() {
  std::memcpy(g_s.supported, kSupportedCaps, sizeof kSupportedCaps);
  g_s.feederEnabled = FALSE, g_s.xferMech = 0, g_s.flavor = 0, g_s.planar = 0, g_s.compression = 0, g_s.units = 0;
  g_s.deviceOnline = TRUE, g_s.autoFeed = FALSE, g_s.feederLoaded = FALSE, g_s.autoBright = FALSE;
  g_s.orientation = 0, g_s.bitDepth1 = 1, g_s.bitDepth8 = 8, g_s.bitDepth24 = 24, g_s.pixelType = TWPT_RGB;
  g_s.reduction = 0, g_s.bitOrder = TWBO_MSBFIRST, g_s.maxFrames = 1, g_s.sizes = 0, g_s.imageFileFormat = TWFF_BMP;
  g_s.undefinedSize = TRUE, g_s.indicators = TRUE, g_s.uiControllable = TRUE, g_s.appMode = FALSE;
  g_s.skipAdjust = FALSE, g_s.duplexEnabled = FALSE, g_s.duplex = 1, g_s.mergeFlag = FALSE, g_s.idcardFlag = FALSE;
  g_s.xferCount = kXferCountDefault;
  g_s.minWidth = g_s.minHeight = 0.4f, g_s.physWidth = kLetterGlass.width, g_s.physHeight = kLetterGlass.length;
  g_s.brightness = g_s.contrast = 0, g_s.highlight = g_s.shadow = g_s.threshold = 128, g_s.scaling = 100;
  g_s.xNative = g_s.yNative = g_s.xRes = g_s.yRes = 150;
  std::memcpy(g_s.halftone, kHalftones[0], sizeof(Str32));
  g_s.frame = g_s.askedFrame = kFrameDefault;
}

struct StoresInit {
  StoresInit() { InitStores(); }
} g_storesInit;

constexpr TW_UINT32 kAll = TWQC_GET | TWQC_SET | TWQC_GETCURRENT | TWQC_GETDEFAULT | TWQC_RESET;
constexpr TW_UINT32 kRead = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT;

template <typename T, size_t N>
constexpr TW_UINT32 Count(const T (&)[N]) {
  return N;
}

CapabilityEntry Row(TW_UINT16 id, TW_UINT16 type, TW_UINT16 getCon, TW_UINT32 ops, TW_UINT32 allowedCount,
                    const void* allowed, const void* def, void* current) {
  return {id, type, getCon, TWON_ONEVALUE, ops, allowedCount, allowed, 1, def, 1, current, 0, nullptr};
}

// ---- items --------------------------------------------------------------------------------

size_t StoredSize(TW_UINT16 type) {
  switch (type) {
    case TWTY_FIX32: return sizeof(float);
    case TWTY_FRAME: return sizeof(StoredFrame);
    case TWTY_STR32: return sizeof(Str32);
    case TWTY_INT32:
    case TWTY_UINT32: return 4;
    default: return 2;
  }
}

// Size of one item in a container.
size_t WireSize(TW_UINT16 type) {
  switch (type) {
    case TWTY_FIX32:
    case TWTY_INT32:
    case TWTY_UINT32: return 4;
    case TWTY_FRAME: return sizeof(TW_FRAME);
    case TWTY_STR32: return sizeof(TW_STR32);
    default: return 2;
  }
}

// One stored value into a container item of WireSize bytes.
void ToWire(TW_UINT16 type, const void* stored, BYTE* out) {
  switch (type) {
    case TWTY_FIX32: TwStore(out, FloatToFix32(TwLoad<float>(stored))); break;
    case TWTY_FRAME: {
      const StoredFrame f = TwLoad<StoredFrame>(stored);
      const TW_FRAME w = {FloatToFix32(f.left), FloatToFix32(f.top), FloatToFix32(f.right), FloatToFix32(f.bottom)};
      TwStore(out, w);
      break;
    }
    case TWTY_STR32:
      std::memcpy(out, stored, sizeof(Str32));
      out[sizeof(Str32) - 1] = 0;
      break;
    default: std::memcpy(out, stored, 2); break;
  }
}

// A container item into the stored representation.
void FromWire(TW_UINT16 type, const BYTE* in, void* stored) {
  switch (type) {
    case TWTY_FIX32: TwStore(stored, Fix32ToFloat(TwLoad<TW_FIX32>(in))); break;
    case TWTY_FRAME: {
      const TW_FRAME w = TwLoad<TW_FRAME>(in);
      const StoredFrame f = {Fix32ToFloat(w.Top), Fix32ToFloat(w.Left), Fix32ToFloat(w.Right), Fix32ToFloat(w.Bottom)};
      TwStore(stored, f);
      break;
    }
    case TWTY_STR32: {
      Str32 s;
      std::memcpy(s, in, sizeof s);
      s[sizeof s - 1] = 0;
      std::memcpy(stored, s, sizeof s);
      break;
    }
    default: std::memcpy(stored, in, 2); break;
  }
}

// ---- lengths in the units of ICAP_UNITS ----------------------------------------------------

// The resolution a scan without a window takes both ways, that of ICAP_XRESOLUTION: lengths in
// pixels are counted at it across and down.
int ScanDpi() { return gnNoUIResolution > 0 ? gnNoUIResolution : 1; }

// What one inch measures in the current units.
double UnitsPerInch() {
  switch (g_nUnits) {
    case TWUN_CENTIMETERS: return 2.54;
    case TWUN_PIXELS: return ScanDpi();
    default: return 1;
  }
}

// The rows whose values are lengths: held in inches, exchanged in the current units.
bool IsLength(TW_UINT16 capId) {
  return capId == ICAP_FRAMES || capId == ICAP_PHYSICALWIDTH || capId == ICAP_PHYSICALHEIGHT ||
         capId == ICAP_MINIMUMWIDTH || capId == ICAP_MINIMUMHEIGHT;
}

// A length in inches as the application reads it. In pixels it is the whole pixels a scan makes
// of it, by the one conversion of lengths to pixels, so that a frame read in pixels is the image
// scanned and can be set back as read. Lengths no FIX32 holds are answered as its largest.
TW_FIX32 LengthToFix32(float inches) {
  const double v = g_nUnits == TWUN_PIXELS ? PixelsOfInches(inches, ScanDpi()) : inches * UnitsPerInch();
  return FloatToFix32(static_cast<float>(std::clamp(v, -32768.0, 32767.0)));
}

float LengthFromFix32(TW_FIX32 f) { return static_cast<float>((f.Whole + f.Frac / 65536.0) / UnitsPerInch()); }

// A frame as the application reads it. In pixels it is the pixels the scan takes of it
// (PixelSpanOfInches): a frame thinner than a pixel reads the one pixel scanned.
TW_FRAME FrameToWire(const StoredFrame& f) {
  if (g_nUnits != TWUN_PIXELS)
    return {LengthToFix32(f.left), LengthToFix32(f.top), LengthToFix32(f.right), LengthToFix32(f.bottom)};
  const PixelSpan across = PixelSpanOfInches(f.left, f.right, ScanDpi());
  const PixelSpan down = PixelSpanOfInches(f.top, f.bottom, ScanDpi());
  const auto fix = [](int pixels) { return FloatToFix32(static_cast<float>(std::clamp(pixels, -32768, 32767))); };
  return {fix(across.low), fix(down.low), fix(across.high), fix(down.high)};
}

// A stored value of row as a container item, lengths in the current units.
void ItemToWire(const CapabilityEntry& row, const void* stored, BYTE* out) {
  if (!IsLength(row.capId)) return ToWire(row.itemType, stored, out);
  if (row.itemType == TWTY_FRAME) {
    TwStore(out, FrameToWire(TwLoad<StoredFrame>(stored)));
  } else {
    TwStore(out, LengthToFix32(TwLoad<float>(stored)));
  }
}

// A container item of row into the stored representation, lengths from the current units.
void ItemFromWire(const CapabilityEntry& row, const BYTE* in, void* stored) {
  if (!IsLength(row.capId)) return FromWire(row.itemType, in, stored);
  if (row.itemType == TWTY_FRAME) {
    const TW_FRAME w = TwLoad<TW_FRAME>(in);
    const StoredFrame f = {LengthFromFix32(w.Top), LengthFromFix32(w.Left), LengthFromFix32(w.Right),
                           LengthFromFix32(w.Bottom)};
    TwStore(stored, f);
  } else {
    TwStore(stored, LengthFromFix32(TwLoad<TW_FIX32>(in)));
  }
}

// Position of value among the row's allowed values; count when absent.
TW_UINT32 IndexOf(const CapabilityEntry& row, const void* value) {
  const size_t size = StoredSize(row.itemType);
  for (TW_UINT32 i = 0; i < row.allowedCount; ++i)
    if (std::memcmp(static_cast<const BYTE*>(row.allowed) + i * size, value, size) == 0) return i;
  return row.allowedCount;
}

CapabilityEntry* FindRow(TW_UINT16 id) {
  for (CapabilityEntry& row : g_CapTable)
    if (row.capId == id && row.ops) return &row;
  return nullptr;
}

// ---- containers ---------------------------------------------------------------------------

// A new container of size bytes for the application, filled by fill, into cap.
template <typename Fill>
bool Answer(TW_CAPABILITY* cap, TW_UINT16 conType, size_t size, Fill fill) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!h) return false;
  BYTE* p = static_cast<BYTE*>(GlobalLock(h));
  if (!p) {
    GlobalFree(h);
    return false;
  }
  fill(p);
  GlobalUnlock(h);
  cap->ConType = conType;
  TwStore(reinterpret_cast<BYTE*>(cap) + offsetof(TW_CAPABILITY, hContainer), static_cast<TW_HANDLE>(h));
  return true;
}

bool AnswerOneValue(TW_CAPABILITY* cap, const CapabilityEntry& row, const void* stored) {
  const size_t item = std::max<size_t>(WireSize(row.itemType), sizeof(TW_UINT32));
  return Answer(cap, TWON_ONEVALUE, offsetof(TW_ONEVALUE, Item) + item, [&](BYTE* p) {
    TwStore<TW_UINT16>(p, row.itemType);
    ItemToWire(row, stored, p + offsetof(TW_ONEVALUE, Item));
  });
}

bool AnswerUInt32(TW_CAPABILITY* cap, TW_UINT32 value) {
  return Answer(cap, TWON_ONEVALUE, sizeof(TW_ONEVALUE), [&](BYTE* p) {
    TwStore<TW_UINT16>(p, TWTY_UINT32);
    TwStore<TW_UINT32>(p + offsetof(TW_ONEVALUE, Item), value);
  });
}

bool AnswerArray(TW_CAPABILITY* cap, const CapabilityEntry& row, TW_UINT32 count, const void* values) {
  const size_t wire = WireSize(row.itemType), stored = StoredSize(row.itemType);
  return Answer(cap, TWON_ARRAY, offsetof(TW_ARRAY, ItemList) + count * wire, [&](BYTE* p) {
    TwStore<TW_UINT16>(p, row.itemType);
    TwStore<TW_UINT32>(p + offsetof(TW_ARRAY, NumItems), count);
    for (TW_UINT32 i = 0; i < count; ++i)
      ToWire(row.itemType, static_cast<const BYTE*>(values) + i * stored, p + offsetof(TW_ARRAY, ItemList) + i * wire);
  });
}

// The allowed values with both indexes inside the list: a current value outside the allowed
// ones is reported as an extra last item.
bool AnswerEnumeration(TW_CAPABILITY* cap, const CapabilityEntry& row) {
  const size_t wire = WireSize(row.itemType), stored = StoredSize(row.itemType);
  const TW_UINT32 current = IndexOf(row, row.currentValue);
  TW_UINT32 def = IndexOf(row, row.defaultValue);
  if (def >= row.allowedCount) def = 0;
  const TW_UINT32 count = row.allowedCount + (current == row.allowedCount ? 1 : 0);
  return Answer(cap, TWON_ENUMERATION, offsetof(TW_ENUMERATION, ItemList) + count * wire, [&](BYTE* p) {
    TwStore<TW_UINT16>(p, row.itemType);
    TwStore<TW_UINT32>(p + offsetof(TW_ENUMERATION, NumItems), count);
    TwStore<TW_UINT32>(p + offsetof(TW_ENUMERATION, CurrentIndex), current);
    TwStore<TW_UINT32>(p + offsetof(TW_ENUMERATION, DefaultIndex), def);
    BYTE* items = p + offsetof(TW_ENUMERATION, ItemList);
    for (TW_UINT32 i = 0; i < row.allowedCount; ++i)
      ToWire(row.itemType, static_cast<const BYTE*>(row.allowed) + i * stored, items + i * wire);
    if (current == row.allowedCount) ToWire(row.itemType, row.currentValue, items + current * wire);
  });
}

bool AnswerRange(TW_CAPABILITY* cap, const CapabilityEntry& row) {
  return Answer(cap, TWON_RANGE, sizeof(TW_RANGE), [&](BYTE* p) {
    const float* range = static_cast<const float*>(row.allowed);
    auto fix = [](float v) {
      const TW_FIX32 f = FloatToFix32(v);
      return TwLoad<TW_UINT32>(&f);
    };
    TwStore<TW_UINT16>(p, row.itemType);
    TwStore<TW_UINT32>(p + offsetof(TW_RANGE, MinValue), fix(range[0]));
    TwStore<TW_UINT32>(p + offsetof(TW_RANGE, MaxValue), fix(range[1]));
    TwStore<TW_UINT32>(p + offsetof(TW_RANGE, StepSize), fix(range[2]));
    TwStore<TW_UINT32>(p + offsetof(TW_RANGE, DefaultValue), fix(TwLoad<float>(row.defaultValue)));
    TwStore<TW_UINT32>(p + offsetof(TW_RANGE, CurrentValue), fix(TwLoad<float>(row.currentValue)));
  });
}

// MSG_GETCURRENT / MSG_GETDEFAULT / MSG_RESET answer in the row's value container.
bool AnswerValue(TW_CAPABILITY* cap, const CapabilityEntry& row, TW_UINT32 count, const void* value) {
  if (row.valueCon == TWON_ARRAY) return AnswerArray(cap, row, count, value);
  return AnswerOneValue(cap, row, value);
}

bool AnswerGet(TW_CAPABILITY* cap, const CapabilityEntry& row) {
  switch (row.getCon) {
    case TWON_ARRAY: return AnswerArray(cap, row, row.allowedCount, row.allowed);
    case TWON_ENUMERATION: return AnswerEnumeration(cap, row);
    case TWON_RANGE: return AnswerRange(cap, row);
    default: return AnswerOneValue(cap, row, row.currentValue);
  }
}

// ---- effects of a stored value ------------------------------------------------------------

// The rectangle in inches of a supported-size code; false for none.
bool SupportedSizeFrame(int code, StoredFrame* frame) {
  struct Size {
    int code;
    float width, height;  // millimetres
  };
  static constexpr Size kPapers[] = {{TWSS_A4, 210, 297},        {TWSS_A5, 148, 210},      {TWSS_A6, 105, 148},
                                     {TWSS_JISB5, 182, 257},     {TWSS_USLETTER, 215.9f, 279.4f},
                                     {TWSS_USLEGAL, 215.9f, 355.6f}, {TWSS_A3, 297, 420}};
  for (const Size& s : kPapers)
    if (s.code == code) {
      *frame = {0, 0, s.width / 25.4f, s.height / 25.4f};
      return true;
    }
  return false;
}

// The last bit of a FIX32 value.
constexpr float kFix32Bit = 1.0f / 65536;

// The extent in inches of the source a scan without a window will use: the glass, or the feeder
// once the application enabled it.
InchExtent ScanSourceExtent() {
  InchExtent e = {};
  GetWindowlessExtentInch(gnNoUIScanSource, &e.width, &e.length);
  return e;
}

// A frame in inches as the source the scan will use takes it. A frame whose right edge is not
// right of its left edge, or whose bottom is not below its top, is refused. One that lies wholly
// off the source along an axis, above, left, right of or below it (below the glass, though within
// the feeder's length), is refused as well when the application sets it: no part of what it asks
// for can be scanned. When the source was switched under a frame taken before (wholeAxisWhenOff),
// nobody can be told: that axis takes the source's whole extent, as a scan takes an area that
// leaves it less than 0.2 inch. Edges past the source are moved onto its edges (an edge within
// kExtentTolerance of it lies on it), answered with TWRC_CHECKSTATUS.
TW_UINT16 FitFrame(StoredFrame* f, bool wholeAxisWhenOff) {
  if (!(f->right > f->left) || !(f->bottom > f->top)) return TWRC_FAILURE;
  const InchExtent e = ScanSourceExtent();
  bool fitted = false;
  const auto axis = [&](float* low, float* high, float extent) {
    if (!(*high > 0) || !(*low < extent)) {
      if (!wholeAxisWhenOff) return false;
      *low = 0, *high = extent;
      fitted = true;
      return true;
    }
    if (*low < 0) *low = 0, fitted = true;
    if (*high > extent + kExtentTolerance) *high = extent, fitted = true;
    return true;
  };
  if (!axis(&f->left, &f->right, e.width) || !axis(&f->top, &f->bottom, e.length)) return TWRC_FAILURE;
  return fitted ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

// A frame asked in pixels (right of its left edge, below its top) lies on the scan's pixel grid:
// an edge between two pixels is moved to the pixel the scan makes of it, and a frame thinner than
// a pixel takes the pixel scanned. Whether an edge was moved.
bool PutOnPixelGrid(StoredFrame* f) {
  if (g_nUnits != TWUN_PIXELS) return false;
  const int dpi = ScanDpi();
  bool moved = false;
  const auto axis = [&](float* low, float* high) {
    const PixelSpan span = PixelSpanOfInches(*low, *high, dpi);
    for (const auto& [edge, pixel] : {std::pair{low, span.low}, std::pair{high, span.high}}) {
      if (std::fabs(static_cast<double>(*edge) * dpi - pixel) > kPixelHair) {
        *edge = static_cast<float>(pixel) / static_cast<float>(dpi);
        moved = true;
      }
    }
  };
  axis(&f->left, &f->right);
  axis(&f->top, &f->bottom);
  return moved;
}

// The frame of the next scan without a window: what ICAP_FRAMES reads, and the windowless area.
void UseFrame(const StoredFrame& f) {
  g_s.frame = f;
  gnNoUILeft = f.left, gnNoUITop = f.top, gnNoUIRight = f.right, gnNoUIBottom = f.bottom;
}

// The frame the application asked for last (its frame, or the paper of its size code) fitted
// again to the source the scan will use, which the application may have switched since. Never
// refused: the frame is kept as asked and the one used derived from it.
void RefitFrame() {
  StoredFrame f = g_s.askedFrame;
  FitFrame(&f, true);
  UseFrame(f);
}

// A frame the application sets (ICAP_FRAMES, DAT_IMAGELAYOUT): its last word on the area, which a
// size code no longer names (ICAP_SUPPORTEDSIZES then reads TWSS_NONE). Put on the pixel grid when
// asked in pixels and fitted to the source: TWRC_CHECKSTATUS when either moved it. Nothing changes
// when the source takes none of it.
TW_UINT16 TakeFrame(StoredFrame asked) {
  if (!(asked.right > asked.left) || !(asked.bottom > asked.top)) return TWRC_FAILURE;
  const bool moved = PutOnPixelGrid(&asked);
  StoredFrame f = asked;
  const TW_UINT16 rc = FitFrame(&f, false);
  if (rc == TWRC_FAILURE) return rc;
  g_s.askedFrame = asked;
  g_s.sizes = TWSS_NONE;
  gnNoUIScanSize = TWSS_NONE;
  UseFrame(f);
  return moved ? TWRC_CHECKSTATUS : rc;
}

// A size code the application sets: its last word on the area. The frame becomes its paper at the
// origin, fitted to the source (TWRC_CHECKSTATUS when the source cannot hold it whole, as legal
// paper on the letter glass); the paper is what is asked, fitted again at a source switch. No
// size (TWSS_NONE) leaves the frame in force.
TW_UINT16 TakeSize(int code) {
  gnNoUIScanSize = code;
  TraceW(u"DsAssistor::HandleSetCap(): gnNoUIScanSize = %d\r\n", gnNoUIScanSize);
  StoredFrame paper;
  if (!SupportedSizeFrame(code, &paper)) return TWRC_SUCCESS;
  g_s.askedFrame = paper;
  StoredFrame f = paper;
  const TW_UINT16 rc = FitFrame(&f, true);
  UseFrame(f);
  return rc;
}

int ColorModeOf(int pixelType) { return pixelType == TWPT_BW ? 1 : pixelType == TWPT_GRAY ? 8 : 24; }

// Whether two stored items are the same value: numbers by their whole part (a resolution of
// 300.25 is the listed 300), strings up to their end.
bool SameItem(TW_UINT16 type, const void* a, const void* b) {
  switch (type) {
    case TWTY_FIX32: return static_cast<int>(TwLoad<float>(a)) == static_cast<int>(TwLoad<float>(b));
    case TWTY_STR32: return std::strncmp(static_cast<const char*>(a), static_cast<const char*>(b), sizeof(Str32)) == 0;
    default: return std::memcmp(a, b, StoredSize(type)) == 0;
  }
}

// The allowed item of row equal to value, or null.
const void* ListedItem(const CapabilityEntry& row, const void* value) {
  const size_t size = StoredSize(row.itemType);
  for (TW_UINT32 i = 0; i < row.allowedCount; ++i) {
    const void* item = static_cast<const BYTE*>(row.allowed) + i * size;
    if (SameItem(row.itemType, item, value)) return item;
  }
  return nullptr;
}

// A value of a range (minimum, maximum, step) as the range takes it: one outside is refused; one
// between two steps is moved to the nearer (the upper at half way) and answered with
// TWRC_CHECKSTATUS.
TW_UINT16 OnRangeStep(const float* range, float* v) {
  if (!(*v >= range[0] && *v <= range[1])) return TWRC_FAILURE;
  const double steps = std::floor((static_cast<double>(*v) - range[0]) / range[2] + 0.5);
  const float onStep = static_cast<float>(std::min<double>(range[0] + steps * range[2], range[1]));
  const bool moved = std::fabs(onStep - *v) > kFix32Bit;
  *v = onStep;
  return moved ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

// The value row stores for the application's value (value, in the stored representation, may be
// changed in place), or null when the row does not take it, with TWRC_SUCCESS, TWRC_CHECKSTATUS
// when it was changed to what the row takes, or TWRC_FAILURE. A capability that offers its values
// (an enumeration, or a range) takes only those: the listed item is stored, so that the current
// value is always one of the list, and a range's value is put on its steps. ICAP_BITDEPTH offers
// its depths in a row each. CAP_XFERCOUNT takes -1 (any number) or a count of images, a boolean
// row FALSE or TRUE (another number as TRUE, TWRC_CHECKSTATUS). Other rows answer with a single
// value, offer no list and take any value. (A frame is taken by TakeFrame.)
const void* ValueToStore(const CapabilityEntry& row, void* value, TW_UINT16* rc) {
  *rc = TWRC_SUCCESS;
  if (row.getCon == TWON_RANGE) {
    float v = TwLoad<float>(value);
    *rc = OnRangeStep(static_cast<const float*>(row.allowed), &v);
    TwStore(value, v);
    return *rc == TWRC_FAILURE ? nullptr : value;
  }
  if (row.capId == CAP_XFERCOUNT) {
    const TW_INT16 count = TwLoad<TW_INT16>(value);
    if (count == -1 || count > 0) return value;
    *rc = TWRC_FAILURE;
    return nullptr;
  }
  if (row.itemType == TWTY_BOOL) {
    // FALSE or TRUE: any other number is TRUE, stored as TRUE so that the row reads what it sets.
    if (TwLoad<TW_UINT16>(value) > TRUE) {
      TwStore<TW_UINT16>(value, TRUE);
      *rc = TWRC_CHECKSTATUS;
    }
    return value;
  }
  if (row.getCon != TWON_ENUMERATION) return value;
  for (const CapabilityEntry& other : g_CapTable)
    if (other.capId == row.capId && other.ops && other.getCon == TWON_ENUMERATION)
      if (const void* item = ListedItem(other, value)) return item;
  *rc = TWRC_FAILURE;
  return nullptr;
}

// What the current value sets: TWRC_CHECKSTATUS when the source cannot use it as it is. (A frame
// set is taken by TakeFrame; here ICAP_FRAMES is the default frame MSG_RESET brought back, the
// application's last word on the area.)
TW_UINT16 ApplyEffects(const CapabilityEntry& row) {
  const void* v = row.currentValue;
  switch (row.capId) {
    case ICAP_UNITS: g_nUnits = TwLoad<TW_UINT16>(v); break;
    case ICAP_FRAMES: {
      g_s.askedFrame = TwLoad<StoredFrame>(v);
      g_s.sizes = TWSS_NONE;
      gnNoUIScanSize = TWSS_NONE;
      RefitFrame();
      const StoredFrame& f = g_s.frame;
      TraceW(u"DsAssistor::HandleSetCap(): gnNoUILeft = %f, gnNoUITop = %f, gnNoUIRight = %f, gnNoUIBottom = %f\r\n",
             f.left, f.top, f.right, f.bottom);
      break;
    }
    // A scan takes one resolution both ways, the x resolution's: the y resolution follows it, and
    // one set apart from it reads it instead (TWRC_CHECKSTATUS).
    case ICAP_XRESOLUTION:
      gnNoUIResolution = gnNoUIYResolution = static_cast<int>(TwLoad<float>(v));
      g_s.yRes = g_s.xRes;
      break;
    case ICAP_YRESOLUTION:
      if (SameItem(TWTY_FIX32, v, &g_s.xRes)) break;
      g_s.yRes = g_s.xRes;
      return TWRC_CHECKSTATUS;
    case ICAP_PIXELTYPE: gnNoUIColorMode = ColorModeOf(TwLoad<TW_UINT16>(v)); break;
    case CAP_AUTOFEED: g_bAutoFeed = TwLoad<TW_UINT16>(v); break;
    case CAP_FEEDERENABLED:
    case CAP_DUPLEXENABLED:
      gnNoUIScanSource = !g_s.feederEnabled ? 0 : g_s.duplexEnabled ? 2 : 1;
      RefitFrame();
      break;
    case CAP_APP_MODE: g_bAppMode = TwLoad<TW_UINT16>(v); break;
    case CAP_SKIP_SCAN_ADJUST: g_bSkipScanAdjust = TwLoad<TW_UINT16>(v); break;
    case ICAP_SUPPORTEDSIZES: return TakeSize(TwLoad<TW_UINT16>(v));
    case ICAP_BRIGHTNESS:
      gnNoUIBrightness = static_cast<int>(TwLoad<float>(v));
      TraceW(u"DsAssistor::HandleSetCap(): gnNoUIBrightness = %d\r\n", gnNoUIBrightness);
      break;
    default: break;
  }
  return TWRC_SUCCESS;
}

// MSG_RESET: the default becomes the current value, with what it sets. The y resolution is the x
// resolution's: a reset of either resets both.
void ResetRow(CapabilityEntry& row) {
  CapabilityEntry* target = &row;
  if (row.capId == ICAP_YRESOLUTION)
    if (CapabilityEntry* x = FindRow(ICAP_XRESOLUTION)) target = x;
  std::memcpy(target->currentValue, target->defaultValue, StoredSize(target->itemType) * target->defaultCount);
  ApplyEffects(*target);
}

// ---- the special steps of MSG_GET ---------------------------------------------------------

void MergeScanStep(IScanWindow* w) {
  TraceW(u"*** get CAP_SHOW_MERGE_SCAN_DIALOG_FLAG, show merge scan");
  const int error = g_LLD.DevMon_GetLLDError();
  if (error == DEVMON_ERROR_USER_CANCEL_SCAN) gbCancel = 1;
  if (!w || gbCancel || !w->HasMergeScanDialog()) return;
  // A page the scanner failed (a jam, a lost connection) is not lost to the series: the prompt
  // comes again with the count of the pages that made it, and Continue scans that page again.
  const bool pageFailed = w->ScanError() || error < -1;
  const int result = w->RunMergeScanDialog(pageFailed);
  TraceW(u"*** Merge DoModal() return %d", result);
  g_s.mergeFlag = result == 1;
  w->SetMergeScanNextPage(result == 1);
  if (result == 1)
    w->PostScanCommand();
  else
    w->ResetMergeScan();
}

void IDCardStep(IScanWindow* w) {
  TraceW(u"*** get CAP_SHOW_IDCARD_SCAN_DIALOG_FLAG, show idcard scan");
  const bool has = w && w->HasIDCardDialog();
  TraceW(u"*** IDCARD m_bScanError= %d, gbCancel=%d, pDlg->m_pDlg_IDCardScan->m_nPageNumber=%d",
         w ? w->ScanError() : 0, gbCancel.load(), has ? w->IDCardPageNumber() : 0);
  const int error = g_LLD.DevMon_GetLLDError();
  TraceW(u"*** IDCARD nLastError= %d*********", error);
  if (error == DEVMON_ERROR_USER_CANCEL_SCAN) gbCancel = 1;
  if (has && !w->ScanError() && !gbCancel && error >= -1) {
    if (w->IDCardPageNumber() < 1) {
      const int result = w->RunIDCardDialog();
      TraceW(u"*** IDCARD DoModal() return %d", result);
      g_s.idcardFlag = result == 1;
      w->SetIDCardNextPage(result == 1);
      if (result == 1)
        w->PostScanCommand();
      else
        w->ResetIDCard();
    } else {
      g_s.idcardFlag = 0;
      w->ResetIDCard();
      w->SetIDCardNextPage(FALSE);
    }
  }
  if (gbCancel && has && w->IDCardPageNumber() < 1) {
    g_s.idcardFlag = 1;
    w->ResetIDCard();
    w->SetIDCardNextPage(FALSE);
  }
}

void BeforeGet(const CapabilityEntry& row) {
  IScanWindow* w = p_DsAss ? p_DsAss->Window() : nullptr;
  switch (row.capId) {
    case CAP_FEEDERLOADED:
      if (w) g_s.feederLoaded = w->QueryFeederLoaded() ? TRUE : FALSE;
      break;
    case CAP_DUPLEX: g_s.duplex = ModelHasDuplex() ? TWDX_2PASSDUPLEX : TWDX_1PASSDUPLEX; break;
    case CAP_SHOW_MERGE_SCAN_DIALOG_FLAG:
      if (g_bAppMode) MergeScanStep(w);
      break;
    case CAP_SHOW_IDCARD_SCAN_DIALOG_FLAG:
      if (g_bAppMode) IDCardStep(w);
      break;
    default: break;
  }
}

// ---- MSG_SET ------------------------------------------------------------------------------

// The application's container, locked, when it holds at least need bytes.
class AppContainer {
 public:
  explicit AppContainer(HGLOBAL h) : h_(h) {
    if (h_) {
      size_ = GlobalSize(h_);
      p_ = static_cast<const BYTE*>(GlobalLock(h_));
    }
  }
  ~AppContainer() {
    if (p_) GlobalUnlock(h_);
  }
  AppContainer(const AppContainer&) = delete;
  AppContainer& operator=(const AppContainer&) = delete;
  const BYTE* Holds(size_t need) const { return p_ && size_ >= need ? p_ : nullptr; }

 private:
  HGLOBAL h_;
  SIZE_T size_ = 0;
  const BYTE* p_ = nullptr;
};

// The application's item (in its wire form) as the current value, and what it sets; a value the
// row does not take is refused and stored nowhere, one it takes changed is stored as changed
// (TWRC_CHECKSTATUS).
TW_UINT16 StoreCurrent(CapabilityEntry& row, const BYTE* item, TW_UINT16* cc) {
  BYTE value[sizeof(StoredFrame) + sizeof(Str32)];
  ItemFromWire(row, item, value);
  TW_UINT16 rc = TWRC_SUCCESS;
  if (row.capId == ICAP_FRAMES) {
    rc = TakeFrame(TwLoad<StoredFrame>(value));
    if (rc == TWRC_FAILURE) return rc;
  } else {
    const void* stored = ValueToStore(row, value, &rc);
    if (!stored) return TWRC_FAILURE;
    std::memcpy(row.currentValue, stored, StoredSize(row.itemType));
    if (ApplyEffects(row) == TWRC_CHECKSTATUS) rc = TWRC_CHECKSTATUS;
  }
  *cc = TWCC_SUCCESS;
  return rc;
}

TW_UINT16 HandleSet(CapabilityEntry& row, const TW_CAPABILITY& cap, TW_UINT16* cc) {
  *cc = TWCC_BADVALUE;
  if (row.capId == CAP_SUPPORTEDCAPS) {
    *cc = TWCC_CAPBADOPERATION;  // the list is the source's own
    return TWRC_FAILURE;
  }
  const AppContainer c(static_cast<HGLOBAL>(TwLoad<TW_HANDLE>(reinterpret_cast<const BYTE*>(&cap) +
                                                                offsetof(TW_CAPABILITY, hContainer))));
  const BYTE* p = c.Holds(sizeof(TW_UINT16));
  if (!p) return TWRC_FAILURE;
  const TW_UINT16 type = TwLoad<TW_UINT16>(p);
  const size_t wire = WireSize(row.itemType);
  if (cap.ConType == TWON_ONEVALUE) {
    if (type != row.itemType) {
      // ICAP_BITDEPTH takes an item of another type for its windowless value.
      const BYTE* one = c.Holds(sizeof(TW_ONEVALUE));
      if (!one) return TWRC_FAILURE;
      const TW_UINT32 item = TwLoad<TW_UINT32>(one + offsetof(TW_ONEVALUE, Item));
      if (row.capId == ICAP_BITDEPTH) {
        const int low = item & 0xFF;
        gnNoUIColorMode = low == 0 ? 1 : low == 1 ? 8 : 24;
      }
      // CAP_FEEDERENABLED as another type than TWTY_BOOL is refused like any other row's: a
      // refusal leaves the source the scan will use, and the frame fitted to it, as they were.
      return TWRC_FAILURE;
    }
    p = c.Holds(offsetof(TW_ONEVALUE, Item) + wire);
    if (!p) return TWRC_FAILURE;
    return StoreCurrent(row, p + offsetof(TW_ONEVALUE, Item), cc);
  }
  if (cap.ConType == TWON_ENUMERATION && type == row.itemType) {
    p = c.Holds(offsetof(TW_ENUMERATION, ItemList));
    if (!p) return TWRC_FAILURE;
    const TW_UINT32 n = TwLoad<TW_UINT32>(p + offsetof(TW_ENUMERATION, NumItems));
    if (n == 0 || n > (SIZE_MAX - offsetof(TW_ENUMERATION, ItemList)) / wire) return TWRC_FAILURE;
    p = c.Holds(offsetof(TW_ENUMERATION, ItemList) + n * wire);
    if (!p) return TWRC_FAILURE;
    // The item at the current index becomes the current value, and what it sets, as a single
    // value would: the value reported as current is the one the scan takes.
    const TW_UINT32 current = TwLoad<TW_UINT32>(p + offsetof(TW_ENUMERATION, CurrentIndex));
    if (current >= n) return TWRC_FAILURE;
    return StoreCurrent(row, p + offsetof(TW_ENUMERATION, ItemList) + current * wire, cc);
  }
  return TWRC_FAILURE;
}

}  // namespace

bool ModelHasDuplex() { return !g_bIsPlatformL_RGB_RC8850ADN && (g_bIsPlatformL || g_bIsPlatformK); }

void ResetCapStores() {
  InitStores();
  g_glass = kLetterGlass;
  ClearCapTable();
  gnNoUIColorMode = 24, gnNoUIResolution = gnNoUIYResolution = 150, gnNoUIScanSize = 0, gnNoUIScanSource = 0;
  gnNoUIBrightness = 0, gnNoUILeft = gnNoUITop = 0, gnNoUIRight = kLetterGlass.width,
  gnNoUIBottom = kLetterGlass.length;
  g_bSkipScanAdjust = g_bAutoFeed = FALSE, g_nUnits = 0, gbCancel = 0;
}

void BuildCapTable() {
  // A frame is held within the glass of the model's paper sizes, which the scan window reads only
  // once it is made: the application sets its frame before.
  ReadModelFlags();
  ReadPaperSizeFlags();
  GetWindowlessExtentInch(kPaperSourceFlatbed, &g_glass.width, &g_glass.length);
  g_s.physWidth = g_glass.width, g_s.physHeight = g_glass.length;
  const float* res = kRes;
  TW_UINT32 resCount = Count(kRes);
  if (g_bZUL && g_bIsPlatformL) {
    res = kResZulL, resCount = Count(kResZulL);
  } else if (g_bZUL) {
    res = kResZul, resCount = Count(kResZul);
  }
  const TW_UINT32 duplexOps = ModelHasDuplex() ? kAll : kRead;
  Stores& s = g_s;
  const CapabilityEntry rows[] = {
      {CAP_SUPPORTEDCAPS, TWTY_UINT16, TWON_ARRAY, TWON_ARRAY, kRead, kSupportedCount, kSupportedCaps,
       kSupportedCount, kSupportedCaps, kSupportedCount, s.supported, 0, nullptr},
      Row(CAP_FEEDERENABLED, TWTY_BOOL, TWON_ONEVALUE, kAll, 1, &kBoolFalse, &kBoolFalse, &s.feederEnabled),
      Row(ICAP_XFERMECH, TWTY_UINT16, TWON_ENUMERATION, kAll, Count(kXferMechs), kXferMechs, &kZero16, &s.xferMech),
      Row(ICAP_PIXELFLAVOR, TWTY_UINT16, TWON_ENUMERATION, kAll, Count(kFlavors), kFlavors, &kZero16, &s.flavor),
      Row(ICAP_PLANARCHUNKY, TWTY_UINT16, TWON_ENUMERATION, kRead, Count(kPlanar), kPlanar, &kZero16, &s.planar),
      Row(ICAP_COMPRESSION, TWTY_UINT16, TWON_ENUMERATION, kAll, Count(kCompression), kCompression, &kZero16,
          &s.compression),
      Row(ICAP_MINIMUMWIDTH, TWTY_FIX32, TWON_ONEVALUE, kRead, 1, &kMinSize, &kMinSize, &s.minWidth),
      Row(ICAP_MINIMUMHEIGHT, TWTY_FIX32, TWON_ONEVALUE, kRead, 1, &kMinSize, &kMinSize, &s.minHeight),
      Row(ICAP_PHYSICALWIDTH, TWTY_FIX32, TWON_ONEVALUE, kRead, 1, &g_glass.width, &g_glass.width, &s.physWidth),
      Row(ICAP_PHYSICALHEIGHT, TWTY_FIX32, TWON_ONEVALUE, kRead, 1, &g_glass.length, &g_glass.length,
          &s.physHeight),
      Row(ICAP_UNITS, TWTY_UINT16, TWON_ENUMERATION, kAll, Count(kUnits), kUnits, &kZero16, &s.units),
      Row(CAP_DEVICEONLINE, TWTY_BOOL, TWON_ONEVALUE, kRead, 1, &kBoolTrue, &kBoolTrue, &s.deviceOnline),
      Row(CAP_AUTOFEED, TWTY_BOOL, TWON_ONEVALUE, kRead | TWQC_SET, 1, &kBoolFalse, &kBoolFalse, &s.autoFeed),
      Row(CAP_FEEDERLOADED, TWTY_BOOL, TWON_ONEVALUE, kRead, 1, &kBoolFalse, &kBoolFalse, &s.feederLoaded),
      Row(ICAP_AUTOBRIGHT, TWTY_BOOL, TWON_ONEVALUE, kAll, 1, &kBoolFalse, &kBoolFalse, &s.autoBright),
      Row(ICAP_BRIGHTNESS, TWTY_FIX32, TWON_RANGE, kAll, 3, kBrightnessRange, &kZeroF, &s.brightness),
      Row(ICAP_CONTRAST, TWTY_FIX32, TWON_RANGE, kAll, 3, kBrightnessRange, &kZeroF, &s.contrast),
      Row(ICAP_HIGHLIGHT, TWTY_FIX32, TWON_RANGE, kAll, 3, kByteRange, &k128, &s.highlight),
      Row(ICAP_ORIENTATION, TWTY_UINT16, TWON_ENUMERATION, kAll, Count(kOrientations), kOrientations, &kZero16,
          &s.orientation),
      Row(ICAP_SHADOW, TWTY_FIX32, TWON_RANGE, kAll, 3, kByteRange, &k128, &s.shadow),
      Row(ICAP_XSCALING, TWTY_FIX32, TWON_ENUMERATION, kAll, 1, &k100, &k100, &s.scaling),
      Row(ICAP_YSCALING, TWTY_FIX32, TWON_ENUMERATION, kAll, 1, &k100, &k100, &s.scaling),
      Row(ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, kAll, 1, &kBitDepth1, &kBitDepth1, &s.bitDepth1),
      Row(ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, kAll, 1, &kBitDepth8, &kBitDepth8, &s.bitDepth8),
      Row(ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, kAll, 1, &kBitDepth24, &kBitDepth24, &s.bitDepth24),
      Row(ICAP_PIXELTYPE, TWTY_UINT16, TWON_ENUMERATION, kAll, Count(kPixelTypes), kPixelTypes, &kTwo16,
          &s.pixelType),
      Row(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TWON_ENUMERATION, kAll, Count(kReductions), kReductions, &kZero16,
          &s.reduction),
      Row(ICAP_BITORDER, TWTY_UINT16, TWON_ENUMERATION, kRead, Count(kBitOrders), kBitOrders, &kOne16, &s.bitOrder),
      Row(ICAP_THRESHOLD, TWTY_FIX32, TWON_RANGE, kAll, 3, kByteRange, &k128, &s.threshold),
      Row(ICAP_HALFTONES, TWTY_STR32, TWON_ENUMERATION, kAll, Count(kHalftones), kHalftones, kHalftones[0],
          s.halftone),
      Row(ICAP_FRAMES, TWTY_FRAME, TWON_ONEVALUE, kAll, Count(kFrames), kFrames, &kFrameDefault, &s.frame),
      Row(ICAP_MAXFRAMES, TWTY_UINT16, TWON_ONEVALUE, kRead, 1, &kOne16, &kOne16, &s.maxFrames),
      Row(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWON_ENUMERATION, kAll, Count(kSizes), kSizes, &kZero16, &s.sizes),
      Row(ICAP_XNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, kRead, 1, &k150, &k150, &s.xNative),
      Row(ICAP_YNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, kRead, 1, &k150, &k150, &s.yNative),
      Row(ICAP_XRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, kAll, resCount, res, &k150, &s.xRes),
      Row(ICAP_YRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, kAll, resCount, res, &k150, &s.yRes),
      Row(CAP_XFERCOUNT, TWTY_INT16, TWON_ONEVALUE, kAll, Count(kXferCounts), kXferCounts, &kXferCountDefault,
          &s.xferCount),
      Row(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWON_ENUMERATION, kAll, Count(kFileFormats), kFileFormats, &kTwo16,
          &s.imageFileFormat),
      Row(ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, TWON_ONEVALUE, kAll, 1, &kBoolTrue, &kBoolTrue, &s.undefinedSize),
      Row(CAP_INDICATORS, TWTY_BOOL, TWON_ONEVALUE, kAll, 1, &kBoolTrue, &kBoolTrue, &s.indicators),
      Row(CAP_UICONTROLLABLE, TWTY_BOOL, TWON_ONEVALUE, kRead, 1, &kBoolTrue, &kBoolTrue, &s.uiControllable),
      Row(CAP_APP_MODE, TWTY_BOOL, TWON_ONEVALUE, kAll, 1, &kBoolFalse, &kBoolFalse, &s.appMode),
      Row(CAP_SKIP_SCAN_ADJUST, TWTY_BOOL, TWON_ONEVALUE, kAll, 1, &kBoolFalse, &kBoolFalse, &s.skipAdjust),
      Row(CAP_DUPLEXENABLED, TWTY_BOOL, TWON_ONEVALUE, duplexOps, 1, &kBoolFalse, &kBoolFalse, &s.duplexEnabled),
      Row(CAP_DUPLEX, TWTY_UINT16, TWON_ONEVALUE, kRead, 1, &kOne16, &kOne16, &s.duplex),
      Row(CAP_SHOW_MERGE_SCAN_DIALOG_FLAG, TWTY_BOOL, TWON_ONEVALUE, TWQC_GET, 1, &kBoolFalse, &kBoolFalse,
          &s.mergeFlag),
      Row(CAP_SHOW_IDCARD_SCAN_DIALOG_FLAG, TWTY_BOOL, TWON_ONEVALUE, TWQC_GET, 1, &kBoolFalse, &kBoolFalse,
          &s.idcardFlag),
  };
  static_assert(sizeof(rows) / sizeof(rows[0]) == 48);
  ClearCapTable();
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) g_CapTable[i] = rows[i];
}

void ClearCapTable() {
  for (CapabilityEntry& row : g_CapTable) {
    if (row.reserved) GlobalFree(static_cast<HGLOBAL>(row.reserved));
    row = {};
  }
}

TW_UINT16 HandleCapMessage(DsTriplet* triplet, TW_UINT16* cc) {
  *cc = TWCC_CAPUNSUPPORTED;
  TW_UINT16 rc = TWRC_FAILURE;
  auto* cap = static_cast<TW_CAPABILITY*>(triplet->pData);
  CapabilityEntry* row = FindRow(cap->Cap);
  auto need = [&](TW_UINT32 bit) {
    if (row->ops & bit) return true;
    *cc = TWCC_CAPBADOPERATION;
    return false;
  };
  auto answered = [&](bool ok) {
    *cc = ok ? TWCC_SUCCESS : TWCC_LOWMEMORY;
    return ok ? TWRC_SUCCESS : TWRC_FAILURE;
  };
  if (row) {
    switch (triplet->MSG) {
      case MSG_GET:
        if (!need(TWQC_GET)) break;
        BeforeGet(*row);
        rc = answered(AnswerGet(cap, *row));
        if (row->capId == ICAP_PIXELFLAVOR && g_bPhotoshopHost && p_DsAss && p_DsAss->Window())
          p_DsAss->Window()->MarkEndScanOnActivate();
        break;
      case MSG_GETCURRENT:
        if (need(TWQC_GETCURRENT)) rc = answered(AnswerValue(cap, *row, row->currentCount, row->currentValue));
        break;
      case MSG_GETDEFAULT:
        if (need(TWQC_GETDEFAULT)) rc = answered(AnswerValue(cap, *row, row->defaultCount, row->defaultValue));
        break;
      case MSG_SET: rc = HandleSet(*row, *cap, cc); break;
      case MSG_RESET:
        if (!need(TWQC_RESET)) break;
        ResetRow(*row);
        rc = answered(AnswerValue(cap, *row, row->defaultCount, row->defaultValue));
        break;
      case MSG_QUERYSUPPORT: rc = answered(AnswerUInt32(cap, row->ops)); break;
      default: break;
    }
  }
  // Applications of protocol 1.5 and older know no condition codes above TWCC_BADDEST.
  if (rc != TWRC_SUCCESS && *cc > TWCC_BADDEST && p_DsAss) {
    const TW_IDENTITY& app = p_DsAss->Application();
    if (app.ProtocolMajor <= 1 && app.ProtocolMinor <= 5) *cc = TWCC_BADCAP;
  }
  return rc;
}

TW_UINT16 SetImageLayout(TW_IMAGELAYOUT* layout) {
  const TW_FRAME w = TwLoad<TW_FRAME>(&layout->Frame);
  // The frame of no size at the origin, which MSG_GET answers outside the office hosts, asks for
  // no frame: set back as it came, it changes nothing.
  const TW_FRAME none = {};
  if (std::memcmp(&w, &none, sizeof w) == 0) return TWRC_SUCCESS;
  const StoredFrame asked = {LengthFromFix32(w.Top), LengthFromFix32(w.Left), LengthFromFix32(w.Right),
                             LengthFromFix32(w.Bottom)};
  const TW_UINT16 rc = TakeFrame(asked);
  if (rc == TWRC_FAILURE) return rc;
  const StoredFrame& f = g_s.frame;
  TraceW(u"DsAssistor::SetImageLayout(): gnNoUILeft = %f, gnNoUITop = %f, gnNoUIRight = %f, gnNoUIBottom = %f\r\n",
         f.left, f.top, f.right, f.bottom);
  if (rc == TWRC_CHECKSTATUS) {
    // The caller's layout then holds the frame that is used, in the current units: in pixels as it
    // reads (an edge within the conversion's hair of a pixel comes back as that pixel); otherwise
    // the edges kept stay as they came.
    const TW_FRAME read = FrameToWire(f);
    TW_FRAME used = w;
    if (g_nUnits == TWUN_PIXELS) {
      used = read;
    } else {
      if (f.left != asked.left) used.Left = read.Left;
      if (f.top != asked.top) used.Top = read.Top;
      if (f.right != asked.right) used.Right = read.Right;
      if (f.bottom != asked.bottom) used.Bottom = read.Bottom;
    }
    TwStore(&layout->Frame, used);
  }
  return rc;
}

TW_FIX32 InchesInUnits(float inches) { return LengthToFix32(inches); }

int ApplicationXferLimit() { return g_s.xferCount > 0 ? g_s.xferCount : 0; }

bool IndicatorsWanted() { return g_s.indicators != FALSE; }
