// NewUIParameter: every scan and image setting of the data source in one record. It is saved byte
// for byte in the settings files and handed by value to the image-effect library, so its layout
// is a fixed binary format: 652 bytes, little-endian, no padding, every integer signed 32-bit.
#pragma once

#include <windows.h>

#include <cstddef>

#pragma pack(push, 1)

// The basic page's settings.
struct BasicSetting {
  int iSource;        // 0 flatbed, 1 feeder, 2 feeder both sides, 3 feeder (windowless scans), 4 automatic
  int iColorMode;     // 0 black and white, 1 grey, 2 colour (the TWAIN pixel types)
  int iResolution;    // index into the current resolution list (at most 12 entries)
  int iScanSize;      // index into the source's paper list; the list's length is the custom area
  int iManualDuplex;  // 1: manual duplex (APP mode, feeder)
  int iHorizontal;    // 1: horizontal scan
  int iAutoCrop;      // 1: automatic crop
  int iMergeScan;     // the merge-scan radio
  int iIDCardScan;    // the ID-card radio
};

// The advanced page's and the adjustment dialogs' settings.
struct AdvancedSetting {
  int iBright[4];    // -100..100; master, then the three colour channels
  int iContrast[4];  // -100..100, same channels
  int iCurve[4];     // tone-curve preset per channel
  int iGamma;        // gamma times ten, 1..99
  int iThreshold;    // black-and-white threshold 0..255
  int iDescreen;     // index into the descreen list
  int iFadeCorrect;  // index into the fading-correction list
  int iRotate;       // 0 none, 1 and 2 the quarter turns, 3 the half turn
  int iDeskew;       // 1: automatic deskew
  int iHalftone;     // 1: halftoning instead of the threshold
  int iFillHole;     // 1: punch-hole filling
  int leftLen;       // fill-hole margins in tenths of a millimetre, 15..500
  int rightLen;
  int topLen;
  int bottomLen;
};

struct NewUIParameter {
  int iPortType;              // 0 USB, 1 network address from the search list, 2 typed address
  char szSearchAddress[256];  // ANSI, NUL-terminated, zero-filled
  char szManualAddress[256];  // ANSI, NUL-terminated, zero-filled
  BasicSetting basicsetting;
  AdvancedSetting advancedsetting;
  int iUnit;  // 0 inch, 1 millimetre, 2 pixel
};

#pragma pack(pop)

static_assert(sizeof(BasicSetting) == 36);
static_assert(sizeof(AdvancedSetting) == 96);
static_assert(sizeof(NewUIParameter) == 652);
static_assert(offsetof(NewUIParameter, iPortType) == 0);
static_assert(offsetof(NewUIParameter, szSearchAddress) == 4);
static_assert(offsetof(NewUIParameter, szManualAddress) == 260);
static_assert(offsetof(NewUIParameter, basicsetting) == 516);
static_assert(offsetof(NewUIParameter, basicsetting.iSource) == 516);
static_assert(offsetof(NewUIParameter, basicsetting.iColorMode) == 520);
static_assert(offsetof(NewUIParameter, basicsetting.iResolution) == 524);
static_assert(offsetof(NewUIParameter, basicsetting.iScanSize) == 528);
static_assert(offsetof(NewUIParameter, basicsetting.iManualDuplex) == 532);
static_assert(offsetof(NewUIParameter, basicsetting.iHorizontal) == 536);
static_assert(offsetof(NewUIParameter, basicsetting.iAutoCrop) == 540);
static_assert(offsetof(NewUIParameter, basicsetting.iMergeScan) == 544);
static_assert(offsetof(NewUIParameter, basicsetting.iIDCardScan) == 548);
static_assert(offsetof(NewUIParameter, advancedsetting) == 552);
static_assert(offsetof(NewUIParameter, advancedsetting.iBright) == 552);
static_assert(offsetof(NewUIParameter, advancedsetting.iContrast) == 568);
static_assert(offsetof(NewUIParameter, advancedsetting.iCurve) == 584);
static_assert(offsetof(NewUIParameter, advancedsetting.iGamma) == 600);
static_assert(offsetof(NewUIParameter, advancedsetting.iThreshold) == 604);
static_assert(offsetof(NewUIParameter, advancedsetting.iDescreen) == 608);
static_assert(offsetof(NewUIParameter, advancedsetting.iFadeCorrect) == 612);
static_assert(offsetof(NewUIParameter, advancedsetting.iRotate) == 616);
static_assert(offsetof(NewUIParameter, advancedsetting.iDeskew) == 620);
static_assert(offsetof(NewUIParameter, advancedsetting.iHalftone) == 624);
static_assert(offsetof(NewUIParameter, advancedsetting.iFillHole) == 628);
static_assert(offsetof(NewUIParameter, advancedsetting.leftLen) == 632);
static_assert(offsetof(NewUIParameter, advancedsetting.rightLen) == 636);
static_assert(offsetof(NewUIParameter, advancedsetting.topLen) == 640);
static_assert(offsetof(NewUIParameter, advancedsetting.bottomLen) == 644);
static_assert(offsetof(NewUIParameter, iUnit) == 648);

// The highest values of the fields used as indexes.
inline constexpr int kMaxPortType = 2;
inline constexpr int kMaxSource = 4;
inline constexpr int kMaxColorMode = 2;
inline constexpr int kMaxResolutionIndex = 11;  // the resolution table holds at most 12 entries
// The longest paper list (the automatic source of an A3 Plus model, 12 entries) has its custom
// area at index 12; no source's list reaches further.
inline constexpr int kMaxScanSizeIndex = 12;
inline constexpr int kMaxRotate = 3;
inline constexpr int kMaxUnit = 2;

// The window's default record (also what both restore-defaults buttons write), by the model flags.
void GetDefaultUIParameter(NewUIParameter* param);

// Makes a record read from a file safe to use: each field used as an index that lies outside its
// range takes the default record's value, the source is the glass on a model without a feeder,
// and both addresses end within their 256 bytes.
void BoundLoadedUIParameter(NewUIParameter* param);
