// The underlined link of the status pop-up: a static whose text, when clicked, is handed to the
// shell to open. The hand cursor shows only over the text itself.
#pragma once

#include <afxwin.h>

class CHyperlinkStatic : public CStatic {
 public:
  CHyperlinkStatic();
  ~CHyperlinkStatic() override;

  // The text shown and the target opened; setting either measures the text again.
  void SetLinkText(LPCWSTR text);
  void SetLinkTarget(LPCWSTR target);
  const CString& GetLinkText() const { return m_strText; }
  const CString& GetLinkTarget() const { return m_strTarget; }

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // Measures the text in the link font once the font exists; true when the size is known.
  bool MeasureText();
  bool OverText(CPoint point) const;

  CString m_strText;
  CString m_strTarget;
  HFONT m_hLinkFont = nullptr;
  CSize m_textSize;
  bool m_bFontCreated = false;
  bool m_bSizeKnown = false;
  bool m_bTracked = false;
  HCURSOR m_hHand = nullptr;
  HCURSOR m_hArrow = nullptr;
};
