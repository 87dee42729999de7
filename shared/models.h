// What the driver's models can and cannot do, for the printing preferences, the capability answers
// and the graphics driver alike.
#pragma once

#include <cstddef>

// True when the driver name begins with the name of a model that has no duplex unit (compared over
// the model name's length, case-sensitive). Its printers print one side of the sheet only.
template <class Char>
bool ModelWithoutDuplexUnit(const Char* name) {
  static const char* const kModels[] = {"Tavrel RK3300 Series"};
  if (!name) return false;
  for (const char* model : kModels) {
    size_t i = 0;
    while (model[i] && name[i] == static_cast<Char>(static_cast<unsigned char>(model[i]))) ++i;
    if (!model[i]) return true;
  }
  return false;
}

// True when the driver name (at most `length` characters, 8-bit) names a model that prints two
// sided by hand ("V915N" anywhere in it): the user turns the sheets, so pages share a sheet
// whatever their paper.
inline bool ModelWithManualDuplex(const char* name, size_t length) {
  if (!name) return false;
  size_t n = 0;
  while (n < length && name[n]) ++n;
  for (size_t i = 0; i + 5 <= n; ++i)
    if (name[i] == 'V' && name[i + 1] == '9' && name[i + 2] == '1' && name[i + 3] == '5' && name[i + 4] == 'N')
      return true;
  return false;
}
