// The job packet ("GDIC"): the job record is copied into the context, the job's folders are found,
// the settings file is read and the colour-management library is loaded.
#include <models.h>
#include <strsafe.h>
#include <winspool.h>

#include <cstring>

#include "../raster/rasteriser.h"
#include "sorterdc.h"

namespace {

// Shell folders, bound from shell32.dll at run time.
constexpr int kCsidlAppData = 0x1A;
constexpr int kCsidlCommonAppData = 0x23;
constexpr int kCsidlFlagCreate = 0x8000;
typedef BOOL(WINAPI* SpecialFolderPathFn)(HWND, LPWSTR, int, BOOL);
typedef HRESULT(WINAPI* FolderPathFn)(HWND, int, HANDLE, DWORD, LPWSTR);

// The common and the user's application-data folders. Both stay empty when shell32 cannot be
// loaded or offers neither function.
void ShellFolders(LPWSTR common, LPWSTR user) {
  common[0] = user[0] = 0;
  HMODULE shell = LoadLibraryW(u"shell32.dll");
  if (!shell) return;
  auto special = reinterpret_cast<SpecialFolderPathFn>(GetProcAddress(shell, "SHGetSpecialFolderPathW"));
  auto folder = reinterpret_cast<FolderPathFn>(GetProcAddress(shell, "SHGetFolderPathW"));
  if (special) {
    if (!special(nullptr, common, kCsidlCommonAppData, TRUE)) common[0] = 0;
    if (!special(nullptr, user, kCsidlAppData, TRUE)) user[0] = 0;
  } else if (folder) {
    if (FAILED(folder(nullptr, kCsidlCommonAppData | kCsidlFlagCreate, nullptr, 0, common))) common[0] = 0;
    if (FAILED(folder(nullptr, kCsidlAppData | kCsidlFlagCreate, nullptr, 0, user))) user[0] = 0;
  }
  FreeLibrary(shell);
}

BOOL CreateFolder8(LPCSTR path) {
  WCHAR wide[RENDER_PATH_MAX];
  if (!EightBitToWide(path, wide, RENDER_PATH_MAX)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  return CreateDirectoryW(wide, nullptr);
}

void SetUpTempFolder(SorterDC* dc) {
  WCHAR common[MAX_PATH];
  ShellFolders(common, dc->wszAppData);
  CHAR base[RENDER_PATH_MAX];
  if (!WideTo8Bit(common, base, RENDER_PATH_MAX)) base[0] = 0;
  StringCchCopyA(dc->bTempPath, RENDER_PATH_MAX, base);
  StringCchCatA(dc->bTempPath, RENDER_PATH_MAX, "\\TAVREL_DRVP\\");
  DbgLogFile(dc, 0, "Sorter_JobHeader: pSorterDC->bTempPath-1 is %s", dc->bTempPath);
  BOOL created = CreateFolder8(dc->bTempPath);
  DbgLogFile(dc, 0, "Sorter_JobHeader: createtemp folder-1 return %d, last error = %d", created, GetLastError());
  StringCchCatA(dc->bTempPath, RENDER_PATH_MAX, "temp\\");
  // The temp folder is made whenever it is missing, also when its parent was there already.
  DbgLogFile(dc, 0, "Sorter_JobHeader: pSorterDC->bTempPath-2 is %s", dc->bTempPath);
  created = CreateFolder8(dc->bTempPath);
  DbgLogFile(dc, 0, "Sorter_JobHeader: createtemp folder return-2 %d, last error = %d", created, GetLastError());
  DbgLogFile(dc, 0, "Sorter_JobHeader: createtemp folder return-3 %d, last error = %d", created, GetLastError());
}

BYTE MapPlaneCode(BYTE v) {
  switch (v) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    case 4: return 4;
    default: return v;
  }
}

// A toner limit: the job record's request when it lies in 200..400, else the settings file's
// value when it lies strictly between 200 and 400, else 250.
DWORD ChooseTonerLimit(WORD request, DWORD setting) {
  if (request >= 200 && request <= 400) return request;
  if (setting > 200 && setting < 400) return setting;
  return 250;
}

void LoadCmsLibrary(SorterDC* dc) {
  if (!dc->cfg.dwUseTavrelCMS || dc->hCmsModule) {
    DbgOut("rdr: Sorter_JobHeader ignore CMS lib\n");
    return;
  }
  CHAR path[RENDER_PATH_MAX];
  DriverFilesPath(path, RENDER_PATH_MAX);
  StringCchCatA(path, RENDER_PATH_MAX, "\\");
  StringCchCatA(path, RENDER_PATH_MAX, dc->szPrefix);
  StringCchCatA(path, RENDER_PATH_MAX, "CMS.dll");
  DbgOut("%s\n", path);
  WCHAR wide[RENDER_PATH_MAX];
  HMODULE cms = EightBitToWide(path, wide, RENDER_PATH_MAX) ? LoadLibraryW(wide) : nullptr;
  if (!cms) {
    const DWORD error = GetLastError();
    DbgOut("LoadLibrary failed: %d\n", error);
    DbgLogFile(dc, 0, "LoadLibrary failed: %d\n", error);
    return;
  }
  dc->hCmsModule = cms;
  dc->pfnGDIPrintCMSmain = GetProcAddress(cms, "GDIPrintCMSmain");
  dc->pfnGetCMSDllVersion = GetProcAddress(cms, "GetCMSDllVersion");
  if (!dc->pfnGDIPrintCMSmain || !dc->pfnGetCMSDllVersion) {
    DbgOut("load GDIPrintCMSmain: fail\n");
    FreeLibrary(cms);
    dc->hCmsModule = nullptr;
    dc->pfnGDIPrintCMSmain = nullptr;
    dc->pfnGetCMSDllVersion = nullptr;
  }
}

}  // namespace

