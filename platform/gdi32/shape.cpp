// Complex text: FriBidi gives each character its embedding level, the string is cut into runs of
// one level and one face, HarfBuzz shapes each run (joined forms, ligatures, marks, mirrored
// brackets in right-to-left runs) and the runs are put in the order they stand on the line.
#include "shape.h"

#include <fribidi.h>

#include <algorithm>
#include <numeric>

namespace gdi {

namespace {

LONG round26(hb_position_t v) { return static_cast<LONG>((v + 32) >> 6); }

// A run of characters of one level drawn by one face: code points [from, to).
struct Run {
  size_t from = 0, to = 0;
  FriBidiLevel level = 0;
  unsigned slot = 0;
  std::vector<ShapedGlyph> glyphs;
};

// Rule L2: from the highest level down to the lowest odd one, every sequence of runs at that
// level or above is reversed.
std::vector<size_t> visual_order(const std::vector<Run>& runs) {
  std::vector<size_t> order(runs.size());
  std::iota(order.begin(), order.end(), 0);
  FriBidiLevel high = 0, low_odd = 0xFF;
  for (const Run& r : runs) {
    high = std::max(high, r.level);
    if (r.level & 1) low_odd = std::min(low_odd, r.level);
  }
  for (int level = high; level >= low_odd && level > 0; --level) {
    for (size_t i = 0; i < order.size();) {
      if (runs[order[i]].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && runs[order[j]].level >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return order;
}

}  // namespace

bool right_to_left_script(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool invisible_format_character(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

bool needs_shaping(const char16_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = s[i];
    if (c < 0x0590) continue;
    if (right_to_left_script(c) || invisible_format_character(c)) return true;
    // The high surrogates of the supplementary right-to-left blocks.
    if (c == 0xD802 || c == 0xD803 || c == 0xD83A || c == 0xD83B) return true;
  }
  return false;
}

ShapedText shape_text(RealFont& f, const char16_t* s, size_t n, bool rtl) {
  const FriBidiLevel base = rtl ? 1 : 0;
  ShapedText out;
  out.levels.assign(n, base);
  if (n == 0) return out;

  // The code points and the string index each starts at; a lone surrogate stands for U+FFFD.
  std::vector<FriBidiChar> cps;
  std::vector<size_t> at;
  for (size_t i = 0; i < n;) {
    char32_t c = s[i];
    size_t len = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      len = 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    cps.push_back(c);
    at.push_back(i);
    i += len;
  }
  at.push_back(n);
  const size_t m = cps.size();
  const auto count = static_cast<FriBidiStrIndex>(m);
  std::vector<FriBidiCharType> types(m);
  std::vector<FriBidiBracketType> brackets(m);
  std::vector<FriBidiLevel> levels(m, base);
  fribidi_get_bidi_types(cps.data(), count, types.data());
  fribidi_get_bracket_types(cps.data(), count, types.data(), brackets.data());
  FriBidiParType dir = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), count, &dir, levels.data()) == 0)
    std::fill(levels.begin(), levels.end(), base);
  // Rule L1: white space at the end of the line goes back to the paragraph's level.
  for (size_t i = m; i > 0 && FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(types[i - 1]); --i) levels[i - 1] = base;

  // The face of each character. Spaces, digits, punctuation and marks stay with the face of the
  // character before them where it has them, so a word and what follows it shape as one run.
  // Invisible format characters choose no face: whichever face shapes them, HarfBuzz gives them
  // no ink and no advance, so they take the face of the visible character before them (after
  // them at the start), and the text around them keeps the faces it has without them.
  std::vector<unsigned> slots(m, 0);
  std::vector<bool> invisible(m);
  constexpr size_t kNone = ~size_t{0};
  size_t before = kNone;  // the last visible character
  for (size_t i = 0; i < m; ++i) {
    invisible[i] = invisible_format_character(cps[i]);
    if (invisible[i]) continue;
    unsigned slot = f.slot_of(cps[i]);
    if (before != kNone && slot != slots[before] && !FRIBIDI_IS_LETTER(types[i])) {
      RealFont* prev = f.slot_font(slots[before]);
      if (prev && prev->has_char(cps[i])) slot = slots[before];
    }
    slots[i] = slot == RealFont::kNoSlot || !f.slot_font(slot) ? 0 : slot;
    before = i;
  }
  size_t next = kNone;  // the next visible character
  for (size_t i = m; i-- > 0;) {
    if (!invisible[i]) next = i;
    else if (next != kNone) slots[i] = slots[next];
  }
  before = kNone;
  for (size_t i = 0; i < m; ++i) {
    if (!invisible[i]) before = i;
    else if (before != kNone) slots[i] = slots[before];
  }

  std::vector<Run> runs;
  for (size_t i = 0; i < m; ++i) {
    if (runs.empty() || runs.back().level != levels[i] || runs.back().slot != slots[i]) {
      Run r;
      r.from = i;
      r.level = levels[i];
      r.slot = slots[i];
      runs.push_back(r);
    }
    runs.back().to = i + 1;
  }
  hb_buffer_t* buf = hb_buffer_create();
  for (Run& r : runs) {
    RealFont* face = f.slot_font(r.slot);
    hb_buffer_clear_contents(buf);
    // The whole string is the context, so letters join across the run's ends.
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(s), static_cast<int>(n), static_cast<unsigned>(at[r.from]),
                        static_cast<int>(at[r.to] - at[r.from]));
    hb_buffer_set_direction(buf, (r.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    face->shape(buf);
    unsigned len = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &len);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    for (unsigned k = 0; k < len; ++k) {
      ShapedGlyph g;
      g.hg = info[k].codepoint | (r.slot << RealFont::kSlotShift);
      const hb_position_t adv = pos[k].x_advance;
      g.advance = round26(adv > 0 ? adv + face->bold_strength() : adv);
      g.x_offset = round26(pos[k].x_offset);
      g.y_offset = round26(pos[k].y_offset);
      g.cluster = info[k].cluster;
      r.glyphs.push_back(g);
    }
  }
  hb_buffer_destroy(buf);

  for (size_t i : visual_order(runs))
    out.glyphs.insert(out.glyphs.end(), runs[i].glyphs.begin(), runs[i].glyphs.end());
  for (size_t i = 0; i < m; ++i)
    for (size_t u = at[i]; u < at[i + 1]; ++u) out.levels[u] = levels[i];
  return out;
}

std::vector<LONG> character_advances(const ShapedText& t, size_t n) {
  std::vector<LONG> out(n, 0);
  for (const ShapedGlyph& g : t.glyphs)
    if (g.cluster < n) out[g.cluster] += g.advance;
  return out;
}

}  // namespace gdi
