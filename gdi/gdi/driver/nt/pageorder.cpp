// Temporary page files and the page orders sent from them: reverse order, booklets with and
// without a cover sheet, booklet groups of four, the blank pages that fill a booklet, and the
// sheets of a reversed two-sided document with the blank back sides of their own paper.
#include <windows.h>
#include <strsafe.h>

#include <vector>

#include "document.h"
#include "drawing.h"
#include "geometry.h"
#include "models.h"
#include "pageorder.h"
#include "pdev.h"
#include "sheets.h"
#include "trace.h"

namespace {

// A page read back from its file: the header and each stream whole, by MetaStreamId.
struct StoredPage {
  GDIMETAPAGEHEAD head;
  BYTE* streams[META_STREAM_COUNT];
};

// Two pages sent as the two halves of one sheet side, first then second.
struct PagePair {
  DWORD first;
  DWORD second;
};

// Low bits of PageInfo::dwPageFlags that say what the driver inserted.
const DWORD kInsertedBits = 0xF;

void FreeTempPageStreams(StoredPage* page) {
  for (BYTE*& s : page->streams) {
    if (s) GlobalFree(s);
    s = nullptr;
  }
}

BOOL WriteAll(HANDLE file, const BYTE* bytes, DWORD cb) {
  DWORD written = 0;
  if (!WriteFile(file, bytes, cb, &written, nullptr)) return FALSE;
  if (written != cb) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return TRUE;
}

BOOL ReadAll(HANDLE file, BYTE* bytes, DWORD cb) {
  DWORD read = 0;
  if (!ReadFile(file, bytes, cb, &read, nullptr)) return FALSE;
  if (read != cb) {
    SetLastError(ERROR_HANDLE_EOF);
    return FALSE;
  }
  return TRUE;
}

// The header's own account of the record: its size, the stream sizes adding up to the stream
// total, the offsets as running sums, and the whole record exactly as long as the file.
bool HeaderMatchesFile(const GDIMETAPAGEHEAD& head, ULONG64 fileBytes) {
  if (head.dwHeaderSize != META_PAGE_HEADER_SIZE) return false;
  ULONG64 sum = 0;
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    if (head.dwStreamOffset[i] != sum) return false;
    sum += head.dwStreamSize[i];
  }
  return sum == head.dwStreamBytes && META_PAGE_HEADER_SIZE + sum == fileBytes;
}

// Reads stored page n into *page (with headOnly its header alone, checked against the file).
// FALSE (nothing kept) when the file does not open, does not hold what its header says, or memory
// runs out.
BOOL makePageInfoFromMetaFile(PDEV* pdev, DWORD n, StoredPage* page, bool headOnly = false) {
  ZeroMemory(page, sizeof *page);
  WCHAR name[TEMP_FOLDER_CCH + 16];
  if (!PO_PageFileName(pdev, n, name, TEMP_FOLDER_CCH + 16)) return FALSE;
  HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    ShowDriverMessage(u"Cannot open temporary file.", name);
    SetLastError(error);
    return FALSE;
  }
  LARGE_INTEGER size{};
  BOOL ok = GetFileSizeEx(file, &size) && ReadAll(file, reinterpret_cast<BYTE*>(&page->head), META_PAGE_HEADER_SIZE);
  if (ok && !HeaderMatchesFile(page->head, static_cast<ULONG64>(size.QuadPart))) {
    DrvDbgPrintW(u"Drv: the page file %s does not hold the page its header describes\n", name);
    SetLastError(ERROR_INVALID_DATA);
    ok = FALSE;
  }
  for (int i = 0; ok && !headOnly && i < META_STREAM_COUNT; ++i) {
    const DWORD cb = page->head.dwStreamSize[i];
    if (cb == 0) continue;
    page->streams[i] = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, cb));
    if (!page->streams[i]) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    ok = page->streams[i] && ReadAll(file, page->streams[i], cb);
  }
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) {
    FreeTempPageStreams(page);
    SetLastError(error ? error : ERROR_INVALID_DATA);
  }
  return ok;
}

