// The word coder: the worked examples and each code form at its switch points, the row and band
// padding, the page's end records, round trips through the reader's decoder and the bounds of its
// output.
#include <job/wordcoder.h>

#include "coders_test_util.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

using namespace coders_test;
using Words = std::vector<WORD>;

// Fills a row's record after its last code. The value is not reserved: in the 255-word case 0x00FE
// is also the literal's count word, so only its place makes it padding.
constexpr WORD kPad = 0x00FE;

// Coded words are stored low byte first, so the bytes 0F 00 read as 0x000F. RowOf uses the
// opposite order: a literal 0x1234 lies as 12 34 in the row and as 34 12 in the coded band.
Words AsWords(const Bytes& bytes) {
  Words words;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    words.push_back(static_cast<WORD>(bytes[i] | (bytes[i + 1] << 8)));
  return words;
}

// Row bytes from 16-bit values, each value's high byte first (as the row holds a word).
Bytes RowOf(const Words& words) {
  Bytes row;
  for (WORD w : words) {
    row.push_back(static_cast<BYTE>(w >> 8));
    row.push_back(static_cast<BYTE>(w));
  }
  return row;
}

std::string HexWords(const Words& words) {
  std::string text;
  char b[8];
  for (WORD w : words) {
    snprintf(b, sizeof b, "%04X ", w);
    text += b;
  }
  // An empty list must skip this, because pop_back on an empty string is undefined. A failed
  // Encode arrives here as such a list.
  if (!text.empty()) text.pop_back();
  return text;
}

