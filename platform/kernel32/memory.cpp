#include <winplat/memory.h>

#include <errhandlingapi.h>
#include <memoryapi.h>
#include <sysinfoapi.h>
#include <winplat/root.h>
#include <winerror.h>

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace winplat {

namespace {

std::atomic<uint64_t> g_fail_countdown{0};

// Counts one allocation or reallocation and says whether it is the one a test asked to fail.
bool injected_failure() {
  uint64_t v = g_fail_countdown.load(std::memory_order_relaxed);
  while (v > 0) {
    if (g_fail_countdown.compare_exchange_weak(v, v - 1, std::memory_order_relaxed)) return v == 1;
  }
  return false;
}

// The most address space one reservation may take, whether or not memory backs it.
constexpr SIZE_T kReserveLimit = SIZE_T(1) << 46;

// The most any one block may take: the machine's memory and swap, as Windows refuses what its
// commit limit cannot back. Checking first keeps every size computation below far from
// overflow and turns absurd sizes into a clean failure instead of an abort in the allocator.
SIZE_T size_limit() {
  static const SIZE_T limit = [] {
    const SIZE_T cap = kReserveLimit;
    struct sysinfo si;
    if (::sysinfo(&si) != 0) return cap;
    SIZE_T ram = 0, swap = 0, total = 0;
    if (__builtin_mul_overflow(SIZE_T(si.totalram), SIZE_T(si.mem_unit), &ram) ||
        __builtin_mul_overflow(SIZE_T(si.totalswap), SIZE_T(si.mem_unit), &swap) ||
        __builtin_add_overflow(ram, swap, &total) || total > cap)
      return cap;
    return total;
  }();
  return limit;
}

bool refuse_size(SIZE_T bytes, SIZE_T limit = size_limit()) {
  if (injected_failure() || bytes > limit) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return true;
  }
  return false;
}

void* raw_alloc(SIZE_T bytes, bool zero) {
  SIZE_T n = bytes ? bytes : 1;  // a zero-byte block still has an address of its own
  return zero ? std::calloc(n, 1) : std::malloc(n);
}

// ---- Global and local objects ----------------------------------------------------------------

constexpr DWORD kErrorDiscarded = 157;  // ERROR_DISCARDED

struct Block {
  void* data = nullptr;  // null for a discarded moveable object
  SIZE_T size = 0;
  SIZE_T cap = 0;  // bytes allocated at data; growth within it happens in place
  uint32_t locks = 0;
  bool moveable = false;
};

// Moveable handles are addresses in a reserved range that is never readable, so they can never
// equal a fixed block's address, and code that uses one as a pointer without GlobalLock
// faults at once instead of corrupting memory.
constexpr size_t kHandleSlots = size_t(1) << 19;
constexpr size_t kHandleStride = 16;

struct GlobalTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, Block> fixed;     // handle == address
  std::unordered_map<uintptr_t, Block> moveable;  // handle -> object
  std::unordered_map<uintptr_t, uintptr_t> by_data;  // a moveable object's address -> handle
  uintptr_t region = 0;
  size_t next = 0;

  bool is_moveable_value(uintptr_t v) const {
    return region && v >= region && v < region + kHandleSlots * kHandleStride;
  }

  uintptr_t new_handle() {
    if (!region) {
      void* r = ::mmap(nullptr, kHandleSlots * kHandleStride, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (r == MAP_FAILED) return 0;
      region = reinterpret_cast<uintptr_t>(r);
    }
    if (moveable.size() >= kHandleSlots) return 0;
    for (;;) {
      uintptr_t h = region + (next++ % kHandleSlots) * kHandleStride;
      if (!moveable.count(h)) return h;
    }
  }

  // The object behind a handle, or null.
  Block* find(HGLOBAL h) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    auto& map = is_moveable_value(v) ? moveable : fixed;
    auto it = map.find(v);
    return it == map.end() ? nullptr : &it->second;
  }
};

