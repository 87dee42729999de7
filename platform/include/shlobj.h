// Shell folders: the special folders of the machine root by CSIDL or known folder id, item id
// lists for them, and folder creation.
//
// The folders: the user's (machine setting "UserName") under C:\Users\<user>: Desktop,
// Documents, Pictures (CSIDL_MYPICTURES), AppData\Roaming (CSIDL_APPDATA), AppData\Local (CSIDL_LOCAL_APPDATA) and the Start
// menu in AppData\Roaming\Microsoft\Windows\Start Menu (with Programs inside); the machine's:
// C:\ProgramData (CSIDL_COMMON_APPDATA), its Microsoft\Windows\Start Menu (and Programs),
// C:\Users\Public\Desktop, C:\Users\Public\Documents, C:\Windows, C:\Windows\System32 and
// C:\Program Files. Virtual folders (CSIDL_DESKTOP itself answers with the desktop folder, as on
// Windows) and unknown ids fail with E_INVALIDARG.
#pragma once

#include <knownfolders.h>
#include <objbase.h>
#include <shtypes.h>
#include <windef.h>

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_STARTMENU 0x000b
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_COMMON_STARTMENU 0x0016
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_COMMON_DOCUMENTS 0x002e
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// SHGetKnownFolderPath flags.
#define KF_FLAG_DEFAULT 0x00000000
#define KF_FLAG_DONT_VERIFY 0x00004000
#define KF_FLAG_CREATE 0x00008000

// Writes the folder's path (MAX_PATH characters at most) to pszPath. With CSIDL_FLAG_CREATE a
// missing folder is created (with its parents); without it a missing folder answers S_FALSE
// with the path written, unless CSIDL_FLAG_DONT_VERIFY is given (S_OK). E_INVALIDARG for an id
// it does not know or a NULL buffer.
EXTERN_C HRESULT WINAPI SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
// TRUE when the folder exists (or was created with fCreate); FALSE otherwise.
EXTERN_C BOOL WINAPI SHGetSpecialFolderPathW(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate);
// The path in memory from CoTaskMemAlloc (the caller frees it with CoTaskMemFree; *ppszPath is
// NULL on failure). A missing folder fails with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) unless
// KF_FLAG_CREATE or KF_FLAG_DONT_VERIFY is given.
EXTERN_C HRESULT WINAPI SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, PWSTR* ppszPath);

// Item id lists of folders: SHGetSpecialFolderLocation gives one (freed with ILFree, CoTaskMemFree
// or the shell's IMalloc), SHGetPathFromIDListW turns it back into a path (FALSE for a list that
// is no folder of the file system or is damaged).
EXTERN_C HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl, PIDLIST_ABSOLUTE* ppidl);
EXTERN_C HRESULT WINAPI SHGetFolderLocation(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags,
                                            PIDLIST_ABSOLUTE* ppidl);
EXTERN_C BOOL WINAPI SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath);
EXTERN_C void WINAPI ILFree(PIDLIST_ABSOLUTE pidl);
EXTERN_C HRESULT WINAPI SHGetMalloc(IMalloc** ppMalloc);

// Creates the folder and every missing folder above it. ERROR_SUCCESS, ERROR_ALREADY_EXISTS
// (the folder exists), ERROR_FILE_EXISTS (a file has its name), ERROR_BAD_PATHNAME (a relative
// path), ERROR_FILENAME_EXCED_RANGE (longer than MAX_PATH) or the error of the folder that could
// not be made (ERROR_PATH_NOT_FOUND for a drive that does not exist, ...).
EXTERN_C int WINAPI SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const SECURITY_ATTRIBUTES* psa);
EXTERN_C int WINAPI SHCreateDirectory(HWND hwnd, LPCWSTR pszPath);

// The item id list of a file system path (freed with ILFree); NULL when nothing exists there.
EXTERN_C PIDLIST_ABSOLUTE WINAPI ILCreateFromPathW(LPCWSTR pszPath);

// The folder browser. Without a screen the test user answers it (winplat/testuser.h): the
// callback gets BFFM_INITIALIZED with the browser's window, which takes BFFM_SETSELECTIONW (a path
// with wParam TRUE, an item id list with FALSE), BFFM_SETSTATUSTEXTW and BFFM_ENABLEOK; then
// BFFM_SELCHANGED with the chosen folder's list. The result is that list (freed with ILFree), or
// NULL when the browser is cancelled; pszDisplayName (MAX_PATH characters) gets the folder's name.
typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
typedef struct _browseinfoW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOW, *PBROWSEINFOW, *LPBROWSEINFOW;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_RETURNFSANCESTORS 0x00000008
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_BROWSEFORCOMPUTER 0x00001000
#define BIF_BROWSEFORPRINTER 0x00002000
#define BIF_BROWSEINCLUDEFILES 0x00004000

#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDW 4
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONW (WM_USER + 103)
#define BFFM_SETSTATUSTEXTW (WM_USER + 104)
#define BFFM_SETSELECTION BFFM_SETSELECTIONW
#define BFFM_SETSTATUSTEXT BFFM_SETSTATUSTEXTW

EXTERN_C PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderW(LPBROWSEINFOW lpbi);

#define SHGetFolderPath SHGetFolderPathW
#define SHGetSpecialFolderPath SHGetSpecialFolderPathW
#define SHGetPathFromIDList SHGetPathFromIDListW
#define SHCreateDirectoryEx SHCreateDirectoryExW
#define SHBrowseForFolder SHBrowseForFolderW
#define ILCreateFromPath ILCreateFromPathW
#define BROWSEINFO BROWSEINFOW
