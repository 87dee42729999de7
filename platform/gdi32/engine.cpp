// The engine services a graphics driver calls: surfaces and bitmaps, palettes, memory, printer
// data and output, the abort check, and the glyph objects' enumeration functions.
//
// The engine's drawing (EngBitBlt and the rest) is engblit.cpp's on raster.cpp's pixels; the
// path, clip, brush and colour-translation objects are engobj.cpp's.
#include "bitmap.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

namespace gdi {
namespace {


// Surfaces locked by EngLockSurface, by the SURFOBJ handed out: the lock keeps the surface alive
// even when the driver deletes it before unlocking.
std::mutex& locks_lock() {
  static std::mutex m;
  return m;
}
// Each value pairs the reference that keeps the surface alive with the number of locks outstanding
// on it. EngLockSurface raises the count, EngUnlockSurface lowers it and drops the entry at zero;
// both touch the map only while holding locks_lock().
std::unordered_map<SURFOBJ*, std::pair<std::shared_ptr<Surface>, int>>& locks() {
  // Allocated once and never freed, so a surface can still be unlocked while the process's static
  // objects are being destroyed.
  static auto* m = new std::unordered_map<SURFOBJ*, std::pair<std::shared_ptr<Surface>, int>>;
  return *m;
}

// Registers the surface and writes the new handle back into its own SURFOBJ. surface_of() depends
// on that field to get from a SURFOBJ back to its owner.
HSURF insert_surface(std::shared_ptr<Surface> s) {
  const uintptr_t h = insert(s);
  if (!h) return nullptr;
  s->so.hsurf = to_handle<HSURF>(h);
  return s->so.hsurf;
}

// Makes a surface without pixel memory: the driver knows it by dhsurf. Zero extents are accepted
// here, while EngCreateBitmap refuses them.
std::shared_ptr<Surface> device_surface(DHSURF dhsurf, SIZEL sizl, ULONG format, USHORT type) {
  if (sizl.cx < 0 || sizl.cy < 0) return nullptr;
  auto s = std::make_shared<Surface>();
  s->so.dhsurf = dhsurf;
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = format;
  s->so.iType = type;
  return s;
}

// Ties a surface to a PDEV. The lookup comes before the first write, so a bad hdev leaves the
// surface as it was.
bool bind(Surface& s, HDEV hdev, FLONG hooks) {
  auto pdev = lookup_as<Pdev>(hdev, Kind::Pdev);
  if (!pdev) return false;
  s.so.hdev = hdev;
  s.so.dhpdev = pdev->dhpdev;
  s.hooks = hooks & HOOK_FLAGS;
  s.associated = true;
  return true;
}

}  // namespace

std::shared_ptr<Surface> surface_of(SURFOBJ* pso) {
  if (!pso) return nullptr;
  auto s = lookup_as<Surface>(pso->hsurf, Kind::Surface);
  // The address must match as well as the handle: a driver's own copy of a SURFOBJ carries a valid
  // hsurf but is not the engine's record, and gets null.
  return s && &s->so == pso ? s : nullptr;
}

}  // namespace gdi

using namespace gdi;

// ---- surfaces -----------------------------------------------------------------------------------

EXTERN_C HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  auto s = device_surface(dhsurf, sizl, iFormatCompat, STYPE_DEVICE);
  return s ? insert_surface(std::move(s)) : nullptr;
}

EXTERN_C HBITMAP APIENTRY EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  auto s = device_surface(dhsurf, sizl, iFormatCompat, STYPE_DEVBITMAP);
  return s ? reinterpret_cast<HBITMAP>(insert_surface(std::move(s))) : nullptr;
}

