// The control kit of the printing preferences: number texts and their checks in a decimal-point
// and a decimal-comma language, whole numbers, spins at the ends of their range, the paper and
// media capabilities and the media warning.
#include <windows.h>
#include <commctrl.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>

#include "kit.h"
#include "langres.h"
#include "uicontext.h"

namespace tu = winplat::testuser;

namespace {

constexpr int kEdit = 100;

// A window with one edit control, and the user-interface language of a locale.
struct KitFixture : ::testing::Test {
  winplat::FreshRoot root{true};
  HWND dlg = nullptr;
  HWND other = nullptr;

  void SetUp() override {
    dlg = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, dlg, reinterpret_cast<HMENU>(kEdit), nullptr,
                    nullptr);
    other = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 30, 100, 20, dlg,
                            reinterpret_cast<HMENU>(kEdit + 1), nullptr, nullptr);
    ASSERT_TRUE(dlg && other);
    Language("0x0409");
  }
  void TearDown() override {
    Language("0x0409");
    DestroyWindow(dlg);
  }
  static void Language(const char* uiLanguage) {
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", uiLanguage));
    WCHAR file[140];
    ASSERT_TRUE(LanguageSuffix(u"Kit Test Printer", file, ARRAYSIZE(file)));
  }
  HWND Edit() const { return GetDlgItem(dlg, kEdit); }
  std::u16string Text() const { return tu::text(Edit()); }
  // Text set as a person's typing leaves it: the edit can undo to what it held before.
  void Put(const std::u16string& t) {
    SetFocus(Edit());
    SendMessageW(Edit(), EM_SETSEL, 0, -1);
    SendMessageW(Edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(t.c_str()));
  }
};

TEST(KitText, HelpersReadNumbersAsTheLanguageWritesThem) {
  struct Row {
    const char16_t* text;
    bool integer, signedInteger, decimal;
    int decimals;
  };
  const Row rows[] = {
      {u"", true, true, true, 0},       {u"12", true, true, true, 0},     {u"-", true, false, true, 0},
      {u"-5", true, true, true, 0},     {u"5-", true, true, true, 0},     {u"1.5", false, false, true, 1},
      {u".5", false, false, false, 0},  {u"1.2.3", false, false, false, 3}, {u"1,5", false, false, false, 0},
      {u"2.50", false, false, true, 2}, {u"12a", false, false, false, 0}, {u"3.", false, false, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text, r.text + std::char_traits<char16_t>::length(r.text)));
    EXPECT_EQ(IsIntegerText(r.text), r.integer);
    EXPECT_EQ(IsSignedIntegerText(r.text), r.signedInteger);
    EXPECT_EQ(IsDecimalText(r.text), r.decimal);
    EXPECT_EQ(CountDecimals(r.text), r.decimals);
  }
  WCHAR t[] = u"  12\u3000";
  EXPECT_EQ(std::u16string(TrimBlanks(t)), u"12");
  WCHAR blank[] = u"\u3000";
  EXPECT_EQ(std::u16string(TrimBlanks(blank)), u"");
  WCHAR inner[] = u" 1 2 ";
  EXPECT_EQ(std::u16string(TrimBlanks(inner)), u"1 2");
}

TEST(KitText, CustomPaperLimitsByUnit) {
  EXPECT_FLOAT_EQ(PaperWidthRange(1).maximum, 216.0001f);
  EXPECT_FLOAT_EQ(PaperWidthRange(1).minimum, 95.9999f);
  EXPECT_FLOAT_EQ(PaperWidthRange(2).maximum, 8.5001f);
  EXPECT_FLOAT_EQ(PaperLengthRange(1).maximum, 356.0001f);
  EXPECT_FLOAT_EQ(PaperLengthRange(2).minimum, 5.8299f);
  EXPECT_EQ(PaperLengthRange(0).maximum, 0.0f);
  EXPECT_EQ(PaperWidthRange(3).minimum, 0.0f);
}

