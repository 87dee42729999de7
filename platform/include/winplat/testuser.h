// The test user: a person at the screen, for tests and tools only. It finds windows, clicks,
// types and presses keys as input messages through the same queues and dialog keyboard a person
// would reach, answers message boxes, and runs scripts of such steps inside the modal loops of
// the thread that runs them, so that nested modal dialogs are driven step by step.
//
// All actions act on windows of the calling thread (the thread whose loops run the windows'
// input); waits follow the platform clock (winplat/clock.h).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace winplat::testuser {

// Which window to look for. Every field given must match; empty fields match anything.
struct Query {
  Query() = default;
  Query(std::u16string cls_, std::u16string title_ = {}, int id_ = 0, HWND within_ = nullptr)
      : cls(std::move(cls_)), title(std::move(title_)), id(id_), within(within_) {}
  std::u16string cls;     // class name, compared without regard to case
  std::u16string title;   // window text, exactly
  int id = 0;             // a control's identifier; 0 looks for a top-level window
  HWND within = nullptr;  // for controls: only inside this window
};

// The visible window the query names (the topmost of several), or NULL.
HWND find(const Query& q);
// Waits for it up to timeout_ms on the platform clock, running this thread's messages meanwhile
// as a modeless dialog's loop would. NULL when it did not appear.
HWND wait_for(const Query& q, DWORD timeout_ms = 5000);

// Runs the messages waiting for this thread, each dialog's through IsDialogMessageW, and each
// timer that is due once.
void pump();

// The person's turn in a loop that runs a thread's messages and takes the person's steps when
// none waits. Windows hands a person's input over before paints and timers; a timer that comes
// due again before its loop has once run dry (a repaint slower than its period on a loaded
// machine) keeps the queue from ever being empty, so its second coming counts as the loop's idle
// moment instead, and the timer runs again after the person's turn. The timers of a turn are
// kept in the object itself, never on the heap: a loop's frame may be left for good (a thread
// that ends in a timer's handler), and then owns nothing; a turn with more timers than it keeps
// comes to its idle moment at the first one past them.
class MessageTurns {
 public:
  // Takes the next message (PM_REMOVE) into *msg; false when none waits, or when only a timer
  // that ran since the last turn does (then timer_again() is true).
  bool next(MSG* msg);
  bool timer_again() const { return again_; }
  // The loop's idle moment has come: the timers run again from here on.
  void turn_taken();

 private:
  static constexpr size_t kTimers = 32;
  std::pair<HWND, WPARAM> timers_[kTimers] = {};
  size_t count_ = 0;
  bool again_ = false;
};

// The actions return false when a person could not take them: the window is missing, hidden
// or disabled, or not of a kind that takes the action. Each one runs the messages it causes.
bool click(HWND button);  // BM_CLICK, as a mouse click; a SS_NOTIFY static gets a mouse click
bool right_click(HWND window);  // the right button pressed and let go over the window's centre
// WM_CHAR per character; a combo box is typed into through its edit.
bool type(HWND edit, std::u16string_view text, bool replace = false);
bool press_key(UINT vk, bool shift = false);                        // to the window with the focus
bool close(HWND window);                                            // as the title bar's close button
bool press_ctrl_key(UINT vk);  // the key with Ctrl held (Ctrl+C is press_ctrl_key('C'))
// Copies text to the clipboard from another program, then presses Ctrl+V in the edit.
bool paste(HWND edit, std::u16string_view text);
// The clipboard's text (CF_UNICODETEXT); empty when it holds none.
std::u16string clipboard_text();

// The mouse moved over the screen as a person drags: the pointer goes to a screen point and the
// press, move or release goes where Windows sends it: to the window that captured the mouse
// (in its client coordinates, wherever the pointer is), else to the window under the pointer
// (WindowFromPoint), which first gets WM_SETCURSOR with its hit-test code and the mouse message;
// outside a client area the non-client message goes. A move while the left button is held
// carries MK_LBUTTON. False when no window takes it.
bool mouse_press(POINT screen);
bool mouse_move(POINT screen);
bool mouse_release(POINT screen);

// What a person reads: a window's text, and a button's check state (BST_*; -1 for no button).
std::u16string text(HWND window);
int check_state(HWND button);

