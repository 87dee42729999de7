// INI profile functions of kernel32: the private profile functions that read and write a named
// initialization file, and the profile functions that work on win.ini in the Windows folder.
// A file name without a folder names a file in the Windows folder (C:\Windows).
#pragma once

#include <windef.h>

// nSize counts characters, not bytes, and the returned count leaves out the terminating null. A
// cut-off value returns nSize - 1, so 7 from an 8-character buffer means the caller should retry
// with a larger one. A NULL section or key asks for a list of names instead, and a cut-off list
// returns nSize - 2.
EXTERN_C DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
EXTERN_C DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// The result is unsigned although the default is signed: a default of -1 comes back as 0xFFFFFFFF
// and must be cast to INT before it is compared with zero.
EXTERN_C UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                                           LPCWSTR lpFileName);
EXTERN_C UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// Fills the buffer with "key=value" strings, each ended by a null, and one more null after the
// last, so a reader steps from string to string until it meets an empty one.
EXTERN_C DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                                LPCWSTR lpFileName);
EXTERN_C DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                                LPCSTR lpFileName);
EXTERN_C DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
EXTERN_C DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
// A NULL lpString deletes the key and a NULL lpKeyName deletes the whole section, so a null
// pointer removes data where an empty string stores an empty value.
EXTERN_C BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                LPCWSTR lpFileName);
EXTERN_C BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                LPCSTR lpFileName);
// Replaces the section's whole contents, so keys absent from lpString are lost. The list needs a
// double null at its end; a literal supplies just one itself.
EXTERN_C BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);
EXTERN_C BOOL WINAPI WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);
// Succeeds only when uSizeStruct matches the size that was stored, so enlarging a structure makes
// its older entries unreadable.
EXTERN_C BOOL WINAPI GetPrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct,
                                              UINT uSizeStruct, LPCWSTR szFile);
EXTERN_C BOOL WINAPI WritePrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct,
                                                UINT uSizeStruct, LPCWSTR szFile);

EXTERN_C DWORD WINAPI GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                        LPWSTR lpReturnedString, DWORD nSize);
EXTERN_C UINT WINAPI GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault);
EXTERN_C BOOL WINAPI WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString);

// The project is built with UNICODE, so the undecorated names are the wide functions.
#define GetPrivateProfileString GetPrivateProfileStringW
// These are plain text substitutions, so they also rename any member or function spelled this way
// in code that includes the header.
#define GetPrivateProfileInt GetPrivateProfileIntW
#define GetPrivateProfileSection GetPrivateProfileSectionW
#define GetPrivateProfileSectionNames GetPrivateProfileSectionNamesW
#define WritePrivateProfileString WritePrivateProfileStringW
#define WritePrivateProfileSection WritePrivateProfileSectionW
#define GetPrivateProfileStruct GetPrivateProfileStructW
#define WritePrivateProfileStruct WritePrivateProfileStructW
#define GetProfileString GetProfileStringW
#define GetProfileInt GetProfileIntW
#define WriteProfileString WriteProfileStringW
