// The strsafe functions.

#include <strsafe.h>

#include <winplat/format.h>

#include <cstring>

namespace {

constexpr size_t kMaxCch = STRSAFE_MAX_CCH;

bool valid_cch(size_t cch) { return cch != 0 && cch <= kMaxCch; }

template <class C>
size_t bounded_len(const C* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// Copies at most max characters of src to dest (room for cch characters with the terminator) and
// terminates; *copied receives the characters copied.
template <class C>
HRESULT copy_core(C* dest, size_t cch, const C* src, size_t max, size_t* copied) {
  static const C kEmpty[1] = {0};
  if (!src) src = kEmpty;
  size_t n = 0;
  while (n + 1 < cch && n < max && src[n]) {
    dest[n] = src[n];
    ++n;
  }
  dest[n] = 0;
  if (copied) *copied = n;
  return (n < max && src[n]) ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

template <class C>
HRESULT copy(C* dest, size_t cch, const C* src, size_t max) {
  if (!valid_cch(cch) || !dest) return STRSAFE_E_INVALID_PARAMETER;
  if (max > kMaxCch) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  return copy_core(dest, cch, src, max, nullptr);
}

template <class C>
HRESULT cat(C* dest, size_t cch, const C* src, size_t max) {
  if (!valid_cch(cch) || !dest) return STRSAFE_E_INVALID_PARAMETER;
  size_t d = bounded_len(dest, cch);
  if (d == cch || max > kMaxCch) return STRSAFE_E_INVALID_PARAMETER;
  return copy_core(dest + d, cch - d, src, max, nullptr);
}

template <class C>
HRESULT vprint(C* dest, size_t cch, const C* format, va_list args) {
  if (!valid_cch(cch) || !dest) return STRSAFE_E_INVALID_PARAMETER;
  if (!format) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  winplat::FormatResult r = winplat::vformat_to(dest, cch - 1, format, args);
  if (!r.ok) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  dest[r.written] = 0;
  return r.length > r.written ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

template <class C>
HRESULT length(const C* s, size_t cch_max, size_t* out) {
  size_t n = 0;
  bool ok = s && cch_max <= kMaxCch && (n = bounded_len(s, cch_max)) < cch_max;
  if (out) *out = ok ? n : 0;
  return ok ? S_OK : STRSAFE_E_INVALID_PARAMETER;
}

}  // namespace

EXTERN_C HRESULT WINAPI StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
  return copy(pszDest, cchDest, pszSrc, kMaxCch);
}

EXTERN_C HRESULT WINAPI StringCchCopyA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc) {
  return copy(pszDest, cchDest, pszSrc, kMaxCch);
}

EXTERN_C HRESULT WINAPI StringCchCopyNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToCopy) {
  return copy(pszDest, cchDest, pszSrc, cchToCopy);
}

EXTERN_C HRESULT WINAPI StringCchCopyNA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc, size_t cchToCopy) {
  return copy(pszDest, cchDest, pszSrc, cchToCopy);
}

EXTERN_C HRESULT WINAPI StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
  return cat(pszDest, cchDest, pszSrc, kMaxCch);
}

EXTERN_C HRESULT WINAPI StringCchCatA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc) {
  return cat(pszDest, cchDest, pszSrc, kMaxCch);
}

EXTERN_C HRESULT WINAPI StringCchCatNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToAppend) {
  return cat(pszDest, cchDest, pszSrc, cchToAppend);
}

EXTERN_C HRESULT WINAPI StringCchCatNA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc, size_t cchToAppend) {
  return cat(pszDest, cchDest, pszSrc, cchToAppend);
}

EXTERN_C HRESULT WINAPI StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, va_list argList) {
  return vprint(pszDest, cchDest, pszFormat, argList);
}

EXTERN_C HRESULT WINAPI StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, va_list argList) {
  return vprint(pszDest, cchDest, pszFormat, argList);
}

EXTERN_C HRESULT WINAPIV StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...) {
  va_list ap;
  va_start(ap, pszFormat);
  HRESULT hr = vprint(pszDest, cchDest, pszFormat, ap);
  va_end(ap);
  return hr;
}

EXTERN_C HRESULT WINAPIV StringCchPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, ...) {
  va_list ap;
  va_start(ap, pszFormat);
  HRESULT hr = vprint(pszDest, cchDest, pszFormat, ap);
  va_end(ap);
  return hr;
}

EXTERN_C HRESULT WINAPI StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength) {
  return length(psz, cchMax, pcchLength);
}

