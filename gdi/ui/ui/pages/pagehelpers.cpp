// The pages' shared helpers.
#include "pagehelpers.h"

#include <commctrl.h>
#include <commdlg.h>
#include <htmlhelp.h>
#include <strsafe.h>
#include <winspool.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "langres.h"
#include "tables.h"

HMODULE ContextLanguageLibrary(const UiContext* ctx) {
  return ctx && ctx->resourceLibrary ? ctx->resourceLibrary : ProcessLanguageLibrary();
}

// A control whose string is missing or empty keeps the text it already has, so one buffer can
// serve the title and the whole table in turn.
void SetDialogTexts(HWND hDlg, HMODULE lib, int titleId, const TextEntry* table, size_t count) {
  WCHAR text[512];
  if (titleId && LoadLanguageString(lib, static_cast<UINT>(titleId), text, ARRAYSIZE(text)) > 0)
    SetWindowTextW(hDlg, text);
  for (size_t i = 0; i < count; ++i) {
    HWND item = GetDlgItem(hDlg, table[i].control);
    if (item && LoadLanguageString(lib, static_cast<UINT>(table[i].stringId), text, ARRAYSIZE(text)) > 0)
      SetWindowTextW(item, text);
  }
}

// Null until WM_INITDIALOG has stored the pointer, so RunPageSkeleton has to allow for messages
// that reach the dialog earlier.
UiContext* PageContext(HWND hDlg) { return reinterpret_cast<UiContext*>(GetWindowLongPtrW(hDlg, DWLP_USER)); }

// Relies on the page being a direct child of the sheet, since GetParent supplies the window that
// receives PSM_CHANGED.
void NotifySheetChanged(HWND page) { SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0); }

// The context is dereferenced unchecked; callers must pass one.
bool WithoutDuplexUnit(const UiContext* ctx) { return IsModelWithoutDuplex(ctx->driverName) != FALSE; }

short DuplexSetting(UiContext* ctx) {
  // GetPublicField leaves its output alone when there is no record, so this starting value is what
  // the caller then gets. The context is not const because an out-of-range duplex value is
  // corrected in the record while it is read.
  SHORT d = 1;
  GetPublicField(ctx, DM_DUPLEX, &d);
  return d;
}

// The first matching entry wins. As 0 also means "not found", an entry whose topic is 0 counts as
// no entry.
int FindHelpTopic(const HelpEntry* table, size_t count, int control) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].control == control) return table[i].topic;
  return 0;
}

void ShowControlHelp(HWND hDlg, const HELPINFO* info, const HelpEntry* table, size_t count, const UiContext* ctx) {
  if (!ctx || !info || info->iContextType != HELPINFO_WINDOW) return;
  // Topic 0 must stop here: ShowContextHelp would take it as a request for the contents page.
  if (const int topic = FindHelpTopic(table, count, info->iCtrlId))
    ShowContextHelp(hDlg, static_cast<DWORD>(topic), ctx->driverName);
}

void ComboFillFromIdTable(HWND hDlg, int control, int count, const ListEntry* table, int select, HMODULE library) {
  HWND combo = GetDlgItem(hDlg, control);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  HMODULE lib = library ? library : ProcessLanguageLibrary();
  for (int i = 0; i < count; ++i) {
    WCHAR text[512];
    LoadResString(lib, static_cast<UINT>(table[i].stringId), text, ARRAYSIZE(text));
    // CB_INSERTSTRING does not sort, even in a list with the sort style, so positions keep the
    // table's order and the index in select points at the intended entry. A negative answer means
    // that nothing was inserted, and then there is no item to give a value to.
    const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), table[i].value);
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

HRESULT GetFeatureValue(const UiContext* ctx, LPCSTR key, void* out, DWORD size) {
  if (!ctx) return E_PENDING;
  // Picks the overload that works on the item table and the private record. A missing private
  // record is passed on to it, while the write below stops with E_FAIL.
  return GetFeatureValue(ctx->featureItems, ctx->privateSettings, key, out, size);
}

