// artdraw: draws the pictures of the user interfaces at build time - icons and pictures from SVG
// files (librsvg with cairo), and the families of paper pictures (layouts, posters, booklets,
// two-sided printing, output order, feed direction, ID-card layouts) from a few parameters - and
// writes them as Windows bitmaps, icons and cursors with a resource script naming them.
//
//   artdraw OUTDIR LIST...
//
// Each line of a list is blank, a comment (#) or one picture; SVG files are named relative to the
// list's folder. GROUND is white, #RRGGBB, or key:#RRGGBB (a colour the program draws
// transparent: the picture is drawn hard-edged on it, without blending into the key).
//
//   plain    ID W H GROUND                     a plain ground (a background the controls stand on)
//   skin     ID W H GROUND                     a button's face in that colour, lit from the top left
//   mask     ID W H                            a button's shape: black, rounded corners, on white
//   svg      ID W H GROUND FILE                the SVG file scaled over the ground
//   button   ID W H STATE FILE                 a button face (normal, down, over, disabled, or a
//                                              raised face of a colour #RRGGBB) with the SVG
//                                              symbol centred on it (FILE -: a face alone)
//   icon     ID FILE SIZE...                   an icon holding the SVG at each size
//   cursor   ID SIZE HOTX HOTY FILE            a cursor (hot spot in pixels of the SIZE square)
//   layout   ID W H ORIENT UP ORDER BORDER     several pages a sheet, numbered in their order
//   poster   ID W H ORIENT TILES COLOUR        a page tiled over TILES x TILES sheets, cut lines
//   booklet  ID W H ORIENT COLOUR              the folded sheet of a booklet
//   duplex   ID W H ORIENT COLOUR MODE         one sheet, or turned on its long or short edge, or a booklet
//   stack    ID W H COLLATE REVERSE            output stacks of numbered sheets
//   feed     ID W H EDGE GROUND                the sheet's edge that goes into the printer first
//   idcard   ID W H KIND                       where the card's two sides go on the page
//
// ORIENT is portrait or landscape; COLOUR colour or mono; BORDER border or none; ORDER right-down,
// down-right, left-down, down-left (rows or columns first, from the left or the right; for two
// pages: right-down is left to right or top to bottom, left-down the reverse).
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "artdraw: %s: %s\n", where.c_str(), why.c_str());
  std::exit(1);
}

struct Rgb {
  double r, g, b;
};
Rgb Hex(unsigned v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

struct Ground {
  Rgb colour{1, 1, 1};
  bool key = false;
};

bool ParseColour(const std::string& s, Rgb& c) {
  if (s == "white") return c = {1, 1, 1}, true;
  if (s.size() != 7 || s[0] != '#') return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
  if (*end) return false;
  c = Hex(unsigned(v));
  return true;
}

bool ParseGround(std::string s, Ground& g) {
  g.key = s.rfind("key:", 0) == 0;
  if (g.key) s.erase(0, 4);
  return ParseColour(s, g.colour);
}

// A drawing surface of straight ARGB pixels.
struct Picture {
  cairo_surface_t* surface;
  cairo_t* cr;
  int w, h;
  Picture(int width, int height) : w(width), h(height) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr = cairo_create(surface);
  }
  ~Picture() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  // The pixel at x, y as unpremultiplied r, g, b, a.
  void At(int x, int y, uint8_t out[4]) const {
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + size_t(y) * cairo_image_surface_get_stride(surface);
    uint32_t p;
    std::memcpy(&p, row + size_t(x) * 4, 4);
    const unsigned a = p >> 24;
    auto un = [a](unsigned v) { return a ? uint8_t(std::min(255u, (v * 255 + a / 2) / a)) : uint8_t(0); };
    out[0] = un((p >> 16) & 255), out[1] = un((p >> 8) & 255), out[2] = un(p & 255), out[3] = uint8_t(a);
  }
};

void SetColour(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void RenderSvg(cairo_t* cr, const std::string& file, double x, double y, double w, double h) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
  if (!handle) Fail(file, error ? error->message : "cannot read");
  const RsvgRectangle viewport{x, y, w, h};
  if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) Fail(file, error ? error->message : "cannot draw");
  g_object_unref(handle);
}

// ---- Writing the files ----

