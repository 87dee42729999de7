// Decoder of the row-delta coder's rows. Rows are rebuilt with their four padding bytes, since a
// row's commands may describe them and the next row is coded against the whole padded row.
#include "bandcodecs.h"

#include <cstring>

namespace bandcodecs {

namespace {

constexpr std::size_t kPad = 4;
constexpr std::size_t kMaxCommandBytes = 16383;

// A cursor over the coded bytes of one plane or of one row's commands.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;

  bool Byte(std::uint8_t* b) {
    if (pos >= size) return false;
    *b = data[pos++];
    return true;
  }
  // A field value continued in extension bytes when it holds its maximum.
  bool Extended(std::size_t field, std::size_t max, std::size_t* value) {
    *value = field;
    if (field != max) return true;
    std::uint8_t b;
    do {
      if (!Byte(&b)) return false;
      *value += b;
    } while (b == 255);
    return true;
  }
};

std::string Where(std::size_t row, std::size_t pos) {
  return "row-delta row " + std::to_string(row) + " (byte " + std::to_string(pos) + ")";
}

// Applies a row's commands to row (which holds the row above). False with a message otherwise.
bool ApplyCommands(Reader commands, std::uint8_t* row, std::size_t n, std::size_t rowIndex,
                   std::size_t base, std::string* error) {
  std::size_t x = 0;
  std::uint8_t op;
  while (commands.Byte(&op)) {
    const std::size_t at = base + commands.pos - 1;
    std::size_t skip, count;
    const bool run = (op & 0x80) != 0;
    const bool ok = run ? commands.Extended((op >> 5) & 3, 3, &skip) &&
                              commands.Extended(op & 0x1F, 31, &count)
                        : commands.Extended((op >> 3) & 15, 15, &skip) &&
                              commands.Extended(op & 7, 7, &count);
    if (!ok) {
      *error = Where(rowIndex, at) + ": command extension runs past the row's commands";
      return false;
    }
    if (skip > n - x || count > n - x - skip) {
      *error = Where(rowIndex, at) + ": command covers bytes " + std::to_string(x + skip) + ".." +
               std::to_string(x + skip + count) + " of a " + std::to_string(n) + "-byte row";
      return false;
    }
    x += skip;
    if (run) {
      std::uint8_t value;
      if (!commands.Byte(&value)) {
        *error = Where(rowIndex, at) + ": run without its value";
        return false;
      }
      memset(row + x, value, count);
    } else {
      if (count > commands.size - commands.pos) {
        *error = Where(rowIndex, at) + ": literal of " + std::to_string(count) +
                 " bytes runs past the row's commands";
        return false;
      }
      memcpy(row + x, commands.data + commands.pos, count);
      commands.pos += count;
    }
    x += count;
  }
  return true;
}

}  // namespace

bool DecodeRowDelta(const std::uint8_t* data, std::size_t size, std::size_t lineBytes,
                    std::size_t rows, std::vector<std::uint8_t>* plane, std::string* error) {
  const std::size_t n = lineBytes + kPad;
  std::vector<std::uint8_t> row(n, 0);
  bool haveRow = false;
  plane->clear();
  plane->reserve(lineBytes * rows);
  Reader in{data, size, 0};
  for (std::size_t y = 0; y < rows; ++y) {
    const std::size_t at = in.pos;
    std::uint8_t code;
    if (!in.Byte(&code)) {
      *error = Where(y, at) + ": the plane ends after " + std::to_string(y) + " of " +
               std::to_string(rows) + " rows";
      return false;
    }
    if (code == 0x80) {
      std::fill(row.begin(), row.end(), 0);
    } else if (code == 0xC0) {
      if (!haveRow) {
        *error = Where(y, at) + ": repeat of a row above the first row";
        return false;
      }
    } else if (code == 0xE0) {
      if (size - in.pos < n) {
        *error = Where(y, at) + ": literal row runs past the plane";
        return false;
      }
      memcpy(row.data(), data + in.pos, n);
      in.pos += n;
    } else if ((code & 0xC0) == 0x40) {
      std::uint8_t high;
      if (!in.Byte(&high)) {
        *error = Where(y, at) + ": length byte missing";
        return false;
      }
      const std::size_t length = (code & 0x3F) | (static_cast<std::size_t>(high) << 6);
      if (!haveRow) {
        *error = Where(y, at) + ": commands against a row above the first row";
        return false;
      }
      if (length > kMaxCommandBytes || length > size - in.pos) {
        *error = Where(y, at) + ": " + std::to_string(length) +
                 " command bytes run past the plane";
        return false;
      }
      if (!ApplyCommands(Reader{data + in.pos, length, 0}, row.data(), n, y, in.pos, error))
        return false;
      in.pos += length;
    } else {
      *error = Where(y, at) + ": unknown row code " + std::to_string(code);
      return false;
    }
    haveRow = true;
    plane->insert(plane->end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(lineBytes));
  }
  if (in.pos != size) {
    *error = "row-delta plane: " + std::to_string(size - in.pos) + " bytes after the last row";
    return false;
  }
  return true;
}

}  // namespace bandcodecs
