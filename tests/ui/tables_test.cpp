// The feature item table, the option table and the paper tables.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "devmode.h"
#include "tables.h"
#include "ui_test_util.h"

// Checks what BuildFeatureItemTable writes into the caller's array, since the lookup, read and
// write functions in the tests below find keys, sizes and offsets only through it. Slot numbers
// matter, so gaps must stay in place rather than be closed up.
TEST(FeatureItems, TableEntriesAndUnusedSlots) {
  FeatureItem table[FEATURE_ITEM_COUNT];
  // The non-zero fill makes a slot the builder skips show up as garbage; without it, the checks
  // for empty slots could pass on stack memory that happened to be zero.
  memset(table, 0x5A, sizeof table);
  ASSERT_EQ(BuildFeatureItemTable(table), 0);
  // 2212 bytes are 79 slots of 28 bytes: a 20-byte key and two 4-byte LONGs. Adding a slot or
  // changing the key length breaks this.
  EXPECT_EQ(sizeof table, 2212u);
  for (int unused : {35, 36, 37, 38, 39, 43, 44, 46, 53}) {
    EXPECT_EQ(table[unused].key[0], 0) << unused;
    EXPECT_EQ(table[unused].size, 0) << unused;
    EXPECT_EQ(table[unused].offset, 0) << unused;
  }
  // Offsets count from the start of OEMDEV. Keys are spelled as stored, and two of them occur
  // twice: slots 17 and 27 share a key but point to 324 and 328, and slots 18 and 28 to 326 and
  // 330.
  const struct {
    int index;
    const char* key;
    LONG size;
    LONG offset;
  } expect[] = {
      {0, "OutputSize", 4, 272},         {2, "ScaleRadio", 4, 280},
      {3, "ReversePrint", 2, 10},        {17, "BookletPrintOnCover", 2, 324},
      {18, "BoookletPrintOnBack", 2, 326}, {27, "BookletPrintOnCover", 2, 328},
      {28, "BoookletPrintOnBack", 2, 330}, {29, "FavoriteName", 512, 352},
      {32, "WatermarkData", 832, 2200},  {34, "OverlayFileName", 520, 3038},
      {40, "CustomPaperSize", 1440, 3560}, {45, "DuplexIndex", 2, 8},
      {47, "FinessMode", 2, 268},        {51, "Duplex", 2, 6},
      {52, "ColorMode", 2, 4},           {55, "ImageType", 4, 868},
      {58, "Brightness", 8, 876},        {59, "Constrast", 8, 884},
      {68, "Monitor", 512, 936},         {69, "InputImage", 512, 1448},
      {70, "Saturation", 8, 892},        {77, "BlackText", 2, 5016},
      {78, "ZeroMargin", 2, 5384},
  };
  for (const auto& e : expect) {
    EXPECT_STREQ(table[e.index].key, e.key) << e.index;
    EXPECT_EQ(table[e.index].size, e.size) << e.index;
    EXPECT_EQ(table[e.index].offset, e.offset) << e.index;
  }
  int used = 0;
  for (const FeatureItem& item : table) {
    if (!item.key[0]) continue;
    ++used;
    // The terminator must fit inside the key array. "BookletPrintOnCover" has 19 characters, so it
    // just fills the 20 bytes.
    EXPECT_LT(strnlen(item.key, sizeof item.key), sizeof item.key);
    // An entry has to end within the record, or copying by its offset and size would run past it.
    // CustomPaperSize, for example, ends at 3560 + 1440 = 5000.
    EXPECT_LE(item.offset + item.size, static_cast<LONG>(sizeof(OEMDEV))) << item.key;
  }
  // The 70 used slots and the 9 empty ones above make up the whole table of 79.
  EXPECT_EQ(used, 70);
}

// With duplicate keys the lower slot wins, so slots 27 and 28 can't be reached by name. Matching
// is exact and case-sensitive.
TEST(FeatureItems, LookupTakesTheFirstMatchingKey) {
  FeatureItem table[FEATURE_ITEM_COUNT];
  BuildFeatureItemTable(table);
  EXPECT_EQ(FindFeatureItem(table, "BookletPrintOnCover"), &table[17]);
  EXPECT_EQ(FindFeatureItem(table, "BoookletPrintOnBack"), &table[18]);
  EXPECT_EQ(FindFeatureItem(table, "Duplex"), &table[51]);
  // Full names longer than the stored keys, and empty keys, find nothing.
  EXPECT_EQ(FindFeatureItem(table, "BookletPrintOnCoverInside"), nullptr);
  // Empty slots hold an empty key, so a plain string comparison would match slot 35 here; the
  // lookup has to refuse it.
  EXPECT_EQ(FindFeatureItem(table, ""), nullptr);
  EXPECT_EQ(FindFeatureItem(table, "duplex"), nullptr);
}

