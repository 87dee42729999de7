// Painting without a screen: update regions, WM_PAINT when a queue has nothing else,
// BeginPaint/EndPaint, RedrawWindow, the DCs of windows on their top-level window's 32-bit
// surface (clipped by WS_CLIPCHILDREN and WS_CLIPSIBLINGS), and the default erasing and control
// colours.
#include "wndstate.h"

#include <winplat/paint.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace user32 {

namespace {

std::mutex& lock() { return winplat::wait_mutex(); }

RECT client_size(const Window& w) { return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top}; }

bool visible_chain(const Window& w) {
  for (const Window* p = &w; p;) {
    if (!(p->style & WS_VISIBLE)) return false;
    auto up = find(p->parent);
    p = up.get();
  }
  return true;
}

// Turns a region over about x = axis / 2: each band's [left, right) becomes
// [axis - right, axis - left), so that a region of a mirrored area's coordinates lands on the
// pixels it names.
void mirror_region(HRGN r, LONG axis) {
  const DWORD size = GetRegionData(r, 0, nullptr);
  if (!size) return;
  std::vector<BYTE> data(size);
  auto* rd = reinterpret_cast<RGNDATA*>(data.data());
  if (GetRegionData(r, size, rd) != size) return;
  auto* rects = reinterpret_cast<RECT*>(rd->Buffer);
  for (DWORD i = 0; i < rd->rdh.nCount; ++i) rects[i] = RECT{axis - rects[i].right, rects[i].top, axis - rects[i].left, rects[i].bottom};
  HRGN turned = ExtCreateRegion(nullptr, size, rd);
  if (!turned) return;
  CombineRgn(r, turned, nullptr, RGN_COPY);
  DeleteObject(turned);
}

bool region_empty(HRGN r) {
  RECT box;
  return GetRgnBox(r, &box) == NULLREGION;
}

// A copy of a region, or the rectangle's region when r is null.
HRGN copy_or_rect(HRGN r, const RECT& whole) {
  HRGN out = CreateRectRgnIndirect(&whole);
  if (out && r) CombineRgn(out, r, nullptr, RGN_COPY);
  return out;
}

// Adds an area (client coordinates; null: the whole client area) to the update region.
void add_update(Window& w, HRGN area, bool erase) {
  const RECT c = client_size(w);
  HRGN part = CreateRectRgnIndirect(&c);
  if (!part) return;
  if (area) CombineRgn(part, part, area, RGN_AND);
  if (region_empty(part)) {
    DeleteObject(part);
    return;
  }
  if (!w.update.h) {
    w.update.reset(part);
  } else {
    CombineRgn(w.update.h, w.update.h, part, RGN_OR);
    DeleteObject(part);
  }
  if (erase) w.erase = true;
}

// Takes an area (null: all) out of the update region.
void remove_update(Window& w, HRGN area) {
  if (!w.update.h) return;
  if (area) CombineRgn(w.update.h, w.update.h, area, RGN_DIFF);
  if (!area || region_empty(w.update.h)) {
    w.update.reset();
    w.erase = false;
  }
}

// Whether an operation on w reaches its children: RDW_ALLCHILDREN always, RDW_NOCHILDREN never,
// otherwise unless w clips its children.
bool reaches_children(const Window& w, UINT flags) {
  if (flags & RDW_ALLCHILDREN) return true;
  if (flags & RDW_NOCHILDREN) return false;
  return !(w.style & WS_CLIPCHILDREN);
}

