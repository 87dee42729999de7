// APP mode's save settings panel and its save-to-folder and save-for-e-mail dialogs, on the staged
// machine with the English library: the dialogs' checks, the folder browser, the folder's write
// test, the panel's first start and stored name, its buttons, and a commit from the scan thread.
#include "../platform/support/dlgtemplate.h"
#include "dshelpers.h"
#include "imgsavesets.h"
#include "language_library.h"
#include "papersize.h"
#include "savedlgs.h"
#include "twrc.h"

#include <shlobj.h>
#include <strsafe.h>
#include <winplat/clock.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tu = winplat::testuser;

namespace {

// Writes through the host path that map_path gives, not through the staged file calls. Content
// already there is replaced, and the temporary stream closes at the end of the statement, so the
// file is complete when this returns.
void Touch(const std::u16string& path, const char* content = "image") {
  std::ofstream(winplat::map_path(path).host, std::ios::binary) << content;
}

// A file that cannot be opened gives an empty string, the same as an empty file; use Exists where
// the difference matters.
std::string Content(const std::u16string& path) {
  std::ifstream in(winplat::map_path(path).host, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Folders are listed along with files. A failed search gives an empty set, so a missing folder
// looks like an empty one.
std::set<std::u16string> FilesIn(const std::u16string& folder) {
  std::set<std::u16string> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + u"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::u16string name = found.cFileName;
    if (name != u"." && name != u"..") names.insert(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

// Builds a name from today's local date and a three-digit number: 5 on 7 March 2024 gives
// 2024-03-07_005. The clock is read anew at each call.
std::u16string DateName(int number) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR name[32];
  StringCchPrintfW(name, 32, u"%04d-%02d-%02d_%03d", now.wYear, now.wMonth, now.wDay, number);
  return name;
}

// Gives each test the English texts, an empty C:\Scans that takes files and a C:\Locked that
// exists but refuses new ones. The refusing folder has to exist, or a test could not tell the
// write check from the check for a missing folder.
class SaveDialogs : public twaintest::LanguageLibraryTest {
 protected:
  void SetUp() override {
    LanguageLibraryTest::SetUp();
    UseLibrary(twaintest::kEnglishLibrary);
    tu::clear_folder_dialogs();
    tu::clear_file_dialogs();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Scans", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Locked", nullptr));
    winplat::set_folder_denies_create(u"C:\\Locked", true);
  }
  // The folder's refusal and the recorded dialogs live outside the fixture, so they are reset here
  // before the base class takes its own setup down.
  void TearDown() override {
    winplat::set_folder_denies_create(u"C:\\Locked", false);
    tu::clear_folder_dialogs();
    tu::clear_file_dialogs();
    LanguageLibraryTest::TearDown();
  }
};

// The checks of OK, in the order they are made: each refusal shows its text in the error dialog
// and leaves the dialog open with the user's input; an existing target is replaced only when the
// warning is confirmed.
TEST_F(SaveDialogs, OkChecksTheNameFolderAndTargetBeforeItCloses) {
  // One round with the dialog. The refusal says whether the dialog stays open, the warning whether
  // the replace question appears and how it is answered. A target that is kept sets both:
  // IDS_SAVE_REPLACE and IDCANCEL. A target that is replaced has refusal 0 and IDOK.
  struct Case {
    std::string what;
    bool email;
    std::u16string folder, name;
    UINT refusal;    // 0: accepted
    int warning;     // 0: none; the button that answers it
    std::u16string program = u"";
    std::u16string type = u"jpg";
  };
  std::vector<Case> cases = {
      {"a blank name", false, u"C:\\Scans", u"   ", IDS_SAVE_NO_NAME, 0},
      {"no folder", false, u"", u"scan", IDS_SAVE_NO_FOLDER, 0},
      {"a folder over 200 characters", false, u"C:\\" + std::u16string(198, u'a'), u"scan", IDS_SAVE_LONG_FOLDER, 0},
      {"a network path", false, u"\\\\server\\share", u"scan", IDS_SAVE_BAD_FOLDER, 0},
      {"a relative path", false, u".\\Scans", u"scan", IDS_SAVE_BAD_FOLDER, 0},
      {"a path relative to the working folder", false, u"Scans", u"scan", IDS_SAVE_BAD_FOLDER, 0},
      {"a folder that does not exist", false, u"C:\\Missing", u"scan", IDS_SAVE_BAD_FOLDER, 0},
      {"a folder that takes no new file", false, u"C:\\Locked", u"scan", IDS_SAVE_NOT_WRITABLE, 0},
      {"an existing target kept", false, u"C:\\Scans", u"exists", IDS_SAVE_REPLACE, IDCANCEL},
      {"an existing target replaced", false, u"C:\\Scans\\", u"exists", 0, IDOK},
      {"an official-form PDF's target", false, u"C:\\Scans", u"exists", IDS_SAVE_REPLACE, IDCANCEL, u"", u"PDF(公文)"},
      {"a name with blanks around it", false, u"C:\\Scans", u"  scan 5  ", 0, 0},
      {"e-mail: a program that does not exist", true, u"C:\\Scans", u"scan", IDS_SAVE_NO_PROGRAM, 0,
       u"C:\\Program Files\\Mail\\gone.exe"},
      {"e-mail: no program yet", true, u"C:\\Scans", u"scan", 0, 0},
      {"e-mail: a name with a colon", true, u"C:\\Scans", u"a:b", IDS_SAVE_BAD_CHAR, 0},
  };
  // Adds one case for each of the nine characters, placed between two letters. The label carries
  // the character's code, so a backslash shows as 92 in a failure.
  for (char16_t c : std::u16string(u"\\/:*?\"<>|"))
    cases.push_back({"the character " + std::to_string(int(c)), false, u"C:\\Scans", u"a" + std::u16string(1, c) + u"b",
                     IDS_SAVE_BAD_CHAR, 0});
  // Both targets are written again for each case, because the confirmed replacement removes
  // exists.jpg and later cases need it back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Touch(u"C:\\Scans\\exists.jpg", "earlier image");
    Touch(u"C:\\Scans\\exists.pdf", "earlier document");
    CDlg_SaveImgToFile toFile;
    CDlg_SaveImgToEmail toEmail;
    // Both dialogs are made, but only the one the case names is run. The reference to their common
    // base lets the same steps and checks serve both.
    CSaveTargetDlg& dlg = c.email ? static_cast<CSaveTargetDlg&>(toEmail) : toFile;
    wcscpy_s(dlg.m_szSavePath, c.folder.c_str());
    wcscpy_s(dlg.m_szFileType, c.type.c_str());
    wcscpy_s(toEmail.m_szMailProgram, c.program.c_str());
    const std::u16string title = LoadStringById(c.email ? IDS_SAVE_EMAIL : IDS_SAVE_FOLDER);
    const int nameEdit = c.email ? IDC_SAVEDLG_MAIL_NAME : IDC_SAVEDLG_FILE_NAME;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", title)).type(nameEdit, c.name, true).click(IDC_SAVEDLG_OK);
    // The warning is tested first because a kept target also has a refusal set; testing the
    // refusal first would make the script wait for an error box instead of the question.
    if (c.warning) {
      s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_WARNING)))
          .expect_text(IDC_WARNING_TEXT, LoadStringById(IDS_SAVE_REPLACE))
          .click(c.warning);
    } else if (c.refusal) {
      s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_ERROR)))
          .expect_text(IDC_ERROR_TEXT, LoadStringById(c.refusal))
          .click(IDOK);
    }
    // A kept target passes here too: its warning is answered with Cancel, then the dialog itself
    // must still be there to be cancelled. The folder sits in a different control for e-mail,
    // where IDC_SAVEDLG_EDIT1 shows the mail program.
    if (c.refusal) {
      // Still open, with what the user gave; only Cancel ends it now.
      s.wait_for(tu::Query(u"#32770", title))
          .expect_text(c.email ? IDC_SAVEDLG_MAIL_FOLDER : IDC_SAVEDLG_EDIT1, c.folder)
          .click(IDC_SAVEDLG_CANCEL);
    }
    // The run has to exist before DoModal, which does not return until the script has closed the
    // dialog.
    tu::ScriptRun run(s);
    const INT_PTR result = dlg.DoModal();
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_EQ(result, c.refusal ? IDCANCEL : IDOK);
    if (!c.refusal) {
      // Blanks around the name are cut, so "  scan 5  " comes back as "scan 5". The folder comes
      // back as given, a trailing backslash included.
      EXPECT_EQ(std::u16string(dlg.m_szFileName), c.name == u"  scan 5  " ? u"scan 5" : c.name);
      EXPECT_EQ(std::u16string(dlg.m_szSavePath), c.folder);
      if (c.email) {
        EXPECT_EQ(toEmail.m_nSaveTo, 1);
      }
    } else if (c.email) {
      // A cancelled e-mail dialog must leave the destination at 0; the value 1 is set by an
      // accepted OK.
      EXPECT_EQ(toEmail.m_nSaveTo, 0);
    }
    // The earlier image is gone only when its replacement was confirmed.
    EXPECT_EQ(Exists(u"C:\\Scans\\exists.jpg"), c.warning != IDOK);
    // The one case aimed at the PDF answers the warning with Cancel, so its content must survive
    // every case. The locked folder must likewise hold no leftover from the write check.
    EXPECT_EQ(Content(u"C:\\Scans\\exists.pdf"), "earlier document");
    EXPECT_TRUE(FilesIn(u"C:\\Locked").empty());
  }
}

