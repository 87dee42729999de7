// The attributes of a DC that drawing uses: mix, background, colours, fill mode, arc direction,
// brush origin, miter limit; the logical-to-device mapping (mapping modes, window and viewport);
// the current position; SaveDC and RestoreDC.
#include "draw.h"

#include <algorithm>
#include <cmath>

namespace gdi {

std::shared_ptr<Dc> draw_dc(HDC hdc) {
  auto dc = lookup_as<Dc>(hdc, Kind::Dc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

void init_dc_state(Dc& dc) {
  dc.attr = DcState{};
  dc.attr.pen = lookup_as<PenObject>(GetStockObject(BLACK_PEN), Kind::Pen);
  dc.attr.brush = lookup_as<BrushObject>(GetStockObject(WHITE_BRUSH), Kind::Brush);
  dc.attr.font = lookup_as<FontObject>(GetStockObject(DEVICE_DEFAULT_FONT), Kind::Font);
  dc.saved.clear();
}

Mapping mapping_of(const DcState& st) {
  Mapping m;
  m.sx = static_cast<double>(st.viewport_ext.cx) / st.window_ext.cx;
  m.sy = static_cast<double>(st.viewport_ext.cy) / st.window_ext.cy;
  m.ox = st.viewport_org.x - st.window_org.x * m.sx;
  m.oy = st.viewport_org.y - st.window_org.y * m.sy;
  if (mirrored(st)) {
    m.sx = -m.sx;
    m.ox = (st.mirror_width - 1) - m.ox;
    m.box_shift = 1;
  }
  return m;
}

RECTL device_box(const Mapping& m, double l, double t, double r, double b) {
  const Pt a = m.map(l, t), c = m.map(r, b);
  auto rd = [](double v) { return static_cast<LONG>(std::clamp(std::floor(v + 0.5), -1e9, 1e9)); };
  return RECTL{rd(std::min(a.x, c.x) + m.box_shift), rd(std::min(a.y, c.y)), rd(std::max(a.x, c.x) + m.box_shift),
               rd(std::max(a.y, c.y))};
}

RECT logical_box(const Mapping& m, const RECTL& device) {
  const Pt a = m.unmap(device.left - m.box_shift, device.top), c = m.unmap(device.right - m.box_shift, device.bottom);
  auto rd = [](double v) { return static_cast<LONG>(std::clamp(std::floor(v + 0.5), -2e9, 2e9)); };
  return RECT{rd(std::min(a.x, c.x)), rd(std::min(a.y, c.y)), rd(std::max(a.x, c.x)), rd(std::max(a.y, c.y))};
}

namespace {

// The size of the printable area in micrometres from GDIINFO, where a positive value is in
// millimetres and a negative one in micrometres.
double micrometres(ULONG value) {
  const LONG v = static_cast<LONG>(value);
  return v >= 0 ? v * 1000.0 : -static_cast<double>(v);
}

// Clamps a computed extent into what a SIZE member holds, never zero.
LONG extent(double v) {
  if (!(v < 0x7FFFFFF)) return 0x7FFFFFF;  // also NaN
  if (v < 1) return 1;
  return static_cast<LONG>(std::floor(v + 0.5));
}

// The extents of a fixed mapping mode: logical units per device, y up.
void fixed_extents(const Dc& dc, int mode, DcState& st) {
  double hres = 1, vres = 1, hum = 1, vum = 1;
  if (dc.pdev) {
    const GDIINFO& gi = dc.pdev->gdiinfo;
    hres = gi.ulHorzRes;
    vres = gi.ulVertRes;
    hum = micrometres(gi.ulHorzSize);
    vum = micrometres(gi.ulVertSize);
  }
  // Logical units per micrometre for each mode.
  double per_um = 1;
  switch (mode) {
    case MM_LOMETRIC: per_um = 1.0 / 100; break;
    case MM_HIMETRIC: per_um = 1.0 / 10; break;
    case MM_LOENGLISH: per_um = 100.0 / 25400; break;
    case MM_HIENGLISH: per_um = 1000.0 / 25400; break;
    case MM_TWIPS: per_um = 1440.0 / 25400; break;
    default: break;
  }
  st.window_ext = {extent(hum * per_um), extent(vum * per_um)};
  st.viewport_ext = {extent(hres), -extent(vres)};
}

// In MM_ISOTROPIC a logical unit is as long on both axes: the viewport extent of the axis that
// would give the larger unit is shrunk to match the other.
void make_isotropic(DcState& st) {
  const double ux = std::fabs(static_cast<double>(st.viewport_ext.cx) / st.window_ext.cx);
  const double uy = std::fabs(static_cast<double>(st.viewport_ext.cy) / st.window_ext.cy);
  if (ux == uy) return;
  if (ux < uy) {
    const LONG v = extent(std::fabs(static_cast<double>(st.window_ext.cy)) * ux);
    st.viewport_ext.cy = st.viewport_ext.cy < 0 ? -v : v;
  } else {
    const LONG v = extent(std::fabs(static_cast<double>(st.window_ext.cx)) * uy);
    st.viewport_ext.cx = st.viewport_ext.cx < 0 ? -v : v;
  }
}

// Runs f on the DC's state under its lock; fail is the result for an unknown DC.
template <class R, class F>
R with_dc(HDC hdc, R fail, F&& f) {
  auto dc = draw_dc(hdc);
  if (!dc) return fail;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  return f(*dc, dc->attr);
}

template <class T>
void put(T* out, const T& value) {
  if (out) *out = value;
}

LONG round_long(double v) {
  const double r = std::floor(v + 0.5);
  if (r > 2147483647.0) return 2147483647;
  if (r < -2147483648.0) return INT32_MIN;
  return static_cast<LONG>(r);
}

// Sets, or with `offset` moves, one origin of the mapping; the old origin goes to *old.
BOOL move_origin(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT old, bool offset) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    POINT& o = st.*field;
    put(old, o);
    if (offset) {
      o.x = round_long(static_cast<double>(o.x) + x);
      o.y = round_long(static_cast<double>(o.y) + y);
    } else {
      o = {x, y};
    }
    return TRUE;
  });
}

BOOL get_origin(HDC hdc, POINT DcState::*field, LPPOINT out) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    put(out, st.*field);
    return TRUE;
  });
}