// Invalidates or validates an area of w (client coordinates; null: the whole client area) and,
// where it covers them, of its visible children (lock held). Answers whether any window of the
// thread other than the caller's became invalid.
bool redraw(Window& w, HRGN area, UINT flags) {
  bool woke = false;
  if (flags & RDW_INVALIDATE) {
    const bool was = w.update.h || w.internal_paint;
    add_update(w, area, (flags & RDW_ERASE) != 0);
    if (flags & RDW_FRAME) w.frame_due = true;
    woke = !was && w.update.h && w.thread != GetCurrentThreadId();
  } else if (flags & RDW_VALIDATE) {
    remove_update(w, area);
    if (flags & RDW_NOERASE) w.erase = false;
    if (flags & RDW_NOFRAME) w.frame_due = false;
  }
  if ((flags & RDW_INTERNALPAINT) && !w.internal_paint) {
    w.internal_paint = true;
    woke = woke || w.thread != GetCurrentThreadId();
  }
  if (flags & RDW_NOINTERNALPAINT) w.internal_paint = false;
  if (!reaches_children(w, flags)) return woke;
  for (HWND h : w.children) {
    auto c = find(h);
    if (!c || !(c->style & WS_VISIBLE) || c->destroying) continue;
    HRGN part = nullptr;
    if (area) {
      // The part over the child, in the child's client coordinates.
      part = CreateRectRgnIndirect(&c->rect);
      CombineRgn(part, part, area, RGN_AND);
      if (region_empty(part)) {
        DeleteObject(part);
        continue;
      }
      // A child whose layout runs against its parent's counts x from the other side.
      if (flipped(*c)) mirror_region(part, c->client.right);
      else OffsetRgn(part, -c->client.left, 0);
      OffsetRgn(part, 0, -c->client.top);
    }
    woke = redraw(*c, part, flags) || woke;
    if (part) DeleteObject(part);
    // The parent's area covered the child's frame too: a frame of its own is drawn anew.
    if ((flags & RDW_INVALIDATE) && ((c->style & (WS_HSCROLL | WS_VSCROLL)) || has_frame(c->style, c->exstyle)))
      c->frame_due = true;
  }
  return woke;
}

// Where a window's DC draws (lock held): the top-level window, the offset of the window's
// client (or, for the whole window, its window rectangle) on the surface, and the part of the
// surface it may touch: inside its ancestors' client areas, less its visible children when it
// clips them, and less the visible siblings above each window of the chain that clips its
// siblings. The caller deletes clip.
struct Placement {
  HWND top = nullptr;
  int width = 0, height = 0;  // the surface
  RECT box{};                 // the client area (or the window rectangle) on the surface
  bool mirrored = false;      // a mirrored window: its DC counts x from box's right edge
  HRGN clip = nullptr;
};

void subtract_rect(HRGN from, RECT r, POINT offset) {
  OffsetRect(&r, offset.x, offset.y);
  HRGN cut = CreateRectRgnIndirect(&r);
  CombineRgn(from, from, cut, RGN_DIFF);
  DeleteObject(cut);
}

// A window's shape on the surface (to_surface: from the screen), or null without one. A mirrored
// window's shape counts x from its right edge, as its window coordinates do.
HRGN shape_on_surface(const Window& w, POINT to_surface) {
  RECT r;
  if (!w.shape.h || !screen_rect(w, true, &r)) return nullptr;
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  if (!out) return nullptr;
  CombineRgn(out, w.shape.h, nullptr, RGN_COPY);
  if (mirrored(w)) mirror_region(out, r.right - r.left);
  OffsetRgn(out, r.left + to_surface.x, r.top + to_surface.y);
  return out;
}

// Takes away what a window covers: its shape, or without one its window rectangle.
void subtract_window(HRGN from, const Window& w, POINT to_surface) {
  if (HRGN shape = shape_on_surface(w, to_surface)) {
    CombineRgn(from, from, shape, RGN_DIFF);
    DeleteObject(shape);
    return;
  }
  RECT r;
  if (screen_rect(w, true, &r)) subtract_rect(from, r, to_surface);
}

// Keeps only what lies inside a window's shape (all of it without one).
void keep_inside(HRGN clip, const Window& w, POINT to_surface) {
  if (HRGN shape = shape_on_surface(w, to_surface)) {
    CombineRgn(clip, clip, shape, RGN_AND);
    DeleteObject(shape);
  }
}

