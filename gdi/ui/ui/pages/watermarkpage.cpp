// The Watermark page: the list of the user's named watermarks after the four built-in ones, the
// preview of the chosen one, "first page only", and the buttons that open the editors or delete a
// watermark. Poster printing excludes watermarks: the list is locked while it is on and a notice
// icon says why.
#include "watermarkpage.h"

#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>

#include <cstring>
#include <string>
#include <utility>

#include "documentpages.h"
#include "langres.h"
#include "pagehelpers.h"
#include "pageskeleton.h"
#include "portinfo.h"
#include "settingsstore.h"
#include "uicontext.h"
#include "watermark.h"
#include "watermarklist.h"

namespace {

enum : int {
  IDC_LIST = 1145,
  IDC_NEW_TEXT = 1185,
  IDC_NEW_BITMAP = 1186,
  IDC_EDIT = 1182,
  IDC_DELETE = 1066,
  IDC_FIRST_PAGE = 1195,
  IDC_DEFAULTS = 1064,
  IDC_PORTRAIT = 1193,
  IDC_LANDSCAPE = 1350,
  IDC_POSTER_ICON = 1519,
  IDC_SOFT_GROUP = 1453,
  IDC_SOFT_ON = 1454,
  IDC_SOFT_OFF = 1455,
  IDC_SOFT_BITMAP = 1394,
  IDC_FONT_MODE = 1009,
  IDC_SCALE = 1010,
  WATERMARK_PAGE_MARKER = 4,
  TEXT_EDITOR = 646,
  BITMAP_EDITOR = 647,
};

const TextEntry kTexts[] = {{1185, 1140}, {1186, 1143}, {1182, 1300}, {1066, 1044}, {1195, 1142},
                            {1064, 1011}, {1192, 1139}, {1453, 1101}, {1454, 1012}, {1455, 1013},
                            {1394, 1014}, {1456, 1457}, {1220, 1156}, {1221, 1157}};

const HelpEntry kHelp[] = {{1145, 1180}, {1182, 1180}, {1066, 1180}, {1195, 1737}, {1185, 1181},
                           {1454, 1684}, {1455, 1685}, {1394, 1686}, {1064, 2006}};

const ListEntry kFontModes[] = {{6028, 0}, {6031, 1}};
const int kScales[] = {80, 90, 95, 100, 105, 110, 120, 140, 160};

void EnableItem(HWND hDlg, int id, bool on) { EnableWindow(GetDlgItem(hDlg, id), on ? TRUE : FALSE); }
void ShowItem(HWND hDlg, int id, bool show) { ShowWindow(GetDlgItem(hDlg, id), show ? SW_SHOW : SW_HIDE); }
bool Checked(HWND hDlg, int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED; }

WatermarkData CurrentWatermark(UiContext* ctx) {
  WatermarkData wm{};
  if (FAILED(GetFeatureValue(ctx, "WatermarkData", &wm, sizeof wm))) GetDefaultWatermark(ctx->resourceLibrary, &wm);
  return wm;
}
void SetWatermark(UiContext* ctx, const WatermarkData& wm) { SetFeatureValue(ctx, "WatermarkData", &wm, sizeof wm); }
bool PosterOn(UiContext* ctx) {
  WORD poster = 0;
  return SUCCEEDED(GetFeatureValue(ctx, "PosterPrint", &poster, sizeof poster)) && poster != 0;
}
bool FirstPageOnly(UiContext* ctx) {
  WORD first = 0;
  return SUCCEEDED(GetFeatureValue(ctx, "FirstPageOnly", &first, sizeof first)) && first != 0;
}
int StoredCount() {
  WatermarkStore store;
  return store.Count();
}

void InvalidatePreview(WatermarkPageController* c) { InvalidateRect(GetDlgItem(c->page, c->preview), nullptr, TRUE); }

void SetEditText(HWND hDlg, int textId) {
  WCHAR text[512];
  if (LoadLanguageString(ProcessLanguageLibrary(), static_cast<UINT>(textId), text, ARRAYSIZE(text)) > 0)
    SetDlgItemTextW(hDlg, IDC_EDIT, text);
}

void EnableWatermarkControls(WatermarkPageController* c, int index, bool poster) {
  HWND p = c->page;
  if (poster) {
    for (int id : {IDC_LIST, IDC_NEW_TEXT, IDC_NEW_BITMAP, IDC_EDIT, IDC_DELETE}) EnableItem(p, id, false);
    CheckDlgButton(p, IDC_FIRST_PAGE, BST_UNCHECKED);
    EnableItem(p, IDC_FIRST_PAGE, false);
    ShowItem(p, IDC_POSTER_ICON, true);
    return;
  }
  ShowItem(p, IDC_POSTER_ICON, false);
  for (int id : {IDC_LIST, IDC_NEW_TEXT, IDC_NEW_BITMAP}) EnableItem(p, id, true);
  if (index <= 0) {
    EnableItem(p, IDC_EDIT, false);
    EnableItem(p, IDC_DELETE, false);
    CheckDlgButton(p, IDC_FIRST_PAGE, BST_UNCHECKED);
    EnableItem(p, IDC_FIRST_PAGE, false);
  } else {
    EnableItem(p, IDC_FIRST_PAGE, true);
    EnableItem(p, IDC_EDIT, true);
    SetEditText(p, index <= 3 ? 1335 : 1300);
    EnableItem(p, IDC_DELETE, index > 3);
  }
}

// The list's rows: the stored watermarks sorted by number, each row's data its number.
std::vector<WatermarkData> FillWatermarkList(WatermarkPageController* c) {
  std::vector<WatermarkData> sorted = SortStoredWatermarks(ListStoredWatermarks());
  HWND list = c->list.control;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const WatermarkData& wm : sorted) {
    WCHAR name[33];
    StringCchCopyNW(name, ARRAYSIZE(name), wm.PageWMName, ARRAYSIZE(wm.PageWMName));
    const LRESULT row = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (row >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(row), wm.PageWMIndex);
  }
  return sorted;
}

