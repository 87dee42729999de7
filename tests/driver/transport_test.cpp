// The page transport against a stand-in render library: the ring drained to the spooler in ring
// order, the pieces the spooler receives, the bounded resends of pages and of the end packet, the
// job trailer, output format 1, a render library that cannot be bound, and writes to the spooler
// that fail or come up short. Against the installed render library: pieces of a streamed page that
// have the shape of a packet.
#include <windows.h>
#include <winspool.h>
#include <winplat/clock.h>
#include <winplat/debug.h>
#include <winplat/spooler.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <pagerecord/pagerecord.h>

#include <memory>
#include <string>

#include "driver_test_util.h"
#include "transport_test_util.h"

namespace {

const char16_t kFakeDriverFile[] = u"FAKEdrv.dll";
const char16_t kFakeRenderFile[] = u"FAKERDR.DLL";
// The installed driver file, beside which the installed render library lies.
const char16_t kInstalledDriverFile[] = u"RC8800drv.dll";

class TransportTest : public DriverTest {
 protected:
  TransportTest() : DriverTest(true) {}

  void SetUp() override {
    DriverTest::SetUp();
    winplat::clear_write_printer_fault();
  }

  void TearDown() override {
    ClosePrinterAndJob();
    if (fake_) FreeLibrary(fake_);
    winplat::clear_write_printer_fault();
    DriverTest::TearDown();
  }

  void ClosePrinterAndJob() {
    if (pdev_) PM_ResetTransport(pdev_);
    if (printer_) {
      if (jobOpen_) EndDocPrinter(printer_);
      ClosePrinter(printer_);
    }
    printer_ = nullptr;
    jobOpen_ = false;
  }

  // A printer (of its own name) whose driver file is driverFile, with the render library built
  // as `fixture` beside it under renderFile (none when fixture is null); a block on it and an open
  // spooler job. The test holds the stand-in loaded, so that its state can be read.
  void UsePrinter(const char16_t* driverFile = kFakeDriverFile, const char* fixture = FIXTURE_FAKERDR,
                  const char16_t* renderFile = kFakeRenderFile, bool holdRender = true) {
    ClosePrinterAndJob();
    const std::u16string n = u"Printer " + std::u16string(1, static_cast<char16_t>(u'A' + printers_++));
    // A library file is never replaced while it may still be mapped: each one is installed once.
    const std::u16string renderPath = kDriverFolder + std::u16string(renderFile);
    if (fixture && GetFileAttributesW(renderPath.c_str()) == INVALID_FILE_ATTRIBUTES)
      InstallFile(root_, fixture, kDriverFolderOnC + winplat::to_utf8(renderFile));
    ASSERT_TRUE(AddTestPrinter(n.c_str(), (n + u" Driver").c_str(), driverFile));
    std::u16string name = n;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    pdev_ = Enable(MakeRecord().get(), nullptr, nullptr, printer_);
    ASSERT_NE(pdev_, nullptr);
    if (fixture && holdRender) {
      fake_ = LoadLibraryW(renderPath.c_str());
      ASSERT_NE(fake_, nullptr);
      auto control = reinterpret_cast<PFN_FAKERENDER_CONTROL>(GetProcAddress(fake_, "FakeRender_Control"));
      ASSERT_NE(control, nullptr);
      ctl_ = control();
      std::memset(ctl_, 0, sizeof *ctl_);
      ctl_->dwSlotsPerPage = 2;
      ctl_->dwSlotBytes = 16;
      ctl_->dwEndSlots = 1;
    }
    StartJob();
  }

