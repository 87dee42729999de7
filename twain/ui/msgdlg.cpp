/*
 * Gives the dialogs a common base that takes templates and bitmaps from the resource library and
 * paints a stretched background, and builds the error, warning and About boxes on it. A message
 * box gets its text in m_strMessage before it is shown; OnInitDialog then skins the buttons, sets
 * the texts and lets FitMessage enlarge the window to suit the message. The error box centres
 * itself only after that, since its size is not final earlier. The background bitmap and the label
 * wrappers belong to the dialog object.
 */
#include "msgdlg.h"

#include "drawstatics.h"
#include "dshelpers.h"
#include "language.h"
#include "modelini.h"
#include "sourceloop.h"
#include "twrc.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CScanDialog, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CScanDialog::~CScanDialog() {
  if (m_hBackground) DeleteObject(m_hBackground);
}

// Answers which command an Alt key combination stands for, 0 for none. The keys are looked up in
// the keyboard state, where a negative value means held down, not in the message; with both held,
// Preview wins.
UINT CScanDialog::AltCommand(const MSG* pMsg) {
  if (pMsg->message != WM_SYSKEYDOWN) return 0;
  if (GetKeyState(g_byPreviewKey) < 0) return kCommandPreview;
  if (GetKeyState(g_byScanKey) < 0) return kCommandScan;
  return 0;
}

// The object owns one bitmap at a time, so a dialog shown again does not leak the previous one. If
// loading fails the handle is null and OnEraseBkgnd falls back to the plain background.
void CScanDialog::LoadBackground(UINT id) {
  if (m_hBackground) DeleteObject(m_hBackground);
  m_hBackground = LoadBitmapW(GetResourceLibrary(), MAKEINTRESOURCEW(id));
}

void CScanDialog::MakeLabelsTransparent(std::initializer_list<int> ids) {
  // The labels of a window made before are detached already (their window is gone).
  m_labels.clear();
  for (int id : ids) {
    // Identifiers that the template does not have are skipped. The wrappers are kept in m_labels
    // because a subclassed control needs its C++ object for as long as the window lives.
    if (!::GetDlgItem(m_hWnd, id)) continue;
    auto label = std::make_unique<CStaticTrans>();
    if (label->SubclassDlgItem(static_cast<UINT>(id), this)) m_labels.push_back(std::move(label));
  }
}

BOOL CScanDialog::OnEraseBkgnd(CDC* pDC) {
  if (!m_hBackground) return CDialog::OnEraseBkgnd(pDC);
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  StretchBitmapOver(pDC->GetSafeHdc(), m_hBackground, r);
  // TRUE tells Windows that the background is done, so it is not erased again over the bitmap.
  return TRUE;
}

INT_PTR CScanDialog::DoModal() {
  const SourceLoopScope loop;  // the dialog's loop dispatches the application's messages too
  const HINSTANCE previous = AfxGetResourceHandle();
  // MFC looks up the dialog template through this handle. It stays switched while the dialog is
  // open, and the caller's handle is put back afterwards.
  AfxSetResourceHandle(GetResourceLibrary());
  const INT_PTR result = CDialog::DoModal();
  AfxSetResourceHandle(previous);
  return result;
}

// The modeless counterpart of DoModal: the resource handle is switched only while the window is
// created, because the call returns with the dialog still open.
BOOL CScanDialog::CreateFromLibrary(UINT templateId, CWnd* pParent) {
  const HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceLibrary());
  const BOOL made = CDialog::Create(templateId, pParent);
  AfxSetResourceHandle(previous);
  return made;
}

CMessageDlgBase::CMessageDlgBase(UINT templateId, UINT captionId, UINT messageId, UINT background,
                                 UINT backgroundRtl, CWnd* pParent)
    : CScanDialog(templateId, pParent),
      m_captionId(captionId),
      m_messageId(messageId),
      m_background(background),
      m_backgroundRtl(backgroundRtl) {}

