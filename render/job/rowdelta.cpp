// The row-delta coder (see rowdelta.h).
//
// The four zero bytes after each row are not copied anywhere: they are equal in every pair of
// rows, so they only close the last command of a row, add to the count of bytes a literal row
// carries and take part in the blank and repeat tests, which the coder makes on the row itself.
#include "rowdelta.h"

#include <cstring>

namespace {

// Bytes of v in extension form.
DWORD ExtensionBytes(DWORD v) { return v / 255 + 1; }

BYTE* PutExtension(BYTE* out, DWORD v) {
  for (; v >= 255; v -= 255) *out++ = 255;
  *out++ = static_cast<BYTE>(v);
  return out;
}

bool AllZero(const BYTE* row, DWORD bytes) {
  for (DWORD i = 0; i < bytes; ++i)
    if (row[i]) return false;
  return true;
}

// Sizes of one command.
ULONG64 LiteralSize(DWORD skip, DWORD count) {
  return 1ull + (skip >= 15 ? ExtensionBytes(skip - 15) : 0) + (count >= 7 ? ExtensionBytes(count - 7) : 0) +
         count;
}
ULONG64 RunSize(DWORD skip, DWORD count) {
  return 1ull + (skip >= 3 ? ExtensionBytes(skip - 3) : 0) + (count >= 31 ? ExtensionBytes(count - 31) : 0) + 1;
}

// Where the commands of a row go: written from out up to limit, or (without out) only measured.
struct CommandSink {
  BYTE* out;
  const BYTE* limit;
  ULONG64 measured;

  bool Literal(const BYTE* bytes, DWORD skip, DWORD count) {
    if (!out) {
      measured += LiteralSize(skip, count);
      return true;
    }
    return (out = RowDeltaLiteral(out, limit, bytes, skip, count)) != nullptr;
  }
  bool Run(BYTE value, DWORD skip, DWORD count) {
    if (!out) {
      measured += RunSize(skip, count);
      return true;
    }
    return (out = RowDeltaRun(out, limit, value, skip, count)) != nullptr;
  }
};

// The commands of one row against the row above. False when they do not fit the sink.
bool CodeRowCommands(const BYTE* p, const BYTE* s, DWORD lineBytes, CommandSink* sink) {
  DWORD skip = 0;
  DWORD lit = 0;  // bytes of the literal being collected (the first byte of a run included)
  DWORD rep = 0;  // repetitions of the last collected byte, not yet in lit
  bool collecting = false;
  // Position lineBytes is the first padding byte: equal in both rows, it closes the last command.
  for (DWORD k = 0; k <= lineBytes; ++k) {
    const BYTE pk = k < lineBytes ? p[k] : 0;
    const BYTE sk = k < lineBytes ? s[k] : 0;
    if (!collecting) {
      if (pk == sk) {
        ++skip;
      } else {
        rep = 0;
        lit = 1;
        collecting = true;
      }
      continue;
    }
    DWORD pending = lit + rep;
    const DWORD start = k - lit - rep;
    if (pk != sk) {
      if (pk == p[k - 1]) {
        ++rep;
        continue;
      }
      if (rep > 3) {
        // A run of more than three repeats is worth a run command of its own.
        if (!sink->Literal(p + start, skip, lit) || !sink->Run(p[k - 1], 0, rep)) return false;
        skip = 0;
        pending = 0;
      }
      rep = 0;
      lit = pending + 1;
    } else {
      if (rep < 4) {
        if (!sink->Literal(p + start, skip, pending)) return false;
      } else {
        if (!sink->Literal(p + start, skip, lit) || !sink->Run(p[k - 1], 0, rep)) return false;
      }
      rep = 0;
      lit = 0;
      skip = 1;
      collecting = false;
    }
  }
  return true;
}

// 0xE0 and the row with its four zero bytes.
BYTE* PutLiteralRow(BYTE* out, const BYTE* end, const BYTE* p, DWORD lineBytes) {
  if (static_cast<ULONG64>(end - out) < 1ull + lineBytes + ROWDELTA_PAD) return nullptr;
  *out++ = ROWDELTA_LITERAL_ROW;
  memcpy(out, p, lineBytes);
  out += lineBytes;
  memset(out, 0, ROWDELTA_PAD);
  return out + ROWDELTA_PAD;
}

}  // namespace

