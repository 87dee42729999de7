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
