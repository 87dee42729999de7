// The application calls the source from its own window procedure while the source runs a loop
// that dispatches the application's messages (the progress box of a scan pass, the wait of a
// transfer): the person closes the application's window, or one of its timers comes due, and its
// handler disables and closes the source, closes the source manager, or asks for another
// transfer. What the running call uses outlives it: the calls that arrive meanwhile are refused,
// or a disable and a close are taken as a cancel and carried out once the running call has
// returned, and no transfer hands over a page cut short. The source manager frees the source's
// library as soon as a close answers success. A second thread of the application that calls
// meanwhile is refused; one that calls while the thread that opened the source waits in its loop
// has its call carried out there, where the source's windows are. A source kept loaded past a
// close starts the next session as a fresh one. Each case runs in a child process, so that a
// crash names its case.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "capability.h"
#include "child_process.h"
#include "pictures.h"
#include "simscanner.h"
#include "source_threads.h"
#include "sourceloop.h"
#include "twain_session.h"

#include <winplat/clock.h>
#include <winplat/testuser.h>

namespace {

namespace tu = winplat::testuser;
using twaintest::App;
using twaintest::Codes;
using twaintest::Source;
using twaintest::StagedSource;
using namespace sourcethreads;
constexpr Codes kOk = {TWRC_SUCCESS, TWCC_SUCCESS};
constexpr Codes kSeqError = {TWRC_FAILURE, TWCC_SEQERROR};


// The calls the application's window procedure makes.
enum class Call {
  kDisable,
  kCloseSource,
  kCloseManager,
  kNative,
  kMemory,
  kEndXfer,
  kReset,
  kEnable,
  kSetCapability,
  kDisableFromAnotherThread,
  kCloseFromAnotherThread,
};

Codes Make(App& app, Call call) {
  switch (call) {
    case Call::kDisableFromAnotherThread:
    case Call::kCloseFromAnotherThread: {
      // The call and its DAT_STATUS, both from the second thread, made while this one waits.
      Codes c = {};
      std::thread other(
          [&] { c = Make(app, call == Call::kDisableFromAnotherThread ? Call::kDisable : Call::kCloseSource); });
      other.join();
      return c;
    }
    case Call::kDisable: {
      TW_USERINTERFACE ui = {};
      return app.Try(DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }
    case Call::kEnable: {
      TW_USERINTERFACE ui = {};
      TwStore(reinterpret_cast<BYTE*>(&ui) + offsetof(TW_USERINTERFACE, hParent), static_cast<TW_HANDLE>(app.window()));
      return app.Try(DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    case Call::kCloseSource: {
      const TW_UINT16 rc = app.CloseSource();
      return {rc, rc == TWRC_FAILURE ? app.Status() : TW_UINT16(TWCC_SUCCESS)};
    }
    case Call::kCloseManager: {
      HWND window = app.window();
      const TW_UINT16 rc = app.Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window);
      return {rc, rc == TWRC_FAILURE ? app.ManagerStatus() : TW_UINT16(TWCC_SUCCESS)};
    }
    case Call::kNative: {
      TW_HANDLE h = nullptr;
      const Codes c = app.Try(DAT_IMAGENATIVEXFER, MSG_GET, &h, DG_IMAGE);
      if (h) GlobalFree(h);
      return c;
    }
    case Call::kMemory: {
      std::vector<BYTE> buffer(0x4000);
      TW_IMAGEMEMXFER x = BlockInto(buffer);
      return app.Try(DAT_IMAGEMEMXFER, MSG_GET, &x, DG_IMAGE);
    }
    case Call::kEndXfer:
    case Call::kReset: {
      TW_PENDINGXFERS pending = {};
      return app.Try(DAT_PENDINGXFERS, call == Call::kEndXfer ? MSG_ENDXFER : MSG_RESET, &pending);
    }
    case Call::kSetCapability: {
      const auto [rc, cc] = twaintest::SetOne16(app, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB);
      return {rc, cc};
    }
  }
  return {};
}

// A dialog shown over the window: visible and owned by it.
bool DialogShownOver(HWND window) {
  for (HWND w = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); w; w = FindWindowExW(nullptr, w, u"#32770", nullptr))
    if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == window) return true;
  return false;
}

// What the application's window procedure does when its message comes once: its calls, each with
// the codes it got, and what it saw meanwhile.
struct Handler {
  App* app = nullptr;
  UINT message = 0;
  std::vector<Call> calls;
  std::vector<Codes> got;
  bool ran = false;
  bool windowEnabled = true;    // the application's window, while the source's loop ran
  bool boxOverWindow = false;   // a dialog of the source shown over it
  bool sourceLoaded = false;    // the source's module, once the calls were made
};
Handler* g_handler = nullptr;
WNDPROC g_previous = nullptr;

LRESULT CALLBACK ApplicationWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Handler* h = g_handler;
  if (h && !h->ran && msg == h->message) {
    h->ran = true;
    if (msg == WM_TIMER) KillTimer(hwnd, wParam);
    h->windowEnabled = IsWindowEnabled(hwnd) != FALSE;
    h->boxOverWindow = DialogShownOver(hwnd);
    for (Call c : h->calls) h->got.push_back(Make(*h->app, c));
    h->sourceLoaded = GetModuleHandleW(twaintest::kSourcePath) != nullptr;
    simscanner::Release();  // the scanner held its page until the handler had run
    return 0;  // a WM_CLOSE handled: the application's window stays
  }
  return CallWindowProcW(g_previous, hwnd, msg, wParam, lParam);
}

// The handler in the application's window procedure for one scope; its message is posted (the
// person closes the window) or comes from a timer due 10 ms later. The simulated scanner holds the
// page in the middle until the handler has run, so the handler comes while the transfer runs.
class HandlerInWindow {
 public:
  explicit HandlerInWindow(Handler& h) {
    g_handler = &h;
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(h.app->window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ApplicationWindowProc)));
    window_ = h.app->window();
    DeleteFileW(simscanner::kReleaseFile);
    simscanner::SetFault(u"HoldAtLine", kSide / 3);
    if (h.message == WM_TIMER)
      SetTimer(window_, 1, 10, nullptr);
    else
      PostMessageW(window_, h.message, 0, 0);
  }
  ~HandlerInWindow() {
    simscanner::SetFault(u"HoldAtLine", 0);
    DeleteFileW(simscanner::kReleaseFile);
    KillTimer(window_, 1);
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    g_handler = nullptr;
  }

 private:
  HWND window_ = nullptr;
};

