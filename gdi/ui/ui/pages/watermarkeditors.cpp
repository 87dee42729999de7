// The dialogs of the Watermark page: the text watermark editor with its stamp elements dialog,
// and the bitmap watermark editor. Each editor works on a copy of a watermark record, previews
// it, and on OK stores it in the user's watermark store and copies it into the working settings;
// Cancel changes nothing.
#include <commctrl.h>
#include <strsafe.h>

#include <cstring>
#include <string>

#include "langres.h"
#include "pagehelpers.h"
#include "portinfo.h"
#include "settingsstore.h"
#include "uicontext.h"
#include "watermark.h"
#include "watermarklist.h"
#include "watermarkpage.h"

namespace {

// ---- shared by the editors ----------------------------------------------------------------------

std::u16string FieldText(const WCHAR* field, size_t cch) {
  // Stops at the first zero or after cch characters, so a field filled to its last character with
  // no terminator can still be read.
  size_t n = 0;
  while (n < cch && field[n]) ++n;
  return std::u16string(field, n);
}
template <size_t N>
std::u16string FieldText(const WCHAR (&field)[N]) {
  return FieldText(field, N);
}
// Copies at most max characters of text into a record's field, the rest zero.
template <size_t N>
void SetField(WCHAR (&field)[N], const std::u16string& text, size_t max) {
  // The whole field is cleared first, so nothing of a longer earlier text stays behind the new one
  // and the copied text ends in a zero.
  std::memset(field, 0, sizeof field);
  const size_t n = text.size() < max ? text.size() : max;
  // Whatever max says, at most N - 1 characters are copied. A max equal to N therefore stores N -
  // 1 of them, and the last character keeps the zero from the memset.
  std::memcpy(field, text.data(), (n < N ? n : N - 1) * sizeof(WCHAR));
}

std::u16string WindowText(HWND window) {
  // Holds 519 characters and the terminator; GetWindowTextW cuts anything longer.
  WCHAR text[520] = {};
  GetWindowTextW(window, text, ARRAYSIZE(text));
  return text;
}
std::u16string Trimmed(std::u16string text) {
  // The text passes through a fixed buffer, so anything past 519 characters is dropped before the
  // blanks are trimmed.
  WCHAR buffer[520] = {};
  StringCchCopyNW(buffer, ARRAYSIZE(buffer), text.c_str(), text.size());
  return TrimBlanks(buffer);
}

void EnableItem(HWND hDlg, int id, bool on) { EnableWindow(GetDlgItem(hDlg, id), on ? TRUE : FALSE); }
void ShowItem(HWND hDlg, int id, bool show) { ShowWindow(GetDlgItem(hDlg, id), show ? SW_SHOW : SW_HIDE); }
bool Checked(HWND hDlg, int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED; }

bool PortraitOrUnreadable(UiContext* ctx) {
  SHORT orientation = 0;
  // A missing context and a failed read both count as portrait; landscape needs a successful read
  // of exactly DMORIENT_LANDSCAPE. This is what lets ChoosePreview give a usable id without a
  // context.
  return !ctx || FAILED(GetPublicField(ctx, DM_ORIENTATION, &orientation)) || orientation != DMORIENT_LANDSCAPE;
}

// Shows the preview of the job's orientation; the id of the one in use.
int ChoosePreview(HWND hDlg, UiContext* ctx) {
  // The dialog template holds one preview control for each orientation and one of them is hidden
  // here. The editors keep the returned id, because both the repaint request and the WM_DRAWITEM
  // test must name the control that is visible.
  if (PortraitOrUnreadable(ctx)) {
    ShowItem(hDlg, 1193, true);
    ShowItem(hDlg, 1350, false);
    EnableItem(hDlg, 1350, false);
    return 1193;
  }
  ShowItem(hDlg, 1193, false);
  ShowItem(hDlg, 1350, true);
  return 1350;
}

// The editors' small pictures of a watermark's parts: placed as the dialog places them, shown as
// drawn (their lettering stays readable in a mirrored dialog).
void DrawPlaceholder(HMODULE pictures, int bitmapId, const DRAWITEMSTRUCT* di) {
  const BitmapOrientationKept kept(di->hDC);
  DrawBitmapAtCorner(pictures, bitmapId, di);
}

void PaintPreview(UiContext* ctx, const WatermarkData& record, const DRAWITEMSTRUCT* di) {
  // Without a context the name stays empty and the preview is drawn as for a printer not set to
  // colour.
  WCHAR printer[260] = {};
  if (ctx) GetPrinterNameOf(ctx->printer, printer, ARRAYSIZE(printer));
  PaintWatermarkPreviewOn(di->hDC, di->rcItem, ctx && ctx->publicSettings->dmColor == DMCOLOR_COLOR, &record, printer);
}

std::u16string Decimal(int n) {
  WCHAR text[16];
  StringCchPrintfW(text, ARRAYSIZE(text), u"%d", n);
  return text;
}

// Both OK handlers ask this first: while poster printing is on they close the dialog without
// storing the watermark or touching the settings.
bool PosterOn(UiContext* ctx) { return ctx && ctx->privateSettings && ctx->privateSettings->PosterPrint != 0; }

// The editor's record into the working settings.
void CopyIntoSettings(UiContext* ctx, const WatermarkData& record) {
  // Does nothing when there are no private settings to write to. The OK handlers call it last,
  // after the store has been dealt with.
  if (ctx && ctx->privateSettings) ctx->privateSettings->Watermark = record;
}

int Box(HWND owner, UiContext* ctx, UINT textId, UINT flags) {
  return ShowMessageBoxIds(owner, ctx ? ctx->resourceLibrary : nullptr, 2000, textId, flags);
}

// ---- the text watermark editor ------------------------------------------------------------------

enum : int {
  // IDC_NAME and IDC_HELP also serve the bitmap editor, whose own enum further down adds just the
  // ids that differ. Changing either number here affects both dialogs.
  IDC_NAME = 1173,
  IDC_TEXT = 1218,
  IDC_FONT = 1009,
  IDC_SIZE = 1010,
  IDC_DARKNESS = 1393,
  IDC_ANGLE = 1228,
  IDC_ANGLE_SPIN = 1229,
  IDC_CENTRE = 1240,
  IDC_CUSTOM = 1125,
  IDC_OFFSET_X = 1237,
  IDC_OFFSET_X_SPIN = 1238,
  IDC_OFFSET_Y = 1239,
  IDC_OFFSET_Y_SPIN = 1245,
  IDC_BOLD = 1243,
  IDC_ITALIC = 1244,
  IDC_STAMP = 1482,
  IDC_ELEMENTS = 1387,
  IDC_HELP = 1112,
  STAMP_DIALOG = 1072,
};

const TextEntry kTextTexts[] = {{1153, 1153}, {1166, 1154}, {1220, 1156}, {1221, 1157}, {1219, 1226},
                                {1230, 1168}, {1214, 1229}, {IDOK, 1115},  {IDCANCEL, 1116}, {1112, 1041},
                                {1430, 1311}, {1431, 1312}, {1432, 1313}, {1240, 1314}, {1433, 1313},
                                {1125, 1315}, {1451, 1124}, {1482, 1238}, {1387, 1239}};
// The WM_HELP handler picks this table for a new watermark and kTextHelpEdit for an existing one.
// Both list the same controls, so a control added to one belongs in the other too.
const HelpEntry kTextHelpNew[] = {{1173, 1190}, {1218, 1191}, {1228, 1192}, {1240, 1193}, {1125, 1193}, {1237, 1193},
                                  {1239, 1193}, {1010, 1194}, {1243, 1194}, {1244, 1194}, {1009, 1194}, {1393, 1194}};
const HelpEntry kTextHelpEdit[] = {{1173, 5001}, {1218, 5002}, {1228, 5003}, {1240, 5004}, {1125, 5004}, {1237, 5004},
                                   {1239, 5004}, {1010, 5005}, {1243, 5005}, {1244, 5005}, {1009, 5005}, {1393, 5005}};
// Each entry gives the string id of the label and the size that goes into the record. The size
// travels as item data, so labels can be translated freely. The entry for 12 is not here, because
// FillSizeList adds it with a fixed label.
const ListEntry kSizes[] = {{243, 24}, {244, 36}, {245, 44}, {246, 54}, {247, 72},
                            {248, 88}, {249, 114}, {250, 140}, {251, 200}, {252, 288}};
// The longest name a text watermark gets: its text (28 characters at most) and "~n".
constexpr size_t kNameMax = 31;

// The open text editor's state beside its controller (one editor is open per thread at most).
struct TextEditorState {
  // Belongs to the caller and is kept as a pointer, so it has to outlive the dialog. Null is
  // tolerated: the helpers below then report no context and no editing.
  WatermarkEditorParams* params = nullptr;
  // The copy being edited. The controller's record pointer refers to this member, so edits land
  // here and reach the settings through CopyIntoSettings alone.
  WatermarkData working{};
  // The text to put back when the stamp is switched off while the text field is empty.
  std::u16string textBackup;
  // The last content of the name field that was not too long; OnNameChange falls back to it.
  std::u16string nameCheck;
  int preview = 1193;
  HFONT boldFont = nullptr, italicFont = nullptr;
  // True while InitTextEditor fills the controls. Setting a control's text raises EN_CHANGE, and
  // without this flag those notifications would be handled as typing and would rewrite the record
  // half way through the setup.
  bool initialising = false;
};
thread_local TextEditorState t_text;

UiContext* TextContext() { return t_text.params ? t_text.params->ctx : nullptr; }
bool TextEditing() { return t_text.params && t_text.params->edit; }
// Invalidates just the preview control in use; the drawing happens later, when WM_DRAWITEM reaches
// the dialog procedure and paints from the current record. A change to the record must therefore
// come before this call.
void TextPreview(TextWatermarkEditor* e) { InvalidateRect(GetDlgItem(e->dialog, t_text.preview), nullptr, TRUE); }

void FillSizeList(TextWatermarkEditor* e) {
  HWND list = e->sizeList.control;
  // The list was emptied one line earlier, so the first string added lands in row 0 and its item
  // data can be set there directly. Later rows use the index CB_ADDSTRING returns, which stays
  // right even if the list sorts its entries.
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"12"));
  SendMessageW(list, CB_SETITEMDATA, 0, 12);
  HMODULE library = TextContext() ? TextContext()->resourceLibrary : nullptr;
  for (const ListEntry& size : kSizes) {
    WCHAR text[32];
    LoadResString(library, static_cast<UINT>(size.stringId), text, ARRAYSIZE(text));
    const LRESULT row = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (row >= 0) SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(row), size.value);
  }
  HWND darkness = e->darknessList.control;
  SendMessageW(darkness, CB_RESETCONTENT, 0, 0);
  // Level and string id run in step: level 0 uses string 413 and level 4 uses string 417. The
  // level itself is kept as item data and goes into the record when the row is chosen.
  for (int level = 0; level <= 4; ++level) {
    WCHAR text[64];
    LoadResString(library, static_cast<UINT>(413 + level), text, ARRAYSIZE(text));
    const LRESULT row = SendMessageW(darkness, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (row >= 0) SendMessageW(darkness, CB_SETITEMDATA, static_cast<WPARAM>(row), level);
  }
}

