// The folder browser as the test user answers it: the callback's start and selection messages,
// the chosen folder's item list and name, and the answers a person could not give.
#include <windows.h>
#include <shlobj.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace tu = winplat::testuser;

// Carries instructions in and observations out. The test fills select, selectByList and greyOk,
// Browse fills owner, and the callback records messages, changedTo and ownerDisabled.
struct CallbackLog {
  std::vector<UINT> messages;
  std::u16string changedTo;          // the path of BFFM_SELCHANGED's list
  std::u16string select;             // what BFFM_INITIALIZED selects
  bool selectByList = false;         // as an item list rather than a path
  bool greyOk = false;               // BFFM_ENABLEOK FALSE on every selection change
  bool ownerDisabled = false;
  HWND owner = nullptr;
};

// The log arrives as the lParam of the BROWSEINFOW, so it has to outlive the SHBrowseForFolderW
// call.
int CALLBACK Callback(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data) {
  auto* log = reinterpret_cast<CallbackLog*>(data);
  log->messages.push_back(msg);
  if (msg == BFFM_INITIALIZED) {
    // This can only be seen from inside the callback, while the browser is up. Without an owner it
    // stays false.
    log->ownerDisabled = log->owner && !IsWindowEnabled(log->owner);
    if (log->selectByList) {
      PIDLIST_ABSOLUTE list = ILCreateFromPathW(log->select.c_str());
      // FALSE says that the value is an item list, TRUE below that it is a path. SendMessageW
      // returns only after the message is handled, so the list can be freed straight away.
      SendMessageW(hwnd, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(list));
      ILFree(list);
    } else if (!log->select.empty()) {
      SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(log->select.c_str()));
    }
  } else if (msg == BFFM_SELCHANGED) {
    WCHAR path[MAX_PATH];
    if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) log->changedTo = path;
    if (log->greyOk) SendMessageW(hwnd, BFFM_ENABLEOK, 0, FALSE);
  }
  return 0;
}

// Answers and records are held outside the fixture, so they are cleared on both sides of each
// test. The root is a member and therefore exists before SetUp makes the folders.
class FolderBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    tu::clear_folder_dialogs();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Scans", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Scans\\Week 12", nullptr));
  }
  void TearDown() override { tu::clear_folder_dialogs(); }
  // Runs a browser with the flags the caller gives; the chosen path, or "<cancelled>".
  std::u16string Browse(CallbackLog* log, UINT flags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, HWND owner = nullptr) {
    // The marker shows whether the browser wrote a name: a cancelled one must leave it alone. In
    // that case displayName_ also keeps its earlier value.
    WCHAR name[MAX_PATH] = u"unchanged";
    BROWSEINFOW bi = {};
    bi.hwndOwner = owner;
    bi.pszDisplayName = name;
    bi.ulFlags = flags;
    bi.lpfn = Callback;
    bi.lParam = reinterpret_cast<LPARAM>(log);
    log->owner = owner;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
    if (!chosen) {
      EXPECT_EQ(std::u16string(name), u"unchanged");
      return u"<cancelled>";
    }
    WCHAR path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListW(chosen, path));
    // The returned list belongs to the caller and is freed once its path has been copied out.
    ILFree(chosen);
    displayName_ = name;
    return path;
  }
  winplat::FreshRoot root_;
  std::u16string displayName_;
};

TEST_F(FolderBrowser, TheCallbackSelectsAndTheChosenFolderComesBack) {
  for (bool byList : {false, true}) {
    SCOPED_TRACE(byList ? "selection as an item list" : "selection as a path");
    // The second pass expects exactly one record, so that of the first has to go.
    tu::clear_folder_dialogs();
    CallbackLog log;
    log.select = u"C:\\Scans";
    log.selectByList = byList;
    // The answer ends with a backslash, yet the path comes back without it and the display name is
    // the last folder alone.
    tu::answer_folder_dialog(u"C:\\Scans\\Week 12\\");
    EXPECT_EQ(Browse(&log), u"C:\\Scans\\Week 12");
    EXPECT_EQ(displayName_, u"Week 12");
    // A single selection change is expected, the one made by the answer. The selection that the
    // callback makes itself sends none.
    EXPECT_EQ(log.messages, (std::vector<UINT>{BFFM_INITIALIZED, BFFM_SELCHANGED}));
    EXPECT_EQ(log.changedTo, u"C:\\Scans\\Week 12");
    const auto records = tu::folder_dialogs();
    ASSERT_EQ(records.size(), 1u);
    // The record keeps what the callback selected, not what the user finally chose.
    EXPECT_EQ(records[0].selection, u"C:\\Scans");
    EXPECT_FALSE(records[0].cancelled);
    EXPECT_FALSE(IsWindow(records[0].browser));
  }
}

TEST_F(FolderBrowser, TheOwnerIsDisabledWhileTheBrowserIsUp) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"BrowserOwner";
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND owner = CreateWindowExW(0, u"BrowserOwner", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  CallbackLog log;
  tu::answer_folder_dialog(u"C:\\Scans");
  EXPECT_EQ(Browse(&log, BIF_RETURNONLYFSDIRS, owner), u"C:\\Scans");
  EXPECT_TRUE(log.ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(tu::folder_dialogs().at(0).owner, owner);
  // The window goes first because a class cannot be unregistered while a window of it exists.
  DestroyWindow(owner);
  UnregisterClassW(u"BrowserOwner", nullptr);
}

TEST_F(FolderBrowser, AnswersAPersonCouldNotGiveCancel) {
  // An empty answer that is queued means that the user cancels; queue set to false means that no
  // answer is waiting at all. Both end the same way.
  struct Case {
    const char* what;
    bool queue;
    std::u16string answer;
    UINT flags;
    bool greyOk;
  } cases[] = {
      {"no answer waiting", false, u"", BIF_RETURNONLYFSDIRS, false},
      {"cancelled", true, u"", BIF_RETURNONLYFSDIRS, false},
      {"a folder that does not exist", true, u"C:\\Nowhere", BIF_RETURNONLYFSDIRS, false},
      {"a folder where only computers are offered", true, u"C:\\Scans", BIF_BROWSEFORCOMPUTER, false},
      {"OK greyed by the callback", true, u"C:\\Scans", BIF_RETURNONLYFSDIRS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tu::clear_folder_dialogs();
    if (c.queue) tu::answer_folder_dialog(c.answer);
    CallbackLog log;
    log.greyOk = c.greyOk;
    EXPECT_EQ(Browse(&log, c.flags), u"<cancelled>");
    // Even a browser that ends in a cancel starts its callback and leaves a record.
    EXPECT_EQ(log.messages.at(0), UINT(BFFM_INITIALIZED));
    ASSERT_EQ(tu::folder_dialogs().size(), 1u);
  }
  EXPECT_EQ(ILCreateFromPathW(u"C:\\Nowhere"), nullptr);
}

}  // namespace
