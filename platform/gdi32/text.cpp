// Text output: TextOut and ExtTextOut. The string's glyphs are placed in device space
// (alignment, lpDx, character extra, escapement), handed to the driver's DrvTextOut as a STROBJ
// over the realised font's FONTOBJ with the clip, the underline and strike-out rectangles and the
// opaque rectangle; when the driver does not hook text or declines, the engine paints the same
// dots itself: the opaque rectangle, the glyph bits and the extra rectangles as regions. Turned
// text has no axis-aligned background or lines: as GDI does, its background box (opaque mode)
// and its underline and strike-out are filled as paths, through DrvFillPath or the engine's
// fallbacks, the background before the glyphs and the lines after them. Text read right to left
// and text of right-to-left scripts is ordered and shaped first (shape.h) and reaches the driver
// as glyph-index text. Inside a path bracket the glyphs' outlines go into the path instead.
#include "draw.h"
#include "engobj.h"
#include "font.h"
#include "shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace gdi {

namespace {

// Strings longer than this reach the driver in batches (STROBJ_bEnum) rather than in pgp.
constexpr ULONG kGlyphBatch = 64;

RECTL bounds_of(const std::vector<std::pair<double, double>>& pts) {
  double l = pts[0].first, r = l, t = pts[0].second, b = t;
  for (auto& p : pts) {
    l = std::min(l, p.first);
    r = std::max(r, p.first);
    t = std::min(t, p.second);
    b = std::max(b, p.second);
  }
  return RECTL{static_cast<LONG>(std::floor(l)), static_cast<LONG>(std::floor(t)), static_cast<LONG>(std::ceil(r)),
               static_cast<LONG>(std::ceil(b))};
}

void unite(RECTL& a, const RECTL& b) {
  if (b.left >= b.right || b.top >= b.bottom) return;
  if (a.left >= a.right || a.top >= a.bottom) {
    a = b;
    return;
  }
  a.left = std::min(a.left, b.left);
  a.top = std::min(a.top, b.top);
  a.right = std::max(a.right, b.right);
  a.bottom = std::max(a.bottom, b.bottom);
}

RECTL device_rect(const Mapping& m, const RECT& r) { return device_box(m, r.left, r.top, r.right, r.bottom); }

// A solid brush object of a colour, for the engine's own painting.
std::unique_ptr<BrushObject> solid(COLORREF color) {
  auto b = std::make_unique<BrushObject>();
  b->lb.lbStyle = BS_SOLID;
  b->lb.lbColor = color;
  return b;
}

// Fills a device outline with a solid colour and a mix, as a path through the DC's fill chain.
bool fill_solid(Dc& dc, const Outline& outline, COLORREF color, int rop2) {
  const auto brush = dc.attr.brush;
  const int old_rop2 = dc.attr.rop2;
  dc.attr.brush = std::shared_ptr<BrushObject>(solid(color));
  dc.attr.rop2 = rop2;
  const bool ok = draw_outline(dc, outline, Paint::Fill, WINDING);
  dc.attr.brush = brush;
  dc.attr.rop2 = old_rop2;
  return ok;
}

bool text_out(Dc& dc, int x, int y, UINT options, const RECT* lprect, const char16_t* str, UINT count,
              const INT* lpDx) {
  if (dc.ic || !dc.surface || dc.state != Dc::State::Page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (dc.aborted->load()) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return false;
  }
  auto font = dc_font(dc);
  if (!font) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return false;
  }
  RealFont& f = *font;
  const DcState& st = dc.attr;
  const Mapping m = mapping_of(st);
  const bool glyph_index = (options & ETO_GLYPH_INDEX) != 0;
  const double sx = std::fabs(m.sx);
  const bool rtl = !glyph_index && reads_right_to_left((options & ETO_RTLREADING) || (st.text_align & TA_RTLREADING),
                                                       st.layout, str, count);

