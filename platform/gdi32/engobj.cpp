// The engine objects handed to a driver's drawing hooks and the engine services that read them:
// PATHOBJ enumeration, CLIPOBJ enumeration in the four directions, brush realization through
// DrvRealizeBrush with the realizations kept by the logical brush, and colour translation.
//
// Each object's public part (the DDI structure) is the first member of the engine's record of
// it; the records are registered by that address while they live, so a service finds its record
// only for an object the engine made. For a structure it did not make (a driver's own, or one
// filled in by a test), a service answers from the public members alone.
#include "engobj.h"
#include "bitmap.h"
#include "objregistry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

namespace gdi {

// ---- records ------------------------------------------------------------------------------------

struct PathImpl {
  PATHOBJ po{};
  std::vector<EnginePath::Subpath> subs;
  size_t sub = 0;  // enumeration: the subpath and point the next record starts at
  size_t at = 0;
  bool integers = true;  // every point so far on whole pixels
  PathImpl();
  ~PathImpl();
  // Counts the subpath just added into the public part (a path is built subpath by subpath, so
  // each point is looked at once).
  void update();
};

struct ClipImpl {
  CLIPOBJ co{};
  Region region;  // everything visible (CLIPOBJ_cEnumStart with bAll)
  Region within;  // the part of it within the bounds of what is drawn
  std::vector<RECTL> list;  // the enumeration CLIPOBJ_cEnumStart set up
  size_t at = 0;
  ClipImpl();
  ~ClipImpl();
  void start(bool all, ULONG direction);
};

// One realization: the memory the driver asked for in DrvRealizeBrush.
struct Realization {
  std::unique_ptr<BYTE[]> memory;
};

// Realizations by target surface and the colours they were made with.
struct BrushKey {
  uintptr_t target;
  std::vector<ULONG> colors;
  bool operator<(const BrushKey& o) const {
    return target != o.target ? target < o.target : colors < o.colors;
  }
};

struct BrushCacheImpl {
  // A brush used on many surfaces over a long job keeps only its latest realizations.
  static constexpr size_t kMaxEntries = 16;
  std::mutex lock;
  std::map<BrushKey, std::shared_ptr<Realization>> entries;
  std::vector<BrushKey> order;  // oldest first
  void put(const BrushKey& k, std::shared_ptr<Realization> r) {
    std::lock_guard<std::mutex> g(lock);
    if (!entries.count(k)) order.push_back(k);
    entries[k] = std::move(r);
    while (order.size() > kMaxEntries) {
      entries.erase(order.front());
      order.erase(order.begin());
    }
  }
  std::shared_ptr<Realization> get(const BrushKey& k) {
    std::lock_guard<std::mutex> g(lock);
    auto it = entries.find(k);
    return it == entries.end() ? nullptr : it->second;
  }
};

struct BrushImpl {
  BRUSHOBJ bo{};
  bool solid = true;
  COLORREF rgb = 0;  // a solid brush's colour as the application gave it
  // A hatched or pattern brush.
  ULONG hatch = HS_DDI_MAX;  // HS_* for a hatched brush
  COLORREF fore = 0, back = 0;
  SURFOBJ* pattern = nullptr;         // a pattern brush's bitmap, or the PDEV's hatch surface
  PaletteFormat pattern_colors;       // the colours of the pattern's pixel values
  SURFOBJ* target = nullptr;
  PaletteFormat device;
  std::shared_ptr<BrushCache> cache;
  PFN_DrvRealizeBrush realize = nullptr;
  // The realization DrvRealizeBrush is filling, and the one the brush holds.
  Realization* pending = nullptr;
  std::shared_ptr<Realization> held;
  BrushImpl();
  ~BrushImpl();
  BrushKey key() const;
};

struct XlateImpl {
  XLATEOBJ xo{};
  PaletteFormat src, dst;
  std::vector<ULONG> table;
  XlateImpl(const PaletteFormat& s, const PaletteFormat& d);
  ~XlateImpl();
};

namespace {

// Never destroyed: objects may be released while static objects of the process go away.
ObjectRegistry<PATHOBJ, PathImpl>& paths() {
  static auto* r = new ObjectRegistry<PATHOBJ, PathImpl>;
  return *r;
}
ObjectRegistry<CLIPOBJ, ClipImpl>& clips() {
  static auto* r = new ObjectRegistry<CLIPOBJ, ClipImpl>;
  return *r;
}
ObjectRegistry<BRUSHOBJ, BrushImpl>& brushes() {
  static auto* r = new ObjectRegistry<BRUSHOBJ, BrushImpl>;
  return *r;
}
ObjectRegistry<XLATEOBJ, XlateImpl>& xlates() {
  static auto* r = new ObjectRegistry<XLATEOBJ, XlateImpl>;
  return *r;
}

// The engine's hatches: 0 bits are the lines, which run through the middle of the 8x8 cell.
constexpr BYTE kHatches[HS_DDI_MAX][8] = {
    {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},  // HS_HORIZONTAL
    {0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF},  // HS_VERTICAL
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // HS_FDIAGONAL: down from the left
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // HS_BDIAGONAL: up from the left
    {0xEF, 0xEF, 0xEF, 0x00, 0xEF, 0xEF, 0xEF, 0xEF},  // HS_CROSS
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},  // HS_DIAGCROSS
};

int lowest_bit(FLONG mask) {
  int s = 0;
  while (s < 32 && !(mask & (FLONG{1} << s))) ++s;
  return s;
}
int bit_count(FLONG mask) {
  int n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

// An 8-bit channel placed in a bitfield, and taken back out.
ULONG to_field(ULONG c, FLONG mask) {
  if (!mask) return 0;
  const int bits = bit_count(mask);
  const ULONG v = bits >= 8 ? c << (bits - 8) : c >> (8 - bits);
  return (v << lowest_bit(mask)) & mask;
}
ULONG from_field(ULONG value, FLONG mask) {
  if (!mask) return 0;
  const int bits = bit_count(mask);
  const uint64_t v = (value & mask) >> lowest_bit(mask);
  const uint64_t max = (uint64_t{1} << bits) - 1;
  return static_cast<ULONG>((v * 255 + max / 2) / max);
}

bool same_format(const PaletteFormat& a, const PaletteFormat& b) {
  if (a.mode != b.mode) return false;
  switch (a.mode) {
    case PAL_INDEXED: return a.colors == b.colors;
    case PAL_BITFIELDS: return a.red == b.red && a.green == b.green && a.blue == b.blue;
    default: return true;
  }
}

// A monochrome 8x8 bitmap of the engine, top-down, from eight rows of bits.
HSURF mono8x8(const BYTE rows[8]) {
  HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  if (!h) return nullptr;
  SURFOBJ* so = EngLockSurface(h);
  if (so) {
    for (int y = 0; y < 8; ++y) static_cast<BYTE*>(so->pvScan0)[static_cast<ptrdiff_t>(y) * so->lDelta] = rows[y];
    EngUnlockSurface(so);
  }
  return h;
}

// A surface made for one call of DrvRealizeBrush, locked while the call lasts.
class TempSurface {
 public:
  explicit TempSurface(HSURF h) : h_(h), so_(h ? EngLockSurface(h) : nullptr) {}
  ~TempSurface() {
    if (so_) EngUnlockSurface(so_);
    if (h_) EngDeleteSurface(h_);
  }
  TempSurface(const TempSurface&) = delete;
  TempSurface& operator=(const TempSurface&) = delete;
  SURFOBJ* get() const { return so_; }

 private:
  HSURF h_;
  SURFOBJ* so_;
};

// The driver's DrvRealizeBrush for a target surface of one of its PDEVs; the engine's own for a
// bitmap no driver owns.
PFN_DrvRealizeBrush driver_realize(SURFOBJ* target) {
  if (!target) return nullptr;
  auto pdev = lookup_as<Pdev>(target->hdev, Kind::Pdev);
  if (!pdev || !pdev->driver) return engine_bitmap(target) ? engine_realize_brush : nullptr;
  return pdev->driver->get<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
}

}  // namespace

PathImpl::PathImpl() { paths().add(&po, this); }
PathImpl::~PathImpl() { paths().remove(&po); }

void PathImpl::update() {
  const auto& s = subs.back();
  const size_t n = s.points.size();
  // Lines between the points, and the one back to the start of a closed figure.
  po.cCurves += static_cast<ULONG>(n > 1 ? (s.closed ? n : n - 1) : 0);
  for (const auto& p : s.points) integers = integers && !(p.x & 15) && !(p.y & 15);
  po.fl = integers ? PO_ALL_INTEGERS : 0;
}

ClipImpl::ClipImpl() { clips().add(&co, this); }
ClipImpl::~ClipImpl() { clips().remove(&co); }

void ClipImpl::start(bool all, ULONG direction) {
  list.clear();
  at = 0;
  if (co.iDComplexity != DC_COMPLEX) {
    // One rectangle: the bounds are exactly what is visible.
    if (co.rclBounds.left < co.rclBounds.right && co.rclBounds.top < co.rclBounds.bottom)
      list.push_back(co.rclBounds);
    return;
  }
  const auto& rects = (all ? region : within).rects();
  // Bands as runs of rectangles with one top.
  std::vector<std::pair<size_t, size_t>> bands;
  for (size_t i = 0; i < rects.size();) {
    size_t j = i;
    while (j < rects.size() && rects[j].top == rects[i].top) ++j;
    bands.emplace_back(i, j);
    i = j;
  }
  const bool up = direction == CD_RIGHTUP || direction == CD_LEFTUP;
  const bool left = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
  if (up) std::reverse(bands.begin(), bands.end());
  list.reserve(rects.size());
  for (const auto& [b, e] : bands) {
    if (left) {
      for (size_t k = e; k > b; --k) list.push_back(rects[k - 1]);
    } else {
      for (size_t k = b; k < e; ++k) list.push_back(rects[k]);
    }
  }
}

BrushImpl::BrushImpl() { brushes().add(&bo, this); }
BrushImpl::~BrushImpl() { brushes().remove(&bo); }

BrushKey BrushImpl::key() const {
  BrushKey k{target ? (target->hsurf ? reinterpret_cast<uintptr_t>(target->hsurf) : reinterpret_cast<uintptr_t>(target))
                    : 0,
             {}};
  if (hatch < HS_DDI_MAX) {
    k.colors = {hatch, device.from_rgb(fore), device.from_rgb(back)};
  } else {
    k.colors.push_back(pattern_colors.mode);
    k.colors.insert(k.colors.end(), pattern_colors.colors.begin(), pattern_colors.colors.end());
    k.colors.push_back(pattern_colors.red);
    k.colors.push_back(pattern_colors.green);
    k.colors.push_back(pattern_colors.blue);
  }
  return k;
}

XlateImpl::XlateImpl(const PaletteFormat& s, const PaletteFormat& d) : src(s), dst(d) {
  xlates().add(&xo, this);
  xo.iSrcType = static_cast<USHORT>(src.mode);
  xo.iDstType = static_cast<USHORT>(dst.mode);
  if (same_format(src, dst)) {
    xo.flXlate = XO_TRIVIAL;
  } else if (src.mode == PAL_INDEXED) {
    table.reserve(src.colors.size());
    for (ULONG c : src.colors) table.push_back(dst.from_rgb(c));
    xo.flXlate = XO_TABLE;
    xo.cEntries = static_cast<ULONG>(table.size());
    xo.pulXlate = table.data();
  }
}

XlateImpl::~XlateImpl() { xlates().remove(&xo); }

}  // namespace gdi

