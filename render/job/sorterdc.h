// The render library's job context SorterDC and the operations of its job side: the exports'
// internals, the settings file and diagnostics, the job-stream records, the ring writer and the
// page driver.
//
// One SorterDC lives in zero-filled global memory per job; its handle is the job handle that the
// driver passes back at every call. The context is flat (no pointers to other parts of itself and
// no C++ objects), because the band rasteriser copies it whole for each worker thread.
#pragma once

#include <windows.h>

#include <jobinfo.h>
#include <metapage.h>
#include <ring.h>
#include <sheets.h>

#include "kzrecords.h"
#include "../raster/rasstate.h"

#define SORTER_SIGNATURE 0x52445253u  // "SRDR": a context that this library allocated

#define RENDER_PREFIX_MAX 64       // characters of the driver prefix
#define RENDER_PATH_MAX 260
#define RENDER_BAND_HEIGHT_MAX META_MAX_BAND_LINES
#define RENDER_BAND_HEIGHT_DEFAULT 256
// The largest page record (header and streams) that render takes. A page's size word comes from
// outside and is believed only up to here: 1 GiB is several times a page of the largest sheet
// covered with images in full colour, far above what any real page records.
#define RENDER_PAGE_RECORD_MAX 0x40000000ull
// A streamed page's gathering buffer starts at this size (or the record's, when smaller) and
// doubles as pieces arrive, so memory follows the bytes that came rather than the size announced.
#define RENDER_PAGE_BUFFER_FIRST 0x10000u

// Bits of dwJobFlags.
#define JOBFLAG_HEADER_SENT 0x08

// Bounded wait for a ring slot that is still in use. Only the driver frees slots, and it does so
// only between its calls into this library, so waiting longer can never help: after this the call
// gives up and the driver drains the ring and sends the packet again.
#define RING_WAIT_STEP_MS 100
#define RING_WAIT_LIMIT_MS 1000

// The calibration curves: four curves of 256 bytes, for output planes 0 to 3.
#define TRC_CURVE_BYTES 1024
#define TRC_NOT_READ 0   // not looked for yet in this job
#define TRC_READ 1       // abTrcCurves holds the printer's curves
#define TRC_MISSING 2    // no usable calibration file: the library's own curves apply

// Settings of the settings file (read once per job at the job packet).
struct RenderSettings {
  DWORD dwPerformanceFlag;
  DWORD dwPrintBlackByKOnly;
  DWORD dwCompressMode;      // 2 JBIG, 1 row-delta coder, 0 none
  DWORD dwPageMode;          // wPageProcessingFlag
  DWORD dwKeepCompatible;    // wOldStructureFlag
  DWORD dwUseTavrelCMS;
  DWORD dwDebugOpt;
  DWORD dwBandHeight;
  DWORD dwOpenMultiObj;
  DWORD dwOpenMultiThread;
  CHAR szRGBPath[RENDER_PATH_MAX];
  CHAR szCMYKPath[RENDER_PATH_MAX];
  CHAR szCMYKHalftonePath[RENDER_PATH_MAX];
  CHAR szCMYK4bPath[RENDER_PATH_MAX];
  DWORD dwCaptureFile;
  CHAR szCaptureName[RENDER_PATH_MAX];  // the capture file's name in the job's temporary folder
  DWORD dwDbgLevel;
  DWORD dwDbgLog;
  DWORD dwDbgView;
  CHAR szDbgLogPath[RENDER_PATH_MAX];
  DWORD dwSaveMetaData;
  DWORD dwTonerLimitText;    // 0 unless the file gave 201..399
  DWORD dwTonerLimitGraph;
  DWORD dwTonerLimitPhoto;
  DWORD dwJobConfig;         // bits 0..10: the JOBCONFIGURATION switches
};

// DebugOpt bits.
#define DEBUGOPT_RGB_DUMP 0x01
#define DEBUGOPT_CMYK_DUMP 0x04
#define DEBUGOPT_K_DUMP 0x08
#define DEBUGOPT_RAW_OUTPUT 0x10
#define DEBUGOPT_HALFTONE_DUMP 0x80

