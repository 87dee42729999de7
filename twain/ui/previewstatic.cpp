/*
 * Paints the preview image with its rulers and lets the mouse select, zoom and scroll it. The
 * selection and canvas are held in zoomed pixels without scrolling; the tracker's offsets are
 * added for drawing and subtracted from pointer positions. InitPreview needs an existing window,
 * since it sizes the buffer and starts the timer. TrackDrag runs its own message loop and passes
 * moves to ApplyDrag, which changes the selection and has UpdateInchArea derive the inches that
 * GetScanArea hands out. A zoom step changes m_fZoom first, then RecomputeScroll and
 * ApplyZoomToTracker bring scroll range and rectangles into line with it.
 */
#include "previewstatic.h"

#include "dshelpers.h"
#include "image.h"
#include "language.h"
#include "modelini.h"
#include "papersize.h"
#include "sourceloop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int R0 = CPreviewStatic::kRuler;
constexpr float kMinInches = 0.4f;
constexpr float kDefaultWidth = 8.503937f;
constexpr float kDefaultFlatbedLength = 11.692913f;
constexpr float kDefaultFeederLength = 14.015748f;
constexpr float kA3Length = 17.01f;
constexpr int kGrow = 6;  // the handles' reach around the selection
constexpr COLORREF kRulerFill = 0xBCC6C6;

// The language-library cursors of the zoom and hand tools.
constexpr UINT kCursorZoomIn = 10333, kCursorZoomOut = 10334, kCursorZoomLimit = 10353, kCursorHand = 10382;

// The right and bottom edges are outside, so callers whose rectangles include their last pixel add
// 1 to those edges.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A cursor the language library lacks is replaced by the system arrow. Cursors loaded this way are
// shared and must not be destroyed.
HCURSOR LibraryCursor(UINT id) {
  HCURSOR c = ::LoadCursorW(GetResourceLibrary(), MAKEINTRESOURCEW(id));
  return c ? c : ::LoadCursorW(nullptr, IDC_ARROW);
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF colour) {
  // An empty or reversed rectangle draws nothing. The right and bottom edges are not painted, so a
  // line one pixel wide runs from x to x + 1.
  if (r <= l || b <= t) return;
  const RECT rc{l, t, r, b};
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rc, brush);
  ::DeleteObject(brush);
}

// Runs of a pattern along a straight line of length pixels from (x, y): pixel s of the line is
// drawn when (s + shift) mod period < on.
void PatternLine(HDC dc, int x, int y, bool horizontal, int length, int shift, int on, int period, COLORREF colour) {
  for (int s = 0; s < length;) {
    // The double modulo keeps k in 0..period-1 for a negative shift too. Each turn then jumps over
    // a whole dash or gap: with shift 5, 5 on and period 8, k starts at 5, the gap takes 3 pixels,
    // and the first dash covers pixels 3 to 7.
    const int k = ((s + shift) % period + period) % period;
    if (k < on) {
      const int run = std::min(on - k, length - s);
      if (horizontal)
        Fill(dc, x + s, y, x + s + run, y + 1, colour);
      else
        Fill(dc, x, y + s, x + 1, y + s + run, colour);
      s += run;
    } else {
      s += period - k;
    }
  }
}

std::u16string Widen(const char* s) {
  std::u16string out;
  while (*s) out += static_cast<char16_t>(static_cast<unsigned char>(*s++));
  return out;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPreviewStatic, CStatic)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_TIMER()
ON_WM_MOUSELEAVE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPreviewStatic::CPreviewStatic() {
  // Each source keeps its own custom area in inches, ordered left, top, width, height. The A3 flag
  // and the maximum length are read here, so they must be set before the object is constructed.
  for (int s = 0; s < 5; ++s) {
    m_tracker.area[s][2] = kDefaultWidth;
    m_tracker.area[s][3] = s == 0 ? (g_bHasA3 ? GetMaxScanLengthInch() : kDefaultFlatbedLength) : kDefaultFeederLength;
  }
}

bool CPreviewStatic::RightToLeftLanguage() const { return g_nLanguageIndex == 10 || g_nLanguageIndex == 21; }

float CPreviewStatic::FeederLength() const { return g_bHasA3 ? kA3Length : kDefaultFeederLength; }

// Gives the length in inches that the canvas height stands for, which makes it the vertical scale
// of the selection.
float CPreviewStatic::LengthFor(int source) const {
  return source == 0 || source == 4 ? GetMaxScanLengthInch() : FeederLength();
}

// A pane no larger than its rulers has no image area to measure the selection against.
bool CPreviewStatic::ImageAreaUsable() const {
  const PreviewTracker& t = m_tracker;
  return static_cast<int>(t.imageRight) - t.canvas.left > 0 && t.canvas.bottom - t.canvas.top > 0;
}

