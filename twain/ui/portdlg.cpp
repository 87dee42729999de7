/*
 * Lets the user choose how the scanner is reached and writes the choice to the caller's record.
 * OnInitDialog fills the controls from the record; the radios and the address edit then settle
 * m_nMode, which OnBtnOK reads to close at once for USB or to start a check for a network address.
 * StartSearch and StartCheck lock the controls, hand a heap-allocated job to a thread and keep its
 * handle through Remember. The thread's posted message leads to OnSearchDone or OnCheckDone, which
 * unlocks the controls. The two network addresses are stored after a check that succeeds; after a
 * failed one the dialog stays open.
 */
#include "portdlg.h"

#include <cstring>
#include <vector>

#include "dshelpers.h"
#include "modelini.h"
#include "twrc.h"

namespace {

constexpr UINT_PTR kStartTimer = 1001;

// Background colours of the three radios, each on its band of the background picture.
constexpr COLORREF kUsbBack = 0xF9F9F9, kSearchBack = 0xF0F0F0, kNameBack = 0xE6E6E6;

bool AllowedInAddress(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' ||
         c == u'-' || c == u':' || c == u'%' || c == u'/';
}

// ANSI text of at most `size` bytes, which need not be ended within them, as a wide string.
std::u16string FromAnsiField(const char* field, size_t size) {
  // The explicit length makes both conversion calls work without a terminator, so the first
  // returns the exact number of wide characters and the string needs no trimming afterwards.
  const size_t n = strnlen(field, size);
  if (n == 0) return {};
  const int wide = MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(n), nullptr, 0);
  if (wide <= 0) return {};
  std::u16string text(static_cast<size_t>(wide), u'\0');
  MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(n), reinterpret_cast<LPWSTR>(text.data()), wide);
  return text;
}

// Whether text, written into a 256-byte ANSI field, equals the field's text.
bool SameAsField(const std::u16string& text, const char* field) {
  // The text takes the same conversion and cut as when it was stored, so a name too long for the
  // field still matches its stored, shortened form.
  char ansi[256];
  CopyToAnsiField(ansi, sizeof ansi, text.c_str());
  return strncmp(ansi, field, sizeof ansi) == 0;
}

std::u16string Trimmed(const std::u16string& text) {
  CString s(text.c_str());
  s.Trim();
  return std::u16string(static_cast<LPCWSTR>(s));
}

// The input of one search. StartSearch allocates it and the thread frees it; if no thread could be
// created, StartSearch frees it itself.
struct SearchJob {
  CLLDBase* lld;
  HWND dialog;
  HWND list;
};

// Fills the list with the network scanners the library finds and tells the dialog. Only the
// window thread touches the list: the messages sent to it run there.
DWORD WINAPI SearchThread(LPVOID param) {
  const SearchJob job = *static_cast<SearchJob*>(param);
  delete static_cast<SearchJob*>(param);
  ::SendMessageW(job.list, CB_RESETCONTENT, 0, 0);
  int count = 0;
  // The call without a buffer asks for the number of devices, and the second call below fills the
  // list. If either fails or nothing is found, the list stays empty, but the closing message is
  // still posted: the dialog's controls are locked until it arrives.
  if (job.lld->DevMon_BroadcastMFP(&count, nullptr) == 0 && count > 0) {
    // The count comes from the device: the list made for it stays bounded.
    if (count > kMaxSearchEntries) count = kMaxSearchEntries;
    std::vector<char> list(static_cast<size_t>(count) * kMfpEntryBytes, '\0');
    if (job.lld->DevMon_BroadcastMFP(&count, list.data()) == 0) {
      if (count > kMaxSearchEntries) count = kMaxSearchEntries;
      for (int i = 0; i < count; ++i) {
        // Each entry is read within its 256 bytes, ended or not.
        const std::u16string entry = FromAnsiField(list.data() + static_cast<size_t>(i) * kMfpEntryBytes, kMfpEntryBytes - 1);
        ::SendMessageW(job.list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
      }
      if (count > 0) ::SendMessageW(job.list, CB_SETCURSEL, 0, 0);
    }
  }
  ::PostMessageW(job.dialog, WM_DS_SEARCHDONE, 0, 0);
  return 0;
}

// The input of one check, with its own copy of the request, so the library works on memory that
// does not belong to the dialog. It is freed by the thread, or by StartCheck if no thread was
// created.
struct CheckJob {
  CLLDBase* lld;
  DetectRequest request;
};

// Asks whether the device at the request's address answers and tells the dialog.
DWORD WINAPI CheckThread(LPVOID param) {
  CheckJob* job = static_cast<CheckJob*>(param);
  const DevMonStatus result = job->lld->DevMon_DetectNetMFP(&job->request, job->request.szCommunity);
  // The window handle is read out before the job that holds it is deleted.
  const HWND dialog = job->request.hWnd;
  delete job;
  ::PostMessageW(dialog, WM_DS_CHECKDONE, static_cast<WPARAM>(result), 0);
  return 0;
}

}  // namespace