// A stream of the current page as the rasteriser reads it.
struct RasterStream {
  BYTE* pData;      // the stream's first byte (its title)
  DWORD dwSize;     // bytes of the stream
  DWORD dwPos;      // read position, from the title's first byte
};

// Poster tile state of the current page (kept across the calls that render one page's tiles).
struct PosterTile {
  WORD wWidth;        // tile width in dots
  WORD wWidth128;     // rounded up to a multiple of 128
  WORD wHeight;
  WORD wBandHeight;   // lines of a tile band: the BandHeight setting
  WORD wBands;        // tile bands of wBandHeight lines in a tile
  WORD wX;
  WORD wY;
  WORD wEndY;
  WORD wCounter;      // tiles of the page sent so far: the call's place in the page's tile order
  WORD wIndex;        // the tile of the current call (row-major; reversed on a turned page)
  SHORT nNumberShift; // the tile's page number less wCurPageNo (turned pages: tiles go out reversed)
  BYTE bReversed;     // the page's tiles go out last to first (settled at its first tile)
  WORD wCount;        // tiles of the page: 2, 4, 9 or 16
  WORD wBandLines;    // lines of the tile band being written
  WORD wBandMark;     // its position in the tile: 1 first, 2 last, else 0
};

// A per-job file of pages as they went into the ring, kept to send them again in another order:
// per page, one record per slot of the page in ring order (u32 slot kind, u32 byte count, the
// slot's bytes). The file is made with GetTempFileName in the job's temporary folder and removed
// when the job closes; the index of where each page starts lives in memory.
struct PageStore {
  WCHAR wszPath[RENDER_PATH_MAX];  // empty while the store has no file
  HGLOBAL hIndex;                  // ULONG64 per page: its first record's offset in the file
  DWORD dwIndexCapacity;           // pages the index has room for
  DWORD dwPages;                   // pages stored
  ULONG64 qwEnd;                   // bytes written to the file
};

// The bitmap band dumps of the current page (DebugOpt bits 0, 2, 3 and 7): one file per dump and
// plane, made at page start with room for the page's rows; every band writes its rows at its own
// lines, so bands rendered on any thread and in any order land in their place.
enum BandDumpFile {
  DUMP_RGB,
  DUMP_K, DUMP_C, DUMP_M, DUMP_Y, DUMP_CMYK,
  DUMP_HALFTONE,
  DUMP_KPLANE,
  DUMP_FILES
};
struct BandDumps {
  CHAR aszPath[DUMP_FILES][RENDER_PATH_MAX];  // empty: that dump is not written for the page
  DWORD adwRowBytes[DUMP_FILES];
  DWORD adwHeaderBytes[DUMP_FILES];
};

// A booklet sheet side: two pages side by side, each in a half of R dots (the page width W rounded
// up to 32); the right page starts right after the left page's W dots, pad bytes before the middle.
// One buffer per plane holds every band of the sheet, rows of dwLineBytes bytes at the job's dot
// depth.
struct BookletSheet {
  HGLOBAL hPlane[4];
  BYTE* lpPlane[4];
  HGLOBAL hReference;         // the word coder's row above, dwLineBytes bytes
  DWORD dwSheetDots;          // 2 x R
  DWORD dwLineBytes;          // bytes of a sheet row
  DWORD dwHalfBytes;          // bytes of a half row
  DWORD dwPadBytes;           // bytes of the left half that the left page leaves to the right page
  DWORD dwBandHeight;
  DWORD dwBands;
};

// The turned copy of the current page that rotated collation keeps: the page turned by a quarter
// (its right edge on top), or by three quarters on the sides whose copy also turns over, one
// buffer per plane of dwRows rows (the page's width) of dwRowDots dots (its height rounded up to
// 32) at the job's dot depth.
struct TurnedPage {
  HGLOBAL hPlane[4];
  WORD wPageNo;               // the page the buffers hold; 0: none
  BYTE bThreeQuarters;
  DWORD dwRows;
  DWORD dwRowDots;
  DWORD dwRowBytes;
};

