// The Paper page: paper size (standard or the user's own), media type, paper source and, for A5,
// the feed orientation, kept consistent with each other and with two-sided printing.
#include "paperpage.h"

#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>

#include <atomic>

#include "custompaper.h"
#include "devicedialogs.h"
#include "devmode.h"
#include "documentpages.h"
#include "langres.h"
#include "lengthvalue.h"
#include "pagehelpers.h"
#include "pageskeleton.h"
#include "settingsstore.h"
#include "uicontext.h"

namespace {

enum : int {
  IDC_PAPER = 1404,
  IDC_MEDIA = 1009,
  IDC_SOURCE = 1393,
  IDC_PRINT_MODE = 1010,
  IDC_PRINT_MODE_LABEL = 1520,
  IDC_FEED_SHORT = 1240,
  IDC_FEED_LONG = 1125,
  IDC_FEED_SHORT_PICTURE = 1318,
  IDC_FEED_LONG_PICTURE = 1315,
  IDC_PICTURE = 1387,
  IDC_CUSTOM = 1407,
  IDC_DEFAULTS = 1064,
  IDC_ICON_MEDIA = 1446,
  IDC_ICON_SOURCE = 1450,
  IDC_ICON_FEED = 1449,
  IDC_FEED_LABEL = 1030,
  IDC_BOOKLET = 1241,
  // Stored in the context's activePage by InitPaperPage and OnSetActive. OnSetActive refreshes the
  // page when it finds another value there, so this number has to differ from the ones the other
  // pages store.
  PAPER_PAGE_MARKER = 2,
};

const TextEntry kTexts[] = {{1401, 1329},       {1400, 1001},      {1028, 1008},   {1402, 1330},
                            {1403, 1328},       {IDC_FEED_LABEL, 1003}, {IDC_FEED_SHORT, 305}, {IDC_FEED_LONG, 306},
                            {IDC_CUSTOM, 406},  {IDC_DEFAULTS, 1011}};

const HelpEntry kHelp[] = {{IDC_PAPER, 1157},     {IDC_MEDIA, 1157},     {IDC_SOURCE, 1158}, {IDC_FEED_SHORT, 1158},
                           {IDC_FEED_LONG, 1158}, {IDC_CUSTOM, 1157},    {IDC_DEFAULTS, 2002}};

// Each pair is a text id and the paper value kept as the entry's item data. OnDefaults picks
// Letter (1) and A4 (9) by position, as entries 0 and 1, so those two rows have to stay first and
// in this order.
const ListEntry kPapers[] = {{108, 1},   {116, 9},   {110, 5},   {118, 13},  {123, 37},  {120, 27},  {121, 28},
                             {122, 20},  {119, 11},  {314, 43},  {340, 70},  {319, 34},  {111, 7},   {109, 14},
                             {320, 243}, {411, 6},   {316, 245}, {318, 246}, {315, 250}, {317, 252}, {321, 31},
                             {322, 242}, {323, 241}, {254, 276}, {256, 278}, {257, 279}, {258, 280}, {6413, 277}};

// The order carries meaning twice: OnDefaults selects entry 0 for media 1, and a shortened list is
// the table cut after its first rows.
const ListEntry kMedia[] = {{127, 1},   {6888, 256}, {388, 257}, {6889, 255}, {6891, 253}, {139, 258},
                            {324, 259}, {334, 263},  {6890, 254}, {325, 2},   {253, 264}};
// Leaves media 1 and 256, the same two that OnMediaTypeChanged accepts without switching two-sided
// printing off. Reordering kMedia or changing this count means changing that test too.
constexpr int kShortMediaCount = 2;

// SourceEntry and LockSource address these rows by position: tray 0 is row 0, tray 1 (the manual
// feed) is row 1 and tray 5 is row 2.
const ListEntry kSources[] = {{307, 0}, {6416, 1}, {6415, 5}};
const ListEntry kPrintModes[] = {{6545, 0}, {6546, 1}, {6547, 2}};

// The paper chosen last on this page in the process, 0 before the first choice. Sheets on other
// threads read and write it too.
std::atomic<short> g_lastPaper{0};

// The fallback when the settings hold a paper the list does not offer, and the paper that the
// defaults button restores.
short CountryPaper() { return IsA4Country() ? DMPAPER_A4 : DMPAPER_LETTER; }

// Media types that leave the choice of source to the user. With any other type the page forces the
// manual feed, whatever the paper.
bool FreeSourceMedia(DWORD media) { return media == 1 || media == 256 || media == 264; }

void ShowItem(HWND hDlg, int id, bool show) { ShowWindow(GetDlgItem(hDlg, id), show ? SW_SHOW : SW_HIDE); }

// Turns a stored tray value into a row of kSources. Trays 1 and 5 have rows of their own; any
// other value, 3 for example, shows as row 0.
int SourceEntry(int tray) { return tray == 1 ? 1 : tray == 5 ? 2 : 0; }

// CB_SETCURSEL raises no CBN_SELCHANGE, so setting the list from the settings does not run
// OnPaperSourceChanged.
void SelectSourceOf(PaperPageController* c, UiContext* ctx) {
  SendMessageW(c->sourceList.control, CB_SETCURSEL, static_cast<WPARAM>(SourceEntry(ctx->privateSettings->SourceTray)), 0);
}

// The source forced to the manual feed: the list shows it, greyed, with the icon beside it.
void LockSource(PaperPageController* c, UiContext* ctx) {
  SendMessageW(c->sourceList.control, CB_SETCURSEL, 1, 0);
  c->sourceList.Enable(FALSE);
  ShowItem(c->page, IDC_ICON_SOURCE, true);
  // The private tray and the public bin are written together, so that both records name the manual
  // feed.
  ctx->privateSettings->SourceTray = 1;
  ctx->publicSettings->dmDefaultSource = DMBIN_MANUAL;
}

// Brings the list back to the stored tray but leaves dmDefaultSource alone. The callers follow
// with SetDefaultSourceByIndex where the public source has to match.
void FreeSource(PaperPageController* c, UiContext* ctx) {
  SelectSourceOf(c, ctx);
  c->sourceList.Enable(TRUE);
  ShowItem(c->page, IDC_ICON_SOURCE, false);
  c->sourceSelectable = TRUE;
}

// A paper without a row in the capabilities does not lock the source; the row test comes first, so
// SourceRestricted is asked about known papers only.
bool PaperLocksSource(const PaperCapabilities& caps, int paper) {
  return caps.PaperRow(paper) >= 0 && caps.SourceRestricted(paper) == 1;
}

// A5 keeps its stored orientation: 1 is the short edge, anything else shows as the long edge.
// Every other paper resets the setting to 1, so going from A5 to A4 and back loses a long-edge
// choice.
void UpdateFeedOrientAvailability(PaperPageController* c, UiContext* ctx) {
  if (ctx->publicSettings->dmPaperSize == DMPAPER_A5) {
    c->feedGroup.Enable(TRUE);
    c->feedGroup.Select(ctx->privateSettings->FeedOrient == 1 ? IDC_FEED_SHORT : IDC_FEED_LONG);
    ShowItem(c->page, IDC_ICON_FEED, false);
  } else {
    ctx->privateSettings->FeedOrient = 1;
    c->feedGroup.Select(IDC_FEED_SHORT);
    c->feedGroup.Enable(FALSE);
    ShowItem(c->page, IDC_ICON_FEED, true);
  }
}

// Puts the standard papers in first and the user's own after them, then widens the dropped list to
// the longest custom text. The paper id stored as item data lets the rest of the page find an
// entry by dmPaperSize.
void FillPaperSizeList(PaperPageController* c) {
  HWND list = c->paperList.control;
  ComboFillFromIdTable(c->page, IDC_PAPER, ARRAYSIZE(kPapers), kPapers, -1);
  const std::vector<CustomPaperRecord> papers = ReadCustomPapers();
  int widest = 0;
  HMODULE lib = ProcessLanguageLibrary();
  // Measuring is needed for custom papers alone; without them widest stays 0 and the list takes
  // the minimum width.
  HDC dc = papers.empty() ? nullptr : GetDC(list);
  // A DC from GetDC does not carry the control's font, so the list's own font is selected before
  // the texts are measured.
  HGDIOBJ oldFont = dc ? SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0))) : nullptr;
  for (const CustomPaperRecord& r : papers) {
    WCHAR unit[100], size[160], name[26], text[200];
    LoadResString(lib, r.Unit == 2 ? 192 : 191, unit, ARRAYSIZE(unit));
    FormatCustomPaperSize(r, unit, LanguageUsesDecimalComma(), size, ARRAYSIZE(size));
    CustomPaperName(r, name, ARRAYSIZE(name));
    StringCchPrintfW(text, ARRAYSIZE(text), u"%s%s", name, size);
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The low word matches what OnPaperSizeChanged stores in dmPaperSize, so FindItemData can find
    // the entry again.
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(LOWORD(r.PaperId)));
    SIZE extent{};
    if (dc && GetTextExtentPoint32W(dc, text, lstrlenW(text), &extent) && extent.cx > widest) widest = extent.cx;
  }
  if (dc) {
    // The list's font is still in use by the control, so it is taken out of the DC before the DC
    // goes back.
    SelectObject(dc, oldFont);
    ReleaseDC(list, dc);
  }
  // At least 180: a widest text of 250 gives 220, while one of 200 would give 170 and is raised to
  // 180.
  const int width = widest - 30 > 180 ? widest - 30 : 180;
  SendMessageW(list, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

// Two-sided printing cuts the list to its first rows and shows the icon whose tooltip gives the
// reason. The simplex flag is changed by other pages, hence the refill on each refresh.
void FillMediaList(PaperPageController* c) {
  const bool shortened = !c->simplex;
  ComboFillFromIdTable(c->page, IDC_MEDIA, shortened ? kShortMediaCount : ARRAYSIZE(kMedia), kMedia, -1);
  ShowItem(c->page, IDC_ICON_MEDIA, shortened);
}

// A value missing from the list leaves the current selection as it is.
void SelectByData(DlgItem& list, LONG_PTR value) {
  const int at = list.FindItemData(value);
  if (at >= 0) SendMessageW(list.control, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// Settles the settings first and then shows them. The paper has to be final before the source is
// decided, because the paper may lock the source, and before the feed orientation, which depends
// on A5.
void RefreshPaperPage(PaperPageController* c, UiContext* ctx) {
  DEVMODEW* dm = ctx->publicSettings;
  PaperCapabilities caps(ctx);
  // -1 means that the paper goes with the current two-sided setting. Otherwise the page falls back
  // to the paper last chosen in this process, or to the country's paper, and tells the user.
  if (caps.DuplexRefused(dm->dmPaperSize, DuplexSetting(ctx)) != -1) {
    const short last = g_lastPaper.load();
    dm->dmPaperSize = last ? last : CountryPaper();
    SelectByData(c->paperList, dm->dmPaperSize);
    ShowPaperMessage(c->page);
  }
  // Catches a custom paper that has left the store, and a fallback paper that the list does not
  // hold.
  if (c->paperList.FindItemData(dm->dmPaperSize) < 0) dm->dmPaperSize = CountryPaper();
  SelectByData(c->paperList, dm->dmPaperSize);

  const bool paperLock = PaperLocksSource(caps, dm->dmPaperSize);
  if (paperLock)
    LockSource(c, ctx);
  else
    FreeSource(c, ctx);
  // Paper and media can each lock the source, and one is enough. When both leave it free the
  // public source is set again from the stored tray; after a lock LockSource has already written
  // both.
  if (!FreeSourceMedia(dm->dmMediaType))
    LockSource(c, ctx);
  else if (!paperLock)
    SetDefaultSourceByIndex(ctx->privateSettings->SourceTray, ctx);

  FillMediaList(c);
  // A media list greyed after a refused media type comes back with the refresh.
  c->mediaList.Enable(TRUE);
  SelectByData(c->mediaList, static_cast<LONG_PTR>(dm->dmMediaType));
  UpdateFeedOrientAvailability(c, ctx);
}

// Binds the controller to a new dialog. The lists have to be attached and filled before the
// closing RefreshPaperPage, which finds its selections by item data.
void AttachPaperPage(PaperPageController* c, HWND hDlg, UiContext* ctx) {
  c->page = hDlg;
  c->paperList.Attach(hDlg, IDC_PAPER);
  c->mediaList.Attach(hDlg, IDC_MEDIA);
  c->sourceList.Attach(hDlg, IDC_SOURCE);
  c->hiddenList.Attach(hDlg, IDC_PRINT_MODE);
  FillPaperSizeList(c);
  ComboFillFromIdTable(hDlg, IDC_MEDIA, ARRAYSIZE(kMedia), kMedia, -1);
  ComboFillFromIdTable(hDlg, IDC_SOURCE, ARRAYSIZE(kSources), kSources, -1);

  // The controller belongs to the thread, not to the dialog, so members added for an earlier
  // dialog would otherwise still be in the group.
  c->feedGroup.members.clear();
  c->feedGroup.Attach(hDlg, IDC_FEED_SHORT);
  c->feedShort.Attach(hDlg, IDC_FEED_SHORT);
  c->feedLong.Attach(hDlg, IDC_FEED_LONG);
  c->feedGroup.AddMember(&c->feedShort);
  c->feedGroup.AddMember(&c->feedLong);
  c->feedGroup.Select(IDC_FEED_SHORT);
  c->feedShort.Enable(FALSE);
  c->feedLong.Enable(FALSE);
  for (int id : {IDC_FEED_SHORT, IDC_FEED_LONG, IDC_FEED_SHORT_PICTURE, IDC_FEED_LONG_PICTURE, IDC_FEED_LABEL})
    ShowItem(hDlg, id, true);

  ComboFillFromIdTable(hDlg, IDC_PRINT_MODE, ARRAYSIZE(kPrintModes), kPrintModes, -1);
  ShowItem(hDlg, IDC_PRINT_MODE, false);
  ShowItem(hDlg, IDC_PRINT_MODE_LABEL, false);

  SetInfoIcon(hDlg, IDC_ICON_MEDIA, ContextLanguageLibrary(ctx));
  SetInfoIcon(hDlg, IDC_ICON_SOURCE, ContextLanguageLibrary(ctx));
  SetInfoIcon(hDlg, IDC_ICON_FEED, ContextLanguageLibrary(ctx));
  c->tipMedia = CreateControlTooltip(hDlg, IDC_ICON_MEDIA);
  c->tipSource = CreateControlTooltip(hDlg, IDC_ICON_SOURCE);
  c->tipFeed = CreateControlTooltip(hDlg, IDC_ICON_FEED);
  RefreshPaperPage(c, ctx);
}

void InitPaperPage(HWND hDlg, UiContext* ctx) {
  SetDialogTexts(hDlg, ContextLanguageLibrary(ctx), 1117, kTexts, ARRAYSIZE(kTexts));
  // Without a prepared settings file the user gets a message and the page stays unattached, with
  // its texts in place but its lists unfilled.
  if (!SettingsFile_Prepare()) {
    UINT flags = MB_ICONERROR;
    if (LanguageIsRightToLeft()) flags |= MB_RTLREADING | MB_RIGHT;
    MessageBoxW(hDlg, u"Initialize paper error.", u"Paper", flags);
    return;
  }
  PaperPageController* c = GetPaperPageController();
  if (!c || !ctx || !ctx->publicSettings || !ctx->privateSettings) return;
  // With the marker set here, the first OnSetActive does nothing, since AttachPaperPage has just
  // refreshed the page.
  ctx->activePage = PAPER_PAGE_MARKER;
  AttachPaperPage(c, hDlg, ctx);
}

// -1 stands for no selection. The callers test for a negative value before they use the result as
// a media type or tray.
LONG_PTR SelectedData(const DlgItem& list) {
  const LRESULT sel = SendMessageW(list.control, CB_GETCURSEL, 0, 0);
  return sel < 0 ? -1 : SendMessageW(list.control, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
}

void OnPaperSizeChanged(PaperPageController* c, UiContext* ctx) {
  DEVMODEW* dm = ctx->publicSettings;
  const LRESULT k = SendMessageW(c->paperList.control, CB_GETCURSEL, 0, 0);
  const int j = c->paperList.FindItemData(dm->dmPaperSize);
  // j is the row of the paper in force and k the row just picked. Without j there would be nothing
  // to return to after a refusal, and equal rows mean no change.
  if (j < 0 || j == k || k < 0) return;
  const int p = static_cast<int>(SendMessageW(c->paperList.control, CB_GETITEMDATA, static_cast<WPARAM>(k), 0));
  PaperCapabilities caps(ctx);
  // A refused paper changes nothing: the old one stays, and so does the settings' name.
  if (caps.DuplexRefused(p, DuplexSetting(ctx)) != -1) {
    ShowPaperMessage(c->page);
    SendMessageW(c->paperList.control, CB_SETCURSEL, static_cast<WPARAM>(j), 0);
    return;
  }
  MarkSettingsCustom(ctx);
  OEMDEV* oem = ctx->privateSettings;
  if (PaperLocksSource(caps, p) || !FreeSourceMedia(dm->dmMediaType)) {
    LockSource(c, ctx);
  } else {
    // A tray outside 1 to 5 becomes 0 before FreeSource reads it to set the list; 6, for example,
    // ends as row 0.
    if (oem->SourceTray < 1 || oem->SourceTray > 5) oem->SourceTray = 0;
    FreeSource(c, ctx);
  }
  // Runs after both branches, so the public source follows the tray, which LockSource has set to 1
  // if the source was locked.
  SetDefaultSourceByIndex(oem->SourceTray, ctx);
  dm->dmPaperSize = static_cast<short>(p);
  // The ids in kPapers end at 280; from 288 on the value is looked up among the custom papers. A
  // record found there also supplies the width and length, converted from dots to tenths of a
  // millimetre.
  if (p >= 288) {
    CustomPaperRecord r;
    if (FindCustomPaperById(p, &r)) {
      dm->dmPaperSize = static_cast<short>(LOWORD(r.PaperId));
      dm->dmPaperWidth = DotsToTenthMm(r.Width, 2);
      dm->dmPaperLength = DotsToTenthMm(r.Height, 1);
    }
  }
  // RefreshPaperPage returns to this paper when a later two-sided setting rules out the current
  // one.
  g_lastPaper = static_cast<short>(p);
  UpdateFeedOrientAvailability(c, ctx);
  NotifySheetChanged(c->page);
}

void OnMediaTypeChanged(PaperPageController* c, UiContext* ctx) {
  DEVMODEW* dm = ctx->publicSettings;
  const LONG_PTR m = SelectedData(c->mediaList);
  if (m < 0 || m == static_cast<LONG_PTR>(dm->dmMediaType)) return;
  const int j = c->mediaList.FindItemData(static_cast<LONG_PTR>(dm->dmMediaType));
  if (j < 0) return;
  // A media type refused for two-sided printing changes nothing.
  if (!IsMediaAllowedForDuplex(DuplexSetting(ctx), static_cast<int>(m))) {
    ShowMediaMessage(c->page, static_cast<int>(m));
    SendMessageW(c->mediaList.control, CB_SETCURSEL, static_cast<WPARAM>(j), 0);
    c->mediaList.Enable(FALSE);
    return;
  }
  MarkSettingsCustom(ctx);
  NotifySheetChanged(c->page);
  // Media other than 1 and 256 are printed on one side, so choosing one sets dmDuplex to its
  // one-sided value, 1.
  if (m != 1 && m != 256) dm->dmDuplex = 1;
  PaperCapabilities caps(ctx);
  // The list is released without touching the tray: after a lock it still shows the manual feed
  // until the user picks another source.
  if (FreeSourceMedia(static_cast<DWORD>(m)) && caps.SourceRestricted(dm->dmPaperSize) != 1) {
    c->sourceList.Enable(TRUE);
    ShowItem(c->page, IDC_ICON_SOURCE, false);
  } else {
    LockSource(c, ctx);
  }
  dm->dmMediaType = static_cast<DWORD>(m);
  NotifySheetChanged(c->page);
}

void OnPaperSourceChanged(PaperPageController* c, UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  const LONG_PTR v = SelectedData(c->sourceList);
  if (v < 0 || v == oem->SourceTray) return;
  MarkSettingsCustom(ctx);
  PaperCapabilities caps(ctx);
  const int source = static_cast<int>(v);
  // The paper is asked before the media, so one refusal gives one message. SourceTray has not been
  // written yet, which lets SelectSourceOf put the old source back in the list.
  if (!caps.PaperTakesSource(ctx->publicSettings->dmPaperSize, source)) {
    ShowPaperOptionMessage(c->page, 1, 0);
    SelectSourceOf(c, ctx);
  } else if (!caps.MediaTakesSource(static_cast<int>(ctx->publicSettings->dmMediaType), source)) {
    ShowPaperOptionMessage(c->page, 0, 1);
    SelectSourceOf(c, ctx);
  } else {
    oem->SourceTray = static_cast<WORD>(source);
    SetDefaultSourceByIndex(source, ctx);
  }
  InvalidateRect(c->sourceList.control, nullptr, TRUE);
  NotifySheetChanged(c->page);
}

void OnFeedOrientClicked(PaperPageController* c, UiContext* ctx, int orient) {
  WORD current = 1;
  // An orientation that cannot be read counts as the short edge, so a click on that button then
  // changes nothing.
  if (FAILED(GetFeatureValue(ctx, "FeedOrient", &current, sizeof current))) current = 1;
  if (current == orient) return;
  MarkSettingsCustom(ctx);
  c->feedGroup.Select(orient == 1 ? IDC_FEED_SHORT : IDC_FEED_LONG);
  const WORD value = static_cast<WORD>(orient);
  SetFeatureValue(ctx, "FeedOrient", &value, sizeof value);
  NotifySheetChanged(c->page);
}

bool ResetPaperDefaults(UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  DEVMODEW* dm = ctx->publicSettings;
  // Compared before the writes below, so the result tells OnDefaults whether the settings differed
  // from the defaults.
  const bool changed = oem->SourceTray != 0 || oem->printmodetype != 2 || dm->dmMediaType != 1 ||
                       oem->FeedOrient != 1 || dm->dmPaperSize != CountryPaper();
  oem->SourceTray = 0;
  oem->printmodetype = 2;
  dm->dmMediaType = 1;
  oem->FeedOrient = 1;
  dm->dmPaperSize = CountryPaper();
  return changed;
}

void OnDefaults(PaperPageController* c, UiContext* ctx) {
  if (ResetPaperDefaults(ctx)) {
    SendMessageW(c->mediaList.control, CB_SETCURSEL, 0, 0);
    ctx->publicSettings->dmMediaType = 1;
    NotifySheetChanged(c->page);
    // Entry 1 of kPapers is A4 and entry 0 is Letter.
    SendMessageW(c->paperList.control, CB_SETCURSEL, IsA4Country() ? 1 : 0, 0);
    ctx->publicSettings->dmPaperSize = CountryPaper();
    NotifySheetChanged(c->page);
    SendMessageW(c->sourceList.control, CB_SETCURSEL, 0, 0);
    c->sourceList.Enable(TRUE);
    ShowItem(c->page, IDC_ICON_SOURCE, false);
    ctx->publicSettings->dmDefaultSource = DMBIN_AUTO;
    ctx->privateSettings->SourceTray = 0;
    NotifySheetChanged(c->page);
    UpdateFeedOrientAvailability(c, ctx);
    // Checks the default paper against the two-sided setting, which the reset leaves alone, and
    // rebuilds the lists from the result.
    RefreshPaperPage(c, ctx);
  }
  SetFocus(GetDlgItem(c->page, IDC_DEFAULTS));
  NotifySheetChanged(c->page);
}

void OnCustomPaper(PaperPageController* c, UiContext* ctx) {
  DialogBoxParamW(ctx->resourceLibrary, MAKEINTRESOURCEW(657), c->page, CustomPaperDialogProc,
                  reinterpret_cast<LPARAM>(ctx));
  // The dialog may have changed the custom papers. Refilling before the refresh matters, because
  // RefreshPaperPage replaces a paper it cannot find in the list.
  FillPaperSizeList(c);
  RefreshPaperPage(c, ctx);
  NotifySheetChanged(c->page);
}

void OnDrawItem(UiContext* ctx, const DRAWITEMSTRUCT* di) {
  if (!di || di->CtlType != ODT_STATIC) return;
  const bool colour = ctx->publicSettings->dmColor == DMCOLOR_COLOR;
  int id = 0;
  COLORREF key = CLR_INVALID;
  switch (di->CtlID) {
    case IDC_FEED_LONG_PICTURE: id = colour ? 1086 : 119; break;
    case IDC_FEED_SHORT_PICTURE: id = colour ? 1087 : 120; break;
    case IDC_PICTURE: id = 901, key = kPrinterPictureKey; break;
    default: return;
  }
  DrawBitmapAtCorner(ctx->bitmapLibrary, id, di, key);
}

// Chooses tooltip texts only; whether a paper really locks the source is decided by
// PaperLocksSource.
bool PaperFedManually(int paper) {
  switch (paper) {
    case 20: case 27: case 28: case 31: case 37: case 43: case 242: return true;
    default: return paper >= 276 && paper <= 280;
  }
}

// The tooltip reads the text after this function has returned, so it is built in the controller's
// tipText rather than in a local buffer. An unknown tooltip gets the empty text set first.
void TooltipText(PaperPageController* c, UiContext* ctx, NMTTDISPINFOW* info) {
  info->lpszText = const_cast<LPWSTR>(u"");
  HMODULE lib = ProcessLanguageLibrary();
  const DEVMODEW* dm = ctx->publicSettings;
  WCHAR* text = c->tipText;
  text[0] = 0;
  auto load = [lib](UINT id, LPWSTR out, int cch) { LoadResString(lib, id, out, cch); };
  if (info->hdr.hwndFrom == c->tipMedia) {
    const bool booklet = (IsDlgButtonChecked(c->page, IDC_FEED_SHORT) == BST_CHECKED ||
                          IsDlgButtonChecked(c->page, IDC_BOOKLET) == BST_CHECKED) &&
                         ctx->privateSettings->BookletPrint == 1;
    load(booklet ? 6424 : 5030, text, ARRAYSIZE(c->tipText));
  } else if (info->hdr.hwndFrom == c->tipSource) {
    if (FreeSourceMedia(dm->dmMediaType)) {
      if (PaperFedManually(dm->dmPaperSize) || dm->dmPaperSize == 241) load(5050, text, ARRAYSIZE(c->tipText));
    } else {
      // Media and paper can both be the reason. Media 257 with paper 27 gives text 5033, then 408,
      // then 5050; with paper 9 it gives 5033 alone.
      load(5033, text, ARRAYSIZE(c->tipText));
      if (PaperFedManually(dm->dmPaperSize)) {
        WCHAR more[512];
        load(408, more, ARRAYSIZE(more));
        StringCchCatW(text, ARRAYSIZE(c->tipText), more);
        load(5050, more, ARRAYSIZE(more));
        StringCchCatW(text, ARRAYSIZE(c->tipText), more);
      }
    }
  } else if (info->hdr.hwndFrom == c->tipFeed) {
    if (dm->dmPaperSize != DMPAPER_A5) load(2069, text, ARRAYSIZE(c->tipText));
  } else {
    return;
  }
  info->lpszText = text;
}

// The lists react to CBN_SELCHANGE alone, while the buttons take any notification. A repeated one
// for a feed button is harmless, because OnFeedOrientClicked returns when the orientation is
// already set.
void OnCommand(PaperPageController* c, UiContext* ctx, int id, int code) {
  switch (id) {
    case IDC_PAPER: if (code == CBN_SELCHANGE) OnPaperSizeChanged(c, ctx); break;
    case IDC_MEDIA: if (code == CBN_SELCHANGE) OnMediaTypeChanged(c, ctx); break;
    case IDC_SOURCE: if (code == CBN_SELCHANGE) OnPaperSourceChanged(c, ctx); break;
    case IDC_FEED_SHORT: OnFeedOrientClicked(c, ctx, 1); break;
    case IDC_FEED_LONG: OnFeedOrientClicked(c, ctx, 2); break;
    case IDC_DEFAULTS: OnDefaults(c, ctx); break;
    case IDC_CUSTOM: OnCustomPaper(c, ctx); break;
    default: break;
  }
}

}  // namespace

PaperPageController* GetPaperPageController() { return GetThreadController<PaperPageController>(PAGE_SLOT_PAPER); }

namespace {

// Coming back from another page, the settings may have changed there, so the page is checked and
// redrawn from them.
void OnSetActive(PaperPageController* c, HWND, UiContext* ctx) {
  if (ctx->activePage == PAPER_PAGE_MARKER) return;
  RefreshPaperPage(c, ctx);
  ctx->activePage = PAPER_PAGE_MARKER;
}

void OnShow(PaperPageController*, HWND hDlg, UiContext* ctx) {
  if (ctx->readOnly) EnableWindow(GetDlgItem(hDlg, IDC_DEFAULTS), FALSE);
}

void DrawItem(PaperPageController*, UiContext* ctx, const DRAWITEMSTRUCT* di) { OnDrawItem(ctx, di); }

void RefreshTips(PaperPageController* c, HWND hDlg) {
  RefreshControlTooltip(hDlg, c->tipMedia, IDC_ICON_MEDIA);
  RefreshControlTooltip(hDlg, c->tipSource, IDC_ICON_SOURCE);
  RefreshControlTooltip(hDlg, c->tipFeed, IDC_ICON_FEED);
}

// Built once and shared by the sheets of every thread. It holds functions and constants; what
// belongs to one dialog lives in the thread's controller.
const PageSkeleton<PaperPageController> kPage = [] {
  PageSkeleton<PaperPageController> p;
  p.controller = GetPaperPageController;
  p.helpTopic = 512;
  p.help = kHelp, p.helpCount = ARRAYSIZE(kHelp);
  p.init = InitPaperPage;
  p.show = OnShow;
  p.setActive = OnSetActive;
  p.tooltip = TooltipText;
  p.command = OnCommand;
  p.drawItem = DrawItem;
  p.refreshTips = RefreshTips;
  return p;
}();

}  // namespace

INT_PTR CALLBACK PaperPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return RunPageSkeleton(kPage, hDlg, msg, wParam, lParam);
}
