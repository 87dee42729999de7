#include <winplat/modules.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include "files_internal.h"

#include <debugapi.h>
#include <errhandlingapi.h>
#include <libloaderapi.h>
#include <winerror.h>
#include <winnt.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace winplat {

namespace {

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

enum class Kind { program, builtin, image, datafile };

// What tells one state of a file from another: a view of it is used again only for the same
// file (device and inode) with the same size and times.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};
enum class State { loading, ready, unloading };

// One loaded module. Its address is the HMODULE the Windows functions hand out.
struct Module {
  Kind kind = Kind::image;
  State state = State::ready;
  std::thread::id busy;      // the thread running its DllMain while loading or unloading
  std::u16string win_path;   // the Windows path it was loaded by (not kept for the program)
  std::string host_path;
  void* dl = nullptr;
  link_map* lm = nullptr;
  EntryPoint entry = nullptr;
  bool attached = false;     // DLL_PROCESS_ATTACH succeeded and DETACH is still owed
  bool pinned = false;
  long refs = 1;
  uint64_t ready_order = 0;  // when its load finished: DllMains that loaded others finish later
  const unsigned char* image = nullptr;  // the file, mapped read-only when first asked for
  size_t image_size = 0;
  FileIdentity image_id;
  bool holds_file = false;  // its file counts as mapped (files_internal.h) until it is freed
  fileimpl::FileId file;
};

// A loaded module maps its file: from now until it is freed the file cannot be cut short.
void hold_file(Module* m, dev_t dev, ino_t ino) {
  m->file = fileimpl::FileId{dev, ino};
  m->holds_file = true;
  fileimpl::mapped_file_hold(m->file);
}

// The loader's lock guards the list and the state of every record; it is never held while a
// DllMain runs or while the host's dynamic linker runs constructors, so both may call back into
// the loader.
struct Loader {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<Module*> modules;  // in load order; the program first
  Module program;
  std::u16string program_path;  // set by the host; empty when unset
  uint64_t loads_finished = 0;
};

std::string self_exe() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

Loader& loader() {
  static Loader* l = [] {
    auto* x = new Loader;  // never destroyed: modules may be freed while the process ends
    x->program.kind = Kind::program;
    x->program.pinned = true;
    x->program.host_path = self_exe();
    x->program.dl = ::dlopen(nullptr, RTLD_NOW);
    if (x->program.dl) ::dlinfo(x->program.dl, RTLD_DI_LINKMAP, &x->program.lm);
    x->modules.push_back(&x->program);
    return x;
  }();
  return *l;
}

HMODULE as_handle(Module* m) { return reinterpret_cast<HMODULE>(m); }

// The record behind a handle, if it is one the caller may use now: a ready module, or one whose
// DllMain runs on this very thread.
Module* usable(Loader& l, HMODULE h) {
  auto it = std::find(l.modules.begin(), l.modules.end(), reinterpret_cast<Module*>(h));
  if (it == l.modules.end()) return nullptr;
  Module* m = *it;
  return (m->state == State::ready || m->busy == std::this_thread::get_id()) ? m : nullptr;
}

void remove_record(Loader& l, Module* m) {
  l.modules.erase(std::remove(l.modules.begin(), l.modules.end(), m), l.modules.end());
  l.cv.notify_all();
}

// ---- names and paths -----------------------------------------------------------------------

std::u16string_view file_part(std::u16string_view p) {
  size_t i = p.find_last_of(u"\\/:");
  return i == std::u16string_view::npos ? p : p.substr(i + 1);
}

std::u16string folder_of(const std::u16string& win_path) {
  size_t i = win_path.find_last_of(u"\\/");
  if (i == std::u16string::npos) return {};
  if (i == 2 && win_path[1] == u':') return win_path.substr(0, 3);
  return win_path.substr(0, i);
}

// A name without an extension gets ".dll"; a trailing dot says the name has no extension.
std::u16string with_default_extension(std::u16string_view raw) {
  std::u16string name(raw);
  std::u16string_view f = file_part(name);
  if (!f.empty() && f.back() == u'.') {
    while (!name.empty() && name.back() == u'.') name.pop_back();
    return name;
  }
  if (f.find(u'.') == std::u16string_view::npos) name += u".dll";
  return name;
}

bool has_folder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

std::u16string compute_program_path() {
  const std::string host = self_exe();
  std::u16string w = host.empty() ? std::u16string() : host_to_windows(host);
  if (!w.empty()) return w;
  {
    Loader& l = loader();
    std::lock_guard<std::mutex> g(l.lock);
    if (!l.program_path.empty()) return l.program_path;
  }
  std::string base = host.substr(host.find_last_of('/') + 1);
  if (base.find('.') == std::string::npos) base += ".exe";  // Windows programs carry theirs
  return u"C:\\Windows\\System32\\" + to_utf16(base);
}

// ---- platform modules ----------------------------------------------------------------------

// The system's own DLLs are the platform's modules, found by their Windows names as the known
// DLLs of System32 are, before any folder is searched.
struct Builtin {
  const char16_t* win;
  const char* host;
};
constexpr Builtin kBuiltins[] = {
    {u"kernel32.dll", "libkernel32.so"}, {u"advapi32.dll", "libadvapi32.so"},
    {u"user32.dll", "libuser32.so"},     {u"gdi32.dll", "libgdi32.so"},
    {u"winspool.drv", "libwinspool.so"}, {u"comctl32.dll", "libcomctl32.so"},
    {u"comdlg32.dll", "libcomdlg32.so"}, {u"shell32.dll", "libshell32.so"},
    {u"setupapi.dll", "libsetupapi.so"}, {u"ws2_32.dll", "libws2_32.so"},
    {u"iphlpapi.dll", "libiphlpapi.so"}, {u"oleaut32.dll", "liboleaut32.so"},
    {u"hhctrl.ocx", "libhtmlhelp.so"},    {u"shlwapi.dll", "libshlwapi.so"},
    {u"compstui.dll", "libcompstui.so"},  {u"ole32.dll", "libole32.so"},
    {u"spoolss.dll", "libspoolss.so"},
};

// The record of a platform module by file name; load says whether it may be loaded now or must
// already be in the process.
Module* builtin(std::u16string_view name, bool load) {
  const Builtin* b = nullptr;
  for (const Builtin& c : kBuiltins)
    if (equal_nocase(name, c.win)) b = &c;
  if (!b) return nullptr;
  const std::u16string win = std::u16string(u"C:\\Windows\\System32\\") + b->win;
  Loader& l = loader();
  {
    std::lock_guard<std::mutex> g(l.lock);
    for (Module* m : l.modules)
      if (m->kind == Kind::builtin && m->win_path == win) return m;
  }
  // By its path beside this module first: a bare name is searched along the path of whatever
  // the host takes for the caller, which under an instrumented build is the instrumentation's
  // runtime and finds nothing.
  const int flags = RTLD_NOW | RTLD_LOCAL | (load ? 0 : RTLD_NOLOAD);
  void* dl = nullptr;
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&builtin), &self) && self.dli_fname) {
    std::string dir = self.dli_fname;
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos) dl = ::dlopen((dir.substr(0, slash + 1) + b->host).c_str(), flags);
  }
  if (!dl) dl = ::dlopen(b->host, flags);
  if (!dl) return nullptr;
  std::lock_guard<std::mutex> g(l.lock);
  for (Module* m : l.modules)
    if (m->kind == Kind::builtin && m->win_path == win) {
      ::dlclose(dl);  // another thread was first
      return m;
    }
  auto* m = new Module;
  m->kind = Kind::builtin;
  m->pinned = true;
  m->win_path = win;
  m->dl = dl;
  if (::dlinfo(dl, RTLD_DI_LINKMAP, &m->lm) == 0 && m->lm && m->lm->l_name) m->host_path = m->lm->l_name;
  l.modules.push_back(m);
  return m;
}

