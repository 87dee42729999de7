// The scan window's life: construction with the language library, start-up, the keyboard hook,
// the title, timers, top-most handling, error display, close and destroy.
#include "mainuidlg.h"

#include "advsetting.h"
#include "basicsetting.h"
#include "capability.h"
#include "dshelpers.h"
#include "dsres.h"
#include "language.h"
#include "lld.h"
#include "modelini.h"
#include "msgdlg.h"
#include "scansettings.h"
#include "twainds.h"

#include <string>
#include <vector>

IMPLEMENT_DYNAMIC(CMainUIDialog, CDialog)

CMainUIDialog* CMainUIDialog::s_pHooked = nullptr;

BEGIN_MESSAGE_MAP(CMainUIDialog, CDialog)
ON_BN_CLICKED(IDC_MAIN_CLOSE, OnBnClickedClose)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_MAIN_ABOUT, OnBnClickedAbout)
ON_BN_CLICKED(IDC_MAIN_PREVIEW, OnBnClickedPreview)
ON_BN_CLICKED(IDC_MAIN_SCAN, OnBnClickedScan)
ON_BN_CLICKED(IDC_MAIN_HELP, OnBnClickedHelp)
ON_BN_CLICKED(IDC_MAIN_TOOL_SELECT, OnBnClickedTool0)
ON_BN_CLICKED(IDC_MAIN_TOOL_ZOOM_IN, OnBnClickedTool1)
ON_BN_CLICKED(IDC_MAIN_TOOL_ZOOM_OUT, OnBnClickedTool2)
ON_BN_CLICKED(IDC_MAIN_TOOL_HAND, OnBnClickedTool3)
ON_BN_CLICKED(IDC_MAIN_PANELS, OnBnClickedPanels)
ON_CBN_SELCHANGE(IDC_MAIN_UNIT, OnCbnSelchangeUnit)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_BN_CLICKED(IDC_MAIN_PORT, OnBnClickedPort)
ON_WM_TIMER()
ON_WM_ACTIVATE()
ON_BN_CLICKED(IDC_MAIN_SHOW_BASIC, OnBnClickedShowBasic)
ON_BN_CLICKED(IDC_MAIN_SHOW_ADVANCED, OnBnClickedShowAdvanced)
ON_BN_CLICKED(IDC_MAIN_DELETE, OnBnClickedDeleteSetting)
ON_BN_CLICKED(IDC_MAIN_SAVE, OnBnClickedSaveSetting)
ON_CBN_SELCHANGE(IDC_MAIN_SETTINGS, OnCbnSelchangeSettings)
ON_CBN_EDITCHANGE(IDC_MAIN_SETTINGS, OnCbnEditchangeSettings)
ON_CBN_SELENDCANCEL(IDC_MAIN_SETTINGS, OnCbnSelendcancelSettings)
ON_BN_CLICKED(IDC_MAIN_DISCARD, OnBnClickedDiscard)
ON_BN_CLICKED(IDC_MAIN_DETAILS, OnBnClickedDetails)
ON_WM_ERASEBKGND()
ON_WM_HELPINFO()
ON_STN_CLICKED(IDC_MAIN_TAB_ADVANCED, OnClickedTabAdvanced)
ON_STN_CLICKED(IDC_MAIN_TAB_BASIC, OnClickedTabBasic)
ON_MESSAGE(WM_DS_PREVIEWLINES, OnPreviewLines)
ON_MESSAGE(WM_DS_ERRORNOTICE, OnErrorNotice)
END_MESSAGE_MAP()

namespace {

// Gives the folder with a closing backslash, so callers can append a file name directly: "C:\Temp"
// becomes "C:\Temp\". An empty result means failure.
std::u16string TempFolder() {
  WCHAR folder[MAX_PATH] = {};
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  // When the buffer is too small, GetTempPathW answers the size it needs and not a copied length,
  // so such an n must not be used to build the string.
  if (n == 0 || n >= MAX_PATH) return {};
  std::u16string path(folder, n);
  if (path.back() != u'\\') path += u'\\';
  return path;
}

// The page stores a scan leaves behind when its process ends without unloading the source.
void DeleteStaleTempFiles() {
  const std::u16string folder = TempFolder();
  // With an empty folder the pattern would be relative, and the loop would delete matching files
  // in the current directory.
  if (folder.empty()) return;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + u"Tav*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // The result is ignored: a file that another process holds open without sharing deletion stays
    // where it is.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

std::u16string WindowText(HWND window) {
  const int n = window ? GetWindowTextLengthW(window) : 0;
  if (n <= 0) return {};
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  // The count actually copied sets the final length, because GetWindowTextLengthW may report more
  // than the text holds. The extra unit in the buffer takes the terminator.
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), n + 1)));
  return text;
}

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty, since an empty one matches at
// every position and the loop would not end.
void ReplaceAll(std::u16string& text, const std::u16string& what, const std::u16string& with) {
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// A REG_SZ value of the open key; false when it is missing or not text.
bool ReadRegText(HKEY key, LPCWSTR name, std::u16string* value) {
  DWORD type = 0, bytes = 0;
  // This first query passes no buffer and learns only type and size; the value is read by the
  // second query.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) return false;
  if (bytes > 64 * 1024) return false;
  // Registry text may be stored without its terminator; the spare zeroed unit guarantees one.
  std::vector<BYTE> data(bytes + sizeof(WCHAR), 0);
  // The value can change between the two queries. One that has grown no longer fits and fails
  // here, and one that has changed its type is refused.
  if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS || type != REG_SZ) return false;
  const auto* text = reinterpret_cast<const char16_t*>(data.data());
  size_t length = 0;
  while (length < bytes / sizeof(WCHAR) && text[length]) ++length;
  // The length stops at the first null or at the stored size. "AB" stored with its terminator is 6
  // bytes, 3 units, and yields a length of 2.
  value->assign(text, length);
  return true;
}

