// Page geometry: every logical page of every N-up layout lands inside its own cell of the sheet,
// the mapping of points and rectangles, and what a reset of the device context carries over.
#include <windows.h>
#include <winddi.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drawing.h"
#include "driver_test_util.h"

namespace {

class Geometry : public DriverTest {
 protected:
  // Kept pages that reached the transport since the last look.
  static int PagesSent() {
    // TakeLines empties the store, so each call counts only what came since the last one. A test
    // that calls TakeLines for another purpose also discards the page lines up to that point.
    return CountLines(TakeLines(), "Drv: PM_AddAPage=============entry\n");
  }
};

struct Grid {
  LONG columns, rows;
};

// How the sheet is divided for n pages per sheet: halves one above the other, or side by side
// when the sheet is fed by its short edge (the page then lies the other way on it).
Grid GridFor(LONG n, bool shortEdge) {
  // Layouts of 4, 9 and 16 divide both ways alike. The default stands for 8, and any other count
  // would be treated as 8 too, so a new layout needs a case of its own.
  switch (n) {
    case 2: return shortEdge ? Grid{2, 1} : Grid{1, 2};
    case 4: return {2, 2};
    case 9: return {3, 3};
    case 16: return {4, 4};
    case 6: return shortEdge ? Grid{3, 2} : Grid{2, 3};
    default: return shortEdge ? Grid{4, 2} : Grid{2, 4};
  }
}

TEST_F(Geometry, EveryNupPageLiesInsideItsOwnCell) {
  const LONG layouts[] = {2, 4, 6, 8, 9, 16};
  for (LONG n : layouts)
    for (int order = 0; order < 4; ++order)
      for (short orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE})
        for (bool shortEdge : {false, true}) {
          SCOPED_TRACE(testing::Message() << n << " per sheet, order " << order << ", orientation " << orientation
                                          << (shortEdge ? ", A5 fed by its long edge" : ", A4"));
          auto record = MakeRecord();
          record->oem.MultipleUp = static_cast<WORD>(n);
          // The record's codes have a gap, while the block numbers the orders 0 to 3: code 4
          // becomes order 2, as the assertion after Enable checks.
          const WORD orderCodes[] = {0, 1, 4, 5};
          record->oem.PageOrder = orderCodes[order];
          record->oem.PageBorder = 1;
          record->dm.dmOrientation = orientation;
          if (shortEdge) {
            record->dm.dmPaperSize = DMPAPER_A5;
            record->oem.FeedOrient = 2;
          }
          PDEV* pdev = Enable(record.get());
          ASSERT_NE(pdev, nullptr);
          ASSERT_EQ(pdev->enviro.ps.lOrder, order);
          SURFOBJ so = Surface(pdev);
          WCHAR doc[] = u"nup";
          ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
          TakeLines();

          const LONG SW = pdev->lSheetWidth, SH = pdev->lSheetHeight;
          const Grid grid = GridFor(n, shortEdge);
          std::set<LONG> cells;
          for (LONG j = 1; j <= n; ++j) {
            SCOPED_TRACE(testing::Message() << "page " << j);
            ASSERT_TRUE(DrvStartPage(&so));
            const RECTL page = MappedPage(pdev);
            // The cell holding the page's centre.
            const LONG column = (page.left + page.right) / 2 * grid.columns / SW;
            const LONG row = (page.top + page.bottom) / 2 * grid.rows / SH;
            ASSERT_TRUE(column >= 0 && column < grid.columns && row >= 0 && row < grid.rows);
            // The centre picks the cell and the edges must then keep within it. On a sheet 4000
            // wide with two columns, a page from 2000 to 4000 has its centre at 3000, and 3000 * 2
            // / 4000 = 1, so it must lie between 2000 and 4000. A page reaching into a
            // neighbouring cell fails one of the four checks.
            EXPECT_GE(page.left, column * SW / grid.columns);
            EXPECT_LE(page.right, (column + 1) * SW / grid.columns);
            EXPECT_GE(page.top, row * SH / grid.rows);
            EXPECT_LE(page.bottom, (row + 1) * SH / grid.rows);
            // insert reports false for a number already in the set. As n pages go into n cells, no
            // repeat also means that no cell stays empty.
            EXPECT_TRUE(cells.insert(row * grid.columns + column).second) << "a second page in one cell";
            // The frame goes around the same cell.
            RECTL bars[4];
            ASSERT_TRUE(GetNupFrameRects(pdev, bars));
            // The checks take the frame's left and top from bars[0], its bottom from bars[1] and
            // its right from bars[3]. The frame may touch the page but must neither cut into it
            // nor leave the sheet on the right or at the bottom.
            EXPECT_LE(bars[0].left, page.left);
            EXPECT_LE(bars[0].top, page.top);
            EXPECT_GE(bars[3].right, page.right);
            EXPECT_GE(bars[1].bottom, page.bottom);
            EXPECT_LE(bars[3].right, SW);
            EXPECT_LE(bars[1].bottom, SH);
            EXPECT_TRUE(DrvSendPage(&so));
          }
          // n logical pages make one physical page.
          EXPECT_EQ(PagesSent(), 1);
          EXPECT_EQ(pdev->job.wPhysPageCount, 1);
          EXPECT_TRUE(DrvEndDoc(&so, 0));
          Disable(pdev);
        }
}

