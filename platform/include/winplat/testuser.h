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

// Runs the messages waiting for this thread, each dialog's through IsDialogMessageW.
void pump();

// The actions return false when a person could not take them: the window is missing, hidden
// or disabled, or not of a kind that takes the action. Each one runs the messages it causes.
bool click(HWND button);  // BM_CLICK, as a mouse click; a SS_NOTIFY static gets a mouse click
// WM_CHAR per character; a combo box is typed into through its edit.
bool type(HWND edit, std::u16string_view text, bool replace = false);
bool press_key(UINT vk, bool shift = false);                        // to the window with the focus
bool close(HWND window);                                            // as the title bar's close button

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

// Every MessageBoxW/MessageBoxA call of the process, in order, with the answer it got.
struct MessageBoxRecord {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT flags;
  int answer;
};
std::vector<MessageBoxRecord> message_boxes();
void clear_message_boxes();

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
// dialogs are ended with IDABORT, so that a test never hangs. So are they when a modal loop
// waits idle_timeout_ms with no step left to take.
class ScriptRun {
 public:
  explicit ScriptRun(Script script, DWORD idle_timeout_ms = 10000);
  ~ScriptRun();
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  // Takes the steps outside any modal loop (for modeless dialogs), running the thread's messages,
  // until the script ends; true when every step succeeded.
  bool run();
  bool finished() const;                         // every step taken
  const std::vector<std::string>& errors() const;  // in order; empty while all went well

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace winplat::testuser