  void StartJob() {
    std::u16string doc = u"transport", raw = u"RAW";
    DOC_INFO_1W di{doc.data(), nullptr, raw.data()};
    ASSERT_NE(StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
    jobOpen_ = true;
    pdev_->job.dwDrvFlags = 0;
  }

  // Ends the spooler job; what the printer received.
  std::string EndJob() {
    EXPECT_TRUE(EndDocPrinter(printer_));
    jobOpen_ = false;
    return LastReceivedJob();
  }

  // One physical page of the document, as the recorder hands it over.
  int Send(const TestPage& page) {
    ++pdev_->job.wPhysPageCount;
    return PM_SendPage(pdev_, printer_, &jobRecord_, page.view());
  }
  int Close() { return PM_CloseJob(pdev_, nullptr, printer_); }

  bool Aborted() const { return (pdev_->job.dwDrvFlags & DRVF_JOB_ABORTED) != 0; }

  PDEV* pdev_ = nullptr;
  HANDLE printer_ = nullptr;
  bool jobOpen_ = false;
  int printers_ = 0;
  HMODULE fake_ = nullptr;
  FakeRenderControl* ctl_ = nullptr;
  JobInfoBlock jobRecord_ = MakeJobRecord();
};

// Pages are streamed (the recorder's buffer parts and chunks, in record order) and the slots they
// fill go to the spooler strictly in ring order, on past slot 599 to slot 0; the job ends with
// the end packet's slot and the trailer.
TEST_F(TransportTest, SlotsReachTheSpoolerInRingOrderAcrossTheWrap) {
  UsePrinter();
  ctl_->dwSlotsPerPage = 250;
  ctl_->dwSlotBytes = 10;
  TestPage page(MakePageRecord(), 100, 700);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Send(page), 1) << "page " << i + 1;
  EXPECT_EQ(pdev_->job.render.RingReadIndex, 150u);
  EXPECT_EQ(std::string(ctl_->szPrefix), "FAKE");
  EXPECT_EQ(ctl_->dwJobPackets, 1u);
  EXPECT_EQ(ctl_->dwWholePages, 0u);
  EXPECT_EQ(ctl_->dwPagesTaken, 3u);
  // The pieces add up to the record, its header describing the streams as they were sent.
  ASSERT_EQ(ctl_->cbLastPage, page.record().size());
  EXPECT_EQ(std::memcmp(ctl_->abLastPage, page.record().data(), page.record().size()), 0);

  EXPECT_EQ(Close(), 1);
  EXPECT_EQ(ctl_->dwCloses, 1u);
  EXPECT_EQ(pdev_->job.render.hRender, nullptr);
  EXPECT_EQ(pdev_->job.wPhysPageCount, 0);
  EXPECT_EQ(EndJob(), FakeSlots(0, 751, 10) + kJobTrailer);
}

// A page recorded through the document hooks goes out from where the recorder holds it: each
// stream's buffer, then its chunks in chain order.
TEST_F(TransportTest, RecordedPageGoesOutFromBuffersAndChunks) {
  UsePrinter();
  SURFOBJ so = Surface(pdev_);
  WCHAR doc[] = u"recorded";
  ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
  ASSERT_TRUE(DrvStartPage(&so));
  std::vector<BYTE> image(4 * 120);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i * 13 + 1);
  const BYTE head[5] = {1, 2, 3, 4, 5};
  const DWORD atHead = DLCMF_PutBitBltData(pdev_, 0, head, sizeof head);
  // Rows always make a chunk of their own; every append after it goes to the chain as well.
  const DWORD atRows = DLCMF_PutBitBltRows(pdev_, 0, image.data(), 4 * 100, 4, 120, 100);
  const DWORD atTail = DLCMF_PutBitBltData(pdev_, 0, image.data(), 7);
  ASSERT_NE(atHead, 0u);
  ASSERT_EQ(atRows, atHead + sizeof head);
  ASSERT_EQ(atTail, atRows + 400);
  ASSERT_TRUE(DrvSendPage(&so));