void Put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// BITMAPINFOHEADER; for icons and cursors the height counts the image and its mask.
void PutInfoHeader(std::vector<uint8_t>& out, int w, int h, int bits, uint32_t imageSize) {
  Put32(out, 40);
  Put32(out, uint32_t(w));
  Put32(out, uint32_t(h));
  Put16(out, 1);
  Put16(out, unsigned(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
}

// A 24-bit bitmap of the picture laid on its ground: blended over it, or - on a key colour - each
// pixel either the picture's own colour or the key.
std::vector<uint8_t> BmpFile(const Picture& p, const Ground& ground) {
  const uint32_t stride = (uint32_t(p.w) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * uint32_t(p.h);
  std::vector<uint8_t> out{'B', 'M'};
  Put32(out, 14 + 40 + imageSize);
  Put32(out, 0);
  Put32(out, 14 + 40);
  PutInfoHeader(out, p.w, p.h, 24, imageSize);
  const double gr = ground.colour.r * 255, gg = ground.colour.g * 255, gb = ground.colour.b * 255;
  for (int y = p.h - 1; y >= 0; --y) {
    for (int x = 0; x < p.w; ++x) {
      uint8_t c[4];
      p.At(x, y, c);
      double r, g, b;
      if (ground.key) {
        const bool solid = c[3] >= 128;
        r = solid ? c[0] : gr, g = solid ? c[1] : gg, b = solid ? c[2] : gb;
      } else {
        const double a = c[3] / 255.0;
        r = c[0] * a + gr * (1 - a), g = c[1] * a + gg * (1 - a), b = c[2] * a + gb * (1 - a);
      }
      out.push_back(uint8_t(std::lround(b)));
      out.push_back(uint8_t(std::lround(g)));
      out.push_back(uint8_t(std::lround(r)));
    }
    for (uint32_t pad = uint32_t(p.w) * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

// One icon or cursor image: 32 bits with alpha, and the AND mask set where fully transparent.
std::vector<uint8_t> IconImage(const Picture& p) {
  const uint32_t maskStride = ((uint32_t(p.w) + 31) / 32) * 4;
  const uint32_t imageSize = uint32_t(p.w) * uint32_t(p.h) * 4 + maskStride * uint32_t(p.h);
  std::vector<uint8_t> image;
  PutInfoHeader(image, p.w, p.h * 2, 32, imageSize);
  for (int y = p.h - 1; y >= 0; --y)
    for (int x = 0; x < p.w; ++x) {
      uint8_t c[4];
      p.At(x, y, c);
      image.insert(image.end(), {c[2], c[1], c[0], c[3]});
    }
  for (int y = p.h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < p.w; ++x) {
      uint8_t c[4];
      p.At(x, y, c);
      if (c[3] == 0) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    }
    image.insert(image.end(), row.begin(), row.end());
  }
  return image;
}

// An icon file of several images, or a cursor file of one (the directory's two words that are
// planes and bit count for an icon hold the hot spot).
std::vector<uint8_t> IconFile(const std::vector<const Picture*>& pictures, bool cursor, int hotX, int hotY) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, cursor ? 2 : 1);
  Put16(out, unsigned(pictures.size()));
  std::vector<std::vector<uint8_t>> images;
  for (const Picture* p : pictures) images.push_back(IconImage(*p));
  uint32_t offset = 6 + 16 * uint32_t(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    out.push_back(uint8_t(pictures[i]->w >= 256 ? 0 : pictures[i]->w));
    out.push_back(uint8_t(pictures[i]->h >= 256 ? 0 : pictures[i]->h));
    out.push_back(0);
    out.push_back(0);
    Put16(out, cursor ? unsigned(hotX) : 1);
    Put16(out, cursor ? unsigned(hotY) : 32);
    Put32(out, uint32_t(images[i].size()));
    Put32(out, offset);
    offset += uint32_t(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!f) Fail(path, "cannot write");
}

// ---- Paper ----

const Rgb kInk = Hex(0x202020), kEdge = Hex(0x707478), kShadow = Hex(0xA0A4A8), kPaper = Hex(0xFFFFFF),
          kLine = Hex(0x8C9096), kNumber = Hex(0x1F3F8F), kCut = Hex(0xD02020), kArrow = Hex(0x2060C0);

// The digits, 5 x 7, each row's bit 4 the leftmost column.
constexpr uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// A number in whole pixels at the largest scale that fits w x h (at least 1), centred there.
void DrawNumber(cairo_t* cr, int n, double x, double y, double w, double h, Rgb ink) {
  const std::string digits = std::to_string(n);
  const int textW = int(digits.size()) * 6 - 1;
  const int scale = std::max(1, std::min(int(w / textW), int(h / 7)));
  double left = std::round(x + (w - textW * scale) / 2), top = std::round(y + (h - 7 * scale) / 2);
  SetColour(cr, ink);
  for (char d : digits) {
    const uint8_t* rows = kDigits[d - '0'];
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (rows[r] & (0x10 >> c)) cairo_rectangle(cr, left + c * scale, top + r * scale, scale, scale);
    left += 6 * scale;
  }
  cairo_fill(cr);
}

// A sheet of paper with its edge and a shadow to the bottom right (light from the top left).
void DrawSheet(cairo_t* cr, double x, double y, double w, double h) {
  x = std::round(x), y = std::round(y), w = std::round(w), h = std::round(h);
  SetColour(cr, kShadow);
  cairo_rectangle(cr, x + 2, y + 2, w, h);
  cairo_fill(cr);
  SetColour(cr, kPaper);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  SetColour(cr, kEdge);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
  cairo_stroke(cr);
}

// What a page holds: lines of text, and a picture (coloured or grey) when there is room; or a
// picture over the whole page.
void DrawContent(cairo_t* cr, double x, double y, double w, double h, bool colour, bool wholePicture = false,
                 bool picture = true) {
  const double pad = wholePicture ? 0 : std::max(2.0, std::round(std::min(w, h) / 8));
  const double left = x + pad, right = x + w - pad;
  double top = y + pad;
  if ((picture && h > 40 && w > 30) || wholePicture) {
    // A picture: sky, sun and a hill.
    const double ph = wholePicture ? h : std::round((h - 2 * pad) * 0.35), pw = right - left;
    SetColour(cr, colour ? Hex(0xBFDDF5) : Hex(0xDADADA));
    cairo_rectangle(cr, left, top, pw, ph);
    cairo_fill(cr);
    SetColour(cr, colour ? Hex(0xF2B620) : Hex(0x9A9A9A));
    cairo_arc(cr, left + pw * 0.75, top + ph * 0.35, ph * 0.2, 0, 2 * M_PI);
    cairo_fill(cr);
    SetColour(cr, colour ? Hex(0x3C9A3C) : Hex(0x6E6E6E));
    cairo_move_to(cr, left, top + ph);
    cairo_line_to(cr, left + pw * 0.35, top + ph * 0.4);
    cairo_line_to(cr, left + pw * 0.7, top + ph);
    cairo_close_path(cr);
    cairo_fill(cr);
    top += ph + pad;
    if (wholePicture) return;
  }
  // (Dark enough to stay when the preview lightens the picture for a low density.)
  SetColour(cr, colour ? Hex(0x5A7CB0) : kLine);
  const double step = std::max(2.0, std::round(h / 14));
  for (double ly = top; ly + 1 <= y + h - pad; ly += step) {
    const double lineRight = (int((ly - top) / step) % 4 == 3) ? left + (right - left) * 0.6 : right;
    cairo_rectangle(cr, left, std::round(ly), lineRight - left, 1);
  }
  cairo_fill(cr);
}

struct Box {
  double x, y, w, h;
};

// The sheet's box: a portrait sheet fills the picture's height, a landscape one its width
// (A-series proportions), centred.
Box SheetBox(int w, int h, bool landscape, double margin) {
  const double ratio = 1.414;
  const double aw = w - 2 * margin - 2, ah = h - 2 * margin - 2;
  double sw, sh;
  if (landscape) {
    sw = aw, sh = std::round(sw / ratio);
    if (sh > ah) sh = ah, sw = std::round(sh * ratio);
  } else {
    sh = ah, sw = std::round(sh / ratio);
    if (sw > aw) sw = aw, sh = std::round(sw * ratio);
  }
  return {std::round((w - 2 - sw) / 2), std::round((h - 2 - sh) / 2), sw, sh};
}

// Several pages on one sheet, numbered in their order.
void DrawLayout(Picture& p, bool landscape, int up, const std::string& order, bool border) {
  int cols, rows;
  switch (up) {
    case 1: cols = rows = 1; break;
    case 2: cols = landscape ? 1 : 2, rows = landscape ? 2 : 1; break;
    case 4: cols = rows = 2; break;
    case 8: cols = landscape ? 2 : 4, rows = landscape ? 4 : 2; break;
    case 16: cols = rows = 4; break;
    default: Fail("layout", "pages a sheet must be 1, 2, 4, 8 or 16");
  }
  // The sheet is turned when the pages' grid is not square.
  const bool sheetLandscape = (cols == rows) ? landscape : cols > rows;
  const Box s = SheetBox(p.w, p.h, sheetLandscape, 4);
  DrawSheet(p.cr, s.x, s.y, s.w, s.h);
  const double m = up == 1 ? 0 : 3;
  const double cw = (s.w - 2 * m) / cols, ch = (s.h - 2 * m) / rows;
  const bool fromRight = order == "left-down" || order == "down-left";
  const bool columnsFirst = order == "down-right" || order == "down-left";
  for (int i = 0; i < up; ++i) {
    int c, r;
    if (columnsFirst) c = i / rows, r = i % rows;
    else r = i / cols, c = i % cols;
    // Two pages in a column: from the bottom up is the reverse of top to bottom.
    if (fromRight && cols == 1) r = rows - 1 - r;
    else if (fromRight) c = cols - 1 - c;
    const double x = std::round(s.x + m + c * cw), y = std::round(s.y + m + r * ch);
    const double w = std::round(s.x + m + (c + 1) * cw) - x, h = std::round(s.y + m + (r + 1) * ch) - y;
    const double gap = up == 1 ? 4 : 2;
    DrawContent(p.cr, x + gap, y + gap, w - 2 * gap, h - 2 * gap, false, false, up == 1);
    if (up > 1) {
      // The number on a white patch in the middle of the page, so that it stands out of the lines.
      // (Its size from the grid's cells, so that every page's number has the same.)
      const double nw = std::floor(std::min(cw * 0.6, ch * 0.6 * 11 / 7)), nh = std::floor(std::min(ch * 0.5, nw * 7 / 11));
      const double nx = std::round(x + (w - nw) / 2), ny = std::round(y + (h - nh) / 2);
      SetColour(p.cr, kPaper);
      cairo_rectangle(p.cr, x + gap, ny - 2, w - 2 * gap, nh + 4);
      cairo_fill(p.cr);
      DrawNumber(p.cr, i + 1, nx, ny, nw, nh, kNumber);
    }
    if (border) {
      SetColour(p.cr, kInk);
      cairo_rectangle(p.cr, x + 1.5, y + 1.5, w - 3, h - 3);
      cairo_stroke(p.cr);
    }
  }
}

void Dashed(cairo_t* cr, double x0, double y0, double x1, double y1, Rgb c) {
  const double dash[] = {3, 2};
  cairo_set_dash(cr, dash, 2, 0);
  SetColour(cr, c);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// One page tiled over tiles x tiles sheets, the cut lines between them.
void DrawPoster(Picture& p, bool landscape, int tiles, bool colour) {
  const Box s = SheetBox(p.w, p.h, landscape, 4);
  const double gap = tiles == 2 ? 4 : 3;
  const double tw = (s.w - gap * (tiles - 1)) / tiles, th = (s.h - gap * (tiles - 1)) / tiles;
  // The whole page drawn once, then shown through each sheet's window.
  Picture page(static_cast<int>(s.w), static_cast<int>(s.h));
  SetColour(page.cr, kPaper);
  cairo_paint(page.cr);
  DrawContent(page.cr, 0, 0, s.w, s.h, colour, true);
  for (int r = 0; r < tiles; ++r)
    for (int c = 0; c < tiles; ++c) {
      const double x = std::round(s.x + c * (tw + gap)), y = std::round(s.y + r * (th + gap));
      const double w = std::round(tw), h = std::round(th);
      DrawSheet(p.cr, x, y, w, h);
      cairo_save(p.cr);
      cairo_rectangle(p.cr, x + 1, y + 1, w - 2, h - 2);
      cairo_clip(p.cr);
      cairo_set_source_surface(p.cr, page.surface, x - c * w, y - r * h);
      cairo_paint(p.cr);
      cairo_restore(p.cr);
    }
  cairo_set_line_width(p.cr, 1);
  for (int k = 1; k < tiles; ++k) {
    const double x = std::round(s.x + k * (tw + gap) - gap / 2) + 0.5;
    Dashed(p.cr, x, s.y - 3, x, s.y + s.h + 3, kCut);
    const double y = std::round(s.y + k * (th + gap) - gap / 2) + 0.5;
    Dashed(p.cr, s.x - 3, y, s.x + s.w + 3, y, kCut);
  }
}

// A curved arrow from (x0, y0) to (x1, y1), bulging by bend, with its head at the end.
void Arrow(cairo_t* cr, double x0, double y0, double x1, double y1, double bend, Rgb c, double width = 1.5) {
  const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2, dx = x1 - x0, dy = y1 - y0;
  const double len = std::hypot(dx, dy);
  const double cx = mx - dy / len * bend, cy = my + dx / len * bend;
  SetColour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x0, y0);
  cairo_curve_to(cr, cx, cy, cx, cy, x1, y1);
  cairo_stroke(cr);
  const double ax = x1 - cx, ay = y1 - cy, al = std::hypot(ax, ay), ux = ax / al, uy = ay / al;
  const double head = 3 + width;
  cairo_move_to(cr, x1 + ux * 1.5, y1 + uy * 1.5);
  cairo_line_to(cr, x1 - ux * head - uy * head * 0.6, y1 - uy * head + ux * head * 0.6);
  cairo_line_to(cr, x1 - ux * head + uy * head * 0.6, y1 - uy * head - ux * head * 0.6);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The folded booklet: the open spread of two numbered pages with the fold between them, and the
// folded sheets under it.
void DrawBookletSpread(cairo_t* cr, double x, double y, double w, double h, bool colour, bool numbered) {
  const double half = std::round(w / 2);
  DrawSheet(cr, x, y, w, h);
  DrawContent(cr, x + 2, y + 2, half - 4, h - 4, colour);
  DrawContent(cr, x + half + 2, y + 2, w - half - 4, h - 4, colour);
  cairo_set_line_width(cr, 1);
  Dashed(cr, x + half + 0.5, y, x + half + 0.5, y + h, kEdge);
  if (numbered) {
    DrawNumber(cr, 2, x + 2, y + h - 11, half - 4, 9, kNumber);
    DrawNumber(cr, 3, x + half + 2, y + h - 11, w - half - 4, 9, kNumber);
  }
}

void DrawBooklet(Picture& p, bool landscape, bool colour) {
  // The spread (two pages side by side on a sheet turned across them).
  const double pageRatio = landscape ? 1 / 1.414 : 1.414;  // the page's height over its width
  double sw = p.w - 12, sh = std::round(sw / 2 * pageRatio);
  if (sh > p.h * 0.5) sh = std::round(p.h * 0.5), sw = std::round(sh / pageRatio * 2);
  const double sx = std::round((p.w - sw) / 2), sy = 8;
  DrawBookletSpread(p.cr, sx, sy, sw, sh, colour, true);
  // Below, the closed booklet: the cover (page 1) on the pages behind it.
  const double bw = std::round(sw / 2 * 0.8), bh = std::round(bw * pageRatio);
  const double bx = std::round((p.w - bw) / 2 - 2), by = std::round(sy + sh + 10);
  for (int k = 2; k >= 0; --k) DrawSheet(p.cr, bx + 2 * k, by + 2 * k - 2 * k, bw, std::min(bh, p.h - by - 4));
  const double bh2 = std::min(bh, p.h - by - 4);
  DrawContent(p.cr, bx + 2, by + 2, bw - 4, bh2 - 4, colour);
  SetColour(p.cr, kEdge);
  cairo_rectangle(p.cr, bx, by, 2, bh2);  // the spine
  cairo_fill(p.cr);
  DrawNumber(p.cr, 1, bx + 2, by + bh2 - 11, bw - 4, 9, kNumber);
}

// One sheet; or its front and back, turned on its long or short edge; or a booklet.
void DrawDuplex(Picture& p, bool landscape, bool colour, const std::string& mode) {
  const double pw = landscape ? 36 : 26, ph = landscape ? 26 : 36;
  if (mode == "one") {
    const double x = std::round((p.w - pw) / 2), y = std::round((p.h - ph) / 2);
    DrawSheet(p.cr, x, y, pw, ph);
    DrawContent(p.cr, x + 1, y + 1, pw - 2, ph - 2, colour);
    DrawNumber(p.cr, 1, x, y + ph - 10, pw, 8, kNumber);
    return;
  }
  if (mode == "booklet") {
    const double sw = landscape ? 60 : 56, sh = landscape ? 22 : 40;
    DrawBookletSpread(p.cr, std::round((p.w - sw) / 2), std::round((p.h - sh) / 2), sw, sh, colour, true);
    return;
  }
  // Front at the left, back at the right, the arrow of the turn between them. The back's content
  // is upside down when the sheet is turned across its content's lines.
  const bool longEdge = mode == "long";
  const double gap = 14, x0 = std::round((p.w - 2 * pw - gap) / 2), y = std::round((p.h - ph) / 2 + 4);
  const double x1 = x0 + pw + gap;
  DrawSheet(p.cr, x0, y, pw, ph);
  DrawContent(p.cr, x0 + 1, y + 1, pw - 2, ph - 2, colour);
  DrawNumber(p.cr, 1, x0, y + ph - 10, pw, 8, kNumber);
  DrawSheet(p.cr, x1, y, pw, ph);
  // Portrait turned on its long edge (a book) or landscape on its short edge (also sideways):
  // the back reads upright; otherwise it is upside down.
  const bool upright = (longEdge && !landscape) || (!longEdge && landscape);
  cairo_save(p.cr);
  if (!upright) {
    cairo_translate(p.cr, x1 + pw, y + ph);
    cairo_scale(p.cr, -1, -1);
    cairo_translate(p.cr, -x1, -y);
  }
  DrawContent(p.cr, x1 + 1, y + 1, pw - 2, ph - 2, colour);
  cairo_restore(p.cr);
  DrawNumber(p.cr, 2, x1, upright ? y + ph - 10 : y + 2, pw, 8, kNumber);
  // The edge the sheet turns on, thick on both sides (the left one when the back reads upright,
  // else the top one), and the arrow of the turn.
  SetColour(p.cr, kArrow);
  for (double x : {x0, x1}) cairo_rectangle(p.cr, x, y, upright ? 2 : pw, upright ? ph : 2);
  cairo_fill(p.cr);
  if (upright) Arrow(p.cr, x0 + pw * 0.5, y - 3, x1 + pw * 0.5, y - 3, -10, kArrow);
  else Arrow(p.cr, x0 + pw + 2, y + ph * 0.75, x0 + pw + gap - 2, y + ph * 0.25, 6, kArrow);
}

// Stacks of output sheets, each sheet's number at its visible corner.
void DrawStacks(Picture& p, bool collate, bool reverse) {
  std::vector<std::vector<int>> stacks;
  if (collate) stacks = {{1, 2, 3}, {1, 2, 3}};
  else stacks = {{1, 1}, {2, 2}, {3, 3}};
  if (reverse) {
    std::reverse(stacks.begin(), stacks.end());
    for (auto& s : stacks) std::reverse(s.begin(), s.end());
  }
  const double sw = 28, sh = 38, step = 7;
  double width = 0;
  for (const auto& s : stacks) width += sw + step * double(s.size() - 1);
  const double gap = 12;
  width += gap * double(stacks.size() - 1);
  double x = std::round((p.w - width) / 2);
  for (const auto& s : stacks) {
    // The first sheet out lies at the back (top left), each later one in front of it.
    const double y0 = std::round((p.h - sh - step * double(s.size() - 1)) / 2);
    for (size_t k = 0; k < s.size(); ++k) {
      const double sx = x + step * double(k), sy = y0 + step * double(k);
      DrawSheet(p.cr, sx, sy, sw, sh);
      DrawNumber(p.cr, s[k], sx + 1, sy + 1, step - 1, 9, kNumber);
      if (k + 1 == s.size()) DrawContent(p.cr, sx + step, sy + step, sw - step - 1, sh - step - 1, false);
    }
    x += sw + step * double(s.size() - 1) + gap;
  }
}

// The sheet going into the printer: its leading edge at the top, the arrow of its way.
void DrawFeed(Picture& p, bool shortEdge, bool colour) {
  const double sw = shortEdge ? 22 : 32, sh = shortEdge ? 32 : 22;
  const double x = std::round((p.w - sw) / 2 - 6), y = std::round(p.h - sh - 4);
  DrawSheet(p.cr, x, y, sw, sh);
  DrawContent(p.cr, x + 1, y + 1, sw - 2, sh - 2, colour);
  SetColour(p.cr, colour ? Hex(0xD04020) : kInk);
  cairo_rectangle(p.cr, x, y, sw, 2);  // the leading edge
  cairo_fill(p.cr);
  Arrow(p.cr, x + sw + 6, y + sh - 4, x + sw + 6, 3, 0.01, colour ? kArrow : kInk, 2);
}

// The ID card's sides on the page: one above the other on a whole or a half page, side by side,
// or on A5 paper turned on its long edge; or the card's front and back.
void DrawIdCard(Picture& p, const std::string& kind) {
  auto card = [&](double x, double y, double w, double h, bool back) {
    x = std::round(x), y = std::round(y);
    SetColour(p.cr, Hex(0xA0A4A8));
    cairo_rectangle(p.cr, x + 1, y + 1, w, h);
    cairo_fill(p.cr);
    SetColour(p.cr, back ? Hex(0xD8E4F0) : Hex(0xE8F0F8));
    cairo_rectangle(p.cr, x, y, w, h);
    cairo_fill(p.cr);
    SetColour(p.cr, Hex(0x406080));
    cairo_set_line_width(p.cr, 1);
    cairo_rectangle(p.cr, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_stroke(p.cr);
    const double u = h / 10;
    if (!back) {  // a photo and lines
      SetColour(p.cr, Hex(0x8090A8));
      cairo_rectangle(p.cr, x + u * 1.2, y + u * 1.5, w * 0.25, h * 0.65);
      cairo_fill(p.cr);
      SetColour(p.cr, Hex(0x90A0B8));
      for (int k = 0; k < 3; ++k) cairo_rectangle(p.cr, x + w * 0.42, std::round(y + h * (0.25 + 0.2 * k)), w * 0.48, std::max(1.0, u * 0.8));
      cairo_fill(p.cr);
    } else {  // a magnetic strip and a signature box
      SetColour(p.cr, Hex(0x405060));
      cairo_rectangle(p.cr, x + 1, std::round(y + h * 0.15), w - 2, std::max(2.0, u * 1.8));
      cairo_fill(p.cr);
      SetColour(p.cr, Hex(0xFFFFFF));
      cairo_rectangle(p.cr, x + w * 0.1, std::round(y + h * 0.55), w * 0.6, std::max(2.0, u * 1.6));
      cairo_fill(p.cr);
    }
  };
  if (kind == "sides") {
    const double cw = 70, ch = 44;
    card(p.w / 2.0 - cw - 10, (p.h - ch) / 2, cw, ch, false);
    card(p.w / 2.0 + 10, (p.h - ch) / 2, cw, ch, true);
    Arrow(p.cr, p.w / 2.0 - 12, (p.h - ch) / 2 - 1, p.w / 2.0 + 12, (p.h - ch) / 2 - 1, -6, kArrow);
    return;
  }
  const bool a5 = kind == "a5";
  const bool sheetLandscape = a5;
  const Box s = SheetBox(p.w, p.h, sheetLandscape, 3);
  DrawSheet(p.cr, s.x, s.y, s.w, s.h);
  if (kind == "full") {
    const double cw = s.w * 0.6, ch = cw * 0.63;
    card(s.x + (s.w - cw) / 2, s.y + s.h * 0.08, cw, ch, false);
    card(s.x + (s.w - cw) / 2, s.y + s.h * 0.52, cw, ch, true);
  } else if (kind == "half") {
    const double ch = std::floor((s.h / 2 - 8) / 2), cw = std::round(ch / 0.63);
    card(s.x + (s.w - cw) / 2, s.y + 3, cw, ch, false);
    card(s.x + (s.w - cw) / 2, s.y + 5 + ch, cw, ch, true);
    Dashed(p.cr, s.x + 1, std::round(s.y + s.h / 2) + 0.5, s.x + s.w - 1, std::round(s.y + s.h / 2) + 0.5, kCut);
  } else if (kind == "side") {
    const double cw = s.w * 0.4, ch = cw * 0.63;
    card(s.x + s.w * 0.07, s.y + s.h * 0.12, cw, ch, false);
    card(s.x + s.w * 0.53, s.y + s.h * 0.12, cw, ch, true);
    Dashed(p.cr, s.x + 1, std::round(s.y + s.h / 2) + 0.5, s.x + s.w - 1, std::round(s.y + s.h / 2) + 0.5, kCut);
  } else if (a5) {
    const double cw = s.w * 0.36, ch = cw * 0.63;
    card(s.x + s.w * 0.1, s.y + (s.h - ch) / 2, cw, ch, false);
    card(s.x + s.w * 0.54, s.y + (s.h - ch) / 2, cw, ch, true);
  } else {
    Fail("idcard", "unknown kind " + kind);
  }
}

// ---- Button faces ----

struct Face {
  Rgb ground;
  bool down, disabled;
};

// A face of the quiet theme: flat in its colour, with a light edge at the top left and a darker
// one at the bottom right (pressed: the other way round), as light from the top left shows it.
void DrawFace(Picture& p, Rgb ground, bool down) {
  auto mix = [](Rgb a, Rgb b, double t) { return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; };
  SetColour(p.cr, ground);
  cairo_paint(p.cr);
  const Rgb light = down ? mix(ground, Rgb{0, 0, 0}, 0.35) : mix(ground, Rgb{1, 1, 1}, 0.7);
  const Rgb dark = down ? mix(ground, Rgb{1, 1, 1}, 0.7) : mix(ground, Rgb{0, 0, 0}, 0.35);
  cairo_set_line_width(p.cr, 1);
  SetColour(p.cr, light);
  cairo_move_to(p.cr, 0.5, p.h - 1);
  cairo_line_to(p.cr, 0.5, 0.5);
  cairo_line_to(p.cr, p.w - 1, 0.5);
  cairo_stroke(p.cr);
  SetColour(p.cr, dark);
  cairo_move_to(p.cr, p.w - 0.5, 0);
  cairo_line_to(p.cr, p.w - 0.5, p.h - 0.5);
  cairo_line_to(p.cr, 0, p.h - 0.5);
  cairo_stroke(p.cr);
}

void DrawButton(Picture& p, const std::string& state, const std::string& svg) {
  struct State {
    const char* name;
    unsigned ground;
    bool down, disabled;
  };
  constexpr State kStates[] = {{"normal", 0xE4ECF6, false, false},
                               {"down", 0xA8BCD8, true, false},
                               {"over", 0xCCE0FA, false, false},
                               {"disabled", 0xE2E2E2, false, true}};
  const State* st = nullptr;
  for (const State& s : kStates)
    if (state == s.name) st = &s;
  State own{"", 0, false, false};  // a raised face of the colour given
  Rgb colour;
  if (!st && ParseColour(state, colour)) {
    own.ground = unsigned(std::lround(colour.r * 255)) << 16 | unsigned(std::lround(colour.g * 255)) << 8 |
                 unsigned(std::lround(colour.b * 255));
    st = &own;
  }
  if (!st) Fail(state, "unknown button state");
  DrawFace(p, Hex(st->ground), st->down);
  // The symbol fills the face less its edge, a pixel lower and to the right when pressed.
  const double pad = std::max(2.0, std::round(std::min(p.w, p.h) / 10.0));
  const double size = std::min(p.w, p.h) - 2 * pad, off = st->down ? 1 : 0;
  const double x = std::round((p.w - size) / 2) + off, y = std::round((p.h - size) / 2) + off;
  if (svg.empty()) return;
  if (!st->disabled) {
    RenderSvg(p.cr, svg, x, y, size, size);
    return;
  }
  // Disabled: the symbol in greys, faded into the face.
  Picture symbol(p.w, p.h);
  RenderSvg(symbol.cr, svg, x, y, size, size);
  cairo_surface_flush(symbol.surface);
  unsigned char* data = cairo_image_surface_get_data(symbol.surface);
  const int stride = cairo_image_surface_get_stride(symbol.surface);
  for (int row = 0; row < p.h; ++row)
    for (int col = 0; col < p.w; ++col) {
      uint32_t px;
      std::memcpy(&px, data + size_t(row) * stride + size_t(col) * 4, 4);
      const uint32_t grey = (((px >> 16) & 255) * 30 + ((px >> 8) & 255) * 59 + (px & 255) * 11) / 100;
      px = (px & 0xFF000000u) | grey << 16 | grey << 8 | grey;
      std::memcpy(data + size_t(row) * stride + size_t(col) * 4, &px, 4);
    }
  cairo_surface_mark_dirty(symbol.surface);
  cairo_set_source_surface(p.cr, symbol.surface, 0, 0);
  cairo_paint_with_alpha(p.cr, 0.45);
}

// ---- The lists ----

struct Writer {
  std::string outDir;
  std::ostringstream rc;
  void Bitmap(long id, const Picture& p, const Ground& g) {
    const std::string file = outDir + "/bitmap" + std::to_string(id) + ".bmp";
    WriteFile(file, BmpFile(p, g));
    rc << id << " BITMAP \"" << file << "\"\n";
  }
};

bool Int(std::istream& in, long& v, long lo, long hi) { return bool(in >> v) && v >= lo && v <= hi; }

void Line(Writer& out, const std::string& where, const std::string& dir, const std::string& line) {
  std::istringstream in(line);
  std::string kind;
  if (!(in >> kind) || kind[0] == '#') return;
  long id = 0, w = 0, h = 0;
  if (!Int(in, id, 1, 0xFFFF)) Fail(where, "bad id");
  auto size = [&] {
    if (!Int(in, w, 1, 2048) || !Int(in, h, 1, 2048)) Fail(where, "bad size");
  };
  auto word = [&] {
    std::string s;
    if (!(in >> s)) Fail(where, "too few words");
    return s;
  };
  auto svgPath = [&] { return dir + "/" + word(); };
  auto landscape = [&] {
    const std::string o = word();
    if (o != "portrait" && o != "landscape") Fail(where, "bad orientation " + o);
    return o == "landscape";
  };
  auto colour = [&] {
    const std::string c = word();
    if (c != "colour" && c != "mono") Fail(where, "bad colour mode " + c);
    return c == "colour";
  };
  const Ground white;
  if (kind == "icon" || kind == "cursor") {
    long hotX = 0, hotY = 0, side = 0;
    if (kind == "cursor" && (!Int(in, side, 1, 256) || !Int(in, hotX, 0, side - 1) || !Int(in, hotY, 0, side - 1)))
      Fail(where, "bad cursor numbers");
    const std::string svg = svgPath();
    std::vector<long> sizes;
    if (kind == "cursor") sizes.push_back(side);
    for (long s; in >> s;) {
      if (s < 1 || s > 256) Fail(where, "bad icon size");
      sizes.push_back(s);
    }
    if (sizes.empty()) Fail(where, "no size");
    std::vector<std::unique_ptr<Picture>> pictures;
    std::vector<const Picture*> list;
    for (long s : sizes) {
      pictures.push_back(std::make_unique<Picture>(int(s), int(s)));
      RenderSvg(pictures.back()->cr, svg, 0, 0, double(s), double(s));
      list.push_back(pictures.back().get());
    }
    const std::string file = out.outDir + "/" + kind + std::to_string(id) + (kind == "icon" ? ".ico" : ".cur");
    WriteFile(file, IconFile(list, kind == "cursor", int(hotX), int(hotY)));
    out.rc << id << (kind == "icon" ? " ICON \"" : " CURSOR \"") << file << "\"\n";
    return;
  }
  size();
  Picture p(static_cast<int>(w), static_cast<int>(h));
  Ground ground = white;
  if (kind == "plain" || kind == "skin" || kind == "svg" || kind == "feed") {
    if (!ParseGround(word(), ground)) Fail(where, "bad ground");
  }
  if (kind == "plain") {
  } else if (kind == "skin") {
    DrawFace(p, ground.colour, false);
  } else if (kind == "mask") {
    const double r = h / 4.0;
    SetColour(p.cr, Rgb{0, 0, 0});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The distance beyond the corner's circle centre, 0 along the straight edges.
        const double dx = std::max({r - (x + 0.5), (x + 0.5) - (w - r), 0.0});
        const double dy = std::max({r - (y + 0.5), (y + 0.5) - (h - r), 0.0});
        if (dx * dx + dy * dy <= r * r) cairo_rectangle(p.cr, x, y, 1, 1);
      }
    cairo_fill(p.cr);
  } else if (kind == "svg") {
    RenderSvg(p.cr, svgPath(), 0, 0, double(w), double(h));
  } else if (kind == "button") {
    const std::string state = word(), file = word();
    DrawButton(p, state, file == "-" ? std::string() : dir + "/" + file);
  } else if (kind == "layout") {
    const bool l = landscape();
    long up = 0;
    if (!Int(in, up, 1, 16)) Fail(where, "bad pages a sheet");
    const std::string order = word(), border = word();
    if (order != "right-down" && order != "down-right" && order != "left-down" && order != "down-left")
      Fail(where, "bad order " + order);
    DrawLayout(p, l, int(up), order, border == "border");
  } else if (kind == "poster") {
    const bool l = landscape();
    long tiles = 0;
    if (!Int(in, tiles, 2, 4)) Fail(where, "bad tiles");
    DrawPoster(p, l, int(tiles), colour());
  } else if (kind == "booklet") {
    const bool l = landscape();
    DrawBooklet(p, l, colour());
  } else if (kind == "duplex") {
    const bool l = landscape();
    const bool c = colour();
    const std::string mode = word();
    if (mode != "one" && mode != "long" && mode != "short" && mode != "booklet") Fail(where, "bad mode " + mode);
    DrawDuplex(p, l, c, mode);
  } else if (kind == "stack") {
    const std::string collate = word(), reverse = word();
    DrawStacks(p, collate == "collate", reverse == "reverse");
  } else if (kind == "feed") {
    const std::string edge = word();
    if (edge != "short" && edge != "long") Fail(where, "bad edge " + edge);
    DrawFeed(p, edge == "short", !(ground.colour.r == 1 && ground.colour.g == 1 && ground.colour.b == 1));
  } else if (kind == "idcard") {
    DrawIdCard(p, word());
  } else {
    Fail(where, "unknown kind " + kind);
  }
  std::string rest;
  if (in >> rest) Fail(where, "too many words: " + rest);
  out.Bitmap(id, p, ground);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: artdraw OUTDIR LIST...\n");
    return 2;
  }
  Writer out;
  out.outDir = argv[1];
  out.rc << "// Written by artdraw; do not edit.\n";
  for (int i = 2; i < argc; ++i) {
    std::ifstream list(argv[i]);
    if (!list) Fail(argv[i], "cannot read");
    std::string path = argv[i];
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string line;
    for (int lineNo = 1; std::getline(list, line); ++lineNo)
      Line(out, path + ":" + std::to_string(lineNo), dir, line);
  }
  std::ofstream rc(out.outDir + "/art.rc");
  rc << out.rc.str();
  if (!rc) Fail(out.outDir + "/art.rc", "cannot write");
  return 0;
}
