// Printing through GDI with the render library bound by the installed driver: the real render
// library produces a job stream that the job-stream reader accepts, and a job the transport
// cannot deliver fails where the application sees it.
#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <xpsdevmode.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "transport_test_util.h"

namespace {

// Starts a document of the given pages on dc; the results of each call in order: StartDoc, then
// StartPage and EndPage of every page, then EndDoc (a call not made stays 0).
std::vector<int> PrintPages(HDC dc, int pages) {
  std::vector<int> results;
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"rendered";
  results.push_back(StartDocW(dc, &di));
  for (int i = 0; i < pages; ++i) {
    results.push_back(StartPage(dc));
    results.push_back(results.back() > 0 ? EndPage(dc) : 0);
  }
  results.push_back(EndDoc(dc));
  return results;
}

TEST(RenderedPrinting, TwoEmptyPagesMakeAJobThatDecodesToBlankPages) {
  winplat::FreshRoot root(true);
  HDC dc = CreateDCW(u"WINSPOOL", u"Tavrel RC8800 Series", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const std::vector<int> results = PrintPages(dc, 2);
  ASSERT_TRUE(DeleteDC(dc));
  for (int r : results) EXPECT_GT(r, 0);

  const std::string job = LastReceivedJob();
  jobstream::Job parsed;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(reinterpret_cast<const jobstream::u8*>(job.data()), job.size(), &parsed, &error))
      << error;
  EXPECT_EQ(parsed.pages.size(), 2u);
  EXPECT_TRUE(EndsWith(job, kJobTrailer));

  // Every band of both pages was written: each page decodes whole, every ink plane without a dot
  // and the composite page white.
  const std::vector<jobstream::u8> stream(job.begin(), job.end());
  for (size_t i = 0; i < parsed.pages.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "page " << i + 1);
    const jobstream::Page& page = parsed.pages[i];
    EXPECT_EQ(page.bands.size(), page.band_count);
    jobstream::PageImage image;
    ASSERT_TRUE(jobstream::DecodePage(stream, page, &image, &error)) << error;
    EXPECT_GT(image.height, 0u);
    EXPECT_TRUE(image.has(jobstream::kBlack));
    for (const std::vector<jobstream::u8>& plane : image.planes)
      EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](jobstream::u8 b) { return b == 0; }));
    std::vector<jobstream::u8> rgb(static_cast<size_t>(image.width) * 3);
    bool white = true;
    for (jobstream::u32 y = 0; y < image.height && white; ++y) {
      jobstream::CompositeRow(image, y, rgb.data());
      white = std::all_of(rgb.begin(), rgb.end(), [](jobstream::u8 b) { return b == 255; });
    }
    EXPECT_TRUE(white);
  }
}

// A caller's settings record of the public part only.
DEVMODEW PublicRecord(DWORD fields) {
  DEVMODEW dm{};
  memcpy(dm.dmDeviceName, u"Tavrel RC8800 Series", sizeof u"Tavrel RC8800 Series");
  dm.dmSpecVersion = 0x401;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = fields;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 1;
  dm.dmDuplex = DMDUP_SIMPLEX;
  return dm;
}

// Prints empty pages on a DC made from the record and returns the job the printer received.
jobstream::Job PrintRecord(const char16_t* printer, const DEVMODEW& dm, int pages, std::vector<int>* caps = nullptr) {
  jobstream::Job parsed;
  HDC dc = CreateDCW(u"WINSPOOL", printer, nullptr, &dm);
  EXPECT_NE(dc, nullptr);
  if (!dc) return parsed;
  if (caps)
    *caps = {GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, PHYSICALHEIGHT), GetDeviceCaps(dc, HORZSIZE),
             GetDeviceCaps(dc, VERTSIZE)};
  for (int r : PrintPages(dc, pages)) EXPECT_GT(r, 0);
  EXPECT_TRUE(DeleteDC(dc));
  const std::string job = LastReceivedJob();
  std::string error;
  EXPECT_TRUE(jobstream::ParseJob(reinterpret_cast<const jobstream::u8*>(job.data()), job.size(), &parsed, &error))
      << error;
  return parsed;
}