// ---- winplat builders ---------------------------------------------------------------------------

namespace winplat {

using gdi::Region;

PaletteFormat PaletteFormat::of(HPALETTE engine_palette) {
  auto p = gdi::lookup_as<gdi::EnginePalette>(engine_palette, gdi::Kind::EnginePalette);
  if (!p) return PaletteFormat{};
  PaletteFormat f;
  f.mode = p->mode;
  f.colors = p->colors;
  f.red = p->red;
  f.green = p->green;
  f.blue = p->blue;
  return f;
}

ULONG PaletteFormat::from_rgb(COLORREF rgb) const {
  const ULONG r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  switch (mode) {
    case PAL_BGR: return (r << 16) | (g << 8) | b;
    case PAL_BITFIELDS: return gdi::to_field(r, red) | gdi::to_field(g, green) | gdi::to_field(b, blue);
    case PAL_INDEXED: {
      // The nearest entry; the first of equally near ones.
      ULONG best = 0;
      uint64_t best_d = UINT64_MAX;
      for (size_t i = 0; i < colors.size(); ++i) {
        const int64_t dr = static_cast<int64_t>(colors[i] & 0xFF) - r;
        const int64_t dg = static_cast<int64_t>((colors[i] >> 8) & 0xFF) - g;
        const int64_t db = static_cast<int64_t>((colors[i] >> 16) & 0xFF) - b;
        const uint64_t d = static_cast<uint64_t>(dr * dr + dg * dg + db * db);
        if (d < best_d) {
          best_d = d;
          best = static_cast<ULONG>(i);
          if (!d) break;
        }
      }
      return best;
    }
    default: return rgb & 0x00FFFFFF;
  }
}

COLORREF PaletteFormat::to_rgb(ULONG value) const {
  switch (mode) {
    case PAL_BGR: return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    case PAL_BITFIELDS:
      return RGB(gdi::from_field(value, red), gdi::from_field(value, green), gdi::from_field(value, blue));
    case PAL_INDEXED: return value < colors.size() ? colors[value] & 0x00FFFFFF : 0;
    default: return value & 0x00FFFFFF;
  }
}

// -- paths

EnginePath::EnginePath() : impl_(std::make_unique<gdi::PathImpl>()) {}
EnginePath::~EnginePath() = default;
EnginePath::EnginePath(EnginePath&&) noexcept = default;
EnginePath& EnginePath::operator=(EnginePath&&) noexcept = default;

void EnginePath::add_subpath(const POINTFIX* points, size_t count, bool closed, bool reset_style) {
  if (!points || !count) return;
  impl_->subs.push_back(Subpath{std::vector<POINTFIX>(points, points + count), closed, reset_style});
  impl_->update();
}

void EnginePath::add_subpath(const std::vector<POINTL>& points, bool closed, bool reset_style) {
  std::vector<POINTFIX> fix;
  fix.reserve(points.size());
  // 28.4 holds 27 bits of whole pixels: points beyond are held at the edge of that range.
  auto to_fix = [](LONG v) {
    return static_cast<FIX>(std::clamp<int64_t>(v, gdi::kRegionCoordMin, gdi::kRegionCoordMax) * 16);
  };
  for (const auto& p : points) fix.push_back(POINTFIX{to_fix(p.x), to_fix(p.y)});
  add_subpath(fix.data(), fix.size(), closed, reset_style);
}

PATHOBJ* EnginePath::get() const { return &impl_->po; }

RECTFX EnginePath::bounds() const {
  bool any = false;
  RECTFX b{};
  for (const auto& s : impl_->subs) {
    for (const auto& p : s.points) {
      if (!any) {
        b = RECTFX{p.x, p.y, p.x, p.y};
        any = true;
      }
      b.xLeft = std::min(b.xLeft, p.x);
      b.yTop = std::min(b.yTop, p.y);
      b.xRight = std::max(b.xRight, p.x);
      b.yBottom = std::max(b.yBottom, p.y);
    }
  }
  return b;
}

bool EnginePath::empty() const { return impl_->subs.empty(); }

const std::vector<EnginePath::Subpath>& EnginePath::subpaths() const { return impl_->subs; }

// -- clips

namespace {

std::unique_ptr<gdi::ClipImpl> clip_impl(Region visible, const RECTL& bounds, const SIZEL* surface, int complexity) {
  auto c = std::make_unique<gdi::ClipImpl>();
  Region within = visible.intersect(bounds);
  const size_t n = within.rects().size();
  if (surface) {
    // GDI's view of a drawing call: no clipping at all when the whole surface is visible.
    const RECTL whole{0, 0, surface->cx, surface->cy};
    if (visible.covers(whole)) {
      complexity = DC_TRIVIAL;
    } else {
      complexity = n > 1 ? DC_COMPLEX : DC_RECT;
    }
  }
  c->co.iUniq = 0;  // clip regions are made for each call: nothing for the driver to cache
  c->co.iDComplexity = static_cast<BYTE>(complexity);
  c->co.iFComplexity = static_cast<BYTE>(n <= 1 ? FC_RECT : n <= 4 ? FC_RECT4 : FC_COMPLEX);
  c->co.iMode = TC_RECTANGLES;
  c->co.fjOptions = 0;
  c->co.rclBounds = within.bounds();
  c->region = std::move(visible);
  c->within = std::move(within);
  // Without CLIPOBJ_cEnumStart a driver enumerates the relevant rectangles from the top left.
  c->start(false, CD_RIGHTDOWN);
  return c;
}

}  // namespace

EngineClip::EngineClip(const RECTL* rects, size_t count, const RECTL& bounds, BYTE complexity)
    : impl_(clip_impl(Region::from_rects(rects, rects ? count : 0), bounds, nullptr, complexity)) {}

EngineClip::EngineClip(const std::vector<RECTL>& rects, const RECTL& bounds, SIZEL surface)
    : impl_(clip_impl(Region::from_rects(rects.data(), rects.size()).intersect(RECTL{0, 0, surface.cx, surface.cy}),
                      bounds, &surface, DC_COMPLEX)) {}

EngineClip::EngineClip(std::unique_ptr<gdi::ClipImpl> impl) : impl_(std::move(impl)) {}
EngineClip::~EngineClip() = default;
EngineClip::EngineClip(EngineClip&&) noexcept = default;
EngineClip& EngineClip::operator=(EngineClip&&) noexcept = default;

CLIPOBJ* EngineClip::get() const { return &impl_->co; }
bool EngineClip::empty() const { return impl_->within.empty(); }
const std::vector<RECTL>& EngineClip::rects() const { return impl_->region.rects(); }

// -- brushes

BrushCache::BrushCache() : impl_(std::make_unique<gdi::BrushCacheImpl>()) {}
BrushCache::~BrushCache() = default;

size_t BrushCache::size() const {
  std::lock_guard<std::mutex> g(impl_->lock);
  return impl_->entries.size();
}

void BrushCache::clear() {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->entries.clear();
  impl_->order.clear();
}

EngineBrush EngineBrush::solid(COLORREF color, const PaletteFormat& device) {
  auto b = std::make_unique<gdi::BrushImpl>();
  b->solid = true;
  b->rgb = color & 0x00FFFFFF;
  b->device = device;
  b->bo.iSolidColor = device.from_rgb(b->rgb);
  return EngineBrush(std::move(b));
}

EngineBrush EngineBrush::hatched(ULONG hatch, COLORREF fore, COLORREF back, SURFOBJ* target,
                                 const PaletteFormat& device, std::shared_ptr<BrushCache> cache,
                                 PFN_DrvRealizeBrush realize, SURFOBJ* hatch_surface) {
  auto b = std::make_unique<gdi::BrushImpl>();
  b->solid = false;
  b->hatch = hatch < HS_DDI_MAX ? hatch : HS_HORIZONTAL;
  b->fore = fore & 0x00FFFFFF;
  b->back = back & 0x00FFFFFF;
  b->pattern = hatch_surface;
  b->pattern_colors = PaletteFormat::indexed({b->fore, b->back});
  b->target = target;
  b->device = device;
  b->cache = std::move(cache);
  b->realize = realize;
  b->bo.iSolidColor = 0xFFFFFFFF;
  return EngineBrush(std::move(b));
}

EngineBrush EngineBrush::pattern(SURFOBJ* pattern, const PaletteFormat& pattern_colors, SURFOBJ* target,
                                 const PaletteFormat& device, std::shared_ptr<BrushCache> cache,
                                 PFN_DrvRealizeBrush realize) {
  auto b = std::make_unique<gdi::BrushImpl>();
  b->solid = false;
  b->hatch = HS_DDI_MAX;
  b->pattern = pattern;
  b->pattern_colors = pattern_colors;
  b->target = target;
  b->device = device;
  b->cache = std::move(cache);
  b->realize = realize;
  b->bo.iSolidColor = 0xFFFFFFFF;
  return EngineBrush(std::move(b));
}

EngineBrush::EngineBrush(std::unique_ptr<gdi::BrushImpl> impl) : impl_(std::move(impl)) {}
EngineBrush::~EngineBrush() = default;
EngineBrush::EngineBrush(EngineBrush&&) noexcept = default;
EngineBrush& EngineBrush::operator=(EngineBrush&&) noexcept = default;

BRUSHOBJ* EngineBrush::get() const { return &impl_->bo; }

// -- colour translation

EngineXlate::EngineXlate(const PaletteFormat& source, const PaletteFormat& device)
    : impl_(std::make_unique<gdi::XlateImpl>(source, device)) {}
EngineXlate::~EngineXlate() = default;
EngineXlate::EngineXlate(EngineXlate&&) noexcept = default;
EngineXlate& EngineXlate::operator=(EngineXlate&&) noexcept = default;

XLATEOBJ* EngineXlate::get() const { return &impl_->xo; }

const BYTE* engine_hatch_bits(ULONG hatch) { return hatch < HS_DDI_MAX ? gdi::kHatches[hatch] : nullptr; }

}  // namespace winplat

