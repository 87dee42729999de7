// The reader's band decoders refuse damaged planes with a message and never read or write out of
// bounds (the tests run under AddressSanitizer).
#include "coders_test_util.h"

namespace {

using namespace coders_test;

struct Damaged {
  const char* what;
  Bytes data;
  const char* message;  // a part of the expected message
};

TEST(BandDecoders, RefuseDamagedJbigPlanes) {
  const Damaged cases[] = {
      {"no marker", {0xD5, 0x31}, "ESC SDNORM"},
      {"empty", {}, "ESC SDNORM"},
      {"bytes after the image", {0xD5, 0x31, 0xFF, 0x02, 0xFF, 0x02}, "image ends"},
      {"a marker that is not SDNORM inside", {0xD5, 0xFF, 0x05, 0x31, 0xFF, 0x02}, "JBIG plane"},
  };
  for (const Damaged& c : cases) {
    std::vector<std::uint8_t> plane;
    std::string error;
    EXPECT_FALSE(bandcodecs::DecodeJbigPlane(c.data.data(), c.data.size(), 16, 2, &plane, &error))
        << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  std::vector<std::uint8_t> plane;
  std::string error;
  const Bytes good = {0xD5, 0x31, 0xFF, 0x02};
  EXPECT_FALSE(bandcodecs::DecodeJbigPlane(good.data(), good.size(), 12, 2, &plane, &error));
  ASSERT_TRUE(bandcodecs::DecodeJbigPlane(good.data(), good.size(), 16, 2, &plane, &error)) << error;
  EXPECT_EQ(Hex(plane), "80 00 80 00");
}

TEST(BandDecoders, RefuseDamagedRowDeltaPlanes) {
  // Two rows of 4 bytes (rows of 8 with their padding).
  const Damaged cases[] = {
      {"one row missing", {0x80}, "ends after 1 of 2 rows"},
      {"bytes after the last row", {0x80, 0x80, 0x80}, "after the last row"},
      {"unknown row code", {0x80, 0x00}, "unknown row code"},
      {"repeat of nothing", {0xC0, 0x80}, "above the first row"},
      {"literal row cut short", {0x80, 0xE0, 1, 2, 3}, "runs past the plane"},
      {"length past the plane", {0x80, 0x45, 0x00, 0x01, 0x07}, "run past the plane"},
      {"literal past the row", {0x80, 0x43, 0x00, 0x3A, 0x01, 0x02}, "of a 8-byte row"},
      {"run past the row", {0x80, 0x42, 0x00, 0x89, 0x07}, "of a 8-byte row"},
      {"literal past its commands", {0x80, 0x42, 0x00, 0x03, 0x01}, "past the row's commands"},
      {"extension past the commands", {0x80, 0x41, 0x00, 0x7F}, "extension"},
      {"run without its value", {0x80, 0x41, 0x00, 0x81}, "without its value"},
  };
  for (const Damaged& c : cases) {
    std::vector<std::uint8_t> plane;
    std::string error;
    EXPECT_FALSE(bandcodecs::DecodeRowDelta(c.data.data(), c.data.size(), 4, 2, &plane, &error))
        << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

Bytes LittleEndian(std::initializer_list<WORD> words) {
  Bytes bytes;
  for (WORD w : words) {
    bytes.push_back(static_cast<BYTE>(w));
    bytes.push_back(static_cast<BYTE>(w >> 8));
  }
  return bytes;
}

TEST(BandDecoders, RefuseDamagedWordBands) {
  constexpr WORD P = 0x00FE;
  // One row of 8 bytes (4 words).
  const Damaged cases[] = {
      {"not a multiple of 16 bytes", LittleEndian({3, 0x3F00, 0xFFFF, P}), "multiple of 16"},
      {"no band-start marker", LittleEndian({7, 0x0000, 0x1234, P, P, P, P, P}), "marker"},
      {"count past the band", LittleEndian({9, 0x3F00, 0xFFFF, P, P, P, P, P}), "past the band"},
      {"match before the row", LittleEndian({7, 0x3F00, 0xFFFF, 0xC000, P, P, P, P}), "back from"},
      {"literal past the row",
       LittleEndian({7, 0x3F00, 0xFFFF, 0x0301, 0x1111, 0x2222, P, P}), "of a 4-word row"},
      {"literal past its codes", LittleEndian({3, 0x3F00, 0xFFFF, 0x0001, P, P, P, P}),
       "runs past the row's codes"},
      {"code after the padding", LittleEndian({7, 0x3F00, 0xFFFF, P, 0x8000, P, P, P}), "padding"},
      {"reserved literal count", LittleEndian({7, 0x3F00, 0xFFFF, 0x01FE, P, P, P, P}), "header"},
      {"skip word missing", LittleEndian({3, 0x3F00, 0xFFFF, 0xC380, P, P, P, P}), "runs past"},
      {"trailing bytes that are not the end records",
       LittleEndian({7, 0x3F00, 0xFFFF, P, P, P, P, P, 3, P, P, P, P, P, P, P}), "end records"},
  };
  for (const Damaged& c : cases) {
    std::vector<std::uint8_t> plane;
    bool last = false;
    std::string error;
    EXPECT_FALSE(bandcodecs::DecodeWordBand(c.data.data(), c.data.size(), 8, 1, &plane, &last, &error))
        << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