  pagerecord::Page page;
  std::string error;
  ASSERT_TRUE(pagerecord::ParsePage(ctl_->abLastPage, ctl_->cbLastPage, &page, &error)) << error;
  ASSERT_EQ(page.stream_size(META_STREAM_BITBLT), atTail + 7);
  const BYTE* bitblt = page.stream(META_STREAM_BITBLT);
  EXPECT_EQ(std::memcmp(bitblt + atHead, head, sizeof head), 0);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(std::memcmp(bitblt + atRows + row * 100, image.data() + row * 120, 100), 0) << "row " << row;
  EXPECT_EQ(std::memcmp(bitblt + atTail, image.data(), 7), 0);

  ASSERT_TRUE(DrvEndDoc(&so, 0));
  EXPECT_TRUE(EndsWith(EndJob(), kJobTrailer));
}

// A slot that is still marked as written when the drain comes round to it again has not been
// freed by the library: it is old data and is not written a second time. A library whose ring
// stays full refuses the page until the resends run out.
TEST_F(TransportTest, WrittenSlotIsNeverWrittenAgain) {
  UsePrinter();
  ctl_->dwSlotsPerPage = 1;
  ctl_->dwSlotBytes = 3;
  ctl_->bKeepWritten = TRUE;
  TestPage page(MakePageRecord(300));
  for (int i = 0; i < RING_SLOT_COUNT; ++i) ASSERT_EQ(Send(page), 1) << "page " << i + 1;
  EXPECT_EQ(Send(page), 0);
  EXPECT_EQ(ctl_->dwRingFull, static_cast<DWORD>(PAGE_RESEND_LIMIT + 1));
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(EndJob(), FakeSlots(0, RING_SLOT_COUNT, 3));
}

// The spooler receives each slot in pieces of 4,096 bytes and one shorter piece for the rest; a
// slot of whole pieces ends without an empty write, and an empty slot writes nothing.
TEST_F(TransportTest, SlotsGoOutInWholePiecesWithoutAnEmptyWrite) {
  UsePrinter();
  ctl_->dwSlotsPerPage = 1;
  const struct {
    DWORD bytes;
    DWORD writes;
  } cases[] = {{0, 0}, {1, 1}, {4095, 1}, {4096, 1}, {8192, 2}, {8193, 3}};
  TestPage page(MakePageRecord());
  std::string expected;
  DWORD slot = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    ctl_->dwSlotBytes = c.bytes;
    winplat::clear_write_printer_fault();
    ASSERT_EQ(Send(page), 1);
    EXPECT_EQ(winplat::write_printer_calls(), c.writes);
    expected += FakeSlots(slot++, 1, c.bytes);
  }
  ctl_->dwEndSlots = 0;
  EXPECT_EQ(Close(), 1);
  EXPECT_EQ(EndJob(), expected + kJobTrailer);
}