// The transfer the application runs while its handler comes: native, or memory blocks.
enum class Outer { kNative, kMemory };

// A native transfer's codes and the page it handed over (empty when none).
Codes NativeTransfer(App& app, std::vector<BYTE>* page) {
  TW_HANDLE h = nullptr;
  const Codes c = app.Try(DAT_IMAGENATIVEXFER, MSG_GET, &h, DG_IMAGE);
  page->clear();
  if (h) {
    *page = DibRows(static_cast<HGLOBAL>(h));
    GlobalFree(h);
  }
  return c;
}

// Memory blocks until the page is done or a block fails; the rows handed over.
Codes MemoryTransfer(App& app, std::vector<BYTE>* page) {
  page->clear();
  std::vector<BYTE> buffer(0x4000);
  for (;;) {
    TW_IMAGEMEMXFER x = BlockInto(buffer);
    const Codes c = app.Try(DAT_IMAGEMEMXFER, MSG_GET, &x, DG_IMAGE);
    if (c.rc != TWRC_SUCCESS && c.rc != TWRC_XFERDONE) return c;
    const TW_UINT32 rows = x.Rows, bytesPerRow = x.BytesPerRow;
    for (TW_UINT32 r = 0; r < rows; ++r) {
      const BYTE* row = buffer.data() + r * bytesPerRow;
      page->insert(page->end(), row, row + kSide);
    }
    if (c.rc == TWRC_XFERDONE) return c;
  }
}

// The staged machine with the source and the glass page; the application with the source open
// and its page settings made.
class Machine {
 public:
  explicit Machine(Source source) : staged(source) {
    StageGlass();
    EXPECT_TRUE(OpenAndSet());
  }
  ~Machine() { EXPECT_EQ(nobody.errors(), std::vector<std::string>{}); }
  bool OpenAndSet() {
    if (app.OpenSource() != TWRC_SUCCESS) return false;
    return twaintest::SetOne16(app, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY).first == TWRC_SUCCESS &&
           twaintest::SetFix(app, ICAP_XRESOLUTION, kSide).first == TWRC_SUCCESS &&
           twaintest::SetFix(app, ICAP_YRESOLUTION, kSide).first == TWRC_SUCCESS &&
           twaintest::SetFrame(app, 0, 0, 1, 1).first == TWRC_SUCCESS;
  }
  // Enabled without a window: the page is ready.
  bool Ready() { return app.Enable(false) == TWRC_SUCCESS && app.Events() == std::vector<TW_UINT16>{MSG_XFERREADY}; }
  // A native transfer of the page ready hands the whole page over.
  void ExpectTheWholePage() {
    std::vector<BYTE> page;
    EXPECT_EQ(NativeTransfer(app, &page), (Codes{TWRC_XFERDONE, TWCC_SUCCESS}));
    EXPECT_TRUE(page == GlassPixels());
  }
  // MSG_ENDXFER once a page is handed over: the count of transfers still pending it answers.
  TW_UINT16 EndTheTransfer() {
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    EXPECT_EQ(app.Try(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), kOk);
    return pending.Count;
  }
  // A batch of the whole page, by native transfer, and the source disabled again.
  void ExpectAWholeBatch() {
    ASSERT_TRUE(Ready());
    ExpectTheWholePage();
    EXPECT_EQ(EndTheTransfer(), 0);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }

  tu::ScriptRun nobody{tu::Script{}, 2000};  // an error box would wait for a person: it fails the test
  StagedSource staged;
  App app;
  bool managerOpen = app.OpenManager() == TWRC_SUCCESS;
};

std::string SourceName(const testing::TestParamInfo<Source>& info) {
  return info.param == Source::kHeadless ? "TestVariant" : "Installed";
}

class TwainReentry : public testing::TestWithParam<Source> {};
INSTANTIATE_TEST_SUITE_P(Sources, TwainReentry, testing::Values(Source::kHeadless, Source::kInstalled), SourceName);

// How the source is left once the application's transfer has returned.
enum class After {
  kWhole,          // the transfer handed the whole page over: the batch goes on
  kDisabled,       // cancelled, the source in state 4
  kClosed,         // cancelled, the source closed (state 3)
  kManagerClosed,  // cancelled, the source closed and the manager closed
};

