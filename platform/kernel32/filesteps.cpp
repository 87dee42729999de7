// The fault points of the file functions (winplat/testing.h).
#include <winplat/testing.h>

#include <atomic>

namespace winplat {

namespace {
std::atomic<FileStepHook> g_hook{nullptr};
}  // namespace

void set_file_step_hook(FileStepHook hook) { g_hook.store(hook); }
FileStepHook file_step_hook() { return g_hook.load(std::memory_order_relaxed); }

}  // namespace winplat
