// The two read-only summaries of the scan settings: the image-information panel of APP mode's
// scan window (source, resolution, colour mode, scan area, and the image and data size of the
// next scan, painted over the panel's background) and the details dialog, which lists the basic
// and advanced settings and shows only the rows that apply to the colour mode. Neither changes
// anything.
#pragma once

#include "drawstatics.h"
#include "msgdlg.h"
#include "papersize.h"
#include "uiparam.h"

#include <string>

// What the summaries read of the scan window.
class IScanInfoSource {
 public:
  virtual ~IScanInfoSource() = default;
  virtual const NewUIParameter& UIParameter() = 0;
  // Dots per inch of the current resolution.
  virtual int GetResolution() = 0;
  // The scan area in inches.
  virtual void GetScanRangeFromPreview(PaperRectInch* inches) = 0;
  // The window's font; null for the panel's own.
  virtual HFONT GetInfoFont() = 0;
  // Runs one of the window's commands (preview, scan).
  virtual void RunCommand(UINT command) = 0;
};

// The name of a resolution ("300 dpi"); an unlisted one reads as the lowest.
std::u16string GetResolutionText(int dpi);
// The string id of a resolution (75 1032, 100 1166, ... 1200 1036); 0 for any other value.
UINT ResolutionStringIdOfDpi(int dpi);
// The names of the settings' values; empty for a value outside its list.
std::u16string SourceText(int source);
std::u16string ColorModeText(int colorMode);
// "2.2" for 22, with the interface's decimal separator.
std::u16string GammaText(int gamma);

class CDlg_ImgINFO : public CScanDialog {
 public:
  explicit CDlg_ImgINFO(IScanInfoSource* source);

  // Makes the panel as a child of parent in the place of the placeholder control and shows it.
  BOOL CreateOver(CWnd* parent, HWND placeholder);
  // Paints the values anew after a setting changed.
  void RefreshInfo();

  // The values as painted, in drawing order.
  struct Texts {
    std::u16string source, colorMode, resolution, scanArea, dataSize, imageSize;
  };
  Texts GetTexts();

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  IScanInfoSource* m_pSource;
  CStaticTrans m_captions[6];
};

class CDlg_SettingInfo : public CScanDialog {
 public:
  explicit CDlg_SettingInfo(IScanInfoSource* source, CWnd* pParent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  void FillValues();
  void ArrangeRows(int colorMode);

  IScanInfoSource* m_pSource;
  CxSkinButton m_btnClose;
  // The rows' captions and values, over the background.
  CStaticTrans m_captions[12], m_values[12];
};
