// The raster step of one page: on the calling thread, or on band worker threads, each on a private
// copy of the job context, which take the page's bands one at a time from a shared counter (so a
// worker that drew light bands takes more of them). A worker that finds no band left codes planes
// of the bands other workers are ending, so that a page's last heavy bands are not coded by one
// thread alone. The worker threads are the job's: started at its first band-parallel page, woken
// for each page and ended with the job.
//
// A worker's copy owns everything it touches: its band and work buffers, its band-mark table (a
// copy of the page's, so that bands are tagged as on the calling thread), its colour cache, its
// band descriptors and its own view of the output ring. Pattern pixels are the one thing shared:
// the page's pattern store and the brush in force at the page's start belong to the calling
// thread, which changes neither while its workers run, and the workers only read them; a plane
// that another worker codes is read from its owner's planes and coded into its owner's buffer,
// which the owner leaves alone until every plane of the band is coded. Workers never write the
// shared ring: each fills the slots of its own bands in its view, and after the join the calling
// thread moves those slots into the ring in one step and sets the ring position. The page's last
// band is rendered, converted and coded by its worker, but its slot is written after the join,
// when the page-blank state of every band is known, so the band headers come out exactly as on the
// calling thread.
#include <atomic>
#include <cstring>

#include "rasteriser.h"
#include "../job/bandend.h"
#include "../job/sorterdc.h"

namespace {

// Where each band of the page starts in the command stream and the drawing state it starts with.
struct BandPlan {
  DWORD dwPos;                 // "Meta Command" read position of the band
  BOOL bHasColorCmd;
  BYTE abColorCmd[RAS_COMMAND_BYTES];  // the last MCMD_OP_COLOR_ROP before the band
};

// Past any plane count: a board that hands out no plane.
constexpr LONG kBoardClosed = 0x40000000;

// One worker's band whose planes are being coded, open to the page's other workers: a plane is
// taken by raising lNext, and counted in lDone once its size is stored. The owner fills job and
// lPlanes before it opens the board (lNext to 0), and closes it once every plane is done.
struct PlaneBoard {
  BandPlaneJob* job = nullptr;
  std::atomic<LONG> lPlanes{0};
  std::atomic<LONG> lNext{kBoardClosed};
  std::atomic<LONG> lDone{0};
};

struct BandWorkItem;

}  // namespace

// The page's bands as the workers share them: each takes the next band from the counter. The
// planes of a band are coded by its worker and by any worker that has no band left.
struct BandQueue {
  const SorterDC* pMain;       // the calling thread's context: the brush at the page start
  const BandPlan* plan;        // indexed by band number
  DWORD dwFirstBand;
  DWORD dwBands;
  DWORD dwWorkers;
  volatile LONG lNext;         // bands handed out so far
  volatile LONG lStoppedShort; // a band ended before its end in the stream (a failed command)
  volatile LONG lBusy;         // workers holding a band (taking one counts from before the take)
  PlaneBoard boards[RAS_MAX_WORKERS];
  // Workers waiting for a plane to code, for their own planes or for the page's end sleep on
  // `changed`; whoever changes what they wait for wakes them when any is waiting.
  SRWLOCK lock;
  CONDITION_VARIABLE changed;
  std::atomic<LONG> lWaiting{0};
};

// The job's band worker threads. Each waits for its go event, runs its page's share and counts
// itself off; the last one sets done. Started at the first band-parallel page that needs them and
// ended with the job, so that a page costs no thread start.
struct BandCrew {
  struct Seat {
    BandCrew* pCrew;
    DWORD dwIndex;
  };
  DWORD dwThreads;
  HANDLE ahThread[RAS_MAX_WORKERS];
  HANDLE ahGo[RAS_MAX_WORKERS];
  Seat seats[RAS_MAX_WORKERS];
  HANDLE hDone;
  BandWorkItem* volatile apItem[RAS_MAX_WORKERS];
  volatile LONG lRunning;
  volatile LONG lQuit;
};

