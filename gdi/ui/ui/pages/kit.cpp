// The control kit: wrappers, number texts, paper limits, capabilities and warning boxes.
#include "kit.h"

#include <commctrl.h>
#include <strsafe.h>

#include <cstdio>
#include <cstdlib>

#include "langres.h"
#include "uicontext.h"

// ---- DlgItem ------------------------------------------------------------------------------------

HWND DlgItem::Attach(HWND dlg, int controlId) {
  // Repeated calls simply overwrite the binding. When the dialog lacks the id, GetDlgItem gives
  // null, which is kept and returned.
  id = controlId;
  dialog = dlg;
  control = GetDlgItem(dlg, controlId);
  return control;
}

void DlgItem::Enable(BOOL flag) { EnableWindow(control, flag); }

int DlgItem::FindItemData(LONG_PTR value) const {
  // On failure CB_GETCOUNT answers -1, so the loop does not run and the result is -1 as well.
  const LRESULT n = SendMessageW(control, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (SendMessageW(control, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) return static_cast<int>(i);
  return -1;
}

int DlgItem::GetSelectedText(LPWSTR buffer) const {
  const LRESULT sel = SendMessageW(control, CB_GETCURSEL, 0, 0);
  // Without a selection CB_GETCURSEL answers -1 and buffer stays as it was. CB_GETLBTEXT is told
  // no size, so the caller must supply room for the longest item.
  if (sel < 0) return -1;
  return static_cast<int>(SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buffer)));
}

// ---- Text helpers -------------------------------------------------------------------------------

namespace {

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(WCHAR c) { return c == u' ' || c == 0x3000; }
// Looks for U+0020 alone. An inner U+3000 gets past this test and is refused later by the digit
// checks.
bool HasBlank(LPCWSTR t) {
  for (; *t; ++t)
    if (*t == u' ') return true;
  return false;
}
size_t Length(LPCWSTR t) {
  size_t n = 0;
  while (t[n]) ++n;
  return n;
}
void Copy(LPWSTR dst, size_t cch, LPCWSTR src) { StringCchCopyW(dst, cch, src); }

// The text as 8-bit digits, signs and points for the C library's readers; other characters end it.
void Narrow(LPCWSTR text, char (&out)[64]) {
  size_t i = 0;
  // Keeps one place for the terminator, so at most 63 characters are taken. A character outside
  // ASCII becomes a question mark, at which strtod and strtol stop reading.
  for (; text[i] && i + 1 < sizeof out; ++i) {
    const WCHAR c = text[i];
    out[i] = (c < 0x80) ? static_cast<char>(c) : '?';
  }
  out[i] = 0;
}

bool DecimalComma() { return LanguageUsesDecimalComma(); }

}  // namespace

// An empty text passes, so a caller that needs a number has to test for emptiness itself, as
// IntegerEdit's CheckInput and Validate do.
bool IsIntegerText(LPCWSTR text) {
  for (; *text; ++text)
    if (!IsDigit(*text) && *text != u'-') return false;
  return true;
}

bool IsSignedIntegerText(LPCWSTR text) {
  if (text[0] == u'-' && text[1] == 0) return false;
  if (*text == u'-') ++text;
  return IsIntegerText(text);
}

// Knows the point but not the comma, so callers convert commas first. "12.5" and "12." pass, ".5"
// and "1.2.3" do not, and an empty text passes.
bool IsDecimalText(LPCWSTR text) {
  if (*text == u'.') return false;
  int points = 0;
  for (; *text; ++text) {
    if (*text == u'.') {
      if (++points > 1) return false;
    } else if (!IsDigit(*text) && *text != u'-') {
      return false;
    }
  }
  return true;
}

LPWSTR TrimBlanks(LPWSTR text) {
  // The end is trimmed first, so a text made up of blanks is already empty when the start is
  // examined.
  size_t n = Length(text);
  while (n && IsBlank(text[n - 1])) text[--n] = 0;
  size_t start = 0;
  while (text[start] && IsBlank(text[start])) ++start;
  // The rest is moved down to the front of the same buffer, so the returned pointer equals the
  // argument and callers may ignore it.
  if (start) {
    size_t i = 0;
    for (; text[start + i]; ++i) text[i] = text[start + i];
    text[i] = 0;
  }
  return text;
}

