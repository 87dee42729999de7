// advapi32: the registry.
//
// Each hive is a tree of keys held in memory and kept in one file of the machine root's registry/
// folder (see winplat/registry.h). Every call takes the hive's lock file (shared to read, exclusive
// to change), reads the file again when another process has replaced it since this process last
// read it, and a call that changes the hive writes the whole file before it returns. A call that
// only reads skips the lock while the tree is known to be current: the hive file's status and the
// generation count in the lock file (read through a mapping of it) are both what the tree was read
// with. A key handle
// names its hive and the key's id, which is never given to another key of that hive, so a handle to
// a key that was deleted (by this process or any other) reports ERROR_KEY_DELETED even when a key of
// the same name has been created since.
#include <winreg.h>

#include <winplat/registry.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace {

using winplat::compare_nocase;
using winplat::equal_nocase;
using winplat::to_utf16;
using winplat::to_utf8;
using winplat::wlen;

// Limits Windows documents for registry elements, and the sizes this registry accepts.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxClassName = 16383;
constexpr size_t kMaxDepth = 512;
constexpr uint64_t kMaxValueData = 16ull << 20;
constexpr uint64_t kMaxHiveBytes = 256ull << 20;

constexpr uint64_t kRootId = 1;

// ---------------------------------------------------------------------------------------------
// The tree of a hive.

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct Key {
  uint64_t id = 0;
  std::u16string name;
  std::u16string cls;
  uint64_t written = 0;  // last write time as a FILETIME
  Key* parent = nullptr;
  std::vector<Value> values;                  // in the order they were created
  std::vector<std::unique_ptr<Key>> subkeys;  // ordered by name without regard to case
};

uint64_t now_filetime() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return static_cast<uint64_t>(ns / 100) + 116444736000000000ull;
}

// What a hive file looked like when this process last read or wrote it.
struct Stamp {
  bool exists = false;
  uint64_t dev = 0, ino = 0, size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;
  uint64_t generation = 0;  // kept in the lock file; every write adds one
  bool operator==(const Stamp&) const = default;
};

void fill_stamp(Stamp& s, const struct stat& st) {
  s.exists = true;
  s.dev = static_cast<uint64_t>(st.st_dev);
  s.ino = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

enum class HiveKind { machine, user };

struct Hive {
  std::string file;
  std::string lock_file;
  HiveKind kind = HiveKind::machine;

  bool loaded = false;  // root and index reflect stamp
  bool dirty = false;   // changed in memory and not yet written
  Stamp stamp;
  DWORD error = 0;      // why the hive cannot be used (ERROR_REGISTRY_CORRUPT, ...)
  std::string problem;  // the same, in words

  uint64_t next_id = kRootId + 1;
  std::unique_ptr<Key> root;
  std::unordered_map<uint64_t, Key*> index;

  // The lock file's generation count, mapped once the file holds one, and a descriptor of the
  // file of its own (never locked: a lock belongs to the open file, and this one stays open).
  int generation_fd = -1;
  const uint64_t* generation_view = nullptr;

  void unmap_generation() {
    if (generation_view) ::munmap(const_cast<uint64_t*>(generation_view), sizeof(uint64_t));
    if (generation_fd >= 0) ::close(generation_fd);
    generation_view = nullptr;
    generation_fd = -1;
  }
  ~Hive() { unmap_generation(); }
};

// SYSTEM\CurrentControlSet is the control set in use, which is always ControlSet001 here: both
// names reach the same key, and the key is kept under its real name.
std::u16string_view real_name(const Key* parent, std::u16string_view name) {
  if (parent->parent && !parent->parent->parent && compare_nocase(parent->name, u"SYSTEM") == 0 &&
      compare_nocase(name, u"CurrentControlSet") == 0)
    return u"ControlSet001";
  return name;
}

Key* find_subkey(const Key* parent, std::u16string_view name) {
  name = real_name(parent, name);
  auto it = std::lower_bound(parent->subkeys.begin(), parent->subkeys.end(), name,
                             [](const std::unique_ptr<Key>& k, std::u16string_view n) {
                               return compare_nocase(k->name, n) < 0;
                             });
  if (it != parent->subkeys.end() && compare_nocase((*it)->name, name) == 0) return it->get();
  return nullptr;
}

Key* add_subkey(Hive& h, Key* parent, std::u16string_view name) {
  name = real_name(parent, name);
  auto k = std::make_unique<Key>();
  k->id = h.next_id++;
  k->name = std::u16string(name);
  k->written = now_filetime();
  k->parent = parent;
  Key* raw = k.get();
  auto it = std::lower_bound(parent->subkeys.begin(), parent->subkeys.end(), name,
                             [](const std::unique_ptr<Key>& a, std::u16string_view n) {
                               return compare_nocase(a->name, n) < 0;
                             });
  parent->subkeys.insert(it, std::move(k));
  parent->written = raw->written;
  h.index[raw->id] = raw;
  h.dirty = true;
  return raw;
}

void unindex(Hive& h, const Key* k) {
  h.index.erase(k->id);
  for (const auto& s : k->subkeys) unindex(h, s.get());
}

// Removes a key and everything below it; handles to any of them now see a deleted key.
void remove_key(Hive& h, Key* k) {
  Key* parent = k->parent;
  unindex(h, k);
  auto& v = parent->subkeys;
  v.erase(std::find_if(v.begin(), v.end(), [k](const std::unique_ptr<Key>& p) { return p.get() == k; }));
  parent->written = now_filetime();
  h.dirty = true;
}

size_t depth_of(const Key* k) {
  size_t d = 0;
  for (; k->parent; k = k->parent) ++d;
  return d;
}

Value* find_value(Key* k, std::u16string_view name) {
  for (Value& v : k->values)
    if (v.name.size() == name.size() && equal_nocase(v.name, name)) return &v;
  return nullptr;
}

// A hive that has no file yet. The machine hive starts with the key HKEY_CLASSES_ROOT stands for.
void make_fresh(Hive& h) {
  h.root = std::make_unique<Key>();
  h.root->id = kRootId;
  h.root->written = now_filetime();
  h.index.clear();
  h.index[kRootId] = h.root.get();
  h.next_id = kRootId + 1;
  if (h.kind == HiveKind::machine) add_subkey(h, add_subkey(h, h.root.get(), u"SOFTWARE"), u"Classes");
  h.dirty = false;
}

// ---------------------------------------------------------------------------------------------
// The hive file.
//
//   0  8 bytes  "WINPLREG"
//   8  u32      CRC-32 of every byte from offset 12 to the end
//  12  u32      format version (1)
//  16  u64      next key id
//  24           the root key
//
// A key: u64 id, u64 last write time, u16 name length and name (UTF-16 units), u16 class length
// and class, u32 number of values and the values, u32 number of subkeys and the subkeys. A value:
// u16 name length and name, u32 type, u32 data size and data. Integers are little-endian.

constexpr char kMagic[8] = {'W', 'I', 'N', 'P', 'L', 'R', 'E', 'G'};
constexpr uint32_t kFormatVersion = 1;
constexpr size_t kHeaderSize = 24;

uint32_t crc32(const unsigned char* p, size_t n) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

template <class T>
void put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}

