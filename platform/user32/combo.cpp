// The combo box class: simple (edit and list always shown), drop-down (edit and a list that
// opens) and drop-down list (the chosen item and a list that opens). The edit is a child Edit
// window (identifier 1001). A simple combo box draws its list below its selection field; the
// list of the others is a pop-up window of its own ("ComboLBox", topmost, owned by the combo
// box's top-level window), which opens below the field over the desktop, not clipped by the
// dialog, as tall as its items up to the height the combo box was made with.
//
// Messages raise nothing: CB_SETCURSEL, CB_SELECTSTRING, WM_SETTEXT and the rest change the
// selection and the text quietly. A person's actions raise what Windows raises: opening the list
// CBN_DROPDOWN; choosing an item in the open list CBN_SELENDOK, CBN_CLOSEUP, then CBN_SELCHANGE;
// closing it without a choice CBN_SELENDCANCEL, CBN_CLOSEUP; arrow keys CBN_SELCHANGE; typing
// into the edit CBN_EDITUPDATE, CBN_EDITCHANGE; the focus CBN_SETFOCUS, CBN_KILLFOCUS.
//
// An owner-drawn combo box (CBS_OWNERDRAWFIXED) asks its parent for the heights of its selection
// field and its items with WM_MEASUREITEM when it is made, and has the parent draw the items of
// its list and, without an edit, its selection field (ODS_COMBOBOXEDIT) with WM_DRAWITEM.
// Without CBS_HASSTRINGS an item is its data: the "string" of CB_ADDSTRING is kept as the data.
#include "ctlbase.h"
#include "ctlitems.h"
#include "wndstate.h"

#include <algorithm>

