// The Layout page: pages per sheet with their order and border, scaling, the layout mode (normal,
// poster, booklet), orientation, turning by 180 degrees and zero margin, with a preview of the
// sheet. Choices that exclude each other (posters with two-sided printing or a watermark, booklets
// with long-edge printing, papers and media that cannot be printed along the short edge, reverse
// order or page-number watermarks) are locked or refused, and an information icon says why.
#include "layoutpage.h"

#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>

#include <cstdlib>

#include "basicpage.h"
#include "documentpages.h"
#include "langres.h"
#include "pagehelpers.h"
#include "pageskeleton.h"
#include "paperpage.h"
#include "tables.h"
#include "uicontext.h"

namespace {

// Apart from the last value, these are control ids of the page's dialog template. The tables below
// repeat some of them as plain numbers, for example 1043 in kTexts and in kNoPermission, so a
// changed id has to be changed there too. LAYOUT_PAGE_MARKER is no control: it is the value
// OnSetActive keeps in ctx->activePage.
enum : int {
  IDC_PAGES = 1044,
  IDC_PAGES_LABEL = 1043,
  IDC_ORDER = 1046,
  IDC_ORDER_LABEL = 1047,
  IDC_BORDER = 1393,
  IDC_BORDER_LABEL = 1409,
  IDC_POSTER_TYPE = 1048,
  IDC_SCALE = 1025,
  IDC_SCALE_LABEL = 1015,
  IDC_SCALE_UNIT = 1443,
  IDC_PORTRAIT = 1125,
  IDC_LANDSCAPE = 1240,
  IDC_NORMAL = 1477,
  IDC_POSTER = 1478,
  IDC_BOOKLET = 1479,
  IDC_ROTATE = 1415,
  IDC_CROP_MARKS = 1416,
  IDC_ZERO_MARGIN = 1417,
  IDC_BOOKLET_OPTIONS = 1389,
  IDC_DEFAULTS = 1064,
  IDC_PREVIEW = 1067,
  IDC_PICTURE = 1388,
  IDC_DENSITY = 1355,
  IDC_ICON_SCALE = 1452,
  IDC_ICON_POSTER = 1482,
  IDC_ICON_BOOKLET = 1481,
  IDC_ICON_TRACE = 6846,
  LAYOUT_PAGE_MARKER = 3,
};

const TextEntry kTexts[] = {{1408, 1331}, {1409, 1332}, {1043, 1204}, {1410, 1333}, {1411, 1057}, {1125, 310},
                            {1240, 311},  {1047, 1015}, {1064, 1011}, {1415, 1317}, {1477, 1075}, {1478, 1076},
                            {1479, 1077}, {1416, 1073}, {1389, 1074}, {1443, 1123}, {1417, 6887}};

const HelpEntry kHelp[] = {{1044, 1172}, {1393, 1172}, {1046, 1172}, {1025, 1172}, {1240, 1165},
                           {1125, 1165}, {1479, 9008}, {1414, 1736}, {1415, 1702}, {1478, 9009},
                           {1355, 1456}, {1469, 1456}, {1064, 2004}};

// The second number of an entry is its item value, which SelectValue searches for. The order of
// the entries matters as well: OnPagesPerSheetChanged turns the position back into a count through
// its own kValues, so both tables must keep the sequence 1, 2, 4, 8, 16.
const ListEntry kPagesPerSheet[] = {{195, 1}, {143, 2}, {144, 4}, {167, 8}, {168, 16}};
// Both entries carry the value 0, so SelectedValue cannot tell them apart. For 2 pages per sheet
// the position, 0 or 1, is what PageOrder holds.
const ListEntry kOrderTwoPortrait[] = {{154, 0}, {155, 0}};
const ListEntry kOrderTwoLandscape[] = {{410, 0}, {412, 0}};
// With 4, 8 or 16 pages PageOrder holds these values, 2 to 5, and not the position.
// LayoutPreviewBitmap subtracts 2 to get back to 0 to 3.
const ListEntry kOrderMany[] = {{150, 2}, {151, 3}, {152, 4}, {153, 5}};
// For borders and poster types the item value equals the position, which lets OnListChanged store
// the position directly. An entry added out of sequence would break that.
const ListEntry kBorders[] = {{312, 0}, {313, 1}};
const ListEntry kPosterTypes[] = {{147, 0}, {174, 1}, {177, 2}};

// Without permission these stay disabled whatever the layout allows.
const int kNoPermission[] = {IDC_SCALE_LABEL, 1043, 1047, 1044, 1025, 1064, IDC_SCALE_UNIT, 1477, 1478, 1479, 1416, 1389, 1417};

void EnableItem(HWND hDlg, int id, bool on) { EnableWindow(GetDlgItem(hDlg, id), on ? TRUE : FALSE); }
void ShowItem(HWND hDlg, int id, bool show) { ShowWindow(GetDlgItem(hDlg, id), show ? SW_SHOW : SW_HIDE); }
// The id must exist in the template, because InvalidateRect with a null window handle repaints all
// windows. The background is not erased, which avoids flicker.
void Redraw(HWND hDlg, int id) { InvalidateRect(GetDlgItem(hDlg, id), nullptr, FALSE); }
bool Checked(HWND hDlg, int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED; }

// CB_SETCURSEL sends no CBN_SELCHANGE, so selecting here does not come back through OnListChanged
// or OnPagesPerSheetChanged and leaves the settings alone. A position past the end clears the
// selection.
void SelectPosition(const DlgItem& list, int position) {
  SendMessageW(list.control, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}
int SelectedPosition(const DlgItem& list) { return static_cast<int>(SendMessageW(list.control, CB_GETCURSEL, 0, 0)); }
// The item value of the selected entry, or -1 without a selection.
LONG_PTR SelectedValue(const DlgItem& list) {
  const int position = SelectedPosition(list);
  return position < 0 ? -1 : SendMessageW(list.control, CB_GETITEMDATA, static_cast<WPARAM>(position), 0);
}
// Selects the first entry holding the value; a value no entry holds leaves the selection.
void SelectValue(const DlgItem& list, LONG_PTR value) {
  const int at = list.FindItemData(value);
  if (at >= 0) SelectPosition(list, at);
}

bool TraceMarkOn(const OEMDEV* oem) { return oem->Trace.QROpen == 1; }
// The cast makes the flag signed before the test: a stored 0xFFFF reads as -1 and counts as no
// watermark, just like 0.
bool WatermarkInUse(const OEMDEV* oem) { return static_cast<SHORT>(oem->Watermark.PageWMFlag) > 0; }
bool PageNumberWatermark(const OEMDEV* oem) {
  return WatermarkInUse(oem) && oem->Watermark.PageWMStamp != 0 && oem->Watermark.PageWMStampPageNumber != 0;
}

// 1 is portrait and 2 is landscape. The variable starts at portrait, which is the answer when the
// field is not filled in.
SHORT Orientation(UiContext* ctx) {
  SHORT o = 1;
  GetPublicField(ctx, DM_ORIENTATION, &o);
  return o;
}

void DisableForNoPermission(HWND hDlg) {
  for (int id : kNoPermission) EnableItem(hDlg, id, false);
}

// The reasons booklet printing is refused, as the tool tip lists them.
struct BookletReasons {
  bool longEdge, media, paper, pageNumbers, reverse;
  bool Any() const { return longEdge || media || paper || pageNumbers || reverse; }
};

// Collects all the reasons rather than stopping at the first, because TooltipText lists them
// together while UpdateBookletAvailability just asks whether there is one. Nothing is stored, so
// both work from the current settings.
BookletReasons BookletRefusals(UiContext* ctx) {
  const PaperCapabilities caps(ctx);
  const OEMDEV* oem = ctx->privateSettings;
  const short d = DuplexSetting(ctx);
  SHORT media = 1;
  GetPublicField(ctx, DM_MEDIATYPE, &media);
  BookletReasons r{};
  // Two-sided settings 2 and 5 count as long-edge printing. A booklet needs the short edge,
  // setting 3, which OnLayoutModeClicked writes when a one-sided job becomes a booklet.
  r.longEdge = d == 2 || d == 5;
  r.media = !caps.MediaTakesDuplex(media, 1);
  // The paper is tested against setting 3, the one a booklet prints with, and not against the
  // current two-sided setting. A result of -1 means that nothing speaks against it.
  r.paper = caps.DuplexRefused(ctx->publicSettings->dmPaperSize, 3) != -1;
  r.pageNumbers = PageNumberWatermark(oem);
  r.reverse = oem->ReversePrint != 0;
  return r;
}

// Shows the scale field editable, or read-only at 100 with its warning icon; its label and its
// unit are greyed with it.
void EnableScaleEdit(LayoutPageController* c, bool enabled) {
  ShowItem(c->page, IDC_ICON_SCALE, !enabled);
  if (!enabled) c->scale.SetValue(100);
  SendMessageW(c->scale.control, EM_SETREADONLY, enabled ? FALSE : TRUE, 0);
  c->scale.Enable(enabled ? TRUE : FALSE);
  EnableItem(c->page, IDC_SCALE_LABEL, enabled);
  EnableItem(c->page, IDC_SCALE_UNIT, enabled);
}

// What each layout mode leaves open. Selections made here change the controls only.
void ApplyLayoutModeEnabling(LayoutPageController* c, UiContext* ctx, int pages, int booklet, int poster) {
  HWND p = c->page;
  const bool normal = !booklet && !poster;
  const bool several = normal && pages > 1;
  EnableItem(p, IDC_PAGES, normal);
  EnableItem(p, IDC_PAGES_LABEL, normal);
  // Posters and booklets put one page on a sheet as far as this list is concerned, so it shows its
  // first entry, 1. OnLayoutModeClicked stores the matching count in MultipleUp.
  if (!normal) SelectPosition(c->pagesList, 0);
  EnableItem(p, IDC_ORDER, several);
  EnableItem(p, IDC_ORDER_LABEL, several);
  if (normal && !several) SelectPosition(c->orderList, 0);
  EnableItem(p, IDC_BORDER, several);
  EnableItem(p, IDC_BORDER_LABEL, several);
  if (!several) SelectPosition(c->borderList, 0);
  // If both modes are passed as set, the booklet wins and the poster controls stay shut.
  const bool posterOn = !booklet && poster;
  EnableItem(p, IDC_POSTER_TYPE, posterOn);
  EnableItem(p, IDC_CROP_MARKS, posterOn);
  EnableItem(p, IDC_BOOKLET_OPTIONS, booklet != 0);
  // A negative print keeps its scale at 100.
  EnableScaleEdit(c, normal && pages <= 1 && ctx->privateSettings->Negative == 0);
  // This has to stay the last step: the calls above enable controls by layout alone and would open
  // them again for a user without permission.
  if (ctx->readOnly) DisableForNoPermission(p);
}

void UpdatePosterAvailability(LayoutPageController* c, UiContext* ctx) {
  const OEMDEV* oem = ctx->privateSettings;
  // Two-sided printing that comes from booklet mode does not rule out a poster, because choosing
  // the poster there sets the job back to one-sided. With setting 3 and BookletPrint 0 the poster
  // is locked; with setting 3 and BookletPrint 1 it stays open unless a watermark is in use.
  const bool available = !(DuplexSetting(ctx) > 1 && oem->BookletPrint == 0) && !WatermarkInUse(oem);
  c->posterAvailable = available ? 1 : 0;
  ShowItem(c->page, IDC_ICON_POSTER, !available);
  EnableItem(c->page, IDC_POSTER, available);
}

void UpdateBookletAvailability(LayoutPageController* c, UiContext* ctx) {
  const bool available = !BookletRefusals(ctx).Any();
  c->bookletAvailable = available ? 1 : 0;
  EnableItem(c->page, IDC_BOOKLET, available);
  // Without a duplex unit InitLayoutPage has hidden the booklet controls together with this icon.
  // Without the second condition a refresh would bring the icon back beside a button that is not
  // there.
  ShowItem(c->page, IDC_ICON_BOOKLET, !available && !WithoutDuplexUnit(ctx));
}

// Fills the page order list for the pages per sheet: the two entries by orientation for 2, the
// four-entry list otherwise.
void FillPageOrderList(LayoutPageController* c, UiContext* ctx, int pages) {
  if (pages == 2) {
    const bool landscape = Orientation(ctx) == 2;
    ComboFillFromIdTable(c->page, IDC_ORDER, 2, landscape ? kOrderTwoLandscape : kOrderTwoPortrait, 0);
  } else {
    ComboFillFromIdTable(c->page, IDC_ORDER, ARRAYSIZE(kOrderMany), kOrderMany, 0);
  }
}

// Refills the list and shows its first entry. For 4, 8 and 16 pages it also stores 2, the value of
// that entry; for 1 and 2 pages PageOrder is left as the caller set it, so the caller has to clear
// it beforehand.
void ResetPageOrderList(LayoutPageController* c, UiContext* ctx, int pages) {
  FillPageOrderList(c, ctx, pages);
  if (pages == 4 || pages == 8 || pages == 16) ctx->privateSettings->PageOrder = 2;
  ShowWindow(c->orderList.control, SW_SHOW);
  SelectPosition(c->orderList, 0);
}

// Copies the settings into the controls and then recomputes what is open. It relies on
// InitLayoutPage having attached the controls and filled the lists, since it selects entries but
// adds none. ApplyLayoutModeEnabling comes last because it closes controls again for a user
// without permission, including the poster and booklet buttons that the two availability updates
// may just have enabled.
void RefreshLayoutPage(LayoutPageController* c, UiContext* ctx) {
  const OEMDEV* oem = ctx->privateSettings;
  HWND p = c->page;
  // The poster is tested first, so it is the mode shown should both flags be set.
  c->modeGroup.Select(oem->PosterPrint ? IDC_POSTER : oem->BookletPrint ? IDC_BOOKLET : IDC_NORMAL);
  CheckDlgButton(p, IDC_ZERO_MARGIN, oem->ZeroMargin ? BST_CHECKED : BST_UNCHECKED);
  const SHORT pages = static_cast<SHORT>(oem->MultipleUp);
  SelectValue(c->pagesList, pages);
  // The two entries of 2 pages per sheet hold the same value: their position is the setting.
  if (pages == 2 && oem->PageOrder <= 1) SelectPosition(c->orderList, oem->PageOrder);
  else SelectValue(c->orderList, static_cast<SHORT>(oem->PageOrder));
  SelectValue(c->borderList, static_cast<SHORT>(oem->PageBorder));
  const int shown = SelectedPosition(c->pagesList);
  const bool known = c->pagesList.FindItemData(pages) >= 0;
  EnableItem(p, IDC_ORDER, shown > 0);
  EnableItem(p, IDC_BORDER, shown > 0);
  // The stored type is used as a position, which works because kPosterTypes numbers its entries 0,
  // 1, 2 in sequence.
  SelectPosition(c->posterList, static_cast<SHORT>(oem->PosterType));
  CheckDlgButton(p, IDC_CROP_MARKS, oem->CropMarks ? BST_CHECKED : BST_UNCHECKED);
  // The stored scale goes in before the enabling steps below, which put 100 over it where scaling
  // is closed. In the opposite order a read-only field would show the stored scale.
  c->scale.SetValue(oem->ScaleRadio);
  c->orientationGroup.Select(Orientation(ctx) == 2 ? IDC_LANDSCAPE : IDC_PORTRAIT);
  CheckDlgButton(p, IDC_ROTATE, oem->Rotate180 ? BST_CHECKED : BST_UNCHECKED);
  UpdatePosterAvailability(c, ctx);
  UpdateBookletAvailability(c, ctx);
  EnableScaleEdit(c, pages <= 1 && oem->Negative == 0);
  // A number of pages the list does not offer is shown as none: its order and border stay shut.
  ApplyLayoutModeEnabling(c, ctx, known ? pages : 1, oem->BookletPrint, oem->PosterPrint);
}

// Binds the thread's controller to a new dialog window. Attaching comes before filling, and
// filling before any selection by value, since an empty list has no entry to find.
void InitLayoutPage(HWND hDlg, UiContext* ctx) {
  LayoutPageController* c = GetLayoutPageController();
  if (!c) return;
  const OEMDEV* oem = ctx->privateSettings;
  c->page = hDlg;
  // The controller belongs to the thread and outlives a dialog window, so the members of an
  // earlier window are dropped first. Otherwise opening the page again would add the same buttons
  // a second time. The orientation group is cleared for the same reason.
  c->modeGroup.members.clear();
  c->modeGroup.Attach(hDlg, IDC_NORMAL);
  for (OptionGroup* o : {&c->normalMode, &c->posterMode, &c->bookletMode}) c->modeGroup.AddMember(o);
  c->normalMode.Attach(hDlg, IDC_NORMAL);
  c->posterMode.Attach(hDlg, IDC_POSTER);
  c->bookletMode.Attach(hDlg, IDC_BOOKLET);
  c->pagesList.Attach(hDlg, IDC_PAGES);
  c->borderList.Attach(hDlg, IDC_BORDER);
  c->orderList.Attach(hDlg, IDC_ORDER);
  c->posterList.Attach(hDlg, IDC_POSTER_TYPE);
  c->orientationGroup.members.clear();
  c->orientationGroup.Attach(hDlg, IDC_LANDSCAPE);
  c->landscape.Attach(hDlg, IDC_LANDSCAPE);
  c->portrait.Attach(hDlg, IDC_PORTRAIT);
  c->orientationGroup.AddMember(&c->landscape);
  c->orientationGroup.AddMember(&c->portrait);
  c->scale.Attach(hDlg, IDC_SCALE);
  c->rotateBox.Attach(hDlg, IDC_ROTATE);
  c->cropBox.Attach(hDlg, IDC_CROP_MARKS);
  c->zeroMarginBox.Attach(hDlg, IDC_ZERO_MARGIN);
  c->orientationGroup.Select(IDC_PORTRAIT);
  // The lower limit lies a hair under 25, so that 25 itself falls inside the range even if the
  // check excludes the limit. ClampScale and RefuseScaleOnLeave use the whole numbers 25 and 400,
  // and the three must agree.
  c->scale.SetRange(24.99999f, 400.0f);
  c->scale.decimals = 0;
  c->scale.maxLength = 3;
  if (WithoutDuplexUnit(ctx)) {
    for (int id : {IDC_BOOKLET, IDC_BOOKLET_OPTIONS, IDC_ICON_BOOKLET}) ShowItem(hDlg, id, false);
  }
  ComboFillFromIdTable(hDlg, IDC_PAGES, ARRAYSIZE(kPagesPerSheet), kPagesPerSheet, 0);
  ComboFillFromIdTable(hDlg, IDC_BORDER, ARRAYSIZE(kBorders), kBorders, 0);
  ComboFillFromIdTable(hDlg, IDC_POSTER_TYPE, ARRAYSIZE(kPosterTypes), kPosterTypes, 0);
  FillPageOrderList(c, ctx, static_cast<SHORT>(oem->MultipleUp));
  c->scale.SetValue(oem->ScaleRadio);
  c->orientationGroup.Select(Orientation(ctx) == 2 ? IDC_LANDSCAPE : IDC_PORTRAIT);
  // Pairs an icon with the controller field that receives its tooltip window. TooltipText later
  // compares the sender's handle with these fields to learn which icon is asking, so an icon left
  // out here would get no text.
  struct Tip {
    int icon;
    HWND* window;
  };
  for (const Tip& t : {Tip{IDC_ICON_SCALE, &c->tipScale}, Tip{IDC_ICON_POSTER, &c->tipPoster},
                       Tip{IDC_ICON_BOOKLET, &c->tipBooklet}, Tip{IDC_ICON_TRACE, &c->tipTrace}}) {
    SetInfoIcon(hDlg, t.icon, ContextLanguageLibrary(ctx));
    *t.window = CreateControlTooltip(hDlg, t.icon);
  }
  EnableScaleEdit(c, static_cast<SHORT>(ctx->privateSettings->MultipleUp) <= 1 && ctx->privateSettings->Negative == 0);
  if (ctx->privateSettings->ZeroMargin) CheckDlgButton(hDlg, IDC_ZERO_MARGIN, BST_CHECKED);
}

void Changed(LayoutPageController* c, UiContext* ctx, bool custom) {
  if (custom) MarkSettingsCustom(ctx);
  Redraw(c->page, IDC_PREVIEW);
  NotifySheetChanged(c->page);
}

// ---- scale field ---------------------------------------------------------------------------------

LONG ClampScale(LONG v) { return v < 25 ? 25 : v > 400 ? 400 : v; }

// Gives a value from 25 to 400 whatever is typed: 10 becomes 25 and 500 becomes 400. Callers that
// must notice a value outside the range, such as RefuseScaleOnLeave, have to read the text
// themselves.
LONG ScaleFieldValue(const LayoutPageController* c) {
  WCHAR text[261] = {};
  GetWindowTextW(c->scale.control, text, ARRAYSIZE(text));
  return ClampScale(ParseIntegerText(text));
}

// Runs while the user types. The field's text is left as it is, since rewriting it in the middle
// of an entry would disturb the typing; OnScaleLeft puts the clamped number into the field
// afterwards.
void OnScaleChanged(LayoutPageController* c, UiContext* ctx) {
  if (c->scale.CheckInput() <= 0) return;
  const LONG v = ScaleFieldValue(c);
  // An edit control also sends EN_CHANGE when a program sets its text. This test stops such an
  // echo of the stored scale from marking the sheet as changed.
  if (v == ctx->privateSettings->ScaleRadio) return;
  ctx->privateSettings->ScaleRadio = v;
  Redraw(c->page, IDC_PREVIEW);
  NotifySheetChanged(c->page);
}

void OnScaleLeft(LayoutPageController* c, UiContext* ctx) {
  const LONG v = ScaleFieldValue(c);
  if (v != ctx->privateSettings->ScaleRadio) {
    ctx->privateSettings->ScaleRadio = v;
    NotifySheetChanged(c->page);
    MarkSettingsCustom(ctx);
    Redraw(c->page, IDC_PREVIEW);
  }
  // Written even when the setting did not change, so that the field shows the clamped value: with
  // 400 stored and 500 typed, the setting stays as it is and the text goes back to 400.
  c->scale.SetValue(v);
}

// Leaving the page with a scale typed but not yet taken: a value outside 25..400, or none, keeps
// the page. True when the page is kept.
bool RefuseScaleOnLeave(LayoutPageController* c, UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  // With several pages per sheet the scale field is shut, so its content must not keep the user on
  // the page.
  if (static_cast<SHORT>(oem->MultipleUp) > 1 || oem->ScaleFlag != 2) return false;
  WCHAR text[261] = {};
  GetWindowTextW(c->scale.control, text, ARRAYSIZE(text));
  int v = 0;
  // When the field cannot supply a number, the text is parsed again with atoi, which yields 0 for
  // text without leading digits. That 0 then fails the range test below and keeps the page.
  if (c->scale.GetValue(&v, text) <= 0) {
    char narrow[20] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow - 1, nullptr, nullptr);
    v = std::atoi(narrow);
  }
  TrimBlanks(text);
  // Here the typed value is judged without clamping: 12 keeps the page, while 150 is stored and
  // lets it go.
  if (!text[0] || v < 25 || v > 400) return true;
  if (v != oem->ScaleRadio) {
    oem->ScaleRadio = v;
    NotifySheetChanged(c->page);
    c->scale.SetValue(v);
  }
  return false;
}

// ---- lists, orientation and boxes ------------------------------------------------------------------

void OnPagesPerSheetChanged(LayoutPageController* c, UiContext* ctx) {
  static const SHORT kValues[] = {1, 2, 4, 8, 16};
  const int position = SelectedPosition(c->pagesList);
  // Without a selection the count falls back to 1.
  const SHORT pages = position >= 0 && position < 5 ? kValues[position] : 1;
  OEMDEV* oem = ctx->privateSettings;
  if (static_cast<SHORT>(oem->MultipleUp) == pages) return;
  oem->MultipleUp = pages;
  // A border needs several pages on the sheet, so going back to one page clears the setting as
  // well as the list.
  if (pages == 1) {
    oem->PageBorder = 0;
    SelectPosition(c->borderList, 0);
  }
  // This must come before ResetPageOrderList, which stores 2 for 4, 8 and 16 pages; clearing
  // afterwards would wipe that out. For 1 and 2 pages the 0 stands.
  oem->PageOrder = 0;
  ResetPageOrderList(c, ctx, pages);
  ApplyLayoutModeEnabling(c, ctx, pages, 0, 0);
  MarkSettingsCustom(ctx);
  Redraw(c->page, IDC_ORDER);
  Redraw(c->page, IDC_PREVIEW);
  NotifySheetChanged(c->page);
}

void OnListChanged(LayoutPageController* c, UiContext* ctx, int id) {
  OEMDEV* oem = ctx->privateSettings;
  const DlgItem& list = id == IDC_ORDER ? c->orderList : id == IDC_BORDER ? c->borderList : c->posterList;
  LONG_PTR value = SelectedPosition(list);
  if (value < 0) return;
  // For 2 pages the position is the setting, since both entries hold 0. For other counts the item
  // value is: the third entry with 4 pages per sheet gives 4, not 2.
  if (id == IDC_ORDER && static_cast<SHORT>(oem->MultipleUp) != 2) value = SelectedValue(list);
  // A reference into the settings record, so the comparison and the assignment below serve all
  // three lists.
  WORD& setting = id == IDC_ORDER ? oem->PageOrder : id == IDC_BORDER ? oem->PageBorder : oem->PosterType;
  if (setting == static_cast<WORD>(value)) return;
  setting = static_cast<WORD>(value);
  Changed(c, ctx, true);
}

// The new orientation must be stored before the order list is refilled, because FillPageOrderList
// reads it to choose between the portrait and landscape entries.
void OnOrientation(LayoutPageController* c, UiContext* ctx, int id) {
  const SHORT wanted = id == IDC_PORTRAIT ? 1 : 2;
  if (Orientation(ctx) == wanted) return;
  SetPublicField(ctx, DM_ORIENTATION, wanted);
  MarkSettingsCustom(ctx);
  // With 2 pages per sheet the order entries differ by orientation, so the old choice has no
  // counterpart and the first entry is taken. The orders for 4, 8 and 16 pages apply to both
  // orientations and are kept.
  if (static_cast<SHORT>(ctx->privateSettings->MultipleUp) == 2) {
    FillPageOrderList(c, ctx, 2);
    SelectPosition(c->orderList, 0);
    ctx->privateSettings->PageOrder = 0;
  }
  Redraw(c->page, IDC_ORDER);
  Redraw(c->page, IDC_PREVIEW);
  Redraw(c->page, IDC_PAGES);
  NotifySheetChanged(c->page);
}

void OnBox(LayoutPageController* c, UiContext* ctx, int id) {
  OEMDEV* oem = ctx->privateSettings;
  if (id == IDC_ROTATE) {
    // Flips the stored setting instead of reading the box, so it follows the box as long as the
    // two agreed before the click; RefreshLayoutPage sets the box from the setting.
    oem->Rotate180 = oem->Rotate180 == 0 ? 1 : 0;
    Redraw(c->page, IDC_PREVIEW);
    NotifySheetChanged(c->page);
    return;
  }
  WORD& setting = id == IDC_CROP_MARKS ? oem->CropMarks : oem->ZeroMargin;
  const WORD state = Checked(c->page, id) ? 1 : 0;
  if (setting != state) {
    setting = state;
    MarkSettingsCustom(ctx);
    NotifySheetChanged(c->page);
  }
  if (id == IDC_CROP_MARKS) NotifySheetChanged(c->page);
}

// ---- layout mode -----------------------------------------------------------------------------------

void RefreshBasicPageOfThread() {
  auto* basic = dynamic_cast<BasicPageController*>(GetThreadPageController(PAGE_SLOT_BASIC));
  // The controller can exist while its page has no window, either because it was not opened yet or
  // because it is gone, hence both tests before the refresh.
  if (basic && basic->page && IsWindow(basic->page)) RefreshBasicPage(basic);
}

void SetSimplexMark(bool simplex) {
  if (auto* paper = dynamic_cast<PaperPageController*>(GetThreadPageController(PAGE_SLOT_PAPER)))
    paper->simplex = simplex ? TRUE : FALSE;
}

// Shows nothing when the language library is not loaded. Text 2068, the watermark conflict, goes
// through the feature conflict warning; other numbers are shown as fixed texts.
void Warn(HWND page, UINT text) {
  if (!ProcessLanguageLibrary()) return;
  if (text == 2068) ShowFeatureConflictWarning(page, 1, nullptr);
  else ShowFixedWarning(page, text);
}

// Checks a requested mode against the settings before storing anything in the three mode fields. A
// refusal warns, selects the button of the mode that stays in force and returns, which is needed
// because the click has already moved the check mark.
void OnLayoutModeClicked(LayoutPageController* c, UiContext* ctx, int id) {
  HWND p = c->page;
  // OnCommand passes on the radio buttons' notifications without looking at the code, so a button
  // that is not checked now is ignored.
  if (!Checked(p, id)) return;
  OEMDEV* oem = ctx->privateSettings;
  if (id == IDC_NORMAL && TraceMarkOn(oem)) return;
  const short d = DuplexSetting(ctx);
  const bool duplexOn = d >= 2 && d <= 5;
  const bool watermark = WatermarkInUse(oem), pageNumbers = PageNumberWatermark(oem);
  // These are the values for normal mode: neither poster nor booklet, and the present page count.
  // The branches below replace them for the other two modes.
  SHORT poster = 0, booklet = 0, pages = static_cast<SHORT>(oem->MultipleUp);
  if (id == IDC_POSTER) {
    // Booklet mode itself prints two-sided, so its setting is not held against the poster. Text
    // 5047 covers two-sided printing together with a watermark, 5032 two-sided printing alone.
    if (duplexOn && !oem->BookletPrint) {
      Warn(p, watermark ? 5047 : 5032);
      c->modeGroup.Select(IDC_NORMAL);
      return;
    }
    if (watermark) {
      Warn(p, 2068);
      c->modeGroup.Select(oem->BookletPrint ? IDC_BOOKLET : IDC_NORMAL);
      return;
    }
    if (oem->BookletPrint) {
      // Leaving booklet printing makes the job one-sided again: every page that offers choices
      // by the two-sided mode must see it.
      SetPublicField(ctx, DM_DUPLEX, 1);
      SetSimplexMark(true);
    }
    if (auto* basic = dynamic_cast<BasicPageController*>(GetThreadPageController(PAGE_SLOT_BASIC)))
      basic->duplexAllowed = FALSE;
    poster = 1, pages = 1, booklet = 0;
  } else if (id == IDC_BOOKLET) {
    SetSimplexMark(false);
    // A one-sided job is switched to short-edge printing, setting 3, which a booklet needs.
    // Long-edge printing chosen by the user is refused below rather than changed silently.
    if (d == 1) {
      SetPublicField(ctx, DM_DUPLEX, 3);
    } else if (d == 2 || (pageNumbers && d != 1)) {
      // The text depends on what stands in the way: 5048 for page numbers together with long-edge
      // printing, 5086 for page numbers alone, 5085 for long-edge printing alone.
      Warn(p, pageNumbers ? (d == 2 ? 5048 : 5086) : 5085);
      c->modeGroup.Select(oem->PosterPrint ? IDC_POSTER : IDC_NORMAL);
      return;
    }
    booklet = 1, pages = 1, poster = 0;
  }
  // The three settings are stored before the refreshes, which read the mode from the record;
  // refreshing first would put the old mode back on the buttons.
  oem->PosterPrint = poster;
  oem->MultipleUp = pages;
  oem->BookletPrint = booklet;
  RefreshLayoutPage(c, ctx);
  ApplyLayoutModeEnabling(c, ctx, pages, booklet, poster);
  Changed(c, ctx, true);
  RefreshBasicPageOfThread();
}

void LayoutPageDefaults(LayoutPageController* c, UiContext* ctx) {
  OEMDEV* o = ctx->privateSettings;
  bool changed = false;
  // The |= operator on bool evaluates its right side regardless, so the resets go on after the
  // first change. Written as changed || ResetSetting(...), the remaining ones would be skipped.
  changed |= ResetSetting(o->BookletPrint, 0);
  changed |= ResetSetting(o->BookletBinding, 0);
  changed |= ResetSetting(o->BookletCoverType, 1);
  changed |= ResetSetting(o->BookletCoverSource, 0);
  changed |= ResetSetting(o->BookletPrintCover, 0);
  changed |= ResetSetting(o->BookletPrintOnCoverOutside, 0);
  changed |= ResetSetting(o->BoookletPrintOnBackCoverOutside, 0);
  changed |= ResetSetting(o->BookletPrintOnCoverInside, 0);
  changed |= ResetSetting(o->BoookletPrintOnBackCoverInside, 0);
  changed |= ResetSetting(o->MultipleUp, 1);
  changed |= ResetSetting(o->PageBorder, 0);
  changed |= ResetSetting(o->PageOrder, 0);
  changed |= ResetSetting(o->PosterPrint, 0);
  changed |= ResetSetting(o->PosterType, 0);
  changed |= ResetSetting(o->CropMarks, 0);
  changed |= ResetSetting(o->ScaleRadio, 100);
  changed |= ResetSetting(ctx->publicSettings->dmOrientation, 1);
  changed |= ResetSetting(o->Rotate180, 0);
  changed |= ResetSetting(o->ZeroMargin, 0);
  if (changed) RefreshLayoutPage(c, ctx);
  Redraw(c->page, IDC_PREVIEW);
  NotifySheetChanged(c->page);
  SetFocus(GetDlgItem(c->page, IDC_DEFAULTS));
}

void OpenBookletOptions(LayoutPageController* c, UiContext* ctx) {
  // The dialog is modal, so the address of this local stays valid until DialogBoxParamW returns.
  BookletDialogParams params{0, ctx};
  const INT_PTR result = DialogBoxParamW(ctx->resourceLibrary, MAKEINTRESOURCEW(1071), c->page, BookletOptionsProc,
                                         reinterpret_cast<LPARAM>(&params));
  // The test for a positive result shuts out both Cancel, which gives 0, and a dialog that could
  // not be created, which gives -1. After a confirmed change the favorite's name is replaced by
  // text 268.
  if (result > 0 && params.changed) {
    WCHAR name[256];
    if (LoadLanguageString(ctx->resourceLibrary, 268, name, ARRAYSIZE(name)) <= 0) return;
    StringCchCopyW(ctx->privateSettings->FavoriteName, ARRAYSIZE(ctx->privateSettings->FavoriteName), name);
  }
  NotifySheetChanged(c->page);
}

// The slider of a density level: the template has none, so only the notification's own position
// (codes 4 and 5) can reach the setting.
void OnThicknessScrolled(LayoutPageController* c, UiContext* ctx, HWND from, int code, int position) {
  if (!from || from != c->densitySlider.control || code < 0 || code > 10) return;
  if (code <= 3) position = static_cast<int>(SendMessageW(from, TBM_GETPOS, 0, 0));
  else if (code > 5) return;
  ctx->privateSettings->Thickness = static_cast<WORD>(position);
  c->densityBox.SetValue(position);
  Redraw(c->page, IDC_PREVIEW);
}

void OnCommand(LayoutPageController* c, UiContext* ctx, int id, int code) {
  switch (id) {
    case IDC_SCALE:
      if (code == EN_CHANGE) OnScaleChanged(c, ctx);
      else if (code == EN_KILLFOCUS) OnScaleLeft(c, ctx);
      break;
    case IDC_PAGES: if (code == CBN_SELCHANGE) OnPagesPerSheetChanged(c, ctx); break;
    case IDC_ORDER:
    case IDC_BORDER:
    case IDC_POSTER_TYPE: if (code == CBN_SELCHANGE) OnListChanged(c, ctx, id); break;
    case IDC_PORTRAIT:
    case IDC_LANDSCAPE: OnOrientation(c, ctx, id); break;
    case IDC_ROTATE:
    case IDC_CROP_MARKS:
    case IDC_ZERO_MARGIN: OnBox(c, ctx, id); break;
    case IDC_NORMAL:
    case IDC_POSTER:
    case IDC_BOOKLET: OnLayoutModeClicked(c, ctx, id); break;
    case IDC_DEFAULTS: LayoutPageDefaults(c, ctx); break;
    case IDC_BOOKLET_OPTIONS: OpenBookletOptions(c, ctx); break;
    default: break;
  }
}

// ---- tool tips ---------------------------------------------------------------------------------------

// Appends a reason's text, after the separator when the text is not empty.
void AddReason(LPWSTR text, size_t cch, UINT id) {
  WCHAR reason[260], separator[5] = {};
  // A reason whose text cannot be loaded is left out before the separator is added, so no stray
  // separator appears in the list. The StringCch calls cut the text at the buffer's end instead of
  // writing past it.
  if (LoadResString(ProcessLanguageLibrary(), id, reason, ARRAYSIZE(reason)) <= 0) return;
  if (text[0]) {
    LoadResString(ProcessLanguageLibrary(), 408, separator, ARRAYSIZE(separator));
    StringCchCatW(text, cch, separator);
  }
  StringCchCatW(text, cch, reason);
}

void TooltipText(LayoutPageController* c, UiContext* ctx, NMTTDISPINFOW* info) {
  info->lpszText = const_cast<LPWSTR>(u"");
  const OEMDEV* oem = ctx->privateSettings;
  // The text is built in the controller and not in a local buffer, because the tooltip reads it
  // through lpszText after this function has returned.
  LPWSTR text = c->tipText;
  const size_t cch = ARRAYSIZE(c->tipText);
  text[0] = 0;
  // The trace mark is a further reason on the scale, booklet and poster icons, and the sole one on
  // its own icon.
  const bool trace = TraceMarkOn(oem);
  const HWND from = info->hdr.hwndFrom;
  if (from == c->tipTrace) {
    if (trace) AddReason(text, cch, 6844);
  } else if (from == c->tipScale) {
    if (static_cast<SHORT>(oem->MultipleUp) > 1 || oem->PosterPrint) AddReason(text, cch, 5043);
    if (trace) AddReason(text, cch, 6847);
    if (oem->BookletPrint) AddReason(text, cch, 5089);
  } else if (from == c->tipBooklet) {
    const BookletReasons r = BookletRefusals(ctx);
    if (r.longEdge) AddReason(text, cch, 5085);
    if (trace) AddReason(text, cch, 6849);
    if (r.media) AddReason(text, cch, 5055);
    if (r.paper) AddReason(text, cch, 5038);
    if (r.pageNumbers) AddReason(text, cch, 5086);
    if (r.reverse) AddReason(text, cch, 5087);
  } else if (from == c->tipPoster) {
    if (DuplexSetting(ctx) > 1) AddReason(text, cch, 5032);
    if (trace) AddReason(text, cch, 6848);
    if (WatermarkInUse(oem)) AddReason(text, cch, 2068);
  } else {
    return;
  }
  info->lpszText = text;
}

// ---- drawing -----------------------------------------------------------------------------------------

void DrawPreview(UiContext* ctx, const DRAWITEMSTRUCT* di) {
  LayoutParams params;
  if (!GatherLayoutParams(ctx, &params)) return;
  const int id = LayoutPreviewBitmap(params, Orientation(ctx), ctx->publicSettings->dmColor);
  HBITMAP bitmap = LoadBitmapW(ctx->bitmapLibrary, MAKEINTRESOURCEW(id));
  if (!bitmap) return;
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  // The rectangle takes the control's top left corner and the bitmap's own size, so the control's
  // width and height do not matter here.
  const RECT at{di->rcItem.left, di->rcItem.top, di->rcItem.left + bm.bmWidth, di->rcItem.top + bm.bmHeight};
  const OEMDEV* oem = ctx->privateSettings;
  // Toner saving overrides the stored density and is shown as level 1.
  const SHORT level = oem->TonerSavingMode ? 1 : static_cast<SHORT>(oem->Thickness);
  ComposeLayoutPreview(di->hDC, bitmap, &at, level, static_cast<SHORT>(oem->Rotate180),
                       static_cast<SHORT>(oem->ScaleRadio & 0xFFFF));
  // LoadBitmapW creates a new GDI object on each call, and this runs at each repaint; without the
  // release the process would run out of GDI handles.
  DeleteObject(bitmap);
}

}  // namespace

