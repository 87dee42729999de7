// The window manager's state, shared by the files of user32. Everything here is guarded by
// winplat::wait_mutex(), so that waits for messages follow the platform clock; no lock is held
// while a window procedure runs.
#pragma once

#include <windows.h>
#include <winplat/handles.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace user32 {

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  WNDCLASSEXW wc{};
};

// A region the window manager owns: deleted with its window.
struct OwnedRegion {
  HRGN h = nullptr;
  OwnedRegion() = default;
  OwnedRegion(const OwnedRegion&) = delete;
  OwnedRegion& operator=(const OwnedRegion&) = delete;
  ~OwnedRegion() { reset(); }
  void reset(HRGN r = nullptr) {
    if (h) DeleteObject(h);
    h = r;
  }
};

struct Window {
  HWND handle = nullptr;
  DWORD thread = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0, exstyle = 0;
  HWND parent = nullptr, owner = nullptr;
  std::vector<HWND> children;  // in z-order, top first
  RECT rect{};                 // window rectangle in the parent's client coordinates (screen for top level)
  RECT client{};               // client rectangle in the same coordinates
  std::u16string text;
  LONG_PTR id = 0, userdata = 0;
  HINSTANCE instance = nullptr;
  std::vector<unsigned char> extra;
  std::map<std::u16string, HANDLE> props;  // names upper-cased; atoms as "#n"
  bool destroying = false;
  bool message_only = false;   // made with HWND_MESSAGE: only a search of the message-only windows finds it
  OwnedRegion update;          // the update region in client coordinates (null: valid; never empty)
  bool erase = false;          // the next BeginPaint sends WM_ERASEBKGND
  bool frame_due = false;      // the next BeginPaint sends WM_NCPAINT
  bool internal_paint = false; // WM_PAINT is due even with nothing invalid
  HBITMAP surface = nullptr;   // top level: the 32-bit surface the window and its children paint on
  UINT close_state = 0;        // the system menu's Close item: MF_ENABLED or MF_GRAYED / MF_DISABLED
  OwnedRegion shape;           // the window region (SetWindowRgn) in its own window coordinates, or null
  // What its procedure keeps behind it (winplat::keep_with_window): freed when the window goes.
  std::vector<std::pair<void*, void (*)(void*)>> kept;
};

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  LRESULT result = 0;
  bool done = false;
  bool failed = false;  // answered by the window manager: the window or its thread went away
  uint64_t sent_at = 0;  // platform clock when queued, for the hung-thread test (0: not kept)
  // What lp points into (another process's copied data), kept until the window procedure returns.
  std::shared_ptr<const void> payload = nullptr;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  uint64_t due;
  TIMERPROC proc;
  bool pending = false;  // a WM_TIMER for it waits in the queue
};

// The thread's mouse tracking (TrackMouseEvent): the window, TME_HOVER / TME_LEAVE still
// pending, and for the hover where the pointer came to rest and when that rest counts.
struct MouseTrack {
  HWND window = nullptr;
  DWORD flags = 0;
  UINT hover_ms = 0;
  POINT origin{};  // screen
  POINT client{};  // the same point in the window's client coordinates
  uint64_t hover_due = 0;
};

struct Queue {
  DWORD thread = 0;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;  // sends from other threads, waiting to run
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  HWND focus = nullptr, active = nullptr;
  HWND capture = nullptr;  // the window that captured the mouse (SetCapture), or null
  MouseTrack track;
  // The sends this thread is running, innermost last: answered for it when it ends inside one.
  std::vector<std::shared_ptr<SentMessage>> running;
  uint64_t last_look = 0;  // platform clock when the thread last looked at its queue
};

struct State {
  std::map<uintptr_t, std::shared_ptr<Window>> windows;
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::map<DWORD, std::shared_ptr<Queue>> queues;
  std::vector<HWND> top_level;  // z-order, top first
  uintptr_t next_handle = 0x10010;
  ATOM next_atom = 0xC000;
  std::map<std::u16string, UINT> registered;
  UINT next_message = 0xC000;
};

