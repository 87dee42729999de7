// The scan window's message dialogs: an error, a warning answered with OK or Cancel, and a
// warning with OK only. The caller puts the message in m_strMessage and runs DoModal: OK answers
// IDOK, Cancel and the close box IDCANCEL. Only a click ends them: Enter, Escape and Space do
// nothing, so that a key still held from the window beneath cannot answer them unread.
#pragma once

#include <afxwin.h>

#include "drawstatics.h"
#include "skinbutton.h"

#include <initializer_list>
#include <memory>
#include <vector>

// The scan window's preview and scan commands.
inline constexpr UINT kCommandPreview = 20005;
inline constexpr UINT kCommandScan = 20006;

// A dialog of the scan window: its template comes from the language library in use; a background
// picture of that library, when one is chosen, is stretched over its client area on every erase.
class CScanDialog : public CDialog {
 public:
  using CDialog::CDialog;
  ~CScanDialog() override;
  INT_PTR DoModal() override;
  // Makes the dialog modeless, as a child of the parent, from the language library's template.
  BOOL CreateFromLibrary(UINT templateId, CWnd* pParent);

 protected:
  // A key-down of Enter or Escape, which these dialogs swallow.
  static bool IsEnterOrEscape(const MSG* pMsg) {
    return pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE);
  }

  // The window command a key-down with Alt asks for: preview with the language's preview key
  // held, scan with its scan key; 0 for any other message.
  static UINT AltCommand(const MSG* pMsg);

  // Loads the background from the language library (in place of the previous one).
  void LoadBackground(UINT id);
  // Makes these labels of the template transparent, so that the painted background shows around
  // their texts instead of the face colour. Called from OnInitDialog, each time the window is made.
  void MakeLabelsTransparent(std::initializer_list<int> ids);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 private:
  HBITMAP m_hBackground = nullptr;
  std::vector<std::unique_ptr<CStaticTrans>> m_labels;
};

// The about box: product name, version and legal lines from the model file. Only OK or the close
// box end it; Enter and Escape do nothing.
class CDlg_About : public CScanDialog {
 public:
  explicit CDlg_About(CWnd* pParent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  CxSkinButton m_btnOK;
};

class CMessageDlgBase : public CScanDialog {
 public:
  CString m_strMessage;

 protected:
  // The background: left to right, and right to left for a Hebrew or Arabic interface.
  CMessageDlgBase(UINT templateId, UINT captionId, UINT messageId, UINT background, UINT backgroundRtl,
                  CWnd* pParent);
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  // Gives the message the lines it takes: a message longer than its label grows the label
  // downwards, and the dialog with it, its buttons moving down, as far as the work area allows;
  // one longer still is shown in a read-only edit of the label's size that scrolls. A message
  // that fits leaves the dialog as its template made it.
  void FitMessage();

  UINT m_captionId;
  UINT m_messageId;
  UINT m_background;
  UINT m_backgroundRtl;
  CxSkinButton m_btnOK, m_btnCancel;
};

class CErrorDlg : public CMessageDlgBase {
 public:
  explicit CErrorDlg(CWnd* pParent = nullptr);
  // Listed in the task bar when set before DoModal (the dialog has no owner on the screen).
  BOOL m_bAppWindow = FALSE;

 protected:
  BOOL OnInitDialog() override;
};

class CWarningDlg : public CMessageDlgBase {
 public:
  explicit CWarningDlg(CWnd* pParent = nullptr);
};

class CWarningOK : public CMessageDlgBase {
 public:
  explicit CWarningOK(CWnd* pParent = nullptr);
};
