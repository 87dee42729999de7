// The list box class: single or multiple selection, item data, sorting, fixed-height owner
// drawing. Messages change the selection without notifying; a person's click or arrow key
// raises LBN_SELCHANGE (with LBS_NOTIFY), a double click LBN_DBLCLK.
//
// With LBS_MULTIPLESEL a click or the space bar turns an item's selection over. With
// LBS_EXTENDEDSEL a click or an arrow key selects that one item and makes it the anchor; with
// Shift it selects the range from the anchor instead; with Ctrl a click (or Ctrl+Space) turns one
// item over and Ctrl+arrow moves the focus alone; Ctrl+Shift adds the range to the selection.
#include "ctlbase.h"
#include "ctlitems.h"

#include <algorithm>

namespace user32::ctl {
namespace {

// Per-window state of a list box, kept from WM_NCCREATE to WM_NCDESTROY. listbox_proc hands each
// message to listbox_messages, which changes this record and invalidates the window; paint later
// draws from the record, and sync_bar brings the scroll bar into line with it. The selection lives
// in one of two places: cursel for a single-selection list, the items' own selected flags when
// multi() holds, so code that reads or changes it must ask multi() first.
struct ListBox {
  ItemList items;
  int cursel = -1;  // single selection
  int caret = 0;    // the item with the focus
  int anchor = 0;   // LBS_EXTENDEDSEL: where a Shift range begins
  // Index of the first row shown; item i is drawn at (i - top) * row height.
  int top = 0;
  // Set from the WM_MEASUREITEM answer or by LB_SETITEMHEIGHT, both of which accept 1 to 255 only.
  int item_height = 0;  // 0: from the font
  bool focused = false;
  bool bar = false;      // made with WS_VSCROLL: a bar shown while there is something to scroll
  // No real count or row number is -1, so the first sync_bar finds a difference and sets the bar.
  int bar_count = -1, bar_rows = -1, bar_top = -1;  // what the bar last showed
  bool syncing = false;  // the bar is being set: the messages that causes leave it alone
};

bool multi(HWND h) { return (style_of(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool extended(HWND h) { return (style_of(h) & LBS_EXTENDEDSEL) != 0; }
bool owner_drawn(HWND h) { return (style_of(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// When this is false, the lParam of an added item is its data word and is not read as a string
// pointer.
bool has_strings(HWND h) { return !owner_drawn(h) || (style_of(h) & LBS_HASSTRINGS); }

// visible_rows and the mouse hit test divide by this result, so it must stay above 0.
int item_height(HWND h, ListBox* l) {
  if (l->item_height > 0) return l->item_height;
  return font_line_height(h);
}

RECT inner(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  return c;
}

// Counts whole rows only: 50 pixels with 16-pixel rows give 3. A window lower than one row still
// counts as 1, so that paging moves and show_item has a row to place the item in.
int visible_rows(HWND h, ListBox* l) {
  const RECT c = inner(h);
  return std::max(1, static_cast<int>((c.bottom - c.top) / item_height(h, l)));
}

// Scrolls so that item i is shown.
void show_item(HWND h, ListBox* l, int i) {
  const int rows = visible_rows(h, l);
  // The least movement that shows the item: an item above becomes the first row, one below the
  // last. With 5 rows and top 0, item 7 sets top to 3, showing 3 to 7.
  if (i < l->top) l->top = i;
  else if (i >= l->top + rows) l->top = i - rows + 1;
  l->top = std::max(0, l->top);
}

// Only marks the window for repainting; the drawing waits for WM_PAINT, so handlers can call this
// after each change.
void changed(HWND h) { InvalidateRect(h, nullptr, TRUE); }

void sel_notify(HWND h) {
  if (style_of(h) & LBS_NOTIFY) notify(h, LBN_SELCHANGE);
}

// After items went away: indices past the end are dropped.
void after_removal(ListBox* l, int removed) {
  // Runs after the erase, so n is the new count while removed is the old index. With item 5
  // selected, removing item 2 moves the selection to 4, and removing item 5 leaves none.
  const int n = static_cast<int>(l->items.size());
  if (removed >= 0 && l->cursel > removed) --l->cursel;
  else if (removed >= 0 && l->cursel == removed) l->cursel = -1;
  if (l->cursel >= n) l->cursel = -1;
  // For an emptied list n - 1 is -1, and the max keeps the caret at 0.
  if (l->caret >= n) l->caret = std::max(0, n - 1);
  if (l->top >= n) l->top = std::max(0, n - 1);
}

void paint(HWND h, ListBox* l) {
  Paint p(h, WM_CTLCOLORLISTBOX);
  HDC dc = p.dc();
  if (!dc) return;
  const RECT& c = p.client();
  FillRect(dc, &c, p.brush());
  const RECT in = inner(h);
  const int ih = item_height(h, l);
  // Highlighted rows replace the text colour, so the first one is kept to be put back for plain
  // rows and after the loop.
  const COLORREF normal = GetTextColor(dc);
  for (int i = l->top; i < static_cast<int>(l->items.size()); ++i) {
    RECT r{in.left, in.top + (i - l->top) * ih, in.right, in.top + (i - l->top + 1) * ih};
    if (r.top >= in.bottom) break;
    // A last row that fits only in part is still drawn, cut at the bottom edge, though
    // visible_rows does not count it.
    if (r.bottom > in.bottom) r.bottom = in.bottom;
    const Item& it = l->items.at(static_cast<WPARAM>(i));
    const bool sel = multi(h) ? it.selected : i == l->cursel;
    const bool focus = l->focused && i == l->caret;
    if (owner_drawn(h)) {
      UINT st = 0;
      if (sel) st |= ODS_SELECTED;
      if (focus) st |= ODS_FOCUS;
      if (!p.enabled()) st |= ODS_DISABLED;
      // The owner draws the whole row, selection and focus included, from the state bits and the
      // item's data; the default drawing below is skipped.
      owner_draw(h, dc, ODT_LISTBOX, static_cast<UINT>(i), ODA_DRAWENTIRE, st, r, it.data);
      continue;
    }
    if (sel) {
      fill(dc, r, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, normal);
    }
    RECT t = r;
    t.left += 2;
    draw_text(dc, it.text, t, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (focus) DrawFocusRect(dc, &r);
  }
  SetTextColor(dc, normal);
}

// An extended selection's change to item i (a click or a key): the range from the anchor with
// Shift, one item turned over with Ctrl (toggle), else that item alone. True when any item's
// selection changed.
bool extend_to(ListBox* l, int i, bool shift, bool ctrl, bool toggle) {
  // The list must not be empty and i must be a valid index: clamp needs n - 1 to be at least 0.
  // click_item checks the range, and WM_KEYDOWN leaves early when there are no items.
  const int n = static_cast<int>(l->items.size());
  std::vector<bool> was(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) was[static_cast<size_t>(k)] = l->items.at(static_cast<WPARAM>(k)).selected;
  if (shift) {
    // Items may have gone since the anchor was set, hence the clamp. The anchor itself stays put:
    // with anchor 2, Shift on item 5 selects 2 to 5, and Shift on item 1 next selects 1 to 2.
    const int a = std::clamp(l->anchor, 0, n - 1), lo = std::min(a, i), hi = std::max(a, i);
    for (int k = 0; k < n; ++k) {
      Item& it = l->items.at(static_cast<WPARAM>(k));
      if (k >= lo && k <= hi) it.selected = true;
      else if (!ctrl) it.selected = false;
    }
  } else if (ctrl && toggle) {
    Item& it = l->items.at(static_cast<WPARAM>(i));
    it.selected = !it.selected;
    l->anchor = i;
  } else if (!ctrl) {
    // Ctrl without toggle (Ctrl+arrow) enters none of the branches, so the selection and the
    // anchor stay and only the caret, set by the caller, moves.
    for (int k = 0; k < n; ++k) l->items.at(static_cast<WPARAM>(k)).selected = k == i;
    l->anchor = i;
  }
  // Compares with the copy taken at the start, so that a key press that changes nothing raises no
  // LBN_SELCHANGE. click_item ignores this result and notifies for each accepted click.
  for (int k = 0; k < n; ++k)
    if (was[static_cast<size_t>(k)] != l->items.at(static_cast<WPARAM>(k)).selected) return true;
  return false;
}

// A click on item i, as a person's mouse gives it (keys: MK_SHIFT, MK_CONTROL).
void click_item(HWND h, ListBox* l, int i, WPARAM keys = 0) {
  if (i < 0 || i >= static_cast<int>(l->items.size()) || (style_of(h) & LBS_NOSEL)) return;
  l->caret = i;
  if (extended(h)) {
    extend_to(l, i, (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0, true);
  } else if (multi(h)) {
    Item& it = l->items.at(static_cast<WPARAM>(i));
    it.selected = !it.selected;
  } else {
    l->cursel = i;
  }
  show_item(h, l, i);
  changed(h);
  // Notifies last, when the selection, caret and scroll position are final, so a parent that
  // queries the list from its handler sees the new state.
  sel_notify(h);
}

LRESULT listbox_messages(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    // The wish for a bar must be recorded before WS_VSCROLL is taken off the style below;
    // afterwards the style no longer tells.
    make_record<ListBox>(h)->bar = (style_of(h) & WS_VSCROLL) != 0;
    // The bar comes with the first items that do not fit (LBS_DISABLENOSCROLL: shown disabled).
    if (!(style_of(h) & LBS_DISABLENOSCROLL)) SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(style_of(h) & ~WS_VSCROLL));
  }
  ListBox* l = record<ListBox>(h);
  if (m == WM_NCDESTROY) {
    drop_record<ListBox>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  // A message that finds no record for the window gets the default handling, since everything
  // below uses l.
  if (!l) return default_proc(h, m, wp, lp);
  // Taken before the message is handled; after an erase, after_removal reads the size afresh.
  const int count = static_cast<int>(l->items.size());
  switch (m) {
    case WM_CREATE:
      if (style_of(h) & LBS_OWNERDRAWFIXED) {
        MEASUREITEMSTRUCT mi{};
        mi.CtlType = ODT_LISTBOX;
        mi.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
        // The current height goes in as the default. A parent that leaves it unchanged thereby
        // fixes it (if below 256), and the row height no longer follows the font.
        mi.itemHeight = static_cast<UINT>(item_height(h, l));
        if (HWND parent = GetParent(h)) SendMessageW(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
        if (mi.itemHeight > 0 && mi.itemHeight < 256) l->item_height = static_cast<int>(mi.itemHeight);
      }
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const auto* text = has_strings(h) ? reinterpret_cast<const char16_t*>(lp) : nullptr;
      const ULONG_PTR data = has_strings(h) ? 0 : static_cast<ULONG_PTR>(lp);
      // LBS_SORT affects LB_ADDSTRING only; LB_INSERTSTRING puts the item where the caller says.
      const LRESULT i = m == LB_ADDSTRING ? l->items.add(text, data, (style_of(h) & LBS_SORT) && has_strings(h))
                                          : l->items.insert(wp, text, data);
      if (i < 0) return LB_ERR;
      // Keeps the same item selected: with item 3 selected, an insertion at 1 makes it 4. A cursel
      // of -1 is below any valid index and stays.
      if (l->cursel >= i) ++l->cursel;
      changed(h);
      return i;
    }
    case LB_DELETESTRING: {
      const LRESULT left = l->items.erase(wp);
      if (left < 0) return LB_ERR;
      after_removal(l, static_cast<int>(wp));
      changed(h);
      return left;
    }
    case LB_RESETCONTENT:
      l->items.clear();
      l->cursel = -1;
      l->caret = l->top = 0;
      changed(h);
      return 0;
    case LB_GETCOUNT: return count;
    case LB_GETTEXT:
      if (!has_strings(h)) {
        // Without strings the item's "text" is its data word, so the caller's buffer must hold
        // sizeof(ULONG_PTR) bytes, the length LB_GETTEXTLEN reports.
        if (!l->items.valid(wp) || !lp) return LB_ERR;
        *reinterpret_cast<ULONG_PTR*>(lp) = l->items.at(wp).data;
        return sizeof(ULONG_PTR);
      }
      return l->items.copy_text(wp, lp);
    case LB_GETTEXTLEN:
      if (!has_strings(h)) return l->items.valid(wp) ? static_cast<LRESULT>(sizeof(ULONG_PTR)) : LB_ERR;
      return l->items.text_length(wp);
    // Item data equal to -1 looks the same to the caller as LB_ERR.
    case LB_GETITEMDATA: return l->items.valid(wp) ? static_cast<LRESULT>(l->items.at(wp).data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!l->items.valid(wp)) return LB_ERR;
      l->items.at(wp).data = static_cast<ULONG_PTR>(lp);
      return TRUE;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return l->items.find(wp, reinterpret_cast<const char16_t*>(lp), m == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      if (multi(h)) return LB_ERR;
      const LRESULT i = l->items.find(wp, reinterpret_cast<const char16_t*>(lp), false);
      if (i < 0) return LB_ERR;
      l->cursel = l->caret = static_cast<int>(i);
      show_item(h, l, l->cursel);
      changed(h);
      return i;
    }
    case LB_SETCURSEL: {
      if (multi(h)) return LB_ERR;
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= count) {
        l->cursel = -1;
        changed(h);
        return LB_ERR;  // also for -1, which only clears the selection
      }
      l->cursel = l->caret = i;
      show_item(h, l, i);
      changed(h);
      return i;
    }
    case LB_GETCURSEL:
      // cursel is not maintained with multiple selection, so the answer is the item with the
      // focus, selected or not.
      if (multi(h)) return count ? l->caret : LB_ERR;
      return l->cursel;
    case LB_SETSEL: {
      if (!multi(h)) return LB_ERR;
      // Here the index is in lParam and wParam says on or off. Index -1 sets every item and leaves
      // the caret where it is.
      const int i = static_cast<int>(lp);
      if (i == -1) {
        for (size_t k = 0; k < l->items.size(); ++k) l->items.at(k).selected = wp != 0;
      } else {
        if (!l->items.valid(static_cast<WPARAM>(i))) return LB_ERR;
        l->items.at(static_cast<WPARAM>(i)).selected = wp != 0;
        l->caret = i;
      }
      changed(h);
      return 0;
    }
    case LB_GETSEL:
      if (!l->items.valid(wp)) return LB_ERR;
      return multi(h) ? (l->items.at(wp).selected ? 1 : 0) : (static_cast<int>(wp) == l->cursel ? 1 : 0);
    case LB_GETSELCOUNT: {
      if (!multi(h)) return LB_ERR;
      LRESULT n = 0;
      for (size_t k = 0; k < l->items.size(); ++k) n += l->items.at(k).selected ? 1 : 0;
      return n;
    }
    case LB_GETSELITEMS: {
      // At most wParam indices into the caller's array.
      if (!multi(h)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      if (!out) return LB_ERR;
      const size_t room = static_cast<size_t>(static_cast<UINT>(wp));
      size_t n = 0;
      // Indices come out in ascending order: with room for 3 and 5 items selected, the first three
      // are written and 3 is returned.
      for (size_t k = 0; k < l->items.size() && n < room; ++k)
        if (l->items.at(k).selected) out[n++] = static_cast<int>(k);
      return static_cast<LRESULT>(n);
    }
    case LB_GETTOPINDEX: return l->top;
    case LB_SETTOPINDEX:
      // An empty list accepts only index 0.
      if (static_cast<int>(wp) < 0 || (count && static_cast<int>(wp) >= count) || (!count && wp)) return LB_ERR;
      l->top = static_cast<int>(wp);
      changed(h);
      return 0;
    case LB_GETCARETINDEX: return l->caret;
    case LB_SETCARETINDEX:
      if (!l->items.valid(wp)) return LB_ERR;
      l->caret = static_cast<int>(wp);
      show_item(h, l, l->caret);
      changed(h);
      return 0;
    case LB_GETITEMHEIGHT: return item_height(h, l);
    case LB_SETITEMHEIGHT:
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
      l->item_height = LOWORD(lp);
      changed(h);
      return 0;
    case LB_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || !l->items.valid(wp)) return LB_ERR;
      const RECT in = inner(h);
      // The rectangle is not cut to the window: with top 3 and 16-pixel rows, item 1 lies from -32
      // to -16.
      const int ih = item_height(h, l), i = static_cast<int>(wp);
      *r = RECT{in.left, in.top + (i - l->top) * ih, in.right, in.top + (i - l->top + 1) * ih};
      return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h) SetFocus(h);
      const RECT in = inner(h);
      // The coordinate is signed: 0xFFFF is -1, a point above the list, which is ignored.
      const int y = static_cast<short>(HIWORD(lp));
      if (y < in.top) return 0;
      // With top 4 and 16-pixel rows, y = 40 hits item 4 + 2 = 6. The space below the last item
      // gives an index of count or more and does nothing.
      const int i = l->top + (y - in.top) / item_height(h, l);
      if (i >= count) return 0;
      // The double click itself selects nothing; the first press of the pair came as
      // WM_LBUTTONDOWN and did that.
      if (m == WM_LBUTTONDOWN) click_item(h, l, i, wp);
      else if (style_of(h) & LBS_NOTIFY) notify(h, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!count) return 0;
      // Movement starts from the caret with multiple selection, otherwise from the selected item,
      // or from the caret while nothing is selected.
      int i = multi(h) ? l->caret : (l->cursel < 0 ? l->caret : l->cursel);
      switch (wp) {
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN: i = std::min(count - 1, i + 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = count - 1; break;
        case VK_PRIOR: i = std::max(0, i - visible_rows(h, l)); break;
        case VK_NEXT: i = std::min(count - 1, i + visible_rows(h, l)); break;
        case VK_SPACE:
          if (extended(h)) {
            // A key message carries no modifier flags in wParam, so they are built from the key
            // state in the form click_item gets from the mouse.
            const WPARAM keys = (GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0);
            click_item(h, l, l->caret, keys);
          } else if (multi(h)) {
            click_item(h, l, l->caret);
          }
          return 0;
        default: return 0;
      }
      if (extended(h) && !(style_of(h) & LBS_NOSEL)) {
        const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
        l->caret = i;
        // Passing toggle as false makes Ctrl+arrow move only the focus.
        const bool moved = extend_to(l, i, shift, ctrl, false);
        show_item(h, l, i);
        changed(h);
        if (moved) sel_notify(h);
      } else if (multi(h)) {
        l->caret = i;
        show_item(h, l, i);
        changed(h);
      } else if (i != l->cursel) {
        // A key that cannot move further, such as Up on selected item 0, leaves i equal to cursel
        // and raises no notification.
        click_item(h, l, i);
      }
      return 0;
    }
    case WM_SETFOCUS:
      l->focused = true;
      changed(h);
      if (style_of(h) & LBS_NOTIFY) notify(h, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      l->focused = false;
      changed(h);
      if (style_of(h) & LBS_NOTIFY) notify(h, LBN_KILLFOCUS);
      return 0;
    case WM_VSCROLL: {
      const int rows = visible_rows(h, l);
      int top = l->top;
      switch (LOWORD(wp)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_TOP: top = 0; break;
        // Deliberately too far; the clamp below brings it back to the last full page.
        case SB_BOTTOM: top = count; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = HIWORD(wp); break;
        default: return 0;
      }
      // With 20 items and 6 rows, top goes no further than 14, so the last page is full. With
      // fewer items than rows it is always 0.
      top = std::clamp(top, 0, std::max(0, count - rows));
      if (top != l->top) {
        l->top = top;
        changed(h);
      }
      return 0;
    }
    case WM_PAINT: paint(h, l); return 0;
    default: return default_proc(h, m, wp, lp);
  }
}

// The bar follows the items, the rows shown and the first row after every message: shown only
// when not every item fits (or disabled with LBS_DISABLENOSCROLL), inside the list's border.
void sync_bar(HWND h, ListBox* l) {
  // Setting the bar can send messages to this same window, which come back here through
  // listbox_proc. Each return past this point must clear syncing, or the bar would never be
  // updated again.
  if (l->syncing) return;
  l->syncing = true;
  const int count = static_cast<int>(l->items.size()), rows = visible_rows(h, l);
  // This runs after nearly every message, so the bar is touched only when one of the three values
  // has changed.
  if (count == l->bar_count && rows == l->bar_rows && l->top == l->bar_top) {
    l->syncing = false;
    return;
  }
  l->bar_count = count;
  l->bar_rows = rows;
  l->bar_top = l->top;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((style_of(h) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
  // The range is inclusive: 20 items give 0 to 19, and with a page of 6 the furthest position is
  // 19 - 6 + 1 = 14, the same limit WM_VSCROLL clamps to.
  si.nMax = std::max(0, count - 1);
  si.nPage = static_cast<UINT>(rows);
  si.nPos = l->top;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  l->syncing = false;
}

LRESULT CALLBACK listbox_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  const LRESULT r = listbox_messages(h, m, wp, lp);
  // These messages belong to creating, destroying, measuring or painting the window, or only ask
  // for the font. Setting the bar can itself cause frame calculation and painting, so it is left
  // alone here.
  switch (m) {
    case WM_NCDESTROY:
    case WM_NCCREATE:
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_GETFONT: return r;
    default: break;
  }
  // The record is looked up again because handling the message may have notified the parent, which
  // can destroy the window and the record with it.
  ListBox* l = record<ListBox>(h);
  if (l && l->bar) sync_bar(h, l);
  return r;
}

// The constructor of the g_registration object registers the class during static initialisation,
// so no explicit call is needed.
struct Registration {
  Registration() { register_class(u"ListBox", listbox_proc); }
} g_registration;

}  // namespace
}  // namespace user32::ctl
