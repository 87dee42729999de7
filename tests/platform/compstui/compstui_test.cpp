// The common property sheet host: the reasons its functions are called with, in order, the
// requests of its callback, and what it returns.
#include <windows.h>
#include <compstui.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>
#include <sheet_tabs.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tu = winplat::testuser;

namespace {

// Runs the common property sheet with callbacks that log each reason they are called with, while a
// script works the sheet's window. The main callback adds two pages and a nested callback, which
// adds a third page; applying a page sends a result back up through the groups. The log, the page
// handle and the switches are globals shared by callbacks and tests, so a test sets those it
// depends on before its call. Further callbacks check that a page's title outlives the caller's
// copy and how flags and language shape the window's title.
std::vector<std::string> g_log;
// Written by child_ui during its INIT and read by top_ui straight after it has added that child.
HANDLE g_start_page = nullptr;
LONG_PTR g_count = -1;
// Makes top_ui refuse its INIT before it adds anything.
bool g_fail_init = false;

// A page template in memory: a child dialog with nothing on it.
struct EmptyPage {
  // Owns the words that a page's pResource points at, so it must stay alive and unchanged while a
  // sheet uses the page.
  std::vector<WORD> w;
  explicit EmptyPage(const char16_t* title) {
    const DWORD style = WS_CHILD | DS_CONTROL | DS_SETFONT;
    // The order is fixed by DLGTEMPLATE: style, extended style, control count, x, y, width,
    // height, then empty menu and class names. The title follows, and because of DS_SETFONT a
    // point size and a face name come after it.
    w = {LOWORD(style), HIWORD(style), 0, 0, 0, 0, 0, 120, 60, 0, 0};
    for (const char16_t* p = title; *p; ++p) w.push_back(*p);
    w.push_back(0);
    w.push_back(8);
    for (char16_t c : std::u16string(u"MS Shell Dlg")) w.push_back(c);
    w.push_back(0);
  }
};
EmptyPage g_first(u"One"), g_second(u"Two"), g_third(u"Three");

// What a page needs to call back into the host. The function and handle are those of the group
// that added the page, so a result from page three starts at the child's group.
struct PageContext {
  const char* name;
  PFNCOMPROPSHEET fn;
  HANDLE sheet;
};
// Global because the pages keep pointers to these entries long after the INIT call that filled
// them has returned.
PageContext g_pages[3];

// Serves all three pages; the context stored in the window tells them apart.
INT_PTR CALLBACK page_proc(HWND h, UINT m, WPARAM, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    // WM_INITDIALOG brings the page's record, whose lParam is the context from add_page. It is
    // kept in the window because later messages do not carry it.
    SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<const PROPSHEETPAGEW*>(lp)->lParam);
    return TRUE;
  }
  if (m == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == PSN_APPLY) {
    auto* ctx = reinterpret_cast<PageContext*>(GetWindowLongPtrW(h, DWLP_USER));
    g_log.push_back(std::string("apply ") + ctx->name);
    // The page reports its result through its own group; every group up to the top hears it.
    const LONG_PTR called = ctx->fn(ctx->sheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
    // Logged after the call returns, so the SET_RESULT entries it causes come first. The count is
    // 1 for page one, which reaches only the top, and 2 for page three, which reaches the child
    // and then the top.
    g_log.push_back("set result reached " + std::to_string(called));
    // A dialog procedure's return value only says that the message was handled; the answer to the
    // notification itself goes through DWLP_MSGRESULT.
    SetWindowLongPtrW(h, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
  }
  return FALSE;
}

// Fills the context from the calling group's info, then asks the host to add the page. Returns the
// page's handle, or 0 when the host refuses it.
LONG_PTR add_page(PPROPSHEETUI_INFO info, EmptyPage& t, PageContext* ctx, const char* name) {
  *ctx = PageContext{name, info->pfnComPropSheet, info->hComPropSheet};
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.dwFlags = PSP_DLGINDIRECT;
  psp.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(t.w.data());
  psp.pfnDlgProc = page_proc;
  psp.lParam = reinterpret_cast<LPARAM>(ctx);
  return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&psp), 0);
}

std::string reason_name(WORD r) {
  switch (r) {
    case PROPSHEETUI_REASON_INIT: return "INIT";
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return "GET_INFO_HEADER";
    case PROPSHEETUI_REASON_DESTROY: return "DESTROY";
    case PROPSHEETUI_REASON_SET_RESULT: return "SET_RESULT";
    default: return "?";
  }
}