// Choosing an item of a combo box or list and moving a slider belong to the controls; a control
// class brings a driver for them. The list box, the combo box (its list opened with its button,
// scrolled to the item and clicked) and the scroll bar (move_slider drags its thumb) have theirs.
class ControlDriver {
 public:
  virtual ~ControlDriver() = default;
  virtual bool pick_text(HWND control, std::u16string_view item) { (void)control, (void)item; return false; }
  virtual bool pick_index(HWND control, int index) { (void)control, (void)index; return false; }
  virtual bool set_position(HWND control, int position) { (void)control, (void)position; return false; }
};
// Registers the driver of a window class (by name, without regard to case); null removes it.
void register_control_driver(std::u16string class_name, ControlDriver* driver);
bool pick(HWND control, std::u16string_view item_text);
bool pick(HWND control, int index);
bool move_slider(HWND control, int position);
// A click on a scroll bar control's arrow (SB_LINEUP, SB_LINEDOWN) or page area (SB_PAGEUP,
// SB_PAGEDOWN); what the parent does with the WM_HSCROLL / WM_VSCROLL is its own.
bool scroll(HWND bar, int code);
// The same on a window's own bar (SB_HORZ, SB_VERT) in its frame; and a drag of that bar's
// thumb to a position. The window gets WM_HSCROLL / WM_VSCROLL and sets the position itself.
bool scroll_window(HWND window, int bar, int code);
bool drag_window_thumb(HWND window, int bar, int position);

// The common controls, driven with the mouse and keys as a person would (mouse messages at the
// places a person sees: the thumb, an arrow, a row). A trackbar, an up-down control and a list
// view are also driven by move_slider and pick through their class drivers.
// Drags a trackbar's thumb towards the position, then finishes with the arrow keys; true when
// the trackbar ends at the position.
bool drag_slider(HWND trackbar, int position);
// Gives the trackbar the focus and presses a key (VK_LEFT, VK_NEXT, VK_HOME, ...) times times.
bool step_slider(HWND trackbar, UINT vk, int times = 1);
// Clicks an up-down control's up (or right) arrow, or its down (or left) one.
bool click_updown(HWND updown, bool up);
// Clicks (or double-clicks) a list view row on the given column, scrolling it into view first.
bool click_row(HWND listview, int row, int column = 0, bool double_click = false);
// Rests the pointer on a window (at a client point, its centre by default) until a tooltip
// shows or timeout_ms pass; returns the text shown, empty when none showed.
std::u16string hover(HWND window, DWORD timeout_ms = 3000);
std::u16string hover(HWND window, POINT at, DWORD timeout_ms = 3000);
// The text a tooltip shows now: of the given tooltip, or of any visible one; empty when none.
std::u16string shown_tooltip(HWND tooltip = nullptr);

// The hooks of a kind (WH_GETMESSAGE, ...) that act on this thread: its own and those of every
// thread, not removed.
int installed_hooks(int kind);

// Every MessageBoxW/MessageBoxA call of the process, in order, with the answer it got.
struct MessageBoxRecord {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT flags;
  int answer;
  DWORD layout;      // LAYOUT_RTL: the box is mirrored (MB_RTLREADING or a right-to-left process)
  UINT text_format;  // its text's DT_ flags as seen: DT_RIGHT, DT_RTLREADING
};
std::vector<MessageBoxRecord> message_boxes();
void clear_message_boxes();

// What a person sees of each message box: its window, as wide and tall as its text and buttons
// need within the work area, given to `look` while the box stands, before it is answered (for
// pictures and layout checks); an empty function stops. The window is never shown; its text is
// the static kMessageBoxText, its icon the static kMessageBoxIcon, its buttons have their answers
// (IDOK, ...) as identifiers. The look runs on the thread that called MessageBoxW.
inline constexpr int kMessageBoxText = 0xFFFF;
inline constexpr int kMessageBoxIcon = 0x0014;
void look_at_message_boxes(std::function<void(HWND box)> look);

// Steps taken in order. A step that names a control by id looks inside the top-level window
// of the current window (the one the last wait_for found), child dialogs included.
class Script {
 public:
  // Waits for a window (top-level for id 0, else a control inside the current top-level
  // window), which then becomes the current window.
  Script& wait_for(Query q, DWORD timeout_ms = 5000);
  Script& click(int id);
  Script& type(int id, std::u16string text, bool replace = false);
  Script& press_key(UINT vk, bool shift = false);
  Script& close();
  // Answers the next message box with one of its buttons (IDOK, IDYES, ...).
  Script& answer_message_box(int button, DWORD timeout_ms = 5000);
  Script& expect_text(int id, std::u16string text);
  Script& expect_check(int id, int state);
  Script& pick(int id, std::u16string item_text);
  Script& pick(int id, int index);
  Script& move_slider(int id, int position);
  // The next file dialog (GetOpenFileNameW, GetSaveFileNameW) gets this file; an empty name
  // cancels it. Given before the step that opens the dialog.
  Script& answer_file_dialog(std::u16string path);
  // The next folder browser (SHBrowseForFolderW) gets this folder; an empty path cancels it.
  Script& answer_folder_dialog(std::u16string path);
  Script& scroll(int id, int code);
  // Any other step: it gets the current window and returns false when it failed.
  Script& then(std::string what, std::function<bool(HWND current)> step);