// Return, Escape and the close box are sent in turn, and the second wait for the same title shows
// that the dialog outlived all three. The locked image option is disabled and stays 0.
TEST_F(SaveDialogs, EnterEscapeAndTheCloseBoxLeaveTheDialogOpen) {
  CDlg_SaveImgToFile dlg;
  wcscpy_s(dlg.m_szSavePath, u"C:\\Scans");
  wcscpy_s(dlg.m_szFileName, u"scan");
  wcscpy_s(dlg.m_szFileType, u"jpg");
  dlg.m_bAutoOpenLocked = TRUE;
  const std::u16string title = LoadStringById(IDS_SAVE_FOLDER);
  // The focus step comes before the keys so that they are pressed while the user would be typing a
  // name.
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", title))
      .expect_check(IDC_SAVEDLG_OPEN_IMAGE, BST_UNCHECKED)
      .expect_check(IDC_SAVEDLG_OPEN_FOLDER, BST_CHECKED)
      .then("the image option is locked", [](HWND dialog) { return !IsWindowEnabled(GetDlgItem(dialog, IDC_SAVEDLG_OPEN_IMAGE)); })
      .then("the type is hidden", [](HWND dialog) { return !IsWindowVisible(GetDlgItem(dialog, IDC_SAVEDLG_TYPE)); })
      .then("focus in the name", [](HWND dialog) { return SetFocus(GetDlgItem(dialog, IDC_SAVEDLG_FILE_NAME)) != nullptr; })
      .press_key(VK_RETURN)
      .press_key(VK_ESCAPE)
      .close()
      .wait_for(tu::Query(u"#32770", title))
      .click(IDC_SAVEDLG_OPEN_FOLDER)
      .click(IDC_SAVEDLG_OK);
  tu::ScriptRun run(s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  // The folder option starts checked although the test does not set it, so the single click clears
  // it and OK reports 0.
  EXPECT_EQ(dlg.m_bOpenFolder, 0);
  EXPECT_EQ(dlg.m_bOpenImage, 0);
}

TEST_F(SaveDialogs, TheFolderBrowserStartsAtTheShownFolderAndTakesTheChosenOne) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Scans\\Week 12", nullptr));
  // The second pass cancels the browser, after which the edit must still show C:\Scans.
  for (bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "a folder chosen" : "cancelled");
    // Forgets the browser recorded by the earlier pass, so that the count of one below covers this
    // pass alone.
    tu::clear_folder_dialogs();
    CDlg_SaveImgToEmail dlg;
    wcscpy_s(dlg.m_szSavePath, u"C:\\Scans");
    // The browser's answer is given before the click, because the click is what opens the browser.
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_SAVE_EMAIL)))
        .answer_folder_dialog(chosen ? u"C:\\Scans\\Week 12" : u"")
        .click(IDC_SAVEDLG_SETPATH)
        .expect_text(IDC_SAVEDLG_MAIL_FOLDER, chosen ? u"C:\\Scans\\Week 12" : u"C:\\Scans")
        .click(IDC_SAVEDLG_CANCEL);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    const auto browsers = tu::folder_dialogs();
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(browsers[0].selection, u"C:\\Scans");
    // Masks out the two flags of interest: the browser must be limited to file system folders and
    // must not be the one that looks for computers. Other flags may be set freely.
    EXPECT_EQ(browsers[0].flags & (BIF_RETURNONLYFSDIRS | BIF_BROWSEFORCOMPUTER), UINT(BIF_RETURNONLYFSDIRS));
    EXPECT_NE(browsers[0].owner, nullptr);
  }
}

