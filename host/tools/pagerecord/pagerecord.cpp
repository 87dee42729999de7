// Parsing and checking of a page record.
#include "pagerecord.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "text.h"

namespace pagerecord {
namespace {

constexpr u64 kTitle = META_STREAM_TITLE_SIZE;

// Returns false so that a check can report and leave in one statement. A null error pointer drops
// the message but not the failure.
bool Fail(std::string* error, std::string msg) {
  if (error) *error = std::move(msg);
  return false;
}

// The checks of one record. Every position is compared in 64 bits against the size of the stream
// it lies in before anything is read there.
class Checker {
 public:
  Checker(Page& page, std::string* error) : p_(page), error_(error) {}

  // The order matters, and the first failure ends the run. Header proves where the streams lie,
  // Titles that each is long enough for the later subtractions, and Patterns fills the list
  // against which Commands looks up pattern references.
  bool Run() {
    return Header() && Titles() && Info() && Patterns() && Commands();
  }

 private:
  bool Fail(const std::string& msg) { return pagerecord::Fail(error_, msg); }

  bool Header() {
    const GDIMETAPAGEHEAD& h = p_.head;
    // Added in 64 bits, because five 32-bit sizes could wrap round and match the total field by
    // accident.
    u64 sum = 0;
    for (int i = 0; i < META_STREAM_COUNT; ++i) sum += h.dwStreamSize[i];
    if (sum != h.dwStreamBytes)
      return Fail(Format("header: the five stream sizes add up to %llu bytes, the total field says %u",
                         static_cast<unsigned long long>(sum), h.dwStreamBytes));
    // Each stream must start where the one before it ends: sizes 500 and 40 demand offsets 0, 500
    // and 540. Together with the total, which ParsePage has compared with the record size, this
    // places each stream inside the record.
    u64 expect = 0;
    for (int i = 0; i < META_STREAM_COUNT; ++i) {
      if (h.dwStreamOffset[i] != expect)
        return Fail(Format("header: \"%s\" is said to start at %u; the streams before it end at %llu",
                           StreamName(MetaStreamId(i)), h.dwStreamOffset[i],
                           static_cast<unsigned long long>(expect)));
      expect += h.dwStreamSize[i];
    }
    return true;
  }

  bool Titles() {
    for (int i = 0; i < META_STREAM_COUNT; ++i) {
      const MetaStreamId id = MetaStreamId(i);
      // Later checks subtract the title length from a stream size without testing again, and this
      // comparison is what keeps that from wrapping.
      if (p_.stream_size(id) < kTitle)
        return Fail(Format("\"%s\" is %llu bytes, shorter than its %llu-byte title", StreamName(id),
                           p_.stream_size(id), kTitle));
      if (std::memcmp(p_.stream(id), kMetaStreamTitle[i], kTitle) != 0)
        return Fail(Format("\"%s\" does not begin with its title", StreamName(id)));
    }
    return true;
  }

  bool Info() {
    const PageInfo& info = p_.head.pageInfo;
    if (info.wSize != PAGE_INFO_SIZE)
      return Fail(Format("PageInfo: size field is %u, not %d", info.wSize, PAGE_INFO_SIZE));
    if (info.dwOne != 1) return Fail(Format("PageInfo: the word at 104 is %u, not 1", info.dwOne));
    if (info.wBandCount > META_MAX_BANDS)
      return Fail(Format("PageInfo: band count %u is over %d", info.wBandCount, META_MAX_BANDS));
    // Only the bits under PAGE_DEPTH_MASK are judged; other bits in the code pass, though the
    // message shows the whole value.
    const unsigned depth = info.wDepthCode & PAGE_DEPTH_MASK;
    if (depth != 0 && depth != 1 && depth != 2 && depth != 4)
      return Fail(Format("PageInfo: depth code 0x%04X is not 0, 1, 2 or 4", info.wDepthCode));
    for (int i = 0; i < META_STREAM_COUNT; ++i) {
      const MetaStreamId id = MetaStreamId(i);
      const StreamDescriptor& d = PageInfoStream(info, id);
      // The descriptor repeats the stream size in two fields, and both must agree with the header.
      if (d.dwSize != p_.stream_size(id) || d.dwLength != p_.stream_size(id))
        return Fail(Format("PageInfo: the descriptor of \"%s\" says %u and %u bytes, the header %llu",
                           StreamName(id), d.dwSize, d.dwLength, p_.stream_size(id)));
      if (d.dwChunkBytes > d.dwSize)
        return Fail(Format("PageInfo: the descriptor of \"%s\" holds %u chunk bytes of %u", StreamName(id),
                           d.dwChunkBytes, d.dwSize));
    }
    return true;
  }