std::u16string FilterAddressText(const std::u16string& text, const std::u16string& last) {
  if (text.size() > static_cast<size_t>(kMaxAddressChars)) return last;
  std::u16string kept;
  int dots = 0;
  for (char16_t c : text) {
    if (!AllowedInAddress(c)) continue;
    if (c == u'.' && ++dots > 3) break;
    kept += c;
  }
  return kept;
}

BEGIN_MESSAGE_MAP(CPortSettingDlg, CScanDialog)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_PORT_USB, OnUsb)
ON_BN_CLICKED(IDC_PORT_SEARCH, OnSearchRadio)
ON_BN_CLICKED(IDC_PORT_NAME, OnNameRadio)
ON_BN_CLICKED(IDC_PORT_REFRESH, OnRefresh)
ON_BN_CLICKED(IDOK, OnBtnOK)
ON_BN_CLICKED(IDCANCEL, OnBtnCancel)
ON_CONTROL(EN_SETFOCUS, IDC_PORT_ADDRESS, OnAddressFocus)
ON_EN_CHANGE(IDC_PORT_ADDRESS, OnAddressChange)
ON_CBN_SELCHANGE(IDC_PORT_CHOICE, OnChoiceChange)
ON_MESSAGE(WM_DS_SEARCHDONE, OnSearchDone)
ON_MESSAGE(WM_DS_CHECKDONE, OnCheckDone)
END_MESSAGE_MAP()

CPortSettingDlg::CPortSettingDlg(NewUIParameter* param, CWnd* pParent, CLLDBase* lld)
    : CScanDialog(IDD_PORT, pParent), m_pParam(param), m_pLLD(lld) {}

CPortSettingDlg::~CPortSettingDlg() {
  if (m_hWorker) {
    // The worker has posted its result by now (the dialog cannot end before it does); only its
    // last steps may be left.
    ::WaitForSingleObject(m_hWorker, INFINITE);
    ::CloseHandle(m_hWorker);
  }
}

// Takes ownership of a new worker's handle after waiting for the previous worker. The wait is
// short: a new worker can be started only when the controls are unlocked, which happens after the
// previous one has posted its message as its last step. A null handle, from a failed start, leaves
// nothing to wait for.
void CPortSettingDlg::Remember(HANDLE thread) {
  if (m_hWorker) {
    ::WaitForSingleObject(m_hWorker, INFINITE);
    ::CloseHandle(m_hWorker);
  }
  m_hWorker = thread;
}

std::u16string CPortSettingDlg::ItemText(int id) const {
  CString text;
  if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
  return std::u16string(static_cast<LPCWSTR>(text));
}

std::u16string CPortSettingDlg::ListText() const { return ItemText(IDC_PORT_LIST); }

// Replacing the text makes the edit report a change, so OnAddressChange runs before this method
// returns.
void CPortSettingDlg::SetAddressText(const std::u16string& text) {
  const HWND edit = ::GetDlgItem(m_hWnd, IDC_PORT_ADDRESS);
  ::SetWindowTextW(edit, text.c_str());
  // Typing goes on at the end of what stays.
  const int end = static_cast<int>(text.size());
  ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
}

