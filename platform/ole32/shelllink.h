// The shell link class's object (its IShellLinkW and IPersistFile), for CoCreateInstance.
#pragma once

#include <objbase.h>

namespace ole32 {

// A new object with one reference, or NULL when memory is short.
IUnknown* new_shell_link();

}  // namespace ole32
