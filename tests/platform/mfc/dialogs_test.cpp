// Dialogs: modal loops with their results, owners and nesting; pre-translation; dialogs of their
// own window class; modeless pages; data exchange; mirrored templates; handlers that end their
// own windows.
#include <afxwin.h>
#include <commctrl.h>
#include <winplat/debug.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "resources/ids.h"

namespace tu = winplat::testuser;

namespace {

const tu::Query kBasic(u"#32770", u"Basic");

class BasicDialog : public CDialog {
 public:
  explicit BasicDialog(CWnd* parent = nullptr) : CDialog(IDD_BASIC, parent) {}
  int checked = 0;
  CString text;
  INT_PTR nested_result = 0;
  int end_with = 0;  // the Nested button ends the dialog with this value when not 0
  std::function<void()> on_nested;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Check(pDX, IDC_CHECK, checked);
    DDX_Text(pDX, IDC_EDIT, text);
  }
  afx_msg void OnNested() {
    if (end_with) {
      EndDialog(end_with);
      return;
    }
    BasicDialog inner(this);
    nested_result = inner.DoModal();
    text = inner.text;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BasicDialog, CDialog)
  ON_BN_CLICKED(IDC_NESTED, OnNested)
END_MESSAGE_MAP()

// A top-level owner for the modal dialogs.
struct Owner {
  Owner() { wnd.CreateEx(0, u"STATIC", u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr); }
  CWnd wnd;
};

TEST(Dialogs, DoModalReturnsHowTheDialogEnded) {
  struct Case {
    const char* what;
    std::function<void(tu::Script&)> steps;
    int end_with;
    INT_PTR result;
  };
  const Case cases[] = {
      {"OK button", [](tu::Script& s) { s.click(IDOK); }, 0, IDOK},
      {"Cancel button", [](tu::Script& s) { s.click(IDCANCEL); }, 0, IDCANCEL},
      {"Enter", [](tu::Script& s) { s.press_key(VK_RETURN); }, 0, IDOK},
      {"Esc", [](tu::Script& s) { s.press_key(VK_ESCAPE); }, 0, IDCANCEL},
      {"EndDialog with a value", [](tu::Script& s) { s.click(IDC_NESTED); }, 77, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owner owner;
    BasicDialog dlg(&owner.wnd);
    dlg.end_with = c.end_with;
    bool owner_disabled = false;
    tu::Script script;
    script.wait_for(kBasic).then("owner disabled", [&](HWND) {
      owner_disabled = !IsWindowEnabled(owner.wnd.m_hWnd);
      return true;
    });
    c.steps(script);
    tu::ScriptRun run(script);
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner.wnd.m_hWnd));
    EXPECT_EQ(dlg.m_hWnd, nullptr);  // detached when its window went
  }
}

TEST(Dialogs, NestedModalDialogRunsInsideTheOuterOneAndExchangesData) {
  Owner owner;
  BasicDialog outer(&owner.wnd);
  outer.checked = 1;
  HWND outer_window = nullptr;
  tu::Script script;
  script.wait_for(kBasic)
      .expect_check(IDC_CHECK, BST_CHECKED)  // UpdateData(FALSE) before the dialog shows
      .then("remember the outer dialog", [&](HWND h) {
        outer_window = h;
        return true;
      })
      .click(IDC_NESTED)
      .wait_for(kBasic)
      .then("the nested dialog is another, owned by the outer one, which is disabled", [&](HWND h) {
        return h != outer_window && GetWindow(h, GW_OWNER) == outer_window && !IsWindowEnabled(outer_window);
      })
      .type(IDC_EDIT, u"inner text", true)
      .click(IDOK)
      .wait_for(kBasic)
      .click(IDC_CHECK)
      .click(IDOK);
  tu::ScriptRun run(script);
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
  EXPECT_EQ(outer.nested_result, IDOK);
  EXPECT_EQ(outer.checked, 0);  // OnOK saved the unchecked box
}

class SwallowingDialog : public BasicDialog {
 public:
  int swallowed = 0;
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN &&
        (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_SPACE)) {
      ++swallowed;
      return TRUE;
    }
    return BasicDialog::PreTranslateMessage(pMsg);
  }
};

