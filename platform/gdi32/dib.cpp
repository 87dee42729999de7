// Device-independent bitmaps: DIB sections, compatible bitmaps, the conversions between a
// bitmap and a DIB (GetDIBits, SetDIBits, GetBitmapBits, SetBitmapBits), memory DCs with the
// bitmap selected into them, single pixels, and the logical palettes 8-bit DIBs need.
#include "bitmap.h"
#include "dib.h"
#include "draw.h"

#include <winplat/gdi.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace gdi {

namespace {

// The 16 colours of a 4-bit device bitmap, and a 256-colour table for 8 bits: the 16, then a
// 6 x 6 x 6 colour cube, then greys.
std::vector<ULONG> vga16() {
  // The entries are COLORREFs, with red in the low byte: 0x0000FF is pure red and 0xFF0000 pure
  // blue.
  static const ULONG k[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                              0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  return std::vector<ULONG>(k, k + 16);
}

std::vector<ULONG> default256() {
  std::vector<ULONG> t = vga16();
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) t.push_back(RGB(r * 51, g * 51, b * 51));
  // The 16 fixed colours and the 216 of the cube make 232 entries, so 24 greys remain. Entry 232
  // gets 0 * 255 / 23 = 0 and entry 255 gets 23 * 255 / 23 = 255: the ramp runs from black to
  // white.
  while (t.size() < 256) {
    const ULONG v = static_cast<ULONG>((t.size() - 232) * 255 / 23);
    t.push_back(RGB(v, v, v));
  }
  return t;
}

}  // namespace

std::vector<ULONG> default_colors(UINT bpp) {
  // Depths without a colour table get an empty list, so a caller can't index the result without
  // knowing the depth.
  switch (bpp) {
    case 1: return {0x000000, 0xFFFFFF};
    case 4: return vga16();
    case 8: return default256();
    default: return {};
  }
}

// ---- DIB headers ----------------------------------------------------------------------------------

