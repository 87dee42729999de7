// The data source's image and its page store.
#include "image.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "dshelpers.h"
#include "twainds.h"

namespace {

// The page stores alive in the process, so that their files go when the module unloads even if
// an image was never freed.
struct LiveStores {
  std::mutex lock;
  std::set<Data_MapFile*> stores;
  ~LiveStores();
};
// The list has gone with the module's statics: a store freed later (an engine destroyed after
// them) has nothing to leave.
bool g_liveGone = false;
LiveStores::~LiveStores() {
  Data_MapFile::CloseAll();
  g_liveGone = true;
}

LiveStores& Live() {
  static LiveStores live;
  return live;
}

DWORD AllocationGranularity() {
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  return si.dwAllocationGranularity ? si.dwAllocationGranularity : 65536;
}

}  // namespace

Data_MapFile::Data_MapFile() {
  if (g_liveGone) return;
  LiveStores& live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  live.stores.insert(this);
}

Data_MapFile::~Data_MapFile() {
  if (!g_liveGone) {
    LiveStores& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.stores.erase(this);
  }
  Close();
}

void Data_MapFile::Close() {
  if (m_hMapping) {
    CloseHandle(m_hMapping);
    m_hMapping = nullptr;
  }
  if (!m_name.empty()) {
    DeleteFileW(m_name.c_str());
    m_name.clear();
  }
  m_size = 0;
}

void Data_MapFile::CloseAll() {
  LiveStores& live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  for (Data_MapFile* store : live.stores) store->Close();
}

int Data_MapFile::MapFile_Create(ULONGLONG size, LPCWSTR name) {
  Close();
  WCHAR path[MAX_PATH] = {};
  if (name && *name) {
    if (lstrlenW(name) >= MAX_PATH) return 1;
    lstrcpynW(path, name, MAX_PATH);
  } else {
    WCHAR folder[256] = {};
    const DWORD n = GetTempPathW(ARRAYSIZE(folder), folder);
    if (n == 0 || n >= ARRAYSIZE(folder) || !GetTempFileNameW(folder, u"Tav", 0, path)) path[0] = 0;
    // The name made the file: it is the store's to delete, whatever fails next.
    if (path[0]) m_name = path;
  }
  TraceW(u"Data_MapFile::MapFile_Create : FileName:(%s)", path);
  HANDLE file = path[0] ? CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)
                        : INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) {
    TraceW(u"Data_MapFile::MapFile_Create: CreateFile error :(%d)", static_cast<int>(GetLastError()));
    Close();
    return 1;
  }
  m_name = path;
  m_size = size;
  m_hMapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                  static_cast<DWORD>(size), nullptr);
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!m_hMapping) {
    // A disk without room for the page fails here (ERROR_DISK_FULL), and the file goes.
    TraceW(u"CreateFileMapping error :(%d)", static_cast<int>(error));
    Close();
    return 1;
  }
  return 0;
}

LPVOID Data_MapFile::GetDataHandle(ULONGLONG offset, SIZE_T length, BYTE** data) {
  // Written so that offset + length cannot wrap past the check.
  if (!m_hMapping || length > m_size || offset > m_size - length) {
    TraceW(u"TWAIN:: GetDataHandle : size error");
    return nullptr;
  }
  const ULONGLONG base = offset - offset % AllocationGranularity();
  LPVOID view = MapViewOfFile(m_hMapping, FILE_MAP_WRITE, static_cast<DWORD>(base >> 32), static_cast<DWORD>(base),
                              static_cast<SIZE_T>(offset + length - base));
  if (!view) {
    TraceW(u"MapViewOfFile error :(%d)", static_cast<int>(GetLastError()));
    return nullptr;
  }
  if (data) *data = static_cast<BYTE*>(view) + (offset - base);
  return view;
}

void Data_MapFile::ReleaseDataHandle(LPVOID view) {
  if (view) UnmapViewOfFile(view);
}

CImage::CImage() { m_pHeader = new BYTE[kHeaderBytes](); }

CImage::~CImage() { FreeImage(); }

void CImage::FreeImage() {
  delete[] m_pHeader;
  m_pHeader = nullptr;
  delete[] m_pPalette;
  m_pPalette = nullptr;
  FreeData();
  FreeDisplay();
}

