// What the parts of gdi32 share: the one table behind every GDI and engine handle, the engine's
// surfaces, palettes and PDEVs, the loaded graphics DLLs of printer drivers, and device contexts.
#pragma once

#include <windows.h>
#include <winddi.h>
#include <winddiui.h>
#include <winspool.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace winplat {
class BrushCache;      // winplat/gdiengine.h
struct PaletteFormat;  // winplat/gdiengine.h
}  // namespace winplat

namespace gdi {

// ---- the object table -----------------------------------------------------------------------
// Every HDC, HGDIOBJ, HSURF, engine HPALETTE and HDEV names an entry of one table. The low byte
// of a handle is its kind, so a handle of one kind is never taken for one of another.

enum class Kind : uint8_t {
  Dc = 1,
  Font,
  Brush,
  Pen,
  Palette,        // a logical palette (DEFAULT_PALETTE)
  Surface,        // HSURF; also the HBITMAP of EngCreateBitmap
  EnginePalette,  // HPALETTE of EngCreatePalette
  Pdev,           // HDEV
  Region,         // HRGN
};

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  uintptr_t handle = 0;  // set by insert()
  bool stock = false;    // stock objects are never deleted
  // How many states of DCs (current or saved) hold this pen, brush, font or palette: while any
  // does, the object is selected and DeleteObject refuses it.
  std::atomic<int> selections{0};
};

// A DC state's hold on a selected object, counted in the object's `selections`.
template <class T>
class Selection {
 public:
  Selection() = default;
  Selection(std::shared_ptr<T> p) : p_(std::move(p)) { hold(); }  // NOLINT: taken as the object itself
  Selection(const Selection& o) : p_(o.p_) { hold(); }
  Selection(Selection&& o) noexcept : p_(std::move(o.p_)) {}
  Selection& operator=(Selection o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Selection() {
    if (p_) --p_->selections;
  }
  T* get() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  void hold() {
    if (p_) ++p_->selections;
  }
  std::shared_ptr<T> p_;
};

// Enters an object and returns its handle (0 when the table is full).
uintptr_t insert(std::shared_ptr<Object> obj);
// The object behind a handle when it is of that kind, or null.
std::shared_ptr<Object> lookup(const void* handle, Kind kind);
template <class T>
std::shared_ptr<T> lookup_as(const void* handle, Kind kind) {
  return std::static_pointer_cast<T>(lookup(handle, kind));
}
// The object behind a handle whatever its kind, or null.
std::shared_ptr<Object> lookup_any(const void* handle);
// Removes a handle of that kind and returns its object (null for an unknown handle).
std::shared_ptr<Object> remove(const void* handle, Kind kind);
size_t count(Kind kind);

template <class H>
H to_handle(uintptr_t v) {
  return reinterpret_cast<H>(v);
}

// ---- engine objects -------------------------------------------------------------------------

struct Surface : Object {
  Surface() : Object(Kind::Surface) {}
  SURFOBJ so{};
  std::unique_ptr<BYTE[]> owned_bits;  // the bits when the engine allocated them
  FLONG hooks = 0;                     // what EngAssociateSurface recorded
  bool associated = false;
  // A bitmap of the application's (CreateBitmap, CreateDIBitmap): an HBITMAP DeleteObject takes.
  bool app_bitmap = false;
  // What the pixel values of an application's bitmap mean: a DIB section's colour table or
  // bitfields, a device-dependent bitmap's fixed format. Null: 0x00RRGGBB values (PAL_BGR) for
  // 24 and 32 bits, black and white for 1 bit.
  std::shared_ptr<winplat::PaletteFormat> palette;
  // A DIB section: the header it was made with (its height keeps the sign it was given), the
  // masks of its 16 and 32-bit pixels, and the section and offset the application gave.
  bool dib_section = false;
  BITMAPINFOHEADER dib_header{};
  DWORD bitfields[3] = {0, 0, 0};
  HANDLE section = nullptr;
  DWORD section_offset = 0;
  // Memory DCs this bitmap is selected into (a bitmap goes into one at a time).
  int selected = 0;
};

struct EnginePalette : Object {
  EnginePalette() : Object(Kind::EnginePalette) {}
  ULONG mode = 0;
  std::vector<ULONG> colors;
  FLONG red = 0, green = 0, blue = 0;
};

struct DriverModule;

// A PDEV: what the driver's DHPDEV stands for on the engine's side. HDEV is its handle.
struct Pdev : Object {
  Pdev() : Object(Kind::Pdev) {}
  DriverModule* driver = nullptr;
  DHPDEV dhpdev = nullptr;
  HANDLE printer = nullptr;
  GDIINFO gdiinfo{};
  DEVINFO devinfo{};
  HSURF patterns[HS_DDI_MAX]{};
  std::u16string driver_path;  // EngGetDriverName
  std::u16string data_file;    // EngGetPrinterDataFileName
  // What DrvEnablePDEV was given, kept for as long as the PDEV lives.
  std::vector<BYTE> devmode;
  std::u16string device_name;
  std::u16string log_address;
  // Shared with the device context: set while its document is being aborted (EngCheckAbort).
  std::shared_ptr<std::atomic<bool>> aborted;
  HDEV hdev() const { return to_handle<HDEV>(handle); }
};

// The engine's answer for a SURFOBJ a driver hands back: the surface it belongs to, or null.
std::shared_ptr<Surface> surface_of(SURFOBJ* pso);

// ---- printer graphics DLLs ------------------------------------------------------------------

// A graphics DLL, loaded once for every DC that uses it and freed (after DrvDisableDriver)
// when the last of them goes.
struct DriverModule {
  std::u16string key;   // the path, upper-cased
  std::u16string path;  // as the spooler gave it
  HMODULE module = nullptr;
  ULONG version = 0;               // DRVENABLEDATA.iDriverVersion
  PFN fn[INDEX_LAST + 1] = {};     // the hook table by INDEX_*
  int users = 0;