bool parse_dib(const BITMAPINFO* bmi, uint64_t avail, UINT usage, const Dc* dc, DibFormat* out, DWORD* error) {
  *error = ERROR_INVALID_PARAMETER;
  // The error was set before this test, so each plain return of false below reports
  // ERROR_INVALID_PARAMETER; the size limit is the one case that replaces it.
  if (!bmi || avail < sizeof(DWORD)) return false;
  DWORD size;
  std::memcpy(&size, bmi, sizeof size);
  const BYTE* base = reinterpret_cast<const BYTE*>(bmi);
  DibFormat f;
  // The first DWORD of the header tells its kind. The core header has 16-bit unsigned dimensions,
  // so its height can't be negative and top_down keeps its default of false.
  if (size == sizeof(BITMAPCOREHEADER)) {
    if (avail < size) return false;
    BITMAPCOREHEADER core;
    std::memcpy(&core, bmi, sizeof core);
    f.width = core.bcWidth;
    f.height = core.bcHeight;
    f.planes = core.bcPlanes;
    f.bpp = core.bcBitCount;
    f.compression = BI_RGB;
    f.core = true;
  } else {
    // Later header versions begin with the fields of BITMAPINFOHEADER, so copying that much serves
    // all of them; size still says where the data after the header starts.
    if (size < sizeof(BITMAPINFOHEADER) || size > 1024 || avail < size) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, bmi, sizeof h);
    f.width = h.biWidth;
    // The height is negated below to make it positive, and INT32_MIN has no positive counterpart
    // in 32 bits.
    if (h.biHeight == INT32_MIN) return false;
    f.top_down = h.biHeight < 0;
    f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    f.planes = h.biPlanes;
    f.bpp = h.biBitCount;
    f.compression = h.biCompression;
    f.clr_used = h.biClrUsed;
    f.size_image = h.biSizeImage;
  }
  if (f.planes != 1 || f.width <= 0 || f.height <= 0 || !format_of_bits(f.bpp)) return false;
  if (f.compression != BI_RGB && !(f.compression == BI_BITFIELDS && (f.bpp == 16 || f.bpp == 32))) return false;
  f.header_bytes = size;
  // Rounds the bits of a row up to whole DWORDs: 10 pixels of 24 bits are 240 bits, (240 + 31) /
  // 32 = 8 DWORDs, 32 bytes. In 64 bits neither this nor the product with the height can wrap,
  // even at the largest width, height and depth, so the comparison with the limit holds.
  f.stride = ((static_cast<uint64_t>(f.width) * f.bpp + 31) / 32) * 4;
  f.bytes = f.stride * static_cast<uint64_t>(f.height);
  if (f.bytes > kMaxBitmapBytes) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  // The offset of the first byte not read yet. It moves past separate masks, then past the colour
  // table, and its distance from size becomes table_bytes.
  uint64_t at = size;
  if (f.compression == BI_BITFIELDS) {
    // The masks are in a header of 52 bytes or more, else the three DWORDs after it.
    const uint64_t mask_at = size >= 52 ? 40 : size;
    if (mask_at + 12 > avail) return false;
    std::memcpy(f.masks, base + mask_at, 12);
    // Masks inside the header are already counted in size. After a 40-byte header they take bytes
    // 40 to 51, and at moves to 52.
    if (size < 52) at += 12;
    // One or two empty masks are accepted, but with all three empty a pixel would have no colour
    // at all.
    if (!f.masks[0] && !f.masks[1] && !f.masks[2]) return false;
    f.palette = winplat::PaletteFormat::bitfields(f.masks[0], f.masks[1], f.masks[2]);
  } else if (f.bpp == 16) {
    // A 16-bit DIB without masks has five bits for each colour. The masks are stored as well as
    // the palette because CreateDIBSection copies them into the bitmap.
    f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
    f.palette = winplat::PaletteFormat::bitfields(f.masks[0], f.masks[1], f.masks[2]);
  } else if (f.bpp >= 24) {
    f.palette = winplat::PaletteFormat::bgr();
  }
  if (f.bpp <= 8) {
    // A count of 0 stands for the full table, 256 entries at 8 bits, and a count above that is
    // refused. A shorter table is kept at its length. An entry is a 2-byte palette index, a 3-byte
    // RGBTRIPLE after a core header, or a 4-byte RGBQUAD.
    const uint64_t max = uint64_t{1} << f.bpp;
    if (f.clr_used > max) return false;
    f.colors = f.clr_used ? f.clr_used : max;
    const uint64_t entry = usage == DIB_PAL_COLORS ? 2 : (f.core ? 3 : 4);
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
    if (at + f.colors * entry > avail) return false;
    std::vector<ULONG> table;
    for (uint64_t i = 0; i < f.colors; ++i) {
      const BYTE* e = base + at + i * entry;
      if (usage == DIB_PAL_COLORS) {
        WORD index;
        std::memcpy(&index, e, 2);
        COLORREF c = 0;
        // The index goes to the palette selected into the DC. With no DC, no palette or an index
        // past its end, the default 256 colours serve, wrapped around: index 260 takes entry 4.
        if (dc && dc->palette && index < dc->palette->colors.size()) {
          const PALETTEENTRY& p = dc->palette->colors[index];
          c = RGB(p.peRed, p.peGreen, p.peBlue);
        } else {
          const std::vector<ULONG> d = default256();
          c = d[index % 256];
        }
        table.push_back(c);
      } else {
        // Table entries are stored blue, green, red, the reverse of a COLORREF's bytes.
        table.push_back(RGB(e[2], e[1], e[0]));
      }
    }
    f.palette = winplat::PaletteFormat::indexed(std::move(table));
    at += f.colors * entry;
  }
  f.table_bytes = at - size;
  *out = std::move(f);
  *error = 0;
  return true;
}

// Copies nothing: the surface points into the caller's memory, which must outlive it and hold rows
// * stride bytes. bits must already address the first scan line of the range; both callers here
// pass 0 for first_row. The const is cast away because SURFOBJ has no read-only form, so a surface
// made from const bits may serve only as a source.
SURFOBJ wrap_dib(const DibFormat& f, const void* bits, LONG first_row, LONG rows) {
  // Scan lines of a bottom-up DIB count from the bottom: the surface's row 0 is the top of the
  // rows given.
  SURFOBJ so{};
  so.iType = STYPE_BITMAP;
  so.iBitmapFormat = format_of_bits(f.bpp);
  so.sizlBitmap = SIZEL{f.width, rows};
  BYTE* b = static_cast<BYTE*>(const_cast<void*>(bits));
  (void)first_row;
  if (f.top_down) {
    so.pvScan0 = b;
    so.lDelta = static_cast<LONG>(f.stride);
  } else {
    // The last scan line in memory is the top row, and the negative lDelta walks back from it.
    // With 3 rows of 32 bytes, row 0 is at byte 64, row 1 at 32 and row 2 at 0.
    so.pvScan0 = rows > 0 ? b + f.stride * static_cast<uint64_t>(rows - 1) : b;
    so.lDelta = -static_cast<LONG>(f.stride);
  }
  so.pvBits = b;
  so.cjBits = static_cast<ULONG>(std::min<uint64_t>(f.stride * static_cast<uint64_t>(rows), 0xFFFFFFFF));
  return so;
}

