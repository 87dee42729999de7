// The Watermark page, driven in the printing preferences that DocumentPropertiesW shows
// (DM_IN_PROMPT) by the test user; the returned record and the user's watermark store are checked.
#include <windows.h>
#include <commctrl.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "watermark_sheet.h"
#include "watermarklist.h"
#include "watermarkpage.h"

using namespace wmsheet;

namespace {

// Runs the property sheet on a prepared device record and store while a script of user steps works
// on the Watermark page, then checks the record that comes back, the store and the message boxes.
// Most rules are rows of one table, run in turn from the same default record. A separate test
// makes the rewriting of an unordered store fail at one file step after another, using the two
// counters and the hook below. The steps are only queued when a row's function runs, so whatever
// they capture has to outlive the Run call.
const std::u16string kNone = u"[No Watermark]";
// In number order, so for these four the row in the list equals the watermark's number.
const std::vector<std::u16string> kBuiltIns = {kNone, u"Confidential", u"Watermark", u"DateAndTime"};
const std::u16string kPosterText = u"Watermarks cannot be printed while poster printing is on.";
const std::u16string kFullText = u"No more watermarks can be added. Delete a watermark you no longer need and try again.";

void ChooseRow(tu::Script& s, int row) { s.pick(kList, row); }

int g_stepToStop = 0, g_stepsSeen = 0;
// Counts the file steps and fails only the one whose count equals g_stepToStop; 0 lets a step go
// on. With g_stepToStop at 2, step 1 passes, step 2 reports a full disk and later steps pass
// again.
DWORD FailAtStep(winplat::FileStep, HANDLE, const void*, DWORD) {
  return ++g_stepsSeen == g_stepToStop ? ERROR_DISK_FULL : 0;
}

}  // namespace

