// Length values (rounding, conversions, formats, comparison) and the debugger trace.
#include <windows.h>
#include <winplat/debug.h>

#include <gtest/gtest.h>

#include <string>

#include "lengthvalue.h"

namespace {

// Checks length conversion, rounding, formatting and comparison, then the debug print function,
// against fixed expected values. The length tests build their inputs through this helper, which
// fixes the resolution at 600 dots per inch, so 600 dots, 1 inch and 25.4 mm are the same length.
// The trace test shares the captured debug output with whatever ran before it, so it clears that
// first and drains it after each group of calls.
LengthValue Len(LONG unit, double value, DWORD decimals) { return LengthValue{600, unit, value, decimals}; }

}  // namespace

TEST(LengthValue, RoundingCutsToOneMoreDecimalInSinglePrecision) {
  const struct {
    LONG unit;
    double value;
    DWORD decimals;
    double mm;  // the cut value; the result is the nearest single-precision number to it or so
  } cases[] = {
      {LENGTH_UNIT_DOTS, 4961, 2, 210.015},    // 210.0157: the third decimal is cut, not rounded
      {LENGTH_UNIT_MM, 297.0049, 2, 297.004},  // not 297.005
      {LENGTH_UNIT_INCH, 1.0, 2, 25.4},
      {LENGTH_UNIT_MM, 12.34999, 0, 12.3},     // 0 decimals keep one
      {LENGTH_UNIT_MM, -1.25, 2, -1.249},      // toward zero, after adding 0.00001
  };
  for (const auto& c : cases) {
    LengthValue l = Len(c.unit, c.value, c.decimals);
    const double mm = LengthValue_ToMm(&l);
    // The tolerance is wider than single-precision error at these sizes but well below 0.001, so a
    // third decimal rounded up (210.016 instead of 210.015) still fails.
    EXPECT_NEAR(mm, c.mm, 1e-4) << c.value;
    EXPECT_EQ(static_cast<double>(static_cast<float>(mm)), mm) << c.value << " is a single-precision number";
  }
  // With exactly one decimal nothing is rounded at all.
  LengthValue one = Len(LENGTH_UNIT_MM, 210.04, 1);
  // 210.04 has no exact single-precision form, so exact equality also proves the value was not
  // narrowed.
  EXPECT_EQ(LengthValue_ToMm(&one), 210.04);
  EXPECT_EQ(LengthValue_Round(&one, 1.23456789), 1.23456789);
}

TEST(LengthValue, ConversionsToDots) {
  const struct {
    LONG unit;
    double value;
    double dots;
  } cases[] = {{LENGTH_UNIT_MM, 25.4, 600.0}, {LENGTH_UNIT_INCH, 8.5, 5100.0}, {LENGTH_UNIT_DOTS, 4960, 4960.0}};
  for (const auto& c : cases) {
    LengthValue l = Len(c.unit, c.value, 1);
    EXPECT_DOUBLE_EQ(LengthValue_ToDots(&l), c.dots) << c.value;
  }
  // A unit that matches none of the known ones gives 0 dots, not an error.
  LengthValue unknown = Len(7, 10.0, 1);
  EXPECT_EQ(LengthValue_ToDots(&unknown), 0.0);
}

TEST(LengthValue, FormatsWithTheLengthsDecimals) {
  WCHAR text[64];
  // 4960 dots are 209.973 mm or 8.2667 inches; the inch text 8.27 shows that formatting rounds to
  // nearest instead of cutting.
  LengthValue a4 = Len(LENGTH_UNIT_DOTS, 4960, 2);
  LengthValue_FormatMm(&a4, text);
  EXPECT_EQ(std::u16string(text), u"209.97");
  LengthValue_FormatInch(&a4, text);
  EXPECT_EQ(std::u16string(text), u"8.27");
  LengthValue letter = Len(LENGTH_UNIT_MM, 215.9, 1);
  LengthValue_FormatInch(&letter, text);
  EXPECT_EQ(std::u16string(text), u"8.5");
  LengthValue whole = Len(LENGTH_UNIT_INCH, 11, 0);
  LengthValue_FormatMm(&whole, text);
  EXPECT_EQ(std::u16string(text), u"279");
}

// At two decimals a difference of 0.0004 mm still matches and 0.001 mm does not. An unknown unit
// is unequal even to an identical value.
TEST(LengthValue, EqualsWithinHalfAUnitOfTheNextDecimal) {
  const struct {
    LengthValue a, b;
    bool equal;
  } cases[] = {
      {Len(LENGTH_UNIT_MM, 12.34, 2), Len(LENGTH_UNIT_MM, 12.3404, 2), true},
      {Len(LENGTH_UNIT_MM, 12.34, 2), Len(LENGTH_UNIT_MM, 12.341, 2), false},
      {Len(LENGTH_UNIT_MM, 25.4, 2), Len(LENGTH_UNIT_INCH, 1.0, 2), true},
      {Len(LENGTH_UNIT_INCH, 8.5, 2), Len(LENGTH_UNIT_DOTS, 5100, 2), true},
      {Len(LENGTH_UNIT_DOTS, 600, 2), Len(LENGTH_UNIT_MM, 25.4, 2), true},
      {Len(LENGTH_UNIT_DOTS, 601, 2), Len(LENGTH_UNIT_MM, 25.4, 2), false},
      {Len(5, 1.0, 2), Len(5, 1.0, 2), false},  // unknown unit
  };
  for (const auto& c : cases)
    EXPECT_EQ(LengthValue_Equals(&c.a, &c.b), c.equal) << c.a.value << " vs " << c.b.value;
}

TEST(DebugPrint, FormatsAndGrowsItsBuffer) {
  winplat::clear_debug_output();
  EXPECT_TRUE(DebugPrintA("Registry_GetHL fail, level:%d, error code is %d\n", 2, 1801));
  const std::string long1500(1500, 'x');
  EXPECT_TRUE(DebugPrintA("%s", long1500.c_str()));
  auto out = winplat::take_debug_output();
  // Each call must arrive as one entry, however long; the assertion also guards the indexing
  // below.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "Registry_GetHL fail, level:2, error code is 1801\n");
  EXPECT_EQ(out[1], long1500);

  // Beyond the tenth buffer (524,288 bytes) the text is cut and the answer is false.
  const std::string huge(600000, 'y');
  EXPECT_FALSE(DebugPrintA("%s", huge.c_str()));
  out = winplat::take_debug_output();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], std::string(524288, 'y'));

  // A null format fails and emits nothing; the list is empty here because the previous take
  // drained it.
  EXPECT_FALSE(DebugPrintA(nullptr));
  EXPECT_TRUE(winplat::take_debug_output().empty());
}
