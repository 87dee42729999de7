// Parsing and checking of a printer job stream.
#include "jobstream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "internal.h"

namespace jobstream {

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s;
  if (n > 0) {
    s.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(s.data(), s.size(), fmt, again);
    s.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return s;
}

namespace {

constexpr u8 kStart = 0x0B;
constexpr char kUel[] = "\033%-12345X";
constexpr size_t kUelSize = sizeof kUel - 1;
constexpr char kEnterKz[] = "@PJL ENTER LANGUAGE=KZ\r\n";
constexpr char kTrailer[] = "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X";
constexpr size_t kTrailerSize = sizeof kTrailer - 1;
// Longest PJL line the header may hold (names of 100 UTF-16 units and more fit easily).
constexpr size_t kMaxPjlLine = 1024;

const char* RecordName(u8 code) {
  switch (code) {
    case kRasterFormat: return "KZ_RASTERFORMAT";
    case kJobStart: return "KZ_JOBSTART";
    case kPageStart: return "KZ_PAGESTART";
    case kPaper: return "KZ_PAPER";
    case kJobOption1: return "KZ_JOB_OPTION1";
    case kJobEnd: return "KZ_JOBEND";
    case kPageClose: return "KZ_PAGECLOSE";
    case kBand: return "KZ_BAND";
    case kJobOption2: return "KZ_JOB_OPTION2";
    case kPageEnd: return "KZ_PAGEEND";
    default: return nullptr;
  }
}

// Fixed length of each record code (0 for an unknown code).
u8 RecordLength(u8 code) {
  switch (code) {
    case kJobStart: return 10;
    case kJobOption1:
    case kJobOption2: return 5;
    case kPageStart: return 18;
    case kPaper: return 12;
    case kRasterFormat: return 18;
    case kBand: return 48;
    case kPageEnd: return 6;
    case kPageClose:
    case kJobEnd: return 4;
    default: return 0;
  }
}

u16 Load16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 Load32(const u8* p) {
  return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
         (static_cast<u32>(p[3]) << 24);
}

std::u16string Units(const std::string& bytes) {
  std::u16string s;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    s.push_back(static_cast<char16_t>(static_cast<u8>(bytes[i]) | (static_cast<u8>(bytes[i + 1]) << 8)));
  return s;
}

std::string Printable(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return out;
}

class Parser {
 public:
  Parser(const u8* data, size_t size, Job* job, std::string* error) : d_(data), n_(size), job_(job), error_(error) {}

  bool Run() { return Pjl() && JobRecords() && Pages() && Trailer(); }

 private:
  bool Fail(const std::string& msg) {
    if (error_) *error_ = msg;
    return false;
  }

  // Where a message is: the byte offset and, inside a page, the page (and band).
  std::string Where(u64 offset) const {
    std::string s = Format("byte %llu", offset);
    if (page_) s += Format(", page %zu", job_->pages.size());
    if (page_ && !page_->bands.empty()) s += Format(", band %zu", page_->bands.size() - 1);
    return s;
  }

  // ---- PJL header --------------------------------------------------------------------------

  bool Pjl() {
    if (n_ < kUelSize || std::memcmp(d_, kUel, kUelSize) != 0)
      return Fail("the stream does not begin with the PJL universal exit (ESC %-12345X)");
    pos_ = kUelSize;
    bool first = true;
    for (;;) {
      const u64 line = pos_;
      if (n_ - pos_ < 4 || std::memcmp(d_ + pos_, "@PJL", 4) != 0)
        return Fail(Format("byte %llu: a PJL header line must begin with \"@PJL\"", line));
      // A quoted value may hold any byte but a quote, CR or LF; the line ends with CR LF.
      bool quoted = false;
      u64 end = pos_;
      for (;; ++end) {
        if (end >= n_) return Fail(Format("byte %llu: the PJL header is truncated inside a line", line));
        if (end - line > kMaxPjlLine) return Fail(Format("byte %llu: a PJL line longer than %zu bytes", line, kMaxPjlLine));
        const u8 c = d_[end];
        if (c == '"') quoted = !quoted;
        if (c == '\r' || c == '\n') {
          if (quoted) return Fail(Format("byte %llu: a line end inside a quoted PJL value", end));
          if (c != '\r' || end + 1 >= n_ || d_[end + 1] != '\n')
            return Fail(Format("byte %llu: a PJL line must end with CR LF", end));
          break;
        }
      }
      const std::string text(reinterpret_cast<const char*>(d_ + line), end - line);
      pos_ = end + 2;
      if (first && text != "@PJL") return Fail(Format("byte %llu: the universal exit must be followed by \"@PJL\"", line));
      if (!first && !Value(text, line)) return false;
      first = false;
      if (text + "\r\n" == kEnterKz) break;
    }
    job_->pjl_header.assign(reinterpret_cast<const char*>(d_), pos_);
    return true;
  }

