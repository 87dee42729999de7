// The list view in report mode: a header of columns and rows of items with their subitems.
// Items carry a state (selected, focused, ...), an image and a parameter. Every index and
// buffer of a message is checked: a wrong item, subitem or column gives FALSE or -1 and
// touches nothing, and texts are copied into the caller's buffer only as far as it says it
// holds. Changes of an item (state, text, image, parameter) are announced with
// LVN_ITEMCHANGING/LVN_ITEMCHANGED; subitem texts change silently.
//
// The list's scroll bars are the window's own, in its frame: the horizontal one while the columns
// are wider than the area that shows them, scrolling the header with the rows by pixels; the
// vertical one while there are more rows than fit, scrolling by rows under the header. In a
// mirrored list the columns start at the right and so does the horizontal bar's thumb.
#include "comctl.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace comctl {

namespace {

struct Column {
  int fmt = LVCFMT_LEFT;
  int cx = 60;
  std::u16string text;
  int subitem = 0;
};

struct Item {
  std::vector<std::u16string> texts{std::u16string()};  // [0] the item, then the subitems
  std::vector<int> images{-1};
  UINT state = 0;
  LPARAM lparam = 0;
  int indent = 0;
};

struct ListView {
  std::vector<Column> columns;
  std::vector<Item> items;
  DWORD ex_style = 0;
  HIMAGELIST images[3] = {};
  COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT, text_bk = CLR_DEFAULT;
  HFONT font = nullptr;
  int top = 0;         // the first row shown
  int scroll_x = 0;    // how far the columns are scrolled to the left (towards the end), in pixels
  int mark = -1;       // the selection mark
  int row_h = 0, header_h = 0;  // 0: to be measured
  bool clicked = false;  // a left button went down on the control and has not come up
  bool bars_stale = false;  // the bars wait for the owner-drawn rows' height to be asked
  bool syncing = false;     // the bars are being set: the frame changes under the list
  int click_item = -1, click_sub = 0;
};

// Owner drawing: the records of WM_MEASUREITEM and WM_DRAWITEM, as the window manager passes
// them to the parent.
struct MeasureItem {
  UINT CtlType, CtlID, itemID, itemWidth, itemHeight;
  ULONG_PTR itemData;
};
struct DrawItem {
  UINT CtlType, CtlID, itemID, itemAction, itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
constexpr UINT kWmDrawItem = 0x002B, kWmMeasureItem = 0x002C;
constexpr UINT kOdaDrawEntire = 1, kOdsSelected = 1, kOdsDisabled = 4, kOdsFocus = 0x10;

constexpr int kBorder = 1;
constexpr int kCellPad = 6;

bool valid_item(const ListView& lv, INT_PTR i) { return i >= 0 && i < static_cast<INT_PTR>(lv.items.size()); }
// Subitem 0 always exists; others up to the columns there are.
bool valid_sub(const ListView& lv, int s) { return s == 0 || (s > 0 && s < static_cast<int>(lv.columns.size())); }

bool owner_draw(HWND h) { return (style_of(h) & LVS_OWNERDRAWFIXED) && (style_of(h) & LVS_TYPEMASK) == LVS_REPORT; }
bool has_header(HWND h) { return (style_of(h) & LVS_TYPEMASK) == LVS_REPORT && !(style_of(h) & LVS_NOCOLUMNHEADER); }

void sync_bars(HWND h, ListView& lv);

// The metrics of the list's font.
TEXTMETRICW font_metrics(HWND h, const ListView& lv) {
  HDC dc = GetDC(h);
  HGDIOBJ old = select_font(dc, lv.font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm;
}

void measure(HWND h, ListView& lv) {
  if (lv.row_h) return;
  const TEXTMETRICW tm = font_metrics(h, lv);
  const int th = tm.tmHeight > 0 ? tm.tmHeight : 13;
  int cy_small = 0, cx_small = 0;
  if (lv.images[LVSIL_SMALL]) ImageList_GetIconSize(lv.images[LVSIL_SMALL], &cx_small, &cy_small);
  lv.row_h = std::max(th + 4, cy_small + 1);
  lv.header_h = has_header(h) ? th + 8 : 0;
  if (owner_draw(h)) {
    MeasureItem mi{ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(h)), 0, 0, static_cast<UINT>(lv.row_h), 0};
    if (HWND parent = GetParent(h)) SendMessageW(parent, kWmMeasureItem, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    if (mi.itemHeight > 0 && mi.itemHeight < 1000) lv.row_h = static_cast<int>(mi.itemHeight);
  }
  if (lv.bars_stale) sync_bars(h, lv);
}

RECT inner(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  InflateRect(&c, -kBorder, -kBorder);
  return c;
}

int rows_top(HWND h, ListView& lv) {
  measure(h, lv);
  return inner(h).top + lv.header_h;
}

// The whole rows that fit below the header in a client area this high (at least one); measured.
int page_rows(const ListView& lv, int client_height) {
  return std::max(1, (client_height - 2 * kBorder - lv.header_h) / std::max(1, lv.row_h));
}

int per_page(HWND h, ListView& lv) {
  measure(h, lv);
  RECT c;
  GetClientRect(h, &c);
  return page_rows(lv, c.bottom - c.top);
}

int column_left(const ListView& lv, HWND h, int col) {
  int x = inner(h).left - lv.scroll_x;
  for (int i = 0; i < col && i < static_cast<int>(lv.columns.size()); ++i) x += lv.columns[static_cast<size_t>(i)].cx;
  return x;
}

int total_width(const ListView& lv) {
  int w = 0;
  for (const Column& c : lv.columns) w += c.cx;
  return w;
}

// Sets the window's bars to what the list holds. Each bar takes room from the other's page, so
// both are decided on the client area the list would have without them: the horizontal bar
// (range the columns' total width, page the width inside the list's frame, in pixels) when the
// columns are wider than that width, the vertical one (range the rows, page the whole rows that
// fit) when there are more rows than a page. The scroll positions stay within what the pages
// leave. An owner-drawn list decides once its parent has given the rows' height.
void sync_bars(HWND h, ListView& lv) {
  if (lv.syncing) return;
  if (!lv.row_h && owner_draw(h)) {
    lv.bars_stale = true;
    return;
  }
  measure(h, lv);
  lv.bars_stale = false;
  const DWORD style = style_of(h);
  const bool report = (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOSCROLL);
  const int cxv = GetSystemMetrics(SM_CXVSCROLL), cyh = GetSystemMetrics(SM_CYHSCROLL);
  RECT c;
  GetClientRect(h, &c);
  const int bare_w = c.right - c.left + ((style & WS_VSCROLL) ? cxv : 0);
  const int bare_h = c.bottom - c.top + ((style & WS_HSCROLL) ? cyh : 0);
  const int total = report ? total_width(lv) : 0;
  const int count = report ? static_cast<int>(lv.items.size()) : 0;
  bool need_h = total > bare_w - 2 * kBorder;
  const bool need_v = count > page_rows(lv, bare_h - (need_h ? cyh : 0));
  if (need_v) need_h = total > bare_w - cxv - 2 * kBorder;  // a narrower page only needs it more
  const int view_w = std::max(1, bare_w - (need_v ? cxv : 0) - 2 * kBorder);
  const int page = page_rows(lv, bare_h - (need_h ? cyh : 0));
  lv.scroll_x = std::clamp(lv.scroll_x, 0, std::max(0, total - view_w));
  lv.top = std::clamp(lv.top, 0, std::max(0, count - page));
  lv.syncing = true;
  SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, count - 1, static_cast<UINT>(page), lv.top, 0};
  SetScrollInfo(h, SB_VERT, &v, TRUE);
  SCROLLINFO x{sizeof x, SIF_RANGE | SIF_PAGE | SIF_POS, 0, total - 1, static_cast<UINT>(view_w), lv.scroll_x, 0};
  SetScrollInfo(h, SB_HORZ, &x, TRUE);
  lv.syncing = false;
  InvalidateRect(h, nullptr, TRUE);
}

// Shows the rows from `top` and the columns from `x` pixels in, as far as the pages let.
void scroll_to(HWND h, ListView& lv, int top, int x) {
  measure(h, lv);
  RECT c;
  GetClientRect(h, &c);
  const int count = static_cast<int>(lv.items.size());
  top = std::clamp(top, 0, std::max(0, count - per_page(h, lv)));
  x = std::clamp(x, 0, std::max(0, total_width(lv) - (c.right - c.left - 2 * kBorder)));
  if (top == lv.top && x == lv.scroll_x) return;
  lv.top = top;
  lv.scroll_x = x;
  if (style_of(h) & WS_VSCROLL) SetScrollPos(h, SB_VERT, top, TRUE);
  if (style_of(h) & WS_HSCROLL) SetScrollPos(h, SB_HORZ, x, TRUE);
  InvalidateRect(h, nullptr, TRUE);
}

// WM_HSCROLL and WM_VSCROLL from the window's bars: the arrows step a row, or a character's
// width sideways; the page areas a page; the thumb goes where it is dragged.
void scroll_by_bar(HWND h, ListView& lv, int bar, WPARAM wp) {
  const bool v = bar == SB_VERT;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(h, bar, &si);
  const int line = v ? 1 : std::max(1, static_cast<int>(font_metrics(h, lv).tmAveCharWidth));
  const int page = std::max(1, static_cast<int>(si.nPage));
  int to = si.nPos;
  switch (LOWORD(wp)) {
    case SB_LINEUP: to -= line; break;
    case SB_LINEDOWN: to += line; break;
    case SB_PAGEUP: to -= page; break;
    case SB_PAGEDOWN: to += page; break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: to = HIWORD(wp); break;
    case SB_TOP: to = si.nMin; break;
    case SB_BOTTOM: to = si.nMax; break;
    default: return;
  }
  if (v) scroll_to(h, lv, to, lv.scroll_x);
  else scroll_to(h, lv, lv.top, to);
}

RECT row_rect(HWND h, ListView& lv, int i) {
  const int y = rows_top(h, lv) + (i - lv.top) * lv.row_h;
  const int left = inner(h).left - lv.scroll_x;
  const int width = lv.columns.empty() ? inner(h).right - inner(h).left : total_width(lv);
  return RECT{left, y, left + width, y + lv.row_h};
}

RECT cell_rect(HWND h, ListView& lv, int i, int col) {
  RECT r = row_rect(h, lv, i);
  if (col >= 0 && col < static_cast<int>(lv.columns.size())) {
    r.left = column_left(lv, h, col);
    r.right = r.left + lv.columns[static_cast<size_t>(col)].cx;
  }
  return r;
}

int text_width(HWND h, const ListView& lv, const std::u16string& t) {
  HDC dc = GetDC(h);
  HGDIOBJ old = select_font(dc, lv.font);
  SIZE s{};
  GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &s);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return s.cx;
}

int small_icon_width(const ListView& lv) {
  int cx = 0, cy = 0;
  if (lv.images[LVSIL_SMALL] && ImageList_GetIconSize(lv.images[LVSIL_SMALL], &cx, &cy)) return cx + 2;
  return 0;
}

// The label of an item: the first column less its icon, narrowed to the text.
RECT label_rect(HWND h, ListView& lv, int i) {
  RECT r = cell_rect(h, lv, i, 0);
  r.left += small_icon_width(lv);
  const int w = text_width(h, lv, lv.items[static_cast<size_t>(i)].texts[0]) + 2 * kCellPad;
  r.right = std::min(r.right, r.left + w);
  return r;
}

const std::u16string& sub_text(const Item& it, int s) {
  static const std::u16string empty;
  return s >= 0 && s < static_cast<int>(it.texts.size()) ? it.texts[static_cast<size_t>(s)] : empty;
}

void set_sub_text(Item& it, int s, const std::u16string& t) {
  if (s >= static_cast<int>(it.texts.size())) it.texts.resize(static_cast<size_t>(s) + 1);
  it.texts[static_cast<size_t>(s)] = t;
}

std::u16string caller_text(LPCWSTR p) { return (p && p != LPSTR_TEXTCALLBACKW) ? std::u16string(p) : std::u16string(); }

// Copies into a caller's buffer of cap characters; returns the characters copied.
int copy_out(const std::u16string& s, LPWSTR buf, int cap) {
  if (!buf || buf == LPSTR_TEXTCALLBACKW || cap <= 0) return 0;
  const size_t n = std::min(s.size(), static_cast<size_t>(cap) - 1);
  std::copy_n(s.data(), n, buf);
  buf[n] = 0;
  return static_cast<int>(n);
}

LRESULT notify_lv(HWND h, UINT code, int item, int sub, UINT newst, UINT oldst, UINT changed, LPARAM param, POINT pt = {}) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uNewState = newst;
  nm.uOldState = oldst;
  nm.uChanged = changed;
  nm.ptAction = pt;
  nm.lParam = param;
  return notify_parent(h, code, &nm.hdr);
}

