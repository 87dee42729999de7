// The object table behind every GDI and engine handle, and the stock objects with the functions
// that describe objects (GetStockObject, GetObjectW, GetObjectType, DeleteObject).
#include "gdi_private.h"

#include <winplat/gdi.h>

#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace gdi {
namespace {

std::mutex& table_lock() {
  static std::mutex m;
  return m;
}
// Never destroyed: handles may be looked up while static objects of the process go away.
std::unordered_map<uintptr_t, std::shared_ptr<Object>>& table() {
  static auto* t = new std::unordered_map<uintptr_t, std::shared_ptr<Object>>;
  return *t;
}
uint64_t g_serial = 0;

// Handles keep the kind in the low byte; the serial above it is never reused while the process
// lives (it wraps only after 2^48 objects), so a stale handle finds nothing rather than another
// object.
constexpr uint64_t kMaxSerial = (uint64_t{1} << 48) - 1;

}  // namespace

uintptr_t insert(std::shared_ptr<Object> obj) {
  std::lock_guard<std::mutex> g(table_lock());
  if (g_serial >= kMaxSerial) return 0;
  const uintptr_t h = static_cast<uintptr_t>((++g_serial << 8) | static_cast<uint8_t>(obj->kind));
  obj->handle = h;
  table().emplace(h, std::move(obj));
  return h;
}

std::shared_ptr<Object> lookup_any(const void* handle) {
  const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  if (!h) return nullptr;
  std::lock_guard<std::mutex> g(table_lock());
  auto it = table().find(h);
  return it == table().end() ? nullptr : it->second;
}

std::shared_ptr<Object> lookup(const void* handle, Kind kind) {
  auto obj = lookup_any(handle);
  return obj && obj->kind == kind ? obj : nullptr;
}

std::shared_ptr<Object> remove(const void* handle, Kind kind) {
  const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  std::lock_guard<std::mutex> g(table_lock());
  auto it = table().find(h);
  if (it == table().end() || it->second->kind != kind || it->second->stock) return nullptr;
  auto obj = std::move(it->second);
  table().erase(it);
  return obj;
}

size_t count(Kind kind) {
  std::lock_guard<std::mutex> g(table_lock());
  size_t n = 0;
  for (const auto& [h, obj] : table())
    if (obj->kind == kind && !obj->stock) ++n;
  return n;
}

}  // namespace gdi

size_t winplat::gdi_object_count() {
  std::lock_guard<std::mutex> g(gdi::table_lock());
  size_t n = 0;
  for (const auto& [h, obj] : gdi::table())
    if (!obj->stock) ++n;
  return n;
}

