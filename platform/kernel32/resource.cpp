// Resources of a module. The build puts the module's compiled resource file (the .res format:
// a run of entries, each a header naming type, name and language followed by the data) into the
// ELF section ".rsrc"; this reads that section from the module's file as mapped by the loader.
// Every size in the file is checked before it is used.
#include <winplat/modules.h>
#include <winplat/wtext.h>

#include <errhandlingapi.h>
#include <libloaderapi.h>
#include <winerror.h>
#include <winnls.h>
#include <winnt.h>
#include <winuser.h>

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A type or a name: an identifier or a string.
struct ResId {
  bool is_id = true;
  WORD id = 0;
  std::u16string str;
};

struct Entry {
  const unsigned char* header = nullptr;  // the HRSRC
  ResId type, name;
  WORD lang = 0;
  const unsigned char* data = nullptr;
  DWORD size = 0;
};

template <class T>
T read_at(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The ".rsrc" section of an ELF file: ERROR_RESOURCE_DATA_NOT_FOUND when the file has none (or
// is no ELF object), ERROR_INVALID_DATA when its headers point outside the file.
DWORD elf_section(const unsigned char* img, size_t size, const unsigned char** out, size_t* out_size) {
  if (size < sizeof(Elf64_Ehdr) || std::memcmp(img, ELFMAG, SELFMAG) != 0 || img[EI_CLASS] != ELFCLASS64)
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  const auto eh = read_at<Elf64_Ehdr>(img);
  if (eh.e_shoff == 0 || eh.e_shnum == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum) return ERROR_INVALID_DATA;
  const uint64_t table = uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr);
  if (eh.e_shoff > size || table > size - eh.e_shoff) return ERROR_INVALID_DATA;
  auto section = [&](size_t i) { return read_at<Elf64_Shdr>(img + eh.e_shoff + i * sizeof(Elf64_Shdr)); };
  auto inside = [&](const Elf64_Shdr& s) {
    return s.sh_type != SHT_NOBITS && s.sh_offset <= size && s.sh_size <= size - s.sh_offset;
  };
  const Elf64_Shdr names = section(eh.e_shstrndx);
  if (!inside(names)) return ERROR_INVALID_DATA;
  static const char kName[] = ".rsrc";
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr s = section(i);
    if (s.sh_name >= names.sh_size || names.sh_size - s.sh_name < sizeof kName) continue;
    if (std::memcmp(img + names.sh_offset + s.sh_name, kName, sizeof kName) != 0) continue;
    if (!inside(s)) return ERROR_INVALID_DATA;
    *out = img + s.sh_offset;
    *out_size = s.sh_size;
    return 0;
  }
  return ERROR_RESOURCE_DATA_NOT_FOUND;
}

// Reads a type or name field at p (inside [p, end)); returns the position after it, or null.
const unsigned char* read_id(const unsigned char* p, const unsigned char* end, ResId* id) {
  if (end - p < 2) return nullptr;
  if (read_at<WORD>(p) == 0xFFFF) {
    if (end - p < 4) return nullptr;
    id->is_id = true;
    id->id = read_at<WORD>(p + 2);
    return p + 4;
  }
  id->is_id = false;
  for (; end - p >= 2; p += 2) {
    const char16_t c = read_at<char16_t>(p);
    if (c == 0) return p + 2;
    id->str.push_back(c);
  }
  return nullptr;  // the string runs past its header
}

// All entries of a resource file; false when any header or size is damaged.
bool parse_res(const unsigned char* blob, size_t size, std::vector<Entry>* out) {
  size_t off = 0;
  while (off < size) {
    if (size - off < 8) return false;
    const unsigned char* e = blob + off;
    const uint64_t data_size = read_at<DWORD>(e);
    const uint64_t header_size = read_at<DWORD>(e + 4);
    if (header_size < 32 || header_size % 4 != 0 || header_size > size - off) return false;
    if (data_size > size - off - header_size) return false;
    const unsigned char* hend = e + header_size;
    Entry ent;
    ent.header = e;
    const unsigned char* p = read_id(e + 8, hend, &ent.type);
    if (p) p = read_id(p, hend, &ent.name);
    if (!p) return false;
    p = e + ((p - e + 3) & ~size_t(3));
    if (hend - p < 16) return false;
    ent.lang = read_at<WORD>(p + 6);
    ent.data = hend;
    ent.size = static_cast<DWORD>(data_size);
    // The leading empty entry of every resource file (type 0) names no resource.
    if (!(ent.type.is_id && ent.type.id == 0)) out->push_back(std::move(ent));
    const uint64_t next = ((off + header_size + data_size) + 3) & ~uint64_t(3);
    if (next <= off) return false;
    off = next > size ? size : static_cast<size_t>(next);
  }
  return true;
}

// The entries of a module's resources, or an error code.
DWORD module_entries(HMODULE module, std::vector<Entry>* out) {
  if (!module) module = GetModuleHandleW(nullptr);
  const unsigned char* img = nullptr;
  size_t size = 0;
  if (!winplat::module_image(module, &img, &size)) return ERROR_INVALID_HANDLE;
  const unsigned char* blob = nullptr;
  size_t blob_size = 0;
  if (DWORD e = elf_section(img, size, &blob, &blob_size)) return e;
  if (!parse_res(blob, blob_size, out)) {
    out->clear();
    return ERROR_INVALID_DATA;
  }
  return 0;
}

