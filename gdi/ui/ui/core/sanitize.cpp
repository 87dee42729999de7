// Repair of a private part that came from outside (a caller's DEVMODE, printer data, a favourite).
#include <windows.h>

#include <climits>
#include <cstring>

#include "devmode.h"

namespace {

// Despite the name, an out-of-range value does not move to the nearer bound: it is replaced by
// repair. BookletSheets, checked with 1, 50 and 5, turns 60 into 5, not 50. Callers must pass a
// repair inside lo..hi, or the result is itself out of range.
template <class T>
void Clamp(T& field, long long lo, long long hi, T repair) {
  // Both sides are widened to long long so that one comparison serves WORD, DWORD, SHORT and LONG:
  // a negative bound is not converted to a large unsigned number.
  if (static_cast<long long>(field) < lo || static_cast<long long>(field) > hi) field = repair;
}

// Elements are repaired one by one, so a bad one leaves its neighbours as they were. The repair is
// fixed at 0, so lo..hi must include 0.
template <size_t N>
void ClampEach(SHORT (&values)[N], SHORT lo, SHORT hi) {
  for (SHORT& v : values) Clamp<SHORT>(v, lo, hi, 0);
}

// A text field that holds no zero has no valid text: it becomes empty.
template <size_t N>
void TerminateOrEmpty(WCHAR (&field)[N]) {
  // A zero anywhere is enough; characters after it stay in the record.
  for (size_t i = 0; i < N; ++i)
    if (field[i] == 0) return;
  memset(field, 0, sizeof field);
}

}  // namespace

// Works in place and cuts over-long texts, where TerminateOrEmpty would drop them whole. The type
// named in each Clamp call must be the field's own, since a reference to another type does not
// bind.
void SanitizeWatermark(WatermarkData& wm) {
  Clamp<WORD>(wm.PageWMIndex, 0, 32, 0);
  Clamp<WORD>(wm.PageWMFlag, 0, 2, 0);
  // Forcing the last character to zero cuts an over-long text.
  wm.PageWMName[ARRAYSIZE(wm.PageWMName) - 1] = 0;
  wm.PageWMText[ARRAYSIZE(wm.PageWMText) - 1] = 0;
  wm.PageWMTypeface[ARRAYSIZE(wm.PageWMTypeface) - 1] = 0;
  wm.PageWMFileName[ARRAYSIZE(wm.PageWMFileName) - 1] = 0;
  Clamp<WORD>(wm.PageWMSize, 6, 600, 72);
  Clamp<WORD>(wm.PageWMBold, 0, 1, 0);
  Clamp<WORD>(wm.PageWMItalic, 0, 1, 0);
  Clamp<WORD>(wm.PageWMTransparent, 0, 1, 0);
  Clamp<WORD>(wm.PageWMBorder, 0, 2, 0);
  Clamp<SHORT>(wm.PageWMAngle, -90, 90, 0);
  Clamp<WORD>(wm.PageWMScale, 0, 1000, 0);
  Clamp<WORD>(wm.PageWMPosition, 0, 10, 0);
  Clamp<WORD>(wm.PageWMRepeat, 0, 1, 0);
  // Keeps the colour within 24 bits: 0x1000000 becomes 0x0033FF.
  Clamp<DWORD>(wm.PageWMColor, 0, 0xFFFFFF, 0x0033FF);
  Clamp<WORD>(wm.Reserved808, 0, 7, 0);
}

