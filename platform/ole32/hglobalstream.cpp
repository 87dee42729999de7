// Streams on global memory blocks: the bytes live in the block, which grows when a write or
// SetSize goes past its end; the stream's size is its own (the block's size when made).
#include <objidl.h>

#include <memoryapi.h>

#include <atomic>
#include <cstring>
#include <new>

namespace {

// Gives a global memory block a position and a logical size, so that it can be read and written as
// an IStream. Read, Write and Seek share one position; Write and SetSize call Grow, which may
// replace the block's handle, while the logical size is kept apart and can be smaller than the
// block. CreateStreamOnHGlobal makes the object with one reference over the caller's block or a
// new empty one, and GetHGlobalFromStream hands out the handle in use at that moment. The last
// Release frees the block only if the stream owns it.
class HGlobalStream final : public IStream {
 public:
  HGlobalStream(HGLOBAL block, bool owns, ULONGLONG size) : block_(block), owns_(owns), size_(size) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream)) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      if (owns_) GlobalFree(block_);
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    // The position can lie past the end after Seek or SetSize, and the unsigned subtraction would
    // then wrap, so that case is tested first. With size 10 and position 8, a request for 5 bytes
    // gives 2.
    const ULONGLONG n = pos_ >= size_ ? 0 : std::min<ULONGLONG>(cb, size_ - pos_);
    if (n) {
      const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block_));
      if (!bytes) return E_OUTOFMEMORY;
      std::memcpy(pv, bytes + pos_, static_cast<size_t>(n));
      GlobalUnlock(block_);
      pos_ += n;
    }
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return S_OK;  // a short read at the end is no failure
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    // Growing comes before GlobalLock because Grow may replace block_, which would leave an
    // earlier pointer stale. With size 10 and position 8, writing 5 bytes needs 13, and both
    // position and size end at 13.
    if (pos_ + cb > size_ && !Grow(pos_ + cb)) return STG_E_MEDIUMFULL;
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block_));
    if (!bytes) return E_OUTOFMEMORY;
    std::memcpy(bytes + pos_, pv, cb);
    GlobalUnlock(block_);
    pos_ += cb;
    if (pos_ > size_) size_ = pos_;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(size_); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // A pointer before the start is refused; one past the end is allowed (a write there grows).
    if (move.QuadPart < 0 && -move.QuadPart > base) return STG_E_INVALIDFUNCTION;
    // From a base of 10, a move of -4 gives 6 and -10 gives 0; -11 has already been refused.
    pos_ = static_cast<ULONGLONG>(base + move.QuadPart);
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override {
    if (newSize.QuadPart > size_ && !Grow(newSize.QuadPart)) return STG_E_MEDIUMFULL;
    // Shrinking lowers only this number: the block keeps its memory and pos_ stays, so a Read from
    // beyond the new end returns zero bytes.
    size_ = newSize.QuadPart;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }  // nothing is buffered
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flag) override {
    if (!st) return STG_E_INVALIDPOINTER;
    if (flag > STATFLAG_NOOPEN) return STG_E_INVALIDFLAG;
    std::memset(st, 0, sizeof *st);  // a stream on memory has no name
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = size_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  // The handle is lent, not given: ownership stays as it was, and a later write that grows the
  // block may replace it.
  HGLOBAL block() const { return block_; }

 private:
  bool Grow(ULONGLONG bytes) {
    // Only the block's capacity is handled here; callers update size_ themselves. Growing again
    // after a shrink often needs no reallocation.
    if (bytes > GlobalSize(block_)) {
      if (bytes > SIZE_MAX) return false;
      HGLOBAL grown = GlobalReAlloc(block_, static_cast<SIZE_T>(bytes), GMEM_MOVEABLE);
      // A failed reallocation leaves the old block valid, so block_ keeps its handle and the
      // stream stays usable.
      if (!grown) return false;
      block_ = grown;
    }
    return true;
  }

  std::atomic<ULONG> refs_{1};
  HGLOBAL block_;
  bool owns_;
  ULONGLONG size_;
  ULONGLONG pos_ = 0;
};

}  // namespace

EXTERN_C __declspec_dllexport HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease,
                                                                   LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  HGLOBAL block = hGlobal;
  if (!block) {
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, 0);
    if (!block) return E_OUTOFMEMORY;
  }
  auto* stream = new (std::nothrow) HGlobalStream(block, fDeleteOnRelease != FALSE, GlobalSize(block));
  if (!stream) {
    // Only a block allocated here is freed; the caller's own block stays the caller's when
    // creation fails, whatever fDeleteOnRelease says.
    if (!hGlobal) GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  *ppstm = stream;
  return S_OK;
}

EXTERN_C __declspec_dllexport HRESULT WINAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  // The cast gives null both for a null pointer and for a stream of another class, so either ends
  // in E_INVALIDARG.
  auto* stream = dynamic_cast<HGlobalStream*>(pstm);
  if (!stream) return E_INVALIDARG;
  *phglobal = stream->block();
  return S_OK;
}
