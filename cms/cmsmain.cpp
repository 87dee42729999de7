// GDIPrintCMSmain: the checks of the four blocks in their order, the output sizing, the work
// planes, and the conversion and screening of one band.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include <strsafe.h>

#include "cmscore.h"
#include "debugline.h"

void CmsFormatLog(LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  DebugLineV(format, args);
  va_end(args);
}

namespace {

// Rows converted and screened at a time.
constexpr DWORD kStripRows = 16;

// Planes of the output and of the work buffers for a conversion path.
DWORD PlanesFor(BYTE cmsType) { return cmsType == 2 || cmsType == 3 ? 1 : 4; }

void FreePlanes(BYTE* planes[4]) {
  for (int i = 0; i < 4; ++i) {
    if (planes[i]) HeapFree(GetProcessHeap(), 0, planes[i]);
    planes[i] = nullptr;
  }
}

}  // namespace

int CmsMain(void* source, void* settingsBlock, void* calibrationsBlock, void* destination) {
  CmsFormatLog(u"cms: Welcome to CMS!\n");
  CMSSrcInfoBlock* src = static_cast<CMSSrcInfoBlock*>(source);
  const CMSSettingsBlock* settings = static_cast<const CMSSettingsBlock*>(settingsBlock);
  const CMSCalibrationsBlock* calibrations = static_cast<const CMSCalibrationsBlock*>(calibrationsBlock);
  CMSDstInfoBlock* dst = static_cast<CMSDstInfoBlock*>(destination);

  if (!src) {
    CmsFormatLog(u"cms: A NULL pSrc for CMS!\n");
    return CMS_ERR_NULL;
  }
  if (!CmsAddress(src->ColorSrcData)) {
    CmsFormatLog(u"cms: A NULL ColorSrcData for CMS!\n");
    return CMS_ERR_NULL;
  }
  if (!settings) {
    CmsFormatLog(u"cms: A NULL pSettings for CMS!\n");
    return CMS_ERR_NULL;
  }
  if (!calibrations) {
    CmsFormatLog(u"cms: A NULL pCalibrations for CMS!\n");
    return CMS_ERR_NULL;
  }
  if (!CmsAddress(calibrations->abTrcBlock)) {
    CmsFormatLog(u"cms: NULL pCalibrations->HalfToneCurve!\n");
    return CMS_ERR_NULL;
  }
  if (!dst) {
    CmsFormatLog(u"cms: A NULL pDst for CMS!\n");
    return CMS_ERR_NULL;
  }
  src->CMSVersion = CMS_CALL_VERSION;
  CmsFormatLog(u"cms: version:%ld\n", static_cast<LONG>(CMS_CALL_VERSION));

  if (src->InputDataX > CMS_MAX_ORIGIN || src->InputDataY > CMS_MAX_ORIGIN) {
    CmsFormatLog(u"invalid InputDataX or Y!\n");
    return CMS_ERR_ORIGIN;
  }
  if (src->inWidth % 8 != 0) {
    CmsFormatLog(u"LineByte1 or width is not a multiple of eight!\n");
    return CMS_ERR_WIDTH;
  }
  if (src->inWidth == 0) {
    CmsFormatLog(u"cms: Illegal input inWidth!\n");
    return CMS_ERR_WIDTH;
  }
  CmsFormatLog(u"cms: Okay inWidth can divided by 8!\n");
  if (src->inHeight == 0) {
    CmsFormatLog(u"cms: Illegal input inHeight!\n");
    return CMS_ERR_HEIGHT;
  }
  CmsFormatLog(u"cms: Okay inHeight more than 0!\n");

  if (src->ColorSpaceMode == 1 && src->CMSType != 1 && src->CMSType != 2) {
    CmsFormatLog(u"cms: input Mismatch Datetype, RGB? \n");
    src->ColorSpaceMode = 0;
    src->CMSType = 0;
    return CMS_ERR_TYPE;
  }
  if (src->ColorSpaceMode == 0 && (src->CMSType == 1 || src->CMSType == 2)) {
    CmsFormatLog(u"cms: input Mismatch Datetype, Mono? \n");
    src->ColorSpaceMode = 0;
    src->CMSType = 0;
    return CMS_ERR_TYPE;
  }
  if (src->ColorSpaceMode > 1) {
    CmsFormatLog(u"cms: Illegal input ColorSpaceMode!\n");
    return CMS_ERR_COLOR_SPACE;
  }
  if (src->CMSType > 5) {
    CmsFormatLog(u"cms: Illegal input CMSType!\n");
    return CMS_ERR_TYPE;
  }
  if (src->Cformat > 1) {
    CmsFormatLog(u"cms: Illegal input Cformat not RGB or BGR!\n");
    return CMS_ERR_CFORMAT;
  }
  if (src->ObjectType < 0 || src->ObjectType > 3) {
    CmsFormatLog(u"cms: Illegal input ObjectType!\n");
    return CMS_ERR_OBJECT_TYPE;
  }
  if (src->InputDataLineByte == 0) {
    CmsFormatLog(u"cms: Illegal input InputDataLineByte is 0!\n");
    return CMS_ERR_LINE_BYTES;
  }
  // Every row the conversion reads must lie inside the source the caller declared.
  const int64_t pixelBytes = src->ColorSpaceMode == 0 ? 4 : 1;
  if (int64_t{src->InputDataLineByte} < int64_t{src->inWidth} * pixelBytes) {
    CmsFormatLog(u"cms: Illegal input InputDataLineByte %ld less than a row of %u pixels!\n", src->InputDataLineByte,
                 static_cast<unsigned>(src->inWidth));
    return CMS_ERR_LINE_BYTES;
  }
  if (int64_t{src->SrcDataSize} < int64_t{src->InputDataLineByte} * src->inHeight) {
    CmsFormatLog(u"cms: Illegal input SrcDataSize %ld less than %u rows!\n", src->SrcDataSize,
                 static_cast<unsigned>(src->inHeight));
    return CMS_ERR_LINE_BYTES;
  }
  CmsFormatLog(u"cms: PrintBlackByKOnly:%d\n", static_cast<int>(settings->PrintBlackByKOnly));

  // Bit modes past 8 bits per dot have no output form (their row sizes would not even fit the
  // 16-bit row field).
  if (settings->CMSBitMode > 3) {
    CmsFormatLog(u"cms: Illegal input CMSBitMode %d!\n", static_cast<int>(settings->CMSBitMode));
    return CMS_ERR_TYPE;
  }
  const DWORD planes = PlanesFor(src->CMSType);
  const DWORD lineBytes = ((src->inWidth + 7u) / 8u) * (1u << settings->CMSBitMode);
  dst->StructSize = CMS_DST_INFO_SIZE;
  dst->OutputLineByte = static_cast<WORD>(lineBytes);
  const int64_t needed = int64_t{lineBytes} * planes * src->inHeight;
  const LONG reported = needed > INT32_MAX ? INT32_MAX : static_cast<LONG>(needed);
  if (int64_t{dst->DstDataSize} < needed) {
    dst->DstDataSize = reported;
    return CMS_ERR_NO_ROOM;
  }
  BYTE* out = const_cast<BYTE*>(CmsAddress(dst->ColorDstData));
  if (!out) {
    CmsFormatLog(u"cms: A NULL ColorDstData for CMS!\n");
    dst->DstDataSize = reported;
    return CMS_ERR_NULL;
  }
  // The caller's room reads as zero past the planes, and all of it when the call fails; the
  // planes themselves are written whole, row by row, below.
  const size_t room = static_cast<size_t>(dst->DstDataSize);
  if (dst->PlaneType > 3) {
    memset(out, 0, room);
    return CMS_ERR_PLANE_TYPE;
  }
  memset(out + needed, 0, room - static_cast<size_t>(needed));

  dst->OutputDataX = src->InputDataX;
  dst->OutputDataY = src->InputDataY;
  dst->outWidth = src->inWidth;
  dst->outHeight = src->inHeight;
  dst->OutputBitMode = settings->CMSBitMode;

  // The band goes through in strips of rows: the work planes hold one strip, so they stay in the
  // cache between conversion and screening and are small enough to be reused memory.
  static const WCHAR* const kNoMemory[4] = {u"cms: failed to malloc memory1!\n", u"cms: failed to malloc memory2!\n",
                                             u"cms: failed to malloc memory3!\n", u"cms: failed to malloc memory4!\n"};
  const DWORD stripRows = src->inHeight < kStripRows ? src->inHeight : kStripRows;
  const size_t planeBytes = size_t{stripRows} * ((src->inWidth + 7u) & ~7u);
  BYTE* work[4] = {};
  for (DWORD i = 0; i < planes; ++i) {
    work[i] = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, planeBytes));
    if (!work[i]) {
      FreePlanes(work);
      memset(out, 0, room);
      CmsFormatLog(kNoMemory[i]);
      return CMS_ERR_NO_ROOM;
    }
  }
  CmsCallTables tables;
  CmsPrepareTables(settings, calibrations, &tables);
  dst->PlaneType = CmsPlaneType(src->CMSType);
  for (DWORD row = 0; row < src->inHeight; row += stripRows) {
    const DWORD rows = src->inHeight - row < stripRows ? src->inHeight - row : stripRows;
    CmsConvertRows(src, settings, tables, row, rows, work);
    CmsHalftoneRows(src, settings, work, dst, row, rows);
  }
  FreePlanes(work);
  CmsFormatLog(u"cms: GDI_ht complete!\n");
  return CMS_OK;
}