std::u16string RowText(HWND list, LRESULT row) {
  const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
  if (n < 0) return {};
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

std::u16string NameOf(const WatermarkData& wm) {
  size_t n = 0;
  while (n < ARRAYSIZE(wm.PageWMName) && wm.PageWMName[n]) ++n;
  return std::u16string(wm.PageWMName, n);
}

// Selects the row of the watermark with that number and the settings' name; false (selection
// unchanged) when the list has none.
bool SelectWatermarkByIndex(WatermarkPageController* c, const WatermarkData& current) {
  HWND list = c->list.control;
  const LRESULT rows = SendMessageW(list, LB_GETCOUNT, 0, 0);
  const std::u16string name = NameOf(current);
  for (LRESULT row = 0; row < rows; ++row) {
    if (SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0) != current.PageWMIndex) continue;
    if (RowText(list, row) != name) continue;
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    return true;
  }
  return false;
}

// Row 0 selected and its watermark (no watermark) written into the settings.
void ChooseRowZero(WatermarkPageController* c, UiContext* ctx) {
  SendMessageW(c->list.control, LB_SETCURSEL, 0, 0);
  const std::vector<WatermarkData> sorted = SortStoredWatermarks(ListStoredWatermarks());
  WatermarkData wm{};
  if (sorted.empty()) GetDefaultWatermark(ctx->resourceLibrary, &wm);
  else wm = sorted.front();
  SetWatermark(ctx, wm);
}

void ShowSoftFontSettings(WatermarkPageController* c, UiContext* ctx) {
  HWND p = c->page;
  OEMDEV* oem = ctx->privateSettings;
  CheckRadioButton(p, IDC_SOFT_ON, IDC_SOFT_OFF, oem->UseSoftFont ? IDC_SOFT_ON : IDC_SOFT_OFF);
  CheckDlgButton(p, IDC_SOFT_BITMAP, oem->SoftFontBMP ? BST_CHECKED : BST_UNCHECKED);
  EnableItem(p, IDC_SOFT_BITMAP, oem->UseSoftFont != 0);
}

