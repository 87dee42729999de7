// The capability table: one row per capability with its item type, containers, operations and
// value stores, built at MSG_OPENDS and cleared at MSG_CLOSEDS. The stores are set back to a
// freshly loaded module's values at each MSG_OPENDS, so a session finds nothing of an earlier one,
// whether or not the module was unloaded between them. A few capabilities feed the windowless
// scan values and the mode flags below.
#pragma once

#include <twain.h>

struct DsTriplet;

struct CapabilityEntry {
  TW_UINT16 capId;
  TW_UINT16 itemType;
  TW_UINT16 getCon;    // container of MSG_GET
  TW_UINT16 valueCon;  // container of MSG_GETCURRENT, MSG_GETDEFAULT and MSG_RESET
  TW_UINT32 ops;       // TWQC_ bits
  TW_UINT32 allowedCount;
  const void* allowed;
  TW_UINT32 defaultCount;
  const void* defaultValue;
  TW_UINT32 currentCount;
  void* currentValue;
  TW_UINT32 reservedCount;
  void* reserved;
};

inline constexpr int kCapTableRows = 51;
extern CapabilityEntry g_CapTable[kCapTableRows];

// The custom capabilities of the maker's scanning application.
#define CAP_APP_MODE 0x8123
#define CAP_SKIP_SCAN_ADJUST 0x8124
#define CAP_SHOW_MERGE_SCAN_DIALOG_FLAG 0x8125
#define CAP_SHOW_IDCARD_SCAN_DIALOG_FLAG 0x8126

// Windowless scan values (inches for the area) and mode flags.
extern int gnNoUIColorMode;  // 1, 8 or 24 bits
extern int gnNoUIResolution;
extern int gnNoUIYResolution;
extern int gnNoUIScanSize;    // TWSS_ value
extern int gnNoUIScanSource;  // 0 flatbed, 1 feeder, 2 feeder both sides
extern int gnNoUIBrightness;
extern float gnNoUILeft, gnNoUITop, gnNoUIRight, gnNoUIBottom;
extern BOOL g_bSkipScanAdjust;
extern BOOL g_bAutoFeed;
extern int g_nUnits;

void BuildCapTable();
void ClearCapTable();
// The whole negotiation of one DAT_CAPABILITY call; *cc receives the condition code.
TW_UINT16 HandleCapMessage(DsTriplet* triplet, TW_UINT16* cc);
// The area a scan without a window takes is the current frame, which ICAP_FRAMES reads at every
// moment. It derives from the application's last word on the area: a frame (ICAP_FRAMES,
// DAT_IMAGELAYOUT MSG_SET), after which ICAP_SUPPORTEDSIZES reads TWSS_NONE, or a size code
// (ICAP_SUPPORTEDSIZES), whose paper at the origin becomes the frame. It is fitted to the source
// the scan will use, and fitted again from what was asked whenever the application switches the
// source (CAP_FEEDERENABLED, CAP_DUPLEXENABLED).
//
// DAT_IMAGELAYOUT MSG_SET: the layout's frame (in the units of ICAP_UNITS) is taken as ICAP_FRAMES
// takes it; when it was changed (fitted to the source, or put on the pixel grid), TWRC_CHECKSTATUS
// and the layout then holds the frame used. A frame the source cannot take is refused with
// TWRC_FAILURE and changes nothing. The frame of no size at the origin (what MSG_GET answers
// outside the office hosts) asks for none: TWRC_SUCCESS, nothing changed.
TW_UINT16 SetImageLayout(TW_IMAGELAYOUT* layout);
// A length in inches as the application reads it: in the units of ICAP_UNITS, pixels counted at
// the scan's resolution.
TW_FIX32 InchesInUnits(float inches);
// The images a batch hands over at most, as CAP_XFERCOUNT stands: a count of 1 or more, or 0 for
// its default -1 (any number): the batch then ends when the feeder has no further page.
int ApplicationXferLimit();
// Whether the model has a duplex feeder.
bool ModelHasDuplex();
// The stores back at their values of a freshly loaded module.
void ResetCapStores();

// CAP_INDICATORS: whether the application lets the source show its progress and error boxes
// during a scan without the window.
bool IndicatorsWanted();