void put_units(std::string& out, const std::u16string& s) {
  put<uint16_t>(out, static_cast<uint16_t>(s.size()));
  out.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

void put_key(std::string& out, const Key& k) {
  put<uint64_t>(out, k.id);
  put<uint64_t>(out, k.written);
  put_units(out, k.name);
  put_units(out, k.cls);
  put<uint32_t>(out, static_cast<uint32_t>(k.values.size()));
  for (const Value& v : k.values) {
    put_units(out, v.name);
    put<uint32_t>(out, v.type);
    put<uint32_t>(out, static_cast<uint32_t>(v.data.size()));
    out += v.data;
  }
  put<uint32_t>(out, static_cast<uint32_t>(k.subkeys.size()));
  for (const auto& s : k.subkeys) put_key(out, *s);
}

std::string serialize(const Hive& h) {
  std::string out(kMagic, sizeof kMagic);
  put<uint32_t>(out, 0);
  put<uint32_t>(out, kFormatVersion);
  put<uint64_t>(out, h.next_id);
  put_key(out, *h.root);
  uint32_t crc = crc32(reinterpret_cast<const unsigned char*>(out.data()) + 12, out.size() - 12);
  std::memcpy(out.data() + 8, &crc, 4);
  return out;
}

// Reads a hive file; every size is checked against what is left before it is used.
class Parser {
 public:
  Parser(const std::string& data, Hive& h) : d_(data), h_(h) {}

  bool run(std::string& why) {
    if (d_.size() < kHeaderSize || std::memcmp(d_.data(), kMagic, sizeof kMagic) != 0)
      return fail(why, "not a hive file");
    uint32_t crc, version;
    std::memcpy(&crc, d_.data() + 8, 4);
    std::memcpy(&version, d_.data() + 12, 4);
    if (version != kFormatVersion) return fail(why, "format version " + std::to_string(version) + " is unknown");
    if (crc != crc32(reinterpret_cast<const unsigned char*>(d_.data()) + 12, d_.size() - 12))
      return fail(why, "checksum mismatch");
    pos_ = 16;
    uint64_t next_id = 0;
    get(next_id);
    auto root = std::make_unique<Key>();
    if (!key(*root, 0)) return fail(why, what_);
    if (pos_ != d_.size()) return fail(why, "data after the root key");
    if (root->id != kRootId || !root->name.empty()) return fail(why, "bad root key");
    if (next_id <= max_id_) return fail(why, "next key id is already in use");
    h_.root = std::move(root);
    h_.next_id = next_id;
    return true;
  }

 private:
  bool fail(std::string& why, const std::string& what) {
    why = what + " (at byte " + std::to_string(pos_) + ")";
    return false;
  }
  bool bad(const char* what) {
    what_ = what;
    return false;
  }

  template <class T>
  bool get(T& v) {
    if (d_.size() - pos_ < sizeof(T)) return bad("truncated");
    std::memcpy(&v, d_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool units(std::u16string& s, size_t max) {
    uint16_t n;
    if (!get(n)) return false;
    if (n > max) return bad("name too long");
    if (d_.size() - pos_ < size_t{n} * 2) return bad("truncated");
    s.resize(n);
    std::memcpy(s.data(), d_.data() + pos_, size_t{n} * 2);
    pos_ += size_t{n} * 2;
    return true;
  }

  bool key(Key& k, size_t depth) {
    if (depth > kMaxDepth) return bad("keys nested too deeply");
    if (!get(k.id) || !get(k.written)) return false;
    if (!units(k.name, kMaxKeyName) || !units(k.cls, kMaxClassName)) return false;
    if (k.id == 0 || !h_.index.emplace(k.id, &k).second) return bad("duplicate key id");
    max_id_ = std::max(max_id_, k.id);
    if (depth > 0 && (k.name.empty() || k.name.find(u'\\') != std::u16string::npos)) return bad("bad key name");
    uint32_t nvalues;
    if (!get(nvalues)) return false;
    for (uint32_t i = 0; i < nvalues; ++i) {
      Value v;
      uint32_t size;
      if (!units(v.name, kMaxValueName) || !get(v.type) || !get(size)) return false;
      if (size > kMaxValueData) return bad("value too large");
      if (d_.size() - pos_ < size) return bad("truncated");
      if (find_value(&k, v.name)) return bad("duplicate value name");
      v.data.assign(d_.data() + pos_, size);
      pos_ += size;
      k.values.push_back(std::move(v));
    }
    uint32_t nsub;
    if (!get(nsub)) return false;
    for (uint32_t i = 0; i < nsub; ++i) {
      auto s = std::make_unique<Key>();
      s->parent = &k;
      if (!key(*s, depth + 1)) return false;
      k.subkeys.push_back(std::move(s));
    }
    std::sort(k.subkeys.begin(), k.subkeys.end(), [](const auto& a, const auto& b) {
      return compare_nocase(a->name, b->name) < 0;
    });
    for (size_t i = 1; i < k.subkeys.size(); ++i)
      if (compare_nocase(k.subkeys[i - 1]->name, k.subkeys[i]->name) == 0) return bad("duplicate key name");
    return true;
  }

  const std::string& d_;
  Hive& h_;
  size_t pos_ = 0;
  uint64_t max_id_ = 0;
  std::string what_;
};

std::string errno_text() { return std::strerror(errno); }

// Brings the tree up to date with the file. Called with the hive's lock file held.
DWORD refresh(Hive& h, uint64_t generation) {
  Stamp s;
  s.generation = generation;
  struct stat st;
  if (::stat(h.file.c_str(), &st) == 0) {
    fill_stamp(s, st);
  } else if (errno != ENOENT) {
    h.loaded = false;
    h.problem = h.file + ": " + errno_text();
    return ERROR_REGISTRY_IO_FAILED;
  }
  if (h.loaded && s == h.stamp) return h.error;

  h.loaded = false;
  h.dirty = false;
  h.root.reset();
  h.index.clear();
  h.error = 0;
  h.problem.clear();
  if (!s.exists) {
    make_fresh(h);
    h.stamp = s;
    h.loaded = true;
    return 0;
  }

  int fd = ::open(h.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    h.problem = h.file + ": " + errno_text();
    if (fd >= 0) ::close(fd);
    return ERROR_REGISTRY_IO_FAILED;
  }
  fill_stamp(s, st);
  std::string data;
  std::string why;
  bool read_ok = true;
  if (s.size > kMaxHiveBytes) {
    why = "file of " + std::to_string(s.size) + " bytes is larger than a hive can be";
  } else {
    data.resize(s.size);
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::read(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        read_ok = false;
        break;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    data.resize(done);
  }
  if (!read_ok) {
    h.problem = h.file + ": " + errno_text();
    ::close(fd);
    return ERROR_REGISTRY_IO_FAILED;
  }
  ::close(fd);

  if (why.empty()) {
    Parser p(data, h);
    if (p.run(why)) {
      h.stamp = s;
      h.loaded = true;
      return 0;
    }
  }
  // Nothing of a malformed file is used, and it is not written over: what it holds may still be
  // recovered by hand.
  h.root.reset();
  h.index.clear();
  h.error = ERROR_REGISTRY_CORRUPT;
  h.problem = "registry hive " + h.file + " is corrupt: " + why;
  h.stamp = s;
  h.loaded = true;
  return h.error;
}

// Maps the generation count of the hive's lock file, once the file holds one.
void map_generation(Hive& h) {
  int fd = ::open(h.lock_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  void* p = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(uint64_t)))
    p = ::mmap(nullptr, sizeof(uint64_t), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return;
  }
  h.generation_fd = fd;
  h.generation_view = static_cast<const uint64_t*>(p);
}

// Whether the tree is what the hive holds now, asked without the lock. A writer replaces the
// file and then counts the generation up, both before its call returns: a reader that finds the
// file's status and the count both unchanged reads what was there before that call ended. A lock
// file that was removed or replaced is mapped again by the next locked call.
bool tree_is_current(Hive& h) {
  if (!h.loaded || !h.generation_view) return false;
  struct stat st;
  if (::fstat(h.generation_fd, &st) != 0 || st.st_nlink == 0 ||
      st.st_size < static_cast<off_t>(sizeof(uint64_t))) {
    h.unmap_generation();
    return false;
  }
  Stamp s;
  s.generation = __atomic_load_n(h.generation_view, __ATOMIC_ACQUIRE);
  if (::stat(h.file.c_str(), &st) == 0)
    fill_stamp(s, st);
  else if (errno != ENOENT)
    return false;
  return s == h.stamp;
}

// The hive's lock file, held for one call, with the tree brought up to date. A call that only
// reads a tree known to be current takes no lock.
class HiveLock {
 public:
  HiveLock(Hive& h, bool exclusive) : h_(h) {
    if (!exclusive && tree_is_current(h)) {
      err_ = h.error;
      return;
    }
    fd_ = ::open(h.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno == ENOENT) {
      // A root copied without its registry folder gets one.
      std::string dir = h.file.substr(0, h.file.rfind('/'));
      ::mkdir(dir.c_str(), 0755);
      fd_ = ::open(h.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd_ < 0) {
      h.problem = h.lock_file + ": " + errno_text();
      err_ = ERROR_REGISTRY_IO_FAILED;
      return;
    }
    while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        h.problem = h.lock_file + ": " + errno_text();
        err_ = ERROR_REGISTRY_IO_FAILED;
        return;
      }
    }
    const uint64_t count = generation();
    err_ = refresh(h, count);
    if (!h.generation_view && count != 0) map_generation(h);
  }

  ~HiveLock() {
    // A call that failed after changing the tree leaves nothing of its change behind.
    if (h_.dirty) {
      h_.dirty = false;
      h_.loaded = false;
      h_.root.reset();
      h_.index.clear();
    }
    if (fd_ >= 0) ::close(fd_);
  }

  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

  DWORD error() const { return err_; }

  // Writes the changed tree to the file. Needs the exclusive lock.
  DWORD commit() {
    if (!h_.dirty) return 0;
    std::string data = serialize(h_);
    if (data.size() > kMaxHiveBytes) return ERROR_NO_SYSTEM_RESOURCES;
    if (!winplat::write_file_atomic(h_.file, data)) {
      h_.problem = h_.file + ": " + errno_text();
      return ERROR_REGISTRY_IO_FAILED;
    }
    h_.dirty = false;
    uint64_t gen = h_.stamp.generation + 1;
    if (::pwrite(fd_, &gen, sizeof gen, 0) != static_cast<ssize_t>(sizeof gen)) gen = h_.stamp.generation;
    struct stat st;
    if (::stat(h_.file.c_str(), &st) == 0) {
      fill_stamp(h_.stamp, st);
      h_.stamp.generation = gen;
    } else {
      h_.loaded = false;
    }
    return 0;
  }

 private:
  uint64_t generation() const {
    uint64_t g = 0;
    if (::pread(fd_, &g, sizeof g, 0) != static_cast<ssize_t>(sizeof g)) g = 0;
    return g;
  }

  Hive& h_;
  int fd_ = -1;
  DWORD err_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Hives and handles of this process.

struct OpenKey {
  std::shared_ptr<Hive> hive;
  uint64_t id = 0;
};

// Key handles are values of their own, above the kernel object handles and below the predefined
// keys, so that no key handle is ever mistaken for either.
constexpr uintptr_t kHandleFirst = 0x10000000;
constexpr uintptr_t kHandleLast = 0x7FFFFFF0;
constexpr size_t kMaxOpenKeys = 1u << 20;

struct State {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Hive>> hives;  // by file
  std::unordered_map<uintptr_t, OpenKey> keys;
  uintptr_t next = kHandleFirst;
};

State& state() {
  static State* s = new State;  // never destroyed: keys may be closed during exit
  return *s;
}

std::string user_hive_name(const std::string& user) {
  std::u16string w = to_utf16(user);
  for (auto& c : w) c = winplat::lowcase(c);
  std::string out = "user-";
  for (unsigned char c : to_utf8(w)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return out + ".hive";
}

std::string hive_file(HiveKind kind) {
  std::string dir = winplat::machine_root() + "/registry/";
  return dir + (kind == HiveKind::machine ? std::string("machine.hive") : user_hive_name(winplat::user_name()));
}

// Called with the state lock held.
std::shared_ptr<Hive> hive_for(HiveKind kind) {
  State& s = state();
  std::string file = hive_file(kind);
  // Hives of earlier machine roots that no handle refers to any more are dropped.
  std::string dir = file.substr(0, file.rfind('/') + 1);
  for (auto it = s.hives.begin(); it != s.hives.end();) {
    if (it->second.use_count() == 1 && it->first.compare(0, dir.size(), dir) != 0)
      it = s.hives.erase(it);
    else
      ++it;
  }
  auto& slot = s.hives[file];
  if (!slot) {
    slot = std::make_shared<Hive>();
    slot->file = file;
    slot->lock_file = file + ".lock";
    slot->kind = kind;
  }
  return slot;
}

enum class Predefined { none, classes_root, current_user, local_machine, empty, unknown };

Predefined predefined(HKEY h) {
  uint64_t v = reinterpret_cast<uintptr_t>(h);
  uint64_t high = v >> 32;
  uint32_t low = static_cast<uint32_t>(v);
  if ((high != 0 && high != 0xFFFFFFFFu) || low < 0x80000000u) return Predefined::none;
  switch (low) {
    case 0x80000000u:
      return Predefined::classes_root;
    case 0x80000001u:
      return Predefined::current_user;
    case 0x80000002u:
      return Predefined::local_machine;
    case 0x80000003u:  // HKEY_USERS
    case 0x80000004u:  // HKEY_PERFORMANCE_DATA
    case 0x80000005u:  // HKEY_CURRENT_CONFIG
    case 0x80000006u:  // HKEY_DYN_DATA
    case 0x80000007u:  // HKEY_CURRENT_USER_LOCAL_SETTINGS
      return Predefined::empty;
    default:
      return Predefined::unknown;
  }
}

HKEY new_handle(const std::shared_ptr<Hive>& hive, uint64_t id) {
  State& s = state();
  if (s.keys.size() >= kMaxOpenKeys) return nullptr;
  uintptr_t v;
  do {
    s.next += 4;
    if (s.next > kHandleLast) s.next = kHandleFirst + 4;
    v = s.next;
  } while (s.keys.count(v));
  s.keys.emplace(v, OpenKey{hive, id});
  return reinterpret_cast<HKEY>(v);
}

// One registry call: the state lock, the hive of the key under its file lock, and the key.
class Call {
 public:
  Call(HKEY hkey, bool write) : guard_(state().lock) {
    bool classes = false;
    switch (predefined(hkey)) {
      case Predefined::none: {
        auto it = state().keys.find(reinterpret_cast<uintptr_t>(hkey));
        if (it == state().keys.end()) {
          status = ERROR_INVALID_HANDLE;
          return;
        }
        hive_ = it->second.hive;
        id_ = it->second.id;
        break;
      }
      case Predefined::classes_root:
        hive_ = hive_for(HiveKind::machine);
        classes = true;
        break;
      case Predefined::current_user:
        hive_ = hive_for(HiveKind::user);
        break;
      case Predefined::local_machine:
        hive_ = hive_for(HiveKind::machine);
        break;
      case Predefined::empty:
        status = ERROR_FILE_NOT_FOUND;
        return;
      case Predefined::unknown:
        status = ERROR_INVALID_HANDLE;
        return;
    }
    lock_.emplace(*hive_, write);
    if ((status = lock_->error()) != 0) return;
    if (classes) {
      // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes, made again when it was deleted
      // and a call wants to write below it.
      Key* k = hive_->root.get();
      for (std::u16string_view part : {u"SOFTWARE", u"Classes"}) {
        Key* next = find_subkey(k, part);
        if (!next) {
          if (!write) {
            status = ERROR_FILE_NOT_FOUND;
            return;
          }
          next = add_subkey(*hive_, k, part);
        }
        k = next;
      }
      key = k;
      predefined_ = true;
      return;
    }
    auto it = hive_->index.find(id_);
    if (it == hive_->index.end()) {
      status = ERROR_KEY_DELETED;
      return;
    }
    key = it->second;
    predefined_ = predefined(hkey) != Predefined::none;
  }

  DWORD status = 0;
  Key* key = nullptr;

  Hive& hive() { return *hive_; }
  bool on_predefined() const { return predefined_; }
  DWORD commit() { return lock_->commit(); }
  HKEY handle_for(const Key* k) { return new_handle(hive_, k->id); }

 private:
  std::unique_lock<std::mutex> guard_;
  std::shared_ptr<Hive> hive_;
  uint64_t id_ = kRootId;
  bool predefined_ = false;
  std::optional<HiveLock> lock_;
};

// ---------------------------------------------------------------------------------------------
// Names and buffers.

std::u16string_view wview(const WCHAR* s) { return s ? std::u16string_view(s, wlen(s)) : std::u16string_view(); }

// Splits a subkey path into its names. Empty names (a doubled or trailing backslash) are skipped.
DWORD split_path(const WCHAR* sub, std::vector<std::u16string_view>& out) {
  out.clear();
  std::u16string_view p = wview(sub);
  if (p.empty()) return ERROR_SUCCESS;
  if (p[0] == u'\\') return ERROR_BAD_PATHNAME;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(u'\\', start);
    if (end == std::u16string_view::npos) end = p.size();
    std::u16string_view part = p.substr(start, end - start);
    if (!part.empty()) {
      if (part.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
      out.push_back(part);
    }
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

Key* walk(Key* k, const std::vector<std::u16string_view>& parts) {
  for (auto part : parts) {
    k = find_subkey(k, part);
    if (!k) return nullptr;
  }
  return k;
}

std::optional<std::u16string> widen(LPCSTR s) {
  if (!s) return std::nullopt;
  return to_utf16(s);
}

const WCHAR* ptr(const std::optional<std::u16string>& s) { return s ? s->c_str() : nullptr; }

// UTF-16 text held as bytes <-> the same text in the ANSI code page (UTF-8), terminators included.
std::string narrow_bytes(const std::string& bytes) {
  std::u16string w(bytes.size() / 2, u'\0');
  std::memcpy(w.data(), bytes.data(), w.size() * 2);
  return to_utf8(w);
}

std::string widen_bytes(const BYTE* data, DWORD size) {
  std::u16string w = to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

bool is_text(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The value's type and data, with the key named by an optional subkey path.
LSTATUS read_value(HKEY hKey, const WCHAR* sub, const WCHAR* name, DWORD& type, std::string& data) {
  std::vector<std::u16string_view> parts;
  if (DWORD e = split_path(sub, parts)) return static_cast<LSTATUS>(e);
  Call c(hKey, false);
  if (c.status) return static_cast<LSTATUS>(c.status);
  Key* k = walk(c.key, parts);
  if (!k) return ERROR_FILE_NOT_FOUND;
  Value* v = find_value(k, wview(name));
  if (!v) return ERROR_FILE_NOT_FOUND;
  type = v->type;
  data = v->data;
  return ERROR_SUCCESS;
}

// The buffer rules of RegQueryValueEx: no buffer asks for the size, a small one gets
// ERROR_MORE_DATA and the size needed.
LSTATUS deliver(const std::string& data, DWORD type, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpType) *lpType = type;
  DWORD size = static_cast<DWORD>(data.size());
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(lpData, data.data(), size);
  }
  if (lpcbData) *lpcbData = size;
  return ERROR_SUCCESS;
}

// Looks up an environment variable the way Windows does, without regard to case.
const char* env_lookup(const std::string& name) {
  if (const char* v = std::getenv(name.c_str())) return v;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq || static_cast<size_t>(eq - *e) != name.size()) continue;
    if (winplat::equal_nocase_utf8(std::string_view(*e, name.size()), name)) return eq + 1;
  }
  return nullptr;
}

// Replaces each %NAME% by the variable's value; names that are not set stay as they are.
std::u16string expand_environment(std::u16string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == u'%') {
      size_t j = s.find(u'%', i + 1);
      if (j != std::u16string_view::npos && j > i + 1) {
        if (const char* v = env_lookup(to_utf8(s.substr(i + 1, j - i - 1)))) {
          out += to_utf16(v);
          i = j + 1;
          continue;
        }
        out += s.substr(i, j - i);
        i = j;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// Text values as RegGetValue returns them: always terminated (twice for REG_MULTI_SZ).
void terminate_text(std::string& data, DWORD type) {
  if (data.size() % 2) data += '\0';
  auto ends_with_null = [&](size_t count) {
    if (data.size() < count * 2) return false;
    for (size_t i = data.size() - count * 2; i < data.size(); ++i)
      if (data[i]) return false;
    return true;
  };
  if (!ends_with_null(1)) data.append(2, '\0');
  if (type == REG_MULTI_SZ && !ends_with_null(2)) data.append(2, '\0');
}

DWORD type_flag(DWORD type) {
  switch (type) {
    case REG_NONE:
      return RRF_RT_REG_NONE;
    case REG_SZ:
      return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ:
      return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY:
      return RRF_RT_REG_BINARY;
    case REG_DWORD:
      return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ:
      return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD:
      return RRF_RT_REG_QWORD;
    default:
      return 0;
  }
}

LSTATUS delete_key(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string_view> parts;
  if (DWORD e = split_path(lpSubKey, parts)) return static_cast<LSTATUS>(e);
  Call c(hKey, true);
  if (c.status) return static_cast<LSTATUS>(c.status);
  if (parts.empty() && c.on_predefined()) return ERROR_ACCESS_DENIED;
  Key* k = walk(c.key, parts);
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (!k->parent || !k->subkeys.empty()) return ERROR_ACCESS_DENIED;
  remove_key(c.hive(), k);
  return static_cast<LSTATUS>(c.commit());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Keys.

EXTERN_C LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                      PHKEY phkResult) {
  (void)ulOptions;
  (void)samDesired;
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::u16string_view> parts;
  if (DWORD e = split_path(lpSubKey, parts)) return static_cast<LSTATUS>(e);
  Call c(hKey, false);
  if (c.status) return static_cast<LSTATUS>(c.status);
  Key* k = walk(c.key, parts);
  if (!k) return ERROR_FILE_NOT_FOUND;
  HKEY h = c.handle_for(k);
  if (!h) return ERROR_NO_SYSTEM_RESOURCES;
  *phkResult = h;
  return ERROR_SUCCESS;
}

EXTERN_C LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                      PHKEY phkResult) {
  auto sub = widen(lpSubKey);
  return RegOpenKeyExW(hKey, ptr(sub), ulOptions, samDesired, phkResult);
}

EXTERN_C LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegOpenKeyExW(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

EXTERN_C LSTATUS WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  auto sub = widen(lpSubKey);
  return RegOpenKeyW(hKey, ptr(sub), phkResult);
}

EXTERN_C LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                        DWORD dwOptions, REGSAM samDesired,
                                        const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                                        LPDWORD lpdwDisposition) {
  (void)Reserved;
  (void)dwOptions;
  (void)samDesired;
  (void)lpSecurityAttributes;
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::u16string_view cls = wview(lpClass);
  if (cls.size() > kMaxClassName) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string_view> parts;
  if (DWORD e = split_path(lpSubKey, parts)) return static_cast<LSTATUS>(e);

  Call c(hKey, true);
  if (c.status) return static_cast<LSTATUS>(c.status);
  Key* k = c.key;
  size_t i = 0;
  for (; i < parts.size(); ++i) {
    Key* next = find_subkey(k, parts[i]);
    if (!next) break;
    k = next;
  }
  const bool created = i < parts.size();
  if (created) {
    if (depth_of(k) + (parts.size() - i) > kMaxDepth) return ERROR_INVALID_PARAMETER;
    for (; i < parts.size(); ++i) k = add_subkey(c.hive(), k, parts[i]);
    k->cls = std::u16string(cls);
  }
  if (DWORD e = c.commit()) return static_cast<LSTATUS>(e);
  HKEY h = c.handle_for(k);
  if (!h) return ERROR_NO_SYSTEM_RESOURCES;
  *phkResult = h;
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

EXTERN_C LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                        DWORD dwOptions, REGSAM samDesired,
                                        const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                                        LPDWORD lpdwDisposition) {
  auto sub = widen(lpSubKey);
  auto cls = widen(lpClass);
  return RegCreateKeyExW(hKey, ptr(sub), Reserved, cls ? cls->data() : nullptr, dwOptions, samDesired,
                         lpSecurityAttributes, phkResult, lpdwDisposition);
}

EXTERN_C LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                         nullptr);
}

EXTERN_C LSTATUS WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  auto sub = widen(lpSubKey);
  return RegCreateKeyW(hKey, ptr(sub), phkResult);
}

EXTERN_C LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (predefined(hKey) != Predefined::none) return predefined(hKey) == Predefined::unknown ? ERROR_INVALID_HANDLE : 0;
  State& s = state();
  std::shared_ptr<Hive> last;  // released after the state lock
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.keys.find(reinterpret_cast<uintptr_t>(hKey));
  if (it == s.keys.end()) return ERROR_INVALID_HANDLE;
  last = std::move(it->second.hive);
  s.keys.erase(it);
  return ERROR_SUCCESS;
}

