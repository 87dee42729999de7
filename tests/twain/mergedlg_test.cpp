// APP mode's merge-scan and ID-card dialogs, shown again and again as the scan flows show them:
// what each showing counts, how each answers, the layout the ID-card settings store, and their
// look in English, French and Arabic.
#include "../ui/stored_pictures.h"
#include "dshelpers.h"
#include "language_library.h"
#include "mergedlg.h"
#include "twrc.h"

#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tu = winplat::testuser;

namespace {

class MergeDialogTest : public twaintest::LanguageLibraryTest {};

enum class Before { Nothing, SetError, ClearError, Reset };
enum class End { Continue, Done, Enter, Escape, CloseBox };

void AddEnd(tu::Script& s, End end) {
  switch (end) {
    case End::Continue: s.click(IDOK); break;
    case End::Done: s.click(IDCANCEL); break;
    case End::Enter: s.press_key(VK_RETURN); break;
    case End::Escape: s.press_key(VK_ESCAPE); break;
    case End::CloseBox: s.close(); break;
  }
}

struct Showing {
  const char* what;
  Before before;
  const char16_t* shown;  // the merge prompt's page count
  int counted;            // the ID-card prompt's count afterwards
  End end;
  INT_PTR answer;
};

// One series after another, as the scan flows drive the prompts: a failed page keeps the count,
// the next good one goes on from it; Reset starts again at 1. Continue answers IDOK; Done, Escape
// and the close box IDCANCEL.
const Showing kSeries[] = {
    {"first page", Before::ClearError, u"1", 1, End::Continue, IDOK},
    {"second page failed", Before::SetError, u"1", 1, End::Continue, IDOK},
    {"second page again", Before::ClearError, u"2", 2, End::Continue, IDOK},
    {"third page", Before::Nothing, u"3", 3, End::Done, IDCANCEL},
    {"a new series", Before::Reset, u"1", 1, End::Escape, IDCANCEL},
    {"after Escape", Before::Reset, u"1", 1, End::CloseBox, IDCANCEL},
};

template <typename Dialog>
void Prepare(Dialog& dlg, Before before) {
  switch (before) {
    case Before::Nothing: break;
    case Before::SetError: dlg.SetError(); break;
    case Before::ClearError: dlg.ClearError(); break;
    case Before::Reset: dlg.Reset(); break;
  }
}

TEST_F(MergeDialogTest, MergePromptCountsTheGoodPagesOfASeries) {
  UseLibrary(twaintest::kFrenchLibrary);
  CDlg_MergeScan dlg;
  for (const Showing& step : kSeries) {
    SCOPED_TRACE(step.what);
    Prepare(dlg, step.before);
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Numérisation fusionnée"))
        .expect_text(IDC_MERGE_PAGES_LABEL, u"Pages numérisées :")
        .expect_text(IDC_MERGE_PAGES, step.shown)
        .expect_text(IDOK, u"Continuer")
        .expect_text(IDCANCEL, u"Terminé")
        .expect_text(IDC_MERGE_TEXT, LoadStringById(IDS_MERGE_TEXT));
    AddEnd(s, step.end);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), step.answer);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
  }
  dlg.Reset();
  EXPECT_EQ(dlg.m_nPageCount, 0);
  EXPECT_EQ(dlg.m_bError, 0);
}

// The prompt after the front counts the good sides it followed: the callers show it only while
// the count is below 1, so one card is asked about once.
TEST_F(MergeDialogTest, IDCardPromptCountsTheFrontOnce) {
  UseLibrary(twaintest::kEnglishLibrary);
  CDlg_IDCardScanInfo dlg;
  EXPECT_EQ(dlg.m_nPageNumber, 0);
  for (const Showing& step : kSeries) {
    SCOPED_TRACE(step.what);
    Prepare(dlg, step.before);
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"ID Card Scan"))
        .expect_text(IDC_MERGE_TEXT, LoadStringById(IDS_IDCARD_TEXT))
        .expect_text(IDOK, u"Continue")
        .expect_text(IDCANCEL, u"Done");
    AddEnd(s, step.end);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), step.answer);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_EQ(dlg.m_nPageNumber, step.counted);
  }
}

