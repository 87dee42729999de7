// render's intake: a job opened as the driver opens it, then any sequence of packets (job
// records, pages whole or in pieces, end packets). Input: packets, each a 32-bit little-endian
// length and that many bytes (the last one cut to what is left). Besides the sanitizers' checks,
// nothing may reach the ring while render holds no job record.
//
// The process runs on the virtual clock: a packet that finds the ring full waits a bounded time
// for a slot, and that wait costs no real time.
#include <winplat/clock.h>

#include "../support/fuzz_support.h"
#include "../support/render_side.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  winplat::use_virtual_clock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root();
  winplat::clear_debug_output();
  fuzzsupport::Input in(data, size);
  fuzzsupport::RenderSide render;
  if (!render.ok()) return 0;
  for (int packets = 0; in.left() >= 4 && packets < 64; ++packets) {
    const uint32_t length = in.U32();
    const uint8_t* bytes;
    const size_t n = in.Take(length, &bytes);
    render.Send(n ? bytes : nullptr, n);
    // A packet that begins with the job packet's tag and is taken is not always a job record (it
    // may be a piece of a page): what counts is whether render holds one.
    if (!render.HoldsJobRecord() && !render.RingEmpty())
      fuzzsupport::Broken("a slot was published before any job record was accepted");
    render.Drain();
  }
  render.End();
  return 0;
}
