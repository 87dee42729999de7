// The module loader behind LoadLibrary: what hosts, tests and the other platform modules need
// beyond the Windows functions (the program's Windows path, a module's file and image).
#pragma once

#include <windef.h>

#include <string>

namespace winplat {

// The Windows path GetModuleFileName(NULL) reports for this program. A program that lies in the
// machine root is known by its own path there; otherwise the path set here is used, and without
// one "C:\Windows\System32\<host file name>". An empty path clears the setting.
void set_program_path(const std::u16string& windows_path);
std::u16string program_path();

// Host file of a module (the program's host file for the program's own module); empty for an
// unknown handle.
std::string module_host_path(HMODULE module);

// The module's file, mapped read-only, for readers of the data a DLL carries (resources).
// Valid until the module is freed. Returns false for an unknown handle or an unreadable file.
bool module_image(HMODULE module, const unsigned char** data, size_t* size);

// The loaded module (not a data file) whose code or data contains address, or NULL.
HMODULE module_from_address(const void* address);

// Registers a function called with a module's handle when the module is freed (its last
// reference released), after its DllMain's detach and before the handle can name another
// module: what other platform modules keep per module goes with it.
void add_module_free_hook(void (*hook)(HMODULE module));
// Takes a hook away again; a module whose code the hook is calls it before it is unloaded.
void remove_module_free_hook(void (*hook)(HMODULE module));

// Calls DLL_PROCESS_DETACH, with a non-NULL lpvReserved as for a process that ends, for every
// module whose DllMain was attached, in the reverse of the order their loads finished. The
// modules stay mapped. For the end of
// a process (ExitProcess); calling it twice does nothing the second time.
void detach_all_modules();

}  // namespace winplat
