// What the render library refuses, and how it behaves when the ring has no room or memory runs
// out: a refused or failed packet leaves nothing in the ring, and no call waits for ever.
#include <jobstream/jobstream.h>
#include <winplat/clock.h>
#include <winplat/debug.h>
#include <winplat/memory.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <job/sorterdc.h>

#include "driverside.h"

namespace {

using rendertest::DriverSide;
using rendertest::MakeJobPacket;
using rendertest::MakePage;

bool RingEmpty(ShareMemBlk* ring) {
  return std::all_of(std::begin(ring->BANDBlockData), std::end(ring->BANDBlockData),
                     [](const BandSlot& s) { return s.dwFlag == 0 && s.pData == nullptr; });
}

bool DebugHas(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

GDIMETAPAGEHEAD* Head(std::vector<BYTE>& page) { return reinterpret_cast<GDIMETAPAGEHEAD*>(page.data()); }

class RenderIntake : public ::testing::Test {
 protected:
  void SetUp() override { winplat::clear_debug_output(); }
  winplat::FreshRoot root_{true};
};

TEST_F(RenderIntake, RefusesWhatDoesNotFitWhatArrived) {
  struct Case {
    const char* name;
    std::function<void(DriverSide&)> send;  // sends the faulty packet(s); each must answer 0
    const char* message;
  };
  const std::vector<BYTE> good = MakePage(1000, 300);
  const Case cases[] = {
      {"a packet of five bytes",
       [](DriverSide& d) { EXPECT_FALSE(d.Send("ABCDE", 5)); }, "a packet of 5 bytes is refused"},
      {"a page whose header names fewer bytes than arrived",
       [&](DriverSide& d) {
         std::vector<BYTE> p = good;
         p.resize(p.size() + 16);
         EXPECT_FALSE(d.Send(p.data(), static_cast<DWORD>(p.size())));
       },
       "the page is refused"},
      {"a page whose streams reach past the record",
       [&](DriverSide& d) {
         std::vector<BYTE> p = good;
         PageInfoStream(Head(p)->pageInfo, META_STREAM_FONT).dwLength += 1000;
         EXPECT_FALSE(d.Send(p.data(), static_cast<DWORD>(p.size())));
       },
       "a stream's size does not fit the record that arrived"},
      {"a page whose stream lost its title",
       [&](DriverSide& d) {
         std::vector<BYTE> p = good;
         p[META_PAGE_HEADER_SIZE + Head(p)->dwStreamOffset[META_STREAM_GRAPH]] = 'g';
         EXPECT_FALSE(d.SendPageStreamed(p, 50));
       },
       "a stream does not begin with its title"},
      {"a page description of the wrong size",
       [&](DriverSide& d) {
         std::vector<BYTE> p = good;
         Head(p)->pageInfo.wSize = 228;
         EXPECT_FALSE(d.Send(p.data(), static_cast<DWORD>(p.size())));
       },
       "its page description has the wrong size"},
      {"a band table of 201 bands",
       [](DriverSide& d) {
         std::vector<BYTE> p = MakePage(1000, 300, 201);
         EXPECT_FALSE(d.Send(p.data(), static_cast<DWORD>(p.size())));
       },
       "more than 200 bands"},
      {"a band table that runs past its stream",
       [&](DriverSide& d) {
         std::vector<BYTE> p = good;
         p[META_PAGE_HEADER_SIZE + META_STREAM_TITLE_SIZE + 1] = 200;
         EXPECT_FALSE(d.Send(p.data(), static_cast<DWORD>(p.size())));
       },
       "its band table runs past its stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winplat::clear_debug_output();
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(MakeJobPacket());
    c.send(d);
    EXPECT_TRUE(DebugHas(winplat::take_debug_output(), c.message));
    EXPECT_TRUE(RingEmpty(d.ring()));
    EXPECT_EQ(d.ring()->dwWriteIndex, 0u);
    // The job goes on: the next sound page is page 1.
    EXPECT_TRUE(d.SendPageWhole(good));
    d.End();
    jobstream::Job job;
    std::string error;
    ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].number, 1u);
  }
}

TEST_F(RenderIntake, RefusesAShortJobPacketAndThePagesOfThatJob) {
  DriverSide d;
  ASSERT_TRUE(d.Open());
  JobInfoPacket packet = MakeJobPacket();
  EXPECT_FALSE(d.Send(&packet, 100));
  EXPECT_TRUE(DebugHas(winplat::take_debug_output(), "a job packet of 100 bytes is refused"));
  EXPECT_FALSE(d.SendPageWhole(MakePage(1000, 300)));
  EXPECT_TRUE(DebugHas(winplat::take_debug_output(), "no job record was accepted"));
  EXPECT_TRUE(RingEmpty(d.ring()));
  // A record whose size word is wrong is refused the same way; 3472 and 3475 are taken.
  packet.block.wSize = 3476;
  EXPECT_FALSE(d.SendJob(packet));
  packet.block.wSize = 3475;
  EXPECT_TRUE(d.SendJob(packet));
}

// A record refused for its dot depth is not kept: nothing of that job reaches the ring, not even
// the job header that the first page would send.
TEST_F(RenderIntake, JobRefusedForItsDotDepthPutsNothingInTheRing) {
  for (BYTE mode : {4, 255}) {
    DriverSide d;
    ASSERT_TRUE(d.Open());
    JobInfoPacket packet = MakeJobPacket();
    packet.block.CMSSettings.CMSBitMode = mode;
    EXPECT_FALSE(d.SendJob(packet)) << int(mode);
    EXPECT_FALSE(d.SendPageWhole(MakePage(1000, 300))) << int(mode);
    EXPECT_TRUE(DebugHas(winplat::take_debug_output(), "no job record was accepted")) << int(mode);
    d.End();
    EXPECT_TRUE(RingEmpty(d.ring())) << int(mode);
    EXPECT_EQ(d.ring()->dwWriteIndex, 0u) << int(mode);
    // Only the trailer that the driver itself writes, as after a job that sent nothing.
    DriverSide none;
    ASSERT_TRUE(none.Open());
    none.End();
    EXPECT_TRUE(d.stream() == none.stream()) << int(mode);
  }
}

// A page header announces its record's size before any of the record arrives: render believes it
// only up to its limit, and gathers the pieces in a buffer that grows with what came.
TEST_F(RenderIntake, AnnouncedPageSizeIsCappedAndNotAllocatedAhead) {
  ShareMemBlk* ring = static_cast<ShareMemBlk*>(GlobalAlloc(GPTR, sizeof(ShareMemBlk)));
  HGLOBAL job = SorterOpenJob(ring, "RC8800");
  ASSERT_NE(job, nullptr);
  SorterDC* dc = LockJob(job);
  ASSERT_NE(dc, nullptr);
  auto header = [&](ULONG64 total) {
    BYTE packet[8];
    const DWORD words[2] = {META_PAGE_HEADER_SIZE, static_cast<DWORD>(total - META_PAGE_HEADER_SIZE)};
    memcpy(packet, words, sizeof packet);
    return SorterReceiveMetaData(job, packet, sizeof packet);
  };
  // About 4 GiB, and one byte over the limit: refused, nothing allocated, no page begun.
  for (ULONG64 total : {ULONG64{0xFFFFFFFF}, ULONG64{RENDER_PAGE_RECORD_MAX + 1}}) {
    EXPECT_FALSE(header(total)) << total;
    EXPECT_TRUE(DebugHas(winplat::take_debug_output(), "bytes is refused")) << total;
    EXPECT_EQ(dc->hPageBuffer, nullptr) << total;
    EXPECT_EQ(dc->dwPieceCount, 0u) << total;
  }
  // Up to the limit a page begins, but memory is taken only for what arrived.
  for (ULONG64 total : {ULONG64{200} << 20, ULONG64{RENDER_PAGE_RECORD_MAX}}) {
    EXPECT_TRUE(header(total)) << total;
    EXPECT_EQ(dc->dwPieceCount, 1u) << total;
    ASSERT_NE(dc->hPageBuffer, nullptr) << total;
    EXPECT_LE(GlobalSize(dc->hPageBuffer), SIZE_T{RENDER_PAGE_BUFFER_FIRST}) << total;
    // Half a megabyte more: the buffer follows, at most twice what arrived.
    const std::vector<BYTE> piece(512 * 1024, 0x5A);
    EXPECT_TRUE(SorterReceiveMetaData(job, piece.data(), static_cast<DWORD>(piece.size())));
    EXPECT_EQ(dc->dwPageReceived, 8u + piece.size());
    EXPECT_LE(GlobalSize(dc->hPageBuffer), SIZE_T{2} * (8 + piece.size())) << total;
    EXPECT_EQ(dc->lpPageBuffer[8 + piece.size() - 1], 0x5A);
    // A job packet drops the unfinished page.
    const JobInfoPacket packet = MakeJobPacket();
    SorterReceiveMetaData(job, reinterpret_cast<const BYTE*>(&packet), sizeof packet);
    EXPECT_EQ(dc->hPageBuffer, nullptr);
  }
  UnlockJob(job);
  SorterCloseJob(job);
  GlobalFree(ring);
}

// A page far larger than the gathering buffer's first size comes out the same however it is cut.
TEST_F(RenderIntake, LargePageInPiecesGivesTheSameStreamAsWhole) {
  pagerecord::PageBuilder b(3);
  PageInfo& i = b.info();
  i.wDepthCode = 1;
  i.bitPerColor = 2;
  i.wPaperCode = 1;
  i.wSheetWidth = 4960;
  i.wSheetHeight = 7016;
  i.wPageWidth = 2000;
  i.wPageHeight = 700;
  for (unsigned band = 0; band < 3; ++band) {
    struct McmdColorRop color {};
    color.bOp = MCMD_OP_COLOR_ROP;
    color.bRop3 = 0xF0;
    color.dwColor = 0x00204080u + band;
    b.Add(band, color);
    b.AddRectangle(band, static_cast<BYTE>(10 + band), 101, static_cast<WORD>(50 + 300 * band), 700);
  }
  // Bytes that no command reads make the record some 300 KB long.
  std::vector<BYTE> filler(300 * 1024);
  for (size_t k = 0; k < filler.size(); ++k) filler[k] = static_cast<BYTE>(k * 7);
  b.AddFontData(filler.data(), filler.size());
  const std::vector<BYTE> page = b.Build();
  ASSERT_GT(page.size(), 4u * RENDER_PAGE_BUFFER_FIRST);

  winplat::VirtualClock clock;  // the job header carries the time
  std::vector<std::vector<BYTE>> streams;
  for (size_t piece : {size_t{0}, size_t{1000}, size_t{RENDER_PAGE_BUFFER_FIRST + 1}, size_t{200000}}) {
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(MakeJobPacket());
    EXPECT_TRUE(piece == 0 ? d.SendPageWhole(page) : d.SendPageStreamed(page, piece)) << piece;
    d.End();
    streams.push_back(d.stream());
  }
  for (const auto& s : streams) EXPECT_TRUE(s == streams[0]);
  jobstream::Job job;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(streams[0], &job, &error)) << error;
  ASSERT_EQ(job.pages.size(), 1u);
}

