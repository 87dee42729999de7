// The per-user settings file (rc8800gdisettings.dat) and its stores: the input's tail is the
// file. Every store counts and lists its records and reads each one as the sheets do (the
// favourites into a UI context, which takes the record's settings); the custom papers are
// searched by paper code, and the notice of a damaged file is taken. Then, as the first byte
// asks, the file is prepared, a record saved into each store and read back, and the first listed
// record of each store deleted.
//
// A record a store reports saved must read back as saved.
//
// Input: [0] flags: bit 0 prepare the file first, bit 1 save a record into each store, bit 2
// delete the first listed record of each store, bits 4-7 the paper code searched for; then the file.
#include <windows.h>

#include <memory>

#include "../support/fuzz_support.h"
#include "custompaper.h"
#include "devmode.h"
#include "settingsstore.h"

namespace {

constexpr const char16_t* kFuzzName = u"Fuzz record";

void WriteSettingsFile(const uint8_t* data, size_t size) {
  WCHAR path[MAX_PATH];
  if (!SettingsFilePath(path)) fuzzsupport::Broken("no settings file path");
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) fuzzsupport::Broken("the settings file cannot be written");
  DWORD written = 0;
  if (size) WriteFile(f, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(f);
}

// Reads every record of a store into a buffer of recordSize bytes (the favourites into ctx).
void ReadAll(SettingsStore& store, void* output, DWORD recordSize) {
  store.Count();
  std::unique_ptr<NameList, void (*)(NameList*)> list(NameList_Make(), NameList_Free);
  const int n = store.List(list.get(), NAME_LIST_COUNT);
  if (n < 0 || n > NAME_LIST_COUNT) fuzzsupport::Broken("a store listed more names than the list holds");
  for (int i = 0; i < n; ++i) {
    list->names[i][NAME_LIST_CCH - 1] = 0;
    store.Get(list->names[i], output, recordSize);
    NameList_Contains(list.get(), list->names[i]);
  }
}

void DeleteFirst(SettingsStore& store) {
  std::unique_ptr<NameList, void (*)(NameList*)> list(NameList_Make(), NameList_Free);
  if (store.List(list.get(), 1) == 1) {
    list->names[0][NAME_LIST_CCH - 1] = 0;
    store.Delete(list->names[0]);
  }
}

// Saves a record of recordSize bytes of a pattern and checks that it reads back.
void SaveAndReadBack(SettingsStore& store, const char* what, DWORD recordSize) {
  std::unique_ptr<BYTE[]> record(new BYTE[recordSize]), back(new BYTE[recordSize]());
  for (DWORD i = 0; i < recordSize; ++i) record[i] = static_cast<BYTE>(i * 7 + 3);
  if (!store.Save(kFuzzName, record.get(), recordSize)) return;
  if (!store.Get(kFuzzName, back.get(), recordSize) || std::memcmp(record.get(), back.get(), recordSize) != 0)
    fuzzsupport::Broken("a saved record does not read back", what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root();
  static const fuzzsupport::RootScrubber scrubber;  // the root as it was before the first input
  winplat::clear_debug_output();
  fuzzsupport::Input in(data, size);
  const uint8_t flags = in.U8();
  WriteSettingsFile(in.rest(), in.left());

  FavoriteStore favourites;
  CustomPaperStore papers;
  WatermarkStore watermarks;
  if (flags & 1) favourites.Prepare(), papers.Prepare();

  // A context holding the default settings, as a sheet's does before it takes a favourite.
  std::unique_ptr<UiContext> ctx(new UiContext());
  FillDefaultDevmode(&ctx->settings.dm, u"Tavrel RC8800 Series");
  FillDefaultOemDev(&ctx->settings.oem, u"Tavrel RC8800 Series");
  BindUiContextSettings(ctx.get());
  ReadAll(favourites, ctx.get(), 0);
  CustomPaperRecord paper{};
  ReadAll(papers, &paper, sizeof paper);
  std::unique_ptr<WatermarkData> mark(new WatermarkData());
  ReadAll(watermarks, mark.get(), sizeof *mark);
  FindCustomPaperById(flags >> 4, &paper);
  // What the Basic page tells of a damaged file.
  CfgRepairNotice notice;
  SettingsFile_TakeDamageNotice(&notice);

  if (flags & 2) {
    if (favourites.Save(kFuzzName, ctx.get(), 0)) {
      std::unique_ptr<UiContext> back(new UiContext());
      BindUiContextSettings(back.get());
      if (!favourites.Get(kFuzzName, back.get(), 0)) fuzzsupport::Broken("a saved favourite does not read back");
    }
    favourites.SaveCurrent(kFuzzName, ctx.get());
    SaveAndReadBack(papers, "custom paper", sizeof(CustomPaperRecord));
    SaveAndReadBack(watermarks, "watermark", sizeof(WatermarkData));
  }
  if (flags & 4) {
    DeleteFirst(favourites);
    DeleteFirst(papers);
    DeleteFirst(watermarks);
  }
  scrubber.Scrub();
  return 0;
}
