// makestatusgifs <folder>: draws the status pop-up's animations and writes them as GIF files
// (giflib's encoder) into the folder, with statusgifs.rc, the resource script of the animation
// library rc8800gdismgifrc.dll that names each picture id the pop-up can ask for.
//
// A dozen pictures of a small printer: ready, printing (a sheet comes out), warming up (heat
// rises), paused, asleep (a moon), switched off, an error (a red cross), an open cover (swinging
// open), paper out (the empty tray pulled out, a sheet going into it), a paper jam (the cover open
// on the paper path, the sheet caught), toner (the cartridge, its level low) and a general notice.
// Some are single images, the others animations of a few whole frames. Each is drawn in eight
// variants: the second model family (a darker body) and the four kinds of control panel (LEDs, a
// small display, a touch panel, a scanner lid on top).
#include <gif_lib.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

// The palette: 16 colours.
enum Colour : GifPixelType {
  kBack = 0, kBody, kBodyDark, kEdge, kSlot, kPaper, kGreen, kOrange, kRed, kBlue, kGrey, kYellow, kBlack, kPanel,
  kCyan, kMagenta,
};
constexpr GifColorType kPalette[16] = {
    {235, 242, 252}, {232, 232, 228}, {196, 188, 170}, {90, 96, 110}, {60, 60, 70},  {255, 255, 255},
    {40, 180, 70},   {240, 150, 30},  {215, 40, 40},  {50, 110, 210}, {150, 150, 155}, {245, 210, 40},
    {20, 20, 20},    {70, 80, 100},   {0, 170, 230},  {220, 0, 140},
};

struct Canvas {
  int w, h;
  std::vector<GifPixelType> px;
  Canvas(int width, int height, GifPixelType fill) : w(width), h(height), px(size_t(width * height), fill) {}
  void set(int x, int y, GifPixelType c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y * w + x)] = c;
  }
  void rect(int x0, int y0, int x1, int y1, GifPixelType c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, c);
  }
  void frame(int x0, int y0, int x1, int y1, GifPixelType c) {
    rect(x0, y0, x1, y0 + 1, c);
    rect(x0, y1 - 1, x1, y1, c);
    rect(x0, y0, x0 + 1, y1, c);
    rect(x1 - 1, y0, x1, y1, c);
  }
  // A line of square dots of side thick (Bresenham).
  void line(int x0, int y0, int x1, int y1, GifPixelType c, int thick = 1) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      rect(x0, y0, x0 + thick, y0 + thick, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  void disc(int cx, int cy, int r, GifPixelType c) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r + r) set(cx + x, cy + y, c);
  }
  // A part of the canvas as a canvas of its own.
  Canvas crop(int x0, int y0, int cw, int ch) const {
    Canvas out(cw, ch, kBack);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) out.px[size_t(y * cw + x)] = px[size_t((y0 + y) * w + x0 + x)];
    return out;
  }
};

struct Variant {
  bool second;   // the second model family
  int panel;     // 0 LEDs, 1 small display, 2 touch panel, 3 scanner lid
};

// Where the printer's parts are: the body, the output slot on top, the paper tray at the front
// bottom, the lamp on the panel.
constexpr int kLeft = 8, kRight = 56, kTop = 26, kBottom = 54, kLampX = 47, kLampY = 31;
// A lamp that is off: dim grey (the ground colour would be a hole through the printer).
constexpr Colour kLampOff = kGrey;

// The body's top: the output tray (or the scanner lid) on it; open swings the top cover up by
// 0 (shut) to 3 (wide open) steps, showing the dark inside.
void DrawTop(Canvas& c, const Variant& v, int open) {
  const GifPixelType body = v.second ? kBodyDark : kBody;
  if (open == 0) {
    if (v.panel == 3) {  // the scanner lid
      c.rect(kLeft + 2, kTop - 6, kRight - 2, kTop, body);
      c.frame(kLeft + 2, kTop - 6, kRight - 2, kTop, kEdge);
    }
    c.rect(16, kTop + 3, 40, kTop + 6, kSlot);  // the output slot
    return;
  }
  // The cover hinged at the back right, lifted: its front edge rises.
  c.rect(kLeft + 1, kTop + 1, kRight - 1, kTop + 8, kSlot);
  const int rise = 6 * open;
  for (int k = 0; k < 4; ++k) c.line(kLeft + 1, kTop - rise + k, kRight - 2, kTop - 2 + k - (open > 2 ? 4 : 0), body);
  c.line(kLeft + 1, kTop - rise, kRight - 2, kTop - 2 - (open > 2 ? 4 : 0), kEdge);
  c.line(kLeft + 1, kTop - rise + 4, kRight - 2, kTop + 2 - (open > 2 ? 4 : 0), kEdge);
  c.line(kLeft, kTop - rise, kLeft, kTop - rise + 4, kEdge);
}