// ---- loading -------------------------------------------------------------------------------

// A symbol of the module itself: the host's lookup also searches the objects a module depends
// on, but GetProcAddress finds only what the module exports.
void* own_symbol(Module* m, const char* name) {
  if (!m->dl || !m->lm) return nullptr;
  void* sym = ::dlsym(m->dl, name);
  if (!sym) return nullptr;
  Dl_info info;
  link_map* owner = nullptr;
  if (!::dladdr1(sym, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != m->lm) return nullptr;
  return sym;
}

DWORD open_error(int e) { return e == EACCES ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND; }

// Only ELF objects are executable modules here; anything else is refused before the host's
// linker sees it.
DWORD check_image(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return open_error(errno);
  unsigned char magic[4] = {};
  ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  if (n != 4 || std::memcmp(magic, "\x7f" "ELF", 4) != 0) return ERROR_BAD_EXE_FORMAT;
  return 0;
}

// Views of module files kept after their module was freed, a few of the newest. A library that is
// loaded, read and freed again and again (a language library read at every page) then costs no
// new mapping and, above all, no unmapping: an unmapping makes every processor that runs one of the
// process's threads flush its address translations. A kept view serves only the same file in the
// same state; what is not taken again is unmapped when newer views push it out.
struct KeptView {
  std::string host;
  FileIdentity id;
  const unsigned char* image;
  size_t size;
};

struct KeptViews {
  std::mutex lock;
  std::vector<KeptView> views;  // oldest first
};

constexpr size_t kKeptViews = 4;

KeptViews& kept_views() {
  static KeptViews* k = new KeptViews;  // never destroyed: modules may be freed while the process ends
  return *k;
}

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  id.ctime = st.st_ctim;
  return id;
}

