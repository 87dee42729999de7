// The scan window as the owner of the image-adjustment dialogs: its working record, the custom
// mark, the preview rebuild and the display image.
#include "adjustdlgs.h"
#include "mainuidlg.h"
#include "modelini.h"
#include "twrc.h"

namespace {

class WindowOwner final : public IAdjustOwner {
 public:
  explicit WindowOwner(CMainUIDialog& window) : m_window(window) {}
  NewUIParameter& AdjustRecord() override { return m_window.m_StNewUIParameter; }
  void MarkCustomSetting() override { m_window.MarkCustomSetting(); }
  void RebuildPreviewImage() override { m_window.RebuildPreviewImage(); }
  CImage* AdjustDisplayImage() override { return &m_window.m_DisplayImage; }

 private:
  CMainUIDialog& m_window;
};

}  // namespace

CImageAdjustDlg::CImageAdjustDlg(UINT templateId, CMainUIDialog* pMain, CWnd* pParent)
    : CScanDialog(templateId, pParent), m_windowOwner(std::make_unique<WindowOwner>(*pMain)), m_pOwner(m_windowOwner.get()) {}

CCGammaThresholdDlg::CCGammaThresholdDlg(CMainUIDialog* pMain, CWnd* pParent)
    : CImageAdjustDlg(IDD_GAMMA_THRESHOLD, pMain, pParent),
      m_nGamma(GetDefaultGamma()),
      m_nThreshold(GetDefaultThreshold()) {}

CCHistogramDlg::CCHistogramDlg(CMainUIDialog* pMain, CWnd* pParent) : CImageAdjustDlg(IDD_HISTOGRAM, pMain, pParent) {}

CCImageBrightContrastDlg::CCImageBrightContrastDlg(CMainUIDialog* pMain, CWnd* pParent)
    : CImageAdjustDlg(IDD_BRIGHT_CONTRAST, pMain, pParent) {}

CDlg_Curve::CDlg_Curve(CMainUIDialog* pMain, CWnd* pParent) : CImageAdjustDlg(IDD_TONE_CURVE, pMain, pParent) {}
