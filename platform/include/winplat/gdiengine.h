// The engine objects a graphics driver's drawing hooks receive (PATHOBJ, CLIPOBJ, BRUSHOBJ,
// XLATEOBJ), built by gdi32 for its own calls and by tests and hosts that hand them to a driver
// without a device context. Each object lives as long as its RAII owner; the engine services of
// winddi.h (PATHOBJ_bEnum, CLIPOBJ_bEnum, BRUSHOBJ_pvGetRbrush, XLATEOBJ_iXlate, ...) answer for
// the pointer the owner hands out while the owner exists.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gdi {
struct PathImpl;
struct ClipImpl;
struct BrushImpl;
struct XlateImpl;
struct BrushCacheImpl;
struct FontImpl;
struct StringImpl;
}  // namespace gdi

namespace winplat {

// How a palette gives colours: the device's (DEVINFO.hpalDefault) or a source's.
struct PaletteFormat {
  ULONG mode = PAL_RGB;            // PAL_INDEXED, PAL_BITFIELDS, PAL_RGB or PAL_BGR
  std::vector<ULONG> colors;       // PAL_INDEXED: the entries, red in the low byte (0x00BBGGRR)
  FLONG red = 0, green = 0, blue = 0;  // PAL_BITFIELDS: the masks

  static PaletteFormat rgb() { return {}; }
  static PaletteFormat bgr() { return PaletteFormat{PAL_BGR, {}, 0, 0, 0}; }
  static PaletteFormat indexed(std::vector<ULONG> entries) {
    return PaletteFormat{PAL_INDEXED, std::move(entries), 0, 0, 0};
  }
  static PaletteFormat bitfields(FLONG r, FLONG g, FLONG b) { return PaletteFormat{PAL_BITFIELDS, {}, r, g, b}; }
  // The format of an engine palette (EngCreatePalette); PAL_RGB for a null or unknown handle.
  static PaletteFormat of(HPALETTE engine_palette);

  // The device value of an RGB colour (0x00BBGGRR): the nearest entry of an indexed palette.
  ULONG from_rgb(COLORREF rgb) const;
  // The RGB colour of a device value (0 for an index past the entries).
  COLORREF to_rgb(ULONG value) const;
};

// A path for DrvStrokePath and DrvFillPath: subpaths of 28.4 points joined by lines.
class EnginePath {
 public:
  // Points in one record of PATHOBJ_bEnum at most; longer subpaths take several records.
  static constexpr ULONG kRecordPoints = 64;

  EnginePath();
  ~EnginePath();
  EnginePath(EnginePath&&) noexcept;
  EnginePath& operator=(EnginePath&&) noexcept;

  // Adds a subpath (one MoveTo and its lines); closed: its last point joins its first
  // (PD_CLOSEFIGURE). reset_style: line styling starts afresh with it (PD_RESETSTYLE). A subpath
  // of no points is ignored.
  void add_subpath(const POINTFIX* points, size_t count, bool closed, bool reset_style = true);
  // Integer device points, for convenience.
  void add_subpath(const std::vector<POINTL>& points, bool closed, bool reset_style = true);

  PATHOBJ* get() const;
  // What PATHOBJ_vGetBounds answers: the smallest rectangle holding every point.
  RECTFX bounds() const;
  bool empty() const;

  struct Subpath {
    std::vector<POINTFIX> points;
    bool closed = false;
    bool reset_style = true;
  };
  const std::vector<Subpath>& subpaths() const;

 private:
  std::unique_ptr<gdi::PathImpl> impl_;
};

// A clip object. The rectangles are made into a region (GDI's y-banded form: bands top to
// bottom, rectangles left to right, no overlaps), which CLIPOBJ_bEnum enumerates.
class EngineClip {
 public:
  // rects: the visible area (any rectangles, joined); bounds: the bounds of what is drawn,
  // CLIPOBJ.rclBounds being the visible area within them. complexity: DC_TRIVIAL, DC_RECT or
  // DC_COMPLEX as the caller wants the driver to see it (DC_RECT and DC_TRIVIAL enumerate the
  // one rectangle rclBounds).
  EngineClip(const RECTL* rects, size_t count, const RECTL& bounds, BYTE complexity);
  // The visible area rects within the bounds of what is drawn, with the complexity GDI gives it
  // on a surface of that size: DC_TRIVIAL when the area covers the whole surface, DC_RECT for one
  // rectangle, DC_COMPLEX otherwise.
  EngineClip(const std::vector<RECTL>& rects, const RECTL& bounds, SIZEL surface);
  explicit EngineClip(std::unique_ptr<gdi::ClipImpl> impl);
  ~EngineClip();
  EngineClip(EngineClip&&) noexcept;
  EngineClip& operator=(EngineClip&&) noexcept;

  CLIPOBJ* get() const;
  // Nothing is visible: a caller need not call the driver at all.
  bool empty() const;
  // The visible rectangles, banded (the whole region, ignoring the bounds).
  const std::vector<RECTL>& rects() const;

