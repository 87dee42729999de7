// Where each character of a text stands once a line of it is ordered for display, as the Unicode
// bidirectional algorithm orders it, computed by GNU FriBidi called directly: an order found apart
// from the platform's own text layout, against which the texts the programs show are judged.
#pragma once

#include <fribidi.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace visual {

inline bool IsDirectionMark(char16_t c) { return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// The visual place (0 the leftmost) of each UTF-16 unit of text, in a paragraph read right to left
// when rtl (a right-to-left window's texts), left to right otherwise; nothing when the order cannot
// be found. Both units of a surrogate pair take their character's place.
inline std::vector<unsigned> Places(const std::u16string& text, bool rtl = true) {
  std::vector<FriBidiChar> chars;
  std::vector<size_t> unitOf;  // the first UTF-16 unit of each character
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    unitOf.push_back(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    chars.push_back(c);
  }
  const auto n = static_cast<FriBidiStrIndex>(chars.size());
  std::vector<unsigned> places(text.size(), 0);
  if (n == 0) return places;
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size());
  std::vector<FriBidiStrIndex> map(chars.size());
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  FriBidiParType direction = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data())) return {};
  for (FriBidiStrIndex i = 0; i < n; ++i) map[static_cast<size_t>(i)] = i;
  // The map comes back holding, for each visual place, the logical character shown there.
  if (!fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, direction, levels.data(), nullptr, map.data()))
    return {};
  for (size_t place = 0; place < map.size(); ++place) {
    const size_t logical = static_cast<size_t>(map[place]);
    const size_t from = unitOf[logical], to = logical + 1 < unitOf.size() ? unitOf[logical + 1] : text.size();
    for (size_t u = from; u < to; ++u) places[u] = static_cast<unsigned>(place);
  }
  return places;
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
  const std::vector<unsigned> at = Places(text);
  if (at.size() != text.size()) return text;
  for (const auto& [from, to] : LeftToRightPieces(text)) {
    std::vector<unsigned> places;
    for (size_t i = from; i < to; ++i)
      if (!IsDirectionMark(text[i])) places.push_back(at[i]);
    for (size_t k = 1; k < places.size(); ++k)
      if (places[k] <= places[k - 1]) return text.substr(from, to - from);
  }
  return {};
}

}  // namespace visual