// ---- what a DC's drawing calls use --------------------------------------------------------------

namespace gdi {

PaletteFormat device_palette(const Dc& dc) {
  if (dc.memory && dc.surface) return surface_palette(*dc.surface);
  return dc.pdev ? PaletteFormat::of(dc.pdev->devinfo.hpalDefault) : PaletteFormat{};
}

EngineClip make_clip(const Dc& dc, const Region& clip, const RECTL& bounds) {
  const SIZEL size = dc.surface ? dc.surface->so.sizlBitmap : SIZEL{0, 0};
  return EngineClip(winplat::clip_impl(clip.intersect(RECTL{0, 0, size.cx, size.cy}), bounds, &size, DC_COMPLEX));
}

EngineBrush make_solid_brush(const Dc& dc, COLORREF color) { return EngineBrush::solid(color, device_palette(dc)); }

EngineBrush make_hatch_brush(const Dc& dc, ULONG hatch, COLORREF fore, COLORREF back,
                             std::shared_ptr<BrushCache> cache) {
  SURFOBJ* pattern = nullptr;
  if (dc.pdev && hatch < HS_DDI_MAX && dc.pdev->patterns[hatch]) {
    if (auto s = lookup_as<Surface>(dc.pdev->patterns[hatch], Kind::Surface)) pattern = &s->so;
  }
  return EngineBrush::hatched(hatch, fore, back, dc.surface ? &dc.surface->so : nullptr, device_palette(dc),
                              std::move(cache), nullptr, pattern);
}

EngineBrush make_pattern_brush(const Dc& dc, SURFOBJ* pattern, const PaletteFormat& pattern_colors,
                               std::shared_ptr<BrushCache> cache) {
  return EngineBrush::pattern(pattern, pattern_colors, dc.surface ? &dc.surface->so : nullptr, device_palette(dc),
                              std::move(cache));
}

EngineXlate make_xlate(const Dc& dc, const PaletteFormat& source) { return EngineXlate(source, device_palette(dc)); }

bool xlate_palettes(XLATEOBJ* xo, PaletteFormat* src, PaletteFormat* dst) {
  XlateImpl* x = xlates().find(xo);
  if (!x) return false;
  *src = x->src;
  *dst = x->dst;
  return true;
}

EnginePath make_path(const std::vector<FixSubpath>& subpaths) {
  EnginePath p;
  for (const auto& s : subpaths) p.add_subpath(s.points.data(), s.points.size(), s.closed, s.reset_style);
  return p;
}

}  // namespace gdi

