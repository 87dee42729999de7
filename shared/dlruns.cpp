/*
 * Packs lists of points and row spans into compact byte runs, storing the first item whole and
 * later ones as changes against their predecessor. Both encoders validate the coordinates first,
 * then write through one bounded writer whose overflow flag turns the result into 0. Equal
 * consecutive steps are gathered into counted runs. A failed call may leave partial bytes in the
 * output, so only the returned length tells whether the buffer is usable.
 */
#include "dlruns.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr LONG kI16Min = -32768;
constexpr LONG kI16Max = 32767;

bool FitsI16(LONG64 v) {
  return v >= kI16Min && v <= kI16Max;
}

// Bounded writer: remembers an overflow instead of writing past the buffer, so the encoders can
// write straight through and check once at the end.
class Out {
 public:
  // Capping at DLRUN_MAX_BYTES keeps the length within the command's 16-bit field even when the
  // buffer is larger.
  Out(BYTE* out, DWORD capacity) : out_(out), cap_(capacity < DLRUN_MAX_BYTES ? capacity : DLRUN_MAX_BYTES) {}

  void Byte(BYTE b) {
    // An exactly filled buffer is still a success; the first byte that does not fit sets the flag,
    // which then stays set.
    if (used_ >= cap_) {
      full_ = true;
      return;
    }
    out_[used_++] = b;
  }
  void U16(WORD v) {
    Byte(static_cast<BYTE>(v));
    Byte(static_cast<BYTE>(v >> 8));
  }
  DWORD Result() const { return full_ ? 0 : used_; }
  bool Full() const { return full_; }

 private:
  BYTE* out_;
  DWORD cap_;
  DWORD used_ = 0;
  bool full_ = false;
};

// A run of n unit steps in one direction, in the shortest forms.
void PutUnitRun(Out& o, BYTE dir, ULONG64 n) {
  const BYTE top = static_cast<BYTE>(dir << 5);
  while (n > 0 && !o.Full()) {
    if (n <= POINT_RUN_MAX_SHORT) {
      o.Byte(static_cast<BYTE>(top | n));
      n = 0;
    } else if (n <= 255) {
      o.Byte(static_cast<BYTE>(top | POINT_RUN_COUNT_BYTE));
      o.Byte(static_cast<BYTE>(n));
      n = 0;
    } else {
      // Longer runs are split at 65,535 and the rest goes round again: 65,540 steps become a
      // word-count code with FF FF, then one short code for 5.
      const ULONG64 part = n > 0xFFFF ? 0xFFFF : n;
      o.Byte(static_cast<BYTE>(top | POINT_RUN_COUNT_WORD));
      o.U16(static_cast<WORD>(part));
      n -= part;
    }
  }
}

bool IsUnitStep(LONG dx, LONG dy) {
  return std::abs(dx) <= 1 && std::abs(dy) <= 1 && (dx != 0 || dy != 0);
}

}  // namespace

ULONG64 DLRUN_PointRunMaxBytes(ULONG64 count) {
  // First x, then at most four bytes a further point (0x1F form).
  return count == 0 ? 0 : 2 + 4 * (count - 1);
}

ULONG64 DLRUN_SpanRunMaxBytes(ULONG64 rows) {
  // First span, then at most five bytes a further row (0x8F form).
  return rows == 0 ? 0 : 4 + 5 * (rows - 1);
}

// sx and sy act as base-3 digits, so their sum tells the nine sign pairs apart, but the mask folds
// 0 and 8 together: a repeated point and a step left with dy > 0 both give 7. The magnitudes
// separate them.
BYTE DLRUN_PointDirection(LONG dx, LONG dy) {
  const int sx = dx > 0 ? 1 : dx < 0 ? 2 : 0;
  const int sy = dy > 0 ? 6 : dy < 0 ? 3 : 0;
  return static_cast<BYTE>((sx + sy - 1) & 7);
}

// Inverse of DLRUN_PointDirection for unit steps; 7 yields (-1, 1), never the zero step.
void DLRUN_DirectionStep(BYTE direction, LONG* dx, LONG* dy) {
  static const signed char kStep[8][2] = {{1, 0},  {-1, 0}, {0, -1}, {1, -1},
                                          {-1, -1}, {0, 1},  {1, 1},  {-1, 1}};
  *dx = kStep[direction & 7][0];
  *dy = kStep[direction & 7][1];
}