// The page's rules, one case a row: the record and store it starts from, what the user does, what
// the page shows, the record returned and the message boxes shown.
TEST_F(WatermarkSheet, RulesOfTheWatermarkPage) {
  // start may be null, when the defaults serve unchanged. The string passed to steps and then to
  // check carries text seen on screen, here the tooltip. boxes lists the expected messages in
  // order, and an empty list means that none may appear.
  struct Row {
    const char* name;
    std::function<void(XPSDEVMODE&)> start;
    std::function<void(tu::Script&, std::u16string&)> steps;
    std::function<void(const XPSDEVMODE&, const std::u16string&)> check;
    std::vector<std::u16string> boxes;
  };
  const Row rows[] = {
      {"a fresh file lists the built-in watermarks; a built-in one is viewed, not deleted",
       nullptr,
       [](tu::Script& s, std::u16string&) {
         // With no watermark chosen there is nothing to edit, delete or limit to the first page,
         // so all three controls are disabled.
         OnPage(s, "the four built-in names, no watermark chosen", [](HWND p) {
           return Rows(p) == kBuiltIns && Selected(p) == 0 && !Enabled(p, kEdit) && !Enabled(p, kDelete) &&
                  !Enabled(p, kFirstPage) && Visible(p, kPortrait) && !Visible(p, kLandscape) &&
                  !Visible(p, kPosterIcon) && !Visible(p, 1453) && !Visible(p, 1454);
         });
         ChooseRow(s, 1);
         OnPage(s, "Confidential: View, no Delete", [](HWND p) {
           return Enabled(p, kEdit) && Text(p, kEdit) == u"View..." && !Enabled(p, kDelete) && Enabled(p, kFirstPage);
         });
         s.click(kFirstPage);
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 1);
         EXPECT_EQ(Name(d.oem.Watermark), u"Confidential");
         EXPECT_EQ(d.oem.FirstPageOnly, 1);
         // A change made on the page also renames the favourite in the returned record.
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), u"Custom Settings");
       },
       {}},
      {"poster printing locks the list; a choice made anyway falls back to no watermark",
       [](XPSDEVMODE& d) { d.oem.PosterPrint = 1, d.oem.FirstPageOnly = 1; },
       [](tu::Script& s, std::u16string& tip) {
         OnPage(s, "everything locked, the notice shown", [&tip](HWND p) {
           // The tooltip is read while the page is open and kept for the check, which runs after
           // the sheet has closed.
           tip = tu::hover(GetDlgItem(p, kPosterIcon));
           for (int id : {kList, kNewText, kNewBitmap, kEdit, kDelete, kFirstPage})
             if (Enabled(p, id)) return false;
           // The record starts with FirstPageOnly set, yet the box must show unchecked while
           // poster printing is on.
           return !Checked(p, kFirstPage) && Visible(p, kPosterIcon);
         });
         s.then("choose Watermark by the list's notification", [](HWND current) {
           HWND p = Page(current);
           // The list is disabled and LB_SETCURSEL sends no notification, so the selection message
           // is made by hand. It is posted, not sent: the handler opens a message box, and a sent
           // message would hold this step until that box closed, before the next step could answer
           // it.
           SendDlgItemMessageW(p, kList, LB_SETCURSEL, 2, 0);
           PostMessageW(p, WM_COMMAND, MAKEWPARAM(kList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(p, kList)));
           return true;
         });
         s.answer_message_box(IDOK);
         OnPage(s, "back on row 0", [](HWND p) { return Selected(p) == 0; });
       },
       [](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 0);
         EXPECT_EQ(tip, kPosterText);
       },
       {kPosterText}},
      {"deleting the chosen user watermark chooses no watermark",
       [](XPSDEVMODE& d) {
         // The watermark has to be in the store as well as in the record; a later row shows that a
         // record alone falls back to no watermark.
         Store(UserWatermark(4, u"Mine"));
         d.oem.Watermark = UserWatermark(4, u"Mine");
       },
       [](tu::Script& s, std::u16string&) {
         OnPage(s, "Mine chosen, Edit and Delete open", [](HWND p) {
           // Rows 0 to 3 are the built-in watermarks, so the first user watermark is row 4.
           return Selected(p) == 4 && Text(p, kEdit) == u"Edit..." && Enabled(p, kDelete);
         });
         s.click(kDelete);
         OnPage(s, "gone, row 0 chosen", [](HWND p) {
           return Rows(p) == kBuiltIns && Selected(p) == 0 && !Enabled(p, kDelete) && !Enabled(p, kEdit);
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 0);
         EXPECT_EQ(Name(d.oem.Watermark), kNone);
         for (const WatermarkData& wm : Stored()) EXPECT_NE(Name(wm), u"Mine");
       },
       {}},
      {"twelve user watermarks and the built-in ones: no new watermark",
       [](XPSDEVMODE&) {
         // Numbers 4 to 15 with the names Wa to Wl; with the four built-in ones this makes sixteen
         // records.
         for (int i = 0; i < 12; ++i) Store(UserWatermark(4 + i, u"W" + std::u16string(1, char16_t(u'a' + i))));
       },
       [](tu::Script& s, std::u16string&) {
         OnPage(s, "sixteen rows", [](HWND p) { return Rows(p).size() == 16; });
         // Both buttons must answer with the message instead of an editor, hence the two equal
         // texts expected in boxes.
         s.click(kNewText);
         s.answer_message_box(IDOK);
         s.click(kNewBitmap);
         s.answer_message_box(IDOK);
       },
       [](const XPSDEVMODE&, const std::u16string&) { EXPECT_EQ(Stored().size(), 16u); },
       {kFullText, kFullText}},
      {"Defaults restores no watermark and clears first page only",
       [](XPSDEVMODE& d) {
         d.oem.FirstPageOnly = 1;
         // Starts away from its default of 1, so the check shows that Defaults resets more than
         // the watermark fields.
         d.oem.UseSoftFont = 0;
       },
       [](tu::Script& s, std::u16string&) {
         // Another row is chosen first, so that row 0 afterwards is the work of Defaults and not
         // the starting state.
         ChooseRow(s, 2);
         OnPage(s, "first page only checked", [](HWND p) { return Checked(p, kFirstPage); });
         s.click(kDefaults);
         OnPage(s, "row 0, first page only cleared", [](HWND p) { return Selected(p) == 0 && !Checked(p, kFirstPage); });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 0);
         EXPECT_EQ(d.oem.FirstPageOnly, 0);
         EXPECT_EQ(d.oem.UseSoftFont, 1);
       },
       {}},
      {"a record naming a watermark this user has not stored is replaced by no watermark",
       [](XPSDEVMODE& d) { d.oem.Watermark = UserWatermark(7, u"Theirs"); },
       [](tu::Script& s, std::u16string&) {
         OnPage(s, "row 0", [](HWND p) { return Selected(p) == 0 && Rows(p) == kBuiltIns; });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 0);
         EXPECT_EQ(Name(d.oem.Watermark), kNone);
       },
       {}},
      {"the two lists show the reserved bytes and store nothing",
       [](XPSDEVMODE& d) {
         d.oem.Reserved5008[0] = 1;
         // The scale is held in tenths as a WORD at byte 2: 1005 is shown as 100.5.
         const WORD scale = 1005;
         std::memcpy(d.oem.Reserved5008 + 2, &scale, sizeof scale);
       },
       [](tu::Script& s, std::u16string&) {
         OnPage(s, "entry 1 and 100.5", [](HWND p) {
           return SendDlgItemMessageW(p, kFontMode, CB_GETCURSEL, 0, 0) == 1 && Text(p, kScale) == u"100.5" &&
                  SendDlgItemMessageW(p, kScale, CB_GETCOUNT, 0, 0) == 9;
         });
         // Both lists are moved to another entry, and the check still expects the original bytes,
         // 1 and 1005.
         s.pick(kFontMode, 0);
         s.pick(kScale, 0);
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.Reserved5008[0], 1);
         WORD scale = 0;
         std::memcpy(&scale, d.oem.Reserved5008 + 2, sizeof scale);
         EXPECT_EQ(scale, 1005);
       },
       {}},
  };
  const std::vector<BYTE> defaults = Defaults();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a new copy of the defaults, so no change to the record carries over
    // from the row before.
    std::vector<BYTE> in = StartCase(defaults, row.start);
    std::u16string seen;
    std::vector<BYTE> out = Run(in, [&](tu::Script& s) { row.steps(s, seen); });
    row.check(*Record(out), seen);
    EXPECT_EQ(Boxes(), row.boxes);
  }
}

