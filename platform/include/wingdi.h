// GDI: the device-mode record (DEVMODEW) with its field flags and values, and colour helpers.
#pragma once

#include <windef.h>

#include <cstddef>

// Counts WCHARs, not bytes, and includes the terminator. At 2 bytes per WCHAR the name takes 64
// bytes, which puts dmSpecVersion at offset 64 of DEVMODEW; another value here would move the
// fields that follow.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// The DEVMODE version this header describes.
#define DM_SPECVERSION 0x0401

// dmFields: which fields of a DEVMODE carry a value.
#define DM_ORIENTATION 0x00000001L
// The flags are single bits, so they are combined with | and tested with &. A record that sets
// orientation and paper size has dmFields 0x1 | 0x2 = 0x3, and a reader ignores the fields whose
// bits are clear, whatever they hold.
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
// Refers to a display member that overlaps the printer members. In the documented layout the
// position covers the 8 bytes from dmOrientation to dmPaperWidth, so this flag and the paper flags
// give two readings of the same storage.
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
// When this bit is set, dmYResolution gives the vertical resolution and dmPrintQuality is read as
// the horizontal one, both in dots per inch.
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
#define DM_PANNINGWIDTH 0x08000000L
#define DM_PANNINGHEIGHT 0x10000000L
#define DM_DISPLAYFIXEDOUTPUT 0x20000000L

// Modes of the document-property functions (DocumentProperties, the driver's property sheets).
#define DM_UPDATE 1
// These bits go into a mode argument, not into dmFields, although the prefix is shared. The values
// collide: DM_COPY and DM_PAPERSIZE are both 2, and DM_MODIFY and DM_PAPERWIDTH are both 8, so the
// compiler cannot catch a mix-up.
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
// The IN and OUT names are the same bits seen from the caller's side. Reading a record, prompting
// the user and writing the result back is DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER = 8 | 4 | 2
// = 14.
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE
#define DM_NOPERMISSION 0x20

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

// Values for dmPaperSize, read when DM_PAPERSIZE is set. The numbers are stored in device-mode
// records and exchanged with drivers, so they are fixed identifiers and not a list that may be
// renumbered.
#define DMPAPER_LETTER 1
#define DMPAPER_LETTERSMALL 2
#define DMPAPER_TABLOID 3
#define DMPAPER_LEDGER 4
#define DMPAPER_LEGAL 5
#define DMPAPER_STATEMENT 6
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A4SMALL 10
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_FOLIO 14
#define DMPAPER_QUARTO 15
#define DMPAPER_10X14 16
#define DMPAPER_11X17 17
#define DMPAPER_NOTE 18
#define DMPAPER_ENV_9 19
#define DMPAPER_ENV_10 20
#define DMPAPER_ENV_11 21
#define DMPAPER_ENV_12 22
#define DMPAPER_ENV_14 23
#define DMPAPER_CSHEET 24
#define DMPAPER_DSHEET 25
#define DMPAPER_ESHEET 26
#define DMPAPER_ENV_DL 27
#define DMPAPER_ENV_C5 28
#define DMPAPER_ENV_C3 29
#define DMPAPER_ENV_C4 30
#define DMPAPER_ENV_C6 31
#define DMPAPER_ENV_C65 32
#define DMPAPER_ENV_B4 33
#define DMPAPER_ENV_B5 34
#define DMPAPER_ENV_B6 35
#define DMPAPER_ENV_ITALY 36
#define DMPAPER_ENV_MONARCH 37
#define DMPAPER_ENV_PERSONAL 38
// The numbering has gaps here, from 38 to 43 and from there to 70, so code must not treat the
// range up to DMPAPER_A6 as continuous.
#define DMPAPER_JAPANESE_POSTCARD 43
#define DMPAPER_A6 70
// Numbers from 256 up are left to the driver for its own paper sizes. Their meaning comes from
// that driver's lists, not from this header.
#define DMPAPER_USER 256

// May refer to DMBIN_UPPER before its definition, because a macro is expanded where it is used and
// not where it is defined.
#define DMBIN_FIRST DMBIN_UPPER
#define DMBIN_UPPER 1
// Has the same value as DMBIN_UPPER, so the two cannot be separate cases of one switch.
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8
#define DMBIN_SMALLFMT 9
#define DMBIN_LARGEFMT 10
#define DMBIN_LARGECAPACITY 11
#define DMBIN_CASSETTE 14
#define DMBIN_FORMSOURCE 15
#define DMBIN_LAST DMBIN_FORMSOURCE
#define DMBIN_USER 256

// The named qualities are negative so that they can share dmPrintQuality with real resolutions: a
// positive value such as 600 is dots per inch, a negative one picks a level.
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)

#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2

#define DMDUP_SIMPLEX 1
// Vertical means the pages turn on the long edge and horizontal that they turn on the short edge,
// as seen on a portrait sheet.
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3

#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
#define DMTT_SUBDEV 3
#define DMTT_DOWNLOAD_OUTLINE 4

#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1

// Capability indexes of DeviceCapabilities (and the driver's DrvDeviceCapabilities).
#define DC_FIELDS 1
// Papers, their sizes and their names are three separate queries whose answers run in parallel:
// entry i of DC_PAPERS belongs with entry i of DC_PAPERSIZE and of DC_PAPERNAMES. A caller asks
// for the count first and then supplies a buffer of that many entries.
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
// Asks for the size of the driver's private data, the quantity a record carries in dmDriverExtra;
// DC_SIZE is the matching query for dmSize.
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35
// DC_TRUETYPE answer bits.
#define DCTT_BITMAP 0x00000001L
// These are bits, whereas the DMTT_ values stored in dmTTOption are consecutive numbers. The bit
// for an option is 1 << (option - 1): DMTT_SUBDEV is 3 and its bit is 1 << 2 = 4, so the two sets
// must not be compared directly.
#define DCTT_DOWNLOAD 0x00000002L
#define DCTT_SUBDEV 0x00000004L
#define DCTT_DOWNLOAD_OUTLINE 0x00000008L

#define DMMEDIA_STANDARD 1
#define DMMEDIA_TRANSPARENCY 2
#define DMMEDIA_GLOSSY 3
#define DMMEDIA_USER 256

