// WideToOem writes only into the output it is given, whole characters and two zero bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devmode.h"

TEST(WideToOem, FitsWithItsTwoZeroBytes) {
  std::vector<char> out(8, 'Z');
  EXPECT_EQ(WideToOem(out.data(), out.size(), u"Caf\u00e9"), 1);  // 5 bytes of UTF-8
  EXPECT_EQ(std::string(out.data()), "Caf\xc3\xa9");
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(out[6], 0);
  EXPECT_EQ(out[7], 'Z');  // nothing beyond
}

// The output's size bounds every write: a text too long keeps the whole characters that fit in
// front of the two zero bytes, and the result says it was cut.
TEST(WideToOem, TooLongTextIsCutAtACharacterAndReported) {
  const struct {
    const char16_t* text;
    size_t cb;
    const char* expect;
  } cases[] = {
      {u"ABCDEFGH", 6, "ABCD"},
      {u"Caf\u00e9", 6, "Caf"},                // the two-byte character does not fit in front of the zeros
      {u"\U0001F600x", 5, ""},                 // a surrogate pair is never split
      {u"\U0001F600x", 6, "\xf0\x9f\x98\x80"},
      {u"AB", 3, "A"},
      {u"AB", 2, ""},
  };
  for (const auto& c : cases) {
    std::vector<char> heap(c.cb);  // exactly cb bytes: a write past them is reported
    EXPECT_EQ(WideToOem(heap.data(), heap.size(), c.text), 0) << c.expect;
    EXPECT_EQ(std::string(heap.data()), c.expect);
    const size_t n = std::string(c.expect).size();
    if (n + 1 < c.cb) {
      EXPECT_EQ(heap[n + 1], 0) << c.expect;
    }
  }
  char one = 'Z';
  EXPECT_EQ(WideToOem(&one, 1, u"A"), 0);
  EXPECT_EQ(one, 0);
  EXPECT_EQ(WideToOem(&one, 0, u"A"), 0);
  EXPECT_EQ(WideToOem(nullptr, 10, u"A"), 0);
}
