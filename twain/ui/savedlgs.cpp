/*
 * Lets a person choose where scanned images are saved, in one dialog for a folder and one for
 * e-mail, both built on a shared base class. The base OnInitDialog copies the caller's path and
 * name into two edit controls whose ids the derived constructor passed in, and each derived
 * OnInitDialog then adds its own controls. OK runs CheckTarget, which reads the edits back, tests
 * them and fills the members, and the derived Accept follows only when it returns true. Some
 * members change before the last check has passed, so their values count only after DoModal
 * returned IDOK.
 */
#include "savedlgs.h"

#include <commdlg.h>
#include <shlobj.h>
#include <strsafe.h>

#include <string>

#include "dshelpers.h"
#include "twrc.h"

namespace {

std::u16string WindowText(HWND control) {
  const int n = GetWindowTextLengthW(control);
  std::u16string text(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
  // The reported length can exceed the real one, so the string is cut to the count actually
  // copied, which also drops the terminator. A control without text gives an empty string.
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), n + 1)));
  return text;
}

std::u16string Trimmed(const std::u16string& s) {
  // 0x3000 is the full-width space of East Asian input. Blanks inside the text stay: " a b "
  // becomes "a b", and a text of blanks alone becomes empty.
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; };
  size_t begin = 0, end = s.size();
  while (begin < end && blank(s[begin])) ++begin;
  while (end > begin && blank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

bool IsFolder(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test a
  // missing path would pass as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder of a drive of this computer: "X:\..." (no network share, nothing relative to the
// working folder, which the scanning application would read as another place).
bool IsLocalFolderPath(const std::u16string& path) {
  // "C:\" is the shortest path that passes; "\\server\share" fails at its second character and
  // "scans\today" at the missing colon.
  if (path.size() < 3 || path[1] != u':' || path[2] != u'\\') return false;
  const char16_t d = path[0];
  return (d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z');
}

void CopyText(WCHAR (&to)[kSaveSettingsText], const std::u16string& from) {
  // Text that does not fit is cut, and the copy is terminated either way.
  StringCchCopyW(to, kSaveSettingsText, from.c_str());
}

int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM, LPARAM initial) {
  // The start folder can be selected only once the browse window exists. FALSE says that initial
  // is an item list and not a path string.
  if (msg == BFFM_INITIALIZED && initial) SendMessageW(hwnd, BFFM_SETSELECTIONW, FALSE, initial);
  return 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSaveTargetDlg, CScanDialog)
ON_BN_CLICKED(IDC_SAVEDLG_SETPATH, OnSetPath)
ON_BN_CLICKED(IDC_SAVEDLG_OK, OnClickedOK)
ON_BN_CLICKED(IDC_SAVEDLG_CANCEL, OnClickedCancel)
END_MESSAGE_MAP()

CSaveTargetDlg::CSaveTargetDlg(UINT templateId, UINT captionId, int folderEdit, int nameEdit, CWnd* pParent)
    : CScanDialog(templateId, pParent), m_folderEdit(folderEdit), m_nameEdit(nameEdit), m_captionId(captionId) {}

bool CSaveTargetDlg::CanCreateFileIn(const std::u16string& path) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Six fields of two digits and "temp" make 16 characters; later attempts add their number, so
  // the fourth name ends in "temp3.dat".
  WCHAR stem[32];
  StringCchPrintfW(stem, ARRAYSIZE(stem), u"%02d%02d%02d%02d%02d%02dtemp", now.wYear % 100, now.wMonth, now.wDay,
                   now.wHour, now.wMinute, now.wSecond);
  for (int attempt = 0; attempt < 100; ++attempt) {
    WCHAR name[48];
    if (attempt == 0)
      StringCchPrintfW(name, ARRAYSIZE(name), u"%s.dat", stem);
    else
      StringCchPrintfW(name, ARRAYSIZE(name), u"%s%d.dat", stem, attempt);
    // Created new or not at all: a file of the user's that happens to have the name is left alone.
    HANDLE probe = CreateFileW((path + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      // Closing the handle also deletes the probe, because it was opened with
      // FILE_FLAG_DELETE_ON_CLOSE.
      CloseHandle(probe);
      return true;
    }
    // Read at once, before another call can replace the error code.
    const DWORD error = GetLastError();
    // Only a name already taken is worth another attempt; any other error ends the probe as a
    // refusal.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

BOOL CSaveTargetDlg::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SkinTextButton(m_btnSetPath, this, IDC_SAVEDLG_SETPATH);
  SkinTextButton(m_btnOK, this, IDC_SAVEDLG_OK);
  SkinTextButton(m_btnCancel, this, IDC_SAVEDLG_CANCEL);
  m_stPath.SubclassDlgItem(IDC_SAVEDLG_PATH_CAPTION, this);
  m_stName.SubclassDlgItem(IDC_SAVEDLG_NAME_CAPTION, this);
  LoadBackground(IDB_SAVEDLG_BACK);
  SetWindowText(LoadStringById(m_captionId).c_str());
  SetDlgItemTextsById(m_hWnd, {{IDC_SAVEDLG_PATH_CAPTION, IDS_SAVE_PATH},
                               {IDC_SAVEDLG_SETPATH, IDS_SAVE_SET_PATH},
                               {IDC_SAVEDLG_NAME_CAPTION, IDS_SAVE_FILE_NAME},
                               {IDC_SAVEDLG_TYPE_CAPTION, IDS_SAVE_FILE_TYPE},
                               {IDC_SAVEDLG_OK, IDS_OK},
                               {IDC_SAVEDLG_CANCEL, IDS_CANCEL}});
  SendDlgItemMessage(m_nameEdit, EM_LIMITTEXT, kSaveNameMax, 0);
  // The limit holds for typing and pasting, not for text set by the program, so CheckTarget
  // measures the folder again.
  SendDlgItemMessage(m_folderEdit, EM_LIMITTEXT, kSaveFolderMax, 0);
  // The type is the panel's and the basic page's choice, not this dialog's.
  for (int id : {IDC_SAVEDLG_TYPE_CAPTION, IDC_SAVEDLG_TYPE}) {
    HWND control = ::GetDlgItem(m_hWnd, id);
    ::ShowWindow(control, SW_HIDE);
    ::EnableWindow(control, FALSE);
  }
  SetDlgItemText(m_folderEdit, m_szSavePath);
  SetDlgItemText(m_nameEdit, m_szFileName);
  return TRUE;
}

void CSaveTargetDlg::ShowError(UINT stringId) {
  CErrorDlg error(this);
  error.m_strMessage = LoadStringById(stringId).c_str();
  error.DoModal();
}

void CSaveTargetDlg::OnSetPath() {
  const std::u16string shown = WindowText(::GetDlgItem(m_hWnd, m_folderEdit));
  // Without an existing folder in the edit this stays null, and BrowseCallback then leaves the
  // selection alone.
  PIDLIST_ABSOLUTE initial =
      !shown.empty() && GetFileAttributesW(shown.c_str()) != INVALID_FILE_ATTRIBUTES ? ILCreateFromPathW(shown.c_str()) : nullptr;
  BROWSEINFOW bi = {};
  bi.hwndOwner = m_hWnd;
  // Folders of the file system, as the new dialog shows them. (Browsing for computers would grey
  // OK for every folder.)
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE;
  bi.lpfn = BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(initial);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  WCHAR path[MAX_PATH];
  // chosen is null after a cancel, and an item without a file system path fails the conversion; in
  // both cases the member and the edit keep their text.
  if (chosen && SHGetPathFromIDListW(chosen, path)) {
    CopyText(m_szSavePath, path);
    SetDlgItemText(m_folderEdit, path);
  }
  if (chosen) ILFree(chosen);
  // Freed only now because BrowseCallback reads it while the browse window is open.
  if (initial) ILFree(initial);
}

// The order matters: text checks come first, then those that touch the disk, and the question
// about replacing a file last, so that no file is deleted for a target that is refused here.
bool CSaveTargetDlg::CheckTarget() {
  HWND nameEdit = ::GetDlgItem(m_hWnd, m_nameEdit);
  const std::u16string name = Trimmed(WindowText(nameEdit));
  ::SetWindowTextW(nameEdit, name.c_str());
  // Selects the whole name after the message, so that the next key typed replaces it.
  const auto refuseName = [&](UINT id) {
    ShowError(id);
    ::SetFocus(nameEdit);
    ::SendMessageW(nameEdit, EM_SETSEL, 0, -1);
    return false;
  };
  if (name.empty()) return refuseName(IDS_SAVE_NO_NAME);
  // Windows allows none of these in a file name; refusing the backslash and slash also keeps the
  // name from leading into another folder.
  if (name.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos) return refuseName(IDS_SAVE_BAD_CHAR);

  const std::u16string folder = WindowText(::GetDlgItem(m_hWnd, m_folderEdit));
  if (folder.empty()) {
    ShowError(IDS_SAVE_NO_FOLDER);
    return false;
  }
  if (folder.size() > static_cast<size_t>(kSaveFolderMax)) {
    ShowError(IDS_SAVE_LONG_FOLDER);
    return false;
  }
  // The member gets the folder as entered; the backslash added below is only for the checks.
  CopyText(m_szSavePath, folder);
  std::u16string path = folder;
  // A drive's root such as "D:\" already ends in one. back() needs the text that the empty check
  // above ensured.
  if (path.back() != u'\\') path += u'\\';
  // The form is tested first, so a relative or network path is refused without asking the file
  // system.
  if (!IsLocalFolderPath(path) || !IsFolder(path)) {
    ShowError(IDS_SAVE_BAD_FOLDER);
    return false;
  }
  if (!CanCreateFileIn(path)) {
    ShowError(IDS_SAVE_NOT_WRITABLE);
    return false;
  }
  CopyText(m_szFileName, name);

  const std::u16string type = m_szFileType;
  // The type doubles as the extension, except for the one label that is not usable as such:
  // "D:\out", "scan" and "JPG" give "D:\out\scan.JPG", while "PDF(公文)" gives "D:\out\scan.pdf".
  const std::u16string target = path + name + u"." + (type.find(u"PDF(公文)") != std::u16string::npos ? u"pdf" : type);
  if (IsFile(target)) {
    CWarningDlg warning(this);
    warning.m_strMessage = LoadStringById(IDS_SAVE_REPLACE).c_str();
    // Declining keeps the existing file and leaves the dialog open for another name.
    if (warning.DoModal() != IDOK) return false;
    DeleteFileW(target.c_str());
  }
  return true;
}

void CSaveTargetDlg::OnClickedOK() {
  if (CheckTarget()) Accept();
}

// Calls EndDialog itself, since OnCancel is overridden to do nothing.
void CSaveTargetDlg::OnClickedCancel() { EndDialog(IDCANCEL); }

CDlg_SaveImgToFile::CDlg_SaveImgToFile(CWnd* pParent)
    : CSaveTargetDlg(IDD_SAVE_TO_FILE, IDS_SAVE_FOLDER, IDC_SAVEDLG_EDIT1, IDC_SAVEDLG_FILE_NAME, pParent) {}

BOOL CDlg_SaveImgToFile::OnInitDialog() {
  CSaveTargetDlg::OnInitDialog();
  m_chkOpenImage.SubclassDlgItem(IDC_SAVEDLG_OPEN_IMAGE, this);
  m_chkOpenFolder.SubclassDlgItem(IDC_SAVEDLG_OPEN_FOLDER, this);
  m_stAfter.SubclassDlgItem(IDC_SAVEDLG_AFTER, this);
  const DlgItemText texts[] = {{::GetDlgItem(m_hWnd, IDC_SAVEDLG_AFTER), IDS_SAVE_AFTER},
                               {::GetDlgItem(m_hWnd, IDC_SAVEDLG_OPEN_IMAGE), IDS_SAVE_OPEN_IMAGE},
                               {::GetDlgItem(m_hWnd, IDC_SAVEDLG_OPEN_FOLDER), IDS_SAVE_OPEN_FOLDER}};
  SetDlgItemTexts(texts, ARRAYSIZE(texts));
  UpdateData(FALSE);
  // A locked box still shows m_bOpenImage and is still read back by Accept; it just cannot be
  // changed.
  if (m_bAutoOpenLocked) m_chkOpenImage.EnableWindow(FALSE);
  return TRUE;
}

void CDlg_SaveImgToFile::DoDataExchange(CDataExchange* pDX) {
  CSaveTargetDlg::DoDataExchange(pDX);
  // Runs both ways: OnInitDialog fills the boxes from the members, and Accept reads them back.
  DDX_Check(pDX, IDC_SAVEDLG_OPEN_IMAGE, m_bOpenImage);
  DDX_Check(pDX, IDC_SAVEDLG_OPEN_FOLDER, m_bOpenFolder);
}

void CDlg_SaveImgToFile::Accept() {
  UpdateData(TRUE);
  EndDialog(IDOK);
}

// Only the added button is handled here; the other buttons reach the base class through its map.
BEGIN_MESSAGE_MAP(CDlg_SaveImgToEmail, CSaveTargetDlg)
ON_BN_CLICKED(IDC_SAVEDLG_ADD, OnAddProgram)
END_MESSAGE_MAP()

CDlg_SaveImgToEmail::CDlg_SaveImgToEmail(CWnd* pParent)
    : CSaveTargetDlg(IDD_SAVE_TO_EMAIL, IDS_SAVE_EMAIL, IDC_SAVEDLG_MAIL_FOLDER, IDC_SAVEDLG_MAIL_NAME, pParent) {}

BOOL CDlg_SaveImgToEmail::OnInitDialog() {
  CSaveTargetDlg::OnInitDialog();
  SkinTextButton(m_btnAdd, this, IDC_SAVEDLG_ADD);
  m_stProgram.SubclassDlgItem(IDC_SAVEDLG_PROGRAM_CAPTION, this);
  const DlgItemText texts[] = {{::GetDlgItem(m_hWnd, IDC_SAVEDLG_PROGRAM_CAPTION), IDS_SAVE_PROGRAM},
                               {::GetDlgItem(m_hWnd, IDC_SAVEDLG_ADD), IDS_SAVE_ADD}};
  SetDlgItemTexts(texts, ARRAYSIZE(texts));
  // In this dialog the control holds the e-mail program; in the folder dialog the same id is the
  // save folder.
  SetDlgItemText(IDC_SAVEDLG_EDIT1, m_szMailProgram);
  return TRUE;
}

void CDlg_SaveImgToEmail::OnAddProgram() {
  const std::u16string title = LoadStringById(IDS_SAVE_CHOOSE_PROGRAM);
  WCHAR programs[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programs);
  // Must start out empty, as the file dialog reads it as the name to show first.
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  // The list ends with two nulls: the written one and the literal's own.
  ofn.lpstrFilter = u"EXE Files(*.exe)\0*.exe\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = programs;
  ofn.lpstrTitle = title.c_str();
  if (!GetOpenFileNameW(&ofn)) return;
  // No flag makes the file dialog insist on an existing file, so a typed name is checked here.
  if (IsFile(file)) {
    SetDlgItemText(IDC_SAVEDLG_EDIT1, file);
  } else {
    ShowError(IDS_SAVE_NO_PROGRAM);
    SetDlgItemText(IDC_SAVEDLG_EDIT1, u"");
  }
}

void CDlg_SaveImgToEmail::Accept() {
  const std::u16string program = WindowText(::GetDlgItem(m_hWnd, IDC_SAVEDLG_EDIT1));
  CopyText(m_szMailProgram, program);
  // No program yet is taken here; the scan refuses to start without one.
  if (program.empty() || IsFile(program)) {
    // Set only on the way out with IDOK; a refused program leaves the dialog open, and the next OK
    // runs CheckTarget again from the start.
    m_nSaveTo = 1;
    EndDialog(IDOK);
    return;
  }
  ShowError(IDS_SAVE_NO_PROGRAM);
}