HRESULT SetFeatureValue(UiContext* ctx, LPCSTR key, const void* in, DWORD size) {
  if (!ctx) return E_PENDING;
  if (!ctx->privateSettings) return E_FAIL;
  return SetFeatureValue(ctx->featureItems, ctx->privateSettings, key, in, size);
}

// Reading can change the record, because a bad value is replaced in place. A field without a case
// leaves *out as it was and still returns 0, so callers should set a starting value first, as
// DuplexSetting does.
HRESULT GetPublicField(UiContext* ctx, DWORD field, SHORT* out) {
  if (!ctx || !ctx->publicSettings) return E_PENDING;
  DEVMODEW* dm = ctx->publicSettings;
  // A field outside its range reads as its default, which is written back.
  auto keep = [out](short& v, bool ok, short fallback) { *out = ok ? v : (v = fallback); };
  switch (field) {
    case DM_ORIENTATION: keep(dm->dmOrientation, dm->dmOrientation >= 0 && dm->dmOrientation <= 2, 1); break;
    case DM_PAPERSIZE: *out = dm->dmPaperSize; break;
    case DM_PAPERLENGTH: *out = dm->dmPaperLength; break;
    case DM_PAPERWIDTH: *out = dm->dmPaperWidth; break;
    // Reads as 100 whatever dmScale holds, including a value stored by SetPublicField.
    case DM_SCALE: *out = 100; break;
    // A bad count falls back to 1 and is not moved to the nearest limit: 0 gives 1, and 1000 gives
    // 1 as well, not 999.
    case DM_COPIES: keep(dm->dmCopies, dm->dmCopies >= 1 && dm->dmCopies <= 999, 1); break;
    case DM_COLOR: *out = dm->dmColor; break;
    case DM_DUPLEX: keep(dm->dmDuplex, dm->dmDuplex >= 1 && dm->dmDuplex <= 3, 1); break;
    case DM_COLLATE: keep(dm->dmCollate, dm->dmCollate >= 0, 0); break;
    case DM_MEDIATYPE:
      // The upper limit also guarantees that the cast to SHORT below loses nothing, since
      // dmMediaType is a DWORD.
      if (dm->dmMediaType < 1 || dm->dmMediaType > 266) dm->dmMediaType = 1;
      *out = static_cast<SHORT>(dm->dmMediaType);
      break;
    default: break;
  }
  return 0;
}

// Stores the value without a range check and leaves dmFields alone. For the fields GetPublicField
// checks, a bad value stays in the record until the next read corrects it.
HRESULT SetPublicField(UiContext* ctx, DWORD field, SHORT value) {
  if (!ctx || !ctx->publicSettings) return E_PENDING;
  DEVMODEW* dm = ctx->publicSettings;
  switch (field) {
    case DM_ORIENTATION: dm->dmOrientation = value; break;
    case DM_PAPERSIZE: dm->dmPaperSize = value; break;
    case DM_PAPERLENGTH: dm->dmPaperLength = value; break;
    case DM_PAPERWIDTH: dm->dmPaperWidth = value; break;
    case DM_SCALE: dm->dmScale = value; break;
    case DM_COPIES: dm->dmCopies = value; break;
    case DM_COLOR: dm->dmColor = value; break;
    case DM_DUPLEX: dm->dmDuplex = value; break;
    case DM_COLLATE: dm->dmCollate = value; break;
    // Widened with its sign: -1 becomes 0xFFFFFFFF, which the next GetPublicField finds above 266
    // and turns into 1.
    case DM_MEDIATYPE: dm->dmMediaType = static_cast<DWORD>(static_cast<LONG>(value)); break;
    case DM_DEFAULTSOURCE: dm->dmDefaultSource = value; break;
    case DM_PRINTQUALITY: dm->dmPrintQuality = value; break;
    case DM_YRESOLUTION: dm->dmYResolution = value; break;
    default: return E_FAIL;
  }
  return 0;
}

