// The screen's DC, mouse capture, the window under a point and the cursor, as Windows documents
// them, driven by the test user's mouse at screen points.
#include <windows.h>
#include <winplat/clock.h>
#include <winplat/gdi.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <vector>

#include "window_class.h"

namespace tu = winplat::testuser;

namespace {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<Seen> g_seen;
// What the windows' procedure answers WM_SETCURSOR with (-1: DefWindowProcW's answer).
LRESULT g_set_cursor_answer = -1;

bool recorded(UINT msg) {
  return msg == WM_CAPTURECHANGED || msg == WM_SETCURSOR || msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN ||
         msg == WM_LBUTTONUP || msg == WM_MOUSEHOVER || msg == WM_MOUSELEAVE;
}

LRESULT CALLBACK recording_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (recorded(msg)) g_seen.push_back(Seen{h, msg, wp, lp});
  if (msg == WM_ERASEBKGND && GetWindowLongPtrW(h, GWLP_USERDATA)) {
    RECT c;
    GetClientRect(h, &c);
    FillRect(reinterpret_cast<HDC>(wp), &c, reinterpret_cast<HBRUSH>(GetWindowLongPtrW(h, GWLP_USERDATA)));
    return 1;
  }
  if (msg == WM_SETCURSOR && g_set_cursor_answer >= 0) return g_set_cursor_answer;
  return DefWindowProcW(h, msg, wp, lp);
}

std::vector<Seen> seen_by(HWND h, UINT msg) {
  std::vector<Seen> out;
  for (const Seen& s : g_seen)
    if (s.hwnd == h && s.msg == msg) out.push_back(s);
  return out;
}

// A top-level window filled with one colour, painted before the test looks at the screen.
struct Painted {
  HWND h;
  HBRUSH brush;
  Painted(const char16_t* cls, RECT r, COLORREF colour) : brush(CreateSolidBrush(colour)) {
    h = CreateWindowExW(0, cls, u"", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(brush));
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
  }
  ~Painted() {
    DestroyWindow(h);
    DeleteObject(brush);
  }
};

struct PointerTest : ::testing::Test {
  TestClass cls{u"PointerTestWindow", recording_proc, 0, FaceBrush()};
  void SetUp() override {
    g_seen.clear();
    g_set_cursor_answer = -1;
    ReleaseCapture();
  }
  void TearDown() override { ReleaseCapture(); }
};

}  // namespace

TEST(ScreenDc, AnswersForTheThirtyTwoBitScreen) {
  const size_t objects = winplat::gdi_object_count();
  HDC dcs[] = {GetDC(nullptr), GetWindowDC(nullptr), CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr)};
  const struct {
    int index, value;
  } caps[] = {{HORZRES, 1920}, {VERTRES, 1080}, {BITSPIXEL, 32}, {PLANES, 1}, {LOGPIXELSX, 96}, {LOGPIXELSY, 96},
              {TECHNOLOGY, DT_RASDISPLAY}};
  for (HDC dc : dcs) {
    ASSERT_NE(dc, nullptr);
    for (const auto& c : caps) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;
    HBITMAP b = CreateCompatibleBitmap(dc, 10, 10);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectW(b, sizeof bm, &bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // The screen is no memory DC: no bitmap is selected into it.
    EXPECT_EQ(SelectObject(dc, b), nullptr);
    DeleteObject(b);
  }
  ReleaseDC(nullptr, dcs[0]);
  ReleaseDC(nullptr, dcs[1]);
  DeleteDC(dcs[2]);
  // Nothing of the three DCs is left behind.
  EXPECT_EQ(winplat::gdi_object_count(), objects);
}

