// Page order of the render library: the ring-slot plan of each page (bands last to first on turned
// back sides, booklet sheets), collated copies and manual duplex sent again from the job's page
// files, read back from the job stream with the page each side came from, and the page files'
// life: made in the job's temporary folder, gone when the job is.
#include <jobstream/jobstream.h>
#include <winplat/debug.h>
#include <winplat/memory.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <job/sorterdc.h>

#include "driverside.h"

namespace {

using rendertest::DriverSide;
using rendertest::MakeJobPacket;

// ---- The slot plan -------------------------------------------------------------------------------

struct PlanCase {
  const char* name;
  WORD style;        // document style
  WORD imposed;      // booklet-sheet flag
  BYTE permitted;    // turn-permitted byte
  WORD rotate180;    // booklet rotate-180 request
};

class SlotPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = static_cast<SorterDC*>(std::calloc(1, sizeof(SorterDC)));
    ring_ = static_cast<ShareMemBlk*>(std::calloc(1, sizeof(ShareMemBlk)));
    dc_->pShareMemBlk = ring_;
  }
  void TearDown() override {
    if (dc_->hSequence) {
      GlobalUnlock(dc_->hSequence);
      GlobalFree(dc_->hSequence);
    }
    std::free(dc_);
    std::free(ring_);
  }
  SorterDC* dc_ = nullptr;
  ShareMemBlk* ring_ = nullptr;
};

// Every band of every page gets a slot of its own inside the ring, different from its page's
// header slot, whatever the page's band count, side, turn and place in the ring; a turned page's
// bands lie last to first.
TEST_F(SlotPlan, EveryBandHasItsOwnSlotInsideTheRing) {
  const PlanCase cases[] = {
      {"simplex", 0, 0, 0, 0},
      {"two-sided", 1, 0, 1, 0},
      {"two-sided, other binding", 4, 0, 1, 0},
      {"booklet sheets", 3, 1, 1, 0},
      {"booklet sheets, no turn", 3, 1, 0, 0},
      {"booklet pages", 3, 0, 1, 0},
      {"booklet pages turned", 3, 0, 1, 1},
  };
  const WORD bandCounts[] = {1, 2, 26, 200};
  const DWORD heads[] = {0, 1, 27, 199, 401, 598, 599};
  for (const PlanCase& c : cases)
    for (WORD bands : bandCounts)
      for (WORD turned = 0; turned < 2; ++turned)
        for (WORD page = 1; page <= 4; ++page)
          for (DWORD head : heads) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << bands << " bands, page " << page
                                            << (turned ? " turned" : "") << ", head " << head);
            dc_->JobInfo.wDocStyle = c.style;
            dc_->JobInfo.wA5LongEdge = c.imposed;
            dc_->JobInfo.wBookletRotate180 = c.rotate180;
            dc_->bStyleFlags[0] = c.permitted;
            dc_->wBandsInPage = bands;
            dc_->wCurPageNo = page;
            dc_->wRotate = turned;
            dc_->dwBackStart = (head + 7) % RING_SLOT_COUNT;
            ring_->dwWriteIndex = head;
            ASSERT_TRUE(PlanPageSlots(dc_));
            ASSERT_LT(dc_->dwStartPosition, static_cast<DWORD>(RING_SLOT_COUNT));
            ASSERT_GE(dc_->dwSequenceEntries, bands + 1u);
            std::set<DWORD> slots{dc_->dwStartPosition};
            std::vector<DWORD> offsets;
            for (WORD b = 0; b < bands; ++b) {
              dc_->wCurBandNo = b;
              dc_->dwHeaderChk = RING_KIND_BAND;
              const DWORD slot = CurrentSlot(dc_);
              ASSERT_LT(slot, static_cast<DWORD>(RING_SLOT_COUNT));
              EXPECT_TRUE(slots.insert(slot).second) << "band " << b << " shares slot " << slot;
              const WORD offset = dc_->lpbSequence[b + 1];
              EXPECT_GE(offset, 1) << "band " << b;
              EXPECT_LE(offset, bands) << "band " << b;
              offsets.push_back(offset);
            }
            if (turned) {
              EXPECT_EQ(offsets.front(), bands);
            }
          }
}

