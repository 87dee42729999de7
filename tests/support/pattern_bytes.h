// Repeatable bytes that look like data: a linear congruential sequence from a seed, for tests that
// write and read back job data.
#pragma once

#include <cstddef>
#include <string>

inline std::string PatternBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}
