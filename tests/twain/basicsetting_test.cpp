// The scan window's basic settings page over the model fixtures: the lists each model offers by
// source and colour, what every control writes into the window's record and save settings, the
// APP-mode controls, restore defaults, the keys, and the page in English, French and Arabic.
#include "../platform/support/dlgtemplate.h"
#include "../ui/stored_pictures.h"
#include "basicsetting.h"
#include "dialog_keys.h"
#include "dshelpers.h"
#include "language.h"
#include "language_library.h"
#include "mainuidlg.h"
#include "modelini.h"
#include "papersize.h"
#include "scanxfer.h"
#include "settinginfo.h"
#include "twrc.h"

#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tu = winplat::testuser;

namespace {

using Keys = std::vector<std::pair<std::u16string, std::u16string>>;

// The window's place for the page, standing in for the scan window's frame: it records the
// commands the page sends it.
class PageHost : public CDialog {
 public:
  PageHost() : tmpl_(DS_SETFONT | WS_POPUP | WS_VISIBLE, 200, 212, u"") {}
  BOOL Make() { return CreateIndirect(tmpl_.get(), nullptr); }
  std::vector<UINT> commands;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (lParam == 0) commands.push_back(LOWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }

 private:
  TemplateBuilder tmpl_;
};

class BasicPage : public twaintest::LanguageLibraryTest {
 protected:
  void SetUp() override {
    LanguageLibraryTest::SetUp();
    // The fixtures' model, with the staged language libraries.
    winplat::set_program_path(twaintest::kModule);
    ResetPaperSizeLists();
    ResetResolutionTable();
    Use(twaintest::kEnglishLibrary);
  }
  // The texts and pictures come from the library; the model file is the program's (the module's).
  void Use(const char16_t* library) {
    UseLibrary(library);
    g_hInstance = nullptr;
  }
  void TearDown() override {
    Close();
    g_bAppMode = FALSE;
    SetManualDuplex(0);
    ResetPaperSizeLists();
    ResetResolutionTable();
    LanguageLibraryTest::TearDown();
  }

  // Writes the model's file, reads its keys as the window does at start, and opens the page over
  // a window whose record is the model's default (with the changes asked) and, in APP mode, whose
  // save settings hold the type given.
  void Open(const char* model, bool app = false, const Keys& extra = {}, const char16_t* type = u"jpg") {
    Close();
    ResetModelState();
    ResetPaperSizeLists();
    ResetResolutionTable();
    DeleteFileW(twaintest::kIniPath);
    twaintest::WriteModel(twaintest::Model(model));
    for (const auto& [key, value] : extra) twaintest::WriteKey(u"TWAIN", key, value);
    g_bAppMode = app;
    twaintest::ReadAllModelKeys();
    main_ = std::make_unique<CMainUIDialog>();
    GetDefaultUIParameter(&main_->m_StNewUIParameter);
    if (!g_bHasADF) main_->m_StNewUIParameter.basicsetting.iSource = 0;  // as the window starts
    if (app) {
      main_->m_pImgSaveSets = std::make_unique<CDlg_ImgSaveSets>(nullptr, &main_->m_StNewUIParameter);
      SetType(type);
    }
    host_ = std::make_unique<PageHost>();
    ASSERT_TRUE(host_->Make());
    page_ = std::make_unique<CBasicSetting>(main_.get());
    ASSERT_TRUE(page_->Create(host_.get()));
    page_->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    page_->RefreshControls();  // as the window does once its setting is loaded
    tu::pump();
  }
  void Close() {
    if (main_) main_->m_pBasicSetting = nullptr;  // the page is the test's
    if (page_ && page_->m_hWnd) page_->DestroyWindow();
    page_.reset();
    if (host_ && host_->m_hWnd) host_->DestroyWindow();
    host_.reset();
    main_.reset();
  }

