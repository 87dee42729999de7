// The advanced page on the scan window itself: the window's operations behind the page's owner
// interface. Kept apart so that a page on another owner does not bring the window in.
#include "advsetting.h"
#include "dshelpers.h"
#include "mainuidlg.h"
#include "twrc.h"

namespace {

// The scan window's operations as the page asks for them.
class MainWindowOwner : public IAdvancedOwner {
 public:
  explicit MainWindowOwner(CMainUIDialog* window) : m_window(window) {}
  NewUIParameter& Record() override { return m_window->m_StNewUIParameter; }
  void MarkCustomSetting() override { m_window->MarkCustomSetting(); }
  void RebuildPreviewImage() override { m_window->RebuildPreviewImage(); }
  bool ShowsDefaultSetting() override { return m_window->ShowsDefaultSetting(); }
  int GetResolution() override { return m_window->GetResolution(); }
  ISaveSettings* SaveSettings() override { return m_window->SaveSettings(); }
  CWnd* Window() override { return m_window; }

 private:
  CMainUIDialog* m_window;
};

}  // namespace

CAdvancedSetting::CAdvancedSetting(CMainUIDialog* pMainDlg)
    : CScanDialog(IDD_ADVANCED, pMainDlg),
      m_pMainDlg(pMainDlg),
      m_ownAdapter(std::make_unique<MainWindowOwner>(pMainDlg)),
      m_pOwner(m_ownAdapter.get()) {}

