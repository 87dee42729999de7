// The JBIG band coder (see jbig.h).
//
// The hot path of the print path: every drawn band plane of a JBIG job passes through the pixel
// loop below. It keeps the arithmetic coder's registers in locals, builds each pixel's context
// from whole bytes of the two lines (no per-pixel fetches or calls), tests typical lines with
// word compares, and codes a run of white pixels in an all-white neighbourhood without a step
// per pixel as long as the interval register needs no renormalisation.
#include "jbig.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The probability estimation table of T.82 (Table 24): Qe, the next state after an MPS and after
// an LPS renormalisation, and whether an LPS in that state exchanges the sense of the MPS.
constexpr int kStates = 113;

constexpr WORD kQe[kStates] = {
    0x5A1D, 0x2586, 0x1114, 0x080B, 0x03D8, 0x01DA, 0x00E5, 0x006F, 0x0036, 0x001A, 0x000D, 0x0006,
    0x0003, 0x0001, 0x5A7F, 0x3F25, 0x2CF2, 0x207C, 0x17B9, 0x1182, 0x0CEF, 0x09A1, 0x072F, 0x055C,
    0x0406, 0x0303, 0x0240, 0x01B1, 0x0144, 0x00F5, 0x00B7, 0x008A, 0x0068, 0x004E, 0x003B, 0x002C,
    0x5AE1, 0x484C, 0x3A0D, 0x2EF1, 0x261F, 0x1F33, 0x19A8, 0x1518, 0x1177, 0x0E74, 0x0BFB, 0x09F8,
    0x0861, 0x0706, 0x05CD, 0x04DE, 0x040F, 0x0363, 0x02D4, 0x025C, 0x01F8, 0x01A4, 0x0160, 0x0125,
    0x00F6, 0x00CB, 0x00AB, 0x008F, 0x5B12, 0x4D04, 0x412C, 0x37D8, 0x2FE8, 0x293C, 0x2379, 0x1EDF,
    0x1AA9, 0x174E, 0x1424, 0x119C, 0x0F6B, 0x0D51, 0x0BB6, 0x0A40, 0x5832, 0x4D1C, 0x438E, 0x3BDD,
    0x34EE, 0x2EAE, 0x299A, 0x2516, 0x5570, 0x4CA9, 0x44D9, 0x3E22, 0x3824, 0x32B4, 0x2E17, 0x56A8,
    0x4F46, 0x47E5, 0x41CF, 0x3C3D, 0x375E, 0x5231, 0x4C0F, 0x4639, 0x415E, 0x5627, 0x50E7, 0x4B85,
    0x5597, 0x504F, 0x5A10, 0x5522, 0x59EB};

constexpr BYTE kNextMps[kStates] = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  13,  15,  16,  17,  18,  19,
    20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  9,   37,  38,
    39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,
    58,  59,  60,  61,  62,  63,  32,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,
    77,  78,  79,  48,  81,  82,  83,  84,  85,  86,  87,  71,  89,  90,  91,  92,  93,  94,  86,
    96,  97,  98,  99,  100, 93,  102, 103, 104, 99,  106, 107, 103, 109, 107, 111, 109, 111};

constexpr BYTE kNextLps[kStates] = {
    1,   14,  16,  18,  20,  23,  25,  28,  30,  33,  35,  9,   10,  12,  15,  36,  38,  39,  40,
    42,  43,  45,  46,  48,  49,  51,  52,  54,  56,  57,  59,  60,  62,  63,  32,  33,  37,  64,
    65,  67,  68,  69,  70,  72,  73,  74,  75,  77,  78,  79,  48,  50,  50,  51,  52,  53,  54,
    55,  56,  57,  58,  59,  61,  61,  65,  80,  81,  82,  83,  84,  86,  87,  87,  72,  72,  74,
    74,  75,  77,  77,  80,  88,  89,  90,  91,  92,  93,  86,  88,  95,  96,  97,  99,  99,  93,
    95,  101, 102, 103, 104, 99,  105, 106, 107, 103, 105, 108, 109, 110, 111, 110, 112, 112};