namespace user32::ctl {
namespace {

constexpr int kEditId = 1001;
constexpr int kButtonWidth = 16;

struct Combo {
  ItemList items;
  int cursel = -1;
  int list_top = 0;
  bool dropped = false;
  bool focused = false;
  bool setting = false;  // the combo box sets its edit's text itself: no CBN_EDIT*
  bool mouse_in_list = false;
  HWND edit = nullptr;
  WNDPROC edit_proc = nullptr;
  HWND list = nullptr;  // the pop-up list of a drop-down combo box
  int full_height = 0;  // as created: the field and the list
  int item_height = 0;  // 0: from the font
  int field_item_height = 0;  // the selection field's; 0: as the items
  int dropped_width = 0;  // the list's width asked for; never below the combo box's own
};

DWORD kind(HWND h) { return style_of(h) & 3; }
bool has_edit(HWND h) { return kind(h) == CBS_SIMPLE || kind(h) == CBS_DROPDOWN; }
bool owner_drawn(HWND h) { return (style_of(h) & CBS_OWNERDRAWFIXED) != 0; }
bool has_strings(HWND h) { return !owner_drawn(h) || (style_of(h) & CBS_HASSTRINGS); }

int item_height(HWND h, Combo* c) {
  if (c->item_height > 0) return c->item_height;
  return font_line_height(h);
}

int field_height(HWND h, Combo* c) {
  return (c->field_item_height > 0 ? c->field_item_height : item_height(h, c)) + 6;
}

// Asks the parent for the height of the selection field (item -1) and of the items.
void measure(HWND h, Combo* c) {
  HWND parent = GetParent(h);
  if (!parent) return;
  for (const UINT item : {static_cast<UINT>(-1), 0u}) {
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ODT_COMBOBOX;
    mi.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    mi.itemID = item;
    mi.itemHeight = static_cast<UINT>(item_height(h, c));
    SendMessageW(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    if (mi.itemHeight == 0 || mi.itemHeight > 255) continue;
    (item == 0 ? c->item_height : c->field_item_height) = static_cast<int>(mi.itemHeight);
  }
}

bool list_shown(HWND h, Combo* c) { return kind(h) == CBS_SIMPLE || c->dropped; }

// The window that shows the list: the combo box itself when simple, else its pop-up.
HWND list_window(HWND h, Combo* c) { return kind(h) == CBS_SIMPLE ? h : c->list; }

// Where the list's items lie in the client coordinates of the window that shows it: inside the
// one-pixel frame a simple combo box draws round its list, or the pop-up's border.
RECT items_rect(HWND h, Combo* c) {
  RECT r;
  GetClientRect(list_window(h, c), &r);
  if (kind(h) == CBS_SIMPLE) {
    r.top = field_height(h, c);
    InflateRect(&r, -1, -1);
  }
  return r;
}

int list_rows(HWND h, Combo* c) {
  const RECT r = items_rect(h, c);
  return std::max(1, static_cast<int>((r.bottom - r.top) / item_height(h, c)));
}

// The open list's place on the screen: below the field, as wide as the combo box (or the width
// CB_SETDROPPEDWIDTH asked for, if wider), as tall as its
// items but no taller than the combo box was made (at least one row); above the field when the
// screen has no room below.
RECT popup_place(HWND h, Combo* c) {
  RECT w;
  GetWindowRect(h, &w);
  const int ih = item_height(h, c);
  const int most = std::max(ih + 2, c->full_height - field_height(h, c));
  const int n = std::max(1, static_cast<int>(c->items.size()));
  const int height = std::min(most, n * ih + 2);
  const LONG right = w.left + std::max<LONG>(c->dropped_width, w.right - w.left);
  RECT r{w.left, w.bottom, right, w.bottom + height};
  if (r.bottom > GetSystemMetrics(SM_CYSCREEN) && w.top - height >= 0) r = RECT{w.left, w.top - height, right, w.top};
  return r;
}

// The window's height and the edit's place follow the font.
void layout(HWND h, Combo* c) {
  RECT w;
  GetWindowRect(h, &w);
  const int width = w.right - w.left;
  const int height = kind(h) == CBS_SIMPLE ? std::max(c->full_height, field_height(h, c)) : field_height(h, c);
  if (w.bottom - w.top != height)
    SetWindowPos(h, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (c->edit) {
    RECT cr;
    GetClientRect(h, &cr);
    const int right = kind(h) == CBS_SIMPLE ? cr.right - 2 : cr.right - kButtonWidth - 2;
    MoveWindow(c->edit, 2, 2, std::max(0, right - 2), field_height(h, c) - 4, TRUE);
  }
  InvalidateRect(h, nullptr, TRUE);
}

// The list changed: drawn anew where it is shown, and an open pop-up takes its new height.
void list_changed(HWND h, Combo* c) {
  InvalidateRect(h, nullptr, TRUE);
  if (!c->list || !c->dropped) return;
  const RECT r = popup_place(h, c);
  SetWindowPos(c->list, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(c->list, nullptr, TRUE);
}

void show_item(HWND h, Combo* c, int i) {
  const int rows = list_rows(h, c);
  if (i < 0) return;
  if (i < c->list_top) c->list_top = i;
  else if (i >= c->list_top + rows) c->list_top = i - rows + 1;
  c->list_top = std::max(0, c->list_top);
}

// Shows the selected item's text in the field; nothing is raised.
void show_selection_text(HWND h, Combo* c) {
  const std::u16string t = c->items.valid(static_cast<WPARAM>(c->cursel))
                               ? c->items.at(static_cast<WPARAM>(c->cursel)).text
                               : std::u16string();
  if (c->edit) {
    c->setting = true;
    SetWindowTextW(c->edit, t.c_str());
    if (GetFocus() == c->edit) SendMessageW(c->edit, EM_SETSEL, 0, -1);
    c->setting = false;
  } else {
    DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  list_changed(h, c);
}

void select(HWND h, Combo* c, int i) {
  c->cursel = i;
  show_item(h, c, i);
  show_selection_text(h, c);
}

void drop(HWND h, Combo* c) {
  if (kind(h) == CBS_SIMPLE || c->dropped || !c->list) return;
  notify(h, CBN_DROPDOWN);
  c->dropped = true;
  c->list_top = 0;
  SendMessageW(c->list, WM_SETFONT, SendMessageW(h, WM_GETFONT, 0, 0), FALSE);
  const RECT r = popup_place(h, c);
  SetWindowPos(c->list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  show_item(h, c, c->cursel);  // with the rows of the open list
  InvalidateRect(h, nullptr, TRUE);
  InvalidateRect(c->list, nullptr, TRUE);
}

// Closes the open list: `chosen` after a choice (CBN_SELENDOK), else CBN_SELENDCANCEL.
void close_up(HWND h, Combo* c, bool by_person, bool chosen) {
  if (!c->dropped) return;
  c->dropped = false;
  if (c->list) ShowWindow(c->list, SW_HIDE);
  InvalidateRect(h, nullptr, TRUE);
  if (by_person) notify(h, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
  notify(h, CBN_CLOSEUP);
}

// A person's choice of item i in the list.
void choose(HWND h, Combo* c, int i) {
  if (!c->items.valid(static_cast<WPARAM>(i))) return;
  select(h, c, i);
  if (c->dropped) close_up(h, c, true, true);
  notify(h, CBN_SELCHANGE);
}

// Arrow keys and typed letters move the selection and say so.
void step_selection(HWND h, Combo* c, int i) {
  const int n = static_cast<int>(c->items.size());
  if (!n) return;
  i = std::clamp(i, 0, n - 1);
  if (i == c->cursel) return;
  select(h, c, i);
  notify(h, CBN_SELCHANGE);
}

void key_down(HWND h, Combo* c, WPARAM vk) {
  const int n = static_cast<int>(c->items.size());
  switch (vk) {
    case VK_F4:
      if (c->dropped) close_up(h, c, true, true);
      else drop(h, c);
      return;
    case VK_UP: step_selection(h, c, c->cursel < 0 ? 0 : c->cursel - 1); return;
    case VK_DOWN:
      if (GetKeyState(VK_MENU) < 0) return drop(h, c);
      step_selection(h, c, c->cursel + 1);
      return;
    case VK_HOME: step_selection(h, c, 0); return;
    case VK_END: step_selection(h, c, n - 1); return;
    case VK_PRIOR: step_selection(h, c, c->cursel - list_rows(h, c)); return;
    case VK_NEXT: step_selection(h, c, c->cursel + list_rows(h, c)); return;
    case VK_RETURN:
      if (c->dropped) close_up(h, c, true, true);
      return;
    case VK_ESCAPE:
      if (c->dropped) close_up(h, c, true, false);
      return;
    default: return;
  }
}

// The combo box's edit: the keys that move the list's selection go to the combo box.
LRESULT CALLBACK edit_subclass(HWND e, UINT m, WPARAM wp, LPARAM lp) {
  HWND h = GetParent(e);
  Combo* c = h ? record<Combo>(h) : nullptr;
  // Without its combo box's record (a WM_NCDESTROY sent to the combo box from outside) the edit
  // is a plain edit again: its own class procedure still frees what it keeps.
  if (!c || !c->edit_proc)
    return CallWindowProcW(reinterpret_cast<WNDPROC>(GetClassLongPtrW(e, GCLP_WNDPROC)), e, m, wp, lp);
  const bool list_key = wp == VK_UP || wp == VK_DOWN || wp == VK_F4 || wp == VK_PRIOR || wp == VK_NEXT ||
                        ((wp == VK_RETURN || wp == VK_ESCAPE) && c->dropped);
  if (m == WM_KEYDOWN && list_key) {
    key_down(h, c, wp);
    return 0;
  }
  if (m == WM_GETDLGCODE && c->dropped) return CallWindowProcW(c->edit_proc, e, m, wp, lp) | DLGC_WANTALLKEYS;
  return CallWindowProcW(c->edit_proc, e, m, wp, lp);
}

void lose_focus(HWND h, Combo* c) {
  if (!c->focused) return;
  c->focused = false;
  close_up(h, c, true, false);
  InvalidateRect(h, nullptr, TRUE);
  notify(h, CBN_KILLFOCUS);
}

void gain_focus(HWND h, Combo* c) {
  if (c->focused) return;
  c->focused = true;
  InvalidateRect(h, nullptr, TRUE);
  notify(h, CBN_SETFOCUS);
}

// The items of the shown list on the DC of the window that shows it.
void paint_list(HWND h, Combo* c, HDC dc, bool enabled) {
  const COLORREF normal = GetTextColor(dc);
  const RECT list = items_rect(h, c);
  RECT back = list;
  if (kind(h) == CBS_SIMPLE) {  // the pop-up has its border in its frame
    InflateRect(&back, 1, 1);
    frame(dc, back, COLOR_WINDOWFRAME);
  }
  fill(dc, list, COLOR_WINDOW);
  const int ih = item_height(h, c);
  for (int i = c->list_top; i < static_cast<int>(c->items.size()); ++i) {
    RECT r{list.left, list.top + (i - c->list_top) * ih, list.right, list.top + (i - c->list_top + 1) * ih};
    if (r.bottom > list.bottom) break;
    if (owner_drawn(h)) {
      UINT state = i == c->cursel ? ODS_SELECTED : 0;
      if (!enabled) state |= ODS_DISABLED;
      owner_draw(h, dc, ODT_COMBOBOX, static_cast<UINT>(i), ODA_DRAWENTIRE, state, r,
                 c->items.at(static_cast<WPARAM>(i)).data);
      continue;
    }
    if (i == c->cursel) {
      fill(dc, r, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    }
    RECT t = r;
    t.left += 2;
    draw_text(dc, c->items.at(static_cast<WPARAM>(i)).text, t, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  SetTextColor(dc, normal);
}

void paint(HWND h, Combo* c) {
  Paint p(h, has_edit(h) ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX);
  HDC dc = p.dc();
  if (!dc) return;
  RECT cr = p.client();
  const int fh = field_height(h, c);
  RECT field{cr.left, cr.top, cr.right, cr.top + fh};
  if (p.enabled()) FillRect(dc, &field, p.brush());
  else fill(dc, field, COLOR_BTNFACE);
  draw_sunken(dc, field);
  const COLORREF normal = GetTextColor(dc);
  if (kind(h) != CBS_SIMPLE) {
    RECT button{field.right - kButtonWidth - 2, field.top + 2, field.right - 2, field.bottom - 2};
    DrawFrameControl(dc, &button, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (c->dropped ? DFCS_PUSHED : 0) | (p.enabled() ? 0 : DFCS_INACTIVE));
  }
  if (kind(h) == CBS_DROPDOWNLIST && owner_drawn(h)) {
    RECT text{field.left + 2, field.top + 2, field.right - kButtonWidth - 2, field.bottom - 2};
    UINT state = ODS_COMBOBOXEDIT;
    if (c->focused && !c->dropped) state |= ODS_SELECTED | ODS_FOCUS;
    if (!p.enabled()) state |= ODS_DISABLED;
    const bool valid = c->items.valid(static_cast<WPARAM>(c->cursel));
    owner_draw(h, dc, ODT_COMBOBOX, valid ? static_cast<UINT>(c->cursel) : static_cast<UINT>(-1), ODA_DRAWENTIRE,
               state, text, valid ? c->items.at(static_cast<WPARAM>(c->cursel)).data : 0);
  } else if (kind(h) == CBS_DROPDOWNLIST) {
    RECT text{field.left + 2, field.top + 2, field.right - kButtonWidth - 2, field.bottom - 2};
    const bool show_focus = c->focused && !c->dropped;
    if (show_focus) {
      fill(dc, text, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    if (c->items.valid(static_cast<WPARAM>(c->cursel))) {
      RECT t = text;
      t.left += 2;
      draw_text(dc, c->items.at(static_cast<WPARAM>(c->cursel)).text, t,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    SetTextColor(dc, normal);
    if (show_focus) DrawFocusRect(dc, &text);
  }
  if (kind(h) == CBS_SIMPLE) paint_list(h, c, dc, p.enabled());
}

// The item at y in the client coordinates of the list's window, or -1.
int item_at(HWND h, Combo* c, int y) {
  const RECT list = items_rect(h, c);
  if (y < list.top || y >= list.bottom) return -1;
  const int i = c->list_top + (y - list.top) / item_height(h, c);
  return c->items.valid(static_cast<WPARAM>(i)) ? i : -1;
}

LRESULT CALLBACK combo_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    make_record<Combo>(h);
    // WS_VSCROLL and WS_HSCROLL on a combo box are meant for its list, never for its own frame:
    // drop them before the frame is measured, or every combo gets a window scroll bar beside it.
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    if (style & (WS_VSCROLL | WS_HSCROLL)) SetWindowLongW(h, GWL_STYLE, style & ~(WS_VSCROLL | WS_HSCROLL));
  }
  Combo* c = record<Combo>(h);
  if (m == WM_NCDESTROY) {
    if (c && c->list) DestroyWindow(c->list);
    drop_record<Combo>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  if (!c) return default_proc(h, m, wp, lp);
  const int count = static_cast<int>(c->items.size());
  switch (m) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
      c->full_height = cs ? cs->cy : 0;
      if (kind(h) != CBS_SIMPLE) {
        // The list of a mirrored combo box is mirrored with it: its items stand in from the right
        // and its bar is on the left, as in the field above it.
        const DWORD mirrored = static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL;
        c->list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | mirrored, u"ComboLBox", u"", WS_POPUP | WS_BORDER, 0,
                                  0, 10, 10, h, nullptr, nullptr, nullptr);
        if (!c->list) return -1;
        SetWindowLongPtrW(c->list, kRecordSlot, reinterpret_cast<LONG_PTR>(h));
      }
      if (has_edit(h)) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (style_of(h) & CBS_UPPERCASE) es |= ES_UPPERCASE;
        if (style_of(h) & CBS_LOWERCASE) es |= ES_LOWERCASE;
        c->edit = CreateWindowExW(0, u"Edit", u"", es, 0, 0, 10, 10, h,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
        if (!c->edit) return -1;
        c->edit_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(c->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_subclass)));
      }
      if (owner_drawn(h)) measure(h, c);
      layout(h, c);
      return 0;
    }
    case WM_SETFONT:
      default_proc(h, m, wp, lp);
      if (c->edit) SendMessageW(c->edit, WM_SETFONT, wp, lp);
      layout(h, c);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      if (c->dropped) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lp) == c->edit && c->edit) {
        switch (HIWORD(wp)) {
          case EN_UPDATE:
            if (!c->setting) notify(h, CBN_EDITUPDATE);
            break;
          case EN_CHANGE:
            if (!c->setting) notify(h, CBN_EDITCHANGE);
            break;
          case EN_SETFOCUS: gain_focus(h, c); break;
          case EN_KILLFOCUS: lose_focus(h, c); break;
          default: break;
        }
      }
      return 0;
    case WM_SETFOCUS:
      if (c->edit) SetFocus(c->edit);
      else gain_focus(h, c);
      return 0;
    case WM_KILLFOCUS:
      if (!c->edit) lose_focus(h, c);
      return 0;
    case WM_SETTEXT: {
      const auto* t = reinterpret_cast<LPCWSTR>(lp);
      if (c->edit) {
        c->setting = true;
        const LRESULT r = SendMessageW(c->edit, WM_SETTEXT, 0, lp);
        c->setting = false;
        return r;
      }
      const LRESULT i = c->items.find(static_cast<WPARAM>(-1), t ? t : u"", true);
      if (i < 0) return CB_ERR;
      select(h, c, static_cast<int>(i));
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      if (c->edit) return SendMessageW(c->edit, m, wp, lp);
      return DefWindowProcW(h, m, wp, lp);
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const auto* text = has_strings(h) ? reinterpret_cast<const char16_t*>(lp) : nullptr;
      const ULONG_PTR data = has_strings(h) ? 0 : static_cast<ULONG_PTR>(lp);
      const LRESULT i = m == CB_ADDSTRING ? c->items.add(text, data, (style_of(h) & CBS_SORT) && has_strings(h))
                                          : c->items.insert(wp, text, data);
      if (i < 0) return CB_ERR;
      if (c->cursel >= i) ++c->cursel;
      InvalidateRect(h, nullptr, TRUE);
      return i;
    }
    case CB_DELETESTRING: {
      const LRESULT left = c->items.erase(wp);
      if (left < 0) return CB_ERR;
      const int i = static_cast<int>(wp);
      if (c->cursel == i) {
        c->cursel = -1;
        if (!c->edit) show_selection_text(h, c);
      } else if (c->cursel > i) {
        --c->cursel;
      }
      c->list_top = std::min(c->list_top, std::max(0, static_cast<int>(left) - 1));
      InvalidateRect(h, nullptr, TRUE);
      return left;
    }
    case CB_RESETCONTENT:
      c->items.clear();
      c->cursel = -1;
      c->list_top = 0;
      show_selection_text(h, c);
      return CB_OKAY;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return c->cursel;
    case CB_SETCURSEL: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= count) {
        select(h, c, -1);
        return CB_ERR;
      }
      select(h, c, i);
      return i;
    }
    case CB_SELECTSTRING: {
      const LRESULT i = has_strings(h) ? c->items.find(wp, reinterpret_cast<const char16_t*>(lp), false)
                                       : SendMessageW(h, CB_FINDSTRING, wp, lp);
      if (i < 0) return CB_ERR;
      select(h, c, static_cast<int>(i));
      return i;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      if (!has_strings(h)) {
        // Items without strings are found by their data, after `wp` and wrapping.
        const size_t n = c->items.size();
        const size_t from = c->items.valid(wp) ? static_cast<size_t>(wp) + 1 : 0;
        for (size_t k = 0; k < n; ++k) {
          const size_t i = (from + k) % n;
          if (c->items.at(i).data == static_cast<ULONG_PTR>(lp)) return static_cast<LRESULT>(i);
        }
        return CB_ERR;
      }
      return c->items.find(wp, reinterpret_cast<const char16_t*>(lp), m == CB_FINDSTRINGEXACT);
    case CB_GETLBTEXT:
      if (!has_strings(h)) {
        if (!c->items.valid(wp) || !lp) return CB_ERR;
        *reinterpret_cast<ULONG_PTR*>(lp) = c->items.at(wp).data;
        return sizeof(ULONG_PTR);
      }
      return c->items.copy_text(wp, lp);
    case CB_GETLBTEXTLEN:
      if (!has_strings(h)) return c->items.valid(wp) ? static_cast<LRESULT>(sizeof(ULONG_PTR)) : CB_ERR;
      return c->items.text_length(wp);
    case CB_GETITEMDATA: return c->items.valid(wp) ? static_cast<LRESULT>(c->items.at(wp).data) : CB_ERR;
    case CB_SETITEMDATA:
      if (!c->items.valid(wp)) return CB_ERR;
      c->items.at(wp).data = static_cast<ULONG_PTR>(lp);
      return TRUE;
    case CB_LIMITTEXT:
      if (c->edit) SendMessageW(c->edit, EM_LIMITTEXT, wp, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!c->edit) return CB_ERR;
      return SendMessageW(c->edit, EM_GETSEL, wp, lp);
    case CB_SETEDITSEL:
      if (!c->edit) return CB_ERR;
      SendMessageW(c->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lp))),
                   static_cast<LPARAM>(static_cast<short>(HIWORD(lp))));
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (wp) drop(h, c);
      else close_up(h, c, false, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return c->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      // The field with the list as tall as the combo box was made, on the screen.
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return CB_ERR;
      GetWindowRect(h, r);
      r->bottom = r->top + std::max(c->full_height, field_height(h, c));
      return TRUE;
    }
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lp);
      if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
      RECT cr;
      GetClientRect(h, &cr);
      const int fh = field_height(h, c);
      info->rcItem = RECT{2, 2, kind(h) == CBS_SIMPLE ? cr.right - 2 : cr.right - kButtonWidth - 2, fh - 2};
      info->rcButton = kind(h) == CBS_SIMPLE ? RECT{0, 0, 0, 0} : RECT{cr.right - kButtonWidth - 2, 2, cr.right - 2, fh - 2};
      info->stateButton = kind(h) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE : c->dropped ? STATE_SYSTEM_PRESSED : 0;
      info->hwndCombo = h;
      info->hwndItem = c->edit ? c->edit : h;
      info->hwndList = c->list ? c->list : h;
      return TRUE;
    }
    case CB_SETDROPPEDWIDTH:
    case CB_GETDROPPEDWIDTH: {
      if (m == CB_SETDROPPEDWIDTH) {
        if (static_cast<int>(wp) < 0) return CB_ERR;
        c->dropped_width = static_cast<int>(wp);
      }
      RECT r{};
      GetWindowRect(h, &r);
      return std::max<LRESULT>(c->dropped_width, r.right - r.left);
    }
    case CB_GETITEMHEIGHT:
      // wParam -1: the selection field's height.
      if (static_cast<int>(wp) == -1) return field_height(h, c) - 6;
      return item_height(h, c);
    case CB_SETITEMHEIGHT:
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return CB_ERR;
      (static_cast<int>(wp) == -1 ? c->field_item_height : c->item_height) = LOWORD(lp);
      layout(h, c);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const int y = static_cast<short>(HIWORD(lp));
      if (!c->focused) SetFocus(h);
      if (y < field_height(h, c)) {
        c->mouse_in_list = false;
        if (kind(h) == CBS_SIMPLE) return 0;
        if (c->dropped) close_up(h, c, true, false);
        else drop(h, c);
        return 0;
      }
      c->mouse_in_list = list_shown(h, c);
      if (m == WM_LBUTTONDBLCLK && kind(h) == CBS_SIMPLE && item_at(h, c, y) >= 0) notify(h, CBN_DBLCLK);
      return 0;
    }
    case WM_LBUTTONUP: {
      const int y = static_cast<short>(HIWORD(lp));
      if (!c->mouse_in_list) return 0;
      c->mouse_in_list = false;
      if (list_shown(h, c)) {
        const int i = item_at(h, c, y);
        if (i >= 0) choose(h, c, i);
      }
      return 0;
    }
    case WM_KEYDOWN: key_down(h, c, wp); return 0;
    case WM_CHAR: {
      // A letter chooses the next item that begins with it.
      if (c->edit || wp < 0x20) return 0;
      const char16_t s[2] = {static_cast<char16_t>(wp), 0};
      const LRESULT i = c->items.find(static_cast<WPARAM>(c->cursel), s, false);
      if (i >= 0) step_selection(h, c, static_cast<int>(i));
      return 0;
    }
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, wp ? TRUE : FALSE);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT: paint(h, c); return 0;
    default: return default_proc(h, m, wp, lp);
  }
}