void SetDefaultSourceByIndex(int position, UiContext* ctx) {
  static const short kBins[] = {7, 4, 1, 257, 258, 259};
  // The bound 6 has to match the length of kBins. Position 3 stores 257; a position outside the
  // list, such as the -1 a combo box reports for no selection, leaves the record unchanged.
  if (ctx && ctx->publicSettings && position >= 0 && position < 6) ctx->publicSettings->dmDefaultSource = kBins[position];
}

// Returns 1 on failure too, so the result tells nothing about whether help opened;
// PageSkeletonNotify hands it on as its answer to PSN_HELP.
int ShowContextHelp(HWND owner, DWORD topic, LPCWSTR driverName) {
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  // The null server and environment ask for the local machine's own driver directory. The buffer
  // size is counted in bytes here, unlike the character counts below.
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed)) return 1;
  WCHAR file[130];
  if (!GetHelpFilePath(driverName, file, ARRAYSIZE(file))) return 1;
  WCHAR path[MAX_PATH];
  // The format puts nothing between the 3 and the file name, so a separator there has to come from
  // GetHelpFilePath. A path that does not fit ends the call, so a shortened one is never opened.
  if (FAILED(StringCchPrintfW(path, ARRAYSIZE(path), u"%s\\3%s", dir, file))) return 1;
  if (topic)
    HtmlHelpW(owner, path, HH_HELP_CONTEXT, topic);
  else
    HtmlHelpW(owner, path, HH_DISPLAY_TOPIC, 0);
  return 1;
}

namespace {

// A picture of a library in its own size at the item's top-left corner or centred in it: copied,
// or with the key colour transparent.
void DrawLibraryBitmap(HMODULE library, int bitmapId, const DRAWITEMSTRUCT* di, COLORREF key, bool centred) {
  // A null library is caught first because LoadBitmapW would read it as a request for one of the
  // system's predefined bitmaps.
  HBITMAP bitmap = library ? LoadBitmapW(library, MAKEINTRESOURCEW(bitmapId)) : nullptr;
  if (!bitmap) return;
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  const RECT& r = di->rcItem;
  LONG x = r.left, y = r.top;
  // A 40-pixel picture in a 100-pixel item starts 30 pixels in. A picture larger than the item
  // gets a negative offset and overhangs on both sides.
  if (centred) x += ((r.right - r.left) - bm.bmWidth) / 2, y += ((r.bottom - r.top) - bm.bmHeight) / 2;
  const RECT at{x, y, x + bm.bmWidth, y + bm.bmHeight};
  // CLR_INVALID lies outside the range of RGB colours, so it can stand for "no key". The target
  // has the bitmap's own size, so neither branch enlarges or shrinks it.
  if (key == CLR_INVALID) DrawBitmapStretched(di->hDC, bitmap, &at);
  else DrawBitmapTransparent(di->hDC, bitmap, &at, key);
  // Both drawing functions have taken the bitmap out of their memory DC by now; DeleteObject fails
  // on one still selected.
  DeleteObject(bitmap);
}

}  // namespace

void DrawBitmapAtCorner(HMODULE library, int bitmapId, const DRAWITEMSTRUCT* di, COLORREF key) {
  DrawLibraryBitmap(library, bitmapId, di, key, false);
}

void DrawBitmapCentred(HMODULE library, int bitmapId, const DRAWITEMSTRUCT* di, COLORREF key) {
  DrawLibraryBitmap(library, bitmapId, di, key, true);
}

namespace {

// The module holding this code: the owner of the tool tips it makes.
HINSTANCE ThisModule() {
  HMODULE self = nullptr;
  // Looked up by the address of this function, because GetModuleHandleW(nullptr) would name the
  // host program when the code runs in a DLL. The reference count stays unchanged, so there is
  // nothing to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &self);
  return self;
}

UINT BoxFlags(UINT flags) { return LanguageIsRightToLeft() ? flags | MB_RTLREADING | MB_RIGHT : flags; }

}  // namespace

