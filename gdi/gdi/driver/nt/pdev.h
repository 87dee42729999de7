// The graphics driver's per-device-context block (PDEV) and the records it holds: the settings
// copy with the driver's own private settings, the paper metrics of the page geometry, the
// surface colour record and the job state that DrvResetPDEV carries into a new block.
//
// Nothing here crosses to another module as a block: what the render library sees is built into
// the job and page records (shared/jobinfo.h, shared/metapage.h) field by field.
#pragma once

#include <windows.h>
#include <winddi.h>

#include "brushes.h"
#include "emit.h"
#include "pathdraw.h"
#include "transport.h"
#include "xpsdevmode.h"

// Both copies of the block's signature hold this value (the bytes "QVZK").
#define PDEV_SIGNATURE 0x4B5A5651UL

// The driver works at this resolution whatever the settings say.
#define DRV_RESOLUTION 600

// Band limits shared with the render library: a band's line count minus one is stored in one
// byte, and a page holds at most 200 bands.
#define MAX_BAND_HEIGHT 256
#define MAX_BANDS_PER_PAGE 200
// The largest sheet, in device pixels either way. Sheet coordinates travel as signed 16-bit values
// (the path points, the pixel and span records of the page, render's reading of them), so a sheet
// never reaches 32,768 pixels in either direction; within that the band limits hold as well.
#define MAX_SHEET_DOTS 32767
static_assert(MAX_SHEET_DOTS <= MAX_BAND_HEIGHT * MAX_BANDS_PER_PAGE, "a sheet can always be banded");

// dwDrvFlags.
#define DRVF_DOC_STARTED 0x00000001UL     // DrvStartDoc opened a document
#define DRVF_JOB_ABORTED 0x00000002UL     // the engine reported the job aborted
#define DRVF_RESET_AWAY 0x00000004UL      // the running document moved to a new block
#define DRVF_PAGE_DRAWING 0x00000080UL    // between DrvStartPage and DrvSendPage
#define DRVF_PAGE_SENT 0x00000100UL       // DrvSendPage ended the page
#define DRVF_LANDSCAPE_JOB 0x00000200UL   // set at the first page of a landscape job
#define DRVF_DROP_PAGES 0x00000400UL      // pages end without being kept (escape and page-order code)
#define DRVF_DROP_PAGE 0x00000800UL       // the current page ends without being kept
#define DRVF_WATERMARK 0x00001000UL       // watermark drawing between the watermark escapes
#define DRVF_LANDSCAPE_SHEET 0x00002000UL // the current N-up sheet is landscape
#define DRVF_BLANK_PAGE 0x00004000UL      // a blank page is being inserted
#define DRVF_RESTART_PAGES 0x00008000UL   // the recorder restarts its page counting

// wDocStyle.
#define DOCSTYLE_SIMPLEX 0
#define DOCSTYLE_DUPLEX_LONG 1
#define DOCSTYLE_DUPLEX_SHORT 2
#define DOCSTYLE_BOOKLET 3
#define DOCSTYLE_BOOKLET_SHEETS 4

// PosterCode: a page printed on 2, 4, 9 or 16 tiles.
#define POSTERCODE_NONE 0
#define POSTERCODE_2 12
#define POSTERCODE_4 22
#define POSTERCODE_9 33
#define POSTERCODE_16 44

// The tag of the private settings, the bytes "CIDG".
#define PSDEVDATA_TAG 0x47444943UL

// Booklet cover options taken from the print settings.
struct BookletCover {
  WORD wCoverOn;                // 1 once the cover options were taken
  WORD wCoverOutside;           // each side 0 or 1
  WORD wBackCoverOutside;
  WORD wCoverInside;
  WORD wBackCoverInside;
  WORD wCoverType;
  WORD wCoverSource;
};