void CPreviewStatic::InitPreview(IPreviewOwner* owner, HWND hBar, HWND vBar) {
  m_pOwner = owner;
  m_hBar = hBar;
  m_vBar = vBar;
  // The pane shows the glass as it lies in every language: laid out right to left, it would show
  // the scanned page back to front. Neither the pane nor the bar that scrolls it across takes the
  // window's mirrored layout, so the rulers, the selection and the pointer count from the left.
  for (HWND h : {m_hWnd, hBar})
    if (h) ::SetWindowLongW(h, GWL_EXSTYLE, ::GetWindowLongW(h, GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_LAYOUTRTL));
  RECT c;
  ::GetClientRect(m_hWnd, &c);
  // The client size is taken once, here; the buffer, rulers and scroll ranges build on it and do
  // not follow a later resize.
  m_nClientW = c.right;
  m_nClientH = c.bottom;
  m_buffer.Resize(m_nClientW, m_nClientH);
  PreviewTracker& t = m_tracker;
  // "visible" is the part of the pane beside the rulers and stays fixed, while "canvas" and "sel"
  // grow with the zoom. Their right and bottom values are the last pixel inside, hence the - 1.
  t.visible = {R0, R0, m_nClientW - 1, m_nClientH - 1};
  t.canvas = t.visible;
  t.sel = t.visible;
  t.imageRight = static_cast<float>(t.canvas.right);
  // The order matches the zones HitTest returns: corners 0 to 3 clockwise from the top left, edges
  // 4 to 7 clockwise from the top, and 8 for the inside.
  static const LPCWSTR kShapes[9] = {IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENS,
                                     IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZEALL};
  for (int i = 0; i < 9; ++i) t.cursors[i] = ::LoadCursorW(nullptr, kShapes[i]);
  m_ruler.band = 19;
  m_ruler.width = static_cast<float>(m_nClientW);
  m_ruler.height = static_cast<float>(m_nClientH);
  SetBar(m_hBar, m_nHMax = m_nClientW, m_nHPage = m_nClientW, m_nHPos = 0, false);
  SetBar(m_vBar, m_nVMax = m_nClientH, m_nVPage = m_nClientH, m_nVPos = 0, false);
  // One timer drives both the moving dashes and the automatic scrolling, so this interval sets the
  // pace of both.
  const UINT tick = g_bIsVeskA3 ? 200 : 40;
  TraceW(g_bIsVeskA3 ? u"CPreviewStatic::SetTimer(1, 200, NULL)" : u"CPreviewStatic::SetTimer(1, 40, NULL)");
  SetTimer(kTimer, tick);
}

void CPreviewStatic::SetBar(HWND bar, int max, int page, int pos, bool shown) {
  if (!bar) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = max;
  // The page size is unsigned in the structure, so a negative one has to become 0 first.
  si.nPage = static_cast<UINT>(std::max(page, 0));
  si.nPos = pos;
  ::SetScrollInfo(bar, SB_CTL, &si, TRUE);
  ::EnableWindow(bar, shown);
  ::ShowWindow(bar, shown ? SW_SHOW : SW_HIDE);
}

void CPreviewStatic::SetRulerUnitAndResolution(int unitIndex, int dpi) {
  // The caller's index skips ruler unit 1: 0 stays inches, 1 becomes 2 (millimetres) and 2 becomes
  // 3 (pixels). Without a window the values are merely kept for later painting.
  m_ruler.unit = unitIndex == 0 ? 0 : unitIndex + 1;
  m_ruler.dpi = dpi;
  if (!m_hWnd) return;
  const RECT top{0, 0, m_nClientW, R0}, left{0, 0, R0, m_nClientH};
  InvalidateRect(&top, FALSE);
  InvalidateRect(&left, FALSE);
}

RECT CPreviewStatic::SetScanArea(int source, int, const PreviewArea& area) {
  // The source comes first, because the scroll range and the length scale used by the next calls
  // depend on it.
  m_tracker.source = source;
  RecomputeScroll(0, 0);
  const float inches[4] = {area.left, area.top, area.width, area.height};
  SetAreaFromInches(source, inches);
  return m_tracker.sel;
}

// Stores the area in inches exactly as given and derives the pixel selection from it. With a
// canvas 400 pixels wide for 8 inches, a left of 1 inch lies 50 pixels in and a width of 4 inches
// takes 200 pixels. Positions are cut to whole pixels, sizes are rounded. A source outside 0 to 4
// changes nothing.
void CPreviewStatic::SetAreaFromInches(int source, const float area[4]) {
  PreviewTracker& t = m_tracker;
  if (source < 0 || source > 4) return;
  std::copy(area, area + 4, t.area[source]);
  t.imageRight = static_cast<float>(t.canvas.right);
  const float dW = static_cast<float>(static_cast<int>(t.imageRight) - t.canvas.left);
  const float dH = static_cast<float>(t.canvas.bottom - t.canvas.top);
  const float maxW = GetMaxScanWidthInch(), length = LengthFor(source);
  t.sel.left = t.canvas.left + static_cast<int>(dW * area[0] / maxW);
  t.sel.top = t.canvas.top + static_cast<int>(dH * area[1] / length);
  t.sel.right = t.sel.left + static_cast<int>(dW * area[2] / maxW + 0.5f);
  t.sel.bottom = t.sel.top + static_cast<int>(dH * area[3] / length + 0.5f);
  if (m_hWnd) Invalidate(FALSE);
}

// Converts the dragged selection back to inches, for source 0 alone. Width and height are
// recalculated only when the drag changed them, so moving a selection keeps its exact size instead
// of one rounded to pixels. With 400 pixels for 8 inches, a width of 10 pixels would be 0.2 inches
// and is raised to 0.4.
void CPreviewStatic::UpdateInchArea() {
  PreviewTracker& t = m_tracker;
  if (t.source != 0 || !ImageAreaUsable()) return;
  const float dW = static_cast<float>(static_cast<int>(t.imageRight) - t.canvas.left);
  const float dH = static_cast<float>(t.canvas.bottom - t.canvas.top);
  const float maxW = GetMaxScanWidthInch(), maxL = GetMaxScanLengthInch();
  float* a = t.area[0];
  a[0] = static_cast<float>(t.sel.left - t.canvas.left) * maxW / dW;
  a[1] = static_cast<float>(t.sel.top - t.canvas.top) * maxL / dH;
  if (t.widthChanged) a[2] = std::clamp(maxW * static_cast<float>(t.sel.right - t.sel.left) / dW, kMinInches, maxW);
  if (t.heightChanged) a[3] = std::clamp(maxL * static_cast<float>(t.sel.bottom - t.sel.top) / dH, kMinInches, maxL);
}

