// The task allocator and the shell's IMalloc over it. Blocks carry their size in front so that
// GetSize and DidAlloc can answer.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHead = 16;  // keeps the caller's block aligned as malloc's is
constexpr uint64_t kMark = 0x6b736154'4d656d43ull;

// Sits directly before the pointer the caller gets. Its 16 bytes must equal kHead, which the
// assertion below checks at build time.
struct Head {
  uint64_t mark;
  uint64_t size;
};
static_assert(sizeof(Head) == kHead);

// pv must be a non-null pointer from CoTaskMemAlloc or CoTaskMemRealloc.
Head* head_of(void* pv) { return reinterpret_cast<Head*>(static_cast<char*>(pv) - kHead); }

// One static instance serves all callers, so the reference counts are constant and Release frees
// nothing.
class ShellMalloc final : public IMalloc {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = this;  // IUnknown and IMalloc are the only interfaces asked of it
    return ppv ? S_OK : E_POINTER;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  void* STDMETHODCALLTYPE Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
  void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
  void STDMETHODCALLTYPE Free(void* pv) override { CoTaskMemFree(pv); }
  SIZE_T STDMETHODCALLTYPE GetSize(void* pv) override { return pv ? head_of(pv)->size : SIZE_T(-1); }
  int STDMETHODCALLTYPE DidAlloc(void* pv) override { return pv && head_of(pv)->mark == kMark ? 1 : 0; }
  void STDMETHODCALLTYPE HeapMinimize() override {}
};

}  // namespace

EXTERN_C LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
  // Keeps kHead + cb from wrapping round to a small allocation.
  if (cb > SIZE_T(-1) / 2) return nullptr;
  // A request for 100 bytes allocates 116 and returns the address 16 bytes in. A request for 0
  // still gives a non-null pointer.
  auto* h = static_cast<Head*>(std::malloc(kHead + cb));
  if (!h) return nullptr;
  h->mark = kMark;
  h->size = cb;
  return reinterpret_cast<char*>(h) + kHead;
}

EXTERN_C LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (cb > SIZE_T(-1) / 2) return nullptr;
  // realloc carries the head along, so the mark needs no rewriting. On failure the old block and
  // its recorded size stay valid.
  auto* h = static_cast<Head*>(std::realloc(head_of(pv), kHead + cb));
  if (!h) return nullptr;
  h->size = cb;
  return reinterpret_cast<char*>(h) + kHead;
}

EXTERN_C void WINAPI CoTaskMemFree(LPVOID pv) {
  if (!pv) return;
  Head* h = head_of(pv);
  h->mark = 0;
  std::free(h);
}

EXTERN_C HRESULT WINAPI SHGetMalloc(IMalloc** ppMalloc) {
  static ShellMalloc shell_malloc;
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = &shell_malloc;
  return S_OK;
}
