// A scan without a window, from the values an application negotiated to what the scanner was
// asked: one table over several models, read back from the simulated scanner's record of the
// parameter and adjustment blocks.
#include "pictures.h"
#include "simscanner.h"
#include "twain_session.h"
#include "windowless_session.h"

#include <winplat/testuser.h>

namespace {

using twaintest::App;
using twaintest::InstalledSession;
using twaintest::ModelKeys;
using twaintest::StageFeederPage;
using twaintest::CurrentFrame;
using twaintest::CurrentSize;
using twaintest::NativeImageSize;
using twaintest::Key;

// What the application negotiated. A frame is set when its right edge is not 0, in the units
// given, after them; a size code when not -1. A frame or a size's paper past the model's glass is
// fitted to it, and a frame in pixels put on whole pixels (fitted: TWRC_CHECKSTATUS).
struct Negotiated {
  TW_UINT16 pixelType;
  int dpi;
  int size = -1;
  TW_UINT16 units = TWUN_INCHES;
  float frame[4] = {};
  int brightness = 0;
  bool feeder = false, duplex = false;
  bool fitted = false;
};

// What the scanner was asked: dots per inch (both ways), colour mode, area in 1/1200 inch,
// source code, and the master brightness of the adjustment block.
struct Asked {
  int dpi, mode, left, top, right, bottom, source, brightness = 0;
  bool operator==(const Asked&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Asked& a) {
  return os << a.dpi << " dpi, mode " << a.mode << ", area " << a.left << "," << a.top << "," << a.right << ","
            << a.bottom << ", source " << a.source << ", brightness " << a.brightness;
}

struct Row {
  const char* name;
  ModelKeys model;
  Negotiated negotiated;
  Asked asked;
  bool headless;  // the test variant of the source computes this row as the window does
};

// One row on a fresh machine with the real source (or its test variant): the application
// negotiates, enables without a window and takes the page; the scanner's record then.
void ScanRow(const Row& row, bool headless) {
  SCOPED_TRACE(row.name);
  twaintest::StagedSource staged(headless ? twaintest::Source::kHeadless : twaintest::Source::kInstalled);
  simscanner::Set(u"Glass", u"Pattern", u"Checker");
  if (row.negotiated.feeder) StageFeederPage();
  for (const auto& [key, value] : row.model) {
    twaintest::StagedSource::SetModelKey(Key(key).c_str(), value);
    // A platform N model drives a scanner of its platform, which numbers its sources otherwise.
    if (Key(key) == Key(u"IsPlatformN(%s)")) simscanner::Set(u"Scanner", u"Platform", u"N");
  }
  // Any box the source shows (an error of the scan) fails the row instead of waiting for a person.
  winplat::testuser::ScriptRun nobody(winplat::testuser::Script{}, 2000);

  App app;
  ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
  ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
  const Negotiated& n = row.negotiated;
  using twaintest::SetFix;
  using twaintest::SetOne16;
  const auto set = [](std::pair<TW_UINT16, TW_UINT16> codes) { EXPECT_EQ(codes.first, TWRC_SUCCESS); };
  set(SetOne16(app, ICAP_UNITS, TWTY_UINT16, n.units));
  set(SetOne16(app, ICAP_PIXELTYPE, TWTY_UINT16, n.pixelType));
  set(SetFix(app, ICAP_XRESOLUTION, static_cast<float>(n.dpi)));
  set(SetFix(app, ICAP_YRESOLUTION, static_cast<float>(n.dpi)));
  if (n.size >= 0) {
    EXPECT_EQ(SetOne16(app, ICAP_SUPPORTEDSIZES, TWTY_UINT16, static_cast<TW_UINT16>(n.size)).first,
              n.fitted ? TWRC_CHECKSTATUS : TWRC_SUCCESS);
  }
  if (n.frame[2] != 0) {
    EXPECT_EQ(twaintest::SetFrame(app, n.frame[0], n.frame[1], n.frame[2], n.frame[3]).first,
              n.fitted ? TWRC_CHECKSTATUS : TWRC_SUCCESS);
  }
  if (n.brightness) set(SetFix(app, ICAP_BRIGHTNESS, static_cast<float>(n.brightness)));
  if (n.feeder) set(SetOne16(app, CAP_FEEDERENABLED, TWTY_BOOL, TRUE));
  if (n.duplex) set(SetOne16(app, CAP_DUPLEXENABLED, TWTY_BOOL, TRUE));

  ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
  ASSERT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
  TW_HANDLE h = nullptr;
  EXPECT_EQ(app.Ds(DAT_IMAGENATIVEXFER, MSG_GET, &h, DG_IMAGE), TWRC_XFERDONE);
  if (h) GlobalFree(h);
  TW_PENDINGXFERS pending = {};
  EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);

