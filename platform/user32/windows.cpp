// Windows: classes, creation and destruction, fields, places and sizes, text, properties, focus.
// Windows have no screen: a window's frame is the platform's fixed metrics (a 23-pixel caption,
// 8-pixel sizing frames, 3-pixel dialog frames, 1-pixel borders, 2-pixel client edges).
#include "wndstate.h"
#include "ctlbase.h"

#include <winplat/windowrecords.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace user32 {

// Reads the window's own bit alone. Inheritance is settled once, in CreateWindowExW, which copies
// the bit down from the parent, so no walk up the tree is needed here.
bool mirrored(const Window& w) { return (w.exstyle & WS_EX_LAYOUTRTL) != 0; }

// Null for a top-level window even if it has an owner, and null when the parent is no longer in
// the table. Looks in the window table, so the lock must be held.
std::shared_ptr<Window> parent_of(const Window& w) {
  return (w.style & WS_CHILD) && w.parent ? find(w.parent) : nullptr;
}

// True when exactly one of the window and its parent is mirrored. Rectangles are kept in the
// parent's coordinates, so it is this difference, not the window's own layout, that decides
// whether left and right trade places. A window without a parent is compared with an unmirrored
// one.
bool flipped(const Window& w) {
  auto p = parent_of(w);
  return mirrored(w) != (p && mirrored(*p));
}

// Turns a stored rectangle into screen coordinates by recursing up the parents: a child's numbers
// count from its parent's client area, a top-level window's are already the screen's. In a
// mirrored parent whose client area ends at screen x 500, a child from 10 to 60 lies at 440 to
// 490. Call with the lock held.
bool screen_rect(const Window& w, bool whole, RECT* out) {
  RECT r = whole ? w.rect : w.client;
  if (w.style & WS_CHILD && w.parent) {
    auto p = find(w.parent);
    RECT pc;
    // A parent missing from the table makes the whole chain fail, and out is left untouched.
    if (!p || !screen_rect(*p, false, &pc)) return false;
    // A mirrored parent counts x from its client area's right edge, leftwards.
    if (mirrored(*p)) r = RECT{pc.right - r.right, r.top, pc.right - r.left, r.bottom};
    else OffsetRect(&r, pc.left, 0);
    OffsetRect(&r, 0, pc.top);
  }
  *out = r;
  return true;
}

namespace {

// How x of a window's area (its client area, or with whole its window rectangle) maps to the
// screen: screen = origin + sign * x. A mirrored window counts from the area's right edge
// leftwards, a point naming the pixel, so x = 0 is the rightmost column.
struct AxisMap {
  LONG origin = 0, top = 0;
  int sign = 1;
};

// For an area from screen x 100 to 300 this gives origin 100 and sign 1, or origin 299 and sign -1
// when mirrored, as the right edge is exclusive and the last pixel column is 299.
bool axis_of(const Window& w, bool whole, AxisMap* out) {
  RECT r;
  if (!screen_rect(w, whole, &r)) return false;
  out->sign = mirrored(w) ? -1 : 1;
  out->origin = mirrored(w) ? r.right - 1 : r.left;
  out->top = r.top;
  return true;
}

}  // namespace

// Converts between the screen and coordinates counted from the window's whole rectangle, frame
// included. Since sign is 1 or -1 it is its own inverse, so the way back multiplies by it too:
// with origin 299 and sign -1, screen x 290 becomes 9, and 9 becomes 290 again. On failure the
// point is unchanged.
bool window_point(HWND h, POINT* p, bool to_screen) {
  std::lock_guard<std::mutex> g(winplat::wait_mutex());
  auto w = find(h);
  AxisMap a;
  if (!w || !axis_of(*w, true, &a)) return false;
  *p = to_screen ? POINT{a.origin + a.sign * p->x, a.top + p->y} : POINT{(p->x - a.origin) * a.sign, p->y - a.top};
  return true;
}

// Finds the client area relative to the window's top left corner. Both stored rectangles share the
// parent's coordinates, so a subtraction is enough until the layouts differ. In a window 200 wide,
// a client area from 8 to 175 then becomes 25 to 192. An unknown window gives an empty rectangle.
RECT client_in_window(HWND h) {
  std::lock_guard<std::mutex> g(winplat::wait_mutex());
  auto w = find(h);
  if (!w) return RECT{};
  RECT c = w->client;
  OffsetRect(&c, -w->rect.left, -w->rect.top);
  // Counted from the other side of the window when its layout runs against its parent's.
  if (flipped(*w)) c = RECT{(w->rect.right - w->rect.left) - c.right, c.top, (w->rect.right - w->rect.left) - c.left, c.bottom};
  return c;
}

State& state() {
  static State* s = new State;  // never destroyed: windows may outlive static destruction order
  return *s;
}

// Looks a handle up without locking, so the caller must hold the lock. The shared pointer keeps
// the Window object alive after remove_window has dropped it from the table; code that let go of
// the lock therefore has to call find again to learn whether the window still exists.
std::shared_ptr<Window> find(HWND h) {
  auto it = state().windows.find(reinterpret_cast<uintptr_t>(h));
  return it == state().windows.end() ? nullptr : it->second;
}