struct SorterDC {
  JobInfoBlock JobInfo;       // the job record, style word reduced to its low four bits
  ::PageInfo PageInfo;        // the current page's record
  DWORD dwSignature;          // SORTER_SIGNATURE while the context is in use

  ShareMemBlk* pShareMemBlk;  // the driver's ring
  CHAR szPrefix[RENDER_PREFIX_MAX + 1];
  BYTE bPrefixLen;
  BYTE bDuplexOrder;
  CHAR bTempPath[RENDER_PATH_MAX];      // <common application data>\TAVREL_DRVP\temp\ (8-bit)
  WCHAR wszAppData[RENDER_PATH_MAX];    // the user's application-data folder
  BYTE bStyleFlags[5];                  // style word bit 15, then bits 11, 10, 9, 8
  BYTE bManualDuplex;
  WORD wRotateCollateStyle;
  DWORD dwJobOpen;
  DWORD dwJobFlags;
  WORD wCurPageNo;
  WORD wCurBandNo;

  HMODULE hCmsModule;
  FARPROC pfnGDIPrintCMSmain;
  FARPROC pfnGetCMSDllVersion;
  // The printer's calibration curves for the colour library, read once per job from the status
  // monitor's files (job/calibration.cpp); bTrcState is one of TRC_*.
  BYTE abTrcCurves[TRC_CURVE_BYTES];
  BYTE bTrcState;

  DWORD dwTextTonerLimit;
  DWORD dwGraphTonerLimit;
  DWORD dwPhotoTonerLimit;

  // Gathering of a streamed page record.
  HGLOBAL hPageBuffer;
  BYTE* lpPageBuffer;
  DWORD dwPieceCount;
  DWORD dwPageReceived;
  DWORD dwPageTotalSize;
  DWORD dwPageCapacity;     // bytes of the gathering buffer, at most dwPageTotalSize

  HGLOBAL hBandHead[4];
  GDIBANDHEAD* lpBandHead[4];
  int (*pfnDriverFilesPath)(LPSTR buffer, DWORD size);

  RenderSettings cfg;

  // Values of the job record kept for the rasteriser.
  BYTE bRasterOption;        // job record byte 3177
  BYTE abPlaneCodes[3];      // bytes 3180, 3182, 3184, mapped
  BYTE abDensity[3];         // bytes 3323..3325

  // Ring writer.
  DWORD dwHeaderChk;         // kind of the slot being written: 1, 2 or 10
  DWORD dwAllocSize;         // bytes the next AllocateShareMEM must provide
  DWORD dwCurFillSize;       // bytes written into the current slot's block
  HGLOBAL hBlock[RING_SLOT_COUNT];
  BYTE* lpBlock[RING_SLOT_COUNT];
  DWORD dwBlockCapacity[RING_SLOT_COUNT];
  DWORD dwStartPosition;     // ring position of the page's header slot
  HGLOBAL hSequence;
  WORD* lpbSequence;         // entry b + 1: offset from dwStartPosition of band b's slot
  DWORD dwSequenceEntries;
  WORD wCurPageStartBlkNo;
  DWORD dwCurrentFree;       // where the next Sorter_FreeMemBlock starts
  DWORD dwBlankPage;
  DWORD dwAllocResult;
  DWORD dwPageFailed;        // a band or the page end of the current page could not be written
  DWORD dwPageHeaderCount;
  BYTE bPosterLastBand;      // the band being written closes a poster tile

