// Capability negotiation through the source manager: the certification walk over the supported
// capabilities, then what the values do: resolution lists by model, duplex, frames in every unit,
// paper sizes, the mode flags and the windowless values they feed.
#include <cmath>
#include <map>

#include "capability.h"
#include "twain_session.h"

namespace {

using twaintest::App;
using twaintest::StagedSource;
using twaintest::Fix;
using twaintest::OneValue;
using twaintest::SetFix;
using twaintest::SetFrame;
using twaintest::SetOne16;
using twaintest::SetRaw;

// One answer of the source: its codes and the container it handed over (freed here).
struct Answer {
  TW_UINT16 rc = TWRC_FAILURE;
  TW_UINT16 cc = TWCC_SUCCESS;
  TW_UINT16 conType = 0;
  std::vector<BYTE> bytes;

  TW_UINT16 ItemType() const { return TwLoad<TW_UINT16>(bytes.data()); }
  template <typename T>
  T At(size_t offset) const {
    EXPECT_LE(offset + sizeof(T), bytes.size());
    return offset + sizeof(T) <= bytes.size() ? TwLoad<T>(bytes.data() + offset) : T{};
  }
  TW_UINT32 One() const { return At<TW_UINT32>(offsetof(TW_ONEVALUE, Item)); }
  float OneFix() const { return FixOf(At<TW_UINT32>(offsetof(TW_ONEVALUE, Item))); }
  static float FixOf(TW_UINT32 raw) {
    TW_FIX32 f;
    std::memcpy(&f, &raw, sizeof f);
    return static_cast<float>(f.Whole + f.Frac / 65536.0);
  }
};

HGLOBAL ContainerOf(const TW_CAPABILITY& cap) {
  return TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer));
}

