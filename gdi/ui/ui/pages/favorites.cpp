// The favourite settings of the Basic page: named copies of the whole settings record kept in the
// user's settings file, chosen, saved, replaced and deleted through the page's combo box, and the
// tracker that renames the settings custom once they no longer equal the favourite taken.
#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>

#include <memory>
#include <string>
#include <string_view>

#include "basicpage.h"
#include "devmode.h"
#include "langres.h"
#include "pagehelpers.h"
#include "paperpage.h"
#include "uicontext.h"
#include "watermarklist.h"

namespace {

// Ids of language texts, compared with what the combo box shows. Text 202 is the shown name of the
// first stored favourite; a favourite named by text 304 has its paper set from the country when it
// is chosen.
constexpr int kDefaultFavorite = 202;
constexpr int kCountryPaperFavorite = 304;
// What became of a damaged settings file, the heading of the names of the settings it lost, and
// the separator of the files it names.
constexpr CfgNoticeTexts kDamageTexts = {2065, 2082, 2083, 2081, 2084, 2085, 2086, 2087, 2088};
// Says a favourite could not be written to the settings file.
constexpr int kSaveFailedText = 2066;

using Text = WCHAR[260];

// A null context, or one without a resource library, falls back to the process's language library.
void LoadText(const UiContext* ctx, UINT id, Text& out) {
  LoadResString(ctx && ctx->resourceLibrary ? ctx->resourceLibrary : ProcessLanguageLibrary(), id, out, 260);
}

// Compares code unit by code unit, so "Draft" and "draft" are two different names.
bool Same(LPCWSTR a, LPCWSTR b) { return std::u16string_view(a) == std::u16string_view(b); }

short CountryPaper() { return IsA4Country() ? DMPAPER_A4 : DMPAPER_LETTER; }

struct ContextDeleter {
  void operator()(UiContext* p) const { delete p; }
};
using ScratchContext = std::unique_ptr<UiContext, ContextDeleter>;
// Gives an empty holder when memory runs out, so callers test it. Store reads go into such a
// scratch context where the user's own settings must not be overwritten.
ScratchContext MakeScratch() {
  ScratchContext s(new (std::nothrow) UiContext{});
  if (s) BindUiContextSettings(s.get());
  return s;
}

using Names = std::unique_ptr<NameList, void (*)(NameList*)>;
// The list comes from NameList_Make and must go back through NameList_Free, which the holder
// carries as its deleter.
Names MakeNames() { return Names(NameList_Make(), NameList_Free); }

// The first list entry whose text is exactly text, or -1.
int FindEntry(HWND combo, LPCWSTR text) {
  // The entries are walked by hand because CB_FINDSTRINGEXACT ignores case, while names here
  // differ by case.
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT len = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // CB_GETLBTEXT takes no buffer size, so the length is checked first: 259 characters and the
    // terminator just fill the 260 of Text, and a longer entry is passed over.
    if (len < 0 || len >= 260) continue;
    Text entry = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
    if (Same(entry, text)) return static_cast<int>(i);
  }
  return -1;
}

// The default favourite is the first one stored. Whatever language named it when it was stored, it
// is listed, chosen, read and kept from deletion under text 202 of the user's language, so that every
// language sees one default favourite and one rule for it; the others keep their users' names.
bool FirstStoredName(Text& out) {
  out[0] = 0;
  StoreHandle store;
  const int count = store->Count();
  if (count <= 0) return false;
  Names names = MakeNames();
  // A list that gives fewer or more names than were counted is treated as a failure, since its
  // first name could not be relied on.
  if (!names || store->List(names.get(), count) != count) return false;
  return SUCCEEDED(StringCchCopyW(out, ARRAYSIZE(out), names->names[0]));
}

bool IsDefaultName(const UiContext* ctx, LPCWSTR shown) {
  Text defaults;
  LoadText(ctx, kDefaultFavorite, defaults);
  return Same(shown, defaults);
}

// The name a favourite shown as `shown` is stored under.
void StoredName(const UiContext* ctx, LPCWSTR shown, Text& out) {
  // FirstStoredName runs just for the default's shown name. If text 202 is "Standard" and the
  // first favourite is stored as "Default", "Standard" gives "Default" and "Draft" stays "Draft".
  // With an empty store the shown name itself is used.
  if (!IsDefaultName(ctx, shown) || !FirstStoredName(out)) StringCchCopyW(out, ARRAYSIZE(out), shown);
}