BOOL CPortSettingDlg::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SetWindowText(LoadStringById(IDS_PORT).c_str());
  SetDlgItemTextsById(m_hWnd, {{IDC_PORT_USB, IDS_PORT_USB},
                               {IDC_PORT_SEARCH, IDS_PORT_SEARCH},
                               {IDC_PORT_NAME, IDS_PORT_NAME},
                               {IDC_PORT_REFRESH, IDS_PORT_REFRESH},
                               {IDOK, IDS_OK},
                               {IDCANCEL, IDS_CANCEL},
                               {IDC_PORT_BUSY, IDS_PORT_BUSY}});
  SkinTextButton(m_btnRefresh, this, IDC_PORT_REFRESH);
  SkinTextButton(m_btnOK, this, IDOK);
  SkinTextButton(m_btnCancel, this, IDCANCEL);
  LoadBackground(IDB_ABOUT_BACK);
  m_radioUsb.SubclassDlgItem(IDC_PORT_USB, this);
  m_radioSearch.SubclassDlgItem(IDC_PORT_SEARCH, this);
  m_radioName.SubclassDlgItem(IDC_PORT_NAME, this);
  m_radioUsb.SetBkColor(kUsbBack);
  m_radioSearch.SetBkColor(kSearchBack);
  m_radioName.SetBkColor(kNameBack);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PORT_BUSY), SW_HIDE);
  // Without a record the mode stays 0 and the address and list stay as the template made them.
  if (!m_pParam) return TRUE;

  m_bTyped = 0;
  m_nMode = m_pParam->iPortType;
  SetRadiosFromMode();
  const HWND list = ::GetDlgItem(m_hWnd, IDC_PORT_LIST);
  // The record's fields are read within their 256 bytes, ended or not.
  if (m_radioSearch.GetCheck() == BST_CHECKED) {
    // The stored address becomes the list's single entry, so the earlier choice can be confirmed
    // without a new search.
    const std::u16string shown = FromAnsiField(m_pParam->szSearchAddress, sizeof m_pParam->szSearchAddress);
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  // Setting the text below runs the filter, which falls back to m_strLastAddress for a text over
  // 48 characters. Clearing it first makes that fallback empty; afterwards it takes whatever the
  // filter let through.
  m_strLastAddress.clear();
  SetAddressText(FromAnsiField(m_pParam->szManualAddress, sizeof m_pParam->szManualAddress));
  m_strLastAddress = ItemText(IDC_PORT_ADDRESS);
  // The rest is left to OnTimer because returning TRUE from here lets Windows place the initial
  // focus, which would override a focus set now.
  SetTimer(kStartTimer, 100, nullptr);
  if (::SendMessageW(list, CB_GETCOUNT, 0, 0) > 0) ::SendMessageW(list, CB_SETCURSEL, 0, 0);
  ::EnableWindow(list, m_radioSearch.GetCheck() == BST_CHECKED);
  return TRUE;
}

void CPortSettingDlg::SetRadiosFromMode() {
  // An unknown mode, such as 7 from the record, is shown as USB. m_nMode itself is not changed
  // here; OnTimer sets it to 0 from the checked radio.
  const int mode = m_nMode == 1 || m_nMode == 2 ? m_nMode : 0;
  m_radioUsb.SetCheck(mode == 0 ? BST_CHECKED : BST_UNCHECKED);
  m_radioSearch.SetCheck(mode == 1 ? BST_CHECKED : BST_UNCHECKED);
  m_radioName.SetCheck(mode == 2 ? BST_CHECKED : BST_UNCHECKED);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PORT_REFRESH), mode == 1);
}

// Unlocking enables every control in the list, whatever the mode, so the callers must afterwards
// disable Refresh and the list again where they do not apply.
void CPortSettingDlg::EnableForWorker(bool running) {
  for (int id : {IDC_PORT_USB, IDC_PORT_SEARCH, IDC_PORT_NAME, IDC_PORT_REFRESH, IDC_PORT_LIST, IDC_PORT_ADDRESS,
                 IDOK, IDCANCEL})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), !running);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PORT_BUSY), running ? SW_SHOW : SW_HIDE);
}