// The device mode as printers use it. Of the unions of the documented layout only the printer
// members are declared (dmOrientation .. dmPrintQuality, dmNup); the display members occupy the
// same bytes. The layout is the documented one, 220 bytes, and is pinned below.
typedef struct _devicemodeW {
  // Holds at most 31 characters and a terminator. A longer printer name does not fit, so this
  // field cannot stand in for the full name when a printer is opened.
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // Size in bytes of the public part, without the driver's data. It also tells a reader which
  // fields exist, since a record from another version of the structure can be shorter or longer
  // than 220 bytes.
  WORD dmSize;
  // Number of private driver bytes that follow the public part. The whole record is dmSize +
  // dmDriverExtra bytes, for instance 220 + 100 = 320, so copying sizeof(DEVMODEW) would cut off
  // the driver's data.
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  // Length and width are in tenths of a millimetre: A4 is 2970 by 2100. As a short the field ends
  // at 32767, a little under 3.28 metres.
  short dmPaperLength;
  short dmPaperWidth;
  // A percentage applied to the output: 50 prints at half size.
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  // This WORD fills offsets 166 and 167, so the DWORDs that follow start at 168 without padding.
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  // Shares its four bytes with the display flags of the documented layout. DM_NUP marks it as the
  // printer value, DM_DISPLAYFLAGS as the display one.
  DWORD dmNup;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *NPDEVMODEW, *LPDEVMODEW;
// The unsuffixed names stand for the wide record unconditionally; no UNICODE switch selects a
// narrow one here.
typedef DEVMODEW DEVMODE;
typedef PDEVMODEW PDEVMODE;
typedef LPDEVMODEW LPDEVMODE;

// The record is handed between applications, the spooler and drivers as raw bytes, so its layout
// is a binary contract. These checks stop the build when a type has another width or a field is
// moved.
static_assert(sizeof(DEVMODEW) == 220);
// Offset 64 holds only if WCHAR is 2 bytes. With a 4-byte wchar_t, common on POSIX, the
// 32-character name would take 128 bytes and this check would fail.
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64 && offsetof(DEVMODEW, dmDriverVersion) == 66);
static_assert(offsetof(DEVMODEW, dmSize) == 68 && offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72 && offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78 && offsetof(DEVMODEW, dmPaperLength) == 80);
static_assert(offsetof(DEVMODEW, dmPaperWidth) == 82 && offsetof(DEVMODEW, dmScale) == 84);
static_assert(offsetof(DEVMODEW, dmCopies) == 86 && offsetof(DEVMODEW, dmDefaultSource) == 88);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90 && offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmDuplex) == 94 && offsetof(DEVMODEW, dmYResolution) == 96);
static_assert(offsetof(DEVMODEW, dmTTOption) == 98 && offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102 && offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168 && offsetof(DEVMODEW, dmNup) == 180);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188 && offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(offsetof(DEVMODEW, dmDitherType) == 200 && offsetof(DEVMODEW, dmPanningHeight) == 216);

// COLORREF values: 0x00BBGGRR.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
// The three accessors undo RGB. For 0x00332211 red is the lowest byte, 0x11; green is the upper
// byte of the low word, 0x22; blue comes down by 16 bits and is 0x33.
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// ---- Logical objects -------------------------------------------------------------------------

#define LF_FACESIZE 32
// Counts WCHARs with the terminator, like LF_FACESIZE. It sizes the full name in ENUMLOGFONTEXW,
// which can be longer than the face name a LOGFONTW can hold.
#define LF_FULLFACESIZE 64

// Font weights.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
// From here on the names are synonyms for weights above, so a switch over weights may list one
// name of each pair.
#define FW_ULTRALIGHT FW_EXTRALIGHT
#define FW_REGULAR FW_NORMAL
#define FW_DEMIBOLD FW_SEMIBOLD
#define FW_ULTRABOLD FW_EXTRABOLD
#define FW_BLACK FW_HEAVY

// Character sets.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
// Another spelling of HANGUL_CHARSET with the same value.
#define HANGEUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OEM_CHARSET 255
#define JOHAB_CHARSET 130
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define RUSSIAN_CHARSET 204
#define MAC_CHARSET 77
#define BALTIC_CHARSET 186

// Output precision, clipping precision, quality, pitch and family.
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define OUT_SCREEN_OUTLINE_PRECIS 9
#define OUT_PS_ONLY_PRECIS 10
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
// Separates the two parts of lfClipPrecision: the low four bits hold one precision value and the
// bits above are independent flags. CLIP_EMBEDDED | CLIP_STROKE_PRECIS is 0x80 | 0x02 = 0x82, and
// masking with 0xf gives back 2.
#define CLIP_MASK 0xf
#define CLIP_LH_ANGLES (1 << 4)
#define CLIP_TT_ALWAYS (2 << 4)
#define CLIP_EMBEDDED (8 << 4)
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
// Families sit in the high four bits so that they can be joined with a pitch from the low bits in
// lfPitchAndFamily: FIXED_PITCH | FF_MODERN is 0x01 | 0x30 = 0x31.
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)

// Describes a wanted font, not an existing one: the font mapper looks for the nearest match, so
// the realised font can differ and has to be measured through the text metrics.
typedef struct tagLOGFONTW {
  // The sign chooses what is measured. A positive height is the cell height, a negative one the
  // character height without internal leading, and 0 asks for a default size. At 600 dpi a 12
  // point character height is -(12 * 600 / 72) = -100.
  LONG lfHeight;
  // Average character width; 0 lets the mapper choose a width that suits the height.
  LONG lfWidth;
  // Escapement and orientation are in tenths of a degree, counted counterclockwise: 900 turns the
  // line of text to run upwards.
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // At most 31 characters and a terminator. An empty name leaves the choice of face to the other
  // fields.
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *NPLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;
typedef PLOGFONTW PLOGFONT;
typedef LPLOGFONTW LPLOGFONT;

// Brush styles and hatches.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8
// The HS_ values go into lbHatch when lbStyle is BS_HATCHED; they share the small numbers of the
// BS_ styles but belong to another field.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// A pen style packs four fields: line style in bits 0-3, end cap in 8-11, join in 12-15 and type
// in 16-19. PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_FLAT | PS_DASH is 0x00012201, and masking it
// with PS_JOIN_MASK gives 0x2000, the mitre join.
#define PS_STYLE_MASK 0x0000000F
// Round caps, round joins and the cosmetic type are zero, so testing them with & cannot succeed.
// Mask the field first and compare: (style & PS_ENDCAP_MASK) == PS_ENDCAP_ROUND.
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  // Its meaning depends on lbStyle: a hatch index for BS_HATCHED, a bitmap handle for BS_PATTERN,
  // a handle or pointer to a packed bitmap for the DIB styles. It is pointer-sized for that
  // reason, and solid and hollow brushes ignore it.
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *NPLOGBRUSH, *LPLOGBRUSH;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  // The width is the x member; y is not used.
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *NPLOGPEN, *LPLOGPEN;

// Colour adjustment of halftoned output (caFlags, caIlluminantIndex).
#define CA_NEGATIVE 0x0001
#define CA_LOG_FILTER 0x0002
#define ILLUMINANT_DEVICE_DEFAULT 0
#define ILLUMINANT_A 1
#define ILLUMINANT_B 2
#define ILLUMINANT_C 3
#define ILLUMINANT_D50 4
#define ILLUMINANT_D55 5
#define ILLUMINANT_D65 6
#define ILLUMINANT_D75 7
#define ILLUMINANT_F2 8
#define ILLUMINANT_MAX_INDEX ILLUMINANT_F2
// Gamma values are scaled by 10000, so 10000 leaves the channel unchanged and the range runs from
// 0.25 to 6.5. The cast makes these limits unusable in #if expressions.
#define RGB_GAMMA_MIN ((WORD)2500)
#define RGB_GAMMA_MAX ((WORD)65000)
#define REFERENCE_WHITE_MIN ((WORD)6000)
#define REFERENCE_WHITE_MAX ((WORD)10000)
#define REFERENCE_BLACK_MIN ((WORD)0)
#define REFERENCE_BLACK_MAX ((WORD)4000)
#define COLOR_ADJ_MIN ((SHORT)-100)
#define COLOR_ADJ_MAX ((SHORT)100)

typedef struct tagCOLORADJUSTMENT {
  // Set to the size of the structure, 24 bytes for twelve 16-bit members.
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT, *LPCOLORADJUSTMENT;

// Five LONGs take 20 bytes, eight single bytes bring the name to offset 28, and 64 bytes of name
// give 92. This also requires a 4-byte LONG; the native long of 64-bit POSIX systems has 8 bytes
// and would break the layout.
static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfItalic) == 20);
static_assert(offsetof(LOGFONTW, lfPitchAndFamily) == 27 && offsetof(LOGFONTW, lfFaceName) == 28);
// Two 4-byte members followed by a pointer-sized one give 16 bytes, so this check passes on 64-bit
// targets and not on 32-bit ones.
static_assert(sizeof(LOGBRUSH) == 16 && offsetof(LOGBRUSH, lbHatch) == 8);
static_assert(sizeof(LOGPEN) == 16 && offsetof(LOGPEN, lopnColor) == 12);
static_assert(sizeof(COLORADJUSTMENT) == 24 && offsetof(COLORADJUSTMENT, caContrast) == 16);

