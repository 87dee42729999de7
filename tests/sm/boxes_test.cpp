// The status monitor's about and device-information boxes: their texts, dragged by their body,
// closed by each button and by Enter and Escape; the language libraries carry what they need.
#include <afxwin.h>
#include <winplat/clock.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status_library.h"
#include "statusdialogs.h"

namespace tu = winplat::testuser;

namespace {

class StatusBoxes : public StatusLibraryTest {
 protected:
  std::u16string Text(UINT id) {
    WCHAR t[512];
    const int n = LoadStringW(lib_, id, t, ARRAYSIZE(t));
    return std::u16string(t, n > 0 ? static_cast<size_t>(n) : 0);
  }
};

// Presses on a point of the box's body that is no control and drags it; the box must follow.
tu::Script& DragByBody(tu::Script& s, POINT body) {
  return s.then("dragged by its body", [body](HWND box) {
    RECT before;
    GetWindowRect(box, &before);
    POINT from = body;
    ClientToScreen(box, &from);
    if (ChildWindowFromPointEx(box, body, CWP_SKIPINVISIBLE) != box) return false;  // a control lies there
    const POINT mid{from.x + 20, from.y + 10}, to{from.x + 40, from.y + 30};
    if (!tu::mouse_move(from) || !tu::mouse_press(from) || !tu::mouse_move(mid) || !tu::mouse_move(to) ||
        !tu::mouse_release(to))
      return false;
    RECT after;
    GetWindowRect(box, &after);
    return after.left == before.left + 40 && after.top == before.top + 30 &&
           after.right - after.left == before.right - before.left;
  });
}

// Each way out: both picture buttons, Enter and Escape.
struct Way {
  int button;  // 0: a key
  UINT key;
  INT_PTR result;
};

TEST_F(StatusBoxes, AboutBoxShowsItsTextsAndTheVersionAndClosesEveryWay) {
  // Whatever string 1007 says, the version shown is the programme's.
  ASSERT_NE(Text(1007), u"7.1.3.1");
  const Way ways[] = {{1004, 0, IDOK}, {1128, 0, IDOK}, {0, VK_RETURN, IDOK}, {0, VK_ESCAPE, IDCANCEL}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.button ? "button " + std::to_string(way.button) : "key " + std::to_string(way.key));
    CAboutDlg about;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", Text(1003)))
        .expect_text(1006, Text(1006))
        .expect_text(1007, u"7.1.3.1")
        .expect_text(1008, Text(1008));
    DragByBody(s, POINT{8, 8});
    s.then("the buttons take their bitmaps' sizes", [](HWND box) {
      RECT ok, close;
      GetWindowRect(GetDlgItem(box, 1004), &ok);
      GetWindowRect(GetDlgItem(box, 1128), &close);
      return ok.right - ok.left == 75 && ok.bottom - ok.top == 23 && close.right - close.left == 21;
    });
    if (way.button)
      s.click(way.button);
    else
      s.press_key(way.key);
    tu::ScriptRun run(s);
    EXPECT_EQ(about.DoModal(), way.result);
    EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
  }
}

TEST_F(StatusBoxes, DeviceInformationBoxShowsThePreparedTextAndClosesEveryWay) {
  WCHAR info[256] = u"Firmware version 1.2.3.4";
  const Way ways[] = {{1130, 0, IDOK}, {1131, 0, IDOK}, {0, VK_RETURN, IDOK}, {0, VK_ESCAPE, IDCANCEL}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.button ? "button " + std::to_string(way.button) : "key " + std::to_string(way.key));
    CMsgDlg box(info);
    tu::Script s;
    s.wait_for(tu::Query(u"#32770")).expect_text(1133, Text(1114)).expect_text(1129, info);
    DragByBody(s, POINT{6, 90});
    if (way.button)
      s.click(way.button);
    else
      s.press_key(way.key);
    tu::ScriptRun run(s);
    EXPECT_EQ(box.DoModal(), way.result);
    EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
  }
}