// Sets one extent of the mapping; the old extent goes to *old. Only the scalable modes take
// extents: the others keep theirs and the call succeeds.
BOOL set_extent(HDC hdc, SIZE DcState::*field, int x, int y, LPSIZE old) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    put(old, st.*field);
    if (st.map_mode != MM_ISOTROPIC && st.map_mode != MM_ANISOTROPIC) return TRUE;
    if (!x || !y) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    st.*field = {x, y};
    if (st.map_mode == MM_ISOTROPIC) make_isotropic(st);
    return TRUE;
  });
}

BOOL get_extent(HDC hdc, SIZE DcState::*field, LPSIZE out) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    put(out, st.*field);
    return TRUE;
  });
}

// Sets one mode of the DC when `first`..`last` holds it: the old mode, or 0 with
// ERROR_INVALID_PARAMETER.
int set_mode(HDC hdc, int DcState::*field, int value, int first, int last) {
  return with_dc(hdc, 0, [&](Dc&, DcState& st) {
    if (value < first || value > last) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const int old = st.*field;
    st.*field = value;
    return old;
  });
}

}  // namespace

COLORREF exchange_dc_color(HDC hdc, COLORREF DcState::*field, const COLORREF* value) {
  return with_dc(hdc, COLORREF{CLR_INVALID}, [&](Dc&, DcState& st) {
    const COLORREF old = st.*field;
    if (value) st.*field = *value;
    return old;
  });
}

}  // namespace gdi

using namespace gdi;

// ---- simple attributes --------------------------------------------------------------------------

