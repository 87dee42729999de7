// File dialogs and help answered by the test user: the answer as the caller's record receives it,
// a cancel, and the documented failures.
#include <windows.h>
#include <commdlg.h>
#include <htmlhelp.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>

namespace tu = winplat::testuser;

namespace {

// Puts file dialogs and HTML help calls through the test user, which gives the answers a person
// would give. The dialog tests mostly start from one prepared request, queue an answer or leave it
// out, make the call, then check the caller's buffer, the extended error and the recorded dialogs.
// One test instead opens the dialog from a button's handler, with a script pressing the button.
// Each test clears the recorded calls first, so that the counts it checks are its own. The request
// only points at the caller's buffer, which must outlive it.
OPENFILENAMEW record(WCHAR* file, DWORD size) {
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  // Label and pattern alternate, each ended by a null. The literal's own terminator follows the
  // last written one and gives the double null that ends the list.
  ofn.lpstrFilter = u"Bitmaps (*.bmp)\0*.bmp\0All files\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = size;
  ofn.lpstrInitialDir = u"C:\\Pictures";
  ofn.lpstrDefExt = u"bmp";
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  return ofn;
}

TEST(FileDialogs, AnswersFillTheCallersRecord) {
  tu::clear_file_dialogs();
  WCHAR file[64] = {};
  // Eight places hold seven characters and the terminator, one character too few for "logo.bmp".
  WCHAR title[8];
  OPENFILENAMEW ofn = record(file, 64);
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = 8;
  tu::answer_file_dialog(u"logo");  // a name alone: in the initial folder, with the default extension
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::u16string(file), u"C:\\Pictures\\logo.bmp");
  // Offsets count characters from the start of the path: "C:\Pictures\" is 12 long, and "logo."
  // brings the extension to 17.
  EXPECT_EQ(ofn.nFileOffset, 12);
  EXPECT_EQ(ofn.nFileExtension, 17);
  EXPECT_EQ(std::u16string(title), u"logo.bm");  // cut to the title buffer
  const auto dialogs = tu::file_dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(dialogs[0].save);
  EXPECT_EQ(dialogs[0].filter, (std::vector<std::u16string>{u"Bitmaps (*.bmp)", u"*.bmp", u"All files", u"*.*"}));
  EXPECT_EQ(dialogs[0].flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST));

  // A name without an extension and no default: the extension offset is the terminator's.
  ofn.lpstrDefExt = nullptr;
  // A full path takes nothing from the initial folder. The buffer still holds the first answer, so
  // this call also has to replace it. "D:\out\" is 7 characters and "report" ends at 13.
  tu::answer_file_dialog(u"D:\\out\\report");
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"D:\\out\\report");
  EXPECT_EQ(ofn.nFileOffset, 7);
  EXPECT_EQ(ofn.nFileExtension, 13);
  EXPECT_TRUE(tu::file_dialogs().back().save);
}

TEST(FileDialogs, CancelAndTheDocumentedFailures) {
  tu::clear_file_dialogs();
  WCHAR file[16];
  // A known fill shows afterwards which characters a call wrote.
  std::fill(std::begin(file), std::end(file), u'#');
  OPENFILENAMEW ofn = record(file, 16);

  struct Case {
    const char* what;
    std::u16string answer;  // empty: cancelled
    DWORD struct_size;
    DWORD max_file;
    DWORD error;
  };
  // The order matters: the last row passes a size of 0, so what the row before it left in the
  // buffer can still be checked after the loop. That row's name has 16 characters and needs 17
  // with its terminator, one more than fits.
  const Case cases[] = {
      {"nobody answers: cancelled", u"", sizeof(OPENFILENAMEW), 16, 0},
      {"the record of an older version is taken", u"", OPENFILENAME_SIZE_VERSION_400W, 16, 0},
      {"a record of another size", u"a.bmp", 100, 16, CDERR_STRUCTSIZE},
      {"a buffer too small for the answer", u"C:\\long\\name.bmp", sizeof(OPENFILENAMEW), 16, FNERR_BUFFERTOOSMALL},
      {"no buffer at all", u"a.bmp", sizeof(OPENFILENAMEW), 0, CDERR_INITIALIZATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.answer.empty()) tu::answer_file_dialog(c.answer);
    ofn.lStructSize = c.struct_size;
    ofn.nMaxFile = c.max_file;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // Both a cancel and a failure return FALSE; only the extended error tells them apart, and it
    // is 0 for a cancel.
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    // A refused call may leave its answer unused, and it must not answer the next case.
    tu::clear_file_dialogs();
  }
  // The buffer that was too small holds the characters the name needs, and nothing was written
  // past its end.
  EXPECT_EQ(file[0], 17);
  // The needed size takes one WCHAR, so an intact second character shows that no part of the name
  // was copied.
  EXPECT_EQ(file[1], u'#');
  EXPECT_EQ(file[15], u'#');
}

