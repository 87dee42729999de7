// Every test program draws with the project's fonts (scripts/fonts.conf), not with whatever fonts
// the machine has: fontconfig reads the configuration FONTCONFIG_FILE names when it first starts,
// which is after this, and the programs a test starts inherit the variable.
#include <stdlib.h>

namespace {

const bool kProjectFonts = setenv("FONTCONFIG_FILE", RC_FONTCONFIG_FILE, 1) == 0;

}  // namespace
