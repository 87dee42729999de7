// The user's settings file and its stores.
#include "settingsstore.h"

#include <shlobj.h>
#include <strsafe.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "cfgrepair.h"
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
// A record whose name the file cannot hold as it is (",type" in it, or a ">" after "endobj" or
// "childobjs") is stored under its name with "%", "," and ">" written as "%25", "%2C" and "%3E",
// and this type word says so. Readers that know only "binary" still read the file whole and the
// record under its written name; the type word keeps a plain name holding "%2C" apart from an
// escaped one.
const char kEscapedBinary[] = "escbinary";
const LPCWSTR kContainers[] = {kFavorites, kCurrent, kCustomPapers, kWatermarks};

bool AcceptFavorite(FavoriteRecord* rec);
// What each store loads (whatever the type word): a favourite the favourites store accepts, a
// custom paper or a watermark of the size the pages keep.
bool LoadsFavorite(const char*, const BYTE* data, int32_t len) {
  if (len != static_cast<int32_t>(sizeof(FavoriteRecord))) return false;
  FavoriteRecord* rec = new (std::nothrow) FavoriteRecord;
  if (!rec) return false;
  memcpy(rec, data, sizeof *rec);
  const bool ok = AcceptFavorite(rec);
  delete rec;
  return ok;
}
bool LoadsCustomPaper(const char*, const BYTE*, int32_t len) { return len == static_cast<int32_t>(sizeof(CustomPaperRecord)); }
bool LoadsWatermark(const char*, const BYTE*, int32_t len) { return len == static_cast<int32_t>(sizeof(WatermarkData)); }
const CfgBoxRule kRules[] = {{LoadsFavorite, false, sizeof(FavoriteRecord)},
                             {LoadsFavorite, true, sizeof(FavoriteRecord)},
                             {LoadsCustomPaper, false, sizeof(CustomPaperRecord)},
                             {LoadsWatermark, false, sizeof(WatermarkData)}};
static_assert(ARRAYSIZE(kRules) == ARRAYSIZE(kContainers));
// The names the stores take: of at most 32 characters as saved.
bool TakesName(const char* name, const char* type) { return SettingsSavedName(name, type).size() <= SETTINGS_RECORD_NAME_MAX; }
// Where the containers of a damaged file belong, and what each holds.
const CfgLayout kLayout = {kUiParam, kContainers, ARRAYSIZE(kContainers), kRules, TakesName};

std::mutex g_pathLock;
WCHAR g_settingsFilePath[MAX_PATH];

// Serialises the operations on the file: each one reads, changes and rewrites the whole file. The
// name makes it one lock for every process of the user's session.
constexpr const WCHAR* kSettingsFileMutex = u"Local\\rc8800gdisettings.dat";

bool NameFits(LPCWSTR name) { return name && wcsnlen(name, SETTINGS_RECORD_NAME_MAX + 1) <= SETTINGS_RECORD_NAME_MAX; }

std::u16string EscapeName(LPCWSTR name) {
  std::u16string out;
  for (const WCHAR* p = name; *p; ++p) {
    switch (*p) {
      case u'%': out += u"%25"; break;
      case u',': out += u"%2C"; break;
      case u'>': out += u"%3E"; break;
      default: out += *p;
    }
  }
  return out;
}

