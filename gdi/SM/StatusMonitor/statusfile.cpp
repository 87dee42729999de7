// The status file's paths and write rule, the calibration file, and the model list.
#include "statusfile.h"

#include <privateprofile.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <strsafe.h>

#include <string>

#include "statuskeys.h"

WCHAR g_szStatusIniFile[MAX_PATH];
WCHAR g_szStatusFolder[MAX_PATH];
ModelList g_ModelList;

namespace {

// Guards the status file's writes against its deletion at the monitor's end.
SRWLOCK g_writeLock = SRWLOCK_INIT;
bool g_bStatusFileDeleted = false;

// Appends a folder name and creates the folder when it is missing.
bool AppendFolder(WCHAR (&path)[MAX_PATH], LPCWSTR name) {
  if (FAILED(StringCchCatW(path, MAX_PATH, name))) return false;
  if (!PathFileExistsW(path)) {
    CreateDirectoryW(path, nullptr);
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  }
  return true;
}

}  // namespace

BOOL BuildStatusPaths() {
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder))) return FALSE;
  if (!AppendFolder(folder, statuskeys::kVendorFolder) || !AppendFolder(folder, statuskeys::kModelFolder)) return FALSE;
  WCHAR file[MAX_PATH];
  if (FAILED(StringCchCopyW(file, MAX_PATH, folder)) || FAILED(StringCchCatW(file, MAX_PATH, statuskeys::kFileName)))
    return FALSE;
  AcquireSRWLockExclusive(&g_writeLock);
  StringCchCopyW(g_szStatusFolder, MAX_PATH, folder);
  StringCchCopyW(g_szStatusIniFile, MAX_PATH, file);
  g_bStatusFileDeleted = false;
  ReleaseSRWLockExclusive(&g_writeLock);
  return TRUE;
}

size_t PrinterTextLength(LPCWSTR text, size_t limit) {
  size_t n = 0;
  while (text && n < limit && text[n] >= 0x20 && text[n] != 0x7F) ++n;
  return n;
}

void WriteStatusKey(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  // A line break in a value would start a key or a section of its own in the file, and the next
  // write of the key would leave those lines behind: a value ends at its first control character.
  std::u16string cut;
  if (value) {
    const size_t len = wcslen(value);
    if (PrinterTextLength(value, len) < len) {
      cut.assign(value, PrinterTextLength(value, len));
      value = cut.c_str();
    }
  }
  AcquireSRWLockExclusive(&g_writeLock);
  if (!g_bStatusFileDeleted) {
    int attempt = 0;
    while (attempt < 5 && !WritePrivateProfileStringW(section, key, value, g_szStatusIniFile)) ++attempt;
    if (attempt == 5) {
      SetFileAttributesW(g_szStatusIniFile, FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(g_szStatusIniFile);
      WritePrivateProfileStringW(section, key, value, g_szStatusIniFile);
    }
  }
  ReleaseSRWLockExclusive(&g_writeLock);
}

void DeleteStatusFileAtExit() {
  AcquireSRWLockExclusive(&g_writeLock);
  g_bStatusFileDeleted = true;
  DeleteFileW(g_szStatusIniFile);
  ReleaseSRWLockExclusive(&g_writeLock);
}

void WriteStatusInt(LPCWSTR section, LPCWSTR key, int value) {
  WCHAR text[16];
  StringCchPrintfW(text, ARRAYSIZE(text), u"%d", value);
  WriteStatusKey(section, key, text);
}

// ---- the calibration file ---------------------------------------------------------------------

bool TrcNameFromDevice(const BYTE (&field)[kTrcNameBytes], WCHAR (&out)[MAX_PATH]) {
  out[0] = 0;
  int bytes = 0;
  while (bytes < kTrcNameBytes && field[bytes] >= 0x20 && field[bytes] != 0x7F) ++bytes;
  if (bytes == 0) return false;
  const int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(field), bytes, out, MAX_PATH - 5);
  if (n <= 0) return false;
  out[n] = 0;
  StringCchCatW(out, MAX_PATH, u".bin");
  if (!IsUsableTrcName(out)) {
    out[0] = 0;
    return false;
  }
  return true;
}