// The marker of a network installation: its whole text, or nothing (false) when the file is
// absent; *unreadable when it exists but could not be read whole.
constexpr DWORD kMarkerMaxBytes = 4096;
// The caller must look at both answers: false means no file, true with *unreadable clear means
// *text is filled, and true with *unreadable set means *text was not touched.
bool ReadMarker(const std::u16string& path, std::u16string* text, bool* unreadable) {
  *unreadable = false;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *unreadable = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    // A missing file or folder gives false and false. Another failure, such as a sharing
    // violation, gives true and true, so it is not mistaken for a first run.
    return *unreadable;
  }
  LARGE_INTEGER size = {};
  std::vector<BYTE> bytes;
  // A marker above the limit counts as unreadable instead of being cut short. An empty file is
  // accepted and gives an empty text.
  if (GetFileSizeEx(f, &size) && size.QuadPart >= 0 && size.QuadPart <= kMarkerMaxBytes) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty() && (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()))
      *unreadable = true;
  } else {
    *unreadable = true;
  }
  CloseHandle(f);
  if (*unreadable) return true;
  text->clear();
  // Two bytes make one unit, low byte first: 0x41 0x00 becomes U+0041. An odd byte at the end is
  // dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text->push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
  // A byte order mark is accepted but is not part of the text; WriteMarker writes none.
  if (!text->empty() && text->front() == u'\xFEFF') text->erase(0, 1);
  return true;
}

// Replaces the whole file with the text, low byte first, which is the form ReadMarker takes back.
// True only when every byte was written.
bool WriteMarker(const std::u16string& path, const std::u16string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::vector<BYTE> bytes;
  for (char16_t c : text) bytes.push_back(static_cast<BYTE>(c & 0xFF)), bytes.push_back(static_cast<BYTE>(c >> 8));
  DWORD done = 0;
  const BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
  CloseHandle(f);
  return ok != FALSE;
}

}  // namespace

CMainUIDialog::CMainUIDialog() {
  // The application object points at this window from here on; the destructor takes the pointer
  // back if it is still this one.
  if (CWinApp* app = AfxGetApp()) app->m_pMainWnd = this;
  DeleteStaleTempFiles();

  WCHAR code[MAX_PATH] = {};
  GetLanguageIndex(code);
  // The flag covers Arabic as well as Hebrew; SkinButtons uses it to choose the right-to-left
  // background.
  g_bHebrew = lstrcmpW(code, u"he") == 0 || lstrcmpW(code, u"ar") == 0;
  if (g_bHebrew) TraceW(u"g_bHebrew = TRUE;");
  WCHAR library[MAX_PATH] = {};
  if (GetLanguageLibraryPath(code, library)) m_hLangLib = LoadLibraryW(library);
  // Both old handles are noted before either is replaced, so that the destructor can put them
  // back. Without a language library nothing is switched and nothing is restored.
  m_hSavedResource = AfxGetResourceHandle();
  m_hSavedTextLibrary = GetResourceLibrary() == g_hInstance ? nullptr : GetResourceLibrary();
  if (m_hLangLib) {
    AfxSetResourceHandle(m_hLangLib);
    SetResourceLibrary(m_hLangLib);
  }

  // The APP-mode template names this class: the dialog class under another name.
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  // This has to be done before the window is created, since a dialog template can name only a
  // class that is already registered. The copy keeps the standard dialog's window procedure and
  // changes just name and instance.
  if (GetClassInfoExW(m_hLangLib ? m_hLangLib : g_hInstance, u"#32770", &wc)) {
    wc.lpszClassName = kMainWindowClass;
    wc.hInstance = m_hLangLib ? m_hLangLib : g_hInstance;
    RegisterClassExW(&wc);  // already there from an earlier window: it serves as it is
  }
}

