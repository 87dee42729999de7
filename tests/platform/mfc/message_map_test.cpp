// Message maps: each entry cracks its message into the documented handler arguments and gives
// the sender the documented result; a class's map chains to its base's, and an entry of the
// derived map wins over the base's for the same message.
#include <afxwin.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "window_class.h"

namespace {

std::string fmt(const char* f, long long a = 0, long long b = 0, long long c = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

const HBRUSH kBrush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(0x5150));
const HCURSOR kDragIcon = reinterpret_cast<HCURSOR>(static_cast<INT_PTR>(0x7770));

class MapBase : public CWnd {
 public:
  std::vector<std::string> log;

 protected:
  afx_msg void OnKeyUp(UINT c, UINT r, UINT f) { log.push_back(fmt("base KEYUP %lld %lld %lld", c, r, f)); }
  afx_msg void OnTimer(UINT_PTR id) { log.push_back(fmt("base TIMER %lld", static_cast<long long>(id))); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MapBase, CWnd)
  ON_WM_KEYUP()
  ON_WM_TIMER()
END_MESSAGE_MAP()

class MapWnd : public MapBase {
 public:
  HWND other = nullptr;  // the window the handlers expect as the "other" one

 protected:
  std::string who(CWnd* w) const { return !w ? "null" : w->m_hWnd == other ? "other" : w->m_hWnd == m_hWnd ? "self" : "?"; }
  void mouse(const char* what, UINT f, CPoint p) { log.push_back(fmt(what, f, p.x, p.y)); }

