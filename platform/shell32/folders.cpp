// Special folders of the machine root, their item id lists, SHCreateDirectoryExW and the folder
// browser.
#include <windows.h>
#include <fileapi.h>
#include <shlobj.h>
#include <winplat/root.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The folder's Windows path, or empty for an id that names none.
std::u16string folder_path(int csidl) {
  // Only the profile part depends on the user. The paths are composed without looking at the disk;
  // whether the folder exists is left to resolve.
  const std::u16string profile = u"C:\\Users\\" + winplat::to_utf16(winplat::user_name());
  const std::u16string roaming = profile + u"\\AppData\\Roaming";
  const std::u16string common_menu = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
  switch (csidl) {
    case CSIDL_DESKTOP:
    // The virtual desktop and its directory share one path, as there is no separate namespace root
    // here.
    case CSIDL_DESKTOPDIRECTORY: return profile + u"\\Desktop";
    case CSIDL_PERSONAL: return profile + u"\\Documents";
    case CSIDL_MYPICTURES: return profile + u"\\Pictures";
    case CSIDL_APPDATA: return roaming;
    case CSIDL_LOCAL_APPDATA: return profile + u"\\AppData\\Local";
    case CSIDL_STARTMENU: return roaming + u"\\Microsoft\\Windows\\Start Menu";
    case CSIDL_PROGRAMS: return roaming + u"\\Microsoft\\Windows\\Start Menu\\Programs";
    case CSIDL_COMMON_APPDATA: return u"C:\\ProgramData";
    case CSIDL_COMMON_STARTMENU: return common_menu;
    case CSIDL_COMMON_PROGRAMS: return common_menu + u"\\Programs";
    case CSIDL_COMMON_DESKTOPDIRECTORY: return u"C:\\Users\\Public\\Desktop";
    case CSIDL_COMMON_DOCUMENTS: return u"C:\\Users\\Public\\Documents";
    case CSIDL_WINDOWS: return u"C:\\Windows";
    case CSIDL_SYSTEM: return u"C:\\Windows\\System32";
    case CSIDL_PROGRAM_FILES: return u"C:\\Program Files";
    // The empty string becomes E_INVALIDARG in resolve.
    default: return {};
  }
}

// Translates a known folder id to the older CSIDL number, so that both families of calls share the
// one table of paths in folder_path.
int csidl_of(REFKNOWNFOLDERID id) {
  static const struct {
    const KNOWNFOLDERID* id;
    int csidl;
  } kMap[] = {
      {&FOLDERID_RoamingAppData, CSIDL_APPDATA},          {&FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA},
      {&FOLDERID_ProgramData, CSIDL_COMMON_APPDATA},      {&FOLDERID_Desktop, CSIDL_DESKTOPDIRECTORY},
      {&FOLDERID_PublicDesktop, CSIDL_COMMON_DESKTOPDIRECTORY}, {&FOLDERID_Documents, CSIDL_PERSONAL},
      {&FOLDERID_Pictures, CSIDL_MYPICTURES},
      {&FOLDERID_StartMenu, CSIDL_STARTMENU},             {&FOLDERID_Programs, CSIDL_PROGRAMS},
      {&FOLDERID_CommonStartMenu, CSIDL_COMMON_STARTMENU}, {&FOLDERID_CommonPrograms, CSIDL_COMMON_PROGRAMS},
  };
  for (const auto& m : kMap)
    if (IsEqualGUID(*m.id, id)) return m.csidl;
  // 0 cannot mean "not found", because it is the value of CSIDL_DESKTOP.
  return -1;
}

