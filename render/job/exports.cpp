// The job's life through the render library's exports: opening the job context, taking in the
// driver's packets (the job record, page records whole or in pieces, the end of the job) and
// closing the job.
#include <strsafe.h>

#include <cstring>

#include "../raster/rasteriser.h"
#include "sorterdc.h"

namespace {

void FreeGlobal(HGLOBAL* handle) {
  if (*handle) {
    GlobalUnlock(*handle);
    GlobalFree(*handle);
  }
  *handle = nullptr;
}

void DropPageBuffer(SorterDC* dc) {
  FreeGlobal(&dc->hPageBuffer);
  dc->lpPageBuffer = nullptr;
  dc->dwPieceCount = 0;
  dc->dwPageReceived = 0;
  dc->dwPageCapacity = 0;
}

// Ends the gathered page but keeps its buffer for the next one: a page record of an image page
// runs to tens of megabytes, which would otherwise be faulted in and copied over as it doubles,
// then unmapped, at every page.
void EmptyPageBuffer(SorterDC* dc) {
  dc->dwPieceCount = 0;
  dc->dwPageReceived = 0;
}

// Fixed memory first, movable and locked when that fails; zero-filled either way.
bool AllocLocked(SIZE_T size, HGLOBAL* handle, BYTE** pointer) {
  *handle = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  if (!*handle) *handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  *pointer = *handle ? static_cast<BYTE*>(GlobalLock(*handle)) : nullptr;
  if (!*pointer && *handle) {
    GlobalFree(*handle);
    *handle = nullptr;
  }
  return *pointer != nullptr;
}

// Makes room in the gathering buffer for `needed` bytes of the page: the buffer at least doubles,
// up to the record's size. False when memory ran out (the buffer so far is kept).
bool GrowPageBuffer(SorterDC* dc, DWORD needed) {
  if (needed <= dc->dwPageCapacity) return true;
  ULONG64 capacity = static_cast<ULONG64>(dc->dwPageCapacity) * 2;
  if (capacity < RENDER_PAGE_BUFFER_FIRST) capacity = RENDER_PAGE_BUFFER_FIRST;
  if (capacity < needed) capacity = needed;
  if (capacity > dc->dwPageTotalSize) capacity = dc->dwPageTotalSize;
  HGLOBAL handle = nullptr;
  BYTE* pointer = nullptr;
  if (!AllocLocked(static_cast<SIZE_T>(capacity), &handle, &pointer)) return false;
  if (dc->dwPageReceived) memcpy(pointer, dc->lpPageBuffer, dc->dwPageReceived);
  FreeGlobal(&dc->hPageBuffer);
  dc->hPageBuffer = handle;
  dc->lpPageBuffer = pointer;
  dc->dwPageCapacity = static_cast<DWORD>(capacity);
  return true;
}

// A piece of a page record (or a whole one).
BOOL ReceivePagePiece(SorterDC* dc, const BYTE* packet, DWORD length) {
  if (dc->dwPieceCount == 0) {
    // A new page: its header names the record's full size in its second word.
    if (length < 8) {
      DbgOut("Rdr: Sorter_ReceiveMetaData: a packet of %d bytes is refused\n", length);
      return FALSE;
    }
    const ULONG64 total = static_cast<ULONG64>(RecordLoadU32(packet + 4)) + META_PAGE_HEADER_SIZE;
    DbgLogView(dc, 3, "Rdr: Sorter_ReceiveMetaData pSorterDC->dwPageTotalSize %d\n", static_cast<DWORD>(total));
    if (total > RENDER_PAGE_RECORD_MAX) {
      DbgOut("Rdr: Sorter_ReceiveMetaData: a page record of %llu bytes is refused (more than %llu)\n", total,
             RENDER_PAGE_RECORD_MAX);
      return FALSE;
    }
    dc->dwPageReceived = 0;
    dc->dwPageTotalSize = static_cast<DWORD>(total);
    if (length == total) {
      DbgLogFile(dc, 0, "DEBUG_START");
      DbgLogView(dc, 0, "Rdr: Sorter_ReceiveMetaData is going to Sorter_PaintAPage, 2\n");
      const BOOL result = PaintPage(dc, reinterpret_cast<const PageInfo*>(packet + offsetof(GDIMETAPAGEHEAD, pageInfo)),
                                    total);
      DbgLogFile(dc, 0, "DEBUG_END");
      return result;
    }
    if (length > total) {
      DbgOut("Rdr: Sorter_ReceiveMetaData: a page header says %u bytes, %d arrived; the page is refused\n",
             dc->dwPageTotalSize, length);
      return FALSE;
    }
    EmptyPageBuffer(dc);
    dc->dwPageTotalSize = static_cast<DWORD>(total);
    if (!GrowPageBuffer(dc, length)) {
      DbgOut("Rdr: Sorter_ReceiveMetaData: no memory for a page of %u bytes\n", dc->dwPageTotalSize);
      DropPageBuffer(dc);
      return FALSE;
    }
    memcpy(dc->lpPageBuffer, packet, length);
    dc->dwPageReceived = length;
    dc->dwPieceCount = 1;
    return TRUE;
  }

  ++dc->dwPieceCount;
  const DWORD missing = dc->dwPageTotalSize - dc->dwPageReceived;
  const DWORD n = length < missing ? length : missing;
  if (!GrowPageBuffer(dc, dc->dwPageReceived + n)) {
    DbgOut("Rdr: Sorter_ReceiveMetaData: no memory for page %d beyond %u bytes; the page is dropped\n",
           dc->wCurPageNo + 1, dc->dwPageReceived);
    DropPageBuffer(dc);
    return FALSE;
  }
  memcpy(dc->lpPageBuffer + dc->dwPageReceived, packet, n);
  dc->dwPageReceived += n;
  if (dc->dwPageReceived < dc->dwPageTotalSize) return TRUE;
  dc->dwPieceCount = 0;
  DbgLogView(dc, 0, "Rdr: Sorter_ReceiveMetaData is going to Sorter_PaintAPage, 3\n");
  const BOOL result = PaintPage(
      dc, reinterpret_cast<const PageInfo*>(dc->lpPageBuffer + offsetof(GDIMETAPAGEHEAD, pageInfo)), dc->dwPageTotalSize);
  EmptyPageBuffer(dc);
  return result;
}

}  // namespace

