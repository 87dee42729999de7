// A test of the printing preferences as a user opens them: the staged printer opened in a fresh
// machine, the sheet run with a record while a script acts in it, and the record it returns.
#pragma once

#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "xpsdevmode.h"

struct PreferencesSheetTest : ::testing::Test {
  winplat::FreshRoot root{true};
  HANDLE printer = nullptr;

  void SetUp() override {
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
    std::u16string name = u"Tavrel RC8800 Series";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    winplat::testuser::clear_message_boxes();
    winplat::testuser::clear_help_requests();
  }
  void TearDown() override { ClosePrinter(printer); }

  // The printer's default record.
  std::vector<BYTE> Defaults() {
    std::vector<BYTE> dm(XPSDM_SIZE);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    return dm;
  }

  // Opens the sheet with the record while the script runs; the record the sheet returns, its
  // answer expected to be `answer`.
  std::vector<BYTE> RunSheet(winplat::testuser::Script& s, const std::vector<BYTE>& in, LONG answer,
                             DWORD extraMode = 0) {
    winplat::testuser::ScriptRun run(s);
    std::vector<BYTE> input = in, out(XPSDM_SIZE);
    const LONG got = DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                         reinterpret_cast<DEVMODEW*>(input.data()),
                                         DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER | extraMode);
    EXPECT_EQ(got, answer);
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
    return out;
  }

  // How a test reaches one page of the sheet.
  struct PageOpening {
    PageOpening(int tab_, winplat::testuser::Query ready_, std::u16string title_ = {}, bool backToSheet_ = true)
        : tab(tab_), ready(std::move(ready_)), title(std::move(title_)), backToSheet(backToSheet_) {}
    int tab;                         // the tab picked; -1 stays on the first page
    winplat::testuser::Query ready;  // a control of the page, shown once the page is up
    std::u16string title;            // the sheet's caption; empty for the sheet in any language
    bool backToSheet;                // the sheet is waited for again after the steps
  };

  // Opens the preferences with a record on a page, takes the steps and presses the button; the
  // record the sheet returns, its answer expected to be `answer` (the button's when 0).
  std::vector<BYTE> RunOnPage(const PageOpening& page, const std::vector<BYTE>& in,
                              const std::function<void(winplat::testuser::Script&)>& steps, int button,
                              DWORD extraMode = 0, LONG answer = 0) {
    winplat::testuser::Script s;
    s.wait_for(winplat::testuser::Query(u"#32770", page.title));
    if (page.tab >= 0) s.pick(0x3020, page.tab);  // the sheet's tab control
    s.wait_for(page.ready);
    if (steps) steps(s);
    if (page.backToSheet) s.wait_for(winplat::testuser::Query(u"#32770", page.title));
    s.click(button);
    return RunSheet(s, in, answer ? answer : button, extraMode);
  }

  // The texts of the message boxes shown so far.
  static std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> texts;
    for (const auto& b : winplat::testuser::message_boxes()) texts.push_back(b.text);
    return texts;
  }
};
