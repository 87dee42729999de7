// The tab control: a row of tabs above a display area (with TCS_MULTILINE as many rows as the
// tabs need, the row of the selected tab next to the display area). A click (or an arrow key with the
// focus) asks the parent first with TCN_SELCHANGING, which a nonzero answer refuses, and tells it
// afterwards with TCN_SELCHANGE; TCM_SETCURSEL changes the selection without a word.
#include <windows.h>
#include <commctrl.h>
#include <winplat/testuser.h>
#include <winplat/windowrecords.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

struct TabState {
  std::vector<TabItem> items;
  int cur = -1;
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;  // the caller's (TCM_SETIMAGELIST): not destroyed here
};

// The size of an item's image, or 0 x 0 when it shows none.
SIZE image_size(const TabState& s, const TabItem& it) {
  int cx = 0, cy = 0;
  if (it.image < 0 || it.image >= ImageList_GetImageCount(s.images) || !ImageList_GetIconSize(s.images, &cx, &cy))
    return SIZE{0, 0};
  return SIZE{cx, cy};
}
constexpr int kImageGap = 3;  // between an image and its text

constexpr int kPadX = 6;       // beside each tab's text
constexpr int kBorder = 4;     // between the frame and the display area
constexpr int kRaise = 2;      // how far the selected tab stands out

TabState* state_of(HWND h) { return reinterpret_cast<TabState*>(GetWindowLongPtrW(h, 0)); }

