// The lines of a multi-line edit that wraps (no ES_AUTOHSCROLL), as its line messages give them,
// checked against the rule Windows documents: lines wrap between words at the edit's width.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wrappedlines {

// The width of a text on an edit's own DC in its font, as the edit draws it (mirrored with a
// mirrored edit).
inline LONG TextWidth(HWND e, const std::u16string& t) {
  HDC dc = GetDC(e);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(e, WM_GETFONT, 0, 0)));
  SIZE size{};
  if (!t.empty()) GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(e, dc);
  return size.cx;
}

inline std::u16string WithoutTrailingSpaces(std::u16string t) {
  while (!t.empty() && t.back() == u' ') t.pop_back();
  return t;
}

// A wrapping edit's lines, as its line messages give them, against the rule: read in order they
// are the text, broken at its line breaks and wrapped nowhere else than after the spaces that
// follow a word, or inside a word wider than a line; each as wide as its formatting rectangle at
// most (a single character at least), and holding every word that fits: the next word, or the
// next character of a cut word, would not.
inline void ExpectWrapped(HWND e, const std::u16string& text) {
  RECT area{};
  SendMessageW(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  const LONG width = area.right - area.left;
  const LRESULT count = SendMessageW(e, EM_GETLINECOUNT, 0, 0);
  ASSERT_GT(count, 0);
  std::u16string joined;
  for (LRESULT k = 0; k < count; ++k) {
    SCOPED_TRACE("line " + std::to_string(k));
    const auto start = static_cast<size_t>(SendMessageW(e, EM_LINEINDEX, static_cast<WPARAM>(k), 0));
    const auto length = static_cast<size_t>(SendMessageW(e, EM_LINELENGTH, start, 0));
    const size_t next =
        k + 1 < count ? static_cast<size_t>(SendMessageW(e, EM_LINEINDEX, static_cast<WPARAM>(k + 1), 0)) : text.size();
    ASSERT_LE(start + length, next);
    ASSERT_LE(next, text.size());
    EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, start, 0), k);
    std::vector<WCHAR> buf(length + 2, u'#');
    buf[0] = static_cast<WCHAR>(length + 1);
    ASSERT_EQ(SendMessageW(e, EM_GETLINE, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(buf.data())),
              static_cast<LRESULT>(length));
    const std::u16string line(buf.data(), length), shown = WithoutTrailingSpaces(line);
    EXPECT_EQ(line, text.substr(start, length));
    joined += line;
    if (shown.size() > 1) {
      EXPECT_LE(TextWidth(e, shown), width) << "runs past the edge";
    }
    if (start + length < next) {
      EXPECT_EQ(text.substr(start + length, next - start - length), u"\r\n") << "broken only at a line break";
      joined += u"\r\n";
      continue;
    }
    if (next >= text.size()) continue;
    if (text[next - 1] == u' ') {
      // After the spaces that follow a word: the next word did not fit.
      size_t word_end = next;
      while (word_end < text.size() && text[word_end] != u' ' && text[word_end] != u'\r') ++word_end;
      EXPECT_GT(TextWidth(e, text.substr(start, word_end - start)), width) << "a word that fits went on";
    } else {
      // Inside a word too wide for a line: its next character did not fit.
      EXPECT_GT(TextWidth(e, text.substr(start, next + 1 - start)), width) << "cut where it fits";
    }
  }
  EXPECT_EQ(joined, text);
}

}  // namespace wrappedlines
