// Small GIFs made with giflib's encoder, and giflib's decoding of them composed frame by frame by
// the GIF89a rules, for tests of the picture loaders and the animated picture control.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace gifmaker {

using Bytes = std::vector<uint8_t>;

// The colour table every made GIF uses (global, or local for frames that ask for one).
inline const std::vector<uint32_t>& Palette() {
  static const std::vector<uint32_t> p = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                          0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
  return p;
}
// A palette entry as a COLORREF.
inline uint32_t Colour(int index) {
  const uint32_t rgb = Palette()[static_cast<size_t>(index)];
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

struct Control {  // a graphic control extension
  int delay = 0;  // hundredths of a second
  int disposal = 0;
  int transparent = NO_TRANSPARENT_COLOR;
};

struct Frame {
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> pixels;  // palette indices, row by row; empty: filled with fill
  uint8_t fill = 1;
  std::optional<Control> control;
  bool local_table = false;
};

struct Gif {
  int width = 4, height = 4;
  bool global_table = true;
  std::vector<Frame> frames;
  bool comment = false;  // a comment extension before the first frame
};

inline ColorMapObject* MakeMap() {
  std::vector<GifColorType> c;
  for (uint32_t rgb : Palette())
    c.push_back(GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                             static_cast<GifByteType>(rgb)});
  return GifMakeMapObject(static_cast<int>(c.size()), c.data());
}

inline int Append(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// The GIF89a file of g, written by giflib.
inline Bytes Encode(const Gif& g) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = g.global_table ? MakeMap() : nullptr;
  bool ok = EGifPutScreenDesc(gif, g.width, g.height, 3, 0, global) == GIF_OK;
  if (g.comment) {
    static const char kText[] = "made for a test";
    ok = ok && EGifPutComment(gif, kText) == GIF_OK;
  }
  for (const Frame& f : g.frames) {
    if (f.control) {
      GraphicsControlBlock gcb{f.control->disposal, false, f.control->delay, f.control->transparent};
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
    }
    ColorMapObject* local = f.local_table ? MakeMap() : nullptr;
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, local) == GIF_OK;
    GifFreeMapObject(local);
    std::vector<GifPixelType> px = f.pixels;
    if (px.empty()) px.assign(static_cast<size_t>(f.width * f.height), f.fill);
    for (int y = 0; y < f.height && ok; ++y)
      ok = EGifPutLine(gif, &px[static_cast<size_t>(y * f.width)], f.width) == GIF_OK;
    // The encoder's copy of a local table is dropped, not freed, by the next image.
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
  }
  GifFreeMapObject(global);
  EGifCloseFile(gif, &error);
  return ok ? out : Bytes{};
}

// Offsets of the blocks in a GIF written by Encode, for tests that cut or damage one.
inline size_t HeaderBytes(const Bytes& gif) {
  return 13 + ((gif[10] & 0x80) ? 3u * (2u << (gif[10] & 7)) : 0u);
}

inline int Read(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<std::pair<const Bytes*, size_t>*>(gif->UserData);
  const size_t take = std::min(static_cast<size_t>(n), in->first->size() - in->second);
  std::memcpy(out, in->first->data() + in->second, take);
  in->second += take;
  return static_cast<int>(take);
}

// The logical screen after each frame of the file, decoded by giflib and composed by the GIF89a
// rules: a frame's opaque pixels are drawn over what was there; before the next frame, disposal 2
// restores its rectangle to the background and disposal 3 to what lay under it. start is the
// screen before the first frame; COLORREFs, row by row.
inline std::vector<std::vector<uint32_t>> Compose(const Bytes& file, uint32_t start, uint32_t background) {
  std::pair<const Bytes*, size_t> in{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, Read, &error);
  std::vector<std::vector<uint32_t>> shown;
  if (!gif) return shown;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return shown;
  }
  const int w = gif->SWidth, h = gif->SHeight;
  std::vector<uint32_t> screen(static_cast<size_t>(w * h), start);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& img = gif->SavedImages[i];
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    const std::vector<uint32_t> under = screen;
    const GifImageDesc& d = img.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = img.RasterBits[y * d.Width + x];
        const int sx = d.Left + x, sy = d.Top + y;
        if (index == gcb.TransparentColor || sx >= w || sy >= h) continue;
        const GifColorType& c = map->Colors[index];
        screen[static_cast<size_t>(sy * w + sx)] =
            static_cast<uint32_t>(c.Red) | (static_cast<uint32_t>(c.Green) << 8) | (static_cast<uint32_t>(c.Blue) << 16);
      }
    shown.push_back(screen);
    for (int y = d.Top; y < d.Top + d.Height && y < h; ++y)
      for (int x = d.Left; x < d.Left + d.Width && x < w; ++x) {
        const size_t at = static_cast<size_t>(y * w + x);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) screen[at] = background;
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) screen[at] = under[at];
      }
  }
  DGifCloseFile(gif, &error);
  return shown;
}

}  // namespace gifmaker