constexpr BYTE kSwitch[kStates] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1};

// The coder keeps one byte per context: the MPS in bit 7 and the state in bits 0..6. These tables,
// indexed by that byte, give Qe and the byte that follows an MPS or an LPS renormalisation (the
// LPS one with the MPS already exchanged where the state says so), so that coding a decision
// needs no branch on the MPS sense.
struct DecisionTables {
  WORD qe[256];
  BYTE next[2][256];  // after an MPS renormalisation, after an LPS
};

constexpr DecisionTables MakeDecisionTables() {
  DecisionTables t{};
  for (int byte = 0; byte < 256; ++byte) {
    const int state = byte & 0x7F;
    const int mps = byte >> 7;
    if (state >= kStates) continue;  // never reached: states stay below 113
    t.qe[byte] = kQe[state];
    t.next[0][byte] = static_cast<BYTE>((mps << 7) | kNextMps[state]);
    const int lpsMps = kSwitch[state] ? 1 - mps : mps;
    t.next[1][byte] = static_cast<BYTE>((lpsMps << 7) | kNextLps[state]);
  }
  return t;
}

constexpr DecisionTables kDecision = MakeDecisionTables();

// What coding a pixel costs the interval when nothing but a subtraction is needed, by the pixel's
// value: Qe when the pixel is the MPS of its context, and for the LPS Qe plus kLpsMark, which
// drives the interval below zero so that the one test that catches a renormalisation catches the
// LPS too. Indexed by the context's byte; the entry for pixel p is bits 32p..32p+31.
constexpr DWORD kLpsMark = 0x20000;
static_assert(kLpsMark >> 17 == 1 && 0xFFFF >> 17 == 0, "an LPS cost is told by its bit 17");

struct CostTable {
  unsigned long long pair[256];
};

constexpr CostTable MakeCostTable() {
  CostTable t{};
  for (int byte = 0; byte < 256; ++byte) {
    const unsigned long long qe = kDecision.qe[byte];
    const unsigned long long lps = qe + kLpsMark;
    t.pair[byte] = (byte >> 7) ? (lps | (qe << 32)) : (qe | (lps << 32));
  }
  return t;
}

constexpr CostTable kCost = MakeCostTable();

static_assert(kDecision.qe[0] == 0x5A1D && kDecision.next[1][0] == 0x81,
              "an LPS in state 0 exchanges the MPS and stays in state 1");

// The two-line template's context of the pseudo-pixel of typical prediction.
constexpr unsigned kTypicalContext = 0x195;
constexpr unsigned kContexts = 1024;

// One output chunk; the count is the bytes used.
struct BUFF {
  BYTE data[JBIG_BUFF_SIZE];
  DWORD count;
};

// All state of one JbigEncodeStripes call. The chunks are two buffers used in turn: when the
// current one is full, the chunk before it, which trimming can no longer reach, goes to the sink
// and its buffer takes the next bytes. So a stripe of any size needs no allocation.
struct JbigEncoderState {
  BYTE context[kContexts];  // MPS in bit 7, probability state in bits 0..6
  // The pixel loop's view of the contexts: entry 2cx + p is what coding pixel value p in context
  // cx subtracts from the interval (see kCost), kept in step with context[cx].
  alignas(64) DWORD cost[2 * kContexts];
  DWORD a;                  // interval
  DWORD c;                  // code register
  int ct;                   // shifts until the next byte out
  DWORD sc;                 // stacked 0xFF bytes
  int buffer;               // byte held back for a carry, -1 none
  BUFF chunk[2];
  int current;              // index of the chunk being filled
  bool havePrevious;        // the other chunk holds the chunk before it
  bool stopped;             // the sink refused a chunk
  JbigOutput* output;
  JbigSink sink;
};

void PassChunk(JbigEncoderState* s, const BUFF* chunk) {
  if (s->stopped || chunk->count == 0) return;
  if (!s->sink(chunk->data, chunk->count, s->output)) s->stopped = true;
}

