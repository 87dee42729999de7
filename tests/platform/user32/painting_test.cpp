#include <windows.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <bitmappng.h>
#include <stored_picture_check.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/windowpixels.h"
#include "resources/dialogs.h"

namespace {

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

using Image = bitmappng::Pixels;

// An 8-bit RGB or RGBA PNG read with libpng, as 0x00RRGGBB.
struct Recorder {
  std::vector<UINT> messages;
  HBRUSH ctl_brush = nullptr;  // answered to WM_CTLCOLORDLG / WM_CTLCOLORSTATIC when set
};
Recorder* g_rec = nullptr;

LRESULT CALLBACK recording_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (g_rec && (m == WM_PAINT || m == WM_ERASEBKGND || m == WM_TIMER || m == WM_USER)) g_rec->messages.push_back(m);
  if (m == WM_PAINT && GetPropW(h, u"NoValidate")) return 0;  // leaves the window invalid
  return DefWindowProcW(h, m, wp, lp);
}

const COLORREF kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 220);
constexpr DWORD kRedPx = 0xC80000, kBluePx = 0x0000DC;

class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = recording_proc;
    wc.hbrBackground = red_;
    wc.lpszClassName = u"PaintTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    g_rec = &rec_;
  }
  void TearDown() override {
    g_rec = nullptr;
    UnregisterClassW(u"PaintTest", nullptr);
    DeleteObject(red_);
    DeleteObject(blue_);
  }
  HWND make(DWORD style = WS_POPUP | WS_VISIBLE, HWND parent = nullptr, int x = 10, int y = 10, int w = 100,
            int h = 60) {
    return CreateWindowExW(0, u"PaintTest", u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
  // Runs the queue dry, recording what reaches the window procedure.
  void pump() {
    MSG m;
    for (int i = 0; i < 20 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&m);
  }
  winplat::FreshRoot root_;
  Recorder rec_;
  HBRUSH red_ = CreateSolidBrush(kRed), blue_ = CreateSolidBrush(kBlue);
};

}  // namespace

// Rectangle arithmetic as documented: right and bottom lie outside, empty sources add nothing to
// a union, and a subtraction only shrinks the first rectangle when the second cuts a whole side.
TEST(Rectangles, ArithmeticFollowsTheDocumentedEdges) {
  struct Case {
    RECT a, b;
    BOOL intersects;
    RECT intersection, onion, difference;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, TRUE, {5, 5, 10, 10}, {0, 0, 15, 15}, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}, {0, 0, 20, 10}, {0, 0, 10, 10}},  // touching edges
      {{0, 0, 10, 10}, {0, 0, 0, 0}, FALSE, {0, 0, 0, 0}, {0, 0, 10, 10}, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {-1, -1, 11, 4}, TRUE, {0, 0, 10, 4}, {-1, -1, 11, 10}, {0, 4, 10, 10}},  // top cut off
      {{0, 0, 10, 10}, {6, -5, 20, 20}, TRUE, {6, 0, 10, 10}, {0, -5, 20, 20}, {0, 0, 6, 10}},  // right cut off
      {{0, 0, 10, 10}, {2, 2, 4, 4}, TRUE, {2, 2, 4, 4}, {0, 0, 10, 10}, {0, 0, 10, 10}},      // a hole: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b.left << "," << c.b.top << "," << c.b.right << "," << c.b.bottom);
    RECT r;
    EXPECT_EQ(IntersectRect(&r, &c.a, &c.b), c.intersects);
    EXPECT_TRUE(same(r, c.intersection));
    UnionRect(&r, &c.a, &c.b);
    EXPECT_TRUE(same(r, c.onion));
    SubtractRect(&r, &c.a, &c.b);
    EXPECT_TRUE(same(r, c.difference));
  }
  const RECT whole{0, 0, 10, 10};
  RECT r;
  EXPECT_FALSE(SubtractRect(&r, &whole, &whole));
  EXPECT_TRUE(IsRectEmpty(&r));
  EXPECT_TRUE(PtInRect(&whole, POINT{0, 0}));
  EXPECT_FALSE(PtInRect(&whole, POINT{10, 5}));
}

// A shown window is wholly invalid; WM_PAINT comes only when nothing is posted, before the
// timers, and again and again until the window is validated; BeginPaint erases once and hands
// out the update rectangle, after which the window is valid.
TEST_F(Painting, WmPaintIsTheLowestMessageBeforeTimers) {
  HWND h = make();
  ASSERT_NE(h, nullptr);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_TRUE(same(u, RECT{0, 0, 100, 60}));
  PostMessageW(h, WM_USER, 0, 0);
  SetTimer(h, 1, 10, nullptr);
  Sleep(20);  // the timer is due
  MSG m;
  std::vector<UINT> order;
  for (int i = 0; i < 3 && PeekMessageW(&m, h, 0, 0, PM_REMOVE); ++i) {
    order.push_back(m.message);
    DispatchMessageW(&m);
  }
  KillTimer(h, 1);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
  EXPECT_EQ(rec_.messages, (std::vector<UINT>{WM_USER, WM_PAINT, WM_ERASEBKGND, WM_TIMER}));
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
  EXPECT_TRUE(IsRectEmpty(&u));

  // A procedure that does not validate gets WM_PAINT again.
  SetPropW(h, u"NoValidate", reinterpret_cast<HANDLE>(1));
  const RECT part{5, 5, 20, 20};
  InvalidateRect(h, &part, FALSE);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_PAINT));
    DispatchMessageW(&m);
  }
  RemovePropW(h, u"NoValidate");

  // Updates accumulate; BeginPaint returns them and, without bErase, sends no WM_ERASEBKGND.
  const RECT more{50, 30, 200, 200};
  InvalidateRect(h, &more, FALSE);
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_TRUE(same(u, RECT{5, 5, 100, 60}));  // clipped to the client area
  rec_.messages.clear();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(same(ps.rcPaint, RECT{5, 5, 100, 60}));
  EXPECT_FALSE(ps.fErase);
  EXPECT_TRUE(EndPaint(h, &ps));
  EXPECT_TRUE(rec_.messages.empty());
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));

  // ValidateRect takes off a whole side; UpdateWindow paints at once, bypassing the queue.
  InvalidateRect(h, nullptr, TRUE);
  const RECT top{0, 0, 100, 20};
  ValidateRect(h, &top);
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_TRUE(same(u, RECT{0, 20, 100, 60}));
  EXPECT_TRUE(UpdateWindow(h));
  EXPECT_EQ(rec_.messages, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));

  // A hidden window is not painted; a destroyed one fails.
  ShowWindow(h, SW_HIDE);
  InvalidateRect(h, nullptr, TRUE);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  DestroyWindow(h);
  SetLastError(0);
  EXPECT_FALSE(InvalidateRect(h, nullptr, TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetDC(h), nullptr);
}

