// The engine's raster on its own bitmaps: pixels, colour translation, the blit with every
// ternary raster operation and a mask, and brush realizations for these surfaces.
#include "bitmap.h"
#include "engobj.h"

#include <algorithm>
#include <cstring>

namespace gdi {

// The test an SURFOBJ has to pass before its scan lines are touched directly: a bitmap whose bits
// the engine can address, in a format with a known pixel size. A width or height of 0 still
// passes, so callers deal with empty bitmaps themselves.
bool engine_bitmap(const SURFOBJ* so) {
  return so && so->iType == STYPE_BITMAP && so->pvScan0 && bitmap_bits_per_pixel(so->iBitmapFormat) != 0 &&
         so->sizlBitmap.cx >= 0 && so->sizlBitmap.cy >= 0;
}

// An unsupported depth gives 0, which is none of the BMF_ formats, so callers can test for it.
ULONG format_of_bits(UINT bpp) {
  switch (bpp) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
  }
}

// Gives the raw pixel value, untranslated, in the low bits of the result. There is no bounds
// check: x and y must lie within the bitmap, which engine_blit ensures by clipping first.
ULONG read_pixel(const SURFOBJ& so, ULONG bpp, LONG x, LONG y) {
  const BYTE* line = scan_line(so, y);
  switch (bpp) {
    // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 and shifts it by 5.
    case 1: return (line[x >> 3] >> (7 - (x & 7))) & 1;
    // The even pixel of a pair sits in the high four bits, the odd one in the low four.
    case 4: return (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return line[x];
    case 16: return static_cast<ULONG>(line[2 * x] | (line[2 * x + 1] << 8));
    case 24: {
      // Widened before the multiplication, because 3 * x can exceed a 32-bit LONG.
      const BYTE* p = line + 3 * static_cast<int64_t>(x);
      return static_cast<ULONG>(p[0] | (p[1] << 8) | (p[2] << 16));
    }
    default: {
      ULONG v;
      std::memcpy(&v, line + 4 * static_cast<int64_t>(x), 4);
      return v;
    }
  }
}

// The counterpart of read_pixel, with the same layout and the same lack of a bounds check. Bits of
// v above the pixel's width are dropped.
void write_pixel(SURFOBJ& so, ULONG bpp, LONG x, LONG y, ULONG v) {
  BYTE* line = scan_line(so, y);
  switch (bpp) {
    case 1: {
      // Pixels that share a byte must keep their neighbours' bits, hence the read, change and
      // write back. For x = 10 the bit is 0x20 of byte 1.
      const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      line[x >> 3] = static_cast<BYTE>((v & 1) ? (line[x >> 3] | bit) : (line[x >> 3] & ~bit));
      break;
    }
    case 4: {
      BYTE& b = line[x >> 1];
      b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (v & 0x0F)) : static_cast<BYTE>((b & 0x0F) | ((v & 0x0F) << 4));
      break;
    }
    case 8: line[x] = static_cast<BYTE>(v); break;
    case 16:
      line[2 * x] = static_cast<BYTE>(v);
      line[2 * x + 1] = static_cast<BYTE>(v >> 8);
      break;
    case 24: {
      BYTE* p = line + 3 * static_cast<int64_t>(x);
      p[0] = static_cast<BYTE>(v);
      p[1] = static_cast<BYTE>(v >> 8);
      p[2] = static_cast<BYTE>(v >> 16);
      break;
    }
    default: std::memcpy(line + 4 * static_cast<int64_t>(x), &v, 4); break;
  }
}

// Reads n pixels into one ULONG each, whatever the depth, so that translation and raster
// operations need only one form of row. n must not be negative, as it becomes a size_t for the
// 32-bit copy.
void read_row(const SURFOBJ& so, ULONG bpp, LONG x, LONG y, LONG n, ULONG* out) {
  if (bpp == 32) {
    std::memcpy(out, scan_line(so, y) + 4 * static_cast<int64_t>(x), 4 * static_cast<size_t>(n));
    return;
  }
  for (LONG i = 0; i < n; ++i) out[i] = read_pixel(so, bpp, x + i, y);
}

