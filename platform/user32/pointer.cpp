// The pointer: the mouse captured by a window (per thread, as Windows keeps it per input queue),
// the cursor shown on the screen, the window under a screen point, DefWindowProcW's answer to
// WM_SETCURSOR, and the screen's pixels as the top-level windows show them.
#include "icons.h"
#include "wndstate.h"

#include <winplat/clock.h>
#include <winplat/gdi.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace user32;

namespace {

std::mutex& lock() { return winplat::wait_mutex(); }

// The cursor shown: one for the whole screen, drawn in no picture of a window.
std::atomic<HCURSOR> g_cursor{nullptr};

// The calling thread's capture window, forgotten once that window is gone (lock held).
HWND& capture_slot() {
  HWND& c = queue_of(GetCurrentThreadId()).capture;
  if (c && !find(c)) c = nullptr;
  return c;
}

// Tells the tracked windows where the pointer is (defined with the mouse tracking below).
void recheck_tracking(POINT screen, DWORD only_thread);

struct TopWindow {
  HWND handle;
  RECT rect;
  HBITMAP surface;
};

// The visible top-level windows of this process, top of the z-order first.
std::vector<TopWindow> top_windows() {
  std::vector<TopWindow> out;
  std::lock_guard<std::mutex> g(lock());
  for (HWND h : state().top_level) {
    auto w = find(h);
    if (w && w->thread && (w->style & WS_VISIBLE) && !w->destroying) out.push_back(TopWindow{h, w->rect, w->surface});
  }
  return out;
}

// One pixel of a top-level window's surface (the window as it last painted itself).
COLORREF surface_pixel(HBITMAP surface, int x, int y) {
  BITMAP bm{};
  if (!GetObjectW(surface, sizeof bm, &bm) || x < 0 || y < 0 || x >= bm.bmWidth || y >= bm.bmHeight) return CLR_INVALID;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bm.bmWidth;
  bi.bmiHeader.biHeight = bm.bmHeight;  // bottom-up: scan line 0 is the bottom row
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> row(static_cast<size_t>(bm.bmWidth));
  HDC dc = CreateCompatibleDC(nullptr);
  const int got = dc ? GetDIBits(dc, surface, static_cast<UINT>(bm.bmHeight - 1 - y), 1, row.data(), &bi, DIB_RGB_COLORS) : 0;
  if (dc) DeleteDC(dc);
  if (got != 1) return CLR_INVALID;
  const DWORD px = row[static_cast<size_t>(x)];
  return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

// The screen as the windows compose it: the topmost window that covers the point shows its
// surface there (white before it first painted), the desktop's colour shows elsewhere.
COLORREF read_screen(int x, int y) {
  const POINT at{x, y};
  for (const TopWindow& t : top_windows()) {
    if (!PtInRect(&t.rect, at) || !shape_contains(t.handle, at)) continue;
    if (!t.surface) return GetSysColor(COLOR_WINDOW);
    const COLORREF c = surface_pixel(t.surface, x - t.rect.left, y - t.rect.top);
    return c == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : c;
  }
  return GetSysColor(COLOR_DESKTOP);
}

// user32 may be unloaded while gdi32 stays: its reader must not outlive its code.
struct ScreenReaderHook {
  ScreenReaderHook() { winplat::set_screen_pixel_reader(read_screen); }
  ~ScreenReaderHook() { winplat::set_screen_pixel_reader(nullptr); }
} g_screen_reader_hook;

bool takes_point(HWND h, POINT screen) {
  RECT r;
  return (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) && GetWindowRect(h, &r) && PtInRect(&r, screen) &&
         shape_contains(h, screen);
}

// Whether a window of this thread lets the point through to what lies beneath it.
bool transparent_at(HWND h, POINT screen) {
  if (GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId()) return false;
  return SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT;
}

// The deepest window under the point within parent (which takes it): a disabled child keeps the
// point for the parent; a transparent one passes it to the sibling beneath.
HWND deepest_at(HWND parent, POINT screen) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!takes_point(c, screen)) continue;
    if (!IsWindowEnabled(c)) return parent;
    const HWND found = deepest_at(c, screen);
    if (found == c && transparent_at(c, screen)) continue;
    return found;
  }
  return parent;
}

HCURSOR system_cursor(LPCWSTR id) { return LoadCursorW(nullptr, id); }

}  // namespace

