// Repair of a private part from outside: ranges, linked resets, cut texts and unterminated texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "devmode.h"
#include "ui_test_util.h"

namespace {

// Storage width and signedness of a field. The signedness matters once a value is widened to long
// long: the 16 bits of -1182 read as I16 give -1182 again, but as U16 they would give 64354 and
// miss the expected value.
enum Width { U16, I16, I32, U32 };

// One row drives two checks: bad must turn into repair, and good must come through unchanged. The
// values are long long so that one type holds both a negative LONG and a DWORD such as 0xFFFFFFFF.
// Offsets are plain byte positions, so moving a field inside OEMDEV means updating its rows.
struct RangeCase {
  size_t offset;  // in OEMDEV
  Width width;
  long long bad;
  long long repair;
  long long good;  // a value inside the range, kept as it is
};

// Each case widens from the field's own type, so the result compares directly with the table: a
// U32 field full of ones gives 4294967295, not -1.
long long Read(const OEMDEV& o, size_t off, Width w) {
  switch (w) {
    case U16:
      return ReadAt<WORD>(&o, off);
    case I16:
      return ReadAt<SHORT>(&o, off);
    case I32:
      return ReadAt<LONG>(&o, off);
    case U32:
      return ReadAt<DWORD>(&o, off);
  }
  // Reached only when w is none of the enumerators; it gives every path a return value.
  return 0;
}

// The cast keeps just the low bits of v, so a row's value has to fit its width. A value that does
// not fit would store a different number from the one the row names.
void Write(OEMDEV& o, size_t off, Width w, long long v) {
  switch (w) {
    case U16:
      WriteAt<WORD>(&o, off, static_cast<WORD>(v));
      break;
    case I16:
      WriteAt<SHORT>(&o, off, static_cast<SHORT>(v));
      break;
    case I32:
      WriteAt<LONG>(&o, off, static_cast<LONG>(v));
      break;
    case U32:
      WriteAt<DWORD>(&o, off, static_cast<DWORD>(v));
      break;
  }
}

// A record that is valid everywhere (zero is in range for most fields; the rest get a good value).
OEMDEV ValidOem() {
  OEMDEV o;
  // Clearing the whole object also zeroes any padding, which the memcmp of two whole records
  // further down would otherwise compare as indeterminate bytes.
  memset(&o, 0, sizeof o);
  o.Tag = OEMDEV_TAG;
  o.ColorMode = 2;
  o.Duplex = 1;
  o.ScaleRadio = 100;
  o.MultipleUp = 1;
  o.FeedOrient = 1;
  o.BookletSheets = 5;
  o.Watermark.PageWMSize = 54;
  // Every slot needs a size, not just the ones a test touches: a width of 0 lies below the 1800
  // the table keeps as valid, so a slot left at zero would be repaired and the record would no
  // longer come out unchanged.
  for (auto& slot : o.CustomPaperSize) slot.Width = 4960, slot.Height = 7015;
  return o;
}

}  // namespace

