// Reads a shell-link (.lnk) file from its bytes, checking every size and offset against the
// bytes it has, and gives the link's target, strings and header values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lnkfile {

struct Link {
  uint32_t flags = 0;           // LinkFlags
  uint32_t file_attributes = 0;
  uint32_t file_size = 0;
  int32_t icon_index = 0;
  uint32_t show_command = 0;
  bool has_id_list = false;
  std::u16string target;        // local base path and common path suffix of the link information
  std::u16string name, relative_path, working_dir, arguments, icon_location;
};

// The link, or nothing with *error saying what is wrong (a size or offset beyond the data, a
// wrong header size or class id, an unterminated string, a missing terminal block).
std::optional<Link> parse(const std::vector<uint8_t>& bytes, std::string* error);

// UTF-8 of a UTF-16 string (unpaired surrogates become U+FFFD), for printing.
std::string utf8(const std::u16string& s);

}  // namespace lnkfile