  BasicSetting& Basic() { return main_->m_StNewUIParameter.basicsetting; }
  ImgSaveSettings& Save() { return main_->m_pImgSaveSets->m_ImgSaveSettings; }
  void SetType(const char16_t* type) {
    std::u16string t = type;
    std::copy(t.begin(), t.end(), Save().szFileType);
    Save().szFileType[t.size()] = 0;
  }
  HWND Item(int id) { return ::GetDlgItem(page_->m_hWnd, id); }
  std::vector<std::u16string> Entries(int id) {
    std::vector<std::u16string> out;
    HWND combo = Item(id);
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      WCHAR text[MAX_PATH] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  std::u16string Shown(int id) {
    const int sel = static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0));
    const auto entries = Entries(id);
    return sel >= 0 && sel < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(sel)] : u"";
  }
  bool Visible(int id) { return IsWindowVisible(Item(id)) != FALSE; }
  bool Enabled(int id) { return IsWindowEnabled(Item(id)) != FALSE; }
  bool Checked(int id) { return tu::check_state(Item(id)) == BST_CHECKED; }
  void Pick(int id, int index) {
    ASSERT_TRUE(tu::pick(Item(id), index));
    tu::pump();
  }
  void Pick(int id, const std::u16string& text) {
    ASSERT_TRUE(tu::pick(Item(id), text));
    tu::pump();
  }
  void Click(int id) {
    ASSERT_TRUE(tu::click(Item(id)));
    tu::pump();
  }
  static std::vector<std::u16string> Texts(std::initializer_list<UINT> ids) {
    std::vector<std::u16string> out;
    for (UINT id : ids) out.push_back(LoadStringById(id));
    return out;
  }
  static std::vector<std::u16string> DpiTexts(std::initializer_list<int> dpis) {
    std::vector<std::u16string> out;
    for (int dpi : dpis) out.push_back(GetResolutionText(dpi));
    return out;
  }

  // The window's custom mark forgets the chosen named setting.
  bool MarkedCustom() { return main_->m_nSelSetting == -1; }

  std::unique_ptr<CMainUIDialog> main_;
  std::unique_ptr<PageHost> host_;
  std::unique_ptr<CBasicSetting> page_;
};

// The source box by model: platform N puts the automatic source first when there is a feeder;
// every entry stores its source, and without a feeder every entry is the flatbed.
TEST_F(BasicPage, SourceListsAndTheirSources) {
  const struct Case {
    const char* model;
    Keys extra;
    std::vector<UINT> entries;
    std::vector<int> sources;  // stored for each entry picked
  } cases[] = {
      {"plain", {}, {IDS_SOURCE_FLATBED, IDS_SOURCE_FEEDER}, {0, 1}},
      {"no_feeder", {}, {IDS_SOURCE_FLATBED}, {0}},
      {"duplex", {}, {IDS_SOURCE_FLATBED, IDS_SOURCE_FEEDER, IDS_SOURCE_FEEDER_DUPLEX}, {0, 1, 2}},
      {"platform_n", {}, {IDS_SOURCE_AUTO, IDS_SOURCE_FLATBED, IDS_SOURCE_FEEDER}, {4, 0, 1}},
      {"platform_n",
       {{u"IsAutoduplex(%s)", u"TRUE"}},
       {IDS_SOURCE_AUTO, IDS_SOURCE_FLATBED, IDS_SOURCE_FEEDER, IDS_SOURCE_FEEDER_DUPLEX},
       {4, 0, 1, 2}},
      {"platform_n", {{u"HasADF(%s)", u"FALSE"}}, {IDS_SOURCE_FLATBED}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.extra.empty() ? "" : " with a key"));
    Open(c.model, false, c.extra);
    std::vector<std::u16string> want;
    for (UINT id : c.entries) want.push_back(LoadStringById(id));
    EXPECT_EQ(Entries(IDC_BASIC_SOURCE), want);
    // The record's default source is the entry shown.
    EXPECT_EQ(SourceFromComboIndex(static_cast<int>(SendMessageW(Item(IDC_BASIC_SOURCE), CB_GETCURSEL, 0, 0))),
              Basic().iSource);
    for (size_t i = c.sources.size(); i-- > 0;) {
      Pick(IDC_BASIC_SOURCE, static_cast<int>(i));
      EXPECT_EQ(Basic().iSource, c.sources[i]) << "entry " << i;
      EXPECT_EQ(page_->GetSelectedSource(), c.sources[i]);
    }
  }
}

