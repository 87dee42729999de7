// The job-stream reader: any bytes as a printer job stream; every page it accepts is decoded and
// listed as kzread lists it.
#include <jobstream/jobstream.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<jobstream::u8> stream(data, data + size);
  jobstream::Job job;
  std::string error;
  const bool ok = jobstream::ParseJob(stream, &job, &error);
  (void)jobstream::FormatJob(job, true);
  if (!ok) return 0;
  for (const jobstream::Page& page : job.pages) {
    jobstream::PageImage image;
    if (!jobstream::DecodePage(stream, page, &image, &error)) continue;
    std::vector<jobstream::u8> rgb(static_cast<size_t>(image.width) * 3);
    for (jobstream::u32 y = 0; y < image.height; y += 97) jobstream::CompositeRow(image, y, rgb.data());
  }
  return 0;
}