// The pop-up list: its record slot holds its combo box, whose record has the items.
LRESULT CALLBACK list_proc(HWND l, UINT m, WPARAM wp, LPARAM lp) {
  HWND h = reinterpret_cast<HWND>(GetWindowLongPtrW(l, kRecordSlot));
  Combo* c = h && IsWindow(h) ? record<Combo>(h) : nullptr;
  if (!c || c->list != l) return default_proc(l, m, wp, lp);
  switch (m) {
    case WM_PAINT: {
      Paint p(l, WM_CTLCOLORLISTBOX);
      if (p.dc()) paint_list(h, c, p.dc(), IsWindowEnabled(h) != FALSE);
      return 0;
    }
    case WM_LBUTTONDOWN: c->mouse_in_list = true; return 0;
    case WM_LBUTTONUP: {
      if (!c->mouse_in_list) return 0;
      c->mouse_in_list = false;
      const int i = item_at(h, c, static_cast<short>(HIWORD(lp)));
      if (i >= 0) choose(h, c, i);
      return 0;
    }
    default: return default_proc(l, m, wp, lp);
  }
}

struct Registration {
  Registration() {
    register_class(u"ComboBox", combo_proc);
    register_class(u"ComboLBox", list_proc);
  }
} g_registration;

}  // namespace