void notify_activate(HWND h, UINT code, int item, int sub, POINT pt) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = pt;
  notify_parent(h, code, &nm.hdr);
}

void redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

bool change_state(HWND h, ListView& lv, int i, UINT state, UINT mask);

// Clears a state bit on every item but one (focus is single; so is selection under
// LVS_SINGLESEL).
void clear_others(HWND h, ListView& lv, int keep, UINT bits) {
  for (int j = 0; j < static_cast<int>(lv.items.size()); ++j)
    if (j != keep && (lv.items[static_cast<size_t>(j)].state & bits)) change_state(h, lv, j, 0, bits);
}

// One item's state, announced; false when the parent refused it.
bool change_state(HWND h, ListView& lv, int i, UINT state, UINT mask) {
  if (!valid_item(lv, i)) return false;
  const UINT old = lv.items[static_cast<size_t>(i)].state;
  const UINT now = (old & ~mask) | (state & mask);
  if (now == old) return true;
  // The others give up the focus (and the selection of a single-selection list) first.
  UINT take = 0;
  if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) take |= LVIS_FOCUSED;
  if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (style_of(h) & LVS_SINGLESEL)) take |= LVIS_SELECTED;
  if (take) clear_others(h, lv, i, take);
  if (!valid_item(lv, i)) return false;  // the parent may have deleted it meanwhile
  const LPARAM param = lv.items[static_cast<size_t>(i)].lparam;
  if (notify_lv(h, LVN_ITEMCHANGING, i, 0, now, old, LVIF_STATE, param)) return false;
  if (!valid_item(lv, i)) return false;
  lv.items[static_cast<size_t>(i)].state = now;
  notify_lv(h, LVN_ITEMCHANGED, i, 0, now, old, LVIF_STATE, param);
  redraw(h);
  return true;
}

