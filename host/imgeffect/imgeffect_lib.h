// The image-effect library stand-in, "<file prefix>ImgEffect.dll" beside the data source: its
// twelve exports and exactly what each computes, so that callers can work out the expected pixels.
//
// Images: `info.rows` rows of `info.lineBytes` bytes, `info.width` pixels each, at 8 (grey) or 24
// (three bytes per pixel, the first red) bits per pixel; RotationImg also takes 1 bit per pixel
// (most significant bit first). Every transform works in place on the first GetLineBytes(bits,
// width) bytes of each row; the rest of a row is left alone. For 24 bits, "per channel" means each
// of the three bytes with its own channel entry (1 red, 2 green, 3 blue) after the master entry 0;
// an 8-bit image uses the master entry only.
//
// Results: 0 success; 1 null pixels (or table, or statistics block); 3 a geometry the function
// cannot take (rows < 0, width <= 0, a bit depth it does not handle, rows shorter than their
// pixels, a rotation destination of the wrong size) or an argument out of its range. Nothing is
// written on a non-zero result.
//
// Gray-preview mode (SetGrayPreviewFlag): while it is on, ChangeGamma on a 24-bit image reads the
// first byte of each pixel and writes the result into all three.
#pragma once

#include <windows.h>

#include "imgeffect.h"

#define IMGEFFECT_API __declspec(dllexport)

extern "C" {

// v' = round(255 x (v / 255)^(1 / gamma)) for every byte; gamma must be positive.
IMGEFFECT_API int WINAPI ChangeGamma(EffectImageInfo info, BYTE* pixels, float gamma);
// Per channel, first with the master entry, then with the channel's own:
// v' = clamp(round((v - 127.5) x (100 + contrast) / 100 + 127.5 + 2.55 x bright), 0, 255).
// Values must lie in -100..100.
IMGEFFECT_API int WINAPI Change_BrightAndConsent(EffectImageInfo info, BYTE* pixels, EffectChannels bright, EffectChannels contrast);
// Per channel, first the master preset's table, then the channel's own; presets 0..4 (others
// refused): 0 identity; 1 t = trunc(min((6.6347x + 0.03168) / (0.024496x + 1 - 0.0000089x^2) + 0.5,
// 255) + 0.5); 2 t = floor(min(255 (x / 255)^1.5, 255) + 0.5); 3 t = clamp(trunc(((-0.00003977x +
// 0.0152614)x - 0.283512)x - 0.753321), 0, 255); 4 t = min(256 - x, 255).
IMGEFFECT_API int WINAPI ColorCurse_Ajust(EffectImageInfo info, BYTE* pixels, EffectChannels curve);
// Grey g of each pixel (the byte, or the Rec. 601 luminance of a 24-bit pixel as
// ChangeToGray_Preview computes it): every byte of the pixel becomes 255 when g >= threshold,
// else 0. threshold 0..255.
IMGEFFECT_API int WINAPI Theashold_Preview(EffectImageInfo info, BYTE* pixels, int threshold);
// 4 x 4 ordered dither of the grey g: with the Bayer matrix
//   0 8 2 10 / 12 4 14 6 / 3 11 1 9 / 15 7 13 5, indexed [(firstRow + row) % 4][column % 4],
// every byte of the pixel becomes 255 when g > 16 m + 7, else 0.
IMGEFFECT_API int WINAPI Halftone_Preview(EffectImageInfo info, BYTE* pixels);
// 24 bits: every byte of the pixel becomes (299 R + 587 G + 114 B + 500) / 1000; 8 bits: unchanged.
IMGEFFECT_API int WINAPI ChangeToGray_Preview(EffectImageInfo info, BYTE* pixels);
// Every entry of the 256-byte table through Change_BrightAndConsent's map for bright and
// contrast (an identity table becomes the response curve).
IMGEFFECT_API int WINAPI Curve_BrightAndConsent(int bright, int contrast, BYTE* table256);
// histogram[k][v] counts the pixels whose channel k + 1 is v (an 8-bit image counts its byte in
// all three), histogram[3] counts every channel byte; total = rows x width. For entry e (0 all
// channel bytes, 1..3 the channels): statA the mean, statB the median (the smallest v whose
// cumulative count reaches half the count, rounded up) and statC the population standard deviation.
IMGEFFECT_API int WINAPI GetHistogramData(EffectStatistics* stats, EffectImageInfo info, BYTE* pixels);
// level 0..3. Per channel, lo and hi are the 1st and 99th percentiles (smallest values whose
// cumulative count reaches 1 % and 99 % of the pixels); s = clamp(round((v - lo) x 255 / (hi - lo)),
// 0, 255) (s = v when hi <= lo); v' = round(v + (s - v) x level / 3).
IMGEFFECT_API int WINAPI CorrectFading(EffectImageInfo info, BYTE* pixels, int level);
// 3 x 3 box blur per channel, (sum + 4) / 9, neighbours beyond the edge taken from the edge.
IMGEFFECT_API int WINAPI Descreen(EffectImageInfo info, BYTE* pixels);
// The page turned clockwise (as seen) by 90, 180 or 270 degrees into dst, whose width and rows the
// caller has exchanged for 90 and 270 and whose bit depth equals the source's; 1, 8 or 24 bits.
// Unused bits at the end of a 1-bit destination row are 0.
IMGEFFECT_API int WINAPI RotationImg(int angle, EffectImageInfo src, BYTE* srcPixels, EffectImageInfo dst, BYTE* dstPixels);
// Switches gray-preview mode on (non-zero) or off.
IMGEFFECT_API void WINAPI SetGrayPreviewFlag(int flag);

// The recording build (a test fixture) also exports these: the calls since the last reset, each
// as "Name(arguments);", and a result to answer, without working, at the next call of an export.
IMGEFFECT_API const char* WINAPI ImgEffect_CallLog();
IMGEFFECT_API void WINAPI ImgEffect_ResetLog();
IMGEFFECT_API void WINAPI ImgEffect_FailNext(const char* name, int result);

}  // extern "C"