void ShowRecord(TextWatermarkEditor* e) {
  const WatermarkData& wm = *e->record;
  // Position 5 stands for centred; any other value is shown as custom. SetPositionMode writes 5 or
  // 10 by the same rule.
  e->position.Select(wm.PageWMPosition == 5 ? IDC_CENTRE : IDC_CUSTOM);
  // The row is found by its item data, so the lists must already be filled. InitTextEditor calls
  // FillSizeList first for that reason.
  SendMessageW(e->sizeList.control, CB_SETCURSEL, static_cast<WPARAM>(e->sizeList.FindItemData(wm.PageWMSize)), 0);
  SendMessageW(e->darknessList.control, CB_SETCURSEL,
               static_cast<WPARAM>(e->darknessList.FindItemData(wm.PageWMDarkness)), 0);
  e->offsetX.SetValue(static_cast<int>(wm.PageWMOffsetX));
  e->offsetY.SetValue(static_cast<int>(wm.PageWMOffsetY));
}

void EnableOffsets(TextWatermarkEditor* e, bool on) {
  // The edit fields and their spin buttons go together, since a live spin button beside a disabled
  // field could still change the offset.
  for (int id : {IDC_OFFSET_X, IDC_OFFSET_Y, IDC_OFFSET_X_SPIN, IDC_OFFSET_Y_SPIN}) EnableItem(e->dialog, id, on);
}

void SetNameField(TextWatermarkEditor* e, const std::u16string& name) {
  SetWindowTextW(e->name.control, name.c_str());
}

