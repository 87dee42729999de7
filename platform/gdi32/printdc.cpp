// Printer device contexts: CreateDC opens the printer through the spooler and enables a PDEV of
// its graphics driver; the document and page functions drive the spooler's job and the driver's
// document hooks in the order Windows calls them; the driver's interface DLL hears of each step
// through its DrvDocumentEvent.
//
// The order of the driver's calls:
//   CreateDC   DrvEnableDriver (first DC of the driver), DrvEnablePDEV, DrvCompletePDEV
//   StartDoc   StartDocPrinter, DrvEnableSurface, DrvStartDoc
//   StartPage  StartPagePrinter, DrvStartPage
//   EndPage    DrvSendPage, EndPagePrinter
//   EndDoc     DrvEndDoc, DrvDisableSurface, EndDocPrinter
//   AbortDoc   DrvEndDoc(ED_ABORTDOC), DrvDisableSurface, AbortPrinter
//   ResetDC    DrvEnablePDEV, DrvCompletePDEV, DrvResetPDEV; within a document then
//              DrvDisableSurface(old), DrvDisablePDEV(old), DrvEnableSurface, DrvStartDoc(NULL, 0);
//              between documents DrvDisablePDEV(old)
//   DeleteDC   (an open document is aborted), DrvDisablePDEV, DrvDisableDriver (last DC)
#include "dib.h"
#include "draw.h"

#include <winplat/gdi.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace gdi {
namespace {

// Largest device mode (public part and driver part) a DC takes.
constexpr size_t kMaxDevModeBytes = 64 * 1024;

// Copies a caller's device mode after checking its sizes. The copy is never shorter than this
// version's public part, so that reading the public fields stays within it.
bool copy_devmode(const DEVMODEW* dm, std::vector<BYTE>* out) {
  if (!dm) return false;
  if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || dm->dmSize > sizeof(DEVMODEW)) return false;
  const size_t total = static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
  if (total > kMaxDevModeBytes) return false;
  const BYTE* b = reinterpret_cast<const BYTE*>(dm);
  out->assign(b, b + total);
  if (out->size() < sizeof(DEVMODEW)) out->resize(sizeof(DEVMODEW), 0);
  return true;
}

DEVMODEW* as_devmode(std::vector<BYTE>& v) { return reinterpret_cast<DEVMODEW*>(v.data()); }

// A spooler record of a handle, with the two-call size rule of its Get function.
template <class Get>
bool spooler_record(std::vector<BYTE>* buf, Get&& get) {
  DWORD needed = 0;
  if (get(nullptr, 0, &needed)) return true;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || !needed) return false;
  buf->assign(needed, 0);
  return get(buf->data(), needed, &needed) != FALSE;
}

// The printer's default device mode, as the spooler (and through it the driver) gives it.
bool default_devmode(Dc& dc, std::vector<BYTE>* out) {
  const LONG size = DocumentPropertiesW(nullptr, dc.printer, dc.printer_name.data(), nullptr, nullptr, 0);
  if (size <= 0 || static_cast<size_t>(size) > kMaxDevModeBytes) return false;
  std::vector<BYTE> buf(static_cast<size_t>(size) + sizeof(DEVMODEW), 0);
  if (DocumentPropertiesW(nullptr, dc.printer, dc.printer_name.data(), as_devmode(buf), nullptr, DM_OUT_BUFFER) < 0)
    return false;
  return copy_devmode(as_devmode(buf), out);
}

int event(Dc& dc, HDC hdc, int code, ULONG cb_in, PVOID in, ULONG cb_out = 0, PVOID out = nullptr) {
  if (!dc.doc_event) return DOCUMENTEVENT_UNSUPPORTED;
  if (dc.doc_filtered && code != DOCUMENTEVENT_CREATEDCPRE &&
      std::find(dc.doc_events.begin(), dc.doc_events.end(), static_cast<DWORD>(code)) == dc.doc_events.end())
    return DOCUMENTEVENT_UNSUPPORTED;
  return dc.doc_event(dc.printer, hdc, code, cb_in, in, cb_out, out);
}