 private:
  std::unique_ptr<gdi::ClipImpl> impl_;
};

// The realizations of one logical brush: one per target surface and pair of colours, each the
// memory the driver filled through BRUSHOBJ_pvAllocRbrush in DrvRealizeBrush. The logical
// brush keeps it, so that the next use of the brush on the same surface finds the realization
// and DrvRealizeBrush is not called again.
class BrushCache {
 public:
  BrushCache();
  ~BrushCache();
  BrushCache(const BrushCache&) = delete;
  BrushCache& operator=(const BrushCache&) = delete;
  // Realizations held.
  size_t size() const;
  // Drops every realization (the brush changed, or its target surfaces went away).
  void clear();
  gdi::BrushCacheImpl& impl() const { return *impl_; }

 private:
  std::unique_ptr<gdi::BrushCacheImpl> impl_;
};

// A brush object.
class EngineBrush {
 public:
  // A solid brush: iSolidColor is the colour as a value of the device palette.
  static EngineBrush solid(COLORREF color, const PaletteFormat& device);
  // A hatched brush (HS_*): lines in fore, the rest in back. The pattern is hatch_surface when
  // given (one of the PDEV's pattern surfaces from DrvEnablePDEV), else the engine's own 8x8
  // monochrome hatch; in either, 0 bits are the lines and 1 bits the background. DrvRealizeBrush
  // gets the pattern, a mask (1 on the lines), an XLATEOBJ taking 0 to fore and 1 to back, and
  // the HS_* index as iHatch. realize is the driver's DrvRealizeBrush (null: the one of the
  // driver of target's PDEV, if any).
  static EngineBrush hatched(ULONG hatch, COLORREF fore, COLORREF back, SURFOBJ* target, const PaletteFormat& device,
                             std::shared_ptr<BrushCache> cache, PFN_DrvRealizeBrush realize = nullptr,
                             SURFOBJ* hatch_surface = nullptr);
  // A pattern brush: pattern is a bitmap of the engine (EngCreateBitmap), its pixel values
  // described by pattern_colors; the driver gets it with an XLATEOBJ to the device palette, no
  // mask, and iHatch HS_DDI_MAX.
  static EngineBrush pattern(SURFOBJ* pattern, const PaletteFormat& pattern_colors, SURFOBJ* target,
                             const PaletteFormat& device, std::shared_ptr<BrushCache> cache,
                             PFN_DrvRealizeBrush realize = nullptr);

  explicit EngineBrush(std::unique_ptr<gdi::BrushImpl> impl);
  ~EngineBrush();
  EngineBrush(EngineBrush&&) noexcept;
  EngineBrush& operator=(EngineBrush&&) noexcept;

  BRUSHOBJ* get() const;

 private:
  std::unique_ptr<gdi::BrushImpl> impl_;
};

// A colour translation from a source's palette to the device's.
class EngineXlate {
 public:
  EngineXlate(const PaletteFormat& source, const PaletteFormat& device);
  ~EngineXlate();
  EngineXlate(EngineXlate&&) noexcept;
  EngineXlate& operator=(EngineXlate&&) noexcept;

  XLATEOBJ* get() const;

 private:
  std::unique_ptr<gdi::XlateImpl> impl_;
};

// A glyph as the engine hands it to a driver (FO_GLYPHBITS): a 1-bit bitmap of size.cx x size.cy
// pixels, rows of (cx + 7) / 8 bytes, top row first, leftmost pixel in the high bit, 1 = ink;
// origin is the bitmap's top-left pixel relative to the glyph's position on the baseline.
struct GlyphImage {
  POINTL origin{0, 0};
  SIZEL size{0, 0};
  std::vector<BYTE> rows;
};

// A realised font object (FONTOBJ). Glyph bitmaps come from source, asked once per glyph handle
// and kept for as long as the font object lives; FONTOBJ_cGetGlyphs answers from them.
class EngineFont {
 public:
  // False from the source: the handle has no glyph (an empty one is given).
  using Source = std::function<bool(HGLYPH, GlyphImage*)>;
  EngineFont(ULONG iUniq, Source source, FLONG type = FO_TYPE_TRUETYPE);
  ~EngineFont();
  EngineFont(EngineFont&&) noexcept;
  EngineFont& operator=(EngineFont&&) noexcept;

  FONTOBJ* get() const;
  // Glyph handles rasterised so far.
  size_t glyphs_made() const;

 private:
  std::unique_ptr<gdi::FontImpl> impl_;
};

// A string object (STROBJ): glyph handles at device positions (the glyph's origin on the
// baseline), with the original characters (pwszOrg; for glyph-index text the indexes).
class EngineString {
 public:
  struct Glyph {
    HGLYPH hg = 0;
    POINTL pos{0, 0};
  };
  // batch 0: the positions are in pgp and STROBJ_bEnum gives them all at once; otherwise pgp is
  // null and STROBJ_bEnum gives batch glyphs at a time.
  EngineString(std::vector<Glyph> glyphs, std::u16string codes, const RECTL& background, FLONG accel,
               ULONG char_inc, ULONG batch = 0);
  ~EngineString();
  EngineString(EngineString&&) noexcept;
  EngineString& operator=(EngineString&&) noexcept;

  STROBJ* get() const;

 private:
  std::unique_ptr<gdi::StringImpl> impl_;
};

// The engine's monochrome 8x8 hatch pattern (HS_HORIZONTAL .. HS_DIAGCROSS): eight bytes, the
// top row first, the leftmost pixel in the high bit; 0 bits are the lines. Null for another index.
const BYTE* engine_hatch_bits(ULONG hatch);

}  // namespace winplat
