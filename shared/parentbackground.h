// Controls that let their parent's painted background show: the parent paints it under them.
#pragma once

#include <windows.h>

// Has the control's parent erase its background (WM_ERASEBKGND) into dc, a DC laid out as the
// control's own (mirrored alike), so that what the parent paints under the control lands at the
// control's origin. False when the control has no parent. The DC's viewport is left as it was.
inline bool PaintParentBackground(HWND control, HDC dc) {
  HWND parent = control ? GetParent(control) : nullptr;
  if (!parent || !dc) return false;
  POINT at{0, 0};
  MapWindowPoints(control, parent, &at, 1);
  POINT old{};
  OffsetViewportOrgEx(dc, -at.x, -at.y, &old);
  SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
  return true;
}
