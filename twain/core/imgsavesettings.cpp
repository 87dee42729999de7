// The saved-image settings file: its path, reading and writing.
#include "imgsavesettings.h"

#include <crtwide.h>
#include <shlobj.h>
#include <strsafe.h>

#include <cstring>
#include <string>

#include "cfgfile.h"
#include "dshelpers.h"
#include "modelini.h"
#include "papersize.h"
#include "scansettings.h"

namespace {

void CutStrings(ImgSaveSettings* s) {
  for (WCHAR* text : {s->szSavePath, s->szFileName, s->szFileType, s->szMailProgram}) text[kSaveSettingsText - 1] = 0;
}

// The types a feeder scan numbers file by file.
bool NumberedType(LPCWSTR type) {
  return wcscmp(type, u"bmp") == 0 || wcscmp(type, u"jpg") == 0 || wcscmp(type, u"png") == 0;
}

}  // namespace

bool GetImgSaveSettingsPath(LPWSTR path) { return GetUserSettingsFilePath(u"imgSaveSettings.dat", path); }

void GetDefaultSaveFolder(LPWSTR folder) {
  folder[0] = 0;
  // Made when missing: the scanning application saves into it without asking.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
    folder[0] = 0;
}

bool LoadImgSaveSettings(ImgSaveSettings* settings) {
  std::memset(settings, 0, sizeof *settings);
  WCHAR path[MAX_PATH];
  bool loaded = false;
  if (GetImgSaveSettingsPath(path)) {
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD got = 0;
      loaded = ReadFile(f, settings, sizeof *settings, &got, nullptr) != FALSE;
      if (!loaded) std::memset(settings, 0, sizeof *settings);
      LARGE_INTEGER size = {};
      const bool longer = GetFileSizeEx(f, &size) && size.QuadPart > static_cast<LONGLONG>(sizeof *settings);
      CloseHandle(f);
      if (longer || !loaded) {
        // Only part of the file could be taken: it is kept for the user, never written over.
        WCHAR backup[MAX_PATH + 8];
        if (SUCCEEDED(StringCchPrintfW(backup, ARRAYSIZE(backup), u"%s.bak", path)) &&
            MoveFileExW(path, backup, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
          TraceW(u"LoadSaveSettings: file kept as %s", backup);
      }
    }
  }
  if (loaded) {
    // A file without terminators must not lead a reader past a field.
    CutStrings(settings);
    if (!settings->szFileType[0]) StringCchCopyW(settings->szFileType, kSaveSettingsText, u"jpg");
    if (!settings->szSavePath[0]) GetDefaultSaveFolder(settings->szSavePath);
  } else {
    settings->bOpenFolder = 1;
    settings->bOpenImage = 0;
    settings->nSaveTo = 0;
    settings->bMergeScan = 0;
    GetDefaultSaveFolder(settings->szSavePath);
    StringCchCopyW(settings->szFileType, kSaveSettingsText, u"jpg");
  }
  return loaded;
}

bool WriteImgSaveSettings(ImgSaveSettings* settings, int iSource) {
  CutStrings(settings);
  _wcslwr_s(settings->szFileType);
  settings->nDocSource = static_cast<BYTE>(iSource & 0xFF);
  ImgSaveSettings copy = *settings;
  copy.bManualDuplex = IsManualDuplex();
  copy.nReserved = GetSaveReserved();

  // A feeder scan saves file after file: the next one gets the next free number.
  const bool feeder = iSource == 1 || iSource == 2 || (iSource == 4 && g_bIsPlatformN);
  if (feeder && NumberedType(settings->szFileType)) {
    WCHAR base[kSaveSettingsText], next[kSaveSettingsText];
    std::memcpy(base, settings->szFileName, sizeof base);
    if (GetIndexedFileName(settings->szSavePath, base, next)) std::memcpy(settings->szFileName, next, sizeof next);
  }

  WCHAR path[MAX_PATH];
  // Without an application-data folder there is no place for the file.
  if (!GetImgSaveSettingsPath(path)) return false;
  const std::string bytes(reinterpret_cast<const char*>(&copy), sizeof copy);
  if (!ReplaceFileContents(path, bytes)) {
    TraceW(u"Error: CFile.Write(%s) failed. error %u", path, GetLastError());
    return false;
  }
  return true;
}