void InitTextEditor(HWND hDlg, WatermarkEditorParams* params) {
  UiContext* ctx = params ? params->ctx : nullptr;
  const bool edit = params && params->edit;
  // Starts from a fresh state, so nothing of an earlier dialog on this thread shows through. The
  // object keeps its address, which is why the record pointer taken from it below stays good while
  // the dialog is open.
  t_text = TextEditorState{};
  t_text.params = params;
  t_text.initialising = true;
  WatermarkData& wm = t_text.working;
  if (edit && ctx && ctx->privateSettings) {
    wm = ctx->privateSettings->Watermark;
  } else {
    // A new watermark starts from a built-in one as its template. The index set here is
    // provisional and is replaced by NextWatermarkIndex once the controller is at hand.
    GetBuiltInWatermark(ctx ? ctx->resourceLibrary : nullptr, 4, &wm);
    wm.PageWMIndex = 1;
  }
  // Records with an index below 4 are the built-in ones. They get a title of their own and,
  // further down, a dialog in which the fields are disabled.
  const bool builtIn = edit && wm.PageWMIndex < 4;
  SetDialogTexts(hDlg, ContextLanguageLibrary(ctx), !edit ? 1119 : builtIn ? 1125 : 1120, kTextTexts, ARRAYSIZE(kTextTexts));
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(params));

  TextWatermarkEditor* e = TextWatermarkEditor_Get();
  // Without a controller the initialising flag stays set, so the dialog procedure passes no
  // command on to the editor code.
  if (!e) return;
  e->record = &wm;
  e->isNew = edit ? 0 : 1;
  e->dialog = hDlg;
  if (!edit) wm.PageWMIndex = static_cast<WORD>(NextWatermarkIndex());
  e->offsetX.Attach(hDlg, IDC_OFFSET_X);
  e->offsetY.Attach(hDlg, IDC_OFFSET_Y);
  for (IntegerEdit* offset : {&e->offsetX, &e->offsetY}) {
    // The bounds lie a little outside 0 and 100, so that both whole numbers fall strictly inside
    // the range and rounding in a float comparison cannot shut them out.
    offset->SetRange(-0.001f, 100.001f);
    offset->maxLength = 3;
    offset->decimals = 0;
  }
  e->angle.Attach(hDlg, IDC_ANGLE);
  e->angle.isSigned = true;
  e->angle.SetRange(-90.0001f, 90.0001f);
  // Three characters are enough for the longest angle, "-90".
  e->angle.maxLength = 3;
  e->angle.decimals = 0;
  e->offsetXSpin.Attach(hDlg, IDC_OFFSET_X_SPIN);
  e->offsetXSpin.Bind(&e->offsetX);
  e->offsetYSpin.Attach(hDlg, IDC_OFFSET_Y_SPIN);
  e->offsetYSpin.Bind(&e->offsetY);
  e->angleSpin.Bind(&e->angle);
  e->name.Attach(hDlg, IDC_NAME);
  e->name.maxLength = 32;
  // The name is derived from the text, so its field is for display. It stays disabled for new and
  // existing watermarks alike; the enabling loop further down leaves it out.
  EnableItem(hDlg, IDC_NAME, false);
  e->text.Attach(hDlg, IDC_TEXT);
  e->text.maxLength = 60;
  e->sizeList.Attach(hDlg, IDC_SIZE);
  e->darknessList.Attach(hDlg, IDC_DARKNESS);
  e->centre.Attach(hDlg, IDC_CENTRE);
  // The controller is fetched for the thread, not built here, so the member lists are emptied
  // before they are filled. Otherwise members added at an earlier opening could pile up.
  e->centre.members.clear();
  e->custom.Attach(hDlg, IDC_CUSTOM);
  e->custom.members.clear();
  // The offsets and their spin buttons belong to the custom choice and not to the centred one,
  // which fixes both offsets at 50.
  for (DlgItem* member : {static_cast<DlgItem*>(&e->offsetX), static_cast<DlgItem*>(&e->offsetY),
                          static_cast<DlgItem*>(&e->offsetXSpin), static_cast<DlgItem*>(&e->offsetYSpin)})
    e->custom.AddMember(member);
  e->position.Attach(hDlg, IDC_CENTRE);
  e->position.members.clear();
  e->position.AddMember(&e->custom);
  e->position.AddMember(&e->centre);
  // For a combo box a limit of zero means the largest length it allows, not that no text fits.
  SendMessageW(e->sizeList.control, CB_LIMITTEXT, 0, 0);
  SendMessageW(e->darknessList.control, CB_LIMITTEXT, 0, 0);
  FillSizeList(e);
  ShowRecord(e);

  t_text.preview = ChoosePreview(hDlg, ctx);
  // EM_LIMITTEXT restrains typing but not SetWindowTextW, so the editor can still show a name with
  // a suffix: 28 characters and "~31" make 31, which is kNameMax.
  SendMessageW(e->name.control, EM_LIMITTEXT, 28, 0);
  SetNameField(e, FieldText(wm.PageWMName));
  t_text.nameCheck = FieldText(wm.PageWMName);
  SendMessageW(e->text.control, EM_LIMITTEXT, 28, 0);
  SetWindowTextW(e->text.control, FieldText(wm.PageWMText).c_str());
  t_text.textBackup = FieldText(wm.PageWMText).substr(0, 27);
  FillWatermarkFontList(hDlg, wm.PageWMTypeface);

  SendMessageW(e->angle.control, EM_LIMITTEXT, 3, 0);
  SetDlgItemInt(hDlg, IDC_ANGLE, static_cast<UINT>(static_cast<int>(wm.PageWMAngle)), TRUE);
  // UDM_SETRANGE takes the upper limit in the low word and the lower limit in the high word, hence
  // 90 before -90.
  SendDlgItemMessageW(hDlg, IDC_ANGLE_SPIN, UDM_SETRANGE, 0, MAKELPARAM(90, -90));
  SendDlgItemMessageW(hDlg, IDC_ANGLE_SPIN, UDM_SETPOS, 0, MAKELPARAM(wm.PageWMAngle, 0));

  const bool custom = wm.PageWMPosition != 5;
  CheckDlgButton(hDlg, IDC_CUSTOM, custom ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hDlg, IDC_CENTRE, custom ? BST_UNCHECKED : BST_CHECKED);
  EnableOffsets(e, custom);
  CheckDlgButton(hDlg, IDC_BOLD, wm.PageWMBold ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hDlg, IDC_ITALIC, wm.PageWMItalic ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hDlg, IDC_STAMP, wm.PageWMStamp ? BST_CHECKED : BST_UNCHECKED);
  EnableItem(hDlg, IDC_ELEMENTS, wm.PageWMStamp != 0);
  SetFocus(e->text.control);

  // This block has to come after the lines above, which enable the offsets and the elements button
  // from the record. Run earlier, its disabling would be undone for a custom position or an active
  // stamp.
  if (builtIn) {
    // A built-in watermark is only viewed.
    for (int id : {IDC_NAME, IDC_TEXT, IDC_ANGLE, IDC_ANGLE_SPIN, IDC_CENTRE, IDC_BOLD, IDC_ITALIC, IDC_STAMP,
                   IDC_ELEMENTS, IDC_CUSTOM, IDC_FONT, IDC_SIZE, IDC_DARKNESS, IDC_OFFSET_X, IDC_OFFSET_Y,
                   IDC_OFFSET_X_SPIN, IDC_OFFSET_Y_SPIN})
      EnableItem(hDlg, id, false);
    SendMessageW(e->text.control, EM_SETREADONLY, TRUE, 0);
  } else {
    SendMessageW(e->text.control, EM_SETREADONLY, FALSE, 0);
    // The offsets and the elements button are missing from this list on purpose: their state
    // depends on the position and the stamp switch and was set above. Adding them would enable
    // them for a centred or unstamped watermark.
    for (int id : {IDC_TEXT, IDC_ANGLE, IDC_ANGLE_SPIN, IDC_CENTRE, IDC_BOLD, IDC_ITALIC, IDC_STAMP, IDC_CUSTOM,
                   IDC_FONT, IDC_SIZE, IDC_DARKNESS})
      EnableItem(hDlg, id, true);
  }
  SendMessageW(e->text.control, EM_SETSEL, 0, -1);
  // OK needs a text or a stamp element.
  const bool anyElement = wm.PageWMStampDate || wm.PageWMStampTime || wm.PageWMStampPageNumber ||
                          wm.PageWMStampPrinter || wm.PageWMStampComputer || wm.PageWMStampUser;
  // Blanks do not count as text. A watermark with an empty text is still acceptable when the stamp
  // is on and at least one element is chosen.
  EnableItem(hDlg, IDOK, !Trimmed(FieldText(wm.PageWMText)).empty() || (wm.PageWMStamp && anyElement));

  HWND bold = GetDlgItem(hDlg, IDC_BOLD);
  HDC dc = GetDC(bold);
  // A negative height asks CreateFontW for the character height without internal leading. At 96
  // dots per inch this gives -1152 / 88, cut to -13.
  const int height = -(12 * GetDeviceCaps(dc, LOGPIXELSY)) / 88;
  ReleaseDC(bold, dc);
  // Both fonts are bold, and the second is italic as well. WM_SETFONT does not hand the font over
  // to the control, so the handles are kept in the state and deleted on WM_DESTROY.
  for (bool italic : {false, true}) {
    HFONT font = CreateFontW(height, 0, 0, 0, FW_BOLD, italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_ROMAN, u"MS Shell Dlg(8)");
    (italic ? t_text.italicFont : t_text.boldFont) = font;
    SendDlgItemMessageW(hDlg, italic ? IDC_ITALIC : IDC_BOLD, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  // From here on the dialog procedure treats notifications as the user's doing.
  t_text.initialising = false;
}

std::u16string UniqueName(TextWatermarkEditor* e, const std::u16string& text) {
  // A watermark that is not new counts as edited, which lets it keep its own name and index when
  // names are compared.
  return MakeUniqueWatermarkName(*e->record, !e->isNew, text);
}

void OnTextChange(TextWatermarkEditor* e) {
  WCHAR buffer[261];
  const std::u16string text = e->text.GetText(buffer) > 0 ? std::u16string(buffer) : std::u16string();
  // With an empty field OK is disabled and the record is left alone, so the text and name in it
  // are still those of the last text that was not empty.
  if (text.empty()) {
    EnableItem(e->dialog, IDOK, false);
    return;
  }
  EnableItem(e->dialog, IDOK, true);
  SetField(e->record->PageWMText, text, 64);
  const std::u16string name = UniqueName(e, text);
  SetField(e->record->PageWMName, name, 32);
  // Setting the field raises EN_CHANGE for the name control, so OnNameChange runs inside this call
  // and remembers the new name. The record must already hold the name by then.
  SetNameField(e, name);
  TextPreview(e);
}

void CommitText(TextWatermarkEditor* e) {
  // With the focus on Cancel nothing is checked. Otherwise an empty text would pull the focus back
  // into the field just as the user is leaving the dialog.
  if (GetFocus() == GetDlgItem(e->dialog, IDCANCEL)) return;
  WCHAR buffer[261];
  const std::u16string text = e->text.GetText(buffer) > 0 ? std::u16string(buffer) : std::u16string();
  if (text.empty()) {
    SetFocus(e->text.control);
    return;
  }
  if (e->text.Validate() != 1) return;
  SetField(e->record->PageWMText, text, 63);
  const std::u16string name = UniqueName(e, text);
  SetField(e->record->PageWMName, name, kNameMax);
  // The field shows the name the record stores, which is the one OK checks.
  SetNameField(e, FieldText(e->record->PageWMName));
  TextPreview(e);
}

// The name field follows the record; a text longer than any name the editor makes takes back the
// last one that fitted. Counted in characters: the record keeps characters, whatever their 8-bit
// form.
void OnNameChange(TextWatermarkEditor* e) {
  // Putting the saved name back raises EN_CHANGE again. That inner call ends in the else branch as
  // long as the saved name has no more than 31 characters, so the exchange does not go round in
  // circles.
  const std::u16string text = WindowText(e->name.control);
  if (text.size() > kNameMax) SetNameField(e, t_text.nameCheck);
  else t_text.nameCheck = text;
}

void CommitName(TextWatermarkEditor* e) {
  // Runs when the name field loses the focus; a name that fails validation leaves the one in the
  // record unchanged.
  if (e->name.Validate() != 1) return;
  WCHAR buffer[261];
  e->name.GetText(buffer);
  SetField(e->record->PageWMName, buffer, kNameMax);
}

int ReadWhole(IntegerEdit& edit, bool* ok) {
  // Unreadable input comes back as 0, the same as a typed zero. The ok flag is what tells the two
  // apart.
  WCHAR text[261] = {};
  GetWindowTextW(edit.control, text, 261);
  int v = 0;
  *ok = edit.GetValue(&v, text) > 0;
  return *ok ? v : 0;
}

void SetPositionMode(TextWatermarkEditor* e, int id) {
  WatermarkData& wm = *e->record;
  e->position.Select(id);
  // Centring overwrites both offsets with 50, in the record and in the fields. Going back to
  // custom starts from the offsets in the record, so after centring it begins at 50 and 50 and not
  // at the values used before.
  if (id == IDC_CENTRE) {
    wm.PageWMPosition = 5;
    wm.PageWMOffsetX = wm.PageWMOffsetY = 50;
    e->offsetX.SetValue(50);
    e->offsetY.SetValue(50);
    EnableOffsets(e, false);
  } else {
    wm.PageWMPosition = 10;
    e->offsetX.SetValue(static_cast<int>(wm.PageWMOffsetX));
    e->offsetY.SetValue(static_cast<int>(wm.PageWMOffsetY));
    EnableOffsets(e, true);
  }
  TextPreview(e);
}

void CommitOffset(TextWatermarkEditor* e, IntegerEdit& edit, WORD& field) {
  bool ok;
  int v = ReadWhole(edit, &ok);
  // The result is held to 0 to 100 and written back, so field and record agree once the focus
  // leaves. A reading of 150 becomes 100, and input that cannot be read becomes 0. The limit also
  // makes the cast to WORD lossless.
  v = v < 0 ? 0 : v > 100 ? 100 : v;
  edit.SetValue(v);
  // An unchanged offset causes no repaint, so merely tabbing through the field does not make the
  // preview flicker.
  if (v != field) {
    field = static_cast<WORD>(v);
    TextPreview(e);
  }
}

int ClampAngle(int v) { return v < -90 ? -90 : v > 90 ? 90 : v; }

void OnAngleChange(TextWatermarkEditor* e) {
  const std::u16string text = Trimmed(WindowText(e->angle.control));
  // An empty field is a normal stage while retyping, so the angle in the record stays until
  // something readable is there.
  if (text.empty()) return;
  bool ok;
  const int v = ReadWhole(e->angle, &ok);
  // The record gets the limited value while the field keeps what was typed; rewriting it here
  // would disturb the typing. A reading of 95 stores 90, and CommitAngle brings the field into
  // line later.
  if (v != 0) {
    e->record->PageWMAngle = static_cast<SHORT>(ClampAngle(v));
    TextPreview(e);
    return;
  }
  // A single minus is the start of a negative number, so it stays in the field and counts as 0 for
  // now. Repeated minus signs are cut back to one.
  if (text == u"0" || text == u"-") {
    e->record->PageWMAngle = 0;
  } else if (text == u"--" || text == u"---") {
    SetWindowTextW(e->angle.control, u"-");
    e->record->PageWMAngle = 0;
  } else {
    // Clearing the field raises EN_CHANGE once more, and that call returns at the check for an
    // empty text.
    SetWindowTextW(e->angle.control, u"");
  }
}

void CommitAngle(TextWatermarkEditor* e) {
  const std::u16string text = Trimmed(WindowText(e->angle.control));
  bool ok;
  const int v = text.empty() ? -90 : ReadWhole(e->angle, &ok);
  // Record and field receive the same limited value, so after the focus leaves the dialog shows
  // exactly what will be stored.
  e->record->PageWMAngle = static_cast<SHORT>(ClampAngle(v));
  SetDlgItemInt(e->dialog, IDC_ANGLE, static_cast<UINT>(ClampAngle(v)), TRUE);
  TextPreview(e);
}

bool AnyStampElement(const WatermarkData& wm) {
  return wm.PageWMStampDate || wm.PageWMStampTime || wm.PageWMStampPageNumber || wm.PageWMStampPrinter ||
         wm.PageWMStampComputer || wm.PageWMStampUser;
}

void OnStampSwitch(TextWatermarkEditor* e) {
  WatermarkData& wm = *e->record;
  const bool on = Checked(e->dialog, IDC_STAMP);
  wm.PageWMStamp = on ? 1 : 0;
  if (!on) {
    EnableItem(e->dialog, IDC_ELEMENTS, false);
    WCHAR buffer[261];
    if (e->text.GetText(buffer) == 0) {
      SetWindowTextW(e->text.control, t_text.textBackup.c_str());
      // Written here as well, because OnTextChange leaves the record alone when the field is set
      // to an empty text.
      SetField(wm.PageWMText, t_text.textBackup, 64);
      EnableItem(e->dialog, IDOK, false);
    } else {
      EnableItem(e->dialog, IDOK, true);
    }
  } else {
    // Taken from the record when the stamp goes on, since from then on the user may empty the text
    // field. An empty text does not replace an earlier backup.
    if (wm.PageWMText[0]) t_text.textBackup = FieldText(wm.PageWMText).substr(0, 63);
    EnableItem(e->dialog, IDC_ELEMENTS, true);
  }
  TextPreview(e);
}

void OnStampElements(TextWatermarkEditor* e) {
  UiContext* ctx = TextContext();
  SHORT booklet = 0;
  // If the setting cannot be read, the dialog behaves as if booklet printing were off and leaves
  // the page number box enabled.
  if (FAILED(GetFeatureValue(ctx, "BookletPrint", &booklet, sizeof booklet))) booklet = 0;
  // The dialog writes to the editor's record through this structure. It may live on the stack
  // because DialogBoxParamW does not return until the dialog has closed.
  StampElementsParams params{0, booklet, e->record, ctx ? ctx->driverName : nullptr};
  DialogBoxParamW(ctx ? ctx->resourceLibrary : nullptr, MAKEINTRESOURCEW(STAMP_DIALOG), e->dialog, StampElementsProc,
                  reinterpret_cast<LPARAM>(&params));
  // Still zero after Cancel, and after an OK that altered no element; the preview and the OK
  // button are then already right.
  if (!params.changed) return;
  WCHAR buffer[261];
  // One chosen element is enough for OK; without any, the text field must hold something.
  EnableItem(e->dialog, IDOK, AnyStampElement(*e->record) || e->text.GetText(buffer) > 0);
  TextPreview(e);
}

// Whether another stored watermark than the edited one carries the name.
bool NameTaken(const std::vector<WatermarkData>& stored, const std::u16string& name, bool skipOwn, int own) {
  for (const WatermarkData& wm : stored) {
    // While editing, the stored version of the same watermark has the same index, and its name
    // must not count as a conflict with itself.
    if (skipOwn && wm.PageWMIndex == own) continue;
    if (FieldText(wm.PageWMName) == name) return true;
  }
  return false;
}

void OnTextOk(TextWatermarkEditor* e) {
  WatermarkEditorParams* params = t_text.params;
  HWND hDlg = e->dialog;
  if (!params) {
    EndDialog(hDlg, IDOK);
    return;
  }
  UiContext* ctx = params->ctx;
  // With poster printing on the dialog closes before any check, and neither the store nor the
  // settings are changed. The warning needs the language library and is left out without it.
  if (PosterOn(ctx)) {
    if (ProcessLanguageLibrary()) ShowFixedWarning(hDlg, 2067);
    EndDialog(hDlg, IDOK);
    return;
  }
  WatermarkData& wm = *e->record;
  // The name checked is the one stored.
  const std::u16string name = Trimmed(FieldText(wm.PageWMName));
  // The checks come before anything is written, and each failure returns with the dialog open and
  // the focus on the name. The record stays as the user left it.
  if (IsReservedWatermarkName(name.c_str(), ctx)) {
    Box(hDlg, ctx, 2040, MB_ICONWARNING);
    SetFocus(e->name.control);
    return;
  }
  const std::vector<WatermarkData> stored = ListStoredWatermarks();
  if (!stored.empty() && NameTaken(stored, name, !e->isNew, wm.PageWMIndex)) {
    MessageRequest request{hDlg, 2040};
    ShowErrorBox(&request);
    SetFocus(e->name.control);
    return;
  }
  // An existing watermark replaces its stored version; a new one is added under the index taken
  // when the dialog opened. The settings are written afterwards, so a failed add leaves them as
  // they were.
  if (!e->isNew) {
    ReplaceStoredWatermark(&wm);
  } else if (!AddStoredWatermark(&wm)) {
    // The settings would name a watermark the store does not hold: the dialog stays open.
    MessageRequest request{hDlg, 2057};
    ShowErrorBox(&request);
    return;
  }
  CopyIntoSettings(ctx, wm);
  EndDialog(hDlg, IDOK);
}

void OnTextCommand(TextWatermarkEditor* e, int id, int code) {
  WatermarkData& wm = *e->record;
  HWND hDlg = e->dialog;
  switch (id) {
    case IDOK:
      // Pressing Enter in the text field triggers OK without moving the focus, so EN_KILLFOCUS has
      // not yet committed the text. OnTextOk runs even when the text is empty, since a watermark
      // may consist of stamp elements alone.
      CommitText(e);
      OnTextOk(e);
      break;
    case IDCANCEL: EndDialog(hDlg, 0); break;
    case IDC_FONT:
      if (code == CBN_SELCHANGE) {
        WCHAR face[260] = {};
        DlgItem font;
        font.Attach(hDlg, IDC_FONT);
        if (font.GetSelectedText(face) >= 0) SetField(wm.PageWMTypeface, face, 31);
        wm.Reserved802 = 1;
        TextPreview(e);
      }
      break;
    case IDC_SIZE:
    case IDC_DARKNESS:
      if (code == CBN_SELCHANGE) {
        DlgItem& list = id == IDC_SIZE ? e->sizeList : e->darknessList;
        const LRESULT row = SendMessageW(list.control, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL answers with a negative value when no row is selected; the record then
        // keeps its value. What is stored is the item data of the row, not its label.
        if (row >= 0) {
          const LRESULT value = SendMessageW(list.control, CB_GETITEMDATA, static_cast<WPARAM>(row), 0);
          if (id == IDC_SIZE) wm.PageWMSize = static_cast<WORD>(value);
          else wm.PageWMDarkness = static_cast<SHORT>(value);
        }
        TextPreview(e);
      }
      break;
    case IDC_HELP: ShowContextHelp(hDlg, TextEditing() ? 4100 : 4300, TextContext() ? TextContext()->driverName : nullptr); break;
    case IDC_CENTRE:
    case IDC_CUSTOM: SetPositionMode(e, id); break;
    case IDC_NAME:
      if (code == EN_CHANGE) OnNameChange(e);
      else if (code == EN_KILLFOCUS) CommitName(e);
      break;
    case IDC_TEXT:
      if (code == EN_CHANGE) OnTextChange(e);
      else if (code == EN_KILLFOCUS) CommitText(e);
      break;
    case IDC_ANGLE:
      if (code == EN_CHANGE) OnAngleChange(e);
      else if (code == EN_KILLFOCUS) CommitAngle(e);
      break;
    case IDC_OFFSET_X:
    case IDC_OFFSET_Y: {
      IntegerEdit& edit = id == IDC_OFFSET_X ? e->offsetX : e->offsetY;
      // Typing is merely checked. The offset enters the record when the field loses the focus,
      // unlike the text and the angle, which follow each keystroke.
      if (code == EN_CHANGE) edit.CheckInput();
      else if (code == EN_KILLFOCUS) CommitOffset(e, edit, id == IDC_OFFSET_X ? wm.PageWMOffsetX : wm.PageWMOffsetY);
      break;
    }
    case IDC_BOLD:
    case IDC_ITALIC:
      (id == IDC_BOLD ? wm.PageWMBold : wm.PageWMItalic) = Checked(hDlg, id) ? 1 : 0;
      TextPreview(e);
      break;
    case IDC_STAMP: OnStampSwitch(e); break;
    case IDC_ELEMENTS: OnStampElements(e); break;
    default: break;
  }
}

void OnTextSpin(TextWatermarkEditor* e, const NMUPDOWN* ud) {
  WatermarkData& wm = *e->record;
  bool ok = false;
  switch (ud->hdr.idFrom) {
    case IDC_OFFSET_X_SPIN:
      // The spin button changes the edit field and the record is then read back from it, so both
      // hold the same number. A step that is refused returns at once without a repaint.
      if (e->offsetXSpin.Step(ud->iDelta < 0)) wm.PageWMOffsetX = static_cast<WORD>(ReadWhole(e->offsetX, &ok));
      else return;
      break;
    case IDC_OFFSET_Y_SPIN:
      if (e->offsetYSpin.Step(ud->iDelta < 0)) wm.PageWMOffsetY = static_cast<WORD>(ReadWhole(e->offsetY, &ok));
      else return;
      break;
    case IDC_ANGLE_SPIN:
      // The sign test is the reverse of the one for the offsets. InitTextEditor gave this control
      // the range -90 to 90, so its up arrow reports a positive delta.
      if (e->angleSpin.Step(ud->iDelta > 0)) wm.PageWMAngle = static_cast<SHORT>(ReadWhole(e->angle, &ok));
      else return;
      break;
    default: return;
  }
  TextPreview(e);
}

// ---- the stamp elements dialog --------------------------------------------------------------------

struct StampBox {
  int control;
  WORD WatermarkData::*field;
};
// Pairing each check box with a pointer to its record field lets one loop fill the boxes, one
// follow the clicks and one compare the result. A new element needs an entry here and also a place
// in the tests that decide whether OK is enabled.
const StampBox kStampBoxes[] = {{1483, &WatermarkData::PageWMStampDate},     {1484, &WatermarkData::PageWMStampTime},
                                {1488, &WatermarkData::PageWMStampPageNumber}, {1485, &WatermarkData::PageWMStampPrinter},
                                {1486, &WatermarkData::PageWMStampComputer}, {1487, &WatermarkData::PageWMStampUser}};
const TextEntry kStampTexts[] = {{1489, 1231}, {1483, 1233}, {1484, 1232}, {1488, 1234}, {1485, 1235},
                                 {1486, 1236}, {1487, 1237}, {IDOK, 1115}, {IDCANCEL, 1116}, {1112, 1041}};
const HelpEntry kStampHelp[] = {{1484, 1195}, {1483, 1196}, {1488, 1196}, {1485, 1197}, {1486, 1197}, {1487, 1197}};

// The dialog's working record. Kept per thread: two sheets on two threads may each show one.
thread_local WatermarkData t_stampWorking{};


// ---- the bitmap watermark editor ----------------------------------------------------------------

enum : int {
  IDC_BITMAP_PATH = 1207,
  IDC_BROWSE = 1208,
  IDC_TRANSPARENT = 1209,
};

const TextEntry kBitmapTexts[] = {{1165, 1153}, {1206, 1160}, {1208, 1161}, {1209, 1158},
                                  {IDOK, 1115},  {IDCANCEL, 1116}, {1112, 1041}};
const HelpEntry kBitmapHelpNew[] = {{1173, 1195}, {1207, 1196}, {1208, 1196}, {1209, 1197}};
const HelpEntry kBitmapHelpEdit[] = {{1173, 5006}, {1207, 5007}, {1208, 5007}, {1209, 5008}};
// The filter is a list of label and pattern, each ended by a zero, with one more zero to close the
// list. The written zero after the pattern and the literal's own terminator supply the last two.
const WCHAR kBitmapFilter[] = u"bitmap file (*.bmp)\0*.bmp\0";

struct BitmapEditorState {
  WatermarkEditorParams* params = nullptr;
  // The controller's record pointer refers to this copy, as in the text editor. There is no flag
  // for the setup phase here, because the first name is meant to pass through the name check.
  WatermarkData working{};
  int preview = 1193;
};
thread_local BitmapEditorState t_bitmap;

UiContext* BitmapContext() { return t_bitmap.params ? t_bitmap.params->ctx : nullptr; }
bool BitmapEditing() { return t_bitmap.params && t_bitmap.params->edit; }
void BitmapPreview(BitmapWatermarkEditor* e) { InvalidateRect(GetDlgItem(e->dialog, t_bitmap.preview), nullptr, TRUE); }

std::u16string FieldOf(TextEdit& edit) {
  WCHAR buffer[261] = {};
  edit.GetText(buffer);
  // Comparisons, checks and the stored values all use this trimmed form, so blanks around a name
  // or path do not reach the record through OK.
  return Trimmed(buffer);
}

void InitBitmapEditor(HWND hDlg, WatermarkEditorParams* params) {
  UiContext* ctx = params ? params->ctx : nullptr;
  const bool edit = params && params->edit;
  t_bitmap = BitmapEditorState{};
  t_bitmap.params = params;
  SetDialogTexts(hDlg, ContextLanguageLibrary(ctx), edit ? 1175 : 1177, kBitmapTexts, ARRAYSIZE(kBitmapTexts));
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(params));
  t_bitmap.preview = ChoosePreview(hDlg, ctx);
  WatermarkData& wm = t_bitmap.working;
  if (edit && ctx && ctx->privateSettings) {
    wm = ctx->privateSettings->Watermark;
  } else {
    GetBuiltInWatermark(ctx ? ctx->resourceLibrary : nullptr, 5, &wm);
    // A placeholder. The text editor takes its index when it opens, whereas this one waits until
    // OnBitmapOk is about to add the record.
    wm.PageWMIndex = 1;
  }
  BitmapWatermarkEditor* e = BitmapWatermarkEditor_Get();
  if (!e) return;
  e->dialog = hDlg;
  e->path.Attach(hDlg, IDC_BITMAP_PATH);
  e->name.Attach(hDlg, IDC_NAME);
  EnableItem(hDlg, IDC_BITMAP_PATH, false);
  // Dialog and record must both be set before the name is filled in below. The dialog procedure
  // passes the resulting EN_CHANGE on to OnBitmapNameChange just when they are.
  e->record = &wm;
  SendMessageW(e->name.control, EM_LIMITTEXT, 28, 0);
  // The name check runs on this text: a name that may not be used gives way to the last one
  // accepted in this thread.
  e->name.SetText(FieldText(wm.PageWMName).c_str());
  SendMessageW(e->path.control, EM_LIMITTEXT, 260, 0);
  e->path.SetText(FieldText(wm.PageWMFileName).c_str());
  CheckDlgButton(hDlg, IDC_TRANSPARENT, wm.PageWMTransparent ? BST_CHECKED : BST_UNCHECKED);
}

void OnBitmapNameChange(BitmapWatermarkEditor* e) {
  const std::u16string text = FieldOf(e->name);
  // An accepted name is remembered in the controller and a refused one is replaced by it. Putting
  // it back raises EN_CHANGE again, and that call accepts the remembered name and ends. An empty
  // field is left empty, so that the user can type a new name from the start.
  if (!text.empty() && IsValidNameText(text.c_str())) {
    StringCchCopyNW(e->lastName, ARRAYSIZE(e->lastName), text.c_str(), 259);
    return;
  }
  if (!text.empty()) e->name.SetText(e->lastName);
  SetFocus(e->name.control);
}

void OnBrowse(BitmapWatermarkEditor* e) {
  WCHAR windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, ARRAYSIZE(windows));
  WCHAR path[256] = {};
  // Keeps the first two characters of the Windows directory, so "C:\Windows" gives "C:" as the
  // starting path. The same buffer then receives the chosen file.
  StringCchCopyNW(path, ARRAYSIZE(path), windows, 2);
  if (!ChooseOpenFile(e->dialog, path, kBitmapFilter)) return;
  // Field, record and preview change just for a file that passes the check; otherwise a message
  // appears and the earlier choice remains.
  switch (CheckBitmapFile(path)) {
    case 0:
      e->path.SetText(path);
      SetField(e->record->PageWMFileName, path, 259);
      BitmapPreview(e);
      break;
    case 2: Box(e->dialog, BitmapContext(), 5083, MB_ICONWARNING); break;
    default: Box(e->dialog, BitmapContext(), 5084, MB_ICONWARNING); break;
  }
}