// A page the library answers with 0 is drained and sent again: a poster page as one block (the
// library renders a tile per call), any other page streamed again from its first piece. After
// 17 resends the job fails: the page is lost, the library is released at once, later pages are
// dropped, and the job end writes no trailer.
TEST_F(TransportTest, RefusedPageIsSentAgainAtMostSeventeenTimes) {
  UsePrinter();
  const struct {
    const char* name;
    WORD poster;
    DWORD refusals;
    BOOL fillWhenRefusing;
    DWORD sends;
    bool delivered;
  } cases[] = {
      {"a streamed page taken at once", POSTERCODE_NONE, 0, FALSE, 1, true},
      {"a streamed page whose last piece is refused 17 times", POSTERCODE_NONE, 17, FALSE, 18, true},
      {"a streamed page refused 18 times", POSTERCODE_NONE, 18, FALSE, 18, false},
      {"a poster of four tiles", POSTERCODE_4, 3, TRUE, 4, true},
      {"a poster page refused 17 times", POSTERCODE_16, 17, TRUE, 18, true},
      {"a poster page refused 18 times", POSTERCODE_16, 18, TRUE, 18, false},
  };
  TestPage page(MakePageRecord(), 500, 300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!jobOpen_) StartJob();
    pdev_->enviro.ps.PosterCode = c.poster;
    const FakeRenderControl before = *ctl_;
    ctl_->dwRefusePages = c.refusals;
    ctl_->bFillWhenRefusing = c.fillWhenRefusing;
    const int result = Send(page);
    const DWORD sends = (ctl_->dwPagesTaken + ctl_->dwPagesRefused) - (before.dwPagesTaken + before.dwPagesRefused);
    EXPECT_EQ(sends, c.sends);
    EXPECT_EQ(ctl_->dwWholePages - before.dwWholePages, c.poster ? c.sends : 0u);
    // What the refused sends produced was written before each resend, in order.
    const DWORD slots = (c.fillWhenRefusing ? c.sends : (c.delivered ? 1 : 0)) * ctl_->dwSlotsPerPage;
    EXPECT_EQ(ctl_->dwSlotsFilled - before.dwSlotsFilled, slots);
    std::string expected = FakeSlots(before.dwSlotsFilled, slots, ctl_->dwSlotBytes);
    if (c.delivered) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(PM_JobError(pdev_), 0u);
      EXPECT_EQ(Close(), 1);
      expected += FakeSlots(before.dwSlotsFilled + slots, 1, ctl_->dwSlotBytes) + kJobTrailer;
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(PM_JobError(pdev_), static_cast<DWORD>(ERROR_GEN_FAILURE));
      EXPECT_TRUE(Aborted());
      EXPECT_EQ(ctl_->dwCloses, before.dwCloses + 1);
      EXPECT_EQ(pdev_->job.render.hRender, nullptr);
      const DWORD pieces = ctl_->dwPieces;
      EXPECT_EQ(Send(page), 0);
      EXPECT_EQ(ctl_->dwPieces, pieces);
      EXPECT_EQ(Close(), 0);
      EXPECT_EQ(PM_ClosedJobError(pdev_), static_cast<DWORD>(ERROR_GEN_FAILURE));
      EXPECT_EQ(ctl_->dwEndPackets, before.dwEndPackets);
    }
    EXPECT_EQ(EndJob(), expected);
  }
}

// The recorder's pieces are whatever the drawing made them, so a piece of a streamed page may have
// the shape of the job packet (3,482 bytes beginning "GDIC") or of the end packet (the four bytes
// "GDIJ"), which the render library cannot tell from those packets. Such a page still reaches the
// installed render library whole and prints as the same page sent with each stream in one piece.
TEST_F(TransportTest, StreamedPiecesShapedLikePacketsPrintAsThePage) {
  winplat::VirtualClock clock;  // the job header carries the time
  pagerecord::PageBuilder b = pagerecord::MakeA4Builder(2, 1000, 300, 1);
  b.AddRectangle(0, 0, 51, 100, 400);
  // Font bytes that no command reads, with the packets' tags where the pieces below begin.
  std::vector<BYTE> font(8000, 0x5A);
  std::memcpy(font.data(), "GDIJ", 4);
  std::memcpy(font.data() + 4000, "GDIC", 4);
  const DWORD fontAt = b.AddFontData(font.data(), font.size());
  const std::vector<BYTE> record = b.Build();

  // Prints the record as one page, each stream's first bufferBytes in its buffer and the rest in
  // chunks of chunkBytes; the job the printer received.
  const auto print = [&](DWORD bufferBytes, DWORD chunkBytes) {
    UsePrinter(kInstalledDriverFile, nullptr);
    DLCMF_FillJobInfo(&jobRecord_, pdev_);
    TestPage page(record, bufferBytes, chunkBytes);
    // The font stream's first chunk is the piece a case is about.
    const MetaStreamView& fontStream = page.view()->streams[META_STREAM_FONT];
    const BYTE* first = nullptr;
    DWORD cbFirst = 0;
    if (fontStream.pFirstChunk) page.view()->pfnNextChunk(fontStream.pFirstChunk, &first, &cbFirst);
    EXPECT_EQ(HasJobOrEndPacketShape(first, cbFirst), chunkBytes > 1);
    EXPECT_EQ(Send(page), 1);
    EXPECT_EQ(PM_JobError(pdev_), 0u);
    EXPECT_EQ(Close(), 1);
    return EndJob();
  };
  const std::string whole = print(0xFFFFFFFF, 1);
  jobstream::Job job;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(reinterpret_cast<const jobstream::u8*>(whole.data()), whole.size(), &job, &error))
      << error;
  ASSERT_EQ(job.pages.size(), 1u);

  const struct {
    const char* name;
    DWORD bufferBytes, chunkBytes;
  } cases[] = {
      {"a piece of the end packet's four bytes", fontAt, META_END_PACKET_SIZE},
      {"a piece of the job packet's size that begins with its tag", fontAt + 4000, JOB_INFO_PACKET_SIZE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(print(c.bufferBytes, c.chunkBytes), whole);
  }
}