// The two lists below the buttons show bytes of the settings that nothing else uses: the font
// mode byte and the scale in tenths of a percent. Their changes are not stored.
void ShowReservedLists(WatermarkPageController* c, UiContext* ctx) {
  HWND p = c->page;
  const BYTE* reserved = ctx->privateSettings->Reserved5008;
  ComboFillFromIdTable(p, IDC_FONT_MODE, ARRAYSIZE(kFontModes), kFontModes, reserved[0]);
  HWND scale = GetDlgItem(p, IDC_SCALE);
  SendMessageW(scale, CB_RESETCONTENT, 0, 0);
  for (int percent : kScales) {
    WCHAR text[8];
    StringCchPrintfW(text, ARRAYSIZE(text), u"%d", percent);
    const LRESULT row = SendMessageW(scale, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (row >= 0) SendMessageW(scale, CB_SETITEMDATA, static_cast<WPARAM>(row), percent);
  }
  SendMessageW(scale, CB_LIMITTEXT, 4, 0);
  WORD value = 0;
  std::memcpy(&value, reserved + 2, sizeof value);
  if (value == 0) {
    SendMessageW(scale, CB_SETCURSEL, 0, 0);
  } else {
    WCHAR text[16];
    if (value % 10 == 0) {
      StringCchPrintfW(text, ARRAYSIZE(text), u"%d", value / 10);
    } else {
      StringCchPrintfW(text, ARRAYSIZE(text), u"%d.%d", value / 10, value % 10);
      if (LanguageUsesDecimalComma()) DotsToCommas(text);
    }
    SetWindowTextW(scale, text);
  }
}

void RefreshWatermarkPage(WatermarkPageController* c, UiContext* ctx) {
  const WatermarkData wm = CurrentWatermark(ctx);
  const bool poster = PosterOn(ctx);
  if (poster) SendMessageW(c->list.control, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  else SelectWatermarkByIndex(c, wm);
  EnableWatermarkControls(c, wm.PageWMIndex, poster);
  if (!poster) CheckDlgButton(c->page, IDC_FIRST_PAGE, FirstPageOnly(ctx) && wm.PageWMIndex > 0 ? BST_CHECKED : BST_UNCHECKED);
}

// The previews get their own sizes. Left to right, each keeps its x and is centred vertically on the
// place the template gave the portrait one; right to left, each keeps its x counted from the page's
// right edge, the portrait one at y 18 and the landscape one at y 34.
void PlacePreviews(HWND hDlg) {
  HWND portrait = GetDlgItem(hDlg, IDC_PORTRAIT), landscape = GetDlgItem(hDlg, IDC_LANDSCAPE);
  if (!portrait || !landscape) return;
  // A control's place in the page's coordinates, which a mirrored page counts from its right edge.
  const auto place = [hDlg](HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&r), 2);
    if (r.left > r.right) std::swap(r.left, r.right);
    return r;
  };
  const RECT p = place(portrait), l = place(landscape);
  const bool rtl = LanguageIsRightToLeft();
  const LONG middleY = (p.top + p.bottom) / 2;
  MoveWindow(portrait, p.left, rtl ? 18 : middleY - 163 / 2, 117, 163, FALSE);
  MoveWindow(landscape, l.left, rtl ? 34 : middleY - 119 / 2, 155, 119, FALSE);
}

bool IsLocalPrinter(UiContext* ctx) {
  PRINTER_INFO_2W* info = Registry_GetHL(ctx->printer);
  const bool local = !info || !info->pServerName || !info->pServerName[0];
  std::free(info);
  return local;
}