Answer Ask(App& app, TW_UINT16 id, TW_UINT16 msg) {
  TW_CAPABILITY cap = {id, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
  Answer a;
  a.rc = app.Ds(DAT_CAPABILITY, msg, &cap);
  a.cc = app.Status();
  if (a.rc == TWRC_SUCCESS) {
    a.conType = cap.ConType;
    HGLOBAL h = ContainerOf(cap);
    EXPECT_TRUE(h);
    if (h) {
      const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
      a.bytes.assign(p, p + GlobalSize(h));
      GlobalUnlock(h);
      GlobalFree(h);
    }
  }
  return a;
}

// Left, top, right, bottom of the frame answer.
std::vector<float> FrameOf(const Answer& a) {
  std::vector<float> f;
  for (int i = 0; i < 4; ++i) f.push_back(Answer::FixOf(a.At<TW_UINT32>(2 + 4 * i)));
  return f;
}

const std::pair<TW_UINT16, TW_UINT16> kSetOk = {TWRC_SUCCESS, TWCC_SUCCESS};
const std::pair<TW_UINT16, TW_UINT16> kSetBad = {TWRC_FAILURE, TWCC_BADVALUE};

// The windowless values inside the source module.
struct NoUI {
  float area[4];
  int v[6];  // resolution, y resolution, colour mode, scan size, scan source, APP mode
};
NoUI NoUIValues(App& app) {
  NoUI n = {};
  auto get = app.SourceExport<void(WINAPI*)(float*, int*)>("HeadlessNoUIValues");
  EXPECT_TRUE(get);
  if (get) get(n.area, n.v);
  return n;
}

class OpenSource {
 public:
  explicit OpenSource(std::vector<std::pair<const char16_t*, const char16_t*>> keys = {}, TW_UINT16 minor = 9)
      : app(minor) {
    for (const auto& [k, v] : keys) StagedSource::SetModelKey(k, v);
    EXPECT_EQ(app.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenSource(), TWRC_SUCCESS);
  }
  StagedSource staged;
  App app;
};

size_t ItemSize(TW_UINT16 type) {
  switch (type) {
    case TWTY_FIX32:
    case TWTY_UINT32:
    case TWTY_INT32: return 4;
    case TWTY_FRAME: return 16;
    case TWTY_STR32: return 34;
    default: return 2;
  }
}

// The size a container of that type needs for its items.
size_t Needed(const Answer& a) {
  const size_t item = ItemSize(a.ItemType());
  switch (a.conType) {
    case TWON_ONEVALUE: return 2 + std::max<size_t>(item, 4);
    case TWON_RANGE: return sizeof(TW_RANGE);
    case TWON_ARRAY: return offsetof(TW_ARRAY, ItemList) + a.At<TW_UINT32>(2) * item;
    case TWON_ENUMERATION: return offsetof(TW_ENUMERATION, ItemList) + a.At<TW_UINT32>(2) * item;
    default: return SIZE_MAX;
  }
}

TEST(TwainCapabilities, CertificationWalkOverTheSupportedCapabilities) {
  OpenSource s;
  const Answer list = Ask(s.app, CAP_SUPPORTEDCAPS, MSG_GET);
  ASSERT_EQ(list.rc, TWRC_SUCCESS);
  ASSERT_EQ(list.conType, TWON_ARRAY);
  ASSERT_EQ(list.ItemType(), TWTY_UINT16);
  const TW_UINT32 n = list.At<TW_UINT32>(2);
  EXPECT_EQ(n, 46u);
  for (TW_UINT32 i = 0; i < n; ++i) {
    const TW_UINT16 id = list.At<TW_UINT16>(6 + 2 * i);
    SCOPED_TRACE(::testing::Message() << "capability 0x" << std::hex << id);
    EXPECT_NE(id, 0);
    const Answer q = Ask(s.app, id, MSG_QUERYSUPPORT);
    ASSERT_EQ(q.rc, TWRC_SUCCESS);
    ASSERT_EQ(q.conType, TWON_ONEVALUE);
    EXPECT_EQ(q.ItemType(), TWTY_UINT32);
    const TW_UINT32 ops = q.One();
    EXPECT_TRUE(ops & TWQC_GET);
    const std::pair<TW_UINT16, TW_UINT32> msgs[] = {{MSG_GET, TWQC_GET},
                                                     {MSG_GETCURRENT, TWQC_GETCURRENT},
                                                     {MSG_GETDEFAULT, TWQC_GETDEFAULT},
                                                     {MSG_RESET, TWQC_RESET}};
    for (const auto& [msg, bit] : msgs) {
      SCOPED_TRACE(msg);
      const Answer a = Ask(s.app, id, msg);
      if (!(ops & bit)) {
        EXPECT_EQ(a.rc, TWRC_FAILURE);
        EXPECT_EQ(a.cc, TWCC_CAPBADOPERATION);
        continue;
      }
      ASSERT_EQ(a.rc, TWRC_SUCCESS);
      EXPECT_EQ(a.cc, TWCC_SUCCESS);
      EXPECT_GE(a.bytes.size(), Needed(a));
      if (msg != MSG_GET) {
        EXPECT_EQ(a.conType, id == CAP_SUPPORTEDCAPS ? TWON_ARRAY : TWON_ONEVALUE);
      }
      if (a.conType == TWON_ENUMERATION) {
        const TW_UINT32 items = a.At<TW_UINT32>(2);
        EXPECT_LT(a.At<TW_UINT32>(6), items) << "current index";
        EXPECT_LT(a.At<TW_UINT32>(10), items) << "default index";
      }
      if (a.conType == TWON_RANGE) {
        const float lo = Answer::FixOf(a.At<TW_UINT32>(2)), hi = Answer::FixOf(a.At<TW_UINT32>(6));
        for (size_t at : {offsetof(TW_RANGE, DefaultValue), offsetof(TW_RANGE, CurrentValue)}) {
          EXPECT_GE(Answer::FixOf(a.At<TW_UINT32>(at)), lo);
          EXPECT_LE(Answer::FixOf(a.At<TW_UINT32>(at)), hi);
        }
      }
      if (msg == MSG_RESET) {
        EXPECT_EQ(a.bytes, Ask(s.app, id, MSG_GETDEFAULT).bytes);
      }
    }
  }
  // Ids the source does not know, and messages no capability takes.
  for (TW_UINT16 id : {TW_UINT16(0), TW_UINT16(CAP_AUTHOR), TW_UINT16(0x8127)}) {
    const Answer a = Ask(s.app, id, MSG_GET);
    EXPECT_EQ(a.rc, TWRC_FAILURE);
    EXPECT_EQ(a.cc, TWCC_CAPUNSUPPORTED);
  }
  EXPECT_EQ(Ask(s.app, ICAP_XFERMECH, MSG_GETFIRST).cc, TWCC_CAPUNSUPPORTED);
  // The list is the source's own.
  std::vector<BYTE> array(8);
  TwStore<TW_UINT16>(array.data(), TWTY_UINT16);
  TwStore<TW_UINT32>(array.data() + 2, 1);
  EXPECT_EQ(SetRaw(s.app, CAP_SUPPORTEDCAPS, TWON_ARRAY, array),
            std::make_pair(TW_UINT16(TWRC_FAILURE), TW_UINT16(TWCC_CAPBADOPERATION)));
  EXPECT_EQ(Ask(s.app, CAP_SUPPORTEDCAPS, MSG_GETCURRENT).At<TW_UINT32>(2), 46u);
}

TEST(TwainCapabilities, AnOldApplicationHearsBadCapForCodesItDoesNotKnow) {
  OpenSource s({}, 5);
  EXPECT_EQ(Ask(s.app, CAP_AUTHOR, MSG_GET).cc, TWCC_BADCAP);
  EXPECT_EQ(Ask(s.app, CAP_AUTOFEED, MSG_RESET).cc, TWCC_BADCAP);
  EXPECT_EQ(SetFix(s.app, ICAP_XRESOLUTION, 250), kSetBad);  // codes up to 12 stay
}

TEST(TwainCapabilities, ResolutionListsAndDuplexByModel) {
  struct Model {
    const char* name;
    std::vector<std::pair<const char16_t*, const char16_t*>> keys;
    std::vector<float> resolutions;
    bool duplex;
  } const models[] = {
      {"plain", {}, {75, 150, 300, 600, 1200}, false},
      {"zul", {{u"IsZUL", u"TRUE"}}, {75, 100, 150, 200, 300, 400, 600}, false},
      {"zul platform L", {{u"IsZUL", u"TRUE"}, {u"IsPlatformL(VL7700)", u"TRUE"}}, {75, 150, 200, 300, 400, 600}, true},
      {"platform K", {{u"IsPlatformK(VL7700)", u"TRUE"}}, {75, 150, 300, 600, 1200}, true},
      {"platform L RC8850ADN",
       {{u"IsPlatformL(VL7700)", u"TRUE"}, {u"IsPlatformL_RGB_RC8850ADN(VL7700)", u"TRUE"}},
       {75, 150, 300, 600, 1200},
       false},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    OpenSource s(m.keys);
    for (TW_UINT16 id : {TW_UINT16(ICAP_XRESOLUTION), TW_UINT16(ICAP_YRESOLUTION)}) {
      const Answer a = Ask(s.app, id, MSG_GET);
      ASSERT_EQ(a.conType, TWON_ENUMERATION);
      std::vector<float> got;
      for (TW_UINT32 i = 0; i < a.At<TW_UINT32>(2); ++i) got.push_back(Answer::FixOf(a.At<TW_UINT32>(14 + 4 * i)));
      EXPECT_EQ(got, m.resolutions);
      EXPECT_EQ(got[a.At<TW_UINT32>(6)], 150);
    }
    EXPECT_EQ(Ask(s.app, CAP_DUPLEX, MSG_GET).One(), m.duplex ? TW_UINT32(TWDX_2PASSDUPLEX) : TWDX_1PASSDUPLEX);
    EXPECT_EQ(Ask(s.app, CAP_DUPLEXENABLED, MSG_QUERYSUPPORT).One() & TWQC_SET, m.duplex ? TWQC_SET : 0u);
  }
}

TEST(TwainCapabilities, ARefusedResolutionChangesNeitherTheCurrentNorTheWindowlessValue) {
  OpenSource s;
  EXPECT_EQ(SetFix(s.app, ICAP_XRESOLUTION, 300), kSetOk);
  EXPECT_EQ(SetFix(s.app, ICAP_XRESOLUTION, 250), kSetBad);
  EXPECT_EQ(Ask(s.app, ICAP_XRESOLUTION, MSG_GETCURRENT).OneFix(), 300);
  EXPECT_EQ(NoUIValues(s.app).v[0], 300);
  // The y resolution follows the x resolution, and a refused one leaves it there.
  EXPECT_EQ(SetFix(s.app, ICAP_YRESOLUTION, 1300), kSetBad);
  EXPECT_EQ(Ask(s.app, ICAP_YRESOLUTION, MSG_GETCURRENT).OneFix(), 300);
  EXPECT_EQ(NoUIValues(s.app).v[1], 300);
}

TEST(TwainCapabilities, ScalingTakesOnlyItsListedValueAndEnumerationsKeepTheirIndexesInside) {
  OpenSource s;
  EXPECT_EQ(SetFix(s.app, ICAP_XSCALING, 100), kSetOk);
  EXPECT_EQ(SetFix(s.app, ICAP_YSCALING, 200), kSetBad);
  EXPECT_EQ(Ask(s.app, ICAP_XSCALING, MSG_GETCURRENT).OneFix(), 100);
  // The bit depth reports the list of its first row (1) and takes the depths of all three: an 8
  // is reported as an extra last item.
  EXPECT_EQ(SetOne16(s.app, ICAP_BITDEPTH, TWTY_UINT16, 8), kSetOk);
  const Answer a = Ask(s.app, ICAP_BITDEPTH, MSG_GET);
  ASSERT_EQ(a.At<TW_UINT32>(2), 2u);
  EXPECT_EQ(a.At<TW_UINT32>(6), 1u);
  EXPECT_EQ(a.At<TW_UINT32>(10), 0u);
  EXPECT_EQ(a.At<TW_UINT16>(14 + 2), 8);
  // An enumeration SET makes its item at the current index current and leaves no condition
  // behind.
  std::vector<BYTE> en(offsetof(TW_ENUMERATION, ItemList) + 4);
  TwStore<TW_UINT16>(en.data(), TWTY_UINT16);
  TwStore<TW_UINT32>(en.data() + 2, 2);
  TwStore<TW_UINT32>(en.data() + 6, 1);
  TwStore<TW_UINT16>(en.data() + 14, TWPT_GRAY);
  TwStore<TW_UINT16>(en.data() + 16, TWPT_BW);
  EXPECT_EQ(SetRaw(s.app, ICAP_PIXELTYPE, TWON_ENUMERATION, en), kSetOk);
  EXPECT_EQ(Ask(s.app, ICAP_PIXELTYPE, MSG_GETCURRENT).One(), TW_UINT32(TWPT_BW));
  // An enumeration claiming more items than its block holds is refused whole.
  TwStore<TW_UINT32>(en.data() + 2, 1000);
  EXPECT_EQ(SetRaw(s.app, ICAP_PIXELTYPE, TWON_ENUMERATION, en), kSetBad);
}

// What an inch measures in a unit: pixels at the resolution given.
float PerInch(TW_UINT16 units, float dpi = 150) {
  return units == TWUN_CENTIMETERS ? 2.54f : units == TWUN_PIXELS ? dpi : 1.0f;
}

// A frame is set in the units in force and read in the units then in force, pixels counted at
// the current resolution: the frame set, and the glass's lengths, read the same area in every
// unit, so that what an application reads it can set back. The windowless area is in inches.
TEST(TwainCapabilities, FramesAndTheGlassAreReadInTheUnitsInForce) {
  struct Case {
    TW_UINT16 units;
    float frame[4];
    float inches[4];
  } const cases[] = {
      {TWUN_INCHES, {0.5f, 1, 8, 10}, {0.5f, 1, 8, 10}},
      {TWUN_CENTIMETERS, {0, 0, 21, 27.94f}, {0, 0, 8.268f, 11}},
      {TWUN_PIXELS, {75, 150, 1275, 1650}, {0.5f, 1, 8.5f, 11}},
  };
  // The glass (8.5 x 11.69 inches) and the least size (0.4 inch) in each unit: in pixels the
  // whole pixels a scan makes of them, the nearest, a half up (11.69 inches are 1,753.5 pixels of
  // 150 dpi, 8.5 inches 637.5 of 75 dpi).
  struct Reading {
    TW_UINT16 units;
    float dpi;
    float glass[2], least;
  } const readings[] = {{TWUN_INCHES, 150, {8.5f, 11.69f}, 0.4f},    {TWUN_CENTIMETERS, 150, {21.59f, 29.6926f}, 1.016f},
                        {TWUN_PIXELS, 150, {1275, 1754}, 60},        {TWUN_PIXELS, 75, {638, 877}, 30},
                        {TWUN_PIXELS, 300, {2550, 3507}, 120}};
  OpenSource s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(SetFix(s.app, ICAP_XRESOLUTION, 150), kSetOk);
    EXPECT_EQ(SetOne16(s.app, ICAP_UNITS, TWTY_UINT16, c.units), kSetOk);
    EXPECT_EQ(SetFrame(s.app, c.frame[0], c.frame[1], c.frame[2], c.frame[3]), kSetOk);
    const Answer a = Ask(s.app, ICAP_FRAMES, MSG_GETCURRENT);
    EXPECT_EQ(a.bytes.size(), 18u);
    const std::vector<float> f = FrameOf(a);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f[i], c.frame[i], 0.001);
    const NoUI n = NoUIValues(s.app);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(n.area[i], c.inches[i], 0.002);
    for (const Reading& r : readings) {
      SCOPED_TRACE(::testing::Message() << "read in " << r.units << " at " << r.dpi);
      EXPECT_EQ(SetOne16(s.app, ICAP_UNITS, TWTY_UINT16, r.units), kSetOk);
      EXPECT_EQ(SetFix(s.app, ICAP_XRESOLUTION, r.dpi), kSetOk);
      const float per = PerInch(r.units, r.dpi);
      const std::vector<float> read = FrameOf(Ask(s.app, ICAP_FRAMES, MSG_GETCURRENT));
      // In pixels, the nearest whole pixel.
      const bool pixels = r.units == TWUN_PIXELS;
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(read[i], c.inches[i] * per, pixels ? 0.5 : 0.002 * per) << i;
        if (pixels) {
          EXPECT_EQ(read[i], std::floor(read[i])) << i;
        }
      }
      // The area is the one set, whatever unit it is read in.
      const NoUI again = NoUIValues(s.app);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(again.area[i], n.area[i], 1e-5) << i;
      const std::vector<float> def = FrameOf(Ask(s.app, ICAP_FRAMES, MSG_GETDEFAULT));
      EXPECT_NEAR(def[2], r.glass[0], 0.001);
      EXPECT_NEAR(def[3], r.glass[1], 0.001);
      EXPECT_NEAR(Ask(s.app, ICAP_PHYSICALWIDTH, MSG_GETCURRENT).OneFix(), r.glass[0], 0.001);
      EXPECT_NEAR(Ask(s.app, ICAP_PHYSICALHEIGHT, MSG_GETCURRENT).OneFix(), r.glass[1], 0.001);
      EXPECT_NEAR(Ask(s.app, ICAP_MINIMUMWIDTH, MSG_GETDEFAULT).OneFix(), r.least, 0.001);
    }
  }
  // The glass's 11.69 inches are whole pixels at 300 dpi.
  const std::vector<float> glass = FrameOf(Ask(s.app, ICAP_FRAMES, MSG_RESET));
  EXPECT_EQ(glass, (std::vector<float>{0, 0, 2550, 3507}));
  // A frame container too short for its item is refused and changes nothing.
  const auto before = FrameOf(Ask(s.app, ICAP_FRAMES, MSG_GETCURRENT));
  EXPECT_EQ(SetRaw(s.app, ICAP_FRAMES, TWON_ONEVALUE, OneValue<TW_UINT32>(TWTY_FRAME, 0)), kSetBad);
  EXPECT_EQ(FrameOf(Ask(s.app, ICAP_FRAMES, MSG_GETCURRENT)), before);
  TW_CAPABILITY none = {ICAP_FRAMES, TWON_ONEVALUE, nullptr};
  EXPECT_EQ(s.app.Ds(DAT_CAPABILITY, MSG_SET, &none), TWRC_FAILURE);
  EXPECT_EQ(s.app.Status(), TWCC_BADVALUE);
}