TEST(Sanitize, FieldsOutsideTheirRangeGetTheirRepairValue) {
  // Columns are offset, width, bad, repair, good. A field limited at both ends has two rows: at
  // 280, 24 and 401 both become 100 while 25 and 400 stay, so the repair is a default and not the
  // nearest limit. The default need not be the lowest valid value either: at 334, 267 becomes 1,
  // yet 0 is kept. Custom paper slots are 72 bytes apart, which puts slot 19 at 3560 + 1368 =
  // 4928.
  const RangeCase cases[] = {
      {4, U16, 3, 2, 1},          {4, U16, 0, 2, 1},          {6, U16, 6, 1, 5},          {6, U16, 0, 1, 4},
      {8, U16, 3, 0, 2},          {10, U16, 2, 0, 1},         {272, I32, -1, 0, 252},     {276, I32, 3, 0, 2},
      {280, I32, 24, 100, 25},    {280, I32, 401, 100, 400},  {284, U16, 0, 1, 23},       {284, U16, 24, 1, 4},
      {286, U16, 6, 0, 5},        {288, U16, 2, 0, 1},        {290, U16, 3, 0, 2},        {292, U16, 2, 0, 1},
      {294, U16, 3, 0, 2},        {296, U16, 2, 0, 1},        {298, U16, 6, 0, 5},        {300, U16, 4, 0, 3},
      {302, U16, 0, 1, 2},        {302, U16, 3, 1, 1},        {304, U16, 2, 0, 1},        {308, U16, 2, 0, 1},
      {310, U16, 2, 0, 1},        {312, U16, 3, 0, 2},        {314, U16, 0, 5, 50},       {314, U16, 51, 5, 1},
      {316, U16, 2, 0, 1},        {318, U16, 2, 1, 0},        {320, U16, 1182, 0, 1181},  {322, U16, 2, 0, 1},
      {324, U16, 2, 0, 1},        {326, U16, 2, 0, 1},        {328, U16, 2, 0, 1},        {330, U16, 2, 0, 1},
      {332, U16, 267, 1, 266},    {334, U16, 267, 1, 0},      {336, U16, 9, 0, 8},        {338, U16, 2, 1, 0},
      {340, U16, 1182, 0, 1181},  {342, U16, 0xFFFF, 0, 7},   {344, U16, 5, 0, 4},        {346, U16, 2, 0, 1},
      {348, I16, -1182, 0, -1181}, {350, I16, 1182, 0, 1181}, {864, U16, 30, 26, 29},     {866, U16, 3, 0, 2},
      {868, U16, 3, 0, 2},        {870, U16, 4, 0, 3},        {872, U16, 2, 0, 1},        {874, U16, 3, 0, 2},
      {876, I16, -101, 0, -100},  {882, I16, 101, 0, 100},    {886, I16, 200, 0, 50},     {898, I16, -101, 0, 100},
      {900, U16, 2, 0, 1},        {902, U16, 4, 0, 3},        {904, I16, 4, 0, -3},       {916, I16, -4, 0, 3},
      {926, I16, 4, 0, 3},        {928, U16, 3, 0, 2},        {930, U16, 3, 1, 0},        {932, U16, 5, 3, 4},
      {934, U16, 3, 0, 2},        {1960, U16, 4, 0, 3},       {1962, U16, 4, 0, 3},       {1966, U16, 2, 0, 1},
      {1968, U16, 2, 0, 1},       {1970, U16, 5, 2, 4},       {1972, U16, 2, 0, 1},       {2196, U16, 2, 0, 1},
      {5000, I32, 2, 1, 0},       {5004, I32, -1, 0, 1},      {5016, U16, 2, 0, 1},
      {5020, U32, 0x1000000, 255, 0xFFFFFF},
      {5024, U32, 0x1000000, 255, 0}, {5028, U32, 0xFFFFFFFF, 255, 0x123456}, {5032, I32, 121, 60, 120},
      {5032, I32, -1, 60, 0},     {5110, U16, 2, 0, 1},       {5190, U16, 2, 0, 1},       {5196, U16, 2, 1, 0},
      // The watermark record at 2200.
      {2200, U16, 33, 0, 32},     {2202, U16, 3, 0, 2},       {2984, U16, 5, 72, 6},      {2984, U16, 601, 72, 600},
      {2986, U16, 2, 0, 1},       {2988, U16, 2, 0, 1},       {2990, U16, 2, 0, 1},       {2992, U16, 3, 0, 2},
      {2994, I16, -91, 0, -90},   {2994, I16, 91, 0, 90},     {2996, U16, 1001, 0, 1000}, {2998, U16, 11, 0, 10},
      {3000, U16, 2, 0, 1},       {3004, U32, 0x1000000, 0x0033FF, 0xFFFFFF}, {3008, U16, 8, 0, 7},
      // Custom paper slots 0 and 19.
      {3560, U16, 1799, 4960, 1800}, {3562, U16, 8401, 7015, 3000}, {3560 + 72 * 19, U16, 5101, 4960, 5100},
      {3562 + 72 * 19, U16, 2999, 7015, 8400},
  };
  for (const RangeCase& c : cases) {
    // A fresh record for each half of each row leaves one altered field at a time, so a failure
    // points at that offset alone.
    OEMDEV o = ValidOem();
    Write(o, c.offset, c.width, c.bad);
    ASSERT_EQ(SanitizeOemDev(&o), S_OK);
    EXPECT_EQ(Read(o, c.offset, c.width), c.repair) << "offset " << c.offset << " value " << c.bad;

    o = ValidOem();
    Write(o, c.offset, c.width, c.good);
    SanitizeOemDev(&o);
    EXPECT_EQ(Read(o, c.offset, c.width), c.good) << "offset " << c.offset << " kept value " << c.good;
  }
}

