// The render library's side of the output ring: taking a slot and a data block for it, appending
// bytes, publishing the slot with its kind, appending the page end to the page's last band slot,
// checking that a page's slots are free, and freeing the blocks of the slots that the driver has
// written.
#include <cstring>

#include "sorterdc.h"

namespace {

// Takes a 64-bit value so that a page start plus an offset past the ring's end can be passed as it
// is; the result is an index from 0 to RING_SLOT_COUNT - 1.
DWORD Wrap(ULONG64 position) { return static_cast<DWORD>(position % RING_SLOT_COUNT); }

BandSlot& Slot(SorterDC* dc, DWORD position) { return dc->pShareMemBlk->BANDBlockData[position]; }

// Frees the library's block of one position and clears the three parallel entries. It leaves the
// ring slot alone, so a caller that frees a published block must also clear the slot's pData. With
// no block held it only clears the entries.
void ReleaseBlock(SorterDC* dc, DWORD position) {
  if (dc->hBlock[position]) {
    GlobalUnlock(dc->hBlock[position]);
    GlobalFree(dc->hBlock[position]);
  }
  dc->hBlock[position] = nullptr;
  dc->lpBlock[position] = nullptr;
  dc->dwBlockCapacity[position] = 0;
}

// Offset of a band's slot from the page's first slot. Offset 0 belongs to the page header, so band
// 2 without a table entry gets offset 3. A missing table, an index past its end or an entry of
// 0xFFFF falls back to this plain order.
DWORD SequenceOffset(const SorterDC* dc, DWORD band) {
  const DWORD entry = band + 1;
  if (!dc->lpbSequence || entry >= dc->dwSequenceEntries || dc->lpbSequence[entry] == 0xFFFF) return entry;
  return dc->lpbSequence[entry];
}

}  // namespace

// Derives the slot from the job state on every call and stores nothing. AllocateShareMEM,
// FillOutData and FillShareMemBlock therefore work on the same slot only while dwHeaderChk,
// wCurBandNo, the page start and the write index stay unchanged between them. Job headers and
// unrotated poster pages follow the write index; the other cases count from the page's start
// position.
DWORD CurrentSlot(const SorterDC* dc) {
  const ULONG64 writeIndex = dc->pShareMemBlk->dwWriteIndex;
  ULONG64 position;
  if (dc->dwBlankPage) {
    // A blank page is decided first, so here any kind other than a page header, a job header
    // included, is placed by its band number.
    position = dc->dwHeaderChk == RING_KIND_PAGE_HEADER ? dc->dwStartPosition
                                                        : dc->dwStartPosition + SequenceOffset(dc, dc->wCurBandNo);
  } else if (dc->dwHeaderChk == RING_KIND_JOB_HEADER) {
    position = writeIndex;
  } else if (dc->dwHeaderChk == RING_KIND_PAGE_HEADER) {
    position = dc->dwStartPosition;
  } else if (IsPosterPage(dc) && !dc->wRotate) {
    position = writeIndex;
  } else {
    position = dc->dwStartPosition + SequenceOffset(dc, dc->wCurBandNo);
  }
  return Wrap(position);
}

