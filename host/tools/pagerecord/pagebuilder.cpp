/*
 * Collects payload bytes in one buffer per stream and commands in one list per band, then joins
 * them into a single record in Build(). A payload has to be appended before its command is made,
 * because the command carries the offset that the append returned; the helpers for runs and images
 * do both steps in that order. Byte and cost totals build up per band along the way and end up in
 * both the band table and the band ends. The command stream holds only its title until Build()
 * fills a copy of it.
 */
#include "pagebuilder.h"

#include <cstring>

namespace pagerecord {

PageBuilder::PageBuilder(unsigned bands) : bands_(bands) {
  info_.wBandCount = static_cast<WORD>(bands);
  // Each stream starts with its title, so the first payload offset is META_STREAM_TITLE_SIZE and
  // not 0. The reader refuses offsets that point into the title.
  for (int i = 0; i < META_STREAM_COUNT; ++i)
    streams_[i].assign(kMetaStreamTitle[i], kMetaStreamTitle[i] + META_STREAM_TITLE_SIZE);
}

DWORD PageBuilder::Append(MetaStreamId id, unsigned band, const void* bytes, size_t count) {
  std::vector<BYTE>& s = streams_[id];
  // Taken before the insert, when the old size is the position of the first new byte.
  const DWORD offset = static_cast<DWORD>(s.size());
  const BYTE* p = static_cast<const BYTE*>(bytes);
  s.insert(s.end(), p, p + count);
  // An out-of-range band drops only the accounting: the bytes are still stored and the returned
  // offset is valid.
  if (band < bands_.size()) bands_[band].bytes += static_cast<DWORD>(count);
  return offset;
}

DWORD PageBuilder::AddBitBltData(unsigned band, const void* bytes, size_t count) {
  return Append(META_STREAM_BITBLT, band, bytes, count);
}
DWORD PageBuilder::AddGraphData(unsigned band, const void* bytes, size_t count) {
  return Append(META_STREAM_GRAPH, band, bytes, count);
}
DWORD PageBuilder::AddColorRopData(const void* bytes, size_t count) {
  return Append(META_STREAM_COLORROP, 0, bytes, count);
}
DWORD PageBuilder::AddFontData(const void* bytes, size_t count) {
  return Append(META_STREAM_FONT, 0, bytes, count);
}

// A command for a band that does not exist is dropped without notice. Otherwise its own size joins
// the payload bytes in the band's total, which keeps that total at or above the command bytes, as
// CheckBandEnd requires.
void PageBuilder::AddCommand(unsigned band, const BandCommand& cmd) {
  if (band >= bands_.size()) return;
  bands_[band].commands.push_back(cmd);
  bands_[band].bytes += sizeof(BandCommand);
}

void PageBuilder::AddRectangle(unsigned band, BYTE y, unsigned lines, WORD x, WORD width) {
  McmdRectangle r{};
  r.bOp = MCMD_OP_RECTANGLE;
  r.bY = y;
  // Stored less one so that 256 lines fit in a byte: 256 becomes 255 and 1 becomes 0.
  r.bLinesMinus1 = static_cast<BYTE>(lines - 1);
  r.wX = x;
  r.wWidth = width;
  Add(band, r);
}

bool PageBuilder::AddPointRun(unsigned band, const std::vector<DlPoint>& points) {
  std::vector<BYTE> run(DLRUN_PointRunMaxBytes(points.size()));
  const DWORD n = DLRUN_EncodePointRun(points.data(), static_cast<DWORD>(points.size()), run.data(),
                                       static_cast<DWORD>(run.size()));
  // Nothing has been appended at this point, so a refused run leaves the builder unchanged.
  // points[0] below is read only once the encoder has produced bytes.
  if (n == 0) return false;
  McmdRun c{MCMD_OP_PIXEL, static_cast<BYTE>(points[0].y), static_cast<WORD>(n), AddGraphData(band, run.data(), n)};
  Add(band, c);
  return true;
}

bool PageBuilder::AddSpanRun(unsigned band, BYTE y, const std::vector<DlSpan>& spans) {
  std::vector<BYTE> run(DLRUN_SpanRunMaxBytes(spans.size()));
  const DWORD n = DLRUN_EncodeSpanDeltaRun(spans.data(), static_cast<DWORD>(spans.size()), run.data(),
                                           static_cast<DWORD>(run.size()));
  if (n == 0) return false;
  McmdRun c{MCMD_OP_SCANLINE0, y, static_cast<WORD>(n), AddGraphData(band, run.data(), n)};
  Add(band, c);
  return true;
}

// The reader finds the next pattern by skipping wRows times wRowBytes after the head, so bits must
// have exactly that length or the patterns after it are misread. The count is raised before it is
// returned, which makes the first pattern number 1.
DWORD PageBuilder::AddPattern(const PatternEntry& head, const std::vector<BYTE>& bits) {
  AddColorRopData(&head, sizeof head);
  AddColorRopData(bits.data(), bits.size());
  return ++patterns_;
}

// The head is a copy, so setting its byte count does not touch the caller's. The bitmap must
// follow the head directly, as only the head's offset is returned.
DWORD PageBuilder::AddGlyph(GlyphHead head, const std::vector<BYTE>& bitmap) {
  SetGlyphBitmapBytes(head, static_cast<DWORD>(bitmap.size()));
  const DWORD offset = AddFontData(&head, sizeof head);
  AddFontData(bitmap.data(), bitmap.size());
  return offset;
}

// Descriptor and rows are appended back to back because the command holds the descriptor's offset
// alone; the reader takes the rows from just behind it.
void PageBuilder::AddImage(unsigned band, BYTE format, const ImageDescriptor& descriptor,
                           const std::vector<BYTE>& rows) {
  const DWORD offset = AddBitBltData(band, &descriptor, sizeof descriptor);
  AddBitBltData(band, rows.data(), rows.size());
  McmdBitBlt c{MCMD_OP_BITBLT, format, descriptor.wWidth, offset};
  Add(band, c);
}

void PageBuilder::SetBandMark(unsigned band, DWORD mark) {
  if (band < bands_.size()) bands_[band].mark = mark;
}

void PageBuilder::AddCost(unsigned band, DWORD cost) {
  if (band < bands_.size()) bands_[band].cost += cost;
}

// Changes no member, so it can be called again after more has been added.
std::vector<BYTE> PageBuilder::Build() const {
  // "Meta Command": title, band table head and entries, each band's commands and band end, trailer.
  std::vector<BYTE> meta = streams_[META_STREAM_COMMAND];
  auto put = [&meta](const void* p, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    meta.insert(meta.end(), b, b + n);
  };
  const BandTableHead head{BAND_TABLE_TAG, static_cast<BYTE>(bands_.size())};
  put(&head, sizeof head);
  // The table entries for the whole page come first and the commands after them, since the reader
  // loads the complete table before the first band.
  for (const BandState& b : bands_) {
    const BandTableEntry e{b.mark, static_cast<DWORD>(b.commands.size()), b.bytes, b.cost};
    put(&e, sizeof e);
  }
  for (const BandState& b : bands_) {
    for (const BandCommand& c : b.commands) put(&c, sizeof c);
    // The band end has 16-bit counters and keeps the low half of each total: 70000 bytes become
    // 4464. The heavy flag is taken from the full 32-bit cost and is set only above
    // BAND_HEAVY_COST, not at it.
    const McmdBandEnd end{MCMD_OP_BANDEND, static_cast<BYTE>(b.cost > BAND_HEAVY_COST ? 1 : 0),
                          static_cast<WORD>(b.commands.size()), static_cast<WORD>(b.bytes),
                          static_cast<WORD>(b.cost)};
    put(&end, sizeof end);
  }
  put(kMetaPageTrailer, META_PAGE_TRAILER_SIZE);

  const std::vector<BYTE>* streams[META_STREAM_COUNT] = {&meta, &streams_[1], &streams_[2], &streams_[3],
                                                         &streams_[4]};
  GDIMETAPAGEHEAD h{};
  h.dwHeaderSize = META_PAGE_HEADER_SIZE;
  DWORD offset = 0;
  // Offsets are running sums, so the streams lie without gaps: sizes 500, 40 and 60 start at 0,
  // 500 and 540.
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    const DWORD size = static_cast<DWORD>(streams[i]->size());
    h.dwStreamSize[i] = size;
    h.dwStreamOffset[i] = offset;
    offset += size;
  }
  h.dwStreamBytes = offset;
  // The caller's page description goes in first and the derived fields are written over the copy.
  // The descriptors' chunk byte counts stay as the caller set them.
  h.pageInfo = info_;
  h.pageInfo.wSize = PAGE_INFO_SIZE;
  h.pageInfo.dwOne = 1;
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    StreamDescriptor& d = PageInfoStream(h.pageInfo, MetaStreamId(i));
    d.dwSize = h.dwStreamSize[i];
    d.dwLength = h.dwStreamSize[i];
  }

  std::vector<BYTE> record(reinterpret_cast<const BYTE*>(&h), reinterpret_cast<const BYTE*>(&h) + sizeof h);
  for (const auto* s : streams) record.insert(record.end(), s->begin(), s->end());
  return record;
}

}  // namespace pagerecord