// The first choice exists and is shown. The second does not: after the error the edit is empty,
// not back at the first program, and OK then succeeds with no program at all.
TEST_F(SaveDialogs, TheProgramChooserTakesOnlyAProgramThatExists) {
  // CreateDirectoryW makes one level only, so C:\Program Files must already be there on the staged
  // machine.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files\\Mail", nullptr));
  Touch(u"C:\\Program Files\\Mail\\mail.exe");
  CDlg_SaveImgToEmail dlg;
  wcscpy_s(dlg.m_szSavePath, u"C:\\Scans");
  wcscpy_s(dlg.m_szFileType, u"pdf");
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_SAVE_EMAIL)))
      .answer_file_dialog(u"C:\\Program Files\\Mail\\mail.exe")
      .click(IDC_SAVEDLG_ADD)
      .expect_text(IDC_SAVEDLG_EDIT1, u"C:\\Program Files\\Mail\\mail.exe")
      .answer_file_dialog(u"C:\\Program Files\\Mail\\gone.exe")
      .click(IDC_SAVEDLG_ADD)
      .wait_for(tu::Query(u"#32770", LoadStringById(IDS_ERROR)))
      .expect_text(IDC_ERROR_TEXT, LoadStringById(IDS_SAVE_NO_PROGRAM))
      .click(IDOK)
      .wait_for(tu::Query(u"#32770", LoadStringById(IDS_SAVE_EMAIL)))
      .expect_text(IDC_SAVEDLG_EDIT1, u"")
      .type(IDC_SAVEDLG_MAIL_NAME, u"letter", true)
      .click(IDC_SAVEDLG_OK);
  tu::ScriptRun run(s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  const auto choosers = tu::file_dialogs();
  ASSERT_EQ(choosers.size(), 2u);
  EXPECT_EQ(choosers[0].title, LoadStringById(IDS_SAVE_CHOOSE_PROGRAM));
  EXPECT_EQ(choosers[0].initial_dir, u"C:\\Program Files");
  EXPECT_EQ(choosers[0].filter, (std::vector<std::u16string>{u"EXE Files(*.exe)", u"*.exe"}));
  // The refused choice must not leave the earlier mail.exe in the result either.
  EXPECT_EQ(dlg.m_szMailProgram[0], 0);
}