void write_row(SURFOBJ& so, ULONG bpp, LONG x, LONG y, LONG n, const ULONG* in) {
  if (bpp == 32) {
    std::memcpy(scan_line(so, y) + 4 * static_cast<int64_t>(x), in, 4 * static_cast<size_t>(n));
    return;
  }
  for (LONG i = 0; i < n; ++i) write_pixel(so, bpp, x + i, y, in[i]);
}

// A surface without a palette gets one by its format: black and white for 1 bit, five bits a
// channel (0x7C00, 0x03E0, 0x001F) for 16 bits.
winplat::PaletteFormat surface_palette(const Surface& s) {
  if (s.palette) return *s.palette;
  switch (s.so.iBitmapFormat) {
    case BMF_1BPP: return winplat::PaletteFormat::indexed({0x000000, 0xFFFFFF});
    case BMF_16BPP: return winplat::PaletteFormat::bitfields(0x7C00, 0x03E0, 0x001F);
    default: return winplat::PaletteFormat::bgr();
  }
}

winplat::PaletteFormat surface_palette(const SURFOBJ* so) {
  if (auto s = surface_of(const_cast<SURFOBJ*>(so))) return surface_palette(*s);
  // No engine surface stands behind this SURFOBJ, so a temporary one carries just the format to
  // the overload above; a null SURFOBJ counts as 32 bits a pixel.
  Surface tmp;
  tmp.so.iBitmapFormat = so ? so->iBitmapFormat : BMF_32BPP;
  return surface_palette(tmp);
}

// Makes a zeroed top-down bitmap that owns its bits. Null means an unknown format, an empty size,
// too many bytes or no memory, and no last error is set here, so the caller sets its own.
std::shared_ptr<Surface> temp_bitmap(LONG cx, LONG cy, ULONG format) {
  const ULONG bpp = bitmap_bits_per_pixel(format);
  if (!bpp || cx <= 0 || cy <= 0) return nullptr;
  // Scan lines are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) /
  // 32 = 8 units, so 32 bytes instead of 30.
  const uint64_t stride = ((static_cast<uint64_t>(cx) * bpp + 31) / 32) * 4;
  // In 64 bits, even two sides of the largest LONG at 32 bits a pixel stay just below 2^64, so the
  // limit is tested against the true size and not a wrapped one.
  const uint64_t bytes = stride * static_cast<uint64_t>(cy);
  if (bytes > kMaxBitmapBytes) return nullptr;
  auto s = std::make_shared<Surface>();
  s->owned_bits.reset(new (std::nothrow) BYTE[bytes]());
  if (!s->owned_bits) return nullptr;
  s->so.sizlBitmap = SIZEL{cx, cy};
  s->so.cjBits = static_cast<ULONG>(bytes);
  s->so.pvBits = s->owned_bits.get();
  s->so.pvScan0 = s->owned_bits.get();
  s->so.lDelta = static_cast<LONG>(stride);
  s->so.iBitmapFormat = format;
  s->so.iType = STYPE_BITMAP;
  s->so.fjBitmap = BMF_TOPDOWN;
  return s;
}

// ---- colour translation -------------------------------------------------------------------------

Translator Translator::of(XLATEOBJ* xo) {
  // A default Translator is the identity, which serves both a null XLATEOBJ and a trivial one.
  Translator t;
  if (!xo || (xo->flXlate & XO_TRIVIAL)) return t;
  winplat::PaletteFormat src, dst;
  // Palettes come first, since between() can then find an identity or build a table. The
  // driver-visible table is next, and calling back for each pixel is the last resort.
  if (xlate_palettes(xo, &src, &dst)) return between(src, dst);
  if ((xo->flXlate & XO_TABLE) && xo->pulXlate)
    return table_of(std::vector<ULONG>(xo->pulXlate, xo->pulXlate + xo->cEntries));
  t.mode_ = Mode::Callback;
  // The pointer is borrowed: a translator in this mode must not outlive the XLATEOBJ. The table
  // above is copied and has no such tie.
  t.xo_ = xo;
  return t;
}

