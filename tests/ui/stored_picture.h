// Pictures of windows compared with the pictures stored with the tests.
#pragma once

#include <windows.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <string>

// Compares a picture with tests/ui/data/<name>.png; the actual picture is written to the test
// temporary folder (named in the failure) to look at or to store.
inline void ExpectStoredPicture(HBITMAP shot, const std::string& name) {
  SCOPED_TRACE(name);
  const bitmappng::Pixels got = bitmappng::ReadBitmap(shot);
  const std::string file = name + ".png";
  const std::string actual = ::testing::TempDir() + file;
  ASSERT_TRUE(bitmappng::SaveBitmap(shot, actual));
  const bitmappng::Pixels want = bitmappng::ReadPng(std::string(UI_TEST_DATA) + "/" + file);
  ASSERT_EQ(got.width, want.width) << "see " << actual;
  ASSERT_EQ(got.height, want.height) << "see " << actual;
  // Texts and list selections cover a good part of a page; another text or selection, a shown
  // control that should be hidden or another font changes far more than this.
  EXPECT_LE(bitmappng::CountDifferentPixels(got, want, 48), got.px.size() / 200) << "see " << actual;
}