// The end packet is answered 0 while the library still has pages to produce: it is drained and
// sent again, at most copies x pages x 10 + 1 times; beyond that the job fails without a trailer.
TEST_F(TransportTest, RefusedEndOfJobIsSentAgainWithinItsBound) {
  UsePrinter();
  ctl_->dwSlotsPerPage = 1;
  const struct {
    short copies;
    int pages;
    DWORD refusals;
    bool delivered;
  } cases[] = {{1, 1, 11, true}, {1, 1, 12, false}, {2, 3, 61, true}, {2, 3, 62, false}};
  TestPage page(MakePageRecord());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.copies << " copies of " << c.pages << " pages, " << c.refusals << " refusals");
    if (!jobOpen_) StartJob();
    pdev_->enviro.dmPublic.dmCopies = c.copies;
    const DWORD first = ctl_->dwSlotsFilled;
    for (int i = 0; i < c.pages; ++i) ASSERT_EQ(Send(page), 1);
    const DWORD ends = ctl_->dwEndPackets;
    ctl_->dwRefuseEnds = c.refusals;
    EXPECT_EQ(Close(), c.delivered ? 1 : 0);
    EXPECT_EQ(ctl_->dwEndPackets - ends, c.delivered ? c.refusals + 1 : c.refusals);
    EXPECT_EQ(pdev_->job.render.hRender, nullptr);
    const std::string job = EndJob();
    if (c.delivered) {
      EXPECT_EQ(job, FakeSlots(first, c.pages + 1, ctl_->dwSlotBytes) + kJobTrailer);
    } else {
      EXPECT_EQ(job, FakeSlots(first, c.pages, ctl_->dwSlotBytes));
      EXPECT_EQ(PM_ClosedJobError(pdev_), static_cast<DWORD>(ERROR_GEN_FAILURE));
    }
  }
}

// Output format 1: the job packet, then each page record as it is, then the end packet; the
// render library is not loaded and no trailer follows.
TEST_F(TransportTest, OutputFormatOneWritesTheRecordsThemselves) {
  UsePrinter();
  pdev_->enviro.ps.wPrnFileFormat = 1;
  pdev_->enviro.ps.wDocStyle = DOCSTYLE_DUPLEX_LONG;
  pdev_->enviro.dmPublic.dmDuplex = DMDUP_VERTICAL;
  TestPage first(MakePageRecord(2000), 300, 512);
  TestPage second(MakePageRecord(700));
  ASSERT_EQ(Send(first), 1);
  ASSERT_EQ(Send(second), 1);
  EXPECT_EQ(Close(), 1);
  EXPECT_EQ(ctl_->dwOpens, 0u);

  JobInfoPacket packet{};
  packet.dwMagic = META_JOB_MAGIC_NUMBER;
  packet.dwSize = JOB_INFO_PACKET_SIZE;
  packet.block = jobRecord_;
  packet.block.wDocStyle = static_cast<WORD>(jobRecord_.wDocStyle | JOB_DOC_STYLE_PACKET_BITS);
  packet.block.lDuplex = DMDUP_VERTICAL;
  const std::string expected = std::string(reinterpret_cast<const char*>(&packet), sizeof packet) + first.bytes() +
                               second.bytes() + "GDIJ";
  EXPECT_EQ(EndJob(), expected);
}

