// The project's sample text page: a letter-like page that exercises what an application prints
// with words — several faces at sizes from 6 to 72 points, bold, italic, underline and strike-out,
// coloured text, text on a highlighted background, a small ruled table, right-aligned and centred
// lines, text turned by 90 and 30 degrees, and a line of Chinese.
#pragma once

#include <windows.h>

#include <string>

namespace samples {

// Draws the text page on a device context in its device units, laid out within the printable
// area it reports (portrait or landscape). Returns false when a drawing call fails.
bool DrawTextPage(HDC dc);

// The same page as a PostScript program of `pages` copies on the device's sheet at its
// resolution, laid out with the device context's fonts and metrics (nothing is drawn on it).
// Empty when a font cannot be selected.
std::string TextPagePostScript(HDC dc, int pages);

}  // namespace samples