int CPreviewStatic::GetScanArea(PreviewArea* area, int source, int sizeIndex) {
  // Source 3 is treated as source 0, and the tracker itself switches to the resulting source, so
  // this query also affects later drags and painting.
  if (source == 3) source = 0;
  m_tracker.source = source;
  return GetTrackerZone(area, source, sizeIndex);
}

int CPreviewStatic::GetTrackerZone(PreviewArea* area, int source, int sizeIndex) {
  const int count = GetMaxSanSizeNum(source);
  TraceW(u"GetTrackerZone(): nMaxSanSizeNum = %d, nScanSize = %d\r\n", count, sizeIndex);
  // An index below the count names a paper size, of which width, height and unit are filled in;
  // left and top keep the caller's values. An index at or past the count means the custom area, in
  // inches. The returned unit is 2 for millimetres and 0 otherwise.
  if (sizeIndex < count) {
    _PaperInfo info{};
    getPeperInfo(&info, source, sizeIndex);
    area->width = info.width;
    area->height = info.height;
    area->unit = info.unit == kPaperUnitMm ? 2 : 0;
    return area->unit;
  }
  const float* a = m_tracker.area[std::clamp(source, 0, 4)];
  *area = PreviewArea{a[0], a[1], a[2], a[3], 0};
  return 0;
}

void CPreviewStatic::SetToolMode(int mode) {
  // Changing tools lifts the limit cursor; choosing the same tool again keeps it.
  if (mode != m_nToolMode) m_bZoomLimit = false;
  m_nToolMode = mode;
}

void CPreviewStatic::ResetZoom() {
  // The old factor is saved because ApplyZoomToTracker scales by the ratio of new to old, while
  // RecomputeScroll already reads the new value from m_fZoom.
  const float old = m_fZoom;
  m_fZoom = 1;
  RecomputeScroll(0, 0);
  m_nToolMode = kSelect;
  ApplyZoomToTracker(old, 1);
  if (m_pOwner) m_pOwner->SetZoomButtons(TRUE, FALSE);
}

// The offset is the negated bar position, so a higher position moves the content left. The scroll
// bar itself is not moved here; ScrollBy sets it before calling this.
void CPreviewStatic::ScrollHorizontalTo(int position) {
  m_nHPos = position;
  m_tracker.offsetX = static_cast<float>(-position);
  if (m_hWnd) Invalidate(FALSE);
}

void CPreviewStatic::ScrollVerticalTo(int position) {
  m_nVPos = position;
  m_tracker.offsetY = static_cast<float>(-position);
  if (m_hWnd) Invalidate(FALSE);
}

int CPreviewStatic::ScrollHorizontalBy(int d) { return ScrollBy(true, d); }

int CPreviewStatic::ScrollVerticalBy(int d) { return ScrollBy(false, d); }

// Returns the distance really moved, which is 0 when not zoomed, for a source other than 0, or at
// the end of the range. With max 1000, page 500 and position 495, a step of 10 ends at 500 and
// returns 5.
int CPreviewStatic::ScrollBy(bool horizontal, int d) {
  if (m_fZoom <= 1 || m_tracker.source != 0) return 0;
  const int max = horizontal ? m_nHMax : m_nVMax, page = horizontal ? m_nHPage : m_nVPage;
  const int old = horizontal ? m_nHPos : m_nVPos;
  const int pos = std::clamp(old + d, 0, std::max(0, max - page));
  SetBar(horizontal ? m_hBar : m_vBar, max, page, pos, true);
  if (horizontal)
    ScrollHorizontalTo(pos);
  else
    ScrollVerticalTo(pos);
  return pos - old;
}

void CPreviewStatic::InvalidatePreviewLines(int first, int, int total) {
  if (total <= 0 || !m_hWnd) return;
  const long long row = static_cast<long long>(first) * (m_nClientH - R0) / total;
  const RECT r{R0, R0 + static_cast<int>(row), m_nClientW, m_nClientH};
  InvalidateRect(&r, FALSE);
}

