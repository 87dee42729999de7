// The Basic page: copies with collation and reverse order, the two-sided mode and the print
// quality, kept consistent with the booklet, poster, media and paper settings of the other pages,
// with pictures of the output order and of the two-sided mode.
#include "basicpage.h"

#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>

#include "devmode.h"
#include "documentpages.h"
#include "langres.h"
#include "pagehelpers.h"
#include "pageskeleton.h"
#include "paperpage.h"
#include "tables.h"
#include "uicontext.h"

namespace {

enum : int {
  IDC_FAVORITES = 1009,
  IDC_SAVE = 1181,
  IDC_DELETE = 1182,
  IDC_COPIES = 1019,
  IDC_COPIES_SPIN = 1020,
  IDC_ONE_SIDED = 1240,
  IDC_LONG_EDGE = 1125,
  IDC_SHORT_EDGE = 1241,
  IDC_COLLATE = 1008,
  IDC_REVERSE = 1394,
  IDC_STANDARD = 1242,
  IDC_FINE = 1243,
  IDC_DRAFT = 1244,
  IDC_DEFAULTS = 1064,
  IDC_ORDER_PICTURE = 1176,
  IDC_DUPLEX_PICTURE = 1453,
  IDC_ICON_DUPLEX = 1447,
  IDC_ICON_REVERSE = 1448,
  IDC_ICON_COLLATE = 1449,
  IDC_COPIES_LABEL = 1018,
  IDC_DUPLEX_LABEL = 1395,
  IDC_MANUAL_DUPLEX = 1414,
  IDC_FINE_LINES = 1422,
  IDC_GRAYSCALE = 1463,
  IDC_BLACK_TEXT = 1464,
  BASIC_PAGE_MARKER = 1,
};

const TextEntry kTexts[] = {{IDC_SAVE, 1201},      {IDC_DELETE, 1202},         {IDC_ONE_SIDED, 300},
                            {IDC_LONG_EDGE, 301},  {IDC_SHORT_EDGE, 302},      {IDC_COLLATE, 1010},
                            {IDC_REVERSE, 1327},   {IDC_STANDARD, 290},        {IDC_FINE, 291},
                            {IDC_DRAFT, 292},      {IDC_DEFAULTS, 1011},       {IDC_COPIES_LABEL, 1006},
                            {IDC_DUPLEX_LABEL, 1324}, {1396, 1325},            {1397, 1326},
                            {1398, 303},           {IDC_MANUAL_DUPLEX, 1093},  {IDC_FINE_LINES, 1334},
                            {IDC_GRAYSCALE, 1463}, {IDC_BLACK_TEXT, 1465}};

const HelpEntry kHelp[] = {{IDC_FAVORITES, 3091},  {IDC_SAVE, 3091},       {IDC_DELETE, 3091},
                           {IDC_COPIES, 1154},     {IDC_ONE_SIDED, 1109},  {IDC_LONG_EDGE, 1109},
                           {IDC_SHORT_EDGE, 1109}, {IDC_COLLATE, 1154},    {IDC_REVERSE, 1154},
                           {IDC_STANDARD, 1155},   {IDC_FINE, 1155},       {IDC_DRAFT, 1155},
                           {IDC_DEFAULTS, 2001},   {IDC_MANUAL_DUPLEX, 1109}, {IDC_FINE_LINES, 1155},
                           {IDC_GRAYSCALE, 1156},  {IDC_BLACK_TEXT, 1157}};

void ShowItem(HWND hDlg, int id, bool show) { ShowWindow(GetDlgItem(hDlg, id), show ? SW_SHOW : SW_HIDE); }


void SetSimplexMark(bool simplex) {
  if (PaperPageController* paper = GetPaperPageController()) paper->simplex = simplex ? TRUE : FALSE;
}

void RedrawOrderPicture(const BasicPageController* c) {
  InvalidateRect(GetDlgItem(c->page, IDC_ORDER_PICTURE), nullptr, TRUE);
}

// Settings a page cannot show are put right before it is built.
void NormalizeBasicSettings(UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  DEVMODEW* dm = ctx->publicSettings;
  const short d = DuplexSetting(ctx);
  if (d != 3) oem->BookletPrint = 0;
  if (d != 1) {
    oem->ReversePrint = 0;
    if (dm->dmMediaType != 1 && dm->dmMediaType != 256) dm->dmMediaType = 1;
    oem->PosterPrint = 0;
    oem->PosterType = 0;
  }
  switch (dm->dmPaperSize) {
    case DMPAPER_LETTER: case DMPAPER_LEGAL: case DMPAPER_A4: case DMPAPER_FOLIO: case 243: break;
    default:
      oem->BookletPrint = 0;
      dm->dmDuplex = 1;
      break;
  }
}

// The reasons two-sided printing is refused, in the order the tool tip lists them.
struct DuplexReasons {
  bool media, paper, poster, booklet, reverse;
  bool Any() const { return media || paper || poster || booklet || reverse; }
};

DuplexReasons DuplexRefusals(UiContext* ctx) {
  const PaperCapabilities caps(ctx);
  const OEMDEV* oem = ctx->privateSettings;
  const int media = static_cast<int>(ctx->publicSettings->dmMediaType);
  DuplexReasons r{};
  r.media = caps.MediaRow(media) >= 0 && !caps.MediaTakesDuplex(media, 0);
  r.paper = caps.DuplexRefused(ctx->publicSettings->dmPaperSize, 2) != -1;
  r.poster = oem->PosterPrint != 0;
  r.booklet = oem->BookletPrint != 0;
  r.reverse = oem->ReversePrint != 0;
  return r;
}

void ShowDuplexLock(BasicPageController* c, UiContext* ctx, bool locked) {
  c->duplexGroup.Enable(locked ? FALSE : TRUE);
  ShowItem(c->page, IDC_ICON_DUPLEX, locked && !WithoutDuplexUnit(ctx));
}

void UpdateDuplexAvailability(BasicPageController* c, UiContext* ctx) {
  const bool allowed = !DuplexRefusals(ctx).Any();
  c->duplexAllowed = allowed ? TRUE : FALSE;
  ShowDuplexLock(c, ctx, !allowed);
}

void LockReverseOrder(BasicPageController* c, bool locked) {
  c->reverseOrder.Enable(locked ? FALSE : TRUE);
  ShowItem(c->page, IDC_ICON_REVERSE, locked);
}

void AttachBasicPage(BasicPageController* c, HWND hDlg, UiContext* ctx) {
  c->page = hDlg;
  struct Tip {
    int icon;
    HWND* window;
  };
  for (const Tip& t : {Tip{IDC_ICON_DUPLEX, &c->tipDuplex}, Tip{IDC_ICON_REVERSE, &c->tipReverse},
                       Tip{IDC_ICON_COLLATE, &c->tipCollate}}) {
    SetInfoIcon(hDlg, t.icon, ContextLanguageLibrary(ctx));
    *t.window = CreateControlTooltip(hDlg, t.icon);
    ShowItem(hDlg, t.icon, false);
  }
  // The two-sided picture keeps its own orientation on a mirrored page.
  if (HWND picture = GetDlgItem(hDlg, IDC_DUPLEX_PICTURE))
    SetWindowLongW(picture, GWL_EXSTYLE, GetWindowLongW(picture, GWL_EXSTYLE) & ~WS_EX_LAYOUTRTL);
  if (WithoutDuplexUnit(ctx))
    for (int id : {IDC_DUPLEX_LABEL, IDC_ONE_SIDED, IDC_LONG_EDGE, IDC_SHORT_EDGE, IDC_DUPLEX_PICTURE, IDC_ICON_DUPLEX})
      ShowItem(hDlg, id, false);

  c->copiesSpin.Attach(hDlg, IDC_COPIES_SPIN);
  c->copiesEdit.Attach(hDlg, IDC_COPIES);
  c->copiesEdit.SetRange(0.9999f, 999.0001f);
  c->copiesEdit.decimals = 0;
  c->copiesEdit.maxLength = 3;
  c->copiesSpin.Bind(&c->copiesEdit);
  c->saveButton.Attach(hDlg, IDC_SAVE);
  c->deleteButton.Attach(hDlg, IDC_DELETE);
  c->favorites.Attach(hDlg, IDC_FAVORITES);
  SendMessageW(c->favorites.control, CB_LIMITTEXT, 16, 0);

  c->duplexGroup.members.clear();
  c->duplexGroup.Attach(hDlg, IDC_ONE_SIDED);
  for (OptionGroup* o : {&c->oneSided, &c->longEdge, &c->shortEdge}) c->duplexGroup.AddMember(o);
  c->oneSided.Attach(hDlg, IDC_ONE_SIDED);
  c->longEdge.Attach(hDlg, IDC_LONG_EDGE);
  c->shortEdge.Attach(hDlg, IDC_SHORT_EDGE);
  ShowItem(hDlg, IDC_MANUAL_DUPLEX, false);
  c->qualityGroup.members.clear();
  c->qualityGroup.Attach(hDlg, IDC_STANDARD);
  c->qualityFine.Attach(hDlg, IDC_FINE);
  c->qualityStandard.Attach(hDlg, IDC_STANDARD);
  c->qualityDraft.Attach(hDlg, IDC_DRAFT);
  for (OptionGroup* o : {&c->qualityFine, &c->qualityStandard, &c->qualityDraft}) c->qualityGroup.AddMember(o);
  EnableWindow(c->qualityDraft.control, FALSE);
  ShowItem(hDlg, IDC_DRAFT, false);
  c->collate.Attach(hDlg, IDC_COLLATE);
  c->reverseOrder.Attach(hDlg, IDC_REVERSE);
  c->fineLines.Attach(hDlg, IDC_FINE_LINES);
  c->grayscale.Attach(hDlg, IDC_GRAYSCALE);
  c->blackText.Attach(hDlg, IDC_BLACK_TEXT);
  for (int id : {IDC_GRAYSCALE, IDC_BLACK_TEXT, IDC_FINE_LINES}) ShowItem(hDlg, id, false);

  FillFavoriteList(c, ctx);
  c->saveButton.Enable(FALSE);
  c->deleteButton.Enable(FALSE);
  c->closeUpGuard = 0;
  RefreshBasicPage(c);
  GetWindowTextW(c->favorites.control, c->lastAccepted, ARRAYSIZE(c->lastAccepted));
  if (!c->tracker) c->tracker = new (std::nothrow) FavoriteTracker(hDlg);
}

void InitBasicPage(HWND hDlg, UiContext* ctx) {
  SetDialogTexts(hDlg, ContextLanguageLibrary(ctx), 1089, kTexts, ARRAYSIZE(kTexts));
  BasicPageController* c = GetBasicPageController();
  if (!c) return;
  c->page = hDlg;
  ReconcileFavoriteName(ctx);
  AttachBasicPage(c, hDlg, ctx);
  if (c->tracker) {
    c->tracker->Capture(ctx);
    c->tracker->armed = BASIC_PAGE_MARKER;
  }
  ctx->activePage = BASIC_PAGE_MARKER;
  // The page sets the pointer itself.
  SetClassLongPtrW(hDlg, GCLP_HCURSOR, 0);
}

void OnDuplexClicked(BasicPageController* c, UiContext* ctx, int id) {
  DEVMODEW* dm = ctx->publicSettings;
  const int mode = id == IDC_LONG_EDGE ? 2 : id == IDC_SHORT_EDGE ? 3 : 1;
  if (mode == DuplexSetting(ctx)) return;
  if (mode == 1) {
    c->duplexGroup.Select(IDC_ONE_SIDED);
    dm->dmDuplex = 1;
    MarkBasicSettingsCustom(c);
    NotifySheetChanged(c->page);
    SetSimplexMark(true);
    LockReverseOrder(c, false);
    UpdateDuplexPicture(c, 1, dm->dmOrientation);
    return;
  }
  const PaperCapabilities caps(ctx);
  if (caps.PaperRow(dm->dmPaperSize) >= 0 && caps.DuplexRefused(dm->dmPaperSize, mode) != -1) {
    ShowPaperMessage(c->page);
    c->duplexGroup.Select(IDC_ONE_SIDED);
    dm->dmDuplex = 1;
    MarkBasicSettingsCustom(c);
    return;
  }
  // Poster printing refuses before anything is changed: a refused click leaves the media type,
  // the Paper page's media list and the settings' name as they were.
  if (ctx->privateSettings->PosterPrint) {
    ShowFixedWarning(c->page, 5032);
    c->duplexGroup.Select(IDC_ONE_SIDED);
    dm->dmDuplex = 1;
    SetSimplexMark(true);
    return;
  }
  if (dm->dmMediaType != 1 && dm->dmMediaType != 256) dm->dmMediaType = 1;
  SetSimplexMark(false);
  MarkBasicSettingsCustom(c);
  LockReverseOrder(c, true);
  c->duplexGroup.Select(id);
  dm->dmDuplex = static_cast<short>(mode);
  MarkBasicSettingsCustom(c);
  UpdateDuplexPicture(c, mode, dm->dmOrientation);
  NotifySheetChanged(c->page);
}

void OnCollateClicked(BasicPageController* c, UiContext* ctx) {
  DEVMODEW* dm = ctx->publicSettings;
  const bool shown = IsDlgButtonChecked(c->page, IDC_COLLATE) == BST_CHECKED;
  if (shown == (dm->dmCollate == 1)) {
    dm->dmCollate = shown ? 0 : 1;
    CheckDlgButton(c->page, IDC_COLLATE, dm->dmCollate ? BST_CHECKED : BST_UNCHECKED);
  }
  MarkBasicSettingsCustom(c);
  NotifySheetChanged(c->page);
  RedrawOrderPicture(c);
}

void OnReverseOrderClicked(BasicPageController* c, UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  const bool shown = IsDlgButtonChecked(c->page, IDC_REVERSE) == BST_CHECKED;
  if (shown == (oem->ReversePrint != 0)) {
    if (!shown) {
      CheckDlgButton(c->page, IDC_REVERSE, BST_CHECKED);
      oem->ReversePrint = 1;
      ShowDuplexLock(c, ctx, true);
    } else {
      oem->ReversePrint = 0;
      CheckDlgButton(c->page, IDC_REVERSE, BST_UNCHECKED);
      RefreshBasicPage(c);
    }
  }
  MarkBasicSettingsCustom(c);
  NotifySheetChanged(c->page);
  RedrawOrderPicture(c);
}

void OnQualityClicked(BasicPageController* c, UiContext* ctx, int id) {
  OEMDEV* oem = ctx->privateSettings;
  // The radios check themselves: the stored mode tells whether the choice is new.
  const WORD mode = static_cast<WORD>(id == IDC_STANDARD ? 0 : id == IDC_FINE ? 1 : 2);
  const bool same = oem->PrintMode == mode;
  oem->PrintMode = mode;
  ctx->publicSettings->dmPrintQuality = 600;
  ctx->publicSettings->dmYResolution = 600;
  if (same) return;
  c->qualityGroup.Select(id);
  MarkBasicSettingsCustom(c);
  NotifySheetChanged(c->page);
}

void OnCopiesKillFocus(BasicPageController* c, UiContext* ctx) {
  WCHAR text[261] = {};
  GetWindowTextW(c->copiesEdit.control, text, ARRAYSIZE(text));
  int value = 0;
  if (c->copiesEdit.GetValue(&value, text) <= 0) value = 0;
  if (value <= 0) value = 1;
  DEVMODEW* dm = ctx->publicSettings;
  // Pasted text can be longer than the field allows: a number past the range is not taken.
  if (value > 999) value = dm->dmCopies;
  c->copiesEdit.SetValue(value);
  if (value == dm->dmCopies) return;
  SendMessageW(c->copiesSpin.control, UDM_SETPOS, 0, value);
  dm->dmCopies = static_cast<short>(value);
  NotifySheetChanged(c->page);
  // Booklet printing keeps collation fixed.
  if (!ctx->privateSettings->BookletPrint) c->collate.Enable(TRUE);
  MarkBasicSettingsCustom(c);
  NotifySheetChanged(c->page);
}

void OnCopiesSpin(BasicPageController* c, UiContext* ctx, const NMUPDOWN* ud) {
  if (!c->copiesSpin.Step(ud->iDelta < 0)) return;
  MarkBasicSettingsCustom(c);
  WCHAR text[261] = {};
  GetWindowTextW(c->copiesEdit.control, text, ARRAYSIZE(text));
  int value = 0;
  if (c->copiesEdit.GetValue(&value, text) > 0) ctx->publicSettings->dmCopies = static_cast<short>(value);
  NotifySheetChanged(c->page);
}

// Leaving the page: an empty copies field keeps the page; a number in range is taken.
bool CopiesAllowLeaving(BasicPageController* c, UiContext* ctx) {
  if (c->tracker) c->tracker->armed = 0;
  // A template without the field has nothing to check.
  if (!c->copiesEdit.control) return true;
  DEVMODEW* dm = ctx->publicSettings;
  WCHAR text[261] = {};
  GetWindowTextW(c->copiesEdit.control, text, ARRAYSIZE(text));
  if (!text[0]) {
    c->copiesEdit.SetValue(dm->dmCopies);
    MessageRequest request{c->page, 2001};
    ShowWarningBox(&request);
    return false;
  }
  BOOL ok = FALSE;
  int value = static_cast<int>(GetDlgItemInt(c->page, IDC_COPIES, &ok, FALSE));
  if (!ok) value = ParseIntegerText(text);
  if (value >= 1 && value <= 999) {
    if (value != dm->dmCopies) {
      c->copiesEdit.SetValue(value);
      dm->dmCopies = static_cast<short>(value);
      NotifySheetChanged(c->page);
    }
  } else {
    c->copiesEdit.SetValue(dm->dmCopies);
  }
  return true;
}

void OnDefaultsClicked(BasicPageController* c, UiContext* ctx) {
  if (ctx->privateSettings->BookletPrint) {
    ShowFixedWarning(c->page, 5088);
  } else {
    RestoreBasicDefaults(c, ctx);
    // The settings now are the default favourite's, or carry the custom name already: either way
    // the apply step compares later changes with these.
    if (c->tracker) c->tracker->Capture(ctx);
    RedrawOrderPicture(c);
    NotifySheetChanged(c->page);
  }
  SetFocus(GetDlgItem(c->page, IDC_DEFAULTS));
}

void OnDrawItem(UiContext* ctx, const DRAWITEMSTRUCT* di) {
  if (!di) return;
  const DEVMODEW* dm = ctx->publicSettings;
  const bool colour = dm->dmColor == DMCOLOR_COLOR;
  switch (di->CtlID) {
    case IDC_ORDER_PICTURE:
      DrawBitmapCentred(ctx->bitmapLibrary, OutputOrderBitmap(dm->dmCollate, ctx->privateSettings->ReversePrint), di);
      break;
    case 1022: DrawBitmapCentred(ctx->resourceLibrary, 115, di); break;
    case 1032: DrawBitmapCentred(ctx->bitmapLibrary, (ctx->privateSettings->FeedOrient == 2 ? 119 : 120) + (colour ? 967 : 0), di); break;
    case 1033: DrawBitmapCentred(ctx->bitmapLibrary, 905, di); break;
    case 1066: DrawBitmapCentred(ctx->bitmapLibrary, 901, di, kPrinterPictureKey); break;
    case 1174: DrawBitmapCentred(ctx->bitmapLibrary, 631, di); break;
    case 1387: DrawBitmapCentred(ctx->bitmapLibrary, 902, di); break;
    default: break;
  }
}

void LoadTip(UINT id, LPWSTR out, size_t cch) {
  WCHAR text[512];
  LoadResString(ProcessLanguageLibrary(), id, text, ARRAYSIZE(text));
  StringCchCatW(out, cch, text);
}

void TooltipText(BasicPageController* c, UiContext* ctx, NMTTDISPINFOW* info) {
  info->lpszText = const_cast<LPWSTR>(u"");
  WCHAR* text = c->tipText;
  const size_t cch = ARRAYSIZE(c->tipText);
  text[0] = 0;
  const OEMDEV* oem = ctx->privateSettings;
  // The tool is the icon's window: it tells which tip asks, whichever tooltip window shows it.
  int icon = 0;
  for (int id : {int{IDC_ICON_DUPLEX}, int{IDC_ICON_REVERSE}, int{IDC_ICON_COLLATE}})
    if (info->hdr.idFrom == reinterpret_cast<UINT_PTR>(GetDlgItem(c->page, id))) icon = id;
  if (!icon) icon = info->hdr.hwndFrom == c->tipDuplex    ? IDC_ICON_DUPLEX
                    : info->hdr.hwndFrom == c->tipReverse ? IDC_ICON_REVERSE
                    : info->hdr.hwndFrom == c->tipCollate ? IDC_ICON_COLLATE
                                                          : 0;
  if (icon == IDC_ICON_DUPLEX) {
    const DuplexReasons r = DuplexRefusals(ctx);
    WCHAR separator[10] = {};
    LoadResString(ProcessLanguageLibrary(), 408, separator, ARRAYSIZE(separator));
    bool first = true;
    for (const auto& [holds, id] : {std::pair{r.media, 5031u}, std::pair{r.paper, 5034u}, std::pair{r.poster, 5049u},
                                    std::pair{r.booklet, 5054u}, std::pair{r.reverse, 5040u}}) {
      if (!holds) continue;
      if (!first) StringCchCatW(text, cch, separator);
      LoadTip(id, text, cch);
      first = false;
    }
  } else if (icon == IDC_ICON_REVERSE) {
    if (DuplexSetting(ctx) != 1) LoadTip(oem->BookletPrint ? 5046 : 5039, text, cch);
  } else if (icon == IDC_ICON_COLLATE) {
    LoadTip(6423, text, cch);
  } else {
    return;
  }
  info->lpszText = text;
}

void OnSetActive(BasicPageController* c, HWND, UiContext* ctx) {
  if (ctx->activePage == BASIC_PAGE_MARKER || !c->tracker) return;
  c->tracker->armed = BASIC_PAGE_MARKER;
  if (c->tracker->Check(ctx->activePage, ctx) == 1) {
    MarkBasicSettingsCustom(c);
    c->tracker->Capture(ctx);
  }
  ctx->activePage = BASIC_PAGE_MARKER;
  RefreshBasicPage(c);
}

bool RefuseLeaving(BasicPageController* c, UiContext* ctx) { return !CopiesAllowLeaving(c, ctx); }

INT_PTR OnNotify(BasicPageController* c, HWND, UiContext* ctx, NMHDR* nm) {
  if (nm->code == static_cast<UINT>(UDN_DELTAPOS) && nm->idFrom == IDC_COPIES_SPIN)
    OnCopiesSpin(c, ctx, reinterpret_cast<const NMUPDOWN*>(nm));
  return 0;
}

void OnCommand(BasicPageController* c, UiContext* ctx, int id, int code) {
  switch (id) {
    case IDC_COLLATE: OnCollateClicked(c, ctx); break;
    case IDC_FAVORITES: OnFavoriteCommand(c, ctx, code); break;
    case IDC_COPIES:
      if (code == EN_KILLFOCUS) OnCopiesKillFocus(c, ctx);
      else if (code == EN_CHANGE) c->copiesEdit.CheckInput();
      break;
    case IDC_DEFAULTS: OnDefaultsClicked(c, ctx); break;
    case IDC_ONE_SIDED: case IDC_LONG_EDGE: case IDC_SHORT_EDGE: OnDuplexClicked(c, ctx, id); break;
    case IDC_SAVE: SaveFavorite(c, ctx); break;
    case IDC_DELETE: DeleteFavorite(c, ctx); break;
    case IDC_STANDARD: case IDC_FINE: case IDC_DRAFT: OnQualityClicked(c, ctx, id); break;
    case IDC_REVERSE: OnReverseOrderClicked(c, ctx); break;
    default: break;
  }
}

void DisableForNoPermission(HWND hDlg) {
  // Delete keeps the page's own rule: it is never offered for the first favourite.
  for (int id : {int{IDC_SAVE}, int{IDC_COPIES_LABEL}, int{IDC_COLLATE}, 1400, 1028, 1255, 1404, int{IDC_FAVORITES}, int{IDC_DEFAULTS}})
    if (HWND item = GetDlgItem(hDlg, id)) EnableWindow(item, FALSE);
}

}  // namespace