// The monitor's window uses the same hit test: its client area is caption, its frame is not.
TEST_F(StatusBoxes, BodyHitTestIsCaptionOnlyInTheClientArea) {
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE | WS_BORDER, 200, 200, 100, 80, nullptr, nullptr));
  CRect client;
  wnd.GetClientRect(&client);
  wnd.ClientToScreen(&client);
  EXPECT_EQ(CStatusSkinDlg::HitTestBody(&wnd, client.TopLeft(), HTBORDER), HTCAPTION);
  EXPECT_EQ(CStatusSkinDlg::HitTestBody(&wnd, CPoint(client.right - 1, client.bottom - 1), HTBORDER), HTCAPTION);
  EXPECT_EQ(CStatusSkinDlg::HitTestBody(&wnd, CPoint(client.left - 1, client.top), HTBORDER), HTBORDER);
  EXPECT_EQ(CStatusSkinDlg::HitTestBody(&wnd, CPoint(client.right, client.top), HTBORDER), HTBORDER);
  wnd.DestroyWindow();
}

// The window class and menu a dialog template names (DLGTEMPLATEEX): "" for none, "#n" for an
// ordinal, else the name.
struct TemplateNames {
  std::u16string menu, cls;
};
TemplateNames NamesOf(HMODULE lib, UINT id) {
  HRSRC res = FindResourceW(lib, MAKEINTRESOURCEW(id), RT_DIALOG);
  if (!res) return {u"<no template>", u""};
  const auto* p = static_cast<const WORD*>(LockResource(LoadResource(lib, res)));
  const DWORD size = SizeofResource(lib, res);
  if (!p || size < 30 || p[0] != 1 || p[1] != 0xFFFF) return {u"<not extended>", u""};
  const WORD* end = p + size / 2;
  const WORD* at = p + 13;  // after version, signature, help id, styles, count and the rectangle
  auto next = [&]() -> std::u16string {
    if (at >= end) return u"<cut>";
    if (*at == 0) return ++at, u"";
    if (*at == 0xFFFF) {
      at += 2;
      return u"#" + winplat::to_utf16(std::to_string(at[-1]));
    }
    std::u16string name;
    while (at < end && *at) name += static_cast<char16_t>(*at++);
    ++at;
    return name;
  };
  TemplateNames names;
  names.menu = next();
  names.cls = next();
  return names;
}

// Every language library carries what the monitor's window and its boxes load: their templates
// (the window's naming the window class others find it by, and no menu), icon, bitmaps and texts.
// The picture buttons of the pop-up and the boxes: four like rounded corners (transparent beyond
// the arc, no stray pixels within), and labels drawn a pixel a stroke, as the dialog font draws
// its capitals, not letters of doubled pixels.
TEST(StatusLanguageLibraries, PictureButtonsHaveRoundCornersAndFineLabels) {
  winplat::FreshRoot root(true);
  HMODULE lib = LoadLibraryW(StatusLibraryPath(u"enus").c_str());
  ASSERT_NE(lib, nullptr);
  for (UINT id : {132u, 133u, 134u, 135u, 136u, 137u, 140u, 141u, 142u, 144u, 145u, 146u, 147u, 152u, 157u, 158u}) {
    SCOPED_TRACE(id);
    HBITMAP b = LoadBitmapW(lib, MAKEINTRESOURCEW(id));
    ASSERT_NE(b, nullptr);
    const bitmappng::Pixels p = bitmappng::ReadBitmap(b);
    DeleteObject(b);
    ASSERT_GE(p.width, 12);
    ASSERT_GE(p.height, 12);
    const int w = p.width, h = p.height;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(p.at(w - 1 - x, y), p.at(x, y)) << x << "," << y;
        EXPECT_EQ(p.at(x, h - 1 - y), p.at(x, y)) << x << "," << y;
      }
    // The label's ink: neither the face (the middle of the top) nor the edge nor transparent.
    const uint32_t face = p.at(w / 2, 2), edge = p.at(w / 2, 0), clear = p.at(0, 0);
    // Each corner is an arc of radius 3 about the pixel 3 in from both sides: the pixels within
    // half a pixel of it are the edge, those beyond it transparent (the top-left pixel's colour,
    // which the button draws through), those inside the face.
    EXPECT_NE(clear, edge) << "the corner is not cut";
    for (const auto& [right, bottom] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}})
      for (int dy = 0; dy <= 3; ++dy)
        for (int dx = 0; dx <= 3; ++dx) {
          const int d2 = (3 - dx) * (3 - dx) + (3 - dy) * (3 - dy);
          const uint32_t want = d2 > 12 ? clear : d2 >= 7 ? edge : face;
          const int x = right ? w - 1 - dx : dx, y = bottom ? h - 1 - dy : dy;
          EXPECT_EQ(p.at(x, y), want) << x << "," << y;
        }
    auto ink = [&](int x, int y) {
      const uint32_t c = p.at(x, y);
      return c != face && c != edge && c != clear;
    };
    int blocks = 0;
    for (int y = 3; y + 1 < h - 3; ++y)
      for (int x = 3; x + 1 < w - 3; ++x) blocks += ink(x, y) && ink(x + 1, y) && ink(x, y + 1) && ink(x + 1, y + 1);
    EXPECT_EQ(blocks, 0);
  }
  FreeLibrary(lib);
}

