// Readable form of a checked page record.
#include <algorithm>
#include <cstring>

#include "pagerecord.h"
#include "text.h"

namespace pagerecord {
namespace {

// How many decoded points or spans a command shows unless everything is asked for.
constexpr size_t kShortList = 8;

void Line(std::string& out, const std::string& s) {
  out += s;
  out += '\n';
}

// Joins the items with single spaces and cuts the list at kShortList unless verbose is set. Eleven
// items in short form give eight, then " ... (3 more)"; eight or fewer give no tail.
template <typename T, typename F>
std::string List(const std::vector<T>& items, bool verbose, F one) {
  std::string s;
  const size_t shown = verbose ? items.size() : std::min(items.size(), kShortList);
  for (size_t i = 0; i < shown; ++i) {
    if (i) s += ' ';
    s += one(items[i]);
  }
  if (shown < items.size()) s += Format(" ... (%zu more)", items.size() - shown);
  return s;
}

// Decodes the run again from the stream, because the checks in ParsePage decode it without keeping
// the points. A decoding error becomes bracketed text in the line, so one bad run does not stop
// the listing.
std::string Points(const Page& page, const BandCommand& cmd, bool verbose) {
  std::vector<DlPoint> pts;
  std::string err;
  if (!CommandPoints(page, cmd, &pts, &err)) return "(" + err + ")";
  return Format("%zu points: ", pts.size()) +
         List(pts, verbose, [](const DlPoint& p) { return Format("(%d,%d)", p.x, p.y); });
}

// Serves both scanline commands; CommandSpans tells them apart from cmd. A span prints as
// [left,right), so the right edge is the first dot not covered.
std::string Spans(const Page& page, const BandCommand& cmd, bool verbose) {
  std::vector<DlSpan> spans;
  std::string err;
  if (!CommandSpans(page, cmd, &spans, &err)) return "(" + err + ")";
  return Format("%zu spans: ", spans.size()) +
         List(spans, verbose, [](const DlSpan& s) { return Format("[%d,%d)", s.left, s.right); });
}

// Gives one line for one command. The offsets in the command are followed without a bounds test
// here, so the page must have come through ParsePage, whose command checks prove that the glyph
// heads and image descriptors lie inside their streams.
std::string Describe(const Page& page, const BandCommand& cmd, bool verbose) {
  const BYTE op = cmd.bOp;
  // A text command has no single op value: each value from MCMD_OP_TEXT upwards is one. The range
  // test therefore comes before the switch, in the same order as in CheckCommand.
  if (op >= MCMD_OP_TEXT) {
    const McmdText t = BandCommandAs<McmdText>(cmd);
    const DWORD offset = TextCommandOffset(t);
    GlyphHead g;
    // Copied out rather than read through a cast pointer, since the head can start at any byte of
    // the stream.
    std::memcpy(&g, page.stream(META_STREAM_FONT) + offset, sizeof g);
    return Format("TEXT       glyph @%u (font %u, char 0x%04X, %ux%u) at x %u, page y %u", offset, g.bFontKey,
                  g.wCharCode, g.wBitmapWidth, g.wHeight, t.wX, t.wPageY);
  }
  switch (op) {
    case MCMD_OP_COLOR_ROP: {
      const McmdColorRop c = BandCommandAs<McmdColorRop>(cmd);
      // The top byte of dwColor tells the two cases apart. A reference prints its low 24 bits as
      // the pattern number and the top byte as the kind; a plain colour in a checked page has a
      // zero top byte, so six hex digits show it whole.
      std::string colour = IsPatternReference(c.dwColor)
                               ? Format("pattern %u kind %u", c.dwColor & 0xFFFFFF, c.dwColor >> 24)
                               : Format("colour 0x%06X", c.dwColor);
      return Format("COLOR_ROP  rop3 0x%02X, pattern mode %u, %s%s", c.bRop3, c.bPatternMode, colour.c_str(),
                    (c.bFlags & COLOR_ROP_FLAG_WATERMARK) ? ", watermark layer" : "");
    }
    case MCMD_OP_BITBLT: {
      const McmdBitBlt b = BandCommandAs<McmdBitBlt>(cmd);
      ImageDescriptor d;
      // The descriptor offset counts from the start of the stream, title included, so it is added
      // to stream() as it is.
      std::memcpy(&d, page.stream(META_STREAM_BITBLT) + b.dwDescriptorOffset, sizeof d);
      std::string s = Format("BITBLT     format %u, descriptor @%u: x %u, y in band %u, %ux%u on the page from "
                             "%u rows of %u pixels",
                             b.bFormat, b.dwDescriptorOffset, d.wX, d.wYInBand, d.wWidth, d.wLines, d.wSrcRows,
                             d.wSrcWidth);
      // The two colours are printed just for the three mono formats, where a bit selects one of
      // them.
      if (b.bFormat == IMAGE_FORMAT_MONO || b.bFormat == IMAGE_FORMAT_TEXT_MONO ||
          b.bFormat == IMAGE_FORMAT_SCALED_MONO)
        s += Format(", 1 bits 0x%06X, 0 bits 0x%06X", d.dwColor1, d.dwColor0);
      // Scale 1 and phase 0 are the plain case and stay out of the line. The exact float
      // comparison is deliberate: the smallest difference makes the four values appear.
      if (d.fScaleX != 1.0f || d.fScaleY != 1.0f || d.fPhaseX != 0.0f || d.fPhaseY != 0.0f)
        s += Format(", scale %g x %g, phase %g, %g", d.fScaleX, d.fScaleY, d.fPhaseX, d.fPhaseY);
      // The data length is worked out with the same product as in CheckImage, so the number shown
      // is the one that was checked against the stream.
      if (verbose)
        s += Format(", kind %u, colour flag %u, length %u, %llu data bytes", d.wDataKind, d.wColorFlag, d.dwLength,
                    static_cast<u64>(ImageRowBytes(b.bFormat, d.wSrcWidth) * d.wSrcRows));
      return s;
    }
    case MCMD_OP_PIXEL: {
      const McmdRun r = BandCommandAs<McmdRun>(cmd);
      return Format("PIXEL      y %u, %u bytes @%u, ", r.bY, r.wByteCount, r.dwOffset) + Points(page, cmd, verbose);
    }
    case MCMD_OP_SCANLINE0: {
      const McmdRun r = BandCommandAs<McmdRun>(cmd);
      return Format("SCANLINE0  y %u, %u bytes @%u, ", r.bY, r.wByteCount, r.dwOffset) + Spans(page, cmd, verbose);
    }
    case MCMD_OP_SCANLINE1: {
      // Rows and spans are stored less one, so stored values 0 and 3 print as 1 row of 4 spans.
      const McmdScanline1 s = BandCommandAs<McmdScanline1>(cmd);
      return Format("SCANLINE1  y %u, %u rows of %u spans @%u, ", s.bY, s.bRowsMinus1 + 1u, s.bSpansMinus1 + 1u,
                    s.dwOffset) +
             Spans(page, cmd, verbose);
    }
    case MCMD_OP_VERTLINE:
      return "VERTLINE   (ignored)";
    case MCMD_OP_RECTANGLE: {
      const McmdRectangle r = BandCommandAs<McmdRectangle>(cmd);
      return Format("RECTANGLE  x %u, y %u, %u wide, %u lines", r.wX, r.bY, r.wWidth, r.bLinesMinus1 + 1u);
    }
    // A checked page does not get here, as CheckCommand refuses unknown op codes; the value is
    // still printed for a page assembled some other way.
    default:
      return Format("op 0x%02X", op);
  }
}

}  // namespace

// Expects a page filled by ParsePage. The text follows the record from header to trailer, with the
// patterns last although their stream is separate. The verbose flag reaches only the command
// lines; the header, band and pattern lines are the same either way.
std::string FormatPage(const Page& page, bool verbose) {
  std::string out;
  const GDIMETAPAGEHEAD& h = page.head;
  const PageInfo& i = h.pageInfo;
  Line(out, Format("page record: %zu bytes (header %u, streams %u)", page.record.size(), h.dwHeaderSize,
                   h.dwStreamBytes));
  for (int s = 0; s < META_STREAM_COUNT; ++s) {
    const MetaStreamId id = MetaStreamId(s);
    Line(out, Format("  %-14s at %10u  %10u bytes  (%u in chunks)", StreamName(id), h.dwStreamOffset[s],
                     h.dwStreamSize[s], PageInfoStream(i, id).dwChunkBytes));
  }
  Line(out, "PageInfo:");
  Line(out, Format("  bands of the job %u, depth code 0x%04X, bitPerColor %u, pair bitPerColor %u", i.wBandCount,
                   i.wDepthCode, i.bitPerColor, i.wPairBitPerColor));
  Line(out, Format("  colour transfer %u, set-up %u %u %u, brightness %u, contrast %u, saturation %u, "
                   "gains %u %u %u",
                   i.wColorTransferMode, i.wColorSetup, i.awColorSetupValues[0], i.awColorSetupValues[1],
                   i.wBrightness, i.wContrast, i.wSaturation, i.awChannelGain[0], i.awChannelGain[1],
                   i.awChannelGain[2]));
  Line(out, Format("  image value %u, quality %u %u, paper code %u, media code %u, media flags 0x%04X", i.wImageValue,
                   i.awQualityLevels[0], i.awQualityLevels[1], i.wPaperCode, i.wMediaCode, i.wMediaFlags));
  Line(out, Format("  sheet %ux%u margins %u,%u; page %ux%u margins %u,%u; paper %ux%u um", i.wSheetWidth,
                   i.wSheetHeight, i.wSheetLeftMargin, i.wSheetTopMargin, i.wPageWidth, i.wPageHeight,
                   i.awLeftMargin[0], i.awTopMargin[0], i.dwPaperWidthUm, i.dwPaperHeightUm));
  Line(out, Format("  orientation %u, resolution %ux%u (x10), option %u, debug option 0x%04X", i.wOrientation,
                   i.wResolutionX, i.wResolutionY, i.wResolutionOpt, i.wDebugOpt));
  // Size and origin each pack two 16-bit values in one DWORD, the horizontal one in the high half.
  // A dwDrawnSize of 0x012C00C8 prints as 300x200.
  Line(out, Format("  drawn area %ux%u at %u,%u; page flags 0x%X, n-up binding %u, skip mark %u, pattern mark %u",
                   i.dwDrawnSize >> 16, i.dwDrawnSize & 0xFFFF, i.dwDrawnOrigin >> 16, i.dwDrawnOrigin & 0xFFFF,
                   i.dwPageFlags, i.dwNupBinding, i.dwSkipMark, i.PagePatternMark));
  Line(out, Format("band table: %u bands", page.table.bBandCount));
  for (size_t b = 0; b < page.bands.size(); ++b) {
    const Band& band = page.bands[b];
    // These totals are the 32-bit ones of the band table. The BANDEND line below shows 16-bit
    // copies, so a band of 70000 bytes reads 70000 here and 4464 there without being in error.
    Line(out, Format("band %zu: mark %u, %u commands, %u bytes, cost %u", b, band.entry.BandMark,
                     band.entry.dwCommands, band.entry.dwBytes, band.entry.dwCost));
    for (const Command& c : band.commands) Line(out, "  " + Describe(page, c.cmd, verbose));
    Line(out, Format("  BANDEND    %u commands, bytes %u, cost %u%s", band.end.wCommands, band.end.wBytes,
                     band.end.wCost, band.end.bHeavy ? ", heavy" : ""));
  }
  // Printed as a constant, because ParsePage has already compared the trailer bytes and refuses a
  // record without them.
  Line(out, "trailer \"KTMF\"");
  if (!page.patterns.empty()) {
    Line(out, Format("patterns: %zu", page.patterns.size()));
    // Patterns are numbered from 1, so that the number here is the one a COLOR_ROP line shows in
    // its pattern reference.
    for (size_t n = 0; n < page.patterns.size(); ++n) {
      const PatternEntry& p = page.patterns[n].head;
      Line(out, Format("  %zu: %ux%u, %u bytes a row, format %u, colours 0x%06X 0x%06X", n + 1, p.wWidth, p.wRows,
                       p.wRowBytes, p.bFormat, p.dwColorA, p.dwColorB));
    }
  }
  return out;
}

}  // namespace pagerecord
