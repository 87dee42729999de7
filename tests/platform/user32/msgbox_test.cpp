// A message box is as large as its text: the text broken between words and every line of it
// inside the box, the buttons beneath it in the user's language, the box within the work area,
// mirrored when it reads right to left; a text taller than the work area is cut, not the buttons.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/screen.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tu = winplat::testuser;

namespace {

RECT Place(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  return r;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// The height the static's text takes at the static's width, in its own font and DC.
LONG TextHeight(HWND label) {
  RECT r;
  GetClientRect(label, &r);
  HDC dc = GetDC(label);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  const UINT rtl = (GetWindowLongW(label, GWL_EXSTYLE) & WS_EX_RTLREADING) ? DT_RTLREADING : 0;
  std::vector<WCHAR> text(static_cast<size_t>(GetWindowTextLengthW(label)) + 1);
  GetWindowTextW(label, text.data(), static_cast<int>(text.size()));
  DrawTextW(dc, text.data(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | rtl);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return r.bottom - r.top;
}

std::u16string Text(HWND w) {
  WCHAR t[256] = {};
  GetWindowTextW(w, t, 256);
  return t;
}

// What the test saw of the box while it stood.
struct Seen {
  RECT box{}, text{}, work{};
  LONG needed = 0;
  std::vector<RECT> buttons;
  std::vector<std::u16string> labels;
  bool icon = false, mirrored = false;
};

Seen Look(const std::u16string& text, UINT flags) {
  Seen seen;
  tu::look_at_message_boxes([&seen](HWND box) {
    seen.box = Place(box);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &seen.work, 0);
    HWND label = GetDlgItem(box, tu::kMessageBoxText);
    if (!label) return;
    seen.text = Place(label);
    seen.needed = TextHeight(label);
    seen.icon = GetDlgItem(box, tu::kMessageBoxIcon) != nullptr;
    seen.mirrored = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
      if (HWND b = GetDlgItem(box, id)) {
        seen.buttons.push_back(Place(b));
        seen.labels.push_back(Text(b));
      }
    }
  });
  MessageBoxW(nullptr, text.c_str(), u"Caption", flags);
  tu::look_at_message_boxes(nullptr);
  return seen;
}

// A long paragraph and five names a line each, in each language of the user interface.
TEST(MessageBoxWindow, SizesItselfToItsTextInEachLanguage) {
  winplat::FreshRoot root;
  std::u16string names;
  for (const char16_t* n : {u"Office", u"Photos & scans", u"Draft (A4)", u"Booklet", u"Letter two-sided"})
    names += std::u16string(u"\r\n") + n;
  const struct {
    const char* language;
    std::u16string text;
    UINT flags;
    std::vector<std::u16string> buttons;
  } cases[] = {
      {"0x0409",
       u"Your settings file is damaged, and no backup of it could be kept: all 99 backup names beside it in the same "
       u"folder are already in use. It is left as it is: your saved settings can still be used, but no setting can be "
       u"saved until you move some of those backups to another folder." + names,
       MB_YESNOCANCEL | MB_ICONWARNING, {u"Cancel", u"&Yes", u"&No"}},
      {"0x040C",
       u"Votre fichier de paramètres est endommagé et aucune copie de sauvegarde n'a pu en être faite : les 99 noms de "
       u"sauvegarde prévus à côté de lui, dans le même dossier, sont tous déjà utilisés. Il est laissé tel quel : vos "
       u"paramètres enregistrés restent utilisables, mais aucun paramètre ne pourra être enregistré tant que vous "
       u"n'aurez pas déplacé une partie de ces sauvegardes dans un autre dossier." + names,
       MB_OKCANCEL | MB_ICONWARNING, {u"OK", u"Annuler"}},
      {"0x0401",
       u"ملف الإعدادات تالف، وتعذر الاحتفاظ بنسخة احتياطية منه لأن الأسماء التسعة والتسعين المخصصة للنسخ الاحتياطية "
       u"بجواره في المجلد نفسه مستخدمة كلها. تُرك الملف كما هو: لا يزال بإمكانك استخدام إعداداتك المحفوظة، لكن لا "
       u"يمكن حفظ أي إعداد حتى تنقل بعض هذه النسخ الاحتياطية إلى مجلد آخر." + names,
       MB_OK | MB_ICONWARNING | MB_RTLREADING | MB_RIGHT, {u"موافق"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", c.language));
    const Seen seen = Look(c.text, c.flags);
    ASSERT_GT(seen.needed, 0);
    // Every line of the text inside its static, the static inside the box, the box within the
    // work area and no wider than half of it: the text was broken into lines, not left on one.
    EXPECT_GE(seen.text.bottom - seen.text.top, seen.needed);
    EXPECT_TRUE(Inside(seen.text, seen.box));
    EXPECT_TRUE(Inside(seen.box, seen.work));
    EXPECT_LT(seen.box.right - seen.box.left, (seen.work.right - seen.work.left) / 2);
    EXPECT_TRUE(seen.icon);
    EXPECT_EQ(seen.mirrored, (c.flags & MB_RTLREADING) != 0);
    // The buttons in a row beneath the text, inside the box, in the user's language.
    EXPECT_EQ(seen.labels, c.buttons);
    for (const RECT& b : seen.buttons) {
      EXPECT_GE(b.top, seen.text.bottom);
      EXPECT_TRUE(Inside(b, seen.box));
    }
  }
}

// A text taller than the work area: the box takes the work area's height and no more, its text
// cut at the bottom and its buttons inside it; a short text makes a small box.
TEST(MessageBoxWindow, ATextTallerThanTheWorkAreaIsCutAboveTheButtons) {
  winplat::FreshRoot root;
  winplat::set_work_area(RECT{0, 0, 800, 300});
  std::u16string text;
  for (int line = 0; line < 60; ++line) text += u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + line % 26)) + u"\r\n";
  const Seen tall = Look(text, MB_OK);
  EXPECT_TRUE(Inside(tall.box, tall.work));
  EXPECT_EQ(tall.box.bottom - tall.box.top, tall.work.bottom - tall.work.top);
  ASSERT_EQ(tall.buttons.size(), 1u);
  EXPECT_TRUE(Inside(tall.buttons[0], tall.box));
  EXPECT_LT(tall.text.bottom - tall.text.top, tall.needed);
  EXPECT_FALSE(tall.icon);

  const Seen small = Look(u"Done.", MB_OK);
  EXPECT_GE(small.text.bottom - small.text.top, small.needed);
  EXPECT_LT(small.box.bottom - small.box.top, 150);
  winplat::set_work_area(RECT{});
}

}  // namespace
