// rescheck: compares a translated resource library with the English one.
//
//   rescheck ENGLISH.res LIBRARY.res LANGID
//   rescheck --merge ENGLISH.res LIBRARY.res LANGID OUT.res
//
// Both files are compiled resource files (.res). Every dialog, menu, bitmap, icon group, cursor
// group, string and message that ENGLISH.res holds in US English must be in LIBRARY.res in the
// language LANGID (a number, e.g. 0x040C): dialogs, menus and pictures by their name, strings and
// messages one by one (a string of no characters counts as absent). Each missing resource is
// printed; the exit status is 1 when one is missing, 2 when a file cannot be read, else 0.
//
// --merge writes LIBRARY.res with the English dialogs, menus, bitmaps and strings it lacks added
// in US English to OUT.res, so that the resource loader's language order finds them in English:
// a missing dialog, menu or bitmap is added whole, a missing string block whole, and a block the
// library has gets the English strings it lacks. It prints nothing and succeeds unless a file
// cannot be read or written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kEnglishUS = 0x0409;

// The resource types compared and their names in the report.
const std::map<uint16_t, const char*> kTypes = {
    {2, "bitmap"}, {4, "menu"}, {5, "dialog"}, {6, "string"}, {11, "message"}, {12, "cursor"}, {14, "icon"},
};

// A type or a name: a number, or a text (kept as its UTF-16 units).
struct Id {
  bool isNumber = true;
  uint32_t number = 0;
  std::u16string text;
  bool operator<(const Id& o) const {
    if (isNumber != o.isNumber) return isNumber;
    return isNumber ? number < o.number : text < o.text;
  }
};

std::string Show(const Id& id) {
  if (id.isNumber) return std::to_string(id.number);
  std::string s = "\"";
  for (char16_t c : id.text) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s + "\"";
}

struct Entry {
  uint16_t type;  // 0 for a type given by name or not compared
  Id name;
  uint16_t language;
  std::vector<uint8_t> data;
  std::vector<uint8_t> header;  // as in the file, sizes included
};

uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(Word(b, at)) | static_cast<uint32_t>(Word(b, at + 2)) << 16;
}

// Reads a type or a name at `at` within the header that ends at `end`; false when it runs past.
bool ReadId(const std::vector<uint8_t>& b, size_t* at, size_t end, Id* id) {
  if (*at + 2 > end) return false;
  if (Word(b, *at) == 0xFFFF) {
    if (*at + 4 > end) return false;
    id->isNumber = true;
    id->number = Word(b, *at + 2);
    *at += 4;
    return true;
  }
  id->isNumber = false;
  for (;;) {
    if (*at + 2 > end) return false;
    const char16_t c = Word(b, *at);
    *at += 2;
    if (c == 0) return true;
    id->text += c;
  }
}

// The entries of a .res file, every size checked against the file; false when it is malformed.
bool ReadRes(const char* path, std::vector<Entry>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t at = 0;
  while (at < b.size()) {
    if (b.size() - at < 8) return false;
    const uint32_t dataSize = Dword(b, at), headerSize = Dword(b, at + 4);
    if (headerSize < 8 + 4 + 4 + 16 || headerSize > b.size() - at || dataSize > b.size() - at - headerSize)
      return false;
    const size_t headerEnd = at + headerSize;
    size_t p = at + 8;
    Id type, name;
    if (!ReadId(b, &p, headerEnd, &type) || !ReadId(b, &p, headerEnd, &name)) return false;
    p = (p + 3) & ~size_t{3};
    if (p + 16 > headerEnd) return false;
    const uint16_t language = Word(b, p + 6);
    const bool compared = type.isNumber && kTypes.count(static_cast<uint16_t>(type.number));
    out->push_back({compared ? static_cast<uint16_t>(type.number) : uint16_t{0}, name, language,
                    std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(headerEnd),
                                         b.begin() + static_cast<std::ptrdiff_t>(headerEnd + dataSize)),
                    std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                                         b.begin() + static_cast<std::ptrdiff_t>(headerEnd))});
    at = (headerEnd + dataSize + 3) & ~size_t{3};
  }
  return true;
}

// The 16 strings of a string block; false when the block is malformed.
bool Strings(const std::vector<uint8_t>& d, std::vector<std::u16string>* out) {
  size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (at + 2 > d.size()) return false;
    const size_t len = Word(d, at);
    at += 2;
    if (len * 2 > d.size() - at) return false;
    std::u16string text;
    for (size_t k = 0; k < len; ++k) text += static_cast<char16_t>(Word(d, at + k * 2));
    out->push_back(text);
    at += len * 2;
  }
  return true;
}

// The ids a resource stands for: its name, or for a string block the ids of its non-empty
// strings, for a message table the ids of its ranges. False when the data is malformed.
bool IdsOf(const Entry& e, std::vector<Id>* ids) {
  const std::vector<uint8_t>& d = e.data;
  if (e.type == 6) {
    std::vector<std::u16string> texts;
    if (!e.name.isNumber || e.name.number == 0 || !Strings(d, &texts)) return false;
    for (uint32_t i = 0; i < 16; ++i)
      if (!texts[i].empty()) ids->push_back({true, (e.name.number - 1) * 16 + i, {}});
    return true;
  }
  if (e.type == 11) {
    if (d.size() < 4) return false;
    const uint32_t blocks = Dword(d, 0);
    if (blocks > (d.size() - 4) / 12) return false;
    for (uint32_t i = 0; i < blocks; ++i) {
      const uint32_t low = Dword(d, 4 + i * 12), high = Dword(d, 8 + i * 12);
      if (high < low || high - low > 0xFFFF) return false;
      for (uint64_t id = low; id <= high; ++id) ids->push_back({true, static_cast<uint32_t>(id), {}});
    }
    return true;
  }
  ids->push_back(e.name);
  return true;
}

