// dldump: checks a display-list page record and prints it in readable form.
//
//   dldump [-v] <file>
//
// Exit status 0 for a sound record, 1 when the record is refused (the reason goes to stderr),
// 2 for a usage error.
#include <pagerecord/pagerecord.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  bool verbose = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0 && !verbose) {
      verbose = true;
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: dldump [-v] <page record file>\n");
    return 2;
  }
  std::vector<BYTE> bytes;
  std::string error;
  pagerecord::Page page;
  if (!pagerecord::ReadRecordFile(path, &bytes, &error) ||
      !pagerecord::ParsePage(bytes.data(), bytes.size(), &page, &error)) {
    std::fprintf(stderr, "dldump: %s: %s\n", path, error.c_str());
    return 1;
  }
  const std::string text = pagerecord::FormatPage(page, verbose);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