// Sends a page read back: to the render job, or in output format 1 to the spooler as it is.
int SendTempPage(PDEV* pdev, HANDLE hPrinter, StoredPage* page) {
  RenderBinding& rb = pdev->job.render;
  if (rb.hJob) {
    MetaPageView view;
    ZeroMemory(&view, sizeof view);
    view.pPageInfo = &page->head.pageInfo;
    for (int i = 0; i < META_STREAM_COUNT; ++i) {
      view.streams[i].pBuffer = page->streams[i];
      view.streams[i].cbBuffer = page->head.dwStreamSize[i];
    }
    return PM_RenderPage(pdev, hPrinter, &view);
  }
  BOOL ok = PSP_WriteSpool(hPrinter, reinterpret_cast<const BYTE*>(&page->head), META_PAGE_HEADER_SIZE, 1);
  for (int i = 0; ok && i < META_STREAM_COUNT; ++i)
    ok = PSP_WriteSpool(hPrinter, page->streams[i], page->head.dwStreamSize[i], 1);
  return ok ? 1 : PM_FailJob(pdev, GetLastError(), "a write to the spooler failed");
}

void DeletePageFile(const PDEV* pdev, DWORD n) {
  WCHAR name[TEMP_FOLDER_CCH + 16];
  if (PO_PageFileName(pdev, n, name, TEMP_FOLDER_CCH + 16) && !DeleteFileW(name))
    DrvDbgPrintW(u"Drv: cannot delete %s (error %lu)\n", name, GetLastError());
}

int FailUnreadable(PDEV* pdev) {
  return PM_FailJob(pdev, GetLastError(), "a page file cannot be read back");
}

// Sends stored page n alone and deletes its file.
int SendOneStoredPage(PDEV* pdev, HANDLE hPrinter, DWORD n) {
  StoredPage page;
  if (!makePageInfoFromMetaFile(pdev, n, &page)) {
    ShowDriverMessage(u"makePageInfoFromMetaFile", u"error");
    return FailUnreadable(pdev);
  }
  const int sent = SendTempPage(pdev, hPrinter, &page);
  FreeTempPageStreams(&page);
  if (sent) DeletePageFile(pdev, n);
  return sent;
}