// A render library that cannot be bound (or opens no job) loses the first page and every later
// one, each with a trace; the job end writes nothing and reports the failure. Nothing stays bound
// and the document itself goes on (its drawing is not stopped).
TEST_F(TransportTest, RenderThatCannotBeBoundFailsTheJobPageByPage) {
  const std::u16string longPrefix(64, u'P');
  const std::u16string longDriver = longPrefix + u"drv.dll", longRender = longPrefix + u"RDR.DLL";
  const struct {
    const char* name;
    const char16_t* driverFile;
    const char* fixture;
    const char16_t* renderFile;
    bool bindFails;
    bool incomplete;   // the library lacks an entry point (the test does not hold it)
    bool openFails;
  } cases[] = {
      {"no render library beside the driver", u"NONEdrv.dll", nullptr, u"NONERDR.DLL", true, false, false},
      {"a library without Sorter_FreeMemBlock", u"PARTdrv.dll", FIXTURE_FAKERDR_INCOMPLETE, u"PARTRDR.DLL", true, true,
       false},
      {"a driver file without the tail drv.dll", u"FAKE.dll", FIXTURE_FAKERDR, kFakeRenderFile, true, false, false},
      {"a driver prefix longer than 63 characters", longDriver.c_str(), FIXTURE_FAKERDR, longRender.c_str(), false,
       false, false},
      {"Sorter_OpenJob opens no job", u"OPENdrv.dll", FIXTURE_FAKERDR, u"OPENRDR.DLL", false, false, true},
  };
  TestPage page(MakePageRecord());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UsePrinter(c.driverFile, c.fixture, c.renderFile, !c.incomplete);
    if (c.openFails) ctl_->bOpenFails = TRUE;
    TakeLines();
    EXPECT_EQ(Send(page), 0);
    const std::vector<std::string> lines = TakeLines();
    EXPECT_EQ(CountLines(lines, "LoadKTSORTERLibrary : leave with false\n"), c.bindFails ? 1 : 0);
    if (c.incomplete) {
      EXPECT_EQ(CountLines(lines, "fakerdr detach"), 1);  // unloaded again
    }
    EXPECT_NE(PM_JobError(pdev_), 0u);
    EXPECT_FALSE(Aborted());
    const RenderBinding& rb = pdev_->job.render;
    EXPECT_EQ(rb.hRender, nullptr);
    EXPECT_EQ(rb.pfnOpenJob, nullptr);
    EXPECT_EQ(rb.pfnFreeMemBlock, nullptr);
    EXPECT_EQ(rb.hJob, nullptr);
    EXPECT_EQ(rb.pRing, nullptr);

    EXPECT_EQ(Send(page), 0);
    EXPECT_EQ(CountLines(TakeLines(), "Drv: PM_AddAPage: the job has failed, page 2 is dropped\n"), 1);
    EXPECT_EQ(Close(), 0);
    EXPECT_NE(PM_ClosedJobError(pdev_), 0u);
    EXPECT_EQ(EndJob(), "");
    if (fake_) {
      FreeLibrary(fake_);
      fake_ = nullptr;
      ctl_ = nullptr;
    }
  }
}

// A failed binding belongs to its job: the next job binds again at its first page.
TEST_F(TransportTest, NextJobBindsAgain) {
  UsePrinter(kFakeDriverFile, nullptr);
  TestPage page(MakePageRecord());
  EXPECT_EQ(Send(page), 0);
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(EndJob(), "");

  InstallFile(root_, FIXTURE_FAKERDR, kDriverFolderOnC + std::string("FAKERDR.DLL"));
  StartJob();
  ctl_ = nullptr;
  EXPECT_EQ(Send(page), 1);
  EXPECT_EQ(Close(), 1);
  EXPECT_EQ(PM_ClosedJobError(pdev_), 0u);
  EXPECT_TRUE(EndsWith(EndJob(), kJobTrailer));
}