// Type → the ids the entries of one language hold.
bool Catalogue(const std::vector<Entry>& entries, uint16_t language, std::map<uint16_t, std::set<Id>>* out) {
  for (const Entry& e : entries) {
    if (e.type == 0 || e.language != language) continue;
    std::vector<Id> ids;
    if (!IdsOf(e, &ids)) return false;
    out->operator[](e.type).insert(ids.begin(), ids.end());
  }
  return true;
}


void PutWord(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

void PutDword(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends an entry: its header with the data size and language set, its data, padding to 4 bytes.
void PutEntry(std::vector<uint8_t>* out, const Entry& e, const std::vector<uint8_t>& data, uint16_t language) {
  const size_t at = out->size();
  out->insert(out->end(), e.header.begin(), e.header.end());
  PutDword(out, at, static_cast<uint32_t>(data.size()));
  // The language follows the data version and the memory flags, 16 bytes before the header ends.
  const size_t lang = at + e.header.size() - 16 + 6;
  (*out)[lang] = static_cast<uint8_t>(language);
  (*out)[lang + 1] = static_cast<uint8_t>(language >> 8);
  out->insert(out->end(), data.begin(), data.end());
  while (out->size() % 4) out->push_back(0);
}

bool Same(const Id& a, const Id& b) { return !(a < b) && !(b < a); }

// LIBRARY with what it lacks of ENGLISH (see the top of the file); false when a block is malformed.
bool Merge(const std::vector<Entry>& english, const std::vector<Entry>& library, uint16_t language,
           std::vector<uint8_t>* out) {
  auto find = [&](uint16_t type, const Id& name) -> const Entry* {
    for (const Entry& e : library)
      if (e.type == type && e.language == language && Same(e.name, name)) return &e;
    return nullptr;
  };
  for (const Entry& e : library) {
    if (e.type != 6 || e.language != language) {
      PutEntry(out, e, e.data, e.language);
      continue;
    }
    // A block of the library: the English strings it lacks are put in.
    const Entry* en = nullptr;
    for (const Entry& c : english)
      if (c.type == 6 && c.language == kEnglishUS && Same(c.name, e.name)) en = &c;
    std::vector<std::u16string> mine, theirs;
    if (!Strings(e.data, &mine) || (en && !Strings(en->data, &theirs))) return false;
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 16; ++i) {
      const std::u16string& text = mine[i].empty() && en ? theirs[i] : mine[i];
      PutWord(&data, static_cast<uint16_t>(text.size()));
      for (char16_t c : text) PutWord(&data, c);
    }
    PutEntry(out, e, data, e.language);
  }
  for (const Entry& e : english) {
    if (e.language != kEnglishUS || (e.type != 2 && e.type != 4 && e.type != 5 && e.type != 6)) continue;
    if (!find(e.type, e.name)) PutEntry(out, e, e.data, kEnglishUS);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool merge = argc == 6 && std::strcmp(argv[1], "--merge") == 0;
  if (merge) ++argv;
  if (argc != 4 && !merge) {
    std::fprintf(stderr, "usage: rescheck [--merge] ENGLISH.res LIBRARY.res LANGID [OUT.res]\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long language = std::strtoul(argv[3], &end, 0);
  if (!end || end == argv[3] || *end || language > 0xFFFF) {
    std::fprintf(stderr, "rescheck: %s is no language identifier\n", argv[3]);
    return 2;
  }
  std::vector<Entry> english, library;
  std::map<uint16_t, std::set<Id>> want, have;
  if (!ReadRes(argv[1], &english) || !Catalogue(english, kEnglishUS, &want)) {
    std::fprintf(stderr, "rescheck: %s cannot be read\n", argv[1]);
    return 2;
  }
  if (!ReadRes(argv[2], &library) || !Catalogue(library, static_cast<uint16_t>(language), &have)) {
    std::fprintf(stderr, "rescheck: %s cannot be read\n", argv[2]);
    return 2;
  }
  if (merge) {
    std::vector<uint8_t> out;
    if (!Merge(english, library, static_cast<uint16_t>(language), &out)) {
      std::fprintf(stderr, "rescheck: %s cannot be read\n", argv[2]);
      return 2;
    }
    std::ofstream f(argv[4], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
      std::fprintf(stderr, "rescheck: %s cannot be written\n", argv[4]);
      return 2;
    }
    return 0;
  }
  int missing = 0;
  for (const auto& [type, ids] : want) {
    const std::set<Id>& got = have[type];
    for (const Id& id : ids) {
      if (got.count(id)) continue;
      std::fprintf(stderr, "%s: %s %s is missing in language 0x%04lX\n", argv[2], kTypes.at(type), Show(id).c_str(),
                   language);
      ++missing;
    }
  }
  return missing ? 1 : 0;
}
