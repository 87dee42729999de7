// Which calls raise which notifications, one table per control: what a program sets raises
// nothing (or only the buddy edit's own EN_CHANGE), what a person does raises what the
// documentation lists, in its order.
#include <windows.h>
#include <commctrl.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recorder.h"

namespace tu = winplat::testuser;
using cctest::recorder;
using Events = std::vector<std::string>;

namespace {

// Drives the common controls with messages and simulated mouse and keyboard input, then compares
// what the parent window logged with an expected sequence of strings. The log is rec_, reached
// through the global recorder pointer, so that pointer has to be set while windows exist and setup
// noise has to be cleared before the action under test. The trackbar, up-down and list view tables
// build a new control for each row, so those rows are independent. The tooltip and progress bar
// tables run against one control, and each row starts from the state the row before it left, so
// their order matters.
class Notifications : public ::testing::Test {
 protected:
  winplat::FreshRoot root_;  // windows are listed in the machine's shared areas
  void SetUp() override {
    // Set before the parent is created, so that anything recorded during creation already has a
    // place to go.
    recorder() = &rec_;
    parent_ = cctest::make_parent();
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    // Destroying a window still sends it messages, so this comes before the recorder pointer is
    // cleared. It also runs when the assertion in SetUp fails, because gtest calls TearDown even
    // then.
    DestroyWindow(parent_);
    recorder() = nullptr;
  }
  cctest::Recorder rec_;
  HWND parent_ = nullptr;
};

std::u16string text_of(HWND h) { return tu::text(h); }

// ---- trackbar --------------------------------------------------------------------------------

struct TrackbarCase {
  const char* what;
  std::function<void(HWND)> act;
  // The complete log in order. An empty list means that the action must raise nothing at all.
  Events want;
  // The position read back with TBM_GETPOS after the action, which started from 50.
  int pos;
};

// Each row starts at 50 in the default range of 0 to 100. Range changes that leave 50 outside pull
// the position to the nearer end: a minimum of 60 gives 60, a maximum of 30 gives 30. The right
// arrow adds the default line of 1 and gives 51, and page up takes off 100 / 5 = 20 and gives 30.
TEST_F(Notifications, Trackbar) {
  const TrackbarCase cases[] = {
      {"TBM_SETPOS", [](HWND t) { SendMessageW(t, TBM_SETPOS, TRUE, 70); }, {}, 70},
      {"TBM_SETPOS beyond the range", [](HWND t) { SendMessageW(t, TBM_SETPOS, TRUE, 150); }, {}, 100},
      {"TBM_SETRANGE", [](HWND t) { SendMessageW(t, TBM_SETRANGE, TRUE, MAKELPARAM(0, 40)); }, {}, 40},
      {"TBM_SETRANGEMIN", [](HWND t) { SendMessageW(t, TBM_SETRANGEMIN, TRUE, 60); }, {}, 60},
      {"TBM_SETRANGEMAX", [](HWND t) { SendMessageW(t, TBM_SETRANGEMAX, TRUE, 30); }, {}, 30},
      {"TBM_SETTICFREQ", [](HWND t) { SendMessageW(t, TBM_SETTICFREQ, 10, 0); }, {}, 50},
      {"TBM_SETPAGESIZE", [](HWND t) { SendMessageW(t, TBM_SETPAGESIZE, 0, 5); }, {}, 50},
      {"TBM_SETLINESIZE", [](HWND t) { SendMessageW(t, TBM_SETLINESIZE, 0, 5); }, {}, 50},
      {"right arrow", [](HWND t) { tu::step_slider(t, VK_RIGHT); }, {"HSCROLL TB_LINEDOWN", "HSCROLL TB_ENDTRACK"}, 51},
      {"left arrow with a line of 5",
       [](HWND t) {
         // Setting the line size raises nothing, so only the key appears in the expected log; 50 -
         // 5 gives 45.
         SendMessageW(t, TBM_SETLINESIZE, 0, 5);
         tu::step_slider(t, VK_LEFT);
       },
       {"HSCROLL TB_LINEUP", "HSCROLL TB_ENDTRACK"},
       45},
      {"page up (a fifth of the range)", [](HWND t) { tu::step_slider(t, VK_PRIOR); }, {"HSCROLL TB_PAGEUP", "HSCROLL TB_ENDTRACK"}, 30},
      {"page down with a page of 7",
       [](HWND t) {
         // An explicit page replaces the default of a fifth of the range: 50 + 7 gives 57, not 70.
         SendMessageW(t, TBM_SETPAGESIZE, 0, 7);
         tu::step_slider(t, VK_NEXT);
       },
       {"HSCROLL TB_PAGEDOWN", "HSCROLL TB_ENDTRACK"},
       57},
      {"home", [](HWND t) { tu::step_slider(t, VK_HOME); }, {"HSCROLL TB_TOP", "HSCROLL TB_ENDTRACK"}, 0},
      {"end", [](HWND t) { tu::step_slider(t, VK_END); }, {"HSCROLL TB_BOTTOM", "HSCROLL TB_ENDTRACK"}, 100},
      {"click right of the thumb",
       [](HWND t) {
         // The thumb stands at the middle, so a point two pixels inside the channel's right end
         // misses it and the click pages instead of dragging: 50 + 20 gives 70. The release
         // belongs to the action, since the press alone would leave the button down.
         RECT ch;
         SendMessageW(t, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&ch));
         SendMessageW(t, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ch.right - 2, (ch.top + ch.bottom) / 2));
         SendMessageW(t, WM_LBUTTONUP, 0, MAKELPARAM(ch.right - 2, (ch.top + ch.bottom) / 2));
       },
       {"HSCROLL TB_PAGEDOWN", "HSCROLL TB_ENDTRACK"},
       70},
  };
  for (const TrackbarCase& c : cases) {
    SCOPED_TRACE(c.what);
    HWND t = cctest::make_child(parent_, TRACKBAR_CLASSW, TBS_AUTOTICKS, 10, 10, 200, 30, 5);
    ASSERT_NE(t, nullptr);
    SendMessageW(t, TBM_SETPOS, FALSE, 50);
    // Drops whatever creation and positioning may have logged, so that the comparison sees the
    // action alone.
    rec_.clear();
    c.act(t);
    EXPECT_EQ(rec_.events, c.want);
    EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), c.pos);
    DestroyWindow(t);
  }
}