// The whole field is cleared first, so no tail of a longer old name stays in the record. For the
// same reason name must not point into the field: it would be wiped before the copy. maxChars does
// not count the terminator.
void SetFavoriteName(UiContext* ctx, LPCWSTR name, size_t maxChars) {
  WCHAR* field = ctx->privateSettings->FavoriteName;
  memset(field, 0, sizeof ctx->privateSettings->FavoriteName);
  StringCchCopyNW(field, ARRAYSIZE(ctx->privateSettings->FavoriteName), name, maxChars);
}

void EnableButtons(BasicPageController* c, BOOL save, BOOL del) {
  c->saveButton.Enable(save);
  c->deleteButton.Enable(del);
}

// The drop-down list as wide as its widest name (at least 180 pixels), less 30.
void SetDroppedWidth(HWND combo) {
  HDC dc = GetDC(combo);
  if (!dc) return;
  // Text is measured in the combo box's own font; the previous font is selected back before the DC
  // is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0)));
  LONG widest = 180;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    Text entry = {};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 260) continue;
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
    SIZE extent{};
    if (GetTextExtentPoint32W(dc, entry, lstrlenW(entry), &extent) && extent.cx > widest) widest = extent.cx;
  }
  SelectObject(dc, old);
  ReleaseDC(combo, dc);
  // With the widest name at 240 pixels the list becomes 210 wide; with names of 180 or less it
  // becomes 150.
  SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest - 30), 0);
}

void MessageErrorBox(HWND owner, LPCWSTR text) {
  UINT flags = MB_OK | MB_ICONERROR;
  if (LanguageIsRightToLeft()) flags |= MB_RTLREADING | MB_RIGHT;
  MessageBoxW(owner, text, u"Error", flags);
}

// A favourite that names a custom paper no longer stored gets the country's paper.
void CheckFavoritePaper(UiContext* ctx) {
  DEVMODEW* dm = ctx->publicSettings;
  // Sizes below 288 are kept without reading the stored custom papers: A4, which is 9, returns
  // here.
  if (dm->dmPaperSize < 288) return;
  const std::vector<CustomPaperRecord> papers = ReadCustomPapers();
  for (size_t i = 0; i < papers.size() && i < SETTINGS_STORE_CAPACITY; ++i)
    if (LOWORD(papers[i].PaperId) == static_cast<WORD>(dm->dmPaperSize)) return;
  dm->dmPaperSize = CountryPaper();
}

// A favourite whose watermark is no longer stored gets the first stored one.
void CheckFavoriteWatermark(UiContext* ctx) {
  const std::vector<WatermarkData> stored = ListStoredWatermarks();
  // With no watermark stored there is nothing to fall back on, so the favourite keeps its own.
  if (stored.empty()) return;
  // A reference into the settings: the assignment at the end replaces the whole watermark there,
  // index included. Only the index decides whether a watermark counts as stored.
  WatermarkData& wm = ctx->privateSettings->Watermark;
  for (const WatermarkData& s : stored)
    if (s.PageWMIndex == wm.PageWMIndex) return;
  wm = stored.front();
}