// Appends one byte to the current chunk, moving to the other chunk when this one is full.
inline void PutByte(JbigEncoderState* s, BYTE byte) {
  BUFF* chunk = &s->chunk[s->current];
  if (chunk->count > JBIG_BUFF_SIZE - 1) {
    if (s->havePrevious) PassChunk(s, &s->chunk[1 - s->current]);
    s->current = 1 - s->current;
    s->havePrevious = true;
    chunk = &s->chunk[s->current];
    chunk->count = 0;
  }
  chunk->data[chunk->count++] = byte;
}

// Appends byte and, when stuff is set and the byte is 0xFF, the stuffing zero after it.
void buff_write_stuff(BYTE byte, JbigEncoderState* s, int stuff) {
  PutByte(s, byte);
  if (stuff && byte == 0xFF) PutByte(s, 0x00);
}

// A byte of stripe data: 0xFF is always followed by a stuffing 0x00, so that no marker can appear
// inside the data.
void JbigWriteByte(BYTE byte, JbigEncoderState* s) { buff_write_stuff(byte, s, 1); }

// T.82's BYTEOUT: moves the finished byte out of the code register, resolving a carry into the
// held-back byte and the stacked 0xFF bytes. Takes and returns the code register, which the pixel
// loop keeps in a local. Kept out of line: it runs once per eight renormalisation shifts, and the
// pixel loop stays small without it.
__declspec(noinline) DWORD JbigByteOut(JbigEncoderState* s, DWORD c) {
  const DWORD t = c >> 19;
  if (t > 0xFF) {
    if (s->buffer >= 0) JbigWriteByte(static_cast<BYTE>(s->buffer + 1), s);
    for (; s->sc > 0; --s->sc) buff_write_stuff(0x00, s, 0);
    s->buffer = static_cast<int>(t & 0xFF);
  } else if (t == 0xFF) {
    ++s->sc;
  } else {
    if (s->buffer >= 0) JbigWriteByte(static_cast<BYTE>(s->buffer), s);
    for (; s->sc > 0; --s->sc) {
      JbigWriteByte(0xFF, s);
    }
    s->buffer = static_cast<int>(t);
  }
  return c & 0x7FFFF;
}

// T.82's FLUSH: the fewest bytes that fix the final interval.
void JbigFinalWrites(JbigEncoderState* s) {
  DWORD c = s->c;
  const DWORD t = (s->a + c - 1) & 0xFFFF0000u;
  c = t < c ? t + 0x8000 : t;
  c <<= s->ct;
  if (c < 0x8000000) {
    if (s->buffer >= 0) JbigWriteByte(static_cast<BYTE>(s->buffer), s);
    for (; s->sc > 0; --s->sc) JbigWriteByte(0xFF, s);
  } else {
    if (s->buffer >= 0) JbigWriteByte(static_cast<BYTE>(s->buffer + 1), s);
    if (c & 0x7FFF800)
      for (; s->sc > 0; --s->sc) buff_write_stuff(0x00, s, 0);
  }
  if (c & 0x7FFF800) {
    JbigWriteByte(static_cast<BYTE>(c >> 19), s);
    if (c & 0x7F800) JbigWriteByte(static_cast<BYTE>(c >> 11), s);
  }
  s->sc = 0;
  s->buffer = -1;
}

// Trailing zero bytes carry nothing (the decoder reads zeros past the data), so they are dropped:
// over the last chunk and, when that empties, over the chunk before it.
void TrimTrailingZeros(JbigEncoderState* s) {
  BUFF* last = &s->chunk[s->current];
  while (last->count > 0 && last->data[last->count - 1] == 0x00) --last->count;
  BUFF* before = s->havePrevious ? &s->chunk[1 - s->current] : nullptr;
  if (last->count == 0 && before)
    while (before->count > 0 && before->data[before->count - 1] == 0x00) --before->count;
  // A final 0xFF must stay a stuffed data byte, or it would read as the start of the marker.
  const BUFF* end = last->count > 0 ? last : before;
  if (end && end->count > 0 && end->data[end->count - 1] == 0xFF) buff_write_stuff(0x00, s, 0);
}

