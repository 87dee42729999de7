// Length values and the debugger trace.
#include "lengthvalue.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>

namespace {

// 0.1 to the power n, formed by n multiplications in single precision. Beyond 64 factors the
// product has long been zero, so the loop stops there.
float TenthPower(DWORD n) {
  float p = 1.0f;
  for (DWORD i = 0; i < n && i < 64; ++i) p *= 0.1f;
  return p;
}

// A length's value in millimetres, dots or inches, before rounding. An unknown unit gives 0.
double InMm(const LengthValue* l) {
  switch (l->unit) {
    case LENGTH_UNIT_DOTS:
      return l->dpi > 0 ? l->value * 25.4 / l->dpi : 0.0;
    case LENGTH_UNIT_MM:
      return l->value;
    case LENGTH_UNIT_INCH:
      return l->value * 25.4;
    default:
      return 0.0;
  }
}

double InDots(const LengthValue* l) {
  switch (l->unit) {
    case LENGTH_UNIT_DOTS:
      return l->value;
    case LENGTH_UNIT_MM:
      return l->dpi * l->value / 25.4;
    case LENGTH_UNIT_INCH:
      return l->dpi * l->value;
    default:
      return 0.0;
  }
}

double InInches(const LengthValue* l) {
  switch (l->unit) {
    case LENGTH_UNIT_DOTS:
      return l->dpi > 0 ? l->value / l->dpi : 0.0;
    case LENGTH_UNIT_MM:
      return l->value * 10 / 254;
    case LENGTH_UNIT_INCH:
      return l->value;
    default:
      return 0.0;
  }
}

void Format(const LengthValue* l, double value, WCHAR pszOut[64]) {
  WCHAR format[16];
  if (swprintf_s(format, ARRAYSIZE(format), u"%%.%df", static_cast<int>(l->decimals)) < 0 ||
      swprintf_s(pszOut, 64, format, value) < 0)
    pszOut[0] = 0;
}

}  // namespace

double LengthValue_Round(const LengthValue* pLength, double x) {
  if (pLength->decimals == 1) return x;
  const DWORD n = pLength->decimals + 1;
  const double cut = std::trunc((x + 0.00001) * std::pow(10.0, static_cast<double>(n < 64 ? n : 64)));
  const float p = TenthPower(n);
  // The product is a single-precision number when the cut value is one.
  if (std::fabs(cut) <= 3.0e38) return static_cast<double>(static_cast<float>(cut) * p);
  return cut * p;
}

double LengthValue_ToMm(const LengthValue* pLength) { return LengthValue_Round(pLength, InMm(pLength)); }

double LengthValue_ToDots(const LengthValue* pLength) { return LengthValue_Round(pLength, InDots(pLength)); }

void LengthValue_FormatMm(const LengthValue* pLength, WCHAR pszOut[64]) {
  Format(pLength, LengthValue_ToMm(pLength), pszOut);
}

void LengthValue_FormatInch(const LengthValue* pLength, WCHAR pszOut[64]) {
  Format(pLength, LengthValue_Round(pLength, InInches(pLength)), pszOut);
}

bool LengthValue_Equals(const LengthValue* a, const LengthValue* b) {
  double d;
  switch (a->unit) {
    case LENGTH_UNIT_DOTS:
      d = b->unit == a->unit ? b->value : InDots(b);
      break;
    case LENGTH_UNIT_MM:
      d = b->unit == a->unit ? b->value : InMm(b);
      break;
    case LENGTH_UNIT_INCH:
      d = b->unit == a->unit ? b->value : InInches(b);
      break;
    default:
      return false;
  }
  d = LengthValue_Round(b, d);
  const double tolerance = TenthPower(a->decimals + 1);
  const double diff = a->value - d;
  return diff >= -tolerance / 2 && diff <= tolerance / 2;
}

bool DebugPrintA(LPCSTR pszFormat, ...) {
  if (!pszFormat) return false;
  size_t cb = 1024;
  for (int attempt = 1; attempt <= 10; ++attempt, cb *= 2) {
    char* text = static_cast<char*>(malloc(cb + 1));
    if (!text) return false;
    va_list args;
    va_start(args, pszFormat);
    const int n = _vsnprintf(text, cb, pszFormat, args);
    va_end(args);
    const bool fitted = n >= 0 && static_cast<size_t>(n) <= cb;
    if (fitted || attempt == 10) {
      text[fitted ? static_cast<size_t>(n) : cb] = 0;
      OutputDebugStringA(text);
      free(text);
      return fitted;
    }
    free(text);
  }
  return false;
}
