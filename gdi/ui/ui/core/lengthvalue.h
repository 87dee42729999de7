// Paper lengths as the user types them (millimetres or inches) and as the settings keep them
// (600-dpi dots), and the debugger trace of the DLL.
#pragma once

#include <windows.h>

#define LENGTH_UNIT_DOTS 0
#define LENGTH_UNIT_MM 1
#define LENGTH_UNIT_INCH 2

struct LengthValue {
  LONG dpi;        // dots per inch for conversions to and from dots
  LONG unit;       // LENGTH_UNIT_*
  double value;    // the number in that unit
  DWORD decimals;  // decimals shown and kept
};

// x cut (not rounded) to decimals + 1 decimals, the result a single-precision number; with
// exactly 1 decimal x is returned unchanged.
double LengthValue_Round(const LengthValue* pLength, double x);
double LengthValue_ToMm(const LengthValue* pLength);
double LengthValue_ToDots(const LengthValue* pLength);
// The value in millimetres or inches with the length's decimals (buffers of 64 characters).
void LengthValue_FormatMm(const LengthValue* pLength, WCHAR pszOut[64]);
void LengthValue_FormatInch(const LengthValue* pLength, WCHAR pszOut[64]);
// Whether b, converted into a's unit, equals a within half a unit of a's (decimals + 1)-th decimal.
bool LengthValue_Equals(const LengthValue* a, const LengthValue* b);

// Formats 8-bit text and writes it to the debugger. false for a NULL format, when no buffer can be
// had, or when the text was cut (after ten tries, at 524,288 bytes).
bool DebugPrintA(LPCSTR pszFormat, ...);
