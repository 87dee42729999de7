// Monochrome glyphs whose marks stay marks: a small glyph drawn in whole dots loses what sets
// one Arabic letter apart from another when its dots, hamza or madda, each narrower than a dot
// and set apart from the letter by less than one, fuse with each other or with the letter. Each
// separate part of such a glyph's outline is rasterised on its own and, where it would touch a
// part already placed, moved a dot or two away from it, as a face hinted for the screen places
// them; and in a line, where a letter's marks would touch the next letter (the dots of yeh under
// the tail of reh), they move together away from it.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <winplat/gdiengine.h>

#include <vector>

namespace gdi {

// The farthest, in dots, a mark is moved.
constexpr int kMarkReach = 2;

// Rasterises a glyph's outline (26.6, y up) as 1-bit dots with its parts kept apart: `image` as
// FreeType lays out a monochrome bitmap, `marks` in the same layout the dots of its marks (the
// parts smaller than a third of `em`, the em in pixels, other than the largest). False when the
// outline is in one part or too large for parts to fuse, or FreeType fails: the glyph is then
// drawn as FreeType renders it whole.
bool render_marks_apart(FT_Library library, const FT_Outline& outline, double em, winplat::GlyphImage* image,
                        std::vector<BYTE>* marks);

// A glyph of a line: its image and its marks (none: null or empty) at its place in device pixels.
struct LineGlyph {
  POINTL pos{0, 0};
  const winplat::GlyphImage* image = nullptr;
  const std::vector<BYTE>* marks = nullptr;
};

// How far each glyph's marks move, together, so as to touch no dot of another glyph of the line
// nor their own letter: (0, 0) for a glyph without marks, for marks that touch nothing, and for
// marks that no move within kMarkReach frees. The line is taken from left to right.
std::vector<POINT> marks_apart_in_line(const std::vector<LineGlyph>& line);

// A glyph's image with its marks moved by (dx, dy); the image grows to hold them.
winplat::GlyphImage with_marks_moved(const winplat::GlyphImage& image, const std::vector<BYTE>& marks, int dx, int dy);

}  // namespace gdi