  // The stream carries no pattern count, so this walks from head to head until it lands exactly on
  // the end. A stream of only its title is valid and holds no patterns. The entries found here set
  // the range of numbers a colour command may refer to.
  bool Patterns() {
    const BYTE* s = p_.stream(META_STREAM_COLORROP);
    const u64 size = p_.stream_size(META_STREAM_COLORROP);
    u64 pos = kTitle;
    while (pos < size) {
      const size_t number = p_.patterns.size() + 1;
      // pos is below size inside the loop, so the subtraction cannot wrap; adding the head size to
      // pos is avoided for the same reason throughout.
      if (size - pos < sizeof(PatternEntry))
        return Fail(Format("\"ColorRop Data\": the head of pattern %zu at %llu runs past the stream (%llu bytes)",
                           number, pos, size));
      Pattern pat;
      std::memcpy(&pat.head, s + pos, sizeof pat.head);
      pat.bitsOffset = pos + sizeof(PatternEntry);
      // Widened before multiplying, so the product is exact for the largest rows and row bytes.
      const u64 bits = static_cast<u64>(pat.head.wRows) * pat.head.wRowBytes;
      if (pat.head.wWidth == 0 || pat.head.wRows == 0)
        return Fail(Format("\"ColorRop Data\": pattern %zu at %llu is %u x %u pixels", number, pos,
                           pat.head.wWidth, pat.head.wRows));
      // Format 1 has one bit a pixel: 3 bytes a row are enough for 24 pixels and too few for 25.
      // The row length of other formats is not compared with the width.
      if (pat.head.bFormat == 1 && static_cast<u64>(pat.head.wRowBytes) * 8 < pat.head.wWidth)
        return Fail(Format("\"ColorRop Data\": pattern %zu at %llu has %u bytes a row for %u pixels", number,
                           pos, pat.head.wRowBytes, pat.head.wWidth));
      if (bits > size - pat.bitsOffset)
        return Fail(Format("\"ColorRop Data\": pattern %zu at %llu: %llu bytes of bits run past the stream "
                           "(%llu bytes)", number, pos, bits, size));
      p_.patterns.push_back(pat);
      // Even with no bits the position moves on by a whole head, so the loop must end.
      pos = pat.bitsOffset + bits;
    }
    return true;
  }

  // bytes at offset lie in the stream, after its title.
  bool InStream(MetaStreamId id, u64 offset, u64 bytes, const std::string& what) {
    // The offset is tested against the size first, so that size - offset cannot wrap. In a stream
    // of 1000 bytes, 10 bytes at 990 pass and 11 fail. Zero bytes at offset 1000 pass too, which
    // an empty bitmap at the end of the stream needs.
    const u64 size = p_.stream_size(id);
    if (offset < kTitle)
      return Fail(Format("%s: offset %llu points into the title of \"%s\"", what.c_str(), offset, StreamName(id)));
    if (offset > size || bytes > size - offset)
      return Fail(Format("%s: %llu bytes at offset %llu run past the end of \"%s\" (%llu bytes)", what.c_str(),
                         bytes, offset, StreamName(id), size));
    return true;
  }