BOOL WideTo8Bit(LPCWSTR text, LPSTR out, DWORD size) {
  if (!out || size == 0) return FALSE;
  out[0] = 0;
  if (!text) return TRUE;
  if (!text[0]) return TRUE;
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, static_cast<int>(size), nullptr, nullptr) == 0) {
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL EightBitToWide(LPCSTR text, LPWSTR out, DWORD count) {
  if (!out || count == 0) return FALSE;
  out[0] = 0;
  if (!text || !text[0]) return TRUE;
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, static_cast<int>(count)) == 0) {
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

int DriverFilesPath(LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  // The spooler's directory text is at most 127 characters.
  WCHAR dir[128] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed))
    return 0;
  dir[ARRAYSIZE(dir) - 1] = 0;
  if (!WideTo8Bit(dir, buffer, size) || FAILED(StringCchCatA(buffer, size, "\\3"))) {
    buffer[0] = 0;
    return 0;
  }
  return static_cast<int>(strlen(buffer));
}

BOOL Sorter_JobHeader(SorterDC* dc, const BYTE* block, DWORD length) {
  DbgOut("Rdr: Sorter_JobHeader============enter\n");
  // The record must be all there: a short packet is refused before anything is read from it.
  if (!block || length < JOB_INFO_BLOCK_SIZE || (RecordLoadU16(block) & ~3u) != JOB_INFO_SIZE_WORD) {
    DbgOut("Rdr: Sorter_JobHeader============leave 1 @@@@___====\n");
    return FALSE;
  }
  // The dot depth sizes every plane buffer and row: a mode outside 1, 2, 4 or 8 bits per dot
  // cannot be rendered, so the job is refused before anything of its record is kept. Nothing is
  // copied, so the job's pages are refused as those of a job without a record.
  const BYTE bitMode = block[offsetof(JobInfoBlock, CMSSettings) + offsetof(JobCmsSettings, CMSBitMode)];
  if (bitMode > 3) {
    DbgOut("Rdr: Sorter_JobHeader CMSBitMode %u is outside 0..3\n", static_cast<unsigned>(bitMode));
    return FALSE;
  }
  memcpy(&dc->JobInfo, block, JOB_INFO_BLOCK_SIZE);

  const WORD style = dc->JobInfo.wDocStyle;
  dc->bStyleFlags[0] = (style & 0x8000) ? 1 : 0;
  dc->bStyleFlags[1] = (style & 0x0800) ? 1 : 0;
  dc->bStyleFlags[2] = (style & 0x0400) ? 1 : 0;
  dc->bStyleFlags[3] = (style & 0x0200) ? 1 : 0;
  dc->bStyleFlags[4] = (style & 0x0100) ? 1 : 0;
  dc->JobInfo.wDocStyle = style & 0x0F;
  if (dc->JobInfo.wDocStyle != 0) {
    dc->bManualDuplex = ModelWithManualDuplex(dc->JobInfo.szDriverName, sizeof dc->JobInfo.szDriverName) ? 1 : 0;
  }
  dc->wRotateCollateStyle = dc->JobInfo.wDocStyle == 3 ? 2 : dc->JobInfo.wDocStyle;

  dc->pfnDriverFilesPath = DriverFilesPath;
  dc->bPageBlank = 1;
  dc->cfg.dwJobConfig = 0;

  SetUpTempFolder(dc);

  CHAR cfgPath[RENDER_PATH_MAX];
  DriverFilesPath(cfgPath, RENDER_PATH_MAX);
  StringCchCatA(cfgPath, RENDER_PATH_MAX, "\\");
  StringCchCatA(cfgPath, RENDER_PATH_MAX, dc->szPrefix);
  StringCchCatA(cfgPath, RENDER_PATH_MAX, "CFG.ini");
  ReadRenderCfg(cfgPath, dc);
  DbgLogFile(dc, 0, "!!!!!!!!!Job Begin!!!!!!!!!!");

  const BYTE* record = reinterpret_cast<const BYTE*>(&dc->JobInfo);
  dc->bRasterOption = record[3177];
  dc->abPlaneCodes[0] = MapPlaneCode(record[3180]);
  dc->abPlaneCodes[1] = MapPlaneCode(record[3182]);
  dc->abPlaneCodes[2] = MapPlaneCode(record[3184]);

  LoadCmsLibrary(dc);
  WorkBuffersAlloc(dc);

  dc->abDensity[0] = record[3323];
  dc->abDensity[1] = record[3324];
  dc->abDensity[2] = record[3325];

  dc->dwTextTonerLimit = ChooseTonerLimit(RecordLoadU16(record + 3193), dc->cfg.dwTonerLimitText);
  dc->dwGraphTonerLimit = ChooseTonerLimit(RecordLoadU16(record + 3190), dc->cfg.dwTonerLimitGraph);
  dc->dwPhotoTonerLimit = ChooseTonerLimit(RecordLoadU16(record + 3187), dc->cfg.dwTonerLimitPhoto);
  DbgLogFile(dc, 0, "Text Toner Limit = %d", dc->dwTextTonerLimit);
  DbgLogFile(dc, 0, "Graph Toner Limit = %d", dc->dwGraphTonerLimit);
  DbgLogFile(dc, 0, "Photo Toner Limit = %d", dc->dwPhotoTonerLimit);

  dc->dwJobOpen = 1;
  DbgOut("Rdr: Sorter_JobHeader============leave\n");
  return TRUE;
}