// A frame the source the scan will use cannot take, by ICAP_FRAMES or DAT_IMAGELAYOUT: one turned
// inside out, empty or wholly off that source (the letter glass 8.5 x 11.69 inches, the feeder
// 8.5 x 14 once enabled) is refused with TWCC_BADVALUE and changes nothing; edges off the source
// are moved onto it, answered with TWRC_CHECKSTATUS and reported as used, in the layout the
// application passed too. The layout's frame of no size at the origin asks for no frame.
TEST(TwainCapabilities, FramesTheSourceCannotTakeAreRefusedOrFittedToIt) {
  const std::pair<TW_UINT16, TW_UINT16> kFitted = {TWRC_CHECKSTATUS, TWCC_SUCCESS};
  const float kBefore[4] = {0.5f, 1, 8, 10};  // the frame set before each case, in inches
  struct Case {
    TW_UINT16 units;
    bool feeder;
    float frame[4];  // left, top, right, bottom
    std::pair<TW_UINT16, TW_UINT16> codes;
    float used[4] = {};  // the frame then current, for one taken
    bool noLayoutFrame = false;  // the layout takes it as no frame: success, nothing changed
  } const cases[] = {
      {TWUN_INCHES, false, {2, 1, 1, 3}, kSetBad},
      {TWUN_INCHES, false, {0, 3, 8, 1}, kSetBad},
      {TWUN_INCHES, false, {1, 1, 1, 5}, kSetBad},
      {TWUN_INCHES, false, {0, 0, 0, 0}, kSetBad, {}, true},
      {TWUN_CENTIMETERS, false, {-5, -5, -1, -1}, kSetBad},
      // Right of and below the source: below the glass, though within the feeder's length.
      {TWUN_INCHES, false, {9, 1, 10, 2}, kSetBad},
      {TWUN_INCHES, false, {1, 12, 2, 13}, kSetBad},
      {TWUN_INCHES, true, {1, 12, 2, 13}, kSetOk, {1, 12, 2, 13}},
      {TWUN_INCHES, true, {1, 15, 2, 16}, kSetBad},
      {TWUN_INCHES, false, {8.5f, 0, 9, 2}, kSetBad},
      {TWUN_CENTIMETERS, false, {22, 1, 25, 5}, kSetBad},
      {TWUN_PIXELS, false, {0, 1800, 150, 1950}, kSetBad},
      {TWUN_PIXELS, true, {0, 2100, 150, 2250}, kSetBad},
      {TWUN_INCHES, false, {-5, -5, 3, 3}, kFitted, {0, 0, 3, 3}},
      {TWUN_INCHES, false, {2, -0.5f, 4, 6}, kFitted, {2, 0, 4, 6}},
      {TWUN_PIXELS, false, {-100, 0, 200, 300}, kFitted, {0, 0, 200, 300}},
      {TWUN_INCHES, false, {1, 1, 1.1f, 1.2f}, kSetOk, {1, 1, 1.1f, 1.2f}},
      // Cut at the far edges of the source.
      {TWUN_INCHES, false, {0.5f, 1, 12, 20}, kFitted, {0.5f, 1, 8.5f, 11.69f}},
      {TWUN_INCHES, true, {0.5f, 1, 12, 20}, kFitted, {0.5f, 1, 8.5f, 14}},
      {TWUN_INCHES, false, {8.4f, 11, 9, 13}, kFitted, {8.4f, 11, 8.5f, 11.69f}},
      {TWUN_INCHES, true, {8.4f, 13, 9, 15}, kFitted, {8.4f, 13, 8.5f, 14}},
      {TWUN_CENTIMETERS, false, {20, 0, 25, 5}, kFitted, {20, 0, 21.59f, 5}},
      // A whole A4 sheet lies on the glass, whose 11.69 inches stand for its 29.7 cm.
      {TWUN_CENTIMETERS, false, {0, 0, 21, 29.7f}, kSetOk, {0, 0, 21, 29.7f}},
      {TWUN_CENTIMETERS, false, {0, 0, 21, 29.75f}, kFitted, {0, 0, 21, 29.6926f}},
      {TWUN_PIXELS, false, {1200, 0, 1500, 2000}, kFitted, {1200, 0, 1275, 1754}},
      // In pixels an edge between two pixels is moved to the pixel the scan makes of it.
      {TWUN_PIXELS, false, {37.5f, 75, 412.4f, 675.6f}, kFitted, {38, 75, 412, 676}},
      // The whole source in each unit.
      {TWUN_INCHES, false, {0, 0, 8.5f, 11.69f}, kSetOk, {0, 0, 8.5f, 11.69f}},
      {TWUN_CENTIMETERS, false, {0, 0, 21.59f, 29.6926f}, kSetOk, {0, 0, 21.59f, 29.6926f}},
      {TWUN_PIXELS, false, {0, 0, 1275, 1754}, kSetOk, {0, 0, 1275, 1754}},
      {TWUN_INCHES, true, {0, 0, 8.5f, 14}, kSetOk, {0, 0, 8.5f, 14}},
      {TWUN_PIXELS, true, {0, 0, 1275, 2100}, kSetOk, {0, 0, 1275, 2100}},
  };
  for (bool layout : {false, true}) {
    OpenSource s;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (layout ? "layout " : "frames ") << (c.feeder ? "feeder " : "glass ")
                                        << c.units << ": " << c.frame[0] << ", " << c.frame[1] << ", " << c.frame[2]
                                        << ", " << c.frame[3]);
      EXPECT_EQ(SetOne16(s.app, CAP_FEEDERENABLED, TWTY_BOOL, c.feeder), kSetOk);
      EXPECT_EQ(SetOne16(s.app, ICAP_UNITS, TWTY_UINT16, TWUN_INCHES), kSetOk);
      EXPECT_EQ(SetFrame(s.app, kBefore[0], kBefore[1], kBefore[2], kBefore[3]), kSetOk);
      EXPECT_EQ(SetOne16(s.app, ICAP_UNITS, TWTY_UINT16, c.units), kSetOk);
      const bool unchanged = c.codes == kSetBad || (layout && c.noLayoutFrame);
      if (layout) {
        TW_IMAGELAYOUT l = {};
        l.Frame = {Fix(c.frame[0]), Fix(c.frame[1]), Fix(c.frame[2]), Fix(c.frame[3])};
        l.DocumentNumber = 7, l.PageNumber = 8, l.FrameNumber = 9;
        const TW_UINT16 rc = s.app.Ds(DAT_IMAGELAYOUT, MSG_SET, &l, DG_IMAGE);
        EXPECT_EQ(std::make_pair(rc, s.app.Status()), c.noLayoutFrame ? kSetOk : c.codes);
        // The layout holds the frame used when it was fitted, else the one asked.
        const TW_FIX32 edges[4] = {l.Frame.Left, l.Frame.Top, l.Frame.Right, l.Frame.Bottom};
        for (int i = 0; i < 4; ++i) {
          const float want = c.codes == kFitted ? c.used[i] : c.frame[i];
          EXPECT_NEAR(edges[i].Whole + edges[i].Frac / 65536.0, want, 0.001) << "layout " << i;
        }
        const TW_UINT32 numbers[3] = {l.DocumentNumber, l.PageNumber, l.FrameNumber};
        EXPECT_EQ(std::vector<TW_UINT32>(numbers, numbers + 3), (std::vector<TW_UINT32>{7, 8, 9}));
      } else {
        EXPECT_EQ(SetFrame(s.app, c.frame[0], c.frame[1], c.frame[2], c.frame[3]), c.codes);
      }
      // Read in the case's units; the windowless area in inches.
      const float per = PerInch(c.units);
      const std::vector<float> current = FrameOf(Ask(s.app, ICAP_FRAMES, MSG_GETCURRENT));
      const NoUI n = NoUIValues(s.app);
      for (int i = 0; i < 4; ++i) {
        const float want = unchanged ? kBefore[i] * per : c.used[i];
        EXPECT_NEAR(current[i], want, 0.001) << i;
        // In pixels the area may lie up to half a pixel from the whole pixel read.
        EXPECT_NEAR(n.area[i], want / per, c.units == TWUN_PIXELS ? 0.501 / per : 0.001) << i;
      }
    }
  }
}