  // Reads the stream front to back with a single position: table head, table entries, then each
  // band's commands up to its band end, then the trailer. The position never passes the start of
  // the trailer, and each subtraction from limit relies on that.
  bool Commands() {
    const BYTE* s = p_.stream(META_STREAM_COMMAND);
    const u64 size = p_.stream_size(META_STREAM_COMMAND);
    u64 pos = kTitle;
    // Room for both the table head and the trailer is proved together, so pos is at most limit
    // once the head has been read.
    if (size - pos < sizeof(BandTableHead) + META_PAGE_TRAILER_SIZE)
      return Fail(Format("\"Meta Command\" is %llu bytes: no room for the band table and the trailer", size));
    std::memcpy(&p_.table, s + pos, sizeof p_.table);
    pos += sizeof(BandTableHead);
    if (p_.table.bTag != BAND_TABLE_TAG)
      return Fail(Format("band table: tag 0x%02X, not 0x%02X", p_.table.bTag, BAND_TABLE_TAG));
    if (p_.table.bBandCount > META_MAX_BANDS)
      return Fail(Format("band table: %u bands; a page has at most %d", p_.table.bBandCount, META_MAX_BANDS));
    const u64 limit = size - META_PAGE_TRAILER_SIZE;  // where the trailer must begin
    const u64 table = static_cast<u64>(p_.table.bBandCount) * sizeof(BandTableEntry);
    if (table > limit - pos)
      return Fail(Format("band table: %u entries need %llu bytes; \"Meta Command\" has %llu before its trailer",
                         p_.table.bBandCount, table, limit - pos));
    p_.bands.resize(p_.table.bBandCount);
    for (auto& b : p_.bands) {
      std::memcpy(&b.entry, s + pos, sizeof b.entry);
      pos += sizeof(BandTableEntry);
    }
    for (size_t band = 0; band < p_.bands.size(); ++band) {
      Band& b = p_.bands[band];
      if (b.entry.BandMark > 1)
        return Fail(Format("band %zu: band mark %u is not 0 or 1", band, b.entry.BandMark));
      // The band end closes a band, not the count in its table entry. The two are compared
      // afterwards in CheckBandEnd.
      for (;;) {
        // Measured to the trailer rather than to the end of the stream, so trailer bytes are never
        // taken for a command.
        if (limit - pos < sizeof(BandCommand))
          return Fail(Format("band %zu: its commands run into the trailer without a band end", band));
        Command c;
        std::memcpy(&c.cmd, s + pos, sizeof c.cmd);
        c.position = pos;
        pos += sizeof(BandCommand);
        // A band end takes the same space as a command but is kept apart from the list, so
        // commands.size() is the number the table and the band end should state.
        if (c.cmd.bOp == MCMD_OP_BANDEND) {
          b.end = BandCommandAs<McmdBandEnd>(c.cmd);
          b.endPosition = c.position;
          break;
        }
        // The text names the place for error messages, counting bands and commands from 0. A
        // command joins the list only after passing, so the list size is its index.
        if (!CheckCommand(c.cmd, Format("band %zu command %zu (%s)", band, b.commands.size(), OpName(c.cmd.bOp))))
          return false;
        b.commands.push_back(c);
      }
      if (!CheckBandEnd(band, b)) return false;
    }
    // Bytes left over mean that the table names fewer bands than the stream holds, or that
    // something else was put in before the trailer.
    if (pos != limit)
      return Fail(Format("\"Meta Command\": %llu bytes between the last band end and the trailer", limit - pos));
    if (std::memcmp(s + limit, kMetaPageTrailer, META_PAGE_TRAILER_SIZE) != 0)
      return Fail("\"Meta Command\" does not end with \"KTMF\"");
    return true;
  }

  // Compares three accounts of one band: the 32-bit table entry, the 16-bit band end and the
  // commands actually read.
  bool CheckBandEnd(size_t band, const Band& b) {
    const u64 found = b.commands.size();
    if (b.entry.dwCommands != found)
      return Fail(Format("band %zu: the band table counts %u commands, the band holds %llu", band,
                         b.entry.dwCommands, found));
    // The band end keeps the low 16 bits of the count, so a band of 65537 commands must state 1.
    if (b.end.wCommands != (found & 0xFFFF))
      return Fail(Format("band %zu: the band end counts %u commands, the band holds %llu", band, b.end.wCommands,
                         found));
    // Only a lower bound can be tested here, as the total also counts payload bytes that lie in
    // other streams.
    if (static_cast<u64>(b.entry.dwBytes) < found * sizeof(BandCommand))
      return Fail(Format("band %zu: byte total %u is less than its %llu command bytes", band, b.entry.dwBytes,
                         found * sizeof(BandCommand)));
    if (b.end.wBytes != (b.entry.dwBytes & 0xFFFF))
      return Fail(Format("band %zu: the band end's byte total %u does not match the band table's %u", band,
                         b.end.wBytes, b.entry.dwBytes));
    if (b.end.bHeavy > 1) return Fail(Format("band %zu: band-end flag %u is not 0 or 1", band, b.end.bHeavy));
    // The table leaves the cost 0 for one screening depth; the band end always carries it.
    if (b.entry.dwCost != 0) {
      if (b.end.wCost != (b.entry.dwCost & 0xFFFF))
        return Fail(Format("band %zu: the band end's cost %u does not match the band table's %u", band,
                           b.end.wCost, b.entry.dwCost));
      // Decided from the 32-bit cost of the table, since the band end's 16 bits may have lost the
      // high part. With a table cost of 0 this is skipped, and the band end's cost is accepted as
      // it stands.
      if (b.end.bHeavy != (b.entry.dwCost > BAND_HEAVY_COST ? 1 : 0))
        return Fail(Format("band %zu: band-end flag %u does not match the cost %u", band, b.end.bHeavy,
                           b.entry.dwCost));
    }
    return true;
  }