// A caller's type or name: MAKEINTRESOURCE, "#123", or a name compared without regard to case.
bool to_id(LPCWSTR p, ResId* id) {
  if (!p) return false;
  if (IS_INTRESOURCE(p)) {
    id->is_id = true;
    id->id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p));
    return true;
  }
  std::u16string s(p, winplat::wlen(p));
  if (s.size() > 1 && s[0] == u'#') {
    unsigned long n = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] < u'0' || s[i] > u'9' || n > 0xFFFF) return false;
      n = n * 10 + (s[i] - u'0');
    }
    if (n > 0xFFFF) return false;
    id->is_id = true;
    id->id = static_cast<WORD>(n);
    return true;
  }
  id->is_id = false;
  id->str = std::move(s);
  return true;
}

bool same(const ResId& a, const ResId& b) {
  if (a.is_id != b.is_id) return false;
  return a.is_id ? a.id == b.id : winplat::equal_nocase(a.str, b.str);
}

// The entries of type and name; sets *error when there are none.
std::vector<const Entry*> matching(const std::vector<Entry>& all, const ResId& type, const ResId& name,
                                   DWORD* error) {
  std::vector<const Entry*> found;
  bool type_seen = false;
  for (const Entry& e : all) {
    if (!same(e.type, type)) continue;
    type_seen = true;
    if (same(e.name, name)) found.push_back(&e);
  }
  if (found.empty()) *error = type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
  return found;
}

const Entry* pick_language(const std::vector<const Entry*>& c, WORD lang) {
  auto exact = [&](WORD l) -> const Entry* {
    for (const Entry* e : c)
      if (e->lang == l) return e;
    return nullptr;
  };
  if (lang != MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) return exact(lang);
  const WORD ui = GetThreadUILanguage();
  const WORD order[] = {ui,
                        static_cast<WORD>(MAKELANGID(PRIMARYLANGID(ui), SUBLANG_NEUTRAL)),
                        static_cast<WORD>(MAKELANGID(PRIMARYLANGID(ui), SUBLANG_DEFAULT)),
                        static_cast<WORD>(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)),
                        static_cast<WORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))};
  for (WORD l : order)
    if (const Entry* e = exact(l)) return e;
  return c.empty() ? nullptr : c.front();
}

const Entry* entry_of(const std::vector<Entry>& all, HRSRC h) {
  for (const Entry& e : all)
    if (e.header == reinterpret_cast<const unsigned char*>(h)) return &e;
  return nullptr;
}

}  // namespace

EXTERN_C HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  ResId type, name;
  if (!to_id(lpType, &type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!to_id(lpName, &name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<Entry> all;
  if (DWORD e = module_entries(hModule, &all)) {
    SetLastError(e);
    return nullptr;
  }
  DWORD error = 0;
  const std::vector<const Entry*> c = matching(all, type, name, &error);
  if (c.empty()) {
    SetLastError(error);
    return nullptr;
  }
  const Entry* e = pick_language(c, wLanguage);
  if (!e) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<unsigned char*>(e->header));
}

EXTERN_C HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return FindResourceExW(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

EXTERN_C HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  std::vector<Entry> all;
  if (DWORD e = module_entries(hModule, &all)) {
    SetLastError(e);
    return nullptr;
  }
  const Entry* e = entry_of(all, hResInfo);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<unsigned char*>(e->data);
}

EXTERN_C LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

EXTERN_C DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  std::vector<Entry> all;
  if (DWORD e = module_entries(hModule, &all)) {
    SetLastError(e);
    return 0;
  }
  const Entry* e = entry_of(all, hResInfo);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}

// Resources stay mapped as long as their module; there is nothing to free.
EXTERN_C BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

EXTERN_C BOOL WINAPI EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName,
                                            ENUMRESLANGPROCW lpEnumFunc, LONG_PTR lParam) {
  ResId type, name;
  if (!lpEnumFunc || !to_id(lpType, &type) || !to_id(lpName, &name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Entry> all;
  if (DWORD e = module_entries(hModule, &all)) {
    SetLastError(e);
    return FALSE;
  }
  DWORD error = 0;
  const std::vector<const Entry*> c = matching(all, type, name, &error);
  if (c.empty()) {
    SetLastError(error);
    return FALSE;
  }
  // In the order of a module's resource directory: by language identifier.
  std::vector<const Entry*> sorted = c;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->lang < b->lang; });
  for (const Entry* e : sorted) {
    if (!lpEnumFunc(hModule, lpType, lpName, e->lang, lParam)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  return TRUE;
}

EXTERN_C BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc,
                                        LONG_PTR lParam) {
  ResId type;
  if (!lpEnumFunc || !to_id(lpType, &type)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Entry> all;
  if (DWORD e = module_entries(hModule, &all)) {
    SetLastError(e);
    return FALSE;
  }
  // Each name once, in the order of a module's resource directory: names (by text, without
  // regard to case) before identifiers (by number).
  std::vector<const Entry*> names;
  for (const Entry& e : all) {
    if (!same(e.type, type)) continue;
    bool seen = false;
    for (const Entry* n : names) seen = seen || same(n->name, e.name);
    if (!seen) names.push_back(&e);
  }
  if (names.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::stable_sort(names.begin(), names.end(), [](const Entry* a, const Entry* b) {
    if (a->name.is_id != b->name.is_id) return !a->name.is_id;
    if (a->name.is_id) return a->name.id < b->name.id;
    return winplat::compare_nocase(a->name.str, b->name.str) < 0;
  });
  for (const Entry* e : names) {
    const std::u16string text = e->name.is_id ? std::u16string() : e->name.str;
    const LPCWSTR name = e->name.is_id ? MAKEINTRESOURCEW(e->name.id) : text.c_str();
    if (!lpEnumFunc(hModule, lpType, const_cast<LPWSTR>(name), lParam)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  return TRUE;
}