// The write test creates its probe new, under another name when one is taken, and leaves nothing
// behind; a file of the user's that bears a probe's name is never opened.
TEST_F(SaveDialogs, TheWriteTestLeavesNoFileAndTouchesNoExistingOne) {
  // Files with the probe's names for the seconds around the test.
  SYSTEMTIME now;
  // The names follow local time. Converting to file time and back applies no time zone, so the
  // fields stay local.
  GetLocalTime(&now);
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&now, &ft));
  const uint64_t start = winplat::from_filetime(ft);
  // Covers 33 seconds, from two before now to thirty after, so that a slow run still meets a taken
  // name. At 14:05:09 on 7 March 2024 the name is 240307140509temp.dat.
  for (int second = -2; second <= 30; ++second) {
    SYSTEMTIME t;
    // A file time counts units of 100 nanoseconds, so 10000000 is one second. The product is
    // signed and then cast; for a negative second the unsigned sum wraps round to an earlier time.
    // Going through file time also carries over minutes, days and years.
    const FILETIME at = winplat::to_filetime(start + static_cast<uint64_t>(int64_t(second) * 10000000));
    ASSERT_TRUE(FileTimeToSystemTime(&at, &t));
    WCHAR name[64];
    StringCchPrintfW(name, 64, u"C:\\Scans\\%02d%02d%02d%02d%02d%02dtemp.dat", t.wYear % 100, t.wMonth, t.wDay, t.wHour,
                     t.wMinute, t.wSecond);
    Touch(name, "the user's own file");
  }
  const std::set<std::u16string> before = FilesIn(u"C:\\Scans");
  // With the names for these seconds taken, success means that the probe found another one. The
  // same list afterwards shows that it was removed, and the contents show that no file was
  // overwritten.
  EXPECT_TRUE(CSaveTargetDlg::CanCreateFileIn(u"C:\\Scans\\"));
  EXPECT_EQ(FilesIn(u"C:\\Scans"), before);
  for (const std::u16string& name : before) EXPECT_EQ(Content(u"C:\\Scans\\" + name), "the user's own file");
  EXPECT_FALSE(CSaveTargetDlg::CanCreateFileIn(u"C:\\Locked\\"));
}

