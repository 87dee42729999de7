// Areas of memory shared by the processes of one machine root (winplat/shared.h).
#include <winplat/root.h>
#include <winplat/shared.h>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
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
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && !create_file(dir, path, total, data_size)) return nullptr;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < total) {
    ::close(fd);
    return nullptr;
  }
  void* p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  Header* h = static_cast<Header*>(p);
  if (h->magic.load() != kMagic || h->data_size != data_size) {
    ::munmap(p, total);
    return nullptr;
  }
  auto* area = new SharedArea(p, static_cast<char*>(p) + kHeaderSize, data_size);
  areas->emplace(path, area);
  return area;
}

}  // namespace winplat