// ---- bitmaps --------------------------------------------------------------------------------------

namespace {

// Lets the functions that create bitmaps set the error and return null in one statement.
HBITMAP failed(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// A bitmap of the application's in a format: zeroed bits, DWORD-aligned rows.
std::shared_ptr<Surface> new_app_bitmap(LONG cx, LONG cy, UINT bpp, bool top_down, DWORD* error) {
  *error = ERROR_INVALID_PARAMETER;
  const ULONG format = format_of_bits(bpp);
  if (!format || cx <= 0 || cy <= 0) return nullptr;
  // The size is worked out in 64 bits and held against the limit before the engine is asked to
  // allocate anything. The error value means something only when null is returned: success does
  // not clear it.
  const uint64_t bytes = ((static_cast<uint64_t>(cx) * bpp + 31) / 32) * 4 * static_cast<uint64_t>(cy);
  if (bytes > kMaxBitmapBytes) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  HBITMAP h = EngCreateBitmap(SIZEL{cx, cy}, 0, format, top_down ? BMF_TOPDOWN : 0, nullptr);
  auto s = h ? lookup_as<Surface>(h, Kind::Surface) : nullptr;
  if (!s) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  // This mark separates the application's bitmaps from the engine's other surfaces: app_bitmap()
  // and select_bitmap() refuse a surface without it.
  s->app_bitmap = true;
  return s;
}

// One 1 x 1 monochrome bitmap is shared by the memory DCs and made at first use under the lock. If
// making it fails, s stays null and the next call tries again. The stock mark exempts it from the
// selected count, so many DCs can hold it at once.
std::shared_ptr<Surface> stock_bitmap() {
  static std::mutex m;
  static std::shared_ptr<Surface> s;
  std::lock_guard<std::mutex> g(m);
  if (!s) {
    DWORD error;
    s = new_app_bitmap(1, 1, 1, true, &error);
    if (s) s->stock = true;
  }
  return s;
}

// Copies pixels between two engine surfaces of the same size through a translation.
void convert(SURFOBJ& to, const SURFOBJ& from, const Translator& t, LONG to_y, LONG from_y, LONG rows) {
  const ULONG tb = bitmap_bits_per_pixel(to.iBitmapFormat), fb = bitmap_bits_per_pixel(from.iBitmapFormat);
  // Columns beyond the narrower surface are neither read nor written. Rows are not checked here:
  // the callers must pass ranges that lie within both surfaces, which is what h_avail and the sign
  // tests in GetDIBits and SetDIBits see to.
  const LONG w = std::min(to.sizlBitmap.cx, from.sizlBitmap.cx);
  std::vector<ULONG> row(static_cast<size_t>(std::max<LONG>(w, 1)));
  for (LONG y = 0; y < rows; ++y) {
    read_row(from, fb, 0, from_y + y, w, row.data());
    t.apply(row.data(), row.size());
    if (tb < 32)
      for (auto& v : row) v &= value_mask(tb);
    write_row(to, tb, 0, to_y + y, w, row.data());
  }
}

}  // namespace

// A handle to a surface without the application's mark gets the same error as one that names
// nothing.
std::shared_ptr<Surface> app_bitmap(HBITMAP h) {
  auto s = lookup_as<Surface>(h, Kind::Surface);
  if (s && s->app_bitmap) return s;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// ---- memory DCs -----------------------------------------------------------------------------------

HGDIOBJ select_bitmap(Dc& dc, const std::shared_ptr<Surface>& s) {
  // A screen DC has the memory flag too, so it must be refused by name; it keeps the pixel
  // new_screen_dc gave it.
  if (!dc.memory || dc.screen || !s->app_bitmap) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Selecting the current bitmap again succeeds. This has to come before the next test, which
  // would find the bitmap already selected, by this very DC.
  if (s == dc.surface) return to_handle<HGDIOBJ>(s->handle);
  // A bitmap is selected into one memory DC at a time.
  if (!s->stock && s->selected) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The old surface is held here so that its count can be lowered and its handle returned after
  // dc.surface has changed. Stock bitmaps are left out of the counting on both sides.
  auto old = dc.surface;
  if (!s->stock) ++s->selected;
  if (old && !old->stock) --old->selected;
  dc.surface = s;
  // A mirrored DC mirrors through the bitmap it draws on.
  if (dc.attr.layout & LAYOUT_RTL) dc.attr.mirror_width = s->so.sizlBitmap.cx;
  return old ? to_handle<HGDIOBJ>(old->handle) : nullptr;
}

// Gives the count back so that another DC can select the bitmap. The reset makes a second call do
// nothing; without it the count would fall twice.
void release_memory_dc(Dc& dc) {
  if (dc.surface && !dc.surface->stock) --dc.surface->selected;
  dc.surface.reset();
}

namespace {

// What a DC of a screen-like surface answers: its size and depth, 96 dots per inch.
int display_caps(int index, LONG width, LONG height, int bpp) {
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return width;
    case VERTRES: return height;
    // Pixels to millimetres at 96 dots per inch, in tenths and rounded: 1024 * 254 + 480 = 260576,
    // divided by 960 gives 271. The 64-bit product can't overflow.
    case HORZSIZE: return static_cast<int>((int64_t{width} * 254 + 480) / 960);
    case VERTSIZE: return static_cast<int>((int64_t{height} * 254 + 480) / 960);
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    // Up to 8 bits the answer is the number of colours, 256 at 8 bits; deeper surfaces answer -1,
    // as GetDeviceCaps does.
    case NUMCOLORS: return bpp > 8 ? -1 : 1 << bpp;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of the 36 x 36 pixel above: the root of 2592 is about 50.9.
    case ASPECTXY: return 51;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA | SB_GRAD_RECT | SB_GRAD_TRI;
    default: return 0;
  }
}

}  // namespace

int memory_dc_caps(const Dc& dc, int index) {
  // The screen must be answered first: its DC holds a 1 x 1 surface, and the code below would
  // report a screen of one pixel. For other DCs a surface must be selected, since it is read
  // without a test.
  if (dc.screen) return screen_caps(index);
  // A memory DC describes the screen it would be compatible with.
  const SURFOBJ& so = dc.surface->so;
  return display_caps(index, so.sizlBitmap.cx, so.sizlBitmap.cy, static_cast<int>(bitmap_bits_per_pixel(so.iBitmapFormat)));
}

}  // namespace gdi