// For callers that already hold the lock and want the error set. The mutex is not recursive, so
// they must not use checked, which locks it itself.
std::shared_ptr<Window> find_checked(HWND h) {
  std::shared_ptr<Window> w = find(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Strips a dying window of what must be released, leaving its own fields empty so that nothing is
// released twice. This half runs under the lock; release_removed does the rest after it is let go.
RemovedWindow take_removed(Window& w) {
  RemovedWindow r;
  r.handle = w.handle;
  std::swap(r.surface, w.surface);
  r.kept.swap(w.kept);
  return r;
}

// Must run without the lock: the release functions belong to other code and may call back into
// functions here that take it. Clearing the list and the surface afterwards makes a second call
// release neither again.
void release_removed(RemovedWindow& r) {
  if (r.surface) DeleteObject(r.surface);
  r.surface = nullptr;
  for (const auto& [record, release] : r.kept) release(record);
  r.kept.clear();
  forget_window_bars(r.handle);
  xprocess_window_removed(r.handle);
}

// Creates the thread's queue on first use, so the result is valid even for a thread that has made
// no window yet. The map is changed here, hence the lock must be held.
Queue& queue_of(DWORD thread) {
  auto& q = state().queues[thread];
  if (!q) {
    q = std::make_shared<Queue>();
    q->thread = thread;
  }
  return *q;
}

// Wakes all waiters rather than one, because threads waiting for different things share the one
// wait object and each has to look again at its own condition.
void wake() { winplat::wait_notify_all(); }

// Takes the lock only for the lookup. Fields read through the result afterwards are read unlocked,
// and the window may be destroyed by then, though its object stays alive.
std::shared_ptr<Window> checked(HWND h) {
  std::lock_guard<std::mutex> g(winplat::wait_mutex());
  auto w = find(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

}  // namespace user32

using namespace user32;

namespace {

// One mutex guards the whole window state and is also the one waits use. It must be free whenever
// a window procedure, hook or callback runs, since those call back into functions that lock it.
std::mutex& lock() { return winplat::wait_mutex(); }

// Folds the ASCII letters only, so names differing in the case of an accented letter remain
// different names.
std::u16string upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

// Gives a property or class name one comparable form: text is upper-cased, and an integer such as
// 123 becomes "#123". The string "#123" therefore names the same property as the integer 123.
std::u16string name_key(LPCWSTR p) {
  if (IS_INTRESOURCE(p)) return u"#" + winplat::to_utf16(std::to_string(reinterpret_cast<ULONG_PTR>(p)));
  return upper(std::u16string(p, winplat::wlen(p)));
}

// An integer name is compared with the class's atom, a string with its name regardless of ASCII
// case. Needs the lock; returns null without setting an error, which is left to the caller.
std::shared_ptr<WindowClass> find_class(LPCWSTR name) {
  if (!name) return nullptr;
  for (auto& c : state().classes) {
    if (IS_INTRESOURCE(name) ? c->atom == reinterpret_cast<ULONG_PTR>(name) : upper(c->name) == name_key(name))
      return c;
  }
  return nullptr;
}

// With a border of 8 and a caption of 23, a window at 0,0 to 200,100 has its client area at 8,31
// to 192,92.
RECT client_from(const RECT& r, DWORD style, DWORD exstyle) {
  int b, c;
  frame_of(style, exstyle, &b, &c);
  RECT out{r.left + b, r.top + b + c, r.right - b, r.bottom - b};
  // A window smaller than its frame gets an empty client area, not an inverted one: 10 wide with
  // borders of 8 gives left 8 and right 2, and right is raised to 8.
  if (out.right < out.left) out.right = out.left;
  if (out.bottom < out.top) out.bottom = out.top;
  return out;
}

// The layout top-level windows are made with (SetProcessDefaultLayout).
std::atomic<DWORD> process_layout{0};

// The receiving procedure may do anything, including destroy the window, so no lock may be held
// here and callers check with find or IsWindow before relying on the window again.
LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return SendMessageW(h, msg, wp, lp); }

// The thread's active window and focus (lock held).
Queue& my_queue() { return queue_of(GetCurrentThreadId()); }

// Climbs from a child to the first window that is not one; a top-level window answers with itself.
// Null when the handle or a parent on the way is unknown. Lock held.
HWND top_ancestor(HWND h) {
  for (auto w = find(h); w; w = find(w->parent))
    if (!(w->style & WS_CHILD) || !w->parent) return w->handle;
  return nullptr;
}

// Looks at strict descent: a window is not its own descendant, so DestroyWindow compares the
// window itself separately. Lock held.
bool is_descendant(HWND ancestor, HWND h) {
  for (auto w = find(h); w && w->parent; w = find(w->parent))
    if (w->parent == ancestor) return true;
  return false;
}

// Windows whose size WM_GETMINMAXINFO bounds: overlapped windows and those with a sizing frame.
bool sized_by_min_max(DWORD style) { return (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD)); }

// The system's sizes for a window, as its procedure answers WM_GETMINMAXINFO (no lock held).
MINMAXINFO min_max_info(HWND h) {
  MINMAXINFO mmi{};
  const int frame = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  mmi.ptMaxSize = {GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
  // Maximised, a window starts one frame's width beyond the screen's top left corner, so its
  // sizing frame falls outside.
  mmi.ptMaxPosition = {-frame, -frame};
  mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  // The procedure edits the structure in place. DefWindowProcW has no case of its own for this
  // message, so a window that merely passes it on keeps the values above.
  send(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

// Makes h the thread's active window, or none when h is null. The new state is stored before any
// message goes out, so that a handler asking GetActiveWindow sees it, and the window losing
// activation is told before the one gaining it.
void activate(HWND h) {
  HWND prev;
  {
    std::lock_guard<std::mutex> g(lock());
    Queue& q = my_queue();
    prev = q.active;
    // Also ends recursion: a handler that activates the same window again during the messages
    // below finds it active already.
    if (prev == h) return;
  }
  if (h) {
    CBTACTIVATESTRUCT cbt{FALSE, prev};
    // A nonzero answer from the hook refuses the change before anything is stored. It is not asked
    // when h is null, so deactivation cannot be refused.
    if (cbt_hook(HCBT_ACTIVATE, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt))) return;
  }
  {
    std::lock_guard<std::mutex> g(lock());
    my_queue().active = h;
  }
  // The previous window may have been destroyed while the hook ran unlocked.
  if (prev && IsWindow(prev)) {
    send(prev, WM_NCACTIVATE, FALSE, 0);
    send(prev, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(h));
  }
  if (h) {
    send(h, WM_NCACTIVATE, TRUE, 0);
    send(h, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(prev));
  }
}

// Sends WM_DESTROY to the window, then to its children, parents before children.
void send_destroy(HWND h) {
  send(h, WM_DESTROY, 0, 0);
  // The children are copied after the window has handled WM_DESTROY, so ones it destroyed itself
  // are not visited, and the walk does not depend on a list that handlers can change.
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> g(lock());
    if (auto w = find(h)) kids = w->children;
  }
  for (HWND k : kids) send_destroy(k);
}

// Takes the window out of every place that names it in one locked step, so no other thread sees it
// half removed. It sends no messages; CreateWindowExW relies on that when a hook refuses a window
// that has not received any. A handle already gone is ignored.
void remove_window(HWND h) {
  RemovedWindow removed;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(h);
    if (!w) return;
    removed = take_removed(*w);
    State& s = state();
    // The handle is erased from both the parent's list and the top-level list. Erasing one that is
    // not there does nothing, so the kind of window need not be known.
    if (auto parent = find(w->parent))
      parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), h), parent->children.end());
    s.top_level.erase(std::remove(s.top_level.begin(), s.top_level.end(), h), s.top_level.end());
    // All threads' queues are searched, not just the owner's, so no stale message, timer, focus or
    // activation can name a handle that no longer exists.
    for (auto& [tid, q] : s.queues) {
      (void)tid;
      q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) { return m.hwnd == h; }),
                      q->posted.end());
      q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == h; }),
                      q->timers.end());
      // Sends still waiting for the window are answered with 0: their senders must not hang.
      for (auto it = q->sent.begin(); it != q->sent.end();) {
        // The sender shares the entry, so marking it before it leaves the queue is how the sender
        // learns the outcome once woken.
        if ((*it)->hwnd == h) {
          (*it)->done = true;
          (*it)->failed = true;
          it = q->sent.erase(it);
        } else {
          ++it;
        }
      }
      if (q->focus == h) q->focus = nullptr;
      if (q->active == h) q->active = nullptr;
    }
    s.windows.erase(reinterpret_cast<uintptr_t>(h));
  }
  // Runs after the locked block because the release functions must not be called under the lock.
  release_removed(removed);
  // Last, so that senders whose entries were marked above wake up and find them done.
  wake();
}

// WM_NCDESTROY to the children first, then to the window, which then ceases to exist.
void send_ncdestroy(HWND h) {
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> g(lock());
    if (auto w = find(h)) kids = w->children;
  }
  // Each child removes itself from this window's list in remove_window, which is why the loop
  // walks a copy.
  for (HWND k : kids) send_ncdestroy(k);
  send(h, WM_NCDESTROY, 0, 0);
  remove_window(h);
}

// Where a window's z-order place begins among top-level windows: 0 for a topmost one, else
// past the topmost ones (lock held).
size_t topmost_count(State& s, DWORD exstyle) {
  // Relies on topmost windows standing together at the front of the list. With two topmost windows
  // followed by two others, the answer is 0 for a topmost window and 2 for any other.
  if (exstyle & WS_EX_TOPMOST) return 0;
  size_t n = 0;
  for (HWND h : s.top_level) {
    auto t = find(h);
    if (!t || !(t->exstyle & WS_EX_TOPMOST)) break;
    ++n;
  }
  return n;
}

