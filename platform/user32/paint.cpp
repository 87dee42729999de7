// Painting without a screen: update rectangles, WM_PAINT when a queue has nothing else,
// BeginPaint/EndPaint, the DCs of windows on their top-level window's 32-bit surface, and the
// default erasing and control colours.
#include "wndstate.h"

#include <winplat/paint.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace user32 {

namespace {

std::mutex& lock() { return winplat::wait_mutex(); }

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT client_size(const Window& w) { return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top}; }

bool visible_chain(const Window& w) {
  for (const Window* p = &w; p;) {
    if (!(p->style & WS_VISIBLE)) return false;
    auto up = find(p->parent);
    p = up.get();
  }
  return true;
}

void add_update(Window& w, const RECT& r, bool erase) {
  RECT c = client_size(w), part;
  if (!IntersectRect(&part, &r, &c)) return;
  if (empty(w.update)) w.update = part;
  else UnionRect(&w.update, &w.update, &part);
  if (erase) w.erase = true;
}

// Where a window's DC draws (lock held): the top-level window, the offset of the window's
// client (or, for the whole window, its window rectangle) on the surface, and the part of the
// surface it may touch, clipped by its ancestors' client areas.
struct Placement {
  HWND top = nullptr;
  int width = 0, height = 0;  // the surface
  POINT origin{};
  RECT clip{};
};

bool place(const Window& w, bool whole, Placement* out) {
  RECT own = whole ? w.rect : w.client;  // in the parent's client coordinates (screen for top level)
  POINT origin{own.left, own.top};
  RECT clip = own;
  const Window* p = &w;
  while (p->parent && (p->style & WS_CHILD)) {
    auto up = find(p->parent);
    if (!up) return false;
    OffsetRect(&clip, up->client.left, up->client.top);
    origin.x += up->client.left;
    origin.y += up->client.top;
    RECT pc = up->client;  // in its own parent's coordinates, as clip is now
    IntersectRect(&clip, &clip, &pc);
    p = up.get();
  }
  // p is the top-level window; everything is now in screen coordinates.
  origin.x -= p->rect.left;
  origin.y -= p->rect.top;
  OffsetRect(&clip, -p->rect.left, -p->rect.top);
  out->top = p->handle;
  out->width = p->rect.right - p->rect.left;
  out->height = p->rect.bottom - p->rect.top;
  out->origin = origin;
  out->clip = clip;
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

// A DC on the window's surface with its origin and clip; extra_clip (client coordinates) narrows
// the clip further when not null.
HDC window_dc(HWND h, bool whole, const RECT* extra_clip) {
  Placement at;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(h);
    if (!w || !place(*w, whole, &at)) return nullptr;
  }
  HBITMAP surface = surface_of(at.top, at.width, at.height);
  if (!surface) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  SelectObject(dc, surface);
  SetViewportOrgEx(dc, at.origin.x, at.origin.y, nullptr);
  RECT clip = at.clip;
  if (extra_clip) {
    RECT e = *extra_clip;
    OffsetRect(&e, at.origin.x, at.origin.y);
    IntersectRect(&clip, &clip, &e);
  }
  HRGN rgn = CreateRectRgnIndirect(&clip);
  SelectClipRgn(dc, rgn);
  DeleteObject(rgn);
  std::lock_guard<std::mutex> g(dc_lock());
  window_dcs()[dc] = h;
  return dc;
}

HBRUSH brush_of(HBRUSH b) {
  // A class brush may be a system colour index plus one.
  const uintptr_t v = reinterpret_cast<uintptr_t>(b);
  if (v > 0 && v <= 31) return GetSysColorBrush(static_cast<int>(v - 1));
  return b;
}

}  // namespace

void invalidate_all(Window& w) {
  add_update(w, client_size(w), true);
}

HWND paint_due(DWORD thread, HWND filter, bool (*wanted)(HWND, HWND)) {
  for (auto& [key, w] : state().windows) {
    (void)key;
    if (w->thread == thread && !w->destroying && !empty(w->update) && visible_chain(*w) && wanted(w->handle, filter))
      return w->handle;
  }
  return nullptr;
}