TEST_F(PointerTest, TheScreenShowsTheTopWindowOverTheDesktop) {
  Painted lower(cls.name, RECT{100, 100, 300, 300}, RGB(200, 0, 0));
  Painted upper(cls.name, RECT{200, 200, 400, 400}, RGB(0, 0, 200));
  HDC screen = GetDC(nullptr);
  // Drawing on the screen's DC shows nowhere.
  RECT all{0, 0, 1920, 1080};
  FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const struct {
    int x, y;
    COLORREF expected;
  } points[] = {{150, 150, RGB(200, 0, 0)},
                {250, 250, RGB(0, 0, 200)},
                {399, 399, RGB(0, 0, 200)},
                {299, 150, RGB(200, 0, 0)},
                {50, 50, GetSysColor(COLOR_DESKTOP)},
                {400, 400, GetSysColor(COLOR_DESKTOP)},
                {1920, 5, CLR_INVALID},
                {5, 1080, CLR_INVALID},
                {-1, 5, CLR_INVALID}};
  for (const auto& p : points) EXPECT_EQ(GetPixel(screen, p.x, p.y), p.expected) << p.x << "," << p.y;
  // Hidden, a window shows what lies beneath it.
  ShowWindow(upper.h, SW_HIDE);
  EXPECT_EQ(GetPixel(screen, 250, 250), RGB(200, 0, 0));
  ReleaseDC(nullptr, screen);
}