// One case in a machine of its own: the handler comes during the transfer, then the source is
// looked at and runs a whole batch again.
void RunCaseIn(Source source, UINT message, Outer outerKind, const std::vector<Call>& calls,
               const std::vector<Codes>& codes, After after) {
  Machine m(source);
  ASSERT_TRUE(m.managerOpen);
  ASSERT_TRUE(m.Ready());
  Handler h;
  h.app = &m.app;
  h.message = message;
  h.calls = calls;
  std::vector<BYTE> page;
  Codes outer = {};
  {
    HandlerInWindow in(h);
    outer = outerKind == Outer::kNative ? NativeTransfer(m.app, &page) : MemoryTransfer(m.app, &page);
  }
  ASSERT_TRUE(h.ran) << "the handler did not run during the transfer";
  EXPECT_EQ(h.got, codes);
  EXPECT_TRUE(h.sourceLoaded);
  if (source == Source::kInstalled) {
    EXPECT_FALSE(h.windowEnabled);
    EXPECT_TRUE(h.boxOverWindow);
  }
  EXPECT_TRUE(IsWindowEnabled(m.app.window()));
  if (after == After::kWhole) {
    EXPECT_EQ(outer, (Codes{TWRC_XFERDONE, TWCC_SUCCESS}));
    EXPECT_TRUE(page == GlassPixels());
    EXPECT_EQ(m.EndTheTransfer(), 0);
    EXPECT_EQ(m.app.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(m.app.Disable(), TWRC_FAILURE);  // disabled once: state 4 now
    m.ExpectAWholeBatch();
    return;
  }
  EXPECT_EQ(outer, (Codes{TWRC_CANCEL, TWCC_SUCCESS}));
  // Done once the transfer returned: the mutex released, no notice of the batch left for the
  // application.
  EXPECT_FALSE(twaintest::MutexExists());
  EXPECT_EQ(m.app.Events(), std::vector<TW_UINT16>{});
  switch (after) {
    case After::kDisabled:
      EXPECT_EQ(m.app.Disable(), TWRC_FAILURE);  // state 4 already
      break;
    case After::kManagerClosed:
      ASSERT_EQ(m.app.OpenManager(), TWRC_SUCCESS);
      [[fallthrough]];
    case After::kClosed: ASSERT_TRUE(m.OpenAndSet()); break;
    case After::kWhole: break;
  }
  // The source goes on as before.
  m.ExpectAWholeBatch();
}

// Runs a case in a child process of its own; 0 when it failed in nothing.
int InChildProcess(const std::function<void()>& work) {
  return childprocess::RunChecks(
      [&] {
        work();
        return 0;
      },
      120);
}

// Runs a case in a child process of its own, and fails the test, naming the case, when it failed.
void ExpectInChild(const char* what, const std::function<void()>& work) {
  const int code = InChildProcess(work);
  EXPECT_EQ(code, 0) << what << ": " << childprocess::Describe(code);
}

// During a windowless transfer's scan pass. A disable or close is taken as the user's cancel: the
// handler's calls succeed, the transfer answers TWRC_CANCEL, and the source is disabled or
// closed once the transfer has returned; the source manager, which frees the source's library
// as soon as the close succeeds, does not take it from under the transfer. Any other call is
// refused with TWCC_SEQERROR, and the page the pass reads stays whole; so is every call from a
// second thread, whatever it asks. The installed source's progress box is shown over the
// application's window, which it disables, as a modal box does.
TEST_P(TwainReentry, CallsFromTheApplicationsWindowDuringAWindowlessTransfer) {
  struct Case {
    const char* what;
    UINT message;
    Outer outer;
    std::vector<Call> calls;
    std::vector<Codes> codes;
    After after;
  } const cases[] = {
      {"the person closes the window", WM_CLOSE, Outer::kNative, {Call::kDisable, Call::kCloseSource}, {kOk, kOk},
       After::kClosed},
      {"the person closes the window during memory blocks", WM_CLOSE, Outer::kMemory,
       {Call::kDisable, Call::kCloseSource}, {kOk, kOk}, After::kClosed},
      {"a timer closes the source and the manager", WM_TIMER, Outer::kNative,
       {Call::kDisable, Call::kCloseSource, Call::kCloseManager}, {kOk, kOk, kOk}, After::kManagerClosed},
      {"a timer closes the source alone", WM_TIMER, Outer::kMemory, {Call::kCloseSource}, {kOk}, After::kClosed},
      {"a timer disables the source", WM_TIMER, Outer::kMemory, {Call::kDisable, Call::kEnable}, {kOk, kSeqError},
       After::kDisabled},
      {"a timer asks for more", WM_TIMER, Outer::kNative,
       {Call::kNative, Call::kMemory, Call::kEndXfer, Call::kReset, Call::kEnable, Call::kSetCapability},
       {kSeqError, kSeqError, kSeqError, kSeqError, kSeqError, kSeqError}, After::kWhole},
      {"a timer asks for more during memory blocks", WM_TIMER, Outer::kMemory, {Call::kMemory, Call::kNative},
       {kSeqError, kSeqError}, After::kWhole},
      {"a second thread disables and closes the source", WM_TIMER, Outer::kNative,
       {Call::kDisableFromAnotherThread, Call::kCloseFromAnotherThread}, {kSeqError, kSeqError}, After::kWhole},
      {"a second thread disables the source during memory blocks", WM_TIMER, Outer::kMemory,
       {Call::kDisableFromAnotherThread}, {kSeqError}, After::kWhole},
  };
  for (const Case& c : cases)
    ExpectInChild(c.what, [&] { RunCaseIn(GetParam(), c.message, c.outer, c.calls, c.codes, c.after); });
}

// The installed source, whose window opens the USB scanner attached to the machine, the glass
// holding a pattern.
class WindowMachine {
 public:
  WindowMachine() : staged(Source::kInstalled) {
    std::filesystem::copy_file(FIXTURE_MODULE_DS, staged.root().host("Windows/twain_32/VL7700/VL7700TW.ds"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(stisvc::attach_scanner(0, 0x1A2B, 0x0001));
    simscanner::Set(u"Glass", u"Pattern", u"Ramp");
    EXPECT_EQ(app.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenSource(), TWRC_SUCCESS);
  }
  ~WindowMachine() { EXPECT_EQ(nobody.errors(), std::vector<std::string>{}); }
  // The scan window the enable opened: the dialog with the Scan button.
  HWND Enable() {
    EXPECT_EQ(app.Enable(true), TWRC_SUCCESS);
    tu::pump();
    for (HWND h = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); h; h = FindWindowExW(nullptr, h, u"#32770", nullptr))
      if (GetDlgItem(h, 20006)) return h;
    return nullptr;
  }

  tu::ScriptRun nobody{tu::Script{}, 2000};
  StagedSource staged;
  App app;
};

// With the source's window shown: during the window's own preview, which runs no call of the
// application's, a disable and close from the application's window are refused and the window
// stays; the transfer of the page the person then scanned is cancelled by the same calls, which
// are carried out once the transfer has returned (the window gone). Both progress boxes keep the
// person off the application's window.
TEST(TwainReentryWithWindow, DuringThePreviewAndDuringATransfer) {
  WindowMachine m;
  const HWND window = m.Enable();
  ASSERT_NE(window, nullptr);
  {
    Handler h;
    h.app = &m.app;
    h.message = WM_CLOSE;
    h.calls = {Call::kDisable, Call::kCloseSource};
    {
      HandlerInWindow in(h);
      ASSERT_TRUE(tu::click(GetDlgItem(window, 20005)));
    }
    ASSERT_TRUE(h.ran);
    EXPECT_EQ(h.got, (std::vector<Codes>{kSeqError, kSeqError}));
    EXPECT_FALSE(h.windowEnabled);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowEnabled(m.app.window()));
  }
  // The click runs the messages it causes, the source's MSG_XFERREADY among them.
  ASSERT_TRUE(tu::click(GetDlgItem(window, 20006)));
  Handler h;
  h.app = &m.app;
  h.message = WM_CLOSE;
  h.calls = {Call::kDisable, Call::kCloseSource};
  std::vector<BYTE> page;
  Codes outer = {};
  {
    HandlerInWindow in(h);
    outer = NativeTransfer(m.app, &page);
  }
  ASSERT_TRUE(h.ran);
  EXPECT_EQ(h.got, (std::vector<Codes>{kOk, kOk}));
  EXPECT_FALSE(h.windowEnabled);
  EXPECT_EQ(outer, (Codes{TWRC_CANCEL, TWCC_SUCCESS}));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(twaintest::MutexExists());
  EXPECT_TRUE(IsWindowEnabled(m.app.window()));
  EXPECT_EQ(m.app.OpenSource(), TWRC_SUCCESS);
}

// The application's window procedure while the preview runs. The progress dialog's loop disables
// the application's window: the application posts WM_QUIT (the person closes it), which ends that
// loop, and the window is enabled again as the loop ends. From then on a second thread asks the
// window where this thread is: a message sent to it is taken where the thread next takes its sent
// messages, which is the preview's wait for its worker once the progress dialog is gone.
WNDPROC g_applicationProc = nullptr;
HWND g_scanWindow = nullptr;
HANDLE g_loopEnded = nullptr;
bool g_previewReturned = false;
constexpr UINT kWhereAreYou = WM_APP + 0x2F1;
LRESULT CALLBACK QuitWhileThePreviewRuns(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ENABLE && !wParam) PostQuitMessage(0);
  if (msg == WM_ENABLE && wParam) SetEvent(g_loopEnded);
  // 1: in the preview, its progress dialog gone.
  if (msg == kWhereAreYou) return !g_previewReturned && !DialogShownOver(g_scanWindow);
  return CallWindowProcW(g_applicationProc, hwnd, msg, wParam, lParam);
}