int ValidateBitmapName(BitmapWatermarkEditor* e) {
  const std::u16string name = FieldOf(e->name);
  // The result is 1 for a usable name and a negative code otherwise: -2 for empty, -1 for
  // reserved, -3 for one that another watermark has. The order matters, as -3 is the one code the
  // user may override.
  if (name.empty()) return -2;
  if (IsReservedWatermarkName(name.c_str(), BitmapContext())) return -1;
  WatermarkStore store;
  if (store.List(nullptr, 0) == 0) return 1;
  // While editing, a record with the same index is the stored version of this watermark and does
  // not count. For a new one the index is still a placeholder, so it is not compared at all.
  for (const WatermarkData& wm : ListStoredWatermarks())
    if (FieldText(wm.PageWMName) == name && (!BitmapEditing() || wm.PageWMIndex != e->record->PageWMIndex)) return -3;
  return 1;
}

// Only a file on a drive of this computer: "C:\..." or "C:/...".
int ValidateBitmapPath(BitmapWatermarkEditor* e) {
  // A network path such as "\\host\a.bmp" has no colon in second place and gives -5. A drive path
  // whose file fails CheckBitmapFile gives -6, and a usable one gives 1.
  const std::u16string path = FieldOf(e->path);
  const bool drive = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/' ||
                                                              (path.size() >= 4 && path[3] == u'/'));
  if (!drive) return -5;
  return CheckBitmapFile(path.c_str()) == 0 ? 1 : -6;
}