  // Proves that what a command points to exists and fits, which lets FormatPage follow the offsets
  // without testing them. The parameter what says which command it is and begins each message.
  bool CheckCommand(const BandCommand& cmd, const std::string& what) {
    const BYTE op = cmd.bOp;
    // Text covers the whole range from MCMD_OP_TEXT upwards, so it has to be split off before the
    // switch compares single values.
    if (op >= MCMD_OP_TEXT) return CheckText(BandCommandAs<McmdText>(cmd), what);
    switch (op) {
      case MCMD_OP_COLOR_ROP: {
        const McmdColorRop c = BandCommandAs<McmdColorRop>(cmd);
        // A zero top byte means a plain colour, which needs no further check. Any other value must
        // be a kind that IsPatternReference accepts.
        const DWORD kind = c.dwColor >> 24;
        if (kind == 0) return true;
        if (!IsPatternReference(c.dwColor))
          return Fail(Format("%s: colour 0x%08X is neither 0x00RRGGBB nor a pattern reference", what.c_str(),
                             c.dwColor));
        const DWORD number = c.dwColor & 0xFFFFFF;
        // Pattern numbers start at 1, so with three patterns 1 to 3 are valid and 0 is refused
        // like 4.
        if (number == 0 || number > p_.patterns.size())
          return Fail(Format("%s: refers to pattern %u; \"ColorRop Data\" holds %zu", what.c_str(), number,
                             p_.patterns.size()));
        return true;
      }
      case MCMD_OP_BITBLT:
        return CheckImage(BandCommandAs<McmdBitBlt>(cmd), what);
      case MCMD_OP_PIXEL: {
        const McmdRun r = BandCommandAs<McmdRun>(cmd);
        if (!InStream(META_STREAM_GRAPH, r.dwOffset, r.wByteCount, what)) return false;
        std::string why;
        // The null output asks for decoding without storing points: the run is walked only to
        // prove that it is well formed. The bounds test above must come first, because the decoder
        // reads the bytes.
        if (!DecodePointRun(p_.stream(META_STREAM_GRAPH) + r.dwOffset, r.wByteCount, r.bY, nullptr, &why))
          return Fail(what + ": " + why);
        return true;
      }
      case MCMD_OP_SCANLINE0: {
        const McmdRun r = BandCommandAs<McmdRun>(cmd);
        if (!InStream(META_STREAM_GRAPH, r.dwOffset, r.wByteCount, what)) return false;
        std::string why;
        if (!DecodeSpanDeltaRun(p_.stream(META_STREAM_GRAPH) + r.dwOffset, r.wByteCount, r.bY, nullptr, &why))
          return Fail(what + ": " + why);
        return true;
      }
      case MCMD_OP_SCANLINE1: {
        const McmdScanline1 s = BandCommandAs<McmdScanline1>(cmd);
        // Both counts are stored less one, so neither can be zero and the payload is never empty.
        const u64 rows = static_cast<u64>(s.bRowsMinus1) + 1;
        const u64 spans = static_cast<u64>(s.bSpansMinus1) + 1;
        if (s.bY + rows > META_MAX_BAND_LINES)
          return Fail(Format("%s: %llu rows from y %u run past the band", what.c_str(), rows, s.bY));
        // Each span takes 4 bytes and each row has the same number of spans: 6 rows of 3 spans
        // need 72 bytes. Only their presence is checked; the span values are not looked at here.
        return InStream(META_STREAM_GRAPH, s.dwOffset, rows * spans * 4, what);
      }
      case MCMD_OP_VERTLINE:
        return true;  // never written; readers ignore it
      case MCMD_OP_RECTANGLE: {
        const McmdRectangle r = BandCommandAs<McmdRectangle>(cmd);
        if (r.bZero != 0) return Fail(Format("%s: byte 1 is 0x%02X, not 0", what.c_str(), r.bZero));
        // The sum is the row after the last one, so it may equal META_MAX_BAND_LINES. A start at
        // row 10 with a stored 5 covers rows 10 to 15 and gives 16.
        if (r.bY + static_cast<unsigned>(r.bLinesMinus1) + 1 > META_MAX_BAND_LINES)
          return Fail(Format("%s: %u lines from y %u run past the band", what.c_str(), r.bLinesMinus1 + 1u, r.bY));
        return true;
      }
      default:
        return Fail(Format("%s: unknown op code 0x%02X", what.c_str(), op));
    }
  }