void CImage::FreeDisplay() {
  if (m_hDisplay) {
    GlobalUnlock(m_hDisplay);
    GlobalFree(m_hDisplay);
    m_hDisplay = nullptr;
    m_pDisplay = nullptr;
  }
}

void CImage::FreeData() {
  if (m_hBits) {
    GlobalUnlock(m_hBits);
    GlobalFree(m_hBits);
    m_hBits = nullptr;
  }
  m_pBits = nullptr;
  m_pReadBits = nullptr;
  ReleaseReadView();
  delete m_pMapFile;
  m_pMapFile = nullptr;
}

void CImage::ReleaseReadView() {
  UnmapRows(m_pReadView);
  m_pReadView = nullptr;
  m_pReadViewData = nullptr;
  m_nReadViewBegin = m_nReadViewEnd = 0;
}

void CImage::AdoptMapFile(Data_MapFile* store) {
  if (store == m_pMapFile) return;
  ReleaseReadView();
  delete m_pMapFile;
  m_pMapFile = store;
  m_nReadPos = 0;
}

int CImage::GetPaletteBytes() const {
  switch (BitsPerPixel()) {
    case 1: return 6;
    case 4: return 48;
    case 8: return 768;
    default: return 0;
  }
}

void CImage::CreatePalette() {
  delete[] m_pPalette;
  m_pPalette = nullptr;
  const int bytes = GetPaletteBytes();
  if (!bytes) return;
  m_pPalette = new (std::nothrow) BYTE[bytes];
  if (!m_pPalette) throw CImageError("Create Pallette: Out of Memory!");
}

int CImage::AllocateBits() {
  const ULONGLONG w = m_nWidth > 0 ? m_nWidth : 0;
  const ULONGLONG h = m_nHeight > 0 ? m_nHeight : 0;
  ULONGLONG need = 0;
  switch (BitsPerPixel()) {
    case 1: need = std::max((w + 7) / 8 * (h + 3), (h + 10) / 8 * w); break;  // room to turn a quarter
    case 4: need = (w * h + 1) / 2; break;
    case 8: need = w * h; break;
    case 16: need = 2 * w * h; break;
    case 24: need = 3 * w * h; break;
    case 48: need = 6 * w * h; break;
    default: return 0;
  }
  if (need == 0 || need > SIZE_MAX) return 0;
  // Photoshop asks for more than the image once it is large: such hosts get 250 MiB of room on top,
  // given up 10 MiB at a time while memory is short, never below what the image needs.
  constexpr ULONGLONG kLarge = 104857600, kPhotoshopExtra = 262144000, kStep = 10485760;
  ULONGLONG request = need;
  if (g_bPhotoshopHost && need > kLarge) request += kPhotoshopExtra;
  HGLOBAL block = nullptr;
  for (;;) {
    if (request <= SIZE_MAX) block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(request));
    if (block || request < need + kStep) break;
    request -= kStep;
  }
  if (!block) return 0;
  m_hBits = block;
  m_pBits = static_cast<BYTE*>(GlobalLock(block));
  if (!m_pBits) {
    GlobalFree(block);
    m_hBits = nullptr;
    throw CImageError("Create New Image: Out of Memory!");
  }
  // Previews start white, so that the rows not yet scanned show white.
  if (m_nXdpi == 75 || m_nXdpi == 150) memset(m_pBits, 255, static_cast<size_t>(need));
  return 1;
}

void CImage::Reset(int samples, int bits, int width, int height, int xdpi, int ydpi) {
  FreeData();
  m_nSamples = static_cast<int16_t>(samples);
  m_nBitsPerSample = static_cast<int16_t>(bits);
  m_nWidth = width;
  m_nHeight = height;
  m_nXdpi = xdpi;
  m_nYdpi = ydpi;
  CreatePalette();
}

int CImage::Create(int samples, int bits, int width, int height, int xdpi, int ydpi) {
  Reset(samples, bits, width, height, xdpi, ydpi);
  return AllocateBits();
}

ULONGLONG CImage::GetMappedRowBytes() const {
  const ULONGLONG w = m_nWidth > 0 ? m_nWidth : 0;
  const ULONGLONG bpp = BitsPerPixel() > 0 ? BitsPerPixel() : 0;
  return (bpp * w + 7) / 8;
}