int ShowBitmapWatermarkError(HWND owner, int r) {
  // Only the question about a name already in use returns the user's answer. The other codes
  // return 0, which cannot be mistaken for IDYES.
  switch (r) {
    case -1:
    case -2: Box(owner, BitmapContext(), 2040, MB_ICONWARNING); return 0;
    case -3: return Box(owner, BitmapContext(), 5010, MB_ICONWARNING | MB_YESNO);
    case -5:
    case -6: Box(owner, BitmapContext(), 2045, MB_ICONWARNING); return 0;
    default: return 0;
  }
}

void OnBitmapOk(BitmapWatermarkEditor* e) {
  HWND hDlg = e->dialog;
  UiContext* ctx = BitmapContext();
  if (PosterOn(ctx)) {
    if (ProcessLanguageLibrary()) ShowFeatureConflictWarning(hDlg, 2, nullptr);
    EndDialog(hDlg, IDOK);
    return;
  }
  int r = ValidateBitmapName(e);
  if (r < 0) {
    const int answer = ShowBitmapWatermarkError(hDlg, r);
    // Answering Yes to the question about a name in use goes on with that name, so two stored
    // watermarks can share one. Any other failure or answer returns to the name field.
    if (!(r == -3 && answer == IDYES)) {
      SetFocus(e->name.control);
      return;
    }
  }
  r = ValidateBitmapPath(e);
  if (r < 0) {
    ShowBitmapWatermarkError(hDlg, r);
    SetFocus(e->path.control);
    return;
  }
  WatermarkData& wm = *e->record;
  wm.PageWMFlag = 2;
  // Path and name are read from the fields again, so the record gets the trimmed values that were
  // just checked, including a name that was typed but not stored until now.
  SetField(wm.PageWMFileName, FieldOf(e->path), 259);
  SetField(wm.PageWMName, FieldOf(e->name), 32);
  if (BitmapEditing()) {
    ReplaceStoredWatermark(&wm);
  } else {
    // The index is taken right before the add, when the name and path have passed. If the add
    // fails, the dialog stays open and the settings are not touched.
    wm.PageWMIndex = static_cast<WORD>(NextWatermarkIndex());
    if (!AddStoredWatermark(&wm)) return;
  }
  CopyIntoSettings(ctx, wm);
  EndDialog(hDlg, IDOK);
}

}  // namespace