  afx_msg BOOL OnNcCreate(LPCREATESTRUCTW cs) {
    log.push_back("NCCREATE");
    return CWnd::OnNcCreate(cs);
  }
  afx_msg int OnCreate(LPCREATESTRUCTW cs) {
    log.push_back(std::string("CREATE ") + (cs && cs->lpszName && cs->lpszName[0] == u'M' ? "named" : "?"));
    return CWnd::OnCreate(cs);
  }
  afx_msg void OnDestroy() { log.push_back("DESTROY"); }
  afx_msg void OnClose() { log.push_back("CLOSE"); }
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    log.push_back(dc.m_hDC ? "PAINT dc" : "PAINT nodc");
  }
  afx_msg BOOL OnEraseBkgnd(CDC* pDC) {
    log.push_back(fmt("ERASEBKGND %lld", pDC != nullptr));
    return TRUE;
  }
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT n) {
    log.push_back(fmt("CTLCOLOR %lld ", n) + who(pWnd) + (pDC ? " dc" : " nodc"));
    return kBrush;
  }
  afx_msg void OnTimer(UINT_PTR id) { log.push_back(fmt("TIMER %lld", static_cast<long long>(id))); }
  afx_msg LRESULT OnNcHitTest(CPoint p) {
    log.push_back(fmt("NCHITTEST %lld,%lld", p.x, p.y));
    return HTCAPTION;
  }
  afx_msg HCURSOR OnQueryDragIcon() {
    log.push_back("QUERYDRAGICON");
    return kDragIcon;
  }
  afx_msg BOOL OnHelpInfo(HELPINFO* info) {
    log.push_back(fmt("HELPINFO %lld", info != nullptr));
    return TRUE;
  }
  afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* cds) {
    log.push_back("COPYDATA " + who(pWnd) + fmt(" %lld %lld", static_cast<long long>(cds->dwData), cds->cbData));
    return TRUE;
  }
  afx_msg void OnActivate(UINT state, CWnd* pOther, BOOL minimized) {
    log.push_back(fmt("ACTIVATE %lld ", state) + who(pOther) + fmt(" %lld", minimized));
  }
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT hit, UINT msg) {
    log.push_back("SETCURSOR " + who(pWnd) + fmt(" %lld %lld", hit, msg));
    return TRUE;
  }
  afx_msg void OnSetFocus(CWnd* pOld) { log.push_back("SETFOCUS " + who(pOld)); }
  afx_msg void OnKillFocus(CWnd* pNew) { log.push_back("KILLFOCUS " + who(pNew)); }
  afx_msg void OnMouseMove(UINT f, CPoint p) { mouse("MOUSEMOVE %lld %lld,%lld", f, p); }
  afx_msg void OnLButtonDown(UINT f, CPoint p) { mouse("LBUTTONDOWN %lld %lld,%lld", f, p); }
  afx_msg void OnLButtonUp(UINT f, CPoint p) { mouse("LBUTTONUP %lld %lld,%lld", f, p); }
  afx_msg void OnLButtonDblClk(UINT f, CPoint p) { mouse("LBUTTONDBLCLK %lld %lld,%lld", f, p); }
  afx_msg void OnRButtonDown(UINT f, CPoint p) { mouse("RBUTTONDOWN %lld %lld,%lld", f, p); }
  afx_msg void OnRButtonUp(UINT f, CPoint p) { mouse("RBUTTONUP %lld %lld,%lld", f, p); }
  afx_msg void OnRButtonDblClk(UINT f, CPoint p) { mouse("RBUTTONDBLCLK %lld %lld,%lld", f, p); }
  afx_msg void OnMButtonDown(UINT f, CPoint p) { mouse("MBUTTONDOWN %lld %lld,%lld", f, p); }
  afx_msg void OnMButtonUp(UINT f, CPoint p) { mouse("MBUTTONUP %lld %lld,%lld", f, p); }
  afx_msg void OnMButtonDblClk(UINT f, CPoint p) { mouse("MBUTTONDBLCLK %lld %lld,%lld", f, p); }
  afx_msg void OnMouseHover(UINT f, CPoint p) { mouse("MOUSEHOVER %lld %lld,%lld", f, p); }
  afx_msg void OnMouseLeave() { log.push_back("MOUSELEAVE"); }
  afx_msg void OnKeyDown(UINT c, UINT r, UINT f) { log.push_back(fmt("KEYDOWN %lld %lld %lld", c, r, f)); }
  afx_msg void OnChar(UINT c, UINT r, UINT f) { log.push_back(fmt("CHAR %lld %lld %lld", c, r, f)); }
  afx_msg void OnSysKeyDown(UINT c, UINT r, UINT f) { log.push_back(fmt("SYSKEYDOWN %lld %lld %lld", c, r, f)); }
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    log.push_back(fmt("HSCROLL %lld %lld ", code, pos) + who(reinterpret_cast<CWnd*>(bar)));
  }
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    log.push_back(fmt("VSCROLL %lld %lld ", code, pos) + who(reinterpret_cast<CWnd*>(bar)));
  }
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
    log.push_back(fmt("MEASUREITEM %lld %lld", id, mis->itemID));
    mis->itemHeight = 33;
  }
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis) { log.push_back(fmt("DRAWITEM %lld %lld", id, dis->itemID)); }
  afx_msg void OnSize(UINT type, int cx, int cy) { log.push_back(fmt("SIZE %lld %lld %lld", type, cx, cy)); }
  afx_msg void OnWindowPosChanged(WINDOWPOS* wp) { log.push_back(fmt("WINDOWPOSCHANGED %lld,%lld", wp->x, wp->y)); }
  afx_msg LRESULT OnAppMessage(WPARAM w, LPARAM l) {
    log.push_back(fmt("APP %lld %lld", static_cast<long long>(w), static_cast<long long>(l)));
    return static_cast<LRESULT>(w) + l;
  }
  afx_msg void OnMenuCommand() { log.push_back("COMMAND 40"); }
  afx_msg void OnClicked() { log.push_back("BN_CLICKED"); }
  afx_msg void OnSelChange() { log.push_back("CBN_SELCHANGE"); }
  afx_msg void OnEditChange() { log.push_back("CBN_EDITCHANGE"); }
  afx_msg void OnSelEndCancel() { log.push_back("CBN_SELENDCANCEL"); }
  afx_msg void OnEnChange() { log.push_back("EN_CHANGE"); }
  afx_msg void OnEnKillFocus() { log.push_back("EN_KILLFOCUS"); }
  afx_msg void OnStnClicked() { log.push_back("STN_CLICKED"); }
  afx_msg void OnNotifyClick(NMHDR* nm, LRESULT* result) {
    log.push_back(fmt("NOTIFY %lld %lld", static_cast<long long>(nm->idFrom), static_cast<int>(nm->code)));
    *result = 5;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MapWnd, MapBase)
  ON_WM_NCCREATE()
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
  ON_WM_NCHITTEST()
  ON_WM_QUERYDRAGICON()
  ON_WM_HELPINFO()
  ON_WM_COPYDATA()
  ON_WM_ACTIVATE()
  ON_WM_SETCURSOR()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_RBUTTONDBLCLK()
  ON_WM_MBUTTONDOWN()
  ON_WM_MBUTTONUP()
  ON_WM_MBUTTONDBLCLK()
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_SYSKEYDOWN()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MEASUREITEM()
  ON_WM_DRAWITEM()
  ON_WM_SIZE()
  ON_WM_WINDOWPOSCHANGED()
  ON_MESSAGE(WM_APP + 1, OnAppMessage)
  ON_COMMAND(40, OnMenuCommand)
  ON_BN_CLICKED(41, OnClicked)
  ON_CBN_SELCHANGE(42, OnSelChange)
  ON_CBN_EDITCHANGE(43, OnEditChange)
  ON_CBN_SELENDCANCEL(44, OnSelEndCancel)
  ON_EN_CHANGE(45, OnEnChange)
  ON_EN_KILLFOCUS(46, OnEnKillFocus)
  ON_STN_CLICKED(47, OnStnClicked)
  ON_NOTIFY(NM_CLICK, 50, OnNotifyClick)
