// The page transport: pages to the render library (or, in output format 1, straight to the
// spooler), the output ring drained to the spooler, and the end of the job with its trailer.
//
// Everything runs on the GDI thread of the device context. The ring is shared with the render
// library without a lock: the driver drains it only between its calls into the library, so the
// library never waits for a slot that only the driver could free.
#include <windows.h>
#include <winspool.h>

#include "dlcmf.h"
#include "pageorder.h"
#include "pdev.h"
#include "trace.h"
#include "transport.h"

namespace {

const BYTE kEndPacket[4] = {'G', 'D', 'I', 'J'};

const char kPageSlotTrace[] = "Drv: sendOnePageToSpooler write gdi data %d bytes to spooler\n";
const char kCloseSlotTrace[] = "Drv: PM_CloseJob invoke PSP_WriteSpool %d bytes\n";

// The error a job fails with when the render library keeps refusing a packet, or answers in a way
// that cannot be used.
const DWORD kRenderRefusedError = ERROR_GEN_FAILURE;

void UnloadRender(RenderBinding& rb) {
  if (rb.hRender) FreeLibrary(rb.hRender);
  rb.hRender = nullptr;
  rb.pfnOpenJob = nullptr;
  rb.pfnCloseJob = nullptr;
  rb.pfnReceiveMetaData = nullptr;
  rb.pfnFreeMemBlock = nullptr;
}

// Ends the render job and frees the ring and the library. The render library frees the data of
// every slot it still holds when its job closes, so the ring goes after it.
void ReleaseRender(RenderBinding& rb) {
  if (rb.hJob && rb.pfnCloseJob) rb.pfnCloseJob(rb.hJob);
  rb.hJob = nullptr;
  if (rb.pRing) GlobalFree(rb.pRing);
  rb.pRing = nullptr;
  rb.RingReadIndex = 0;
  UnloadRender(rb);
}

// The job cannot be delivered whole. From here on every page is dropped and the job end writes
// nothing that would claim a complete job; the render library is released at once. abort also
// stops the drawing of the pages still to come (a stream with a hole or a broken spooler job is
// of no use to the printer). Returns 0 for the caller to pass on, with the job's error set.
int FailJob(PDEV* pdev, DWORD error, bool abort, LPCSTR pszWhy) {
  RenderBinding& rb = pdev->job.render;
  if (error == ERROR_SUCCESS) error = kRenderRefusedError;
  DrvDbgPrint("Drv: the job fails: %s (error %lu)\n", pszWhy, error);
  if (!rb.dwJobError) rb.dwJobError = error;
  if (abort) pdev->job.dwDrvFlags |= DRVF_JOB_ABORTED;
  ReleaseRender(rb);
  SetLastError(rb.dwJobError);
  return 0;
}

BOOL WriteWhole(HANDLE hPrinter, const BYTE* pBytes, DWORD cbBytes) {
  DWORD written = 0;
  if (!WritePrinter(hPrinter, const_cast<BYTE*>(pBytes), cbBytes, &written)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (written != cbBytes) {
    DrvDbgPrint("Drv: WritePrinter took %lu of %lu bytes\n", written, cbBytes);
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

// ---- The page's pieces ---------------------------------------------------------------------

// The page header as the record carries it: the stream sizes (buffer part and chunks together),
// their running offsets and the page description with both size fields of every descriptor set
// to its stream's size. FALSE when the view is unusable or the record would not fit 32 bits.
BOOL BuildPageHeader(const MetaPageView& page, GDIMETAPAGEHEAD* head, DWORD* pcbRecord) {
  ULONG64 sizes[META_STREAM_COUNT] = {};
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    const MetaStreamView& s = page.streams[i];
    if ((s.cbBuffer && !s.pBuffer) || (s.pFirstChunk && !page.pfnNextChunk)) return FALSE;
    ULONG64 size = s.cbBuffer;
    for (const void* chunk = s.pFirstChunk; chunk;) {
      const BYTE* data = nullptr;
      DWORD cb = 0;
      chunk = page.pfnNextChunk(chunk, &data, &cb);
      if (cb && !data) return FALSE;
      size += cb;
      if (size > 0xFFFFFFFFull) return FALSE;
    }
    sizes[i] = size;
  }
  ZeroMemory(head, sizeof *head);
  head->dwHeaderSize = META_PAGE_HEADER_SIZE;
  ULONG64 offset = 0;
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    head->dwStreamSize[i] = static_cast<DWORD>(sizes[i]);
    head->dwStreamOffset[i] = static_cast<DWORD>(offset);
    offset += sizes[i];
    if (offset > 0xFFFFFFFFull - META_PAGE_HEADER_SIZE) return FALSE;
  }
  head->dwStreamBytes = static_cast<DWORD>(offset);
  head->pageInfo = *page.pPageInfo;
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    StreamDescriptor& d = PageInfoStream(head->pageInfo, MetaStreamId(i));
    d.dwSize = head->dwStreamSize[i];
    d.dwLength = head->dwStreamSize[i];
  }
  *pcbRecord = static_cast<DWORD>(META_PAGE_HEADER_SIZE + offset);
  return TRUE;
}

// The job packet as the render library and output format 1 receive it.
void BuildJobPacket(const PDEV* pdev, const JobInfoBlock& record, JobInfoPacket* packet) {
  packet->dwMagic = META_JOB_MAGIC_NUMBER;
  packet->dwSize = JOB_INFO_PACKET_SIZE;
  packet->block = record;
  if (pdev->enviro.ps.wDocStyle != 0) packet->block.wDocStyle |= JOB_DOC_STYLE_PACKET_BITS;
  packet->block.lDuplex = pdev->enviro.dmPublic.dmDuplex;
}

const void* NextRecorderChunk(const void* chunk, const BYTE** ppData, DWORD* pcbData) {
  const StreamChunk* c = static_cast<const StreamChunk*>(chunk);
  *ppData = c->pData;
  *pcbData = c->cbData;
  return c->pNext;
}

bool IsPosterPage(const PDEV* pdev) {
  const WORD code = pdev->enviro.ps.PosterCode;
  return code == POSTERCODE_2 || code == POSTERCODE_4 || code == POSTERCODE_9 || code == POSTERCODE_16;
}

// ---- Render job --------------------------------------------------------------------------------

// Binds the render library, allocates the ring, opens the render job and hands it the job
// packet. 1, or 0 with the job failed (nothing stays bound).
int OpenRenderJob(PDEV* pdev, JobInfoPacket* packet) {
  RenderBinding& rb = pdev->job.render;
  if (!LoadKTSORTERLibrary(pdev)) return FailJob(pdev, GetLastError(), false, "the render library cannot be bound");
  CHAR prefix[RENDER_PREFIX_MAX_BYTES];
  // A cut prefix would make the render library read another settings file and colour library.
  if (!WideToAnsiZ(rb.szDriverPrefix, prefix, sizeof prefix))
    return FailJob(pdev, ERROR_BAD_PATHNAME, false, "the driver prefix is too long for the render library");
  rb.RingReadIndex = 0;
  rb.pRing = static_cast<ShareMemBlk*>(GlobalAlloc(GPTR, sizeof(ShareMemBlk)));
  if (!rb.pRing) return FailJob(pdev, ERROR_NOT_ENOUGH_MEMORY, false, "no memory for the output ring");
  DrvDbgPrint("Drv: PM_AddAPage=============call Sorter_OpenJob\n");
  rb.hJob = rb.pfnOpenJob(rb.pRing, prefix, nullptr);
  if (!rb.hJob) return FailJob(pdev, ERROR_NOT_ENOUGH_MEMORY, false, "Sorter_OpenJob opened no render job");
  DrvDbgPrint("Drv: PM_AddAPage=============call Sorter_ReceiveMetaData\n");
  // A job record the library refuses shows in its pages, which it then refuses as well.
  rb.pfnReceiveMetaData(rb.hJob, reinterpret_cast<LPBYTE>(packet), JOB_INFO_PACKET_SIZE);
  return 1;
}

// Sends one piece of a page: streamed pieces go to the render library as they are, the pieces
// of a one-block page are gathered at the cursor. A piece with the shape of the job packet or of
// the end packet would be taken as that packet and cut the page off, so it goes in two halves,
// neither of which has either shape.
BOOL SendPagePiece(PDEV* pdev, BYTE** ppCursor, const BYTE* pBytes, DWORD cbBytes, BOOL streamed) {
  if (streamed) {
    RenderBinding& rb = pdev->job.render;
    BYTE* bytes = const_cast<BYTE*>(pBytes);
    if (HasJobOrEndPacketShape(pBytes, cbBytes)) {
      const DWORD half = cbBytes / 2;
      return rb.pfnReceiveMetaData(rb.hJob, bytes, half) &&
             rb.pfnReceiveMetaData(rb.hJob, bytes + half, cbBytes - half);
    }
    return rb.pfnReceiveMetaData(rb.hJob, bytes, cbBytes);
  }
  CopyMemory(*ppCursor, pBytes, cbBytes);
  *ppCursor += cbBytes;
  return TRUE;
}

// One send of a streamed page: the header, then every piece. The library gathers the pieces and
// renders the page at the last one; FALSE when it refused a piece (the rest is not sent: the
// library is not gathering the page any more).
BOOL StreamPage(PDEV* pdev, const GDIMETAPAGEHEAD& head, const MetaPageView& page) {
  if (!SendPagePiece(pdev, nullptr, reinterpret_cast<const BYTE*>(&head), META_PAGE_HEADER_SIZE, TRUE)) return FALSE;
  const bool all = PM_ForEachStreamPiece(
      page, [pdev](const BYTE* p, DWORD cb) { return SendPagePiece(pdev, nullptr, p, cb, TRUE) != FALSE; });
  return all ? TRUE : FALSE;
}

// Sends the page to the render library and writes what it produced. A poster page goes as one
// block (the library renders one tile per call and answers 0 until the last); every other page is
// streamed. A refused page is sent again after the ring was drained, at most PAGE_RESEND_LIMIT
// times; after that the job fails.
int sendOnePageToSpooler(PDEV* pdev, HANDLE hPrinter, const GDIMETAPAGEHEAD& head, const MetaPageView& page,
                         DWORD cbRecord) {
  RenderBinding& rb = pdev->job.render;
  DrvDbgPrint("Drv: sendOnePageToSpooler enter\n");
  const BOOL complex = IsPosterPage(pdev) ? FALSE : TRUE;
  BYTE* block = nullptr;
  if (!complex) {
    block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, cbRecord));
    if (!block) {
      DrvDbgPrint("Drv: sendOnePageToSpooler return FALSE\n");
      return FailJob(pdev, ERROR_NOT_ENOUGH_MEMORY, true, "no memory for a poster page");
    }
  }
  DrvDbgPrint("Drv: sendOnePageToSpooler send out GDIMETAPAGEHEAD, IsComplexPage is %d\n", complex);
  if (!complex) {
    BYTE* cursor = block;
    SendPagePiece(pdev, &cursor, reinterpret_cast<const BYTE*>(&head), META_PAGE_HEADER_SIZE, FALSE);
    PM_ForEachStreamPiece(page, [pdev, &cursor](const BYTE* p, DWORD cb) {
      SendPagePiece(pdev, &cursor, p, cb, FALSE);
      return true;
    });
  }

  for (int sends = 1;; ++sends) {
    const BOOL result = complex ? StreamPage(pdev, head, page) : rb.pfnReceiveMetaData(rb.hJob, block, cbRecord);
    if (result) break;
    // The library wants the slots it filled written and freed before it takes the page again.
    if (!DrainRing(pdev, hPrinter, kPageSlotTrace)) {
      if (block) GlobalFree(block);
      return 0;
    }
    rb.pfnFreeMemBlock(rb.hJob);
    if (sends > PAGE_RESEND_LIMIT) {
      if (block) GlobalFree(block);
      DrvDbgPrint("Drv: sendOnePageToSpooler leave 1 if (!IsComplexPage)\n");
      return FailJob(pdev, kRenderRefusedError, true, "the render library refused a page after every resend");
    }
  }

  const BandSlot& next = rb.pRing->BANDBlockData[rb.RingReadIndex];
  DrvDbgPrint("Drv: sendOnePageToSpooler wait for BANDBlockData[%d].dwFlag 0x%08X& 0x000000ff\n", rb.RingReadIndex,
              next.dwFlag);
  const BOOL drained = DrainRing(pdev, hPrinter, kPageSlotTrace);
  if (drained) rb.pfnFreeMemBlock(rb.hJob);
  if (block) GlobalFree(block);
  if (!drained) return 0;
  DrvDbgPrint("Drv: sendOnePageToSpooler leave\n");
  return 1;
}

