/*
 * Drives one printer's pop-up: each refresh reads the printer's section of the status file, has
 * the popup functions choose the texts and the picture, and sets the text controls whose content
 * differs from what was last shown. Refreshes come at the end of the dialog's initialisation, on
 * the status-change message, and on a close request that is turned down. m_new holds what the
 * current refresh worked out and m_shown what was last put into the controls, so a control's text
 * must not be set without updating m_shown. The display kind and the picture set must be stored
 * before an animation is chosen, because its id depends on both.
 */
#include "showdlgdlg.h"

#include <strsafe.h>

#include "monitor.h"
#include "statusfile.h"
#include "statuskeys.h"

int g_bTurkishLanguage = 0;

namespace {

// An id without a string gives an empty text, since LoadStringW returns 0 for it; a string longer
// than the buffer is cut at 1023 characters.
std::u16string LoadText(UINT id) {
  WCHAR text[1024];
  const int n = LoadStringW(AfxGetResourceHandle(), id, text, ARRAYSIZE(text));
  return n > 0 ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

std::u16string Cut(std::u16string text, size_t chars) {
  if (text.size() > chars) text.resize(chars);
  return text;
}

}  // namespace

// The 1 keeps DecidePopup from starting a pop-up for this printer until RecordJudgement finds a
// change of state and writes 0.
void WriteShowDlgAgain(LPCWSTR section) { WriteStatusKey(section, statuskeys::kShowDlgAgain, u"1"); }

BEGIN_MESSAGE_MAP(CShowDlgDlg, CStatusSkinDlg)
  ON_MESSAGE(WM_SD_STATUS_CHANGE, OnStatusChange)
  ON_MESSAGE(WM_SD_CLOSE, OnCloseRequest)
  ON_BN_CLICKED(IDC_CLOSE_BUTTON, OnCloseButton)
  ON_BN_CLICKED(IDC_OK_BUTTON, OnCloseButton)
  ON_BN_CLICKED(IDC_MINIMISE_BUTTON, OnMinimise)
  ON_BN_CLICKED(IDC_SPARE_BUTTON, OnSpareButton)
  ON_WM_ERASEBKGND()
  ON_WM_HELPINFO()
  ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CShowDlgDlg::CShowDlgDlg(LPCWSTR printer, HMODULE gifLibrary)
    : CStatusSkinDlg(IDD, nullptr), m_hGifLibrary(gifLibrary) {
  // At most 259 characters are kept. The name is both shown and used as the section name in the
  // status file.
  lstrcpynW(m_szPrinter, printer ? printer : u"", ARRAYSIZE(m_szPrinter));
}

BOOL CShowDlgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hIcon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_POPUP));
  if (m_hIcon) {
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
  }
  WCHAR title[260];
  // The same form as PopupTitle gives, the name followed by string 1014; change the two together.
  StringCchPrintfW(title, ARRAYSIZE(title), u"%s%s", m_szPrinter, LoadText(IDS_TITLE_TAIL).c_str());
  SetWindowText(title);
  BuildStatusPaths();
  // The copy must be taken before the first refresh below, which reads the section through it, as
  // a close request does later.
  lstrcpynW(m_szStatusPath, g_szStatusIniFile, ARRAYSIZE(m_szStatusPath));
  // A stock object, so nobody has to delete it.
  m_hCtlBrush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));

  SetDlgItemText(IDC_LABEL_1005, LoadText(IDC_LABEL_1005).c_str());
  SetDlgItemText(IDC_LABEL_1009, LoadText(IDC_LABEL_1009).c_str());
  // Here the string id differs from the control id, unlike the two labels above.
  SetDlgItemText(IDC_LABEL_1023, LoadText(IDS_LABEL_1010).c_str());
  m_link.SubclassDlgItem(IDC_LINK, this);
  const std::u16string link = LoadText(IDS_LINK);
  m_link.SetLinkText(link.c_str());
  m_link.SetLinkTarget(link.c_str());
  m_picture.SubclassDlgItem(IDC_ANIMATION, this);
  m_btnOk.SubclassDlgItem(IDC_OK_BUTTON, this);
  m_btnOk.SetBitmaps(135, 137, 136);
  m_btnMinimise.SubclassDlgItem(IDC_MINIMISE_BUTTON, this);
  m_btnMinimise.SetBitmaps(147, 146, 146);
  m_btnClose.SubclassDlgItem(IDC_CLOSE_BUTTON, this);
  m_btnClose.SetBitmaps(145, 144, 144);
  m_btnSpare.SubclassDlgItem(IDC_SPARE_BUTTON, this);

  // Needs the stored path and the subclassed picture control, as it may load an animation at once.
  // m_shown is still empty, so every text that is not empty counts as changed.
  RefreshFromStatusFile();

  // At the bottom right of the work area, 2 pixels in from its right edge, above other windows
  // once without staying on top.
  RECT work{}, own{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ::GetWindowRect(m_hWnd, &own);
  // With a work area ending at 1920 by 1040 and a window of 300 by 200, the window lands at 1618,
  // 840.
  const int width = own.right - own.left, height = own.bottom - own.top;
  ::MoveWindow(m_hWnd, work.right - 2 - width, work.bottom - height, width, height, FALSE);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::AnimateWindow(m_hWnd, 200, AW_SLIDE | AW_VER_NEGATIVE);

  RECT linkRect{};
  ::GetWindowRect(m_link.m_hWnd, &linkRect);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&linkRect), 2);
  ::InvalidateRect(m_hWnd, &linkRect, TRUE);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return TRUE;
}