SorterDC* LockJob(HGLOBAL job) {
  if (!job) return nullptr;
  SorterDC* dc = static_cast<SorterDC*>(GlobalLock(job));
  if (!dc) return nullptr;
  if (dc->dwSignature != SORTER_SIGNATURE) {
    GlobalUnlock(job);
    return nullptr;
  }
  return dc;
}

void UnlockJob(HGLOBAL job) { GlobalUnlock(job); }

HGLOBAL SorterOpenJob(ShareMemBlk* ring, LPCSTR prefix) {
  DbgOut("Rdr: Sorter_OpenJob enter\n");
  DbgOut("%s", prefix ? prefix : "");
  if (!ring) {
    DbgOut("Rdr: Sorter_OpenJob leave 1\n");
    return nullptr;
  }
  HGLOBAL job = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(SorterDC));
  if (!job) job = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(SorterDC));
  SorterDC* dc = job ? static_cast<SorterDC*>(GlobalLock(job)) : nullptr;
  if (!dc) {
    if (job) GlobalFree(job);
    DbgOut("Rdr: Sorter_OpenJob leave 1\n");
    return nullptr;
  }
  dc->dwSignature = SORTER_SIGNATURE;
  dc->pShareMemBlk = ring;
  const size_t length = prefix ? strnlen(prefix, RENDER_PREFIX_MAX) : 0;
  memset(dc->szPrefix, 0, sizeof dc->szPrefix);
  if (length) memcpy(dc->szPrefix, prefix, length);
  dc->bPrefixLen = static_cast<BYTE>(length);
  if (dc->szPrefix[1] == '1') dc->bDuplexOrder = 1;
  if (dc->szPrefix[1] == '2') dc->bDuplexOrder = 2;
  // Until the job record brings the settings file, every setting has its default.
  SetDefaultSettings(dc);

  for (int i = 0; i < 4; ++i) {
    if (dc->hBandHead[i]) continue;
    BYTE* p = nullptr;
    if (!AllocLocked(sizeof(GDIBANDHEAD), &dc->hBandHead[i], &p)) {
      for (int j = 0; j < i; ++j) FreeGlobal(&dc->hBandHead[j]);
      dc->dwSignature = 0;
      GlobalUnlock(job);
      GlobalFree(job);
      DbgOut("Rdr: Sorter_OpenJob leave 1\n");
      return nullptr;
    }
    dc->lpBandHead[i] = reinterpret_cast<GDIBANDHEAD*>(p);
  }
  dc->dwJobOpen = 1;
  DbgOut("Rdr: Sorter_OpenJob leave\n");
  GlobalUnlock(job);
  return job;
}