// Output format 1: the job packet once, then the page record as it is.
int PushPage(PDEV* pdev, HANDLE hPrinter, const JobInfoPacket& packet, const GDIMETAPAGEHEAD& head,
             const MetaPageView& page) {
  RenderBinding& rb = pdev->job.render;
  DrvDbgPrint("Drv: PM_AddAPage=============call PM_PushData\n");
  bool ok = true;
  if (!rb.bJobPacketSent) {
    ok = PSP_WriteSpool(hPrinter, reinterpret_cast<const BYTE*>(&packet), JOB_INFO_PACKET_SIZE, 2) != 0;
    rb.bJobPacketSent = TRUE;
  }
  ok = ok && PSP_WriteSpool(hPrinter, reinterpret_cast<const BYTE*>(&head), META_PAGE_HEADER_SIZE, 2);
  ok = ok && PM_ForEachStreamPiece(
                 page, [hPrinter](const BYTE* p, DWORD cb) { return PSP_WriteSpool(hPrinter, p, cb, 2) != 0; });
  if (!ok) return FailJob(pdev, GetLastError(), true, "a write to the spooler failed");
  return 1;
}

// Sends the end packet until the library takes it (it answers 0 while it still has pages to
// produce, such as collated copies), drains the ring and writes the job trailer.
void EndRenderJob(PDEV* pdev, HANDLE hPrinter) {
  RenderBinding& rb = pdev->job.render;
  DrvDbgPrint("Drv: PM_CloseJob invoke Sorter_ReceiveMetaData with \"GDIJ\", wPrnFileFormat == 2\n");
  const LONG copies = pdev->enviro.dmPublic.dmCopies > 1 ? pdev->enviro.dmPublic.dmCopies : 1;
  const LONG pages = pdev->job.wPhysPageCount > 1 ? pdev->job.wPhysPageCount : 1;
  const ULONG64 bound = static_cast<ULONG64>(copies) * static_cast<ULONG64>(pages) * 10;
  ULONG64 repeats = 0;
  while (!rb.pfnReceiveMetaData(rb.hJob, const_cast<BYTE*>(kEndPacket), sizeof kEndPacket)) {
    if (!DrainRing(pdev, hPrinter, kCloseSlotTrace)) return;
    rb.pfnFreeMemBlock(rb.hJob);
    if (repeats++ > bound) {
      DrvDbgPrint("(i++ > (pdev->enviro.dmPublic.dmCopies*pdev->wPhysPageCount*10))\n");
      FailJob(pdev, kRenderRefusedError, true, "the render library refused the end of the job after every resend");
      return;
    }
    DrvDbgPrint("Drv: PM_CloseJob invoke Sorter_ReceiveMetaData with \"JOBH\" AGAIN!!!!\n");
  }
  if (!DrainRing(pdev, hPrinter, kCloseSlotTrace)) return;
  DrvDbgPrint("Drv: PM_CloseJob invoke Sorter_FreeMemBlock\n");
  rb.pfnFreeMemBlock(rb.hJob);
  DrvDbgPrint("Drv: PM_CloseJob send out new GDI format job end\n");
  static const char* const kTrailer[] = {KZ_JOBEND_BYTES, PJL_UEL_PJL, PJL_EOJ, PJL_UEL};
  for (const char* piece : kTrailer) {
    if (!PSP_WriteSpool(hPrinter, reinterpret_cast<const BYTE*>(piece), lstrlenA(piece), 2)) {
      FailJob(pdev, GetLastError(), true, "a write to the spooler failed");
      return;
    }
  }
}

}  // namespace