int CImage::CreateMapped(int samples, int bits, int width, int height, int xdpi, int ydpi) {
  Reset(samples, bits, width, height, xdpi, ydpi);
  const ULONGLONG size = GetMappedRowBytes() * static_cast<ULONGLONG>(height > 0 ? height : 0);
  m_pMapFile = new (std::nothrow) Data_MapFile();
  if (!m_pMapFile) throw CImageError("Create New Image DATA error!");
  if (size == 0 || m_pMapFile->MapFile_Create(size, nullptr) != 0) {
    delete m_pMapFile;
    m_pMapFile = nullptr;
    return 0;
  }
  return 1;
}

LPVOID CImage::MapRows(ULONGLONG offset, SIZE_T length, BYTE** data) {
  if (!m_pMapFile) return nullptr;
  return m_pMapFile->GetDataHandle(offset, length, data);
}

void CImage::UnmapRows(LPVOID view) {
  if (m_pMapFile) m_pMapFile->ReleaseDataHandle(view);
}

void CImage::BeginRead(const SIZE* extent) {
  ReleaseReadView();
  m_nReadPos = 0;
  m_pReadBits = m_pBits;
  const LONG wi = extent ? extent->cx : m_nWidth;
  const LONG hi = extent ? extent->cy : m_nHeight;
  const ULONGLONG w = wi > 0 ? wi : 0;
  const ULONGLONG h = hi > 0 ? hi : 0;
  const ULONGLONG samples = m_nSamples > 0 ? m_nSamples : 0;
  const ULONGLONG bits = m_nBitsPerSample > 0 ? m_nBitsPerSample : 0;
  m_nReadTotal = bits == 1 ? (w + 7) / 8 * h : w * h * samples * bits / 8;
}

int CImage::ReadMapped(BYTE* dest, ULONGLONG count, ULONGLONG* done) {
  const ULONGLONG left = m_nReadTotal > m_nReadPos ? m_nReadTotal - m_nReadPos : 0;
  const ULONGLONG n = std::min(count, left);
  if (done) *done = 0;
  if (n == 0) return 0;
  if (n > SIZE_MAX) return -1;
  if (!m_pReadView || m_nReadPos < m_nReadViewBegin || m_nReadPos > m_nReadViewEnd ||
      n > m_nReadViewEnd - m_nReadPos) {
    ReleaseReadView();
    // A view of at least kViewBytes from the position, within the store; a read past the
    // store's end maps just what it asks for, and fails.
    const ULONGLONG size = m_pMapFile ? m_pMapFile->GetSize() : 0;
    const ULONGLONG inStore = size > m_nReadPos ? size - m_nReadPos : 0;
    const ULONGLONG span = n > inStore ? n : std::min(std::max(n, kViewBytes), inStore);
    if (span > SIZE_MAX) return -1;
    BYTE* data = nullptr;
    LPVOID view = MapRows(m_nReadPos, static_cast<SIZE_T>(span), &data);
    if (!view) return -1;
    m_pReadView = view;
    m_pReadViewData = data;
    m_nReadViewBegin = m_nReadPos;
    m_nReadViewEnd = m_nReadPos + span;
  }
  memcpy(dest, m_pReadViewData + (m_nReadPos - m_nReadViewBegin), static_cast<size_t>(n));
  m_nReadPos += n;
  if (done) *done = n;
  return 0;
}

namespace {

// The display bitmap's bits per pixel: 16-bit grey shows as 8 bits, 48-bit colour as 24.
int DisplayBits(int bitsPerPixel) {
  return bitsPerPixel == 16 ? 8 : (bitsPerPixel == 48 ? 24 : bitsPerPixel);
}

ULONGLONG PaddedRowBytes(LONG width, int bits) { return (static_cast<ULONGLONG>(width) * bits + 31) / 32 * 4; }

}  // namespace

