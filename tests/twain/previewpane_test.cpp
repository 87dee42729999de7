// The preview pane with a test owner standing in for the scan window and a staged preview image:
// zoom, hand scrolling, the selection dragged by its handles, the cursors of its zones, the
// marching dashes on the platform clock, the pane in a mirrored window and a pane no larger than
// its rulers.
#include "dshelpers.h"
#include "image.h"
#include "language.h"
#include "modelini.h"
#include "papersize.h"
#include "previewstatic.h"
#include "twain_test_util.h"
#include "../ui/stored_pictures.h"

#include <winplat/clock.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tu = winplat::testuser;

namespace {

constexpr const char16_t* kEnglish = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcenus.dll";
constexpr const char16_t* kFrench = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcfr.dll";
constexpr const char16_t* kArabic = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcar.dll";
constexpr COLORREF kRulerColour = RGB(198, 198, 188);

// The scan window as the pane sees it: it records the calls and scrolls the pane for the hand.
struct TestOwner : IPreviewOwner {
  void NotifySelectionChanged() override { ++changed; }
  void SelectCustomScanSize() override { ++custom; }
  void SetZoomButtons(BOOL in, BOOL out) override { zoomButtons.push_back({in != FALSE, out != FALSE}); }
  void HandScrollPreviewBy(int dx, int dy) override {
    pane->ScrollHorizontalBy(-dx);
    pane->ScrollVerticalBy(-dy);
  }
  CPreviewStatic* pane = nullptr;
  int changed = 0, custom = 0;
  std::vector<std::pair<bool, bool>> zoomButtons;
};

struct Image {
  explicit Image(HWND top) : bmp(winplat::window_image(top)), dc(CreateCompatibleDC(nullptr)) { SelectObject(dc, bmp); }
  ~Image() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  HBITMAP bmp;
  HDC dc;
};

class PreviewPaneTest : public twaintest::StagedModelTest {
 protected:
  // A pane of width x height client pixels at the top-left corner of a frameless window, with the
  // window's two bars, an area of 4 x 5 inches on the flatbed.
  void Open(int width, int height, const char16_t* library = kEnglish, bool mirrored = false) {
    library_ = LoadLibraryW(library);
    ASSERT_NE(library_, nullptr);
    SetResourceLibrary(library_);
    top_ = CreateWindowExW(mirrored ? WS_EX_LAYOUTRTL : 0, u"Static", u"", WS_POPUP | WS_VISIBLE, 100, 100, width + 40,
                           height + 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
    HWND h = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, width, height, top_, nullptr,
                             nullptr, nullptr);
    hBar_ = CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | SBS_HORZ, 0, height, width, 16, top_, nullptr, nullptr,
                            nullptr);
    vBar_ = CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | SBS_VERT, width, 0, 16, height, top_, nullptr, nullptr,
                            nullptr);
    ASSERT_TRUE(pane_.SubclassWindow(h));
    owner_.pane = &pane_;
    pane_.InitPreview(&owner_, hBar_, vBar_);
    pane_.SetScanArea(0, GetMaxSanSizeNum(0), PreviewArea{0, 0, 4.0f, 5.0f, 0});
    tu::pump();
  }
  // Closes the pane's window and frees its language library, for the next Open.
  void Close() {
    pane_.SetPreviewImage(nullptr);
    if (top_) DestroyWindow(top_);
    top_ = nullptr;
    SetResourceLibrary(nullptr);
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
  }
  void TearDown() override {
    Close();
    g_nLanguageIndex = 0;
    StagedModelTest::TearDown();
  }
  POINT Screen(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(pane_.m_hWnd, &p);
    return p;
  }
  void Click(int x, int y) {
    ASSERT_TRUE(tu::mouse_press(Screen(x, y)));
    ASSERT_TRUE(tu::mouse_release(Screen(x, y)));
  }
  // A drag as the mouse gives it: the press, then moves through the points, then the release,
  // all waiting in the queue when the press arrives (the pane runs the drag's loop itself).
  void Drag(POINT from, std::vector<POINT> path) {
    const HWND h = pane_.m_hWnd;
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    for (POINT p : path) PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    const POINT last = path.empty() ? from : path.back();
    PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(last.x, last.y));
    tu::pump();
  }
  // The selection in client pixels.
  RECT Selection() const {
    const PreviewTracker& t = pane_.Tracker();
    const int ox = static_cast<int>(t.offsetX), oy = static_cast<int>(t.offsetY);
    return {t.sel.left + ox, t.sel.top + oy, t.sel.right + ox, t.sel.bottom + oy};
  }
  PreviewArea Area() {
    PreviewArea a;
    pane_.GetScanArea(&a, 0, GetMaxSanSizeNum(0));
    return a;
  }

  winplat::VirtualClock clock_;
  HMODULE library_ = nullptr;
  HWND top_ = nullptr, hBar_ = nullptr, vBar_ = nullptr;
  CPreviewStatic pane_;
  TestOwner owner_;
};