// The driver's own private settings, converted from the caller's print settings record by
// MergeOemDevData. Only this driver sees it; fields named as values or reserved keep their
// defaults and are read by the drawing and job-record code.
struct PsDevData {
  DWORD dwReserved0;            // 0; compared when a reset changes the settings
  WORD wBitDepthCode;           // 0x8000, 0 once a full record was converted
  WORD awImageValues[4];        // 1, 0, 6, 0
  WORD awAdjustValues1[7];      // 50 each
  WORD wRotate180;
  DWORD adwReserved1[3];
  WORD wReserved2;              // 12
  WORD wDocTextLength;          // szDocText with its terminator (DRVESC_SETDOCTEXT)
  CHAR szDocText[256];
  DWORD dwReserved3;
  DWORD dwSize;                 // sizeof(PsDevData)
  DWORD dwTag;                  // PSDEVDATA_TAG
  WORD wOpposite;
  WORD wCopies;
  WORD wDocStyle;               // DOCSTYLE_*
  WORD wBookletBinding;
  LONG lBookletPaper;           // the paper of a booklet
  WORD wPageOrientation;
  LONG lPaperSize;
  LONG lPaperSource;
  DWORD dwReserved4;            // 9
  WORD wReserved5;
  WORD wMediaType;
  WORD wResolutionOpt;          // 0 or 1
  WORD wCollateOn;
  WORD wA5LongEdge;             // A5 fed by its long edge
  WORD wReserved6;
  WORD wWatermarkFirstPageOnly;
  WORD wNupCode;                // no setting feeds it: always 0
  WORD wDensity;
  WORD wTonerSaving;
  WORD wReserved7;
  WORD wReserved8;              // 1
  WORD awAdjustValues2[8];      // 50 each
  WORD wBlackText;
  WORD wPickedColorOn;
  DWORD adwPickedColor[3];
  WCHAR szCoverFile[MAX_PATH];
  WCHAR szTrailerFile[MAX_PATH];
  WORD wCustomWidth;            // 90
  WORD wCustomHeight;           // 148
  WORD wCustomInches;           // 1
  DWORD dwDocDate;              // DRVESC_SETDOCDATE
  WORD wPrnFileFormat;          // 2: pages are rendered; 1: the display list goes out as it is
  WORD awReserved9[2];          // 1, 1
  LONG lColor;
  DWORD dwReserved10;
  LONG lCustomInInches;
  LONG lCustomWidthIn;
  LONG lCustomHeightIn;
  LONG lCustomWidthUm;
  LONG lCustomHeightUm;
  LONG lScaleOn;
  WORD wScale;                  // the scale percentage while lScaleOn, else 0
  LONG lBorder;                 // frame around N-up pages
  LONG lOrder;                  // N-up page order 0..3
  LONG lPagesPerSheet;
  LONG lBooklet;
  BookletCover cover;
  WatermarkData watermark;
  DWORD dwReserved11;
  BYTE abColorBalance[4];       // cyan, magenta, yellow, black
  LONG lDuplex;
  BYTE abChannelValues[3];      // 100 each
  LONG lBrightness;             // 3
  LONG lContrast;               // 3
  LONG lSaturation;             // 3
  LONG lTraceTextFlag;
  LONG lMargins;                // 1: printable area inside the paper's margins
  BYTE abTraceText[72];
  WORD awTraceWords[4];
  WORD PosterCode;              // POSTERCODE_*
  DWORD dwSkipEmptyPages;       // non-zero: the page record asks the render library to leave out a
                                // page without drawing (no setting feeds it: 0, blank pages print)
};

// The settings copy: a public DEVMODE followed by the private settings.
struct DrvEnviro {
  DEVMODEW dmPublic;
  PsDevData ps;
};

// A paper in 600-dpi dots (device pixels at 600 dpi), all values 16-bit.
struct PaperMetrics {
  WORD wKind;                   // kind, or pages per sheet of a sheet record
  WORD wPaperId;
  WORD wPrintWidth;
  WORD wPrintHeight;
  WORD wLeft;
  WORD wTop;
  WORD wPaperWidth;
  WORD wPaperHeight;
  WORD wRight;
  WORD wBottom;
  WORD wPaperId2;
  WORD wOne;                    // 1
  WORD wExtra1;                 // landscape height of Letter and Legal, else 0
  WORD wExtra2;                 // landscape width of Letter and Legal, else 0
};
static_assert(sizeof(PaperMetrics) == 28);

// Colour description of the device surface. The blit code tests bit 0 of the first byte as the
// guard of its fallback path and passes bytes 24..47 (kept zero) as the colour adjustment of the
// engine calls it falls back to.
struct SurfaceColorInfo {
  BYTE bGuard;                  // 0
  BYTE cColors;                 // 8 for a colour surface, 2 otherwise
  BYTE iFormat;                 // BMF_24BPP or BMF_8BPP
  BYTE bColorValue;             // 1 for colour, 255 otherwise
  DWORD dwReserved;             // 0
  BYTE* pTable;                 // 1,024 zero bytes while a 24-bit surface exists
  BYTE bValue255;               // 255
  BYTE abRest[31];              // zero
};
static_assert(sizeof(SurfaceColorInfo) == 48 && offsetof(SurfaceColorInfo, pTable) == 8 &&
              offsetof(SurfaceColorInfo, bValue255) == 16);