  bool CheckImage(const McmdBitBlt& c, const std::string& what) {
    // The format is settled first because ImageRowBytes below depends on it.
    if (c.bFormat < IMAGE_FORMAT_MONO || c.bFormat > IMAGE_FORMAT_SCALED_MONO)
      return Fail(Format("%s: source format %u is not 1 to 5", what.c_str(), c.bFormat));
    if (!InStream(META_STREAM_BITBLT, c.dwDescriptorOffset, sizeof(ImageDescriptor), what + " descriptor"))
      return false;
    ImageDescriptor d;
    std::memcpy(&d, p_.stream(META_STREAM_BITBLT) + c.dwDescriptorOffset, sizeof d);
    if (static_cast<unsigned>(d.wYInBand) + d.wLines > META_MAX_BAND_LINES)
      return Fail(Format("%s: %u lines from y %u in band run past the band", what.c_str(), d.wLines, d.wYInBand));
    // Infinities and NaN are refused before the sign test, so the phases are covered as well as
    // the scales.
    const float reals[] = {d.fScaleX, d.fScaleY, d.fPhaseX, d.fPhaseY};
    for (float f : reals) {
      if (!std::isfinite(f)) return Fail(Format("%s: the descriptor holds a scale or phase that is not a number",
                                                what.c_str()));
    }
    // Only the scales must be above zero; a phase may be zero or negative.
    if (!(d.fScaleX > 0) || !(d.fScaleY > 0))
      return Fail(Format("%s: scale %g x %g is not positive", what.c_str(), d.fScaleX, d.fScaleY));
    const u64 data = ImageRowBytes(c.bFormat, d.wSrcWidth) * d.wSrcRows;
    // The rows follow the descriptor directly. Its 32-bit offset is widened before the descriptor
    // size is added, so an offset near the top of the range cannot wrap to a small one.
    return InStream(META_STREAM_BITBLT, static_cast<u64>(c.dwDescriptorOffset) + sizeof(ImageDescriptor), data,
                    Format("%s: %u rows of %u pixels", what.c_str(), d.wSrcRows, d.wSrcWidth));
  }

