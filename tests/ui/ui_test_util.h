// Helpers shared by the rc8800UI tests.
#pragma once

#include <windows.h>
#include <winddiui.h>
#include <winplat/netadapters.h>

#include <cstring>
#include <vector>

#include "xpsdevmode.h"

// Reads a little-endian value at a byte offset of a record, independently of the structs.
template <class T>
T ReadAt(const void* record, size_t offset) {
  T v;
  memcpy(&v, static_cast<const BYTE*>(record) + offset, sizeof v);
  return v;
}
template <class T>
void WriteAt(void* record, size_t offset, T v) {
  memcpy(static_cast<BYTE*>(record) + offset, &v, sizeof v);
}

// Replaces the machine's network adapters for the life of the object.
class AdapterList {
 public:
  explicit AdapterList(std::vector<winplat::NetAdapter> list) {
    winplat::set_net_adapter_source([list] { return list; });
  }
  explicit AdapterList(winplat::NetAdapterSource source) { winplat::set_net_adapter_source(std::move(source)); }
  ~AdapterList() { winplat::set_net_adapter_source(nullptr); }
  AdapterList(const AdapterList&) = delete;
  AdapterList& operator=(const AdapterList&) = delete;
};

inline winplat::NetAdapter Adapter(const char* description, UINT type, std::vector<BYTE> mac) {
  winplat::NetAdapter a;
  a.name = "if";
  a.description = description;
  a.type = type;
  a.address = std::move(mac);
  return a;
}

// The record's private part as raw bytes, for offset-based checks.
inline const BYTE* PrivateBytes(const XPSDEVMODE& dm) { return reinterpret_cast<const BYTE*>(&dm.oem); }

// A property collection that asks MxdcGetPDEVAdjustment for the imageable area, which it writes
// into `area` (left, top, right, bottom). Holds pointers to itself: not copied.
struct ImageableAreaQuery {
  LONG area[4] = {};
  WCHAR name[18] = u"MxdcImageableArea";
  PrintNamedProperty property{};
  PrintPropertiesCollection collection{1, &property};
  ImageableAreaQuery() {
    property.propertyName = name;
    property.propertyValue.ePropertyType = kPropertyTypeBuffer;
    property.propertyValue.value.propertyBlob.cbBuf = sizeof area;
    property.propertyValue.value.propertyBlob.pBuf = area;
  }
  ImageableAreaQuery(const ImageableAreaQuery&) = delete;
  ImageableAreaQuery& operator=(const ImageableAreaQuery&) = delete;
  std::vector<LONG> Area() const { return std::vector<LONG>(area, area + 4); }
};
