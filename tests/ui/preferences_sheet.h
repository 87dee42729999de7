// A test of the printing preferences as a user opens them: the staged printer opened in a fresh
// machine, the sheet run with a record while a script acts in it, and the record it returns.
#pragma once

#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <string>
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

  // The texts of the message boxes shown so far.
  static std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> texts;
    for (const auto& b : winplat::testuser::message_boxes()) texts.push_back(b.text);
    return texts;
  }
};