SHORT CoverSourcePosition(int binCode) {
  switch (binCode) {
    case 1: return 2;
    case 4: return 1;
    case 257: return 3;
    case 258: return 4;
    case 259: return 5;
    default: return 0;
  }
}

// Undoes CoverSourcePosition for the five listed bins: 257 gives position 3, and 3 gives 257
// again. A bin outside the list does not survive the round trip, since it becomes position 0 and
// comes back as 7. A new bin has to be added to both functions.
WORD CoverSourceBin(int position) {
  switch (position) {
    case 1: return 4;
    case 2: return 1;
    case 3: return 257;
    case 4: return 258;
    case 5: return 259;
    default: return 7;
  }
}

// Collects into a local copy and hands it over at the end, so the caller never sees a half-filled
// snapshot. Later changes to the settings do not reach it; DrawPreview therefore takes a new one
// for each drawing.
BOOL GatherLayoutParams(UiContext* ctx, LayoutParams* out) {
  if (!ctx || !ctx->privateSettings || !ctx->publicSettings || !out) return FALSE;
  const OEMDEV* o = ctx->privateSettings;
  LayoutParams p{};
  p.BookletPrint = static_cast<SHORT>(o->BookletPrint);
  p.BookletBinding = static_cast<SHORT>(o->BookletBinding);
  p.BookletPrintCover = static_cast<SHORT>(o->BookletPrintCover);
  p.CoverOutside = static_cast<SHORT>(o->BookletPrintOnCoverOutside);
  p.BackCoverOutside = static_cast<SHORT>(o->BoookletPrintOnBackCoverOutside);
  p.CoverInside = static_cast<SHORT>(o->BookletPrintOnCoverInside);
  p.BackCoverInside = static_cast<SHORT>(o->BoookletPrintOnBackCoverInside);
  p.BookletCoverType = static_cast<SHORT>(o->BookletCoverType);
  p.CoverSourcePosition = CoverSourcePosition(o->BookletCoverSource);
  p.PosterPrint = static_cast<SHORT>(o->PosterPrint);
  p.PosterType = static_cast<SHORT>(o->PosterType);
  p.CropMarks = static_cast<SHORT>(o->CropMarks);
  p.Rotate = static_cast<SHORT>(o->Rotate);
  p.OutputSize = o->OutputSize;
  p.DuplexIndex = static_cast<SHORT>(o->DuplexIndex);
  p.MultipleUp = static_cast<SHORT>(o->MultipleUp);
  p.PageBorder = static_cast<SHORT>(o->PageBorder);
  p.PageOrder = static_cast<SHORT>(o->PageOrder);
  // 1 is the starting value and remains if the media field is not filled in.
  SHORT media = 1;
  GetPublicField(ctx, DM_MEDIATYPE, &media);
  p.MediaType = media;
  p.PaperSize = ctx->publicSettings->dmPaperSize;
  *out = p;
  return TRUE;
}

