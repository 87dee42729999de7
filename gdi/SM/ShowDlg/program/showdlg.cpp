// rc8800gdisd: the status pop-up. One process per printer, started by the status monitor with the
// printer's name as its whole command line; it shows the printer's state until the user or the
// monitor closes it.
#include <afxwinappex.h>
#include <commctrl.h>

#include <string>

#include "monitor.h"
#include "showdlgdlg.h"

namespace {

constexpr const char16_t* kGifLibrary = u"rc8800gdismgifrc.dll";

class CShowDlgApp : public CWinAppEx {
 public:
  BOOL InitInstance() override;
};

CShowDlgApp theApp;

void InitializationFailed() {
  MessageBoxW(nullptr, u"Initialization failed, please re-start the printer status monitor.", u"Status Show", MB_OK);
}

// <program folder>\rc8800gdismgifrc.dll; false when the path does not fit.
bool GetGifLibraryPath(WCHAR (&path)[MAX_PATH]) {
  WCHAR program[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, program, ARRAYSIZE(program));
  if (n == 0 || n >= ARRAYSIZE(program)) return false;
  if (WCHAR* slash = wcsrchr(program, u'\\')) slash[1] = 0;
  const std::u16string full = std::u16string(program) + kGifLibrary;
  if (full.size() >= MAX_PATH) return false;
  lstrcpynW(path, full.c_str(), MAX_PATH);
  return true;
}

BOOL CShowDlgApp::InitInstance() {
  INITCOMMONCONTROLSEX icc{sizeof icc, 0xFF};
  InitCommonControlsEx(&icc);
  if (!m_lpCmdLine || !m_lpCmdLine[0]) return FALSE;

  WCHAR langPath[MAX_PATH];
  SelectLanguageLibrary(langPath);
  HMODULE language = langPath[0] ? LoadLibraryW(langPath) : nullptr;
  if (!language) {
    InitializationFailed();
    return FALSE;
  }
  AfxSetResourceHandle(language);
  g_bTurkishLanguage = wcsstr(langPath, u"rc8800gdismtr.dll") ? 1 : 0;

  WCHAR gifPath[MAX_PATH];
  HMODULE gif = GetGifLibraryPath(gifPath) ? LoadLibraryW(gifPath) : nullptr;
  if (!gif) {
    InitializationFailed();
    FreeLibrary(language);
    return FALSE;
  }

  // One pop-up per printer and logon session. The name is escaped: a printer name holds
  // backslashes (every shared printer's does), which no object name may hold.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, popup::PopupMutexName(m_lpCmdLine).c_str());
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    FreeLibrary(gif);
    FreeLibrary(language);
    return FALSE;
  }

  RegisterDialogClassAs(kPopupClass);

  {
    CShowDlgDlg dlg(m_lpCmdLine, gif);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
  }
  FreeLibrary(gif);
  FreeLibrary(language);
  // The mutex is held until the process ends.
  return FALSE;
}

}  // namespace