// Stock objects (GetStockObject).
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
// The stock numbers skip 9, so not every number from 0 to STOCK_LAST names an object.
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// A stock brush whose colour is taken from the DC and set with SetDCBrushColor; DC_PEN works the
// same way with SetDCPenColor. Despite the prefix these are not capability indexes: DC_BRUSH
// equals DC_COPIES, and DC_PEN equals DC_BINADJUST.
#define DC_BRUSH 18
#define DC_PEN 19
#define STOCK_LAST 19

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
// Pens made by ExtCreatePen have a type of their own because GetObject describes them with an
// EXTLOGPEN, not a LOGPEN. Check the type before choosing the buffer.
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13
#define OBJ_COLORSPACE 14

// ---- Mixes and raster operations -------------------------------------------------------------

// Binary raster operations (SetROP2): how a pen or brush combines with the destination.
#define R2_BLACK 1
// Each code is a truth table plus 1. In code - 1, bit (2 * pen + destination) holds the result for
// that pair of bits: R2_COPYPEN gives 12 = 1100b, which is 1 exactly when the pen is 1, and
// R2_XORPEN gives 6 = 0110b.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#define R2_LAST 16

// Ternary raster operations (BitBlt and friends): the operation index in the high word, its
// parse code in the low word.
#define SRCCOPY (DWORD)0x00CC0020
// The index byte is the result of applying the operation to pattern 0xF0, source 0xCC and
// destination 0xAA. Source OR destination is 0xCC | 0xAA = 0xEE, as here; source AND destination
// is 0x88, as in SRCAND; exclusive or is 0x66, as in SRCINVERT.
#define SRCPAINT (DWORD)0x00EE0086
#define SRCAND (DWORD)0x008800C6
#define SRCINVERT (DWORD)0x00660046
#define SRCERASE (DWORD)0x00440328
#define NOTSRCCOPY (DWORD)0x00330008
#define NOTSRCERASE (DWORD)0x001100A6
#define MERGECOPY (DWORD)0x00C000CA
#define MERGEPAINT (DWORD)0x00BB0226
// Does not involve the source, which is visible in the index 0xF0: an operation needs a source
// only if ((index >> 2) ^ index) & 0x33 is not zero. Here 0x3C ^ 0xF0 = 0xCC, and 0xCC & 0x33 = 0.
// PatBlt takes operations of this kind.
#define PATCOPY (DWORD)0x00F00021
#define PATPAINT (DWORD)0x00FB0A09
#define PATINVERT (DWORD)0x005A0049
#define DSTINVERT (DWORD)0x00550009
#define BLACKNESS (DWORD)0x00000042
#define WHITENESS (DWORD)0x00FF0062
// This and CAPTUREBLT are flags to be joined with an operation. They lie above the index byte, so
// code that looks up the operation has to mask them off first.
#define NOMIRRORBITMAP (DWORD)0x80000000
#define CAPTUREBLT (DWORD)0x40000000
// Packs two operations for MaskBlt: fore is used where the mask bit is 1, back where it is 0.
// MAKEROP4(SRCCOPY, PATCOPY) shifts 0x00F00021 to 0xF0002100, keeps 0xF0000000 and yields
// 0xF0CC0020. The background's parse code is dropped.
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000) | (fore))

// ---- Device capabilities (GetDeviceCaps) -----------------------------------------------------

#define DRIVERVERSION 0
#define TECHNOLOGY 2
// HORZSIZE and VERTSIZE are in millimetres, while HORZRES and VERTRES are in device pixels and, on
// a printer, cover the printable area.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
// The physical members describe the whole sheet in device units, unprintable margins included.
// Device coordinate 0 lies at the printable corner, so a position measured from the paper edge has
// PHYSICALOFFSETX or PHYSICALOFFSETY subtracted.
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
// The vertical index comes before the horizontal one, unlike the other pairs in this list.
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
// Answered with the SB_ bits defined further down.
#define SHADEBLENDCAPS 120
#define COLORMGMTCAPS 121

// TECHNOLOGY.
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6

// TEXTCAPS.
#define TC_OP_CHARACTER 0x00000001
#define TC_OP_STROKE 0x00000002
#define TC_CP_STROKE 0x00000004
#define TC_CR_90 0x00000008
#define TC_CR_ANY 0x00000010
#define TC_SF_X_YINDEP 0x00000020
#define TC_SA_DOUBLE 0x00000040
#define TC_SA_INTEGER 0x00000080
#define TC_SA_CONTIN 0x00000100
#define TC_EA_DOUBLE 0x00000200
#define TC_IA_ABLE 0x00000400
#define TC_UA_ABLE 0x00000800
#define TC_SO_ABLE 0x00001000
#define TC_RA_ABLE 0x00002000
#define TC_VA_ABLE 0x00004000
#define TC_RESERVED 0x00008000
#define TC_SCROLLBLT 0x00010000

// RASTERCAPS.
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_GDI20_STATE 0x0020
#define RC_SAVEBITMAP 0x0040
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000
#define RC_OP_DX_OUTPUT 0x4000
#define RC_DEVBITS 0x8000