  bool has(ULONG index) const { return index <= INDEX_LAST && fn[index] != nullptr; }
  template <class F>
  F get(ULONG index) const {
    if (!has(index)) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(fn[index]));
  }
};

// Loads (or shares) the graphics DLL at a Windows path and enables it. Null after
// SetLastError when the DLL cannot be loaded, lacks DrvEnableDriver or refuses.
DriverModule* acquire_driver(const std::u16string& path);
void release_driver(DriverModule* driver);

// Engine version GDI passes to DrvEnableDriver.
inline constexpr ULONG kEngineVersion = DDI_DRIVER_VERSION_NT5_01;

// ---- pens and brushes -----------------------------------------------------------------------

// A logical brush. A pattern brush keeps its own copy of the pattern (CreatePatternBrush lets
// the bitmap be deleted afterwards).
struct BrushObject : Object {
  BrushObject() : Object(Kind::Brush) {}
  ~BrushObject() override;  // takes its pattern bitmap out of the table
  LOGBRUSH lb{};
  std::shared_ptr<Surface> pattern;  // BS_PATTERN, BS_DIBPATTERNPT: 1, 4, 8, 24 or 32 bpp
  bool dc_brush = false;             // the stock DC_BRUSH: its colour is the DC's
  // The engine's realizations of this brush for the surfaces it was used on, so that a later
  // use does not have the driver realize it again. Made on the brush's first use.
  std::mutex cache_lock;
  std::shared_ptr<winplat::BrushCache> cache;
};

// A logical palette (CreatePalette; DEFAULT_PALETTE holds the 20 static colours).
struct PaletteObject : Object {
  PaletteObject() : Object(Kind::Palette) {}
  WORD entries = 0;
  std::vector<PALETTEENTRY> colors;
};

// A logical pen, of CreatePen (ext == false, GetObject answers LOGPEN) or ExtCreatePen (EXTLOGPEN).
struct PenObject : Object {
  PenObject() : Object(Kind::Pen) {}
  bool ext = false;
  DWORD style = PS_SOLID;  // PS_* style, end cap, join and type bits
  DWORD width = 0;         // in logical units; cosmetic pens are 1 pixel wide
  COLORREF color = 0;
  LOGBRUSH brush{};        // ExtCreatePen: the brush of a geometric pen
  std::shared_ptr<BrushObject> fill;  // that brush as a brush object (hatch or pattern)
  std::vector<DWORD> user_style;      // PS_USERSTYLE
  bool dc_pen = false;                // the stock DC_PEN
};

// Bits per pixel of a bitmap format (BMF_1BPP .. BMF_32BPP); 0 for the others.
ULONG bitmap_bits_per_pixel(ULONG format);

// ---- fonts ------------------------------------------------------------------------------------

// A logical font: what CreateFontIndirectW was given.
struct FontObject : Object {
  FontObject() : Object(Kind::Font) {}
  LOGFONTW lf{};
};