// Counts what follows the first point: "12.50" gives 2, while "12." and "12" give 0. It does not
// check that those characters are digits, so it is paired with IsDecimalText.
int CountDecimals(LPCWSTR text) {
  for (size_t i = 0; text[i]; ++i)
    if (text[i] == u'.') return i == 0 ? 0 : static_cast<int>(Length(text + i + 1));
  return 0;
}

void DotsToCommas(LPWSTR text) {
  for (; *text; ++text)
    if (*text == u'.') *text = u',';
}

void CommasToDots(LPWSTR text) {
  for (; *text; ++text)
    if (*text == u',') *text = u'.';
}

double ParseDecimalText(LPCWSTR text) {
  char narrow[64];
  Narrow(text, narrow);
  // strtod expects the C locale's separator, a point unless the process has set another, so a text
  // with a decimal comma must go through CommasToDots first.
  return std::strtod(narrow, nullptr);
}

int ParseIntegerText(LPCWSTR text) {
  char narrow[64];
  Narrow(text, narrow);
  // strtol saturates instead of wrapping, and long has 32 bits on Windows, so a very long row of
  // digits becomes 2147483647 and then fails an ordinary range check.
  return static_cast<int>(std::strtol(narrow, nullptr, 10));
}

ValueRange PaperWidthRange(int unit) {
  ValueRange r;
  // Nominally 96 to 216 mm. The margin of 0.0001 lets a typed 216, and also the 0.00001 added by
  // GetValue, compare as inside.
  if (unit == 1) r.maximum = 216.0001f, r.minimum = 95.9999f;
  if (unit == 2) r.maximum = 8.5001f, r.minimum = 3.7799f;
  return r;
}

ValueRange PaperLengthRange(int unit) {
  ValueRange r;
  // Nominally 148 to 356 mm, and 5.83 to 14 inches below, with the same margin as the width.
  if (unit == 1) r.maximum = 356.0001f, r.minimum = 147.9999f;
  if (unit == 2) r.maximum = 14.0001f, r.minimum = 5.8299f;
  return r;
}

// ---- NumberEdit ---------------------------------------------------------------------------------

int NumberEdit::ReadText(WCHAR (&text)[261]) const {
  // Leaves a valid empty text if the read fails. The returned length is that of the untrimmed
  // text, and the callers compare it with maxLength.
  text[0] = 0;
  return GetWindowTextW(control, text, 261);
}

// This concerns the mouse pointer, not the caret: its position is read and set again unchanged,
// and nothing happens when the read fails.
void NumberEdit::RestoreCursor() const {
  POINT p;
  if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
}

int NumberEdit::RefuseOverlong() {
  SetFocus(control);
  // With no good text stored yet, the edit's own undo takes back the last change. Otherwise the
  // stored text replaces the whole content.
  if (!lastGood[0]) {
    SendMessageW(control, EM_UNDO, 0, 0);
  } else {
    SetWindowTextW(control, lastGood);
    RestoreCursor();
  }
  return -1;
}

void NumberEdit::RestoreLastGood() {
  SetWindowTextW(control, lastGood);
  SetFocus(control);
  // Selecting everything lets the next keystroke replace the restored text.
  SendMessageW(control, EM_SETSEL, 0, -1);
}

void NumberEdit::SetValue(float value) {
  char format[16], number[64];
  // Builds the format from the decimals: 2 gives "%.2f", so 8.5 is shown as "8.50". This rounding
  // also hides the range margins, as 8.5001 becomes "8.50" too.
  std::snprintf(format, sizeof format, "%%.%df", decimals);
  std::snprintf(number, sizeof number, format, static_cast<double>(value));
  WCHAR text[64] = {};
  MultiByteToWideChar(CP_ACP, 0, number, -1, text, ARRAYSIZE(text));
  if (DecimalComma()) DotsToCommas(text);
  SetWindowTextW(control, text);
}

