// Named kernel objects shared by the processes of one machine root: events, mutexes,
// semaphores and file mappings kept in the root's shared area "kernel-objects". Not part of the
// platform's interface.
#pragma once

#include <winplat/handles.h>
#include <winplat/shared.h>

#include <sys/types.h>

#include <memory>
#include <string>

namespace winplat::detail {

enum class SharedKind : uint32_t { none = 0, event, mutex, semaphore, mapping };

// What a new object starts with.
struct SharedInit {
  bool manual = false, initial = false;  // events; initial also means "owned" for a mutex
  LONG count = 0, maximum = 0;           // semaphores
  uint64_t map_size = 0;                 // mappings
  DWORD map_protect = 0;
  std::string map_path;                  // a file's host path; empty for the paging file
};

struct SharedObject : KernelObject {
  SharedArea* area;
  uint32_t index;
  SharedKind kind;
  SharedObject(SharedArea* a, uint32_t i, SharedKind k) : area(a), index(i), kind(k) {}
  ~SharedObject() override;
  const char* type_name() const override;
  bool waitable() const override { return kind != SharedKind::mapping; }
  bool signaled(DWORD tid) const override;
  void acquire(DWORD tid) override;
  bool abandoned() const override;

  // The operations of SetEvent/ResetEvent, ReleaseMutex and ReleaseSemaphore: 0 or an error.
  DWORD set_event(bool state);
  void set_event_locked(bool state);  // wait_mutex() held
  DWORD release_mutex();
  DWORD release_semaphore(LONG count, LONG* previous);
  // A mapping's size, protection and backing file.
  void mapping_info(uint64_t* size, DWORD* protect, std::string* path) const;
};

// The object named key (a normalised name, see named_object_key) of kind: opened when it
// exists, else created with init when create is true. On failure returns null with *error set:
// ERROR_INVALID_HANDLE for a name that another kind of object holds, ERROR_FILE_NOT_FOUND for
// open of a missing name, ERROR_NO_SYSTEM_RESOURCES when the table is full. *existed tells
// whether the name existed.
std::shared_ptr<SharedObject> shared_object(SharedKind kind, const std::u16string& key, bool create,
                                            const SharedInit& init, bool* existed, DWORD* error);

// Whether a live named mapping of the root, in any process, is backed by the file (dev, ino).
bool shared_mapping_backed_by(dev_t dev, ino_t ino);

// With wait_mutex() held: the shared mutexes the ending thread tid owns become abandoned.
void shared_abandon_thread(DWORD tid);

// Holds the shared areas of the objects among objects[0..count) locked for its lifetime, so that
// a wait on several of them checks and takes them at once.
class SharedWaitLock {
 public:
  SharedWaitLock(const std::shared_ptr<KernelObject>* objects, DWORD count);
  ~SharedWaitLock();
  SharedWaitLock(const SharedWaitLock&) = delete;
  SharedWaitLock& operator=(const SharedWaitLock&) = delete;

 private:
  SharedArea* held_[4] = {};
  size_t n_ = 0;
};

}  // namespace winplat::detail
