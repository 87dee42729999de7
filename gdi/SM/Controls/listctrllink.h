// The status monitor's printer list: an owner-drawn report list whose first column is a link on
// the rows that ask for one. A click on the link, or Enter or Space on its focused row, tells the
// parent with WM_SM_LINK_CLICK (the row in wParam).
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#define WM_SM_LINK_CLICK (WM_USER + 0x65)

// The record a row's item data points to, owned by the list's parent. The list reads the link
// flag and keeps the link rectangle (the part of the first column that reacts to the mouse) in it.
struct LinkRowData {
  WCHAR printerName[260];
  WCHAR statusText[64];
  WCHAR port[128];
  INT32 linkFlag;  // not 0: the first column is a link
  INT32 portType;
  RECT linkRect;   // valid once the row was drawn
};

class CListCtrlLink : public CListCtrl {
 public:
  CListCtrlLink() = default;

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // Tells the parent to open the row's link: only a row of the list whose record asks for one.
  void OpenLink(int row);

  bool WasClicked() const { return m_bClicked; }
  int ClickedRow() const { return m_nClickedRow; }

 protected:
  afx_msg void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  // The row's record, or NULL for a row outside the list or without one.
  LinkRowData* RowData(int row) const;
  bool OnLink(int row, CPoint point) const;
  int ColumnCount() const;

  bool m_bInClick = false;
  bool m_bClicked = false;
  int m_nClickedRow = -1;
};