// The 0.00001 added to the result protects callers that scale and truncate: 0.29 held as a float
// times 100 can fall just below 29 and be cut to 28. An empty text is accepted and gives 0.00001.
int NumberEdit::GetValue(float* value) {
  WCHAR text[261];
  ReadText(text);
  TrimBlanks(text);
  if (HasBlank(text)) return -1;
  if (DecimalComma()) CommasToDots(text);
  if (!IsDecimalText(text) || CountDecimals(text) > decimals) {
    SetFocus(control);
    return -1;
  }
  *value = static_cast<float>(ParseDecimalText(text) + 0.00001);
  return 1;
}

int NumberEdit::CheckInput() {
  WCHAR text[261];
  const int n = ReadText(text);
  // The length is tested before trimming, so blanks at the ends count towards maxLength.
  if (n > maxLength) return RefuseOverlong();
  TrimBlanks(text);
  bool bad = HasBlank(text);
  // In a language with a decimal comma a typed point is an error. It has to be looked for before
  // CommasToDots, since afterwards the two cannot be told apart.
  if (!bad && DecimalComma()) {
    for (LPCWSTR p = text; *p; ++p)
      if (*p == u'.') bad = true;
    CommasToDots(text);
  }
  if (!bad && (!IsDecimalText(text) || CountDecimals(text) > decimals)) bad = true;
  if (bad) {
    RestoreLastGood();
    return -1;
  }
  // The stored text goes back into the edit unchanged, so it must be in the user's notation again.
  if (DecimalComma()) DotsToCommas(text);
  // The range is not checked while typing, because a number may pass through values outside it;
  // Validate does that. An empty text is stored as good too.
  Copy(lastGood, ARRAYSIZE(lastGood), text);
  return 1;
}

// Expects text already trimmed and written with a point. A malformed text is undone in the
// control, while one with too many decimals stays there for the user to correct.
int NumberEdit::ValidateText(LPWSTR text, int corrected) {
  if (HasBlank(text) || !IsDecimalText(text)) {
    SetFocus(control);
    SendMessageW(control, EM_UNDO, 0, 0);
    return -1;
  }
  if (CountDecimals(text) > decimals) {
    SetFocus(control);
    return -1;
  }
  const float v = static_cast<float>(ParseDecimalText(text));
  if (v >= range.minimum && v <= range.maximum) return 1;
  // SetValue rounds the margin away. With a maximum of 8.5001 and two decimals, a typed 9.20 is
  // replaced by "8.50".
  SetValue(v >= range.maximum ? range.maximum : range.minimum);
  return corrected;
}

int NumberEdit::Validate() {
  WCHAR text[261];
  // An empty field gets its previous content back through undo and counts as usable, without a
  // range check.
  if (ReadText(text) == 0) {
    SendMessageW(control, EM_UNDO, 0, 0);
    return 1;
  }
  TrimBlanks(text);
  // A point is tolerated here even where the language writes a comma, unlike in CheckInput.
  if (!HasBlank(text) && DecimalComma()) CommasToDots(text);
  return ValidateText(text, 1);
}

int PointNumberEdit::Validate() {
  WCHAR text[261];
  ReadText(text);
  TrimBlanks(text);
  // No comma is converted, so a text with one is refused. A corrected value answers 0 rather than
  // 1, which tells the caller that the typed number was not accepted.
  return ValidateText(text, 0);
}

// ---- IntegerEdit --------------------------------------------------------------------------------

void IntegerEdit::SetValue(int value) {
  char number[64];
  std::snprintf(number, sizeof number, "%d", value);
  WCHAR text[64] = {};
  MultiByteToWideChar(CP_ACP, 0, number, -1, text, ARRAYSIZE(text));
  SetWindowTextW(control, text);
}

bool IntegerEdit::FormatOk(LPCWSTR text) const { return isSigned ? IsSignedIntegerText(text) : IsIntegerText(text); }

// Works on the text handed in and never reads the control, so the caller fetches the text first,
// as IntegerSpin::Step does.
int IntegerEdit::GetValue(int* value, LPWSTR text) const {
  TrimBlanks(text);
  if (HasBlank(text) || !FormatOk(text) || CountDecimals(text) > decimals) return -1;
  *value = ParseIntegerText(text);
  return 1;
}

