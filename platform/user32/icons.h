// Icons inside user32: LoadImageW's part for IMAGE_ICON and what the controls ask of an icon.
#pragma once

#include <windows.h>

namespace user32 {

// An icon of a module (RT_GROUP_ICON by name), of the system (module NULL: IDI_*), or of an .ico
// file (LR_LOADFROMFILE), cx x cy (0: see LoadImageW); null with the last error set.
HANDLE load_icon_image(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT flags);
// The size of a live icon; false for a handle that is no icon.
bool icon_size(HANDLE icon, SIZE* size);
// LoadCursorW: a module's cursor (RT_GROUP_CURSOR by name) or the system's (module NULL:
// IDC_*); shared, null with the last error set. Whether a handle is a live cursor or icon.
HCURSOR load_cursor_image(HINSTANCE module, LPCWSTR name);
bool is_cursor(HCURSOR h);

}  // namespace user32