namespace {

// One band worker, kept by BandThreadsRun for the page.
struct BandWorkItem {
  BandQueue* pQueue;
  DWORD dwIndex;
  SorterDC* pCopy;
  ShareMemBlk* pRing;          // the worker's view of the ring
  DWORD dwResult;              // 1 when every band of the share was written
};

bool IsPosterCode(WORD code) { return code == 12 || code == 22 || code == 33 || code == 44; }

void ZeroBookkeeping(RasterState& ras) {
  ras.wBlankBandsPending = 0;
  ras.bBandSent = 0;
  ras.wTopBlankLines = 0;
  ras.wLinePos = 0;
}

template <class T>
T* AllocLocked(SIZE_T bytes, HGLOBAL* handle) {
  *handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  void* p = *handle ? GlobalLock(*handle) : nullptr;
  if (!p && *handle) {
    GlobalFree(*handle);
    *handle = nullptr;
  }
  return static_cast<T*>(p);
}

void FreeLocked(HGLOBAL* handle) {
  if (*handle) {
    GlobalUnlock(*handle);
    GlobalFree(*handle);
  }
  *handle = nullptr;
}

// Frees a worker's copy and everything it owns. Slots it filled are freed too unless they were
// moved into the calling thread's context.
void FreeWorkerCopy(BandWorkItem& item) {
  SorterDC* copy = item.pCopy;
  if (copy) {
    for (DWORD p = 0; p < RING_SLOT_COUNT; ++p) {
      FreeLocked(&copy->hBlock[p]);
      copy->lpBlock[p] = nullptr;
    }
    WorkBuffersFree(copy);
    for (int i = 0; i < 4; ++i) {
      FreeLocked(&copy->hBandHead[i]);
      copy->lpBandHead[i] = nullptr;
    }
    HeapFree(GetProcessHeap(), 0, copy);
  }
  if (item.pRing) HeapFree(GetProcessHeap(), 0, item.pRing);
  item.pCopy = nullptr;
  item.pRing = nullptr;
}

// Keeps a worker's copy, with its band and work buffers, band-mark table and band descriptors, for
// the next page's worker of the same index; the rest it owns is freed.
void KeepWorkerCopy(SorterDC* dc, BandWorkItem& item) {
  SorterDC* copy = item.pCopy;
  if (!copy || dc->apWorkerCopy[item.dwIndex]) {
    FreeWorkerCopy(item);
    return;
  }
  for (DWORD p = 0; p < RING_SLOT_COUNT; ++p) FreeLocked(&copy->hBlock[p]);
  FreeLocked(&copy->ras.hPattern);
  copy->ras.lpPattern = nullptr;
  ColorCacheCtrl(&copy->ras.color, 3, 0);
  dc->apWorkerCopy[item.dwIndex] = copy;
  if (item.pRing) HeapFree(GetProcessHeap(), 0, item.pRing);
  item.pCopy = nullptr;
  item.pRing = nullptr;
}

// What a kept copy brings to the next page: the buffers the rasteriser would allocate.
struct KeptBuffers {
  RasterState ras;
  HGLOBAL hBandTable;
  BandTableEntry* lpBandTable;
  HGLOBAL hBandHead[4];
  GDIBANDHEAD* lpBandHead[4];
};

// A private copy of the main context for a worker: every owned pointer of the byte copy is reset
// and allocated afresh, or taken from the copy the worker of this index had on the last page.
// False when memory ran out (what was allocated stays in the item).
bool MakeWorkerCopy(SorterDC* dc, BandWorkItem& item) {
  SorterDC* kept = dc->apWorkerCopy[item.dwIndex];
  dc->apWorkerCopy[item.dwIndex] = nullptr;
  KeptBuffers buffers{};
  if (kept) {
    memcpy(&buffers.ras, &kept->ras, sizeof(RasterState));
    buffers.hBandTable = kept->hBandTable;
    buffers.lpBandTable = kept->lpBandTable;
    for (int i = 0; i < 4; ++i) {
      buffers.hBandHead[i] = kept->hBandHead[i];
      buffers.lpBandHead[i] = kept->lpBandHead[i];
    }
  }
  item.pCopy = kept ? kept : static_cast<SorterDC*>(HeapAlloc(GetProcessHeap(), 0, sizeof(SorterDC)));
  if (!item.pCopy) {
    DbgOut("malloc failed\n");
    return false;
  }
  SorterDC* copy = item.pCopy;
  memcpy(copy, dc, sizeof(SorterDC));
  for (SorterDC*& c : copy->apWorkerCopy) c = nullptr;
  copy->pCrew = nullptr;
  // Everything the main context owns stays its own.
  for (DWORD p = 0; p < RING_SLOT_COUNT; ++p) {
    copy->hBlock[p] = nullptr;
    copy->lpBlock[p] = nullptr;
    copy->dwBlockCapacity[p] = 0;
  }
  copy->hPageBuffer = nullptr;
  copy->lpPageBuffer = nullptr;
  copy->hSequence = nullptr;        // the slot plan is read, never freed, by the worker
  copy->hPattern = nullptr;
  copy->lpPattern = nullptr;
  copy->hBandTable = nullptr;
  copy->lpBandTable = nullptr;
  for (int i = 0; i < 4; ++i) {
    copy->hBandHead[i] = nullptr;
    copy->lpBandHead[i] = nullptr;
  }
  RasterStateDetach(&copy->ras);
  // Without a cache of its own the copy computes every colour; it never writes the main one.
  ColorCacheDetach(&copy->ras.color);
  if (kept) {
    RasterBuffersAdopt(&copy->ras, buffers.ras);
    copy->hBandTable = buffers.hBandTable;
    copy->lpBandTable = buffers.lpBandTable;
    for (int i = 0; i < 4; ++i) {
      copy->hBandHead[i] = buffers.hBandHead[i];
      copy->lpBandHead[i] = buffers.lpBandHead[i];
      if (copy->lpBandHead[i]) memset(copy->lpBandHead[i], 0, sizeof(GDIBANDHEAD));
    }
  }

  item.pRing = static_cast<ShareMemBlk*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ShareMemBlk)));
  if (!item.pRing) {
    DbgOut("malloc failed\n");
    return false;
  }
  memcpy(item.pRing, dc->pShareMemBlk, sizeof(ShareMemBlk));
  copy->pShareMemBlk = item.pRing;

  if (!WorkBuffersAlloc(copy)) return false;
  if (dc->lpBandTable) {
    memcpy(copy->lpBandTable, dc->lpBandTable, sizeof(BandTableEntry) * META_MAX_BANDS);
    copy->dwBandTableRows = dc->dwBandTableRows;
  }
  for (int i = 0; i < 4; ++i) {
    if (!copy->lpBandHead[i]) copy->lpBandHead[i] = AllocLocked<GDIBANDHEAD>(sizeof(GDIBANDHEAD), &copy->hBandHead[i]);
    if (!copy->lpBandHead[i]) return false;
  }
  copy->ras.bWorker = 1;
  copy->ras.pBandQueue = item.pQueue->dwWorkers > 1 ? item.pQueue : nullptr;
  copy->ras.dwWorkerIndex = item.dwIndex;
  copy->ras.bLastBandHeld = 0;
  copy->ras.bHoldSlot = 0;
  copy->ras.bHeldCoded = 0;
  return true;
}

