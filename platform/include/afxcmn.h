// The class library's wrappers of the common controls.
#pragma once

#include <afxwin.h>

#ifndef HDM_GETITEMCOUNT
// The fallback applies only when the platform's header lacks the message;
// CHeaderCtrl::GetItemCount does not compile without one of the two.
#define HDM_GETITEMCOUNT 0x1200
#endif

// Each method is one trackbar message. The const getters call ::SendMessageW directly because
// CWnd::SendMessage is not a const member; the other wrappers below do the same.
class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  // The window name is null because a trackbar shows no text of its own. The common controls must
  // have registered the class before this is called, or creation fails.
  BOOL Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
    return CWnd::Create(TRACKBAR_CLASSW, nullptr, style, rect, pParent, nID);
  }
  int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETPOS, 0, 0)); }
  void SetPos(int n) { SendMessage(TBM_SETPOS, TRUE, n); }
  int GetRangeMin() const { return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETRANGEMIN, 0, 0)); }
  int GetRangeMax() const { return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETRANGEMAX, 0, 0)); }
  void GetRange(int& lo, int& hi) const { lo = GetRangeMin(); hi = GetRangeMax(); }
  // Both ends travel as 16-bit halves of one LPARAM, so this suits ends that fit in a word; wider
  // ranges go through SetRangeMin and SetRangeMax, which send a full value each.
  void SetRange(int lo, int hi, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGE, bRedraw, MAKELPARAM(lo, hi)); }
  void SetRangeMin(int lo, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMIN, bRedraw, lo); }
  void SetRangeMax(int hi, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMAX, bRedraw, hi); }
  // The frequency takes effect only on a trackbar made with TBS_AUTOTICKS; without that style
  // ticks are placed one by one with SetTic.
  void SetTicFreq(int n) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(n)); }
  BOOL SetTic(int n) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, n)); }
  void ClearTics(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARTICS, bRedraw); }
  int SetPageSize(int n) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, n)); }
  int SetLineSize(int n) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, n)); }
  void GetChannelRect(LPRECT r) const { ::SendMessageW(m_hWnd, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(r)); }
  void GetThumbRect(LPRECT r) const { ::SendMessageW(m_hWnd, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(r)); }
};

class CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  BOOL Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
    return CWnd::Create(UPDOWN_CLASSW, nullptr, style, rect, pParent, nID);
  }
  // The lParam of 0 declines the control's error flag, so a failed read cannot be told from a real
  // position here.
  int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, UDM_GETPOS32, 0, 0)); }
  int SetPos(int n) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, n)); }
  // UDM_SETRANGE wants the upper end in the low word, the reverse of the slider and progress
  // messages. SetRange(1, 10) sends 0x0001000A, while CProgressCtrl::SetRange(1, 10) sends
  // 0x000A0001. Swapping the arguments would reverse the direction of the arrows.
  void SetRange(short lo, short hi) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(hi, lo)); }
  void SetRange32(int lo, int hi) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lo), hi); }
  // The control writes straight into lo and hi through their addresses, so the call has to be a
  // synchronous send.
  void GetRange32(int& lo, int& hi) const {
    ::SendMessageW(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  }
  // A null pWnd becomes a null handle through AfxSafeHwnd. The answer is the former buddy, wrapped
  // by FromHandle, so the pointer may be a temporary wrapper and is not for keeping.
  CWnd* SetBuddy(CWnd* pWnd) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(AfxSafeHwnd(pWnd)))));
  }
  CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(::SendMessageW(m_hWnd, UDM_GETBUDDY, 0, 0))); }
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  BOOL Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
    return CWnd::Create(PROGRESS_CLASSW, nullptr, style, rect, pParent, nID);
  }
  // Takes 16-bit ends, low end in the low word; SetRange32 carries full integers.
  void SetRange(short lo, short hi) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lo, hi)); }
  void SetRange32(int lo, int hi) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lo), hi); }
  int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }
  // Returns the position before the change, as do OffsetPos and StepIt.
  int SetPos(int n) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(n))); }
  int OffsetPos(int n) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(n))); }
  // Sets the increment that StepIt later applies, and returns the previous increment. StepIt wraps
  // to the low end when it passes the high one.
  int SetStep(int n) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(n))); }
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