// Everything is worked out on the screen, where mirrored parents have put their children
// already; the surface is the top-level window's rectangle there.
bool place(const Window& w, bool whole, Placement* out) {
  RECT own;
  if (!screen_rect(w, whole, &own)) return false;
  RECT clip = own;
  const Window* p = &w;
  std::vector<const Window*> chain;
  while (p->parent && (p->style & WS_CHILD)) {
    auto up = find(p->parent);
    RECT pc;
    if (!up || !screen_rect(*up, false, &pc)) return false;
    chain.push_back(p);
    IntersectRect(&clip, &clip, &pc);
    p = up.get();
  }
  // p is the top-level window: the surface's origin lies at its top-left corner.
  const POINT to_surface{-p->rect.left, -p->rect.top};
  OffsetRect(&clip, to_surface.x, to_surface.y);
  HRGN rgn = CreateRectRgnIndirect(&clip);
  if (!rgn) return false;
  // A window and its ancestors draw only inside their shapes.
  for (const Window* c : chain) keep_inside(rgn, *c, to_surface);
  keep_inside(rgn, *p, to_surface);
  if (w.style & WS_CLIPCHILDREN) {
    for (HWND h : w.children) {
      auto c = find(h);
      if (c && (c->style & WS_VISIBLE)) subtract_window(rgn, *c, to_surface);
    }
  }
  for (const Window* c : chain) {
    const bool clips = (c->style & WS_CLIPSIBLINGS) != 0;
    auto parent = find(c->parent);
    if (!parent) continue;
    bool above = true;  // top first: the ones before c lie above it
    for (HWND h : parent->children) {
      if (h == c->handle) {
        above = false;
        continue;
      }
      auto s = find(h);
      if (s && (s->style & WS_VISIBLE) && above && clips) subtract_window(rgn, *s, to_surface);
    }
  }
  out->top = p->handle;
  // The surface reaches no further than a window can be sized on the screen: the part of a
  // larger window (a popup is not bounded by its maximum tracking size) beyond it is never seen,
  // and drawing there is clipped away rather than paid for.
  out->width = std::min<int>(p->rect.right - p->rect.left, GetSystemMetrics(SM_CXMAXTRACK));
  out->height = std::min<int>(p->rect.bottom - p->rect.top, GetSystemMetrics(SM_CYMAXTRACK));
  out->box = own;
  OffsetRect(&out->box, to_surface.x, to_surface.y);
  out->mirrored = mirrored(w);
  out->clip = rgn;
  return true;
}

// A 32-bit top-down DIB section.
HBITMAP new_surface(int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = std::max(width, 1);
  bi.bmiHeader.biHeight = -std::max(height, 1);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The top-level window's surface, made or remade to its size (no lock held).
HBITMAP surface_of(HWND top, int width, int height) {
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(top);
    if (!w) return nullptr;
    if (w->surface) {
      BITMAP bm{};
      if (GetObjectW(w->surface, sizeof bm, &bm) && bm.bmWidth == std::max(width, 1) &&
          bm.bmHeight == std::max(height, 1))
        return w->surface;
    }
  }
  HBITMAP made = new_surface(width, height);
  if (!made) return nullptr;
  HBITMAP old = nullptr;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(top);
    if (!w) {
      old = made;
      made = nullptr;
    } else {
      old = w->surface;
      w->surface = made;
    }
  }
  if (old) DeleteObject(old);
  return made;
}

std::mutex& dc_lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<HDC, HWND>& window_dcs() {
  static auto* m = new std::map<HDC, HWND>;
  return *m;
}