// Wakes the workers waiting on the queue, if any. The lock is taken and let go first, so that a
// worker that found nothing to do under it is asleep by then.
void WakeWaiters(BandQueue& queue) {
  if (queue.lWaiting.load() == 0) return;
  AcquireSRWLockExclusive(&queue.lock);
  ReleaseSRWLockExclusive(&queue.lock);
  WakeAllConditionVariable(&queue.changed);
}

// Sleeps until `ready` holds, which is checked under the queue's lock.
template <class Ready>
void WaitUntil(BandQueue& queue, Ready ready) {
  AcquireSRWLockExclusive(&queue.lock);
  queue.lWaiting.fetch_add(1);
  while (!ready()) SleepConditionVariableSRW(&queue.changed, &queue.lock, INFINITE, 0);
  queue.lWaiting.fetch_sub(1);
  ReleaseSRWLockExclusive(&queue.lock);
}

// Codes the next plane of a board that is open; false when it hands out none.
bool CodeBoardPlane(BandQueue& queue, PlaneBoard& board, const SorterDC* dc) {
  const LONG k = board.lNext.fetch_add(1);
  if (k >= board.lPlanes.load()) return false;
  BandPlaneJob& job = *board.job;
  job.size[k] = RasCodePlane(dc, job.mode, job.source[k], job.lineBytes, job.lines, job.pixels, job.out[k],
                             job.capacity[k]);
  if (board.lDone.fetch_add(1) + 1 == board.lPlanes.load()) WakeWaiters(queue);
  return true;
}

