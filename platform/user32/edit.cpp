// The edit class: single-line fields (numbers only, passwords, read-only, upper or lower case)
// and multi-line text. The text is the window text. Typing and EM_REPLACESEL honour the text
// limit (EN_MAXTEXT when something did not fit); WM_SETTEXT does not. Each change of the text
// raises EN_UPDATE then EN_CHANGE, WM_SETTEXT included (a multi-line edit raises nothing for
// WM_SETTEXT); moving the selection raises nothing. A run of typed characters is undone as one.
// A multi-line edit shows its lines from the first visible one down; typing and the keys scroll
// to keep the caret's line in view, EM_SETSEL does not (EM_SCROLLCARET does). Without
// ES_AUTOHSCROLL it wraps its lines between words at the width of its formatting rectangle (a
// word wider than that is cut where it reaches it), as Windows documents, and every line message
// (EM_GETLINECOUNT, EM_LINEINDEX, EM_LINEFROMCHAR, EM_LINELENGTH, EM_GETLINE), the scrolling and
// the keys count the lines as shown; with it, lines break only at CR LF.
#include "ctlbase.h"
#include "wndstate.h"
#include "wordwrap.h"

#include <algorithm>
#include <vector>

namespace user32::ctl {
namespace {

constexpr size_t kDefaultLimit = 32767;

// A line of a multi-line edit as it is shown: its characters [start, end). A line the text
// breaks ends where its "\r\n" stands; a line the edit wraps ends where the next one starts,
// the spaces it was wrapped after included.
struct Row {
  size_t start = 0, end = 0;
  bool wrapped = false;
};

struct Edit {
  size_t anchor = 0, caret = 0;  // the selection runs between them
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool can_undo = false;
  std::u16string undo_text;
  size_t undo_anchor = 0, undo_caret = 0;
  bool typing = false;  // the undo record covers the run of characters being typed
  bool focused = false;
  char16_t password = u'*';
  size_t first = 0;  // a multi-line edit's first visible line
  // The lines as last laid out, and what they were laid out for.
  struct Laid {
    std::u16string text;
    LONG width = -1;
    HFONT font = nullptr;
    std::vector<Row> rows;
  };
  Laid laid;
};

bool multiline(HWND h) { return (style_of(h) & ES_MULTILINE) != 0; }

void sel_range(const Edit* e, size_t len, size_t* s, size_t* t) {
  const size_t a = std::min(e->anchor, len), c = std::min(e->caret, len);
  *s = std::min(a, c);
  *t = std::max(a, c);
}

void set_text_raw(HWND h, const std::u16string& t) {
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  InvalidateRect(h, nullptr, TRUE);
}

void changed(HWND h, Edit*) {
  notify(h, EN_UPDATE);
  notify(h, EN_CHANGE);
}

void remember(Edit* e, const std::u16string& text) {
  e->undo_text = text;
  e->undo_anchor = e->anchor;
  e->undo_caret = e->caret;
  e->can_undo = true;
}

// Replaces the selection with `with`, as much of it as the limit lets in; false when nothing
// changed. `typed` joins the change to the run of typing before it for undo.
bool replace(HWND h, Edit* e, std::u16string with, bool typed, bool undoable) {
  std::u16string t = window_text(h);
  size_t s, x;
  sel_range(e, t.size(), &s, &x);
  const size_t kept = t.size() - (x - s);
  const size_t room = kept >= e->limit ? 0 : e->limit - kept;
  bool cut = false;
  if (with.size() > room) {
    with.resize(room);
    cut = true;
  }
  if (with.empty() && s == x) {
    if (cut) notify(h, EN_MAXTEXT);
    return false;
  }
  if (undoable && !(typed && e->typing)) remember(e, t);
  e->typing = typed;
  t.replace(s, x - s, with);
  set_text_raw(h, t);
  e->anchor = e->caret = s + with.size();
  e->modified = true;
  changed(h, e);
  if (cut) notify(h, EN_MAXTEXT);
  return true;
}

void erase(HWND h, Edit* e, bool backwards) {
  const std::u16string t = window_text(h);
  size_t s, x;
  sel_range(e, t.size(), &s, &x);
  if (s == x) {
    if (backwards) {
      if (s == 0) return;
      s -= (s >= 2 && t[s - 2] == u'\r' && t[s - 1] == u'\n') ? 2 : 1;
    } else {
      if (x >= t.size()) return;
      x += (x + 1 < t.size() && t[x] == u'\r' && t[x + 1] == u'\n') ? 2 : 1;
    }
    e->anchor = s;
    e->caret = x;
  }
  replace(h, e, u"", false, true);
}

void type_char(HWND h, Edit* e, char16_t c) {
  const DWORD style = style_of(h);
  if (c == 0x01) {  // Ctrl+A
    e->anchor = 0;
    e->caret = size_t(GetWindowTextLengthW(h));
    e->typing = false;
    InvalidateRect(h, nullptr, TRUE);
    return;
  }
  if (c == 0x1A) {  // Ctrl+Z
    SendMessageW(h, EM_UNDO, 0, 0);
    return;
  }
  if (c == 0x03 || c == 0x18 || c == 0x16) {  // Ctrl+C, Ctrl+X, Ctrl+V
    SendMessageW(h, c == 0x03 ? WM_COPY : c == 0x18 ? WM_CUT : WM_PASTE, 0, 0);
    return;
  }
  if (style & ES_READONLY) return;
  if (c == u'\b') return erase(h, e, true);
  if (c == u'\r') {
    if (style & ES_MULTILINE) replace(h, e, u"\r\n", true, true);
    return;
  }
  if (c < 0x20 && c != u'\t') return;
  if (c == u'\t' && !(style & ES_MULTILINE)) return;
  if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) return;
  if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  replace(h, e, std::u16string(1, c), true, true);
}

// Puts the selection on the clipboard as text; a password is never copied.
bool copy_selection(HWND h, Edit* e) {
  if (style_of(h) & ES_PASSWORD) return false;
  const std::u16string t = window_text(h);
  size_t s, x;
  sel_range(e, t.size(), &s, &x);
  if (s == x) return false;
  HGLOBAL mem = global_text(t.substr(s, x - s));
  if (!mem) return false;
  if (!OpenClipboard(h)) {
    GlobalFree(mem);
    return false;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
  CloseClipboard();
  return true;
}

// Replaces the selection with the clipboard's text, as far as the text limit lets; a one-line
// edit takes the text up to its first line break.
void paste(HWND h, Edit* e) {
  if ((style_of(h) & ES_READONLY) || !OpenClipboard(h)) return;
  std::u16string text = text_of_global(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
  if (!multiline(h)) text = text.substr(0, text.find_first_of(u"\r\n"));
  if (!text.empty()) replace(h, e, text, false, true);
}

// The row a character index stands on: a wrapped row's end is the next row's start.
size_t line_of(const std::vector<Row>& rows, size_t pos) {
  const auto after = std::upper_bound(rows.begin(), rows.end(), pos, [](size_t p, const Row& r) { return p < r.start; });
  return after == rows.begin() ? 0 : static_cast<size_t>(after - rows.begin()) - 1;
}

// The last place of the caret on a row: before the space a wrapped row ends with (its end is the
// next row's start), at a broken row's end.
size_t row_last(const Row& r) { return r.wrapped && r.end > r.start ? r.end - 1 : r.end; }

// The height of a line in the control's font.
int line_height(HWND h) {
  return font_line_height(h);
}

// The text's area inside the border's margin.
RECT text_area(HWND h) {
  RECT in{};
  GetClientRect(h, &in);
  InflateRect(&in, -3, -2);
  return in;
}

// The formatting rectangle of a single-line edit: the text's area, never lower than a line of
// the font. In a field lower than its margins and a line (the edit of a drop-down combo box, a
// dialog's edit of the usual height) the line keeps its place, centred on the area, and its full
// height, so that no row of a letter above or below is clipped.
RECT single_line_rect(HWND h) {
  RECT in = text_area(h);
  const int lh = line_height(h);
  if (in.bottom - in.top < lh) {
    in.top += (in.bottom - in.top - lh) / 2;  // as DrawTextW centres a line (DT_VCENTER)
    in.bottom = in.top + lh;
  }
  return in;
}

// Whether a multi-line edit wraps its lines: unless it scrolls sideways (ES_AUTOHSCROLL).
bool wraps(HWND h) { return multiline(h) && !(style_of(h) & ES_AUTOHSCROLL); }

// The rows of a multi-line edit's text, laid out again only when the text, the width of the
// formatting rectangle or the font changed. Wrapped rows are measured on the control's own DC in
// its font, as they are drawn (a mirrored control's text read as it is shown).
const std::vector<Row>& rows_of(HWND h, Edit* e, const std::u16string& t) {
  const bool wrap = wraps(h);
  const RECT in = text_area(h);
  const LONG width = wrap ? std::max<LONG>(1, in.right - in.left) : 0;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  Edit::Laid& laid = e->laid;
  if (laid.width == width && laid.font == font && laid.text == t) return laid.rows;
  std::vector<Row> rows;
  HDC dc = wrap ? GetDC(h) : nullptr;
  const HGDIOBJ old = dc && font ? SelectObject(dc, font) : nullptr;
  for (size_t a = 0;;) {
    size_t b = t.find(u"\r\n", a);
    const bool last = b == std::u16string::npos;
    if (last) b = t.size();
    if (dc) {
      const std::vector<user32::WrappedLine> parts = user32::wrap_paragraph(dc, t.substr(a, b - a), width, true);
      for (size_t i = 0; i < parts.size(); ++i) {
        const bool more = i + 1 < parts.size();
        rows.push_back(Row{a + parts[i].start, more ? a + parts[i + 1].start : b, more});
      }
    } else {
      rows.push_back(Row{a, b, false});
    }
    if (last) break;
    a = b + 2;
  }
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(h, dc);
  laid.text = t;
  laid.width = width;
  laid.font = font;
  laid.rows = std::move(rows);
  return laid.rows;
}

// How many whole lines the control shows (at least one).
size_t visible_lines(HWND h) {
  const RECT in = text_area(h);
  return static_cast<size_t>(std::max(1, static_cast<int>((in.bottom - in.top) / line_height(h))));
}

// The window's vertical bar follows the lines: range over all of them, a page of the shown ones.
void update_bar(HWND h, const Edit* e, size_t lines) {
  if (!(style_of(h) & WS_VSCROLL)) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = static_cast<int>(std::min<size_t>(lines ? lines - 1 : 0, 0x7FFFFFFF));
  si.nPage = static_cast<UINT>(visible_lines(h));
  si.nPos = static_cast<int>(std::min<size_t>(e->first, 0x7FFFFFFF));
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Scrolls so that line `k` is the first shown; no further than the last line at the top.
void scroll_to(HWND h, Edit* e, long long k) {
  const size_t lines = rows_of(h, e, window_text(h)).size();
  const size_t to = static_cast<size_t>(std::clamp<long long>(k, 0, static_cast<long long>(lines) - 1));
  if (to != e->first) {
    e->first = to;
    InvalidateRect(h, nullptr, TRUE);
  }
  update_bar(h, e, lines);
}

// Scrolls the least that brings the caret's line into view.
void scroll_caret(HWND h, Edit* e) {
  if (!multiline(h)) return;
  const std::u16string t = window_text(h);
  const size_t k = line_of(rows_of(h, e, t), std::min(e->caret, t.size())), shown = visible_lines(h);
  size_t first = e->first;
  if (k < first) first = k;
  else if (k >= first + shown) first = k + 1 - shown;
  scroll_to(h, e, static_cast<long long>(first));
}

// A multi-line edit's caret moved by a key: the arrows step over a line break as one, up and
// down keep the column where the line is long enough, Home and End go to the line's ends (with
// Ctrl, the text's). False for a key that is no movement.
bool move_in_lines(const std::vector<Row>& rows, size_t len, WPARAM vk, bool ctrl, size_t* caret) {
  const size_t k = line_of(rows, *caret), column = *caret - rows[k].start;
  const bool broken_before = k > 0 && !rows[k - 1].wrapped;
  switch (vk) {
    case VK_LEFT:
      if (broken_before && *caret == rows[k].start) *caret = rows[k - 1].end;
      else if (*caret) --*caret;
      return true;
    case VK_RIGHT:
      if (k + 1 < rows.size() && !rows[k].wrapped && *caret == rows[k].end) *caret = rows[k + 1].start;
      else *caret = std::min(*caret + 1, len);
      return true;
    case VK_UP:
      if (k > 0) *caret = std::min(rows[k - 1].start + column, row_last(rows[k - 1]));
      return true;
    case VK_DOWN:
      if (k + 1 < rows.size()) *caret = std::min(rows[k + 1].start + column, row_last(rows[k + 1]));
      return true;
    case VK_HOME: *caret = ctrl ? 0 : rows[k].start; return true;
    case VK_END: *caret = ctrl ? len : row_last(rows[k]); return true;
    default: return false;
  }
}

void key_down(HWND h, Edit* e, WPARAM vk) {
  const size_t len = size_t(GetWindowTextLengthW(h));
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  size_t caret = std::min(e->caret, len);
  if (multiline(h) && move_in_lines(rows_of(h, e, window_text(h)), len, vk, GetKeyState(VK_CONTROL) < 0, &caret)) {
    e->caret = caret;
    if (!shift) e->anchor = caret;
    e->typing = false;
    InvalidateRect(h, nullptr, TRUE);
    return;
  }
  switch (vk) {
    case VK_LEFT: caret = caret ? caret - 1 : 0; break;
    case VK_RIGHT: caret = std::min(caret + 1, len); break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = len; break;
    case VK_DELETE:
      if (!(style_of(h) & ES_READONLY)) erase(h, e, false);
      return;
    default: return;
  }
  e->caret = caret;
  if (!shift) e->anchor = caret;
  e->typing = false;
  InvalidateRect(h, nullptr, TRUE);
}

// A multi-line edit's lines from the first visible one, each with its part of the selection in
// the highlight colours; the caret where nothing is selected and the control has the focus.
void paint_lines(HDC dc, const Edit* e, const std::vector<Row>& rows, const std::u16string& t, const RECT& in, UINT align,
                 bool show_sel) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int lh = std::max(1, static_cast<int>(tm.tmHeight));
  size_t s, x;
  sel_range(e, t.size(), &s, &x);
  const COLORREF text_colour = GetTextColor(dc);
  auto width = [&](size_t from, size_t n) {
    SIZE sz{};
    if (n) GetTextExtentPoint32W(dc, t.c_str() + from, static_cast<int>(n), &sz);
    return static_cast<int>(sz.cx);
  };
  for (size_t k = e->first; k < rows.size(); ++k) {
    const int top = in.top + static_cast<int>(k - e->first) * lh;
    if (top >= in.bottom) break;
    // A wrapped row is drawn and aligned without the spaces it was wrapped after.
    const Row& r = rows[k];
    const size_t a = r.start;
    size_t z = r.end;
    while (r.wrapped && z > a && t[z - 1] == u' ') --z;
    int origin = in.left;
    if (align != DT_LEFT) {
      const int w = width(a, z - a);
      origin = align == DT_CENTER ? (in.left + in.right - w) / 2 : in.right - w;
    }
    const std::u16string line = t.substr(a, z - a);
    RECT row{in.left, top, in.right, std::min<LONG>(top + lh, in.bottom)};
    SetTextColor(dc, text_colour);
    draw_text(dc, line, RECT{origin, row.top, in.right, row.bottom}, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE);
    const size_t from = std::max(s, a), to = std::min(x, r.end);
    if (show_sel && s != x && from < to) {
      RECT sel{origin + width(a, from - a), row.top, origin + width(a, to - a), row.bottom};
      IntersectRect(&sel, &sel, &row);
      fill(dc, sel, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      draw_text(dc, t.substr(from, to - from), RECT{sel.left, row.top, in.right, row.bottom},
                DT_LEFT | DT_NOPREFIX | DT_SINGLELINE);
    }
    if (e->focused && s == x && s >= a && (s < r.end || (s == r.end && !r.wrapped))) {
      const int cx = origin + width(a, s - a);
      fill(dc, RECT{cx, row.top, cx + 1, row.bottom}, COLOR_WINDOWTEXT);
    }
  }
  SetTextColor(dc, text_colour);
}

void paint(HWND h, Edit* e) {
  const DWORD style = style_of(h);
  const bool enabled = IsWindowEnabled(h) != FALSE;
  // Read-only and disabled fields take the static colours, as Windows gives them.
  Paint p(h, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  HDC dc = p.dc();
  if (!dc) return;
  RECT c = p.client();
  FillRect(dc, &c, p.brush());
  const RECT in = multiline(h) ? text_area(h) : single_line_rect(h);
  std::u16string shown = window_text(h);
  if ((style & ES_PASSWORD) && !multiline(h)) shown.assign(shown.size(), e->password ? e->password : u'*');
  UINT align = DT_LEFT;
  if (style & ES_CENTER) align = DT_CENTER;
  else if (style & ES_RIGHT) align = DT_RIGHT;
  if (multiline(h))
    return paint_lines(dc, e, rows_of(h, e, shown), shown, in, align, e->focused || (style & ES_NOHIDESEL));
  const UINT f = align | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
  draw_text(dc, shown, in, f);
  if (!e->focused && !(style & ES_NOHIDESEL)) return;
  // The selection in the highlight colours, or the caret where nothing is selected.
  size_t s, x;
  sel_range(e, shown.size(), &s, &x);
  RECT whole = in;
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &whole, f | DT_CALCRECT);
  int origin = in.left;
  const int width = whole.right - whole.left;
  if (align == DT_CENTER) origin = (in.left + in.right - width) / 2;
  else if (align == DT_RIGHT) origin = in.right - width;
  auto x_at = [&](size_t i) {
    SIZE sz{};
    if (i) GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(i), &sz);
    return origin + sz.cx;
  };
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int top = (in.top + in.bottom - tm.tmHeight) / 2;
  if (s == x) {
    if (!e->focused) return;
    RECT caret{x_at(s), top, x_at(s) + 1, top + tm.tmHeight};
    fill(dc, caret, COLOR_WINDOWTEXT);
    return;
  }
  RECT sel{x_at(s), top, x_at(x), top + tm.tmHeight};
  fill(dc, sel, COLOR_HIGHLIGHT);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  const std::u16string part = shown.substr(s, x - s);
  RECT pr{sel.left, in.top, in.right, in.bottom};
  draw_text(dc, part, pr, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

LRESULT CALLBACK edit_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) make_record<Edit>(h);
  Edit* e = record<Edit>(h);
  if (m == WM_NCDESTROY) {
    drop_record<Edit>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  if (!e) return default_proc(h, m, wp, lp);
  switch (m) {
    case WM_NCCREATE:
      if (multiline(h)) e->limit = 0xFFFFFFFFu;
      return default_proc(h, m, wp, lp);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (multiline(h)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_CHAR:
      type_char(h, e, static_cast<char16_t>(wp));
      scroll_caret(h, e);
      return 0;
    case WM_KEYDOWN:
      key_down(h, e, wp);
      scroll_caret(h, e);
      return 0;
    case WM_COPY: copy_selection(h, e); return 0;
    case WM_CUT:
      if (!(style_of(h) & ES_READONLY) && copy_selection(h, e)) replace(h, e, u"", false, true);
      return 0;
    case WM_CLEAR:
      if (!(style_of(h) & ES_READONLY)) replace(h, e, u"", false, true);
      return 0;
    case WM_PASTE:
      paste(h, e);
      scroll_caret(h, e);
      return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(h, m, wp, lp);
      e->anchor = e->caret = 0;
      e->modified = false;
      e->can_undo = false;
      e->typing = false;
      e->undo_text.clear();
      InvalidateRect(h, nullptr, TRUE);
      if (!multiline(h)) changed(h, e);
      else scroll_to(h, e, 0);
      return r;
    }
    case EM_SETSEL: {
      const size_t len = size_t(GetWindowTextLengthW(h));
      const long s = static_cast<long>(static_cast<int>(wp)), x = static_cast<long>(static_cast<int>(lp));
      e->typing = false;
      if (s < 0) {
        e->anchor = e->caret = std::min(e->caret, len);  // no selection; the caret stays
      } else {
        e->anchor = std::min(size_t(s), len);
        e->caret = x < 0 ? len : std::min(size_t(x), len);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_GETSEL: {
      size_t s, x;
      sel_range(e, size_t(GetWindowTextLengthW(h)), &s, &x);
      if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(s);
      if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(x);
      if (s > 0xFFFF || x > 0xFFFF) return -1;
      return MAKELRESULT(s, x);
    }
    case EM_REPLACESEL: {
      const auto* t = reinterpret_cast<LPCWSTR>(lp);
      e->typing = false;
      replace(h, e, t ? std::u16string(t) : std::u16string(), false, wp != 0);
      scroll_caret(h, e);
      return 0;
    }
    case EM_GETRECT:
      if (lp) *reinterpret_cast<RECT*>(lp) = multiline(h) ? text_area(h) : single_line_rect(h);
      return 0;
    case EM_SCROLLCARET: scroll_caret(h, e); return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      // A single-line field scrolls by characters and never does here.
      return multiline(h) ? static_cast<LRESULT>(e->first) : 0;
    case EM_LINESCROLL:
      // wParam: characters to scroll right (lines are not scrolled sideways); lParam: lines down.
      if (!multiline(h)) return FALSE;
      scroll_to(h, e, static_cast<long long>(e->first) + static_cast<int>(lp));
      return TRUE;
    case WM_VSCROLL: {
      if (!multiline(h)) return 0;
      const long long first = static_cast<long long>(e->first), page = static_cast<long long>(visible_lines(h));
      switch (LOWORD(wp)) {
        case SB_LINEUP: scroll_to(h, e, first - 1); break;
        case SB_LINEDOWN: scroll_to(h, e, first + 1); break;
        case SB_PAGEUP: scroll_to(h, e, first - page); break;
        case SB_PAGEDOWN: scroll_to(h, e, first + page); break;
        case SB_TOP: scroll_to(h, e, 0); break;
        case SB_BOTTOM: {
          const long long lines = static_cast<long long>(rows_of(h, e, window_text(h)).size());
          scroll_to(h, e, std::max(0LL, lines - page));
          break;
        }
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: scroll_to(h, e, HIWORD(wp)); break;
        default: break;
      }
      return 0;
    }
    case WM_SIZE:
      // Wrapped at the new width: the first line shown stays within the lines there are.
      if (multiline(h)) scroll_to(h, e, static_cast<long long>(e->first));
      return default_proc(h, m, wp, lp);
    case WM_SETFONT:
      if (multiline(h)) {
        const LRESULT r = default_proc(h, m, wp, lp);
        scroll_to(h, e, static_cast<long long>(e->first));
        return r;
      }
      return default_proc(h, m, wp, lp);
    case EM_LIMITTEXT: {
      // Zero asks for the largest limit; the text already there stays.
      e->limit = wp ? size_t(wp) : (multiline(h) ? 0xFFFFFFFFu : 0x7FFFFFFEu);
      return 0;
    }
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(e->limit);
    case EM_CANUNDO: return e->can_undo ? TRUE : FALSE;
    case EM_UNDO: {
      if (!e->can_undo) return multiline(h) ? FALSE : TRUE;
      // Undoing swaps the text with the record, so a second undo redoes.
      const std::u16string now = window_text(h);
      const size_t a = e->anchor, c = e->caret;
      set_text_raw(h, e->undo_text);
      e->anchor = e->undo_anchor;
      e->caret = e->undo_caret;
      e->undo_text = now;
      e->undo_anchor = a;
      e->undo_caret = c;
      e->typing = false;
      e->modified = true;
      changed(h, e);
      return TRUE;
    }
    case EM_EMPTYUNDOBUFFER:
      e->can_undo = false;
      e->typing = false;
      e->undo_text.clear();
      return 0;
    case EM_GETMODIFY: return e->modified ? TRUE : FALSE;
    case EM_SETMODIFY: e->modified = wp != 0; return 0;
    case EM_SETREADONLY: {
      const LONG style = GetWindowLongW(h, GWL_STYLE);
      SetWindowLongW(h, GWL_STYLE, wp ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      e->password = static_cast<char16_t>(wp);
      const LONG style = GetWindowLongW(h, GWL_STYLE);
      if (!multiline(h)) SetWindowLongW(h, GWL_STYLE, wp ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_GETPASSWORDCHAR: return (style_of(h) & ES_PASSWORD) ? e->password : 0;
    case EM_GETLINECOUNT:
      return multiline(h) ? static_cast<LRESULT>(rows_of(h, e, window_text(h)).size()) : 1;
    case EM_LINEFROMCHAR: {
      // wParam: a character index, or -1 for the caret's line (the selection's start's).
      const std::u16string t = window_text(h);
      if (!multiline(h)) return 0;
      size_t at = static_cast<size_t>(wp), x;
      if (wp == static_cast<WPARAM>(-1)) sel_range(e, t.size(), &at, &x);
      return static_cast<LRESULT>(line_of(rows_of(h, e, t), std::min(at, t.size())));
    }
    case EM_LINEINDEX: {
      // wParam: a line, or -1 for the caret's; -1 for a line past the last.
      const std::u16string t = window_text(h);
      if (!multiline(h)) return wp == 0 || wp == static_cast<WPARAM>(-1) ? 0 : -1;
      const std::vector<Row>& rows = rows_of(h, e, t);
      size_t k = static_cast<size_t>(wp);
      if (wp == static_cast<WPARAM>(-1)) k = line_of(rows, std::min(e->caret, t.size()));
      return k < rows.size() ? static_cast<LRESULT>(rows[k].start) : -1;
    }
    case EM_LINELENGTH: {
      // wParam: a character index; the length of its line (without the break).
      const std::u16string t = window_text(h);
      if (!multiline(h)) return static_cast<LRESULT>(t.size());
      const std::vector<Row>& rows = rows_of(h, e, t);
      const Row& r = rows[line_of(rows, std::min(static_cast<size_t>(wp), t.size()))];
      return static_cast<LRESULT>(r.end - r.start);
    }
    case EM_GETLINE: {
      // wParam: the line; lParam: a buffer whose first WORD holds its size in characters.
      auto* buf = reinterpret_cast<WCHAR*>(lp);
      if (!buf) return 0;
      const size_t room = *reinterpret_cast<const WORD*>(buf);
      const std::u16string t = window_text(h);
      size_t start = 0, end = t.size();
      if (multiline(h)) {
        const std::vector<Row>& rows = rows_of(h, e, t);
        if (wp >= rows.size()) return 0;
        start = rows[wp].start;
        end = rows[wp].end;
      }
      const size_t n = std::min(end - start, room);
      std::copy(t.begin() + static_cast<std::ptrdiff_t>(start),
                t.begin() + static_cast<std::ptrdiff_t>(start + n), buf);
      return static_cast<LRESULT>(n);
    }
    case WM_SETFOCUS:
      e->focused = true;
      e->typing = false;
      InvalidateRect(h, nullptr, TRUE);
      notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focused = false;
      e->typing = false;
      InvalidateRect(h, nullptr, TRUE);
      notify(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (GetFocus() != h) SetFocus(h);
      return 0;
    case WM_PAINT: paint(h, e); return 0;
    default: return default_proc(h, m, wp, lp);
  }
}

struct Registration {
  Registration() {
    register_class(u"Edit", edit_proc, IDC_IBEAM);
    register_class(u"RichEdit20W", edit_proc, IDC_IBEAM);
  }
} g_registration;

}  // namespace
}  // namespace user32::ctl
