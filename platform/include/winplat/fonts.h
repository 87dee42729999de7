// How gdi32 finds the face of a logical font: the Windows face names the system uses map to the
// installed metric-compatible faces; any other name falls back by character set, pitch and family.
#pragma once

#include <windows.h>

#include <string>

namespace winplat {

struct FaceChoice {
  std::u16string windows_name;  // what GetTextFaceW answers
  std::string family;           // the fontconfig family asked for
  std::string file;             // the font file fontconfig gave (empty when none was found)
  int index = 0;                // the face within that file
  bool bold = false;            // the file's face is bold / italic itself
  bool italic = false;
};

// The face gdi32 uses for a logical font.
FaceChoice choose_face(const LOGFONTW& lf);

}  // namespace winplat