// ---- Spooler writes --------------------------------------------------------------------------

int PSP_WriteSpool(HANDLE hPrinter, const BYTE* pBytes, DWORD cbBytes, int mode) {
  if (mode != 1 && mode != 2) return 1;
  if (cbBytes == 0) return 1;
  if (!pBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (mode == 2) return WriteWhole(hPrinter, pBytes, cbBytes) ? 1 : 0;
  // Whole pieces, then the rest; a size that is a multiple of the piece size ends with no empty
  // write.
  for (DWORD at = 0; at < cbBytes;) {
    const DWORD n = cbBytes - at < SPOOL_PIECE_BYTES ? cbBytes - at : SPOOL_PIECE_BYTES;
    if (!WriteWhole(hPrinter, pBytes + at, n)) return 0;
    at += n;
  }
  return 1;
}

int PM_PushData(PDEV* pdev, void* pReserved, const void* pBytes, DWORD cbBytes) {
  (void)pReserved;
  if (!pdev || !pdev->job.pDLJob || !pBytes || cbBytes == 0) return 0;
  return PSP_WriteSpool(pdev->hPrinter, static_cast<const BYTE*>(pBytes), cbBytes, 2);
}

BOOL DrainRing(PDEV* pdev, HANDLE hPrinter, LPCSTR pszSlotTrace) {
  RenderBinding& rb = pdev->job.render;
  if (!rb.pRing) return TRUE;
  // One drain writes at most the whole ring once.
  for (DWORD n = 0; n < RING_SLOT_COUNT; ++n) {
    BandSlot& slot = rb.pRing->BANDBlockData[rb.RingReadIndex];
    // A slot still marked as written has not been freed by the library yet: it is not new data.
    if (!(slot.dwFlag & RING_KIND_MASK) || (slot.dwFlag & RING_FLAG_WRITTEN)) break;
    if (pszSlotTrace) DrvDbgPrint(pszSlotTrace, slot.dwSize);
    if (slot.dwSize && !slot.pData) {
      FailJob(pdev, kRenderRefusedError, true, "the render library filled a ring slot without data");
      return FALSE;
    }
    if (!PSP_WriteSpool(hPrinter, slot.pData, slot.dwSize, 1)) {
      FailJob(pdev, GetLastError(), true, "a write to the spooler failed");
      return FALSE;
    }
    slot.dwFlag |= RING_FLAG_WRITTEN;
    rb.RingReadIndex = RingNext(rb.RingReadIndex);
  }
  return TRUE;
}

// ---- Pages and jobs -----------------------------------------------------------------------------

int PM_SendPage(PDEV* pdev, HANDLE hPrinter, const JobInfoBlock* jobRecord, const MetaPageView* page) {
  if (!pdev || !jobRecord || !page || !page->pPageInfo) {
    DrvDbgPrint("Drv: PM_AddAPage: no page to send\n");
    return -1;
  }
  RenderBinding& rb = pdev->job.render;
  // A block without a printer has no spooler job that anything could be delivered to: its pages
  // go nowhere, and that is no failure of the transport.
  if (!hPrinter) {
    DrvDbgPrint("Drv: PM_AddAPage: no printer, page %d goes nowhere\n", pdev->job.wPhysPageCount);
    return 1;
  }
  if (rb.dwJobError) {
    DrvDbgPrint("Drv: PM_AddAPage: the job has failed, page %d is dropped\n", pdev->job.wPhysPageCount);
    SetLastError(rb.dwJobError);
    return 0;
  }
  GDIMETAPAGEHEAD head;
  DWORD cbRecord = 0;
  if (!BuildPageHeader(*page, &head, &cbRecord))
    return FailJob(pdev, ERROR_INVALID_DATA, true, "the page record cannot be described");
  JobInfoPacket packet;
  BuildJobPacket(pdev, *jobRecord, &packet);

  // The job keeps the output format its first page went out in: a job stream is never mixed
  // with raw records.
  const WORD format = rb.hJob ? 2 : rb.bJobPacketSent ? 1 : pdev->enviro.ps.wPrnFileFormat;
  if (format != 1 && !rb.hJob) {
    if (!OpenRenderJob(pdev, &packet)) {
      DrvDbgPrint("Drv: PM_AddAPage: no render job, page %d is dropped\n", pdev->job.wPhysPageCount);
      return 0;
    }
  } else {
    DrvDbgPrint("Drv: PM_AddAPage: wPhysPageCount %d, wPrnFileFormat %d\n", pdev->job.wPhysPageCount, format);
  }
  // Page orders that need more than this page (booklets, reverse order) keep it in a page file;
  // in output format 1 the job record goes out with the first page kept.
  if (PO_KeepsPages(pdev)) {
    if (format == 1 && !rb.bJobPacketSent) {
      if (!PSP_WriteSpool(hPrinter, reinterpret_cast<const BYTE*>(&packet), JOB_INFO_PACKET_SIZE, 2))
        return FailJob(pdev, GetLastError(), true, "a write to the spooler failed");
      rb.bJobPacketSent = TRUE;
    }
    return PO_StorePage(pdev, hPrinter, head, *page);
  }
  if (format == 1) return PushPage(pdev, hPrinter, packet, head, *page);
  DrvDbgPrint("Drv: PM_AddAPage=============call sendOnePageToSpooler\n");
  return sendOnePageToSpooler(pdev, hPrinter, head, *page, cbRecord);
}

int PM_AddAPage(PDEV* pdev, HANDLE hPrinter, void* pageInfo) {
  DrvDbgPrint("Drv: PM_AddAPage=============entry\n");
  DisplayListJob* job = pdev ? pdev->job.pDLJob : nullptr;
  if (!pageInfo || !DLCMF_IsJobOf(pdev, job)) {
    DrvDbgPrint("Drv: PM_AddAPage: no page to send\n");
    return -1;
  }
  // The page is read where the recorder holds it: each stream's buffer, then its chunks.
  MetaPageView view;
  ZeroMemory(&view, sizeof view);
  view.pPageInfo = static_cast<const PageInfo*>(pageInfo);
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    const MetaStream& s = job->streams[i];
    view.streams[i].pBuffer = s.pBuffer;
    view.streams[i].cbBuffer = s.cbUsed;
    view.streams[i].pFirstChunk = s.pChunkHead;
  }
  view.pfnNextChunk = NextRecorderChunk;
  return PM_SendPage(pdev, hPrinter, &job->jobInfo, &view);
}

