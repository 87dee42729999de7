// Links shown by static controls: the printer UI's link to the maker's web site and the status
// programs' link take their underlined font and their text's measure from here, and a plain
// static becomes a link with MakeStaticALink.
#pragma once

#include <windows.h>

// An underlined copy of the font the window answers WM_GETFONT with, `height` (a LOGFONT height)
// high, or as high as that font when `height` is 0; nullptr when the window has no font. The
// caller deletes it.
HFONT CreateLinkFont(HWND fontOf, LONG height);

// The size of `length` characters of text in the font on the window's DC; false when it could
// not be measured.
bool MeasureLinkText(HWND window, HFONT font, LPCWSTR text, int length, SIZE* size);

// Makes a static control a link: its text in the link colour (COLOR_HOTLIGHT; grey while
// disabled), in an underlined copy of its font, over the background its parent gives it; the
// hand cursor over the text; a click on the text is the static's own (STN_CLICKED with
// SS_NOTIFY), a click beside it does nothing. False when there is no such window or it is a link
// already. The control goes back to being a plain static when it is destroyed.
bool MakeStaticALink(HWND control);