// The printer: body with its edge lit from the top left, paper tray and control panel.
void DrawPrinter(Canvas& c, const Variant& v, GifPixelType lamp, int coverOpen = 0, bool trayOut = false) {
  const GifPixelType body = v.second ? kBodyDark : kBody;
  c.rect(kLeft, kTop, kRight, kBottom, body);
  c.frame(kLeft, kTop, kRight, kBottom, kEdge);
  c.rect(kLeft + 1, kTop + 1, kRight - 1, kTop + 2, kPaper);  // the light from the top left
  c.rect(kLeft + 1, kTop + 1, kLeft + 2, kBottom - 1, kPaper);
  DrawTop(c, v, coverOpen);
  // The paper tray: in the body, or pulled out towards the viewer (empty).
  if (trayOut) {
    c.rect(kLeft + 4, 46, kRight - 4, kBottom - 1, kSlot);
    c.rect(kLeft + 2, 52, kRight - 2, 60, kGrey);
    c.frame(kLeft + 2, 52, kRight - 2, 60, kEdge);
    c.rect(28, 56, 36, 58, kEdge);  // its handle
  } else {
    c.rect(kLeft + 4, 46, kRight - 4, 51, kGrey);
    c.frame(kLeft + 4, 46, kRight - 4, 51, kEdge);
    c.rect(28, 48, 36, 49, kEdge);
  }
  switch (v.panel) {
    case 1: c.rect(42, 29, 54, 36, kPanel); c.rect(kLampX - 4, 31, kLampX, 34, kGreen); break;
    case 2: c.rect(40, 29, 54, 40, kPanel); c.frame(40, 29, 54, 40, kEdge); break;
    default: break;
  }
  c.disc(kLampX + 3, kLampY + 2, 2, lamp);
}

// A sheet of paper w x h at x, y (edged, so that it shows on the light body).
void Sheet(Canvas& c, int x, int y, int w, int h) {
  c.rect(x, y, x + w, y + h, kPaper);
  c.frame(x, y, x + w, y + h, kGrey);
}

struct Frame {
  Canvas image;
  int left = 0, top = 0;
  int delay = 0;     // hundredths
  int disposal = 0;  // DISPOSAL_UNSPECIFIED for a single image
};

