// The language libraries of every program (the printing preferences and device sheet, the status
// monitor and its pop-up, the scan source) in English, French and Arabic: every text of every dialog
// template fits its control in the dialog's font (a translation widens the control rather than cut
// the words), every entry the preferences pages put into their lists fits the list, and every Latin
// name, measure or number inside an Arabic text reads in its own order.
#include <windows.h>
#include <commctrl.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "preferences_sheet.h"
#include "resource_catalogue.h"
#include "stored_pictures.h"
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

// Every text of a library with where it stands: its strings, and each template's caption and the
// texts of its controls.
std::vector<std::pair<std::string, std::u16string>> AllTexts(HMODULE library) {
  std::vector<std::pair<std::string, std::u16string>> texts;
  for (const auto& [id, text] : Strings(library)) texts.emplace_back("string " + std::to_string(id), text);
  for (int id : DialogIds(library)) {
    catalogue::HiddenDialog open(library, id);
    if (!open.get()) continue;
    texts.emplace_back("dialog " + std::to_string(id), catalogue::TextOf(open.get()));
    for (HWND c = GetWindow(open.get(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      texts.emplace_back("dialog " + std::to_string(id) + " control " + std::to_string(GetDlgCtrlID(c)),
                         catalogue::TextOf(c));
  }
  return texts;
}

// Each template of each language's library made as a hidden dialog, in its library's language,
// and handed to the check with its identifier.
template <typename Check>
void ForEachTemplate(Check check) {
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
      check(open.get(), id);
    }
    FreeLibrary(library);
  }
}

}  // namespace

// Every text a template shows (controls it hides are left out) fits its control.
TEST(TemplatesFit, EveryTextOfEveryTemplateInEveryLanguage) {
  ForEachTemplate([](HWND dialog, int) { catalogue::ExpectTextsFit(dialog, true); });
}

// Lists one above another start at the same place: two visible combo boxes of a template whose
// starting edges (the left one, the right one in a right-to-left template) lie less than 10 dialog
// units apart start together; an indent or a new column steps at least that far.
TEST(TemplatesAlign, ListsOfAColumnStartTogether) {
  ForEachTemplate([](HWND dialog, int id) {
    const bool rtl = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    RECT step{0, 0, 10, 0};
    MapDialogRect(dialog, &step);
    std::vector<std::pair<int, LONG>> starts;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!(catalogue::StyleOf(c) & WS_VISIBLE) || !catalogue::SameClass(catalogue::ClassOf(c).c_str(), u"ComboBox"))
        continue;
      RECT r{};
      GetWindowRect(c, &r);
      starts.emplace_back(GetDlgCtrlID(c), rtl ? r.right : r.left);
    }
    for (size_t i = 0; i < starts.size(); ++i)
      for (size_t j = i + 1; j < starts.size(); ++j) {
        const LONG apart = std::abs(starts[i].second - starts[j].second);
        EXPECT_TRUE(apart == 0 || apart >= step.right)
            << "dialog " << id << ": lists " << starts[i].first << " and " << starts[j].first << " start " << apart
            << " pixels apart";
      }
  });
}

// The entries the printing preferences pages put into their lists when they open (paper sizes,
// sources and media, page orders, poster sizes, densities, fonts, watermark names...) fit their
// lists in each language, measured on the pages as the user opens them: the page order list is
// measured for one, two (portrait and landscape) pages per sheet, since each fills it anew.
struct ListsFit : PreferencesSheetTest {};