// The panel inside a host dialog, as the scan window carries it.
class SavePanel : public SaveDialogs {
 protected:
  void SetUp() override {
    SaveDialogs::SetUp();
    host_.m_lpDialogTemplate = tmpl_.get();
    ASSERT_TRUE(host_.CreateIndirect(tmpl_.get(), nullptr));
    WCHAR folder[MAX_PATH];
    // The create flag makes the pictures folder if it is missing, so tests can put files in it
    // before the panel exists.
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, folder)));
    pictures_ = folder;
    ASSERT_TRUE(GetImgSaveSettingsPath(file_));
    // This is a global, so a value left by an earlier test would otherwise carry over.
    g_nIndex = 0;
  }
  // The panel goes before the host that is its parent. A test that failed before making the panel
  // has no window to destroy, hence the check.
  void TearDown() override {
    if (panel_.m_hWnd) panel_.DestroyWindow();
    host_.DestroyWindow();
    SaveDialogs::TearDown();
  }
  // Made and shown, as the scan window does.
  bool Make() {
    if (!panel_.Create(&host_)) return false;
    panel_.ShowWindow(SW_SHOW);
    return true;
  }
  std::u16string Text(int id) { return tu::text(::GetDlgItem(panel_.m_hWnd, id)); }
  // Reads the settings file as the raw structure. A wrong size is reported, and only the bytes
  // present are copied, so the rest stays zero. The check is not a fatal one because those cannot
  // be used in a function that returns a value.
  ImgSaveSettings Stored() {
    ImgSaveSettings s = {};
    const std::string bytes = Content(file_);
    EXPECT_EQ(bytes.size(), sizeof s);
    std::memcpy(&s, bytes.data(), std::min(bytes.size(), sizeof s));
    return s;
  }

  // The using line makes the template pointer public, so the fixture can set it.
  class Host : public CDialog {
   public:
    using CDialog::m_lpDialogTemplate;
  } host_;
  TemplateBuilder tmpl_{DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE, 200, 140, u"Scan window"};
  // Declared before the panel, which is given its address, so it is built first and destroyed
  // last.
  NewUIParameter param_ = {};
  CDlg_ImgSaveSets panel_{nullptr, &param_};
  std::u16string pictures_;
  WCHAR file_[MAX_PATH] = {};
};

