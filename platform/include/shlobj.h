// Shell folders: the special folders of the machine root by CSIDL or known folder id, item id
// lists for them, and folder creation.
//
// The folders: the user's (machine setting "UserName") under C:\Users\<user>: Desktop,
// Documents, AppData\Roaming (CSIDL_APPDATA), AppData\Local (CSIDL_LOCAL_APPDATA) and the Start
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

#define SHGetFolderPath SHGetFolderPathW
#define SHGetSpecialFolderPath SHGetSpecialFolderPathW
#define SHGetPathFromIDList SHGetPathFromIDListW
#define SHCreateDirectoryEx SHCreateDirectoryExW
