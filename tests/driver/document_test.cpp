// Document hooks: the document's temporary folder, a document started twice, the page-pattern
// detector of each device context, and an aborted job.
#include <windows.h>
#include <winddi.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "document.h"
#include "driver_test_util.h"

namespace {

class Documents : public DriverTest {
 protected:
  static std::unique_ptr<XPSDEVMODE> Booklet() {
    auto record = MakeRecord();
    record->oem.BookletPrint = 1;
    record->dm.dmDuplex = DMDUP_HORIZONTAL;
    return record;
  }

  // The folder the driver names after a block: the user's temporary folder and the block's
  // address in decimal.
  static std::u16string FolderFor(const PDEV* pdev) {
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::u16string(temp) +
           winplat::to_utf16(std::to_string(static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(pdev))));
  }
};

TEST_F(Documents, BookletDocumentGetsATemporaryFolder) {
  auto booklet = Booklet();
  PDEV* pdev = Enable(booklet.get());
  ASSERT_NE(pdev, nullptr);
  SURFOBJ so = Surface(pdev);
  WCHAR doc[] = u"booklet";
  ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
  const std::u16string folder = FolderFor(pdev);
  EXPECT_EQ(std::u16string(pdev->job.szTempFolder), folder + u"\\");
  EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DrvEndDoc(&so, 0));

  // The folder goes with the document.
  EXPECT_EQ(pdev->job.szTempFolder[0], 0);
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);

  // A name that is taken gets the attempt number.
  PDEV* second = Enable(booklet.get());
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(CreateDirectoryW(FolderFor(second).c_str(), nullptr));
  SURFOBJ so2 = Surface(second);
  ASSERT_TRUE(DrvStartDoc(&so2, doc, 2));
  EXPECT_EQ(std::u16string(second->job.szTempFolder), FolderFor(second) + u"1\\");
  ASSERT_TRUE(DrvEndDoc(&so2, 0));
  // Only the document's own folder goes; the one that was there stays.
  EXPECT_EQ(GetFileAttributesW((FolderFor(second) + u"1").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(FolderFor(second).c_str()), INVALID_FILE_ATTRIBUTES);

  // A plain document keeps its pages in memory.
  auto plain = MakeRecord();
  PDEV* simplex = Enable(plain.get());
  ASSERT_NE(simplex, nullptr);
  SURFOBJ so3 = Surface(simplex);
  ASSERT_TRUE(DrvStartDoc(&so3, doc, 3));
  EXPECT_EQ(simplex->job.szTempFolder[0], 0);
}

