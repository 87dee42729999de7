// The clip region of a DC, in device pixels: selected from a region (SelectClipRgn,
// ExtSelectClipRgn, SelectObject of a region) or a path (SelectClipPath), narrowed or widened by
// rectangles, moved, and read back. No clip region means the whole page.
#include "draw.h"

#include <algorithm>
#include <cmath>

namespace gdi {
namespace {

// The clip as a region to combine with: the whole surface when there is none.
Region current_clip(const Dc& dc) {
  if (dc.attr.clip) return *dc.attr.clip;
  const SIZEL size = device_size(dc);
  return Region(0, 0, size.cx, size.cy);
}

int set_clip(Dc& dc, Region r) {
  const int kind = r.complexity();
  dc.attr.clip = std::make_shared<const Region>(std::move(r));
  return kind;
}

// Combines the clip with a device region as ExtSelectClipRgn does; the kind of the result.
int combine_clip(Dc& dc, const Region& r, int mode) {
  if (mode == RGN_COPY) return set_clip(dc, r);
  return set_clip(dc, Region::combine(current_clip(dc), r, mode));
}

RECTL logical_rect(const Dc& dc, int l, int t, int r, int b) { return device_box(mapping_of(dc.attr), l, t, r, b); }

// The clip functions answer with the clip region's complexity, ERROR for a DC that cannot draw.
template <class F>
int with_clip_dc(HDC hdc, F&& f) {
  auto dc = draw_dc(hdc);
  if (!dc) return ERROR;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  return f(*dc);
}

}  // namespace
}  // namespace gdi

using namespace gdi;

EXTERN_C int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

EXTERN_C int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
  return with_clip_dc(hdc, [&](Dc& dc) {
    if (mode < RGN_MIN || mode > RGN_MAX) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    if (!hrgn) {
      // Only RGN_COPY takes no region: the clip goes and the whole page is drawn on.
      if (mode != RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
      }
      dc.attr.clip.reset();
      return SIMPLEREGION;
    }
    Region r;
    if (!copy_region(hrgn, r)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return ERROR;
    }
    return combine_clip(dc, r, mode);
  });
}

EXTERN_C int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return with_clip_dc(hdc, [&](Dc& dc) {
    return combine_clip(dc, Region(logical_rect(dc, left, top, right, bottom)), RGN_AND);
  });
}

EXTERN_C int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return with_clip_dc(hdc, [&](Dc& dc) {
    return combine_clip(dc, Region(logical_rect(dc, left, top, right, bottom)), RGN_DIFF);
  });
}

EXTERN_C int WINAPI OffsetClipRgn(HDC hdc, int x, int y) {
  return with_clip_dc(hdc, [&](Dc& dc) {
    // Without a clip region there is nothing to move.
    if (!dc.attr.clip) return SIMPLEREGION;
    const Mapping m = mapping_of(dc.attr);
    const double dx = std::floor(x * m.sx + 0.5), dy = std::floor(y * m.sy + 0.5);
    Region r = *dc.attr.clip;
    if (std::fabs(dx) > kRegionCoordMax || std::fabs(dy) > kRegionCoordMax ||
        !r.offset(static_cast<LONG>(dx), static_cast<LONG>(dy))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    return set_clip(dc, std::move(r));
  });
}

EXTERN_C int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  return with_clip_dc(hdc, [&](Dc& dc) {
    if (!lprect) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    const Region visible = visible_area(dc);
    const RECTL b = visible.bounds();
    // The box in logical units.
    *lprect = logical_box(mapping_of(dc.attr), b);
    if (visible.empty()) *lprect = RECT{0, 0, 0, 0};
    return visible.complexity();
  });
}

EXTERN_C int WINAPI GetClipRgn(HDC hdc, HRGN hrgn) {
  auto dc = draw_dc(hdc);
  if (!dc) return -1;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (!lookup_region(hrgn)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (!dc->attr.clip) return 0;
  return store_region(hrgn, *dc->attr.clip) ? 1 : -1;
}

EXTERN_C BOOL WINAPI SelectClipPath(HDC hdc, int mode) {
  auto dc = draw_dc(hdc);
  if (!dc) return FALSE;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (mode < RGN_MIN || mode > RGN_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->attr.path.state != DcPath::State::Closed) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  Region r = region_of_path(dc->attr.path, dc->attr.poly_fill);
  discard_path(dc->attr.path);
  combine_clip(*dc, r, mode);
  return TRUE;
}
