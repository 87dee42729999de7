// Shared by the drawing-command tests: a decoded page compared dot by dot with what was drawn.
#pragma once

#include <jobstream/jobstream.h>

#include <functional>
#include <sstream>
#include <string>

namespace rasgraftest {

// What a dot should carry: paper, red (magenta and yellow) or blue (cyan and magenta).
enum class Ink { Paper, Red, Blue };

// Compares every dot of a width x height page with the expected inks; empty when they agree,
// else the first few dots that differ.
inline std::string ComparePage(const jobstream::PageImage& page, int width, int height,
                               const std::function<Ink(int x, int y)>& expect) {
  std::ostringstream out;
  int shown = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Ink want = expect(x, y);
      const bool c = page.Dot(jobstream::kCyan, x, y) != 0;
      const bool m = page.Dot(jobstream::kMagenta, x, y) != 0;
      const bool ye = page.Dot(jobstream::kYellow, x, y) != 0;
      const bool ok = want == Ink::Paper ? !c && !m && !ye : want == Ink::Red ? !c && m && ye : c && m && !ye;
      if (!ok && shown++ < 8)
        out << " (" << x << "," << y << ") wants " << static_cast<int>(want) << " has c" << c << " m" << m << " y"
            << ye << ";";
    }
  }
  return out.str();
}

}  // namespace rasgraftest