int PM_CloseJob(PDEV* pdev, void* pReserved, HANDLE hPrinter) {
  (void)pReserved;
  RenderBinding& rb = pdev->job.render;
  DrvDbgPrint("Drv: PM_CloseJob EndJob = 0x%X, \"%4.4s\"\n", META_END_MAGIC_NUMBER,
              reinterpret_cast<const char*>(kEndPacket));
  // Pages kept for another order go out before the end of the job.
  if (!rb.dwJobError && (rb.hJob || rb.bJobPacketSent) && PO_KeepsPages(pdev)) PO_SendStoredPages(pdev, hPrinter);
  if (rb.dwJobError) {
    DrvDbgPrint("Drv: PM_CloseJob: the job failed (error %lu), no end of job is written\n", rb.dwJobError);
  } else if (rb.bJobPacketSent) {
    DrvDbgPrint("Drv: PM_CloseJob invoke PSP_WriteSpool, wPrnFileFormat == 1\n");
    if (!PSP_WriteSpool(hPrinter, kEndPacket, sizeof kEndPacket, 2))
      FailJob(pdev, GetLastError(), true, "a write to the spooler failed");
  } else if (rb.hJob) {
    EndRenderJob(pdev, hPrinter);
  }
  if (rb.hRender) {
    ReleaseRender(rb);
    DrvDbgPrint("Drv: PM_CloseJob after free render library\n");
  }
  // The next job starts afresh (and tries the binding again at its first page).
  const DWORD error = rb.dwJobError;
  rb.dwClosedJobError = error;
  rb.dwJobError = 0;
  rb.bJobPacketSent = FALSE;
  rb.dwStoredPages = 0;
  rb.RingReadIndex = 0;
  pdev->job.wPhysPageCount = 0;
  pdev->job.wLogicalPage = 0;
  DrvDbgPrint("Drv: PM_CloseJob leave\n");
  if (error) {
    SetLastError(error);
    return 0;
  }
  return 1;
}

void PM_ResetTransport(PDEV* pdev) {
  ReleaseRender(pdev->job.render);
  ZeroMemory(&pdev->job.render, sizeof pdev->job.render);
}

int PM_FailJob(PDEV* pdev, DWORD error, LPCSTR pszWhy) { return FailJob(pdev, error, true, pszWhy); }

int PM_RenderPage(PDEV* pdev, HANDLE hPrinter, const MetaPageView* page) {
  RenderBinding& rb = pdev->job.render;
  if (rb.dwJobError) return 0;
  if (!rb.hJob) return FailJob(pdev, kRenderRefusedError, true, "no render job for a kept page");
  GDIMETAPAGEHEAD head;
  DWORD cbRecord = 0;
  if (!BuildPageHeader(*page, &head, &cbRecord))
    return FailJob(pdev, ERROR_INVALID_DATA, true, "the page record cannot be described");
  return sendOnePageToSpooler(pdev, hPrinter, head, *page, cbRecord);
}

DWORD PM_JobError(const PDEV* pdev) { return pdev ? pdev->job.render.dwJobError : 0; }

DWORD PM_ClosedJobError(const PDEV* pdev) { return pdev ? pdev->job.render.dwClosedJobError : 0; }
