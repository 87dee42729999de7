// What the windows of this process look like: every top-level window paints into a 32-bit
// surface of its own, on which its children paint at their places. For tests and tools.
#pragma once

#include <windows.h>

#include <string>

namespace winplat {

// Paints the whole of a top-level window (its frame, then its client area and every visible
// child, bottom first) and returns a copy of its surface as a 32-bit top-down DIB section the
// size of the window rectangle, which the caller deletes. A surface is no larger than the
// system's maximum tracking size (SM_CXMAXTRACK by SM_CYMAXTRACK): of a window larger than that,
// the part from its top-left corner. Null with the last error set for a
// handle that is no top-level window of this process.
HBITMAP window_image(HWND top);

// A part of the screen (screen coordinates) as the calling thread's visible top-level windows
// show it, each painted as window_image paints it, the lowest in the z-order first, on the
// desktop's colour: a window with the pop-ups that lie over it and beyond its edges (an open
// combo list). A 32-bit top-down DIB section the caller deletes; null with the last error set for
// an empty area or one larger than the maximum tracking size.
HBITMAP screen_image(const RECT& area);

// Pictures of another process's windows, for demos and tools. When the environment variable
// WINPLAT_WINDOW_IMAGES of a process names a host folder, a top-level window of that process that
// is sent kWindowImageRequest from another thread or process (lParam 0) paints itself as
// window_image does, writes the picture into the folder as the file window_image_file names (a
// 32-bit top-down BMP) and answers 1, or 0 when it could not; its window procedure never sees the
// request. wParam 0 pictures the window as it stands. A window kept without a size of its own (a
// hidden one at 0 x 0, say) would come out empty: wParam MAKEWPARAM(width, height) names the size
// of the window rectangle to picture it at. The window is sized to it (with SetWindowPos, which
// neither shows nor moves nor activates it) for the picture and given its own size back
// afterwards; a window that has a size is pictured at its own. A size beyond the maximum tracking
// size is refused (0). Without the variable the message is an ordinary one and nothing is written.
inline constexpr const char* kWindowImagesEnvVar = "WINPLAT_WINDOW_IMAGES";
inline constexpr UINT kWindowImageRequest = 0x03F0;
// The host path of a window's picture in a folder: "window-<handle in 16 hex digits>.bmp".
std::string window_image_file(const std::string& folder, HWND top);

}  // namespace winplat