CMainUIDialog::~CMainUIDialog() {
  // The window goes first, while the pages and panels that belong to it still exist as objects;
  // OnDestroy still uses m_pImgSaveSets, which is released further down.
  Destroy();
  DeletePages();
  m_pSettingInfo.reset();
  m_pProgressDlg.reset();
  m_pImgInfo.reset();
  m_pImgSaveSets.reset();
  m_pMergeScan.reset();
  m_pIDCardScan.reset();
  m_pIDCardScanInfo.reset();
  if (m_hBasicBackground) DeleteObject(m_hBasicBackground);
  if (m_hAppBackground) DeleteObject(m_hAppBackground);
  // A class a module registers outlives the module's unloading: take it away with the module
  // that holds it, so that the next window (or another program of the process) registers it
  // afresh instead of finding one whose instance is gone.
  UnregisterClassW(kMainWindowClass, m_hLangLib ? m_hLangLib : g_hInstance);
  // The old handles are put back before the library is freed; otherwise later resource lookups
  // would go to a module that is no longer loaded.
  if (m_hLangLib) {
    SetResourceLibrary(m_hSavedTextLibrary);
    AfxSetResourceHandle(m_hSavedResource);
    FreeLibrary(m_hLangLib);
  }
  // A main window that somebody else has set in the meantime is left alone.
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

BOOL CMainUIDialog::CreateMainWindow(CWnd* parent) {
  return CDialog::Create(m_bAppMode ? IDD_MAIN_APP : IDD_MAIN_TWAIN, parent);
}

bool CMainUIDialog::Create(CDsProxy* engine, HWND parent, bool appMode) {
  // The fields are set before the window is made, because OnInitDialog runs inside the creation
  // call and already reads the mode and the no-interface flag.
  m_pEngine = engine;
  m_hAppWindow = parent;
  m_bAppMode = appMode;
  m_bWithoutUI = g_bNoUI;
  return CreateMainWindow(CWnd::FromHandle(parent)) != FALSE;
}

void CMainUIDialog::Show(int command) {
  // In no-interface mode the window exists but stays hidden, whatever command the caller passes.
  if (m_hWnd && !m_bWithoutUI) ShowWindow(command);
}

// Can be called repeatedly, since each step checks its own handle; the destructor relies on that
// after an explicit call. The hook is removed after the window because the hook procedure passes
// messages on untouched once s_pHooked is null.
void CMainUIDialog::Destroy() {
  if (m_hWnd) DestroyWindow();
  if (m_hHook) {
    UnhookWindowsHookEx(m_hHook);
    m_hHook = nullptr;
  }
  if (s_pHooked == this) s_pHooked = nullptr;
}

void CMainUIDialog::Forget() {
  // The window and the boxes it made, its hook with them, went with the thread that made them;
  // the controls it holds find their windows gone when they are deleted. A progress box its
  // thread ended in is replaced by one that has not been opened, once the owners it disabled
  // (the application's window) are enabled again, as is the application's window under an error
  // box the thread ended in, and that box is let go.
  Detach();
  m_hHook = nullptr;
  if (s_pHooked == this) s_pHooked = nullptr;
  // The window may have been destroyed since its handle was noted, hence the check before enabling
  // it.
  if (m_hDisabledByBox && ::IsWindow(m_hDisabledByBox)) ::EnableWindow(m_hDisabledByBox, TRUE);
  m_hDisabledByBox = nullptr;
  // Each box lets go of its dead handle before its object is deleted, so that the destructor does
  // not try to destroy a window of the ended thread.
  for (const auto& box : m_ErrorBoxes) box->Detach();
  m_ErrorBoxes.clear();
  {
    // The errors of the ended thread's scan that it had still to show are not shown later.
    std::lock_guard<std::mutex> hold(m_ErrorLock);
    m_DeferredErrors.clear();
  }
  if (m_pProgressDlg && m_pProgressDlg->m_hWnd) {
    // The owners are enabled before the box is detached and replaced, as the old object is the one
    // that knows which windows it disabled.
    m_pProgressDlg->EnableOwnersLeftDisabled();
    m_pProgressDlg->Detach();
    m_pProgressDlg = std::make_unique<CScanProgressDlg>();
  }
}

BOOL CMainUIDialog::PreTranslate(MSG* msg) { return m_hWnd ? PreTranslateMessage(msg) : FALSE; }

void CMainUIDialog::ClearScanRunning() { m_bBusy = FALSE; }

void CMainUIDialog::EnableUI(BOOL enable) {
  if (m_bWithoutUI || !m_hWnd) return;
  EnableWindow(enable);
  if (m_Preview.m_hWnd) m_Preview.EnableWindow(enable);
}

void CMainUIDialog::ShowError(UINT stringId) { ReportScanError({stringId, 0, 0}); }

void CMainUIDialog::ShowDevMonError(int operation, int status) {
  // A status of zero or more is not reported, except for operation 5, which is reported with any
  // status. Operation 3 with status 0 returns here; operation 5 with status 0 goes on to a box.
  if (status >= 0 && operation != 5) return;
  // The string number 0 tells ShowErrorBox to build the text from operation and status.
  ReportScanError({0, operation, status});
}

// An error takes one of three ways: traced only, queued for the window's thread, or shown at once.
// Each of them ends with m_bScanError set, so callers can test that flag whichever way was taken.
void CMainUIDialog::ReportScanError(const ErrorBox& box) {
  if (m_bWithoutUI && !IndicatorsWanted()) {
    // The application asked for no boxes: the error answers its call, and nobody waits on a box.
    TraceW(u"scan error without indicators: string %u, operation %d, status %d", box.stringId, box.operation,
           box.status);
    m_bScanError = TRUE;
    return;
  }
  // Set as soon as the error is accepted for display, so a queued error counts as told before its
  // box has appeared.
  g_bScanErrorTold = TRUE;
  if (GetCurrentThreadId() != m_dwWindowThread) {
    // A modal box belongs to the window's thread: one on the scan thread would run a second
    // message loop over the window's, and a windowless source would have nobody to answer it.
    std::lock_guard<std::mutex> hold(m_ErrorLock);
    // The box appears when ShowDeferredErrors runs. The lock is needed because that method empties
    // the same list from another thread.
    m_DeferredErrors.push_back(box);
  } else {
    ShowErrorBox(box);
  }
  m_bScanError = TRUE;
}

// Has to be called on the window's thread, since it opens modal boxes directly and makes no check
// of its own.
void CMainUIDialog::ShowDeferredErrors() {
  // One at a time, taken from the list as it is shown: this frame holds none of them while a box
  // runs (a thread that ends in a box never unwinds it).
  for (;;) {
    ErrorBox box = {};
    {
      // The lock covers only the removal. Held while a box is open, it would block the scan thread
      // in ReportScanError until the person answered.
      std::lock_guard<std::mutex> hold(m_ErrorLock);
      // The list is looked at again after each box, so errors queued while one was open are shown
      // in the same call, oldest first.
      if (m_DeferredErrors.empty()) return;
      box = m_DeferredErrors.front();
      m_DeferredErrors.erase(m_DeferredErrors.begin());
    }
    ShowErrorBox(box);
  }
}

void CMainUIDialog::ShowErrorBox(const ErrorBox& box) {
  // Only device errors, which carry no string number, drop the top-most state here, so that the
  // box is not hidden behind the window.
  if (!box.stringId && g_bPhotoshopCS2Host) SetTopMost(FALSE);
  // Without the window the box is modal to the application's window, as the progress box is: the
  // person answers it before closing the application. Should this thread end in the box, the
  // thread that takes the source over enables that window again and lets the box go (Forget).
  m_ErrorBoxes.push_back(
      std::make_unique<CErrorDlg>(m_bWithoutUI ? CWnd::FromHandle(m_hAppWindow) : m_hWnd ? this : nullptr));
  // The list holds pointers, so this reference stays valid if a nested box makes the list grow.
  // Nested boxes remove themselves first, which leaves this box last again for pop_back.
  CErrorDlg& dlg = *m_ErrorBoxes.back();
  dlg.m_strMessage = (box.stringId ? LoadStringById(box.stringId)
                                   : GetDevMonErrorText(box.operation, static_cast<DevMonStatus>(box.status)))
                         .c_str();
  // Boxes can nest. The first finds the application's window enabled and notes it; a second finds
  // it disabled already, changes nothing, and puts the same handle back. When the first ends, the
  // value returns to null.
  const HWND outer = m_hDisabledByBox;
  // Noted only while the window is enabled: one that the application had disabled itself must not
  // be enabled later by Forget.
  if (m_bWithoutUI && m_hAppWindow && ::IsWindowEnabled(m_hAppWindow)) m_hDisabledByBox = m_hAppWindow;
  dlg.DoModal();
  m_hDisabledByBox = outer;
  m_ErrorBoxes.pop_back();
}

// The flag is used up by the next OnActivate, which ends the scan session and starts the delayed
// close.
void CMainUIDialog::MarkEndScanOnActivate() { m_bCloseOnActivate = TRUE; }

ISaveSettings* CMainUIDialog::SaveSettings() { return m_pImgSaveSets.get(); }

// Without an interface the value comes from a global; otherwise the stored setting is a table
// index that has to be turned into dpi.
int CMainUIDialog::GetResolution() {
  if (m_bWithoutUI) return gnNoUIResolution;
  return GetResolutionTableDpi(m_StNewUIParameter.basicsetting.iResolution);
}

HFONT CMainUIDialog::GetInfoFont() {
  return m_hWnd ? reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)) : nullptr;
}

