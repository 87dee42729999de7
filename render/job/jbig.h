// The JBIG band coder: one bit plane of one band coded with the bi-level arithmetic coder of
// ITU-T T.82, as the printer takes it.
//
// The printer receives no JBIG header: each coded plane is bare stripe data closed by ESC SDNORM
// (0xFF 0x02); its width and height travel in the band and page records. The coder fixes every
// option: one resolution layer, the two-line template with the adaptive pixel at its default
// place, typical prediction on, no deterministic prediction, no adaptive-template movement. An
// all-zero plane of any size codes to exactly 0xFF 0x02.
//
// Pure computation on the caller's buffers: all state lives on the caller's stack, so band worker
// threads may code planes at the same time.
#pragma once

#include <windef.h>

struct SorterDC;

// Bytes of one output chunk. The coded stripe is collected chunk by chunk and handed to the sink
// one chunk at a time; trailing zero bytes are trimmed over the last chunk and the one before it.
#define JBIG_BUFF_SIZE 4096

// Result of JbigEncodePlane when the coded plane does not fit the destination.
#define JBIG_NO_ROOM 0xFFFFFFFFu

// The glue's sink: the destination, its size and the bytes appended so far.
struct JbigOutput {
  BYTE* pDestination;
  DWORD dwCapacity;
  DWORD dwCount;
  BOOL bNoRoom;  // set when a chunk did not fit; nothing is written past dwCapacity
};

// Receives the chunks of each finished stripe in order. FALSE stops the coder.
typedef BOOL (*JbigSink)(const BYTE* bytes, DWORD length, JbigOutput* output);

// Copies length bytes to the destination at its count and adds length to the count; when they do
// not fit, copies nothing, sets bNoRoom and returns FALSE.
BOOL JbigAppendOutput(const BYTE* bytes, DWORD length, JbigOutput* output);

// Codes rows lines of plane (lines of bitsPerLine / 8 bytes, most significant bit leftmost) as
// stripes of stripeRows lines and hands each stripe's chunks to sink. Returns 1, or 0 for sizes
// the coder does not take (not positive; bitsPerLine not a multiple of 8) and when the sink
// stopped it.
int JbigEncodeStripes(LONG bitsPerLine, LONG rows, LONG stripeRows, const BYTE* plane,
                      JbigOutput* output, JbigSink sink);

// Codes one plane as a single stripe into destination (at most capacity bytes). Returns the
// number of bytes written; 0 without coding for a missing context, plane or destination or for
// sizes it does not take; JBIG_NO_ROOM when the coded plane does not fit.
DWORD JbigEncodePlane(const SorterDC* context, const BYTE* plane, BYTE* destination,
                      DWORD capacity, LONG bitsPerLine, LONG rows);