// Moves a window in its siblings' z-order as SetWindowPos's hWndInsertAfter says: HWND_TOP,
// HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or a sibling to go beneath. Topmost windows stay
// above the others (a child treats HWND_TOPMOST as HWND_TOP and HWND_NOTOPMOST as nothing).
// True when the order changed (lock held).
bool reorder(Window& w, HWND after) {
  const bool child = w.parent && (w.style & WS_CHILD);
  std::shared_ptr<Window> parent = child ? find(w.parent) : nullptr;
  if (child && !parent) return false;
  std::vector<HWND>& list = child ? parent->children : state().top_level;
  const auto at = std::find(list.begin(), list.end(), w.handle);
  if (at == list.end()) return false;
  // Kept for two uses: to put the order back when the window to go beneath is no sibling, and to
  // tell at the end whether anything moved.
  const std::vector<HWND> before = list;
  if (!child) {
    // For top-level windows the topmost bit is settled first, because the place worked out below
    // depends on it.
    if (after == HWND_TOPMOST) w.exstyle |= WS_EX_TOPMOST;
    else if (after == HWND_NOTOPMOST || after == HWND_BOTTOM) w.exstyle &= ~WS_EX_TOPMOST;
    else if (after != HWND_TOP) {
      // Beneath a sibling: in the band of that sibling.
      auto sibling = find(after);
      if (sibling && !(sibling->exstyle & WS_EX_TOPMOST)) w.exstyle &= ~WS_EX_TOPMOST;
    }
  }
  if (child && after == HWND_NOTOPMOST) return false;
  // The window leaves the list before places are counted. If it has just lost its topmost bit and
  // stood first, it would end topmost_count at 0 although other topmost windows follow.
  list.erase(std::find(list.begin(), list.end(), w.handle));
  size_t place;
  if (after == HWND_TOP || after == HWND_TOPMOST || (!child && after == HWND_NOTOPMOST)) {
    // The window goes to the front of its own band. For HWND_NOTOPMOST the bit is already cleared,
    // so the count leads past the topmost windows.
    place = child ? 0 : topmost_count(state(), w.exstyle);
  } else if (after == HWND_BOTTOM) {
    place = list.size();
  } else {
    const auto sib = std::find(list.begin(), list.end(), after);
    if (sib == list.end()) {  // not a sibling: the order stays
      list = before;
      return false;
    }
    place = static_cast<size_t>(sib - list.begin()) + 1;
    // Keeps an ordinary window out of the topmost band. In the order T1, T2, A with both T
    // topmost, putting A beneath T1 would give place 1; the count of 2 wins and A stays below T2.
    if (!child) place = std::max(place, topmost_count(state(), w.exstyle));
  }
  list.insert(list.begin() + static_cast<ptrdiff_t>(std::min(place, list.size())), w.handle);
  // Reports a change of order only. A topmost bit that changed without moving the window gives
  // false.
  return list != before;
}

}  // namespace

// ---- classes -------------------------------------------------------------------------------

EXTERN_C ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  // The structure size must match exactly, and the extra byte counts must lie from 0 to 40000. The
  // window count later becomes the size of each window's extra storage, where a negative number
  // would turn into a huge one.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 ||
      wc->cbWndExtra < 0 || wc->cbWndExtra > 40000 || wc->cbClsExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(lock());
  if (auto old = find_class(wc->lpszClassName)) {
    // A frame standing in for a control class gives way to the module that implements it.
    if (!ctl::is_placeholder_proc(old->wc.lpfnWndProc)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
    // Windows already made with the placeholder keep it through their shared pointer; later
    // lookups find the new class.
    auto& cl = state().classes;
    cl.erase(std::remove(cl.begin(), cl.end(), old), cl.end());
  }
  auto c = std::make_shared<WindowClass>();
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? name_key(wc->lpszClassName)
                                                : std::u16string(wc->lpszClassName, winplat::wlen(wc->lpszClassName));
  // The structure is copied, but its two string pointers are cleared, since the caller's strings
  // need not outlive the call. The name lives on in the class's own string.
  c->wc = *wc;
  c->wc.lpszClassName = nullptr;
  c->wc.lpszMenuName = nullptr;
  c->atom = state().next_atom++;
  state().classes.push_back(c);
  return c->atom;
}

// The instance is ignored: classes are found by name or atom alone. A class still used by a window
// is refused.
EXTERN_C BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
  std::lock_guard<std::mutex> g(lock());
  auto c = find_class(lpClassName);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (auto& [h, w] : state().windows) {
    (void)h;
    if (w->cls == c) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  }
  auto& cl = state().classes;
  cl.erase(std::remove(cl.begin(), cl.end(), c), cl.end());
  return TRUE;
}