void InitWatermarkPage(HWND hDlg, UiContext* ctx) {
  PlacePreviews(hDlg);
  SetDialogTexts(hDlg, ContextLanguageLibrary(ctx), 1118, kTexts, ARRAYSIZE(kTexts));
  WatermarkPageController* c = GetWatermarkPageController();
  if (!c || !ctx || !ctx->publicSettings || !ctx->privateSettings) return;
  c->page = hDlg;
  c->list.Attach(hDlg, IDC_LIST);
  if (!c->tip) {
    SetInfoIcon(hDlg, IDC_POSTER_ICON, ContextLanguageLibrary(ctx));
    c->tip = CreateControlTooltip(hDlg, IDC_POSTER_ICON);
  }
  SettingsFile_Prepare();
  SHORT orientation = 0;
  const bool portrait = FAILED(GetPublicField(ctx, DM_ORIENTATION, &orientation)) || orientation != DMORIENT_LANDSCAPE;
  c->preview = portrait ? IDC_PORTRAIT : IDC_LANDSCAPE;
  ShowItem(hDlg, IDC_PORTRAIT, portrait);
  ShowItem(hDlg, IDC_LANDSCAPE, !portrait);
  WatermarkData wm = CurrentWatermark(ctx);
  SetWatermark(ctx, wm);
  const bool poster = PosterOn(ctx);
  FillWatermarkList(c);
  if (!SelectWatermarkByIndex(c, wm)) {
    // Settings that name no watermark of this user's (another user's, or a deleted one).
    ChooseRowZero(c, ctx);
    wm = CurrentWatermark(ctx);
  }
  if (poster) SendMessageW(c->list.control, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  CheckDlgButton(hDlg, IDC_FIRST_PAGE, FirstPageOnly(ctx) ? BST_CHECKED : BST_UNCHECKED);
  EnableWatermarkControls(c, wm.PageWMIndex, poster);
  c->localPrinter = IsLocalPrinter(ctx);
  InvalidatePreview(c);
  ShowSoftFontSettings(c, ctx);
  ShowReservedLists(c, ctx);
  for (int id : {IDC_SOFT_GROUP, IDC_SOFT_ON, IDC_SOFT_OFF, IDC_SOFT_BITMAP}) ShowItem(hDlg, id, false);
  ctx->activePage = WATERMARK_PAGE_MARKER;
}

void AfterChange(WatermarkPageController* c, UiContext* ctx) {
  MarkSettingsCustom(ctx);
  InvalidatePreview(c);
  NotifySheetChanged(c->page);
}

// After an editor stored a watermark: the list again, the settings' watermark selected.
void AfterEditor(WatermarkPageController* c, UiContext* ctx) {
  FillWatermarkList(c);
  const WatermarkData wm = CurrentWatermark(ctx);
  SelectWatermarkByIndex(c, wm);
  EnableWatermarkControls(c, wm.PageWMIndex, PosterOn(ctx));
  InvalidatePreview(c);
  MarkSettingsCustom(ctx);
}

INT_PTR OpenEditor(WatermarkPageController* c, UiContext* ctx, int templateId, bool edit) {
  WatermarkEditorParams params{static_cast<BYTE>(edit ? 1 : 0), ctx};
  const INT_PTR r = DialogBoxParamW(ctx->resourceLibrary, MAKEINTRESOURCEW(templateId), c->page,
                                    templateId == TEXT_EDITOR ? TextWatermarkDlgProc : BitmapWatermarkDlgProc,
                                    reinterpret_cast<LPARAM>(&params));
  const bool stored = r != 0 && r != -1;
  if (stored) AfterEditor(c, ctx);
  return stored;
}

void OnNew(WatermarkPageController* c, UiContext* ctx, int templateId) {
  if (StoredCount() >= SETTINGS_STORE_CAPACITY) {
    MessageRequest request{c->page, 2057};
    ShowWarningBox(&request);
  } else if (templateId == TEXT_EDITOR || c->localPrinter) {
    OpenEditor(c, ctx, templateId, false);
  }
  NotifySheetChanged(c->page);
}

void OnSelectionChange(WatermarkPageController* c, UiContext* ctx) {
  HWND list = c->list.control;
  const LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (row < 0) return;
  const std::u16string text = RowText(list, row);
  if (text.empty()) return;
  const std::vector<WatermarkData> stored = SortStoredWatermarks(ListStoredWatermarks());
  int choice = -1;
  for (const WatermarkData& wm : stored)
    if (choice < 0 && NameOf(wm) == text) choice = wm.PageWMIndex;
  if (choice < 0 || choice == CurrentWatermark(ctx).PageWMIndex) return;
  const WatermarkData* chosen = &stored.front();
  for (const WatermarkData& wm : stored)
    if (wm.PageWMIndex == choice) {
      chosen = &wm;
      break;
    }
  if (chosen->PageWMIndex > 0 && PosterOn(ctx)) {
    if (ProcessLanguageLibrary()) ShowMessageBoxIds(c->page, nullptr, 5004, 2067, MB_OK | MB_ICONWARNING);
    ChooseRowZero(c, ctx);
  } else {
    SetWatermark(ctx, *chosen);
  }
  const int index = CurrentWatermark(ctx).PageWMIndex;
  EnableWatermarkControls(c, index, PosterOn(ctx));
  // The box shows the setting again once a watermark is chosen.
  if (index > 0 && !PosterOn(ctx)) CheckDlgButton(c->page, IDC_FIRST_PAGE, FirstPageOnly(ctx) ? BST_CHECKED : BST_UNCHECKED);
  AfterChange(c, ctx);
}

void OnEdit(WatermarkPageController* c, UiContext* ctx, bool doubleClick) {
  const LRESULT row = SendMessageW(c->list.control, LB_GETCURSEL, 0, 0);
  if (row > 0) {
    const WatermarkData wm = CurrentWatermark(ctx);
    const int templateId = wm.PageWMFlag == 2 ? BITMAP_EDITOR : TEXT_EDITOR;
    // A double click opens only the user's own watermarks.
    if (!doubleClick || row > 2) OpenEditor(c, ctx, templateId, true);
  }
  NotifySheetChanged(c->page);
}

void OnDelete(WatermarkPageController* c, UiContext* ctx) {
  const WatermarkData current = CurrentWatermark(ctx);
  if (current.PageWMIndex <= 2) return;
  HWND list = c->list.control;
  const LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (row < 0) return;
  const std::u16string name = RowText(list, row);
  WatermarkStore store;
  store.Delete(name.c_str());
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
  ChooseRowZero(c, ctx);
  EnableWatermarkControls(c, 0, PosterOn(ctx));
  SetFocus(GetDlgItem(c->page, IDC_NEW_TEXT));
  AfterChange(c, ctx);
}

void OnDefaults(WatermarkPageController* c, UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  oem->FirstPageOnly = 0;
  WatermarkData wm{};
  GetDefaultWatermark(ctx->resourceLibrary, &wm);
  oem->Watermark = wm;
  RefreshWatermarkPage(c, ctx);
  InvalidatePreview(c);
  NotifySheetChanged(c->page);
  if (oem->UseSoftFont != 1 || oem->SoftFontBMP != 0) {
    oem->UseSoftFont = 1;
    oem->SoftFontBMP = 0;
    ShowSoftFontSettings(c, ctx);
    NotifySheetChanged(c->page);
  }
  SetFocus(GetDlgItem(c->page, IDC_DEFAULTS));
}

void OnCommand(WatermarkPageController* c, UiContext* ctx, int id, int code) {
  OEMDEV* oem = ctx->privateSettings;
  switch (id) {
    case IDC_LIST:
      if (code == LBN_SELCHANGE) OnSelectionChange(c, ctx);
      else if (code == LBN_DBLCLK) OnEdit(c, ctx, true);
      break;
    case IDC_NEW_TEXT: OnNew(c, ctx, TEXT_EDITOR); break;
    case IDC_NEW_BITMAP: OnNew(c, ctx, BITMAP_EDITOR); break;
    case IDC_EDIT: OnEdit(c, ctx, false); break;
    case IDC_DELETE: OnDelete(c, ctx); break;
    case IDC_FIRST_PAGE: {
      const WORD on = Checked(c->page, IDC_FIRST_PAGE) ? 1 : 0;
      if (on != oem->FirstPageOnly) {
        SetFeatureValue(ctx, "FirstPageOnly", &on, sizeof on);
        MarkSettingsCustom(ctx);
        NotifySheetChanged(c->page);
      }
      break;
    }
    case IDC_DEFAULTS: OnDefaults(c, ctx); break;
    case IDC_SOFT_ON:
    case IDC_SOFT_OFF: {
      const LONG on = id == IDC_SOFT_ON ? 1 : 0;
      if (!on) oem->SoftFontBMP = 0;
      const bool changed = oem->UseSoftFont != on;
      oem->UseSoftFont = on;
      ShowSoftFontSettings(c, ctx);
      if (changed) NotifySheetChanged(c->page);
      break;
    }
    case IDC_SOFT_BITMAP: {
      const LONG on = Checked(c->page, IDC_SOFT_BITMAP) ? 1 : 0;
      if (on != oem->SoftFontBMP) {
        oem->SoftFontBMP = on;
        NotifySheetChanged(c->page);
      }
      break;
    }
    default: break;
  }
}

void OnDrawItem(WatermarkPageController* c, UiContext* ctx, const DRAWITEMSTRUCT* di) {
  if (!di) return;
  switch (di->CtlID) {
    case IDC_PORTRAIT:
    case IDC_LANDSCAPE: {
      if (static_cast<int>(di->CtlID) != c->preview) return;
      WatermarkData wm = CurrentWatermark(ctx);
      WCHAR printer[260] = {};
      GetPrinterNameOf(ctx->printer, printer, ARRAYSIZE(printer));
      // Drawn on the item's DC: what the control shows is what the sheet paints.
      PaintWatermarkPreviewOn(di->hDC, di->rcItem, ctx->publicSettings->dmColor == DMCOLOR_COLOR, &wm, printer);
      break;
    }
    case 1417: DrawBitmapCentred(ctx->bitmapLibrary, 4032, di, RGB(255, 0, 255)); break;
    case 1418: DrawBitmapCentred(ctx->bitmapLibrary, 901, di, kPrinterPictureKey); break;
    case 1419: DrawBitmapCentred(ctx->bitmapLibrary, 4031, di, RGB(255, 0, 255)); break;
    default: break;
  }
}

}  // namespace