bool is_folder(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit included, so it must be ruled
  // out first.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates path and every missing folder above it; 0 or a Win32 error.
DWORD create_tree(const std::u16string& path) {
  if (is_folder(path)) return 0;
  size_t cut = path.find_last_of(u"\\/");
  // Recursion stops at the drive. For C:\Users\me the cut is at 8 and C:\Users is made first; for
  // C:\Users the cut is at 2, and the bare C: is not something to create.
  if (cut != std::u16string::npos && cut > 2) {
    if (DWORD e = create_tree(path.substr(0, cut))) return e;
  }
  if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
  // Saved at once, because is_folder makes another system call that may change the last error. A
  // folder that someone else made since the first check counts as success, while a file of that
  // name remains an error.
  const DWORD e = GetLastError();
  return e == ERROR_ALREADY_EXISTS && is_folder(path) ? 0 : e;
}

// Looks the folder up and creates or verifies it as asked: S_OK, S_FALSE (missing, not
// created) or an error HRESULT.
HRESULT resolve(int csidl, bool create, bool verify, std::u16string* out) {
  *out = folder_path(csidl);
  if (out->empty()) return E_INVALIDARG;
  // Creating takes precedence over verifying: a folder that was just made needs no second look.
  if (create) {
    if (DWORD e = create_tree(*out)) return HRESULT_FROM_WIN32(e);
    return S_OK;
  }
  // The path is already in out when S_FALSE is returned, so a caller may still use it.
  if (verify && !is_folder(*out)) return S_FALSE;
  return S_OK;
}

// The item id list of a file-system folder here: one item holding a signature and the path.
constexpr char kSignature[4] = {'W', 'P', 'F', 'S'};

// A one-item list holding the path (CoTaskMemAlloc), or NULL without memory.
PIDLIST_ABSOLUTE make_pidl(const std::u16string& path) {
  // The item's size covers its own 2-byte size field, the 4-byte signature and the path without a
  // terminator. C:\Windows, 10 characters, gives 2 + 4 + 20 = 26, and 28 bytes are allocated.
  const size_t item = 2 + sizeof kSignature + path.size() * sizeof(WCHAR);
  // The size field has 16 bits, so a longer item could not be described.
  if (item > 0xFFFF) return nullptr;
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(item + 2));
  if (!p) return nullptr;
  const USHORT cb = static_cast<USHORT>(item);
  std::memcpy(p, &cb, 2);
  std::memcpy(p + 2, kSignature, sizeof kSignature);
  std::memcpy(p + 2 + sizeof kSignature, path.data(), path.size() * sizeof(WCHAR));
  // A size of zero ends the list; SHGetPathFromIDListW checks for it.
  std::memset(p + item, 0, 2);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}

}  // namespace