// Gives the current slot a fresh zeroed block of dwAllocSize plus wBandWidth bytes and rewinds the
// fill count. The caller sets dwAllocSize and the state that CurrentSlot reads before the call. On
// FALSE nothing has been published.
BOOL AllocateShareMEM(SorterDC* dc) {
  // Summed in 64 bits so that the size limit further down tests the true total and not a wrapped
  // one.
  const ULONG64 size = static_cast<ULONG64>(dc->dwAllocSize) + dc->wBandWidth;
  const DWORD position = CurrentSlot(dc);
  if (dc->dwHeaderChk == RING_KIND_PAGE_HEADER)
    DbgLogView(dc, 0,
               dc->dwBlankPage ? "Rdr: AllocateShareMEM, blank page, dwHeaderChk == 2, dwStartPosition %d\n"
                               : "Rdr: AllocateShareMEM, dwHeaderChk == 2, dwStartPosition %d\n",
               dc->dwStartPosition);
  DbgLogView(dc, 0, "Rdr: current thread is  %d, and curBandNo is %d, and curFillBand is %d\n", GetCurrentThreadId(),
             dc->wCurBandNo, position);

  // Only the driver frees a slot, and only between its calls into this library: a slot still in
  // use now stays in use for the rest of this call. The wait is therefore bounded, and the call
  // then fails so that the driver drains the ring and sends the packet again.
  const DWORD waitStart = GetTickCount();
  while (Slot(dc, position).dwFlag != 0) {
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0
    // to 0x10 gives 32 ms.
    if (GetTickCount() - waitStart >= RING_WAIT_LIMIT_MS) {
      DbgOut("Rdr: AllocateShareMEM slot %d is still in use after %d ms, the call gives up\n", position,
             RING_WAIT_LIMIT_MS);
      return FALSE;
    }
    DbgLogView(dc, 3, "Rdr: AllocateShareMEM wait 100msec\n");
    Sleep(RING_WAIT_STEP_MS);
  }
  // A free slot can still own a block that was never published; it has to go before its handle is
  // overwritten. If the allocation then fails, lpBlock stays null and FillOutData refuses the
  // slot.
  ReleaseBlock(dc, position);
  DbgLogView(dc, 0, "Rdr: AllocateShareMEM bWriteBand %d, size %d\n", position, static_cast<DWORD>(size));
  if (size > 0x7FFFFFFF) return FALSE;

  for (int attempt = 0; attempt < 2; ++attempt) {
    // A movable block of zero bytes has no memory to lock, so an empty request asks for one byte.
    // The recorded capacity remains 0.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size ? size : 1));
    BYTE* data = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (data) {
      memset(data, 0, static_cast<size_t>(size));
      dc->hBlock[position] = block;
      dc->lpBlock[position] = data;
      dc->dwBlockCapacity[position] = static_cast<DWORD>(size);
      dc->dwCurFillSize = 0;
      DbgLogFile(dc, 2, "Allocate Share Mem Success");
      DbgLogView(dc, 0, "Rdr: AllocateShareMEM exit\n");
      return TRUE;
    }
    if (block) GlobalFree(block);
    if (attempt == 0) DbgLogView(dc, 3, "Allocate Share Mem fail and try again\n");
  }
  DbgLogView(dc, 0, "Rdr: AllocateShareMEM exit. Allocate Share Mem Fail2\n");
  return FALSE;
}

// Appends at dwCurFillSize in the current slot's block; the ring slot learns of the bytes only
// when FillShareMemBlock publishes it. A piece that does not fit is refused whole and marks the
// page as failed. The pattern argument is only logged.
BOOL FillOutData(SorterDC* dc, int pattern, const void* data, DWORD length) {
  DbgLogView(dc, 0, "Rdr: FillOutData enter, dwPage %d\n\t\tPAGEMODE %d, pattern %d, len %d\n", dc->wCurPageNo,
             dc->cfg.dwPageMode, pattern, length);
  if (dc->cfg.dwCaptureFile) CaptureOutput(dc, static_cast<const BYTE*>(data), length);
  DbgLogView(dc, 3, "Rdr: FillOutData match BAND MODE ^^__^^\n");
  const DWORD position = CurrentSlot(dc);
  if (dc->dwHeaderChk == RING_KIND_PAGE_HEADER)
    DbgLogView(dc, dc->dwBlankPage ? 3 : 0,
               dc->dwBlankPage ? "Rdr: FillOutData, blank page, dwHeaderChk == 2, dwStartPosition %d\n"
                               : "Rdr: FillOutData, dwHeaderChk == 2, dwStartPosition %d\n",
               dc->dwStartPosition);
  DbgLogView(dc, 3, "Rdr: FillOutData dwCurWrite is %d, dwCurFillSize is %d\n", position, dc->dwCurFillSize);

  BYTE* block = dc->lpBlock[position];
  // A writer never appends more than the slot's block holds: the block was sized for what the
  // writer announced, plus room for the page end.
  if (!block || static_cast<ULONG64>(dc->dwCurFillSize) + length > dc->dwBlockCapacity[position]) {
    DbgOut("Rdr: FillOutData: %d bytes do not fit slot %d (%d of %d bytes used)\n", length, position,
           dc->dwCurFillSize, dc->dwBlockCapacity[position]);
    dc->dwPageFailed = 1;
    return FALSE;
  }
  if (length) memcpy(block + dc->dwCurFillSize, data, length);
  dc->dwCurFillSize += length;
  DbgLogView(dc, 3, "Rdr: FillOutData after write %d, dwCurFillSize is %d\n", length, dc->dwCurFillSize);
  DbgLogView(dc, 3, "Rdr: FillOutData leave\n");
  DbgLogFile(dc, 2, "FillOutData Final Success");
  return TRUE;
}

