// JBIG planes are decoded by JBIG-KIT, an implementation independent of the coder in render: the
// stripe gets back the header that the printer's format leaves out and is decoded as a whole
// JBIG image.
#include "bandcodecs.h"

extern "C" {
#include <jbig.h>
}

#include <cstring>

namespace bandcodecs {

namespace {

void PutBigEndian32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Frees the decoder on every path out.
struct Decoder {
  jbg_dec_state state;
  Decoder() { jbg_dec_init(&state); }
  ~Decoder() { jbg_dec_free(&state); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

}  // namespace

std::array<std::uint8_t, 20> JbigHeader(std::uint32_t width, std::uint32_t rows) {
  std::array<std::uint8_t, 20> h{};
  h[0] = 0;  // lowest resolution layer
  h[1] = 0;  // highest resolution layer
  h[2] = 1;  // planes
  PutBigEndian32(&h[4], width);
  PutBigEndian32(&h[8], rows);
  PutBigEndian32(&h[12], rows);  // lines per stripe: all of them
  h[16] = 0;                     // no adaptive-template movement
  h[17] = 0;
  h[18] = 0;                     // order
  h[19] = JBG_LRLTWO | JBG_TPBON;
  return h;
}

bool DecodeJbigPlane(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                     std::uint32_t rows, std::vector<std::uint8_t>* plane, std::string* error) {
  if (width == 0 || rows == 0 || width % 8 != 0) {
    *error = "JBIG plane: width " + std::to_string(width) + " and rows " + std::to_string(rows) +
             " are not a plane the coder writes";
    return false;
  }
  if (size < 2 || data[size - 2] != 0xFF || data[size - 1] != 0x02) {
    *error = "JBIG plane: " + std::to_string(size) + " bytes that do not end in ESC SDNORM";
    return false;
  }
  // JBIG-KIT reads from writable buffers; it gets a copy of header and stripe.
  const auto header = JbigHeader(width, rows);
  std::vector<unsigned char> bie(header.begin(), header.end());
  bie.insert(bie.end(), data, data + size);

  Decoder dec;
  jbg_dec_maxsize(&dec.state, width, rows);
  size_t used = 0;
  const int result = jbg_dec_in(&dec.state, bie.data(), bie.size(), &used);
  if (result != JBG_EOK) {
    *error = std::string("JBIG plane: ") + jbg_strerror(result) + " after " +
             std::to_string(used < header.size() ? 0 : used - header.size()) + " of " +
             std::to_string(size) + " bytes";
    return false;
  }
  if (used != bie.size()) {
    *error = "JBIG plane: the image ends after " + std::to_string(used - header.size()) + " of " +
             std::to_string(size) + " bytes";
    return false;
  }
  if (jbg_dec_getwidth(&dec.state) != width || jbg_dec_getheight(&dec.state) != rows ||
      jbg_dec_getsize(&dec.state) != static_cast<unsigned long>(width / 8) * rows) {
    *error = "JBIG plane: decoded size differs from the plane's";
    return false;
  }
  const unsigned char* image = jbg_dec_getimage(&dec.state, 0);
  plane->assign(image, image + static_cast<std::size_t>(width / 8) * rows);
  return true;
}

}  // namespace bandcodecs
