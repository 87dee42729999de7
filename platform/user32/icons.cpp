// Icons: an AND mask and an XOR image of one size. Drawing ANDs the mask into the destination
// and XORs the image in, so that mask 1 with a black image leaves the destination, mask 0 puts
// the image's colour, and mask 1 with a coloured image inverts (XORs) what lies beneath. An
// image with an alpha channel is blended by it instead.
//
// Icons come from RT_ICON images chosen through a module's RT_GROUP_ICON directory, from .ico
// files, from bitmaps (CreateIconIndirect), and from the system's own small pictures (IDI_*).
// Every size and offset of resource and file data is checked against the data's length.
#include <winplat/dibsection.h>
#include "bitmaps.h"
#include "icons.h"

#include <winplat/modules.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The largest icon taken: larger ones are no icons of any screen.
constexpr int kMaxSide = 1024;
// The most pixels an icon is made or stretched to (its image and mask take five bytes each):
// a size beyond is refused before anything is allocated.
constexpr uint64_t kMaxPixels = uint64_t{16} << 20;

// Whether an icon of cx x cy may be made (0 for either keeps the image's own).
bool size_fits(int cx, int cy) {
  return cx >= 0 && cy >= 0 && static_cast<uint64_t>(cx) * static_cast<uint64_t>(cy) <= kMaxPixels;
}

struct Icon {
  int cx = 0, cy = 0;
  bool is_icon = true;
  POINT hotspot{};
  bool shared = false;
  bool monochrome = false;  // made from a monochrome image: GetIconInfo gives no colour bitmap
  bool alpha = false;       // the image carries its own transparency
  std::vector<DWORD> image;     // 0xAARRGGBB, rows top first
  std::vector<uint8_t> mask;    // 1: the destination shows through (AND bit set)
};

std::mutex& icons_lock() {
  static std::mutex m;
  return m;
}
std::set<Icon*>& icons() {
  static auto* s = new std::set<Icon*>;
  return *s;
}
// Shared icons by module, name, size asked and LR_DEFAULTSIZE, so that the same icon loaded
// twice is one handle. They live as long as their module: freed with it.
using SharedKey = std::tuple<HINSTANCE, std::u16string, int, int, UINT>;
std::map<SharedKey, HICON>& shared_icons() {
  static auto* m = new std::map<SharedKey, HICON>;
  return *m;
}

void forget_module_icons(HMODULE module) {
  std::lock_guard<std::mutex> g(icons_lock());
  auto& shared = shared_icons();
  for (auto it = shared.begin(); it != shared.end();) {
    if (std::get<0>(it->first) != module) {
      ++it;
      continue;
    }
    auto* icon = reinterpret_cast<Icon*>(it->second);
    icons().erase(icon);
    delete icon;
    it = shared.erase(it);
  }
}

// user32 itself may be unloaded (as a dependency of a freed DLL) while kernel32 stays: its hook
// must not outlive its code.
struct ModuleFreeHook {
  ModuleFreeHook() { winplat::add_module_free_hook(forget_module_icons); }
  ~ModuleFreeHook() { winplat::remove_module_free_hook(forget_module_icons); }
} g_module_free_hook;

HICON enter(std::unique_ptr<Icon> icon) {
  std::lock_guard<std::mutex> g(icons_lock());
  Icon* raw = icon.release();
  icons().insert(raw);
  return reinterpret_cast<HICON>(raw);
}

// A shared icon under its key; when another thread entered one meanwhile, that first one.
HICON enter_shared(const SharedKey& key, std::unique_ptr<Icon> icon) {
  HICON h = enter(std::move(icon));
  std::lock_guard<std::mutex> g(icons_lock());
  auto [it, fresh] = shared_icons().emplace(key, h);
  if (!fresh) {
    icons().erase(reinterpret_cast<Icon*>(h));
    delete reinterpret_cast<Icon*>(h);
    return it->second;
  }
  return h;
}

// The live icon behind a handle, or null (ERROR_INVALID_CURSOR_HANDLE).
Icon* find_icon(HICON h) {
  std::lock_guard<std::mutex> g(icons_lock());
  auto* icon = reinterpret_cast<Icon*>(h);
  if (h && icons().count(icon)) return icon;
  SetLastError(ERROR_INVALID_CURSOR_HANDLE);
  return nullptr;
}