// ---- Printing --------------------------------------------------------------------------------

// A driver that cannot be used (one that refuses to be enabled or answers out of turn).
#ifndef ERROR_BAD_DRIVER
#define ERROR_BAD_DRIVER 2001
#endif

// Results of the printing functions (StartDoc, StartPage, EndPage, EndDoc, AbortDoc, Escape).
#define SP_NOTREPORTED 0x4000
#define SP_ERROR (-1)
// The error results are negative and 0 also counts as failure, so callers test for <= 0 instead of
// comparing with SP_ERROR alone.
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

// Printer escapes.
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define SETCOLORTABLE 4
#define GETCOLORTABLE 5
#define FLUSHOUTPUT 6
#define DRAFTMODE 7
// The input buffer holds the number of another escape, and the answer says whether that one is
// implemented. Drivers differ, so it is asked before a device-specific escape is sent.
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define GETSCALINGFACTOR 14
#define MFCOMMENT 15
#define GETPENWIDTH 16
#define SETCOPYCOUNT 17
#define SELECTPAPERSOURCE 18
// The data for this escape begins with a 16-bit byte count followed by the raw printer data, which
// limits one call to 65535 bytes.
#define PASSTHROUGH 19
#define GETTECHNOLOGY 20
#define SETLINECAP 21
#define SETLINEJOIN 22
#define SETMITERLIMIT 23
#define BANDINFO 24
#define DRAWPATTERNRECT 25
#define GETVECTORPENSIZE 26
#define GETVECTORBRUSHSIZE 27
#define ENABLEDUPLEX 28
#define GETSETPAPERBINS 29
#define GETSETPRINTORIENT 30
#define ENUMPAPERBINS 31
#define SETDIBSCALING 32
#define EPSPRINTING 33
#define ENUMPAPERMETRICS 34
#define GETSETPAPERMETRICS 35
#define POSTSCRIPT_DATA 37
#define POSTSCRIPT_IGNORE 38
#define GETDEVICEUNITS 42
#define POSTSCRIPT_PASSTHROUGH 4115
#define ENCAPSULATED_POSTSCRIPT 4116
#define POSTSCRIPT_IDENTIFY 4117
#define POSTSCRIPT_INJECTION 4118
#define CHECKJPEGFORMAT 4119
#define CHECKPNGFORMAT 4120
#define GET_PS_FEATURESETTING 4121
#define SPCLPASSTHROUGH2 4568

// DOCINFO.fwType.
#define DI_APPBANDING 0x00000001
#define DI_ROPS_READ_DESTINATION 0x00000002

typedef struct _DOCINFOW {
  // The caller sets this to sizeof(DOCINFOW), 40 bytes. Four bytes of padding follow it so that
  // the first pointer is aligned at offset 8.
  int cbSize;
  LPCWSTR lpszDocName;
  // NULL sends the job to the port of the printer; a file name redirects the output there.
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
} DOCINFOW, *LPDOCINFOW;
typedef DOCINFOW DOCINFO;
typedef LPDOCINFOW LPDOCINFO;

// Three 8-byte pointers from offset 8 end at 32, fwType ends at 36, and tail padding brings the
// size to 40. The numbers assume 64-bit pointers.
static_assert(sizeof(DOCINFOW) == 40 && offsetof(DOCINFOW, lpszDocName) == 8);
static_assert(offsetof(DOCINFOW, lpszDatatype) == 24 && offsetof(DOCINFOW, fwType) == 32);

// ---- Functions -------------------------------------------------------------------------------

// Device contexts. A printer DC is opened by the printer's name (pwszDevice); GDI ignores
// pwszDriver for printers ("WINSPOOL" or NULL). pdm NULL takes the printer's default record.
EXTERN_C HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// An information context answers queries about a device without being usable for drawing; it is
// released with DeleteDC like a DC.
EXTERN_C HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
EXTERN_C BOOL WINAPI DeleteDC(HDC hdc);
EXTERN_C HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm);
EXTERN_C int WINAPI GetDeviceCaps(HDC hdc, int index);

// Documents and pages on a printer DC: results > 0 on success, SP_ERROR (or another value
// <= 0) on failure. StartDocW returns the spooler's job id.
EXTERN_C int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
// The calls nest: StartDocW, then StartPage and EndPage around the drawing of each page, then
// EndDoc. AbortDoc ends the job in place of EndDoc and discards it.
EXTERN_C int WINAPI EndDoc(HDC hdc);
EXTERN_C int WINAPI StartPage(HDC hdc);
EXTERN_C int WINAPI EndPage(HDC hdc);
EXTERN_C int WINAPI AbortDoc(HDC hdc);

// Escapes: > 0 on success, 0 when the escape is not implemented, < 0 on error.
EXTERN_C int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
// The older form has no output size, so pvOut must be large enough for what the chosen escape
// writes. ExtEscape takes the size in cjOutput.
EXTERN_C int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);

// Objects.
EXTERN_C HGDIOBJ WINAPI GetStockObject(int i);
// Passing NULL for pv asks for the number of bytes needed, which matters for objects of variable
// size such as an EXTLOGPEN with user-defined dashes.
EXTERN_C int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
EXTERN_C DWORD WINAPI GetObjectType(HGDIOBJ h);
// An object still selected into a DC has to be replaced there first, normally by selecting the
// handle that SelectObject returned earlier.
EXTERN_C BOOL WINAPI DeleteObject(HGDIOBJ ho);

// These macros replace the bare word wherever it appears after this header, including members of
// unrelated classes: a method called GetObject becomes GetObjectW. Caller and definition must
// therefore both see the macro, or neither.
#define CreateDC CreateDCW
#define CreateIC CreateICW
#define ResetDC ResetDCW
#define StartDoc StartDocW
#define GetObject GetObjectW

// ---- Drawing ---------------------------------------------------------------------------------

// Failure values of the functions that return a value or a handle.
#define GDI_ERROR (0xFFFFFFFFL)
// A handle with all bits set, distinct from NULL. SelectObject uses it to report failure for a
// region, where the result is a region kind and not a previous object.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)
// Cannot be mistaken for a colour made by RGB, whose top byte is zero.
#define CLR_INVALID 0xFFFFFFFF

// Background modes (SetBkMode).
#define TRANSPARENT 1
#define OPAQUE 2
#define BKMODE_LAST 2

// Polygon fill modes (SetPolyFillMode).
#define ALTERNATE 1
// ALTERNATE fills areas reached across an odd number of edges, WINDING those with a non-zero
// winding count. A five-pointed star drawn in one stroke keeps a hollow centre with ALTERNATE and
// is filled with WINDING. The region functions for polygons take the same two values.
#define WINDING 2
#define POLYFILL_LAST 2

