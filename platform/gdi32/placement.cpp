// GetCharacterPlacementW and GetFontLanguageInfo: where the characters of a string stand once it
// is ordered and shaped as the text calls draw it.
#include "shape.h"

#include <algorithm>
#include <cmath>

using namespace gdi;

namespace {

// The glyphs of a string drawn one per character, left to right, as unshaped text is.
ShapedText plain_glyphs(RealFont& f, const char16_t* s, size_t n) {
  ShapedText t;
  t.levels.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    ShapedGlyph g;
    g.hg = f.glyph_index(s[i]);
    g.advance = f.advance(g.hg);
    g.cluster = static_cast<UINT>(i);
    t.glyphs.push_back(g);
  }
  return t;
}

}  // namespace

EXTERN_C DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR lpString, int nCount, int nMexExtent,
                                             LPGCP_RESULTSW lpResults, DWORD dwFlags) {
  if (nCount < 0 || (nCount > 0 && !lpString) ||
      (lpResults && lpResults->lStructSize < sizeof(GCP_RESULTSW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD result = 0;
  with_font(hdc, [&](Dc& dc, RealFont& f) {
    const auto* s = reinterpret_cast<const char16_t*>(lpString);
    const auto n = static_cast<size_t>(nCount);
    // The reading order is the DC's (TA_RTLREADING); without GCP_REORDER, GCP_GLYPHSHAPE or
    // GCP_LIGATE the string is taken as it stands, one glyph per character.
    const bool rtl = reads_right_to_left((dc.attr.text_align & TA_RTLREADING) != 0, dc.attr.layout, s, n);
    const bool shaped = (dwFlags & (GCP_REORDER | GCP_GLYPHSHAPE | GCP_LIGATE | GCP_DIACRITIC)) && (rtl || needs_shaping(s, n));
    const ShapedText t = shaped ? shape_text(f, s, n, rtl) : plain_glyphs(f, s, n);
    const size_t glyphs = t.glyphs.size();

    // Each character's cluster (the index of its first character) and each cluster's glyphs:
    // the first one in the line, its left edge and the width of all of them.
    std::vector<bool> starts(n + 1, false);
    starts[n] = true;
    for (const ShapedGlyph& g : t.glyphs)
      if (g.cluster < n) starts[g.cluster] = true;
    std::vector<size_t> owner(n, 0), first_glyph(n, glyphs);
    for (size_t i = 0, c = 0; i < n; ++i) owner[i] = starts[i] ? (c = i) : c;
    std::vector<LONG> left(n, 0), width(n, 0);
    std::vector<size_t> visual;  // the characters as they stand
    LONG x = 0;
    for (size_t k = 0; k < glyphs; ++k) {
      const ShapedGlyph& g = t.glyphs[k];
      if (g.cluster < n) {
        const size_t c = g.cluster;
        if (first_glyph[c] == glyphs) {
          first_glyph[c] = k;
          left[c] = x;
          size_t end = c + 1;
          while (!starts[end]) ++end;
          const bool backwards = (t.levels[c] & 1) != 0;
          for (size_t j = 0; j < end - c; ++j) visual.push_back(backwards ? end - 1 - j : c + j);
        }
        width[c] += g.advance;
      }
      x += g.advance;
    }
    // Characters no glyph stands for (there are none from HarfBuzz) keep their place at the end.
    for (size_t i = 0; i < n && visual.size() < n; ++i)
      if (first_glyph[owner[i]] == glyphs && starts[i]) visual.push_back(i);
    std::vector<size_t> position(n, 0);
    for (size_t j = 0; j < visual.size(); ++j) position[visual[j]] = j;

    const std::vector<LONG> cells = character_advances(t, n);
    auto logical = [&](LONG v) { return to_logical_x(dc, v); };
    int fit = static_cast<int>(n);
    if (dwFlags & GCP_MAXEXTENT) {
      LONG sum = 0;
      fit = 0;
      for (size_t i = 0; i < n && logical(sum += cells[i]) <= nMexExtent; ++i) fit = static_cast<int>(i + 1);
    }
    if (lpResults) {
      GCP_RESULTSW& r = *lpResults;
      const bool want_glyphs = r.lpGlyphs != nullptr;
      const size_t out_glyphs = want_glyphs ? std::min<size_t>(glyphs, r.nGlyphs) : 0;
      if (r.lpOutString)
        for (size_t j = 0; j < n; ++j) r.lpOutString[j] = static_cast<WCHAR>(s[visual[j]]);
      if (r.lpOrder)
        for (size_t i = 0; i < n; ++i)
          r.lpOrder[i] = static_cast<UINT>(want_glyphs ? first_glyph[owner[i]] : position[i]);
      if (r.lpDx) {
        if (want_glyphs)
          for (size_t k = 0; k < out_glyphs; ++k) r.lpDx[k] = logical(t.glyphs[k].advance);
        else
          for (size_t j = 0; j < n; ++j) r.lpDx[j] = logical(cells[visual[j]]);
      }
      if (r.lpCaretPos) {
        // The caret before a character: its cluster's cell shared among the cluster's
        // characters, from the left in left-to-right text and from the right in right-to-left.
        for (size_t i = 0; i < n; ++i) {
          const size_t c = owner[i];
          size_t end = c + 1;
          while (!starts[end]) ++end;
          const double share = static_cast<double>(width[c]) * static_cast<double>(i - c) / static_cast<double>(end - c);
          const double at = (t.levels[c] & 1) ? left[c] + width[c] - share : left[c] + share;
          r.lpCaretPos[i] = logical(static_cast<LONG>(std::lround(at)));
        }
      }
      if (want_glyphs) {
        for (size_t k = 0; k < out_glyphs; ++k) r.lpGlyphs[k] = static_cast<WCHAR>(f.glyph_word(t.glyphs[k].hg));
        r.nGlyphs = static_cast<UINT>(out_glyphs);
      } else {
        r.nGlyphs = static_cast<UINT>(n);
      }
      r.nMaxFit = fit;
    }
    const LONG w = logical(x), h = to_logical_y(dc, f.ascent() + f.descent());
    result = static_cast<DWORD>((w & 0xFFFF) | ((h & 0xFFFF) << 16));
    return true;
  });
  return result;
}

// Any face reaches Arabic and Hebrew through the faces it links to, so every font reorders,
// shapes, ligates and places diacritics; the Chinese face is double-byte as well.
EXTERN_C DWORD WINAPI GetFontLanguageInfo(HDC hdc) {
  DWORD flags = GCP_ERROR;
  with_font(hdc, [&](Dc&, RealFont& f) {
    flags = GCP_REORDER | GCP_GLYPHSHAPE | GCP_LIGATE | GCP_DIACRITIC;
    if (f.choice().family.find("WenQuanYi") != std::string::npos) flags |= GCP_DBCS;
    return true;
  });
  return flags;
}