// Measures the row with the control's font: the tabs' height and each tab's width.
int text_height(HWND h, const TabState& s) {
  HDC dc = GetDC(h);
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

int row_height(HWND h, const TabState& s) {
  int cx = 0, cy = 0;
  if (!s.images || !ImageList_GetIconSize(s.images, &cx, &cy)) cy = 0;
  return std::max(text_height(h, s), cy) + 6 + kRaise;
}

// Where each tab lies in a control `width` wide, and how many rows they take. Without
// TCS_MULTILINE one row, however long. With it a tab that would pass the right end starts a new
// row; when there are several, each row is widened to fill the width, and the rows turn so that
// the selected tab's row lies next to the display area, the others above it in their order.
std::vector<RECT> layout_tabs(HWND h, const TabState& s, int width, int* row_count) {
  std::vector<int> widths;
  HDC dc = GetDC(h);
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  for (const TabItem& it : s.items) {
    SIZE size{};
    GetTextExtentPoint32W(dc, it.text.c_str(), static_cast<int>(it.text.size()), &size);
    const SIZE image = image_size(s, it);
    widths.push_back(std::max<int>(size.cx + 2 * kPadX + (image.cx ? image.cx + kImageGap : 0), 2 * kPadX + 8));
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);

  const bool multiline = (GetWindowLongW(h, GWL_STYLE) & TCS_MULTILINE) != 0;
  const int room = width - 2 * kRaise;
  std::vector<int> row_of(widths.size());
  std::vector<int> row_width(1, 0);
  for (size_t i = 0; i < widths.size(); ++i) {
    if (multiline && row_width.back() > 0 && row_width.back() + widths[i] > room) row_width.push_back(0);
    row_of[i] = static_cast<int>(row_width.size()) - 1;
    row_width.back() += widths[i];
  }
  const int rows = static_cast<int>(row_width.size());
  if (row_count) *row_count = widths.empty() ? 0 : rows;
  const int step = row_height(h, s) - kRaise;
  const int selected_row = s.cur >= 0 && s.cur < static_cast<int>(row_of.size()) ? row_of[static_cast<size_t>(s.cur)] : 0;
  std::vector<RECT> out(widths.size());
  for (int row = 0; row < rows; ++row) {
    std::vector<size_t> members;
    for (size_t i = 0; i < widths.size(); ++i)
      if (row_of[i] == row) members.push_back(i);
    const int extra = rows > 1 ? std::max(0, room - row_width[static_cast<size_t>(row)]) : 0;
    const int from_bottom = (row - selected_row + rows) % rows;
    const int top = kRaise + (rows - 1 - from_bottom) * step;
    int x = kRaise;
    for (size_t k = 0; k < members.size(); ++k) {
      // The widening shared out, the last tab taking what the division leaves.
      const int n = static_cast<int>(members.size());
      const int add = extra / n + (k + 1 == members.size() ? extra % n : 0);
      const int w = widths[members[k]] + add;
      out[members[k]] = RECT{x, top, x + w, top + step};
      x += w;
    }
  }
  return out;
}

int client_width(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  return c.right - c.left;
}

std::vector<RECT> item_rects(HWND h, const TabState& s) { return layout_tabs(h, s, client_width(h), nullptr); }

// The height of the tabs' rows above the display area's frame, for a control `width` wide.
int header_height(HWND h, const TabState& s, int width) {
  int rows = 1;
  layout_tabs(h, s, width, &rows);
  return kRaise + std::max(rows, 1) * (row_height(h, s) - kRaise);
}

LRESULT notify(HWND h, UINT code) {
  NMHDR nm{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), code};
  HWND parent = GetParent(h);
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// A person's choice of tab i: refused by a nonzero TCN_SELCHANGING.
void choose(HWND h, TabState* s, int i) {
  if (i < 0 || i >= static_cast<int>(s->items.size()) || i == s->cur) return;
  if (notify(h, TCN_SELCHANGING)) return;
  s->cur = i;
  InvalidateRect(h, nullptr, TRUE);
  notify(h, TCN_SELCHANGE);
}

void draw_edges(HDC dc, const RECT& r, bool open_bottom) {
  HBRUSH light = GetSysColorBrush(COLOR_3DHIGHLIGHT), dark = GetSysColorBrush(COLOR_3DSHADOW),
         darkest = GetSysColorBrush(COLOR_3DDKSHADOW);
  RECT top{r.left, r.top, r.right - 1, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom},
      right{r.right - 2, r.top + 1, r.right - 1, r.bottom}, right2{r.right - 1, r.top + 1, r.right, r.bottom};
  FillRect(dc, &top, light);
  FillRect(dc, &left, light);
  FillRect(dc, &right, dark);
  FillRect(dc, &right2, darkest);
  if (!open_bottom) {
    RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
    FillRect(dc, &bottom, darkest);
  }
}

void paint(HWND h, TabState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT c;
  GetClientRect(h, &c);
  const int height = header_height(h, *s, c.right - c.left);
  // The rows of tabs, the frame and the display area inside it. What shows there (a property
  // sheet's pages) lies above the tab control, which clips its siblings.
  RECT row{c.left, c.top, c.right, height};
  FillRect(dc, &row, GetSysColorBrush(COLOR_3DFACE));
  HGDIOBJ old = s->font ? SelectObject(dc, s->font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const bool enabled = IsWindowEnabled(h) != FALSE;
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  // The display area's frame, under the rows.
  RECT body{c.left, height - 1, c.right, c.bottom};
  draw_edges(dc, body, false);
  RECT inside = body;
  InflateRect(&inside, -1, -1);
  inside.right -= 1;  // the outer edge is two pixels wide on the right
  FillRect(dc, &inside, GetSysColorBrush(COLOR_3DFACE));
  const std::vector<RECT> rects = item_rects(h, *s);
  // The rows farthest from the display area first; the selected tab last, in front of its
  // neighbours, which it overlaps as it stands out.
  std::vector<size_t> order;
  for (size_t i = 0; i < rects.size(); ++i)
    if (static_cast<int>(i) != s->cur) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rects[a].top < rects[b].top; });
  if (s->cur >= 0 && s->cur < static_cast<int>(rects.size())) order.push_back(static_cast<size_t>(s->cur));
  for (const size_t i : order) {
    RECT r = rects[i];
    const bool selected = static_cast<int>(i) == s->cur;
    if (selected) {
      InflateRect(&r, kRaise, 0);
      r.top -= kRaise;
      r.bottom += 1;  // joins the display area: no line between them
    } else {
      r.bottom -= 1;
    }
    RECT face = r;
    FillRect(dc, &face, GetSysColorBrush(COLOR_3DFACE));
    draw_edges(dc, r, true);
    RECT label = r;
    if (!selected) label.top += 1;
    const std::u16string& t = s->items[i].text;
    const SIZE image = image_size(*s, s->items[i]);
    if (image.cx) {  // the image first, then the text after it
      ImageList_Draw(s->images, s->items[i].image, dc, label.left + kPadX,
                     (label.top + label.bottom - image.cy) / 2, ILD_TRANSPARENT);
      label.left += kPadX + image.cx + kImageGap;
      label.right -= kPadX;
      DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    } else {
      DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (selected && GetFocus() == h) {  // the dotted rectangle inside the tab's edges
      RECT focus = r;
      InflateRect(&focus, -3, -3);
      DrawFocusRect(dc, &focus);
    }
  }
  if (old) SelectObject(dc, old);
  EndPaint(h, &ps);
}

bool read_item(const TCITEMW* in, TabItem* it) {
  if (!in) return false;
  if (in->mask & TCIF_TEXT) it->text = in->pszText ? std::u16string(in->pszText) : std::u16string();
  if (in->mask & TCIF_IMAGE) it->image = in->iImage;
  if (in->mask & TCIF_PARAM) it->param = in->lParam;
  if (in->mask & TCIF_STATE) it->state = (it->state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
  return true;
}

LRESULT CALLBACK tab_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  TabState* s = state_of(h);
  if (!s && m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
  const int count = s ? static_cast<int>(s->items.size()) : 0;
  switch (m) {
    case WM_NCCREATE: {
      auto* made = new TabState;
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(made));
      // Freed by the window manager should the tab's thread end and take the window with it.
      winplat::keep_with_window(h, made, [](void* p) { delete static_cast<TabState*>(p); });
      return DefWindowProcW(h, m, wp, lp);
    }
    case WM_NCDESTROY:
      if (s) winplat::let_go_with_window(h, s);
      delete s;
      SetWindowLongPtrW(h, 0, 0);
      return DefWindowProcW(h, m, wp, lp);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_PAINT: paint(h, s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN: {
      const POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      const std::vector<RECT> rects = item_rects(h, *s);
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], pt)) {
          choose(h, s, static_cast<int>(i));
          break;
        }
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_LEFT && s->cur > 0) choose(h, s, s->cur - 1);
      else if (wp == VK_RIGHT && s->cur + 1 < count) choose(h, s, s->cur + 1);
      return 0;
    case TCM_GETITEMCOUNT: return count;
    case TCM_INSERTITEMW: {
      TabItem it;
      if (static_cast<int>(wp) < 0 || !read_item(reinterpret_cast<const TCITEMW*>(lp), &it)) return -1;
      const int at = std::min(static_cast<int>(wp), count);  // past the end: appended
      s->items.insert(s->items.begin() + at, std::move(it));
      if (s->cur < 0) s->cur = 0;  // the first tab is selected as it arrives
      else if (at <= s->cur) ++s->cur;
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case TCM_DELETEITEM: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= count) return FALSE;
      s->items.erase(s->items.begin() + i);
      if (s->items.empty()) s->cur = -1;
      else if (i < s->cur) --s->cur;
      else if (i == s->cur) s->cur = -1;  // no tab is selected until the owner picks one
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      s->items.clear();
      s->cur = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMW: {
      auto* out = reinterpret_cast<TCITEMW*>(lp);
      const int i = static_cast<int>(wp);
      if (!out || i < 0 || i >= count) return FALSE;
      const TabItem& it = s->items[static_cast<size_t>(i)];
      if (out->mask & TCIF_TEXT) {
        if (!out->pszText || out->cchTextMax <= 0) return FALSE;
        const size_t n = std::min(it.text.size(), static_cast<size_t>(out->cchTextMax - 1));
        std::copy_n(it.text.data(), n, out->pszText);
        out->pszText[n] = 0;
      }
      if (out->mask & TCIF_IMAGE) out->iImage = it.image;
      if (out->mask & TCIF_PARAM) out->lParam = it.param;
      if (out->mask & TCIF_STATE) out->dwState = it.state & out->dwStateMask;
      return TRUE;
    }
    case TCM_SETITEMW: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= count) return FALSE;
      const bool ok = read_item(reinterpret_cast<const TCITEMW*>(lp), &s->items[static_cast<size_t>(i)]);
      InvalidateRect(h, nullptr, TRUE);
      return ok;
    }
    case TCM_GETCURSEL: return s->cur;
    case TCM_GETCURFOCUS: return s->cur;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= count) return -1;
      const int prev = s->cur;
      s->cur = i;
      InvalidateRect(h, nullptr, TRUE);
      return prev;
    }
    case TCM_GETROWCOUNT: {
      int rows = 0;
      layout_tabs(h, *s, client_width(h), &rows);
      return rows;
    }
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s->images);
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      const int i = static_cast<int>(wp);
      if (!r || i < 0 || i >= count) return FALSE;
      *r = item_rects(h, *s)[static_cast<size_t>(i)];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* hit = reinterpret_cast<TCHITTESTINFO*>(lp);
      if (!hit) return -1;
      const std::vector<RECT> rects = item_rects(h, *s);
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], hit->pt)) {
          hit->flags = TCHT_ONITEMLABEL;
          return static_cast<LRESULT>(i);
        }
      hit->flags = TCHT_NOWHERE;
      return -1;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      // The rows the tabs take depend on the control's width.
      const int width = r->right - r->left + (wp ? 2 * kBorder : 0);
      const int top = header_height(h, *s, width) - 1 + kBorder;
      if (wp) {  // display area -> window
        r->left -= kBorder, r->right += kBorder, r->bottom += kBorder, r->top -= top;
      } else {  // window -> display area
        r->left += kBorder, r->right -= kBorder, r->bottom -= kBorder, r->top += top;
      }
      return 0;
    }
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

