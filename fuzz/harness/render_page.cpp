// Rendering a page record: a job record whose poster, turn, duplex, dot depth and coding come from
// the input's first bytes, then the rest of the input as one page record (its header's size words
// set as the driver sets them), sent whole or in pieces, once or more. When render takes every
// packet, what it wrote must read back: the job stream parses and every page decodes.
//
// Control bytes: [0] bits 0-2 poster (1..4: 2, 4, 9, 16 tiles), bit 3 turned by 180 degrees,
// bits 4-6 document style (0..4), bit 7 grey job; [1] bits 0-1 the colour library's dot-depth mode,
// bit 2 streamed in pieces, bits 3-4 pages (1..3), bits 5-7 copies - 1; [2] binding orientation
// (0..2); [3] piece size / 16 when streamed.
#include <metapage.h>

#include "../support/fuzz_support.h"
#include "../support/render_side.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root();
  winplat::clear_debug_output();
  fuzzsupport::Input in(data, size);
  const uint8_t c0 = in.U8(), c1 = in.U8(), c2 = in.U8(), c3 = in.U8();
  if (in.left() < META_PAGE_HEADER_SIZE || in.left() > (8u << 20)) return 0;

  static const WORD kPoster[] = {POSTER_NONE, POSTER_2, POSTER_4, POSTER_9, POSTER_16, POSTER_NONE, POSTER_NONE, POSTER_NONE};
  JobInfoPacket job = fuzzsupport::PlainJobPacket();
  job.block.PosterCode = kPoster[c0 & 7];
  job.block.bRotate180 = (c0 >> 3) & 1;
  const WORD style = (c0 >> 4) & 7;
  if (style && style <= 4) job.block.wDocStyle = static_cast<WORD>(style | JOB_DOC_STYLE_PACKET_BITS);
  job.block.CMSSettings.MonoMode = c0 >> 7;
  job.block.CMSSettings.CMSBitMode = c1 & 3;
  job.block.wCopies = static_cast<WORD>((c1 >> 5) + 1);
  job.block.wOrientation = c2 % 3;
  const bool streamed = (c1 >> 2) & 1;
  const int pages = 1 + ((c1 >> 3) & 3) % 3;
  const size_t piece = 16u * (c3 + 1u);

  // The header's size words are the driver's: the header's own size (which no packet tag
  // shares) and what arrived.
  std::vector<BYTE> page(in.rest(), in.rest() + in.left());
  const DWORD header = META_PAGE_HEADER_SIZE, body = static_cast<DWORD>(page.size() - META_PAGE_HEADER_SIZE);
  std::memcpy(page.data(), &header, 4);
  std::memcpy(page.data() + 4, &body, 4);

  fuzzsupport::RenderSide render;
  if (!render.ok()) return 0;
  if (!render.Send(&job, sizeof job)) return 0;
  render.Drain();
  bool taken = true;
  for (int p = 0; p < pages && taken; ++p) {
    if (streamed) {
      // The page is taken when its header and every piece are.
      taken = render.Send(page.data(), META_PAGE_HEADER_SIZE);
      for (size_t at = META_PAGE_HEADER_SIZE; at < page.size(); at += piece) {
        taken = render.Send(page.data() + at, std::min(piece, page.size() - at)) && taken;
        render.Drain();
      }
    } else {
      // Poster tiles come one per call; a full ring answers 0 until it is drained.
      taken = render.SendUntilTaken(page.data(), page.size(), 40);
    }
  }
  taken = render.End() && taken;
  if (taken) {
    const std::string problem = fuzzsupport::CheckStream(render.stream());
    if (!problem.empty()) fuzzsupport::Broken("render took the job but its stream does not read back", problem);
  }
  return 0;
}
