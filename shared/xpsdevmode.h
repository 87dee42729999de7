// XPSDEVMODE: the print settings record of the whole print path. The public DEVMODE (220 bytes)
// followed directly by the driver's private part OEMDEV (5,388 bytes), 5,608 bytes in all.
//
// The layout is persisted (printer data, favourites, the per-user settings file, every job's
// DEVMODE), so neither the size nor any offset below may ever change. All values are
// little-endian; text fields are UTF-16 and end at a zero character inside the field. A text field
// that holds no zero is read as empty (FieldTextLen), never past its end. Bytes that no field
// covers are zero in a record built by the defaults and are carried unchanged otherwise.
//
// Every field lies at its natural alignment, so the compiler adds no padding: the asserts below
// pin the size and the offset of every field.
#pragma once

#include <windef.h>
#include <wingdi.h>

#include <cstddef>

// Header values that every record of this driver carries.
#define XPSDM_SPEC_VERSION 0x0401
#define XPSDM_DRIVER_VERSION 0x0600
#define XPSDM_PUBLIC_SIZE 220
#define XPSDM_PRIVATE_SIZE 5388
#define XPSDM_SIZE (XPSDM_PUBLIC_SIZE + XPSDM_PRIVATE_SIZE)
#define XPSDM_DEFAULT_FIELDS 0x0200BF0FL

// OEMDEV begins with this tag, the bytes "CIDG"; without it a record has no valid private part.
#define OEMDEV_TAG 0x47444943UL

// Custom papers: their ids in dmPaperSize, and the slots the private part holds.
#define CUSTOM_PAPER_FIRST_ID 288
#define CUSTOM_PAPER_LAST_ID 319
#define CUSTOM_PAPER_SLOTS 20

// The watermark record (832 bytes at OEMDEV offset 2200). It is also stored whole by the
// watermark store and returned to the UI by the driver at print time.
struct WatermarkData {
  WORD PageWMIndex;            // 0 no watermark, else the number of the chosen watermark (0..32)
  WORD PageWMFlag;             // 2 bitmap watermark, any other value text watermark
  WCHAR PageWMName[33];        // at most 32 characters
  WCHAR PageWMText[65];        // at most 64 characters
  WCHAR PageWMTypeface[32];    // at most 31 characters
  WCHAR PageWMFileName[260];   // bitmap path, at most 259 characters
  WORD PageWMSize;             // text size in points, 6..600
  WORD PageWMBold;             // font style bit 1
  WORD PageWMItalic;           // font style bit 2
  WORD PageWMTransparent;      // bitmap drawn transparently (AND) instead of copied
  WORD PageWMBorder;           // 0 none, 1 rounded, 2 rectangle
  SHORT PageWMAngle;           // degrees, -90..90
  WORD PageWMScale;            // bitmap scale in percent, 0..1000
  WORD PageWMPosition;         // 0..10; 10 = custom position from PageWMOffsetX/Y
  WORD PageWMRepeat;           // repeat over the whole page
  WORD Reserved802;
  DWORD PageWMColor;           // text colour, 0x00BBGGRR
  WORD Reserved808;            // 0..7
  WORD PageWMOffsetX;          // custom position, percent of the free width (50 centre)
  WORD PageWMOffsetY;          // custom position, percent of the free height
  SHORT PageWMDarkness;        // 0..3
  WORD PageWMStamp;            // append document elements to the text
  WORD PageWMStampDate;
  WORD PageWMStampTime;
  WORD PageWMStampPageNumber;
  WORD PageWMStampPrinter;
  WORD PageWMStampComputer;
  WORD PageWMStampUser;
  WORD Reserved830;
};

// One custom paper (72 bytes). The private part holds 20 of them; the per-user custom paper
// store keeps records of the same layout.
struct CustomPaperRecord {
  WORD Width;                  // 600-dpi dots, 1800..5100
  WORD Height;                 // 600-dpi dots, 3000..8400
  WCHAR Name[26];              // at most 24 characters
  DWORD PaperId;               // the id dmPaperSize carries (288..319); only the low 16 bits count
  DWORD Unit;                  // unit the paper was defined in: 1 millimetres, 2 inches
  float WidthExact;            // width and height in dots before rounding
  float HeightExact;
};

