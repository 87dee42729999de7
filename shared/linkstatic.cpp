/*
 * Turns an ordinary static control into an underlined link by replacing its window procedure and
 * hanging a small state object on the window as a property. The new procedure looks that object up
 * on each message, paints the text itself and filters cursor and click messages by whether they
 * fall on the text; other messages go to the previous procedure. Painting and hit testing share
 * one text rectangle. The state lives until WM_NCDESTROY.
 */
#include "linkstatic.h"

#include <string>

namespace {

const WCHAR kLinkProp[] = u"LinkStatic";

struct Link {
  WNDPROC previous = nullptr;
  HFONT font = nullptr;  // of the font the static had when it was last painted
  // Only compared, never deleted: this handle belongs to the static.
  HFONT fontOf = nullptr;
};

Link* LinkOf(HWND h) { return static_cast<Link*>(GetPropW(h, kLinkProp)); }

std::u16string TextOf(HWND h) {
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
  // The buffer has room for the terminator; resizing to the copied count drops it.
  text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The link's font, made again when the static's own font changed.
HFONT FontOf(HWND h, Link* link) {
  const auto current = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  // A failed creation leaves font null, so the next call tries again.
  if (!link->font || link->fontOf != current) {
    if (link->font) DeleteObject(link->font);
    link->font = CreateLinkFont(h, 0);
    link->fontOf = current;
  }
  return link->font;
}

// Where the text stands in the client area, as the static's alignment puts it on one line.
RECT TextBox(HWND h, Link* link) {
  RECT client{};
  GetClientRect(h, &client);
  const std::u16string text = TextOf(h);
  SIZE size{};
  // An empty rectangle contains no point, so when measuring fails nothing counts as a hit.
  if (!MeasureLinkText(h, FontOf(h, link), text.c_str(), static_cast<int>(text.size()), &size)) return RECT{};
  const DWORD align = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & SS_TYPEMASK;
  LONG left = 0;
  // With a client width of 200 and text 80 wide, centred text starts at 60 and right-aligned text
  // at 120.
  if (align == SS_CENTER) left = (client.right - size.cx) / 2;
  else if (align == SS_RIGHT) left = client.right - size.cx;
  return RECT{left, 0, left + size.cx, size.cy};
}

bool OnText(HWND h, Link* link, POINT p) {
  const RECT box = TextBox(h, link);
  return PtInRect(&box, p) != FALSE;
}

void Paint(HWND h, Link* link) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(h, &client);
  HWND parent = GetParent(h);
  auto brush = reinterpret_cast<HBRUSH>(
      parent ? SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)) : 0);
  FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
  HFONT font = FontOf(h, link);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // Set after WM_CTLCOLORSTATIC, because the parent may change the same DC attributes while
  // choosing its brush.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_HOTLIGHT : COLOR_GRAYTEXT));
  const RECT box = TextBox(h, link);
  const std::u16string text = TextOf(h);
  TextOutW(dc, box.left, box.top, text.c_str(), static_cast<int>(text.size()));
  if (old) SelectObject(dc, old);
  EndPaint(h, &ps);
}

LRESULT CALLBACK LinkProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Link* link = LinkOf(h);
  if (!link) return DefWindowProcW(h, msg, wp, lp);
  // Copied because WM_NCDESTROY deletes link before the final CallWindowProcW.
  const WNDPROC previous = link->previous;
  switch (msg) {
    case WM_PAINT:
      Paint(h, link);
      return 0;
    case WM_SETCURSOR: {
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(h, &p);
      if (LOWORD(lp) == HTCLIENT && OnText(h, link, p)) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      // Only the text is the link.
      if (!OnText(h, link, POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))})) return 0;
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      RemovePropW(h, kLinkProp);
      if (link->font) DeleteObject(link->font);
      delete link;
      break;
    default:
      break;
  }
  return CallWindowProcW(previous, h, msg, wp, lp);
}

}  // namespace

HFONT CreateLinkFont(HWND fontOf, LONG height) {
  const auto base = fontOf ? reinterpret_cast<HFONT>(SendMessageW(fontOf, WM_GETFONT, 0, 0)) : nullptr;
  LOGFONTW lf{};
  if (!base || !GetObjectW(base, sizeof lf, &lf)) return nullptr;
  lf.lfUnderline = TRUE;
  if (height) lf.lfHeight = height;
  return CreateFontIndirectW(&lf);
}

bool MeasureLinkText(HWND window, HFONT font, LPCWSTR text, int length, SIZE* size) {
  if (!font || !size) return false;
  HDC dc = GetDC(window);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, font);
  const bool measured = GetTextExtentPoint32W(dc, text, length, size) != FALSE;
  // The font must leave the DC before release, as its owner deletes it later.
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return measured;
}

bool MakeStaticALink(HWND control) {
  // A second conversion would store LinkProc as its own predecessor and recurse without end.
  if (!control || !IsWindow(control) || LinkOf(control)) return false;
  auto* link = new Link;
  // The property goes on first: without it LinkProc falls back to DefWindowProcW and would bypass
  // the static's own procedure.
  if (!SetPropW(control, kLinkProp, link)) {
    delete link;
    return false;
  }
  // Without SS_NOTIFY a static lets the mouse through to what lies beneath.
  SetWindowLongW(control, GWL_STYLE, GetWindowLongW(control, GWL_STYLE) | SS_NOTIFY);
  link->previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LinkProc)));
  InvalidateRect(control, nullptr, TRUE);
  return true;
}
