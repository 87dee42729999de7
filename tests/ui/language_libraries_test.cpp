// The language libraries of every program (the printing preferences and device sheet, the status
// monitor and its pop-up, the scan source) in English, French and Arabic: every text of every dialog
// template fits its control in the dialog's font (a translation widens the control rather than cut
// the words), and every Latin name, measure or number inside an Arabic text reads in its own order.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_catalogue.h"
#include "visual_order.h"

namespace {

struct Library {
  const char* name;
  const char16_t* path;
  const char* uiLanguage;
};

const Library kLibraries[] = {
    {"printing preferences, English", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rc8800gdiuienus.dll", "0x0409"},
    {"printing preferences, French", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rc8800gdiuifr.dll", "0x040C"},
    {"printing preferences, Arabic", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rc8800gdiuiar.dll", "0x0401"},
    {"status monitor, English", u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdismenus.dll", "0x0409"},
    {"status monitor, French", u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdismfr.dll", "0x040C"},
    {"status monitor, Arabic", u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdismar.dll", "0x0401"},
    {"scan source, English", u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcenus.dll", "0x0409"},
    {"scan source, French", u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcfr.dll", "0x040C"},
    {"scan source, Arabic", u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcar.dll", "0x0401"},
};

// The window classes the programs register for their own dialogs, here plain dialogs.
const char16_t* const kDialogClasses[] = {u"RC8800StatusMonitor", u"ShowDlg", u"Q7700UIFLAG"};

// The common controls and the programs' own dialog classes, registered while it lives.
struct DialogClasses {
  DialogClasses() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    for (const char16_t* name : kDialogClasses) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = DefDlgProcW;
      wc.cbWndExtra = DLGWINDOWEXTRA;
      wc.lpszClassName = name;
      RegisterClassExW(&wc);
    }
  }
  ~DialogClasses() {
    for (const char16_t* name : kDialogClasses) UnregisterClassW(name, nullptr);
  }
};

// The identifiers of a library's resources of one type.
std::vector<int> Ids(HMODULE library, LPCWSTR type) {
  std::vector<int> ids;
  EnumResourceNamesW(
      library, type,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p) -> BOOL {
        if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<int>*>(p)->push_back(LOWORD(name));
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&ids));
  return ids;
}

std::vector<int> DialogIds(HMODULE library) { return Ids(library, RT_DIALOG); }

// The strings of a library: every block of its string table.
std::vector<std::pair<UINT, std::u16string>> Strings(HMODULE library) {
  const std::vector<int> blocks = Ids(library, RT_STRING);
  std::vector<std::pair<UINT, std::u16string>> out;
  for (int block : blocks)
    for (UINT id = static_cast<UINT>(block - 1) * 16; id < static_cast<UINT>(block) * 16; ++id) {
      const std::u16string text = catalogue::Text(library, static_cast<int>(id));
      if (!text.empty()) out.emplace_back(id, text);
    }
  return out;
}

bool HasArabic(const std::u16string& s) {
  for (char16_t c : s)
    if (c >= 0x0600 && c <= 0x06FF) return true;
  return false;
}

}  // namespace

// Every text a template shows (controls it hides are left out) fits its control.
TEST(TemplatesFit, EveryTextOfEveryTemplateInEveryLanguage) {
  winplat::FreshRoot root(true);
  const DialogClasses classes;
  for (const Library& lib : kLibraries) {
    SCOPED_TRACE(lib.name);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", lib.uiLanguage));
    HMODULE library = LoadLibraryW(lib.path);
    ASSERT_NE(library, nullptr);
    const std::vector<int> ids = DialogIds(library);
    EXPECT_FALSE(ids.empty());
    for (int id : ids) {
      SCOPED_TRACE("dialog " + std::to_string(id));
      catalogue::HiddenDialog open(library, id);
      if (!open.get()) {
        ADD_FAILURE() << "the template cannot be made";
        continue;
      }
      catalogue::ExpectTextsFit(open.get(), true);
    }
    FreeLibrary(library);
  }
}

// Read right to left, each Latin name, measure or number inside an Arabic string or template text
// stands in its own order ("1200 x 600 dpi", "2 x 2", not "dpi 600 x 1200"). Texts with a format's
// fields are filled by the program first and left out here.
TEST(ArabicTexts, LatinAndDigitsReadInTheirOrder) {
  winplat::FreshRoot root(true);
  const DialogClasses classes;
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0401"));
  for (const Library& lib : kLibraries) {
    if (std::string(lib.uiLanguage) != "0x0401") continue;
    SCOPED_TRACE(lib.name);
    HMODULE library = LoadLibraryW(lib.path);
    ASSERT_NE(library, nullptr);
    std::vector<std::pair<std::string, std::u16string>> texts;
    for (const auto& [id, text] : Strings(library)) texts.emplace_back("string " + std::to_string(id), text);
    for (int id : DialogIds(library)) {
      catalogue::HiddenDialog open(library, id);
      if (!open.get()) continue;
      for (HWND c = GetWindow(open.get(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        texts.emplace_back("dialog " + std::to_string(id) + " control " + std::to_string(GetDlgCtrlID(c)),
                           catalogue::TextOf(c));
    }
    for (const auto& [where, text] : texts) {
      if (!HasArabic(text) || text.find(u'%') != std::u16string::npos) continue;
      EXPECT_EQ(catalogue::Utf8(visual::MisorderedPiece(text)), "") << where << ": " << catalogue::Utf8(text);
    }
    FreeLibrary(library);
  }
}