// The glass is the model's, as ICAP_PHYSICALWIDTH and ICAP_PHYSICALHEIGHT answer it, larger on
// the A3 models; the feeder takes legal paper, A3 on those models. A frame larger than either is
// fitted to the one enabled.
TEST(TwainCapabilities, TheGlassAndTheFeederOfEachModelHoldTheFrame) {
  struct Model {
    const char* name;
    std::vector<std::pair<const char16_t*, const char16_t*>> keys;
    float glass[2], feeder[2];
  } const models[] = {
      {"letter glass", {}, {8.5f, 11.69f}, {8.5f, 14}},
      {"A3", {{u"HasA3(VL7700)", u"TRUE"}}, {11.69f, 16.54f}, {11.69f, 16.54f}},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    OpenSource s(m.keys);
    for (TW_UINT16 msg : {TW_UINT16(MSG_GETCURRENT), TW_UINT16(MSG_GETDEFAULT)}) {
      EXPECT_NEAR(Ask(s.app, ICAP_PHYSICALWIDTH, msg).OneFix(), m.glass[0], 0.001);
      EXPECT_NEAR(Ask(s.app, ICAP_PHYSICALHEIGHT, msg).OneFix(), m.glass[1], 0.001);
    }
    for (bool feeder : {false, true}) {
      EXPECT_EQ(SetOne16(s.app, CAP_FEEDERENABLED, TWTY_BOOL, feeder), kSetOk);
      EXPECT_EQ(SetFrame(s.app, 0, 0, 20, 20), std::make_pair(TW_UINT16(TWRC_CHECKSTATUS), TW_UINT16(TWCC_SUCCESS)));
      const float* extent = feeder ? m.feeder : m.glass;
      const std::vector<float> f = FrameOf(Ask(s.app, ICAP_FRAMES, MSG_GETCURRENT));
      EXPECT_NEAR(f[2], extent[0], 0.001) << feeder;
      EXPECT_NEAR(f[3], extent[1], 0.001) << feeder;
    }
  }
}