// A blank back side for the sheet whose front is `front`: the front's page record - its paper,
// media, size, margins and band count - with nothing drawn in any band, marked as a page the
// driver inserted. FALSE (nothing kept) when the front's band table cannot be read or memory runs
// out.
BOOL MakeBlankBack(const StoredPage& front, StoredPage* blank) {
  ZeroMemory(blank, sizeof *blank);
  const BYTE* command = front.streams[META_STREAM_COMMAND];
  if (!command || front.head.dwStreamSize[META_STREAM_COMMAND] < META_STREAM_TITLE_SIZE + sizeof(BandTableHead)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  BandTableHead table;
  memcpy(&table, command + META_STREAM_TITLE_SIZE, sizeof table);
  blank->head = front.head;
  PageInfo& info = blank->head.pageInfo;
  info.dwPageFlags = (info.dwPageFlags & ~kInsertedBits) | PAGE_FLAG_INSERTED_BLANK;
  info.dwDrawnSize = 0;
  info.dwDrawnOrigin = 0;
  info.dwSkipMark = 0;
  const McmdBandEnd bandEnd{MCMD_OP_BANDEND, 0, 0, 0, 0};
  DWORD offset = 0;
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    // Each stream is its title; the commands are the band table with no command in any band,
    // each band closed, and the trailer.
    DWORD cb = META_STREAM_TITLE_SIZE;
    if (i == META_STREAM_COMMAND)
      cb += sizeof table + table.bBandCount * (sizeof(BandTableEntry) + sizeof bandEnd) + META_PAGE_TRAILER_SIZE;
    BYTE* stream = static_cast<BYTE*>(GlobalAlloc(GPTR, cb));
    if (!stream) {
      FreeTempPageStreams(blank);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    blank->streams[i] = stream;
    memcpy(stream, kMetaStreamTitle[i], META_STREAM_TITLE_SIZE);
    if (i == META_STREAM_COMMAND) {
      BYTE* p = stream + META_STREAM_TITLE_SIZE;
      memcpy(p, &table, sizeof table);
      p += sizeof table + table.bBandCount * sizeof(BandTableEntry);  // entries stay zero
      for (int b = 0; b < table.bBandCount; ++b, p += sizeof bandEnd) memcpy(p, &bandEnd, sizeof bandEnd);
      memcpy(p, kMetaPageTrailer, META_PAGE_TRAILER_SIZE);
    }
    blank->head.dwStreamSize[i] = cb;
    blank->head.dwStreamOffset[i] = offset;
    offset += cb;
    StreamDescriptor& d = PageInfoStream(info, MetaStreamId(i));
    d.dwSize = cb;
    d.dwChunkBytes = 0;
    d.dwLength = cb;
  }
  blank->head.dwStreamBytes = offset;
  return TRUE;
}

// The user turns the sheets of this printer's two-sided jobs by hand.
bool ManualDuplex(const PDEV* pdev) {
  return ModelWithManualDuplex(pdev->job.szDriverName, sizeof pdev->job.szDriverName);
}

// Sends the sheet whose front is stored page `front`: the front, then stored page `back`, or,
// when back is 0 and the front's paper is turned over, a blank back side of the front's paper
// (a back of another paper, or a later sheet's front, would otherwise take its place). The files
// sent are deleted.
int SendSheet(PDEV* pdev, HANDLE hPrinter, DWORD front, DWORD back) {
  StoredPage page;
  if (!makePageInfoFromMetaFile(pdev, front, &page)) {
    ShowDriverMessage(u"makePageInfoFromMetaFile", u"error");
    return FailUnreadable(pdev);
  }
  StoredPage blank;
  ZeroMemory(&blank, sizeof blank);
  const bool blankBack = back == 0 && (ManualDuplex(pdev) || TwoSidedPaperCode(page.head.pageInfo.wPaperCode));
  if (blankBack && !MakeBlankBack(page, &blank)) {
    FreeTempPageStreams(&page);
    return PM_FailJob(pdev, GetLastError(), "the blank back side of a sheet cannot be made");
  }
  int sent = SendTempPage(pdev, hPrinter, &page);
  FreeTempPageStreams(&page);
  if (sent) DeletePageFile(pdev, front);
  if (sent && blankBack) sent = SendTempPage(pdev, hPrinter, &blank);
  FreeTempPageStreams(&blank);
  if (sent && back) sent = SendOneStoredPage(pdev, hPrinter, back);
  return sent;
}

// Sends two stored pages as the halves of one sheet side. The first half learns the second's dot
// depth; the inserted-blank marks stay only when both halves are blank pages the driver inserted.
int SendPair(PDEV* pdev, HANDLE hPrinter, const PagePair& pair) {
  const DWORD count = pdev->job.render.dwStoredPages;
  if (pair.first < 1 || pair.first > count || pair.second < 1 || pair.second > count || pair.first == pair.second)
    return PM_FailJob(pdev, ERROR_INVALID_DATA, "a booklet side names a page that was not kept");
  StoredPage f, s;
  if (!makePageInfoFromMetaFile(pdev, pair.first, &f)) return FailUnreadable(pdev);
  if (!makePageInfoFromMetaFile(pdev, pair.second, &s)) {
    FreeTempPageStreams(&f);
    return FailUnreadable(pdev);
  }
  PageInfo& fi = f.head.pageInfo;
  PageInfo& si = s.head.pageInfo;
  fi.wPairBitPerColor = si.bitPerColor;
  if (!((fi.dwPageFlags & PAGE_FLAG_INSERTED_BLANK) && (si.dwPageFlags & PAGE_FLAG_INSERTED_BLANK))) {
    fi.dwPageFlags &= ~kInsertedBits;
    si.dwPageFlags &= ~kInsertedBits;
  }
  const int sent = SendTempPage(pdev, hPrinter, &f) && SendTempPage(pdev, hPrinter, &s);
  FreeTempPageStreams(&f);
  FreeTempPageStreams(&s);
  if (!sent) {
    ShowDriverMessage(u"SorterPaintAPage", u"error");
    return 0;
  }
  DeletePageFile(pdev, pair.first);
  DeletePageFile(pdev, pair.second);
  return 1;
}

// Records blank pages until count pages are kept. FALSE when one could not be recorded.
bool PadTo(PDEV* pdev, DWORD count) {
  while (pdev->job.render.dwStoredPages < count) {
    const DWORD before = pdev->job.render.dwStoredPages;
    if (!InsertBlankPage(pdev) || pdev->job.render.dwStoredPages != before + 1) return false;
  }
  return true;
}

int FailPadding(PDEV* pdev) {
  return PM_FailJob(pdev, pdev->job.render.dwJobError ? pdev->job.render.dwJobError : ERROR_GEN_FAILURE,
                    "the blank pages that fill the last sheet cannot be recorded");
}

// The two sides of the booklet sheet that pages n - 3 .. n make (n a multiple of four).
void GroupSides(const PDEV* pdev, DWORD n, std::vector<PagePair>* sides) {
  const bool binding1 = pdev->enviro.ps.wBookletBinding == 1;
  sides->push_back(binding1 ? PagePair{n - 3, n} : PagePair{n, n - 3});
  sides->push_back(binding1 ? PagePair{n - 1, n - 2} : PagePair{n - 2, n - 1});
}

// Reverse order of a document printed on both sides of the paper: the sheets go out last sheet
// first, each still front then back (reversing the sides instead would print each front on the
// back of the sheet before it). `items` are the sides in their order, `perSheet` of them a sheet.
template <typename T>
std::vector<T> SheetsLastFirst(const std::vector<T>& items, size_t perSheet) {
  std::vector<T> out;
  out.reserve(items.size());
  for (size_t end = items.size(); end > 0;) {
    const size_t begin = end > perSheet ? end - perSheet : 0;
    out.insert(out.end(), items.begin() + static_cast<std::ptrdiff_t>(begin), items.begin() + static_cast<std::ptrdiff_t>(end));
    end = begin;
  }
  return out;
}

// Booklet sides without a cover: the page count padded to a multiple of four, then the sides
// from the outside in (for 8 pages: 8|1, 2|7, 6|3, 4|5).
bool PlainBookletSides(PDEV* pdev, std::vector<PagePair>* sides) {
  const DWORD n = pdev->job.render.dwStoredPages;
  if (n % 4 && !PadTo(pdev, n + 4 - n % 4)) return false;
  const DWORD q = pdev->job.render.dwStoredPages;
  const bool binding1 = pdev->enviro.ps.wBookletBinding == 1;
  for (DWORD i = 1; i <= q / 2; ++i) {
    const DWORD outer = q - i + 1;
    const bool outerFirst = (i % 2 == 1) != binding1;
    sides->push_back(outerFirst ? PagePair{outer, i} : PagePair{i, outer});
  }
  return true;
}

// Booklet sides with a cover sheet: each of the four cover sides takes a drawn page only when its
// option says so; the others are blank pages, and the pages in between fill the sheets inside.
bool CoverBookletSides(PDEV* pdev, std::vector<PagePair>* sides) {
  const BookletCover& c = pdev->enviro.ps.cover;
  const LONG f1 = c.wCoverOutside ? 1 : 0, f2 = c.wBackCoverOutside ? 1 : 0, f3 = c.wCoverInside ? 1 : 0,
             f4 = c.wBackCoverInside ? 1 : 0;
  const LONG s = f1 + f2 + f3 + f4;
  // Fewer pages than printed cover sides: blank pages stand in for the missing ones, so that
  // every side names a page of its own.
  if (static_cast<LONG>(pdev->job.render.dwStoredPages) < s && !PadTo(pdev, static_cast<DWORD>(s))) return false;
  const LONG n = static_cast<LONG>(pdev->job.render.dwStoredPages);
  const LONG k = ((n - s) % 4 + 4) % 4;
  const LONG blanks = k ? 4 - k : 0;
  if (!PadTo(pdev, static_cast<DWORD>(n + blanks + (4 - s)))) return false;
  const LONG q = static_cast<LONG>(pdev->job.render.dwStoredPages);
  const LONG j = q == s ? 0 : blanks + 4 - s;  // the blank pages at the end
  LONG inner = s + q - 4;
  LONG b = 0;
  bool switched = false;
  for (LONG p = 1; p <= q / 2; ++p) {
    LONG a, bb;
    if (p == 1) {
      a = f1 ? 1 : q - b++;
      bb = f2 ? q - j : q - b++;
    } else if (p == 2) {
      bb = f3 ? (f1 ? 2 : 1) : q - b++;
      a = f4 ? q - j - f2 : q - b++;
    } else {
      LONG v = p + f1 + f3 - 2;
      if (inner <= q - j && !switched) {
        switched = true;
        inner -= f2 + f4;
      }
      if (v > q - f2 - f4 - j) v += f2 + f4;
      if (p % 2) {
        a = v;
        bb = inner;
      } else {
        bb = v;
        a = inner;
      }
      --inner;
    }
    if (pdev->enviro.ps.wBookletBinding == 1) {
      const LONG t = a;
      a = bb;
      bb = t;
    }
    if (a < 1 || bb < 1) return false;
    sides->push_back(PagePair{static_cast<DWORD>(bb), static_cast<DWORD>(a)});
  }
  return true;
}

// Begins and ends a logical page with nothing drawn on it. extraFlags stay set while it is
// recorded.
int EmptyPage(PDEV* pdev, DWORD extraFlags) {
  DrvJobState& job = pdev->job;
  job.dwDrvFlags &= ~DRVF_PAGE_SENT;
  job.dwDrvFlags |= DRVF_PAGE_DRAWING | extraFlags;
  ClearPathPageState(pdev);
  ClearTextPageState(pdev);
  if ((job.dwDrvFlags & DRVF_JOB_ABORTED) || BeginLogicalPage(pdev) <= 0) {
    job.dwDrvFlags &= ~(DRVF_PAGE_DRAWING | extraFlags);
    return 0;
  }
  FlushPendingPathDrawing(pdev);
  job.dwDrvFlags &= ~DRVF_PAGE_DRAWING;
  job.dwDrvFlags |= DRVF_PAGE_SENT;
  EndLogicalPage(pdev, (job.dwDrvFlags & (DRVF_DROP_PAGES | DRVF_DROP_PAGE)) ? 0 : 1);
  job.dwDrvFlags &= ~extraFlags;
  return 1;
}

}  // namespace