EXTERN_C HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath) {
  if (!pszPath) return E_INVALIDARG;
  // Leaves an empty string if the call fails.
  pszPath[0] = 0;
  std::u16string path;
  // Flags travel in the same integer as the folder's number, so they are masked off before the
  // lookup. Verification is on unless the caller turns it off.
  const HRESULT hr =
      resolve(csidl & ~CSIDL_FLAG_MASK, csidl & CSIDL_FLAG_CREATE, !(csidl & CSIDL_FLAG_DONT_VERIFY), &path);
  if (FAILED(hr)) return hr;
  // MAX_PATH counts the terminator, so 259 characters is the longest path that fits.
  if (path.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  winplat::wcopy(pszPath, MAX_PATH, path);
  // S_FALSE passes through with the path filled in: the folder is known but does not exist.
  return hr;
}

EXTERN_C BOOL WINAPI SHGetSpecialFolderPathW(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate) {
  // Comparing with S_OK, not using SUCCEEDED, makes a missing folder give FALSE.
  return SHGetFolderPathW(hwnd, csidl | (fCreate ? CSIDL_FLAG_CREATE : 0), nullptr, 0, pszPath) == S_OK;
}

EXTERN_C HRESULT WINAPI SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE, PWSTR* ppszPath) {
  if (!ppszPath) return E_INVALIDARG;
  *ppszPath = nullptr;
  const int csidl = csidl_of(rfid);
  if (csidl < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::u16string path;
  const HRESULT hr = resolve(csidl, dwFlags & KF_FLAG_CREATE, !(dwFlags & KF_FLAG_DONT_VERIFY), &path);
  if (FAILED(hr)) return hr;
  // S_FALSE would pass a SUCCEEDED test while the caller's pointer is still null, so it is turned
  // into a real error.
  if (hr == S_FALSE) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // The caller owns this copy and releases it with CoTaskMemFree.
  auto* out = static_cast<WCHAR*>(CoTaskMemAlloc((path.size() + 1) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  *ppszPath = out;
  return S_OK;
}

EXTERN_C HRESULT WINAPI SHGetFolderLocation(HWND, int csidl, HANDLE, DWORD, PIDLIST_ABSOLUTE* ppidl) {
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  std::u16string path;
  // Verification is fixed on: an item list is given only for a folder that exists, and
  // CSIDL_FLAG_DONT_VERIFY has no effect here.
  const HRESULT hr = resolve(csidl & ~CSIDL_FLAG_MASK, csidl & CSIDL_FLAG_CREATE, true, &path);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *ppidl = make_pidl(path);
  return *ppidl ? S_OK : E_OUTOFMEMORY;
}

EXTERN_C HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl, PIDLIST_ABSOLUTE* ppidl) {
  return SHGetFolderLocation(hwnd, csidl, nullptr, 0, ppidl);
}

// The reverse of make_pidl. It accepts a list of exactly one item with this file's signature, and
// leaves an empty string for anything else.
EXTERN_C BOOL WINAPI SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  pszPath[0] = 0;
  if (!pidl) return FALSE;
  const auto* p = reinterpret_cast<const BYTE*>(pidl);
  USHORT cb = 0, end = 0;
  std::memcpy(&cb, p, 2);
  // The minimum is tested first because the subtraction is unsigned and would wrap for a smaller
  // cb. An empty list, with cb 0, fails here, and so does a path part with an odd number of bytes.
  if (cb < 2 + sizeof kSignature || (cb - 2 - sizeof kSignature) % 2 != 0) return FALSE;
  if (std::memcmp(p + 2, kSignature, sizeof kSignature) != 0) return FALSE;
  std::memcpy(&end, p + cb, 2);
  if (end != 0) return FALSE;  // a list of more than one item names nothing of ours
  // For the 26-byte item of C:\Windows this is 20 / 2 = 10 characters. The item stores no
  // terminator, so one is added after the copy.
  const size_t chars = (cb - 2 - sizeof kSignature) / 2;
  if (chars >= MAX_PATH) return FALSE;
  std::memcpy(pszPath, p + 2 + sizeof kSignature, chars * sizeof(WCHAR));
  pszPath[chars] = 0;
  return TRUE;
}

EXTERN_C void WINAPI ILFree(PIDLIST_ABSOLUTE pidl) { CoTaskMemFree(pidl); }

EXTERN_C int WINAPI SHCreateDirectoryExW(HWND, LPCWSTR pszPath, const SECURITY_ATTRIBUTES*) {
  if (!pszPath) return ERROR_BAD_PATHNAME;
  std::u16string path(pszPath, winplat::wlen(pszPath));
  // Accepts a drive letter path with either slash; relative and network paths are refused.
  const bool absolute = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
  if (!absolute) return ERROR_BAD_PATHNAME;
  if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  // An existing target is an error for this call, while create_tree treats an existing folder as
  // success, so the test has to come before it.
  const DWORD a = GetFileAttributesW(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  const DWORD e = create_tree(path);
  // The result is given both as the return value and as the last error, including 0 on success.
  SetLastError(e);
  return static_cast<int>(e);
}

EXTERN_C int WINAPI SHCreateDirectory(HWND hwnd, LPCWSTR pszPath) { return SHCreateDirectoryExW(hwnd, pszPath, nullptr); }

EXTERN_C PIDLIST_ABSOLUTE WINAPI ILCreateFromPathW(LPCWSTR pszPath) {
  // The path must exist, but it may be a file as well as a folder.
  if (!pszPath || !*pszPath || GetFileAttributesW(pszPath) == INVALID_FILE_ATTRIBUTES) return nullptr;
  std::u16string path(pszPath);
  // A folder's trailing backslash is no part of its name (a drive's root keeps it).
  while (path.size() > 3 && path.back() == u'\\') path.pop_back();
  return make_pidl(path);
}

namespace {

// The browser's window: what the caller's callback asked of it while it was shown.
struct BrowserState {
  std::u16string selection;
  std::u16string status;
  bool ok_enabled = true;
};

constexpr WCHAR kBrowserClass[] = u"WinplatFolderBrowser";

LRESULT CALLBACK browser_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null for the messages sent while the window is being created and again once the pointer is
  // cleared, so each handler tests it.
  auto* state = reinterpret_cast<BrowserState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case BFFM_SETSELECTIONW: {
      if (!state || !lParam) return 0;
      WCHAR path[MAX_PATH];
      // wParam tells the two forms apart: nonzero means lParam is a path string, zero means it is
      // an item list. A list that yields no path leaves the selection as it was.
      if (wParam) {
        state->selection.assign(reinterpret_cast<LPCWSTR>(lParam));
      } else if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) {
        state->selection = path;
      }
      return 0;
    }
    case BFFM_SETSTATUSTEXTW:
      if (state && lParam) state->status.assign(reinterpret_cast<LPCWSTR>(lParam));
      return 0;
    case BFFM_ENABLEOK:
      // This message carries its flag in lParam, not in wParam.
      if (state) state->ok_enabled = lParam != 0;
      return 0;
    default:
      // Creation messages must get here: a window whose WM_NCCREATE is answered with 0 is not
      // created.
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

bool register_browser_class() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = browser_proc;
  wc.lpszClassName = kBrowserClass;
  // From the second call on the class is already registered, which is as good as success.
  return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

EXTERN_C PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderW(LPBROWSEINFOW lpbi) {
  if (!lpbi || !register_browser_class()) return nullptr;
  BrowserState state;
  HWND browser = CreateWindowExW(0, kBrowserClass, lpbi->lpszTitle ? lpbi->lpszTitle : u"", WS_POPUP, 0, 0, 0, 0,
                                 lpbi->hwndOwner, nullptr, nullptr, nullptr);
  if (!browser) return nullptr;
  // Must come before the callback runs, as a BFFM_INITIALIZED handler usually sends its starting
  // selection or status straight back to this window.
  SetWindowLongPtrW(browser, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  // The owner is disabled while the browser is up, as for any modal dialog.
  const bool owner_enabled = lpbi->hwndOwner && IsWindowEnabled(lpbi->hwndOwner);
  // Done only if the owner was enabled, and undone below on the same condition, so an owner that
  // was already disabled stays so.
  if (owner_enabled) EnableWindow(lpbi->hwndOwner, FALSE);
  if (lpbi->lpfn) lpbi->lpfn(browser, BFFM_INITIALIZED, 0, lpbi->lParam);

  winplat::testuser::FolderDialogRecord rec;
  rec.owner = lpbi->hwndOwner;
  rec.browser = browser;
  if (lpbi->lpszTitle) rec.title = lpbi->lpszTitle;
  WCHAR root[MAX_PATH];
  if (lpbi->pidlRoot && SHGetPathFromIDListW(lpbi->pidlRoot, root)) rec.root = root;
  rec.flags = lpbi->ulFlags;
  // Taken after the callback has run, so a starting folder set during BFFM_INITIALIZED is
  // included.
  rec.selection = state.selection;
  PIDLIST_ABSOLUTE chosen = nullptr;
  if (winplat::testuser::take_folder_dialog(&rec)) {
    // An answer that names nothing on the disk gives null and ends like a cancel.
    chosen = ILCreateFromPathW(rec.answer.c_str());
    if (chosen && lpbi->lpfn) lpbi->lpfn(browser, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(chosen), lpbi->lParam);
    // The callback may have greyed OK for the folder: the person can only cancel then.
    if (!state.ok_enabled) {
      // chosen may be null here, which CoTaskMemFree ignores.
      ILFree(chosen);
      chosen = nullptr;
    }
  }
  WCHAR path[MAX_PATH];
  if (chosen && lpbi->pszDisplayName && SHGetPathFromIDListW(chosen, path)) {
    // The folder's own name; a drive's root is shown by its path.
    const std::u16string p(path);
    const size_t cut = p.find_last_of(u'\\');
    const std::u16string name = cut == std::u16string::npos || cut + 1 == p.size() ? p : p.substr(cut + 1);
    // No length is passed in BROWSEINFO: the caller's buffer must hold MAX_PATH characters, and a
    // name cut from path is no longer than that.
    std::memcpy(lpbi->pszDisplayName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  }
  // The owner is enabled before the browser is destroyed; a disabled owner could not be activated,
  // and another program's window might come forward.
  if (owner_enabled) EnableWindow(lpbi->hwndOwner, TRUE);
  // Detached first, so messages sent during destruction find no state.
  SetWindowLongPtrW(browser, GWLP_USERDATA, 0);
  DestroyWindow(browser);
  // The caller owns the list and frees it with ILFree or CoTaskMemFree.
  return chosen;
}
