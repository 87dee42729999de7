// Random negotiations of the area of a scan without a window, each followed by scans: what the
// source answered against what it delivered. A seed makes one session on a fresh machine: an
// application that sets units, resolutions, size codes, frames (by ICAP_FRAMES and by
// DAT_IMAGELAYOUT: inside the source, across its edges, off it, inside out, between pixels, huge,
// negative, of no size), switches the feeder and the duplex, resets any of these, and scans
// without the window between rounds. What holds whatever the order:
//   - ICAP_FRAMES (MSG_GET and MSG_GETCURRENT) reads the frame the next scan uses, lying on the
//     source the scan will use;
//   - ICAP_YRESOLUTION reads the x resolution, the one the scan takes both ways;
//   - CAP_FEEDERENABLED as a number of another type is refused and switches nothing;
//   - a SET answered TWRC_SUCCESS is read back as set; DAT_IMAGELAYOUT answered TWRC_CHECKSTATUS
//     holds the frame then read; a refusal changes nothing;
//   - a frame set makes ICAP_SUPPORTEDSIZES read TWSS_NONE, a size set makes its paper the frame;
//   - a switch of the source refits the frame last asked (or the last size's paper) to it, and
//     never fails for the frame;
//   - a frame read in pixels is its edges in inches at the scan's resolution, rounded to the
//     nearest, and at least a pixel each way; the scan is enabled, and its image (DAT_IMAGEINFO and
//     the native bitmap) has the pixels answered at the resolutions answered;
//   - DAT_IMAGELAYOUT MSG_GET answers no frame (0,0,0,0) outside the office hosts.
// FRAMES_GENERATOR_SEEDS ("first:count") runs other seeds than the few of the build's tests;
// each failing seed is printed with its steps (scripts/frames-generator.sh runs many).
#include "twain_session.h"
#include "windowless_session.h"

#include <gtest/gtest-spi.h>

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using twaintest::App;
using twaintest::Codes;
using twaintest::CurrentFrame;
using twaintest::CurrentSize;

// The sources' extents in inches, the models tried and what they offer.
struct Model {
  const char* name;
  twaintest::ModelKeys keys;
  float glass[2], feeder[2];
};
const Model kModels[] = {
    {"letter glass", {}, {8.5f, 11.69f}, {8.5f, 14}},
    {"letter glass, automatic duplex", {{u"IsPlatformK(%s)", u"TRUE"}, {u"IsAutoduplex(%s)", u"TRUE"}},
     {8.5f, 11.69f}, {8.5f, 14}},
    {"A3 glass", {{u"HasA3(%s)", u"TRUE"}}, {11.69f, 16.54f}, {11.69f, 16.54f}},
};

// A frame in inches: left, top, right, bottom.
struct Inches {
  double l, t, r, b;
};

// The papers of the size codes the source lists, in millimetres (TWAIN's sizes).
bool PaperOf(int code, Inches* paper) {
  struct P {
    int code;
    double w, h;
  };
  static constexpr P kPapers[] = {{TWSS_A4, 210, 297},     {TWSS_A5, 148, 210},       {TWSS_A6, 105, 148},
                                  {TWSS_JISB5, 182, 257},  {TWSS_USLETTER, 215.9, 279.4}, {TWSS_USLEGAL, 215.9, 355.6},
                                  {TWSS_A3, 297, 420}};
  for (const P& p : kPapers)
    if (p.code == code) {
      *paper = {0, 0, p.w / 25.4, p.h / 25.4};
      return true;
    }
  return false;
}

// An edge within a hundredth of an inch past an extent lies on it.
constexpr double kOnEdge = 0.01;

