// The page transport. No render library is bound yet: pages are accepted and nothing reaches the
// spooler; the job end clears the document's page counters.
#include <windows.h>

#include "pdev.h"
#include "trace.h"
#include "transport.h"

int PM_AddAPage(PDEV* pdev, HANDLE hPrinter, void* pageInfo) {
  (void)pdev;
  (void)hPrinter;
  (void)pageInfo;
  DrvDbgPrint("Drv: PM_AddAPage=============entry\n");
  return 1;
}

int PM_CloseJob(PDEV* pdev, void* pReserved, HANDLE hPrinter) {
  (void)pReserved;
  (void)hPrinter;
  DrvDbgPrint("Drv: PM_CloseJob EndJob = 0x%X, \"%4.4s\"\n", 0x4A494447u, "GDIJ");
  pdev->job.wPhysPageCount = 0;
  pdev->job.wLogicalPage = 0;
  DrvDbgPrint("Drv: PM_CloseJob leave\n");
  return 1;
}

void PM_ResetTransport(PDEV* pdev) {
  ZeroMemory(&pdev->job.render, sizeof pdev->job.render);
}
