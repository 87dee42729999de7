// The run encoders of the shared code and the reader's decoders: the forms switch at the counts
// and magnitudes the record fixes, and every encoding decodes back to its input.
#include <dlruns.h>
#include <pagerecord/pagerecord.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes EncodePoints(const std::vector<DlPoint>& pts) {
  Bytes out(DLRUN_PointRunMaxBytes(pts.size()));
  out.resize(DLRUN_EncodePointRun(pts.data(), static_cast<DWORD>(pts.size()), out.data(),
                                  static_cast<DWORD>(out.size())));
  return out;
}

Bytes EncodeSpans(const std::vector<DlSpan>& spans) {
  Bytes out(DLRUN_SpanRunMaxBytes(spans.size()));
  out.resize(DLRUN_EncodeSpanDeltaRun(spans.data(), static_cast<DWORD>(spans.size()), out.data(),
                                      static_cast<DWORD>(out.size())));
  return out;
}

// Points from (x, y) by the given steps.
std::vector<DlPoint> Walk(LONG x, LONG y, const std::vector<std::pair<LONG, LONG>>& steps) {
  std::vector<DlPoint> pts{{x, y}};
  for (auto [dx, dy] : steps) pts.push_back({pts.back().x + dx, pts.back().y + dy});
  return pts;
}

std::vector<std::pair<LONG, LONG>> Repeat(int n, LONG dx, LONG dy) {
  return std::vector<std::pair<LONG, LONG>>(n, {dx, dy});
}

bool SamePoints(const std::vector<DlPoint>& a, const std::vector<DlPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

bool SameSpans(const std::vector<DlSpan>& a, const std::vector<DlSpan>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].left != b[i].left || a[i].right != b[i].right) return false;
  return true;
}

