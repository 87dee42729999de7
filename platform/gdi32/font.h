// Fonts realised for a device: a logical font's face found through the face-name table and
// fontconfig, opened with FreeType at the device's size, its glyphs rasterised as 1-bit bitmaps
// (no anti-aliasing) at the device's resolution; the faces of right-to-left scripts keep the dots,
// hamzas and maddas of small glyphs apart (glyphmarks.h). On a printer the glyphs are the face's own
// hinting; on the screen (memory and window DCs) FreeType's autohinter shapes them, which keeps
// small sizes' stems and bowls whole. Either way a glyph's bitmap, its advance and the advances
// text is measured and shaped with come from one load of the glyph, as Windows draws a hinted
// glyph with its hinted advance: letters neither crowd nor stand apart.
#pragma once

#include "draw.h"
#include "gdi_private.h"

#include <winplat/fonts.h>
#include <winplat/gdiengine.h>

#include <hb.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gdi {

struct FaceHandle;  // font.cpp: the FreeType face
struct Shape;       // draw.h

// A glyph's rasterised form and advance in device pixels along the font's baseline direction.
struct GlyphInfo {
  winplat::GlyphImage image;
  double adv_x = 0, adv_y = 0;  // the advance vector, y down
  LONG advance = 0;             // the unrotated advance (whole pixels)
  LONG abc_a = 0, abc_b = 0;    // left bearing and ink width of the unrotated glyph
  std::vector<BYTE> marks;      // the dots of its marks in the image's layout (none: empty)
};

class RealFont {
 public:
  // The font for a logical font drawn with scale_x, scale_y device pixels per logical unit.
  // screen: the glyphs of a screen DC (autohinted bitmaps).
  static std::shared_ptr<RealFont> realize(const LOGFONTW& lf, double scale_x, double scale_y, bool screen = false);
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

  // The glyph handle of a character: its index in the face, or, for a character the face lacks,
  // its index in an installed face that has it (font linking) with that face's slot in the bits
  // from kSlotShift; 0 when no face has it. Han and the other characters of the CJK face come
  // from it (slot 1), as before; right-to-left scripts and whatever the CJK face lacks from the
  // face fontconfig finds for the character's script.
  UINT glyph_index(char32_t c);
  // The slot of the face that draws a character (0: this face; kNoSlot: none has it).
  unsigned slot_of(char32_t c);
  // Whether this face itself has a character.
  bool has_char(char32_t c);
  // The font of a slot (this font for slot 0); null when it cannot be realised.
  RealFont* slot_font(unsigned slot);
  // The glyph of a handle (rotated by the escapement when rotated is true); null when FreeType
  // fails. The result stays valid as long as the font.
  const GlyphInfo* glyph(UINT index, bool rotated = true);
  // The unrotated advance of a glyph in whole device pixels (0 when FreeType fails), measured
  // from its outline: measuring text renders no bitmaps.
  LONG advance(UINT index);
  // A glyph handle as a 16-bit index of glyph-index text (GetCharacterPlacementW's lpGlyphs,
  // ETO_GLYPH_INDEX): the face's own glyphs keep their indices, a linked face's glyphs follow all
  // the glyphs of the faces before it; 0 when that lies beyond 16 bits. glyph_of_word turns it
  // back into a handle.
  WORD glyph_word(UINT hg);
  UINT glyph_of_word(WORD w);
  // Shapes a buffer of text with HarfBuzz on this face at its device size (26.6 positions, the
  // hinted advances the glyphs are drawn with); the extra advance of simulated bold is not in it.
  void shape(hb_buffer_t* buffer);
  LONG bold_strength() const { return bold_strength_; }  // 26.6, added to every advance
  static constexpr UINT kSlotShift = 24;
  static constexpr UINT kIndexMask = (1u << kSlotShift) - 1;
  // Below the slot, a handle may name the glyph with its marks moved (keep_marks_apart): the
  // move's code in the bits from kMovedShift, the face's glyph index (16 bits) below them.
  static constexpr UINT kMovedShift = 16;
  static constexpr UINT kGlyphMask = (1u << kMovedShift) - 1;
  // The glyphs of a line at their places (device pixels): where the marks of one would touch
  // another glyph, its handle becomes that of the same glyph with its marks moved apart.
  void keep_marks_apart(std::vector<winplat::EngineString::Glyph>& glyphs);
  // Appends the outline of a glyph, turned by the escapement, to a shape: its origin on the
  // baseline at (x, y) in device pixels, y down (curves as Béziers). False when FreeType fails.
  bool add_outline(UINT index, double x, double y, Shape& out);
  static constexpr UINT kLinkedGlyph = 1u << kSlotShift;  // slot 1, the CJK face
  static constexpr unsigned kNoSlot = ~0u;
  // The font object drivers get (its iUniq is uniq()).
  winplat::EngineFont& engine() { return engine_; }

 private:
  RealFont();
  bool open(const LOGFONTW& lf, double scale_x, double scale_y, bool screen,
            const winplat::FaceChoice* chosen = nullptr);
  bool load(UINT index, bool rotated, GlyphInfo* out);
  // How this font's glyphs are loaded: the face's hinting for monochrome on a printer, the
  // autohinter's on the screen.
  int32_t load_flags() const;
  // Loads a glyph's outline into the face's slot with the simulated bold and italic applied;
  // *advance is its hinted horizontal advance (26.6) from the same load. False when FreeType
  // fails. lock_ held.
  bool load_outline(UINT index, long* advance);
  // The same logical font on the CJK face, realised on first use; null for a CJK face itself.
  RealFont* linked();
  UINT glyph_count() const;
  // The slot of the face fontconfig gives for a character's script (kNoSlot when none has it).
  unsigned script_slot(char32_t c);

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
  // Whether the glyphs keep their marks apart (render_marks_apart): set for a face that draws a
  // right-to-left script.
  std::atomic<bool> keep_marks_{false};
  LONG bold_strength_ = 0;  // 26.6
  winplat::EngineFont engine_;
  double scale_x_ = 1, scale_y_ = 1;
  bool screen_ = false;
  std::mutex link_lock_;
  bool link_tried_ = false;
  std::shared_ptr<RealFont> linked_;
  // The faces of slots 2 and up, and the files they were opened from.
  std::vector<std::shared_ptr<RealFont>> fallbacks_;
  std::vector<std::string> fallback_files_;
  hb_font_t* hb_ = nullptr;  // on face_, made on first shaping; lock_ held
};

// The realised font selected into a DC (the DC's logical font at its current mapping).
std::shared_ptr<RealFont> dc_font(const Dc& dc);

// What the metric functions share: the DC under its lock and its realised font.
template <class F>
BOOL with_font(HDC hdc, F&& f) {
  return with_dc(hdc, [&](Dc& dc) {
    auto font = dc_font(dc);
    if (!font) {
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return false;
    }
    return f(dc, *font);
  });
}

// Device pixels as logical units of the DC's mapping.
LONG to_logical_x(const Dc& dc, double v);
LONG to_logical_y(const Dc& dc, double v);

}  // namespace gdi