TEST_F(Geometry, CellOrderOfFourPerSheet) {
  struct Case {
    const char* name;
    short orientation;
    WORD pageOrder;
    LONG page;          // logical page of the sheet
    LONG column, row;   // where it lands on the portrait sheet
  } cases[] = {
      {"order 1 fills columns: page 3 goes top right", DMORIENT_PORTRAIT, 1, 3, 1, 0},
      {"order 0 fills rows: page 2 goes top right", DMORIENT_PORTRAIT, 0, 2, 1, 0},
      {"order 2 fills rows from the right: page 1 goes top right", DMORIENT_PORTRAIT, 4, 1, 1, 0},
      // A landscape sheet reverses the cells; the page is turned, so its first cell is the
      // sheet's bottom left.
      {"landscape, order 0: page 1", DMORIENT_LANDSCAPE, 0, 1, 0, 1},
      {"landscape, order 0: page 2", DMORIENT_LANDSCAPE, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = MakeRecord();
    record->oem.MultipleUp = 4;
    record->oem.PageOrder = c.pageOrder;
    record->dm.dmOrientation = c.orientation;
    PDEV* pdev = Enable(record.get());
    ASSERT_NE(pdev, nullptr);
    SURFOBJ so = Surface(pdev);
    WCHAR doc[] = u"order";
    ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
    // The cell depends on how many pages the sheet already has, so the pages before the wanted one
    // have to be started and sent first.
    for (LONG j = 1; j < c.page; ++j) {
      ASSERT_TRUE(DrvStartPage(&so));
      ASSERT_TRUE(DrvSendPage(&so));
    }
    ASSERT_TRUE(DrvStartPage(&so));
    const RECTL page = MappedPage(pdev);
    EXPECT_EQ((page.left + page.right) / 2 * 2 / pdev->lSheetWidth, c.column);
    EXPECT_EQ((page.top + page.bottom) / 2 * 2 / pdev->lSheetHeight, c.row);
    EXPECT_TRUE(DrvEndDoc(&so, 0));
    Disable(pdev);
  }
}

TEST_F(Geometry, DocumentEndSendsThePartlyFilledSheet) {
  for (FLONG endFlags : {FLONG(0), FLONG(ED_ABORTDOC)}) {
    SCOPED_TRACE(endFlags ? "aborted" : "ended");
    auto record = MakeRecord();
    record->oem.MultipleUp = 4;
    PDEV* pdev = Enable(record.get());
    ASSERT_NE(pdev, nullptr);
    SURFOBJ so = Surface(pdev);
    WCHAR doc[] = u"five pages";
    ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
    TakeLines();
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(DrvStartPage(&so));
      ASSERT_TRUE(DrvSendPage(&so));
    }
    // Pages 1 to 4 fill the first sheet and page 5 opens the second, so two physical pages are
    // counted while only one has been sent.
    EXPECT_EQ(pdev->job.wPhysPageCount, 2);
    EXPECT_EQ(PagesSent(), 1);  // the first sheet is full
    EXPECT_TRUE(DrvEndDoc(&so, endFlags));
    // A normal end sends the sheet with its single page; an aborted one drops it. In both cases
    // the job reference and the flags must be cleared.
    EXPECT_EQ(PagesSent(), endFlags ? 0 : 1);
    EXPECT_EQ(pdev->job.pDLJob, nullptr);
    EXPECT_EQ(pdev->job.dwDrvFlags, 0u);
    Disable(pdev);
  }
}