// The resolutions by model, source and colour, and the table GetResolution reads through.
TEST_F(BasicPage, ResolutionListsBySourceAndColour) {
  const struct Case {
    const char* model;
    Keys extra;
    int source, colour, size;
    std::vector<int> dpis;
  } cases[] = {
      {"plain", {}, 0, 2, 0, {75, 150, 300, 600, 1200}},
      {"plain", {}, 1, 2, 0, {75, 150, 300, 600}},
      {"duplex", {}, 2, 2, 0, {75, 150, 300}},  // both sides: at most 300 dpi
      {"zul", {}, 0, 1, 0, {75, 100, 150, 200, 300, 400, 600, 1200}},
      {"zul_platform_l", {}, 0, 2, 0, {75, 150, 200, 300, 400}},
      {"platform_l", {}, 0, 2, 5, {75, 150, 300, 600}},
      {"platform_l", {}, 1, 2, 5, {75, 150, 300}},  // RC8850ADN: no 600 dpi for the feeder's size 5
      {"platform_l", {}, 1, 2, 4, {75, 150, 300, 600}},
      {"veldt", {}, 0, 2, 0, {75, 200, 300, 600, 1200}},
      {"veldt", {}, 1, 2, 0, {200, 300, 600}},
      {"vesk_a3", {}, 1, 0, 0, {150, 200, 300, 600}},
      {"platform_k", {}, 0, 2, 0, {75, 150, 300, 600}},
      {"platform_k", {}, 1, 1, 0, {75, 150, 300, 600, 1200}},
      {"platform_k", {{u"IsAutoduplex(%s)", u"TRUE"}}, 2, 2, 0, {75, 150, 300}},
      {"platform_k", {{u"IsAutoduplex(%s)", u"TRUE"}}, 2, 0, 0, {75, 150, 300, 600}},
      {"platform_n", {}, 4, 2, 0, {75, 150, 300, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " source " + std::to_string(c.source) + " colour " + std::to_string(c.colour));
    Open(c.model, false, c.extra);
    Basic().iSource = c.source;
    Basic().iColorMode = c.colour;
    Basic().iScanSize = c.size;
    page_->RefreshControls();
    std::vector<std::u16string> want;
    for (int dpi : c.dpis) want.push_back(GetResolutionText(dpi));
    EXPECT_EQ(Entries(IDC_BASIC_RESOLUTION), want);
    ASSERT_EQ(GetResolutionTableCount(), static_cast<int>(c.dpis.size()));
    for (size_t i = 0; i < c.dpis.size(); ++i) EXPECT_EQ(GetResolutionTableDpi(static_cast<int>(i)), c.dpis[i]);
  }
}

// Every source of every model fills the size box with that source's papers and stores a size and
// a resolution of the new lists: never -1, never past a list that became shorter.
TEST_F(BasicPage, SizeListsBySourceAndSelectionsClampedToThem) {
  for (const char* model : {"plain", "a3", "duplex", "vesk_a3", "platform_n", "platform_k"}) {
    SCOPED_TRACE(model);
    Open(model);
    const int entries = static_cast<int>(Entries(IDC_BASIC_SOURCE).size());
    for (int i = entries; i-- > 0;) {
      SCOPED_TRACE("entry " + std::to_string(i));
      Pick(IDC_BASIC_SOURCE, i);
      const int source = Basic().iSource;
      const auto& papers = source == 0   ? getFlatbedPaperSizeStrings()
                           : source == 4 ? getAutoPaperSizeStrings()
                                         : getAdfPaperSizeStrings();
      EXPECT_EQ(Entries(IDC_BASIC_SIZE), papers);
      EXPECT_GE(Basic().iScanSize, 0);
      EXPECT_LT(Basic().iScanSize, static_cast<int>(papers.size()));
      EXPECT_EQ(Shown(IDC_BASIC_SIZE), papers[static_cast<size_t>(std::max(Basic().iScanSize, 0))]);
      EXPECT_GE(Basic().iResolution, 0);
      EXPECT_LT(Basic().iResolution, GetResolutionTableCount());
    }
  }
  // 1200 dpi on the glass, then the feeder, whose list ends at 600 dpi.
  Open("plain");
  Pick(IDC_BASIC_RESOLUTION, GetResolutionText(1200));
  Pick(IDC_BASIC_SOURCE, 1);
  EXPECT_EQ(Shown(IDC_BASIC_RESOLUTION), GetResolutionText(600));
  EXPECT_EQ(GetResolutionTableDpi(Basic().iResolution), 600);
  // A wide model's custom area on the glass lies past the feeder's list: its first paper instead.
  Open("vesk_a3");
  Pick(IDC_BASIC_SIZE, static_cast<int>(getFlatbedPaperSizeStrings().size()) - 1);
  Pick(IDC_BASIC_SOURCE, 1);
  EXPECT_EQ(Basic().iScanSize, 0);
  // The feeder's custom area lies past its list, so the size box shows no entry; back on the
  // glass the wide model takes the size box's entry, which is none: its first paper instead.
  Pick(IDC_BASIC_SIZE, 1);
  Basic().iScanSize = GetMaxSanSizeNum(1);
  page_->SyncScanSizeSelection();
  ASSERT_EQ(Shown(IDC_BASIC_SIZE), u"");
  Pick(IDC_BASIC_SOURCE, 0);
  EXPECT_EQ(Basic().iScanSize, 0);
  EXPECT_EQ(Shown(IDC_BASIC_SIZE), getFlatbedPaperSizeStrings()[0]);
}

// A model whose own resolution is 300 dpi still lets the user choose another one; a new source
// starts again at 300 dpi.
TEST_F(BasicPage, ModelResolutionIsOnlyTheStartOfANewSource) {
  Open("veldt");
  Pick(IDC_BASIC_RESOLUTION, GetResolutionText(600));
  EXPECT_EQ(Shown(IDC_BASIC_RESOLUTION), GetResolutionText(600));
  EXPECT_EQ(GetResolutionTableDpi(Basic().iResolution), 600);
  Pick(IDC_BASIC_SOURCE, 1);
  EXPECT_EQ(Shown(IDC_BASIC_RESOLUTION), GetResolutionText(300));
  Pick(IDC_BASIC_SOURCE, 0);
  EXPECT_EQ(Shown(IDC_BASIC_RESOLUTION), GetResolutionText(300));
}

// Restore defaults writes the whole basic block of the model's default (merge and ID-card radio
// states included) and, in APP mode, the save settings' type and scan kinds.
TEST_F(BasicPage, RestoreDefaults) {
  const struct Case {
    const char* model;
    Keys extra;
    int source, size;
  } cases[] = {
      {"plain", {}, 0, -1},
      {"platform_k", {}, 1, 0},
      {"vesk_a3", {}, 0, 0},
      {"platform_n", {}, 4, 0},
      {"platform_n", {{u"HasADF(%s)", u"FALSE"}}, 0, -1},  // -1: the model's default size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Open(c.model, true, c.extra, u"pdf");
    BasicSetting& b = Basic();
    b = BasicSetting{1, 1, 1, 3, 1, 1, 1, 1, 1};
    Save().bMergeScan = Save().bIDCardScan = Save().bManualDuplex = 1;
    SetManualDuplex(1);
    Click(IDC_BASIC_RESTORE);
    const BasicSetting want{c.source, 2, 2, c.size == -1 ? GetDefaultScanSize() : c.size, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(&b, &want, sizeof want), 0)
        << b.iSource << " " << b.iColorMode << " " << b.iResolution << " " << b.iScanSize << " " << b.iManualDuplex
        << " " << b.iHorizontal << " " << b.iAutoCrop << " " << b.iMergeScan << " " << b.iIDCardScan;
    EXPECT_EQ(std::u16string(Save().szFileType), u"jpg");
    EXPECT_EQ(Save().bManualDuplex, 0);
    EXPECT_EQ(IsManualDuplex(), 0);
  }
}

// Every control writes its value into the record at once and marks the setting custom; choosing
// the value already stored writes and marks nothing.
TEST_F(BasicPage, ChangesMarkTheSettingCustomAndRechoosingDoesNot) {
  Open("plain", true, {{u"HasHorizontal", u"TRUE"}, {u"HasAutoCrop", u"TRUE"}, {u"HasMergeScan", u"TRUE"}}, u"pdf");
  const struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> written;
    bool marks;
  } steps[] = {
      {"colour again", [&] { Pick(IDC_BASIC_COLOR, 0); }, [&] { return Basic().iColorMode == 2; }, false},
      {"grey", [&] { Pick(IDC_BASIC_COLOR, 1); }, [&] { return Basic().iColorMode == 1; }, true},
      {"resolution again", [&] { Pick(IDC_BASIC_RESOLUTION, 2); }, [&] { return Basic().iResolution == 2; }, false},
      {"150 dpi", [&] { Pick(IDC_BASIC_RESOLUTION, 1); }, [&] { return Basic().iResolution == 1; }, true},
      {"size again", [&] { Pick(IDC_BASIC_SIZE, Basic().iScanSize); }, [&] { return true; }, false},
      {"size 1", [&] { Pick(IDC_BASIC_SIZE, 1); }, [&] { return Basic().iScanSize == 1; }, true},
      {"horizontal", [&] { Click(IDC_BASIC_HORIZONTAL); }, [&] { return Basic().iHorizontal == 1; }, true},
      {"auto crop", [&] { Click(IDC_BASIC_AUTO_CROP); }, [&] { return Basic().iAutoCrop == 1 && g_bAutoCrop; }, true},
      {"type again", [&] { Pick(IDC_BASIC_FILETYPE, u"PDF"); }, [&] { return Save().szFileType == std::u16string(u"PDF"); }, false},
      {"type TIF", [&] { Pick(IDC_BASIC_FILETYPE, u"TIF"); }, [&] { return Save().szFileType == std::u16string(u"TIF"); }, true},
      {"page by page again", [&] { Click(IDC_BASIC_NORMAL); }, [&] { return Basic().iMergeScan == 0; }, false},
      {"merge", [&] { Click(IDC_BASIC_MERGE); }, [&] { return Basic().iMergeScan == 1 && Save().bMergeScan == 1; }, true},
      {"source again", [&] { Pick(IDC_BASIC_SOURCE, 0); }, [&] { return Basic().iSource == 0; }, false},
      {"feeder", [&] { Pick(IDC_BASIC_SOURCE, 1); }, [&] { return Basic().iSource == 1; }, true},
      {"manual duplex", [&] { Click(IDC_BASIC_MANUAL_DUPLEX); }, [&] { return Basic().iManualDuplex == 1; }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    main_->m_nSelSetting = 0;
    s.act();
    EXPECT_TRUE(s.written());
    EXPECT_EQ(MarkedCustom(), s.marks);
  }
}

// The merge and ID-card radios are both kept in the record, whichever radio changed them, so
// that a named setting brings back the kind of scan it was saved with.
TEST_F(BasicPage, ScanKindRadiosKeepBothStatesInTheRecord) {
  Open("merge_idcard", true, {}, u"pdf");
  Click(IDC_BASIC_MERGE);
  EXPECT_EQ(Basic().iMergeScan, 1);
  Click(IDC_BASIC_NORMAL);
  EXPECT_EQ(Basic().iMergeScan, 0);
  EXPECT_EQ(Save().bMergeScan, 0);
  Click(IDC_BASIC_MERGE);
  Click(IDC_BASIC_IDCARD);
  EXPECT_EQ(Basic().iMergeScan, 0);
  EXPECT_EQ(Basic().iIDCardScan, 1);
  EXPECT_EQ(Save().bMergeScan, 0);
  EXPECT_EQ(Save().bIDCardScan, 1);
}

// APP mode's controls by model, source, colour, resolution and file type.
TEST_F(BasicPage, AppModeControlsByModelAndColour) {
  constexpr unsigned kType = 1;        // file-type box and its label
  constexpr unsigned kMerge = 2;       // merge radio shown
  constexpr unsigned kMergeOn = 4;     // ... and enabled
  constexpr unsigned kNormal = 8;      // page-by-page radio
  constexpr unsigned kIDCard = 16;     // ID-card radio
  constexpr unsigned kAutoCrop = 32;   // automatic crop
  constexpr unsigned kDuplex = 64;     // manual duplex
  constexpr unsigned kTypesInfo = 128; // the merge-types button
  const struct Case {
    const char* what;
    const char* model;
    bool app;
    Keys extra;
    int source, colour, dpi;
    const char16_t* type;
    unsigned shown;
  } cases[] = {
      {"TWAIN mode", "merge_idcard", false, {{u"HasAutoCrop", u"TRUE"}}, 0, 2, 300, u"jpg", 0},
      {"merge of JPG", "merge_idcard", true, {}, 0, 2, 300, u"jpg", kType | kMerge | kNormal | kIDCard | kTypesInfo},
      {"merge of PDF", "merge_idcard", true, {}, 0, 2, 300, u"pdf", kType | kMerge | kMergeOn | kNormal | kIDCard},
      {"merge of OFD", "merge_idcard", true, {}, 0, 1, 300, u"OFD", kType | kMerge | kMergeOn | kNormal | kIDCard},
      {"black and white", "merge_idcard", true, {}, 0, 0, 300, u"pdf", kType | kMerge | kMergeOn | kNormal},
      {"1200 dpi", "merge_idcard", true, {}, 0, 2, 1200, u"pdf", kType | kMerge | kMergeOn | kNormal},
      {"feeder", "merge_idcard", true, {}, 1, 2, 300, u"pdf", kType | kDuplex},
      {"feeder without manual duplex", "plain", true, {{u"HasManualDuplex(%s)", u"FALSE"}}, 1, 2, 300, u"jpg", kType},
      {"auto crop", "auto_crop", true, {}, 0, 2, 300, u"jpg", kType | kAutoCrop},
      {"auto crop in grey", "auto_crop", true, {}, 0, 1, 600, u"jpg", kType | kAutoCrop},
      {"no auto crop in black and white", "auto_crop", true, {}, 0, 0, 300, u"jpg", kType},
      {"no auto crop at 1200 dpi", "auto_crop", true, {}, 0, 2, 1200, u"jpg", kType},
      // Where the list puts another resolution at the fifth entry, the dots per inch decide.
      {"auto crop at 300 dpi, the fifth entry", "auto_crop", true, {{u"IsZUL", u"TRUE"}}, 0, 2, 300, u"jpg",
       kType | kAutoCrop},
      {"no auto crop at 1200 dpi, the eighth entry", "auto_crop", true, {{u"IsZUL", u"TRUE"}}, 0, 2, 1200, u"jpg", kType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.model, c.app, c.extra, c.type);
    Basic().iSource = c.source;
    Basic().iColorMode = c.colour;
    page_->RefreshControls();
    Pick(IDC_BASIC_RESOLUTION, GetResolutionText(c.dpi));
    const unsigned shown = (Visible(IDC_BASIC_FILETYPE) && Visible(IDC_BASIC_FILETYPE_LABEL) ? kType : 0u) |
                           (Visible(IDC_BASIC_MERGE) ? kMerge : 0u) |
                           (Visible(IDC_BASIC_MERGE) && Enabled(IDC_BASIC_MERGE) ? kMergeOn : 0u) |
                           (Visible(IDC_BASIC_NORMAL) ? kNormal : 0u) | (Visible(IDC_BASIC_IDCARD) ? kIDCard : 0u) |
                           (Visible(IDC_BASIC_AUTO_CROP) ? kAutoCrop : 0u) |
                           (Visible(IDC_BASIC_MANUAL_DUPLEX) ? kDuplex : 0u) |
                           (Visible(IDC_BASIC_FORMAT_INFO) ? kTypesInfo : 0u);
    EXPECT_EQ(shown, c.shown);
  }
}

// The file types by model, and what a type does to merge scanning on the glass.
TEST_F(BasicPage, FileTypes) {
  const std::vector<std::u16string> images = {u"BMP", u"JPG", u"TIF", u"PDF", u"PNG"};
  Open("no_feeder", true);  // without OFD
  EXPECT_EQ(Entries(IDC_BASIC_FILETYPE), images);
  auto withOfd = images;
  withOfd.push_back(u"OFD");
  Open("plain", true, {}, u"ofd");
  EXPECT_EQ(Entries(IDC_BASIC_FILETYPE), withOfd);
  EXPECT_EQ(Shown(IDC_BASIC_FILETYPE), u"OFD");
  Open("plain", true, {{u"HasPDFDOC", u"TRUE"}}, u"png");
  withOfd.push_back(u"PDF(\u516C\u6587)");
  EXPECT_EQ(Entries(IDC_BASIC_FILETYPE), withOfd);
  EXPECT_EQ(Shown(IDC_BASIC_FILETYPE), u"PNG");
  EXPECT_EQ(g_nFileTypeIndex, 4);

  // Merge on with PDF; JPG cannot hold the pages and turns it off; TIF can again.
  Open("merge_idcard", true, {}, u"pdf");
  Click(IDC_BASIC_MERGE);
  ASSERT_EQ(Save().bMergeScan, 1);
  Pick(IDC_BASIC_FILETYPE, u"JPG");
  EXPECT_EQ(Save().bMergeScan, 0);
  EXPECT_FALSE(Checked(IDC_BASIC_MERGE));
  EXPECT_FALSE(Enabled(IDC_BASIC_MERGE));
  EXPECT_TRUE(Checked(IDC_BASIC_NORMAL));
  EXPECT_TRUE(Visible(IDC_BASIC_FORMAT_INFO));
  Pick(IDC_BASIC_FILETYPE, u"TIF");
  EXPECT_TRUE(Enabled(IDC_BASIC_MERGE));
  EXPECT_FALSE(Visible(IDC_BASIC_FORMAT_INFO));
}

// Black and white ends automatic crop, deskew and ID-card scanning; ID-card scanning offers only
// colour and grey and scans the card's size.
TEST_F(BasicPage, ColourModeAndIDCardScan) {
  Open("merge_idcard", true, {{u"HasAutoCrop", u"TRUE"}}, u"pdf");
  Click(IDC_BASIC_AUTO_CROP);
  main_->m_StNewUIParameter.advancedsetting.iDeskew = 1;
  Click(IDC_BASIC_IDCARD);
  ASSERT_EQ(Save().bIDCardScan, 1);
  EXPECT_EQ(Entries(IDC_BASIC_COLOR), Texts({IDS_COLOR, IDS_GRAY}));
  EXPECT_FALSE(Enabled(IDC_BASIC_SIZE));
  EXPECT_EQ(Basic().iScanSize, 1);
  EXPECT_EQ(g_nIDCardScanSize, 1);
  Click(IDC_BASIC_NORMAL);
  EXPECT_EQ(Entries(IDC_BASIC_COLOR), Texts({IDS_COLOR, IDS_GRAY, IDS_BLACK_WHITE}));
  Click(IDC_BASIC_IDCARD);
  Click(IDC_BASIC_NORMAL);
  Pick(IDC_BASIC_COLOR, 2);
  EXPECT_EQ(Basic().iColorMode, 0);
  EXPECT_EQ(Basic().iAutoCrop, 0);
  EXPECT_EQ(main_->m_StNewUIParameter.advancedsetting.iDeskew, 0);
  EXPECT_EQ(Save().bIDCardScan, 0);
  EXPECT_FALSE(Visible(IDC_BASIC_IDCARD));
  EXPECT_FALSE(Visible(IDC_BASIC_AUTO_CROP));
}

// A setting for the glass at 1200 dpi loaded while the feeder's list (up to 600 dpi) was shown:
// the 1200-dpi rule is judged on the glass's list, so the ID-card choice and automatic crop are
// hidden at once, not at the next refresh.
TEST_F(BasicPage, ALoadedSettingIsJudgedOnItsOwnResolutionList) {
  Open("merge_idcard", true, {{u"HasAutoCrop", u"TRUE"}}, u"pdf");
  Basic().iSource = 1;
  page_->RefreshControls();
  ASSERT_EQ(GetResolutionTableCount(), 4);
  Basic().iSource = 0;
  Basic().iResolution = 4;
  Basic().iColorMode = 2;
  page_->RefreshControls();
  EXPECT_EQ(Shown(IDC_BASIC_RESOLUTION), GetResolutionText(1200));
  EXPECT_FALSE(Visible(IDC_BASIC_IDCARD));
  EXPECT_FALSE(Visible(IDC_BASIC_AUTO_CROP));
}

// OK in the save panel's folder dialog lets the page follow at once: a PNG ends the merge scan
// the page showed.
TEST_F(BasicPage, TheSavePanelsFolderDialogRefreshesThePage) {
  Open("merge_idcard", true, {}, u"pdf");
  // The panel as the window makes it: over the window, which holds the page.
  main_->m_pImgSaveSets = std::make_unique<CDlg_ImgSaveSets>(main_.get(), &main_->m_StNewUIParameter);
  ASSERT_TRUE(main_->m_pImgSaveSets->Create(host_.get()));
  main_->m_pImgSaveSets->ShowWindow(SW_SHOW);
  main_->m_pBasicSetting = page_.get();
  SetType(u"png");
  Save().bMergeScan = 1;  // as a chosen setting brings it
  page_->RefreshControls();
  ASSERT_TRUE(Checked(IDC_BASIC_MERGE));
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_SAVE_FOLDER))).click(IDC_SAVEDLG_OK);
  tu::ScriptRun run(s);
  ASSERT_TRUE(tu::click(::GetDlgItem(main_->m_pImgSaveSets->m_hWnd, IDC_SAVESETS_FOLDER)));
  EXPECT_TRUE(run.finished());
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  tu::pump();
  EXPECT_EQ(Save().bMergeScan, 0);
  EXPECT_FALSE(Checked(IDC_BASIC_MERGE));
  EXPECT_TRUE(Checked(IDC_BASIC_NORMAL));
}

