// Creates the folders of an empty Windows machine under the given host folder.
#include <winplat/root.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkroot <folder>\n");
    return 2;
  }
  if (!winplat::create_root_skeleton(argv[1])) {
    std::fprintf(stderr, "mkroot: cannot create %s\n", argv[1]);
    return 1;
  }
  return 0;
}
