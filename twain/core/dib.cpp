// The bitmap of a page as the transfers hand it over: a 40-byte header, the colour table and
// the rows bottom-up, padded to 4 bytes, colour in B, G, R; and its BMP file.
#include "dib.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dshelpers.h"

ULONGLONG StoredRowBytes(int width, int colorMode) {
  const ULONGLONG w = width > 0 ? static_cast<ULONGLONG>(width) : 0;
  return colorMode == 0 ? (w + 7) / 8 : colorMode == 1 ? w : 3 * w;
}

bool DibLayoutOf(int width, int length, int colorMode, DibLayout* layout) {
  if (width <= 0 || length <= 0) return false;
  layout->bits = BitsOf(colorMode);
  layout->rowBytes = StoredRowBytes(width, colorMode);
  layout->stride = (layout->rowBytes + 3) / 4 * 4;
  layout->header = colorMode == 0 ? 48 : colorMode == 1 ? 1064 : 40;
  layout->total = layout->stride * static_cast<ULONGLONG>(length) + layout->header;
  return layout->total <= 0xFFFFFFFFull - sizeof(BITMAPFILEHEADER) && layout->total <= SIZE_MAX;
}

namespace {

// A stored row of R, G, B pixels as a DIB row of B, G, R.
inline __attribute__((always_inline)) void SwapPixels(BYTE* __restrict out, const BYTE* __restrict in, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    out[3 * i] = in[3 * i + 2];
    out[3 * i + 1] = in[3 * i + 1];
    out[3 * i + 2] = in[3 * i];
  }
}

// The same loop where the processor has AVX2's byte shuffles, which the compiler turns it into,
// many pixels at a time. (Chosen at run time, not by an indirect function, which the sanitizers'
// start-up does not survive.)
__attribute__((target("avx2"))) void SwapPixelsAvx2(BYTE* __restrict out, const BYTE* __restrict in, size_t pixels) {
  SwapPixels(out, in, pixels);
}

void SwapRedBlue(BYTE* out, const BYTE* in, size_t pixels) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    SwapPixelsAvx2(out, in, pixels);
  else
    SwapPixels(out, in, pixels);
}

}  // namespace

// Header, colour table and bottom-up rows of the page into block, every byte of it written (the
// padding of each row 0), the rows read in runs of at most a view. false when the source fails.
bool FillDib(BYTE* block, int width, int length, const DibLayout& l, int xdpi, int ydpi, bool countColours,
             RowSource& source) {
  std::memset(block, 0, static_cast<size_t>(l.header));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block);
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = width;
  h->biHeight = length;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(l.bits);
  h->biCompression = BI_RGB;
  h->biSizeImage = static_cast<DWORD>(l.stride * static_cast<ULONGLONG>(length));
  h->biXPelsPerMeter = static_cast<LONG>(xdpi * 1000 / 25.4);
  h->biYPelsPerMeter = static_cast<LONG>(ydpi * 1000 / 25.4);
  const DWORD colours = l.bits == 1 ? 2 : l.bits == 8 ? 256 : 0;
  h->biClrUsed = countColours ? colours : 0;
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(block + sizeof(BITMAPINFOHEADER));
  for (DWORD i = 0; i < colours; ++i) {
    const BYTE v = static_cast<BYTE>(l.bits == 1 ? i * 255 : i);
    table[i] = {v, v, v, 0};
  }
  TraceW(u"dwDIBSize :%d", static_cast<int>(l.total));
  BYTE* pixels = block + l.header;
  const size_t rowBytes = static_cast<size_t>(l.rowBytes), padding = static_cast<size_t>(l.stride - l.rowBytes);
  const ULONGLONG rowsPerView = std::max<ULONGLONG>(1, kViewBytes / l.rowBytes);
  for (ULONGLONG top = 0; top < static_cast<ULONGLONG>(length); top += rowsPerView) {
    const ULONGLONG rows = std::min<ULONGLONG>(rowsPerView, static_cast<ULONGLONG>(length) - top);
    const BYTE* data = source.Rows(top, rows);
    if (!data) return false;
    for (ULONGLONG i = 0; i < rows; ++i) {
      BYTE* out = pixels + (static_cast<ULONGLONG>(length) - 1 - (top + i)) * l.stride;
      const BYTE* in = data + i * source.Stride();
      if (l.bits == 24)
        SwapRedBlue(out, in, rowBytes / 3);
      else
        std::memcpy(out, in, rowBytes);
      if (padding) std::memset(out + rowBytes, 0, padding);
    }
  }
  return true;
}

// The block of a bitmap as a BMP file; false when it cannot be written (nothing is left behind).
bool WriteDibFile(HGLOBAL block, const DibLayout& l, LPCWSTR file) {
  BITMAPFILEHEADER head = {};
  head.bfType = 0x4D42;
  head.bfSize = static_cast<DWORD>(l.total + sizeof head);
  head.bfOffBits = static_cast<DWORD>(sizeof head + l.header);
  HANDLE f = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
  DWORD done = 0, done2 = 0;
  bool ok = bytes && WriteFile(f, &head, sizeof head, &done, nullptr) && done == sizeof head &&
            WriteFile(f, bytes, static_cast<DWORD>(l.total), &done2, nullptr) && done2 == l.total;
  if (bytes) GlobalUnlock(block);
  ok = CloseHandle(f) && ok;
  if (!ok) DeleteFileW(file);  // no partial picture is left for the application
  return ok;
}