// One picture: a single image, or an animation of whole frames, each cleared to the background
// before the next (disposal 2), played over and over; the first frame already says what the state
// is. The ground around the printer (kBack) is transparent, so that the picture stands on
// whatever the window shows beneath it.
std::vector<Frame> Draw(int picture, const Variant& v) {
  std::vector<Frame> frames;
  auto blank = [] { return Canvas(kSize, kSize, kBack); };
  auto still = [&](Canvas c) { frames.push_back({std::move(c), 0, 0, 0, DISPOSAL_UNSPECIFIED}); };
  auto add = [&](Canvas c, int delay) { frames.push_back({std::move(c), 0, 0, delay, DISPOSE_BACKGROUND}); };
  switch (picture) {
    case 0: {  // ready
      Canvas c = blank();
      DrawPrinter(c, v, kGreen);
      still(c);
      break;
    }
    case 1: {  // printing: a printed sheet rises out of the slot, the lamp blinking green
      for (int step = 0; step < 4; ++step) {
        Canvas c = blank();
        const int out = 6 + 5 * step;
        Sheet(c, 18, kTop + 4 - out, 20, out);
        for (int line = 0; line + 3 < out - 2; line += 3) c.rect(21, kTop + 6 - out + line, 35, kTop + 7 - out + line, line % 6 ? kBlue : kGrey);
        DrawPrinter(c, v, step % 2 ? kGreen : kLampOff);
        c.rect(16, kTop + 3, 40, kTop + 4, kSlot);
        add(c, 25);
      }
      break;
    }
    case 2: {  // warming up: waves of heat rise over the printer, the lamp blinking orange
      for (int step = 0; step < 3; ++step) {
        Canvas c = blank();
        DrawPrinter(c, v, step == 1 ? kLampOff : kOrange);
        for (int wave = 0; wave < 3; ++wave) {
          const int x = 18 + 10 * wave;
          for (int y = 4; y < 20; ++y) c.rect(x + ((y + step * 2) / 3 % 2 ? 1 : -1), y, x + ((y + step * 2) / 3 % 2 ? 3 : 1), y + 1, y < 10 ? kRed : kOrange);
        }
        add(c, 30);
      }
      break;
    }
    case 3: {  // paused
      Canvas c = blank();
      DrawPrinter(c, v, kOrange);
      c.rect(24, 4, 30, 20, kBlue);
      c.rect(34, 4, 40, 20, kBlue);
      still(c);
      break;
    }
    case 4: {  // asleep: a crescent moon over the dimmed printer, stars twinkling
      for (int step = 0; step < 2; ++step) {
        Canvas c = blank();
        DrawPrinter(c, v, kBlue);
        c.disc(40, 12, 8, kYellow);
        c.disc(44, 9, 7, kBack);
        const int stars[3][2] = {{16, 6}, {24, 14}, {52, 20}};
        for (int s = 0; s < 3; ++s) {
          if ((s + step) % 2) continue;
          c.rect(stars[s][0] - 2, stars[s][1], stars[s][0] + 3, stars[s][1] + 1, kYellow);
          c.rect(stars[s][0], stars[s][1] - 2, stars[s][0] + 1, stars[s][1] + 3, kYellow);
        }
        add(c, 80);
      }
      break;
    }
    case 5: {  // switched off
      Canvas c = blank();
      DrawPrinter(c, v, kGrey);
      c.rect(kLeft, kTop, kRight, kTop + 2, kGrey);
      still(c);
      break;
    }
    case 6: {  // error: a red sign with a white cross over the printer, blinking
      for (int step = 0; step < 2; ++step) {
        Canvas c = blank();
        DrawPrinter(c, v, kRed);
        if (step == 0) {
          c.disc(32, 12, 10, kRed);
          c.line(27, 7, 37, 17, kPaper, 2);
          c.line(37, 7, 27, 17, kPaper, 2);
        }
        add(c, 50);
      }
      break;
    }
    case 7: {  // cover open: the top cover swings open, the lamp orange
      for (int open = 1; open <= 3; ++open) {
        Canvas c = blank();
        DrawPrinter(c, v, kOrange, open);
        add(c, open == 3 ? 80 : 30);
      }
      break;
    }
    case 8: {  // paper out: the tray pulled out and empty, a sheet goes down into it
      for (int step = 0; step < 3; ++step) {
        Canvas c = blank();
        DrawPrinter(c, v, kOrange, 0, true);
        const int y = 14 + 9 * step;
        Sheet(c, 22, y, 20, 14);
        c.rect(30, y + 15, 34, y + 19, kBlue);  // the arrow into the tray
        c.rect(28, y + 19, 36, y + 20, kBlue);
        c.rect(30, y + 20, 34, y + 21, kBlue);
        c.rect(31, y + 21, 33, y + 22, kBlue);
        add(c, step == 2 ? 60 : 30);
      }
      break;
    }
    case 9: {  // paper jam: the cover open on the paper path, a crumpled sheet caught in it
      for (int step = 0; step < 2; ++step) {
        Canvas c = blank();
        DrawPrinter(c, v, step ? kLampOff : kRed, 3);
        // The path: rollers along it, the sheet folded in zigzags between them.
        for (int x = 14; x < 52; x += 9) c.disc(x, kTop + 5, 2, kGrey);
        for (int x = 0; x < 28; ++x) {
          const int top = kTop - 2 + ((x / 4) % 2 ? 0 : 4);
          c.rect(18 + x, top, 19 + x, top + 4, kPaper);
          c.rect(18 + x, top, 19 + x, top + 1, kEdge);
          c.rect(18 + x, top + 3, 19 + x, top + 4, kEdge);
        }
        if (!step) c.disc(50, 8, 4, kRed);
        add(c, 40);
      }
      break;
    }
    case 10: {  // toner: the cartridge out of the printer, its toner level low and blinking
      const GifPixelType colours[4] = {kCyan, kMagenta, kYellow, kBlack};
      for (int step = 0; step < 2; ++step) {
        Canvas c = blank();
        DrawPrinter(c, v, kYellow, 1);
        // The cartridge: a long body with a handle, its window showing the four toners, each low.
        c.rect(10, 4, 54, 16, kBodyDark);
        c.frame(10, 4, 54, 16, kEdge);
        c.rect(12, 2, 20, 4, kEdge);
        for (int i = 0; i < 4; ++i) {
          c.rect(14 + 10 * i, 7, 21 + 10 * i, 14, kPaper);
          c.frame(14 + 10 * i, 7, 21 + 10 * i, 14, kEdge);
          c.rect(15 + 10 * i, 12, 20 + 10 * i, 13, colours[i]);
          if (step == 0 && i == 3) c.rect(15 + 10 * i, 11, 20 + 10 * i, 13, kRed);
        }
        c.line(32, 17, 32, kTop - 2, kEdge);  // where it goes in
        add(c, 50);
      }
      break;
    }
    default: {  // a general notice
      Canvas c = blank();
      DrawPrinter(c, v, kYellow);
      for (int y = 0; y < 16; ++y) c.rect(32 - y / 2 - 1, 2 + y, 32 + y / 2 + 1, 3 + y, kYellow);
      c.rect(31, 7, 33, 14, kBlack);
      c.rect(31, 15, 33, 17, kBlack);
      still(c);
      break;
    }
  }
  return frames;
}

