// Reader of display-list page records (MetaPage): parses a record from memory or a file, checks
// every size, offset, band entry and command against the record's own bounds, decodes the
// delta-coded runs into plain values and prints the whole record in readable form.
//
// Nothing here trusts the record: pages come back from files and from other processes. Every
// position is checked in 64-bit arithmetic before a byte is read, and a record that fails a check
// is refused with a message that names the stream, band and command concerned.
#pragma once

#include <dlruns.h>
#include <jobinfo.h>
#include <metapage.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pagerecord {

// Sizes and positions are computed in 64 bits (plain types, so they print with %llu and %lld).
using u64 = unsigned long long;
using i64 = long long;

// A command of a band, with its position in "Meta Command" for messages.
struct Command {
  BandCommand cmd;
  u64 position;
};

struct Band {
  BandTableEntry entry;
  std::vector<Command> commands;  // in recording order, without the band end
  McmdBandEnd end;
  u64 endPosition;                // of the band end in "Meta Command"
};

// A pattern of "ColorRop Data": its head and where its bits begin in the stream.
struct Pattern {
  PatternEntry head;
  u64 bitsOffset;
};

// A checked page record. It owns a copy of the record's bytes, so it stays valid on its own.
struct Page {
  std::vector<BYTE> record;
  GDIMETAPAGEHEAD head;
  BandTableHead table;
  std::vector<Band> bands;
  std::vector<Pattern> patterns;  // pattern number n is patterns[n - 1]

  const PageInfo& info() const { return head.pageInfo; }
  // A whole stream, its title included (offsets in commands count from the title's first byte).
  const BYTE* stream(MetaStreamId id) const { return record.data() + kHeaderSize + head.dwStreamOffset[id]; }
  u64 stream_size(MetaStreamId id) const { return head.dwStreamSize[id]; }

  static constexpr u64 kHeaderSize = META_PAGE_HEADER_SIZE;
};

// The full size a page record claims (272 + its stream bytes), from its header alone; for callers
// that find pages inside a longer stream. False with a message when even the header is short.
bool MeasurePage(const BYTE* data, size_t size, u64* record_size, std::string* error);

// Parses and checks a record of exactly size bytes. On failure returns false, sets *error and
// leaves *page unspecified.
bool ParsePage(const BYTE* data, size_t size, Page* page, std::string* error);

// Reads a file whole (a page record is at most 272 + 0xFFFFFFFF bytes).
bool ReadRecordFile(const std::string& path, std::vector<BYTE>* bytes, std::string* error);

// Decoders of the run encodings. Without an output vector they only check. first_y is the y in
// band from the command; every point and row must stay within one band (y 0..255) and every
// coordinate within the signed 16-bit range. max_items bounds what a hostile run may make a
// caller store.
bool DecodePointRun(const BYTE* run, size_t bytes, int first_y, std::vector<DlPoint>* points,
                    std::string* error, size_t max_items = 1u << 22);
bool DecodeSpanDeltaRun(const BYTE* run, size_t bytes, int first_y, std::vector<DlSpan>* spans,
                        std::string* error);

// The decoded geometry of one checked command of a page (MCMD_OP_PIXEL: points;
// MCMD_OP_SCANLINE0 and MCMD_OP_SCANLINE1: spans, row by row, spans of a row in order).
bool CommandPoints(const Page& page, const BandCommand& cmd, std::vector<DlPoint>* points,
                   std::string* error);
bool CommandSpans(const Page& page, const BandCommand& cmd, std::vector<DlSpan>* spans,
                  std::string* error);

// Readable form of a checked page. verbose prints every decoded point, span and data byte count;
// otherwise long lists are cut short.
std::string FormatPage(const Page& page, bool verbose = false);

}  // namespace pagerecord