bool Visible(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0; }

// The zoom goes 1 to 5 and back in whole steps around the point clicked; at either end a click
// changes nothing, not even the owner's buttons, and the pointer shows the limit. The bars show
// only while zoomed; the canvas and the selection grow with the zoom.
TEST_F(PreviewPaneTest, ZoomStopsAtItsLimits) {
  Open(322, 422);
  const HCURSOR limit = LoadCursorW(library_, MAKEINTRESOURCEW(10353));
  const HCURSOR in = LoadCursorW(library_, MAKEINTRESOURCEW(10333));
  const HCURSOR out = LoadCursorW(library_, MAKEINTRESOURCEW(10334));
  ASSERT_TRUE(limit && in && out);
  pane_.SetToolMode(CPreviewStatic::kZoomIn);
  ASSERT_TRUE(tu::mouse_move(Screen(150, 150)));
  EXPECT_EQ(GetCursor(), in);
  for (int i = 0; i < 4; ++i) Click(150, 150);
  EXPECT_EQ(pane_.Zoom(), 5.0f);
  EXPECT_EQ(GetCursor(), limit);
  EXPECT_EQ(pane_.Tracker().canvas.right, 21 + 5 * 300);
  EXPECT_EQ(pane_.Tracker().sel.right - 21, 5 * 141);
  EXPECT_TRUE(Visible(hBar_) && Visible(vBar_));
  ASSERT_EQ(owner_.zoomButtons.size(), 4u);
  EXPECT_EQ(owner_.zoomButtons.back(), std::make_pair(false, true));
  Click(150, 150);
  EXPECT_EQ(pane_.Zoom(), 5.0f);
  EXPECT_EQ(owner_.zoomButtons.size(), 4u);

  pane_.SetToolMode(CPreviewStatic::kZoomOut);
  ASSERT_TRUE(tu::mouse_move(Screen(150, 150)));
  EXPECT_EQ(GetCursor(), out);
  for (int i = 0; i < 4; ++i) Click(150, 150);
  EXPECT_EQ(pane_.Zoom(), 1.0f);
  EXPECT_EQ(owner_.zoomButtons.back(), std::make_pair(true, false));
  EXPECT_EQ(pane_.Tracker().sel.right - 21, 141);
  EXPECT_EQ(pane_.Tracker().offsetX, 0.0f);
  EXPECT_FALSE(Visible(hBar_) || Visible(vBar_));
  Click(150, 150);
  EXPECT_EQ(pane_.Zoom(), 1.0f);
  EXPECT_EQ(owner_.zoomButtons.size(), 8u);
  // A click on the rulers zooms nothing.
  pane_.SetToolMode(CPreviewStatic::kZoomIn);
  Click(10, 150);
  EXPECT_EQ(pane_.Zoom(), 1.0f);
}

