// Saving what was drawn on a bitmap (or on the bitmap of a memory DC) as a PNG file, so that
// tests and people can look at it. The pixels are read through GetDIBits, so any format of
// bitmap can be saved; the PNG is 8-bit RGB.
#pragma once

#include <windows.h>

#include <string>

namespace bitmappng {

// Writes the bitmap to a PNG file at a host path. False with a message when the bitmap cannot be
// read or the file cannot be written.
bool SaveBitmap(HBITMAP bitmap, const std::string& path, std::string* error = nullptr);
// The bitmap selected into a memory DC.
bool SaveDc(HDC dc, const std::string& path, std::string* error = nullptr);

}  // namespace bitmappng
