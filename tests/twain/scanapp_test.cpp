// The scanning application drives the staged source in processes of its own: open and enable
// cycles shared with this process, and a source held enabled by one process kept from another
// until that process ends.
#include "pictures.h"
#include "twain_session.h"

namespace {

using twaintest::App;
using twaintest::MutexExists;
using twaintest::StagedSource;
using twaintest::ReadLog;
using twaintest::RunScanApp;
using twaintest::StartScanApp;

TEST(TwainScanApp, OpenEnableCyclesHereEachFollowedByAScanFromAnotherProcess) {
  StagedSource staged;
  App app;
  ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
    ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
    ASSERT_EQ(app.Disable(), TWRC_SUCCESS);
    ASSERT_EQ(app.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(RunScanApp(staged, "cycle", u"--pixeltype 1 --resolution 300 --size 3"), 0u);
    const std::string log = ReadLog(staged, "cycle");
    EXPECT_NE(log.find("DAT_IDENTITY MSG_OPENDS -> TWRC 0 TWCC 0"), std::string::npos) << log;
    EXPECT_NE(log.find("ICAP_XRESOLUTION MSG_SET -> TWRC 0"), std::string::npos) << log;
    EXPECT_NE(log.find("DAT_USERINTERFACE MSG_ENABLEDS -> TWRC 0"), std::string::npos) << log;
    // US letter at 300 dpi in grey.
    EXPECT_NE(log.find("TWRC_DSEVENT 0x0101"), std::string::npos) << log;
    EXPECT_NE(log.find("page 1: 2550 x 3300, 8 bits"), std::string::npos) << log;
    EXPECT_NE(log.find("DAT_IDENTITY MSG_CLOSEDS -> TWRC 0"), std::string::npos) << log;
    EXPECT_FALSE(MutexExists());
  }
}

TEST(TwainScanApp, ASourceEnabledInOneProcessIsRefusedToAnotherUntilThatOneEnds) {
  StagedSource staged;
  HANDLE a = StartScanApp(staged, "a", u"--showui 1 --stay");
  ASSERT_TRUE(a);
  bool enabled = false;
  for (int i = 0; i < 3000 && !enabled; ++i) {
    enabled = ReadLog(staged, "a").find("MSG_ENABLEDS -> TWRC 0") != std::string::npos;
    if (!enabled) Sleep(10);
  }
  ASSERT_TRUE(enabled) << ReadLog(staged, "a");
  EXPECT_EQ(RunScanApp(staged, "b", u""), 2u);
  EXPECT_NE(ReadLog(staged, "b").find("DAT_IDENTITY MSG_OPENDS -> TWRC 1 TWCC 4"), std::string::npos)
      << ReadLog(staged, "b");
  // This process is kept out as well.
  {
    App app;
    ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenSource(), TWRC_FAILURE);
    EXPECT_EQ(app.ManagerStatus(), TWCC_MAXCONNECTIONS);
  }
  ASSERT_TRUE(TerminateProcess(a, 9));
  EXPECT_EQ(WaitForSingleObject(a, 60000), WAIT_OBJECT_0);
  CloseHandle(a);
  EXPECT_EQ(RunScanApp(staged, "b", u""), 0u) << ReadLog(staged, "b");
}

// The pages of a feeder batch follow one another in state 6 without a notification of their own
// (the source counts "one more" while the feeder holds paper): the application takes the pages it
// wants and gives up the rest, back to state 5.
TEST(TwainScanApp, FeederPagesComeOneAfterAnotherUpToThoseWanted) {
  StagedSource staged;
  CreateDirectoryW(u"C:\\stack", nullptr);
  for (int i = 0; i < 3; ++i) {
    const std::u16string name = u"C:\\stack\\side" + simscanner::Number(i) + u".png";
    twaintest::WriteMachineFile(name.c_str(), twaintest::PictureFile(true, 150, 150, 1,
                                                                    std::vector<BYTE>(150 * 150, static_cast<BYTE>(40 * i))));
  }
  simscanner::StageFeeder(u"C:\\stack", 75);
  struct Case {
    const char16_t* pages;
    std::vector<std::string> pending;
    bool reset;
  };
  for (const Case& c : {Case{u"3", {"pending 1", "pending 1", "pending 0"}, false}, Case{u"2", {"pending 1", "pending 1"}, true}}) {
    SCOPED_TRACE(testing::Message() << "pages " << std::string(c.pages, c.pages + 1));
    const std::u16string options = u"--feeder 1 --pixeltype 1 --resolution 75 --frame 0,0,2,2 --xfermech 0 --pages ";
    ASSERT_EQ(RunScanApp(staged, "feeder", options + c.pages), 0u);
    const std::string log = ReadLog(staged, "feeder");
    std::vector<std::string> pending;
    for (size_t at = log.find("pending "); at != std::string::npos; at = log.find("pending ", at + 1))
      pending.push_back(log.substr(at, log.find('\n', at) - at));
    EXPECT_EQ(pending, c.pending) << log;
    EXPECT_EQ(log.find("DAT_PENDINGXFERS MSG_RESET -> TWRC 0") != std::string::npos, c.reset) << log;
    EXPECT_NE(log.find("DAT_USERINTERFACE MSG_DISABLEDS -> TWRC 0"), std::string::npos) << log;
    for (size_t page = 1; page <= c.pending.size(); ++page)
      EXPECT_TRUE(std::filesystem::exists(staged.root().host("Windows/Temp/feeder/page" + std::to_string(page) + ".png")));
  }
}

}  // namespace
