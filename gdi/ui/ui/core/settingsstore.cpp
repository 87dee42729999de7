// The user's settings file and its stores.
#include "settingsstore.h"

#include <shlobj.h>
#include <strsafe.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "cfgfile.h"
#include "custompaper.h"
#include "devmode.h"
#include "lengthvalue.h"

namespace {

const WCHAR kUiParam[] = u"UIParam";
const WCHAR kFavorites[] = u"savesetting";
const WCHAR kCurrent[] = u"cursetting";
const WCHAR kCustomPapers[] = u"cuspapersetting";
const WCHAR kWatermarks[] = u"watermarksetting";
const char kBinary[] = "binary";

std::mutex g_pathLock;
WCHAR g_settingsFilePath[MAX_PATH];

// Serialises the operations on the file: each one reads, changes and rewrites the whole file. The
// name makes it one lock for every process of the user's session.
constexpr const WCHAR* kSettingsFileMutex = u"Local\\rc8800gdisettings.dat";

// Opens the user's file once the lock is held; NULL when either fails.
CfgFile* OpenSettingsFile(const UserFileLock& lock, CfgFileHlper& h, WCHAR (&path)[MAX_PATH]) {
  if (!lock.held() || !SettingsFilePath(path)) return nullptr;
  return h.CfgFile_Open(path);
}

bool NameFits(LPCWSTR name) { return name && wcsnlen(name, SETTINGS_RECORD_NAME_MAX + 1) <= SETTINGS_RECORD_NAME_MAX; }

// A name a record can be saved under: short enough, and one the file reads back as itself.
bool NameStorable(LPCWSTR name) { return NameFits(name) && CfgFileHlper::CfgFile_NameFits(name); }

// One store operation on the open file: finds the store's container, runs work, saves when work
// changed the file, closes in every case.
template <class Work>
BOOL WithContainer(LPCWSTR container, Work&& work) {
  UserFileLock lock(kSettingsFileMutex);
  CfgFileHlper h;
  WCHAR path[MAX_PATH];
  CfgFile* file = OpenSettingsFile(lock, h, path);
  if (!file) return FALSE;
  BOOL ok = FALSE;
  CfgObject* params = h.CfgFile_FindChild(file->root, kUiParam);
  CfgObject* box = h.CfgFile_FindChild(params, container);
  if (box) {
    bool changed = false;
    ok = work(h, box, &changed);
    if (ok && changed) ok = h.CfgFile_Save(file);
  }
  h.CfgFile_Close(file);
  return ok;
}

BOOL SaveRecord(LPCWSTR container, LPCWSTR name, const void* record, DWORD size) {
  if (!NameStorable(name) || !record || size == 0 || size > static_cast<DWORD>(kCfgMaxPayload)) return FALSE;
  return WithContainer(container, [&](CfgFileHlper& h, CfgObject* box, bool* changed) {
    h.CfgFile_RemoveChild(box, name);
    if (!h.CfgFile_AddChild(box, name, kBinary, record, static_cast<int32_t>(size))) return FALSE;
    *changed = true;
    return TRUE;
  });
}

BOOL DeleteRecord(LPCWSTR container, LPCWSTR name) {
  if (!NameFits(name)) return FALSE;
  return WithContainer(container, [&](CfgFileHlper& h, CfgObject* box, bool* changed) {
    if (!h.CfgFile_RemoveChild(box, name)) return FALSE;
    *changed = true;
    return TRUE;
  });
}

// Copies the payload of the named record when its length is exactly size.
BOOL GetRecord(LPCWSTR container, LPCWSTR name, void* output, DWORD size) {
  if (!NameFits(name) || !output) return FALSE;
  return WithContainer(container, [&](CfgFileHlper& h, CfgObject* box, bool*) {
    CfgObject* rec = h.CfgFile_FindChild(box, name);
    if (!rec || !rec->data || rec->len <= 0 || static_cast<DWORD>(rec->len) != size) return FALSE;
    memcpy(output, rec->data, size);
    return TRUE;
  });
}

int ListRecords(LPCWSTR container, NameList* list, int count) {
  int result = 0;
  WithContainer(container, [&](CfgFileHlper& h, CfgObject* box, bool*) {
    if (!list) {
      result = static_cast<int>(box->children.size());
    } else {
      const int n = count < NAME_LIST_COUNT ? count : NAME_LIST_COUNT;
      result = h.CfgFile_ListChildren(box, &list->names[0][0], n, NAME_LIST_CCH);
    }
    return TRUE;
  });
  return result;
}

BOOL BuildFavoriteRecord(const UiContext* ctx, LPCWSTR name, FavoriteRecord* rec) {
  if (!ctx || !ctx->privateSettings || !ctx->publicSettings) return FALSE;
  memset(rec, 0, sizeof *rec);
  memcpy(&rec->oem, ctx->privateSettings, sizeof rec->oem);
  memcpy(&rec->dm, ctx->publicSettings, sizeof rec->dm);
  memcpy(rec->name, name, wcsnlen(name, SETTINGS_RECORD_NAME_MAX) * sizeof(WCHAR));
  return TRUE;
}

// A favourite comes from a file any program can write: its header must be this driver's record,
// and its private part is repaired like any record from outside.
bool AcceptFavorite(FavoriteRecord* rec) {
  if (rec->dm.dmSize != XPSDM_PUBLIC_SIZE || rec->dm.dmDriverExtra != XPSDM_PRIVATE_SIZE || rec->oem.Tag != OEMDEV_TAG)
    return false;
  rec->dm.dmDeviceName[CCHDEVICENAME - 1] = 0;
  rec->dm.dmFormName[CCHFORMNAME - 1] = 0;
  return SUCCEEDED(SanitizeOemDev(&rec->oem));
}

// Adds each missing container; "watermarksetting" only when withWatermarks. The file is written
// only when something was added: the capability queries run this at every paper query.
BOOL PrepareFile(bool withWatermarks) {
  UserFileLock lock(kSettingsFileMutex);
  CfgFileHlper h;
  WCHAR path[MAX_PATH];
  CfgFile* file = OpenSettingsFile(lock, h, path);
  if (!file) return FALSE;
  const bool foreign = !h.CfgFile_FindChild(file->root, u"version");
  if (foreign || file->partial) {
    h.CfgFile_Close(file);
    // Not a file this DLL wrote, or one damaged so that only part of it could be read: it is
    // never saved over, but kept for the user beside a new file.
    WCHAR backup[MAX_PATH + 8];
    if (FAILED(StringCchPrintfW(backup, ARRAYSIZE(backup), u"%s.bak", path))) return FALSE;
    if (!MoveFileExW(path, backup, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return FALSE;
    DebugPrintA(foreign ? "SettingsFile_Prepare: file without version kept as .bak\n"
                        : "SettingsFile_Prepare: damaged file kept as .bak\n");
    file = h.CfgFile_Open(path);
    if (!file) return FALSE;
  }
  bool changed = false;
  CfgObject* params = h.CfgFile_FindChild(file->root, kUiParam);
  if (!params) {
    params = h.CfgFile_AddChild(file->root, kUiParam, "null", nullptr, 0);
    changed = true;
  }
  BOOL ok = params != nullptr;
  const LPCWSTR boxes[] = {kFavorites, kCurrent, kCustomPapers, kWatermarks};
  for (LPCWSTR box : boxes) {
    if (!ok) break;
    if (box == kWatermarks && !withWatermarks) continue;
    if (h.CfgFile_FindChild(params, box)) continue;
    ok = h.CfgFile_AddChild(params, box, "null", nullptr, 0) != nullptr;
    changed = true;
  }
  if (ok && changed) ok = h.CfgFile_Save(file);
  h.CfgFile_Close(file);
  return ok;
}

}  // namespace

NameList* NameList_Make() { return new (std::nothrow) NameList(); }
void NameList_Free(NameList* list) { delete list; }
BOOL NameList_Contains(const NameList* list, LPCWSTR name) {
  if (!list || !name) return FALSE;
  for (const auto& n : list->names)
    if (wcsncmp(n, name, NAME_LIST_CCH) == 0 && wcsnlen(name, NAME_LIST_CCH) < NAME_LIST_CCH) return TRUE;
  return FALSE;
}

BOOL SettingsFilePath(LPWSTR path) {
  if (!path) return FALSE;
  WCHAR appData[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData))) return FALSE;
  WCHAR folder[MAX_PATH];
  if (FAILED(StringCchPrintfW(folder, ARRAYSIZE(folder), u"%s\\Tavrel", appData))) return FALSE;
  CreateDirectoryW(folder, nullptr);
  if (FAILED(StringCchCatW(folder, ARRAYSIZE(folder), u"\\rc8800\\"))) return FALSE;
  CreateDirectoryW(folder, nullptr);
  WCHAR full[MAX_PATH];
  if (FAILED(StringCchPrintfW(full, ARRAYSIZE(full), u"%s%s", folder, u"rc8800gdisettings.dat"))) return FALSE;
  memcpy(path, full, sizeof full);
  std::lock_guard<std::mutex> g(g_pathLock);
  memcpy(g_settingsFilePath, full, sizeof full);
  return TRUE;
}

