// The scan settings store on the settings container engine, in the scan source's dialect.
#include "scansettings.h"

#include <shlobj.h>
#include <strsafe.h>

#include <cstring>
#include <string>
#include <vector>

#include "cfgrepair.h"
#include "dshelpers.h"
#include "modelini.h"

namespace {

const WCHAR kScanParam[] = u"ScanParam";
const WCHAR kSaved[] = u"savesetting";
const WCHAR kCurrent[] = u"cursetting";
const WCHAR kCustomPapers[] = u"cuspapersetting";
const char kBinary[] = "binary";

// The scan source's dialect: names end at their first comma, and the version text is the model
// file's, as 8-bit text of at most 19 bytes.
CfgDialect ScanDialect() {
  CfgDialect dialect{true, {}};
  WCHAR version[MAX_PATH];
  ReadModelIniString(u"TWAIN", u"Version", version);
  char bytes[MAX_PATH * 3] = {};
  if (WideCharToMultiByte(CP_ACP, 0, version, -1, bytes, sizeof bytes, nullptr, nullptr) <= 0) bytes[0] = 0;
  size_t n = strnlen(bytes, sizeof dialect.version - 1);
  // Never half a character.
  if (bytes[n] != 0)
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
  memcpy(dialect.version, bytes, n);
  dialect.version[n] = 0;
  return dialect;
}

bool NameAllowed(LPCWSTR name) { return name && wcsnlen(name, kSettingNameMax + 1) <= kSettingNameMax; }

const LPCWSTR kContainers[] = {kSaved, kCurrent, kCustomPapers};
// What the store loads: a whole setting (LoadNamedSetting, LoadCurSetting), whatever its type word;
// the custom-paper container holds nothing.
bool LoadsSetting(const char*, const BYTE*, int32_t len) { return len == static_cast<int32_t>(sizeof(NewUIParameter)); }
const CfgBoxRule kRules[] = {{LoadsSetting, false, sizeof(NewUIParameter)}, {LoadsSetting, true, sizeof(NewUIParameter)}, {nullptr, false, 0}};
static_assert(ARRAYSIZE(kRules) == ARRAYSIZE(kContainers));
// The names the store takes: of at most 40 characters.
bool TakesName(const char* name, const char*) {
  WCHAR wide[kSettingNameBuffer] = {};
  return MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, ARRAYSIZE(wide)) > 0 && NameAllowed(wide);
}
// Where the containers of a damaged file belong, and what each holds.
const CfgLayout kLayout = {kScanParam, kContainers, ARRAYSIZE(kContainers), kRules, TakesName};

// One operation on the file (CfgFileSession): file is NULL when the path, the lock or the file
// cannot be had.
struct OpenSettings {
  explicit OpenSettings(CfgDamage* damage = nullptr)
      : found(GetSettingsFilePath(path)),
        dialect(ScanDialect()),
        session(found ? path : nullptr, UserFileLock::NameFor(path).c_str(), dialect, kLayout, damage) {}
  WCHAR path[MAX_PATH] = {};
  bool found;
  CfgDialect dialect;
  CfgFileSession session;
};

// The names of the settings a damaged file lost; the current setting is kept under a name of its
// own and is not one of them.
std::vector<std::u16string> LostNames(const CfgDamage& damage) { return damage.NamesLost("cursetting"); }

// One operation on the file: finds the container under "ScanParam", runs work, saves when work
// changed the tree, closes in every case. work returns the operation's result; a failed save
// turns it into 0, and a damaged file is only read until start-up has repaired it.
template <class Work>
int WithContainer(LPCWSTR container, Work&& work) {
  OpenSettings open;
  CfgFileSession& session = open.session;
  if (!session.file) return 0;
  CfgFileHlper& h = session.h;
  CfgObject* box = h.CfgFile_FindChild(h.CfgFile_FindChild(session.file->root, kScanParam), container);
  if (!box) return 0;
  bool changed = false;
  int result = work(h, open.dialect, box, &changed);
  if (result && changed && !h.CfgFile_Save(session.file)) result = 0;
  return result;
}