  // The glyphs in the order they stand, their advances along the baseline in device pixels and
  // their offsets from the pen (along the baseline, towards the ascent). Text read right to left
  // and text of right-to-left scripts is shaped; it reaches the driver as glyph-index text.
  std::vector<UINT> handles;
  std::vector<double> adv;
  std::vector<std::pair<double, double>> offsets;
  std::u16string codes;
  const bool shaped = !glyph_index && (rtl || needs_shaping(str, count));
  if (shaped) {
    const ShapedText t = shape_text(f, str, count, rtl);
    // lpDx gives each character's cell: a cluster's first glyph takes the cells of all the
    // characters up to the next cluster, its other glyphs none.
    std::vector<bool> starts(count + 1, false), placed(count, false);
    starts[count] = true;
    for (const ShapedGlyph& g : t.glyphs)
      if (g.cluster < count) starts[g.cluster] = true;
    for (const ShapedGlyph& g : t.glyphs) {
      handles.push_back(g.hg);
      codes.push_back(static_cast<char16_t>(g.hg & 0xFFFF));
      offsets.emplace_back(g.x_offset, g.y_offset);
      double a = g.advance + (g.advance ? st.char_extra * sx : 0);
      if (lpDx) {
        a = 0;
        if (g.cluster < count && !placed[g.cluster]) {
          placed[g.cluster] = true;
          for (UINT k = g.cluster; k == g.cluster || !starts[k]; ++k) a += lpDx[k] * sx;
        }
      }
      adv.push_back(a);
    }
  } else {
    for (UINT i = 0; i < count; ++i) {
      const UINT hg = glyph_index ? f.glyph_of_word(str[i]) : f.glyph_index(str[i]);
      handles.push_back(hg);
      adv.push_back(lpDx ? lpDx[i] * sx : f.advance(hg) + st.char_extra * sx);
    }
    offsets.assign(count, {0.0, 0.0});
    codes.assign(str, str + count);
  }
  const UINT n = static_cast<UINT>(handles.size());
  double width = 0;
  for (double a : adv) width += a;

  const double angle = f.angle();
  const double dx = std::cos(angle), dy = -std::sin(angle);  // along the baseline, y down
  const double ux = dy, uy = -dx;                            // towards the ascent
  const bool update_cp = (st.text_align & TA_UPDATECP) != 0;
  const Pt ref = update_cp ? m.map(st.position) : m.map(x, y);
  // In a mirrored DC the text still reads left to right; its box is the mirror image of the
  // box it would have, so left and right alignment trade places and the edge of the reference
  // pixel moves to its other side.
  UINT align = st.text_align;
  if (mirrored(st) && (align & TA_CENTER) != TA_CENTER) align ^= TA_RIGHT;
  const double edge = m.box_shift * dx;
  double shift = 0;
  switch (align & TA_CENTER) {
    // Centred, the box starts half the width (rounded down) before the reference point; mirrored,
    // the mirror image of that box starts the other half before it.
    case TA_CENTER: shift = mirrored(st) ? -std::ceil(width / 2) : -std::floor(width / 2); break;
    case TA_RIGHT: shift = -width; break;
    default: break;
  }
  double up = 0;  // how far the baseline lies below the reference point, along -up
  switch (st.text_align & TA_BASELINE) {
    case TA_BASELINE: up = 0; break;
    case TA_BOTTOM: up = -f.descent(); break;
    default: up = f.ascent(); break;  // TA_TOP
  }
  const double bx = ref.x + edge + dx * shift - ux * up, by = ref.y + dy * shift - uy * up;