void LastSettingsFilePath(LPWSTR path, size_t cch) {
  if (!path || !cch) return;
  std::lock_guard<std::mutex> g(g_pathLock);
  StringCchCopyW(path, cch, g_settingsFilePath);
}

BOOL OwnSettingsFilePath(LPWSTR path, size_t cch) {
  if (!path || !cch) return FALSE;
  path[0] = 0;
  WCHAR appData[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData))) return FALSE;
  return SUCCEEDED(StringCchPrintfW(path, cch, u"%s\\Tavrel\\rc8800\\%s", appData, u"rc8800gdisettings.dat"));
}

BOOL DeleteOwnSettingsFile() {
  WCHAR last[MAX_PATH], own[MAX_PATH];
  LastSettingsFilePath(last, ARRAYSIZE(last));
  if (!last[0] || !OwnSettingsFilePath(own, ARRAYSIZE(own))) return FALSE;
  if (CompareStringOrdinal(last, -1, own, -1, TRUE) != CSTR_EQUAL) return FALSE;
  return DeleteFileW(own);
}

BOOL SettingsFile_Prepare() { return PrepareFile(true); }

// ---- Favourites ----------------------------------------------------------------------------------

BOOL FavoriteStore::Save(LPCWSTR name, const void* record, DWORD) {
  if (!NameStorable(name)) return FALSE;
  FavoriteRecord* rec = new (std::nothrow) FavoriteRecord;
  if (!rec) return FALSE;
  BOOL ok = BuildFavoriteRecord(static_cast<const UiContext*>(record), name, rec) &&
            SaveRecord(kFavorites, name, rec, sizeof *rec);
  delete rec;
  return ok;
}