// Dragging the thumb tracks, then tells the final position; a vertical bar uses WM_VSCROLL.
TEST_F(Notifications, TrackbarDragAndVertical) {
  HWND t = cctest::make_child(parent_, TRACKBAR_CLASSW, TBS_AUTOTICKS, 10, 10, 200, 30, 5);
  ASSERT_TRUE(tu::drag_slider(t, 80));
  // Guarantees at least one tracking event before the final two, and keeps size() - 2 below from
  // wrapping around, as it is unsigned.
  ASSERT_GE(rec_.events.size(), 3u);
  EXPECT_EQ(rec_.events[rec_.events.size() - 2], "HSCROLL TB_THUMBPOSITION 80");
  EXPECT_EQ(rec_.events.back(), "HSCROLL TB_ENDTRACK");
  // How many tracking steps a drag takes, and at which positions, is left open. rfind with start 0
  // can match only at the beginning, so comparing it with 0 is a prefix test. Writing i + 2 <
  // size() avoids an unsigned subtraction.
  for (size_t i = 0; i + 2 < rec_.events.size(); ++i) EXPECT_EQ(rec_.events[i].rfind("HSCROLL TB_THUMBTRACK", 0), 0u) << rec_.events[i];
  EXPECT_TRUE(tu::move_slider(t, 25));  // through the class's driver
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 25);

  HWND v = cctest::make_child(parent_, TRACKBAR_CLASSW, TBS_VERT, 250, 10, 30, 150, 6);
  // The horizontal bar's events from the drag and the move are still in the shared log and must go
  // first.
  rec_.clear();
  tu::step_slider(v, VK_DOWN);
  EXPECT_EQ(rec_.events, (Events{"VSCROLL TB_LINEDOWN", "VSCROLL TB_ENDTRACK"}));
}

// ---- up-down -------------------------------------------------------------------------------

struct UpDownCase {
  const char* what;
  // Receives the recorder as well, for rows that set a refusal flag or need to clear the log after
  // preparations of their own.
  std::function<void(HWND updown, HWND edit, cctest::Recorder&)> act;
  // UDN_DELTAPOS logs the position before the change and the proposed step, while SB_THUMBPOSITION
  // logs the position after it. An accepted click therefore reads 500 +1, then 501, with EN_CHANGE
  // between them because the buddy's text is rewritten before the scroll message.
  Events want;
  int pos;
  // The buddy's text afterwards. These up-downs lack UDS_NOTHOUSANDS, so 1500 appears as "1,500".
  std::u16string text;
};

