// The device connection dialog against the simulated network scanners: the search and what it
// selects, what OK writes for an answering and a silent device, the USB port that contacts
// nothing, the address edit's rules, the record's address fields kept terminated, the controls
// locked while a worker runs, and its look in each language.
#include "dshelpers.h"
#include "language_library.h"
#include "lld.h"
#include "portdlg.h"
#include "simscanner.h"
#include "twain_test_util.h"
#include "twrc.h"
#include "../ui/stored_pictures.h"

#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tu = winplat::testuser;

namespace {

// The wrapper over the staged library, which records the community each detection is handed and
// holds every search and detection until the test lets one go (the gate is an auto-reset event),
// so that the test sees the dialog while its worker runs.
class RecordingLLD : public CLLDTavrel {
 public:
  RecordingLLD() : gate(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~RecordingLLD() override { CloseHandle(gate); }
  DevMonStatus DevMon_BroadcastMFP(int* count, char* list) override {
    if (!list) WaitForSingleObject(gate, 5000);
    return CLLDTavrel::DevMon_BroadcastMFP(count, list);
  }
  DevMonStatus DevMon_DetectNetMFP(void* request, const char* community) override {
    WaitForSingleObject(gate, 5000);
    {
      std::lock_guard<std::mutex> g(lock);
      communities.push_back(community ? community : "(null)");
    }
    return CLLDTavrel::DevMon_DetectNetMFP(request, community);
  }
  std::vector<std::string> Communities() {
    std::lock_guard<std::mutex> g(lock);
    return communities;
  }
  const HANDLE gate;

 private:
  std::mutex lock;
  std::vector<std::string> communities;
};

// The texts come from the language library; the model file and the scanner library are found
// beside the data source's module as ever.
class PortDialog : public twaintest::TextLibraryTest {
 protected:
  void SetUp() override {
    TextLibraryTest::SetUp();
    simscanner::StageNetworkScanners({u"10.0.0.5", u"10.0.0.6", u"10.0.0.7"});
    ASSERT_EQ(lld_.LoadLLD(), 1);
  }
  void TearDown() override {
    lld_.UnloadLLD();
    TextLibraryTest::TearDown();
  }
  static NewUIParameter Record(int mode, const char* search, const char* manual) {
    NewUIParameter p{};
    p.iPortType = mode;
    strcpy(p.szSearchAddress, search);
    strcpy(p.szManualAddress, manual);
    return p;
  }
  static tu::Query Dialog() { return tu::Query(u"#32770", LoadStringById(IDS_PORT)); }