// The source-trace data (80 bytes at OEMDEV offset 5118), returned whole by the driver as
// TraceMarkData.
struct TraceMarkData {
  WCHAR TraceText[36];         // adapter address or the user's trace text
  WORD QROpen;                 // mark on
  WORD QRLocation;             // mark position 0..3
  WORD QRTrackContent;         // 0 adapter address and time, else the stored text
  WORD TraceNotice;            // notice at the start of each document
};

// The private part. Field names are the text keys of the feature item table where a field has one
// (spelling included), else the option names without their prefix.
struct OEMDEV {
  DWORD Tag;                   // OEMDEV_TAG
  WORD ColorMode;              // 1, 2
  WORD Duplex;                 // extended duplex value 1..5, taken with dmDuplex 4 or 5
  WORD DuplexIndex;            // 0..2
  WORD ReversePrint;           // option_Opposite
  BYTE Reserved12[256];
  WORD FinessMode;
  WORD Reserved270;
  LONG OutputSize;             // output paper id for scaling
  LONG ScaleFlag;              // 0..2
  LONG ScaleRadio;             // 25..400 percent
  WORD MultipleUp;             // pages-per-sheet code 1..23
  WORD PageOrder;
  WORD PageBorder;
  WORD MixedOrient;
  WORD PosterPrint;
  WORD PosterType;
  WORD CropMarks;
  WORD SourceTray;
  WORD Rotate;
  WORD FeedOrient;             // 1, 2
  WORD ManualDuplex;
  WORD Mismatch;
  WORD BookletPrint;
  WORD BookletBinding;
  WORD BookletSubsets;         // 0..2
  WORD BookletSheets;          // sheets per subset 1..50
  WORD BookletGutter;
  WORD BookletAutoFit;
  WORD BookletMargin;          // 0..1181
  WORD BookletPrintCover;
  WORD BookletPrintOnCoverOutside;
  WORD BoookletPrintOnBackCoverOutside;
  WORD BookletPrintOnCoverInside;
  WORD BoookletPrintOnBackCoverInside;
  WORD BookletCoverType;       // 0..266
  WORD BookletCoverSource;     // 0..266
  WORD ImageShift;
  WORD MarginsAutoFit;
  WORD Side;                   // 0..1181
  WORD Side2;
  WORD PrintPosition;
  WORD AdjustPrintPosition;
  SHORT LeftRight;             // -1181..1181
  SHORT UpDown;
  WCHAR FavoriteName[256];     // at most 255 characters
  WORD FavoriteIndex;          // 0..29
  WORD PrintMode;              // option_resolution 0..2
  WORD ImageType[2];           // one four-byte feature item; 0..2 and 0..3
  WORD ApplyElements;
  WORD DocumentElement;
  SHORT Brightness[4];         // each -100..100
  SHORT Constrast[4];
  SHORT Saturation[4];
  WORD AdjustBalance;
  WORD TargetColor;
  SHORT Highlights[4];         // each -3..3
  SHORT Midtones[4];
  SHORT Shadows[4];
  WORD Profile;
  WORD ColorTemperature;
  WORD GammaCorrection;
  WORD ImageInputIndex;
  WCHAR Monitor[256];          // monitor profile name
  WCHAR InputImage[256];       // input image profile name
  WORD ScreenType;
  WORD TonerSavingMode;
  WORD sDensityMode;
  WORD Rotate180;
  WORD Mirror;
  WORD Thickness;              // 0..4
  WORD Negative;
  BYTE Reserved1974[186];
  WORD sRGB;
  WORD sRGBBright;
  WORD sRGBContrast;
  WORD sRGBSaturation;
  BYTE Reserved2168[14];
  WORD sBlance;
  WORD sBlCyan;
  WORD sBlMagenta;
  WORD sBlYellow;
  WORD sBlBlack;
  WORD Reserved2192;
  WORD printmodetype;
  WORD FirstPageOnly;
  WORD Reserved2198;
  struct WatermarkData Watermark;  // feature key "WatermarkData"
  BYTE Reserved3032[4];
  WORD OverlayFlag;
  WCHAR OverlayFileName[260];
  WORD Reserved3558;
  CustomPaperRecord CustomPaperSize[CUSTOM_PAPER_SLOTS];
  LONG UseSoftFont;            // 0, 1
  LONG SoftFontBMP;            // 0, 1
  BYTE Reserved5008[8];
  WORD BlackText;
  WORD ColourMatchOn;          // picked-colour setting on
  DWORD ColourMatchScreenColour;  // picked colours 1..3, 0x00BBGGRR
  DWORD ColourMatchSpareColour;
  DWORD ColourMatchPatchColour;
  LONG ColourMatchPatch;       // picked-colour value 0..120
  WORD ExtraText1On;
  WCHAR ExtraText1[36];
  WORD ExtraFlag;
  BYTE Reserved5112[4];
  WORD ColourLockFlag;         // trace-text flag
  TraceMarkData Trace;
  WORD ExtraText3On;
  WCHAR ExtraText3[36];
  BYTE Reserved5272[112];
  WORD ZeroMargin;
  WORD Reserved5386;
};

