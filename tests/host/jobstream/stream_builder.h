// Job streams for the reader's tests, assembled record by record from the stream's format: pages
// of given geometry whose band planes the test has coded itself.
#pragma once

#include <jobstream/jobstream.h>

#include <string>
#include <vector>

namespace streamtest {

using jobstream::u16;
using jobstream::u32;
using jobstream::u8;
using Bytes = std::vector<u8>;

inline void U16(Bytes& v, unsigned x) {
  v.push_back(static_cast<u8>(x));
  v.push_back(static_cast<u8>(x >> 8));
}
inline void U32(Bytes& v, unsigned x) {
  U16(v, x & 0xFFFF);
  U16(v, x >> 16);
}
inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
inline void Text(Bytes& v, const std::string& s) { v.insert(v.end(), s.begin(), s.end()); }

// A record with its length byte and checksum.
inline Bytes Record(u8 code, const Bytes& payload) {
  Bytes r{0x0B, static_cast<u8>(payload.size() + 4), code};
  Append(r, payload);
  unsigned sum = 0;
  for (u8 b : r) sum += b;
  r.push_back(static_cast<u8>(0x100 - (sum & 0xFF)));
  return r;
}

// One band as it goes into the stream: the values of its records and its planes' coded bytes in
// stream order (K, then planes 0, 1 and 2 on colour pages).
struct BandOut {
  u32 start = 0;
  u32 width = 0;
  u32 lines = 0;
  std::vector<Bytes> planes;
};

struct PageOut {
  u16 number = 1;
  bool colour = true;
  u8 depth_code = 0;
  bool compressed = true;
  u16 raster_width = 0;
  u16 raster_height = 0;
  std::vector<BandOut> bands;
};

// The plane numbers of a page's planes in stream order.
inline std::vector<u32> PlaneOrder(bool colour) { return colour ? std::vector<u32>{3, 0, 1, 2} : std::vector<u32>{3}; }

inline Bytes BandRecord(const BandOut& band, u32 plane, u32 bytes) {
  Bytes p{0, 0, 1, 0};
  for (unsigned v : {band.width, band.lines, band.lines}) U32(p, v);
  p.insert(p.end(), {0, 0, 3, 0x58});
  for (unsigned v : {bytes, bytes, 0u, band.start, plane, 0u}) U32(p, v);
  return Record(26, p);
}

inline Bytes BuildJob(const std::vector<PageOut>& pages) {
  Bytes s;
  Text(s, "\033%-12345X@PJL\r\n@PJL LANGUAGEVERSION=1.0\r\n@PJL JOBTIME=07:14:05:03:2024\r\n@PJL JOBOWNER=\"");
  for (char c : std::string("HOST")) U16(s, static_cast<unsigned>(c));
  Text(s, "\"\r\n@PJL JOBNAME=\"");
  for (char c : std::string("Doc")) U16(s, static_cast<unsigned>(c));
  Text(s, "\"\r\n@PJL ENTER LANGUAGE=KZ\r\n");
  Bytes p{0};
  U32(p, 0);
  p.push_back(1);
  Append(s, Record(17, p));
  Append(s, Record(21, {0}));
  Append(s, Record(28, {0}));
  for (const PageOut& page : pages) {
    p = {1, 7, 60, 60, 1, static_cast<u8>(page.bands.size())};
    for (unsigned v : {1u, 0u, 0u, static_cast<unsigned>(page.number)}) U16(p, v);
    Append(s, Record(18, p));
    p.clear();
    for (unsigned v : {4960u, 7016u, static_cast<unsigned>(page.raster_width), static_cast<unsigned>(page.raster_height)})
      U16(p, v);
    Append(s, Record(19, p));
    p = {static_cast<u8>(page.colour ? 3 : 0), static_cast<u8>(0x04 | page.depth_code | (page.compressed ? 0x20 : 0))};
    U16(p, page.raster_width);
    U16(p, page.raster_height);
    p.resize(p.size() + 8, 0);
    Append(s, Record(12, p));
    const std::vector<u32> order = PlaneOrder(page.colour);
    for (const BandOut& band : page.bands) {
      for (size_t i = 0; i < band.planes.size(); ++i) {
        Append(s, BandRecord(band, order[i], static_cast<u32>(band.planes[i].size())));
        Append(s, band.planes[i]);
      }
    }
    Append(s, Record(29, {0, 0}));
    Append(s, Record(24, {}));
  }
  Append(s, Record(23, {}));
  Text(s, "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X");
  return s;
}

}  // namespace streamtest