// Sets the scroll range and offsets for the zoom now in m_fZoom. m_nHMax and m_nVMax still hold
// the previous range on entry and serve as the old scale, so they must not be overwritten before
// both offsets are worked out.
void CPreviewStatic::RecomputeScroll(int px, int py) {
  PreviewTracker& t = m_tracker;
  const float z = m_fZoom;
  const int W = t.source == 0 ? m_nClientW : static_cast<int>(m_nClientW * 85 / 101.8);
  const int H = m_nClientH;
  const bool scrolls = z > 1 && t.source == 0;
  // Each offset keeps the content under the pointer in place as the range grows or shrinks.
  auto axis = [&](float offset, int p, int oldMax, int newMax, int content) {
    if (z == 1 || oldMax < 1) return 0.0f;
    const float q = static_cast<float>(p - 20);
    // The content at distance q moves by newMax / oldMax, and the offset makes up for it. With
    // offset 0, q 200 and a range growing from 500 to 1000, the result is -200: that content now
    // lies at 400 and is still shown at 200. The clamp below keeps blank space out of the pane.
    const float o = ((offset - q) * static_cast<float>(newMax) + q * static_cast<float>(oldMax)) / static_cast<float>(oldMax);
    return std::clamp(o, static_cast<float>(std::min(content - newMax, 0)), 0.0f);
  };
  const int hMax = z == 1 ? static_cast<int>(z * static_cast<float>(W))
                          : static_cast<int>(z * static_cast<float>(W)) - (m_nClientW - W);
  const int vMax = static_cast<int>(z * static_cast<float>(H));
  // Offsets are whole pixels, so the bar positions derived from them match exactly.
  t.offsetX = std::trunc(axis(t.offsetX, px, m_nHMax, hMax, W));
  t.offsetY = std::trunc(axis(t.offsetY, py, m_nVMax, vMax, H));
  m_nHMax = hMax, m_nHPage = W, m_nHPos = static_cast<int>(-t.offsetX);
  m_nVMax = vMax, m_nVPage = H, m_nVPos = static_cast<int>(-t.offsetY);
  SetBar(m_hBar, m_nHMax, m_nHPage, m_nHPos, scrolls);
  SetBar(m_vBar, m_nVMax, m_nVPage, m_nVPos, scrolls);
  if (m_hWnd) Invalidate(FALSE);
}

void CPreviewStatic::ApplyZoomToTracker(float from, float to) {
  PreviewTracker& t = m_tracker;
  // Coordinates are scaled about the corner where the rulers meet, which stays put: going from
  // zoom 1 to 2, a point 100 pixels from it ends up 200 away. The canvas's left and top lie on
  // that corner and need no scaling.
  auto scale = [&](LONG& c) { c = R0 + static_cast<LONG>(static_cast<float>(c - R0) * to / from); };
  scale(t.sel.left), scale(t.sel.top), scale(t.sel.right), scale(t.sel.bottom);
  scale(t.canvas.right), scale(t.canvas.bottom);
  t.imageRight = t.source >= 1 && t.source <= 3 ? R0 + static_cast<float>(t.canvas.right - R0) * 85.0f / 101.8f
                                                : static_cast<float>(t.canvas.right);
  t.zoom = to;
  if (m_hWnd) Invalidate(FALSE);
}

// Returns what lies under a pane position: -2 outside the image, -1 on the image but off the
// selection, 0 to 3 for corners, 4 to 7 for edges and 8 for the inside. The position is first
// converted to unscrolled coordinates, in which the selection is kept.
int CPreviewStatic::HitTest(int x, int y) const {
  const PreviewTracker& t = m_tracker;
  if (!Inside(t.visible, x, y)) return -2;
  x -= static_cast<int>(t.offsetX);
  y -= static_cast<int>(t.offsetY);
  const int imageRight = static_cast<int>(t.imageRight);
  const RECT image{t.canvas.left, t.canvas.top, imageRight + 1, t.canvas.bottom + 1};
  const RECT& s = t.sel;
  // The handles reach a little beyond the selection but are cut off at the image's edges.
  RECT grown{std::max(s.left - kGrow, image.left), std::max(s.top - kGrow, image.top),
             std::min(s.right + kGrow + 1, image.right), std::min(s.bottom + kGrow + 1, image.bottom)};
  if (!Inside(grown, x, y)) return Inside(image, x, y) ? -1 : -2;
  auto within = [](int a, int b) { return std::abs(a - b) <= kGrow; };
  // Corners are tested before edges and in this order, so on a selection small enough for handles
  // to overlap, the top left one wins.
  if (within(x, s.left) && within(y, s.top)) return 0;
  if (within(x, s.right) && within(y, s.top)) return 1;
  if (within(x, s.right) && within(y, s.bottom)) return 2;
  if (within(x, s.left) && within(y, s.bottom)) return 3;
  const bool alongX = x >= s.left + kGrow && x <= s.right - kGrow;
  const bool alongY = y >= s.top + kGrow && y <= s.bottom - kGrow;
  if (alongX && within(y, s.top)) return 4;
  if (alongY && within(x, s.right)) return 5;
  if (alongX && within(y, s.bottom)) return 6;
  if (alongY && within(x, s.left)) return 7;
  return 8;
}

void CPreviewStatic::UpdateTrackerCursor(int x, int y) {
  const PreviewTracker& t = m_tracker;
  switch (m_nToolMode) {
    case kSelect: {
      // During a drag the cursor chosen at its start stays, even when the pointer crosses other
      // handles.
      if (t.dragging || t.source != 0) return;
      const int zone = HitTest(x, y);
      if (zone < 0) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        return;
      }
      ::SetCursor(t.cursors[zone]);
      return;
    }
    case kZoomIn:
    case kZoomOut:
      if (!Inside(t.visible, x, y))
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
      else
        ::SetCursor(LibraryCursor(m_bZoomLimit ? kCursorZoomLimit : m_nToolMode == kZoomIn ? kCursorZoomIn : kCursorZoomOut));
      return;
    default: ::SetCursor(LibraryCursor(kCursorHand)); return;
  }
}

// Returning TRUE stops Windows from putting the class cursor back at every move; the cursor is
// chosen in UpdateTrackerCursor instead.
BOOL CPreviewStatic::OnSetCursor(CWnd*, UINT, UINT) { return TRUE; }