// Takes the same path as a click on the button. Commands other than these two are ignored.
void CMainUIDialog::RunCommand(UINT command) {
  if (command == kCommandScan) OnBnClickedScan();
  if (command == kCommandPreview) OnBnClickedPreview();
}

void CMainUIDialog::ActivateMain() {
  if (m_hWnd && !m_bWithoutUI && ::IsWindowVisible(m_hWnd)) ::SetActiveWindow(m_hWnd);
}

// Switching on is temporary: the window is raised above the others, and a timer puts it back among
// the normal windows after 100 ms. The present rectangle is passed along so that the window does
// not move.
void CMainUIDialog::SetTopMost(BOOL on) {
  // A window without a user interface is never shown, not even to come to the front.
  if (!g_bTopMostHost || !m_hWnd || m_bWithoutUI) return;
  RECT r;
  GetWindowRect(&r);
  if (on) {
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOSENDCHANGING | SWP_SHOWWINDOW);
    SetTimer(kTimerTopMost, 100);
  } else {
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
  }
}

// The title depends on the port in m_StNewUIParameter, so OnInitDialog calls this only after the
// settings are loaded.
void CMainUIDialog::SetWindowTitle() {
  std::u16string title;
  if (m_bAppMode) {
    WCHAR ini[MAX_PATH] = {};
    GetTwainIniPath(ini);
    WCHAR value[MAX_PATH] = {};
    GetPrivateProfileStringW(GetLanguageName(g_nLanguageIndex), u"AP UI Title", u"", value, MAX_PATH, ini);
    title = value;
  } else {
    WCHAR product[MAX_PATH] = {};
    ReadModelIniString(u"TWAIN", u"Product Name(%s)", product);
    title = std::u16string(product) + u" TWAIN (USB)";
  }
  const int port = m_StNewUIParameter.iPortType;
  if (port == 1 || port == 2) {
    // Port type 1 uses the address found by search and type 2 the one typed in. Either takes the
    // place of "USB", so "X TWAIN (USB)" becomes "X TWAIN (" plus the address and ")". For other
    // port types the title stays as built.
    const char* field = port == 1 ? m_StNewUIParameter.szSearchAddress : m_StNewUIParameter.szManualAddress;
    const size_t size = port == 1 ? sizeof m_StNewUIParameter.szSearchAddress : sizeof m_StNewUIParameter.szManualAddress;
    std::u16string address;
    // The field's size bounds the loop, so a field filled to its last byte is not read past. The
    // step through unsigned char keeps 0xE9 as U+00E9 instead of sign-extending it to U+FFE9.
    for (size_t i = 0; i < size && field[i]; ++i) address += static_cast<char16_t>(static_cast<unsigned char>(field[i]));
    ReplaceAll(title, u"USB", address);
  }
  // A right-to-left interface keeps the name and its address in their order, brackets included.
  if (!m_bAppMode) title = LeftToRightRun(title);
  SetWindowText(title.c_str());
  if (m_bAppMode) {
    HWND parent = ::GetParent(m_hWnd);
    if (!parent) parent = ::GetWindow(m_hWnd, GW_OWNER);
    // Posted and not sent, so that setting the title does not wait for the parent to handle the
    // message.
    if (parent) ::PostMessageW(parent, WM_DS_APPTITLE, 0, 0);
  }
}

std::u16string SettingsNoticeText(const CfgRepairNotice& notice) {
  // The texts are matched by position, so their order has to follow the members of CfgNoticeTexts.
  static constexpr CfgNoticeTexts kTexts = {IDS_SETTINGS_REPAIRED,        IDS_SETTINGS_STARTED_AFRESH,
                                            IDS_SETTINGS_LEFT_AS_IT_IS,   IDS_SETTINGS_LOST,
                                            IDS_SETTINGS_NAME_UNREADABLE, IDS_SETTINGS_BACKUPS_FULL,
                                            IDS_SETTINGS_LIST_SEPARATOR,  IDS_SETTINGS_SET_ASIDE,
                                            IDS_SETTINGS_RECOVERED};
  return CfgNoticeText(notice, kTexts, LoadStringById, CfgNoticeFiles(notice, true).c_str());
}

void CMainUIDialog::TellSettingsNotice() {
  CfgRepairNotice notice;
  // The test for the interface comes first: without one, the notice is not taken at all.
  if (m_bWithoutUI || !TakeSettingsNotice(&notice)) return;
  CWarningOK box(this);
  box.m_strMessage = SettingsNoticeText(notice).c_str();
  box.DoModal();
}

