// Decoding of band planes and of whole pages into ink planes, and the composite that shows a page
// as the printer would print it.
#include <bandcodecs/bandcodecs.h>

#include <algorithm>
#include <cstring>

#include "internal.h"
#include "jobstream.h"

namespace jobstream {
namespace {

// The word coder's band starts with its first row's count word, then the band-start marker
// 0x3F00 0xFFFF; its bands are whole multiples of 16 bytes.
bool HasWordMarker(const u8* data, u32 size) {
  return size >= 16 && size % 16 == 0 && data[2] == 0x00 && data[3] == 0x3F && data[4] == 0xFF && data[5] == 0xFF;
}

// The row-delta coder starts a band with a blank row or a literal row: its first row has no row
// above to be coded against.
bool StartsLikeRowDelta(const u8* data, u32 size) { return size > 0 && (data[0] == 0x80 || data[0] == 0xE0); }

bool EndsWithSdnorm(const u8* data, u32 size) { return size >= 2 && data[size - 2] == 0xFF && data[size - 1] == 0x02; }

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

const char* CodingName(Coding coding) {
  switch (coding) {
    case Coding::kRaw: return "uncoded";
    case Coding::kJbig: return "JBIG";
    case Coding::kRowDelta: return "row-delta";
    case Coding::kWord: return "word-coded";
  }
  return "unknown";
}

u64 PlaneRowBytes(const Page& page, const Band& band) {
  const u64 bits = static_cast<u64>(band.width) << page.depth_code;
  return ((bits + 31) >> 5) * 4;
}

u32 BandRows(const Page& page, const Band& band) {
  u32 end = page.raster_height;
  for (const Band& other : page.bands)
    if (other.start_line > band.start_line && other.start_line < end) end = other.start_line;
  return end > band.start_line ? end - band.start_line : 0;
}

bool DecodePlane(const std::vector<u8>& stream, const Page& page, const Band& band, const Plane& plane,
                 Coding coding, std::vector<u8>* rows, std::string* error) {
  if (plane.data_offset > stream.size() || plane.bytes > stream.size() - plane.data_offset)
    return Fail(error, "the plane's bytes lie outside the stream");
  const u8* data = stream.data() + plane.data_offset;
  const u64 rowBytes = PlaneRowBytes(page, band);
  const u32 lines = BandRows(page, band);
  const u64 size = rowBytes * lines;
  if (lines == 0) return Fail(error, Format("the band starts at line %u, below the raster's end", band.start_line));
  // The stream may name any width; nothing is allocated for a plane the reader would not take.
  if (size > kMaxPlaneBytes)
    return Fail(error, Format("a plane of %u x %u dots at %u bits a dot needs %llu bytes, more than the %llu the "
                              "reader takes",
                              band.width, lines, 1u << page.depth_code, size, kMaxPlaneBytes));
  std::string why;
  switch (coding) {
    case Coding::kRaw:
      if (plane.bytes != size)
        return Fail(error, Format("an uncoded plane of %u x %u dots holds %llu bytes, not %u", band.width, lines, size,
                                  plane.bytes));
      rows->assign(data, data + plane.bytes);
      return true;
    case Coding::kJbig: {
      // The empty form, which the band pipeline writes for a plane without ink.
      if (plane.bytes == 2 && EndsWithSdnorm(data, 2)) {
        rows->assign(size, 0);
        return true;
      }
      // The coder takes each line as width x bits / 8 bytes; the band rows may be padded wider.
      const u64 bits = static_cast<u64>(band.width) << page.depth_code;
      if (bits % 8 != 0 || bits > 0xFFFFFFFFu)
        return Fail(error, Format("a JBIG plane of %llu bits a line, not whole bytes", bits));
      std::vector<u8> lines8;
      if (!bandcodecs::DecodeJbigPlane(data, plane.bytes, static_cast<std::uint32_t>(bits), lines, &lines8, &why))
        return Fail(error, why);
      const size_t lineBytes = static_cast<size_t>(bits / 8);
      rows->assign(size, 0);
      for (u32 y = 0; y < lines; ++y)
        std::memcpy(rows->data() + y * rowBytes, lines8.data() + static_cast<size_t>(y) * lineBytes, lineBytes);
      return true;
    }
    case Coding::kRowDelta:
      if (!bandcodecs::DecodeRowDelta(data, plane.bytes, rowBytes, lines, rows, &why)) return Fail(error, why);
      return true;
    case Coding::kWord: {
      bool lastBand = false;
      if (!bandcodecs::DecodeWordBand(data, plane.bytes, rowBytes, lines, rows, &lastBand, &why))
        return Fail(error, why);
      return true;
    }
  }
  return Fail(error, "unknown coding");
}

bool DecodeBandPlane(const std::vector<u8>& stream, const Page& page, const Band& band, const Plane& plane,
                     std::vector<u8>* rows, std::string* error, Coding* used) {
  auto decode = [&](Coding coding, std::string* why) {
    if (used) *used = coding;
    return DecodePlane(stream, page, band, plane, coding, rows, why);
  };
  if (!page.compressed) return decode(Coding::kRaw, error);
  if (plane.data_offset > stream.size() || plane.bytes > stream.size() - plane.data_offset)
    return Fail(error, "the plane's bytes lie outside the stream");
  const u8* data = stream.data() + plane.data_offset;
  if (HasWordMarker(data, plane.bytes)) return decode(Coding::kWord, error);
  // A row-delta plane reads to its last byte with exactly the band's rows, which JBIG data all but
  // never does; JBIG-KIT, in turn, takes nearly any bytes before ESC SDNORM. So row-delta is tried
  // first.
  std::string rowDeltaWhy;
  if (StartsLikeRowDelta(data, plane.bytes) && decode(Coding::kRowDelta, &rowDeltaWhy)) return true;
  if (EndsWithSdnorm(data, plane.bytes)) {
    std::string why;
    if (decode(Coding::kJbig, &why)) return true;
    if (!rowDeltaWhy.empty()) why += "; read as row-delta codes: " + rowDeltaWhy;
    return Fail(error, why);
  }
  if (!rowDeltaWhy.empty()) return Fail(error, rowDeltaWhy + "; nor is it JBIG data: no closing ESC SDNORM");
  return Fail(error, Format("a compressed plane of %u bytes in no coder's form: no word coder's band marker, no "
                            "row-delta first row, no closing JBIG ESC SDNORM",
                            plane.bytes));
}

const char* InkName(u32 plane) {
  static const char* const kNames[4] = {"cyan", "magenta", "yellow", "black"};
  return plane < 4 ? kNames[plane] : "unknown";
}

char InkLetter(u32 plane) { return plane < 4 ? "cmyk"[plane] : '?'; }

u32 PageImage::Dot(u32 plane, u32 x, u32 y) const {
  if (!has(plane) || x >= width || y >= height || !DotBitsValid(bits)) return 0;
  const u64 bit = static_cast<u64>(x) * bits;
  const u64 at = y * row_bytes + bit / 8;
  if (at >= planes[plane].size()) return 0;
  const u8 byte = planes[plane][at];
  return (byte >> (8 - bits - bit % 8)) & max_dot();
}

bool DecodePage(const std::vector<u8>& stream, const Page& page, PageImage* image, std::string* error) {
  *image = PageImage{};
  if (page.raster_width == 0 || page.raster_height == 0)
    return Fail(error, Format("a raster of %u x %u dots", page.raster_width, page.raster_height));
  image->width = page.raster_width;
  image->height = page.raster_height;
  image->bits = 1u << page.depth_code;
  image->row_bytes = ((static_cast<u64>(image->width) * image->bits + 31) / 32) * 4;
  const u64 planeBytes = image->row_bytes * image->height;
  if (planeBytes > kMaxPlaneBytes)
    return Fail(error, Format("a raster of %u x %u dots at %u bits a dot needs %llu bytes a plane, more than the %llu the "
                              "reader takes",
                              image->width, image->height, image->bits, planeBytes, kMaxPlaneBytes));
  const size_t inks = page.colour ? 4 : 1;
  image->planes[kBlack].assign(planeBytes, 0);
  if (page.colour)
    for (u32 p : {kCyan, kMagenta, kYellow}) image->planes[p].assign(planeBytes, 0);

  std::vector<u8> rows;
  for (size_t b = 0; b < page.bands.size(); ++b) {
    const Band& band = page.bands[b];
    if (band.planes.size() != inks)
      return Fail(error, Format("band %zu has %zu planes; a %s page has %zu", b, band.planes.size(),
                                page.colour ? "colour" : "mono", inks));
    const u32 lines = BandRows(page, band);
    if (band.start_line >= image->height || lines > image->height - band.start_line)
      return Fail(error, Format("band %zu (lines %u to %llu) does not lie on the raster of %u lines", b, band.start_line,
                                static_cast<u64>(band.start_line) + lines, image->height));
    // The dots of a band row that lie on the raster are copied; the rest of the page row is paper.
    const u64 bandRowBytes = PlaneRowBytes(page, band);
    const u64 dots = std::min<u64>(band.width, image->width);
    const u64 fullBytes = dots * image->bits / 8;
    const unsigned restBits = static_cast<unsigned>(dots * image->bits % 8);
    for (const Plane& plane : band.planes) {
      auto where = [&] {
        return Format("byte %llu, band %zu (start line %u, %u x %u), plane %u (%s)", plane.record_offset, b,
                      band.start_line, band.width, lines, plane.plane, InkName(plane.plane));
      };
      if (plane.plane > 3 || (!page.colour && plane.plane != kBlack))
        return Fail(error, where() + ": not an ink of this page");
      // The decoders' messages name the coder.
      std::string why;
      if (!DecodeBandPlane(stream, page, band, plane, &rows, &why)) return Fail(error, where() + ": " + why);
      if (rows.size() != bandRowBytes * lines)
        return Fail(error,
                    where() + Format(": %zu bytes decoded, the band holds %llu", rows.size(), bandRowBytes * lines));
      std::vector<u8>& ink = image->planes[plane.plane];
      for (u32 y = 0; y < lines; ++y) {
        u8* to = ink.data() + (static_cast<u64>(band.start_line) + y) * image->row_bytes;
        const u8* from = rows.data() + y * bandRowBytes;
        std::memcpy(to, from, fullBytes);
        u64 done = fullBytes;
        if (restBits) to[done++] = static_cast<u8>(from[fullBytes] & (0xFF00u >> restBits));
        std::memset(to + done, 0, image->row_bytes - done);
      }
    }
  }
  return true;
}

void CompositeRow(const PageImage& image, u32 y, u8* rgb) {
  if (!DotBitsValid(image.bits)) {
    std::memset(rgb, 0xFF, static_cast<size_t>(image.width) * 3);
    return;
  }
  const u32 max = image.max_dot();
  // How much of the paper's light a dot of each value leaves, in 255ths: all of it without ink,
  // none under full coverage. An ink under black leaves the product of the two.
  u32 left[256];
  for (u32 v = 0; v <= max; ++v) left[v] = (max - v) * 255 / max;
  for (u32 x = 0; x < image.width; ++x) {
    const u32 k = left[image.Dot(kBlack, x, y)];
    const u32 c = left[image.Dot(kCyan, x, y)];
    const u32 m = left[image.Dot(kMagenta, x, y)];
    const u32 ye = left[image.Dot(kYellow, x, y)];
    rgb[3 * x] = static_cast<u8>((c * k + 127) / 255);
    rgb[3 * x + 1] = static_cast<u8>((m * k + 127) / 255);
    rgb[3 * x + 2] = static_cast<u8>((ye * k + 127) / 255);
  }
}

}  // namespace jobstream