BasicPageController::~BasicPageController() { delete tracker; }

BasicPageController* GetBasicPageController() { return GetThreadController<BasicPageController>(PAGE_SLOT_BASIC); }

int OutputOrderBitmap(int collate, int reverse) {
  if (collate == 0 && reverse == 0) return 425;
  if (collate == 0 && reverse == 1) return 5021;
  if (collate == 1 && reverse == 1) return 5008;
  return 426;
}

int DuplexBitmap(int orientation, int duplex, int colour, int booklet) {
  // Columns: one-sided, long edge, short edge, short edge with booklet.
  static const int kTable[4][4] = {{1085, 1088, 1090, 1092},
                                   {631, 902, 905, 1094},
                                   {1082, 1080, 1081, 1091},
                                   {1068, 1065, 1066, 1093}};
  const int row = (orientation == DMORIENT_PORTRAIT ? 0 : 2) + (colour == DMCOLOR_COLOR ? 0 : 1);
  int column = duplex == 2 ? 1 : duplex == 3 ? 2 : 0;
  if (column == 2 && booklet) column = 3;
  return kTable[row][column];
}

void UpdateDuplexPicture(BasicPageController* c, int duplex, int orientation) {
  UiContext* ctx = PageContext(c->page);
  if (!ctx) return;
  const int id = DuplexBitmap(orientation, duplex, ctx->publicSettings->dmColor, ctx->privateSettings->BookletPrint);
  HBITMAP bitmap = ctx->bitmapLibrary ? LoadBitmapW(ctx->bitmapLibrary, MAKEINTRESOURCEW(id)) : nullptr;
  if (!bitmap) return;
  HANDLE old = reinterpret_cast<HANDLE>(SendDlgItemMessageW(c->page, IDC_DUPLEX_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                                                             reinterpret_cast<LPARAM>(bitmap)));
  if (old && old != bitmap) DeleteObject(old);
}