bool WriteGif(const std::string& path, const std::vector<Frame>& frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(16, kPalette);
  EGifSetGifVersion(gif, true);
  bool ok = map && EGifPutScreenDesc(gif, kSize, kSize, 8, kBack, map) == GIF_OK;
  if (ok && frames.size() > 1) {
    // Played over and over.
    const unsigned char loop[3] = {1, 0, 0};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (const Frame& f : frames) {
    if (!ok) break;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.DelayTime = f.delay;
    gcb.TransparentColor = kBack;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.image.w, f.image.h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < f.image.h; ++y)
      ok = EGifPutLine(gif, const_cast<GifPixelType*>(&f.image.px[size_t(y * f.image.w)]), f.image.w) == GIF_OK;
  }
  if (map) GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// The base picture ids the pop-up asks for, and the picture each shows.
struct Base {
  int id;
  int picture;
};
constexpr Base kBases[] = {
    {1200, 8},  {1201, 7},  {1205, 9},  {1206, 9},  {1207, 6},  {1208, 7},  {1210, 9},  {1211, 0},  {1212, 2},
    {1213, 11}, {1214, 8},  {1216, 10}, {1217, 3},  {1218, 5},  {1219, 4},  {1220, 2},  {1221, 10}, {1222, 11},
    {1223, 10}, {1224, 10}, {1225, 1},  {1229, 8},  {1230, 10}, {1231, 10}, {1235, 10}, {1236, 8},  {1237, 8},
    {1240, 9},  {1242, 11}, {1243, 10}, {1244, 10}, {1245, 11}, {1246, 11}, {1247, 11},
};
// The id added for a panel kind: display kinds 1 (LEDs) and others, 2, 3 and 4.
constexpr int kPanelOffset[4] = {0, 100, 300, 200};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makestatusgifs <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string rc = "// Generated by makestatusgifs: the status pop-up's animations by picture id.\n";
  for (int picture = 0; picture < 12; ++picture)
    for (int second = 0; second < 2; ++second)
      for (int panel = 0; panel < 4; ++panel) {
        char name[64];
        std::snprintf(name, sizeof name, "status%02d_%d%d.gif", picture, second, panel);
        if (!WriteGif(folder + "/" + name, Draw(picture, Variant{second != 0, panel}))) {
          std::fprintf(stderr, "makestatusgifs: cannot write %s\n", name);
          return 1;
        }
        for (const Base& b : kBases)
          if (b.picture == picture)
            rc += std::to_string(b.id + 48 * second + kPanelOffset[panel]) + " GIF \"" + name + "\"\n";
      }
  const std::string rcPath = folder + "/statusgifs.rc";
  FILE* f = std::fopen(rcPath.c_str(), "w");
  if (!f || std::fwrite(rc.data(), 1, rc.size(), f) != rc.size()) {
    std::fprintf(stderr, "makestatusgifs: cannot write statusgifs.rc\n");
    if (f) std::fclose(f);
    return 1;
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
