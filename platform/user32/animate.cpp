// AnimateWindow without a screen: the animation's frames are never seen, so the call checks what
// Windows checks and then leaves the window as the animation would: shown (painted, activated
// with AW_ACTIVATE) or hidden, at the place where it stands.
#include <windows.h>

EXTERN_C BOOL WINAPI AnimateWindow(HWND hWnd, DWORD, DWORD dwFlags) {
  if (!IsWindow(hWnd)) return FALSE;  // ERROR_INVALID_WINDOW_HANDLE
  if (GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId()) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  const bool hide = dwFlags & AW_HIDE;
  const bool child = GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CHILD;
  constexpr DWORD kDirections = AW_HOR_POSITIVE | AW_HOR_NEGATIVE | AW_VER_POSITIVE | AW_VER_NEGATIVE;
  if (bool(IsWindowVisible(hWnd)) != hide) return FALSE;
  if ((dwFlags & AW_BLEND) && child) return FALSE;
  // A roll or a slide (neither a fade nor a collapse or an expansion) needs a direction.
  if (!(dwFlags & (AW_BLEND | AW_CENTER)) && !(dwFlags & kDirections)) return FALSE;
  if (hide) {
    ShowWindow(hWnd, SW_HIDE);
    return TRUE;
  }
  ShowWindow(hWnd, (dwFlags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
  // The animation draws the window's whole content; what it leaves on the screen is painted.
  UpdateWindow(hWnd);
  return TRUE;
}
