// Test support: picture files written for the simulated scanner, as a PNM or a PNG written by
// libpng, placed on the staged machine.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

namespace twaintest {

inline void WriteMachineFile(const char16_t* path, const std::string& bytes) {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  CloseHandle(f);
}

// A picture file: a binary PNM, or a PNG written by libpng; channels 1 (grey) or 3 (R, G, B).
inline std::string PictureFile(bool png, int width, int height, int channels, const std::vector<BYTE>& pixels) {
  if (!png) {
    std::string pnm = (channels == 3 ? "P6\n# picture\n" : "P5\n") + std::to_string(width) + " " +
                      std::to_string(height) + "\n255\n";
    return pnm + std::string(pixels.begin(), pixels.end());
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

}  // namespace twaintest