LRESULT user32::default_set_cursor(HWND h, WPARAM wp, LPARAM lp) {
  // The parent decides first for its children.
  if (GetWindowLongW(h, GWL_STYLE) & WS_CHILD)
    if (HWND parent = GetParent(h))
      if (SendMessageW(parent, WM_SETCURSOR, wp, lp)) return TRUE;
  switch (static_cast<short>(LOWORD(lp))) {
    case HTCLIENT: {
      auto c = reinterpret_cast<HCURSOR>(GetClassLongPtrW(h, GCLP_HCURSOR));
      if (!c) return FALSE;  // a class without a cursor leaves the one shown
      SetCursor(c);
      return TRUE;
    }
    case HTERROR: return FALSE;
    case HTLEFT: case HTRIGHT: SetCursor(system_cursor(IDC_SIZEWE)); return TRUE;
    case HTTOP: case HTBOTTOM: SetCursor(system_cursor(IDC_SIZENS)); return TRUE;
    case HTTOPLEFT: case HTBOTTOMRIGHT: SetCursor(system_cursor(IDC_SIZENWSE)); return TRUE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: SetCursor(system_cursor(IDC_SIZENESW)); return TRUE;
    default: SetCursor(system_cursor(IDC_ARROW)); return TRUE;
  }
}

EXTERN_C HWND WINAPI SetCapture(HWND hWnd) {
  HWND previous;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find_checked(hWnd);
    if (!w || w->thread != GetCurrentThreadId()) return nullptr;
    HWND& slot = capture_slot();
    previous = slot;
    slot = hWnd;
  }
  if (previous && previous != hWnd) SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return previous;
}

EXTERN_C BOOL WINAPI ReleaseCapture(void) {
  HWND previous;
  {
    std::lock_guard<std::mutex> g(lock());
    HWND& slot = capture_slot();
    previous = slot;
    slot = nullptr;
  }
  if (previous) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  // While it held the capture the window counted the pointer as over it; now a pointer outside it
  // has left it, without waiting for the next move.
  POINT at;
  if (previous && GetCursorPos(&at)) recheck_tracking(at, GetCurrentThreadId());
  return TRUE;
}

EXTERN_C HWND WINAPI GetCapture(void) {
  std::lock_guard<std::mutex> g(lock());
  return capture_slot();
}

EXTERN_C HWND WINAPI WindowFromPoint(POINT Point) {
  std::vector<HWND> tops;
  {
    std::lock_guard<std::mutex> g(lock());
    tops = state().top_level;
  }
  for (HWND t : tops) {
    if (!IsWindow(t) || !takes_point(t, Point)) continue;
    if (!IsWindowEnabled(t)) return nullptr;
    return deepest_at(t, Point);
  }
  return nullptr;
}

EXTERN_C HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  return load_cursor_image(hInstance, lpCursorName);
}

EXTERN_C HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  if (hCursor && !is_cursor(hCursor)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return g_cursor.load();
  }
  return g_cursor.exchange(hCursor);
}

EXTERN_C HCURSOR WINAPI GetCursor(void) { return g_cursor.load(); }

EXTERN_C BOOL WINAPI DestroyCursor(HCURSOR hCursor) { return DestroyIcon(hCursor); }

// ---- mouse tracking ----------------------------------------------------------------------

