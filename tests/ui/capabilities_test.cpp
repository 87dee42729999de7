// DeviceCapabilities on the installed printer, answered by the driver's interface DLL, and the
// custom papers it reports.
#include <windows.h>
#include <winplat/testing.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "capabilities.h"
#include "settingsstore.h"
#include "tables.h"
#include "ui_test_util.h"

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";

CustomPaperRecord Paper(WORD width, WORD height, const char16_t* name, DWORD id) {
  CustomPaperRecord r{};
  r.Width = width;
  r.Height = height;
  for (size_t i = 0; name[i] && i < ARRAYSIZE(r.Name); ++i) r.Name[i] = name[i];
  r.PaperId = id;
  return r;
}

// Prepares the user's settings file and saves one custom paper of A4 size in it.
void SaveA4Paper(const char16_t* name, DWORD id) {
  ASSERT_TRUE(SettingsFile_Prepare());
  const CustomPaperRecord a4 = Paper(4960, 7015, name, id);
  ASSERT_TRUE(CustomPaperStore().Save(name, &a4, sizeof a4));
}

// Every index through the spooler: the count (or value) without output, and the first entries
// written with output, from the Windows DeviceCapabilities documentation's element sizes.
TEST(DeviceCapabilityAnswers, EveryIndexAnswersThroughTheSpooler) {
  winplat::FreshRoot root(true);
  struct Row {
    WORD index;
    int answer;
    std::vector<LONG> first;  // the first output elements, each read at the index's element size
    size_t elementBytes;
  };
  const Row rows[] = {
      {DC_FIELDS, 0x0200BF0F, {}, 0},
      {DC_PAPERS, 28, {1, 9, 5, 13, 37}, 2},
      {DC_PAPERSIZE, 28, {2159, 2794, 2100, 2970}, 4},
      {DC_MINEXTENT, MAKELONG(762, 1270), {}, 0},
      {DC_MAXEXTENT, MAKELONG(2159, 3556), {}, 0},
      {DC_BINS, 3, {7, 259, 4}, 2},
      {DC_DUPLEX, 1, {}, 0},
      {DC_SIZE, 220, {}, 0},
      {DC_EXTRA, 5388, {}, 0},
      {DC_VERSION, 0x401, {}, 0},
      {DC_DRIVER, 0x600, {}, 0},
      {DC_BINNAMES, 3, {}, 0},
      {DC_ENUMRESOLUTIONS, 2, {600, 600, 1200, 1200}, 4},
      {DC_FILEDEPENDENCIES, 0, {}, 0},
      {DC_TRUETYPE, 0, {}, 0},
      {DC_PAPERNAMES, 28, {}, 0},
      {DC_ORIENTATION, 90, {}, 0},
      {DC_COPIES, 999, {}, 0},
      {DC_BINADJUST, 0, {}, 0},
      {DC_COLLATE, 1, {}, 0},
      {DC_MEDIAREADY, 28, {}, 0},
      {DC_STAPLE, 0, {}, 0},
      {DC_PRINTRATEPPM, 0, {}, 0},
      {DC_COLORDEVICE, 1, {}, 0},
      {DC_NUP, -1, {}, 0},
      {DC_MEDIATYPES, -1, {}, 0},
      {DC_MEDIATYPENAMES, -1, {}, 0},
      {DC_EMF_COMPLIANT, -1, {}, 0},
      {DC_PERSONALITY, -1, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(DeviceCapabilitiesW(kPrinter, u"USB001", r.index, nullptr, nullptr), r.answer) << GetLastError();
    if (r.first.empty()) continue;
    std::vector<BYTE> out(64 * 100 * 2, 0xCC);
    EXPECT_EQ(DeviceCapabilitiesW(kPrinter, u"USB001", r.index, reinterpret_cast<LPWSTR>(out.data()), nullptr),
              r.answer);
    for (size_t i = 0; i < r.first.size(); ++i) {
      const LONG got = r.elementBytes == 2 ? ReadAt<WORD>(out.data(), i * 2) : ReadAt<LONG>(out.data(), i * 4);
      EXPECT_EQ(got, r.first[i]) << "element " << i;
    }
  }
  // The papers come in the table's order to its last entry, and the sizes pair with them.
  std::vector<WORD> ids(28);
  std::vector<POINT> sizes(28);
  ASSERT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(ids.data()), nullptr), 28);
  ASSERT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERSIZE, reinterpret_cast<LPWSTR>(sizes.data()), nullptr), 28);
  EXPECT_EQ(ids[14], 243);
  EXPECT_EQ(ids[27], 277);
  EXPECT_EQ(sizes[27].x, 1480);
  EXPECT_EQ(sizes[27].y, 2000);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], g_StandardPapers[i].id);

  // The names come from the installed language library, each in a field of 64 characters.
  std::vector<WCHAR> names(64 * 28, u'x');
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERNAMES, names.data(), nullptr), 28);
  EXPECT_EQ(std::u16string(&names[0]), u"Letter");
  EXPECT_EQ(std::u16string(&names[64]), u"A4");
  EXPECT_EQ(std::u16string(&names[64 * 27]), u"Double Postcard");
  std::vector<WCHAR> bins(24 * 3, u'x');
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_BINNAMES, bins.data(), nullptr), 3);
  EXPECT_EQ(std::u16string(&bins[0]), u"Automatically Select");
  EXPECT_EQ(std::u16string(&bins[24]), u"Tray 1");
  EXPECT_EQ(std::u16string(&bins[48]), u"Manual Feed");

  // A custom paper follows with its size.
  ASSERT_TRUE(SettingsFile_Prepare());
  CustomPaperStore store;
  const CustomPaperRecord a4 = Paper(4960, 7015, u"My A4", 0x10000 | 290);
  ASSERT_TRUE(store.Save(u"My A4", &a4, sizeof a4));
  ASSERT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERNAMES, nullptr, nullptr), 29);  // count, then fill
  names.assign(64 * 29, u'x');
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERNAMES, names.data(), nullptr), 29);
  EXPECT_EQ(std::u16string(&names[64 * 27]), u"Double Postcard");
  EXPECT_EQ(std::u16string(&names[64 * 28]), u"My A4 (210 x 297mm)");

  // Without a language library no names can be given: the count is answered, the buffer untouched.
  for (const char16_t* lib : {u"enus", u"fr", u"ar"})
    ASSERT_TRUE(DeleteFileW((u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rc8800gdiui" + std::u16string(lib) +
                             u".dll").c_str()));
  names.assign(64 * 29, u'x');
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERNAMES, names.data(), nullptr), 29);
  EXPECT_EQ(names[0], u'x');

  SetLastError(0);
  EXPECT_EQ(DeviceCapabilitiesW(u"No Such Printer", nullptr, DC_PAPERS, nullptr, nullptr), -1);
  EXPECT_NE(GetLastError(), 0u);
}