// Loads the chosen favourite straight into the page's settings, mends what it refers to, and then
// refreshes the page.
void OnFavoriteSelected(BasicPageController* c, UiContext* ctx) {
  // Tells the CBN_CLOSEUP case that a choice was made, so that it does not put the old name back
  // over it.
  c->closeUpGuard = 1;
  if (SendMessageW(c->favorites.control, CB_GETCURSEL, 0, 0) < 0) {
    c->saveButton.Enable(FALSE);
    return;
  }
  Text t = {};
  const LRESULT sel = SendMessageW(c->favorites.control, CB_GETCURSEL, 0, 0);
  // An entry too long for the buffer is not read; t stays empty and ends in the message below.
  if (SendMessageW(c->favorites.control, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) < 260)
    c->favorites.GetSelectedText(t);
  TrimBlanks(t);
  if (!t[0]) {
    ShowMessageBoxIds(c->page, 2060, 2064);
    return;
  }
  if (Same(ctx->privateSettings->FavoriteName, t)) {
    c->saveButton.Enable(FALSE);
    if (Same(c->lastAccepted, t)) c->deleteButton.Enable(TRUE);
    StringCchCopyW(c->lastAccepted, ARRAYSIZE(c->lastAccepted), t);
  }
  Text stored;
  // The list shows the default under the user's language, but the store knows it by the name it
  // was first saved with.
  StoredName(ctx, t, stored);
  StoreHandle store;
  if (!store->Get(stored, ctx, 0)) {
    ShowMessageBoxIds(c->page, 2060, 2062);
    return;
  }
  // Done after the load, so the settings carry the name shown in the list, whatever name came with
  // the stored record.
  SetFavoriteName(ctx, t, 255);
  // Paper and watermark are mended before the refresh, so the page is drawn from the mended
  // values.
  CheckFavoritePaper(ctx);
  CheckFavoriteWatermark(ctx);
  RefreshBasicPage(c);
  StringCchCopyW(c->lastAccepted, ARRAYSIZE(c->lastAccepted), t);
  Text countryPaper;
  LoadText(ctx, kCountryPaperFavorite, countryPaper);
  if (Same(t, countryPaper)) {
    // DEVMODE counts paper in tenths of a millimetre: 2100 by 2970 is A4, and 2159 by 2794 is
    // Letter, 8.5 by 11 inches.
    DEVMODEW* dm = ctx->publicSettings;
    const bool a4 = IsA4Country() != FALSE;
    dm->dmPaperSize = a4 ? DMPAPER_A4 : DMPAPER_LETTER;
    dm->dmPaperWidth = a4 ? 2100 : 2159;
    dm->dmPaperLength = a4 ? 2970 : 2794;
    EnableButtons(c, FALSE, FALSE);
  }
  c->saveButton.Enable(FALSE);
  NotifySheetChanged(c->page);
}

void OnFavoriteNameEdited(BasicPageController* c, UiContext* ctx) {
  WCHAR t[257] = {};
  GetWindowTextW(c->favorites.control, t, ARRAYSIZE(t));
  TrimBlanks(t);
  if (!t[0]) {
    EnableButtons(c, FALSE, FALSE);
    return;
  }
  // Text with characters a name may not hold is replaced by its cleaned form, and the buttons keep
  // their state.
  if (!IsValidNameText(t)) {
    SetFavoriteComboText(c, RemoveSpecialChars(t));
    return;
  }
  Text custom, countryPaper;
  LoadText(ctx, 268, custom);
  LoadText(ctx, kCountryPaperFavorite, countryPaper);
  // The names in texts 304 and 268 cannot be saved by typing them; they also leave lastAccepted
  // alone, which holds the name put back when the field is left empty.
  if (!Same(t, countryPaper) && !Same(t, custom)) {
    c->saveButton.Enable(TRUE);
    StringCchCopyW(c->lastAccepted, ARRAYSIZE(c->lastAccepted), t);
  } else {
    c->saveButton.Enable(FALSE);
  }
  // Typed text is not a chosen entry, so deletion stays off even if it matches a stored name.
  c->deleteButton.Enable(FALSE);
}

void OnFavoriteKillFocus(BasicPageController* c, UiContext* ctx) {
  Text t = {};
  GetWindowTextW(c->favorites.control, t, ARRAYSIZE(t));
  // A field left empty gets back the last accepted name, and the test below then runs on that
  // name.
  if (!t[0]) {
    SetFavoriteComboText(c, c->lastAccepted);
    StringCchCopyW(t, ARRAYSIZE(t), c->lastAccepted);
  }
  Text custom;
  LoadText(ctx, 268, custom);
  if (Same(t, custom)) c->saveButton.Enable(FALSE);
}

void OnFavoriteSelEndCancel(BasicPageController* c, UiContext* ctx) {
  Text t = {};
  const LRESULT sel = SendMessageW(c->favorites.control, CB_GETCURSEL, 0, 0);
  if (sel < 0 || SendMessageW(c->favorites.control, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) >= 260) return;
  c->favorites.GetSelectedText(t);
  TrimBlanks(t);
  Text defaults;
  LoadText(ctx, kDefaultFavorite, defaults);
  // The default favourite offers neither saving nor deletion when the list is left without a
  // choice.
  if (Same(t, defaults)) EnableButtons(c, FALSE, FALSE);
}

}  // namespace

FavoriteTracker::~FavoriteTracker() { SettingsSnapshot_Destroy(snapshot); }