void RefreshBasicPage(BasicPageController* c) {
  UiContext* ctx = PageContext(c->page);
  if (!ctx || !ctx->publicSettings || !ctx->privateSettings) return;
  DEVMODEW* dm = ctx->publicSettings;
  OEMDEV* oem = ctx->privateSettings;
  // A favourite or the defaults chosen here may have been saved two-sided on another model.
  FitRecordToModel(dm, oem, ctx->driverName);
  ShowFavorite(c, ctx);
  SHORT copies = 1;
  GetPublicField(ctx, DM_COPIES, &copies);
  if (copies < 1) dm->dmCopies = copies = 1;
  c->copiesEdit.SetValue(copies);
  SendMessageW(c->copiesSpin.control, UDM_SETRANGE32, 1, 999);
  SendMessageW(c->copiesSpin.control, UDM_SETPOS32, 0, copies);
  c->qualityGroup.Select(oem->PrintMode == 0 ? IDC_STANDARD : oem->PrintMode == 1 ? IDC_FINE : IDC_DRAFT);
  SHORT collate = 0;
  GetPublicField(ctx, DM_COLLATE, &collate);
  if (oem->BookletPrint) {
    CheckDlgButton(c->page, IDC_COLLATE, BST_CHECKED);
    c->collate.Enable(FALSE);
    ShowItem(c->page, IDC_ICON_COLLATE, true);
  } else {
    CheckDlgButton(c->page, IDC_COLLATE, collate == 1 ? BST_CHECKED : BST_UNCHECKED);
    c->collate.Enable(TRUE);
    ShowItem(c->page, IDC_ICON_COLLATE, false);
  }
  dm->dmCollate = IsDlgButtonChecked(c->page, IDC_COLLATE) == BST_CHECKED ? 1 : 0;
  CheckDlgButton(c->page, IDC_REVERSE, oem->ReversePrint ? BST_CHECKED : BST_UNCHECKED);
  const short d = DuplexSetting(ctx);
  UpdateDuplexPicture(c, d, dm->dmOrientation);
  c->duplexGroup.Select(d == 2 ? IDC_LONG_EDGE : d == 3 ? IDC_SHORT_EDGE : IDC_ONE_SIDED);
  SetSimplexMark(d == 1);
  UpdateDuplexAvailability(c, ctx);
  LockReverseOrder(c, d > 1);
  SetDefaultSourceByIndex(oem->SourceTray, ctx);
}