// Right-to-left layout (lock held): whether a window is mirrored (WS_EX_LAYOUTRTL), its parent
// when it is a child, and whether its layout runs against its parent's (a top-level window's
// parent being the screen, which is not mirrored). Window and client rectangles are kept in the
// parent's client coordinates, which a mirrored parent counts from its right edge leftwards.
bool mirrored(const Window& w);
std::shared_ptr<Window> parent_of(const Window& w);
bool flipped(const Window& w);
// The window (whole) or client rectangle on the screen; false when a parent is gone.
bool screen_rect(const Window& w, bool whole, RECT* out);
// The one place where the frame's layout turns (no lock held): a point of a window's own
// window coordinates (origin at its top-left corner, or for a mirrored window at its top-right
// corner with x growing leftwards) to the screen, or back. Frames are laid out in these
// coordinates and painted on a window DC mirrored the same way, so a mirrored window's scroll
// bar and caption buttons come out on the left. False for a handle that is no window.
bool window_point(HWND h, POINT* p, bool to_screen);

// What is left of a window once the window manager no longer lists it, released with no lock
// held: its surface, the records its procedure kept, its window scroll bars and its place in
// the list the other processes read.
struct RemovedWindow {
  HWND handle = nullptr;
  HBITMAP surface = nullptr;
  std::vector<std::pair<void*, void (*)(void*)>> kept;
};
// Takes what is left of the window out of it (lock held).
RemovedWindow take_removed(Window& w);
// Releases it (no lock held).
void release_removed(RemovedWindow& r);

// Call with wait_mutex() held.
State& state();
std::shared_ptr<Window> find(HWND h);  // null for a handle that is no live window
// The same, setting ERROR_INVALID_WINDOW_HANDLE when the handle is no live window.
std::shared_ptr<Window> find_checked(HWND h);
Queue& queue_of(DWORD thread);
void wake();

// The window or null with ERROR_INVALID_WINDOW_HANDLE set (takes the lock itself).
std::shared_ptr<Window> checked(HWND h);

// Runs the messages other threads sent to this thread (no lock held on entry).
void run_incoming_sends();
// Answers a request for a window's picture (winplat::kWindowImageRequest) when this process
// writes pictures; false, with nothing done, when it does not. wp is the request's wParam: the
// size to picture a window that has none at.
bool answer_window_image_request(HWND h, UINT msg, WPARAM wp, LRESULT* result);