// Returning TRUE marks the key as handled, so the dialog's own handling, which turns Enter into OK
// and Escape into Cancel, does not see it.
BOOL CShowDlgDlg::PreTranslateMessage(MSG* pMsg) {
  // No key closes or presses anything: the pop-up is closed by its buttons or by the monitor.
  if (pMsg->message == WM_KEYDOWN &&
      (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_SPACE))
    return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

// Both parameters are ignored: whatever changed, the whole section is read again.
LRESULT CShowDlgDlg::OnStatusChange(WPARAM, LPARAM) {
  OutputDebugStringW(u"------I am SD-------\n");
  RefreshFromStatusFile();
  return 0;
}

LRESULT CShowDlgDlg::OnCloseRequest(WPARAM wParam, LPARAM) {
  // Opened on demand (RunMode 1), the pop-up stays for a judgement and only refreshes; the
  // monitor's exit closes it whatever the mode.
  if (wParam != 1 && GetPrivateProfileIntW(m_szPrinter, statuskeys::kRunMode, 0, m_szStatusPath) == 1)
    RefreshFromStatusFile();
  else
    EndDialog(IDCANCEL);
  return 0;
}

// Serves both the OK and the close button. The mark is written only here; a close by message
// leaves the key alone, so the monitor may start the pop-up again.
void CShowDlgDlg::OnCloseButton() {
  WriteShowDlgAgain(m_szPrinter);
  EndDialog(IDCANCEL);
}

void CShowDlgDlg::OnMinimise() { ShowWindow(SW_MINIMIZE); }

BOOL CShowDlgDlg::OnEraseBkgnd(CDC* pDC) {
  EraseWithSkin(this, pDC, IDB_BACKGROUND);
  return TRUE;
}

std::u16string CShowDlgDlg::Resolve(const popup::PieceList& pieces) const {
  std::u16string text;
  for (const popup::TextPiece& p : pieces) text += p.id ? LoadText(p.id) : p.literal;
  return text;
}

void CShowDlgDlg::ShowText(UINT id, const std::u16string& text, std::u16string* shown) {
  // An unchanged text returns before any repaint, so repeated refreshes of the same state leave
  // the control alone.
  if (text == *shown) return;
  SetDlgItemText(id, text.c_str());
  *shown = text;
  if (HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(id))) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::InvalidateRect(m_hWnd, &r, TRUE);
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CShowDlgDlg::MeasureMessage(const std::u16string& message) {
  HWND control = ::GetDlgItem(m_hWnd, IDC_MESSAGE);
  if (!control) return;
  RECT client{};
  ::GetClientRect(control, &client);
  HDC dc = ::GetDC(control);
  // A fresh device context carries the system font; without the dialog's font the widths would not
  // be those of the text on screen.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
  SIZE space{};
  ::GetTextExtentPoint32W(dc, u" ", 1, &space);
  const bool overflows = popup::MessageOverflows(message, client.right, client.bottom, space.cy,
                                                 [dc](const std::u16string& line) {
                                                   SIZE s{};
                                                   ::GetTextExtentPoint32W(dc, line.c_str(),
                                                                           static_cast<int>(line.size()), &s);
                                                   return static_cast<int>(s.cx);
                                                 });
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  // Setting a timer id that is already running restarts that timer, so one long message after
  // another needs no KillTimer between them.
  if (overflows) {
    ::SetTimer(m_hWnd, kMessageTimer, kMessageTimerMs, nullptr);
    m_bMessageTimer = 1;
  } else if (m_bMessageTimer) {
    ::KillTimer(m_hWnd, kMessageTimer);
    m_bMessageTimer = 0;
  }
}

void CShowDlgDlg::ShowTonerLine(const popup::PopupKeys& keys) {
  const std::u16string unknown = LoadText(IDS_UNKNOWN_REMAIN);
  popup::TonerTexts(keys, g_bTurkishLanguage == 1, unknown, m_new.remain);
  bool changed = false;
  for (int i = 0; i < 4; ++i) changed |= m_new.remain[i] != m_shown.remain[i];
  if (!changed) return;
  SetDlgItemText(IDC_PRINTER, m_szPrinter);
  // The names go by the same index as the remains, so these ids must stay in the order cyan,
  // magenta, yellow, black.
  const std::u16string names[4] = {LoadText(5000), LoadText(5001), LoadText(5002), LoadText(5003)};
  SetDlgItemText(IDC_TONER_LINE, popup::TonerLine(keys, m_new.remain, names, unknown).c_str());
  if (HWND line = ::GetDlgItem(m_hWnd, IDC_TONER_LINE)) {
    RECT r{};
    ::GetWindowRect(line, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::MoveWindow(line, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    // Noted only when the control exists; otherwise the next refresh finds the texts still
    // different and tries again.
    for (int i = 0; i < 4; ++i) m_shown.remain[i] = m_new.remain[i];
    ::InvalidateRect(m_hWnd, &r, TRUE);
  }
}

// The animation comes from the animation library, while the language library stays the
// resource module: the picture takes the dialog's background, which that library holds, as it
// loads.
void CShowDlgDlg::SelectStatusAnimation(UINT baseId) {
  // Base 150 with the second picture set and display kind 4 gives 150 + 48 + 200 = 398.
  m_nAnimationId = popup::AnimationId(baseId, m_bSecondPictureSet != 0, m_nDisplayKind);
  m_bAnimationLoaded = m_picture.Load(m_hGifLibrary, MAKEINTRESOURCEW(m_nAnimationId), u"GIF") != FALSE;
}

void CShowDlgDlg::RefreshFromStatusFile() {
  popup::PopupKeys keys = popup::ReadPopupKeys(m_szPrinter, m_szStatusPath);
  m_nDisplayKind = keys.display;
  // Set but not cleared: once a refresh has seen a model of the second picture set, the dialog
  // keeps to that set even if a later read lacks it.
  if (keys.secondPictureSet) m_bSecondPictureSet = 1;
  // Starting from empty texts makes a state that chooses nothing blank the title and the message,
  // while the animation stays.
  m_new = TextSet{};

  const popup::PopupChoice choice = popup::ChoosePopupStatus(keys);
  if (choice.chosen) {
    m_new.title = Cut(Resolve(choice.title), 255);
    m_new.message = Cut(Resolve(choice.message), 1023);
    if (choice.picture) SelectStatusAnimation(choice.picture);
  }
  ShowText(IDC_TITLE, m_new.title, &m_shown.title);
  // Compared before ShowText, which makes the two texts equal; afterwards the message would not be
  // measured.
  const bool messageChanged = m_new.message != m_shown.message;
  ShowText(IDC_MESSAGE, m_new.message, &m_shown.message);
  if (messageChanged) MeasureMessage(m_new.message);
  ShowTonerLine(keys);
  m_picture.Draw();
}