// A board with a plane left to take (a hint: taking it may still find none).
bool IsOpen(const PlaneBoard& board) { return board.lNext.load() < board.lPlanes.load(); }

bool HasOpenBoard(const BandQueue& queue, DWORD self) {
  for (DWORD i = 0; i < queue.dwWorkers; ++i)
    if (i != self && IsOpen(queue.boards[i])) return true;
  return false;
}

// Codes one plane of another worker's band; false when no board has one to give.
bool HelpOnce(BandQueue& queue, DWORD self, const SorterDC* dc) {
  for (DWORD i = 0; i < queue.dwWorkers; ++i)
    if (i != self && IsOpen(queue.boards[i]) && CodeBoardPlane(queue, queue.boards[i], dc)) return true;
  return false;
}

// A band taken by a worker is finished (or a take found none left).
void BandDone(BandQueue& queue) {
  if (InterlockedDecrement(&queue.lBusy) == 0) WakeWaiters(queue);
}

// A worker with no band left codes the planes other workers open until no band is held.
void HelpUntilPageDone(BandQueue& queue, DWORD self, const SorterDC* dc) {
  for (;;) {
    if (HelpOnce(queue, self, dc)) continue;
    bool idle = false;
    WaitUntil(queue, [&] {
      idle = InterlockedCompareExchange(&queue.lBusy, 0, 0) == 0;
      return idle || HasOpenBoard(queue, self);
    });
    if (idle && !HasOpenBoard(queue, self)) return;
  }
}

// One worker's share of the page: bands from the counter until none is left, then other workers'
// planes. Returns 1 when every band it took was written, 0xFFFFFFFF when its band buffers could
// not be had, else 0.
DWORD RunBandShare(BandWorkItem& item) {
  BandQueue& queue = *item.pQueue;
  SorterDC* dc = item.pCopy;
  const DWORD* kept = dc->ras.lpBandBuf;
  if (!BandBufferAlloc(dc)) return 0xFFFFFFFF;
  bool ok = true;
  // A drawn band's buffer is made white again at the band's end and its planes empty, so both stay
  // clean from band to band, and from page to page in a kept context, unless a band stopped short
  // (a failed command leaves the stream before the band's end) or the page's last band is held in
  // it. The band buffer is cleared when it is not known to be white.
  bool white = dc->ras.bBandBufWhite != 0 && dc->ras.lpBandBuf == kept;
  dc->ras.bBandBufWhite = 0;
  for (;;) {
    // Counted as busy before the take, so that a worker helping with planes never sees the page
    // idle while a band is still to open its planes.
    InterlockedIncrement(&queue.lBusy);
    const DWORD n = static_cast<DWORD>(InterlockedIncrement(&queue.lNext) - 1);
    if (n >= queue.dwBands) {
      BandDone(queue);
      break;
    }
    const BandPlan& band = queue.plan[queue.dwFirstBand + n];
    if (!white) BandBufferClear(dc);
    const DWORD cleanEnd = queue.plan[queue.dwFirstBand + n + 1].dwPos;
    dc->streams[META_STREAM_COMMAND].dwPos = band.dwPos;
    dc->wCurBandNo = static_cast<WORD>(queue.dwFirstBand + n);
    dc->ras.bEndOfList = 0;
    dc->ras.dwFirstBand = queue.dwFirstBand + n;
    dc->ras.dwWorkerBands = 1;
    DbgLogView(dc, 0, "rdr: ThreadProcBands enter Band No %d,total bands= %d Current time: %d\n", dc->wCurBandNo, 1,
               GetTickCount());
    ZeroBookkeeping(dc->ras);
    // The drawing state that the calling thread would have at this band. Without a colour command
    // before the band no band before it had one either: the worker's state is still the page's
    // start state, with the brush in force at the page start.
    if (band.bHasColorCmd) {
      if (!(dc->cfg.dwPerformanceFlag & 1)) McmdColorRop(dc, band.abColorCmd);
    } else if (queue.pMain->ras.lpPattern && !dc->ras.lpPattern && !RasCopyPattern(dc, queue.pMain)) {
      BandDone(queue);
      ok = false;
      break;
    }
    GetBandsData(dc, 4096);
    BandDone(queue);
    const bool whole = dc->streams[META_STREAM_COMMAND].dwPos == cleanEnd;
    if (!whole) InterlockedExchange(&queue.lStoppedShort, 1);
    // The last band, once coded, needs its pixels no more.
    if (dc->ras.bLastBandHeld && dc->ras.bHeldCoded) RasWhitenDrawnBand(dc);
    white = whole && (!dc->ras.bLastBandHeld || dc->ras.bHeldCoded);
    if (!dc->ras.bOutputOk || dc->dwPageFailed) {
      ok = false;
      break;
    }
  }
  if (queue.dwWorkers > 1) HelpUntilPageDone(queue, item.dwIndex, dc);
  dc->ras.bBandBufWhite = ok && white ? 1 : 0;
  return ok ? 1 : 0;
}