// Sets the fields of an LVITEM on an item or subitem; false for a bad index or a refusal.
bool set_item(HWND h, ListView& lv, const LVITEMW* li) {
  if (!li || !valid_item(lv, li->iItem) || !valid_sub(lv, li->iSubItem)) return false;
  Item& it = lv.items[static_cast<size_t>(li->iItem)];
  const int s = li->iSubItem;
  if (s > 0) {
    if (li->mask & LVIF_TEXT) set_sub_text(it, s, caller_text(li->pszText));
    if (li->mask & LVIF_IMAGE) {
      if (s >= static_cast<int>(it.images.size())) it.images.resize(static_cast<size_t>(s) + 1, -1);
      it.images[static_cast<size_t>(s)] = li->iImage;
    }
    redraw(h);
    return true;
  }
  UINT changed = 0;
  const std::u16string t = (li->mask & LVIF_TEXT) ? caller_text(li->pszText) : std::u16string();
  if ((li->mask & LVIF_TEXT) && t != it.texts[0]) changed |= LVIF_TEXT;
  if ((li->mask & LVIF_IMAGE) && li->iImage != it.images[0]) changed |= LVIF_IMAGE;
  if ((li->mask & LVIF_PARAM) && li->lParam != it.lparam) changed |= LVIF_PARAM;
  if ((li->mask & LVIF_INDENT)) it.indent = li->iIndent;
  if (changed) {
    if (notify_lv(h, LVN_ITEMCHANGING, li->iItem, 0, it.state, it.state, changed, it.lparam)) return false;
    if (changed & LVIF_TEXT) it.texts[0] = t;
    if (changed & LVIF_IMAGE) it.images[0] = li->iImage;
    if (changed & LVIF_PARAM) it.lparam = li->lParam;
    notify_lv(h, LVN_ITEMCHANGED, li->iItem, 0, it.state, it.state, changed, it.lparam);
    redraw(h);
  }
  if (li->mask & LVIF_STATE) return change_state(h, lv, li->iItem, li->state, li->stateMask);
  return true;
}

