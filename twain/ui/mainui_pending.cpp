// Operations of the scan window that are not built yet: each does nothing and answers what an
// idle window would.
#include "mainuidlg.h"

// ---- flows
void CMainUIDialog::OnBnClickedScan() {}
int CMainUIDialog::Scan_() { return 0; }
bool CMainUIDialog::ScanWithoutUI() { return false; }
int CMainUIDialog::UpdateNoUIScanParam(int, int, int, int) { return 0; }
int CMainUIDialog::SetScanParam(int) { return -1; }
BOOL CMainUIDialog::QueryFeederLoaded() { return FALSE; }
int __stdcall CMainUIDialog::myScanCallBack(void* context, int) { return context ? 0 : -1; }
int __stdcall CMainUIDialog::FlatbedScanCallBack(void* context, int) { return context ? 0 : -1; }
ScanPage* CMainUIDialog::Page() { return nullptr; }
int CMainUIDialog::OpenDevice() { return -1; }
HWND CMainUIDialog::OpenProgressDialog() { return nullptr; }
void CMainUIDialog::RunProgressDialog(HWND, HANDLE started) {
  if (started) SetEvent(started);
}
HWND CMainUIDialog::ManualDuplexDialog() { return nullptr; }
void CMainUIDialog::RunManualDuplexDialog() {}
bool CMainUIDialog::HasMergeScanDialog() { return false; }
int CMainUIDialog::RunMergeScanDialog() { return 0; }
void CMainUIDialog::ResetMergeScan() {}
void CMainUIDialog::SetMergeScanNextPage(BOOL) {}
bool CMainUIDialog::HasIDCardDialog() { return false; }
int CMainUIDialog::IDCardPageNumber() { return 0; }
int CMainUIDialog::RunIDCardDialog() { return 0; }
void CMainUIDialog::ResetIDCard() {}
void CMainUIDialog::SetIDCardNextPage(BOOL) {}
void CMainUIDialog::PostScanCommand() {}

