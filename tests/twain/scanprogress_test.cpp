// The scan progress dialog and the manual two-sided dialog: what the worker's messages show, the
// page line, Cancel and the core's cancel flag, the keys and close boxes that must not end them,
// and the driver's notification that ends the two-sided wait.
#include "dshelpers.h"
#include "language_library.h"
#include "lld.h"
#include "scanprogress.h"
#include "scanxfer.h"
#include "twain_test_util.h"
#include "twrc.h"
#include "../ui/stored_pictures.h"

#include <winplat/testuser.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tu = winplat::testuser;

namespace {

class ScanProgressTest : public twaintest::TextLibraryTest {};

// What reached the percentage and the bar of the dialog, seen from their window procedures.
struct Seen {
  std::vector<std::u16string> texts;  // WM_SETTEXT of the percentage
  int barPos = -1;
  bool pageLineShown = true;
};
Seen g_seen;
WNDPROC g_textProc = nullptr, g_barProc = nullptr;

LRESULT CALLBACK TextSpy(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SETTEXT) {
    g_seen.texts.push_back(reinterpret_cast<LPCWSTR>(l));
    g_seen.pageLineShown = IsWindowVisible(GetDlgItem(GetParent(h), IDC_PAGE_LABEL)) != FALSE;
  }
  return CallWindowProcW(g_textProc, h, m, w, l);
}

LRESULT CALLBACK BarSpy(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == PBM_SETPOS) g_seen.barPos = static_cast<int>(w);
  return CallWindowProcW(g_barProc, h, m, w, l);
}

// A preview pass through the window seam's two calls: the dialog is made hidden, a worker waits
// for it to run and reports each row of a 7-row page twice, as a worker whose messages cross;
// each percentage is shown once, the last row brings the bar to 100, and a preview has no page
// line.
TEST_F(ScanProgressTest, ReportsEachPercentOnceUpTo100) {
  CScanProgressDlg dlg;
  dlg.SetShowPage(0, 1);
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HWND h = dlg.Open(nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(WaitForSingleObject(dlg.StartEvent(), 0), WAIT_OBJECT_0);
  g_seen = Seen{};
  g_textProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(GetDlgItem(h, IDC_PROGRESS_PERCENT), GWLP_WNDPROC,
                                                           reinterpret_cast<LONG_PTR>(TextSpy)));
  g_barProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(GetDlgItem(h, IDC_PROGRESS_BAR), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BarSpy)));
  std::thread worker([h, started] {
    WaitForSingleObject(started, INFINITE);
    const int rows = 7;
    for (int row = 0; row < rows; ++row)
      for (int twice = 0; twice < 2; ++twice)
        PostMessageW(h, WM_DS_PROGRESS, static_cast<WPARAM>((row + 1) * 100 / rows), 0);
    PostMessageW(h, WM_DS_CLOSEPROGRESS, 0, 0);
  });
  EXPECT_EQ(dlg.Run(started), IDOK);
  worker.join();
  CloseHandle(started);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(g_seen.texts, (std::vector<std::u16string>{u"14 %", u"28 %", u"42 %", u"57 %", u"71 %", u"85 %", u"100 %"}));
  EXPECT_EQ(g_seen.barPos, 100);
  EXPECT_FALSE(g_seen.pageLineShown);
}

// Feeder passes show the page line, counting from 1 after a reset.
TEST_F(ScanProgressTest, FeederPassesCountPages) {
  CScanProgressDlg dlg;
  dlg.SetShowPage(1, 1);
  for (const char16_t* page : {u"1", u"2"}) {
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Scan Progress"))
        .expect_text(IDC_PAGE_LABEL, u"Pages:")
        .expect_text(IDC_PAGE_NUMBER, page)
        .expect_text(IDC_PROGRESS_PERCENT, u"0%")
        .then("the worker ends", [](HWND d) { return PostMessageW(d, WM_DS_CLOSEPROGRESS, 0, 0) != FALSE; });
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
  }
}

// Enter and Escape leave the dialog alone; Cancel, or the close box, raises the cancel flag and
// disables Cancel for good, after which progress is no longer shown; only the worker's close
// message ends the dialog.
TEST_F(ScanProgressTest, CancelRaisesTheFlagAndWaitsForTheWorker) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Cancel");
    gbCancel = 0;
    CScanProgressDlg dlg;
    dlg.SetShowPage(0, 1);
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Scan Progress"))
        .then("focus on Cancel", [](HWND d) {
          SetFocus(GetDlgItem(d, IDCANCEL));
          return GetFocus() == GetDlgItem(d, IDCANCEL);
        })
        .press_key(VK_RETURN)
        .press_key(VK_ESCAPE)
        .then("still open, nothing cancelled", [](HWND d) { return IsWindowVisible(d) && gbCancel.load() == 0; })
        .then("30 percent", [](HWND d) { return SendMessageW(d, WM_DS_PROGRESS, 30, 0) == 0; })
        .expect_text(IDC_PROGRESS_PERCENT, u"30 %");
    if (closeBox)
      s.close();
    else
      s.click(IDCANCEL);
    s.then("cancelled", [](HWND d) { return gbCancel.load() == 1 && !IsWindowEnabled(GetDlgItem(d, IDCANCEL)); })
        .then("60 percent after the cancel", [](HWND d) { return SendMessageW(d, WM_DS_PROGRESS, 60, 0) == 0; })
        .expect_text(IDC_PROGRESS_PERCENT, u"30 %")
        .then("bar", [](HWND d) { return SendDlgItemMessageW(d, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0) == 30; })
        .close()
        .then("still open and disabled", [](HWND d) {
          return IsWindowVisible(d) && !IsWindowEnabled(GetDlgItem(d, IDCANCEL));
        })
        .then("the worker stops", [](HWND d) { return PostMessageW(d, WM_DS_CLOSEPROGRESS, 0, 0) != FALSE; });
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_EQ(gbCancel.load(), 1);
  }
}