using namespace gdi;

EXTERN_C HDC WINAPI CreateCompatibleDC(HDC hdc) {
  // The given DC is only checked, and nothing of it is copied. The new DC starts with the stock
  // bitmap, so CreateCompatibleBitmap on it gives a monochrome bitmap until another one is
  // selected.
  if (hdc && !lookup(hdc, Kind::Dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto dc = std::make_shared<Dc>();
  dc->memory = true;
  // The drawing functions refuse a DC that is not in the Page state. A memory DC has no page to
  // start, so it is put there at once.
  dc->state = Dc::State::Page;
  init_dc_state(*dc);
  dc->surface = stock_bitmap();
  if (!dc->surface) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uintptr_t h = insert(dc);
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return to_handle<HDC>(h);
}

// ---- the screen ------------------------------------------------------------------------------

namespace {

// Atomic because the reader may be set on one thread while another reads a pixel; null until one
// is set.
std::atomic<winplat::ScreenPixelReader> g_screen_reader{nullptr};

}  // namespace

HDC gdi::new_screen_dc() {
  DWORD error;
  auto pixel = new_app_bitmap(1, 1, 32, true, &error);
  if (!pixel) {
    SetLastError(error);
    return nullptr;
  }
  // The pixel belongs to this DC alone: no handle names it, so it goes with the DC.
  remove(pixel->so.hsurf, Kind::Surface);
  auto dc = std::make_shared<Dc>();
  dc->memory = true;
  dc->screen = true;
  dc->state = Dc::State::Page;
  init_dc_state(*dc);
  // Counted by hand because select_bitmap refuses screen DCs; release_memory_dc takes the count
  // back.
  ++pixel->selected;
  dc->surface = pixel;
  const uintptr_t h = insert(dc);
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return to_handle<HDC>(h);
}

int gdi::screen_caps(int index) {
  switch (index) {
    case VREFRESH: return 60;
    case DESKTOPHORZRES: return winplat::kScreenWidth;
    case DESKTOPVERTRES: return winplat::kScreenHeight;
    default: return display_caps(index, winplat::kScreenWidth, winplat::kScreenHeight, 32);
  }
}

void winplat::set_screen_pixel_reader(ScreenPixelReader reader) { g_screen_reader.store(reader); }

COLORREF winplat::screen_pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return CLR_INVALID;
  // Loaded once, so the pointer tested is the one called even if another is set in between.
  // Without a reader, points on the screen answer CLR_INVALID like those outside it.
  const ScreenPixelReader reader = g_screen_reader.load();
  return reader ? reader(x, y) : CLR_INVALID;
}

EXTERN_C HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  auto dc = draw_dc(hdc);
  if (!dc) return nullptr;
  if (cx < 0 || cy < 0) return failed(ERROR_INVALID_PARAMETER);
  std::shared_ptr<const winplat::PaletteFormat> palette;
  UINT bpp = 32;
  {
    // The lock covers only the reading of the selected surface. The shared pointer keeps its
    // palette alive once the lock is gone, and the allocation happens outside it. A DC that is not
    // a memory DC leaves the depth at 32 and no palette.
    std::lock_guard<std::recursive_mutex> g(dc->lock);
    if (dc->memory && dc->surface) {
      bpp = bitmap_bits_per_pixel(dc->surface->so.iBitmapFormat);
      palette = dc->surface->palette;
    }
  }
  // An empty bitmap is the one-pixel monochrome bitmap.
  if (!cx || !cy) {
    cx = cy = 1;
    bpp = 1;
    // The palette belongs to the DC's depth and would not fit a bitmap that is now monochrome.
    palette.reset();
  }
  DWORD error;
  auto s = new_app_bitmap(cx, cy, bpp, true, &error);
  if (!s) return failed(error);
  if (palette) s->palette = std::make_shared<winplat::PaletteFormat>(*palette);
  return reinterpret_cast<HBITMAP>(s->so.hsurf);
}