// A page in pieces takes every piece whatever its first bytes: page data that begins like a job or
// end packet is part of the page, which prints as it would whole. Only a packet that is exactly
// the driver's job packet or end packet cuts a page off; it is refused, since the pieces taken
// so far are lost, and the page sent again prints as the job's first.
TEST_F(RenderIntake, PiecesOfAPageAreTakenWhateverTheirFirstBytes) {
  winplat::VirtualClock clock;  // the job header carries the time
  pagerecord::PageBuilder b = rendertest::MakeA4Builder(2, 1000, 300, 1);
  b.AddRectangle(0, 0, 51, 100, 400);
  // Font bytes that no command reads, in runs that read as packet tags.
  std::vector<BYTE> font(6000, 0x5A);
  for (size_t at : {size_t{0}, size_t{2000}}) std::memcpy(font.data() + at, "GDIJ", 4);
  std::memcpy(font.data() + 4000, "GDIC", 4);
  const DWORD fontAt = b.AddFontData(font.data(), font.size());
  const std::vector<BYTE> page = b.Build();
  const size_t fontStart =
      META_PAGE_HEADER_SIZE + reinterpret_cast<const GDIMETAPAGEHEAD*>(page.data())->dwStreamOffset[META_STREAM_FONT] + fontAt;

  std::vector<BYTE> whole;
  {
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(MakeJobPacket());
    ASSERT_TRUE(d.SendPageWhole(page));
    d.End();
    whole = d.stream();
  }
  jobstream::Job printed;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(whole, &printed, &error)) << error;
  ASSERT_EQ(printed.pages.size(), 1u);

  // Sends the page cut at the given offsets (after the header); every answer must be 1.
  const auto sendCut = [&](DriverSide& d, const std::vector<size_t>& cuts) {
    size_t from = 0;
    std::vector<size_t> ends = {META_PAGE_HEADER_SIZE};
    ends.insert(ends.end(), cuts.begin(), cuts.end());
    ends.push_back(page.size());
    for (size_t to : ends) {
      EXPECT_TRUE(d.Send(page.data() + from, static_cast<DWORD>(to - from))) << "piece from " << from;
      from = to;
    }
    d.Drain();
  };
  const struct {
    const char* name;
    std::vector<size_t> cuts;
  } taken[] = {
      {"a piece that begins like the end packet", {fontStart, fontStart + 64}},
      {"a piece of five bytes that begins like the end packet", {fontStart + 2000, fontStart + 2005}},
      {"a last piece that begins like a job packet", {fontStart + 4000}},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.name);
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(MakeJobPacket());
    sendCut(d, c.cuts);
    EXPECT_TRUE(d.End());
    EXPECT_TRUE(d.stream() == whole);
  }

  const JobInfoPacket job = MakeJobPacket();
  const struct {
    const char* name;
    const void* bytes;
    DWORD length;
  } cutting[] = {{"the end packet", "GDIJ", 4}, {"a job packet", &job, sizeof job}};
  for (const auto& c : cutting) {
    SCOPED_TRACE(c.name);
    winplat::clear_debug_output();
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(MakeJobPacket());
    EXPECT_TRUE(d.Send(page.data(), META_PAGE_HEADER_SIZE));
    EXPECT_TRUE(d.Send(page.data() + META_PAGE_HEADER_SIZE, 100));
    EXPECT_FALSE(d.Send(c.bytes, c.length));
    EXPECT_TRUE(DebugHas(winplat::take_debug_output(), "the partial page is dropped and the packet refused"));
    EXPECT_TRUE(RingEmpty(d.ring()));
    EXPECT_TRUE(d.SendPageStreamed(page, 1000));
    EXPECT_TRUE(d.End());
    EXPECT_TRUE(d.stream() == whole);
  }
}

