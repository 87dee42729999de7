// The page transport: finished display-list pages go to the render library (or, in output
// format 1, to the spooler as they are), and what the render library produces goes from the
// output ring to the spooler. This is the driver's side of the seam; the document hooks call it
// at page and job end.
#pragma once

#include <windows.h>

struct PDEV;

// The render library and the output ring of a running document. All zero while nothing is bound.
struct RenderBinding {
  HMODULE hRender;              // the render library, loaded at the first page of a job
  FARPROC pfnOpenJob;           // Sorter_OpenJob
  FARPROC pfnCloseJob;          // Sorter_CloseJob
  FARPROC pfnReceiveMetaData;   // Sorter_ReceiveMetaData
  FARPROC pfnFreeMemBlock;      // Sorter_FreeMemBlock
  HANDLE hJob;                  // the render job of Sorter_OpenJob
  BYTE* pRing;                  // the output ring shared with the render library
  DWORD RingReadIndex;          // the next ring slot to drain (0..599)
  WCHAR szDriverPrefix[MAX_PATH];  // the driver's file name before "drv.dll"
};

// Delivers one finished page (pageInfo is the page record the recorder filled). 1 when the page
// was delivered or stored, 0 when it was lost.
int PM_AddAPage(PDEV* pdev, HANDLE hPrinter, void* pageInfo);

// Ends the job: sends the end of the job, writes the job trailer and releases the render library.
// Clears the page counters of the document. 1, or 0 when a stored page could not be sent.
int PM_CloseJob(PDEV* pdev, void* pReserved, HANDLE hPrinter);

// Drops the transport of a document that is closed early (a reset that changes the document
// style): nothing of it stays bound to the block.
void PM_ResetTransport(PDEV* pdev);