void EndStripe(JbigEncoderState* s) {
  JbigFinalWrites(s);
  TrimTrailingZeros(s);
  buff_write_stuff(0xFF, s, 0);  // ESC
  buff_write_stuff(0x02, s, 0);  // SDNORM
  if (s->havePrevious) PassChunk(s, &s->chunk[1 - s->current]);
  PassChunk(s, &s->chunk[s->current]);
  s->chunk[0].count = s->chunk[1].count = 0;
  s->current = 0;
  s->havePrevious = false;
}

bool AllZero(const BYTE* line, size_t bytes) {
  size_t i = 0;
  unsigned long long any = 0;
  for (; i + 8 <= bytes; i += 8) {
    unsigned long long w;
    memcpy(&w, line + i, 8);
    any |= w;
    if (any) return false;
  }
  for (; i < bytes; ++i) any |= line[i];
  return any == 0;
}

#if !defined(__SSE2__)
// Only the portable scan of NextInk needs it.
inline bool ZeroWord(const BYTE* p) {
  unsigned long long w;
  memcpy(&w, p, 8);
  return w == 0;
}
#endif

inline bool OnesWord(const BYTE* p) {
  unsigned long long w;
  memcpy(&w, p, 8);
  return w == ~0ull;
}

// The first byte from `from` on, before end, that holds a dot in line or in above (null: a line
// without dots); end when there is none.
size_t NextInk(const BYTE* line, const BYTE* above, size_t from, size_t end) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= end; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    if (above) v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i)));
    const unsigned blank = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    if (blank != 0xFFFFu) return i + static_cast<size_t>(std::countr_one(blank));
  }
#else
  for (; i + 8 <= end && ZeroWord(line + i) && (!above || ZeroWord(above + i)); i += 8) {
  }
#endif
  for (; i < end; ++i)
    if (line[i] || (above && above[i])) return i;
  return end;
}

bool SameLine(const BYTE* line, const BYTE* above, size_t bytes) {
  return above ? memcmp(line, above, bytes) == 0 : AllZero(line, bytes);
}