// Opens the store, makes sure a default setting exists, fills the list, finds the setting in use,
// and copies it to the window last. It answers 0 only when a needed save fails although the store
// is not read-only.
int CMainUIDialog::initializeSetting() {
  // A file left as it is after damage is read as it stands: the setting in use is then kept in
  // the window only.
  bool readOnly = false;
  OpenSettingsFile(&readOnly);
  m_bSettingsReadOnly = readOnly;
  ReadModelOptionFlags();
  TellSettingsNotice();

  NewUIParameter defaults;
  GetDefaultUIParameter(&defaults);
  const std::u16string defaultName = LoadStringById(IDS_DEFAULT_SETTING);
  NewUIParameter scratch;
  // The scratch copy serves only to test whether the default setting is stored. If it is missing
  // it is created, and a read-only store goes on without it.
  if (!LoadNamedSetting(StoredSavedName(defaultName).c_str(), &scratch) && !m_bSettingsReadOnly &&
      !SaveNamedSetting(defaultName.c_str(), defaults))
    return 0;

  m_cbSettings.ResetContent();
  // The first call only counts and the second fills the array. The loop below is bounded by both
  // counts, as the second may differ from the first.
  const int count = GetSavedSettingNames(nullptr, 0);
  if (count > 0) {
    std::unique_ptr<WCHAR[][kSettingNameBuffer]> names(new WCHAR[static_cast<size_t>(count)][kSettingNameBuffer]());
    const int got = GetSavedSettingNames(names.get(), count);
    // A store that windows of several languages each gave a default setting lists one.
    for (int i = 0; i < got && i < count; ++i) {
      const std::u16string shown = ShownSavedName(names[i]);
      // Only the default name is checked for a duplicate; every other name is added as it comes.
      if (shown != defaultName || m_cbSettings.FindStringExact(-1, shown.c_str()) < 0) m_cbSettings.AddString(shown.c_str());
    }
  }

  NewUIParameter working;
  WCHAR stored[kSettingNameBuffer] = {};
  std::u16string current;
  if (LoadCurSetting(&working, stored)) {
    // A setting the user saved keeps its name; the custom setting shows in the window's language.
    current = m_cbSettings.FindStringExact(-1, stored) >= 0 ? std::u16string(stored) : ShownSettingName(stored);
  } else {
    current = defaultName;
    // With no current setting the stored default is used, and the built-in defaults if that cannot
    // be loaded either. The choice is then saved as the current setting.
    if (!LoadNamedSetting(StoredSavedName(current).c_str(), &working)) working = defaults;
    if (!SaveCurSetting(current.c_str(), working) && !m_bSettingsReadOnly) return 0;
  }
  m_cbSettings.SetWindowText(current.c_str());

  // Comes before the list selection below, because it may change the current name and add it to
  // the list.
  if (!ApplyNetworkInstallation(&working, &current, defaultName)) return 0;

  const int index = m_cbSettings.FindStringExact(-1, current.c_str());
  if (index >= 0) {
    m_cbSettings.SetCurSel(index);
    m_nSelSetting = index;
    // Save and Delete share one place, so just one of them is shown: Delete for a setting in the
    // list, Save for a name that is not.
    m_btnSave.ShowWindow(SW_HIDE);
    m_btnDelete.ShowWindow(SW_SHOW);
    // The default setting can be selected but not deleted.
    m_btnDelete.EnableWindow(current != defaultName);
  } else {
    m_btnDelete.ShowWindow(SW_HIDE);
    m_btnSave.ShowWindow(SW_SHOW);
  }
  // The name may have changed since it was first put into the edit field, and one that is not in
  // the list has no selection to show it.
  m_cbSettings.SetWindowText(current.c_str());

  // Done after the saves above, so it changes only the working copy at this point. OnDestroy
  // stores the window's values later.
  if (ModelKeyIsFalse(u"HasADF(%s)")) working.basicsetting.iSource = 0;
  m_StNewUIParameter = working;

  if (lstrcmpW(GetModelName(), u"tvl4400") == 0 || g_bIsPlatformK) m_btnPort.ShowWindow(SW_HIDE);
  return 1;
}