EXTERN_C LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  Call c(hKey, false);
  return static_cast<LSTATUS>(c.status);
}

EXTERN_C LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) { return delete_key(hKey, lpSubKey); }

EXTERN_C LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  auto sub = widen(lpSubKey);
  return delete_key(hKey, ptr(sub));
}

EXTERN_C LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved) {
  (void)samDesired;
  (void)Reserved;
  return delete_key(hKey, lpSubKey);
}

EXTERN_C LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  std::vector<std::u16string_view> parts;
  if (DWORD e = split_path(lpSubKey, parts)) return static_cast<LSTATUS>(e);
  Call c(hKey, true);
  if (c.status) return static_cast<LSTATUS>(c.status);
  Key* k = walk(c.key, parts);
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (parts.empty()) {
    // Without a subkey the key itself stays and loses its values and subkeys.
    while (!k->subkeys.empty()) remove_key(c.hive(), k->subkeys.back().get());
    k->values.clear();
    k->written = now_filetime();
    c.hive().dirty = true;
  } else {
    remove_key(c.hive(), k);
  }
  return static_cast<LSTATUS>(c.commit());
}

EXTERN_C LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                      PFILETIME lpftLastWriteTime) {
  (void)lpReserved;
  if (!lpName || !lpcchName || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  Call c(hKey, false);
  if (c.status) return static_cast<LSTATUS>(c.status);
  if (dwIndex >= c.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const Key& s = *c.key->subkeys[dwIndex];
  if (*lpcchName <= s.name.size()) return ERROR_MORE_DATA;
  if (lpClass && *lpcchClass <= s.cls.size()) return ERROR_MORE_DATA;
  *lpcchName = static_cast<DWORD>(winplat::wcopy(lpName, *lpcchName, s.name));
  if (lpClass)
    *lpcchClass = static_cast<DWORD>(winplat::wcopy(lpClass, *lpcchClass, s.cls));
  else if (lpcchClass)
    *lpcchClass = static_cast<DWORD>(s.cls.size());
  if (lpftLastWriteTime) {
    lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(s.written);
    lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(s.written >> 32);
  }
  return ERROR_SUCCESS;
}

EXTERN_C LSTATUS WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

EXTERN_C LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                         LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                         PFILETIME lpftLastWriteTime) {
  (void)lpReserved;
  if (lpClass && !lpcchClass) return ERROR_INVALID_PARAMETER;
  Call c(hKey, false);
  if (c.status) return static_cast<LSTATUS>(c.status);
  const Key& k = *c.key;
  size_t max_sub = 0, max_class = 0, max_name = 0, max_data = 0;
  for (const auto& s : k.subkeys) {
    max_sub = std::max(max_sub, s->name.size());
    max_class = std::max(max_class, s->cls.size());
  }
  for (const Value& v : k.values) {
    max_name = std::max(max_name, v.name.size());
    max_data = std::max(max_data, v.data.size());
  }
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k.subkeys.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(max_sub);
  if (lpcbMaxClassLen) *lpcbMaxClassLen = static_cast<DWORD>(max_class);
  if (lpcValues) *lpcValues = static_cast<DWORD>(k.values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(max_name);
  if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(max_data);
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;  // keys carry no security descriptor here
  if (lpftLastWriteTime) {
    lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(k.written);
    lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(k.written >> 32);
  }
  if (lpClass) {
    if (*lpcchClass <= k.cls.size()) {
      *lpcchClass = static_cast<DWORD>(k.cls.size());
      return ERROR_MORE_DATA;
    }
    *lpcchClass = static_cast<DWORD>(winplat::wcopy(lpClass, *lpcchClass, k.cls));
  } else if (lpcchClass) {
    *lpcchClass = static_cast<DWORD>(k.cls.size());
  }
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Values.

EXTERN_C LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                         LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  DWORD type;
  std::string data;
  if (LSTATUS e = read_value(hKey, nullptr, lpValueName, type, data)) return e;
  return deliver(data, type, lpType, lpData, lpcbData);
}

EXTERN_C LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                         LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  auto name = widen(lpValueName);
  DWORD type;
  std::string data;
  if (LSTATUS e = read_value(hKey, nullptr, ptr(name), type, data)) return e;
  if (is_text(type)) data = narrow_bytes(data);
  return deliver(data, type, lpType, lpData, lpcbData);
}

EXTERN_C LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                       const BYTE* lpData, DWORD cbData) {
  (void)Reserved;
  std::u16string_view name = wview(lpValueName);
  if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  if (!lpData && cbData) return ERROR_NOACCESS;
  if (cbData > kMaxValueData) return ERROR_NO_SYSTEM_RESOURCES;
  Call c(hKey, true);
  if (c.status) return static_cast<LSTATUS>(c.status);
  Value* v = find_value(c.key, name);
  if (!v) {
    c.key->values.push_back(Value{std::u16string(name), 0, {}});
    v = &c.key->values.back();
  }
  v->type = dwType;
  v->data.assign(reinterpret_cast<const char*>(lpData), cbData);
  c.key->written = now_filetime();
  c.hive().dirty = true;
  return static_cast<LSTATUS>(c.commit());
}