// Publishes the current slot with the bytes collected so far and moves the write index on by one,
// even where CurrentSlot chose the slot from the page start.
BOOL FillShareMemBlock(SorterDC* dc) {
  const DWORD position = CurrentSlot(dc);
  if (dc->dwHeaderChk == RING_KIND_PAGE_HEADER)
    DbgLogView(dc, 3,
               dc->dwBlankPage ? "Rdr: FillShareMemBlock, blank page, dwHeaderChk == 2, dwStartPosition %d\n"
                               : "Rdr: FillShareMemBlock, dwHeaderChk == 2, dwStartPosition %d\n",
               dc->dwStartPosition);
  BandSlot& slot = Slot(dc, position);
  DWORD kind = dc->dwHeaderChk;
  // Kind 0 leaves the slot counted as free, although its size and address are filled in and the
  // write index still advances.
  if (kind == RING_KIND_JOB_HEADER && dc->bManualDuplex) kind = 0;
  if (kind == RING_KIND_BAND) {
    // Decides whether this band closes its page. Under style 3 only even page numbers do: the last
    // band of page 4 becomes RING_KIND_LAST_BAND, that of page 3 stays an ordinary band.
    const WORD style = DocStyle(dc);
    if (IsPosterPage(dc)) {
      if (dc->bPosterLastBand) kind = RING_KIND_LAST_BAND;
      // The mark counts for one publish only; left set, it would also close the next tile at its
      // first band.
      dc->bPosterLastBand = 0;
    } else if (IsLastBandSent(dc) &&
               (style == 0 || style == 1 || style == 2 || style == 4 || (style == 3 && (dc->wCurPageNo & 1) == 0))) {
      kind = RING_KIND_LAST_BAND;
    }
  }
  // Size and address are stored before dwFlag, because a nonzero flag is what marks the slot as in
  // use.
  slot.dwSize = dc->dwCurFillSize;
  slot.pData = dc->lpBlock[position];
  slot.dwFlag = kind;
  dc->pShareMemBlk->dwWriteIndex = RingNext(dc->pShareMemBlk->dwWriteIndex % RING_SLOT_COUNT);
  DbgLogFile(dc, 0, "Fill Share Memory Block Success %d\n", position);
  return TRUE;
}