DWORD WINAPI CrewThreadMain(LPVOID parameter) {
  const BandCrew::Seat& seat = *static_cast<const BandCrew::Seat*>(parameter);
  BandCrew& crew = *seat.pCrew;
  for (;;) {
    if (WaitForSingleObject(crew.ahGo[seat.dwIndex], INFINITE) != WAIT_OBJECT_0) return 0;
    if (InterlockedCompareExchange(&crew.lQuit, 0, 0)) return 0;
    BandWorkItem& item = *crew.apItem[seat.dwIndex];
    item.dwResult = RunBandShare(item);
    if (InterlockedDecrement(&crew.lRunning) == 0) SetEvent(crew.hDone);
  }
}

// The job's crew with at least `wanted` threads if they can be had; returns how many of them the
// page may use (0 when none could be started).
DWORD CrewFor(SorterDC* dc, DWORD wanted) {
  BandCrew* crew = dc->pCrew;
  if (!crew) {
    crew = static_cast<BandCrew*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(BandCrew)));
    if (!crew) return 0;
    crew->hDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!crew->hDone) {
      HeapFree(GetProcessHeap(), 0, crew);
      return 0;
    }
    dc->pCrew = crew;
  }
  while (crew->dwThreads < wanted && crew->dwThreads < RAS_MAX_WORKERS) {
    const DWORD i = crew->dwThreads;
    crew->ahGo[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!crew->ahGo[i]) break;
    crew->seats[i].pCrew = crew;
    crew->seats[i].dwIndex = i;
    DWORD id = 0;
    crew->ahThread[i] = CreateThread(nullptr, 0, CrewThreadMain, &crew->seats[i], 0, &id);
    if (!crew->ahThread[i]) {
      CloseHandle(crew->ahGo[i]);
      crew->ahGo[i] = nullptr;
      break;
    }
    SetThreadPriority(crew->ahThread[i], THREAD_PRIORITY_ABOVE_NORMAL);
    ++crew->dwThreads;
  }
  return crew->dwThreads < wanted ? crew->dwThreads : wanted;
}

// Runs the first `count` items on the crew and returns when every one has finished.
void CrewRun(BandCrew* crew, BandWorkItem* items, DWORD count) {
  crew->lRunning = static_cast<LONG>(count);
  for (DWORD i = 0; i < count; ++i) crew->apItem[i] = &items[i];
  for (DWORD i = 0; i < count; ++i) SetEvent(crew->ahGo[i]);
  WaitForSingleObject(crew->hDone, INFINITE);
}

