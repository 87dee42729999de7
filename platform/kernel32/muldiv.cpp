#include <winbase.h>

#include <climits>

EXTERN_C __declspec_dllexport int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  const long long p = static_cast<long long>(nNumber) * nNumerator;
  const long long c = nDenominator;
  const long long h = (c < 0 ? -c : c) / 2;
  // Rounding half away from zero: move the product half a divisor away from zero first.
  const long long q = (p < 0 ? p - h : p + h) / c;
  if (q > INT_MAX || q < INT_MIN) return -1;
  return static_cast<int>(q);
}
