// CAdvancedSetting: the scan window's second settings page, a frameless child dialog over the same
// place as the basic page. It edits the image processing of the working record (descreen, fading
// correction, rotation, automatic deskew, hole filling and, in APP mode, skipping blank pages)
// and opens the four image-adjustment dialogs and the border dialog, which edit the rest of the
// advanced values. Every change is stored in the record at once; a change the user made marks
// the settings as custom. Enter and Escape never close the page; Alt with the language's preview
// or scan key runs the window's preview or scan command.
#pragma once

#include <afxwin.h>

#include "drawstatics.h"
#include "msgdlg.h"
#include "skinbutton.h"
#include "transctl.h"
#include "uiparam.h"

#include <memory>

class CMainUIDialog;
class ISaveSettings;
class CCImageBrightContrastDlg;
class CCGammaThresholdDlg;
class CCHistogramDlg;
class CDlg_Curve;
class CDlg_WhiteSet;

// Process-wide copy of the skip-blank-page box (APP mode), beside the save settings' own flag.
extern BOOL g_bSkipBlankPage;

// What the page asks of the scan window.
class IAdvancedOwner {
 public:
  virtual ~IAdvancedOwner() = default;
  // The window's working record.
  virtual NewUIParameter& Record() = 0;
  // Turns the user-settings box to the custom entry.
  virtual void MarkCustomSetting() = 0;
  // Draws the previewed page again with the record's image adjustments.
  virtual void RebuildPreviewImage() = 0;
  // Whether the user-settings box shows the default setting's name.
  virtual bool ShowsDefaultSetting() = 0;
  // Dots per inch of the record's resolution.
  virtual int GetResolution() = 0;
  // APP mode's save settings (the skip-blank-page flag lives there); null without them.
  virtual ISaveSettings* SaveSettings() = 0;
  // The scan window itself: the border dialog's parent, and the target of the Alt commands.
  virtual CWnd* Window() = 0;
};

class CAdvancedSetting : public CScanDialog {
 public:
  // The page of the scan window, which it reaches through its operations.
  explicit CAdvancedSetting(CMainUIDialog* pMainDlg);
  // The page of any owner (the window's operations behind an interface).
  explicit CAdvancedSetting(IAdvancedOwner* owner);
  ~CAdvancedSetting() override;

  // Makes the page, hidden, as a child of the parent, from the language library's template.
  BOOL Create(CWnd* pParent);
  using CScanDialog::Create;

  // Re-derives every control from the record, the model options and the save settings. In APP
  // mode with ID-card scanning on, the advanced values go back to their defaults (only when they
  // differ, then the preview is drawn again) and the lists and adjustment buttons are disabled.
  void RefreshAdvanced();
  // Applies the record's colour mode to the page: what is enabled, and the values a mode cannot
  // have (fading correction and the colour channels' adjustments below colour, descreen and
  // every adjustment in black and white) cleared in the record. Run by the basic page.
  void ApplyColorModeToAdvanced();
  // The histogram button, enabled by the window as it shows the page (before RefreshAdvanced).
  void EnableHistogramButton(BOOL enable);

  // The scan window (null for a page of another owner) and the owner's operations, for the
  // adjustment dialogs this page opens.
  CMainUIDialog* GetMainDlg() const { return m_pMainDlg; }
  IAdvancedOwner& Owner() const { return *m_pOwner; }
  NewUIParameter& Record() const { return m_pOwner->Record(); }

  // The advanced values the model gives by default (what restore defaults and the ID-card switch
  // write, only where the record differs).
  static AdvancedSetting DefaultAdvancedSetting();

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnCbnSelchangeDescreen();
  afx_msg void OnCbnSelchangeFadeCorrect();
  afx_msg void OnCbnSelchangeRotate();
  afx_msg void OnBnClickedDeskew();
  afx_msg void OnBnClickedSkipBlankPage();
  afx_msg void OnBnClickedFillHole();
  afx_msg void OnBnClickedBorder();
  afx_msg void OnBnClickedBrightContrast();
  afx_msg void OnBnClickedGammaThreshold();
  afx_msg void OnBnClickedHistogram();
  afx_msg void OnBnClickedCurve();
  afx_msg void OnBnClickedAdvancedDefaults();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void ReadAdvancedOptions();
  void SkinButtons();
  void CreateDialogs();
  void DeleteDialogs();
  void SelectLists();
  void EnableControl(int id, bool enable);
  // A list's selection into its field when it differs, marking the settings custom; whether it did.
  bool StoreSelection(int id, int& field);
  void RunModal(CDialog* dialog);
  bool GetResolutionBelowFinest() const;
  // APP mode with ID-card scanning chosen.
  bool IDCardScanOn() const;
  // The skip-blank-page flag of the save settings; null outside APP mode.
  int* SkipBlankFlag() const;

  CMainUIDialog* m_pMainDlg = nullptr;
  std::unique_ptr<IAdvancedOwner> m_ownAdapter;  // the window behind the interface
  IAdvancedOwner* m_pOwner = nullptr;

  // Model options read as the page is made.
  bool m_bHasAutoRotate = false;
  bool m_bHasSkipBlankPage = false;
  bool m_bHasFillHole = false;

  Trans_GroupBox m_grpProcessing, m_grpAdjustment;
  CTransCheckBox m_chkDeskew, m_chkSkipBlank, m_chkFillHole;
  CxSkinButton m_btnBorder, m_btnBrightContrast, m_btnGamma, m_btnHistogram, m_btnCurve, m_btnDefaults;

  CCImageBrightContrastDlg* m_pBrightContrastDlg = nullptr;
  CCGammaThresholdDlg* m_pGammaDlg = nullptr;
  CCHistogramDlg* m_pHistogramDlg = nullptr;
  CDlg_Curve* m_pCurveDlg = nullptr;
  CDlg_WhiteSet* m_pBorderDlg = nullptr;
};
