// How the frames of the standard controls look: each asks its parent for its colours with the
// WM_CTLCOLOR* message of its kind, fills itself with the brush it is given and draws its text
// in its own font. The full controls draw themselves.
#include "wndstate.h"

#include <string>

namespace {

enum class Kind { kStatic, kButton, kEdit, kList, kOther };

Kind kind_of(HWND h) {
  WCHAR name[64];
  const int n = GetClassNameW(h, name, 64);
  const std::u16string c(name, n > 0 ? n : 0);
  if (c == u"Static") return Kind::kStatic;
  if (c == u"Button") return Kind::kButton;
  if (c == u"Edit" || c == u"RichEdit20W") return Kind::kEdit;
  if (c == u"ListBox" || c == u"ComboBox") return Kind::kList;
  return Kind::kOther;
}

UINT colour_message(Kind k) {
  switch (k) {
    case Kind::kStatic: return WM_CTLCOLORSTATIC;
    case Kind::kButton: return WM_CTLCOLORBTN;
    case Kind::kEdit: return WM_CTLCOLOREDIT;
    case Kind::kList: return WM_CTLCOLORLISTBOX;
    default: return WM_CTLCOLORSTATIC;
  }
}

std::u16string text_of(HWND h) {
  std::u16string t(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
  return t;
}

void draw(HDC dc, const std::u16string& t, RECT r, UINT format) {
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, format);
}

}  // namespace

namespace user32 {

void paint_frame(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  const Kind kind = kind_of(h);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  const UINT msg = colour_message(kind);
  HWND parent = GetParent(h);
  auto brush = reinterpret_cast<HBRUSH>(
      parent ? SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)) : 0);
  if (!brush) brush = reinterpret_cast<HBRUSH>(DefWindowProcW(h, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  RECT c;
  GetClientRect(h, &c);
  auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
  const std::u16string text = text_of(h);
  switch (kind) {
    case Kind::kStatic: {
      FillRect(dc, &c, brush);
      const DWORD type = style & 0x1F;
      if (type <= SS_RIGHT || type == 0x0B /* SS_SIMPLE */ || type == 0x0C /* SS_LEFTNOWORDWRAP */) {
        UINT f = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        if (type <= SS_RIGHT) f |= DT_WORDBREAK;
        if (style & SS_NOPREFIX) f |= DT_NOPREFIX;
        draw(dc, text, c, f);
      }
      break;
    }
    case Kind::kButton: {
      const DWORD type = style & BS_TYPEMASK;
      const LRESULT state = SendMessageW(h, BM_GETSTATE, 0, 0);
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        // Push buttons keep the face colour whatever brush they are given.
        FillRect(dc, &c, GetSysColorBrush(COLOR_3DFACE));
        FrameRect(dc, &c, frame);
        if (type == BS_DEFPUSHBUTTON) {
          RECT inner = c;
          InflateRect(&inner, -1, -1);
          FrameRect(dc, &inner, frame);
        }
        draw(dc, text, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      } else if (type == BS_GROUPBOX) {
        // A group box leaves its inside alone: the controls it groups show through.
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        RECT box{c.left, c.top + tm.tmHeight / 2, c.right, c.bottom};
        FrameRect(dc, &box, GetSysColorBrush(COLOR_3DSHADOW));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        RECT label{c.left + 6, c.top, c.left + 10 + size.cx, c.top + tm.tmHeight};
        if (!text.empty()) {
          FillRect(dc, &label, brush);
          label.left += 2;
          draw(dc, text, label, DT_LEFT | DT_SINGLELINE);
        }
      } else {
        FillRect(dc, &c, brush);
        const int side = 13;
        const int top = c.top + (c.bottom - c.top - side) / 2;
        RECT box{c.left, top, c.left + side, top + side};
        FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(dc, &box, frame);
        if (state & (BST_CHECKED | BST_INDETERMINATE)) {
          RECT mark = box;
          InflateRect(&mark, -3, -3);
          FillRect(dc, &mark, GetSysColorBrush((state & BST_INDETERMINATE) ? COLOR_3DSHADOW : COLOR_WINDOWTEXT));
        }
        RECT label{c.left + side + 4, c.top, c.right, c.bottom};
        draw(dc, text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      }
      break;
    }
    case Kind::kEdit:
    case Kind::kList: {
      FillRect(dc, &c, brush);
      FrameRect(dc, &c, frame);
      RECT inner = c;
      InflateRect(&inner, -2, -2);
      std::u16string shown = text;
      if (kind == Kind::kEdit && (style & ES_PASSWORD)) shown.assign(text.size(), u'*');
      const bool multi = kind == Kind::kEdit && (style & ES_MULTILINE);
      draw(dc, shown, inner, DT_NOPREFIX | (multi ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE | DT_VCENTER));
      break;
    }
    case Kind::kOther: FillRect(dc, &c, brush); break;
  }
  if (old_font) SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

}  // namespace user32
