// The job record and the page description, built from the block's settings field by field.
//
// The render library has always received some settings values at fixed places of these records.
// Each place is filled here from the settings field it carries; places whose settings value this
// driver does not keep (no setting feeds it) hold 0.
#include <windows.h>

#include <cstring>

#include "devsettings.h"
#include "dlcmf.h"
#include "geometry.h"
#include "pdev.h"
#include "trace.h"

namespace {

// Settings file keys the records carry.
const WCHAR kKeyCompressMode[] = u"CompressMode";
const WCHAR kKeyCmsBitMode[] = u"CMSBitMode";
#define DEFAULT_COMPRESS_MODE 2
#define DEFAULT_CMS_BIT_MODE 1

struct CodePair {
  WORD wId;
  WORD wCode;
};

// The printer's paper codes, searched in this order.
const CodePair kPaperCodes[] = {
    {1, 2},    {9, 1},    {5, 4},    {13, 5},   {37, 6},   {27, 7},   {28, 8},   {20, 9},
    {11, 11},  {43, 12},  {70, 19},  {34, 20},  {7, 21},   {14, 22},  {243, 23}, {6, 24},
    {245, 14}, {246, 16}, {250, 15}, {252, 17}, {31, 25},  {242, 26}, {241, 28}, {276, 33},
    {278, 32}, {279, 31}, {280, 30}, {277, 29}, {8, 35},   {17, 44},  {282, 45}, {79, 67},
};
static_assert(sizeof(kPaperCodes) / sizeof(kPaperCodes[0]) == 32);

const CodePair kMediaCodes[] = {{2, 3},   {253, 11}, {254, 24}, {255, 10}, {256, 8},
                                {257, 1}, {258, 2},  {259, 4},  {263, 6},  {264, 5}};

// Codes of papers that the printer takes only from the manual feed.
bool IsManualFeedPaperCode(WORD code) {
  switch (code) {
    case 6: case 7: case 8: case 9: case 12: case 25: case 26: case 29: case 30: case 31: case 32: case 33:
      return true;
    default:
      return false;
  }
}

// A paper source as the printer names it: 1 the manual feed (4), 2 the second tray (259), else 0.
WORD SourceCode(DWORD source) {
  switch (LOWORD(source)) {
    case 4: return 1;
    case 259: return 2;
    default: return 0;
  }
}

bool IsBooklet(WORD style) {
  return style == DOCSTYLE_BOOKLET || style == DOCSTYLE_BOOKLET_SHEETS;
}

// The screening depth code of the page: 1, 2 or 4 bits (else 0), with the every-band mark kept.
WORD DepthCode(WORD settings) {
  const WORD depth = settings & PAGE_DEPTH_MASK;
  const WORD code = (depth == 1 || depth == 2 || depth == 4) ? depth : 0;
  return code | (settings & PAGE_DEPTH_MARK_ALL_BANDS);
}

// 8-bit text into a record field, cut so that it ends inside the field.
template <size_t N, size_t M>
void CopyText(CHAR (&dst)[N], const CHAR (&src)[M]) {
  const size_t n = (N < M ? N : M) - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

ULONG64 HandleValue(const void* h) {
  return static_cast<ULONG64>(reinterpret_cast<UINT_PTR>(h));
}

// Offsets 1046 to 1321 of the job record carry the head of the driver's private settings: a
// reserved value, the reserved word 12, the document text's length and text, the settings' size and
// tag. Copies and compression (1060, 1062) sit on top of the text's bytes 6 to 9; the whole text
// travels again at 1322.
void FillSettingsHead(JobInfoBlock* b, const PsDevData& ps, const PsDevData& doc) {
  BYTE head[8 + 4 + 2 + 2 + 2 + 2 + 256];
  static_assert(sizeof head == 1321 - 1046 + 1);
  BYTE* p = head;
  auto put = [&p](const void* v, size_t n) {
    memcpy(p, v, n);
    p += n;
  };
  put(&ps.adwReserved1[2], sizeof ps.adwReserved1[2]);
  put(&ps.wReserved2, sizeof ps.wReserved2);
  put(&doc.wDocTextLength, sizeof doc.wDocTextLength);
  put(doc.szDocText, sizeof doc.szDocText);
  put(&ps.dwReserved3, sizeof ps.dwReserved3);
  put(&ps.dwSize, sizeof ps.dwSize);
  put(&ps.dwTag, sizeof ps.dwTag);
  static_assert(sizeof(PsDevData::szDocText) == 256);
  const BYTE* q = head;
  memcpy(b->abDevValues1046, q, sizeof b->abDevValues1046);
  q += sizeof b->abDevValues1046;
  memcpy(&b->dwDevValue1054, q, sizeof b->dwDevValue1054);
  q += sizeof b->dwDevValue1054;
  memcpy(&b->wDevValue1058, q, sizeof b->wDevValue1058);
  q += sizeof b->wDevValue1058 + sizeof b->wCopies + sizeof b->wCompressMode;
  memcpy(&b->wDevValue1064, q, sizeof b->wDevValue1064);
  q += sizeof b->wDevValue1064;
  memcpy(b->abDevValues1066, q, sizeof b->abDevValues1066);
}

}  // namespace

DWORD PaperCodeFromId(DWORD paperId) {
  for (const CodePair& p : kPaperCodes)
    if (p.wId == paperId) return p.wCode;
  return 0;
}

WORD MediaCodeFromType(DWORD mediaType) {
  for (const CodePair& p : kMediaCodes)
    if (p.wId == mediaType) return p.wCode;
  return 0;
}

WORD ReversePaperCode(WORD code) {
  switch (code) {
    case 1: return 36;
    case 5: return 55;
    case 11: return 18;
    case 14: return 70;
    case 20: return 61;
    case 21: return 57;
    case 24: return 69;
    case 29: return 71;
    default: return code;
  }
}

void DLCMF_FillJobInfo(JobInfoBlock* b, PDEV* pdev, const PDEV* docSource) {
  const PDEV* doc = docSource ? docSource : pdev;
  const PsDevData& ps = pdev->enviro.ps;
  const DEVMODEW& dm = pdev->enviro.dmPublic;
  const LPCWSTR cfg = pdev->job.szCfgIniPath;
  ZeroMemory(b, sizeof *b);

  b->wSize = JOB_INFO_SIZE_WORD;
  CopyText(b->szDriverName, pdev->job.szDriverName);
  CopyText(b->szDocName, doc->job.szDocName);
  CopyText(b->szPortName, pdev->job.szPortName);
  // The printer's name finds its calibration, which the status monitor keeps under that name.
  static_assert(sizeof b->szPrinterName == sizeof pdev->job.szPrinterName);
  memcpy(b->szPrinterName, pdev->job.szPrinterName, sizeof b->szPrinterName);
  b->wDuplexMode = static_cast<WORD>(dm.dmDuplex - 1);
  b->wColorTransferMode = ps.awAdjustValues1[0];
  RecordSetU64(b->abPrinter, HandleValue(pdev->hPrinter));
  FillSettingsHead(b, ps, doc->enviro.ps);
  b->wCopies = static_cast<WORD>(dm.dmCopies);
  b->wCompressMode = static_cast<WORD>(GetPrivateProfileIntW(CFG_SECTION_RENDER, kKeyCompressMode,
                                                             DEFAULT_COMPRESS_MODE, cfg));
  b->wDocTextLength = doc->enviro.ps.wDocTextLength;
  memcpy(b->szDocText, doc->enviro.ps.szDocText, sizeof b->szDocText);
  RecordSetU64(b->abDeviceHandle, HandleValue(pdev->hdev));
  b->wPrinterType = pdev->wPrinterType;

  // The renderer numbers the booklet styles one lower.
  WORD style = ps.wDocStyle;
  if (style == 4) style = 3;
  else if (style == 5) style = 4;
  b->wDocStyle = style;
  b->wBookletBinding = ps.wBookletBinding;

  // Pages that are turned on the sheet (2, 6 or 8 a sheet) print in the other orientation; a
  // booklet's sides are always the paper turned across.
  const LONG n = PagesPerSheet(pdev);
  WORD orientation = static_cast<WORD>(dm.dmOrientation);
  if (n == 2 || n == 6 || n == 8) orientation = orientation == 2 ? 1 : 2;
  if (IsBooklet(ps.wDocStyle)) orientation = DMORIENT_LANDSCAPE;
  b->wOrientation = orientation;

  const DWORD paperCode = PaperCodeFromId(LOWORD(ps.lPaperSize));
  b->dwPaperCode = paperCode;
  b->wScale = ps.wScale;
  b->dwPaperCode2 = 0;        // no second paper setting
  b->wCollateOn = ps.wCollateOn;
  b->wA5LongEdge = ps.wA5LongEdge;
  b->awSwappedPair[0] = 0;    // a settings pair this driver does not keep
  b->awSwappedPair[1] = 0;
  b->wPagesPerSheet = LOWORD(ps.lPagesPerSheet);
  b->wBorder = LOWORD(ps.lBorder);
  b->wOrder = LOWORD(ps.lOrder);
  const WCHAR* first = pdev->wPrinterType ? ps.szTrailerFile : ps.szCoverFile;
  const WCHAR* second = pdev->wPrinterType ? ps.szCoverFile : ps.szTrailerFile;
  static_assert(sizeof ps.szCoverFile >= sizeof b->abInsertPath1);
  memcpy(b->abInsertPath1, first, sizeof b->abInsertPath1);
  memcpy(b->abInsertPath2, second, sizeof b->abInsertPath2);
  b->PosterCode = ps.PosterCode;
  b->bRotate180 = LOBYTE(ps.wRotate180);
  // The density and toner-limit bytes the renderer reads at 3177 are never set by this driver.
  b->dwDocDate = doc->enviro.ps.dwDocDate;
  // 3200 to 3216 stay 0: two paper, source and media settings this driver does not keep.

  if (style == JOB_DOC_STYLE_BOOKLET) {
    if (ps.cover.wCoverOn == 1) {
      b->wCoverWord1 = SourceCode(ps.cover.wCoverSource);
      b->wCoverWord2 = MediaCodeFromType(ps.cover.wCoverType);
      b->bBookletCover = 1;
    } else {
      b->wCoverWord1 = MediaCodeFromType(ps.wMediaType);
    }
    b->wBookletRotate180 = ps.wRotate180;
  }

  memcpy(b->abColorBalance, ps.abColorBalance, sizeof b->abColorBalance);
  static_assert(sizeof b->abDensity == sizeof ps.abChannelValues);
  memcpy(b->abDensity, ps.abChannelValues, sizeof b->abDensity);
  b->bTonerSaving = LOBYTE(ps.wTonerSaving);
  b->bDensity = LOBYTE(ps.wDensity);

  JobCmsSettings& cms = b->CMSSettings;
  cms.dwValue30 = sizeof(JobCmsSettings);
  cms.wPaperCode = static_cast<WORD>(paperCode);
  cms.ScreenSet = LOBYTE(ps.wResolutionOpt);
  cms.MonoMode = ps.lColor == DMCOLOR_MONOCHROME ? 1 : 0;
  cms.CMSBitMode = static_cast<BYTE>(GetPrivateProfileIntW(CFG_SECTION_DRV, kKeyCmsBitMode, DEFAULT_CMS_BIT_MODE, cfg));
  cms.bMargins = LOBYTE(ps.lMargins);
  cms.bTraceText = LOBYTE(ps.lTraceTextFlag);
  cms.bValue2 = 2;
  memcpy(cms.abPlaneSelector, ps.abColorBalance, sizeof cms.abPlaneSelector);
  cms.bContrast = LOBYTE(ps.lContrast);
  cms.bSaturation = LOBYTE(ps.lSaturation);
  cms.bBrightness = LOBYTE(ps.lBrightness);
  // The calibration block stays in the driver: the record carries its address as a number, which
  // the render library replaces with a buffer of its own and never follows.
  JobInfoSetCalibrationAddress(*b, pdev->job.TrcBlock);
  b->lDuplex = 0;             // written into each packet copy by the transport
  b->wPickedColorOn = ps.wPickedColorOn;
  memcpy(b->adwPickedColor, ps.adwPickedColor, sizeof b->adwPickedColor);

  // Zero-width geometric lines of every page of the job are drawn 3 pixels wide.
  pdev->job.wSavedHairlineWidth = 3;
  pdev->job.wHairlineWidth = 3;
}

void DLCMF_FillPageInfo(PageInfo* info, const DisplayListJob* job, const PDEV* pdev) {
  const PsDevData& ps = pdev->enviro.ps;
  const DEVMODEW& dm = pdev->enviro.dmPublic;
  const PaperMetrics& sheet = pdev->SheetMetrics;
  ZeroMemory(info, sizeof *info);

  info->wSize = PAGE_INFO_SIZE;
  info->wBandCount = job->wBandCount;
  info->dwOne = 1;
  info->wDepthCode = DepthCode(ps.wBitDepthCode);
  info->bitPerColor = dm.dmColor == DMCOLOR_MONOCHROME ? 1 : 2;
  // The colour settings of the page: the adjustment values of the settings.
  info->wColorTransferMode = ps.awAdjustValues1[0];
  info->wColorSetup = ps.awAdjustValues2[1];
  info->awColorSetupValues[0] = ps.awAdjustValues1[2];
  info->awColorSetupValues[1] = ps.awAdjustValues1[3];
  info->wBrightness = ps.awAdjustValues2[2];
  info->wContrast = ps.awAdjustValues2[3];
  info->wSaturation = ps.awAdjustValues2[4];
  info->awChannelGain[0] = ps.awAdjustValues2[5];
  info->awChannelGain[1] = ps.awAdjustValues2[6];
  info->awChannelGain[2] = ps.awAdjustValues2[7];
  info->wImageValue = LOWORD(ps.adwReserved1[1]);
  const WORD quality = ps.awAdjustValues2[0] == 1 ? 5 : 4;
  info->awQualityLevels[0] = quality;
  info->awQualityLevels[1] = quality;

  WORD paperCode = static_cast<WORD>(PaperCodeFromId(LOWORD(ps.lPaperSize)));
  if (ps.wA5LongEdge) paperCode = ReversePaperCode(paperCode);
  info->wPaperCode = paperCode;
  info->wSheetWidth = sheet.wPaperWidth;
  info->wSheetHeight = sheet.wPaperHeight;
  info->wSheetLeftMargin = sheet.wLeft;
  info->wSheetTopMargin = sheet.wTop;

  const WORD mediaCode = MediaCodeFromType(ps.wMediaType);
  WORD source = SourceCode(static_cast<DWORD>(ps.lPaperSource));
  if (IsManualFeedPaperCode(paperCode) || (mediaCode != 0 && mediaCode != 5 && mediaCode != 8)) source = 1;
  // Bits 4 and up: a media setting this driver does not keep.
  info->wMediaFlags = source;

  const LONG n = PagesPerSheet(pdev);
  const bool landscapeSheet = (pdev->job.dwDrvFlags & DRVF_LANDSCAPE_SHEET) != 0;
  const bool turnedNup = n == 2 || n == 6 || n == 8;
  if (n > 1) info->wOrientation = turnedNup ? (landscapeSheet ? 1 : 2) : (landscapeSheet ? 2 : 1);
  else info->wOrientation = static_cast<WORD>(dm.dmOrientation);

  WORD resX = static_cast<WORD>(pdev->lXResolution / 10), resY = static_cast<WORD>(pdev->lYResolution / 10);
  if (pdev->bTransformMode != 0) {
    const WORD t = resX;
    resX = resY;
    resY = t;
  }
  info->wResolutionX = resX;
  info->wResolutionY = resY;
  info->wResolutionOpt = ps.wResolutionOpt;
  info->wMediaCode = mediaCode;
  info->wDebugOpt = job->wDebugOpt;
  RecordSetU64(info->abDeviceHandle, HandleValue(pdev->hdev));

  // The drawn area, within the sheet; a page on which nothing was drawn states none, so that the
  // renderer takes the page width.
  RECTL r = job->rclDrawn;
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > pdev->lSheetWidth) r.right = pdev->lSheetWidth;
  if (r.bottom > pdev->lSheetHeight) r.bottom = pdev->lSheetHeight;
  if (r.right > r.left && r.bottom > r.top) {
    info->dwDrawnSize = (static_cast<DWORD>(r.right - r.left) << 16) | LOWORD(r.bottom - r.top);
    info->dwDrawnOrigin = (static_cast<DWORD>(r.left) << 16) | LOWORD(r.top);
  }

  WORD width = sheet.wPrintWidth, height = sheet.wPrintHeight;
  // Two booklet pages share a sheet side, the paper turned across: each page is its left or right
  // half.
  if (IsBooklet(ps.wDocStyle)) width /= 2;
  info->wPageWidth = width;
  info->wPageHeight = height;
  info->awLeftMargin[0] = info->awLeftMargin[1] = sheet.wLeft;
  info->awTopMargin[0] = info->awTopMargin[1] = sheet.wTop;
  if (pdev->job.dwDrvFlags & DRVF_BLANK_PAGE) info->dwPageFlags |= PAGE_FLAG_INSERTED_BLANK;
  if (turnedNup && !(pdev->job.dwDrvFlags & DRVF_LANDSCAPE_JOB)) info->dwNupBinding = 1;
  info->dwPaperWidthUm = static_cast<DWORD>(ps.lCustomWidthUm);
  info->dwPaperHeightUm = static_cast<DWORD>(ps.lCustomHeightUm);
  info->PagePatternMark = pdev->job.PagePatternMark;
}