// DC_MEDIAREADY writes the 28 standard names only, even with custom papers stored; the file
// dependency list is empty: its first character is cleared and nothing more is written.
TEST(DeviceCapabilityAnswers, MediaReadyAndFileDependenciesWithOutput) {
  winplat::FreshRoot root(true);
  SaveA4Paper(u"My A4", 290);
  std::vector<WCHAR> ready(64 * 29, u'x'), papers(64 * 29, u'x');
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, u"USB001", DC_MEDIAREADY, ready.data(), nullptr), 28);
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, u"USB001", DC_PAPERNAMES, papers.data(), nullptr), 29);
  EXPECT_EQ(std::u16string(&ready[0]), u"Letter");
  EXPECT_EQ(std::u16string(&ready[64 * 27]), u"Double Postcard");
  EXPECT_EQ(std::vector<WCHAR>(ready.begin(), ready.begin() + 64 * 28),
            std::vector<WCHAR>(papers.begin(), papers.begin() + 64 * 28));
  EXPECT_EQ(std::vector<WCHAR>(ready.begin() + 64 * 28, ready.end()), std::vector<WCHAR>(64, u'x'));

  std::vector<WCHAR> files(64, u'x');
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, u"USB001", DC_FILEDEPENDENCIES, files.data(), nullptr), 0);
  EXPECT_EQ(files[0], u'\0');
  EXPECT_EQ(std::vector<WCHAR>(files.begin() + 1, files.end()), std::vector<WCHAR>(63, u'x'));

  // Without a language library the count is answered and the names are left as they were.
  for (const char16_t* lib : {u"enus", u"fr", u"ar"})
    ASSERT_TRUE(DeleteFileW((u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rc8800gdiui" + std::u16string(lib) +
                             u".dll").c_str()));
  ready.assign(64 * 28, u'x');
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, u"USB001", DC_MEDIAREADY, ready.data(), nullptr), 28);
  EXPECT_EQ(ready, std::vector<WCHAR>(64 * 28, u'x'));
}

TEST(DeviceCapabilityAnswers, ModelWithoutDuplexUnitAnswersNoDuplex) {
  EXPECT_EQ(DeviceCapabilitiesForName(u"Tavrel RK3300 Series", DC_DUPLEX, nullptr), 0u);
  EXPECT_EQ(DeviceCapabilitiesForName(u"Tavrel RK3300 Series PCL", DC_DUPLEX, nullptr), 0u);
  EXPECT_EQ(DeviceCapabilitiesForName(u"tavrel RK3300 Series", DC_DUPLEX, nullptr), 1u);  // case counts
  EXPECT_EQ(DeviceCapabilitiesForName(u"Tavrel RK3300", DC_DUPLEX, nullptr), 1u);
  EXPECT_EQ(DeviceCapabilitiesForName(u"Tavrel RC8800 Series", DC_DUPLEX, nullptr), 1u);
}

