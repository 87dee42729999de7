// Checks of what the installed language libraries (English, French, Arabic) and the picture library
// hold for the printing preferences pages: the pages find every dialog, control, text and picture
// by number only, so a template without a control or a missing string shows up here rather than as
// a silently empty page, in every language.
#pragma once

#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace catalogue {

inline const char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// The staged picture library; load inside a winplat::FreshRoot.
inline HMODULE LoadPictures() {
  return LoadLibraryW((std::u16string(kDriverFolder) + u"rc8800gdiuiResBmp.dll").c_str());
}

// The staged language libraries, each read as a user of its language reads it.
struct Language {
  const char* name;
  const char* uiLanguage;  // the user's UI language identifier
  const char16_t* file;
  char16_t decimal;        // the decimal separator the pages' number fields show
};
inline constexpr Language kLanguages[] = {
    {"English", "0x0409", u"rc8800gdiuienus.dll", u'.'},
    {"French", "0x040C", u"rc8800gdiuifr.dll", u','},
    {"Arabic", "0x0401", u"rc8800gdiuiar.dll", u'.'},  // an Arabic locale writes a decimal point
};
inline void PrintTo(const Language& language, std::ostream* os) { *os << language.name; }
inline std::string LanguageName(const ::testing::TestParamInfo<Language>& info) { return info.param.name; }

// A test run once for each language: a fresh machine whose user has that UI language, with the
// language's library loaded as library_.
class LanguageTest : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", GetParam().uiLanguage));
    library_ = LoadLibraryW((std::u16string(kDriverFolder) + GetParam().file).c_str());
    ASSERT_NE(library_, nullptr);
  }
  void TearDown() override {
    if (library_) FreeLibrary(library_);
  }
  // A number as the language writes it: "96.0" becomes "96,0" where the decimal is a comma.
  std::u16string Number(std::u16string text) const {
    for (char16_t& c : text)
      if (c == u'.') c = GetParam().decimal;
    return text;
  }

  winplat::FreshRoot root_{true};
  HMODULE library_ = nullptr;
};

struct Control {
  int id;
  const char16_t* windowClass;  // as registered: "Button", "Edit", "ComboBox", "msctls_updown32", ...
};

inline bool SameClass(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b)
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  return *a == *b;
}

inline INT_PTR CALLBACK QuietDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Dialog template `dialog` of `library` created hidden, under a hidden owner so that page
// templates, which are child windows, can be created too; destroyed with its owner.
class HiddenDialog {
 public:
  HiddenDialog(HMODULE library, int dialog)
      : owner_(CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr)),
        dlg_(owner_ ? CreateDialogParamW(library, MAKEINTRESOURCEW(dialog), owner_, QuietDialogProc, 0) : nullptr) {}
  ~HiddenDialog() {
    if (dlg_) DestroyWindow(dlg_);
    if (owner_) DestroyWindow(owner_);
  }
  HiddenDialog(const HiddenDialog&) = delete;
  HiddenDialog& operator=(const HiddenDialog&) = delete;

  HWND get() const { return dlg_; }
  HWND item(int id) const { return GetDlgItem(dlg_, id); }

 private:
  HWND owner_ = nullptr;
  HWND dlg_ = nullptr;
};

// String `id` of `library`, empty when there is none.
inline std::u16string Text(HMODULE library, int id) {
  char16_t text[2048] = {};
  const int n = LoadStringW(library, static_cast<UINT>(id), text, 2048);
  return std::u16string(text, text + (n > 0 ? n : 0));
}

// For messages: the texts checked are English.
inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// For messages in any language.
inline std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    else if (c < 0x10000)
      out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (c & 0x3F));
    else
      out += static_cast<char>(0xF0 | (c >> 18)), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
          out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

inline std::u16string ClassOf(HWND h) {
  char16_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  return cls;
}

inline std::u16string TextOf(HWND h) {
  char16_t text[1024] = {};
  GetWindowTextW(h, text, 1024);
  return text;
}

inline bool IsGroupBox(HWND h) {
  return SameClass(ClassOf(h).c_str(), u"Button") && (StyleOf(h) & BS_TYPEMASK) == BS_GROUPBOX;
}

inline bool IsFrame(HWND h) {
  return SameClass(ClassOf(h).c_str(), u"Static") && (StyleOf(h) & SS_TYPEMASK) == SS_ETCHEDFRAME;
}

// A text static (left, centred or right) shows its text; so do buttons of every kind but owner-drawn.
inline bool ShowsText(HWND h) {
  if (SameClass(ClassOf(h).c_str(), u"Static")) return (StyleOf(h) & SS_TYPEMASK) <= SS_RIGHT;
  return SameClass(ClassOf(h).c_str(), u"Button") && (StyleOf(h) & BS_TYPEMASK) != BS_OWNERDRAW;
}