// xprocess.cpp: windows shared with the other processes of the machine root.
HWND xprocess_new_handle(State& s);            // a handle unique in the root (lock held)
void xprocess_window_created(HWND h);          // lists a new top-level window (no lock held)
void xprocess_window_text(const Window& w);    // its title changed (lock held)
// A foreign window's title as the window list keeps it: empty for a window without a title
// bar. False when h is no window of another live process (no lock held).
bool xprocess_window_caption(HWND h, std::u16string* text);
void xprocess_window_removed(HWND h);          // (no lock held)
bool xprocess_is_foreign(HWND h);              // a live window of another process (no lock held)
DWORD xprocess_thread_process(HWND h, LPDWORD pid);  // a foreign window's thread, or 0
// A send to a foreign window: false with the last error set when it failed or timed out.
bool xprocess_send(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout, DWORD_PTR* result);
LRESULT xprocess_send_message(HWND h, UINT msg, WPARAM wp, LPARAM lp);
BOOL xprocess_post(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// Hooks (hooks.cpp); called without the lock. cbt_hook answers nonzero to prevent the action.
LRESULT cbt_hook(int code, WPARAM wp, LPARAM lp);
// WH_CALLWNDPROC before a sent message reaches its window procedure.
void call_wndproc_hooks(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool from_this_thread);
// What every message GetMessageW/PeekMessageW hand out goes through: the thread's key state
// follows the key messages taken, then WH_GETMESSAGE sees the message.
void message_retrieved(MSG* msg, bool removed);
// paint.cpp: a window that became visible is wholly invalid; the first window of the thread
// that waits for WM_PAINT and passes the filter (both with the lock held).
void invalidate_all(Window& w);
// What a visible child leaves uncovered when it moves, sizes or hides: the part of its old
// window rectangle (in the parent's client coordinates) outside `now` (null: all of it) is
// invalidated in the parent and the siblings beneath (lock held).
void uncover(HWND parent, const RECT& old_rect, const RECT* now);
// The pointer moved to a screen point: leave and hover tracking of every thread follow it (no
// lock held). A due hover is taken like a timer (lock held): true with the message filled in.
void pointer_moved(POINT screen);
bool hover_due(Queue& q, HWND filter, bool (*wanted)(HWND, HWND), bool remove, MSG* out);
// Whether a screen point lies inside a window's shape (true for a window without one; no lock held).
bool shape_contains(HWND h, POINT screen);
HWND paint_due(DWORD thread, HWND filter, bool (*wanted)(HWND, HWND));
// DefWindowProcW's answer to the painting and control colour messages; false for the others.
bool default_paint(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
// pointer.cpp: DefWindowProcW's answer to WM_SETCURSOR (the parent first, then the class cursor
// in the client area and the arrow or a sizing cursor in the frame).
LRESULT default_set_cursor(HWND h, WPARAM wp, LPARAM lp);
// ctlpaint.cpp: WM_PAINT of the standard control frames.
void paint_frame(HWND h);
// The client rectangle in the window's own window coordinates (see window_point; no lock held).
RECT client_in_window(HWND h);
// scrollbar.cpp: the bars of a window in its frame (WS_HSCROLL, WS_VSCROLL); no lock held.
void paint_window_bars(HWND h, HDC window_dc);          // window coordinates
LRESULT window_bar_hit(HWND h, POINT screen);           // HTVSCROLL, HTHSCROLL or HTNOWHERE
void window_bar_click(HWND h, int bar, POINT screen);   // a press on the bar (WM_NCLBUTTONDOWN)
bool window_bar_point(HWND h, int bar, int code, int pos, POINT* screen);  // for the test user
void forget_window_bars(HWND h);                        // the window is gone
// nonclient.cpp: the frame. The frame's width on each side (client edge included) and the
// caption's height for a style; whether a style has a frame to draw.
void frame_of(DWORD style, DWORD exstyle, int* border, int* caption);
bool has_frame(DWORD style, DWORD exstyle);
// The one layout of a window's frame, in window coordinates (its top-left corner at 0, 0): what
// draws, hit-tests or clicks the frame takes its places from here. Empty rectangles for parts
// the window does not have.
struct NcLayout {
  RECT window{};       // the whole window
  int outer = 0;       // the width of the frame outside the client edge
  RECT client_edge{};  // inside the frame and the caption: the client edge and the client area
  RECT caption{};      // the caption bar (WS_CAPTION)
  RECT close{};        // its close button (WS_SYSMENU)
  RECT help{};         // its help button (WS_EX_CONTEXTHELP)
};
NcLayout nc_layout(HWND h);
// Draws the frame, the client edge, the caption and its buttons; `pushed` is HTCLOSE or HTHELP
// for a button held down, else 0. No lock held.
void paint_nonclient(HWND h, HDC window_dc, UINT pushed = 0);
LRESULT nc_caption_hit(HWND h, POINT screen);  // HTCLOSE, HTHELP, HTCAPTION or HTNOWHERE
void nc_button_down(HWND h, WPARAM hit, POINT screen);  // WM_NCLBUTTONDOWN on a caption button
bool system_command(HWND h, WPARAM wp);  // WM_SYSCOMMAND; false for a command it does not know
// A window moved with the mouse (SC_MOVE, a press on HTCAPTION): the window holds the capture and
// follows the pointer until the button comes up or the capture goes. True when the message
// (WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED) belonged to such a move.
bool caption_drag_takes(HWND h, UINT msg);
// Context-help mode (SC_CONTEXTHELP): true when the message was taken as the click asking for help.
bool help_mode_takes(const MSG& m);
// Drops the hooks of a thread that ended (lock held).
void forget_thread_hooks(DWORD tid);
// Texts in global memory, as the clipboard holds them (CF_UNICODETEXT): a moveable object with
// the text and a null character (null when there is no memory), and the text of one, read up
// to its null character and never beyond its size.
HGLOBAL global_text(const std::u16string& text);
std::u16string text_of_global(HANDLE mem);

}  // namespace user32
