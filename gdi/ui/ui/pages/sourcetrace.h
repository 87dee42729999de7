// The source-trace marks' drawing, apart from the driver's questions (pagemarks.h has the
// page-end entry points).
#pragma once

#include <windows.h>

// The trace text as the QR code holds it: UTF-8, at most this many bytes, cut before the first
// character that does not fit whole.
#define TRACE_QR_MAX_BYTES 72

// Draws the QR symbol of a text in a corner of a horz x vert page in device units (0 top-right,
// 1 bottom-right, 2 top-left, 3 bottom-left; any other value counts as 0), inside a white quiet
// zone two modules wide. The width of the symbol in modules, 0 when nothing was encoded.
int DrawTraceQRCode(HDC hdc, LPCWSTR pszText, int position, int horz, int vert);