TEST(FeatureItems, ReadAndWriteBySizeAndKey) {
  FeatureItem table[FEATURE_ITEM_COUNT];
  BuildFeatureItemTable(table);
  OEMDEV oem = {};
  WORD w = 1;
  EXPECT_EQ(SetFeatureValue(table, &oem, "BookletPrintOnCover", &w, 2), S_OK);
  // The shared key resolves to slot 17, so the write lands in the outside field and the inside one
  // keeps its zero.
  EXPECT_EQ(oem.BookletPrintOnCoverOutside, 1);
  EXPECT_EQ(oem.BookletPrintOnCoverInside, 0);
  LONG scale = 150;
  EXPECT_EQ(SetFeatureValue(table, &oem, "ScaleRadio", &scale, 4), S_OK);
  // Reading the raw offset checks the write independently of GetFeatureValue, which uses the same
  // table entry.
  EXPECT_EQ(ReadAt<LONG>(&oem, 280), 150);

  LONG out = 0;
  EXPECT_EQ(GetFeatureValue(table, &oem, "ScaleRadio", &out, 4), S_OK);
  EXPECT_EQ(out, 150);
  WORD small = 0x7777;
  // The value takes 4 bytes and the buffer has 2: the call fails and leaves the buffer as it was,
  // instead of copying a truncated value.
  EXPECT_EQ(GetFeatureValue(table, &oem, "ScaleRadio", &small, 2), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small, 0x7777);
  EXPECT_EQ(GetFeatureValue(table, &oem, "NoSuchKey", &out, 4), E_INVALIDARG);
  // A missing table or record gives a different error from an unknown key, so callers can tell the
  // two apart.
  EXPECT_EQ(GetFeatureValue(nullptr, &oem, "ScaleRadio", &out, 4), static_cast<HRESULT>(0x8000000A));
  EXPECT_EQ(GetFeatureValue(table, nullptr, "ScaleRadio", &out, 4), static_cast<HRESULT>(0x8000000A));
}

TEST(Options, IdsNamesAndFields) {
  std::set<std::string> names;
  for (int i = 0; i < OPTION_COUNT; ++i) {
    // An option's id equals its index, which lets code go straight to the entry without a search.
    EXPECT_EQ(g_OptionTable[i].id, i);
    // insert().second is false when the name is already in the set, so a duplicate fails at its
    // second occurrence.
    EXPECT_TRUE(names.insert(g_OptionTable[i].name).second) << g_OptionTable[i].name;
  }
  EXPECT_STREQ(g_OptionTable[0].name, "option_scale");
  EXPECT_STREQ(g_OptionTable[12].name, "option_watermark");
  EXPECT_STREQ(g_OptionTable[50].name, "option_bookletCoverType");
  // Offsets in the whole record: 220 + the private offset for private fields.
  const struct {
    int id;
    WORD offset;
    // The size is that of the option's own access and may differ from the feature table's: option
    // 0 covers 2 bytes at 220 + 280 = 500, where ScaleRadio has 4. Option 12 covers the same 832
    // bytes as WatermarkData.
    WORD size;
  } fields[] = {{0, 220 + 280, 2},  {1, 78, 2},        {2, 82, 2},        {3, 80, 2},
                {9, 196, 2},        {12, 220 + 2200, 832}, {16, 76, 2},    {22, 220 + 5000, 2},
                {24, 92, 2},        {36, 220 + 2194, 2}, {47, 220 + 5190, 2}, {49, 220 + 5194, 2},
                {50, 220 + 332, 2}};
  for (const auto& f : fields) {
    EXPECT_EQ(g_OptionFields[f.id].offset, f.offset) << f.id;
    EXPECT_EQ(g_OptionFields[f.id].size, f.size) << f.id;
  }
}