BOOL SorterReceiveMetaData(HGLOBAL job, const BYTE* packet, DWORD length) {
  SorterDC* dc = LockJob(job);
  if (!dc) {
    DbgOut("Rdr: Sorter_ReceiveMetaData: not a job handle of this library\n");
    return FALSE;
  }
  BOOL result = TRUE;
  DbgLogView(dc, 0, "Rdr: Sorter_ReceiveMetaData============enter\n");
  DbgLogFile(dc, 0, "Sorter_ReceiveMetaData");
  if (!packet && length) {
    DbgOut("Rdr: Sorter_ReceiveMetaData: no packet\n");
    UnlockJob(job);
    return FALSE;
  }
  const DWORD tag = length >= 4 ? RecordLoadU32(packet) : 0;
  const bool gathering = dc->dwPieceCount != 0;
  // While a page is being gathered, every packet is one of its pieces, whatever its first bytes
  // (a piece of page data may begin with the bytes of a tag): only a packet that is exactly what
  // the driver sends as a job packet or as the end packet cuts the page off.
  if (gathering && HasJobOrEndPacketShape(packet, length)) {
    // The pieces taken so far are lost: the packet that cut them off is refused, so that the
    // driver hears of it and sends it again.
    DbgOut("Rdr: a %s packet arrived inside page %d; the partial page is dropped and the packet refused\n",
           tag == META_JOB_MAGIC_NUMBER ? "job" : "end", dc->wCurPageNo + 1);
    DropPageBuffer(dc);
    result = FALSE;
  } else if (!gathering && tag == META_JOB_MAGIC_NUMBER) {
    DbgLogView(dc, 0, "Rdr: Sorter_ReceiveMetaData due to META_JOB_MAGIC_NUMBER\n");
    if (length < JOB_INFO_PACKET_SIZE) {
      DbgOut("Rdr: Sorter_ReceiveMetaData: a job packet of %d bytes is refused (%d expected)\n", length,
             JOB_INFO_PACKET_SIZE);
      result = FALSE;
    } else {
      result = Sorter_JobHeader(dc, packet + 8, length - 8);
    }
  } else if (!gathering && tag == META_END_MAGIC_NUMBER) {
    DbgLogView(dc, 0, "Rdr: Sorter_ReceiveMetaData is going to Sorter_PaintAPage, due to META_END_MAGIC_NUMBER\n");
    result = PaintPage(dc, nullptr, 0);
  } else if (length == 0) {
    result = TRUE;
  } else {
    result = ReceivePagePiece(dc, packet, length);
  }
  if (packet && length) SaveMetaPacket(dc, packet, length);
  DbgLogView(dc, 3, "Rdr: Sorter_ReceiveMetaData leave, result %d\n", result);
  UnlockJob(job);
  return result;
}

BOOL SorterPaintAPage(HGLOBAL job, const PageInfo* pageInfo) {
  SorterDC* dc = LockJob(job);
  if (!dc) return FALSE;
  BOOL result;
  if (!pageInfo) {
    result = PaintPage(dc, nullptr, 0);
  } else {
    // A host that hands over a whole record vouches for the bytes its header names.
    const BYTE* header = reinterpret_cast<const BYTE*>(pageInfo) - offsetof(GDIMETAPAGEHEAD, pageInfo);
    result = PaintPage(dc, pageInfo, static_cast<ULONG64>(RecordLoadU32(header + 4)) + META_PAGE_HEADER_SIZE);
  }
  UnlockJob(job);
  return result;
}

BOOL SorterCloseJob(HGLOBAL job) {
  SorterDC* dc = LockJob(job);
  if (!dc) return FALSE;
  DbgLogFile(dc, 0, "*************Job End*************\n");
  DbgLogView(dc, 3, "Rdr: Sorter_CloseJob enter\n");
  if (!dc->dwJobOpen) DbgLogView(dc, 3, "Rdr: Sorter_CloseJob leave immediately due to job is not open\n");
  // Whatever state the job reached, everything it holds is freed, the context last.
  FreeGlobal(&dc->hPattern);
  dc->lpPattern = nullptr;
  FreeAllSlots(dc);
  WorkBuffersFree(dc);
  BandBufferFree(dc);
  dc->dwJobFlags &= ~JOBFLAG_HEADER_SENT;
  FreeScreenCells(dc);
  FreeScreenTables(dc);
  if (dc->hCmsModule) {
    DbgLogView(dc, 3, "Rdr: Close tavrel cms module : 0x%p\n", dc->hCmsModule);
    FreeLibrary(dc->hCmsModule);
    dc->hCmsModule = nullptr;
    dc->pfnGDIPrintCMSmain = nullptr;
    dc->pfnGetCMSDllVersion = nullptr;
  }
  if (dc->hSequence) {
    FreeGlobal(&dc->hSequence);
    dc->lpbSequence = nullptr;
    DbgLogFile(dc, 0, "#2260: free lpbSequence.");
  }
  DropPageBuffer(dc);
  // The job's page files go with it, whether it finished or not.
  PageOrderRelease(dc);
  BookletFree(dc);
  for (int i = 0; i < 4; ++i) {
    FreeGlobal(&dc->hBandHead[i]);
    dc->lpBandHead[i] = nullptr;
  }
  dc->dwJobOpen = 0;
  dc->dwSignature = 0;
  GlobalUnlock(job);
  GlobalFree(job);
  return TRUE;
}

int SorterPageInfoInit(const GDIMETAPAGEHEAD* header, PageInfo* pageInfo) {
  if (!header || !pageInfo) return 1;
  const BYTE* streams = reinterpret_cast<const BYTE*>(header) + META_PAGE_HEADER_SIZE;
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    StreamDescriptor& d = PageInfoStream(*pageInfo, MetaStreamId(i));
    RecordSetAddress(d.abAddress, streams + header->dwStreamOffset[i]);
    d.dwSize = header->dwStreamSize[i];
    d.dwLength = header->dwStreamSize[i];
    d.dwChunkBytes = 0;
  }
  return 1;
}