// Mapping modes (SetMapMode).
#define MM_TEXT 1
// In the metric, English and twips modes y grows upwards, the reverse of MM_TEXT, so drawing down
// the page needs negative y values.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define MM_MIN MM_TEXT
#define MM_MAX MM_ANISOTROPIC
// Modes up to this one have a fixed scale and ignore the extents; only MM_ISOTROPIC and
// MM_ANISOTROPIC take their scale from SetWindowExtEx and SetViewportExtEx.
#define MM_MAX_FIXEDSCALE MM_TWIPS

// Arc directions (SetArcDirection).
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

// Graphics modes (the world transform is not kept; GM_COMPATIBLE is the only mode).
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2

// PolyDraw / GetPath point types.
#define PT_CLOSEFIGURE 0x01
// The point types are 2, 4 and 6, with bit 0 as a flag that closes the figure. A closing line is
// 0x02 | 0x01 = 0x03. Since PT_MOVETO is 0x02 | 0x04, remove bit 0 and compare the whole value;
// testing bits would take a move for a line.
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06

// Bitmaps and device-independent bitmaps.
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the palette of the DC instead of RGBQUADs, which
// changes its size from 4 to 2 bytes per entry.
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04L

// Stands for x' = eM11 * x + eM21 * y + eDx and y' = eM12 * x + eM22 * y + eDy. The identity has
// eM11 and eM22 equal to 1 and the rest 0.
typedef struct tagXFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *PXFORM, *LPXFORM;

typedef struct tagEXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  // First element of an array of elpNumEntries dash and gap lengths that runs past the end of the
  // structure. With n entries the record needs 28 + 4 * n bytes, so four entries take 44.
  DWORD elpStyleEntry[1];
} EXTLOGPEN, *PEXTLOGPEN, *NPEXTLOGPEN, *LPEXTLOGPEN;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  // Bytes from one row to the next, padding included. Step through rows with this and not with
  // bmWidth, which counts pixels.
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  // Points to the pixels for a DIB section; for a device-dependent bitmap GetObject leaves it
  // NULL.
  LPVOID bmBits;
} BITMAP, *PBITMAP, *NPBITMAP, *LPBITMAP;

// Blue comes first in memory, whereas a COLORREF has red in its lowest byte. Copying one into the
// other as a 32-bit value swaps red and blue; convert with RGB and the accessors.
typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // Positive means the first row in memory is the bottom one, negative that it is the top one.
  // Code that needs the number of rows takes the absolute value.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  // May be 0 for BI_RGB, where the size follows from the dimensions. Rows are padded to 4 bytes: 3
  // pixels at 24 bits are 72 bits, so the stride is ((72 + 31) / 32) * 4 = 12 bytes.
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // 0 stands for the full table at 8 bits or fewer, so an 8-bit bitmap then has 256 colours.
  // Resolve the 0 before computing where the pixels of a packed DIB start.
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
  // The colour table follows the header and usually has more than the one declared entry: 256
  // colours need 40 + 256 * 4 = 1064 bytes. A sizeof(BITMAPINFO) buffer has room for a single
  // entry; with BI_BITFIELDS three DWORD masks stand here instead.
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

static_assert(sizeof(XFORM) == 24 && offsetof(XFORM, eDx) == 16);
static_assert(sizeof(EXTLOGPEN) == 32 && offsetof(EXTLOGPEN, elpHatch) == 16);
static_assert(offsetof(EXTLOGPEN, elpNumEntries) == 24 && offsetof(EXTLOGPEN, elpStyleEntry) == 28);
static_assert(sizeof(BITMAP) == 32 && offsetof(BITMAP, bmPlanes) == 16 && offsetof(BITMAP, bmBits) == 24);
static_assert(sizeof(RGBQUAD) == 4 && sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFO) == 44);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16 && offsetof(BITMAPINFOHEADER, biClrUsed) == 32);

// Pens, brushes and bitmaps.
EXTERN_C HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
EXTERN_C HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);
// cStyle and pstyle describe the dashes of a PS_USERSTYLE pen; other styles take 0 and NULL.
EXTERN_C HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                                  const DWORD* pstyle);
EXTERN_C HBRUSH WINAPI CreateSolidBrush(COLORREF color);
EXTERN_C HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
EXTERN_C HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
EXTERN_C HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID* lpPackedDIB, UINT iUsage);
EXTERN_C HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
EXTERN_C HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const VOID* lpBits);
EXTERN_C HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const VOID* pjBits,
                                       const BITMAPINFO* pbmi, UINT iUsage);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// object or the DC.
EXTERN_C HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
EXTERN_C HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
EXTERN_C COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
EXTERN_C COLORREF WINAPI GetDCPenColor(HDC hdc);
EXTERN_C COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
EXTERN_C COLORREF WINAPI GetDCBrushColor(HDC hdc);

// Device-independent bitmaps, DIB sections, memory DCs and the blits between DCs.
typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION, *PDIBSECTION;
// The header ends at 72, the three masks at 84, and 4 bytes of padding align the handle at 88. The
// offset ends at 100 and tail padding gives 104.
static_assert(sizeof(DIBSECTION) == 104 && offsetof(DIBSECTION, dsBmih) == 32 &&
              offsetof(DIBSECTION, dsBitfields) == 72 && offsetof(DIBSECTION, dshSection) == 88 &&
              offsetof(DIBSECTION, dsOffset) == 96);

#pragma pack(push, 2)
// Matches the start of a bitmap file byte for byte. Under the 2-byte packing bfSize sits at offset
// 2; with natural alignment it would move to 4 and the structure would grow from 14 to 16 bytes.
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  // Distance from the start of the file to the pixels, not from the end of this header.
  DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14 && offsetof(BITMAPFILEHEADER, bfOffBits) == 10);

// The older 12-byte header. Its size field is at the same place as biSize, so a reader looks at
// that first DWORD, 12 or 40, to learn which header it has. Width and height are unsigned here, so
// a top-down bitmap cannot be expressed.
typedef struct tagBITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER, *PBITMAPCOREHEADER;
static_assert(sizeof(BITMAPCOREHEADER) == 12);

// Red comes first, the reverse of RGBQUAD, so colour tables must be converted member by member.
typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  // First of palNumEntries entries; the record needs 4 + 4 * n bytes, 68 for 16 colours.
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *NPLOGPALETTE, *LPLOGPALETTE;
static_assert(sizeof(PALETTEENTRY) == 4 && offsetof(LOGPALETTE, palPalEntry) == 4);

typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  // Scales the whole source: 255 leaves it unchanged and 0 makes it invisible. With AC_SRC_ALPHA
  // it is applied in addition to the alpha of the pixels.
  BYTE SourceConstantAlpha;
  // AC_SRC_ALPHA expects 32-bit source pixels whose colours are already multiplied by their alpha;
  // 0 ignores the alpha byte.
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

