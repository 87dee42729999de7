// Shell-link (.lnk) files, read and written. Reading: the input's tail is a file for the link
// reader. Writing: the input's tail gives the strings of a link (UTF-16, cut at NULs: target
// path, arguments, working folder, description, icon location), set through IShellLinkW and
// saved through IPersistFile; a link saved must read back with the same target and strings.
//
// Input: [0] flags: bit 0 write rather than read, bits 1-2 the show command (normal, maximised,
// minimised without activation, an invalid one), bits 3-7 the icon index; then the bytes.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/fuzz_support.h"
#include "lnkfile.h"

namespace {

constexpr const char16_t* kLinkFile = u"C:\\fuzz\\link.lnk";

void Read(const uint8_t* data, size_t size) {
  std::string error;
  const std::optional<lnkfile::Link> link = lnkfile::parse(std::vector<uint8_t>(data, data + size), &error);
  if (!link) return;
  for (const std::u16string* s : {&link->target, &link->name, &link->relative_path, &link->working_dir,
                                  &link->arguments, &link->icon_location})
    (void)lnkfile::utf8(*s);
}

void Write(uint8_t flags, const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  std::vector<std::u16string> parts(1);
  for (char16_t c : text) {
    if (c == 0) parts.emplace_back();
    else parts.back() += c;
  }
  parts.resize(std::max<size_t>(parts.size(), 5));

  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    fuzzsupport::Broken("no shell link object");
  static const int kShow[] = {SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE, SW_HIDE};
  const int show = kShow[(flags >> 1) & 3];
  const int icon = flags >> 3;
  const bool pathSet = SUCCEEDED(link->SetPath(parts[0].c_str()));
  const bool argsSet = SUCCEEDED(link->SetArguments(parts[1].c_str()));
  const bool dirSet = SUCCEEDED(link->SetWorkingDirectory(parts[2].c_str()));
  const bool nameSet = SUCCEEDED(link->SetDescription(parts[3].c_str()));
  const bool iconSet = SUCCEEDED(link->SetIconLocation(parts[4].c_str(), icon));
  const bool showSet = SUCCEEDED(link->SetShowCmd(show));
  IPersistFile* file = nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
    fuzzsupport::Broken("the shell link has no IPersistFile");
  const HRESULT saved = file->Save(kLinkFile, TRUE);
  file->Release();
  link->Release();
  if (FAILED(saved)) return;

  std::ifstream in(fuzzsupport::Root().host("fuzz/link.lnk"), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const std::optional<lnkfile::Link> back = lnkfile::parse(bytes, &error);
  if (!back) fuzzsupport::Broken("a saved link does not read back", error);
  auto same = [](bool set, const std::u16string& wanted, const std::u16string& got) { return !set || wanted == got; };
  if (!same(pathSet, parts[0], back->target)) fuzzsupport::Broken("the saved link's target differs");
  if (!same(argsSet, parts[1], back->arguments)) fuzzsupport::Broken("the saved link's arguments differ");
  if (!same(dirSet, parts[2], back->working_dir)) fuzzsupport::Broken("the saved link's working folder differs");
  if (!same(nameSet, parts[3], back->name)) fuzzsupport::Broken("the saved link's description differs");
  if (!same(iconSet, parts[4], back->icon_location) || (iconSet && back->icon_index != icon))
    fuzzsupport::Broken("the saved link's icon differs");
  if (showSet && back->show_command != static_cast<uint32_t>(show)) fuzzsupport::Broken("the saved link's show command differs");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WorkFolder();
  CoInitialize(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Input in(data, size);
  const uint8_t flags = in.U8();
  if (flags & 1) Write(flags, in.rest(), in.left());
  else Read(in.rest(), in.left());
  return 0;
}
