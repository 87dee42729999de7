// The stored watermarks and the face list.
#include "watermarklist.h"

#include <strsafe.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "langres.h"
#include "settingsstore.h"
#include "uicontext.h"

namespace {

constexpr int kSeededRecords = 4;
constexpr int kFirstFreeIndex = 4;

std::u16string_view View(const WCHAR* text, size_t cch) {
  size_t n = 0;
  while (n < cch && text[n]) ++n;
  return {text, n};
}

}  // namespace

// The built-in records are stored under their English names, whatever the language of the user
// who first opened the list, and each window shows the "no watermark" entry in its own language.
// An entry 0 that an earlier version stored under a translated name is stored again under the
// English one.
std::vector<WatermarkData> ListStoredWatermarks() {
  std::vector<WatermarkData> records;
  WatermarkStore store;
  if (!store.Prepare()) return records;
  if (store.Count() == 0) {
    for (int i = 0; i < kSeededRecords; ++i) {
      WatermarkData wm;
      if (GetBuiltInWatermark(nullptr, i, &wm)) store.Save(wm.PageWMName, &wm, sizeof wm);
    }
  }
  std::unique_ptr<NameList, void (*)(NameList*)> names(NameList_Make(), NameList_Free);
  if (!names) return records;
  const int n = store.List(names.get(), NAME_LIST_COUNT);
  for (int i = 0; i < n && i < NAME_LIST_COUNT; ++i) {
    WatermarkData wm{};
    if (store.Get(names->names[i], &wm, sizeof wm)) records.push_back(wm);
  }
  WatermarkData stored{}, shown{};
  GetBuiltInWatermark(nullptr, 0, &stored);
  HMODULE lib = AcquireProcessLanguageLibrary();
  GetBuiltInWatermark(lib, 0, &shown);
  if (lib) FreeLibrary(lib);
  for (WatermarkData& wm : records) {
    if (wm.PageWMIndex != 0) continue;
    if (View(wm.PageWMName, ARRAYSIZE(wm.PageWMName)) != View(stored.PageWMName, ARRAYSIZE(stored.PageWMName))) {
      WCHAR old[ARRAYSIZE(wm.PageWMName) + 1] = {};
      memcpy(old, wm.PageWMName, sizeof wm.PageWMName);
      memcpy(wm.PageWMName, stored.PageWMName, sizeof wm.PageWMName);
      if (store.Save(wm.PageWMName, &wm, sizeof wm)) store.Delete(old);
    }
    memcpy(wm.PageWMName, shown.PageWMName, sizeof wm.PageWMName);
  }
  return records;
}

int NextWatermarkIndex() {
  bool taken[WATERMARK_INDEX_MAX + 1] = {};
  for (const WatermarkData& wm : ListStoredWatermarks())
    if (wm.PageWMIndex <= WATERMARK_INDEX_MAX) taken[wm.PageWMIndex] = true;
  for (int i = kFirstFreeIndex; i <= WATERMARK_INDEX_MAX; ++i)
    if (!taken[i]) return i;
  return 0;
}

BOOL AddStoredWatermark(const WatermarkData* record) {
  if (!record) return FALSE;
  WatermarkStore store;
  return store.Save(record->PageWMName, record, sizeof *record);
}

BOOL ReplaceStoredWatermark(const WatermarkData* record) {
  if (!record) return FALSE;
  BOOL result = FALSE;
  WatermarkStore store;
  for (const WatermarkData& wm : ListStoredWatermarks()) {
    if (wm.PageWMIndex != record->PageWMIndex) continue;
    store.Delete(wm.PageWMName);
    result = store.Save(record->PageWMName, record, sizeof *record);
  }
  return result;
}

std::vector<FaceEntry> BuildFaceList(HDC dc) {
  std::vector<FaceEntry> faces;
  LOGFONTW want{};
  want.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(
      dc, &want,
      [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) -> int {
        auto* list = reinterpret_cast<std::vector<FaceEntry>*>(param);
        const bool trueType = (type & TRUETYPE_FONTTYPE) != 0, device = (type & DEVICE_FONTTYPE) != 0;
        if (!trueType && !device) return 1;
        const std::u16string_view name = View(lf->lfFaceName, LF_FACESIZE);
        for (const FaceEntry& f : *list)
          if (View(f.name, ARRAYSIZE(f.name)) == name) return 1;
        FaceEntry entry{};
        StringCchCopyNW(entry.name, ARRAYSIZE(entry.name), name.data(), name.size());
        entry.type = trueType ? FACE_TYPE_TRUETYPE : FACE_TYPE_DEVICE;
        entry.charset = lf->lfCharSet;
        list->push_back(entry);
        return 1;
      },
      reinterpret_cast<LPARAM>(&faces), 0);
  return faces;
}

void FillWatermarkFontList(HWND dialog, LPWSTR face) {
  HWND combo = GetDlgItem(dialog, 1009);
  if (!combo || !face) return;
  HDC dc = GetDC(nullptr);
  std::vector<FaceEntry> faces = BuildFaceList(dc);
  ReleaseDC(nullptr, dc);
  std::vector<std::u16string_view> names;
  for (const FaceEntry& f : faces)
    if (f.type == FACE_TYPE_TRUETYPE) names.push_back(View(f.name, ARRAYSIZE(f.name)));
  // Code unit order, a prefix first.
  std::sort(names.begin(), names.end());
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  std::u16string text;
  for (std::u16string_view n : names) {
    text.assign(n);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  const auto* mode = reinterpret_cast<const BYTE*>(GetWindowLongPtrW(dialog, DWLP_USER));
  const WORD language = GetSystemDefaultLangID();
  const bool chinese = language == 0x0404 || language == 0x0804 || language == 0x0C04 || language == 0x1004 ||
                       language == 0x1404;
  static const WCHAR kYaHei[] = u"\u5FAE\u8F6F\u96C5\u9ED1";
  if (mode && *mode == 0 && chinese &&
      std::find(names.begin(), names.end(), std::u16string_view(kYaHei)) != names.end())
    StringCchCopyW(face, 32, kYaHei);
  LRESULT row = 0;
  if (face[0]) {
    row = -1;
    const std::u16string_view want = View(face, 32);
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == want) row = static_cast<LRESULT>(i);
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void FreeFaceList() {}
