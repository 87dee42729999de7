// The booklet options dialog of the Layout page: binding side, whether a cover is printed and on
// which of its four sides, the cover's media type and paper source. It edits a snapshot of the
// layout settings and writes it back on OK only.
#include <commctrl.h>

#include "langres.h"
#include "layoutpage.h"
#include "pagehelpers.h"
#include "uicontext.h"

namespace {

// Works on a copy of the layout settings, c->work, that lives in the calling thread's controller.
// WM_INITDIALOG keeps the caller's parameters in DWLP_USER, gathers the copy, fills the lists and
// lets ShowWorkingValues put the copy on the controls. Each later command changes the copy first,
// and a refused choice puts the list back to what the copy holds. OK compares the copy with the
// private settings field by field and sets the caller's changed flag, while Cancel just ends the
// dialog. Commands and tooltips reach the controller only while its dialog field matches the
// window.
enum : int {
  IDC_BINDING = 1479,
  IDC_COVER = 1394,
  IDC_COVER_OUTSIDE = 1395,
  IDC_COVER_INSIDE = 1396,
  IDC_BACK_OUTSIDE = 1397,
  IDC_BACK_INSIDE = 1398,
  IDC_COVER_TYPE = 1009,
  IDC_COVER_SOURCE = 1393,
  IDC_TYPE_LABEL = 1028,
  IDC_SOURCE_LABEL = 1403,
  IDC_ICON_TYPE = 1446,
  IDC_ICON_SOURCE = 1450,
  IDC_HELP_BUTTON = 1112,
};

// The first number of a pair is the control id: 1394 is IDC_COVER, and 1 and 2 are IDOK and
// IDCANCEL.
const TextEntry kTexts[] = {{1, 1115},    {2, 1116},    {1478, 1162}, {1480, 1165}, {1394, 1166},
                            {1395, 1167}, {1396, 1169}, {1397, 1170}, {1398, 1173}, {1028, 1008},
                            {1403, 1328}, {1064, 1011}, {1112, 1041}};

// A label and its control carry the same second number, so 1028 and 1009 both lead to 1157.
const HelpEntry kHelp[] = {{1, 105},     {2, 101},     {1478, 1501}, {1479, 1501}, {1480, 1502},
                           {1394, 1502}, {1395, 1504}, {1396, 1505}, {1397, 1506}, {1398, 1507},
                           {1028, 1157}, {1009, 1157}, {1393, 1158}, {1403, 1158}, {1112, 102}};

// The second number is the entry's value. Here the values equal the list positions, and
// ShowWorkingValues relies on that when it selects by BookletBinding directly. Keep both in step
// when adding an entry.
const ListEntry kBindings[] = {{1163, 0}, {1164, 1}};
const ListEntry kCoverTypes[] = {{127, 1}, {6888, 256}};
// Values 0, 1 and 5 sit at positions 0, 1 and 2, so value and position part at the third entry.
// SourceEntry does the mapping and has to follow a change of this table.
const ListEntry kCoverSources[] = {{307, 0}, {6416, 1}, {6415, 5}};

void EnableItem(HWND hDlg, int id, bool on) { EnableWindow(GetDlgItem(hDlg, id), on ? TRUE : FALSE); }
void ShowItem(HWND hDlg, int id, bool show) { ShowWindow(GetDlgItem(hDlg, id), show ? SW_SHOW : SW_HIDE); }
bool Checked(HWND hDlg, int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED; }
void SelectPosition(const DlgItem& list, int position) {
  SendMessageW(list.control, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}
// Gives -1 when nothing is selected, so that CB_GETITEMDATA is not asked about a position that
// does not exist. Callers take a negative value as no choice.
LONG_PTR SelectedValue(const DlgItem& list) {
  const LRESULT position = SendMessageW(list.control, CB_GETCURSEL, 0, 0);
  return position < 0 ? -1 : SendMessageW(list.control, CB_GETITEMDATA, static_cast<WPARAM>(position), 0);
}

// Null until WM_INITDIALOG has stored the parameters. A dialog gets messages such as WM_SETFONT
// before that, so callers have to test the result.
UiContext* DialogContext(HWND hDlg) {
  const auto* params = reinterpret_cast<const BookletDialogParams*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  return params ? params->ctx : nullptr;
}

// The list entry that shows a cover source position: positions 2 to 4 show the first entry.
int SourceEntry(int position) { return position == 1 ? 1 : position == 5 ? 2 : 0; }
// Cover types that leave the paper source to the user. 264 counts as one of them although
// kCoverTypes has no entry for it.
bool PlainCoverType(int type) { return type == 1 || type == 256 || type == 264; }

// The cover's sides, media type and source are open only while a cover is printed.
void EnableCover(BookletOptionsController* c) {
  const bool cover = c->work.BookletPrintCover != 0;
  for (int id : {IDC_COVER_SOURCE, IDC_COVER_TYPE, IDC_COVER_OUTSIDE, IDC_COVER_INSIDE, IDC_BACK_OUTSIDE,
                 IDC_BACK_INSIDE, IDC_TYPE_LABEL, IDC_SOURCE_LABEL})
    EnableItem(c->dialog, id, cover);
}

// Runs when the dialog opens and again after a new cover type is accepted. It does more than
// display: both forced branches below also set CoverSourcePosition in the working copy, and OK
// then saves that value.
void ShowWorkingValues(BookletOptionsController* c, UiContext* ctx) {
  HWND d = c->dialog;
  LayoutParams& w = c->work;
  SelectPosition(c->bindingList, w.BookletBinding);
  struct Box {
    int id;
    SHORT value;
  };
  for (const Box& b : {Box{IDC_COVER, w.BookletPrintCover}, Box{IDC_COVER_OUTSIDE, w.CoverOutside},
                       Box{IDC_COVER_INSIDE, w.CoverInside}, Box{IDC_BACK_OUTSIDE, w.BackCoverOutside},
                       Box{IDC_BACK_INSIDE, w.BackCoverInside}})
    CheckDlgButton(d, b.id, b.value ? BST_CHECKED : BST_UNCHECKED);
  // Has to come before the source rules below: it opens the source list whenever a cover is
  // printed, and the branch for other cover types then closes it again.
  EnableCover(c);
  const PaperCapabilities caps(ctx);
  const bool cover = w.BookletPrintCover != 0;
  // The paper size is tested before the cover type. Either can force source value 1, which is also
  // list position 1, and shows the icon that carries the explaining tooltip.
  if (caps.SourceRestricted(w.PaperSize) == 1) {
    w.CoverSourcePosition = 1;
    SelectPosition(c->coverSourceList, 1);
    ShowItem(d, IDC_ICON_SOURCE, true);
  } else if (!PlainCoverType(w.BookletCoverType)) {
    w.CoverSourcePosition = 1;
    SelectPosition(c->coverSourceList, 1);
    ShowItem(d, IDC_ICON_SOURCE, true);
    c->coverSourceList.Enable(FALSE);
  } else {
    c->coverSourceList.Enable(cover ? TRUE : FALSE);
    // Only the display goes through SourceEntry. A working position of 3 shows the first entry,
    // yet stays 3 until the user picks another source.
    SelectPosition(c->coverSourceList, SourceEntry(w.CoverSourcePosition));
    ShowItem(d, IDC_ICON_SOURCE, false);
  }
  // A type without a list entry, such as 264, leaves the selection as it was.
  const int type = c->coverTypeList.FindItemData(w.BookletCoverType);
  if (type >= 0) SelectPosition(c->coverTypeList, type);
  if (cover) c->coverTypeList.Enable(TRUE);
  ShowItem(d, IDC_ICON_TYPE, false);
}

void InitBookletOptions(HWND hDlg, UiContext* ctx) {
  BookletOptionsController* c = GetBookletOptionsController();
  if (!c) return;
  c->dialog = hDlg;
  // The controller belongs to the thread and not to one opening of the dialog, so values it may
  // still hold are cleared before gathering.
  c->work = LayoutParams{};
  if (!GatherLayoutParams(ctx, &c->work)) return;
  c->coverBox.Attach(hDlg, IDC_COVER);
  c->coverOutsideBox.Attach(hDlg, IDC_COVER_OUTSIDE);
  c->coverInsideBox.Attach(hDlg, IDC_COVER_INSIDE);
  c->backOutsideBox.Attach(hDlg, IDC_BACK_OUTSIDE);
  c->backInsideBox.Attach(hDlg, IDC_BACK_INSIDE);
  c->bindingList.Attach(hDlg, IDC_BINDING);
  c->coverTypeList.Attach(hDlg, IDC_COVER_TYPE);
  c->coverSourceList.Attach(hDlg, IDC_COVER_SOURCE);
  // The lists are filled before ShowWorkingValues runs, because it selects by position and
  // searches the entries' values.
  ComboFillFromIdTable(hDlg, IDC_BINDING, ARRAYSIZE(kBindings), kBindings, 0);
  ComboFillFromIdTable(hDlg, IDC_COVER_SOURCE, ARRAYSIZE(kCoverSources), kCoverSources, 0);
  ComboFillFromIdTable(hDlg, IDC_COVER_TYPE, ARRAYSIZE(kCoverTypes), kCoverTypes, 0);
  HMODULE library = ContextLanguageLibrary(ctx);
  SetInfoIcon(hDlg, IDC_ICON_TYPE, library);
  SetInfoIcon(hDlg, IDC_ICON_SOURCE, library);
  // TooltipText compares these handles with the asking window to decide which text to build.
  c->tipType = CreateControlTooltip(hDlg, IDC_ICON_TYPE);
  c->tipSource = CreateControlTooltip(hDlg, IDC_ICON_SOURCE);
  ShowWorkingValues(c, ctx);
}

// Takes a new type only if the two-sided mode of the working copy allows it. The position of the
// present type is looked up beforehand, so that a refusal can put the list back.
void OnCoverTypeChanged(BookletOptionsController* c, UiContext* ctx) {
  const LONG_PTR value = SelectedValue(c->coverTypeList);
  const int previous = c->coverTypeList.FindItemData(c->work.BookletCoverType);
  if (value < 0 || value == c->work.BookletCoverType || previous < 0) return;
  if (IsMediaAllowedForDuplex(c->work.DuplexIndex, static_cast<int>(value))) {
    c->work.BookletCoverType = static_cast<SHORT>(value);
    // The whole display is renewed because the cover type also decides whether the source can be
    // chosen.
    ShowWorkingValues(c, ctx);
  } else {
    ShowMediaMessage(c->dialog, static_cast<int>(value));
    SelectPosition(c->coverTypeList, previous);
    c->coverTypeList.Enable(FALSE);
  }
}

void OnCoverSourceChanged(BookletOptionsController* c, UiContext* ctx) {
  const LONG_PTR value = SelectedValue(c->coverSourceList);
  if (value < 0 || value == c->work.CoverSourcePosition) return;
  const PaperCapabilities caps(ctx);
  const int source = static_cast<int>(value);
  bool refused = false;
  // Paper size comes first and media type second, as alternatives, so a refused source brings up
  // one message and not two.
  if (!caps.PaperTakesSource(ctx->publicSettings->dmPaperSize, source)) {
    ShowPaperOptionMessage(c->dialog, 1, 0);
    refused = true;
  } else if (!caps.MediaTakesSource(static_cast<int>(ctx->publicSettings->dmMediaType), source)) {
    ShowPaperOptionMessage(c->dialog, 0, c->work.BookletCoverType != 0 ? 1 : 0);
    refused = true;
  }
  // CB_SETCURSEL sends no CBN_SELCHANGE, so going back to the old entry does not run this handler
  // again.
  if (refused) SelectPosition(c->coverSourceList, SourceEntry(c->work.CoverSourcePosition));
  else c->work.CoverSourcePosition = static_cast<SHORT>(value);
}

template <class T>
void WriteIfDifferent(WORD& stored, T value) {
  // Both sides are compared as WORD. Without the cast a SHORT of -1 would be compared as the int
  // -1 with a stored 65535 and would look different each time.
  if (stored != static_cast<WORD>(value)) stored = static_cast<WORD>(value);
}

// params is not tested, as OnCommand runs only when a context was found through that same pointer.
// The changed flag is set on OK even if no field differed.
void SaveBookletOptions(BookletOptionsController* c, UiContext* ctx, BookletDialogParams* params) {
  if (!ctx || !ctx->privateSettings) return;
  OEMDEV* o = ctx->privateSettings;
  const LayoutParams& w = c->work;
  WriteIfDifferent(o->BookletBinding, w.BookletBinding);
  WriteIfDifferent(o->BookletCoverType, w.BookletCoverType);
  if (w.CoverSourcePosition != static_cast<SHORT>(o->BookletCoverSource))
    o->BookletCoverSource = CoverSourceBin(w.CoverSourcePosition);
  WriteIfDifferent(o->BookletPrintCover, w.BookletPrintCover);
  WriteIfDifferent(o->BookletPrintOnCoverOutside, w.CoverOutside);
  WriteIfDifferent(o->BoookletPrintOnBackCoverOutside, w.BackCoverOutside);
  WriteIfDifferent(o->BookletPrintOnCoverInside, w.CoverInside);
  WriteIfDifferent(o->BoookletPrintOnBackCoverInside, w.BackCoverInside);
  params->changed = 1;
}

// Called only for an attached dialog, so ctx and both of its settings blocks can be used without a
// test here.
void OnCommand(BookletOptionsController* c, HWND hDlg, UiContext* ctx, int id, int code) {
  LayoutParams& w = c->work;
  switch (id) {
    case IDC_COVER:
      w.BookletPrintCover = Checked(hDlg, id) ? 1 : 0;
      // Turning the cover off only disables the controls below it. The four side flags keep their
      // values and come back with the cover.
      EnableCover(c);
      break;
    case IDC_COVER_OUTSIDE: w.CoverOutside = Checked(hDlg, id) ? 1 : 0; break;
    case IDC_COVER_INSIDE: w.CoverInside = Checked(hDlg, id) ? 1 : 0; break;
    case IDC_BACK_OUTSIDE: w.BackCoverOutside = Checked(hDlg, id) ? 1 : 0; break;
    case IDC_BACK_INSIDE: w.BackCoverInside = Checked(hDlg, id) ? 1 : 0; break;
    case IDC_BINDING:
      if (code == CBN_SELCHANGE && SelectedValue(c->bindingList) >= 0)
        w.BookletBinding = static_cast<SHORT>(SelectedValue(c->bindingList));
      break;
    case IDC_COVER_TYPE: if (code == CBN_SELCHANGE) OnCoverTypeChanged(c, ctx); break;
    case IDC_COVER_SOURCE: if (code == CBN_SELCHANGE) OnCoverSourceChanged(c, ctx); break;
    case IDC_HELP_BUTTON: ShowContextHelp(hDlg, 506, ctx->driverName); break;
    case IDCANCEL: EndDialog(hDlg, 0); break;
    case IDOK:
      SaveBookletOptions(c, ctx, reinterpret_cast<BookletDialogParams*>(GetWindowLongPtrW(hDlg, DWLP_USER)));
      EndDialog(hDlg, IDOK);
      break;
    default: break;
  }
}

// 241 counts only when the caller asks for it, which TooltipText does for plain cover types. The
// last range includes both ends: 276 and 280 need the tip, 281 does not.
bool CoverPaperNeedsTip(int paper, bool with241) {
  switch (paper) {
    case 20: case 27: case 28: case 31: case 37: case 43: case 242: return true;
    case 241: return with241;
    default: return paper >= 276 && paper <= 280;
  }
}

void TooltipText(BookletOptionsController* c, UiContext* ctx, NMTTDISPINFOW* info) {
  info->lpszText = const_cast<LPWSTR>(u"");
  HMODULE library = ProcessLanguageLibrary();
  const size_t cch = ARRAYSIZE(c->tipText);
  c->tipText[0] = 0;
  if (info->hdr.hwndFrom == c->tipType) {
    LoadResString(library, 5030, c->tipText, static_cast<int>(cch));
  } else if (info->hdr.hwndFrom == c->tipSource) {
    const int type = ctx->privateSettings->BookletCoverType;
    const int paper = ctx->publicSettings->dmPaperSize;
    WCHAR part[260];
    if (PlainCoverType(type)) {
      if (CoverPaperNeedsTip(paper, true)) LoadResString(library, 5050, c->tipText, static_cast<int>(cch));
    } else {
      LoadResString(library, 5033, c->tipText, static_cast<int>(cch));
      if (CoverPaperNeedsTip(paper, false)) {
        // With another cover type and paper 242 the text is 5033 followed by 408 and 5050. With
        // paper 241 it stays at 5033 alone.
        for (UINT id : {408u, 5050u}) {
          if (LoadResString(library, id, part, ARRAYSIZE(part)) > 0) lstrcatW(c->tipText, part);
        }
      }
    }
  } else {
    return;
  }
  // The text sits in the controller and not on the stack, because the tooltip reads it through
  // this pointer after the handler has returned.
  info->lpszText = c->tipText;
}

}  // namespace

BookletOptionsController* GetBookletOptionsController() {
  return GetThreadController<BookletOptionsController>(PAGE_SLOT_BOOKLET);
}

INT_PTR CALLBACK BookletOptionsProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // Stored first, since DialogContext on the next line reads it back.
    SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
    UiContext* ctx = DialogContext(hDlg);
    SetDialogTexts(hDlg, ContextLanguageLibrary(ctx), 1078, kTexts, ARRAYSIZE(kTexts));
    if (ctx) InitBookletOptions(hDlg, ctx);
    return TRUE;
  }
  UiContext* ctx = DialogContext(hDlg);
  BookletOptionsController* c = GetBookletOptionsController();
  // The controller is found by thread, not by window. Matching the dialog handle keeps out
  // messages that arrive before InitBookletOptions has run or that belong to another window.
  const bool attached = c && c->dialog == hDlg && ctx && ctx->privateSettings && ctx->publicSettings;
  switch (msg) {
    case WM_COMMAND:
      if (attached) {
        OnCommand(c, hDlg, ctx, LOWORD(wParam), HIWORD(wParam));
      } else if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        // Without settings OK writes nothing and leaves the changed flag clear.
        EndDialog(hDlg, LOWORD(wParam) == IDOK ? IDOK : 0);
      }
      return 0;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      if (attached && nm && nm->code == TTN_GETDISPINFOW) TooltipText(c, ctx, reinterpret_cast<NMTTDISPINFOW*>(nm));
      return 0;
    }
    case WM_HELP: ShowControlHelp(hDlg, reinterpret_cast<const HELPINFO*>(lParam), kHelp, ARRAYSIZE(kHelp), ctx); return 0;
    case WM_MOUSEMOVE:
      if (attached) {
        RefreshControlTooltip(hDlg, c->tipType, IDC_ICON_TYPE);
        RefreshControlTooltip(hDlg, c->tipSource, IDC_ICON_SOURCE);
      }
      return 0;
    default: return 0;
  }
}
