// The custom paper dialog: the user's own paper sizes, typed in millimetres or inches, kept under
// names (at most 16), picked, deleted, and made the paper of the working settings.
#include <commctrl.h>
#include <strsafe.h>

#include <cmath>

#include "custompaper.h"
#include "devicedialogs.h"
#include "devmode.h"
#include "kit.h"
#include "langres.h"
#include "lengthvalue.h"
#include "pagehelpers.h"
#include "paperpage.h"
#include "settingsstore.h"
#include "uicontext.h"

namespace {

// Edits a small store of named paper sizes and makes the chosen one the paper of the public
// settings. The controller's current record is the size being worked on, held in dots at 600 to
// the inch, so both units are worked out from the same figures. Picking a name copies a stored
// record into it, entering a new size replaces it with an unnamed one, and Save gives it a name
// and a code and writes it to the store. List entries, stored records and dmPaperSize are matched
// by that paper code. Apart from OK and Cancel, commands are ignored until InitCustomPaperDialog
// has finished.
enum : int {
  IDC_NAMES = 1009,
  IDC_MM = 1110,
  IDC_INCH = 1111,
  IDC_WIDTH = 1358,
  IDC_HEIGHT = 1442,
  IDC_WIDTH_SPIN = 1270,
  IDC_HEIGHT_SPIN = 1273,
  IDC_SAVE = 1421,
  IDC_DELETE = 1417,
  IDC_DEFAULT = 1064,
  IDC_HELP = 1112,
  IDC_WIDTH_LABEL = 1268,
  IDC_HEIGHT_LABEL = 1271,
  IDC_WIDTH_UNIT = 1274,
  IDC_HEIGHT_UNIT = 1275,
  IDS_SAVE_FAILED = 5009,
  UNIT_MM = 1,
  UNIT_INCH = 2,
  // Both ends are included, which gives 64 codes for custom papers, from 288 to 351.
  // InitCustomPaperDialog also uses the first one to tell a custom paper from a standard size.
  FIRST_CODE = 288,
  LAST_CODE = 351,
};

const TextEntry kTexts[] = {{IDOK, 1115},   {IDCANCEL, 1116}, {IDC_HELP, 1041},  {1267, 1304},     {1109, 1305},
                            {1165, 1194},   {IDC_MM, 1307},   {IDC_INCH, 1306},  {IDC_DEFAULT, 1011},
                            {IDC_WIDTH_LABEL, 1189}, {IDC_HEIGHT_LABEL, 1191}, {1420, 1194}, {IDC_SAVE, 1080},
                            {IDC_DELETE, 1081}};
const HelpEntry kHelp[] = {{IDC_NAMES, 1141}, {IDC_SAVE, 1141},  {IDC_DELETE, 1141}, {IDC_MM, 1142},
                           {IDC_INCH, 1142},  {IDC_WIDTH, 1142}, {IDC_HEIGHT, 1142}, {IDC_DEFAULT, 2003}};

// The standard paper names a custom paper may not take.
const int kStandardNames[] = {108, 116, 110, 118, 123, 120, 121, 122, 119, 314, 340, 319, 111, 109,
                              320, 411, 316, 318, 315, 317, 321, 322, 323, 254, 256, 257, 258, 6413};

// State of the dialog on its thread. The object can outlive one dialog, so the dialog procedure
// clears ready and InitCustomPaperDialog sets the opening values afresh each time.
class CustomPaperController : public PageController {
 public:
  HWND dialog = nullptr;
  bool ready = false;  // the settings file was prepared and the fields attached
  NumberEdit width, height;
  FloatSpin widthSpin, heightSpin;
  DlgItem names;
  int unit = UNIT_MM;
  // The paper being worked on, which need not be in the store. Its dots are the source for both
  // fields, whatever unit is shown.
  CustomPaperRecord current{};
  // The paper settings at opening, which OnCancel puts back.
  short openWidth = 0, openLength = 0, openSize = 0;
  // Set once the paper selected at opening has been deleted. Its code then names nothing, so
  // OnCancel must not restore it.
  bool openingDeleted = false;
  WCHAR lastText[260] = {};
};

CustomPaperController* Controller() { return GetThreadController<CustomPaperController>(PAGE_SLOT_CUSTOM_PAPER); }

void EnableItem(HWND hDlg, int id, bool on) { EnableWindow(GetDlgItem(hDlg, id), on ? TRUE : FALSE); }

// The name shown for a paper that has not been saved. The buffer must hold 260 characters, the
// size passed for the fallback copy.
void CustomName(HWND hDlg, LPWSTR name) {
  if (LoadCustomSettingsName(ContextLanguageLibrary(PageContext(hDlg)), name) == 0) StringCchCopyW(name, 260, u"Untitled");
}

void ShowCustomName(HWND hDlg) {
  WCHAR name[260];
  CustomName(hDlg, name);
  SetDlgItemTextW(hDlg, IDC_NAMES, name);
}

// Finds the lowest free code, so a deleted paper's code is used again: with 288 and 290 taken the
// answer is 289. A full store or no free code gives -1, which must be tested before the result is
// stored as a WORD.
short NextCustomPaperCode(const std::vector<CustomPaperRecord>& papers) {
  if (papers.empty()) return FIRST_CODE;
  if (papers.size() >= SETTINGS_STORE_CAPACITY) return -1;
  for (int code = FIRST_CODE; code <= LAST_CODE; ++code) {
    bool used = false;
    for (const CustomPaperRecord& r : papers) used = used || LOWORD(r.PaperId) == code;
    if (!used) return static_cast<short>(code);
  }
  return -1;
}

double Dots(int unit, double value, DWORD decimals) {
  LengthValue l{600, unit, value, decimals};
  return LengthValue_ToDots(&l);
}

// Keeps each size twice, exact and rounded: 4960.63 dots stay 4960.63 in the exact field and
// become 4961 in the WORD. The display prefers the exact value, and ApplyCustomPaper uses the
// rounded one.
void SetDotsPair(CustomPaperRecord& r, double w, double h) {
  r.WidthExact = static_cast<float>(w);
  r.HeightExact = static_cast<float>(h);
  r.Width = static_cast<WORD>(std::lround(w));
  r.Height = static_cast<WORD>(std::lround(h));
}

// The size field limits of a unit.
void SetUnitLimits(CustomPaperController* c) {
  const ValueRange w = PaperWidthRange(c->unit), h = PaperLengthRange(c->unit);
  c->width.range.maximum = w.maximum, c->width.range.minimum = w.minimum;
  c->height.range.maximum = h.maximum, c->height.range.minimum = h.minimum;
  // Tenths of a millimetre or hundredths of an inch, the same precision that ShownValue uses.
  c->width.decimals = c->height.decimals = c->unit == UNIT_MM ? 1 : 2;
  c->widthSpin.Bind(&c->width);
  c->heightSpin.Bind(&c->height);
}

void ShowUnit(CustomPaperController* c) {
  HWND d = c->dialog;
  CheckDlgButton(d, IDC_MM, c->unit == UNIT_MM ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d, IDC_INCH, c->unit == UNIT_INCH ? BST_CHECKED : BST_UNCHECKED);
  const bool mm = c->unit == UNIT_MM;
  const TextEntry texts[] = {{IDC_WIDTH_UNIT, mm ? 191 : 192}, {IDC_HEIGHT_UNIT, mm ? 191 : 192},
                             {IDC_WIDTH_LABEL, mm ? 1189 : 1190}, {IDC_HEIGHT_LABEL, mm ? 1191 : 1192}};
  SetDialogTexts(d, ContextLanguageLibrary(PageContext(d)), 0, texts, ARRAYSIZE(texts));
}

// Turns dots into the number shown in the field. In inches 5100 dots give 5100 / 600 = 8.50.
float ShownValue(int unit, float dots) {
  LengthValue l{600, LENGTH_UNIT_DOTS, dots, static_cast<DWORD>(unit == UNIT_MM ? 1 : 2)};
  return static_cast<float>(unit == UNIT_MM ? LengthValue_ToMm(&l) : LengthValue_Round(&l, dots / 600.0));
}

// Shows a value within its limits. Only the field is corrected here; the record behind it is left
// as it was.
void ShowField(NumberEdit& edit, float value, float cap) {
  edit.SetValue(value > cap ? cap : value);
  // The small tolerance keeps a value equal to the minimum from counting as too small through
  // float rounding. A value that really is below it is replaced by the minimum, with the focus on
  // the field and the caret at its end.
  if (value < edit.range.minimum - 0.0001f) {
    SetFocus(edit.control);
    edit.SetValue(edit.range.minimum);
    const int n = GetWindowTextLengthW(edit.control);
    SendMessageW(edit.control, EM_SETSEL, static_cast<WPARAM>(n), n);
  }
}

// Falls back to the rounded size when a record has no exact one, that is, when the float is zero
// or less.
float RecordDots(float exact, WORD rounded) { return exact > 0 ? exact : static_cast<float>(rounded); }

void ShowSize(CustomPaperController* c) {
  const float w = ShownValue(c->unit, RecordDots(c->current.WidthExact, c->current.Width));
  const float h = ShownValue(c->unit, RecordDots(c->current.HeightExact, c->current.Height));
  // In inches a height above 14 shows as the largest length, 14.00.
  ShowField(c->width, w, 1e9f);
  ShowField(c->height, h, c->unit == UNIT_INCH ? 14.0f : 1e9f);
}

// Only the display changes. The size is worked out again from the dots in current, so switching
// back and forth does not add up rounding errors.
void SwitchUnit(CustomPaperController* c, int unit) {
  if (unit == c->unit) return;
  c->unit = unit;
  ShowUnit(c);
  // Must come before ShowSize, because ShowField compares the value with the minimum of the new
  // unit.
  SetUnitLimits(c);
  ShowSize(c);
}

void ShowInOwnUnit(CustomPaperController* c) {
  SwitchUnit(c, c->current.Unit == UNIT_MM ? UNIT_MM : UNIT_INCH);
  // Needed even after SwitchUnit, which returns without showing anything when the unit is already
  // right.
  ShowSize(c);
}

// Puts a paper into the public settings. DEVMODE sizes are in tenths of a millimetre: 4961 dots x
// 25.4 / 600 x 10 is 2100.16, and adding 0.5 before the cut gives 2100, or 210.0 mm.
void ApplyCustomPaper(UiContext* ctx, const CustomPaperRecord& r) {
  DEVMODEW* dm = ctx->publicSettings;
  dm->dmPaperSize = static_cast<short>(LOWORD(r.PaperId));
  dm->dmPaperWidth = static_cast<short>(r.Width * 25.4 / 600 * 10 + 0.5);
  dm->dmPaperLength = static_cast<short>(r.Height * 25.4 / 600 * 10 + 0.5);
}

// Fills the combo box from the papers passed in and measures how wide its list must be. For an
// empty set it returns before clearing the list, so a caller that may have old entries there has
// to clear them itself.
void FillNameList(CustomPaperController* c, const std::vector<CustomPaperRecord>& papers) {
  HWND d = c->dialog;
  if (papers.empty()) {
    EnableItem(d, IDC_SAVE, false);
    EnableItem(d, IDC_DELETE, false);
    ShowCustomName(d);
    return;
  }
  SendMessageW(c->names.control, CB_RESETCONTENT, 0, 0);
  HDC dc = GetDC(c->names.control);
  // The text has to be measured in the control's own font. The DC would otherwise use its default
  // font and give other widths.
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(c->names.control, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (const CustomPaperRecord& r : papers) {
    WCHAR name[26];
    CustomPaperName(r, name, ARRAYSIZE(name));
    const LRESULT at = SendMessageW(c->names.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The code is kept as item data, so an entry can be found again whatever order the combo box
    // puts the names in.
    if (at >= 0) SendMessageW(c->names.control, CB_SETITEMDATA, static_cast<WPARAM>(at), LOWORD(r.PaperId));
    SIZE extent{};
    if (GetTextExtentPoint32W(dc, name, lstrlenW(name), &extent) && extent.cx > widest) widest = extent.cx;
  }
  // The old font goes back before the DC is released, as GDI requires; the control still owns its
  // font.
  SelectObject(dc, oldFont);
  ReleaseDC(c->names.control, dc);
  // The two cases meet at 180, where both give 150. A widest name of 240 pixels gives 210.
  SendMessageW(c->names.control, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest < 180 ? 150 : widest - 30), 0);
  EnableItem(d, IDC_SAVE, false);
  EnableItem(d, IDC_DELETE, true);
}

// Selects the entry whose code is in dmPaperSize, or the first entry when there is no match.
void SelectCurrentPaper(CustomPaperController* c, UiContext* ctx, size_t stored) {
  int at = c->names.FindItemData(ctx->publicSettings->dmPaperSize);
  if (at < 0 && SendMessageW(c->names.control, CB_GETCOUNT, 0, 0) > 0) at = 0;
  // CB_SETCURSEL sends no CBN_SELCHANGE, so OnSelectPaper does not run. Neither current nor the
  // working settings follow a fallback to the first entry.
  if (at >= 0) SendMessageW(c->names.control, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  if (at >= 0 || stored > 0)
    EnableItem(c->dialog, IDC_DELETE, true);
  else
    ShowCustomName(c->dialog);
  EnableItem(c->dialog, IDC_SAVE, false);
}

// Makes an unsaved 210 x 297 mm paper, whichever unit is shown. Both callers pass an empty list,
// so the code is 288. Nothing reaches the store before Save.
void NewDefaultPaper(CustomPaperController* c, const std::vector<CustomPaperRecord>& papers) {
  CustomPaperRecord r{};
  SetDotsPair(r, Dots(LENGTH_UNIT_MM, 210, 2), Dots(LENGTH_UNIT_MM, 297, 2));
  WCHAR name[260];
  CustomName(c->dialog, name);
  StringCchCopyNW(r.Name, ARRAYSIZE(r.Name), name, 24);
  r.PaperId = static_cast<WORD>(NextCustomPaperCode(papers));
  r.Unit = static_cast<DWORD>(c->unit);
  c->current = r;
}

// Chooses the paper to start with: the one named by dmPaperSize, else the first stored one, else a
// new default.
void LoadCurrentCustomPaper(CustomPaperController* c, UiContext* ctx, const std::vector<CustomPaperRecord>& papers) {
  for (const CustomPaperRecord& r : papers)
    if (LOWORD(r.PaperId) == static_cast<WORD>(ctx->publicSettings->dmPaperSize)) {
      c->current = r;
      return;
    }
  if (!papers.empty())
    c->current = papers.front();
  else
    NewDefaultPaper(c, papers);
}

// A changed size no longer belongs to the paper whose name was shown, so the name gives way to the
// general one and both buttons close. Typing a name opens Save again through OnNameTyped.
void ResetButtons(CustomPaperController* c) {
  EnableItem(c->dialog, IDC_SAVE, false);
  EnableItem(c->dialog, IDC_DELETE, false);
  ShowCustomName(c->dialog);
}

// The record the two fields describe, in dots; false when a field holds no number.
bool BuildRecord(CustomPaperController* c, CustomPaperRecord* out) {
  WCHAR w[261] = {}, h[261] = {};
  GetWindowTextW(c->width.control, w, 261);
  GetWindowTextW(c->height.control, h, 261);
  // Works on the buffers in place. Commas become dots first, so 210,5 and 210.5 are read alike.
  for (LPWSTR t : {w, h}) {
    CommasToDots(t);
    TrimBlanks(t);
    if (!t[0] || !IsDecimalText(t)) return false;
  }
  // Name, code and unit stay zero in a record built from the fields. Save fills them in from the
  // typed name, the store and the unit on show.
  CustomPaperRecord r{};
  SetDotsPair(r, Dots(c->unit, ParseDecimalText(w), 1), Dots(c->unit, ParseDecimalText(h), 1));
  *out = r;
  return true;
}

void ReplaceFromFields(CustomPaperController* c) {
  CustomPaperRecord r;
  if (!BuildRecord(c, &r)) return;
  c->current = r;
  ResetButtons(c);
}

// Takes over a typed size when the user leaves the field. An empty field gets the minimum, and
// text that fails validation leaves current unchanged.
void OnSizeKillFocus(CustomPaperController* c, NumberEdit& edit, bool isWidth) {
  if (GetWindowTextLengthW(edit.control) == 0) edit.SetValue(edit.range.minimum);
  if (edit.Validate() <= 0) return;
  float v;
  if (edit.GetValue(&v) <= 0) return;
  edit.SetValue(v);
  const float dots = isWidth ? RecordDots(c->current.WidthExact, c->current.Width)
                             : RecordDots(c->current.HeightExact, c->current.Height);
  LengthValue typed{600, c->unit, v, 1}, stored{600, LENGTH_UNIT_DOTS, dots, 1};
  // Merely passing through a field must not count as an edit. Without this test, tabbing past a
  // stored paper's size would replace it with an unnamed record and disable its buttons.
  if (LengthValue_Equals(&typed, &stored)) return;
  ReplaceFromFields(c);
}

void OnSpin(CustomPaperController* c, const NMUPDOWN* ud) {
  const bool isWidth = ud->hdr.idFrom == IDC_WIDTH_SPIN;
  SpinControl& spin = isWidth ? static_cast<SpinControl&>(c->widthSpin) : c->heightSpin;
  // Moving the focus first makes the other field, if it had the focus, run its OnSizeKillFocus, so
  // its typed value is handled before the step is taken.
  SetFocus((isWidth ? c->width : c->height).control);
  // The paper is replaced only when the step succeeded.
  if (spin.Step(ud->iDelta < 0)) ReplaceFromFields(c);
}

// Compares a typed name with the standard names in the current language. The comparison is
// case-sensitive.
bool IsStandardPaperName(LPCWSTR name) {
  HMODULE lib = ProcessLanguageLibrary();
  for (int id : kStandardNames) {
    WCHAR text[512];
    if (LoadLanguageString(lib, static_cast<UINT>(id), text, ARRAYSIZE(text)) <= 0) continue;
    // Only the part before the first opening bracket counts as the name, so a string such as
    // X(note) is compared as X.
    for (LPWSTR p = text; *p; ++p)
      if (*p == u'(') {
        *p = 0;
        break;
      }
    if (lstrcmpW(text, name) == 0) return true;
  }
  return false;
}

// Runs for each edit of the name and decides which buttons are open. Save opens only for a valid
// name that is neither the general custom name nor a standard one.
void OnNameTyped(CustomPaperController* c) {
  HWND d = c->dialog;
  WCHAR text[261] = {};
  GetWindowTextW(c->names.control, text, 261);
  TrimBlanks(text);
  WCHAR custom[260];
  CustomName(d, custom);
  if (!text[0]) {
    EnableItem(d, IDC_SAVE, false);
    EnableItem(d, IDC_DELETE, false);
  } else if (lstrcmpW(text, custom) == 0) {
    EnableItem(d, IDC_SAVE, false);
  } else if (!IsValidNameText(text)) {
    // Unwanted characters are removed and the text is written back. Setting the text moves the
    // caret, so it is then put at the end for the user to go on typing.
    RemoveSpecialChars(text);
    SetWindowTextW(c->names.control, text);
    const int n = lstrlenW(text);
    SendMessageW(c->names.control, CB_SETEDITSEL, 0, MAKELPARAM(n, n));
  } else {
    StringCchCopyW(c->lastText, ARRAYSIZE(c->lastText), text);
    const bool standard = IsStandardPaperName(text);
    EnableItem(d, IDC_SAVE, !standard);
    // The typed name is being treated as a new one, so Delete stays closed until an entry is
    // picked or the paper is saved.
    EnableItem(d, IDC_DELETE, false);
  }
}

// Reads the store again because the caller has just changed it. dmPaperSize must already hold the
// wanted code, since the selection is found by it.
void Reselect(CustomPaperController* c, UiContext* ctx) {
  const std::vector<CustomPaperRecord> papers = ReadCustomPapers();
  FillNameList(c, papers);
  SelectCurrentPaper(c, ctx, papers.size());
}

// Saves the shown paper under the typed name. True when it was stored.
bool Save(CustomPaperController* c, UiContext* ctx) {
  HWND d = c->dialog;
  WCHAR name[256] = {};
  GetWindowTextW(c->names.control, name, 256);
  TrimBlanks(name);
  if (!name[0]) {
    SetFocus(c->names.control);
    return false;
  }
  if (lstrlenW(name) > 24) return false;
  const std::vector<CustomPaperRecord> papers = ReadCustomPapers();
  CustomPaperStore store;
  // A full store refuses even the replacement of a paper it holds.
  if (store.Count() >= SETTINGS_STORE_CAPACITY) {
    MessageRequest full{d, 5008};
    ShowWarningBox(&full);
    return false;
  }
  CustomPaperRecord existing;
  short code;
  // A known name is overwritten only after the user says yes, and it keeps its code, so settings
  // that refer to that code still find the paper. A new name takes the next free code.
  if (store.Get(name, &existing, sizeof existing)) {
    MessageRequest ask{d, 5010};
    if (AskYesNoWarning(&ask) != IDYES) return false;
    code = static_cast<short>(LOWORD(existing.PaperId));
  } else {
    code = NextCustomPaperCode(papers);
    if (code < 0) return false;
  }
  // The size comes from current, not from the fields, so an edit counts only once a focus change
  // or a spin step has taken it over.
  CustomPaperRecord r = c->current;
  r.PaperId = static_cast<WORD>(code);
  r.Unit = static_cast<DWORD>(c->unit);
  ZeroMemory(r.Name, sizeof r.Name);
  StringCchCopyNW(r.Name, ARRAYSIZE(r.Name), name, 23);
  if (!store.Save(name, &r, sizeof r)) {
    MessageRequest failed{d, IDS_SAVE_FAILED};
    ShowErrorBox(&failed);
    return false;
  }
  c->current = r;
  // Comes before Reselect, which looks for the code that this call puts into dmPaperSize.
  ApplyCustomPaper(ctx, r);
  Reselect(c, ctx);
  return true;
}

// Makes the picked paper current and applies it at once, without waiting for OK; OnCancel undoes
// that.
void OnSelectPaper(CustomPaperController* c, UiContext* ctx) {
  const LRESULT sel = SendMessageW(c->names.control, CB_GETCURSEL, 0, 0);
  if (sel < 0 || SendMessageW(c->names.control, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) <= 0) return;
  const int code = static_cast<int>(SendMessageW(c->names.control, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
  CustomPaperRecord r;
  // When the store no longer holds the code, the dialog and the settings stay as they were.
  if (!FindCustomPaperById(code, &r)) return;
  c->current = r;
  ShowInOwnUnit(c);
  ApplyCustomPaper(ctx, r);
  EnableItem(c->dialog, IDC_DELETE, true);
  EnableItem(c->dialog, IDC_SAVE, false);
}

// Deletes by the text in the edit field and takes effect in the store at once. Cancel does not
// bring a deleted paper back.
void OnDelete(CustomPaperController* c, UiContext* ctx) {
  WCHAR name[261] = {};
  GetWindowTextW(c->names.control, name, 261);
  TrimBlanks(name);
  if (!name[0]) return;
  CustomPaperStore store;
  if (!store.Delete(name)) return;
  const LRESULT sel = SendMessageW(c->names.control, CB_GETCURSEL, 0, 0);
  if (sel >= 0) SendMessageW(c->names.control, CB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  DEVMODEW* dm = ctx->publicSettings;
  // Has to run before dmPaperSize is overwritten below, while it still holds the code that was in
  // use when Delete was pressed. The flag is never cleared while the dialog is open.
  if (!c->openingDeleted && dm->dmPaperSize == c->openSize) c->openingDeleted = true;
  const std::vector<CustomPaperRecord> papers = ReadCustomPapers();
  if (!papers.empty()) {
    // The first remaining paper takes over. Its code is set ahead of Reselect so that the list
    // selects the same paper.
    dm->dmPaperSize = static_cast<short>(LOWORD(papers.front().PaperId));
    c->current = papers.front();
    Reselect(c, ctx);
    ShowInOwnUnit(c);
    ApplyCustomPaper(ctx, c->current);
  } else {
    dm->dmPaperSize = IsA4Country() ? DMPAPER_A4 : DMPAPER_LETTER;
    // FillNameList does not clear the list for an empty set, so it is done here.
    SendMessageW(c->names.control, CB_RESETCONTENT, 0, 0);
    NewDefaultPaper(c, papers);
    FillNameList(c, papers);
    ShowSize(c);
  }
}

// Proposes the largest size allowed in the country's usual unit. It changes only current and the
// display; the store and the working settings wait for Save.
void OnDefault(CustomPaperController* c) {
  const int unit = IsA4Country() ? UNIT_MM : UNIT_INCH;
  SwitchUnit(c, unit);
  const ValueRange w = PaperWidthRange(unit), h = PaperLengthRange(unit);
  SetDotsPair(c->current, Dots(unit, w.maximum, 2), Dots(unit, h.maximum, 2));
  WCHAR name[260];
  CustomName(c->dialog, name);
  ZeroMemory(c->current.Name, sizeof c->current.Name);
  StringCchCopyNW(c->current.Name, ARRAYSIZE(c->current.Name), name, 24);
  c->current.PaperId = static_cast<WORD>(NextCustomPaperCode(ReadCustomPapers()));
  ShowUnit(c);
  // SwitchUnit may already have shown the old size in the new unit, or done nothing at all. This
  // call shows the new size in either case.
  ShowSize(c);
  SetUnitLimits(c);
}

// Puts back the paper settings of the opening, but not the store: papers saved or deleted
// meanwhile stay so. If the opening paper was deleted, A4 or Letter is chosen by the unit on show.
void OnCancel(CustomPaperController* c, UiContext* ctx) {
  DEVMODEW* dm = ctx->publicSettings;
  if (c->openingDeleted) {
    dm->dmPaperSize = c->unit == UNIT_MM ? DMPAPER_A4 : DMPAPER_LETTER;
  } else {
    dm->dmPaperWidth = c->openWidth;
    dm->dmPaperLength = c->openLength;
    dm->dmPaperSize = c->openSize;
  }
}

void InitCustomPaperDialog(CustomPaperController* c, HWND hDlg, UiContext* ctx) {
  DEVMODEW* dm = ctx->publicSettings;
  c->dialog = hDlg;
  // Taken before anything in the dialog can change the settings, since picking a paper writes to
  // them directly.
  c->openWidth = dm->dmPaperWidth;
  c->openLength = dm->dmPaperLength;
  c->openSize = dm->dmPaperSize;
  c->openingDeleted = false;
  c->widthSpin.Attach(hDlg, IDC_WIDTH_SPIN);
  c->heightSpin.Attach(hDlg, IDC_HEIGHT_SPIN);
  c->width.Attach(hDlg, IDC_WIDTH);
  c->height.Attach(hDlg, IDC_HEIGHT);
  c->width.maxLength = c->height.maxLength = 7;
  c->width.lastGood[0] = c->height.lastGood[0] = 0;

  const std::vector<CustomPaperRecord> papers = ReadCustomPapers();
  c->unit = IsA4Country() ? UNIT_MM : UNIT_INCH;
  // The country gives the default unit, but a stored paper that is selected at opening is shown in
  // the unit it was saved with.
  if (dm->dmPaperSize >= FIRST_CODE)
    for (const CustomPaperRecord& r : papers)
      if (LOWORD(r.PaperId) == static_cast<WORD>(dm->dmPaperSize)) {
        c->unit = r.Unit == UNIT_MM ? UNIT_MM : UNIT_INCH;
        break;
      }
  // The limits must be in place before the first size is shown, because ShowField reads the
  // minimum.
  SetUnitLimits(c);
  c->names.Attach(hDlg, IDC_NAMES);
  // Limits only what the user types. A longer stored name can still appear in the field when its
  // entry is selected.
  SendMessageW(c->names.control, CB_LIMITTEXT, 16, 0);

  SendMessageW(c->names.control, CB_RESETCONTENT, 0, 0);
  FillNameList(c, papers);
  ShowUnit(c);
  LoadCurrentCustomPaper(c, ctx, papers);
  ShowInOwnUnit(c);
  if (!papers.empty()) SelectCurrentPaper(c, ctx, papers.size());
  GetWindowTextW(c->names.control, c->lastText, ARRAYSIZE(c->lastText));
  // Set last, so that the change notifications raised while the fields are being filled are
  // dropped by OnCommand.
  c->ready = true;
}

// OK and Cancel are handled ahead of the ready test, so the dialog can be closed even when its
// preparation failed.
void OnCommand(CustomPaperController* c, HWND hDlg, UiContext* ctx, int id, int code) {
  if (id == IDOK) {
    // A paper the user asked to save that was not stored keeps the dialog open.
    if (c->ready && IsWindowEnabled(GetDlgItem(hDlg, IDC_SAVE)) && !Save(c, ctx)) return;
    EndDialog(hDlg, TRUE);
    return;
  }
  if (id == IDCANCEL) {
    // Without a finished preparation the opening values were not recorded, and restoring them
    // would write old or zero sizes into the settings.
    if (c->ready) OnCancel(c, ctx);
    EndDialog(hDlg, FALSE);
    return;
  }
  if (!c->ready) return;
  switch (id) {
    case IDC_NAMES:
      if (code == CBN_SELCHANGE) OnSelectPaper(c, ctx);
      else if (code == CBN_EDITCHANGE) OnNameTyped(c);
      break;
    case IDC_MM: SwitchUnit(c, UNIT_MM); break;
    case IDC_INCH: SwitchUnit(c, UNIT_INCH); break;
    case IDC_WIDTH:
    case IDC_HEIGHT: {
      NumberEdit& edit = id == IDC_WIDTH ? c->width : c->height;
      if (code == EN_CHANGE) edit.CheckInput();
      else if (code == EN_KILLFOCUS) OnSizeKillFocus(c, edit, id == IDC_WIDTH);
      break;
    }
    case IDC_SAVE: Save(c, ctx); break;
    case IDC_DELETE: OnDelete(c, ctx); break;
    case IDC_DEFAULT: OnDefault(c); break;
    case IDC_HELP: ShowContextHelp(hDlg, 5100, ctx->driverName); break;
    default: break;
  }
}

}  // namespace

// Reads the stored papers into a vector. A store without papers and a failed allocation both give
// an empty result, so callers cannot tell them apart.
std::vector<CustomPaperRecord> ReadCustomPapers() {
  std::vector<CustomPaperRecord> papers;
  CustomPaperStore store;
  const int count = store.Count();
  if (count <= 0) return papers;
  NameList* list = NameList_Make();
  if (!list) return papers;
  // Asks for no more names than the list can hold, even if the store reports a higher count.
  const int n = store.List(list, count < NAME_LIST_COUNT ? count : NAME_LIST_COUNT);
  for (int i = 0; i < n && papers.size() < SETTINGS_STORE_CAPACITY; ++i) {
    CustomPaperRecord r;
    // A record that cannot be read is left out, so the result may be shorter than the number of
    // names.
    if (store.Get(list->names[i], &r, sizeof r)) papers.push_back(r);
  }
  NameList_Free(list);
  return papers;
}

// Copies at most 25 characters, fewer when the buffer is smaller, and ends the text with a null.
// The 26-character buffer in FillNameList takes the longest result.
void CustomPaperName(const CustomPaperRecord& record, LPWSTR name, size_t cch) {
  StringCchCopyNW(name, cch, record.Name, 25);
}

void FormatCustomPaperSize(const CustomPaperRecord& r, LPCWSTR unitText, bool comma, LPWSTR out, size_t cch) {
  if (r.Unit == UNIT_INCH) {
    // Rounds to hundredths of an inch: 5100 dots give 850, printed as 8.50. The two-digit format
    // keeps the zero in a value such as 8.05.
    auto q = [](int dots) { return static_cast<int>(dots * 100.0 / 600 + 0.5); };
    // From 8409 dots the height is treated as 8402, which gives 1400 and prints as 14.00, the same
    // top value ShowSize uses in inches.
    const int w = q(r.Width), h = q(r.Height >= 8409 ? 8402 : r.Height);
    StringCchPrintfW(out, cch, comma ? u"(%d,%02d × %d,%02d %s)" : u"(%d.%02d × %d.%02d %s)", w / 100, w % 100,
                     h / 100, h % 100, unitText);
  } else {
    // Rounds to tenths of a millimetre: 4961 dots give 2100, printed as 210.0.
    auto q = [](int dots) { return static_cast<int>(dots * 10 * 25.4 / 600 + 0.5); };
    const int w = q(r.Width), h = q(r.Height);
    StringCchPrintfW(out, cch, comma ? u"(%d,%01d × %d,%01d %s)" : u"(%d.%01d × %d.%01d %s)", w / 10, w % 10, h / 10,
                     h % 10, unitText);
  }
}

// Gives the length in the unit of dmPaperWidth and dmPaperLength, so 210.0 mm comes back as 2100.
short DotsToTenthMm(double dots, int decimals) {
  LengthValue l{600, LENGTH_UNIT_DOTS, dots, static_cast<DWORD>(decimals)};
  return static_cast<short>(LengthValue_ToMm(&l) * 10 + 0.5);
}

INT_PTR CALLBACK CustomPaperDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  CustomPaperController* c = Controller();
  if (!c) return FALSE;
  if (msg == WM_INITDIALOG) {
    // Stored first because the PageContext calls below need the context of this dialog.
    SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
    // A controller left from an earlier opening could still say ready, and messages would then
    // reach handlers before this dialog's fields are attached.
    c->ready = false;
    c->dialog = hDlg;
    SetDialogTexts(hDlg, ContextLanguageLibrary(PageContext(hDlg)), 294, kTexts, ARRAYSIZE(kTexts));
    SendDlgItemMessageW(hDlg, IDC_WIDTH, EM_LIMITTEXT, 6, 0);
    SendDlgItemMessageW(hDlg, IDC_HEIGHT, EM_LIMITTEXT, 6, 0);
    UiContext* ctx = PageContext(hDlg);
    // If the settings file cannot be prepared, the dialog stays open after the message with ready
    // false, so only OK and Cancel still respond.
    if (!ctx || !ctx->publicSettings || !SettingsFile_Prepare()) {
      UINT flags = MB_ICONERROR;
      if (LanguageIsRightToLeft()) flags |= MB_RTLREADING | MB_RIGHT;
      MessageBoxW(hDlg, u"Initialize paper error.", u"Paper", flags);
      return FALSE;
    }
    InitCustomPaperDialog(c, hDlg, ctx);
    return TRUE;
  }
  UiContext* ctx = PageContext(hDlg);
  switch (msg) {
    case WM_COMMAND:
      OnCommand(c, hDlg, ctx, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      if (!nm) return FALSE;
      // Spin messages are let through only when ready, since OnSpin uses the attached fields and
      // their limits.
      if (nm->code == UDN_DELTAPOS && c->ready && (nm->idFrom == IDC_WIDTH_SPIN || nm->idFrom == IDC_HEIGHT_SPIN)) {
        OnSpin(c, reinterpret_cast<const NMUPDOWN*>(lParam));
        return FALSE;
      }
      return nm->code == static_cast<UINT>(-205) ? TRUE : FALSE;
    }
    case WM_HELP: {
      const auto* hi = reinterpret_cast<const HELPINFO*>(lParam);
      if (ctx && hi && hi->iContextType == HELPINFO_WINDOW)
        if (const int topic = FindHelpTopic(kHelp, ARRAYSIZE(kHelp), hi->iCtrlId))
          ShowContextHelp(hDlg, static_cast<DWORD>(topic), ctx->driverName);
      return TRUE;
    }
    default: return FALSE;
  }
}