  char parameters[160] = {}, adjustments[256] = {};
  GetPrivateProfileStringA("Record", "Parameters", "", parameters, sizeof parameters, "C:\\ProgramData\\SimScanner\\scanner.ini");
  GetPrivateProfileStringA("Record", "Adjustments", "", adjustments, sizeof adjustments,
                           "C:\\ProgramData\\SimScanner\\scanner.ini");
  Asked got{};
  int ydpi = 0, threshold = 0;
  ASSERT_EQ(std::sscanf(parameters, "%d,%d,%d,%d,%d,%d,%d,%d,%d", &got.dpi, &ydpi, &got.mode, &got.left, &got.top,
                        &got.right, &got.bottom, &threshold, &got.source),
            9)
      << parameters;
  EXPECT_EQ(ydpi, got.dpi);
  // The adjustment block only where the row asks for a brightness (the test variant sends none).
  if (row.asked.brightness) {
    ASSERT_EQ(std::sscanf(adjustments, "%d", &got.brightness), 1) << adjustments;
    EXPECT_EQ(std::string(adjustments).substr(std::string(adjustments).find(',')).substr(0, 7), ",0,0,0;") << adjustments;
  }
  EXPECT_EQ(got, row.asked);
  EXPECT_EQ(nobody.errors(), std::vector<std::string>{});
}

const std::vector<Row>& Rows() {
  const auto frame = [](float l, float t, float r, float b) {
    Negotiated n{TWPT_GRAY, 150};
    n.frame[0] = l, n.frame[1] = t, n.frame[2] = r, n.frame[3] = b;
    return n;
  };
  static const std::vector<Row> rows = [&] {
    std::vector<Row> r;
    // Modes and sizes: US letter, 8.5 x 11 inches.
    r.push_back({"black and white, letter", {}, {TWPT_BW, 150, TWSS_USLETTER}, {150, 0, 0, 0, 10200, 13200, 0}, true});
    // A size is its paper, 8.5 x 14 inches for legal, in the whole pixels of the resolution
    // (8.5 inches are 637.5 pixels of 75 dpi: 638, 10,208 of the scanner's units). Set while the
    // glass is the source, legal is cut to it (TWRC_CHECKSTATUS); the feeder, enabled after,
    // takes it whole.
    Negotiated legal{TWPT_RGB, 75, TWSS_USLEGAL};
    legal.feeder = true;
    legal.fitted = true;
    r.push_back({"colour, legal from the feeder", {}, legal, {75, 2, 0, 0, 10208, 16800, 1}, true});
    // Legal paper on the letter-size glass: the whole glass (11.69 inches, 877 pixels of 75 dpi).
    Negotiated legalOnGlass{TWPT_RGB, 75, TWSS_USLEGAL};
    legalOnGlass.fitted = true;
    r.push_back({"legal on a letter-size glass", {}, legalOnGlass, {75, 2, 0, 0, 10208, 14032, 0}, true});
    // A frame in inches, and in pixels of the resolution asked (75 dpi).
    Negotiated inches = frame(0.5f, 1, 2.5f, 2);
    inches.dpi = 300;
    r.push_back({"grey, a frame in inches", {}, inches, {300, 1, 600, 1200, 3000, 2400, 0}, true});
    // (Half pixels go to the next pixel: 38 and 413.)
    Negotiated pixels = frame(37.5f, 75, 412.5f, 675);
    pixels.units = TWUN_PIXELS;
    pixels.pixelType = TWPT_RGB;
    pixels.dpi = 75;
    pixels.fitted = true;
    r.push_back({"colour, a frame in pixels", {}, pixels, {75, 2, 608, 1200, 6608, 10800, 0}, true});
    // No size: a frame past the glass ends at the model's width.
    Negotiated past = frame(0, 0, 9, 2);
    past.fitted = true;
    r.push_back({"a frame past a letter-wide glass", {}, past, {150, 1, 0, 0, 10200, 2400, 0}, true});
    r.push_back({"the same frame on an A3 glass", {{u"HasA3(%s)", u"TRUE"}}, frame(0, 0, 9, 2),
                 {150, 1, 0, 0, 10800, 2400, 0}, true});
    // The application's dots per inch, also on models whose lists hold other resolutions.
    Negotiated zul200 = frame(0, 0, 2, 2), zul100 = frame(0, 0, 2, 2);
    zul200.dpi = 200, zul100.dpi = 100;
    r.push_back({"200 dpi on a ZUL model", {{u"IsZUL", u"TRUE"}}, zul200, {200, 1, 0, 0, 2400, 2400, 0}, true});
    r.push_back({"100 dpi on a ZUL model", {{u"IsZUL", u"TRUE"}}, zul100, {100, 1, 0, 0, 2400, 2400, 0}, true});
    // Brightness: a tenth of the application's, for the master channel only.
    Negotiated bright = frame(0, 0, 2, 2);
    bright.brightness = 570;
    r.push_back({"brightness 570", {}, bright, {150, 1, 0, 0, 2400, 2400, 0, 57}, false});
    // Sources: the feeder; both sides on a model with a duplex feeder, one side without
    // automatic duplex; the platform N codes.
    Negotiated feeder = frame(0, 0, 2, 2);
    feeder.feeder = true;
    r.push_back({"the feeder", {}, feeder, {150, 1, 0, 0, 2400, 2400, 1}, true});
    Negotiated duplex = feeder;
    duplex.duplex = true;
    r.push_back({"both sides, automatic duplex", {{u"IsPlatformK(%s)", u"TRUE"}, {u"IsAutoduplex(%s)", u"TRUE"}}, duplex,
                 {150, 1, 0, 0, 2400, 2400, 3}, true});
    r.push_back({"both sides asked, no automatic duplex", {{u"IsPlatformK(%s)", u"TRUE"}}, duplex,
                 {150, 1, 0, 0, 2400, 2400, 1}, false});
    r.push_back({"the glass on platform N", {{u"IsPlatformN(%s)", u"TRUE"}}, frame(0, 0, 2, 2),
                 {150, 1, 0, 0, 2400, 2400, 1}, false});
    r.push_back({"the feeder on platform N", {{u"IsPlatformN(%s)", u"TRUE"}}, feeder, {150, 1, 0, 0, 2400, 2400, 2}, false});
    return r;
  }();
  return rows;
}

// The source with its scan window, as installed.
TEST(TwainWindowlessTable, NegotiatedValuesBecomeTheScannersParameters) {
  for (const Row& row : Rows()) ScanRow(row, false);
}

// The same table through the source's test variant, for the rows it computes as the window does.
TEST(TwainWindowlessTable, TheTestVariantAsksTheSameForItsRows) {
  for (const Row& row : Rows())
    if (row.headless) ScanRow(row, true);
}

}  // namespace