inline RECT RectInDialog(HWND dlg, HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Expects each control of template `dialog` with its window class.
inline void ExpectTemplate(HMODULE library, int dialog, std::initializer_list<Control> controls) {
  SCOPED_TRACE("dialog " + std::to_string(dialog));
  HiddenDialog open(library, dialog);
  ASSERT_NE(open.get(), nullptr) << "the template is missing or names a window class nobody registered";
  for (const Control& c : controls) {
    HWND item = open.item(c.id);
    if (!item) {
      ADD_FAILURE() << "control " << c.id << " is missing";
      continue;
    }
    const std::u16string cls = ClassOf(item);
    EXPECT_TRUE(SameClass(cls.c_str(), c.windowClass)) << "control " << c.id << " is a " << Narrow(cls);
  }
}

// The roles a page's code relies on beyond the window class: the style bits under the mask.
struct Role {
  int id;
  DWORD mask;
  DWORD value;
  const char* why = "";
};

inline constexpr DWORD kRadio = BS_TYPEMASK | WS_GROUP;  // a radio button's kind and whether it starts a group
inline constexpr DWORD kComboKind = 0x3;                  // CBS_SIMPLE, CBS_DROPDOWN or CBS_DROPDOWNLIST
inline constexpr DWORD kIcon = SS_TYPEMASK | SS_NOTIFY;
inline constexpr DWORD kIconRole = SS_ICON | SS_NOTIFY;  // the tool tip needs the icon to answer the mouse

inline void ExpectRoles(HMODULE library, int dialog, std::initializer_list<Role> roles) {
  SCOPED_TRACE("dialog " + std::to_string(dialog));
  HiddenDialog open(library, dialog);
  ASSERT_NE(open.get(), nullptr);
  for (const Role& role : roles) {
    HWND item = open.item(role.id);
    if (!item) {
      ADD_FAILURE() << "control " << role.id << " is missing";
      continue;
    }
    EXPECT_EQ(StyleOf(item) & role.mask, role.value) << "control " << role.id << (*role.why ? ": " : "") << role.why;
  }
}

// The title string (0: none) and each {control, string} of a page's text table: the strings are
// there and the template shows the same words, so the English page reads the same before and
// after its texts are set.
inline void ExpectTexts(HMODULE library, int dialog, int title, const std::vector<std::pair<int, int>>& table) {
  SCOPED_TRACE("dialog " + std::to_string(dialog));
  HiddenDialog open(library, dialog);
  ASSERT_NE(open.get(), nullptr);
  if (title) {
    EXPECT_FALSE(Text(library, title).empty()) << "string " << title;
    EXPECT_EQ(TextOf(open.get()), Text(library, title)) << "title " << title;
  }
  for (const auto& [control, string] : table) {
    const std::u16string want = Text(library, string);
    EXPECT_FALSE(want.empty()) << "string " << string;
    HWND item = open.item(control);
    if (!item) {
      ADD_FAILURE() << "control " << control << " is missing";
      continue;
    }
    EXPECT_EQ(TextOf(item), want) << "control " << control << " (" << Narrow(TextOf(item)) << "), string " << string
                                  << " (" << Narrow(want) << ")";
  }
}

// The text of every control of a dialog that shows one (statics, push buttons, check boxes, radio
// buttons, group boxes; only the visible ones with shownOnly) fits the control in the dialog's font,
// measured as the controls draw it: a static or a multi-line button wraps at words and must fit its
// lines, other buttons show one line; a check box or radio button loses its box, a push button and a
// group box their edges.
inline void ExpectTextsFit(HWND dlg, bool shownOnly) {
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (shownOnly && !(StyleOf(c) & WS_VISIBLE)) continue;
    const std::u16string text = TextOf(c);
    if (text.empty() || !ShowsText(c)) continue;
    const int id = GetDlgCtrlID(c);
    const RECT r = RectInDialog(dlg, c);
    const bool isStatic = SameClass(ClassOf(c).c_str(), u"Static");
    const DWORD style = StyleOf(c);
    const DWORD kind = style & BS_TYPEMASK;
    int room = r.right - r.left;
    bool wraps = isStatic ? (style & SS_TYPEMASK) <= SS_RIGHT : (style & BS_MULTILINE) != 0;
    if (!isStatic) {
      if (kind == BS_GROUPBOX) room -= 16, wraps = false;
      else if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE)) room -= 8;
      else room -= 18;
    }
    const UINT prefix = isStatic && (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    RECT need{0, 0, room, 0};
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | prefix | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    EXPECT_LE(need.right, room) << "the text of " << id << " (" << Utf8(text) << ") is " << need.right << " pixels wide, "
                                << room << " fit";
    if (wraps && kind != BS_GROUPBOX) {
      EXPECT_LE(need.bottom, r.bottom - r.top) << "the text of " << id << " (" << Utf8(text) << ") needs "
                                               << need.bottom << " pixels of height, " << r.bottom - r.top << " fit";
    }
  }
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
}