  // Page driver.
  WORD wBandWidth;
  WORD wBandHeight;          // the page's band height, as the page record was cut
  WORD wBandsInPage;         // the page's band count, as its band table says
  WORD wRotate;
  WORD wJobBitDepth;
  BYTE bRotateCollate;
  BYTE bCollateCopy;
  BYTE bCollateFlag;
  BYTE bCollateCopyProcessFlag;
  WORD wCopiesDone;
  DWORD dwEndBlank;
  WORD wPrevPaperCode;
  WORD wPrevMediaType;
  WORD wPrevPaperSource;
  BYTE abPrevColorSetup[8];
  BYTE bColorSetupValid;
  BYTE bPageBlank;           // 1 until a coded plane of the page carries ink
  PosterTile poster;
  WORD wSavedDocStyle;       // restored at page end after the paper check
  BYTE bSavedStyleFlag;
  WORD wRotateCount[2];      // consecutive turned pages
  DWORD dwBackStart;         // saved start of a duplex back side
  DWORD dwFrontSlots;
  DWORD dwBackSlots;
  GDIPAGEHEAD PageHead;      // the page descriptor (big-endian once sent)
  const BYTE* pPageRecord;   // the record being rendered and its size, for the checks
  ULONG64 qwPageRecordSize;

  BandDumps dumps;           // job/dumps.cpp

  // Page-ordering modes (job/pageorder.cpp).
  PageStore collate;         // the first copy's pages of a collated job
  PageStore duplexPages;     // the pages of a manual-duplex job, held back until the job ends
  PageStore rotated[2];      // rotated collation: the pages as printed, and turned (both framed)
  TurnedPage turned;         // the current page's turned copy (rotated collation)
  DWORD dwResendStep;        // steps of the job-end sending done so far
  BYTE bResendStarted;       // the job-end sending has begun
  BYTE bOrderFailed;         // a stored page could not be written or sent: the job cannot finish

  BookletSheet booklet;      // the sheet of two booklet pages being imposed (job/bandend.cpp)

  // Rasteriser state that the job side sets up (the rasteriser owns the rest of its buffers).
  RasterStream streams[META_STREAM_COUNT];
  HGLOBAL hBandTable;
  BandTableEntry* lpBandTable;    // META_MAX_BANDS rows
  DWORD dwBandTableRows;
  HGLOBAL hPattern;
  BYTE* lpPattern;
  // The band workers' contexts of the last page, kept with their buffers for the next page.
  SorterDC* apWorkerCopy[RAS_MAX_WORKERS];
  // The band worker threads, started at the job's first band-parallel page and kept until its end.
  struct BandCrew* pCrew;

  // The rasteriser's buffers, band bookkeeping and drawing state.
  RasterState ras;
};

// ---- Exports' internals (job/exports.cpp) -------------------------------------------------------

HGLOBAL SorterOpenJob(ShareMemBlk* ring, LPCSTR prefix);
BOOL SorterReceiveMetaData(HGLOBAL job, const BYTE* packet, DWORD length);
BOOL SorterPaintAPage(HGLOBAL job, const PageInfo* pageInfo);
void SorterFreeMemBlock(HGLOBAL job);
BOOL SorterCloseJob(HGLOBAL job);
int SorterPageInfoInit(const GDIMETAPAGEHEAD* header, PageInfo* pageInfo);

// Locks a job handle and checks that it is one of ours; NULL otherwise. Pair with UnlockJob.
SorterDC* LockJob(HGLOBAL job);
void UnlockJob(HGLOBAL job);

// ---- Job set-up (job/jobheader.cpp) --------------------------------------------------------------

BOOL Sorter_JobHeader(SorterDC* dc, const BYTE* block, DWORD length);
// Whether the job holds a job record: the context's copy stays zero until a record is accepted.
inline bool JobRecordAccepted(const SorterDC* dc) { return dc->JobInfo.wSize != 0; }
// The printer-driver directory followed by "\3", as 8-bit text; returns its length (0 on failure).
int DriverFilesPath(LPSTR buffer, DWORD size);
// UTF-16 <-> the 8-bit code page, whole characters only, always terminated. False when the text
// does not fit (the output is then empty).
BOOL WideTo8Bit(LPCWSTR text, LPSTR out, DWORD size);
BOOL EightBitToWide(LPCSTR text, LPWSTR out, DWORD count);