// A store written in another order is put in number order when the list fills, in one write of
// the file; a failure at any point of that write leaves the old or the new store whole.
TEST_F(WatermarkSheet, StoreOutOfOrderIsRewrittenInOneWrite) {
  Seed();
  WatermarkStore store;
  // Out of order: the user's watermarks saved last-numbered first.
  Store(UserWatermark(6, u"Six"));
  Store(UserWatermark(5, u"Five"));
  Store(UserWatermark(4, u"Four"));
  // Reads the store anew on each call and gives the names in stored order, without sorting them.
  const auto names = [] {
    std::vector<std::u16string> out;
    for (const WatermarkData& wm : Stored()) out.push_back(Name(wm));
    return out;
  };
  const std::vector<std::u16string> before = names();
  const std::vector<std::u16string> sorted = {kNone, u"Confidential", u"Watermark", u"DateAndTime",
                                              u"Four", u"Five", u"Six"};
  // Makes sure the store really is out of order; otherwise the loop below could not tell the old
  // state from the new.
  ASSERT_NE(before, sorted);

  // Each write or flush of the file fails in turn (a full disk, a crash): what is left is the old
  // store or the new one, never one with watermarks missing.
  int sawOld = 0, sawNew = 0;
  // Fails step 1, then step 2 and so on until a sort succeeds. If the sort takes two steps, stops
  // 1 and 2 leave the old order, and at stop 3 the hook never fires and the new order appears. The
  // limit of 20 keeps the loop finite.
  for (int stop = 1; stop < 20 && sawNew == 0; ++stop) {
    SCOPED_TRACE(stop);
    // The hook counts from the start of each attempt, so the count has to be reset before it is
    // installed.
    g_stepsSeen = 0;
    g_stepToStop = stop;
    winplat::set_file_step_hook(FailAtStep);
    SortStoredWatermarks(ListStoredWatermarks());
    // Removed before the store is read back, so that a failure is injected only during the attempt
    // itself.
    winplat::set_file_step_hook(nullptr);
    const std::vector<std::u16string> now = names();
    if (now == before) ++sawOld;
    else if (now == sorted) ++sawNew;
    else ADD_FAILURE() << "the store holds neither the old nor the new order";
  }
  EXPECT_GE(sawOld, 2);  // the write and the flush
  EXPECT_EQ(sawNew, 1);

  // The sheet itself lists them in number order and leaves the store so.
  std::vector<std::u16string> shown;
  // The step only copies the rows and returns true; they are compared after the sheet has been
  // closed with Cancel.
  Run(Defaults(), [&shown](tu::Script& s) {
    OnPage(s, "rows", [&shown](HWND p) {
      shown = Rows(p);
      return true;
    });
  }, IDCANCEL);
  EXPECT_EQ(shown, sorted);
  EXPECT_EQ(names(), sorted);
}