  // Values of the header lines that carry them.
  bool Value(const std::string& text, u64 line) {
    auto quoted = [&](const char* key, std::u16string* out) -> int {
      const size_t k = std::strlen(key);
      if (text.compare(0, k, key) != 0) return 0;
      if (text.size() < k + 2 || text[k] != '"' || text.back() != '"') return -1;
      const std::string value = text.substr(k + 1, text.size() - k - 2);
      if (value.size() % 2) return -2;
      *out = Units(value);
      return 1;
    };
    for (auto [key, out] : {std::pair{"@PJL JOBOWNER=", &job_->job_owner}, std::pair{"@PJL JOBNAME=", &job_->job_name}}) {
      const int r = quoted(key, out);
      if (r == -1) return Fail(Format("byte %llu: %s takes a quoted value", line, key));
      if (r == -2) return Fail(Format("byte %llu: the value of %s is not whole UTF-16 units", line, key));
      if (r == 1) return true;
    }
    if (text.compare(0, 13, "@PJL JOBTIME=") == 0) job_->job_time = text.substr(13);
    return true;
  }

  // ---- Records -----------------------------------------------------------------------------

  // Reads the record at pos_: start byte, known code, its fixed length, room, checksum.
  bool Record(const u8** record, u8* code) {
    const u64 at = pos_;
    if (pos_ >= n_) return Fail(Format("byte %llu: the stream is truncated: a record is missing", at));
    if (d_[pos_] != kStart)
      return Fail(Format("%s: a record must start with 0x0B, found 0x%02X", Where(at).c_str(), d_[pos_]));
    if (n_ - pos_ < 3) return Fail(Format("%s: the stream is truncated inside a record header", Where(at).c_str()));
    const u8 length = d_[pos_ + 1];
    *code = d_[pos_ + 2];
    const char* name = RecordName(*code);
    if (!name) return Fail(Format("%s: unknown record code %u", Where(at).c_str(), *code));
    if (length != RecordLength(*code))
      return Fail(Format("%s: %s says %u bytes, its length is %u", Where(at).c_str(), name, length, RecordLength(*code)));
    if (n_ - pos_ < length)
      return Fail(Format("%s: the stream is truncated: %s needs %u bytes, %llu remain", Where(at).c_str(), name, length,
                         static_cast<u64>(n_ - pos_)));
    u8 sum = 0;
    for (u8 i = 0; i < length; ++i) sum = static_cast<u8>(sum + d_[pos_ + i]);
    if (sum != 0)
      return Fail(Format("%s: %s has a bad checksum (its bytes add up to 0x%02X, not 0)", Where(at).c_str(), name, sum));
    *record = d_ + pos_;
    pos_ += length;
    return true;
  }

  bool Expect(u8 code, u8 expected, u64 at, const char* context) {
    if (code == expected) return true;
    return Fail(Format("%s: %s where %s %s", Where(at).c_str(), RecordName(code), RecordName(expected), context));
  }

  bool Zero(const u8* r, size_t from, size_t to, u64 at, const char* name) {
    for (size_t i = from; i < to; ++i)
      if (r[i] != 0) return Fail(Format("%s: %s byte %zu is 0x%02X, 0 expected", Where(at).c_str(), name, i, r[i]));
    return true;
  }

  bool Byte(const u8* r, size_t i, u8 expected, u64 at, const char* name) {
    if (r[i] == expected) return true;
    return Fail(Format("%s: %s byte %zu is 0x%02X, 0x%02X expected", Where(at).c_str(), name, i, r[i], expected));
  }

