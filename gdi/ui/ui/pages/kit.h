// The control kit of the printing preferences pages and their dialogs: small wrappers that bind
// one control of a dialog and add the checks that control needs (numbers with a fixed count of
// decimals and a range, whole numbers, trimmed texts, spin buttons stepping a bound edit, groups
// enabled together, radio choices enabling their dependent controls), the text helpers that read
// and write numbers in the user's language, the custom paper limits, the paper and media
// capability lookups and the warning boxes the pages share.
//
// Nothing outside the DLL sees these classes; a page's controller holds them by value.
#pragma once

#include <windows.h>

#include <vector>

struct UiContext;

// A range with a margin around its nominal bounds (100.001 and -0.001 for 0..100), so that parsed
// values and their truncation land on the nominal bound.
struct ValueRange {
  virtual ~ValueRange() = default;
  float maximum = 0;
  float minimum = 0;
};

class DlgItem {
 public:
  virtual ~DlgItem() = default;
  // Binds the object to a control of a dialog (again rebinds it); returns the control's window.
  virtual HWND Attach(HWND dialog, int id);
  virtual void Enable(BOOL flag);
  // The index of the first combo item whose data equals value, or -1.
  int FindItemData(LONG_PTR value) const;
  // The selected combo item's text into buffer (CB_GETLBTEXT's result), or -1 without a selection.
  int GetSelectedText(LPWSTR buffer) const;

  int id = -1;
  HWND control = nullptr;
  HWND dialog = nullptr;
};

class DlgControl : public DlgItem {
 public:
  // 1 when the content is usable; 0 or below when it is not.
  virtual int Validate() { return 1; }
  virtual int Commit() { return 1; }
  void SetRange(float minimum, float maximum) { range.minimum = minimum, range.maximum = maximum; }

  ValueRange range;
};

class NumberEdit : public DlgControl {
 public:
  // Shows the value with exactly the edit's decimals, with a decimal comma where the language
  // writes one.
  void SetValue(float value);
  // 1 with the parsed value (plus 0.00001), or -1 with value untouched.
  int GetValue(float* value);
  // The EN_CHANGE check: keeps a good text as the last good one, restores it for a bad one.
  int CheckInput();
  int Validate() override;

  int decimals = 2;
  int maxLength = 0;
  WCHAR lastGood[260] = {};

 protected:
  // The control's text (at most 260 characters) and its length.
  int ReadText(WCHAR (&text)[261]) const;
  // Puts the last good text back, focuses the control and selects it all.
  void RestoreLastGood();
  void RestoreCursor() const;
  // A text longer than the field takes: the last good text (or the text before) comes back; -1.
  int RefuseOverlong();
  // The common end of the validations: the text's form and decimals, then the range; a value
  // outside it shows the nearer bound and answers `corrected`.
  int ValidateText(LPWSTR text, int corrected);
};

// A number typed with a decimal point in every language.
class PointNumberEdit : public NumberEdit {
 public:
  int Validate() override;
};

class IntegerEdit : public NumberEdit {
 public:
  void SetValue(int value);
  // Parses text (trimmed in place): 1 with the value, -1 with value untouched.
  int GetValue(int* value, LPWSTR text) const;
  int CheckInput();
  int Validate() override;

  bool isSigned = false;

 private:
  bool FormatOk(LPCWSTR text) const;
};

class SliderControl : public DlgItem {
 public:
  void SetRange(int minimum, int maximum);
  // The position, or 0 (and nothing sent) when it lies outside the range.
  int SetPos(int position);

  int maximum = 0;
  int minimum = 0;
};

class TextEdit : public DlgItem {
 public:
  virtual int Validate() { return 0; }
  virtual int GetText(LPWSTR buffer);  // at most 260 characters
  virtual void SetText(LPCWSTR text);

  int maxLength = 0;
};

class TrimmedTextEdit : public TextEdit {
 public:
  int Validate() override;
  int GetText(LPWSTR buffer) override;
};

class SpinControl : public DlgItem {
 public:
  HWND Attach(HWND dialog, int id) override;
  void SetAccel();
  virtual void Bind(NumberEdit* edit) = 0;
  // Steps the bound edit; true when a new value was shown.
  virtual bool Step(bool up) = 0;