// Copies the stored structure out whole and then puts back the caller's own name pointer, since
// the stored one is null. The menu name stays null for the same reason.
EXTERN_C BOOL WINAPI GetClassInfoExW(HINSTANCE, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  if (!lpwcx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(lock());
  auto c = find_class(lpszClass);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *lpwcx = c->wc;
  lpwcx->lpszClassName = lpszClass;
  return TRUE;
}

// Goes through GetClassInfoExW, which sets the error, and copies the fields the shorter structure
// has. The output is untouched on failure.
EXTERN_C BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
  if (!lpWndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  if (!GetClassInfoExW(hInstance, lpClassName, &ex)) return FALSE;
  lpWndClass->style = ex.style;
  lpWndClass->lpfnWndProc = ex.lpfnWndProc;
  lpWndClass->cbClsExtra = ex.cbClsExtra;
  lpWndClass->cbWndExtra = ex.cbWndExtra;
  lpWndClass->hInstance = ex.hInstance;
  lpWndClass->hIcon = ex.hIcon;
  lpWndClass->hCursor = ex.hCursor;
  lpWndClass->hbrBackground = ex.hbrBackground;
  lpWndClass->lpszMenuName = ex.lpszMenuName;
  lpWndClass->lpszClassName = ex.lpszClassName;
  return TRUE;
}

// Answers with the spelling the class was registered under, which may differ in case from the one
// the window was created with.
EXTERN_C int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  auto w = checked(hWnd);
  if (!w) return 0;
  if (!lpClassName || nMaxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(winplat::wcopy(lpClassName, size_t(nMaxCount), w->cls->name));
}

// ---- creation and destruction --------------------------------------------------------------

EXTERN_C HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                     HINSTANCE hInstance, LPVOID lpParam) {
  auto w = std::make_shared<Window>();
  {
    // All checks come before the window enters any list, so these early failures have nothing to
    // undo.
    std::lock_guard<std::mutex> g(lock());
    w->cls = find_class(lpClassName);
    if (!w->cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (hWndParent && hWndParent != HWND_MESSAGE && !find(hWndParent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if ((dwStyle & WS_CHILD) && (!hWndParent || hWndParent == HWND_MESSAGE)) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    State& s = state();
    w->handle = xprocess_new_handle(s);
    w->thread = GetCurrentThreadId();
    w->proc = w->cls->wc.lpfnWndProc;
    // Visibility is held back until the end. Were the bit set now, ShowWindow would find nothing
    // to change and would send neither WM_SHOWWINDOW nor the position messages.
    w->style = dwStyle & ~WS_VISIBLE;
    // The layout comes from the parent unless it keeps it to itself, and for a window with
    // neither parent nor owner from the process's default.
    if (dwStyle & WS_CHILD) {
      auto p = find(hWndParent);
      // Masking both bits and comparing with one asks two things at once: that the parent is
      // mirrored and that it does not forbid passing the layout on.
      if ((p->exstyle & (WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT)) == WS_EX_LAYOUTRTL) dwExStyle |= WS_EX_LAYOUTRTL;
    } else if ((!hWndParent || hWndParent == HWND_MESSAGE) && (process_layout & LAYOUT_RTL)) {
      dwExStyle |= WS_EX_LAYOUTRTL;
    }
    w->exstyle = dwExStyle;
    w->instance = hInstance;
    w->extra.assign(size_t(w->cls->wc.cbWndExtra), 0);
    if (dwStyle & WS_CHILD) {
      w->parent = hWndParent;
      // For a child the menu argument carries its control identifier, which GetDlgItem compares.
      w->id = reinterpret_cast<LONG_PTR>(hMenu);
    } else if (hWndParent == HWND_MESSAGE) {
      w->message_only = true;
    } else if (hWndParent) {
      // An owner is a top-level window: given a button in a dialog, the dialog becomes the owner.
      w->owner = top_ancestor(hWndParent);
    }
    const bool child = dwStyle & WS_CHILD;
    int x = X, y = Y, cx = nWidth, cy = nHeight;
    // The default marker in X settles both coordinates, and the one in the width settles both
    // sizes; whatever was passed as Y or height is then ignored. A top-level window with both
    // defaults gets 100,100 and 640 by 480.
    if (x == CW_USEDEFAULT) x = y = child ? 0 : 100;
    if (cx == CW_USEDEFAULT) {
      cx = child ? 0 : 640;
      cy = child ? 0 : 480;
    }
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
    w->rect = RECT{x, y, x + cx, y + cy};
    // Until WM_NCCALCSIZE is answered the client area equals the whole window.
    w->client = w->rect;
    // The window must be in the table before the hook and the first messages run, as they look it
    // up by handle.
    s.windows[reinterpret_cast<uintptr_t>(w->handle)] = w;
    if (child) find(hWndParent)->children.push_back(w->handle);  // new children go to the bottom
    else s.top_level.insert(s.top_level.begin() + topmost_count(s, dwExStyle), w->handle);
    queue_of(w->thread);
  }
  HWND h = w->handle;
  CREATESTRUCTW cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
                   lpWindowName, lpClassName, dwExStyle};
  // The raw arguments are replaced by the settled values, so hooks and handlers see real
  // coordinates rather than default markers or negative sizes.
  cs.x = w->rect.left;
  cs.y = w->rect.top;
  cs.cx = w->rect.right - w->rect.left;
  cs.cy = w->rect.bottom - w->rect.top;
  CBT_CREATEWNDW cbt{&cs, HWND_TOP};
  // A refusal here comes before any message, so the window is simply removed and gets neither
  // WM_DESTROY nor WM_NCDESTROY.
  if (cbt_hook(HCBT_CREATEWND, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt))) {
    remove_window(h);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  {
    // The hook may have moved or sized the window.
    std::lock_guard<std::mutex> g(lock());
    w->rect = RECT{cs.x, cs.y, cs.x + std::max(cs.cx, 0), cs.y + std::max(cs.cy, 0)};
    w->client = w->rect;
  }

  if (sized_by_min_max(dwStyle)) {
    // No larger than the window's answer to WM_GETMINMAXINFO allows.
    const MINMAXINFO mmi = min_max_info(h);
    // A negative limit is read as 0, which keeps the rectangle from turning inside out. The
    // bounded size goes back into cs as well, so that WM_NCCREATE and WM_CREATE report what the
    // window really has.
    const LONG max_x = std::max<LONG>(mmi.ptMaxTrackSize.x, 0), max_y = std::max<LONG>(mmi.ptMaxTrackSize.y, 0);
    std::lock_guard<std::mutex> g(lock());
    w->rect.right = w->rect.left + std::min(w->rect.right - w->rect.left, max_x);
    w->rect.bottom = w->rect.top + std::min(w->rect.bottom - w->rect.top, max_y);
    w->client = w->rect;
    cs.cx = w->rect.right - w->rect.left;
    cs.cy = w->rect.bottom - w->rect.top;
  }
  // A refused WM_NCCREATE skips WM_DESTROY, as the window was not yet created, but WM_NCDESTROY
  // still lets the procedure free what it attached.
  if (!send(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    send_ncdestroy(h);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  NCCALCSIZE_PARAMS nc{};
  {
    std::lock_guard<std::mutex> g(lock());
    nc.rgrc[0] = w->rect;
  }
  // The procedure receives the window rectangle and rewrites it in place as the client area, both
  // in the parent's coordinates, or the screen's for a top-level window.
  send(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&nc.rgrc[0]));
  {
    std::lock_guard<std::mutex> g(lock());
    w->client = nc.rgrc[0];
  }
  // By now the window is complete enough for the full teardown, so the ordinary DestroyWindow is
  // used.
  if (send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed the window and still returned success.
  if (!IsWindow(h)) return nullptr;
  RECT c;
  {
    std::lock_guard<std::mutex> g(lock());
    // Read again under the lock, since the WM_CREATE handler may have resized the window.
    c = w->client;
  }
  send(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
  send(h, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
  if ((dwStyle & WS_CHILD) && !(dwExStyle & WS_EX_NOPARENTNOTIFY) && IsWindow(hWndParent))
    send(hWndParent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, LOWORD(w->id)), reinterpret_cast<LPARAM>(h));
  xprocess_window_created(h);
  // Showing comes last, after the size and place messages, so the window is laid out before it is
  // first shown. The final check covers handlers that destroy it on the way.
  if ((dwStyle & WS_VISIBLE) && IsWindow(h)) ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

// Tears down in a fixed order: owned windows, hiding, notice to the parent, focus and activation,
// WM_DESTROY from the top down, then WM_NCDESTROY from the bottom up with removal. Only the thread
// that made the window may do it.
EXTERN_C BOOL WINAPI DestroyWindow(HWND hWnd) {
  std::vector<HWND> owned;
  bool visible, child;
  HWND parent;
  LONG_PTR id;
  DWORD ex;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A handler that calls DestroyWindow again during the teardown gets success and starts no
    // second one.
    if (w->destroying) return TRUE;
  }
  // The hook is asked before the destroying mark is set, so a refusal leaves the window exactly as
  // it was.
  if (cbt_hook(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hWnd), 0)) return FALSE;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(hWnd);
    // The hook ran without the lock and may itself have destroyed the window.
    if (!w || w->destroying) return TRUE;
    w->destroying = true;
    // Owned windows are only collected here; destroying them sends messages and has to wait until
    // the lock is free.
    for (auto& [k, o] : state().windows) {
      (void)k;
      if (o->owner == hWnd) owned.push_back(o->handle);
    }
    // These values are copied because the steps below run handlers and no longer hold the lock.
    visible = w->style & WS_VISIBLE;
    child = w->style & WS_CHILD;
    parent = w->parent;
    id = w->id;
    ex = w->exstyle;
  }
  for (HWND o : owned) DestroyWindow(o);
  if (visible)
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (child && !(ex & WS_EX_NOPARENTNOTIFY) && IsWindow(parent))
    send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, LOWORD(id)), reinterpret_cast<LPARAM>(hWnd));
  {
    std::lock_guard<std::mutex> g(lock());
    Queue& q = my_queue();
    // Focus is taken away silently, without WM_KILLFOCUS, whether it was on the window or anywhere
    // beneath it.
    if (q.focus == hWnd || is_descendant(hWnd, q.focus)) q.focus = nullptr;
  }
  bool was_active;
  {
    std::lock_guard<std::mutex> g(lock());
    was_active = my_queue().active == hWnd;
  }
  // Done while the window still exists, so it receives its deactivation messages.
  if (was_active) activate(nullptr);
  send_destroy(hWnd);
  send_ncdestroy(hWnd);
  return TRUE;
}

// ---- relations -----------------------------------------------------------------------------

EXTERN_C BOOL WINAPI IsWindow(HWND hWnd) {
  {
    std::lock_guard<std::mutex> g(lock());
    if (find(hWnd)) return TRUE;
  }
  // Asked only for handles not in this process's table, and after the lock has been let go.
  return xprocess_is_foreign(hWnd);
}

// Minimised: made with WS_MINIMIZE, or shown minimised and not restored since.
EXTERN_C BOOL WINAPI IsIconic(HWND hWnd) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find(hWnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

// A child counts as visible only if all its ancestors are too, up to and including the first
// window that is not a child. Owners play no part.
EXTERN_C BOOL WINAPI IsWindowVisible(HWND hWnd) {
  std::lock_guard<std::mutex> g(lock());
  for (auto w = find(hWnd); w; w = find(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
  }
  return FALSE;
}

// Looks at the window's own bit; a disabled parent does not make its children answer false.
EXTERN_C BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  auto w = checked(hWnd);
  return w && !(w->style & WS_DISABLED);
}

// Follows parents through any depth, but stops at the first window that is not a child, so owned
// windows do not count.
EXTERN_C BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  std::lock_guard<std::mutex> g(lock());
  for (auto w = find(hWnd); w && (w->style & WS_CHILD); w = find(w->parent))
    if (w->parent == hWndParent) return TRUE;
  return FALSE;
}

// Serves two relations in one answer: a child's parent, or a top-level window's owner, which is
// null if it has none.
EXTERN_C HWND WINAPI GetParent(HWND hWnd) {
  auto w = checked(hWnd);
  if (!w) return nullptr;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// There is no desktop window object. Null also fits MapWindowPoints, which reads it as the screen.
EXTERN_C HWND WINAPI GetDesktopWindow(void) { return nullptr; }

// Lists run from the top of the z-order to the bottom, so the next window is the one beneath and
// the first child is the topmost one. A window with no parent has the top-level windows as its
// siblings.
EXTERN_C HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w) return nullptr;
  if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (uCmd == GW_OWNER) return w->owner;
  auto parent = find(w->parent);
  const std::vector<HWND>& sib = parent ? parent->children : state().top_level;
  auto it = std::find(sib.begin(), sib.end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST: return sib.empty() ? nullptr : sib.front();
    case GW_HWNDLAST: return sib.empty() ? nullptr : sib.back();
    case GW_HWNDNEXT: return it == sib.end() || it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib.end() || it == sib.begin() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// Gathers the handles under the lock first and calls back afterwards, so the callback is free to
// use any window function. A null parent means all top-level windows with everything beneath them.
EXTERN_C BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  std::vector<HWND> all;
  {
    std::lock_guard<std::mutex> g(lock());
    std::vector<HWND> stack;
    if (hWndParent) {
      auto p = find(hWndParent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      stack.assign(p->children.rbegin(), p->children.rend());
    } else {
      stack.assign(state().top_level.rbegin(), state().top_level.rend());
    }
    // The stack is filled in reverse, so each window comes out before its children and siblings
    // keep their z-order. Children A, holding a1 and a2, and B are listed as A, a1, a2, B.
    while (!stack.empty()) {
      HWND h = stack.back();
      stack.pop_back();
      all.push_back(h);
      if (auto c = find(h)) stack.insert(stack.end(), c->children.rbegin(), c->children.rend());
    }
  }
  // A callback may destroy windows still to come; those are skipped. Stopping early is not a
  // failure, so the result is TRUE either way.
  for (HWND h : all)
    if (IsWindow(h) && !lpEnumFunc(h, lParam)) break;
  return TRUE;
}

// Searches direct children only, topmost first, so the upper of two with the same identifier is
// found.
EXTERN_C HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hDlg);
  if (!w) return nullptr;
  for (HWND c : w->children)
    if (auto k = find(c); k && static_cast<int>(k->id) == nIDDlgItem) return c;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

EXTERN_C int WINAPI GetDlgCtrlID(HWND hWnd) {
  auto w = checked(hWnd);
  return w ? static_cast<int>(w->id) : 0;
}

// The cross-process lookup is asked first; an answer of 0 from it leads on to this process's own
// table.
EXTERN_C DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  if (DWORD tid = xprocess_thread_process(hWnd, lpdwProcessId)) return tid;
  auto w = checked(hWnd);
  if (!w) return 0;
  if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
  return w->thread;
}

