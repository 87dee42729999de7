// Pieces that the reader's source files share and that are not part of its interface.
#pragma once

#include <string>

namespace jobstream {

// printf-style formatting into a string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace jobstream