// The class brush erases; a child's DC draws at the child's place on its top-level window's
// surface and no further than the child; the window DC reaches the frame.
TEST_F(Painting, WindowDcsDrawOnTheTopLevelSurfaceAtTheirPlace) {
  HWND top = make(WS_POPUP | WS_VISIBLE, nullptr, 300, 200, 100, 60);
  HWND child = make(WS_CHILD | WS_VISIBLE, top, 20, 10, 30, 20);
  ASSERT_NE(child, nullptr);
  pump();
  HDC dc = GetDC(child);
  ASSERT_NE(dc, nullptr);
  const RECT huge{-1000, -1000, 1000, 1000};
  FillRect(dc, &huge, blue_);
  EXPECT_EQ(ReleaseDC(child, dc), 1);
  EXPECT_EQ(ReleaseDC(child, dc), 0);  // not a window DC any more
  // Paint nothing more: read the surface through the top-level window's own DC.
  HDC tdc = GetDC(top);
  ASSERT_NE(tdc, nullptr);
  struct Probe {
    int x, y;
    COLORREF c;
  } probes[] = {{0, 0, kRed}, {19, 10, kRed}, {20, 10, kBlue}, {49, 29, kBlue}, {50, 29, kRed}, {49, 30, kRed}};
  for (const Probe& p : probes) EXPECT_EQ(GetPixel(tdc, p.x, p.y), p.c) << p.x << "," << p.y;
  ReleaseDC(top, tdc);

  // A screenshot repaints everything: the child is red again, from its class brush.
  const Image img = window_pixels(top);
  ASSERT_EQ(img.width, 100);
  ASSERT_EQ(img.height, 60);
  EXPECT_EQ(img.at(30, 15), kRedPx);
  DestroyWindow(top);
}

// The brush a dialog procedure answers WM_CTLCOLORDLG and WM_CTLCOLORSTATIC with paints the
// dialog's background and its static text's background; a hollow brush paints nothing, so the
// dialog's background shows under the text.
TEST_F(Painting, ControlColourBrushesAreUsed) {
  static HBRUSH dialog_brush, static_brush;
  dialog_brush = blue_;
  auto proc = [](HWND, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
    if (m == WM_CTLCOLORDLG) return reinterpret_cast<INT_PTR>(dialog_brush);
    if (m == WM_CTLCOLORSTATIC) {
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return reinterpret_cast<INT_PTR>(static_brush);
    }
    return m == WM_INITDIALOG;
  };
  const struct {
    HBRUSH label;
    DWORD corner;
  } cases[] = {{red_, kRedPx}, {static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)), kBluePx}};
  for (const auto& c : cases) {
    static_brush = c.label;
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_PRINT), nullptr, proc, 0);
    ASSERT_NE(dlg, nullptr);
    const Image img = window_pixels(dlg);
    ASSERT_GT(img.width, 0);
    POINT client{0, 0};
    ClientToScreen(dlg, &client);
    RECT wr;
    GetWindowRect(dlg, &wr);
    const int ox = client.x - wr.left, oy = client.y - wr.top;
    EXPECT_EQ(img.at(ox + 2, oy + 2), kBluePx);  // the dialog's own background
    RECT label;
    GetWindowRect(GetDlgItem(dlg, IDC_LABEL), &label);
    EXPECT_EQ(img.at(label.right - wr.left - 1, label.bottom - wr.top - 1), c.corner);  // the label's corner
    DestroyWindow(dlg);
  }
}

// The screenshot of a simple dialog against the stored picture: the frame, the caption and each
// control's text in the dialog font. Small differences of glyph rendering are tolerated.
TEST_F(Painting, DialogScreenshotMatchesTheStoredPicture) {
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_PRINT), nullptr, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  HBITMAP shot = winplat::window_image(dlg);
  ASSERT_NE(shot, nullptr);
  const Image got = bitmappng::ReadBitmap(shot);
  storedpicture::ExpectSameAsStored(shot, std::string(USER32_TEST_DATA) + "/print_dialog.png", "print_dialog.png");
  DeleteObject(shot);
  DestroyWindow(dlg);
  // And the picture is not blank: the face colour, the caption colour and dark text are there.
  size_t dark = 0;
  for (DWORD p : got.px)
    if ((p & 0xFFFFFF) == 0) ++dark;
  EXPECT_GT(dark, 100u);
}