struct XPSDEVMODE {
  DEVMODEW dm;
  OEMDEV oem;
};

// Length of a text field: the characters before its first zero, or 0 (empty) when the field holds
// no zero at all. Every read of a text field of the record goes through this bound.
template <size_t N>
inline size_t FieldTextLen(const WCHAR (&field)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (field[i] == 0) return i;
  return 0;
}

static_assert(sizeof(WatermarkData) == 832);
static_assert(sizeof(CustomPaperRecord) == 72);
static_assert(sizeof(TraceMarkData) == 80);
static_assert(sizeof(OEMDEV) == XPSDM_PRIVATE_SIZE);
static_assert(sizeof(XPSDEVMODE) == XPSDM_SIZE && offsetof(XPSDEVMODE, oem) == XPSDM_PUBLIC_SIZE);

#define XPSDM_AT(type, field, off) static_assert(offsetof(type, field) == (off), #type "." #field)
XPSDM_AT(WatermarkData, PageWMFlag, 2);
XPSDM_AT(WatermarkData, PageWMName, 4);
XPSDM_AT(WatermarkData, PageWMText, 70);
XPSDM_AT(WatermarkData, PageWMTypeface, 200);
XPSDM_AT(WatermarkData, PageWMFileName, 264);
XPSDM_AT(WatermarkData, PageWMSize, 784);
XPSDM_AT(WatermarkData, PageWMBold, 786);
XPSDM_AT(WatermarkData, PageWMItalic, 788);
XPSDM_AT(WatermarkData, PageWMTransparent, 790);
XPSDM_AT(WatermarkData, PageWMBorder, 792);
XPSDM_AT(WatermarkData, PageWMAngle, 794);
XPSDM_AT(WatermarkData, PageWMScale, 796);
XPSDM_AT(WatermarkData, PageWMPosition, 798);
XPSDM_AT(WatermarkData, PageWMRepeat, 800);
XPSDM_AT(WatermarkData, PageWMColor, 804);
XPSDM_AT(WatermarkData, Reserved808, 808);
XPSDM_AT(WatermarkData, PageWMOffsetX, 810);
XPSDM_AT(WatermarkData, PageWMOffsetY, 812);
XPSDM_AT(WatermarkData, PageWMDarkness, 814);
XPSDM_AT(WatermarkData, PageWMStamp, 816);
XPSDM_AT(WatermarkData, PageWMStampDate, 818);
XPSDM_AT(WatermarkData, PageWMStampTime, 820);
XPSDM_AT(WatermarkData, PageWMStampPageNumber, 822);
XPSDM_AT(WatermarkData, PageWMStampPrinter, 824);
XPSDM_AT(WatermarkData, PageWMStampComputer, 826);
XPSDM_AT(WatermarkData, PageWMStampUser, 828);
XPSDM_AT(WatermarkData, Reserved830, 830);