EXTERN_C HRESULT WINAPI StringCchLengthA(LPCSTR psz, size_t cchMax, size_t* pcchLength) {
  return length(psz, cchMax, pcchLength);
}

EXTERN_C HRESULT WINAPI StringCchCopyExW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, LPWSTR* ppszDestEnd,
                                         size_t* pcchRemaining, DWORD dwFlags) {
  const DWORD known = 0xFF | STRSAFE_IGNORE_NULLS | STRSAFE_FILL_BEHIND_NULL | STRSAFE_FILL_ON_FAILURE |
                      STRSAFE_NULL_ON_FAILURE | STRSAFE_NO_TRUNCATION;
  if (dwFlags & ~known) return STRSAFE_E_INVALID_PARAMETER;
  // With STRSAFE_IGNORE_NULLS a NULL destination of size 0 is allowed: only an empty source fits.
  if (cchDest == 0 && !pszDest && (dwFlags & STRSAFE_IGNORE_NULLS)) {
    if (ppszDestEnd) *ppszDestEnd = pszDest;
    if (pcchRemaining) *pcchRemaining = 0;
    return (pszSrc && *pszSrc) ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
  }
  if (!valid_cch(cchDest) || !pszDest) return STRSAFE_E_INVALID_PARAMETER;
  size_t n = 0;
  HRESULT hr = copy_core(pszDest, cchDest, pszSrc, kMaxCch, &n);
  int fill = static_cast<int>(dwFlags & 0xFF);
  if (SUCCEEDED(hr)) {
    if (dwFlags & STRSAFE_FILL_BEHIND_NULL)
      std::memset(pszDest + n + 1, fill, (cchDest - n - 1) * sizeof(WCHAR));
  } else if (dwFlags & STRSAFE_FILL_ON_FAILURE) {
    std::memset(pszDest, fill, cchDest * sizeof(WCHAR));
    // A fill byte of 0 leaves an empty text; any other leaves the buffer full but terminated.
    n = fill == 0 ? 0 : cchDest - 1;
    pszDest[n] = 0;
  } else if (dwFlags & (STRSAFE_NULL_ON_FAILURE | STRSAFE_NO_TRUNCATION)) {
    n = 0;
    pszDest[0] = 0;
  }
  if (ppszDestEnd) *ppszDestEnd = pszDest + n;
  if (pcchRemaining) *pcchRemaining = cchDest - n;
  return hr;
}

EXTERN_C HRESULT WINAPI StringCbCopyW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc) {
  return copy(pszDest, cbDest / sizeof(WCHAR), pszSrc, kMaxCch);
}

EXTERN_C HRESULT WINAPI StringCbCopyA(LPSTR pszDest, size_t cbDest, LPCSTR pszSrc) {
  return copy(pszDest, cbDest, pszSrc, kMaxCch);
}

EXTERN_C HRESULT WINAPI StringCbCatW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc) {
  return cat(pszDest, cbDest / sizeof(WCHAR), pszSrc, kMaxCch);
}

EXTERN_C HRESULT WINAPI StringCbCatA(LPSTR pszDest, size_t cbDest, LPCSTR pszSrc) {
  return cat(pszDest, cbDest, pszSrc, kMaxCch);
}

EXTERN_C HRESULT WINAPIV StringCbPrintfW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszFormat, ...) {
  va_list ap;
  va_start(ap, pszFormat);
  HRESULT hr = vprint(pszDest, cbDest / sizeof(WCHAR), pszFormat, ap);
  va_end(ap);
  return hr;
}

EXTERN_C HRESULT WINAPIV StringCbPrintfA(LPSTR pszDest, size_t cbDest, LPCSTR pszFormat, ...) {
  va_list ap;
  va_start(ap, pszFormat);
  HRESULT hr = vprint(pszDest, cbDest, pszFormat, ap);
  va_end(ap);
  return hr;
}

EXTERN_C HRESULT WINAPI StringCbLengthW(LPCWSTR psz, size_t cbMax, size_t* pcbLength) {
  size_t cch = 0;
  HRESULT hr = cbMax > kMaxCch * sizeof(WCHAR) ? STRSAFE_E_INVALID_PARAMETER
                                               : length(psz, cbMax / sizeof(WCHAR), &cch);
  if (pcbLength) *pcbLength = SUCCEEDED(hr) ? cch * sizeof(WCHAR) : 0;
  return hr;
}

EXTERN_C HRESULT WINAPI StringCbLengthA(LPCSTR psz, size_t cbMax, size_t* pcbLength) {
  return length(psz, cbMax, pcbLength);
}