BOOL CMessageDlgBase::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SkinTextButton(m_btnOK, this, IDOK);
  // Boxes whose template has only an OK button have nothing to skin here.
  if (::GetDlgItem(m_hWnd, IDCANCEL)) SkinTextButton(m_btnCancel, this, IDCANCEL);
  LoadBackground(g_bHebrew ? m_backgroundRtl : m_background);
  MakeLabelsTransparent({static_cast<int>(m_messageId)});
  SetWindowText(LoadStringById(m_captionId).c_str());
  SetDlgItemTextsById(m_hWnd, {{IDOK, IDS_OK}, {IDCANCEL, IDS_CANCEL}});
  SetDlgItemText(static_cast<int>(m_messageId), m_strMessage);
  // Comes last because it measures with the label's font and moves the controls already set up
  // above.
  FitMessage();
  return TRUE;
}

// Makes room for a message taller than its label. Label and dialog grow by the same amount, as far
// as the work area allows, and a scrolling edit takes over when that is not enough. With a label
// 40 high and a text needing 100, wanted is 60; a dialog 200 high in a work area of 1040 may grow
// by 840, so it grows by the full 60.
void CMessageDlgBase::FitMessage() {
  HWND label = ::GetDlgItem(m_hWnd, static_cast<int>(m_messageId));
  if (!label) return;
  RECT place;
  ::GetWindowRect(label, &place);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
  const int width = place.right - place.left, height = place.bottom - place.top;
  // Measured as the label draws it: in its font, on its own DC, broken between words.
  UINT format = DT_CALCRECT | DT_LEFT | DT_WORDBREAK;
  // The flags follow the label's own styles: without DT_NOPREFIX an ampersand would be measured as
  // a prefix, not as a character.
  if (::GetWindowLongW(label, GWL_STYLE) & SS_NOPREFIX) format |= DT_NOPREFIX;
  if (::GetWindowLongW(label, GWL_EXSTYLE) & WS_EX_RTLREADING) format |= DT_RTLREADING;
  // A null answer means that the control uses the system font, so that one is selected for
  // measuring.
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0));
  HDC dc = ::GetDC(label);
  const HGDIOBJ old = ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(SYSTEM_FONT));
  RECT need{0, 0, width, 0};
  ::DrawTextW(dc, m_strMessage.GetString(), -1, &need, format);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  const int wanted = need.bottom - height;
  if (wanted <= 0) return;

  RECT frame, work;
  ::GetWindowRect(m_hWnd, &frame);
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int frameHeight = frame.bottom - frame.top;
  // A dialog already taller than the work area gets 0, not a negative growth that would shrink it.
  const int grow = std::min(wanted, std::max(0, static_cast<int>(work.bottom - work.top) - frameHeight));
  // What stands below the label (the buttons) moves down with its bottom.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // Compared with the label's old bottom, so controls above or beside the label stay where they
    // are.
    if (child != label && r.top >= place.bottom)
      ::SetWindowPos(child, nullptr, r.left, r.top + grow, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetWindowPos(label, nullptr, 0, 0, width, height + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The dialog grows downwards, and moves up as far as it would pass the work area's bottom.
  const LONG top = std::max(work.top, std::min(frame.top, work.bottom - (frameHeight + grow)));
  ::SetWindowPos(m_hWnd, nullptr, frame.left, top, frame.right - frame.left, frameHeight + grow,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // The label got all the height it asked for, so the whole message is visible.
  if (grow == wanted) return;

  // Longer than the work area holds: the message scrolls in a read-only edit in the label's
  // place, which takes the label's identifier.
  HWND edit = ::CreateWindowExW(0, u"Edit", m_strMessage.GetString(),
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                place.left, place.top, width, height + grow, m_hWnd, nullptr,
                                reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(m_hWnd, GWLP_HINSTANCE)), nullptr);
  // If the edit cannot be made, the label stays visible and keeps its identifier, showing what
  // fits. Otherwise the label gives up the identifier first, so that two controls never share it.
  if (!edit) return;
  ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::ShowWindow(label, SW_HIDE);
  ::SetWindowLongPtrW(label, GWLP_ID, 0);
  ::SetWindowLongPtrW(edit, GWLP_ID, static_cast<LONG_PTR>(m_messageId));
}

// TRUE drops the message. The test is on the held keys, not on the key in the message, so any key
// pressed while Enter, Escape or Space is down is dropped too; those three cannot answer the box.
BOOL CMessageDlgBase::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_RBUTTONUP) return TRUE;
  if (pMsg->message == WM_KEYDOWN &&
      (GetKeyState(VK_RETURN) < 0 || GetKeyState(VK_ESCAPE) < 0 || GetKeyState(VK_SPACE) < 0))
    return TRUE;
  return CScanDialog::PreTranslateMessage(pMsg);
}

