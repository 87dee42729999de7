// Two in-place edits of a finished band (band pixels 0xTTRRGGBB, rows of wBandWidth pixels) that
// the band end applies before the colour conversion: the job's colour replacement and the filter
// that closes gaps around black structures on pages the driver's page-pattern detector marked.
#pragma once

#include <windows.h>

struct SorterDC;

// The filter's strip of columns and what a filtered pixel becomes (black, object tag 1).
#define PATTERN_FILTER_FIRST_COLUMN 1645
#define PATTERN_FILTER_LAST_COLUMN 2757
#define PATTERN_FILTER_PIXEL 0x01000000u

// Replaces the job's colour to replace (job record 3456, low three bytes in pixel order) by its
// replacement (3464) in the rows of the current band that lie on the page; tags are kept.
// 0 when the context or the band is missing, else 1.
int EnhanceRed(SorterDC* dc, DWORD* pixels);
// Turns a pixel of the strip black with tag 1 where, among its eight neighbours and itself, black
// pixels (colour bytes all 0) in the plus outnumber those on the corners, or those above and
// below outnumber those left and right, or the other way round. Works on the colours as they were
// before the call; columns past the band's right edge read as not black. Returns 1 (0 when the
// context or the band is missing).
int PatternBandFilter(SorterDC* dc, DWORD* pixels);
// Both, as the band end applies them: EnhanceRed when the job's replacement switch (3454, signed)
// is positive, then PatternBandFilter when the page carries PagePatternMark and the band is the
// page's band 2, 3 or 4. Returns 1 (0 when the context or the band is missing).
int BandEnhance(SorterDC* dc, DWORD* pixels);