// Manual duplex: only from the feeder, in APP mode; it makes the type PDF and locks the type box;
// restore defaults ends it.
TEST_F(BasicPage, ManualDuplex) {
  Open("plain", true);
  Pick(IDC_BASIC_SOURCE, 1);
  Click(IDC_BASIC_MANUAL_DUPLEX);
  EXPECT_EQ(IsManualDuplex(), 1);
  EXPECT_EQ(Basic().iManualDuplex, 1);
  EXPECT_EQ(Save().bManualDuplex, 1);
  EXPECT_EQ(std::u16string(Save().szFileType), u"pdf");
  EXPECT_EQ(Shown(IDC_BASIC_FILETYPE), u"PDF");
  EXPECT_FALSE(Enabled(IDC_BASIC_FILETYPE));
  Click(IDC_BASIC_RESTORE);
  EXPECT_EQ(IsManualDuplex(), 0);
  EXPECT_EQ(Basic().iManualDuplex, 0);
  EXPECT_FALSE(Checked(IDC_BASIC_MANUAL_DUPLEX));
  EXPECT_TRUE(Enabled(IDC_BASIC_FILETYPE));
}

// Alt with the language's preview or scan key runs that command of the window; Enter and Escape
// never reach the page's controls.
TEST_F(BasicPage, Keys) {
  Open("plain");
  twaintest::PressDialogKeys(page_->m_hWnd, Item(IDC_BASIC_COLOR),
                              [this](MSG* msg) { return page_->PreTranslateMessage(msg); });
  EXPECT_EQ(host_->commands, (std::vector<UINT>{kCommandPreview, kCommandScan}));
  EXPECT_TRUE(IsWindowVisible(page_->m_hWnd));
}