namespace {

Combo* combo_of(HWND h) {
  WCHAR cls[16];
  const int n = GetClassNameW(h, cls, 16);
  if (std::u16string(cls, n > 0 ? size_t(n) : 0) != u"ComboBox") return nullptr;
  return record<Combo>(h);
}

}  // namespace

bool combo_item_point(HWND h, int index, HWND* window, POINT* at) {
  Combo* c = combo_of(h);
  if (!c || !at || !window || !list_shown(h, c) || !c->items.valid(static_cast<WPARAM>(index))) return false;
  show_item(h, c, index);
  InvalidateRect(list_window(h, c), nullptr, TRUE);
  const RECT list = items_rect(h, c);
  const int ih = item_height(h, c);
  *window = list_window(h, c);
  *at = POINT{(list.left + list.right) / 2, list.top + (index - c->list_top) * ih + ih / 2};
  return true;
}

bool combo_button_point(HWND h, POINT* at) {
  Combo* c = combo_of(h);
  if (!c || !at || kind(h) == CBS_SIMPLE) return false;
  RECT r;
  GetClientRect(h, &r);
  *at = POINT{r.right - kButtonWidth / 2 - 2, field_height(h, c) / 2};
  return true;
}

}  // namespace user32::ctl

EXTERN_C BOOL WINAPI GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi) {
  // Only a combo box answers the message; every other window's procedure answers 0.
  if (pcbi && IsWindow(hwndCombo) && SendMessageW(hwndCombo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(pcbi)))
    return TRUE;
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