// The starts the plan gives, against the head of the ring (the write index).
TEST_F(SlotPlan, StartsOfFrontsBacksAndBookletSheets) {
  struct Case {
    const char* name;
    WORD style, imposed, page;
    BYTE permitted;
    DWORD head, bands, start;
  } cases[] = {
      {"front side at the head", 1, 0, 1, 1, 10, 4, 10},
      {"back side where its front left room", 1, 0, 2, 1, 20, 4, 15},
      // A booklet sheet side goes out with its right page, from the head of the ring.
      {"right sheet page at the ring's first slot", 3, 1, 2, 0, 0, 4, 0},
      {"back right page at the head", 3, 1, 4, 1, 3, 4, 3},
      {"right page of a tall sheet at the head", 3, 1, 4, 1, 0, 200, 0},
      {"right page of a booklet without the sheet flag", 3, 0, 2, 1, 590, 26, 590},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dc_->JobInfo.wDocStyle = c.style;
    dc_->JobInfo.wA5LongEdge = c.imposed;
    dc_->bStyleFlags[0] = c.permitted;
    dc_->wBandsInPage = static_cast<WORD>(c.bands);
    dc_->wCurPageNo = c.page;
    dc_->wRotate = 0;
    if (c.style == 1 && c.page == 2) {
      // The front page before it planned the back side's start.
      ring_->dwWriteIndex = 10;
      dc_->wCurPageNo = 1;
      ASSERT_TRUE(PlanPageSlots(dc_));
      dc_->wCurPageNo = c.page;
    }
    ring_->dwWriteIndex = c.head;
    ASSERT_TRUE(PlanPageSlots(dc_));
    EXPECT_EQ(dc_->dwStartPosition, c.start);
  }
}

