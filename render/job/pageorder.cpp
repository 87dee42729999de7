// Page orders that cannot be produced while the pages arrive one by one: collated copies and
// manual duplex. Each page, once its slots are complete in the ring, is also written to a per-job
// file (one record per slot: kind, byte count, bytes); at the end of the job the stored pages go
// into the ring again, as many per call as the free slots take, while the driver repeats the
// job-end packet:
//   collated copies  the first copy prints while rendering; every further copy is the stored
//                    pages in page order (a one-page document goes once more, with the printer
//                    making the remaining copies of it);
//   manual duplex    no page reaches the printer while rendering; at the end the even pages go
//                    first (ascending, or from the last one down with the reverse-order byte),
//                    then the odd pages ascending.
// The files are made with GetTempFileName in the job's temporary folder and removed when the job
// ends, fails or is closed. Everything read back is checked against what was written and against
// the file's length before it is used.
#include <cstring>

#include "sorterdc.h"

namespace {

constexpr DWORD kRecordHead = 8;        // u32 kind, u32 byte count
constexpr DWORD kIndexFirst = 16;       // pages the index first has room for
constexpr int kCreateAttempts = 5;

bool StoredKind(DWORD kind) {
  return kind == RING_KIND_PAGE_HEADER || kind == RING_KIND_BAND || kind == RING_KIND_LAST_BAND;
}

void StoreU32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

DWORD LoadU32(const BYTE* p) {
  return p[0] | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
}

bool WriteAll(HANDLE file, const void* data, DWORD length) {
  DWORD written = 0;
  return WriteFile(file, data, length, &written, nullptr) && written == length;
}

bool ReadAll(HANDLE file, void* data, DWORD length) {
  DWORD read = 0;
  return ReadFile(file, data, length, &read, nullptr) && read == length;
}

bool Seek(HANDLE file, ULONG64 offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

void ReleaseStore(PageStore& s) {
  if (s.wszPath[0] && !DeleteFileW(s.wszPath)) {
    // A file that is still held somewhere gets a second try.
    Sleep(0);
    DeleteFileW(s.wszPath);
  }
  s.wszPath[0] = 0;
  if (s.hIndex) GlobalFree(s.hIndex);
  s.hIndex = nullptr;
  s.dwIndexCapacity = 0;
  s.dwPages = 0;
  s.qwEnd = 0;
}

// Makes the store's file in the job's temporary folder.
bool CreateStore(const SorterDC* dc, PageStore& s, LPCWSTR prefix) {
  WCHAR folder[RENDER_PATH_MAX];
  if (!dc->bTempPath[0] || !EightBitToWide(dc->bTempPath, folder, RENDER_PATH_MAX) || !folder[0]) return false;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    if (GetTempFileNameW(folder, prefix, 0, s.wszPath)) {
      s.qwEnd = 0;
      s.dwPages = 0;
      return true;
    }
  }
  s.wszPath[0] = 0;
  DbgOut("Rdr: a page file cannot be made in %s, tried %d times\n", dc->bTempPath, kCreateAttempts);
  return false;
}

// Room in the index for one more page.
bool GrowIndex(PageStore& s) {
  if (s.dwPages < s.dwIndexCapacity) return true;
  const ULONG64 capacity = s.dwIndexCapacity ? static_cast<ULONG64>(s.dwIndexCapacity) * 2 : kIndexFirst;
  if (capacity > 0x10000) return false;  // more pages than a job can number
  HGLOBAL index = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(capacity * sizeof(ULONG64)));
  if (!index) return false;
  if (s.hIndex) {
    memcpy(index, s.hIndex, s.dwPages * sizeof(ULONG64));
    GlobalFree(s.hIndex);
  }
  s.hIndex = index;
  s.dwIndexCapacity = static_cast<DWORD>(capacity);
  return true;
}

ULONG64* Index(const PageStore& s) { return static_cast<ULONG64*>(s.hIndex); }

// Appends the page whose slots lie in the `count` ring positions from `first`: one record per
// slot that holds data, in ring order. A failed append leaves the file as it was.
bool AppendPage(SorterDC* dc, PageStore& s, LPCWSTR prefix, DWORD first, DWORD count) {
  if (!s.wszPath[0] && !CreateStore(dc, s, prefix)) return false;
  if (!GrowIndex(s)) return false;
  HANDLE file = CreateFileW(s.wszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DbgOut("Rdr: the page file cannot be opened to store page %d\n", dc->wCurPageNo);
    return false;
  }
  bool ok = Seek(file, s.qwEnd);
  ULONG64 end = s.qwEnd;
  DWORD records = 0;
  for (DWORD i = 0; ok && i < count; ++i) {
    const DWORD position = (first + i) % RING_SLOT_COUNT;
    const BandSlot& slot = dc->pShareMemBlk->BANDBlockData[position];
    const DWORD kind = slot.dwFlag & RING_KIND_MASK;
    if (!StoredKind(kind) || !slot.pData) continue;
    BYTE head[kRecordHead];
    StoreU32(head, kind);
    StoreU32(head + 4, slot.dwSize);
    ok = WriteAll(file, head, kRecordHead) && WriteAll(file, slot.pData, slot.dwSize);
    end += kRecordHead + static_cast<ULONG64>(slot.dwSize);
    ++records;
  }
  ok = ok && records > 0;
  if (!ok) {
    // Nothing of a page that could not be stored whole stays in the file.
    if (Seek(file, s.qwEnd)) SetEndOfFile(file);
    CloseHandle(file);
    DbgOut("Rdr: page %d cannot be stored in the page file\n", dc->wCurPageNo);
    return false;
  }
  CloseHandle(file);
  Index(s)[s.dwPages++] = s.qwEnd;
  s.qwEnd = end;
  return true;
}

