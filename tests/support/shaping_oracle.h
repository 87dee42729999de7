// The oracle for shaped text: a face found by its family through fontconfig, opened with FreeType
// at an em in pixels and shaped by HarfBuzz directly, with the hinted monochrome advances and
// bitmaps drawn text is made of: the face's own hinting as a printer draws it, or the autohinter's
// as the screen does (screen = true).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace oracle {

struct Glyph {
  unsigned id = 0;
  long advance = 0;  // whole pixels
  long x_offset = 0, y_offset = 0;
};

class ShapingFace {
 public:
  ShapingFace(const char* family, long em, bool screen = false)
      : flags_(screen ? FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT
                      : FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) {
    FcInit();
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &res)) {
      FcChar8* file = nullptr;
      FcChar8* got = nullptr;
      int index = 0;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) file_ = reinterpret_cast<const char*>(file);
      if (FcPatternGetString(match, FC_FAMILY, 0, &got) == FcResultMatch) family_ = reinterpret_cast<const char*>(got);
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      index_ = index;
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    if (family_ != family || FT_Init_FreeType(&lib_) != 0) return;
    if (FT_New_Face(lib_, file_.c_str(), index_, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em));
    font_ = hb_ft_font_create(face_, nullptr);
    hb_ft_font_set_load_flags(font_, flags_);
  }
  ~ShapingFace() {
    if (font_) hb_font_destroy(font_);
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  ShapingFace(const ShapingFace&) = delete;
  ShapingFace& operator=(const ShapingFace&) = delete;

  bool ok() const { return font_ != nullptr; }
  FT_Face face() const { return face_; }
  unsigned index_of(char32_t c) const { return FT_Get_Char_Index(face_, c); }

  // The glyphs of a run, left to right as they stand, with HarfBuzz's advances and offsets in
  // whole pixels.
  std::vector<Glyph> shape(const std::u16string& text, bool rtl) const {
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font_, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    std::vector<Glyph> out;
    for (unsigned i = 0; i < n; ++i)
      out.push_back(Glyph{info[i].codepoint, (pos[i].x_advance + 32) >> 6, (pos[i].x_offset + 32) >> 6,
                          (pos[i].y_offset + 32) >> 6});
    hb_buffer_destroy(buf);
    return out;
  }

  // FreeType's hinted advance of a glyph in whole pixels.
  long advance(unsigned glyph) const {
    if (FT_Load_Glyph(face_, glyph, flags_) != 0) return 0;
    return (face_->glyph->advance.x + 32) >> 6;
  }

  // FreeType's monochrome dots of a glyph whose origin is at (x, y), y down.
  void dots(unsigned glyph, long x, long y, std::set<std::pair<long, long>>* out) const {
    if (FT_Load_Glyph(face_, glyph, flags_) != 0 || FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c)
        if (bm.buffer[r * static_cast<unsigned>(bm.pitch) + c / 8] & (0x80 >> (c % 8)))
          out->insert({x + face_->glyph->bitmap_left + static_cast<long>(c), y - face_->glyph->bitmap_top + static_cast<long>(r)});
  }

 private:
  FT_Int32 flags_;
  std::string file_, family_;
  int index_ = 0;
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  hb_font_t* font_ = nullptr;
};

}  // namespace oracle