// A DC on the window's surface with its origin and clip; extra_clip (client coordinates, taken
// over by the call) narrows the clip further when not null.
HDC window_dc(HWND h, bool whole, HRGN extra_clip) {
  Placement at;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(h);
    if (!w || !place(*w, whole, &at)) {
      if (extra_clip) DeleteObject(extra_clip);
      return nullptr;
    }
  }
  HBITMAP surface = surface_of(at.top, at.width, at.height);
  HDC dc = surface ? CreateCompatibleDC(nullptr) : nullptr;
  if (dc) {
    SelectObject(dc, surface);
    if (extra_clip) {
      if (at.mirrored) mirror_region(extra_clip, at.box.right);
      else OffsetRgn(extra_clip, at.box.left, 0);
      OffsetRgn(extra_clip, 0, at.box.top);
      CombineRgn(at.clip, at.clip, extra_clip, RGN_AND);
    }
    SelectClipRgn(dc, at.clip);
    // A mirrored window's DC mirrors through the surface; its origin then lies as far from the
    // surface's right edge as the area's right edge does.
    if (at.mirrored) SetLayout(dc, LAYOUT_RTL);
    const int x = at.mirrored ? at.width - at.box.right : at.box.left;
    SetViewportOrgEx(dc, x, at.box.top, nullptr);
  }
  DeleteObject(at.clip);
  if (extra_clip) DeleteObject(extra_clip);
  if (!dc) return nullptr;
  std::lock_guard<std::mutex> g(dc_lock());
  window_dcs()[dc] = h;
  return dc;
}


// Sends WM_NCPAINT when the frame was marked, then WM_ERASEBKGND when the window asked for it;
// the latter's answer decides fErase.
bool frame_and_erase(HWND h, HDC dc) {
  bool frame, due;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(h);
    if (!w) return false;
    frame = w->frame_due;
    due = w->erase;
    w->frame_due = false;
    w->erase = false;
  }
  if (frame) SendMessageW(h, WM_NCPAINT, 1, 0);
  if (!due || !dc) return false;
  return SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
}

// A DC clipped to the window's update region (null when it has none).
HDC update_dc(HWND h) {
  HRGN area = nullptr;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(h);
    if (!w || !w->update.h) return nullptr;
    area = copy_or_rect(w->update.h, RECT{});
  }
  return area ? window_dc(h, false, area) : nullptr;
}

// The windows an update reaches, parents before children (lock taken here).
void affected(HWND h, UINT flags, std::vector<HWND>* out) {
  out->push_back(h);
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(h);
    if (!w || !reaches_children(*w, flags)) return;
    for (HWND c : w->children) {
      auto cw = find(c);
      if (cw && (cw->style & WS_VISIBLE)) kids.push_back(c);
    }
  }
  for (HWND c : kids) affected(c, flags, out);
}

// RedrawWindow's RDW_UPDATENOW and RDW_ERASENOW on the windows it reached.
void update_now(HWND h, UINT flags) {
  std::vector<HWND> list;
  affected(h, flags, &list);
  for (HWND c : list) {
    bool paint;
    {
      std::lock_guard<std::mutex> g(lock());
      auto w = find(c);
      if (!w || w->thread != GetCurrentThreadId()) continue;  // another thread paints its own
      paint = w->update.h || w->internal_paint;
    }
    if ((flags & RDW_UPDATENOW) && paint) {
      SendMessageW(c, WM_PAINT, 0, 0);
    } else if (flags & RDW_ERASENOW) {
      HDC dc = update_dc(c);
      frame_and_erase(c, dc);
      if (dc) ReleaseDC(c, dc);
    }
  }
}

}  // namespace

void invalidate_all(Window& w) {
  redraw(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  // Its scroll bars and the frame of a child are drawn anew.
  if ((w.style & (WS_HSCROLL | WS_VSCROLL)) || ((w.style & WS_CHILD) && has_frame(w.style, w.exstyle)))
    w.frame_due = true;
}

void uncover(HWND parent, const RECT& old_rect, const RECT* now) {
  auto p = find(parent);
  if (!p) return;
  HRGN area = CreateRectRgnIndirect(&old_rect);
  if (!area) return;
  if (now) {
    HRGN keep = CreateRectRgnIndirect(now);
    CombineRgn(area, area, keep, RGN_DIFF);
    DeleteObject(keep);
  }
  if (redraw(*p, area, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN)) wake();
  DeleteObject(area);
}

HWND paint_due(DWORD thread, HWND filter, bool (*wanted)(HWND, HWND)) {
  for (auto& [key, w] : state().windows) {
    (void)key;
    if (w->thread == thread && !w->destroying && (w->update.h || w->internal_paint) && visible_chain(*w) &&
        wanted(w->handle, filter))
      return w->handle;
  }
  return nullptr;
}

}  // namespace user32