// Takes over an address that an installation left in the registry, once for each stamp and mode.
// It answers false only when the result could not be saved to a store that is writable; having
// nothing to do counts as success.
bool CMainUIDialog::ApplyNetworkInstallation(NewUIParameter* working, std::u16string* current,
                                             const std::u16string& defaultName) {
  WCHAR keyName[MAX_PATH] = {};
  ReadModelIniString(u"TWAIN", u"Registry", keyName);
  HKEY key = nullptr;
  // The 64-bit view is asked for explicitly, so that a 32-bit process looks at the same key as a
  // 64-bit one.
  if (!keyName[0] || RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return true;
  std::u16string address, stamp;
  const bool hasAddress = ReadRegText(key, u"IP", &address);
  const bool hasStamp = hasAddress && ReadRegText(key, u"IP TIME", &stamp);
  RegCloseKey(key);
  if (!hasAddress) return true;
  TraceW(u"initializeSetting: IP: %s", address.c_str());
  if (!hasStamp) {
    TraceW(u"failed to get IP TIME");
    return true;
  }
  WCHAR path[MAX_PATH] = {};
  if (!GetUserSettingsFilePath(u"net_install.dat", path)) return true;
  std::u16string marker;
  bool unreadable = false;
  const bool exists = ReadMarker(path, &marker, &unreadable);
  // A marker that exists but cannot be read is left alone: it may say this was done already.
  if (unreadable) return true;
  // The marker is compared with the stamp and a letter for the mode, 'A' for the application
  // window and 'T' for the source. An empty answer means there is nothing to apply.
  const std::u16string update = NetInstallMarkerUpdate(exists ? marker : std::u16string(), stamp, m_bAppMode ? u'A' : u'T');
  if (update.empty()) return true;

  // The default setting is not altered: the address goes into the custom setting, which becomes
  // the current one and is listed if it was not.
  if (*current == defaultName) {
    *current = LoadStringById(IDS_CUSTOM_SETTING);
    if (m_cbSettings.FindStringExact(-1, current->c_str()) < 0) m_cbSettings.AddString(current->c_str());
  }
  working->iPortType = 2;
  CopyToAnsiField(working->szManualAddress, sizeof working->szManualAddress, address.c_str());
  // With a read-only store the address still holds for this window, but the method leaves before
  // the marker is written, so the next start applies it again.
  if (!SaveCurSetting(StoredSettingName(*current).c_str(), *working)) return m_bSettingsReadOnly;
  // Written only after the setting is saved. If this write fails, the next start merely repeats
  // the step; in the other order a failed save would lose the address.
  WriteMarker(path, update);
  return true;
}

void CMainUIDialog::CheckConnection() {
  const int port = m_StNewUIParameter.iPortType;
  // The connection test is made only when the device is not reached by a network address. A result
  // of 0 means connected.
  if (port == 1 || port == 2) return;
  if (g_LLD.DevMon_CheckConnect(1, 0) == 0) return;
  CErrorDlg dlg(this);
  dlg.m_bAppWindow = m_bAppMode;
  dlg.m_strMessage = LoadStringById(static_cast<UINT>(GetConnectFailStringId())).c_str();
  dlg.DoModal();
}

void CMainUIDialog::ClosePath() {
  if (!m_bWithoutUI && m_hWnd) {
    // Moving the focus makes the edit field in use deal with its entry before the window closes.
    // If the focus does not arrive at the button, the close is given up.
    m_btnClose.SetFocus();
    if (::GetFocus() != m_btnClose.m_hWnd) return;  // an edit kept the focus: its entry is refused
  }
  RequestClose();
}

// Destroys nothing itself: it notes that the user closed the window and leaves the rest to the
// engine, if there is one.
void CMainUIDialog::RequestClose() {
  g_bUserClosedWindow = TRUE;
  if (m_pEngine) m_pEngine->NotifyClose(0);
}

void CMainUIDialog::CreatePages() {
  // Without the placeholder the rectangle stays empty and the pages are created with no size.
  RECT place = {};
  if (HWND placeholder = ::GetDlgItem(m_hWnd, IDC_MAIN_PAGE_PLACE)) {
    ::GetWindowRect(placeholder, &place);
    ScreenToClient(&place);
  }
  // The object is kept even if its window cannot be created, so users of the pointer have to check
  // m_hWnd too, as RelayToPages does.
  m_pBasicSetting = new CBasicSetting(this);
  if (m_pBasicSetting->Create(this)) {
    m_pBasicSetting->MoveWindow(&place);
    m_pBasicSetting->ShowWindow(SW_SHOW);
  }
  // Both pages occupy the same rectangle; the advanced one starts hidden behind the basic one.
  m_pAdvancedSetting = new CAdvancedSetting(this);
  if (m_pAdvancedSetting->Create(this)) {
    m_pAdvancedSetting->MoveWindow(&place);
    m_pAdvancedSetting->ShowWindow(SW_HIDE);
  }
}

void CMainUIDialog::DeletePages() {
  delete m_pBasicSetting;
  m_pBasicSetting = nullptr;
  delete m_pAdvancedSetting;
  m_pAdvancedSetting = nullptr;
}

void CMainUIDialog::RelayToPages(MSG* msg) {
  if (m_pBasicSetting && m_pBasicSetting->m_hWnd) m_pBasicSetting->RelayToolTipEvent(msg);
}

// The message loop belongs to the application, which knows nothing of this window's keys and tips.
// The hook sees each message the thread takes from its queue and does the translation that an MFC
// loop would do.
LRESULT CALLBACK CMainUIDialog::GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  CMainUIDialog* window = s_pHooked;
  MSG* msg = reinterpret_cast<MSG*>(lParam);
  // Messages that are only peeked at stay in the queue and come again, so acting on them would
  // handle one key twice.
  if (code >= 0 && wParam == PM_REMOVE && window && window->m_hWnd && msg) {
    // WM_KEYDOWN itself reaches the window through the application's own loop.
    if (msg->message > WM_KEYDOWN && msg->message <= 0x109) {
      // The range runs from 0x101, key up, to 0x109. It includes WM_SYSKEYDOWN, 0x104, on which
      // the shortcuts in PreTranslateMessage depend.
      CWinThread* thread = AfxGetApp();
      if (!thread) thread = AfxGetThread();
      const BOOL handled = thread ? thread->PreTranslateMessage(msg) : window->PreTranslateMessage(msg);
      if (handled) {
        // A message cannot be withheld from the loop by the hook's return value, so a handled one
        // is turned into an empty WM_NULL that has no effect when dispatched.
        msg->message = 0;
        msg->wParam = 0;
        msg->lParam = 0;
      }
    }
    if (window->m_ToolTip.m_hWnd) window->m_ToolTip.RelayEvent(msg);
    window->RelayToPages(msg);
  }
  return CallNextHookEx(window ? window->m_hHook : nullptr, code, wParam, lParam);
}

void CMainUIDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Each line ties a member to its control on the first exchange. Both dialog templates must
  // contain all these controls, since MFC raises an exception for a missing one.
  DDX_Control(pDX, IDC_MAIN_PREVIEW_PANE, m_Preview);
  DDX_Control(pDX, IDC_MAIN_UNIT, m_cbUnit);
  DDX_Control(pDX, IDC_MAIN_SIZE_INFO, m_SizeInfo);
  DDX_Control(pDX, IDC_MAIN_TOOL_SELECT, m_btnSelect);
  DDX_Control(pDX, IDC_MAIN_TOOL_ZOOM_IN, m_btnZoomIn);
  DDX_Control(pDX, IDC_MAIN_TOOL_ZOOM_OUT, m_btnZoomOut);
  DDX_Control(pDX, IDC_MAIN_PANELS, m_btnPanels);
  DDX_Control(pDX, IDC_MAIN_HSCROLL, m_sbHorz);
  DDX_Control(pDX, IDC_MAIN_VSCROLL, m_sbVert);
  DDX_Control(pDX, IDC_MAIN_ABOUT, m_btnAbout);
  DDX_Control(pDX, IDC_MAIN_HELP, m_btnHelp);
  DDX_Control(pDX, IDC_MAIN_PREVIEW, m_btnPreview);
  DDX_Control(pDX, IDC_MAIN_SCAN, m_btnScan);
  DDX_Control(pDX, IDC_MAIN_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_MAIN_PORT, m_btnPort);
  DDX_Control(pDX, IDC_MAIN_SAVE, m_btnSave);
  DDX_Control(pDX, IDC_MAIN_DELETE, m_btnDelete);
  DDX_Control(pDX, IDC_MAIN_SETTINGS, m_cbSettings);
  DDX_Control(pDX, IDC_MAIN_TOOL_HAND, m_btnHand);
  DDX_Control(pDX, IDC_MAIN_HIDDEN2, m_btn10299);
  DDX_Control(pDX, IDC_MAIN_HIDDEN1, m_btn10298);
  DDX_Control(pDX, IDC_MAIN_DISCARD, m_btnDiscard);
  DDX_Control(pDX, IDC_MAIN_UNIT_LABEL, m_stUnit);
  DDX_Control(pDX, IDC_MAIN_QUICK_GROUP, m_gbQuick);
  DDX_Control(pDX, IDC_MAIN_TAB_BASIC, m_tabBasic);
  DDX_Control(pDX, IDC_MAIN_TAB_ADVANCED, m_tabAdvanced);
  DDX_Control(pDX, IDC_MAIN_DETAILS, m_btnDetails);
}