TEST(Dialogs, PreTranslateMessageSwallowsKeysBeforeTheDialogKeyboard) {
  SwallowingDialog dlg;
  tu::Script script;
  script.wait_for(kBasic)
      .then("focus on the check box", [](HWND h) { return SetFocus(GetDlgItem(h, IDC_CHECK)) != nullptr; })
      .press_key(VK_RETURN)
      .press_key(VK_ESCAPE)
      .press_key(VK_SPACE)
      .expect_check(IDC_CHECK, BST_UNCHECKED)
      .press_key(VK_TAB)  // not swallowed: the dialog keyboard moves on
      .then("Tab moved the focus", [](HWND h) { return GetFocus() == GetDlgItem(h, IDC_EDIT); })
      .click(IDCANCEL);
  tu::ScriptRun run(script);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
  EXPECT_EQ(dlg.swallowed, 3);
}

// A dialog whose template names a window class of its own.
class OwnClassDialog : public CDialog {
 public:
  OwnClassDialog() : CDialog(IDD_OWNCLASS) {}
  int creates = 0;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs) {
    ++creates;
    return CDialog::OnCreate(cs);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OwnClassDialog, CDialog)
  ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(Dialogs, OnCreateRunsForADialogOfItsOwnWindowClass) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefDlgProcW;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = u"MfcOwnDlg";
  ASSERT_TRUE(RegisterClassExW(&wc));
  {
    OwnClassDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_OWNCLASS));
    WCHAR cls[32] = {};
    GetClassNameW(dlg.m_hWnd, cls, 32);
    EXPECT_EQ(std::u16string(cls), u"MfcOwnDlg");
    EXPECT_EQ(dlg.creates, 1);
    EXPECT_TRUE(dlg.DestroyWindow());
  }
  UnregisterClassW(u"MfcOwnDlg", nullptr);
}

class PageDialog : public CDialog {
 public:
  PageDialog() : CDialog(IDD_PAGE) {}
  int on = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, IDC_PAGECHECK, on); }
};

TEST(Dialogs, ModelessPageSitsInARectangleOfAModelessWindow) {
  CDialog host(IDD_HOST);
  ASSERT_TRUE(host.Create(IDD_HOST));
  PageDialog page;
  ASSERT_TRUE(page.Create(IDD_PAGE, &host));
  const CRect place(20, 10, 220, 90);
  page.MoveWindow(&place);
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(::GetParent(page.m_hWnd), host.m_hWnd);
  EXPECT_TRUE(page.GetStyle() & WS_CHILD);
  CRect r;
  page.GetWindowRect(&r);
  host.ScreenToClient(&r);
  EXPECT_EQ(r, place);
  ASSERT_TRUE(tu::click(page.GetDlgItem(IDC_PAGECHECK)->m_hWnd));
  EXPECT_TRUE(page.UpdateData(TRUE));
  EXPECT_EQ(page.on, 1);
  EXPECT_TRUE(host.DestroyWindow());  // takes the page with it
  EXPECT_EQ(page.m_hWnd, nullptr);
  CWnd::DeleteTempMap();
}

class BoundDialog : public CDialog {
 public:
  BoundDialog() : CDialog(IDD_BASIC) {}
  CButton check;
  CEdit edit;
  CButton missing;
  int checked = BST_CHECKED;
  BOOL init_exchange = TRUE;
  bool with_missing = false;

 protected:
  BOOL OnInitDialog() override {
    init_exchange = UpdateData(FALSE);
    return TRUE;
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_CHECK, check);
    if (with_missing) DDX_Control(pDX, IDC_MISSING, missing);
    DDX_Control(pDX, IDC_EDIT, edit);
    DDX_Check(pDX, IDC_CHECK, checked);
  }
};

