// CDlg_WhiteSet: the four margins of punch-hole filling, in millimetres with one decimal. A
// margin outside 1.5..50 mm is never refused but brought to the nearer end; OK (or Enter) stores
// them in the record, Escape leaves the record as it was.
#pragma once

#include "msgdlg.h"
#include "uiparam.h"

#include <commctrl.h>

#include <string>

class CDlg_WhiteSet : public CScanDialog {
 public:
  CDlg_WhiteSet(NewUIParameter& record, CWnd* pParent = nullptr);

  // A margin's text read in tenths of a millimetre, cut after the first decimal and brought
  // into 15..500; "." or the interface's decimal separator mark the decimals.
  static int ReadMargin(const std::u16string& text);
  // "2.5" for 25, with the interface's decimal separator ("2,5" in French), as it is read.
  static std::u16string FormatMargin(int tenths);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnReset();
  // Per margin (0 left, 1 right, 2 top, 3 bottom).
  template <int row>
  void OnEditKillFocus() {
    LeaveEdit(row);
  }
  template <int row>
  void OnSpinDelta(NMHDR* pNotify, LRESULT* pResult) {
    SpinDelta(row, pNotify, pResult);
  }
  DECLARE_MESSAGE_MAP()

 private:
  void LeaveEdit(int row);
  void SpinDelta(int row, NMHDR* pNotify, LRESULT* pResult);
  int ReadEdit(int row) const;
  void Show(int row, int tenths);

  NewUIParameter& m_record;
};
