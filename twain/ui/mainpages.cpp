// The scan window's two setting pages: both made over the window's page place, the basic one
// shown, the advanced one hidden until its tab is chosen.
#include "advsetting.h"
#include "basicsetting.h"
#include "mainuidlg.h"

namespace {

// The hidden static whose rectangle both pages take.
constexpr int kPagePlace = 10315;

// Moves a made page onto the place and shows or hides it.
void Place(CWnd& page, const CRect& place, bool shown) {
  page.SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(),
                    SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

template <class Page>
void DeletePage(Page*& page) {
  if (!page) return;
  if (page->m_hWnd) page->DestroyWindow();
  delete page;
  page = nullptr;
}

}  // namespace

void CMainUIDialog::CreatePages() {
  CRect place;
  if (CWnd* placeholder = GetDlgItem(kPagePlace)) {
    placeholder->GetWindowRect(&place);
    ScreenToClient(&place);
  }
  m_pBasicSetting = new CBasicSetting(this);
  if (m_pBasicSetting->Create(this)) Place(*m_pBasicSetting, place, true);
  m_pAdvancedSetting = new CAdvancedSetting(this);
  if (m_pAdvancedSetting->Create(this)) Place(*m_pAdvancedSetting, place, false);
}

void CMainUIDialog::DeletePages() {
  DeletePage(m_pBasicSetting);
  DeletePage(m_pAdvancedSetting);
}

void CMainUIDialog::RelayToPages(MSG* msg) {
  if (m_pBasicSetting) m_pBasicSetting->RelayToolTipEvent(msg);
}