BOOL PO_KeepsPages(const PDEV* pdev) {
  const WORD style = pdev->enviro.ps.wDocStyle;
  return style == DOCSTYLE_BOOKLET || style == DOCSTYLE_BOOKLET_SHEETS || pdev->wPrinterType != 0;
}

BOOL PO_PageFileName(const PDEV* pdev, DWORD n, LPWSTR pszName, DWORD cchName) {
  const WCHAR* folder = pdev->job.szTempFolder;
  if (!folder[0]) return FALSE;
  return SUCCEEDED(StringCchPrintfW(pszName, cchName, u"%s%lu.D68", folder, n));
}

int PO_StorePage(PDEV* pdev, HANDLE hPrinter, const GDIMETAPAGEHEAD& head, const MetaPageView& page) {
  RenderBinding& rb = pdev->job.render;
  const DWORD n = rb.dwStoredPages + 1;
  WCHAR name[TEMP_FOLDER_CCH + 16];
  if (!PO_PageFileName(pdev, n, name, TEMP_FOLDER_CCH + 16))
    return PM_FailJob(pdev, ERROR_PATH_NOT_FOUND, "the document has no temporary folder for its pages");
  HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    ShowDriverMessage(name, u"error");
    return PM_FailJob(pdev, error, "a page file cannot be created");
  }
  BOOL ok = WriteAll(file, reinterpret_cast<const BYTE*>(&head), META_PAGE_HEADER_SIZE);
  ok = ok && PM_ForEachStreamPiece(page, [file](const BYTE* p, DWORD cb) { return WriteAll(file, p, cb) != FALSE; });
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(name);
    return PM_FailJob(pdev, error, "a page file cannot be written");
  }
  rb.dwStoredPages = n;
  // A booklet of sheets sends each group of four as soon as it is complete.
  if (pdev->enviro.ps.wDocStyle == DOCSTYLE_BOOKLET_SHEETS && pdev->wPrinterType == 0 && n % 4 == 0) {
    std::vector<PagePair> sides;
    GroupSides(pdev, n, &sides);
    for (const PagePair& p : sides)
      if (!SendPair(pdev, hPrinter, p)) return 0;
  }
  return 1;
}