// The buffer must hold 260 characters. MarkSettingsCustom takes a result of 0 as the sign to use
// its own fallback name.
int LoadCustomSettingsName(HMODULE library, LPWSTR buffer) {
  WCHAR text[260];
  const int n = LoadResString(library, 268, text, ARRAYSIZE(text));
  StringCchPrintfW(buffer, 260, u"%s", text);
  return n;
}

void MarkSettingsCustom(UiContext* ctx) {
  if (!ctx || !ctx->privateSettings) return;
  WCHAR name[260];
  if (LoadCustomSettingsName(ContextLanguageLibrary(ctx), name) == 0) StringCchCopyW(name, ARRAYSIZE(name), u"Untitled");
  // Copies at most 23 characters and adds the terminator, so a 30-character name is cut to fit the
  // 24 given here.
  StringCchCopyNW(ctx->privateSettings->FavoriteName, 24, name, 23);
}

bool IsReservedWatermarkName(LPCWSTR name, const UiContext* ctx) {
  WCHAR reserved[32];
  LoadResString(ContextLanguageLibrary(ctx), 265, reserved, ARRAYSIZE(reserved));
  // The whole name is compared, with regard to case; a null name is not reserved.
  return name && lstrcmpW(name, reserved) == 0;
}

void SetInfoIcon(HWND hDlg, int control, HMODULE library) {
  // Loaded once for the process; sheets on other threads take the same icon.
  static std::once_flag once;
  static HICON icon = nullptr;
  // Only the first call's library counts: later calls get that icon even if they pass another one.
  // A failed load sticks too, as the null is kept and not tried again.
  std::call_once(once, [library] {
    icon = static_cast<HICON>(LoadImageW(library, MAKEINTRESOURCEW(1077),
                                         IMAGE_ICON, 18, 18, LR_DEFAULTCOLOR));
  });
  HWND item = GetDlgItem(hDlg, control);
  SendMessageW(item, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  ShowWindow(item, SW_HIDE);
}

namespace {

// A control of the dialog as a tooltip's tool: tracked through its window, its text asked for
// each time the tip shows.
TTTOOLINFOW ControlTool(HWND hDlg, HWND control) {
  // The tooltip identifies a tool by hwnd and uId together, so creation and refresh both build it
  // here to match. The callback text makes the tip send TTN_GETDISPINFOW to the dialog, which
  // PageSkeletonNotify passes to the page's tooltip handler. TTF_SUBCLASS lets the tip watch the
  // mouse itself, without relayed messages.
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hDlg;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  return tool;
}

}  // namespace

HWND CreateControlTooltip(HWND hDlg, int control) {
  INITCOMMONCONTROLSEX icc{sizeof icc, 0xFF};
  InitCommonControlsEx(&icc);
  // The dialog owns the tip, so Windows destroys it together with the dialog.
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hDlg, nullptr,
                             ThisModule(), nullptr);
  if (!tip) return nullptr;
  SetWindowPos(tip, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  TTTOOLINFOW tool = ControlTool(hDlg, GetDlgItem(hDlg, control));
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // Setting a width is also what allows a tip to wrap over several lines.
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300);
  // A COLORREF holds blue in its high byte: this is red 255, green 246, blue 216, a pale cream.
  SendMessageW(tip, TTM_SETTIPBKCOLOR, 0xD8F6FF, 0);
  return tip;
}

void RefreshControlTooltip(HWND hDlg, HWND tooltip, int control) {
  HWND item = GetDlgItem(hDlg, control);
  // IsWindowEnabled is false for a null window too, so a missing control ends here just as a
  // disabled one does.
  if (!tooltip || !IsWindowEnabled(item)) return;
  // Switching the tip off hides one that is showing; the text is then asked for again before it is
  // switched back on.
  SendMessageW(tooltip, TTM_ACTIVATE, FALSE, 0);
  TTTOOLINFOW tool = ControlTool(hDlg, item);
  SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltip, TTM_ACTIVATE, TRUE, 0);
}