enum class SendResult { kSent, kNoRoom, kFailed };

// Puts stored page `page` into the ring from its write index, one slot per record. A page header's
// copies field is set to `copies` when that is not 0 (its record's checksum follows). Nothing is
// consumed when the ring has no room for the whole page.
SendResult SendStoredPage(SorterDC* dc, const PageStore& s, DWORD page, WORD copies) {
  if (page >= s.dwPages || !s.wszPath[0]) return SendResult::kFailed;
  const ULONG64 begin = Index(s)[page];
  const ULONG64 end = page + 1 < s.dwPages ? Index(s)[page + 1] : s.qwEnd;
  HANDLE file = CreateFileW(s.wszPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DbgOut("Rdr: the page file cannot be opened to send page %d\n", page + 1);
    return SendResult::kFailed;
  }
  LARGE_INTEGER length{};
  // The file must still hold everything that was written to it.
  bool ok = GetFileSizeEx(file, &length) && static_cast<ULONG64>(length.QuadPart) >= s.qwEnd && begin < end &&
            end <= s.qwEnd;

  // First the records' heads: each kind known, each byte count within the page's part of the file.
  DWORD records = 0;
  for (ULONG64 at = begin; ok && at < end; ++records) {
    BYTE head[kRecordHead];
    ok = end - at >= kRecordHead && Seek(file, at) && ReadAll(file, head, kRecordHead);
    if (!ok) break;
    const DWORD kind = LoadU32(head), size = LoadU32(head + 4);
    ok = StoredKind(kind) && (records > 0 || kind == RING_KIND_PAGE_HEADER) && size <= end - at - kRecordHead &&
         records < RING_SLOT_COUNT - 1;
    at += kRecordHead + static_cast<ULONG64>(size);
  }
  if (!ok) {
    CloseHandle(file);
    DbgOut("Rdr: stored page %d does not read back as it was written\n", page + 1);
    return SendResult::kFailed;
  }
  ShareMemBlk* ring = dc->pShareMemBlk;
  const DWORD first = ring->dwWriteIndex % RING_SLOT_COUNT;
  for (DWORD i = 0; i < records; ++i) {
    if (ring->BANDBlockData[(first + i) % RING_SLOT_COUNT].dwFlag != 0) {
      CloseHandle(file);
      return SendResult::kNoRoom;
    }
  }

  DWORD placed = 0;
  ok = Seek(file, begin);
  for (; ok && placed < records; ++placed) {
    BYTE head[kRecordHead];
    ok = ReadAll(file, head, kRecordHead);
    if (!ok) break;
    const DWORD kind = LoadU32(head), size = LoadU32(head + 4);
    const DWORD position = (first + placed) % RING_SLOT_COUNT;
    BYTE* data = TakeSlotBlock(dc, position, size);
    ok = data && ReadAll(file, data, size);
    if (!ok) {
      if (data) ClearSlot(dc, position);
      break;
    }
    if (kind == RING_KIND_PAGE_HEADER && copies && size >= KZ_PAGESTART_LEN && data[0] == KZ_START_BYTE &&
        data[1] == KZ_PAGESTART_LEN && data[2] == KZ_PAGESTART) {
      RecordStoreU16(data + 9, copies);
      KZChecksum(data, data + KZ_PAGESTART_LEN - 1);
    }
    PublishSlot(dc, position, kind, size);
  }
  CloseHandle(file);
  if (!ok) {
    for (DWORD i = 0; i < placed; ++i) ClearSlot(dc, (first + i) % RING_SLOT_COUNT);
    DbgOut("Rdr: stored page %d cannot be sent\n", page + 1);
    return SendResult::kFailed;
  }
  ring->dwWriteIndex = (first + records) % RING_SLOT_COUNT;
  return SendResult::kSent;
}

// The page (counted from 0) that manual-duplex step `step` of `pages` sends.
DWORD ManualDuplexPage(DWORD step, DWORD pages, bool reverse) {
  const DWORD evens = pages / 2;
  if (step < evens) return reverse ? 2 * (evens - step) - 1 : 2 * step + 1;
  return 2 * (step - evens);
}

}  // namespace