int PO_SendStoredPages(PDEV* pdev, HANDLE hPrinter) {
  RenderBinding& rb = pdev->job.render;
  const WORD style = pdev->enviro.ps.wDocStyle;
  const bool reverse = pdev->wPrinterType != 0;
  if (reverse) DrvDbgPrint("Drv: PM_CloseJob wPrinterType = %d\n", pdev->wPrinterType);
  std::vector<PagePair> sides;
  if (style == DOCSTYLE_BOOKLET_SHEETS) {
    DrvDbgPrint("Drv: PM_CloseJob wDocStyle == 4\n");
    // Sent group by group during the job, unless the sheets go last first: then they are all
    // here, the last group padded.
    if (!reverse) return 1;
    for (DWORD n = 4; n <= rb.dwStoredPages; n += 4) GroupSides(pdev, n, &sides);
  } else if (style == DOCSTYLE_BOOKLET) {
    if (rb.dwStoredPages == 0) return 1;
    DrvDbgPrint("Drv: PM_CloseJob wDocStyle == 3\n");
    const bool laidOut = pdev->enviro.ps.cover.wCoverOn ? CoverBookletSides(pdev, &sides) : PlainBookletSides(pdev, &sides);
    if (rb.dwJobError) return 0;
    if (!laidOut) return FailPadding(pdev);
  } else if (!reverse) {
    return 1;
  } else if (style == DOCSTYLE_DUPLEX_LONG || style == DOCSTYLE_DUPLEX_SHORT) {
    // The sheets are those the pages make in drawing order: a page takes the back of the sheet
    // before it only when that sheet's front is alone and of the same paper, which can be turned
    // over. A sheet whose front stays alone gets its blank back side of that paper.
    const DWORD n = rb.dwStoredPages;
    std::vector<PageInfo> pages(n + 1);
    for (DWORD p = 1; p <= n; ++p) {
      StoredPage head;
      if (!makePageInfoFromMetaFile(pdev, p, &head, true)) {
        ShowDriverMessage(u"makePageInfoFromMetaFile", u"error");
        return FailUnreadable(pdev);
      }
      pages[p] = head.head.pageInfo;
    }
    std::vector<PagePair> sheets;  // front, back (0: none)
    for (DWORD p = 1; p <= n;) {
      const bool paired = p < n && TakesBackOf(pages[p], pages[p + 1], ManualDuplex(pdev));
      sheets.push_back(PagePair{p, paired ? p + 1 : 0});
      p += paired ? 2 : 1;
    }
    for (const PagePair& sheet : SheetsLastFirst(sheets, 1))
      if (!SendSheet(pdev, hPrinter, sheet.first, sheet.second)) return 0;
    return 1;
  } else {
    for (DWORD n = rb.dwStoredPages; n >= 1; --n)
      if (!SendOneStoredPage(pdev, hPrinter, n)) return 0;
    return 1;
  }
  // A booklet sheet is two sides.
  if (reverse) sides = SheetsLastFirst(sides, 2);
  for (const PagePair& p : sides)
    if (!SendPair(pdev, hPrinter, p)) return 0;
  return 1;
}

void PO_PadBookletGroup(PDEV* pdev) {
  const RenderBinding& rb = pdev->job.render;
  if (pdev->enviro.ps.wDocStyle != DOCSTYLE_BOOKLET_SHEETS || rb.dwJobError) return;
  const DWORD n = rb.dwStoredPages;
  if (n % 4 && !PadTo(pdev, n + 4 - n % 4) && !rb.dwJobError) FailPadding(pdev);
}

int InsertBlankPage(PDEV* pdev) { return EmptyPage(pdev, DRVF_BLANK_PAGE); }

void ForcePage(PDEV* pdev) {
  const DWORD flags = pdev->job.dwDrvFlags;
  // Only between the application's pages of a running document.
  if (!(flags & DRVF_DOC_STARTED) || (flags & DRVF_PAGE_DRAWING) || pdev->job.bPageOpen) return;
  EmptyPage(pdev, 0);
}