// ---- Settings file and diagnostics (job/settings.cpp, job/inireader.cpp, job/log.cpp) --------------

struct IniHandle;
IniHandle* IniOpen(LPCSTR path);
BOOL IniClose(IniHandle* ini);
int IniGetString(IniHandle* ini, LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size);
int IniGetInt(IniHandle* ini, LPCSTR section, LPCSTR key, int def);
DWORD StrictDecimal(LPCSTR text);
void SetDefaultSettings(SorterDC* dc);
void ReadRenderCfg(LPCSTR path, SorterDC* dc);

void DbgLogFile(const SorterDC* dc, DWORD level, LPCSTR format, ...);
int DbgLogView(const SorterDC* dc, DWORD level, LPCSTR format, ...);
// An unconditional debugger message (formatted).
void DbgOut(LPCSTR format, ...);

// ---- Debug copies (job/dumps.cpp) ----------------------------------------------------------------

void SaveMetaPacket(const SorterDC* dc, const BYTE* packet, DWORD length);
void CaptureOutput(const SorterDC* dc, const BYTE* data, DWORD length);
// The band dumps: files made at page start for the dumps DebugOpt asks for, in their folder
// settings when those lie inside the job's temporary folder (else in that folder); then each band's
// rows, drawn (after the band's enhancement for RGB, after colour conversion and screening for the
// planes) or blank.
void BandDumpPageStart(SorterDC* dc);
void BandDumpRGB(const SorterDC* dc);
void BandDumpPlanes(const SorterDC* dc);
void BandDumpBlank(const SorterDC* dc);
// The capture file's path: CaptureFileName of the settings file, a bare file name, in the job's
// temporary folder (the driver prefix and "capture.prn" when the setting is missing or names
// anything but a file of that folder). FALSE when the job has no temporary folder yet.
BOOL CapturePath(const SorterDC* dc, LPSTR path, DWORD size);

// ---- Job-stream records (job/kzstream.cpp) -------------------------------------------------------

BYTE KZChecksum(BYTE* record, BYTE* checksum);
// PJL text with quotes, line ends and other control characters replaced, as UTF-16 code units.
void PjlSafeText(WCHAR* text, size_t count);
BOOL SendJobHeader(SorterDC* dc, const PageInfo* pageInfo);
void sendKZPageHeader(SorterDC* dc);
// The page header records (KZ_PAGESTART, KZ_PAPER, KZ_RASTERFORMAT) of the current page.
void MakeKZPageHeader(const SorterDC* dc, BYTE header[KZ_PAGE_HEADER_BYTES]);
void initKZBandHeader(SorterDC* dc, BYTE* record);
BOOL sendKZBandHeader(SorterDC* dc, DWORD plane, DWORD bytes);
void SendBandHeader(SorterDC* dc, DWORD c, DWORD m, DWORD y, DWORD k);
int SwapHeaderFields(void* descriptor, int kind);
DWORD BandStartLine(const SorterDC* dc);
// Lines of the current band (the last band of a page may be shorter).
DWORD CurrentBandLines(const SorterDC* dc);
// Dots per pixel of the page's depth code: 2, 4 or 1.
DWORD DotFactor(const SorterDC* dc);

// ---- Ring writer (job/ringwriter.cpp) --------------------------------------------------------------

DWORD CurrentSlot(const SorterDC* dc);
BOOL AllocateShareMEM(SorterDC* dc);
BOOL FillOutData(SorterDC* dc, int pattern, const void* data, DWORD length);
BOOL FillShareMemBlock(SorterDC* dc);
BOOL SendPageEnd(SorterDC* dc, DWORD* position);
BOOL CheckShareMemBlock(SorterDC* dc);
void FreeAllSlots(SorterDC* dc);
// Takes back every slot of the current page that this call published (the driver drains only
// between calls, so none of them has been written), so that a failed page leaves no hole in the
// ring and the same page can be sent again.
void WithdrawPageSlots(SorterDC* dc, DWORD writeIndexAtStart);
// A data block of `size` bytes for the slot at `position`, which must be free; NULL when memory
// runs out. PublishSlot then hands the slot to the driver with its kind and size.
BYTE* TakeSlotBlock(SorterDC* dc, DWORD position, DWORD size);
void PublishSlot(SorterDC* dc, DWORD position, DWORD kind, DWORD size);
// Frees the slot's block and clears the slot (it must not have been handed to the spooler yet).
void ClearSlot(SorterDC* dc, DWORD position);