// It has no Create of its own: a list view in report view makes its header itself, and
// CListCtrl::GetHeaderCtrl gives access to it.
class CHeaderCtrl : public CWnd {
  DECLARE_DYNAMIC(CHeaderCtrl)
 public:
  int GetItemCount() const { return static_cast<int>(::SendMessageW(m_hWnd, HDM_GETITEMCOUNT, 0, 0)); }
};

class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  BOOL Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
    return CWnd::Create(WC_LISTVIEWW, nullptr, style, rect, pParent, nID);
  }
  int GetItemCount() const { return static_cast<int>(::SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }
  int InsertColumn(int nCol, LPCWSTR heading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
  BOOL DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol))); }
  int GetColumnWidth(int nCol) const {
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol), 0));
  }
  // The width goes in the low word, so the special value LVSCW_AUTOSIZE (-1) is sent as
  // 0x0000FFFF, the same packing as the platform's ListView_SetColumnWidth macro.
  BOOL SetColumnWidth(int nCol, int cx) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
  }
  int InsertItem(int nItem, LPCWSTR text);
  // Returns the index the item really got, which in a sorted list can differ from item->iItem, or
  // -1 on failure. Use the returned index for later calls on the item.
  int InsertItem(const LVITEMW* item) {
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItemText(int nItem, int nSubItem, LPCWSTR text);
  CString GetItemText(int nItem, int nSubItem) const;
  BOOL SetItemData(int nItem, DWORD_PTR data);
  DWORD_PTR GetItemData(int nItem) const;
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  // Only the state bits named in nMask come back, so a mask of 0 gives 0.
  UINT GetItemState(int nItem, UINT nMask) const {
    return static_cast<UINT>(::SendMessageW(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), nMask));
  }
  // Later items move down by one index, so a loop that deletes several items runs from the highest
  // index to the lowest.
  BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  // The search starts after nItem: pass -1 to begin at the top, then the last result to go on,
  // until -1 comes back.
  int GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), nFlags));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(::SendMessageW(m_hWnd, LVM_GETSELECTEDCOUNT, 0, 0)); }
  // The mask in wParam is 0, which makes the control replace the whole extended style. To add one
  // flag, pass GetExtendedStyle() combined with it. The previous style is returned.
  DWORD SetExtendedStyle(DWORD dwNewStyle) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
  }
  DWORD GetExtendedStyle() const {
    return static_cast<DWORD>(::SendMessageW(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  }
  BOOL GetItemRect(int nItem, LPRECT r, UINT nCode) const;
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK));
  }
  BOOL SetBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
  BOOL SetTextColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(c))); }
  BOOL SetTextBkColor(COLORREF c) {
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(c)));
  }
  CHeaderCtrl* GetHeaderCtrl() const;
  // Owner drawn (LVS_OWNERDRAWFIXED): called for the WM_DRAWITEM the parent reflects.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  BOOL AddTool(CWnd* pWnd, LPCWSTR text, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
  void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, bActivate); }
  // The control reads the mouse message to time its tips; this is needed for tools whose windows
  // it does not subclass itself.
  void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
  // Setting a width also lets the tip break into several lines; -1 allows any width on one line.
  // The previous maximum is returned.
  int SetMaxTipWidth(int iWidth) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
  void UpdateTipText(LPCWSTR text, CWnd* pWnd, UINT_PTR nIDTool = 0);
  void UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool = 0);
  int GetToolCount() const { return static_cast<int>(::SendMessageW(m_hWnd, TTM_GETTOOLCOUNT, 0, 0)); }
  // TTDT_AUTOMATIC makes the control derive its initial, reshow and display times from this one
  // value in milliseconds.
  void SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(nDelay)); }

 private:
  void FillInToolInfo(TOOLINFOW& ti, CWnd* pWnd, UINT_PTR nIDTool) const;
};
