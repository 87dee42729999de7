// The printer job stream: the PJL job header, the KZ records of the job, of each page and of each
// band plane, and the page and band descriptors that supply the band records' values.
//
// Records are built whole in local memory and appended to the current ring slot in one piece, so
// no partial record ever reaches the ring.
#include <strsafe.h>

#include <cstring>

#include "bandend.h"
#include "sorterdc.h"

namespace {

WORD Swap16(WORD v) { return static_cast<WORD>((v >> 8) | (v << 8)); }
DWORD Swap32(DWORD v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void SwapU16At(BYTE* base, size_t offset) {
  RecordStoreU16(base + offset, Swap16(RecordLoadU16(base + offset)));
}
void SwapU32At(BYTE* base, size_t offset) {
  RecordStoreU32(base + offset, Swap32(RecordLoadU32(base + offset)));
}

void StartRecord(BYTE* record, BYTE length, BYTE code) {
  memset(record, 0, length);
  record[0] = KZ_START_BYTE;
  record[1] = length;
  record[2] = code;
}

const BYTE* JobBytes(const SorterDC* dc) { return reinterpret_cast<const BYTE*>(&dc->JobInfo); }
const BYTE* PageBytes(const SorterDC* dc) { return reinterpret_cast<const BYTE*>(&dc->PageInfo); }

bool IsMonoOutput(const SorterDC* dc) { return dc->JobInfo.CMSSettings.MonoMode != 0; }

WORD RoundUp(DWORD v, DWORD multiple) { return static_cast<WORD>((v + multiple - 1) / multiple * multiple); }

DWORD PosterDivisor(WORD code) {
  switch (code) {
    case POSTER_4: return 2;
    case POSTER_9: return 3;
    case POSTER_16: return 4;
    default: return 1;
  }
}

// Appends text to the PJL buffer as 8-bit bytes.
void PutText(BYTE* buffer, DWORD capacity, DWORD* length, const char* text) {
  const size_t n = strlen(text);
  if (*length + n > capacity) return;
  memcpy(buffer + *length, text, n);
  *length += static_cast<DWORD>(n);
}

// Appends UTF-16 code units, two bytes each, little-endian, without a terminator.
void PutUnits(BYTE* buffer, DWORD capacity, DWORD* length, const WCHAR* text, size_t count) {
  for (size_t i = 0; i < count && *length + 2 <= capacity; ++i) {
    buffer[(*length)++] = static_cast<BYTE>(text[i]);
    buffer[(*length)++] = static_cast<BYTE>(text[i] >> 8);
  }
}

// Longest computer name the header carries, and the job record's document-name field.
constexpr DWORD kOwnerMax = 100;
constexpr DWORD kDocNameField = sizeof(JobInfoBlock::szDocName);
// Room for the fixed PJL lines, the two names as UTF-16 and the three job records.
constexpr DWORD kJobHeaderCapacity = 512 + 2 * kOwnerMax + 2 * kDocNameField;

}  // namespace

BYTE KZChecksum(BYTE* record, BYTE* checksum) {
  if (!record || !checksum) return 0;
  BYTE sum = 0;
  for (BYTE* p = record; p < checksum; ++p) sum = static_cast<BYTE>(sum + *p);
  *checksum = static_cast<BYTE>(0u - sum);
  return *checksum;
}

void PjlSafeText(WCHAR* text, size_t count) {
  // A PJL value is a quoted text on one line: a quote or a line end inside it would end the value
  // or the command early, and an escape could start a universal exit. The text goes out as UTF-16
  // code units, so a unit either of whose bytes is one of those characters is replaced too.
  auto forbidden = [](unsigned b) { return b == '"' || b == '\r' || b == '\n' || b == 0x1B; };
  for (size_t i = 0; i < count; ++i) {
    const unsigned u = text[i];
    if (u == '"')
      text[i] = u'\'';
    else if (u < 0x20 || u == 0x7F)
      text[i] = u' ';
    else if (u > 0xFF && (forbidden(u & 0xFF) || forbidden(u >> 8)))
      text[i] = u'?';
  }
}

DWORD DotFactor(const SorterDC* dc) {
  switch (dc->PageInfo.wDepthCode & PAGE_DEPTH_MASK) {
    case 1: return 2;
    case 4: return 4;
    default: return 1;
  }
}

DWORD CurrentBandLines(const SorterDC* dc) {
  const DWORD h = dc->wBandHeight, b = dc->wCurBandNo, H = dc->PageInfo.wPageHeight;
  if (static_cast<ULONG64>(b + 1) * h > H) return H > b * h ? H - b * h : 0;
  return h;
}

BOOL SendJobHeader(SorterDC* dc, const PageInfo* pageInfo) {
  DbgLogView(dc, 0, "Rdr: SendJobHeader enter\n");
  if (pageInfo) dc->wJobBitDepth = pageInfo->wDepthCode;

  // KZ_JOBSTART, KZ_JOB_OPTION1, KZ_JOB_OPTION2.
  BYTE records[KZ_JOBSTART_LEN + 2 * KZ_JOB_OPTION_LEN];
  BYTE* start = records;
  StartRecord(start, KZ_JOBSTART_LEN, KZ_JOBSTART);
  const WORD style = DocStyle(dc);
  BYTE flags = 0;
  if (style == 1 || style == 2) flags = 0x20;
  if (style == 3) flags = 0x28;
  if (dc->JobInfo.lDuplex > 1) flags = static_cast<BYTE>((flags & ~0x60) | 0x20);
  start[3] = flags;
  RecordStoreU32(start + 4, GetTickCount());
  start[8] = 1;
  KZChecksum(start, start + KZ_JOBSTART_LEN - 1);
  BYTE* option1 = start + KZ_JOBSTART_LEN;
  StartRecord(option1, KZ_JOB_OPTION_LEN, KZ_JOB_OPTION1);
  option1[3] = dc->JobInfo.bDensity;
  KZChecksum(option1, option1 + KZ_JOB_OPTION_LEN - 1);
  BYTE* option2 = option1 + KZ_JOB_OPTION_LEN;
  StartRecord(option2, KZ_JOB_OPTION_LEN, KZ_JOB_OPTION2);
  option2[3] = dc->JobInfo.bTonerSaving;
  KZChecksum(option2, option2 + KZ_JOB_OPTION_LEN - 1);

  // The PJL job header.
  BYTE pjl[kJobHeaderCapacity];
  DWORD length = 0;
  PutText(pjl, sizeof pjl, &length, "\033%-12345X@PJL\r\n");
  PutText(pjl, sizeof pjl, &length, "@PJL LANGUAGEVERSION=1.0\r\n");
  SYSTEMTIME now;
  GetLocalTime(&now);
  CHAR line[64];
  StringCchPrintfA(line, sizeof line, "@PJL JOBTIME=%02d:%02d:%02d:%02d:%04d\r\n", now.wMinute, now.wHour, now.wDay,
                   now.wMonth, now.wYear);
  PutText(pjl, sizeof pjl, &length, line);

  WCHAR owner[kOwnerMax + 1] = {};
  DWORD ownerLength = ARRAYSIZE(owner);
  if (!GetComputerNameW(owner, &ownerLength)) ownerLength = 0;
  if (ownerLength > kOwnerMax) ownerLength = kOwnerMax;
  PjlSafeText(owner, ownerLength);
  PutText(pjl, sizeof pjl, &length, "@PJL JOBOWNER=\"");
  PutUnits(pjl, sizeof pjl, &length, owner, ownerLength);
  PutText(pjl, sizeof pjl, &length, "\"\r\n");

  // The document name is 8-bit text inside its field; it is read only within the field.
  WCHAR name[kDocNameField + 1] = {};
  const int nameBytes = static_cast<int>(strnlen(dc->JobInfo.szDocName, kDocNameField));
  int nameLength = nameBytes ? MultiByteToWideChar(CP_ACP, 0, dc->JobInfo.szDocName, nameBytes, name, kDocNameField)
                             : 0;
  if (nameLength < 0) nameLength = 0;
  PjlSafeText(name, static_cast<size_t>(nameLength));
  PutText(pjl, sizeof pjl, &length, "@PJL JOBNAME=\"");
  PutUnits(pjl, sizeof pjl, &length, name, static_cast<size_t>(nameLength));
  PutText(pjl, sizeof pjl, &length, "\"\r\n");
  PutText(pjl, sizeof pjl, &length, "@PJL ENTER LANGUAGE=KZ\r\n");
  memcpy(pjl + length, records, sizeof records);
  length += sizeof records;

  dc->dwHeaderChk = RING_KIND_JOB_HEADER;
  dc->dwAllocSize = length;
  dc->dwAllocResult = AllocateShareMEM(dc);
  if (!dc->dwAllocResult) {
    dc->dwAllocSize = 0;
    return FALSE;
  }
  DbgLogView(dc, 0, "Rdr: SendJobHeader send new format GDI job header\n");
  const BOOL ok = FillOutData(dc, 5, pjl, length) && FillShareMemBlock(dc);
  dc->dwAllocSize = 0;
  if (!ok) dc->dwAllocResult = FALSE;
  DbgLogView(dc, 0, "Rdr: SendJobHeader leave\n");
  return ok;
}

void MakeKZPageHeader(const SorterDC* dc, BYTE header[KZ_PAGE_HEADER_BYTES]) {
  const BYTE* job = JobBytes(dc);
  const BYTE* page = PageBytes(dc);
  const PageInfo& info = dc->PageInfo;
  const WORD style = DocStyle(dc);

  BYTE* ps = header;
  StartRecord(ps, KZ_PAGESTART_LEN, KZ_PAGESTART);
  const bool cover = style == 3 && job[3222] == 1 && (dc->wCurPageNo == 1 || dc->wCurPageNo == 3);
  ps[3] = page[138];
  ps[4] = cover ? job[3220] : page[160];
  ps[5] = info.wResolutionOpt == 1 ? 120 : 60;
  ps[6] = 60;
  ps[7] = static_cast<BYTE>((cover ? job[3218] : page[148]) & 0x0F);
  ps[8] = static_cast<BYTE>(PageBandCount(dc));
  RecordStoreU16(ps + 9, (dc->bCollateCopy || dc->bRotateCollate) ? 1 : dc->JobInfo.wCopies);
  RecordStoreU16(ps + 11, RoundUp(info.awLeftMargin[0], 8));
  RecordStoreU16(ps + 13, info.awLeftMargin[1]);
  RecordStoreU16(ps + 15, OutputPageNumber(dc));
  KZChecksum(ps, ps + KZ_PAGESTART_LEN - 1);

  BYTE* paper = ps + KZ_PAGESTART_LEN;
  StartRecord(paper, KZ_PAPER_LEN, KZ_PAPER);
  // A booklet side is the paper turned across (the sheet size says so) with its two pages side by
  // side: its printable width is both pages'.
  const bool sheet = style == 3 && dc->booklet.dwSheetDots != 0;
  RecordStoreU16(paper + 3, info.wSheetWidth);
  RecordStoreU16(paper + 5, info.wSheetHeight);
  RecordStoreU16(paper + 7, sheet ? static_cast<WORD>(2 * info.wPageWidth) : info.wPageWidth);
  RecordStoreU16(paper + 9, info.wPageHeight);
  KZChecksum(paper, paper + KZ_PAPER_LEN - 1);

  BYTE* raster = paper + KZ_PAPER_LEN;
  StartRecord(raster, KZ_RASTERFORMAT_LEN, KZ_RASTERFORMAT);
  raster[3] = IsMonoOutput(dc) ? 0 : 3;
  // Compressed as the bands are written: poster tiles are always JBIG coded; otherwise the
  // raw-output debug mode sends the bands uncoded.
  const bool compressed = BandCompressMode(dc) != 0 || IsPosterPage(dc);
  raster[4] = static_cast<BYTE>(0x04 | (dc->JobInfo.CMSSettings.CMSBitMode & 3) | (compressed ? 0x20 : 0));
  const DWORD k = PosterDivisor(dc->JobInfo.PosterCode);
  // A booklet sheet holds two pages side by side.
  RecordStoreU16(raster + 5, sheet ? static_cast<WORD>(dc->booklet.dwSheetDots) : RoundUp(info.wPageWidth / k, 32));
  DWORD height = info.wPageHeight;
  if (k > 1) height = info.wPageHeight / k;
  RecordStoreU16(raster + 7, static_cast<WORD>(height));
  KZChecksum(raster, raster + KZ_RASTERFORMAT_LEN - 1);

}

void sendKZPageHeader(SorterDC* dc) {
  DbgLogView(dc, 0, "Rdr: sendKZPageHeader enter\n\t\t wCurPageNo %d, wCurBandNo %d\n\t\t dwHeaderChk is  %d\n",
             dc->wCurPageNo, dc->wCurBandNo, dc->dwHeaderChk);
  if (dc->wCurBandNo != 0) {
    DbgLogView(dc, 0, "Rdr: sendKZPageHeader leave due to curband is %d", dc->wCurBandNo);
    return;
  }
  BYTE header[KZ_PAGE_HEADER_BYTES];
  MakeKZPageHeader(dc, header);
  const BYTE* ps = header;
  const BYTE* paper = ps + KZ_PAGESTART_LEN;
  const BYTE* raster = paper + KZ_PAPER_LEN;
  dc->dwHeaderChk = RING_KIND_PAGE_HEADER;
  dc->dwAllocSize = KZ_PAGE_HEADER_BYTES;
  dc->dwAllocResult = AllocateShareMEM(dc);
  if (!dc->dwAllocResult) {
    DbgLogView(dc, 3, "Rdr: sendKZPageHeader leave 1 due to insufficient memory\n");
    dc->dwAllocSize = 0;
    return;
  }
  const BOOL ok = FillOutData(dc, 5, ps, KZ_PAGESTART_LEN) && FillOutData(dc, 5, paper, KZ_PAPER_LEN) &&
                  FillOutData(dc, 5, raster, KZ_RASTERFORMAT_LEN) && FillShareMemBlock(dc);
  dc->dwAllocSize = 0;
  if (!ok) {
    dc->dwAllocResult = FALSE;
    return;
  }
  ++dc->dwPageHeaderCount;
  DbgLogView(dc, 0, "Rdr: sendKZPageHeader leave\n");
}

DWORD BandStartLine(const SorterDC* dc) {
  const DWORD b = dc->wCurBandNo, h = dc->wBandHeight, n = dc->wBandsInPage, H = dc->PageInfo.wPageHeight;
  const DWORD descending = (b + 1 < n && (b + 1) * h < H) ? H - (b + 1) * h : 0;
  // A poster tile's bands lie one after another from the top of the tile as it is sent (turned
  // already on a turned page).
  if (IsPosterPage(dc)) return b * SentBandHeight(dc);
  if (dc->wRotate) return descending;
  return b * h;
}

void initKZBandHeader(SorterDC* dc, BYTE* record) {
  if (!dc || !record) {
    DbgLogView(dc, 0, "Rdr: initKZBandHeader paramter is invalid !!@@__@@!!\n");
    return;
  }
  StartRecord(record, KZ_BAND_LEN, KZ_BAND);
  const DWORD startLine = BandStartLine(dc);
  const GDIBANDHEAD* first = dc->lpBandHead[0];
  // The first descriptor is already in the printer's byte order; the record carries its width
  // and line count as plain little-endian numbers.
  const WORD width = first ? Swap16(first->wWidth) : 0;
  const WORD lines = first ? Swap16(first->wLines) : 0;
  RecordStoreU32(record + KZB_WIDTH, width);
  RecordStoreU32(record + KZB_LINES, lines);
  RecordStoreU32(record + KZB_LINES2, lines);
  DbgLogView(dc, 0, "Rdr: initKZBandHeader start:%d, w 0x%08X, h 0x%08X, MultiBit[0](0x%04X, 0x%04X)\n", startLine,
             RecordLoadU32(record + KZB_WIDTH), RecordLoadU32(record + KZB_LINES), first ? first->wWidth : 0,
             first ? first->wLines : 0);
  record[5] = 1;
  record[21] = 3;
  record[22] = 0x58;
  RecordStoreU32(record + KZB_START_LINE, startLine);
  RecordStoreU32(record + KZB_PLANE, KZ_PLANE_K);
  KZChecksum(record, record + KZ_BAND_LEN - 1);
}

BOOL sendKZBandHeader(SorterDC* dc, DWORD plane, DWORD bytes) {
  if (!dc) {
    DbgLogView(dc, 0, "Rdr: sendKZBandHeader leave paramter is invalid !!@@__@@!!\n");
    return FALSE;
  }
  DbgLogView(dc, 0, "Rdr: sendKZBandHeader enter, plane %d bytes %d, in band %d of %d on %s page %d\n", plane, bytes,
             dc->wCurBandNo, dc->wBandsInPage, IsMonoOutput(dc) ? "mono" : "color", dc->wCurPageNo);
  BYTE record[KZ_BAND_LEN];
  initKZBandHeader(dc, record);
  // An empty plane is sent in its JBIG form (two bytes) when bands are JBIG-coded; with the other
  // coders the record says 0 so that its byte count always matches the data that follows.
  const bool emptyJbig = bytes == 0 && dc->cfg.dwCompressMode == 2;
  const DWORD count = emptyJbig ? sizeof kEmptyJbigPlane : bytes;
  RecordStoreU32(record + KZB_BYTES, count);
  RecordStoreU32(record + KZB_BYTES2, count);
  RecordStoreU32(record + KZB_PLANE, plane);
  KZChecksum(record, record + KZ_BAND_LEN - 1);
  BOOL ok = FillOutData(dc, 5, record, KZ_BAND_LEN);
  if (ok && emptyJbig) {
    DbgLogView(dc, 0, "Rdr: sendKZBandHeader empty band\n");
    ok = FillOutData(dc, 5, kEmptyJbigPlane, sizeof kEmptyJbigPlane);
  }
  DbgLogView(dc, 0, "Rdr: sendKZBandHeader leave\n");
  return ok;
}

void SendBandHeader(SorterDC* dc, DWORD c, DWORD m, DWORD y, DWORD k) {
  DbgLogView(dc, 3, "Rdr: SendBandHeader enter, c %d, m %d, y %d, k %d\n", c, m, y, k);
  if (!dc) return;
  const DWORD factor = DotFactor(dc);
  const bool poster = IsPosterPage(dc);
  WORD width = dc->wBandWidth;
  if (DocStyle(dc) == 3 && dc->booklet.dwSheetDots) width = static_cast<WORD>(dc->booklet.dwSheetDots);
  DWORD lines = CurrentBandLines(dc);
  DWORD position = BandPositionCode(dc);
  bool lastBand = dc->wCurBandNo + 1u >= dc->wBandsInPage;
  if (poster) {
    width = dc->poster.wWidth128;
    lines = dc->poster.wBandLines;
    position = dc->poster.wBandMark;
    if (!IsMonoOutput(dc) && y == 0) position = 0;
    lastBand = dc->poster.wBandMark == 2;
  }
  BYTE blank = 0;
  if (lastBand) {
    blank = dc->bPageBlank;
    dc->bPageBlank = 1;
  }

  const DWORD sub = SentBandHeight(dc) / factor ? SentBandHeight(dc) / factor : 1;
  DWORD count = lines / sub + (lines % sub ? 1 : 0);
  if (count == 0) count = 1;
  if (count > 4) count = 4;
  for (DWORD i = 0; i < count; ++i) {
    GDIBANDHEAD* d = dc->lpBandHead[i];
    if (!d) continue;
    memset(d, 0, sizeof *d);
    memcpy(d->tag, "GDIB", 4);
    d->dwBytesK = k;
    d->dwBytesY = y;
    d->dwBytesM = m;
    d->dwBytesC = c;
    d->wWidth = width;
    const DWORD before = i * sub;
    d->wLines = static_cast<WORD>(lines - before < sub ? lines - before : sub);
    d->bPageBlank = blank;
    if (i == 0 && position == 1) d->dwPosition = 1;
    if (i == count - 1 && position == 2) d->dwPosition = 2;
  }
  if (dc->lpBandHead[0]) SwapHeaderFields(dc->lpBandHead[0], SWAP_BAND_HEAD);
}

int SwapHeaderFields(void* descriptor, int kind) {
  if (!descriptor) return 0;
  BYTE* p = static_cast<BYTE*>(descriptor);
  if (kind == SWAP_PAGE_HEAD) {
    for (size_t offset : {4, 36, 40, 44, 48, 56, 60}) SwapU32At(p, offset);
    for (size_t offset = 12; offset <= 30; offset += 2) SwapU16At(p, offset);
    for (size_t offset : {34, 52, 54}) SwapU16At(p, offset);
    return 1;
  }
  if (kind == SWAP_BAND_HEAD) {
    for (size_t offset : {4, 8, 12, 16, 20}) SwapU32At(p, offset);
    for (size_t offset : {24, 26, 28}) SwapU16At(p, offset);
    return 1;
  }
  return 0;
}
