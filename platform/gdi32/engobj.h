// The engine objects a drawing call of a DC hands to the driver's hooks: what the DC knows
// (its surface, its PDEV's palette, pattern surfaces and DrvRealizeBrush) turned into the
// builders of winplat/gdiengine.h.
#pragma once

#include "gdi_private.h"
#include "region.h"

#include <winplat/gdiengine.h>

namespace gdi {

using winplat::BrushCache;
using winplat::EngineBrush;
using winplat::EngineClip;
using winplat::EnginePath;
using winplat::EngineXlate;
using winplat::PaletteFormat;

// The device palette of a DC's PDEV (DEVINFO.hpalDefault); PAL_RGB without one.
PaletteFormat device_palette(const Dc& dc);

// The clip of a drawing call: clip is what the DC lets be drawn (its clip region within the
// surface), bounds the device rectangle the figure lies in. DC_TRIVIAL when clip covers the
// whole surface, DC_RECT when what is visible within bounds is one rectangle, DC_COMPLEX else.
EngineClip make_clip(const Dc& dc, const Region& clip, const RECTL& bounds);

// Brushes for a call on the DC's surface. The cache belongs to the logical brush (a brush object
// keeps one std::shared_ptr<BrushCache> for its whole life).
EngineBrush make_solid_brush(const Dc& dc, COLORREF color);
// The hatch comes from the PDEV's pattern surface for that index when the driver gave one,
// else from the engine's own hatches. fore: the brush colour; back: the DC's background colour.
EngineBrush make_hatch_brush(const Dc& dc, ULONG hatch, COLORREF fore, COLORREF back,
                             std::shared_ptr<BrushCache> cache);
// pattern: a surface of the engine holding the brush's bitmap; pattern_colors: its pixels'
// colours (for a monochrome bitmap: entry 0 the text colour, entry 1 the background colour).
EngineBrush make_pattern_brush(const Dc& dc, SURFOBJ* pattern, const PaletteFormat& pattern_colors,
                               std::shared_ptr<BrushCache> cache);

// A translation from a source palette to the DC's device palette.
EngineXlate make_xlate(const Dc& dc, const PaletteFormat& source);
// The palettes of a translation the engine made; false for another one.
bool xlate_palettes(XLATEOBJ* xo, PaletteFormat* src, PaletteFormat* dst);

// A path from subpaths of 28.4 device points; curves must be flattened before.
struct FixSubpath {
  std::vector<POINTFIX> points;
  bool closed = false;
  bool reset_style = true;
};
EnginePath make_path(const std::vector<FixSubpath>& subpaths);

}  // namespace gdi