// The hand moves the view by what the pointer moved, never past either end of the bars' ranges;
// at zoom 1 it does nothing.
TEST_F(PreviewPaneTest, HandScrollsWithinRange) {
  Open(322, 422);
  pane_.SetToolMode(CPreviewStatic::kHand);
  ASSERT_TRUE(tu::mouse_move(Screen(300, 400)));
  EXPECT_EQ(GetCursor(), LoadCursorW(library_, MAKEINTRESOURCEW(10382)));
  auto hand = [this](POINT from, POINT to) {
    ASSERT_TRUE(tu::mouse_press(Screen(from.x, from.y)));
    ASSERT_TRUE(tu::mouse_move(Screen(to.x, to.y)));
    ASSERT_TRUE(tu::mouse_release(Screen(to.x, to.y)));
  };
  hand({300, 400}, {200, 300});
  EXPECT_EQ(pane_.Tracker().offsetX, 0.0f);

  pane_.SetToolMode(CPreviewStatic::kZoomIn);
  Click(21, 21);
  pane_.ResetZoom();  // back to zoom 1 and the select tool
  EXPECT_EQ(pane_.ToolModeNow(), CPreviewStatic::kSelect);
  pane_.SetToolMode(CPreviewStatic::kZoomIn);
  Click(21, 21);  // zoom 2 with the top-left corner in view
  ASSERT_EQ(pane_.Zoom(), 2.0f);
  pane_.SetToolMode(CPreviewStatic::kHand);
  const float startX = pane_.Tracker().offsetX, startY = pane_.Tracker().offsetY;
  hand({300, 400}, {250, 380});
  EXPECT_EQ(pane_.Tracker().offsetX, startX - 50);
  EXPECT_EQ(pane_.Tracker().offsetY, startY - 20);
  for (int i = 0; i < 3; ++i) hand({300, 400}, {30, 30});
  // The range is the zoomed width less the page: the view stops at its far end.
  const int hLast = pane_.HorizontalMax() - 322, vLast = pane_.VerticalMax() - 422;
  EXPECT_EQ(pane_.Tracker().offsetX, static_cast<float>(-hLast));
  EXPECT_EQ(pane_.Tracker().offsetY, static_cast<float>(-vLast));
  EXPECT_EQ(GetScrollPos(hBar_, SB_CTL), hLast);
  EXPECT_EQ(GetScrollPos(vBar_, SB_CTL), vLast);
  for (int i = 0; i < 3; ++i) hand({30, 30}, {300, 400});
  EXPECT_EQ(pane_.Tracker().offsetX, 0.0f);
  EXPECT_EQ(pane_.Tracker().offsetY, 0.0f);
  // Let go, the hand moves nothing.
  ASSERT_TRUE(tu::mouse_move(Screen(100, 100)));
  EXPECT_EQ(pane_.Tracker().offsetX, 0.0f);
}