  if (update_cp) {
    const double move = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_CENTER) == TA_RIGHT ? -width : width;
    const Pt cp = m.unmap(ref.x + dx * move, ref.y + dy * move);
    dc.attr.position = POINT{round_coord(cp.x), round_coord(cp.y)};
  }

  // The glyphs and where they stand.
  std::vector<winplat::EngineString::Glyph> glyphs(n);
  RECTL ink{0, 0, 0, 0};
  double pen = 0;
  bool equal_adv = !lpDx && !shaped && n > 0;
  for (UINT i = 0; i < n; ++i) {
    glyphs[i].hg = handles[i];
    const double along = pen + offsets[i].first, across = offsets[i].second;
    glyphs[i].pos = POINTL{round_coord(bx + dx * along + ux * across), round_coord(by + dy * along + uy * across)};
    if (i > 0 && adv[i] != adv[0]) equal_adv = false;
    pen += adv[i];
  }
  // Inside a path bracket the text adds its glyphs' outlines to the path where it would be drawn,
  // turned as the glyphs are, and draws nothing.
  if (recording(dc)) {
    Shape shape;
    for (UINT i = 0; i < n; ++i) f.add_outline(glyphs[i].hg, glyphs[i].pos.x, glyphs[i].pos.y, shape);
    append_to_path(dc.attr.path, shape);
    dc.attr.path.new_figure = true;
    return true;
  }
  // A letter's dots kept apart from the letters beside it (only the faces of right-to-left
  // scripts have marks to keep).
  if (shaped) f.keep_marks_apart(glyphs);
  for (UINT i = 0; i < n; ++i)
    if (const GlyphInfo* g = f.glyph(glyphs[i].hg, true)) {
      const auto& img = g->image;
      if (img.size.cx > 0 && img.size.cy > 0)
        unite(ink, RECTL{glyphs[i].pos.x + img.origin.x, glyphs[i].pos.y + img.origin.y,
                         glyphs[i].pos.x + img.origin.x + img.size.cx, glyphs[i].pos.y + img.origin.y + img.size.cy});
    }
  // The character cells: ascent above and descent below the baseline over the whole width.
  const double a = f.ascent(), d = f.descent();
  const RECTL cells = bounds_of({{bx + ux * a, by + uy * a},
                                 {bx - ux * d, by - uy * d},
                                 {bx + dx * width + ux * a, by + dy * width + uy * a},
                                 {bx + dx * width - ux * d, by + dy * width - uy * d}});
  RECTL background = cells;
  unite(background, ink);

  const bool horizontal = angle == 0;
  // A band along the baseline from `below` to `below + depth` under it (negative: above), as a
  // closed figure in device space.
  auto band = [&](double below, double depth) {
    Figure fig;
    fig.closed = true;
    const std::pair<double, double> corners[] = {{0, below}, {width, below}, {width, below + depth}, {0, below + depth}};
    for (const auto& [along, across] : corners)
      fig.pts.push_back(Pt{bx + dx * along - ux * across, by + dy * along - uy * across});
    return Outline{fig};
  };

  std::optional<RECTL> opaque;
  std::optional<Outline> turned_background;
  if ((options & ETO_OPAQUE) && lprect)
    opaque = device_rect(m, *lprect);
  else if (st.bk_mode == OPAQUE && n > 0 && horizontal)
    opaque = cells;
  else if (st.bk_mode == OPAQUE && n > 0)
    turned_background = band(-a, a + d);

  // Underline and strike-out, as rectangles along a horizontal baseline, else as turned bands.
  std::vector<RECTL> extra;
  std::vector<Outline> turned_lines;
  if (horizontal && n > 0) {
    const LONG x0 = round_coord(bx), x1 = round_coord(bx + width), yb = round_coord(by);
    if (f.logfont().lfUnderline)
      extra.push_back(RECTL{x0, yb + f.underline_pos(), x1, yb + f.underline_pos() + f.underline_size()});
    if (f.logfont().lfStrikeOut)
      extra.push_back(RECTL{x0, yb + f.strike_pos(), x1, yb + f.strike_pos() + f.strike_size()});
  } else if (n > 0) {
    if (f.logfont().lfUnderline) turned_lines.push_back(band(f.underline_pos(), f.underline_size()));
    if (f.logfont().lfStrikeOut) turned_lines.push_back(band(f.strike_pos(), f.strike_size()));
  }

  Region visible = visible_area(dc);
  if ((options & ETO_CLIPPED) && lprect) visible = visible.intersect(device_rect(m, *lprect));
  RECTL bounds = background;
  if (opaque) unite(bounds, *opaque);
  for (const RECTL& r : extra) unite(bounds, r);
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return true;
  // The turned background and lines are clipped by the DC's clip region alone; ETO_CLIPPED
  // limits them as well.
  const bool clip_rect = (options & ETO_CLIPPED) && lprect;
  auto fill_turned = [&](const Outline& o, COLORREF color, int rop2) {
    if (!clip_rect) return fill_solid(dc, o, color, rop2);
    auto saved = dc.attr.clip;
    dc.attr.clip = std::make_shared<Region>(visible);
    const bool ok = fill_solid(dc, o, color, rop2);
    dc.attr.clip = saved;
    return ok;
  };
  if (turned_background && !fill_turned(*turned_background, st.bk_color, R2_COPYPEN)) return false;
  auto draw_turned_lines = [&] {
    for (const Outline& o : turned_lines)
      if (!fill_turned(o, st.text_color, st.rop2)) return false;
    return true;
  };
  EngineClip clip = make_clip(dc, visible, bounds);
  if (clip.empty()) return draw_turned_lines();

  FLONG accel = 0;
  if (!lpDx) accel |= SO_FLAG_DEFAULT_PLACEMENT;
  if (horizontal) accel |= SO_HORIZONTAL;
  if (glyph_index || shaped) accel |= SO_GLYPHINDEX_TEXTOUT;
  if (st.char_extra && !lpDx) accel |= SO_CHARACTER_EXTRA;
  // Fixed-pitch runs along a horizontal baseline carry their common advance.
  const ULONG char_inc = horizontal && equal_adv && f.fixed_pitch() && adv[0] == std::floor(adv[0])
                             ? static_cast<ULONG>(adv[0])
                             : 0;
  const winplat::EngineString string(glyphs, codes, background, accel, char_inc, n > kGlyphBatch ? kGlyphBatch : 0);
  const COLORREF fore_color = st.text_color, back_color = st.bk_color;
  EngineBrush fore = make_solid_brush(dc, fore_color);
  EngineBrush back = make_solid_brush(dc, back_color);
  const MIX mix = static_cast<MIX>(st.rop2 | (st.rop2 << 8));

  std::vector<RECTL> extra_list = extra;
  if (!extra_list.empty()) extra_list.push_back(RECTL{0, 0, 0, 0});  // the list ends with an empty rectangle
  RECTL opaque_rect = opaque ? *opaque : RECTL{};
  POINTL origin = brush_origin(dc);

  if (auto mode = dc.driver ? dc.driver->get<PFN_DrvGetGlyphMode>(INDEX_DrvGetGlyphMode) : nullptr)
    mode(dc.pdev ? dc.pdev->dhpdev : nullptr, f.engine().get());
  if (auto hook = dc.drawing_hook<PFN_DrvTextOut>(INDEX_DrvTextOut, HOOK_TEXTOUT)) {
    if (hook(&dc.surface->so, string.get(), f.engine().get(), clip.get(), extra_list.empty() ? nullptr : extra_list.data(),
             opaque ? &opaque_rect : nullptr, fore.get(), back.get(), &origin, mix))
      return draw_turned_lines();
    if (dc.aborted->load()) {
      SetLastError(ERROR_PRINT_CANCELLED);
      return false;
    }
  }

  // The engine draws the text itself: background, glyphs, then the lines, each as a region.
  if (opaque) {
    auto b = solid(back_color);
    if (!paint_region(dc, visible.intersect(*opaque), *b, static_cast<MIX>(R2_COPYPEN | (R2_COPYPEN << 8))))
      return false;
  }
  std::vector<RECTL> runs;
  for (UINT i = 0; i < n; ++i) {
    const GlyphInfo* g = f.glyph(glyphs[i].hg, true);
    if (!g) continue;
    const auto& img = g->image;
    const size_t row_bytes = (static_cast<size_t>(img.size.cx) + 7) / 8;
    const LONG left = glyphs[i].pos.x + img.origin.x, top = glyphs[i].pos.y + img.origin.y;
    for (LONG r = 0; r < img.size.cy; ++r) {
      const BYTE* row = img.rows.data() + r * row_bytes;
      for (LONG c = 0; c < img.size.cx;) {
        if (!(row[c >> 3] & (0x80 >> (c & 7)))) {
          ++c;
          continue;
        }
        const LONG start = c;
        while (c < img.size.cx && (row[c >> 3] & (0x80 >> (c & 7)))) ++c;
        runs.push_back(RECTL{left + start, top + r, left + c, top + r + 1});
      }
    }
  }
  auto text_brush = solid(fore_color);
  if (!runs.empty()) {
    const Region glyph_region = Region::from_rects(runs.data(), runs.size());
    if (!paint_region(dc, Region::combine(glyph_region, visible, RGN_AND), *text_brush, mix)) return false;
  }
  if (!extra.empty()) {
    const Region lines = Region::from_rects(extra.data(), extra.size());
    if (!paint_region(dc, Region::combine(lines, visible, RGN_AND), *text_brush, mix)) return false;
  }
  return draw_turned_lines();
}

