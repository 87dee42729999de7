// The leak checker's suppressions for the harnesses: gdi32's (fontconfig keeps its caches for the
// life of the process). The fuzz build preloads clang's shared sanitizer runtime, which asks the
// program for them before any library, so the program hands over the list gdi32 keeps. It is
// looked up when the program starts (gdi32, a library the program links, is loaded by then), as
// the leak checker asks while it holds the process still.
#include <dlfcn.h>

namespace {

const char* Gdi32Suppressions() {
  void* gdi32 = dlopen("libgdi32.so", RTLD_NOW | RTLD_NOLOAD);
  using Suppressions = const char* (*)();
  const auto own = gdi32 ? reinterpret_cast<Suppressions>(dlsym(gdi32, "__lsan_default_suppressions")) : nullptr;
  return own ? own() : "";
}

const char* const g_suppressions = Gdi32Suppressions();

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return g_suppressions ? g_suppressions : "";
}
