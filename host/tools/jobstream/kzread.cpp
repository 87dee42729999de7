// kzread: checks a printer job stream (PJL header, KZ records, band planes, job end and PJL
// trailer), decodes every band plane of every page and prints the pages, bands and plane sizes.
//
//   kzread [-v] [--sheets] [--images <folder>] <file>
//
// --sheets lists the job's sheets and sides in the order the printer prints them instead of the
// pages and bands.
// --images writes each page into the folder (created when missing): one image per ink,
// page-NNN-c, -m, -y and -k (PBM for 1-bit dots, PGM for deeper ones; K only on a mono page), and
// the page as printed, page-NNN.png.
//
// Exit status 0 for a sound stream, 1 when the stream is refused (the reason goes to stderr),
// 2 for a usage error, 3 when an image cannot be written.
#include "jobstream.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  bool verbose = false;
  bool sheets = false;
  const char* path = nullptr;
  const char* images = nullptr;
  bool usage = false;
  for (int i = 1; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "-v") == 0 && !verbose) {
      verbose = true;
    } else if (std::strcmp(argv[i], "--sheets") == 0 && !sheets) {
      sheets = true;
    } else if (std::strcmp(argv[i], "--images") == 0 && !images && i + 1 < argc) {
      images = argv[++i];
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      usage = true;
    }
  }
  if (usage || path == nullptr) {
    std::fprintf(stderr, "usage: kzread [-v] [--sheets] [--images <folder>] <job stream file>\n");
    return 2;
  }
  std::vector<jobstream::u8> bytes;
  std::string error;
  jobstream::Job job;
  if (!jobstream::ReadJobFile(path, &bytes, &error) || !jobstream::ParseJob(bytes, &job, &error)) {
    std::fprintf(stderr, "kzread: %s: %s\n", path, error.c_str());
    return 1;
  }
  const std::string text = sheets ? jobstream::FormatSheets(job) : jobstream::FormatJob(job, verbose);
  std::fwrite(text.data(), 1, text.size(), stdout);

  // Pages are named by their place in the stream: page numbers repeat in collated copies.
  for (size_t i = 0; i < job.pages.size(); ++i) {
    jobstream::PageImage image;
    if (!jobstream::DecodePage(bytes, job.pages[i], &image, &error)) {
      std::fprintf(stderr, "kzread: %s: page %zu: %s\n", path, i + 1, error.c_str());
      return 1;
    }
    if (!images) continue;
    std::vector<std::string> files;
    if (!jobstream::WritePageImages(image, images, static_cast<unsigned>(i + 1), &files, &error)) {
      std::fprintf(stderr, "kzread: %s\n", error.c_str());
      return 3;
    }
    std::printf("page %zu:", i + 1);
    for (const std::string& f : files) std::printf(" %s", f.c_str());
    std::printf("\n");
  }
  return 0;
}