// The test user picks a tab as a person does: a click in the middle of it.
class TabDriver : public winplat::testuser::ControlDriver {
 public:
  bool pick_index(HWND control, int index) override {
    RECT r;
    if (!IsWindowVisible(control) || !IsWindowEnabled(control) ||
        !SendMessageW(control, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)))
      return false;
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(control, WM_LBUTTONDOWN, 0, at);
    SendMessageW(control, WM_LBUTTONUP, 0, at);
    return SendMessageW(control, TCM_GETCURSEL, 0, 0) == index;
  }
  bool pick_text(HWND control, std::u16string_view item) override {
    const int n = static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      WCHAR buf[256];
      TCITEMW it{};
      it.mask = TCIF_TEXT;
      it.pszText = buf;
      it.cchTextMax = 256;
      if (SendMessageW(control, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it)) &&
          item == std::u16string_view(buf))
        return pick_index(control, i);
    }
    return false;
  }
};

struct Registration {
  TabDriver driver;
  Registration() {
    // The window manager keeps a plain frame under this name until comctl32 is loaded.
    UnregisterClassW(WC_TABCONTROLW, nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_PARENTDC;
    wc.lpfnWndProc = tab_proc;
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = WC_TABCONTROLW;
    RegisterClassExW(&wc);
    winplat::testuser::register_control_driver(WC_TABCONTROLW, &driver);
  }
  // A process that unloads comctl32 keeps no class whose procedure went with it.
  ~Registration() {
    winplat::testuser::register_control_driver(WC_TABCONTROLW, nullptr);
    UnregisterClassW(WC_TABCONTROLW, nullptr);
  }
} g_registration;

}  // namespace