CErrorDlg::CErrorDlg(CWnd* pParent) : CMessageDlgBase(IDD_ERROR, IDS_ERROR, IDC_ERROR_TEXT, IDB_ERROR_BACK, IDB_ERROR_BACK_RTL, pParent) {}

BOOL CErrorDlg::OnInitDialog() {
  if (m_bAppWindow) ModifyStyleEx(0, WS_EX_APPWINDOW);
  const BOOL result = CMessageDlgBase::OnInitDialog();
  // In the middle of the screen, whatever window it belongs to, at the size its message gave it.
  RECT r;
  ::GetWindowRect(m_hWnd, &r);
  // On a 1920 by 1080 screen a box of 400 by 200 goes to 760, 440.
  const int w = r.right - r.left, h = r.bottom - r.top;
  ::SetWindowPos(m_hWnd, nullptr, GetSystemMetrics(SM_CXSCREEN) / 2 - w / 2, GetSystemMetrics(SM_CYSCREEN) / 2 - h / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return result;
}

CWarningDlg::CWarningDlg(CWnd* pParent) : CMessageDlgBase(IDD_WARNING, IDS_WARNING, IDC_WARNING_TEXT, IDB_WARNING_BACK, IDB_WARNING_BACK_RTL,
                      pParent) {}

CWarningOK::CWarningOK(CWnd* pParent) : CMessageDlgBase(IDD_WARNING_OK, IDS_WARNING, IDC_WARNING_OK_TEXT, IDB_WARNING_OK_BACK,
                      IDB_WARNING_OK_BACK_RTL, pParent) {}

CDlg_About::CDlg_About(CWnd* pParent) : CScanDialog(IDD_ABOUT, pParent) {}

BOOL CDlg_About::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SkinTextButton(m_btnOK, this, IDOK);
  LoadBackground(IDB_ABOUT_BACK);
  MakeLabelsTransparent({IDC_ABOUT_PRODUCT, IDC_ABOUT_VERSION, IDC_ABOUT_LEGAL});
  SetWindowText(LoadStringById(IDS_ABOUT).c_str());
  SetDlgItemText(IDOK, LoadStringById(IDS_CLOSE).c_str());
  WCHAR value[MAX_PATH];
  ReadModelIniString(u"TWAIN", u"Product Name(%s)", value);
  SetDlgItemText(IDC_ABOUT_PRODUCT, value);
  // The legal lines in the interface's language.
  const LPCWSTR language = GetLanguageName(g_nLanguageIndex);
  ReadModelIniString(language, u"Copyright", value);
  // Copied because the next read reuses the same buffer.
  std::u16string legal = value;
  ReadModelIniString(language, u"Right", value);
  legal += u"\r\n";
  legal += value;
  SetDlgItemText(IDC_ABOUT_LEGAL, legal.c_str());
  ReadModelIniString(u"TWAIN", u"Version", value);
  std::u16string version = value;
  // With a comma as separator, 1.2.3 is shown as 1,2,3.
  for (char16_t& c : version)
    if (c == u'.') c = g_chDecimalSeparator;
  SetDlgItemText(IDC_ABOUT_VERSION, (LoadStringById(IDS_VERSION) + version).c_str());
  return TRUE;
}

// Enter and Escape are swallowed, so they do not close the box; its button, labelled Close, still
// carries IDOK.
BOOL CDlg_About::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_RBUTTONUP) return TRUE;
  if (IsEnterOrEscape(pMsg)) return TRUE;
  return CScanDialog::PreTranslateMessage(pMsg);
}