// ---- device contexts ------------------------------------------------------------------------

class Region;  // region.h

// A path being recorded (BeginPath) or closed (EndPath), in device space: points in 28.4 with
// their PT_* types as GetPath reports them.
struct DcPath {
  enum class State { None, Open, Closed } state = State::None;
  std::vector<POINTFIX> points;
  std::vector<BYTE> types;
  // The next line or curve that continues from the current position starts a figure there
  // (after MoveToEx, a closed figure, or a call that does not use the current position).
  bool new_figure = true;
};

// The part of a DC that SaveDC saves and RestoreDC brings back.
struct DcState {
  Selection<PenObject> pen;
  Selection<BrushObject> brush;
  Selection<FontObject> font;
  UINT text_align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  int char_extra = 0;  // SetTextCharacterExtra, logical units
  int rop2 = R2_COPYPEN;
  int bk_mode = OPAQUE;
  COLORREF bk_color = RGB(255, 255, 255);
  COLORREF text_color = RGB(0, 0, 0);
  int poly_fill = ALTERNATE;
  int stretch_mode = BLACKONWHITE;
  int map_mode = MM_TEXT;
  // SetLayout: LAYOUT_RTL mirrors x through the device's width (the selected bitmap's for a
  // memory DC), counted from its right edge; LAYOUT_BITMAPORIENTATIONPRESERVED keeps blitted
  // images the right way round.
  DWORD layout = 0;
  LONG mirror_width = 0;
  POINT window_org{0, 0};
  SIZE window_ext{1, 1};
  POINT viewport_org{0, 0};
  SIZE viewport_ext{1, 1};
  int arc_direction = AD_COUNTERCLOCKWISE;
  POINT position{0, 0};  // the current position, logical
  POINT brush_org{0, 0};
  FLOAT miter_limit = 10.0f;
  COLORREF dc_pen_color = RGB(0, 0, 0);
  COLORREF dc_brush_color = RGB(255, 255, 255);
  // The clip region in device pixels; null when there is none (the whole surface). Never
  // changed in place: every change makes a new region, so saved states can share one.
  std::shared_ptr<const Region> clip;
  DcPath path;
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  // One call at a time on a DC; the same thread may come back in (an interface DLL calls
  // ExtEscape from a document event).
  std::recursive_mutex lock;
  bool ic = false;  // an information context: no document, no surface
  // A memory DC (CreateCompatibleDC): its surface is the bitmap selected into it, on which the
  // engine draws every call itself; it has no driver and no document, and is always drawable.
  bool memory = false;
  // The screen's DC (a memory DC in form): it answers for the 32-bit 1920 x 1080 screen, reads
  // its pixels from what the windows show and draws on a private pixel that nobody sees.
  bool screen = false;
  Selection<PaletteObject> palette;  // SelectPalette
  HANDLE printer = nullptr;
  std::u16string printer_name;
  std::u16string port;
  std::u16string driver_path;
  std::u16string data_file;
  HMODULE ui = nullptr;  // the driver's interface DLL, for its document events
  PFN_DrvDocumentEvent doc_event = nullptr;
  // The events the DLL asked for through DOCUMENTEVENT_QUERYFILTER (CREATEDCPRE always goes).
  bool doc_filtered = false;
  std::vector<DWORD> doc_events;
  DriverModule* driver = nullptr;
  std::shared_ptr<Pdev> pdev;
  // The PDEV's surface, which exists while a document is open (as on Windows, where ResetDC
  // between documents finds no surface to disable).
  std::shared_ptr<Surface> surface;
  enum class State { Idle, Document, Page } state = State::Idle;
  DWORD job = 0;
  std::shared_ptr<std::atomic<bool>> aborted = std::make_shared<std::atomic<bool>>(false);
  // Drawing state (dcattr.cpp), with the states SaveDC keeps.
  DcState attr;
  std::vector<DcState> saved;

  HDC hdc() const { return to_handle<HDC>(handle); }

  // The driver's drawing hook for a call on this DC: the function when the driver's table has
  // it and the surface was associated with its HOOK_* flag; null when the engine does the call
  // itself (the driver did not hook it, or there is no surface).
  template <class F>
  F drawing_hook(ULONG index, FLONG hook) const {
    if (!surface || !(surface->hooks & hook)) return nullptr;
    return driver->get<F>(index);
  }
};

}  // namespace gdi