EXTERN_C HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  const ULONG bpp = bitmap_bits_per_pixel(iFormat);
  if (!bpp || sizl.cx <= 0 || sizl.cy <= 0) return nullptr;
  // The shortest scan line the format allows, and the stride the caller asked for.
  const uint64_t min_stride = (static_cast<uint64_t>(sizl.cx) * bpp + 7) / 8;
  // Widened to 64 bits before negating, because the most negative LONG has no positive counterpart
  // in 32 bits.
  uint64_t stride = lWidth < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(lWidth)) : static_cast<uint64_t>(lWidth);
  if (pvBits) {
    // The caller's memory already has its layout, so a stride too short for a row can only be
    // refused, not enlarged.
    if (stride < min_stride) return nullptr;
  } else if (stride < min_stride) {
    // Only a stride that is too short is replaced; a longer one is kept as given. For 5 pixels at
    // 24 bpp, min_stride is 15 and the stride becomes 16.
    stride = (min_stride + 3) & ~uint64_t{3};  // DWORD-aligned scan lines, as bitmaps have them
  }
  const uint64_t bytes = stride * static_cast<uint64_t>(sizl.cy);
  // The stride has to fit the signed lDelta, which holds it negated for bottom-up bitmaps.
  if (stride > 0x7FFFFFFF || bytes > kMaxBitmapBytes) return nullptr;

  auto s = std::make_shared<Surface>();
  BYTE* bits = static_cast<BYTE*>(pvBits);
  if (!bits) {
    // Filling owned_bits also marks the memory as the engine's, which EngModifySurface tests.
    // Memory passed in pvBits is only pointed to, so it must outlive the surface.
    s->owned_bits.reset(new (std::nothrow) BYTE[bytes]);
    if (!s->owned_bits) return nullptr;
    // Zeroed unless the caller will fill every byte itself.
    if (!(fl & BMF_NOZEROINIT)) std::memset(s->owned_bits.get(), 0, bytes);
    bits = s->owned_bits.get();
  }
  SURFOBJ& so = s->so;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(bytes);
  so.pvBits = bits;
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM));
  // A bottom-up bitmap keeps its first scan line (the top of the picture) at the end.
  if (fl & BMF_TOPDOWN) {
    so.pvScan0 = bits;
    so.lDelta = static_cast<LONG>(stride);
  } else {
    // With a stride of 4 and 3 rows, pvScan0 is bits + 8 and lDelta is -4, so row 2 lands on bits
    // + 0. Code that steps by lDelta from pvScan0 needs no case for the orientation.
    so.pvScan0 = bits + stride * static_cast<uint64_t>(sizl.cy - 1);
    so.lDelta = -static_cast<LONG>(stride);
  }
  return reinterpret_cast<HBITMAP>(insert_surface(std::move(s)));
}

EXTERN_C BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  auto s = lookup_as<Surface>(hsurf, Kind::Surface);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!bind(*s, hdev, flHooks)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

EXTERN_C BOOL APIENTRY EngModifySurface(HSURF hsurf, HDEV hdev, FLONG flHooks, FLONG flSurface, DHSURF dhsurf,
                                        VOID* pvScan0, LONG lDelta, VOID* pvReserved) {
  (void)flSurface;
  if (pvReserved) return FALSE;
  auto s = lookup_as<Surface>(hsurf, Kind::Surface);
  if (!s || !bind(*s, hdev, flHooks)) return FALSE;
  s->so.dhsurf = dhsurf;
  // New bits may be given only for a surface whose bits the engine does not own.
  if (pvScan0 && !s->owned_bits) {
    s->so.pvScan0 = pvScan0;
    s->so.lDelta = lDelta;
  }
  return TRUE;
}

EXTERN_C BOOL APIENTRY EngMarkBandingSurface(HSURF hsurf) { return lookup(hsurf, Kind::Surface) != nullptr; }

// Removes the handle only; a surface still locked lives on through its entry in locks() until the
// last unlock.
EXTERN_C BOOL APIENTRY EngDeleteSurface(HSURF hsurf) { return remove(hsurf, Kind::Surface) != nullptr; }

EXTERN_C SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf) {
  auto s = lookup_as<Surface>(hsurf, Kind::Surface);
  if (!s) return nullptr;
  std::lock_guard<std::mutex> g(locks_lock());
  // The first lock creates the entry with a count of 0, and later locks of the same surface raise
  // it, so every lock needs its own unlock.
  auto& entry = locks()[&s->so];
  entry.first = s;
  ++entry.second;
  return &s->so;
}

EXTERN_C void APIENTRY EngUnlockSurface(SURFOBJ* pso) {
  std::shared_ptr<Surface> last;  // released after the lock, in case this was the last reference
  std::lock_guard<std::mutex> g(locks_lock());
  auto it = locks().find(pso);
  if (it == locks().end()) return;
  if (--it->second.second == 0) {
    // Moved out before the erase, which would otherwise destroy the surface while the mutex is
    // held.
    last = std::move(it->second.first);
    locks().erase(it);
  }
}

// Fills the part of the rectangle that lies on the surface; an empty intersection draws nothing
// and still returns TRUE. iColor is written as a raw pixel value, without colour translation.
EXTERN_C BOOL APIENTRY EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  if (!pso || !prcl || pso->iType != STYPE_BITMAP || !pso->pvScan0) return FALSE;
  const ULONG bpp = bitmap_bits_per_pixel(pso->iBitmapFormat);
  if (!bpp) return FALSE;
  const LONG left = prcl->left < 0 ? 0 : prcl->left;
  const LONG top = prcl->top < 0 ? 0 : prcl->top;
  const LONG right = prcl->right > pso->sizlBitmap.cx ? pso->sizlBitmap.cx : prcl->right;
  const LONG bottom = prcl->bottom > pso->sizlBitmap.cy ? pso->sizlBitmap.cy : prcl->bottom;
  for (LONG y = top; y < bottom; ++y) {
    // Computed in 64 bits; a negative lDelta walks back through memory for bottom-up bitmaps.
    BYTE* line = static_cast<BYTE*>(pso->pvScan0) + static_cast<int64_t>(y) * pso->lDelta;
    for (LONG x = left; x < right; ++x) {
      switch (bpp) {
        case 1: {
          // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
          const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
          line[x >> 3] = (iColor & 1) ? (line[x >> 3] | bit) : (line[x >> 3] & ~bit);
          break;
        }
        case 4: {
          BYTE& b = line[x >> 1];
          // Even pixels take the high nibble and odd ones the low, keeping the neighbour's: x = 5
          // changes the low half of byte 2.
          b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (iColor & 0x0F)) : static_cast<BYTE>((b & 0x0F) | (iColor << 4));
          break;
        }
        case 8: line[x] = static_cast<BYTE>(iColor); break;
        case 16: std::memcpy(line + 2 * static_cast<int64_t>(x), &iColor, 2); break;
        // Copies the low three bytes of iColor, which come first in memory on little-endian
        // Windows. memcpy also copes with pixels at unaligned addresses.
        case 24: std::memcpy(line + 3 * static_cast<int64_t>(x), &iColor, 3); break;
        default: std::memcpy(line + 4 * static_cast<int64_t>(x), &iColor, 4); break;
      }
    }
  }
  return TRUE;
}

