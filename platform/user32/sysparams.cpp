// System metrics, colours and parameters of the platform's one screen: 1920 by 1080 pixels at
// 96 DPI with a 40-pixel task bar at the bottom (or the size and work area the machine's
// settings give), the frame sizes windows.cpp gives windows, and the colours and fonts of the
// default Windows scheme.
#include <windows.h>
#include <winplat/gdi.h>
#include <winplat/root.h>
#include <winplat/screen.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kDefaultScreenX = 1920, kDefaultScreenY = 1080, kTaskBar = 40;
constexpr int kCaption = 23;  // what windows.cpp gives a WS_CAPTION window
constexpr const char* kScreenSizeKey = "ScreenSize";  // "<width>x<height>"
constexpr const char* kWorkAreaKey = "WorkArea";      // "<left>,<top>,<right>,<bottom>"

SIZE screen_size() {
  int w = 0, h = 0;
  const std::string v = winplat::root_setting(kScreenSizeKey);
  if (std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 32767 || h > 32767)
    return {kDefaultScreenX, kDefaultScreenY};
  return {w, h};
}

RECT work_area() {
  const SIZE screen = screen_size();
  const RECT fallback{0, 0, screen.cx, std::max<LONG>(1, screen.cy - kTaskBar)};
  RECT r{};
  const std::string v = winplat::root_setting(kWorkAreaKey);
  if (std::sscanf(v.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) != 4) return fallback;
  r.left = std::clamp<LONG>(r.left, 0, screen.cx);
  r.right = std::clamp<LONG>(r.right, 0, screen.cx);
  r.top = std::clamp<LONG>(r.top, 0, screen.cy);
  r.bottom = std::clamp<LONG>(r.bottom, 0, screen.cy);
  return r.left < r.right && r.top < r.bottom ? r : fallback;
}

LOGFONTW ui_font(LONG weight = FW_NORMAL) {
  LOGFONTW lf{};
  lf.lfHeight = -12;  // 9 points at 96 DPI
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  const char16_t face[] = u"Segoe UI";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  return lf;
}

// The colours of the screen; the title bars are those of the classic look's standard scheme (a
// dark blue running into light blue for the active window, greys for the others), the look the
// frames are drawn in.
constexpr std::array<COLORREF, 31> kColors = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(0, 120, 215),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),        // (unused)
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 120, 215),    // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};

}  // namespace

EXTERN_C int WINAPI GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN: case SM_CXVIRTUALSCREEN: return screen_size().cx;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return screen_size().cy;
    case SM_XVIRTUALSCREEN: case SM_YVIRTUALSCREEN: return 0;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    // A sizing frame is this plus the padded border: 8 pixels in all, as AdjustWindowRectEx adds.
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXPADDEDBORDER: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER: return 1;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CYSMCAPTION: return 23;
    case SM_CXSIZE: case SM_CYSIZE: return 22;
    case SM_CXFULLSCREEN: { const RECT a = work_area(); return a.right - a.left; }
    case SM_CYFULLSCREEN: { const RECT a = work_area(); return a.bottom - a.top - kCaption; }
    case SM_CXMAXIMIZED: { const RECT a = work_area(); return a.right - a.left + 16; }
    case SM_CYMAXIMIZED: { const RECT a = work_area(); return a.bottom - a.top + 16; }
    case SM_CXMIN: return 136;
    case SM_CYMIN: return 39;
    case SM_CXMINTRACK: return 136;
    case SM_CYMINTRACK: return 39;
    // The largest window the user can size: the whole screen with its sizing frames and a
    // little more, as Windows gives it.
    case SM_CXMAXTRACK: return screen_size().cx + 2 * 8 + 4;
    case SM_CYMAXTRACK: return screen_size().cy + 2 * 8 + 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING: case SM_CYICONSPACING: return 75;
    case SM_MOUSEPRESENT: case SM_NETWORK: case SM_CMONITORS: case SM_SAMEDISPLAYFORMAT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_SWAPBUTTON: case SM_CLEANBOOT: case SM_REMOTESESSION: return 0;
    default: return 0;
  }
}

EXTERN_C DWORD WINAPI GetSysColor(int nIndex) {
  if (nIndex < 0 || size_t(nIndex) >= kColors.size()) return 0;
  return kColors[size_t(nIndex)];
}

EXTERN_C HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || size_t(nIndex) >= kColors.size() || nIndex == 25) return nullptr;
  static std::mutex m;
  static std::array<HBRUSH, 31> brushes{};
  std::lock_guard<std::mutex> g(m);
  HBRUSH& b = brushes[size_t(nIndex)];
  if (!b) b = CreateSolidBrush(kColors[size_t(nIndex)]);
  return b;
}

namespace {
// A fill with (HBRUSH)(COLOR_x + 1) takes these brushes; gdi32 may outlive user32.
struct SysColourBrushHook {
  SysColourBrushHook() { winplat::set_system_colour_brushes(GetSysColorBrush); }
  ~SysColourBrushHook() { winplat::set_system_colour_brushes(nullptr); }
} g_sys_colour_brush_hook;
}  // namespace

EXTERN_C BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT) {
  if (!pvParam) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (uiAction) {
    case SPI_GETWORKAREA:
      *static_cast<RECT*>(pvParam) = work_area();
      return TRUE;
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT:
      *static_cast<UINT*>(pvParam) = 4;
      return TRUE;
    case SPI_GETMOUSEHOVERTIME:
      *static_cast<UINT*>(pvParam) = 400;
      return TRUE;
    case SPI_GETICONTITLELOGFONT:
      if (uiParam != sizeof(LOGFONTW)) break;
      *static_cast<LOGFONTW*>(pvParam) = ui_font();
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      // Callers built for systems before the padded border pass the shorter record.
      constexpr UINT kShort = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
      auto* out = static_cast<NONCLIENTMETRICSW*>(pvParam);
      const UINT size = out->cbSize;
      if ((size != sizeof(NONCLIENTMETRICSW) && size != kShort) || (uiParam != 0 && uiParam != size)) break;
      const NONCLIENTMETRICSW m{.cbSize = size, .iBorderWidth = 1, .iScrollWidth = 17, .iScrollHeight = 17,
                               .iCaptionWidth = 36, .iCaptionHeight = 22, .lfCaptionFont = ui_font(),
                               .iSmCaptionWidth = 22, .iSmCaptionHeight = 22, .lfSmCaptionFont = ui_font(),
                               .iMenuWidth = 19, .iMenuHeight = 19, .lfMenuFont = ui_font(),
                               .lfStatusFont = ui_font(), .lfMessageFont = ui_font(), .iPaddedBorderWidth = 4};
      std::memcpy(out, &m, size);
      return TRUE;
    }
    default: break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

EXTERN_C UINT WINAPI GetDpiForSystem(void) { return USER_DEFAULT_SCREEN_DPI; }

EXTERN_C UINT WINAPI GetDpiForWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return USER_DEFAULT_SCREEN_DPI;
}

namespace winplat {

void set_screen_size(int width, int height) {
  char v[32] = "";
  if (width >= 1 && height >= 1) std::snprintf(v, sizeof v, "%dx%d", width, height);
  set_root_setting(kScreenSizeKey, v);
}

void set_work_area(const RECT& area) {
  char v[64] = "";
  if (area.left < area.right && area.top < area.bottom)
    std::snprintf(v, sizeof v, "%d,%d,%d,%d", int(area.left), int(area.top), int(area.right), int(area.bottom));
  set_root_setting(kWorkAreaKey, v);
}

}  // namespace winplat