// The page record sets the page's bands: its band table's count, which must cut the page's lines
// into bands of one height of at most 256 lines. The BandHeight setting does not count the bands;
// it only settles which height was used where several give the same count.
TEST_F(RenderIntake, PageWhoseBandTableDoesNotFitItsHeightIsRefused) {
  struct Case {
    const char* settings;
    WORD height;
    unsigned bands;
    BOOL printed;
  } cases[] = {
      {"[RENDER_DEBUG]\nBandHeight=1\n", 200, 200, TRUE},   // one-line bands
      {"", 200, 200, TRUE},                                 // the same, whatever the setting says
      {"[RENDER_DEBUG]\nBandHeight=1\n", 700, 3, TRUE},     // 256-line bands: no more than 200 bands needed
      {"[RENDER_DEBUG]\nBandHeight=160\n", 700, 5, TRUE},   // 140 to 174 lines fit: the setting's
      {"", 201, 200, FALSE},                                // no height cuts 201 lines into 200 bands
      {"", 700, 2, FALSE},                                  // bands of 350 lines
      {"", 700, 5, FALSE},                                  // 140 to 174 lines fit, none of them known
      {"[RENDER_DEBUG]\nBandHeight=1\n", 1, 0, FALSE},      // no bands at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.settings << c.height << " lines in " << c.bands << " bands");
    std::ofstream(root_.host(rendertest::kSettingsFile), std::ios::trunc) << c.settings;
    winplat::clear_debug_output();
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(MakeJobPacket());
    EXPECT_EQ(d.SendPageWhole(MakePage(1000, c.height, c.bands)), c.printed);
    if (!c.printed) {
      EXPECT_TRUE(DebugHas(winplat::take_debug_output(), "its band table does not agree with its height"));
      EXPECT_TRUE(RingEmpty(d.ring()));
      continue;
    }
    d.End();
    jobstream::Job job;
    std::string error;
    ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].bands.size(), c.bands);
  }
  // A band table of more bands than the job's count.
  DriverSide d;
  ASSERT_TRUE(d.Open());
  d.SendJob(MakeJobPacket());
  std::vector<BYTE> page = MakePage(1000, 700, 3);
  Head(page)->pageInfo.wBandCount = 2;
  EXPECT_FALSE(d.SendPageWhole(page));
  EXPECT_TRUE(DebugHas(winplat::take_debug_output(), "its band table holds more bands than its job"));
  EXPECT_TRUE(RingEmpty(d.ring()));
}

