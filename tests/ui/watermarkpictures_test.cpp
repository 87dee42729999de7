// Pictures of the Watermark page and its editors in English, French and Arabic (mirrored),
// compared with the stored ones.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stored_pictures.h"
#include "watermark_sheet.h"

using namespace wmsheet;

// For each language, opens the sheet with one stored user watermark, walks through the page and
// its editors taking a picture of each, and then opens it again in landscape for one more.
// Pictures are named by language and view, and are compared only after both runs have ended. Both
// runs close with Cancel, and so does each editor, so the store stays the same from one picture to
// the next.
TEST_F(WatermarkSheet, PicturesInEachLanguage) {
  struct Language {
    const char* id;
    const char* name;
    const char16_t *sheet, *newText, *editText, *viewText, *newBitmap;
  };
  const Language languages[] = {
      {"0x0409", "en", kSheetTitle, u"New Text Watermark", u"Edit Text Watermark", u"View Text Watermark",
       u"New Bitmap Watermark"},
      {"0x040C", "fr", u"Propri\u00E9t\u00E9s de Tavrel RC8800 Series", u"Nouveau filigrane texte",
       u"Modifier le filigrane texte", u"Afficher le filigrane texte", u"Nouveau filigrane image"},
      {"0x0401", "ar", u"\u062E\u0635\u0627\u0626\u0635 Tavrel RC8800 Series",
       u"\u0639\u0644\u0627\u0645\u0629 \u0645\u0627\u0626\u064A\u0629 \u0646\u0635\u064A\u0629 \u062C\u062F\u064A\u062F\u0629",
       u"\u062A\u062D\u0631\u064A\u0631 \u0627\u0644\u0639\u0644\u0627\u0645\u0629 \u0627\u0644\u0645\u0627\u0626\u064A\u0629 \u0627\u0644\u0646\u0635\u064A\u0629",
       u"\u0639\u0631\u0636 \u0627\u0644\u0639\u0644\u0627\u0645\u0629 \u0627\u0644\u0645\u0627\u0626\u064A\u0629 \u0627\u0644\u0646\u0635\u064A\u0629",
       u"\u0639\u0644\u0627\u0645\u0629 \u0645\u0627\u0626\u064A\u0629 \u0628\u0635\u0648\u0631\u0629 \u062C\u062F\u064A\u062F\u0629"},
  };
  for (const Language& language : languages) {
    SCOPED_TRACE(language.name);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", language.id));
    const std::string prefix = std::string("watermark_") + language.name + "_";
    // The fixture's title has to follow the language before the sheet is opened, as the caption
    // changes with it.
    title = language.sheet;
    Seed();
    std::vector<BYTE> in = StartCase(Defaults(), [](XPSDEVMODE& d) {
      WatermarkData wm = UserWatermark(4, u"Memo");
      wm.PageWMAngle = 30;
      Store(wm);
      d.oem.Watermark = wm;
    });
    const std::u16string sheet = language.sheet;
    // Waits for the editor's caption after the click, so that the picture is not taken of the page
    // still in front.
    const auto editor = [](tu::Script& s, int button, const char16_t* caption) {
      s.click(button);
      s.wait_for(tu::Query(u"#32770", caption));
    };
    Run(in, [&](tu::Script& s) {
      Shoot(s, prefix + "page");
      // The record already names the stored Memo, so Edit opens it without a row being picked
      // first.
      editor(s, kEdit, language.editText);
      Shoot(s, prefix + "text_edit");
      s.click(IDCANCEL);
      // The sheet must be back in front before the next button is clicked.
      s.wait_for(tu::Query(u"#32770", sheet));
      editor(s, kNewText, language.newText);
      Shoot(s, prefix + "text_new");
      s.click(IDCANCEL);
      s.wait_for(tu::Query(u"#32770", sheet));
      // Row 1 is a built-in watermark, so the same button now opens the editor under its View
      // caption.
      s.pick(kList, 1);
      editor(s, kEdit, language.viewText);
      Shoot(s, prefix + "text_view");
      s.click(IDCANCEL);
      s.wait_for(tu::Query(u"#32770", sheet));
      editor(s, kNewBitmap, language.newBitmap);
      Shoot(s, prefix + "bitmap_new");
      s.click(IDCANCEL);
      s.wait_for(tu::Query(u"#32770", sheet));
    }, IDCANCEL);
    Record(in)->dm.dmOrientation = DMORIENT_LANDSCAPE;
    Run(in, [&](tu::Script& s) { Shoot(s, prefix + "page_landscape"); }, IDCANCEL);
    for (const char* shot : {"page", "page_landscape", "text_new", "text_edit", "text_view", "bitmap_new"})
      ExpectPicture(prefix + shot);
  }
}