// Drags of the selection at zoom 1 and 2: a handle yields at 11 x zoom pixels from the opposite
// edge and the stored size never goes below 0.4 inch; edges stop at the image; a move keeps the
// stored size exact and is not reported as a change; a new rectangle starts only once the
// pointer has moved both ways.
TEST_F(PreviewPaneTest, SelectionKeepsItsSmallestSizeAndStaysOnTheImage) {
  Open(322, 422);  // canvas 300 x 400 from (21, 21); the 4 x 5 inch area is (21, 21, 162, 192)
  ASSERT_EQ(Selection().right, 162);
  ASSERT_EQ(Selection().bottom, 192);
  const float maxW = GetMaxScanWidthInch(), maxL = GetMaxScanLengthInch();

  Drag({162, 192}, {{100, 100}, {-40, -40}});
  EXPECT_EQ(Selection().right, 21 + 11);
  EXPECT_EQ(Selection().bottom, 21 + 11);
  EXPECT_FLOAT_EQ(Area().width, 0.4f);
  EXPECT_FLOAT_EQ(Area().height, 0.4f);
  EXPECT_EQ(owner_.changed, 2);
  EXPECT_EQ(owner_.custom, 2);

  Drag({32, 32}, {{900, 900}});
  EXPECT_EQ(Selection().right, 321);
  EXPECT_EQ(Selection().bottom, 421);
  EXPECT_FLOAT_EQ(Area().width, maxW);
  EXPECT_FLOAT_EQ(Area().height, maxL);

  pane_.SetScanArea(0, GetMaxSanSizeNum(0), PreviewArea{0, 0, 4.0f, 5.0f, 0});
  owner_.changed = owner_.custom = 0;
  Drag({90, 100}, {{95, 100}, {600, 700}});
  EXPECT_EQ(Selection().left, 321 - 141);
  EXPECT_EQ(Selection().top, 421 - 171);
  EXPECT_EQ(Area().width, 4.0f);
  EXPECT_EQ(Area().height, 5.0f);
  EXPECT_NEAR(Area().left, 180.0 / 300 * maxW - 21.0 / 300 * maxW, 1e-4);
  EXPECT_EQ(owner_.changed, 0);
  EXPECT_EQ(owner_.custom, 2);

  // Beside the selection: the pointer's first move is along x only, so nothing starts until the
  // next one.
  Drag({100, 100}, {{120, 100}, {60, 150}});
  EXPECT_EQ(Selection().left, 60);
  EXPECT_EQ(Selection().top, 100);
  EXPECT_EQ(Selection().right, 100);
  EXPECT_EQ(Selection().bottom, 150);
  Drag({100, 100}, {{120, 100}});
  EXPECT_EQ(Selection().left, 60);  // unchanged
  Drag({200, 200}, {{203, 204}});
  EXPECT_EQ(Selection().right - Selection().left, 11);
  EXPECT_EQ(Selection().bottom - Selection().top, 11);

  // Zoom 2: the smallest side is 22 pixels.
  pane_.SetToolMode(CPreviewStatic::kZoomIn);
  Click(21, 21);
  pane_.SetToolMode(CPreviewStatic::kSelect);
  pane_.SetScanArea(0, GetMaxSanSizeNum(0), PreviewArea{0, 0, 4.0f, 5.0f, 0});
  const RECT s = Selection();
  Drag({s.left + 3, s.top + 3}, {{s.right + 200, s.bottom + 200}});
  EXPECT_EQ(Selection().right - Selection().left, 22);
  EXPECT_EQ(Selection().bottom - Selection().top, 22);
  EXPECT_FLOAT_EQ(Area().width, 0.4f);

  // Another source's selection is fixed.
  pane_.ResetZoom();
  pane_.SetScanArea(1, 0, PreviewArea{0, 0, 4.0f, 5.0f, 0});
  const RECT fixed = Selection();
  Drag({fixed.right, fixed.bottom}, {{60, 60}});
  const RECT now = Selection();
  EXPECT_TRUE(EqualRect(&fixed, &now));
}

// Each zone of the selection, hit by the pointer, shows its cursor: the diagonal arrows at the
// corners, the straight ones along the edges, the four-way arrow inside, the arrow beside it and
// over the rulers. While another source is shown the cursor stays as it was.
TEST_F(PreviewPaneTest, HandleZonesShowTheirCursors) {
  Open(322, 422);
  const RECT s = Selection();  // (21, 21, 162, 192): move it off the rulers first
  Drag({90, 100}, {{140, 150}});
  const RECT r = Selection();
  ASSERT_EQ(r.left, s.left + 50);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const struct {
    POINT at;
    int zone;
    LPCWSTR cursor;
  } cases[] = {
      {{r.left - 5, r.top - 5}, 0, IDC_SIZENWSE},   {{r.right + 6, r.top}, 1, IDC_SIZENESW},
      {{r.right, r.bottom + 4}, 2, IDC_SIZENWSE},   {{r.left + 3, r.bottom - 6}, 3, IDC_SIZENESW},
      {{cx, r.top + 6}, 4, IDC_SIZENS},             {{r.right - 6, cy}, 5, IDC_SIZEWE},
      {{cx, r.bottom - 2}, 6, IDC_SIZENS},          {{r.left + 1, cy}, 7, IDC_SIZEWE},
      {{cx, cy}, 8, IDC_SIZEALL},                   {{r.left - 8, cy}, -1, IDC_ARROW},
      {{r.right + 7, r.bottom + 7}, -1, IDC_ARROW}, {{10, 100}, -2, IDC_ARROW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    EXPECT_EQ(pane_.HitTest(c.at.x, c.at.y), c.zone);
    SetCursor(nullptr);
    ASSERT_TRUE(tu::mouse_move(Screen(c.at.x, c.at.y)));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.cursor));
  }
  pane_.SetScanArea(1, 0, PreviewArea{0, 0, 4.0f, 5.0f, 0});
  SetCursor(nullptr);
  ASSERT_TRUE(tu::mouse_move(Screen(Selection().left, Selection().top)));
  EXPECT_EQ(GetCursor(), nullptr);
}