bool take_kept_view(const std::string& host, const FileIdentity& id, const unsigned char** data, size_t* size) {
  KeptViews& k = kept_views();
  std::lock_guard<std::mutex> g(k.lock);
  for (auto it = k.views.begin(); it != k.views.end(); ++it) {
    if (it->host != host || !(it->id == id)) continue;
    *data = it->image;
    *size = it->size;
    k.views.erase(it);
    return true;
  }
  return false;
}

// Hands the view of a freed module to the kept views.
void keep_view(const std::string& host, const FileIdentity& id, const unsigned char* image, size_t size) {
  KeptView dropped{};
  {
    KeptViews& k = kept_views();
    std::lock_guard<std::mutex> g(k.lock);
    k.views.push_back(KeptView{host, id, image, size});
    if (k.views.size() <= kKeptViews) return;
    dropped = k.views.front();
    k.views.erase(k.views.begin());
  }
  ::munmap(const_cast<unsigned char*>(dropped.image), dropped.size);
}

DWORD map_file(const std::string& host, const unsigned char** data, size_t* size, FileIdentity* id) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return open_error(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return ERROR_BAD_EXE_FORMAT;
  }
  *id = identity_of(st);
  if (take_kept_view(host, *id, data, size)) {
    ::close(fd);
    return 0;
  }
  void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  *data = static_cast<const unsigned char*>(p);
  *size = static_cast<size_t>(st.st_size);
  return 0;
}

Module* find_by_host(Loader& l, const std::string& host) {
  for (Module* m : l.modules)
    if (m->kind != Kind::datafile && m->host_path == host) return m;
  return nullptr;
}

// A loaded module whose file name is name (the program's own name included), or null.
Module* find_by_name(Loader& l, std::u16string_view name, const std::u16string& program_name) {
  for (Module* m : l.modules) {
    if (m->kind == Kind::datafile) continue;
    if (m->state != State::ready && m->busy != std::this_thread::get_id()) continue;
    std::u16string_view base = m->kind == Kind::program ? std::u16string_view(program_name) : file_part(m->win_path);
    if (equal_nocase(base, name)) return m;
  }
  return nullptr;
}

DWORD classify_dlerror(const std::string& why) {
  if (why.find("cannot open shared object file") != std::string::npos) return ERROR_MOD_NOT_FOUND;
  if (why.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

HMODULE load_image(const std::u16string& win, const std::string& host, DWORD flags) {
  Loader& l = loader();
  Module* m = nullptr;
  {
    std::unique_lock<std::mutex> lk(l.lock);
    for (;;) {
      Module* found = find_by_host(l, host);
      if (!found) break;
      if (found->state == State::ready) {
        ++found->refs;
        return as_handle(found);
      }
      if (found->busy == std::this_thread::get_id()) {
        if (found->state == State::loading) {  // its own DllMain loads it again
          ++found->refs;
          return as_handle(found);
        }
        SetLastError(ERROR_MOD_NOT_FOUND);  // asked for while its DllMain detaches it
        return nullptr;
      }
      l.cv.wait(lk);  // another thread runs its DllMain; Windows would hold the loader lock
    }
    m = new Module;
    m->state = State::loading;
    m->busy = std::this_thread::get_id();
    m->win_path = win;
    m->host_path = host;
    l.modules.push_back(m);
  }
  auto fail = [&](DWORD error) -> HMODULE {
    {
      std::lock_guard<std::mutex> g(l.lock);
      remove_record(l, m);
    }
    if (m->holds_file) fileimpl::mapped_file_release(m->file);
    if (m->dl) ::dlclose(m->dl);
    delete m;
    SetLastError(error);
    return nullptr;
  };

  if (DWORD e = check_image(host)) return fail(e);
  ::dlerror();
  m->dl = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m->dl) {
    const char* e = ::dlerror();
    std::string why = e ? e : "unknown error";
    OutputDebugStringA(("LoadLibrary: cannot load " + to_utf8(win) + ": " + why + "\n").c_str());
    return fail(classify_dlerror(why));
  }
  ::dlinfo(m->dl, RTLD_DI_LINKMAP, &m->lm);
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) hold_file(m, st.st_dev, st.st_ino);
  m->entry = reinterpret_cast<EntryPoint>(own_symbol(m, "DllMain"));
  if (m->entry && !(flags & DONT_RESOLVE_DLL_REFERENCES)) {
    if (!m->entry(as_handle(m), DLL_PROCESS_ATTACH, nullptr)) {
      // A DLL that refuses to start is told to clean up at once, then unloaded.
      m->entry(as_handle(m), DLL_PROCESS_DETACH, nullptr);
      return fail(ERROR_DLL_INIT_FAILED);
    }
    m->attached = true;
  }
  std::lock_guard<std::mutex> g(l.lock);
  m->state = State::ready;
  m->ready_order = ++l.loads_finished;
  m->busy = std::thread::id();
  l.cv.notify_all();
  return as_handle(m);
}