// The booklet is tested first, then the poster, then the pages per sheet, so a special mode hides
// the page count and its order. Nothing is loaded here; the result is a resource number.
int LayoutPreviewBitmap(const LayoutParams& p, int orientation, int colour) {
  const bool landscape = orientation == 2, inColour = colour == 2;
  if (p.BookletPrint) return inColour ? (landscape ? 1083 : 1084) : (landscape ? 1074 : 1075);
  if (p.PosterPrint) {
    // The indexes are colour, landscape and poster type. A colour poster in portrait with type 1
    // gives kPoster[1][0][1], which is 1077. A type outside 0 to 2 is treated as 0.
    static const int kPoster[2][2][3] = {{{1060, 1070, 1072}, {1058, 719, 1071}},
                                         {{1471, 1077, 1079}, {1470, 1076, 1078}}};
    const int type = p.PosterType >= 0 && p.PosterType <= 2 ? p.PosterType : 0;
    return kPoster[inColour][landscape][type];
  }
  // [orientation and border][pages per sheet][order]
  static const int kUp[4][4][4] = {
      {{847, 839}, {835, 857, 851, 876}, {831, 800, 813, 812}, {860, 874, 846, 879}},
      {{809, 875}, {830, 807, 850, 877}, {798, 842, 815, 790}, {777, 773, 775, 771}},
      {{871, 862}, {829, 801, 853, 864}, {794, 786, 795, 803}, {826, 849, 866, 878}},
      {{883, 868}, {832, 820, 814, 843}, {869, 838, 791, 818}, {778, 774, 776, 772}}};
  int column;
  switch (p.MultipleUp) {
    case 2: column = 0; break;
    case 4: column = 1; break;
    case 8: column = 2; break;
    case 16: column = 3; break;
    // One page per sheet, or a count without a column, gets the plain sheet.
    default: return landscape ? 886 : 888;
  }
  // Rows 0 and 1 are without a border, 2 and 3 with one; the odd rows are landscape.
  const int row = (p.PageBorder == 1 ? 2 : 0) + (landscape ? 1 : 0);
  // Brings both numberings of PageOrder down to a column index from 0. With 8 pages, a border,
  // landscape and PageOrder 4, the column is 2, the row 3 and the order 4 - 2 = 2, so the result
  // is 791.
  int order = column == 0 ? p.PageOrder : (p.PageOrder == 0 ? 0 : p.PageOrder - 2);
  const int orders = column == 0 ? 2 : 4;
  // An order left over from another page count falls back to the first. The 2-page groups fill two
  // of their four places and the rest are 0, so their limit is 2: without it, PageOrder 3 would
  // give 0, which is no bitmap.
  if (order < 0 || order >= orders) order = 0;
  return kUp[row][column][order];
}