void CPortSettingDlg::OnTimer(UINT_PTR id) {
  if (id != kStartTimer) return CScanDialog::OnTimer(id);
  // The timer is wanted once, so it is stopped at its first tick.
  KillTimer(kStartTimer);
  const HWND list = ::GetDlgItem(m_hWnd, IDC_PORT_LIST);
  if (m_radioUsb.GetCheck() == BST_CHECKED) {
    m_nMode = 0;
  } else if (m_radioSearch.GetCheck() == BST_CHECKED) {
    if (::SendMessageW(list, CB_GETCOUNT, 0, 0) > 0) {
      ::EnableWindow(list, TRUE);
      m_nMode = 1;
    }
  } else if (m_radioName.GetCheck() == BST_CHECKED) {
    m_nMode = 2;
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_PORT_ADDRESS));
  }
}

void CPortSettingDlg::ChooseMode(int mode) {
  m_nMode = mode;
  SetRadiosFromMode();
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PORT_LIST), FALSE);
}

void CPortSettingDlg::OnUsb() { ChooseMode(0); }

void CPortSettingDlg::OnSearchRadio() {
  m_nMode = 1;
  SetRadiosFromMode();
  const HWND list = ::GetDlgItem(m_hWnd, IDC_PORT_LIST);
  // Entries already in the list are offered again, and a search starts by itself only when there
  // are none. The stored address counts as an entry, so with it in the list a new search takes the
  // Refresh button.
  if (::SendMessageW(list, CB_GETCOUNT, 0, 0) > 0) {
    ::EnableWindow(list, TRUE);
  } else {
    ::EnableWindow(list, FALSE);
    StartSearch();
  }
}

void CPortSettingDlg::OnNameRadio() {
  // Moving the focus afterwards triggers OnAddressFocus, which chooses mode 2 a second time with
  // the same result.
  ChooseMode(2);
  ::SetFocus(::GetDlgItem(m_hWnd, IDC_PORT_ADDRESS));
}

// Going into the address edit chooses the address, however it got there.
void CPortSettingDlg::OnAddressFocus() { ChooseMode(2); }

void CPortSettingDlg::OnAddressChange() {
  const std::u16string text = ItemText(IDC_PORT_ADDRESS);
  const std::u16string kept = FilterAddressText(text, m_strLastAddress);
  // The new text is remembered before it is put back, so that the change this causes finds
  // nothing left to do.
  m_strLastAddress = kept;
  if (kept != text) SetAddressText(kept);
}

void CPortSettingDlg::OnRefresh() { StartSearch(); }

void CPortSettingDlg::StartSearch() {
  m_nMode = 1;
  SetRadiosFromMode();
  // Locking has to follow SetRadiosFromMode, which enables Refresh for mode 1.
  EnableForWorker(true);
  auto* job = new SearchJob{m_pLLD, m_hWnd, ::GetDlgItem(m_hWnd, IDC_PORT_LIST)};
  const HANDLE thread = ::CreateThread(nullptr, 0, SearchThread, job, 0, nullptr);
  // With no thread to report back, the dialog posts the message to itself, so the controls are
  // unlocked by the same route.
  if (!thread) {
    delete job;
    ::PostMessageW(m_hWnd, WM_DS_SEARCHDONE, 0, 0);
  }
  Remember(thread);
}