// DOCUMENTEVENT_QUERYFILTER, just before CREATEDCPRE: the events the DLL wants, when it says.
void query_filter(Dc& dc) {
  if (!dc.doc_event) return;
  constexpr UINT kRoom = DOCUMENTEVENT_LAST - 1;
  std::vector<BYTE> buf(sizeof(DOCEVENT_FILTER) + sizeof(DWORD) * (DOCUMENTEVENT_LAST - 2), 0);
  auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buf.data());
  filter->cbSize = sizeof(DOCEVENT_FILTER);
  filter->cElementsAllocated = kRoom;
  filter->cElementsNeeded = 0xFFFFFFFF;
  filter->cElementsReturned = 0xFFFFFFFF;
  const DWORD before = GetLastError();
  const int r = dc.doc_event(dc.printer, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr,
                             static_cast<ULONG>(buf.size()), buf.data());
  SetLastError(before);
  if (r != DOCUMENTEVENT_SUCCESS) return;
  UINT needed = filter->cElementsNeeded, returned = filter->cElementsReturned;
  if (needed == 0xFFFFFFFF && returned == 0xFFFFFFFF) return;  // the DLL wrote neither count
  if (needed == 0xFFFFFFFF) needed = 0;
  if (returned == 0xFFFFFFFF) returned = 0;
  (void)needed;
  dc.doc_filtered = true;
  const UINT n = returned < kRoom ? returned : kRoom;
  dc.doc_events.assign(filter->aDocEventCall, filter->aDocEventCall + n);
}

// Keeps the last error of a failure across the calls that clean up after it.
struct ErrorKeeper {
  DWORD error;
  ErrorKeeper() : error(GetLastError()) {}
  ~ErrorKeeper() { SetLastError(error); }
};

// ---- PDEVs and surfaces ---------------------------------------------------------------------

// DrvEnablePDEV and DrvCompletePDEV for a device mode. Null after SetLastError when the driver
// refuses.
std::shared_ptr<Pdev> enable_pdev(Dc& dc, const std::vector<BYTE>& devmode) {
  auto pdev = std::make_shared<Pdev>();
  pdev->driver = dc.driver;
  pdev->printer = dc.printer;
  pdev->driver_path = dc.driver_path;
  pdev->data_file = dc.data_file;
  pdev->devmode = devmode;
  pdev->device_name = dc.printer_name;
  pdev->log_address = dc.port;
  pdev->aborted = dc.aborted;
  if (!insert(pdev)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto enable = dc.driver->get<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  SetLastError(0);
  DHPDEV dhpdev = enable(as_devmode(pdev->devmode), pdev->log_address.data(), HS_DDI_MAX, pdev->patterns,
                         sizeof(GDIINFO), reinterpret_cast<ULONG*>(&pdev->gdiinfo), sizeof(DEVINFO), &pdev->devinfo,
                         pdev->hdev(), pdev->device_name.data(), dc.printer);
  if (!dhpdev) {
    const DWORD error = GetLastError();
    remove(pdev->hdev(), Kind::Pdev);
    SetLastError(error ? error : ERROR_BAD_DRIVER);
    return nullptr;
  }
  pdev->dhpdev = dhpdev;
  dc.driver->get<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(dhpdev, pdev->hdev());
  return pdev;
}

void disable_pdev(Dc& dc, const std::shared_ptr<Pdev>& pdev) {
  if (!pdev) return;
  dc.driver->get<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev->dhpdev);
  remove(pdev->hdev(), Kind::Pdev);
}

// DrvEnableSurface for the DC's PDEV. The driver must return a surface of the engine's.
bool enable_surface(Dc& dc) {
  HSURF hsurf = dc.driver->get<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(dc.pdev->dhpdev);
  auto surface = hsurf ? lookup_as<Surface>(hsurf, Kind::Surface) : nullptr;
  if (!surface) {
    if (hsurf) dc.driver->get<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(dc.pdev->dhpdev);
    SetLastError(ERROR_BAD_DRIVER);
    return false;
  }
  // The PDEV's surface is the PDEV's even when the driver did not associate it (then it hooks
  // nothing): its hooks are called with the driver's block all the same.
  if (!surface->associated) {
    surface->so.hdev = dc.pdev->hdev();
    surface->so.dhpdev = dc.pdev->dhpdev;
  }
  dc.surface = std::move(surface);
  return true;
}