std::u16string MakeUniqueWatermarkName(const WatermarkData& working, bool editing, const std::u16string& text) {
  // The plain text is the first choice and a suffix is added just when another watermark has that
  // name. With "DRAFT" and "DRAFT~1" stored, a new "DRAFT" finds n = 1 in use and becomes
  // "DRAFT~2".
  const std::vector<WatermarkData> stored = ListStoredWatermarks();
  if (editing) {
    // The watermark keeps its name while its text is unchanged.
    for (const WatermarkData& wm : stored)
      if (wm.PageWMIndex == working.PageWMIndex && FieldText(wm.PageWMText) == text) return FieldText(wm.PageWMName);
  }
  for (const WatermarkData& wm : stored) {
    // The edited watermark is no rival to itself, so its own stored name does not force a suffix.
    if (editing && wm.PageWMIndex == working.PageWMIndex) continue;
    if (FieldText(wm.PageWMName) != text) continue;
    for (int n = 1; n <= 31; ++n) {
      // The cut to 31 characters leaves the suffix whole for a text of up to 28, since "~31" takes
      // three. A longer text could lose part of its suffix, which is why the text field is limited
      // to 28.
      const std::u16string candidate = (text + u"~" + Decimal(n)).substr(0, 31);
      const WatermarkData* holder = nullptr;
      for (const WatermarkData& other : ListStoredWatermarks())
        if (FieldText(other.PageWMName) == candidate) {
          holder = &other;
          break;
        }
      // A candidate is free when nobody has it, or when the edited watermark itself does. Editing
      // can therefore settle on the suffixed name it already had.
      if (!holder || (editing && holder->PageWMIndex == working.PageWMIndex)) return candidate;
    }
  }
  // Reached when no other watermark is named like the text, and also when all 31 suffixes are in
  // use. In the second case the name is a duplicate, which OnTextOk detects with NameTaken and
  // refuses.
  return text.substr(0, 31);
}

