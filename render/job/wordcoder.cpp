// The word coder (see wordcoder.h).
#include "wordcoder.h"

#include <windows.h>

#include <cstring>

namespace {

constexpr DWORD kWindow = 128;      // a match lies at most 128 words (256 bytes) back
constexpr DWORD kGoodEnough = 9;    // the chain walk stops once a match is longer than this
constexpr DWORD kMinRowCodes = 8;   // a row coded in fewer words is padded to this
constexpr DWORD kNoCode = 0xFFFFFFFFu;

// The coder's state, one per WordCodeBand call (see wordcoder.h on threads).
struct WordCoderState {
  // Output.
  BYTE* out;
  BYTE* end;
  bool noRoom;
  DWORD rowCodes;    // code words written after the current row's count word
  DWORD pairCode;    // byte offset from the row's count word of a lone one-word match that the
                     // next code may join into a pair, or kNoCode
  BYTE* countWord;   // the current row's count word
  // The current row.
  const BYTE* row;
  DWORD rowWords;    // words up to the end of the last 32-bit unit that differs from the row above
  DWORD anchor;      // word just after the last coded word
  // Hash chains: each lists the row's words of one key in increasing position.
  WORD head[512];  // keys 0..510: the sum of a word's two bytes
  WORD next[WORDCODE_MAX_ROW_WORDS];
};

inline WORD WordAt(const BYTE* row, DWORD i) {
  WORD w;
  memcpy(&w, row + 2 * static_cast<size_t>(i), 2);
  return w;
}

inline DWORD KeyAt(const BYTE* row, DWORD i) { return row[2 * i] + row[2 * i + 1]; }

void PutWord(WordCoderState& s, WORD value) {
  if (s.noRoom || s.end - s.out < 2) {
    s.noRoom = true;
    return;
  }
  s.out[0] = static_cast<BYTE>(value);
  s.out[1] = static_cast<BYTE>(value >> 8);
  s.out += 2;
  ++s.rowCodes;
}

// A code word that no following code may join.
void PutCode(WordCoderState& s, WORD value) {
  s.pairCode = kNoCode;
  PutWord(s, value);
}

// Rank of a nibble in the symbol alphabet's order 0, 1, 3, 7, 8, C, E, F; -1 for the others.
constexpr signed char kNibbleRank[16] = {0, 1, -1, 2, -1, -1, -1, 3, 4, -1, -1, -1, 5, -1, 6, 7};

inline int SymbolCode(BYTE b) {
  const int hi = kNibbleRank[b >> 4];
  const int lo = kNibbleRank[b & 0xF];
  return hi < 0 || lo < 0 ? -1 : 8 * hi + lo;
}

// A literal run of words first..last: the header, its count and skip words when needed, then the
// data words with each word's bytes swapped.
void PutLiteralRun(WordCoderState& s, DWORD first, DWORD last, DWORD skip) {
  DWORD count = last - first + 1;
  if (count > 254 && skip >= 63) {
    // A run cannot carry both a count word and a skip word: the first 254 words go with the
    // skip, the rest follow as a run of their own.
    PutCode(s, 0x3FFD);
    PutCode(s, static_cast<WORD>(skip));
    for (DWORD i = 0; i < 254; ++i, ++first)
      PutCode(s, static_cast<WORD>((s.row[2 * first] << 8) | s.row[2 * first + 1]));
    count -= 254;
    skip = 0;
  }
  const DWORD skipField = skip >= 63 ? 0x3F : skip;
  const DWORD countField = count - 1 > 253 ? 0xFF : count - 1;
  PutCode(s, static_cast<WORD>((skipField << 8) | countField));
  if (countField == 0xFF) PutCode(s, static_cast<WORD>(count - 1));
  if (skipField == 0x3F) PutCode(s, static_cast<WORD>(skip));
  for (DWORD i = 0; i < count; ++i, ++first)
    PutCode(s, static_cast<WORD>((s.row[2 * first] << 8) | s.row[2 * first + 1]));
}

// The literal emitter: words first..last that no match covers. Leading words of two symbol bytes
// go out as symbol words when the skip fits their 2-bit field; the rest form one literal run.
void WordCodeLiteral(WordCoderState& s, DWORD first, DWORD last) {
  DWORD skip = first - s.anchor;
  DWORD i = first;
  if (skip < 4) {
    for (; i <= last; ++i) {
      const int c1 = SymbolCode(s.row[2 * i]);
      const int c2 = SymbolCode(s.row[2 * i + 1]);
      if (c1 < 0 || c2 < 0) break;
      PutCode(s, static_cast<WORD>(0x8000 | ((i == first ? skip : 0) << 12) | (c1 << 6) | c2));
    }
    if (i > first) skip = 0;
  }
  if (i <= last) PutLiteralRun(s, i, last, skip);
  s.anchor = last + 1;
}

// A match of length words at word p, offset words back. Returns the words it codes (a match after
// a long skip carries at most 15).
DWORD PutMatch(WordCoderState& s, DWORD p, DWORD offset, DWORD length) {
  const DWORD skip = p - s.anchor;
  if (skip >= 7) {
    if (length > 15) length = 15;
    PutCode(s, static_cast<WORD>(0xC000 | ((length - 1) << 10) | (7 << 7) | (offset - 1)));
    PutCode(s, static_cast<WORD>(skip));
  } else if (length >= 16) {
    PutCode(s, static_cast<WORD>(0xFC00 | (skip << 7) | (offset - 1)));
    PutCode(s, static_cast<WORD>(length - 1));
  } else if (length == 1 && skip == 0 && s.pairCode != kNoCode) {
    // Two one-word matches in a row share one code word.
    BYTE* code = s.countWord + s.pairCode;
    const WORD first = static_cast<WORD>(code[0] | (code[1] << 8));
    const WORD pair = static_cast<WORD>(0x4000 | ((first & 0x7F) << 7) | (offset - 1));
    code[0] = static_cast<BYTE>(pair);
    code[1] = static_cast<BYTE>(pair >> 8);
    s.pairCode = kNoCode;
  } else {
    PutCode(s, static_cast<WORD>(0xC000 | ((length - 1) << 10) | (skip << 7) | (offset - 1)));
    if (length == 1 && skip == 0 && !s.noRoom)
      s.pairCode = static_cast<DWORD>(s.out - 2 - s.countWord);
  }
  s.anchor = p + length;
  return length;
}

// The span matcher: words first..last differ from the row above. Each position looks for the
// longest earlier copy within the window along its chain; unmatched words go to the literal
// emitter. A match may run past the span, up to the row's end.
void WordCodeSpan(WordCoderState& s, DWORD first, DWORD last) {
  const BYTE* row = s.row;
  DWORD pending = first;
  DWORD p = first;
  while (p <= last && !s.noRoom) {
    const DWORD key = KeyAt(row, p);
    DWORD node = s.head[key];
    while (p - node > kWindow) node = s.next[node];  // p is on its own chain, so this stops
    s.head[key] = static_cast<WORD>(node);

    const DWORD maxLength = s.rowWords - p;
    DWORD best = 0;
    DWORD bestNode = 0;
    for (; node < p && best < maxLength; node = s.next[node]) {
      // Only a copy that also matches at the best length so far can beat it.
      if (WordAt(row, node + best) != WordAt(row, p + best)) continue;
      DWORD length = 0;
      while (length < maxLength && WordAt(row, node + length) == WordAt(row, p + length)) ++length;
      if (length > best) {
        best = length;
        bestNode = node;
        if (best > kGoodEnough) break;
      }
    }
    if (best == 0) {
      ++p;
      continue;
    }
    if (pending < p) WordCodeLiteral(s, pending, p - 1);
    p += PutMatch(s, p, p - bestNode, best);
    pending = p;
  }
  if (pending <= last) WordCodeLiteral(s, pending, last);
}

// One row: the codes of the words that differ from the reference row, between the count word and
// the padding.
void WordCodeRow(WordCoderState& s, const BYTE* reference, const BYTE* row, DWORD units) {
  // The unchanged tail of the row is found by comparing 32-bit units from the end.
  DWORD unit = units;
  while (unit > 0 && memcmp(row + 4 * static_cast<size_t>(unit - 1),
                            reference + 4 * static_cast<size_t>(unit - 1), 4) == 0)
    --unit;
  s.row = row;
  s.rowWords = 2 * unit;
  s.anchor = 0;
  s.pairCode = kNoCode;
  if (s.rowWords == 0) return;

  for (DWORD w = s.rowWords; w-- > 0;) {
    const DWORD key = KeyAt(row, w);
    s.next[w] = s.head[key];
    s.head[key] = static_cast<WORD>(w);
  }

  DWORD i = 0;
  while (i < s.rowWords && !s.noRoom) {
    if (WordAt(row, i) == WordAt(reference, i)) {
      ++i;
      continue;
    }
    const DWORD first = i;
    while (i < s.rowWords && WordAt(row, i) != WordAt(reference, i)) ++i;
    WordCodeSpan(s, first, i - 1);
    i = s.anchor;
  }
}

// Pad words counted in the count word at countWord (its value being codes so far).
void PadTo(WordCoderState& s, BYTE* countWord, DWORD* codes, DWORD bytesMultiple, DWORD bytesExtra, BYTE* start) {
  while (!s.noRoom && (static_cast<DWORD>(s.out - start) + bytesExtra) % bytesMultiple != 0) {
    PutWord(s, WORDCODE_PAD);
    ++*codes;
  }
  countWord[0] = static_cast<BYTE>(*codes);
  countWord[1] = static_cast<BYTE>(*codes >> 8);
}

}  // namespace