void disable_surface(Dc& dc) {
  if (!dc.surface) return;
  dc.driver->get<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(dc.pdev->dhpdev);
  dc.surface.reset();
}

// The SURFOBJ a hook is called with: the document's surface, or (outside a document, for
// DrvEscape) one that only names the PDEV.
SURFOBJ* target(Dc& dc, SURFOBJ* scratch) {
  if (dc.surface) return &dc.surface->so;
  *scratch = SURFOBJ{};
  scratch->dhpdev = dc.pdev->dhpdev;
  scratch->hdev = dc.pdev->hdev();
  scratch->sizlBitmap.cx = static_cast<LONG>(dc.pdev->gdiinfo.ulHorzRes);
  scratch->sizlBitmap.cy = static_cast<LONG>(dc.pdev->gdiinfo.ulVertRes);
  scratch->iType = STYPE_DEVICE;
  return scratch;
}

// The driver's part of a DC: its surface, its PDEV and (for the driver's last DC) the DLL.
void release_device(Dc& dc) {
  disable_surface(dc);
  if (dc.pdev) {
    disable_pdev(dc, dc.pdev);
    dc.pdev.reset();
  }
  release_driver(dc.driver);
  dc.driver = nullptr;
}

// Everything a DC holds, let go in the reverse order it was taken. For a DC that failed to be
// created and for DeleteDC.
void release(Dc& dc) {
  release_device(dc);
  if (dc.ui) FreeLibrary(dc.ui);
  dc.ui = nullptr;
  dc.doc_event = nullptr;
  if (dc.printer) ClosePrinter(dc.printer);
  dc.printer = nullptr;
}

// Ends the document's job without output: the driver hears ED_ABORTDOC (and EngCheckAbort says
// TRUE from then on), the surface goes and the spooler drops the job.
void abort_document(Dc& dc) {
  if (dc.state == Dc::State::Idle) return;
  dc.aborted->store(true);
  SURFOBJ scratch;
  if (auto end = dc.driver->get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) end(target(dc, &scratch), ED_ABORTDOC);
  disable_surface(dc);
  AbortPrinter(dc.printer);
  dc.state = Dc::State::Idle;
  dc.job = 0;
}

// ---- creating a DC --------------------------------------------------------------------------

