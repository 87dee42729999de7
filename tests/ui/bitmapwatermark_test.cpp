// The bitmap watermark editor, opened from the Watermark page in the printing preferences and
// driven by the test user with a scripted open-file dialog; the store and the record returned are
// checked.
#include <windows.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pagehelpers.h"
#include "watermark_sheet.h"

using namespace wmsheet;

namespace {

constexpr int kName = 1173, kPath = 1207, kBrowse = 1208, kTransparent = 1209;
const std::u16string kNewCaption = u"New Bitmap Watermark", kEditCaption = u"Edit Bitmap Watermark";
const std::u16string kRefused =
    u"The bitmap file cannot be used. Choose a Windows bitmap (.bmp) file on a drive of this computer.";
const std::u16string kTooLarge = u"The bitmap file is too large. Choose a file of at most 30 MB.";
const std::u16string kReplace = u"An entry with this name already exists. Do you want to replace it?";


WatermarkData BitmapWatermark(int index, const std::u16string& name, const std::u16string& path) {
  WatermarkData wm = UserWatermark(index, name);
  wm.PageWMFlag = 2;
  std::memset(wm.PageWMText, 0, sizeof wm.PageWMText);
  path.copy(wm.PageWMFileName, path.size());
  wm.PageWMScale = 100;
  return wm;
}

struct BitmapSheet : WatermarkSheet {
  // A file on drive C: with the bytes given; its path as the editor sees it.
  std::u16string WriteFile(const std::string& name, const std::vector<BYTE>& bytes) {
    std::ofstream(root.host(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return u"C:\\" + std::u16string(name.begin(), name.end());
  }
  std::u16string Picture(const std::string& name) {
    const bitmappng::Pixels black{8, 8, std::vector<uint32_t>(64, 0)};
    return WriteFile(name, bitmappng::EncodeBmp(black, 3937, false));
  }
};

}  // namespace

TEST_F(BitmapSheet, RulesOfTheBitmapWatermarkEditor) {

  const std::u16string logo = Picture("logo.bmp");
  std::vector<BYTE> exact(WATERMARK_BITMAP_MAX_BYTES, 0);
  exact[0] = 'B', exact[1] = 'M';
  const std::u16string exactFile = WriteFile("exact.bmp", exact);
  exact.push_back(0);
  const std::u16string largerFile = WriteFile("larger.bmp", exact);
  exact.clear();
  exact.shrink_to_fit();

  const std::vector<EditorCase> rows = {
      {"the first opening shows no name, the next the name last accepted; a slash is refused",
       nullptr,
       [](tu::Script& s) {
         s.click(kNewBitmap);
         s.wait_for(tu::Query(u"#32770", kNewCaption));
         OnEditor(s, "no name, the path locked", [](HWND e) { return Text(e, kName).empty() && !Enabled(e, kPath); });
         s.type(kName, u"Lo/", true);
         OnEditor(s, "the slash gave way to Lo", [](HWND e) { return Text(e, kName) == u"Lo"; });
         s.click(IDCANCEL);
         s.wait_for(tu::Query(u"#32770", kSheetTitle));
         s.click(kNewBitmap);
         s.wait_for(tu::Query(u"#32770", kNewCaption));
         OnEditor(s, "Lo again", [](HWND e) { return Text(e, kName) == u"Lo"; });
         s.click(IDCANCEL);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 0);
         EXPECT_EQ(stored.size(), 4u);
       },
       {}},
      {"a file of the largest size is taken, one byte more is refused; OK stores the watermark",
       nullptr,
       [exactFile, largerFile](tu::Script& s) {
         s.click(kNewBitmap);
         s.wait_for(tu::Query(u"#32770", kNewCaption));
         s.type(kName, u"Big", true);
         s.answer_file_dialog(largerFile);
         s.click(kBrowse);
         s.answer_message_box(IDOK);
         OnEditor(s, "no path yet", [](HWND e) { return Text(e, kPath).empty(); });
         s.answer_file_dialog(exactFile);
         s.click(kBrowse);
         OnEditor(s, "the path taken", [exactFile](HWND e) { return Text(e, kPath) == exactFile; });
         s.click(kTransparent);
         s.click(IDOK);
       },
       [exactFile](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(Name(d.oem.Watermark), u"Big");
         EXPECT_EQ(d.oem.Watermark.PageWMFlag, 2);
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 4);
         EXPECT_EQ(d.oem.Watermark.PageWMTransparent, 0);  // the template's 1, unchecked
         EXPECT_EQ(std::u16string(d.oem.Watermark.PageWMFileName), exactFile);
         EXPECT_EQ(stored.size(), 5u);
       },
       {kTooLarge}},
      {"a path on a network share is refused at OK",
       [](XPSDEVMODE& d) {
         const WatermarkData wm = BitmapWatermark(4, u"Shared", u"\\\\server\\share\\logo.bmp");
         Store(wm);
         d.oem.Watermark = wm;
       },
       [](tu::Script& s) {
         s.click(kEdit);
         s.wait_for(tu::Query(u"#32770", kEditCaption));
         s.click(IDOK);
         s.answer_message_box(IDOK);
         OnEditor(s, "still open", [](HWND e) { return IsWindowVisible(e) && Text(e, kName) == u"Shared"; });
         s.click(IDCANCEL);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>&) { EXPECT_EQ(Name(d.oem.Watermark), u"Shared"); },
       {kRefused}},
      {"No to the duplicate name keeps the dialog; Yes replaces the other watermark",
       [logo](XPSDEVMODE&) { Store(BitmapWatermark(4, u"Logo", logo)); },
       [logo](tu::Script& s) {
         s.click(kNewBitmap);
         s.wait_for(tu::Query(u"#32770", kNewCaption));
         s.type(kName, u"Logo", true);
         s.answer_file_dialog(logo);
         s.click(kBrowse);
         s.click(IDOK);
         s.answer_message_box(IDNO);
         OnEditor(s, "still open", [](HWND e) { return IsWindowVisible(e) && GetFocus() == GetDlgItem(e, kName); });
         s.click(IDOK);
         s.answer_message_box(IDYES);
       },
       [logo](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(Name(d.oem.Watermark), u"Logo");
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 5);
         int named = 0;
         for (const WatermarkData& wm : stored) named += Name(wm) == u"Logo";
         EXPECT_EQ(named, 1);
         EXPECT_EQ(stored.size(), 5u);
       },
       {kReplace, kReplace}},
  };
  RunEditorCases(rows);
  // The chooser starts on the Windows drive and offers .bmp files.
  const std::vector<tu::FileDialogRecord> dialogs = tu::file_dialogs();
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().initial_dir, u"C:");
  EXPECT_EQ(dialogs.back().filter, (std::vector<std::u16string>{u"bitmap file (*.bmp)", u"*.bmp"}));
}