void CPreviewStatic::OnMouseMove(UINT, CPoint point) {
  if (m_nToolMode == kHand) {
    if (!m_bTrackingLeave) {
      // Windows reports one leave per request, so OnMouseLeave clears the flag and the next move
      // asks again.
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
      m_bTrackingLeave = ::TrackMouseEvent(&tme) != FALSE;
    }
    if (m_bHandActive && m_pOwner) m_pOwner->HandScrollPreviewBy(point.x - m_handLast.x, point.y - m_handLast.y);
    // The last position is updated after every move, so the owner receives the step since the
    // previous move and not the distance from the press.
    m_handLast = {point.x, point.y};
  }
  UpdateTrackerCursor(point.x, point.y);
}

void CPreviewStatic::OnMouseLeave() {
  m_bTrackingLeave = false;
  m_bHandActive = false;
}

void CPreviewStatic::OnLButtonDown(UINT, CPoint point) {
  switch (m_nToolMode) {
    case kSelect: TrackDrag(point); break;
    case kZoomIn:
    case kZoomOut:
      if (Inside(m_tracker.visible, point.x, point.y)) Zoom(point);
      UpdateTrackerCursor(point.x, point.y);
      break;
    default:
      // At zoom 1 there is nothing to scroll, so the hand does not take hold.
      if (m_fZoom > 1) {
        m_bHandActive = true;
        m_handLast = {point.x, point.y};
      }
      break;
  }
}

void CPreviewStatic::OnLButtonUp(UINT, CPoint) { m_bHandActive = false; }

// Steps the zoom by 1 within 1 to 5 and keeps the clicked point in place. Reaching either end sets
// the flag that selects the limit cursor, and further clicks in that direction return at once.
void CPreviewStatic::Zoom(CPoint point) {
  const float old = m_fZoom;
  if (m_nToolMode == kZoomIn) {
    if (m_fZoom >= 5) return;
    m_fZoom += 1;
    if (m_fZoom >= 5) m_bZoomLimit = true;
  } else {
    if (m_fZoom <= 1) return;
    m_fZoom -= 1;
    if (m_fZoom <= 1) m_bZoomLimit = true;
  }
  RecomputeScroll(point.x, point.y);
  if (m_pOwner) m_pOwner->SetZoomButtons(m_fZoom < 5, m_fZoom > 1);
  ApplyZoomToTracker(old, m_fZoom);
}