// The manual two-sided dialog shows its instruction and no button; Enter, Escape and its close
// box do nothing; the driver's notification, posted from its own thread, ends it.
TEST_F(ScanProgressTest, ManualDuplexClosesOnTheDriversNotification) {
  CManualDuplexDlg& dlg = GetManualDuplexDlg();
  EXPECT_EQ(&dlg, &GetManualDuplexDlg());
  EXPECT_EQ(CManualDuplexDlg::Shown(), nullptr);
  SetManualDuplexState(5);  // the scanner waits for the turned stack
  std::thread driver;
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_DUPLEX_CAPTION)))
      .expect_text(IDC_DUPLEX_TEXT, LoadStringById(IDS_DUPLEX_TEXT))
      .then("no button", [](HWND d) { return !IsWindowVisible(GetDlgItem(d, IDCANCEL)); })
      .then("focus", [](HWND d) {
        SetFocus(d);
        const HWND f = GetFocus();
        return f == d || IsChild(d, f);
      })
      .press_key(VK_RETURN)
      .press_key(VK_ESCAPE)
      .close()
      .then("still open", [](HWND d) { return IsWindowVisible(d) && CManualDuplexDlg::Shown() == d; })
      .then("the driver reports the end of the wait", [&driver](HWND) {
        driver = std::thread([] { CloseManualDuplexDlg(); });
        return true;
      });
  tu::ScriptRun run(s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  if (driver.joinable()) driver.join();
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  EXPECT_EQ(CManualDuplexDlg::Shown(), nullptr);
  // Nothing is shown: a late notification goes nowhere.
  CloseManualDuplexDlg();
}

// The scanner ended the wait, or the scan, before the dialog came up, when there was no window to
// tell: the dialog ends at once instead of waiting for a close already sent.
TEST_F(ScanProgressTest, ManualDuplexEndedBeforeItIsShownEndsAtOnce) {
  for (int ended : {6, 7, 8}) {
    SCOPED_TRACE(ended);
    SetManualDuplexState(5);
    SetManualDuplexState(ended);
    CloseManualDuplexDlg();  // nothing shown yet
    tu::ScriptRun nothing{tu::Script{}, 3000};
    EXPECT_EQ(GetManualDuplexDlg().DoModal(), IDOK);
    EXPECT_EQ(CManualDuplexDlg::Shown(), nullptr);
  }
}

// Both dialogs in each language, compared with the stored pictures: the progress of a feeder
// pass at 45 percent with its page line, and the manual two-sided instruction.
TEST_F(ScanProgressTest, LookAsStored) {
  for (const auto& l : twaintest::kStagedLanguages) {
    SCOPED_TRACE(l.code);
    UseTextLibrary(l.library);
    const std::string progress = std::string("progress_") + l.code, duplex = std::string("duplex_") + l.code;
    {
      CScanProgressDlg dlg;
      dlg.SetShowPage(1, 1);
      tu::Script s;
      const bool arabic = std::string(l.code) == "ar";
      s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_PROGRESS_CAPTION))).then("45 percent", [](HWND d) {
        return SendMessageW(d, WM_DS_PROGRESS, 45, 0) == 0;
      });
      // In Arabic the percentage reads right to left: the number, then its sign at its left.
      s.then("reading order of the percentage", [arabic](HWND d) {
        const LONG ex = GetWindowLongW(GetDlgItem(d, IDC_PROGRESS_PERCENT), GWL_EXSTYLE);
        return ((ex & WS_EX_RTLREADING) != 0) == arabic;
      });
      Shoot(s, progress).then("the worker ends", [](HWND d) { return PostMessageW(d, WM_DS_CLOSEPROGRESS, 0, 0) != FALSE; });
      tu::ScriptRun run(s);
      EXPECT_EQ(dlg.DoModal(), IDOK);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
    }
    {
      SetManualDuplexState(5);
      tu::Script s;
      s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_DUPLEX_CAPTION)));
      Shoot(s, duplex).then("the driver ends the wait", [](HWND) {
        CloseManualDuplexDlg();
        return true;
      });
      tu::ScriptRun run(s);
      EXPECT_EQ(GetManualDuplexDlg().DoModal(), IDOK);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
    }
    ExpectPicture(progress);
    ExpectPicture(duplex);
  }
}

}  // namespace
