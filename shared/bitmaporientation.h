// Drawing bitmaps with texts in them into a window laid out from the right.
#pragma once

#include <windows.h>

// While it lives, a mirrored DC (LAYOUT_RTL) still places bitmaps mirrored but shows them as they
// were drawn (LAYOUT_BITMAPORIENTATIONPRESERVED), so that the texts in them stay readable. A DC
// that is not mirrored is left as it is.
class BitmapOrientationKept {
 public:
  explicit BitmapOrientationKept(HDC dc) : dc_(dc), layout_(dc ? GetLayout(dc) : 0) {
    if (layout_ == GDI_ERROR) layout_ = 0;
    if (mirrored()) SetLayout(dc_, layout_ | LAYOUT_BITMAPORIENTATIONPRESERVED);
  }
  ~BitmapOrientationKept() {
    if (mirrored()) SetLayout(dc_, layout_);
  }
  BitmapOrientationKept(const BitmapOrientationKept&) = delete;
  BitmapOrientationKept& operator=(const BitmapOrientationKept&) = delete;
  bool mirrored() const { return (layout_ & LAYOUT_RTL) != 0; }

 private:
  HDC dc_;
  DWORD layout_;
};