// Copies a stored record out when it is exactly one record long, bounded for use.
bool TakeRecord(const CfgObject* node, NewUIParameter* param) {
  if (!node || !node->data || node->len != static_cast<int32_t>(sizeof(NewUIParameter))) return false;
  memcpy(param, node->data, sizeof *param);
  BoundLoadedUIParameter(param);
  return true;
}

}  // namespace

bool GetUserSettingsFilePath(LPCWSTR fileName, LPWSTR path) {
  if (!path) return false;
  path[0] = 0;
  WCHAR appData[MAX_PATH] = {};
  if (!fileName || FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData)))
    return false;
  WCHAR folder[MAX_PATH], relative[MAX_PATH], dir[MAX_PATH];
  ReadModelIniString(u"TWAIN", u"Setting Folder", folder);
  if (!folder[0]) TraceW(u"Error: GetPrivateProfileString(Setting Folder) failed with 0x%x", GetLastError());
  ReadModelIniString(u"TWAIN", u"Setting Path", relative);
  if (!relative[0]) TraceW(u"Error: GetPrivateProfileString(Setting Path) failed with 0x%x", GetLastError());
  // The values carry their own backslashes; "Setting Folder" is the first level of "Setting Path".
  if (SUCCEEDED(StringCchPrintfW(dir, MAX_PATH, u"%s%s", appData, folder))) CreateDirectoryW(dir, nullptr);
  if (FAILED(StringCchPrintfW(dir, MAX_PATH, u"%s%s", appData, relative))) return false;
  CreateDirectoryW(dir, nullptr);
  if (FAILED(StringCchPrintfW(path, MAX_PATH, u"%s%s", dir, fileName))) {
    path[0] = 0;
    return false;
  }
  OutputDebugStringW(path);
  return true;
}

bool GetSettingsFilePath(LPWSTR path) {
  return GetUserSettingsFilePath(g_bAppMode ? u"APPsettings.dat" : u"settings.dat", path);
}

bool OpenSettingsFile(bool* readOnly) {
  if (readOnly) *readOnly = false;
  CfgDamage damage;
  OpenSettings open(&damage);
  CfgFileSession& session = open.session;
  CfgFileHlper& h = session.h;
  const CfgDialect& dialect = open.dialect;
  if (!session.file) return false;
  const CfgStart start = CfgFile_Start(session.file, damage, kLayout, true);
  if (start == CfgStart::kSetAside || start == CfgStart::kStartAfresh) {
    // Settings of another version or of another store, or a file so damaged that nothing of it can
    // be told: kept for the user beside a new default file, never written over, and told. Another
    // version's settings are given up by rule; what could be made out of a damaged file's is told.
    if (!session.StartAfresh(start == CfgStart::kSetAside ? CfgRepairNotice::kSetAside : CfgRepairNotice::kStartedAfresh,
                             start == CfgStart::kSetAside ? std::vector<std::u16string>() : LostNames(damage)))
      return false;
    TraceW(start == CfgStart::kSetAside ? u"OpenSettingsFile: file of another kind kept aside"
                                        : u"OpenSettingsFile: damaged file kept aside");
  } else if (start == CfgStart::kLeave) {
    // Settings whose place cannot be told: the file is left as it is, read and never written.
    TraceW(u"OpenSettingsFile: damaged file left as it is");
    if (readOnly) *readOnly = true;
    return false;
  }
  CfgFile* file = session.file;
  // A damaged file whose version record alone is gone but that still holds the settings: this
  // source's file all the same, and salvaged like any other damaged one.
  if (file->partial && !h.CfgFile_FindChild(file->root, u"version") && !CfgFile_RestoreVersion(file)) return false;
  CfgObject* params = h.CfgFile_FindChild(file->root, kScanParam);
  if (!params) params = h.CfgFile_AddChild(file->root, kScanParam, "null", nullptr, 0, dialect);
  bool ok = params != nullptr;
  for (LPCWSTR box : kContainers) {
    if (!ok) break;
    if (!h.CfgFile_FindChild(params, box)) ok = h.CfgFile_AddChild(params, box, "null", nullptr, 0, dialect) != nullptr;
  }
  if (!ok) return false;
  if (!file->partial) return h.CfgFile_Save(file);
  // Every sound setting of a damaged file was read: the file is kept aside whole and what was
  // read written in its place, with the names of the settings lost for the window to tell.
  CfgRepairNotice notice;
  notice.lost = LostNames(damage);
  notice.recovered = damage.NamesRecovered();
  if (CfgFile_SaveRepaired(file, notice)) {
    TraceW(u"OpenSettingsFile: damaged file repaired, %d settings left out", static_cast<int>(notice.lost.size()));
    return true;
  }
  TraceW(u"OpenSettingsFile: damaged file cannot be repaired, error %u", GetLastError());
  if (readOnly) *readOnly = true;
  return false;
}