LayoutPageController* GetLayoutPageController() { return GetThreadController<LayoutPageController>(PAGE_SLOT_LAYOUT); }

namespace {

void OnInitDialog(HWND hDlg, UiContext* ctx) {
  SetDialogTexts(hDlg, ContextLanguageLibrary(ctx), 1092, kTexts, ARRAYSIZE(kTexts));
  // The controls are bound and filled just when both settings records are present, since
  // InitLayoutPage reads from both without checking them.
  if (ctx && ctx->publicSettings && ctx->privateSettings) InitLayoutPage(hDlg, ctx);
}

void OnShow(LayoutPageController* c, HWND hDlg, UiContext* ctx) {
  if (!c) return;
  if (ctx->readOnly) DisableForNoPermission(hDlg);
  RefreshLayoutPage(c, ctx);
}

void OnSetActive(LayoutPageController* c, HWND, UiContext* ctx) {
  // Nothing is refreshed while the marker still names this page as the active one. Coming from a
  // page that has changed the marker, the controls are filled again, because settings they show
  // may have been altered there.
  if (ctx->activePage == LAYOUT_PAGE_MARKER) return;
  RefreshLayoutPage(c, ctx);
  ctx->activePage = LAYOUT_PAGE_MARKER;
}

void DrawItem(LayoutPageController*, UiContext* ctx, const DRAWITEMSTRUCT* di) {
  if (di->CtlID == IDC_PREVIEW) DrawPreview(ctx, di);
  else if (di->CtlID == IDC_PICTURE) DrawBitmapCentred(ctx->bitmapLibrary, 901, di, kPrinterPictureKey);
}

void RefreshTips(LayoutPageController* c, HWND hDlg) {
  RefreshControlTooltip(hDlg, c->tipTrace, IDC_ICON_TRACE);
  RefreshControlTooltip(hDlg, c->tipScale, IDC_ICON_SCALE);
  RefreshControlTooltip(hDlg, c->tipPoster, IDC_ICON_POSTER);
  RefreshControlTooltip(hDlg, c->tipBooklet, IDC_ICON_BOOKLET);
}

// The table that connects this page to the common page procedure. A lambda fills it field by
// field, which lets the finished object be const.
const PageSkeleton<LayoutPageController> kPage = [] {
  PageSkeleton<LayoutPageController> p;
  // The function is stored and not called here: controllers belong to threads, so the lookup has
  // to happen on the thread that runs the page, not while the program starts.
  p.controller = GetLayoutPageController;
  p.helpTopic = 506;
  p.help = kHelp, p.helpCount = ARRAYSIZE(kHelp);
  p.measured[0] = IDC_PAGES, p.measured[1] = IDC_ORDER;
  p.init = OnInitDialog;
  p.show = OnShow;
  p.setActive = OnSetActive;
  p.refuseLeave = RefuseScaleOnLeave;
  p.tooltip = TooltipText;
  p.command = OnCommand;
  p.drawItem = DrawItem;
  p.scroll = OnThicknessScrolled;
  p.refreshTips = RefreshTips;
  return p;
}();

}  // namespace

// Holds no logic of its own: RunPageSkeleton gets the message together with kPage, so new
// behaviour belongs in the handlers named there.
INT_PTR CALLBACK LayoutPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return RunPageSkeleton(kPage, hDlg, msg, wParam, lParam);
}
