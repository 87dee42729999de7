// Complex text: a string put in reading order by the Unicode bidirectional algorithm (FriBidi)
// and shaped by HarfBuzz on the realised font and the faces it links to, for the text calls, the
// extents and GetCharacterPlacementW. Latin text read left to right never comes here.
#pragma once

#include "font.h"

#include <vector>

namespace gdi {

// Whether a character belongs to a right-to-left script (Hebrew, Arabic, Syriac, Thaana, N'Ko
// and their presentation forms).
bool right_to_left_script(char32_t c);

// Whether a character is one of the invisible format characters text may carry (Unicode's default
// ignorables among the general punctuation and the byte order mark: zero-width space, joiners,
// directional marks, embeddings, overrides and isolates, invisible operators): never drawn, no
// width, and no part in choosing the face of the text around it.
bool invisible_format_character(char32_t c);

// Whether a string must be shaped even when read left to right: it holds characters of a
// right-to-left script, or the directional marks and embeddings that reorder text and the other
// invisible format characters, which shaping draws as nothing.
bool needs_shaping(const char16_t* s, size_t n);

// Whether a string is read right to left: when the call or the DC asks for it (ETO_RTLREADING,
// TA_RTLREADING), or when a mirrored DC (LAYOUT_RTL, whose default order is right to left) draws
// text of a right-to-left script, so that an Arabic label's punctuation stands at its end there.
inline bool reads_right_to_left(bool asked, DWORD layout, const char16_t* s, size_t n) {
  return asked || ((layout & LAYOUT_RTL) && needs_shaping(s, n));
}

struct ShapedGlyph {
  UINT hg = 0;          // the glyph handle (RealFont::glyph_index's form)
  LONG advance = 0;     // along the baseline, whole device pixels
  LONG x_offset = 0;    // from the pen along the baseline
  LONG y_offset = 0;    // from the pen towards the ascent
  UINT cluster = 0;     // the string index of the first character the glyph stands for
};

struct ShapedText {
  std::vector<ShapedGlyph> glyphs;  // left to right as they stand
  std::vector<BYTE> levels;         // the embedding level of each UTF-16 unit
};

// The glyphs of a string in a paragraph read right to left (rtl) or left to right.
ShapedText shape_text(RealFont& f, const char16_t* s, size_t n, bool rtl);

// What each character of the string takes of the line: a glyph's advance counts for the first
// character of its cluster, the other characters of a ligature take nothing.
std::vector<LONG> character_advances(const ShapedText& t, size_t n);

}  // namespace gdi