END_MESSAGE_MAP()

LRESULT CALLBACK plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST(MessageMap, EveryEntryCracksItsMessageAndAnswersAsDocumented) {
  TestClass cls(u"MfcMapTest", plain_proc);
  MapWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, u"MfcMapTest", u"Map", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr));
  ASSERT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
  // Caught at creation: its own handlers see the window's first messages.
  ASSERT_GE(wnd.log.size(), 2u);
  EXPECT_EQ(wnd.log[0], "NCCREATE");
  EXPECT_EQ(wnd.log[1], "CREATE named");
  HWND other = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, wnd.m_hWnd, reinterpret_cast<HMENU>(41),
                               nullptr, nullptr);
  ASSERT_TRUE(other);
  wnd.other = other;
  const WPARAM ow = reinterpret_cast<WPARAM>(other);
  const LPARAM ol = reinterpret_cast<LPARAM>(other);
  HDC dc = CreateCompatibleDC(nullptr);
  const WPARAM dcw = reinterpret_cast<WPARAM>(dc);

  COPYDATASTRUCT cds{42, 3, const_cast<char*>("abc")};
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_BUTTON;
  mis.CtlID = 5;
  mis.itemID = 2;
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_MENU;  // not reflected to a control
  dis.CtlID = 5;
  dis.itemID = 3;
  WINDOWPOS pos{};
  pos.hwnd = wnd.m_hWnd;
  pos.x = 11;
  pos.y = 12;
  pos.flags = SWP_NOSIZE | SWP_NOZORDER;
  char help[64] = {};  // its contents are not looked at
  NMHDR nm{other, 50, static_cast<UINT>(NM_CLICK)};

  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    std::string expect;
    LRESULT result;
  };
  const Row rows[] = {
      {WM_CLOSE, 0, 0, "CLOSE", 0},
      {WM_ERASEBKGND, dcw, 0, "ERASEBKGND 1", TRUE},
      {WM_CTLCOLORSTATIC, dcw, ol, "CTLCOLOR 6 other dc", reinterpret_cast<LRESULT>(kBrush)},
      {WM_CTLCOLORBTN, dcw, ol, "CTLCOLOR 3 other dc", reinterpret_cast<LRESULT>(kBrush)},
      {WM_CTLCOLOREDIT, dcw, ol, "CTLCOLOR 1 other dc", reinterpret_cast<LRESULT>(kBrush)},
      {WM_TIMER, 7, 0, "TIMER 7", 0},  // the derived entry, not the base's
      {WM_KEYUP, VK_F2, MAKELPARAM(1, 0x3C), "base KEYUP 113 1 60", 0},  // from the base map
      {WM_NCHITTEST, 0, MAKELPARAM(-5, 300), "NCHITTEST -5,300", HTCAPTION},
      {WM_QUERYDRAGICON, 0, 0, "QUERYDRAGICON", reinterpret_cast<LRESULT>(kDragIcon)},
      {WM_HELP, 0, reinterpret_cast<LPARAM>(help), "HELPINFO 1", TRUE},
      {WM_COPYDATA, ow, reinterpret_cast<LPARAM>(&cds), "COPYDATA other 42 3", TRUE},
      {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), ol, "ACTIVATE 2 other 1", 0},
      {WM_SETCURSOR, ow, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), "SETCURSOR other 1 512", TRUE},
      {WM_SETFOCUS, ow, 0, "SETFOCUS other", 0},
      {WM_KILLFOCUS, 0, 0, "KILLFOCUS null", 0},
      {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, -20), "MOUSEMOVE 1 10,-20", 0},
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 2), "LBUTTONDOWN 1 1,2", 0},
      {WM_LBUTTONUP, 0, MAKELPARAM(3, 4), "LBUTTONUP 0 3,4", 0},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 6), "LBUTTONDBLCLK 1 5,6", 0},
      {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(7, 8), "RBUTTONDOWN 2 7,8", 0},
      {WM_RBUTTONUP, MK_SHIFT, MAKELPARAM(9, 10), "RBUTTONUP 4 9,10", 0},
      {WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(11, 12), "RBUTTONDBLCLK 2 11,12", 0},
      {WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(13, 14), "MBUTTONDOWN 16 13,14", 0},
      {WM_MBUTTONUP, MK_CONTROL, MAKELPARAM(15, 16), "MBUTTONUP 8 15,16", 0},
      {WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(17, 18), "MBUTTONDBLCLK 16 17,18", 0},
      {WM_MOUSEHOVER, 0, MAKELPARAM(19, 20), "MOUSEHOVER 0 19,20", 0},
      {WM_MOUSELEAVE, 0, 0, "MOUSELEAVE", 0},
      {WM_KEYDOWN, VK_F1, MAKELPARAM(3, 0x3B), "KEYDOWN 112 3 59", 0},
      {WM_CHAR, u'a', MAKELPARAM(1, 0x1E), "CHAR 97 1 30", 0},
      {WM_SYSKEYDOWN, VK_MENU, MAKELPARAM(1, 0x2038), "SYSKEYDOWN 18 1 8248", 0},
      {WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 77), 0, "HSCROLL 5 77 null", 0},
      {WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), ol, "VSCROLL 1 0 other", 0},
      {WM_MEASUREITEM, 5, reinterpret_cast<LPARAM>(&mis), "MEASUREITEM 5 2", 0},
      {WM_DRAWITEM, 5, reinterpret_cast<LPARAM>(&dis), "DRAWITEM 5 3", 0},
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200), "SIZE 0 300 200", 0},
      {WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos), "WINDOWPOSCHANGED 11,12", 0},
      {WM_APP + 1, 30, 12, "APP 30 12", 42},
      {WM_COMMAND, MAKEWPARAM(40, 0), 0, "COMMAND 40", 1},
      {WM_COMMAND, MAKEWPARAM(41, BN_CLICKED), ol, "BN_CLICKED", 1},
      {WM_COMMAND, MAKEWPARAM(42, CBN_SELCHANGE), ol, "CBN_SELCHANGE", 1},
      {WM_COMMAND, MAKEWPARAM(43, CBN_EDITCHANGE), ol, "CBN_EDITCHANGE", 1},
      {WM_COMMAND, MAKEWPARAM(44, CBN_SELENDCANCEL), ol, "CBN_SELENDCANCEL", 1},
      {WM_COMMAND, MAKEWPARAM(45, EN_CHANGE), ol, "EN_CHANGE", 1},
      {WM_COMMAND, MAKEWPARAM(46, EN_KILLFOCUS), ol, "EN_KILLFOCUS", 1},
      {WM_COMMAND, MAKEWPARAM(47, STN_CLICKED), ol, "STN_CLICKED", 1},
      {WM_NOTIFY, 50, reinterpret_cast<LPARAM>(&nm), "NOTIFY 50 -2", 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expect);
    wnd.log.clear();
    const LRESULT got = SendMessageW(wnd.m_hWnd, r.msg, r.w, r.l);
    ASSERT_EQ(wnd.log.size(), 1u);
    EXPECT_EQ(wnd.log[0], r.expect);
    EXPECT_EQ(got, r.result);
  }
  EXPECT_EQ(mis.itemHeight, 33u);

  // A command or notification without an entry is left to the window's own procedure.
  wnd.log.clear();
  EXPECT_EQ(SendMessageW(wnd.m_hWnd, WM_COMMAND, MAKEWPARAM(49, BN_CLICKED), ol), 0);
  NMHDR unmapped{other, 51, static_cast<UINT>(NM_CLICK)};
  EXPECT_EQ(SendMessageW(wnd.m_hWnd, WM_NOTIFY, 51, reinterpret_cast<LPARAM>(&unmapped)), 0);
  EXPECT_TRUE(wnd.log.empty());

  // WM_PAINT through the map with a paint DC.
  wnd.log.clear();
  InvalidateRect(wnd.m_hWnd, nullptr, FALSE);
  SendMessageW(wnd.m_hWnd, WM_PAINT, 0, 0);
  ASSERT_FALSE(wnd.log.empty());
  EXPECT_EQ(wnd.log[0], "PAINT dc");

  DeleteDC(dc);
  wnd.log.clear();
  EXPECT_TRUE(wnd.DestroyWindow());
  EXPECT_EQ(wnd.log, std::vector<std::string>{"DESTROY"});
  // Detached after its last message: the wrapper no longer names a window.
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  CWnd::DeleteTempMap();
}

}  // namespace