bool WriteTrcFile(LPCWSTR folder, LPCWSTR name, const BYTE* data, DWORD size) {
  if (!IsUsableTrcName(name)) return false;
  WCHAR target[MAX_PATH], temp[MAX_PATH];
  if (FAILED(StringCchPrintfW(target, MAX_PATH, u"%s\\%s", folder, name))) return false;
  if (!GetTempFileNameW(folder, u"trc", 0, temp)) return false;
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(temp);
    return false;
  }
  DWORD written = 0;
  const bool whole = WriteFile(file, data, size, &written, nullptr) && written == size && FlushFileBuffers(file);
  CloseHandle(file);
  if (!whole || !MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temp);
    return false;
  }
  return true;
}

// ---- the model list ---------------------------------------------------------------------------

BOOL GetMonitorIniPath(WCHAR (&path)[MAX_PATH]) {
  path[0] = 0;
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return FALSE;
  WCHAR* slash = wcsrchr(path, u'\\');
  if (!slash) return FALSE;
  slash[1] = 0;
  return SUCCEEDED(StringCchCatW(path, MAX_PATH, u"rc8800gdism.ini"));
}

ModelList ParseModelSection(const WCHAR* section, DWORD chars) {
  ModelList list;
  for (DWORD at = 0; at < chars && section[at];) {
    const WCHAR* line = section + at;
    const size_t len = wcsnlen(line, chars - at);
    at += static_cast<DWORD>(len) + 1;
    const std::u16string_view text(line, len);
    const size_t mark = text.find(u"&_");
    if (mark == std::u16string_view::npos) continue;
    ModelListEntry entry{};
    StringCchCopyNW(entry.szName, ARRAYSIZE(entry.szName), line, mark);
    StringCchCopyNW(entry.szOptions, ARRAYSIZE(entry.szOptions), line + mark + 2, len - mark - 2);
    list.push_back(entry);
  }
  return list;
}

BOOL LoadModelList() {
  g_ModelList.clear();
  WCHAR path[MAX_PATH];
  if (!GetMonitorIniPath(path)) return FALSE;
  WCHAR section[1024] = {};
  const DWORD n = GetPrivateProfileSectionW(u"Tavrel", section, ARRAYSIZE(section), path);
  if (n == 0) return FALSE;
  g_ModelList = ParseModelSection(section, n);
  return TRUE;
}

namespace {

// Whether an entry names the driver: its name holds the driver name. An empty driver name names
// no model (every text holds the empty text).
bool EntryNames(const ModelListEntry& e, LPCWSTR driverName) {
  return driverName && driverName[0] && wcsstr(e.szName, driverName);
}

}  // namespace

BOOL IsWatchedModel(LPCWSTR driverName, ModelList list) {
  for (const ModelListEntry& e : list)
    if (EntryNames(e, driverName)) return TRUE;
  return FALSE;
}

int GetDisplayKind(LPCWSTR driverName, ModelList list) {
  static const LPCWSTR kWords[] = {u"LED", u"LCD", u"PAD", u"ADF"};
  for (const ModelListEntry& e : list) {
    if (!EntryNames(e, driverName)) continue;
    for (int i = 0; i < 4; ++i)
      if (wcsstr(e.szOptions, kWords[i])) return i + 1;
  }
  return 0;
}

int GetJobOwnerKind(LPCWSTR driverName, ModelList list) {
  for (const ModelListEntry& e : list) {
    if (!EntryNames(e, driverName)) continue;
    if (wcsstr(e.szOptions, u"&_J")) return 2;
    if (wcsstr(e.szOptions, u"&_B")) return 1;
  }
  return 0;
}
