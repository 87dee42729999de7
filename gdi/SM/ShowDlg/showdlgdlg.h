// The status pop-up's dialog: one printer's state in a small window at the bottom right of the
// work area, refreshed and closed by the status monitor's messages. Its texts, bitmaps and
// template come from the language library (the process's resource module), its animations from
// the animation library.
#pragma once

#include <afxwin.h>

#include <string>

#include "hyperlinkstatic.h"
#include "picturebutton.h"
#include "pictureex.h"
#include "popupstatus.h"
#include "statusdialogs.h"

// 1 when the language library is the Turkish one: the toner line puts "%" before the numbers.
extern int g_bTurkishLanguage;

class CShowDlgDlg : public CStatusSkinDlg {
 public:
  enum : UINT {
    IDD = 103,
    IDI_POPUP = 128,
    IDC_ANIMATION = 1134,
    IDC_SPARE_BUTTON = 1017,
    IDC_OK_BUTTON = 1113,
    IDC_MINIMISE_BUTTON = 1015,
    IDC_CLOSE_BUTTON = 1016,
    IDC_LINK = 1024,
    IDC_TITLE = 1019,
    IDC_MESSAGE = 1020,
    IDC_TONER_LINE = 1021,
    IDC_PRINTER = 1022,
    IDC_LABEL_1005 = 1005,
    IDC_LABEL_1009 = 1009,
    IDC_LABEL_1023 = 1023,
    IDS_LABEL_1010 = 1010,
    IDS_LINK = 1011,
    IDS_UNKNOWN_REMAIN = 1012,
    IDS_TITLE_TAIL = 1014,
    IDB_BACKGROUND = 143,
    kMessageTimer = 2002,
    kMessageTimerMs = 1800,
  };

  // printer: the command line as it stands; gifLibrary: the loaded animation library.
  CShowDlgDlg(LPCWSTR printer, HMODULE gifLibrary);

  // Reads the printer's section again and shows it.
  void RefreshFromStatusFile();

  // What the last refresh left: the animation id asked for last (0: none yet) and whether it
  // loaded, and whether the message's timer runs.
  UINT AnimationId() const { return m_nAnimationId; }
  bool AnimationLoaded() const { return m_bAnimationLoaded; }
  bool MessageTimerRunning() const { return m_bMessageTimer != 0; }
  const CPictureEx& Picture() const { return m_picture; }

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  afx_msg LRESULT OnStatusChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);
  afx_msg void OnCloseButton();
  afx_msg void OnMinimise();
  afx_msg void OnSpareButton() {}
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg BOOL OnHelpInfo(HELPINFO*) { return TRUE; }
  afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }
  DECLARE_MESSAGE_MAP()

 private:
  struct TextSet {
    std::u16string title;      // at most 255 characters
    std::u16string message;    // at most 1023 characters
    std::u16string remain[4];  // cyan, magenta, yellow, black; at most 63 characters each
  };

  void SelectStatusAnimation(UINT baseId);
  std::u16string Resolve(const popup::PieceList& pieces) const;
  // Sets a text control when its text changed, and repaints it and the window behind it.
  void ShowText(UINT id, const std::u16string& text, std::u16string* shown);
  void MeasureMessage(const std::u16string& message);
  void ShowTonerLine(const popup::PopupKeys& keys);

  HICON m_hIcon = nullptr;
  WCHAR m_szPrinter[260] = {};
  WCHAR m_szStatusPath[260] = {};
  HMODULE m_hGifLibrary = nullptr;

  CPictureEx m_picture;           // 1134
  CPictureButton m_btnSpare;      // 1017
  CPictureButton m_btnOk;         // 1113
  CPictureButton m_btnMinimise;   // 1015
  CPictureButton m_btnClose;      // 1016
  CHyperlinkStatic m_link;        // 1024

  int m_nDisplayKind = 0;
  int m_bSecondPictureSet = 0;
  int m_bMessageTimer = 0;
  TextSet m_new, m_shown;
  UINT m_nAnimationId = 0;
  bool m_bAnimationLoaded = false;
};

// Writes ShowDlgAgain "1" into the printer's section of the status file by the status file's
// write rule.
void WriteShowDlgAgain(LPCWSTR section);
