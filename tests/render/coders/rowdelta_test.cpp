// The row-delta coder: the worked examples and the command forms at their switch points, round
// trips through the reader's decoder, the 14-bit length limit and the bounds of its output.
#include <job/rowdelta.h>

#include "coders_test_util.h"

#include <random>

namespace {

using namespace coders_test;

Bytes Encode(const Bytes& rows, DWORD lineBytes, size_t capacity = 1 << 22) {
  Destination dst(capacity);
  const DWORD count = lineBytes ? static_cast<DWORD>(rows.size() / lineBytes) : 0;
  const DWORD n = RowDeltaEncode(rows.data(), dst.data(), dst.capacity(), lineBytes, count, 0);
  EXPECT_TRUE(dst.guard_intact());
  if (n == ROWDELTA_NO_ROOM) return {};
  return dst.written(n);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void ExpectRoundTrip(const Bytes& rows, DWORD lineBytes, const std::string& what) {
  const Bytes coded = Encode(rows, lineBytes);
  ASSERT_FALSE(coded.empty()) << what;
  std::vector<std::uint8_t> decoded;
  std::string error;
  ASSERT_TRUE(bandcodecs::DecodeRowDelta(coded.data(), coded.size(), lineBytes,
                                         rows.size() / lineBytes, &decoded, &error))
      << what << ": " << error;
  EXPECT_TRUE(decoded == rows) << what;
}

TEST(RowDeltaCoder, WorkedExamplesAndCommandForms) {
  const Bytes zero8(8, 0);
  struct Case {
    const char* what;
    DWORD lineBytes;
    Bytes rows;
    Bytes coded;
  };
  const Case cases[] = {
      {"five rows: literal, delta, repeat, blank, delta of the whole row", 4,
       {0x00, 0x12, 0x34, 0x00, 0x00, 0x12, 0x35, 0x00, 0x00, 0x12, 0x35, 0x00, 0x00, 0x00, 0x00,
        0x00, 0xAA, 0xAA, 0xAA, 0xAA},
       {0xE0, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x11, 0x35, 0xC0, 0x80,
        0x45, 0x00, 0x04, 0xAA, 0xAA, 0xAA, 0xAA}},
      // The run reaches the row's end; the padding closes it.
      {"blank row, then a run to the row's end", 8,
       Cat({zero8, {0x00, 0x00, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}}),
       {0x80, 0x44, 0x00, 0x11, 0x77, 0x85, 0x77}},
      {"a blank row below a drawn one is blank", 4, {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0},
       {0xE0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0x80}},
      {"the first row is never coded against anything", 4, {0x00, 0x00, 0x00, 0x05},
       {0xE0, 0x00, 0x00, 0x00, 0x05, 0, 0, 0, 0}},
      {"five equal bytes: a literal of one and a run of four", 8,
       Cat({zero8, {0x00, 0x00, 0x99, 0x99, 0x99, 0x99, 0x99, 0x00}}),
       {0x80, 0x44, 0x00, 0x11, 0x99, 0x84, 0x99}},
      {"four equal bytes stay in the literal", 8,
       Cat({zero8, {0x05, 0x05, 0x05, 0x05, 0x06, 0x00, 0x00, 0x00}}),
       {0x80, 0x46, 0x00, 0x05, 0x05, 0x05, 0x05, 0x05, 0x06}},
      {"a run closed by a differing byte, then a literal", 8,
       Cat({zero8, {0x05, 0x05, 0x05, 0x05, 0x05, 0x06, 0x00, 0x00}}),
       {0x80, 0x46, 0x00, 0x01, 0x05, 0x84, 0x05, 0x01, 0x06}},
      {"literal count 7: field 7 and extension 0", 8,
       Cat({zero8, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00}}),
       {0x80, 0x49, 0x00, 0x07, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
      {"skip 15: field 15 and extension 0", 20,
       Cat({Bytes(20, 0), Bytes(15, 0), {0x42}, Bytes(4, 0)}),
       {0x80, 0x43, 0x00, 0x79, 0x00, 0x42}},
      {"skip 16: field 15 and extension 1", 20,
       Cat({Bytes(20, 0), Bytes(16, 0), {0x42}, Bytes(3, 0)}),
       {0x80, 0x43, 0x00, 0x79, 0x01, 0x42}},
      {"run count 31: field 31 and extension 0", 34,
       Cat({Bytes(34, 0), {0x00}, Bytes(32, 0x77), {0x00}}),
       {0x80, 0x45, 0x00, 0x09, 0x77, 0x9F, 0x00, 0x77}},
      {"run count 286: extensions 255 and 0", 290,
       Cat({Bytes(290, 0), {0x00}, Bytes(287, 0x77), {0x00, 0x00}}),
       {0x80, 0x46, 0x00, 0x09, 0x77, 0x9F, 0xFF, 0x00, 0x77}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Encode(c.rows, c.lineBytes)), Hex(c.coded)) << c.what;
    ExpectRoundTrip(c.rows, c.lineBytes, c.what);
  }
}

// Rows of byte runs of random lengths and values, a share of them equal to the row above or
// blank: every command form and row form.
Bytes RunRows(DWORD lineBytes, DWORD rows, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes all(static_cast<size_t>(lineBytes) * rows, 0);
  for (DWORD y = 0; y < rows; ++y) {
    BYTE* row = all.data() + static_cast<size_t>(y) * lineBytes;
    const unsigned kind = rng() % 10;
    if (kind == 0) continue;  // blank
    if (y > 0 && kind <= 2) {
      std::copy(row - lineBytes, row, row);
      if (kind == 2 && lineBytes) row[rng() % lineBytes] ^= static_cast<BYTE>(1 + rng() % 255);
      continue;
    }
    for (DWORD x = 0; x < lineBytes;) {
      const DWORD length = 1 + rng() % (rng() % 4 == 0 ? 300 : 12);
      const BYTE value = (rng() % 3 == 0) ? 0 : static_cast<BYTE>(rng() % 6 == 0 ? rng() : rng() % 4);
      const bool keep = y > 0 && rng() % 2 == 0;  // equal to the row above
      for (DWORD i = 0; i < length && x < lineBytes; ++i, ++x)
        row[x] = keep ? (row - lineBytes)[x] : value;
    }
  }
  return all;
}

TEST(RowDeltaCoder, RoundTripsThroughTheDecoder) {
  struct Case {
    std::string what;
    DWORD lineBytes;
    Bytes rows;
  };
  std::vector<Case> cases;
  for (DWORD lineBytes : {1u, 2u, 3u, 5u, 16u, 97u, 620u, 2000u})
    cases.push_back({"runs, " + std::to_string(lineBytes) + " bytes", lineBytes,
                     RunRows(lineBytes, 64, lineBytes)});
  for (std::uint32_t oneIn : {2u, 8u, 40u, 500u})
    cases.push_back({"random one in " + std::to_string(oneIn), 77,
                     bandcodecs::RandomPlane(77, 90, oneIn, oneIn, true).bits});
  cases.push_back({"text", 620, bandcodecs::TextPlane(620, 256, 21, 100).bits});
  cases.push_back({"halftoned photo", 620, bandcodecs::PhotoPlane(620, 64, 22).bits});
  for (const Case& c : cases) ExpectRoundTrip(c.rows, c.lineBytes, c.what);
}

// Isolated differing bytes cost two command bytes each; a last pair of adjacent ones costs
// three. With 8,190 isolated bytes and the pair the row needs exactly 16,383 command bytes; one
// more isolated byte is beyond the 14-bit length, and the row goes out as it is.
Bytes LimitRows(bool beyond) {
  const DWORD lineBytes = beyond ? 16386 : 16384;
  Bytes rows(2 * static_cast<size_t>(lineBytes), 0);
  BYTE* row = rows.data() + lineBytes;
  for (DWORD i = 0; i < 8190; ++i) row[2 * i + 1] = static_cast<BYTE>(1 + i % 200);
  row[16381] = 0x21;
  row[16382] = 0x22;
  if (beyond) row[16384] = 0x23;
  return rows;
}

// Literals of seven bytes after one equal byte cost nine command bytes per eight bytes of row: a
// row of 14,568 bytes needs 16,389 command bytes, more than the limit, yet fits a literal row.
Bytes DenseLiteralRows() {
  const DWORD lineBytes = 14568;
  Bytes rows(2 * static_cast<size_t>(lineBytes), 0);
  for (DWORD x = 0; x < lineBytes; ++x) rows[lineBytes + x] = static_cast<BYTE>(x % 8);
  return rows;
}

TEST(RowDeltaCoder, RowsBeyondTheLengthLimitGoOutAsTheyAre) {
  const Bytes atLimit = LimitRows(false);
  const Bytes coded = Encode(atLimit, 16384);
  ASSERT_EQ(coded.size(), 1u + 2 + 16383);
  EXPECT_EQ(Hex(Bytes(coded.begin(), coded.begin() + 5)), "80 7F FF 09 01");
  ExpectRoundTrip(atLimit, 16384, "at the limit");

  const Bytes beyond = LimitRows(true);
  const Bytes literal = Encode(beyond, 16386);
  EXPECT_TRUE(literal == Cat({{0x80, 0xE0}, Bytes(beyond.begin() + 16386, beyond.end()), Bytes(4, 0)}));
  ExpectRoundTrip(beyond, 16386, "beyond the limit");

  const Bytes dense = DenseLiteralRows();
  EXPECT_TRUE(Encode(dense, 14568) ==
              Cat({{0x80, 0xE0}, Bytes(dense.begin() + 14568, dense.end()), Bytes(4, 0)}));
  ExpectRoundTrip(dense, 14568, "dense literals");
}

TEST(RowDeltaCoder, OutputIsBoundedByTheDestination) {
  struct Case {
    const char* what;
    DWORD lineBytes;
    Bytes rows;
  };
  const Case cases[] = {
      {"runs", 300, RunRows(300, 40, 31)},
      {"at the limit", 16384, LimitRows(false)},
      {"beyond the limit", 16386, LimitRows(true)},
      // With exactly the room for the literal row, the commands are measured, not written.
      {"dense literals", 14568, DenseLiteralRows()},
  };
  for (const Case& c : cases) {
    const Bytes full = Encode(c.rows, c.lineBytes);
    ASSERT_FALSE(full.empty()) << c.what;
    // The output never depends on room beyond what it needs.
    EXPECT_TRUE(Encode(c.rows, c.lineBytes, full.size()) == full) << c.what;
    for (size_t capacity : {full.size() - 1, full.size() / 2, size_t{1}, size_t{0}}) {
      Destination dst(capacity);
      EXPECT_EQ(RowDeltaEncode(c.rows.data(), dst.data(), dst.capacity(), c.lineBytes,
                               static_cast<DWORD>(c.rows.size() / c.lineBytes), 0),
                ROWDELTA_NO_ROOM)
          << c.what << ", capacity " << capacity;
      EXPECT_TRUE(dst.guard_intact()) << c.what << ", capacity " << capacity;
    }
  }
}

TEST(RowDeltaCoder, CodesNothingWithoutRowsOrBuffers) {
  const Bytes rows(16, 1);
  Destination dst(64);
  EXPECT_EQ(RowDeltaEncode(nullptr, dst.data(), dst.capacity(), 4, 4, 0), 0u);
  EXPECT_EQ(RowDeltaEncode(rows.data(), nullptr, dst.capacity(), 4, 4, 0), 0u);
  EXPECT_EQ(RowDeltaEncode(rows.data(), dst.data(), dst.capacity(), 4, 0, 0), 0u);
  EXPECT_TRUE(dst.guard_intact());
}

}  // namespace