// ---- fields --------------------------------------------------------------------------------

namespace {

// Shared core of the four window-long functions. It hands back the old value and, when set is not
// null, stores the new one within the same locked step. Offsets from 0 up address the window's
// extra bytes, negative ones name fields.
bool field(HWND hWnd, int index, LONG_PTR* value, const LONG_PTR* set, size_t width) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w) return false;
  auto swap = [&](auto& slot) {
    *value = static_cast<LONG_PTR>(slot);
    if (set) slot = static_cast<std::remove_reference_t<decltype(slot)>>(*set);
  };
  if (index >= 0) {
    // The subtraction is guarded by the size test before it, so it cannot wrap. With 8 extra bytes
    // and a width of 8, offset 0 fits, while offset 4 leaves only 4 bytes and is refused.
    if (size_t(index) > w->extra.size() || w->extra.size() - size_t(index) < width) {
      SetLastError(ERROR_INVALID_INDEX);
      return false;
    }
    if (width == 8) {
      LONG_PTR v;
      // Copied bytewise because any offset is allowed and need not be aligned.
      std::memcpy(&v, &w->extra[size_t(index)], 8);
      *value = v;
      if (set) std::memcpy(&w->extra[size_t(index)], set, 8);
    } else {
      LONG v;
      std::memcpy(&v, &w->extra[size_t(index)], 4);
      *value = v;
      if (set) {
        const LONG n = static_cast<LONG>(*set);
        std::memcpy(&w->extra[size_t(index)], &n, 4);
      }
    }
    return true;
  }
  switch (index) {
    case GWLP_WNDPROC: {
      *value = reinterpret_cast<LONG_PTR>(w->proc);
      if (set) w->proc = reinterpret_cast<WNDPROC>(*set);
      return true;
    }
    case GWLP_HINSTANCE: {
      *value = reinterpret_cast<LONG_PTR>(w->instance);
      if (set) w->instance = reinterpret_cast<HINSTANCE>(*set);
      return true;
    }
    case GWLP_HWNDPARENT:
      *value = reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
      // For a child the call succeeds but changes nothing; only an owner can be replaced this way.
      if (set && !(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(*set);
      return true;
    case GWL_STYLE: {
      // Only the bits are stored: no message, no repaint and no new frame. SetWindowPos with
      // SWP_FRAMECHANGED has the client area worked out again.
      swap(w->style);
      return true;
    }
    case GWL_EXSTYLE: swap(w->exstyle); return true;
    case GWLP_USERDATA: swap(w->userdata); return true;
    case GWLP_ID: swap(w->id); return true;
    default: SetLastError(ERROR_INVALID_INDEX); return false;
  }
}

}  // namespace

EXTERN_C LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  LONG_PTR v = 0;
  return field(hWnd, nIndex, &v, nullptr, 8) ? v : 0;
}

EXTERN_C LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  LONG_PTR v = 0;
  SetLastError(0);  // a previous value of 0 is told from failure by the last error
  return field(hWnd, nIndex, &v, &dwNewLong, 8) ? v : 0;
}

EXTERN_C LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
  LONG_PTR v = 0;
  return field(hWnd, nIndex, &v, nullptr, 4) ? static_cast<LONG>(v) : 0;
}

EXTERN_C LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  LONG_PTR v = 0;
  LONG_PTR n = dwNewLong;
  SetLastError(0);
  return field(hWnd, nIndex, &v, &n, 4) ? static_cast<LONG>(v) : 0;
}

// Calls the procedure directly on the caller's thread, passing by the one stored in the window;
// this is how a replaced procedure reaches its predecessor.
EXTERN_C LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

// ---- the default window procedure ----------------------------------------------------------

