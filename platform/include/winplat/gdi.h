// gdi32 beyond its Windows functions: counts that tests use to see that device contexts and
// engine objects do not outlive what owns them.
#pragma once

#include <windows.h>

#include <cstddef>

namespace winplat {

// Device contexts (and information contexts) open in this process.
size_t gdi_dc_count();
// Objects of the process's GDI handle table (device contexts, pens, brushes, fonts, bitmaps,
// regions, palettes and the engine's), stock objects left out: what a process's GDI object count
// holds.
size_t gdi_object_count();
// Engine objects alive in this process: PDEVs, surfaces and bitmaps, palettes.
size_t engine_object_count();
// Graphics DLLs of printer drivers that gdi32 holds loaded.
size_t loaded_printer_driver_count();

// Tests watch what a printer's driver is handed: the observer sees every escape that reached the
// driver's DrvEscape through ExtEscape (QUERYESCSUPPORT left out), with its code, its input bytes
// and the driver's answer. Null stops the watch.
using EscapeObserver = void (*)(int code, const void* input, int input_bytes, int result);
void set_escape_observer(EscapeObserver observer);

// A DIB section made from the bytes of a BMP file (file_header: they start with its
// BITMAPFILEHEADER) or of a bitmap resource (a packed DIB: header, colour table, bits). Every
// size in it is checked against `size` first: a damaged image gives null with
// ERROR_INVALID_DATA (ERROR_NOT_ENOUGH_MEMORY past the size limit, ERROR_NOT_SUPPORTED for a
// compression other than BI_RGB and BI_BITFIELDS) and nothing past the data is read.
HBITMAP bitmap_from_bmp(const void* data, size_t size, bool file_header);

// The platform's one screen: 1920 x 1080 pixels of 32 bits. Its DC (GetDC(NULL), CreateDCW
// "DISPLAY") reads each pixel through the reader that the window manager registers, which
// composes the top-level windows over the desktop; drawing on that DC changes nothing visible.
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
using ScreenPixelReader = COLORREF (*)(int x, int y);
void set_screen_pixel_reader(ScreenPixelReader reader);
// The colour of a screen pixel; CLR_INVALID outside the screen or while no reader is registered.
COLORREF screen_pixel(int x, int y);

// The system colours' brushes, which the window manager owns and registers: a brush handle that is
// a system colour index plus one, (HBRUSH)(COLOR_WINDOW + 1), stands for that colour's brush in
// FillRect, FrameRect, FillRgn and FrameRgn. The lookup gives null for an index without colour.
using SysColourBrushLookup = HBRUSH (*)(int index);
void set_system_colour_brushes(SysColourBrushLookup lookup);

}  // namespace winplat