  bool JobRecords() {
    const u8* r;
    u8 code;
    u64 at = pos_;
    if (!Record(&r, &code) || !Expect(code, kJobStart, at, "must follow the PJL header")) return false;
    if (!Byte(r, 8, 1, at, "KZ_JOBSTART")) return false;
    job_->job_flags = r[3];
    job_->tick_count = Load32(r + 4);
    at = pos_;
    if (!Record(&r, &code) || !Expect(code, kJobOption1, at, "must follow KZ_JOBSTART")) return false;
    job_->option1 = r[3];
    at = pos_;
    if (!Record(&r, &code) || !Expect(code, kJobOption2, at, "must follow KZ_JOB_OPTION1")) return false;
    job_->option2 = r[3];
    return true;
  }

  bool Pages() {
    for (;;) {
      const u64 at = pos_;
      const u8* r;
      u8 code;
      if (!Record(&r, &code)) return false;
      if (code == kJobEnd) {
        job_->job_end_offset = at;
        return true;
      }
      if (code != kPageStart)
        return Fail(Format("%s: %s between pages; a page must begin with KZ_PAGESTART", Where(at).c_str(),
                           RecordName(code)));
      if (!Page(r, at)) return false;
    }
  }

  bool Page(const u8* start, u64 at) {
    job_->pages.emplace_back();
    page_ = &job_->pages.back();
    jobstream::Page& p = *page_;
    p.offset = at;
    p.paper_code = start[3];
    p.media_type = start[4];
    p.resolution_x = start[5];
    p.resolution_y = start[6];
    if (start[7] & 0xF0) return Fail(Format("%s: KZ_PAGESTART source byte 0x%02X has high bits set", Where(at).c_str(), start[7]));
    p.paper_source = start[7];
    p.band_count = start[8];
    p.copies = Load16(start + 9);
    p.left_margin = Load16(start + 11);
    p.left_margin2 = Load16(start + 13);
    p.number = Load16(start + 15);

    const u8* r;
    u8 code;
    u64 rat = pos_;
    if (!Record(&r, &code) || !Expect(code, kPaper, rat, "must follow KZ_PAGESTART")) return false;
    p.paper_width = Load16(r + 3);
    p.paper_height = Load16(r + 5);
    p.page_width = Load16(r + 7);
    p.page_height = Load16(r + 9);
    rat = pos_;
    if (!Record(&r, &code) || !Expect(code, kRasterFormat, rat, "must follow KZ_PAPER")) return false;
    if (r[3] != 0 && r[3] != 3)
      return Fail(Format("%s: KZ_RASTERFORMAT colour byte is %u, 0 or 3 expected", Where(rat).c_str(), r[3]));
    p.colour = r[3] == 3;
    if ((r[4] & 0x0C) != 0x04 || (r[4] & 0xD0) != 0)
      return Fail(Format("%s: KZ_RASTERFORMAT format byte 0x%02X is not 0x04 plus a depth code, plus 0x20 when compressed",
                         Where(rat).c_str(), r[4]));
    p.depth_code = r[4] & 3;
    p.compressed = (r[4] & 0x20) != 0;
    p.raster_width = Load16(r + 5);
    p.raster_height = Load16(r + 7);
    if (!Zero(r, 9, 17, rat, "KZ_RASTERFORMAT")) return false;
    if (p.raster_width == 0 || p.raster_height == 0)
      return Fail(Format("%s: KZ_RASTERFORMAT announces a raster of %u x %u", Where(rat).c_str(), p.raster_width,
                         p.raster_height));

    const size_t planes = p.colour ? 4 : 1;
    for (;;) {
      rat = pos_;
      if (!Record(&r, &code)) return false;
      if (code == kPageEnd) break;
      if (code != kBand)
        return Fail(Format("%s: %s inside a page; KZ_BAND or KZ_PAGEEND expected", Where(rat).c_str(), RecordName(code)));
      if (!BandRecord(r, rat, planes)) return false;
    }
    if (!Zero(r, 3, 5, rat, "KZ_PAGEEND")) return false;
    if (!p.bands.empty() && p.bands.back().planes.size() != planes)
      return Fail(Format("%s: the last band has %zu of its %zu planes", Where(rat).c_str(), p.bands.back().planes.size(),
                         planes));
    rat = pos_;
    if (!Record(&r, &code) || !Expect(code, kPageClose, rat, "must follow KZ_PAGEEND")) return false;
    if (p.bands.size() != p.band_count)
      return Fail(Format("byte %llu, page %zu: %zu bands arrived, the page header announces %u", p.offset,
                         job_->pages.size(), p.bands.size(), p.band_count));
    page_ = nullptr;
    return true;
  }

