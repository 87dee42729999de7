// Operations of the scan window that are not built yet: each does nothing and answers what an
// idle window would.
#include "mainuidlg.h"

// ---- preview
void CMainUIDialog::OnBnClickedPreview() {}
bool CMainUIDialog::OpenDeviceForPreview() { return false; }
DWORD WINAPI CMainUIDialog::Previewthread(LPVOID) { return 0; }
DWORD WINAPI CMainUIDialog::Previewthread2(LPVOID) { return 0; }
DWORD WINAPI CMainUIDialog::PreviewProgressPoller(LPVOID) { return 0; }
void CMainUIDialog::ResetPreviewImage() {}
void CMainUIDialog::RebuildPreviewImage() {}
void CMainUIDialog::DiscardPreview(BOOL) {}
void CMainUIDialog::ApplyScanSizeToPreview() {}
void CMainUIDialog::UpdatePreviewResolution() {}
void CMainUIDialog::UpdateSizeInfo(BOOL) {}
int CMainUIDialog::GetPaperKind(int) { return 0; }
void CMainUIDialog::NotifySelectionChanged() {}
void CMainUIDialog::SelectCustomScanSize() {}
void CMainUIDialog::SetZoomButtons(BOOL, BOOL) {}
void CMainUIDialog::HandScrollPreviewBy(int, int) {}
void CMainUIDialog::GetScanRangeFromPreview(PaperRectInch* inches) { *inches = PaperRectInch{}; }
LRESULT CMainUIDialog::OnPreviewLines(WPARAM, LPARAM) { return 0; }

