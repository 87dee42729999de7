// The page transport: finished display-list pages go to the render library (or, in output
// format 1, to the spooler as they are), and what the render library produces goes from the
// output ring to the spooler. This is the driver's side of the seam; the document hooks call it
// at page and job end.
//
// Results follow the driver's convention: 1 for success, 0 for a page or job that was lost.
// A job the transport cannot deliver whole fails loudly: the page end and the document end report
// failure (with the error of PM_JobError / PM_ClosedJobError), nothing that claims a complete job
// (the end packet, the job trailer) is written, and the render library is released at once.
#pragma once

#include <windows.h>

#include "jobinfo.h"
#include "metapage.h"
#include "ring.h"

struct PDEV;

// The spooler receives the job stream in pieces of at most this many bytes.
#define SPOOL_PIECE_BYTES 4096

// A one-block page is sent again at most this many times after its first send (it is rendered
// one poster tile per call, and a poster has at most 16 tiles). A streamed page whose last piece
// is refused is sent again under the same bound.
#define PAGE_RESEND_LIMIT 17

// The job trailer that follows the last ring slot of a rendered job: the job-end record of the
// job stream (start byte, length, record code 23, checksum making the record add up to 0) and the
// PJL end of job between universal exits.
#define KZ_JOBEND_BYTES "\x0B\x04\x17\xDA"
#define PJL_UEL_PJL "\033%-12345X@PJL\r\n"
#define PJL_EOJ "@PJL EOJ\r\n"
#define PJL_UEL "\033%-12345X"

// The driver prefix as the render library takes it: 8-bit text of at most 63 characters and its
// terminator. A longer prefix fails the binding rather than being cut (a cut prefix would name
// another settings file and colour library).
#define RENDER_PREFIX_MAX_BYTES 64

// The render library and the output ring of a running document. All zero while nothing is bound.
struct RenderBinding {
  HMODULE hRender;              // the render library, loaded at the first page of a job
  PFN_SORTER_OPENJOB pfnOpenJob;
  PFN_SORTER_CLOSEJOB pfnCloseJob;
  PFN_SORTER_RECEIVEMETADATA pfnReceiveMetaData;
  PFN_SORTER_FREEMEMBLOCK pfnFreeMemBlock;
  HANDLE hJob;                  // the render job of Sorter_OpenJob
  ShareMemBlk* pRing;           // the output ring shared with the render library
  DWORD RingReadIndex;          // the next ring slot to drain (0..599)
  DWORD dwJobError;             // non-zero once the running job failed: the error it failed with
  DWORD dwClosedJobError;       // the outcome of the job PM_CloseJob ended last (0: delivered)
  BOOL bJobPacketSent;          // output format 1: the job record went to the spooler
  DWORD dwStoredPages;          // pages kept in page files for a later order (pageorder.h)
  WCHAR szDriverPrefix[MAX_PATH];  // the driver's file name before "drv.dll"
};

// ---- The page as the transport sends it ---------------------------------------------------------

// One stream of a finished page where the recorder holds it: the bytes in the stream's buffer,
// then the overflow chunks in chain order. Nothing is copied: the transport reads the pieces in
// place while it sends the page.
struct MetaStreamView {
  const BYTE* pBuffer;          // the stream's buffer (its title first)
  DWORD cbBuffer;               // bytes used in the buffer
  const void* pFirstChunk;      // the first overflow chunk, or NULL
};

// Reads one overflow chunk: its bytes and the chunk after it (NULL after the last).
typedef const void* (*PFN_META_NEXT_CHUNK)(const void* chunk, const BYTE** ppData, DWORD* pcbData);

struct MetaPageView {
  const PageInfo* pPageInfo;    // the page description the recorder filled
  MetaStreamView streams[META_STREAM_COUNT];  // in record order (MetaStreamId)
  PFN_META_NEXT_CHUNK pfnNextChunk;           // NULL when no stream has chunks
};