HICON refuse(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// A bitmap's pixels, top row first; false for no bitmap or one too large (a monochrome icon's
// bitmap holds its mask and image, one above the other).
bool read_pixels(HBITMAP b, int* w, int* h, std::vector<DWORD>* px) {
  return user32::read_bitmap_pixels(b, w, h, px, kMaxSide, 2 * kMaxSide);
}

// The icon resampled to cx x cy (nearest pixel), when it has another size.
void resize(Icon* icon, int cx, int cy) {
  if ((cx == icon->cx && cy == icon->cy) || cx <= 0 || cy <= 0) return;
  std::vector<DWORD> image(static_cast<size_t>(cx) * cy);
  std::vector<uint8_t> mask(image.size());
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      const size_t from = static_cast<size_t>(y * icon->cy / cy) * icon->cx + static_cast<size_t>(x * icon->cx / cx);
      image[static_cast<size_t>(y) * cx + x] = icon->image[from];
      mask[static_cast<size_t>(y) * cx + x] = icon->mask[from];
    }
  icon->image.swap(image);
  icon->mask.swap(mask);
  icon->cx = cx;
  icon->cy = cy;
}

uint16_t u16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
int32_t s32(const BYTE* p) { return static_cast<int32_t>(u32(p)); }

// One icon image: BITMAPINFOHEADER (height counting both masks), colour table, XOR bits, AND
// bits; rows bottom first, each a whole number of DWORDs. Null for data that does not hold one.
std::unique_ptr<Icon> parse_image(const BYTE* data, uint64_t size) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  const uint32_t header = u32(data);
  if (header < sizeof(BITMAPINFOHEADER) || header > size) return nullptr;
  const int32_t width = s32(data + 4), height2 = s32(data + 8);
  const uint16_t planes = u16(data + 12), bpp = u16(data + 14);
  const uint32_t compression = u32(data + 16), used = u32(data + 32);
  if (width <= 0 || width > kMaxSide || height2 <= 0 || height2 % 2 || height2 / 2 > kMaxSide) return nullptr;
  if (planes != 1 || compression != BI_RGB) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  const int height = height2 / 2;
  uint64_t colours = 0;
  if (bpp <= 8) colours = used ? used : (uint64_t{1} << bpp);
  if (colours > 256) return nullptr;
  const uint64_t xor_stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
  const uint64_t and_stride = (static_cast<uint64_t>(width) + 31) / 32 * 4;
  const uint64_t table_at = header, xor_at = table_at + colours * 4;
  const uint64_t and_at = xor_at + xor_stride * height, end = and_at + and_stride * height;
  if (end > size) return nullptr;
  auto icon = std::make_unique<Icon>();
  icon->cx = width;
  icon->cy = height;
  icon->monochrome = bpp == 1;
  icon->image.resize(static_cast<size_t>(width) * height);
  icon->mask.resize(icon->image.size());
  const BYTE* table = data + table_at;
  for (int y = 0; y < height; ++y) {
    const BYTE* xrow = data + xor_at + xor_stride * static_cast<uint64_t>(height - 1 - y);
    const BYTE* arow = data + and_at + and_stride * static_cast<uint64_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      DWORD px = 0;
      if (bpp <= 8) {
        const unsigned bit = static_cast<unsigned>(x) * bpp;
        const unsigned index = (xrow[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (index < colours) px = u32(table + index * 4) & 0xFFFFFF;
      } else if (bpp == 24) {
        const BYTE* p = xrow + x * 3;
        px = p[0] | (p[1] << 8) | (p[2] << 16);
      } else {
        px = u32(xrow + x * 4);
      }
      const size_t at = static_cast<size_t>(y) * width + x;
      icon->image[at] = px;
      icon->mask[at] = (arow[x / 8] >> (7 - x % 8)) & 1;
      if (px >> 24) icon->alpha = true;
    }
  }
  return icon;
}

// Entries of an icon directory (a file's or an RT_GROUP_ICON resource's): the size and depth of
// each image and where to find it (a file offset, or an RT_ICON identifier).
struct DirEntry {
  int cx, cy, bpp;
  uint32_t bytes;
  uint32_t where;
};

bool parse_directory(const BYTE* data, uint64_t size, bool file, std::vector<DirEntry>* out) {
  if (!data || size < 6 || u16(data) != 0 || u16(data + 2) != 1) return false;
  const uint16_t count = u16(data + 4);
  const uint64_t entry = file ? 16 : 14;
  if (!count || 6 + entry * count > size) return false;
  for (uint16_t i = 0; i < count; ++i) {
    const BYTE* e = data + 6 + entry * i;
    DirEntry d{e[0] ? e[0] : 256, e[1] ? e[1] : 256, u16(e + 6), u32(e + 8), file ? u32(e + 12) : u16(e + 12)};
    if (!d.bpp && e[2]) d.bpp = e[2] <= 2 ? 1 : e[2] <= 16 ? 4 : 8;
    out->push_back(d);
  }
  return true;
}