void PageOrderJobSetup(SorterDC* dc) {
  if (DocStyle(dc) == 3 && IsPosterPage(dc)) {
    // Poster tiles cannot be imposed: the pages print one to a side of their own, one-sided as
    // the job no longer prints a booklet.
    DbgOut("Rdr: booklet sheets of poster pages are not imposed, the pages print one to a side\n");
    dc->JobInfo.wDocStyle = 0;
    dc->JobInfo.lDuplex = 1;
  }
  // Every collated job gets its copies by sending the document again; the turned copies of
  // rotated collation are not made.
  dc->bRotateCollate = 0;
  const bool poster = IsPosterPage(dc) != FALSE;
  if (dc->bManualDuplex && poster) {
    // A poster page goes out one tile per call and cannot be held back: the job prints one-sided.
    DbgOut("Rdr: manual duplex is not available for poster pages, the job prints one-sided\n");
    dc->JobInfo.wDocStyle = 0;
    dc->JobInfo.lDuplex = 1;
    dc->bManualDuplex = 0;
  }
  dc->bCollateCopy = 0;
  if (dc->JobInfo.wCollateOn != 0 && dc->JobInfo.wCopies > 1) {
    if (poster) {
      DbgOut("Rdr: collated copies of poster pages are not available, the job prints one copy\n");
      dc->JobInfo.wCopies = 1;
    } else if (!dc->bManualDuplex) {
      dc->bCollateCopy = 1;
      dc->bCollateFlag = 1;
    }
  }
}

BOOL PageOrderPageDone(SorterDC* dc) {
  if (IsPosterPage(dc) || dc->bResendStarted) return TRUE;
  const DWORD first = dc->dwStartPosition % RING_SLOT_COUNT;
  const DWORD count = PageBandCount(dc) + 1u;
  if (dc->bManualDuplex) {
    if (!AppendPage(dc, dc->duplexPages, u"MDP", first, count)) return FALSE;
    // The page waits in the file: its slots are taken back and the next page uses them again.
    for (DWORD i = 0; i < count; ++i) ClearSlot(dc, first + i);
    dc->pShareMemBlk->dwWriteIndex = first;
    return TRUE;
  }
  if (dc->bCollateCopy) return AppendPage(dc, dc->collate, u"COL", first, count);
  return TRUE;
}

BOOL PageOrderJobEnd(SorterDC* dc) {
  if (dc->bOrderFailed) return FALSE;
  const PageStore* store = nullptr;
  DWORD steps = 0;
  WORD copies = 0;
  if (dc->bManualDuplex) {
    store = &dc->duplexPages;
    steps = store->dwPages;
  } else if (dc->bCollateCopy) {
    store = &dc->collate;
    const DWORD further = dc->JobInfo.wCopies > 1 ? dc->JobInfo.wCopies - 1u : 0;
    steps = store->dwPages * further;
    // A one-page document goes once more and the printer makes the remaining copies of it.
    if (store->dwPages == 1 && further) {
      steps = 1;
      copies = static_cast<WORD>(further);
    }
  }
  if (!store) return TRUE;
  ShareMemBlk* ring = dc->pShareMemBlk;
  if (!dc->bResendStarted) {
    dc->bResendStarted = 1;
    dc->bCollateCopyProcessFlag = dc->bCollateCopy;
    dc->bCollateFlag = 0;
    dc->dwResendStep = 0;
    if (dc->bManualDuplex) {
      // The job header waited in slot 0 unmarked; the pages follow it.
      DbgLogView(dc, 0, "Send Manual Duplex Job Header\n");
      if (dc->lpBlock[0] && ring->BANDBlockData[0].pData == dc->lpBlock[0]) ring->BANDBlockData[0].dwFlag = RING_KIND_JOB_HEADER;
      ring->dwWriteIndex = 1;
    }
  }
  while (dc->dwResendStep < steps) {
    const DWORD step = dc->dwResendStep;
    const DWORD page = dc->bManualDuplex ? ManualDuplexPage(step, steps, dc->bDuplexOrder == 1) : step % store->dwPages;
    const SendResult r = SendStoredPage(dc, *store, page, copies);
    if (r == SendResult::kNoRoom) return FALSE;
    if (r == SendResult::kFailed) {
      DbgOut("Rdr: the job cannot be finished: stored page %d cannot be sent\n", page + 1);
      PageOrderRelease(dc);
      dc->bOrderFailed = 1;
      return FALSE;
    }
    if (dc->bManualDuplex) DbgLogView(dc, 0, "Send Manual Duplex Page Count %d OK\n", page + 1);
    if (!dc->bManualDuplex && (step + 1) % store->dwPages == 0) ++dc->wCopiesDone;
    ++dc->dwResendStep;
  }
  PageOrderRelease(dc);
  return TRUE;
}

void PageOrderRelease(SorterDC* dc) {
  ReleaseStore(dc->collate);
  ReleaseStore(dc->duplexPages);
}