// With number 004 taken, the new name is 005: the count goes on after the existing file and does
// not fill the free 001 to 003. The type is shown in capitals but stored in small letters. No
// commit is called, so making the panel is what writes the file.
TEST_F(SavePanel, FirstStartShowsAndWritesThePicturesFolderJpgAndANewDateName) {
  Touch(pictures_ + u"\\" + DateName(4) + u".jpg");
  ASSERT_TRUE(Make());
  EXPECT_EQ(Text(IDC_SAVESETS_NAME), DateName(5));
  EXPECT_EQ(Text(IDC_SAVESETS_TYPE), u"JPG");
  EXPECT_EQ(Text(IDC_SAVESETS_PATH), pictures_);
  EXPECT_EQ(Text(IDC_SAVESETS_DEST), LoadStringById(IDS_SAVE_TO_FOLDER));
  EXPECT_EQ(Text(IDC_SAVESETS_HEADING), LoadStringById(IDS_SAVE_HEADING));
  const ImgSaveSettings s = Stored();
  EXPECT_EQ(std::u16string(s.szSavePath), pictures_);
  EXPECT_EQ(std::u16string(s.szFileName), DateName(5));
  EXPECT_EQ(std::u16string(s.szFileType), u"jpg");
  EXPECT_EQ(s.bOpenFolder, 1);
  EXPECT_EQ(s.bOpenImage, 0);
  EXPECT_TRUE(panel_.m_bFileNameReady);
}

TEST_F(SavePanel, AStoredNameIsReplacedAndTheRestKeptAtLoad) {
  ImgSaveSettings stored = {};
  wcscpy_s(stored.szSavePath, u"C:\\Scans");
  wcscpy_s(stored.szFileName, u"old_name_001");
  wcscpy_s(stored.szFileType, u"png");
  stored.nSaveTo = 1;
  stored.bManualDuplex = 1;
  // Written as raw bytes, since Touch would stop at the first zero byte of the structure.
  std::ofstream(winplat::map_path(file_).host, std::ios::binary)
      .write(reinterpret_cast<const char*>(&stored), sizeof stored);
  // Cleared first, so the 1 read after the panel is made can only come from the stored settings.
  SetManualDuplex(0);
  ASSERT_TRUE(Make());
  EXPECT_EQ(Text(IDC_SAVESETS_NAME), DateName(1));
  EXPECT_EQ(Text(IDC_SAVESETS_TYPE), u"PNG");
  EXPECT_EQ(Text(IDC_SAVESETS_PATH), u"C:\\Scans");
  EXPECT_EQ(Text(IDC_SAVESETS_DEST), LoadStringById(IDS_SAVE_TO_EMAIL));
  EXPECT_EQ(IsManualDuplex(), 1);
  EXPECT_EQ(std::u16string(Stored().szFileName), DateName(1));
  EXPECT_EQ(std::u16string(Stored().szFileType), u"png");
  // The duplex setting outlives the panel, so it is put back for later tests.
  SetManualDuplex(0);
}