// In each language and mode the restore-defaults text fits its button, and the file type's icon
// stands beside the file type, so only in APP mode, where it shows its picture.
TEST_F(BasicPage, RestoreTextFitsAndTheFileTypeIconOnlyWithTheFileType) {
  for (const twaintest::StagedLanguage& l : twaintest::kStagedLanguages) {
    for (bool app : {false, true}) {
      SCOPED_TRACE(std::string(l.code) + (app ? " APP" : " TWAIN"));
      Use(l.library);
      Open("plain", app);
      HWND button = Item(IDC_BASIC_RESTORE);
      WCHAR text[128] = {};
      GetWindowTextW(button, text, 128);
      EXPECT_EQ(std::u16string(text), LoadStringById(IDS_RESTORE_DEFAULTS));
      HDC dc = GetDC(button);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
      SIZE size{};
      GetTextExtentPoint32W(dc, text, static_cast<int>(std::u16string(text).size()), &size);
      SelectObject(dc, old);
      ReleaseDC(button, dc);
      RECT r;
      GetClientRect(button, &r);
      EXPECT_LE(size.cx, r.right - 4) << "the caption's room inside the button's margins";
      EXPECT_EQ(Visible(IDC_BASIC_INFO_ICON), app);
      EXPECT_EQ(Visible(IDC_BASIC_INFO_ICON), Visible(IDC_BASIC_FILETYPE));
      if (app) {
        EXPECT_NE(SendMessageW(Item(IDC_BASIC_INFO_ICON), STM_GETICON, 0, 0), 0);
      }
    }
  }
}

// The page in each language, in APP mode with every control a model can show, against the stored
// pictures.
TEST_F(BasicPage, LooksAsStored) {
  for (const twaintest::StagedLanguage& l : twaintest::kStagedLanguages) {
    SCOPED_TRACE(l.code);
    Use(l.library);
    g_bHebrew = std::string(l.code) == "ar";
    Open("merge_idcard", true, {{u"HasAutoCrop", u"TRUE"}, {u"HasHorizontal", u"TRUE"}}, u"pdf");
    Click(IDC_BASIC_MERGE);
    tu::pump();
    HBITMAP shot = winplat::window_image(host_->m_hWnd);
    ASSERT_NE(shot, nullptr);
    ExpectStoredPicture(shot, std::string("basicpage_") + l.code);
    DeleteObject(shot);
  }
  g_bHebrew = FALSE;
}

}  // namespace
