// The user's settings file (rc8800gdisettings.dat in the settings container format) and the
// stores over its containers: favourites and the last settings, custom papers, watermarks.
//
// Tree of the file:
//   cfgobj
//     version            "1.001"
//     UIParam
//       savesetting      favourites, one 6,120-byte FavoriteRecord each, named by the favourite
//       cursetting       the last current settings, one FavoriteRecord
//       cuspapersetting  custom papers, one 72-byte CustomPaperRecord each
//       watermarksetting watermarks, one WatermarkData each
//
// A store holds no state: every operation opens the file, works, saves when it changed something
// and closes it, under the settings file's named mutex, so that sheets open at the same time see
// each other's changes and never lose them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "cfgrepair.h"
#include "uicontext.h"
#include "xpsdevmode.h"

// A favourite as stored: the private part, the public part, then the name.
struct FavoriteRecord {
  OEMDEV oem;
  DEVMODEW dm;
  WCHAR name[256];  // at most 32 characters, NUL-terminated, the rest zero
};
static_assert(sizeof(FavoriteRecord) == 6120);
static_assert(offsetof(FavoriteRecord, oem) == 0);
static_assert(offsetof(FavoriteRecord, dm) == 5388);
static_assert(offsetof(FavoriteRecord, name) == 5608);

#define SETTINGS_RECORD_NAME_MAX 32
#define SETTINGS_STORE_CAPACITY 16

// The caller's list for enumerations: 32 names of 64 characters.
#define NAME_LIST_COUNT 32
#define NAME_LIST_CCH 64
struct NameList {
  WCHAR names[NAME_LIST_COUNT][NAME_LIST_CCH];
};
NameList* NameList_Make();
void NameList_Free(NameList* list);
// TRUE when name equals one of the list's names exactly.
BOOL NameList_Contains(const NameList* list, LPCWSTR name);

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Replaces or adds the named record. FavoriteStore takes a UiContext* as record (size ignored);
  // CustomPaperStore 72 bytes; WatermarkStore size bytes.
  virtual BOOL Save(LPCWSTR name, const void* record, DWORD size) = 0;
  virtual BOOL Delete(LPCWSTR name) = 0;
  // Copies the named record out when its stored length is the expected one. FavoriteStore takes
  // a UiContext* as output.
  virtual BOOL Get(LPCWSTR name, void* output, DWORD size) = 0;
  virtual BOOL SaveCurrent(LPCWSTR name, const UiContext* context) = 0;
  // Writes at most count names (never more than a NameList holds) into list; with a NULL list,
  // the number of records.
  virtual int List(NameList* list, int count) = 0;
  virtual BOOL Prepare() = 0;
  virtual int Count() = 0;
  virtual int Capacity() = 0;
};

class FavoriteStore : public SettingsStore {
 public:
  BOOL Save(LPCWSTR name, const void* record, DWORD size) override;
  BOOL Delete(LPCWSTR name) override;
  BOOL Get(LPCWSTR name, void* output, DWORD size) override;
  BOOL SaveCurrent(LPCWSTR name, const UiContext* context) override;
  int List(NameList* list, int count) override;
  BOOL Prepare() override;
  int Count() override;
  int Capacity() override { return SETTINGS_STORE_CAPACITY; }
};

// A store of plain records in one container, copied whole: records of fixedSize bytes, or of the
// size the caller gives when fixedSize is 0.
class RecordStore : public SettingsStore {
 public:
  BOOL Save(LPCWSTR name, const void* record, DWORD size) override;
  BOOL Delete(LPCWSTR name) override;
  BOOL Get(LPCWSTR name, void* output, DWORD size) override;
  BOOL SaveCurrent(LPCWSTR, const UiContext*) override { return FALSE; }
  int List(NameList* list, int count) override;
  BOOL Prepare() override;
  int Count() override;
  int Capacity() override { return SETTINGS_STORE_CAPACITY; }
  // Puts the named records first, in the order given (each name takes the first record of that
  // name not yet placed), the others after them as they stood; one write of the file, and none
  // when the order does not change.
  BOOL Reorder(const LPCWSTR* names, size_t count);

 protected:
  RecordStore(LPCWSTR container, DWORD fixedSize) : container_(container), fixedSize_(fixedSize) {}

 private:
  LPCWSTR container_;
  DWORD fixedSize_;
};

// The custom papers: 72-byte CustomPaperRecords.
class CustomPaperStore : public RecordStore {
 public:
  CustomPaperStore() : RecordStore(u"cuspapersetting", sizeof(CustomPaperRecord)) {}
};

// The named watermarks: WatermarkData records of the caller's size.
class WatermarkStore : public RecordStore {
 public:
  WatermarkStore() : RecordStore(u"watermarksetting", 0) {}
};

// The path of the user's settings file (MAX_PATH characters), creating its folders; also kept
// for the removal of the driver. FALSE when the application-data folder cannot be found.
BOOL SettingsFilePath(LPWSTR path);
// The path SettingsFilePath last built in this process (empty when none).
void LastSettingsFilePath(LPWSTR path, size_t cch);

// The path the calling user's own settings file has, built without creating anything and without
// counting as the path last built. FALSE when the application-data folder cannot be found.
BOOL OwnSettingsFilePath(LPWSTR path, size_t cch);

// Removes the per-user settings file with the driver: the file this process last built, when it
// is the calling user's own; nothing otherwise (in the spooler the last file built may be another
// user's). TRUE when a file was deleted.
BOOL DeleteOwnSettingsFile();

// Makes sure the file and its containers exist, writing it only when something was missing. A
// file without "version", or one holding another store's parameters, is not one this DLL wrote: it
// is kept beside the new default file under the first free backup name (".bak", ".bak2", ...;
// KeepUserFileAside), and the user is told. Of a damaged file every
// record whose own header and payload are intact is read, each in its own container (cfgsalvage.h);
// the file is kept whole under a free backup name and what was read written in its place, with the
// names of the records lost (or, when a name cannot be read, the count) and of the records recovered
// from damaged headers or kept where the file did not show their container, for
// SettingsFile_TakeDamageNotice; a record a store could not load is not kept but told lost. A damaged file whose containers cannot be told apart is left as
// it is: the stores read it and never write it. Until a damaged file is repaired the stores only
// read it. A file of no bytes is no file: the default file takes its place, and nothing is told.
//
// Every name of at most 32 characters is stored as typed: a name the file's headers cannot hold
// as it is (",type" in it, or a ">" after "endobj" or "childobjs") is written escaped.
BOOL SettingsFile_Prepare();

// The layout of the settings file, with what each of its stores loads (cfgsalvage.h).
const CfgLayout& SettingsFileLayout();
// The name a record is written under for a name as typed (escaped when the headers cannot hold it
// as it is), with its type word in *type; and the name as typed of a record written under name
// with that type.
std::u16string SettingsRecordName(LPCWSTR name, std::string* type);
std::u16string SettingsSavedName(const char* name, const char* type);

// What the user is to be told of a damaged settings file: once after its repair, and for as long
// as a damaged file is left as it is (why it was, with what a repair before left untold in it).
// FALSE when there is nothing to tell.
BOOL SettingsFile_TakeDamageNotice(CfgRepairNotice* notice);
