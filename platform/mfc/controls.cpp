// The standard and common controls' wrappers; owner-drawn controls draw themselves from the
// WM_DRAWITEM their parent reflects.
#include <afxcmn.h>

#include "afximpl.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {
// WM_DRAWITEM reflected to an owner-drawn control goes to its DrawItem; the rest as for any window.
template <class Control>
BOOL draw_or_reflect(Control* c, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM) {
    c->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *pResult = TRUE;
    return TRUE;
  }
  return c->ReflectChildNotify(message, wParam, lParam, pResult);
}
}  // namespace

BOOL CStatic::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
  return CWnd::Create(u"STATIC", text, style, rect, pParent, nID);
}
void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return draw_or_reflect(this, message, wParam, lParam, pResult);
}

BOOL CButton::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
  return CWnd::Create(u"BUTTON", text, style, rect, pParent, nID);
}
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return draw_or_reflect(this, message, wParam, lParam, pResult);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
  return CWnd::Create(u"EDIT", nullptr, style, rect, pParent, nID);
}
void CEdit::GetSel(int& start, int& end) const {
  DWORD s = 0, e = 0;
  ::SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
  return CWnd::Create(u"COMBOBOX", nullptr, style, rect, pParent, nID);
}
void CComboBox::GetLBText(int i, CString& s) const {
  s.Empty();
  const int n = GetLBTextLen(i);
  if (n < 0) return;
  LPWSTR p = s.GetBufferSetLength(n + 1);
  const LRESULT got = ::SendMessageW(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(p));
  s.ReleaseBuffer(got < 0 ? 0 : static_cast<int>(got));
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID) {
  return CWnd::Create(u"SCROLLBAR", nullptr, style, rect, pParent, nID);
}

// ---- list view ----------------------------------------------------------------------------------

int CListCtrl::InsertColumn(int nCol, LPCWSTR heading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMNW col{};
  col.mask = LVCF_FMT | LVCF_TEXT;
  col.fmt = nFormat;
  col.pszText = const_cast<LPWSTR>(heading);
  if (nWidth != -1) {
    col.mask |= LVCF_WIDTH;
    col.cx = nWidth;
  }
  if (nSubItem != -1) {
    col.mask |= LVCF_SUBITEM;
    col.iSubItem = nSubItem;
  }
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&col)));
}

int CListCtrl::InsertItem(int nItem, LPCWSTR text) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = nItem;
  item.pszText = const_cast<LPWSTR>(text);
  return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR text) {
  LVITEMW item{};
  item.iSubItem = nSubItem;
  item.pszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // Grows the buffer until the text fits (the answer is the characters copied).
  for (int size = 128; size <= (1 << 20); size *= 2) {
    CString s;
    LVITEMW item{};
    item.iSubItem = nSubItem;
    item.cchTextMax = size;
    item.pszText = s.GetBufferSetLength(size);
    const int n = static_cast<int>(
        ::SendMessageW(m_hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
    if (n < size - 1) {
      s.ReleaseBuffer(n < 0 ? 0 : n);
      return s;
    }
  }
  return CString();
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR data) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  item.lParam = static_cast<LPARAM>(data);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  ::SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return static_cast<DWORD_PTR>(item.lParam);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEMW item{};
  item.state = nState;
  item.stateMask = nMask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT r, UINT nCode) const {
  r->left = static_cast<LONG>(nCode);
  return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(r)));
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  HWND h = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0));
  if (!h) return nullptr;
  CWnd* w = CWnd::FromHandle(h);
  return w && w->IsKindOf(RUNTIME_CLASS(CHeaderCtrl)) ? static_cast<CHeaderCtrl*>(w) : nullptr;
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return draw_or_reflect(this, message, wParam, lParam, pResult);
}

// ---- tooltips -----------------------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, AfxSafeHwnd(pParentWnd), nullptr);
}

void CToolTipCtrl::FillInToolInfo(TOOLINFOW& ti, CWnd* pWnd, UINT_PTR nIDTool) const {
  ti = TOOLINFOW{};
  ti.cbSize = sizeof ti;
  HWND h = AfxSafeHwnd(pWnd);
  if (nIDTool == 0) {
    ti.hwnd = ::GetParent(h);
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(h);
  } else {
    ti.hwnd = h;
    ti.uId = nIDTool;
  }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCWSTR text, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  TOOLINFOW ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  if (lpRectTool) ti.rect = *lpRectTool;
  if (!(ti.uFlags & TTF_IDISHWND) || lpRectTool == nullptr) ti.uFlags |= TTF_SUBCLASS;
  ti.hinst = nullptr;
  ti.lpszText = const_cast<LPWSTR>(text ? text : LPSTR_TEXTCALLBACKW);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  CString text;
  text.LoadString(nIDText);
  return AddTool(pWnd, text, lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  TOOLINFOW ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCWSTR text, CWnd* pWnd, UINT_PTR nIDTool) {
  TOOLINFOW ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  ti.lpszText = const_cast<LPWSTR>(text ? text : LPSTR_TEXTCALLBACKW);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool) {
  CString text;
  text.LoadString(nIDText);
  UpdateTipText(text, pWnd, nIDTool);
}

BOOL CWnd::EnableToolTips(BOOL) {
  // Tools are added to a CToolTipCtrl by the window that shows them; nothing is kept here.
  return TRUE;
}
