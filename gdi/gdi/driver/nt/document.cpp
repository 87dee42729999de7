// Document hooks: DrvStartDoc, DrvStartPage, DrvSendPage and DrvEndDoc, with the document's
// temporary folder and the page-pattern detector.
#include <windows.h>
#include <strsafe.h>

#include <string>

#include "dlcmf.h"
#include "document.h"
#include "drawing.h"
#include "geometry.h"
#include "hooks.h"
#include "pageorder.h"
#include "trace.h"

namespace {

// The base folder without a trailing backslash: the user's temporary-files folder, else the
// Windows folder. FALSE when neither can be read.
BOOL GetTempBase(LPWSTR pszBase, DWORD cchBase) {
  DWORD n = GetTempPathW(cchBase, pszBase);
  if (n == 0 || n >= cchBase) {
    n = GetWindowsDirectoryW(pszBase, cchBase);
    if (n == 0 || n >= cchBase) {
      pszBase[0] = 0;
      return FALSE;
    }
  }
  if (n > 0 && pszBase[n - 1] == u'\\') pszBase[n - 1] = 0;
  return TRUE;
}

// The page-pattern detector: a page with 20 circles, five in each colour group, and 8 lines
// starting in the window is marked for the render library.
DWORD DetectPagePattern(const PagePatternCounters& c) {
  if (c.wCircles != 20 || c.wLines != 8) return 0;
  for (WORD g : c.awGroups)
    if (g != 5) return 0;
  return 1;
}

}  // namespace

BOOL CreateTempFolder(PDEV* pdev) {
  WCHAR* folder = pdev->job.szTempFolder;
  folder[0] = 0;
  // GetTempPathW gives at most MAX_PATH characters with its terminator.
  WCHAR base[MAX_PATH + 1];
  if (!GetTempBase(base, MAX_PATH + 1)) {
    ShowDriverMessage(MSG_TEMP_FILE_FAILED, MSG_CAPTION);
    return FALSE;
  }
  // Addresses repeat across device contexts and processes, and a folder left by a process that
  // ended without its document end keeps its name: a name that is taken is passed over for the
  // next one. Creating the folder is what claims the name, so two documents never share one.
  const ULONG id = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(pdev));
  WCHAR name[TEMP_FOLDER_CCH];
  for (DWORD attempt = 0; attempt < TEMP_FOLDER_ATTEMPTS; ++attempt) {
    // One character stays free for the final backslash.
    const HRESULT hr = attempt == 0 ? StringCchPrintfW(name, TEMP_FOLDER_CCH - 1, u"%s\\%lu", base, id)
                                    : StringCchPrintfW(name, TEMP_FOLDER_CCH - 1, u"%s\\%lu%d", base, id,
                                                       static_cast<int>(attempt));
    if (FAILED(hr)) {
      DrvDbgPrintW(u"Drv: the temporary folder under %s does not fit in %d characters\n", base,
                   TEMP_FOLDER_CCH - 1);
      break;
    }
    if (CreateDirectoryW(name, nullptr)) {
      StringCchCatW(name, TEMP_FOLDER_CCH, u"\\");
      StringCchCopyW(folder, TEMP_FOLDER_CCH, name);
      return TRUE;
    }
    // Only a name in use is worth another attempt; any other failure repeats with every name.
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      DrvDbgPrintW(u"Drv: cannot create the temporary folder %s (error %lu)\n", name, error);
      break;
    }
  }
  ShowDriverMessage(MSG_TEMP_FOLDER_FAILED, MSG_CAPTION);
  return FALSE;
}

void RemoveTempFolder(PDEV* pdev) {
  WCHAR* folder = pdev->job.szTempFolder;
  if (!folder[0]) return;
  // The folder holds the page files of the document and nothing else.
  WCHAR pattern[TEMP_FOLDER_CCH + 2];
  StringCchPrintfW(pattern, TEMP_FOLDER_CCH + 2, u"%s*", folder);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      WCHAR file[TEMP_FOLDER_CCH + MAX_PATH];
      if (FAILED(StringCchPrintfW(file, TEMP_FOLDER_CCH + MAX_PATH, u"%s%s", folder, found.cFileName))) continue;
      if (!DeleteFileW(file)) DrvDbgPrintW(u"Drv: cannot delete %s (error %lu)\n", file, GetLastError());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  WCHAR name[TEMP_FOLDER_CCH];
  StringCchCopyW(name, TEMP_FOLDER_CCH, folder);
  const size_t length = std::char_traits<char16_t>::length(name);
  if (length > 0 && name[length - 1] == u'\\') name[length - 1] = 0;
  // The page-order code may have removed the folder already once it sent the pages.
  if (!RemoveDirectoryW(name)) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      DrvDbgPrintW(u"Drv: cannot remove %s (error %lu)\n", name, error);
  }
  folder[0] = 0;
}