void MarkBasicSettingsCustom(BasicPageController* c) {
  UiContext* ctx = PageContext(c->page);
  WCHAR name[260], shown[260] = {};
  LoadCustomSettingsName(ContextLanguageLibrary(ctx), name);
  GetWindowTextW(c->favorites.control, shown, ARRAYSIZE(shown));
  if (lstrcmpW(shown, name) == 0) return;
  c->saveButton.Enable(FALSE);
  c->deleteButton.Enable(FALSE);
  SetFavoriteComboText(c, name);
  StringCchCopyW(c->lastAccepted, ARRAYSIZE(c->lastAccepted), name);
  MarkSettingsCustom(ctx);
}

void CheckFavoriteOnApply(UiContext* ctx) {
  auto* c = dynamic_cast<BasicPageController*>(GetThreadPageController(PAGE_SLOT_BASIC));
  if (!c || !c->tracker || !c->page || !IsWindow(c->page) || PageContext(c->page) != ctx) return;
  c->tracker->armed = ctx->activePage;
  if (c->tracker->Check(ctx->activePage, ctx) == 4) {
    MarkBasicSettingsCustom(c);
    c->tracker->Capture(ctx);
  }
}

namespace {

void OnInitDialog(HWND hDlg, UiContext* ctx) {
  if (ctx && ctx->publicSettings && ctx->privateSettings) {
    NormalizeBasicSettings(ctx);
    InitBasicPage(hDlg, ctx);
    TellDroppedSettings(hDlg, ctx);
  }
}

void OnShow(BasicPageController*, HWND hDlg, UiContext* ctx) {
  if (ctx->readOnly) DisableForNoPermission(hDlg);
}

void DrawItem(BasicPageController*, UiContext* ctx, const DRAWITEMSTRUCT* di) { OnDrawItem(ctx, di); }

void RefreshTips(BasicPageController* c, HWND hDlg) {
  RefreshControlTooltip(hDlg, c->tipDuplex, IDC_ICON_DUPLEX);
  RefreshControlTooltip(hDlg, c->tipReverse, IDC_ICON_REVERSE);
  RefreshControlTooltip(hDlg, c->tipCollate, IDC_ICON_COLLATE);
}

const PageSkeleton<BasicPageController> kPage = [] {
  PageSkeleton<BasicPageController> p;
  p.controller = GetBasicPageController;
  p.helpTopic = 500;
  p.help = kHelp, p.helpCount = ARRAYSIZE(kHelp);
  p.measured[0] = IDC_FAVORITES, p.measured[1] = 1404;
  p.init = OnInitDialog;
  p.show = OnShow;
  p.setActive = OnSetActive;
  p.refuseLeave = RefuseLeaving;
  p.tooltip = TooltipText;
  p.notify = OnNotify;
  p.command = OnCommand;
  p.drawItem = DrawItem;
  p.refreshTips = RefreshTips;
  return p;
}();

}  // namespace

INT_PTR CALLBACK BasicPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return RunPageSkeleton(kPage, hDlg, msg, wParam, lParam);
}
