// The status monitor's small boxes: the about box and the device-information box. Like every
// status dialog they are skinned: bitmap 139 of the language library stretched over the client
// area, transparent black texts, picture buttons, and the body reported as caption so that the
// box is dragged by any point that is not a control.
#pragma once

#include <afxwin.h>

#include "picturebutton.h"

// The handlers every skinned status dialog shares (the monitor's window uses the hit test).
class CStatusSkinDlg : public CDialog {
 public:
  CStatusSkinDlg(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

  // HTCAPTION for a point of the window's client area, else the window's default answer.
  static LRESULT HitTestBody(CWnd* wnd, CPoint screen, LRESULT defaultHit);
  // A bitmap of the resource module (the boxes' 139 unless told) stretched over the client area.
  static void EraseWithSkin(CWnd* wnd, CDC* dc, UINT bitmapId = 139);

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  // The close command of the boxes' picture buttons: lets go of the control brush and ends the
  // dialog with OK.
  afx_msg void OnCloseCommand();
  DECLARE_MESSAGE_MAP()

  HBRUSH m_hCtlBrush = nullptr;  // the brush behind the texts (the stock NULL_BRUSH)
};

class CAboutDlg : public CStatusSkinDlg {
 public:
  CAboutDlg() : CStatusSkinDlg(104, nullptr) {}
  BOOL OnInitDialog() override;

  CPictureButton m_btnOk;     // 1004
  CPictureButton m_btnClose;  // 1128

 protected:
  DECLARE_MESSAGE_MAP()
};

class CMsgDlg : public CStatusSkinDlg {
 public:
  // deviceInfoBox: the text the monitor prepared; read when the box starts.
  explicit CMsgDlg(const WCHAR* deviceInfoBox) : CStatusSkinDlg(159, nullptr), m_pDeviceInfoBox(deviceInfoBox) {}
  BOOL OnInitDialog() override;

  CPictureButton m_btnOk;     // 1130
  CPictureButton m_btnClose;  // 1131

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  const WCHAR* m_pDeviceInfoBox;
};
