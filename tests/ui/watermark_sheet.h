// The Watermark page and its editors as a user reaches them in the printing preferences: the
// sheet opened with a record, the fifth tab picked, a script acting there, the record returned.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "preferences_sheet.h"
#include "settingsstore.h"
#include "xpsdevmode.h"

namespace wmsheet {

namespace tu = winplat::testuser;

constexpr int kTab = 0x3020;
constexpr int kList = 1145, kNewText = 1185, kNewBitmap = 1186, kEdit = 1182, kDelete = 1066, kFirstPage = 1195,
              kDefaults = 1064, kPortrait = 1193, kLandscape = 1350, kPosterIcon = 1519, kFontMode = 1009,
              kScale = 1010;
constexpr const char16_t* kSheetTitle = u"Tavrel RC8800 Series Properties";

inline XPSDEVMODE* Record(std::vector<BYTE>& r) { return reinterpret_cast<XPSDEVMODE*>(r.data()); }

inline HWND Top(HWND w) {
  while (w && (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) && GetParent(w)) w = GetParent(w);
  return w;
}
// The Watermark page of the sheet the script reached last.
inline HWND Page(HWND current) {
  HWND sheet = tu::find(tu::Query(u"#32770", kSheetTitle));
  HWND list = tu::find(tu::Query(u"ListBox", {}, kList, sheet ? sheet : Top(current)));
  return list ? GetParent(list) : nullptr;
}
inline bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
inline bool Visible(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE; }
inline bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
inline std::u16string Text(HWND dlg, int id) {
  WCHAR text[600] = {};
  GetDlgItemTextW(dlg, id, text, 600);
  return text;
}
inline std::vector<std::u16string> Rows(HWND page) {
  std::vector<std::u16string> rows;
  const LRESULT n = SendDlgItemMessageW(page, kList, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[64] = {};
    SendDlgItemMessageW(page, kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    rows.push_back(text);
  }
  return rows;
}
inline LRESULT Selected(HWND page) { return SendDlgItemMessageW(page, kList, LB_GETCURSEL, 0, 0); }

inline tu::Script& OnPage(tu::Script& s, const std::string& what, std::function<bool(HWND)> f) {
  return s.then(what, [f](HWND current) { return f(Page(current)); });
}

// A text watermark record of the user's.
inline WatermarkData UserWatermark(int index, const std::u16string& name, const std::u16string& text = {}) {
  WatermarkData wm{};
  wm.PageWMIndex = static_cast<WORD>(index);
  wm.PageWMFlag = 1;
  std::memcpy(wm.PageWMName, name.data(), name.size() * sizeof(WCHAR));
  const std::u16string& t = text.empty() ? name : text;
  std::memcpy(wm.PageWMText, t.data(), t.size() * sizeof(WCHAR));
  std::memcpy(wm.PageWMTypeface, u"Arial", 5 * sizeof(WCHAR));
  wm.PageWMSize = 72;
  wm.PageWMPosition = 5;
  wm.PageWMOffsetX = wm.PageWMOffsetY = 50;
  wm.PageWMDarkness = 1;
  wm.PageWMTransparent = 1;
  wm.Reserved802 = 1;
  return wm;
}
inline void Store(const WatermarkData& wm) {
  WatermarkStore store;
  ASSERT_TRUE(store.Save(wm.PageWMName, &wm, sizeof wm));
}
inline std::vector<WatermarkData> Stored() {
  std::vector<WatermarkData> out;
  WatermarkStore store;
  NameList* names = NameList_Make();
  const int n = store.List(names, NAME_LIST_COUNT);
  for (int i = 0; i < n; ++i) {
    WatermarkData wm{};
    if (store.Get(names->names[i], &wm, sizeof wm)) out.push_back(wm);
  }
  NameList_Free(names);
  return out;
}
inline std::u16string Name(const WatermarkData& wm) { return wm.PageWMName; }

// A step that looks at the editor or dialog the script reached last.
inline tu::Script& OnEditor(tu::Script& s, const std::string& what, std::function<bool(HWND)> f) {
  return s.then(what, [f](HWND current) { return f(Top(current)); });
}

// A case of an editor's table: the store and record it starts from, what the user does in the page
// and the editor, the record returned and the store afterwards, the message boxes shown.
struct EditorCase {
  const char* name;
  std::function<void(XPSDEVMODE&)> start;
  std::function<void(tu::Script&)> steps;
  std::function<void(const XPSDEVMODE&, const std::vector<WatermarkData>&)> check;
  std::vector<std::u16string> boxes;
};

struct WatermarkSheet : PreferencesSheetTest {
  std::u16string title = kSheetTitle;  // the sheet's caption in the user's language

  // Opens the preferences with a record, goes to the Watermark page, takes the steps and presses
  // the button; the record the sheet returns.
  std::vector<BYTE> Run(const std::vector<BYTE>& in, const std::function<void(tu::Script&)>& steps,
                        int button = IDOK) {
    return RunOnPage({4, tu::Query(u"ListBox", {}, kList), title}, in, steps, button);
  }
  // A case of a table: the user's own watermarks removed (the built-in ones stay), no message box
  // seen, and the record to start from.
  std::vector<BYTE> StartCase(const std::vector<BYTE>& defaults, const std::function<void(XPSDEVMODE&)>& start) {
    WatermarkStore store;
    for (const WatermarkData& wm : Stored())
      if (wm.PageWMIndex > 3) store.Delete(wm.PageWMName);
    tu::clear_message_boxes();
    std::vector<BYTE> in = defaults;
    if (start) start(*Record(in));
    return in;
  }
  // Runs each case in a sheet of its own, from a store seeded by the sheet.
  void RunEditorCases(const std::vector<EditorCase>& cases) {
    const std::vector<BYTE> defaults = Defaults();
    Seed();
    for (const EditorCase& c : cases) {
      SCOPED_TRACE(c.name);
      tu::clear_file_dialogs();
      std::vector<BYTE> in = StartCase(defaults, c.start);
      std::vector<BYTE> out = Run(in, [&](tu::Script& s) { c.steps(s); });
      c.check(*Record(out), Stored());
      EXPECT_EQ(Boxes(), c.boxes);
    }
  }
  // Opens the sheet once with the defaults and cancels it: the store is seeded with the built-in
  // watermarks in the sheet's language.
  void Seed() { Run(Defaults(), nullptr, IDCANCEL); }
};

}  // namespace wmsheet
