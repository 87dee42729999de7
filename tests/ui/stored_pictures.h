// Pictures of windows taken while a script runs, compared with the stored pictures in the test
// data once the window is closed. The actual picture is written to the test's temporary folder.
#pragma once

#include <windows.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

// The folder of the stored pictures: the test program's data.
#ifndef STORED_PICTURE_DATA
#define STORED_PICTURE_DATA UI_TEST_DATA
#endif

// Pictures taken during a script, compared once the sheet is closed.
inline std::map<std::string, HBITMAP>& Shots() {
  static std::map<std::string, HBITMAP> shots;
  return shots;
}

inline HWND TopOf(HWND h) {
  while (GetParent(h) && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = GetParent(h);
  return h;
}

inline winplat::testuser::Script& Shoot(winplat::testuser::Script& s, const std::string& name) {
  return s.then("picture " + name, [name](HWND current) {
    HWND top = TopOf(current);
    winplat::testuser::pump();
    HBITMAP shot = winplat::window_image(top);
    if (!shot) return false;
    Shots()[name] = shot;
    return true;
  });
}

// Compares a picture with the test data's <name>.png; the actual picture is written to the test's
// temporary folder (named in the failure) to look at or to store.
inline void ExpectStoredPicture(HBITMAP shot, const std::string& name) {
  SCOPED_TRACE(name);
  const bitmappng::Pixels got = bitmappng::ReadBitmap(shot);
  const std::string file = name + ".png";
  const std::string actual = ::testing::TempDir() + file;
  ASSERT_TRUE(bitmappng::SaveBitmap(shot, actual));
  const bitmappng::Pixels want = bitmappng::ReadPng(std::string(STORED_PICTURE_DATA) + "/" + file);
  ASSERT_EQ(got.width, want.width) << "see " << actual;
  ASSERT_EQ(got.height, want.height) << "see " << actual;
  // Texts and list selections cover a good part of a page; another text or selection, a shown
  // control that should be hidden or another font changes far more than this.
  EXPECT_LE(bitmappng::CountDifferentPixels(got, want, 48), got.px.size() / 200) << "see " << actual;
}

// The picture a script took under that name, compared and let go.
inline void ExpectPicture(const std::string& name) {
  auto it = Shots().find(name);
  ASSERT_NE(it, Shots().end()) << name;
  ExpectStoredPicture(it->second, name);
  DeleteObject(it->second);
  Shots().erase(it);
}