XPSDM_AT(CustomPaperRecord, Height, 2);
XPSDM_AT(CustomPaperRecord, Name, 4);
XPSDM_AT(CustomPaperRecord, PaperId, 56);
XPSDM_AT(CustomPaperRecord, Unit, 60);
XPSDM_AT(CustomPaperRecord, WidthExact, 64);
XPSDM_AT(CustomPaperRecord, HeightExact, 68);

XPSDM_AT(TraceMarkData, QROpen, 72);
XPSDM_AT(TraceMarkData, QRLocation, 74);
XPSDM_AT(TraceMarkData, QRTrackContent, 76);
XPSDM_AT(TraceMarkData, TraceNotice, 78);

XPSDM_AT(OEMDEV, ColorMode, 4);
XPSDM_AT(OEMDEV, Duplex, 6);
XPSDM_AT(OEMDEV, DuplexIndex, 8);
XPSDM_AT(OEMDEV, ReversePrint, 10);
XPSDM_AT(OEMDEV, FinessMode, 268);
XPSDM_AT(OEMDEV, OutputSize, 272);
XPSDM_AT(OEMDEV, ScaleFlag, 276);
XPSDM_AT(OEMDEV, ScaleRadio, 280);
XPSDM_AT(OEMDEV, MultipleUp, 284);
XPSDM_AT(OEMDEV, PageOrder, 286);
XPSDM_AT(OEMDEV, PageBorder, 288);
XPSDM_AT(OEMDEV, MixedOrient, 290);
XPSDM_AT(OEMDEV, PosterPrint, 292);
XPSDM_AT(OEMDEV, PosterType, 294);
XPSDM_AT(OEMDEV, CropMarks, 296);
XPSDM_AT(OEMDEV, SourceTray, 298);
XPSDM_AT(OEMDEV, Rotate, 300);
XPSDM_AT(OEMDEV, FeedOrient, 302);
XPSDM_AT(OEMDEV, ManualDuplex, 304);
XPSDM_AT(OEMDEV, Mismatch, 306);
XPSDM_AT(OEMDEV, BookletPrint, 308);
XPSDM_AT(OEMDEV, BookletBinding, 310);
XPSDM_AT(OEMDEV, BookletSubsets, 312);
XPSDM_AT(OEMDEV, BookletSheets, 314);
XPSDM_AT(OEMDEV, BookletGutter, 316);
XPSDM_AT(OEMDEV, BookletAutoFit, 318);
XPSDM_AT(OEMDEV, BookletMargin, 320);
XPSDM_AT(OEMDEV, BookletPrintCover, 322);
XPSDM_AT(OEMDEV, BookletPrintOnCoverOutside, 324);
XPSDM_AT(OEMDEV, BoookletPrintOnBackCoverOutside, 326);
XPSDM_AT(OEMDEV, BookletPrintOnCoverInside, 328);
XPSDM_AT(OEMDEV, BoookletPrintOnBackCoverInside, 330);
XPSDM_AT(OEMDEV, BookletCoverType, 332);
XPSDM_AT(OEMDEV, BookletCoverSource, 334);
XPSDM_AT(OEMDEV, ImageShift, 336);
XPSDM_AT(OEMDEV, MarginsAutoFit, 338);
XPSDM_AT(OEMDEV, Side, 340);
XPSDM_AT(OEMDEV, Side2, 342);
XPSDM_AT(OEMDEV, PrintPosition, 344);
XPSDM_AT(OEMDEV, AdjustPrintPosition, 346);
XPSDM_AT(OEMDEV, LeftRight, 348);
XPSDM_AT(OEMDEV, UpDown, 350);
XPSDM_AT(OEMDEV, FavoriteName, 352);
XPSDM_AT(OEMDEV, FavoriteIndex, 864);
XPSDM_AT(OEMDEV, PrintMode, 866);
XPSDM_AT(OEMDEV, ImageType, 868);
XPSDM_AT(OEMDEV, ApplyElements, 872);
XPSDM_AT(OEMDEV, DocumentElement, 874);
XPSDM_AT(OEMDEV, Brightness, 876);
XPSDM_AT(OEMDEV, Constrast, 884);
XPSDM_AT(OEMDEV, Saturation, 892);
XPSDM_AT(OEMDEV, AdjustBalance, 900);
XPSDM_AT(OEMDEV, TargetColor, 902);
XPSDM_AT(OEMDEV, Highlights, 904);
XPSDM_AT(OEMDEV, Midtones, 912);
XPSDM_AT(OEMDEV, Shadows, 920);
XPSDM_AT(OEMDEV, Profile, 928);
XPSDM_AT(OEMDEV, ColorTemperature, 930);
XPSDM_AT(OEMDEV, GammaCorrection, 932);
XPSDM_AT(OEMDEV, ImageInputIndex, 934);
XPSDM_AT(OEMDEV, Monitor, 936);
XPSDM_AT(OEMDEV, InputImage, 1448);
XPSDM_AT(OEMDEV, ScreenType, 1960);
XPSDM_AT(OEMDEV, TonerSavingMode, 1962);
XPSDM_AT(OEMDEV, sDensityMode, 1964);
XPSDM_AT(OEMDEV, Rotate180, 1966);
XPSDM_AT(OEMDEV, Mirror, 1968);
XPSDM_AT(OEMDEV, Thickness, 1970);
XPSDM_AT(OEMDEV, Negative, 1972);
XPSDM_AT(OEMDEV, sRGB, 2160);
XPSDM_AT(OEMDEV, sRGBBright, 2162);
XPSDM_AT(OEMDEV, sRGBContrast, 2164);
XPSDM_AT(OEMDEV, sRGBSaturation, 2166);
XPSDM_AT(OEMDEV, sBlance, 2182);
XPSDM_AT(OEMDEV, sBlCyan, 2184);
XPSDM_AT(OEMDEV, sBlMagenta, 2186);
XPSDM_AT(OEMDEV, sBlYellow, 2188);
XPSDM_AT(OEMDEV, sBlBlack, 2190);
XPSDM_AT(OEMDEV, printmodetype, 2194);
XPSDM_AT(OEMDEV, FirstPageOnly, 2196);
XPSDM_AT(OEMDEV, Watermark, 2200);
XPSDM_AT(OEMDEV, OverlayFlag, 3036);
XPSDM_AT(OEMDEV, OverlayFileName, 3038);
XPSDM_AT(OEMDEV, CustomPaperSize, 3560);
XPSDM_AT(OEMDEV, UseSoftFont, 5000);
XPSDM_AT(OEMDEV, SoftFontBMP, 5004);
XPSDM_AT(OEMDEV, BlackText, 5016);
XPSDM_AT(OEMDEV, ColourMatchOn, 5018);
XPSDM_AT(OEMDEV, ColourMatchScreenColour, 5020);
XPSDM_AT(OEMDEV, ColourMatchSpareColour, 5024);
XPSDM_AT(OEMDEV, ColourMatchPatchColour, 5028);
XPSDM_AT(OEMDEV, ColourMatchPatch, 5032);
XPSDM_AT(OEMDEV, ExtraText1On, 5036);
XPSDM_AT(OEMDEV, ExtraText1, 5038);
XPSDM_AT(OEMDEV, ExtraFlag, 5110);
XPSDM_AT(OEMDEV, ColourLockFlag, 5116);
XPSDM_AT(OEMDEV, Trace, 5118);
XPSDM_AT(OEMDEV, ExtraText3On, 5198);
XPSDM_AT(OEMDEV, ExtraText3, 5200);
XPSDM_AT(OEMDEV, ZeroMargin, 5384);
#undef XPSDM_AT