using namespace user32;

namespace {

// The common part of the invalidating and validating calls: area in client coordinates (null:
// the whole client area).
BOOL redraw_window(HWND hWnd, HRGN area, UINT flags) {
  std::lock_guard<std::mutex> g(lock());
  bool woke = false;
  if (!hWnd) {
    // Every window is to be redrawn.
    for (HWND top : std::vector<HWND>(state().top_level))
      if (auto w = find(top)) woke = redraw(*w, area, flags | RDW_ALLCHILDREN) || woke;
  } else {
    auto w = find_checked(hWnd);
    if (!w) return FALSE;
    woke = redraw(*w, area, flags);
  }
  if (woke) wake();
  return TRUE;
}

HRGN rect_region(const RECT* r) { return r ? CreateRectRgnIndirect(r) : nullptr; }

}  // namespace

bool user32::shape_contains(HWND h, POINT screen) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find(h);
  if (!w) return false;
  HRGN shape = shape_on_surface(*w, POINT{0, 0});
  if (!shape) return true;
  const bool in = PtInRegion(shape, screen.x, screen.y);
  DeleteObject(shape);
  return in;
}

EXTERN_C int WINAPI SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL bRedraw) {
  if (hRgn && GetObjectType(hRgn) != OBJ_REGION) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  HRGN old = nullptr;
  bool woke = false;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(hWnd);
    if (!w) return 0;
    // The region itself is kept, not a copy: from here on it is the window manager's.
    old = w->shape.h;
    w->shape.h = hRgn;
    if (old == hRgn) old = nullptr;
    if (bRedraw && visible_chain(*w)) {
      // What the old shape covered and the new one leaves is the parent's to paint again.
      if ((w->style & WS_CHILD) && w->parent) uncover(w->parent, w->rect, nullptr);
      invalidate_all(*w);
      w->frame_due = true;
      woke = true;
    }
  }
  if (old) DeleteObject(old);
  if (woke) wake();
  return 1;
}

EXTERN_C int WINAPI GetWindowRgn(HWND hWnd, HRGN hRgn) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w || !w->shape.h || !hRgn) return ERROR;
  return CombineRgn(hRgn, w->shape.h, nullptr, RGN_COPY);
}

EXTERN_C BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  HRGN area = rect_region(lpRect);
  const BOOL ok = redraw_window(hWnd, area, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
  if (area) DeleteObject(area);
  return ok;
}

EXTERN_C BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
  return redraw_window(hWnd, hRgn, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
}

EXTERN_C BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
  HRGN area = rect_region(lpRect);
  const BOOL ok = redraw_window(hWnd, area, RDW_VALIDATE);
  if (area) DeleteObject(area);
  return ok;
}

EXTERN_C BOOL WINAPI ValidateRgn(HWND hWnd, HRGN hRgn) { return redraw_window(hWnd, hRgn, RDW_VALIDATE); }

EXTERN_C BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags) {
  if (!hWnd) hWnd = GetDesktopWindow();
  if (hWnd == GetDesktopWindow()) {
    hWnd = nullptr;  // every top-level window
  }
  HRGN area = lprcUpdate ? CreateRectRgnIndirect(lprcUpdate) : hrgnUpdate;
  BOOL ok = TRUE;
  if (flags & (RDW_INVALIDATE | RDW_VALIDATE | RDW_INTERNALPAINT | RDW_NOINTERNALPAINT))
    ok = redraw_window(hWnd, area, flags);
  if (lprcUpdate && area) DeleteObject(area);
  if (!ok) return FALSE;
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    if (hWnd) {
      update_now(hWnd, flags);
    } else {
      std::vector<HWND> tops;
      {
        std::lock_guard<std::mutex> g(lock());
        tops = state().top_level;
      }
      for (HWND t : tops) update_now(t, flags | RDW_ALLCHILDREN);
    }
  } else if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

