// placeholderart: draws the pictures of the driver's user interface that have no artwork yet —
// bitmaps, icons and cursors in the sizes their controls need, each a frame on its ground with a
// short label — and writes a resource script fragment naming them.
//
//   placeholderart OUTDIR LIST...
//
// Each line of a list is blank, a comment (#) or
//
//   bitmap ID WIDTH HEIGHT GROUND LABEL
//   icon   ID SIZE GROUND LABEL
//   cursor ID SIZE GROUND LABEL
//   mask   ID WIDTH HEIGHT
//
// GROUND is white, magenta (the key colour drawn transparent), none (icons and cursors: see
// through) or #RRGGBB. A mask is a button's shape: black with rounded corners (a quarter of the
// height) on white, and no label. LABEL is the rest of the line; "|" starts a new line of it. Letters are
// drawn in capitals. OUTDIR receives bitmapID.bmp, iconID.ico, cursorID.cur and art.rc with a
// resource statement for each, in list order.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 5 x 7 font: each glyph is seven rows, bit 4 the leftmost column.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'x', {0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x00}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}}, {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}}, {'*', {0x00, 0x15, 0x0E, 0x1F, 0x0E, 0x15, 0x00}},
};

const Glyph* FindGlyph(char c) {
  if (c != 'x') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // a space, or a character without a glyph: left blank
}

struct Rgba {
  uint8_t r, g, b, a;
};

struct Canvas {
  int w, h;
  std::vector<Rgba> px;
  Canvas(int width, int height, Rgba ground) : w(width), h(height), px(size_t(width) * height, ground) {}
  void Set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  void Frame(int inset, Rgba c) {
    for (int x = inset; x < w - inset; ++x) {
      Set(x, inset, c);
      Set(x, h - 1 - inset, c);
    }
    for (int y = inset; y < h - inset; ++y) {
      Set(inset, y, c);
      Set(w - 1 - inset, y, c);
    }
  }
};

std::vector<std::string> SplitLines(const std::string& label) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : label) {
    if (c == '|') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  lines.push_back(cur);
  return lines;
}

// Draws the label centred, each glyph cell 6 x 8 at the largest whole scale (at most 3) that fits
// inside the margin; a label too wide even at scale 1 is cut at both ends.
void DrawLabel(Canvas& cv, const std::string& label, int margin, Rgba ink) {
  const std::vector<std::string> lines = SplitLines(label);
  size_t longest = 0;
  for (const auto& l : lines) longest = std::max(longest, l.size());
  if (longest == 0) return;
  const int textW = int(longest) * 6 - 1, textH = int(lines.size()) * 8 - 1;
  int scale = std::min((cv.w - 2 * margin) / std::max(textW, 1), (cv.h - 2 * margin) / std::max(textH, 1));
  scale = std::clamp(scale, 1, 3);
  const int blockH = textH * scale;
  int y = (cv.h - blockH) / 2;
  for (const auto& line : lines) {
    const int lineW = (int(line.size()) * 6 - 1) * scale;
    int x = (cv.w - lineW) / 2;
    for (char c : line) {
      if (const Glyph* g = FindGlyph(c)) {
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col)
            if (g->rows[row] & (0x10 >> col))
              cv.Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, ink);
      }
      x += 6 * scale;
    }
    y += 8 * scale;
  }
}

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