EXTERN_C LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  LRESULT painted;
  // Painting gets the first look at every message; the cases below see what it did not take.
  if (default_paint(hWnd, Msg, wParam, lParam, &painted)) return painted;
  switch (Msg) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The title is stored here, so a window whose procedure keeps WM_NCCREATE to itself starts
      // with no text. Integer names are not text and are skipped.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::mutex> g(lock());
        if (auto w = find(hWnd)) w->text.assign(cs->lpszName, winplat::wlen(cs->lpszName));
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      std::lock_guard<std::mutex> g(lock());
      auto w = find(hWnd);
      if (r && w) {
        *r = client_from(*r, w->style, w->exstyle);
        // The window's own scroll bars lie in its frame, right of and beneath the client area
        // in its own layout: the vertical one on the left of a mirrored window.
        if ((w->style & WS_VSCROLL) && flipped(*w))
          r->left = std::min(r->right, r->left + GetSystemMetrics(SM_CXVSCROLL));
        else if (w->style & WS_VSCROLL)
          r->right = std::max(r->left, r->right - GetSystemMetrics(SM_CXVSCROLL));
        // The maximum keeps the area from turning inside out when the window is lower than the
        // bar.
        if (w->style & WS_HSCROLL) r->bottom = std::max(r->top, r->bottom - GetSystemMetrics(SM_CYHSCROLL));
      }
      return 0;
    }
    case WM_SETCURSOR: return default_set_cursor(hWnd, wParam, lParam);
    case WM_NCHITTEST: {
      // The halves are read as signed, since positions left of or above the origin are negative:
      // 0xFFF6 means -10.
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      RECT wr, cr;
      // The tests go from outside inwards: not in the window, in the client area, then scroll bars
      // and caption, and whatever remains is border. Bars and caption are asked last because they
      // lie in the frame.
      if (!GetWindowRect(hWnd, &wr) || !PtInRect(&wr, at)) return HTNOWHERE;
      GetClientRect(hWnd, &cr);
      POINT in = at;
      ScreenToClient(hWnd, &in);
      if (PtInRect(&cr, in)) return HTCLIENT;
      if (const LRESULT bar = window_bar_hit(hWnd, at)) return bar;
      if (const LRESULT caption = nc_caption_hit(hWnd, at)) return caption;
      return HTBORDER;
    }
    case WM_NCLBUTTONDOWN: {
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (wParam == HTVSCROLL || wParam == HTHSCROLL) window_bar_click(hWnd, wParam == HTVSCROLL ? SB_VERT : SB_HORZ, at);
      else nc_button_down(hWnd, wParam, at);
      return 0;
    }
    case WM_SYSCOMMAND: system_command(hWnd, wParam); return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: caption_drag_takes(hWnd, Msg); return 0;
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> g(lock());
      auto w = find(hWnd);
      if (!w) return FALSE;
      const auto* t = reinterpret_cast<LPCWSTR>(lParam);
      w->text = t ? std::u16string(t, winplat::wlen(t)) : std::u16string();
      // Passed on under the same lock, so the text published to other processes cannot fall behind
      // a later change.
      xprocess_window_text(*w);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      if (!buf || wParam == 0) return 0;
      std::lock_guard<std::mutex> g(lock());
      auto w = find(hWnd);
      if (!w) return 0;
      return static_cast<LRESULT>(winplat::wcopy(buf, size_t(wParam), w->text));
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> g(lock());
      auto w = find(hWnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_HELP:
    case WM_CONTEXTMENU: {
      // Help goes up to the parent of a child window (and to the owner of a top-level one);
      // the context menu only up the parents.
      const bool child = (static_cast<DWORD>(GetWindowLongW(hWnd, GWL_STYLE)) & WS_CHILD) != 0;
      HWND up = child ? GetParent(hWnd) : (Msg == WM_HELP ? GetWindow(hWnd, GW_OWNER) : nullptr);
      return up ? SendMessageW(up, Msg, Msg == WM_CONTEXTMENU ? wParam : 0, lParam) : 0;
    }
    case WM_RBUTTONUP: {
      // The click arrives in client coordinates while WM_CONTEXTMENU carries screen ones, so the
      // point is converted first.
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ClientToScreen(hWnd, &at);
      SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(at.x, at.y));
      return 0;
    }
    case WM_NCACTIVATE: return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND focus = GetFocus();
        // Focus already inside the window is left alone, so a child that was just focused does not
        // lose it to its top-level window.
        if (focus != hWnd && !IsChild(hWnd, focus)) SetFocus(hWnd);
      }
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // A new size is checked against the window's maximum tracking size.
      auto* p = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!p || (p->flags & SWP_NOSIZE) || !sized_by_min_max(static_cast<DWORD>(GetWindowLongW(hWnd, GWL_STYLE))))
        return 0;
      // Sends a message, so it is called with no lock held. Only the upper bound is applied; the
      // size is edited in place for SetWindowPos to read back.
      const MINMAXINFO mmi = min_max_info(hWnd);
      p->cx = std::min<int>(p->cx, std::max<LONG>(mmi.ptMaxTrackSize.x, 0));
      p->cy = std::min<int>(p->cy, std::max<LONG>(mmi.ptMaxTrackSize.y, 0));
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* p = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!p) return 0;
      RECT c;
      {
        std::lock_guard<std::mutex> g(lock());
        auto w = find(hWnd);
        if (!w) return 0;
        c = w->client;
      }
      // WM_SIZE and WM_MOVE come from here, so a procedure that handles WM_WINDOWPOSCHANGED
      // without passing it on receives neither from a SetWindowPos call.
      if (!(p->flags & SWP_NOSIZE)) send(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
      if (!(p->flags & SWP_NOMOVE)) send(hWnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
      return 0;
    }
    default: return 0;
  }
}

// ---- properties ----------------------------------------------------------------------------

EXTERN_C BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
  if (!lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w) return FALSE;
  // An existing entry of the same name is overwritten. The handle is only stored; nothing here
  // closes it.
  w->props[name_key(lpString)] = hData;
  return TRUE;
}

// Null means either no such property or a stored null; the last error is set only for an invalid
// window.
EXTERN_C HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString) {
  if (!lpString) return nullptr;
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w) return nullptr;
  auto it = w->props.find(name_key(lpString));
  return it == w->props.end() ? nullptr : it->second;
}

// Hands the stored handle back, so the caller can free what it refers to.
EXTERN_C HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString) {
  if (!lpString) return nullptr;
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w) return nullptr;
  auto it = w->props.find(name_key(lpString));
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

// ---- text ----------------------------------------------------------------------------------

EXTERN_C BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  // The text goes through the window's procedure, which may keep it elsewhere or refuse it; its
  // answer is the result.
  if (!checked(hWnd)) return FALSE;
  return static_cast<BOOL>(send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)));
}