void CrewEnd(SorterDC* dc) {
  BandCrew* crew = dc->pCrew;
  if (!crew) return;
  dc->pCrew = nullptr;
  InterlockedExchange(&crew->lQuit, 1);
  for (DWORD i = 0; i < crew->dwThreads; ++i) SetEvent(crew->ahGo[i]);
  if (crew->dwThreads) WaitForMultipleObjects(crew->dwThreads, crew->ahThread, TRUE, INFINITE);
  for (DWORD i = 0; i < crew->dwThreads; ++i) {
    CloseHandle(crew->ahThread[i]);
    CloseHandle(crew->ahGo[i]);
  }
  CloseHandle(crew->hDone);
  HeapFree(GetProcessHeap(), 0, crew);
}

// Finds where each band of the page starts in the command stream (plan has one entry more than
// the page has bands) and the last colour command before it. Returns the position of the page's
// last colour command (or ~0); *draws is false when the page has no command but band ends.
DWORD PlanBands(SorterDC* dc, BandPlan* plan, bool* draws) {
  const WORD bands = dc->wBandsInPage;
  const RasterStream& meta = dc->streams[META_STREAM_COMMAND];
  DWORD pos = meta.dwPos, band = 0, lastColor = ~0u;
  auto mark = [&](DWORD upTo) {
    for (; band < upTo && band <= bands; ++band) {
      plan[band].dwPos = pos;
      plan[band].bHasColorCmd = lastColor != ~0u;
      if (lastColor != ~0u) memcpy(plan[band].abColorCmd, meta.pData + lastColor, RAS_COMMAND_BYTES);
    }
  };
  const DWORD start = dc->wCurBandNo;
  *draws = false;
  mark(start + 1u);
  // One pass over the op codes; a command counts only when all its bytes lie in the stream.
  DWORD current = start;
  while (meta.pData && pos <= meta.dwSize && meta.dwSize - pos >= RAS_COMMAND_BYTES) {
    const BYTE op = meta.pData[pos];
    if (op == MCMD_OP_COLOR_ROP) lastColor = pos;
    if (op != MCMD_OP_BANDEND && op != MCMD_OP_COLOR_ROP) *draws = true;
    pos += RAS_COMMAND_BYTES;
    if (op == MCMD_OP_BANDEND) {
      ++current;
      mark(current + 1u);
    }
  }
  // Bands the stream never reaches are written empty; the entry past the last band is where the
  // page's commands end.
  mark(bands + 1u);
  return lastColor;
}

}  // namespace

void BandWorkersFree(SorterDC* dc) {
  CrewEnd(dc);
  for (DWORD i = 0; i < RAS_MAX_WORKERS; ++i) {
    BandWorkItem item{};
    item.pCopy = dc->apWorkerCopy[i];
    dc->apWorkerCopy[i] = nullptr;
    FreeWorkerCopy(item);
  }
}

BOOL RasCodePlanesTogether(SorterDC* dc, BandPlaneJob* job) {
  BandQueue* queue = dc->ras.bWorker ? dc->ras.pBandQueue : nullptr;
  if (!queue || queue->dwWorkers < 2 || dc->ras.dwWorkerIndex >= queue->dwWorkers || job->planes > 4) return FALSE;
  const DWORD self = dc->ras.dwWorkerIndex;
  PlaneBoard& board = queue->boards[self];
  const LONG planes = static_cast<LONG>(job->planes);
  // Nobody takes a plane before lNext opens the board: what a stale raise of lNext finds is past
  // the plane count.
  board.job = job;
  board.lPlanes.store(planes);
  board.lDone.store(0);
  board.lNext.store(0);
  WakeWaiters(*queue);
  // Planes others took are being coded: help elsewhere meanwhile.
  for (;;) {
    while (CodeBoardPlane(*queue, board, dc)) {
    }
    if (board.lDone.load() == planes) break;
    if (HelpOnce(*queue, self, dc)) continue;
    WaitUntil(*queue, [&] { return board.lDone.load() == planes || HasOpenBoard(*queue, self); });
  }
  board.lNext.store(kBoardClosed);
  return TRUE;
}

DWORD ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  DWORD n = info.dwNumberOfProcessors;
  if (n == 0) n = 1;
  return n > RAS_MAX_WORKERS ? RAS_MAX_WORKERS : n;
}

