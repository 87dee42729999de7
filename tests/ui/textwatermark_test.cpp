// The text watermark editor and its stamp elements dialog, opened from the Watermark page in the
// printing preferences and driven by the test user; the store and the returned record are checked.
#include <windows.h>
#include <commctrl.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "watermark_sheet.h"

using namespace wmsheet;

namespace {

// Every write to a file fails, as on a full or read-only disk.
DWORD FailWrites(winplat::FileStep step, HANDLE, const void*, DWORD) {
  return step == winplat::FileStep::kWrite ? ERROR_DISK_FULL : 0;
}

constexpr int kName = 1173, kText = 1218, kSize = 1010, kDarkness = 1393, kAngle = 1228, kAngleSpin = 1229,
              kCentre = 1240, kCustom = 1125, kOffsetX = 1237, kOffsetY = 1239, kOffsetXSpin = 1238,
              kOffsetYSpin = 1245, kBold = 1243, kStamp = 1482, kElements = 1387, kStampDate = 1483,
              kStampPage = 1488;
const std::u16string kNewCaption = u"New Text Watermark", kEditCaption = u"Edit Text Watermark",
                     kViewCaption = u"View Text Watermark";

void OpenNew(tu::Script& s) {
  s.click(kNewText);
  s.wait_for(tu::Query(u"#32770", kNewCaption));
}
void OpenEdit(tu::Script& s, const std::u16string& caption) {
  s.click(kEdit);
  s.wait_for(tu::Query(u"#32770", caption));
}
// Moves the focus out of a field, as a click elsewhere would.
void Leave(tu::Script& s, int to) {
  s.then("focus elsewhere", [to](HWND current) {
    SetFocus(GetDlgItem(Top(current), to));
    return true;
  });
}
void Clear(tu::Script& s, int id) {
  s.type(id, u"", true);
  s.press_key(VK_DELETE);
}
std::vector<std::u16string> ComboTexts(HWND dlg, int id) {
  std::vector<std::u16string> out;
  const LRESULT n = SendDlgItemMessageW(dlg, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[64] = {};
    SendDlgItemMessageW(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}
const WatermarkData* FindStored(const std::vector<WatermarkData>& stored, const std::u16string& name) {
  for (const WatermarkData& wm : stored)
    if (Name(wm) == name) return &wm;
  return nullptr;
}

}  // namespace

// The editor's rules, one case a row: the store and record it starts from, what the user does in
// the page and the editor, the record returned and the store afterwards, the boxes shown.
TEST_F(WatermarkSheet, RulesOfTheTextWatermarkEditor) {

  const std::u16string text27 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZa";
  const std::u16string chinese12 = u"\u6C34\u5370\u6587\u5B57\u6D4B\u8BD5\u4E2D\u6587\u540D\u79F0\u5341\u4E8C";
  const std::vector<EditorCase> rows = {
      {"a new text named like two stored ones gets the next free number; the size list starts 12, 24",
       [](XPSDEVMODE&) {
         Store(UserWatermark(4, u"Memo"));
         Store(UserWatermark(5, u"Memo~1"));
       },
       [](tu::Script& s) {
         OpenNew(s);
         OnEditor(s, "a new watermark: <New>, centred, sizes from 12", [](HWND e) {
           const std::vector<std::u16string> sizes = ComboTexts(e, kSize);
           return Text(e, kText) == u"<New>" && !Enabled(e, kName) && Checked(e, kCentre) && !Enabled(e, kOffsetX) &&
                  sizes.size() == 11 && sizes[0] == u"12" && sizes[1] == u"24" &&
                  SendDlgItemMessageW(e, kSize, CB_GETITEMDATA, 1, 0) == 24 &&
                  ComboTexts(e, kDarkness).size() == 5 && !Enabled(e, kElements);
         });
         s.type(kText, u"Memo", true);
         OnEditor(s, "named Memo~2", [](HWND e) { return Text(e, kName) == u"Memo~2"; });
         s.click(kBold);
         s.click(IDOK);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(Name(d.oem.Watermark), u"Memo~2");
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 6);
         EXPECT_EQ(d.oem.Watermark.PageWMBold, 1);
         ASSERT_NE(FindStored(stored, u"Memo~2"), nullptr);
         EXPECT_EQ(std::u16string(FindStored(stored, u"Memo~2")->PageWMText), u"Memo");
       },
       {}},
      {"editing without changing the text keeps the stored name",
       [](XPSDEVMODE& d) {
         Store(UserWatermark(4, u"Note", u"Memo"));
         Store(UserWatermark(5, u"Memo"));
         d.oem.Watermark = UserWatermark(4, u"Note", u"Memo");
       },
       [](tu::Script& s) {
         OpenEdit(s, kEditCaption);
         s.type(kText, u"Memo", true);
         OnEditor(s, "still Note", [](HWND e) { return Text(e, kName) == u"Note"; });
         s.click(IDOK);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(Name(d.oem.Watermark), u"Note");
         EXPECT_NE(FindStored(stored, u"Note"), nullptr);
         EXPECT_NE(FindStored(stored, u"Memo"), nullptr);
       },
       {}},
      {"centre shows 50 and 50 and locks the offsets; custom shows the stored ones",
       [](XPSDEVMODE& d) {
         WatermarkData wm = UserWatermark(4, u"Placed");
         wm.PageWMPosition = 10, wm.PageWMOffsetX = 20, wm.PageWMOffsetY = 70;
         Store(wm);
         d.oem.Watermark = wm;
       },
       [](tu::Script& s) {
         OpenEdit(s, kEditCaption);
         OnEditor(s, "custom 20, 70", [](HWND e) {
           return Checked(e, kCustom) && Text(e, kOffsetX) == u"20" && Text(e, kOffsetY) == u"70" &&
                  Enabled(e, kOffsetX) && Enabled(e, kOffsetYSpin);
         });
         s.click(kCentre);
         OnEditor(s, "centre 50, 50, locked", [](HWND e) {
           return Text(e, kOffsetX) == u"50" && Text(e, kOffsetY) == u"50" && !Enabled(e, kOffsetX) &&
                  !Enabled(e, kOffsetY) && !Enabled(e, kOffsetXSpin) && !Enabled(e, kOffsetYSpin);
         });
         s.click(IDOK);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>&) {
         EXPECT_EQ(d.oem.Watermark.PageWMPosition, 5);
         EXPECT_EQ(d.oem.Watermark.PageWMOffsetX, 50);
         EXPECT_EQ(d.oem.Watermark.PageWMOffsetY, 50);
       },
       {}},
      {"the angle: 95 gives 90, two minus signs leave one, an empty field -90",
       nullptr,
       [](tu::Script& s) {
         OpenNew(s);
         s.type(kAngle, u"95", true);
         Leave(s, kText);
         OnEditor(s, "90", [](HWND e) { return Text(e, kAngle) == u"90"; });
         s.type(kAngle, u"--", true);
         OnEditor(s, "-", [](HWND e) { return Text(e, kAngle) == u"-"; });
         Clear(s, kAngle);
         Leave(s, kText);
         OnEditor(s, "-90", [](HWND e) { return Text(e, kAngle) == u"-90"; });
         s.type(kText, u"Angled", true);
         s.click(IDOK);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>&) {
         EXPECT_EQ(Name(d.oem.Watermark), u"Angled");
         EXPECT_EQ(d.oem.Watermark.PageWMAngle, -90);
       },
       {}},
      {"a built-in watermark is only viewed, and OK stores it",
       nullptr,
       [](tu::Script& s) {
         s.pick(kList, 1);
         OpenEdit(s, kViewCaption);
         OnEditor(s, "every editing control locked", [](HWND e) {
           for (int id : {kName, kText, kAngle, kAngleSpin, kCentre, kCustom, kBold, kStamp, kElements, 1009, kSize,
                          kDarkness, kOffsetX, kOffsetY, kOffsetXSpin, kOffsetYSpin})
             if (Enabled(e, id)) return false;
           return (GetWindowLongW(GetDlgItem(e, kText), GWL_STYLE) & ES_READONLY) && Enabled(e, IDOK) &&
                  Text(e, kText) == u"Confidential";
         });
         s.click(IDOK);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 1);
         EXPECT_EQ(Name(d.oem.Watermark), u"Confidential");
         EXPECT_NE(FindStored(stored, u"Confidential"), nullptr);
       },
       {}},
      {"unchecking the stamp with an empty text brings the text back and keeps OK off",
       nullptr,
       [](tu::Script& s) {
         OpenNew(s);
         s.click(kStamp);
         OnEditor(s, "elements offered", [](HWND e) { return Enabled(e, kElements); });
         Clear(s, kText);
         OnEditor(s, "no text, no OK", [](HWND e) { return !Enabled(e, IDOK); });
         s.click(kStamp);
         OnEditor(s, "the text is back, OK still off", [](HWND e) {
           return Text(e, kText) == u"<New>" && !Enabled(e, IDOK) && !Enabled(e, kElements);
         });
         s.click(IDCANCEL);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 0);
         EXPECT_EQ(stored.size(), 4u);
       },
       {}},
      {"a failed add keeps the dialog open and the settings unchanged",
       nullptr,
       [](tu::Script& s) {
         OpenNew(s);
         s.type(kText, u"a,type", true);
         s.then("the settings file cannot be written", [](HWND) {
           winplat::set_file_step_hook(FailWrites);
           return true;
         });
         s.click(IDOK);
         s.answer_message_box(IDOK);
         s.then("the settings file can be written again", [](HWND) {
           winplat::set_file_step_hook(nullptr);
           return true;
         });
         OnEditor(s, "still open", [](HWND e) { return IsWindowVisible(e) && Text(e, kName) == u"a,type"; });
         s.click(IDCANCEL);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(d.oem.Watermark.PageWMIndex, 0);
         EXPECT_EQ(stored.size(), 4u);
       },
       {u"No more watermarks can be added. Delete a watermark you no longer need and try again."}},
      {"a 27-character text taken by another watermark is stored under the name shown",
       [text27](XPSDEVMODE&) { Store(UserWatermark(4, text27)); },
       [text27](tu::Script& s) {
         OpenNew(s);
         s.type(kText, text27, true);
         OnEditor(s, "shows ~1", [text27](HWND e) { return Text(e, kName) == text27 + u"~1"; });
         s.click(IDOK);
       },
       [text27](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(Name(d.oem.Watermark), text27 + u"~1");
         EXPECT_NE(FindStored(stored, text27 + u"~1"), nullptr);
       },
       {}},
      {"a Chinese name of twelve characters is stored under the name shown",
       nullptr,
       [chinese12](tu::Script& s) {
         OpenNew(s);
         s.type(kText, chinese12, true);
         OnEditor(s, "shows it", [chinese12](HWND e) { return Text(e, kName) == chinese12; });
         s.click(IDOK);
       },
       [chinese12](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(Name(d.oem.Watermark), chinese12);
         EXPECT_NE(FindStored(stored, chinese12), nullptr);
       },
       {}},
      {"the stamp button opens the stamp dialog on the editor's record; page numbers not with booklets",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 3, d.oem.BookletPrint = 1; },
       [](tu::Script& s) {
         OpenNew(s);
         s.type(kText, u"Stamped", true);
         s.click(kStamp);
         s.click(kElements);
         s.wait_for(tu::Query(u"#32770", u"Watermark Stamp"));
         OnEditor(s, "nothing chosen yet, no page number", [](HWND d) {
           return !Checked(d, kStampDate) && !Enabled(d, kStampPage) && Enabled(d, 1484);
         });
         s.click(kStampDate);
         s.click(IDOK);
         s.wait_for(tu::Query(u"#32770", kNewCaption));
         s.click(kElements);
         s.wait_for(tu::Query(u"#32770", u"Watermark Stamp"));
         OnEditor(s, "the date is the editor's now", [](HWND d) { return Checked(d, kStampDate); });
         s.click(IDCANCEL);
         s.wait_for(tu::Query(u"#32770", kNewCaption));
         s.click(IDOK);
       },
       [](const XPSDEVMODE& d, const std::vector<WatermarkData>& stored) {
         EXPECT_EQ(d.oem.Watermark.PageWMStamp, 1);
         EXPECT_EQ(d.oem.Watermark.PageWMStampDate, 1);
         EXPECT_EQ(d.oem.Watermark.PageWMStampTime, 0);
         ASSERT_NE(FindStored(stored, u"Stamped"), nullptr);
         EXPECT_EQ(FindStored(stored, u"Stamped")->PageWMStampDate, 1);
       },
       {}},
  };
  RunEditorCases(rows);
}