// A user-defined paper (DMPAPER_USER) is as large as the record's width and length say, both for
// the application and on the printed sheet.
TEST(RenderedPrinting, UserDefinedPaperPrintsAtItsOwnSize) {
  winplat::FreshRoot root(true);
  DEVMODEW dm = PublicRecord(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH);
  dm.dmPaperSize = DMPAPER_USER;
  dm.dmPaperWidth = 1000;   // 100 mm: 1000 * 600 / 254 = 2362.2 dots
  dm.dmPaperLength = 1500;  // 150 mm: 3543.3 dots
  std::vector<int> caps;
  const jobstream::Job job = PrintRecord(u"Tavrel RC8800 Series", dm, 1, &caps);
  EXPECT_EQ(caps, (std::vector<int>{2362, 3543, 92, 142}));  // millimetres of the printable area
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_EQ(job.pages[0].paper_width, 2362u);
  EXPECT_EQ(job.pages[0].paper_height, 3543u);
}

// The page header names the page's media and its source: the media code of the media type (0 for
// plain paper) and the kind of source (1 the manual feed, 2 bin 259, 0 the printer's choice). A
// media other than plain, thick (code 5) or transparency (code 8) paper always comes from the
// manual feed.
TEST(RenderedPrinting, PageHeadersNameTheMediaAndTheSource) {
  winplat::FreshRoot root(true);
  const struct {
    short source;
    DWORD media;
    jobstream::u8 mediaCode, sourceKind;
  } cases[] = {{DMBIN_AUTO, DMMEDIA_STANDARD, 0, 0}, {DMBIN_MANUAL, DMMEDIA_STANDARD, 0, 1}, {259, 256, 8, 2},
               {DMBIN_AUTO, 264, 5, 0},           {DMBIN_AUTO, 259, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.source << ", media " << c.media);
    DEVMODEW dm = PublicRecord(DM_DEFAULTSOURCE | DM_MEDIATYPE);
    dm.dmDefaultSource = c.source;
    dm.dmMediaType = c.media;
    const jobstream::Job job = PrintRecord(u"Tavrel RC8800 Series", dm, 1);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].media_type, c.mediaCode);
    EXPECT_EQ(job.pages[0].paper_source, c.sourceKind);
  }
}

// Collated copies send the whole document again per copy, each page asking the printer for one
// copy; uncollated copies keep the printer's copy count on every page.
TEST(RenderedPrinting, CollatedCopiesRepeatTheDocumentInOrder) {
  winplat::FreshRoot root(true);
  const struct {
    short collate;
    short copies;
    size_t pages;
    jobstream::u16 printed;
  } cases[] = {{DMCOLLATE_TRUE, 3, 6, 1}, {DMCOLLATE_FALSE, 3, 2, 3}, {DMCOLLATE_TRUE, 1, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "collate " << c.collate << ", copies " << c.copies);
    DEVMODEW dm = PublicRecord(DM_COPIES | DM_COLLATE);
    dm.dmCopies = c.copies;
    dm.dmCollate = c.collate;
    const jobstream::Job job = PrintRecord(u"Tavrel RC8800 Series", dm, 2);
    ASSERT_EQ(job.pages.size(), c.pages);
    for (size_t i = 0; i < job.pages.size(); ++i) {
      EXPECT_EQ(job.pages[i].number, i % 2 + 1);
      EXPECT_EQ(job.pages[i].copies, c.printed);
    }
  }
}

// A printer without a duplexer (its driver name carries "V915N") prints two-sided by manual
// duplex: render holds the pages back and sends, at the end of the job, the back sides (even
// pages, the blank back side of an odd last page among them) and then the fronts. The same
// settings on the duplex printer print automatic duplex in page order.
TEST(RenderedPrinting, ManualDuplexJobSendsBackSidesThenFronts) {
  winplat::FreshRoot root(true);
  ASSERT_TRUE(AddManualDuplexPrinter(u"Simplex Printer"));
  const struct {
    const char16_t* printer;
    std::vector<unsigned> numbers;
  } cases[] = {{u"Simplex Printer", {2, 4, 1, 3}}, {u"Tavrel RC8800 Series", {1, 2, 3, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer, c.printer + std::char_traits<char16_t>::length(c.printer)));
    DEVMODEW dm = PublicRecord(DM_DUPLEX);
    dm.dmDuplex = DMDUP_VERTICAL;
    const jobstream::Job job = PrintRecord(c.printer, dm, 3);
    EXPECT_EQ(job.job_flags, 0x20);
    std::vector<unsigned> numbers;
    for (const auto& page : job.pages) numbers.push_back(page.number);
    EXPECT_EQ(numbers, c.numbers);
  }
}