// The entry that fits cx x cy best: the exact size with the deepest colour; else the nearest size
// (a larger image, which shrinks cleanly, before a smaller one).
size_t best_entry(const std::vector<DirEntry>& dir, SIZE want) {
  const int cx = want.cx, cy = want.cy;
  size_t best = 0;
  long long best_score = -1;
  for (size_t i = 0; i < dir.size(); ++i) {
    const long long dx = dir[i].cx - cx, dy = dir[i].cy - cy;
    long long off = std::llabs(dx) + std::llabs(dy);
    if (dx < 0 || dy < 0) off = off * 2 + 1;
    const long long score = (1LL << 40) - off * 64 + std::min(dir[i].bpp, 32);
    if (score > best_score) best_score = score, best = i;
  }
  return best;
}

// The size to make (0 where the image keeps its own: no size given and no LR_DEFAULTSIZE) and
// the size whose image is chosen (the standard size where none was given).
SIZE wanted(UINT flags, int* cx, int* cy) {
  SIZE choose{*cx ? *cx : GetSystemMetrics(SM_CXICON), *cy ? *cy : GetSystemMetrics(SM_CYICON)};
  if (flags & LR_DEFAULTSIZE) *cx = choose.cx, *cy = choose.cy;
  return choose;
}

// ---- the system's icons: small pictures drawn once per size ---------------------------------