TEST_F(Geometry, MappingTurnsAndSaturates) {
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get());
  ASSERT_NE(pdev, nullptr);
  pdev->ptPageOrigin = {1000, 2000};
  for (BYTE mode : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode));
    pdev->bTransformMode = mode;
    // A rectangle maps to the box around its mapped corners.
    RECTL r{10, 20, 110, 70};
    POINTS corners[2] = {{10, 20}, {110, 70}};
    MapPoint(pdev, &corners[0]);
    MapPoint(pdev, &corners[1]);
    MapRect(pdev, &r);
    // A turn can exchange the corners: in mode 1 the point (10, 20) goes to y 1990 and (110, 70)
    // to y 1890, so the second corner gives the top. The result must still have left below right
    // and top below bottom.
    EXPECT_EQ(r.left, std::min(corners[0].x, corners[1].x));
    EXPECT_EQ(r.right, std::max(corners[0].x, corners[1].x));
    EXPECT_EQ(r.top, std::min(corners[0].y, corners[1].y));
    EXPECT_EQ(r.bottom, std::max(corners[0].y, corners[1].y));
  }
  pdev->bTransformMode = 1;
  POINTS p{10, 20};
  MapPoint(pdev, &p);
  // Mode 1 adds y to the origin's x and subtracts x from its y: 1000 + 20 and 2000 - 10. Mode 2
  // has the signs the other way round: 1000 - 20 and 2000 + 10.
  EXPECT_EQ(p.x, 1020);
  EXPECT_EQ(p.y, 1990);
  pdev->bTransformMode = 2;
  p = {10, 20};
  MapPoint(pdev, &p);
  EXPECT_EQ(p.x, 980);
  EXPECT_EQ(p.y, 2010);

  // Results beyond 16 bits saturate.
  pdev->bTransformMode = 0;
  pdev->ptPageOrigin = {32000, -32000};
  p = {1000, -1000};
  MapPoint(pdev, &p);
  // 32000 + 1000 is 33000, more than a signed 16-bit value can hold; cut to 16 bits instead of
  // clamped, it would turn negative.
  EXPECT_EQ(p.x, 32767);
  EXPECT_EQ(p.y, -32768);
  EXPECT_EQ(ClampToShort(40000.5), 32767);
  EXPECT_EQ(ClampToShort(-40000.0), -32768);
  // Fractions are cut towards zero, not rounded.
  EXPECT_EQ(ClampToShort(12.9), 12);
  EXPECT_EQ(ClampToShort(-12.9), -12);
}

// ---- DrvResetPDEV ---------------------------------------------------------------------------------

TEST_F(Geometry, ResetWithTheSameSettingsKeepsTheOpenSheet) {
  auto record = MakeRecord();
  record->oem.MultipleUp = 4;
  PDEV* pdevOld = Enable(record.get());
  PDEV* pdevNew = Enable(record.get());
  ASSERT_TRUE(pdevOld && pdevNew);
  SURFOBJ soOld = Surface(pdevOld);
  WCHAR doc[] = u"reset";
  ASSERT_TRUE(DrvStartDoc(&soOld, doc, 1));
  ASSERT_TRUE(DrvStartPage(&soOld));
  ASSERT_TRUE(DrvSendPage(&soOld));
  DisplayListJob* job = pdevOld->job.pDLJob;
  TakeLines();

  ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(pdevOld), reinterpret_cast<DHPDEV>(pdevNew)));
  // The same job moves over and the old block lets go of it, so the document stays open when
  // pdevOld is disabled below.
  EXPECT_EQ(pdevNew->job.pDLJob, job);
  EXPECT_EQ(pdevOld->job.pDLJob, nullptr);
  EXPECT_TRUE(pdevOld->job.dwDrvFlags & DRVF_RESET_AWAY);
  EXPECT_EQ(pdevNew->job.wLogicalPage, 1);
  EXPECT_EQ(std::string(pdevNew->job.szDocName), "reset");
  Disable(pdevOld);

  SURFOBJ soNew = Surface(pdevNew);
  ASSERT_TRUE(DrvStartPage(&soNew));
  EXPECT_EQ(pdevNew->job.wPhysPageCount, 1);  // still the first sheet
  EXPECT_EQ(pdevNew->job.wLogicalPage, 2);
  EXPECT_TRUE(DrvSendPage(&soNew));
  EXPECT_TRUE(DrvEndDoc(&soNew, 0));
  // Both pages, one from each block, went out on a single sheet; a sheet ended by the reset would
  // make this 2.
  EXPECT_EQ(PagesSent(), 1);
}

