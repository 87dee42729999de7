// The display-list recorder. The job object carries the band count of the document's pages;
// pages are opened and ended, and a kept page goes to the transport, but nothing is recorded on
// them yet.
#include <windows.h>

#include <cmath>

#include "devsettings.h"
#include "dlcmf.h"
#include "geometry.h"
#include "pdev.h"
#include "trace.h"
#include "transport.h"

namespace {

// Bands of a page: the sheet's printable height in bands, half of it for the booklet styles
// (unless A5 is fed by its long edge).
WORD BandCount(const PDEV* pdev) {
  const LONG height = pdev->SheetMetrics.wPrintHeight;
  const LONG band = pdev->wBandHeight ? pdev->wBandHeight : MAX_BAND_HEIGHT;
  const WORD style = pdev->enviro.ps.wDocStyle;
  if ((style == DOCSTYLE_BOOKLET || style == DOCSTYLE_BOOKLET_SHEETS) &&
      !(pdev->enviro.ps.wA5LongEdge == 1 && IsShortEdgeFeedPaper(pdev)))
    return static_cast<WORD>(ceil(height * 0.5 / band));
  return static_cast<WORD>((height + band - 1) / band);
}

DisplayListJob* NewJob(PDEV* pdev) {
  DisplayListJob* job = static_cast<DisplayListJob*>(GlobalAlloc(GPTR, sizeof(DisplayListJob)));
  if (!job) return nullptr;
  job->cbSize = sizeof(DisplayListJob);
  job->wBandCount = BandCount(pdev);
  // Building the job record sets the width of zero-width geometric lines for every page.
  pdev->job.wSavedHairlineWidth = 3;
  pdev->job.wHairlineWidth = 3;
  return job;
}

}  // namespace

int DLCMF_OpenJob(PDEV* pdev) {
  DisplayListJob* job = NewJob(pdev);
  if (!job) return -4;
  if (pdev->job.pDLJob) GlobalFree(pdev->job.pDLJob);
  pdev->job.pDLJob = job;
  return 1;
}

int DLCMF_StartPage(PDEV* pdev) {
  if ((pdev->job.dwDrvFlags & DRVF_JOB_ABORTED) || !pdev->job.pDLJob) return -1;
  return 1;
}

int DLCMF_EndPage(PDEV* pdev, int keep) {
  DrvJobState& job = pdev->job;
  if (job.dwDrvFlags & DRVF_RESTART_PAGES) {
    job.bPageOpen = 0;
    job.wPhysPageCount = 0;
    job.wLogicalPage = 0;
    job.dwDrvFlags &= ~DRVF_RESTART_PAGES;
  }
  if (!job.bPageOpen) return -1;
  if (!keep) return 1;
  if (job.dwDrvFlags & DRVF_JOB_ABORTED) return -1;
  return PM_AddAPage(pdev, pdev->hPrinter, nullptr);
}

int DLCMF_CloseJob(PDEV* pdev, int keep) {
  DrvDbgPrint("Drv: DLCMF_CloseJob enter\n");
  DrvJobState& job = pdev->job;
  if (job.bPageOpen) {
    const LONG n = PagesPerSheet(pdev);
    // A partly filled N-up sheet goes out; a single page that holds nothing is dropped.
    if (n > 1 && job.wLogicalPage % n != 1) DLCMF_EndPage(pdev, 1);
    job.bPageOpen = 0;
  }
  (void)keep;
  const int result = PM_CloseJob(pdev, nullptr, pdev->hPrinter);
  if (job.pDLJob) GlobalFree(job.pDLJob);
  job.pDLJob = nullptr;
  DrvDbgPrint("Drv: DLCMF_CloseJob leave\n");
  return result;
}

int DLCMF_CarryJob(PDEV* pdevNew, PDEV* pdevOld) {
  DisplayListJob* job = NewJob(pdevNew);
  if (!job) return -4;
  if (pdevNew->job.pDLJob) GlobalFree(pdevNew->job.pDLJob);
  pdevNew->job.pDLJob = job;
  if (pdevOld->job.pDLJob) GlobalFree(pdevOld->job.pDLJob);
  pdevOld->job.pDLJob = nullptr;
  return 1;
}