// Another process's window is not sent WM_GETTEXT: its title bar's text is read from the
// window list, so that a process that does not answer cannot stop the caller; a window without
// a title bar reads as empty.
EXTERN_C int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  // Emptied first, so a caller that ignores the result still reads a terminated string after a
  // failure.
  if (lpString && nMaxCount > 0) lpString[0] = 0;
  std::u16string foreign;
  if (xprocess_window_caption(hWnd, &foreign)) {
    if (!lpString || nMaxCount <= 0) return 0;
    return static_cast<int>(winplat::wcopy(lpString, size_t(nMaxCount), foreign));
  }
  if (!checked(hWnd)) return 0;
  if (!lpString || nMaxCount <= 0) return 0;
  return static_cast<int>(send(hWnd, WM_GETTEXT, WPARAM(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

// Takes the same two ways as GetWindowTextW: the caption for another process's window, a message
// for one of our own.
EXTERN_C int WINAPI GetWindowTextLengthW(HWND hWnd) {
  std::u16string foreign;
  if (xprocess_window_caption(hWnd, &foreign)) return static_cast<int>(foreign.size());
  if (!checked(hWnd)) return 0;
  return static_cast<int>(send(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- showing, enabling, places -------------------------------------------------------------


EXTERN_C BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  // Works in stages with messages in between: announce the change, let the procedure alter it,
  // work out the client area, commit, then report. The lock is dropped for each message, so the
  // window is looked up again afterwards.
  auto w = checked(hWnd);
  if (!w) return FALSE;
  if (hWndInsertAfter == hWnd) uFlags |= SWP_NOZORDER;  // beneath itself: where it is
  WINDOWPOS pos{hWnd, (uFlags & SWP_NOZORDER) ? nullptr : hWndInsertAfter, X, Y, cx, cy, uFlags};
  bool was_visible;
  {
    std::lock_guard<std::mutex> g(lock());
    was_visible = w->style & WS_VISIBLE;
    // Parts that are not to change are filled with the current values, so handlers read a complete
    // position whatever the flags.
    if (uFlags & SWP_NOMOVE) {
      pos.x = w->rect.left;
      pos.y = w->rect.top;
    }
    if (uFlags & SWP_NOSIZE) {
      pos.cx = w->rect.right - w->rect.left;
      pos.cy = w->rect.bottom - w->rect.top;
    }
    // Show and hide flags survive only if they change something, so handlers are not told of a
    // showing that does not happen.
    const bool showing = (uFlags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
    const bool hiding = (uFlags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE);
    if (!showing) pos.flags &= ~SWP_SHOWWINDOW;
    if (!hiding) pos.flags &= ~SWP_HIDEWINDOW;
  }
  if (!(uFlags & SWP_NOSENDCHANGING)) send(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // Checked after the message, since the handler may have written a negative size.
  if (pos.cx < 0) pos.cx = 0;
  if (pos.cy < 0) pos.cy = 0;
  RECT r{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  bool sized;
  {
    std::lock_guard<std::mutex> g(lock());
    if (!find(hWnd)) return FALSE;
    sized = r.right - r.left != w->rect.right - w->rect.left || r.bottom - r.top != w->rect.bottom - w->rect.top;
    // The flags reported at the end follow what really changed. A window moved from 10,10 to 20,10
    // at the same size gains SWP_NOSIZE, so the default procedure sends WM_MOVE but no WM_SIZE.
    if (!sized && r.left == w->rect.left && r.top == w->rect.top) pos.flags |= SWP_NOMOVE | SWP_NOSIZE;
    else if (!sized) pos.flags |= SWP_NOSIZE;
    else if (r.left == w->rect.left && r.top == w->rect.top) pos.flags |= SWP_NOMOVE;
    if ((pos.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      invalidate_all(*w);
    }
    if (pos.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  }
  RECT client = r;
  if (sized || (uFlags & SWP_FRAMECHANGED)) {
    send(hWnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  } else {
    // With an unchanged size the client area just travels along, which keeps whatever frame the
    // procedure chose earlier without asking it again.
    std::lock_guard<std::mutex> g(lock());
    client = w->client;
    client.left += r.left - w->rect.left;
    client.right += r.left - w->rect.left;
    client.top += r.top - w->rect.top;
    client.bottom += r.top - w->rect.top;
  }
  {
    std::lock_guard<std::mutex> g(lock());
    // The window may have been destroyed while it answered WM_NCCALCSIZE.
    if (!find(hWnd)) return FALSE;
    const RECT old = w->rect;
    w->rect = r;
    w->client = client;
    // The restacking uses the position as the handler left it, and takes place only if the flags
    // still allow it.
    const bool reordered = !(pos.flags & SWP_NOZORDER) && reorder(*w, pos.hwndInsertAfter);
    if (!(uFlags & SWP_NOREDRAW)) {
      // A child draws on its top-level window's surface, so a moved one is painted anew and
      // what it leaves is painted by what lies beneath; a top-level window's surface moves with
      // it and is remade only when sized.
      const bool visible = w->style & WS_VISIBLE;
      const bool placed = !EqualRect(&old, &r);
      if (w->parent && (w->style & WS_CHILD)) {
        // Uncovers the old place when the child was hidden or moved; the new rectangle is passed
        // along if it is still visible.
        if (was_visible && (!visible || placed)) uncover(w->parent, old, visible ? &r : nullptr);
        if (visible && (placed || reordered)) invalidate_all(*w);
        // Moved down, it is covered anew where siblings now above it lie over it.
        if (visible && reordered) uncover(w->parent, r, nullptr);
      } else if (visible && sized) {
        invalidate_all(*w);
      }
    }
  }
  send(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

EXTERN_C BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The result is whether the window was visible before, not whether the call worked. Every command
// but SW_HIDE makes the window visible.
EXTERN_C BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  auto w = checked(hWnd);
  if (!w) return FALSE;
  bool was_visible, child;
  {
    std::lock_guard<std::mutex> g(lock());
    was_visible = w->style & WS_VISIBLE;
    child = w->style & WS_CHILD;
    // The minimised state (WS_MINIMIZE): set by the minimising commands, cleared by those that
    // show the window restored or maximised; the others keep the window as it is.
    if (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_SHOWMINNOACTIVE ||
        nCmdShow == SW_FORCEMINIMIZE)
      w->style |= WS_MINIMIZE;
    else if (nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWMAXIMIZED)
      w->style &= ~WS_MINIMIZE;
  }
  const bool show = nCmdShow != SW_HIDE;
  const bool activate_it = !child && (nCmdShow == SW_SHOW || nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_RESTORE ||
                                      nCmdShow == SW_SHOWDEFAULT || nCmdShow == SW_SHOWMAXIMIZED);
  // No change of visibility, so no messages about it; a command that activates still does so for a
  // window already shown.
  if (show == was_visible) {
    if (show && activate_it) activate(hWnd);
    return was_visible;
  }
  send(hWnd, WM_SHOWWINDOW, show, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window.
  if (!IsWindow(hWnd)) return was_visible;
  WINDOWPOS pos{hWnd, nullptr, 0, 0, 0, 0,
                UINT(SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW))};
  {
    std::lock_guard<std::mutex> g(lock());
    pos.x = w->rect.left;
    pos.y = w->rect.top;
    pos.cx = w->rect.right - w->rect.left;
    pos.cy = w->rect.bottom - w->rect.top;
  }
  send(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  {
    std::lock_guard<std::mutex> g(lock());
    if (show && !(w->style & WS_VISIBLE)) invalidate_all(*w);
    // Worked out before the visible bit is cleared on the next lines, as it depends on the old
    // value.
    const bool hidden_child = !show && (w->style & WS_VISIBLE) && w->parent && (w->style & WS_CHILD);
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    if (hidden_child) uncover(w->parent, w->rect, nullptr);
  }
  if (show && activate_it) activate(hWnd);
  if (!show) {
    bool active;
    {
      std::lock_guard<std::mutex> g(lock());
      active = my_queue().active == hWnd;
    }
    // Hiding the active window leaves the thread with none; no other window is chosen in its
    // place.
    if (active) activate(nullptr);
  }
  send(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return was_visible;
}

EXTERN_C BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  auto w = checked(hWnd);
  if (!w) return FALSE;
  bool was_disabled;
  {
    std::lock_guard<std::mutex> g(lock());
    was_disabled = w->style & WS_DISABLED;
    // Goes on only when something changes. Enabling needs a disabled window (true and true),
    // disabling an enabled one (false and false); unequal values mean it already is as asked.
    if (bool(bEnable) != was_disabled) return was_disabled;
    if (bEnable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  // Outside the locked block, because both focus functions take the lock. A disabled window must
  // not keep the keyboard, and SetFocus would refuse to give it back.
  if (!bEnable && GetFocus() == hWnd) SetFocus(nullptr);
  send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return was_disabled;
}

// Also false when a parent on the way up is missing, which leaves the rectangle as it was.
EXTERN_C BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w) return FALSE;
  return screen_rect(*w, true, lpRect);
}

EXTERN_C BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hWnd);
  if (!w) return FALSE;
  *lpRect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

// Converts through the screen in one step; a null window stands for the screen, so either side may
// be left out. Both sides are resolved before the first point is touched, so a failure changes
// nothing.
EXTERN_C int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  std::lock_guard<std::mutex> g(lock());
  AxisMap from, to;  // the screen's own: no offset, not mirrored
  for (auto [h, a] : {std::pair<HWND, AxisMap*>{hWndFrom, &from}, {hWndTo, &to}}) {
    if (!h) continue;
    auto w = find(h);
    if (!w || !axis_of(*w, false, a)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  // x_to = (from.origin + from.sign * x - to.origin) * to.sign: a shift, negated when exactly
  // one of the two is mirrored.
  const bool negate = from.sign != to.sign;
  // From a mirrored area with origin 299 to the screen, dx is 299 times -1, or -299. Point 0 then
  // gives -(0 - 299) = 299, and point 10 gives 289.
  const int dx = (from.origin - to.origin) * from.sign, dy = from.top - to.top;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) {
    lpPoints[i].x = negate ? -(lpPoints[i].x + dx) : lpPoints[i].x + dx;
    lpPoints[i].y += dy;
  }
  // Two points across a mirror are taken for a rectangle: its left and right trade places so
  // that left stays the smaller, and it covers the mirror images of its pixels.
  if (negate && lpPoints && cPoints == 2) {
    // A rectangle from 10 to 20 in that area maps to 289 and 279. Swapped and moved by one it runs
    // from 280 to 290, covering pixels 280 to 289, the images of 19 down to 10.
    std::swap(lpPoints[0].x, lpPoints[1].x);
    ++lpPoints[0].x;
    ++lpPoints[1].x;
  }
  // A returned shift of 0 is legitimate, so clearing the error lets callers tell it from a
  // failure.
  SetLastError(0);
  return MAKELONG(LOWORD(dx), LOWORD(dy));
}

EXTERN_C HWND WINAPI ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find_checked(hwnd);
  if (!w) return nullptr;
  // The point is in the parent's client coordinates, where its children's rectangles are kept
  // (mirrored with it).
  const RECT c{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  if (!PtInRect(&c, pt)) return nullptr;
  // Goes from the top of the z-order down, so the uppermost child that passes the filters wins.
  // Grandchildren are not searched; the parent itself is the answer when no child matches.
  for (HWND h : w->children) {
    auto k = find(h);
    if (!k || !PtInRect(&k->rect, pt)) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(k->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (k->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (k->exstyle & WS_EX_TRANSPARENT)) continue;
    return h;
  }
  return hwnd;
}

EXTERN_C HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
  return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL);
}

// Accepts the right-to-left bit alone or 0. It affects windows made afterwards with neither parent
// nor owner; existing ones keep their layout.
EXTERN_C BOOL WINAPI SetProcessDefaultLayout(DWORD dwDefaultLayout) {
  if (dwDefaultLayout & ~static_cast<DWORD>(LAYOUT_RTL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  process_layout = dwDefaultLayout;
  return TRUE;
}

EXTERN_C BOOL WINAPI GetProcessDefaultLayout(DWORD* pdwDefaultLayout) {
  if (!pdwDefaultLayout) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  *pdwDefaultLayout = process_layout;
  return TRUE;
}

// The handle is checked beforehand because the result of MapWindowPoints cannot tell a shift of 0
// from a failure.
EXTERN_C BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  if (!lpPoint || !checked(hWnd)) return FALSE;
  MapWindowPoints(hWnd, nullptr, lpPoint, 1);
  return TRUE;
}

EXTERN_C BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  if (!lpPoint || !checked(hWnd)) return FALSE;
  MapWindowPoints(nullptr, hWnd, lpPoint, 1);
  return TRUE;
}

// Reverses client_from: with a border of 8 and a caption of 23, a client area at 8,31 to 192,92
// grows back to 0,0 to 200,100. The scroll bars that WM_NCCALCSIZE takes off are not added.
EXTERN_C BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL, DWORD dwExStyle) {
  if (!lpRect) return FALSE;
  int b, c;
  frame_of(dwStyle, dwExStyle, &b, &c);
  lpRect->left -= b;
  lpRect->right += b;
  lpRect->top -= b + c;
  lpRect->bottom += b;
  return TRUE;
}

// ---- focus ---------------------------------------------------------------------------------

EXTERN_C HWND WINAPI SetFocus(HWND hWnd) {
  HWND prev, top = nullptr;
  bool need_activate = false;
  {
    std::lock_guard<std::mutex> g(lock());
    Queue& q = my_queue();
    prev = q.focus;
    if (hWnd) {
      auto w = find(hWnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // Refused without an error: focus goes only to an enabled window of the calling thread.
      if (w->thread != GetCurrentThreadId() || (w->style & WS_DISABLED)) return nullptr;
      // Already focused, so no hook is asked and no message is sent.
      if (prev == hWnd) return prev;
    }
  }
  if (cbt_hook(HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hWnd), reinterpret_cast<LPARAM>(prev))) return nullptr;
  {
    std::lock_guard<std::mutex> g(lock());
    Queue& q = my_queue();
    if (hWnd) {
      if (!find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      top = top_ancestor(hWnd);
      need_activate = top && q.active != top;
    }
    // Read again, since the hook ran unlocked and may have moved the focus itself.
    prev = q.focus;
    // Stored before activation on purpose: the default WM_ACTIVATE handling then finds the focus
    // inside the window and does not pull it up to the top-level one.
    q.focus = hWnd;
  }
  if (need_activate) activate(top);
  if (prev && IsWindow(prev)) send(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // The handlers that ran before this may have destroyed the window or moved the focus on; it is
  // then not told of a focus it no longer has.
  if (hWnd && IsWindow(hWnd) && GetFocus() == hWnd) send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
  return prev;
}

// A child's handle activates its top-level window. The result is the window active before, even if
// a hook refuses the change.
EXTERN_C HWND WINAPI SetActiveWindow(HWND hWnd) {
  HWND top = nullptr, prev = nullptr;
  {
    std::lock_guard<std::mutex> g(lock());
    if (!find(hWnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    top = top_ancestor(hWnd);
    prev = my_queue().active;
  }
  activate(top);
  return prev;
}

// Focus is kept per thread, so this is null while a window of another thread has it.
EXTERN_C HWND WINAPI GetFocus(void) {
  std::lock_guard<std::mutex> g(lock());
  return my_queue().focus;
}

EXTERN_C HWND WINAPI GetActiveWindow(void) {
  std::lock_guard<std::mutex> g(lock());
  return my_queue().active;
}

// ---- The system menu's Close item ---------------------------------------------------------------

EXTERN_C HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find(hWnd);
  // Only a window that is not a child and has the system menu style has such a menu.
  if (!w || (w->style & WS_CHILD) || !(w->style & WS_SYSMENU)) return nullptr;
  if (bRevert) {
    w->close_state = MF_ENABLED;
    return nullptr;
  }
  // The window's own handle serves as the menu's, so EnableMenuItem and GetMenuState can turn it
  // back into the window; there is no separate menu object to free.
  return reinterpret_cast<HMENU>(hWnd);
}

// Handles just the Close item, named by command and not by position; all else answers -1. The
// result is the previous state, where 0 means enabled.
EXTERN_C BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find(reinterpret_cast<HWND>(hMenu));
  if (!w || (uEnable & MF_BYPOSITION) || uIDEnableItem != SC_CLOSE) return -1;
  const UINT previous = w->close_state;
  w->close_state = uEnable & (MF_GRAYED | MF_DISABLED);
  return static_cast<BOOL>(previous);
}

EXTERN_C UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  std::lock_guard<std::mutex> g(lock());
  auto w = find(reinterpret_cast<HWND>(hMenu));
  if (!w || (uFlags & MF_BYPOSITION) || uId != SC_CLOSE) return static_cast<UINT>(-1);
  return w->close_state;
}

// Checks the flag and accepts both values; nothing is stored, so no later message is affected.
EXTERN_C BOOL WINAPI ChangeWindowMessageFilter(UINT, DWORD dwFlag) {
  if (dwFlag != MSGFLT_ADD && dwFlag != MSGFLT_REMOVE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Ties a record to the window's life: remove_window hands it to the release function once the
// window is gone from the table. For an unknown window nothing is kept and release is not called,
// so the record stays with the caller.
void winplat::keep_with_window(HWND window, void* record, void (*release)(void*)) {
  std::lock_guard<std::mutex> g(lock());
  if (auto w = find(window)) w->kept.emplace_back(record, release);
}

// Unties the record without releasing it, so the caller is responsible for it again. If it was
// kept more than once, all its entries go; a window already gone is ignored.
void winplat::let_go_with_window(HWND window, void* record) {
  std::lock_guard<std::mutex> g(lock());
  if (auto w = find(window))
    w->kept.erase(std::remove_if(w->kept.begin(), w->kept.end(), [&](const auto& k) { return k.first == record; }),
                  w->kept.end());
}
