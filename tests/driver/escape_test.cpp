// DrvEscape and DrvDrawEscape: every code with its buffers of the right size, one byte short and
// given as NULL with their size; what each call answers and what it changes in the device block.
// A refused call must leave the whole block as it was, byte for byte.
#include <windows.h>
#include <winddi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver_test_util.h"
#include "drvesc.h"

namespace {

std::vector<BYTE> Dword(DWORD v) {
  std::vector<BYTE> b(4);
  memcpy(b.data(), &v, 4);
  return b;
}

std::vector<BYTE> Word(WORD v) {
  std::vector<BYTE> b(2);
  memcpy(b.data(), &v, 2);
  return b;
}

std::vector<BYTE> Qword(ULONG64 v) {
  std::vector<BYTE> b(8);
  memcpy(b.data(), &v, 8);
  return b;
}

DWORD OutDword(const std::vector<BYTE>& out) {
  DWORD v;
  memcpy(&v, out.data(), 4);
  return v;
}

// Copies the raw bytes of the block, padding and pointers included. A pointer is compared by its
// value alone, so a change inside the object it points to does not show between two snapshots.
std::vector<BYTE> Snapshot(const PDEV* pdev) {
  const BYTE* p = reinterpret_cast<const BYTE*>(pdev);
  return std::vector<BYTE>(p, p + sizeof(PDEV));
}

// Blocks with different seeds differ at every index here, so data stored in the wrong field cannot
// compare equal: Block(1) starts 1, 14, 27 and Block(2) starts 2, 15, 28.
std::vector<BYTE> Block(BYTE seed) {
  std::vector<BYTE> b(DRVESC_DEVBLOCK_BYTES);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<BYTE>(i * 13 + seed);
  return b;
}

// SYSTEMTIME puts the day of the week between month and day, so the 3 is the weekday and the 17
// the day of the month.
std::vector<BYTE> DateInput() {
  // 2024-07-17, a Wednesday, 13:51:42.
  const SYSTEMTIME st{2024, 7, 3, 17, 13, 51, 42, 0};
  std::vector<BYTE> b(sizeof st);
  memcpy(b.data(), &st, sizeof st);
  return b;
}

const BYTE kUntouched = 0xCD;

// One code with its buffers of the right size: the input bytes (empty: no input), the output size
// (0: no output), the result, and the change it makes (checked on the block and the output).
struct EscapeCase {
  const char* name;
  ULONG code;
  std::vector<BYTE> input;
  ULONG outputSize;
  ULONG result;
  // May be null. It runs before each snapshot, so what it sets up is not counted as a change made
  // by the call.
  std::function<void(PDEV*)> prepare;
  std::function<void(const PDEV*, const std::vector<BYTE>& before, const std::vector<BYTE>& out)> check;
};

class Escape : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The record is a temporary that lives until the end of this statement, so only the block is
    // kept. If the assertion below fails, gtest skips the test body, and the tests can use pdev_
    // without checking it.
    pdev_ = Enable(MakeRecord().get());
    ASSERT_NE(pdev_, nullptr);
  }

  ULONG Call(ULONG code, const BYTE* in, ULONG cjIn, BYTE* out, ULONG cjOut) {
    SURFOBJ so = Surface(pdev_);
    return DrvEscape(&so, code, cjIn, const_cast<BYTE*>(in), cjOut, out);
  }

  PDEV* pdev_ = nullptr;
};

// Only the bytes of the block that the check names may differ.
void ExpectOnlyChanged(const std::vector<BYTE>& before, const PDEV* pdev, size_t offset, size_t size) {
  const std::vector<BYTE> after = Snapshot(pdev);
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < offset || i >= offset + size) {
      ASSERT_EQ(before[i], after[i]) << "block byte " << i;
    }
  }
}

// Expands to two arguments, the offset and the size, so ExpectOnlyChanged(before, p,
// FIELD(job.TrcBlock)) passes four.
#define FIELD(member) offsetof(PDEV, member), sizeof(PDEV::member)