HDC create_dc(LPCWSTR driver, LPCWSTR device, const DEVMODEW* pdm, bool ic) {
  // Printers are named by pwszDevice; the driver argument names only the display, whose DC is
  // the screen's.
  if (driver && winplat::equal_nocase(driver, u"DISPLAY")) return new_screen_dc();
  if (!device || !*device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<BYTE> given;
  if (pdm && !copy_devmode(pdm, &given)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }

  auto dc = std::make_shared<Dc>();
  dc->ic = ic;
  init_dc_state(*dc);
  std::u16string name(device);
  if (!OpenPrinterW(name.data(), &dc->printer, nullptr)) return nullptr;
  std::lock_guard<std::recursive_mutex> g(dc->lock);

  std::vector<BYTE> info2, info3;
  auto printer2 = [&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterW(dc->printer, 2, b, cb, need); };
  auto driver3 = [&](LPBYTE b, DWORD cb, LPDWORD need) {
    return GetPrinterDriverW(dc->printer, nullptr, 3, b, cb, need);
  };
  if (!spooler_record(&info2, printer2) || !spooler_record(&info3, driver3)) {
    ErrorKeeper keep;
    release(*dc);
    return nullptr;
  }
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info2.data());
  const auto* di = reinterpret_cast<const DRIVER_INFO_3W*>(info3.data());
  dc->printer_name = pi->pPrinterName ? pi->pPrinterName : name;
  dc->port = pi->pPortName ? pi->pPortName : u"";
  dc->driver_path = di->pDriverPath ? di->pDriverPath : u"";
  dc->data_file = di->pDataFile ? di->pDataFile : u"";

  // The interface DLL hears of the DC's life when it exports DrvDocumentEvent; a DLL that cannot
  // be loaded only means no events.
  if (di->pConfigFile && *di->pConfigFile) {
    const DWORD before = GetLastError();
    dc->ui = LoadLibraryW(di->pConfigFile);
    if (dc->ui) {
      dc->doc_event = reinterpret_cast<PFN_DrvDocumentEvent>(
          reinterpret_cast<void (*)(void)>(GetProcAddress(dc->ui, "DrvDocumentEvent")));
    }
    SetLastError(before);
  }

  query_filter(*dc);
  DOCEVENT_CREATEDCPRE pre{nullptr, dc->port.data(), pdm ? as_devmode(given) : nullptr, ic ? TRUE : FALSE};
  PDEVMODEW from_ui = nullptr;
  SetLastError(0);
  if (event(*dc, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof from_ui, &from_ui) ==
      DOCUMENTEVENT_FAILURE) {
    if (!GetLastError()) SetLastError(ERROR_CANCELLED);
    ErrorKeeper keep;
    release(*dc);
    return nullptr;
  }

  // The record the interface DLL asks for, else the caller's, else the printer's default.
  std::vector<BYTE> devmode;
  bool ok = true;
  if (from_ui) {
    ok = copy_devmode(from_ui, &devmode);
    if (!ok) SetLastError(ERROR_INVALID_PARAMETER);
  } else if (pdm) {
    devmode = std::move(given);
  } else {
    ok = default_devmode(*dc, &devmode);
    if (!ok && !GetLastError()) SetLastError(ERROR_INVALID_PARAMETER);
  }
  if (ok) ok = (dc->driver = acquire_driver(dc->driver_path)) != nullptr;
  if (ok) ok = (dc->pdev = enable_pdev(*dc, devmode)) != nullptr;
  if (ok && !insert(dc)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    ok = false;
  }
  if (!ok) {
    ErrorKeeper keep;
    release_device(*dc);
    // The interface DLL learns that the DC it prepared for did not come about.
    event(*dc, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof from_ui, &from_ui);
    release(*dc);
    return nullptr;
  }
  event(*dc, dc->hdc(), DOCUMENTEVENT_CREATEDCPOST, sizeof from_ui, &from_ui);
  return dc->hdc();
}