// CAP_XFERCOUNT answers what the source does: any number of images (-1) while the application
// asked for no count, and after MSG_RESET; a count set is answered as set.
TEST(TwainCapabilities, TheTransferCountIsAnyNumberUntilACountIsSet) {
  OpenSource s;
  for (TW_UINT16 msg : {TW_UINT16(MSG_GET), TW_UINT16(MSG_GETCURRENT), TW_UINT16(MSG_GETDEFAULT)}) {
    const Answer a = Ask(s.app, CAP_XFERCOUNT, msg);
    EXPECT_EQ(a.ItemType(), TWTY_INT16) << msg;
    EXPECT_EQ(a.At<TW_INT16>(offsetof(TW_ONEVALUE, Item)), -1) << msg;
  }
  EXPECT_EQ(SetOne16(s.app, CAP_XFERCOUNT, TWTY_INT16, 2), kSetOk);
  EXPECT_EQ(Ask(s.app, CAP_XFERCOUNT, MSG_GETCURRENT).At<TW_INT16>(offsetof(TW_ONEVALUE, Item)), 2);
  EXPECT_EQ(Ask(s.app, CAP_XFERCOUNT, MSG_GETDEFAULT).At<TW_INT16>(offsetof(TW_ONEVALUE, Item)), -1);
  EXPECT_EQ(Ask(s.app, CAP_XFERCOUNT, MSG_RESET).At<TW_INT16>(offsetof(TW_ONEVALUE, Item)), -1);
  EXPECT_EQ(Ask(s.app, CAP_XFERCOUNT, MSG_GETCURRENT).At<TW_INT16>(offsetof(TW_ONEVALUE, Item)), -1);
}