// The dashes of the selection's top edge: 5 black pixels and 3 white from the corner, shifted by
// one pixel on each tick of the timer (40 ms), and still while the animation is off.
TEST_F(PreviewPaneTest, DashesMarchOnTheTimer) {
  Open(322, 422);
  Drag({90, 100}, {{140, 150}});  // off the rulers
  const RECT r = Selection();
  auto pattern = [&] {
    Image img(top_);
    std::vector<bool> black;
    for (int x = r.left; x < r.left + 24; ++x) black.push_back(img.at(x, r.top) == RGB(0, 0, 0));
    return black;
  };
  auto expected = [](int phase) {
    std::vector<bool> black;
    for (int s = 0; s < 24; ++s) black.push_back(((s - phase) % 8 + 8) % 8 < 5);
    return black;
  };
  const int phase = pane_.Tracker().phase;
  EXPECT_EQ(pattern(), expected(phase));
  winplat::advance_clock(40);
  tu::pump();
  EXPECT_EQ(pane_.Tracker().phase, phase % 8 + 1);
  EXPECT_EQ(pattern(), expected(phase % 8 + 1));
  // The chain carries on round the corner: the right edge continues the top edge's count.
  Image img(top_);
  const int w = r.right - r.left, p = phase % 8 + 1;
  for (int y = r.top; y < r.top + 16; ++y)
    EXPECT_EQ(img.at(r.right, y) == RGB(0, 0, 0), ((w + y - r.top - p) % 8 + 8) % 8 < 5) << y;
  pane_.EnableAnimation(FALSE);
  winplat::advance_clock(200);
  tu::pump();
  EXPECT_EQ(pane_.Tracker().phase, p);
}

void StagePage(CImage* page);

// In the Arabic interface, inside a mirrored window, the pane shows the glass as it lies: the
// page's image is the English pane's pixel for pixel, the rulers stand at the left and the
// selection's handles answer the pointer where they are drawn.
TEST_F(PreviewPaneTest, ArabicPaneShowsTheGlassAsItLies) {
  CImage page;
  StagePage(&page);
  // The canvas below and right of the rulers, as the window shows it.
  auto canvas = [this] {
    Image img(top_);
    RECT pane, window;
    GetWindowRect(pane_.m_hWnd, &pane);
    GetWindowRect(top_, &window);
    std::vector<COLORREF> out;
    for (int y = 22; y < pane.bottom - pane.top; y += 3)
      for (int x = 22; x < pane.right - pane.left; x += 3) out.push_back(img.at(pane.left - window.left + x, y));
    return out;
  };
  std::vector<COLORREF> english;
  for (int language : {1, 10}) {
    SCOPED_TRACE(language);
    g_nLanguageIndex = language;
    Open(322, 422, language == 10 ? kArabic : kEnglish, language == 10);
    pane_.SetPreviewImage(&page);
    pane_.SetScanArea(0, GetMaxSanSizeNum(0), PreviewArea{1.0f, 1.0f, 4.0f, 5.0f, 0});
    pane_.EnableAnimation(FALSE);
    tu::pump();
    if (language == 1) {
      english = canvas();
      Close();
      continue;
    }
    EXPECT_EQ(GetWindowLongW(top_, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL);
    EXPECT_EQ(canvas(), english) << "the page reads as in English";
    {
      Image img(top_);
      RECT pane, window;
      GetWindowRect(pane_.m_hWnd, &pane);
      GetWindowRect(top_, &window);
      const int left = pane.left - window.left, right = pane.right - 1 - window.left;
      // Down the pane's left edge the ruler's band, broken only by its figures; none at the right.
      int atLeft = 0, atRight = 0;
      for (int y = 22; y < 422; ++y) {
        atLeft += img.at(left + 3, y) == kRulerColour;
        atRight += img.at(right - 3, y) == kRulerColour;
      }
      EXPECT_GT(atLeft, 300);
      EXPECT_EQ(atRight, 0);
    }
    // The handles lie where they are drawn, with their own diagonals.
    const RECT s = Selection();
    EXPECT_EQ(pane_.HitTest(s.left, s.top), 0);
    ASSERT_TRUE(tu::mouse_move(Screen(s.left, s.top)));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZENWSE));
    ASSERT_TRUE(tu::mouse_move(Screen(s.right, s.top)));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZENESW));
    Drag({s.right, s.bottom}, {{s.right - 50, s.bottom - 60}});
    EXPECT_EQ(Selection().right, s.right - 50);
    pane_.SetPreviewImage(nullptr);
  }
}

