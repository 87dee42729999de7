// The debug sink behind OutputDebugString: every string is kept in memory for tests (the newest
// kDebugKeep) and copied where the WINPLAT_DEBUG environment variable says: "stderr", or the host
// path of a file the strings are appended to. Strings are kept and copied exactly as given,
// one entry per call, UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace winplat {

inline constexpr const char* kDebugEnvVar = "WINPLAT_DEBUG";
inline constexpr size_t kDebugKeep = 10000;

// The strings captured so far, oldest first; the sink is left empty.
std::vector<std::string> take_debug_output();
// Drops what was captured.
void clear_debug_output();

}  // namespace winplat