// Each row starts at 500 in a range of 0 to 2000. EN_CHANGE comes from the edit whenever its text
// is rewritten, which is why setting a position logs it while narrowing the range to 1000, which
// still holds 500, logs nothing.
TEST_F(Notifications, UpDownWithBuddy) {
  const UpDownCase cases[] = {
      {"UDM_SETPOS32", [](HWND u, HWND, cctest::Recorder&) { SendMessageW(u, UDM_SETPOS32, 0, 1500); }, {"EN_CHANGE"}, 1500, u"1,500"},
      {"UDM_SETPOS", [](HWND u, HWND, cctest::Recorder&) { SendMessageW(u, UDM_SETPOS, 0, MAKELPARAM(7, 0)); }, {"EN_CHANGE"}, 7, u"7"},
      {"UDM_SETPOS32 beyond the range", [](HWND u, HWND, cctest::Recorder&) { SendMessageW(u, UDM_SETPOS32, 0, 9000); },
       {"EN_CHANGE"}, 2000, u"2,000"},
      {"UDM_SETRANGE32", [](HWND u, HWND, cctest::Recorder&) { SendMessageW(u, UDM_SETRANGE32, 0, 1000); }, {}, 500, u"500"},
      {"UDM_SETACCEL",
       [](HWND u, HWND, cctest::Recorder&) {
         UDACCEL a{200, 1};
         SendMessageW(u, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&a));
       },
       {}, 500, u"500"},
      {"click up", [](HWND u, HWND, cctest::Recorder&) { tu::click_updown(u, true); },
       {"UDN_DELTAPOS 500 +1", "EN_CHANGE", "VSCROLL SB_THUMBPOSITION 501", "VSCROLL SB_ENDSCROLL"}, 501, u"501"},
      {"click down", [](HWND u, HWND, cctest::Recorder&) { tu::click_updown(u, false); },
       {"UDN_DELTAPOS 500 -1", "EN_CHANGE", "VSCROLL SB_THUMBPOSITION 499", "VSCROLL SB_ENDSCROLL"}, 499, u"499"},
      {"click up, refused",
       [](HWND u, HWND, cctest::Recorder& r) {
         // With the proposal refused, neither the text nor the position changes, so EN_CHANGE and
         // SB_THUMBPOSITION are absent and only the end of the scroll is told. The flag is put
         // back because the recorder is shared by all rows.
         r.refuse_deltapos = true;
         tu::click_updown(u, true);
         r.refuse_deltapos = false;
       },
       {"UDN_DELTAPOS 500 +1", "VSCROLL SB_ENDSCROLL"}, 500, u"500"},
      {"click up at the upper end",
       [](HWND u, HWND, cctest::Recorder& r) {
         // Moving to the limit rewrites the text and logs an EN_CHANGE of its own, hence the
         // clear. The click still proposes +1, but 2001 lies outside the range, so nothing
         // changes.
         SendMessageW(u, UDM_SETPOS32, 0, 2000);
         r.clear();
         tu::click_updown(u, true);
       },
       {"UDN_DELTAPOS 2000 +1", "VSCROLL SB_ENDSCROLL"}, 2000, u"2,000"},
      {"up arrow key in the buddy",
       [](HWND, HWND e, cctest::Recorder&) {
         // press_key takes no window, so the edit needs the focus first. The up-down reacts
         // through UDS_ARROWKEYS, and unlike a click the key logs no SB_ENDSCROLL.
         SetFocus(e);
         tu::press_key(VK_UP);
       },
       {"UDN_DELTAPOS 500 +1", "EN_CHANGE", "VSCROLL SB_THUMBPOSITION 501"}, 501, u"501"},
      {"typed text, then click up",
       [](HWND u, HWND e, cctest::Recorder&) {
         // The two typed characters give one EN_CHANGE each. The click then starts from the text
         // in the buddy, not from the earlier 500, so it proposes 42 +1 and ends at 43.
         tu::type(e, u"42", true);
         tu::click_updown(u, true);
       },
       {"EN_CHANGE", "EN_CHANGE", "UDN_DELTAPOS 42 +1", "EN_CHANGE", "VSCROLL SB_THUMBPOSITION 43", "VSCROLL SB_ENDSCROLL"}, 43, u"43"},
  };
  for (const UpDownCase& c : cases) {
    SCOPED_TRACE(c.what);
    HWND e = cctest::make_child(parent_, u"Edit", ES_NUMBER, 10, 10, 100, 22, 11);
    HWND u = cctest::make_child(parent_, UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 10, 12);
    ASSERT_NE(u, nullptr);
    // The buddy is attached before the position is set, so that 500 is written into the edit. The
    // range must also come before the position, because 500 would not fit the default range of 100
    // to 0.
    SendMessageW(u, UDM_SETBUDDY, reinterpret_cast<WPARAM>(e), 0);
    SendMessageW(u, UDM_SETRANGE32, 0, 2000);
    SendMessageW(u, UDM_SETPOS32, 0, 500);
    rec_.clear();
    c.act(u, e, rec_);
    EXPECT_EQ(rec_.events, c.want);
    // Starts as TRUE, so the check for FALSE below passes only if the control really wrote its
    // answer.
    BOOL err = TRUE;
    EXPECT_EQ(SendMessageW(u, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&err)), c.pos);
    EXPECT_FALSE(err);
    EXPECT_EQ(text_of(e), c.text);
    // The up-down goes before the edit, so it never holds a buddy that is already destroyed.
    DestroyWindow(u);
    DestroyWindow(e);
  }
}