TEST(FileDialogs, AScriptAnswersTheDialogItsClickOpens) {
  tu::clear_file_dialogs();
  // Static, because the member functions of a local struct cannot use the automatic variables of
  // the function around it.
  static WCHAR chosen[MAX_PATH];
  chosen[0] = 0;
  // A window whose button asks for a file, as a page's Browse button does.
  struct Browse {
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
      // 5 is the button's identifier, which its creation passes in the menu parameter and the
      // script's click uses.
      if (m == WM_COMMAND && LOWORD(wp) == 5) {
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = h;
        ofn.lpstrFile = chosen;
        ofn.nMaxFile = MAX_PATH;
        GetOpenFileNameW(&ofn);
        return 0;
      }
      return DefWindowProcW(h, m, wp, lp);
    }
  };
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Browse::proc;
  wc.lpszClassName = u"BrowseTest";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, u"BrowseTest", u"Browse", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
  CreateWindowExW(0, u"Button", u"Browse...", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, w, reinterpret_cast<HMENU>(5),
                  nullptr, nullptr);
  tu::Script script;
  script.wait_for(tu::Query(u"BrowseTest", u"Browse"));
  // The answer is scripted before the click because the dialog opens inside the handling of that
  // click.
  script.answer_file_dialog(u"C:\\Data\\scan.bmp");
  script.click(5);
  tu::ScriptRun run(script);
  EXPECT_TRUE(run.run());
  EXPECT_EQ(std::u16string(chosen), u"C:\\Data\\scan.bmp");
  ASSERT_EQ(tu::file_dialogs().size(), 1u);
  EXPECT_EQ(tu::file_dialogs()[0].owner, w);
  DestroyWindow(w);
}

TEST(HelpRequests, CallsAreRecordedAndAnswered) {
  winplat::FreshRoot root;
  tu::clear_help_requests();
  HANDLE f = CreateFileW(u"C:\\Windows\\Temp\\guide.chm", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  HWND shown = HtmlHelpW(nullptr, u"C:\\Windows\\Temp\\guide.chm", HH_HELP_CONTEXT, 511);
  EXPECT_NE(shown, nullptr);
  // The part after "::" names a topic within the file, and a second request for the same file
  // gives back the same window.
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\Windows\\Temp\\guide.chm::/intro.htm", HH_DISPLAY_TOPIC, 0), shown);
  // A file that does not exist gives no window, yet the request still counts as the third one
  // recorded.
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\Windows\\Temp\\missing.chm", HH_DISPLAY_TOPIC, 0), nullptr);
  const auto requests = tu::help_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].file, u"C:\\Windows\\Temp\\guide.chm");
  EXPECT_EQ(requests[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(requests[0].data, 511u);
  EXPECT_EQ(requests[1].command, static_cast<UINT>(HH_DISPLAY_TOPIC));
  EXPECT_EQ(requests[2].file, u"C:\\Windows\\Temp\\missing.chm");
  HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
  EXPECT_FALSE(IsWindow(shown));
}

}  // namespace