// The first call creates and initialises the snapshot; later calls take the settings into the same
// one. If creation fails the pointer stays null and the next call tries again.
void FavoriteTracker::Capture(const UiContext* ctx) {
  if (!snapshot) {
    snapshot = SettingsSnapshot_Create();
    if (snapshot) SettingsSnapshot_Init(snapshot, ctx);
    return;
  }
  SettingsSnapshot_Capture(snapshot, ctx);
}

int FavoriteTracker::Check(LONG askingPage, const UiContext* ctx) {
  FavoriteSnapshotHolder holder{armed, snapshot};
  const int answer = SettingsSnapshot_Check(&holder, askingPage, ctx);
  // The check works on the holder's pointer, so it is copied back: the destructor must destroy
  // whichever snapshot the holder ends up with.
  snapshot = holder.snapshot;
  return answer;
}

// cch counts the terminator and must be at least 1, as the first character is written before the
// read. Trimming makes " Draft " and "Draft" the same name to saving and deleting.
void FavoriteComboText(const BasicPageController* c, LPWSTR text, int cch) {
  text[0] = 0;
  GetWindowTextW(c->favorites.control, text, cch);
  TrimBlanks(text);
}

void SetFavoriteComboText(BasicPageController* c, LPCWSTR text) {
  SetWindowTextW(c->favorites.control, text);
  const int length = lstrlenW(text);
  // The selection starts behind the last character, at 5 for "Draft", so nothing is selected and
  // the caret stands at the end for further typing.
  SendMessageW(c->favorites.control, CB_SETEDITSEL, 0, MAKELPARAM(length, -1));
}

// Brings the settings, their cached copy and the store into line: both favourite names should be
// found in the store, except the custom one. Without memory or a cached copy nothing is changed.
void ReconcileFavoriteName(UiContext* ctx) {
  ScratchContext cached = MakeScratch(), scratch = MakeScratch();
  if (!cached || !scratch || !CopyCachedUiContext(cached.get())) return;
  const LPCWSTR s = cached->privateSettings->FavoriteName;
  Text custom;
  LoadText(ctx, 268, custom);
  const DEVMODEW* dm = ctx->publicSettings;
  // Under an unchanged name, settings that differ from country paper, one-sided printing and
  // automatic source are marked custom. In an A4 country, A4 with dmDuplex 2 is enough for that.
  if (Same(s, ctx->privateSettings->FavoriteName) &&
      (dm->dmPaperSize != CountryPaper() || dm->dmDuplex != 1 || dm->dmDefaultSource != DMBIN_AUTO))
    MarkSettingsCustom(ctx);
  Text stored;
  StoredName(ctx, s, stored);
  StoreHandle store;
  // The read into scratch is just a test of existence; a favourite missing from the store is
  // written back from the cached settings.
  if (!store->Get(stored, scratch.get(), 0)) store->Save(stored, cached.get(), 0);
  // Taken after the marking above, which may have changed the name. The name in text 268 stands
  // for no favourite and is not stored.
  const LPCWSTR current = ctx->privateSettings->FavoriteName;
  StoredName(ctx, current, stored);
  if (!store->Get(stored, scratch.get(), 0) && !Same(current, custom)) store->Save(stored, ctx, 0);
}

void FillFavoriteList(BasicPageController* c, UiContext* ctx) {
  StoreHandle store;
  if (!store->Prepare()) return;
  int count = store->Count();
  // An empty store is seeded with the current settings, which thereby become the first and so the
  // default favourite. If the name is too long or the save fails, the combo box is left untouched.
  if (count == 0) {
    const LPCWSTR name = ctx->privateSettings->FavoriteName;
    if (lstrlenW(name) > SETTINGS_RECORD_NAME_MAX || !store->Save(name, ctx, 0)) return;
    store->SaveCurrent(name, ctx);
    count = 1;
  }
  Names names = MakeNames();
  if (!names || store->List(names.get(), count) != count) return;
  HWND combo = c->favorites.control;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  Text defaults;
  LoadText(ctx, kDefaultFavorite, defaults);
  for (int i = 0; i < count && i < NAME_LIST_COUNT; ++i) {
    // Entry 0 takes this language's name for the default; if text 202 could not be loaded, its
    // stored name is shown instead.
    const LPCWSTR shown = i == 0 && defaults[0] ? defaults : names->names[i];
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
  }
  // Clears the selection and the edit field; ShowFavorite picks the entry for the settings' name,
  // so it needs the list filled first.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetDroppedWidth(combo);
}

