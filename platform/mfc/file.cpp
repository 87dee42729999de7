// Files with the class library's open modes, and their exceptions.
#include <winplat/format.h>

#include "afximpl.h"

// Opens, reads, writes, positions and closes a file through one Win32 handle, and turns failures
// into file exceptions. Open reports a failure by returning FALSE and filling in the caller's
// exception object, whereas the later operations throw. Both paths map the system error to a
// broader cause and keep the raw code and the file name beside it. INVALID_HANDLE_VALUE in the
// handle member marks a closed file, and closing puts the object back in that state so that it can
// be opened again.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

// The fallback for exceptions without a text of their own: the buffer becomes an empty string and
// FALSE tells the caller that there is nothing to show.
BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (lpszError && nMaxError) *lpszError = 0;
  return FALSE;
}

// Several system errors share one cause, so the mapping cannot be reversed: an existing file and a
// write-protected disk both become accessDenied. Callers that need the exact reason read
// m_lOsError, which is stored unmapped.
int PASCAL CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_INVALID_ACCESS:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DIR_NOT_EMPTY: return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}

// nMaxError counts characters including the terminator. Each format takes the file name once, so
// fileNotFound without a name reads "an unnamed file was not found."
BOOL CFileException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (!lpszError || !nMaxError) return FALSE;
  const char16_t* name = m_strFileName.IsEmpty() ? u"an unnamed file" : m_strFileName.GetString();
  const char16_t* fmt;
  switch (m_cause) {
    case none: fmt = u"No error occurred with %s."; break;
    case fileNotFound: fmt = u"%s was not found."; break;
    case badPath: fmt = u"%s contains an incorrect path."; break;
    case tooManyOpenFiles: fmt = u"%s could not be opened because there are too many open files."; break;
    case accessDenied: fmt = u"Access to %s was denied."; break;
    case invalidFile: fmt = u"An incorrect file handle was associated with %s."; break;
    case removeCurrentDir: fmt = u"%s could not be removed because it is the current folder."; break;
    case directoryFull: fmt = u"%s could not be created because the folder is full."; break;
    case badSeek: fmt = u"Seek failed on %s."; break;
    case hardIO: fmt = u"A hardware I/O error was reported while accessing %s."; break;
    case sharingViolation: fmt = u"A sharing violation occurred while accessing %s."; break;
    case lockViolation: fmt = u"A locking violation occurred while accessing %s."; break;
    case diskFull: fmt = u"Disk full while accessing %s."; break;
    case endOfFile: fmt = u"An attempt was made to access %s past its end."; break;
    default: fmt = u"An unexpected error occurred while accessing %s."; break;
  }
  const std::u16string text = winplat::format(fmt, name);
  // lstrcpynW cuts a long text to fit and still terminates it. Its count is a signed int, so a
  // larger UINT is capped first; otherwise it would turn negative.
  lstrcpynW(lpszError, text.c_str(), static_cast<int>(std::min<size_t>(nMaxError, INT_MAX)));
  return TRUE;
}

// The exception is allocated with new and thrown as a pointer, so a handler catches
// CFileException* and has to dispose of the object.
void AFXAPI AfxThrowFileException(int cause, LONG lOsError, LPCWSTR lpszFileName) {
  throw new CFileException(cause, lOsError, lpszFileName);
}

namespace {
// Reads the thread's last error before anything else, because a later system call could overwrite
// it.
[[noreturn]] void throw_last_error(const CString& name) {
  const LONG error = static_cast<LONG>(GetLastError());
  AfxThrowFileException(CFileException::OsErrorToException(error), error, name);
}
}  // namespace

// Uses Abort rather than Close: Close can throw, and an exception leaving a destructor would end
// the program.
CFile::~CFile() {
  if (m_hFile != INVALID_HANDLE_VALUE) Abort();
}

BOOL CFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // Reopening drops the previous handle first, without reporting a failure to close it.
  if (m_hFile != INVALID_HANDLE_VALUE) Abort();
  m_strFileName = lpszFileName;
  DWORD access;
  switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    // The two low bits match none of the three access modes. No system call has been made, so the
    // error is supplied here instead of being read from GetLastError.
    default:
      if (pError) {
        pError->m_cause = CFileException::genericException;
        pError->m_lOsError = ERROR_INVALID_PARAMETER;
        pError->m_strFileName = lpszFileName;
      }
      return FALSE;
  }
  DWORD share;
  switch (nOpenFlags & 0x70) {
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;  // compatibility mode is exclusive
  }
  DWORD disposition = OPEN_EXISTING;
  // modeNoTruncate counts only together with modeCreate: the pair keeps an existing file's
  // content, while modeCreate alone empties it. Without modeCreate the file must already exist.
  if (nOpenFlags & modeCreate) disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE h = CreateFileW(lpszFileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (pError) {
      const LONG error = static_cast<LONG>(GetLastError());
      pError->m_cause = CFileException::OsErrorToException(error);
      pError->m_lOsError = error;
      pError->m_strFileName = lpszFileName;
    }
    return FALSE;
  }
  m_hFile = h;
  return TRUE;
}

// A count smaller than nCount, or zero at the end of the file, is a normal return and not an
// exception.
UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(m_hFile, lpBuf, nCount, &got, nullptr)) throw_last_error(m_strFileName);
  return got;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  DWORD done = 0;
  if (!WriteFile(m_hFile, lpBuf, nCount, &done, nullptr)) throw_last_error(m_strFileName);
  // The call succeeded but took fewer bytes than asked, so GetLastError holds no reason; a full
  // disk is reported instead.
  if (done != nCount) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

// nFrom goes straight to SetFilePointerEx, so it must carry the FILE_BEGIN, FILE_CURRENT or
// FILE_END value. The result is the new position from the start of the file.
ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  LARGE_INTEGER move{}, at{};
  move.QuadPart = lOff;
  if (!SetFilePointerEx(m_hFile, move, &at, nFrom)) throw_last_error(m_strFileName);
  return static_cast<ULONGLONG>(at.QuadPart);
}

ULONGLONG CFile::GetLength() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(m_hFile, &size)) throw_last_error(m_strFileName);
  return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::Flush() {
  if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile)) throw_last_error(m_strFileName);
}

void CFile::Close() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  HANDLE h = m_hFile;
  // Cleared before CloseHandle is tried, so that if the failure throws, the destructor does not
  // close the same handle a second time.
  m_hFile = INVALID_HANDLE_VALUE;
  if (!CloseHandle(h)) throw_last_error(m_strFileName);
}

void CFile::Abort() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}