// The user's custom papers follow the standard ones in store order, at most 20 of them, read
// afresh on every query.
TEST(DeviceCapabilityAnswers, CustomPapersFollowTheStandardOnes) {
  winplat::FreshRoot root;
  ASSERT_TRUE(SettingsFile_Prepare());
  CustomPaperStore store;
  const CustomPaperRecord a4 = Paper(4960, 7015, u"My A4", 0x10000 | 290);
  ASSERT_TRUE(store.Save(u"My A4", &a4, sizeof a4));
  EXPECT_EQ(DeviceCapabilitiesForName(kPrinter, DC_PAPERS, nullptr), 29u);
  EXPECT_EQ(DeviceCapabilitiesForName(kPrinter, DC_PAPERNAMES, nullptr), 29u);
  EXPECT_EQ(DeviceCapabilitiesForName(kPrinter, DC_MEDIAREADY, nullptr), 28u);

  std::vector<WORD> ids(29);
  std::vector<POINT> sizes(29);
  EXPECT_EQ(DeviceCapabilitiesForName(kPrinter, DC_PAPERS, ids.data()), 29u);
  EXPECT_EQ(DeviceCapabilitiesForName(kPrinter, DC_PAPERSIZE, sizes.data()), 29u);
  EXPECT_EQ(ids[28], 290);  // the low 16 bits of the stored id
  EXPECT_EQ(sizes[28].x, 2100);
  EXPECT_EQ(sizes[28].y, 2970);

  for (int i = 0; i < 24; ++i) {
    const std::u16string name = u"P" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    const CustomPaperRecord p = Paper(3000, 4000, name.c_str(), static_cast<DWORD>(291 + i));
    ASSERT_TRUE(store.Save(name.c_str(), &p, sizeof p));
  }
  EXPECT_EQ(DeviceCapabilitiesForName(kPrinter, DC_PAPERS, nullptr), 48u);
  std::vector<WORD> many(48);
  EXPECT_EQ(DeviceCapabilitiesForName(kPrinter, DC_PAPERS, many.data()), 48u);
  EXPECT_EQ(many[28], 290);
  EXPECT_EQ(many[47], 291 + 18);
}

// A caller sizes its lists by the count; a paper saved from another thread between its count and
// its fill must not reach them (each buffer holds exactly the counted entries, so that a write
// past one is seen), and another caller's later count does not change what this one gets.
TEST(DeviceCapabilityAnswers, PaperSavedBetweenCountAndFillIsNotListed) {
  winplat::FreshRoot root(true);
  SaveA4Paper(u"First", 290);
  // Through the spooler, as applications ask.
  const auto Caps = [](WORD index, void* out) {
    return static_cast<DWORD>(DeviceCapabilitiesW(kPrinter, nullptr, index, static_cast<LPWSTR>(out), nullptr));
  };
  const DWORD counted = Caps(DC_PAPERS, nullptr);
  ASSERT_EQ(counted, 29u);

  DWORD otherCount = 0;
  std::thread other([&, Caps] {
    const CustomPaperRecord late = Paper(3000, 4000, u"Late", 291);
    ASSERT_TRUE(CustomPaperStore().Save(u"Late", &late, sizeof late));
    otherCount = Caps(DC_PAPERNAMES, nullptr);
  });
  other.join();
  EXPECT_EQ(otherCount, 30u);

  std::vector<WORD> ids(counted);
  std::vector<POINT> sizes(counted);
  std::vector<WCHAR> names(counted * 64);
  EXPECT_EQ(Caps(DC_PAPERS, ids.data()), counted);
  EXPECT_EQ(Caps(DC_PAPERSIZE, sizes.data()), counted);
  EXPECT_EQ(Caps(DC_PAPERNAMES, names.data()), counted);
  EXPECT_EQ(ids[28], 290);
  EXPECT_EQ(sizes[28].x, 2100);
  EXPECT_EQ(std::u16string(&names[28 * 64]), u"First (210 x 297mm)");

  // The next count sees the new paper, and the fill follows it.
  ASSERT_EQ(Caps(DC_PAPERSIZE, nullptr), 30u);
  ids.resize(30);
  EXPECT_EQ(Caps(DC_PAPERS, ids.data()), 30u);
  EXPECT_EQ(ids[29], 291);
}

TEST(DeviceCapabilityAnswers, CustomPaperNamesCarryTheirSizeInMillimetres) {
  WCHAR field[64];
  const struct {
    CustomPaperRecord rec;
    int position;
    std::u16string want;
  } cases[] = {
      {Paper(4960, 7015, u"Office", 290), 0, u"Office (210 x 297mm)"},
      {Paper(1800, 3000, u"", 291), 3, u" (76 x 127mm)"},
      // A name that fills its whole field, unterminated, is read no further than the field.
      {Paper(5100, 8400, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 292), 1, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ (215 x 355mm)"},
  };
  for (const auto& c : cases) {
    const int len = FormatCustomPaperName(c.rec, c.position, field, ARRAYSIZE(field));
    EXPECT_EQ(std::u16string(field), c.want);
    EXPECT_EQ(len, static_cast<int>(c.want.size()));
  }
}

}  // namespace
