// A TrueType font made for a test: a family of its own (or one that poses as an installed one),
// each character a filled box or no ink, with the advance the test gives, so that a test can tell
// at a glance, and by width, whether text was drawn with it.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testfont {

constexpr int kUnitsPerEm = 1000;
constexpr int kAscent = 800, kDescent = 200;

struct Glyph {
  char32_t code = 0;
  int advance = 0;   // font units of kUnitsPerEm
  bool ink = false;  // a box from the baseline to the ascent, inset by a tenth of the em
};

struct Spec {
  std::string family;
  std::vector<Glyph> glyphs;
  uint16_t major_version = 1;  // the font revision fontconfig prefers the highest of
};

namespace detail {

class Bytes {
 public:
  void u8(uint32_t v) { b_.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void s16(int v) { u16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
  void zeros(size_t n) { b_.insert(b_.end(), n, 0); }
  void pad4() {
    while (b_.size() % 4) u8(0);
  }
  void append(const std::vector<uint8_t>& o) { b_.insert(b_.end(), o.begin(), o.end()); }
  void put32(size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b_[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  }
  size_t size() const { return b_.size(); }
  const std::vector<uint8_t>& data() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

inline uint32_t Checksum(const std::vector<uint8_t>& d) {
  uint32_t sum = 0;
  for (size_t i = 0; i < d.size(); i += 4) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) w = (w << 8) | (i + k < d.size() ? d[i + k] : 0);
    sum += w;
  }
  return sum;
}

inline std::vector<uint8_t> Utf16Be(const std::string& ascii) {
  std::vector<uint8_t> out;
  for (char c : ascii) {
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

}  // namespace detail

// The font's file: .notdef (no ink) and the glyphs in code order, a Unicode (3, 10) character map.
inline std::vector<uint8_t> Build(Spec spec) {
  using detail::Bytes;
  std::sort(spec.glyphs.begin(), spec.glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  std::vector<Glyph> glyphs{Glyph{0, kUnitsPerEm / 2, false}};
  glyphs.insert(glyphs.end(), spec.glyphs.begin(), spec.glyphs.end());
  const auto count = static_cast<uint32_t>(glyphs.size());
  int widest = 0;
  long total = 0;
  for (const Glyph& g : glyphs) {
    widest = std::max(widest, g.advance);
    total += g.advance;
  }
  const int inset = kUnitsPerEm / 10;

  Bytes glyf, loca;
  for (const Glyph& g : glyphs) {
    loca.u32(static_cast<uint32_t>(glyf.size()));
    if (!g.ink || g.advance <= 2 * inset) continue;
    const int x0 = inset, x1 = g.advance - inset, y0 = 0, y1 = kAscent;
    glyf.s16(1);  // one contour
    glyf.s16(x0);
    glyf.s16(y0);
    glyf.s16(x1);
    glyf.s16(y1);
    glyf.u16(3);  // its last point
    glyf.u16(0);  // no instructions
    for (int k = 0; k < 4; ++k) glyf.u8(0x01);  // on the curve, coordinates as 16-bit deltas
    // Clockwise, as an outer contour runs.
    for (int dx : {x0, 0, x1 - x0, 0}) glyf.s16(dx);
    for (int dy : {y0, y1 - y0, 0, y0 - y1}) glyf.s16(dy);
    glyf.pad4();
  }
  loca.u32(static_cast<uint32_t>(glyf.size()));

  Bytes head;
  head.u32(0x00010000);
  head.u32(static_cast<uint32_t>(spec.major_version) << 16);
  head.u32(0);  // checksum adjustment, set last
  head.u32(0x5F0F3CF5);
  head.u16(0x0009);
  head.u16(kUnitsPerEm);
  head.zeros(16);  // created, modified
  head.s16(0);
  head.s16(-kDescent);
  head.s16(widest);
  head.s16(kAscent);
  head.u16(0);   // mac style
  head.u16(8);   // lowest readable size
  head.s16(2);   // direction hint
  head.s16(1);   // long loca offsets
  head.s16(0);

  Bytes hhea;
  hhea.u32(0x00010000);
  hhea.s16(kAscent);
  hhea.s16(-kDescent);
  hhea.s16(0);
  hhea.u16(widest);
  hhea.s16(0);
  hhea.s16(0);
  hhea.s16(widest);
  hhea.s16(1);
  hhea.s16(0);
  hhea.s16(0);
  hhea.zeros(8);
  hhea.s16(0);
  hhea.u16(count);

  Bytes hmtx;
  for (const Glyph& g : glyphs) {
    hmtx.u16(g.advance);
    hmtx.s16(g.ink ? inset : 0);
  }

  Bytes maxp;
  maxp.u32(0x00010000);
  maxp.u16(count);
  maxp.u16(4);
  maxp.u16(1);
  maxp.zeros(4);
  maxp.u16(2);
  maxp.zeros(16);

  Bytes os2;
  os2.u16(4);
  os2.s16(static_cast<int>(total / count));
  os2.u16(400);
  os2.u16(5);
  os2.u16(0);
  for (int v : {650, 600, 0, 75, 650, 600, 0, 350, 50, 250}) os2.s16(v);
  os2.s16(0);
  os2.zeros(10);  // panose
  os2.zeros(16);  // Unicode ranges
  for (char c : std::string("TEST")) os2.u8(static_cast<uint8_t>(c));
  os2.u16(0x0040);  // regular
  const char32_t first = glyphs.size() > 1 ? glyphs[1].code : 0, last = glyphs.back().code;
  os2.u16(first > 0xFFFF ? 0xFFFF : first);
  os2.u16(last > 0xFFFF ? 0xFFFF : last);
  os2.s16(kAscent);
  os2.s16(-kDescent);
  os2.s16(0);
  os2.u16(kAscent);
  os2.u16(kDescent);
  os2.u32(1);  // Latin 1
  os2.u32(0);
  os2.s16(500);
  os2.s16(kAscent);
  os2.u16(0);
  os2.u16(32);
  os2.u16(1);

  Bytes cmap;
  cmap.u16(0);
  cmap.u16(1);
  cmap.u16(3);
  cmap.u16(10);
  cmap.u32(12);
  cmap.u16(12);
  cmap.u16(0);
  cmap.u32(16 + 12 * (count - 1));
  cmap.u32(0);
  cmap.u32(count - 1);
  for (uint32_t i = 1; i < count; ++i) {
    cmap.u32(glyphs[i].code);
    cmap.u32(glyphs[i].code);
    cmap.u32(i);
  }

  const std::string ps = [&] {
    std::string s;
    for (char c : spec.family)
      if (c != ' ') s.push_back(c);
    return s + "-Regular";
  }();
  const std::vector<std::pair<int, std::string>> names = {
      {1, spec.family}, {2, "Regular"}, {4, spec.family + " Regular"}, {6, ps}};
  Bytes name, strings;
  name.u16(0);
  name.u16(static_cast<uint32_t>(names.size()));
  name.u16(static_cast<uint32_t>(6 + 12 * names.size()));
  for (const auto& [id, text] : names) {
    const std::vector<uint8_t> s = detail::Utf16Be(text);
    name.u16(3);
    name.u16(1);
    name.u16(0x0409);
    name.u16(id);
    name.u16(static_cast<uint32_t>(s.size()));
    name.u16(static_cast<uint32_t>(strings.size()));
    strings.append(s);
  }
  name.append(strings.data());

  Bytes post;
  post.u32(0x00030000);
  post.u32(0);
  post.s16(-100);
  post.s16(50);
  post.zeros(20);

  // The tables in the order of their tags.
  const std::vector<std::pair<const char*, const Bytes*>> tables = {
      {"OS/2", &os2}, {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
      {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  const auto n = static_cast<uint32_t>(tables.size());
  uint32_t power = 1, log2 = 0;
  while (power * 2 <= n) {
    power *= 2;
    ++log2;
  }
  Bytes font;
  font.u32(0x00010000);
  font.u16(n);
  font.u16(power * 16);
  font.u16(log2);
  font.u16(n * 16 - power * 16);
  size_t offset = 12 + 16 * n, head_at = 0;
  for (const auto& [tag, table] : tables) {
    for (int k = 0; k < 4; ++k) font.u8(static_cast<uint8_t>(tag[k]));
    font.u32(detail::Checksum(table->data()));
    font.u32(static_cast<uint32_t>(offset));
    font.u32(static_cast<uint32_t>(table->size()));
    if (std::string(tag) == "head") head_at = offset;
    offset += (table->size() + 3) / 4 * 4;
  }
  for (const auto& entry : tables) {
    font.append(entry.second->data());
    font.pad4();
  }
  font.put32(head_at + 8, 0xB1B0AFBA - detail::Checksum(font.data()));
  return font.data();
}

// Writes the font to a file; false when it cannot.
inline bool Write(const Spec& spec, const std::string& path) {
  const std::vector<uint8_t> bytes = Build(spec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The invisible format characters of Unicode's general punctuation block and the byte order mark.
inline const std::u16string& FormatCharacters() {
  static const std::u16string all = u"\u200B\u200C\u200D\u200E\u200F\u202A\u202B\u202C\u202D\u202E"
                                    u"\u2060\u2061\u2062\u2063\u2064\u2066\u2067\u2068\u2069\uFEFF";
  return all;
}

// A private-use character that only FormatMarksFace has.
constexpr char16_t kFormatMarksOwn = u'\uE000';

// A fallback face such as a machine with a monospaced or symbol face installed has: glyphs for the
// invisible format characters, here boxes two ems wide, a space one and a half ems and a full stop
// 1.2 ems wide, and its own character, a box an em wide, so that anything drawn from it shows.
inline Spec FormatMarksFace() {
  Spec spec;
  spec.family = "RC Test Format Marks";
  for (char16_t c : FormatCharacters()) spec.glyphs.push_back({c, 2 * kUnitsPerEm, true});
  spec.glyphs.push_back({u' ', kUnitsPerEm * 3 / 2, false});
  spec.glyphs.push_back({u'.', kUnitsPerEm * 6 / 5, true});
  spec.glyphs.push_back({kFormatMarksOwn, kUnitsPerEm, true});
  return spec;
}

// A later version of a face the system draws with, as a user may install beside the packaged
// one: Liberation Sans, version 99, every printable character of Latin-1 a box two ems wide (the
// letters of the languages fontconfig matches the packaged face for).
inline Spec NewerLiberationSans() {
  Spec spec;
  spec.family = "Liberation Sans";
  spec.major_version = 99;
  for (char32_t c = 0x20; c <= 0xFF; ++c)
    if (c < 0x7F || c >= 0xA0) spec.glyphs.push_back({c, 2 * kUnitsPerEm, c != 0x20 && c != 0xA0});
  return spec;
}

// Makes the fonts of a folder visible to fontconfig in this process, which has not used fontconfig
// yet: a configuration that is the process's own (FONTCONFIG_FILE, else the machine's) with the
// folder added and its fonts accepted, written into the folder. False when it cannot be written.
inline bool AddFolderToConfiguration(const std::string& folder) {
  const char* own = getenv("FONTCONFIG_FILE");
  const std::string config = folder + "/fonts.conf";
  std::ofstream out(config, std::ios::trunc);
  out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
      << "  <include>" << (own && *own ? own : "fonts.conf") << "</include>\n"
      << "  <dir>" << folder << "</dir>\n"
      << "  <selectfont><acceptfont><glob>" << folder << "/*</glob></acceptfont></selectfont>\n"
      << "</fontconfig>\n";
  out.close();
  return out && setenv("FONTCONFIG_FILE", config.c_str(), 1) == 0;
}

}  // namespace testfont
