// The device's capabilities as the spooler and applications ask for them (DeviceCapabilities).
#pragma once

#include <windows.h>

#include "xpsdevmode.h"

// Custom papers reported with the standard ones, at most.
#define CAPS_MAX_CUSTOM_PAPERS 20

// The answer to one capability index for a device name: a count or value, -1 for an index the
// driver does not answer. pvOutput, when not NULL, receives the list the index describes; it must
// hold as many entries as the same call answers without output. The paper lists are filled with
// the custom papers of the calling thread's last paper count, so that a paper saved between the
// count and the fill never overruns buffers sized by the count.
DWORD DeviceCapabilitiesForName(LPCWSTR pszDeviceName, WORD iDevCap, void* pvOutput);

// The same for an open printer: the model is the printer's driver, whatever the printer is named,
// so that a printer of a model without a duplex unit answers DC_DUPLEX 0 as its preferences and
// its jobs are one-sided. Without a handle or a driver record, the device name stands for it.
DWORD DeviceCapabilitiesForPrinter(HANDLE hPrinter, LPCWSTR pszDeviceName, WORD iDevCap, void* pvOutput);

// The name a custom paper is listed under: its own name with its size in whole millimetres, or
// "Custom <position> (...)" when that does not fit a 64-character field. Returns the length.
int FormatCustomPaperName(const CustomPaperRecord& rec, int position, LPWSTR pszOut, size_t cch);

// The user's custom papers as reported (store order, at most CAPS_MAX_CUSTOM_PAPERS); records that
// cannot be read are skipped.
int ReadReportedCustomPapers(CustomPaperRecord* pOut, int max);
