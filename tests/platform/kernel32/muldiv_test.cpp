// MulDiv: a 64-bit product divided and rounded half away from zero; -1 for a zero divisor or a
// result beyond an int.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit) {
  const struct {
    int number, numerator, denominator, want;
  } cases[] = {
      {10, 3, 4, 8},       {-10, 3, 4, -8},     {10, -3, 4, -8},   {10, 3, -4, -8}, {-10, -3, -4, -8},
      {5, 1, 2, 3},        {-5, 1, 2, -3},      {7, 1, 3, 2},      {8, 1, 3, 3},    {0, 5, 7, 0},
      {185, 96, 2540, 7},  {7, 2540, 96, 185},  {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX, 2, 1, -1}, {INT_MIN, 1, 1, INT_MIN}, {1, 1, 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.want)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

}  // namespace
