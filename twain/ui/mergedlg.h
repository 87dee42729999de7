// The small dialogs of APP mode's two multi-pass scans: after each page of a merge scan, go on
// with another page or finish; after the front of an identity card, turn it over and go on or
// finish; and the choice of how the card's two sides are placed on the output page. They only
// ask and count: the callers scan, join the pages and end each series with Reset. Each instance
// is shown again and again; its counts survive between showings.
#pragma once

#include "msgdlg.h"

class CDlg_MergeScan : public CScanDialog {
 public:
  explicit CDlg_MergeScan(CWnd* pParent = nullptr);

  // DoModal answers IDOK for Continue, IDCANCEL for Done (also Escape and the close box).
  // The last scan of the series failed: the next showing keeps the count.
  void SetError();
  void ClearError() { m_bError = 0; }
  // A new series: the next showing after a successful page shows 1.
  void Reset();

  int m_nPageCount = 0;  // pages scanned in the current series, as last shown
  int m_bError = 0;

 protected:
  BOOL OnInitDialog() override;
};

class CDlg_IDCardScanInfo : public CScanDialog {
 public:
  explicit CDlg_IDCardScanInfo(CWnd* pParent = nullptr);

  // DoModal answers IDOK for Continue (scan the back), IDCANCEL for Done.
  void SetError();
  void ClearError() { m_bError = 0; }
  void Reset();

  int m_nPageNumber = 0;  // showings after a successful side: 1 once the front is done
  int m_bError = 0;

 protected:
  BOOL OnInitDialog() override;

 private:
  CxSkinButton m_btnContinue, m_btnDone;
};

// The ID-card layouts: both sides one above the other on a full page or on half a page, side by
// side on half a page, or along the long edge of an A5 page.
inline constexpr int kIDCardLayoutCount = 4;

class CDlg_IDCardScan : public CScanDialog {
 public:
  // layout: the saved-image settings' ID-card layout, which OK writes; null when there are no
  // such settings (OK then stores nothing).
  explicit CDlg_IDCardScan(int* layout, CWnd* pParent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  int* m_pLayout;
  CxSkinButton m_btnOK, m_btnCancel;
  CxSkinButton m_pictures[kIDCardLayoutCount + 1];
};
