// Placeholder: accepted and drawn as nothing until this drawing command is built.
#include "rasgraf.h"

int McmdPixel(SorterDC*, const BYTE*) { return 1; }
int McmdScanline0(SorterDC*, const BYTE*) { return 1; }
int McmdScanline1(SorterDC*, const BYTE*) { return 1; }
int McmdRectangle(SorterDC*, const BYTE*) { return 1; }
