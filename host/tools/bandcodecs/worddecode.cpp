// Decoder of the word coder's bands. Each row starts as a copy of the row above (zeros above the
// band's first row); its codes overwrite the words they cover.
#include "bandcodecs.h"

#include <cstring>

namespace bandcodecs {

namespace {

constexpr std::uint16_t kPad = 0x00FE;
constexpr std::uint16_t kMarker1 = 0x3F00;
constexpr std::uint16_t kMarker2 = 0xFFFF;

// The byte of a 6-bit symbol code: its two 3-bit ranks pick nibbles from this order.
constexpr std::uint8_t kSymbolNibble[8] = {0x0, 0x1, 0x3, 0x7, 0x8, 0xC, 0xE, 0xF};

std::uint8_t SymbolByte(unsigned code) {
  return static_cast<std::uint8_t>((kSymbolNibble[(code >> 3) & 7] << 4) | kSymbolNibble[code & 7]);
}

// The code words of one row.
struct Codes {
  const std::uint8_t* data;
  std::size_t words;
  std::size_t next;

  bool Word(std::uint16_t* w) {
    if (next >= words) return false;
    *w = static_cast<std::uint16_t>(data[2 * next] | (data[2 * next + 1] << 8));
    ++next;
    return true;
  }
};

std::string Where(std::size_t row, std::size_t word) {
  return "word-coded row " + std::to_string(row) + " (code word " + std::to_string(word) + ")";
}

// Applies one row's codes to row (rowWords words holding the row above).
bool DecodeRow(Codes codes, bool first, std::uint8_t* row, std::size_t rowWords, std::size_t y,
               std::string* error) {
  std::uint16_t w = 0, extra = 0;
  if (first) {
    std::uint16_t second;
    if (!codes.Word(&w) || !codes.Word(&second) || w != kMarker1 || second != kMarker2) {
      *error = Where(y, 0) + ": the band does not start with its marker";
      return false;
    }
  }
  std::size_t x = 0;  // the word after the last one coded
  bool padding = false;
  // Sets a word from a 16-bit value whose high byte is the row's first byte of the word.
  auto put = [&](std::size_t at, unsigned value) {
    row[2 * at] = static_cast<std::uint8_t>(value >> 8);
    row[2 * at + 1] = static_cast<std::uint8_t>(value);
  };
  auto fits = [&](std::size_t skip, std::size_t count, std::size_t at) {
    if (skip <= rowWords - x && count <= rowWords - x - skip) return true;
    *error = Where(y, at) + ": code covers words " + std::to_string(x + skip) + ".." +
             std::to_string(x + skip + count) + " of a " + std::to_string(rowWords) + "-word row";
    return false;
  };
  auto copy = [&](std::size_t offset, std::size_t count, std::size_t at) {
    if (offset > x) {
      *error = Where(y, at) + ": match " + std::to_string(offset) + " words back from word " +
               std::to_string(x);
      return false;
    }
    // Word by word: the copy may overlap the words it writes.
    for (std::size_t i = 0; i < count; ++i, ++x) memcpy(row + 2 * x, row + 2 * (x - offset), 2);
    return true;
  };
  while (true) {
    const std::size_t at = codes.next;
    if (!codes.Word(&w)) break;
    if (w == kPad) {
      padding = true;
      continue;
    }
    if (padding) {
      *error = Where(y, at) + ": code after the row's padding";
      return false;
    }
    switch (w >> 14) {
      case 0: {  // literal run
        std::size_t skip = (w >> 8) & 0x3F;
        std::size_t count = (w & 0xFF) + 1u;
        if ((w & 0xFF) == 0xFE) {
          *error = Where(y, at) + ": literal header " + std::to_string(w);
          return false;
        }
        if ((w & 0xFF) == 0xFF) {
          if (!codes.Word(&extra)) break;
          count = extra + 1u;
        }
        if (skip == 0x3F) {
          if (!codes.Word(&extra)) break;
          skip = extra;
        }
        if (!fits(skip, count, at)) return false;
        if (count > codes.words - codes.next) {
          *error = Where(y, at) + ": literal of " + std::to_string(count) +
                   " words runs past the row's codes";
          return false;
        }
        x += skip;
        for (std::size_t i = 0; i < count; ++i) {
          codes.Word(&extra);
          put(x++, extra);
        }
        continue;
      }
      case 1:  // pair of one-word matches
        if (!fits(0, 2, at) || !copy(((w >> 7) & 0x7F) + 1u, 1, at) ||
            !copy((w & 0x7F) + 1u, 1, at))
          return false;
        continue;
      case 2: {  // symbol word
        const std::size_t skip = (w >> 12) & 3;
        if (!fits(skip, 1, at)) return false;
        x += skip;
        row[2 * x] = SymbolByte((w >> 6) & 63);
        row[2 * x + 1] = SymbolByte(w & 63);
        ++x;
        continue;
      }
      default: {  // match
        const std::size_t lengthField = (w >> 10) & 15;
        const std::size_t skipField = (w >> 7) & 7;
        std::size_t length = lengthField + 1;
        std::size_t skip = skipField;
        if (skipField == 7) {
          if (lengthField == 15) {
            *error = Where(y, at) + ": match with both a skip word and a length word";
            return false;
          }
          if (!codes.Word(&extra)) break;
          skip = extra;
        } else if (lengthField == 15) {
          if (!codes.Word(&extra)) break;
          length = extra + 1u;
        }
        if (!fits(skip, length, at)) return false;
        x += skip;
        if (!copy((w & 0x7F) + 1u, length, at)) return false;
        continue;
      }
    }
    *error = Where(y, at) + ": code runs past the row's codes";
    return false;
  }
  return true;
}

}  // namespace

bool DecodeWordBand(const std::uint8_t* data, std::size_t size, std::size_t lineBytes,
                    std::size_t rows, std::vector<std::uint8_t>* plane, bool* lastBand,
                    std::string* error) {
  if (lineBytes == 0 || lineBytes % 4 != 0) {
    *error = "word-coded band: line bytes " + std::to_string(lineBytes) + " not a multiple of 4";
    return false;
  }
  if (size % 16 != 0) {
    *error = "word-coded band: " + std::to_string(size) + " bytes, not a multiple of 16";
    return false;
  }
  const std::size_t rowWords = lineBytes / 2;
  std::vector<std::uint8_t> row(lineBytes, 0);
  plane->clear();
  plane->reserve(lineBytes * rows);
  std::size_t pos = 0;
  // The count word at pos and the code words it announces.
  auto record = [&](std::size_t y, Codes* codes) {
    if (size - pos < 2) {
      *error = "word-coded band: ends before row " + std::to_string(y);
      return false;
    }
    const std::size_t words = data[pos] | (data[pos + 1] << 8);
    if (words > (size - pos - 2) / 2) {
      *error = Where(y, 0) + ": " + std::to_string(words) + " code words run past the band";
      return false;
    }
    *codes = Codes{data + pos + 2, words, 0};
    pos += 2 + 2 * words;
    return true;
  };
  for (std::size_t y = 0; y < rows; ++y) {
    Codes codes;
    if (!record(y, &codes) || !DecodeRow(codes, y == 0, row.data(), rowWords, y, error))
      return false;
    plane->insert(plane->end(), row.begin(), row.end());
  }
  *lastBand = false;
  if (pos < size) {
    // The page's end records: a row of the marker alone and an empty row (padding only).
    Codes marker, empty;
    std::uint16_t w;
    bool ok = record(rows, &marker) && marker.words == 2 && marker.Word(&w) && w == kMarker1 &&
              marker.Word(&w) && w == kMarker2 && record(rows + 1, &empty);
    while (ok && empty.Word(&w)) ok = w == kPad;
    if (!ok || pos != size) {
      *error = "word-coded band: bytes after the last row are not the page's end records";
      return false;
    }
    *lastBand = true;
  }
  return true;
}

}  // namespace bandcodecs