int BandThreadsRun(SorterDC* dc) {
  const DWORD start = GetTickCount();
  ShareMemBlk* ring = dc->pShareMemBlk;
  const DWORD noted = ring->dwWriteIndex % RING_SLOT_COUNT;
  const WORD bands = dc->wBandsInPage;
  DWORD workers = ProcessorCount();
  if (workers > bands) workers = bands;
  if (workers == 0) workers = 1;

  BandPlan* plan = static_cast<BandPlan*>(HeapAlloc(GetProcessHeap(), 0, sizeof(BandPlan) * (bands + 1u)));
  if (!plan) {
    dc->dwPageFailed = 1;
    return 0;
  }
  bool draws = false;
  const DWORD lastColor = PlanBands(dc, plan, &draws);
  // A page that draws nothing gains nothing from workers.
  if (!draws) {
    HeapFree(GetProcessHeap(), 0, plan);
    return -1;
  }
  // The crew's threads run the workers; without one the page is rendered on the calling thread.
  workers = CrewFor(dc, workers);
  if (workers == 0) {
    HeapFree(GetProcessHeap(), 0, plan);
    return -1;
  }
  BandQueue queue;
  queue.pMain = dc;
  queue.plan = plan;
  queue.dwFirstBand = dc->wCurBandNo;
  queue.dwBands = bands > dc->wCurBandNo ? bands - dc->wCurBandNo : 0;
  queue.dwWorkers = workers;
  queue.lNext = 0;
  queue.lStoppedShort = 0;
  queue.lBusy = 0;
  InitializeSRWLock(&queue.lock);
  InitializeConditionVariable(&queue.changed);
  BandWorkItem items[RAS_MAX_WORKERS];
  memset(items, 0, sizeof items);
  for (DWORD i = 0; i < workers; ++i) {
    items[i].dwIndex = i;
    items[i].pQueue = &queue;
  }

  bool ok = true;
  for (DWORD i = 0; i < workers && ok; ++i) ok = MakeWorkerCopy(dc, items[i]);
  // Every worker has finished before the run returns.
  if (ok) CrewRun(dc->pCrew, items, workers);
  for (DWORD i = 0; i < workers && ok; ++i)
    if (!items[i].dwResult) ok = false;

  // A failed command leaves the rest of the page blank on the calling thread, which bands taken
  // one at a time cannot follow: such a page is rendered again there. The workers wrote nothing
  // into the ring.
  if (ok && queue.lStoppedShort) {
    for (DWORD i = 0; i < workers; ++i) FreeWorkerCopy(items[i]);
    HeapFree(GetProcessHeap(), 0, plan);
    return -1;
  }

  // The page's last band, now that the page-blank state of all the others is known; the worker
  // that took it holds it.
  if (ok) {
    BYTE blank = 1;
    SorterDC* last = items[workers - 1].pCopy;
    for (DWORD i = 0; i < workers; ++i) {
      blank = static_cast<BYTE>(blank & items[i].pCopy->bPageBlank);
      if (items[i].pCopy->ras.bLastBandHeld) last = items[i].pCopy;
    }
    last->bPageBlank = blank;
    ok = RasWriteHeldBand(last) && !last->dwPageFailed;
    dc->bPageBlank = last->bPageBlank;
  }

  if (ok) {
    // The workers' slots become the main context's, and the ring takes them in one step.
    for (DWORD i = 0; i < workers; ++i) {
      SorterDC* copy = items[i].pCopy;
      for (DWORD p = 0; p < RING_SLOT_COUNT; ++p) {
        if (!copy->hBlock[p]) continue;
        FreeLocked(&dc->hBlock[p]);
        dc->hBlock[p] = copy->hBlock[p];
        dc->lpBlock[p] = copy->lpBlock[p];
        dc->dwBlockCapacity[p] = copy->dwBlockCapacity[p];
        copy->hBlock[p] = nullptr;
        copy->lpBlock[p] = nullptr;
        ring->BANDBlockData[p] = items[i].pRing->BANDBlockData[p];
      }
    }
    ring->dwWriteIndex = (noted + bands) % RING_SLOT_COUNT;
    dc->wCurBandNo = bands;
    DWORD position = 0;
    ok = SendPageEnd(dc, &position) != FALSE;
    // The drawing state after the page, as the calling thread would have left it.
    if (lastColor != ~0u && !(dc->cfg.dwPerformanceFlag & 1))
      McmdColorRop(dc, dc->streams[META_STREAM_COMMAND].pData + lastColor);
  }

  for (DWORD i = 0; i < workers; ++i) {
    if (ok)
      KeepWorkerCopy(dc, items[i]);
    else
      FreeWorkerCopy(items[i]);
  }
  HeapFree(GetProcessHeap(), 0, plan);
  if (!ok) dc->dwPageFailed = 1;
  DbgLogView(dc, 0, "rdr thread total used %d ms", GetTickCount() - start);
  return ok ? 1 : 0;
}

