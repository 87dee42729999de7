// The save settings panel and its two dialogs in English, French and Arabic, compared with the
// stored pictures: the panel at its first start on a fixed date, and both dialogs as they open.
#include "../platform/support/dlgtemplate.h"
#include "../ui/stored_pictures.h"
#include "dshelpers.h"
#include "imgsavesets.h"
#include "language_library.h"
#include "savedlgs.h"
#include "twrc.h"

#include <winplat/clock.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tu = winplat::testuser;

namespace {

class SavePictures : public twaintest::LanguageLibraryTest {};

TEST_F(SavePictures, LookAsStored) {
  // 5 March 2024, 10:00 UTC, on a clock that stands still: the panel's date name is fixed.
  winplat::VirtualClock clock(winplat::filetime_from_unix(1709632800, 0));
  winplat::set_time_zone_offset(0);
  const struct {
    const char* language;
    const char16_t* library;
  } languages[] = {{"en", twaintest::kEnglishLibrary}, {"fr", twaintest::kFrenchLibrary}, {"ar", twaintest::kArabicLibrary}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    UseLibrary(l.library);
    const std::string panelShot = std::string("savepanel_") + l.language;
    const std::string fileShot = std::string("savetofile_") + l.language;
    const std::string mailShot = std::string("savetoemail_") + l.language;
    {
      TemplateBuilder tmpl(DS_SETFONT | WS_POPUP | WS_VISIBLE, 164, 108, u"");
      CDialog host;
      ASSERT_TRUE(host.CreateIndirect(tmpl.get(), nullptr));
      NewUIParameter param = {};
      CDlg_ImgSaveSets panel(nullptr, &param);
      ASSERT_TRUE(panel.Create(&host));
      panel.SetWindowPos(nullptr, 2, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
      tu::pump();
      Shots()[panelShot] = winplat::window_image(host.m_hWnd);
      // The two dialogs as the panel fills them.
      const struct {
        CSaveTargetDlg* dialog;
        UINT caption;
        const std::string* shot;
      } dialogs[] = {{panel.m_pSaveToFile, IDS_SAVE_FOLDER, &fileShot}, {panel.m_pSaveToEmail, IDS_SAVE_EMAIL, &mailShot}};
      for (const auto& d : dialogs) {
        memcpy(d.dialog->m_szSavePath, panel.m_ImgSaveSettings.szSavePath, sizeof d.dialog->m_szSavePath);
        memcpy(d.dialog->m_szFileName, panel.m_ImgSaveSettings.szFileName, sizeof d.dialog->m_szFileName);
        tu::Script s;
        s.wait_for(tu::Query(u"#32770", LoadStringById(d.caption)));
        Shoot(s, *d.shot).click(IDC_SAVEDLG_CANCEL);
        tu::ScriptRun run(s);
        EXPECT_EQ(d.dialog->DoModal(), IDCANCEL);
        EXPECT_EQ(run.errors(), std::vector<std::string>{});
      }
      panel.DestroyWindow();
      host.DestroyWindow();
    }
    for (const std::string& name : {panelShot, fileShot, mailShot}) ExpectPicture(name);
  }
  winplat::set_time_zone_offset(std::nullopt);
}

}  // namespace
