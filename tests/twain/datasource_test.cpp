// The data source through the source manager: the TWAIN state table, the mutex that keeps a
// second process out, the notifications and the entry's own checks.
#include "capability.h"
#include "twain_session.h"

#include <memory>

namespace {

using twaintest::App;
using twaintest::Codes;
using twaintest::MutexExists;
using twaintest::StagedSource;

// Comparing both codes keeps failures with different reasons apart: kSeq and kProto share
// TWRC_FAILURE and differ only in the condition.
constexpr Codes kOk = {TWRC_SUCCESS, TWCC_SUCCESS};
constexpr Codes kSeq = {TWRC_FAILURE, TWCC_SEQERROR};
constexpr Codes kProto = {TWRC_FAILURE, TWCC_BADPROTOCOL};

// An application with the source in TWAIN state 3 to 6. In state 3 (opened once and closed
// again) the manager no longer passes calls, so they go to the source's entry directly; the
// manager frees the source's library at the close, so the session holds it loaded itself.
class Session {
 public:
  // The state is fixed for the session's life. A test that opens or closes the source through
  // app() does not change state_, so Try goes on routing its calls by the state asked for here.
  explicit Session(int state) : state_(state) { Start(); }
  ~Session() { Release(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // A new application brought to the state again.
  void Restart() {
    // The old application must go first: Start builds the new App before the assignment would
    // destroy the old one, so without this reset two would exist at once.
    app_.reset();
    Release();
    Start();
  }
  // Returns the result together with its condition. In state 3 the condition is fetched only after
  // TWRC_FAILURE, and any other result is paired with TWCC_SUCCESS unasked.
  Codes Try(TW_UINT16 dat, TW_UINT16 msg, void* data, TW_UINT32 dg = DG_CONTROL) {
    if (state_ != 3) return app_->Try(dat, msg, data, dg);
    DSENTRYPROC ds = app_->SourceEntry();
    EXPECT_TRUE(ds);
    const TW_UINT16 rc = ds(&app_->identity(), dg, dat, msg, data);
    if (rc != TWRC_FAILURE) return {rc, TWCC_SUCCESS};
    TW_STATUS s = {};
    // The status is asked of the same entry and identity as the failed call. Reading it also
    // clears it, so the next call starts with no condition held over.
    EXPECT_EQ(ds(&app_->identity(), DG_CONTROL, DAT_STATUS, MSG_GET, &s), TWRC_SUCCESS);
    return {rc, s.ConditionCode};
  }

  // Declared before app_, so the source is staged before Start opens it and stays staged until the
  // application has been destroyed.
  StagedSource staged;
  App& app() { return *app_; }

 private:
  void Start() {
    app_ = std::make_unique<App>();
    App& app = *app_;
    EXPECT_TRUE(app.ready());
    EXPECT_EQ(app.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenSource(), TWRC_SUCCESS);
    if (state_ == 3) {
      // Taken while the source is still open: this second reference keeps the module, and the
      // entry pointer that Try uses, valid after the close below.
      held_ = LoadLibraryW(twaintest::kSourcePath);
      EXPECT_NE(held_, nullptr);
      EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
    }
    if (state_ >= 5) {
      // State 5 shows the window and waits there. State 6 enables without one, and the scan this
      // starts makes the page ready.
      EXPECT_EQ(app.Enable(state_ == 5), TWRC_SUCCESS);
    }
    if (state_ == 6) {
      // The ready message marks the step from state 5 to 6. Exactly one must have come, or the
      // tests of state 6 would start from the wrong place.
      EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
    }
  }

  void Release() {
    // Gives back the one reference Start took. Only state 3 takes one, and clearing the handle
    // lets Restart and the destructor both come through here without freeing it twice.
    if (held_) FreeLibrary(held_);
    held_ = nullptr;
  }

  int state_;
  std::unique_ptr<App> app_;
  HMODULE held_ = nullptr;
};

// One buffer for whichever structure a row's DAT expects, so the table loop can pass the same
// address for all rows.
union AnyData {
  TW_IDENTITY identity;
  TW_USERINTERFACE ui;
  TW_SETUPMEMXFER mem;
  TW_SETUPFILEXFER file;
  TW_STATUS status;
  TW_UINT32 group;
  TW_PALETTE8 palette;
  TW_IMAGELAYOUT layout;
  TW_IMAGEINFO info;
  TW_PENDINGXFERS pending;
  TW_CAPABILITY cap;
  TW_IMAGEMEMXFER memxfer;
};

struct Row {
  const char* name;
  TW_UINT16 dat, msg;
  // Indexed by state minus 3: for "enableds", in[1] is state 4, the one state in which enabling
  // succeeds.
  Codes in[4];  // states 3, 4, 5, 6
};

TEST(TwainStateTable, EveryHandledTripletInStatesThreeToSix) {
  // The rows also fix the order of the source's checks. Where a DAT is bound to a state, a wrong
  // state is reported before an unknown message: "imageinfo set" gives kSeq in states 3 to 5 and
  // kProto only in 6. "status set" and "pendingxfers set" give kProto even in state 3.
  const Row rows[] = {
      {"identity get", DAT_IDENTITY, MSG_GET, {kOk, kOk, kOk, kOk}},
      {"identity set", DAT_IDENTITY, MSG_SET, {kProto, kProto, kProto, kProto}},
      {"closeds", DAT_IDENTITY, MSG_CLOSEDS, {kSeq, kOk, kOk, kOk}},
      {"enableds", DAT_USERINTERFACE, MSG_ENABLEDS, {kSeq, kOk, kSeq, kSeq}},
      {"disableds", DAT_USERINTERFACE, MSG_DISABLEDS, {kSeq, kSeq, kOk, kOk}},
      {"userinterface get", DAT_USERINTERFACE, MSG_GET, {kProto, kProto, kProto, kProto}},
      {"xfergroup get", DAT_XFERGROUP, MSG_GET, {kSeq, kOk, kOk, kOk}},
      {"xfergroup set", DAT_XFERGROUP, MSG_SET, {kSeq, kOk, kOk, kOk}},
      {"xfergroup getfirst", DAT_XFERGROUP, MSG_GETFIRST, {kSeq, kProto, kProto, kProto}},
      {"setupmemxfer get", DAT_SETUPMEMXFER, MSG_GET, {kSeq, kOk, kOk, kOk}},
      {"setupmemxfer set", DAT_SETUPMEMXFER, MSG_SET, {kSeq, kProto, kProto, kProto}},
      {"setupfilexfer get", DAT_SETUPFILEXFER, MSG_GET, {kSeq, kOk, kOk, kOk}},
      {"setupfilexfer reset", DAT_SETUPFILEXFER, MSG_RESET, {kSeq, kProto, kProto, kProto}},
      {"status get", DAT_STATUS, MSG_GET, {kOk, kOk, kOk, kOk}},
      {"status set", DAT_STATUS, MSG_SET, {kProto, kProto, kProto, kProto}},
      {"palette8 get", DAT_PALETTE8, MSG_GET, {kSeq, kOk, kOk, kOk}},
      {"palette8 getcurrent", DAT_PALETTE8, MSG_GETCURRENT, {kSeq, kProto, kProto, kProto}},
      {"imagelayout get", DAT_IMAGELAYOUT, MSG_GET, {kOk, kOk, kOk, kOk}},
      {"imagelayout reset", DAT_IMAGELAYOUT, MSG_RESET, {kOk, kOk, kOk, kOk}},
      {"imagelayout getfirst", DAT_IMAGELAYOUT, MSG_GETFIRST, {kProto, kProto, kProto, kProto}},
      {"imageinfo get", DAT_IMAGEINFO, MSG_GET, {kSeq, kSeq, kSeq, kOk}},
      {"imageinfo set", DAT_IMAGEINFO, MSG_SET, {kSeq, kSeq, kSeq, kProto}},
      {"nativexfer set", DAT_IMAGENATIVEXFER, MSG_SET, {kSeq, kSeq, kSeq, kProto}},
      // No transfer file has been set: nothing can be written, and the page is gone.
      {"filexfer get", DAT_IMAGEFILEXFER, MSG_GET, {kSeq, kSeq, kSeq, {TWRC_FAILURE, TWCC_BUMMER}}},
      {"memxfer set", DAT_IMAGEMEMXFER, MSG_SET, {kSeq, kSeq, kSeq, kProto}},
      {"pendingxfers get", DAT_PENDINGXFERS, MSG_GET, {kSeq, kOk, kOk, kOk}},
      {"pendingxfers reset", DAT_PENDINGXFERS, MSG_RESET, {kSeq, kSeq, kSeq, kOk}},
      {"pendingxfers set", DAT_PENDINGXFERS, MSG_SET, {kProto, kProto, kProto, kProto}},
  };
  for (int state = 3; state <= 6; ++state) {
    // One session serves all rows of a state, so each row relies on the ones before it having left
    // the state alone or been followed by a restart.
    Session s(state);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + " in state " + std::to_string(state));
      AnyData data = {};
      // Identity calls name the source in their data, and MSG_CLOSEDS needs the identity the
      // manager opened.
      if (row.dat == DAT_IDENTITY) data.identity = s.app().source();
      const Codes want = row.in[state - 3];
      EXPECT_EQ(s.Try(row.dat, row.msg, &data), want);
      // Whether the row has left the state under test. A refused call has not: "enableds" in state
      // 5 expects kSeq, so the session is kept. The file transfer in state 6 is the exception,
      // since it fails and still uses up the page.
      const bool moved = (want.rc == TWRC_SUCCESS &&
                          (row.msg == MSG_CLOSEDS || row.msg == MSG_ENABLEDS || row.msg == MSG_DISABLEDS ||
                           (row.dat == DAT_PENDINGXFERS && row.msg == MSG_RESET))) ||
                         (row.dat == DAT_IMAGEFILEXFER && state == 6);
      // After a successful close the manager has no open source to pass a status call to. In state
      // 3 the close is refused and calls go to the entry directly, so the check still works.
      if (row.msg != MSG_CLOSEDS || state == 3) {
        // DAT_STATUS has handed the condition over.
        EXPECT_EQ(s.Try(DAT_STATUS, MSG_GET, &data), kOk);
        EXPECT_EQ(s.Try(DAT_STATUS, MSG_GET, &data), kOk);
        EXPECT_EQ(data.status.ConditionCode, TWCC_SUCCESS);
      }
      if (moved) s.Restart();
    }
  }
}

TEST(TwainStateTable, CapabilitiesAnswerInEveryOpenStateAndDataGroupsShareTheirHandlers) {
  for (int state = 4; state <= 6; ++state) {
    SCOPED_TRACE(state);
    Session s(state);
    // The container type is a 16-bit field, and brace initialization rejects a constant that does
    // not fit it, hence the mask.
    TW_CAPABILITY cap = {CAP_XFERCOUNT, TWON_DONTCARE32 & 0xFFFF, nullptr};
    EXPECT_EQ(s.Try(DAT_CAPABILITY, MSG_GETCURRENT, &cap), kOk);
    // The source allocated the container and the caller frees it. The handle is loaded by byte
    // offset because TWAIN's packed structures do not promise it pointer alignment.
    GlobalFree(TwLoad<HGLOBAL>(reinterpret_cast<BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer)));
    // The same identity request, sent under the image group instead of the control group, must
    // reach the same handler.
    TW_IDENTITY id = {};
    EXPECT_EQ(s.Try(DAT_IDENTITY, MSG_GET, &id, DG_IMAGE), kOk);
    EXPECT_STREQ(id.ProductName, twaintest::kProductName);
  }
}