// Aligned right, the up-down takes the right end of the buddy's place.
TEST_F(Notifications, UpDownAlignsAndFormats) {
  HWND e = cctest::make_child(parent_, u"Edit", 0, 10, 10, 100, 22, 11);
  // UDS_AUTOBUDDY takes the preceding window as buddy, so the edit has to be created first and no
  // UDM_SETBUDDY is sent.
  HWND u = cctest::make_child(parent_, UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS, 0, 0, 16, 10, 12);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(u, UDM_GETBUDDY, 0, 0)), e);  // the window before it
  RECT re, ru;
  GetWindowRect(e, &re);
  GetWindowRect(u, &ru);
  EXPECT_EQ(re.right, ru.left);
  // The pair together still fills the edit's original 100 pixels: the edit shrinks to make room,
  // and the up-down does not extend past its old right edge.
  EXPECT_EQ(ru.right - re.left, 100);
  EXPECT_EQ(ru.bottom - ru.top, 22);
  SendMessageW(u, UDM_SETRANGE32, 0, 5000);
  SendMessageW(u, UDM_SETPOS32, 0, 4321);
  EXPECT_EQ(text_of(e), u"4321");
  // A text that is no number of the range is an error; the position stays.
  SetWindowTextW(e, u"abc");
  // Starts as FALSE, the opposite of the expected answer, so that the check shows the control
  // wrote it.
  BOOL err = FALSE;
  EXPECT_EQ(SendMessageW(u, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&err)), 4321);
  EXPECT_TRUE(err);
  // UDM_GETPOS has no error pointer and reports failure through a nonzero high word, with the
  // position in the low word.
  EXPECT_NE(HIWORD(SendMessageW(u, UDM_GETPOS, 0, 0)), 0);
  // This parses as a number but lies above the upper end of 5000, which counts as an error just as
  // text does.
  SetWindowTextW(e, u"9999");
  SendMessageW(u, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&err));
  EXPECT_TRUE(err);
}

