// Decoders of the point runs and span runs of "Graph Data".
#include "pagerecord.h"
#include "text.h"

namespace pagerecord {
namespace {

constexpr i64 kI16Min = -32768;
constexpr i64 kI16Max = 32767;
constexpr i64 kLastBandRow = META_MAX_BAND_LINES - 1;

// Returns false so that a check can refuse and report in one return statement; a caller that
// passes no error string still gets the refusal.
bool Fail(std::string* error, std::string msg) {
  if (error) *error = std::move(msg);
  return false;
}

// Reads a four-bit two's complement value: 0x7 stays 7, 0x8 becomes -8 and 0xF becomes -1.
i64 SignedNibble(unsigned v) {
  return v >= 8 ? static_cast<i64>(v) - 16 : static_cast<i64>(v);
}

i64 LoadI16(const BYTE* p) {
  return static_cast<int16_t>(RecordLoadU16(p));
}

// Holds the current point of a run and moves it code by code. Start must come first: it stores the
// first point, and each later step counts from the point before it.
class PointWalker {
 public:
  PointWalker(std::vector<DlPoint>* out, size_t max_items, std::string* error)
      : out_(out), max_(max_items), error_(error) {}

  bool Start(i64 x, i64 y) {
    x_ = x;
    y_ = y;
    // Only y needs a check here, because x was read from a signed 16-bit field and is in range
    // already.
    if (y < 0 || y > kLastBandRow) return Fail(error_, Format("point run: first y %lld lies outside a band", y));
    if (out_) out_->push_back({static_cast<LONG>(x_), static_cast<LONG>(y_)});
    return true;
  }

  // n points, each one step of (dx, dy) from the one before. The points lie on a line, so when
  // the first and the last stay in range every point between does.
  bool Steps(u64 n, i64 dx, i64 dy, size_t at) {
    // A count operand may be zero; such a code moves nothing and adds no point.
    if (n == 0) return true;
    // Works out the end point before anything changes, so a refused code stores none of its
    // points. From y 250 with a dy of 1, five steps end on 255 and pass; six would end on 256 and
    // are refused.
    const i64 ex = x_ + static_cast<i64>(n) * dx;
    const i64 ey = y_ + static_cast<i64>(n) * dy;
    if (ey < 0 || ey > kLastBandRow)
      return Fail(error_, Format("point run: the code at byte %zu leaves the band (y %lld)", at, ey));
    if (ex < kI16Min || ex > kI16Max)
      return Fail(error_, Format("point run: the code at byte %zu leaves the 16-bit range (x %lld)", at, ex));
    return Emit(n, dx, dy);
  }

 private:
  bool Emit(u64 n, i64 dx, i64 dy) {
    // When only checking, the position jumps straight to the last point. It must still move, since
    // the next code starts from there.
    if (out_ == nullptr) {
      x_ += static_cast<i64>(n) * dx;
      y_ += static_cast<i64>(n) * dy;
      return true;
    }
    // The subtraction can't wrap: Start stores one point, the limit is at least one, and no call
    // adds more than the room left.
    if (n > max_ - out_->size())
      return Fail(error_, Format("point run: more than %zu points", max_));
    for (u64 i = 0; i < n; ++i) {
      x_ += dx;
      y_ += dy;
      out_->push_back({static_cast<LONG>(x_), static_cast<LONG>(y_)});
    }
    return true;
  }