TEST_F(Geometry, ResetToAnotherLayoutEndsThePartlyFilledSheet) {
  auto twoUp = MakeRecord();
  twoUp->oem.MultipleUp = 2;
  auto fourUp = MakeRecord();
  fourUp->oem.MultipleUp = 4;
  PDEV* pdevOld = Enable(twoUp.get());
  PDEV* pdevNew = Enable(fourUp.get());
  ASSERT_TRUE(pdevOld && pdevNew);
  SURFOBJ soOld = Surface(pdevOld);
  WCHAR doc[] = u"relayout";
  ASSERT_TRUE(DrvStartDoc(&soOld, doc, 1));
  ASSERT_TRUE(DrvStartPage(&soOld));
  ASSERT_TRUE(DrvSendPage(&soOld));
  TakeLines();

  ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(pdevOld), reinterpret_cast<DHPDEV>(pdevNew)));
  // Only one of the sheet's two places is filled, yet the reset sends it, because the next page is
  // placed by a different grid.
  EXPECT_EQ(PagesSent(), 1);  // the half-filled two-up sheet
  EXPECT_NE(pdevNew->job.pDLJob, nullptr);
  EXPECT_EQ(pdevOld->job.pDLJob, nullptr);
  Disable(pdevOld);

  // The next page opens a new four-up sheet and lands in its first cell.
  SURFOBJ soNew = Surface(pdevNew);
  ASSERT_TRUE(DrvStartPage(&soNew));
  // The physical count carries on from the two-up sheet instead of starting again at 1.
  EXPECT_EQ(pdevNew->job.wPhysPageCount, 2);
  EXPECT_EQ(pdevNew->ptPageOrigin.x, 0);
  EXPECT_EQ(pdevNew->ptPageOrigin.y, 0);
  EXPECT_TRUE(DrvSendPage(&soNew));
  EXPECT_TRUE(DrvEndDoc(&soNew, 0));
  EXPECT_EQ(PagesSent(), 1);
}

TEST_F(Geometry, ResetIntoABookletStartsADocumentOfItsOwn) {
  auto plain = MakeRecord();
  auto booklet = MakeRecord();
  booklet->oem.BookletPrint = 1;
  booklet->dm.dmDuplex = DMDUP_HORIZONTAL;
  PDEV* pdevOld = Enable(plain.get());
  PDEV* pdevNew = Enable(booklet.get());
  ASSERT_TRUE(pdevOld && pdevNew);
  ASSERT_EQ(pdevNew->enviro.ps.wDocStyle, DOCSTYLE_BOOKLET);
  SURFOBJ soOld = Surface(pdevOld);
  WCHAR doc[] = u"to booklet";
  ASSERT_TRUE(DrvStartDoc(&soOld, doc, 1));
  ASSERT_TRUE(DrvStartPage(&soOld));
  ASSERT_TRUE(DrvSendPage(&soOld));
  TakeLines();

  ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(pdevOld), reinterpret_cast<DHPDEV>(pdevNew)));
  const auto lines = TakeLines();
  EXPECT_EQ(CountLines(lines, "Drv: PM_CloseJob leave\n"), 1);  // the old document ended
  EXPECT_EQ(pdevOld->job.pDLJob, nullptr);
  // The reset has started the new document itself, so the test goes straight to DrvStartPage on
  // the new block without another DrvStartDoc.
  EXPECT_TRUE(pdevNew->job.dwDrvFlags & DRVF_DOC_STARTED);
  EXPECT_NE(pdevNew->job.pDLJob, nullptr);
  EXPECT_NE(pdevNew->job.szTempFolder[0], 0);
  EXPECT_EQ(std::string(pdevNew->job.szDocName), "to booklet");
  Disable(pdevOld);

  SURFOBJ soNew = Surface(pdevNew);
  ASSERT_TRUE(DrvStartPage(&soNew));
  EXPECT_TRUE(DrvSendPage(&soNew));
  EXPECT_TRUE(DrvEndDoc(&soNew, 0));
  EXPECT_EQ(PagesSent(), 1);
}