// The rows run in table order on one block that is not reset in between, so what one row changes
// is still changed in the next. A row that depends on a starting value has to set it in prepare,
// as WATERMARKOFF does before it expects the flag to go.
TEST_F(Escape, EveryCodeWithRightShortAndMissingBuffers) {
  const std::vector<BYTE> trcBlock = Block(1), devBlock2 = Block(2), devBlock3 = Block(3);
  const auto unchanged = [](const PDEV* p, const std::vector<BYTE>& before, const std::vector<BYTE>&) {
    ExpectOnlyChanged(before, p, 0, 0);
  };
  // The whole flags field is exempt from the byte comparison; then the bits in set must all be on
  // and those in clear all off. A mask of 0 is met by any value, so a row can test one direction.
  const auto flags = [](const PDEV* p, const std::vector<BYTE>& before, DWORD set, DWORD clear) {
    ExpectOnlyChanged(before, p, FIELD(job.dwDrvFlags));
    EXPECT_EQ(p->job.dwDrvFlags & set, set);
    EXPECT_EQ(p->job.dwDrvFlags & clear, 0u);
  };
  const std::vector<EscapeCase> cases = {
      {"QUERYESCSUPPORT for SETCOPYCOUNT", QUERYESCSUPPORT, Word(SETCOPYCOUNT), 0, 999, nullptr, unchanged},
      {"QUERYESCSUPPORT for SETCALIBRATION", QUERYESCSUPPORT, Word(DRVESC_SETCALIBRATION), 0, 1, nullptr, unchanged},
      {"SETCOPYCOUNT above the limit", SETCOPYCOUNT, Dword(5000), 4, 1, nullptr,
       [&](const PDEV* p, const std::vector<BYTE>& before, const std::vector<BYTE>& out) {
         EXPECT_EQ(OutDword(out), 999u);
         ExpectOnlyChanged(before, p, 0, 0);  // the job's copy count stays the settings'
       }},
      {"SETCOPYCOUNT of 0", SETCOPYCOUNT, Dword(0), 4, 1, nullptr,
       [](const PDEV*, const std::vector<BYTE>&, const std::vector<BYTE>& out) { EXPECT_EQ(OutDword(out), 1u); }},
      {"GETTECHNOLOGY", GETTECHNOLOGY, {}, 11, 1, nullptr,
       [](const PDEV* p, const std::vector<BYTE>& before, const std::vector<BYTE>& out) {
         // The text has ten characters and the eleventh byte is its terminator. Both strings are
         // built with an explicit length of 11, so the terminator is compared too.
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 11), std::string("GDI Driver", 11));
         ExpectOnlyChanged(before, p, 0, 0);
       }},
      {"GETWATERMARKDATA", DRVESC_GETWATERMARKDATA, {}, DRVESC_WATERMARK_BYTES, 1,
       [](PDEV* p) { p->enviro.ps.watermark.PageWMRepeat = 0x1234; },
       [](const PDEV* p, const std::vector<BYTE>&, const std::vector<BYTE>& out) {
         EXPECT_EQ(memcmp(out.data(), &p->enviro.ps.watermark, DRVESC_WATERMARK_BYTES), 0);
       }},
      {"WATERMARKON", DRVESC_WATERMARKON, {}, 0, 1, nullptr,
       [&](const PDEV* p, const std::vector<BYTE>& b, const std::vector<BYTE>&) { flags(p, b, DRVF_WATERMARK, 0); }},
      {"WATERMARKOFF", DRVESC_WATERMARKOFF, {}, 0, 1, [](PDEV* p) { p->job.dwDrvFlags |= DRVF_WATERMARK; },
       [&](const PDEV* p, const std::vector<BYTE>& b, const std::vector<BYTE>&) { flags(p, b, 0, DRVF_WATERMARK); }},
      {"GETWORD sign-extends the page counter", DRVESC_GETWORD, {}, 4, 1, [](PDEV* p) { p->job.wLogicalPage = -3; },
       [](const PDEV*, const std::vector<BYTE>&, const std::vector<BYTE>& out) { EXPECT_EQ(OutDword(out), 0xFFFFFFFDu); }},
      {"SETWORD takes the low 16 bits", DRVESC_SETWORD, Dword(0x0001FFFE), 0, 1, nullptr,
       [](const PDEV* p, const std::vector<BYTE>& before, const std::vector<BYTE>&) {
         // 0x0001FFFE loses its upper word and leaves 0xFFFE, which is -2 as a signed 16-bit
         // value. The next check shows that the upper word did not land in a neighbouring field.
         EXPECT_EQ(p->job.wLogicalPage, -2);
         ExpectOnlyChanged(before, p, FIELD(job.wLogicalPage));
       }},
      {"GETQWORD", DRVESC_GETQWORD, {}, 8, 1, nullptr,
       [](const PDEV* p, const std::vector<BYTE>&, const std::vector<BYTE>& out) {
         ULONG64 v;
         memcpy(&v, out.data(), 8);
         EXPECT_EQ(v, reinterpret_cast<UINT_PTR>(p->job.pDLJob));
       }},
      {"SETQWORD with the block's own reference", DRVESC_SETQWORD, Qword(0), 0, 1, nullptr, unchanged},
      {"GETORIENTATION", DRVESC_GETORIENTATION, {}, 4, 1,
       [](PDEV* p) { p->enviro.dmPublic.dmOrientation = DMORIENT_LANDSCAPE; },
       [](const PDEV*, const std::vector<BYTE>&, const std::vector<BYTE>& out) { EXPECT_EQ(OutDword(out), 2u); }},
      {"GETFLAG", DRVESC_GETFLAG, {}, 4, 1, [](PDEV* p) { p->job.dwDrvFlags |= DRVF_LANDSCAPE_JOB; },
       [](const PDEV*, const std::vector<BYTE>&, const std::vector<BYTE>& out) { EXPECT_EQ(OutDword(out), 1u); }},
      {"SETFLAG", DRVESC_SETFLAG, Dword(7), 0, 1, nullptr,
       [&](const PDEV* p, const std::vector<BYTE>& b, const std::vector<BYTE>&) { flags(p, b, DRVF_LANDSCAPE_JOB, 0); }},
      {"SETFLAG with 0", DRVESC_SETFLAG, Dword(0), 0, 1, [](PDEV* p) { p->job.dwDrvFlags |= DRVF_LANDSCAPE_JOB; },
       [&](const PDEV* p, const std::vector<BYTE>& b, const std::vector<BYTE>&) { flags(p, b, 0, DRVF_LANDSCAPE_JOB); }},
      {"GETTRACEDATA", DRVESC_GETTRACEDATA, {}, DRVESC_TRACEDATA_BYTES, 1,
       [](PDEV* p) {
         for (size_t i = 0; i < sizeof p->enviro.ps.abTraceText; ++i) p->enviro.ps.abTraceText[i] = static_cast<BYTE>(i + 1);
         const WORD words[4] = {1, 3, 0, 1};
         memcpy(p->enviro.ps.awTraceWords, words, sizeof words);
       },
       [](const PDEV*, const std::vector<BYTE>&, const std::vector<BYTE>& out) {
         for (size_t i = 0; i < 72; ++i) ASSERT_EQ(out[i], i + 1);
         // The four words follow the 72 text bytes without a gap, low byte first, so the 3 in the
         // second word sits at out[74].
         const BYTE words[8] = {1, 0, 3, 0, 0, 0, 1, 0};
         EXPECT_EQ(memcmp(out.data() + 72, words, 8), 0);
       }},
      {"SETCALIBRATION", DRVESC_SETCALIBRATION, trcBlock, 0, 1, nullptr,
       [&](const PDEV* p, const std::vector<BYTE>& before, const std::vector<BYTE>&) {
         EXPECT_EQ(memcmp(p->job.TrcBlock, trcBlock.data(), trcBlock.size()), 0);
         ExpectOnlyChanged(before, p, FIELD(job.TrcBlock));
       }},
      {"SETDEVBLOCK2", DRVESC_SETDEVBLOCK2, devBlock2, 0, 1, nullptr,
       [&](const PDEV* p, const std::vector<BYTE>& before, const std::vector<BYTE>&) {
         EXPECT_EQ(memcmp(p->job.DevBlock2, devBlock2.data(), devBlock2.size()), 0);
         ExpectOnlyChanged(before, p, FIELD(job.DevBlock2));
       }},
      {"SETDEVBLOCK3", DRVESC_SETDEVBLOCK3, devBlock3, 0, 1, nullptr,
       [&](const PDEV* p, const std::vector<BYTE>& before, const std::vector<BYTE>&) {
         EXPECT_EQ(memcmp(p->job.DevBlock3, devBlock3.data(), devBlock3.size()), 0);
         ExpectOnlyChanged(before, p, FIELD(job.DevBlock3));
       }},
      {"SETDOCDATE packs the date", DRVESC_SETDOCDATE, DateInput(), 0, 1, nullptr,
       [](const PDEV* p, const std::vector<BYTE>& before, const std::vector<BYTE>&) {
         // The high word holds the day from bit 11, the month from bit 7 and the years since 1980,
         // here 2024 - 1980 = 44. The low word holds half the seconds, 42 / 2 = 21, from bit 11,
         // the minutes from bit 5 and the hour. Together this is 0x8BACAE6D.
         EXPECT_EQ(p->enviro.ps.dwDocDate, (17u << 11 | 7u << 7 | 44u) << 16 | (21u << 11 | 51u << 5 | 13u));
         ExpectOnlyChanged(before, p, FIELD(enviro.ps.dwDocDate));
       }},
      {"SETOUTPUTFORMAT 0", DRVESC_SETOUTPUTFORMAT, Dword(0), 0, 1, nullptr,
       [](const PDEV* p, const std::vector<BYTE>& before, const std::vector<BYTE>&) {
         // The input counts only as zero or non-zero: 0 stores 1, and the 9 in the next row stores
         // 2. QUERYOUTPUTFORMAT goes back to the input's scale, so a stored 2 reads as 1.
         EXPECT_EQ(p->enviro.ps.wPrnFileFormat, 1);
         ExpectOnlyChanged(before, p, FIELD(enviro.ps.wPrnFileFormat));
       }},
      {"SETOUTPUTFORMAT non-zero", DRVESC_SETOUTPUTFORMAT, Dword(9), 0, 1,
       [](PDEV* p) { p->enviro.ps.wPrnFileFormat = 1; },
       [](const PDEV* p, const std::vector<BYTE>&, const std::vector<BYTE>&) { EXPECT_EQ(p->enviro.ps.wPrnFileFormat, 2); }},
      {"QUERYOUTPUTFORMAT", DRVESC_QUERYOUTPUTFORMAT, {}, 4, 1, [](PDEV* p) { p->enviro.ps.wPrnFileFormat = 2; },
       [](const PDEV*, const std::vector<BYTE>&, const std::vector<BYTE>& out) { EXPECT_EQ(OutDword(out), 1u); }},
      {"PASSTHROUGH outside a document", PASSTHROUGH, {}, 0, 1, nullptr, unchanged},
      {"GETDEVICEUNITS", GETDEVICEUNITS, {}, 0, 0, nullptr, unchanged},
      {"STARTPAGENOTIFY", DRVESC_STARTPAGENOTIFY, {}, 0, 0, nullptr, unchanged},
      {"IGNORESTARTPAGE", DRVESC_IGNORESTARTPAGE, {}, 0, 0, nullptr, unchanged},
      {"DOWATERMARK", DRVESC_DOWATERMARK, {}, 0, 0, nullptr,
       [&](const PDEV* p, const std::vector<BYTE>& b, const std::vector<BYTE>&) { flags(p, b, DRVF_WATERMARK, 0); }},
      {"ENDWATERMARK", DRVESC_ENDWATERMARK, {}, 0, 0, [](PDEV* p) { p->job.dwDrvFlags |= DRVF_WATERMARK; },
       [&](const PDEV* p, const std::vector<BYTE>& b, const std::vector<BYTE>&) { flags(p, b, 0, DRVF_WATERMARK); }},
      {"WATERMARKAREA is not supported", DRVESC_WATERMARKAREA, std::vector<BYTE>(36, 1), 0, 0, nullptr, unchanged},
      {"QUERYSKIPWATERMARK is not supported", DRVESC_QUERYSKIPWATERMARK, {}, 4, 0, nullptr,
       [](const PDEV*, const std::vector<BYTE>&, const std::vector<BYTE>& out) { EXPECT_EQ(OutDword(out), 0xCDCDCDCDu); }},
      {"GETTEXTTRACEDATA is not supported", DRVESC_GETTEXTTRACEDATA, {}, 80, 0, nullptr, unchanged},
      {"0x5016 is not supported", 0x5016, {}, 0, 0, nullptr, unchanged},
  };

  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare) c.prepare(pdev_);
    // The block's own display-list job reference is what SETQWORD may hand back.
    std::vector<BYTE> input = c.input;
    // Read after prepare and right before the calls, because a value other than the reference the
    // block holds at that moment is refused.
    if (c.code == DRVESC_SETQWORD) input = Qword(reinterpret_cast<UINT_PTR>(pdev_->job.pDLJob));

    // The right sizes.
    std::vector<BYTE> before = Snapshot(pdev_);
    std::vector<BYTE> out(c.outputSize, kUntouched);
    // An empty vector's data() need not be null, so a code without a buffer gets an explicit null
    // pointer.
    EXPECT_EQ(Call(c.code, input.empty() ? nullptr : input.data(), static_cast<ULONG>(input.size()),
                   out.empty() ? nullptr : out.data(), c.outputSize),
              c.result);
    c.check(pdev_, before, out);

    // One byte short, then the buffer missing with its size given: refused, nothing changes.
    // (Buffers have exactly the size the call is told, so a read or write past it is caught.)
    for (int variant = 0; variant < 2; ++variant) {
      const bool missing = variant == 1;
      for (int which = 0; which < 2; ++which) {
        const bool onInput = which == 0;
        // A buffer the code does not have cannot be short or missing. WATERMARKON therefore makes
        // no refused call at all, while SETCOPYCOUNT with input and output makes four, each with
        // one buffer wrong and the other right.
        if (onInput ? input.empty() : c.outputSize == 0) continue;
        SCOPED_TRACE(testing::Message() << (missing ? "missing " : "one byte short: ") << (onInput ? "input" : "output"));
        // The accepted call has already changed the block, so the starting value is put back. For
        // the non-zero SETOUTPUTFORMAT row this returns the field from 2 to 1, and a refused call
        // that still stored 2 would show up as a change.
        if (c.prepare) c.prepare(pdev_);
        std::vector<BYTE> in = input;
        std::vector<BYTE> o(c.outputSize, kUntouched);
        ULONG cjIn = static_cast<ULONG>(in.size()), cjOut = c.outputSize;
        const BYTE* pin = in.empty() ? nullptr : in.data();
        BYTE* pout = o.empty() ? nullptr : o.data();
        // Only the pointer goes; the size stays at its full value, so a check of the size alone
        // would not refuse the call.
        if (onInput && missing) pin = nullptr;
        if (!onInput && missing) pout = nullptr;
        if (onInput && !missing) in.resize(--cjIn);
        if (!onInput && !missing) o.resize(--cjOut);
        // Shrinking a vector does not move its storage, so pin and pout stay valid. Only an input
        // that has become empty has to turn into a null pointer.
        if (onInput && !missing) pin = in.empty() ? nullptr : in.data();
        before = Snapshot(pdev_);
        const ULONG result = Call(c.code, pin, cjIn, pout, cjOut);
        EXPECT_EQ(result, 0u);
        ExpectOnlyChanged(before, pdev_, 0, 0);
        for (BYTE b : o) ASSERT_EQ(b, kUntouched);
      }
    }
  }
}