std::vector<uint8_t> BmpFile(const Canvas& cv) {
  const uint32_t stride = (uint32_t(cv.w) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * uint32_t(cv.h);
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, 14 + 40 + imageSize);
  Put32(out, 0);
  Put32(out, 14 + 40);
  PutInfoHeader(out, cv.w, cv.h, 24, imageSize);
  for (int y = cv.h - 1; y >= 0; --y) {
    for (int x = 0; x < cv.w; ++x) {
      const Rgba& p = cv.px[size_t(y) * cv.w + x];
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
    }
    for (uint32_t pad = uint32_t(cv.w) * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

// An icon or cursor file with one 32-bit image and its AND mask (set where fully transparent).
// For a cursor the two directory words that are planes and bit count for an icon hold the hot spot.
std::vector<uint8_t> IconFile(const Canvas& cv, bool cursor, int hotX, int hotY) {
  const uint32_t maskStride = ((uint32_t(cv.w) + 31) / 32) * 4;
  const uint32_t imageSize = uint32_t(cv.w) * uint32_t(cv.h) * 4 + maskStride * uint32_t(cv.h);
  std::vector<uint8_t> image;
  PutInfoHeader(image, cv.w, cv.h * 2, 32, imageSize);
  for (int y = cv.h - 1; y >= 0; --y)
    for (int x = 0; x < cv.w; ++x) {
      const Rgba& p = cv.px[size_t(y) * cv.w + x];
      image.push_back(p.b);
      image.push_back(p.g);
      image.push_back(p.r);
      image.push_back(p.a);
    }
  for (int y = cv.h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < cv.w; ++x)
      if (cv.px[size_t(y) * cv.w + x].a == 0) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    image.insert(image.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, cursor ? 2 : 1);
  Put16(out, 1);
  out.push_back(uint8_t(cv.w >= 256 ? 0 : cv.w));
  out.push_back(uint8_t(cv.h >= 256 ? 0 : cv.h));
  out.push_back(0);
  out.push_back(0);
  Put16(out, cursor ? unsigned(hotX) : 1);
  Put16(out, cursor ? unsigned(hotY) : 32);
  Put32(out, uint32_t(image.size()));
  Put32(out, 6 + 16);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

bool ParseGround(const std::string& s, Rgba& ground) {
  if (s == "white") ground = {255, 255, 255, 255};
  else if (s == "magenta") ground = {255, 0, 255, 255};
  else if (s == "none") ground = {0, 0, 0, 0};
  else if (s.size() == 7 && s[0] == '#') {
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
    if (*end) return false;
    ground = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
  } else {
    return false;
  }
  return true;
}

[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "placeholderart: %s: %s\n", where.c_str(), why.c_str());
  std::exit(1);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!f) Fail(path, "cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: placeholderart OUTDIR LIST...\n");
    return 2;
  }
  const std::string outDir = argv[1];
  std::ostringstream rc;
  rc << "// Written by placeholderart; do not edit.\n";
  const Rgba frame = {96, 104, 120, 255}, ink = {32, 64, 128, 255};
  for (int i = 2; i < argc; ++i) {
    std::ifstream list(argv[i]);
    if (!list) Fail(argv[i], "cannot read");
    std::string line;
    for (int lineNo = 1; std::getline(list, line); ++lineNo) {
      const std::string where = std::string(argv[i]) + ":" + std::to_string(lineNo);
      std::istringstream in(line);
      std::string kind;
      if (!(in >> kind) || kind[0] == '#') continue;
      long id = 0, w = 0, h = 0;
      std::string groundText;
      if (kind == "bitmap") in >> id >> w >> h >> groundText;
      else if (kind == "mask") {
        in >> id >> w >> h;
        groundText = "white";
      }
      else if (kind == "icon" || kind == "cursor") {
        in >> id >> w >> groundText;
        h = w;
      } else {
        Fail(where, "unknown kind " + kind);
      }
      if (!in || id <= 0 || id > 0xFFFF || w <= 0 || h <= 0 || w > 2048 || h > 2048) Fail(where, "bad numbers");
      Rgba ground;
      if (!ParseGround(groundText, ground)) Fail(where, "bad ground " + groundText);
      std::string label;
      std::getline(in, label);
      label.erase(0, label.find_first_not_of(" \t"));
      Canvas cv(int(w), int(h), ground);
      std::string file = outDir + "/" + kind + std::to_string(id);
      if (kind == "mask") {
        const double r = h / 4.0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // The distance beyond the corner's circle centre, 0 along the straight edges.
            const double dx = std::max({r - (x + 0.5), (x + 0.5) - (w - r), 0.0});
            const double dy = std::max({r - (y + 0.5), (y + 0.5) - (h - r), 0.0});
            if (dx * dx + dy * dy <= r * r) cv.Set(x, y, {0, 0, 0, 255});
          }
        file += ".bmp";
        WriteFile(file, BmpFile(cv));
        rc << id << " BITMAP \"" << file << "\"\n";
      } else if (kind == "bitmap") {
        cv.Frame(0, frame);
        DrawLabel(cv, label, 2, ink);
        file += ".bmp";
        WriteFile(file, BmpFile(cv));
        rc << id << " BITMAP \"" << file << "\"\n";
      } else if (kind == "icon") {
        // A filled disc with the label in white.
        const double r = w / 2.0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            if (dx * dx + dy * dy <= (r - 0.5) * (r - 0.5)) cv.Set(x, y, ink);
          }
        DrawLabel(cv, label, int(w) / 5, {255, 255, 255, 255});
        file += ".ico";
        WriteFile(file, IconFile(cv, false, 0, 0));
        rc << id << " ICON \"" << file << "\"\n";
      } else {
        // Cross hairs through the hot spot at the centre, the label in the lower right quarter.
        const int c = int(w) / 2;
        for (int k = 0; k < w; ++k) {
          cv.Set(k, c, {0, 0, 0, 255});
          cv.Set(c, k, {0, 0, 0, 255});
        }
        Canvas corner(int(w) / 2 - 1, int(h) / 2 - 1, {0, 0, 0, 0});
        DrawLabel(corner, label, 0, ink);
        for (int y = 0; y < corner.h; ++y)
          for (int x = 0; x < corner.w; ++x)
            if (corner.px[size_t(y) * corner.w + x].a) cv.Set(c + 2 + x, c + 2 + y, corner.px[size_t(y) * corner.w + x]);
        file += ".cur";
        WriteFile(file, IconFile(cv, true, c, c));
        rc << id << " CURSOR \"" << file << "\"\n";
      }
    }
  }
  std::ofstream out(outDir + "/art.rc");
  out << rc.str();
  if (!out) Fail(outDir + "/art.rc", "cannot write");
  return 0;
}