// Codes the lines [first, end) of the plane as one stripe (the arithmetic coder starts afresh;
// the context states carry on from the stripe before). previousTypical is the typical flag of the
// line before first, updated for the next stripe.
void CodeStripe(JbigEncoderState* s, const BYTE* plane, size_t lineBytes, size_t first, size_t end,
                bool* previousTypical) {
  BYTE* const ctx = s->context;
  DWORD a = 0x10000;
  DWORD c = 0;
  int ct = 11;
  s->sc = 0;
  s->buffer = -1;

  // One binary decision: pixel value pix in context cx, given as the index 2cx + pix. An MPS that
  // leaves the interval at half or more costs one load, a subtraction and one well-predicted
  // branch; an LPS or a renormalisation drops the interval below half and takes the second part.
  // That part is short on purpose: each pass through it follows a mispredicted branch, and in
  // screened areas about one decision in seven takes it.
  DWORD* const cost = s->cost;
  auto code = [&](unsigned index) {
    const DWORD e = cost[index];
    a -= e;
    if (__builtin_expect(static_cast<int>(a) >= 0x8000, 1)) return;
    // The interval less Qe, as T.82 has it for both kinds of decision.
    a += e & kLpsMark;
    const DWORD qe = e & 0xFFFF;
    const unsigned lps = e >> 17;
    const unsigned cx = index >> 1;
    const unsigned st = ctx[cx];
    // Which of the two happened is as good as random here, so neither it nor the conditional
    // exchange is a branch: an MPS takes the lower part when it has become the smaller one, an
    // LPS the upper part unless it is.
    const DWORD swap = 0u - static_cast<DWORD>((a < qe) ^ lps);
    c += a & swap;
    a ^= (a ^ qe) & swap;
    const unsigned next = kDecision.next[lps][st];
    ctx[cx] = static_cast<BYTE>(next);
    memcpy(cost + 2 * cx, &kCost.pair[next], sizeof kCost.pair[next]);
    int shift = std::countl_zero(a) - 16;  // doublings that bring a to 0x8000 or more
    while (shift >= ct) {
      a <<= ct;
      c <<= ct;
      shift -= ct;
      c = JbigByteOut(s, c);
      ct = 8;
    }
    a <<= shift;
    c <<= shift;
    ct -= shift;
  };

  // n pixels of value pix in context cx: white pixels with both lines white around them (context
  // 0), or black ones with both lines black around them (context 0x3FF). While the pixel is the
  // MPS, the interval only shrinks by Qe per pixel until it drops below half, so the pixels up to
  // that point are taken in one subtraction.
  auto codeRun = [&](unsigned cx, unsigned pix, unsigned long long n) {
    while (n > 0) {
      const unsigned st = ctx[cx];
      if ((st >> 7) == pix) {
        const DWORD qe = kDecision.qe[st];
        const unsigned long long room = (a - 0x8000) / qe;
        if (n <= room) {
          a -= static_cast<DWORD>(n * qe);
          return;
        }
        a -= static_cast<DWORD>(room * qe);
        n -= room;
      }
      code(2 * cx + pix);
      --n;
    }
  };
  constexpr unsigned kBlackContext = kContexts - 1;

  for (size_t y = first; y < end; ++y) {
    if (s->stopped) break;
    const BYTE* line = plane + y * lineBytes;
    const BYTE* above = y > 0 ? line - lineBytes : nullptr;

    // Typical prediction: a line equal to the one above costs one pseudo-pixel.
    const bool typical = SameLine(line, above, lineBytes);
    code(2 * kTypicalContext + (typical == *previousTypical ? 1u : 0u));
    *previousTypical = typical;
    if (typical) continue;

    // Pixel x of byte j: above-line bits x-3..x+2 come from the window of the bytes j-1, j, j+1
    // (pixel 8j+k at bit 15-k), current-line bits x-4..x-1 from the bytes j-1 and j (pixel 8j+k
    // at bit 7-k). Pixels outside the line read as 0.
    unsigned long long whiteRun = 0, blackRun = 0;
    unsigned prevByte = 0;
    for (size_t j = 0; j < lineBytes; ++j) {
      const unsigned cur = line[j];
      unsigned w = 0;
      if (above) {
        w = static_cast<unsigned>(above[j]) << 8;
        if (j > 0) w |= static_cast<unsigned>(above[j - 1]) << 16;
        if (j + 1 < lineBytes) w |= above[j + 1];
      }
      const unsigned h = (prevByte << 8) | cur;
      prevByte = cur;
      // All eight contexts 0 and all pixels white: bits x-3..x+2 above are bits 18..6 of w, the
      // current line's bits from x-4 on are bits 11..0 of h.
      if ((w & 0x7FFC0u) == 0 && (h & 0xFFFu) == 0) {
        if (blackRun) {
          codeRun(kBlackContext, 1, blackRun);
          blackRun = 0;
        }
        // Byte j is white with its window, and so is every byte after it up to the next one
        // with a dot in either line, bar the byte just before that one when the dot lies in the
        // two pixels above past its end.
        const size_t ink = NextInk(line, above, j + 1, lineBytes);
        size_t last = ink - 1;
        if (ink < lineBytes && above && (above[ink] & 0xC0u) != 0 && last > j) --last;
        whiteRun += 8 * (last - j + 1);
        j = last;
        continue;
      }
      // The same for black: all eight contexts all ones (pixels past the line's ends read white,
      // so the window must lie inside the line).
      if ((w & 0x7FFC0u) == 0x7FFC0u && (h & 0xFFFu) == 0xFFFu) {
        if (whiteRun) {
          codeRun(0, 0, whiteRun);
          whiteRun = 0;
        }
        blackRun += 8;
        while (j + 9 < lineBytes && OnesWord(line + j + 1) && OnesWord(above + j + 1) && (above[j + 9] & 0xC0u) == 0xC0u) {
          j += 8;
          blackRun += 64;
        }
        prevByte = line[j];
        continue;
      }
      if (whiteRun) {
        codeRun(0, 0, whiteRun);
        whiteRun = 0;
      }
      if (blackRun) {
        codeRun(kBlackContext, 1, blackRun);
        blackRun = 0;
      }
// The index 2cx + pixel: above-line bits x-3..x+2 in bits 10..5, current-line bits x-4..x in bits
// 4..0 (the pixel itself last).
#define JBIG_PIXEL(k) code(((w >> (8 - (k))) & 0x7E0u) | ((h >> (7 - (k))) & 0x1Fu))
      JBIG_PIXEL(0);
      JBIG_PIXEL(1);
      JBIG_PIXEL(2);
      JBIG_PIXEL(3);
      JBIG_PIXEL(4);
      JBIG_PIXEL(5);
      JBIG_PIXEL(6);
      JBIG_PIXEL(7);
#undef JBIG_PIXEL
    }
    if (whiteRun) codeRun(0, 0, whiteRun);
    if (blackRun) codeRun(kBlackContext, 1, blackRun);
  }

  s->a = a;
  s->c = c;
  s->ct = ct;
}

}  // namespace