int insert_item(HWND h, ListView& lv, const LVITEMW* li) {
  if (!li || li->iItem < 0 || li->iSubItem != 0) return -1;
  Item it;
  if (li->mask & LVIF_TEXT) it.texts[0] = caller_text(li->pszText);
  if (li->mask & LVIF_IMAGE) it.images[0] = li->iImage;
  if (li->mask & LVIF_PARAM) it.lparam = li->lParam;
  if (li->mask & LVIF_INDENT) it.indent = li->iIndent;
  const UINT state = (li->mask & LVIF_STATE) ? (li->state & li->stateMask) : 0;
  size_t at = std::min(static_cast<size_t>(li->iItem), lv.items.size());
  const DWORD style = style_of(h);
  if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    const bool up = style & LVS_SORTASCENDING;
    at = 0;
    while (at < lv.items.size() && (up ? lv.items[at].texts[0] <= it.texts[0] : lv.items[at].texts[0] >= it.texts[0])) ++at;
  }
  lv.items.insert(lv.items.begin() + static_cast<ptrdiff_t>(at), std::move(it));
  if (lv.mark >= static_cast<int>(at)) ++lv.mark;
  const int index = static_cast<int>(at);
  notify_lv(h, LVN_INSERTITEM, index, 0, 0, 0, 0, lv.items[at].lparam);
  if (state && valid_item(lv, index)) {
    if (state & LVIS_FOCUSED) clear_others(h, lv, index, LVIS_FOCUSED);
    if ((state & LVIS_SELECTED) && (style & LVS_SINGLESEL)) clear_others(h, lv, index, LVIS_SELECTED);
    lv.items[static_cast<size_t>(index)].state = state;
  }
  sync_bars(h, lv);
  redraw(h);
  return index;
}

bool delete_item(HWND h, ListView& lv, INT_PTR i) {
  if (!valid_item(lv, i)) return false;
  notify_lv(h, LVN_DELETEITEM, static_cast<int>(i), 0, 0, 0, 0, lv.items[static_cast<size_t>(i)].lparam);
  if (!valid_item(lv, i)) return false;
  lv.items.erase(lv.items.begin() + i);
  if (lv.mark == i) lv.mark = -1;
  else if (lv.mark > i) --lv.mark;
  if (lv.top >= static_cast<int>(lv.items.size())) lv.top = std::max(0, static_cast<int>(lv.items.size()) - 1);
  sync_bars(h, lv);
  redraw(h);
  return true;
}

void delete_all(HWND h, ListView& lv) {
  if (lv.items.empty()) return;
  // A parent that answers TRUE wants no LVN_DELETEITEM for each item.
  const bool quiet = notify_lv(h, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0) != 0;
  if (!quiet)
    for (size_t i = 0; i < lv.items.size(); ++i) notify_lv(h, LVN_DELETEITEM, static_cast<int>(i), 0, 0, 0, 0, lv.items[i].lparam);
  lv.items.clear();
  lv.mark = -1;
  lv.top = 0;
  sync_bars(h, lv);
  redraw(h);
}

int next_item(const ListView& lv, INT_PTR start, UINT flags) {
  const int n = static_cast<int>(lv.items.size());
  if (start < -1 || start >= n) return -1;
  const UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  auto ok = [&](int i) { return (lv.items[static_cast<size_t>(i)].state & want) == want; };
  if (flags & LVNI_ABOVE) {
    for (int i = static_cast<int>(start) - 1; i >= 0; --i)
      if (ok(i)) return i;
    return -1;
  }
  for (int i = start < 0 ? 0 : static_cast<int>(start) + 1; i < n; ++i)
    if (ok(i)) return i;
  return -1;
}

void ensure_visible(HWND h, ListView& lv, int i) {
  if (!valid_item(lv, i)) return;
  const int page = per_page(h, lv);
  if (i < lv.top) scroll_to(h, lv, i, lv.scroll_x);
  else if (i >= lv.top + page) scroll_to(h, lv, i - page + 1, lv.scroll_x);
  redraw(h);
}