// The turn of a page: a booklet's sides on the user's request alone, whatever the page and the
// sheet flag; a job fed by the sheet's long edge never, whatever an earlier page left; others by
// the duplex table (B 1, style 1, O 1: even pages).
TEST_F(SlotPlan, TurnOfBookletsAndLongEdgeSheets) {
  struct Case {
    const char* name;
    WORD style, imposed, request, page, before, turned;
  } cases[] = {
      {"booklet, asked, left page", 3, 0, 1, 1, 0, 1},
      {"booklet sheets, asked, right page", 3, 1, 1, 2, 0, 1},
      {"booklet sheets, not asked", 3, 1, 0, 4, 1, 0},
      {"long-edge sheets after a turned page", 1, 1, 0, 2, 1, 0},
      {"two-sided, back side", 1, 0, 0, 2, 0, 1},
      {"two-sided, front side", 1, 0, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dc_->JobInfo.wDocStyle = c.style;
    dc_->JobInfo.wA5LongEdge = c.imposed;
    dc_->JobInfo.wBookletRotate180 = c.request;
    dc_->JobInfo.wOrientation = 1;
    dc_->PageInfo.wOrientation = 1;
    dc_->wCurPageNo = c.page;
    dc_->wRotate = c.before;
    EXPECT_TRUE(DuplexRotateDecision(dc_));
    EXPECT_EQ(dc_->wRotate, c.turned);
  }
}

// A plan that cannot get its memory fails the page instead of planning without a table.
TEST_F(SlotPlan, PlanWithoutMemoryFails) {
  dc_->wBandsInPage = 26;
  winplat::fail_nth_allocation(1);
  EXPECT_FALSE(PlanPageSlots(dc_));
  winplat::clear_allocation_failure();
  EXPECT_EQ(dc_->lpbSequence, nullptr);
  EXPECT_TRUE(PlanPageSlots(dc_));
}

// ---- Page order through the job stream -------------------------------------------------------------

constexpr WORD kWidth = 1024, kHeight = 300;  // two bands of 256 lines

// Page `number` carries an 8 x 8 black square 16 x number dots from its left edge, 8 lines down;
// `orientation` is the page word that, with the job's, decides which sides are turned.
std::vector<BYTE> MarkedPage(unsigned number, WORD orientation = 1) {
  pagerecord::PageBuilder b = rendertest::MakeA4Builder(2, kWidth, kHeight, 2);
  b.info().wOrientation = orientation;
  // (The elaborated names: the rasteriser has functions of the same names.)
  struct McmdColorRop rop{MCMD_OP_COLOR_ROP, 0xF0, 0, 0, 0};
  struct McmdRectangle mark{MCMD_OP_RECTANGLE, 0, 8, 7, static_cast<WORD>(16 * number), 8};
  b.Add(0, rop);
  b.Add(0, mark);
  return b.Build();
}

// A side as the printer receives it: the page whose mark it carries (0: none) and the side's turn
// in degrees (clockwise from the page as drawn to the side as printed: 90 puts the page's left
// edge on top).
struct Side {
  unsigned page;
  int turn;
  bool operator==(const Side& o) const { return page == o.page && turn == o.turn; }
};
std::ostream& operator<<(std::ostream& os, const Side& s) {
  return os << s.page << (s.turn ? "@" + std::to_string(s.turn) : "");
}

// The page a decoded side came from, by its mark, and how the side is turned. A side turned by a
// quarter has the page's height (rounded up to 32 dots) across and its width down.
Side ReadSide(const std::vector<BYTE>& stream, const jobstream::Page& page) {
  jobstream::PageImage image;
  std::string error;
  EXPECT_TRUE(jobstream::DecodePage(stream, page, &image, &error)) << error;
  unsigned minX = ~0u, minY = ~0u, count = 0;
  for (unsigned y = 0; y < image.height; ++y)
    for (unsigned x = 0; x < image.width; ++x)
      if (image.Dot(jobstream::kBlack, x, y)) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        ++count;
      }
  if (count == 0) return {0, 0};
  EXPECT_EQ(count, 64u);
  if (image.width == kWidth) {
    EXPECT_EQ(image.height, kHeight);
    if (minY == 8 && minX % 16 == 0) return {minX / 16, 0};
    // Turned: the square's far corner lies 16 x number dots from the right edge.
    const unsigned right = kWidth - minX - 8;
    EXPECT_EQ(minY, kHeight - 16u);
    EXPECT_EQ(right % 16, 0u);
    return {right / 16, 180};
  }
  EXPECT_EQ(image.width, (kHeight + 31u) / 32 * 32);
  EXPECT_EQ(image.height, kWidth);
  if (minX == 8) {
    // The page's right edge on top: the square 16 x number dots up from the bottom.
    EXPECT_EQ((kWidth - 8 - minY) % 16, 0u);
    return {(kWidth - 8 - minY) / 16, 270};
  }
  EXPECT_EQ(minX, kHeight - 16u);
  EXPECT_EQ(minY % 16, 0u);
  return {minY / 16, 90};
}

std::vector<std::string> PageFiles(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (e.is_regular_file() && name.size() > 4 && name.substr(name.size() - 4) == ".tmp" &&
        (name.rfind("col", 0) == 0 || name.rfind("cor", 0) == 0 || name.rfind("mdp", 0) == 0))
      found.push_back(e.path().string());
  }
  return found;
}

// A job of one-bit dots, so that a solid mark decodes as whole dots: `copies` copies, collated or
// not, one-sided or two-sided (even pages turned), on a printer without a duplexer (manual).
JobInfoPacket Packet(WORD copies = 1, bool collated = false, bool duplex = false, bool manual = false) {
  JobInfoPacket packet = MakeJobPacket();
  packet.block.CMSSettings.CMSBitMode = 0;
  packet.block.wCopies = copies;
  packet.block.wCollateOn = collated;
  if (duplex || manual) {
    packet.block.wDocStyle = 1 | JOB_DOC_STYLE_PACKET_BITS;
    packet.block.lDuplex = 2;
    packet.block.wOrientation = 1;
  }
  if (manual) std::strncpy(packet.block.szDriverName, "Tavrel V915N", sizeof packet.block.szDriverName - 1);
  return packet;
}

class PageOrder : public ::testing::Test {
 protected:
  winplat::FreshRoot root_{true};
};

enum class Mode { kSimplex, kCollated, kDuplex, kDuplexCollated, kManualDuplex, kManualDuplexReversed };