TEST_F(KitFixture, NumberEditInAPointAndACommaLanguage) {
  NumberEdit e;
  e.Attach(dlg, kEdit);
  e.maxLength = 7;
  e.SetRange(95.9999f, 216.0001f);
  for (bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "French" : "English");
    Language(comma ? "0x040C" : "0x0409");
    e.lastGood[0] = 0;
    e.SetValue(1.5f);
    EXPECT_EQ(Text(), comma ? u"1,50" : u"1.50");
    EXPECT_EQ(e.CheckInput(), 1);
    EXPECT_EQ(std::u16string(e.lastGood), comma ? u"1,50" : u"1.50");
    // French wants the comma: a point is refused while typing, and so are three decimals.
    Put(u"1.5");
    EXPECT_EQ(e.CheckInput(), comma ? -1 : 1);
    EXPECT_EQ(Text(), comma ? u"1,50" : u"1.5");
    Put(comma ? u"1,555" : u"1.555");
    EXPECT_EQ(e.CheckInput(), -1);
    EXPECT_EQ(Text(), comma ? u"1,50" : u"1.5");
    Put(u"12345678");
    EXPECT_EQ(e.CheckInput(), -1);

    float v = 0;
    Put(comma ? u"2,50" : u"2.50");
    EXPECT_EQ(e.GetValue(&v), 1);
    EXPECT_FLOAT_EQ(v, 2.50001f);
    SetFocus(other);
    Put(u"1 2");
    SetFocus(other);
    v = 7;
    EXPECT_EQ(e.GetValue(&v), -1);
    EXPECT_EQ(v, 7.0f);
    EXPECT_EQ(GetFocus(), other);  // a blank inside moves no focus
    SetWindowTextW(Edit(), u"");
    EXPECT_EQ(e.GetValue(&v), 1);
    EXPECT_FLOAT_EQ(v, 0.00001f);

    // Leaving the field: out of range shows the nearer bound.
    Put(u"300");
    EXPECT_EQ(e.Validate(), 1);
    EXPECT_EQ(Text(), comma ? u"216,00" : u"216.00");
    Put(u"12");
    EXPECT_EQ(e.Validate(), 1);
    EXPECT_EQ(Text(), comma ? u"96,00" : u"96.00");
    Put(u"150");
    Put(u"");
    EXPECT_EQ(e.Validate(), 1);
    EXPECT_EQ(Text(), u"150");  // an emptied field takes back what it held
  }
}

TEST_F(KitFixture, PointNumberEditRefusesTheCommaAndReportsACorrection) {
  Language("0x040C");
  PointNumberEdit e;
  e.Attach(dlg, kEdit);
  e.SetRange(95.9999f, 216.0001f);
  Put(u"300");
  EXPECT_EQ(e.Validate(), 0);
  EXPECT_EQ(Text(), u"216,00");  // shown in the language's way all the same
  Put(u"150");
  EXPECT_EQ(e.Validate(), 1);
  Put(u"150,5");
  EXPECT_EQ(e.Validate(), -1);
  EXPECT_EQ(Text(), u"150");
  SetWindowTextW(Edit(), u"");
  EXPECT_EQ(e.Validate(), 0);  // empty reads as 0, below the range
}

TEST_F(KitFixture, IntegerEditClampsWhatIsTyped) {
  struct Row {
    float min, max;
    bool isSigned;
    const char16_t* typed;
    int check;
    const char16_t* shown;
  };
  const Row rows[] = {
      {9.9999f, 100.0001f, false, u"5", 1, u"5"},       // fewer digits than 100: may still grow
      {9.9999f, 100.0001f, false, u"500", 1, u"100"},
      {9.9999f, 100.0001f, false, u"50", 1, u"50"},
      {9.9999f, 100.0001f, false, u"005", 1, u"10"},    // as long as 100 and below: the minimum
      {-0.001f, 100.001f, false, u"150", 1, u"100"},
      {-0.001f, 100.001f, false, u"0", 1, u"0"},
      {-90.0001f, 90.0001f, true, u"-", 1, u"-"},       // a minus being typed
      {-90.0001f, 90.0001f, true, u"-95", 1, u"-90"},
      {-0.001f, 100.001f, false, u"1a", -1, u"7"},       // the last good text comes back
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.typed, r.typed + std::char_traits<char16_t>::length(r.typed)));
    IntegerEdit e;
    e.Attach(dlg, kEdit);
    e.maxLength = 4;
    e.isSigned = r.isSigned;
    e.SetRange(r.min, r.max);
    e.SetValue(7);
    ASSERT_EQ(e.CheckInput(), 1);
    Put(r.typed);
    EXPECT_EQ(e.CheckInput(), r.check);
    EXPECT_EQ(Text(), r.shown);
  }
  IntegerEdit e;
  e.Attach(dlg, kEdit);
  e.maxLength = 4;
  e.isSigned = true;
  e.SetRange(-90.0001f, 90.0001f);
  Put(u"-");
  EXPECT_EQ(e.Validate(), -1);  // a lone minus does not leave the field
  Put(u"-100");
  EXPECT_EQ(e.Validate(), 1);
  EXPECT_EQ(Text(), u"-90");
  WCHAR text[] = u" 42 ";
  int v = 0;
  EXPECT_EQ(e.GetValue(&v, text), 1);
  EXPECT_EQ(v, 42);
  WCHAR bad[] = u"4 2";
  EXPECT_EQ(e.GetValue(&v, bad), -1);
  EXPECT_EQ(v, 42);
}