// A write to the spooler that fails or takes fewer bytes than it was given aborts the job: the
// render library is closed at once, the page is reported lost, later pages are dropped and the
// job end writes nothing more.
TEST_F(TransportTest, FailedOrShortWriteAbortsTheJob) {
  const struct {
    const char* name;
    WORD format;
    DWORD slotBytes;
    winplat::WritePrinterFault fault;
    DWORD error;
    DWORD bytesWritten;
  } cases[] = {
      {"a short write of a slot", 2, 100, {1, 60, 0, false}, ERROR_WRITE_FAULT, 60},
      {"a short first piece of a long slot", 2, 5000, {1, 4095, 0, false}, ERROR_WRITE_FAULT, 4095},
      {"a short last piece of a long slot", 2, 5000, {2, 3, 0, false}, ERROR_WRITE_FAULT, 4096 + 3},
      {"a failed write of the second slot", 2, 100, {2, 0, ERROR_NOT_READY, false}, ERROR_NOT_READY, 100},
      {"a failed write in output format 1", 1, 100, {2, 10, ERROR_NOT_READY, false}, ERROR_NOT_READY,
       JOB_INFO_PACKET_SIZE + 10},
  };
  TestPage page(MakePageRecord());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UsePrinter();
    pdev_->enviro.ps.wPrnFileFormat = c.format;
    ctl_->dwSlotBytes = c.slotBytes;
    winplat::set_write_printer_fault(c.fault);
    EXPECT_EQ(Send(page), 0);
    EXPECT_EQ(PM_JobError(pdev_), c.error);
    EXPECT_TRUE(Aborted());
    EXPECT_EQ(pdev_->job.render.hRender, nullptr);
    if (c.format == 2) {
      EXPECT_EQ(ctl_->dwCloses, 1u);
    }
    winplat::clear_write_printer_fault();
    EXPECT_EQ(Send(page), 0);
    EXPECT_EQ(Close(), 0);
    EXPECT_EQ(PM_ClosedJobError(pdev_), c.error);
    EXPECT_EQ(winplat::write_printer_calls(), 0u);
    EXPECT_EQ(EndJob().size(), c.bytesWritten);
    FreeLibrary(fake_);
    fake_ = nullptr;
  }
}