GlobalTable& globals() {
  static GlobalTable* t = new GlobalTable;  // never destroyed: blocks may be freed during exit
  return *t;
}

HGLOBAL mem_alloc(UINT flags, SIZE_T bytes, UINT valid_flags) {
  if (flags & ~valid_flags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (refuse_size(bytes)) return nullptr;
  const bool zero = flags & GMEM_ZEROINIT;
  GlobalTable& t = globals();
  if (!(flags & GMEM_MOVEABLE)) {
    void* p = raw_alloc(bytes, zero);
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::lock_guard<std::mutex> g(t.lock);
    t.fixed[reinterpret_cast<uintptr_t>(p)] = Block{p, bytes, bytes ? bytes : 1, 0, false};
    return p;
  }
  // A moveable object of zero bytes is created discarded; GlobalReAlloc gives it memory later.
  void* p = nullptr;
  if (bytes) {
    p = raw_alloc(bytes, zero);
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t h = t.new_handle();
  if (!h) {
    std::free(p);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  t.moveable[h] = Block{p, bytes, bytes, 0, true};
  if (p) t.by_data[reinterpret_cast<uintptr_t>(p)] = h;
  return reinterpret_cast<HGLOBAL>(h);
}

HGLOBAL mem_realloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  GlobalTable& t = globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = t.find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const uintptr_t hv = reinterpret_cast<uintptr_t>(h);
  if (flags & GMEM_MODIFY) {
    // Only attributes change; the one that matters is turning a fixed object moveable, which
    // gives it a handle of its own while its memory stays where it is.
    if (!b->moveable && (flags & GMEM_MOVEABLE)) {
      uintptr_t nh = t.new_handle();
      if (!nh) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      Block moved = *b;
      moved.moveable = true;
      t.fixed.erase(hv);
      t.moveable[nh] = moved;
      t.by_data[reinterpret_cast<uintptr_t>(moved.data)] = nh;
      return reinterpret_cast<HGLOBAL>(nh);
    }
    return h;
  }
  if (refuse_size(bytes)) return nullptr;
  const bool zero = flags & GMEM_ZEROINIT;

  if (b->moveable && bytes == 0 && b->locks == 0) {  // GlobalDiscard
    if (b->data) t.by_data.erase(reinterpret_cast<uintptr_t>(b->data));
    std::free(b->data);
    *b = Block{nullptr, 0, 0, 0, true};
    return h;
  }
  if (b->moveable && !b->data) {
    void* p = raw_alloc(bytes, zero);
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    *b = Block{p, bytes, bytes ? bytes : 1, 0, true};
    t.by_data[reinterpret_cast<uintptr_t>(p)] = hv;
    return h;
  }
  if (bytes <= b->cap) {
    if (zero && bytes > b->size) std::memset(static_cast<char*>(b->data) + b->size, 0, bytes - b->size);
    b->size = bytes;
    return h;
  }
  // Growing needs new memory. A fixed object, and a locked moveable one, may only move when the
  // caller allows it with GMEM_MOVEABLE: someone may hold its address.
  const bool may_move = b->moveable ? (b->locks == 0 || (flags & GMEM_MOVEABLE)) : (flags & GMEM_MOVEABLE) != 0;
  if (!may_move) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = std::realloc(b->data, bytes);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (zero) std::memset(static_cast<char*>(p) + b->size, 0, bytes - b->size);
  const uintptr_t old = reinterpret_cast<uintptr_t>(b->data);
  b->data = p;
  b->size = bytes;
  b->cap = bytes;
  if (b->moveable) {
    t.by_data.erase(old);
    t.by_data[reinterpret_cast<uintptr_t>(p)] = hv;
    return h;
  }
  Block moved = *b;
  t.fixed.erase(hv);
  t.fixed[reinterpret_cast<uintptr_t>(p)] = moved;
  return p;
}

HGLOBAL mem_free(HGLOBAL h) {
  if (!h) return nullptr;
  GlobalTable& t = globals();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  auto& map = t.is_moveable_value(v) ? t.moveable : t.fixed;
  auto it = map.find(v);
  if (it == map.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return h;
  }
  // A locked object is freed too, as documented; its lock count dies with it.
  if (it->second.moveable && it->second.data) t.by_data.erase(reinterpret_cast<uintptr_t>(it->second.data));
  std::free(it->second.data);
  map.erase(it);
  return nullptr;
}

LPVOID mem_lock(HGLOBAL h) {
  GlobalTable& t = globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = t.find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!b->moveable) return b->data;
  if (!b->data || b->size == 0) {
    SetLastError(kErrorDiscarded);
    return nullptr;
  }
  if (b->locks < UINT32_MAX) ++b->locks;
  return b->data;
}

BOOL mem_unlock(HGLOBAL h) {
  GlobalTable& t = globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = t.find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!b->moveable) return TRUE;
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T mem_size(HGLOBAL h) {
  GlobalTable& t = globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = t.find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return b->data ? b->size : 0;
}

UINT mem_flags(HGLOBAL h) {
  GlobalTable& t = globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = t.find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  if (!b->moveable) return 0;
  return (b->locks > GMEM_LOCKCOUNT ? GMEM_LOCKCOUNT : b->locks) | (b->data ? 0 : GMEM_DISCARDED);
}

HGLOBAL mem_handle(LPCVOID p) {
  GlobalTable& t = globals();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  if (t.fixed.count(v) || (t.is_moveable_value(v) && t.moveable.count(v))) return const_cast<LPVOID>(p);
  auto it = t.by_data.find(v);
  if (it != t.by_data.end()) return reinterpret_cast<HGLOBAL>(it->second);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// ---- Heaps ---------------------------------------------------------------------------------

struct HeapBlock {
  SIZE_T size;
  SIZE_T cap;
};

struct Heap {
  std::mutex lock;
  std::unordered_map<uintptr_t, HeapBlock> blocks;
  SIZE_T maximum = 0;  // 0: the heap grows as needed
  SIZE_T used = 0;

  ~Heap() {
    for (auto& [p, b] : blocks) std::free(reinterpret_cast<void*>(p));
  }
};

struct HeapRegistry {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Heap>> heaps;
  Heap* process = nullptr;
};

HeapRegistry& heaps() {
  static HeapRegistry* r = [] {
    auto* reg = new HeapRegistry;  // never destroyed, like the process heap itself
    auto h = std::make_shared<Heap>();
    reg->process = h.get();
    reg->heaps[reinterpret_cast<uintptr_t>(h.get())] = std::move(h);
    return reg;
  }();
  return *r;
}

std::shared_ptr<Heap> find_heap(HANDLE h) {
  HeapRegistry& r = heaps();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.heaps.find(reinterpret_cast<uintptr_t>(h));
  return it == r.heaps.end() ? nullptr : it->second;
}

bool heap_room(const Heap& heap, SIZE_T old_size, SIZE_T new_size) {
  return heap.maximum == 0 || heap.used - old_size + new_size <= heap.maximum;
}

// ---- Virtual memory ------------------------------------------------------------------------

constexpr uintptr_t kGranularity = 64 * 1024;  // reservations start on 64 KB, as on Windows

struct Regions {
  std::mutex lock;
  std::map<uintptr_t, SIZE_T> map;  // base -> length of each reservation

  // The reservation that holds [start, end), or map.end().
  std::map<uintptr_t, SIZE_T>::iterator holding(uintptr_t start, uintptr_t end) {
    auto it = map.upper_bound(start);
    if (it == map.begin()) return map.end();
    --it;
    return (start >= it->first && end <= it->first + it->second) ? it : map.end();
  }
};

Regions& regions() {
  static Regions* r = new Regions;
  return *r;
}

uintptr_t page_size() {
  static const uintptr_t p = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return p;
}

bool host_protection(DWORD protect, int* prot) {
  DWORD base = protect & ~DWORD(PAGE_GUARD | PAGE_NOCACHE | PAGE_WRITECOMBINE);
  switch (base) {
    case PAGE_NOACCESS: *prot = PROT_NONE; return true;
    case PAGE_READONLY: *prot = PROT_READ; return true;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY: *prot = PROT_READ | PROT_WRITE; return true;
    case PAGE_EXECUTE: *prot = PROT_EXEC; return true;
    case PAGE_EXECUTE_READ: *prot = PROT_READ | PROT_EXEC; return true;
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: *prot = PROT_READ | PROT_WRITE | PROT_EXEC; return true;
    default: return false;
  }
}

}  // namespace

void fail_nth_allocation(uint64_t n) { g_fail_countdown.store(n, std::memory_order_relaxed); }

void clear_allocation_failure() { g_fail_countdown.store(0, std::memory_order_relaxed); }

}  // namespace winplat