// The layout an application reads, set straight back, is taken: outside the office hosts its
// frame of no size asks for none and changes nothing; an office host's letter-wide frame is a
// frame on the glass, read in the units in force.
TEST(TwainCapabilities, TheLayoutReadIsTakenBackAsItCame) {
  struct Case {
    const char16_t* host;
    float frame[4];   // the frame then current, in inches
    float pixels[4];  // the same read in pixels of 150 dpi: the whole pixels a scan makes of it
  } const cases[] = {
      {u"C:\\Program Files\\Scan\\scanhost.exe", {0.5f, 1, 8, 10}, {75, 150, 1200, 1500}},
      {u"C:\\Program Files\\Office\\WINWORD.EXE", {0, 0, 8.5f, 11.69f}, {0, 0, 1275, 1754}},
  };
  for (const Case& c : cases)
    for (TW_UINT16 units : {TW_UINT16(TWUN_INCHES), TW_UINT16(TWUN_PIXELS)})
      for (TW_UINT16 msg : {TW_UINT16(MSG_GET), TW_UINT16(MSG_GETCURRENT), TW_UINT16(MSG_GETDEFAULT)}) {
        SCOPED_TRACE(::testing::Message() << std::string(c.host, c.host + std::char_traits<char16_t>::length(c.host))
                                          << ", units " << units << ", message " << msg);
        twaintest::HostProgram host(c.host);
        OpenSource s;
        const float per = PerInch(units);
        EXPECT_EQ(SetOne16(s.app, ICAP_UNITS, TWTY_UINT16, units), kSetOk);
        EXPECT_EQ(SetFrame(s.app, 0.5f * per, 1 * per, 8 * per, 10 * per), kSetOk);
        TW_IMAGELAYOUT l = {};
        ASSERT_EQ(s.app.Ds(DAT_IMAGELAYOUT, msg, &l, DG_IMAGE), TWRC_SUCCESS);
        EXPECT_EQ(s.app.Ds(DAT_IMAGELAYOUT, MSG_SET, &l, DG_IMAGE), TWRC_SUCCESS);
        EXPECT_EQ(s.app.Status(), TWCC_SUCCESS);
        const std::vector<float> current = FrameOf(Ask(s.app, ICAP_FRAMES, MSG_GETCURRENT));
        const NoUI n = NoUIValues(s.app);
        for (int i = 0; i < 4; ++i) {
          const bool pixels = units == TWUN_PIXELS;
          EXPECT_NEAR(current[i], pixels ? c.pixels[i] : c.frame[i], 0.001) << i;
          EXPECT_NEAR(n.area[i], pixels ? c.pixels[i] / per : c.frame[i], 0.001) << i;
        }
      }
}