TEST(Papers, TableSizesAndNames) {
  // Ids, dots and tenths of a millimetre as the driver publishes them.
  const struct {
    int id;
    int w, h;
    int tw, th;
    int name;
  } papers[] = {
      {1, 5100, 6600, 2159, 2794, 108},  {9, 4960, 7016, 2100, 2970, 116},  {5, 5100, 8400, 2159, 3556, 110},
      {13, 4299, 6071, 1820, 2570, 118}, {37, 2325, 4500, 984, 1905, 123},  {27, 2598, 5197, 1100, 2200, 120},
      {28, 3827, 5409, 1620, 2290, 121}, {20, 2475, 5700, 1048, 2413, 122}, {11, 3496, 4960, 1480, 2100, 119},
      {43, 2362, 3496, 1000, 1480, 314}, {70, 2480, 3496, 1050, 1480, 340}, {34, 4157, 5906, 1760, 2500, 319},
      {7, 4350, 6300, 1842, 2667, 111},  {14, 5100, 7800, 2159, 3302, 109}, {243, 5102, 8102, 2160, 3430, 320},
      {6, 3300, 5100, 1397, 2159, 411},  {245, 4370, 6141, 1850, 2600, 316}, {246, 3071, 4370, 1300, 1850, 318},
      {250, 4606, 6378, 1950, 2700, 315}, {252, 3189, 4606, 1350, 1950, 317}, {31, 2693, 3827, 1140, 1620, 321},
      {242, 2834, 5433, 1200, 2300, 322}, {241, 2953, 4157, 1250, 1760, 323}, {276, 2480, 5551, 1050, 2350, 254},
      {278, 2834, 5551, 1200, 2350, 256}, {279, 2834, 5551, 1200, 2350, 257}, {280, 2692, 3826, 1140, 1620, 258},
      {277, 3496, 4724, 1480, 2000, 6413},
  };
  // The loop below indexes this list by STANDARD_PAPER_COUNT, so a paper added to the table
  // without a row here stops the build instead of reading past the end.
  static_assert(sizeof papers / sizeof papers[0] == STANDARD_PAPER_COUNT);
  for (int i = 0; i < STANDARD_PAPER_COUNT; ++i) {
    const auto& p = papers[i];
    const StandardPaper& e = g_StandardPapers[i];
    EXPECT_EQ(e.id, p.id) << i;
    EXPECT_EQ(e.width, p.w) << p.id;
    EXPECT_EQ(e.height, p.h) << p.id;
    EXPECT_EQ(e.landscapeWidth, p.h) << p.id;
    // Landscape sizes are stored separately and must be the portrait ones swapped.
    EXPECT_EQ(e.landscapeHeight, p.w) << p.id;
    // The dots are at 600 per inch and the result is rounded to the nearest tenth: 4960 * 254 /
    // 600 = 2099.7 gives 2100, and 4350 gives 1841.5, rounded up to 1842.
    EXPECT_EQ(DotsToTenthMm(e.width), p.tw) << p.id;
    EXPECT_EQ(DotsToTenthMm(e.height), p.th) << p.id;
    // Names run in the same order as the papers, so one index serves both tables.
    EXPECT_EQ(g_PaperNames[i].id, p.id) << i;
    EXPECT_EQ(g_PaperNames[i].stringId, p.name) << p.id;
    // Comparing addresses shows that the lookup returns the table's own entry, and that no earlier
    // row has the same id.
    EXPECT_EQ(FindStandardPaper(p.id), &e);
  }
  EXPECT_EQ(FindStandardPaper(8), nullptr);
  EXPECT_EQ(g_PaperBins[0].id, 7);
  EXPECT_EQ(g_PaperBins[0].stringId, 307);
  EXPECT_EQ(g_PaperBins[1].id, 259);
  EXPECT_EQ(g_PaperBins[1].stringId, 309);
  EXPECT_EQ(g_PaperBins[2].id, 4);
  EXPECT_EQ(g_PaperBins[2].stringId, 308);
}

TEST(Papers, PaperDotsOfStandardAndCustomIds) {
  // Non-zero starting values show whether a call wrote the result or left it alone.
  PaperDots d = {1, 2, {3, 4, 5, 6}};
  EXPECT_FALSE(GetPaperDots(nullptr, 8, &d));
  EXPECT_EQ(d.width, 1);  // untouched
  EXPECT_TRUE(GetPaperDots(nullptr, 11, &d));
  EXPECT_EQ(d.width, 3496);
  EXPECT_EQ(d.height, 4960);
  // The OR is zero only if all four margins are, so the initial 3, 4, 5 and 6 must have been
  // overwritten.
  EXPECT_EQ(d.margins[0] | d.margins[1] | d.margins[2] | d.margins[3], 0);
  OEMDEV oem = {};
  // Id 300 isn't in the standard table. With no record, or one whose custom sizes are all zero, it
  // falls back to the dots of paper 9.
  for (const OEMDEV* p : {static_cast<const OEMDEV*>(nullptr), static_cast<const OEMDEV*>(&oem)}) {
    EXPECT_TRUE(GetPaperDots(p, 300, &d));
    EXPECT_EQ(d.width, 4960);
    // 7015 dots would also round to 2970 tenths of a millimetre, so only this exact comparison
    // catches a size that is one dot short.
    EXPECT_EQ(d.height, 7016);  // not 7015
    EXPECT_EQ(DotsToTenthMm(d.width), 2100);
    EXPECT_EQ(DotsToTenthMm(d.height), 2970);
  }
}
