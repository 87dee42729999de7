// Operations of the scan window that are not built yet: each does nothing and answers what an
// idle window would.
#include "mainuidlg.h"

// ---- commands
void CMainUIDialog::MarkCustomSetting() {}
void CMainUIDialog::ApplyLoadedSetting() {}
void CMainUIDialog::ApplySourceRules() {}
void CMainUIDialog::CreateAppPanels() {}
void CMainUIDialog::TogglePanels() {}
void CMainUIDialog::OnBnClickedAbout() {}
void CMainUIDialog::OnBnClickedHelp() {}
BOOL CMainUIDialog::OnHelpInfo(HELPINFO*) { return TRUE; }
void CMainUIDialog::OnBnClickedPort() {}
void CMainUIDialog::OnBnClickedDetails() {}
void CMainUIDialog::OnBnClickedTool0() {}
void CMainUIDialog::OnBnClickedTool1() {}
void CMainUIDialog::OnBnClickedTool2() {}
void CMainUIDialog::OnBnClickedTool3() {}
void CMainUIDialog::OnBnClickedPanels() {}
void CMainUIDialog::OnCbnSelchangeUnit() {}
void CMainUIDialog::OnHScroll(UINT, UINT, CScrollBar*) {}
void CMainUIDialog::OnVScroll(UINT, UINT, CScrollBar*) {}
void CMainUIDialog::OnBnClickedShowBasic() {}
void CMainUIDialog::OnBnClickedShowAdvanced() {}
void CMainUIDialog::OnBnClickedDeleteSetting() {}
void CMainUIDialog::OnBnClickedSaveSetting() {}
void CMainUIDialog::OnCbnSelchangeSettings() {}
void CMainUIDialog::OnCbnEditchangeSettings() {}
void CMainUIDialog::OnCbnSelendcancelSettings() {}
void CMainUIDialog::OnBnClickedDiscard() {}
void CMainUIDialog::OnClickedTabAdvanced() {}
void CMainUIDialog::OnClickedTabBasic() {}

// ---- basic, advanced
void CMainUIDialog::CreatePages() {}
void CMainUIDialog::DeletePages() {}
void CMainUIDialog::RelayToPages(MSG*) {}