// SETCOPYCOUNT is answered with its highest count, the other supported codes here with 1.
// DOWATERMARK reports 0 although DrvEscape does act on it: it sets the watermark flag in the table
// test above.
TEST_F(Escape, SupportQueryReadsOnlyA16BitCode) {
  const struct {
    DWORD asked;
    ULONG result;
  } cases[] = {{SETCOPYCOUNT, 999}, {DRVESC_SETCALIBRATION, 1}, {DRVESC_SETDOCDATE, 1}, {DRVESC_WATERMARKAREA, 0},
               {DRVESC_IGNORESTARTPAGE, 0}, {DRVESC_DOWATERMARK, 0}, {0x5016, 0}, {GETTECHNOLOGY, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    // The buffer has four bytes but the call is told two. The code lies in those two because the
    // low byte comes first: 0x5016 is stored as 16 50 00 00.
    const std::vector<BYTE> in = Dword(c.asked);
    EXPECT_EQ(Call(QUERYESCSUPPORT, in.data(), 2, nullptr, 0), c.result);
  }
  // No input at all: nothing is read.
  EXPECT_EQ(Call(QUERYESCSUPPORT, nullptr, 0, nullptr, 0), 0u);
}

TEST_F(Escape, CopyCountWithoutInputAndWithoutOutput) {
  // Without any input the answer is 0xFFFFFFFF, not the 0 that a null pointer with a size of 4
  // gets in the table test.
  EXPECT_EQ(Call(SETCOPYCOUNT, nullptr, 0, nullptr, 0), 0xFFFFFFFFu);
  const std::vector<BYTE> in = Dword(3);
  // The output may be left out with size 0. The 3 asked for is not stored; the settings keep their
  // single copy.
  EXPECT_EQ(Call(SETCOPYCOUNT, in.data(), 4, nullptr, 0), 1u);
  EXPECT_EQ(pdev_->enviro.dmPublic.dmCopies, 1);
}

TEST_F(Escape, GetTechnologyWithoutRoomSetsTheLastError) {
  // Ten bytes would hold the characters of the answer but not its terminator, and that is already
  // too little.
  std::vector<BYTE> out(10, kUntouched);
  // Cleared first, so that an error code left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(Call(GETTECHNOLOGY, nullptr, 0, out.data(), 10), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The failing query leaves without its Leaving line.
  const std::vector<std::string> lines = TakeLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "   ====Core==== GETTECHNOLOGY\r\n");
}

