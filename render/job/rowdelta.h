// The row-delta coder: each row of a band plane is coded as blank, as a repeat of the row above,
// as a literal row, or as run and literal commands against the row above.
//
// Every coded row describes its lineBytes bytes followed by four zero bytes (n = lineBytes + 4).
// A row is one of:
//   0x80                     all n bytes are zero
//   0xC0                     the row equals the row above
//   0xE0, n bytes            the row as it is (the first row of a call, or a row whose commands
//                            would not fit the 14-bit length)
//   0x40 | (L & 0x3F), L >> 6, L command bytes
//                            start from the row above and apply the commands in order
// Commands (v in "extension bytes": 255 while v >= 255, v -= 255, then a byte below 255):
//   literal: 0 | skip field << 3 | count field, then the skip extension (field 15: skip - 15),
//            the count extension (field 7: count - 7), then count bytes
//   run:     0x80 | skip field << 5 | count field, then the skip extension (field 3: skip - 3),
//            the count extension (field 31: count - 31), then the value written count times
// Each command first advances past skip bytes, which stay as in the row above.
//
// Pure computation on the caller's buffers with all state in locals: band worker threads may code
// planes at the same time.
#pragma once

#include <windef.h>

// Result of RowDeltaEncode when the coded rows do not fit the destination.
#define ROWDELTA_NO_ROOM 0xFFFFFFFFu

// Row codes and limits of the format.
#define ROWDELTA_BLANK 0x80
#define ROWDELTA_REPEAT 0xC0
#define ROWDELTA_LITERAL_ROW 0xE0
#define ROWDELTA_COMMANDS 0x40
#define ROWDELTA_PAD 4              // zero bytes that follow every row
#define ROWDELTA_MAX_COMMANDS 16383 // command bytes of one row (14 bits)

// Codes rows rows of lineBytes bytes from source into destination (at most capacity bytes).
// pixels is not used by the coder (callers pass the band's dot count). Returns the bytes written,
// 0 for a missing buffer or no rows, ROWDELTA_NO_ROOM when the coded rows do not fit.
DWORD RowDeltaEncode(const BYTE* source, BYTE* destination, DWORD capacity, DWORD lineBytes,
                     DWORD rows, DWORD pixels);

// Write one command at out and return the position after it, or nullptr (writing nothing) when
// the command would pass limit.
BYTE* RowDeltaLiteral(BYTE* out, const BYTE* limit, const BYTE* bytes, DWORD skip, DWORD count);
BYTE* RowDeltaRun(BYTE* out, const BYTE* limit, BYTE value, DWORD skip, DWORD count);
