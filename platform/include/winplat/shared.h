// Memory shared by every process of one machine root: the named kernel objects and the window
// list live in such areas. An area is a file in the root's "objects" folder, mapped into each
// process that uses it, with a process-shared robust lock (a process that dies holding it does
// not block the others) and a wake-up counter that waiting processes watch through a futex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace winplat {

class SharedArea {
 public:
  void* data() const { return data_; }
  size_t size() const { return size_; }
  // The lock is recursive within a thread.
  void lock();
  void unlock();
  // Wakes every process waiting in wait(); call after changing the area.
  void wake();
  uint32_t generation() const;
  // Waits until wake() was called after generation seen was read, or timeout_ms passed.
  void wait(uint32_t seen, int timeout_ms);

  SharedArea(void* header, void* data, size_t size) : header_(header), data_(data), size_(size) {}

 private:
  void* header_;
  void* data_;
  size_t size_;
};

struct SharedLock {
  SharedArea& area;
  explicit SharedLock(SharedArea& a) : area(a) { area.lock(); }
  ~SharedLock() { area.unlock(); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;
};

// The area `name` of the current machine root with data_size bytes (zero when new), or null
// when it cannot be made. Areas stay mapped for the life of the process.
SharedArea* shared_area(const std::string& name, size_t data_size);

// Whether the process pid maps this root's area `name` (one this process has mapped): a process
// of another root maps its own root's areas, not these. Used to tell the processes of the root
// from others that reach a channel of ours.
bool process_maps_area(uint32_t pid, const std::string& name);

// The host folder of the root's shared objects (created on demand).
std::string shared_objects_dir();

}  // namespace winplat