// The vertical ruler stacks each figure's digits a digit's height and more apart, in the larger
// font of the Arabic interface too, and leaves out a figure with no room left at the ruler's end
// rather than cut it: down the figures' column every run of ink is one digit, ended above the
// pane's bottom.
TEST_F(PreviewPaneTest, RulerDigitsStandApartWhole) {
  CImage page;
  StagePage(&page);
  for (int language : {1, 10}) {
    SCOPED_TRACE(language);
    g_nLanguageIndex = language;
    Open(322, 422, language == 10 ? kArabic : kEnglish, language == 10);
    pane_.SetPreviewImage(&page);
    pane_.SetRulerUnitAndResolution(2, 300);
    pane_.SetScanArea(0, GetMaxSanSizeNum(0), PreviewArea{1.0f, 1.5f, 5.0f, 6.0f, 0});
    tu::pump();
    Image img(top_);
    RECT pane, window;
    GetWindowRect(pane_.m_hWnd, &pane);
    GetWindowRect(top_, &window);
    const int left = pane.left - window.left, height = pane.bottom - pane.top;
    std::vector<std::pair<int, int>> runs;  // first and last row with ink
    for (int y = CPreviewStatic::kRuler; y < height; ++y) {
      bool ink = false;
      for (int x = left + 3; x < left + 11; ++x) ink = ink || img.at(x, y) == RGB(0, 0, 0);
      if (!ink) continue;
      if (!runs.empty() && runs.back().second == y - 1) runs.back().second = y;
      else runs.push_back({y, y});
    }
    ASSERT_GT(runs.size(), 6u);
    const int digit = language == 10 ? 13 : 10;  // the tallest a digit of either font stands
    for (const auto& r : runs) EXPECT_LE(r.second - r.first + 1, digit) << "rows " << r.first << "-" << r.second;
    EXPECT_LT(runs.back().second, height - 1);
    pane_.SetPreviewImage(nullptr);
    Close();
  }
}