TEST(TwainEntry, AnUnhandledDatFailsAndLeavesTheConditionAsItWas) {
  Session s(4);
  AnyData data = {};
  // Leaves a known condition behind. The unhandled DAT that follows must fail without replacing
  // it, and the first Status then takes it away. The second unhandled call therefore finds nothing
  // held and must not add a condition of its own, so Status gives TWCC_SUCCESS.
  EXPECT_EQ(s.app().Ds(DAT_IMAGEINFO, MSG_GET, &data), TWRC_FAILURE);  // TWCC_SEQERROR in state 4
  EXPECT_EQ(s.app().Ds(DAT_EXTIMAGEINFO, MSG_GET, &data, DG_IMAGE), TWRC_FAILURE);
  EXPECT_EQ(s.app().Status(), TWCC_SEQERROR);
  EXPECT_EQ(s.app().Ds(DAT_EXTIMAGEINFO, MSG_GET, &data, DG_IMAGE), TWRC_FAILURE);
  EXPECT_EQ(s.app().Status(), TWCC_SUCCESS);
}

TEST(TwainEntry, ProcessEventIsNeverTheSourcesOwnBeforeOrAfterOpen) {
  Session s(3);  // opened and closed: the module is loaded, no application recorded
  DSENTRYPROC ds = s.app().SourceEntry();
  ASSERT_TRUE(ds);
  MSG msg = {};
  // The message field starts out nonzero, so finding MSG_NULL afterwards proves that the source
  // wrote it.
  TW_EVENT ev = {&msg, 0xFFFF};
  EXPECT_EQ(ds(&s.app().identity(), DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev), TWRC_NOTDSEVENT);
  EXPECT_EQ(ev.TWMessage, MSG_NULL);
  ASSERT_EQ(s.app().OpenSource(), TWRC_SUCCESS);
  // Set again, or the MSG_NULL left by the first call would pass for the second one's answer.
  ev.TWMessage = 0xFFFF;
  EXPECT_EQ(s.app().Ds(DAT_EVENT, MSG_PROCESSEVENT, &ev), TWRC_NOTDSEVENT);
  EXPECT_EQ(ev.TWMessage, MSG_NULL);
}

