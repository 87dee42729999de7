// The Colour page: grayscale or colour, black text, toner saving, automatic or manual density
// with its five-step level, brightness, contrast and saturation, and the colour-match option.
// Settings that exclude each other lock the controls they rule out, and an information icon
// beside a locked control says why in its tool tip.
#include "colourpage.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstring>

#include "documentpages.h"
#include "langres.h"
#include "pagehelpers.h"
#include "pageskeleton.h"
#include "uicontext.h"

namespace {

// Keeps the controls of one dialog page in step with the private and public settings of a
// UiContext. InitColourPage attaches and fills the controls, and RefreshColourPage copies the
// settings into them and works out which are enabled. Command and scroll messages arrive through
// the page skeleton, and their handlers write changes straight into the working settings. The
// controller belongs to the calling thread and holds the window handles and the tool tip text.
// RefreshColourPage applies its locks in a fixed order, the density rules first and the read-only
// lock last, because a later step overrides an earlier one.
enum : int {
  IDC_GREY = 1463,
  IDC_BLACK_TEXT = 1464,
  IDC_MATCH = 1465,
  IDC_SAMPLE = 1389,
  IDC_BALANCE = 1388,
  IDC_TONER = 1393,
  IDC_DENSITY_MODE = 1395,
  IDC_DENSITY_LABEL = 1437,
  IDC_DENSITY = 1358,
  IDC_IMAGE_MODE = 1009,
  IDC_PRINT_MODE = 1010,
  IDC_BRIGHT = 1356,
  IDC_CONTRAST = 1355,
  IDC_SATURATION = 1357,
  IDC_BRIGHT_BOX = 1444,
  IDC_CONTRAST_BOX = 1442,
  IDC_SATURATION_BOX = 1443,
  IDC_DEFAULTS = 1064,
  IDC_COLOUR = 1414,
  IDC_ICON_GREY = 6789,
  IDC_ICON_MATCH = 6790,
  IDC_ICON_COLOUR = 6877,
  // Distinct from the markers 1 to 4 of the other pages.
  COLOUR_PAGE_MARKER = 5,
};

const TextEntry kTexts[] = {{1064, 1011}, {1414, 1316}, {1437, 6536}, {1458, 6536}, {1439, 165},  {1468, 166},
                            {1440, 6029}, {1463, 1463}, {1464, 1465}, {1470, 6509}, {1469, 6537}, {1388, 6508},
                            {1465, 6700}, {1389, 6701}, {1471, 6526}, {1472, 6527}, {1473, 6525}, {1443, 1123},
                            {1441, 413},  {1445, 417},  {1573, 1316}};

const HelpEntry kHelp[] = {{1463, 9001}, {1464, 9002}, {1388, 9003}, {1064, 9006}, {1458, 9004}, {1470, 9005}};

// The second number is the item data. Here it equals the position in the list, and
// RefreshColourPage and OnDensityModeChanged depend on that when they use sDensityMode as a
// position.
const ListEntry kDensityModes[] = {{6028, 0}, {6031, 1}};
// The item data runs 3, 1, 0, so position and mode differ. TonerEntry turns a mode back into its
// position and has to be changed together with this order.
const ListEntry kTonerModes[] = {{6028, 3}, {6883, 1}, {6032, 0}};
const ListEntry kImageModes[] = {{6028, 0}, {6031, 1}};

const int kDensityGroup[] = {1358, 1439, 1440, 1468, 1441, 1445, 1469};
const int kAdjustmentGroup[] = {1471, 1355, 1442, 1472, 1357, 1443, 1473, 1356, 1444};
// The seven controls of kDensityGroup plus the density list (1395) and its label (1437). A control
// added to that group belongs here too, or the colour lock will leave it open.
const int kLockedByColourLock[] = {1395, 1437, 1469, 1358, 1439, 1440, 1468, 1441, 1445};
// Without permission: the page's list and every control of its own that edits a setting.
const int kNoPermission[] = {1015, 1043, 1047, 1044, 1025, 1064, 1443, 1463, 1464, 1465, 1388, 1389, 1393,
                             1395, 1358, 1356, 1355, 1357, 1444, 1442};

void EnableItem(HWND hDlg, int id, bool on) { EnableWindow(GetDlgItem(hDlg, id), on ? TRUE : FALSE); }
void ShowItem(HWND hDlg, int id, bool show) { ShowWindow(GetDlgItem(hDlg, id), show ? SW_SHOW : SW_HIDE); }
template <size_t N>
void EnableAll(HWND hDlg, const int (&ids)[N], bool on) {
  for (int id : ids) EnableItem(hDlg, id, on);
}
bool Checked(HWND hDlg, int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED; }

// Position of a toner mode in kTonerModes: mode 3 gives 0, mode 1 gives 1, mode 0 gives 2. Another
// mode gives -1, which makes CB_SETCURSEL clear the selection.
int TonerEntry(int mode) { return mode == 0 ? 2 : mode == 1 ? 1 : mode == 3 ? 0 : -1; }
bool Locked(const OEMDEV* oem) { return oem->ColourLockFlag == 1; }

void SelectPosition(const DlgItem& list, int position) {
  SendMessageW(list.control, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

// The colour-match box and the sample button are locked while grayscale or black text is on.
void LockMatch(ColourPageController* c, bool locked) {
  EnableItem(c->page, IDC_MATCH, !locked);
  EnableItem(c->page, IDC_SAMPLE, !locked);
  ShowItem(c->page, IDC_ICON_MATCH, locked);
}

// Sliders and number boxes show the same three settings, so both are written together. The cast to
// SHORT lets a stored WORD with its top bit set count as negative.
void ShowAdjustments(ColourPageController* c, const OEMDEV* oem) {
  c->bright.SetPos(static_cast<SHORT>(oem->sRGBBright));
  c->contrast.SetPos(static_cast<SHORT>(oem->sRGBContrast));
  c->saturation.SetPos(static_cast<SHORT>(oem->sRGBSaturation));
  c->brightBox.SetValue(static_cast<SHORT>(oem->sRGBBright));
  c->contrastBox.SetValue(static_cast<SHORT>(oem->sRGBContrast));
  c->saturationBox.SetValue(static_cast<SHORT>(oem->sRGBSaturation));
}

// Brings the whole page in line with the settings. It writes no setting, so it can be called again
// whenever they may have changed.
void RefreshColourPage(ColourPageController* c, UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  HWND p = c->page;
  SelectPosition(c->densityModeList, static_cast<SHORT>(oem->sDensityMode));
  // A negative level leaves the slider where it is. On first opening that is the middle position 2
  // set by InitColourPage.
  if (static_cast<SHORT>(oem->Thickness) >= 0) c->density.SetPos(static_cast<SHORT>(oem->Thickness));
  SelectPosition(c->tonerList, TonerEntry(oem->TonerSavingMode));
  // The level can be moved only in manual density without toner saving: TonerSavingMode 0 with
  // sDensityMode 1 opens the group, while TonerSavingMode 1 closes it whatever the density mode.
  EnableAll(p, kDensityGroup, oem->TonerSavingMode != 1 && oem->sDensityMode == 1);
  SelectPosition(c->imageModeList, static_cast<SHORT>(oem->sRGB));
  ShowAdjustments(c, oem);
  // Asks the list for its selection, not the setting, so the list must already be filled. Without
  // a selection the answer is -1 and the adjustments stay disabled.
  EnableAll(p, kAdjustmentGroup, SendMessageW(c->imageModeList.control, CB_GETCURSEL, 0, 0) == 1);
  CheckDlgButton(p, IDC_BLACK_TEXT, oem->BlackText ? BST_CHECKED : BST_UNCHECKED);
  // Any dmColor other than DMCOLOR_COLOR ticks the grayscale box, not just DMCOLOR_MONOCHROME.
  CheckDlgButton(p, IDC_GREY, ctx->publicSettings->dmColor != DMCOLOR_COLOR ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(p, IDC_MATCH, static_cast<SHORT>(oem->ColourMatchOn) > 0 ? BST_CHECKED : BST_UNCHECKED);
  const bool locked = Locked(oem);
  EnableItem(p, IDC_GREY, !locked);
  ShowItem(p, IDC_ICON_GREY, locked);
  EnableItem(p, IDC_COLOUR, !locked);
  ShowItem(p, IDC_ICON_COLOUR, locked);
  if (locked) {
    // Has to follow the density rule above, which may just have enabled some of these controls.
    EnableAll(p, kLockedByColourLock, false);
  } else {
    // The density list follows one rule everywhere: open unless toner saving is on.
    EnableItem(p, IDC_DENSITY_MODE, oem->TonerSavingMode != 1);
    EnableItem(p, IDC_DENSITY_LABEL, oem->TonerSavingMode != 1);
  }
  // Reads the boxes back, so both must have been set from the settings by now.
  LockMatch(c, Checked(p, IDC_GREY) || Checked(p, IDC_BLACK_TEXT));
  // Stays last: an enabling step placed after it would reopen a control for a user without
  // permission.
  if (ctx->readOnly) EnableAll(p, kNoPermission, false);
}

// Prepares the page once. The texts are set before the checks, so the page is still labelled when
// the controller or a settings block is missing and the rest is skipped.
void InitColourPage(HWND hDlg, UiContext* ctx) {
  SetDialogTexts(hDlg, ContextLanguageLibrary(ctx), 1079, kTexts, ARRAYSIZE(kTexts));
  ColourPageController* c = GetColourPageController();
  if (!c || !ctx || !ctx->publicSettings || !ctx->privateSettings) return;
  OEMDEV* oem = ctx->privateSettings;
  c->page = hDlg;
  c->density.Attach(hDlg, IDC_DENSITY);
  c->colourBox.Attach(hDlg, IDC_COLOUR);
  c->blackTextBox.Attach(hDlg, IDC_BLACK_TEXT);
  c->greyBox.Attach(hDlg, IDC_GREY);
  c->matchBox.Attach(hDlg, IDC_MATCH);
  c->imageModeList.Attach(hDlg, IDC_IMAGE_MODE);
  c->bright.Attach(hDlg, IDC_BRIGHT);
  c->contrast.Attach(hDlg, IDC_CONTRAST);
  c->saturation.Attach(hDlg, IDC_SATURATION);
  c->brightBox.Attach(hDlg, IDC_BRIGHT_BOX);
  c->contrastBox.Attach(hDlg, IDC_CONTRAST_BOX);
  c->saturationBox.Attach(hDlg, IDC_SATURATION_BOX);
  c->printModeList.Attach(hDlg, IDC_PRINT_MODE);
  c->densityModeList.Attach(hDlg, IDC_DENSITY_MODE);
  c->tonerList.Attach(hDlg, IDC_TONER);
  // These controls are hidden for good, yet IDC_COLOUR is still attached, and RefreshColourPage
  // still enables or disables it.
  for (int id : {static_cast<int>(IDC_COLOUR), 1387, static_cast<int>(IDC_PRINT_MODE), 1474}) ShowItem(hDlg, id, false);
  SetInfoIcon(hDlg, IDC_ICON_GREY, ContextLanguageLibrary(ctx));
  SetInfoIcon(hDlg, IDC_ICON_MATCH, ContextLanguageLibrary(ctx));
  SetInfoIcon(hDlg, IDC_ICON_COLOUR, ContextLanguageLibrary(ctx));
  c->tipGrey = CreateControlTooltip(hDlg, IDC_ICON_GREY);
  c->tipMatch = CreateControlTooltip(hDlg, IDC_ICON_MATCH);
  c->tipColour = CreateControlTooltip(hDlg, IDC_ICON_COLOUR);
  // Five steps, 0 to 4. The range comes before the position because a trackbar clamps a position
  // to its current range.
  c->density.SetRange(0, 4);
  c->density.SetPos(2);
  ComboFillFromIdTable(hDlg, IDC_DENSITY_MODE, ARRAYSIZE(kDensityModes), kDensityModes, static_cast<SHORT>(oem->sDensityMode));
  RefreshColourPage(c, ctx);
  ComboFillFromIdTable(hDlg, IDC_TONER, ARRAYSIZE(kTonerModes), kTonerModes, TonerEntry(oem->TonerSavingMode));
  ComboFillFromIdTable(hDlg, IDC_IMAGE_MODE, ARRAYSIZE(kImageModes), kImageModes, static_cast<SHORT>(oem->sRGB));
  for (SliderControl* s : {&c->bright, &c->contrast, &c->saturation}) s->SetRange(1, 5);
  // The refresh above placed these sliders before their range was 1 to 5, so the positions are
  // written again.
  ShowAdjustments(c, oem);
  // The list is hidden but still in use: its selection decides in RefreshColourPage whether the
  // adjustment group is enabled.
  ShowItem(hDlg, IDC_IMAGE_MODE, false);
  // The first refresh ran before the toner and image lists were filled, so their selections and
  // the locks that follow from them are settled only now.
  RefreshColourPage(c, ctx);
}

// Handles the grayscale and the black text box, which both rule out colour matching. The box has
// already changed its tick, so its new state is read and stored.
void OnColourLockingBox(ColourPageController* c, UiContext* ctx, int id) {
  OEMDEV* oem = ctx->privateSettings;
  HWND p = c->page;
  const bool on = Checked(p, id);
  if (id == IDC_GREY) ctx->publicSettings->dmColor = on ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  else oem->BlackText = on ? 1 : 0;
  if (on) {
    std::memset(oem->Reserved5112, 0, sizeof oem->Reserved5112);
    // CheckDlgButton sends no click notification, so the IDC_MATCH case of OnCommand does not run
    // and ColourMatchOn has to be cleared by hand.
    CheckDlgButton(p, IDC_MATCH, BST_UNCHECKED);
    oem->ColourMatchOn = 0;
    LockMatch(c, true);
  } else {
    // The match controls open again only if the other box is clear too. With both ticked, clearing
    // grayscale leaves them locked because of black text. The match option itself stays off until
    // the user ticks it again.
    LockMatch(c, Checked(p, id == IDC_GREY ? IDC_BLACK_TEXT : IDC_GREY));
  }
  MarkSettingsCustom(ctx);
  NotifySheetChanged(p);
}

// Returns the item data of the selected entry and its position through the second parameter.
// Without a selection both are negative, which the callers test before they store anything.
LONG_PTR SelectedValue(const DlgItem& list, LRESULT* position) {
  *position = SendMessageW(list.control, CB_GETCURSEL, 0, 0);
  return *position < 0 ? -1 : SendMessageW(list.control, CB_GETITEMDATA, static_cast<WPARAM>(*position), 0);
}

void OnTonerSavingChanged(ColourPageController* c, UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  LRESULT position;
  const LONG_PTR value = SelectedValue(c->tonerList, &position);
  // Picking the entry that is already set ends here, so it does not mark the sheet as changed.
  if (value < 0 || value == oem->TonerSavingMode) return;
  oem->TonerSavingMode = static_cast<WORD>(value);
  HWND p = c->page;
  if (value == 1) {
    // Toner saving forces density mode 0 and overwrites the user's choice. Leaving toner saving
    // does not bring mode 1 back: the density list opens, but the level stays disabled until
    // manual is picked again.
    oem->sDensityMode = 0;
    EnableAll(p, kDensityGroup, false);
    EnableItem(p, IDC_DENSITY_MODE, false);
    EnableItem(p, IDC_DENSITY_LABEL, false);
    SelectPosition(c->densityModeList, 0);
    MarkSettingsCustom(ctx);
  } else if (!Locked(oem)) {
    // Mode 1 can still be set here when the change was between the two toner entries other than 1,
    // for instance from 3 to 0.
    if (oem->sDensityMode == 1) EnableAll(p, kDensityGroup, true);
    EnableItem(p, IDC_DENSITY_MODE, true);
    EnableItem(p, IDC_DENSITY_LABEL, true);
  }
  NotifySheetChanged(p);
}

void OnDensityModeChanged(ColourPageController* c, UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  LRESULT position;
  const LONG_PTR value = SelectedValue(c->densityModeList, &position);
  // Compares a position with a stored mode, which works because position and item data agree in
  // kDensityModes.
  if (position < 0 || oem->sDensityMode == position) return;
  oem->sDensityMode = static_cast<WORD>(value);
  EnableAll(c->page, kDensityGroup, value == 1 && !Locked(oem));
  NotifySheetChanged(c->page);
  MarkSettingsCustom(ctx);
}

void ColourPageDefaults(ColourPageController* c, UiContext* ctx) {
  OEMDEV* o = ctx->privateSettings;
  bool changed = false;
  // The |= form calls ResetSetting on each line even after changed has become true. A chain of ||
  // would stop at the first field that changed and leave the later ones alone.
  changed |= ResetSetting(o->BlackText, 0);
  changed |= ResetSetting(o->sRGBBright, 3);
  changed |= ResetSetting(o->sRGBContrast, 3);
  changed |= ResetSetting(o->sRGBSaturation, 3);
  changed |= ResetSetting(o->sRGB, 1);
  changed |= ResetSetting(o->Thickness, 2);
  changed |= ResetSetting(o->TonerSavingMode, 0);
  changed |= ResetSetting(o->sDensityMode, 0);
  changed |= ResetSetting(o->sBlance, 1);
  changed |= ResetSetting(o->sBlCyan, 3);
  changed |= ResetSetting(o->sBlMagenta, 3);
  changed |= ResetSetting(o->sBlYellow, 3);
  changed |= ResetSetting(o->sBlBlack, 3);
  changed |= ResetSetting(o->ColourMatchOn, 0);
  changed |= ResetSetting(o->ColourMatchScreenColour, 255);
  changed |= ResetSetting(o->ColourMatchSpareColour, 255);
  changed |= ResetSetting(o->ColourMatchPatchColour, 255);
  changed |= ResetSetting(o->ColourMatchPatch, 60);
  changed |= ResetSetting(ctx->publicSettings->dmColor, DMCOLOR_COLOR);
  if (changed) {
    ShowAdjustments(c, o);
    SelectPosition(c->imageModeList, static_cast<SHORT>(o->sRGB));
    RefreshColourPage(c, ctx);
  }
  SetFocus(GetDlgItem(c->page, IDC_DEFAULTS));
}

void OpenColourDialog(ColourPageController* c, UiContext* ctx, int templateId, DLGPROC proc) {
  // The parameters can live on the stack because DialogBoxParamW is modal and returns only after
  // the dialog has gone.
  ColourDialogParams params{0, ctx};
  DialogBoxParamW(ctx->resourceLibrary, MAKEINTRESOURCEW(templateId), c->page, proc, reinterpret_cast<LPARAM>(&params));
  // By OK or Cancel, and also when the dialog could not be opened.
  NotifySheetChanged(c->page);
}

void OnCommand(ColourPageController* c, UiContext* ctx, int id, int code) {
  switch (id) {
    case IDC_GREY:
    case IDC_BLACK_TEXT: OnColourLockingBox(c, ctx, id); break;
    case IDC_MATCH:
      ctx->privateSettings->ColourMatchOn = Checked(c->page, IDC_MATCH) ? 1 : 0;
      MarkSettingsCustom(ctx);
      NotifySheetChanged(c->page);
      break;
    // Combo boxes also send notifications for opening, closing and focus, so only a changed
    // selection is let through.
    case IDC_TONER: if (code == CBN_SELCHANGE) OnTonerSavingChanged(c, ctx); break;
    case IDC_DENSITY_MODE: if (code == CBN_SELCHANGE) OnDensityModeChanged(c, ctx); break;
    case IDC_DEFAULTS: ColourPageDefaults(c, ctx); break;
    case IDC_BALANCE: OpenColourDialog(c, ctx, 1070, ColourBalanceProc); break;
    case IDC_SAMPLE: OpenColourDialog(c, ctx, 1137, ColourSampleProc); break;
    default: break;
  }
}

// Takes the sender's window to tell the sliders apart. Messages from other scroll sources are
// ignored.
void OnScroll(ColourPageController* c, UiContext* ctx, HWND from, int code, int position) {
  OEMDEV* oem = ctx->privateSettings;
  if (from == c->density.control) {
    if (code < 0 || code > 10) return;
    // Only the two thumb codes carry a position in the scroll message. For arrow keys, page steps
    // and the end of tracking the slider itself has to be asked.
    if (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) {
      if (oem->Thickness != position) oem->Thickness = static_cast<WORD>(position);
    } else {
      oem->Thickness = static_cast<WORD>(SendMessageW(from, TBM_GETPOS, 0, 0));
    }
    NotifySheetChanged(c->page);
    return;
  }
  if (from != c->bright.control && from != c->contrast.control && from != c->saturation.control) return;
  // All three values are read whichever slider moved, so settings and number boxes cannot drift
  // apart.
  oem->sRGBBright = static_cast<WORD>(SendMessageW(c->bright.control, TBM_GETPOS, 0, 0));
  oem->sRGBContrast = static_cast<WORD>(SendMessageW(c->contrast.control, TBM_GETPOS, 0, 0));
  oem->sRGBSaturation = static_cast<WORD>(SendMessageW(c->saturation.control, TBM_GETPOS, 0, 0));
  c->brightBox.SetValue(oem->sRGBBright);
  c->contrastBox.SetValue(oem->sRGBContrast);
  c->saturationBox.SetValue(oem->sRGBSaturation);
  NotifySheetChanged(c->page);
}

void TooltipText(ColourPageController* c, UiContext* ctx, NMTTDISPINFOW* info) {
  // Set first so that each early return below leaves a valid pointer in the structure.
  info->lpszText = const_cast<LPWSTR>(u"");
  const OEMDEV* oem = ctx->privateSettings;
  int id = 0;
  if (info->hdr.hwndFrom == c->tipGrey || info->hdr.hwndFrom == c->tipColour) {
    if (oem->ColourLockFlag == 1) id = info->hdr.hwndFrom == c->tipGrey ? 6795 : 6879;
  } else if (info->hdr.hwndFrom == c->tipMatch) {
    if (oem->BlackText == 1) id = 6794;
    // Comes after the black text test on purpose: with both on, 6793 replaces 6794 and the tip
    // gives grayscale as the reason.
    if (ctx->publicSettings->dmColor == DMCOLOR_MONOCHROME) id = 6793;
  } else {
    return;
  }
  if (!id) return;
  // The text is loaded into the controller because the tool tip reads it after this function has
  // returned. A local buffer would be gone by then.
  LoadResString(ProcessLanguageLibrary(), static_cast<UINT>(id), c->tipText, ARRAYSIZE(c->tipText));
  info->lpszText = c->tipText;
}

}  // namespace

// May return NULL when memory runs out, so InitColourPage tests the result before using it.
ColourPageController* GetColourPageController() { return GetThreadController<ColourPageController>(PAGE_SLOT_COLOUR); }

namespace {

// Refreshes only when the marker shows that another page was active, since that page may have
// changed the shared settings. A marker shared with another page would suppress a refresh that is
// needed.
void OnSetActive(ColourPageController* c, HWND, UiContext* ctx) {
  if (ctx->activePage == COLOUR_PAGE_MARKER) return;
  RefreshColourPage(c, ctx);
  ctx->activePage = COLOUR_PAGE_MARKER;
}

// Repeats the read-only lock when the page is shown, as OnSetActive may have returned without a
// refresh.
void OnShow(ColourPageController*, HWND hDlg, UiContext* ctx) {
  if (ctx->readOnly) EnableAll(hDlg, kNoPermission, false);
}

void RefreshTips(ColourPageController* c, HWND hDlg) {
  RefreshControlTooltip(hDlg, c->tipGrey, IDC_ICON_GREY);
  RefreshControlTooltip(hDlg, c->tipMatch, IDC_ICON_MATCH);
  RefreshControlTooltip(hDlg, c->tipColour, IDC_ICON_COLOUR);
}

// Built once at start-up. The skeleton calls the page only through these pointers, so a new
// handler has no effect until it is entered here.
const PageSkeleton<ColourPageController> kPage = [] {
  PageSkeleton<ColourPageController> p;
  p.controller = GetColourPageController;
  p.helpTopic = 520;
  p.help = kHelp, p.helpCount = ARRAYSIZE(kHelp);
  p.init = InitColourPage;
  p.show = OnShow;
  p.setActive = OnSetActive;
  p.tooltip = TooltipText;
  p.command = OnCommand;
  p.scroll = OnScroll;
  p.refreshTips = RefreshTips;
  return p;
}();

}  // namespace

INT_PTR CALLBACK ColourPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return RunPageSkeleton(kPage, hDlg, msg, wParam, lParam);
}