// A pane no larger than its rulers has no image area: drags and zooms change no stored area, and
// the preview, which has no room, is not drawn (its scale would divide by zero).
TEST_F(PreviewPaneTest, PaneNoLargerThanItsRulersChangesNoArea) {
  CImage page;
  ASSERT_EQ(page.Create(3, 8, 64, 80, 75, 75), 1);
  std::fill(page.GetBits(), page.GetBits() + 3 * 64 * 80, BYTE{255});
  for (SIZE size : {SIZE{22, 200}, SIZE{200, 22}, SIZE{22, 22}}) {
    SCOPED_TRACE(size.cx * 1000 + size.cy);
    Open(size.cx, size.cy);
    pane_.SetPreviewImage(&page);
    const PreviewArea before = Area();
    for (POINT to : {POINT{150, 150}, POINT{-50, 30}}) Drag({21, 21}, {{30, 25}, to});
    pane_.SetToolMode(CPreviewStatic::kZoomIn);
    PostMessageW(pane_.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(21, 21));
    tu::pump();
    pane_.SetToolMode(CPreviewStatic::kSelect);
    Drag({21, 21}, {{30, 25}, {150, 150}});
    const PreviewArea after = Area();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(owner_.changed, 0);
    InvalidateRect(pane_.m_hWnd, nullptr, FALSE);
    tu::pump();
    {
      Image img(top_);
      EXPECT_EQ(img.at(21, 21), RGB(255, 255, 255));
      EXPECT_EQ(img.at(size.cx - 1, size.cy - 1), RGB(255, 255, 255));
    }
    Close();
  }
}

// A page to preview: paper with two lines of "text" and a coloured square.
void StagePage(CImage* page) {
  const int w = 172, h = 234;
  ASSERT_EQ(page->Create(3, 8, w, h, 20, 20), 1);
  BYTE* bits = page->GetBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = bits + (static_cast<size_t>(y) * w + x) * 3;
      const bool text = x >= 14 && x < 150 && ((y >= 20 && y < 28) || (y >= 40 && y < 48));
      const bool square = x >= 20 && x < 80 && y >= 80 && y < 140;
      p[0] = text ? 60 : square ? 40 : 240;
      p[1] = text ? 60 : square ? 110 : 236;
      p[2] = text ? 60 : square ? 200 : 224;
    }
}

// The pane in its states, compared with the stored pictures: pixel rulers over a page, zoomed in
// with inch rulers and the bars shown, the feeder's narrower page with millimetre rulers in
// French, and in Arabic inside a mirrored window.
TEST_F(PreviewPaneTest, LooksAsStored) {
  CImage page;
  StagePage(&page);
  const struct {
    const char* name;
    const char16_t* library;
    int language, unit, source;
    bool zoom;
  } cases[] = {
      {"pane_en_pixels", kEnglish, 1, 2, 0, false},
      {"pane_en_zoomed_inches", kEnglish, 1, 0, 0, true},
      {"pane_fr_feeder_mm", kFrench, 6, 1, 1, false},
      {"pane_ar_pixels", kArabic, 10, 2, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_nLanguageIndex = c.language;
    Open(322, 422, c.library, c.language == 10);
    pane_.SetPreviewImage(&page);
    pane_.SetRulerUnitAndResolution(c.unit, 300);
    pane_.SetScanArea(c.source, GetMaxSanSizeNum(c.source), PreviewArea{1.0f, 1.5f, 5.0f, 6.0f, 0});
    if (c.zoom) {
      pane_.SetToolMode(CPreviewStatic::kZoomIn);
      Click(150, 150);
    }
    tu::pump();
    HBITMAP shot = winplat::window_image(top_);
    ExpectStoredPicture(shot, c.name);
    DeleteObject(shot);
    pane_.ResetZoom();  // the pane object serves the next case
    Close();
  }
}

// The blank preview the window shows before any preview: 638 x 877 in every language library.
TEST_F(PreviewPaneTest, BlankPreviewInEveryLibrary) {
  for (const char16_t* path : {kEnglish, kFrench, kArabic}) {
    HMODULE lib = LoadLibraryW(path);
    ASSERT_NE(lib, nullptr);
    HBITMAP b = static_cast<HBITMAP>(LoadImageW(lib, MAKEINTRESOURCEW(10441), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(b, nullptr);
    BITMAP bm{};
    GetObjectW(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 638);
    EXPECT_EQ(bm.bmHeight, 877);
    DeleteObject(b);
    for (UINT id : {10333u, 10334u, 10353u, 10382u}) EXPECT_NE(LoadCursorW(lib, MAKEINTRESOURCEW(id)), nullptr) << id;
    FreeLibrary(lib);
  }
}

}  // namespace
