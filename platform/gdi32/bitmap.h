// The engine's own raster on surfaces whose bits it can reach (STYPE_BITMAP in BMF_1BPP to
// BMF_32BPP): pixel access, colour translation between formats, and the blit every drawing call
// on such a surface ends in.
#pragma once

#include "gdi_private.h"

#include <winplat/gdiengine.h>

#include <unordered_map>
#include <vector>

namespace gdi {

// Largest bitmap the engine or an application may make, in bytes of bits. Past it a call fails
// with ERROR_NOT_ENOUGH_MEMORY; the sizes are computed in 64 bits first, so nothing wraps.
inline constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 31;

// Whether a surface has bits the engine can draw on.
bool engine_bitmap(const SURFOBJ* so);

// The mask of the bits a pixel value of the format holds.
inline ULONG value_mask(ULONG bpp) { return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1; }

inline BYTE* scan_line(const SURFOBJ& so, LONG y) {
  return static_cast<BYTE*>(so.pvScan0) + static_cast<int64_t>(y) * so.lDelta;
}

// One pixel's value (in range: the caller clips).
ULONG read_pixel(const SURFOBJ& so, ULONG bpp, LONG x, LONG y);
void write_pixel(SURFOBJ& so, ULONG bpp, LONG x, LONG y, ULONG v);
// n pixel values of a scan line from x.
void read_row(const SURFOBJ& so, ULONG bpp, LONG x, LONG y, LONG n, ULONG* out);
void write_row(SURFOBJ& so, ULONG bpp, LONG x, LONG y, LONG n, const ULONG* in);

// What the pixel values of a surface mean (its bitmap's palette, or the format's default).
winplat::PaletteFormat surface_palette(const Surface& s);
winplat::PaletteFormat surface_palette(const SURFOBJ* so);

// A colour translation from source pixel values to target pixel values, made once per call.
class Translator {
 public:
  Translator() = default;  // identity
  static Translator of(XLATEOBJ* xo);
  static Translator between(const winplat::PaletteFormat& src, const winplat::PaletteFormat& dst);
  static Translator table_of(std::vector<ULONG> table);
  // Colour to monochrome: the value `match` becomes 1, every other value 0.
  static Translator match(ULONG match);

  bool identity() const { return mode_ == Mode::Identity; }
  ULONG operator()(ULONG v) const;
  void apply(ULONG* v, size_t n) const;

 private:
  enum class Mode { Identity, Table, Palettes, Match, Callback } mode_ = Mode::Identity;
  std::vector<ULONG> table_;
  std::shared_ptr<winplat::PaletteFormat> src_, dst_;
  ULONG match_ = 0;
  XLATEOBJ* xo_ = nullptr;
  mutable std::unordered_map<ULONG, ULONG> memo_;
};

// The engine's blit: every pixel of target within rect and within the clip rectangles becomes
// rop4 of pattern, source (translated) and target, the mask choosing the low (1) or high (0)
// byte's operation. Source and mask are read from src_at and mask_at for rect's top left. Every
// rectangle is clipped against the bitmaps it touches: nothing outside them is read or written.
// clip null: the whole target.
struct BlitCall {
  SURFOBJ* target = nullptr;
  SURFOBJ* source = nullptr;
  SURFOBJ* mask = nullptr;
  const std::vector<RECTL>* clip = nullptr;
  const Translator* xlate = nullptr;
  RECTL rect{};
  POINTL src_at{0, 0};
  POINTL mask_at{0, 0};
  BRUSHOBJ* brush = nullptr;
  POINTL brush_org{0, 0};
  ROP4 rop4 = 0xCCCC;
  // The foreground ROP where a hatched brush has its lines, the background ROP in its gaps (mask
  // unused); other brushes are all foreground.
  bool brush_mask = false;
};
bool engine_blit(const BlitCall& c);

// A stretch of source's rectangle onto target's (either mirrored when not well-ordered) in a
// stretch mode (BLACKONWHITE .. HALFTONE), then rop4 with a pattern; the mask (1 bpp) is
// stretched along with the source from mask_at. HALFTONE averages the pixels a shrink combines;
// into a target of 1, 4 or 8 bits the average colour becomes the target palette's nearest, the
// source's colours read through src_colors when given (else through what xlate makes of them).
bool engine_stretch(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, const std::vector<RECTL>& clip,
                    const Translator& xlate, const RECTL& dest, const RECTL& src, POINTL mask_at, ULONG mode,
                    BRUSHOBJ* brush, POINTL brush_org, DWORD rop4, const winplat::PaletteFormat* src_colors = nullptr);

// The visible rectangles of a clip object within bounds (all of bounds for no clip or DC_TRIVIAL).
std::vector<RECTL> clip_rectangles(CLIPOBJ* pco, const RECTL& bounds);

// A surface of the engine, not in the handle table, for the engine's temporaries.
std::shared_ptr<Surface> temp_bitmap(LONG cx, LONG cy, ULONG format);

// The brush realization the engine makes for its own surfaces (DrvRealizeBrush's signature):
// the pattern in the target's pixel values.
BOOL APIENTRY engine_realize_brush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xo,
                                   ULONG hatch);

// Whether a DC can draw now (after SetLastError when not), and its brush for the engine.
bool drawable(const Dc& dc);
winplat::EngineBrush dc_engine_brush(Dc& dc);

// Format of a bit count (1, 4, 8, 16, 24, 32), 0 for others.
ULONG format_of_bits(UINT bpp);

// ROP2 (R2_*) as the ROP3 of pattern and target it stands for.
inline DWORD rop3_of_rop2(int rop2) {
  DWORD r = 0;
  const int table = (rop2 - 1) & 15;
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1, d = i & 1;
    if ((table >> ((p << 1) | d)) & 1) r |= 1u << i;
  }
  return r;
}

}  // namespace gdi
