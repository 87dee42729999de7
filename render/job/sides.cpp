// Back sides and slot plans: whether a page is turned by 180 degrees for two-sided printing, which
// band the printer receives first and last, and in which ring slots a page's header and bands go,
// so that the driver, which writes slots strictly in ring order, sends them in the order the
// printer needs.
#include "sorterdc.h"

namespace {

constexpr WORD kUnplanned = 0xFFFF;

void FillSequence(SorterDC* dc, DWORD bands, bool reversed) {
  for (DWORD i = 1; i <= bands && i < dc->dwSequenceEntries; ++i)
    dc->lpbSequence[i] = static_cast<WORD>(reversed ? bands - i + 1 : i);
}

// Gives every band that the plan left without an entry (the last band of an imposed right page)
// the offsets of the page's range 1..N that no band took yet, lowest first, so that every band
// has a slot of its own inside the page's range. The spare entry after the last band repeats the
// last band's.
void CompleteSequence(SorterDC* dc, DWORD bands) {
  WORD* table = dc->lpbSequence;
  bool taken[META_MAX_BANDS + 2] = {};
  for (DWORD i = 1; i <= bands; ++i)
    if (table[i] >= 1 && table[i] <= bands && !taken[table[i]]) taken[table[i]] = true;
    else table[i] = kUnplanned;
  DWORD next = 1;
  for (DWORD i = 1; i <= bands; ++i) {
    if (table[i] != kUnplanned) continue;
    while (taken[next]) ++next;
    taken[next] = true;
    table[i] = static_cast<WORD>(next);
  }
  table[bands + 1] = bands ? table[bands] : 0;
}

// The page's rotate flag and the counters of consecutive turned pages.
void SetRotate(SorterDC* dc, bool turned) {
  if (turned) {
    dc->wRotate = 1;
    ++dc->wRotateCount[0];
    dc->wRotateCount[1] = dc->wRotateCount[0];
  } else {
    dc->wRotate = 0;
    dc->wRotateCount[0] = dc->wRotateCount[1] = 0;
  }
}

}  // namespace

BOOL IsPosterPage(const SorterDC* dc) {
  const WORD code = dc->JobInfo.PosterCode;
  return code == POSTER_2 || code == POSTER_4 || code == POSTER_9 || code == POSTER_16;
}

WORD PageBandCount(const SorterDC* dc) { return IsPosterPage(dc) ? dc->poster.wBands : dc->wBandsInPage; }

WORD SentBandHeight(const SorterDC* dc) { return IsPosterPage(dc) ? dc->poster.wBandHeight : dc->wBandHeight; }

WORD OutputPageNumber(const SorterDC* dc) {
  if (!IsPosterPage(dc)) return dc->wCurPageNo;
  return static_cast<WORD>(dc->wCurPageNo + dc->poster.nNumberShift);
}

BOOL DuplexRotateDecision(SorterDC* dc) {
  bool turned = false;
  if (DocStyle(dc) == 3 && !IsPosterPage(dc)) {
    // Booklet sheets are turned only on request, every side of the booklet alike.
    SetRotate(dc, dc->JobInfo.wBookletRotate180 != 0);
    return TRUE;
  }
  // A job whose sheets are fed by their long edge is not turned; its flag must not stay at what
  // an earlier page left.
  if (dc->JobInfo.wA5LongEdge) {
    SetRotate(dc, false);
    return TRUE;
  }
  const WORD b = dc->JobInfo.wOrientation, s = DocStyle(dc), o = dc->PageInfo.wOrientation;
  const bool even = (dc->wCurPageNo & 1) == 0;
  if (b == 1) {
    if ((s == 1 || s == 4) && o == 1) turned = even;
    else if (s == 1 && o == 2) turned = even;
    else if (s == 2 && o == 2) turned = true;
    else if (s == 4 && o == 2) turned = !even;
  } else if (b == 2) {
    if (s == 2 && o == 2) turned = even;
    else if (s == 1 && o == 1) turned = true;
    else if (s == 2 && o == 1) turned = even;
  }
  SetRotate(dc, turned);
  return TRUE;
}