EXTERN_C BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
  RECT r{};
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(hWnd);
    if (!w) return FALSE;
    if (w->update.h) GetRgnBox(w->update.h, &r);
  }
  if (lpRect) *lpRect = r;
  if (IsRectEmpty(&r)) return FALSE;
  if (bErase) {
    HDC dc = update_dc(hWnd);
    frame_and_erase(hWnd, dc);
    if (dc) ReleaseDC(hWnd, dc);
  }
  return TRUE;
}

EXTERN_C int WINAPI GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
  RECT box;
  if (!hRgn || GetRgnBox(hRgn, &box) == ERROR) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  int kind;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(hWnd);
    if (!w) return ERROR;
    if (w->update.h) kind = CombineRgn(hRgn, w->update.h, nullptr, RGN_COPY);
    else kind = SetRectRgn(hRgn, 0, 0, 0, 0) ? NULLREGION : ERROR;
  }
  if (bErase && kind != NULLREGION && kind != ERROR) {
    HDC dc = update_dc(hWnd);
    frame_and_erase(hWnd, dc);
    if (dc) ReleaseDC(hWnd, dc);
  }
  return kind;
}

EXTERN_C BOOL WINAPI UpdateWindow(HWND hWnd) {
  bool due;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(hWnd);
    if (!w) return FALSE;
    due = w->update.h || w->internal_paint;
  }
  if (due) SendMessageW(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

EXTERN_C HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT r{};
  HRGN area = nullptr;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(hWnd);
    if (!w) return nullptr;
    // The DC draws only on the update region; a window painted for RDW_INTERNALPAINT alone
    // gets an empty one.
    area = copy_or_rect(w->update.h, RECT{});
    if (w->update.h) GetRgnBox(w->update.h, &r);
    w->update.reset();
    w->internal_paint = false;
  }
  if (!area) return nullptr;
  HDC dc = window_dc(hWnd, false, area);
  if (!dc) return nullptr;
  *lpPaint = PAINTSTRUCT{};
  lpPaint->hdc = dc;
  lpPaint->rcPaint = r;
  lpPaint->fErase = frame_and_erase(hWnd, dc) ? TRUE : FALSE;
  return dc;
}

EXTERN_C BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (!lpPaint) return FALSE;
  ReleaseDC(hWnd, lpPaint->hdc);
  return TRUE;
}

EXTERN_C HDC WINAPI GetDC(HWND hWnd) {
  if (!hWnd) {
    // The screen's DC: 32 bits, the screen's size, its pixels as the windows show them.
    HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (dc) {
      std::lock_guard<std::mutex> g(dc_lock());
      window_dcs()[dc] = nullptr;
    }
    return dc;
  }
  return window_dc(hWnd, false, nullptr);
}

EXTERN_C HDC WINAPI GetWindowDC(HWND hWnd) {
  if (!hWnd) return GetDC(nullptr);
  return window_dc(hWnd, true, nullptr);
}

EXTERN_C int WINAPI ReleaseDC(HWND, HDC hDC) {
  {
    std::lock_guard<std::mutex> g(dc_lock());
    auto it = window_dcs().find(hDC);
    if (it == window_dcs().end()) return 0;
    window_dcs().erase(it);
  }
  DeleteDC(hDC);
  return 1;
}