TEST(DataExchange, ControlsAreBoundOnceAndChecksGoBothWays) {
  BoundDialog dlg;
  ASSERT_TRUE(dlg.Create(IDD_BASIC));
  dlg.ShowWindow(SW_SHOW);
  EXPECT_TRUE(dlg.init_exchange);
  EXPECT_EQ(dlg.check.m_hWnd, ::GetDlgItem(dlg.m_hWnd, IDC_CHECK));
  EXPECT_EQ(dlg.edit.m_hWnd, ::GetDlgItem(dlg.m_hWnd, IDC_EDIT));
  EXPECT_EQ(dlg.check.GetCheck(), BST_CHECKED);  // to the control
  const LONG_PTR proc = GetWindowLongPtrW(dlg.check.m_hWnd, GWLP_WNDPROC);
  EXPECT_EQ(proc, reinterpret_cast<LONG_PTR>(AfxWndProc));

  ASSERT_TRUE(tu::click(dlg.check.m_hWnd));
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.checked, BST_UNCHECKED);  // from the control
  // A second exchange binds nothing again: the control still works through one subclassing.
  EXPECT_EQ(GetWindowLongPtrW(dlg.check.m_hWnd, GWLP_WNDPROC), proc);
  ASSERT_TRUE(tu::click(dlg.check.m_hWnd));
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.checked, BST_CHECKED);

  // A check value that is no state is refused, not sent.
  dlg.checked = 5;
  EXPECT_FALSE(dlg.UpdateData(FALSE));
  EXPECT_EQ(dlg.check.GetCheck(), BST_CHECKED);
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_EQ(dlg.check.m_hWnd, nullptr);
  EXPECT_EQ(dlg.edit.m_hWnd, nullptr);
}

TEST(DataExchange, AControlTheTemplateLacksFailsTheExchangeWithATraceAndTheOthersStayBound) {
  winplat::clear_debug_output();
  BoundDialog dlg;
  dlg.with_missing = true;
  ASSERT_TRUE(dlg.Create(IDD_BASIC));
  EXPECT_FALSE(dlg.init_exchange);
  EXPECT_EQ(dlg.missing.m_hWnd, nullptr);
  // Bound before and after the missing one, and the check exchanged.
  EXPECT_EQ(dlg.check.m_hWnd, ::GetDlgItem(dlg.m_hWnd, IDC_CHECK));
  EXPECT_EQ(dlg.edit.m_hWnd, ::GetDlgItem(dlg.m_hWnd, IDC_EDIT));
  EXPECT_EQ(dlg.check.GetCheck(), BST_CHECKED);
  bool traced = false;
  for (const std::string& line : winplat::take_debug_output())
    traced = traced || line.find(std::to_string(IDC_MISSING)) != std::string::npos;
  EXPECT_TRUE(traced);
  EXPECT_FALSE(dlg.UpdateData(TRUE));
  EXPECT_TRUE(dlg.DestroyWindow());
}

TEST(Dialogs, MirroredArabicDialogIsMadeFromItsTemplateAndExchangesData) {
  class Arabic : public CDialog {
   public:
    Arabic() : CDialog(IDD_ARABIC) {}
    int on = 1;

   protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, IDC_CHECK, on); }
  } dlg;
  ASSERT_TRUE(dlg.Create(IDD_ARABIC));
  EXPECT_TRUE(dlg.GetExStyle() & WS_EX_LAYOUTRTL);
  CString title;
  dlg.GetWindowText(title);
  EXPECT_EQ(title, u"مرحبا");
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), static_cast<UINT>(BST_CHECKED));
  dlg.CheckDlgButton(IDC_CHECK, BST_UNCHECKED);
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.on, 0);
  EXPECT_TRUE(dlg.DestroyWindow());
  CWnd::DeleteTempMap();
}

// A modeless dialog that ends itself from its own handlers and deletes itself afterwards.
class SelfEnding : public CDialog {
 public:
  explicit SelfEnding(int* deleted) : CDialog(IDD_BASIC), deleted_(deleted) {}
  ~SelfEnding() override { ++*deleted_; }

 protected:
  void OnOK() override { DestroyWindow(); }
  void OnCancel() override { DestroyWindow(); }
  afx_msg void OnClose() { DestroyWindow(); }
  void PostNcDestroy() override { delete this; }
  DECLARE_MESSAGE_MAP()

 private:
  int* deleted_;
};

BEGIN_MESSAGE_MAP(SelfEnding, CDialog)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

