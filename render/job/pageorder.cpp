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
//   rotated          collated copies, every other one turned by a quarter so that the copies lie
//   collation        crosswise on the output tray: each page is kept twice, as it was printed
//                    and turned (word-coded, made from the page's planes band by band), and the
//                    further copies alternate between the two.
// The two files of rotated collation have one framing, read by one reader: per page a "GDIP"
// page descriptor followed by the page's header records, then per band, in the order the printer
// receives them, a "GDIB" band descriptor followed by the band's records and coded planes (the
// band the descriptor marks as received last also carries the page's end records). Descriptors
// are big-endian; the byte counts of a band descriptor are those its records carry.
// The files are made with GetTempFileName in the job's temporary folder and removed when the job
// ends, fails or is closed. Everything read back is checked against what was written and against
// the file's length before it is used.
#include <cstring>

#include "sorterdc.h"
#include "wordcoder.h"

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

// Opens the store's file (made on first use) for a page to be appended at its end; records are
// then written with AppendRecord and the page ends with FinishAppend.
HANDLE BeginAppend(SorterDC* dc, PageStore& s, LPCWSTR prefix) {
  if (!s.wszPath[0] && !CreateStore(dc, s, prefix)) return INVALID_HANDLE_VALUE;
  if (!GrowIndex(s)) return INVALID_HANDLE_VALUE;
  HANDLE file = CreateFileW(s.wszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DbgOut("Rdr: the page file cannot be opened to store page %d\n", dc->wCurPageNo);
    return INVALID_HANDLE_VALUE;
  }
  if (!Seek(file, s.qwEnd)) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

bool AppendBytes(HANDLE file, ULONG64* end, const void* data, DWORD length) {
  if (!WriteAll(file, data, length)) return false;
  *end += length;
  return true;
}

// Closes the file; the page counts when everything of it was written, else nothing of it stays.
bool FinishAppend(SorterDC* dc, PageStore& s, HANDLE file, bool ok, ULONG64 end) {
  if (!ok) {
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

// Appends the page whose slots lie in the `count` ring positions from `first`: one record per
// slot that holds data, in ring order. A failed append leaves the file as it was.
bool AppendPage(SorterDC* dc, PageStore& s, LPCWSTR prefix, DWORD first, DWORD count) {
  HANDLE file = BeginAppend(dc, s, prefix);
  if (file == INVALID_HANDLE_VALUE) return false;
  ULONG64 end = s.qwEnd;
  bool ok = true;
  DWORD records = 0;
  for (DWORD i = 0; ok && i < count; ++i) {
    const DWORD position = (first + i) % RING_SLOT_COUNT;
    const BandSlot& slot = dc->pShareMemBlk->BANDBlockData[position];
    const DWORD kind = slot.dwFlag & RING_KIND_MASK;
    if (!StoredKind(kind) || !slot.pData) continue;
    BYTE head[kRecordHead];
    StoreU32(head, kind);
    StoreU32(head + 4, slot.dwSize);
    ok = AppendBytes(file, &end, head, kRecordHead) && AppendBytes(file, &end, slot.pData, slot.dwSize);
    ++records;
  }
  return FinishAppend(dc, s, file, ok && records > 0, end);
}

enum class SendResult { kSent, kNoRoom, kFailed };

// One slot's worth of a stored page: its kind and where its bytes lie in the file.
struct StoredRecord {
  DWORD kind;
  DWORD size;
  ULONG64 offset;
};
constexpr DWORD kMaxRecords = META_MAX_BANDS + 1;  // a page header and its bands

ULONG64 LoadBE32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 | static_cast<DWORD>(p[2]) << 8 | p[3];
}
WORD LoadBE16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

// The records of a page of the plain store in [begin, end): each head's kind known, each byte
// count within the page's part of the file, the first a page header.
bool ListPlainRecords(HANDLE file, ULONG64 begin, ULONG64 end, StoredRecord* records, DWORD* count) {
  DWORD n = 0;
  for (ULONG64 at = begin; at < end; ++n) {
    BYTE head[kRecordHead];
    if (n >= kMaxRecords || end - at < kRecordHead || !Seek(file, at) || !ReadAll(file, head, kRecordHead)) return false;
    const DWORD kind = LoadU32(head), size = LoadU32(head + 4);
    if (!StoredKind(kind) || (n == 0) != (kind == RING_KIND_PAGE_HEADER) || size > end - at - kRecordHead) return false;
    records[n] = {kind, size, at + kRecordHead};
    at += kRecordHead + static_cast<ULONG64>(size);
  }
  *count = n;
  return n > 0;
}

// The records of a framed page in [begin, end): its "GDIP" descriptor and header records, then
// as many "GDIB" bands as the descriptor counts, each as long as its descriptor's byte counts
// make it (K, and the three colour planes on a colour page, each behind its band record; the end
// records on the band received last).
bool ListFramedRecords(HANDLE file, ULONG64 begin, ULONG64 end, StoredRecord* records, DWORD* count) {
  BYTE page[sizeof(GDIPAGEHEAD)];
  if (end - begin < sizeof page + KZ_PAGE_HEADER_BYTES || !Seek(file, begin) || !ReadAll(file, page, sizeof page) ||
      memcmp(page, "GDIP", 4) != 0)
    return false;
  BYTE header[KZ_PAGE_HEADER_BYTES];
  if (!ReadAll(file, header, sizeof header)) return false;
  const DWORD bands = LoadBE16(page + offsetof(GDIPAGEHEAD, wBandCount));
  const bool colour = header[KZ_PAGESTART_LEN + KZ_PAPER_LEN + 3] != 0;
  if (bands == 0 || bands > META_MAX_BANDS) return false;
  records[0] = {RING_KIND_PAGE_HEADER, KZ_PAGE_HEADER_BYTES, begin + sizeof page};
  ULONG64 at = begin + sizeof page + KZ_PAGE_HEADER_BYTES;
  for (DWORD i = 1; i <= bands; ++i) {
    BYTE band[sizeof(GDIBANDHEAD)];
    if (end - at < sizeof band || !Seek(file, at) || !ReadAll(file, band, sizeof band) || memcmp(band, "GDIB", 4) != 0)
      return false;
    const ULONG64 position = LoadBE32(band + offsetof(GDIBANDHEAD, dwPosition));
    ULONG64 size = KZ_BAND_LEN + LoadBE32(band + offsetof(GDIBANDHEAD, dwBytesK));
    if (colour)
      for (size_t field : {offsetof(GDIBANDHEAD, dwBytesY), offsetof(GDIBANDHEAD, dwBytesM),
                           offsetof(GDIBANDHEAD, dwBytesC)})
        size += KZ_BAND_LEN + LoadBE32(band + field);
    // The band received last carries the page's end, and only that band.
    if ((position == 2) != (i == bands)) return false;
    if (position == 2) size += KZ_PAGE_END_BYTES;
    at += sizeof band;
    if (size > end - at) return false;
    records[i] = {position == 2 ? static_cast<DWORD>(RING_KIND_LAST_BAND) : static_cast<DWORD>(RING_KIND_BAND),
                  static_cast<DWORD>(size), at};
    at += size;
  }
  if (at != end) return false;
  *count = bands + 1;
  return true;
}

// Puts stored page `page` into the ring from its write index, one slot per record. A page header's
// copies field is set to `copies` when that is not 0 (its record's checksum follows). Nothing is
// consumed when the ring has no room for the whole page.
SendResult SendStoredPage(SorterDC* dc, const PageStore& s, DWORD page, WORD copies, bool framed) {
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
  StoredRecord list[kMaxRecords];
  DWORD records = 0;
  ok = ok && (framed ? ListFramedRecords(file, begin, end, list, &records)
                     : ListPlainRecords(file, begin, end, list, &records));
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
  for (; ok && placed < records; ++placed) {
    const StoredRecord& r = list[placed];
    const DWORD position = (first + placed) % RING_SLOT_COUNT;
    BYTE* data = TakeSlotBlock(dc, position, r.size);
    ok = data && Seek(file, r.offset) && ReadAll(file, data, r.size);
    if (!ok) {
      if (data) ClearSlot(dc, position);
      break;
    }
    if (r.kind == RING_KIND_PAGE_HEADER && copies && r.size >= KZ_PAGESTART_LEN && data[0] == KZ_START_BYTE &&
        data[1] == KZ_PAGESTART_LEN && data[2] == KZ_PAGESTART) {
      RecordStoreU16(data + 9, copies);
      KZChecksum(data, data + KZ_PAGESTART_LEN - 1);
    }
    PublishSlot(dc, position, r.kind, r.size);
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

// ---- Rotated collation -----------------------------------------------------------------------------

constexpr int kPlaneOrder[4] = {RAS_PLANE_BLACK, RAS_PLANE_CYAN, RAS_PLANE_MAGENTA, RAS_PLANE_YELLOW};
constexpr DWORD kPrinterPlanes[4] = {KZ_PLANE_K, 0, 1, 2};

DWORD DotBits(const SorterDC* dc) { return 1u << (dc->JobInfo.CMSSettings.CMSBitMode & 3); }
DWORD PlanesKept(const SorterDC* dc) { return dc->JobInfo.CMSSettings.MonoMode ? 1 : 4; }

void TurnedPageFree(SorterDC* dc) {
  TurnedPage& t = dc->turned;
  for (HGLOBAL& h : t.hPlane)
    if (h) {
      GlobalFree(h);
      h = nullptr;
    }
  memset(&t, 0, sizeof t);
}

// Buffers for the current page's turned copy, zeroed (a page or band without drawing stays
// white). The copy of a page whose sheet turns over (a side of a two-sided job that was not
// turned for the first copy, on the sheet's back) is turned by three quarters.
bool TurnedPageSetup(SorterDC* dc) {
  TurnedPage& t = dc->turned;
  if (t.wPageNo == dc->wCurPageNo && t.hPlane[RAS_PLANE_BLACK]) return true;
  TurnedPageFree(dc);
  const ULONG64 width = dc->PageInfo.wPageWidth, height = dc->PageInfo.wPageHeight, bits = DotBits(dc);
  const ULONG64 rowDots = (height + 31) / 32 * 32, rowBytes = rowDots * bits / 8;
  const ULONG64 size = rowBytes * width;
  if (width == 0 || height == 0 || rowDots > 0xFFFF || rowBytes > 2ull * WORDCODE_MAX_ROW_WORDS || size > 0x7FFFFFFF) {
    DbgOut("Rdr: page %d cannot be turned for rotated collation\n", dc->wCurPageNo);
    return false;
  }
  for (DWORD i = 0; i < PlanesKept(dc); ++i) {
    t.hPlane[kPlaneOrder[i]] = GlobalAlloc(GPTR, static_cast<SIZE_T>(size));
    if (!t.hPlane[kPlaneOrder[i]]) {
      DbgOut("Rdr: no memory for the turned copy of page %d\n", dc->wCurPageNo);
      TurnedPageFree(dc);
      return false;
    }
  }
  const WORD style = DocStyle(dc);
  t.bThreeQuarters = (style == 1 || style == 2 || style == 4) && !dc->wRotate && (dc->wCurPageNo & 1) == 0;
  t.wPageNo = dc->wCurPageNo;
  t.dwRows = static_cast<DWORD>(width);
  t.dwRowDots = static_cast<DWORD>(rowDots);
  t.dwRowBytes = static_cast<DWORD>(rowBytes);
  return true;
}

// A band descriptor in the printer's byte order.
void MakeBandHead(GDIBANDHEAD* d, DWORD position, const DWORD bytes[4], DWORD width, DWORD lines) {
  memset(d, 0, sizeof *d);
  memcpy(d->tag, "GDIB", 4);
  d->dwPosition = position;
  d->dwBytesK = bytes[0];
  d->dwBytesC = bytes[1];
  d->dwBytesM = bytes[2];
  d->dwBytesY = bytes[3];
  d->wWidth = static_cast<WORD>(width);
  d->wLines = static_cast<WORD>(lines);
  SwapHeaderFields(d, SWAP_BAND_HEAD);
}

// The band record of one plane.
void MakeBandRecord(BYTE* record, DWORD width, DWORD lines, DWORD startLine, DWORD plane, DWORD bytes) {
  memset(record, 0, KZ_BAND_LEN);
  record[0] = KZ_START_BYTE;
  record[1] = KZ_BAND_LEN;
  record[2] = KZ_BAND;
  record[5] = 1;
  record[21] = 3;
  record[22] = 0x58;
  RecordStoreU32(record + KZB_WIDTH, width);
  RecordStoreU32(record + KZB_LINES, lines);
  RecordStoreU32(record + KZB_LINES2, lines);
  RecordStoreU32(record + KZB_BYTES, bytes);
  RecordStoreU32(record + KZB_BYTES2, bytes);
  RecordStoreU32(record + KZB_START_LINE, startLine);
  RecordStoreU32(record + KZB_PLANE, plane);
  KZChecksum(record, record + KZ_BAND_LEN - 1);
}

// Appends the page as it went into the ring, framed: its descriptor and header slot, then each
// band slot in ring order behind a descriptor of what its records carry.
bool SaveFramedPage(SorterDC* dc, PageStore& s) {
  const DWORD first = dc->dwStartPosition % RING_SLOT_COUNT, bands = PageBandCount(dc);
  const BandSlot* ring = dc->pShareMemBlk->BANDBlockData;
  const BandSlot& head = ring[first];
  if ((head.dwFlag & RING_KIND_MASK) != RING_KIND_PAGE_HEADER || !head.pData || head.dwSize != KZ_PAGE_HEADER_BYTES ||
      bands == 0)
    return false;
  const bool colour = head.pData[KZ_PAGESTART_LEN + KZ_PAPER_LEN + 3] != 0;
  HANDLE file = BeginAppend(dc, s, u"COR");
  if (file == INVALID_HANDLE_VALUE) return false;
  ULONG64 end = s.qwEnd;
  bool ok = AppendBytes(file, &end, &dc->PageHead, sizeof dc->PageHead) &&
            AppendBytes(file, &end, head.pData, head.dwSize);
  for (DWORD i = 1; ok && i <= bands; ++i) {
    const BandSlot& slot = ring[(first + i) % RING_SLOT_COUNT];
    const DWORD kind = slot.dwFlag & RING_KIND_MASK;
    ok = (kind == RING_KIND_BAND || kind == RING_KIND_LAST_BAND) && slot.pData;
    // The slot's band records, one a plane in send order, each followed by its bytes.
    DWORD bytes[4] = {}, width = 0, lines = 0, at = 0;
    for (DWORD p = 0; ok && p < (colour ? 4u : 1u); ++p) {
      const BYTE* r = slot.pData + at;
      ok = slot.dwSize - at >= KZ_BAND_LEN && r[0] == KZ_START_BYTE && r[1] == KZ_BAND_LEN && r[2] == KZ_BAND &&
           RecordLoadU32(r + KZB_PLANE) == kPrinterPlanes[p];
      if (!ok) break;
      bytes[p] = RecordLoadU32(r + KZB_BYTES);
      if (p == 0) {
        width = RecordLoadU32(r + KZB_WIDTH);
        lines = RecordLoadU32(r + KZB_LINES);
      }
      ok = bytes[p] <= slot.dwSize - at - KZ_BAND_LEN;
      at += KZ_BAND_LEN + bytes[p];
    }
    // Only the band received last carries the page's end.
    const bool last = i == bands;
    ok = ok && slot.dwSize - at == (last ? KZ_PAGE_END_BYTES : 0u);
    GDIBANDHEAD d;
    MakeBandHead(&d, last ? 2 : (i == 1 ? 1 : 0), bytes, width, lines);
    ok = ok && AppendBytes(file, &end, &d, sizeof d) && AppendBytes(file, &end, slot.pData, slot.dwSize);
  }
  return FinishAppend(dc, s, file, ok, end);
}

// Appends the page's turned copy, framed: the turned page descriptor and header records (paper
// fed the other way, width and height exchanged), then the copy cut into bands, word-coded.
bool SaveTurnedPage(SorterDC* dc, PageStore& s) {
  if (!TurnedPageSetup(dc)) return false;
  const TurnedPage& t = dc->turned;
  const DWORD planes = PlanesKept(dc);
  // Bands of the page's band height, more lines a band when that would make too many bands.
  DWORD bandHeight = dc->wBandHeight ? dc->wBandHeight : RENDER_BAND_HEIGHT_DEFAULT;
  if ((t.dwRows + bandHeight - 1) / bandHeight > META_MAX_BANDS) bandHeight = RENDER_BAND_HEIGHT_MAX;
  const DWORD bands = (t.dwRows + bandHeight - 1) / bandHeight;
  if (bands == 0 || bands > META_MAX_BANDS) return false;

  // The descriptor and header records of the turned page, made from the page's own with its
  // sides exchanged; the page's values are back as they were right after.
  GDIPAGEHEAD page = dc->PageHead;
  SwapHeaderFields(&page, SWAP_PAGE_HEAD);
  page.bPaperCode ^= 0x80;
  page.wLineLength = static_cast<WORD>(t.dwRowDots * DotFactor(dc));
  page.wPageHeight = static_cast<WORD>(t.dwRows);
  page.wBandCount = static_cast<WORD>(bands);
  const DWORD paperWidth = page.dwPaperWidthUm;
  page.dwPaperWidthUm = page.dwPaperHeightUm;
  page.dwPaperHeightUm = paperWidth;
  SwapHeaderFields(&page, SWAP_PAGE_HEAD);
  BYTE header[KZ_PAGE_HEADER_BYTES];
  {
    ::PageInfo& info = dc->PageInfo;
    const ::PageInfo saved = info;
    const WORD savedBands = dc->wBandsInPage;
    BYTE* raw = reinterpret_cast<BYTE*>(&info);
    raw[138] ^= 0x80;
    info.wSheetWidth = saved.wSheetHeight;
    info.wSheetHeight = saved.wSheetWidth;
    info.wPageWidth = saved.wPageHeight;
    info.wPageHeight = saved.wPageWidth;
    for (int i = 0; i < 2; ++i) {
      info.awLeftMargin[i] = saved.awTopMargin[i];
      info.awTopMargin[i] = saved.awLeftMargin[i];
    }
    dc->wBandsInPage = static_cast<WORD>(bands);
    MakeKZPageHeader(dc, header);
    info = saved;
    dc->wBandsInPage = savedBands;
  }

  const ULONG64 capacity = (static_cast<ULONG64>(t.dwRowBytes) + 32) * (bandHeight + 2) + 64;
  if (capacity * planes > 0x7FFFFFFF) return false;
  HGLOBAL scratch = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(capacity * planes));
  HGLOBAL reference = GlobalAlloc(GPTR, t.dwRowBytes);
  HANDLE file = scratch && reference ? BeginAppend(dc, s, u"COR") : INVALID_HANDLE_VALUE;
  bool ok = file != INVALID_HANDLE_VALUE;
  ULONG64 end = s.qwEnd;
  ok = ok && AppendBytes(file, &end, &page, sizeof page) && AppendBytes(file, &end, header, sizeof header);
  const DWORD factor = DotFactor(dc), sub = bandHeight / factor ? bandHeight / factor : 1;
  for (DWORD b = 0; ok && b < bands; ++b) {
    const DWORD firstRow = b * bandHeight;
    const DWORD lines = t.dwRows - firstRow < bandHeight ? t.dwRows - firstRow : bandHeight;
    const bool last = b + 1 == bands;
    BYTE* out = static_cast<BYTE*>(scratch);
    DWORD bytes[4] = {};
    for (DWORD p = 0; ok && p < planes; ++p) {
      const BYTE* source = static_cast<const BYTE*>(t.hPlane[kPlaneOrder[p]]) + static_cast<SIZE_T>(firstRow) * t.dwRowBytes;
      const DWORD n = WordCodeBand(source, lines * t.dwRowBytes, out + p * capacity, static_cast<DWORD>(capacity),
                                   t.dwRowBytes, static_cast<BYTE*>(reference), last);
      ok = n != WORDCODE_FAILED && n != 0;
      bytes[p] = n;
    }
    GDIBANDHEAD d;
    MakeBandHead(&d, last ? 2 : (b == 0 ? 1 : 0), bytes, t.dwRowDots, lines);
    ok = ok && AppendBytes(file, &end, &d, sizeof d);
    for (DWORD p = 0; ok && p < planes; ++p) {
      BYTE record[KZ_BAND_LEN];
      MakeBandRecord(record, t.dwRowDots, lines < sub ? lines : sub, firstRow, kPrinterPlanes[p], bytes[p]);
      ok = AppendBytes(file, &end, record, sizeof record) && AppendBytes(file, &end, out + p * capacity, bytes[p]);
    }
    if (ok && last) {
      static constexpr BYTE kPageEnd[KZ_PAGE_END_BYTES] = {KZ_START_BYTE, KZ_PAGEEND_LEN,   KZ_PAGEEND, 0, 0, 0xD2,
                                                           KZ_START_BYTE, KZ_PAGECLOSE_LEN, KZ_PAGECLOSE, 0xD9};
      ok = AppendBytes(file, &end, kPageEnd, sizeof kPageEnd);
    }
  }
  if (scratch) GlobalFree(scratch);
  if (reference) GlobalFree(reference);
  if (file == INVALID_HANDLE_VALUE) {
    DbgOut("Rdr: no memory to code the turned copy of page %d\n", dc->wCurPageNo);
    return false;
  }
  return FinishAppend(dc, s, file, ok, end);
}

}  // namespace

void RotateCollateCaptureBand(SorterDC* dc, DWORD lineBytes, DWORD rows) {
  if (!dc->bRotateCollate || dc->bResendStarted || !TurnedPageSetup(dc)) return;
  const TurnedPage& t = dc->turned;
  const DWORD bits = DotBits(dc), mask = (1u << bits) - 1, perByte = 8 / bits;
  const DWORD width = t.dwRows, height = dc->PageInfo.wPageHeight;
  const DWORD firstLine = static_cast<DWORD>(dc->wCurBandNo) * dc->wBandHeight;
  const DWORD pageLines = CurrentBandLines(dc);
  const DWORD lines = pageLines < rows ? pageLines : rows;
  const DWORD usedBytes = (width + perByte - 1) / perByte < lineBytes ? (width + perByte - 1) / perByte : lineBytes;
  for (DWORD p = 0; p < PlanesKept(dc); ++p) {
    const BYTE* plane = dc->ras.lpPlane[kPlaneOrder[p]];
    BYTE* copy = static_cast<BYTE*>(t.hPlane[kPlaneOrder[p]]);
    if (!plane || !copy) continue;
    for (DWORD y = 0; y < lines && firstLine + y < height; ++y) {
      const BYTE* row = plane + static_cast<SIZE_T>(y) * lineBytes;
      const DWORD line = firstLine + y;
      for (DWORD i = 0; i < usedBytes; ++i) {
        if (!row[i]) continue;
        for (DWORD k = 0; k < perByte; ++k) {
          const DWORD x = i * perByte + k;
          const DWORD dot = (row[i] >> (8 - bits * (k + 1))) & mask;
          if (!dot || x >= width) continue;
          // A quarter turn puts the page's right edge on top; three quarters its left edge.
          const DWORD r = t.bThreeQuarters ? x : width - 1 - x;
          const DWORD c = t.bThreeQuarters ? height - 1 - line : line;
          BYTE& to = copy[static_cast<SIZE_T>(r) * t.dwRowBytes + c / perByte];
          to = static_cast<BYTE>(to | dot << (8 - bits * (c % perByte + 1)));
        }
      }
    }
  }
}

void PageOrderJobSetup(SorterDC* dc) {
  if (DocStyle(dc) == 3 && IsPosterPage(dc)) {
    // Poster tiles cannot be imposed: the pages print one to a side of their own, one-sided as
    // the job no longer prints a booklet.
    DbgOut("Rdr: booklet sheets of poster pages are not imposed, the pages print one to a side\n");
    dc->JobInfo.wDocStyle = 0;
    dc->JobInfo.lDuplex = 1;
  }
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
      // A collate word above 1 asks for every other copy turned; booklet sheets, which the
      // printer folds, are not turned and get plain collated copies.
      if (dc->JobInfo.wCollateOn > 1 && DocStyle(dc) != 3) {
        dc->bRotateCollate = 1;
      } else {
        dc->bCollateCopy = 1;
        dc->bCollateFlag = 1;
      }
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
  if (dc->bRotateCollate) {
    const bool ok = SaveFramedPage(dc, dc->rotated[0]) && SaveTurnedPage(dc, dc->rotated[1]);
    TurnedPageFree(dc);
    if (!ok) {
      // The page is stored in both files or in neither.
      if (dc->rotated[0].dwPages > dc->rotated[1].dwPages) {
        PageStore& s = dc->rotated[0];
        s.qwEnd = Index(s)[--s.dwPages];
      }
      return FALSE;
    }
  }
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
  } else if (dc->bRotateCollate) {
    // Copy 0 printed while rendering; the further copies alternate: turned, as printed, turned ...
    store = &dc->rotated[0];
    steps = store->dwPages * (dc->JobInfo.wCopies > 1 ? dc->JobInfo.wCopies - 1u : 0);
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
    const bool turned = dc->bRotateCollate && (step / store->dwPages) % 2 == 0;
    const SendResult r =
        dc->bRotateCollate ? SendStoredPage(dc, dc->rotated[turned ? 1 : 0], page, 0, true)
                           : SendStoredPage(dc, *store, page, copies, false);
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
  ReleaseStore(dc->rotated[0]);
  ReleaseStore(dc->rotated[1]);
  TurnedPageFree(dc);
}
