// Placeholder bodies of the drawing commands until the primitives, glyphs and images are drawn:
// each command is accepted and draws nothing.
#include "rasgraf.h"

int McmdPixel(SorterDC*, const BYTE*) { return 1; }
int McmdScanline0(SorterDC*, const BYTE*) { return 1; }
int McmdScanline1(SorterDC*, const BYTE*) { return 1; }
int McmdRectangle(SorterDC*, const BYTE*) { return 1; }
int McmdText(SorterDC*, const BYTE*) { return 1; }
int McmdBitBlt(SorterDC*, const BYTE*) { return 1; }
