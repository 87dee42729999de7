// Where each character of a text stands once gdi32 has ordered it for a line read right to left
// (the reading order of a right-to-left window's texts), through GetCharacterPlacementW.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace visual {

inline bool IsDirectionMark(char16_t c) { return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// The visual place (0 the leftmost) of each character of text, read right to left when rtl.
inline std::vector<UINT> Places(const std::u16string& text, bool rtl = true) {
  std::vector<UINT> order(text.size(), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, font);
  SetTextAlign(dc, rtl ? TA_RTLREADING : TA_LEFT);
  GCP_RESULTSW r{};
  r.lStructSize = sizeof r;
  r.lpOrder = order.data();
  r.nGlyphs = static_cast<UINT>(text.size());
  GetCharacterPlacementW(dc, text.c_str(), static_cast<int>(text.size()), 0, &r, GCP_REORDER);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return order;
}

// The pieces of a text that read left to right inside it: each run that starts and ends with a
// Latin letter or a digit and holds only those, spaces and the punctuation of measures and names
// (". , : / - x × + ( )" where the run goes on after them).
inline std::vector<std::pair<size_t, size_t>> LeftToRightPieces(const std::u16string& s) {
  auto strong = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  auto inner = [&](char16_t c) { return strong(c) || c == u' ' || std::u16string(u".,:/-+×").find(c) != std::u16string::npos || IsDirectionMark(c); };
  std::vector<std::pair<size_t, size_t>> pieces;
  for (size_t i = 0; i < s.size();) {
    if (!strong(s[i])) {
      ++i;
      continue;
    }
    size_t end = i + 1, j = i + 1;
    while (j < s.size()) {
      // A bracket belongs to the piece when the piece closes it before any other script.
      if (s[j] == u'(') {
        size_t k = j + 1;
        while (k < s.size() && inner(s[k])) ++k;
        if (k < s.size() && s[k] == u')') {
          end = j = k + 1;
          continue;
        }
        break;
      }
      if (!inner(s[j])) break;
      if (strong(s[j])) end = j + 1;
      ++j;
    }
    pieces.emplace_back(i, end);
    i = j;
  }
  return pieces;
}

// The first left-to-right piece of the text whose characters do not stand in their own order from
// the left when the line is read right to left; an empty text when every piece does.
inline std::u16string MisorderedPiece(const std::u16string& text) {
  const std::vector<UINT> at = Places(text);
  for (const auto& [from, to] : LeftToRightPieces(text)) {
    std::vector<UINT> places;
    for (size_t i = from; i < to; ++i)
      if (!IsDirectionMark(text[i])) places.push_back(at[i]);
    for (size_t k = 1; k < places.size(); ++k)
      if (places[k] <= places[k - 1]) return text.substr(from, to - from);
  }
  return {};
}

}  // namespace visual
