// The image-adjustment dialogs the advanced page opens from its picture buttons: gamma and
// threshold (and halftoning on the models that offer it), the histogram of the preview as shown,
// brightness and contrast per channel with their response curves, and a tone-curve preset per
// channel.
//
// The page makes each dialog once and runs it modally (DoModal) each time its button is pressed;
// every run reads the record afresh. Changes are live: an accepted change is stored in the scan
// window's record at once, marks the settings as custom and rebuilds the preview (the histogram
// only reads). Closing undoes nothing. The keyboard's OK and Cancel (Enter without a default
// button, Escape) do not close them; the Close button and the close box do, and DoModal's result
// means nothing.
#pragma once

#include "dshelpers.h"
#include "imgeffect.h"
#include "msgdlg.h"
#include "numberedit.h"
#include "skinbutton.h"
#include "transctl.h"
#include "uiparam.h"

#include <initializer_list>
#include <memory>

class CImage;
class CMainUIDialog;

// What the dialogs need of the scan window.
class IAdjustOwner {
 public:
  virtual ~IAdjustOwner() = default;
  // The working record (the window's m_StNewUIParameter).
  virtual NewUIParameter& AdjustRecord() = 0;
  // The user-settings box turns to its custom entry.
  virtual void MarkCustomSetting() = 0;
  // The display image is made again from the raw preview with the record's adjustments.
  virtual void RebuildPreviewImage() = 0;
  // The preview as displayed (24 bits per pixel, after the adjustments); null when there is none.
  virtual CImage* AdjustDisplayImage() = 0;
};

// What the four dialogs share: the owner, the frame (skinned buttons, background, title and
// labels), the channel list, the slider and edit of a value, and the way they close.
class CImageAdjustDlg : public CScanDialog {
 protected:
  // pParent: the advanced page (parent and owner of the dialog's window).
  CImageAdjustDlg(UINT templateId, CMainUIDialog* pMain, CWnd* pParent);
  CImageAdjustDlg(UINT templateId, IAdjustOwner& owner, CWnd* pParent);
  ~CImageAdjustDlg() override;

  NewUIParameter& Record() { return m_pOwner->AdjustRecord(); }
  IAdjustOwner& Owner() { return *m_pOwner; }
  // MarkCustomSetting, then RebuildPreviewImage.
  void MarkAndRebuild();
  // The channel list: master, red, green and blue in colour, the master alone otherwise.
  void FillChannelList(int comboId);
  // A control's rectangle in client coordinates (empty when the template lacks it).
  RECT ItemRect(int id) const;
  // The selection of a list, -1 for none.
  int ListSelection(int comboId) const;
  // The channel selected in the channel list (0..3), -1 for none.
  int SelectedChannel(int comboId) const;
  // The drawing area (IDC_ADJUST_AREA) is painted again.
  void InvalidateAdjustArea();

  // The frame every dialog sets up in OnInitDialog: the skinned Close button, and Reset where the
  // template has one, with their texts; the background picture; the title; the labels drawn over
  // the background (transparent) and the texts of the dialog's own controls.
  void SetUpFrame(UINT backgroundId, UINT titleId, std::initializer_list<int> transparentLabels,
                  std::initializer_list<DlgItemTextId> texts);
  // A slider of a value moved: when its position differs from the stored value, the position is
  // shown and stored, the edit shows it, and true is returned (the caller marks and rebuilds).
  static bool TakeSliderValue(CTransparentSlider& slider, CNumberEdit& edit, int& shown, int& stored);
  // The edit of a value committed: when its accepted value differs from the one shown, the value
  // is shown and stored, the slider moves to it, and true is returned.
  static bool TakeEditValue(CNumberEdit& edit, CTransparentSlider& slider, int& shown, int& stored);

  // The keyboard's OK and Cancel end nothing.
  void OnOK() override {}
  void OnCancel() override {}
  // The Close button and the close box end the dialog.
  afx_msg void OnCloseButton();
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

  int m_nChannel = 0;  // the channel shown, on the dialogs with a channel list (0 master, 1..3 RGB)
  CxSkinButton m_btnReset, m_btnClose;

 private:
  std::unique_ptr<IAdjustOwner> m_windowOwner;  // made for the scan window
  IAdjustOwner* m_pOwner;
};

// Gamma (grey and colour) and threshold (black and white), each a slider with its number edit;
// HALFTONE on the models with halftoning.
class CCGammaThresholdDlg : public CImageAdjustDlg {
 public:
  explicit CCGammaThresholdDlg(CMainUIDialog* pMain, CWnd* pParent = nullptr);
  explicit CCGammaThresholdDlg(IAdjustOwner& owner, CWnd* pParent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg LRESULT OnEditCommit(WPARAM wParam, LPARAM lParam);
  afx_msg void OnHalftone();
  afx_msg void OnReset();
  DECLARE_MESSAGE_MAP()

 private:
  void EnableThresholdGroup(BOOL enable);
  void EnableGammaGroup(BOOL enable);
  void ShowValues();

  int m_nGamma;      // as last shown, gamma times ten
  int m_nThreshold;  // as last shown
  CTransparentSlider m_sliderGamma, m_sliderThreshold;
  CNumberEdit m_editGamma, m_editThreshold;
  CTransCheckBox m_checkHalftone;
};

// The tone histogram of the preview as shown, per channel, with its mean, standard deviation,
// median and pixel count. Changes nothing.
class CCHistogramDlg : public CImageAdjustDlg {
 public:
  explicit CCHistogramDlg(CMainUIDialog* pMain, CWnd* pParent = nullptr);
  explicit CCHistogramDlg(IAdjustOwner& owner, CWnd* pParent = nullptr);

  // The bar heights drawn for 256 counts (0..200 rows above the baseline), tall spikes clipped.
  static void BarHeights(const uint32_t (&counts)[256], int (&heights)[256]);

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnChannelChange();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowStatistics();

  EffectStatistics m_stats{};
};

// Brightness and contrast per channel (-100..100 each), with the response curve of each channel.
class CCImageBrightContrastDlg : public CImageAdjustDlg {
 public:
  explicit CCImageBrightContrastDlg(CMainUIDialog* pMain, CWnd* pParent = nullptr);
  explicit CCImageBrightContrastDlg(IAdjustOwner& owner, CWnd* pParent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnChannelChange();
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg LRESULT OnEditCommit(WPARAM wParam, LPARAM lParam);
  afx_msg void OnReset();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowChannel(int channel);
  void UpdateCurves();

  int m_nBright = 0;    // as last shown for the channel
  int m_nContrast = 0;  // as last shown for the channel
  BYTE m_curves[4][256]{};
  RECT m_rcCurve{};  // the curve area, client coordinates
  CTransparentSlider m_sliderBright, m_sliderContrast;
  CNumberEdit m_editBright, m_editContrast;
};

// One of five fixed tone curves per channel.
class CDlg_Curve : public CImageAdjustDlg {
 public:
  explicit CDlg_Curve(CMainUIDialog* pMain, CWnd* pParent = nullptr);
  explicit CDlg_Curve(IAdjustOwner& owner, CWnd* pParent = nullptr);

  // The table of a preset (0..4; any other number is the identity). Preset 4 starts at 256.
  static void PresetTable(int preset, int (&table)[256]);

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnChannelChange();
  afx_msg void OnPresetChange();
  afx_msg void OnReset();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

};
