// What the bitmap functions share: DIB headers read and checked, a DIB's bits seen as an engine
// surface, and the memory DC's bitmap.
#pragma once

#include "gdi_private.h"

#include <winplat/gdiengine.h>

#include <vector>

namespace gdi {

// A DIB header (BITMAPCOREHEADER, BITMAPINFOHEADER or a later version), its masks and colour
// table, checked against the bytes there are.
struct DibFormat {
  LONG width = 0, height = 0;  // height positive; top_down says which way the rows go
  bool top_down = false;
  bool core = false;  // a BITMAPCOREHEADER with RGBTRIPLE colours
  UINT planes = 1, bpp = 0;
  DWORD compression = BI_RGB;
  DWORD clr_used = 0, size_image = 0;
  DWORD masks[3] = {0, 0, 0};
  uint64_t colors = 0;       // colour-table entries
  uint64_t header_bytes = 0;  // the header's own size
  uint64_t table_bytes = 0;   // masks and colour table after it
  uint64_t stride = 0;        // bytes of a scan line (DWORD-aligned)
  uint64_t bytes = 0;         // bytes of all scan lines
  winplat::PaletteFormat palette;
};

// Reads a BITMAPINFO of at most avail bytes. Only uncompressed DIBs (BI_RGB, and BI_BITFIELDS
// for 16 and 32 bits) of 1, 4, 8, 16, 24 or 32 bits are taken. DIB_PAL_COLORS tables index the
// DC's selected palette. False with the error (ERROR_INVALID_PARAMETER for a malformed header,
// ERROR_NOT_ENOUGH_MEMORY past the size limit).
bool parse_dib(const BITMAPINFO* bmi, uint64_t avail, UINT usage, const Dc* dc, DibFormat* out, DWORD* error);
// `rows` scan lines of a DIB's bits as an engine surface, its row 0 the top one of them.
SURFOBJ wrap_dib(const DibFormat& f, const void* bits, LONG first_row, LONG rows);
// The colours a bitmap of 1, 4 or 8 bits has without a table of its own.
std::vector<ULONG> default_colors(UINT bpp);

// An HBITMAP of the application's, or null after ERROR_INVALID_HANDLE.
std::shared_ptr<Surface> app_bitmap(HBITMAP h);
// SelectObject of a bitmap into a memory DC: the previous bitmap, or null.
HGDIOBJ select_bitmap(Dc& dc, const std::shared_ptr<Surface>& s);
// A memory DC lets its bitmap go (DeleteDC).
void release_memory_dc(Dc& dc);
// GetDeviceCaps of a memory DC.
int memory_dc_caps(const Dc& dc, int index);
// The screen's DC (CreateDCW "DISPLAY", user32's GetDC(NULL)) and what it answers GetDeviceCaps.
HDC new_screen_dc();
int screen_caps(int index);

}  // namespace gdi
