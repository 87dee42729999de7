#include <winplat/handles.h>

#include <handleapi.h>
#include <errhandlingapi.h>
#include <winerror.h>

#include <unordered_map>

namespace winplat {

KernelObject::~KernelObject() = default;

namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 1;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles may be closed during exit
  return *t;
}

}  // namespace

// Handle values are multiples of four starting at 4, as on Windows, so they are never NULL or
// INVALID_HANDLE_VALUE and never look like a pseudo-handle.
HANDLE handle_insert(std::shared_ptr<KernelObject> obj) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (t.objects.size() >= (1u << 24)) return nullptr;
  uintptr_t v;
  do {
    v = t.next++ * 4;
    if (t.next >= (1u << 26)) t.next = 1;
  } while (t.objects.count(v));
  t.objects.emplace(v, std::move(obj));
  return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<KernelObject> handle_get(HANDLE h) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

bool handle_close(HANDLE h) {
  std::shared_ptr<KernelObject> victim;  // destroyed outside the table lock
  Table& t = table();
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) return false;
    victim = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}

size_t handle_count() {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.objects.size();
}

std::mutex& wait_mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::condition_variable_any& wait_cv() {
  static std::condition_variable_any* cv = new std::condition_variable_any;
  return *cv;
}

void wait_notify_all() { wait_cv().notify_all(); }

}  // namespace winplat

using namespace winplat;

EXTERN_C BOOL WINAPI CloseHandle(HANDLE hObject) {
  if (!handle_close(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Pseudo-handles of the current process (-1) and thread (-2).
static bool is_pseudo_process(HANDLE h) { return h == reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

EXTERN_C BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                     HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle, DWORD,
                                     BOOL, DWORD dwOptions) {
  if (!is_pseudo_process(hSourceProcessHandle) || !is_pseudo_process(hTargetProcessHandle)) {
    SetLastError(ERROR_NOT_SUPPORTED);  // handles cross no process boundary here
    return FALSE;
  }
  auto obj = handle_get(hSourceHandle);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HANDLE h = handle_insert(obj);
  if (!h) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return FALSE;
  }
  if (lpTargetHandle) *lpTargetHandle = h;
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) handle_close(hSourceHandle);
  return TRUE;
}
