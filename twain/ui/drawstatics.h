// Labels of the scan window drawn over painted backgrounds: CStaticTrans has the parent paint its
// background under it at every paint, its black text over that, and can show a tooltip; CStaticWithBkgBMP draws a bitmap
// of the module's own resources stretched over itself with its text centred on it.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

class CStaticTrans : public CStatic {
 public:
  CStaticTrans() = default;
  ~CStaticTrans() override;
  // The first call makes the tooltip (tips up to 300 pixels wide); later calls replace its text.
  void SetToolTipText(const CString& text);
  CToolTipCtrl* GetToolTip() { return m_pToolTip; }

 protected:
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_crText = RGB(0, 0, 0);
  CToolTipCtrl* m_pToolTip = nullptr;
};

class CStaticWithBkgBMP : public CStatic {
 public:
  CStaticWithBkgBMP() = default;
  ~CStaticWithBkgBMP() override;
  // Loads the bitmap from the module's own resources, in place of the previous one, and has the
  // parent paint the place anew.
  void SetBackgroundBitmap(UINT id);

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  HBITMAP m_hBitmap = nullptr;
};

// Draws a bitmap stretched over a rectangle of dc (nothing without a bitmap): the painted
// backgrounds of the scan window's dialogs and labels.
void StretchBitmapOver(HDC dc, HBITMAP bitmap, const RECT& r);

// The tooltip of a control, made by the first call (true) with the control as its one tool and
// the text; later calls only replace the text (false).
bool SetControlTip(CToolTipCtrl*& tip, CWnd* control, const CString& text);
// Hands a mouse message of the control on to its tooltip, when it has one.
void RelayToTip(CToolTipCtrl* tip, HWND control, UINT message, UINT flags, CPoint point);
void DestroyTip(CToolTipCtrl*& tip);
