// QR symbols read back by zbar, the independent decoder of the source-trace tests.
#pragma once

#include <zbar.h>

#include <string>
#include <vector>

// The texts of the QR symbols in an 8-bit grey image (0 black, 255 white), as the bytes encoded.
inline std::vector<std::string> ReadQrSymbols(const std::vector<unsigned char>& grey, int w, int h) {
  using namespace zbar;
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  // The bytes as encoded, not converted from a guessed character set.
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(w), static_cast<unsigned>(h));
  zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  std::vector<std::string> out;
  if (zbar_scan_image(scanner, image) > 0)
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
      out.push_back(std::string(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s)));
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return out;
}
