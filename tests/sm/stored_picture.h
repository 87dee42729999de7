// Compares a window's picture with a stored PNG by a pixel tolerance. The actual picture is
// written to the test's temporary folder on every run, to look at or to store.
#pragma once

#include <windows.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <string>

inline void ExpectStoredPicture(HBITMAP shot, const std::string& name) {
  SCOPED_TRACE(name);
  ASSERT_NE(shot, nullptr);
  const bitmappng::Pixels got = bitmappng::ReadBitmap(shot);
  const std::string actual = ::testing::TempDir() + name + ".png";
  ASSERT_TRUE(bitmappng::SaveBitmap(shot, actual));
  const bitmappng::Pixels want = bitmappng::ReadPng(std::string(SM_TEST_DATA) + "/" + name + ".png");
  ASSERT_EQ(got.width, want.width) << "see " << actual;
  ASSERT_EQ(got.height, want.height) << "see " << actual;
  // A missing text, bitmap or link underline changes far more than this.
  EXPECT_LE(bitmappng::CountDifferentPixels(got, want, 48), got.px.size() / 200) << "see " << actual;
}