// Sends WM_ERASEBKGND when the window asked for it; the answer decides fErase.
bool erase_if_due(HWND h, HDC dc) {
  bool due;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(h);
    if (!w) return false;
    due = w->erase;
    w->erase = false;
  }
  if (!due) return false;
  return SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
}

}  // namespace user32

using namespace user32;

EXTERN_C BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  std::lock_guard<std::mutex> g(lock());
  if (!hWnd) {
    // Every window is to be redrawn.
    for (auto& [key, w] : state().windows) {
      (void)key;
      invalidate_all(*w);
    }
    return TRUE;
  }
  auto w = find_checked(hWnd);
  if (!w) return FALSE;
  add_update(*w, lpRect ? *lpRect : client_size(*w), bErase != FALSE);
  return TRUE;
}

EXTERN_C BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w) return FALSE;
  if (!lpRect) {
    w->update = RECT{};
    w->erase = false;
    return TRUE;
  }
  // What is left of a rectangle less another is kept when it is a rectangle; otherwise the
  // update rectangle stays as it is, which paints a little more than asked.
  RECT left{};
  if (SubtractRect(&left, &w->update, lpRect)) w->update = left;
  else w->update = RECT{};
  if (empty(w->update)) w->erase = false;
  return TRUE;
}

EXTERN_C BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
  RECT r;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(hWnd);
    if (!w) return FALSE;
    r = w->update;
  }
  if (empty(r)) {
    if (lpRect) *lpRect = RECT{};
    return FALSE;
  }
  if (lpRect) *lpRect = r;
  if (bErase) {
    HDC dc = GetDC(hWnd);
    if (dc) {
      erase_if_due(hWnd, dc);
      ReleaseDC(hWnd, dc);
    }
  }
  return TRUE;
}

EXTERN_C BOOL WINAPI UpdateWindow(HWND hWnd) {
  bool due;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(hWnd);
    if (!w) return FALSE;
    due = !empty(w->update);
  }
  if (due) SendMessageW(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

EXTERN_C HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT r;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(hWnd);
    if (!w) return nullptr;
    r = w->update;
    w->update = RECT{};
  }
  HDC dc = window_dc(hWnd, false, &r);
  if (!dc) return nullptr;
  *lpPaint = PAINTSTRUCT{};
  lpPaint->hdc = dc;
  lpPaint->rcPaint = r;
  lpPaint->fErase = erase_if_due(hWnd, dc) ? TRUE : FALSE;
  return dc;
}

EXTERN_C BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (!lpPaint) return FALSE;
  ReleaseDC(hWnd, lpPaint->hdc);
  return TRUE;
}

EXTERN_C HDC WINAPI GetDC(HWND hWnd) {
  if (!hWnd) {
    HDC dc = CreateCompatibleDC(nullptr);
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
      FillRect(reinterpret_cast<HDC>(wp), &c, brush_of(b));
      *result = 1;
      return true;
    }
    case WM_NCPAINT: {
      // The frame: a raised face around the client area and the caption's title.
      const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
      if (style & WS_CHILD) {
        *result = 0;
        return true;
      }
      HDC dc = GetWindowDC(h);
      if (!dc) {
        *result = 0;
        return true;
      }
      RECT wr, cr;
      GetWindowRect(h, &wr);
      GetClientRect(h, &cr);
      POINT org{0, 0};
      ClientToScreen(h, &org);
      OffsetRect(&cr, org.x - wr.left, org.y - wr.top);
      OffsetRect(&wr, -wr.left, -wr.top);
      HRGN frame = CreateRectRgnIndirect(&wr);
      HRGN inner = CreateRectRgnIndirect(&cr);
      CombineRgn(frame, frame, inner, RGN_DIFF);
      FillRgn(dc, frame, GetSysColorBrush(COLOR_3DFACE));
      DeleteObject(frame);
      DeleteObject(inner);
      if ((style & WS_CAPTION) == WS_CAPTION) {
        const int edge = GetSystemMetrics(SM_CXFIXEDFRAME);
        RECT bar{edge, edge, wr.right - edge, cr.top - 1};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
        WCHAR title[256];
        const int n = GetWindowTextW(h, title, 256);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        bar.left += 4;
        DrawTextW(dc, title, n, &bar, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
      }
      ReleaseDC(h, dc);
      *result = 0;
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