using namespace gdi;

// ---- engine services ----------------------------------------------------------------------------

EXTERN_C void APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  if (PathImpl* p = paths().find(ppo)) {
    p->sub = 0;
    p->at = 0;
  }
}

EXTERN_C BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  PathImpl* p = paths().find(ppo);
  if (!ppd) return FALSE;
  *ppd = PATHDATA{};
  if (!p || p->sub >= p->subs.size()) return FALSE;
  auto& s = p->subs[p->sub];
  const size_t n = s.points.size();
  const size_t count = std::min<size_t>(EnginePath::kRecordPoints, n - p->at);
  FLONG flags = 0;
  if (p->at == 0) flags |= PD_BEGINSUBPATH | (s.reset_style ? PD_RESETSTYLE : 0);
  if (p->at + count == n) flags |= PD_ENDSUBPATH | (s.closed ? PD_CLOSEFIGURE : 0);
  ppd->flags = flags;
  ppd->count = static_cast<ULONG>(count);
  ppd->pptfx = s.points.data() + p->at;
  p->at += count;
  if (p->at == n) {
    ++p->sub;
    p->at = 0;
  }
  return p->sub < p->subs.size() ? TRUE : FALSE;
}

EXTERN_C void APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
  if (!prectfx) return;
  *prectfx = RECTFX{};
  PathImpl* p = paths().find(ppo);
  if (!p) return;
  bool any = false;
  for (const auto& s : p->subs) {
    for (const auto& pt : s.points) {
      if (!any) {
        *prectfx = RECTFX{pt.x, pt.y, pt.x, pt.y};
        any = true;
      }
      prectfx->xLeft = std::min(prectfx->xLeft, pt.x);
      prectfx->yTop = std::min(prectfx->yTop, pt.y);
      prectfx->xRight = std::max(prectfx->xRight, pt.x);
      prectfx->yBottom = std::max(prectfx->yBottom, pt.y);
    }
  }
}