// Repairs the record in place, field by field. Each repair value lies in its own range, so a
// second run changes nothing.
HRESULT SanitizeOemDev(OEMDEV* pOem) {
  if (!pOem) return E_PENDING;
  OEMDEV& o = *pOem;
  // The tag is written, not checked. A caller that must recognise a foreign record has to compare
  // it beforehand, as AcceptFavorite does.
  o.Tag = OEMDEV_TAG;
  Clamp<WORD>(o.ColorMode, 1, 2, 2);
  Clamp<WORD>(o.Duplex, 1, 5, 1);
  Clamp<WORD>(o.DuplexIndex, 0, 2, 0);
  Clamp<WORD>(o.ReversePrint, 0, 1, 0);
  // With LONG_MAX as the upper bound, only negative values are replaced.
  Clamp<LONG>(o.OutputSize, 0, LONG_MAX, 0);
  Clamp<LONG>(o.ScaleFlag, 0, 2, 0);
  Clamp<LONG>(o.ScaleRadio, 25, 400, 100);
  Clamp<WORD>(o.MultipleUp, 1, 23, 1);
  Clamp<WORD>(o.PageOrder, 0, 5, 0);
  Clamp<WORD>(o.PageBorder, 0, 1, 0);
  Clamp<WORD>(o.MixedOrient, 0, 2, 0);
  Clamp<WORD>(o.PosterPrint, 0, 1, 0);
  Clamp<WORD>(o.PosterType, 0, 2, 0);
  Clamp<WORD>(o.CropMarks, 0, 1, 0);
  Clamp<WORD>(o.SourceTray, 0, 5, 0);
  Clamp<WORD>(o.Rotate, 0, 3, 0);
  Clamp<WORD>(o.FeedOrient, 1, 2, 1);
  Clamp<WORD>(o.ManualDuplex, 0, 1, 0);
  Clamp<WORD>(o.BookletPrint, 0, 1, 0);
  Clamp<WORD>(o.BookletBinding, 0, 1, 0);
  Clamp<WORD>(o.BookletSubsets, 0, 2, 0);
  Clamp<WORD>(o.BookletSheets, 1, 50, 5);
  Clamp<WORD>(o.BookletGutter, 0, 1, 0);
  Clamp<WORD>(o.BookletAutoFit, 0, 1, 1);
  Clamp<WORD>(o.BookletMargin, 0, 1181, 0);
  Clamp<WORD>(o.BookletPrintCover, 0, 1, 0);
  Clamp<WORD>(o.BookletPrintOnCoverOutside, 0, 1, 0);
  Clamp<WORD>(o.BoookletPrintOnBackCoverOutside, 0, 1, 0);
  Clamp<WORD>(o.BookletPrintOnCoverInside, 0, 1, 0);
  Clamp<WORD>(o.BoookletPrintOnBackCoverInside, 0, 1, 0);
  Clamp<WORD>(o.BookletCoverType, 0, 266, 1);
  Clamp<WORD>(o.BookletCoverSource, 0, 266, 1);
  Clamp<WORD>(o.ImageShift, 0, 8, 0);
  Clamp<WORD>(o.MarginsAutoFit, 0, 1, 1);
  Clamp<WORD>(o.Side, 0, 1181, 0);
  Clamp<WORD>(o.Side2, 0, 1181, 0);
  Clamp<WORD>(o.PrintPosition, 0, 4, 0);
  Clamp<WORD>(o.AdjustPrintPosition, 0, 1, 0);
  Clamp<SHORT>(o.LeftRight, -1181, 1181, 0);
  Clamp<SHORT>(o.UpDown, -1181, 1181, 0);
  TerminateOrEmpty(o.FavoriteName);
  // The repair value is not a default for zero: 0 is in range and stays 0, while 30 becomes 26.
  Clamp<WORD>(o.FavoriteIndex, 0, 29, 26);
  Clamp<WORD>(o.PrintMode, 0, 2, 0);
  Clamp<WORD>(o.ImageType[0], 0, 2, 0);
  Clamp<WORD>(o.ImageType[1], 0, 3, 0);
  Clamp<WORD>(o.ApplyElements, 0, 1, 0);
  Clamp<WORD>(o.DocumentElement, 0, 2, 0);
  ClampEach(o.Brightness, -100, 100);
  ClampEach(o.Constrast, -100, 100);
  ClampEach(o.Saturation, -100, 100);
  Clamp<WORD>(o.AdjustBalance, 0, 1, 0);
  Clamp<WORD>(o.TargetColor, 0, 3, 0);
  ClampEach(o.Highlights, -3, 3);
  ClampEach(o.Midtones, -3, 3);
  ClampEach(o.Shadows, -3, 3);
  Clamp<WORD>(o.Profile, 0, 2, 0);
  Clamp<WORD>(o.ColorTemperature, 0, 2, 1);
  Clamp<WORD>(o.GammaCorrection, 0, 4, 3);
  Clamp<WORD>(o.ImageInputIndex, 0, 2, 0);
  TerminateOrEmpty(o.Monitor);
  TerminateOrEmpty(o.InputImage);
  Clamp<WORD>(o.ScreenType, 0, 3, 0);
  Clamp<WORD>(o.TonerSavingMode, 0, 3, 0);
  Clamp<WORD>(o.Rotate180, 0, 1, 0);
  Clamp<WORD>(o.Mirror, 0, 1, 0);
  Clamp<WORD>(o.Thickness, 0, 4, 2);
  Clamp<WORD>(o.Negative, 0, 1, 0);
  Clamp<WORD>(o.FirstPageOnly, 0, 1, 0);
  SanitizeWatermark(o.Watermark);
  TerminateOrEmpty(o.OverlayFileName);

  // Height and width are judged separately, so 9000 by 4000 becomes 7015 by 4000.
  // FavoriteStore::Get later overwrites these slots with the context's own.
  for (CustomPaperRecord& slot : o.CustomPaperSize) {
    Clamp<WORD>(slot.Height, 3000, 8400, 7015);
    Clamp<WORD>(slot.Width, 1800, 5100, 4960);
    // Cuts the name to 24 characters.
    slot.Name[24] = 0;
  }

  Clamp<LONG>(o.UseSoftFont, 0, 1, 1);
  Clamp<LONG>(o.SoftFontBMP, 0, 1, 0);
  Clamp<WORD>(o.BlackText, 0, 1, 0);
  // A bad switch resets its whole group; with 0 or 1 the values are kept and checked singly below.
  if (o.ColourMatchOn > 1) {
    o.ColourMatchOn = 0;
    o.ColourMatchScreenColour = o.ColourMatchSpareColour = o.ColourMatchPatchColour = 255;
    o.ColourMatchPatch = 60;
  }
  Clamp<DWORD>(o.ColourMatchScreenColour, 0, 0xFFFFFF, 255);
  Clamp<DWORD>(o.ColourMatchSpareColour, 0, 0xFFFFFF, 255);
  Clamp<DWORD>(o.ColourMatchPatchColour, 0, 0xFFFFFF, 255);
  Clamp<LONG>(o.ColourMatchPatch, 0, 120, 60);
  if (o.ExtraText1On > 1) {
    o.ExtraText1On = 0;
    memset(o.ExtraText1, 0, sizeof o.ExtraText1);
  }
  TerminateOrEmpty(o.ExtraText1);
  Clamp<WORD>(o.ExtraFlag, 0, 1, 0);
  // Unlike the switches around it, this one is repaired to 1, and the trace text is emptied with
  // it.
  if (o.ColourLockFlag > 1) {
    o.ColourLockFlag = 1;
    memset(o.Trace.TraceText, 0, sizeof o.Trace.TraceText);
  }
  TerminateOrEmpty(o.Trace.TraceText);
  Clamp<WORD>(o.Trace.QROpen, 0, 1, 0);
  Clamp<WORD>(o.Trace.TraceNotice, 0, 1, 1);
  if (o.ExtraText3On > 1) {
    o.ExtraText3On = 0;
    memset(o.ExtraText3, 0, sizeof o.ExtraText3);
  }
  TerminateOrEmpty(o.ExtraText3);
  // Success says nothing about whether fields were changed; only a null record fails.
  return S_OK;
}