// Every capability that offers its values takes only those: a value outside its enumeration or
// range is refused with TWCC_BADVALUE, stored nowhere and sets nothing; a range's value between
// its steps is put on the nearer one (the upper at half way) and answered with TWRC_CHECKSTATUS.
// CAP_XFERCOUNT takes -1 (any number of images) or a count, never 0 or less than -1.
TEST(TwainCapabilities, ValuesOutsideACapabilitysListAreRefusedAndRangesKeepTheirSteps) {
  struct Case {
    TW_UINT16 id, type;
    std::vector<BYTE> item;  // of a TW_ONEVALUE
    bool taken;
    std::vector<BYTE> becomes = {};  // the value stored instead of the item, with TWRC_CHECKSTATUS
  };
  auto u16 = [](TW_UINT16 v) {
    std::vector<BYTE> b(4);
    TwStore(b.data(), v);
    return b;
  };
  auto fix = [](float v) {
    std::vector<BYTE> b(4);
    TwStore(b.data(), Fix(v));
    return b;
  };
  auto str = [](const char* v) {
    std::vector<BYTE> b(sizeof(TW_STR32), 0);
    std::memcpy(b.data(), v, std::strlen(v));
    return b;
  };
  const Case cases[] = {
      {ICAP_PIXELTYPE, TWTY_UINT16, u16(3), false},           {ICAP_PIXELTYPE, TWTY_UINT16, u16(7), false},
      {ICAP_PIXELTYPE, TWTY_UINT16, u16(255), false},         {ICAP_PIXELTYPE, TWTY_UINT16, u16(65535), false},
      {ICAP_PIXELTYPE, TWTY_UINT16, u16(TWPT_GRAY), true},    {ICAP_SUPPORTEDSIZES, TWTY_UINT16, u16(99), false},
      {ICAP_SUPPORTEDSIZES, TWTY_UINT16, u16(TWSS_A6), true}, {ICAP_UNITS, TWTY_UINT16, u16(TWUN_PICAS), false},
      {ICAP_XFERMECH, TWTY_UINT16, u16(3), false},            {ICAP_COMPRESSION, TWTY_UINT16, u16(TWCP_JPEG), false},
      {ICAP_ORIENTATION, TWTY_UINT16, u16(4), false},         {ICAP_BITDEPTHREDUCTION, TWTY_UINT16, u16(2), false},
      {ICAP_PIXELFLAVOR, TWTY_UINT16, u16(2), false},         {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, u16(TWFF_JFIF), false},
      {ICAP_BITDEPTH, TWTY_UINT16, u16(16), false},           {ICAP_BITDEPTH, TWTY_UINT16, u16(24), true},
      {ICAP_XSCALING, TWTY_FIX32, fix(50), false},            {ICAP_BRIGHTNESS, TWTY_FIX32, fix(1001), false},
      {ICAP_BRIGHTNESS, TWTY_FIX32, fix(-1000), true},        {ICAP_CONTRAST, TWTY_FIX32, fix(-1500), false},
      {ICAP_THRESHOLD, TWTY_FIX32, fix(256), false},          {ICAP_HIGHLIGHT, TWTY_FIX32, fix(-1), false},
      {ICAP_SHADOW, TWTY_FIX32, fix(255), true},              {ICAP_HALFTONES, TWTY_STR32, str("DIAGONAL"), false},
      {ICAP_HALFTONES, TWTY_STR32, str("ORDERED"), true},
      {CAP_XFERCOUNT, TWTY_INT16, u16(0), false},             {CAP_XFERCOUNT, TWTY_INT16, u16(TW_UINT16(-2)), false},
      {CAP_XFERCOUNT, TWTY_INT16, u16(0x8000), false},        {CAP_XFERCOUNT, TWTY_INT16, u16(TW_UINT16(-1)), true},
      {CAP_XFERCOUNT, TWTY_INT16, u16(2), true},              {CAP_XFERCOUNT, TWTY_INT16, u16(32767), true},
      {ICAP_BRIGHTNESS, TWTY_FIX32, fix(0.5f), true, fix(1)}, {ICAP_BRIGHTNESS, TWTY_FIX32, fix(-0.25f), true, fix(0)},
      {ICAP_BRIGHTNESS, TWTY_FIX32, fix(-999.5f), true, fix(-999)},
      {ICAP_THRESHOLD, TWTY_FIX32, fix(127.7f), true, fix(128)}, {ICAP_CONTRAST, TWTY_FIX32, fix(999.4f), true, fix(999)},
      {ICAP_HIGHLIGHT, TWTY_FIX32, fix(254.51f), true, fix(255)}, {ICAP_SHADOW, TWTY_FIX32, fix(0.3f), true, fix(0)},
      {ICAP_THRESHOLD, TWTY_FIX32, fix(200), true},
  };
  OpenSource s;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "capability 0x" << std::hex << c.id << ", item " << std::dec
                                      << (c.item.size() > 1 ? c.item[0] + 256 * c.item[1] : 0));
    std::vector<BYTE> one(std::max<size_t>(2 + c.item.size(), sizeof(TW_ONEVALUE)), 0);
    TwStore<TW_UINT16>(one.data(), c.type);
    std::memcpy(one.data() + 2, c.item.data(), c.item.size());
    const Answer before = Ask(s.app, c.id, MSG_GETCURRENT);
    const NoUI noUIBefore = NoUIValues(s.app);
    const std::pair<TW_UINT16, TW_UINT16> kChanged = {TWRC_CHECKSTATUS, TWCC_SUCCESS};
    EXPECT_EQ(SetRaw(s.app, c.id, TWON_ONEVALUE, one), !c.taken ? kSetBad : c.becomes.empty() ? kSetOk : kChanged);
    const Answer after = Ask(s.app, c.id, MSG_GETCURRENT);
    if (c.taken) {
      const std::vector<BYTE>& stored = c.becomes.empty() ? c.item : c.becomes;
      EXPECT_EQ(std::vector<BYTE>(after.bytes.begin() + 2, after.bytes.begin() + 2 + stored.size()), stored);
      if (c.becomes.empty()) continue;
      // The range reports the value stored as its current one.
      const Answer range = Ask(s.app, c.id, MSG_GET);
      EXPECT_EQ(std::vector<BYTE>(range.bytes.begin() + offsetof(TW_RANGE, CurrentValue),
                                  range.bytes.begin() + offsetof(TW_RANGE, CurrentValue) + 4),
                stored);
      continue;
    }
    EXPECT_EQ(after.bytes, before.bytes);
    const NoUI n = NoUIValues(s.app);
    EXPECT_EQ(std::vector<int>(n.v, n.v + 6), std::vector<int>(noUIBefore.v, noUIBefore.v + 6));
    // Nor does an enumeration whose current item is outside.
    std::vector<BYTE> en(offsetof(TW_ENUMERATION, ItemList) + c.item.size(), 0);
    TwStore<TW_UINT16>(en.data(), c.type);
    TwStore<TW_UINT32>(en.data() + 2, 1);
    std::memcpy(en.data() + offsetof(TW_ENUMERATION, ItemList), c.item.data(), c.item.size());
    EXPECT_EQ(SetRaw(s.app, c.id, TWON_ENUMERATION, en), kSetBad);
    EXPECT_EQ(Ask(s.app, c.id, MSG_GETCURRENT).bytes, before.bytes);
  }
}