// A library mapped only to read from (resources): nothing in it runs, GetModuleHandle does not
// find it, and each load is a mapping of its own, unless the file is already loaded as a module.
HMODULE load_data(const std::u16string& win, const std::string& host) {
  Loader& l = loader();
  {
    std::lock_guard<std::mutex> g(l.lock);
    Module* found = find_by_host(l, host);
    if (found && found->state == State::ready) {
      ++found->refs;
      return as_handle(found);
    }
  }
  auto* m = new Module;
  m->kind = Kind::datafile;
  m->win_path = win;
  m->host_path = host;
  if (DWORD e = map_file(host, &m->image, &m->image_size, &m->image_id)) {
    delete m;
    SetLastError(e);
    return nullptr;
  }
  hold_file(m, m->image_id.dev, m->image_id.ino);
  std::lock_guard<std::mutex> g(l.lock);
  l.modules.push_back(m);
  return as_handle(m);
}

// The folders a name without a folder is looked for in, as for a desktop program: the
// program's folder, System32, the Windows folder and the current folder, unless the caller
// names its own set with the LOAD_LIBRARY_SEARCH flags.
std::vector<std::u16string> search_folders(DWORD flags) {
  const std::u16string app = folder_of(compute_program_path());
  const std::u16string sys = u"C:\\Windows\\System32";
  const DWORD kSearch = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                        LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  if (flags & kSearch) {
    std::vector<std::u16string> dirs;
    if (flags & (LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) dirs.push_back(app);
    if (flags & (LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) dirs.push_back(sys);
    return dirs;
  }
  return {app, sys, u"C:\\Windows", current_directory()};
}

HMODULE load(std::u16string_view raw, DWORD flags) {
  const bool as_data =
      flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  const std::u16string name = with_default_extension(raw);
  MappedPath found;
  if (!has_folder(name)) {
    if (!as_data) {
      const std::u16string program_name(file_part(compute_program_path()));
      Loader& l = loader();
      {
        std::lock_guard<std::mutex> g(l.lock);
        if (Module* m = find_by_name(l, name, program_name)) {
          if (m->kind == Kind::image) ++m->refs;
          return as_handle(m);
        }
      }
      if (Module* m = builtin(name, true)) return as_handle(m);
    }
    for (const std::u16string& dir : search_folders(flags)) {
      if (dir.empty()) continue;
      MappedPath c = map_path(dir + u"\\" + name);
      if (!c.error && c.exists && !c.is_dir) {
        found = std::move(c);
        break;
      }
    }
    if (found.host.empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  } else {
    found = map_path(name);
    if (found.error || !found.exists || found.is_dir) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  }
  return as_data ? load_data(found.win, found.host) : load_image(found.win, found.host, flags);
}

struct FreeHooks {
  std::mutex lock;
  std::vector<void (*)(HMODULE)> hooks;
};

FreeHooks& free_hooks() {
  static FreeHooks* f = new FreeHooks;  // never destroyed: modules may be freed while the process ends
  return *f;
}

// The hooks run under the lock, so a module that takes its hook away as it is unloaded (on
// another thread) waits until no call into its code is under way.
void run_free_hooks(HMODULE h) {
  FreeHooks& f = free_hooks();
  std::lock_guard<std::mutex> g(f.lock);
  for (auto hook : f.hooks) hook(h);
}

BOOL free_module(HMODULE h) {
  Loader& l = loader();
  std::unique_lock<std::mutex> lk(l.lock);
  Module* m = nullptr;
  for (;;) {
    auto it = std::find(l.modules.begin(), l.modules.end(), reinterpret_cast<Module*>(h));
    if (it == l.modules.end()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    m = *it;
    if (m->state == State::ready) break;
    if (m->busy == std::this_thread::get_id()) {  // freed from its own DllMain
      if (m->refs > 1) --m->refs;
      return TRUE;
    }
    l.cv.wait(lk);
  }
  if (m->kind == Kind::program || m->kind == Kind::builtin || m->pinned) return TRUE;
  if (m->refs > 1) {
    --m->refs;
    return TRUE;
  }
  m->state = State::unloading;
  m->busy = std::this_thread::get_id();
  lk.unlock();
  if (m->attached && m->entry) m->entry(h, DLL_PROCESS_DETACH, nullptr);
  lk.lock();
  remove_record(l, m);
  lk.unlock();
  if (m->dl) ::dlclose(m->dl);
  if (m->image) keep_view(m->host_path, m->image_id, m->image, m->image_size);
  if (m->holds_file) fileimpl::mapped_file_release(m->file);
  run_free_hooks(h);
  delete m;  // from here on the handle may be handed out again
  return TRUE;
}

// GetModuleHandle: the program, or a loaded module by file name (".dll" when the name has no
// extension) or by path. Platform modules count when they are in the process already.
Module* lookup(LPCWSTR name) {
  Loader& l = loader();
  if (!name) return &l.program;
  const std::u16string n = with_default_extension(std::u16string_view(name, wlen(name)));
  if (has_folder(n)) {
    MappedPath mp = map_path(n);
    if (mp.error || !mp.exists) return nullptr;
    std::lock_guard<std::mutex> g(l.lock);
    Module* m = find_by_host(l, mp.host);
    return (m && (m->state == State::ready || m->busy == std::this_thread::get_id())) ? m : nullptr;
  }
  const std::u16string program_name(file_part(compute_program_path()));
  {
    std::lock_guard<std::mutex> g(l.lock);
    if (Module* m = find_by_name(l, n, program_name)) return m;
  }
  return builtin(n, false);
}

DWORD copy_out(const std::u16string& path, LPWSTR buf, DWORD size) {
  if (!buf && size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (path.size() < size) {
    wcopy(buf, size, path);
    return static_cast<DWORD>(path.size());
  }
  // Too small: as far as it fits, terminated, and the buffer's size returned.
  if (size) wcopy(buf, size, path);
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// The Windows path GetModuleFileName reports, or false for a handle it does not accept.
bool module_path(HMODULE h, std::u16string* out) {
  Loader& l = loader();
  if (!h || reinterpret_cast<Module*>(h) == &l.program) {
    *out = compute_program_path();
    return true;
  }
  std::lock_guard<std::mutex> g(l.lock);
  Module* m = usable(l, h);
  if (!m || m->kind == Kind::datafile) return false;
  *out = m->win_path;
  return true;
}

}  // namespace

void set_program_path(const std::u16string& windows_path) {
  Loader& l = loader();
  std::lock_guard<std::mutex> g(l.lock);
  l.program_path = windows_path;
}

std::u16string program_path() { return compute_program_path(); }

void add_module_free_hook(void (*hook)(HMODULE module)) {
  FreeHooks& f = free_hooks();
  std::lock_guard<std::mutex> g(f.lock);
  f.hooks.push_back(hook);
}

void remove_module_free_hook(void (*hook)(HMODULE module)) {
  FreeHooks& f = free_hooks();
  std::lock_guard<std::mutex> g(f.lock);
  f.hooks.erase(std::remove(f.hooks.begin(), f.hooks.end(), hook), f.hooks.end());
}

std::string module_host_path(HMODULE module) {
  Loader& l = loader();
  std::lock_guard<std::mutex> g(l.lock);
  Module* m = usable(l, module);
  return m ? m->host_path : std::string();
}

bool module_image(HMODULE module, const unsigned char** data, size_t* size) {
  Loader& l = loader();
  std::lock_guard<std::mutex> g(l.lock);
  Module* m = usable(l, module);
  if (!m) return false;
  if (!m->image && map_file(m->host_path, &m->image, &m->image_size, &m->image_id) != 0) return false;
  *data = m->image;
  *size = m->image_size;
  return true;
}

HMODULE module_from_address(const void* address) {
  Dl_info info;
  link_map* owner = nullptr;
  if (!address || !::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || !owner)
    return nullptr;
  Loader& l = loader();
  std::lock_guard<std::mutex> g(l.lock);
  for (Module* m : l.modules)
    if (m->kind != Kind::datafile && usable(l, as_handle(m)) && m->lm == owner) return as_handle(m);
  return nullptr;
}

void detach_all_modules() {
  Loader& l = loader();
  std::vector<Module*> owed;
  {
    std::lock_guard<std::mutex> g(l.lock);
    for (Module* m : l.modules) {
      if (m->state == State::ready && m->attached && m->entry) {
        m->attached = false;
        owed.push_back(m);
      }
    }
  }
  // In the reverse of the order their loads finished, so a DLL that loaded others in its
  // DllMain is told before they are.
  std::sort(owed.begin(), owed.end(), [](Module* a, Module* b) { return a->ready_order > b->ready_order; });
  // A non-NULL lpvReserved tells each DLL that the process is ending.
  for (Module* m : owed) m->entry(as_handle(m), DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
}

}  // namespace winplat

using namespace winplat;

EXTERN_C HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  // LOAD_WITH_ALTERED_SEARCH_PATH and LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR change where a DLL's
  // static imports are found. Those are the ELF object's own dependencies here, which the host's
  // linker resolves, so both flags are accepted and change nothing else.
  if (!lpLibFileName || !*lpLibFileName || hFile || (dwFlags & ~DWORD(0x1FFF))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return load(std::u16string_view(lpLibFileName, wlen(lpLibFileName)), dwFlags);
}

EXTERN_C HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

EXTERN_C HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName) return LoadLibraryExW(nullptr, hFile, dwFlags);
  return LoadLibraryExW(to_utf16(lpLibFileName).c_str(), hFile, dwFlags);
}

EXTERN_C HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }

EXTERN_C BOOL WINAPI FreeLibrary(HMODULE hLibModule) { return free_module(hLibModule); }

EXTERN_C FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  // Exports are found by name only: the objects have no ordinal table.
  if (IS_INTRESOURCE(lpProcName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  Loader& l = loader();
  Module* m;
  {
    std::lock_guard<std::mutex> g(l.lock);
    m = hModule ? usable(l, hModule) : &l.program;
    if (!m || m->kind == Kind::datafile) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  }
  void* sym = own_symbol(m, lpProcName);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

EXTERN_C HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  Module* m = lookup(lpModuleName);
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return as_handle(m);
}

EXTERN_C HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return GetModuleHandleW(nullptr);
  return GetModuleHandleW(to_utf16(lpModuleName).c_str());
}

EXTERN_C BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  const DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (phModule) *phModule = nullptr;
  if (!phModule || (dwFlags & ~known) ||
      ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) ||
      ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) && !lpModuleName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMODULE h = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? module_from_address(lpModuleName)
                                                                 : as_handle(lookup(lpModuleName));
  Loader& l = loader();
  std::lock_guard<std::mutex> g(l.lock);
  Module* m = h ? usable(l, h) : nullptr;
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN)
    m->pinned = true;
  else if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && m->kind == Kind::image)
    ++m->refs;
  *phModule = h;
  return TRUE;
}

EXTERN_C BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
  if (!lpModuleName || (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS))
    return GetModuleHandleExW(dwFlags, reinterpret_cast<LPCWSTR>(lpModuleName), phModule);
  return GetModuleHandleExW(dwFlags, to_utf16(lpModuleName).c_str(), phModule);
}

EXTERN_C DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  if (!module_path(hModule, &path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return copy_out(path, lpFilename, nSize);
}

EXTERN_C DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::u16string path;
  if (!module_path(hModule, &path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!lpFilename && nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string s = to_utf8(path);
  if (s.size() < nSize) {
    std::memcpy(lpFilename, s.data(), s.size());
    lpFilename[s.size()] = 0;
    return static_cast<DWORD>(s.size());
  }
  if (nSize) {
    // Cut before a character that does not fit whole, so the text stays valid UTF-8.
    size_t n = nSize - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    std::memcpy(lpFilename, s.data(), n);
    lpFilename[n] = 0;
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}

// Thread notifications are never sent, so there is nothing to turn off.
EXTERN_C BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  Loader& l = loader();
  std::lock_guard<std::mutex> g(l.lock);
  if (!usable(l, hLibModule)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}
