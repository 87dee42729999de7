// CNumberEdit: an edit for a whole or decimal number within a range. Typed characters are
// filtered by the mode; what is pasted is checked only when the value is committed, on leaving
// the edit or on Enter. A refused entry shows the error dialog and the last accepted value
// again; an accepted, changed value is sent to the parent as WM_DS_EDITCOMMIT.
#pragma once

#include <afxwin.h>

#include <string>

// Sent (not posted) to the parent when a changed, valid value was accepted; wParam is the
// edit's window handle, lParam 0.
#define WM_DS_EDITCOMMIT 0x481

class CNumberEdit : public CEdit {
 public:
  enum Mode {
    kAnything = 0,   // no check
    kUnsigned = 1,   // a whole number, not negative
    kSigned = 2,     // a whole number
    kTenths = 3,     // one decimal, stored in tenths
    kHundredths = 4  // two decimals, stored in hundredths
  };

  void SetMode(int mode) { m_nMode = mode; }
  void SetRange(int minimum, int maximum) {
    m_nMin = minimum;
    m_nMax = maximum;
  }
  // Shows the value (in the stored unit) and remembers it as accepted; a value outside the
  // range leaves the last accepted value shown.
  void SetValue(int value);
  // The last accepted text, with "." as its decimal point whatever the language shows.
  const std::u16string& GetAcceptedText() const { return m_strLast; }
  // The last accepted value in the stored unit (tenths or hundredths for the decimal modes), read
  // as the commit check reads it.
  int GetAcceptedValue() const { return ValueOf(m_strLast); }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void CheckCommit();
  int ValueOf(const std::u16string& text) const;
  void Refuse();
  void ShowText(const std::u16string& text);

  int m_nMode = kAnything;
  int m_nMin = 0;
  int m_nMax = 0;
  std::u16string m_strLast;
};