void ShowFavorite(BasicPageController* c, UiContext* ctx) {
  // Settings that name the default favourite as another language stored it take this language's name.
  Text first, defaults;
  LoadText(ctx, kDefaultFavorite, defaults);
  if (defaults[0] && FirstStoredName(first) && Same(ctx->privateSettings->FavoriteName, first))
    SetFavoriteName(ctx, defaults, 255);
  const LPCWSTR name = ctx->privateSettings->FavoriteName;
  // Looked up before the settings can be marked custom, so the index belongs to the name they came
  // with.
  const int i = FindEntry(c->favorites.control, name);
  Text custom;
  LoadText(ctx, 268, custom);
  if (!Same(name, custom)) SetFavoriteComboText(c, name);
  // A name missing from the list cannot be a favourite to show: the settings become custom, and
  // the edit field takes the name they then carry.
  if (i < 0) {
    MarkSettingsCustom(ctx);
    SetFavoriteComboText(c, ctx->privateSettings->FavoriteName);
  }
  // The first favourite holds the default settings: it is never offered for deletion.
  c->deleteButton.Enable(i > 0);
  if (i >= 0) SendMessageW(c->favorites.control, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void OnFavoriteCommand(BasicPageController* c, UiContext* ctx, int code) {
  switch (code) {
    case CBN_SELCHANGE:
      OnFavoriteSelected(c, ctx);
      // Taken after the handler has loaded the favourite, so later checks compare against the
      // favourite's values and not those before it.
      if (c->tracker) c->tracker->Capture(ctx);
      InvalidateRect(GetDlgItem(c->page, 1176), nullptr, TRUE);
      break;
    case CBN_EDITCHANGE:
      OnFavoriteNameEdited(c, ctx);
      if (c->tracker) c->tracker->Capture(ctx);
      break;
    case CBN_KILLFOCUS: OnFavoriteKillFocus(c, ctx); break;
    case CBN_SELENDCANCEL: OnFavoriteSelEndCancel(c, ctx); break;
    // Cleared at each opening, because a choice made with the keyboard on a closed list sets the
    // flag with no closing to clear it.
    case CBN_DROPDOWN: c->closeUpGuard = 0; break;
    case CBN_CLOSEUP:
      if (c->closeUpGuard) {
        c->closeUpGuard = 0;
      } else {
        // The list closed without a choice, so the edit field returns to the name the settings
        // carry.
        SetWindowTextW(c->favorites.control, ctx->privateSettings->FavoriteName);
        InvalidateRect(c->favorites.control, nullptr, TRUE);
      }
      break;
    default: break;
  }
}

void SaveFavorite(BasicPageController* c, UiContext* ctx) {
  Text t;
  FavoriteComboText(c, t, ARRAYSIZE(t));
  if (!t[0]) {
    MessageRequest request{c->page, 2062};
    ShowWarningBox(&request);
    return;
  }
  StoreHandle store;
  int count = store->Count();
  // A full store refuses even a name it holds.
  if (count >= store->Capacity()) {
    MessageRequest request{c->page, 2061};
    ShowWarningBox(&request);
    return;
  }
  Text stored;
  // Saving under the default's shown name replaces the first stored favourite instead of adding a
  // second one beside it.
  StoredName(ctx, t, stored);
  bool replacing = false;
  if (count > 0) {
    Names names = MakeNames();
    if (!names || store->List(names.get(), count) != count) return;
    if (NameList_Contains(names.get(), stored)) {
      MessageRequest request{c->page, 2063};
      // Any answer but Yes leaves before the settings, the store or the list has been touched.
      if (AskYesNoWarning(&request) != IDYES) return;
      replacing = true;
    }
  }
  // A copy, not a pointer, because SetFavoriteName clears the field it would point to; it serves
  // to undo the renaming if the save fails.
  Text previous;
  StringCchCopyW(previous, ARRAYSIZE(previous), ctx->privateSettings->FavoriteName);
  // The settings are renamed before the save, since the record written is the one in ctx.
  SetFavoriteName(ctx, t, 31);
  if (!store->Save(stored, ctx, 0)) {
    // Nothing was stored: the list and the settings' name stay as they were.
    SetFavoriteName(ctx, previous, 255);
    MessageRequest failed{c->page, kSaveFailedText};
    ShowErrorBox(&failed);
    return;
  }
  HWND combo = c->favorites.control;
  if (replacing) {
    // The old entry goes first, or the name would stand in the list twice.
    const int at = FindEntry(combo, t);
    if (at >= 0) SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
  }
  // Index -1 appends at the end without sorting; a negative answer means the entry was not added,
  // and nothing is selected.
  const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t));
  if (at >= 0) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  EnableButtons(c, FALSE, TRUE);
  NotifySheetChanged(c->page);
}

