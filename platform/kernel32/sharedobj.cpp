// Named kernel objects shared by the processes of one machine root (sharedobj.h).
//
// The objects live in a table of slots in the shared area "kernel-objects": each slot holds the
// object's name and kind, its state (an event's flag, a mutex's owner and recursion, a
// semaphore's count, a mapping's size and backing file) and the processes that hold it with how
// many references each. A slot is freed when its last reference is released, or when every
// process that held it has ended. Waits in any process are woken through the area's wake-up
// counter: one thread per process watches it and wakes that process's waits, also now and then
// without a change, so that a mutex whose owner process died is seen as abandoned.
#include "sharedobj.h"

#include <winplat/process.h>
#include <winplat/wtext.h>

#include <errhandlingapi.h>
#include <synchapi.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "thread_state.h"

namespace winplat::detail {

namespace {

constexpr size_t kSlots = 256;
constexpr size_t kUsers = 32;
constexpr size_t kNameChars = MAX_PATH + 16;
constexpr size_t kPathBytes = 1024;

struct Slot {
  uint32_t kind;
  uint32_t serial;
  char16_t name[kNameChars];
  struct User {
    int32_t pid;
    uint32_t count;
    uint64_t start;
  } users[kUsers];
  int32_t manual, state;  // events
  int32_t owner_pid, owner_tid;
  uint64_t owner_start;
  int32_t recursion, was_abandoned;  // mutexes
  int32_t count, maximum;            // semaphores
  uint64_t map_size;
  uint32_t map_protect, map_anonymous;
  char map_path[kPathBytes];
};

struct Table {
  Slot slots[kSlots];
};

int32_t my_pid() { return static_cast<int32_t>(::getpid()); }

SharedArea* objects_area() { return shared_area("kernel-objects", sizeof(Table)); }

Slot& slot_of(SharedArea* area, uint32_t index) { return static_cast<Table*>(area->data())->slots[index]; }

void free_slot(Slot& s) {
  if (s.kind == uint32_t(SharedKind::mapping) && s.map_anonymous) ::unlink(s.map_path);
  uint32_t serial = s.serial + 1;
  std::memset(&s, 0, sizeof s);
  s.serial = serial;
}

// Drops the references of processes that have ended; frees the slot when none is left.
// Returns whether the slot still holds an object.
bool prune(Slot& s) {
  if (s.kind == 0) return false;
  bool any = false;
  for (auto& u : s.users) {
    if (!u.pid) continue;
    if (u.pid != my_pid() && !process_alive(static_cast<DWORD>(u.pid), u.start)) {
      u = {};
      continue;
    }
    any = true;
  }
  if (!any) free_slot(s);
  return any;
}

void add_user(Slot& s) {
  for (auto& u : s.users)
    if (u.pid == my_pid()) {
      ++u.count;
      return;
    }
  for (auto& u : s.users)
    if (!u.pid) {
      u = {my_pid(), 1, own_start_time()};
      return;
    }
}

bool has_room_for_user(const Slot& s) {
  for (const auto& u : s.users)
    if (!u.pid || u.pid == my_pid()) return true;
  return false;
}

// A mutex whose owner process ended is released as abandoned (area locked).
void check_owner(Slot& s) {
  if (s.kind != uint32_t(SharedKind::mutex) || !s.owner_tid || s.owner_pid == my_pid()) return;
  if (process_alive(static_cast<DWORD>(s.owner_pid), s.owner_start)) return;
  s.owner_pid = s.owner_tid = 0;
  s.owner_start = 0;
  s.recursion = 0;
  s.was_abandoned = 1;
}

// Per process: the areas with live objects, and one watcher thread per area.
struct Watchers {
  std::mutex lock;
  std::map<SharedArea*, int> live;  // objects alive per area
  std::set<SharedArea*> watched;
  std::atomic<bool> forked{false};  // a forked child: the objects it took over may have no watcher
};

Watchers& watchers() {
  static auto* w = [] {
    auto* made = new Watchers;
    // A process forked while a watcher thread holds one of these locks would find it held for ever,
    // and the child has none of the parent's watcher threads: fork waits for the locks (in the
    // order the watchers take them), and the child starts its own watcher of an area when it next
    // makes an object there or waits on one it took over from its parent.
    ::pthread_atfork(
        [] {
          wait_mutex().lock();
          watchers().lock.lock();
        },
        [] {
          watchers().lock.unlock();
          wait_mutex().unlock();
        },
        [] {
          watchers().watched.clear();
          watchers().forked = true;
          watchers().lock.unlock();
          wait_mutex().unlock();
        });
    return made;
  }();
  return *w;
}

// Starts the area's watcher unless one runs or the process has no object there (w.lock held).
void start_watcher(Watchers& w, SharedArea* area) {
  if (w.live[area] <= 0 || !w.watched.insert(area).second) return;
  std::thread([area] {
    for (;;) {
      uint32_t seen = area->generation();
      area->wait(seen, 50);
      {
        std::lock_guard<std::mutex> g2(wait_mutex());
        wait_notify_all();
      }
      Watchers& ws = watchers();
      std::lock_guard<std::mutex> g3(ws.lock);
      if (ws.live[area] == 0) {
        ws.watched.erase(area);
        return;
      }
    }
  }).detach();
}

void watch_area(SharedArea* area) {
  Watchers& w = watchers();
  std::lock_guard<std::mutex> g(w.lock);
  ++w.live[area];
  start_watcher(w, area);
}

// A wait in a forked child on an object it took over from its parent: the area's watcher is
// started, so that what other processes do to the object wakes the wait.
void watch_after_fork(SharedArea* area) {
  Watchers& w = watchers();
  if (!w.forked.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> g(w.lock);
  start_watcher(w, area);
}

void unwatch_area(SharedArea* area) {
  Watchers& w = watchers();
  std::lock_guard<std::mutex> g(w.lock);
  --w.live[area];
}

// One object per name and process, so that two handles of a name are one object here too.
std::map<std::pair<SharedArea*, std::u16string>, std::weak_ptr<SharedObject>>& cache() {
  static auto* c = new std::map<std::pair<SharedArea*, std::u16string>, std::weak_ptr<SharedObject>>;
  return *c;
}

std::mutex& cache_lock() {
  static auto* m = new std::mutex;
  return *m;
}

DWORD make_backing_file(Slot& s, uint32_t index, uint64_t size) {
  std::string path = shared_objects_dir() + "/mapping-" + std::to_string(index) + "-" + std::to_string(s.serial);
  if (path.size() >= kPathBytes) return ERROR_FILENAME_EXCED_RANGE;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return ERROR_NOT_ENOUGH_MEMORY;
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  std::memcpy(s.map_path, path.c_str(), path.size() + 1);
  s.map_anonymous = 1;
  return 0;
}

}  // namespace

bool shared_mapping_backed_by(dev_t dev, ino_t ino) {
  SharedArea* area = objects_area();
  if (!area) return false;
  SharedLock g(*area);
  for (Slot& s : static_cast<Table*>(area->data())->slots) {
    if (s.kind != uint32_t(SharedKind::mapping) || s.map_anonymous || !s.map_path[0] || !prune(s)) continue;
    struct stat st;
    if (::stat(s.map_path, &st) == 0 && st.st_dev == dev && st.st_ino == ino) return true;
  }
  return false;
}

SharedObject::~SharedObject() {
  {
    SharedLock g(*area);
    Slot& s = slot_of(area, index);
    for (auto& u : s.users)
      if (u.pid == my_pid() && u.count > 0 && --u.count == 0) u = {};
    bool any = false;
    for (auto& u : s.users) any = any || u.pid;
    if (!any && s.kind) free_slot(s);
  }
  area->wake();
  unwatch_area(area);
}

const char* SharedObject::type_name() const {
  switch (kind) {
    case SharedKind::event: return "Event";
    case SharedKind::mutex: return "Mutex";
    case SharedKind::semaphore: return "Semaphore";
    default: return "Section";
  }
}

bool SharedObject::signaled(DWORD tid) const {
  SharedLock g(*area);
  Slot& s = slot_of(area, index);
  switch (kind) {
    case SharedKind::event: return s.state != 0;
    case SharedKind::semaphore: return s.count > 0;
    case SharedKind::mutex:
      check_owner(s);
      return s.owner_tid == 0 || (s.owner_pid == my_pid() && s.owner_tid == static_cast<int32_t>(tid));
    default: return false;
  }
}

void SharedObject::acquire(DWORD tid) {
  SharedLock g(*area);
  Slot& s = slot_of(area, index);
  switch (kind) {
    case SharedKind::event:
      if (!s.manual) s.state = 0;
      break;
    case SharedKind::semaphore: --s.count; break;
    case SharedKind::mutex:
      s.was_abandoned = 0;
      if (s.owner_tid && s.owner_pid == my_pid() && s.owner_tid == static_cast<int32_t>(tid)) {
        ++s.recursion;
      } else {
        s.owner_pid = my_pid();
        s.owner_tid = static_cast<int32_t>(tid);
        s.owner_start = own_start_time();
        s.recursion = 1;
      }
      break;
    default: break;
  }
}

bool SharedObject::abandoned() const {
  SharedLock g(*area);
  return kind == SharedKind::mutex && slot_of(area, index).was_abandoned;
}

DWORD SharedObject::set_event(bool state) {
  {
    std::lock_guard<std::mutex> w(wait_mutex());
    SharedLock g(*area);
    slot_of(area, index).state = state;
    wait_notify_all();
  }
  if (state) area->wake();
  return 0;
}

void SharedObject::set_event_locked(bool state) {
  SharedLock g(*area);
  slot_of(area, index).state = state;
}

DWORD SharedObject::release_mutex() {
  {
    std::lock_guard<std::mutex> w(wait_mutex());
    SharedLock g(*area);
    Slot& s = slot_of(area, index);
    if (s.owner_pid != my_pid() || s.owner_tid != static_cast<int32_t>(this_tid()) || s.recursion <= 0)
      return ERROR_NOT_OWNER;
    if (--s.recursion > 0) return 0;
    s.owner_pid = s.owner_tid = 0;
    s.owner_start = 0;
    wait_notify_all();
  }
  area->wake();
  return 0;
}

DWORD SharedObject::release_semaphore(LONG count, LONG* previous) {
  {
    std::lock_guard<std::mutex> w(wait_mutex());
    SharedLock g(*area);
    Slot& s = slot_of(area, index);
    if (static_cast<int64_t>(s.count) + count > s.maximum) return ERROR_TOO_MANY_POSTS;
    if (previous) *previous = s.count;
    s.count += count;
    wait_notify_all();
  }
  area->wake();
  return 0;
}

void SharedObject::mapping_info(uint64_t* size, DWORD* protect, std::string* path) const {
  SharedLock g(*area);
  const Slot& s = slot_of(area, index);
  *size = s.map_size;
  *protect = s.map_protect;
  *path = s.map_path;
}

std::shared_ptr<SharedObject> shared_object(SharedKind kind, const std::u16string& key, bool create,
                                            const SharedInit& init, bool* existed, DWORD* error) {
  *existed = false;
  *error = 0;
  if (key.size() >= kNameChars) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return nullptr;
  }
  SharedArea* area = objects_area();
  if (!area) {
    *error = ERROR_NO_SYSTEM_RESOURCES;
    return nullptr;
  }
  std::lock_guard<std::mutex> cg(cache_lock());
  auto& c = cache();
  if (auto it = c.find({area, key}); it != c.end()) {
    if (auto obj = it->second.lock()) {
      if (obj->kind != kind) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
      }
      *existed = true;
      return obj;
    }
  }
  uint32_t index = kSlots;
  {
    SharedLock g(*area);
    Table& t = *static_cast<Table*>(area->data());
    uint32_t free_index = kSlots;
    for (uint32_t i = 0; i < kSlots; ++i) {
      Slot& s = t.slots[i];
      if (s.kind && std::u16string_view(s.name) == key && prune(s)) {
        index = i;
        break;
      }
      if (free_index == kSlots && (!s.kind || !prune(s))) free_index = i;
    }
    if (index < kSlots) {
      Slot& s = t.slots[index];
      if (s.kind != uint32_t(kind)) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
      }
      if (!has_room_for_user(s)) {
        *error = ERROR_NO_SYSTEM_RESOURCES;
        return nullptr;
      }
      add_user(s);
      *existed = true;
    } else {
      if (!create) {
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
      }
      if (free_index == kSlots) {
        *error = ERROR_NO_SYSTEM_RESOURCES;
        return nullptr;
      }
      index = free_index;
      Slot& s = t.slots[index];
      s.kind = uint32_t(kind);
      std::memcpy(s.name, key.data(), key.size() * sizeof(char16_t));
      s.name[key.size()] = 0;
      switch (kind) {
        case SharedKind::event:
          s.manual = init.manual;
          s.state = init.initial;
          break;
        case SharedKind::mutex:
          if (init.initial) {
            s.owner_pid = my_pid();
            s.owner_tid = static_cast<int32_t>(this_tid());
            s.owner_start = own_start_time();
            s.recursion = 1;
          }
          break;
        case SharedKind::semaphore:
          s.count = init.count;
          s.maximum = init.maximum;
          break;
        case SharedKind::mapping: {
          s.map_size = init.map_size;
          s.map_protect = init.map_protect;
          DWORD e = 0;
          if (init.map_path.empty())
            e = make_backing_file(s, index, init.map_size);
          else if (init.map_path.size() >= kPathBytes)
            e = ERROR_FILENAME_EXCED_RANGE;
          else
            std::memcpy(s.map_path, init.map_path.c_str(), init.map_path.size() + 1);
          if (e) {
            free_slot(s);
            *error = e;
            return nullptr;
          }
          break;
        }
        default: break;
      }
      add_user(s);
    }
  }
  auto obj = std::make_shared<SharedObject>(area, index, kind);
  watch_area(area);
  c[{area, key}] = obj;
  return obj;
}

