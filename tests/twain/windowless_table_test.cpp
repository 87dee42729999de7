// A scan without a window, from the values an application negotiated to what the scanner was
// asked: one table over several models, read back from the simulated scanner's record of the
// parameter and adjustment blocks.
#include "pictures.h"
#include "simscanner.h"
#include "twain_session.h"

#include <winplat/testuser.h>

namespace {

using twaintest::App;

// What the application negotiated. A frame is set when its right edge is not 0, in the units
// given, after them; a size code when not -1. A frame past the model's glass is fitted to it
// (TWRC_CHECKSTATUS).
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
  std::vector<std::pair<const char16_t*, const char16_t*>> model;  // [TWAIN] keys of the model file
  Negotiated negotiated;
  Asked asked;
  bool headless;  // the test variant of the source computes this row as the window does
};

constexpr const char16_t* kModelName = u"VL7700";

std::u16string Key(const char16_t* key) {
  std::u16string k = key;
  if (const size_t at = k.find(u"%s"); at != std::u16string::npos) k.replace(at, 2, kModelName);
  return k;
}

// A small page for the feeder, at 75 dpi.
void StageFeederPage() {
  CreateDirectoryW(u"C:\\stack", nullptr);
  twaintest::WriteMachineFile(u"C:\\stack\\side1.png",
                              twaintest::PictureFile(true, 150, 150, 1, std::vector<BYTE>(150 * 150, 200)));
  simscanner::StageFeeder(u"C:\\stack", 75);
}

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
  if (n.size >= 0) set(SetOne16(app, ICAP_SUPPORTEDSIZES, TWTY_UINT16, static_cast<TW_UINT16>(n.size)));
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
    // (The test variant makes the area of the whole pixels, 637 at 75 dpi: 10,192.)
    Negotiated legal{TWPT_RGB, 75, TWSS_USLEGAL};
    legal.feeder = true;
    // (The feeder's list holds legal as 216 x 356 mm.)
    r.push_back({"colour, legal from the feeder", {}, legal, {75, 2, 0, 0, 10204, 16818, 1}, false});
    // A paper the glass's list does not offer (legal on a letter-size glass): the whole glass.
    r.push_back({"legal on a letter-size glass", {}, {TWPT_RGB, 75, TWSS_USLEGAL}, {75, 2, 0, 0, 10204, 14031, 0}, false});
    // A frame in inches, and in pixels of the resolution asked (75 dpi).
    Negotiated inches = frame(0.5f, 1, 2.5f, 2);
    inches.dpi = 300;
    r.push_back({"grey, a frame in inches", {}, inches, {300, 1, 600, 1200, 3000, 2400, 0}, true});
    Negotiated pixels = frame(37.5f, 75, 412.5f, 675);
    pixels.units = TWUN_PIXELS;
    pixels.pixelType = TWPT_RGB;
    pixels.dpi = 75;
    r.push_back({"colour, a frame in pixels", {}, pixels, {75, 2, 600, 1200, 6600, 10800, 0}, true});
    // No size: a frame past the glass ends at the model's width.
    Negotiated past = frame(0, 0, 9, 2);
    past.fitted = true;
    r.push_back({"a frame past a letter-wide glass", {}, past, {150, 1, 0, 0, 10200, 2400, 0}, false});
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
  std::vector<std::pair<const char16_t*, const char16_t*>> model;  // [TWAIN] keys of the model file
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

std::vector<float> CurrentFrame(App& app) {
  TW_CAPABILITY cap = {ICAP_FRAMES, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
  EXPECT_EQ(app.Ds(DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
  HGLOBAL h = TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer));
  std::vector<float> f;
  if (!h) return f;
  const BYTE* one = static_cast<const BYTE*>(GlobalLock(h));
  const TW_FRAME frame = TwLoad<TW_FRAME>(one + offsetof(TW_ONEVALUE, Item));
  for (const TW_FIX32& e : {frame.Left, frame.Top, frame.Right, frame.Bottom})
    f.push_back(static_cast<float>(e.Whole + e.Frac / 65536.0));
  GlobalUnlock(h);
  GlobalFree(h);
  return f;
}

void ExpectFrame(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.001) << what << " " << i;
}

void ScanFrameRow(const FrameRow& row) {
  SCOPED_TRACE(row.name);
  twaintest::StagedSource staged(twaintest::Source::kInstalled);
  StageFeederPage();
  for (const auto& [key, value] : row.model) twaintest::StagedSource::SetModelKey(Key(key).c_str(), value);
  winplat::testuser::ScriptRun nobody(winplat::testuser::Script{}, 2000);
  App app;
  ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
  ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
  using twaintest::SetOne16;
  const auto ok = [](std::pair<TW_UINT16, TW_UINT16> codes) { EXPECT_EQ(codes.first, TWRC_SUCCESS); };
  ok(SetOne16(app, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY));
  ok(twaintest::SetFix(app, ICAP_XRESOLUTION, static_cast<float>(row.dpi)));
  ok(twaintest::SetFix(app, ICAP_YRESOLUTION, static_cast<float>(row.dpi)));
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
  EXPECT_EQ(nobody.errors(), std::vector<std::string>{});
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
       enabled, {}, {1275, 1753}},
      {"inches read in centimetres", {}, 300, in, false, {1, 1, 3, 4}, ok, cm, {2.54f, 2.54f, 7.62f, 10.16f}, true,
       false, enabled, {}, {600, 900}},
      {"pixels read in inches", {}, 300, px, false, {300, 300, 900, 1200}, ok, in, {1, 1, 3, 4}, true, false, enabled,
       {}, {600, 900}},
      // A whole A4 sheet asked in centimetres is scanned whole.
      {"A4 in centimetres", {}, 300, cm, false, {0, 0, 21, 29.7f}, ok, cm, {0, 0, 21, 29.7f}, true, false, enabled,
       {}, {2480, 3507}},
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
       false, false, {TWRC_FAILURE, TWCC_BADVALUE}, {}, {}},
      // The A3 models' glass.
      {"A3 on an A3 glass", {{u"HasA3(%s)", u"TRUE"}}, 150, in, false, {0, 0, 12, 17}, fitted, in,
       {0, 0, 11.69f, 16.54f}, false, false, enabled, {}, {1753, 2481}},
  };
  for (const FrameRow& row : rows) ScanFrameRow(row);
}

}  // namespace