void DeleteFavorite(BasicPageController* c, UiContext* ctx) {
  Text t;
  FavoriteComboText(c, t, ARRAYSIZE(t));
  if (!t[0]) return;
  Text stored, first;
  StoredName(ctx, t, stored);
  StoreHandle store;
  const int count = store->Count();
  // A single remaining favourite is the first one, hence the default.
  if (count <= 1) {
    MessageErrorBox(c->page, u"The default settings can not be deleted");
    return;
  }
  Names names = MakeNames();
  if (!names || store->List(names.get(), count) != count) {
    MessageErrorBox(c->page, u"Get setting error");
    return;
  }
  // The default favourite is never deleted, whatever name it shows.
  if (FirstStoredName(first) && Same(stored, first)) return;
  if (!NameList_Contains(names.get(), stored) || !store->Delete(stored)) return;
  // The store was asked by stored name, the list is searched by shown name; just this entry is
  // taken out.
  const int at = FindEntry(c->favorites.control, t);
  if (at >= 0) SendMessageW(c->favorites.control, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
  RefreshBasicPage(c);
  NotifySheetChanged(c->page);
}

// Takes back a few print settings from the default favourite, such as copies, duplex, collation
// and quality; paper and watermark are not copied.
void RestoreBasicDefaults(BasicPageController* c, UiContext* ctx) {
  Text t = {}, defaults;
  // Read before anything changes, because the test at the end needs the name shown when the
  // defaults were asked for.
  GetWindowTextW(c->favorites.control, t, ARRAYSIZE(t));
  LoadText(ctx, kDefaultFavorite, defaults);
  SetFavoriteName(ctx, defaults, 255);
  // The default is loaded aside, as loading it into ctx would replace the settings meant to stay.
  ScratchContext scratch = MakeScratch();
  StoreHandle store;
  Text stored;
  StoredName(ctx, defaults, stored);
  if (scratch && store->Get(stored, scratch.get(), 0)) {
    const DEVMODEW& from = scratch->settings.dm;
    const OEMDEV& oemFrom = scratch->settings.oem;
    DEVMODEW* dm = ctx->publicSettings;
    OEMDEV* oem = ctx->privateSettings;
    dm->dmCopies = from.dmCopies;
    dm->dmDuplex = from.dmDuplex;
    // Duplex is held in both the public and the private record, and the two must agree.
    oem->Duplex = static_cast<WORD>(from.dmDuplex);
    dm->dmCollate = from.dmCollate;
    dm->dmPrintQuality = from.dmPrintQuality;
    oem->FinessMode = oemFrom.FinessMode;
    oem->ReversePrint = oemFrom.ReversePrint;
  }
  ctx->privateSettings->PrintMode = 0;
  // With another favourite shown, only part of the default was taken over, so the settings are
  // marked custom instead of keeping the default's name.
  if (!Same(t, defaults)) MarkSettingsCustom(ctx);
  EnableButtons(c, FALSE, FALSE);
  RefreshBasicPage(c);
}

void TellDroppedSettings(HWND owner, UiContext* ctx) {
  CfgRepairNotice notice;
  if (!SettingsFile_TakeDamageNotice(&notice)) return;
  const HMODULE library = ContextLanguageLibrary(ctx);
  // Hands texts to CfgNoticeText by id. The result is a string of its own because the buffer ends
  // with the call.
  const auto load = [library](UINT id) {
    WCHAR text[1024] = {};
    LoadResString(library, id, text, ARRAYSIZE(text));
    return std::u16string(text);
  };
  const std::u16string text = CfgNoticeText(notice, kDamageTexts, load, CfgNoticeFiles(notice).c_str());
  ShowMessageBoxText(owner, library, 2000, text.c_str(), MB_OK | MB_ICONWARNING);
}
