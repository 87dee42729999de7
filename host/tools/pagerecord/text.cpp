/*
 * Makes the text for the page-record reader's messages, building formatted strings and mapping
 * stream ids and op codes to fixed names, with "?" for values it doesn't know.
 */
#include "text.h"

#include <cstdarg>
#include <cstdio>

namespace pagerecord {

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The measuring pass uses up ap, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s;
  if (n > 0) {
    // One extra byte takes the terminator vsnprintf writes, and the second resize drops it again.
    s.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(s.data(), s.size(), fmt, again);
    s.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return s;
}

const char* StreamName(MetaStreamId id) {
  static const char* const kNames[META_STREAM_COUNT] = {"Meta Command", "BitBlt Data", "Graph Data",
                                                        "ColorRop Data", "Font Data"};
  return static_cast<unsigned>(id) < META_STREAM_COUNT ? kNames[id] : "?";
}

const char* OpName(BYTE op) {
  // Every op from MCMD_OP_TEXT upward is text, so this range is tested before the single codes.
  if (op >= MCMD_OP_TEXT) return "TEXT";
  switch (op) {
    case MCMD_OP_COLOR_ROP: return "COLOR_ROP";
    case MCMD_OP_BITBLT: return "BITBLT";
    case MCMD_OP_PIXEL: return "PIXEL";
    case MCMD_OP_SCANLINE0: return "SCANLINE0";
    case MCMD_OP_SCANLINE1: return "SCANLINE1";
    case MCMD_OP_VERTLINE: return "VERTLINE";
    case MCMD_OP_RECTANGLE: return "RECTANGLE";
    case MCMD_OP_BANDEND: return "BANDEND";
    default: return "?";
  }
}

}  // namespace pagerecord