namespace user32 {

// DefWindowProcW's painting messages; false for the others.
bool default_paint(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (BeginPaint(h, &ps)) EndPaint(h, &ps);
      *result = 0;
      return true;
    }
    case WM_ERASEBKGND: {
      HBRUSH b = reinterpret_cast<HBRUSH>(GetClassLongPtrW(h, GCLP_HBRBACKGROUND));
      if (!b || !wp) {
        *result = 0;
        return true;
      }
      RECT c;
      GetClientRect(h, &c);
      FillRect(reinterpret_cast<HDC>(wp), &c, b);  // a system colour index plus one as well
      *result = 1;
      return true;
    }
    case WM_NCPAINT: {
      // The frame (its edges, the caption and its buttons) and the window's own scroll bars.
      const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
      const DWORD exstyle = static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE));
      const bool bars = (style & (WS_HSCROLL | WS_VSCROLL)) != 0;
      *result = 0;
      if ((style & WS_CHILD) && !bars && !has_frame(style, exstyle)) return true;
      HDC dc = GetWindowDC(h);
      if (!dc) return true;
      paint_nonclient(h, dc);
      if (bars) paint_window_bars(h, dc);
      ReleaseDC(h, dc);
      return true;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      // Edits and lists on the window colour, everything else on the face colour.
      const bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      HDC dc = reinterpret_cast<HDC>(wp);
      (void)lp;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
      *result = reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
      return true;
    }
    default: return false;
  }
}

}  // namespace user32

namespace {

void paint_tree(HWND h) {
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  if ((style & WS_CHILD) &&
      ((style & (WS_HSCROLL | WS_VSCROLL)) || has_frame(style, static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)))))
    SendMessageW(h, WM_NCPAINT, 1, 0);
  // Children paint over their parent, the bottom of the z-order first.
  std::vector<HWND> kids;
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (GetWindowLongW(*it, GWL_STYLE) & WS_VISIBLE) paint_tree(*it);
}

}  // namespace

HBITMAP winplat::window_image(HWND top) {
  Placement at;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(top);
    if (!w) return nullptr;
    if ((w->style & WS_CHILD) || w->thread == 0) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (!place(*w, true, &at)) return nullptr;
  }
  HBITMAP surface = surface_of(top, at.width, at.height);
  if (!surface) return nullptr;
  SendMessageW(top, WM_NCPAINT, 1, 0);
  paint_tree(top);
  HBITMAP copy = new_surface(at.width, at.height);
  if (!copy) return nullptr;
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HGDIOBJ old_from = SelectObject(from, surface_of(top, at.width, at.height));
  HGDIOBJ old_to = SelectObject(to, copy);
  BitBlt(to, 0, 0, std::max(at.width, 1), std::max(at.height, 1), from, 0, 0, SRCCOPY);
  SelectObject(from, old_from);
  SelectObject(to, old_to);
  DeleteDC(from);
  DeleteDC(to);
  return copy;
}

HBITMAP winplat::screen_image(const RECT& area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0 || width > GetSystemMetrics(SM_CXMAXTRACK) || height > GetSystemMetrics(SM_CYMAXTRACK)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<HWND> tops;  // this thread's visible top-level windows, bottom first
  {
    std::lock_guard<std::mutex> g(lock());
    for (auto it = state().top_level.rbegin(); it != state().top_level.rend(); ++it) {
      auto w = find(*it);
      if (w && (w->style & WS_VISIBLE) && w->thread == GetCurrentThreadId()) tops.push_back(*it);
    }
  }
  HBITMAP shot = new_surface(width, height);
  if (!shot) return nullptr;
  HDC to = CreateCompatibleDC(nullptr), from = CreateCompatibleDC(nullptr);
  HGDIOBJ old_to = SelectObject(to, shot);
  const RECT all{0, 0, width, height};
  FillRect(to, &all, GetSysColorBrush(COLOR_BACKGROUND));
  for (HWND top : tops) {
    HBITMAP image = window_image(top);
    if (!image) continue;
    RECT r;
    GetWindowRect(top, &r);
    HGDIOBJ old_from = SelectObject(from, image);
    // A shaped window shows only inside its shape; what lies beneath shows elsewhere.
    HRGN shape = nullptr;
    {
      std::lock_guard<std::mutex> g(lock());
      if (auto w = find(top)) shape = shape_on_surface(*w, POINT{-area.left, -area.top});
    }
    SelectClipRgn(to, shape);
    BitBlt(to, r.left - area.left, r.top - area.top, r.right - r.left, r.bottom - r.top, from, 0, 0, SRCCOPY);
    SelectClipRgn(to, nullptr);
    if (shape) DeleteObject(shape);
    SelectObject(from, old_from);
    DeleteObject(image);
  }
  SelectObject(to, old_to);
  DeleteDC(to);
  DeleteDC(from);
  return shot;
}

