// Controls drawn over the painted backgrounds of the scan window's dialogs: a group frame or a
// caption whose background shows through (Trans_GroupBox), and a check box or radio button on a
// background colour its owner chooses (CTransCheckBox), and a slider whose channel stands on the
// parent's painted background (CTransparentSlider).
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

class Trans_GroupBox : public CStatic {
 public:
  enum { kFrame = 0, kCaptionOnly = 1 };
  // 0: a frame around the control with the caption in its top edge; 1: the caption alone.
  void SetStyle(int style);
  int GetStyle() const { return m_nStyle; }

 protected:
  afx_msg void OnPaint();
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()

 private:
  int m_nStyle = kFrame;
};

class CTransCheckBox : public CButton {
 public:
  CTransCheckBox() = default;
  ~CTransCheckBox() override;
  void SetBkColor(COLORREF colour);
  COLORREF GetBkColor() const { return m_crBack; }

 protected:
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_crBack = RGB(0xF5, 0xF5, 0xF5);
  HBRUSH m_hBrush = nullptr;  // of m_crBack, made once per colour
  COLORREF m_crBrush = 0;
};

class CTransparentSlider : public CSliderCtrl {
 public:
  CTransparentSlider() = default;
  ~CTransparentSlider() override;
  // Whether the picture of the parent's background under the slider has been taken.
  bool HasSnapshot() const { return m_hSnapshot != nullptr; }

 protected:
  afx_msg void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 private:
  void TakeSnapshot(HDC like);
  void DrawChannel(HDC dc, const RECT& channel);

  // What the parent paints under the slider, taken at the first paint of the channel and kept.
  HDC m_hSnapshotDC = nullptr;
  HBITMAP m_hSnapshot = nullptr;
  HGDIOBJ m_hOldSnapshot = nullptr;
};
