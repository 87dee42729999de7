// The drawing commands of the display list: vector primitives, glyphs and images. The interpreter
// dispatches each command to one of these handlers; each takes the job context and the 8-byte
// command, draws into the band buffer dc->ras.lpBandBuf of band dc->wCurBandNo with the drawing
// state of dc->ras (render/raster/rasstate.h), clips against the band and returns 1 (0 only when
// the command cannot be drawn at all, which ends the page with blank bands).
#pragma once

#include <windows.h>

// The command records of the same names come first: after these declarations the names mean the
// handlers, and the records are reached as `struct McmdRectangle` and the like.
#include <metapage.h>

struct SorterDC;

// MCMD_OP_PIXEL: a point run from "Graph Data".
int McmdPixel(SorterDC* dc, const BYTE* cmd8);
// MCMD_OP_SCANLINE0: a delta-coded span list from "Graph Data".
int McmdScanline0(SorterDC* dc, const BYTE* cmd8);
// MCMD_OP_SCANLINE1: rows of a fixed number of spans from "Graph Data".
int McmdScanline1(SorterDC* dc, const BYTE* cmd8);
// MCMD_OP_RECTANGLE.
int McmdRectangle(SorterDC* dc, const BYTE* cmd8);
// MCMD_OP_TEXT (op codes 0x80..0xFF): one glyph of "Font Data".
int McmdText(SorterDC* dc, const BYTE* cmd8);
// MCMD_OP_BITBLT: one image piece of "BitBlt Data" (the band is dc->wCurBandNo, its pixels
// dc->ras.lpBandBuf).
int McmdBitBlt(SorterDC* dc, const BYTE* cmd8);