BOOL OpenDocument(PDEV* pdev) {
  DrvJobState& job = pdev->job;
  job.wLogicalPage = 0;
  if (DLCMF_OpenJob(pdev) <= 0) return FALSE;
  job.dwDrvFlags |= DRVF_DOC_STARTED;
  if (!PO_KeepsPages(pdev) || CreateTempFolder(pdev)) return TRUE;
  // The document does not start: its job is closed without pages.
  DLCMF_CloseJob(pdev, 0);
  job.dwDrvFlags = 0;
  return FALSE;
}

BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  (void)dwJobId;
  PDEV* pdev = PdevFromSurface(pso);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvStartDoc because of invalid PDEV\r\n");
    return FALSE;
  }
  DrvJobState& job = pdev->job;
  if (pwszDocName) WideToAnsiZ(pwszDocName, job.szDocName, sizeof job.szDocName);
  BOOL result = TRUE;
  // A document that is already running (a second call for the same job) is only renamed.
  const bool running = (job.dwDrvFlags & DRVF_DOC_STARTED) && (job.wLogicalPage != 0 || job.pDLJob);
  if (!running) result = OpenDocument(pdev);
  HookTrace(u"====Core==== Leaving DrvStartDoc\r\n");
  return result;
}

BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
  HookTrace(u"====Core==== Entering DrvStartPage\r\n");
  PDEV* pdev = PdevFromSurface(pso);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvStartPage because of invalid PDEV\r\n");
    return FALSE;
  }
  DrvJobState& job = pdev->job;
  job.PagePatternMark = 0;
  BOOL result = FALSE;
  if (!(job.dwDrvFlags & DRVF_JOB_ABORTED)) {
    job.dwDrvFlags &= ~DRVF_PAGE_SENT;
    job.dwDrvFlags |= DRVF_PAGE_DRAWING;
    ClearPathPageState(pdev);
    ClearTextPageState(pdev);
    result = BeginLogicalPage(pdev) > 0;
  }
  HookTrace(u"====Core==== Leaving DrvStartPage\r\n");
  ZeroMemory(&job.patterns, sizeof job.patterns);
  return result;
}

BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
  HookTrace(u"====Core==== Entering DrvSendPage\r\n");
  PDEV* pdev = PdevFromSurface(pso);
  // Every other document hook checks the block; a page end on a block that is not the driver's
  // must not touch it either.
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvSendPage because of invalid PDEV\r\n");
    return FALSE;
  }
  DrvJobState& job = pdev->job;
  job.PagePatternMark = DetectPagePattern(job.patterns);
  if (job.PagePatternMark) DrvDbgPrint("===============find this document==============\n");
  FlushPendingPathDrawing(pdev);
  job.dwDrvFlags &= ~DRVF_PAGE_DRAWING;
  job.dwDrvFlags |= DRVF_PAGE_SENT;
  const int sent = EndLogicalPage(pdev, (job.dwDrvFlags & (DRVF_DROP_PAGES | DRVF_DROP_PAGE)) ? 0 : 1);
  HookTrace(u"====Core==== Leaving DrvSendPage\r\n");
  // A page that was lost (the transport could not deliver it, or it could not be recorded), or
  // any page of a job that has failed, fails the page end, so that the application learns that
  // its document is incomplete. -1 only says that no page was open.
  const DWORD error = PM_JobError(pdev);
  if (sent == 0 || sent < -1 || error) {
    SetLastError(error ? error : ERROR_GEN_FAILURE);
    return FALSE;
  }
  return TRUE;
}

BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  HookTrace(u"====Core==== Entering DrvEndDoc\r\n");
  const int keep = (fl & ED_ABORTDOC) ? 0 : 1;
  PDEV* pdev = PdevFromSurface(pso);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvEndDoc because of invalid PDEV\r\n");
    return FALSE;
  }
  DrvJobState& job = pdev->job;
  if (!(job.dwDrvFlags & DRVF_DOC_STARTED)) {
    HookTrace(u"====Core==== Leaving DrvEndDoc because job never begin\r\n");
    return TRUE;
  }
  if (!(job.dwDrvFlags & DRVF_DROP_PAGES)) {
    // A partly filled N-up sheet goes out (or, when aborted, is dropped) with what it holds.
    const LONG n = PagesPerSheet(pdev);
    if (job.wLogicalPage % n != 0) {
      job.bPageOpen = 1;
      ++job.wLogicalPage;
      if (n > 1 && job.wLogicalPage % n != 1) {
        ShowTextStats(pdev);
        DLCMF_EndPage(pdev, keep);
      }
      job.bPageOpen = 0;
    }
  }
  FreeTextCacheList(pdev);
  const int closed = DLCMF_CloseJob(pdev, keep);
  job.dwDrvFlags = 0;
  HookTrace(u"====Core==== Leaving DrvEndDoc\r\n");
  // A job that did not reach the spooler whole fails its end: no trailer claimed it complete.
  if (closed <= 0) {
    const DWORD error = PM_ClosedJobError(pdev);
    SetLastError(error ? error : ERROR_GEN_FAILURE);
    return FALSE;
  }
  return TRUE;
}
