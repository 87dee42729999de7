// Pictures of windows taken while a script runs, compared with the stored pictures in the test
// data once the window is closed. The actual picture is written to the test's temporary folder;
// RC_STORE_PICTURES=1 in the environment stores it over the stored one (see stored_picture_check.h).
#pragma once

#include <windows.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <gtest/gtest.h>
#include <stored_picture_check.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

// The folder of the stored pictures: the test program's data folder.
#ifndef STORED_PICTURES_DATA
#define STORED_PICTURES_DATA UI_TEST_DATA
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

// A control's place in the picture of its top-level window.
inline RECT PlaceInPicture(HWND control) {
  RECT r{}, top{};
  GetWindowRect(control, &r);
  GetWindowRect(TopOf(control), &top);
  OffsetRect(&r, -top.left, -top.top);
  return r;
}

// How many pixels of a picture within a rectangle have the colour.
inline int PixelsOfColour(HBITMAP shot, const RECT& r, COLORREF colour) {
  const bitmappng::Pixels px = bitmappng::ReadBitmap(shot);
  const uint32_t want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  int n = 0;
  for (int y = std::max<int>(0, r.top); y < std::min<int>(px.height, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(px.width, r.right); ++x)
      if (px.at(x, y) == want) ++n;
  return n;
}

// Compares a picture with the test data's <name>.png, exactly (stored_picture_check.h; with
// RC_STORE_PICTURES=1 the picture is stored anew instead).
inline void ExpectStoredPicture(HBITMAP shot, const std::string& name) {
  SCOPED_TRACE(name);
  storedpicture::ExpectSameAsStored(shot, std::string(STORED_PICTURES_DATA) + "/" + name + ".png", name + ".png");
}

// The picture a script took under that name, compared and let go.
inline void ExpectPicture(const std::string& name) {
  auto it = Shots().find(name);
  ASSERT_NE(it, Shots().end()) << name;
  ExpectStoredPicture(it->second, name);
  DeleteObject(it->second);
  Shots().erase(it);
}
