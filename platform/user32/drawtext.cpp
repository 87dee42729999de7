// DrawText: formatted text in a rectangle, built on the DC's text calls. Lines break at line
// breaks (unless single-line) and, with DT_WORDBREAK, between words where a line would pass the
// rectangle's width; each line is aligned left, centred or right; a single line may be centred
// vertically or put at the bottom. "&" marks the next character as the mnemonic, underlined
// ("&&" is an ampersand) unless DT_NOPREFIX. DT_END_ELLIPSIS ends a line too wide with "...".
// DT_CALCRECT measures without drawing. DT_RTLREADING reads the text right to left; lines of
// Arabic or Hebrew are ordered and shaped by gdi32 and wrap by their shaped widths.
#include "wordwrap.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Line {
  std::u16string text;
  int mnemonic = -1;  // the index in text of the underlined character, or -1
};

LONG Width(HDC dc, const std::u16string& s) {
  if (s.empty()) return 0;
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(s.data()), static_cast<int>(s.size()), &size);
  return size.cx;
}

// Removes the prefix marks: the text as shown and where its mnemonic stands.
Line StripPrefix(const std::u16string& s, bool prefix) {
  Line out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (prefix && s[i] == u'&') {
      if (i + 1 >= s.size()) break;  // a trailing mark shows nothing
      ++i;
      if (s[i] != u'&') out.mnemonic = static_cast<int>(out.text.size());
    }
    out.text.push_back(s[i]);
  }
  return out;
}

// The paragraphs (split at CR LF, LF or CR) of the text, prefix marks kept.
std::vector<std::u16string> Paragraphs(const std::u16string& s, bool single) {
  if (single) return {s};
  std::vector<std::u16string> out(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r' || s[i] == u'\n') {
      if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      out.emplace_back();
      continue;
    }
    out.back().push_back(s[i]);
  }
  return out;
}

// A paragraph broken between words so that each line fits `width` where it can; a word wider
// than the width stands on a line of its own.
std::vector<Line> Wrap(HDC dc, const std::u16string& para, bool prefix, LONG width) {
  std::vector<Line> out;
  const Line whole = StripPrefix(para, prefix);
  for (const user32::WrappedLine& w : user32::wrap_paragraph(dc, whole.text, width, false)) {
    Line line;
    line.text = whole.text.substr(w.start, w.end - w.start);
    if (whole.mnemonic >= static_cast<int>(w.start) && whole.mnemonic < static_cast<int>(w.end))
      line.mnemonic = whole.mnemonic - static_cast<int>(w.start);
    out.push_back(std::move(line));
  }
  return out;
}

// Cuts a line to fit `width` with "..." at its end.
void EndEllipsis(HDC dc, Line& line, LONG width) {
  if (Width(dc, line.text) <= width) return;
  const std::u16string dots = u"...";
  std::u16string t = line.text;
  while (!t.empty() && Width(dc, t + dots) > width) t.pop_back();
  if (line.mnemonic >= static_cast<int>(t.size())) line.mnemonic = -1;
  line.text = t + dots;
}

}  // namespace

namespace user32 {

std::vector<WrappedLine> wrap_paragraph(HDC dc, const std::u16string& t, LONG width, bool split_words) {
  std::vector<WrappedLine> out;
  auto fits = [&](size_t from, size_t to) { return Width(dc, t.substr(from, to - from)) <= width; };
  size_t start = 0;
  while (start < t.size() || out.empty()) {
    // Word by word while the line, without the spaces after it, fits; the first word in any case.
    size_t end = start;
    while (end < t.size()) {
      size_t next = end;
      while (next < t.size() && t[next] == u' ') ++next;
      while (next < t.size() && t[next] != u' ') ++next;
      if (end > start && !fits(start, next)) break;
      end = next;
      if (!fits(start, end)) break;
    }
    if (split_words && end > start + 1 && !fits(start, end)) {
      // A word too wide for a line: as many of its characters as fit, one at least, a surrogate
      // pair never cut.
      size_t lo = start + 1, hi = end;
      while (lo + 1 < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (fits(start, mid)) lo = mid;
        else hi = mid;
      }
      if (lo < t.size() && t[lo] >= 0xDC00 && t[lo] <= 0xDFFF && lo > start + 1) --lo;
      end = lo;
    }
    size_t shown = end;
    while (shown > start && t[shown - 1] == u' ') --shown;
    out.push_back(WrappedLine{start, shown});
    start = end;
    while (start < t.size() && t[start] == u' ') ++start;
    if (start >= t.size()) break;
  }
  return out;
}

}  // namespace user32