std::shared_ptr<Dc> dc_of(HDC hdc) {
  auto dc = lookup_as<Dc>(hdc, Kind::Dc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// A DC that can print: not an information context, nor a memory DC.
std::shared_ptr<Dc> print_dc_of(HDC hdc) {
  auto dc = dc_of(hdc);
  if (dc && (dc->ic || dc->memory)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc;
}

// ---- device capabilities --------------------------------------------------------------------

// A size in millimetres from GDIINFO, where a negative value gives micrometres.
int millimetres(ULONG value) {
  const LONG v = static_cast<LONG>(value);
  return v >= 0 ? v : static_cast<int>((-static_cast<int64_t>(v) + 500) / 1000);
}

int device_caps(const GDIINFO& gi, int index) {
  const bool palette = (gi.flRaster & RC_PALETTE) != 0;
  switch (index) {
    case DRIVERVERSION: return static_cast<int>(gi.ulVersion);
    case TECHNOLOGY: return static_cast<int>(gi.ulTechnology);
    case HORZSIZE: return millimetres(gi.ulHorzSize);
    case VERTSIZE: return millimetres(gi.ulVertSize);
    case HORZRES:
    case DESKTOPHORZRES: return static_cast<int>(gi.ulHorzRes);
    case VERTRES:
    case DESKTOPVERTRES: return static_cast<int>(gi.ulVertRes);
    case BITSPIXEL: return static_cast<int>(gi.cBitsPixel);
    case PLANES: return static_cast<int>(gi.cPlanes);
    // Devices of more than 8 bits a pixel have no colour table.
    case NUMCOLORS:
      return static_cast<uint64_t>(gi.cBitsPixel) * gi.cPlanes > 8 ? -1 : static_cast<int>(gi.ulNumColors);
    case TEXTCAPS: return static_cast<int>(gi.flTextCaps);
    case RASTERCAPS: return static_cast<int>(gi.flRaster);
    case ASPECTX: return static_cast<int>(gi.ulAspectX);
    case ASPECTY: return static_cast<int>(gi.ulAspectY);
    case ASPECTXY: return static_cast<int>(gi.ulAspectXY);
    case LOGPIXELSX: return static_cast<int>(gi.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(gi.ulLogPixelsY);
    // The palette indexes mean something only on a palette device.
    case SIZEPALETTE: return palette ? static_cast<int>(gi.ulNumPalReg) : 0;
    case NUMRESERVED: return palette ? 20 : 0;
    case COLORRES: return palette ? static_cast<int>(gi.ulDACRed + gi.ulDACGreen + gi.ulDACBlue) : 0;
    case PHYSICALWIDTH: return gi.szlPhysSize.cx;
    case PHYSICALHEIGHT: return gi.szlPhysSize.cy;
    case PHYSICALOFFSETX: return gi.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return gi.ptlPhysOffset.y;
    case VREFRESH: return static_cast<int>(gi.ulVRefresh);
    case BLTALIGNMENT: return static_cast<int>(gi.ulBltAlignment);
    case SHADEBLENDCAPS: return static_cast<int>(gi.flShadeBlend);
    default: return 0;
  }
}

// ---- escapes --------------------------------------------------------------------------------

std::atomic<winplat::EscapeObserver> g_escape_observer{nullptr};

int escape(HDC hdc, int code, int cb_in, LPCSTR in, int cb_out, LPSTR out) {
  auto dc = dc_of(hdc);
  if (!dc) return SP_ERROR;
  if (dc->memory) return 0;  // a memory DC implements no escape
  if (cb_in < 0 || cb_out < 0 || (cb_in && !in) || (cb_out && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  DOCEVENT_ESCAPE ev{code, cb_in, const_cast<char*>(in)};
  event(*dc, hdc, DOCUMENTEVENT_ESCAPE, sizeof ev, &ev);
  auto drv_escape = dc->driver->get<PFN_DrvEscape>(INDEX_DrvEscape);
  if (!drv_escape) return 0;  // the driver implements no escape
  SURFOBJ scratch;
  if (code == QUERYESCSUPPORT) {
    // The escape asked about is a DWORD; the driver answers for every escape it implements.
    if (cb_in < static_cast<int>(sizeof(DWORD))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return SP_ERROR;
    }
    DWORD asked;
    std::memcpy(&asked, in, sizeof asked);
    return drv_escape(target(*dc, &scratch), QUERYESCSUPPORT, sizeof asked, &asked, 0, nullptr) ? 1 : 0;
  }
  const ULONG r = drv_escape(target(*dc, &scratch), static_cast<ULONG>(code), static_cast<ULONG>(cb_in),
                             const_cast<char*>(in), static_cast<ULONG>(cb_out), out);
  if (const winplat::EscapeObserver watch = g_escape_observer.load()) watch(code, in, cb_in, static_cast<int>(r));
  return static_cast<int>(r);
}

}  // namespace
}  // namespace gdi

using namespace gdi;

EXTERN_C HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  (void)pszPort;  // ignored, as documented
  return create_dc(pwszDriver, pwszDevice, pdm, false);
}

EXTERN_C HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  (void)pszPort;
  return create_dc(pszDriver, pszDevice, pdm, true);
}

EXTERN_C BOOL WINAPI DeleteDC(HDC hdc) {
  auto dc = std::static_pointer_cast<Dc>(remove(hdc, Kind::Dc));
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (dc->memory) {
    release_memory_dc(*dc);
    return TRUE;
  }
  event(*dc, hdc, DOCUMENTEVENT_DELETEDC, 0, nullptr);
  abort_document(*dc);
  release(*dc);
  return TRUE;
}

EXTERN_C int WINAPI GetDeviceCaps(HDC hdc, int index) {
  auto dc = dc_of(hdc);
  if (!dc) return 0;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (dc->memory) return memory_dc_caps(*dc, index);
  return device_caps(dc->pdev->gdiinfo, index);
}

EXTERN_C int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  auto dc = print_dc_of(hdc);
  if (!dc) return SP_ERROR;
  if (!lpdi || lpdi->cbSize < static_cast<int>(offsetof(DOCINFOW, lpszDatatype))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (dc->state != Dc::State::Idle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // The interface DLL sees the caller's document and may put one of its own in its place.
  const DOCINFOW* given = lpdi;
  if (event(*dc, hdc, DOCUMENTEVENT_STARTDOCPRE, sizeof given, &given) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  if (!given) given = lpdi;

  // The driver renders the job itself, so the spooler gets it as it is.
  std::u16string doc_name = given->lpszDocName ? given->lpszDocName : u"";
  std::u16string output = given->lpszOutput ? given->lpszOutput : u"";
  std::u16string datatype = u"RAW";
  DOC_INFO_1W info{doc_name.data(), given->lpszOutput ? output.data() : nullptr, datatype.data()};
  const DWORD job = StartDocPrinterW(dc->printer, 1, reinterpret_cast<LPBYTE>(&info));
  if (!job) return SP_ERROR;
  dc->aborted->store(false);
  if (!enable_surface(*dc)) {
    ErrorKeeper keep;
    AbortPrinter(dc->printer);
    return SP_ERROR;
  }
  dc->job = job;
  dc->state = Dc::State::Document;
  if (auto start = dc->driver->get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)) {
    SetLastError(0);
    if (!start(&dc->surface->so, doc_name.data(), job)) {
      if (!GetLastError()) SetLastError(ERROR_BAD_DRIVER);
      ErrorKeeper keep;
      disable_surface(*dc);
      AbortPrinter(dc->printer);
      dc->state = Dc::State::Idle;
      dc->job = 0;
      return SP_ERROR;
    }
  }
  LONG job_id = static_cast<LONG>(job);
  if (event(*dc, hdc, DOCUMENTEVENT_STARTDOCPOST, sizeof job_id, &job_id) == DOCUMENTEVENT_FAILURE) {
    ErrorKeeper keep;
    abort_document(*dc);
    return SP_ERROR;
  }
  return static_cast<int>(job);
}

EXTERN_C int WINAPI StartPage(HDC hdc) {
  auto dc = print_dc_of(hdc);
  if (!dc) return SP_ERROR;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (dc->state != Dc::State::Document) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (event(*dc, hdc, DOCUMENTEVENT_STARTPAGE, 0, nullptr) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  if (!StartPagePrinter(dc->printer)) return SP_ERROR;
  if (auto start = dc->driver->get<PFN_DrvStartPage>(INDEX_DrvStartPage)) {
    if (!start(&dc->surface->so)) {
      ErrorKeeper keep;
      EndPagePrinter(dc->printer);
      return SP_ERROR;
    }
  }
  dc->state = Dc::State::Page;
  return 1;
}

namespace {

// The end of a page: the driver sends it, the spooler closes it.
int end_page(Dc& dc, HDC hdc) {
  event(dc, hdc, DOCUMENTEVENT_ENDPAGE, 0, nullptr);
  DWORD error = 0;
  if (auto send = dc.driver->get<PFN_DrvSendPage>(INDEX_DrvSendPage)) {
    SetLastError(0);
    if (!send(&dc.surface->so)) error = GetLastError() ? GetLastError() : ERROR_BAD_DRIVER;
  }
  if (!EndPagePrinter(dc.printer) && !error) error = GetLastError();
  dc.state = Dc::State::Document;
  if (error) {
    SetLastError(error);
    return SP_ERROR;
  }
  return 1;
}

}  // namespace

EXTERN_C int WINAPI EndPage(HDC hdc) {
  auto dc = print_dc_of(hdc);
  if (!dc) return SP_ERROR;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (dc->state != Dc::State::Page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  return end_page(*dc, hdc);
}

EXTERN_C int WINAPI EndDoc(HDC hdc) {
  auto dc = print_dc_of(hdc);
  if (!dc) return SP_ERROR;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (dc->state == Dc::State::Idle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // A page left open is ended first, so that it is not lost.
  bool ok = true;
  if (dc->state == Dc::State::Page) ok = end_page(*dc, hdc) > 0;
  event(*dc, hdc, DOCUMENTEVENT_ENDDOCPRE, 0, nullptr);
  DWORD error = ok ? 0 : GetLastError();
  if (auto end = dc->driver->get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) {
    SetLastError(0);
    if (!end(&dc->surface->so, 0) && ok) {
      ok = false;
      error = GetLastError() ? GetLastError() : ERROR_BAD_DRIVER;
    }
  }
  disable_surface(*dc);
  if (!EndDocPrinter(dc->printer) && ok) {
    ok = false;
    error = GetLastError();
  }
  dc->state = Dc::State::Idle;
  dc->job = 0;
  event(*dc, hdc, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr);
  if (!ok) SetLastError(error);
  return ok ? 1 : SP_ERROR;
}

EXTERN_C int WINAPI AbortDoc(HDC hdc) {
  auto dc = print_dc_of(hdc);
  if (!dc) return SP_ERROR;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (dc->state == Dc::State::Idle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  event(*dc, hdc, DOCUMENTEVENT_ABORTDOC, 0, nullptr);
  abort_document(*dc);
  return 1;
}

EXTERN_C HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
  auto dc = dc_of(hdc);
  if (!dc) return nullptr;
  if (dc->memory) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::vector<BYTE> given;
  if (!copy_devmode(lpdm, &given)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  // A device mode changes between pages, never within one.
  if (dc->state == Dc::State::Page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PDEVMODEW in = as_devmode(given);
  PDEVMODEW from_ui = nullptr;
  SetLastError(0);
  if (event(*dc, hdc, DOCUMENTEVENT_RESETDCPRE, sizeof in, &in, sizeof from_ui, &from_ui) == DOCUMENTEVENT_FAILURE) {
    if (!GetLastError()) SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  auto post = [&] {
    ErrorKeeper keep;
    event(*dc, hdc, DOCUMENTEVENT_RESETDCPOST, sizeof from_ui, &from_ui);
  };
  std::vector<BYTE> devmode;
  if (from_ui) {
    if (!copy_devmode(from_ui, &devmode)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      post();
      return nullptr;
    }
  } else {
    devmode = std::move(given);
  }

  auto fresh = enable_pdev(*dc, devmode);
  if (!fresh) {
    post();
    return nullptr;
  }
  if (auto reset = dc->driver->get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)) {
    if (!reset(dc->pdev->dhpdev, fresh->dhpdev)) {
      if (!GetLastError()) SetLastError(ERROR_BAD_DRIVER);
      {
        ErrorKeeper keep;
        disable_pdev(*dc, fresh);
      }
      post();
      return nullptr;
    }
  }
  const bool in_document = dc->state == Dc::State::Document;
  disable_surface(*dc);
  disable_pdev(*dc, dc->pdev);
  dc->pdev = std::move(fresh);
  if (in_document) {
    // The document goes on with the new PDEV: a surface of its own and DrvStartDoc, which knows
    // from the missing name and job that the call comes from ResetDC.
    bool ok = enable_surface(*dc);
    if (ok) {
      if (auto start = dc->driver->get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)) ok = start(&dc->surface->so, nullptr, 0);
    }
    if (!ok) {
      if (!GetLastError()) SetLastError(ERROR_BAD_DRIVER);
      {
        ErrorKeeper keep;
        abort_document(*dc);
      }
      post();
      return nullptr;
    }
  }
  post();
  return hdc;
}

void winplat::set_escape_observer(EscapeObserver observer) { gdi::g_escape_observer.store(observer); }

EXTERN_C int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  return escape(hdc, iEscape, cjInput, lpInData, cjOutput, lpOutData);
}

EXTERN_C int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
  // Escape knows no output size: the driver gets the output buffer with a size of 0.
  auto dc = dc_of(hdc);
  if (!dc) return SP_ERROR;
  if (dc->memory) return 0;
  if (cjIn < 0 || (cjIn && !pvIn)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (iEscape == QUERYESCSUPPORT) return escape(hdc, iEscape, cjIn, pvIn, 0, nullptr);
  DOCEVENT_ESCAPE ev{iEscape, cjIn, const_cast<char*>(pvIn)};
  event(*dc, hdc, DOCUMENTEVENT_ESCAPE, sizeof ev, &ev);
  auto drv_escape = dc->driver->get<PFN_DrvEscape>(INDEX_DrvEscape);
  if (!drv_escape) return 0;
  SURFOBJ scratch;
  return static_cast<int>(drv_escape(target(*dc, &scratch), static_cast<ULONG>(iEscape), static_cast<ULONG>(cjIn),
                                     const_cast<char*>(pvIn), 0, pvOut));
}
