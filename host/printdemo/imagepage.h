// The project's sample image page: a photograph-like picture made by code (smooth sky and skin
// gradients, a sun's glow, grass and a fine ring pattern), a 1-bit logo and an 8-bit palette image
// of 64 colours, each printed unscaled, scaled by non-integer factors and mirrored, through BitBlt,
// StretchBlt and StretchDIBits.
#pragma once

#include <windows.h>

#include <string>

namespace samples {

// Draws the image page on a device context in its device units, laid out within the printable
// area it reports (portrait or landscape). Returns false when a drawing call fails.
bool DrawImagePage(HDC dc);

// The same page as a PostScript program of `pages` copies on the device's sheet at its
// resolution, with the same pixels at the same places (nothing is drawn on the device context).
std::string ImagePagePostScript(HDC dc, int pages);

}  // namespace samples
