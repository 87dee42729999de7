// Areas of memory shared by the processes of one machine root (winplat/shared.h).
#include <winplat/root.h>
#include <winplat/shared.h>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace winplat {

namespace {

constexpr uint32_t kMagic = 0x57504C53;  // set once the lock is ready
constexpr size_t kHeaderSize = 256;

struct Header {
  std::atomic<uint32_t> magic;
  uint32_t reserved;
  uint64_t data_size;
  pthread_mutex_t mutex;
  alignas(8) std::atomic<uint32_t> generation;
};
static_assert(sizeof(Header) <= kHeaderSize);

Header* header_of(void* h) { return static_cast<Header*>(h); }

// Makes the area's file with its lock set up, under a temporary name that a link() then puts in
// place, so that no process ever maps a half-made area.
bool create_file(const std::string& dir, const std::string& path, size_t total, size_t data_size) {
  std::string tmpl = dir + "/.new-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(total)) == 0;
  void* p = ok ? ::mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (p != MAP_FAILED) {
    Header* h = static_cast<Header*>(p);
    h->data_size = data_size;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&h->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    h->generation.store(0);
    h->magic.store(kMagic);
    ::munmap(p, kHeaderSize);
  } else {
    ok = false;
  }
  ::close(fd);
  if (ok && ::link(buf.data(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  ::unlink(buf.data());
  return ok;
}

// Whether the mappings listed in a /proc/<pid>/maps file include the file (dev, ino): each line
// names the device and inode of the file behind it.
bool maps_list_file(const std::string& maps, dev_t dev, ino_t ino) {
  FILE* f = std::fopen(maps.c_str(), "re");
  if (!f) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 && inode == ino &&
        major == ::major(dev) && minor == ::minor(dev))
      found = true;
  }
  std::fclose(f);
  return found;
}

// Whether a live process of this machine maps the file (dev, ino).
bool mapped_by_any_process(dev_t dev, ino_t ino) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (maps_list_file((entry.path() / "maps").string(), dev, ino)) return true;
  }
  return false;
}

// Whether the open file is an area of this layout with data_size bytes of data.
bool current_layout(int fd, size_t data_size) {
  struct stat st;
  Header h;
  return ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= kHeaderSize + data_size &&
         ::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && h.magic.load() == kMagic &&
         h.data_size == data_size;
}

// The file at path is no area of this layout (too short, not set up, or of another size): one
// left by an older build. It is removed, so that a new one is made in its place, unless a live
// process still maps it. Serialised across processes by a lock file and checked again under it,
// so that a second process never removes the new area the first one made. True when the caller
// may look again.
bool remove_if_unused(const std::string& dir, const std::string& path, size_t data_size) {
  int lk = ::open((dir + "/.layout-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lk < 0) return false;
  bool again = false;
  if (::flock(lk, LOCK_EX) == 0) {
    struct stat st;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      again = true;  // gone already
    } else {
      if (current_layout(fd, data_size)) again = true;  // replaced meanwhile
      else if (::fstat(fd, &st) == 0 && !mapped_by_any_process(st.st_dev, st.st_ino))
        again = ::unlink(path.c_str()) == 0;
      ::close(fd);
    }
    ::flock(lk, LOCK_UN);
  }
  ::close(lk);
  return again;
}

}  // namespace

void SharedArea::lock() {
  int rc = pthread_mutex_lock(&header_of(header_)->mutex);
  // A process died holding the lock: what it guarded is taken as it stands.
  if (rc == EOWNERDEAD) pthread_mutex_consistent(&header_of(header_)->mutex);
}

void SharedArea::unlock() { pthread_mutex_unlock(&header_of(header_)->mutex); }

uint32_t SharedArea::generation() const { return header_of(header_)->generation.load(); }

void SharedArea::wake() {
  header_of(header_)->generation.fetch_add(1);
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&header_of(header_)->generation), FUTEX_WAKE, INT_MAX, nullptr,
            nullptr, 0);
}

void SharedArea::wait(uint32_t seen, int timeout_ms) {
  timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&header_of(header_)->generation), FUTEX_WAIT, seen, &ts, nullptr,
            0);
}

bool process_maps_area(uint32_t pid, const std::string& name) {
  struct stat st;
  if (::stat((machine_root() + "/objects/" + name).c_str(), &st) != 0) return false;
  return maps_list_file("/proc/" + std::to_string(pid) + "/maps", st.st_dev, st.st_ino);
}

std::string shared_objects_dir() {
  std::string dir = machine_root() + "/objects";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

SharedArea* shared_area(const std::string& name, size_t data_size) {
  static std::mutex lock;
  static auto* areas = new std::map<std::string, SharedArea*>;
  const std::string path = machine_root() + "/objects/" + name;
  std::lock_guard<std::mutex> g(lock);
  auto it = areas->find(path);
  if (it != areas->end()) return it->second;
  const std::string dir = shared_objects_dir();
  const size_t total = kHeaderSize + data_size;
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && !create_file(dir, path, total, data_size)) return nullptr;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The header is read before mapping: a file of another layout is never mapped, so that the
    // look for processes that use it does not count this one.
    if (!current_layout(fd, data_size)) {
      ::close(fd);
      if (!remove_if_unused(dir, path, data_size)) return nullptr;  // still in use by a live process
      continue;
    }
    void* p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return nullptr;
    auto* area = new SharedArea(p, static_cast<char*>(p) + kHeaderSize, data_size);
    areas->emplace(path, area);
    return area;
  }
  return nullptr;
}

}  // namespace winplat