using namespace winplat;

EXTERN_C HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return mem_alloc(uFlags, dwBytes, GMEM_VALID_FLAGS); }
EXTERN_C HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) { return mem_realloc(hMem, dwBytes, uFlags); }
EXTERN_C HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return mem_free(hMem); }
EXTERN_C LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return mem_lock(hMem); }
EXTERN_C BOOL WINAPI GlobalUnlock(HGLOBAL hMem) { return mem_unlock(hMem); }
EXTERN_C SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return mem_size(hMem); }
EXTERN_C UINT WINAPI GlobalFlags(HGLOBAL hMem) { return mem_flags(hMem); }
EXTERN_C HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) { return mem_handle(pMem); }

// The local functions share the global ones' objects: on Win32 both come from the process heap
// and their flags have the same values.
EXTERN_C HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return mem_alloc(uFlags, uBytes, LMEM_VALID_FLAGS); }
EXTERN_C HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) { return mem_realloc(hMem, uBytes, uFlags); }
EXTERN_C HLOCAL WINAPI LocalFree(HLOCAL hMem) { return mem_free(hMem); }
EXTERN_C LPVOID WINAPI LocalLock(HLOCAL hMem) { return mem_lock(hMem); }
EXTERN_C BOOL WINAPI LocalUnlock(HLOCAL hMem) { return mem_unlock(hMem); }
EXTERN_C SIZE_T WINAPI LocalSize(HLOCAL hMem) { return mem_size(hMem); }
EXTERN_C UINT WINAPI LocalFlags(HLOCAL hMem) { return mem_flags(hMem); }
EXTERN_C HLOCAL WINAPI LocalHandle(LPCVOID pMem) { return mem_handle(pMem); }