// A translation's picture buttons that show a word hold the language's word, not the English
// picture: the same button (size, face, edge and transparent corners, in each state) with other
// ink. French writes "OK" as English does; every other word differs. Arabic shares no word with
// English, so most of its ink lies where the English word has none.
TEST(StatusLanguageLibraries, TranslatedButtonsShowTheirOwnWords) {
  winplat::FreshRoot root(true);
  struct Pictures {
    const char16_t* language;
    const char* uiLanguage;
    std::vector<UINT> own;  // the pictures that must hold the language's word
  };
  const Pictures translations[] = {
      {u"fr", "0x040C", {132, 133, 134, 152, 153, 154}},
      {u"ar", "0x0401", {132, 133, 134, 135, 136, 137, 140, 141, 142, 152, 153, 154}},
  };
  auto read = [](HMODULE lib, UINT id) {
    HBITMAP b = LoadBitmapW(lib, MAKEINTRESOURCEW(id));
    bitmappng::Pixels p;
    if (b) p = bitmappng::ReadBitmap(b);
    DeleteObject(b);
    return p;
  };
  HMODULE english = LoadLibraryW(StatusLibraryPath(u"enus").c_str());
  ASSERT_NE(english, nullptr);
  for (const Pictures& t : translations) {
    SCOPED_TRACE(winplat::to_utf8(t.language));
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", t.uiLanguage));
    HMODULE lib = LoadLibraryW(StatusLibraryPath(t.language).c_str());
    ASSERT_NE(lib, nullptr);
    for (UINT id : t.own) {
      SCOPED_TRACE(id);
      const bitmappng::Pixels en = read(english, id), own = read(lib, id);
      ASSERT_GT(en.width, 0);
      ASSERT_EQ(own.width, en.width);
      ASSERT_EQ(own.height, en.height);
      const int w = en.width, h = en.height;
      const uint32_t face = en.at(w / 2, 2), edge = en.at(w / 2, 0), clear = en.at(0, 0);
      EXPECT_EQ(own.at(w / 2, 2), face);
      auto inkOf = [&](const bitmappng::Pixels& p, int x, int y) {
        const uint32_t c = p.at(x, y);
        return c != face && c != edge && c != clear;
      };
      int ownInk = 0, sharedInk = 0, frameChanged = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool a = inkOf(en, x, y), b = inkOf(own, x, y);
          ownInk += b;
          sharedInk += a && b;
          if (!a && !b) frameChanged += en.at(x, y) != own.at(x, y);
          if (b) {
            EXPECT_TRUE(x > 1 && y > 1 && x < w - 2 && y < h - 2) << "ink on the edge at " << x << "," << y;
          }
        }
      EXPECT_EQ(frameChanged, 0) << "the face, edge and corners are the English button's";
      EXPECT_GT(ownInk, 20) << "a word is drawn";
      EXPECT_TRUE(own.px != en.px) << "the English picture";
      if (std::u16string(t.language) == u"ar") {
        EXPECT_LT(sharedInk * 2, ownInk) << "the English word's ink";
      }
    }
    FreeLibrary(lib);
  }
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  FreeLibrary(english);
}