void shared_abandon_thread(DWORD tid) {
  std::vector<SharedArea*> areas;
  {
    Watchers& w = watchers();
    std::lock_guard<std::mutex> g(w.lock);
    for (auto& [a, n] : w.live)
      if (n > 0) areas.push_back(a);
  }
  bool changed = false;
  for (SharedArea* area : areas) {
    SharedLock g(*area);
    for (Slot& s : static_cast<Table*>(area->data())->slots) {
      if (s.kind != uint32_t(SharedKind::mutex) || s.owner_pid != my_pid() || s.owner_tid != static_cast<int32_t>(tid))
        continue;
      s.owner_pid = s.owner_tid = 0;
      s.owner_start = 0;
      s.recursion = 0;
      s.was_abandoned = 1;
      changed = true;
    }
  }
  if (changed)
    for (SharedArea* area : areas) area->wake();
}

SharedWaitLock::SharedWaitLock(const std::shared_ptr<KernelObject>* objects, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    auto* s = dynamic_cast<const SharedObject*>(objects[i].get());
    if (!s || std::find(held_, held_ + n_, s->area) != held_ + n_ || n_ == std::size(held_)) continue;
    watch_after_fork(s->area);
    s->area->lock();
    held_[n_++] = s->area;
  }
}

SharedWaitLock::~SharedWaitLock() {
  while (n_ > 0) held_[--n_]->unlock();
}

}  // namespace winplat::detail