TEST_F(SavePanel, TheFolderButtonTakesTheDialogsChoiceOnlyOnOk) {
  ASSERT_TRUE(Make());
  panel_.m_ImgSaveSettings.bMergeScan = 1;
  wcscpy_s(panel_.m_ImgSaveSettings.szFileType, u"png");
  const std::u16string title = LoadStringById(IDS_SAVE_FOLDER);
  // Cancel runs first. The OK pass then expects the dialog to open with the pictures folder again,
  // which shows that the cancelled choice left nothing behind.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", title))
        .expect_text(IDC_SAVEDLG_EDIT1, pictures_)
        .answer_folder_dialog(u"C:\\Scans")
        .click(IDC_SAVEDLG_SETPATH)
        .type(IDC_SAVEDLG_FILE_NAME, u"batch", true)
        .click(ok ? IDC_SAVEDLG_OK : IDC_SAVEDLG_CANCEL);
    // The click runs the modal dialog to its end, so the script must be in place before it.
    tu::ScriptRun run(s);
    ASSERT_TRUE(tu::click(::GetDlgItem(panel_.m_hWnd, IDC_SAVESETS_FOLDER)));
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(Text(IDC_SAVESETS_PATH), ok ? u"C:\\Scans" : pictures_);
    EXPECT_EQ(Text(IDC_SAVESETS_NAME), ok ? u"batch" : DateName(1));
    // A PNG holds one image: the merge scan is cleared with the choice.
    EXPECT_EQ(panel_.m_ImgSaveSettings.bMergeScan, ok ? 0 : 1);
  }
  // The commit must keep the typed name instead of replacing it with a date name.
  panel_.CommitSaveSettings(FALSE);
  EXPECT_EQ(std::u16string(Stored().szFileName), u"batch");
  EXPECT_EQ(std::u16string(Stored().szSavePath), u"C:\\Scans");
}

// A commit on the scan thread that picks a new name leaves the controls to the panel's thread: it
// returns without the window thread running a message, and the name shows once it does.
std::atomic<DWORD> g_setTextThread{0};
// The control's own procedure, to which the recorder passes each message so that the control still
// works.
WNDPROC g_staticProc = nullptr;
// Notes the thread that runs this procedure for a text change. A recorded 0 means that no text has
// been set since the reset.
LRESULT CALLBACK RecordSetText(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT) g_setTextThread = GetCurrentThreadId();
  return CallWindowProcW(g_staticProc, hwnd, msg, wParam, lParam);
}

TEST_F(SavePanel, ACommitOnTheScanThreadUpdatesTheControlsOnTheWindowThread) {
  ASSERT_TRUE(Make());
  HWND name = ::GetDlgItem(panel_.m_hWnd, IDC_SAVESETS_NAME);
  g_staticProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(name, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordSetText)));
  // Takes number 001 and marks the name as not ready, so that the commit has to pick 002.
  Touch(pictures_ + u"\\" + DateName(1) + u".jpg");
  panel_.m_bFileNameReady = FALSE;
  // A manual-reset event stays signalled, so each of the later waits can see it.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_setTextThread = 0;
  std::thread scan([&] {
    panel_.CommitSaveSettings(FALSE);
    SetEvent(done);
  });
  // This thread handles no messages while it waits. A commit that sent one to a control and waited
  // for the answer would be stuck until the five seconds ran out.
  const bool returned = WaitForSingleObject(done, 5000) == WAIT_OBJECT_0;
  EXPECT_TRUE(returned) << "the commit waited for the window thread";
  if (!returned) {
    // Let it finish through this thread's messages; a commit that cannot finish even so would
    // hang the run, which is ended instead.
    for (int i = 0; i < 1000 && WaitForSingleObject(done, 0) != WAIT_OBJECT_0; ++i) {
      tu::pump();
      ::Sleep(10);
    }
    if (WaitForSingleObject(done, 0) != WAIT_OBJECT_0) {
      fprintf(stderr, "the commit on the scan thread never finished\n");
      // Ends the process without running destructors or waiting for the stuck thread, as the join
      // below would.
      _exit(1);
    }
  }
  scan.join();
  // Checked before any message is handled: the file already holds the new name although the
  // control has not been updated.
  EXPECT_EQ(std::u16string(Stored().szFileName), DateName(2));
  EXPECT_TRUE(panel_.m_bFileNameReady);
  tu::pump();
  EXPECT_EQ(tu::text(name), DateName(2));
  EXPECT_EQ(g_setTextThread.load(), GetCurrentThreadId());
  // The control gets its own procedure back before the teardown destroys it. The event is closed
  // last, after the join, since the scan thread signals it.
  SetWindowLongPtrW(name, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_staticProc));
  CloseHandle(done);
}

}  // namespace
