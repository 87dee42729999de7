// The device's answers to the engine: GDIINFO (resolution, page size, colour and half-toning)
// and DEVINFO (graphics capabilities, default fonts and palette).
#pragma once

#include <windows.h>
#include <winddi.h>

#include "pdev.h"

// Fills the block's GDIINFO and copies at most cjCaps bytes of it (never more than the structure)
// to pdevcaps; also sets up the surface colour record.
void FillGdiInfo(PDEV* pdev, ULONG cjCaps, ULONG* pdevcaps);

// Fills DEVINFO, creating the block's palette (a previous one is deleted first), and copies at
// most cjDevInfo bytes of it to pdi. FALSE when the palette cannot be created.
BOOL FillDevInfo(PDEV* pdev, ULONG cjDevInfo, DEVINFO* pdi);

// The printer data value that may override the half-toning defaults.
#define HT_PRINTER_DATA_NAME u"CurDevHTInfo"
