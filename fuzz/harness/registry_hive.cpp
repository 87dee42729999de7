// The registry hive loader: the input is the machine hive's file (its checksum put right when the
// input's first byte asks, so that the parser behind it is reached). A hive that loads is walked
// key by key through the registry functions, with buffers of the sizes the input names, and one
// value is written, which writes the hive back.
#include <windows.h>
#include <winplat/registry.h>

#include <memory>

#include "../support/fuzz_support.h"

namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

void Walk(HKEY key, int depth, DWORD nameSize, DWORD dataSize, int* budget) {
  if (depth > 8) return;
  DWORD subkeys = 0, values = 0, maxName = 0, maxData = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxName, nullptr, &values, nullptr, &maxData,
                   nullptr, nullptr);
  std::unique_ptr<WCHAR[]> name(new WCHAR[nameSize + 1]);
  std::unique_ptr<BYTE[]> bytes(new BYTE[dataSize + 1]);
  for (DWORD i = 0; i < values && --*budget > 0; ++i) {
    DWORD n = nameSize, type = 0, cb = dataSize;
    if (RegEnumValueW(key, i, name.get(), &n, nullptr, &type, bytes.get(), &cb) == ERROR_SUCCESS) {
      cb = dataSize;
      RegQueryValueExW(key, name.get(), nullptr, &type, bytes.get(), &cb);
      char narrow[64];
      DWORD cbA = sizeof narrow;
      RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(narrow), &cbA);
      cb = dataSize;
      RegGetValueW(key, nullptr, name.get(), RRF_RT_ANY, &type, bytes.get(), &cb);
    }
  }
  for (DWORD i = 0; i < subkeys && --*budget > 0; ++i) {
    DWORD n = nameSize;
    if (RegEnumKeyExW(key, i, name.get(), &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name.get(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      Walk(sub, depth + 1, nameSize, dataSize, budget);
      RegCloseKey(sub);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root();
  fuzzsupport::Input in(data, size);
  const uint8_t flags = in.U8();
  const DWORD nameSize = in.U8();
  const DWORD dataSize = in.U16() % 4097;
  std::string hive(reinterpret_cast<const char*>(in.rest()), in.left());
  if ((flags & 1) && hive.size() >= 16) {
    const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(hive.data()) + 12, hive.size() - 12);
    std::memcpy(hive.data() + 8, &crc, 4);
  }
  const std::string file = winplat::registry_hive_file(HKEY_LOCAL_MACHINE);
  if (!winplat::write_file_atomic(file, hive)) return 0;
  if (!winplat::registry_hive_problem(HKEY_LOCAL_MACHINE).empty()) return 0;

  int budget = 2000;
  Walk(HKEY_LOCAL_MACHINE, 0, nameSize, dataSize, &budget);
  if (flags & 2) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      const DWORD v = 1;
      RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
      RegCloseKey(key);
    }
  }
  if (flags & 4) RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE");
  return 0;
}