// Booklet documents keep a temporary folder while they run. Documents one after the other on one
// device context and on fresh ones all print, and none leaves its folder behind, nor does one
// that is aborted or whose device context is deleted in the middle of it.
TEST(RenderedPrinting, DocumentsLeaveNoTemporaryFolderBehind) {
  winplat::FreshRoot root(true);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Tavrel RC8800 Series"), &h, nullptr));
  const LONG size = DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(u"Tavrel RC8800 Series"), nullptr, nullptr, 0);
  ASSERT_EQ(size, static_cast<LONG>(sizeof(XPSDEVMODE)));
  std::vector<BYTE> record(static_cast<size_t>(size));
  auto* xps = reinterpret_cast<XPSDEVMODE*>(record.data());
  ASSERT_GT(DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(u"Tavrel RC8800 Series"), &xps->dm, nullptr,
                                DM_OUT_BUFFER),
            0);
  ClosePrinter(h);
  xps->oem.BookletPrint = 1;
  xps->dm.dmDuplex = DMDUP_HORIZONTAL;

  WCHAR tempPath[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, tempPath), 0u);
  const std::u16string temp(tempPath);
  auto tempIsEmpty = [&] {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((temp + u"*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
      const std::u16string name(fd.cFileName);
      if (name != u"." && name != u"..") empty = false;
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return empty;
  };
  ASSERT_TRUE(tempIsEmpty());
  auto create = [&] { return CreateDCW(u"WINSPOOL", u"Tavrel RC8800 Series", nullptr, &xps->dm); };

  HDC dc = create();
  ASSERT_NE(dc, nullptr);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    for (int r : PrintPages(dc, 1)) EXPECT_GT(r, 0);
    EXPECT_TRUE(tempIsEmpty());
  }
  ASSERT_TRUE(DeleteDC(dc));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    HDC fresh = create();
    ASSERT_NE(fresh, nullptr);
    for (int r : PrintPages(fresh, 1)) EXPECT_GT(r, 0);
    ASSERT_TRUE(DeleteDC(fresh));
    EXPECT_TRUE(tempIsEmpty());
  }

  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"unfinished";
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "device context deleted" : "aborted");
    HDC doomed = create();
    ASSERT_NE(doomed, nullptr);
    ASSERT_GT(StartDocW(doomed, &di), 0);
    ASSERT_GT(StartPage(doomed), 0);
    EXPECT_FALSE(tempIsEmpty());
    if (!deleted) {
      EXPECT_GT(AbortDoc(doomed), 0);
    }
    ASSERT_TRUE(DeleteDC(doomed));
    EXPECT_TRUE(tempIsEmpty());
  }
}

// The installed driver under another prefix, with the stand-in render library beside it (or no
// render library at all). A page the render library keeps refusing fails its page end and stops
// the job; without a render library every page end fails and the job goes on to its end. Either
// way the document end fails and no trailer reaches the printer.
TEST(RenderedPrinting, UndeliveredPagesFailThePageAndDocumentEnds) {
  const struct {
    const char* name;
    bool render;
    std::vector<int> results;  // StartDoc, StartPage, EndPage, StartPage, EndPage, EndDoc
  } cases[] = {
      {"a page refused after every resend", true, {1, 1, SP_ERROR, SP_ERROR, 0, SP_ERROR}},
      {"no render library", false, {1, 1, SP_ERROR, 1, SP_ERROR, SP_ERROR}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    winplat::FreshRoot root(true);
    ASSERT_TRUE(CopyFileW((std::u16string(kDriverFolder) + u"RC8800drv.dll").c_str(),
                          (std::u16string(kDriverFolder) + u"FAKEdrv.dll").c_str(), FALSE));
    ASSERT_TRUE(AddTestPrinter(u"Fake Printer", u"Fake Driver", u"FAKEdrv.dll"));
    HMODULE fake = nullptr;
    if (c.render) {
      InstallFile(root, FIXTURE_FAKERDR, kDriverFolderOnC + std::string("FAKERDR.DLL"));
      fake = LoadLibraryW((std::u16string(kDriverFolder) + u"FAKERDR.DLL").c_str());
      ASSERT_NE(fake, nullptr);
      FakeRenderControl* ctl =
          reinterpret_cast<PFN_FAKERENDER_CONTROL>(GetProcAddress(fake, "FakeRender_Control"))();
      ctl->dwSlotsPerPage = 1;
      ctl->dwSlotBytes = 8;
      ctl->dwRefusePages = 18;
    }
    HDC dc = CreateDCW(u"WINSPOOL", u"Fake Printer", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(PrintPages(dc, 2), c.results);
    EXPECT_TRUE(DeleteDC(dc));
    if (fake) FreeLibrary(fake);
    EXPECT_FALSE(EndsWith(LastReceivedJob(), kJobTrailer));
  }
}

}  // namespace