EXTERN_C LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                       const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  auto name = widen(lpValueName);
  if (!is_text(dwType) || !lpData) return RegSetValueExW(hKey, ptr(name), Reserved, dwType, lpData, cbData);
  std::string wide = widen_bytes(lpData, cbData);
  if (wide.size() > kMaxValueData) return ERROR_NO_SYSTEM_RESOURCES;
  return RegSetValueExW(hKey, ptr(name), Reserved, dwType, reinterpret_cast<const BYTE*>(wide.data()),
                        static_cast<DWORD>(wide.size()));
}

EXTERN_C LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags,
                                     LPDWORD pdwType, PVOID pvData, LPDWORD pcbData) {
  const DWORD allowed = dwFlags & RRF_RT_ANY;
  if ((pvData && !pcbData) || !allowed) return ERROR_INVALID_PARAMETER;
  // A value that is expanded comes back as REG_SZ, so asking for REG_EXPAND_SZ only makes sense
  // together with RRF_NOEXPAND.
  if (allowed != RRF_RT_ANY && (allowed & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND))
    return ERROR_INVALID_PARAMETER;
  const DWORD capacity = pcbData ? *pcbData : 0;

  DWORD type = REG_NONE;
  std::string data;
  LSTATUS rc = read_value(hkey, lpSubKey, lpValue, type, data);
  if (rc == ERROR_SUCCESS) {
    if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
      std::u16string w(data.size() / 2, u'\0');
      std::memcpy(w.data(), data.data(), w.size() * 2);
      w = expand_environment(w);
      data.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
      type = REG_SZ;
    }
    if (allowed != RRF_RT_ANY) {
      if (!(allowed & type_flag(type))) {
        rc = ERROR_UNSUPPORTED_TYPE;
      } else if (type == REG_BINARY && (allowed & (RRF_RT_REG_DWORD | RRF_RT_REG_QWORD))) {
        // RRF_RT_DWORD and RRF_RT_QWORD take binary data only of the integer's size.
        bool fits = ((allowed & RRF_RT_REG_DWORD) && data.size() == 4) ||
                    ((allowed & RRF_RT_REG_QWORD) && data.size() == 8);
        if (!fits) rc = ERROR_DATATYPE_MISMATCH;
      }
    }
  }
  if (rc == ERROR_SUCCESS) {
    if (is_text(type)) terminate_text(data, type);
    if (data.size() > 0xFFFFFFFFu) rc = ERROR_NO_SYSTEM_RESOURCES;
  }
  if (rc == ERROR_SUCCESS) rc = deliver(data, type, pdwType, static_cast<LPBYTE>(pvData), pcbData);
  if (rc != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData && capacity) std::memset(pvData, 0, capacity);
  return rc;
}