TEST_F(PointerTest, TheCapturingWindowGetsTheMouseWhereverThePointerIs) {
  Painted a(cls.name, RECT{100, 100, 300, 300}, RGB(1, 1, 1));
  Painted b(cls.name, RECT{500, 100, 700, 300}, RGB(2, 2, 2));
  // Without capture the window under the pointer gets WM_SETCURSOR, then the move.
  ASSERT_TRUE(tu::mouse_move(POINT{600, 150}));
  ASSERT_EQ(seen_by(b.h, WM_SETCURSOR).size(), 1u);
  EXPECT_EQ(seen_by(b.h, WM_SETCURSOR)[0].lp, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  ASSERT_EQ(seen_by(b.h, WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(seen_by(b.h, WM_MOUSEMOVE)[0].lp, MAKELPARAM(100, 50));
  g_seen.clear();

  EXPECT_EQ(SetCapture(a.h), nullptr);
  EXPECT_EQ(GetCapture(), a.h);
  ASSERT_TRUE(tu::mouse_press(POINT{150, 150}));
  ASSERT_TRUE(tu::mouse_move(POINT{600, 150}));  // over the other window
  EXPECT_TRUE(seen_by(b.h, WM_MOUSEMOVE).empty());
  EXPECT_TRUE(seen_by(a.h, WM_SETCURSOR).empty());  // no WM_SETCURSOR while captured
  ASSERT_EQ(seen_by(a.h, WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(seen_by(a.h, WM_MOUSEMOVE)[0].lp, MAKELPARAM(500, 50));  // a's client coordinates
  EXPECT_EQ(seen_by(a.h, WM_MOUSEMOVE)[0].wp, static_cast<WPARAM>(MK_LBUTTON));
  ASSERT_TRUE(tu::mouse_move(POINT{10, 10}));  // over the bare desktop
  EXPECT_EQ(seen_by(a.h, WM_MOUSEMOVE).size(), 2u);

  // Another window taking the capture tells the first; releasing tells the second.
  EXPECT_EQ(SetCapture(b.h), a.h);
  ASSERT_EQ(seen_by(a.h, WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(seen_by(a.h, WM_CAPTURECHANGED)[0].lp, reinterpret_cast<LPARAM>(b.h));
  EXPECT_TRUE(ReleaseCapture());
  ASSERT_EQ(seen_by(b.h, WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(seen_by(b.h, WM_CAPTURECHANGED)[0].lp, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(tu::mouse_release(POINT{10, 10}));  // no window there: nobody gets it
  EXPECT_TRUE(seen_by(a.h, WM_LBUTTONUP).empty());
  EXPECT_TRUE(seen_by(b.h, WM_LBUTTONUP).empty());

  // A window gone loses its capture.
  HWND gone = CreateWindowExW(0, cls.name, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetCapture(gone);
  DestroyWindow(gone);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(PointerTest, WindowFromPointFindsTheDeepestWindowThatTakesThePoint) {
  Painted top(cls.name, RECT{100, 100, 500, 500}, RGB(3, 3, 3));
  auto child = [&](const char16_t* c, DWORD style, int x) {
    return CreateWindowExW(0, c, u"", WS_CHILD | WS_VISIBLE | style, x, 10, 50, 50, top.h, nullptr, nullptr, nullptr);
  };
  HWND plain = child(u"Static", 0, 10);
  HWND notify = child(u"Static", SS_NOTIFY, 70);
  HWND disabled = child(u"Button", BS_PUSHBUTTON | WS_DISABLED, 130);
  HWND hidden = child(u"Button", BS_PUSHBUTTON, 190);
  ShowWindow(hidden, SW_HIDE);
  HWND button = child(u"Button", BS_PUSHBUTTON, 250);
  HWND group = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 240, 0, 100, 100, top.h, nullptr,
                               nullptr, nullptr);
  SetWindowPos(group, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  const struct {
    POINT at;
    HWND expected;
  } cases[] = {
      {{135, 135}, top.h},     // a plain static lets the point through
      {{195, 135}, notify},    // one that notifies keeps it
      {{255, 135}, top.h},     // a disabled control: its parent
      {{315, 135}, top.h},     // a hidden one is not there
      {{375, 135}, button},    // beneath a group box, which only frames it
      {{50, 50}, nullptr},     // the desktop
  };
  for (const auto& c : cases) EXPECT_EQ(WindowFromPoint(c.at), c.expected) << c.at.x;
  (void)plain, (void)disabled;
}

TEST_F(PointerTest, SetCursorAnswersWithTheClassCursorInTheClientArea) {
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  HCURSOR cross = LoadCursorW(nullptr, IDC_CROSS);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);  // one shared handle
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(arrow, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 0u);
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = u"PointerTestCross";
  wc.hCursor = cross;
  ASSERT_TRUE(RegisterClassExW(&wc));
  Painted plain(cls.name, RECT{100, 100, 300, 300}, RGB(4, 4, 4));
  Painted w(wc.lpszClassName, RECT{100, 100, 300, 300}, RGB(4, 4, 4));
  HWND kid = CreateWindowExW(0, cls.name, u"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, w.h, nullptr, nullptr, nullptr);
  SetCursor(arrow);
  // A class without a cursor: the one shown stays.
  EXPECT_EQ(DefWindowProcW(plain.h, WM_SETCURSOR, reinterpret_cast<WPARAM>(plain.h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            FALSE);
  EXPECT_EQ(GetCursor(), arrow);
  ASSERT_TRUE(tu::mouse_move(POINT{250, 250}));
  EXPECT_EQ(GetCursor(), cross);
  const struct {
    short hit;
    LPCWSTR shape;
  } frame[] = {{HTLEFT, IDC_SIZEWE}, {HTBOTTOM, IDC_SIZENS}, {HTTOPLEFT, IDC_SIZENWSE}, {HTBOTTOMLEFT, IDC_SIZENESW},
               {HTCAPTION, IDC_ARROW}, {HTCLIENT, IDC_CROSS}};
  for (const auto& f : frame) {
    EXPECT_EQ(DefWindowProcW(w.h, WM_SETCURSOR, reinterpret_cast<WPARAM>(w.h), MAKELPARAM(f.hit, WM_MOUSEMOVE)), TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, f.shape)) << f.hit;
  }
  // A parent answering TRUE decides for its child: the child's class cursor is not set.
  SetCursor(arrow);
  g_seen.clear();
  g_set_cursor_answer = TRUE;
  ASSERT_TRUE(tu::mouse_move(POINT{130, 130}));
  ASSERT_EQ(seen_by(kid, WM_SETCURSOR).size(), 1u);
  EXPECT_EQ(seen_by(w.h, WM_SETCURSOR).size(), 0u);  // the child's own procedure answered TRUE
  g_set_cursor_answer = -1;
  g_seen.clear();
  ASSERT_TRUE(tu::mouse_move(POINT{131, 131}));
  EXPECT_EQ(seen_by(w.h, WM_SETCURSOR).size(), 1u);  // passed up by DefWindowProcW first
  EXPECT_EQ(GetCursor(), cross);
  EXPECT_EQ(SetCursor(nullptr), cross);
  EXPECT_EQ(GetCursor(), nullptr);
  DestroyWindow(w.h);
  UnregisterClassW(wc.lpszClassName, nullptr);
}

// The system's window classes carry the cursors Windows gives them: the arrow over dialogs and
// the controls, the I-beam over edits; a control under the pointer shows its class's.
TEST_F(PointerTest, TheSystemClassesShowTheirDocumentedCursors) {
  const struct {
    const char16_t* cls;
    LPCWSTR cursor;
  } classes[] = {{u"#32770", IDC_ARROW}, {u"Button", IDC_ARROW}, {u"Static", IDC_ARROW},    {u"ListBox", IDC_ARROW},
                 {u"ComboBox", IDC_ARROW}, {u"ScrollBar", IDC_ARROW}, {u"Edit", IDC_IBEAM}};
  for (const auto& c : classes) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    ASSERT_TRUE(GetClassInfoExW(nullptr, c.cls, &wc)) << std::string(c.cls, c.cls + std::char_traits<char16_t>::length(c.cls));
    EXPECT_EQ(wc.hCursor, LoadCursorW(nullptr, c.cursor))
        << std::string(c.cls, c.cls + std::char_traits<char16_t>::length(c.cls));
  }
  Painted top(cls.name, RECT{100, 100, 300, 300}, RGB(4, 4, 4));
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, top.h, nullptr, nullptr, nullptr);
  SetCursor(nullptr);
  ASSERT_TRUE(tu::mouse_move(POINT{150, 120}));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
  DestroyWindow(edit);
}

// TrackMouseEvent: the leave comes once the pointer leaves the client area (at once when it is
// not there), the hover once it rested within the 4 x 4 hover rectangle for the hover time; each
// comes once and ends its tracking.
TEST_F(PointerTest, TrackedWindowsHearOfHoverAndLeave) {
  winplat::VirtualClock clock;
  Painted a(cls.name, RECT{100, 100, 300, 300}, RGB(4, 4, 4));
  auto track = [&](DWORD flags, DWORD hover = HOVER_DEFAULT, HWND h = nullptr) {
    TRACKMOUSEEVENT t{sizeof t, flags, h ? h : a.h, hover};
    return TrackMouseEvent(&t);
  };
  auto query = [] {
    TRACKMOUSEEVENT t{sizeof t, TME_QUERY, nullptr, 0};
    EXPECT_TRUE(TrackMouseEvent(&t));
    return t;
  };
  TRACKMOUSEEVENT bad{sizeof bad - 1, TME_LEAVE, a.h, 0};
  SetLastError(0);
  EXPECT_FALSE(TrackMouseEvent(&bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(track(TME_LEAVE, 0, reinterpret_cast<HWND>(0x7777)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  // Not over the window: the leave comes at once and nothing stays tracked.
  tu::mouse_move(POINT{10, 10});  // the bare desktop
  EXPECT_TRUE(track(TME_LEAVE));
  tu::pump();
  EXPECT_EQ(seen_by(a.h, WM_MOUSELEAVE).size(), 1u);
  EXPECT_EQ(query().dwFlags, 0u);
  g_seen.clear();

  ASSERT_TRUE(tu::mouse_move(POINT{150, 150}));
  EXPECT_TRUE(track(TME_LEAVE | TME_HOVER));
  TRACKMOUSEEVENT q = query();
  EXPECT_EQ(q.dwFlags, static_cast<DWORD>(TME_LEAVE | TME_HOVER));
  EXPECT_EQ(q.hwndTrack, a.h);
  EXPECT_EQ(q.dwHoverTime, 400u);  // the system's hover time
  winplat::advance_clock(399);
  tu::pump();
  EXPECT_TRUE(seen_by(a.h, WM_MOUSEHOVER).empty());
  ASSERT_TRUE(tu::mouse_move(POINT{152, 148}));  // within the hover rectangle: still resting
  winplat::advance_clock(1);
  tu::pump();
  ASSERT_EQ(seen_by(a.h, WM_MOUSEHOVER).size(), 1u);
  EXPECT_EQ(seen_by(a.h, WM_MOUSEHOVER)[0].lp, MAKELPARAM(50, 50));
  EXPECT_EQ(query().dwFlags, static_cast<DWORD>(TME_LEAVE));  // the hover was given once
  winplat::advance_clock(1000);
  tu::pump();
  EXPECT_EQ(seen_by(a.h, WM_MOUSEHOVER).size(), 1u);

  // Moving out of the hover rectangle starts a new rest where the pointer is.
  EXPECT_TRUE(track(TME_HOVER, 10));
  winplat::advance_clock(9);
  ASSERT_TRUE(tu::mouse_move(POINT{160, 170}));
  winplat::advance_clock(9);
  tu::pump();
  EXPECT_EQ(seen_by(a.h, WM_MOUSEHOVER).size(), 1u);
  winplat::advance_clock(1);
  tu::pump();
  ASSERT_EQ(seen_by(a.h, WM_MOUSEHOVER).size(), 2u);
  EXPECT_EQ(seen_by(a.h, WM_MOUSEHOVER)[1].lp, MAKELPARAM(60, 70));

  // Leaving the client area posts the leave once.
  tu::mouse_move(POINT{400, 150});  // the bare desktop
  tu::mouse_move(POINT{410, 150});  // the bare desktop
  tu::pump();
  EXPECT_EQ(seen_by(a.h, WM_MOUSELEAVE).size(), 1u);
  EXPECT_EQ(query().dwFlags, 0u);

  // A cancelled tracking says nothing.
  ASSERT_TRUE(tu::mouse_move(POINT{150, 150}));
  EXPECT_TRUE(track(TME_LEAVE));
  EXPECT_TRUE(track(TME_CANCEL | TME_LEAVE));
  tu::mouse_move(POINT{400, 150});  // the bare desktop
  tu::pump();
  EXPECT_EQ(seen_by(a.h, WM_MOUSELEAVE).size(), 1u);

  // The window holding the capture counts the pointer as over it; when it lets the capture go,
  // a pointer outside it has left it at once, without another move.
  const struct {
    const char* name;
    POINT at_release;
    size_t leaves;       // WM_MOUSELEAVE heard after the release
    DWORD still_tracked;  // what TME_QUERY answers then
  } releases[] = {
      {"released inside", {160, 160}, 0, TME_LEAVE},
      {"released outside", {400, 150}, 1, 0},
  };
  for (const auto& r : releases) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(tu::mouse_move(POINT{150, 150}));
    EXPECT_TRUE(track(TME_CANCEL | TME_LEAVE));
    g_seen.clear();
    EXPECT_TRUE(track(TME_LEAVE));
    SetCapture(a.h);
    tu::mouse_move(r.at_release);
    tu::pump();
    EXPECT_TRUE(seen_by(a.h, WM_MOUSELEAVE).empty());
    EXPECT_TRUE(ReleaseCapture());
    tu::pump();
    EXPECT_EQ(seen_by(a.h, WM_MOUSELEAVE).size(), r.leaves);
    EXPECT_EQ(query().dwFlags, r.still_tracked);
  }
}