std::string winplat::window_image_file(const std::string& folder, HWND top) {
  char name[40];
  std::snprintf(name, sizeof name, "window-%016llx.bmp",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(top)));
  return folder + "/" + name;
}

namespace {

// Writes a 32-bit top-down DIB section as a BMP file at a host path.
bool write_bmp(HBITMAP image, const std::string& path) {
  DIBSECTION ds{};
  if (GetObjectW(image, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 32) return false;
  const uint64_t bits = uint64_t{4} * static_cast<uint32_t>(ds.dsBm.bmWidth) * static_cast<uint32_t>(ds.dsBm.bmHeight);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = ds.dsBm.bmWidth;
  info.biHeight = -ds.dsBm.bmHeight;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(bits);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + bits);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(static_cast<const char*>(ds.dsBm.bmBits), static_cast<std::streamsize>(bits));
  return static_cast<bool>(out.flush());
}

}  // namespace

bool user32::answer_window_image_request(HWND h, UINT msg, WPARAM wp, LRESULT* result) {
  if (msg != winplat::kWindowImageRequest) return false;
  const char* folder = std::getenv(winplat::kWindowImagesEnvVar);
  if (!folder || !*folder) return false;
  *result = 0;
  // The size to picture a sizeless window at comes from another process: checked before use.
  const int width = LOWORD(wp), height = HIWORD(wp);
  if (wp != 0 && (wp > 0xFFFFFFFFu || width == 0 || height == 0 || width > GetSystemMetrics(SM_CXMAXTRACK) ||
                  height > GetSystemMetrics(SM_CYMAXTRACK)))
    return true;
  RECT own{};
  const bool sized = wp != 0 && GetWindowRect(h, &own) && (own.right <= own.left || own.bottom <= own.top) &&
                     SetWindowPos(h, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HBITMAP image = winplat::window_image(h);
  if (sized)
    SetWindowPos(h, nullptr, 0, 0, own.right - own.left, own.bottom - own.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  *result = image && write_bmp(image, winplat::window_image_file(folder, h)) ? 1 : 0;
  if (image) DeleteObject(image);
  return true;
}

EXTERN_C ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w || !w->cls) return 0;
  const WNDCLASSEXW& wc = w->cls->wc;
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(wc.hbrBackground);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(wc.hCursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(wc.hIcon);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(wc.hInstance);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(wc.lpfnWndProc);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(wc.cbWndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(wc.cbClsExtra);
    case GCL_STYLE: return wc.style;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

// Changes a value of the window's class, which every window of the class shares; the previous
// value, or 0 (with the error set) for a window that does not exist or an index not kept.
EXTERN_C ULONG_PTR WINAPI SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w || !w->cls) return 0;
  WNDCLASSEXW& wc = w->cls->wc;
  auto swap = [&](auto& field) {
    const auto previous = reinterpret_cast<ULONG_PTR>(field);
    field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(dwNewLong);
    SetLastError(ERROR_SUCCESS);
    return previous;
  };
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: return swap(wc.hbrBackground);
    case GCLP_HCURSOR: return swap(wc.hCursor);
    case GCLP_HICON: return swap(wc.hIcon);
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}
