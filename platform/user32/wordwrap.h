// Where a paragraph breaks into lines: DrawTextW's DT_WORDBREAK and a multi-line edit without
// ES_AUTOHSCROLL break text alike, between words, by its width in the DC's font as it is drawn.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace user32 {

// A line of a paragraph: its characters [start, end) without the spaces after it; the next line
// starts after those spaces.
struct WrappedLine {
  size_t start = 0, end = 0;
};

// Breaks a paragraph (no line breaks in it) after the spaces between its words, so that each line
// fits `width` where it can. A word wider than the width stands on a line of its own, or, with
// split_words, is cut where it reaches the width (at least one character a line). At least one
// line, empty for an empty paragraph.
std::vector<WrappedLine> wrap_paragraph(HDC dc, const std::u16string& text, LONG width, bool split_words);

}  // namespace user32
