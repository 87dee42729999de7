// lnkdump: prints a shell-link (.lnk) file's target, arguments and working folder (and its
// description and icon when it has them). Exit 1 for a file that cannot be read or is damaged.
#include "lnkfile.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lnkdump <file.lnk>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lnkdump: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto link = lnkfile::parse(bytes, &error);
  if (!link) {
    std::fprintf(stderr, "lnkdump: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("target: %s\n", lnkfile::utf8(link->target).c_str());
  std::printf("arguments: %s\n", lnkfile::utf8(link->arguments).c_str());
  std::printf("working folder: %s\n", lnkfile::utf8(link->working_dir).c_str());
  if (!link->name.empty()) std::printf("description: %s\n", lnkfile::utf8(link->name).c_str());
  if (!link->icon_location.empty())
    std::printf("icon: %s,%d\n", lnkfile::utf8(link->icon_location).c_str(), link->icon_index);
  return 0;
}