TEST(TwainCapabilities, ASupportedSizeSetsTheFrameOfItsPaper) {
  struct Case {
    TW_UINT16 size;
    float width, height;
  } const cases[] = {{TWSS_A4, 8.268f, 11.693f}, {TWSS_USLETTER, 8.5f, 11}, {TWSS_A5, 5.827f, 8.268f}};
  OpenSource s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(SetOne16(s.app, ICAP_SUPPORTEDSIZES, TWTY_UINT16, c.size), kSetOk);
    const std::vector<float> f = FrameOf(Ask(s.app, ICAP_FRAMES, MSG_GETCURRENT));
    EXPECT_NEAR(f[2], c.width, 0.002);
    EXPECT_NEAR(f[3], c.height, 0.002);
    const NoUI n = NoUIValues(s.app);
    EXPECT_NEAR(n.area[2], c.width, 0.002);
    EXPECT_NEAR(n.area[3], c.height, 0.002);
    EXPECT_EQ(n.v[3], c.size);
  }
}

TEST(TwainCapabilities, ModeFlagsAndWindowlessValuesFollowTheirCapabilities) {
  OpenSource s;
  struct Case {
    TW_UINT16 id, type, value;
    int slot, want;
  } const cases[] = {
      {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY, 2, 8},    {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW, 2, 1},
      {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB, 2, 24},    {CAP_FEEDERENABLED, TWTY_BOOL, TRUE, 4, 1},
      {CAP_DUPLEXENABLED, TWTY_BOOL, TRUE, 4, 2},        {CAP_FEEDERENABLED, TWTY_BOOL, FALSE, 4, 0},
      {CAP_APP_MODE, TWTY_BOOL, TRUE, 5, 1},             {CAP_APP_MODE, TWTY_BOOL, FALSE, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.id << " = " << c.value);
    EXPECT_EQ(SetOne16(s.app, c.id, c.type, c.value), kSetOk);
    EXPECT_EQ(NoUIValues(s.app).v[c.slot], c.want);
  }
  // An item of another type stores nothing.
  EXPECT_EQ(SetOne16(s.app, ICAP_PIXELTYPE, TWTY_INT16, TWPT_GRAY), kSetBad);
  EXPECT_EQ(Ask(s.app, ICAP_PIXELTYPE, MSG_GETCURRENT).One(), TW_UINT32(TWPT_RGB));
}

TEST(TwainCapabilities, CustomDialogFlagsOutsideAppModeOnlyAnswerTheirValue) {
  OpenSource s;
  for (TW_UINT16 id : {TW_UINT16(CAP_SHOW_MERGE_SCAN_DIALOG_FLAG), TW_UINT16(CAP_SHOW_IDCARD_SCAN_DIALOG_FLAG)}) {
    const Answer a = Ask(s.app, id, MSG_GET);
    EXPECT_EQ(a.rc, TWRC_SUCCESS);
    EXPECT_EQ(a.ItemType(), TWTY_BOOL);
    EXPECT_EQ(a.One(), 0u);
    EXPECT_EQ(Ask(s.app, id, MSG_GETCURRENT).cc, TWCC_CAPBADOPERATION);
  }
}

// The values belong to the session: a host that keeps the source's module loaded past the close
// (held here, since the manager frees it) opens it again with every value at its default, as a
// freshly loaded module has it. MSG_RESET brings the default back within a session.
TEST(TwainCapabilities, ValuesEndWithTheSessionAndResetBringsTheDefault) {
  OpenSource s;
  EXPECT_EQ(SetFix(s.app, ICAP_BRIGHTNESS, 250), kSetOk);
  EXPECT_EQ(SetOne16(s.app, ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), kSetOk);
  struct Held {
    HMODULE module = LoadLibraryW(twaintest::kSourcePath);
    ~Held() { FreeLibrary(module); }
  } const held;
  ASSERT_NE(held.module, nullptr);
  ASSERT_EQ(s.app.CloseSource(), TWRC_SUCCESS);
  ASSERT_EQ(s.app.OpenSource(), TWRC_SUCCESS);
  EXPECT_EQ(Ask(s.app, ICAP_BRIGHTNESS, MSG_GETCURRENT).OneFix(), 0);
  EXPECT_EQ(Ask(s.app, ICAP_XFERMECH, MSG_GET).At<TW_UINT32>(6), 0u);
  EXPECT_EQ(SetFix(s.app, ICAP_BRIGHTNESS, 250), kSetOk);
  EXPECT_EQ(Ask(s.app, ICAP_BRIGHTNESS, MSG_RESET).OneFix(), 0);
  EXPECT_EQ(Ask(s.app, ICAP_BRIGHTNESS, MSG_GETCURRENT).OneFix(), 0);
  const Answer range = Ask(s.app, ICAP_BRIGHTNESS, MSG_GET);
  EXPECT_EQ(range.conType, TWON_RANGE);
  EXPECT_EQ(Answer::FixOf(range.At<TW_UINT32>(offsetof(TW_RANGE, MinValue))), -1000);
}

TEST(TwainCapabilities, StringAndFrameValuesComeInContainersOfTheirSize) {
  OpenSource s;
  const Answer a = Ask(s.app, ICAP_HALFTONES, MSG_GETCURRENT);
  EXPECT_EQ(a.bytes.size(), 2u + 34u);
  EXPECT_STREQ(reinterpret_cast<const char*>(a.bytes.data() + 2), "FLOYD/STEINBURG");
  const Answer list = Ask(s.app, ICAP_HALFTONES, MSG_GET);
  ASSERT_EQ(list.At<TW_UINT32>(2), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(list.bytes.data() + 14 + 34), "ORDERED");
}

}  // namespace
