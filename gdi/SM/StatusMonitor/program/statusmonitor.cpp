// rc8800gdism: the status monitor. One hidden process per session: its window (found by class)
// takes the job notices of the printer UI, its worker polls the watched printers every two
// seconds, and each judged record may start, refresh or close the printer's pop-up.
#include <afxwin.h>
#include <commctrl.h>
#include <strsafe.h>

#include "monitor.h"
#include "monitordlg.h"

namespace {

void Trace(LPCWSTR text) { OutputDebugStringW(text); }

class CStatusMonitorApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  WCHAR m_szComputerName[32] = {};
  bool m_bQuiet = false;
  HANDLE m_hMutex = nullptr;
  HMODULE m_hLangLib = nullptr;
};

CStatusMonitorApp theApp;

BOOL CStatusMonitorApp::InitInstance() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  if (!m_lpCmdLine || !m_lpCmdLine[0]) return FALSE;
  m_bQuiet = wcscmp(m_lpCmdLine, kQuietStart) == 0;
  WCHAR line[320];
  StringCchPrintfW(line, ARRAYSIZE(line), u"-------SM-----SM get the Argument is %s\n", m_lpCmdLine);
  Trace(line);

  WCHAR langPath[MAX_PATH];
  SelectLanguageLibrary(langPath);
  m_hLangLib = LoadLibraryW(langPath);
  if (!m_hLangLib) {
    MessageBoxW(nullptr, u"Initialization failed, please re-start the printer status monitor.", u"Status Monitor",
                MB_OK);
    return FALSE;
  }
  AfxSetResourceHandle(m_hLangLib);

  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version) && version.dwMajorVersion > 5) {
    using Filter = BOOL(WINAPI*)(UINT, DWORD);
    if (auto filter = reinterpret_cast<Filter>(
            GetProcAddress(GetModuleHandleW(u"user32.dll"), "ChangeWindowMessageFilter")))
      filter(WM_SM_ACTIVATE, MSGFLT_ADD);
  }

  m_hMutex = CreateMutexW(nullptr, FALSE, kMonitorMutexName);
  if (!m_hMutex) return FALSE;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    return FALSE;
  }

  CStatusMonitorDlg::RegisterWindowClass();
  DWORD size = ARRAYSIZE(m_szComputerName);
  GetComputerNameW(m_szComputerName, &size);
  LoadModelList();

  CStatusMonitorDlg dlg(m_bQuiet, m_szComputerName);
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  // A pass still running would go on using what the process frees as it ends: the process ends
  // here at once, its worker with it (the status file is already gone).
  if (dlg.WorkerLeftRunning()) TerminateProcess(GetCurrentProcess(), 0);
  return FALSE;
}

}  // namespace