  RecordingLLD lld_;
};

// Lets the worker's library call go and waits (real time) until the worker's done message is in
// the dialog's queue, taking the list messages the search thread sends meanwhile; the modal loop
// then handles it.
tu::Script& WaitForWorker(tu::Script& s, RecordingLLD& lld) {
  return s.then("the worker reports", [&lld](HWND dlg) {
    SetEvent(lld.gate);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG m;
    while (!PeekMessageW(&m, dlg, WM_DS_SEARCHDONE, WM_DS_CHECKDONE, PM_NOREMOVE)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  });
}

std::vector<std::u16string> ListItems(HWND list) {
  std::vector<std::u16string> items;
  const int n = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[300] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

// A search (held in the library until the test lets it go) locks every control that could start
// another request or end the dialog, and the close box does nothing; once done, the list holds
// the scanners found with the stored address selected, though it is not the first.
TEST_F(PortDialog, SearchListsTheScannersAndSelectsTheStoredAddress) {
  NewUIParameter record = Record(1, "10.0.0.6", "192.0.2.1");
  const NewUIParameter before = record;
  CPortSettingDlg dlg(&record, nullptr, &lld_);
  tu::Script s;
  s.wait_for(Dialog())
      .then("the stored address is the list's only entry", [](HWND d) {
        return ListItems(GetDlgItem(d, IDC_PORT_LIST)) == std::vector<std::u16string>{u"10.0.0.6"};
      })
      .click(IDC_PORT_REFRESH)
      .then("everything locked while it searches", [](HWND d) {
        bool locked = IsWindowVisible(GetDlgItem(d, IDC_PORT_BUSY)) != FALSE;
        for (int id : {IDC_PORT_USB, IDC_PORT_SEARCH, IDC_PORT_NAME, IDC_PORT_REFRESH, IDC_PORT_LIST, IDC_PORT_ADDRESS,
                       IDOK, IDCANCEL})
          locked = locked && !IsWindowEnabled(GetDlgItem(d, id));
        tu::close(d);
        return locked && IsWindow(d);
      });
  WaitForWorker(s, lld_)
      .then("found and selected", [](HWND d) {
        const HWND list = GetDlgItem(d, IDC_PORT_LIST);
        return ListItems(list) == std::vector<std::u16string>{u"10.0.0.5", u"10.0.0.6", u"10.0.0.7"} &&
               SendMessageW(list, CB_GETCURSEL, 0, 0) == 1 && IsWindowEnabled(list) && IsWindowEnabled(GetDlgItem(d, IDOK)) &&
               !IsWindowVisible(GetDlgItem(d, IDC_PORT_BUSY));
      })
      .expect_check(IDC_PORT_SEARCH, BST_CHECKED)
      .click(IDCANCEL);
  tu::ScriptRun run(s);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Searches"), 2);  // the count, then the list
}

// OK in each mode: a device that answers has the mode and both addresses written; a silent one
// shows text 1141, keeps the dialog open and has only the mode written; USB and an empty address
// ask no device. The detection is handed the configured SNMP read community.
TEST_F(PortDialog, OkWritesWhatTheDeviceConfirms) {
  struct Case {
    const char* what;
    int start;                // the record's mode
    int radio;                // clicked first, or 0
    const char16_t* typed;    // into the address edit, or null
    const char16_t* community;  // [TWAIN] "SNMP Community" of the model file, or null
    bool silent;              // 1141 is shown, then Cancel
    INT_PTR result;
    int mode;
    const char* search;
    const char* manual;
    const char* detected;  // the address the device was asked about, or null for none
    const char* communityHanded;
  };
  const Case cases[] = {
      {"the stored entry answers", 1, 0, nullptr, nullptr, false, IDOK, 1, "10.0.0.6", "192.0.2.1", "10.0.0.6", "meadow"},
      {"a community of the model file", 1, 0, nullptr, u"harbour", false, IDOK, 1, "10.0.0.6", "192.0.2.1", "10.0.0.6",
       "harbour"},
      {"a typed address answers", 1, IDC_PORT_NAME, u"10.0.0.7", nullptr, false, IDOK, 2, "10.0.0.6", "10.0.0.7",
       "10.0.0.7", "meadow"},
      {"a silent address", 1, IDC_PORT_NAME, u"10.0.0.9", nullptr, true, IDCANCEL, 2, "10.0.0.6", "192.0.2.1",
       "10.0.0.9", "meadow"},
      {"USB chosen", 1, IDC_PORT_USB, nullptr, nullptr, false, IDOK, 0, "10.0.0.6", "192.0.2.1", nullptr, nullptr},
      {"USB kept", 0, 0, nullptr, nullptr, false, IDOK, 0, "10.0.0.6", "192.0.2.1", nullptr, nullptr},
      {"an empty address", 2, 0, u"\b", nullptr, false, IDCANCEL, 2, "10.0.0.6", "192.0.2.1", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WCHAR ini[MAX_PATH];
    GetTwainIniPath(ini);
    ASSERT_TRUE(WritePrivateProfileStringW(u"TWAIN", u"SNMP Community", c.community, ini));
    simscanner::Set(u"Record", u"Detects", u"0");
    simscanner::Set(u"Record", u"Searches", u"0");
    simscanner::Set(u"Record", u"Detected", u"");
    const size_t handedBefore = lld_.Communities().size();
    NewUIParameter record = Record(c.start, "10.0.0.6", "192.0.2.1");
    CPortSettingDlg dlg(&record, nullptr, &lld_);
    tu::Script s;
    s.wait_for(Dialog());
    if (c.radio) s.click(c.radio);
    if (c.typed) s.type(IDC_PORT_ADDRESS, c.typed, true);
    s.click(IDOK);
    if (c.detected) WaitForWorker(s, lld_);
    if (c.silent) {
      s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_ERROR)))
          .expect_text(IDC_ERROR_TEXT, LoadStringById(IDS_PORT_NO_ANSWER))
          .click(IDOK)
          .wait_for(Dialog());
    }
    if (c.result == IDCANCEL) s.click(IDCANCEL);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_EQ(record.iPortType, c.mode);
    EXPECT_STREQ(record.szSearchAddress, c.search);
    EXPECT_STREQ(record.szManualAddress, c.manual);
    EXPECT_EQ(simscanner::GetInt(u"Record", u"Searches"), 0);
    EXPECT_EQ(simscanner::GetInt(u"Record", u"Detects"), c.detected ? 1 : 0);
    if (c.detected) {
      WCHAR asked[300] = {};
      GetPrivateProfileStringW(u"Record", u"Detected", u"", asked, 300, simscanner::kStateFile);
      EXPECT_EQ(winplat::to_utf8(asked), c.detected);
      const std::vector<std::string> handed = lld_.Communities();
      ASSERT_EQ(handed.size(), handedBefore + 1);
      EXPECT_EQ(handed.back(), c.communityHanded);
    }
  }
}

// Without a record the dialog reads and writes nothing: OK asks no device and does not end it.
TEST_F(PortDialog, WithoutARecordOkDoesNothing) {
  CPortSettingDlg dlg(nullptr, nullptr, &lld_);
  tu::Script s;
  s.wait_for(Dialog())
      .click(IDC_PORT_NAME)
      .type(IDC_PORT_ADDRESS, u"10.0.0.5")
      .click(IDOK)
      .then("still open, nothing running", [](HWND d) {
        return IsWindowEnabled(GetDlgItem(d, IDOK)) && !IsWindowVisible(GetDlgItem(d, IDC_PORT_BUSY));
      })
      .click(IDCANCEL);
  tu::ScriptRun run(s);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Detects"), 0);
}

// The address edit's rules, typed or pasted over the whole text: characters outside letters,
// digits and . - : % / go, the text ends before a fourth dot, and a text longer than 48
// characters gives way to the one before it.
TEST_F(PortDialog, AddressEditRules) {
  const std::u16string forty8 = u"scanner-" + std::u16string(40, u'a');
  struct Case {
    const char* what;
    bool pasted;
    std::u16string text;
    std::u16string shown;
  };
  const Case cases[] = {
      {"a fourth dot pasted", true, u"192.168.1.10.5", u"192.168.1.10"},
      // Typed, the fourth dot is refused as it comes; what follows it is typed on.
      {"a fourth dot typed", false, u"192.168.1.10.5", u"192.168.1.105"},
      {"two neighbours outside the set", true, u"ab #1", u"ab1"},
      {"outside the set, typed", false, u"scan_er 1.local", u"scaner1.local"},
      {"the set's punctuation", true, u"fe80::1%eth0/64", u"fe80::1%eth0/64"},
      {"48 characters pasted", true, forty8, forty8},
      {"49 characters pasted", true, forty8 + u"b", u"10.0.0.1"},
      {"a 49th character typed", false, forty8 + u"b", forty8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewUIParameter record = Record(2, "", "10.0.0.1");
    CPortSettingDlg dlg(&record, nullptr, &lld_);
    tu::Script s;
    s.wait_for(Dialog()).expect_text(IDC_PORT_ADDRESS, u"10.0.0.1");
    if (c.pasted) {
      s.then("select all and paste", [&c](HWND d) {
        const HWND edit = GetDlgItem(d, IDC_PORT_ADDRESS);
        SetFocus(edit);
        return tu::press_ctrl_key('A') && tu::paste(edit, c.text);
      });
    } else {
      s.type(IDC_PORT_ADDRESS, c.text, true);
    }
    std::u16string shown;
    s.then("read the edit", [&shown](HWND d) {
       shown = tu::text(GetDlgItem(d, IDC_PORT_ADDRESS));
       return true;
     })
        .expect_check(IDC_PORT_NAME, BST_CHECKED)
        .click(IDCANCEL);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_EQ(winplat::to_utf8(shown), winplat::to_utf8(c.shown));
    EXPECT_EQ(dlg.GetMode(), 2);
  }
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Detects"), 0);
}

// A record whose search address fills its 256 bytes without a terminator: the dialog reads no
// further than the field, asks for the address cut to 255 bytes, and stores the accepted address
// cut and terminated, the field after it untouched.
TEST_F(PortDialog, AFullAddressFieldIsStoredTerminated) {
  const std::string longest(255, 'a');
  simscanner::StageNetworkScanners({winplat::to_utf16(longest).c_str()});
  NewUIParameter record = Record(1, "", "10.0.0.5");
  memset(record.szSearchAddress, 'a', sizeof record.szSearchAddress);
  CPortSettingDlg dlg(&record, nullptr, &lld_);
  tu::Script s;
  s.wait_for(Dialog()).then("the list shows the whole field and no more", [](HWND d) {
    return ListItems(GetDlgItem(d, IDC_PORT_LIST)) == std::vector<std::u16string>{std::u16string(256, u'a')};
  });
  s.click(IDOK);
  WaitForWorker(s, lld_);
  tu::ScriptRun run(s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  EXPECT_EQ(record.iPortType, 1);
  EXPECT_EQ(record.szSearchAddress[255], '\0');
  EXPECT_EQ(std::string(record.szSearchAddress), longest);
  EXPECT_STREQ(record.szManualAddress, "10.0.0.5");
}

// The dialog in each language after the search radio started a search, compared with the stored
// pictures.
TEST_F(PortDialog, LooksAsStored) {
  for (const twaintest::StagedLanguage& l : twaintest::kStagedLanguages) {
    SCOPED_TRACE(l.code);
    UseTextLibrary(l.library);
    const std::string name = std::string("port_") + l.code;
    NewUIParameter record = Record(0, "10.0.0.6", "192.0.2.1");
    CPortSettingDlg dlg(&record, nullptr, &lld_);
    tu::Script s;
    s.wait_for(Dialog()).click(IDC_PORT_SEARCH);
    WaitForWorker(s, lld_).expect_check(IDC_PORT_SEARCH, BST_CHECKED);
    Shoot(s, name).click(IDCANCEL);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    ExpectPicture(name);
  }
}

}  // namespace