struct OrderCase {
  const char* name;
  Mode mode;
  WORD copies;
};

// The sides the printer should receive for `n` pages.
std::vector<Side> ExpectedSides(const OrderCase& c, unsigned n) {
  std::vector<Side> sides;
  const bool duplex = c.mode != Mode::kSimplex && c.mode != Mode::kCollated;
  // Two-sided: even pages are back sides, turned; an odd count ends with a blank back side.
  const unsigned m = duplex && n % 2 ? n + 1 : n;
  auto side = [&](unsigned p) { return Side{p > n ? 0 : p, duplex && p % 2 == 0 && p <= n ? 180 : 0}; };
  if (c.mode == Mode::kManualDuplex || c.mode == Mode::kManualDuplexReversed) {
    for (unsigned k = 1; k <= m / 2; ++k) sides.push_back(side(c.mode == Mode::kManualDuplex ? 2 * k : m + 2 - 2 * k));
    for (unsigned p = 1; p <= m; p += 2) sides.push_back(side(p));
    return sides;
  }
  const unsigned copies = c.mode == Mode::kCollated || c.mode == Mode::kDuplexCollated ? c.copies : 1;
  // A one-page document goes twice at most: the second time its header asks for the rest.
  const unsigned passes = m == 1 ? std::min(copies, 2u) : copies;
  for (unsigned k = 0; k < passes; ++k)
    for (unsigned p = 1; p <= m; ++p) sides.push_back(side(p));
  return sides;
}

TEST_F(PageOrder, SidesComeInTheOrderOfTheirMode) {
  const OrderCase cases[] = {
      {"simplex", Mode::kSimplex, 1},
      {"collated, one copy", Mode::kCollated, 1},
      {"collated, two copies", Mode::kCollated, 2},
      {"collated, three copies", Mode::kCollated, 3},
      {"two-sided", Mode::kDuplex, 1},
      {"two-sided, two collated copies", Mode::kDuplexCollated, 2},
      {"manual duplex", Mode::kManualDuplex, 1},
      {"manual duplex, last even page first", Mode::kManualDuplexReversed, 1},
  };
  for (const OrderCase& c : cases)
    for (unsigned n = 1; n <= 9; ++n) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << n << " pages");
      const bool duplex = c.mode != Mode::kSimplex && c.mode != Mode::kCollated;
      const bool manual = c.mode == Mode::kManualDuplex || c.mode == Mode::kManualDuplexReversed;
      const JobInfoPacket packet =
          Packet(c.copies, c.mode == Mode::kCollated || c.mode == Mode::kDuplexCollated, duplex, manual);
      DriverSide d;
      ASSERT_TRUE(d.Bound());
      ASSERT_TRUE(d.Open(c.mode == Mode::kManualDuplexReversed ? "R18800" : "RC8800"));
      d.SendJob(packet);
      for (unsigned p = 1; p <= n; ++p) ASSERT_TRUE(d.SendPageWhole(MarkedPage(p)));
      ASSERT_TRUE(d.End());
      jobstream::Job job;
      std::string error;
      ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
      std::vector<Side> sides;
      for (const jobstream::Page& p : job.pages) sides.push_back(ReadSide(d.stream(), p));
      EXPECT_EQ(sides, ExpectedSides(c, n));
      // Each side's header asks the printer for one copy, but the resent page of a one-page
      // collated document, which asks for the copies still missing.
      for (size_t i = 0; i < job.pages.size(); ++i) {
        const bool resentSingle = c.mode == Mode::kCollated && n == 1 && i == 1;
        const unsigned expect = resentSingle ? c.copies - 1u : (c.mode == Mode::kCollated ||
                                                                c.mode == Mode::kDuplexCollated) ? 1u : c.copies;
        EXPECT_EQ(job.pages[i].copies, expect) << "side " << i;
      }
      ASSERT_TRUE(d.Close());
      EXPECT_EQ(PageFiles(root_.path()), std::vector<std::string>{});
    }
}