void MeasureItemHeight(HWND hDlg, MEASUREITEMSTRUCT* item) {
  HWND control = GetDlgItem(hDlg, static_cast<int>(item->CtlID));
  HDC dc = GetDC(control);
  // Twelve points in pixels: 96 dpi gives 16 and 144 dpi gives 24, while 72 dpi gives 12 and is
  // raised to 16 below. Multiplying first keeps the integer division from losing the fraction
  // early. Should the control not be found, GetDC(nullptr) supplies the screen's DC, which has a
  // resolution as well.
  const int height = GetDeviceCaps(dc, LOGPIXELSY) * 12 / 72;
  ReleaseDC(control, dc);
  item->itemHeight = static_cast<UINT>(height < 16 ? 16 : height);
}

// Returns 1 in each case, also for a null or invalid bitmap, when nothing is drawn.
int DrawBitmapStretched(HDC dc, HBITMAP bitmap, const RECT* rect) {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm)) return 1;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  const int mode = SetStretchBltMode(dc, COLORONCOLOR);
  // A monochrome source takes its two colours from the target DC: clear bits the text colour, set
  // bits the background colour. Black and white keep such a picture as it is.
  const COLORREF bk = SetBkColor(dc, RGB(255, 255, 255)), fg = SetTextColor(dc, RGB(0, 0, 0));
  // A mirrored page places the picture mirrored but shows it as drawn, whole: paper, digits and
  // the printer are never seen from behind.
  const BitmapOrientationKept kept(dc);
  StretchBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, mem, 0, 0, bm.bmWidth,
             bm.bmHeight, SRCCOPY);
  SetStretchBltMode(dc, mode);
  SetBkColor(dc, bk);
  SetTextColor(dc, fg);
  // The bitmap belongs to the caller, who can only delete it once it is out of this DC.
  SelectObject(mem, old);
  DeleteDC(mem);
  return 1;
}

// Works in two passes with a monochrome mask: the first clears the picture's shape on the target,
// the second adds the picture. It alters the caller's bitmap, whose key-coloured pixels end up
// black, so a second call on the same handle would no longer find the key; DrawLibraryBitmap loads
// a new one for each drawing.
int DrawBitmapTransparent(HDC dc, HBITMAP bitmap, const RECT* rect, COLORREF key) {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm)) return 1;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  HDC image = CreateCompatibleDC(dc), mask = CreateCompatibleDC(dc);
  HBITMAP maskBitmap = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
  HGDIOBJ oldImage = SelectObject(image, bitmap), oldMask = SelectObject(mask, maskBitmap);
  // The mask: white where the picture has the key colour.
  const COLORREF bk = SetBkColor(image, key);
  // Copying colour to monochrome sets the bits where the source equals its DC's background colour,
  // which is why the key was put there first.
  BitBlt(mask, 0, 0, bm.bmWidth, bm.bmHeight, image, 0, 0, SRCCOPY);
  SetBkColor(image, bk);
  // The picture's key colour blackened: AND with the inverted mask.
  const COLORREF ibk = SetBkColor(image, RGB(255, 255, 255)), ifg = SetTextColor(image, RGB(0, 0, 0));
  BitBlt(image, 0, 0, bm.bmWidth, bm.bmHeight, mask, 0, 0, 0x00220326 /* DSna */);
  SetBkColor(image, ibk);
  SetTextColor(image, ifg);
  const COLORREF dbk = SetBkColor(dc, RGB(255, 255, 255)), dfg = SetTextColor(dc, RGB(0, 0, 0));
  {
    const BitmapOrientationKept kept(dc);  // shown as drawn in a mirrored page too
    // For a key pixel the mask is white, so the AND keeps the target and the OR then adds black,
    // which changes nothing. For a red pixel the mask is black: the AND clears the target and the
    // OR puts red there. The order of the two calls matters.
    StretchBlt(dc, rect->left, rect->top, w, h, mask, 0, 0, bm.bmWidth, bm.bmHeight, SRCAND);
    StretchBlt(dc, rect->left, rect->top, w, h, image, 0, 0, bm.bmWidth, bm.bmHeight, SRCPAINT);
  }
  SetBkColor(dc, dbk);
  SetTextColor(dc, dfg);
  SelectObject(image, oldImage);
  SelectObject(mask, oldMask);
  DeleteObject(maskBitmap);
  DeleteDC(image);
  DeleteDC(mask);
  return 1;
}