EXTERN_C HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, VOID** ppvBits, HANDLE hSection,
                                         DWORD offset) {
  // Cleared first, so the caller finds null after any of the failures below.
  if (ppvBits) *ppvBits = nullptr;
  std::shared_ptr<Dc> dc = hdc ? lookup_as<Dc>(hdc, Kind::Dc) : nullptr;
  if (usage == DIB_PAL_COLORS && !dc) return failed(ERROR_INVALID_PARAMETER);
  DibFormat f;
  DWORD error;
  // The call gives no length for the structure, so avail is the largest value and the header's own
  // fields decide how much is read. A core header parses without error, which leaves error at 0;
  // the fallback then supplies one for its refusal.
  if (!parse_dib(pbmi, UINT64_MAX, usage, dc.get(), &f, &error) || f.core) return failed(error ? error : ERROR_INVALID_PARAMETER);
  // A file-mapping section is not something this platform maps into a bitmap.
  if (hSection) return failed(ERROR_INVALID_PARAMETER);
  auto s = new_app_bitmap(f.width, f.height, f.bpp, f.top_down, &error);
  if (!s) return failed(error);
  s->dib_section = true;
  std::memcpy(&s->dib_header, pbmi, sizeof(BITMAPINFOHEADER));
  // Only the first 40 bytes were kept, so biSize must say so even when the caller's header was
  // longer. The image size and colour count are replaced by the computed ones: an 8-bit header
  // with biClrUsed 0 is stored with 256. biHeight keeps its sign, from which GetDIBits reports the
  // direction of the rows.
  s->dib_header.biSize = sizeof(BITMAPINFOHEADER);
  s->dib_header.biSizeImage = static_cast<DWORD>(f.bytes);
  if (f.bpp <= 8) s->dib_header.biClrUsed = static_cast<DWORD>(f.colors);
  std::memcpy(s->bitfields, f.masks, sizeof f.masks);
  s->section_offset = offset;
  s->palette = std::make_shared<winplat::PaletteFormat>(f.palette);
  if (ppvBits) *ppvBits = s->so.pvBits;
  return reinterpret_cast<HBITMAP>(s->so.hsurf);
}

