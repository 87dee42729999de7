/*
 * Gives control tests a parent window that turns what its child controls report into lines of
 * text. A test creates the window with make_parent and its controls with make_child; parent_proc
 * then formats notifications, scroll, owner-draw and edit-change messages and appends them to the
 * events of the current recorder. The recorder's settings also decide some answers, such as
 * refusing a change or setting an item's height. It must be in place before the messages of
 * interest arrive, since without one the window does only default processing.
 */
#include "recorder.h"

#include <cstdio>

namespace cctest {

// Returns a reference, so callers install a recorder by assigning to the result. Nothing here owns
// it: the pointer must be cleared or replaced before the recorder goes away, because parent_proc
// uses it on the next message.
Recorder*& recorder() {
  static Recorder* r = nullptr;
  return r;
}

std::string notification_name(UINT code) {
  switch (code) {
    case NM_CLICK: return "NM_CLICK";
    case NM_DBLCLK: return "NM_DBLCLK";
    case NM_RCLICK: return "NM_RCLICK";
    case NM_RETURN: return "NM_RETURN";
    case NM_SETFOCUS: return "NM_SETFOCUS";
    case NM_KILLFOCUS: return "NM_KILLFOCUS";
    case NM_CUSTOMDRAW: return "NM_CUSTOMDRAW";
    case UDN_DELTAPOS: return "UDN_DELTAPOS";
    case TTN_GETDISPINFOW: return "TTN_GETDISPINFOW";
    case TTN_SHOW: return "TTN_SHOW";
    case TTN_POP: return "TTN_POP";
    case LVN_ITEMCHANGING: return "LVN_ITEMCHANGING";
    case LVN_ITEMCHANGED: return "LVN_ITEMCHANGED";
    case LVN_INSERTITEM: return "LVN_INSERTITEM";
    case LVN_DELETEITEM: return "LVN_DELETEITEM";
    case LVN_DELETEALLITEMS: return "LVN_DELETEALLITEMS";
    case LVN_COLUMNCLICK: return "LVN_COLUMNCLICK";
    case LVN_ITEMACTIVATE: return "LVN_ITEMACTIVATE";
    // Printed as a signed number, because notification codes are negative values held in a UINT.
    default: return "notify " + std::to_string(static_cast<int>(code));
  }
}

namespace {

const char* scroll_code(WORD c, bool trackbar) {
  // Listed in the order of the TB_ codes, from TB_LINEUP as 0 to TB_ENDTRACK as 8, so the code is
  // the index.
  static const char* tb[] = {"TB_LINEUP", "TB_LINEDOWN", "TB_PAGEUP", "TB_PAGEDOWN", "TB_THUMBPOSITION",
                             "TB_THUMBTRACK", "TB_TOP", "TB_BOTTOM", "TB_ENDTRACK"};
  if (trackbar) return c < 9 ? tb[c] : "?";
  return c == SB_THUMBPOSITION ? "SB_THUMBPOSITION" : c == SB_ENDSCROLL ? "SB_ENDSCROLL" : "SB_?";
}

bool is_trackbar(HWND h) {
  WCHAR n[64];
  // A window's own scroll bar sends a null handle; GetClassNameW then returns 0 and the message
  // counts as a plain scroll bar's.
  return GetClassNameW(h, n, 64) > 0 && std::u16string(n) == TRACKBAR_CLASSW;
}

LRESULT CALLBACK parent_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Recorder* r = recorder();
  if (!r) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      // Must come before the check below, which drops custom draw unlogged when the recorder has
      // no handler. The handler's result goes back to the control and decides which drawing stages
      // it reports next.
      if (hdr->code == NM_CUSTOMDRAW && r->custom_draw) {
        const auto* cd = reinterpret_cast<const NMCUSTOMDRAW*>(lp);
        r->events.push_back("NM_CUSTOMDRAW " + std::to_string(cd->dwDrawStage) + " " + std::to_string(cd->dwItemSpec));
        return r->custom_draw(*cd);
      }
      if (hdr->code == NM_CUSTOMDRAW || hdr->code == NM_SETFOCUS || hdr->code == NM_KILLFOCUS) return 0;
      std::string e = notification_name(hdr->code);
      if (hdr->code == UDN_DELTAPOS) {
        auto* ud = reinterpret_cast<NMUPDOWN*>(lp);
        // A negative delta brings its own sign: position 5 gives "UDN_DELTAPOS 5 +1" or
        // "UDN_DELTAPOS 5 -1".
        e += " " + std::to_string(ud->iPos) + (ud->iDelta >= 0 ? " +" : " ") + std::to_string(ud->iDelta);
        r->events.push_back(e);
        return r->refuse_deltapos ? TRUE : FALSE;
      }
      if (hdr->code == TTN_GETDISPINFOW) {
        auto* di = reinterpret_cast<NMTTDISPINFOW*>(lp);
        // The tooltip gets a pointer into the recorder's string, so tip_text must not change or go
        // away while the tip is using it.
        di->lpszText = const_cast<LPWSTR>(r->tip_text.c_str());
      }
      // LVN codes count downwards, so LVN_ITEMACTIVATE is the lower bound and LVN_ITEMCHANGING the
      // upper.
      if (hdr->code >= LVN_ITEMACTIVATE && hdr->code <= LVN_ITEMCHANGING) {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(lp);
        e += " " + std::to_string(lv->iItem);
        if (hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_ITEMCHANGING) {
          char buf[48];
          std::snprintf(buf, sizeof buf, " changed %u state %u->%u", lv->uChanged, lv->uOldState, lv->uNewState);
          e += buf;
        }
        if (hdr->code == LVN_COLUMNCLICK) e += " column " + std::to_string(lv->iSubItem);
      }
      if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK || hdr->code == NM_RCLICK) {
        auto* ia = reinterpret_cast<NMITEMACTIVATE*>(lp);
        e += " " + std::to_string(ia->iItem) + "," + std::to_string(ia->iSubItem);
      }
      r->events.push_back(e);
      // TRUE makes the list view drop the change; the attempt has already been logged by then.
      if (hdr->code == LVN_ITEMCHANGING) return r->refuse_itemchanging ? TRUE : FALSE;
      return 0;
    }
    case WM_HSCROLL: case WM_VSCROLL: {
      const HWND from = reinterpret_cast<HWND>(lp);
      const bool tb = is_trackbar(from);
      std::string e = std::string(m == WM_HSCROLL ? "HSCROLL " : "VSCROLL ") + scroll_code(LOWORD(wp), tb);
      // Only thumb messages carry a position in the high word. It is read as a short, so 0xFFFB is
      // logged as -5.
      if (LOWORD(wp) == (tb ? TB_THUMBPOSITION : SB_THUMBPOSITION) || (tb && LOWORD(wp) == TB_THUMBTRACK))
        e += " " + std::to_string(static_cast<short>(HIWORD(wp)));
      r->events.push_back(e);
      return 0;
    }
    case 0x002C: {  // WM_MEASUREITEM: CtlType, CtlID, itemID, itemWidth, itemHeight, itemData
      auto* mi = reinterpret_cast<UINT*>(lp);
      r->events.push_back("WM_MEASUREITEM type " + std::to_string(mi[0]));
      // Index 4 is itemHeight. A measure_height of zero leaves the height the control proposed.
      if (r->measure_height) mi[4] = r->measure_height;
      return TRUE;
    }
    case 0x002B: {  // WM_DRAWITEM: CtlType, CtlID, itemID, itemAction, itemState, hwndItem, hDC, rcItem, itemData
      auto* di = reinterpret_cast<UINT*>(lp);
      // Offsets 40 and 56 are those of the 64-bit layout, where hwndItem and hDC take eight bytes
      // each and start at 24.
      const RECT* rc = reinterpret_cast<const RECT*>(reinterpret_cast<const char*>(lp) + 40);
      const ULONG_PTR data = *reinterpret_cast<const ULONG_PTR*>(reinterpret_cast<const char*>(lp) + 56);
      r->events.push_back("WM_DRAWITEM type " + std::to_string(di[0]) + " item " + std::to_string(di[2]) + " state " +
                          std::to_string(di[4]) + " height " + std::to_string(rc->bottom - rc->top) + " data " +
                          std::to_string(data));
      return TRUE;
    }
    case WM_COMMAND:
      if (HIWORD(wp) == 0x0300 /* EN_CHANGE */) r->events.push_back("EN_CHANGE");
      return 0;
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

struct ClassRegistration {
  ClassRegistration() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = parent_proc;
    wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
    wc.lpszClassName = u"CcTestParent";
    RegisterClassExW(&wc);
  }
};

}  // namespace

HWND make_parent(int w, int h) {
  // A function-local static, so the class is registered once, before the first window that needs
  // it.
  static ClassRegistration reg;
  return CreateWindowExW(0, u"CcTestParent", u"Parent", WS_POPUP | WS_VISIBLE, 20, 20, w, h, nullptr, nullptr, nullptr,
                         nullptr);
}

// For a child window the menu parameter carries the control's id, the one GetDlgItem looks up.
HWND make_child(HWND parent, const char16_t* cls, DWORD style, int x, int y, int w, int h, int id, const char16_t* text) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

}  // namespace cctest