// Picks the cheapest mode for a pair of palettes: identity when they match, a table for an indexed
// source, otherwise a conversion through RGB for each value.
Translator Translator::between(const winplat::PaletteFormat& src, const winplat::PaletteFormat& dst) {
  Translator t;
  auto same = [&] {
    if (src.mode != dst.mode) return false;
    if (src.mode == PAL_INDEXED) return src.colors == dst.colors;
    if (src.mode == PAL_BITFIELDS) return src.red == dst.red && src.green == dst.green && src.blue == dst.blue;
    return true;
  };
  if (same()) return t;
  if (src.mode == PAL_INDEXED) {
    std::vector<ULONG> table;
    table.reserve(src.colors.size());
    // One conversion per palette entry here replaces one per pixel later. The top byte of an entry
    // is no part of its colour and is masked off.
    for (ULONG c : src.colors) table.push_back(dst.from_rgb(c & 0x00FFFFFF));
    return table_of(std::move(table));
  }
  t.mode_ = Mode::Palettes;
  // The translator holds copies, so the caller's palettes may go away.
  t.src_ = std::make_shared<winplat::PaletteFormat>(src);
  t.dst_ = std::make_shared<winplat::PaletteFormat>(dst);
  return t;
}

Translator Translator::table_of(std::vector<ULONG> table) {
  Translator t;
  t.mode_ = Mode::Table;
  t.table_ = std::move(table);
  return t;
}

// Turns one chosen value into 1 and the rest into 0, which are the two values a 1-bit target can
// take.
Translator Translator::match(ULONG value) {
  Translator t;
  t.mode_ = Mode::Match;
  t.match_ = value;
  return t;
}

ULONG Translator::operator()(ULONG v) const {
  switch (mode_) {
    case Mode::Identity: return v;
    // A pixel value beyond the table becomes 0 instead of reading past its end.
    case Mode::Table: return v < table_.size() ? table_[v] : 0;
    case Mode::Match: return v == match_ ? 1 : 0;
    case Mode::Callback: return XLATEOBJ_iXlate(xo_, v);
    case Mode::Palettes: {
      // Indexed targets search their table: remember what was found.
      if (dst_->mode == PAL_INDEXED) {
        auto it = memo_.find(v);
        if (it != memo_.end()) return it->second;
        const ULONG r = dst_->from_rgb(src_->to_rgb(v));
        // The cap bounds the memory an image with many colours can take; values met after that are
        // searched for again each time. The memo is filled although the method is const.
        if (memo_.size() < 65536) memo_.emplace(v, r);
        return r;
      }
      return dst_->from_rgb(src_->to_rgb(v));
    }
  }
  return v;
}

// Translates n values in place, with the same results as calling the operator on each one.
void Translator::apply(ULONG* v, size_t n) const {
  if (mode_ == Mode::Identity) return;
  if (mode_ == Mode::Palettes && src_->mode == PAL_BGR && dst_->mode == PAL_RGB) {
    // Swaps the outer two channels and clears the top byte: 0x00112233 becomes 0x00332211.
    for (size_t i = 0; i < n; ++i) v[i] = ((v[i] >> 16) & 0xFF) | (v[i] & 0xFF00) | ((v[i] & 0xFF) << 16);
    return;
  }
  if (mode_ == Mode::Palettes && (src_->mode == PAL_BGR || src_->mode == PAL_RGB) && src_->mode == dst_->mode) {
    for (size_t i = 0; i < n; ++i) v[i] &= 0x00FFFFFF;
    return;
  }
  for (size_t i = 0; i < n; ++i) v[i] = (*this)(v[i]);
}

// ---- brush realizations -------------------------------------------------------------------------

namespace {

// What engine_realize_brush leaves in the brush: the pattern in target pixel values, tagged so
// that a realization of a driver's is never taken for one.
struct EngineRbrush {
  static constexpr ULONG kTag = 0x52424E45;  // "ENBR"
  ULONG tag;
  LONG cx, cy;
  ULONG has_fore;  // a hatch: fore_of() says which pixels are its lines
  ULONG bits[1];   // cx * cy pixel values, then for a hatch cx * cy bytes, 1 where the lines are

  // The line bytes begin right after the cx * cy pixel values. Null means the brush has no lines,
  // and engine_blit then treats the whole brush as foreground.
  const BYTE* fore_of() const {
    return has_fore ? reinterpret_cast<const BYTE*>(bits + static_cast<size_t>(cx) * static_cast<size_t>(cy))
                    : nullptr;
  }
};

}  // namespace

