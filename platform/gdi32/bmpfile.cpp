// BMP files and bitmap resources made into DIB sections, every size in them checked against
// the bytes there are before anything is read.
#include "bitmap.h"
#include "dib.h"

#include <winplat/gdi.h>

#include <cstring>

namespace {

HBITMAP refuse(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// Run-length coded bits (BI_RLE8 at 8 bits, BI_RLE4 at 4) into the rows of an uncompressed,
// bottom-up DIB of width x height pixels, rows of stride bytes, zeroed beforehand: the coded rows
// start at the bottom one. Every run and every move is checked against the bitmap and every read
// against the data; false for a damaged stream (one that leaves the bitmap, reads past its data
// or ends without its end-of-bitmap code).
bool decode_rle(const BYTE* in, uint64_t n, bool rle4, uint64_t width, uint64_t height, uint64_t stride, BYTE* out) {
  uint64_t at = 0, x = 0, y = 0;
  auto put = [&](uint64_t px, BYTE v) {
    BYTE* row = out + y * stride;
    if (rle4) {
      BYTE& b = row[px / 2];
      b = static_cast<BYTE>(px % 2 ? (b & 0xF0) | (v & 0x0F) : (b & 0x0F) | (v << 4));
    } else {
      row[px] = v;
    }
  };
  while (true) {
    if (n - at < 2) return false;
    const BYTE count = in[at], value = in[at + 1];
    at += 2;
    if (count > 0) {
      // A run: count pixels of one index (RLE4: the two nibbles in turn).
      if (y >= height || count > width - x) return false;
      for (uint64_t i = 0; i < count; ++i)
        put(x + i, rle4 ? static_cast<BYTE>(i % 2 ? value & 0x0F : value >> 4) : value);
      x += count;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        if (y > height) return false;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // a move right and up the picture
        if (n - at < 2) return false;
        const uint64_t dx = in[at], dy = in[at + 1];
        at += 2;
        if (dx > width - x || dy > height - y) return false;
        x += dx;
        y += dy;
        break;
      }
      default: {  // value pixels as they are, padded to a 16-bit boundary
        const uint64_t bytes = rle4 ? (value + 1u) / 2 : value;
        const uint64_t padded = (bytes + 1) & ~uint64_t{1};
        if (y >= height || value > width - x || padded > n - at) return false;
        for (uint64_t i = 0; i < value; ++i)
          put(x + i, rle4 ? static_cast<BYTE>(i % 2 ? in[at + i / 2] & 0x0F : in[at + i / 2] >> 4) : in[at + i]);
        x += value;
        at += padded;
        break;
      }
    }
  }
}

}  // namespace

namespace winplat {

HBITMAP bitmap_from_bmp(const void* data, size_t size, bool file_header) {
  using namespace gdi;
  if (!data) return refuse(ERROR_INVALID_PARAMETER);
  const BYTE* bytes = static_cast<const BYTE*>(data);
  uint64_t info_at = 0, bits_at = 0;
  if (file_header) {
    BITMAPFILEHEADER fh;
    if (size < sizeof fh) return refuse(ERROR_INVALID_DATA);
    std::memcpy(&fh, bytes, sizeof fh);
    if (fh.bfType != 0x4D42) return refuse(ERROR_INVALID_DATA);  // "BM"
    info_at = sizeof fh;
    bits_at = fh.bfOffBits;
  }
  if (size - info_at < sizeof(DWORD)) return refuse(ERROR_INVALID_DATA);
  DWORD header_size;
  std::memcpy(&header_size, bytes + info_at, sizeof header_size);
  if (header_size != sizeof(BITMAPCOREHEADER) && header_size != sizeof(BITMAPINFOHEADER) && header_size != 52 &&
      header_size != 56 && header_size != 108 && header_size != 124)
    return refuse(ERROR_INVALID_DATA);
  if (header_size > size - info_at) return refuse(ERROR_INVALID_DATA);
  // The header is copied out so that it is aligned, with room for a full colour table.
  const uint64_t avail = size - info_at;
  std::vector<BYTE> info(static_cast<size_t>(std::min<uint64_t>(avail, 1024 + 3 * 4 + 256 * 4)));
  std::memcpy(info.data(), bytes + info_at, info.size());
  // Run-length coding: 8 bits for BI_RLE8, 4 for BI_RLE4, rows bottom-up only; the header is
  // read as the uncompressed one it decodes into.
  DWORD rle = BI_RGB;
  uint64_t coded_bytes = 0;
  if (header_size >= sizeof(BITMAPINFOHEADER)) {
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    if (h->biCompression > BI_BITFIELDS) return refuse(h->biCompression > 5 ? ERROR_INVALID_DATA : ERROR_NOT_SUPPORTED);
    if (h->biCompression == BI_RLE8 || h->biCompression == BI_RLE4) {
      if (h->biBitCount != (h->biCompression == BI_RLE8 ? 8 : 4) || h->biHeight < 0) return refuse(ERROR_INVALID_DATA);
      rle = h->biCompression;
      coded_bytes = h->biSizeImage;
      h->biCompression = BI_RGB;
      h->biSizeImage = 0;
    }
  }
  DibFormat f;
  DWORD error;
  if (!parse_dib(reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(), DIB_RGB_COLORS, nullptr, &f, &error))
    return refuse(error == ERROR_NOT_ENOUGH_MEMORY ? error : ERROR_INVALID_DATA);
  const uint64_t table_end = info_at + f.header_bytes + f.table_bytes;
  if (!file_header) bits_at = table_end;
  if (bits_at < table_end || bits_at > size) return refuse(ERROR_INVALID_DATA);
  if (rle != BI_RGB) {
    // The coded bits: biSizeImage of them when given (within the data), else the rest.
    if (coded_bytes > size - bits_at) return refuse(ERROR_INVALID_DATA);
    if (coded_bytes == 0) coded_bytes = size - bits_at;
  } else if (f.bytes > size - bits_at) {
    // The bits follow the header and colour table and end within the data.
    return refuse(ERROR_INVALID_DATA);
  }

  // A DIB section of the same layout; a core header's table is given to it as RGBQUADs.
  std::vector<BYTE> bmi(sizeof(BITMAPINFOHEADER) + 256 * 4 + 12, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(bmi.data());
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = f.width;
  h->biHeight = f.top_down ? -f.height : f.height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(f.bpp);
  h->biCompression = f.compression;
  auto* colors = reinterpret_cast<RGBQUAD*>(bmi.data() + sizeof(BITMAPINFOHEADER));
  if (f.compression == BI_BITFIELDS) {
    std::memcpy(colors, f.masks, sizeof f.masks);
  } else if (f.bpp <= 8) {
    h->biClrUsed = static_cast<DWORD>(f.colors);
    for (size_t i = 0; i < f.palette.colors.size(); ++i) {
      const ULONG c = f.palette.colors[i];
      colors[i] = RGBQUAD{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
    }
  }
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(bmi.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bm) return nullptr;
  if (rle == BI_RGB) {
    std::memcpy(bits, bytes + bits_at, static_cast<size_t>(f.bytes));
  } else if (!decode_rle(bytes + bits_at, coded_bytes, rle == BI_RLE4, static_cast<uint64_t>(f.width),
                         static_cast<uint64_t>(f.height), f.stride, static_cast<BYTE*>(bits))) {
    DeleteObject(bm);
    return refuse(ERROR_INVALID_DATA);
  }
  return bm;
}

}  // namespace winplat