EXTERN_C int WINAPI SetROP2(HDC hdc, int rop2) { return set_mode(hdc, &DcState::rop2, rop2, R2_BLACK, R2_LAST); }

EXTERN_C int WINAPI GetROP2(HDC hdc) {
  return with_dc(hdc, 0, [](Dc&, DcState& st) { return st.rop2; });
}

EXTERN_C int WINAPI SetBkMode(HDC hdc, int mode) {
  static_assert(TRANSPARENT + 1 == OPAQUE);
  return set_mode(hdc, &DcState::bk_mode, mode, TRANSPARENT, OPAQUE);
}

EXTERN_C int WINAPI GetBkMode(HDC hdc) {
  return with_dc(hdc, 0, [](Dc&, DcState& st) { return st.bk_mode; });
}

EXTERN_C COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
  return exchange_dc_color(hdc, &DcState::bk_color, &color);
}

EXTERN_C COLORREF WINAPI GetBkColor(HDC hdc) { return exchange_dc_color(hdc, &DcState::bk_color, nullptr); }

EXTERN_C COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  return exchange_dc_color(hdc, &DcState::text_color, &color);
}

EXTERN_C COLORREF WINAPI GetTextColor(HDC hdc) { return exchange_dc_color(hdc, &DcState::text_color, nullptr); }

EXTERN_C int WINAPI SetPolyFillMode(HDC hdc, int mode) {
  static_assert(ALTERNATE + 1 == WINDING);
  return set_mode(hdc, &DcState::poly_fill, mode, ALTERNATE, WINDING);
}

EXTERN_C int WINAPI GetPolyFillMode(HDC hdc) {
  return with_dc(hdc, 0, [](Dc&, DcState& st) { return st.poly_fill; });
}

EXTERN_C int WINAPI SetArcDirection(HDC hdc, int dir) {
  static_assert(AD_COUNTERCLOCKWISE + 1 == AD_CLOCKWISE);
  return set_mode(hdc, &DcState::arc_direction, dir, AD_COUNTERCLOCKWISE, AD_CLOCKWISE);
}

EXTERN_C int WINAPI GetArcDirection(HDC hdc) {
  return with_dc(hdc, 0, [](Dc&, DcState& st) { return st.arc_direction; });
}

EXTERN_C BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    put(lppt, st.brush_org);
    st.brush_org = {x, y};
    return TRUE;
  });
}

EXTERN_C BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    put(lppt, st.brush_org);
    return TRUE;
  });
}

EXTERN_C BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, PFLOAT old) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    if (!(limit >= 1.0f)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    put(old, st.miter_limit);
    st.miter_limit = limit;
    return TRUE;
  });
}

EXTERN_C BOOL WINAPI GetMiterLimit(HDC hdc, PFLOAT plimit) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    put(plimit, st.miter_limit);
    return TRUE;
  });
}

// ---- saved states ---------------------------------------------------------------------------------

EXTERN_C int WINAPI SaveDC(HDC hdc) {
  return with_dc(hdc, 0, [](Dc& dc, DcState& st) {
    dc.saved.push_back(st);
    return static_cast<int>(dc.saved.size());
  });
}

EXTERN_C BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  return with_dc(hdc, FALSE, [&](Dc& dc, DcState& st) {
    // A positive number names a state by the count SaveDC returned, a negative one counts back
    // from the last; the states saved after it go with it.
    const int64_t n = static_cast<int64_t>(dc.saved.size());
    const int64_t index = nSavedDC > 0 ? nSavedDC : n + 1 + nSavedDC;
    if (nSavedDC == 0 || index < 1 || index > n) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    st = std::move(dc.saved[static_cast<size_t>(index - 1)]);
    dc.saved.resize(static_cast<size_t>(index - 1));
    return TRUE;
  });
}

// ---- mapping --------------------------------------------------------------------------------------

