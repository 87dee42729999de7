// Placeholder: accepted and drawn as nothing until this drawing command is built.
#include "rasgraf.h"

int McmdBitBlt(SorterDC*, const BYTE*) { return 1; }