// The frame asked, as a source of extent (width, length) takes it after a switch: an axis with
// nothing on the source takes its whole extent, edges past it end on it.
Inches Fitted(Inches f, const float (&extent)[2]) {
  const auto axis = [](double* low, double* high, double e) {
    if (!(*high > 0) || !(*low < e)) {
      *low = 0, *high = e;
      return;
    }
    if (*low < 0) *low = 0;
    if (*high > e + kOnEdge) *high = e;
  };
  axis(&f.l, &f.r, extent[0]);
  axis(&f.t, &f.b, extent[1]);
  return f;
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  uint32_t Below(uint32_t n) { return n ? rng_() % n : 0; }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  double Between(double low, double high) { return low + (high - low) * (rng_() / 4294967296.0); }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::mt19937 rng_;
};

std::string Text(const std::vector<float>& f) {
  std::ostringstream s;
  for (size_t i = 0; i < f.size(); ++i) s << (i ? "," : "") << f[i];
  return s.str();
}

// One session of a seed: the application's steps, what it was answered and what it then got.
class Session {
 public:
  Session(uint32_t seed, const Model& model, const ::testing::TestPartResultArray* results)
      : gen_(seed), model_(model), s_(model.keys, 150), results_(results) {}

  void Run(int rounds) {
    ASSERT_TRUE(s_.opened);
    Log() << "model " << model_.name;
    // Cheap pages: black and white or grey.
    Set16(ICAP_PIXELTYPE, TWTY_UINT16, gen_.Chance(50) ? TWPT_BW : TWPT_GRAY);
    SetDpi(ICAP_XRESOLUTION, 75);
    SetDpi(ICAP_YRESOLUTION, 75);
    for (int round = 0; round < rounds && !Stopped(); ++round) {
      const int steps = 2 + static_cast<int>(gen_.Below(6));
      for (int i = 0; i < steps && !Stopped(); ++i) Step();
      Scan();
    }
    EXPECT_EQ(s_.nobody.errors(), std::vector<std::string>{});
  }
  std::string steps() const { return log_.str(); }

 private:
  std::ostream& Log() { return log_ << "\n  "; }
  // A fatal failure ends the session.
  bool Stopped() const {
    for (int i = 0; i < results_->size(); ++i)
      if (results_->GetTestPartResult(i).fatally_failed()) return true;
    return false;
  }

  // ---- what the application reads ----

  double InchesPerUnit() const { return units_ == TWUN_CENTIMETERS ? 1 / 2.54 : units_ == TWUN_PIXELS ? 1.0 / xdpi_ : 1; }
  const float (&Extent() const)[2] { return feeder_ ? model_.feeder : model_.glass; }

  // The frame read in the units in force, the same by MSG_GET and MSG_GETCURRENT.
  std::vector<float> Read() {
    const std::vector<float> f = CurrentFrame(s_.app);
    EXPECT_EQ(CurrentFrame(s_.app, MSG_GET), f) << "MSG_GET and MSG_GETCURRENT differ" << steps();
    return f;
  }
  Inches InInches(const std::vector<float>& f) const {
    const double k = InchesPerUnit();
    return {f[0] * k, f[1] * k, f[2] * k, f[3] * k};
  }

  // The frame read is the frame the next scan uses: on the source enabled, not inside out.
  std::vector<float> Check(const char* after) {
    const std::vector<float> f = Read();
    if (f.size() != 4) {
      ADD_FAILURE() << "no frame after " << after << steps();
      return f;
    }
    const Inches in = InInches(f);
    const float(&e)[2] = Extent();
    const double pixel = 1.0 / xdpi_ + 1e-3;
    EXPECT_TRUE(in.l >= -1e-4 && in.t >= -1e-4 && in.r <= e[0] + kOnEdge + pixel && in.b <= e[1] + kOnEdge + pixel &&
                in.r > in.l && in.b > in.t)
        << "after " << after << " the frame " << Text(f)
        << " is not on the source (" << e[0] << " x " << e[1] << " in)" << steps();
    const TW_UINT16 size = CurrentSize(s_.app);
    if (sizeAsked_ >= 0) {
      EXPECT_EQ(size, sizeAsked_) << "after " << after << steps();
    } else {
      EXPECT_EQ(size, TWSS_NONE) << "after " << after << ": a frame was the last word" << steps();
    }
    return f;
  }

