// makestatusgifs <folder>: draws the status pop-up's animations and writes them as GIF files
// (giflib's encoder) into the folder, with statusgifs.rc, the resource script of the animation
// library rc8800gdismgifrc.dll that names each picture id the pop-up can ask for.
//
// A dozen pictures of a small printer: ready, printing, warming up, paused, asleep, switched off,
// an error, an open cover, paper, a paper jam, toner and a general notice. Some are single
// images, the others animations whose later frames cover only the part that changes, with
// delays and each of the disposal methods 1 (leave), 2 (restore the background) and 3 (restore
// what was there). Each is drawn in eight variants: the second model family (a darker body) and
// the four kinds of control panel (LEDs, a small display, a touch panel, a scanner lid on top).
#include <gif_lib.h>

#include <array>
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
  void rect(int x0, int y0, int x1, int y1, GifPixelType c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y * w + x)] = c;
  }
  void frame(int x0, int y0, int x1, int y1, GifPixelType c) {
    rect(x0, y0, x1, y0 + 1, c);
    rect(x0, y1 - 1, x1, y1, c);
    rect(x0, y0, x0 + 1, y1, c);
    rect(x1 - 1, y0, x1, y1, c);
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

// The printer: body, paper exit slot, input tray and control panel.
void DrawPrinter(Canvas& c, const Variant& v, GifPixelType lamp) {
  const GifPixelType body = v.second ? kBodyDark : kBody;
  c.rect(8, 24, 56, 54, body);
  c.frame(8, 24, 56, 54, kEdge);
  c.rect(14, 30, 42, 33, kSlot);   // paper exit
  c.rect(12, 46, 52, 50, kGrey);   // input tray
  c.frame(12, 46, 52, 50, kEdge);
  switch (v.panel) {
    case 0: c.rect(46, 29, 50, 33, lamp); break;
    case 1: c.rect(44, 28, 53, 34, kPanel); c.rect(45, 29, 48, 31, lamp); break;
    case 2: c.rect(42, 27, 54, 37, kPanel); c.frame(42, 27, 54, 37, kEdge); c.rect(44, 29, 48, 33, lamp); break;
    default:
      c.rect(10, 18, 54, 24, body);  // the scanner lid
      c.frame(10, 18, 54, 24, kEdge);
      c.rect(46, 29, 50, 33, lamp);
      break;
  }
}

struct Frame {
  Canvas image;
  int left = 0, top = 0;
  int delay = 0;      // hundredths
  int disposal = 0;   // 0: no graphic control extension
};

// One picture: a single image, or an animation of frames.
std::vector<Frame> Draw(int picture, const Variant& v) {
  Canvas base(kSize, kSize, kBack);
  std::vector<Frame> frames;
  auto single = [&](Canvas c) { frames.push_back({std::move(c), 0, 0, 0, 0}); };
  switch (picture) {
    case 0: {  // ready
      DrawPrinter(base, v, kGreen);
      single(base);
      break;
    }
    case 1: {  // printing: a sheet comes out of the slot, leaving the earlier frames in place
      DrawPrinter(base, v, kGreen);
      frames.push_back({base, 0, 0, 20, 1});
      for (int step = 1; step <= 3; ++step) {
        Canvas sheet(20, 4, kPaper);
        sheet.frame(0, 0, 20, 4, kGrey);
        frames.push_back({sheet, 18, 30 - 4 * step, 20, 1});
      }
      break;
    }
    case 2: {  // warming up or busy: the lamp blinks orange, the background restored between
      DrawPrinter(base, v, kBack);
      frames.push_back({base, 0, 0, 40, 1});
      Canvas lamp(6, 6, kOrange);
      frames.push_back({lamp, 45, 28, 40, 2});
      break;
    }
    case 3: {  // paused
      DrawPrinter(base, v, kOrange);
      base.rect(26, 4, 31, 20, kBlue);
      base.rect(34, 4, 39, 20, kBlue);
      single(base);
      break;
    }
    case 4: {  // asleep
      DrawPrinter(base, v, kBlue);
      for (int i = 0; i < 3; ++i) base.rect(40 + 5 * i, 14 - 4 * i, 44 + 5 * i, 15 - 4 * i, kBlue);
      single(base);
      break;
    }
    case 5: {  // switched off
      DrawPrinter(base, v, kGrey);
      base.rect(8, 24, 56, 26, kGrey);
      single(base);
      break;
    }
    case 6: {  // error: a red mark over the printer goes and comes back, what was under it restored
      // The first frame shows the mark, so that the picture says "error" also when it stands still.
      DrawPrinter(base, v, kRed);
      const Canvas under = base.crop(26, 2, 12, 18);
      base.rect(26, 2, 38, 20, kRed);
      base.rect(30, 4, 34, 13, kPaper);
      base.rect(30, 15, 34, 18, kPaper);
      frames.push_back({base, 0, 0, 50, 1});
      frames.push_back({under, 26, 2, 50, 3});
      break;
    }
    case 7: {  // cover open: the cover swings open step by step (ajar in the first frame)
      DrawPrinter(base, v, kOrange);
      base.rect(56, 36, 62, 42, kEdge);
      frames.push_back({base, 0, 0, 30, 1});
      frames.push_back({Canvas(6, 12, kEdge), 56, 30, 30, 1});  // wide open
      break;
    }
    case 8: {  // paper: an arrow points into the tray, moving down
      Canvas arrow(12, 12, kBack);
      arrow.rect(4, 0, 8, 7, kBlue);
      arrow.rect(1, 7, 11, 9, kBlue);
      arrow.rect(3, 9, 9, 11, kBlue);
      DrawPrinter(base, v, kOrange);
      for (size_t i = 0; i < arrow.px.size(); ++i)  // the first frame shows the arrow too
        if (arrow.px[i] != kBack) base.px[(4 + i / 12) * kSize + 26 + i % 12] = arrow.px[i];
      frames.push_back({base, 0, 0, 30, 2});
      for (int step = 0; step < 2; ++step) frames.push_back({arrow, 26, 4 + 8 * step, 30, 2});
      break;
    }
    case 9: {  // paper jam: a crumpled sheet in the slot, blinking (shown in the first frame)
      DrawPrinter(base, v, kRed);
      const Canvas under = base.crop(18, 20, 20, 10);
      for (int x = 0; x < 20; ++x) {  // white, edged, so that it shows on the light body
        const int top = (x / 3) % 2 ? 22 : 26;
        base.rect(18 + x, top, 19 + x, top + 4, kPaper);
        base.rect(18 + x, top, 19 + x, top + 1, kEdge);
        base.rect(18 + x, top + 3, 19 + x, top + 4, kEdge);
      }
      frames.push_back({base, 0, 0, 40, 1});
      frames.push_back({under, 18, 20, 40, 3});
      break;
    }
    case 10: {  // toner: four cartridges whose levels drop
      DrawPrinter(base, v, kYellow);
      const GifPixelType colours[4] = {kCyan, kMagenta, kYellow, kBlack};
      for (int i = 0; i < 4; ++i) base.frame(14 + 10 * i, 2, 22 + 10 * i, 20, kEdge);
      frames.push_back({base, 0, 0, 30, 1});
      for (int level = 3; level >= 1; --level) {
        Canvas carts(40, 16, kBack);
        for (int i = 0; i < 4; ++i) carts.rect(1 + 10 * i, 16 - 4 * level - (i == 2 ? 0 : 2), 7 + 10 * i, 16, colours[i]);
        frames.push_back({carts, 14, 3, 30, 1});
      }
      break;
    }
    default: {  // a general notice
      DrawPrinter(base, v, kYellow);
      for (int y = 0; y < 16; ++y) base.rect(32 - y / 2 - 1, 2 + y, 32 + y / 2 + 1, 3 + y, kYellow);
      base.rect(31, 7, 33, 14, kBlack);
      base.rect(31, 15, 33, 17, kBlack);
      single(base);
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
    if (f.disposal) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = f.disposal;
      gcb.DelayTime = f.delay;
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      GifByteType ext[4];
      const size_t n = EGifGCBToExtension(&gcb, ext);
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
    }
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
