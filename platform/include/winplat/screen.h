// The screen's size and its work area as machine settings, shared by every process of the root,
// so that a test can run a program on a smaller screen or with the task bar at the top or left.
// GetSystemMetrics (SM_CXSCREEN, SM_CYSCREEN and the sizes derived from them) and
// SystemParametersInfoW(SPI_GETWORKAREA) read them.
#pragma once

#include <windef.h>

namespace winplat {

// The screen: 1920 by 1080 unless set. A size below 1 pixel restores the default.
void set_screen_size(int width, int height);
// The work area in screen coordinates: the screen less a 40-pixel task bar at the bottom unless
// set. An empty rectangle restores the default; a rectangle is held to the screen.
void set_work_area(const RECT& area);

}  // namespace winplat
