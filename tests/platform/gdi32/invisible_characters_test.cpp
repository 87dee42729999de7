// Invisible format characters (zero-width space and joiners, directional marks, embeddings,
// overrides and isolates, invisible operators, the byte order mark) are drawn as nothing and take
// no room, whatever faces the machine has for them, and the text around them keeps the faces it
// has without them. The machine here has a fallback face of the test's own making with wide
// glyphs for these characters and for the space and the full stop (testfont::FormatMarksFace).
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_util.h"
#include "child_process.h"
#include "test_font.h"

namespace {

using bmtest::Dib;

constexpr LONG kEm = 20;

// The character that closes an invisible format character that opens an embedding, an override
// or an isolate (0 for the others).
char16_t Closer(char16_t c) {
  if (c == u'\u202A' || c == u'\u202B' || c == u'\u202D' || c == u'\u202E') return u'\u202C';
  if (c >= u'\u2066' && c <= u'\u2068') return u'\u2069';
  return 0;
}

// Whether it opens an embedding, an override or an isolate that reads left to right.
bool OpensLeftToRight(char16_t c) { return c == u'\u202A' || c == u'\u202D' || c == u'\u2066' || c == u'\u2068'; }

std::u16string Visible(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s)
    if (testfont::FormatCharacters().find(c) == std::u16string::npos) out.push_back(c);
  return out;
}

std::string Describe(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[12];
      snprintf(hex, sizeof hex, "<%04X>", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

// The lines each invisible character is tried in: before a space and before a full stop, where
// the face of the text before it has them; at the start; around a file name as the notices isolate
// it; and in Arabic read right to left. None of them orders its text otherwise than the same line
// without the invisible characters.
std::vector<std::pair<std::u16string, bool>> Lines() {
  const std::u16string hello = u"\u0645\u0631\u062D\u0628\u0627", ready = u"\u062C\u0627\u0647\u0632\u0629";
  std::vector<std::pair<std::u16string, bool>> lines;  // the line, whether it reads right to left
  for (char16_t c : testfont::FormatCharacters()) {
    const std::u16string open(1, c), close = Closer(c) ? std::u16string(1, Closer(c)) : u"", mark = open + close;
    lines.push_back({u"file" + mark + u" .bak", false});
    lines.push_back({u"file " + mark + u".bak", false});
    lines.push_back({mark + u"file .bak", false});
    lines.push_back({hello + u" " + mark + u"settings.bak " + ready, true});
    if (OpensLeftToRight(c)) {
      lines.push_back({u"fichier " + open + u"settings.dat" + close + u" est", false});
      lines.push_back({hello + u" " + open + u"settings.bak" + close + u" " + ready, true});
    }
  }
  return lines;
}

// A line drawn black on white in the 20-pixel Arial of a screen bitmap: its pixels and its extent.
struct Drawn {
  std::vector<uint32_t> pixels;
  SIZE extent{};
};
Drawn Draw(Dib& t, const std::u16string& s, bool rtl) {
  PatBlt(t.dc, 0, 0, t.w, t.h, WHITENESS);
  const auto* text = reinterpret_cast<LPCWSTR>(s.c_str());
  const UINT n = static_cast<UINT>(s.size());
  EXPECT_TRUE(ExtTextOutW(t.dc, 4, 4, rtl ? ETO_RTLREADING : 0, nullptr, text, n, nullptr));
  Drawn d;
  EXPECT_TRUE(GetTextExtentPoint32W(t.dc, text, static_cast<int>(n), &d.extent));
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x) d.pixels.push_back(t.raw(x, y) & 0xFFFFFF);
  return d;
}

// A staged face is seen by fontconfig only in a process that has not asked it for anything yet,
// and the faces found for a character are kept for the life of the process: the test runs in a
// process of its own.
TEST(InvisibleCharacters, DrawNothingTakeNoRoomAndLeaveTheFacesAroundThem) {
  const int code = childprocess::RunChecks([] {
    std::string folder = ::testing::TempDir() + "invisible-characters-XXXXXX";
    if (!mkdtemp(folder.data())) return 2;
    if (!testfont::Write(testfont::FormatMarksFace(), folder + "/marks.ttf") || !testfont::AddFolderToConfiguration(folder)) return 3;

    Dib t(640, -40, 32);
    HFONT font = CreateFontW(-kEm, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
    HGDIOBJ old = SelectObject(t.dc, font);
    SetBkMode(t.dc, TRANSPARENT);
    // The staged face is the machine's: its own character comes from it, an em wide.
    SIZE only{};
    EXPECT_TRUE(GetTextExtentPoint32W(t.dc, reinterpret_cast<LPCWSTR>(&testfont::kFormatMarksOwn), 1, &only));
    EXPECT_EQ(only.cx, kEm) << "the staged face is not the one the platform finds for its character";

    for (const auto& [line, rtl] : Lines()) {
      SCOPED_TRACE(Describe(line) + (rtl ? " read right to left" : ""));
      const Drawn marked = Draw(t, line, rtl), bare = Draw(t, Visible(line), rtl);
      EXPECT_EQ(marked.extent.cx, bare.extent.cx);
      EXPECT_TRUE(marked.pixels == bare.pixels) << "the line is not drawn as it is without its invisible characters";
    }
    SelectObject(t.dc, old);
    DeleteObject(font);
    std::filesystem::remove_all(folder);
    return 0;
  });
  EXPECT_EQ(code, 0) << childprocess::Describe(code);
}

}  // namespace
