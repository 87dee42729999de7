// kzread: checks a printer job stream (PJL header, KZ records, band planes, job end and PJL
// trailer) and prints its pages, bands and plane sizes.
//
//   kzread [-v] <file>
//
// Exit status 0 for a sound stream, 1 when the stream is refused (the reason goes to stderr),
// 2 for a usage error.
#include "jobstream.h"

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
    std::fprintf(stderr, "usage: kzread [-v] <job stream file>\n");
    return 2;
  }
  std::vector<jobstream::u8> bytes;
  std::string error;
  jobstream::Job job;
  if (!jobstream::ReadJobFile(path, &bytes, &error) || !jobstream::ParseJob(bytes, &job, &error)) {
    std::fprintf(stderr, "kzread: %s: %s\n", path, error.c_str());
    return 1;
  }
  const std::string text = jobstream::FormatJob(job, verbose);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