std::u16string UnescapeName(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::u16string code = text.substr(i, 3);
    if (code == u"%25" || code == u"%2C" || code == u"%3E") {
      out += code == u"%25" ? u'%' : code == u"%2C" ? u',' : u'>';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}


std::u16string RecordName(const CfgObject* rec) { return SettingsSavedName(rec->name, rec->type); }

// The names of the user's records a damaged file lost, as the user named them; the last current
// settings are not a record the user named.
std::vector<std::u16string> LostNames(const CfgDamage& damage) { return damage.NamesLost("cursetting", SettingsSavedName); }

// One operation on the user's file (CfgFileSession): file is NULL when the path, the lock or the
// file cannot be had.
struct OpenSettings {
  explicit OpenSettings(CfgDamage* damage = nullptr)
      : session(SettingsFilePath(path) ? path : nullptr, kSettingsFileMutex, kCfgUiDialect, kLayout, damage) {}
  WCHAR path[MAX_PATH] = {};
  CfgFileSession session;
};

// The first record saved under name, or NULL.
CfgObject* FindRecord(CfgObject* box, LPCWSTR name) {
  if (!box || !name) return nullptr;
  for (CfgObject* rec : box->children)
    if (RecordName(rec) == name) return rec;
  return nullptr;
}

// Takes a record out of its container and frees it.
void RemoveRecord(CfgObject* box, CfgObject* rec) {
  box->children.erase(std::find(box->children.begin(), box->children.end(), rec));
  box->childcount = static_cast<int32_t>(box->children.size());
  CfgFileHlper::FreeObject(rec);
}

// Appends a record under its name, escaped when the file cannot hold the name as it is.
CfgObject* AddRecord(CfgFileHlper& h, CfgObject* box, LPCWSTR name, const void* data, int32_t len) {
  std::string type;
  const std::u16string written = SettingsRecordName(name, &type);
  return h.CfgFile_AddChild(box, written.c_str(), type.c_str(), data, len);
}

// One store operation on the open file: finds the store's container, runs work, saves when work
// changed the file, closes in every case.
template <class Work>
BOOL WithContainer(LPCWSTR container, Work&& work) {
  OpenSettings open;
  CfgFileSession& session = open.session;
  if (!session.file) return FALSE;
  CfgFileHlper& h = session.h;
  CfgObject* box = h.CfgFile_FindChild(h.CfgFile_FindChild(session.file->root, kUiParam), container);
  if (!box) return FALSE;
  bool changed = false;
  BOOL ok = work(h, box, &changed);
  // A damaged file is only read until SettingsFile_Prepare has kept it aside and repaired it.
  if (ok && changed) ok = h.CfgFile_Save(session.file);
  return ok;
}

BOOL SaveRecord(LPCWSTR container, LPCWSTR name, const void* record, DWORD size) {
  if (!NameFits(name) || !record || size == 0 || size > static_cast<DWORD>(kCfgMaxPayload)) return FALSE;
  return WithContainer(container, [&](CfgFileHlper& h, CfgObject* box, bool* changed) {
    if (CfgObject* old = FindRecord(box, name)) RemoveRecord(box, old);
    if (!AddRecord(h, box, name, record, static_cast<int32_t>(size))) return FALSE;
    *changed = true;
    return TRUE;
  });
}

BOOL DeleteRecord(LPCWSTR container, LPCWSTR name) {
  if (!NameFits(name)) return FALSE;
  return WithContainer(container, [&](CfgFileHlper&, CfgObject* box, bool* changed) {
    CfgObject* rec = FindRecord(box, name);
    if (!rec) return FALSE;
    RemoveRecord(box, rec);
    *changed = true;
    return TRUE;
  });
}

// Copies the payload of the named record when its length is exactly size.
BOOL GetRecord(LPCWSTR container, LPCWSTR name, void* output, DWORD size) {
  if (!NameFits(name) || !output) return FALSE;
  return WithContainer(container, [&](CfgFileHlper&, CfgObject* box, bool*) {
    CfgObject* rec = FindRecord(box, name);
    if (!rec || !rec->data || rec->len <= 0 || static_cast<DWORD>(rec->len) != size) return FALSE;
    memcpy(output, rec->data, size);
    return TRUE;
  });
}

int ListRecords(LPCWSTR container, NameList* list, int count) {
  int result = 0;
  WithContainer(container, [&](CfgFileHlper&, CfgObject* box, bool*) {
    if (!list) {
      result = static_cast<int>(box->children.size());
    } else {
      const int n = count < NAME_LIST_COUNT ? count : NAME_LIST_COUNT;
      for (CfgObject* rec : box->children) {
        if (result >= n) break;
        StringCchCopyNW(list->names[result++], NAME_LIST_CCH, RecordName(rec).c_str(), NAME_LIST_CCH - 1);
      }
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
// only when something was added or repaired: the capability queries run this at every paper query.
BOOL PrepareFile(bool withWatermarks) {
  CfgDamage damage;
  OpenSettings open(&damage);
  CfgFileSession& session = open.session;
  CfgFile*& file = session.file;
  CfgFileHlper& h = session.h;
  if (!file) return FALSE;
  bool changed = false;
  CfgObject* params = h.CfgFile_FindChild(file->root, kUiParam);
  const CfgStart start = CfgFile_Start(file, damage, kLayout, false);
  switch (start) {
    case CfgStart::kSetAside:
    case CfgStart::kStartAfresh:
      // Not a file this DLL wrote, or one so damaged that nothing of it can be told: it is never
      // saved over, but kept for the user beside a new file, and the user is told; what could be
      // made out of the records a damaged one held is told with it.
      if (!session.StartAfresh(start == CfgStart::kSetAside ? CfgRepairNotice::kSetAside : CfgRepairNotice::kStartedAfresh,
                               start == CfgStart::kSetAside ? std::vector<std::u16string>() : LostNames(damage)))
        return FALSE;
      DebugPrintA("SettingsFile_Prepare: file of another kind kept aside\n");
      params = nullptr;
      changed = true;
      break;
    case CfgStart::kLeave:
      // Records whose place cannot be told: the file is left as it is, read and never written, and
      // the Basic page tells the user (SettingsFile_TakeDamageNotice).
      DebugPrintA("SettingsFile_Prepare: damaged file left as it is\n");
      return params != nullptr;
    case CfgStart::kRepair:
      // The version record itself was damaged: this DLL's file all the same.
      if (!h.CfgFile_FindChild(file->root, u"version") && !CfgFile_RestoreVersion(file)) return FALSE;
      break;
    case CfgStart::kUse: break;
  }
  if (!params) {
    params = h.CfgFile_AddChild(file->root, kUiParam, "null", nullptr, 0);
    changed = true;
  }
  BOOL ok = params != nullptr;
  for (LPCWSTR box : kContainers) {
    if (!ok) break;
    if (box == kWatermarks && !withWatermarks) continue;
    if (h.CfgFile_FindChild(params, box)) continue;
    ok = h.CfgFile_AddChild(params, box, "null", nullptr, 0) != nullptr;
    changed = true;
  }
  if (ok && file->partial) {
    // Every sound record of a damaged file was read: the file is kept aside whole and what was
    // read written in its place, with the names of the records lost for the Basic page to tell.
    CfgRepairNotice notice;
    notice.lost = LostNames(damage);
    notice.recovered = damage.NamesRecovered(SettingsSavedName);
    if (CfgFile_SaveRepaired(file, notice)) {
      DebugPrintA("SettingsFile_Prepare: damaged file repaired, %d records left out\n", static_cast<int>(notice.lost.size()));
    } else {
      // It cannot be kept aside or written: it stays as it is, read and never written.
      DebugPrintA("SettingsFile_Prepare: damaged file cannot be repaired (error %u)\n", static_cast<unsigned>(GetLastError()));
      ok = h.CfgFile_FindChild(file->root, kUiParam) != nullptr;
    }
  } else if (ok && changed) {
    ok = h.CfgFile_Save(file);
  }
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

std::u16string SettingsSavedName(const char* name, const char* type) {
  WCHAR wide[129] = {};
  if (!name || MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, ARRAYSIZE(wide)) <= 0) wide[0] = 0;
  return type && strcmp(type, kEscapedBinary) == 0 ? UnescapeName(wide) : std::u16string(wide);
}

std::u16string SettingsRecordName(LPCWSTR name, std::string* type) {
  const bool fits = CfgFileHlper::CfgFile_NameFits(name);
  if (type) *type = fits ? kBinary : kEscapedBinary;
  return fits ? std::u16string(name) : EscapeName(name);
}

BOOL SettingsFile_Prepare() { return PrepareFile(true); }

const CfgLayout& SettingsFileLayout() { return kLayout; }

BOOL SettingsFile_TakeDamageNotice(CfgRepairNotice* notice) {
  if (!notice) return FALSE;
  CfgDamage damage;
  OpenSettings open(&damage);
  return open.session.TakeNotice(damage, LostNames(damage), notice);
}

// ---- Favourites ----------------------------------------------------------------------------------

BOOL FavoriteStore::Save(LPCWSTR name, const void* record, DWORD) {
  if (!NameFits(name)) return FALSE;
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
  if (!NameFits(name)) return FALSE;
  FavoriteRecord* rec = new (std::nothrow) FavoriteRecord;
  if (!rec) return FALSE;
  BOOL ok = BuildFavoriteRecord(context, name, rec);
  ok = ok && WithContainer(kCurrent, [&](CfgFileHlper& h, CfgObject* box, bool* changed) {
         if (!box->children.empty()) RemoveRecord(box, box->children.back());
         if (!AddRecord(h, box, name, rec, sizeof *rec)) return FALSE;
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
  return WithContainer(container_, [&](CfgFileHlper&, CfgObject* box, bool* changed) {
    const std::vector<CfgObject*> before = box->children;
    std::vector<CfgObject*> ordered;
    ordered.reserve(before.size());
    for (size_t i = 0; i < count; ++i) {
      // FindChild looks among the records not yet placed: the placed ones have left the box.
      CfgObject* rec = FindRecord(box, names[i]);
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