TEST_F(Escape, DocumentTextIsReadNoFurtherThanItsSizeAndCutTo255Characters) {
  const struct {
    std::string bytes;  // the input buffer exactly (no terminator unless given)
    std::string stored;
  } cases[] = {
      {std::string("Quarterly report\0", 17), "Quarterly report"},
      {"Unterminated", "Unterminated"},
      {std::string(300, 'x'), std::string(255, 'x')},
      {std::string("ab\0cd", 5), "ab"},
  };
  // All cases write to the same block. The last one follows the longest text, so it also shows
  // that "ab" is terminated: otherwise the x characters of the case before would follow it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    std::vector<BYTE> in(c.bytes.begin(), c.bytes.end());
    const std::vector<BYTE> before = Snapshot(pdev_);
    EXPECT_EQ(Call(DRVESC_SETDOCTEXT, in.data(), static_cast<ULONG>(in.size()), nullptr, 0), 1u);
    const PsDevData& ps = pdev_->enviro.ps;
    EXPECT_EQ(std::string(ps.szDocText), c.stored);
    // The stored length counts the terminator: 13 for the 12 characters of "Unterminated", and 256
    // for the text cut from 300 to 255.
    EXPECT_EQ(ps.wDocTextLength, c.stored.size() + 1);
    // Length and text are exempt as one range, from the start of the first to the end of the
    // second. This requires that wDocTextLength lies before szDocText in the structure.
    const size_t from = offsetof(PDEV, enviro.ps.wDocTextLength);
    ExpectOnlyChanged(before, pdev_, from, offsetof(PDEV, enviro.ps.szDocText) + sizeof ps.szDocText - from);
  }
  // No input: nothing is stored.
  const std::vector<BYTE> before = Snapshot(pdev_);
  EXPECT_EQ(Call(DRVESC_SETDOCTEXT, nullptr, 0, nullptr, 0), 1u);
  ExpectOnlyChanged(before, pdev_, 0, 0);
}