std::vector<WatermarkData> SortStoredWatermarks(std::vector<WatermarkData> stored) {
  std::vector<WatermarkData> sorted = stored;
  for (size_t i = 0; i < sorted.size(); ++i) {
    size_t least = i;
    for (size_t j = i + 1; j < sorted.size(); ++j)
      if (sorted[j].PageWMIndex < sorted[least].PageWMIndex) least = j;
    if (least != i) std::swap(sorted[i], sorted[least]);
  }
  bool same = true;
  for (size_t i = 0; i < sorted.size() && same; ++i) same = std::memcmp(&sorted[i], &stored[i], sizeof sorted[i]) == 0;
  if (!same) {
    // One store operation: the container is rewritten in this order in one write of the file,
    // so that no moment exists at which a watermark is deleted and not yet saved again.
    std::vector<std::u16string> names;
    for (const WatermarkData& wm : sorted) names.push_back(NameOf(wm));
    std::vector<LPCWSTR> order;
    for (const std::u16string& n : names) order.push_back(n.c_str());
    WatermarkStore store;
    store.Reorder(order.data(), order.size());
  }
  return sorted;
}

WatermarkPageController* GetWatermarkPageController() {
  return GetThreadController<WatermarkPageController>(PAGE_SLOT_WATERMARK);
}

