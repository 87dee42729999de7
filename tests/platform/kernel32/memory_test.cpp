#include <windows.h>
#include <winplat/memory.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

bool all_bytes(const void* p, size_t n, unsigned char v) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != v) return false;
  return true;
}

struct ClearFailure {
  ~ClearFailure() { winplat::clear_allocation_failure(); }
};

}  // namespace

TEST(GlobalMemory, FixedObjectsAreTheirOwnAddressAndNeverMoveUnasked) {
  HGLOBAL h = GlobalAlloc(GPTR, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(all_bytes(h, 100, 0));
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalFlags(h), 0u);  // fixed objects have no lock count
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_EQ(GlobalHandle(h), h);
  std::memset(h, 0x5A, 100);

  // Growing without GMEM_MOVEABLE may only happen in place; this one cannot, so it fails and
  // leaves the object as it was.
  SetLastError(0);
  EXPECT_EQ(GlobalReAlloc(h, 4096, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_TRUE(all_bytes(h, 100, 0x5A));
  // Shrinking is always in place.
  EXPECT_EQ(GlobalReAlloc(h, 40, 0), h);
  EXPECT_EQ(GlobalSize(h), 40u);
  // With GMEM_MOVEABLE it may move; it stays a fixed object whose handle is its address.
  HGLOBAL moved = GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(all_bytes(moved, 40, 0x5A));
  EXPECT_TRUE(all_bytes(static_cast<char*>(moved) + 40, 4096 - 40, 0));
  EXPECT_EQ(GlobalLock(moved), moved);
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, MoveableObjectsAreReachedThroughLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(h, nullptr);
  char* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);  // the handle is not the memory
  EXPECT_TRUE(all_bytes(p, 64, 0));
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  std::memcpy(p, "moveable", 9);

  // While locked it grows only in place unless GMEM_MOVEABLE allows the move.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 16, 0), nullptr);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 16, GMEM_MOVEABLE), h);
  p = static_cast<char*>(GlobalLock(h));
  EXPECT_STREQ(p, "moveable");
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 3u);  // the lock count survives the move

  SetLastError(ERROR_INVALID_DATA);
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked: FALSE with no error
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  // Unlocked, it may move whatever the flags; the handle stays.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), h);
  EXPECT_EQ(GlobalSize(h), static_cast<SIZE_T>(1 << 20));
  EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "moveable");
  EXPECT_EQ(GlobalFree(h), nullptr);  // freed even while locked
  EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

TEST(GlobalMemory, DiscardedAndModifiedObjects) {
  // A zero-byte moveable object exists but is discarded until it is given memory.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_DISCARDED));
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalFlags(h), 0u);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_bytes(p, 16, 0));
  GlobalUnlock(h);
  EXPECT_EQ(GlobalDiscard(h), h);
  EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_DISCARDED));
  EXPECT_EQ(GlobalFree(h), nullptr);

  // GMEM_MODIFY turns a fixed object moveable without touching its memory.
  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 8);
  std::memcpy(f, "fixed!!", 8);
  EXPECT_EQ(GlobalReAlloc(f, 12345, GMEM_MODIFY), f);  // no attribute change: same object
  EXPECT_EQ(GlobalSize(f), 8u);
  HGLOBAL m = GlobalReAlloc(f, 0, GMEM_MODIFY | GMEM_MOVEABLE);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m, f);
  EXPECT_EQ(GlobalLock(m), f);
  EXPECT_STREQ(static_cast<char*>(GlobalLock(m)), "fixed!!");
  EXPECT_EQ(GlobalFlags(m) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalFree(m), nullptr);
}

