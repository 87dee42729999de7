// Text formatting and names used by the page-record reader.
#pragma once

#include <metapage.h>

#include <string>

namespace pagerecord {

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The name of a stream as its title spells it ("Graph Data").
const char* StreamName(MetaStreamId id);

// Name of a command's op code ("COLOR_ROP", "TEXT", ...), or "?" for an unknown one.
const char* OpName(BYTE op);

}  // namespace pagerecord