  std::vector<DlPoint>* out_;
  size_t max_;
  std::string* error_;
  i64 x_ = 0;
  i64 y_ = 0;
};

}  // namespace

bool DecodePointRun(const BYTE* run, size_t bytes, int first_y, std::vector<DlPoint>* points,
                    std::string* error, size_t max_items) {
  if (points) points->clear();
  if (run == nullptr || bytes < 2)
    return Fail(error, Format("point run of %zu bytes has no first x", bytes));
  // Start stores the first point without asking the limit, so a limit of zero is raised to one to
  // keep Emit's subtraction from wrapping.
  if (max_items == 0) max_items = 1;
  PointWalker w(points, max_items, error);
  if (!w.Start(LoadI16(run), first_y)) return false;
  size_t pos = 2;
  while (pos < bytes) {
    const size_t at = pos;
    const BYTE code = run[pos++];
    // The low five bits hold a short count or select a longer form; the top three bits give the
    // direction.
    const BYTE n = code & 0x1F;
    LONG dx, dy;
    DLRUN_DirectionStep(static_cast<BYTE>(code >> 5), &dx, &dy);
    const size_t operands = n == POINT_RUN_NIBBLE_STEP || n == POINT_RUN_COUNT_BYTE  ? 1
                            : n == POINT_RUN_COUNT_WORD || n == POINT_RUN_BYTE_STEP ? 2
                            : n == POINT_RUN_WORD_STEP                              ? 3
                                                                                    : 0;
    // Must pass before the branches below read operands. pos never exceeds bytes, so the
    // difference can't wrap.
    if (bytes - pos < operands)
      return Fail(error, Format("point run: code 0x%02X at byte %zu needs %zu operand bytes; the run ends after %zu",
                                code, at, operands, bytes - pos));
    bool ok;
    if (n >= 1 && n <= POINT_RUN_MAX_SHORT) {
      ok = w.Steps(n, dx, dy, at);
    } else if (n == POINT_RUN_COUNT_BYTE) {
      ok = w.Steps(run[pos], dx, dy, at);
    } else if (n == POINT_RUN_COUNT_WORD) {
      ok = w.Steps(RecordLoadU16(run + pos), dx, dy, at);
    } else if (n == POINT_RUN_NIBBLE_STEP) {
      // The step forms add a single point at a distance, not the points between. With a direction
      // of (1, -1), an operand of 0x35 moves x by 3 and y by -5.
      ok = w.Steps(1, dx * static_cast<i64>(run[pos] >> 4), dy * static_cast<i64>(run[pos] & 0x0F), at);
    } else if (n == POINT_RUN_BYTE_STEP) {
      ok = w.Steps(1, dx * static_cast<i64>(run[pos]), dy * static_cast<i64>(run[pos + 1]), at);
    } else {
      // Here the x distance is itself signed, so its sign combines with that of dx, while the y
      // distance stays an unsigned byte.
      ok = w.Steps(1, dx * LoadI16(run + pos), dy * static_cast<i64>(run[pos + 2]), at);
    }
    if (!ok) return false;
    pos += operands;
  }
  return true;
}

bool DecodeSpanDeltaRun(const BYTE* run, size_t bytes, int first_y, std::vector<DlSpan>* spans,
                        std::string* error) {
  if (spans) spans->clear();
  if (run == nullptr || bytes < 4)
    return Fail(error, Format("span run of %zu bytes has no first span", bytes));
  if (first_y < 0 || first_y > kLastBandRow)
    return Fail(error, Format("span run: first y %d lies outside a band", first_y));
  i64 left = LoadI16(run), right = LoadI16(run + 2);
  i64 y = first_y;
  if (spans) spans->push_back({static_cast<LONG>(left), static_cast<LONG>(right)});
  // The last change of each edge is kept between codes, because the repeat codes apply it again.
  // Until a code sets it, it is zero, and a repeat copies the first span.
  i64 pl = 0, pr = 0;

  // Adds n rows, moving both edges by the current change each time. Rows stored before a failing
  // one stay in the output.
  auto rows = [&](u64 n, size_t at) {
    for (u64 i = 0; i < n; ++i) {
      if (++y > kLastBandRow)
        return Fail(error, Format("span run: the code at byte %zu runs past the band's last line", at));
      left += pl;
      right += pr;
      if (left < kI16Min || left > kI16Max || right < kI16Min || right > kI16Max)
        return Fail(error, Format("span run: the code at byte %zu leaves the 16-bit range", at));
      if (spans) spans->push_back({static_cast<LONG>(left), static_cast<LONG>(right)});
    }
    return true;
  };

  size_t pos = 4;
  while (pos < bytes) {
    const size_t at = pos;
    const BYTE code = run[pos++];
    size_t operands = 0;
    if (code == SPAN_RUN_BYTE_CHANGE) operands = 2;
    else if (code == SPAN_RUN_WORD_CHANGE) operands = 4;
    else if (code == SPAN_RUN_COUNT_REPEAT) operands = 1;
    if (bytes - pos < operands)
      return Fail(error, Format("span run: code 0x%02X at byte %zu needs %zu operand bytes; the run ends after %zu",
                                code, at, operands, bytes - pos));
    u64 n = 1;
    // A high nibble of 8 marks the special codes, so a left change of -8 needs one of the wider
    // forms, while the right edge can take -8 here. From span 100..200, code 0x1F gives 101..199,
    // and 0x83 then adds three more rows ending at 104..196.
    if ((code >> 4) != 8) {
      pl = SignedNibble(code >> 4);
      pr = SignedNibble(code & 0x0F);
    } else if (code == SPAN_RUN_BYTE_CHANGE) {
      pl = static_cast<int8_t>(run[pos]);
      pr = static_cast<int8_t>(run[pos + 1]);
    } else if (code == SPAN_RUN_WORD_CHANGE) {
      pl = LoadI16(run + pos);
      pr = LoadI16(run + pos + 2);
    } else if (code == SPAN_RUN_COUNT_REPEAT) {
      n = run[pos];
    } else {
      n = code & 0x0F;  // 0x81..0x8D
    }
    if (!rows(n, at)) return false;
    pos += operands;
  }
  return true;
}

bool CommandPoints(const Page& page, const BandCommand& cmd, std::vector<DlPoint>* points,
                   std::string* error) {
  if (cmd.bOp != MCMD_OP_PIXEL) return Fail(error, Format("%s is not a point run", OpName(cmd.bOp)));
  const McmdRun r = BandCommandAs<McmdRun>(cmd);
  const u64 size = page.stream_size(META_STREAM_GRAPH);
  // The offset counts from the stream's title, so a run can't begin inside it. Testing the offset
  // against the size first keeps the subtraction from wrapping. An empty run passes here, and the
  // decoder refuses it.
  if (r.dwOffset < META_STREAM_TITLE_SIZE || r.dwOffset > size || r.wByteCount > size - r.dwOffset)
    return Fail(error, "point run lies outside \"Graph Data\"");
  return DecodePointRun(page.stream(META_STREAM_GRAPH) + r.dwOffset, r.wByteCount, r.bY, points, error);
}

bool CommandSpans(const Page& page, const BandCommand& cmd, std::vector<DlSpan>* spans,
                  std::string* error) {
  const u64 size = page.stream_size(META_STREAM_GRAPH);
  const BYTE* graph = page.stream(META_STREAM_GRAPH);
  if (cmd.bOp == MCMD_OP_SCANLINE0) {
    const McmdRun r = BandCommandAs<McmdRun>(cmd);
    if (r.dwOffset < META_STREAM_TITLE_SIZE || r.dwOffset > size || r.wByteCount > size - r.dwOffset)
      return Fail(error, "span run lies outside \"Graph Data\"");
    return DecodeSpanDeltaRun(graph + r.dwOffset, r.wByteCount, r.bY, spans, error);
  }
  if (cmd.bOp == MCMD_OP_SCANLINE1) {
    const McmdScanline1 s = BandCommandAs<McmdScanline1>(cmd);
    // Both counts are stored less one, so neither can be zero: stored values of 2 and 3 mean 3
    // spans in each of 4 rows, 12 spans or 48 bytes.
    const u64 count = (static_cast<u64>(s.bSpansMinus1) + 1) * (static_cast<u64>(s.bRowsMinus1) + 1);
    if (s.dwOffset < META_STREAM_TITLE_SIZE || s.dwOffset > size || count * 4 > size - s.dwOffset)
      return Fail(error, "span rows lie outside \"Graph Data\"");
    spans->clear();
    // These spans are absolute left and right pairs of four bytes, with no deltas. The output is
    // one flat list, so a caller needs the spans per row to find where a row starts.
    for (u64 i = 0; i < count; ++i) {
      const BYTE* e = graph + s.dwOffset + i * 4;
      spans->push_back({static_cast<LONG>(LoadI16(e)), static_cast<LONG>(LoadI16(e + 2))});
    }
    return true;
  }
  return Fail(error, Format("%s is not a span command", OpName(cmd.bOp)));
}

}  // namespace pagerecord
