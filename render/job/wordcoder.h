// The word coder: a 16-bit-word coder of bit planes with an LZ-style matcher over the current row,
// a 64-entry symbol alphabet that packs two bytes into 12 bits, and literal runs. Used, whatever
// the compression mode says, for booklet sheets, the turned copies of rotated collation and the
// raw-plane page dump.
//
// THREADS: each WordCodeBand call keeps its chain heads, node pool and output cursor to itself,
// so jobs of one process (and any threads) may code at the same time.
//
// Coded form of a band (every word 16 bits, least significant byte first): per row a count word
// (the code words that follow for the row), then the codes; the band's first row starts with the
// band-start marker 0x3F00 0xFFFF. A row coded in 1 to 7 words is padded with 0x00FE to 8. Words
// that no code covers equal the row above (all zero above the first row). Codes:
//   match   0xC000 | (length - 1) << 10 | skip << 7 | (offset - 1): copy length words from offset
//           words back in the row; length field 15: a word length - 1 follows; skip field 7: a
//           word holding the skip follows (length then at most 15)
//   pair    0x4000 | (offset1 - 1) << 7 | (offset2 - 1): two one-word matches, skip 0
//   symbol  0x8000 | skip << 12 | code1 << 6 | code2: one word of two symbol bytes, skip 0..3
//   literal skip << 8 | (count - 1), skip 0..62 (0x3F: a skip word follows), count - 1 0..253
//           (0xFF: a word count - 1 follows, before the skip word), then count data words, each
//           the row's two bytes in swapped order (the row's second byte first)
//   pad     0x00FE
// The skip of a code counts the words between the end of the code before it and its first word.
// A symbol byte has both nibbles among 0, 1, 3, 7, 8, C, E, F; its code is 8 x the rank of the high
// nibble + the rank of the low nibble in that order. After the last row of a page's last band the
// records [2, 0x3F00, 0xFFFF] and [0] follow; the band ends padded to a multiple of 16 bytes.
#pragma once

#include <windef.h>

// Result of WordCodeBand when the destination has too little room, the sizes are not taken, or
// there is no memory for the coder's state.
#define WORDCODE_FAILED 0xFFFFFFFFu

// Words of one row that the node pool can take.
#define WORDCODE_MAX_ROW_WORDS 28674

#define WORDCODE_PAD 0x00FE
#define WORDCODE_MARKER1 0x3F00
#define WORDCODE_MARKER2 0xFFFF

// Codes sourceBytes / lineBytes rows of lineBytes bytes (a multiple of 4, at most
// 2 x WORDCODE_MAX_ROW_WORDS) into destination (at most capacity bytes). reference is a row buffer
// of lineBytes bytes owned by the caller: it is zeroed here and then holds the row above. lastBand
// adds the page's end records. Returns the bytes written (a multiple of 16; 0 when there is no
// row) or WORDCODE_FAILED: before a row when less than lineBytes + 8 bytes of room are left, and
// whenever a code does not fit.
DWORD WordCodeBand(const BYTE* source, DWORD sourceBytes, BYTE* destination, DWORD capacity,
                   DWORD lineBytes, BYTE* reference, BOOL lastBand);