TEST_F(RenderIntake, RingWithoutRoomEndsTheCallInBoundedTime) {
  winplat::VirtualClock clock;
  DriverSide d;
  ASSERT_TRUE(d.Open());
  d.SendJob(MakeJobPacket());
  const std::vector<BYTE> page = MakePage(1000, 300);

  // The slot the job header needs is still marked: only the driver can clear it, so the call
  // gives up after a bounded wait instead of waiting for ever.
  d.ring()->BANDBlockData[0].dwFlag = RING_KIND_BAND;
  const DWORD before = GetTickCount();
  EXPECT_FALSE(d.Send(page.data(), static_cast<DWORD>(page.size())));
  const DWORD waited = GetTickCount() - before;
  EXPECT_GE(waited, 1000u);
  EXPECT_LE(waited, 1100u);
  EXPECT_TRUE(DebugHas(winplat::take_debug_output(), "is still in use"));
  EXPECT_EQ(d.ring()->dwWriteIndex, 0u);
  d.ring()->BANDBlockData[0].dwFlag = 0;
  EXPECT_TRUE(d.SendPageWhole(page));

  // A slot of the next page's range still marked: the page answers 0 at once, gives its number
  // back and goes through once the ring is drained.
  d.ring()->BANDBlockData[6].dwFlag = RING_KIND_BAND;
  const DWORD at = GetTickCount();
  EXPECT_FALSE(d.Send(page.data(), static_cast<DWORD>(page.size())));
  EXPECT_EQ(GetTickCount(), at);
  EXPECT_EQ(d.ring()->dwWriteIndex, 4u);
  d.ring()->BANDBlockData[6].dwFlag = 0;
  EXPECT_TRUE(d.SendPageWhole(page));
  d.End();
  jobstream::Job job;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.pages[1].number, 2u);
}