namespace {

const BYTE kBrighten[10] = {80, 70, 60, 50, 40, 30, 20, 10, 5, 0};
const BYTE kDarken[10] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45};

void AdjustPreviewPixels(BYTE* bits, int stride, int height, int level) {
  // Levels outside 1..10 count as the nearest end of the tables.
  const int index = (level < 1 ? 1 : level > 10 ? 10 : level) - 1;
  // Level 1 adds 80 and level 2 adds 70; from level 3 on the step is subtracted, 15 at level 4 and
  // 45 at level 10. A level of 0 or less brightens like level 1.
  const bool brighten = level < 3;
  const int step = brighten ? kBrighten[index] : kDarken[index];
  // Leaves a border of the picture untouched: with a height of 10 only rows 3 to 7 change, and
  // below a height of 6 none do.
  for (int y = 3; y <= height - 3; ++y) {
    BYTE* row = bits + static_cast<size_t>(y) * static_cast<size_t>(stride);
    // Starts at the fourth pixel and stops at least six bytes short of the row's end, so the three
    // bytes at p stay inside the row.
    for (int o = 9; o < stride - 6; o += 3) {
      BYTE* p = row + o;
      const int grey = ((30 * p[0] + 59 * p[1] + 11 * p[2] + 50) / 100) & 0xFF;
      // White stays white; darkening would otherwise tint the empty paper. Rounding lets
      // near-white through as well: bytes 255, 255, 251 still give 255.
      if (grey == 255) continue;
      for (int c = 0; c < 3; ++c) {
        const int v = brighten ? p[c] + step : p[c] - step;
        // Clamped because a plain cast would wrap: 250 + 80 becomes 255 and 10 - 45 becomes 0.
        p[c] = static_cast<BYTE>(v > 255 ? 255 : v < 0 ? 0 : v);
      }
    }
  }
}

}  // namespace