TEST(GlobalMemory, RefusesWhatItDidNotHandOut) {
  int on_stack = 0;
  HGLOBAL bogus = &on_stack;
  struct Case {
    const char* name;
    std::function<bool()> refused;
  } cases[] = {
      {"GlobalFree", [&] { return GlobalFree(bogus) == bogus; }},
      {"LocalFree", [&] { return LocalFree(bogus) == bogus; }},
      {"GlobalLock", [&] { return GlobalLock(bogus) == nullptr; }},
      {"GlobalUnlock", [&] { return !GlobalUnlock(bogus); }},
      {"GlobalSize", [&] { return GlobalSize(bogus) == 0; }},
      {"GlobalFlags", [&] { return GlobalFlags(bogus) == GMEM_INVALID_HANDLE; }},
      {"GlobalHandle", [&] { return GlobalHandle(bogus) == nullptr; }},
      {"GlobalReAlloc", [&] { return GlobalReAlloc(bogus, 10, GMEM_MOVEABLE) == nullptr; }},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_TRUE(c.refused()) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.name;
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 4);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalFree(h), h);  // a second free is refused, not a double free

  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(GMEM_MODIFY, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LocalMemory, SharesTheGlobalRules) {
  HLOCAL f = LocalAlloc(LPTR, 32);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(all_bytes(f, 32, 0));
  EXPECT_EQ(LocalLock(f), f);
  EXPECT_EQ(LocalSize(f), 32u);

  HLOCAL m = LocalAlloc(LHND, 32);
  ASSERT_NE(m, nullptr);
  void* p = LocalLock(m);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, m);
  EXPECT_EQ(LocalHandle(p), m);
  EXPECT_EQ(LocalFlags(m) & LMEM_LOCKCOUNT, 1u);
  EXPECT_FALSE(LocalUnlock(m));
  EXPECT_EQ(LocalReAlloc(m, 64, LMEM_ZEROINIT), m);
  EXPECT_TRUE(all_bytes(LocalLock(m), 64, 0));
  EXPECT_EQ(LocalFree(m), nullptr);
  EXPECT_EQ(LocalFree(f), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(Heaps, AllocateResizeAndFree) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  auto* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_bytes(p, 100, 0));
  EXPECT_EQ(HeapSize(heap, 0, p), 100u);
  std::memset(p, 7, 100);

  EXPECT_EQ(HeapReAlloc(heap, 0, p, 50), p);  // shrinks in place
  SetLastError(0);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 20), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p), 50u);
  auto* q = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 200));
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(all_bytes(q, 50, 7));
  EXPECT_TRUE(all_bytes(q + 50, 150, 0));
  EXPECT_TRUE(HeapFree(heap, 0, q));
  EXPECT_FALSE(HeapFree(heap, 0, q));
  EXPECT_EQ(HeapSize(heap, 0, q), static_cast<SIZE_T>(-1));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_FALSE(HeapDestroy(heap));  // the process heap lives as long as the process
}

TEST(Heaps, PrivateHeapsKeepTheirLimitAndFreeEverythingWhenDestroyed) {
  HANDLE heap = HeapCreate(0, 0, 4096);
  ASSERT_NE(heap, nullptr);
  void* a = HeapAlloc(heap, 0, 3000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapAlloc(heap, 0, 2000), nullptr);  // beyond the heap's maximum
  EXPECT_EQ(HeapReAlloc(heap, 0, a, 5000), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, a), 3000u);
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, a));  // not the process heap's block
  for (int i = 0; i < 10; ++i) EXPECT_NE(HeapAlloc(heap, 0, 100), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));  // the leak checker sees whether the blocks went with it
  SetLastError(0);
  EXPECT_EQ(HeapAlloc(heap, 0, 10), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(MemoryFunctions, AbsurdSizesFailCleanly) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 16);
  HANDLE heap = GetProcessHeap();
  void* hp = HeapAlloc(heap, 0, 16);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(hp, nullptr);
  for (SIZE_T size : {SIZE_MAX, SIZE_MAX - 15, SIZE_T(1) << 62}) {
    struct Case {
      const char* name;
      std::function<void*()> call;
    } cases[] = {
        {"GlobalAlloc fixed", [&] { return GlobalAlloc(GMEM_FIXED, size); }},
        {"GlobalAlloc moveable", [&] { return GlobalAlloc(GHND, size); }},
        {"LocalAlloc", [&] { return LocalAlloc(LPTR, size); }},
        {"GlobalReAlloc", [&] { return GlobalReAlloc(g, size, GMEM_MOVEABLE); }},
        {"HeapAlloc", [&] { return HeapAlloc(heap, 0, size); }},
        {"HeapReAlloc", [&] { return HeapReAlloc(heap, 0, hp, size); }},
        {"VirtualAlloc", [&] { return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); }},
    };
    for (const Case& c : cases) {
      SetLastError(0);
      EXPECT_EQ(c.call(), nullptr) << c.name << " " << size;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << c.name << " " << size;
    }
  }
  EXPECT_EQ(GlobalSize(g), 16u);  // the failed reallocations left the blocks alone
  EXPECT_EQ(HeapSize(heap, 0, hp), 16u);
  EXPECT_EQ(GlobalFree(g), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, hp));
}

TEST(MemoryFunctions, FailureHookFailsExactlyTheNthAllocation) {
  ClearFailure guard;
  HANDLE heap = GetProcessHeap();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_NE(g, nullptr);

  // Every family counts, reallocations included.
  winplat::fail_nth_allocation(4);
  void* a = HeapAlloc(heap, 0, 8);                                                      // 1
  HLOCAL l = LocalAlloc(LMEM_FIXED, 8);                                                 // 2
  void* v = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);      // 3
  SetLastError(0);
  EXPECT_EQ(GlobalReAlloc(g, 64, GMEM_MOVEABLE), nullptr);                             // 4
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalSize(g), 8u);
  void* b = HeapReAlloc(heap, 0, a, 64);  // 5: after the failure, allocations work again
  EXPECT_NE(a, nullptr);
  EXPECT_NE(l, nullptr);
  EXPECT_NE(v, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, b));
  EXPECT_EQ(LocalFree(l), nullptr);
  EXPECT_TRUE(VirtualFree(v, 0, MEM_RELEASE));

  winplat::fail_nth_allocation(1);
  winplat::clear_allocation_failure();
  void* c = HeapAlloc(heap, 0, 8);
  EXPECT_NE(c, nullptr);
  HeapFree(heap, 0, c);
  EXPECT_EQ(GlobalFree(g), nullptr);
}