struct Canvas {
  int cx, cy;
  HDC colour_dc, mask_dc;
  HBITMAP colour, mask;
  HGDIOBJ old_colour, old_mask;
  DWORD* colour_bits;
  DWORD* mask_bits;
  Canvas(int w, int h) : cx(w), cy(h) {
    colour = winplat::CreateTopDownDib32(w, h, &colour_bits);
    mask = winplat::CreateTopDownDib32(w, h, &mask_bits);
    colour_dc = CreateCompatibleDC(nullptr);
    mask_dc = CreateCompatibleDC(nullptr);
    old_colour = SelectObject(colour_dc, colour);
    old_mask = SelectObject(mask_dc, mask);
    RECT all{0, 0, w, h};
    FillRect(colour_dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(mask_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(colour_dc, old_colour);
    SelectObject(mask_dc, old_mask);
    DeleteDC(colour_dc);
    DeleteDC(mask_dc);
    DeleteObject(colour);
    DeleteObject(mask);
  }
  int sx(int v) const { return v * cx / 32; }
  int sy(int v) const { return v * cy / 32; }
  // A shape in a colour; the mask becomes opaque under it.
  template <class Draw>
  void shape(COLORREF c, Draw draw) {
    HBRUSH b = CreateSolidBrush(c);
    HPEN p = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ ob = SelectObject(colour_dc, b), op = SelectObject(colour_dc, p);
    draw(colour_dc);
    SelectObject(colour_dc, ob);
    SelectObject(colour_dc, op);
    DeleteObject(b);
    DeleteObject(p);
    HGDIOBJ mb = SelectObject(mask_dc, GetStockObject(BLACK_BRUSH)), mp = SelectObject(mask_dc, GetStockObject(BLACK_PEN));
    draw(mask_dc);
    SelectObject(mask_dc, mb);
    SelectObject(mask_dc, mp);
  }
  void rect(COLORREF c, int l, int t, int r, int b) {
    shape(c, [&](HDC dc) { Rectangle(dc, sx(l), sy(t), sx(r), sy(b)); });
  }
  void disc(COLORREF c, int l, int t, int r, int b) {
    shape(c, [&](HDC dc) { Ellipse(dc, sx(l), sy(t), sx(r), sy(b)); });
  }
  void polygon(COLORREF c, std::vector<POINT> pts) {
    for (POINT& p : pts) p = POINT{sx(p.x), sy(p.y)};
    shape(c, [&](HDC dc) { Polygon(dc, pts.data(), static_cast<int>(pts.size())); });
  }
  // A mark drawn over an opaque area (its mask stays as it is).
  void letter(COLORREF c, const char16_t* text) {
    HFONT f = CreateFontW(-sy(24), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    HGDIOBJ of = SelectObject(colour_dc, f);
    SetBkMode(colour_dc, TRANSPARENT);
    SetTextColor(colour_dc, c);
    RECT all{0, 0, cx, cy};
    DrawTextW(colour_dc, text, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(colour_dc, of);
    DeleteObject(f);
  }
  std::unique_ptr<Icon> take() {
    auto icon = std::make_unique<Icon>();
    icon->cx = cx;
    icon->cy = cy;
    icon->image.resize(static_cast<size_t>(cx) * cy);
    icon->mask.resize(icon->image.size());
    for (size_t i = 0; i < icon->image.size(); ++i) {
      icon->mask[i] = (mask_bits[i] & 0xFFFFFF) != 0;
      icon->image[i] = icon->mask[i] ? 0 : colour_bits[i] & 0xFFFFFF;
    }
    return icon;
  }
};

std::unique_ptr<Icon> system_icon(WORD id, int cx, int cy) {
  Canvas c(cx, cy);
  const COLORREF white = RGB(255, 255, 255);
  switch (id) {
    case 32512:  // IDI_APPLICATION: a window with a title bar
      c.rect(RGB(0, 0, 0), 2, 4, 30, 28);
      c.rect(white, 3, 9, 29, 27);
      c.rect(RGB(0, 70, 190), 3, 5, 29, 9);
      break;
    case 32513:  // IDI_HAND, IDI_ERROR: a red disc with a white cross
      c.disc(RGB(200, 30, 30), 1, 1, 31, 31);
      c.polygon(white, {{9, 11}, {11, 9}, {16, 14}, {21, 9}, {23, 11}, {18, 16}, {23, 21}, {21, 23}, {16, 18}, {11, 23}, {9, 21}, {14, 16}});
      break;
    case 32514:  // IDI_QUESTION: a blue disc with a question mark
      c.disc(RGB(30, 90, 200), 1, 1, 31, 31);
      c.letter(white, u"?");
      break;
    case 32515:  // IDI_EXCLAMATION, IDI_WARNING: a yellow triangle with an exclamation mark
      c.polygon(RGB(0, 0, 0), {{16, 1}, {31, 30}, {1, 30}});
      c.polygon(RGB(250, 200, 0), {{16, 4}, {29, 29}, {3, 29}});
      c.rect(RGB(0, 0, 0), 15, 11, 18, 22);
      c.rect(RGB(0, 0, 0), 15, 24, 18, 27);
      break;
    case 32516:  // IDI_ASTERISK, IDI_INFORMATION: a blue disc with an "i"
      c.disc(RGB(30, 90, 200), 1, 1, 31, 31);
      c.rect(white, 14, 7, 18, 11);
      c.rect(white, 14, 13, 18, 25);
      break;
    case 32517:  // IDI_WINLOGO: four coloured panes
      c.rect(RGB(230, 60, 30), 3, 3, 15, 15);
      c.rect(RGB(60, 180, 40), 17, 3, 29, 15);
      c.rect(RGB(30, 120, 220), 3, 17, 15, 29);
      c.rect(RGB(250, 190, 0), 17, 17, 29, 29);
      break;
    case 32518:  // IDI_SHIELD: a shield, blue and yellow
      c.polygon(RGB(30, 60, 160), {{16, 1}, {29, 5}, {28, 18}, {16, 31}, {4, 18}, {3, 5}});
      c.polygon(RGB(250, 200, 0), {{16, 4}, {26, 7}, {26, 16}, {16, 16}});
      c.polygon(RGB(250, 200, 0), {{16, 16}, {6, 16}, {8, 20}, {16, 28}});
      break;
    default: return nullptr;
  }
  return c.take();
}

// The system's cursors: 32 x 32 shapes with their hot spots; null for an id that is none.
std::unique_ptr<Icon> system_cursor(WORD id) {
  Canvas c(32, 32);
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  POINT hot{16, 16};
  switch (id) {
    case 32512:  // IDC_ARROW
    case 32650:  // IDC_APPSTARTING
    case 32651:  // IDC_HELP
      c.polygon(black, {{0, 0}, {0, 22}, {6, 17}, {10, 26}, {13, 25}, {9, 16}, {16, 16}});
      c.polygon(white, {{1, 3}, {1, 19}, {6, 15}, {10, 23}, {11, 22}, {7, 14}, {13, 14}});
      hot = POINT{0, 0};
      break;
    case 32513:  // IDC_IBEAM
      c.rect(black, 15, 2, 17, 30);
      c.rect(black, 11, 2, 21, 4);
      c.rect(black, 11, 28, 21, 30);
      break;
    case 32514:  // IDC_WAIT
      c.polygon(black, {{8, 2}, {24, 2}, {16, 16}, {24, 30}, {8, 30}, {16, 16}});
      break;
    case 32515:  // IDC_CROSS
    case 32646:  // IDC_SIZEALL
      c.rect(black, 15, 2, 17, 30);
      c.rect(black, 2, 15, 30, 17);
      break;
    case 32516:  // IDC_UPARROW
      c.polygon(black, {{16, 0}, {26, 12}, {19, 12}, {19, 30}, {13, 30}, {13, 12}, {6, 12}});
      hot = POINT{16, 0};
      break;
    case 32642:  // IDC_SIZENWSE
    case 32643:  // IDC_SIZENESW
    case 32644:  // IDC_SIZEWE
    case 32645:  // IDC_SIZENS
      if (id == 32645) c.rect(black, 15, 2, 17, 30);
      else if (id == 32644) c.rect(black, 2, 15, 30, 17);
      else if (id == 32642) c.polygon(black, {{4, 2}, {30, 28}, {28, 30}, {2, 4}});
      else c.polygon(black, {{28, 2}, {30, 4}, {4, 30}, {2, 28}});
      break;
    case 32648:  // IDC_NO
      c.disc(black, 4, 4, 28, 28);
      c.disc(white, 8, 8, 24, 24);
      c.polygon(black, {{10, 8}, {24, 22}, {22, 24}, {8, 10}});
      break;
    case 32649:  // IDC_HAND
      c.rect(black, 12, 0, 17, 16);
      c.rect(black, 8, 12, 26, 30);
      hot = POINT{14, 0};
      break;
    default: return nullptr;
  }
  auto cursor = c.take();
  cursor->hotspot = hot;
  return cursor;
}

// A cursor from a module: its RT_GROUP_CURSOR directory (reserved 0, type 2, count, then per
// image width, height of image and mask, planes, bits, size and the RT_CURSOR id), and the chosen
// RT_CURSOR image, which begins with its hot spot.
std::unique_ptr<Icon> cursor_from_module(HINSTANCE module, LPCWSTR name) {
  HRSRC dir_res = FindResourceW(module, name, RT_GROUP_CURSOR);
  if (!dir_res) return nullptr;
  HGLOBAL dir_mem = LoadResource(module, dir_res);
  const auto* dir = static_cast<const BYTE*>(dir_mem ? LockResource(dir_mem) : nullptr);
  const DWORD dir_size = SizeofResource(module, dir_res);
  if (!dir || dir_size < 6 || u16(dir) != 0 || u16(dir + 2) != 2 || !u16(dir + 4) ||
      6 + 14ull * u16(dir + 4) > dir_size) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const int standard = GetSystemMetrics(SM_CXCURSOR);
  WORD chosen = u16(dir + 6 + 12);
  for (WORD i = 0; i < u16(dir + 4); ++i)
    if (u16(dir + 6 + 14 * i) == standard) {
      chosen = u16(dir + 6 + 14 * i + 12);
      break;
    }
  HRSRC image_res = FindResourceW(module, MAKEINTRESOURCEW(chosen), RT_CURSOR);
  if (!image_res) return nullptr;
  HGLOBAL image_mem = LoadResource(module, image_res);
  const auto* image = static_cast<const BYTE*>(image_mem ? LockResource(image_mem) : nullptr);
  const DWORD image_size = SizeofResource(module, image_res);
  std::unique_ptr<Icon> cursor = image && image_size > 4 ? parse_image(image + 4, image_size - 4) : nullptr;
  if (!cursor) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  cursor->hotspot = POINT{u16(image), u16(image + 2)};
  return cursor;
}

std::u16string name_key(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)));
  std::u16string s;
  for (const WCHAR* p = name; *p; ++p) s += static_cast<char16_t>(*p >= u'a' && *p <= u'z' ? *p - 32 : *p);
  return s;
}

// An icon from a module's RT_GROUP_ICON directory (the best image for the size), or from a file.
std::unique_ptr<Icon> icon_from_module(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT flags) {
  HRSRC dir_res = FindResourceW(module, name, RT_GROUP_ICON);
  if (!dir_res) return nullptr;
  HGLOBAL dir_mem = LoadResource(module, dir_res);
  const auto* dir_data = static_cast<const BYTE*>(dir_mem ? LockResource(dir_mem) : nullptr);
  std::vector<DirEntry> dir;
  if (!parse_directory(dir_data, SizeofResource(module, dir_res), false, &dir)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  int want_cx = cx, want_cy = cy;
  const DirEntry& e = dir[best_entry(dir, wanted(flags, &want_cx, &want_cy))];
  HRSRC image_res = FindResourceW(module, MAKEINTRESOURCEW(e.where), RT_ICON);
  if (!image_res) return nullptr;
  HGLOBAL image_mem = LoadResource(module, image_res);
  const auto* image = static_cast<const BYTE*>(image_mem ? LockResource(image_mem) : nullptr);
  auto icon = parse_image(image, SizeofResource(module, image_res));
  if (!icon) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  resize(icon.get(), want_cx ? want_cx : icon->cx, want_cy ? want_cy : icon->cy);
  return icon;
}

std::unique_ptr<Icon> icon_from_file(LPCWSTR path, int cx, int cy, UINT flags) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  std::vector<BYTE> data;
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart >= 0 && size.QuadPart <= (64LL << 20);
  if (ok) {
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ok = data.empty() || (ReadFile(f, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) && got == data.size());
  }
  CloseHandle(f);
  std::vector<DirEntry> dir;
  if (!ok || !parse_directory(data.data(), data.size(), true, &dir)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  int want_cx = cx, want_cy = cy;
  const DirEntry& e = dir[best_entry(dir, wanted(flags, &want_cx, &want_cy))];
  std::unique_ptr<Icon> icon;
  if (uint64_t{e.where} + e.bytes <= data.size()) icon = parse_image(data.data() + e.where, e.bytes);
  if (!icon) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  resize(icon.get(), want_cx ? want_cx : icon->cx, want_cy ? want_cy : icon->cy);
  return icon;
}

// The icon's image (and, with its mask, what it is drawn with) as 32-bit bitmaps of its size.
HBITMAP image_bitmap(const Icon& icon, bool premultiplied) {
  DWORD* bits = nullptr;
  HBITMAP b = winplat::CreateTopDownDib32(icon.cx, icon.cy, &bits);
  if (!b) return nullptr;
  for (size_t i = 0; i < icon.image.size(); ++i) {
    DWORD p = icon.image[i];
    if (premultiplied) {
      const DWORD a = p >> 24;
      p = (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) | ((((p >> 8) & 0xFF) * a / 255) << 8) | ((p & 0xFF) * a / 255);
    }
    bits[i] = p;
  }
  return b;
}

HBITMAP mask_bitmap32(const Icon& icon) {
  DWORD* bits = nullptr;
  HBITMAP b = winplat::CreateTopDownDib32(icon.cx, icon.cy, &bits);
  if (!b) return nullptr;
  for (size_t i = 0; i < icon.mask.size(); ++i) bits[i] = icon.mask[i] ? 0xFFFFFF : 0;
  return b;
}

// A monochrome bitmap of the mask; for a monochrome icon the XOR image follows beneath it.
HBITMAP mask_bitmap_mono(const Icon& icon) {
  const int rows = icon.monochrome ? icon.cy * 2 : icon.cy;
  const size_t stride = (static_cast<size_t>(icon.cx) + 15) / 16 * 2;
  std::vector<BYTE> bits(stride * rows, 0);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < icon.cx; ++x) {
      const size_t at = static_cast<size_t>(y % icon.cy) * icon.cx + x;
      const bool set = y < icon.cy ? icon.mask[at] != 0 : (icon.image[at] & 0xFFFFFF) != 0;
      if (set) bits[stride * y + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
  return CreateBitmap(icon.cx, rows, 1, 1, bits.data());
}

void blit(HDC dc, int x, int y, int cx, int cy, HBITMAP from, int w, int h, DWORD rop) {
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, from);
  if (cx == w && cy == h) BitBlt(dc, x, y, cx, cy, mem, 0, 0, rop);
  else StretchBlt(dc, x, y, cx, cy, mem, 0, 0, w, h, rop);
  SelectObject(mem, old);
  DeleteDC(mem);
}

}  // namespace

namespace user32 {

// LoadImageW's part for IMAGE_ICON (and LoadIconW's).
HANDLE load_icon_image(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT flags) {
  if (!name) return refuse(ERROR_INVALID_PARAMETER);
  if (!size_fits(cx, cy)) return refuse(ERROR_NOT_ENOUGH_MEMORY);
  if (flags & LR_LOADFROMFILE) {
    auto icon = icon_from_file(name, cx, cy, flags);
    return icon ? enter(std::move(icon)) : nullptr;
  }
  if (!module) {
    // The system's icons are drawn to the size asked (the standard size by default).
    if (!IS_INTRESOURCE(name)) return refuse(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (!cx) cx = GetSystemMetrics(SM_CXICON);
    if (!cy) cy = GetSystemMetrics(SM_CYICON);
    flags |= LR_SHARED;
  }
  if (!size_fits(cx, cy)) return refuse(ERROR_NOT_ENOUGH_MEMORY);
  const bool shared = (flags & LR_SHARED) != 0;
  const SharedKey key{module, name_key(name), cx, cy, flags & LR_DEFAULTSIZE};
  if (shared) {
    std::lock_guard<std::mutex> g(icons_lock());
    auto it = shared_icons().find(key);
    if (it != shared_icons().end()) return it->second;
  }
  std::unique_ptr<Icon> icon;
  if (!module) {
    icon = system_icon(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)), cx, cy);
    if (!icon) return refuse(ERROR_RESOURCE_NAME_NOT_FOUND);
  } else {
    icon = icon_from_module(module, name, cx, cy, flags);
    if (!icon) return nullptr;
  }
  icon->shared = shared;
  return shared ? enter_shared(key, std::move(icon)) : enter(std::move(icon));
}

// A cursor of a module's RT_GROUP_CURSOR directory (the image nearest the standard size) or of
// the system (module NULL: IDC_*). Cursors are shared: one handle per module and name.
HCURSOR load_cursor_image(HINSTANCE module, LPCWSTR name) {
  if (!name) return static_cast<HCURSOR>(refuse(ERROR_INVALID_PARAMETER));
  if (!module && !IS_INTRESOURCE(name)) return static_cast<HCURSOR>(refuse(ERROR_RESOURCE_NAME_NOT_FOUND));
  const SharedKey key{module, name_key(name), -1, -1, 0};
  {
    std::lock_guard<std::mutex> g(icons_lock());
    auto it = shared_icons().find(key);
    if (it != shared_icons().end()) return it->second;
  }
  std::unique_ptr<Icon> cursor =
      module ? cursor_from_module(module, name) : system_cursor(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  if (!cursor) return module ? nullptr : static_cast<HCURSOR>(refuse(ERROR_RESOURCE_NAME_NOT_FOUND));
  cursor->is_icon = false;
  cursor->shared = true;
  return enter_shared(key, std::move(cursor));
}

bool is_cursor(HCURSOR h) {
  std::lock_guard<std::mutex> g(icons_lock());
  auto* icon = reinterpret_cast<Icon*>(h);
  return h && icons().count(icon) != 0;
}

// The size of an icon, for the controls that show one; false for no icon.
bool icon_size(HANDLE h, SIZE* size) {
  std::lock_guard<std::mutex> g(icons_lock());
  auto* icon = reinterpret_cast<Icon*>(h);
  if (!h || !icons().count(icon)) return false;
  *size = SIZE{icon->cx, icon->cy};
  return true;
}

}  // namespace user32

EXTERN_C HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  return static_cast<HICON>(user32::load_icon_image(hInstance, lpIconName, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

EXTERN_C HICON WINAPI CreateIconFromResourceEx(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD dwVer, int cxDesired,
                                               int cyDesired, UINT Flags) {
  if (!presbits || cxDesired < 0 || cyDesired < 0 || (dwVer != 0x00030000 && dwVer != 0x00020000))
    return refuse(ERROR_INVALID_PARAMETER);
  POINT hotspot{};
  if (!fIcon) {  // a cursor's image begins with its hot spot
    if (dwResSize < 4) return refuse(ERROR_INVALID_DATA);
    hotspot = POINT{u16(presbits), u16(presbits + 2)};
    presbits += 4;
    dwResSize -= 4;
  }
  auto icon = parse_image(presbits, dwResSize);
  if (!icon) return refuse(ERROR_INVALID_DATA);
  if (!size_fits(cxDesired, cyDesired)) return refuse(ERROR_NOT_ENOUGH_MEMORY);
  int cx = cxDesired, cy = cyDesired;
  if (!cx) cx = (Flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon->cx;
  if (!cy) cy = (Flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon->cy;
  resize(icon.get(), cx, cy);
  icon->is_icon = fIcon != FALSE;
  icon->hotspot = hotspot;
  return enter(std::move(icon));
}

EXTERN_C HICON WINAPI CreateIconIndirect(PICONINFO piconinfo) {
  if (!piconinfo) return refuse(ERROR_INVALID_PARAMETER);
  int mw = 0, mh = 0;
  std::vector<DWORD> mask;
  if (!read_pixels(piconinfo->hbmMask, &mw, &mh, &mask)) return refuse(ERROR_INVALID_PARAMETER);
  auto icon = std::make_unique<Icon>();
  icon->is_icon = piconinfo->fIcon != FALSE;
  if (!icon->is_icon) icon->hotspot = POINT{static_cast<LONG>(piconinfo->xHotspot), static_cast<LONG>(piconinfo->yHotspot)};
  icon->cx = mw;
  if (piconinfo->hbmColor) {
    int cw = 0, ch = 0;
    std::vector<DWORD> colour;
    if (!read_pixels(piconinfo->hbmColor, &cw, &ch, &colour) || cw != mw || ch != mh || mh > kMaxSide)
      return refuse(ERROR_INVALID_PARAMETER);
    BITMAP bm{};
    GetObjectW(piconinfo->hbmColor, sizeof bm, &bm);
    icon->cy = mh;
    icon->image = std::move(colour);
    bool any_alpha = false;
    for (DWORD& p : icon->image) {
      if (bm.bmBitsPixel != 32) p &= 0xFFFFFF;
      any_alpha = any_alpha || (p >> 24);
    }
    icon->alpha = any_alpha;
  } else {
    // A monochrome icon: the AND mask above the XOR image in one bitmap of twice the height.
    if (mh % 2) return refuse(ERROR_INVALID_PARAMETER);
    icon->cy = mh / 2;
    icon->monochrome = true;
    const size_t half = static_cast<size_t>(mw) * icon->cy;
    icon->image.assign(mask.begin() + static_cast<ptrdiff_t>(half), mask.end());
    for (DWORD& p : icon->image) p = (p & 0xFFFFFF) ? 0xFFFFFF : 0;
    mask.resize(half);
  }
  icon->mask.resize(mask.size());
  for (size_t i = 0; i < mask.size(); ++i) icon->mask[i] = (mask[i] & 0xFFFFFF) != 0;
  return enter(std::move(icon));
}

EXTERN_C BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
  Icon* icon = find_icon(hIcon);
  if (!icon) return FALSE;
  if (!piconinfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  piconinfo->fIcon = icon->is_icon ? TRUE : FALSE;
  piconinfo->xHotspot = static_cast<DWORD>(icon->is_icon ? icon->cx / 2 : icon->hotspot.x);
  piconinfo->yHotspot = static_cast<DWORD>(icon->is_icon ? icon->cy / 2 : icon->hotspot.y);
  piconinfo->hbmMask = mask_bitmap_mono(*icon);
  piconinfo->hbmColor = icon->monochrome ? nullptr : image_bitmap(*icon, false);
  return piconinfo->hbmMask != nullptr;
}

EXTERN_C BOOL WINAPI DestroyIcon(HICON hIcon) {
  std::lock_guard<std::mutex> g(icons_lock());
  auto* icon = reinterpret_cast<Icon*>(hIcon);
  if (!hIcon || !icons().count(icon)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (icon->shared) return TRUE;  // shared icons live as long as their module (the system's, the process)
  icons().erase(icon);
  delete icon;
  return TRUE;
}

EXTERN_C BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                                HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
  (void)istepIfAniCur;  // no animated cursors: every step is the one image
  Icon* icon = find_icon(hIcon);
  if (!icon) return FALSE;
  if (!hdc || cxWidth < 0 || cyWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!cxWidth) cxWidth = (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon->cx;
  if (!cyWidth) cyWidth = (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon->cy;
  if (hbrFlickerFreeDraw) {
    RECT r{xLeft, yTop, xLeft + cxWidth, yTop + cyWidth};
    FillRect(hdc, &r, hbrFlickerFreeDraw);
  }
  const UINT what = diFlags & DI_NORMAL;
  if (!what) return TRUE;
  const int old_mode = SetStretchBltMode(hdc, COLORONCOLOR);
  bool ok = true;
  if (icon->alpha && what == DI_NORMAL) {
    HBITMAP b = image_bitmap(*icon, true);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, b);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ok = b && AlphaBlend(hdc, xLeft, yTop, cxWidth, cyWidth, mem, 0, 0, icon->cx, icon->cy, blend);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(b);
  } else {
    if (what & DI_MASK) {
      HBITMAP m = mask_bitmap32(*icon);
      if (m) blit(hdc, xLeft, yTop, cxWidth, cyWidth, m, icon->cx, icon->cy, SRCAND);
      ok = m != nullptr;
      DeleteObject(m);
    }
    if (what & DI_IMAGE) {
      HBITMAP b = image_bitmap(*icon, false);
      if (b) blit(hdc, xLeft, yTop, cxWidth, cyWidth, b, icon->cx, icon->cy, (what & DI_MASK) ? SRCINVERT : SRCCOPY);
      ok = ok && b != nullptr;
      DeleteObject(b);
    }
  }
  if (old_mode) SetStretchBltMode(hdc, old_mode);
  return ok ? TRUE : FALSE;
}

EXTERN_C BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