TEST(Sanitize, ChecksAreIndependentAndTheRestIsCarried) {
  OEMDEV o = ValidOem();
  // A wrong tag is put right here, whereas FavoriteStore::Get refuses a stored favourite bearing
  // this same tag. A caller that must reject foreign records has to check the tag before the
  // repair overwrites it.
  o.Tag = 0x12345678;
  o.ColorMode = 9;
  // Only one element of the array is out of range; its neighbour is compared below to show that
  // elements are repaired one by one.
  o.Brightness[1] = 500;
  o.Reserved12[7] = 0x5A;       // reserved bytes are carried unchanged
  o.FinessMode = 77;            // fields without a range too
  o.Watermark.PageWMOffsetX = 900;
  // Taken after the damage, so it serves only for fields expected to stay as they are.
  OEMDEV before = o;
  SanitizeOemDev(&o);
  EXPECT_EQ(o.Tag, OEMDEV_TAG);
  EXPECT_EQ(o.ColorMode, 2);
  EXPECT_EQ(o.Brightness[0], before.Brightness[0]);
  EXPECT_EQ(o.Brightness[1], 0);
  EXPECT_EQ(o.Reserved12[7], 0x5A);
  EXPECT_EQ(o.FinessMode, 77);
  EXPECT_EQ(o.Watermark.PageWMOffsetX, 900);
  // A record that is valid already comes out byte for byte the same.
  OEMDEV valid = ValidOem();
  OEMDEV copy = valid;
  SanitizeOemDev(&copy);
  // Comparing all bytes also covers reserved areas and fields that no row of the table names.
  EXPECT_EQ(memcmp(&valid, &copy, sizeof valid), 0);
}

TEST(Sanitize, FlagsResetWhatHangsOnThem) {
  OEMDEV o = ValidOem();
  // The flag is out of range while the colours set below are small numbers. Their change to 255,
  // and the patch value's to 60, shows the reset that follows from the flag; the second half keeps
  // a colour under a flag of 1.
  o.ColourMatchOn = 2;
  o.ColourMatchScreenColour = 1;
  o.ColourMatchSpareColour = 2;
  o.ColourMatchPatchColour = 3;
  o.ColourMatchPatch = 4;
  o.ExtraText1On = 7;
  o.ExtraText3On = 7;
  o.ColourLockFlag = 9;
  // Sizes are in bytes and include the terminator: five letters and a zero are 6 units, 12 bytes.
  memcpy(o.ExtraText1, u"first", 12);
  memcpy(o.ExtraText3, u"third", 12);
  memcpy(o.Trace.TraceText, u"001B2C3D4E5F", 26);
  SanitizeOemDev(&o);
  EXPECT_EQ(o.ColourMatchOn, 0);
  EXPECT_EQ(o.ColourMatchScreenColour, 255u);
  EXPECT_EQ(o.ColourMatchSpareColour, 255u);
  EXPECT_EQ(o.ColourMatchPatchColour, 255u);
  EXPECT_EQ(o.ColourMatchPatch, 60);
  EXPECT_EQ(o.ExtraText1On, 0);
  EXPECT_EQ(o.ExtraText3On, 0);
  EXPECT_EQ(o.ColourLockFlag, 1);
  // Checks the whole array, since a text emptied by its first unit alone would still carry the old
  // letters behind it.
  for (WCHAR c : o.ExtraText1) EXPECT_EQ(c, 0);
  for (WCHAR c : o.ExtraText3) EXPECT_EQ(c, 0);
  for (WCHAR c : o.Trace.TraceText) EXPECT_EQ(c, 0);

  // Valid flags keep their texts and colours.
  o = ValidOem();
  o.ColourMatchOn = 1;
  o.ColourMatchScreenColour = 0x112233;
  o.ExtraText1On = 1;
  memcpy(o.ExtraText1, u"kept", 10);
  SanitizeOemDev(&o);
  EXPECT_EQ(o.ColourMatchScreenColour, 0x112233u);
  EXPECT_EQ(std::u16string(o.ExtraText1), u"kept");
}