BOOL DuplexPaperCheck(SorterDC* dc) {
  dc->wSavedDocStyle = dc->JobInfo.wDocStyle;
  dc->bSavedStyleFlag = dc->bStyleFlags[0];
  if (dc->bManualDuplex) return TRUE;
  if (!TwoSidedPaperCode(dc->PageInfo.wPaperCode)) {
    if (DocStyle(dc) == 3) {
      dc->bStyleFlags[0] = 0;
    } else {
      // The page takes a sheet of its own, printed on one side.
      ++dc->wCurPageNo;
      dc->JobInfo.wDocStyle = 0;
    }
  }
  return TRUE;
}

BOOL PlanPageSlots(SorterDC* dc) {
  const DWORD bands = PageBandCount(dc);
  if (bands > META_MAX_BANDS) return FALSE;
  if (dc->hSequence) {
    GlobalUnlock(dc->hSequence);
    GlobalFree(dc->hSequence);
  }
  dc->hSequence = nullptr;
  dc->lpbSequence = nullptr;
  dc->dwSequenceEntries = 0;
  // Entry 0 (the header) and one entry per band, plus one spare so that a band number one past
  // the last still reads a defined entry.
  const DWORD entries = bands + 2;
  dc->hSequence = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, entries * sizeof(WORD));
  dc->lpbSequence = dc->hSequence ? static_cast<WORD*>(GlobalLock(dc->hSequence)) : nullptr;
  if (!dc->lpbSequence) {
    if (dc->hSequence) GlobalFree(dc->hSequence);
    dc->hSequence = nullptr;
    return FALSE;
  }
  dc->dwSequenceEntries = entries;
  for (DWORD i = 0; i < entries; ++i) dc->lpbSequence[i] = kUnplanned;
  dc->lpbSequence[0] = 0;

  const LONG64 ring = RING_SLOT_COUNT;
  const LONG64 head = dc->pShareMemBlk->dwWriteIndex % RING_SLOT_COUNT;
  const LONG64 n = bands;
  const WORD style = DocStyle(dc);
  const bool even = (dc->wCurPageNo & 1) == 0;
  LONG64 start = head;
  if (IsPosterPage(dc)) {
    // A poster page goes out one tile per call, each tile's bands in the slots that follow its
    // header (the tile set-up picks the tiles of a turned page last to first).
    FillSequence(dc, bands, false);
    start = head;
  } else if (style == 1 || style == 2 || style == 4) {
    if (!even) {
      start = head;
      dc->dwBackStart = static_cast<DWORD>((head + n + 1) % ring);
      dc->dwFrontSlots = bands + 1;
    } else {
      start = dc->dwBackStart;
      dc->dwBackSlots = bands + 1;
    }
    FillSequence(dc, bands, dc->wRotate != 0);
    if (dc->bManualDuplex) start = 1;
  } else if (style == 3) {
    // A booklet sheet goes out with its right page, header and bands from the head; the left page
    // takes no slot. A turned sheet's bands lie last to first.
    start = head;
    FillSequence(dc, bands, dc->wRotate != 0);
  } else {
    start = head;
    FillSequence(dc, bands, dc->wRotate != 0);
  }
  CompleteSequence(dc, bands);
  // Starts below the ring's first slot or past its last wrap around, however far.
  dc->dwStartPosition = static_cast<DWORD>(((start % ring) + ring) % ring);
  return TRUE;
}

BOOL IsLastBandSent(const SorterDC* dc) {
  const DWORD band = dc->wCurBandNo;
  const bool last = band + 1u >= PageBandCount(dc);
  const WORD code = dc->JobInfo.PosterCode;
  if (DocStyle(dc) != 0 && !dc->bManualDuplex) {
    if (dc->wRotate) return band == 0;
    return last;
  }
  if (dc->wRotate && code != POSTER_4 && code != POSTER_9 && code != POSTER_16) return band == 0;
  return last;
}

DWORD BandPositionCode(const SorterDC* dc) {
  const DWORD band = dc->wCurBandNo;
  const bool first = band == 0;
  const bool last = band + 1u >= PageBandCount(dc);
  if (!dc->wRotate) {
    if (first) return last ? 2 : 1;
    return last ? 2 : 0;
  }
  if (first) return 2;
  return last ? 1 : 0;
}