  // One KZ_BAND record and its plane data. Planes come K first, then 0, 1 and 2 on colour pages;
  // the records of one band agree on its start line, width and line count.
  bool BandRecord(const u8* r, u64 at, size_t planes) {
    static const u8 kOrder[4] = {3, 0, 1, 2};
    jobstream::Page& p = *page_;
    const char* name = "KZ_BAND";
    if (!Zero(r, 3, 5, at, name) || !Byte(r, 5, 1, at, name) || !Byte(r, 6, 0, at, name) ||
        !Zero(r, 19, 21, at, name) || !Byte(r, 21, 3, at, name) || !Byte(r, 22, 0x58, at, name) ||
        !Zero(r, 31, 35, at, name) || !Zero(r, 43, 47, at, name))
      return false;
    Plane plane;
    plane.record_offset = at;
    plane.bytes = Load32(r + 23);
    plane.plane = Load32(r + 39);
    const u32 width = Load32(r + 7), lines = Load32(r + 11), start = Load32(r + 35);
    if (Load32(r + 15) != lines)
      return Fail(Format("%s: KZ_BAND gives the line count as %u and %u", Where(at).c_str(), lines, Load32(r + 15)));
    if (Load32(r + 27) != plane.bytes)
      return Fail(Format("%s: KZ_BAND gives the byte count as %u and %u", Where(at).c_str(), plane.bytes, Load32(r + 27)));
    if (width == 0 || lines == 0) return Fail(Format("%s: KZ_BAND announces a band of %u x %u", Where(at).c_str(), width, lines));
    if (start >= p.raster_height)
      return Fail(Format("%s: band start line %u lies below the raster's %u lines", Where(at).c_str(), start,
                         p.raster_height));
    if (p.bands.empty() || p.bands.back().planes.size() == planes) {
      if (p.bands.size() >= 255)
        return Fail(Format("%s: more bands than a page header can announce", Where(at).c_str()));
      p.bands.emplace_back();
      p.bands.back().start_line = start;
      p.bands.back().width = width;
      p.bands.back().lines = lines;
    }
    Band& band = p.bands.back();
    const size_t index = band.planes.size();
    if (plane.plane != kOrder[index])
      return Fail(Format("%s: plane %u where plane %u is due (planes come K (3) first%s)", Where(at).c_str(), plane.plane,
                         kOrder[index], planes == 4 ? ", then 0, 1, 2" : ""));
    if (band.start_line != start || band.width != width || band.lines != lines)
      return Fail(Format("%s: plane %u of a band says start %u, %u x %u; its band says start %u, %u x %u",
                         Where(at).c_str(), plane.plane, start, width, lines, band.start_line, band.width, band.lines));
    if (n_ - pos_ < plane.bytes)
      return Fail(Format("%s: the stream is truncated: plane %u has %u bytes, %llu remain", Where(at).c_str(), plane.plane,
                         plane.bytes, static_cast<u64>(n_ - pos_)));
    plane.data_offset = pos_;
    pos_ += plane.bytes;
    band.planes.push_back(plane);
    return true;
  }

  bool Trailer() {
    if (n_ - pos_ < kTrailerSize || std::memcmp(d_ + pos_, kTrailer, kTrailerSize) != 0)
      return Fail(Format("byte %llu: the job-end record must be followed by the PJL end of job "
                         "(ESC %%-12345X@PJL, @PJL EOJ, ESC %%-12345X)",
                         pos_));
    if (n_ - pos_ != kTrailerSize)
      return Fail(Format("byte %llu: %llu bytes follow the end of the job", pos_ + kTrailerSize,
                         static_cast<u64>(n_ - pos_ - kTrailerSize)));
    return true;
  }