// Documents one after the other, on one block and on fresh blocks (whose addresses repeat), each
// print and leave nothing in the temporary-files folder, however they end: printed, aborted, or
// with the device context deleted in the middle of them. The page files the document stores go
// with the folder.
TEST_F(Documents, EveryDocumentEndRemovesItsTemporaryFolder) {
  auto booklet = Booklet();
  WCHAR doc[] = u"booklet";
  WCHAR tempPath[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, tempPath), 0u);
  const std::u16string temp(tempPath);
  ASSERT_NE(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES);
  auto entries = [&] {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((temp + u"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      const std::u16string name(fd.cFileName);
      if (name != u"." && name != u"..") names.push_back(name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
  };
  ASSERT_TRUE(entries().empty());

  // One document on the block: a page printed, and a page file in the folder as the page-order
  // code keeps its pages.
  auto printOne = [&](PDEV* pdev, FLONG endFlags) {
    SURFOBJ so = Surface(pdev);
    ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
    const std::u16string folder(pdev->job.szTempFolder);
    ASSERT_FALSE(folder.empty());
    ASSERT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(DrvStartPage(&so));
    ASSERT_TRUE(DrvSendPage(&so));
    HANDLE f = CreateFileW((folder + u"1.D68").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    EXPECT_TRUE(DrvEndDoc(&so, endFlags));
    EXPECT_EQ(pdev->job.szTempFolder[0], 0);
  };

  PDEV* pdev = Enable(booklet.get());
  ASSERT_NE(pdev, nullptr);
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    printOne(pdev, 0);
    ASSERT_TRUE(entries().empty());
  }
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    PDEV* fresh = Enable(booklet.get());
    ASSERT_NE(fresh, nullptr);
    printOne(fresh, i % 2 ? ED_ABORTDOC : 0);
    Disable(fresh);
    ASSERT_TRUE(entries().empty());
  }

  // A device context deleted in the middle of a document, between pages and within one.
  for (bool inPage : {false, true}) {
    SCOPED_TRACE(inPage ? "within a page" : "between pages");
    PDEV* doomed = Enable(booklet.get());
    ASSERT_NE(doomed, nullptr);
    SURFOBJ so = Surface(doomed);
    ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
    ASSERT_TRUE(DrvStartPage(&so));
    if (!inPage) {
      ASSERT_TRUE(DrvSendPage(&so));
    }
    ASSERT_FALSE(entries().empty());
    Disable(doomed);
    EXPECT_TRUE(entries().empty());
  }
}

// Folders that hold the names a block would try first (left by other processes or by documents
// that never ended) do not stop a document from starting, and are left alone.
TEST_F(Documents, TakenTemporaryFolderNamesDoNotFailTheDocument) {
  auto booklet = Booklet();
  PDEV* pdev = Enable(booklet.get());
  ASSERT_NE(pdev, nullptr);
  const std::u16string base = FolderFor(pdev);
  std::vector<std::u16string> taken{base};
  for (int i = 1; i <= 30; ++i) taken.push_back(base + winplat::to_utf16(std::to_string(i)));
  for (const std::u16string& t : taken) ASSERT_TRUE(CreateDirectoryW(t.c_str(), nullptr));
  // A file may hold a name as well.
  const std::u16string file = base + u"31";
  HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);

  SURFOBJ so = Surface(pdev);
  WCHAR doc[] = u"booklet";
  ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
  const std::u16string folder(pdev->job.szTempFolder);
  EXPECT_EQ(folder, base + u"32\\");
  ASSERT_TRUE(DrvStartPage(&so));
  ASSERT_TRUE(DrvSendPage(&so));
  ASSERT_TRUE(DrvEndDoc(&so, 0));
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  for (const std::u16string& t : taken) EXPECT_NE(GetFileAttributesW(t.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Documents, TemporaryFolderNameThatDoesNotFitFailsTheDocument) {
  WCHAR previous[MAX_PATH] = {};
  const DWORD hadTmp = GetEnvironmentVariableW(u"TMP", previous, MAX_PATH);
  const std::u16string longBase = u"C:\\" + std::u16string(200, u't');
  ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", longBase.c_str()));

  auto booklet = Booklet();
  PDEV* pdev = Enable(booklet.get());
  ASSERT_NE(pdev, nullptr);
  SURFOBJ so = Surface(pdev);
  WCHAR doc[] = u"booklet";
  TakeLines();
  EXPECT_FALSE(DrvStartDoc(&so, doc, 1));
  SetEnvironmentVariableW(u"TMP", hadTmp ? previous : nullptr);

  EXPECT_EQ(pdev->job.szTempFolder[0], 0);
  EXPECT_EQ(pdev->job.pDLJob, nullptr);
  EXPECT_EQ(pdev->job.dwDrvFlags, 0u);
  const auto lines = TakeLines();
  EXPECT_EQ(CountLines(lines, "Drv: Error Message: Cannot create temp folder for current feature(s).\r\nPlease check "
                              "your permission and free disk space. Error : 0x00001000\n"),
            1);
  EXPECT_EQ(CountLines(lines, "Drv: PM_CloseJob leave\n"), 1);
  // Nothing of the document is left to end.
  EXPECT_TRUE(DrvEndDoc(&so, 0));
  EXPECT_EQ(CountLines(TakeLines(), "====Core==== Leaving DrvEndDoc because job never begin\r\n"), 1);
}

TEST_F(Documents, StartDocInTheMiddleOfADocumentOnlyRenamesIt) {
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get());
  ASSERT_NE(pdev, nullptr);
  SURFOBJ so = Surface(pdev);
  WCHAR first[] = u"first";
  WCHAR second[] = u"a name longer than the eighty-one characters the job record keeps for it, cut there";
  ASSERT_TRUE(DrvStartDoc(&so, first, 1));
  ASSERT_TRUE(DrvStartPage(&so));
  ASSERT_TRUE(DrvSendPage(&so));
  DisplayListJob* job = pdev->job.pDLJob;
  ASSERT_TRUE(DrvStartDoc(&so, second, 1));
  EXPECT_EQ(pdev->job.pDLJob, job);
  EXPECT_EQ(pdev->job.wLogicalPage, 1);
  EXPECT_EQ(std::string(pdev->job.szDocName), winplat::to_utf8(std::u16string(second).substr(0, 81)));
  // Started again before its first page, a document keeps its job as well.
  PDEV* fresh = Enable(record.get());
  ASSERT_NE(fresh, nullptr);
  SURFOBJ so2 = Surface(fresh);
  ASSERT_TRUE(DrvStartDoc(&so2, first, 2));
  job = fresh->job.pDLJob;
  ASSERT_TRUE(DrvStartDoc(&so2, second, 2));
  EXPECT_EQ(fresh->job.pDLJob, job);
}

TEST_F(Documents, PagePatternIsDetectedForEachDeviceContext) {
  struct Case {
    const char* name;
    PagePatternCounters counters;
    DWORD mark;
  } cases[] = {
      {"20 circles in four groups of five and 8 lines", {8, 20, {5, 5, 5, 5}}, 1},
      {"a 21st circle", {8, 21, {5, 5, 5, 5}}, 0},
      {"six circles in one group", {8, 20, {6, 4, 5, 5}}, 0},
      {"a ninth line", {9, 20, {5, 5, 5, 5}}, 0},
  };
  auto record = MakeRecord();
  std::vector<PDEV*> pdevs;
  WCHAR doc[] = u"pattern";
  for (size_t i = 0; i < std::size(cases); ++i) {
    PDEV* pdev = Enable(record.get());
    ASSERT_NE(pdev, nullptr);
    SURFOBJ so = Surface(pdev);
    ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
    ASSERT_TRUE(DrvStartPage(&so));
    pdevs.push_back(pdev);
  }
  // Every device context counts its own page, so interleaved pages do not mix.
  for (size_t i = 0; i < pdevs.size(); ++i) pdevs[i]->job.patterns = cases[i].counters;
  TakeLines();
  for (size_t i = 0; i < pdevs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    SURFOBJ so = Surface(pdevs[i]);
    ASSERT_TRUE(DrvSendPage(&so));
    EXPECT_EQ(pdevs[i]->job.PagePatternMark, cases[i].mark);
  }
  EXPECT_EQ(CountLines(TakeLines(), "===============find this document==============\n"), 1);
  EXPECT_EQ(pdevs[0]->job.PagePatternMark, 1u);

  // The next page starts from nothing.
  SURFOBJ so = Surface(pdevs[0]);
  ASSERT_TRUE(DrvStartPage(&so));
  EXPECT_EQ(pdevs[0]->job.PagePatternMark, 0u);
  EXPECT_EQ(pdevs[0]->job.patterns.wCircles, 0);
}

TEST_F(Documents, AbortedJobRefusesPages) {
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get());
  ASSERT_NE(pdev, nullptr);
  SURFOBJ so = Surface(pdev);
  WCHAR doc[] = u"aborted";
  ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
  pdev->job.dwDrvFlags |= DRVF_JOB_ABORTED;
  EXPECT_FALSE(DrvStartPage(&so));
  EXPECT_EQ(pdev->job.bPageOpen, 0);
  EXPECT_TRUE(DrvEndDoc(&so, ED_ABORTDOC));
}

}  // namespace