// ---- palettes -----------------------------------------------------------------------------------

EXTERN_C HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                            FLONG flGreen, FLONG flBlue) {
  auto p = std::make_shared<EnginePalette>();
  p->mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      // An indexed palette has at most one entry for each value of a 16-bit pixel.
      if (!cColors || cColors > 65536) return nullptr;
      // The entries stay black when the caller passes no colours.
      p->colors.assign(cColors, 0);
      if (pulColors) std::memcpy(p->colors.data(), pulColors, sizeof(ULONG) * cColors);
      break;
    case PAL_BITFIELDS:
      if (!flRed && !flGreen && !flBlue) return nullptr;
      p->red = flRed;
      p->green = flGreen;
      p->blue = flBlue;
      break;
    case PAL_RGB:
    case PAL_BGR:
    case PAL_CMYK:
      break;
    default:
      return nullptr;
  }
  return to_handle<HPALETTE>(insert(std::move(p)));
}

EXTERN_C BOOL APIENTRY EngDeletePalette(HPALETTE hpal) { return remove(hpal, Kind::EnginePalette) != nullptr; }

// ---- printing -----------------------------------------------------------------------------------

EXTERN_C BOOL APIENTRY EngCheckAbort(SURFOBJ* pso) {
  if (!pso) return FALSE;
  auto pdev = lookup_as<Pdev>(pso->hdev, Kind::Pdev);
  // A PDEV without an abort flag counts as not aborted, as does a surface whose hdev finds no
  // PDEV.
  return pdev && pdev->aborted && pdev->aborted->load() ? TRUE : FALSE;
}

EXTERN_C DWORD APIENTRY EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                          DWORD cjSize, LPDWORD pcjNeeded) {
  return GetPrinterDataW(hPrinter, pValueName, pType, pData, cjSize, pcjNeeded);
}

EXTERN_C BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

EXTERN_C LPWSTR APIENTRY EngGetDriverName(HDEV hdev) {
  auto pdev = lookup_as<Pdev>(hdev, Kind::Pdev);
  // Points into the PDEV's own string: the caller must not free it or use it after the PDEV is
  // gone.
  return pdev ? pdev->driver_path.data() : nullptr;
}

EXTERN_C LPWSTR APIENTRY EngGetPrinterDataFileName(HDEV hdev) {
  auto pdev = lookup_as<Pdev>(hdev, Kind::Pdev);
  return pdev ? pdev->data_file.data() : nullptr;
}

// ---- memory and errors --------------------------------------------------------------------------

EXTERN_C PVOID APIENTRY EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag) {
  (void)Tag;
  // A request for 0 bytes allocates one, so null means only that memory ran out.
  const size_t n = MemSize ? MemSize : 1;
  return (Flags & FL_ZERO_MEMORY) ? std::calloc(n, 1) : std::malloc(n);
}

EXTERN_C void APIENTRY EngFreeMem(PVOID Mem) { std::free(Mem); }

EXTERN_C PVOID APIENTRY EngAllocUserMem(SIZE_T cj, ULONG tag) {
  (void)tag;
  // Zeroed on every call, unlike EngAllocMem, which does so only for FL_ZERO_MEMORY.
  return std::calloc(cj ? cj : 1, 1);
}

EXTERN_C void APIENTRY EngFreeUserMem(PVOID pv) { std::free(pv); }

EXTERN_C void APIENTRY EngSetLastError(ULONG iError) { SetLastError(iError); }

EXTERN_C ULONG APIENTRY EngGetLastError(void) { return GetLastError(); }

// ---- engine objects -----------------------------------------------------------------------------

// PATHOBJ, CLIPOBJ, BRUSHOBJ and XLATEOBJ are engobj.cpp's; FONTOBJ and STROBJ textobj.cpp's.