EXTERN_C int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  if (!lprc || (!lpchText && cchText != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text;
  if (cchText < 0) {
    for (const WCHAR* p = lpchText; *p; ++p) text.push_back(static_cast<char16_t>(*p));
  } else {
    text.assign(reinterpret_cast<const char16_t*>(lpchText), static_cast<size_t>(cchText));
  }
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(hdc, &tm)) return 0;
  const LONG line_height = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  const bool single = (format & DT_SINGLELINE) != 0, prefix = !(format & DT_NOPREFIX);
  const LONG width = lprc->right - lprc->left;
  // Text read right to left is measured as it is drawn: gdi32 orders and shapes it for a DC whose
  // alignment carries TA_RTLREADING.
  const bool rtl = (format & DT_RTLREADING) != 0;
  const UINT old_align = SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP | (rtl ? TA_RTLREADING : 0));

  std::vector<Line> lines;
  for (const std::u16string& para : Paragraphs(text, single)) {
    if (format & DT_WORDBREAK) {
      for (Line& l : Wrap(hdc, para, prefix, width)) lines.push_back(std::move(l));
    } else {
      lines.push_back(StripPrefix(para, prefix));
    }
  }
  if (format & DT_END_ELLIPSIS)
    for (Line& l : lines) EndEllipsis(hdc, l, width);

  const LONG total = line_height * static_cast<LONG>(lines.size());
  if (format & DT_CALCRECT) {
    LONG widest = 0;
    for (const Line& l : lines) widest = std::max(widest, Width(hdc, l.text));
    if (!(format & DT_WORDBREAK) || widest > width) lprc->right = lprc->left + widest;
    lprc->bottom = lprc->top + total;
    SetTextAlign(hdc, old_align);
    return total;
  }

  LONG y = lprc->top;
  if (single && (format & DT_VCENTER))
    y = lprc->top + (lprc->bottom - lprc->top - line_height) / 2;
  else if (single && (format & DT_BOTTOM))
    y = lprc->bottom - line_height;

  const UINT options = ((format & DT_NOCLIP) ? 0 : ETO_CLIPPED) | (rtl ? ETO_RTLREADING : 0);
  for (const Line& l : lines) {
    const LONG w = Width(hdc, l.text);
    LONG x = lprc->left;
    if (format & DT_CENTER)
      x = lprc->left + (width - w) / 2;
    else if (format & DT_RIGHT)
      x = lprc->right - w;
    if (!l.text.empty())
      ExtTextOutW(hdc, x, y, options, lprc, reinterpret_cast<LPCWSTR>(l.text.data()),
                  static_cast<UINT>(l.text.size()), nullptr);
    if (l.mnemonic >= 0 && !(format & DT_HIDEPREFIX)) {
      // The mnemonic's underline: just below the baseline under the character's cell, counted
      // from the right in text read right to left.
      LONG from = x + Width(hdc, l.text.substr(0, static_cast<size_t>(l.mnemonic)));
      LONG to = x + Width(hdc, l.text.substr(0, static_cast<size_t>(l.mnemonic) + 1));
      if (rtl) {
        const LONG a = x + w - (to - x), b = x + w - (from - x);
        from = a;
        to = b;
      }
      const LONG thick = std::max<LONG>(1, tm.tmHeight / 24);
      HBRUSH brush = CreateSolidBrush(GetTextColor(hdc));
      HGDIOBJ old = SelectObject(hdc, brush);
      PatBlt(hdc, from, y + tm.tmAscent + 1, to - from, thick, PATCOPY);
      SelectObject(hdc, old);
      DeleteObject(brush);
    }
    y += line_height;
  }
  SetTextAlign(hdc, old_align);
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return y - lprc->top;
  return total;
}

EXTERN_C int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  if (!lpchText && cchText != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int n = cchText < 0 ? static_cast<int>(lpchText ? strlen(lpchText) : 0) : cchText;
  std::vector<WCHAR> w(static_cast<size_t>(n) + 1);
  const int k = n ? MultiByteToWideChar(CP_ACP, 0, lpchText, n, w.data(), n) : 0;
  return DrawTextW(hdc, w.data(), std::max(k, 0), lprc, format);
}

EXTERN_C int WINAPI DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format,
                                LPDRAWTEXTPARAMS lpdtp) {
  if (!lpdtp) return DrawTextW(hdc, lpchText, cchText, lprc, format);
  if (lpdtp->cbSize != sizeof(DRAWTEXTPARAMS) || !lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  RECT inner = *lprc;
  inner.left += lpdtp->iLeftMargin * tm.tmAveCharWidth;
  inner.right -= lpdtp->iRightMargin * tm.tmAveCharWidth;
  const int height = DrawTextW(hdc, lpchText, cchText, &inner, format);
  if (format & DT_CALCRECT) {
    lprc->right = inner.right + lpdtp->iRightMargin * tm.tmAveCharWidth;
    lprc->bottom = inner.bottom;
  }
  int length = cchText;
  if (length < 0) {
    length = 0;
    while (lpchText && lpchText[length]) ++length;
  }
  lpdtp->uiLengthDrawn = static_cast<UINT>(length);
  return height;
}