// Follows the mouse from press to release in a loop of its own. The ghost keeps the selection as
// it was at the press, and each move is calculated from it with the total distance, so edges held
// back at a limit do not drift from the pointer.
void CPreviewStatic::TrackDrag(CPoint point) {
  PreviewTracker& t = m_tracker;
  const int zone = HitTest(point.x, point.y);
  if (zone == -2 || t.source != 0) return;
  t.ghost = t.sel;
  t.dragging = t.firstMove = true;
  t.zone = zone;
  // The press is stored in unscrolled coordinates so that it still names the same spot on the page
  // after the pane scrolls.
  t.press = {point.x - static_cast<int>(t.offsetX), point.y - static_cast<int>(t.offsetY)};
  t.dx = t.dy = 0;
  ::SetCapture(m_hWnd);
  if (zone == 8) ::SetCursor(t.cursors[8]);
  const HWND self = m_hWnd;
  const SourceLoopScope loop;  // the drag's loop dispatches the application's messages too
  MSG msg;
  for (;;) {
    // The capture gone (another window took it, or the pane went away) ends the drag too.
    if (!::IsWindow(self) || ::GetCapture() != self) break;
    const bool got = ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
    if (got && msg.message == WM_LBUTTONUP) break;
    if (got) {
      // The quit message has been taken from the queue, so it is posted again for the outer loop
      // to see.
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // Other messages have been dispatched by now, among them the timer's, so automatic scrolling
    // goes on while the pointer rests outside the pane.
    if (!got || msg.message != WM_MOUSEMOVE || msg.hwnd != self) {
      ::Sleep(10);
      continue;
    }
    // With the capture held, the pointer can be left of or above the pane; the casts to short keep
    // such coordinates negative.
    const POINT at{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    // If the press was at content position 300 and the pointer is now at 310 with an offset of
    // -50, the distance is 310 + 50 - 300 = 60.
    const int dx = at.x - static_cast<int>(t.offsetX) - t.press.x;
    const int dy = at.y - static_cast<int>(t.offsetY) - t.press.y;
    t.autoScroll = -1;
    if (dx == 0 && dy == 0) continue;
    if (!ApplyDrag(zone, dx, dy)) continue;
    if (m_pOwner) {
      // A pure move keeps the size, so the selection notice is left out for zone 8, while the
      // custom size is chosen in both cases.
      if (zone != 8) m_pOwner->NotifySelectionChanged();
      m_pOwner->SelectCustomScanSize();
    }
    Invalidate(FALSE);
    t.current = at;
    t.dx = dx, t.dy = dy;
    if (at.y < t.visible.top)
      t.autoScroll = 2;
    else if (at.y >= t.visible.bottom)
      t.autoScroll = 3;
    else if (at.x < t.visible.left)
      t.autoScroll = 0;
    else if (at.x >= t.visible.right)
      t.autoScroll = 1;
  }
  t.autoScroll = -1;
  t.ghostShown = false;
  t.dragging = false;
  if (::IsWindow(self)) {
    Invalidate(FALSE);
    UpdateTrackerCursor(point.x, point.y);
    if (::GetCapture() == self) ::ReleaseCapture();
  }
}

// Works out the selection for a total distance from the press and returns whether it changed;
// without a change the caller neither repaints nor notifies.
bool CPreviewStatic::ApplyDrag(int zone, int dx, int dy) {
  PreviewTracker& t = m_tracker;
  // The smallest side grows with the zoom, 11 pixels at zoom 1 and 33 at zoom 3, so it covers the
  // same length of the page at each step.
  const int m = static_cast<int>(11 * m_fZoom);
  const int left = t.canvas.left, top = t.canvas.top, right = static_cast<int>(t.imageRight), bottom = t.canvas.bottom;
  if (right - left < m || bottom - top < m) return false;
  const RECT& g = t.ghost;
  RECT s = t.sel;
  // Each edge starts from its place in the ghost, stops at the canvas border and stays at least m
  // away from the opposite edge, so it cannot cross over.
  auto moveLeft = [&] { s.left = std::min(std::max(g.left + dx, left), s.right - m); };
  auto moveRight = [&] { s.right = std::max(std::min(g.right + dx, right), s.left + m); };
  auto moveTop = [&] { s.top = std::min(std::max(g.top + dy, top), s.bottom - m); };
  auto moveBottom = [&] { s.bottom = std::max(std::min(g.bottom + dy, bottom), s.top + m); };
  t.widthChanged = t.heightChanged = false;
  switch (zone) {
    case 0: moveLeft(), moveTop(); break;
    case 1: moveRight(), moveTop(); break;
    case 2: moveRight(), moveBottom(); break;
    case 3: moveLeft(), moveBottom(); break;
    case 4: moveTop(); break;
    case 5: moveRight(); break;
    case 6: moveBottom(); break;
    case 7: moveLeft(); break;
    case 8: {
      const int w = g.right - g.left, h = g.bottom - g.top;
      // The position is limited rather than the edges, so the selection keeps its size when pushed
      // against a border.
      s.left = std::max(left, std::min(g.left + dx, right - w));
      s.top = std::max(top, std::min(g.top + dy, bottom - h));
      s.right = s.left + w;
      s.bottom = s.top + h;
      t.ghostShown = true;
      break;
    }
    case -1: {
      // A new rectangle starts only once the pointer has moved both ways.
      if (t.firstMove && (dx == 0 || dy == 0)) return false;
      t.firstMove = false;
      auto span = [m](int from, int d, int lo, int hi, LONG* a, LONG* b) {
        int p = std::clamp(from, lo, hi), q = std::clamp(from + d, lo, hi);
        if (q < p) std::swap(p, q);
        // A span that is too short is widened in the direction of the drag, and at the border it
        // is pushed back inwards. With m 11 and a limit of 500, 100 to 105 becomes 100 to 111, and
        // 498 to 500 becomes 489 to 500.
        if (q - p < m) {
          if (d >= 0) q = std::min(p + m, hi), p = q - m;
          else p = std::max(q - m, lo), q = p + m;
        }
        *a = p, *b = q;
      };
      span(t.press.x, dx, left, right, &s.left, &s.right);
      span(t.press.y, dy, top, bottom, &s.top, &s.bottom);
      break;
    }
    default: return false;
  }
  // The flags tell UpdateInchArea which sizes to recalculate, so they must be set before it is
  // called. Zone 8 sets neither.
  if (zone == 0 || zone == 1 || zone == 2 || zone == 3 || zone == 5 || zone == 7 || zone == -1) t.widthChanged = true;
  if (zone == 0 || zone == 1 || zone == 2 || zone == 3 || zone == 4 || zone == 6 || zone == -1) t.heightChanged = true;
  if (::EqualRect(&s, &t.sel)) return false;
  t.sel = s;
  UpdateInchArea();
  return true;
}

// Scrolls by one pixel and adds the distance really moved to the drag, because the page slides
// under a pointer that stands still. At the end of the range nothing moves and the scrolling
// stops.
void CPreviewStatic::AutoScrollStep() {
  PreviewTracker& t = m_tracker;
  if (t.autoScroll < 0) return;
  int moved = 0;
  switch (t.autoScroll) {
    case 0: moved = ScrollHorizontalBy(-1); t.dx += moved; break;
    case 1: moved = ScrollHorizontalBy(1); t.dx += moved; break;
    case 2: moved = ScrollVerticalBy(-1); t.dy += moved; break;
    default: moved = ScrollVerticalBy(1); t.dy += moved; break;
  }
  if (moved == 0) {
    t.autoScroll = -1;
    return;
  }
  ApplyDrag(t.zone, t.dx, t.dy);
}

void CPreviewStatic::OnTimer(UINT_PTR id) {
  if (id != kTimer) return;
  if (m_bAnimate) {
    // The phase runs from 1 to 8 and back to 1, matching the dash period of 8 pixels, so the
    // animation repeats without a jump.
    m_tracker.phase = m_tracker.phase % 8 + 1;
    Invalidate(FALSE);
  }
  if (m_fZoom > 1)
    for (int i = 0; i < 30; ++i) AutoScrollStep();
}

void CPreviewStatic::OnDestroy() {
  KillTimer(kTimer);
  CStatic::OnDestroy();
}

// Draws everything into the memory buffer and copies it to the screen in one step, which avoids
// flicker.
void CPreviewStatic::OnPaint() {
  PAINTSTRUCT ps;
  HDC screen = ::BeginPaint(m_hWnd, &ps);
  HDC dc = m_buffer.GetDC();
  const int w = m_nClientW, h = m_nClientH;
  // EndPaint is needed on this path as well: without it the paint request would not be properly
  // finished.
  if (!dc || m_buffer.Width() < w || m_buffer.Height() < h || w <= 0 || h <= 0) {
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  const int saved = ::SaveDC(dc);
  Fill(dc, 0, 0, w, h, RGB(255, 255, 255));
  if (m_pImage && m_pImage->GetWidth() > 0 && m_pImage->GetHeight() > 0 && w - 22 > 0 && h - 22 > 0) {
    const int iw = m_pImage->GetWidth(), ih = m_pImage->GetHeight();
    // The scroll offset is taken back to zoom 1 and then scaled to image pixels. At zoom 2, with
    // offset -200, an image 1000 wide and w - 22 = 400, x0 is 200 / 2 * 1000 / 400 = 250 and x1 is
    // 250 + 500 = 750.
    const int x0 = static_cast<int>(-m_tracker.offsetX / m_fZoom * static_cast<float>(iw) / static_cast<float>(w - 22));
    const int y0 = static_cast<int>(-m_tracker.offsetY / m_fZoom * static_cast<float>(ih) / static_cast<float>(h - 22));
    const int x1 = std::min(x0 + static_cast<int>(static_cast<float>(iw) / m_fZoom), iw);
    const int y1 = std::min(y0 + static_cast<int>(static_cast<float>(ih) / m_fZoom), ih);
    try {
      m_pImage->Draw(dc, RECT{R0, R0, w, h}, RECT{x0, y0, x1, y1}, SRCCOPY);
    } catch (const CImageError&) {
      // Without display data the canvas stays white.
    }
  }
  // The rulers come first; DrawTracker clips itself to the image area and so cannot paint over
  // them.
  DrawRulers(dc);
  DrawTracker(dc);
  ::BitBlt(screen, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  ::RestoreDC(dc, saved);
  ::EndPaint(m_hWnd, &ps);
}

void CPreviewStatic::DrawTracker(HDC dc) {
  const PreviewTracker& t = m_tracker;
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, R0, R0, m_nClientW, m_nClientH);
  const int ox = static_cast<int>(t.offsetX), oy = static_cast<int>(t.offsetY);
  const int l = t.sel.left + ox, tp = t.sel.top + oy, r = t.sel.right + ox, b = t.sel.bottom + oy;
  const int w = r - l, h = b - tp;
  // The selection's outline, white.
  Fill(dc, l, tp, r + 1, tp + 1, RGB(255, 255, 255));
  Fill(dc, l, b, r + 1, b + 1, RGB(255, 255, 255));
  Fill(dc, l, tp, l + 1, b + 1, RGB(255, 255, 255));
  Fill(dc, r, tp, r + 1, b + 1, RGB(255, 255, 255));
  // While the whole selection is being moved, its starting place is shown as a grey dotted
  // rectangle.
  if (t.ghostShown) {
    const RECT& g = t.ghost;
    const int gl = g.left + ox, gt = g.top + oy, gr = g.right + ox, gb = g.bottom + oy;
    PatternLine(dc, gl, gt, true, gr - gl + 1, 0, 1, 2, RGB(0x80, 0x80, 0x80));
    PatternLine(dc, gl, gb, true, gr - gl + 1, 0, 1, 2, RGB(0x80, 0x80, 0x80));
    PatternLine(dc, gl, gt, false, gb - gt + 1, 0, 1, 2, RGB(0x80, 0x80, 0x80));
    PatternLine(dc, gr, gt, false, gb - gt + 1, 0, 1, 2, RGB(0x80, 0x80, 0x80));
  }
  // Dashes of 5 with gaps of 3, both chains from the top-left corner: one along the top and down
  // the right edge, the other down the left and along the bottom, each carried round its corner.
  const int shift = 8 - t.phase;
  PatternLine(dc, l, tp, true, w, shift, 5, 8, RGB(0, 0, 0));
  PatternLine(dc, r, tp, false, h + 1, shift + w, 5, 8, RGB(0, 0, 0));
  PatternLine(dc, l, tp, false, h, shift, 5, 8, RGB(0, 0, 0));
  PatternLine(dc, l, b, true, w + 1, shift + h, 5, 8, RGB(0, 0, 0));
  ::RestoreDC(dc, saved);
}

void CPreviewStatic::DrawRulers(HDC dc) {
  const PreviewTracker& t = m_tracker;
  const float z = m_fZoom;
  const int ox = static_cast<int>(t.offsetX), oy = static_cast<int>(t.offsetY);
  const int source = t.source;
  const bool feeder = source >= 1 && source <= 3;
  const bool hundreds = g_bHasA3 || feeder;
  const float cw = m_ruler.width, ch = m_ruler.height;
  // The ruler lengths include the scroll offset, so the rulers' ends travel with the page.
  const int topLength = R0 + ox + static_cast<int>(z * cw), leftLength = R0 + oy + static_cast<int>(z * ch);
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HBRUSH fill = ::CreateSolidBrush(kRulerFill);
  // The saved state is restored at the end to take the pen, brush and font out of the context,
  // since they must not be deleted while selected.
  const int saved = ::SaveDC(dc);
  ::SelectObject(dc, pen);
  ::SelectObject(dc, fill);
  ::Rectangle(dc, 0, 0, std::max(topLength, R0), R0 - 1);
  ::Rectangle(dc, 0, 0, R0 - 1, std::max(leftLength, R0));
  HFONT font = ::CreateFontW(RightToLeftLanguage() ? 16 : 12, 0, 0, 0, FW_THIN, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, u"Arial");
  ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  auto text = [dc](int x, int y, const std::u16string& s) {
    ::TextOutW(dc, x, y, s.c_str(), static_cast<int>(s.size()));
  };
  // Stacked digits stand a digit's height and a pixel apart, whatever the font's size (the
  // Arabic windows' font is larger).
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  GLYPHMETRICS digit{};
  // Each pair holds the fraction first and then the whole part, so {0, 1} is 1.0 and the matrix
  // leaves the glyph unchanged.
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const bool measured = ::GetGlyphOutlineW(dc, u'0', GGO_METRICS, &digit, 0, nullptr, &identity) != GDI_ERROR;
  const int digitStep = measured ? static_cast<int>(digit.gmBlackBoxY) + 1 : static_cast<int>(tm.tmAscent);
  const int unit = m_ruler.unit;
  if (unit == 3 && hundreds) {
    text(5, 0, u"px");
    text(0, 10, u"x100");
  } else {
    static const struct {
      const char16_t* name;
      int x;
    } kCorner[4] = {{u"in", 5}, {u"cm", 4}, {u"mm", 3}, {u"px", 5}};
    const auto& c = kCorner[std::clamp(unit, 0, 3)];
    text(c.x, 3, c.name);
  }
  const bool metric = unit == 1 || unit == 2;
  const float maxW = GetMaxScanWidthInch();
  const float maxL = feeder && !g_bHasA3 ? 14.0f : LengthFor(source);
  const int zoom = static_cast<int>(z);
  // One ruler: inches of the full extent over pixels; vertical rulers stack their labels.
  auto ruler = [&](bool top, float extentInches, float pixels, int origin) {
    const int save = ::SaveDC(dc);
    if (top)
      ::IntersectClipRect(dc, R0, 0, m_nClientW, R0 - 1);
    else
      ::IntersectClipRect(dc, 0, R0, R0 - 1, m_nClientH);
    const float perInch = pixels / extentInches;
    const float stepInches = metric ? 5.0f / 25.4f : 0.5f;
    // The small addend keeps the last tick when the division comes out slightly below a whole
    // number.
    const int steps = static_cast<int>(extentInches / stepInches + 0.001f);
    int labelEvery;  // in steps
    if (metric) {
      // At zoom 1 a metric label stands every 50 mm, which is every tenth 5 mm step. In
      // centimetres these read 5, 10, 15; in millimetres 50, 100, 150.
      const int mm = zoom == 1 ? 50 : zoom <= 3 ? (unit == 1 ? 10 : 20) : 10;
      labelEvery = mm / 5;
    } else if (unit == 3) {
      int inches = zoom == 1 ? 2 : 1;
      if (!top && (source >= 1 || m_ruler.dpi > 600)) inches *= 2;
      labelEvery = inches * 2;
    } else {
      labelEvery = 2;
    }
    for (int i = 1; i <= steps; ++i) {
      // Each tick is calculated from its number rather than from the tick before, so rounding
      // errors do not add up along the ruler.
      const int at = origin + static_cast<int>(static_cast<float>(i) * stepInches * perInch);
      const bool whole = i % 2 == 0;
      const int len = whole ? 5 : 2;
      if (top)
        Fill(dc, at, R0 - 2 - len, at + 1, R0 - 2, RGB(0, 0, 0));
      else
        Fill(dc, R0 - 2 - len, at, R0 - 2, at + 1, RGB(0, 0, 0));
      if (i % labelEvery != 0) continue;
      char label[32];
      if (metric) {
        const int mm = i * 5;
        std::snprintf(label, sizeof label, "%d", unit == 1 ? mm / 10 : mm);
      } else if (unit == 3) {
        // Steps are half inches: the fourth at 300 dpi is pixel 600, written as "6" when the
        // corner says x100.
        const int px = static_cast<int>(static_cast<float>(i) * 0.5f * static_cast<float>(m_ruler.dpi));
        std::snprintf(label, sizeof label, "%d", hundreds ? px / 100 : px);
      } else {
        const int inch = i / 2;
        // From 10 inches on, the hundreds case leaves out odd numbers: 8, 9, 10, 12, 14.
        if (inch >= 10 && hundreds && inch % 2 != 0) continue;
        std::snprintf(label, sizeof label, "%d", inch);
      }
      const std::u16string s = Widen(label);
      // A label that would run past the ruler's end is left out rather than cut.
      if (top) {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
        if (at + 2 + size.cx > std::min(topLength, m_nClientW)) continue;
        text(at + 2, 1, s);
      } else {
        const int n = static_cast<int>(s.size());
        // Digits stand on the baseline: the last one ends an ascent below its cell's top.
        if (at + 1 + (n - 1) * digitStep + static_cast<int>(tm.tmAscent) > std::min(leftLength, m_nClientH)) continue;
        for (int k = 0; k < n; ++k) text(3, at + 1 + k * digitStep, s.substr(k, 1));
      }
    }
    ::RestoreDC(dc, save);
  };
  // Zoom stretches the pixel extent and the offset shifts the origin, so the ticks stay aligned
  // with the scrolled page.
  ruler(true, maxW, z * cw, R0 + ox);
  ruler(false, maxL, z * ch, R0 + oy);
  ::RestoreDC(dc, saved);
  ::DeleteObject(font);
  ::DeleteObject(fill);
  ::DeleteObject(pen);
}