int IntegerEdit::CheckInput() {
  WCHAR text[261];
  const int n = ReadText(text);
  // An emptied field is reported but left alone, so the user can clear it and type a new number.
  if (n == 0) return -1;
  if (n > maxLength) return RefuseOverlong();
  TrimBlanks(text);
  if (!text[0]) return -1;
  // A lone minus is the start of a negative number. It is let through but not stored as the last
  // good text; Validate refuses it if nothing follows.
  if (isSigned && text[0] == u'-' && text[1] == 0) return 1;
  if (!FormatOk(text)) {
    RestoreLastGood();
    RestoreCursor();
    return -1;
  }
  const int v = ParseIntegerText(text);
  // Zero is accepted here even outside the range; Validate applies the bounds strictly.
  if ((v >= range.minimum && v <= range.maximum) || v == 0) {
    Copy(lastGood, ARRAYSIZE(lastGood), text);
    return 1;
  }
  // With a range of 10 to 400, a typed "4" is below the minimum but shorter than "400", so it is
  // left in place and not stored.
  if (range.minimum > 0) {
    // A number shorter than the maximum may still be growing into the range.
    char widest[32];
    std::snprintf(widest, sizeof widest, "%d", static_cast<int>(range.maximum + 0.0001));
    if (Length(text) < std::strlen(widest)) return 1;
  }
  // Truncation drops the margin of the upper bound: a maximum of 100.001 is shown as 100.
  if (v >= range.maximum)
    IntegerEdit::SetValue(static_cast<int>(range.maximum));
  else
    IntegerEdit::SetValue(static_cast<int>(range.minimum > 0 ? range.minimum + 0.0001f : range.minimum - 0.0001f));
  Copy(lastGood, ARRAYSIZE(lastGood), text);
  return 1;
}

int IntegerEdit::Validate() {
  WCHAR text[261];
  const int n = ReadText(text);
  if (n == 0 || n > maxLength) {
    SetFocus(control);
    SendMessageW(control, EM_UNDO, 0, 0);
    return -1;
  }
  TrimBlanks(text);
  // A field holding nothing but blanks gets the last good text back and counts as usable.
  if (!text[0]) {
    SetWindowTextW(control, lastGood);
    return 1;
  }
  if ((isSigned && text[0] == u'-' && text[1] == 0) || !FormatOk(text)) {
    SetFocus(control);
    return -1;
  }
  // No allowance is made for zero or for short numbers any more: a value outside the range is
  // replaced by the nearer bound, and the answer is still 1.
  const int v = ParseIntegerText(text);
  if (v < range.minimum)
    IntegerEdit::SetValue(static_cast<int>(range.minimum + 0.0001f));
  else if (v > range.maximum)
    IntegerEdit::SetValue(static_cast<int>(range.maximum));
  return 1;
}

// ---- Slider and texts ---------------------------------------------------------------------------

void SliderControl::SetRange(int min, int max) {
  minimum = min, maximum = max;
  // The message packs both bounds into 16-bit halves, so they must fit a signed short.
  SendMessageW(control, TBM_SETRANGE, TRUE, MAKELONG(min, max));
}

int SliderControl::SetPos(int position) {
  // Relies on the bounds stored by SetRange. Until that has run both are 0, and a position other
  // than 0 is refused.
  if (position < minimum || position > maximum) return 0;
  SendMessageW(control, TBM_SETPOS, TRUE, position);
  return position;
}

// The 260 includes the terminator, so buffer needs 260 characters and receives at most 259 of
// text.
int TextEdit::GetText(LPWSTR buffer) { return GetWindowTextW(control, buffer, 260); }

void TextEdit::SetText(LPCWSTR text) {
  // A null text leaves the control's content as it is; an empty one clears it.
  if (text) SetWindowTextW(control, text);
}

int TrimmedTextEdit::GetText(LPWSTR buffer) {
  buffer[0] = 0;
  TextEdit::GetText(buffer);
  return static_cast<int>(Length(TrimBlanks(buffer)));
}

int TrimmedTextEdit::Validate() {
  WCHAR text[261];
  const int n = GetText(text);
  // The length is taken after trimming, so blanks alone are refused. maxLength starts at 0 and
  // must be set, or no text passes.
  if (n >= 1 && n <= maxLength) return 1;
  SetFocus(control);
  return -1;
}

// ---- Spins --------------------------------------------------------------------------------------