// A printer reached through a server name takes no new bitmap watermark: the button opens no
// editor and shows no box, while a new text watermark is still offered.
TEST_F(BitmapSheet, APrinterReachedThroughAServerTakesNoNewBitmap) {
  std::u16string remote = u"\\\\PRINTSRV\\Tavrel RC8800 Series";
  ASSERT_TRUE(AddPrinterConnectionW(remote.data())) << GetLastError();
  ClosePrinter(printer);
  ASSERT_TRUE(OpenPrinterW(remote.data(), &printer, nullptr)) << GetLastError();
  const std::vector<BYTE> defaults = Defaults();
  Seed();
  std::vector<BYTE> out = Run(StartCase(defaults, nullptr), [](tu::Script& s) {
    s.click(kNewBitmap);
    OnPage(s, "no bitmap editor", [](HWND page) { return page && !tu::find(tu::Query(u"#32770", kNewCaption)); });
    s.click(kNewText);
    s.wait_for(tu::Query(u"#32770", u"New Text Watermark"));
    s.click(IDCANCEL);
    s.wait_for(tu::Query(u"#32770", kSheetTitle));
  });
  EXPECT_EQ(Record(out)->oem.Watermark.PageWMIndex, 0);
  EXPECT_EQ(Stored().size(), 4u);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{});
}