TEST(Dialogs, HandlersThatEndTheirOwnWindowNeverTouchTheFreedWrapper) {
  // Each way the dialog ends: the OK button, Esc, and WM_CLOSE from the title bar.
  const std::function<bool(HWND)> ends[] = {
      [](HWND h) { return tu::click(GetDlgItem(h, IDOK)); },
      [](HWND h) {
        SetFocus(GetDlgItem(h, IDC_EDIT));
        return tu::press_key(VK_ESCAPE);
      },
      [](HWND h) { return tu::close(h); },
  };
  for (const auto& end : ends) {
    int deleted = 0;
    auto* dlg = new SelfEnding(&deleted);
    ASSERT_TRUE(dlg->Create(IDD_BASIC));
    HWND h = dlg->m_hWnd;
    dlg->ShowWindow(SW_SHOW);
    EXPECT_TRUE(end(h));
    tu::pump();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  }
}

TEST(Windows, AWrapperDestroyedWhileItsWindowLivesDestroysTheWindow) {
  HWND h;
  {
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, u"STATIC", u"gone", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    h = wnd.m_hWnd;
    EXPECT_TRUE(IsWindow(h));
  }
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

}  // namespace

namespace {

class Tracker : public CButton {
 public:
  int presubclassed = 0;
  int clicks = 0;

 protected:
  void PreSubclassWindow() override { ++presubclassed; }
  afx_msg void OnClicked() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Tracker, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

TEST(Windows, SubclassAndUnsubclassADialogItem) {
  BasicDialog dlg;
  ASSERT_TRUE(dlg.Create(IDD_BASIC));
  dlg.ShowWindow(SW_SHOW);
  HWND item = ::GetDlgItem(dlg.m_hWnd, IDC_CHECK);
  const LONG_PTR own = GetWindowLongPtrW(item, GWLP_WNDPROC);
  Tracker t;
  ASSERT_TRUE(t.SubclassDlgItem(IDC_CHECK, &dlg));
  EXPECT_EQ(t.presubclassed, 1);
  EXPECT_EQ(CWnd::FromHandlePermanent(item), &t);
  EXPECT_FALSE(t.SubclassDlgItem(IDC_CHECK, &dlg));  // bound already
  ASSERT_TRUE(tu::click(item));
  EXPECT_EQ(t.clicks, 1);  // its own reflected handler
  EXPECT_EQ(t.GetCheck(), BST_CHECKED);  // and the button's own procedure still ran
  EXPECT_EQ(t.UnsubclassWindow(), item);
  EXPECT_EQ(GetWindowLongPtrW(item, GWLP_WNDPROC), own);
  EXPECT_EQ(CWnd::FromHandlePermanent(item), nullptr);
  ASSERT_TRUE(tu::click(item));
  EXPECT_EQ(t.clicks, 1);
  // Attach and Detach only bind: the window's procedure stays as it is.
  CWnd plain;
  ASSERT_TRUE(plain.Attach(item));
  EXPECT_EQ(CWnd::FromHandle(item), &plain);
  EXPECT_EQ(GetWindowLongPtrW(item, GWLP_WNDPROC), own);
  EXPECT_EQ(plain.Detach(), item);
  EXPECT_TRUE(dlg.DestroyWindow());
  CWnd::DeleteTempMap();
}

// A program that never calls into the common controls itself (a scan source whose sliders are
// driven by messages alone) still gets the sliders and lists of its templates: the library
// registers their classes before it makes a dialog.
TEST(Dialogs, TemplatesCommonControlsExistWithoutTheProgramRegisteringThem) {
  for (const char16_t* cls : {u"msctls_trackbar32", u"SysListView32"}) ASSERT_TRUE(UnregisterClassW(cls, nullptr));
  CDialog dlg(IDD_DRAW);
  ASSERT_TRUE(dlg.Create(IDD_DRAW));
  EXPECT_NE(::GetDlgItem(dlg.m_hWnd, IDC_DRAWLIST), nullptr);
  // A slider that answers as one: its range is the default 0 to 100.
  EXPECT_EQ(::SendDlgItemMessageW(dlg.m_hWnd, IDC_SLIDER, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_TRUE(dlg.DestroyWindow());
  CWnd::DeleteTempMap();
}

}  // namespace
