// Installs fonts as a user would (userfonts::Stage: into $XDG_DATA_HOME/fonts) for the picture
// tests' run with them in view. Exit code 0 when the machine's fontconfig configuration would draw
// with them, 77 when it reads no user's fonts, 1 when they could not be written.
#include <cstdio>

#include "user_fonts.h"

int main() {
  const userfonts::Staged staged = userfonts::Stage();
  if (staged.newer.empty()) {
    std::fprintf(stderr, "the fonts could not be written into $XDG_DATA_HOME/fonts\n");
    return 1;
  }
  return userfonts::MachineWouldDrawThem(staged) ? 0 : 77;
}
