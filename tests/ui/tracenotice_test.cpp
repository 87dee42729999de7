// The trace notice dialog's procedure on a template built in memory: centred on the screen, its
// parameter kept, and ended with 0 by its button or by closing.
#include <windows.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>

#include "../platform/support/dlgtemplate.h"
#include "docevents.h"
#include "eventsettings.h"

namespace {

TemplateBuilder NoticeTemplate() {
  TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME, 200, 80, u"Notice");
  t.item(u"STATIC", u"text", WS_CHILD | WS_VISIBLE, IDC_TRACE_NOTICE_TEXT, 10, 10, 180, 30)
      .item(u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, IDC_TRACE_NOTICE_OK, 75, 55, 50, 14);
  return t;
}

TEST(TraceNotice, CentredTopmostAndEndedByItsButtonOrByClosing) {
  winplat::FreshRoot root;
  PrinterEventSettings ctx{};
  const TemplateBuilder t = NoticeTemplate();
  for (bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "button" : "close");
    RECT place{};
    LONG_PTR kept = 0;
    bool topmost = false;
    winplat::testuser::Script script;
    script.wait_for(winplat::testuser::Query(u"#32770", u"Notice"))
        .then("look", [&](HWND dlg) {
          GetWindowRect(dlg, &place);
          kept = GetWindowLongPtrW(dlg, GWLP_USERDATA);
          topmost = (GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
          return true;
        });
    if (byButton) script.click(IDC_TRACE_NOTICE_OK);
    else script.close();
    winplat::testuser::ScriptRun run(script);
    const INT_PTR result =
        DialogBoxIndirectParamW(nullptr, t.get(), nullptr, TraceNoticeDialog, reinterpret_cast<LPARAM>(&ctx));
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors()[0]);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kept, reinterpret_cast<LONG_PTR>(&ctx));
    EXPECT_TRUE(topmost);
    const int w = place.right - place.left, h = place.bottom - place.top;
    EXPECT_EQ(place.left, (GetSystemMetrics(SM_CXSCREEN) - w) / 2);
    EXPECT_EQ(place.top, (GetSystemMetrics(SM_CYSCREEN) - h) / 2);
  }
}

// The installed English library holds the dialog and its texts: the notice shows them.
TEST(TraceNotice, TheEnglishLibraryHoldsTheDialogAndItsTexts) {
  winplat::FreshRoot root{true};
  HMODULE english = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rc8800gdiuienus.dll");
  ASSERT_NE(english, nullptr);
  PrinterEventSettings ctx{};
  ctx.resourceLibrary = english;
  WCHAR title[64] = {}, text[256] = {}, button[16] = {};
  winplat::testuser::Script script;
  script.wait_for(winplat::testuser::Query(u"#32770", u"Source Trace Mark"))
      .then("read", [&](HWND dlg) {
        GetWindowTextW(dlg, title, 64);
        GetDlgItemTextW(dlg, IDC_TRACE_NOTICE_TEXT, text, 256);
        GetDlgItemTextW(dlg, IDC_TRACE_NOTICE_OK, button, 16);
        return true;
      })
      .click(IDC_TRACE_NOTICE_OK);
  winplat::testuser::ScriptRun run(script);
  const INT_PTR result = DialogBoxParamW(english, MAKEINTRESOURCEW(IDD_TRACE_NOTICE), nullptr, TraceNoticeDialog,
                                         reinterpret_cast<LPARAM>(&ctx));
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors()[0]);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::u16string(title), u"Source Trace Mark");
  EXPECT_NE(std::u16string(text).find(u"mark"), std::u16string::npos);
  EXPECT_EQ(std::u16string(button), u"OK");
  FreeLibrary(english);
}

}  // namespace
