// Byte-level access to the fields of packed records that cross modules, files and devices.
//
// The records are packed and little-endian, so a 64-bit field can sit at any offset. Fields that
// hold an address of the writer's memory are kept as eight plain bytes and reach code only through
// these functions: a reader in another module can carry or compare such a value, never follow it.
#pragma once

#include <windef.h>

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the shared records are little-endian and are read in place");

// Value of an 8-byte field (an address or handle of the module that wrote the record).
inline ULONG64 RecordGetU64(const BYTE (&field)[8]) {
  ULONG64 v;
  std::memcpy(&v, field, sizeof v);
  return v;
}

inline void RecordSetU64(BYTE (&field)[8], ULONG64 v) {
  std::memcpy(field, &v, sizeof v);
}

// Stores the writer's own address in an 8-byte field. There is deliberately no way back to a
// pointer: the value means nothing in any other process or module.
inline void RecordSetAddress(BYTE (&field)[8], const void* p) {
  RecordSetU64(field, static_cast<ULONG64>(reinterpret_cast<UINT_PTR>(p)));
}

// Little-endian loads and stores at a byte position of a buffer whose bounds the caller checked.
inline WORD RecordLoadU16(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline DWORD RecordLoadU32(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void RecordStoreU16(BYTE* p, WORD v) {
  std::memcpy(p, &v, sizeof v);
}

inline void RecordStoreU32(BYTE* p, DWORD v) {
  std::memcpy(p, &v, sizeof v);
}