TEST_F(RenderIntake, FailedPageLeavesNoHoleInTheRing) {
  // Uncoded bands take one allocation each besides their slot, so every allocation of a page can
  // be made to fail in turn; the pages that fail must leave the ring as it was.
  std::ofstream(root_.host(rendertest::kSettingsFile)) << "[RENDER_DEBUG]\nCompressMode=0\n";
  DriverSide d;
  ASSERT_TRUE(d.Open());
  d.SendJob(MakeJobPacket());
  const std::vector<BYTE> page = MakePage(1000, 700, 3);
  ASSERT_TRUE(d.SendPageWhole(page));
  int failed = 0, done = 1;
  for (uint64_t n = 1; n <= 16; ++n) {
    const DWORD writeIndex = d.ring()->dwWriteIndex;
    winplat::fail_nth_allocation(n);
    const BOOL result = d.Send(page.data(), static_cast<DWORD>(page.size()));
    winplat::clear_allocation_failure();
    if (result) {
      ++done;
    } else {
      ++failed;
      EXPECT_EQ(d.ring()->dwWriteIndex, writeIndex) << n;
      EXPECT_EQ(d.ring()->BANDBlockData[writeIndex].dwFlag, 0u) << n;
    }
    d.Drain();
  }
  EXPECT_GT(failed, 3);
  d.End();
  jobstream::Job job;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
  ASSERT_EQ(job.pages.size(), static_cast<size_t>(done));
  for (size_t i = 0; i < job.pages.size(); ++i) EXPECT_EQ(job.pages[i].number, i + 1);
}

}  // namespace