BOOL FavoriteStore::Delete(LPCWSTR name) { return DeleteRecord(kFavorites, name); }

BOOL FavoriteStore::Get(LPCWSTR name, void* output, DWORD) {
  auto* ctx = static_cast<UiContext*>(output);
  if (!ctx) return FALSE;
  FavoriteRecord* rec = new (std::nothrow) FavoriteRecord;
  if (!rec) return FALSE;
  BOOL ok = GetRecord(kFavorites, name, rec, sizeof *rec) && AcceptFavorite(rec);
  if (ok) {
    // Custom papers live in their own store, not in a favourite: the settings keep their own
    // slots rather than the repaired copies of the stored record's, so that a chosen favourite
    // gives back the record it was saved from.
    memcpy(rec->oem.CustomPaperSize, ctx->settings.oem.CustomPaperSize, sizeof rec->oem.CustomPaperSize);
    memcpy(&ctx->settings.oem, &rec->oem, sizeof rec->oem);
    memcpy(&ctx->settings.dm, &rec->dm, sizeof rec->dm);
    BindUiContextSettings(ctx);
  }
  delete rec;
  return ok;
}

BOOL FavoriteStore::SaveCurrent(LPCWSTR name, const UiContext* context) {
  if (!NameStorable(name)) return FALSE;
  FavoriteRecord* rec = new (std::nothrow) FavoriteRecord;
  if (!rec) return FALSE;
  BOOL ok = BuildFavoriteRecord(context, name, rec);
  ok = ok && WithContainer(kCurrent, [&](CfgFileHlper& h, CfgObject* box, bool* changed) {
         if (!box->children.empty()) h.CfgFile_RemoveChild(box, static_cast<LPCSTR>(box->children.back()->name));
         if (!h.CfgFile_AddChild(box, name, kBinary, rec, sizeof *rec)) return FALSE;
         *changed = true;
         return TRUE;
       });
  delete rec;
  return ok;
}