// Which item and column a client point falls on.
int hit_test(HWND h, ListView& lv, POINT p, UINT* flags, int* sub) {
  *flags = LVHT_NOWHERE;
  *sub = -1;
  const RECT in = inner(h);
  if (p.y < rows_top(h, lv) || p.x < in.left || p.y >= in.bottom) {
    *flags = p.y < in.top ? LVHT_ABOVE : LVHT_NOWHERE;
    return -1;
  }
  const int row = lv.top + (p.y - rows_top(h, lv)) / std::max(1, lv.row_h);
  if (!valid_item(lv, row)) {
    *flags = LVHT_NOWHERE;
    return -1;
  }
  int col = -1;
  for (int c = 0; c < static_cast<int>(lv.columns.size()); ++c) {
    const int l = column_left(lv, h, c);
    if (p.x >= l && p.x < l + lv.columns[static_cast<size_t>(c)].cx) col = c;
  }
  if (lv.columns.empty()) col = 0;
  if (col < 0) {
    *flags = LVHT_TORIGHT;
    return -1;
  }
  *sub = col;
  const bool full = (lv.ex_style & LVS_EX_FULLROWSELECT) || owner_draw(h);
  if (col == 0) {
    const int icon = small_icon_width(lv);
    *flags = (icon && p.x < in.left + icon) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    const RECT label = label_rect(h, lv, row);
    if (!full && p.x >= label.right && *flags == LVHT_ONITEMLABEL) {
      *flags = LVHT_NOWHERE;
      return -1;
    }
    return row;
  }
  if (!full) {
    *flags = LVHT_NOWHERE;
    return -1;
  }
  *flags = LVHT_ONITEMLABEL;
  return row;
}