EXTERN_C int WINAPI SetMapMode(HDC hdc, int iMode) {
  return with_dc(hdc, 0, [&](Dc& dc, DcState& st) {
    if (iMode < MM_MIN || iMode > MM_MAX) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const int old = st.map_mode;
    st.map_mode = iMode;
    if (iMode == MM_TEXT) {
      st.window_ext = {1, 1};
      st.viewport_ext = {1, 1};
    } else if (iMode == MM_ISOTROPIC) {
      // The extents start as those of MM_LOMETRIC, already isotropic on a square-pixel device.
      fixed_extents(dc, MM_LOMETRIC, st);
      make_isotropic(st);
    } else if (iMode != MM_ANISOTROPIC) {
      fixed_extents(dc, iMode, st);
    }
    // MM_ANISOTROPIC keeps the extents of the mode before it.
    return old;
  });
}

EXTERN_C int WINAPI GetMapMode(HDC hdc) {
  return with_dc(hdc, 0, [](Dc&, DcState& st) { return st.map_mode; });
}

// ---- layout -----------------------------------------------------------------------------------------

EXTERN_C DWORD WINAPI SetLayout(HDC hdc, DWORD l) {
  return with_dc(hdc, static_cast<DWORD>(GDI_ERROR), [&](Dc& dc, DcState& st) {
    const DWORD old = st.layout;
    st.layout = l;
    st.mirror_width = device_size(dc).cx;
    // A right-to-left layout turns MM_TEXT into MM_ISOTROPIC, its unit still one pixel.
    if ((l & LAYOUT_RTL) && st.map_mode == MM_TEXT) st.map_mode = MM_ISOTROPIC;
    return old;
  });
}

EXTERN_C DWORD WINAPI GetLayout(HDC hdc) {
  return with_dc(hdc, static_cast<DWORD>(GDI_ERROR), [](Dc&, DcState& st) { return st.layout; });
}

EXTERN_C BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return move_origin(hdc, &DcState::window_org, x, y, lppt, false);
}

EXTERN_C BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint) { return get_origin(hdc, &DcState::window_org, lppoint); }

EXTERN_C BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return move_origin(hdc, &DcState::window_org, x, y, lppt, true);
}

EXTERN_C BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return move_origin(hdc, &DcState::viewport_org, x, y, lppt, false);
}

EXTERN_C BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint) {
  return get_origin(hdc, &DcState::viewport_org, lppoint);
}

EXTERN_C BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return move_origin(hdc, &DcState::viewport_org, x, y, lppt, true);
}

EXTERN_C BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  return set_extent(hdc, &DcState::window_ext, x, y, lpsz);
}

EXTERN_C BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize) { return get_extent(hdc, &DcState::window_ext, lpsize); }

EXTERN_C BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  return set_extent(hdc, &DcState::viewport_ext, x, y, lpsz);
}

EXTERN_C BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize) {
  return get_extent(hdc, &DcState::viewport_ext, lpsize);
}

EXTERN_C BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    if (c < 0 || (c && !lppt)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const Mapping m = mapping_of(st);
    for (int i = 0; i < c; ++i) {
      const Pt p = m.map(lppt[i]);
      lppt[i] = {round_long(p.x), round_long(p.y)};
    }
    return TRUE;
  });
}

EXTERN_C BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    if (c < 0 || (c && !lppt)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const Mapping m = mapping_of(st);
    for (int i = 0; i < c; ++i) {
      const Pt p = m.unmap(lppt[i].x, lppt[i].y);
      lppt[i] = {round_long(p.x), round_long(p.y)};
    }
    return TRUE;
  });
}

// ---- the current position --------------------------------------------------------------------------

EXTERN_C BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    put(lppt, st.position);
    st.position = {x, y};
    // In a path, the next line starts a figure here.
    st.path.new_figure = true;
    return TRUE;
  });
}

EXTERN_C BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
  return with_dc(hdc, FALSE, [&](Dc&, DcState& st) {
    put(lppt, st.position);
    return TRUE;
  });
}
