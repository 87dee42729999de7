// A picture of a window against its stored PNG, pixel for pixel.
//
// Drawing is deterministic (the same faces, the same rasteriser, no anti-aliasing), so a stored
// picture is matched exactly: a missing 18 x 18 icon, a text run drawn backwards or a button cut
// by a pixel all fail, where a tolerance of some pixels in every hundred let them pass. The
// failure names how many pixels differ and the box round them, and the actual picture is always
// written to the test's temporary folder to look at.
//
// Storing pictures anew: run a test program with RC_STORE_PICTURES=1 in its environment and each
// picture it compares is written over its stored PNG instead (the comparison then passes), e.g.
//   RC_STORE_PICTURES=1 build/asan/bin/twain_tests
// once for every test program with stored pictures after a change meant to alter the look. Look
// at the pictures it wrote (git diff shows which) before committing them.
#pragma once

#include <windows.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace storedpicture {

// Whether this run stores the actual pictures over the stored ones.
inline bool Storing() {
  const char* v = std::getenv("RC_STORE_PICTURES");
  return v && std::strcmp(v, "1") == 0;
}

// The pixels where two pictures of the same size differ: how many and the box round them.
struct Difference {
  size_t pixels = 0;
  RECT box{0, 0, 0, 0};
};

// Exact comparison of two pictures of the same size (callers check the size first).
inline Difference Compare(const bitmappng::Pixels& got, const bitmappng::Pixels& want) {
  Difference d;
  if (got.width != want.width || got.height != want.height) {
    d.pixels = static_cast<size_t>(std::max(got.width, want.width)) * static_cast<size_t>(std::max(got.height, want.height));
    d.box = RECT{0, 0, std::max(got.width, want.width), std::max(got.height, want.height)};
    return d;
  }
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      if (got.at(x, y) == want.at(x, y)) continue;
      if (d.pixels++ == 0) d.box = RECT{x, y, x + 1, y + 1};
      d.box.left = std::min<LONG>(d.box.left, x);
      d.box.right = std::max<LONG>(d.box.right, x + 1);
      d.box.bottom = y + 1;
    }
  return d;
}

// Compares a picture with the stored PNG at stored_path; the actual picture goes to the test's
// temporary folder under file_name (or over the stored one with RC_STORE_PICTURES=1).
inline void ExpectSameAsStored(HBITMAP shot, const std::string& stored_path, const std::string& file_name) {
  ASSERT_NE(shot, nullptr) << file_name;
  const std::string actual = ::testing::TempDir() + file_name;
  ASSERT_TRUE(bitmappng::SaveBitmap(shot, actual)) << actual;
  if (Storing()) {
    ASSERT_TRUE(bitmappng::SaveBitmap(shot, stored_path)) << stored_path;
    return;
  }
  const bitmappng::Pixels got = bitmappng::ReadBitmap(shot);
  const bitmappng::Pixels want = bitmappng::ReadPng(stored_path);
  ASSERT_EQ(got.width, want.width) << "see " << actual;
  ASSERT_EQ(got.height, want.height) << "see " << actual;
  const Difference d = Compare(got, want);
  EXPECT_EQ(d.pixels, 0u) << "pixels differ within (" << d.box.left << "," << d.box.top << ")-(" << d.box.right << ","
                          << d.box.bottom << "); see " << actual;
}

}  // namespace storedpicture