TEST_F(Escape, DisplayListJobReferenceFromOutsideIsRefused) {
  SURFOBJ so = Surface(pdev_);
  ASSERT_TRUE(DrvStartDoc(&so, const_cast<LPWSTR>(u"doc"), 1));
  DisplayListJob* job = pdev_->job.pDLJob;
  ASSERT_NE(job, nullptr);
  // None of these equals the block's reference: zero, an arbitrary number, an address eight bytes
  // into the real job, and the address of a different live object.
  const ULONG64 foreign[] = {0, 0x4141414141414141ull, reinterpret_cast<UINT_PTR>(job) + 8,
                             reinterpret_cast<UINT_PTR>(pdev_)};
  for (ULONG64 value : foreign) {
    SCOPED_TRACE(value);
    const std::vector<BYTE> in = Qword(value);
    EXPECT_EQ(Call(DRVESC_SETQWORD, in.data(), 8, nullptr, 0), 0u);
    EXPECT_EQ(pdev_->job.pDLJob, job);
  }
  // The document goes on with its own job and ends cleanly.
  ASSERT_TRUE(DrvStartPage(&so));
  ASSERT_TRUE(DrvSendPage(&so));
  EXPECT_TRUE(DrvEndDoc(&so, 0));
}

// PASSTHROUGH between the application's pages forces an empty page into the document; inside a
// page it changes nothing.
TEST_F(Escape, PassthroughForcesAPageBetweenPages) {
  SURFOBJ so = Surface(pdev_);
  ASSERT_TRUE(DrvStartDoc(&so, const_cast<LPWSTR>(u"doc"), 1));
  ASSERT_TRUE(DrvStartPage(&so));
  EXPECT_EQ(Call(PASSTHROUGH, nullptr, 0, nullptr, 0), 1u);
  EXPECT_EQ(pdev_->job.wPhysPageCount, 1);
  ASSERT_TRUE(DrvSendPage(&so));
  // No page is open now, so the call makes a physical page of its own and closes it: the count
  // rises from 1 to 2 and bPageOpen is 0 afterwards.
  EXPECT_EQ(Call(PASSTHROUGH, nullptr, 0, nullptr, 0), 1u);
  EXPECT_EQ(pdev_->job.wPhysPageCount, 2);
  EXPECT_EQ(pdev_->job.bPageOpen, 0);
  EXPECT_TRUE(DrvEndDoc(&so, 0));
}