int FavoriteStore::List(NameList* list, int count) { return ListRecords(kFavorites, list, count); }
BOOL FavoriteStore::Prepare() { return PrepareFile(false); }
int FavoriteStore::Count() { return ListRecords(kFavorites, nullptr, 0); }

// ---- Plain records -------------------------------------------------------------------------------

BOOL RecordStore::Save(LPCWSTR name, const void* record, DWORD size) {
  return SaveRecord(container_, name, record, fixedSize_ ? fixedSize_ : size);
}
BOOL RecordStore::Delete(LPCWSTR name) { return DeleteRecord(container_, name); }
BOOL RecordStore::Get(LPCWSTR name, void* output, DWORD size) {
  return GetRecord(container_, name, output, fixedSize_ ? fixedSize_ : size);
}
int RecordStore::List(NameList* list, int count) { return ListRecords(container_, list, count); }
BOOL RecordStore::Reorder(const LPCWSTR* names, size_t count) {
  if (!names && count) return FALSE;
  return WithContainer(container_, [&](CfgFileHlper& h, CfgObject* box, bool* changed) {
    const std::vector<CfgObject*> before = box->children;
    std::vector<CfgObject*> ordered;
    ordered.reserve(before.size());
    for (size_t i = 0; i < count; ++i) {
      // FindChild looks among the records not yet placed: the placed ones have left the box.
      CfgObject* rec = h.CfgFile_FindChild(box, names[i]);
      if (!rec) continue;
      box->children.erase(std::find(box->children.begin(), box->children.end(), rec));
      ordered.push_back(rec);
    }
    ordered.insert(ordered.end(), box->children.begin(), box->children.end());
    *changed = ordered != before;
    box->children.swap(ordered);
    return TRUE;
  });
}
BOOL RecordStore::Prepare() { return SettingsFile_Prepare(); }
int RecordStore::Count() { return ListRecords(container_, nullptr, 0); }

// ---- Custom paper lookup ------------------------------------------------------------------------

BOOL FindCustomPaperById(int paperCode, CustomPaperRecord* pOut) {
  if (!pOut) return FALSE;
  CustomPaperStore store;
  if (!store.Prepare()) return FALSE;
  const int count = store.Count();
  if (count <= 0) return FALSE;
  NameList* list = NameList_Make();
  if (!list) return FALSE;
  const int n = store.List(list, count);
  BOOL found = FALSE;
  for (int i = 0; i < n && !found; ++i) {
    CustomPaperRecord rec;
    if (store.Get(list->names[i], &rec, sizeof rec) && LOWORD(rec.PaperId) == LOWORD(paperCode)) {
      *pOut = rec;
      found = TRUE;
    }
  }
  NameList_Free(list);
  return found;
}
