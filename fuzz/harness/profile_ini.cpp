// The profile (INI) functions: the input's tail is the file; every section and key it holds is
// read through the wide and 8-bit functions into buffers of the sizes the head names, then one
// value is written and read back. Input: [0] flags, [1..2] buffer size, [3..4] a second buffer
// size, then the file.
#include <windows.h>

#include <memory>
#include <vector>

#include "../support/fuzz_support.h"

namespace {

constexpr const char16_t* kFileW = u"C:\\fuzz\\profile.ini";
constexpr const char* kFileA = "C:\\fuzz\\profile.ini";

// The names of a double-zero-terminated list, at most 16.
std::vector<std::u16string> Names(const WCHAR* list, DWORD length) {
  std::vector<std::u16string> out;
  DWORD at = 0;
  while (at < length && list[at] && out.size() < 16) {
    std::u16string name(list + at);
    at += static_cast<DWORD>(name.size()) + 1;
    out.push_back(std::move(name));
  }
  return out;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Input in(data, size);
  const uint8_t flags = in.U8();
  const DWORD small = in.U16() % 4097;
  const DWORD other = in.U16() % 257;
  fuzzsupport::WriteHostFile(fuzzsupport::Root().host("fuzz/profile.ini"), in.rest(), in.left());

  // Every buffer is exactly as large as the size given, so that a write past it is caught.
  const DWORD big = 65536;
  std::unique_ptr<WCHAR[]> names(new WCHAR[big]);
  const DWORD nameLength = GetPrivateProfileSectionNamesW(names.get(), big, kFileW);
  std::unique_ptr<WCHAR[]> w(new WCHAR[small ? small : 1]);
  std::unique_ptr<char[]> a(new char[other ? other : 1]);
  GetPrivateProfileSectionNamesW(small ? w.get() : nullptr, small, kFileW);
  GetPrivateProfileSectionNamesA(other ? a.get() : nullptr, other, kFileA);

  for (const std::u16string& section : Names(names.get(), nameLength)) {
    GetPrivateProfileSectionW(section.c_str(), w.get(), small, kFileW);
    GetPrivateProfileSectionA(Narrow(section).c_str(), a.get(), other, kFileA);
    std::unique_ptr<WCHAR[]> keys(new WCHAR[big]);
    const DWORD keyLength = GetPrivateProfileStringW(section.c_str(), nullptr, u"", keys.get(), big, kFileW);
    for (const std::u16string& key : Names(keys.get(), keyLength)) {
      GetPrivateProfileStringW(section.c_str(), key.c_str(), u"default", w.get(), small, kFileW);
      GetPrivateProfileStringA(Narrow(section).c_str(), Narrow(key).c_str(), "default", a.get(), other, kFileA);
      GetPrivateProfileIntW(section.c_str(), key.c_str(), -7, kFileW);
      GetPrivateProfileIntA(Narrow(section).c_str(), Narrow(key).c_str(), 7, kFileA);
      BYTE st[64];
      GetPrivateProfileStructW(section.c_str(), key.c_str(), st, other % sizeof st, kFileW);
    }
    if (flags & 1) {
      WritePrivateProfileStringW(section.c_str(), u"FuzzKey", u" a value ", kFileW);
      GetPrivateProfileStringW(section.c_str(), u"FuzzKey", u"", w.get(), small, kFileW);
    }
    if (flags & 2) WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, kFileW);
    if (flags & 4) {
      const WCHAR kSection[] = u"k1=v1\0k2=v2\0";
      WritePrivateProfileSectionW(section.c_str(), kSection, kFileW);
    }
    if (flags & 8) {
      BYTE st[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
      WritePrivateProfileStructW(section.c_str(), u"FuzzStruct", st, other % sizeof st, kFileW);
    }
  }
  GetPrivateProfileStringW(nullptr, nullptr, u"", w.get(), small, kFileW);
  return 0;
}