const CfgLayout& ScanSettingsLayout() { return kLayout; }

bool TakeSettingsNotice(CfgRepairNotice* notice) {
  CfgDamage damage;
  OpenSettings open(&damage);
  return open.session.TakeNotice(damage, LostNames(damage), notice);
}

int SaveNamedSetting(LPCWSTR name, NewUIParameter param) {
  if (!NameAllowed(name)) return 0;
  return WithContainer(kSaved, [&](CfgFileHlper& h, const CfgDialect& dialect, CfgObject* box, bool* changed) {
    // A name the file would not read back as itself is refused before anything changes.
    if (!CfgFileHlper::CfgFile_NameFits(name, dialect)) return 0;
    h.CfgFile_RemoveChild(box, name);
    if (!h.CfgFile_AddChild(box, name, kBinary, &param, sizeof param, dialect)) return 0;
    *changed = true;
    return 1;
  });
}

int LoadNamedSetting(LPCWSTR name, NewUIParameter* param) {
  if (!param || !NameAllowed(name)) return 0;
  return WithContainer(kSaved, [&](CfgFileHlper& h, const CfgDialect&, CfgObject* box, bool*) {
    return TakeRecord(h.CfgFile_FindChild(box, name), param) ? 1 : 0;
  });
}

int GetSavedSettingNames(WCHAR (*names)[kSettingNameBuffer], int capacity) {
  int count = 0;
  WithContainer(kSaved, [&](CfgFileHlper& h, const CfgDialect&, CfgObject* box, bool*) {
    count = names ? h.CfgFile_ListChildren(box, &names[0][0], capacity, kSettingNameBuffer)
                  : static_cast<int>(box->children.size());
    return 1;
  });
  return count;
}

int DeleteNamedSetting(LPCWSTR name) {
  if (!NameAllowed(name)) return 0;
  return WithContainer(kSaved, [&](CfgFileHlper& h, const CfgDialect&, CfgObject* box, bool* changed) {
    if (!h.CfgFile_RemoveChild(box, name)) return 0;
    *changed = true;
    return 1;
  });
}

int SaveCurSetting(LPCWSTR name, NewUIParameter param) {
  if (!NameAllowed(name)) return 0;
  return WithContainer(kCurrent, [&](CfgFileHlper& h, const CfgDialect& dialect, CfgObject* box, bool* changed) {
    if (!CfgFileHlper::CfgFile_NameFits(name, dialect)) return 0;
    // The only child is replaced: the first one bearing the last one's name goes.
    if (!box->children.empty()) {
      char last[sizeof box->children.back()->name];
      memcpy(last, box->children.back()->name, sizeof last);
      h.CfgFile_RemoveChild(box, static_cast<LPCSTR>(last));
    }
    if (!h.CfgFile_AddChild(box, name, kBinary, &param, sizeof param, dialect)) return 0;
    *changed = true;
    return 1;
  });
}

int LoadCurSetting(NewUIParameter* param, LPWSTR name) {
  if (!param || !name) return 0;
  return WithContainer(kCurrent, [&](CfgFileHlper&, const CfgDialect&, CfgObject* box, bool*) {
    // The last record of a setting's size: anything else there is not one.
    NewUIParameter record;
    const CfgObject* last = nullptr;
    for (auto it = box->children.rbegin(); it != box->children.rend() && !last; ++it)
      if (TakeRecord(*it, &record)) last = *it;
    if (!last) return 0;
    if (MultiByteToWideChar(CP_UTF8, 0, last->name, -1, name, kSettingNameBuffer) <= 0) return 0;
    *param = record;
    return 1;
  });
}