BYTE* RowDeltaLiteral(BYTE* out, const BYTE* limit, const BYTE* bytes, DWORD skip, DWORD count) {
  if (static_cast<ULONG64>(limit - out) < LiteralSize(skip, count)) return nullptr;
  *out++ = static_cast<BYTE>(((skip >= 15 ? 15 : skip) << 3) | (count >= 7 ? 7 : count));
  if (skip >= 15) out = PutExtension(out, skip - 15);
  if (count >= 7) out = PutExtension(out, count - 7);
  memcpy(out, bytes, count);
  return out + count;
}

BYTE* RowDeltaRun(BYTE* out, const BYTE* limit, BYTE value, DWORD skip, DWORD count) {
  if (static_cast<ULONG64>(limit - out) < RunSize(skip, count)) return nullptr;
  *out++ = static_cast<BYTE>(0x80 | ((skip >= 3 ? 3 : skip) << 5) | (count >= 31 ? 31 : count));
  if (skip >= 3) out = PutExtension(out, skip - 3);
  if (count >= 31) out = PutExtension(out, count - 31);
  *out++ = value;
  return out;
}

DWORD RowDeltaEncode(const BYTE* source, BYTE* destination, DWORD capacity, DWORD lineBytes,
                     DWORD rows, DWORD pixels) {
  (void)pixels;
  if (!source || !destination || rows == 0) return 0;
  BYTE* out = destination;
  const BYTE* const end = destination + capacity;
  const BYTE* above = nullptr;
  for (DWORD y = 0; y < rows; ++y) {
    const BYTE* p = source + static_cast<size_t>(y) * lineBytes;
    if (AllZero(p, lineBytes)) {
      if (out == end) return ROWDELTA_NO_ROOM;
      *out++ = ROWDELTA_BLANK;
    } else if (!above) {
      if (!(out = PutLiteralRow(out, end, p, lineBytes))) return ROWDELTA_NO_ROOM;
    } else if (memcmp(p, above, lineBytes) == 0) {
      if (out == end) return ROWDELTA_NO_ROOM;
      *out++ = ROWDELTA_REPEAT;
    } else {
      // The length prefix holds at most 16,383 command bytes; a row that needs more goes out
      // as it is, which every reader of the format takes in any row. When the commands do not
      // fit the room that is left, they are measured to tell which of the two it is, so that
      // what is written never depends on the room beyond what it needs.
      if (end - out < 2) return ROWDELTA_NO_ROOM;
      const bool roomy = end - out - 2 > ROWDELTA_MAX_COMMANDS;
      CommandSink sink = {out + 2, roomy ? out + 2 + ROWDELTA_MAX_COMMANDS : end, 0};
      bool literalRow = false;
      if (CodeRowCommands(p, above, lineBytes, &sink)) {
        const DWORD length = static_cast<DWORD>(sink.out - (out + 2));
        out[0] = static_cast<BYTE>(ROWDELTA_COMMANDS | (length & 0x3F));
        out[1] = static_cast<BYTE>(length >> 6);
        out = sink.out;
      } else if (roomy) {
        literalRow = true;
      } else {
        CommandSink measure = {nullptr, nullptr, 0};
        CodeRowCommands(p, above, lineBytes, &measure);
        if (measure.measured <= ROWDELTA_MAX_COMMANDS) return ROWDELTA_NO_ROOM;
        literalRow = true;
      }
      if (literalRow && !(out = PutLiteralRow(out, end, p, lineBytes))) return ROWDELTA_NO_ROOM;
    }
    above = p;
  }
  return static_cast<DWORD>(out - destination);
}