// ---- Band output (job/bandend.cpp; the band end itself is declared in raster/rasteriser.h) --------

// Writes the current band (wCurBandNo) of a page whose planes hold no ink: the band slot with one
// KZ_BAND record per plane. FALSE when the slot cannot be written (dwPageFailed is then set).
BOOL SendEmptyBand(SorterDC* dc);
// Booklet sheets: the left page (odd number) of a booklet job fills the sheet and sends nothing,
// the right page fills its half and sends every band of the sheet.
BOOL BookletSetup(SorterDC* dc);
void BookletFree(SorterDC* dc);
BOOL IsBookletLeftPage(const SorterDC* dc);
BOOL IsBookletRightPage(const SorterDC* dc);
// The same for the current tile band of a poster page (poster.wBandLines lines, JBIG coded).
BOOL SendEmptyPosterBand(SorterDC* dc);

// ---- Back sides and slot plans (job/sides.cpp) -------------------------------------------------

BOOL DuplexRotateDecision(SorterDC* dc);
BOOL DuplexPaperCheck(SorterDC* dc);
BOOL PlanPageSlots(SorterDC* dc);
BOOL IsLastBandSent(const SorterDC* dc);
DWORD BandPositionCode(const SorterDC* dc);
// Bands of the page as sent: the tile's bands on a poster page, else wBandsInPage.
WORD PageBandCount(const SorterDC* dc);
// Lines of a band as sent: the tile band's height on a poster page, else the page's band height.
WORD SentBandHeight(const SorterDC* dc);
// The page number the page's records carry: wCurPageNo, except on a turned poster page, whose
// tiles go out last to first but keep the numbers of their places on the page.
WORD OutputPageNumber(const SorterDC* dc);
BOOL IsPosterPage(const SorterDC* dc);

// ---- Page driver (job/pagedriver.cpp) ----------------------------------------------------------

// pageInfo lies at offset 48 of a page record of recordSize bytes (checked against the header).
BOOL PaintPage(SorterDC* dc, const PageInfo* pageInfo, ULONG64 recordSize);
BOOL SendOnePage(SorterDC* dc);
void SendPageCmd(SorterDC* dc);
WORD DocStyle(const SorterDC* dc);

// ---- Page-ordering modes (job/pageorder.cpp) -----------------------------------------------------

// Collated copies and manual duplex keep each page's slots in a per-job file and send them again
// at the end of the job: every further copy of the document in page order, or the held-back pages
// of a manual-duplex job in the order the user feeds the sheets.

// Settles at the first page which ordering the job gets.
void PageOrderJobSetup(SorterDC* dc);
// After a page (or a blank page) went completely into the ring from its planned first slot:
// stores it for the modes that send it again; a manual-duplex page is taken back out of the
// ring. FALSE when the page cannot be stored (the page then fails).
BOOL PageOrderPageDone(SorterDC* dc);
// The job-end sending: TRUE when nothing (more) is to be sent; FALSE to be called again after
// the driver has drained the ring. A job whose stored pages cannot be sent keeps answering FALSE
// with its files already removed.
BOOL PageOrderJobEnd(SorterDC* dc);
// Removes the job's page files and frees their indexes (job close, failures).
void PageOrderRelease(SorterDC* dc);
// Rotated collation: copies the current band of the page planes (rows of lineBytes bytes, before
// any turn of the band) into the page's turned copy. Runs on the calling thread.
void RotateCollateCaptureBand(SorterDC* dc, DWORD lineBytes, DWORD rows);