DWORD DLRUN_EncodePointRun(const DlPoint* points, DWORD count, BYTE* out, DWORD capacity) {
  if (points == nullptr || count == 0 || out == nullptr) return 0;
  // Checking up front keeps the subtractions below from overflowing and |dy| within one byte.
  for (DWORD i = 0; i < count; ++i) {
    if (!FitsI16(points[i].x) || points[i].y < 0 || points[i].y > 255) return 0;
  }
  Out o(out, capacity);
  o.U16(static_cast<WORD>(static_cast<int16_t>(points[0].x)));
  DWORD i = 1;
  while (i < count && !o.Full()) {
    const LONG dx = points[i].x - points[i - 1].x;
    const LONG dy = points[i].y - points[i - 1].y;
    const BYTE dir = DLRUN_PointDirection(dx, dy);
    if (IsUnitStep(dx, dy)) {
      // Gather the points that keep taking the same unit step.
      DWORD j = i + 1;
      while (j < count && points[j].x - points[j - 1].x == dx && points[j].y - points[j - 1].y == dy) ++j;
      PutUnitRun(o, dir, j - i);
      i = j;
      continue;
    }
    const LONG mx = std::abs(dx);
    const LONG my = std::abs(dy);
    const BYTE top = static_cast<BYTE>(dir << 5);
    // A step of (-5, 2) has direction 7 and becomes E0 52; a repeated point also lands here, as E0
    // 00.
    if (mx < 16 && my < 16) {
      o.Byte(static_cast<BYTE>(top | POINT_RUN_NIBBLE_STEP));
      o.Byte(static_cast<BYTE>((mx << 4) | my));
    } else if (mx < 256) {
      o.Byte(static_cast<BYTE>(top | POINT_RUN_BYTE_STEP));
      o.Byte(static_cast<BYTE>(mx));
      o.Byte(static_cast<BYTE>(my));
    } else if (mx <= kI16Max) {
      // The reader takes this magnitude as a signed 16-bit value.
      o.Byte(static_cast<BYTE>(top | POINT_RUN_WORD_STEP));
      o.U16(static_cast<WORD>(mx));
      o.Byte(static_cast<BYTE>(my));
    } else {
      // Two valid x values can lie up to 65,535 apart, more than the word form holds.
      return 0;
    }
    ++i;
  }
  return o.Result();
}

DWORD DLRUN_EncodeSpanDeltaRun(const DlSpan* spans, DWORD rows, BYTE* out, DWORD capacity) {
  if (spans == nullptr || rows == 0 || out == nullptr) return 0;
  for (DWORD i = 0; i < rows; ++i) {
    if (!FitsI16(spans[i].left) || !FitsI16(spans[i].right)) return 0;
  }
  Out o(out, capacity);
  o.U16(static_cast<WORD>(static_cast<int16_t>(spans[0].left)));
  o.U16(static_cast<WORD>(static_cast<int16_t>(spans[0].right)));
  // Starting from (0, 0) lets rows identical to the first count as repeats at once: three equal
  // spans cost four bytes plus 0x82.
  LONG pl = 0, pr = 0;  // the previous change
  DWORD i = 1;
  while (i < rows && !o.Full()) {
    const LONG dl = spans[i].left - spans[i - 1].left;
    const LONG dr = spans[i].right - spans[i - 1].right;
    if (dl == pl && dr == pr) {
      DWORD j = i + 1;
      while (j < rows && spans[j].left - spans[j - 1].left == pl && spans[j].right - spans[j - 1].right == pr) ++j;
      DWORD n = j - i;
      while (n > 0 && !o.Full()) {
        if (n <= SPAN_RUN_MAX_SHORT_REPEAT) {
          o.Byte(static_cast<BYTE>(SPAN_RUN_BYTE_CHANGE | n));
          n = 0;
        } else {
          // 260 repeats become 8E FF, then 85.
          const DWORD part = n > 255 ? 255 : n;
          o.Byte(SPAN_RUN_COUNT_REPEAT);
          o.Byte(static_cast<BYTE>(part));
          n -= part;
          // A remainder below 14 takes the short form on the next turn.
        }
      }
      i = j;
      continue;
    }
    // A dl of -8 is excluded because its high nibble would be 8, which marks the special codes;
    // (-1, 2) gives F2.
    if (dl >= -7 && dl <= 7 && dr >= -7 && dr <= 7) {
      o.Byte(static_cast<BYTE>(((dl & 0x0F) << 4) | (dr & 0x0F)));
    } else if (dl >= -127 && dl <= 127 && dr >= -127 && dr <= 127) {
      o.Byte(SPAN_RUN_BYTE_CHANGE);
      o.Byte(static_cast<BYTE>(static_cast<int8_t>(dl)));
      o.Byte(static_cast<BYTE>(static_cast<int8_t>(dr)));
    } else if (FitsI16(dl) && FitsI16(dr)) {
      o.Byte(SPAN_RUN_WORD_CHANGE);
      o.U16(static_cast<WORD>(static_cast<int16_t>(dl)));
      o.U16(static_cast<WORD>(static_cast<int16_t>(dr)));
    } else {
      return 0;
    }
    pl = dl;
    pr = dr;
    ++i;
  }
  return o.Result();
}
