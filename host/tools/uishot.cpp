// uishot: opens a dialog template of a module, with no dialog procedure, and writes what it looks
// like as a PNG.
//
//   uishot <module> <template id> <language> <out.png>
//
// The module is a Windows path of the machine root or a host path inside it, loaded as a data
// file. The template id is a number or a name; the language a LANGID in hex (0x0409) or decimal,
// 0 for the template in any language. Exit status 0 when the PNG was written, 1 when the template
// or the dialog could not be had or the file not written, 2 for a usage error.
#include <windows.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include <bitmappng.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool parse_number(const char* s, unsigned long* out) {
  char* end = nullptr;
  *out = std::strtoul(s, &end, 0);
  return *s && end && !*end;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "uishot: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long lang = 0;
  if (argc != 5 || !parse_number(argv[3], &lang) || lang > 0xFFFF) {
    std::fprintf(stderr, "usage: uishot <module> <template id> <language> <out.png>\n");
    return 2;
  }
  std::u16string module;
  if (argv[1][0] == '/') {
    module = winplat::host_to_windows(argv[1]);
    if (module.empty()) return fail(std::string(argv[1]) + ": not inside the machine root");
  } else {
    module = winplat::to_utf16(argv[1]);
  }
  HMODULE h = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!h) return fail(std::string(argv[1]) + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")");
  unsigned long number = 0;
  std::u16string name;
  LPCWSTR id;
  if (parse_number(argv[2], &number) && number > 0 && number <= 0xFFFF) {
    id = MAKEINTRESOURCEW(number);
  } else {
    name = winplat::to_utf16(argv[2]);
    id = name.c_str();
  }
  HRSRC res = FindResourceExW(h, RT_DIALOG, id, static_cast<WORD>(lang));
  if (!res) return fail(std::string("no dialog template ") + argv[2] + " in language " + argv[3]);
  auto* tmpl = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(h, res)));
  if (!tmpl) return fail("the template cannot be read");
  HWND dlg = CreateDialogIndirectParamW(h, tmpl, nullptr, nullptr, 0);
  if (!dlg) return fail("the dialog cannot be made (error " + std::to_string(GetLastError()) + ")");
  HBITMAP image = winplat::window_image(dlg);
  DestroyWindow(dlg);
  if (!image) return fail("the dialog cannot be painted");
  std::string error;
  const bool saved = bitmappng::SaveBitmap(image, argv[4], &error);
  DeleteObject(image);
  if (!saved) return fail(error);
  return 0;
}
