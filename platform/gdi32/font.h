// Fonts realised for a device: a logical font's face found through the face-name table and
// fontconfig, opened with FreeType at the device's size, its glyphs rasterised as 1-bit bitmaps
// (no anti-aliasing) at the device's resolution.
#pragma once

#include "gdi_private.h"

#include <winplat/fonts.h>
#include <winplat/gdiengine.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace gdi {

struct FaceHandle;  // font.cpp: the FreeType face
struct Shape;       // draw.h

// A glyph's rasterised form and advance in device pixels along the font's baseline direction.
struct GlyphInfo {
  winplat::GlyphImage image;
  double adv_x = 0, adv_y = 0;  // the advance vector, y down
  LONG advance = 0;             // the unrotated advance (whole pixels)
  LONG abc_a = 0, abc_b = 0;    // left bearing and ink width of the unrotated glyph
};

class RealFont {
 public:
  // The font for a logical font drawn with scale_x, scale_y device pixels per logical unit.
  static std::shared_ptr<RealFont> realize(const LOGFONTW& lf, double scale_x, double scale_y);
  ~RealFont();

  const LOGFONTW& logfont() const { return lf_; }
  const winplat::FaceChoice& choice() const { return choice_; }
  ULONG uniq() const { return uniq_; }
  // Metrics in device pixels.
  LONG ascent() const { return ascent_; }
  LONG descent() const { return descent_; }
  LONG em() const { return em_; }
  LONG ave_width() const { return ave_width_; }
  LONG max_width() const { return max_width_; }
  LONG external_leading() const { return ext_leading_; }
  // Underline and strike-out: top below the baseline (negative above) and thickness.
  LONG underline_pos() const { return ul_pos_; }
  LONG underline_size() const { return ul_size_; }
  LONG strike_pos() const { return so_pos_; }
  LONG strike_size() const { return so_size_; }
  bool fixed_pitch() const { return fixed_; }
  double angle() const { return angle_; }  // escapement in radians, counter-clockwise
  bool synthetic_bold() const { return synth_bold_; }
  bool synthetic_italic() const { return synth_italic_; }

  // The glyph index of a character (0 when neither the face nor its linked face has it). A
  // character the face lacks is taken from the linked CJK face, as Windows' font linking does:
  // its index then carries kLinkedGlyph.
  UINT glyph_index(char16_t c);
  // The glyph of an index (rotated by the escapement when rotated is true); null when FreeType
  // fails. The result stays valid as long as the font.
  const GlyphInfo* glyph(UINT index, bool rotated = true);
  // The unrotated advance of a glyph in whole device pixels (0 when FreeType fails), measured
  // from its outline: measuring text renders no bitmaps.
  LONG advance(UINT index);
  // Appends the outline of a glyph, turned by the escapement, to a shape: its origin on the
  // baseline at (x, y) in device pixels, y down (curves as Béziers). False when FreeType fails.
  bool add_outline(UINT index, double x, double y, Shape& out);
  static constexpr UINT kLinkedGlyph = 0x01000000;
  // The font object drivers get (its iUniq is uniq()).
  winplat::EngineFont& engine() { return engine_; }

 private:
  RealFont();
  bool open(const LOGFONTW& lf, double scale_x, double scale_y);
  bool load(UINT index, bool rotated, GlyphInfo* out);
  // Loads a glyph's outline into the face's slot with the simulated bold and italic applied;
  // *advance is its horizontal advance (26.6). False when FreeType fails. lock_ held.
  bool load_outline(UINT index, long* advance);
  // The same logical font on the CJK face, realised on first use; null for a CJK face itself.
  RealFont* linked();

  LOGFONTW lf_{};
  winplat::FaceChoice choice_;
  ULONG uniq_ = 0;
  std::unique_ptr<FaceHandle> face_;
  std::mutex lock_;
  std::map<UINT, std::unique_ptr<GlyphInfo>> glyphs_, upright_;
  std::map<UINT, LONG> advances_;  // of glyphs measured but not rendered
  LONG ascent_ = 0, descent_ = 0, em_ = 0, ave_width_ = 0, max_width_ = 0, ext_leading_ = 0;
  LONG ul_pos_ = 0, ul_size_ = 1, so_pos_ = 0, so_size_ = 1;
  bool fixed_ = false;
  double angle_ = 0;
  bool synth_bold_ = false, synth_italic_ = false;
  LONG bold_strength_ = 0;  // 26.6
  winplat::EngineFont engine_;
  double scale_x_ = 1, scale_y_ = 1;
  std::mutex link_lock_;
  bool link_tried_ = false;
  std::shared_ptr<RealFont> linked_;
};

// The realised font selected into a DC (the DC's logical font at its current mapping).
std::shared_ptr<RealFont> dc_font(const Dc& dc);

}  // namespace gdi
