// Unscaled image emitters: conversion of the source window, the quarter turns of turned pages and
// the band pieces of the display list.
#include "image.h"

#include <metapage.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "dlcmf.h"
#include "geometry.h"
#include "pdev.h"

namespace {

LONG ImageBandHeight(const PDEV* pdev) {
  const LONG h = pdev->wBandHeight;
  return h <= 0 || h > META_MAX_BAND_LINES ? META_MAX_BAND_LINES : h;
}

size_t MonoRowBytes(size_t width, bool pad32) {
  return pad32 ? ((width + 31) / 32) * 4 : ((width + 15) / 16) * 2;
}

void PutBgr(BYTE* out, DWORD c) {
  out[0] = static_cast<BYTE>(c);
  out[1] = static_cast<BYTE>(c >> 8);
  out[2] = static_cast<BYTE>(c >> 16);
}

// The window in source orientation: 1-bit rows of MonoRowBytes(width, pad32), or width * 3 bytes
// of blue, green, red per row. out starts zeroed; a source without pixel memory leaves it so.
bool ConvertWindow(const PDEV* pdev, const ImageSource& src, LONG srcX, LONG srcY, LONG width, LONG height,
                   const ImageColors& colors, ULONG format, XLATEOBJ* pxlo, bool pad32, BYTE* out, size_t rowBytes) {
  if (!src.scan0) return true;
  const DWORD* table = reinterpret_cast<const DWORD*>(static_cast<uintptr_t>(colors.qwColor1OrTable));
  const bool swap = pdev->bSwapRedBlue != 0;
  if (format == BMF_1BPP) {
    CopyMonoRows(src, srcX, srcY, out, width, height, pad32);
    return true;
  }
  for (LONG r = 0; r < height; ++r) {
    const BYTE* row = ImageRow(src, srcY + r);
    BYTE* o = out + static_cast<size_t>(r) * rowBytes;
    for (LONG i = 0; i < width; ++i, o += 3) {
      const size_t sx = static_cast<size_t>(srcX) + static_cast<size_t>(i);
      switch (format) {
        case BMF_4BPP: {
          const BYTE b = row[sx / 2];
          PutBgr(o, table[(sx & 1) ? (b & 0x0F) : (b >> 4)]);
          break;
        }
        case BMF_8BPP:
          PutBgr(o, table[row[sx]]);
          break;
        case BMF_16BPP: {
          WORD px;
          std::memcpy(&px, row + sx * 2, sizeof px);
          const DWORD c = pxlo ? XLATEOBJ_iXlate(pxlo, px) : px;
          PutBgr(o, swap ? ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF) : c);
          break;
        }
        case BMF_24BPP:
        case BMF_32BPP: {
          const BYTE* p = row + sx * (format == BMF_24BPP ? 3 : 4);
          o[0] = swap ? p[2] : p[0];
          o[1] = p[1];
          o[2] = swap ? p[0] : p[2];
          break;
        }
        default:
          return false;
      }
    }
  }
  return true;
}

// Quarter turns of the converted window (w x h) into the zero-filled out (h x w): mode 2 makes
// output row k source column k read bottom up; mode 1 source column w - 1 - k read top down.
void TurnImage(int mode, bool mono, const BYTE* in, size_t inRowBytes, LONG w, LONG h, BYTE* out,
               size_t outRowBytes) {
  for (LONG k = 0; k < w; ++k) {
    const LONG col = mode == 2 ? k : w - 1 - k;
    BYTE* o = out + static_cast<size_t>(k) * outRowBytes;
    for (LONG j = 0; j < h; ++j) {
      const LONG srcRow = mode == 2 ? h - 1 - j : j;
      const BYTE* r = in + static_cast<size_t>(srcRow) * inRowBytes;
      if (mono) {
        if (r[col / 8] & (0x80 >> (col % 8))) o[j / 8] |= static_cast<BYTE>(0x80 >> (j % 8));
      } else {
        std::memcpy(o + static_cast<size_t>(j) * 3, r + static_cast<size_t>(col) * 3, 3);
      }
    }
  }
}

}  // namespace

