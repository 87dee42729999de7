// A module's resources loaded as a data file: the input is the compiled resource file (.res) that
// the build puts into a module's ELF section ".rsrc"; the harness wraps it in an ELF file of its
// own, loads that with LoadLibraryExW(LOAD_LIBRARY_AS_DATAFILE) and reads every resource it names
// as its users do: string tables through LoadStringW (into buffers of the sizes the first byte
// picks, and as the read-only pointer of a zero-size buffer), dialog templates through the dialog
// manager (parsed, and small ones created and destroyed), icon groups through LoadImageW and
// LoadIconW, bitmaps through LoadImageW and LoadBitmapW.
//
// Input: [0] flags: bits 0-1 the icon size asked (0, 16, 32, 48), bit 2 LR_DEFAULTSIZE, bit 3 the
// input is the whole file rather than the resource section; then the bytes.
#include <windows.h>

#include <elf.h>

#include <memory>
#include <vector>

#include "../support/fuzz_support.h"
#include "dialog.h"

namespace {

constexpr const char16_t* kModule = u"C:\\fuzz\\resources.dll";

// An ELF64 object of a header, the section names, the resource section and the section table.
std::vector<uint8_t> ElfWithResources(const uint8_t* res, size_t size) {
  static const char kNames[] = "\0.shstrtab\0.rsrc\0";
  std::vector<uint8_t> out(sizeof(Elf64_Ehdr));
  const size_t namesAt = out.size();
  out.insert(out.end(), kNames, kNames + sizeof kNames);
  const size_t rsrcAt = out.size();
  out.insert(out.end(), res, res + size);
  out.resize((out.size() + 7) & ~size_t{7});
  const size_t tableAt = out.size();
  Elf64_Shdr sections[3] = {};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_STRTAB;
  sections[1].sh_offset = namesAt;
  sections[1].sh_size = sizeof kNames;
  sections[2].sh_name = 11;
  sections[2].sh_type = SHT_PROGBITS;
  sections[2].sh_offset = rsrcAt;
  sections[2].sh_size = size;
  const uint8_t* table = reinterpret_cast<const uint8_t*>(sections);
  out.insert(out.end(), table, table + sizeof sections);
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_DYN;
  eh.e_machine = EM_X86_64;
  eh.e_version = EV_CURRENT;
  eh.e_ehsize = sizeof eh;
  eh.e_shoff = tableAt;
  eh.e_shentsize = sizeof(Elf64_Shdr);
  eh.e_shnum = 3;
  eh.e_shstrndx = 1;
  std::memcpy(out.data(), &eh, sizeof eh);
  return out;
}

// A type or name of a resource entry: an ordinal, or a string (kept for the lookup).
struct Name {
  bool ordinal = true;
  WORD id = 0;
  std::u16string text;
  LPCWSTR get() const { return ordinal ? MAKEINTRESOURCEW(id) : text.c_str(); }
};

// Reads one type or name field; false when it runs past end.
bool ReadName(const uint8_t*& p, const uint8_t* end, Name* n) {
  if (end - p < 2) return false;
  WORD w;
  std::memcpy(&w, p, 2);
  if (w == 0xFFFF) {
    if (end - p < 4) return false;
    std::memcpy(&n->id, p + 2, 2);
    p += 4;
    return true;
  }
  n->ordinal = false;
  for (; end - p >= 2; p += 2) {
    char16_t c;
    std::memcpy(&c, p, 2);
    if (!c) {
      p += 2;
      return true;
    }
    n->text.push_back(c);
  }
  return false;
}

// The type and name of each entry the resource file holds, as far as its headers can be walked
// (at most 64); the module's own reader decides what it accepts.
std::vector<std::pair<Name, Name>> Entries(const uint8_t* res, size_t size) {
  std::vector<std::pair<Name, Name>> out;
  size_t off = 0;
  while (size - off >= 8 && out.size() < 64) {
    DWORD dataSize, headerSize;
    std::memcpy(&dataSize, res + off, 4);
    std::memcpy(&headerSize, res + off + 4, 4);
    if (headerSize < 8 || headerSize > size - off) break;
    const uint8_t* p = res + off + 8;
    const uint8_t* end = res + off + headerSize;
    Name type, name;
    if (!ReadName(p, end, &type) || !ReadName(p, end, &name)) break;
    out.emplace_back(std::move(type), std::move(name));
    const uint64_t next = (uint64_t{off} + headerSize + dataSize + 3) & ~uint64_t{3};
    if (next >= size) break;
    off = static_cast<size_t>(next);
  }
  return out;
}

INT_PTR CALLBACK DialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

void ReadStrings(HMODULE module, WORD block, int cch) {
  std::unique_ptr<WCHAR[]> buffer(new WCHAR[cch]);
  for (UINT id = (block - 1u) * 16u; id < block * 16u; ++id) {
    LoadStringW(module, id, buffer.get(), cch);
    const WCHAR* text = nullptr;
    const int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    // The read-only pointer names n characters inside the module's resources.
    WCHAR sum = 0;
    for (int i = 0; text && i < n; ++i) sum = static_cast<WCHAR>(sum + text[i]);
    (void)sum;
  }
}

void UseDialog(HMODULE module, LPCWSTR name) {
  HRSRC res = FindResourceW(module, name, RT_DIALOG);
  HGLOBAL loaded = res ? LoadResource(module, res) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return;
  user32::DialogTemplate t;
  if (!user32::parse_dialog_template(data, SizeofResource(module, res), &t)) return;
  // Dialogs of a screen's size in a font of a screen's sizes are made; larger ones spend
  // time and memory in the window system's surfaces and fonts, which is not what is read here.
  if (t.has_font && t.point_size > 72) return;
  if (t.cx < 0 || t.cy < 0 || t.cx > 1000 || t.cy > 1000 || t.items.size() > 64) return;
  for (const user32::DialogItem& item : t.items)
    if (item.cx > 1000 || item.cy > 1000) return;
  HWND dialog = CreateDialogParamW(module, name, nullptr, DialogProc, 0);
  if (dialog) DestroyWindow(dialog);
}

void UseIcons(HMODULE module, LPCWSTR name, uint8_t flags) {
  static const int kSizes[] = {0, 16, 32, 48};
  const int size = kSizes[flags & 3];
  const UINT load = (flags & 4) ? LR_DEFAULTSIZE : 0;
  if (HANDLE icon = LoadImageW(module, name, IMAGE_ICON, size, size, load)) DestroyIcon(static_cast<HICON>(icon));
  LoadIconW(module, name);  // shared: it stays with the module
}

void UseBitmap(HMODULE module, LPCWSTR name, uint8_t flags) {
  if (HBITMAP b = LoadBitmapW(module, name)) DeleteObject(b);
  const int size = 8 << (flags & 3);
  if (HANDLE b = LoadImageW(module, name, IMAGE_BITMAP, size, size / 2, 0)) DeleteObject(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Input in(data, size);
  const uint8_t flags = in.U8();
  const uint8_t* res = in.rest();
  const size_t resSize = in.left();
  const std::vector<uint8_t> file =
      (flags & 8) ? std::vector<uint8_t>(res, res + resSize) : ElfWithResources(res, resSize);
  fuzzsupport::WriteHostFile(fuzzsupport::Root().host("fuzz/resources.dll"), file.data(), file.size());

  HMODULE module = LoadLibraryExW(kModule, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  static const int kBuffers[] = {1, 2, 16, 4096};
  for (const auto& [type, name] : Entries(res, resSize)) {
    if (!type.ordinal) continue;
    switch (type.id) {
      case 6:  // RT_STRING
        if (name.ordinal && name.id) ReadStrings(module, name.id, kBuffers[(flags >> 4) & 3]);
        break;
      case 5:  // RT_DIALOG
        UseDialog(module, name.get());
        break;
      case 14:  // RT_GROUP_ICON
        UseIcons(module, name.get(), flags);
        break;
      case 2:  // RT_BITMAP
        UseBitmap(module, name.get(), flags);
        break;
      default:
        break;
    }
  }
  FreeLibrary(module);
  return 0;
}