Words Join(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The parentheses pick the count constructor. Braces pick the initializer list, which is why
// {0x1234} in the cases below is one word and not a count.
Words Repeat(WORD w, size_t n) { return Words(n, w); }

// n words that neither match one another nor consist of symbol bytes.
Words Distinct(size_t n, WORD base = 0x2000) {
  Words words;
  // Steps of one let a sequence be continued: Distinct(254) followed by Distinct(46, 0x2000 + 254)
  // equals Distinct(300), which the split-run case needs.
  for (size_t i = 0; i < n; ++i) words.push_back(static_cast<WORD>(base + i));
  return words;
}

// Gives back just the bytes written, or an empty vector on failure, so callers assert that the
// result is not empty. The checks inside are EXPECT because gtest's ASSERT macros need a function
// that returns void.
Bytes Encode(const Bytes& source, DWORD lineBytes, BOOL lastBand, size_t capacity = 1 << 22) {
  Destination dst(capacity);
  // Deliberately not zero: a coder that compared the first row with this filler instead of a blank
  // row would give other codes for the all-zero row.
  Bytes reference(lineBytes, 0x5A);
  const DWORD n = WordCodeBand(source.data(), static_cast<DWORD>(source.size()), dst.data(),
                               dst.capacity(), lineBytes, reference.data(), lastBand);
  EXPECT_TRUE(dst.guard_intact());
  if (n == WORDCODE_FAILED) return {};
  EXPECT_EQ(n % 16, 0u);
  return dst.written(n);
}

void ExpectRoundTrip(const Bytes& source, DWORD lineBytes, BOOL lastBand, const std::string& what) {
  const Bytes coded = Encode(source, lineBytes, lastBand);
  ASSERT_FALSE(coded.empty()) << what;
  std::vector<std::uint8_t> decoded;
  // Starts as the opposite of the expected value, so the final check passes only if the decoder
  // really sets it.
  bool last = !lastBand;
  std::string error;
  ASSERT_TRUE(bandcodecs::DecodeWordBand(coded.data(), coded.size(), lineBytes,
                                         source.size() / lineBytes, &decoded, &last, &error))
      << what << ": " << error;
  EXPECT_TRUE(decoded == source) << what;
  EXPECT_EQ(last, lastBand != FALSE) << what;
}

// The top two bits of a code choose its form. 00 is a literal run: skip in bits 8-13, count less
// one in bits 0-7, then the words. 01 is two one-word matches, each distance less one in 7 bits:
// 0x4101 copies from 3 and then 2 words back. 10 is a symbol word: skip in bits 12-13, then two
// 6-bit symbols. 11 is a match: length less one in bits 10-13, skip in bits 7-9, distance less one
// in bits 0-6. A skip passes over words equal to the row above.
TEST(WordCoder, WorkedExamplesAndCodeForms) {
  struct Case {
    const char* what;
    DWORD lineBytes;
    Bytes rows;
    BOOL lastBand;
    // A row's record opens with the number of words after it: 0x000F means 16 in all, or 32 bytes.
    // The padding rounds up the band, not each row, so the three equal rows take 9, 1 and 6 words.
    // On the last band the row stops at 12 words and the four closing words complete the 16.
    Words coded;
  };
  // In literals and matches, a skip, count or length field with all bits set moves the value to an
  // extra word: 0xFC00, 0x0012 is a match of 18 + 1 words at distance 1. No code here has two
  // extra words. After a skip of 10 the 20-word match therefore goes as 15 (0xFB9D, 0x000A) and 5
  // (0xD01D), and after a skip of 70 the 300 literals go as 254 and 46.
  const Case cases[] = {
      {"a literal of three words, a pair, a literal of one word", 16,
       RowOf({0x1234, 0x5678, 0x9A10, 0x1234, 0x9A10, 0x2143, 0, 0}), FALSE,
       Join({{0x000F, 0x3F00, 0xFFFF, 0x0002, 0x1234, 0x5678, 0x9A10, 0x4101, 0x0000, 0x2143},
             Repeat(kPad, 6)})},
      {"a one-word literal and a match of 19 words", 48,
       RowOf(Join({Repeat(0x1234, 20), Repeat(0, 4)})), FALSE,
       Join({{0x000F, 0x3F00, 0xFFFF, 0x0000, 0x1234, 0xFC00, 0x0012}, Repeat(kPad, 9)})},
      {"matches after a skip word and with offsets 10 and 11", 28,
       RowOf({0x1234, 0x1234, 0, 0, 0, 0, 0, 0, 0, 0, 0x1234, 0x1234, 0x1234, 0}), FALSE,
       Join({{0x000F, 0x3F00, 0xFFFF, 0x0000, 0x1234, 0xC000, 0xC789, 0x0008, 0xC40A},
             Repeat(kPad, 7)})},
      {"an all-zero row", 8, Bytes(8, 0), FALSE, Join({{0x000F, 0x3F00, 0xFFFF}, Repeat(kPad, 13)})},
      {"a third one-word match starts a new pair", 16,
       RowOf({0x1234, 0x5678, 0x9A10, 0x1234, 0x9A10, 0x5678, 0x2143, 0}), FALSE,
       Join({{0x000F, 0x3F00, 0xFFFF, 0x0002, 0x1234, 0x5678, 0x9A10, 0x4101, 0xC003, 0x0000,
              0x2143},
             Repeat(kPad, 5)})},
      {"rows equal to the row above have no codes", 8, Bytes(24, 0), FALSE,
       Join({{0x0008, 0x3F00, 0xFFFF}, Repeat(kPad, 6), {0x0000, 0x0005}, Repeat(kPad, 5)})},
      {"symbol bytes after a skip of 3: a symbol word", 16, RowOf({0, 0, 0, 0x00FF, 0, 0, 0, 0}),
       FALSE, Join({{0x000F, 0x3F00, 0xFFFF, 0xB03F}, Repeat(kPad, 12)})},
      {"symbol words, then the rest as a literal run", 16,
       RowOf({0x137E, 0xC8F0, 0x1234, 0x00FF, 0, 0, 0, 0}), FALSE,
       Join({{0x000F, 0x3F00, 0xFFFF, 0x8000 | (10 << 6) | 30, 0x8000 | (44 << 6) | 56, 0x0001,
              0x1234, 0x00FF},
             Repeat(kPad, 8)})},
      {"symbol bytes after a skip of 4: a literal run", 16, RowOf({0, 0, 0, 0, 0x00FF, 0, 0, 0}),
       FALSE, Join({{0x000F, 0x3F00, 0xFFFF, 0x0400, 0x00FF}, Repeat(kPad, 11)})},
      {"a skip of 63: the literal's skip word", 256,
       RowOf(Join({Repeat(0, 63), {0x1234}, Repeat(0, 64)})), FALSE,
       Join({{0x000F, 0x3F00, 0xFFFF, 0x3F00, 0x003F, 0x1234}, Repeat(kPad, 10)})},
      {"255 words: the literal's count word", 512, RowOf(Join({Distinct(255), Repeat(0, 1)})),
       FALSE, Join({{0x0107, 0x3F00, 0xFFFF, 0x00FF, 0x00FE}, Distinct(255), Repeat(kPad, 4)})},
      {"300 words after a skip of 70: the run is split", 740,
       RowOf(Join({Repeat(0, 70), Distinct(300)})), FALSE,
       Join({{0x0137, 0x3F00, 0xFFFF, 0x3FFD, 70}, Distinct(254), {0x002D},
             Distinct(46, 0x2000 + 254), Repeat(kPad, 6)})},
      {"a match of 20 words after a skip of 10 is cut to 15", 100,
       RowOf(Join({Distinct(20), Repeat(0, 10), Distinct(20)})), FALSE,
       Join({{0x001F, 0x3F00, 0xFFFF, 0x0013}, Distinct(20), {0xFB9D, 0x000A, 0xD01D},
             Repeat(kPad, 5)})},
      // The match at word 128 also covers the unchanged word after it.
      {"matches reach 128 words back, not 129", 520,
       RowOf(Join({{0x1234}, Repeat(0, 127), {0x1234, 0, 0x5678}, Repeat(0, 128), {0x5678}})), FALSE,
       Join({{0x000F, 0x3F00, 0xFFFF, 0x0000, 0x1234, 0xC7FF, 0x007F, 0x0000, 0x5678, 0x3F00, 0x0080,
              0x5678},
             Repeat(kPad, 4)})},
      {"the page's end records", 8, Bytes(8, 0), TRUE,
       Join({{0x000B, 0x3F00, 0xFFFF}, Repeat(kPad, 9), {0x0002, 0x3F00, 0xFFFF, 0x0000}})},
  };
  for (const Case& c : cases) {
    // Compared as hex text so that a failure prints both word sequences.
    EXPECT_EQ(HexWords(AsWords(Encode(c.rows, c.lineBytes, c.lastBand))), HexWords(c.coded))
        << c.what;
    ExpectRoundTrip(c.rows, c.lineBytes, c.lastBand, c.what);
  }
}

// Rows of 16-bit words: repeats of earlier words near and far, runs, symbol bytes and stretches
// equal to the row above, so that every code form appears.
Bytes WordRows(DWORD lineBytes, DWORD rows, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const DWORD words = lineBytes / 2;
  // The zero fill is also a result: words that kinds 0 and 1 cannot copy stay 0, which in the
  // first row equals the blank reference.
  Bytes all(static_cast<size_t>(lineBytes) * rows, 0);
  static const BYTE kSymbols[] = {0x00, 0x13, 0xFF, 0x7E, 0x8C, 0xF0, 0x31, 0xEE};
  for (DWORD y = 0; y < rows; ++y) {
    BYTE* row = all.data() + static_cast<size_t>(y) * lineBytes;
    const BYTE* above = y ? row - lineBytes : nullptr;
    // x moves only in the inner loop. A length of at least 1 guarantees progress, and the inner
    // test on x cuts a stretch at the row's end.
    for (DWORD x = 0; x < words;) {
      const DWORD length = 1 + rng() % (rng() % 5 == 0 ? 400 : 9);
      const unsigned kind = rng() % 6;
      // Half of the distances are at most 8; the others go up to 200, past the 128 words a match
      // can reach, so some repeats must be coded another way.
      const DWORD back = 1 + rng() % (rng() % 2 ? 8 : 200);
      for (DWORD i = 0; i < length && x < words; ++i, ++x) {
        BYTE* w = row + 2 * x;
        switch (kind) {
          case 0:  // equal to the row above
            if (above) {
              w[0] = above[2 * x];
              w[1] = above[2 * x + 1];
            }
            break;
          case 1:  // a copy of an earlier word of the row
            // Tested for each word, since x grows within the stretch: with back 5 and a start at x
            // = 3, two words stay zero and copying begins at x = 5.
            if (x >= back) {
              // The cast keeps the index signed. With a DWORD the product would wrap to a large
              // positive offset instead of going back.
              w[0] = w[-2 * static_cast<int>(back)];
              w[1] = w[-2 * static_cast<int>(back) + 1];
            }
            break;
          case 2:
            w[0] = kSymbols[rng() % 8];
            w[1] = kSymbols[rng() % 8];
            break;
          case 3:  // a run of one word
            w[0] = 0x55;
            w[1] = static_cast<BYTE>(length);
            break;
          default:
            // Kinds 4 and 5 share this branch. A low byte of 0 to 3 leaves 1,024 possible words,
            // so chance repeats occur among the literals.
            w[0] = static_cast<BYTE>(rng());
            w[1] = static_cast<BYTE>(rng() % 4);
        }
      }
    }
  }
  return all;
}

TEST(WordCoder, RoundTripsThroughTheDecoder) {
  struct Case {
    std::string what;
    DWORD lineBytes;
    Bytes rows;
  };
  std::vector<Case> cases;
  for (DWORD lineBytes : {4u, 8u, 12u, 100u, 620u, 2400u})
    cases.push_back({"words, " + std::to_string(lineBytes) + " bytes", lineBytes,
                     WordRows(lineBytes, 48, lineBytes)});
  for (std::uint32_t oneIn : {2u, 9u, 60u, 3000u})
    cases.push_back({"random one in " + std::to_string(oneIn), 160,
                     bandcodecs::RandomPlane(160, 64, oneIn, oneIn, true).bits});
  cases.push_back({"text", 620, bandcodecs::TextPlane(620, 256, 41, 40).bits});
  cases.push_back({"halftoned photo", 620, bandcodecs::PhotoPlane(620, 32, 42).bits});
  // The upper limit itself must be accepted; RefusesSizesItDoesNotTake tries a row 4 bytes longer.
  cases.push_back({"the longest row", 2 * WORDCODE_MAX_ROW_WORDS,
                   WordRows(2 * WORDCODE_MAX_ROW_WORDS, 2, 43)});
  for (const Case& c : cases)
    for (BOOL last : {FALSE, TRUE}) ExpectRoundTrip(c.rows, c.lineBytes, last, c.what);
}

TEST(WordCoder, ReferenceRowStartsBlankAndEndsAsTheLastRow) {
  const Bytes rows = WordRows(40, 5, 51);
  Bytes reference(40, 0xEE);
  Bytes coded[2];
  // Both passes share one reference buffer: the first finds 0xEE in it, the second the last row
  // left by the first. Equal output shows that each call starts from a blank row.
  for (Bytes& out : coded) {
    Destination dst(4096);
    const DWORD n = WordCodeBand(rows.data(), static_cast<DWORD>(rows.size()), dst.data(),
                                 dst.capacity(), 40, reference.data(), FALSE);
    ASSERT_NE(n, WORDCODE_FAILED);
    out = dst.written(n);
    EXPECT_TRUE(reference == Bytes(rows.end() - 40, rows.end()));
  }
  // What the reference held before the call does not matter.
  EXPECT_TRUE(coded[0] == coded[1]);
}

// Room is checked before each row (a row's worst case: line bytes + 8) and at every write.
TEST(WordCoder, OutputIsBoundedByTheDestination) {
  const Bytes zeroRow(8, 0);  // codes to 32 bytes
  struct Case {
    size_t capacity;
    bool fits;
  };
  // With 8-byte rows the check before the row asks for 8 + 8 = 16 bytes. Capacities 0 and 15 fail
  // there; 16 and 31 pass it but cannot hold the 32 bytes of output.
  for (const Case& c : {Case{32, true}, Case{31, false}, Case{16, false}, Case{15, false}, Case{0, false}}) {
    Destination dst(c.capacity);
    Bytes reference(8);
    const DWORD n = WordCodeBand(zeroRow.data(), 8, dst.data(), dst.capacity(), 8, reference.data(), FALSE);
    EXPECT_EQ(n, c.fits ? 32u : WORDCODE_FAILED) << "capacity " << c.capacity;
    EXPECT_TRUE(dst.guard_intact()) << "capacity " << c.capacity;
  }
  const Bytes rows = WordRows(620, 20, 61);
  const Bytes full = Encode(rows, 620, TRUE);
  ASSERT_FALSE(full.empty());
  // One worst-case row of slack beyond the final size is enough for the check before any row, and
  // the spare room must not change the output.
  EXPECT_TRUE(Encode(rows, 620, TRUE, full.size() + 620 + 8) == full);
  for (size_t capacity : {full.size() - 1, full.size() - 16, full.size() / 2}) {
    Destination dst(capacity);
    Bytes reference(620);
    EXPECT_EQ(WordCodeBand(rows.data(), static_cast<DWORD>(rows.size()), dst.data(), dst.capacity(),
                           620, reference.data(), TRUE),
              WORDCODE_FAILED)
        << "capacity " << capacity;
    EXPECT_TRUE(dst.guard_intact()) << "capacity " << capacity;
  }
}

TEST(WordCoder, RefusesSizesItDoesNotTake) {
  // Twice the largest line size tried, so even that one has whole rows to read and is refused for
  // its size, not for lack of data.
  const Bytes rows(2 * (2 * WORDCODE_MAX_ROW_WORDS + 4), 1);
  Bytes reference(rows.size());
  Destination dst(1 << 18);
  for (DWORD lineBytes : {0u, 2u, 6u, 2u * WORDCODE_MAX_ROW_WORDS + 4})
    EXPECT_EQ(WordCodeBand(rows.data(), static_cast<DWORD>(rows.size()), dst.data(), dst.capacity(),
                           lineBytes, reference.data(), FALSE),
              WORDCODE_FAILED)
        << lineBytes;
  EXPECT_EQ(WordCodeBand(nullptr, 16, dst.data(), dst.capacity(), 8, reference.data(), FALSE), WORDCODE_FAILED);
  EXPECT_EQ(WordCodeBand(rows.data(), 16, dst.data(), dst.capacity(), 8, nullptr, FALSE), WORDCODE_FAILED);
  // Fewer bytes than one row: no row, nothing written.
  EXPECT_EQ(WordCodeBand(rows.data(), 7, dst.data(), dst.capacity(), 8, reference.data(), TRUE), 0u);
  EXPECT_TRUE(dst.guard_intact());
}

// Two jobs of one process may code bands at the same moment (booklet sheets of one job while
// another job turns its collated copies): neither call may fail or see the other's state.
TEST(WordCoder, CallsOnSeveralThreadsAtOnceAllSucceed) {
  // Each thread writes only its own Work, so the counters need no lock; they are read after both
  // joins.
  struct Work {
    DWORD lineBytes;
    Bytes rows;
    Bytes expected;
    int failures = 0;
    int wrong = 0;
  };
  Work work[2];
  work[0].lineBytes = 620;
  work[0].rows = bandcodecs::TextPlane(620, 256, 71, 40).bits;
  work[1].lineBytes = 2400;
  work[1].rows = bandcodecs::PhotoPlane(2400, 64, 72).bits;
  for (Work& w : work) {
    // Coded on one thread first, as the reference for the parallel runs. The assertion below also
    // has to come before the threads start: returning with a joinable std::thread would end the
    // process.
    w.expected = Encode(w.rows, w.lineBytes, TRUE);
    ASSERT_FALSE(w.expected.empty());
  }
  std::atomic<int> ready{0};
  auto run = [&ready](Work* w) {
    // Each thread reports in and then waits for the other, so that the coding loops overlap. The 2
    // in the wait must equal the number of threads started, or the wait never ends or lets one go
    // early.
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    // Output and reference belong to the thread, so the two calls can only meet in state held by
    // the coder itself.
    Destination dst(w->expected.size() + w->lineBytes + 8);
    Bytes reference(w->lineBytes);
    for (int i = 0; i < 40; ++i) {
      const DWORD n = WordCodeBand(w->rows.data(), static_cast<DWORD>(w->rows.size()), dst.data(),
                                   dst.capacity(), w->lineBytes, reference.data(), TRUE);
      if (n == WORDCODE_FAILED) {
        // Refused calls and wrong output are counted apart, because they point to different
        // causes: a call that gave up, or one that mixed in the other's data.
        ++w->failures;
      } else if (!(dst.written(n) == w->expected)) {
        ++w->wrong;
      }
    }
  };
  std::thread first(run, &work[0]);
  std::thread second(run, &work[1]);
  first.join();
  second.join();
  for (const Work& w : work) {
    EXPECT_EQ(w.failures, 0) << w.lineBytes << "-byte rows";
    EXPECT_EQ(w.wrong, 0) << w.lineBytes << "-byte rows";
    // And what each thread coded reads back as its own plane.
    std::vector<std::uint8_t> decoded;
    bool last = false;
    std::string error;
    ASSERT_TRUE(bandcodecs::DecodeWordBand(w.expected.data(), w.expected.size(), w.lineBytes,
                                           w.rows.size() / w.lineBytes, &decoded, &last, &error))
        << error;
    EXPECT_TRUE(decoded == w.rows);
  }
}

}  // namespace
