// What the status pop-up shows for one printer's section of the status file: the keys it reads,
// and the choice of title, message and animation they give (the status table, the toner and
// cartridge rule, the toner-low overlay and the fatal-error codes), the toner line, the mutex
// name, and the measure of whether a message fits its control.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace popup {

// The keys of the printer's section, as the pop-up reads them.
struct PopupKeys {
  int status = 0;
  int valueCode = 0;
  int tonerLow = 0;
  int display = 0;     // the DisplayKind
  int fatalError = 0;  // only the low 16 bits count
  int cartridgeIndex = 0, cartridgeState = 0;
  int yellow = 0, magenta = 0, cyan = 0, black = 0;  // toner states
  bool secondPictureSet = false;                   // the model is one of the second picture set
  // The remaining-toner texts as stored (cyan, magenta, yellow, black).
  std::u16string remain[4];
};

// Reads the section (missing keys and a missing file give the defaults).
PopupKeys ReadPopupKeys(LPCWSTR section, LPCWSTR path);

// "Cartridge": index before the first "-", state after it; without "-" the index is 0.
void ParseCartridge(const std::u16string& text, int* index, int* state);
// "TonerStatus": up to four numbers (yellow, magenta, cyan, black), missing ones 0.
void ParseTonerStatus(const std::u16string& text, int (&states)[4]);
// Whether a model name is one of the second picture set.
bool IsSecondPictureModel(const std::u16string& model);

// A text built from pieces: string ids of the language library and literal texts, in order.
struct TextPiece {
  UINT id = 0;             // 0: the literal
  std::u16string literal;  // used when id is 0
};
using PieceList = std::vector<TextPiece>;

struct PopupChoice {
  bool chosen = false;  // false: the row chooses nothing (texts empty, animation kept)
  PieceList title;
  PieceList message;
  UINT picture = 0;     // base picture id; 0: no new animation
};

// The fatal-error code's text ("" for a code without an entry); found tells whether it has one.
const char16_t* FatalErrorText(int fatalError, bool* found = nullptr);

// The status table with the toner and cartridge rule, then the toner-low overlay.
PopupChoice ChoosePopupStatus(const PopupKeys& keys);

// The picture id of a base id: +48 for the second picture set, +100/+200/+300 for display
// kinds 2, 4 and 3.
UINT AnimationId(UINT base, bool secondPictureSet, int displayKind);

// The texts of the toner line for the stored remains: the percent sign after each number (before
// it in Turkish); all four `unknown` when the black one is missing.
void TonerTexts(const PopupKeys& keys, bool turkish, const std::u16string& unknown, std::u16string (&out)[4]);
// The toner line from the four texts (cyan, magenta, yellow, black) and the colour names, at
// most 259 characters; `unknown` alone for a printer switched off, paused or ready after being
// woken.
std::u16string TonerLine(const PopupKeys& keys, const std::u16string (&texts)[4], const std::u16string (&names)[4],
                         const std::u16string& unknown);

// The name of the pop-up's mutex for a printer: every "%" written as "%25" and every "\" as
// "%5C", since a backslash cannot be part of an object's name (every shared printer's name
// begins with two).
std::u16string PopupMutexName(const std::u16string& printer);

// Whether a message overflows a control of the given client size: every line counts one, and a
// line wider than the control counts its width divided by the client width in addition; the
// message overflows when that count times the line height exceeds the client height. A control
// without width or height has no room: any message overflows it.
bool MessageOverflows(const std::u16string& message, int clientWidth, int clientHeight, int lineHeight,
                      const std::function<int(const std::u16string&)>& lineWidth);

}  // namespace popup