namespace {

using twaintest::Codes;

// ---- the frame of a scan without a window ---------------------------------------------------

// A frame the application negotiates and reads back, and the page the scan then describes. The
// frame is set in units (unless none), read in readUnits, and, when setBack, set back as it was
// read; the feeder may be switched between the frame and the enable.
struct FrameRow {
  const char* name;
  ModelKeys model;
  int dpi;
  TW_UINT16 units;
  bool feederAtSet;
  std::vector<float> frame;  // left, top, right, bottom; empty: none set
  TW_UINT16 setRc;
  TW_UINT16 readUnits;
  std::vector<float> read;  // the frame then current, in readUnits
  bool setBack;
  bool feederAtEnable;
  Codes enable;
  std::vector<float> atEnable;  // the frame current once enabled, in readUnits; empty: as read
  int image[2] = {};            // the page described: width and length in pixels
};

void ExpectFrame(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.001) << what << " " << i;
}

void ScanFrameRow(const FrameRow& row) {
  SCOPED_TRACE(row.name);
  InstalledSession session(row.model, row.dpi);
  ASSERT_TRUE(session.opened);
  App& app = session.app;
  using twaintest::SetOne16;
  const auto ok = [](std::pair<TW_UINT16, TW_UINT16> codes) { EXPECT_EQ(codes.first, TWRC_SUCCESS); };
  ok(SetOne16(app, CAP_FEEDERENABLED, TWTY_BOOL, row.feederAtSet));
  ok(SetOne16(app, ICAP_UNITS, TWTY_UINT16, row.units));
  if (!row.frame.empty()) {
    const std::vector<float>& f = row.frame;
    EXPECT_EQ(twaintest::SetFrame(app, f[0], f[1], f[2], f[3]),
              std::make_pair(row.setRc, TW_UINT16(row.setRc == TWRC_FAILURE ? TWCC_BADVALUE : TWCC_SUCCESS)));
  }
  ok(SetOne16(app, ICAP_UNITS, TWTY_UINT16, row.readUnits));
  const std::vector<float> read = CurrentFrame(app);
  ExpectFrame(read, row.read, "read");
  if (row.setBack && read.size() == 4) {
    EXPECT_EQ(twaintest::SetFrame(app, read[0], read[1], read[2], read[3]),
              std::make_pair(TW_UINT16(TWRC_SUCCESS), TW_UINT16(TWCC_SUCCESS)));
  }
  ok(SetOne16(app, CAP_FEEDERENABLED, TWTY_BOOL, row.feederAtEnable));

  const TW_UINT16 rc = app.Enable(false);
  EXPECT_EQ((Codes{rc, rc == TWRC_FAILURE ? app.Status() : TW_UINT16(TWCC_SUCCESS)}), row.enable);
  if (rc != TWRC_SUCCESS) {
    // Refused, the frame is the one read.
    ExpectFrame(CurrentFrame(app), row.read, "refused");
    return;
  }
  ASSERT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
  ExpectFrame(CurrentFrame(app), row.atEnable.empty() ? row.read : row.atEnable, "enabled");
  TW_IMAGEINFO info = {};
  EXPECT_EQ(app.Ds(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
  EXPECT_EQ(info.ImageWidth, row.image[0]);
  EXPECT_EQ(info.ImageLength, row.image[1]);
  // The scanner was asked for that many pixels from the source enabled.
  const std::vector<int> asked = twaintest::RecordedParameterValues();
  EXPECT_EQ((asked[5] - asked[3]) * row.dpi / 1200, row.image[0]);
  EXPECT_EQ((asked[6] - asked[4]) * row.dpi / 1200, row.image[1]);
  EXPECT_EQ(asked[8], row.feederAtEnable ? 1 : 0);
  TW_PENDINGXFERS pending = {};
  EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  EXPECT_EQ(session.nobody.errors(), std::vector<std::string>{});
}

// A frame is read in the units in force, so that what an application reads and sets back scans
// the same area; it is held within the source the scan will use, the glass (8.5 x 11.69 inches,
// as ICAP_PHYSICALWIDTH and ICAP_PHYSICALHEIGHT answer it) or the feeder (legal, 8.5 x 14), and
// fitted again when the application switched the feeder after setting it.
TEST(TwainWindowlessTable, TheFrameReadIsTheAreaScannedFromTheSourceEnabled) {
  constexpr TW_UINT16 in = TWUN_INCHES, cm = TWUN_CENTIMETERS, px = TWUN_PIXELS;
  constexpr TW_UINT16 ok = TWRC_SUCCESS, fitted = TWRC_CHECKSTATUS, refused = TWRC_FAILURE;
  const Codes enabled = {TWRC_SUCCESS, TWCC_SUCCESS};
  const std::vector<float> glass = {0, 0, 8.5f, 11.69f};
  const FrameRow rows[] = {
      // Round trips: the glass in pixels of 300 dpi and in centimetres; a frame set in one unit,
      // read in another.
      {"the glass read in pixels", {}, 300, px, false, {}, ok, px, {0, 0, 2550, 3507}, true, false, enabled, {},
       {2550, 3507}},
      {"the glass read in centimetres", {}, 150, cm, false, {}, ok, cm, {0, 0, 21.59f, 29.6926f}, true, false,
       enabled, {}, {1275, 1754}},
      {"inches read in centimetres", {}, 300, in, false, {1, 1, 3, 4}, ok, cm, {2.54f, 2.54f, 7.62f, 10.16f}, true,
       false, enabled, {}, {600, 900}},
      {"pixels read in inches", {}, 300, px, false, {300, 300, 900, 1200}, ok, in, {1, 1, 3, 4}, true, false, enabled,
       {}, {600, 900}},
      // A whole A4 sheet asked in centimetres is scanned whole.
      {"A4 in centimetres", {}, 300, cm, false, {0, 0, 21, 29.7f}, ok, cm, {0, 0, 21, 29.7f}, true, false, enabled,
       {}, {2480, 3508}},
      // Below the glass nothing is scanned: the frame before stays. One crossing its bottom ends
      // there.
      {"below the glass", {}, 300, in, false, {1, 12, 2, 13}, refused, in, glass, false, false, enabled, {},
       {2550, 3507}},
      {"across the glass's bottom", {}, 300, in, false, {1, 11, 3, 13}, fitted, in, {1, 11, 3, 11.69f}, false, false,
       enabled, {}, {600, 207}},
      {"across the glass's bottom in pixels", {}, 300, px, false, {300, 3300, 900, 3900}, fitted, px,
       {300, 3300, 900, 3507}, true, false, enabled, {}, {600, 207}},
      // Legal from the feeder, not from the glass.
      {"legal from the feeder", {}, 300, in, true, {0, 0, 8.5f, 14}, ok, in, {0, 0, 8.5f, 14}, false, true, enabled,
       {}, {2550, 4200}},
      {"legal on the glass", {}, 300, in, false, {0, 0, 8.5f, 14}, fitted, in, glass, false, false, enabled, {},
       {2550, 3507}},
      // The feeder switched after the frame: fitted again at the enable.
      {"legal for the feeder, scanned from the glass", {}, 300, in, true, {0, 0, 8.5f, 14}, ok, in,
       {0, 0, 8.5f, 14}, false, false, enabled, glass, {2550, 3507}},
      {"legal on the glass, scanned from the feeder", {}, 300, in, false, {0, 0, 8.5f, 14}, fitted, in, glass, false,
       true, enabled, {0, 0, 8.5f, 14}, {2550, 4200}},
      {"below the glass for the feeder, then the glass", {}, 300, in, true, {1, 12, 2, 13}, ok, in, {1, 12, 2, 13},
       false, false, enabled, {1, 0, 2, 11.69f}, {300, 3507}},
      // The A3 models' glass.
      {"A3 on an A3 glass", {{u"HasA3(%s)", u"TRUE"}}, 150, in, false, {0, 0, 12, 17}, fitted, in,
       {0, 0, 11.69f, 16.54f}, false, false, enabled, {}, {1754, 2481}},
  };
  for (const FrameRow& row : rows) ScanFrameRow(row);
}

// ---- the application's word on the area, and the image it gets ----------------------------

// One step of an application's negotiation of the area, the codes it is answered and the frame
// ICAP_FRAMES reads right after it, in the units then in force (empty: not read).
struct AreaStep {
  enum Kind { kUnits, kSize, kFrame, kLayout, kResetFrame, kFeeder, kFeederNumber } kind;
  // The units, the size code, the frame (left, top, right, bottom), the feeder; for kFeederNumber
  // the number and the item type it is sent as.
  std::vector<float> value;
  TW_UINT16 rc;
  std::vector<float> frame = {};
};

// A negotiation on a fresh machine, and the image a scan without a window then makes: the size
// code ICAP_SUPPORTEDSIZES reads at the end and the image's pixels. When whole, the frame is the
// whole glass, whose size ICAP_PHYSICALWIDTH and ICAP_PHYSICALHEIGHT answer.
struct AreaCase {
  const char* name;
  ModelKeys model;
  int dpi;
  std::vector<AreaStep> steps;
  TW_UINT16 size;
  int image[2];
  bool whole = false;
};

float CurrentLength(App& app, TW_UINT16 id) {
  TW_CAPABILITY cap = {id, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
  EXPECT_EQ(app.Ds(DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
  HGLOBAL h = TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer));
  if (!h) return -1;
  const TW_FIX32 f = TwLoad<TW_FIX32>(static_cast<const BYTE*>(GlobalLock(h)) + offsetof(TW_ONEVALUE, Item));
  GlobalUnlock(h);
  GlobalFree(h);
  return static_cast<float>(f.Whole + f.Frac / 65536.0);
}

Codes Take(App& app, const AreaStep& step) {
  const std::vector<float>& v = step.value;
  std::pair<TW_UINT16, TW_UINT16> codes = {};
  switch (step.kind) {
    case AreaStep::kUnits: codes = twaintest::SetOne16(app, ICAP_UNITS, TWTY_UINT16, static_cast<TW_UINT16>(v[0])); break;
    case AreaStep::kSize:
      codes = twaintest::SetOne16(app, ICAP_SUPPORTEDSIZES, TWTY_UINT16, static_cast<TW_UINT16>(v[0]));
      break;
    case AreaStep::kFrame: codes = twaintest::SetFrame(app, v[0], v[1], v[2], v[3]); break;
    case AreaStep::kLayout: {
      TW_IMAGELAYOUT l = {};
      l.Frame = {twaintest::Fix(v[0]), twaintest::Fix(v[1]), twaintest::Fix(v[2]), twaintest::Fix(v[3])};
      return app.Try(DAT_IMAGELAYOUT, MSG_SET, &l, DG_IMAGE);
    }
    case AreaStep::kResetFrame: {
      TW_CAPABILITY cap = {ICAP_FRAMES, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
      const Codes c = app.Try(DAT_CAPABILITY, MSG_RESET, &cap);
      if (HGLOBAL h = TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer)))
        GlobalFree(h);
      return c;
    }
    case AreaStep::kFeeder: codes = twaintest::SetOne16(app, CAP_FEEDERENABLED, TWTY_BOOL, v[0] != 0); break;
    case AreaStep::kFeederNumber:
      codes = twaintest::SetOne16(app, CAP_FEEDERENABLED, static_cast<TW_UINT16>(v[1]), static_cast<TW_UINT16>(v[0]));
      break;
  }
  return {codes.first, codes.second};
}

// The case's negotiation, then the frame read in pixels of the scan's resolution, which is the
// image: its pixels (right less left, bottom less top) are the image's, as DAT_IMAGEINFO
// describes it, the scanner was asked for it and the native transfer hands it over.
void NegotiateAndScan(const AreaCase& c) {
  SCOPED_TRACE(c.name);
  InstalledSession session(c.model, c.dpi);
  ASSERT_TRUE(session.opened);
  App& app = session.app;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const AreaStep& step = c.steps[i];
    SCOPED_TRACE(::testing::Message() << "step " << i);
    const Codes got = Take(app, step);
    EXPECT_EQ(got, (Codes{step.rc, TW_UINT16(step.rc == TWRC_FAILURE ? TWCC_BADVALUE : TWCC_SUCCESS)}));
    if (!step.frame.empty()) ExpectFrame(CurrentFrame(app), step.frame, "after the step");
  }
  EXPECT_EQ(CurrentSize(app), c.size);

  EXPECT_EQ(twaintest::SetOne16(app, ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS).first, TWRC_SUCCESS);
  const std::vector<float> px = CurrentFrame(app);
  ASSERT_EQ(px.size(), 4u);
  for (float edge : px) EXPECT_EQ(edge, std::floor(edge)) << "a frame read in pixels is whole pixels";
  const int answered[2] = {static_cast<int>(px[2] - px[0]), static_cast<int>(px[3] - px[1])};
  EXPECT_EQ(answered[0], c.image[0]);
  EXPECT_EQ(answered[1], c.image[1]);
  if (c.whole) {
    EXPECT_EQ(CurrentLength(app, ICAP_PHYSICALWIDTH), static_cast<float>(c.image[0]));
    EXPECT_EQ(CurrentLength(app, ICAP_PHYSICALHEIGHT), static_cast<float>(c.image[1]));
  }

  ASSERT_EQ(app.Enable(false), TWRC_SUCCESS) << app.Status();
  ASSERT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
  TW_IMAGEINFO info = {};
  EXPECT_EQ(app.Ds(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
  EXPECT_EQ(info.ImageWidth, answered[0]);
  EXPECT_EQ(info.ImageLength, answered[1]);
  const std::vector<int> asked = twaintest::RecordedParameterValues();
  EXPECT_EQ((asked[5] - asked[3]) * c.dpi / 1200, answered[0]);
  EXPECT_EQ((asked[6] - asked[4]) * c.dpi / 1200, answered[1]);
  EXPECT_EQ(NativeImageSize(app), std::make_pair(answered[0], answered[1]));
  TW_PENDINGXFERS pending = {};
  EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  EXPECT_EQ(session.nobody.errors(), std::vector<std::string>{});
}

constexpr TW_UINT16 kOk = TWRC_SUCCESS, kFitted = TWRC_CHECKSTATUS, kRefused = TWRC_FAILURE;

// A4, 8.27 x 11.69 inches: 620 x 877 pixels of 75 dpi.
const std::vector<float> kA4 = {0, 0, 210 / 25.4f, 297 / 25.4f};

// The application's last word on the area is what is scanned: a frame set after a paper size (by
// ICAP_FRAMES or DAT_IMAGELAYOUT) is the area, and ICAP_SUPPORTEDSIZES then reads TWSS_NONE; a
// size set after a frame makes its paper the frame. No SET answers TWRC_SUCCESS for an area the
// scan will not use.
TEST(TwainWindowlessTable, TheLastWordOnTheAreaIsWhatIsScanned) {
  using S = AreaStep;
  const std::vector<float> inner = {1, 1, 3, 3};
  const AreaCase cases[] = {
      {"A4, then a layout", {}, 75, {{S::kSize, {TWSS_A4}, kOk, kA4}, {S::kLayout, inner, kOk, inner}}, TWSS_NONE,
       {150, 150}},
      {"A4, then a frame", {}, 75, {{S::kSize, {TWSS_A4}, kOk, kA4}, {S::kFrame, inner, kOk, inner}}, TWSS_NONE,
       {150, 150}},
      {"a frame, then A4", {}, 75, {{S::kFrame, inner, kOk, inner}, {S::kSize, {TWSS_A4}, kOk, kA4}}, TWSS_A4,
       {620, 877}},
      {"A4, a layout, then no size", {}, 75,
       {{S::kSize, {TWSS_A4}, kOk}, {S::kLayout, inner, kOk}, {S::kSize, {TWSS_NONE}, kOk, inner}}, TWSS_NONE,
       {150, 150}},
      // The layout's frame of no size, as MSG_GET answers it, asks for no frame: the size stays.
      {"letter, then the layout read", {}, 75,
       {{S::kSize, {TWSS_USLETTER}, kOk}, {S::kLayout, {0, 0, 0, 0}, kOk, {0, 0, 8.5f, 11}}}, TWSS_USLETTER,
       {638, 825}},
      {"A5, then the frame reset", {}, 75,
       {{S::kSize, {TWSS_A5}, kOk}, {S::kResetFrame, {}, kOk, {0, 0, 8.5f, 11.69f}}}, TWSS_NONE, {638, 877}},
      // A size after a frame in centimetres, and a frame in centimetres after a size.
      {"a frame in centimetres, then A5", {}, 75,
       {{S::kUnits, {TWUN_CENTIMETERS}, kOk}, {S::kFrame, {1, 1, 5, 5}, kOk}, {S::kSize, {TWSS_A5}, kOk, {0, 0, 14.8f, 21}}},
       TWSS_A5, {437, 620}},
      {"A5, then a frame in centimetres", {}, 75,
       {{S::kUnits, {TWUN_CENTIMETERS}, kOk}, {S::kSize, {TWSS_A5}, kOk}, {S::kFrame, {1, 1, 5, 5}, kOk, {1, 1, 5, 5}}},
       TWSS_NONE, {118, 118}},
  };
  for (const AreaCase& c : cases) NegotiateAndScan(c);
}

// At every moment ICAP_FRAMES reads the frame the next scan will use. A switch of the source
// (CAP_FEEDERENABLED) fits the frame the application asked for (its frame, or its size's paper) to
// the source switched to, which the application reads at once, and never makes the enable fail: a
// frame with no part on the glass takes the glass's whole length. The frame asked is kept, and
// scanned again whole when the feeder comes back.
TEST(TwainWindowlessTable, ASourceSwitchFitsTheFrameAskedToTheSourceSwitchedTo) {
  using S = AreaStep;
  const std::vector<float> low = {1, 12, 2, 13.5f}, across = {1, 11, 2, 13.5f};
  const std::vector<float> glassStrip = {1, 0, 2, 11.69f}, cut = {1, 11, 2, 11.69f};
  const AreaCase cases[] = {
      {"a frame for the feeder, then the glass", {}, 75,
       {{S::kFeeder, {1}, kOk}, {S::kFrame, low, kOk, low}, {S::kFeeder, {0}, kOk, glassStrip}}, TWSS_NONE,
       {75, 877}},
      {"a layout for the feeder, then the glass", {}, 75,
       {{S::kFeeder, {1}, kOk}, {S::kLayout, low, kOk, low}, {S::kFeeder, {0}, kOk, glassStrip}}, TWSS_NONE,
       {75, 877}},
      {"a frame cut on the glass, then the feeder", {}, 75,
       {{S::kFrame, across, kFitted, cut}, {S::kFeeder, {1}, kOk, across}}, TWSS_NONE, {75, 188}},
      {"the feeder, the glass, the feeder again", {}, 75,
       {{S::kFeeder, {1}, kOk},
        {S::kFrame, low, kOk},
        {S::kFeeder, {0}, kOk, glassStrip},
        {S::kFeeder, {1}, kOk, low}},
       TWSS_NONE, {75, 113}},
      {"legal paper on the glass, then the feeder", {}, 75,
       {{S::kSize, {TWSS_USLEGAL}, kFitted, {0, 0, 8.5f, 11.69f}}, {S::kFeeder, {1}, kOk, {0, 0, 8.5f, 14}}},
       TWSS_USLEGAL, {638, 1050}},
      {"legal paper for the feeder, then the glass", {}, 75,
       {{S::kFeeder, {1}, kOk}, {S::kSize, {TWSS_USLEGAL}, kOk, {0, 0, 8.5f, 14}},
        {S::kFeeder, {0}, kOk, {0, 0, 8.5f, 11.69f}}},
       TWSS_USLEGAL, {638, 877}, true},
      // CAP_FEEDERENABLED as a number of another type is refused and switches nothing: the frame
      // stays fitted to the source in force, which scans it. A boolean other than FALSE and TRUE
      // is TRUE, the feeder (TWRC_CHECKSTATUS).
      {"a frame cut on the glass, then the feeder as the number 5", {}, 75,
       {{S::kFrame, across, kFitted, cut}, {S::kFeederNumber, {5, TWTY_UINT16}, kRefused, cut}}, TWSS_NONE,
       {75, 52}},
      {"a frame cut on the glass, then the feeder as the number 1", {}, 75,
       {{S::kFrame, across, kFitted, cut}, {S::kFeederNumber, {1, TWTY_UINT16}, kRefused, cut}}, TWSS_NONE,
       {75, 52}},
      {"a frame for the feeder, then the glass as the number 0", {}, 75,
       {{S::kFeeder, {1}, kOk}, {S::kFrame, low, kOk, low}, {S::kFeederNumber, {0, TWTY_UINT16}, kRefused, low}},
       TWSS_NONE, {75, 113}},
      {"a frame cut on the glass, then the feeder as the boolean 5", {}, 75,
       {{S::kFrame, across, kFitted, cut}, {S::kFeederNumber, {5, TWTY_BOOL}, kFitted, across}}, TWSS_NONE,
       {75, 188}},
  };
  for (const AreaCase& c : cases) NegotiateAndScan(c);
}

// One conversion of lengths to pixels, rounding to the nearest (a half up), answers the frame and
// the glass in pixels and makes the area scanned: the image has the pixels answered, the glass's
// 11.69 inches 1,754 pixels of 150 dpi (not 1,753.4999), an A3 glass 877 pixels wide at 75 dpi
// (not 876), a frame in centimetres its nearest pixels (94 x 100 for 93.9 x 99.95, not 93 x 99).
TEST(TwainWindowlessTable, TheImageHasThePixelsAnswered) {
  using S = AreaStep;
  const std::vector<float> centimetres = {0, 0, 3.18f, 3.385f};
  const AreaCase cases[] = {
      {"the letter glass at 150 dpi", {}, 150, {}, TWSS_NONE, {1275, 1754}, true},
      {"the letter glass at 75 dpi", {}, 75, {}, TWSS_NONE, {638, 877}, true},
      {"the A3 glass at 75 dpi", {{u"HasA3(%s)", u"TRUE"}}, 75, {{S::kFrame, {0, 0, 11.69f, 16.54f}, kOk}}, TWSS_NONE,
       {877, 1241}, true},
      {"a frame in centimetres at 75 dpi", {}, 75,
       {{S::kUnits, {TWUN_CENTIMETERS}, kOk}, {S::kFrame, centimetres, kOk, centimetres}}, TWSS_NONE, {94, 100}},
      {"an A4 sheet in centimetres at 300 dpi", {}, 300,
       {{S::kUnits, {TWUN_CENTIMETERS}, kOk}, {S::kFrame, {0, 0, 21, 29.7f}, kOk}}, TWSS_NONE, {2480, 3508}},
      // The glass read in pixels is set back as read.
      {"the glass in pixels at 75 dpi", {}, 75,
       {{S::kUnits, {TWUN_PIXELS}, kOk, {0, 0, 638, 877}}, {S::kFrame, {0, 0, 638, 877}, kOk, {0, 0, 638, 877}}},
       TWSS_NONE, {638, 877}, true},
      // Edges between pixels are the pixels the scan makes of them.
      {"a frame in inches between pixels at 75 dpi", {}, 75,
       {{S::kFrame, {0.5f, 0.5f, 2.5f, 2.5f}, kOk}, {S::kUnits, {TWUN_PIXELS}, kOk, {38, 38, 188, 188}}}, TWSS_NONE,
       {150, 150}},
      {"a frame in pixels between pixels at 75 dpi", {}, 75,
       {{S::kUnits, {TWUN_PIXELS}, kOk}, {S::kFrame, {37.5f, 37.5f, 187.4f, 187.6f}, kFitted, {38, 38, 187, 188}}},
       TWSS_NONE, {149, 150}},
      // A frame thinner than a pixel is the one pixel the scan takes at its top (or left) edge,
      // and reads so in pixels: 1.003 inches end within the 150th pixel of 150 dpi.
      {"a frame in inches thinner than a pixel at 150 dpi", {}, 150,
       {{S::kFrame, {1, 1, 2, 1.003f}, kOk}, {S::kUnits, {TWUN_PIXELS}, kOk, {150, 150, 300, 151}}}, TWSS_NONE,
       {150, 1}},
      {"a frame in pixels thinner than a pixel at 150 dpi", {}, 150,
       {{S::kUnits, {TWUN_PIXELS}, kOk}, {S::kFrame, {150, 150, 150.4f, 300}, kFitted, {150, 150, 151, 300}}},
       TWSS_NONE, {1, 150}},
  };
  for (const AreaCase& c : cases) NegotiateAndScan(c);
}

}  // namespace

namespace {

using twaintest::Codes;

// A resolution set (a value) or reset (none), and its answer.
struct DpiStep {
  TW_UINT16 cap;
  float dpi;  // 0: MSG_RESET
  TW_UINT16 rc;
};

// A scan takes one resolution both ways, ICAP_XRESOLUTION's, and DAT_IMAGEINFO answers it for
// both: ICAP_YRESOLUTION never reads or answers TWRC_SUCCESS for another. A y resolution set apart
// from the x resolution reads the x resolution (TWRC_CHECKSTATUS), the x resolution set moves the
// y resolution with it, and a reset of either resets both.
TEST(TwainWindowlessTable, TheYResolutionIsTheOneTheScanTakes) {
  constexpr TW_UINT16 kX = ICAP_XRESOLUTION, kY = ICAP_YRESOLUTION;
  constexpr TW_UINT16 ok = TWRC_SUCCESS, used = TWRC_CHECKSTATUS, refused = TWRC_FAILURE;
  const struct {
    const char* name;
    std::vector<DpiStep> steps;
    int dpi;  // what both read, and the image's resolution both ways
  } cases[] = {
      {"x 75, then y 150", {{kX, 75, ok}, {kY, 150, used}}, 75},
      {"y 300, then x 75", {{kY, 300, used}, {kX, 75, ok}}, 75},
      {"x 75, then y 75", {{kX, 75, ok}, {kY, 75, ok}}, 75},
      {"x 75, then y reset", {{kX, 75, ok}, {kY, 0, ok}}, 150},
      {"x and y 75, then x reset", {{kX, 75, ok}, {kY, 75, ok}, {kX, 0, ok}}, 150},
      {"x 75, then a y the source has not", {{kX, 75, ok}, {kY, 1234, refused}}, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledSession session({}, 150);
    ASSERT_TRUE(session.opened);
    App& app = session.app;
    EXPECT_EQ(twaintest::SetFrame(app, 0, 0, 1, 1).first, TWRC_SUCCESS);
    for (const DpiStep& step : c.steps) {
      Codes got = {};
      if (step.dpi == 0) {
        TW_CAPABILITY cap = {step.cap, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
        got = app.Try(DAT_CAPABILITY, MSG_RESET, &cap);
        if (HGLOBAL h = TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer)))
          GlobalFree(h);
      } else {
        const auto codes = twaintest::SetFix(app, step.cap, step.dpi);
        got = {codes.first, codes.first == TWRC_FAILURE ? codes.second : TW_UINT16(TWCC_SUCCESS)};
      }
      EXPECT_EQ(got, (Codes{step.rc, TW_UINT16(step.rc == TWRC_FAILURE ? TWCC_BADVALUE : TWCC_SUCCESS)}))
          << (step.cap == kX ? "x " : "y ") << step.dpi;
    }
    EXPECT_EQ(CurrentLength(app, kX), c.dpi);
    EXPECT_EQ(CurrentLength(app, kY), c.dpi);
    ASSERT_EQ(app.Enable(false), TWRC_SUCCESS) << app.Status();
    ASSERT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
    TW_IMAGEINFO info = {};
    EXPECT_EQ(app.Ds(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
    EXPECT_EQ(info.XResolution.Whole, c.dpi);
    EXPECT_EQ(info.YResolution.Whole, c.dpi);
    EXPECT_EQ(info.ImageLength, c.dpi);
    TW_PENDINGXFERS pending = {};
    EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(session.nobody.errors(), std::vector<std::string>{});
  }
}

}  // namespace