// The trailer is the job's last word: when writing it fails, the job end reports the failure.
TEST_F(TransportTest, FailedTrailerWriteFailsTheJobEnd) {
  UsePrinter();
  ctl_->dwSlotsPerPage = 1;
  TestPage page(MakePageRecord());
  ASSERT_EQ(Send(page), 1);
  // The end packet's slot is the next write, the trailer's first piece the one after it.
  winplat::set_write_printer_fault({2, 0, ERROR_NOT_READY, false});
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(PM_ClosedJobError(pdev_), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_EQ(ctl_->dwCloses, 1u);
  EXPECT_EQ(EndJob(), FakeSlots(0, 2, ctl_->dwSlotBytes));
}

// Spooler writes: mode 1 in pieces, mode 2 as one call; both report a short write as a failure.
TEST_F(TransportTest, SpoolWritesReportShortWrites) {
  UsePrinter();
  const std::string bytes(9000, 'x');
  const BYTE* p = reinterpret_cast<const BYTE*>(bytes.data());
  winplat::clear_write_printer_fault();
  EXPECT_EQ(PSP_WriteSpool(printer_, p, 9000, 1), 1);
  EXPECT_EQ(winplat::write_printer_calls(), 3u);
  winplat::clear_write_printer_fault();
  EXPECT_EQ(PSP_WriteSpool(printer_, p, 9000, 2), 1);
  EXPECT_EQ(winplat::write_printer_calls(), 1u);
  winplat::clear_write_printer_fault();
  EXPECT_EQ(PSP_WriteSpool(printer_, p, 9000, 3), 1);  // no such mode: nothing is written
  EXPECT_EQ(winplat::write_printer_calls(), 0u);
  for (int mode : {1, 2}) {
    winplat::set_write_printer_fault({1, 100, 0, false});
    SetLastError(0);
    EXPECT_EQ(PSP_WriteSpool(printer_, p, 9000, mode), 0) << mode;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  }
  winplat::clear_write_printer_fault();
  EXPECT_EQ(EndJob().size(), 9000u + 9000u + 100u + 100u);
}

// The render library's path and the driver prefix from the driver's own path.
TEST(RenderBinding, PathAndPrefixFromTheDriverPath) {
  // 259 and 260 characters: the longest path that fits the buffer with its terminator, and one more.
  const std::u16string deep = u"C:\\" + std::u16string(MAX_PATH - 13, u'd') + u"\\xdrv.dll";
  const std::u16string deeper = u"C:\\" + std::u16string(MAX_PATH - 12, u'd') + u"\\xdrv.dll";
  const struct {
    std::u16string driver;
    bool ok;
    std::u16string render;
    std::u16string prefix;
  } cases[] = {
      {u"C:\\Drivers\\abcDRV.DLL", true, u"C:\\Drivers\\abcRDR.DLL", u"abc"},
      {u"C:\\Drivers\\abcdrv.dll", true, u"C:\\Drivers\\abcRDR.DLL", u"abc"},
      {u"C:\\Drivers\\AbCDrv.Dll", true, u"C:\\Drivers\\AbCRDR.DLL", u"AbC"},
      {u"C:\\drv.dll\\xdrv.dll", true, u"C:\\drv.dll\\xRDR.DLL", u"x"},
      {deep, true, deep.substr(0, deep.size() - 7) + u"RDR.DLL", u"x"},
      {deeper, false, u"", u""},
      {u"C:\\Drivers\\abc.dll", false, u"", u""},            // no tail
      {u"C:\\Drivers\\abcdrv.dll.old", false, u"", u""},     // the tail is not at the end
      {u"abcdrv.dll", false, u"", u""},                      // no folder
      {u"drv.dll", false, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.driver));
    WCHAR render[MAX_PATH] = u"junk";
    WCHAR prefix[MAX_PATH] = u"junk";
    EXPECT_EQ(RenderPathFromDriverPath(c.driver.c_str(), render, MAX_PATH, prefix, MAX_PATH), c.ok ? TRUE : FALSE);
    EXPECT_EQ(std::u16string(render), c.render);
    EXPECT_EQ(std::u16string(prefix), c.prefix);
  }
  // Buffers too small for the results.
  WCHAR small[4];
  WCHAR prefix[MAX_PATH];
  EXPECT_FALSE(RenderPathFromDriverPath(u"C:\\abcdrv.dll", small, 4, prefix, MAX_PATH));
  WCHAR render[MAX_PATH];
  EXPECT_FALSE(RenderPathFromDriverPath(u"C:\\abcdrv.dll", render, MAX_PATH, small, 3));
}

}  // namespace

// A block disabled in the middle of a job (no document end) closes the render job it bound and
// frees the ring, rather than leaving render open for the life of the process.
TEST_F(TransportTest, DisablingTheBlockMidJobClosesRender) {
  UsePrinter();
  TestPage page(MakePageRecord());
  ASSERT_EQ(Send(page), 1);
  ASSERT_EQ(ctl_->dwOpens, 1u);
  ASSERT_EQ(ctl_->dwCloses, 0u);
  Disable(pdev_);
  pdev_ = nullptr;
  EXPECT_EQ(ctl_->dwCloses, 1u);
}
