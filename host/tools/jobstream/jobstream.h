// Reader of the printer job stream that the render library produces and the driver sends: the
// PJL job header, the KZ records of the job, of each page and of each band plane with the plane
// data between them, the job-end record and the PJL trailer.
//
// Every record is checked before it is used: its start byte, its length against the record code
// and against the bytes that remain, its checksum (all bytes of a record add up to 0 modulo 256),
// its constant fields, and its place in the order of the stream. Pages are checked against what
// their headers announce (band count, planes per band). A stream that fails a check is refused
// with a message that names the byte offset, the page and the band concerned.
//
// The reader is written from the stream's format alone and shares no code with the writer, so
// that tests and the simulated printer can use it as an independent check of every job. It
// decodes the band planes of a page into whole ink planes and writes them as page images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jobstream {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = unsigned long long;

// Record codes.
enum : u8 {
  kRasterFormat = 12,
  kJobStart = 17,
  kPageStart = 18,
  kPaper = 19,
  kJobOption1 = 21,
  kJobEnd = 23,
  kPageClose = 24,
  kBand = 26,
  kJobOption2 = 28,
  kPageEnd = 29,
};

// One band plane: its KZ_BAND record and where its coded bytes lie in the stream.
struct Plane {
  u32 plane = 0;        // 3 = K, 0, 1, 2 the colour planes
  u32 bytes = 0;        // coded bytes that follow the record
  u64 data_offset = 0;  // of the coded bytes in the stream
  u64 record_offset = 0;
};

struct Band {
  u32 start_line = 0;
  u32 width = 0;
  u32 lines = 0;
  std::vector<Plane> planes;  // in stream order: K first
};

struct Page {
  u64 offset = 0;          // of its KZ_PAGESTART record
  // KZ_PAGESTART
  u8 paper_code = 0;
  u8 media_type = 0;       // byte 4: the media code (0 plain paper)
  u8 resolution_x = 0;
  u8 resolution_y = 0;
  u8 paper_source = 0;     // byte 7: the source kind (1 manual feed, 2 bin 259, 0 the printer's choice)
  u8 band_count = 0;       // bands the header announces
  u16 copies = 0;
  u16 left_margin = 0;
  u16 left_margin2 = 0;
  u16 number = 0;
  // KZ_PAPER
  u16 paper_width = 0;
  u16 paper_height = 0;
  u16 page_width = 0;
  u16 page_height = 0;
  // KZ_RASTERFORMAT
  bool colour = false;     // 4 planes a band, else the K plane only
  u8 depth_code = 0;       // bits per dot = 1 << depth_code: 1, 2, 4 or 8
  bool compressed = false;
  u16 raster_width = 0;
  u16 raster_height = 0;
  std::vector<Band> bands;
};

struct Job {
  // PJL header
  std::string pjl_header;            // the header text as it arrived (UTF-16 values as bytes)
  std::string job_time;
  std::u16string job_owner;
  std::u16string job_name;
  // KZ_JOBSTART and the two job options
  u8 job_flags = 0;
  u32 tick_count = 0;
  u8 option1 = 0;
  u8 option2 = 0;
  std::vector<Page> pages;
  u64 job_end_offset = 0;            // of the KZ_JOBEND record
};

// Parses and checks a whole job stream: PJL header to PJL trailer. On failure returns false and
// sets *error; *job then holds what was read up to the fault.
bool ParseJob(const u8* data, size_t size, Job* job, std::string* error);
bool ParseJob(const std::vector<u8>& data, Job* job, std::string* error);

// Reads a file whole.
bool ReadJobFile(const std::string& path, std::vector<u8>* bytes, std::string* error);

// Readable report of a checked job: the PJL values, the job records, and per page its header
// values, bands and plane sizes.
std::string FormatJob(const Job& job, bool verbose = false);

// The sheets of a job in the order the printer prints them: a two-sided job (job flags bits 5-6
// 01) puts each pair of stream pages on one sheet, front then back; a booklet job (bit 3) is
// two-sided and each of its sides holds two booklet pages; any other job prints one page a sheet.
// One line per side: the sheet, the side, the stream page, the page counter of its header, its
// copy count and the paper size its header names, with the way the side lies on the paper
// (landscape when it is wider than high).
std::string FormatSheets(const Job& job);