// Calls put(bytes, count) for every non-empty piece of the page's streams in record order: each
// stream's buffer part, then its chunks. false as soon as put refuses a piece.
template <typename Put>
bool PM_ForEachStreamPiece(const MetaPageView& page, Put&& put) {
  for (const MetaStreamView& s : page.streams) {
    if (s.cbBuffer && !put(s.pBuffer, s.cbBuffer)) return false;
    for (const void* chunk = s.pFirstChunk; chunk;) {
      const BYTE* data = nullptr;
      DWORD cb = 0;
      chunk = page.pfnNextChunk(chunk, &data, &cb);
      if (cb && !put(data, cb)) return false;
    }
  }
  return true;
}

// ---- Transport operations ------------------------------------------------------------------------

// Delivers one finished page (pageInfo is the page record the recorder filled, its streams in
// the recorder's buffers and chunks). 1 when the page was delivered or stored, 0 when it was
// lost; a lost page fails the job.
int PM_AddAPage(PDEV* pdev, HANDLE hPrinter, void* pageInfo);

// The same for a page and job record given directly: what PM_AddAPage does once it has found
// them in the recorder's job.
int PM_SendPage(PDEV* pdev, HANDLE hPrinter, const JobInfoBlock* jobRecord, const MetaPageView* page);

// Ends the job: sends the end of the job to the render library, drains the ring, writes the job
// trailer and releases the render library (output format 1: writes the end packet). Clears the
// page counters of the document. 1, or 0 when the job was not delivered whole (the reason stays
// in PM_ClosedJobError).
int PM_CloseJob(PDEV* pdev, void* pReserved, HANDLE hPrinter);

// Drops the transport of a document that is closed early (a reset that changes the document
// style): whatever is still bound is released, and nothing of it stays in the block.
void PM_ResetTransport(PDEV* pdev);

// The error that failed the running job, 0 while it goes well.
DWORD PM_JobError(const PDEV* pdev);
// The error of the job that PM_CloseJob ended last, 0 when it was delivered whole.
DWORD PM_ClosedJobError(const PDEV* pdev);

// ---- Pieces, exposed for the document end, the page orders and the tests ---------------------

// Fails the running job (see above): every later page is dropped, the drawing stops, and the
// render library, its job and the ring are released at once. 0, with the job's error set.
int PM_FailJob(PDEV* pdev, DWORD error, LPCSTR pszWhy);

// Output format 2: sends one page to the open render job and writes what it produced. 1, or 0
// with the job failed.
int PM_RenderPage(PDEV* pdev, HANDLE hPrinter, const MetaPageView* page);

// Binds the render library beside the driver's own file (named by the printer's driver record):
// all four entry points, or none. 1 when bound, 0 otherwise (the module is not kept).
int LoadKTSORTERLibrary(PDEV* pdev);

// The render library's path and the driver prefix from the driver's own path: the path must end
// in "drv.dll" (without regard to case) and name a file after a backslash; the prefix is the file
// name before that tail, in the path's own case. FALSE when the path does not qualify or a result
// does not fit its buffer (the buffers are then empty).
BOOL RenderPathFromDriverPath(LPCWSTR pszDriverPath, LPWSTR pszRenderPath, DWORD cchRenderPath,
                              LPWSTR pszPrefix, DWORD cchPrefix);

// Writes every filled slot from RingReadIndex on to the spooler and marks it written. FALSE when
// a write failed or came up short: the job has then failed and the render library is released.
// pszSlotTrace formats one trace line per slot with its size.
BOOL DrainRing(PDEV* pdev, HANDLE hPrinter, LPCSTR pszSlotTrace);

// Writes bytes to the spooler. Mode 1: in pieces of SPOOL_PIECE_BYTES, the last one shorter;
// mode 2: one WritePrinter call. 1 when every byte was written, 0 when a call failed or wrote
// fewer bytes than it was given (the thread's last error says why). Any other mode writes
// nothing and returns 1.
int PSP_WriteSpool(HANDLE hPrinter, const BYTE* pBytes, DWORD cbBytes, int mode);

// Output format 1: writes bytes with PSP_WriteSpool mode 2. 0 when the block, its display-list
// job or the bytes are missing, else the result of the write.
int PM_PushData(PDEV* pdev, void* pReserved, const void* pBytes, DWORD cbBytes);
