// Reading what the simulated printer received, for tests and tools.
#include "simprinter.h"

#include <winplat/root.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace simprinter {

std::vector<ReceivedJob> received_jobs(std::u16string_view port) {
  std::vector<ReceivedJob> jobs;
  const std::u16string folder = jobs_folder(port);
  const winplat::MappedPath m = winplat::map_path(folder);
  if (m.error || !m.is_dir) return jobs;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(m.host, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::u16string name = winplat::to_utf16(e.path().filename().string());
    const unsigned n = job_number(name);
    if (!n) continue;
    jobs.push_back({n, folder + u"\\" + name, e.path().string()});
  }
  std::sort(jobs.begin(), jobs.end(), [](const ReceivedJob& a, const ReceivedJob& b) { return a.number < b.number; });
  return jobs;
}

std::string read_job(const ReceivedJob& job) {
  std::ifstream in(job.host_path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace simprinter