namespace {

void OnInitDialog(HWND hDlg, UiContext* ctx) {
  if (WatermarkPageController* c = GetWatermarkPageController()) c->tip = nullptr;
  InitWatermarkPage(hDlg, ctx);
}

void OnSetActive(WatermarkPageController*, HWND hDlg, UiContext* ctx) {
  if (ctx->activePage != WATERMARK_PAGE_MARKER) InitWatermarkPage(hDlg, ctx);
}

void TooltipText(WatermarkPageController* c, UiContext* ctx, NMTTDISPINFOW* info) {
  if (info->hdr.hwndFrom != c->tip) return;
  c->tipText[0] = 0;
  if (PosterOn(ctx)) LoadResString(ProcessLanguageLibrary(), 2067, c->tipText, ARRAYSIZE(c->tipText));
  info->lpszText = c->tipText;
}

INT_PTR OnNotify(WatermarkPageController*, HWND, UiContext*, NMHDR* nm) {
  if (nm->code == static_cast<UINT>(PSN_QUERYCANCEL)) FreeFaceList();
  return 0;
}

void RefreshTips(WatermarkPageController* c, HWND hDlg) { RefreshControlTooltip(hDlg, c->tip, IDC_POSTER_ICON); }

const PageSkeleton<WatermarkPageController> kPage = [] {
  PageSkeleton<WatermarkPageController> p;
  p.controller = GetWatermarkPageController;
  p.helpTopic = 513;
  p.help = kHelp, p.helpCount = ARRAYSIZE(kHelp);
  p.init = OnInitDialog;
  p.setActive = OnSetActive;
  p.tooltip = TooltipText;
  p.notify = OnNotify;
  p.command = OnCommand;
  p.drawItem = OnDrawItem;
  p.refreshTips = RefreshTips;
  return p;
}();

}  // namespace

INT_PTR CALLBACK WatermarkPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return RunPageSkeleton(kPage, hDlg, msg, wParam, lParam);
}