  struct Step;

 private:
  friend class ScriptRun;
  std::vector<std::shared_ptr<Step>> steps_;
};

// Runs a script on this thread. While the object lives, the thread's modal loops (DialogBox*)
// take its steps whenever they have nothing else to do, and its message boxes take their
// answers from it. A step that fails ends the script: its error is kept and the thread's modal
// dialogs are ended with kScriptFailed, so that a test never hangs. So are they when a modal loop
// waits idle_timeout_ms with no step left to take.
// What a modal dialog ended by a failed script returns: no button's identifier, not -1 (a dialog
// that could not be made), and none of a property sheet's answers (0, 1, ID_PSRESTARTWINDOWS,
// ID_PSREBOOTSYSTEM), so that the failure cannot pass for a person's choice.
constexpr INT_PTR kScriptFailed = -2;

class ScriptRun {
 public:
  explicit ScriptRun(Script script, DWORD idle_timeout_ms = 10000);
  ~ScriptRun();
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  // Takes the steps outside any modal loop (for modeless dialogs), running the thread's messages,
  // until the script ends; true when every step succeeded.
  bool run();
  // Takes the next step outside any modal loop if it can be taken now, without running the
  // thread's messages (for a program whose own loop runs them between steps); false when none
  // was taken: the script ended or failed, or its next step still waits.
  bool step();
  bool finished() const;                         // every step taken
  const std::vector<std::string>& errors() const;  // in order; empty while all went well

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// ---- common dialogs and help (answered without a screen) -------------------------------------

// Every file dialog of the process, in order, with what it was answered.
struct FileDialogRecord {
  HWND owner = nullptr;
  bool save = false;               // GetSaveFileNameW
  std::u16string title;            // lpstrTitle, or empty
  std::u16string initial_dir;      // lpstrInitialDir, or empty
  std::vector<std::u16string> filter;  // the filter's strings, description and pattern in turn
  DWORD flags = 0;
  bool cancelled = true;
  std::u16string answer;           // the file chosen (a whole path), when not cancelled
};
// Queues the answer for the next file dialog of the process (first in, first out): a file name
// (a name without a folder is taken in the dialog's initial folder), or empty to cancel. A dialog
// with no answer waiting is cancelled, as a person closing it would.
void answer_file_dialog(std::u16string path);
std::vector<FileDialogRecord> file_dialogs();
void clear_file_dialogs();
// For comdlg32: records a file dialog (owner, save, title, initial_dir, filter, flags filled in)
// and gives it the answer waiting; false when it is cancelled.
bool take_file_dialog(FileDialogRecord* dialog);

// Every folder browser of the process, in order, with what it was answered.
struct FolderDialogRecord {
  HWND owner = nullptr;
  HWND browser = nullptr;        // the browser's window, gone once it returned
  std::u16string title;          // lpszTitle, or empty
  std::u16string root;           // the folder of pidlRoot, or empty for the desktop
  UINT flags = 0;                // BIF_*
  std::u16string selection;      // the folder BFFM_SETSELECTIONW chose before the answer, or empty
  bool cancelled = true;
  std::u16string answer;         // the folder chosen, when not cancelled
};
// Queues the folder a person picks in the next folder browser (first in, first out); empty
// cancels it, as does a browser with no answer waiting. The browser shows only folders that
// exist, and with BIF_BROWSEFORCOMPUTER only computers: its OK button stays grey for a folder,
// so such an answer can only cancel.
void answer_folder_dialog(std::u16string path);
std::vector<FolderDialogRecord> folder_dialogs();
void clear_folder_dialogs();
// For shell32: records a browser (every field but cancelled and answer filled in) and gives it
// the answer waiting, checked as the browser would; false when it is cancelled.
bool take_folder_dialog(FolderDialogRecord* dialog);

// Every HtmlHelpW call of the process, in order.
struct HelpRecord {
  HWND caller = nullptr;
  std::u16string file;  // pszFile as given
  UINT command = 0;     // HH_*
  DWORD_PTR data = 0;   // dwData (a context number; for HH_DISPLAY_TOPIC 0 or a pointer)
  std::u16string topic; // for HH_DISPLAY_TOPIC with a topic name, the name
};
std::vector<HelpRecord> help_requests();
void clear_help_requests();
void record_help(const HelpRecord& request);  // for hhctrl

}  // namespace winplat::testuser