TEST(StatusLanguageLibraries, CarryTheWindowsAndBoxesTemplatesPicturesAndTexts) {
  winplat::FreshRoot root(true);
  const char16_t* languages[] = {u"ar", u"bg", u"cs", u"da", u"de", u"el", u"enus", u"esmx", u"fr",
                                 u"he", u"hu", u"it", u"ko", u"kz", u"no", u"pl", u"pt", u"ro",
                                 u"ru", u"sk", u"sv", u"th", u"tr", u"uk", u"vi", u"zhcn", u"zhtw"};
  for (const char16_t* language : languages) {
    SCOPED_TRACE(winplat::to_utf8(language));
    HMODULE lib = LoadLibraryW(StatusLibraryPath(language).c_str());
    ASSERT_NE(lib, nullptr);
    for (UINT id : {102u, 104u, 159u}) EXPECT_NE(FindResourceW(lib, MAKEINTRESOURCEW(id), RT_DIALOG), nullptr) << id;
    const TemplateNames window = NamesOf(lib, 102);
    EXPECT_EQ(window.menu, u"");
    // Window class names compare without regard to case (the resource compiler writes capitals).
    EXPECT_TRUE(winplat::equal_nocase(window.cls, u"RC8800StatusMonitor")) << winplat::to_utf8(window.cls);
    EXPECT_NE(LoadIconW(lib, MAKEINTRESOURCEW(128)), nullptr);
    for (UINT id : {131u, 132u, 133u, 134u, 139u, 140u, 141u, 142u, 144u, 145u, 152u, 153u, 154u, 157u, 158u}) {
      HBITMAP b = LoadBitmapW(lib, MAKEINTRESOURCEW(id));
      EXPECT_NE(b, nullptr) << id;
      DeleteObject(b);
    }
    WCHAR t[256];
    for (UINT id : {1003u, 1006u, 1008u, 1011u, 1014u, 1041u, 1114u, 1115u, 1116u, 1118u, 1126u})
      EXPECT_GT(LoadStringW(lib, id, t, ARRAYSIZE(t)), 0) << id;
    FreeLibrary(lib);
  }

  // The translations show the window's, the boxes' and the printer's status texts in their own
  // language (the user's); only the support link is taken from English.
  HMODULE english = LoadLibraryW(StatusLibraryPath(u"enus").c_str());
  ASSERT_NE(english, nullptr);
  auto text = [](HMODULE lib, UINT id) {
    WCHAR t[256];
    const int n = LoadStringW(lib, id, t, ARRAYSIZE(t));
    return std::u16string(t, n > 0 ? static_cast<size_t>(n) : 0);
  };
  for (const auto& [language, id] : {std::pair{u"fr", "0x040C"}, std::pair{u"ar", "0x0401"}}) {
    SCOPED_TRACE(winplat::to_utf8(language));
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", id));
    HMODULE lib = LoadLibraryW(StatusLibraryPath(language).c_str());
    ASSERT_NE(lib, nullptr);
    for (UINT s : {1003u, 1006u, 1008u, 1014u, 1025u, 1041u, 1114u, 1115u, 1116u, 1126u, 1301u, 3011u, 3114u,
                   7008u, 20020u})
      EXPECT_NE(text(lib, s), text(english, s)) << s;
    EXPECT_EQ(text(lib, 1011), text(english, 1011));
    FreeLibrary(lib);
  }
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  FreeLibrary(english);
}

}  // namespace