// Rotated collation (a collate word above 1): the first copy prints as the pages come, every
// further copy alternates between the pages turned by a quarter and as printed. A side that was
// not turned for the first copy though the sheet turns over for it (the even pages of a job whose
// odd pages are its turned sides) is turned by three quarters; a side that was turned by 180
// degrees is turned by a quarter like the rest. Every side asks for one copy, and no page file
// outlives the job.
TEST_F(PageOrder, RotatedCollationTurnsEveryOtherCopy) {
  struct Case {
    const char* name;
    WORD style;        // document style: 0 one-sided; 1 even pages turned; 4 with page word 2: odd ones
    WORD pageWord;
    WORD copies;
    BYTE bitMode = 0;  // 1, 2 or 4 bits a dot
  } cases[] = {
      {"one-sided, two copies", 0, 1, 2},
      {"one-sided, three copies", 0, 1, 3},
      {"one-sided, two copies at two bits a dot", 0, 1, 2, 1},
      {"one-sided, two copies at four bits a dot", 0, 1, 2, 2},
      {"two-sided, even pages turned", 1, 1, 2},
      {"two-sided, odd pages turned", 4, 2, 3},
  };
  for (const Case& c : cases)
    for (unsigned n = 1; n <= 5; ++n) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << n << " pages");
      JobInfoPacket packet = Packet(c.copies, true, c.style != 0);
      packet.block.wCollateOn = 2;
      packet.block.CMSSettings.CMSBitMode = c.bitMode;
      if (c.style) packet.block.wDocStyle = c.style | JOB_DOC_STYLE_PACKET_BITS;
      DriverSide d;
      ASSERT_TRUE(d.Bound());
      ASSERT_TRUE(d.Open());
      d.SendJob(packet);
      for (unsigned p = 1; p <= n; ++p) ASSERT_TRUE(d.SendPageWhole(MarkedPage(p, c.pageWord)));
      ASSERT_TRUE(d.End());
      jobstream::Job job;
      std::string error;
      ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
      std::vector<Side> sides;
      for (const jobstream::Page& p : job.pages) {
        sides.push_back(ReadSide(d.stream(), p));
        EXPECT_EQ(p.copies, 1u);
      }
      // A two-sided job of an odd page count ends with a blank back side in every copy.
      const unsigned m = c.style && n % 2 ? n + 1 : n;
      std::vector<Side> expected;
      for (unsigned copy = 0; copy < c.copies; ++copy)
        for (unsigned p = 1; p <= m; ++p) {
          const unsigned page = p > n ? 0 : p;
          const bool firstTurned = c.style == 1 ? p % 2 == 0 : c.style == 4 && p % 2 == 1;
          int turn = 0;
          if (copy % 2 == 0) turn = firstTurned ? 180 : 0;
          else turn = c.style && p % 2 == 0 && !firstTurned ? 90 : 270;
          expected.push_back({page, page ? turn : 0});
        }
      EXPECT_EQ(sides, expected);
      // A turned copy's sides are fed the other way: paper code with bit 7 turned over, paper and
      // page with width and height exchanged.
      ASSERT_EQ(job.pages.size(), expected.size());
      for (size_t i = m; i < job.pages.size(); ++i) {
        const jobstream::Page &side = job.pages[i], &first = job.pages[i % m];
        const bool quarter = (i / m) % 2 == 1;
        EXPECT_EQ(side.paper_code, quarter ? first.paper_code ^ 0x80 : first.paper_code) << "side " << i;
        EXPECT_EQ(side.paper_width, quarter ? first.paper_height : first.paper_width) << "side " << i;
        EXPECT_EQ(side.page_width, quarter ? first.page_height : first.page_width) << "side " << i;
      }
      ASSERT_TRUE(d.Close());
      EXPECT_EQ(PageFiles(root_.path()), std::vector<std::string>{});
    }
}

