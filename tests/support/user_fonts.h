// Fonts a user installed: a later version of Liberation Sans (testfont::NewerLiberationSans) and a
// fallback face with glyphs for the invisible format characters (testfont::FormatMarksFace), in
// the user's font folder ($XDG_DATA_HOME/fonts), where the machine's fontconfig configuration
// finds them and prefers the newer Liberation Sans to the packaged one.
#pragma once

#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "test_font.h"

namespace userfonts {

struct Staged {
  std::string newer, marks;  // their files; empty when they could not be written
};

// Writes them into the user's font folder; nothing when XDG_DATA_HOME is not set.
inline Staged Stage() {
  const char* data = getenv("XDG_DATA_HOME");
  if (!data || !*data) return {};
  const std::string folder = std::string(data) + "/fonts";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  Staged staged{folder + "/LiberationSans-Newer.ttf", folder + "/FormatMarks.ttf"};
  if (error || !testfont::Write(testfont::NewerLiberationSans(), staged.newer) ||
      !testfont::Write(testfont::FormatMarksFace(), staged.marks))
    return {};
  return staged;
}

// The file of the face a configuration matches a family with (empty when none).
inline std::string Match(FcConfig* config, const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  std::string file;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch) file = reinterpret_cast<char*>(name);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

// Whether a configuration lists a font file.
inline bool Lists(FcConfig* config, const std::string& file) {
  if (FcFontSet* set = FcConfigGetFonts(config, FcSetSystem))
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &name) == FcResultMatch && file == reinterpret_cast<char*>(name))
        return true;
    }
  return false;
}

// Whether the machine's own configuration (fonts.conf, whatever FONTCONFIG_FILE names) would draw
// with them: it lists both and matches Liberation Sans with the newer.
inline bool MachineWouldDrawThem(const Staged& staged) {
  FcConfig* machine = FcConfigCreate();
  const bool loaded = FcConfigParseAndLoad(machine, reinterpret_cast<const FcChar8*>("fonts.conf"), FcTrue) &&
                      FcConfigBuildFonts(machine);
  const bool would = loaded && !staged.newer.empty() && Lists(machine, staged.marks) &&
                     Match(machine, "Liberation Sans") == staged.newer;
  FcConfigDestroy(machine);
  return would;
}

}  // namespace userfonts