// Stores the pattern already translated to target pixel values, so that engine_blit can copy from
// it without a translator. FALSE means the pattern is unusable or the allocation failed.
BOOL APIENTRY engine_realize_brush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xo,
                                   ULONG hatch) {
  (void)target;
  if (!engine_bitmap(pattern)) return FALSE;
  const LONG cx = pattern->sizlBitmap.cx, cy = pattern->sizlBitmap.cy;
  // At most 2^24 pixels: with 4 bytes for each value and 1 for its mask, that is 80 MiB plus the
  // header, which fits the ULONG size passed below.
  if (cx <= 0 || cy <= 0 || static_cast<uint64_t>(cx) * static_cast<uint64_t>(cy) > (uint64_t{1} << 24)) return FALSE;
  // A hatch's mask (1 where the lines are) is kept, so that a background mix can leave its gaps.
  const bool keep_mask = hatch < HS_DDI_MAX && engine_bitmap(mask) && mask->iBitmapFormat == BMF_1BPP &&
                         mask->sizlBitmap.cx > 0 && mask->sizlBitmap.cy > 0;
  const uint64_t pixels = static_cast<uint64_t>(cx) * static_cast<uint64_t>(cy);
  const uint64_t bytes = offsetof(EngineRbrush, bits) + 4 * pixels + (keep_mask ? pixels : 0);
  // The memory belongs to the brush object, so nothing here frees it. An 8 x 8 hatch takes 16
  // bytes of header, 256 of pixel values and 64 of mask, 336 in all.
  auto* rb = static_cast<EngineRbrush*>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(bytes)));
  if (!rb) return FALSE;
  rb->tag = EngineRbrush::kTag;
  rb->cx = cx;
  rb->cy = cy;
  rb->has_fore = keep_mask ? 1 : 0;
  if (keep_mask) {
    BYTE* fore = reinterpret_cast<BYTE*>(rb->bits + pixels);
    std::vector<ULONG> m(static_cast<size_t>(cx));
    for (LONG y = 0; y < cy; ++y) {
      const LONG my = y % mask->sizlBitmap.cy;
      for (LONG x = 0; x < cx; ++x) {
        // The remainders repeat a mask that is smaller than the pattern.
        read_row(*mask, 1, x % mask->sizlBitmap.cx, my, 1, m.data());
        fore[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)] = m[0] ? 1 : 0;
      }
    }
  }
  const Translator t = Translator::of(xo);
  const ULONG bpp = bitmap_bits_per_pixel(pattern->iBitmapFormat);
  for (LONG y = 0; y < cy; ++y) {
    ULONG* row = rb->bits + static_cast<size_t>(y) * static_cast<size_t>(cx);
    // The raw values go straight into their final place and are then translated there.
    read_row(*pattern, bpp, 0, y, cx, row);
    t.apply(row, static_cast<size_t>(cx));
  }
  return TRUE;
}

// ---- the blit -----------------------------------------------------------------------------------

std::vector<RECTL> clip_rectangles(CLIPOBJ* pco, const RECTL& bounds) {
  std::vector<RECTL> out;
  auto add = [&](const RECTL& r) {
    const RECTL c{std::max(r.left, bounds.left), std::max(r.top, bounds.top), std::min(r.right, bounds.right),
                  std::min(r.bottom, bounds.bottom)};
    if (c.left < c.right && c.top < c.bottom) out.push_back(c);
  };
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    add(bounds);
    return out;
  }
  if (pco->iDComplexity == DC_RECT) {
    add(pco->rclBounds);
    return out;
  }
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  struct {
    ULONG c;
    RECTL arcl[16];
  } batch;
  BOOL more;
  do {
    // Each call fills at most the 16 rectangles that fit the batch and tells whether more follow,
    // so the batch is used up before the next call overwrites it.
    more = CLIPOBJ_bEnum(pco, sizeof batch, &batch.c);
    for (ULONG i = 0; i < batch.c && i < 16; ++i) add(batch.arcl[i]);
  } while (more);
  return out;
}