// The nested group. Its INIT runs while top_ui is still inside its own INIT, and a negative return
// reports failure to the host.
LONG CALLBACK child_ui(PPROPSHEETUI_INFO info, LPARAM lparam) {
  // For DESTROY the parameter tells how the sheet ended: nonzero after OK, zero after a cancel.
  g_log.push_back("child " + reason_name(info->Reason) +
                  (info->Reason == PROPSHEETUI_REASON_DESTROY ? (lparam ? "(ok)" : "(cancel)") : ""));
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    // 42 is the value top_ui passes when it adds this function.
    EXPECT_EQ(info->lParamInit, 42);
    g_start_page = reinterpret_cast<HANDLE>(add_page(info, g_third, &g_pages[2], "three"));
    return g_start_page ? 1 : -1;
  }
  if (info->Reason == PROPSHEETUI_REASON_SET_RESULT)
    info->Result = static_cast<ULONG_PTR>(reinterpret_cast<SETRESULT_INFO*>(lparam)->Result);
  return 1;
}

// The outermost group. The 7 given to CommonPropertySheetUIW must arrive in lParamInit on each
// call, and also as the parameter of INIT.
LONG CALLBACK top_ui(PPROPSHEETUI_INFO info, LPARAM lparam) {
  g_log.push_back("top " + reason_name(info->Reason) +
                  (info->Reason == PROPSHEETUI_REASON_DESTROY ? (lparam ? "(ok)" : "(cancel)") : ""));
  EXPECT_EQ(info->cbSize, sizeof(PROPSHEETUI_INFO));
  EXPECT_EQ(info->lParamInit, 7);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      if (g_fail_init) return -1;
      EXPECT_EQ(lparam, 7);
      EXPECT_NE(add_page(info, g_first, &g_pages[0], "one"), 0);
      EXPECT_NE(add_page(info, g_second, &g_pages[1], "two"), 0);
      const LONG_PTR child =
          info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW, reinterpret_cast<LPARAM>(child_ui), 42);
      EXPECT_NE(child, 0);
      // Gives 3: the two pages added here and the one the child has already added. It has to be
      // asked after the child is in place.
      g_count = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0);
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE,
                                      reinterpret_cast<LPARAM>(g_start_page), 0),
                1);
      // A handle that is none of the sheet's is refused.
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0x1234, CPSUI_OK), -1);
      // The host keeps this value for the group between calls; GET_INFO_HEADER checks that it
      // comes back.
      info->UserData = 0x55;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* hdr = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lparam);
      EXPECT_EQ(hdr->Flags, PSUIHDRF_PROPTITLE);  // set before the call
      EXPECT_EQ(info->UserData, 0x55u);
      hdr->pTitle = const_cast<LPWSTR>(u"Widget");
      // Added with OR so that the preset PSUIHDRF_PROPTITLE survives: it turns "Widget" into the
      // "Widget Properties" that the script waits for.
      hdr->Flags |= PSUIHDRF_NOAPPLYNOW;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      // Passes on the result that arrived from below; at the top group it becomes the value the
      // caller of the sheet receives.
      info->Result = static_cast<ULONG_PTR>(reinterpret_cast<SETRESULT_INFO*>(lparam)->Result);
      return 1;
    default: return 1;
  }
}

TEST(CommonPropertySheet, CallsItsFunctionsInTheDocumentedOrder) {
  struct Case {
    const char* name;
    int button;
    DWORD result;
    std::vector<std::string> expected;
  };
  // In the OK case pages one and three are applied in page order, not in the order they were
  // shown. Page two is never opened, and a property sheet sends PSN_APPLY only to pages it has
  // created. A cancel applies nothing, but both groups still get DESTROY, the child first.
  const std::vector<Case> cases = {
      {"OK", IDOK, CPSUI_OK,
       {"top INIT", "child INIT", "top GET_INFO_HEADER", "apply one", "top SET_RESULT", "set result reached 1",
        "apply three", "child SET_RESULT", "top SET_RESULT", "set result reached 2",
        "child DESTROY(ok)", "top DESTROY(ok)"}},
      {"Cancel", IDCANCEL, CPSUI_CANCEL, {"top INIT", "child INIT", "top GET_INFO_HEADER", "child DESTROY(cancel)",
                                          "top DESTROY(cancel)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    g_fail_init = false;
    tu::Script script;
    script.wait_for(tu::Query(u"#32770", u"Widget Properties"));
    // Index 2 is the child's page, behind the two that top_ui added, so this checks that the start
    // page was honoured.
    script.then("the child's page is the first shown; no Apply", [](HWND sheet) {
      return TabCtrl_GetCurSel(PropSheet_GetTabControl(sheet)) == 2 && GetDlgItem(sheet, 0x3021) == nullptr;
    });
    // Opening the first tab creates page one, without which the log would have no "apply one".
    script.pick(0x3020, 0);
    script.click(c.button);
    // Must exist before the call below, which is modal: the script's steps have to happen while it
    // is running.
    tu::ScriptRun run(script);
    DWORD result = 99;
    // The return value says that the sheet ran, so it is CPSUI_OK for a cancel too; the user's
    // choice comes back in result.
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, top_ui, 7, &result), CPSUI_OK);
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_count, 3);
    EXPECT_EQ(g_log, c.expected);
  }
}