EXTERN_C ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
  ClipImpl* c = clips().find(pco);
  if (!c) return 0xFFFFFFFF;
  if (iType != CT_RECTANGLES) {
    // Rectangles are the only form a region is enumerated in.
    c->list.clear();
    c->at = 0;
    return 0;
  }
  c->start(bAll != FALSE, iDirection);
  // Past the limit the count is not given (a limit of 0 asks for no count at all).
  if (c->list.size() > cLimit) return 0xFFFFFFFF;
  return static_cast<ULONG>(c->list.size());
}

EXTERN_C BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  if (!pul || cj < sizeof(ULONG)) return FALSE;
  ClipImpl* c = clips().find(pco);
  if (!c) {
    *pul = 0;  // ENUMRECTS.c: no rectangles
    return FALSE;
  }
  const size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  const size_t n = std::min(room, c->list.size() - c->at);
  *pul = static_cast<ULONG>(n);
  if (n) std::memcpy(reinterpret_cast<BYTE*>(pul) + offsetof(ENUMRECTS, arcl), c->list.data() + c->at,
                     n * sizeof(RECTL));
  c->at += n;
  // A buffer with no room for a rectangle would never see the end: the enumeration stops there.
  return room && c->at < c->list.size() ? TRUE : FALSE;
}

EXTERN_C PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  BrushImpl* b = brushes().find(pbo);
  if (!b) return nullptr;
  std::unique_ptr<BYTE[]> mem(new (std::nothrow) BYTE[cj ? cj : 1]());
  if (!mem) return nullptr;
  BYTE* p = mem.get();
  if (b->pending) {
    // During DrvRealizeBrush: the realization takes the memory (a second call replaces the first).
    b->pending->memory = std::move(mem);
  } else {
    // Outside a realization the memory still belongs to the brush, realized from now on.
    auto r = std::make_shared<Realization>();
    r->memory = std::move(mem);
    if (b->cache) b->cache->impl().put(b->key(), r);
    b->held = std::move(r);
    b->bo.pvRbrush = p;
  }
  return p;
}