namespace {

// Whether the pointer at a screen point counts as over a window's client area: the window
// holding the capture always does (no input reaches another window meanwhile).
bool pointer_over(HWND h, POINT screen) {
  if (GetCapture() == h) return true;
  if (WindowFromPoint(screen) != h) return false;
  POINT c = screen;
  RECT r;
  return ScreenToClient(h, &c) && GetClientRect(h, &r) && PtInRect(&r, c);
}

// Leaving the hover rectangle (centred on where the pointer came to rest) starts a new rest.
bool outside_hover_rect(POINT origin, POINT at) {
  UINT w = 4, h = 4;
  SystemParametersInfoW(SPI_GETMOUSEHOVERWIDTH, 0, &w, 0);
  SystemParametersInfoW(SPI_GETMOUSEHOVERHEIGHT, 0, &h, 0);
  return 2 * std::abs(at.x - origin.x) > LONG(w) || 2 * std::abs(at.y - origin.y) > LONG(h);
}

void rest_at(MouseTrack& k, POINT screen, POINT client) {
  k.origin = screen;
  k.client = client;
  k.hover_due = winplat::clock_ticks_ms() + k.hover_ms;
  winplat::wait_notify_all();
}

// The tracked windows (of one thread, or of every thread when thread is 0) told where the pointer
// now is: a window it is no longer over hears WM_MOUSELEAVE, a hover rest moves with it.
void recheck_tracking(POINT screen, DWORD only_thread) {
  struct Tracked {
    DWORD thread;
    HWND window;
  };
  std::vector<Tracked> tracked;
  {
    std::lock_guard<std::mutex> g(lock());
    for (auto& [thread, q] : state().queues)
      if (q->track.flags && (!only_thread || thread == only_thread)) tracked.push_back(Tracked{thread, q->track.window});
  }
  for (const Tracked& t : tracked) {
    const bool over = pointer_over(t.window, screen);
    POINT client = screen;
    if (over) ScreenToClient(t.window, &client);
    bool leave = false;
    {
      std::lock_guard<std::mutex> g(lock());
      MouseTrack& k = queue_of(t.thread).track;
      if (k.window != t.window || !k.flags) continue;
      if (!over) {
        // Leaving ends every tracking of the window; a hover never comes from outside it.
        leave = k.flags & TME_LEAVE;
        k = MouseTrack{};
      } else if ((k.flags & TME_HOVER) && outside_hover_rect(k.origin, screen)) {
        rest_at(k, screen, client);
      }
    }
    if (leave) PostMessageW(t.window, WM_MOUSELEAVE, 0, 0);
  }
}

}  // namespace

namespace user32 {

void pointer_moved(POINT screen) { recheck_tracking(screen, 0); }

bool hover_due(Queue& q, HWND filter, bool (*wanted)(HWND, HWND), bool remove, MSG* out) {
  MouseTrack& k = q.track;
  if (!(k.flags & TME_HOVER)) return false;
  if (!find(k.window)) {
    k = MouseTrack{};
    return false;
  }
  const uint64_t now = winplat::clock_ticks_ms();
  if (k.hover_due > now || !wanted(k.window, filter)) return false;
  *out = MSG{k.window, WM_MOUSEHOVER, 0, MAKELPARAM(k.client.x, k.client.y), DWORD(now), k.origin, 0};
  if (remove) {
    k.flags &= ~DWORD(TME_HOVER);
    if (!k.flags) k.window = nullptr;
  }
  return true;
}

}  // namespace user32

EXTERN_C BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
  TRACKMOUSEEVENT* t = lpEventTrack;
  if (!t || t->cbSize != sizeof *t || (t->dwFlags & TME_NONCLIENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (t->dwFlags & TME_QUERY) {
    std::lock_guard<std::mutex> g(lock());
    MouseTrack& k = queue_of(GetCurrentThreadId()).track;
    if (k.window && !find(k.window)) k = MouseTrack{};
    t->dwFlags = k.flags;
    t->hwndTrack = k.window;
    t->dwHoverTime = k.hover_ms;
    return TRUE;
  }
  HWND h = t->hwndTrack;
  DWORD thread = 0;
  {
    std::lock_guard<std::mutex> g(lock());
    if (auto w = find(h)) thread = w->thread;
  }
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const DWORD asked = t->dwFlags & (TME_HOVER | TME_LEAVE);
  if (t->dwFlags & TME_CANCEL) {
    std::lock_guard<std::mutex> g(lock());
    MouseTrack& k = queue_of(thread).track;
    if (k.window == h) {
      k.flags &= ~asked;
      if (!k.flags) k = MouseTrack{};
    }
    return TRUE;
  }
  POINT at;
  GetCursorPos(&at);
  if (!pointer_over(h, at)) {
    // Not over the window: the leave comes at once and nothing is tracked.
    if (asked & TME_LEAVE) PostMessageW(h, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  POINT client = at;
  ScreenToClient(h, &client);
  UINT hover = t->dwHoverTime;
  if (hover == HOVER_DEFAULT) SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0);
  std::lock_guard<std::mutex> g(lock());
  MouseTrack& k = queue_of(thread).track;
  if (k.window != h) k = MouseTrack{};  // one tracked window per thread
  k.window = h;
  k.flags |= asked;
  if (asked & TME_HOVER) {
    k.hover_ms = hover;
    rest_at(k, at, client);
  }
  if (!k.flags) k = MouseTrack{};
  return TRUE;
}