TEST_F(KitFixture, SpinsStepWithinTheRangeOnly) {
  NumberEdit e;
  e.Attach(dlg, kEdit);
  e.decimals = 1;
  e.SetRange(95.9999f, 216.0001f);
  FloatSpin spin;
  spin.Bind(&e);
  EXPECT_FLOAT_EQ(spin.step, 0.1f);
  e.SetValue(216.0f);
  EXPECT_FALSE(spin.Step(true));
  EXPECT_EQ(Text(), u"216.0");
  EXPECT_TRUE(spin.Step(false));
  EXPECT_EQ(Text(), u"215.9");
  e.SetValue(96.0f);
  EXPECT_FALSE(spin.Step(false));
  e.decimals = 2;
  spin.Bind(&e);
  EXPECT_FLOAT_EQ(spin.step, 0.01f);
  EXPECT_TRUE(spin.Step(true));
  EXPECT_EQ(Text(), u"96.01");

  IntegerEdit whole;
  whole.Attach(dlg, kEdit);
  whole.SetRange(-0.001f, 100.001f);
  IntegerSpin ispin;
  ispin.Bind(&whole);
  SetWindowTextW(Edit(), u"abc");
  EXPECT_FALSE(ispin.Step(true));
  EXPECT_EQ(Text(), u"abc");
  whole.SetValue(100);
  EXPECT_FALSE(ispin.Step(true));
  EXPECT_TRUE(ispin.Step(false));
  EXPECT_EQ(Text(), u"99");
}

TEST_F(KitFixture, OptionGroupsEnableTheirMembersWithTheirButton) {
  HWND a = CreateWindowExW(0, u"BUTTON", u"a", WS_CHILD | BS_AUTORADIOBUTTON, 0, 60, 50, 10, dlg,
                           reinterpret_cast<HMENU>(200), nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"BUTTON", u"b", WS_CHILD | BS_AUTORADIOBUTTON, 60, 60, 50, 10, dlg,
                           reinterpret_cast<HMENU>(201), nullptr, nullptr);
  ASSERT_TRUE(a && b);
  OptionGroup first, second;
  DlgItem field, otherField;
  first.Attach(dlg, 200);
  second.Attach(dlg, 201);
  field.Attach(dlg, kEdit);
  otherField.Attach(dlg, kEdit + 1);
  first.AddMember(&field);
  first.AddMember(nullptr);
  second.AddMember(&otherField);
  RadioGroup radio;
  radio.Attach(dlg, 200);
  radio.AddMember(&first);
  radio.AddMember(&second);
  radio.Select(201);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 201), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(IsWindowEnabled(other));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 200), static_cast<UINT>(BST_UNCHECKED));
  // A button already in the state asked for leaves its members alone.
  EnableWindow(Edit(), TRUE);
  first.SetChecked(false);
  EXPECT_TRUE(IsWindowEnabled(Edit()));
  EXPECT_FALSE(first.Select(201));
  EXPECT_FALSE(IsWindowEnabled(Edit()));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 200), static_cast<UINT>(BST_UNCHECKED));
  radio.Select(200);
  EXPECT_TRUE(IsWindowEnabled(Edit()));
  EXPECT_FALSE(IsWindowEnabled(other));
}