// The preview waits for its worker after the progress dialog's loop has ended (the application's
// WM_QUIT ends it), and that wait is a loop of the source as the dialog's is: a disable that
// another thread makes meanwhile is refused, and the scan window stays under the preview. The
// worker is held at the scanner until the disable has returned; then the preview ends, and the
// application disables the source.
TEST(TwainReentryWithWindow, ACallOfAnotherThreadWhileThePreviewWaitsForItsWorker) {
  ExpectInChild("a disable from a second thread", [&] {
    WindowMachine m;
    const HWND window = m.Enable();
    ASSERT_NE(window, nullptr);
    DeleteFileW(simscanner::kReleaseFile);
    simscanner::SetFault(u"HoldAtLine", 40);  // the preview's worker waits there until released
    g_scanWindow = window;
    g_loopEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HWND application = m.app.window();
    bool inTheWait = false;
    Codes got = {};
    std::thread other([&] {
      WaitForSingleObject(g_loopEnded, INFINITE);
      inTheWait = SendMessageW(application, kWhereAreYou, 0, 0) == 1;
      if (inTheWait) {
        TW_USERINTERFACE ui = {};
        got = m.app.Try(DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
      }
      simscanner::Release();
      SetEvent(done);
    });
    g_applicationProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(application, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(QuitWhileThePreviewRuns)));
    ASSERT_TRUE(tu::click(GetDlgItem(window, 20005)));
    g_previewReturned = true;
    SetEvent(g_loopEnded);  // a preview whose loop never ran
    PumpingWait(1, &done, 60000);
    other.join();
    SetWindowLongPtrW(application, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_applicationProc));
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the application's quit was lost";
    ASSERT_TRUE(inTheWait) << "the preview did not wait for its worker";
    EXPECT_EQ(got, kSeqError);
    EXPECT_TRUE(IsWindow(window));
    simscanner::SetFault(u"HoldAtLine", 0);
    EXPECT_EQ(m.app.Disable(), TWRC_SUCCESS);
    EXPECT_FALSE(IsWindow(window));
    CloseHandle(g_loopEnded);
    CloseHandle(done);
  });
}

