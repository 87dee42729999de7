// The printer's sheets through the spooler: printing preferences (DocumentPropertiesW with
// DM_IN_PROMPT) and device properties on the staged printer, whose interface DLL is replaced by a
// stand-in with one page that edits the number of copies.
#include <windows.h>
#include <winspool.h>
#include <prsht.h>
#include <cstring>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>
#include <sheet_tabs.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tu = winplat::testuser;

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
constexpr int kCopies = 1001;

// Cuts each UTF-16 unit to one char, which keeps the text only when it is ASCII.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

struct Preferences : ::testing::Test {
  winplat::FreshRoot root{true};
  HANDLE printer = nullptr;

  void SetUp() override {
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr));
    DWORD needed = 0;
    // Expected to fail: with no buffer it only reports the size that the second call needs.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 2, buf.data(), needed, &needed));
    // Copied into a string because pConfigFile points into the local buffer.
    std::u16string config = reinterpret_cast<DRIVER_INFO_2W*>(buf.data())->pConfigFile;
    ASSERT_EQ(config.substr(0, 3), u"C:\\");
    // The path without its "C:\" is looked up below the root on the host. Overwriting is needed
    // because the driver's own file may already be there.
    std::filesystem::copy_file(FIXTURE_PREFSUI, root.host(narrow(config.substr(3))),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override { ClosePrinter(printer); }

  // Returns the printer's default record. With mode 0 the call gives the full size in bytes, the
  // driver's private part included, so the buffer must not be sized by sizeof(DEVMODEW).
  std::vector<BYTE> record() {
    const LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size));
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    return dm;
  }
};

// A view into the vector, not a copy: it is valid only until the vector is resized or destroyed.
DEVMODEW* dm_of(std::vector<BYTE>& v) { return reinterpret_cast<DEVMODEW*>(v.data()); }

TEST_F(Preferences, OkReturnsTheRecordTheUserChanged) {
  std::vector<BYTE> in = record();
  dm_of(in)->dmCopies = 2;
  // The field bit marks dmCopies as set; the merge goes by these bits.
  dm_of(in)->dmFields |= DM_COPIES;
  // Filled with 0xCD so that a byte the call failed to write would differ from the expected
  // record.
  std::vector<BYTE> out(in.size(), 0xCD);
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
  script.expect_text(kCopies, u"2");  // the page starts from the caller's record
  script.type(kCopies, u"7", true);
  script.click(IDOK);
  tu::ScriptRun run(script);
  // The three modes act in turn: the caller's record is merged, the sheet edits it, and the
  // outcome is written to the output.
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, dm_of(out), dm_of(in),
                                DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
  EXPECT_EQ(dm_of(out)->dmCopies, 7);
  // Everything else is the caller's record as merged, driver part included.
  std::vector<BYTE> expected = in;
  dm_of(expected)->dmCopies = 7;
  EXPECT_EQ(out, expected);
  // The driver's private data starts right after the public structure, and its first four bytes
  // must have come through the edit.
  EXPECT_EQ(std::memcmp(out.data() + sizeof(DEVMODEW), "PRFS", 4), 0);
}

TEST_F(Preferences, CancelLeavesTheOutputAlone) {
  std::vector<BYTE> in = record();
  std::vector<BYTE> out(in.size(), 0xCD);
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
  // The 9 is typed only to be dropped: had the cancelled edit been written, the output would no
  // longer be all 0xCD.
  script.type(kCopies, u"9", true);
  script.click(IDCANCEL);
  tu::ScriptRun run(script);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, dm_of(out), dm_of(in),
                                DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDCANCEL);
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
  EXPECT_EQ(out, std::vector<BYTE>(in.size(), 0xCD));

  // AdvancedDocumentPropertiesW is the same sheet: 1 for OK, 0 otherwise.
  tu::Script again;
  again.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
  again.click(IDCANCEL);
  tu::ScriptRun run2(again);
  EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter), dm_of(out), dm_of(in)), 0);
}

TEST_F(Preferences, WithoutAPromptTheMergedRecordComesBackAsBefore) {
  std::vector<BYTE> base = record();
  std::vector<BYTE> in = base;
  // Only the copies are marked as set, so all other values must come from the printer's defaults.
  dm_of(in)->dmFields = DM_COPIES;
  dm_of(in)->dmCopies = 4;
  std::vector<BYTE> out(base.size());
  // No sheet is shown: a script waiting for one would fail.
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, dm_of(out), dm_of(in), DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  // Built from the defaults, not from the input, so the output must have the full dmFields of the
  // defaults and not the single bit passed in.
  std::vector<BYTE> expected = base;
  dm_of(expected)->dmCopies = 4;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(tu::find(tu::Query(u"#32770")), nullptr);
  // A prompt whose answer has nowhere to go is refused before any sheet opens.
  EXPECT_LT(DocumentPropertiesW(nullptr, printer, nullptr, nullptr, dm_of(in),
                                DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            0);
  // The error is read straight after the refused call, before another call can change it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Preferences, DevicePropertiesReachTheDriversDeviceSheet) {
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
  script.then("the device page is shown", [](HWND sheet) { return SheetTabText(sheet, 0) == u"Device"; });
  script.click(IDOK);
  tu::ScriptRun run(script);
  EXPECT_TRUE(PrinterProperties(nullptr, printer));
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
  // The value starts at 0, so the 1 expected below can only come from the printer's data.
  DWORD type = 0, value = 0, needed = 0;
  // Read after the sheet has closed with OK, which shows that the device sheet did its work and
  // was not merely displayed.
  EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"FixtureApplied"), &type, reinterpret_cast<LPBYTE>(&value),
                            sizeof value, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(value, 1u);
}

}  // namespace