// Reopens the band slot published last, appends the page end to its block and publishes it again.
// The band number and the write index are moved back for this, so that CurrentSlot finds that
// slot, and both hold their entry values again on return, the index reduced to the ring. A slot
// that cannot take the bytes marks the page as failed.
BOOL SendPageEnd(SorterDC* dc, DWORD* result) {
  ShareMemBlk* ring = dc->pShareMemBlk;
  const WORD entryBand = dc->wCurBandNo;
  // One step back from slot 0 has to land on RING_SLOT_COUNT - 1.
  ring->dwWriteIndex = ring->dwWriteIndex % RING_SLOT_COUNT == 0 ? RING_SLOT_COUNT - 1 : ring->dwWriteIndex - 1;
  DWORD target = ring->dwWriteIndex;
  dc->dwHeaderChk = RING_KIND_BAND;
  const bool poster = IsPosterPage(dc);
  if (dc->wRotate) {
    if (poster) {
      dc->wCurBandNo = static_cast<WORD>(dc->poster.wBands ? dc->poster.wBands - 1 : 0);
      // For a rotated poster page the slot comes from the tile's highest band number, not from the
      // write index.
      target = CurrentSlot(dc);
    } else {
      dc->wCurBandNo = static_cast<WORD>(dc->wCurBandNo - PageBandCount(dc));
    }
  } else {
    dc->wCurBandNo = static_cast<WORD>(dc->wCurBandNo - 1);
  }

  // The state must lead back to the target slot, its block must still be held, and its kind must
  // be nonzero, which means it was published.
  BOOL ok = CurrentSlot(dc) == target && dc->lpBlock[target] && (ring->BANDBlockData[target].dwFlag & RING_KIND_MASK);
  const DWORD previousKind = ring->BANDBlockData[target].dwFlag & RING_KIND_MASK;
  if (ok) {
    static constexpr BYTE kPageEnd[KZ_PAGE_END_BYTES] = {KZ_START_BYTE, KZ_PAGEEND_LEN,   KZ_PAGEEND, 0, 0, 0xD2,
                                                         KZ_START_BYTE, KZ_PAGECLOSE_LEN, KZ_PAGECLOSE, 0xD9};
    // Appending resumes after the band's own bytes; a count left from elsewhere would overwrite
    // them or leave a gap.
    dc->dwCurFillSize = ring->BANDBlockData[target].dwSize;
    dc->dwAllocSize = KZ_PAGE_END_BYTES;
    ok = FillOutData(dc, 1, kPageEnd, KZ_PAGEEND_LEN) &&
         FillOutData(dc, 1, kPageEnd + KZ_PAGEEND_LEN, KZ_PAGECLOSE_LEN);
  }
  if (ok) {
    FillShareMemBlock(dc);
    // The slot keeps the kind it was published with (the last band of the page or tile).
    if (previousKind == RING_KIND_LAST_BAND)
      ring->BANDBlockData[target].dwFlag = (ring->BANDBlockData[target].dwFlag & ~RING_KIND_MASK) | previousKind;
  } else {
    // Undoes the step back. On success FillShareMemBlock has already done so by advancing the
    // index.
    ring->dwWriteIndex = RingNext(ring->dwWriteIndex);
    DbgOut("Rdr: SendPageEnd: the last band slot %d of page %d cannot take the page end\n", target, dc->wCurPageNo);
    dc->dwPageFailed = 1;
  }
  dc->dwAllocSize = 0;
  dc->wCurBandNo = dc->wRotate ? entryBand : static_cast<WORD>(dc->wCurBandNo + 1);
  if (result) *result = target;
  return ok;
}

// Tests the page's header slot and band slots without waiting: a page of 8 bands needs nine free
// slots. The first slot in use gives FALSE.
BOOL CheckShareMemBlock(SorterDC* dc) {
  DbgLogFile(dc, 0, "Check Share Mem Block Begin, curent StartBlkNo = %d,\tpSorterDC->wCurPageStartBlkNo",
             dc->wCurPageStartBlkNo);
  DWORD n = PageBandCount(dc);
  n += 1;
  DWORD position = dc->wCurPageStartBlkNo % RING_SLOT_COUNT;
  // The second bound ends the walk after one lap, when a page has more bands than the ring has
  // slots.
  for (DWORD i = 0; i < n && i < RING_SLOT_COUNT; ++i, position = RingNext(position)) {
    if (Slot(dc, position).dwFlag != 0) {
      DbgLogFile(dc, 2, "Check Share Mem Block Sleep, %d", position);
      DbgLogFile(dc, 0, "Check Share Mem Block Sleep, %d", position);
      return FALSE;
    }
  }
  DbgLogFile(dc, 0, "Check Share Mem Block End");
  return TRUE;
}

// Walks on from dwCurrentFree and stops at the first slot without RING_FLAG_WRITTEN, so slots are
// released strictly in ring order and a written slot behind an unwritten one waits for a later
// call. Clearing dwFlag is what lets AllocateShareMEM take the slot again.
void SorterFreeMemBlock(HGLOBAL job) {
  SorterDC* dc = LockJob(job);
  if (!dc) return;
  DbgLogView(dc, 0, "Rdr: Sorter_FreeMemBlock Enter\n");
  DbgLogFile(dc, 0, "Enter Free Memory\n");
  if (dc->pShareMemBlk) {
    DWORD position = dc->dwCurrentFree % RING_SLOT_COUNT;
    for (DWORD walked = 0; walked < RING_SLOT_COUNT; ++walked) {
      BandSlot& slot = Slot(dc, position);
      DbgLogFile(dc, 0, "Band Free : Sharememory dwFlag = 0x%x\n", slot.dwFlag);
      DbgLogFile(dc, 0, "Band Free : dwCurrentFree Pos =  %d\n", position);
      DbgLogFile(dc, 0, "Band Free : pSorterDC->bCollateFlag =  %d\n", dc->bCollateFlag);
      if (!(slot.dwFlag & RING_FLAG_WRITTEN)) {
        DbgLogView(dc, 0, "Return 002,PCM do not set data, 31bit is 0");
        break;
      }
      // A written slot without a block is still cleared and passed, so it cannot hold up the slots
      // behind it.
      if (!dc->lpBlock[position]) {
        DbgLogView(dc, 0, "Return 001, share memory is NULL");
      } else {
        ReleaseBlock(dc, position);
        DbgLogFile(dc, 0, "Band Free : free %d =  \n", position);
      }
      slot.dwFlag = 0;
      slot.dwSize = 0;
      slot.pData = nullptr;
      position = RingNext(position);
    }
    dc->dwCurrentFree = position;
  }
  UnlockJob(job);
}