// Without a range the documented default holds, 100 at the lower end and 0 at the upper, so the
// up arrow proposes a negative change; UDS_HORZ reports with WM_HSCROLL.
TEST_F(Notifications, UpDownDefaultRangeAndHorizontal) {
  HWND u = cctest::make_child(parent_, UPDOWN_CLASSW, 0, 10, 10, 16, 24, 12);
  int lo = 0, hi = 0;
  SendMessageW(u, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 100);
  EXPECT_EQ(hi, 0);
  // Both ends are packed into one value, with the upper end 0 in the low word and the lower end
  // 100 in the high word.
  EXPECT_EQ(SendMessageW(u, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
  SendMessageW(u, UDM_SETPOS32, 0, 50);
  rec_.clear();
  tu::click_updown(u, true);
  // Up always moves towards the upper end, which is 0 here, so the step from 50 is -1 and gives
  // 49. There is no buddy, hence no EN_CHANGE.
  EXPECT_EQ(rec_.events, (Events{"UDN_DELTAPOS 50 -1", "VSCROLL SB_THUMBPOSITION 49", "VSCROLL SB_ENDSCROLL"}));
  // UDM_SETRANGE takes the upper end in the low word, the lower in the high word.
  SendMessageW(u, UDM_SETRANGE, 0, 0x00FF0000);
  SendMessageW(u, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  // 0x00FF0000 splits into a low word of 0 and a high word of 0xFF, which is 255.
  EXPECT_EQ(lo, 255);
  EXPECT_EQ(hi, 0);

  HWND hz = cctest::make_child(parent_, UPDOWN_CLASSW, UDS_HORZ | UDS_WRAP, 40, 10, 30, 16, 13);
  SendMessageW(hz, UDM_SETRANGE32, 0, 3);
  SendMessageW(hz, UDM_SETPOS32, 0, 3);
  rec_.clear();
  tu::click_updown(hz, true);  // wraps to the other end
  // The proposal is still the plain step of +1 from 3. Only the resulting position shows the wrap
  // from the end of the range 0 to 3 back to 0.
  EXPECT_EQ(rec_.events, (Events{"UDN_DELTAPOS 3 +1", "HSCROLL SB_THUMBPOSITION 0", "HSCROLL SB_ENDSCROLL"}));
}

// A buddy hooked by both an up-down (for its arrow keys) and a tooltip keeps working as an
// edit when the up-down goes first, and the tooltip still sees its mouse.
TEST_F(Notifications, UpDownAndTooltipShareTheBuddy) {
  HWND e = cctest::make_child(parent_, u"Edit", 0, 10, 10, 100, 22, 11);
  HWND u = cctest::make_child(parent_, UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_AUTOBUDDY, 0, 0, 16, 22, 12);
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 10, 10, parent_, nullptr, nullptr,
                             nullptr);
  // Cuts the wait before a tip appears to one millisecond, so that hovering does not slow the
  // test.
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
  TTTOOLINFOW ti = cctest::control_tool(parent_, e, u"Number of copies");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  // The up-down hooked the edit first and the tooltip came second, so this removes the user of the
  // older hook. Simply restoring the window procedure saved by the up-down would cut the tooltip
  // off.
  DestroyWindow(u);
  rec_.clear();
  ASSERT_TRUE(tu::type(e, u"7", true));
  EXPECT_EQ(text_of(e), u"7");
  EXPECT_EQ(rec_.events, (Events{"EN_CHANGE"}));
  EXPECT_EQ(tu::hover(e), u"Number of copies");
  // A new up-down takes the buddy again, through the hook left in place.
  HWND u2 = cctest::make_child(parent_, UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ARROWKEYS, 0, 0, 16, 22, 13);
  SendMessageW(u2, UDM_SETBUDDY, reinterpret_cast<WPARAM>(e), 0);
  // Replaces the default range of 100 to 0, under which the up key would count downwards. The key
  // press then starts from the typed 7 and gives 8.
  SendMessageW(u2, UDM_SETRANGE32, 0, 10);
  SetFocus(e);
  tu::press_key(VK_UP);
  EXPECT_EQ(text_of(e), u"8");
  DestroyWindow(tip);
}

// ---- tooltips ------------------------------------------------------------------------------

TEST_F(Notifications, Tooltip) {
  HWND tool = cctest::make_child(parent_, u"Static", 0, 10, 10, 120, 20, 21, u"Density");
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent_, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
  // The text the parent hands out when the tip asks with TTN_GETDISPINFOW, which happens as long
  // as the tool is registered with LPSTR_TEXTCALLBACKW.
  rec_.tip_text = u"Darker or lighter print";

  // Rows run in order on the same tip: the hover row leaves it showing so that the TTM_POP row has
  // something to hide, and later rows rely on the tool registered by the first.
  struct Case {
    const char* what;
    std::function<void()> act;
    Events want;
    // The text still on screen after the action, empty when no tip is showing.
    std::u16string shown;
  } cases[] = {
      {"TTM_ADDTOOLW",
       [&] {
         TTTOOLINFOW ti = cctest::control_tool(parent_, tool, LPSTR_TEXTCALLBACKW);
         EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
       },
       {}, u""},
      {"TTM_SETMAXTIPWIDTH", [&] { EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300), -1); }, {}, u""},
      {"TTM_ACTIVATE", [&] { SendMessageW(tip, TTM_ACTIVATE, TRUE, 0); }, {}, u""},
      {"hover", [&] { EXPECT_EQ(tu::hover(tool), rec_.tip_text); }, {"TTN_GETDISPINFOW", "TTN_SHOW"}, u"Darker or lighter print"},
      {"TTM_POP", [&] { SendMessageW(tip, TTM_POP, 0, 0); }, {"TTN_POP"}, u""},
      {"hover while deactivated",
       [&] {
         SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
         EXPECT_EQ(tu::hover(tool, 300), u"");
         // Switched on again because the next row hovers and expects a tip.
         SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
       },
       {}, u""},
      {"hover again asks afresh",
       [&] {
         // A text different from the first one shows that the tip asks its parent at each showing
         // and does not reuse the earlier answer.
         rec_.tip_text = u"Toner saving is on";
         tu::hover(tool);
       },
       {"TTN_GETDISPINFOW", "TTN_SHOW"}, u"Toner saving is on"},
      {"TTM_ACTIVATE FALSE hides", [&] { SendMessageW(tip, TTM_ACTIVATE, FALSE, 0); }, {"TTN_POP"}, u""},
      {"a fixed text instead of the callback",
       [&] {
         // The row before left the tip deactivated.
         SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
         TTTOOLINFOW ti{};
         ti.cbSize = sizeof ti;
         ti.hwnd = parent_;
         // A tool is found by its hwnd and uId together, so both must equal the registered pair;
         // here uId carries the control's window handle. With a fixed text in place of the
         // callback, the next showing logs TTN_SHOW without TTN_GETDISPINFOW.
         ti.uId = reinterpret_cast<UINT_PTR>(tool);
         ti.lpszText = const_cast<LPWSTR>(u"Fixed text");
         SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
         tu::hover(tool);
       },
       {"TTN_SHOW"}, u"Fixed text"},
      {"a click puts it away", [&] { SendMessageW(tool, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); }, {"TTN_POP"}, u""},
      {"TTM_DELTOOLW",
       [&] {
         TTTOOLINFOW ti{};
         ti.cbSize = sizeof ti;
         ti.hwnd = parent_;
         ti.uId = reinterpret_cast<UINT_PTR>(tool);
         SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
         EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
         EXPECT_EQ(tu::hover(tool, 300), u"");
       },
       {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the log is reset between rows; the tip keeps its state.
    rec_.clear();
    c.act();
    EXPECT_EQ(rec_.events, c.want);
    EXPECT_EQ(tu::shown_tooltip(tip), c.shown);
  }
  DestroyWindow(tip);
}

// A long text wraps at the maximum width.
TEST_F(Notifications, TooltipWrapsAtMaximumWidth) {
  HWND tool = cctest::make_child(parent_, u"Static", 0, 10, 10, 120, 20, 21, u"Density");
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 10, 10, parent_, nullptr,
                             nullptr, nullptr);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
  const std::u16string long_text(40, u'x');
  std::u16string words;
  // Gives 150 characters, far wider than 120 pixels, with a space after each word where a line can
  // break.
  for (int i = 0; i < 30; ++i) words += u"word ";
  TTTOOLINFOW ti = cctest::control_tool(parent_, tool, words.c_str());
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 120);
  // The window's size says something about wrapping only once the tip has been shown.
  ASSERT_FALSE(tu::hover(tool).empty());
  RECT r;
  GetWindowRect(tip, &r);
  // The maximum applies to the text, so the window is allowed 10 pixels more for its border and
  // margins.
  EXPECT_LE(r.right - r.left, 120 + 10);
  EXPECT_GT(r.bottom - r.top, 40);  // several lines
  DestroyWindow(tip);
}

