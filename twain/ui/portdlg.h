// The device connection dialog: how the data source reaches the scanner, through the local USB
// port, a network scanner picked from the list a search fills, or one named by host name or
// address. A network choice is taken only once the device has answered. The search and that
// check run on worker threads of their own and report back by posted messages; while one runs,
// every control that could start another or end the dialog is disabled.
#pragma once

#include <afxwin.h>

#include <cstddef>
#include <string>

#include "lld.h"
#include "msgdlg.h"
#include "skinbutton.h"
#include "transctl.h"
#include "uiparam.h"

// Posted by the search thread when the list is filled; no parameters.
#define WM_DS_SEARCHDONE 0x800
// Posted by the check thread; wParam is the detection's status (0: the device answered).
#define WM_DS_CHECKDONE 0x801

// The longest host name or address the address edit keeps.
inline constexpr int kMaxAddressChars = 48;
// The most scanners one search takes from the library: the list it allocates is this many
// 256-byte entries at most, whatever count the library reports.
inline constexpr int kMaxSearchEntries = 1024;

#pragma pack(push, 1)
// The block the check thread hands the scanner-driver library; the library reads the address
// from its first 256 bytes.
struct DetectRequest {
  char szAddress[256];    // ANSI, ended within the field
  char szCommunity[256];  // the SNMP read community, ANSI, ended within the field
  HWND hWnd;              // the dialog the result is posted to
};
#pragma pack(pop)
static_assert(offsetof(DetectRequest, szAddress) == 0);
static_assert(offsetof(DetectRequest, szCommunity) == 256);
static_assert(offsetof(DetectRequest, hWnd) == 512);
static_assert(sizeof(DetectRequest) == 512 + sizeof(HWND));

// The address edit's rules, applied to its text at every change: a text longer than 48
// characters gives back `last`; otherwise only letters A-Z and a-z, digits and . - : % / stay, and
// the text ends before a fourth ".".
std::u16string FilterAddressText(const std::u16string& text, const std::u16string& last);

class CPortSettingDlg : public CScanDialog {
 public:
  // Reads and writes the connection fields of param; without a record it changes nothing. The
  // detection goes through lld (the process's wrapper unless another is given).
  explicit CPortSettingDlg(NewUIParameter* param, CWnd* pParent = nullptr, CLLDBase* lld = &g_LLD);
  ~CPortSettingDlg() override;
  CPortSettingDlg(const CPortSettingDlg&) = delete;
  CPortSettingDlg& operator=(const CPortSettingDlg&) = delete;

  int GetMode() const { return m_nMode; }

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // Neither Enter nor Escape ends the dialog: only its OK after an accepted choice, or Cancel.
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnUsb();
  afx_msg void OnSearchRadio();
  afx_msg void OnNameRadio();
  afx_msg void OnAddressFocus();
  afx_msg void OnAddressChange();
  afx_msg void OnRefresh();
  afx_msg void OnChoiceChange();
  afx_msg void OnBtnOK();
  afx_msg void OnBtnCancel();
  afx_msg LRESULT OnSearchDone(WPARAM, LPARAM);
  afx_msg LRESULT OnCheckDone(WPARAM result, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void SetRadiosFromMode();
  // The USB port or the address: the mode, its radio, and the list out of use.
  void ChooseMode(int mode);
  void EnableForWorker(bool running);
  void StartSearch();
  void StartCheck(const std::u16string& address);
  std::u16string ListText() const;
  std::u16string ItemText(int id) const;
  void SetAddressText(const std::u16string& text);
  void Remember(HANDLE thread);

  NewUIParameter* m_pParam;
  CLLDBase* m_pLLD;
  int m_nMode = 0;
  int m_bTyped = 0;
  std::u16string m_strLastAddress;
  DetectRequest m_request{};
  HANDLE m_hWorker = nullptr;  // the last worker started; waited for when the dialog goes
  CTransCheckBox m_radioUsb, m_radioSearch, m_radioName;
  CxSkinButton m_btnRefresh, m_btnOK, m_btnCancel;
};