HWND SpinControl::Attach(HWND dlg, int controlId) {
  // The control must be bound before SetAccel, which sends its message to it.
  DlgItem::Attach(dlg, controlId);
  SetAccel();
  return control;
}

void SpinControl::SetAccel() {
  // The pair means an increment of 1 after 200 seconds. As the sole entry it replaces the
  // control's default table, so holding the button down does not make the steps larger.
  UDACCEL accel{200, 1};
  SendMessageW(control, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
}

namespace {

// Shows x in the edit when it lies inside its range, selecting as the spin kind does.
bool ShowStep(NumberEdit* edit, float x, WPARAM selStart, LPARAM selEnd, bool integer) {
  // A step beyond the range is dropped, not clamped, and the edit keeps its text.
  if (x < edit->range.minimum || x > edit->range.maximum) return false;
  if (!integer) {
    edit->SetValue(x);
  } else if (auto* whole = dynamic_cast<IntegerEdit*>(edit)) {
    whole->SetValue(static_cast<int>(x));
  } else {
    return false;
  }
  SendMessageW(edit->control, EM_SETSEL, selStart, selEnd);
  return true;
}

}  // namespace

void FloatSpin::Bind(NumberEdit* e) {
  edit = e;
  step = 1.0f;
  // Two decimals give a step of 0.01. The edit's decimals must therefore be set before Bind; a
  // later change does not reach the step.
  for (int i = 0; i < e->decimals; ++i) step *= 0.1f;
}

bool FloatSpin::Step(bool up) {
  float v;
  if (!edit || edit->GetValue(&v) <= 0) return false;
  // The selection starts past the end of the text, which puts the caret behind the last digit.
  // From 8.49 an upward step shows 8.50, and the next is refused by a maximum of 8.5001.
  return ShowStep(edit, up ? v + step : v - step, 999, -1, false);
}

void IntegerSpin::Bind(NumberEdit* e) {
  edit = e;
  step = 1;
}

bool IntegerSpin::Step(bool up) {
  if (!edit) return false;
  WCHAR text[261] = {};
  GetWindowTextW(edit->control, text, 261);
  int v;
  auto* whole = dynamic_cast<IntegerEdit*>(edit);
  // The bound edit has to be an IntegerEdit; with another kind the cast gives null and no step is
  // made.
  if (!whole || whole->GetValue(&v, text) <= 0) return false;
  return ShowStep(edit, static_cast<float>(up ? v + step : v - step), 999, -1, true);
}

void TenthSpin::Bind(NumberEdit* e) {
  edit = e;
  // Fixed at a tenth whatever the edit's decimals: with two of them, 1.25 steps to 1.35.
  step = 0.1f;
}

bool TenthSpin::Step(bool up) {
  float v;
  if (!edit || edit->GetValue(&v) <= 0) return false;
  return ShowStep(edit, up ? v + step : v - step, static_cast<WPARAM>(-5), 5, false);
}

// ---- Groups -------------------------------------------------------------------------------------

void ControlGroup::AddMember(DlgItem* member) {
  // The group keeps bare pointers and does not delete them, so the members must outlive it.
  if (member) members.push_back(member);
}

void ControlGroup::Enable(BOOL flag) {
  // Enable is virtual, so a member that is itself a group passes the flag on to its own members.
  for (DlgItem* m : members) m->Enable(flag);
}

void OptionGroup::SetChecked(bool checked) {
  if ((IsDlgButtonChecked(dialog, id) == BST_CHECKED) == checked) return;
  CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
  // Calls the base version on purpose: OptionGroup::Enable would also disable the button, and an
  // unchecked option could then no longer be chosen.
  ControlGroup::Enable(checked);
}

bool OptionGroup::Select(int choice) {
  const bool match = choice == id;
  if (match) SetChecked(true);
  // Needed even after SetChecked, which returns early when the button is already checked and
  // leaves the members alone. A choice that does not match disables the members but does not
  // uncheck the button.
  ControlGroup::Enable(match);
  return match;
}

void OptionGroup::Enable(BOOL flag) {
  ControlGroup::Enable(flag);
  EnableWindow(control, flag);
}

// The cast is unchecked, so members other than OptionGroups must not be added. The ids compared
// are those set by Attach, which must come first.
void RadioGroup::Select(int choice) {
  for (DlgItem* m : members)
    if (m) static_cast<OptionGroup*>(m)->SetChecked(m->id == choice);
}

// ---- Capabilities -------------------------------------------------------------------------------

namespace {

// Pairs of paper value and row in the paper tables below: {9, 1} sends paper 9 to row 1. Values
// must stay under 512, because FillMap uses them as an index without a check.
const short kPaperMap[][2] = {{1, 0},    {9, 1},    {5, 2},    {13, 3},   {37, 4},   {27, 5},   {28, 6},
                              {20, 7},   {11, 8},   {43, 9},   {70, 10},  {34, 11},  {7, 12},   {14, 13},
                              {243, 14}, {6, 15},   {245, 16}, {246, 17}, {250, 18}, {252, 19}, {31, 20},
                              {242, 21}, {241, 22}, {276, 23}, {278, 24}, {279, 25}, {280, 26}, {277, 27}};
const short kMediaMap[][2] = {{1, 0},   {257, 1}, {258, 2},  {259, 3},  {263, 4},  {2, 5},   {264, 6},
                              {265, 7}, {266, 8}, {256, 9}, {255, 10}, {254, 11}, {253, 12}};
const short kSourceMap[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}};

// By paper row: the six sources, then the duplex columns 0 to 3.
const WORD kPaperSource[28][6] = {
    {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1},
    {1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}};
// Rows follow kPaperMap, so a new paper needs a line here and in kPaperSource at the same
// position.
const WORD kPaperDuplex[28][4] = {
    {0, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0},
    {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 1},
    {1, 1, 1, 1}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0},
    {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};

// By media row: long edge, short edge; then the six sources.
const WORD kMediaDuplex[13][2] = {{1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                                  {0, 0}, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 0}};
const WORD kMediaSource[13][6] = {{1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 1},
                                  {1, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 1},
                                  {1, 1, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 1},
                                  {1, 1, 0, 0, 0, 1}};

template <size_t N>
void FillMap(int (&rows)[512], const short (&map)[N][2]) {
  // Everything starts as -1, so a value missing from the map is reported as having no row.
  for (int& r : rows) r = -1;
  for (const auto& e : map) rows[e[0]] = e[1];
}

// Values outside the array are treated like unmapped ones, so callers may pass whatever a setting
// holds.
int Row(const int (&rows)[512], int value) { return value >= 0 && value < 512 ? rows[value] : -1; }

}  // namespace