DWORD WordCodeBand(const BYTE* source, DWORD sourceBytes, BYTE* destination, DWORD capacity,
                   DWORD lineBytes, BYTE* reference, BOOL lastBand) {
  if (!source || !destination || !reference || lineBytes == 0 || lineBytes % 4 != 0 ||
      lineBytes / 2 > WORDCODE_MAX_ROW_WORDS)
    return WORDCODE_FAILED;
  // The state lives for this call only, so calls on several threads never meet.
  HGLOBAL state = GlobalAlloc(GMEM_FIXED, sizeof(WordCoderState));
  if (!state) return WORDCODE_FAILED;
  WordCoderState& s = *static_cast<WordCoderState*>(GlobalLock(state));
  const DWORD units = lineBytes / 4;
  const DWORD rows = sourceBytes / lineBytes;
  s.out = destination;
  s.end = destination + capacity;
  s.noRoom = false;
  memset(reference, 0, lineBytes);

  BYTE* lastCount = nullptr;
  DWORD lastCodes = 0;
  const BYTE* row = source;
  for (DWORD y = 0; y < rows && !s.noRoom; ++y, row += lineBytes) {
    if (static_cast<ULONG64>(s.end - s.out) < 4ull * units + 8) {
      s.noRoom = true;
      break;
    }
    s.countWord = s.out;
    s.out += 2;
    s.rowCodes = 0;
    if (y == 0) {
      PutCode(s, WORDCODE_MARKER1);
      PutCode(s, WORDCODE_MARKER2);
    }
    WordCodeRow(s, reference, row, units);
    DWORD codes = s.rowCodes;
    if (codes >= 1 && codes < kMinRowCodes) {
      for (; codes < kMinRowCodes; ++codes) PutWord(s, WORDCODE_PAD);
    }
    s.countWord[0] = static_cast<BYTE>(codes);
    s.countWord[1] = static_cast<BYTE>(codes >> 8);
    lastCount = s.countWord;
    lastCodes = codes;
    memcpy(reference, row, lineBytes);
  }

  if (lastCount && !s.noRoom) {
    if (lastBand) {
      // The page's end records: a row of the band-start marker and an empty row, placed so that
      // they close a 16-byte block.
      PadTo(s, lastCount, &lastCodes, 16, 8, destination);
      if (s.end - s.out >= 8) {
        static constexpr WORD kEnd[4] = {2, WORDCODE_MARKER1, WORDCODE_MARKER2, 0};
        for (WORD w : kEnd) PutWord(s, w);
        lastCount = s.out - 2;
        lastCodes = 0;
      } else {
        s.noRoom = true;
      }
    }
    PadTo(s, lastCount, &lastCodes, 16, 0, destination);
  }

  const DWORD written = static_cast<DWORD>(s.out - destination);
  const bool failed = s.noRoom;
  GlobalUnlock(state);
  GlobalFree(state);
  return failed ? WORDCODE_FAILED : written;
}