// Every paper (with a row or not) against the two-sided values 0 to 9, and the source lookups.
TEST(KitCapabilities, PaperChecksStayInsideTheirTables) {
  PaperCapabilities caps(nullptr);
  const int withRows[] = {1,   9,   5,   13,  37,  27,  28,  20,  11,  43,  70,  34,  7,   14,
                          243, 6,   245, 246, 250, 252, 31,  242, 241, 276, 278, 279, 280, 277};
  // Long-edge and short-edge duplex per paper: only these take both.
  const int bothSides[] = {1, 9, 5, 14, 243};
  auto twoSided = [&](int paper) {
    for (int p : bothSides)
      if (p == paper) return true;
    return false;
  };
  for (int paper : withRows) {
    SCOPED_TRACE(paper);
    EXPECT_GE(caps.PaperRow(paper), 0);
    for (int d = 0; d <= 9; ++d) {
      const int reduced = d >= 4 ? d - 2 : d;
      int want;
      if (reduced > 3)
        want = -1;  // beyond the columns: one-sided
      else if (reduced == 1)
        want = -1;
      else if (reduced == 0)
        want = (paper == 9 || paper == 5 || paper == 13 || paper == 243 || paper == 6) ? -1 : 0;
      else
        want = twoSided(paper) ? -1 : reduced;
      EXPECT_EQ(caps.DuplexRefused(paper, d), want) << d;
    }
  }
  for (int paper : {0, 2, 287, 288, 300, 308, 309, 351, 511, 600, -1}) {
    SCOPED_TRACE(paper);
    EXPECT_EQ(caps.PaperRow(paper), -1);
    EXPECT_EQ(caps.SourceRestricted(paper), -1);  // a paper without a row takes every source
    for (int d = 0; d <= 9; ++d) {
      const int reduced = d >= 4 ? d - 2 : d;
      const bool refused = (reduced == 2 || reduced == 3) && paper >= 288 && paper <= 308;
      EXPECT_EQ(caps.DuplexRefused(paper, d), refused ? 1 : -1) << d;
    }
  }
  EXPECT_EQ(caps.DuplexRefused(9, 2), -1);
  EXPECT_EQ(caps.DuplexRefused(13, 2), 2);
  EXPECT_EQ(caps.SourceRestricted(20), 1);
  EXPECT_EQ(caps.SourceRestricted(9), -1);
  EXPECT_FALSE(caps.PaperTakesSource(27, 5));
  EXPECT_TRUE(caps.PaperTakesSource(27, 1));
  EXPECT_FALSE(caps.MediaTakesSource(257, 2));
  EXPECT_TRUE(caps.MediaTakesSource(257, 5));
  EXPECT_TRUE(caps.MediaTakesSource(999, 2));
  EXPECT_TRUE(caps.MediaTakesDuplex(266, 1));
  EXPECT_FALSE(caps.MediaTakesDuplex(264, 0));
  for (int m : {2, 255, 257, 258, 259, 263, 265, 266}) EXPECT_FALSE(IsMediaAllowedForDuplex(2, m)) << m;
  for (int m : {1, 256, 264, 253, 254}) EXPECT_TRUE(IsMediaAllowedForDuplex(3, m)) << m;
  EXPECT_TRUE(IsMediaAllowedForDuplex(1, 257));
  EXPECT_TRUE(IsMediaAllowedForDuplex(4, 257));
}

// Without a language library every text reads "id:N missing!", which shows how the message is
// put together.
TEST(KitWarnings, MediaMessageJoinsTheMediaNameAndThreeTexts) {
  winplat::FreshRoot root(true);
  SetProcessLanguageLibrary(nullptr);
  tu::clear_message_boxes();
  ShowMediaMessage(nullptr, 255);
  ShowMediaMessage(nullptr, 2);
  ShowMediaMessage(nullptr, 300);  // no name for a media type outside the table
  ShowPaperMessage(nullptr);       // needs the library: shows nothing
  const auto boxes = tu::message_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  const std::u16string rest = u"id:5001 missing!id:1083 missing!id:5002 missing!";
  EXPECT_EQ(boxes[0].text, u"id:6889 missing!" + rest);
  EXPECT_EQ(boxes[1].text, u"id:325 missing!" + rest);
  EXPECT_EQ(boxes[2].text, rest);
  EXPECT_EQ(boxes[0].caption, u"id:5004 missing!");
  EXPECT_EQ(boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
}

}  // namespace