  // The frame read is the one asked, refitted to the source switched to.
  void ExpectRefitted(const std::vector<float>& f, const char* after) {
    if (f.size() != 4) return;
    const Inches want = Fitted(asked_, Extent()), got = InInches(f);
    const double slack = 1.0 / xdpi_ + 0.011;
    EXPECT_TRUE(std::fabs(got.l - want.l) <= slack && std::fabs(got.t - want.t) <= slack &&
                std::fabs(got.r - want.r) <= slack && std::fabs(got.b - want.b) <= slack)
        << "after " << after << " the frame " << got.l << "," << got.t << "," << got.r << "," << got.b
        << " in is not the one asked (" << asked_.l << "," << asked_.t << "," << asked_.r << "," << asked_.b
        << ") fitted: " << want.l << "," << want.t << "," << want.r << "," << want.b << steps();
  }

  // ---- the application's steps ----

  Codes Set16(TW_UINT16 cap, TW_UINT16 type, TW_UINT16 value) {
    const auto c = twaintest::SetOne16(s_.app, cap, type, value);
    return {c.first, c.first == TWRC_FAILURE ? c.second : TW_UINT16(TWCC_SUCCESS)};
  }
  int CurrentDpi(TW_UINT16 cap) {
    TW_CAPABILITY read = {cap, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
    EXPECT_EQ(s_.app.Ds(DAT_CAPABILITY, MSG_GETCURRENT, &read), TWRC_SUCCESS);
    HGLOBAL h = TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&read) + offsetof(TW_CAPABILITY, hContainer));
    if (!h) return -1;
    const TW_FIX32 v = TwLoad<TW_FIX32>(static_cast<const BYTE*>(GlobalLock(h)) + offsetof(TW_ONEVALUE, Item));
    GlobalUnlock(h);
    GlobalFree(h);
    return v.Whole;
  }
  // Both resolutions as read; the y resolution is the x resolution's.
  void ReadDpis(const char* after) {
    xdpi_ = CurrentDpi(ICAP_XRESOLUTION);
    ydpi_ = CurrentDpi(ICAP_YRESOLUTION);
    EXPECT_EQ(ydpi_, xdpi_) << "after " << after << " the y resolution is not the one scanned" << steps();
  }

  void SetDpi(TW_UINT16 cap, float dpi) {
    const auto c = twaintest::SetFix(s_.app, cap, dpi);
    Log() << (cap == ICAP_XRESOLUTION ? "x" : "y") << " resolution " << dpi << ": rc " << c.first;
    const int x = xdpi_;
    ReadDpis("a resolution");
    if (c.first == TWRC_FAILURE) {
      EXPECT_EQ(xdpi_, x) << "a refused resolution changed it" << steps();
    } else if (c.first == TWRC_SUCCESS) {
      // What the resolution reads now is what the scan takes.
      EXPECT_EQ(cap == ICAP_XRESOLUTION ? xdpi_ : ydpi_, static_cast<int>(dpi)) << "resolution set" << steps();
    } else {
      // Only a y resolution apart from the x resolution is answered otherwise.
      EXPECT_EQ(c.first, TWRC_CHECKSTATUS) << steps();
      EXPECT_EQ(cap, ICAP_YRESOLUTION) << steps();
      EXPECT_EQ(xdpi_, x) << "a y resolution moved the x resolution" << steps();
    }
  }

  // A frame of one of the shapes, in inches, on the source in force.
  Inches Shape(const char** name) {
    const float(&e)[2] = Extent();
    const double W = e[0], L = e[1];
    const auto inside = [&](double extent, double* low, double* high) {
      *low = gen_.Between(0, extent - 0.3);
      *high = gen_.Between(*low + 0.05, extent);
    };
    Inches f = {};
    inside(W, &f.l, &f.r);
    inside(L, &f.t, &f.b);
    switch (gen_.Below(11)) {
      case 0: *name = "inside"; break;
      case 1:
        *name = "across an edge";
        (gen_.Chance(50) ? f.r : f.b) += gen_.Between(0.001, 4);
        if (gen_.Chance(30)) (gen_.Chance(50) ? f.l : f.t) = -gen_.Between(0.001, 2);
        break;
      case 2:
        *name = "off the source";
        if (gen_.Chance(50)) {
          f.l += W + gen_.Between(0, 2), f.r += W + 2.5;
        } else {
          f.t += L + gen_.Between(0, 2), f.b += L + 2.5;
        }
        break;
      case 3:
        *name = "inside out";
        std::swap(gen_.Chance(50) ? f.l : f.t, gen_.Chance(50) ? f.r : f.b);
        break;
      case 4: {
        *name = "between pixels";
        const double px = 1.0 / xdpi_;
        for (double* edge : {&f.l, &f.t, &f.r, &f.b})
          *edge = (std::floor(*edge / px) + gen_.Pick({0.5, 0.499, 0.501, 0.25, 0.75, 0.0001})) * px;
        break;
      }
      case 5:
        *name = "huge";
        f.r = gen_.Between(30, 400), f.b = gen_.Between(30, 400);
        if (gen_.Chance(50)) f.l = -gen_.Between(30, 400);
        break;
      case 6:
        *name = "negative";
        f = {-gen_.Between(1, 5), -gen_.Between(1, 5), -gen_.Between(0, 1), -gen_.Between(0, 1)};
        break;
      case 7:
        *name = "of no size";
        if (gen_.Chance(50))
          f = {};
        else
          (gen_.Chance(50) ? f.r : f.b) = gen_.Chance(50) ? f.l : f.t;
        break;
      case 8:
        *name = "less than a pixel";
        (gen_.Chance(50) ? f.r : f.b) = (gen_.Chance(50) ? f.l : f.t) + gen_.Between(0.01, 0.99) / xdpi_;
        break;
      case 9:
        *name = "the source's edges";
        f = {0, 0, W + gen_.Pick({0.0, 0.004, 0.009, 0.011, 0.02}), L + gen_.Pick({0.0, 0.004, 0.009, 0.011, 0.02})};
        break;
      default:
        *name = "a paper's frame";
        PaperOf(gen_.Pick({TWSS_A4, TWSS_A5, TWSS_USLETTER, TWSS_USLEGAL, TWSS_A3}), &f);
        break;
    }
    return f;
  }

  void SetFrame() {
    const char* shape = "";
    const Inches in = Shape(&shape);
    const double k = InchesPerUnit();
    // The units of the wire (a FIX32 holds whole parts up to 32767).
    const auto unit = [&](double inches) { return static_cast<float>(std::clamp(inches / k, -32000.0, 32000.0)); };
    const float sent[4] = {unit(in.l), unit(in.t), unit(in.r), unit(in.b)};
    const bool layout = gen_.Chance(40);
    const std::vector<float> before = Read();
    Codes c = {};
    std::vector<float> written;
    if (layout) {
      TW_IMAGELAYOUT l = {};
      l.Frame = {twaintest::Fix(sent[0]), twaintest::Fix(sent[1]), twaintest::Fix(sent[2]), twaintest::Fix(sent[3])};
      c = s_.app.Try(DAT_IMAGELAYOUT, MSG_SET, &l, DG_IMAGE);
      const TW_FRAME w = TwLoad<TW_FRAME>(&l.Frame);
      for (const TW_FIX32& e : {w.Left, w.Top, w.Right, w.Bottom})
        written.push_back(static_cast<float>(e.Whole + e.Frac / 65536.0));
    } else {
      const auto r = twaintest::SetFrame(s_.app, sent[0], sent[1], sent[2], sent[3]);
      c = {r.first, r.first == TWRC_FAILURE ? r.second : TW_UINT16(TWCC_SUCCESS)};
    }
    Log() << (layout ? "layout " : "frame ") << shape << " " << sent[0] << "," << sent[1] << "," << sent[2] << ","
          << sent[3] << ": rc " << c.rc;
    const bool none = layout && sent[0] == 0 && sent[1] == 0 && sent[2] == 0 && sent[3] == 0;
    if (c.rc == TWRC_FAILURE) {
      EXPECT_EQ(c.cc, TWCC_BADVALUE) << steps();
    } else if (!none) {
      sizeAsked_ = -1;
      asked_ = {sent[0] * k, sent[1] * k, sent[2] * k, sent[3] * k};
    }
    const std::vector<float> after = Check(layout ? "a layout" : "a frame");
    const auto same = [](const std::vector<float>& a, const float* b, double slack) {
      if (a.size() != 4) return false;
      for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) > slack) return false;
      return true;
    };
    // In pixels, an edge within the conversion's hair of a whole pixel is that pixel.
    const double slack = units_ == TWUN_PIXELS ? 1.0 / 128 : 2e-4;
    if (c.rc == TWRC_FAILURE || none) {
      EXPECT_TRUE(same(after, before.data(), 0)) << "a refused frame changed the frame" << steps();
    } else if (c.rc == TWRC_SUCCESS) {
      EXPECT_TRUE(same(after, sent, slack)) << "answered success, reads " << Text(after) << steps();
      if (layout) {
        EXPECT_TRUE(same(written, sent, 2e-5)) << "a layout taken as set came back changed" << steps();
      }
    } else {
      EXPECT_EQ(c.rc, TWRC_CHECKSTATUS) << steps();
      if (layout) {
        EXPECT_TRUE(same(after, written.data(), slack))
            << "the layout written back " << Text(written) << " is not the frame read " << Text(after) << steps();
      }
    }
  }

  void SetSize() {
    const int code = gen_.Pick({TWSS_NONE, TWSS_A4, TWSS_A5, TWSS_A6, TWSS_JISB5, TWSS_USLETTER, TWSS_USLEGAL,
                                TWSS_A3, TWSS_B5LETTER, 99});
    const std::vector<float> before = Read();
    const Codes c = Set16(ICAP_SUPPORTEDSIZES, TWTY_UINT16, static_cast<TW_UINT16>(code));
    Log() << "size " << code << ": rc " << c.rc;
    Inches paper;
    const bool listed = code == TWSS_NONE || PaperOf(code, &paper);
    EXPECT_EQ(c.rc == TWRC_FAILURE, !listed) << steps();
    if (c.rc != TWRC_FAILURE && code != TWSS_NONE) {
      sizeAsked_ = code;
      asked_ = paper;
    } else if (c.rc != TWRC_FAILURE) {
      sizeAsked_ = TWSS_NONE;
    }
    const std::vector<float> after = Check("a size");
    if (c.rc == TWRC_FAILURE || code == TWSS_NONE) {
      EXPECT_EQ(after, before) << "the frame changed" << steps();
    } else {
      if (c.rc == TWRC_SUCCESS && after.size() == 4) {
        // Its paper whole.
        const Inches got = InInches(after);
        const double slack = 1.0 / xdpi_ + 1e-3;
        EXPECT_TRUE(std::fabs(got.r - paper.r) <= slack && std::fabs(got.b - paper.b) <= slack && got.l == 0 &&
                    got.t == 0)
            << "size answered success, the frame reads " << got.r << " x " << got.b << steps();
      }
      ExpectRefitted(after, "a size");
    }
  }

  void Switch(TW_UINT16 cap, bool on) {
    const Codes c = Set16(cap, TWTY_BOOL, on);
    Log() << (cap == CAP_FEEDERENABLED ? "feeder " : "duplex ") << on << ": rc " << c.rc;
    EXPECT_EQ(c, (Codes{TWRC_SUCCESS, TWCC_SUCCESS})) << "a switch of the source" << steps();
    if (c.rc != TWRC_SUCCESS) return;
    (cap == CAP_FEEDERENABLED ? feeder_ : duplex_) = on;
    ExpectRefitted(Check("a switch"), "a switch");
  }

  // CAP_FEEDERENABLED as a number of another type than TWTY_BOOL is refused and switches nothing;
  // a boolean other than FALSE and TRUE is TRUE (TWRC_CHECKSTATUS), the feeder, and reads TRUE.
  void ForeignFeeder() {
    const bool boolean = gen_.Chance(25);
    const TW_UINT16 v = boolean ? gen_.Pick({TW_UINT16(2), TW_UINT16(5), TW_UINT16(0xFFFF)})
                                : static_cast<TW_UINT16>(gen_.Pick({0, 1, 2, 5}));
    const std::vector<float> before = Read();
    const Codes c = Set16(CAP_FEEDERENABLED, boolean ? TWTY_BOOL : TWTY_UINT16, v);
    Log() << "feeder as a " << (boolean ? "boolean " : "number ") << v << ": rc " << c.rc;
    TW_CAPABILITY read = {CAP_FEEDERENABLED, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
    EXPECT_EQ(s_.app.Ds(DAT_CAPABILITY, MSG_GETCURRENT, &read), TWRC_SUCCESS);
    HGLOBAL h = TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&read) + offsetof(TW_CAPABILITY, hContainer));
    const TW_UINT16 now = TwLoad<TW_UINT16>(static_cast<const BYTE*>(GlobalLock(h)) + offsetof(TW_ONEVALUE, Item));
    GlobalUnlock(h);
    GlobalFree(h);
    if (boolean) {
      EXPECT_EQ(c, (Codes{TWRC_CHECKSTATUS, TWCC_SUCCESS})) << steps();
      EXPECT_EQ(now, TRUE) << steps();
      feeder_ = true;
      ExpectRefitted(Check("a feeder boolean"), "a feeder boolean");
    } else {
      EXPECT_EQ(c, (Codes{TWRC_FAILURE, TWCC_BADVALUE})) << steps();
      EXPECT_EQ(now, feeder_ ? TRUE : FALSE) << "a refused feeder number switched the source" << steps();
      EXPECT_EQ(Check("a feeder number"), before) << "a refused feeder number changed the frame" << steps();
    }
  }

  void Reset() {
    const TW_UINT16 cap = gen_.Pick({ICAP_FRAMES, ICAP_SUPPORTEDSIZES, ICAP_UNITS, ICAP_XRESOLUTION,
                                     ICAP_YRESOLUTION, CAP_FEEDERENABLED, CAP_DUPLEXENABLED});
    TW_CAPABILITY c = {cap, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
    const std::vector<float> before = Read();
    const Codes got = s_.app.Try(DAT_CAPABILITY, MSG_RESET, &c);
    if (HGLOBAL h = TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&c) + offsetof(TW_CAPABILITY, hContainer)))
      GlobalFree(h);
    Log() << "reset " << std::hex << cap << std::dec << ": rc " << got.rc;
    if (cap == CAP_DUPLEXENABLED && got.rc == TWRC_FAILURE) {
      // A model without two-sided scans does not reset it.
      EXPECT_EQ(got.cc, TWCC_CAPBADOPERATION) << steps();
      return;
    }
    EXPECT_EQ(got, (Codes{TWRC_SUCCESS, TWCC_SUCCESS})) << steps();
    switch (cap) {
      case ICAP_FRAMES:
        asked_ = {0, 0, 8.5, 11.69};
        sizeAsked_ = -1;
        break;
      case ICAP_SUPPORTEDSIZES: sizeAsked_ = sizeAsked_ >= 0 ? TWSS_NONE : -1; break;
      case ICAP_UNITS: units_ = TWUN_INCHES; break;
      case ICAP_XRESOLUTION:
      case ICAP_YRESOLUTION:
        // Either resets both.
        ReadDpis("a reset");
        EXPECT_EQ(xdpi_, 150) << steps();
        break;
      case CAP_FEEDERENABLED: feeder_ = false; break;
      case CAP_DUPLEXENABLED: duplex_ = false; break;
    }
    const std::vector<float> after = Check("a reset");
    if (cap == ICAP_FRAMES || cap == CAP_FEEDERENABLED || cap == CAP_DUPLEXENABLED) {
      ExpectRefitted(after, "a reset");
    } else if (cap == ICAP_SUPPORTEDSIZES) {
      EXPECT_EQ(after, before) << steps();
    }
  }

  void Step() {
    switch (gen_.Below(10)) {
      case 0: {
        const TW_UINT16 u = gen_.Pick({TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS, TWUN_POINTS});
        const Codes c = Set16(ICAP_UNITS, TWTY_UINT16, u);
        Log() << "units " << u << ": rc " << c.rc;
        EXPECT_EQ(c.rc, u == TWUN_POINTS ? TWRC_FAILURE : TWRC_SUCCESS) << steps();
        if (c.rc == TWRC_SUCCESS) units_ = u;
        Check("units");
        break;
      }
      case 1: {
        const float dpi = gen_.Pick({75.f, 75.f, 50.f, 100.f, 150.f, 200.f, 300.f, 72.f, 0.f, -75.f, 75.6f, 150.3f});
        const bool both = gen_.Chance(60);
        SetDpi(ICAP_XRESOLUTION, dpi);
        if (both) SetDpi(ICAP_YRESOLUTION, dpi);
        Check("a resolution");
        break;
      }
      case 2: SetSize(); break;
      case 3:
      case 4:
      case 5: SetFrame(); break;
      case 6:
      case 7: Switch(CAP_FEEDERENABLED, !feeder_); break;
      case 8:
        if (gen_.Chance(75)) {
          Switch(CAP_DUPLEXENABLED, !duplex_);
        } else {
          ForeignFeeder();
        }
        break;
      default: Reset(); break;
    }
  }

  // ---- the scan ----

  std::vector<float> ReadIn(TW_UINT16 units) {
    const TW_UINT16 was = units_;
    EXPECT_EQ(Set16(ICAP_UNITS, TWTY_UINT16, units).rc, TWRC_SUCCESS);
    units_ = units;
    const std::vector<float> f = Read();
    EXPECT_EQ(Set16(ICAP_UNITS, TWTY_UINT16, was).rc, TWRC_SUCCESS);
    units_ = was;
    return f;
  }

  void Scan() {
    // Scans stay small: a large area is scanned at 75 dpi.
    {
      const std::vector<float> px = ReadIn(TWUN_PIXELS);
      if (px.size() == 4 && double(px[2] - px[0]) * (px[3] - px[1]) * (ydpi_ / double(xdpi_)) > 1.2e6) {
        SetDpi(ICAP_XRESOLUTION, 75);
        SetDpi(ICAP_YRESOLUTION, 75);
      }
    }
    const std::vector<float> inches = ReadIn(TWUN_INCHES), px = ReadIn(TWUN_PIXELS);
    ASSERT_EQ(px.size(), 4u) << steps();
    ASSERT_EQ(inches.size(), 4u) << steps();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(px[i], std::floor(px[i])) << "a frame in pixels is whole pixels" << steps();
      // One rounding to the nearest pixel, a half up (with the hair below a half the conversion
      // counts as one; the inches read are within a FIX32's last bit); a right or bottom edge that
      // rounds onto its left or top edge is the pixel after it, as the scan takes one at least.
      const double nearest = 0.5 + 1.0 / 128 + xdpi_ / 65536.0 + 1e-3;
      const bool onePixel = i >= 2 && px[i] == px[i - 2] + 1 && inches[i] * xdpi_ - px[i - 2] < nearest;
      EXPECT_TRUE(onePixel || std::fabs(px[i] - inches[i] * xdpi_) <= nearest)
          << "edge " << i << ": " << inches[i] << " in is " << px[i] << " pixels of " << xdpi_ << " dpi" << steps();
    }
    TW_IMAGELAYOUT layout = {};
    EXPECT_EQ(s_.app.Ds(DAT_IMAGELAYOUT, MSG_GET, &layout, DG_IMAGE), TWRC_SUCCESS);
    const TW_FRAME none = {};
    EXPECT_EQ(std::memcmp(&layout.Frame, &none, sizeof none), 0) << "DAT_IMAGELAYOUT MSG_GET" << steps();

    const int width = static_cast<int>(px[2] - px[0]), height = static_cast<int>(px[3] - px[1]);
    Log() << "scan at " << xdpi_ << " x " << ydpi_ << " dpi, feeder " << feeder_ << ", duplex " << duplex_ << ": "
          << width << " x " << height << " pixels answered";
    if (feeder_) twaintest::StageFeederPage();
    const TW_UINT16 rc = s_.app.Enable(false);
    ASSERT_EQ(rc, TWRC_SUCCESS) << "the enable failed: " << s_.app.Status() << steps();
    ASSERT_EQ(s_.app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY}) << steps();
    EXPECT_EQ(Read(), units_ == TWUN_PIXELS ? px : units_ == TWUN_INCHES ? inches : Read()) << steps();
    TW_IMAGEINFO info = {};
    EXPECT_EQ(s_.app.Ds(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, width) << "image width" << steps();
    EXPECT_EQ(info.ImageLength, height) << "image length" << steps();
    EXPECT_EQ(info.XResolution.Whole, xdpi_) << steps();
    EXPECT_EQ(info.YResolution.Whole, ydpi_) << "the y resolution answered" << steps();
    EXPECT_EQ(twaintest::NativeImageSize(s_.app), std::make_pair(width, height)) << "the bitmap" << steps();
    TW_PENDINGXFERS pending = {};
    EXPECT_EQ(s_.app.Ds(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(s_.app.Disable(), TWRC_SUCCESS);
    // The session goes on with the frame it had.
    EXPECT_EQ(ReadIn(TWUN_PIXELS), px) << "after the scan" << steps();
  }

  Generator gen_;
  const Model& model_;
  twaintest::InstalledSession s_;
  const ::testing::TestPartResultArray* results_;
  std::ostringstream log_;
  // The source's state as the application made it.
  TW_UINT16 units_ = TWUN_INCHES;
  int xdpi_ = 150, ydpi_ = 150;
  bool feeder_ = false, duplex_ = false;
  Inches asked_ = {0, 0, 8.5, 11.69};
  int sizeAsked_ = -1;  // the size code last set; -1 when a frame was the last word (or none)
};

// Seeds first..first+count-1, from FRAMES_GENERATOR_SEEDS ("first:count") or the given ones.
std::pair<uint32_t, uint32_t> Seeds(uint32_t first, uint32_t count) {
  if (const char* e = std::getenv("FRAMES_GENERATOR_SEEDS")) {
    unsigned long a = 0, b = 0;
    if (std::sscanf(e, "%lu:%lu", &a, &b) == 2) return {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
  }
  return {first, count};
}

// Each seed's failures are gathered and the seed reported once, with its steps, so that every
// failing seed of a run is named.
void RunSeeds(uint32_t first, uint32_t count) {
  const auto [from, n] = Seeds(first, count);
  std::vector<uint32_t> failing;
  for (uint32_t seed = from; seed < from + n; ++seed) {
    ::testing::TestPartResultArray results;
    std::string steps;
    {
      ::testing::ScopedFakeTestPartResultReporter gather(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      Session session(seed, kModels[seed % (sizeof kModels / sizeof kModels[0])], &results);
      session.Run(3);
      steps = session.steps();
    }
    if (results.size() == 0) continue;
    failing.push_back(seed);
    std::printf("failing seed %" PRIu32 ":%s\n", seed, steps.c_str());
    for (int i = 0; i < results.size() && i < 3; ++i) {
      const std::string m = results.GetTestPartResult(i).message();
      std::printf("  -> %s\n", m.substr(0, m.find("\n  model")).c_str());
    }
  }
  std::string seeds;
  for (uint32_t s : failing) seeds += " " + std::to_string(s);
  EXPECT_TRUE(failing.empty()) << "failing seeds:" << seeds;
}

TEST(TwainWindowlessFramesGenerator, WhatIsAnsweredIsWhatIsScanned) { RunSeeds(1, 5); }

}  // namespace