EXTERN_C HANDLE WINAPI GetProcessHeap(void) { return heaps().process; }

EXTERN_C HANDLE WINAPI HeapCreate(DWORD, SIZE_T dwInitialSize, SIZE_T dwMaximumSize) {
  if (dwMaximumSize && dwInitialSize > dwMaximumSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto h = std::make_shared<Heap>();
  h->maximum = dwMaximumSize;
  HeapRegistry& r = heaps();
  std::lock_guard<std::mutex> g(r.lock);
  HANDLE out = h.get();
  r.heaps[reinterpret_cast<uintptr_t>(out)] = std::move(h);
  return out;
}

EXTERN_C BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  std::shared_ptr<Heap> victim;  // its blocks are freed outside the registry lock
  HeapRegistry& r = heaps();
  {
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.heaps.find(reinterpret_cast<uintptr_t>(hHeap));
    if (it == r.heaps.end() || it->second.get() == r.process) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    victim = std::move(it->second);
    r.heaps.erase(it);
  }
  return TRUE;
}

// HEAP_GENERATE_EXCEPTIONS is accepted, but failures are reported by return value: there are no
// structured exceptions to raise here.
EXTERN_C LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  auto heap = find_heap(hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (refuse_size(dwBytes)) return nullptr;
  std::lock_guard<std::mutex> g(heap->lock);
  if (!heap_room(*heap, 0, dwBytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = raw_alloc(dwBytes, dwFlags & HEAP_ZERO_MEMORY);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap->blocks[reinterpret_cast<uintptr_t>(p)] = HeapBlock{dwBytes, dwBytes ? dwBytes : 1};
  heap->used += dwBytes;
  return p;
}

EXTERN_C LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  auto heap = find_heap(hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->blocks.find(reinterpret_cast<uintptr_t>(lpMem));
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (refuse_size(dwBytes)) return nullptr;
  HeapBlock b = it->second;
  if (!heap_room(*heap, b.size, dwBytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const bool zero = dwFlags & HEAP_ZERO_MEMORY;
  if (dwBytes <= b.cap) {
    if (zero && dwBytes > b.size) std::memset(static_cast<char*>(lpMem) + b.size, 0, dwBytes - b.size);
    heap->used = heap->used - b.size + dwBytes;
    it->second.size = dwBytes;
    return lpMem;
  }
  if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = std::realloc(lpMem, dwBytes);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (zero) std::memset(static_cast<char*>(p) + b.size, 0, dwBytes - b.size);
  heap->blocks.erase(it);
  heap->blocks[reinterpret_cast<uintptr_t>(p)] = HeapBlock{dwBytes, dwBytes};
  heap->used = heap->used - b.size + dwBytes;
  return p;
}

EXTERN_C BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  auto heap = find_heap(hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpMem) return TRUE;
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->blocks.find(reinterpret_cast<uintptr_t>(lpMem));
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  heap->used -= it->second.size;
  std::free(lpMem);
  heap->blocks.erase(it);
  return TRUE;
}

// Documented to report failure only through its return value.
EXTERN_C SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  auto heap = find_heap(hHeap);
  if (!heap) return static_cast<SIZE_T>(-1);
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->blocks.find(reinterpret_cast<uintptr_t>(lpMem));
  return it == heap->blocks.end() ? static_cast<SIZE_T>(-1) : it->second.size;
}

EXTERN_C LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
  const DWORD kinds = MEM_COMMIT | MEM_RESERVE;
  int prot = PROT_NONE;
  if (dwSize == 0 || (flAllocationType & ~DWORD(kinds | MEM_TOP_DOWN)) || !(flAllocationType & kinds) ||
      !host_protection(flProtect, &prot)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool commit = flAllocationType & MEM_COMMIT;
  if (refuse_size(dwSize, commit ? size_limit() : kReserveLimit)) return nullptr;
  const uintptr_t page = page_size();
  const int map_prot = commit ? prot : PROT_NONE;
  const int map_flags = MAP_PRIVATE | MAP_ANONYMOUS | (commit ? 0 : MAP_NORESERVE);
  Regions& r = regions();
  std::lock_guard<std::mutex> g(r.lock);

  if (!lpAddress) {
    const uintptr_t len = (dwSize + page - 1) & ~(page - 1);
    // Map a granule more than needed and trim both ends to land on a 64 KB boundary.
    void* m = ::mmap(nullptr, len + kGranularity, map_prot, map_flags, -1, 0);
    if (m == MAP_FAILED) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    const uintptr_t raw = reinterpret_cast<uintptr_t>(m);
    const uintptr_t base = (raw + kGranularity - 1) & ~(kGranularity - 1);
    if (base > raw) ::munmap(m, base - raw);
    const uintptr_t tail = raw + len + kGranularity - (base + len);
    if (tail) ::munmap(reinterpret_cast<void*>(base + len), tail);
    r.map[base] = len;
    return reinterpret_cast<LPVOID>(base);
  }

  const uintptr_t addr = reinterpret_cast<uintptr_t>(lpAddress);
  if (flAllocationType & MEM_RESERVE) {
    const uintptr_t base = addr & ~(kGranularity - 1);
    const uintptr_t len = ((addr + dwSize + page - 1) & ~(page - 1)) - base;
    void* m = ::mmap(reinterpret_cast<void*>(base), len, map_prot, map_flags | MAP_FIXED_NOREPLACE, -1, 0);
    if (m == MAP_FAILED || reinterpret_cast<uintptr_t>(m) != base) {
      if (m != MAP_FAILED) ::munmap(m, len);  // a kernel that took the address as a mere hint
      SetLastError(ERROR_INVALID_ADDRESS);
      return nullptr;
    }
    r.map[base] = len;
    return reinterpret_cast<LPVOID>(base);
  }
  // Committing pages of an existing reservation.
  const uintptr_t start = addr & ~(page - 1);
  const uintptr_t end = (addr + dwSize + page - 1) & ~(page - 1);
  if (r.holding(start, end) == r.map.end() || ::mprotect(reinterpret_cast<void*>(start), end - start, prot) != 0) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  return reinterpret_cast<LPVOID>(start);
}

EXTERN_C BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
  Regions& r = regions();
  std::lock_guard<std::mutex> g(r.lock);
  const uintptr_t addr = reinterpret_cast<uintptr_t>(lpAddress);
  if (dwFreeType == MEM_RELEASE) {
    if (dwSize != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto it = r.map.find(addr);
    if (it == r.map.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    ::munmap(lpAddress, it->second);
    r.map.erase(it);
    return TRUE;
  }
  if (dwFreeType == MEM_DECOMMIT) {
    const uintptr_t page = page_size();
    const uintptr_t start = addr & ~(page - 1);
    uintptr_t end;
    if (dwSize == 0) {  // the whole reservation, named by its base
      auto it = r.map.find(addr);
      if (it == r.map.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
      }
      end = addr + it->second;
    } else {
      end = (addr + dwSize + page - 1) & ~(page - 1);
    }
    // Fresh inaccessible pages replace the old ones, so what was stored is gone and a later
    // commit sees zeros, as on Windows.
    if (r.holding(start, end) == r.map.end() ||
        ::mmap(reinterpret_cast<void*>(start), end - start, PROT_NONE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

EXTERN_C BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) {
  if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  const DWORDLONG unit = info.mem_unit ? info.mem_unit : 1;
  MEMORYSTATUSEX& m = *lpBuffer;
  m.ullTotalPhys = DWORDLONG(info.totalram) * unit;
  m.ullAvailPhys = DWORDLONG(info.freeram + info.bufferram) * unit;
  m.dwMemoryLoad = m.ullTotalPhys ? static_cast<DWORD>(100 - m.ullAvailPhys * 100 / m.ullTotalPhys) : 0;
  m.ullTotalPageFile = m.ullTotalPhys + DWORDLONG(info.totalswap) * unit;
  m.ullAvailPageFile = m.ullAvailPhys + DWORDLONG(info.freeswap) * unit;
  // A 64-bit process's user address space, less what the process has mapped.
  m.ullTotalVirtual = 0x7FFFFFFE0000ull;
  DWORDLONG mapped = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long long pages = 0;
    if (std::fscanf(f, "%llu", &pages) == 1) mapped = pages * static_cast<DWORDLONG>(::sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  m.ullAvailVirtual = mapped < m.ullTotalVirtual ? m.ullTotalVirtual - mapped : 0;
  const std::string stand_in = winplat::root_setting("AvailVirtualBytes");
  if (!stand_in.empty() && stand_in[0] != '-') {
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(stand_in.c_str(), &end, 10);
    if (errno == 0 && end && *end == 0) m.ullAvailVirtual = n;
  }
  m.ullAvailExtendedVirtual = 0;
  return TRUE;
}
