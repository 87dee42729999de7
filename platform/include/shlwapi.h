// Path helpers of the shell's light-weight utility library. The buffers the functions write are
// MAX_PATH characters, as documented; a result that would not fit fails and leaves the buffer
// as it was (PathAppendW, PathCombineW, PathAddBackslashW).
#pragma once

#include <windef.h>

// TRUE when the file or folder exists (a path under the machine root).
EXTERN_C BOOL WINAPI PathFileExistsW(LPCWSTR pszPath);
// FILE_ATTRIBUTE_DIRECTORY (non-zero) for an existing folder, else FALSE.
EXTERN_C BOOL WINAPI PathIsDirectoryW(LPCWSTR pszPath);
// TRUE unless the path starts with a drive ("C:") or a backslash.
EXTERN_C BOOL WINAPI PathIsRelativeW(LPCWSTR pszPath);
// pszPath + "\" + pszMore with one backslash between them; a pszMore that starts with a
// backslash replaces everything after the root's drive. Canonicalised ("." and ".." resolved).
EXTERN_C BOOL WINAPI PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);
// Writes the canonical join of the two to pszDest (which may be either input); NULL on failure
// (pszDest is then empty).
EXTERN_C LPWSTR WINAPI PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile);
// Resolves "." and ".." components.
EXTERN_C BOOL WINAPI PathCanonicalizeW(LPWSTR pszBuf, LPCWSTR pszPath);
// Adds a trailing backslash unless there is one; returns the terminating null, or NULL when the
// result would not fit MAX_PATH.
EXTERN_C LPWSTR WINAPI PathAddBackslashW(LPWSTR pszPath);
// Removes one trailing backslash (not the root's); returns the new end.
EXTERN_C LPWSTR WINAPI PathRemoveBackslashW(LPWSTR pszPath);
// Removes the last component and its backslash ("C:\a\b.txt" -> "C:\a", "C:\a" -> "C:\");
// TRUE when something was removed.
EXTERN_C BOOL WINAPI PathRemoveFileSpecW(LPWSTR pszPath);
// The last component (after the last backslash, slash or drive colon).
EXTERN_C LPWSTR WINAPI PathFindFileNameW(LPCWSTR pszPath);
// The last component's extension including the dot, or the terminating null when it has none.
EXTERN_C LPWSTR WINAPI PathFindExtensionW(LPCWSTR pszPath);
// Keeps only the last component.
EXTERN_C void WINAPI PathStripPathW(LPWSTR pszPath);

#define PathFileExists PathFileExistsW
#define PathIsDirectory PathIsDirectoryW
#define PathIsRelative PathIsRelativeW
#define PathAppend PathAppendW
#define PathCombine PathCombineW
#define PathCanonicalize PathCanonicalizeW
#define PathAddBackslash PathAddBackslashW
#define PathRemoveBackslash PathRemoveBackslashW
#define PathRemoveFileSpec PathRemoveFileSpecW
#define PathFindFileName PathFindFileNameW
#define PathFindExtension PathFindExtensionW
#define PathStripPath PathStripPathW