// Both files of rotated collation have one framing: each page a "GDIP" page descriptor with its
// header records, then one "GDIB" band descriptor a band, each followed by what it counts.
TEST_F(PageOrder, RotatedCollationFilesShareOneFraming) {
  DriverSide d;
  ASSERT_TRUE(d.Open());
  JobInfoPacket packet = Packet(2, true);
  packet.block.wCollateOn = 2;
  d.SendJob(packet);
  ASSERT_TRUE(d.SendPageWhole(MarkedPage(1)));
  ASSERT_TRUE(d.SendPageWhole(MarkedPage(2)));
  const std::vector<std::string> files = PageFiles(root_.path());
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    std::ifstream in(name, std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto be = [&](size_t at, int n) {
      unsigned v = 0;
      for (int i = 0; i < n; ++i) v = v << 8 | bytes.at(at + i);
      return v;
    };
    size_t at = 0;
    for (int page = 0; page < 2; ++page) {
      ASSERT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), "GDIP");
      const unsigned bands = be(at + 54, 2);
      ASSERT_GT(bands, 0u);
      at += 64;
      const bool colour = bytes.at(at + 18 + 12 + 3) != 0;  // KZ_RASTERFORMAT behind KZ_PAGESTART and KZ_PAPER
      at += 18 + 12 + 18;
      for (unsigned b = 0; b < bands; ++b) {
        ASSERT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), "GDIB") << "band " << b;
        const unsigned position = be(at + 4, 4);
        EXPECT_EQ(position, b + 1 == bands ? 2u : b == 0 ? 1u : 0u);
        size_t size = 48 + be(at + 8, 4);
        if (colour) size += 3 * 48 + be(at + 12, 4) + be(at + 16, 4) + be(at + 20, 4);
        at += 32 + size + (position == 2 ? 10 : 0);
      }
    }
    EXPECT_EQ(at, bytes.size());
  }
  ASSERT_TRUE(d.Close());
  EXPECT_EQ(PageFiles(root_.path()), std::vector<std::string>{});
}

// ---- Booklet sheets ------------------------------------------------------------------------------

// A booklet page of kBookletWidth dots cut into `bands` bands (of 256 lines for two bands, of 8
// lines for more), marked with an 8 x 8 square 16 x number dots from its left edge at its top.
constexpr WORD kBookletWidth = 1000;  // the half sheet is 1,024 dots: the right page starts at 1,000

WORD BookletLines(unsigned bands) { return static_cast<WORD>(bands == 2 ? 300 : 8 * bands); }

std::vector<BYTE> BookletPage(unsigned number, unsigned bands) {
  pagerecord::PageBuilder b = rendertest::MakeA4Builder(bands, kBookletWidth, BookletLines(bands), 2);
  struct McmdColorRop rop{MCMD_OP_COLOR_ROP, 0xF0, 0, 0, 0};
  struct McmdRectangle mark{MCMD_OP_RECTANGLE, 0, 0, 7, static_cast<WORD>(16 * number), 8};
  b.Add(0, rop);
  b.Add(0, mark);
  return b.Build();
}

// The page marked in dots [from, to) of a decoded sheet side: 0 for none, -1 for a mark that is
// not one whole square where a page's mark lies. On a turned side the page's right edge lies at
// `to` and its top on the side's last line.
int HalfMark(const jobstream::PageImage& image, unsigned from, unsigned to, bool turned) {
  unsigned minX = ~0u, minY = ~0u, count = 0;
  for (unsigned y = 0; y < image.height; ++y)
    for (unsigned x = from; x < std::min(to, image.width); ++x)
      if (image.Dot(jobstream::kBlack, x, y)) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        ++count;
      }
  if (count == 0) return 0;
  if (count != 64) return -1;
  if (!turned) return minY == 0 && (minX - from) % 16 == 0 ? static_cast<int>((minX - from) / 16) : -1;
  // Turned by 180 degrees: the square's far corner lies 16 x number dots from the page's right
  // edge, on the side's last line.
  if (minY + 8 != image.height || (to - 8 - minX) % 16 != 0) return -1;
  return static_cast<int>((to - 8 - minX) / 16);
}