  // Checks in two steps: the head must lie in the stream before its fields can be read, and those
  // fields then tell how long the bitmap behind it has to be.
  bool CheckText(const McmdText& t, const std::string& what) {
    const DWORD offset = TextCommandOffset(t);
    if (!InStream(META_STREAM_FONT, offset, sizeof(GlyphHead), what + " glyph")) return false;
    GlyphHead g;
    std::memcpy(&g, p_.stream(META_STREAM_FONT) + offset, sizeof g);
    if (g.wWidth != g.wBitmapWidth)
      return Fail(Format("%s: glyph at %u gives its width as %u and %u", what.c_str(), offset, g.wWidth,
                         g.wBitmapWidth));
    // The renderer reads width and height as signed values.
    if (g.wBitmapWidth > 0x7FFF || g.wHeight > 0x7FFF)
      return Fail(Format("%s: glyph at %u is %u x %u pixels", what.c_str(), offset, g.wBitmapWidth, g.wHeight));
    // Rows are rounded up to whole bytes: 13 pixels take 2 bytes, so 10 rows make 20. The head's
    // own byte count must equal this exactly, with no padding allowed.
    const u64 expect = static_cast<u64>(g.wHeight) * ((g.wBitmapWidth + 7u) / 8u);
    if (GlyphBitmapBytes(g) != expect)
      return Fail(Format("%s: glyph at %u says %u bitmap bytes; %u rows of %u pixels make %llu", what.c_str(),
                         offset, GlyphBitmapBytes(g), g.wHeight, g.wBitmapWidth, expect));
    return InStream(META_STREAM_FONT, static_cast<u64>(offset) + sizeof(GlyphHead), expect,
                    what + " glyph bitmap");
  }

  // The page under construction, held by reference: the checks fill its patterns, band table and
  // bands as they go, so after a failure it is only partly filled.
  Page& p_;
  std::string* error_;
};

}  // namespace

// Needs only the fixed header and does not require the rest of the record, so size may be smaller
// or larger than the result. The result is the header size plus the stream total at byte 4, added
// in 64 bits. On failure *record_size is left alone.
bool MeasurePage(const BYTE* data, size_t size, u64* record_size, std::string* error) {
  // A null pointer is reported as 0 bytes, whatever size says.
  if (data == nullptr || size < META_PAGE_HEADER_SIZE)
    return Fail(error, Format("page record is %zu bytes; its header alone is %d", data ? size : 0,
                              META_PAGE_HEADER_SIZE));
  const DWORD header = RecordLoadU32(data);
  if (header != META_PAGE_HEADER_SIZE)
    return Fail(error, Format("header size field is %u, not %d", header, META_PAGE_HEADER_SIZE));
  *record_size = META_PAGE_HEADER_SIZE + static_cast<u64>(RecordLoadU32(data + 4));
  return true;
}

// Works on a local page and moves it out only after the last check, so *page keeps its former
// content on failure.
bool ParsePage(const BYTE* data, size_t size, Page* page, std::string* error) {
  u64 claimed = 0;
  if (!MeasurePage(data, size, &claimed, error)) return false;
  // The sizes must match exactly: bytes after the record are refused just as a short record is. A
  // caller with more data than one record has to cut it with MeasurePage first.
  if (claimed != size)
    return Fail(error, Format("page record is %zu bytes but its header claims %llu (272 + %u stream bytes)", size,
                              claimed, RecordLoadU32(data + 4)));
  Page p;
  // The bytes are copied, so the caller's buffer is not needed afterwards. Record and head must
  // both be in place before the checks, which reach the streams through them.
  p.record.assign(data, data + size);
  std::memcpy(&p.head, data, sizeof p.head);
  Checker check(p, error);
  if (!check.Run()) return false;
  *page = std::move(p);
  return true;
}

// Reads the file whole without looking at its content; the record checks are left to ParsePage.
bool ReadRecordFile(const std::string& path, std::vector<BYTE>* bytes, std::string* error) {
  // Opened at the end so that tellg() gives the file size; the seek to 0 further down is needed
  // before reading.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Fail(error, Format("cannot open %s", path.c_str()));
  const std::streamoff end = in.tellg();
  if (end < 0) return Fail(error, Format("cannot read %s", path.c_str()));
  // The stream total is a 32-bit field, so no record can be longer than the header plus 0xFFFFFFFF
  // bytes. Testing this before the resize avoids a huge allocation for a file that could not be
  // valid.
  if (static_cast<u64>(end) > META_PAGE_HEADER_SIZE + 0xFFFFFFFFull)
    return Fail(error, Format("%s is %lld bytes, larger than any page record", path.c_str(),
                              static_cast<long long>(end)));
  bytes->resize(static_cast<size_t>(end));
  in.seekg(0);
  // An empty file skips the read and succeeds with no bytes; ParsePage then refuses it as shorter
  // than the header.
  if (end > 0 && !in.read(reinterpret_cast<char*>(bytes->data()), end))
    return Fail(error, Format("cannot read %s", path.c_str()));
  return true;
}

}  // namespace pagerecord