// The source manager's queue: a close request the source sent at MSG_RESET that the application
// never took belongs to the batch it disabled; the next enable brings only its own notice.
TEST(TwainManagerQueue, NoticesOfADisabledBatchAreDropped) {
  Machine m(Source::kHeadless);
  ASSERT_TRUE(m.Ready());
  TW_PENDINGXFERS pending = {};
  ASSERT_EQ(m.app.Ds(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);  // the scanner closes: a close request
  ASSERT_EQ(m.app.Disable(), TWRC_SUCCESS);
  EXPECT_TRUE(m.Ready());
  EXPECT_EQ(m.app.Disable(), TWRC_SUCCESS);
}

// ---- a second thread of the application while the first waits in its loop ------------------

// A second thread does the work while this one, the thread that opened the source, waits in its
// message loop, each message offered to the source first.
void OnASecondThreadWhileThisOneWaitsInItsLoop(App& app, const std::function<void()>& work) {
  const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread second([&] {
    work();
    SetEvent(done);
  });
  PumpUntil(app, done);
  second.join();
  CloseHandle(done);
}

// The call (and its DAT_STATUS) made so; the codes.
Codes FromASecondThreadWhileThisOneWaitsInItsLoop(App& app, Call call) {
  Codes got = {};
  OnASecondThreadWhileThisOneWaitsInItsLoop(app, [&] { got = Make(app, call); });
  return got;
}

class TwainSecondThread : public testing::TestWithParam<Source> {};
INSTANTIATE_TEST_SUITE_P(Sources, TwainSecondThread, testing::Values(Source::kHeadless, Source::kInstalled),
                         SourceName);

// The source's windows belong to the thread that opened it: a second thread's close or disable,
// made while that thread waits in its message loop (windowless in state 6, or with the scan
// window shown), is carried out there, and answers what was done. Once the close has answered
// success no window of the source is left; after a disable the scan window is gone and the
// application's own close ends the session. A second thread has called: the module keeps itself
// loaded, and the source opens and scans again afterwards as a fresh one.
TEST_P(TwainSecondThread, ACloseOrDisableWhileTheOpeningThreadWaitsInItsLoop) {
  struct Case {
    const char* what;
    bool shown;  // with the scan window shown, else windowless with the page ready
    Call call;
  } const cases[] = {
      {"windowless: the second thread closes", false, Call::kCloseSource},
      {"windowless: the second thread disables, the application closes", false, Call::kDisable},
      {"the window shown: the second thread closes", true, Call::kCloseSource},
      {"the window shown: the second thread disables, the application closes", true, Call::kDisable},
  };
  for (const Case& c : cases) {
    ExpectInChild(c.what, [&] {
      const ThreadWindows windows;
      Machine m(GetParam());
      ASSERT_TRUE(m.managerOpen);
      if (c.shown) {
        EXPECT_TRUE(stisvc::attach_scanner(0, 0x1A2B, 0x0001));  // the scanner the window connects to
      }
      const std::vector<HWND> opened = windows.Now();
      if (c.shown) {
        ASSERT_EQ(m.app.Enable(true), TWRC_SUCCESS);
        tu::pump();
      } else {
        ASSERT_TRUE(m.Ready());
      }
      ASSERT_GT(windows.Now().size(), opened.size());  // the scan window, shown or not
      EXPECT_EQ(FromASecondThreadWhileThisOneWaitsInItsLoop(m.app, c.call), kOk);
      if (c.call == Call::kDisable) {
        EXPECT_EQ(windows.Now(), opened);
        EXPECT_FALSE(twaintest::MutexExists());
        EXPECT_EQ(Make(m.app, Call::kDisable), kSeqError);  // in state 4
        EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
      }
      EXPECT_NE(GetModuleHandleW(twaintest::kSourcePath), nullptr);
      EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
      EXPECT_FALSE(twaintest::MutexExists());
      tu::pump();
      ASSERT_TRUE(m.OpenAndSet());
      m.ExpectAWholeBatch();
    });
  }
}

// When the opening thread cannot take the call, no caller waits for ever and nothing is left half
// done. It waits for the second thread itself, looking at no message: the call is refused once
// that thread counts as hung (on the platform's clock), and the batch goes on. It has ended
// before enabling the source, its windows with it: the next thread takes the source over.
TEST_P(TwainSecondThread, TheOpeningThreadHungOrEnded) {
  ExpectInChild("the opening thread waits for the second", [&] {
    const ThreadWindows windows;
    Machine m(GetParam());
    ASSERT_TRUE(m.Ready());
    {
      winplat::VirtualClock clock;
      EXPECT_EQ(Make(m.app, Call::kCloseFromAnotherThread), kSeqError);
      EXPECT_EQ(Make(m.app, Call::kDisableFromAnotherThread), kSeqError);
    }
    m.ExpectTheWholePage();
    m.EndTheTransfer();
    EXPECT_EQ(m.app.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
  });
  ExpectInChild("the opening thread ended before the enable", [&] {
    const ThreadWindows windows;
    Machine m(GetParam());
    ASSERT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    bool opened = false;
    std::thread([&] { opened = m.OpenAndSet(); }).join();
    ASSERT_TRUE(opened);
    m.ExpectAWholeBatch();
    EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
  });
}

// ---- the owner's thread ending, and calls that wait for it ---------------------------------

// The source opened and enabled without a window on a thread of the application that then ends:
// the windows it made went with it. `shown`: enabled with the scan window instead.
void OpenAndEnableOnAThreadThatEnds(Machine& m, bool shown) {
  ASSERT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
  // The scan window is made a child of the application's window: this thread takes its notices.
  bool enabled = false;
  OnASecondThreadWhileThisOneWaitsInItsLoop(
      m.app, [&] { enabled = m.OpenAndSet() && m.app.Enable(shown) == TWRC_SUCCESS; });
  ASSERT_TRUE(enabled);
}

// The source can be taken: opened anew, its page scanned whole, and closed.
void ExpectTheScannerFree(Machine& m) {
  EXPECT_FALSE(twaintest::MutexExists());
  ASSERT_TRUE(m.OpenAndSet());
  m.ExpectAWholeBatch();
  EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
}

// The thread that opened the source has ended with it enabled: the next thread that calls takes
// the source over, forgetting the windows that went with the ended thread, and carries its call
// out. The page is transferred whole, the session disabled and closed, no window of the source
// is left, and the scanner is free for the next open. Two threads that find the owner gone at
// once do not both take it over: once the source is closed no window of either is left.
TEST_P(TwainSecondThread, TheOpeningThreadEndedWithTheSourceEnabled) {
  ExpectInChild("windowless: the page is transferred, the source disabled and closed", [&] {
    const NewWindows windows;
    Machine m(GetParam());
    OpenAndEnableOnAThreadThatEnds(m, false);
    m.ExpectTheWholePage();
    m.EndTheTransfer();
    EXPECT_EQ(m.app.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
    ExpectTheScannerFree(m);
  });
  ExpectInChild("the scan window shown: the application closes", [&] {
    const NewWindows windows;
    Machine m(GetParam());
    if (GetParam() == Source::kInstalled) {
      EXPECT_TRUE(stisvc::attach_scanner(0, 0x1A2B, 0x0001));  // the scanner the window connects to
    }
    OpenAndEnableOnAThreadThatEnds(m, true);
    EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
    ExpectTheScannerFree(m);
  });
  ExpectInChild("two threads find the owner gone at once", [&] {
    const NewWindows windows;
    Machine m(GetParam());
    OpenAndEnableOnAThreadThatEnds(m, false);
    std::atomic<int> ready{0};
    TW_UINT16 got[2] = {};
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE asked[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    auto ask = [&](int i) {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      TW_CAPABILITY cap = {ICAP_PIXELTYPE, 0xFFFF, nullptr};
      got[i] = m.app.Ds(DAT_CAPABILITY, MSG_GETCURRENT, &cap);
      FreeContainer(cap);
      SetEvent(asked[i]);
      PumpUntil(m.app, release);  // the thread lives on, and takes the calls sent to it
    };
    std::thread first(ask, 0), second(ask, 1);
    WaitForMultipleObjects(2, asked, TRUE, INFINITE);
    // One at least was carried out; the other too, or refused while the first was.
    EXPECT_TRUE(got[0] == TWRC_SUCCESS || got[1] == TWRC_SUCCESS) << got[0] << " " << got[1];
    EXPECT_EQ(m.app.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    // Both threads live: a window either made for calls and did not give up would still be there.
    EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
    SetEvent(release);
    first.join();
    second.join();
    for (HANDLE h : {release, asked[0], asked[1]}) CloseHandle(h);
    ExpectTheScannerFree(m);
  });
}

// After the owner's thread has ended, a thread that asks for the condition code and then looks at
// no message does not become the owner: the application's other threads go on being answered at
// once.
TEST_P(TwainSecondThread, AStatusAskedAfterTheOwnerEndedMakesNoOwner) {
  ExpectInChild("a helper asks for the status and pumps no more", [&] {
    Machine m(GetParam());
    OpenAndEnableOnAThreadThatEnds(m, false);
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr), asked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread helper([&] {
      TW_STATUS status = {0xFFFF, 0};
      EXPECT_EQ(m.app.Ds(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
      SetEvent(asked);
      WaitForSingleObject(release, INFINITE);  // looks at no message meanwhile
    });
    WaitForSingleObject(asked, INFINITE);
    const auto started = std::chrono::steady_clock::now();
    TW_CAPABILITY cap = {ICAP_PIXELTYPE, 0xFFFF, nullptr};
    EXPECT_EQ(m.app.Try(DAT_CAPABILITY, MSG_GETCURRENT, &cap), kOk);
    FreeContainer(cap);
    EXPECT_EQ(m.app.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    SetEvent(release);
    helper.join();
    CloseHandle(release);
    CloseHandle(asked);
  });
}

// A second thread's call waits for the thread that opened the source, which is busy and looks at
// none of its messages; then that thread closes the source, which the source manager frees at
// once. The waiting call is answered (refused: the session it was made in has ended) and nothing
// of the module runs after it may be gone: a module that a second thread has called keeps itself
// loaded. No window of the source is left, and the next session is a fresh one.
TEST_P(TwainSecondThread, ACallWaitingForTheOwnerWhileTheOwnerCloses) {
  ExpectInChild("a capability asked while the owner is busy, then closes", [&] {
    const NewWindows windows;
    Machine m(GetParam());
    ASSERT_TRUE(m.Ready());
    TW_UINT16 got = 0;
    std::thread helper([&] {
      TW_CAPABILITY cap = {ICAP_PIXELTYPE, 0xFFFF, nullptr};
      got = m.app.Ds(DAT_CAPABILITY, MSG_GETCURRENT, &cap);
    });
    UntilASendWaits();  // the helper's call waits for this thread, which is busy
    EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    helper.join();
    EXPECT_EQ(got, TWRC_FAILURE);
    EXPECT_NE(GetModuleHandleW(twaintest::kSourcePath), nullptr) << "the module was freed under a waiting call";
    EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
    ExpectTheScannerFree(m);
  });
}

// A timer of the application whose handler ends its thread.
void CALLBACK EndThisThread(HWND, UINT, UINT_PTR, DWORD) { ExitThread(3); }

// A second thread's transfer is carried out on the thread that opened the source, behind the
// progress box, whose loop dispatches that thread's timer: its handler ends the thread. The
// transfer returns at once, with TWRC_FAILURE and TWCC_BUMMER; the next call takes the source
// over, once the scan the ended call left running has stopped, and the application's window,
// which the progress box had disabled, is enabled again; the session is disabled and closed. No
// window of the source is left, and the scanner is free again.
TEST_P(TwainSecondThread, TheOwnerEndsWhileItCarriesOutACallOfAnother) {
  ExpectInChild("a native transfer from a second thread", [&] {
    const NewWindows windows;
    Machine m(GetParam());
    ASSERT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr), never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The scan waits at the scanner until the transfer has answered: the progress box's loop, not
    // the machine's speed, decides that the timer comes before the page's end.
    DeleteFileW(simscanner::kReleaseFile);
    simscanner::SetFault(u"HoldAtLine", 10);
    std::function<void()> owner = [&] {
      if (!m.OpenAndSet() || m.app.Enable(false) != TWRC_SUCCESS) return;
      SetTimer(nullptr, 0, 1, EndThisThread);  // due in the first loop that dispatches it
      SetEvent(ready);
      TakeSendsUntil(never);
    };
    const HANDLE thread = StartThread(&owner);
    const HANDLE both[2] = {ready, thread};
    ASSERT_EQ(PumpingWait(2, both, 60000), WAIT_OBJECT_0) << "the source was not enabled";
    const std::optional<Codes> transfer = Within<Codes>(60, [&] {
      std::vector<BYTE> page;
      return NativeTransfer(m.app, &page);
    });
    ASSERT_TRUE(transfer.has_value()) << "the transfer did not return";
    EXPECT_EQ(*transfer, (Codes{TWRC_FAILURE, TWCC_BUMMER}));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    simscanner::Release();
    simscanner::SetFault(u"HoldAtLine", 0);
    TW_USERINTERFACE ui = {};
    EXPECT_EQ(m.app.Try(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), kOk);
    // The progress box the ended thread showed over the application's window had disabled it.
    EXPECT_TRUE(IsWindowEnabled(m.app.window())) << "the application's window was left disabled";
    EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
    ExpectTheScannerFree(m);
    CloseHandle(thread);
    CloseHandle(ready);
    CloseHandle(never);
  });
}

// A timer of the application whose handler ends its thread once an error box of the source is
// shown on it (a dialog of the thread without a progress bar); until then it waits for its next
// turn.
void CALLBACK EndThisThreadInAnErrorBox(HWND, UINT, UINT_PTR, DWORD) {
  for (HWND w = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); w; w = FindWindowExW(nullptr, w, u"#32770", nullptr))
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() && IsWindowVisible(w) &&
        !FindWindowExW(w, nullptr, u"msctls_progress32", nullptr))
      ExitThread(3);
}

// Without the scan window an error box of the source is modal to the application's window, as
// the progress box is (here the page store cannot be made: the temporary folder does not
// exist). The thread that opened the source ends in that box, the box with it. The next call, of
// the application's window thread, takes the source over and enables the application's window
// again; the session is disabled and closed, no window of the source is left, and the scanner is
// free.
TEST(TwainSecondThreadBoxes, TheOwnerEndsInAnErrorBoxOverTheApplicationsWindow) {
  ExpectInChild("an error box over the application's window", [&] {
    const NewWindows windows;
    Machine m(Source::kInstalled);
    ASSERT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    WCHAR temp[MAX_PATH] = {};
    const DWORD had = GetEnvironmentVariableW(u"TMP", temp, MAX_PATH);
    ASSERT_LT(had, static_cast<DWORD>(MAX_PATH));
    bool enabled = false, returned = false;
    std::function<void()> owner = [&] {
      enabled = m.OpenAndSet() && m.app.Enable(false) == TWRC_SUCCESS;
      if (!enabled) return;
      SetEnvironmentVariableW(u"TMP", u"C:\\NoSuchFolder");
      SetTimer(nullptr, 0, 1, EndThisThreadInAnErrorBox);
      std::vector<BYTE> page;
      NativeTransfer(m.app, &page);
      returned = true;  // no box came
    };
    const HANDLE thread = StartThread(&owner);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(PumpingWait(1, &thread, 60000), WAIT_OBJECT_0) << "the thread that opened the source did not end";
    CloseHandle(thread);
    SetEnvironmentVariableW(u"TMP", had ? temp : nullptr);
    ASSERT_TRUE(enabled);
    ASSERT_FALSE(returned) << "the transfer showed no error box";
    TW_USERINTERFACE ui = {};
    EXPECT_EQ(m.app.Try(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), kOk);
    EXPECT_TRUE(IsWindowEnabled(m.app.window())) << "the application's window was left disabled";
    EXPECT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
    ExpectTheScannerFree(m);
  });
}

// The application's window given to MSG_ENABLEDS belonged to a thread that has ended, and went
// with it: the enable fails with TWCC_BADVALUE (the window handle in TW_USERINTERFACE is not a
// window), the source stays in state 4 holding nothing, and an enable over a live window works.
TEST_P(TwainSecondThread, AParentWindowWhoseThreadEnded) {
  ExpectInChild("the parent's thread has ended", [&] {
    Machine m(GetParam());
    HWND gone = nullptr;
    std::thread([&] {
      gone = CreateWindowExW(0, u"TwainTestApp", u"gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    }).join();
    ASSERT_NE(gone, nullptr);
    ASSERT_FALSE(IsWindow(gone));
    for (bool shown : {false, true}) {
      TW_USERINTERFACE ui = {};
      ui.ShowUI = shown;
      TwStore(reinterpret_cast<BYTE*>(&ui) + offsetof(TW_USERINTERFACE, hParent), static_cast<TW_HANDLE>(gone));
      EXPECT_EQ(m.app.Try(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), (Codes{TWRC_FAILURE, TWCC_BADVALUE})) << shown;
      EXPECT_FALSE(twaintest::MutexExists());
    }
    m.ExpectAWholeBatch();
  });
}

// In APP mode the window stays through a disable; the close that follows takes it with
// everything else of the source, also in a module kept loaded (a second thread has called), whose
// unloading would otherwise have taken it.
TEST_P(TwainSecondThread, TheCloseTakesTheWindowAppModeKeptThroughADisable) {
  ExpectInChild("APP mode, the module kept loaded", [&] {
    const NewWindows windows;
    Machine m(GetParam());
    if (GetParam() == Source::kInstalled) {
      EXPECT_TRUE(stisvc::attach_scanner(0, 0x1A2B, 0x0001));  // the scanner the window connects to
    }
    std::thread([&] { m.app.Status(); }).join();  // a second thread's call
    EXPECT_EQ(twaintest::SetOne16(m.app, CAP_APP_MODE, TWTY_BOOL, TRUE).first, TWRC_SUCCESS);
    ASSERT_EQ(m.app.Enable(true), TWRC_SUCCESS);
    tu::pump();
    ASSERT_EQ(m.app.Disable(), TWRC_SUCCESS);
    ASSERT_GT(windows.Now().size(), 1u) << "APP mode's window did not stay through the disable";
    ASSERT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    EXPECT_NE(GetModuleHandleW(twaintest::kSourcePath), nullptr);
    EXPECT_EQ(windows.Now(), std::vector<HWND>{m.app.window()});
  });
}

// A module kept loaded starts each session with the transfer side as a freshly loaded one has it:
// the automatic deskew a first session left on (pages scanned before MSG_XFERREADY) is off again,
// and the next batch scans its page once, in its transfer, whole.
TEST(TwainKeptLoadedTransfers, TheNextSessionStartsWithTheTransferSideAfresh) {
  ExpectInChild("deskew left on by the first session", [&] {
    Machine m(Source::kHeadless);
    auto deskew = m.app.SourceExport<void(WINAPI*)(int)>("HeadlessSetAutoRotate");
    auto progress = m.app.SourceExport<void(WINAPI*)(int*)>("HeadlessProgress");
    ASSERT_TRUE(deskew && progress);
    deskew(1);
    std::thread([&] { m.app.Status(); }).join();  // a second thread's call: the module stays
    ASSERT_EQ(m.app.CloseSource(), TWRC_SUCCESS);
    ASSERT_NE(GetModuleHandleW(twaintest::kSourcePath), nullptr);
    ASSERT_TRUE(m.OpenAndSet());
    int before[2] = {}, after[2] = {};
    progress(before);
    ASSERT_TRUE(m.Ready());
    progress(after);
    EXPECT_EQ(after[0], before[0]) << "the page was scanned before MSG_XFERREADY";
    m.ExpectTheWholePage();
  });
}

// ---- a module kept loaded -------------------------------------------------------------------


// A windowless scan of the frame 1, 1, 3, 3 with everything else as the source has it: lines
// with the size the image information gives, the page handed over, and the scanner's source.
std::vector<std::string> ScanOfAFrame(App& app) {
  std::vector<std::string> lines;
  EXPECT_EQ(twaintest::SetFrame(app, 1, 1, 3, 3).first, TWRC_SUCCESS);
  EXPECT_EQ(app.Enable(false), TWRC_SUCCESS);
  EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
  TW_IMAGEINFO info = {};
  EXPECT_EQ(app.Ds(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
  lines.push_back("image information " + std::to_string(info.ImageWidth) + " x " + std::to_string(info.ImageLength) +
                  ", " + std::to_string(info.BitsPerPixel) + " bits");
  TW_HANDLE h = nullptr;
  EXPECT_EQ(app.Ds(DAT_IMAGENATIVEXFER, MSG_GET, &h, DG_IMAGE), TWRC_XFERDONE);
  BITMAPINFOHEADER dib = {};
  if (h) {
    std::memcpy(&dib, GlobalLock(static_cast<HGLOBAL>(h)), sizeof dib);
    GlobalUnlock(static_cast<HGLOBAL>(h));
    GlobalFree(static_cast<HGLOBAL>(h));
  }
  lines.push_back("page " + std::to_string(dib.biWidth) + " x " + std::to_string(dib.biHeight) + ", " +
                  std::to_string(dib.biBitCount) + " bits");
  lines.push_back("scanned from source " + std::to_string(twaintest::RecordedParameterValues()[8]));
  TW_PENDINGXFERS pending = {};
  EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  return lines;
}

// The staged machine of these cases: the glass page, a stack of three sheets in the feeder.
void StageFeederStack() {
  CreateDirectoryW(u"C:\\stack", nullptr);
  for (int i = 0; i < 3; ++i) {
    const std::u16string name = u"C:\\stack\\sheet" + simscanner::Number(i) + u".png";
    const std::vector<BYTE> grey(kSide * kSide, 40);
    twaintest::WriteMachineFile(name.c_str(), twaintest::PictureFile(true, kSide, kSide, 1, grey));
  }
  simscanner::StageFeeder(u"C:\\stack", kSide);
}

// The readings and the scan of a session just opened, a line each into the file.
void RecordSession(App& app, const std::filesystem::path& file) {
  std::vector<std::string> lines = Readings(app);
  for (const std::string& l : ScanOfAFrame(app)) lines.push_back(l);
  std::ofstream out(file);
  for (const std::string& l : lines) out << l << "\n";
}

// The lines of a session that differ from a fresh process's, each beside the fresh one.
std::string Differences(const std::vector<std::string>& got, const std::vector<std::string>& fresh) {
  std::string out;
  for (size_t i = 0; i < std::max(got.size(), fresh.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "(none)", f = i < fresh.size() ? fresh[i] : "(none)";
    if (g != f) out += "\n  kept loaded: " + g + "\n  fresh:       " + f;
  }
  return out;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class TwainKeptLoaded : public testing::TestWithParam<Source> {};
INSTANTIATE_TEST_SUITE_P(Sources, TwainKeptLoaded, testing::Values(Source::kHeadless, Source::kInstalled), SourceName);

// A session closed from the application's window during a transfer keeps the module loaded for
// the rest of the process. The next session in that process reads every capability and value as
// a freshly loaded module does in a process of its own, and scans the frame it asks for in the
// unit such a module is in (inches): 1, 1, 3, 3 at the 150 dpi it has is 300 x 300 pixels, from
// the glass, whatever the first session had set (centimetres, another frame, 75 dpi, the feeder,
// grey, the brightness, a transfer file...).
TEST_P(TwainKeptLoaded, TheNextSessionStartsAsInAFreshProcess) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("twain-kept-loaded-" + std::to_string(childprocess::TestsProcessId()));
  std::filesystem::create_directories(folder);
  const auto fresh = folder / "fresh.txt", second = folder / "second.txt";
  const int freshCode = InChildProcess([&] {
    Machine m(GetParam());
    StageFeederStack();
    ASSERT_EQ(m.app.CloseSource(), TWRC_SUCCESS);  // the manager frees the module: the open loads it anew
    ASSERT_EQ(m.app.OpenSource(), TWRC_SUCCESS);
    RecordSession(m.app, fresh);
  });
  ASSERT_EQ(freshCode, 0) << "a fresh process: " << childprocess::Describe(freshCode);
  const int secondCode = InChildProcess([&] {
    Machine m(GetParam());
    StageFeederStack();
    // The first session sets much away from where a fresh source has it.
    using twaintest::SetFix;
    using twaintest::SetOne16;
    EXPECT_EQ(SetOne16(m.app, ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS).first, TWRC_SUCCESS);
    EXPECT_EQ(twaintest::SetFrame(m.app, 0, 0, 4, 4).first, TWRC_SUCCESS);
    EXPECT_EQ(SetFix(m.app, ICAP_XRESOLUTION, 75).first, TWRC_SUCCESS);
    EXPECT_EQ(SetFix(m.app, ICAP_YRESOLUTION, 75).first, TWRC_SUCCESS);
    EXPECT_EQ(SetFix(m.app, ICAP_BRIGHTNESS, 300).first, TWRC_SUCCESS);
    EXPECT_EQ(SetFix(m.app, ICAP_CONTRAST, -200).first, TWRC_SUCCESS);
    EXPECT_EQ(SetOne16(m.app, CAP_FEEDERENABLED, TWTY_BOOL, TRUE).first, TWRC_SUCCESS);
    EXPECT_EQ(SetOne16(m.app, ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY).first, TWRC_SUCCESS);
    EXPECT_EQ(SetOne16(m.app, ICAP_ORIENTATION, TWTY_UINT16, TWOR_ROT180).first, TWRC_SUCCESS);
    EXPECT_EQ(SetOne16(m.app, ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_A5).first, TWRC_SUCCESS);
    EXPECT_EQ(SetOne16(m.app, CAP_XFERCOUNT, TWTY_INT16, 2).first, TWRC_SUCCESS);
    TW_SETUPFILEXFER file = {};
    std::strcpy(file.FileName, "C:\\Windows\\Temp\\first.bmp");
    file.Format = TWFF_BMP;
    EXPECT_EQ(m.app.Ds(DAT_SETUPFILEXFER, MSG_SET, &file), TWRC_SUCCESS);
    // It is closed from the application's window during a transfer of its feeder batch.
    EXPECT_TRUE(m.Ready());
    Handler h;
    h.app = &m.app;
    h.message = WM_CLOSE;
    h.calls = {Call::kDisable, Call::kCloseSource};
    Codes outer = {};
    {
      HandlerInWindow in(h);
      outer = Make(m.app, Call::kNative);
    }
    EXPECT_TRUE(h.ran);
    EXPECT_EQ(h.got, (std::vector<Codes>{kOk, kOk}));
    EXPECT_EQ(outer, (Codes{TWRC_CANCEL, TWCC_SUCCESS}));
    ASSERT_NE(GetModuleHandleW(twaintest::kSourcePath), nullptr) << "the module was not kept loaded";
    // The second session.
    ASSERT_EQ(m.app.OpenSource(), TWRC_SUCCESS);
    RecordSession(m.app, second);
  });
  EXPECT_EQ(secondCode, 0) << "two sessions: " << childprocess::Describe(secondCode);
  const std::vector<std::string> freshLines = ReadLines(fresh), secondLines = ReadLines(second);
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(freshLines.empty());
  EXPECT_EQ(Differences(secondLines, freshLines), "");
  for (const char* line : {"page 300 x 300, 24 bits", "scanned from source 0"})
    EXPECT_NE(std::find(freshLines.begin(), freshLines.end(), line), freshLines.end()) << line;
}

int g_slowTicks = 0;
// A timer whose work takes longer than its period, as the preview's repaint on a loaded machine.
void CALLBACK SlowTick(HWND, UINT, UINT_PTR id, DWORD) {
  winplat::advance_clock(60);
  if (++g_slowTicks == 100) KillTimer(nullptr, id);  // so that a round that never ends still does
}

// The source's wait between two feeder pages runs the thread's messages, then waits for the
// scanner: a timer that is due again each time its work is done still lets the round end, and
// the application's WM_QUIT ends it and stays for the application's own loop, without keeping
// the paints and timers that come after it in the queue from their turn.
TEST(SourceLoop, ARoundOfWaitingMessagesEndsWithATimerAlwaysDueAndKeepsTheQuit) {
  winplat::VirtualClock clock;
  g_slowTicks = 0;
  const UINT_PTR id = SetTimer(nullptr, 0, 40, SlowTick);
  ASSERT_NE(id, 0u);
  winplat::advance_clock(40);
  EXPECT_TRUE(RunWaitingMessages());
  EXPECT_EQ(g_slowTicks, 1);
  EXPECT_TRUE(RunWaitingMessages());
  EXPECT_EQ(g_slowTicks, 2);
  // With a WM_QUIT waiting, the timer that comes due still runs, round after round; the quit
  // stays for the thread's own loop.
  PostQuitMessage(3);
  for (int round = 0; round < 3; ++round) {
    winplat::advance_clock(60);
    EXPECT_FALSE(RunWaitingMessages());
    EXPECT_EQ(g_slowTicks, 3 + round);
  }
  KillTimer(nullptr, id);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