// The bitmap is read into a 24-bit buffer, where mirroring, density and the white frame are
// applied, then scaled into an off-screen bitmap of the target's size and copied to dc in one
// step. If the bitmap or a resource checked up front is unavailable, dc stays untouched.
void ComposeLayoutPreview(HDC dc, HBITMAP bitmap, const RECT* rect, SHORT level, SHORT turn, SHORT scale) {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
  const int w = bm.bmWidth, h = bm.bmHeight;
  // Rows of a DIB are padded to a multiple of four bytes: 10 pixels need 30 bytes and take 32.
  const int stride = ((w * 3 + 3) / 4) * 4;
  const int rw = rect->right - rect->left, rh = rect->bottom - rect->top;
  HDC mem = CreateCompatibleDC(dc);
  std::vector<BYTE> buffer;
  HBITMAP work = nullptr;
  try {
    // A failed allocation leaves the buffer empty, which the check below treats like a missing DC
    // or bitmap.
    buffer.assign(static_cast<size_t>(stride) * static_cast<size_t>(h) + 2048, 0);
  } catch (...) {
  }
  // Made to match dc, not mem: a new memory DC holds a monochrome bitmap, and one made to match it
  // would have no colours.
  if (mem && !buffer.empty()) work = CreateCompatibleBitmap(dc, rw, rh);
  if (!mem || buffer.empty() || !work) {
    if (work) DeleteObject(work);
    if (mem) DeleteDC(mem);
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A positive height makes the rows bottom-up, so row 0 of the buffer is the lowest line of the
  // picture.
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(mem, bitmap, 0, static_cast<UINT>(h), buffer.data(), &info, DIB_RGB_COLORS);
  if (LanguageIsRightToLeft()) {
    // Each row is reversed pixel by pixel, keeping a pixel's three bytes in order: at a width of
    // 10, pixel 0 moves to byte 27. A second buffer is needed because reading and writing in place
    // would overwrite pixels not yet moved.
    std::vector<BYTE> mirrored(buffer.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        std::memcpy(&mirrored[static_cast<size_t>(y * stride + (w - 1 - x) * 3)], &buffer[static_cast<size_t>(y * stride + x * 3)], 3);
    buffer.swap(mirrored);
  }
  // Level 3 is the neutral density. AdjustPreviewPixels has no such case and would darken by 10.
  if (level != 3) AdjustPreviewPixels(buffer.data(), stride, h, level);
  HGDIOBJ old = SelectObject(mem, work);
  if (turn) {
    StretchDIBits(mem, 0, 0, w, h, 0, 0, w, h, buffer.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    StretchBlt(mem, rw - 1, rh - 1, -rw, -rh, mem, 0, 0, rw, rh, SRCCOPY);
    GetDIBits(mem, work, 0, static_cast<UINT>(h), buffer.data(), &info, DIB_RGB_COLORS);
  }
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  if (white) {
    RECT all{0, 0, rw, rh};
    // Painted first because a picture scaled below 100 covers only part of the area.
    FillRect(mem, &all, white);
    DeleteObject(white);
    int dw = rw, dh = rh;
    if (scale != 100) {
      // At scale 50 a 200-pixel target gives a 100-pixel picture.
      dw = rw * scale / 100, dh = rh * scale / 100;
      // A white frame around the picture: three rows at the top, two at the bottom (the buffer
      // is bottom-up), the first and last pixel of every other row.
      for (int y = 0; y < h; ++y) {
        BYTE* row = &buffer[static_cast<size_t>(y) * static_cast<size_t>(stride)];
        if (y < 3 || y >= h - 2)
          std::memset(row, 0xFF, static_cast<size_t>(w) * 3);
        else
          std::memset(row, 0xFF, 3), std::memset(row + (w - 1) * 3, 0xFF, 3);
      }
    }
    // Drawn from the top-left corner, so a smaller picture leaves white at the right and below,
    // and one above 100 is cut off at the edge of the work bitmap.
    StretchDIBits(mem, 0, 0, dw, dh, 0, 0, w, h, buffer.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    if (scale != 100) {
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
      HGDIOBJ oldPen = SelectObject(mem, pen);
      // The first point is repeated to close the outline, which runs around the full area, not the
      // scaled picture. The last pixel is at rw - 1 and rh - 1; a line at rw would fall outside
      // the bitmap.
      const POINT outline[] = {{0, 0}, {rw - 1, 0}, {rw - 1, rh - 1}, {0, rh - 1}, {0, 0}};
      Polyline(mem, outline, 5);
      SelectObject(mem, oldPen);
      DeleteObject(pen);
    }
    BitBlt(dc, rect->left, rect->top, rw, rh, mem, 0, 0, SRCCOPY);
  }
  // The work bitmap has to leave the DC before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(work);
  DeleteDC(mem);
}

// The folder buffer works both ways: it goes in as the starting directory and comes back holding
// the full path of the file, cut to 255 characters. A cancelled dialog and a failed one both
// return 0.
int ChooseOpenFile(HWND owner, LPWSTR folder, LPCWSTR filter) {
  // Starts empty because the dialog would show any text found here as the proposed file name.
  WCHAR file[260] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  ofn.lpstrInitialDir = folder;
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOLONGNAMES;
  if (!GetOpenFileNameW(&ofn)) return 0;
  StringCchCopyNW(folder, 256, file, 255);
  return 1;
}

// The one place where BoxFlags is applied; the other message functions pass through here, so they
// need not add the right-to-left flags.
int ShowMessageBoxText(HWND owner, HMODULE library, UINT captionId, LPCWSTR text, UINT flags) {
  HMODULE lib = library ? library : ProcessLanguageLibrary();
  WCHAR caption[260];
  LoadResString(lib, captionId, caption, ARRAYSIZE(caption));
  return MessageBoxW(owner, text, caption, BoxFlags(flags));
}

int ShowMessageBoxIds(HWND owner, HMODULE library, UINT captionId, UINT textId, UINT flags) {
  HMODULE lib = library ? library : ProcessLanguageLibrary();
  WCHAR text[2560];
  LoadResString(lib, textId, text, ARRAYSIZE(text));
  // Hands on the library already chosen, so caption and text come from the same language.
  return ShowMessageBoxText(owner, lib, captionId, text, flags);
}

void ShowMessageBoxIds(HWND owner, UINT captionId, UINT textId) { ShowMessageBoxIds(owner, nullptr, captionId, textId, MB_OK); }

namespace {

int Box(const MessageRequest* request, UINT captionId, UINT flags) {
  return ShowMessageBoxIds(request->owner, nullptr, captionId, static_cast<UINT>(request->textId), flags);
}

const WCHAR kSpecialChars[] = u"<>(),;?:|\\/'.\"*";

bool IsSpecial(WCHAR c) {
  for (const WCHAR* s = kSpecialChars; *s; ++s)
    if (*s == c) return true;
  return false;
}

}  // namespace

void ShowWarningBox(const MessageRequest* request) { Box(request, 2000, MB_ICONWARNING); }
void ShowErrorBox(const MessageRequest* request) { Box(request, 2070, MB_ICONERROR); }
// Answers IDYES or IDNO, or 0 if the box could not be shown. It shares caption 2000 with the
// warning box.
int AskYesNoWarning(const MessageRequest* request) { return Box(request, 2000, MB_ICONWARNING | MB_YESNO); }

// An empty text is valid, but a null one is not allowed for. The full stop is among the refused
// characters, so "a.b" fails.
bool IsValidNameText(LPCWSTR text) {
  for (; *text; ++text)
    if (IsSpecial(*text)) return false;
  return true;
}

// Works in place: the write position never passes the read position. "a:b*c" becomes "abc", and a
// text of special characters only becomes empty.
LPWSTR RemoveSpecialChars(LPWSTR text) {
  WCHAR* out = text;
  for (const WCHAR* in = text; *in; ++in)
    if (!IsSpecial(*in)) *out++ = *in;
  *out = 0;
  return text;
}

HRESULT CopyStringA(LPSTR buffer, size_t capacity, LPCSTR source) {
  // The capacity includes the terminator. A source that is too long is cut and still terminated,
  // with STRSAFE_E_INSUFFICIENT_BUFFER as the result.
  return StringCchCopyA(buffer, capacity, source);
}

// ---- bitmap file check ------------------------------------------------------------------------

int CheckBitmapFile(LPCWSTR pszPath) {
  if (!pszPath) return 1;
  // Sharing for reading only means that a file another program holds open for writing fails to
  // open and gives 1.
  HANDLE file = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  int result = 1;
  LARGE_INTEGER size{};
  char magic[2] = {};
  DWORD read = 0;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    // Size is judged before content, so an oversized file gives 2 whatever it contains; one of
    // exactly 31457280 bytes still passes. A one-byte file stays at 1, because the read returns
    // fewer than two bytes.
    if (size.QuadPart > WATERMARK_BITMAP_MAX_BYTES)
      result = 2;
    else if (ReadFile(file, magic, sizeof magic, &read, nullptr) && read == sizeof magic && magic[0] == 'B' &&
             magic[1] == 'M')
      result = 0;
  }
  CloseHandle(file);
  return result;
}
