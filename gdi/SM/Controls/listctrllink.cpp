#include "listctrllink.h"

#include <cstdlib>

BEGIN_MESSAGE_MAP(CListCtrlLink, CListCtrl)
  ON_WM_MEASUREITEM_REFLECT()
  ON_MESSAGE(WM_SETFONT, OnSetFont)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

LinkRowData* CListCtrlLink::RowData(int row) const {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return reinterpret_cast<LinkRowData*>(GetItemData(row));
}

bool CListCtrlLink::OnLink(int row, CPoint point) const {
  const LinkRowData* data = RowData(row);
  return data && data->linkFlag && point.x > data->linkRect.left && point.x < data->linkRect.right;
}

void CListCtrlLink::OpenLink(int row) {
  const LinkRowData* data = RowData(row);
  if (!data || !data->linkFlag) return;
  if (HWND parent = ::GetParent(m_hWnd)) ::SendMessageW(parent, WM_SM_LINK_CLICK, static_cast<WPARAM>(row), 0);
}

void CListCtrlLink::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  if (!font || !GetObjectW(font, sizeof lf, &lf)) return;
  mis->itemHeight = static_cast<UINT>(std::abs(lf.lfHeight) + 4);
}

LRESULT CListCtrlLink::OnSetFont(WPARAM, LPARAM) {
  const LRESULT result = Default();
  // The list measures its rows again when it hears that its place changed.
  CRect r;
  GetWindowRect(&r);
  WINDOWPOS wp{};
  wp.hwnd = m_hWnd;
  wp.cx = r.Width();
  wp.cy = r.Height();
  wp.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return result;
}

void CListCtrlLink::OnMouseMove(UINT, CPoint point) {
  LVHITTESTINFO hit{};
  hit.pt = point;
  const int row = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (row >= 0 && OnLink(row, point)) SetCursor(LoadCursorW(nullptr, IDC_HAND));
}

void CListCtrlLink::OnLButtonDown(UINT, CPoint point) {
  if (m_bInClick) return;
  m_bInClick = true;
  SetFocus();
  LVHITTESTINFO hit{};
  hit.pt = point;
  const int row = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (row < 0) {
    SetItemState(-1, 0, LVIS_FOCUSED);
  } else {
    SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
    if (OnLink(row, point)) {
      m_bClicked = true;
      m_nClickedRow = row;
      OpenLink(row);
    }
  }
  m_bInClick = false;
}

BOOL CListCtrlLink::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd && (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE)) {
    const int row = GetNextItem(-1, LVNI_FOCUSED);
    if (row >= 0) OpenLink(row);
  }
  return CListCtrl::PreTranslateMessage(msg);
}

int CListCtrlLink::ColumnCount() const {
  if (HWND header = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0)))
    return static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  // A list without a header window of its own: the columns answer one by one.
  int n = 0;
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  while (::SendMessageW(m_hWnd, LVM_GETCOLUMNW, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&column))) ++n;
  return n;
}

namespace {

void DrawCell(HDC dc, const CString& text, RECT r) {
  DrawTextExW(dc, const_cast<LPWSTR>(static_cast<LPCWSTR>(text)), text.GetLength(), &r,
              DT_END_ELLIPSIS | DT_NOPREFIX, nullptr);
}

}  // namespace

void CListCtrlLink::DrawItem(LPDRAWITEMSTRUCT dis) {
  const int row = static_cast<int>(dis->itemID);
  LinkRowData* data = RowData(row);
  HDC dc = dis->hDC;
  const int columns = ColumnCount();
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  const int mode = SetBkMode(dc, TRANSPARENT);
  for (int col = 0; col < columns; ++col) {
    RECT r{LVIR_BOUNDS, col, 0, 0};
    if (!SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r))) continue;
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const CString text = GetItemText(row, col);
    if (col >= 2) {
      SIZE size{};
      GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
      if (size.cx <= r.right - r.left) DrawCell(dc, text, r);
    } else if (col == 1) {
      if (data && data->linkRect.right > r.left) data->linkRect.right = r.left;
      if (!IsRectEmpty(&r)) DrawCell(dc, text, r);
    } else {
      if (IsRectEmpty(&r)) continue;
      if (data && data->linkFlag) {
        LOGFONTW lf{};
        HFONT link = nullptr;
        if (font && GetObjectW(font, sizeof lf, &lf)) {
          lf.lfUnderline = TRUE;
          link = CreateFontIndirectW(&lf);
        }
        HGDIOBJ old = link ? SelectObject(dc, link) : nullptr;
        ::SetTextColor(dc, RGB(0, 0, 255));
        DrawCell(dc, text, r);
        ::SetTextColor(dc, RGB(0, 0, 0));
        if (old) SelectObject(dc, old);
        if (link) DeleteObject(link);
      } else {
        DrawCell(dc, text, r);
      }
      if (data) {
        data->linkRect = r;
        SIZE size{};
        GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
        if (size.cx < r.right - r.left) data->linkRect.right = r.left + size.cx;
        if (GetItemState(row, LVIS_FOCUSED) & LVIS_FOCUSED) DrawFocusRect(dc, &data->linkRect);
      }
    }
  }
  SetBkMode(dc, mode);
}