EXTERN_C int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                              UINT usage) {
  auto dc = draw_dc(hdc);
  if (!dc) return 0;
  auto s = app_bitmap(hbm);
  if (!s) return 0;
  if (!lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage > DIB_PAL_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  const SIZEL size = s->so.sizlBitmap;
  const UINT own_bpp = bitmap_bits_per_pixel(s->so.iBitmapFormat);
  // A depth of 0 makes this a question: the header is filled in and no pixels are converted. Only
  // a DIB section made with a negative height reports one.
  if (h.biBitCount == 0) {
    // Only the description of the bitmap is asked for.
    if (lpvBits) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    h.biWidth = size.cx;
    h.biHeight = s->dib_section && s->dib_header.biHeight < 0 ? -size.cy : size.cy;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(own_bpp);
    h.biCompression = s->dib_section ? s->dib_header.biCompression : BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((static_cast<uint64_t>(size.cx) * own_bpp + 31) / 32) * 4 * size.cy);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return 1;
  }
  // The format asked for, and its colour table from the bitmap when it has one of that depth.
  const auto own = surface_palette(*s);
  if (h.biBitCount <= 8) {
    // The bitmap's own colours serve when the depths match, the defaults otherwise. The list is
    // padded with black to the full count, so bmiColors must have room for 256 entries at 8 bits,
    // however few the bitmap has. With biClrUsed at 0, parse_dib below also counts a full table.
    std::vector<ULONG> table = own.mode == PAL_INDEXED && own_bpp == h.biBitCount ? own.colors : default_colors(h.biBitCount);
    table.resize(size_t{1} << h.biBitCount, 0);
    h.biClrUsed = 0;
    for (size_t i = 0; i < table.size(); ++i) {
      if (usage == DIB_PAL_COLORS) {
        reinterpret_cast<WORD*>(lpbmi->bmiColors)[i] = static_cast<WORD>(i);
      } else {
        lpbmi->bmiColors[i] = RGBQUAD{GetBValue(table[i]), GetGValue(table[i]), GetRValue(table[i]), 0};
      }
    }
  } else if (h.biCompression == BI_BITFIELDS && !lpvBits) {
    // A caller that passes no buffer is told the masks, 5-6-5 at 16 bits; one that passes a buffer
    // has its own masks used. bmiColors starts at byte 40, where parse_dib looks for them both
    // after a 40-byte header and in one of 52 bytes or more.
    DWORD* masks = reinterpret_cast<DWORD*>(lpbmi->bmiColors);
    if (h.biBitCount == 16) masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
    else masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
  }
  DibFormat f;
  DWORD error;
  if (!parse_dib(lpbmi, UINT64_MAX, DIB_RGB_COLORS, dc.get(), &f, &error)) {
    SetLastError(error);
    return 0;
  }
  h.biSizeImage = static_cast<DWORD>(f.bytes);
  // Without a buffer the call ends here, with the header and its image size filled in.
  if (!lpvBits) return 1;
  if (start >= static_cast<UINT>(f.height)) return 0;
  const LONG rows = static_cast<LONG>(std::min<uint64_t>(cLines, static_cast<uint64_t>(f.height) - start));
  if (rows <= 0) return 0;
  // DIB scan line i: the bitmap's row i from the top for a top-down DIB, from the bottom else.
  const LONG first = f.top_down ? static_cast<LONG>(start) : f.height - static_cast<LONG>(start) - rows;
  SURFOBJ out = wrap_dib(f, lpvBits, 0, rows);
  const LONG src_first = first;
  // Rows beyond the bitmap's (a DIB taller than it) are left as they are.
  const LONG h_avail = std::min<LONG>(rows, size.cy - src_first);
  // For a DIB of 100 rows and a bitmap of 60, asking for all rows converts 60, and the other 40
  // rows of the buffer keep what they held. The return value still counts all 100.
  if (h_avail > 0 && src_first >= 0) convert(out, s->so, Translator::between(own, f.palette), 0, src_first, h_avail);
  return rows;
}

EXTERN_C int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const VOID* lpBits,
                              const BITMAPINFO* lpbmi, UINT ColorUse) {
  // The DC serves only to look up DIB_PAL_COLORS indices. A null or unknown handle is accepted,
  // and the indices then use the default colours.
  std::shared_ptr<Dc> dc = hdc ? lookup_as<Dc>(hdc, Kind::Dc) : nullptr;
  auto s = app_bitmap(hbm);
  if (!s) return 0;
  DibFormat f;
  DWORD error;
  if (!lpBits || !parse_dib(lpbmi, UINT64_MAX, ColorUse, dc.get(), &f, &error)) {
    // With null bits parse_dib was not called and error holds no value, so it must not be read.
    SetLastError(lpBits ? error : ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (start >= static_cast<UINT>(f.height)) return 0;
  const LONG rows = static_cast<LONG>(std::min<uint64_t>(cLines, static_cast<uint64_t>(f.height) - start));
  if (rows <= 0) return 0;
  // The first row counted from the top. In a bottom-up DIB of 100 rows, start 10 with 20 lines
  // gives 100 - 10 - 20 = 70: the lines cover rows 70 to 89.
  const LONG first = f.top_down ? static_cast<LONG>(start) : f.height - static_cast<LONG>(start) - rows;
  const SURFOBJ in = wrap_dib(f, lpBits, 0, rows);
  const LONG h_avail = std::min<LONG>(rows, s->so.sizlBitmap.cy - first);
  // The reverse of GetDIBits: first is now a row of the destination, and the source starts at its
  // row 0 because wrap_dib covers just the lines given.
  if (h_avail > 0 && first >= 0) convert(s->so, in, Translator::between(f.palette, surface_palette(*s)), first, 0, h_avail);
  return rows;
}

EXTERN_C LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
  auto s = app_bitmap(hbit);
  if (!s) return 0;
  // Device-dependent scan lines are word-aligned, top row first.
  const ULONG bpp = bitmap_bits_per_pixel(s->so.iBitmapFormat);
  // Rows here are rounded to 2 bytes, not to the 4 of a DIB: 10 pixels of 24 bits take 30 bytes
  // instead of 32, so the two layouts are not interchangeable.
  const uint64_t stride = ((static_cast<uint64_t>(s->so.sizlBitmap.cx) * bpp + 15) / 16) * 2;
  const uint64_t total = stride * static_cast<uint64_t>(s->so.sizlBitmap.cy);
  // A null buffer asks for the size needed, capped at what a LONG can hold.
  if (!lpvBits) return static_cast<LONG>(std::min<uint64_t>(total, 0x7FFFFFFF));
  if (cb <= 0) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(cb), total);
  const uint64_t line = (static_cast<uint64_t>(s->so.sizlBitmap.cx) * bpp + 7) / 8;
  BYTE* out = static_cast<BYTE*>(lpvBits);
  for (uint64_t done = 0, y = 0; done < n; ++y, done += stride) {
    const uint64_t take = std::min<uint64_t>(n - done, stride);
    // The row is cleared first so that padding comes out as zero. With 3 pixels of 24 bits, line
    // is 9 and stride 10: the tenth byte is not taken from the bitmap. A cb that ends inside a row
    // cuts the last copy short.
    std::memset(out + done, 0, take);
    std::memcpy(out + done, scan_line(s->so, static_cast<LONG>(y)), std::min(take, line));
  }
  return static_cast<LONG>(n);
}

