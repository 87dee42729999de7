// The fault points of the file functions (winplat/testing.h).
#include <winplat/testing.h>

#include <winplat/root.h>

#include <atomic>
#include <mutex>
#include <set>

namespace winplat {

namespace {
std::atomic<FileStepHook> g_hook{nullptr};

struct DenyingFolders {
  std::mutex lock;
  std::set<std::string> host;  // host paths of the folders
};
// Allocated once and never destroyed, so the set stays usable while statics are torn down at exit.
DenyingFolders& denying() {
  static auto* d = new DenyingFolders;
  return *d;
}
}  // namespace

void set_file_step_hook(FileStepHook hook) { g_hook.store(hook); }
// Relaxed: the pointer itself is read whole, but data the hook relies on gets no ordering from
// this load.
FileStepHook file_step_hook() { return g_hook.load(std::memory_order_relaxed); }

void set_folder_denies_create(const std::u16string& folder, bool deny) {
  // Trailing slashes go, except for "/" itself, as folder_denies_create finds a folder by exact
  // text.
  std::string host = map_path(folder).host;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  std::lock_guard<std::mutex> g(denying().lock);
  if (deny)
    denying().host.insert(host);
  else
    denying().host.erase(host);
}

bool folder_denies_create(const std::string& host_folder) {
  std::lock_guard<std::mutex> g(denying().lock);
  return !denying().host.empty() && denying().host.count(host_folder) != 0;
}

}  // namespace winplat
