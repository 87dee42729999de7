// CxSkinButton: a push button, check box or radio button drawn from bitmaps of the current
// resource module: normal, down, over (the mouse hovers), focus and disabled pictures, drawn once
// at their own size, stretched or tiled, and optionally a mask whose non-white pixels shape the
// button (it is hit and drawn only there). The kind is taken from the control's style when it is
// subclassed; the button is then owner drawn. It is worked with the mouse only: keys do nothing.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

// Posted by a skinned radio button that became checked to the other controls of its group, which
// clear their own check; no parameters.
#define WM_DS_GROUPUNCHECK 0x500

class CxSkinButton : public CButton {
 public:
  enum DrawMode { kOwnSize = 0, kStretch = 1, kTile = 2 };
  enum Kind { kPush, kCheckBox, kRadio };

  CxSkinButton();
  ~CxSkinButton() override;

  // Bitmap resource ids, 0 for none. Without a disabled picture the normal one serves. Draw
  // modes outside 0..2 are taken to the nearest; a negative margin is 0. With a mask the button
  // is shaped by the mask's non-white pixels and, drawn at its own size, takes the mask's size.
  void SetSkin(UINT normal, UINT down, UINT over, UINT disabled, UINT focus, UINT mask, short drawMode, short border,
               short margin);
  // The first call makes the tooltip; later calls replace its text.
  void SetToolTipText(const CString& text);
  // Drawn as pressed whatever its state, while set.
  void SetDownLook(BOOL down);
  void SetTextColor(COLORREF colour) { m_crText = colour; }

  Kind GetKind() const { return m_kind; }
  bool IsOver() const { return m_bOver; }
  bool IsChecked() const { return m_bChecked; }
  CToolTipCtrl* GetToolTip() { return m_pToolTip; }

  BOOL PreTranslateMessage(MSG* pMsg) override;
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGroupUncheck(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  bool CursorOver() const;
  void DrawBitmap(HDC dc, HBITMAP bitmap, const RECT& r) const;
  void ReleaseBitmaps();

  enum { kNormal, kDown, kOver, kFocus, kDisabled, kMask, kBitmaps };
  HBITMAP m_bitmaps[kBitmaps] = {};
  short m_nDrawMode = kStretch;
  short m_nBorder = 0;
  short m_nFocusMargin = 0;
  COLORREF m_crText;
  Kind m_kind = kPush;
  bool m_bChecked = false;
  bool m_bOver = false;
  bool m_bButtonDown = false;
  bool m_bDownLook = false;
  CToolTipCtrl* m_pToolTip = nullptr;
};

// Skins a push button of a dialog as every text button of the scan window: normal, down, over
// and disabled pictures of the language library, stretched, without focus picture, mask or border.
void SkinTextButton(CxSkinButton& button, CWnd* dialog, int id);

// Builds the region of a mask's non-white pixels: for each row, from the bottom one up, every
// run of other pixels is a rectangle one pixel high. Null for a bitmap that cannot be read.
HRGN RegionFromMask(HBITMAP mask);

// Puts an image into dc's area through a monochrome mask, the classic way: area XOR image, AND
// mask, XOR image leaves the image where the mask is black and what lay beneath where it is white.
void CombineThroughMask(HDC dc, const RECT& area, HDC image, HDC mask);
