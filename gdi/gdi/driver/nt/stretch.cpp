// Scaled image emitters: a stretched image is not resampled here. For every band piece of its
// destination on the page the emitter works out the window of the source that the piece needs and
// records that window (3-byte blue-green-red pixels, or whole bytes of 1-bit rows) behind a
// descriptor that carries the scale factors and the phases; render samples it when it draws the
// band. On turned pages the source is read column by column so that the recorded rows run down the
// page.
#include "image.h"

#include <metapage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "dlcmf.h"
#include "pdev.h"

namespace {

LONG StretchBandHeight(const PDEV* pdev) {
  const LONG h = pdev->wBandHeight;
  return h <= 0 || h > META_MAX_BAND_LINES ? META_MAX_BAND_LINES : h;
}

// The sheet pixels that the drawing pixels of r (right and bottom exclusive) land on, each pixel
// mapped as MapPoint maps it, so that scaled images sit where unscaled images and vector drawing
// do on turned pages. 64-bit: the rectangle may lie far off the sheet.
struct PageRect {
  LONGLONG left, top, right, bottom;
};
PageRect PixelsOnSheet(const PDEV* pdev, LONGLONG l, LONGLONG t, LONGLONG r, LONGLONG b) {
  const LONGLONG ox = pdev->ptPageOrigin.x, oy = pdev->ptPageOrigin.y;
  switch (pdev->bTransformMode) {
    case 1:  // (x, y) -> (ox + y, oy - x)
      return {ox + t, oy - r + 1, ox + b, oy - l + 1};
    case 2:  // (x, y) -> (ox - y, oy + x)
      return {ox - b + 1, oy + l, ox - t + 1, oy + r};
    default:
      return {ox + l, oy + t, ox + r, oy + b};
  }
}

// Palette index of the pixel in column col of a 1-, 4- or 8-bit row.
inline unsigned IndexAt(const BYTE* row, size_t col, int bpp) {
  switch (bpp) {
    case 1: return (row[col >> 3] >> (7 - (col & 7))) & 1u;
    case 4: return (col & 1) ? row[col >> 1] & 0x0Fu : row[col >> 1] >> 4;
    default: return row[col];
  }
}

inline void SetIndex(BYTE* row, size_t col, int bpp, unsigned v) {
  switch (bpp) {
    case 1:
      if (v & 1) row[col >> 3] |= static_cast<BYTE>(0x80u >> (col & 7));
      break;
    case 4:
      row[col >> 1] |= static_cast<BYTE>((col & 1) ? (v & 0x0F) : (v & 0x0F) << 4);
      break;
    default:
      row[col] = static_cast<BYTE>(v);
      break;
  }
}

// Red, green and blue planes of the palette: entry bytes 2, 1 and 0. Indices past the palette
// stay 0 (black).
struct PalettePlanes {
  BYTE red[256], green[256], blue[256];
};
void SplitPalette(const StretchPalette& palette, PalettePlanes* planes, int bpp) {
  std::memset(planes, 0, sizeof *planes);
  if (!palette.entries || bpp > 8) return;
  const ULONG n = std::min<ULONG>(palette.count, 1u << bpp);
  for (ULONG i = 0; i < n; ++i) {
    const ULONG c = palette.entries[i];
    planes->red[i] = static_cast<BYTE>(c >> 16);
    planes->green[i] = static_cast<BYTE>(c >> 8);
    planes->blue[i] = static_cast<BYTE>(c);
  }
}

// A phase as the descriptor carries it: below 1.0 also after rounding to 32 bits (render takes a
// 24-bit phase of exactly 1.0 as 0.0).
FLOAT PhaseBelowOne(double p) {
  FLOAT f = static_cast<FLOAT>(p);
  if (f >= 1.0f) f = std::nextafter(1.0f, 0.0f);
  return f < 0.0f ? 0.0f : f;
}

// First and end source index of the page positions a .. b - 1 (relative to the image's origin),
// sampled at scale s; the phase of position a from the first index.
struct Window {
  LONG first, count;
  double phase;
};
Window SourceWindow(LONGLONG a, LONGLONG b, double s, LONG size) {
  const double at = static_cast<double>(a) * s;
  LONG first = static_cast<LONG>(std::floor(at));
  LONG end = static_cast<LONG>(std::floor(static_cast<double>(b - 1) * s)) + 1;
  first = std::clamp<LONG>(first, 0, size - 1);
  end = std::clamp<LONG>(end, first + 1, size);
  return Window{first, end - first, at - first};
}

}  // namespace

