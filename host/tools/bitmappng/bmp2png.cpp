// bmp2png: reads a BMP file (every size in it checked) into a bitmap through gdi32 and writes
// it as a PNG.
//   bmp2png <in.bmp> <out.png>
#include <windows.h>
#include <winplat/gdi.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bitmappng.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bmp2png <in.bmp> <out.png>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "bmp2png: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  HBITMAP bm = winplat::bitmap_from_bmp(data.data(), data.size(), true);
  if (!bm) {
    std::fprintf(stderr, "bmp2png: %s is not a bitmap this reads (error %u)\n", argv[1],
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  std::string error;
  const bool ok = bitmappng::SaveBitmap(bm, argv[2], &error);
  DeleteObject(bm);
  if (!ok) {
    std::fprintf(stderr, "bmp2png: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