BOOL CMainUIDialog::PreTranslateMessage(MSG* pMsg) {
  // This message comes for keys pressed with Alt held. The high bit of GetKeyState says that a key
  // is down; if both shortcut keys are down, preview wins. TRUE keeps the key from further
  // handling.
  if (pMsg->message == WM_SYSKEYDOWN) {
    if (GetKeyState(g_byPreviewKey) & 0x8000) {
      OnBnClickedPreview();
      return TRUE;
    }
    if (GetKeyState(g_byScanKey) & 0x8000) {
      OnBnClickedScan();
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CMainUIDialog::SkinButtons() {
  for (CxSkinButton* b : {&m_btnScan, &m_btnPreview, &m_btnClose, &m_btnPort, &m_btnAbout, &m_btnHelp, &m_btnSave,
                          &m_btnDelete, &m_btnDetails})
    b->SetSkin(IDB_SKIN_NORMAL, IDB_SKIN_DOWN, IDB_SKIN_OVER, IDB_SKIN_DISABLED, 0, 0, CxSkinButton::kStretch, 0, 0);
  struct ImageButton {
    CxSkinButton* button;
    UINT first;
  };
  const ImageButton images[] = {{&m_btnSelect, IDB_TOOL_SELECT}, {&m_btnZoomIn, IDB_TOOL_ZOOM_IN},
                                {&m_btnZoomOut, IDB_TOOL_ZOOM_OUT}, {&m_btnHand, IDB_TOOL_HAND},
                                {&m_btnDiscard, IDB_TOOL_DISCARD}, {&m_btn10299, IDB_HIDDEN2_BUTTON},
                                {&m_btn10298, IDB_HIDDEN1_BUTTON}};
  // The four pictures of a button must have consecutive numbers in the order normal, down, over,
  // disabled: the first number plus 2 is the picture under the pointer.
  for (const ImageButton& i : images)
    i.button->SetSkin(i.first, i.first + 1, i.first + 2, i.first + 3, 0, 0, CxSkinButton::kOwnSize, 0, 0);
  m_btnPanels.SetSkin(IDB_PANELS_SHOWN, IDB_PANELS_SHOWN, IDB_PANELS_SHOWN_OVER, IDB_PANELS_SHOWN, 0, 0,
                      CxSkinButton::kOwnSize, 0, 0);

  // Both backgrounds come from the program's own module and not from the language library. The
  // destructor deletes them.
  m_hBasicBackground = LoadBitmapW(g_hInstance, MAKEINTRESOURCEW(g_bHebrew ? IDB_BASIC_PAGE_RTL : IDB_BASIC_PAGE));
  m_hAppBackground = LoadBitmapW(g_hInstance, MAKEINTRESOURCEW(m_bAppMode ? IDB_APP_PAGE : IDB_ADVANCED_PAGE));

  const DlgItemText texts[] = {{m_stUnit.m_hWnd, IDS_UNIT},       {m_btnHelp.m_hWnd, IDS_HELP},
                               {m_btnAbout.m_hWnd, IDS_ABOUT},    {m_btnPort.m_hWnd, IDS_PORT},
                               {m_btnPreview.m_hWnd, IDS_PREVIEW}, {m_btnScan.m_hWnd, IDS_SCAN},
                               {m_btnClose.m_hWnd, IDS_CLOSE},    {m_gbQuick.m_hWnd, IDS_QUICK_SETTINGS},
                               {m_btnSave.m_hWnd, IDS_SAVE},      {m_btnDelete.m_hWnd, IDS_DELETE},
                               {m_btnDetails.m_hWnd, IDS_DETAILS}, {m_tabBasic.m_hWnd, IDS_TAB_BASIC},
                               {m_tabAdvanced.m_hWnd, IDS_TAB_ADVANCED}};
  // A provisional title; SetWindowTitle replaces it at the end of OnInitDialog.
  SetWindowText(LoadStringById(IDS_MAIN_TITLE).c_str());
  SetDlgItemTexts(texts, static_cast<int>(std::size(texts)));

  const std::pair<CxSkinButton*, UINT> tips[] = {{&m_btnSelect, IDS_TIP_SELECT},
                                                 {&m_btnHand, IDS_TIP_HAND},
                                                 {&m_btnZoomIn, IDS_TIP_ZOOM_IN},
                                                 {&m_btnZoomOut, IDS_TIP_ZOOM_OUT},
                                                 {&m_btnDiscard, IDS_TIP_DISCARD}};
  // A blank either side keeps the text clear of the tip's border.
  for (const auto& [button, id] : tips) button->SetToolTipText((u" " + LoadStringById(id) + u" ").c_str());
}

BOOL CMainUIDialog::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the control members. Nothing below that uses
  // a control would work before it.
  CDialog::OnInitDialog();
  ReadPlatformLFlags();
  ReadPlatformKFlag();
  ReadVeldtFlag();
  ReadZulFlag();
  ReadModelFlags();

  // A hook left from an earlier window of this object is removed first, as its handle would
  // otherwise be overwritten and could no longer be released.
  if (m_hHook) UnhookWindowsHookEx(m_hHook);
  m_hHook = SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, g_hInstance, GetCurrentThreadId());
  s_pHooked = this;

  const UINT units[] = {IDS_UNIT_INCH, IDS_UNIT_MM, IDS_UNIT_PIXEL};
  FillComboFromStringIds(m_cbUnit.m_hWnd, units, 3);
  m_btnZoomIn.EnableWindow(TRUE);
  m_btnZoomOut.EnableWindow(FALSE);
  CenterWindow(GetParent());
  m_cbUnit.SetCurSel(m_nUnitIndex);

  m_Preview.InitPreview(this, m_sbHorz.m_hWnd, m_sbVert.m_hWnd);
  EnableToolTips(TRUE);
  m_ToolTip.Create(this);
  m_ToolTip.Activate(TRUE);

  CreatePages();
  m_pSettingInfo = std::make_unique<CDlg_SettingInfo>(this, this);

  RECT save;
  m_btnSave.GetWindowRect(&save);
  // MoveWindow takes a child's place in client coordinates, while GetWindowRect gives screen
  // coordinates.
  ScreenToClient(&save);
  m_btnDelete.MoveWindow(&save);
  m_cbSettings.LimitText(16);

  if (m_bAppMode) {
    CreateAppPanels();
    if (g_bHasMergeScan) m_pMergeScan = std::make_unique<CDlg_MergeScan>(this);
    if (g_bHasIDCardScan) {
      m_pIDCardScan = std::make_unique<CDlg_IDCardScan>(&m_nIDCardLayout, this);
      m_pIDCardScanInfo = std::make_unique<CDlg_IDCardScanInfo>(this);
    }
  }

  SkinButtons();

  // The settings have to be loaded before they are applied to the controls, and before the
  // connection check and the title read the port type from them.
  if (!initializeSetting()) return 0;
  ApplyLoadedSetting();
  ResetPreviewImage();
  m_btnDiscard.EnableWindow(FALSE);

  if (!g_LLD.IsLoaded() && !g_LLD.LoadLLD()) {
    TraceW(u"load LLD fail!");
    return 0;
  }
  // The check can open a modal box, which a source without an interface must not do.
  if (!m_bWithoutUI) {
    TraceW(u"Check Connection\n");
    CheckConnection();
  }

  SetWindowTitle();
  m_pProgressDlg = std::make_unique<CScanProgressDlg>();
  m_tabBasic.SetBackgroundBitmap(IDB_TAB_SHOWN);
  m_tabAdvanced.SetBackgroundBitmap(IDB_TAB_OTHER);
  m_btnScan.SetFocus();
  // Returning 1 lets the dialog manager put the focus on its own first control afterwards, so the
  // timer gives it back to the Scan button after 120 ms.
  SetTimer(kTimerFocusScan, 120);
  return 1;
}

void CMainUIDialog::OnBnClickedClose() { ClosePath(); }

// The base handler is not called, so the title bar's close takes the same path as the Close button
// and does not end the window by itself.
void CMainUIDialog::OnClose() { ClosePath(); }

void CMainUIDialog::OnDestroy() {
  g_LLD.UnloadLLD();
  // WM_DESTROY reaches the parent before its children are destroyed, so the combo box text can
  // still be read here. Without an interface nothing is saved, and the stored setting stays as it
  // was.
  if (!m_bWithoutUI) SaveCurSetting(StoredSettingName(WindowText(m_cbSettings.m_hWnd)).c_str(), m_StNewUIParameter);
  if (m_bAppMode && m_pImgSaveSets) m_pImgSaveSets->CommitSaveSettings(TRUE);
  if (s_pHooked == this) s_pHooked = nullptr;
  CDialog::OnDestroy();
}

void CMainUIDialog::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case kTimerTopMost: {
      // Each timer here is stopped on its first tick, so it acts once.
      KillTimer(kTimerTopMost);
      RECT r;
      GetWindowRect(&r);
      ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
      break;
    }
    case kTimerCloseOnActivate:
      // Once: the application has been asked; asking again every second would repeat the request.
      KillTimer(kTimerCloseOnActivate);
      ClosePath();
      break;
    case kTimerFocusScan:
      KillTimer(kTimerFocusScan);
      m_btnScan.SetFocus();
      break;
    default:
      CDialog::OnTimer(nIDEvent);
  }
}