// The page-pattern counters of one page, kept by the path drawing code.
struct PagePatternCounters {
  WORD wLines;
  WORD wCircles;
  WORD awGroups[4];
};

// Where the current logical page lies on the sheet: its cell in a grid of columns x rows.
struct NupCell {
  LONG lColumn;
  LONG lRow;
  LONG lColumns;
  LONG lRows;
};

struct DisplayListJob;

// Everything that belongs to the running document rather than to one block: DrvResetPDEV moves
// it from the old block into the new one (CarryJobState).
struct DrvJobState {
  DWORD dwDrvFlags;             // DRVF_*
  LONG wLogicalPage;            // logical pages begun in the job (kept 32-bit: long jobs never wrap)
  WORD wPhysPageCount;          // physical pages begun in the job
  BYTE bPageOpen;               // a logical page is open
  CHAR szPortName[80];          // the printer's port, 8-bit text
  CHAR szDriverName[80];        // the printer's driver, at most 79 characters
  WCHAR szPrinterName[260];     // the printer's own name, at most 259 characters
  CHAR szDocName[82];           // the document name of DrvStartDoc, at most 81 characters
  WCHAR szTempFolder[128];      // the document's temporary folder, ending in a backslash
  DisplayListJob* pDLJob;       // the display-list job of the document
  PagePatternCounters patterns; // the current page's pattern counters
  DWORD PagePatternMark;        // the detector's result for the page being sent
  SHORT wHairlineWidth;         // width of zero-width geometric lines
  SHORT wSavedHairlineWidth;    // the value each logical page starts with
  RenderBinding render;         // the render library and the output ring
  WCHAR szCfgIniPath[MAX_PATH]; // the settings file beside the driver
  BYTE TrcBlock[1036];          // blocks stored by private escapes
  BYTE DevBlock2[1036];
  BYTE DevBlock3[1036];
};

struct PDEV {
  WORD wOrientation;            // 1 portrait, 2 landscape
  DrvEnviro enviro;
  DWORD PdevSignature;          // first copy
  HMODULE hModule;
  HDEV hdev;
  HSURF hsurf;
  HPALETTE hpalDefault;
  SurfaceColorInfo* pSurfaceColorInfo;
  LONG lXResolution;
  LONG lYResolution;
  WORD wBandHeight;
  PaperMetrics LogicalPageMetrics;  // the drawing page in device pixels
  PaperMetrics SheetMetrics;        // the physical sheet in device pixels
  SIZEL szLogicalPage;          // the surface: the logical page's printable size
  POINTL ptPhysOffset;          // the logical page's margins as GDI sees them
  SIZEL szPhysSize;             // the logical page's paper size as GDI sees it
  LONG lSheetWidth;
  LONG lSheetHeight;
  BYTE bTransformMode;          // 0 shift, 1 and 2 a quarter turn each way
  POINTL ptPageOrigin;          // the current logical page's origin on the sheet
  NupCell cell;
  HANDLE hPrinter;
  WORD wPrinterType;            // 1: pages go out last page first (the reverse-order setting)
  DrvJobState job;
  EmitterState emit;            // the pixel, span and rectangle emitters
  BrushState brush;             // the selected brush and drawing colour
  PathDrawState path;           // strokes, fills and region paints
  struct GlyphCacheBlock* pGlyphCache;  // the page's downloaded glyphs (text output); NULL: none
  BOOL bSwapRedBlue;            // the translation of the direct-colour source being recorded
                                // exchanges red and blue: its pixels are written byte-reversed
  BOOL bFallbackBusy;           // a blit fallback through DrvStretchBlt is running
  DWORD PdevSignature2;         // second copy
};

// TRUE when pdev is not null and both signature copies hold PDEV_SIGNATURE.
BOOL IsValidPdev(const PDEV* pdev);
// The block of a surface the engine hands back to a hook, or NULL.
PDEV* PdevFromSurface(SURFOBJ* pso);
// Frees the surface colour record, the document's brush records and the block; NULL is ignored.
void FreePdev(PDEV* pdev);

// The module handle DllMain stores at process attach; every block takes it from here.
HMODULE DrvModuleHandle();
void DrvSetModuleHandle(HMODULE hModule);