namespace {

// An operand matters if flipping its index bit changes the code's bit. The source has weight 2 in
// the index, so bits two apart are compared: 0xF0 gives (0x3C ^ 0xF0) & 0x33 = 0, no source, while
// 0xCC gives 0x33. Pattern (weight 4) and target (weight 1) work alike with their own shifts.
bool rop3_uses_src(ULONG rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }
bool rop3_uses_pat(ULONG rop3) { return (((rop3 >> 4) ^ rop3) & 0x0F) != 0; }
bool rop3_uses_dst(ULONG rop3) { return (((rop3 >> 1) ^ rop3) & 0x55) != 0; }

// A ternary raster operation on rows of pixel values: every bit of the result is the code's bit
// for that bit's pattern, source and target (index pattern * 4 + source * 2 + target).
void rop_row(ULONG code, const ULONG* p, const ULONG* s, const ULONG* d, ULONG* r, size_t n) {
  switch (code) {
    case 0x00: std::fill(r, r + n, 0u); return;
    case 0xFF: std::fill(r, r + n, ~0u); return;
    case 0xCC: std::copy(s, s + n, r); return;
    case 0xF0: std::copy(p, p + n, r); return;
    case 0xAA: std::copy(d, d + n, r); return;
    case 0x66: for (size_t i = 0; i < n; ++i) r[i] = s[i] ^ d[i]; return;
    case 0x88: for (size_t i = 0; i < n; ++i) r[i] = s[i] & d[i]; return;
    case 0xEE: for (size_t i = 0; i < n; ++i) r[i] = s[i] | d[i]; return;
    case 0x5A: for (size_t i = 0; i < n; ++i) r[i] = p[i] ^ d[i]; return;
    case 0x55: for (size_t i = 0; i < n; ++i) r[i] = ~d[i]; return;
    case 0x33: for (size_t i = 0; i < n; ++i) r[i] = ~s[i]; return;
    default: break;
  }
  // The general case ORs one term for each bit set in the code. 0xE2 has bits 1, 5, 6 and 7: the
  // first two keep the target where the source is 0, the last two take the pattern where it is 1.
  // As r is cleared before the inputs are read, it must not be one of them. An operand the code
  // does not depend on may hold leftover values, as its terms cancel out.
  std::fill(r, r + n, 0u);
  for (ULONG m = 0; m < 8; ++m) {
    if (!((code >> m) & 1)) continue;
    const ULONG pi = (m & 4) ? 0 : ~0u, si = (m & 2) ? 0 : ~0u, di = (m & 1) ? 0 : ~0u;
    for (size_t i = 0; i < n; ++i) r[i] |= (p[i] ^ pi) & (s[i] ^ si) & (d[i] ^ di);
  }
}

// Moves the rectangle's top left (and the points that go with it) so that it lies within
// [0, cx) x [0, cy) as seen through `at` (the rectangle's top left in that surface).
void clip_to(RECTL& r, POINTL& at, SIZEL size, POINTL* others[], int n_others) {
  // Only a negative start moves the top left. With at.x = -10 and a rectangle from 0 to 100, left
  // becomes 10, at.x 0, and the other points move 10 to the right, so they still name the same
  // pixel.
  const LONG dx0 = std::max<LONG>(0, -at.x), dy0 = std::max<LONG>(0, -at.y);
  r.left += dx0;
  r.top += dy0;
  at.x += dx0;
  at.y += dy0;
  for (int i = 0; i < n_others; ++i) {
    others[i]->x += dx0;
    others[i]->y += dy0;
  }
  // The far edge is limited by what remains of the surface; in the same example a surface 50 wide
  // gives right = 60. The 64-bit differences cannot overflow, and a negative extent becomes an
  // empty rectangle below, not an inverted one.
  const int64_t w = std::min<int64_t>(int64_t{r.right} - r.left, int64_t{size.cx} - at.x);
  const int64_t h = std::min<int64_t>(int64_t{r.bottom} - r.top, int64_t{size.cy} - at.y);
  r.right = static_cast<LONG>(r.left + std::max<int64_t>(w, 0));
  r.bottom = static_cast<LONG>(r.top + std::max<int64_t>(h, 0));
}

}  // namespace