TEST(MemoryFunctions, FailureHookCountsAcrossThreads) {
  ClearFailure guard;
  constexpr int kThreads = 8, kEach = 200;
  std::atomic<int> failures{0};
  winplat::fail_nth_allocation(kThreads * kEach / 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&failures] {
      for (int i = 0; i < kEach; ++i) {
        HGLOBAL h = GlobalAlloc(GMEM_FIXED, 16);
        if (h)
          GlobalFree(h);
        else
          ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 1);
}

TEST(VirtualMemory, ReservesCommitsAndReleases) {
  const SIZE_T len = 256 * 1024;
  auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, len, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 65536, 0u);  // the allocation granularity

  unsigned char* page = base + 8192;
  ASSERT_EQ(VirtualAlloc(page + 100, 10, MEM_COMMIT, PAGE_READWRITE), page);  // page-rounded
  EXPECT_TRUE(all_bytes(page, 4096, 0));
  std::memset(page, 0xAB, 4096);
  ASSERT_EQ(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE), page);  // committing again keeps data
  EXPECT_TRUE(all_bytes(page, 4096, 0xAB));
  EXPECT_TRUE(VirtualFree(page, 4096, MEM_DECOMMIT));
  ASSERT_EQ(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE), page);
  EXPECT_TRUE(all_bytes(page, 4096, 0));  // decommitted contents are gone

  struct Case {
    const char* name;
    LPVOID addr;
    SIZE_T size;
    DWORD type;
    DWORD error;
  } frees[] = {
      {"release with a size", base, len, MEM_RELEASE, ERROR_INVALID_PARAMETER},
      {"release inside", page, 0, MEM_RELEASE, ERROR_INVALID_ADDRESS},
      {"both kinds", base, 0, MEM_RELEASE | MEM_DECOMMIT, ERROR_INVALID_PARAMETER},
      {"decommit past the end", base, len + 65536, MEM_DECOMMIT, ERROR_INVALID_ADDRESS},
  };
  for (const Case& c : frees) {
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(c.addr, c.size, c.type)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  SetLastError(0);
  EXPECT_EQ(VirtualAlloc(base + len, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);  // not reserved
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, 0x3), nullptr);  // two protections at once
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));

  // Address space alone may be reserved beyond the memory that could back it.
  void* wide = VirtualAlloc(nullptr, SIZE_T(64) << 30, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(wide, nullptr);
  EXPECT_TRUE(VirtualFree(wide, 0, MEM_RELEASE));
  EXPECT_EQ(VirtualAlloc(nullptr, SIZE_MAX, MEM_RESERVE, PAGE_NOACCESS), nullptr);

  auto* rw = static_cast<unsigned char*>(VirtualAlloc(nullptr, 100, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(rw, nullptr);
  rw[4095] = 1;  // a whole page is committed
  EXPECT_TRUE(VirtualFree(rw, 0, MEM_RELEASE));
}

TEST(MemoryMacros, TakeTheirArgumentsInWindowsOrder) {
  char buf[8] = "abcdefg";
  FillMemory(buf, 3, 'x');  // length before the fill byte
  EXPECT_STREQ(buf, "xxxdefg");
  MoveMemory(buf + 1, buf, 4);  // overlapping
  EXPECT_STREQ(buf, "xxxxdfg");
  CopyMemory(buf, "12", 2);
  ZeroMemory(buf + 5, 2);
  EXPECT_EQ(std::string(buf, 7), std::string("12xxd\0\0", 7));
  EXPECT_EQ(SecureZeroMemory(buf, 2), buf);
  EXPECT_EQ(buf[0] | buf[1], 0);
}

// The record's length must be set; the figures hold together; the machine setting stands in for
// the free address space.
TEST(MemoryStatus, NeedsItsLengthAndReportsConsistentFigures) {
  MEMORYSTATUSEX m = {};
  SetLastError(0);
  EXPECT_FALSE(GlobalMemoryStatusEx(&m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  m.dwLength = sizeof m;
  ASSERT_TRUE(GlobalMemoryStatusEx(&m));
  EXPECT_GT(m.ullTotalPhys, 0u);
  EXPECT_LE(m.ullAvailPhys, m.ullTotalPhys);
  EXPECT_LE(m.dwMemoryLoad, 100u);
  EXPECT_GE(m.ullTotalPageFile, m.ullTotalPhys);
  EXPECT_GT(m.ullAvailVirtual, 0u);
  EXPECT_LT(m.ullAvailVirtual, m.ullTotalVirtual);
  winplat::FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("AvailVirtualBytes", "1000"));
  ASSERT_TRUE(GlobalMemoryStatusEx(&m));
  EXPECT_EQ(m.ullAvailVirtual, 1000u);
}