// What the open sheet's recording depends on moves with it: the page's pattern count (entries are
// found by number), the current brush, drawing still batched in the old block, and the document's
// temporary folder, which the old block must not take with it when it goes.
TEST_F(Geometry, ResetInTheMiddleOfASheetCarriesItsRecordingState) {
  auto record = MakeRecord();
  record->oem.MultipleUp = 4;
  auto booklet = MakeRecord();
  booklet->oem.BookletPrint = 1;
  booklet->dm.dmDuplex = DMDUP_HORIZONTAL;
  // The plain record works without a temporary folder and the booklet with one, so the checks on
  // the folder's existence take effect only in the second round.
  for (const XPSDEVMODE* settings : {record.get(), booklet.get()}) {
    PDEV* pdevOld = Enable(settings);
    PDEV* pdevNew = Enable(settings);
    ASSERT_TRUE(pdevOld && pdevNew);
    SURFOBJ soOld = Surface(pdevOld);
    WCHAR doc[] = u"reset";
    ASSERT_TRUE(DrvStartDoc(&soOld, doc, 1));
    ASSERT_TRUE(DrvStartPage(&soOld));
    pdevOld->brush.dwPatternCount = 3;
    ASSERT_TRUE(SelectBrush(pdevOld, nullptr, 0x0D0D, 0, 0));
    PutPixel(pdevOld, 10, 10, pdevOld->brush.dwDrawColor, &pdevOld->brush.DrawState);
    // The pixel still waits in the old block's batch and the job's first band is empty. The reset
    // has to flush the batch while the old block has the job, or the pixel would be missing from
    // the sheet.
    ASSERT_EQ(pdevOld->emit.PixelBatch.cPoints, 1u);
    DisplayListJob* job = pdevOld->job.pDLJob;
    ASSERT_EQ(job->bands[0].pFirstBlock, nullptr);
    // Copied, because the path is still needed after pdevOld has been disabled.
    const std::u16string folder(pdevOld->job.szTempFolder);
    ASSERT_EQ(folder.empty(), settings != booklet.get());

    ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(pdevOld), reinterpret_cast<DHPDEV>(pdevNew)));
    ASSERT_EQ(pdevNew->job.pDLJob, job);
    EXPECT_EQ(pdevNew->brush.dwPatternCount, 3u);
    EXPECT_EQ(pdevNew->brush.dwCurrentMix, 0x0D0Du);
    // 13 is 0x0D, the low byte of the mix 0x0D0D given to SelectBrush.
    EXPECT_EQ(pdevNew->brush.DrawState.wRop2, 13);
    // The pixel went onto the sheet before the block changed.
    EXPECT_EQ(pdevOld->emit.PixelBatch.cPoints, 0u);
    EXPECT_NE(job->bands[0].pFirstBlock, nullptr);
    Disable(pdevOld);
    EXPECT_EQ(std::u16string(pdevNew->job.szTempFolder), folder);
    // The folder has to outlive the old block and vanish only when the new one ends the document.
    EXPECT_TRUE(folder.empty() || GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES);

    SURFOBJ soNew = Surface(pdevNew);
    // The page was started on the old block and is sent through the new one, with no DrvStartPage
    // in between.
    EXPECT_TRUE(DrvSendPage(&soNew));
    EXPECT_TRUE(DrvEndDoc(&soNew, 0));
    EXPECT_TRUE(folder.empty() || GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES);
  }
}

TEST_F(Geometry, CarryJobStateNeedsBothBlocks) {
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get());
  ASSERT_NE(pdev, nullptr);
  // A null on either side must be answered with FALSE before anything is read through it.
  EXPECT_FALSE(CarryJobState(nullptr, pdev));
  EXPECT_FALSE(CarryJobState(pdev, nullptr));
}

}  // namespace
