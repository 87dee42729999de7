/*
 * Reads a shell link from a byte vector into a Link and converts its UTF-16 strings to UTF-8 for
 * output. parse checks the fixed header, then walks the variable parts in file order: item id
 * list, link information, counted strings, extra data blocks. One cursor, at, passes by reference
 * through the helpers; each leaves it just past its part on success, so the order of the calls is
 * the order of the file. Header flags decide which parts are present, and the first damaged part
 * ends the parse with a message and no Link.
 */
#include "lnkfile.h"

#include <cstring>

namespace lnkfile {

namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kShellLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kHasLinkTargetIDList = 0x1, kHasLinkInfo = 0x2, kHasName = 0x4, kHasRelativePath = 0x8,
                   kHasWorkingDir = 0x10, kHasArguments = 0x20, kHasIconLocation = 0x40, kIsUnicode = 0x80;

// Bounds-checked view of the file. It keeps a reference to the bytes, so the vector must outlive
// it.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& b, std::string* error) : b_(b), error_(error) {}

  // Returns false so that a caller can record the message and give up in one return statement; a
  // null error pointer just drops the message.
  bool fail(const char* what) {
    if (error_) *error_ = what;
    return false;
  }
  // Bounds in 64 bits so no offset plus size can wrap.
  bool has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  // Little-endian reads that check nothing themselves: call has() for the range first, or the
  // index can run past the vector.
  uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(b_[at] | (b_[at + 1] << 8)); }
  uint32_t u32(uint64_t at) const {
    return static_cast<uint32_t>(b_[at]) | (static_cast<uint32_t>(b_[at + 1]) << 8) |
           (static_cast<uint32_t>(b_[at + 2]) << 16) | (static_cast<uint32_t>(b_[at + 3]) << 24);
  }
  // A NUL-terminated string of the code page inside [at, end); characters above 0x7F are taken
  // as Latin-1.
  bool cstring(uint64_t at, uint64_t end, std::u16string* out) {
    out->clear();
    for (uint64_t i = at; i < end; ++i) {
      if (b_[i] == 0) return true;
      out->push_back(static_cast<char16_t>(b_[i]));
    }
    return fail("unterminated string in the link information");
  }
  bool wstring(uint64_t at, uint64_t end, std::u16string* out) {
    out->clear();
    // Stops before a lone last byte, so a code unit is read only when both of its bytes lie before
    // end.
    for (uint64_t i = at; i + 1 < end; i += 2) {
      char16_t c = u16(i);
      if (c == 0) return true;
      out->push_back(c);
    }
    return fail("unterminated Unicode string in the link information");
  }

  const std::vector<uint8_t>& b_;
  std::string* error_;
};

// Only walks the list to check its structure; no item is kept.
bool parse_id_list(Reader& r, uint64_t& at) {
  if (!r.has(at, 2)) return r.fail("item id list size beyond the end");
  uint64_t size = r.u16(at);
  at += 2;
  if (!r.has(at, size)) return r.fail("item id list beyond the end");
  const uint64_t end = at + size;
  uint64_t i = at;
  for (;;) {
    if (i + 2 > end) return r.fail("item id list without its terminator");
    uint16_t item = r.u16(i);
    if (item == 0) break;
    // An item's size counts its own two size bytes, so 1 is impossible. A list of 0x16 bytes can
    // hold one item of 0x14 bytes and the two-byte zero terminator.
    if (item < 2 || item > end - i) return r.fail("item id beyond its list");
    i += item;
  }
  // Moves on by the declared size, even when the terminator came earlier in the list.
  at = end;
  return true;
}