// Colour channels of a gradient vertex have 16 bits, so an 8-bit value goes into the high byte:
// 0xFF becomes 0xFF00.
typedef USHORT COLOR16;
typedef struct _TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX, *LPTRIVERTEX;
// The members are indexes into the vertex array passed to GradientFill, not coordinates, so they
// must be below nVertex. The same holds for GRADIENT_TRIANGLE.
typedef struct _GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
} GRADIENT_RECT, *PGRADIENT_RECT, *LPGRADIENT_RECT;
typedef struct _GRADIENT_TRIANGLE {
  ULONG Vertex1;
  ULONG Vertex2;
  ULONG Vertex3;
} GRADIENT_TRIANGLE, *PGRADIENT_TRIANGLE, *LPGRADIENT_TRIANGLE;
static_assert(sizeof(TRIVERTEX) == 16 && sizeof(GRADIENT_RECT) == 8 && sizeof(GRADIENT_TRIANGLE) == 12);
#define GRADIENT_FILL_RECT_H 0x00
#define GRADIENT_FILL_RECT_V 0x01
#define GRADIENT_FILL_TRIANGLE 0x02

// StretchBlt modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
// After choosing this mode an application sets the brush origin again with SetBrushOrgEx, or the
// halftone pattern can be misaligned.
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// SHADEBLENDCAPS
#define SB_NONE 0x00000000
#define SB_CONST_ALPHA 0x00000001
#define SB_PIXEL_ALPHA 0x00000002
#define SB_PREMULT_ALPHA 0x00000004
#define SB_GRAD_RECT 0x00000010
#define SB_GRAD_TRI 0x00000020
// The PC_ values are flags for peFlags of a PALETTEENTRY and are unrelated to the blending
// capabilities above them.
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// On success ppvBits receives the address of the pixels. They belong to the bitmap when hSection
// is NULL, so the pointer ends with DeleteObject and must not be freed separately.
EXTERN_C HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, VOID** ppvBits, HANDLE hSection,
                                         DWORD offset);
// Pass the DC of the target device. A new memory DC holds a 1 by 1 monochrome bitmap, so a bitmap
// made compatible with it is monochrome too.
EXTERN_C HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
EXTERN_C HDC WINAPI CreateCompatibleDC(HDC hdc);
// With lpvBits NULL it fills in the header instead of copying rows, which lets a caller learn the
// format and size before allocating.
EXTERN_C int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                              UINT usage);
EXTERN_C int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const VOID* lpBits,
                              const BITMAPINFO* lpbmi, UINT ColorUse);
EXTERN_C LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
EXTERN_C LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const VOID* pvBits);
EXTERN_C UINT WINAPI GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq);
EXTERN_C UINT WINAPI SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq);
EXTERN_C COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
EXTERN_C COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
EXTERN_C BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);
EXTERN_C int WINAPI SetStretchBltMode(HDC hdc, int mode);
EXTERN_C int WINAPI GetStretchBltMode(HDC hdc);
EXTERN_C BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
EXTERN_C BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                int ySrc, int wSrc, int hSrc, DWORD rop);
EXTERN_C int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                  int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi,
                                  UINT iUsage, DWORD rop);
EXTERN_C int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                      UINT StartScan, UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi,
                                      UINT ColorUse);
// Takes a rop built with MAKEROP4; hbmMask is a monochrome bitmap that selects between its two
// operations for each pixel.
EXTERN_C BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                             HBITMAP hbmMask, int xMask, int yMask, DWORD rop);
// lpPoint holds three corners of the target parallelogram, upper left, upper right and lower left;
// the fourth follows from them.
EXTERN_C BOOL WINAPI PlgBlt(HDC hdcDest, const POINT* lpPoint, HDC hdcSrc, int xSrc, int ySrc, int width, int height,
                            HBITMAP hbmMask, int xMask, int yMask);
EXTERN_C BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                                    int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent);
EXTERN_C BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                                int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn);
EXTERN_C BOOL WINAPI GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode);
EXTERN_C HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
EXTERN_C HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
EXTERN_C UINT WINAPI RealizePalette(HDC hdc);
EXTERN_C UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);

// Attributes of a DC.
EXTERN_C int WINAPI SetROP2(HDC hdc, int rop2);
EXTERN_C int WINAPI GetROP2(HDC hdc);
EXTERN_C int WINAPI SetBkMode(HDC hdc, int mode);
EXTERN_C int WINAPI GetBkMode(HDC hdc);
EXTERN_C COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
EXTERN_C COLORREF WINAPI GetBkColor(HDC hdc);
EXTERN_C COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
EXTERN_C COLORREF WINAPI GetTextColor(HDC hdc);
EXTERN_C int WINAPI SetPolyFillMode(HDC hdc, int mode);
EXTERN_C int WINAPI GetPolyFillMode(HDC hdc);
EXTERN_C int WINAPI SetArcDirection(HDC hdc, int dir);
EXTERN_C int WINAPI GetArcDirection(HDC hdc);
EXTERN_C BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
EXTERN_C BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt);
EXTERN_C BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, PFLOAT old);
EXTERN_C BOOL WINAPI GetMiterLimit(HDC hdc, PFLOAT plimit);
EXTERN_C int WINAPI SaveDC(HDC hdc);
// A positive number is a level returned by SaveDC, a negative one counts back from the present
// state, so -1 undoes the latest save. States saved after the restored one are dropped.
EXTERN_C BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);

// Coordinate mapping.
EXTERN_C int WINAPI SetMapMode(HDC hdc, int iMode);
EXTERN_C int WINAPI GetMapMode(HDC hdc);

// DC layouts (SetLayout, GetLayout).
#define LAYOUT_RTL 0x00000001
#define LAYOUT_BITMAPORIENTATIONPRESERVED 0x00000008
EXTERN_C DWORD WINAPI SetLayout(HDC hdc, DWORD l);
EXTERN_C DWORD WINAPI GetLayout(HDC hdc);
EXTERN_C BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
EXTERN_C BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
// The extents form a ratio with the viewport: device x = (x - window origin) * viewport extent /
// window extent + viewport origin. With origins 0, a window extent of 1000 and a viewport extent
// of 500, x = 200 lands on 100.
EXTERN_C BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
EXTERN_C BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize);
EXTERN_C BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
EXTERN_C BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
EXTERN_C BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
EXTERN_C BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize);
EXTERN_C BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
EXTERN_C BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
// Converts c points in place, so a caller that still needs the logical coordinates keeps a copy.
// DPtoLP does the reverse.
EXTERN_C BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
EXTERN_C BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);