// Frees every block still held, whatever its slot's flag says, so nobody may be reading the data
// any more. It copes with a ring that is already gone.
void FreeAllSlots(SorterDC* dc) {
  for (DWORD position = 0; position < RING_SLOT_COUNT; ++position) {
    if (!dc->hBlock[position]) continue;
    // The ring must not keep an address of a block that is gone.
    if (dc->pShareMemBlk && Slot(dc, position).pData == dc->lpBlock[position]) {
      Slot(dc, position).dwFlag = 0;
      Slot(dc, position).dwSize = 0;
      Slot(dc, position).pData = nullptr;
    }
    ReleaseBlock(dc, position);
  }
}

// Takes back what a page has put into the ring and restores the write index the caller saved at
// the page's start. Slots already flagged as written are left for SorterFreeMemBlock.
void WithdrawPageSlots(SorterDC* dc, DWORD writeIndexAtStart) {
  auto withdraw = [dc](DWORD position) {
    BandSlot& slot = Slot(dc, position);
    if (slot.dwFlag & RING_FLAG_WRITTEN) return;
    if (slot.pData && slot.pData == dc->lpBlock[position]) {
      slot.dwFlag = 0;
      slot.dwSize = 0;
      slot.pData = nullptr;
    }
    // Reached both for slots cleared just above and for blocks allocated but never published. If
    // the slot holds some other address, the block is kept.
    if (!slot.pData) ReleaseBlock(dc, position);
  };
  // Every slot of the page lies in the plan's range, which was free when the page started.
  const DWORD bands = PageBandCount(dc);
  // The bound is inclusive because the header slot precedes the bands: start 5 with 8 bands covers
  // positions 5 to 13, wrapped to the ring.
  for (DWORD i = 0; i <= bands; ++i) withdraw(Wrap(static_cast<ULONG64>(dc->dwStartPosition) + i));
  dc->pShareMemBlk->dwWriteIndex = writeIndexAtStart % RING_SLOT_COUNT;
}

// Gives the caller a zeroed block to fill directly, to be followed by PublishSlot. Unlike
// AllocateShareMEM it takes an explicit position, does not wait for a slot in use and leaves
// dwCurFillSize alone. On nullptr nothing was allocated.
BYTE* TakeSlotBlock(SorterDC* dc, DWORD position, DWORD size) {
  position %= RING_SLOT_COUNT;
  if (Slot(dc, position).dwFlag != 0) return nullptr;
  ReleaseBlock(dc, position);
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size ? size : 1);
  if (!block) block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
  // GlobalLock also accepts a fixed block and returns its address, so ReleaseBlock can treat both
  // kinds alike.
  BYTE* data = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  if (!data) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  dc->hBlock[position] = block;
  dc->lpBlock[position] = data;
  dc->dwBlockCapacity[position] = size;
  return data;
}

// Publishes an explicit position without moving the write index, which stays the caller's task.
// The size is stored unchecked and must not exceed what TakeSlotBlock was asked for.
void PublishSlot(SorterDC* dc, DWORD position, DWORD kind, DWORD size) {
  position %= RING_SLOT_COUNT;
  BandSlot& slot = Slot(dc, position);
  slot.dwSize = size;
  slot.pData = dc->lpBlock[position];
  slot.dwFlag = kind;
}

// Empties a slot whatever its flag. The ring drops the address before the block behind it is
// freed.
void ClearSlot(SorterDC* dc, DWORD position) {
  position %= RING_SLOT_COUNT;
  BandSlot& slot = Slot(dc, position);
  slot.dwFlag = 0;
  slot.dwSize = 0;
  slot.pData = nullptr;
  ReleaseBlock(dc, position);
}