PaperCapabilities::PaperCapabilities(UiContext* context) : ctx(context) {
  FillMap(paperRows_, kPaperMap);
  FillMap(mediaRows_, kMediaMap);
  FillMap(sourceRows_, kSourceMap);
}

int PaperCapabilities::PaperRow(int paper) const { return Row(paperRows_, paper); }
int PaperCapabilities::MediaRow(int media) const { return Row(mediaRows_, media); }

int PaperCapabilities::SourceRestricted(int paper) const {
  const int row = PaperRow(paper);
  if (row < 0) return -1;  // a paper without a row takes every source
  for (WORD flag : kPaperSource[row])
    if (!flag) return 1;
  return -1;
}

int PaperCapabilities::DuplexRefused(int paper, int duplex) const {
  // Modes 4 and 5 share columns 2 and 3. Paper 13 with mode 5 reads column 3 of row 3, finds 0 and
  // answers 3.
  int d = duplex >= 4 ? duplex - 2 : duplex;
  // Beyond the table's columns a mode counts as one-sided, as the public field's read repairs it.
  if (d > 3 || d < 0) d = 1;
  const int row = PaperRow(paper);
  if (row >= 0 && kPaperDuplex[row][d] == 0) return d;
  if (d <= 1) return -1;
  // Papers 288 to 308 have no row in the table, so their refusal of two-sided modes is decided by
  // this range.
  return (paper >= 288 && paper <= 308) ? 1 : -1;
}

bool PaperCapabilities::PaperTakesSource(int paper, int source) const {
  const int row = PaperRow(paper);
  // What the table does not know is not restricted. The test also keeps the index inside the six
  // columns.
  if (row < 0 || source < 0 || source > 5) return true;
  return kPaperSource[row][source] != 0;
}