void CImage::BuildDisplayHeader(LONG width, LONG height) {
  memset(m_pHeader, 0, kHeaderBytes);
  BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(m_pHeader);
  const int bpp = BitsPerPixel();
  const int bits = DisplayBits(bpp);
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(bits);
  h->biCompression = BI_RGB;
  if (bpp == 8 || bpp == 24 || bpp == 48) h->biSizeImage = static_cast<DWORD>(height * PaddedRowBytes(width, bits));
  // The pels-per-metre fields carry the dpi values as they are.
  h->biXPelsPerMeter = m_nXdpi;
  h->biYPelsPerMeter = m_nYdpi;
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(m_pHeader + sizeof(BITMAPINFOHEADER));
  if (bpp == 16) {
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  } else if (m_pPalette) {
    for (int i = 0; i < GetPaletteBytes() / 3; ++i)
      table[i] = RGBQUAD{m_pPalette[i * 3 + 2], m_pPalette[i * 3 + 1], m_pPalette[i * 3], 0};
  }
}

void CImage::BuildDisplayData(const RECT& src) {
  const LONG width = src.right - src.left, height = src.bottom - src.top;
  const int bpp = BitsPerPixel();
  const int bits = DisplayBits(bpp);
  const ULONGLONG stride = PaddedRowBytes(width, bits);
  const ULONGLONG bytes = stride * static_cast<ULONGLONG>(height);
  if (bytes > SIZE_MAX) throw CImageError("Out of Memory!");
  m_hDisplay = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
  if (!m_hDisplay) throw CImageError("Out of Memory!");
  m_pDisplay = static_cast<BYTE*>(GlobalLock(m_hDisplay));
  if (!m_pDisplay) {
    GlobalFree(m_hDisplay);
    m_hDisplay = nullptr;
    throw CImageError("Construct Display Data: Out of Memory!");
  }
  // Only the part of src inside the image is copied; the rest stays zero (black).
  const LONG x0 = std::max<LONG>(src.left, 0), x1 = std::min<LONG>(src.right, m_nWidth);
  const LONG y0 = std::max<LONG>(src.top, 0), y1 = std::min<LONG>(src.bottom, m_nHeight);
  const ULONGLONG rowBytes = (static_cast<ULONGLONG>(m_nWidth) * bpp + 7) / 8;
  for (LONG y = y0; y < y1; ++y) {
    const BYTE* in = m_pBits + static_cast<ULONGLONG>(y) * rowBytes;
    // Rows bottom-up: source row y is display row height - 1 - (y - src.top).
    BYTE* out = m_pDisplay + static_cast<ULONGLONG>(height - 1 - (y - src.top)) * stride;
    for (LONG x = x0; x < x1; ++x) {
      const ULONGLONG i = static_cast<ULONGLONG>(x - src.left);  // display column
      switch (bpp) {
        case 1:
          if (in[x / 8] & (0x80 >> (x % 8))) out[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
          break;
        case 4: {
          const BYTE nibble = (x % 2) ? (in[x / 2] & 0x0F) : (in[x / 2] >> 4);
          out[i / 2] |= static_cast<BYTE>((i % 2) ? nibble : nibble << 4);
          break;
        }
        case 8: out[i] = in[x]; break;
        case 16: out[i] = in[x * 2 + 1]; break;  // the more significant byte of the sample
        case 24:  // R, G, B stored; B, G, R shown
          out[i * 3] = in[x * 3 + 2];
          out[i * 3 + 1] = in[x * 3 + 1];
          out[i * 3 + 2] = in[x * 3];
          break;
        case 48:
          out[i * 3] = in[x * 6 + 5];
          out[i * 3 + 1] = in[x * 6 + 3];
          out[i * 3 + 2] = in[x * 6 + 1];
          break;
        default: break;
      }
    }
  }
}

void CImage::Draw(HDC dc, const RECT& dest, const RECT& src, DWORD rop) {
  FreeDisplay();
  const LONG width = src.right - src.left, height = src.bottom - src.top;
  if (!m_pBits || width <= 0 || height <= 0) return;
  switch (BitsPerPixel()) {
    case 1: case 4: case 8: case 16: case 24: case 48: break;
    default: return;
  }
  BuildDisplayHeader(width, height);
  BuildDisplayData(src);
  StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, width, height,
                m_pDisplay, reinterpret_cast<const BITMAPINFO*>(m_pHeader), DIB_RGB_COLORS, rop);
}