BOOL EmitStretchImage(PDEV* pdev, LONG dx, LONG dy, LONG dw, LONG dh, LONG sx, LONG sy, LONG sw, LONG sh,
                      const StretchSource& src, DWORD rop, const RECTL& clip, const StretchPalette& palette) {
  if (dw <= 0 || dh <= 0) return FALSE;
  if (sw <= 0 || sh <= 0) return sh > 0;
  if (sw > 0xFFFF || sh > 0xFFFF || !src.scan0) return FALSE;
  const int bpp = src.bpp;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return FALSE;
  const int mode = pdev->bTransformMode == 1 || pdev->bTransformMode == 2 ? pdev->bTransformMode : 0;
  const bool turned = mode != 0;

  // The clip on the sheet, cut to the sheet; the destination within it.
  PageRect c = PixelsOnSheet(pdev, clip.left, clip.top, clip.right, clip.bottom);
  c.left = std::max<LONGLONG>(c.left, 0);
  c.top = std::max<LONGLONG>(c.top, 0);
  c.right = std::min<LONGLONG>(c.right, pdev->lSheetWidth);
  c.bottom = std::min<LONGLONG>(c.bottom, pdev->lSheetHeight);
  if (c.left >= c.right || c.top >= c.bottom) return TRUE;
  const PageRect d = PixelsOnSheet(pdev, dx, dy, LONGLONG{dx} + dw, LONGLONG{dy} + dh);
  const LONGLONG x0 = d.left, y0 = d.top;
  const LONGLONG L = std::max(d.left, c.left), R = std::min(d.right, c.right);
  const LONGLONG T = std::max(d.top, c.top), B = std::min(d.bottom, c.bottom);
  if (L >= R || T >= B) return TRUE;

  // The image as it lies on the page: VW pixels across and VH rows down, pixel (i, j) being the
  // source pixel of column col(i, j) and of row row(i, j) in destination order.
  const LONG VW = turned ? sh : sw, VH = turned ? sw : sh;
  const FLOAT Sx = turned ? static_cast<FLOAT>(sh) / static_cast<FLOAT>(dh) : static_cast<FLOAT>(sw) / static_cast<FLOAT>(dw);
  const FLOAT Sy = turned ? static_cast<FLOAT>(sw) / static_cast<FLOAT>(dw) : static_cast<FLOAT>(sh) / static_cast<FLOAT>(dh);
  auto column = [&](LONG i, LONG j) -> LONG { return mode == 0 ? i : mode == 1 ? sw - 1 - j : j; };
  auto destRow = [&](LONG i, LONG j) -> LONG { return mode == 0 ? j : mode == 1 ? i : sh - 1 - i; };

  // A document whose name carries ".ai" or ".AI" draws an unscaled 1-bit image from the bitmap's
  // top row.
  LONG firstRow = sy;
  if (mode == 0 && bpp == 1 && sw == dw && sh == dh &&
      (std::strstr(pdev->job.szDocName, ".ai") || std::strstr(pdev->job.szDocName, ".AI")))
    firstRow = 0;
  auto scanLine = [&](LONG k) -> const BYTE* {
    const LONGLONG s = src.upsideDown ? LONGLONG{firstRow} + sh - 1 - k : LONGLONG{firstRow} + k;
    return src.scan0 + static_cast<std::ptrdiff_t>(s) * static_cast<std::ptrdiff_t>(src.stride);
  };

  PalettePlanes planes;
  if (bpp <= 8) SplitPalette(palette, &planes, bpp);
  const bool mono = bpp == 1;
  const bool straight = mode == 0 && bpp == 24 && !src.swapRedBlue;
  const BYTE format = mono ? IMAGE_FORMAT_SCALED_MONO : IMAGE_FORMAT_BGR24;
  const bool watermark = (pdev->job.dwDrvFlags & DRVF_WATERMARK) != 0;
  const BYTE rop3 = watermark ? 0x80 : static_cast<BYTE>(rop >> 16);
  // Grey or colour follows the job's colour setting (as the job record gives it), not the pixels.
  const WORD colorFlag = pdev->enviro.dmPublic.dmColor == DMCOLOR_MONOCHROME ? 0 : 1;
  const LONG bh = StretchBandHeight(pdev);

  std::vector<BYTE> piece;
  for (LONGLONG t = T; t < B;) {
    const LONG band = static_cast<LONG>(t / bh);
    const LONGLONG b = std::min<LONGLONG>(B, LONGLONG{band + 1} * bh);
    const Window wx = SourceWindow(L - x0, R - x0, Sx, VW);
    const Window wy = SourceWindow(t - y0, b - y0, Sy, VH);
    const LONG i0 = wx.first, nx = wx.count, j0 = wy.first, ny = wy.count;

    // Bytes of one data row, and for 1-bit data the bits it holds and where the window starts.
    size_t rowBytes;
    LONG firstBit = 0;
    WORD rowPixels = static_cast<WORD>(nx);
    double phaseX = wx.phase;
    if (mono && mode == 0) {
      const LONGLONG from = (LONGLONG{sx} + i0) / 8, to = (LONGLONG{sx} + i0 + nx + 7) / 8;
      rowBytes = static_cast<size_t>(to - from);
      firstBit = static_cast<LONG>(from * 8);
      phaseX = wx.phase + static_cast<double>(LONGLONG{sx} + i0 - from * 8);
    } else if (mono) {
      rowBytes = (static_cast<size_t>(nx) + 7) / 8;
    } else {
      rowBytes = static_cast<size_t>(nx) * 3;
    }
    if (mono) {
      if (rowBytes * 8 > 0xFFFF) return FALSE;
      rowPixels = static_cast<WORD>(rowBytes * 8);
    }
    // Sized exactly from the rows and bytes written; the descriptor's 32-bit length must hold it.
    const ULONG64 dataBytes = static_cast<ULONG64>(rowBytes) * static_cast<ULONG64>(ny);
    if (dataBytes + sizeof(ImageDescriptor) > 0xFFFFFFFFull) return FALSE;
    const size_t pieceBytes = sizeof(ImageDescriptor) + (straight ? 0 : static_cast<size_t>(dataBytes));
    try {
      piece.assign(pieceBytes, 0);
    } catch (const std::bad_alloc&) {
      return FALSE;
    }
    BYTE* data = piece.data() + sizeof(ImageDescriptor);
    if (!straight) {
      for (LONG j = 0; j < ny; ++j) {
        BYTE* o = data + rowBytes * static_cast<size_t>(j);
        if (mono && mode == 0) {
          std::memcpy(o, scanLine(destRow(0, j0 + j)) + firstBit / 8, rowBytes);
          continue;
        }
        for (LONG i = 0; i < nx; ++i) {
          const LONG col = column(i0 + i, j0 + j);
          const BYTE* row = scanLine(destRow(i0 + i, j0 + j));
          const size_t at = static_cast<size_t>(sx) + static_cast<size_t>(col);
          if (mono) {
            SetIndex(o, static_cast<size_t>(i), 1, IndexAt(row, at, 1));
          } else if (bpp == 24) {
            const BYTE* p = row + at * 3;
            BYTE* q = o + static_cast<size_t>(i) * 3;
            q[0] = src.swapRedBlue ? p[2] : p[0];
            q[1] = p[1];
            q[2] = src.swapRedBlue ? p[0] : p[2];
          } else {
            const unsigned v = IndexAt(row, at, bpp);
            BYTE* q = o + static_cast<size_t>(i) * 3;
            q[0] = planes.blue[v];
            q[1] = planes.green[v];
            q[2] = planes.red[v];
          }
        }
      }
    }

    McmdColorRop cr{};
    cr.bOp = MCMD_OP_COLOR_ROP;
    cr.bRop3 = rop3;
    cr.bFlags = watermark ? COLOR_ROP_FLAG_WATERMARK : 0;
    cr.bPatternMode = 0;
    cr.dwColor = 0;
    BandCommand colourCmd = ToBandCommand(cr);
    DLCMF_MarkBandRop3(pdev, band, rop3);
    DLCMF_PutColorRop(pdev, band, &colourCmd, 0);

    const WORD pieceWidth = static_cast<WORD>(std::max<LONGLONG>(1, R - L));
    const WORD pieceLines = static_cast<WORD>(std::max<LONGLONG>(1, b - t));
    const ImageDescriptor desc{.wX = static_cast<WORD>(L),
                               .wYInBand = static_cast<WORD>(t % bh),
                               .wWidth = pieceWidth,
                               .wLines = pieceLines,
                               .wSrcWidth = rowPixels,
                               .wSrcRows = static_cast<WORD>(ny),
                               .dwColor1 = mono && palette.entries && palette.count > 1 ? palette.entries[1] & 0xFFFFFF : 0,
                               .dwColor0 = mono && palette.entries && palette.count > 0 ? palette.entries[0] & 0xFFFFFF : 0,
                               .fScaleX = Sx,
                               .fScaleY = Sy,
                               .fPhaseX = mono ? static_cast<FLOAT>(phaseX) : PhaseBelowOne(phaseX),
                               .fPhaseY = PhaseBelowOne(wy.phase),
                               .wDataKind = static_cast<WORD>(mono ? IMAGE_KIND_MONO : IMAGE_KIND_OTHER),
                               .wColorFlag = colorFlag,
                               .dwLength = static_cast<DWORD>(dataBytes)};
    std::memcpy(piece.data(), &desc, sizeof desc);
    DLCMF_ExtendDrawnBounds(pdev, static_cast<LONG>(L), static_cast<LONG>(t), static_cast<LONG>(L) + pieceWidth,
                            static_cast<LONG>(t) + pieceLines);
    const DWORD at = DLCMF_PutBitBltData(pdev, band, piece.data(), static_cast<DWORD>(piece.size()));
    // Nothing stored (a stream starts with its title): no image command for this piece or any later.
    if (at < META_STREAM_TITLE_SIZE) break;
    // Rows that could not be stored must not be read from whatever follows the descriptor.
    if (straight) {
      const LONG step = src.upsideDown ? -src.stride : src.stride;
      if (!DLCMF_PutBitBltRows(pdev, band, scanLine(j0) + (static_cast<size_t>(sx) + static_cast<size_t>(i0)) * 3,
                               static_cast<DWORD>(dataBytes), static_cast<DWORD>(ny), step,
                               static_cast<DWORD>(rowBytes)))
        break;
    }
    if (pdev->job.pDLJob) {
      McmdBitBlt cmd{};
      cmd.bOp = MCMD_OP_BITBLT;
      cmd.bFormat = format;
      cmd.wEmitterValue = static_cast<WORD>(L);
      cmd.dwDescriptorOffset = at;
      const BandCommand bc = ToBandCommand(cmd);
      DLCMF_PutCmd(band, &bc, static_cast<LONG>(((R >> 5) - (L >> 5) + 5) * pieceLines), pdev->job.pDLJob);
    }
    t = b;
  }
  return TRUE;
}