std::u16string widen_ansi(LPCSTR s, int n) {
  if (n <= 0 || !s) return {};
  std::vector<WCHAR> w(static_cast<size_t>(n) + 1);
  const int k = MultiByteToWideChar(CP_ACP, 0, s, n, w.data(), n);
  return std::u16string(reinterpret_cast<const char16_t*>(w.data()), static_cast<size_t>(std::max(k, 0)));
}

}  // namespace

}  // namespace gdi

using namespace gdi;

EXTERN_C BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                                 const INT* lpDx) {
  if (c > 0 && !lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_dc(hdc, [&](Dc& dc) {
    return text_out(dc, x, y, options, lprect, reinterpret_cast<const char16_t*>(lpString), c, lpDx);
  });
}

EXTERN_C BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

EXTERN_C BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString, UINT c,
                                 const INT* lpDx) {
  if (c > 0 && !lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (options & ETO_GLYPH_INDEX) {
    // Glyph indexes are bytes here.
    std::u16string w(lpString, lpString + c);
    return ExtTextOutW(hdc, x, y, options, lprect, reinterpret_cast<LPCWSTR>(w.c_str()), c, lpDx);
  }
  const std::u16string w = widen_ansi(lpString, static_cast<int>(c));
  std::vector<INT> dx;
  if (lpDx) {
    // One advance per byte: a character takes the advances of all its bytes.
    size_t byte = 0;
    for (char16_t ch : w) {
      const size_t len = ch < 0x80 ? 1 : ch < 0x800 ? 2 : (ch >= 0xD800 && ch < 0xE000) ? 2 : 3;
      INT sum = 0;
      for (size_t k = 0; k < len && byte < c; ++k) sum += lpDx[byte++];
      dx.push_back(sum);
    }
  }
  return ExtTextOutW(hdc, x, y, options, lprect, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<UINT>(w.size()),
                     lpDx ? dx.data() : nullptr);
}

EXTERN_C BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutA(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}
