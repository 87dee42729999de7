// The band decoders: JBIG stripes, row-delta rows and word-coder bands. Input: [0] the decoder,
// [1..2] width or row bytes, [3..4] rows, then the coded bytes.
#include <bandcodecs/bandcodecs.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Input in(data, size);
  const uint8_t which = in.U8();
  const uint32_t across = in.U16();
  const uint32_t rows = in.U16();
  const uint8_t* coded = in.rest();
  const size_t n = in.left();
  // A band is at most 256 lines of a 51,200-dot sheet at 8 bits a dot.
  if (static_cast<uint64_t>(across) * rows > (64u << 20)) return 0;
  std::vector<uint8_t> plane;
  std::string error;
  switch (which % 3) {
    case 0:
      bandcodecs::DecodeJbigPlane(coded, n, across & ~7u, rows, &plane, &error);
      break;
    case 1:
      bandcodecs::DecodeRowDelta(coded, n, across, rows, &plane, &error);
      break;
    default: {
      bool lastBand = false;
      bandcodecs::DecodeWordBand(coded, n, across & ~3u, rows, &plane, &lastBand, &error);
      break;
    }
  }
  return 0;
}