TEST(CommonPropertySheet, AFunctionThatFailsItsInitEndsTheCall) {
  g_log.clear();
  g_fail_init = true;
  DWORD result = 99;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, top_ui, 7, &result), ERR_CPSUI_GETLASTERROR);
  EXPECT_EQ(g_log, (std::vector<std::string>{"top INIT"}));  // no DESTROY for what never began
  // The result is written even though the call fails: 99 has become CPSUI_CANCEL.
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_CANCEL));
  g_fail_init = false;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, nullptr, 0, nullptr), ERR_CPSUI_INVALID_PDATA);
}

// A page's record and its title are the caller's only for the call that adds the page: a caller
// may free or reuse both at once, and the tab still shows the title it was given.
LONG CALLBACK titled_ui(PPROPSHEETUI_INFO info, LPARAM lparam) {
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    const std::u16string text = u"Paper and quality";
    auto* title = new char16_t[text.size() + 1];
    std::copy(text.begin(), text.end() + 1, title);
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
    psp.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(g_first.w.data());
    psp.pszTitle = title;
    psp.pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    const LONG_PTR page =
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&psp), 0);
    // Overwritten before it is freed, so that a host which had kept the pointer would show the
    // wrong text instead of perhaps still finding the old one.
    std::fill(title, title + text.size(), u'x');
    delete[] title;
    return page ? 1 : -1;
  }
  if (info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER)
    reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lparam)->pTitle = const_cast<LPWSTR>(u"Widget");
  return 1;
}

TEST(CommonPropertySheet, APageKeepsItsTitleAfterTheCallerFreesIt) {
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Widget Properties"));
  script.then("the tab shows the title the page was added with",
              [](HWND sheet) { return SheetTabText(sheet, 0) == u"Paper and quality"; });
  script.click(IDCANCEL);
  tu::ScriptRun run(script);
  DWORD result = 99;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, titled_ui, 0, &result), CPSUI_OK);
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
}

}  // namespace

namespace {

// Set by the test before each call and read by flagged_title_ui when the host asks for the header.
DWORD g_title_flags = 0;

LONG CALLBACK flagged_title_ui(PPROPSHEETUI_INFO info, LPARAM lparam) {
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_DLGINDIRECT;
    psp.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(g_first.w.data());
    psp.pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&psp), 0)
               ? 1
               : -1;
  }
  if (info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER) {
    auto* hdr = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lparam);
    hdr->pTitle = const_cast<LPWSTR>(u"Widget");
    // Assigned, not added, so the preset PSUIHDRF_PROPTITLE is dropped. Otherwise the case with
    // PSUIHDRF_DEFTITLE alone could not be tested.
    hdr->Flags = g_title_flags;
  }
  return 1;
}

}  // namespace

// The words the flags add to the title are the user's language's, from compstui's own texts.
TEST(CommonPropertySheet, TitleWordsFollowTheUsersLanguage) {
  winplat::FreshRoot root;
  // The words differ in place as well as in language, so each row gives the whole title. With
  // PSUIHDRF_EXACT_PTITLE the other two flags add nothing.
  const struct {
    const char* language;
    DWORD flags;
    const char16_t* title;
  } cases[] = {
      {"0x0409", PSUIHDRF_PROPTITLE, u"Widget Properties"},
      {"0x0409", PSUIHDRF_DEFTITLE | PSUIHDRF_PROPTITLE, u"Widget Default Properties"},
      {"0x0409", PSUIHDRF_DEFTITLE | PSUIHDRF_PROPTITLE | PSUIHDRF_EXACT_PTITLE, u"Widget"},
      {"0x040C", PSUIHDRF_PROPTITLE, u"Propriétés de Widget"},
      {"0x040C", PSUIHDRF_DEFTITLE | PSUIHDRF_PROPTITLE, u"Propriétés de Widget par défaut"},
      {"0x0401", PSUIHDRF_DEFTITLE, u"Widget الافتراضي"},
      {"0x0401", PSUIHDRF_PROPTITLE, u"خصائص Widget"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.flags));
    // Set before the sheet opens, because the title is composed during the call.
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", c.language));
    g_title_flags = c.flags;
    tu::Script script;
    // This wait is the check of the title: the script goes on only when a window with exactly this
    // text appears.
    script.wait_for(tu::Query(u"#32770", c.title));
    script.click(IDCANCEL);
    tu::ScriptRun run(script);
    DWORD result = 99;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, flagged_title_ui, 0, &result), CPSUI_OK);
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
  }
}