// The pages arrive in sheet order (8, 1, 2, 7, 6, 3, 4, 5 for eight pages); each pair goes out as
// one sheet side of twice the page's width rounded up to 32 dots, the first page of the pair on
// its left half and the second beginning right after the first page's width, at one, two and four
// bits a dot, with pages of 2 bands and of more bands than 50. With the booklet's turn asked for,
// every side is turned by 180 degrees whole: the second page lies on the left, upside down, and
// the first after it; the side's bands go out last to first.
TEST_F(PageOrder, BookletPagesGoTwoToASheetSide) {
  const unsigned order[] = {8, 1, 2, 7, 6, 3, 4, 5};
  for (const bool turned : {false, true})
    for (const BYTE bitMode : {0, 1, 2})
      for (const unsigned bands : {2u, 60u}) {
        SCOPED_TRACE(testing::Message() << (turned ? "turned, " : "") << (1 << bitMode) << " bits a dot, " << bands
                                        << " bands");
        JobInfoPacket packet = MakeJobPacket();
        packet.block.CMSSettings.CMSBitMode = bitMode;
        packet.block.CMSSettings.MonoMode = 1;
        packet.block.wDocStyle = 3 | JOB_DOC_STYLE_PACKET_BITS;
        packet.block.lDuplex = 3;
        packet.block.wBookletRotate180 = turned;
        DriverSide d;
        ASSERT_TRUE(d.Bound());
        ASSERT_TRUE(d.Open());
        d.SendJob(packet);
        for (unsigned p : order) ASSERT_TRUE(d.SendPageWhole(BookletPage(p, bands))) << "page " << p;
        ASSERT_TRUE(d.End());
        jobstream::Job job;
        std::string error;
        ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
        EXPECT_EQ(job.job_flags & 0x68, 0x28);  // a booklet, two-sided
        ASSERT_EQ(job.pages.size(), 4u);
        std::vector<int> halves;
        for (size_t i = 0; i < job.pages.size(); ++i) {
          const jobstream::Page& page = job.pages[i];
          SCOPED_TRACE(testing::Message() << "side " << i + 1);
          EXPECT_EQ(page.raster_width, 2048u);
          EXPECT_EQ(page.depth_code, bitMode);
          EXPECT_EQ(page.band_count, bands);
          EXPECT_EQ(page.bands.size(), bands);
          jobstream::PageImage image;
          ASSERT_TRUE(jobstream::DecodePage(d.stream(), page, &image, &error)) << error;
          ASSERT_EQ(image.height, BookletLines(bands));
          if (turned) {
            // The second page of the pair, then the first, each turned.
            const int second = HalfMark(image, 0, kBookletWidth, true);
            const int first = HalfMark(image, kBookletWidth, 2 * kBookletWidth, true);
            EXPECT_EQ(HalfMark(image, 2 * kBookletWidth, 2048, false), 0);
            halves.push_back(first);
            halves.push_back(second);
          } else {
            halves.push_back(HalfMark(image, 0, kBookletWidth, false));
            halves.push_back(HalfMark(image, kBookletWidth, 2048, false));
          }
        }
        EXPECT_EQ(halves, std::vector<int>(std::begin(order), std::end(order)));
        ASSERT_TRUE(d.Close());
      }
}

// A booklet job whose pages cannot be imposed (poster pages) prints one page a side, and is not
// announced to the printer as a two-sided job.
TEST_F(PageOrder, BookletThatCannotBeImposedIsNotTwoSided) {
  JobInfoPacket packet = MakeJobPacket();
  packet.block.CMSSettings.CMSBitMode = 0;
  packet.block.wDocStyle = 3 | JOB_DOC_STYLE_PACKET_BITS;
  packet.block.lDuplex = 3;
  packet.block.PosterCode = POSTER_2;
  DriverSide d;
  ASSERT_TRUE(d.Bound());
  ASSERT_TRUE(d.Open());
  d.SendJob(packet);
  ASSERT_TRUE(d.SendPageWhole(MarkedPage(1)));
  ASSERT_TRUE(d.End());
  jobstream::Job job;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
  EXPECT_EQ(job.job_flags & 0x68, 0);
  EXPECT_FALSE(job.pages.empty());
  ASSERT_TRUE(d.Close());
}

// Opens a job of two collated copies (or manual duplex) and sends pages 1 and 2; returns the one
// page file it keeps (empty when there is not exactly one).
std::string JobWithStoredPages(DriverSide& d, const std::string& root, bool manual) {
  EXPECT_TRUE(d.Open());
  d.SendJob(Packet(2, true, false, manual));
  EXPECT_TRUE(d.SendPageWhole(MarkedPage(1)));
  EXPECT_TRUE(d.SendPageWhole(MarkedPage(2)));
  const std::vector<std::string> files = PageFiles(root);
  EXPECT_EQ(files.size(), 1u);
  return files.size() == 1 ? files[0] : std::string();
}