void click_select(HWND h, ListView& lv, int item, bool ctrl) {
  if (item < 0) {
    // A click on no item clears the selection.
    for (int j = 0; j < static_cast<int>(lv.items.size()); ++j) change_state(h, lv, j, 0, LVIS_SELECTED);
    return;
  }
  if (ctrl && !(style_of(h) & LVS_SINGLESEL)) {
    const bool sel = lv.items[static_cast<size_t>(item)].state & LVIS_SELECTED;
    change_state(h, lv, item, (sel ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  } else {
    clear_others(h, lv, item, LVIS_SELECTED | LVIS_FOCUSED);
    change_state(h, lv, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  lv.mark = item;
}

void key_move(HWND h, ListView& lv, WPARAM vk) {
  const int n = static_cast<int>(lv.items.size());
  if (n == 0) return;
  int cur = next_item(lv, -1, LVNI_FOCUSED);
  int to;
  switch (vk) {
    case VK_UP: to = cur < 0 ? 0 : std::max(0, cur - 1); break;
    case VK_DOWN: to = cur < 0 ? 0 : std::min(n - 1, cur + 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_PRIOR: to = cur < 0 ? 0 : std::max(0, cur - per_page(h, lv)); break;
    case VK_NEXT: to = cur < 0 ? 0 : std::min(n - 1, cur + per_page(h, lv)); break;
    case VK_SPACE: to = cur < 0 ? 0 : cur; break;
    default: return;
  }
  click_select(h, lv, to, false);
  ensure_visible(h, lv, to);
}

int autosize(HWND h, ListView& lv, int col, bool use_header) {
  int w = 0;
  for (const Item& it : lv.items) w = std::max(w, text_width(h, lv, sub_text(it, lv.columns[static_cast<size_t>(col)].subitem)));
  if (col == 0) w += small_icon_width(lv);
  if (use_header) w = std::max(w, text_width(h, lv, lv.columns[static_cast<size_t>(col)].text));
  return w + 2 * kCellPad;
}

UINT align_of(int fmt) {
  switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return DT_RIGHT;
    case LVCFMT_CENTER: return DT_CENTER;
    default: return DT_LEFT;
  }
}

void paint(HWND h, ListView& lv) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  measure(h, lv);
  RECT c;
  GetClientRect(h, &c);
  const bool enabled = IsWindowEnabled(h), focused = GetFocus() == h;
  const COLORREF back = !enabled ? GetSysColor(COLOR_3DFACE) : lv.bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : lv.bk;
  const COLORREF ink = !enabled ? GetSysColor(COLOR_GRAYTEXT) : lv.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : lv.text;
  fill(dc, c, back);
  frame(dc, c, GetSysColor(COLOR_3DSHADOW));
  HGDIOBJ old_font = select_font(dc, lv.font);
  const RECT in = inner(h);
  IntersectClipRect(dc, in.left, in.top, in.right, in.bottom);  // columns scrolled past the frame

  if (has_header(h)) {
    RECT bar{in.left, in.top, in.right, in.top + lv.header_h};
    fill(dc, bar, GetSysColor(COLOR_3DFACE));
    for (int col = 0; col < static_cast<int>(lv.columns.size()); ++col) {
      const Column& k = lv.columns[static_cast<size_t>(col)];
      RECT r{column_left(lv, h, col), bar.top, column_left(lv, h, col) + k.cx, bar.bottom};
      if (r.left >= in.right) break;
      edge(dc, r, true);
      RECT t = r;
      InflateRect(&t, -kCellPad, 0);
      text(dc, k.text, t, align_of(k.fmt) | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX,
           GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
  }

  const bool full = lv.ex_style & LVS_EX_FULLROWSELECT;
  const bool show_sel = focused || (style_of(h) & LVS_SHOWSELALWAYS);
  const int cols = std::max(1, static_cast<int>(lv.columns.size()));
  IntersectClipRect(dc, in.left, rows_top(h, lv), in.right, in.bottom);
  for (int i = lv.top; i < static_cast<int>(lv.items.size()); ++i) {
    const RECT row = row_rect(h, lv, i);
    if (row.top >= in.bottom) break;
    const Item& it = lv.items[static_cast<size_t>(i)];
    const bool sel = (it.state & LVIS_SELECTED) && show_sel;
    if (owner_draw(h)) {
      DrawItem di{ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(i), kOdaDrawEntire,
                  (sel ? kOdsSelected : 0u) | (enabled ? 0u : kOdsDisabled) | ((focused && (it.state & LVIS_FOCUSED)) ? kOdsFocus : 0u),
                  h, dc, row, static_cast<ULONG_PTR>(it.lparam)};
      if (HWND parent = GetParent(h)) SendMessageW(parent, kWmDrawItem, di.CtlID, reinterpret_cast<LPARAM>(&di));
      continue;
    }
    const COLORREF sel_bk = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_3DFACE);
    const COLORREF sel_fg = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    if (sel && full) fill(dc, row, sel_bk);
    for (int col = 0; col < cols; ++col) {
      RECT cell = cell_rect(h, lv, i, col);
      const int sub = lv.columns.empty() ? 0 : lv.columns[static_cast<size_t>(col)].subitem;
      if (col == 0) {
        if (lv.images[LVSIL_SMALL] && it.images[0] >= 0) {
          int cx = 0, cy = 0;
          ImageList_GetIconSize(lv.images[LVSIL_SMALL], &cx, &cy);
          ImageList_Draw(lv.images[LVSIL_SMALL], it.images[0], dc, cell.left + 1, cell.top + (lv.row_h - cy) / 2,
                         sel ? ILD_SELECTED : ILD_NORMAL);
        }
        if (sel && !full) fill(dc, label_rect(h, lv, i), sel_bk);
        cell.left += small_icon_width(lv);
      }
      RECT t = cell;
      InflateRect(&t, -kCellPad, 0);
      const UINT fmt = lv.columns.empty() ? DT_LEFT : align_of(lv.columns[static_cast<size_t>(col)].fmt);
      const bool sel_text = sel && (full || col == 0) && enabled;
      text(dc, sub_text(it, sub), t, fmt | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX, sel_text ? sel_fg : ink);
    }
    if (lv.ex_style & LVS_EX_GRIDLINES) {
      fill(dc, RECT{row.left, row.bottom - 1, row.right, row.bottom}, GetSysColor(COLOR_3DLIGHT));
      for (int col = 1; col <= cols && !lv.columns.empty(); ++col) {
        const int x = column_left(lv, h, col) - 1;
        fill(dc, RECT{x, row.top, x + 1, row.bottom}, GetSysColor(COLOR_3DLIGHT));
      }
    }
    if (focused && (it.state & LVIS_FOCUSED)) {
      const RECT f = full ? row : label_rect(h, lv, i);
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

POINT point_of(LPARAM lp) { return POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))}; }

bool get_rect(HWND h, ListView& lv, INT_PTR i, int sub, int code, RECT* out) {
  if (!out || !valid_item(lv, i) || !valid_sub(lv, sub)) return false;
  const int item = static_cast<int>(i);
  RECT r;
  if (sub == 0) {
    // The whole row for the bounds; the first column's parts otherwise.
    switch (code) {
      case LVIR_BOUNDS: r = row_rect(h, lv, item); break;
      case LVIR_ICON: r = cell_rect(h, lv, item, 0); r.right = r.left + small_icon_width(lv); break;
      case LVIR_LABEL: r = cell_rect(h, lv, item, 0); r.left += small_icon_width(lv); break;
      case LVIR_SELECTBOUNDS: r = (lv.ex_style & LVS_EX_FULLROWSELECT) ? row_rect(h, lv, item) : cell_rect(h, lv, item, 0); break;
      default: return false;
    }
  } else {
    if (code != LVIR_BOUNDS && code != LVIR_LABEL && code != LVIR_ICON) return false;
    r = cell_rect(h, lv, item, sub);
    if (code == LVIR_ICON) r.right = r.left;
  }
  *out = r;
  return true;
}

}  // namespace

LRESULT CALLBACK listview_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  ListView* lv = state_of<ListView>(h);
  if (!lv) {
    if (m == WM_NCCREATE) attach_state<ListView>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  switch (m) {
    case WM_NCDESTROY: {
      for (size_t i = 0; i < lv->items.size(); ++i) notify_lv(h, LVN_DELETEITEM, static_cast<int>(i), 0, 0, 0, 0, lv->items[i].lparam);
      if (!(style_of(h) & LVS_SHAREIMAGELISTS))
        for (HIMAGELIST il : lv->images)
          if (il) ImageList_Destroy(il);
      drop_state<ListView>(h);
      return DefWindowProcW(h, m, wp, lp);
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      lv->font = reinterpret_cast<HFONT>(wp);
      lv->row_h = 0;
      sync_bars(h, *lv);
      if (lp) redraw(h);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(lv->font);
    case WM_WINDOWPOSCHANGED: case WM_SIZE: {
      // Measured again after a move or resize, unless it is the list's own bars changing its frame.
      const LRESULT r = DefWindowProcW(h, m, wp, lp);
      if (!lv->syncing) {
        lv->row_h = 0;
        sync_bars(h, *lv);
      }
      redraw(h);
      return r;
    }
    case WM_HSCROLL: case WM_VSCROLL: scroll_by_bar(h, *lv, m == WM_VSCROLL ? SB_VERT : SB_HORZ, wp); return 0;
    case WM_PAINT:
      measure(h, *lv);  // an owner-drawn list's bars settle with its rows' height, before painting
      paint(h, *lv);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: redraw(h); return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS: {
      NMHDR hdr{};
      notify_parent(h, m == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &hdr);
      redraw(h);
      return 0;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: {
      SetFocus(h);
      const POINT p = point_of(lp);
      if (has_header(h) && p.y < rows_top(h, *lv) && m == WM_LBUTTONDOWN) {
        for (int col = 0; col < static_cast<int>(lv->columns.size()); ++col) {
          const int l = column_left(*lv, h, col);
          if (p.x >= l && p.x < l + lv->columns[static_cast<size_t>(col)].cx && !(style_of(h) & LVS_NOSORTHEADER))
            notify_lv(h, LVN_COLUMNCLICK, -1, col, 0, 0, 0, 0);
        }
        return 0;
      }
      UINT flags;
      int sub;
      const int item = hit_test(h, *lv, p, &flags, &sub);
      click_select(h, *lv, item, (wp & MK_CONTROL) != 0);
      if (m == WM_LBUTTONDOWN) {
        lv->clicked = true;
        lv->click_item = item;
        lv->click_sub = item < 0 ? 0 : sub;
      } else if (m == WM_LBUTTONDBLCLK) {
        lv->clicked = false;
        notify_activate(h, NM_DBLCLK, item, item < 0 ? 0 : sub, p);
        if (item >= 0) notify_activate(h, LVN_ITEMACTIVATE, item, sub, p);
      } else {
        notify_activate(h, NM_RCLICK, item, item < 0 ? 0 : sub, p);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (lv->clicked) {
        lv->clicked = false;
        notify_activate(h, NM_CLICK, lv->click_item, lv->click_sub, point_of(lp));
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_RETURN) {
        NMHDR hdr{};
        notify_parent(h, NM_RETURN, &hdr);
        const int f = next_item(*lv, -1, LVNI_FOCUSED);
        if (f >= 0) notify_activate(h, LVN_ITEMACTIVATE, f, 0, POINT{});
        return 0;
      }
      key_move(h, *lv, wp);
      return 0;
    case WM_CHAR: return 0;

    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(lv->items.size());
    case LVM_INSERTCOLUMNW: {
      const auto* c = reinterpret_cast<const LVCOLUMNW*>(lp);
      if (!c || static_cast<INT_PTR>(wp) < 0) return -1;
      Column k;
      const size_t at = std::min(static_cast<size_t>(wp), lv->columns.size());
      k.subitem = static_cast<int>(at);
      if (c->mask & LVCF_FMT) k.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) k.cx = std::max(0, c->cx);
      if (c->mask & LVCF_TEXT) k.text = caller_text(c->pszText);
      if (c->mask & LVCF_SUBITEM) k.subitem = std::max(0, c->iSubItem);
      lv->columns.insert(lv->columns.begin() + static_cast<ptrdiff_t>(at), std::move(k));
      sync_bars(h, *lv);
      redraw(h);
      return static_cast<LRESULT>(at);
    }
    case LVM_SETCOLUMNW: {
      const auto* c = reinterpret_cast<const LVCOLUMNW*>(lp);
      if (!c || wp >= lv->columns.size()) return FALSE;
      Column& k = lv->columns[wp];
      if (c->mask & LVCF_FMT) k.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) k.cx = std::max(0, c->cx);
      if (c->mask & LVCF_TEXT) k.text = caller_text(c->pszText);
      if (c->mask & LVCF_SUBITEM) k.subitem = std::max(0, c->iSubItem);
      if (c->mask & LVCF_WIDTH) sync_bars(h, *lv);
      redraw(h);
      return TRUE;
    }
    case LVM_GETCOLUMNW: {
      auto* c = reinterpret_cast<LVCOLUMNW*>(lp);
      if (!c || wp >= lv->columns.size()) return FALSE;
      const Column& k = lv->columns[wp];
      if (c->mask & LVCF_FMT) c->fmt = k.fmt;
      if (c->mask & LVCF_WIDTH) c->cx = k.cx;
      if (c->mask & LVCF_TEXT) copy_out(k.text, c->pszText, c->cchTextMax);
      if (c->mask & LVCF_SUBITEM) c->iSubItem = k.subitem;
      if (c->mask & LVCF_ORDER) c->iOrder = static_cast<int>(wp);
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (wp >= lv->columns.size()) return FALSE;
      lv->columns.erase(lv->columns.begin() + static_cast<ptrdiff_t>(wp));
      sync_bars(h, *lv);
      redraw(h);
      return TRUE;
    case LVM_GETCOLUMNWIDTH: return wp < lv->columns.size() ? lv->columns[wp].cx : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (wp >= lv->columns.size()) return FALSE;
      const int cx = static_cast<short>(LOWORD(lp));
      int w = cx;
      if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) w = autosize(h, *lv, static_cast<int>(wp), cx == LVSCW_AUTOSIZE_USEHEADER);
      lv->columns[wp].cx = std::max(0, w);
      sync_bars(h, *lv);
      redraw(h);
      return TRUE;
    }
    case LVM_GETHEADER: return 0;
    case LVM_INSERTITEMW: return insert_item(h, *lv, reinterpret_cast<const LVITEMW*>(lp));
    case LVM_SETITEMW: return set_item(h, *lv, reinterpret_cast<const LVITEMW*>(lp)) ? TRUE : FALSE;
    case LVM_GETITEMW: {
      auto* li = reinterpret_cast<LVITEMW*>(lp);
      if (!li || !valid_item(*lv, li->iItem) || !valid_sub(*lv, li->iSubItem)) return FALSE;
      const Item& it = lv->items[static_cast<size_t>(li->iItem)];
      if (li->mask & LVIF_TEXT) copy_out(sub_text(it, li->iSubItem), li->pszText, li->cchTextMax);
      if (li->mask & LVIF_IMAGE)
        li->iImage = li->iSubItem < static_cast<int>(it.images.size()) ? it.images[static_cast<size_t>(li->iSubItem)] : -1;
      if (li->mask & LVIF_STATE) li->state = it.state & li->stateMask;
      if (li->mask & LVIF_PARAM) li->lParam = it.lparam;
      if (li->mask & LVIF_INDENT) li->iIndent = it.indent;
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* li = reinterpret_cast<LVITEMW*>(lp);
      if (!li) return 0;
      if (!valid_item(*lv, static_cast<INT_PTR>(wp)) || !valid_sub(*lv, li->iSubItem)) {
        copy_out(std::u16string(), li->pszText, li->cchTextMax);
        return 0;
      }
      return copy_out(sub_text(lv->items[wp], li->iSubItem), li->pszText, li->cchTextMax);
    }
    case LVM_SETITEMTEXTW: {
      const auto* li = reinterpret_cast<const LVITEMW*>(lp);
      if (!li || !valid_item(*lv, static_cast<INT_PTR>(wp))) return FALSE;
      LVITEMW copy = *li;
      copy.mask = LVIF_TEXT;
      copy.iItem = static_cast<int>(wp);
      return set_item(h, *lv, &copy) ? TRUE : FALSE;
    }
    case LVM_DELETEITEM: return delete_item(h, *lv, static_cast<INT_PTR>(wp)) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: delete_all(h, *lv); return TRUE;
    case LVM_SETITEMSTATE: {
      const auto* li = reinterpret_cast<const LVITEMW*>(lp);
      if (!li) return FALSE;
      const INT_PTR i = static_cast<INT_PTR>(wp);
      if (i == -1) {
        for (int j = 0; j < static_cast<int>(lv->items.size()); ++j) change_state(h, *lv, j, li->state, li->stateMask);
        return TRUE;
      }
      if (!valid_item(*lv, i)) return FALSE;
      return change_state(h, *lv, static_cast<int>(i), li->state, li->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
      return valid_item(*lv, static_cast<INT_PTR>(wp)) ? (lv->items[wp].state & static_cast<UINT>(lp)) : 0;
    case LVM_GETNEXTITEM: return next_item(*lv, static_cast<INT_PTR>(wp), LOWORD(lp));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(lv->items.begin(), lv->items.end(), [](const Item& it) { return (it.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK: return lv->mark;
    case LVM_SETSELECTIONMARK: {
      const int old = lv->mark;
      const INT_PTR v = static_cast<INT_PTR>(static_cast<int>(lp));
      lv->mark = valid_item(*lv, v) ? static_cast<int>(v) : -1;
      return old;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = lv->ex_style;
      const DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFF;
      lv->ex_style = (old & ~mask) | (static_cast<DWORD>(lp) & mask);
      redraw(h);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return lv->ex_style;
    case LVM_SETIMAGELIST: {
      if (wp > LVSIL_STATE) return 0;
      HIMAGELIST old = lv->images[wp];
      lv->images[wp] = reinterpret_cast<HIMAGELIST>(lp);
      lv->row_h = 0;
      sync_bars(h, *lv);
      redraw(h);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: return wp <= LVSIL_STATE ? reinterpret_cast<LRESULT>(lv->images[wp]) : 0;
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      return r && get_rect(h, *lv, static_cast<INT_PTR>(wp), 0, r->left, r) ? TRUE : FALSE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      return r && get_rect(h, *lv, static_cast<INT_PTR>(wp), r->top, r->left, r) ? TRUE : FALSE;
    }
    case LVM_HITTEST: case LVM_SUBITEMHITTEST: {
      auto* hi = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!hi) return -1;
      int sub;
      const int item = hit_test(h, *lv, hi->pt, &hi->flags, &sub);
      hi->iItem = item;
      if (m == LVM_SUBITEMHITTEST) hi->iSubItem = item < 0 ? -1 : sub;
      return item;
    }
    case LVM_ENSUREVISIBLE:
      if (!valid_item(*lv, static_cast<INT_PTR>(wp))) return FALSE;
      ensure_visible(h, *lv, static_cast<int>(wp));
      return TRUE;
    case LVM_GETTOPINDEX: return lv->top;
    case LVM_GETCOUNTPERPAGE: return per_page(h, *lv);
    case LVM_SETBKCOLOR: lv->bk = static_cast<COLORREF>(lp); redraw(h); return TRUE;
    case LVM_GETBKCOLOR: return lv->bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : lv->bk;
    case LVM_SETTEXTCOLOR: lv->text = static_cast<COLORREF>(lp); redraw(h); return TRUE;
    case LVM_GETTEXTCOLOR: return lv->text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : lv->text;
    case LVM_SETTEXTBKCOLOR: lv->text_bk = static_cast<COLORREF>(lp); redraw(h); return TRUE;
    case LVM_GETTEXTBKCOLOR: return lv->text_bk;
    case LVM_REDRAWITEMS: case LVM_UPDATE: redraw(h); return TRUE;
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace comctl