// Checks the operands the operation really uses, clips the rectangle to them, then works row by
// row: pattern, source and target values are fetched, combined, chosen by mask and written.
// Failures set the last error and come before the first write to the target.
bool engine_blit(const BlitCall& c) {
  SURFOBJ* trg = c.target;
  if (!engine_bitmap(trg)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The low byte applies where the mask is 1, the next byte where it is 0. 0xAACC copies the
  // source under the mask and leaves the target elsewhere; 0xCCCC has equal halves and needs no
  // mask.
  const ULONG fore = c.rop4 & 0xFF, back = (c.rop4 >> 8) & 0xFF;
  const bool uses_src = rop3_uses_src(fore) || rop3_uses_src(back);
  const bool uses_pat = rop3_uses_pat(fore) || rop3_uses_pat(back);
  const bool uses_dst = rop3_uses_dst(fore) || rop3_uses_dst(back);
  const bool uses_mask = fore != back;
  // With brush_mask the brush's own lines take the place of the mask (all of a brush without).
  const bool mask_surface = uses_mask && !c.brush_mask;
  if ((uses_src && !engine_bitmap(c.source)) || (mask_surface && !engine_bitmap(c.mask)) ||
      (mask_surface && c.mask->iBitmapFormat != BMF_1BPP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const ULONG tbpp = bitmap_bits_per_pixel(trg->iBitmapFormat);
  const ULONG vmask = value_mask(tbpp);

  // The rectangle within the target, the source and the mask.
  RECTL r{std::min(c.rect.left, c.rect.right), std::min(c.rect.top, c.rect.bottom),
          std::max(c.rect.left, c.rect.right), std::max(c.rect.top, c.rect.bottom)};
  // Copies, because each clipping step below moves them along with the rectangle. The brush needs
  // no such step: its origin is in target coordinates.
  POINTL src_at = c.src_at, mask_at = c.mask_at;
  {
    POINTL trg_at{r.left, r.top};
    POINTL* others[] = {&src_at, &mask_at};
    clip_to(r, trg_at, trg->sizlBitmap, others, 2);
  }
  if (uses_src) {
    POINTL* others[] = {&mask_at};
    clip_to(r, src_at, c.source->sizlBitmap, others, 1);
  }
  if (mask_surface) {
    POINTL* others[] = {&src_at};
    clip_to(r, mask_at, c.mask->sizlBitmap, others, 1);
  }
  // Nothing left to draw is a success, and it is decided before the brush is looked at.
  if (r.left >= r.right || r.top >= r.bottom) return true;

  // The pattern: a solid colour or the engine's realization.
  ULONG solid = 0;
  const EngineRbrush* rb = nullptr;
  // A brush that supplies the mask is needed even when neither operation uses the pattern.
  if (uses_pat || c.brush_mask) {
    if (!c.brush) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // 0xFFFFFFFF marks a brush without a solid colour; only then is there a realization to fetch.
    if (c.brush->iSolidColor != 0xFFFFFFFF) {
      solid = c.brush->iSolidColor;
    } else {
      rb = static_cast<const EngineRbrush*>(BRUSHOBJ_pvGetRbrush(c.brush));
      // The tag has to be tested before cx, cy or bits are used, since a realization made by a
      // driver has its own layout.
      if (!rb || rb->tag != EngineRbrush::kTag) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
    }
  }

  // A source that overlaps the target on the same bits is copied first.
  std::shared_ptr<Surface> snapshot;
  SURFOBJ* src = c.source;
  if (uses_src && src->pvScan0 == trg->pvScan0) {
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    // The copy covers just the clipped rectangle and keeps the source's format, so the same
    // translator still applies; src_at then restarts at 0, 0.
    snapshot = temp_bitmap(w, h, src->iBitmapFormat);
    if (!snapshot) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    const ULONG sbpp = bitmap_bits_per_pixel(src->iBitmapFormat);
    std::vector<ULONG> row(static_cast<size_t>(w));
    for (LONG y = 0; y < h; ++y) {
      read_row(*src, sbpp, src_at.x, src_at.y + y, w, row.data());
      write_row(snapshot->so, sbpp, 0, y, w, row.data());
    }
    src = &snapshot->so;
    src_at = POINTL{0, 0};
  }
  const ULONG sbpp = uses_src ? bitmap_bits_per_pixel(src->iBitmapFormat) : 0;
  const Translator identity;
  const Translator& xlate = c.xlate ? *c.xlate : identity;

  std::vector<RECTL> rects;
  // A null clip draws the whole rectangle, an empty list draws nothing.
  if (c.clip) {
    for (const RECTL& k : *c.clip) {
      const RECTL x{std::max(k.left, r.left), std::max(k.top, r.top), std::min(k.right, r.right),
                    std::min(k.bottom, r.bottom)};
      if (x.left < x.right && x.top < x.bottom) rects.push_back(x);
    }
  } else {
    rects.push_back(r);
  }

  const size_t width = static_cast<size_t>(r.right - r.left);
  // The row buffers are as wide as the clipped rectangle, and each clip piece lies within it, so
  // no piece can overrun them. P keeps the solid colour throughout when there is no realization.
  std::vector<ULONG> P(width, solid), S(width, 0), D(width, 0), RF(width), RB(width), M(width, 1);
  // Whole bytes can be moved only if nothing changes the values and pixels start on byte
  // boundaries, which 1-bit and 4-bit pixels need not do.
  const bool plain_copy = fore == 0xCC && back == 0xCC && xlate.identity() && sbpp == tbpp && tbpp >= 8;
  for (const RECTL& k : rects) {
    const LONG n = k.right - k.left;
    const size_t un = static_cast<size_t>(n);
    const LONG dx = k.left - r.left, dy = k.top - r.top;
    for (LONG y = k.top; y < k.bottom; ++y) {
      // src_at belongs to the top left of r, not of the clip piece. With r.top = 10, k.top = 14
      // and src_at.y = 100, target row 15 reads source row 100 + 4 + 1 = 105.
      const LONG sy = src_at.y + dy + (y - k.top);
      if (plain_copy) {
        std::memmove(scan_line(*trg, y) + (static_cast<int64_t>(k.left) * tbpp) / 8,
                     scan_line(*src, sy) + (static_cast<int64_t>(src_at.x + dx) * tbpp) / 8, un * tbpp / 8);
        continue;
      }
      const BYTE* lines = nullptr;
      if (rb) {
        // The remainder of a negative number is negative in C++, so the height is added and the
        // remainder taken again: row 2 with origin 5 and height 8 gives -3, then 5.
        const int64_t py = ((int64_t{y} - c.brush_org.y) % rb->cy + rb->cy) % rb->cy;
        const ULONG* prow = rb->bits + py * rb->cx;
        const int64_t px0 = ((int64_t{k.left} - c.brush_org.x) % rb->cx + rb->cx) % rb->cx;
        int64_t px = px0;
        for (size_t i = 0; i < un; ++i) {
          P[i] = prow[px];
          if (++px == rb->cx) px = 0;
        }
        if (c.brush_mask && rb->fore_of()) {
          lines = rb->fore_of() + py * rb->cx;
          px = px0;
          for (size_t i = 0; i < un; ++i) {
            // The brush's line bytes become the mask for this row, walking the same columns as the
            // pattern.
            M[i] = lines[px];
            if (++px == rb->cx) px = 0;
          }
        }
      }
      if (uses_src) {
        read_row(*src, sbpp, src_at.x + dx, sy, n, S.data());
        // The source must be in target pixel values before it is combined with pattern and target.
        xlate.apply(S.data(), un);
      }
      if (uses_dst) read_row(*trg, tbpp, k.left, y, n, D.data());
      rop_row(fore, P.data(), S.data(), D.data(), RF.data(), un);
      if (uses_mask) {
        rop_row(back, P.data(), S.data(), D.data(), RB.data(), un);
        if (mask_surface) read_row(*c.mask, 1, mask_at.x + dx, mask_at.y + dy + (y - k.top), n, M.data());
        else if (!lines) std::fill(M.begin(), M.begin() + static_cast<ptrdiff_t>(un), 1);
        // Both results were computed for the full row; the mask now picks one for each pixel, 1
        // taking the foreground operation.
        for (size_t i = 0; i < un; ++i) RF[i] = M[i] ? RF[i] : RB[i];
      }
      if (tbpp < 32)
        for (size_t i = 0; i < un; ++i) RF[i] &= vmask;
      write_row(*trg, tbpp, k.left, y, n, RF.data());
    }
  }
  return true;
}

}  // namespace gdi