// Every entry of every visible list of a dialog (combo boxes and list boxes, as the dialog's code
// filled them) fits the list in the list's own font: a combo box shows its choice in the field
// left of its arrow, inset 2 pixels, and the text keeps 2 pixels clear of the arrow (an entry that
// runs under it reads as cut); a list box draws its rows 2 pixels in from the left, left of its
// scroll bar. Owner-drawn lists draw their own rows and are left out.
inline void ExpectListEntriesFit(HWND dlg) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!(StyleOf(c) & WS_VISIBLE)) continue;
    const bool combo = SameClass(ClassOf(c).c_str(), u"ComboBox");
    if (!combo && !SameClass(ClassOf(c).c_str(), u"ListBox")) continue;
    if (StyleOf(c) & (combo ? (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE) : (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)))
      continue;
    int room = 0;
    if (combo) {
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      if (!GetComboBoxInfo(c, &info)) {
        ADD_FAILURE() << "combo box " << GetDlgCtrlID(c) << " gives no field";
        continue;
      }
      room = info.rcItem.right - info.rcItem.left - 4;
    } else {
      RECT client{};
      GetClientRect(c, &client);
      room = client.right - client.left - 4;
    }
    const UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT, length = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
               get = combo ? CB_GETLBTEXT : LB_GETTEXT;
    HDC dc = GetDC(c);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
    const LRESULT n = SendMessageW(c, count, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      std::u16string text(static_cast<size_t>(std::max<LRESULT>(SendMessageW(c, length, static_cast<WPARAM>(i), 0), 0)), u'\0');
      SendMessageW(c, get, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
      RECT need{0, 0, 0, 0};
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      EXPECT_LE(need.right, room) << "entry " << i << " (" << Utf8(text) << ") of list " << GetDlgCtrlID(c) << " is "
                                  << need.right << " pixels wide, " << room << " fit";
    }
    SelectObject(dc, old);
    ReleaseDC(c, dc);
  }
}

// Every visible control lies inside the dialog, every visible text fits its control in the
// dialog's font, and no two visible controls overlap, except that group boxes and frames hold the
// controls inside them. Hidden controls may lie anywhere. At least `leastShown` controls show.
inline void ExpectTidy(HMODULE library, int dialog, size_t leastShown = 1) {
  SCOPED_TRACE("dialog " + std::to_string(dialog));
  HiddenDialog open(library, dialog);
  HWND dlg = open.get();
  ASSERT_NE(dlg, nullptr);
  RECT client{};
  GetClientRect(dlg, &client);
  std::vector<HWND> shown;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (StyleOf(c) & WS_VISIBLE) shown.push_back(c);
  EXPECT_GE(shown.size(), leastShown);

  for (HWND c : shown) {
    const RECT r = RectInDialog(dlg, c);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << "control " << GetDlgCtrlID(c) << " leaves the dialog";
  }
  ExpectTextsFit(dlg, true);

  for (size_t i = 0; i < shown.size(); ++i) {
    if (IsGroupBox(shown[i]) || IsFrame(shown[i])) continue;
    const RECT a = RectInDialog(dlg, shown[i]);
    for (size_t j = i + 1; j < shown.size(); ++j) {
      if (IsGroupBox(shown[j]) || IsFrame(shown[j])) continue;
      const RECT b = RectInDialog(dlg, shown[j]);
      RECT both{};
      EXPECT_FALSE(IntersectRect(&both, &a, &b))
          << "controls " << GetDlgCtrlID(shown[i]) << " and " << GetDlgCtrlID(shown[j]) << " overlap";
    }
  }
}

// Expects every string id to hold a non-empty text.
inline void ExpectStrings(HMODULE library, std::initializer_list<int> ids) {
  for (int id : ids) EXPECT_FALSE(Text(library, id).empty()) << "string " << id;
}

// Expects a bitmap of the given size (0 for "any").
inline void ExpectBitmap(HMODULE library, int id, int width = 0, int height = 0) {
  HBITMAP bmp = static_cast<HBITMAP>(LoadImageW(library, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
  if (!bmp) {
    ADD_FAILURE() << "bitmap " << id << " is missing";
    return;
  }
  BITMAP info{};
  GetObjectW(bmp, sizeof info, &info);
  if (width) {
    EXPECT_EQ(info.bmWidth, width) << "bitmap " << id;
  }
  if (height) {
    EXPECT_EQ(info.bmHeight, height) << "bitmap " << id;
  }
  DeleteObject(bmp);
}

inline void ExpectIcon(HMODULE library, int id) {
  EXPECT_NE(FindResourceW(library, MAKEINTRESOURCEW(id), RT_GROUP_ICON), nullptr) << "icon " << id;
}

inline void ExpectCursor(HMODULE library, int id) {
  EXPECT_NE(FindResourceW(library, MAKEINTRESOURCEW(id), RT_GROUP_CURSOR), nullptr) << "cursor " << id;
}

}  // namespace catalogue