// Lines and curves.
EXTERN_C BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
EXTERN_C BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
EXTERN_C BOOL WINAPI LineTo(HDC hdc, int x, int y);
EXTERN_C BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
// The To forms start at the current position and leave it at the last point; Polyline and
// PolyBezier neither use nor move it.
EXTERN_C BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
EXTERN_C BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz);
// The first point starts the curve and each segment adds two control points and an end point, so
// cpt is 3 * n + 1: 7 points make two segments. PolyBezierTo starts at the current position and
// takes 3 * n.
EXTERN_C BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
EXTERN_C BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
// The first four coordinates bound the ellipse. The last two points need not lie on it: lines from
// the centre through them mark where the arc starts and ends.
EXTERN_C BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
EXTERN_C BOOL WINAPI ArcTo(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);

// Filled shapes.
EXTERN_C BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
// Here the counts are INT, while PolyPolyline takes DWORD, so the arrays need different types
// although both hold points per figure.
EXTERN_C BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
EXTERN_C BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
EXTERN_C BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
EXTERN_C BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
EXTERN_C BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
EXTERN_C BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
EXTERN_C int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
EXTERN_C int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
EXTERN_C BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
EXTERN_C BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
EXTERN_C BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);
EXTERN_C BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);

// Paths.
EXTERN_C BOOL WINAPI BeginPath(HDC hdc);
// A path can be used only after this call closes the bracket opened by BeginPath. Stroking,
// filling or converting it to a region consumes it, so one path cannot be filled and then stroked
// in two calls; StrokeAndFillPath does both.
EXTERN_C BOOL WINAPI EndPath(HDC hdc);
EXTERN_C BOOL WINAPI AbortPath(HDC hdc);
EXTERN_C BOOL WINAPI CloseFigure(HDC hdc);
EXTERN_C BOOL WINAPI StrokePath(HDC hdc);
EXTERN_C BOOL WINAPI FillPath(HDC hdc);
EXTERN_C BOOL WINAPI StrokeAndFillPath(HDC hdc);
EXTERN_C BOOL WINAPI WidenPath(HDC hdc);
EXTERN_C BOOL WINAPI FlattenPath(HDC hdc);
// With cpt 0 it returns the number of points, so the two arrays can be allocated for a second
// call. apt and aj run in parallel, one PT_ type for each point.
EXTERN_C int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt);
EXTERN_C HRGN WINAPI PathToRegion(HDC hdc);
EXTERN_C BOOL WINAPI SelectClipPath(HDC hdc, int mode);

// Clipping.
EXTERN_C int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
// mode is one of the RGN_ values below. A NULL region is accepted with RGN_COPY and removes the
// clipping.
EXTERN_C int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
EXTERN_C int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
EXTERN_C int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
EXTERN_C int WINAPI OffsetClipRgn(HDC hdc, int x, int y);
EXTERN_C int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
// Unlike its neighbours it does not return a region kind: 1 means a clip region was copied into
// hrgn, 0 that the DC has none and -1 an error. hrgn must already exist.
EXTERN_C int WINAPI GetClipRgn(HDC hdc, HRGN hrgn);

// Regions ---------------------------------------------------------------------------------------

// CombineRgn modes.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
// Uses the first source alone; the second is ignored.
#define RGN_COPY 5
#define RGN_MIN RGN_AND
#define RGN_MAX RGN_COPY

// What the region functions return: the kind of the resulting region, or ERROR.
#define ERROR 0
// An empty region is a success with value 1. The failure value is 0, so a zero test tells errors
// apart but not empty results.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// RGNDATAHEADER.iType.
#define RDH_RECTANGLES 1

typedef struct _RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  // Size in bytes of the rectangle data: 16 for each RECT, so 48 for three.
  DWORD nRgnSize;
  RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;

// The header followed by nCount RECTs.
typedef struct _RGNDATA {
  RGNDATAHEADER rdh;
  // Start of the rectangles, at offset 32. Three of them need 32 + 48 = 80 bytes. sizeof(RGNDATA)
  // is 36 because of padding after this byte, so sizes are computed from the header and not from
  // this structure.
  char Buffer[1];
} RGNDATA, *PRGNDATA, *NPRGNDATA, *LPRGNDATA;

static_assert(sizeof(RGNDATAHEADER) == 32 && offsetof(RGNDATAHEADER, rcBound) == 16);
static_assert(offsetof(RGNDATA, Buffer) == 32 && sizeof(RGNDATA) == 36);

EXTERN_C HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
EXTERN_C HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect);
EXTERN_C HRGN WINAPI CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
EXTERN_C HRGN WINAPI CreatePolyPolygonRgn(const POINT* pptl, const INT* pc, int cPoly, int iMode);
EXTERN_C HRGN WINAPI CreateEllipticRgn(int x1, int y1, int x2, int y2);
EXTERN_C HRGN WINAPI CreateEllipticRgnIndirect(const RECT* lprect);
EXTERN_C HRGN WINAPI CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);
// hrgnDst must be an existing region, whose contents are replaced; the call does not create one.
// It may be the same handle as a source.
EXTERN_C int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
EXTERN_C BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
EXTERN_C int WINAPI OffsetRgn(HRGN hrgn, int x, int y);
EXTERN_C int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
EXTERN_C BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y);
EXTERN_C BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* lprect);
EXTERN_C BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2);
// With lpRgnData NULL it returns the buffer size needed, which is then passed as nCount in a
// second call.
EXTERN_C DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData);
// lpx (a transform) is not supported: it must be NULL.
EXTERN_C HRGN WINAPI ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData);

// Fonts and text ---------------------------------------------------------------------------------

typedef struct tagLOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // Matches LOGFONTW up to offset 28 and differs in the name, 32 bytes instead of 64. The first 28
  // bytes can be copied as they are, and the name has to be converted.
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;

typedef struct tagTEXTMETRICW {
  // Equals tmAscent + tmDescent. Subtracting tmInternalLeading gives the character height that a
  // negative lfHeight asks for: a 20 unit cell with 4 units of leading corresponds to -16.
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;
typedef LPTEXTMETRICW LPTEXTMETRIC;

// Repeats TEXTMETRICW field for field, so a pointer to it can be read as one. The 5 trailing bytes
// end at 57, and padding puts ntmFlags at 60, where TEXTMETRICW ends.
typedef struct tagNEWTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW, *PNEWTEXTMETRICW, *LPNEWTEXTMETRICW;

typedef struct tagFONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
} FONTSIGNATURE, *PFONTSIGNATURE, *LPFONTSIGNATURE;

typedef struct tagNEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW;

typedef struct tagENUMLOGFONTEXW {
  // Comes first so that the LOGFONTW pointer given to a font enumeration callback can be cast to
  // this type to reach the names.
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;

// The advance is abcA + abcB + abcC. The outer two are signed because a glyph may reach into its
// neighbours: -1 + 10 + 2 advances by 11 while the ink is 10 wide.
typedef struct _ABC {
  int abcA;
  UINT abcB;
  int abcC;
} ABC, *PABC, *LPABC;

// A fixed-point number equal to value + fract / 65536. 1.5 is value 1 with fract 0x8000; as the
// fraction is added, -0.25 is value -1 with fract 0xC000.
typedef struct _FIXED {
  WORD fract;
  short value;
} FIXED;

// Transform for GetGlyphOutlineW. The identity has value 1 in eM11 and eM22 and zero elsewhere; a
// zero-filled MAT2 would collapse the glyph.
typedef struct _MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
} MAT2, *LPMAT2;