TEST(RunCodec, PointRunFormsSwitchAtTheirLimits) {
  struct Case {
    const char* name;
    std::vector<DlPoint> points;
    Bytes codes;  // the encoding after the first x
  } cases[] = {
      {"one point", Walk(100, 0, {}), {}},
      {"27 unit steps right", Walk(100, 0, Repeat(27, 1, 0)), {0x1B}},
      {"28 unit steps take a count byte", Walk(100, 0, Repeat(28, 1, 0)), {0x1C, 28}},
      {"255 unit steps", Walk(100, 0, Repeat(255, 1, 0)), {0x1C, 255}},
      {"256 unit steps take a count word", Walk(100, 0, Repeat(256, 1, 0)), {0x1D, 0x00, 0x01}},
      {"left", Walk(100, 5, Repeat(3, -1, 0)), {0x23}},
      {"up", Walk(100, 5, Repeat(3, 0, -1)), {0x43}},
      {"right and up", Walk(100, 5, Repeat(3, 1, -1)), {0x63}},
      {"left and up", Walk(100, 5, Repeat(3, -1, -1)), {0x83}},
      {"down", Walk(100, 5, Repeat(3, 0, 1)), {0xA3}},
      {"right and down", Walk(100, 5, Repeat(3, 1, 1)), {0xC3}},
      {"left and down", Walk(100, 5, Repeat(3, -1, 1)), {0xE3}},
      {"a repeated point", Walk(100, 5, {{0, 0}}), {0xE0, 0x00}},
      {"nibble step 15, 15", Walk(100, 0, {{15, 15}}), {0xC0, 0xFF}},
      {"step 16 takes two bytes", Walk(100, 0, {{16, 0}}), {0x1E, 16, 0}},
      {"step 255 down 255", Walk(100, 0, {{-100, 255}}), {0xFE, 100, 255}},
      {"step 256 takes a word", Walk(0, 7, {{256, -3}}), {0x7F, 0x00, 0x01, 3}},
      {"widest step", Walk(0, 0, {{32767, 0}}), {0x1F, 0xFF, 0x7F, 0}},
      {"mixed", Walk(-20, 10, {{1, 0}, {1, 0}, {2, 3}, {0, -1}, {0, 0}, {300, 1}}),
       {0x02, 0xC0, 0x23, 0x41, 0xE0, 0x00, 0xDF, 0x2C, 0x01, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes run = EncodePoints(c.points);
    ASSERT_GE(run.size(), 2u);
    const int16_t x = static_cast<int16_t>(run[0] | run[1] << 8);
    EXPECT_EQ(x, c.points[0].x);
    EXPECT_EQ(Bytes(run.begin() + 2, run.end()), c.codes);

    std::vector<DlPoint> back;
    std::string error;
    ASSERT_TRUE(pagerecord::DecodePointRun(run.data(), run.size(), c.points[0].y, &back, &error)) << error;
    EXPECT_TRUE(SamePoints(back, c.points));
  }
}

TEST(RunCodec, LongUnitRunsTakeTheCountWord) {
  // The widest run a 16-bit coordinate allows: 65,535 steps right fill the count word exactly.
  std::vector<DlPoint> pts{{-32768, 0}};
  for (int i = 0; i < 65535; ++i) pts.push_back({pts.back().x + 1, 0});
  const Bytes run = EncodePoints(pts);
  EXPECT_EQ(Bytes(run.begin() + 2, run.end()), (Bytes{0x1D, 0xFF, 0xFF}));

  // Long runs there and back again.
  std::vector<DlPoint> zig{{0, 0}};
  for (int i = 0; i < 70000; ++i) zig.push_back({zig.back().x + (i < 30000 ? 1 : -1), 0});
  const Bytes zrun = EncodePoints(zig);
  EXPECT_EQ(Bytes(zrun.begin() + 2, zrun.end()), (Bytes{0x1D, 0x30, 0x75, 0x3D, 0x40, 0x9C}));
  for (const auto* p : {&pts, &zig}) {
    const Bytes r = EncodePoints(*p);
    std::vector<DlPoint> back;
    std::string error;
    ASSERT_TRUE(pagerecord::DecodePointRun(r.data(), r.size(), 0, &back, &error)) << error;
    EXPECT_TRUE(SamePoints(back, *p));
  }
}

TEST(RunCodec, SpanRunFormsSwitchAtTheirLimits) {
  auto rows = [](DlSpan first, const std::vector<std::pair<LONG, LONG>>& changes) {
    std::vector<DlSpan> s{first};
    for (auto [dl, dr] : changes) s.push_back({s.back().left + dl, s.back().right + dr});
    return s;
  };
  struct Case {
    const char* name;
    std::vector<DlSpan> spans;
    Bytes codes;  // after the first span
  } cases[] = {
      {"one row", rows({100, 200}, {}), {}},
      {"13 equal rows repeat the initial (0, 0)", rows({100, 200}, Repeat(13, 0, 0)), {0x8D}},
      {"14 equal rows take a count byte", rows({100, 200}, Repeat(14, 0, 0)), {0x8E, 14}},
      {"255 repeats fill a band", rows({0, 10}, Repeat(255, 0, 0)), {0x8E, 255}},
      {"nibbles at their ends", rows({100, 200}, {{7, -7}, {-7, 7}}), {0x79, 0x97}},
      {"-8 leaves the nibble", rows({100, 200}, {{-8, 0}}), {0x80, 0xF8, 0x00}},
      {"8 leaves the nibble", rows({100, 200}, {{0, 8}}), {0x80, 0x00, 0x08}},
      {"bytes at their ends", rows({1000, 2000}, {{-127, 127}}), {0x80, 0x81, 0x7F}},
      {"-128 takes words", rows({1000, 2000}, {{-128, 0}}), {0x8F, 0x80, 0xFF, 0x00, 0x00}},
      {"128 takes words", rows({1000, 2000}, {{0, 128}}), {0x8F, 0x00, 0x00, 0x80, 0x00}},
      {"a change, then its repeats",
       rows({100, 200}, {{1, -1}, {1, -1}, {1, -1}, {3, 0}, {3, 0}}),
       {0x1F, 0x82, 0x30, 0x81}},
      {"negative start", rows({-5, 3}, {{2, 2}}), {0x22}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes run = EncodeSpans(c.spans);
    ASSERT_GE(run.size(), 4u);
    EXPECT_EQ(static_cast<int16_t>(run[0] | run[1] << 8), c.spans[0].left);
    EXPECT_EQ(static_cast<int16_t>(run[2] | run[3] << 8), c.spans[0].right);
    EXPECT_EQ(Bytes(run.begin() + 4, run.end()), c.codes);

    std::vector<DlSpan> back;
    std::string error;
    ASSERT_TRUE(pagerecord::DecodeSpanDeltaRun(run.data(), run.size(), 0, &back, &error)) << error;
    EXPECT_TRUE(SameSpans(back, c.spans));
  }
}

TEST(RunCodec, EncodersRefuseWhatTheRecordCannotHold) {
  BYTE out[64];
  const DlPoint outside_band[] = {{0, 250}, {0, 256}};
  const DlPoint negative_y[] = {{0, -1}};
  const DlPoint too_far[] = {{-20000, 0}, {20000, 0}};
  const DlPoint wide_x[] = {{40000, 0}};
  EXPECT_EQ(DLRUN_EncodePointRun(outside_band, 2, out, sizeof out), 0u);
  EXPECT_EQ(DLRUN_EncodePointRun(negative_y, 1, out, sizeof out), 0u);
  EXPECT_EQ(DLRUN_EncodePointRun(too_far, 2, out, sizeof out), 0u);
  EXPECT_EQ(DLRUN_EncodePointRun(wide_x, 1, out, sizeof out), 0u);
  EXPECT_EQ(DLRUN_EncodePointRun(too_far, 0, out, sizeof out), 0u);

  const DlSpan huge_change[] = {{-30000, 0}, {30000, 0}};
  const DlSpan wide_span[] = {{0, 40000}};
  EXPECT_EQ(DLRUN_EncodeSpanDeltaRun(huge_change, 2, out, sizeof out), 0u);
  EXPECT_EQ(DLRUN_EncodeSpanDeltaRun(wide_span, 1, out, sizeof out), 0u);

  // A buffer too small for the encoding gets nothing, and nothing past its end.
  const DlPoint two[] = {{0, 0}, {1000, 0}};
  BYTE small[5] = {0, 0, 0, 0, 0xEE};
  EXPECT_EQ(DLRUN_EncodePointRun(two, 2, small, 4), 0u);
  EXPECT_EQ(small[4], 0xEE);
}

TEST(RunCodec, DecodersReadTheRenderersExamples) {
  std::vector<DlPoint> pts;
  std::string error;
  // Code 0x00 with operand 0x23 moves by (2 dx, 3 dy) in one step (direction 6: right and down).
  const BYTE nibble[] = {10, 0, 0xC0, 0x23};
  ASSERT_TRUE(pagerecord::DecodePointRun(nibble, sizeof nibble, 4, &pts, &error)) << error;
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[1].x, 12);
  EXPECT_EQ(pts[1].y, 7);
  // A count byte of 0 adds no point.
  const BYTE empty_run[] = {10, 0, 0x1C, 0x00, 0x01};
  ASSERT_TRUE(pagerecord::DecodePointRun(empty_run, sizeof empty_run, 4, &pts, &error)) << error;
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[1].x, 11);

  // 0x83 repeats the last change on three more rows.
  std::vector<DlSpan> spans;
  const BYTE repeat[] = {10, 0, 20, 0, 0x1F, 0x83};
  ASSERT_TRUE(pagerecord::DecodeSpanDeltaRun(repeat, sizeof repeat, 0, &spans, &error)) << error;
  ASSERT_EQ(spans.size(), 5u);
  EXPECT_EQ(spans[4].left, 14);
  EXPECT_EQ(spans[4].right, 16);
}

TEST(RunCodec, DecodersRefuseBrokenRuns) {
  struct Case {
    const char* name;
    bool points;
    int first_y;
    Bytes run;
    const char* message;
  } cases[] = {
      {"no first x", true, 0, {0x01}, "no first x"},
      {"count byte missing", true, 0, {0, 0, 0x1C}, "needs 1 operand"},
      {"count word cut", true, 0, {0, 0, 0x1D, 0x01}, "needs 2 operand"},
      {"wide step cut", true, 0, {0, 0, 0x1F, 0x00, 0x01}, "needs 3 operand"},
      {"leaves the band downwards", true, 250, {0, 0, 0xA7}, "leaves the band"},
      {"leaves the band upwards", true, 2, {0, 0, 0x43}, "leaves the band"},
      {"leaves the 16-bit range", true, 0, {0xFF, 0x7F, 0x01}, "16-bit range"},
      {"no first span", false, 0, {0, 0, 0}, "no first span"},
      {"byte change cut", false, 0, {0, 0, 9, 0, 0x80, 0x01}, "needs 2 operand"},
      {"word change cut", false, 0, {0, 0, 9, 0, 0x8F, 0, 0, 0}, "needs 4 operand"},
      {"rows past the band", false, 250, {0, 0, 9, 0, 0x8E, 6}, "past the band"},
      {"first row outside a band", false, 256, {0, 0, 9, 0}, "outside a band"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact-size copies, so a read past the run is caught.
    Bytes run = c.run;
    std::string error;
    bool ok;
    if (c.points) {
      std::vector<DlPoint> out;
      ok = pagerecord::DecodePointRun(run.data(), run.size(), c.first_y, &out, &error);
    } else {
      std::vector<DlSpan> out;
      ok = pagerecord::DecodeSpanDeltaRun(run.data(), run.size(), c.first_y, &out, &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(RunCodec, HostileRunCannotMakeTheReaderStoreWithoutBound) {
  // 21 codes of 32,767 unit steps, there and back: nearly 700,000 points from 65 bytes.
  Bytes run{0, 0};
  for (int i = 0; i < 21; ++i) {
    const BYTE dir = (i % 2) ? 0x20 : 0x00;
    run.insert(run.end(), {static_cast<BYTE>(dir | 0x1D), 0xFF, 0x7F});
  }
  std::string error;
  EXPECT_TRUE(pagerecord::DecodePointRun(run.data(), run.size(), 0, nullptr, &error)) << error;
  std::vector<DlPoint> pts;
  EXPECT_FALSE(pagerecord::DecodePointRun(run.data(), run.size(), 0, &pts, &error, 100000));
  EXPECT_NE(error.find("more than 100000 points"), std::string::npos) << error;
}

}  // namespace