EXTERN_C PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  BrushImpl* b = brushes().find(pbo);
  if (!b) return pbo ? pbo->pvRbrush : nullptr;
  if (b->bo.pvRbrush) return b->bo.pvRbrush;
  // A solid brush has nothing to realize, and a realization under way is not there yet.
  if (b->solid || b->pending) return nullptr;
  const BrushKey key = b->key();
  if (b->cache) {
    if (auto r = b->cache->impl().get(key)) {
      b->held = std::move(r);
      b->bo.pvRbrush = b->held->memory.get();
      return b->bo.pvRbrush;
    }
  }
  PFN_DrvRealizeBrush realize = b->realize ? b->realize : driver_realize(b->target);
  if (!realize) return nullptr;

  // The pattern: a pattern brush's bitmap, the PDEV's hatch surface, or the engine's hatch; a
  // hatch comes with its mask (1 where the lines are: the brush's foreground).
  std::unique_ptr<TempSurface> own_pattern, mask;
  SURFOBJ* pattern = b->pattern;
  if (b->hatch < HS_DDI_MAX) {
    if (!pattern) {
      own_pattern = std::make_unique<TempSurface>(mono8x8(kHatches[b->hatch]));
      pattern = own_pattern->get();
    }
    BYTE rows[8];
    for (int y = 0; y < 8; ++y) rows[y] = static_cast<BYTE>(~kHatches[b->hatch][y]);
    mask = std::make_unique<TempSurface>(mono8x8(rows));
  }
  if (!pattern) return nullptr;
  XlateImpl xlate(b->pattern_colors, b->device);

  Realization r;
  b->pending = &r;
  const BOOL ok = realize(&b->bo, b->target, pattern, mask ? mask->get() : nullptr, &xlate.xo, b->hatch);
  b->pending = nullptr;
  // A driver that declines (or accepts without asking for memory) leaves the brush unrealized.
  if (!ok || !r.memory) return nullptr;
  auto held = std::make_shared<Realization>(std::move(r));
  if (b->cache) b->cache->impl().put(key, held);
  b->held = std::move(held);
  b->bo.pvRbrush = b->held->memory.get();
  return b->bo.pvRbrush;
}