TEST(TwainEntry, ANullDataPointerIsABadValueNeverAWrite) {
  Session s(4);
  DSENTRYPROC ds = s.app().SourceEntry();
  ASSERT_TRUE(ds);
  for (TW_UINT16 dat : {DAT_EVENT, DAT_STATUS, DAT_CAPABILITY, DAT_IDENTITY, DAT_SETUPFILEXFER}) {
    SCOPED_TRACE(dat);
    // Each DAT gets a message it handles, so the failure comes from the null pointer and not from
    // an unknown message.
    const TW_UINT16 msg = dat == DAT_EVENT ? MSG_PROCESSEVENT : MSG_GET;
    // Called at the entry directly, so the null reaches the source's own check. The Status after
    // it clears the condition, which makes each TWCC_BADVALUE the work of that round's call.
    EXPECT_EQ(ds(&s.app().identity(), DG_CONTROL, dat, msg, nullptr), TWRC_FAILURE);
    EXPECT_EQ(s.app().Status(), TWCC_BADVALUE);
  }
}

TEST(TwainEntry, OnlyTheApplicationThatOpenedTheSourceIsAnswered) {
  Session s(4);
  DSENTRYPROC ds = s.app().SourceEntry();
  ASSERT_TRUE(ds);
  TW_IDENTITY foreign = s.app().identity();
  // Everything but the Id stays equal, so the Id alone must be enough to tell the applications
  // apart.
  foreign.Id += 7;
  TW_STATUS status = {};
  AnyData data = {};
  EXPECT_EQ(s.app().Ds(DAT_SETUPMEMXFER, MSG_SET, &data), TWRC_FAILURE);  // TWCC_BADPROTOCOL held
  // A status read normally hands over the condition and clears it. From a stranger it must do
  // neither, and the null caller's close below must not close the source, or the owner's Status
  // would not find its condition.
  EXPECT_EQ(ds(&foreign, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
  EXPECT_EQ(ds(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &s.app().source()), TWRC_FAILURE);
  EXPECT_EQ(s.app().Status(), TWCC_BADPROTOCOL);  // the owner's condition, untouched
}

TEST(TwainMutex, EnableOutOfStateLeavesNoMutexAndCloseFromStateFiveReleasesIt) {
  {
    Session s(3);
    DSENTRYPROC ds = s.app().SourceEntry();
    ASSERT_TRUE(ds);
    TW_USERINTERFACE ui = {TRUE, FALSE, nullptr};
    EXPECT_EQ(ds(&s.app().identity(), DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_FALSE(MutexExists());
    // The refused enable must not get in the way of a normal open afterwards.
    EXPECT_EQ(s.app().OpenSource(), TWRC_SUCCESS);
  }
  Session s(5);
  EXPECT_TRUE(MutexExists());
  // Closed straight from state 5 with no disable before it, so the close itself has to give up the
  // mutex. The open and enable that follow show nothing was left behind.
  EXPECT_EQ(s.app().CloseSource(), TWRC_SUCCESS);
  EXPECT_FALSE(MutexExists());
  EXPECT_EQ(s.app().OpenSource(), TWRC_SUCCESS);
  EXPECT_EQ(s.app().Enable(true), TWRC_SUCCESS);
}

TEST(TwainMutex, ASourceEnabledElsewhereRefusesOpenAndEnable) {
  Session s(4);
  // Another process enables the source between this one's open and enable.
  HANDLE other = CreateMutexW(nullptr, FALSE, twaintest::kMutexName);
  ASSERT_TRUE(other);
  EXPECT_EQ(s.app().Try(DAT_USERINTERFACE, MSG_ENABLEDS, nullptr).rc, TWRC_FAILURE);  // null data
  EXPECT_EQ(s.app().Enable(true), TWRC_FAILURE);
  EXPECT_EQ(s.app().Status(), TWCC_MAXCONNECTIONS);
  // The refused enable left the source in state 4, so it can still be closed.
  EXPECT_EQ(s.app().CloseSource(), TWRC_SUCCESS);
  EXPECT_EQ(s.app().OpenSource(), TWRC_FAILURE);
  // The open failed, so there is no open source to ask; the reason is read from the manager.
  EXPECT_EQ(s.app().ManagerStatus(), TWCC_MAXCONNECTIONS);
  // The last handle to a named mutex takes the name with it, and the source can be opened again at
  // once.
  CloseHandle(other);
  EXPECT_FALSE(MutexExists());
  EXPECT_EQ(s.app().OpenSource(), TWRC_SUCCESS);
  EXPECT_EQ(s.app().Enable(true), TWRC_SUCCESS);
  EXPECT_EQ(s.app().Disable(), TWRC_SUCCESS);
  EXPECT_FALSE(MutexExists());
}

// A windowless scan that fails answers MSG_ENABLEDS: TWRC_FAILURE, TWCC_BUMMER (no box told the
// user), the source still in state 4 without its mutex and without a close request; the next
// enable scans.
TEST(TwainNotifications, AWindowlessScanIsReadyOnceAndAFailedOneFailsTheEnable) {
  Session s(4);
  EXPECT_EQ(s.app().Enable(false), TWRC_SUCCESS);
  EXPECT_EQ(s.app().Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
  // Reading the events empties the list, so this second read shows that no further message came.
  EXPECT_EQ(s.app().Events(), std::vector<TW_UINT16>{});
  EXPECT_EQ(s.app().Disable(), TWRC_SUCCESS);

  auto fail = s.app().SourceExport<void(WINAPI*)(int)>("HeadlessFailScan");
  ASSERT_TRUE(fail);
  fail(1);
  // All zero means no window is shown, which makes this the windowless enable.
  TW_USERINTERFACE ui = {};
  EXPECT_EQ(s.app().Try(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), (Codes{TWRC_FAILURE, TWCC_BUMMER}));
  EXPECT_EQ(s.app().Events(), std::vector<TW_UINT16>{});
  EXPECT_FALSE(MutexExists());
  TW_IMAGEINFO info = {};
  // The two refusals together pin down the state: no image info means it is not 6, and no disable
  // means it is not 5.
  EXPECT_EQ(s.app().Try(DAT_IMAGEINFO, MSG_GET, &info), (Codes{TWRC_FAILURE, TWCC_SEQERROR}));
  EXPECT_EQ(s.app().Try(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), (Codes{TWRC_FAILURE, TWCC_SEQERROR}));
  fail(0);
  EXPECT_EQ(s.app().Enable(false), TWRC_SUCCESS);
  EXPECT_EQ(s.app().Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
  EXPECT_EQ(s.app().Disable(), TWRC_SUCCESS);
}

TEST(TwainNotifications, TheUsersCloseOfAShownWindowAsksOnceBetweenEnables) {
  Session s(5);
  auto close = s.app().SourceExport<void(WINAPI*)()>("HeadlessUserClose");
  auto request = s.app().SourceExport<void(WINAPI*)()>("HeadlessRequestClose");
  ASSERT_TRUE(close && request);
  request();  // a shown window the user has not closed: no request
  EXPECT_EQ(s.app().Events(), std::vector<TW_UINT16>{});
  close();
  // The second close comes before the application has answered the first and must not add another
  // request.
  close();
  EXPECT_EQ(s.app().Events(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
  EXPECT_EQ(s.app().Disable(), TWRC_SUCCESS);
  EXPECT_EQ(s.app().Enable(true), TWRC_SUCCESS);
  EXPECT_EQ(s.app().Events(), std::vector<TW_UINT16>{});  // re-armed, the new window not closed
  close();
  EXPECT_EQ(s.app().Events(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
}

TEST(TwainUIHost, AnAppModeWindowKeptOverDisableIsReplacedWithItsHookAtTheNextEnable) {
  Session s(4);
  TW_CAPABILITY cap = {CAP_APP_MODE, TWON_ONEVALUE, nullptr};
  HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
  auto* one = static_cast<BYTE*>(GlobalLock(h));
  // The container is packed: the item type fills the first two bytes and the value follows at
  // offset 2, where a 32-bit store may be unaligned.
  TwStore<TW_UINT16>(one, TWTY_BOOL);
  TwStore<TW_UINT32>(one + 2, TRUE);
  GlobalUnlock(h);
  TwStore(reinterpret_cast<BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer), static_cast<TW_HANDLE>(h));
  ASSERT_EQ(s.app().Ds(DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS);
  // The application still owns the container after MSG_SET and frees it once the call has
  // returned.
  GlobalFree(h);
  auto counts = s.app().SourceExport<void(WINAPI*)(int*)>("HeadlessCounts");
  ASSERT_TRUE(counts);
  int c[4] = {};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(s.app().Enable(true), TWRC_SUCCESS);
    ASSERT_EQ(s.app().Disable(), TWRC_SUCCESS);
    counts(c);
    // Counted after the disable: the window and its hook outlive it, and the next enable must swap
    // them for new ones instead of adding to them. Three rounds thus end with one window, one hook
    // and three windows created.
    EXPECT_EQ(c[0], 1) << "windows";
    EXPECT_EQ(c[1], 1) << "hooks";
  }
  EXPECT_EQ(c[2], 3) << "windows created";
  EXPECT_EQ(s.app().CloseSource(), TWRC_SUCCESS);
}

TEST(TwainUIHost, TenLoadsAndUnloadsOfTheSource) {
  StagedSource staged;
  for (int i = 0; i < 10; ++i) {
    App app;
    ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
    ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
    // Even rounds show the window and odd ones scan without it, so both ways of enabling are
    // followed by a close with no disable between.
    ASSERT_EQ(app.Enable(i % 2 == 0), TWRC_SUCCESS);
    ASSERT_EQ(app.CloseSource(), TWRC_SUCCESS);
    EXPECT_FALSE(MutexExists());
  }
  // Null only if every load was matched by a free; one reference left over in any round would keep
  // the module in the process.
  EXPECT_EQ(GetModuleHandleW(twaintest::kSourcePath), nullptr);
}

}  // namespace

namespace {

// Whether text is whole UTF-8: no sequence cut at its end.
bool WholeUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3, the first byte of "Ü", shifted right by 5 is 6, so 2
    // bytes. A byte from the middle of a character, such as 0x9C, fits no pattern and gives 0.
    // Only lead bytes and lengths are judged, so a string ending in a lone 0xC3 fails because 2
    // bytes no longer fit.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    i += len;
  }
  return true;
}

TEST(TwainIdentity, LongNamesAreCutToTheirFieldOnACharacterBoundary) {
  StagedSource staged;
  // 31 characters before " TWAIN"; the accented ones take two bytes each.
  StagedSource::SetModelKey(u"Product Name(VL7700)", u"Übersicht Scanner ÄÖÜ Edition X");
  // Here the 33rd byte is the space after "Imagerie", so this name is cut between words, while the
  // product name is cut after "Edition".
  StagedSource::SetModelKey(u"Manufacturer", u"Société Européenne d'Imagerie Numérique");
  App app;
  ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
  TW_IDENTITY id = {};
  ASSERT_EQ(app.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS);
  // Bounded by the field's size, so a name that filled it without a terminator would show up as
  // too long instead of being read past its end.
  const std::string product(id.ProductName, strnlen(id.ProductName, sizeof id.ProductName));
  const std::string maker(id.Manufacturer, strnlen(id.Manufacturer, sizeof id.Manufacturer));
  for (const std::string& s : {product, maker}) {
    SCOPED_TRACE(s);
    EXPECT_LE(s.size(), 33u);
    // The lower bound catches a cut that throws away more than a split character requires.
    EXPECT_GE(s.size(), 31u);
    EXPECT_TRUE(WholeUtf8(s));
  }
  // 29 characters, four of them two bytes long, make 33 bytes: the longest text that leaves room
  // for the terminator.
  EXPECT_EQ(product.rfind("Übersicht Scanner ÄÖÜ Edition", 0), 0u);
  EXPECT_EQ(maker.rfind("Société Européenne d'Imag", 0), 0u);
  EXPECT_STREQ(id.ProductFamily, "TWAIN");
  EXPECT_EQ(id.ProtocolMajor, 1);
  EXPECT_EQ(id.ProtocolMinor, 8);
  // Copied first because EXPECT_EQ takes its arguments by reference, and a field of a packed
  // structure may not be aligned for one.
  const TW_UINT32 groups = id.SupportedGroups;
  EXPECT_EQ(groups, TW_UINT32(DG_CONTROL | DG_IMAGE));
}

TEST(TwainSetupFileXfer, ANameWithoutTerminatorIsReadToTheFieldsLastByteOnly) {
  Session s(4);
  TW_SETUPFILEXFER setup = {};
  EXPECT_EQ(s.app().Ds(DAT_SETUPFILEXFER, MSG_GET, &setup), TWRC_SUCCESS);
  EXPECT_STREQ(setup.FileName, "");
  EXPECT_EQ(setup.Format, TWFF_BMP);
  const std::string folder = "C:\\Windows\\Temp\\";
  // Fills the whole field, terminator included; the folder is then copied over the front without
  // one.
  std::memset(setup.FileName, 'a', sizeof setup.FileName);
  std::memcpy(setup.FileName, folder.data(), folder.size());
  setup.Format = 0x7777;  // right after the name: never part of it
  setup.VRefNum = 0x7777;
  // The streamed Status is evaluated only when the assertion fails, so a passing run does not use
  // up the condition.
  ASSERT_EQ(s.app().Ds(DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS) << s.app().Status();
  TW_SETUPFILEXFER back = {};
  EXPECT_EQ(s.app().Ds(DAT_SETUPFILEXFER, MSG_GETCURRENT, &back), TWRC_SUCCESS);
  const std::string name(back.FileName);
  // The field's last byte gives way to the terminator. The folder takes 16 characters, which
  // leaves 239 times 'a' for the file name looked up below.
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name, std::string(setup.FileName, 255));
  EXPECT_TRUE(std::filesystem::exists(s.staged.root().host("Windows/Temp/" + std::string(255 - folder.size(), 'a'))));
  // A name that cannot be created is kept, and refused.
  std::strcpy(setup.FileName, "C:\\No such folder\\x.bmp");
  EXPECT_EQ(s.app().Ds(DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE);
  EXPECT_EQ(s.app().Status(), TWCC_BADVALUE);
  EXPECT_EQ(s.app().Ds(DAT_SETUPFILEXFER, MSG_GET, &back), TWRC_SUCCESS);
  EXPECT_STREQ(back.FileName, "C:\\No such folder\\x.bmp");
}

}  // namespace

namespace {

TEST(TwainMutex, UnloadingAnEnabledSourceReleasesItsMutex) {
  StagedSource staged;
  // Loaded without the manager, so this is the only reference and the FreeLibrary below really
  // unloads the source.
  HMODULE m = LoadLibraryW(twaintest::kSourcePath);
  ASSERT_TRUE(m);
  auto ds = reinterpret_cast<DSENTRYPROC>(GetProcAddress(m, "DS_Entry"));
  ASSERT_TRUE(ds);
  TW_IDENTITY app = {};
  app.Id = 1;
  TW_IDENTITY source = {};
  source.Id = 100;
  ASSERT_EQ(ds(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
  TW_USERINTERFACE ui = {TRUE, FALSE, nullptr};
  ASSERT_EQ(ds(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  EXPECT_TRUE(MutexExists());
  // Freed while enabled, with neither disable nor close. Unloading a library does not close the
  // handles it opened, so the name disappears only if the source closes its mutex on the way out.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_FALSE(MutexExists());
}

}  // namespace

namespace {

TEST(TwainMutex, AWindowThatCannotBeMadeLeavesStateFourWithoutAMutex) {
  Session s(4);
  auto failCreate = s.app().SourceExport<void(WINAPI*)(int)>("HeadlessFailCreate");
  ASSERT_TRUE(failCreate);
  failCreate(1);
  EXPECT_EQ(s.app().Enable(true), TWRC_FAILURE);
  EXPECT_EQ(s.app().Status(), TWCC_LOWMEMORY);
  // The first Status took the condition away, so the failed enable is reported once.
  EXPECT_EQ(s.app().Status(), TWCC_SUCCESS);
  EXPECT_FALSE(MutexExists());
  EXPECT_EQ(s.app().Try(DAT_USERINTERFACE, MSG_DISABLEDS, nullptr).rc, TWRC_FAILURE);  // still state 4
  failCreate(0);
  // The failed attempt must leave nothing that blocks the next one.
  EXPECT_EQ(s.app().Enable(true), TWRC_SUCCESS);
}

using twaintest::HostProgram;

// The host executable's name gives its quirks, whatever its letter case.

TEST(TwainHostQuirks, ByTheHostsNameInAnyCase) {
  {
    // The host's name is set before the session, so it is in place when the source is loaded and
    // opened, and it lasts until the session is gone.
    HostProgram host(u"C:\\Program Files\\Office\\winword.exe");
    Session s(4);
    TW_IMAGELAYOUT layout = {};
    EXPECT_EQ(s.app().Ds(DAT_IMAGELAYOUT, MSG_GET, &layout, DG_IMAGE), TWRC_SUCCESS);
    // This host is given a fixed 8 by 11 frame and fixed document and page numbers before any page
    // is scanned; the ordinary host further down gets a width of 0.
    EXPECT_EQ(layout.Frame.Right.Whole, 8);
    EXPECT_EQ(layout.Frame.Bottom.Whole, 11);
    const TW_UINT32 document = layout.DocumentNumber, page = layout.PageNumber;
    EXPECT_EQ(document, 4u);
    EXPECT_EQ(page, 88u);
  }
  {
    HostProgram host(u"C:\\Program Files\\Reader\\acrobat.exe");
    Session s(6);
    TW_PENDINGXFERS pending = {};
    // For other hosts this reset ends state 6, which is why the state table restarts after it.
    // This host is told of success while the page stays available.
    EXPECT_EQ(s.app().Ds(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    TW_IMAGEINFO info = {};
    EXPECT_EQ(s.app().Ds(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);  // still state 6
  }
  {
    HostProgram host(u"C:\\Program Files\\Other\\scanhost.exe");
    Session s(4);
    TW_IMAGELAYOUT layout = {};
    EXPECT_EQ(s.app().Ds(DAT_IMAGELAYOUT, MSG_GET, &layout, DG_IMAGE), TWRC_SUCCESS);
    EXPECT_EQ(layout.Frame.Right.Whole, 0);
  }
  {
    // This host's product name comes from nowhere else: it gets the ordinary one.
    HostProgram host(u"C:\\Windows\\MSPSCAN.EXE");
    Session s(4);
    TW_IDENTITY id = {};
    EXPECT_EQ(s.app().Ds(DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    EXPECT_STREQ(id.ProductName, twaintest::kProductName);
  }
}

}  // namespace