void CopyMonoRows(const ImageSource& src, LONG srcX, LONG srcY, BYTE* out, LONG width, LONG height, BOOL pad32) {
  const size_t outBytes = MonoRowBytes(static_cast<size_t>(width), pad32 != 0);
  const size_t used = (static_cast<size_t>(width) + 7) / 8;  // bytes holding significant bits
  const size_t first = static_cast<size_t>(srcX) / 8;
  const unsigned shift = static_cast<unsigned>(srcX) % 8;
  for (LONG r = 0; r < height; ++r) {
    const BYTE* row = ImageRow(src, srcY + r) + first;
    BYTE* o = out + static_cast<size_t>(r) * outBytes;
    // Source bytes that hold the window: the last output byte takes only the bits that remain, so
    // nothing past the window's last bit is read.
    const size_t srcBytes = (static_cast<size_t>(shift) + static_cast<size_t>(width) + 7) / 8;
    for (size_t i = 0; i < used; ++i) {
      BYTE b = static_cast<BYTE>(row[i] << shift);
      if (shift && i + 1 < srcBytes) b |= static_cast<BYTE>(row[i + 1] >> (8 - shift));
      o[i] = b;
    }
  }
}

BOOL EmitBlitImage(PDEV* pdev, LONG x, LONG y, const ImageSource& src, LONG srcX, LONG srcY, LONG width,
                   LONG height, DWORD rop, const RealizedBrush* brush, const ImageColors& colors, ULONG srcFormat,
                   XLATEOBJ* pxlo) {
  switch (srcFormat) {
    case BMF_1BPP: case BMF_4BPP: case BMF_8BPP: case BMF_16BPP: case BMF_24BPP: case BMF_32BPP: break;
    default: return FALSE;
  }
  // The window: negative corners are raised (the page position moving with the source position)
  // and the window is cut to the source bitmap, so that no pixel outside it is read.
  LONGLONG lx = x, ly = y, sx = srcX, sy = srcY, w = width, h = height;
  if (lx < 0) { w += lx; sx -= lx; lx = 0; }
  if (ly < 0) { h += ly; sy -= ly; ly = 0; }
  if (sx < 0) { w += sx; lx -= sx; sx = 0; }
  if (sy < 0) { h += sy; ly -= sy; sy = 0; }
  if (sx + w > src.width) w = src.width - sx;
  if (sy + h > src.height) h = src.height - sy;
  if (w <= 0 || h <= 0 || lx > 0x7FFF || ly > 0x7FFF) return TRUE;
  const LONG W0 = static_cast<LONG>(w), H0 = static_cast<LONG>(h);
  const bool mono = srcFormat == BMF_1BPP;
  const int mode = pdev->bTransformMode;
  const bool turned = mode == 1 || mode == 2;
  const bool straight = !turned && srcFormat == BMF_24BPP && !pdev->bSwapRedBlue && src.scan0;

  const size_t srcRowBytes = mono ? MonoRowBytes(static_cast<size_t>(W0), turned) : static_cast<size_t>(W0) * 3;
  std::vector<BYTE> converted, turnedRows;
  try {
    if (!straight) {
      converted.assign(srcRowBytes * static_cast<size_t>(H0), 0);
      if (!ConvertWindow(pdev, src, static_cast<LONG>(sx), static_cast<LONG>(sy), W0, H0, colors, srcFormat, pxlo,
                         turned, converted.data(), srcRowBytes))
        return FALSE;
    }
    const LONG PW = turned ? H0 : W0;  // the image's width and lines on the page
    const LONG PH = turned ? W0 : H0;
    const size_t rowBytes = mono ? MonoRowBytes(static_cast<size_t>(PW), false) : static_cast<size_t>(PW) * 3;
    if (turned) {
      turnedRows.assign(rowBytes * static_cast<size_t>(PH), 0);
      if (src.scan0) TurnImage(mode, mono, converted.data(), srcRowBytes, W0, H0, turnedRows.data(), rowBytes);
      std::vector<BYTE>().swap(converted);
    }
    const std::vector<BYTE>& rows = turned ? turnedRows : converted;

    POINTS pt{static_cast<SHORT>(lx), static_cast<SHORT>(ly)};
    MapPoint(pdev, &pt);
    LONG L = pt.x, T = pt.y;
    if (mode == 2) L = L - PW + 1;
    if (mode == 1) T = T - PH + 1;

    const bool watermark = (pdev->job.dwDrvFlags & DRVF_WATERMARK) != 0;
    McmdColorRop c{};
    c.bOp = MCMD_OP_COLOR_ROP;
    c.bRop3 = watermark ? 0x80 : static_cast<BYTE>(rop >> 16);
    c.bFlags = watermark ? COLOR_ROP_FLAG_WATERMARK : 0;
    c.bPatternMode = 0;
    c.dwColor = brush ? pdev->brush.dwDrawColor : 0;

    // Grey or colour follows the job's colour setting, as the job record gives it: a piece is
    // flagged grey only in a monochrome job, whatever its pixels.
    const WORD colorFlag = pdev->enviro.dmPublic.dmColor == DMCOLOR_MONOCHROME ? 0 : 1;
    const LONG bh = ImageBandHeight(pdev);
    LONG done = 0;
    if (T < 0) done = -T;  // lines above the sheet are not recorded
    std::vector<BYTE> zeros;
    while (done < PH) {
      const LONG P = T + done;
      const LONG band = P / bh;
      const LONG n = std::min<LONG>(PH - done, bh - P % bh);
      const size_t bytes = rowBytes * static_cast<size_t>(n);
      if (bytes + sizeof(ImageDescriptor) > 0xFFFFFFFFull) return FALSE;
      BandCommand colourCmd = ToBandCommand(c);
      DLCMF_MarkBandRop3(pdev, band, c.bRop3);
      DLCMF_PutColorRop(pdev, band, &colourCmd, 0);

      const ImageDescriptor d{.wX = static_cast<WORD>(L),
                              .wYInBand = static_cast<WORD>(P % bh),
                              .wWidth = static_cast<WORD>(PW),
                              .wLines = static_cast<WORD>(n),
                              .wSrcWidth = static_cast<WORD>(PW),
                              .wSrcRows = static_cast<WORD>(n),
                              .dwColor1 = mono ? static_cast<DWORD>(colors.qwColor1OrTable) & 0xFFFFFF : 0,
                              .dwColor0 = mono ? colors.dwColor0 & 0xFFFFFF : 0xFFFFFF,
                              .fScaleX = 1.0f,
                              .fScaleY = 1.0f,
                              .fPhaseX = 0.0f,
                              .fPhaseY = 0.0f,
                              .wDataKind = static_cast<WORD>(mono ? IMAGE_KIND_MONO : IMAGE_KIND_OTHER),
                              .wColorFlag = colorFlag,
                              .dwLength = static_cast<DWORD>(sizeof(ImageDescriptor) + bytes)};
      DWORD at = DLCMF_PutBitBltData(pdev, band, &d, sizeof d);
      // Rows that could not be stored must not be read from whatever follows the descriptor: the
      // piece then gets no image command.
      if (at && straight) {
        const BYTE* first = ImageRow(src, static_cast<LONG>(sy) + done) + static_cast<size_t>(sx) * 3;
        if (!DLCMF_PutBitBltRows(pdev, band, first, static_cast<DWORD>(bytes), static_cast<DWORD>(n), src.stride,
                                 static_cast<DWORD>(rowBytes)))
          at = 0;
      } else if (at) {
        if (!DLCMF_PutBitBltData(pdev, band, rows.data() + rowBytes * static_cast<size_t>(done),
                                 static_cast<DWORD>(bytes)))
          at = 0;
      }
      DLCMF_ExtendDrawnBounds(pdev, L, P, L + PW, P + n);
      if (pdev->job.pDLJob && at) {
        McmdBitBlt b{};
        b.bOp = MCMD_OP_BITBLT;
        b.bFormat = mono ? IMAGE_FORMAT_MONO : IMAGE_FORMAT_BGR24;
        b.wEmitterValue = static_cast<WORD>(PW);
        b.dwDescriptorOffset = at;
        const BandCommand cmd = ToBandCommand(b);
        DLCMF_PutCmd(band, &cmd, (((L + PW) >> 5) - (L >> 5) + 5) * n, pdev->job.pDLJob);
      }
      done += n;
    }
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  return TRUE;
}
