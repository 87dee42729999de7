// Memory functions: a hook that makes an allocation fail, so tests can walk the out-of-memory
// paths of the code that uses the Global/Local/Heap/Virtual functions.
#pragma once

#include <cstdint>

namespace winplat {

// The n-th allocation or reallocation from now made through GlobalAlloc/GlobalReAlloc,
// LocalAlloc/LocalReAlloc, HeapAlloc/HeapReAlloc or VirtualAlloc fails as if memory had run out
// (1 = the next one); the ones before and after succeed. 0 cancels. Process-wide, thread-safe.
void fail_nth_allocation(uint64_t n);
void clear_allocation_failure();

}  // namespace winplat