TEST_F(Escape, WatermarkOnTheFirstSheetOnly) {
  PsDevData& ps = pdev_->enviro.ps;
  ps.wWatermarkFirstPageOnly = 1;
  ps.watermark.PageWMRepeat = 0;
  ps.watermark.PageWMScale = 77;
  for (LONG page : {1, 2}) {
    SCOPED_TRACE(page);
    pdev_->job.wLogicalPage = page;
    std::vector<BYTE> out(DRVESC_WATERMARK_BYTES, kUntouched);
    EXPECT_EQ(Call(DRVESC_GETWATERMARKDATA, nullptr, 0, out.data(), DRVESC_WATERMARK_BYTES), 1u);
    if (page == 1) {
      EXPECT_EQ(memcmp(out.data(), &ps.watermark, DRVESC_WATERMARK_BYTES), 0);
    } else {
      EXPECT_EQ(out[0], 0);
      EXPECT_EQ(out[1], 0);
      // For page 2 the call still answers 1 but writes only the first two bytes. The rest keeps
      // whatever the caller had in its buffer.
      for (size_t i = 2; i < out.size(); ++i) ASSERT_EQ(out[i], kUntouched);
    }
  }
}

TEST_F(Escape, TracesUnsupportedCodesAndChecksTheBlock) {
  TakeLines();
  EXPECT_EQ(Call(0x5016, nullptr, 0, nullptr, 0), 0u);
  std::vector<std::string> hooks = HookLines(TakeLines());
  ASSERT_EQ(hooks.size(), 2u);
  EXPECT_EQ(hooks[1], "====Core==== Leaving DrvEscape due to Unsupported escape 0x5016");

  // A zeroed surface object carries no device block, so even a code that needs no buffers must be
  // refused.
  SURFOBJ none{};
  SetLastError(0);
  EXPECT_EQ(DrvEscape(&none, DRVESC_WATERMARKON, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // DrvDrawEscape answers the support query for itself only, and looks at no block.
  WORD codes[] = {QUERYESCSUPPORT, SETCOPYCOUNT, PASSTHROUGH};
  // The two entries answer differently for the same code: SETCOPYCOUNT gives 999 from DrvEscape
  // and 0 here. The last call offers one byte, too few for a 16-bit code.
  EXPECT_EQ(DrvDrawEscape(&none, QUERYESCSUPPORT, nullptr, nullptr, 2, &codes[0]), 1u);
  EXPECT_EQ(DrvDrawEscape(&none, QUERYESCSUPPORT, nullptr, nullptr, 2, &codes[1]), 0u);
  EXPECT_EQ(DrvDrawEscape(&none, PASSTHROUGH, nullptr, nullptr, 2, &codes[0]), 0u);
  EXPECT_EQ(DrvDrawEscape(&none, QUERYESCSUPPORT, nullptr, nullptr, 1, &codes[0]), 0u);
}

}  // namespace