namespace gdi {
namespace {

// ---- stock objects --------------------------------------------------------------------------

std::shared_ptr<Object> stock_font(const char16_t* face, LONG height, LONG width, LONG weight, BYTE charset,
                                   BYTE pitch_family) {
  auto f = std::make_shared<FontObject>();
  f->lf.lfHeight = height;
  f->lf.lfWidth = width;
  f->lf.lfWeight = weight;
  f->lf.lfCharSet = charset;
  f->lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  f->lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  f->lf.lfQuality = DEFAULT_QUALITY;
  f->lf.lfPitchAndFamily = pitch_family;
  for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) f->lf.lfFaceName[i] = face[i];
  return f;
}

std::shared_ptr<Object> stock_brush(UINT style, COLORREF color, bool dc_brush = false) {
  auto b = std::make_shared<BrushObject>();
  b->lb.lbStyle = style;
  b->lb.lbColor = color;
  b->dc_brush = dc_brush;
  return b;
}

std::shared_ptr<Object> stock_pen(UINT style, COLORREF color, bool dc_pen = false) {
  auto p = std::make_shared<PenObject>();
  p->style = style;
  p->width = 0;
  p->color = color;
  p->brush.lbStyle = BS_SOLID;
  p->brush.lbColor = color;
  p->dc_pen = dc_pen;
  return p;
}

std::shared_ptr<Object> make_stock(int i) {
  switch (i) {
    case WHITE_BRUSH: return stock_brush(BS_SOLID, RGB(255, 255, 255));
    case LTGRAY_BRUSH: return stock_brush(BS_SOLID, RGB(192, 192, 192));
    case GRAY_BRUSH: return stock_brush(BS_SOLID, RGB(128, 128, 128));
    case DKGRAY_BRUSH: return stock_brush(BS_SOLID, RGB(64, 64, 64));
    case BLACK_BRUSH: return stock_brush(BS_SOLID, RGB(0, 0, 0));
    case NULL_BRUSH: return stock_brush(BS_NULL, 0);
    case DC_BRUSH: return stock_brush(BS_SOLID, RGB(255, 255, 255), true);
    case WHITE_PEN: return stock_pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN: return stock_pen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN: return stock_pen(PS_NULL, 0);
    case DC_PEN: return stock_pen(PS_SOLID, RGB(0, 0, 0), true);
    case OEM_FIXED_FONT: return stock_font(u"Terminal", 12, 8, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN);
    case ANSI_FIXED_FONT: return stock_font(u"Courier", 12, 9, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
    case ANSI_VAR_FONT:
      return stock_font(u"MS Sans Serif", 12, 9, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      return stock_font(u"System", 16, 7, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
    case SYSTEM_FIXED_FONT: return stock_font(u"Fixedsys", 15, 8, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
    // 8 points at 96 dots per inch, in the face the documentation names for it.
    case DEFAULT_GUI_FONT: return stock_font(u"Tahoma", -11, 0, FW_NORMAL, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS);
    case DEFAULT_PALETTE: {
      auto p = std::make_shared<PaletteObject>();
      p->entries = 20;  // the static colours of the system palette
      return p;
    }
    default: return nullptr;
  }
}

}  // namespace
}  // namespace gdi

using namespace gdi;

EXTERN_C HGDIOBJ WINAPI GetStockObject(int i) {
  static std::mutex m;
  static uintptr_t handles[STOCK_LAST + 1] = {};
  if (i < 0 || i > STOCK_LAST) return nullptr;
  std::lock_guard<std::mutex> g(m);
  if (!handles[i]) {
    auto obj = make_stock(i);
    if (!obj) return nullptr;
    obj->stock = true;
    handles[i] = insert(std::move(obj));
  }
  return to_handle<HGDIOBJ>(handles[i]);
}

EXTERN_C int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  auto obj = lookup_any(h);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Records built here (pens, bitmaps) are assembled in this buffer.
  std::vector<BYTE> built;
  const void* data = nullptr;
  size_t size = 0;
  switch (obj->kind) {
    case Kind::Font:
      data = &static_cast<FontObject&>(*obj).lf;
      size = sizeof(LOGFONTW);
      break;
    case Kind::Brush:
      data = &static_cast<BrushObject&>(*obj).lb;
      size = sizeof(LOGBRUSH);
      break;
    case Kind::Pen: {
      const auto& pen = static_cast<PenObject&>(*obj);
      if (!pen.ext) {
        LOGPEN lp{};
        lp.lopnStyle = pen.style;
        lp.lopnWidth.x = static_cast<LONG>(pen.width);
        lp.lopnColor = pen.color;
        built.resize(sizeof lp);
        std::memcpy(built.data(), &lp, sizeof lp);
      } else {
        // The style entries follow the fixed part; a pen without them ends after elpNumEntries.
        const size_t n = pen.user_style.size();
        built.assign(offsetof(EXTLOGPEN, elpStyleEntry) + n * sizeof(DWORD), 0);
        EXTLOGPEN head{};
        head.elpPenStyle = pen.style;
        head.elpWidth = pen.width;
        head.elpBrushStyle = pen.brush.lbStyle;
        head.elpColor = pen.brush.lbColor;
        head.elpHatch = pen.brush.lbHatch;
        head.elpNumEntries = static_cast<DWORD>(n);
        std::memcpy(built.data(), &head, offsetof(EXTLOGPEN, elpStyleEntry));
        if (n) std::memcpy(built.data() + offsetof(EXTLOGPEN, elpStyleEntry), pen.user_style.data(), n * sizeof(DWORD));
      }
      data = built.data();
      size = built.size();
      break;
    }
    case Kind::Palette:
      data = &static_cast<PaletteObject&>(*obj).entries;
      size = sizeof(WORD);
      break;
    case Kind::Surface: {
      const auto& surface = static_cast<Surface&>(*obj);
      if (!surface.app_bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
      }
      BITMAP bm{};
      bm.bmWidth = surface.so.sizlBitmap.cx;
      bm.bmHeight = surface.so.sizlBitmap.cy;
      bm.bmBitsPixel = static_cast<WORD>(bitmap_bits_per_pixel(surface.so.iBitmapFormat));
      bm.bmPlanes = 1;
      // Scan lines of a device-dependent bitmap are counted in whole words, a DIB section's in
      // DWORDs; only a DIB section shows where its bits are.
      const int64_t bits = static_cast<int64_t>(bm.bmWidth) * bm.bmBitsPixel;
      bm.bmWidthBytes = static_cast<LONG>(surface.dib_section ? ((bits + 31) / 32) * 4 : ((bits + 15) / 16) * 2);
      if (surface.dib_section) bm.bmBits = surface.so.pvBits;
      // A DIB section answers with a DIBSECTION when the buffer holds one.
      if (surface.dib_section && (!pv || c >= static_cast<int>(sizeof(DIBSECTION)))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih = surface.dib_header;
        std::memcpy(ds.dsBitfields, surface.bitfields, sizeof ds.dsBitfields);
        ds.dshSection = surface.section;
        ds.dsOffset = surface.section_offset;
        built.resize(sizeof ds);
        std::memcpy(built.data(), &ds, sizeof ds);
      } else {
        built.resize(sizeof bm);
        std::memcpy(built.data(), &bm, sizeof bm);
      }
      data = built.data();
      size = built.size();
      break;
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
  if (!pv) return static_cast<int>(size);
  if (c <= 0) return 0;
  const size_t n = static_cast<size_t>(c) < size ? static_cast<size_t>(c) : size;
  std::memcpy(pv, data, n);
  return static_cast<int>(n);
}

EXTERN_C DWORD WINAPI GetObjectType(HGDIOBJ h) {
  auto obj = lookup_any(h);
  if (obj) {
    switch (obj->kind) {
      case Kind::Dc: return static_cast<Dc&>(*obj).memory ? OBJ_MEMDC : OBJ_DC;
      case Kind::Font: return OBJ_FONT;
      case Kind::Brush: return OBJ_BRUSH;
      case Kind::Pen: return static_cast<PenObject&>(*obj).ext ? OBJ_EXTPEN : OBJ_PEN;
      case Kind::Palette: return OBJ_PAL;
      case Kind::Surface: return OBJ_BITMAP;
      case Kind::Region: return OBJ_REGION;
      default: break;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

EXTERN_C BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  auto obj = lookup_any(ho);
  if (!obj) return FALSE;
  // Deleting a stock object is allowed and does nothing.
  if (obj->stock) return TRUE;
  switch (obj->kind) {
    case Kind::Font:
    case Kind::Brush:
    case Kind::Pen:
    case Kind::Palette:
      // Not while a DC has it selected (or keeps it in a saved state): the call fails and the
      // object stays, to be deleted once it is out of every DC.
      if (obj->selections > 0) return FALSE;
      return remove(ho, obj->kind) != nullptr;
    case Kind::Region:  // a region selected as a clip was copied into the DC
      return remove(ho, obj->kind) != nullptr;
    case Kind::Surface:
      // The application's bitmaps, and not while a memory DC has it selected; the engine's
      // surfaces go with EngDeleteSurface.
      if (!static_cast<Surface&>(*obj).app_bitmap || static_cast<Surface&>(*obj).selected) return FALSE;
      return remove(ho, obj->kind) != nullptr;
    default:
      return FALSE;  // DCs go with DeleteDC, engine objects with their Eng* functions
  }
}

namespace winplat {

size_t gdi_dc_count() { return gdi::count(gdi::Kind::Dc); }

size_t engine_object_count() {
  return gdi::count(gdi::Kind::Surface) + gdi::count(gdi::Kind::EnginePalette) + gdi::count(gdi::Kind::Pdev);
}

}  // namespace winplat
