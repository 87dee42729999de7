// Shared pieces of the band coders' tests: JBIG-KIT's encoder with the printer's parameters as the
// reference, and output buffers with a guard zone that shows any write past the given capacity.
#pragma once

#include <bandcodecs/bandcodecs.h>
#include <bandcodecs/sampleplanes.h>
#include <job/sorterdc.h>

extern "C" {
#include <jbig.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace coders_test {

using Bytes = std::vector<BYTE>;
using bandcodecs::SamplePlane;

inline std::string Hex(const Bytes& bytes) {
  std::string text;
  char b[4];
  for (BYTE v : bytes) {
    snprintf(b, sizeof b, "%02X ", v);
    text += b;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// Every coder takes a job context only to refuse a missing one.
inline const SorterDC* Context() {
  static SorterDC dc{};
  return &dc;
}

// JBIG-KIT's coded image of plane (width pixels, rows lines): one plane, one layer, order 0,
// options TPBON and LRLTWO, stripes of stripeRows lines, no adaptive-template movement. Returns
// the stripes without the 20-byte header.
inline Bytes KitStripes(const BYTE* plane, unsigned long width, unsigned long rows,
                        unsigned long stripeRows) {
  Bytes bie;
  unsigned char* planes[1] = {const_cast<unsigned char*>(plane)};
  jbg_enc_state s;
  jbg_enc_init(&s, width, rows, 1, planes,
               [](unsigned char* start, size_t len, void* file) {
                 auto* out = static_cast<Bytes*>(file);
                 out->insert(out->end(), start, start + len);
               },
               &bie);
  jbg_enc_layers(&s, 0);
  jbg_enc_options(&s, 0, JBG_TPBON | JBG_LRLTWO, stripeRows, 0, 0);
  jbg_enc_out(&s);
  jbg_enc_free(&s);
  if (bie.size() < 20) return {};
  if (stripeRows == rows) {
    const auto header = bandcodecs::JbigHeader(static_cast<std::uint32_t>(width),
                                               static_cast<std::uint32_t>(rows));
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bie.begin()))
        << "the header the reader adds is JBIG-KIT's header for these parameters";
  }
  return Bytes(bie.begin() + 20, bie.end());
}

inline Bytes KitStripes(const SamplePlane& p) {
  return KitStripes(p.bits.data(), p.lineBytes * 8, p.rows, p.rows);
}

// A destination of capacity bytes followed by a guard zone that must stay untouched.
class Destination {
 public:
  explicit Destination(size_t capacity) : capacity_(capacity), bytes_(capacity + kGuard, kFill) {}
  BYTE* data() { return bytes_.data(); }
  DWORD capacity() const { return static_cast<DWORD>(capacity_); }
  Bytes written(size_t count) const { return Bytes(bytes_.begin(), bytes_.begin() + count); }
  bool guard_intact() const {
    for (size_t i = capacity_; i < bytes_.size(); ++i)
      if (bytes_[i] != kFill) return false;
    return true;
  }

 private:
  static constexpr size_t kGuard = 64;
  static constexpr BYTE kFill = 0xA5;
  size_t capacity_;
  Bytes bytes_;
};

}  // namespace coders_test