  const u8* d_;
  u64 n_;
  Job* job_;
  std::string* error_;
  u64 pos_ = 0;
  jobstream::Page* page_ = nullptr;
};

}  // namespace

bool ParseJob(const u8* data, size_t size, Job* job, std::string* error) {
  *job = Job{};
  if (!data && size) {
    if (error) *error = "no data";
    return false;
  }
  return Parser(data, size, job, error).Run();
}

bool ParseJob(const std::vector<u8>& data, Job* job, std::string* error) {
  return ParseJob(data.data(), data.size(), job, error);
}

bool ReadJobFile(const std::string& path, std::vector<u8>* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open the file";
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (error) *error = "cannot read the file";
    return false;
  }
  return true;
}

std::string FormatJob(const Job& job, bool verbose) {
  std::string s;
  s += Format("PJL: JOBTIME=%s JOBOWNER=\"%s\" JOBNAME=\"%s\"\n", job.job_time.c_str(), Printable(job.job_owner).c_str(),
              Printable(job.job_name).c_str());
  s += Format("job: flags 0x%02X, tick count %u, option 1 0x%02X, option 2 0x%02X, %zu pages\n", job.job_flags,
              job.tick_count, job.option1, job.option2, job.pages.size());
  for (const Page& p : job.pages) {
    u64 total = 0;
    for (const Band& b : p.bands)
      for (const Plane& pl : b.planes) total += pl.bytes;
    s += Format("page %u: paper %u, source %u, media %u, resolution %ux%u, copies %u, margins %u %u\n", p.number,
                p.paper_code, p.paper_source, p.media_type, p.resolution_x, p.resolution_y, p.copies, p.left_margin,
                p.left_margin2);
    s += Format("  paper %u x %u dots, page %u x %u, raster %u x %u, %s, %u bits a dot, %s\n", p.paper_width,
                p.paper_height, p.page_width, p.page_height, p.raster_width, p.raster_height,
                p.colour ? "colour (K, 0, 1, 2)" : "mono (K)", 1u << p.depth_code, p.compressed ? "compressed" : "raw");
    s += Format("  %zu bands, %llu plane bytes\n", p.bands.size(), total);
    for (size_t i = 0; i < p.bands.size(); ++i) {
      if (!verbose && i >= 4 && i + 2 < p.bands.size()) {
        if (i == 4) s += "  ...\n";
        continue;
      }
      const Band& b = p.bands[i];
      s += Format("  band %zu: start line %u, %u x %u, planes", i, b.start_line, b.width, b.lines);
      for (const Plane& pl : b.planes) s += Format(" %u:%u", pl.plane, pl.bytes);
      s += " bytes\n";
    }
  }
  s += "job end\n";
  return s;
}

std::string FormatSheets(const Job& job) {
  const bool booklet = (job.job_flags & 0x08) != 0;
  const bool twoSided = booklet || (job.job_flags & 0x60) == 0x20;
  std::string s = Format("%zu pages, %s%s\n", job.pages.size(), twoSided ? "two-sided" : "one-sided",
                         booklet ? ", booklet" : "");
  for (size_t i = 0; i < job.pages.size(); ++i) {
    const Page& p = job.pages[i];
    const size_t sheet = twoSided ? i / 2 + 1 : i + 1;
    const char* side = !twoSided ? "" : (i % 2 ? " back " : " front");
    // A booklet side carries the count of its second page (render counts the pages it takes in,
    // two a side): the side's own number is half of it, rounded up.
    const std::string counter =
        booklet ? Format("page counter %u (booklet side %u)", p.number, (p.number + 1u) / 2u) : Format("page counter %u", p.number);
    // The paper as the side lies on it: a booklet side is the paper turned across.
    const char* lie = p.paper_width > p.paper_height ? "landscape" : "portrait";
    s += Format("sheet %zu%s: stream page %zu, %s, copies %u, paper %u x %u %s\n", sheet, side, i + 1, counter.c_str(),
                p.copies, p.paper_width, p.paper_height, lie);
  }
  return s;
}

}  // namespace jobstream
