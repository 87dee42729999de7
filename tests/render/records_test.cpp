// The page and band descriptors, their byte order, and the band position rules, through the
// library's internals on a job context of its own.
#include <job/sorterdc.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Built up from single bytes, so neither alignment nor the host's byte order matters: 0x12
// followed by 0x34 reads as 0x1234.
WORD Be16(const void* p) {
  const BYTE* b = static_cast<const BYTE*>(p);
  return static_cast<WORD>((b[0] << 8) | b[1]);
}
DWORD Be32(const void* p) {
  const BYTE* b = static_cast<const BYTE*>(p);
  // The first byte is widened before the shift because a plain BYTE promotes to int, where a value
  // of 0x80 or more shifted by 24 would not fit.
  return (static_cast<DWORD>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

// A job context as Sorter_OpenJob makes it, with a page of the given geometry loaded.
class JobContext : public ::testing::Test {
 protected:
  void SetUp() override {
    // GPTR gives fixed, zeroed memory, so the result can be used as a pointer without GlobalLock
    // and the ring starts with its flags and indexes at zero.
    ring_ = static_cast<ShareMemBlk*>(GlobalAlloc(GPTR, sizeof(ShareMemBlk)));
    job_ = SorterOpenJob(ring_, "RC8800");
    ASSERT_NE(job_, nullptr);
    dc_ = LockJob(job_);
    ASSERT_NE(dc_, nullptr);
  }
  // Undoes SetUp in reverse: the lock goes before the job is closed, and the ring is freed last
  // because the job was opened on it.
  void TearDown() override {
    UnlockJob(job_);
    SorterCloseJob(job_);
    GlobalFree(ring_);
  }
  // Writes the geometry straight into the context, with no page record to parse. The band count
  // rounds up, so 700 lines in bands of 256 make (700 + 255) / 256 = 3 bands.
  void Page(WORD width, WORD height, WORD depth, WORD bandHeight = 256) {
    dc_->PageInfo.wPageWidth = width;
    dc_->PageInfo.wPageHeight = height;
    dc_->PageInfo.wDepthCode = depth;
    dc_->wBandWidth = width;
    dc_->wBandHeight = bandHeight;
    dc_->wBandsInPage = static_cast<WORD>((height + bandHeight - 1) / bandHeight);
  }
  winplat::FreshRoot root_;
  ShareMemBlk* ring_ = nullptr;
  HGLOBAL job_ = nullptr;
  SorterDC* dc_ = nullptr;
};

TEST(KZRecords, ChecksumMakesEveryRecordAddUpToZero) {
  // The bytes before the last add up to 0x0B + 0x06 + 0x1D = 0x2E, and 0x100 - 0x2E = 0xD2. The
  // checksum is both returned and stored through the second pointer.
  BYTE pageEnd[6] = {0x0B, 0x06, 0x1D, 0x00, 0x00, 0x00};
  EXPECT_EQ(KZChecksum(pageEnd, pageEnd + 5), 0xD2);
  EXPECT_EQ(pageEnd[5], 0xD2);
  BYTE close[4] = {0x0B, 0x04, 0x18, 0x00};
  EXPECT_EQ(KZChecksum(close, close + 3), 0xD9);
  EXPECT_EQ(KZChecksum(nullptr, close), 0);
}

TEST(KZRecords, PjlTextKeepsItsLine) {
  // The characters beyond Latin-1 are chosen for their bytes: 0x22 is a quote, 0x0D a carriage
  // return and 0x0A a line feed, so cutting them down to bytes could bring back what was removed.
  // The literal is split after \x1b because the e would otherwise be read as another hex digit.
  WCHAR text[] = u"a\"b\rc\nd\x1b" u"e\u2222\u0d41\u410a\u00e9";
  // The length leaves out the terminating zero, which the comparison below needs to find the end
  // of the string.
  PjlSafeText(text, ARRAYSIZE(text) - 1);
  EXPECT_EQ(std::u16string(text), u"a'b c d e???\u00e9");
}

TEST(KZRecords, SwapTurnsExactlyTheMultiByteFields) {
  GDIPAGEHEAD page{};
  memcpy(page.tag, "GDIP", 4);
  page.dwSize = 64;
  page.bPaperCode = 0x12;
  page.wLineLength = 0x1234;
  page.awLeftMargin[3] = 0xABCD;
  page.bPageFlags = 0x25;
  page.wPageNumber = 7;
  page.wBandCount = 28;
  page.dwPaperHeightUm = 0x01020304;
  // The original stays untouched, so that the second turn can be compared with it.
  GDIPAGEHEAD turned = page;
  EXPECT_EQ(SwapHeaderFields(&turned, SWAP_PAGE_HEAD), 1);
  const BYTE* b = reinterpret_cast<const BYTE*>(&turned);
  EXPECT_EQ(memcmp(b, "GDIP", 4), 0);
  EXPECT_EQ(Be32(b + 4), 64u);
  EXPECT_EQ(b[8], 0x12);
  EXPECT_EQ(Be16(b + 12), 0x1234);
  EXPECT_EQ(Be16(b + 30), 0xABCD);
  EXPECT_EQ(b[33], 0x25);
  EXPECT_EQ(Be16(b + 34), 7);
  EXPECT_EQ(Be16(b + 54), 28);
  EXPECT_EQ(Be32(b + 60), 0x01020304u);
  // Turning is its own inverse: a second pass must restore every byte, including the single-byte
  // fields that neither pass may move.
  SwapHeaderFields(&turned, SWAP_PAGE_HEAD);
  EXPECT_EQ(memcmp(&turned, &page, sizeof page), 0);

  GDIBANDHEAD band{};
  band.dwPosition = 2;
  band.dwBytesC = 0x10203;
  band.wLines = 100;
  band.bPageBlank = 1;
  EXPECT_EQ(SwapHeaderFields(&band, SWAP_BAND_HEAD), 1);
  const BYTE* c = reinterpret_cast<const BYTE*>(&band);
  EXPECT_EQ(Be32(c + 4), 2u);
  EXPECT_EQ(Be32(c + 20), 0x10203u);
  EXPECT_EQ(Be16(c + 26), 100);
  EXPECT_EQ(c[30], 1);
  // A selector of 4 and a null header are both refused with 0, where a completed turn returns 1.
  EXPECT_EQ(SwapHeaderFields(&band, 4), 0);
  EXPECT_EQ(SwapHeaderFields(nullptr, SWAP_BAND_HEAD), 0);
}

TEST_F(JobContext, BandDescriptorsSplitMultiBitBands) {
  struct Case {
    WORD depth, height, band;
    // How many descriptors the band needs. When it is below four, the one after them must stay
    // unwritten.
    DWORD descriptors;
    WORD lines[4];
  } cases[] = {
      {1, 700, 0, 2, {128, 128}},      // 2 bits a dot: sub-bands of 128 lines
      {1, 356, 1, 1, {100}},           // the last band of 100 lines
      {4, 700, 1, 4, {64, 64, 64, 64}},
      {4, 600, 2, 2, {64, 24}},        // 88 lines: a whole sub-band and the rest
      {2, 700, 2, 1, {188}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " band " << c.band);
    Page(1024, c.height, c.depth);
    dc_->wCurBandNo = c.band;
    // The fill makes an unwritten descriptor recognisable: its tag still starts with 0xAA after
    // the call.
    for (auto* d : dc_->lpBandHead) memset(d, 0xAA, sizeof *d);
    // The byte counts go in the order C, M, Y, K. Four different values show up any planes that
    // were exchanged.
    SendBandHeader(dc_, 11, 22, 33, 44);
    const GDIBANDHEAD& first = *dc_->lpBandHead[0];
    EXPECT_EQ(memcmp(first.tag, "GDIB", 4), 0);
    EXPECT_EQ(Be32(&first.dwBytesK), 44u);
    EXPECT_EQ(Be32(&first.dwBytesY), 33u);
    EXPECT_EQ(Be32(&first.dwBytesM), 22u);
    EXPECT_EQ(Be32(&first.dwBytesC), 11u);
    EXPECT_EQ(Be16(&first.wWidth), 1024);
    EXPECT_EQ(Be16(&first.wLines), c.lines[0]);
    // Only the first descriptor is read as big-endian. The further ones are compared directly, so
    // their line counts are still in the host's order.
    for (DWORD i = 1; i < c.descriptors; ++i) EXPECT_EQ(dc_->lpBandHead[i]->wLines, c.lines[i]) << i;
    if (c.descriptors < 4) {
      EXPECT_EQ(dc_->lpBandHead[c.descriptors]->tag[0], static_cast<CHAR>(0xAA));
    }
    // The band record carries the first descriptor's width and lines as plain numbers.
    BYTE record[KZ_BAND_LEN];
    initKZBandHeader(dc_, record);
    EXPECT_EQ(RecordLoadU32(record + KZB_WIDTH), 1024u);
    EXPECT_EQ(RecordLoadU32(record + KZB_LINES), c.lines[0]);
    EXPECT_EQ(RecordLoadU32(record + KZB_START_LINE), c.band * 256u);
  }
}

TEST_F(JobContext, EmptyPlaneRecordSaysWhatFollows) {
  Page(1024, 300, 2);
  for (DWORD mode : {2u, 1u, 0u}) {
    SCOPED_TRACE(testing::Message() << "CompressMode " << mode);
    dc_->cfg.dwCompressMode = mode;
    dc_->wCurBandNo = 0;
    SendBandHeader(dc_, 0, 0, 0, 0);
    dc_->dwHeaderChk = RING_KIND_BAND;
    dc_->dwAllocSize = KZ_BAND_LEN + 2;
    // Each mode uses slot 0 again, so its flag and the write index are put back before the next
    // record is planned.
    ring_->BANDBlockData[0].dwFlag = 0;
    ring_->dwWriteIndex = 0;
    dc_->dwStartPosition = 599;  // band 0 goes to slot 0
    ASSERT_TRUE(PlanPageSlots(dc_));
    // Set again after planning, so that the allocation starts from 599 whatever value
    // PlanPageSlots left behind.
    dc_->dwStartPosition = 599;
    ASSERT_TRUE(AllocateShareMEM(dc_));
    ASSERT_TRUE(sendKZBandHeader(dc_, KZ_PLANE_K, 0));
    ASSERT_TRUE(FillShareMemBlock(dc_));
    const BandSlot& slot = ring_->BANDBlockData[0];
    // With JBIG the record says 2 and the empty JBIG form follows; otherwise it says 0.
    const DWORD count = mode == 2 ? 2 : 0;
    ASSERT_EQ(slot.dwSize, KZ_BAND_LEN + count);
    EXPECT_EQ(RecordLoadU32(slot.pData + KZB_BYTES), count);
    EXPECT_EQ(RecordLoadU32(slot.pData + KZB_BYTES2), count);
    if (mode == 2) {
      EXPECT_EQ(slot.pData[KZ_BAND_LEN], 0xFF);
      EXPECT_EQ(slot.pData[KZ_BAND_LEN + 1], 0x02);
    }
    BYTE sum = 0;
    // The record's own bytes add up to zero modulo 256. The two JBIG bytes after it are not part
    // of the sum.
    for (DWORD i = 0; i < KZ_BAND_LEN; ++i) sum = static_cast<BYTE>(sum + slot.pData[i]);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(slot.dwFlag, static_cast<DWORD>(RING_KIND_BAND));
  }
}

TEST_F(JobContext, BandPositionsFollowTheOrderOfArrival) {
  struct Case {
    WORD bands, band, rotate;
    // 1 marks the first band to arrive, 2 the last and 0 those between; a single band counts as
    // last. On a turned page the bands arrive from the bottom up, so band 2 of 3 has position 1
    // and band 0 has position 2.
    DWORD position;
    BOOL lastSent;
  } cases[] = {
      {3, 0, 0, 1, FALSE}, {3, 1, 0, 0, FALSE}, {3, 2, 0, 2, TRUE},
      {1, 0, 0, 2, TRUE},  // a one-band page
      {3, 0, 1, 2, TRUE},  {3, 1, 1, 0, FALSE}, {3, 2, 1, 1, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bands << " bands, band " << c.band << ", turned " << c.rotate);
    Page(1024, static_cast<WORD>(c.bands * 256), 2);
    dc_->wCurBandNo = c.band;
    dc_->wRotate = c.rotate;
    EXPECT_EQ(BandPositionCode(dc_), c.position);
    EXPECT_EQ(IsLastBandSent(dc_), c.lastSent);
    SendBandHeader(dc_, 1, 1, 1, 1);
    EXPECT_EQ(Be32(&dc_->lpBandHead[0]->dwPosition), c.position);
  }
}

TEST_F(JobContext, TwoSidedPagesTurnByTheOrientationTable) {
  struct Case {
    WORD b, style, o;
    // Pages 1 and 2 stand for the odd and even sides. With B, style and O all 1, for example, only
    // the even page is turned.
    bool oddTurned, evenTurned;
  } cases[] = {
      {1, 1, 1, false, true}, {1, 4, 1, false, true}, {1, 1, 2, false, true}, {1, 2, 2, true, true},
      {1, 4, 2, true, false}, {2, 2, 2, false, true}, {2, 1, 1, true, true},  {2, 2, 1, false, true},
      {1, 2, 1, false, false}, {2, 1, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "B " << c.b << " style " << c.style << " O " << c.o);
    dc_->JobInfo.wOrientation = c.b;
    dc_->JobInfo.wDocStyle = c.style;
    dc_->PageInfo.wOrientation = c.o;
    dc_->wCurPageNo = 1;
    DuplexRotateDecision(dc_);
    EXPECT_EQ(dc_->wRotate != 0, c.oddTurned);
    dc_->wCurPageNo = 2;
    DuplexRotateDecision(dc_);
    EXPECT_EQ(dc_->wRotate != 0, c.evenTurned);
  }
  EXPECT_EQ(PaperCodeToNumber(1), 9);
  EXPECT_EQ(PaperCodeToNumber(67), 12);
  EXPECT_EQ(PaperCodeToNumber(3), 0);
}

TEST_F(JobContext, PageDescriptorFromThePageRecord) {
  Page(4960, 7016, 1);
  PageInfo& i = dc_->PageInfo;
  i.wPaperCode = 1;
  // The two bytes of this word part company in the descriptor: 0x31 goes to offset 9 and 0x02 to
  // offset 11.
  i.wMediaFlags = 0x0231;
  i.wMediaCode = 7;
  i.wSheetWidth = 4960;
  i.wSheetHeight = 7016;
  i.awTopMargin[0] = 90;
  i.awTopMargin[1] = 91;
  i.awLeftMargin[0] = 100;
  i.awLeftMargin[1] = 101;
  dc_->wCurPageNo = 2;
  dc_->JobInfo.wDocStyle = 1;
  dc_->bStyleFlags[0] = 1;
  dc_->cfg.dwCompressMode = 1;
  SendPageCmd(dc_);
  // SendPageCmd leaves the descriptor in the host's order, so it is turned here before being read
  // by byte offset.
  SwapHeaderFields(&dc_->PageHead, SWAP_PAGE_HEAD);
  const BYTE* h = reinterpret_cast<const BYTE*>(&dc_->PageHead);
  EXPECT_EQ(memcmp(h, "GDIP", 4), 0);
  EXPECT_EQ(Be32(h + 4), 64u);
  EXPECT_EQ(h[8], 1);
  EXPECT_EQ(h[9], 0x31);
  EXPECT_EQ(h[10], 7);
  EXPECT_EQ(h[11], 0x02);
  EXPECT_EQ(Be16(h + 12), (4960 + 32) * 2);  // row-delta coder's 32 extra dots, 2 bits a dot
  EXPECT_EQ(Be16(h + 14), 7016);
  // All four entries repeat the first margin of the page record while the page is not turned.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Be16(h + 16 + 2 * k), 90);
    EXPECT_EQ(Be16(h + 24 + 2 * k), 100);
  }
  EXPECT_EQ(h[32], 4);
  EXPECT_EQ(h[33], PAGEHEAD_ALWAYS | PAGEHEAD_DUPLEX | PAGEHEAD_BACK_SIDE);
  EXPECT_EQ(Be16(h + 34), 2);
  // 7016 lines in bands of 256 make 27 whole bands and a rest of 104 lines, hence 28.
  EXPECT_EQ(Be16(h + 54), 28);
  // 4960 * 25400 / 600 = 209973.3 and 7016 * 25400 / 600 = 297010.7, so rounding to the nearest
  // would give a different width.
  EXPECT_EQ(Be32(h + 56), 209974u);  // 4960 dots at 600 dpi, rounded up to whole micrometres
  EXPECT_EQ(Be32(h + 60), 297011u);
  for (int k = 36; k < 54; ++k) EXPECT_EQ(h[k], 0) << k;

  // A turned page takes the second margins.
  dc_->wRotate = 1;
  // The second call rebuilds the descriptor that was turned above, so its margins can be compared
  // as plain numbers again.
  SendPageCmd(dc_);
  EXPECT_EQ(dc_->PageHead.awTopMargin[0], 91);
  EXPECT_EQ(dc_->PageHead.awLeftMargin[0], 101);
}

}  // namespace
