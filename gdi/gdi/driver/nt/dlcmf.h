// The display-list recorder: one display-list job per document, one display-list page per
// physical page. The page geometry and the document hooks call it to open and close jobs and
// pages; the drawing code appends to the page in between.
//
// Results: 1 for success, 0 or a negative code for failure (-1 no page or an aborted job,
// -2 or -4 out of memory).
#pragma once

#include <windows.h>

struct PDEV;

// The recorder's state of one document.
struct DisplayListJob {
  DWORD cbSize;                 // size of the block
  WORD wBandCount;              // bands of a page
};

// Opens the display-list job of a document and builds its job record. 1, or -4 without memory.
int DLCMF_OpenJob(PDEV* pdev);

// Starts a physical page. 1; -1 when the job is aborted or has no display-list job; -2 without
// memory for the page.
int DLCMF_StartPage(PDEV* pdev);

// Ends the open physical page: keep 0 discards it, otherwise the page goes to the transport
// (PM_AddAPage). 1 when discarded, the transport's result when kept, -1 when no page is open or
// the job is aborted.
int DLCMF_EndPage(PDEV* pdev, int keep);

// Ends the document's display list (a page still open is ended first) and the job
// (PM_CloseJob); the job object is freed. The result of PM_CloseJob.
int DLCMF_CloseJob(PDEV* pdev, int keep);

// A reset of the device context that changes the page layout: the new block gets a display-list
// job of its own (with its own band count and job record) that takes over the job-level state of
// the old block's job, which is freed. 1, or -4 without memory (the old job then stays where it is).
int DLCMF_CarryJob(PDEV* pdevNew, PDEV* pdevOld);