EXTERN_C LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const VOID* pvBits) {
  auto s = app_bitmap(hbm);
  if (!s) return 0;
  if (!pvBits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const ULONG bpp = bitmap_bits_per_pixel(s->so.iBitmapFormat);
  const uint64_t stride = ((static_cast<uint64_t>(s->so.sizlBitmap.cx) * bpp + 15) / 16) * 2;
  const uint64_t line = (static_cast<uint64_t>(s->so.sizlBitmap.cx) * bpp + 7) / 8;
  // The buffer has the layout GetBitmapBits writes, so its output can be passed back. Limiting n
  // to the bitmap's size keeps y below its height; when cb is smaller, the remaining pixels stay
  // as they were.
  const uint64_t n = std::min<uint64_t>(cb, stride * static_cast<uint64_t>(s->so.sizlBitmap.cy));
  const BYTE* in = static_cast<const BYTE*>(pvBits);
  for (uint64_t done = 0, y = 0; done < n; ++y, done += stride)
    std::memcpy(scan_line(s->so, static_cast<LONG>(y)), in + done, std::min(n - done, line));
  return static_cast<LONG>(n);
}

namespace {

// The DC of a colour-table call that has a buffer; null else.
std::shared_ptr<Dc> dib_table_dc(HDC hdc, const void* table) {
  auto dc = draw_dc(hdc);
  if (!dc || !table) return nullptr;
  return dc;
}
bool has_table(const Dc& dc) {
  // Reads the selected surface, so the caller must hold the DC's lock. A compatible bitmap fails
  // the test even when it has a palette, since it is not a DIB section.
  return dc.memory && dc.surface && dc.surface->dib_section && dc.surface->palette &&
         dc.surface->palette->mode == PAL_INDEXED;
}

}  // namespace

EXTERN_C UINT WINAPI GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq) {
  auto dc = dib_table_dc(hdc, prgbq);
  if (!dc) return 0;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (!has_table(*dc)) return 0;
  const auto& t = dc->surface->palette->colors;
  UINT n = 0;
  // Entries past the end of the table are not written, so n can be less than cEntries, and is 0
  // when iStart lies beyond the table.
  for (UINT i = iStart; i < t.size() && n < cEntries; ++i, ++n)
    prgbq[n] = RGBQUAD{GetBValue(t[i]), GetGValue(t[i]), GetRValue(t[i]), 0};
  return n;
}

EXTERN_C UINT WINAPI SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq) {
  auto dc = dib_table_dc(hdc, prgbq);
  if (!dc) return 0;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (!has_table(*dc)) return 0;
  // The table is copied, changed and put in place as a new palette. Code that took the old shared
  // pointer, as CreateCompatibleBitmap does before it drops the lock, goes on reading an unchanged
  // table.
  auto t = dc->surface->palette->colors;
  UINT n = 0;
  for (UINT i = iStart; i < t.size() && n < cEntries; ++i, ++n)
    t[i] = RGB(prgbq[n].rgbRed, prgbq[n].rgbGreen, prgbq[n].rgbBlue);
  dc->surface->palette = std::make_shared<winplat::PaletteFormat>(winplat::PaletteFormat::indexed(std::move(t)));
  return n;
}

// ---- pixels ---------------------------------------------------------------------------------------

