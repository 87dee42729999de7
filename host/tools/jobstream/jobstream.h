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
// that tests and the simulated printer can use it as an independent check of every job.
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
  u8 paper_source = 0;
  u8 resolution_x = 0;
  u8 resolution_y = 0;
  u8 media_type = 0;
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
  u8 depth_code = 0;       // bits per dot = 1 << depth_code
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

// ---- Band decoding ---------------------------------------------------------------------------
//
// A plane's coded bytes become its bit rows (rows of ((width x bits + 31) / 32) x 4 bytes, as the
// bands carry them). The stream does not say which coder a compressed job used, so the caller
// names it. Decoders of drawn planes come with the band coders; until then a plane that is not
// the coder's empty form is reported as not decodable.
enum class Coding { kRaw, kJbig, kRowDelta };

// Bytes of one plane row of a band of the page.
u64 PlaneRowBytes(const Page& page, const Band& band);
// Rows a band's planes carry: from its start line to the next band's start line, or to the end of
// the raster for the band that starts lowest. (A band record's line count names the first part
// of a band only when dots have 2 or 4 bits.)
u32 BandRows(const Page& page, const Band& band);

bool DecodePlane(const std::vector<u8>& stream, const Page& page, const Band& band, const Plane& plane,
                 Coding coding, std::vector<u8>* rows, std::string* error);

}  // namespace jobstream