StoreRows::~StoreRows() { Release(); }

const BYTE* StoreRows::Rows(ULONGLONG top, ULONGLONG count) {
  Release();
  BYTE* data = nullptr;
  view_ = image_.MapRows(top * rowBytes_, static_cast<SIZE_T>(count * rowBytes_), &data);
  return view_ ? data : nullptr;
}

void StoreRows::Release() {
  if (view_) image_.UnmapRows(view_);
  view_ = nullptr;
}

namespace {

// Writes the in-memory pixels to a new file; false (and no file) when it cannot.
bool SpillPixels(const BYTE* bits, ULONGLONG size, const std::u16string& file) {
  HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (ULONGLONG done = 0; ok && done < size;) {
    const DWORD chunk = static_cast<DWORD>(std::min<ULONGLONG>(size - done, 1u << 30));
    DWORD wrote = 0;
    ok = WriteFile(f, bits + done, chunk, &wrote, nullptr) && wrote == chunk;
    done += chunk;
  }
  ok = CloseHandle(f) && ok;
  if (!ok) DeleteFileW(file.c_str());
  return ok;
}

// Reads count bytes at offset of a file.
bool ReadAt(HANDLE f, ULONGLONG offset, ULONGLONG count, BYTE* dest) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(f, at, nullptr, FILE_BEGIN)) return false;
  for (ULONGLONG done = 0; done < count;) {
    const DWORD chunk = static_cast<DWORD>(std::min<ULONGLONG>(count - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(f, dest + done, chunk, &got, nullptr) || got != chunk) return false;
    done += chunk;
  }
  return true;
}

// The in-memory image's rows.
class MemoryRows : public RowSource {
 public:
  MemoryRows(const BYTE* bits, ULONGLONG stride) : bits_(bits), stride_(stride) {}
  const BYTE* Rows(ULONGLONG top, ULONGLONG) override { return bits_ + top * stride_; }
  ULONGLONG Stride() const override { return stride_; }

 private:
  const BYTE* bits_;
  ULONGLONG stride_;
};

// The rows of pixels spilled to a file.
class SpilledRows : public RowSource {
 public:
  SpilledRows(HANDLE file, ULONGLONG stride) : file_(file), stride_(stride) {}
  const BYTE* Rows(ULONGLONG top, ULONGLONG count) override {
    run_.resize(static_cast<size_t>(count * stride_));
    return ReadAt(file_, top * stride_, count * stride_, run_.data()) ? run_.data() : nullptr;
  }
  ULONGLONG Stride() const override { return stride_; }

 private:
  HANDLE file_;
  ULONGLONG stride_;
  std::vector<BYTE> run_;
};

// An open file deleted when it goes.
class TempFile {
 public:
  explicit TempFile(std::u16string name) : name_(std::move(name)) {
    handle_ = CreateFileW(name_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~TempFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    DeleteFileW(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  HANDLE handle() const { return handle_; }

 private:
  std::u16string name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

HGLOBAL MakeImageDIB(CImage& image, int width, int height, int colorMode, int dpi, LPCWSTR file) {
  DibLayout l{};
  if (!image.GetBits() || width > image.GetWidth() || height > image.GetHeight() ||
      image.GetSamplesPerPixel() * image.GetBitsPerSample() != BitsOf(colorMode) ||
      !DibLayoutOf(width, height, colorMode, &l))
    return nullptr;
  // The image's own rows: its width, unpadded.
  const ULONGLONG imageRow = StoredRowBytes(image.GetWidth(), colorMode);
  const ULONGLONG imageBytes = imageRow * static_cast<ULONGLONG>(image.GetHeight());
  // FillDib writes every byte of the block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(l.total));
  std::unique_ptr<TempFile> spill;
  if (!block) {
    // Short of memory: the pixels wait in a file while their memory makes room for the bitmap.
    const std::u16string name = GetTmpDataPath(u"temp.bin");
    if (name.empty() || !SpillPixels(image.GetBits(), imageBytes, name)) return nullptr;
    spill = std::make_unique<TempFile>(name);
    if (spill->handle() == INVALID_HANDLE_VALUE) return nullptr;
    image.FreeData();
    block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(l.total));
  }
  BYTE* bytes = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  bool filled = false;
  if (bytes) {
    MemoryRows memory(image.GetBits(), imageRow);
    SpilledRows spilled(spill ? spill->handle() : INVALID_HANDLE_VALUE, imageRow);
    filled = FillDib(bytes, width, height, l, dpi, dpi, false, spill ? static_cast<RowSource&>(spilled) : memory);
    GlobalUnlock(block);
  }
  if (!filled) {
    if (block) GlobalFree(block);
    // The page goes back where it was: a bitmap that cannot be made costs no pixels.
    try {
      if (spill && image.AllocateBits()) ReadAt(spill->handle(), 0, imageBytes, image.GetBits());
    } catch (const CImageError&) {
    }
    return nullptr;
  }
  if (!file) return block;
  WriteDibFile(block, l, file);
  GlobalFree(block);
  return nullptr;
}