// ---- list view -----------------------------------------------------------------------------

HWND make_list(HWND parent, DWORD style, DWORD ex) {
  HWND l = cctest::make_child(parent, WC_LISTVIEWW, LVS_REPORT | style, 10, 10, 300, 200, 31);
  SendMessageW(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex);
  const char16_t* cols[] = {u"Printer", u"Status"};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    // Two columns of 120 fill 240 of the 300 pixels. The header click at x 150 therefore lands in
    // column 1, which spans 120 to 240.
    c.cx = 120;
    c.pszText = const_cast<LPWSTR>(cols[i]);
    SendMessageW(l, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  const char16_t* names[] = {u"Alpha", u"Beta", u"Gamma"};
  for (int i = 0; i < 3; ++i) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = const_cast<LPWSTR>(names[i]);
    it.lParam = 100 + i;
    SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    it.iItem = i;
    it.iSubItem = 1;
    it.pszText = const_cast<LPWSTR>(u"Ready");
    // Inserting an item sets only its first column, so the second is filled afterwards. The row
    // travels in wParam, the column in iSubItem.
    SendMessageW(l, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&it));
  }
  return l;
}

void select(HWND l, int i, UINT state = LVIS_SELECTED | LVIS_FOCUSED) {
  LVITEMW it{};
  it.state = state;
  // The mask names both bits whatever state is passed, so a bit left out of state is cleared:
  // passing LVIS_SELECTED alone also takes the focus away from the row.
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(l, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}

TEST_F(Notifications, ListView) {
  struct Case {
    const char* what;
    DWORD ex;
    std::function<void(HWND, cctest::Recorder&)> act;
    // States are the LVIS bits, 1 for focused and 2 for selected, so 0->3 means that the row
    // gained both. "changed 8" is LVIF_STATE and "changed 1" is LVIF_TEXT.
    Events want;
    int selected;  // the first selected row afterwards
  } cases[] = {
      {"LVM_INSERTCOLUMNW", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder&) {
         LVCOLUMNW c{};
         c.mask = LVCF_TEXT;
         c.pszText = const_cast<LPWSTR>(u"Toner");
         // An index past the end appends: with two columns present, asking for 9 yields 2.
         EXPECT_EQ(SendMessageW(l, LVM_INSERTCOLUMNW, 9, reinterpret_cast<LPARAM>(&c)), 2);
       },
       {}, -1},
      {"LVM_INSERTITEMW", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder&) {
         LVITEMW it{};
         it.mask = LVIF_TEXT;
         it.iItem = 99;
         it.pszText = const_cast<LPWSTR>(u"Delta");
         // Likewise, row 99 becomes row 3 after the three existing ones, and LVN_INSERTITEM
         // carries the actual index.
         EXPECT_EQ(SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), 3);
       },
       {"LVN_INSERTITEM 3"}, -1},
      {"LVM_SETITEMTEXTW on a subitem", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder&) {
         LVITEMW it{};
         it.iSubItem = 1;
         it.pszText = const_cast<LPWSTR>(u"Printing");
         EXPECT_TRUE(SendMessageW(l, LVM_SETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&it)));
       },
       {}, -1},
      {"LVM_SETITEMTEXTW on the item", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder&) {
         LVITEMW it{};
         it.pszText = const_cast<LPWSTR>(u"Alpha 2");
         EXPECT_TRUE(SendMessageW(l, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&it)));
       },
       {"LVN_ITEMCHANGING 0 changed 1 state 0->0", "LVN_ITEMCHANGED 0 changed 1 state 0->0"}, -1},
      {"LVM_SETITEMSTATE", LVS_EX_FULLROWSELECT, [](HWND l, cctest::Recorder&) { select(l, 1, LVIS_SELECTED); },
       {"LVN_ITEMCHANGING 1 changed 8 state 0->2", "LVN_ITEMCHANGED 1 changed 8 state 0->2"}, 1},
      {"LVM_SETITEMSTATE to the state it has", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder& r) {
         select(l, 1, LVIS_SELECTED);
         // Drops the events of the first selection. The second asks for the state the row already
         // has and must log nothing.
         r.clear();
         select(l, 1, LVIS_SELECTED);
       },
       {}, 1},
      {"LVM_SETITEMSTATE refused", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder& r) {
         // A refusal stops the change after LVN_ITEMCHANGING, so no LVN_ITEMCHANGED follows and no
         // row is selected.
         r.refuse_itemchanging = true;
         select(l, 2);
         r.refuse_itemchanging = false;
       },
       {"LVN_ITEMCHANGING 2 changed 8 state 0->3"}, -1},
      {"click a row on its second column", LVS_EX_FULLROWSELECT, [](HWND l, cctest::Recorder&) { tu::click_row(l, 2, 1); },
       {"LVN_ITEMCHANGING 2 changed 8 state 0->3", "LVN_ITEMCHANGED 2 changed 8 state 0->3", "NM_CLICK 2,1"}, 2},
      {"click another row", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder& r) {
         tu::click_row(l, 2);
         // Only the second click counts. The list is single-selection, so row 2 first goes 3->0
         // and then row 0 goes 0->3, with NM_CLICK after both.
         r.clear();
         tu::click_row(l, 0);
       },
       {"LVN_ITEMCHANGING 2 changed 8 state 3->0", "LVN_ITEMCHANGED 2 changed 8 state 3->0",
        "LVN_ITEMCHANGING 0 changed 8 state 0->3", "LVN_ITEMCHANGED 0 changed 8 state 0->3", "NM_CLICK 0,0"},
       0},
      {"click the second column without full-row selection", 0, [](HWND l, cctest::Recorder&) { tu::click_row(l, 1, 1); },
       {"NM_CLICK -1,0"}, -1},
      {"double-click a row", LVS_EX_FULLROWSELECT, [](HWND l, cctest::Recorder&) { tu::click_row(l, 1, 0, true); },
       {"LVN_ITEMCHANGING 1 changed 8 state 0->3", "LVN_ITEMCHANGED 1 changed 8 state 0->3", "NM_CLICK 1,0", "NM_DBLCLK 1,0",
        "LVN_ITEMACTIVATE 1"},
       1},
      {"click below the rows", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder& r) {
         select(l, 0);
         r.clear();
         // The point is inside the 200 pixel high list but under its three rows. The click drops
         // the selection and keeps the focus, which is the 3->1 in the log.
         SendMessageW(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 180));
         SendMessageW(l, WM_LBUTTONUP, 0, MAKELPARAM(20, 180));
       },
       {"LVN_ITEMCHANGING 0 changed 8 state 3->1", "LVN_ITEMCHANGED 0 changed 8 state 3->1", "NM_CLICK -1,0"}, -1},
      {"down arrow", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder& r) {
         select(l, 0);
         r.clear();
         // The key goes to the focused window, and the move starts from row 0, selected and
         // focused above.
         SetFocus(l);
         tu::press_key(VK_DOWN);
       },
       {"LVN_ITEMCHANGING 0 changed 8 state 3->0", "LVN_ITEMCHANGED 0 changed 8 state 3->0",
        "LVN_ITEMCHANGING 1 changed 8 state 0->3", "LVN_ITEMCHANGED 1 changed 8 state 0->3"},
       1},
      {"pick by text through the class driver", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder&) { EXPECT_TRUE(tu::pick(l, u"Gamma")); },
       {"LVN_ITEMCHANGING 2 changed 8 state 0->3", "LVN_ITEMCHANGED 2 changed 8 state 0->3", "NM_CLICK 2,0"}, 2},
      {"click a column header", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder&) { SendMessageW(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 5)); },
       {"LVN_COLUMNCLICK -1 column 1"}, -1},
      {"LVM_DELETEITEM", LVS_EX_FULLROWSELECT, [](HWND l, cctest::Recorder&) { EXPECT_TRUE(SendMessageW(l, LVM_DELETEITEM, 1, 0)); },
       {"LVN_DELETEITEM 1"}, -1},
      {"LVM_DELETEALLITEMS", LVS_EX_FULLROWSELECT,
       [](HWND l, cctest::Recorder&) { EXPECT_TRUE(SendMessageW(l, LVM_DELETEALLITEMS, 0, 0)); },
       {"LVN_DELETEALLITEMS -1", "LVN_DELETEITEM 0", "LVN_DELETEITEM 1", "LVN_DELETEITEM 2"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND l = make_list(parent_, LVS_SINGLESEL | LVS_SHOWSELALWAYS, c.ex);
    ASSERT_NE(l, nullptr);
    // Filling the list logs an LVN_INSERTITEM for each row, which must not count towards the
    // action.
    rec_.clear();
    c.act(l, rec_);
    EXPECT_EQ(rec_.events, c.want);
    // Starting at -1 searches from the first row, and the answer is -1 when none is selected.
    EXPECT_EQ(SendMessageW(l, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), c.selected);
    rec_.clear();
    DestroyWindow(l);
  }
}