bool parse_link_info(Reader& r, uint64_t& at, Link& link) {
  if (!r.has(at, 8)) return r.fail("link information size beyond the end");
  const uint64_t size = r.u32(at), header = r.u32(at + 4);
  if (size < 0x1C || !r.has(at, size)) return r.fail("link information beyond the end");
  // A 0x1C header has no Unicode offsets; from 0x24 on, the fields at 28 and 32 exist and may be
  // read. Since header cannot exceed size, those reads stay inside the checked range.
  if (header != 0x1C && (header < 0x24 || header > size)) return r.fail("bad link information header size");
  const uint64_t base = at, end = at + size;
  const uint32_t flags = r.u32(base + 8);
  // Offsets count from the start of the link information and must point past its header.
  auto offset_ok = [&](uint64_t off) { return off >= header && off < size; };
  if (flags & 0x1) {
    const uint64_t volume = r.u32(base + 12), local = r.u32(base + 16);
    if (!offset_ok(volume) || !offset_ok(local)) return r.fail("link information offset beyond its size");
    if (size - volume < 4) return r.fail("volume id beyond the link information");
    const uint64_t volume_size = r.u32(base + volume);
    if (volume_size <= 0x10 || volume_size > size - volume) return r.fail("bad volume id size");
    std::u16string path;
    if (!r.cstring(base + local, end, &path)) return false;
    if (header >= 0x24) {
      const uint64_t local_unicode = r.u32(base + 28);
      if (local_unicode != 0) {
        if (!offset_ok(local_unicode)) return r.fail("link information offset beyond its size");
        // Replaces the code page path, as wstring clears its output first. The code page string
        // must still be terminated for the parse to get here.
        if (!r.wstring(base + local_unicode, end, &path)) return false;
      }
    }
    link.target = path;
  }
  // The common path suffix completes the local base path (empty for a local target).
  const uint64_t suffix = r.u32(base + 24);
  if (suffix != 0) {
    if (!offset_ok(suffix)) return r.fail("link information offset beyond its size");
    std::u16string s;
    if (!r.cstring(base + suffix, end, &s)) return false;
    if (header >= 0x24 && r.u32(base + 32) != 0) {
      const uint64_t suffix_unicode = r.u32(base + 32);
      if (!offset_ok(suffix_unicode)) return r.fail("link information offset beyond its size");
      if (!r.wstring(base + suffix_unicode, end, &s)) return false;
    }
    link.target += s;
  }
  at = end;
  return true;
}

// The count is in characters, not bytes, and no terminator is stored: a count of 5 takes 10 bytes
// when unicode is set, else 5.
bool parse_string(Reader& r, uint64_t& at, bool unicode, std::u16string* out) {
  if (!r.has(at, 2)) return r.fail("string size beyond the end");
  const uint64_t count = r.u16(at);
  at += 2;
  const uint64_t bytes = unicode ? count * 2 : count;
  if (!r.has(at, bytes)) return r.fail("string beyond the end");
  out->clear();
  for (uint64_t i = 0; i < count; ++i)
    out->push_back(unicode ? r.u16(at + 2 * i) : static_cast<char16_t>(r.b_[at + i]));
  at += bytes;
  return true;
}

}  // namespace

std::optional<Link> parse(const std::vector<uint8_t>& bytes, std::string* error) {
  Reader r(bytes, error);
  // The comma operator records the message, drops the false and returns the empty optional.
  if (!r.has(0, kHeaderSize)) return r.fail("shorter than the header"), std::nullopt;
  if (r.u32(0) != kHeaderSize) return r.fail("wrong header size"), std::nullopt;
  if (std::memcmp(bytes.data() + 4, kShellLinkClsid, 16) != 0) return r.fail("not a shell link class id"), std::nullopt;
  Link link;
  link.flags = r.u32(20);
  link.file_attributes = r.u32(24);
  link.file_size = r.u32(52);
  link.icon_index = static_cast<int32_t>(r.u32(56));
  link.show_command = r.u32(60);
  uint64_t at = kHeaderSize;
  if (link.flags & kHasLinkTargetIDList) {
    link.has_id_list = true;
    if (!parse_id_list(r, at)) return std::nullopt;
  }
  if ((link.flags & kHasLinkInfo) && !parse_link_info(r, at, link)) return std::nullopt;
  const bool unicode = (link.flags & kIsUnicode) != 0;
  // The table order is the order of the strings in the file. An absent string takes up no bytes,
  // so reordering the rows would assign text to the wrong fields.
  const struct {
    uint32_t flag;
    std::u16string* field;
  } strings[] = {{kHasName, &link.name},
                 {kHasRelativePath, &link.relative_path},
                 {kHasWorkingDir, &link.working_dir},
                 {kHasArguments, &link.arguments},
                 {kHasIconLocation, &link.icon_location}};
  for (const auto& s : strings)
    if ((link.flags & s.flag) && !parse_string(r, at, unicode, s.field)) return std::nullopt;
  // Extra data blocks up to the terminal block (a size below 4).
  for (;;) {
    if (!r.has(at, 4)) return r.fail("no terminal block"), std::nullopt;
    const uint64_t block = r.u32(at);
    if (block < 4) break;
    // A block's size includes its own four-byte size field. Requiring at least 8 also means the
    // cursor advances on every pass.
    if (block < 8 || !r.has(at, block)) return r.fail("extra data block beyond the end"), std::nullopt;
    at += block;
  }
  return link;
}

std::string utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below
      // as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form, so the replacement character
      // stands in for it.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace lnkfile