EXTERN_C LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  (void)lpReserved;
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Call c(hKey, false);
  if (c.status) return static_cast<LSTATUS>(c.status);
  if (dwIndex >= c.key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = c.key->values[dwIndex];
  if (*lpcchValueName <= v.name.size()) return ERROR_MORE_DATA;
  *lpcchValueName = static_cast<DWORD>(winplat::wcopy(lpValueName, *lpcchValueName, v.name));
  return deliver(v.data, v.type, lpType, lpData, lpcbData);
}

EXTERN_C LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  Call c(hKey, true);
  if (c.status) return static_cast<LSTATUS>(c.status);
  Value* v = find_value(c.key, wview(lpValueName));
  if (!v) return ERROR_FILE_NOT_FOUND;
  c.key->values.erase(c.key->values.begin() + (v - c.key->values.data()));
  c.key->written = now_filetime();
  c.hive().dirty = true;
  return static_cast<LSTATUS>(c.commit());
}

EXTERN_C LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  auto name = widen(lpValueName);
  return RegDeleteValueW(hKey, ptr(name));
}

// ---------------------------------------------------------------------------------------------

namespace winplat {

std::string registry_hive_file(HKEY key) {
  switch (predefined(key)) {
    case Predefined::local_machine:
      return hive_file(HiveKind::machine);
    case Predefined::current_user:
      return hive_file(HiveKind::user);
    default:
      return {};
  }
}

std::string registry_hive_problem(HKEY key) {
  Predefined p = predefined(key);
  if (p != Predefined::local_machine && p != Predefined::current_user) return "not a hive of its own";
  std::lock_guard<std::mutex> g(state().lock);
  std::shared_ptr<Hive> h = hive_for(p == Predefined::local_machine ? HiveKind::machine : HiveKind::user);
  HiveLock lock(*h, false);
  return lock.error() ? h->problem : std::string();
}

LONG registry_values(HKEY key, std::vector<RegistryValue>* out) {
  out->clear();
  Call c(key, false);
  if (c.status) return static_cast<LONG>(c.status);
  out->reserve(c.key->values.size());
  for (const Value& v : c.key->values) out->push_back(RegistryValue{v.name, v.type, v.data});
  return ERROR_SUCCESS;
}

size_t registry_open_keys() {
  std::lock_guard<std::mutex> g(state().lock);
  return state().keys.size();
}

}  // namespace winplat