int Sorter_Raster(SorterDC* dc, int) {
  RasterState& ras = dc->ras;
  DbgLogView(dc, 0, "Rdr: Sorter_Raster invoke GetBandsData\n");
  ras.bEndOfList = 0;
  ras.bOutputOk = 1;
  ras.bColorSelected = 0;
  ras.bLastBandOfTile = 0;
  ras.bWorker = 0;
  ras.bLastBandHeld = 0;
  ras.bHeldCoded = 0;
  // The page's first colour command indexes the page's own patterns (also on the calling thread
  // of the band-parallel path, which takes the page's last colour command after the join).
  ras.bPatternIndexBuilt = 0;
  // The calibration curves are read once per job, before band workers copy the context.
  if (CmsLibraryBound(dc)) {
    LoadTrcCurves(dc);
    CmsPaperCheck(dc);
  }
  // The page's pattern brushes, expanded once for every thread that draws the page.
  if (!RasPatternStoreBuild(dc)) {
    dc->dwPageFailed = 1;
    return 0;
  }
  RawDumpPageStart(dc);
  int result;
  // The capture file takes the ring's bytes in the order they are written, which only the
  // calling thread keeps; the raw-plane files likewise, and their word coder runs on one thread,
  // as does the turned page copy of rotated collation.
  const bool callingThread = IsPosterCode(dc->JobInfo.PosterCode) || DocStyle(dc) == 3 || dc->bRotateCollate ||
                             dc->cfg.dwOpenMultiThread == 0 || dc->cfg.dwCaptureFile ||
                             (dc->cfg.dwDebugOpt & DEBUGOPT_RAW_OUTPUT);
  result = callingThread ? -1 : BandThreadsRun(dc);
  if (result < 0) {
    if (!BandBufferAlloc(dc)) {
      BandBufferRelease(dc);
      RasPatternStoreFree(dc);
      dc->dwPageFailed = 1;
      return 0;
    }
    BandBufferClear(dc);
    ZeroBookkeeping(ras);
    result = GetBandsData(dc, 4096);
    BandBufferRelease(dc);
  }
  RasPatternStoreFree(dc);
  if (!ras.bOutputOk) dc->dwPageFailed = 1;
  DbgLogView(dc, 0, "Rdr: Sorter_Raster invoke GetBandsData -- end\n");
  return result;
}

void FreeScreenCells(SorterDC*) {}
void FreeScreenTables(SorterDC*) {}
int HalftoneInit(SorterDC*, int) { return 1; }

void ColorAdjustInit(SorterDC* dc) { ColorAdjustInit(&dc->ras.color); }

void ColorAdjustSetup(SorterDC* dc, WORD gain0, WORD gain1, WORD gain2, WORD brightness, WORD contrast) {
  ColorAdjustSetup(&dc->ras.color, gain0, gain1, gain2, brightness, contrast);
}

void ColorCacheCtrl(SorterDC* dc, int mode, WORD saturation) {
  ColorTransferState& cs = dc->ras.color;
  if (mode == 1) {
    // The page set-up: the boost is taken from the page's saturation (computed without a cache
    // when none can be had), and the adjusted transfer is the page's.
    ColorCacheCtrl(&cs, 1, saturation);
    cs.pfnColorTransfer = ColorTransferAdjusted;
    return;
  }
  ColorCacheCtrl(&cs, mode, saturation);
}