TEST(Sanitize, OverLongWatermarkAndPaperNamesAreCut) {
  OEMDEV o = ValidOem();
  // Each loop fills its array to the last unit, leaving no terminator. These fields are shortened
  // to their longest allowed text, unlike the ones in the next test, which are emptied.
  for (auto& c : o.Watermark.PageWMName) c = u'N';
  for (auto& c : o.Watermark.PageWMText) c = u'T';
  for (auto& c : o.Watermark.PageWMTypeface) c = u'F';
  for (auto& c : o.Watermark.PageWMFileName) c = u'P';
  for (auto& c : o.CustomPaperSize[3].Name) c = u'C';
  SanitizeOemDev(&o);
  // Building the string reads up to the first zero, so the comparison checks the cut length and
  // the terminator together.
  EXPECT_EQ(std::u16string(o.Watermark.PageWMName), std::u16string(32, u'N'));
  EXPECT_EQ(std::u16string(o.Watermark.PageWMText), std::u16string(64, u'T'));
  EXPECT_EQ(std::u16string(o.Watermark.PageWMTypeface), std::u16string(31, u'F'));
  EXPECT_EQ(std::u16string(o.Watermark.PageWMFileName), std::u16string(259, u'P'));
  EXPECT_EQ(std::u16string(o.CustomPaperSize[3].Name), std::u16string(24, u'C'));
}

// Text fields carry no length: a field without a zero inside would be read past its end by every
// reader. Such a field is empty, for the readers and after the repair.
TEST(Sanitize, TextFieldsWithoutTerminatorBecomeEmpty) {
  OEMDEV o = ValidOem();
  for (auto& c : o.FavoriteName) c = u'f';
  for (auto& c : o.Monitor) c = u'm';
  for (auto& c : o.InputImage) c = u'i';
  for (auto& c : o.OverlayFileName) c = u'o';
  for (auto& c : o.ExtraText1) c = u'1';
  for (auto& c : o.ExtraText3) c = u'3';
  for (auto& c : o.Trace.TraceText) c = u't';
  // Measured before the repair: FieldTextLen itself stops at the end of the array and reports 0,
  // so readers may use it on a record not yet sanitized.
  EXPECT_EQ(FieldTextLen(o.FavoriteName), 0u);
  EXPECT_EQ(FieldTextLen(o.Monitor), 0u);
  EXPECT_EQ(FieldTextLen(o.Trace.TraceText), 0u);
  // Copied once the texts are filled, to compare the fields next to them: clearing a text must not
  // run over its end.
  const OEMDEV before = o;
  SanitizeOemDev(&o);
  EXPECT_EQ(o.FavoriteName[0], 0);
  EXPECT_EQ(o.Monitor[0], 0);
  EXPECT_EQ(o.InputImage[0], 0);
  EXPECT_EQ(o.OverlayFileName[0], 0);
  EXPECT_EQ(o.ExtraText1[0], 0);
  EXPECT_EQ(o.ExtraText3[0], 0);
  EXPECT_EQ(o.Trace.TraceText[0], 0);
  // The fields that follow each text are untouched.
  EXPECT_EQ(o.FavoriteIndex, before.FavoriteIndex);
  EXPECT_EQ(o.ExtraFlag, before.ExtraFlag);
  EXPECT_EQ(o.Trace.QROpen, before.Trace.QROpen);

  // A text that ends inside its field is kept, even one using the whole field but the last unit.
  o = ValidOem();
  // The longest text that still counts as terminated: 255 letters with the zero in unit 255, the
  // last one. One letter more would make the field empty.
  for (size_t i = 0; i < 255; ++i) o.Monitor[i] = u'm';
  o.Monitor[255] = 0;
  memcpy(o.FavoriteName, u"Office", 14);
  SanitizeOemDev(&o);
  EXPECT_EQ(FieldTextLen(o.Monitor), 255u);
  EXPECT_EQ(std::u16string(o.FavoriteName), u"Office");
}