// ---- Band decoding ---------------------------------------------------------------------------
//
// A plane's coded bytes become its rows of dots (rows of ((width x bits + 31) / 32) x 4 bytes, as
// the bands carry them; the first dot of a byte in its most significant bits).
//
// The raster format says only whether a page is compressed, not which coder compressed it: the
// job's compression mode picks JBIG or the row-delta coder, and booklet sheets and the turned
// copies of rotated collation are word-coded whatever the mode says. A compressed plane is
// therefore recognised by its own form: the word coder's band-start marker, then rows that read
// as row-delta codes to the last byte, then JBIG stripe data closed by ESC SDNORM.
enum class Coding { kRaw, kJbig, kRowDelta, kWord };

const char* CodingName(Coding coding);

// Bytes of one plane row of a band of the page.
u64 PlaneRowBytes(const Page& page, const Band& band);
// Rows a band's planes carry: from its start line to the next band's start line, or to the end of
// the raster for the band that starts lowest. (A band record's line count names the first part
// of a band only when dots have 2 or 4 bits.)
u32 BandRows(const Page& page, const Band& band);

// Decodes one plane with the named coder.
bool DecodePlane(const std::vector<u8>& stream, const Page& page, const Band& band, const Plane& plane,
                 Coding coding, std::vector<u8>* rows, std::string* error);
// Decodes one plane with the coder that the page's raster format and the plane's form point to;
// *used (when given) receives it.
bool DecodeBandPlane(const std::vector<u8>& stream, const Page& page, const Band& band, const Plane& plane,
                     std::vector<u8>* rows, std::string* error, Coding* used = nullptr);

// ---- Page images -----------------------------------------------------------------------------

// Dot depths a raster format can name (its two-bit depth code): 1, 2, 4 and 8 bits a dot.
constexpr bool DotBitsValid(u32 bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// Printer plane numbers of the inks.
enum : u32 { kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3 };
const char* InkName(u32 plane);  // "cyan", "magenta", "yellow", "black"
char InkLetter(u32 plane);       // 'c', 'm', 'y', 'k'

// A decoded page: one plane of dots per ink over the whole raster, rows laid out as in the bands.
struct PageImage {
  u32 width = 0;        // dots a row: the raster width
  u32 height = 0;       // rows: the raster height
  u32 bits = 1;         // bits a dot: 1, 2, 4 or 8; a dot's value is its ink coverage, 0 none
  u64 row_bytes = 0;
  std::vector<u8> planes[4];  // by plane number; empty for the inks the page does not carry

  bool has(u32 plane) const { return plane < 4 && !planes[plane].empty(); }
  u32 max_dot() const { return DotBitsValid(bits) ? (1u << bits) - 1 : 0; }
  // The dot of an ink at (x, y); 0 for an ink the page does not carry.
  u32 Dot(u32 plane, u32 x, u32 y) const;
};

// Largest ink plane (in bytes) that the reader builds; a page or band that needs more is refused
// before anything is allocated, since the sizes come from the stream.
constexpr u64 kMaxPlaneBytes = u64{256} << 20;

// Decodes every plane of every band of a page into its ink planes: K on every page, cyan, magenta
// and yellow on colour pages. Every size is checked against the page header before a row is
// written; a band wider than the raster gives only the dots that lie on it. On failure *error
// names the band, plane and byte offset concerned.
bool DecodePage(const std::vector<u8>& stream, const Page& page, PageImage* image, std::string* error);

// One row of the page as the printer would print it: white paper from which each ink takes away
// its share (cyan red, magenta green, yellow blue, black all three) in proportion to its dot
// coverage; inks over each other multiply. rgb receives width x 3 bytes.
void CompositeRow(const PageImage& image, u32 y, u8* rgb);

// Writes one ink of a page: PBM for 1-bit dots (a set bit is ink), PGM for deeper dots (ink dark,
// paper white, as the printed page looks). Files go to a temporary name first and are renamed.
bool WriteInkImage(const PageImage& image, u32 plane, const std::string& path, std::string* error);
// Writes the composite page as an 8-bit RGB PNG.
bool WriteCompositePng(const PageImage& image, const std::string& path, std::string* error);

// Writes a page's images into folder dir: page-NNN-c, -m, -y, -k (.pbm or .pgm; K only on a mono
// page) and page-NNN.png, NNN being index (1-based, three digits at least). *files (when given)
// receives the names written.
bool WritePageImages(const PageImage& image, const std::string& dir, unsigned index, std::vector<std::string>* files,
                     std::string* error);

}  // namespace jobstream
