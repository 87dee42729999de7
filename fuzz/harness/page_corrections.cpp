// The scan source's built-in page corrections on pages of any shape and content: auto_crop with
// every colour mode and resolution, auto_deskew on the page's grey image, normal_rotate by the
// measured angle.
//
// A crop never reports a rectangle larger than the page or without size, and writes no more than
// the page's bytes; the measured skew is 0 or lies inside (-15, 15); a rotation keeps the size.
//
// Input: [0] colour mode (low two bits; 3 is refused), [1] resolution index (75, 150, 200, 300,
// 600, 1200), [2..3] width, [4..5] height (little-endian, signed, at most 600 used as given),
// then the pixels, repeated to fill the page.
#include <windows.h>

#include <cstring>
#include <vector>

#include "../support/fuzz_support.h"
#include "imgeffect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  static const int kDpi[] = {75, 150, 200, 300, 600, 1200};
  const int mode = data[0] & 3;
  const int dpi = kDpi[data[1] % 6];
  int16_t w, h;
  memcpy(&w, data + 2, 2);
  memcpy(&h, data + 4, 2);
  if (w > 600 || h > 600) return 0;  // keep each run quick
  const uint8_t* px = data + 6;
  const size_t n = size - 6;
  const size_t rowBytes = mode == 0 ? (static_cast<size_t>(w > 0 ? w : 0) + 7) / 8
                                    : static_cast<size_t>(w > 0 ? w : 0) * (mode == 2 ? 3 : 1);
  const size_t pageBytes = rowBytes * static_cast<size_t>(h > 0 ? h : 0);
  std::vector<BYTE> page(pageBytes ? pageBytes : 1);
  for (size_t i = 0; i < pageBytes; ++i) page[i] = px[i % n];
  std::vector<BYTE> out(page.size());

  ImgProcParam prm{mode, dpi, w, h, -1, -1, 0.0f};
  const int cropped = auto_crop(page.data(), out.data(), &prm);
  if (cropped != 0 && cropped != 1) fuzzsupport::Broken("auto_crop answered neither 0 nor 1");
  if (cropped && (prm.newImageWidth <= 0 || prm.newImageHeight <= 0 || prm.newImageWidth > w || prm.newImageHeight > h))
    fuzzsupport::Broken("auto_crop reported a rectangle outside the page");
  if (!cropped && (prm.newImageWidth != -1 || prm.newImageHeight != -1))
    fuzzsupport::Broken("auto_crop set sizes without cropping");
  if (mode == 3 || w <= 0 || h <= 0) return 0;

  std::vector<BYTE> gray(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (mode == 0) BwToGray(page.data(), gray.data(), w, h);
  else if (mode == 2) RgbToGray(page.data(), gray.data(), w, h);
  else gray = page;
  const float angle = auto_deskew(gray.data(), w, h, mode, dpi);
  if (!(angle > -15.0f && angle < 15.0f)) fuzzsupport::Broken("auto_deskew measured an angle out of range");
  ImgProcParam rot{mode, dpi, w, h, 0, 0, angle};
  const std::vector<BYTE> turned = normal_rotate(mode == 0 ? gray.data() : page.data(), &rot);
  if (turned.size() != pageBytes || rot.newImageWidth != w || rot.newImageHeight != h)
    fuzzsupport::Broken("normal_rotate changed the page's size");
  return 0;
}