BOOL JbigAppendOutput(const BYTE* bytes, DWORD length, JbigOutput* output) {
  if (static_cast<ULONG64>(output->dwCount) + length > output->dwCapacity) {
    output->bNoRoom = TRUE;
    return FALSE;
  }
  memcpy(output->pDestination + output->dwCount, bytes, length);
  output->dwCount += length;
  return TRUE;
}

int JbigEncodeStripes(LONG bitsPerLine, LONG rows, LONG stripeRows, const BYTE* plane,
                      JbigOutput* output, JbigSink sink) {
  if (bitsPerLine <= 0 || rows <= 0 || stripeRows <= 0 || bitsPerLine % 8 != 0 || !plane || !sink)
    return 0;
  const size_t lineBytes = static_cast<size_t>(bitsPerLine) / 8;

  JbigEncoderState s;
  memset(s.context, 0, sizeof s.context);
  for (unsigned cx = 0; cx < kContexts; ++cx) memcpy(s.cost + 2 * cx, &kCost.pair[0], sizeof kCost.pair[0]);
  s.a = 0x10000;
  s.c = 0;
  s.ct = 11;
  s.sc = 0;
  s.buffer = -1;
  s.chunk[0].count = s.chunk[1].count = 0;
  s.current = 0;
  s.havePrevious = false;
  s.stopped = false;
  s.output = output;
  s.sink = sink;

  bool previousTypical = false;
  for (size_t first = 0; first < static_cast<size_t>(rows) && !s.stopped;
       first += static_cast<size_t>(stripeRows)) {
    size_t end = first + static_cast<size_t>(stripeRows);
    if (end > static_cast<size_t>(rows)) end = static_cast<size_t>(rows);
    CodeStripe(&s, plane, lineBytes, first, end, &previousTypical);
    EndStripe(&s);
  }
  return s.stopped ? 0 : 1;
}

DWORD JbigEncodePlane(const SorterDC* context, const BYTE* plane, BYTE* destination,
                      DWORD capacity, LONG bitsPerLine, LONG rows) {
  if (!context || !plane || !destination || bitsPerLine <= 0 || rows <= 0 || bitsPerLine % 8 != 0)
    return 0;
  JbigOutput output = {destination, capacity, 0, FALSE};
  if (!JbigEncodeStripes(bitsPerLine, rows, rows, plane, &output, JbigAppendOutput))
    return output.bNoRoom ? JBIG_NO_ROOM : 0;
  return output.dwCount;
}