// The page files lie in the job's temporary folder while the job runs, and a job closed before
// its end (an aborted job) removes them too.
TEST_F(PageOrder, PageFilesLiveInTheTemporaryFolderForTheJobOnly) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual duplex" : "collated");
    DriverSide d;
    const std::string file = JobWithStoredPages(d, root_.path(), manual);
    ASSERT_NE(file, "");
    EXPECT_NE(file.find("TAVREL_DRVP/temp/"), std::string::npos) << file;
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    ASSERT_TRUE(d.Close());
    EXPECT_EQ(PageFiles(root_.path()), std::vector<std::string>{});
  }
}

// A page file that is cut short behind the library's back cannot be sent: the job does not finish,
// sends nothing of the damaged page, and its file is gone.
TEST_F(PageOrder, PageFileCutShortFailsTheJob) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual duplex" : "collated");
    DriverSide d;
    const std::string file = JobWithStoredPages(d, root_.path(), manual);
    ASSERT_NE(file, "");
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
    const size_t before = d.stream().size();
    EXPECT_FALSE(d.End());
    // The file is shorter than what was written to it: no stored page is believed. (Manual duplex
    // has sent only its held-back job header; a collated job only the driver's trailer.)
    jobstream::Job job;
    std::string error;
    jobstream::ParseJob(d.stream(), &job, &error);
    EXPECT_EQ(job.pages.size(), manual ? 0u : 2u);
    if (!manual) {
      EXPECT_EQ(d.stream().size(), before + 38);
    }
    EXPECT_EQ(PageFiles(root_.path()), std::vector<std::string>{});
    EXPECT_TRUE(d.Close());
  }
}

// A page that cannot be stored (the temporary folder has become a file) fails, sends nothing, and
// leaves no page file; the job still ends.
TEST_F(PageOrder, PageThatCannotBeStoredFails) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual duplex" : "collated");
    winplat::FreshRoot root(true);
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(Packet(2, true, false, manual));
    std::string folder;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.path()))
      if (e.is_directory() && e.path().filename() == "temp" && e.path().parent_path().filename() == "TAVREL_DRVP")
        folder = e.path().string();
    ASSERT_NE(folder, "");
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "x";
    EXPECT_FALSE(d.SendPageWhole(MarkedPage(1)));
    d.End();
    jobstream::Job job;
    std::string error;
    jobstream::ParseJob(d.stream(), &job, &error);
    EXPECT_TRUE(job.pages.empty());
    d.Close();
    EXPECT_EQ(PageFiles(root.path()), std::vector<std::string>{});
  }
}

// Running out of memory at any allocation of a collated, rotated-collation or manual-duplex job fails a page or the
// job, or not at all, but never leaves a page file behind once the job is closed, and a stream
// that does finish reads back whole.
TEST_F(PageOrder, NoPageFileOutlivesItsJobWhateverAllocationFails) {
  for (int mode = 0; mode < 3; ++mode) {
    const bool manual = mode == 1;
    for (uint64_t n = 1; n < 400; n += 11) {
      SCOPED_TRACE(testing::Message() << (mode == 0 ? "collated" : manual ? "manual duplex" : "rotated collation")
                                      << ", allocation " << n);
      JobInfoPacket packet = Packet(2, true, false, manual);
      if (mode == 2) packet.block.wCollateOn = 2;
      DriverSide d;
      ASSERT_TRUE(d.Open());
      d.SendJob(packet);
      winplat::fail_nth_allocation(n);
      bool ok = true;
      for (unsigned p = 1; p <= 3; ++p) ok = d.SendPageWhole(MarkedPage(p)) && ok;
      ok = d.End() && ok;
      winplat::clear_allocation_failure();
      if (ok) {
        jobstream::Job job;
        std::string error;
        EXPECT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
      }
      d.Close();
      EXPECT_EQ(PageFiles(root_.path()), std::vector<std::string>{});
    }
  }
}

}  // namespace
