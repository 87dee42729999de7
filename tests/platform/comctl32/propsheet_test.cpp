// Property sheets driven by the test user: which notifications the pages get, in which order, for
// opening, changing page, refusing, applying, cancelling and help, with two and five pages.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>
#include <sheet_tabs.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../support/dlgtemplate.h"

namespace tu = winplat::testuser;

namespace {

constexpr int kTab = 0x3020;    // the sheet's tab control
constexpr int kApply = 0x3021;  // the sheet's Apply button
constexpr int kEdit = 100;      // each page's edit box

// A page template in memory: a child dialog with one edit box.
class PageTemplate : public TemplateBuilder {
 public:
  // The template's caption serves as the tab's text unless the record sets PSP_USETITLE. It is
  // also the name that pStartPage is matched against.
  explicit PageTemplate(const char16_t* title, short cx = 150, short cy = 90)
      : TemplateBuilder(WS_CHILD | DS_CONTROL | DS_SETFONT | WS_CAPTION, cx, cy, title) {
    item(u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, kEdit, 10, 10, 80, 14);
  }
};

// What each page answers, by index.
struct PageBehaviour {
  LRESULT killactive = 0;  // nonzero refuses to be left
  // PSNRET_NOERROR lets OK or Apply go through. The two PSNRET_INVALID values stop it and differ
  // in which page is shown afterwards.
  LRESULT apply = PSNRET_NOERROR;
  // Nonzero keeps the sheet open when Cancel or the close box is used.
  LRESULT querycancel = 0;
  LRESULT siblings = 0;    // answer to PSM_QUERYSIBLINGS
};

// Entries from pages have the form "index:event". The sheet's own callback adds entries without an
// index. Tests compare the whole vector, so an extra, missing or swapped event fails.
std::vector<std::string> g_log;
// Looked up by page index without a range check, so it needs an entry for each page of the sheet.
// It is read when a message arrives, which lets a script step change an answer while the sheet is
// open.
std::vector<PageBehaviour> g_pages;
// Indexed by page and grown in WM_INITDIALOG. A page that was skipped over has nullptr, and pages
// above the highest one created have no slot at all.
std::vector<HWND> g_page_windows;
int g_extra_seen = 0;

// The record a page is made from, with data of the caller's after it.
struct PageRecord {
  // Must stay the first member: the sheet hands out PROPSHEETPAGEW pointers, and page_proc casts
  // them back to PageRecord.
  PROPSHEETPAGEW psp;
  int extra;
};

void log(int page, const std::string& what) { g_log.push_back(std::to_string(page) + ":" + what); }

// A dialog procedure's return value only says whether the message was handled; the real answer
// goes through DWLP_MSGRESULT. TRUE is therefore returned even when the answer r is 0.
INT_PTR answer(HWND h, LRESULT r) {
  SetWindowLongPtrW(h, DWLP_MSGRESULT, r);
  return TRUE;
}

INT_PTR CALLBACK page_proc(HWND h, UINT m, WPARAM, LPARAM lp) {
  // Zero until WM_INITDIALOG has stored the index, which is why that case takes the index from the
  // record instead.
  const int page = static_cast<int>(GetWindowLongPtrW(h, GWLP_USERDATA));
  switch (m) {
    case WM_INITDIALOG: {
      // lParam is the sheet's copy of the record, caller data included.
      const auto* rec = reinterpret_cast<const PageRecord*>(lp);
      const int index = static_cast<int>(rec->psp.lParam);
      SetWindowLongPtrW(h, GWLP_USERDATA, index);
      // Finding the marker proves that the sheet copied the record to its full dwSize and not just
      // the PROPSHEETPAGEW part.
      if (rec->extra == 0x5A5A) ++g_extra_seen;
      // Pages can be created out of order. If page 3 comes first, the vector grows to four entries
      // with 0 to 2 null; page 4 makes it five, and page 0 later fills its own slot.
      if (static_cast<size_t>(index) >= g_page_windows.size()) g_page_windows.resize(static_cast<size_t>(index) + 1);
      g_page_windows[static_cast<size_t>(index)] = h;
      log(index, "INIT");
      return TRUE;
    }
    case WM_DESTROY: log(page, "DESTROY"); return FALSE;
    case PSM_QUERYSIBLINGS: log(page, "SIBLINGS"); return answer(h, g_pages[static_cast<size_t>(page)].siblings);
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const PSHNOTIFY*>(lp);
      const PageBehaviour& b = g_pages[static_cast<size_t>(page)];
      switch (n->hdr.code) {
        // Zero accepts the activation; another value would send the sheet on to a different page.
        case PSN_SETACTIVE: log(page, "SETACTIVE"); return answer(h, 0);
        case PSN_KILLACTIVE: log(page, "KILLACTIVE"); return answer(h, b.killactive);
        // lParam is nonzero when the sheet is closing through OK and zero for the Apply button, so
        // the log tells the two apart.
        case PSN_APPLY: log(page, n->lParam ? "APPLY(ok)" : "APPLY"); return answer(h, b.apply);
        // Here lParam tells the close box (nonzero) from the Cancel button (zero).
        case PSN_RESET: log(page, n->lParam ? "RESET(close)" : "RESET"); return answer(h, 0);
        case PSN_HELP: log(page, "HELP"); return answer(h, 0);
        case PSN_QUERYCANCEL: log(page, "QUERYCANCEL"); return answer(h, b.querycancel);
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

// Runs without a page window, so the index comes from the record's lParam. This is how pages that
// are never shown still log ADDREF and RELEASE.
UINT CALLBACK page_callback(HWND, UINT msg, PROPSHEETPAGEW* psp) {
  const int page = static_cast<int>(psp->lParam);
  switch (msg) {
    case PSPCB_ADDREF: log(page, "ADDREF"); return 1;
    // Nonzero allows the page's dialog to be created; zero would prevent it.
    case PSPCB_CREATE: log(page, "CREATE"); return 1;
    case PSPCB_RELEASE: log(page, "RELEASE"); return 0;
    default: return 0;
  }
}

// Owns all the memory the header points to, so it must outlive the sheet, and for a modeless sheet
// that means until its window is destroyed. The header and the records hold addresses of its
// members, so a copy would still point into the original. Constructing one also resets the shared
// globals.
struct Sheet {
  std::vector<PageTemplate> templates;
  std::vector<PageRecord> records;
  PROPSHEETHEADERW header{};
  // The parent count named by pcRefParent. The sheet raises it for the pages it holds and must
  // bring it back to zero when it releases them.
  UINT refs = 0;

  Sheet(int pages, DWORD flags = 0, UINT start = 0) {
    g_log.clear();
    g_pages.assign(static_cast<size_t>(pages), PageBehaviour{});
    g_page_windows.clear();
    g_extra_seen = 0;
    // There are five titles, so a sheet can have from one to five pages; the first record's
    // address is taken below without a check for none.
    static const char16_t* titles[] = {u"First", u"Second", u"Third", u"Fourth", u"Fifth"};
    // All templates are added before any get() is called, because growing the vector may move them
    // and leave a record with a stale pResource.
    for (int i = 0; i < pages; ++i) templates.emplace_back(titles[i]);
    for (int i = 0; i < pages; ++i) {
      PageRecord r{};
      // The size takes in the caller's extra field. It is also the step from one record to the
      // next in the array given as ppsp, so sizeof(PROPSHEETPAGEW) would misplace the second page.
      r.psp.dwSize = sizeof(PageRecord);
      // PSP_DLGINDIRECT makes the sheet use pResource as a template in memory. The callback and
      // the parent count are likewise ignored without their own flags.
      r.psp.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK | PSP_HASHELP | PSP_USEREFPARENT;
      r.psp.pResource = templates[static_cast<size_t>(i)].get();
      r.psp.pfnDlgProc = page_proc;
      r.psp.lParam = i;
      r.psp.pfnCallback = page_callback;
      r.psp.pcRefParent = &refs;
      r.extra = 0x5A5A;
      records.push_back(r);
    }
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE selects the ppsp array of records; without it the same field would be read
    // as an array of page handles.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_HASHELP | flags;
    header.pszCaption = u"Sheet";
    header.nPages = static_cast<UINT>(pages);
    header.nStartPage = start;
    // Taken only after the last push_back, since growing the vector would move the records.
    header.ppsp = &records[0].psp;
  }
};

HWND sheet_window() { return tu::find(tu::Query(u"#32770", u"Sheet")); }

// A step of a script that checks the sheet's state while it is open.
tu::Script& expect_current(tu::Script& s, int page) {
  // The step runs later, while the sheet is open, so page is captured by value. The selected tab
  // and the current page window are checked separately because either could change without the
  // other. at() throws if that page was never created.
  return s.then("the current page is " + std::to_string(page), [page](HWND sheet) {
    HWND tab = PropSheet_GetTabControl(sheet);
    return IsWindowVisible(sheet) && TabCtrl_GetCurSel(tab) == page &&
           PropSheet_GetCurrentPageHwnd(sheet) == g_page_windows.at(static_cast<size_t>(page));
  });
}

// A click on a tab that the page being left refuses: the tab does not change.
tu::Script& refused_pick(tu::Script& s, int page) {
  return s.then("the click on tab " + std::to_string(page) + " is refused",
                [page](HWND sheet) { return !tu::pick(GetDlgItem(sheet, kTab), page); });
}

using Steps = std::function<void(tu::Script&)>;

struct Case {
  const char* name;
  int pages;
  UINT start;
  std::vector<PageBehaviour> behaviour;  // empty: every page agrees to everything
  Steps steps;
  // What PropertySheetW returns: 1 after OK or after an Apply that succeeded, 0 when the sheet is
  // cancelled with nothing saved.
  INT_PTR result;
  std::vector<std::string> expected;
};

TEST(PropertySheets, NotificationsComeInTheDocumentedOrder) {
  const PageBehaviour agree{};
  PageBehaviour stay = agree;
  stay.killactive = TRUE;
  PageBehaviour invalid = agree;
  invalid.apply = PSNRET_INVALID;
  PageBehaviour invalid_here = agree;
  invalid_here.apply = PSNRET_INVALID_NOCHANGEPAGE;
  PageBehaviour keep_open = agree;
  keep_open.querycancel = TRUE;

  const std::vector<Case> cases = {
      {"open and cancel", 2, 0, {},
       [](tu::Script& s) { s.click(IDCANCEL); },
       0,
       {"0:ADDREF", "1:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE", "0:QUERYCANCEL", "0:RESET", "0:DESTROY",
        "0:RELEASE", "1:RELEASE"}},
      {"change page, then OK", 2, 0, {},
       [](tu::Script& s) {
         // Page 1 gets CREATE and INIT only now, on its first showing, after page 0 has agreed to
         // be left.
         s.pick(kTab, 1);
         expect_current(s, 1);
         // OK asks only the current page with KILLACTIVE, then sends APPLY to the created pages in
         // index order.
         s.click(IDOK);
       },
       1,
       {"0:ADDREF", "1:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE", "0:KILLACTIVE", "1:CREATE", "1:INIT",
        "1:SETACTIVE", "1:KILLACTIVE", "0:APPLY(ok)", "1:APPLY(ok)", "0:DESTROY", "1:DESTROY", "0:RELEASE",
        "1:RELEASE"}},
      {"a page that refuses to be left keeps the sheet on it and open", 2, 0, {stay, agree},
       [](tu::Script& s) {
         // The click and the OK below each ask page 0 once, hence two KILLACTIVE entries in a row
         // and no APPLY.
         refused_pick(s, 1);
         expect_current(s, 0);
         s.click(IDOK);  // refused before anything is applied
         expect_current(s, 0);
         s.click(IDCANCEL);
       },
       0,
       {"0:ADDREF", "1:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE", "0:KILLACTIVE", "0:KILLACTIVE",
        "0:QUERYCANCEL", "0:RESET", "0:DESTROY", "0:RELEASE", "1:RELEASE"}},
      {"PSNRET_INVALID shows the refusing page and keeps the sheet open", 2, 0, {agree, invalid},
       [](tu::Script& s) {
         // Page 1 has to be visited first, because a page that was never created gets no APPLY and
         // could not refuse. Going back to page 0 makes the sheet's jump to page 1 visible.
         s.pick(kTab, 1);
         s.pick(kTab, 0);
         s.click(IDOK);
         expect_current(s, 1);
         s.click(IDCANCEL);
       },
       0,
       {"0:ADDREF", "1:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE", "0:KILLACTIVE", "1:CREATE", "1:INIT",
        "1:SETACTIVE", "1:KILLACTIVE", "0:SETACTIVE", "0:KILLACTIVE", "0:APPLY(ok)", "1:APPLY(ok)", "1:SETACTIVE",
        "1:QUERYCANCEL", "0:RESET", "1:RESET", "0:DESTROY", "1:DESTROY", "0:RELEASE", "1:RELEASE"}},
      {"PSNRET_INVALID_NOCHANGEPAGE keeps the current page", 2, 0, {agree, invalid_here},
       [](tu::Script& s) {
         s.pick(kTab, 1);
         s.pick(kTab, 0);
         // The same path as the case before, but afterwards it is page 0 that gets SETACTIVE
         // again, although page 1 refused.
         s.click(IDOK);
         expect_current(s, 0);
         s.click(IDCANCEL);
       },
       0,
       {"0:ADDREF", "1:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE", "0:KILLACTIVE", "1:CREATE", "1:INIT",
        "1:SETACTIVE", "1:KILLACTIVE", "0:SETACTIVE", "0:KILLACTIVE", "0:APPLY(ok)", "1:APPLY(ok)", "0:SETACTIVE",
        "0:QUERYCANCEL", "0:RESET", "1:RESET", "0:DESTROY", "1:DESTROY", "0:RELEASE", "1:RELEASE"}},
      {"Apply, then cancel: the changes count as saved", 2, 0, {},
       [](tu::Script& s) {
         s.then("the page says it changed", [](HWND sheet) {
           // Apply starts out disabled, so the click below needs this change first.
           PropSheet_Changed(sheet, g_page_windows[0]);
           return IsWindowEnabled(GetDlgItem(sheet, kApply)) != FALSE;
         });
         // The current page gets KILLACTIVE, APPLY with a zero lParam, and SETACTIVE again because
         // the sheet stays open.
         s.click(kApply);
         s.then("Apply is disabled again", [](HWND sheet) { return !IsWindowEnabled(GetDlgItem(sheet, kApply)); });
         // The page still gets QUERYCANCEL and RESET, yet the sheet returns 1 and not 0, since an
         // Apply has already succeeded.
         s.click(IDCANCEL);
       },
       1,
       {"0:ADDREF", "1:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE", "0:KILLACTIVE", "0:APPLY", "0:SETACTIVE",
        "0:QUERYCANCEL", "0:RESET", "0:DESTROY", "0:RELEASE", "1:RELEASE"}},
      {"a page may keep the sheet from being cancelled; the close box cancels", 2, 0, {keep_open, agree},
       [](tu::Script& s) {
         // Refused by page 0, which accounts for the first of the two QUERYCANCEL entries; no
         // RESET follows until the page has agreed.
         s.click(IDCANCEL);
         expect_current(s, 0);
         s.then("the page gives in", [](HWND) {
           g_pages[0].querycancel = 0;
           return true;
         });
         s.close();
       },
       0,
       {"0:ADDREF", "1:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE", "0:QUERYCANCEL", "0:QUERYCANCEL",
        "0:RESET(close)", "0:DESTROY", "0:RELEASE", "1:RELEASE"}},
      {"help goes to the current page", 2, 0, {},
       [](tu::Script& s) {
         s.click(IDHELP);
         s.click(IDCANCEL);
       },
       0,
       {"0:ADDREF", "1:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE", "0:HELP", "0:QUERYCANCEL", "0:RESET",
        "0:DESTROY", "0:RELEASE", "1:RELEASE"}},
      {"five pages: only the pages shown are created and applied, in their order", 5, 3, {},
       [](tu::Script& s) {
         // The visiting order is 3, 4, 0, but APPLY and DESTROY come as 0, 3, 4. Pages 1 and 2 are
         // never created and log just ADDREF and RELEASE.
         s.pick(kTab, 4);
         s.pick(kTab, 0);
         s.click(IDOK);
       },
       1,
       {"0:ADDREF", "1:ADDREF", "2:ADDREF", "3:ADDREF", "4:ADDREF", "3:CREATE", "3:INIT", "3:SETACTIVE",
        "3:KILLACTIVE", "4:CREATE", "4:INIT", "4:SETACTIVE", "4:KILLACTIVE", "0:CREATE", "0:INIT", "0:SETACTIVE",
        "0:KILLACTIVE", "0:APPLY(ok)", "3:APPLY(ok)", "4:APPLY(ok)", "0:DESTROY", "3:DESTROY", "4:DESTROY",
        "0:RELEASE", "1:RELEASE", "2:RELEASE", "3:RELEASE", "4:RELEASE"}},
      {"five pages: a refusal on the fourth page keeps the sheet there", 5, 0,
       {agree, agree, agree, stay, agree},
       [](tu::Script& s) {
         // Page 3 logs KILLACTIVE three times: for the refused tab click, for the refused OK, and
         // for the OK it accepts once the step below has changed its answer.
         s.pick(kTab, 3);
         refused_pick(s, 1);
         expect_current(s, 3);
         s.click(IDOK);
         expect_current(s, 3);
         s.then("the page gives in", [](HWND) {
           g_pages[3].killactive = 0;
           return true;
         });
         s.click(IDOK);
       },
       1,
       {"0:ADDREF", "1:ADDREF", "2:ADDREF", "3:ADDREF", "4:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE",
        "0:KILLACTIVE", "3:CREATE", "3:INIT", "3:SETACTIVE", "3:KILLACTIVE", "3:KILLACTIVE", "3:KILLACTIVE",
        "0:APPLY(ok)", "3:APPLY(ok)", "0:DESTROY", "3:DESTROY", "0:RELEASE", "1:RELEASE", "2:RELEASE",
        "3:RELEASE", "4:RELEASE"}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet sheet(c.pages, 0, c.start);
    // Must follow the construction of Sheet, which resets g_pages to agreeing defaults. An empty
    // list leaves those defaults, one for each page.
    if (!c.behaviour.empty()) g_pages = c.behaviour;
    tu::Script script;
    script.wait_for(tu::Query(u"#32770", u"Sheet"));
    c.steps(script);
    // Started before PropertySheetW, because that call is modal and returns only when the sheet
    // has ended; the script has to act while it is running.
    tu::ScriptRun run(script);
    const INT_PTR r = PropertySheetW(&sheet.header);
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(g_log, c.expected);
    EXPECT_EQ(sheet.refs, 0u);  // every page gave back its reference to the parent count
    // Each created page must have seen the marker once. In the five-page case with start page 3,
    // the vector has five slots of which 1 and 2 are null, so the count must be 5 - 2 = 3.
    EXPECT_EQ(g_extra_seen, static_cast<int>(g_page_windows.size() - std::count(g_page_windows.begin(),
                                                                                   g_page_windows.end(), nullptr)));
    EXPECT_EQ(sheet_window(), nullptr);
  }
}

TEST(PropertySheets, HandlesMessagesFromPages) {
  Sheet sheet(3);
  // Changing the record after the constructor still works, because the sheet reads the records
  // only when PropertySheetW is called. Page 2 is then created even before the start page.
  sheet.records[2].psp.dwFlags |= PSP_PREMATURE;  // created with the sheet: it answers siblings
  // Page 1 does not exist when the siblings are asked, so an answer of 7 instead of 9 would show
  // that an uncreated page was consulted.
  g_pages[1].siblings = 7;
  g_pages[2].siblings = 9;
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Sheet"));
  script.then("the pages' messages", [](HWND sheet) {
    // The checks are joined with &=, which does not short-circuit: later messages are sent even
    // after a failed check, and the log stays comparable.
    bool ok = true;
    // Only created pages hear PSM_QUERYSIBLINGS; the first nonzero answer ends it.
    ok &= PropSheet_QuerySiblings(sheet, 1, 2) == 9;
    ok &= PropSheet_HwndToIndex(sheet, g_page_windows[2]) == 2;
    ok &= PropSheet_IndexToHwnd(sheet, 1) == nullptr;
    ok &= !IsWindowEnabled(GetDlgItem(sheet, kApply));
    // Changes are tracked for each page separately. With pages 0 and 2 changed, clearing page 0
    // must leave Apply enabled, and clearing page 2 as well must disable it.
    PropSheet_Changed(sheet, g_page_windows[0]);
    PropSheet_Changed(sheet, g_page_windows[2]);
    PropSheet_UnChanged(sheet, g_page_windows[0]);
    ok &= IsWindowEnabled(GetDlgItem(sheet, kApply)) != FALSE;  // the third page still has changes
    PropSheet_UnChanged(sheet, g_page_windows[2]);
    ok &= !IsWindowEnabled(GetDlgItem(sheet, kApply));
    // With a null page handle the index decides. This creates page 1, which is why it appears in
    // the log from here on.
    ok &= PropSheet_SetCurSel(sheet, nullptr, 1) != 0;
    ok &= TabCtrl_GetCurSel(PropSheet_GetTabControl(sheet)) == 1;
    // Changes only the result: when the sheet ends through OK, PropertySheetW returns
    // ID_PSRESTARTWINDOWS instead of 1.
    PropSheet_RestartWindows(sheet);
    return ok;
  });
  script.then("PSM_PRESSBUTTON with OK", [](HWND sheet) {
    PropSheet_PressButton(sheet, PSBTN_OK);
    return true;
  });
  tu::ScriptRun run(script);
  const INT_PTR r = PropertySheetW(&sheet.header);
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
  EXPECT_EQ(r, ID_PSRESTARTWINDOWS);
  // Page 2 was never shown but still gets APPLY, since being created is what counts.
  const std::vector<std::string> expected = {
      "0:ADDREF", "1:ADDREF", "2:ADDREF", "2:CREATE", "2:INIT", "0:CREATE", "0:INIT", "0:SETACTIVE",
      "0:SIBLINGS", "2:SIBLINGS", "0:KILLACTIVE", "1:CREATE", "1:INIT", "1:SETACTIVE", "1:KILLACTIVE",
      "0:APPLY(ok)", "1:APPLY(ok)", "2:APPLY(ok)", "0:DESTROY", "1:DESTROY", "2:DESTROY", "0:RELEASE",
      "1:RELEASE", "2:RELEASE"};
  EXPECT_EQ(g_log, expected);
}

TEST(PropertySheets, ModelessSheetsEndWhenTheirOwnerSeesNoCurrentPage) {
  Sheet sheet(2, PSH_MODELESS);
  // With PSH_MODELESS the call returns the sheet's window at once, so the test drives it directly
  // and needs no script.
  const auto hwnd = reinterpret_cast<HWND>(PropertySheetW(&sheet.header));
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(hwnd), g_page_windows.at(0));
  PropSheet_PressButton(hwnd, PSBTN_CANCEL);
  // Lets queued messages run, so that the cancel has taken effect before the state is checked.
  tu::pump();
  // A null current page is the signal by which the owner's message loop learns that the sheet is
  // finished.
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(hwnd), nullptr);
  EXPECT_TRUE(IsWindow(hwnd));  // the owner destroys it
  DestroyWindow(hwnd);
  const std::vector<std::string> expected = {"0:ADDREF", "1:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE",
                                             "0:QUERYCANCEL", "0:RESET", "0:DESTROY", "0:RELEASE", "1:RELEASE"};
  EXPECT_EQ(g_log, expected);
}

TEST(PropertySheets, PagesMadeByHandleBelongToTheSheetOnceGiven) {
  g_log.clear();
  // No Sheet object is used here, so the globals are reset by hand. rec.psp.lParam stays 0, which
  // makes this page index 0 in the log.
  g_pages.assign(2, PageBehaviour{});
  g_page_windows.clear();
  PageTemplate t(u"Alone");
  PageRecord rec{};
  rec.psp.dwSize = sizeof rec;
  rec.psp.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK | PSP_USETITLE;
  rec.psp.pResource = t.get();
  // Takes precedence over the template's caption "Alone", as the tab text checked below shows.
  rec.psp.pszTitle = u"Titled";
  rec.psp.pfnDlgProc = page_proc;
  rec.psp.pfnCallback = page_callback;
  HPROPSHEETPAGE unused = CreatePropertySheetPageW(&rec.psp);
  ASSERT_NE(unused, nullptr);
  // A page that was never given to a sheet still belongs to its creator, who must destroy it. No
  // window was made, so only ADDREF and RELEASE are logged.
  EXPECT_TRUE(DestroyPropertySheetPage(unused));
  EXPECT_EQ(g_log, (std::vector<std::string>{"0:ADDREF", "0:RELEASE"}));

  // Records of a size no version has are refused.
  PROPSHEETPAGEW small{};
  small.dwSize = PROPSHEETPAGEW_V1_SIZE - 4;
  EXPECT_EQ(CreatePropertySheetPageW(&small), nullptr);

  g_log.clear();
  HPROPSHEETPAGE page = CreatePropertySheetPageW(&rec.psp);
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  // PSH_PROPTITLE turns the caption "Thing" into "Properties for Thing", the name the script waits
  // for. PSH_PROPSHEETPAGE is left out, so the pages come from phpage as handles.
  h.dwFlags = PSH_NOAPPLYNOW | PSH_PROPTITLE;
  h.pszCaption = u"Thing";
  h.nPages = 1;
  h.phpage = &page;
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Properties for Thing"));
  script.then("the tab shows the page's own title; no Apply button", [](HWND sheet) {
    return SheetTabText(sheet, 0) == u"Titled" &&
           GetDlgItem(sheet, kApply) == nullptr && GetDlgItem(sheet, IDHELP) == nullptr;
  });
  script.click(IDOK);
  tu::ScriptRun run(script);
  EXPECT_EQ(PropertySheetW(&h), 1);
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
  EXPECT_FALSE(DestroyPropertySheetPage(page));  // the sheet destroyed it
  EXPECT_EQ(g_log, (std::vector<std::string>{"0:ADDREF", "0:CREATE", "0:INIT", "0:SETACTIVE", "0:KILLACTIVE",
                                             "0:APPLY(ok)", "0:DESTROY", "0:RELEASE"}));
  // A sheet without pages cannot be made, and the call reports that with -1.
  h.nPages = 0;
  EXPECT_EQ(PropertySheetW(&h), -1);
}

}  // namespace

namespace {

// Before creation there must be no window but a template in lp; once initialized the window must
// exist. A wrong argument is logged under a different text, so the comparison in the test fails.
int CALLBACK sheet_callback(HWND h, UINT msg, LPARAM lp) {
  if (msg == PSCB_PRECREATE) g_log.push_back(!h && lp ? "PRECREATE" : "PRECREATE without the template");
  if (msg == PSCB_INITIALIZED) g_log.push_back(IsWindow(h) ? "INITIALIZED" : "INITIALIZED without the sheet");
  return 0;
}

TEST(PropertySheets, TheStartPageByNameAndTheSheetCallback) {
  Sheet sheet(3, PSH_USEPSTARTPAGE | PSH_USECALLBACK);
  // pStartPage shares a union with nStartPage, so this replaces the index the constructor stored;
  // PSH_USEPSTARTPAGE tells the sheet to read it as a name.
  sheet.header.pStartPage = u"Third";  // the page's own title, from its template
  sheet.header.pfnCallback = sheet_callback;
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Sheet"));
  expect_current(script, 2);
  script.click(IDCANCEL);
  tu::ScriptRun run(script);
  EXPECT_EQ(PropertySheetW(&sheet.header), 0);
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
  // Both sheet callbacks come after all pages are referenced and before the start page is created.
  EXPECT_EQ(g_log, (std::vector<std::string>{"0:ADDREF", "1:ADDREF", "2:ADDREF", "PRECREATE", "INITIALIZED",
                                             "2:CREATE", "2:INIT", "2:SETACTIVE", "2:QUERYCANCEL", "2:RESET",
                                             "2:DESTROY", "0:RELEASE", "1:RELEASE", "2:RELEASE"}));
}

}  // namespace

// A sheet ended by a failed script answers what no person's choice gives: neither a
// restart nor a reboot, nor OK or Cancel.
TEST(PropertySheets, AFailedScriptCannotPassForAnAnswerOfTheSheet) {
  Sheet sheet(2);
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Sheet")).click(999);  // no such control
  tu::ScriptRun run(script);
  const INT_PTR r = PropertySheetW(&sheet.header);
  EXPECT_EQ(r, tu::kScriptFailed);
  for (INT_PTR answer : {INT_PTR{-1}, INT_PTR{0}, INT_PTR{1}, INT_PTR{ID_PSRESTARTWINDOWS}, INT_PTR{ID_PSREBOOTSYSTEM}})
    EXPECT_NE(r, answer);
  // Stops the test if the count is wrong, because the next line reads element 0.
  ASSERT_EQ(run.errors().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(run.errors()[0].rfind("step failed: click", 0), 0u) << run.errors()[0];
}

// A page with an icon (PSP_USEHICON) shows it on its tab; a page without one has none.
TEST(PropertySheets, PageIconsShowOnTheirTabs) {
  Sheet sheet(2);
  sheet.records[1].psp.dwFlags |= PSP_USEHICON;
  // A stock system icon is shared, so the test does not destroy it.
  sheet.records[1].psp.hIcon = LoadIconW(nullptr, IDI_WARNING);
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Sheet")).then("the second tab has the icon", [](HWND h) {
    HWND tab = PropSheet_GetTabControl(h);
    auto list = reinterpret_cast<HIMAGELIST>(SendMessageW(tab, TCM_GETIMAGELIST, 0, 0));
    TCITEMW first{}, second{};
    // TabCtrl_GetItem fills in only the fields named in the mask.
    first.mask = second.mask = TCIF_IMAGE;
    int cx = 0, cy = 0;
    // Only the page with an icon adds an image, so the list holds one. The second tab uses image
    // 0, and the first has -1, which means no image.
    return TabCtrl_GetItem(tab, 0, &first) && TabCtrl_GetItem(tab, 1, &second) && list &&
           ImageList_GetImageCount(list) == 1 && ImageList_GetIconSize(list, &cx, &cy) &&
           cx == GetSystemMetrics(SM_CXSMICON) && first.iImage == -1 && second.iImage == 0;
  }).click(IDCANCEL);
  tu::ScriptRun run(script);
  EXPECT_EQ(PropertySheetW(&sheet.header), 0);
  EXPECT_TRUE(run.errors().empty()) << run.errors().front();
}

// The pages lie above the tab control: the tab painting its display area again does not paint
// over the page shown there.
TEST(PropertySheets, ThePageStaysOverTheTabControl) {
  Sheet sheet(2);
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Sheet")).then("the page's edit shows after the tab paints", [](HWND h) {
    HWND tab = PropSheet_GetTabControl(h);
    HWND page = PropSheet_GetCurrentPageHwnd(h);
    HWND edit = GetDlgItem(page, kEdit);
    // GW_HWNDPREV gives the next window higher in the z-order, so null would mean the tab is on
    // top of its siblings, the page included.
    if (GetWindow(tab, GW_HWNDPREV) == nullptr) return false;  // something lies above the tab
    // Finishes pending painting first, so that the pixel read later reflects only the tab's own
    // repaint.
    RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    GetClientRect(edit, &r);
    // Repaints the tab alone, background included and at once. The edit is not invalidated, so it
    // would not repair itself if the tab drew over it.
    InvalidateRect(tab, nullptr, TRUE);
    UpdateWindow(tab);
    HDC dc = GetDC(edit);  // reads what the surface holds there
    // A point just inside the left edge at half height. The edit is empty, so its plain background
    // colour is expected there.
    const COLORREF c = GetPixel(dc, 4, r.bottom / 2);
    ReleaseDC(edit, dc);
    return c == GetSysColor(COLOR_WINDOW);
  }).click(IDCANCEL);
  tu::ScriptRun run(script);
  EXPECT_EQ(PropertySheetW(&sheet.header), 0);
  EXPECT_TRUE(run.errors().empty()) << run.errors().front();
}