namespace {

// The device pixel of a logical point when it is visible on the DC's bitmap.
bool visible_pixel(const Dc& dc, int x, int y, LONG* dx, LONG* dy) {
  if (!dc.surface || !engine_bitmap(&dc.surface->so)) return false;
  const Pt p = mapping_of(dc.attr).map(x, y);
  *dx = round_coord(p.x);
  *dy = round_coord(p.y);
  // The area is the bitmap's rectangle cut by the clip region, so a true result also means that
  // the coordinates lie inside the bitmap and can be passed to read_pixel and write_pixel.
  return visible_area(dc).contains(*dx, *dy);
}

}  // namespace

EXTERN_C COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  auto dc = draw_dc(hdc);
  if (!dc) return CLR_INVALID;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  LONG dx, dy;
  // Tested before the memory flag, which a screen DC also has; its own surface is one pixel and
  // holds nothing of the screen.
  if (dc->screen) {
    const Pt p = mapping_of(dc->attr).map(x, y);
    return winplat::screen_pixel(round_coord(p.x), round_coord(p.y));
  }
  if (!dc->memory || !visible_pixel(*dc, x, y, &dx, &dy)) return CLR_INVALID;
  const SURFOBJ& so = dc->surface->so;
  return surface_palette(*dc->surface).to_rgb(read_pixel(so, bitmap_bits_per_pixel(so.iBitmapFormat), dx, dy));
}

EXTERN_C COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = draw_dc(hdc);
  if (!dc) return static_cast<COLORREF>(-1);
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  LONG dx, dy;
  if (dc->memory) {
    if (!visible_pixel(*dc, x, y, &dx, &dy)) return static_cast<COLORREF>(-1);
    SURFOBJ& so = dc->surface->so;
    const auto pal = surface_palette(*dc->surface);
    // The high byte of a COLORREF is dropped before the match. The return value is converted back
    // from the stored pixel, so on a bitmap of few colours it can differ from the colour asked
    // for.
    const ULONG v = pal.from_rgb(color & 0x00FFFFFF);
    write_pixel(so, bitmap_bits_per_pixel(so.iBitmapFormat), dx, dy, v);
    return pal.to_rgb(v);
  }
  // On a printer's page the pixel is a one-pixel fill.
  const Pt p = mapping_of(dc->attr).map(x, y);
  dx = round_coord(p.x);
  dy = round_coord(p.y);
  BrushObject brush;
  brush.lb.lbStyle = BS_SOLID;
  brush.lb.lbColor = color & 0x00FFFFFF;
  // paint_region checks that the DC can be drawn on and applies the clip. R2_COPYPEN in both bytes
  // of the mix makes foreground and background replace what is there.
  if (!paint_region(*dc, Region(dx, dy, dx + 1, dy + 1), brush, R2_COPYPEN | (R2_COPYPEN << 8)))
    return static_cast<COLORREF>(-1);
  return color & 0x00FFFFFF;
}

EXTERN_C BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  return SetPixel(hdc, x, y, color) != static_cast<COLORREF>(-1) ? TRUE : FALSE;
}

// ---- palettes -------------------------------------------------------------------------------------

EXTERN_C HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
  if (!plpal || plpal->palVersion != 0x300 || !plpal->palNumEntries) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<PaletteObject>();
  p->entries = plpal->palNumEntries;
  // palPalEntry is declared with one element, but palNumEntries of them must follow the header in
  // the caller's memory.
  p->colors.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  const uintptr_t h = insert(std::move(p));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return to_handle<HPALETTE>(h);
}

EXTERN_C HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) {
  (void)bForceBkgd;
  auto dc = draw_dc(hdc);
  if (!dc) return nullptr;
  auto p = lookup_as<PaletteObject>(hPal, Kind::Palette);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  // The DC shares ownership of the new palette, which parse_dib consults for DIB_PAL_COLORS. If
  // none was selected before, the stock palette's handle is returned, so the caller has something
  // to select back.
  auto old = dc->palette;
  dc->palette = p;
  return old ? to_handle<HPALETTE>(old->handle) : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
}

EXTERN_C UINT WINAPI RealizePalette(HDC hdc) {
  auto dc = draw_dc(hdc);
  if (!dc) return GDI_ERROR;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  // Bitmaps carry their own colours: nothing of a system palette changes.
  return 0;
}

EXTERN_C UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  auto p = lookup_as<PaletteObject>(hpal, Kind::Palette);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A null buffer asks for the number of entries, whatever iStart and cEntries are.
  if (!pPalEntries) return p->entries;
  UINT n = 0;
  for (UINT i = iStart; i < p->colors.size() && n < cEntries; ++i, ++n) pPalEntries[n] = p->colors[i];
  return n;
}