// The layout dialog checks the stored layout (one that names no layout checks the first) and
// stores the checked one on OK only; without saved-image settings OK stores nothing.
TEST_F(MergeDialogTest, IDCardLayoutIsStoredOnOK) {
  UseLibrary(twaintest::kEnglishLibrary);
  const int radios[] = {IDC_IDCARD_FULL_VERTICAL, IDC_IDCARD_HALF_VERTICAL, IDC_IDCARD_HALF_SIDE_BY_SIDE,
                        IDC_IDCARD_A5_LONG_EDGE};
  struct Case {
    const char* what;
    int stored;
    int checked;  // the radio checked at the start, as a layout
    int click;    // the layout clicked, or -1
    End end;
    INT_PTR answer;
    int after;
  };
  const Case cases[] = {
      {"unknown value shows the first, OK stores it", 7, 0, -1, End::Continue, IDOK, 0},
      {"negative value", -1, 0, -1, End::Continue, IDOK, 0},
      {"half page side by side to A5", 2, 2, 3, End::Continue, IDOK, 3},
      {"half page one above the other", 0, 0, 1, End::Enter, IDOK, 1},
      {"Cancel keeps it", 3, 3, 0, End::Done, IDCANCEL, 3},
      {"Escape keeps it", 1, 1, 2, End::Escape, IDCANCEL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int layout = c.stored;
    CDlg_IDCardScan dlg(&layout);
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"ID Card Scan Settings"));
    for (int i = 0; i < 4; ++i) s.expect_check(radios[i], i == c.checked ? BST_CHECKED : BST_UNCHECKED);
    s.expect_text(IDC_IDCARD_HALF_SIDE_BY_SIDE, u"Half page, side by side")
        .expect_text(IDOK, u"OK")
        .then("the pictures take no clicks", [](HWND d) {
          for (int id : {IDC_IDCARD_FULL_VERTICAL_PICTURE, IDC_IDCARD_HALF_VERTICAL_PICTURE,
                         IDC_IDCARD_HALF_SIDE_BY_SIDE_PICTURE, IDC_IDCARD_A5_LONG_EDGE_PICTURE,
                         IDC_IDCARD_GENERAL_PICTURE})
            if (IsWindowEnabled(GetDlgItem(d, id))) return false;
          return true;
        });
    if (c.click >= 0) s.click(radios[c.click]).expect_check(radios[c.checked], c.click == c.checked);
    AddEnd(s, c.end);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), c.answer);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_EQ(layout, c.after);
  }
  CDlg_IDCardScan without(nullptr);
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", u"ID Card Scan Settings")).expect_check(radios[0], BST_CHECKED).click(IDOK);
  tu::ScriptRun run(s);
  EXPECT_EQ(without.DoModal(), IDOK);
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
}

// The three dialogs in each language, compared with the stored pictures.
TEST_F(MergeDialogTest, LookAsStored) {
  const struct {
    const char* language;
    const char16_t* library;
  } languages[] = {{"en", twaintest::kEnglishLibrary}, {"fr", twaintest::kFrenchLibrary},
                   {"ar", twaintest::kArabicLibrary}};
  tu::mouse_move(POINT{1900, 1060});
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    UseLibrary(l.library);
    const std::string merge = std::string("merge_") + l.language, info = std::string("idcard_info_") + l.language,
                      layout = std::string("idcard_layout_") + l.language;
    {
      CDlg_MergeScan dlg;
      dlg.m_nPageCount = 2;
      tu::Script s;
      Shoot(s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_MERGE_CAPTION))), merge).click(IDCANCEL);
      tu::ScriptRun run(s);
      EXPECT_EQ(dlg.DoModal(), IDCANCEL);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
    }
    {
      CDlg_IDCardScanInfo dlg;
      tu::Script s;
      Shoot(s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_IDCARD_INFO_CAPTION))), info).click(IDCANCEL);
      tu::ScriptRun run(s);
      EXPECT_EQ(dlg.DoModal(), IDCANCEL);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
    }
    {
      int stored = 2;
      CDlg_IDCardScan dlg(&stored);
      tu::Script s;
      Shoot(s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_IDCARD_CAPTION))), layout).click(IDCANCEL);
      tu::ScriptRun run(s);
      EXPECT_EQ(dlg.DoModal(), IDCANCEL);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
    }
    ExpectPicture(merge);
    ExpectPicture(info);
    ExpectPicture(layout);
  }
}

}  // namespace