  NumberEdit* edit = nullptr;
};

class FloatSpin : public SpinControl {
 public:
  void Bind(NumberEdit* edit) override;
  bool Step(bool up) override;
  float step = 1.0f;
};

class IntegerSpin : public SpinControl {
 public:
  void Bind(NumberEdit* edit) override;
  bool Step(bool up) override;
  int step = 1;
};

class TenthSpin : public SpinControl {
 public:
  void Bind(NumberEdit* edit) override;
  bool Step(bool up) override;
  float step = 0.1f;
};

class ControlGroup : public DlgItem {
 public:
  void AddMember(DlgItem* member);
  // Enables or disables the members (each through its own Enable), not the group's control.
  void Enable(BOOL flag) override;

  std::vector<DlgItem*> members;
};

class OptionGroup : public ControlGroup {
 public:
  // The button checked or not; the members follow it. Nothing happens when it already is.
  void SetChecked(bool checked);
  // Checks the button when id is its own; the members are enabled exactly when it is.
  bool Select(int id);
  // The members and the button itself.
  void Enable(BOOL flag) override;
};

class RadioGroup : public ControlGroup {
 public:
  // Checks the option whose id is given and unchecks the others (members are OptionGroups).
  void Select(int id);
};

// ---- Text helpers (UTF-16, in place where they change the text) ---------------------------------
bool IsIntegerText(LPCWSTR text);
bool IsSignedIntegerText(LPCWSTR text);
bool IsDecimalText(LPCWSTR text);
LPWSTR TrimBlanks(LPWSTR text);  // U+0020 and U+3000 at both ends
int CountDecimals(LPCWSTR text);
void DotsToCommas(LPWSTR text);
void CommasToDots(LPWSTR text);
// The number a decimal text stands for (0 for a text that is not one).
double ParseDecimalText(LPCWSTR text);
// The whole number at the start of a text, as _wtoi reads it.
int ParseIntegerText(LPCWSTR text);

// The custom paper limits by unit (1 millimetres, 2 inches; another unit gives 0 and 0).
ValueRange PaperWidthRange(int unit);
ValueRange PaperLengthRange(int unit);

// ---- Paper and media capabilities ---------------------------------------------------------------
class PaperCapabilities {
 public:
  explicit PaperCapabilities(UiContext* ctx);
  virtual ~PaperCapabilities() = default;

  // The rows of a paper, media type or source value; -1 where there is none.
  int PaperRow(int paper) const;
  int MediaRow(int media) const;
  // 1 when some source cannot take the paper; -1 when every source can (also for a paper
  // without a row).
  int SourceRestricted(int paper) const;
  // -1 when the two-sided mode is allowed for the paper; a positive value when it is refused.
  int DuplexRefused(int paper, int duplex) const;
  // Whether a paper with a row accepts the source value (0 to 5); true for a paper without one.
  bool PaperTakesSource(int paper, int source) const;
  // Whether the media type accepts the source value; true for a media type without a row.
  bool MediaTakesSource(int media, int source) const;
  // The two-sided flags of a media type: column 0 long edge, 1 short edge; true without a row.
  bool MediaTakesDuplex(int media, int column) const;

  UiContext* ctx;

 private:
  int paperRows_[512];
  int mediaRows_[512];
  int sourceRows_[512];
};

// False when the two-sided mode is 2 or 3 and the media type cannot be printed on both sides.
bool IsMediaAllowedForDuplex(int duplex, int media);

// ---- Warning boxes (caption 5004, warning icon, right-to-left reading where the language
// reads so) --------------------------------------------------------------------------------------
void ShowMediaMessage(HWND owner, int media);
void ShowPaperMessage(HWND owner);
void ShowPaperOptionMessage(HWND owner, SHORT first, SHORT second);
// The conflict text is also copied into out (260 characters) when out is given.
void ShowFeatureConflictWarning(HWND owner, int kind, LPWSTR out);
void ShowFixedWarning(HWND owner, UINT textId);