typedef struct _GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;
  short gmCellIncX;
  short gmCellIncY;
} GLYPHMETRICS, *LPGLYPHMETRICS;

static_assert(sizeof(LOGFONTA) == 60 && offsetof(LOGFONTA, lfFaceName) == 28);
static_assert(sizeof(TEXTMETRICW) == 60 && offsetof(TEXTMETRICW, tmFirstChar) == 44);
static_assert(offsetof(TEXTMETRICW, tmItalic) == 52 && offsetof(TEXTMETRICW, tmCharSet) == 56);
static_assert(sizeof(NEWTEXTMETRICW) == 76 && offsetof(NEWTEXTMETRICW, ntmFlags) == 60);
static_assert(sizeof(NEWTEXTMETRICEXW) == 100 && offsetof(NEWTEXTMETRICEXW, ntmFontSig) == 76);
static_assert(sizeof(ENUMLOGFONTEXW) == 348 && offsetof(ENUMLOGFONTEXW, elfStyle) == 220);
static_assert(sizeof(ABC) == 12 && sizeof(MAT2) == 16 && sizeof(GLYPHMETRICS) == 20);
static_assert(offsetof(GLYPHMETRICS, gmptGlyphOrigin) == 8 && offsetof(GLYPHMETRICS, gmCellIncY) == 18);

// EnumFontFamiliesEx: the kind of font enumerated.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
// NEWTEXTMETRIC.ntmFlags.
#define NTM_ITALIC 0x00000001
#define NTM_BOLD 0x00000020
#define NTM_REGULAR 0x00000040
#define NTM_TT_OPENTYPE 0x00040000

// Returns non-zero to go on and 0 to stop. For TrueType fonts the second argument points to the
// larger NEWTEXTMETRICEXW, so the font type in the third is checked before casting.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

// Text alignment (SetTextAlign).
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the bit of TA_RIGHT, as TA_BASELINE contains that of TA_BOTTOM. Mask the group and
// compare: (align & TA_CENTER) == TA_RIGHT; a plain & TA_RIGHT is also true for centred text.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
// The sum 24 + 6 + 1 + 256 = 287 equals the bitwise or, since the terms share no bits.
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)

// TEXTMETRIC.tmPitchAndFamily bits (TMPF_FIXED_PITCH set means a variable-pitch font).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

// Repeats the definition in the drawing section. The preprocessor accepts this while both have the
// same tokens, so a change must be made in both places.
#define GDI_ERROR (0xFFFFFFFFL)

// ExtTextOut options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_IGNORELANGUAGE 0x1000
// lpDx then holds pairs, a horizontal and a vertical step for each character, so the array needs 2
// * c entries.
#define ETO_PDY 0x2000

// GetGlyphOutline formats.
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
#define GGO_GRAY8_BITMAP 6
// This and GGO_UNHINTED are flags to be joined with one of the formats above; with it uChar is a
// glyph index and not a character code.
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100

EXTERN_C HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
EXTERN_C HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf);
EXTERN_C HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                  DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                  DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                                  LPCWSTR pszFaceName);
EXTERN_C HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                  DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                  DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                                  LPCSTR pszFaceName);
EXTERN_C int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                        DWORD dwFlags);
EXTERN_C BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
EXTERN_C int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
EXTERN_C BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
EXTERN_C BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
EXTERN_C BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent,
                                           LPINT lpnFit, LPINT lpnDx, LPSIZE lpSize);
// The range includes both ends, so lpBuffer needs iLast - iFirst + 1 entries: 26 for A to Z.
// GetCharABCWidthsW counts the same way.
EXTERN_C BOOL WINAPI GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
EXTERN_C BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, LPABC lpABC);

// GetCharacterPlacementW and GetFontLanguageInfo.
#define GCP_DBCS 0x0001
#define GCP_REORDER 0x0002
#define GCP_USEKERNING 0x0008
#define GCP_GLYPHSHAPE 0x0010
#define GCP_LIGATE 0x0020
#define GCP_DIACRITIC 0x0100
#define GCP_KASHIDA 0x0400
#define GCP_ERROR 0x8000
#define GCP_JUSTIFY 0x00010000L
#define FLI_GLYPHS 0x00040000L
#define GCP_CLASSIN 0x00080000L
#define GCP_MAXEXTENT 0x00100000L
#define GCP_JUSTIFYIN 0x00200000L
#define GCP_DISPLAYZWG 0x00400000L
#define GCP_SYMSWAPOFF 0x00800000L
#define GCP_NUMERICOVERRIDE 0x01000000L
#define GCP_NEUTRALOVERRIDE 0x02000000L
#define GCP_NUMERICSLATIN 0x04000000L
#define GCP_NUMERICSLOCAL 0x08000000L
typedef struct tagGCP_RESULTSW {
  // Set by the caller to sizeof(GCP_RESULTSW) before the call. The array pointers may be NULL for
  // results that are not wanted.
  DWORD lStructSize;
  LPWSTR lpOutString;
  UINT* lpOrder;
  int* lpDx;
  int* lpCaretPos;
  LPSTR lpClass;
  LPWSTR lpGlyphs;
  // On input the capacity of the arrays, on output the number of entries used, so it has to be set
  // again before the structure is reused.
  UINT nGlyphs;
  int nMaxFit;
} GCP_RESULTSW, *LPGCP_RESULTSW;
EXTERN_C DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR lpString, int nCount, int nMexExtent,
                                             LPGCP_RESULTSW lpResults, DWORD dwFlags);
EXTERN_C DWORD WINAPI GetFontLanguageInfo(HDC hdc);
// Returns GDI_ERROR on failure, not 0, because a blank glyph such as a space needs 0 bytes. A zero
// cjBuffer with a NULL pvBuffer asks for the size.
EXTERN_C DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm, DWORD cjBuffer,
                                       LPVOID pvBuffer, const MAT2* lpmat2);
EXTERN_C UINT WINAPI SetTextAlign(HDC hdc, UINT align);
EXTERN_C UINT WINAPI GetTextAlign(HDC hdc);
EXTERN_C int WINAPI SetTextCharacterExtra(HDC hdc, int extra);
EXTERN_C int WINAPI GetTextCharacterExtra(HDC hdc);
// c is a count of characters and the string need not be terminated. With TA_UPDATECP set, x and y
// are ignored and the current position is used and moved.
EXTERN_C BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
EXTERN_C BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
EXTERN_C BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                                 const INT* lpDx);
EXTERN_C BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString, UINT c,
                                 const INT* lpDx);