EXTERN_C ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  BrushImpl* b = brushes().find(pbo);
  if (!b) return pbo ? pbo->iSolidColor : 0xFFFFFFFF;
  return b->solid ? b->rgb : 0xFFFFFFFF;
}

EXTERN_C ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  XlateImpl* x = xlates().find(pxlo);
  if (!x) {
    if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
    if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate && iColor < pxlo->cEntries) return pxlo->pulXlate[iColor];
    return iColor;
  }
  if (x->xo.flXlate & XO_TRIVIAL) return iColor;
  if (x->xo.flXlate & XO_TABLE) return iColor < x->table.size() ? x->table[iColor] : 0;
  return x->dst.from_rgb(x->src.to_rgb(iColor));
}

EXTERN_C ULONG* APIENTRY XLATEOBJ_piVector(XLATEOBJ* pxlo) {
  XlateImpl* x = xlates().find(pxlo);
  if (!x) return pxlo && (pxlo->flXlate & XO_TABLE) ? pxlo->pulXlate : nullptr;
  return (x->xo.flXlate & XO_TABLE) ? x->table.data() : nullptr;
}

EXTERN_C ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
  XlateImpl* x = xlates().find(pxlo);
  if (!x) return 0;
  const bool source = iPal == XO_SRCPALETTE || iPal == XO_SRCBITFIELDS;
  const PaletteFormat& f = source ? x->src : x->dst;
  if (iPal == XO_SRCPALETTE || iPal == XO_DESTPALETTE) {
    if (f.mode != PAL_INDEXED) return 0;
    if (!pPal) return static_cast<ULONG>(f.colors.size());
    const size_t n = std::min<size_t>(cPal, f.colors.size());
    for (size_t i = 0; i < n; ++i) pPal[i] = f.colors[i] & 0x00FFFFFF;
    return static_cast<ULONG>(n);
  }
  if (iPal == XO_SRCBITFIELDS || iPal == XO_DESTBITFIELDS) {
    ULONG masks[3];
    switch (f.mode) {
      case PAL_BITFIELDS: masks[0] = f.red, masks[1] = f.green, masks[2] = f.blue; break;
      case PAL_RGB: masks[0] = 0x0000FF, masks[1] = 0x00FF00, masks[2] = 0xFF0000; break;
      case PAL_BGR: masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF; break;
      default: return 0;
    }
    if (!pPal) return 3;
    const size_t n = std::min<size_t>(cPal, 3);
    std::memcpy(pPal, masks, n * sizeof(ULONG));
    return static_cast<ULONG>(n);
  }
  return 0;
}