void CMainUIDialog::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CDialog::OnActivate(nState, pWndOther, bMinimized);
  if (!m_bCloseOnActivate) return;
  // Cleared before the calls below, so that a further activation during them does not start the
  // sequence again.
  m_bCloseOnActivate = FALSE;
  if (!g_b_devmon_close) {
    g_LLD.DevMon_StartScan();
    g_LLD.DevMon_AbortScan();
    g_LLD.DevMon_Reserved2();
    g_LLD.DevMon_Close();
  }
  if (m_pEngine) m_pEngine->NotifyCloseDSReq();
  g_b_devmon_close = TRUE;
  // The close follows a second later through ClosePath, outside the activation message and after
  // the engine has been notified.
  SetTimer(kTimerCloseOnActivate, 1000);
}

BOOL CMainUIDialog::OnEraseBkgnd(CDC* pDC) {
  RECT client;
  GetClientRect(&client);
  // The second bitmap serves two cases: in application mode it is the application page, otherwise
  // the background of the advanced tab. TRUE tells Windows that no further erasing is needed.
  StretchBitmapOver(pDC->m_hDC, (m_bAppMode || m_bAdvancedTab) ? m_hAppBackground : m_hBasicBackground, client);
  return TRUE;
}

LRESULT CMainUIDialog::OnErrorNotice(WPARAM wParam, LPARAM) {
  // A notice, not the end of a scan.
  if (wParam == 10) ShowErrorBox({IDS_SAVE_BAD_FOLDER, 0, 0});
  return 0;
}