TextWatermarkEditor* TextWatermarkEditor_Get() { return GetThreadController<TextWatermarkEditor>(PAGE_SLOT_TEXT_WATERMARK); }
BitmapWatermarkEditor* BitmapWatermarkEditor_Get() {
  return GetThreadController<BitmapWatermarkEditor>(PAGE_SLOT_BITMAP_WATERMARK);
}

INT_PTR CALLBACK TextWatermarkDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InitTextEditor(hDlg, reinterpret_cast<WatermarkEditorParams*>(lParam));
    // Zero tells the dialog manager to leave the focus where InitTextEditor put it, in the text
    // field.
    return 0;
  }
  TextWatermarkEditor* e = TextWatermarkEditor_Get();
  // Commands count only when the controller belongs to this window, has a record and the setup is
  // over. This also covers notifications sent while the window is being destroyed.
  const bool attached = e && e->dialog == hDlg && e->record && !t_text.initialising;
  switch (msg) {
    case WM_COMMAND:
      if (attached) OnTextCommand(e, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      if (attached && nm && nm->code == static_cast<UINT>(UDN_DELTAPOS))
        OnTextSpin(e, reinterpret_cast<const NMUPDOWN*>(lParam));
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!attached || !di) return 0;
      HMODULE pictures = TextContext() ? TextContext()->bitmapLibrary : nullptr;
      // The preview is painted from the working copy, so it shows changes that have not been
      // stored yet.
      if (static_cast<int>(di->CtlID) == t_text.preview) PaintPreview(TextContext(), *e->record, di);
      else if (di->CtlID == 1417) DrawPlaceholder(pictures, 4053, di);
      else if (di->CtlID == 1418) DrawPlaceholder(pictures, 4054, di);
      else if (di->CtlID == 1434) DrawPlaceholder(pictures, 4052, di);
      return 0;
    }
    case WM_HELP:
      if (TextEditing())
        ShowControlHelp(hDlg, reinterpret_cast<const HELPINFO*>(lParam), kTextHelpEdit, ARRAYSIZE(kTextHelpEdit), TextContext());
      else
        ShowControlHelp(hDlg, reinterpret_cast<const HELPINFO*>(lParam), kTextHelpNew, ARRAYSIZE(kTextHelpNew), TextContext());
      return 0;
    case WM_DESTROY:
      // Tests the window and not the attached flag, so the fonts are released and the pointers
      // cleared even if the setup did not finish.
      if (e && e->dialog == hDlg) {
        for (HFONT* font : {&t_text.boldFont, &t_text.italicFont}) {
          if (*font) DeleteObject(*font);
          *font = nullptr;
        }
        e->dialog = nullptr;
        e->record = nullptr;
      }
      return 0;
    default: return 0;
  }
}

