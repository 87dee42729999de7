// Encoders of the two delta-coded runs of the display list's "Graph Data" stream.
//
// PointRun (MCMD_OP_PIXEL): i16 x of the first point (its y is in the command), then one code per
// further point relative to the previous one. The top three bits of a code are the direction
// (d - 1) & 7 with d = sx + sy, sx 1 for dx > 0, 2 for dx < 0, 0 for dx = 0, and sy 6 for dy > 0,
// 3 for dy < 0, 0 for dy = 0; a repeated point has d = 0 (direction 7) and magnitudes 0. The low
// five bits n select the form:
//   1..27  a run of n unit steps (|dx| <= 1, |dy| <= 1, not both 0) in the direction
//   0x1C   a run whose length (28..255) is the next byte
//   0x1D   a run whose length (256 and more) is the next u16
//   0      one step; the next byte is |dx| << 4 | |dy| (both below 16)
//   0x1E   one step; the next bytes are |dx| and |dy| (both below 256)
//   0x1F   one step; next an i16 |dx|, then a byte |dy|
// All points of one run lie in one band, so |dy| never exceeds 255.
//
// SpanDeltaRun (MCMD_OP_SCANLINE0): one span column over consecutive rows. The first span is
// {i16 left, i16 right} (pixels left .. right - 1); each further row is the change (dl, dr)
// against the row above:
//   one byte (dl << 4) | (dr & 0x0F)          when both lie in -7..7
//   0x80, dl, dr as signed bytes              when both lie in -127..127
//   0x8F, dl, dr as signed 16-bit values      otherwise
//   0x81..0x8D                                the previous pair 1 to 13 more times
//   0x8E, count (14..255)                     the previous pair that many more times
// Before the first change the previous pair counts as (0, 0).
//
// Coordinates are signed 16-bit in the record: no page is 32,768 pixels wide at 600 dpi, and the
// renderer clips a span or point that starts left of the page.
#pragma once

#include <windef.h>

// A point: x on the page, y within the band.
struct DlPoint {
  LONG x;
  LONG y;
};

// A span of one row: pixels left .. right - 1.
struct DlSpan {
  LONG left;
  LONG right;
};

// Low five bits of a PointRun code.
#define POINT_RUN_NIBBLE_STEP 0x00   // one step, next byte |dx| << 4 | |dy|
#define POINT_RUN_MAX_SHORT 27       // 1..27: a run of that many unit steps
#define POINT_RUN_COUNT_BYTE 0x1C    // a run, length in the next byte
#define POINT_RUN_COUNT_WORD 0x1D    // a run, length in the next u16
#define POINT_RUN_BYTE_STEP 0x1E     // one step, next bytes |dx|, |dy|
#define POINT_RUN_WORD_STEP 0x1F     // one step, next i16 |dx|, byte |dy|

// SpanDeltaRun codes whose high nibble is 8 (any other byte is a pair of 4-bit changes).
#define SPAN_RUN_BYTE_CHANGE 0x80    // next dl, dr as signed bytes
#define SPAN_RUN_MAX_SHORT_REPEAT 13 // 0x81..0x8D: the previous change 1..13 more times
#define SPAN_RUN_COUNT_REPEAT 0x8E   // the previous change (next byte) more times
#define SPAN_RUN_WORD_CHANGE 0x8F    // next dl, dr as signed 16-bit values

// The byte count of a run is a 16-bit field of its command.
#define DLRUN_MAX_BYTES 0xFFFFu

// Bytes an encoding of count points or rows needs at most (for sizing the output buffer).
ULONG64 DLRUN_PointRunMaxBytes(ULONG64 count);
ULONG64 DLRUN_SpanRunMaxBytes(ULONG64 rows);

// Encode into out (capacity bytes). Return the bytes written, or 0 when there is nothing to code
// or it cannot be coded: a coordinate outside the signed 16-bit range, a point y outside the
// band (0..255), a step of more than 32,767 pixels across, a span change outside the signed
// 16-bit range, an encoding longer than DLRUN_MAX_BYTES or than the buffer.
DWORD DLRUN_EncodePointRun(const DlPoint* points, DWORD count, BYTE* out, DWORD capacity);
DWORD DLRUN_EncodeSpanDeltaRun(const DlSpan* spans, DWORD rows, BYTE* out, DWORD capacity);

// Direction code (top three bits of a PointRun code) of a step, and the unit step of a direction.
BYTE DLRUN_PointDirection(LONG dx, LONG dy);
void DLRUN_DirectionStep(BYTE direction, LONG* dx, LONG* dy);