LRESULT CPortSettingDlg::OnSearchDone(WPARAM, LPARAM) {
  EnableForWorker(false);
  // This disables Refresh again if the mode is not the search, after EnableForWorker has enabled
  // everything.
  SetRadiosFromMode();
  const HWND list = ::GetDlgItem(m_hWnd, IDC_PORT_LIST);
  const int count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
  if (count > 0) {
    ::EnableWindow(list, TRUE);
    ::SendMessageW(list, CB_SETCURSEL, 0, 0);
  } else {
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    ::EnableWindow(list, FALSE);
  }
  // The first entry is selected by default; if the stored address turns up among the results, the
  // selection moves to it, so a refresh keeps the user's scanner.
  if (m_pParam) {
    for (int i = 0; i < count; ++i) {
      const int len = static_cast<int>(::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
      if (len < 0) continue;
      // The extra character holds the terminator that CB_GETLBTEXT writes; the resize below
      // removes it again before the comparison.
      std::u16string item(static_cast<size_t>(len) + 1, u'\0');
      ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
      item.resize(static_cast<size_t>(len));
      if (SameAsField(item, m_pParam->szSearchAddress)) {
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        break;
      }
    }
  }
  return 0;
}

void CPortSettingDlg::StartCheck(const std::u16string& address) {
  // The community and window handle must already be in m_request, as OnBtnOK puts them there; the
  // job then copies the whole block.
  CopyToAnsiField(m_request.szAddress, sizeof m_request.szAddress, address.c_str());
  EnableForWorker(true);
  auto* job = new CheckJob{m_pLLD, m_request};
  const HANDLE thread = ::CreateThread(nullptr, 0, CheckThread, job, 0, nullptr);
  if (!thread) {
    delete job;
    ::PostMessageW(m_hWnd, WM_DS_CHECKDONE, static_cast<WPARAM>(-1), 0);
  }
  Remember(thread);
}

void CPortSettingDlg::OnBtnOK() {
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  ReadSnmpCommunity(m_request.szCommunity, sizeof m_request.szCommunity);
  m_request.hWnd = m_hWnd;
  if (!m_pParam) return;
  switch (m_nMode) {
    case 0:
      // The local port is taken as it is: no device is asked.
      m_pParam->iPortType = 0;
      EndDialog(IDOK);
      return;
    // An empty list text is not stopped here: the check runs, and OnCheckDone refuses an empty
    // choice whatever the status.
    case 1: StartCheck(Trimmed(ListText())); return;
    case 2: {
      const std::u16string address = Trimmed(ItemText(IDC_PORT_ADDRESS));
      SetAddressText(address);
      if (address.empty()) {
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_PORT_ADDRESS));
        return;
      }
      if (address.size() > static_cast<size_t>(kMaxAddressChars)) {
        SetAddressText(FromAnsiField(m_pParam->szManualAddress, sizeof m_pParam->szManualAddress));
        return;
      }
      StartCheck(address);
      return;
    }
    default: return;
  }
}

LRESULT CPortSettingDlg::OnCheckDone(WPARAM result, LPARAM) {
  EnableForWorker(false);
  // EnableForWorker has just enabled Refresh and the list, which belong to the search mode alone.
  if (m_nMode != 1) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PORT_REFRESH), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PORT_LIST), FALSE);
  }
  if (!m_pParam) return 0;
  m_pParam->iPortType = m_nMode;
  // The text is read from the controls again; they were locked during the check, so the user could
  // not change it meanwhile.
  const std::u16string chosen = m_nMode == 1 ? ListText() : ItemText(IDC_PORT_ADDRESS);
  if (static_cast<DevMonStatus>(result) != 0 || chosen.empty()) {
    CErrorDlg error(this);
    error.m_strMessage = LoadStringById(IDS_PORT_NO_ANSWER).c_str();
    error.DoModal();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_PORT_LIST));
    return 0;
  }
  // Each field keeps its terminator: a longer text is cut at a character boundary.
  CopyToAnsiField(m_pParam->szSearchAddress, sizeof m_pParam->szSearchAddress, ListText().c_str());
  CopyToAnsiField(m_pParam->szManualAddress, sizeof m_pParam->szManualAddress, ItemText(IDC_PORT_ADDRESS).c_str());
  EndDialog(IDOK);
  return 0;
}

void CPortSettingDlg::OnBtnCancel() { EndDialog(IDCANCEL); }

void CPortSettingDlg::OnChoiceChange() {
  m_bTyped = 0;
  SetAddressText(m_strLastAddress);
}

BOOL CPortSettingDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN) {
    if (pMsg->hwnd == ::GetDlgItem(m_hWnd, IDC_PORT_ADDRESS)) {
      // Up and Down are kept from the address edit, where they would move the caret.
      if (pMsg->wParam == VK_UP || pMsg->wParam == VK_DOWN) return TRUE;
      m_bTyped = 1;
    }
    if (IsEnterOrEscape(pMsg)) return TRUE;
  }
  return CScanDialog::PreTranslateMessage(pMsg);
}