// ---- progress bar --------------------------------------------------------------------------

// The progress bar tells nobody anything; each change answers with the value before it.
TEST_F(Notifications, ProgressBar) {
  HWND p = cctest::make_child(parent_, PROGRESS_CLASSW, 0, 10, 10, 200, 16, 41);
  // The rows form one running sequence on a single bar. A step of 40 takes 80 to 120, 500 is held
  // at 200, and narrowing the range to 10 to 20 pulls 40 down to 20. The final -100 is read as a
  // signed number and stops at the lower end, 10.
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    // What the message itself returns: for a change the previous value, such as 10, the default
    // step, for PBM_SETSTEP. Ranges set before come back packed with the low end in the low word.
    LRESULT result;
    int pos;
  } cases[] = {
      {PBM_GETPOS, 0, 0, 0, 0},
      {PBM_SETRANGE32, 0, 200, MAKELONG(0, 100), 0},
      {PBM_SETPOS, 50, 0, 0, 50},
      {PBM_DELTAPOS, 30, 0, 50, 80},
      {PBM_SETSTEP, 40, 0, 10, 80},
      {PBM_STEPIT, 0, 0, 80, 120},
      {PBM_SETPOS, 500, 0, 120, 200},        // kept inside the range
      {PBM_STEPIT, 0, 0, 200, 40},           // past the end it starts again
      {PBM_SETRANGE, 0, MAKELPARAM(10, 20), MAKELONG(0, 200), 20},
      {PBM_GETRANGE, TRUE, 0, 10, 20},
      {PBM_GETRANGE, FALSE, 0, 20, 20},
      {PBM_DELTAPOS, static_cast<WPARAM>(-100), 0, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(SendMessageW(p, c.msg, c.wp, c.lp), c.result);
    // Reading the position changes nothing, so this check does not disturb the rows that follow.
    EXPECT_EQ(SendMessageW(p, PBM_GETPOS, 0, 0), c.pos);
  }
  // The log is never cleared in this test, so this covers the bar's creation and every row.
  EXPECT_TRUE(rec_.events.empty());
}

}  // namespace
