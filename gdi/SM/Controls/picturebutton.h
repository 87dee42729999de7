// The bitmap button of every status dialog: owner drawn with one bitmap per state (normal,
// pressed, hover, and the normal one also when selected or disabled) from the current resource
// module, with the bitmap's top-left colour showing what lies beneath.
#pragma once

#include <afxwin.h>

class CPictureButton : public CButton {
 public:
  CPictureButton() = default;
  ~CPictureButton() override;

  // The bitmaps by resource id; the button takes the normal bitmap's size.
  void SetBitmaps(UINT normalId, UINT pressedId, UINT hoverId);

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  // Drawing with a transparent colour: on from construction; colour 0 means the bitmap's
  // top-left pixel.
  void SetTransparency(bool on, COLORREF colour = 0) {
    m_bTransparent = on;
    m_crTransparent = colour;
  }

  bool IsHover() const { return m_bHover; }
  bool IsPressed() const { return m_bPressed; }
  bool IsSelected() const { return m_bSelected; }
  // The resource id drawn last (0 before the first drawing or without bitmaps).
  UINT DrawnBitmapId() const { return m_nDrawnId; }

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnMouseHover(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  UINT ChooseBitmap() const;
  void DrawTransparent(HDC target, HBITMAP bitmap, int width, int height) const;

  UINT m_nNormalId = 0, m_nPressedId = 0, m_nHoverId = 0, m_nSelectedId = 0, m_nDisabledId = 0;
  bool m_bHasBitmaps = false;
  HBITMAP m_hBitmap = nullptr;
  UINT m_nDrawnId = 0;
  bool m_bHover = false, m_bTracking = false, m_bPressed = false, m_bSelected = false, m_bDisabled = false;
  bool m_bTransparent = true;
  COLORREF m_crTransparent = 0;
};