TEST_F(ListsFit, EveryEntryOfEveryPageInEveryLanguage) {
  namespace tu = winplat::testuser;
  constexpr int kTab = 0x3020, kPagesPerSheet = 1044, kLandscape = 1240;
  struct Page {
    int tab;
    const char16_t* windowClass;
    int control;  // a control of the page, found once the page is up
  };
  const Page pages[] = {{0, u"Edit", 1019}, {1, u"ComboBox", 1404}, {2, u"ComboBox", kPagesPerSheet},
                        {3, u"ComboBox", 1393}, {4, u"ListBox", 1145}};
  for (const char* language : {"0x0409", "0x040C", "0x0401"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", language));
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", {}));
    for (const Page& page : pages) {
      const auto measure = [page](HWND current) {
        HWND control = tu::find(tu::Query(page.windowClass, {}, page.control, TopOf(current)));
        if (!control) return false;
        catalogue::ExpectListEntriesFit(GetParent(control));
        return true;
      };
      s.pick(kTab, page.tab);
      s.wait_for(tu::Query(page.windowClass, {}, page.control));
      s.then("the lists of page " + std::to_string(page.tab), measure);
      if (page.control == kPagesPerSheet) {
        s.pick(kPagesPerSheet, 1);
        s.then("the page orders of two pages per sheet", measure);
        s.click(kLandscape);
        s.then("the page orders of two landscape pages per sheet", measure);
      }
    }
    s.wait_for(tu::Query(u"#32770", {}));
    s.click(IDCANCEL);
    RunSheet(s, Defaults(), IDCANCEL);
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
    for (const auto& [where, text] : AllTexts(library)) {
      if (!HasArabic(text) || text.find(u'%') != std::u16string::npos) continue;
      EXPECT_EQ(catalogue::Utf8(visual::MisorderedPiece(text)), "") << where << ": " << catalogue::Utf8(text);
    }
    FreeLibrary(library);
  }
}

// The Arabic texts of the three programs name one thing with one term, and with none that reads as
// something else to an Arabic user: each row a word found anywhere in a text, or a text that must
// not stand alone, and what it would be read as.
TEST(ArabicTexts, OneTermForOneThingAndNoneThatMisleads) {
  winplat::FreshRoot root(true);
  const DialogClasses classes;
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0401"));
  const struct {
    const char16_t* text;
    bool whole;  // the whole text; otherwise anywhere in one
    const char* why;
  } terms[] = {
      {u"dpi", false, "the unit of resolution is written نقطة/بوصة, as the scan window writes it"},
      {u"البهتان", false, "reads as slander: fading correction is تصحيح الألوان الباهتة"},
      {u"الكابل", false, "the cable is written الكبل in every program"},
      {u"وحدة التغذية التلقائية", false, "the scanner's feeder is وحدة تغذية المستندات in every text"},
      {u"وحدة التغذية (", false, "the scanner's feeder is وحدة تغذية المستندات in every text"},
      {u"طباعة على الوجهين يدويًا", false, "the scan source scans both sides by hand, it prints nothing"},
      {u"مسح", true, "alone it reads as erase: scanning is مسح ضوئي"},
      {u"رسالة", true, "a letter one writes: the paper size keeps its name, Letter, as the scan source writes it"},
      {u"قانوني", true, "reads as lawful: the paper size keeps its name, Legal"},
      {u"تنفيذي", true, "reads as an executive: the paper size keeps its name, Executive"},
      {u"كشف", true, "reads as a list or a detection: the paper size keeps its name, Statement"},
      {u"الحافة الطويلة", true, "an edge without what is done at it: long-edge binding"},
      {u"الحافة القصيرة", true, "an edge without what is done at it: short-edge binding"},
      {u"خيارات...", true, "options of nothing named: the booklet's options"},
      {u"دقيقة (", false, "reads as a minute, as the sleep times write it: fine quality is عالية الدقة"},
      {u"القصيرة أولاً", true, "the short what first: the short edge first"},
      {u"الطويلة أولاً", true, "the long what first: the long edge first"},
      {u"أي حجم", true, "any size is no name for the custom paper size dialog"},
  };
  for (const Library& lib : kLibraries) {
    if (std::string(lib.uiLanguage) != "0x0401") continue;
    SCOPED_TRACE(lib.name);
    HMODULE library = LoadLibraryW(lib.path);
    ASSERT_NE(library, nullptr);
    for (const auto& [where, text] : AllTexts(library))
      for (const auto& term : terms) {
        const bool found = term.whole ? text == term.text : text.find(term.text) != std::u16string::npos;
        EXPECT_FALSE(found) << where << ": " << catalogue::Utf8(text) << " (" << term.why << ")";
      }
    FreeLibrary(library);
  }
}