bool PaperCapabilities::MediaTakesSource(int media, int source) const {
  const int row = MediaRow(media);
  if (row < 0 || source < 0 || source > 5) return true;
  return kMediaSource[row][source] != 0;
}

bool PaperCapabilities::MediaTakesDuplex(int media, int column) const {
  const int row = MediaRow(media);
  if (row < 0 || column < 0 || column > 1) return true;
  return kMediaDuplex[row][column] != 0;
}

bool IsMediaAllowedForDuplex(int duplex, int media) {
  if (duplex != 2 && duplex != 3) return true;
  switch (media) {
    // This list is separate from kMediaDuplex, so a change to a media type's two-sided support has
    // to be considered in both places.
    case 2: case 255: case 257: case 258: case 259: case 263: case 265: case 266: return false;
    default: return true;
  }
}

// ---- Warning boxes ------------------------------------------------------------------------------

namespace {

void Warn(HWND owner, LPCWSTR text) {
  WCHAR caption[512];
  LoadResString(ProcessLanguageLibrary(), 5004, caption, ARRAYSIZE(caption));
  UINT flags = MB_ICONWARNING;
  if (LanguageIsRightToLeft()) flags |= MB_RTLREADING | MB_RIGHT;
  // The box is modal: the callers continue after the user has closed it.
  MessageBoxW(owner, text, caption, flags);
}

void WarnId(HWND owner, UINT textId) {
  WCHAR text[512];
  LoadResString(ProcessLanguageLibrary(), textId, text, ARRAYSIZE(text));
  Warn(owner, text);
}

// Pairs of media type and string id of its name.
const short kMediaNames[][2] = {{1, 127},   {256, 6888}, {257, 388}, {255, 6889}, {253, 6891}, {258, 139},
                                {259, 324}, {263, 334},  {254, 6890}, {2, 325},   {264, 253}};

}  // namespace

void ShowMediaMessage(HWND owner, int media) {
  HMODULE lib = ProcessLanguageLibrary();
  WCHAR name[512] = {}, a[512], b[512], c[512], text[260];
  // A media type outside the table gets the sentence without a name.
  for (const auto& e : kMediaNames)
    if (e[0] == media) {
      LoadResString(lib, static_cast<UINT>(e[1]), name, ARRAYSIZE(name));
      break;
    }
  LoadResString(lib, 5001, a, ARRAYSIZE(a));
  LoadResString(lib, 1083, b, ARRAYSIZE(b));
  LoadResString(lib, 5002, c, ARRAYSIZE(c));
  // The name comes first, then the three fragments. The result is cut to 259 characters if the
  // translations are longer.
  StringCchPrintfW(text, ARRAYSIZE(text), u"%s%s%s%s", name, a, b, c);
  Warn(owner, text);
}

void ShowPaperMessage(HWND owner) {
  if (ProcessLanguageLibrary()) WarnId(owner, 5041);
}

void ShowPaperOptionMessage(HWND owner, SHORT first, SHORT second) {
  // Without a language library no box is shown at all. When both flags are set, first decides the
  // text.
  if (!ProcessLanguageLibrary()) return;
  if (first)
    WarnId(owner, 5081);
  else if (second)
    WarnId(owner, 5082);
  else
    Warn(owner, u"");
}

void ShowFeatureConflictWarning(HWND owner, int kind, LPWSTR out) {
  WCHAR text[512] = {};
  // A kind other than 1 or 2 leaves the text empty, yet out is still written and the box still
  // appears.
  if (kind == 1 || kind == 2) LoadResString(ProcessLanguageLibrary(), kind == 1 ? 2068 : 2067, text, ARRAYSIZE(text));
  // Filled before the box opens, and cut to 259 characters plus the terminator.
  if (out) StringCchPrintfW(out, 260, u"%s", text);
  Warn(owner, text);
}

void ShowFixedWarning(HWND owner, UINT textId) {
  WCHAR loaded[512], text[260];
  LoadResString(ProcessLanguageLibrary(), textId, loaded, ARRAYSIZE(loaded));
  StringCchPrintfW(text, ARRAYSIZE(text), u"%s", loaded);
  Warn(owner, text);
}