INT_PTR CALLBACK StampElementsProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the pointer, and some messages arrive before that; hence the
  // null checks in the branches below.
  auto* params = reinterpret_cast<StampElementsParams*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetDialogTexts(hDlg, ProcessLanguageLibrary(), 1230, kStampTexts, ARRAYSIZE(kStampTexts));
      params = reinterpret_cast<StampElementsParams*>(lParam);
      SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
      if (params && params->record) t_stampWorking = *params->record;
      for (const StampBox& box : kStampBoxes)
        CheckDlgButton(hDlg, box.control, t_stampWorking.*box.field ? BST_CHECKED : BST_UNCHECKED);
      // Control 1488 is the page number box. It is disabled for booklet printing but keeps its
      // check mark, so the record's choice is carried through unchanged.
      if (params && params->booklet) EnableItem(hDlg, 1488, false);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Each click goes into the working copy straight away. The ids of the buttons match no
      // entry, so the loop does nothing for them.
      for (const StampBox& box : kStampBoxes)
        if (box.control == id) t_stampWorking.*box.field = Checked(hDlg, id) ? 1 : 0;
      if (id == IDOK) {
        if (params && params->record) {
          bool changed = false;
          // The comparison has to come before the record is overwritten. The whole copy then goes
          // back, which loses nothing: the editor is disabled while this modal dialog is open, so
          // its record has not moved on meanwhile.
          for (const StampBox& box : kStampBoxes) changed |= params->record->*box.field != t_stampWorking.*box.field;
          *params->record = t_stampWorking;
          if (changed) params->changed = 1;
        }
        EndDialog(hDlg, TRUE);
      } else if (id == IDCANCEL) {
        EndDialog(hDlg, FALSE);
      } else if (id == 1112) {
        ShowContextHelp(hDlg, 0, params ? params->driverName : nullptr);
      }
      return 0;
    }
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      // Help requested from a menu carries no control id to look up, so only requests for a window
      // are answered.
      if (!info || info->iContextType != HELPINFO_WINDOW) return 0;
      if (const int topic = FindHelpTopic(kStampHelp, ARRAYSIZE(kStampHelp), info->iCtrlId))
        ShowContextHelp(hDlg, static_cast<DWORD>(topic), params ? params->driverName : nullptr);
      return 0;
    }
    default: return 0;
  }
}

INT_PTR CALLBACK BitmapWatermarkDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InitBitmapEditor(hDlg, reinterpret_cast<WatermarkEditorParams*>(lParam));
    return 0;
  }
  BitmapWatermarkEditor* e = BitmapWatermarkEditor_Get();
  // There is no setup flag here, unlike in the text editor, so the EN_CHANGE raised while
  // InitBitmapEditor sets the name does get through.
  const bool attached = e && e->dialog == hDlg && e->record;
  switch (msg) {
    case WM_COMMAND: {
      if (!attached) return 0;
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK) {
        OnBitmapOk(e);
      } else if (id == IDCANCEL) {
        EndDialog(hDlg, 0);
      } else if (id == IDC_HELP) {
        ShowContextHelp(hDlg, BitmapEditing() ? 4100 : 9102, BitmapContext() ? BitmapContext()->driverName : nullptr);
      } else if (id == IDC_NAME && code == EN_CHANGE) {
        OnBitmapNameChange(e);
      } else if (id == IDC_BROWSE) {
        OnBrowse(e);
      } else if (id == IDC_TRANSPARENT) {
        e->record->PageWMTransparent = Checked(hDlg, IDC_TRANSPARENT) ? 1 : 0;
        BitmapPreview(e);
      }
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!attached || !di) return 0;
      HMODULE pictures = BitmapContext() ? BitmapContext()->bitmapLibrary : nullptr;
      if (static_cast<int>(di->CtlID) == t_bitmap.preview) PaintPreview(BitmapContext(), *e->record, di);
      else if (di->CtlID == 1435) DrawPlaceholder(pictures, 4055, di);
      else if (di->CtlID == 1436) DrawPlaceholder(pictures, 4056, di);
      return 0;
    }
    case WM_HELP:
      if (BitmapEditing())
        ShowControlHelp(hDlg, reinterpret_cast<const HELPINFO*>(lParam), kBitmapHelpEdit, ARRAYSIZE(kBitmapHelpEdit), BitmapContext());
      else
        ShowControlHelp(hDlg, reinterpret_cast<const HELPINFO*>(lParam), kBitmapHelpNew, ARRAYSIZE(kBitmapHelpNew), BitmapContext());
      return 0;
    case WM_DESTROY:
      // Clearing both pointers makes the attached test fail for messages that arrive later, until
      // another dialog takes the controller over.
      if (e && e->dialog == hDlg) e->dialog = nullptr, e->record = nullptr;
      return 0;
    default: return 0;
  }
}
