// The saved-image settings file: its path, reading and writing.
#include "imgsavesettings.h"

#include <crtwide.h>
#include <shlobj.h>
#include <strsafe.h>

#include <cstring>
#include <string>

#include "userfile.h"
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

// A file longer than the record holds what this program cannot read (a later release's record):
// it is kept aside for the user, never written over. False when it is there and cannot be kept.
bool KeepLongerFileAside(LPCWSTR path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return true;
  const ULONGLONG size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return size <= sizeof(ImgSaveSettings) || KeepUserFileAside(path);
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
    // Another program writing the file meanwhile must not be caught half way, nor moved aside.
    const UserFileLock lock(UserFileLock::NameFor(path).c_str(), path);
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD got = 0;
      loaded = ReadFile(f, settings, sizeof *settings, &got, nullptr) != FALSE;
      if (!loaded) std::memset(settings, 0, sizeof *settings);
      CloseHandle(f);
      // Only part of the file could be taken: it is kept for the user, never written over.
      if (!loaded) KeepUserFileAside(path);
      else KeepLongerFileAside(path);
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
  const UserFileLock lock(UserFileLock::NameFor(path).c_str(), path);
  // A longer record another program wrote since the load is not written over either.
  if (!lock.held()) {
    TraceW(u"Error: %s is not written: another program holds it", path);
    return false;
  }
  if (!KeepLongerFileAside(path)) {
    TraceW(u"Error: %s is not written: the longer file there cannot be kept aside", path);
    return false;
  }
  if (!ReplaceFileContents(path, bytes)) {
    TraceW(u"Error: CFile.Write(%s) failed. error %u", path, GetLastError());
    return false;
  }
  return true;
}
