// The driver's default settings and the merge of the caller's print settings record into them.
#include <windows.h>

#include <cstring>

#include "devsettings.h"
#include "trace.h"

static_assert(sizeof(PsDevData) < 0x10000, "dmDriverExtra holds the size of the private settings");

namespace {

// Caller's records the driver takes: (version, smallest public size).
struct AcceptedVersion {
  WORD wSpecVersion;
  WORD cbMinSize;
};
const AcceptedVersion kAccepted[] = {{0x401, 220}, {0x400, 212}, {0x320, 188}};

// Pages per sheet the driver lays out.
bool IsNupValue(LONG n) {
  return n == 1 || n == 2 || n == 4 || n == 6 || n == 8 || n == 9 || n == 16;
}

// The text colour of a watermark, chosen by its darkness level.
DWORD WatermarkColorForDarkness(SHORT darkness) {
  switch (darkness) {
    case 0: return 0x0A6464;
    case 1: return 0x4B4B4B;
    case 2: return 0x323232;
    case 3: return 0x191919;
    case 4: return 0;
    default: return 0x323232;
  }
}

void FillDefaultPsDevData(PsDevData* p) {
  memset(p, 0, sizeof *p);
  p->wBitDepthCode = 0x8000;
  const WORD image[4] = {1, 0, 6, 0};
  memcpy(p->awImageValues, image, sizeof image);
  for (WORD& v : p->awAdjustValues1) v = 50;
  p->wReserved2 = 12;
  p->dwSize = sizeof(PsDevData);
  p->dwTag = PSDEVDATA_TAG;
  p->wCopies = 1;
  p->wPageOrientation = DMORIENT_PORTRAIT;
  p->lPaperSize = DMPAPER_A4;
  p->dwReserved4 = 9;
  p->wReserved8 = 1;
  for (WORD& v : p->awAdjustValues2) v = 50;
  CopyWideBounded(p->szCoverFile, u"\\spool\\drivers\\x64\\3\\Cover.prn", MAX_PATH);
  CopyWideBounded(p->szTrailerFile, u"\\spool\\drivers\\x64\\3\\Trail.prn", MAX_PATH);
  p->wCustomWidth = 90;
  p->wCustomHeight = 148;
  p->wCustomInches = 1;
  p->wPrnFileFormat = 2;
  p->awReserved9[0] = 1;
  p->awReserved9[1] = 1;
  p->lBorder = 1;
  p->lPagesPerSheet = 1;
  for (BYTE& v : p->abChannelValues) v = 100;
  p->lBrightness = 3;
  p->lContrast = 3;
  p->lSaturation = 3;
  p->lMargins = 1;
}

// The public fields the caller's record names in dmFields, each under its rule.
void MergePublicFields(DEVMODEW* e, const DEVMODEW* c) {
  const DWORD f = c->dmFields;
  if (f & DM_DEFAULTSOURCE) {
    e->dmFields |= DM_DEFAULTSOURCE;
    e->dmDefaultSource = c->dmDefaultSource;
  }
  if (f & DM_ORIENTATION) {
    e->dmFields |= DM_ORIENTATION;
    e->dmOrientation = (c->dmOrientation == DMORIENT_PORTRAIT || c->dmOrientation == DMORIENT_LANDSCAPE)
                           ? c->dmOrientation
                           : static_cast<short>(DMORIENT_PORTRAIT);
  }
  // A user-defined size (DMPAPER_USER) and every id above it carry their width and length.
  if (c->dmPaperSize >= DMPAPER_USER && c->dmPaperWidth > 0 && c->dmPaperLength > 0) {
    e->dmPaperSize = c->dmPaperSize;
    e->dmPaperWidth = c->dmPaperWidth;
    e->dmPaperLength = c->dmPaperLength;
    e->dmFields &= ~(DM_PAPERSIZE | DM_FORMNAME);
    e->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  } else if (f & DM_PAPERSIZE) {
    e->dmPaperSize = c->dmPaperSize;
    e->dmFields |= DM_PAPERSIZE;
    e->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
  } else if (f & DM_FORMNAME) {
    e->dmPaperSize = c->dmPaperSize;
    CopyWideBounded(e->dmFormName, c->dmFormName, CCHFORMNAME);
    e->dmFields |= DM_FORMNAME;
    e->dmFields &= ~(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
  }
  if (f & DM_SCALE) e->dmScale = (c->dmScale >= 25 && c->dmScale <= 400) ? c->dmScale : static_cast<short>(100);
  if (f & DM_COPIES) {
    e->dmFields |= DM_COPIES;
    e->dmCopies = (c->dmCopies >= 1 && c->dmCopies <= 999) ? c->dmCopies : static_cast<short>(1);
  }
  if (f & DM_PRINTQUALITY) {
    e->dmFields |= DM_PRINTQUALITY;
    e->dmPrintQuality = c->dmPrintQuality;
    e->dmYResolution = c->dmYResolution;
  }
  if (f & DM_COLOR) e->dmFields |= DM_COLOR;
  // The driver always renders in colour.
  e->dmColor = DMCOLOR_COLOR;
  if (f & DM_DUPLEX) {
    if (c->dmDuplex >= DMDUP_SIMPLEX && c->dmDuplex <= DMDUP_HORIZONTAL) {
      e->dmFields |= DM_DUPLEX;
      e->dmDuplex = c->dmDuplex;
    } else {
      e->dmDuplex = DMDUP_SIMPLEX;
    }
  }
  if (f & DM_COLLATE) {
    if (c->dmCollate == DMCOLLATE_FALSE || c->dmCollate == DMCOLLATE_TRUE) {
      e->dmFields |= DM_COLLATE;
      e->dmCollate = c->dmCollate;
    } else {
      e->dmCollate = DMCOLLATE_FALSE;
    }
  }
}

}  // namespace

BOOL FillDefaultEnviro(DrvEnviro* pEnviro, LPCWSTR pszDeviceName) {
  DEVMODEW* dm = &pEnviro->dmPublic;
  memset(dm, 0, sizeof *dm);
  CopyWideBounded(dm->dmDeviceName, pszDeviceName, CCHDEVICENAME);
  dm->dmSpecVersion = XPSDM_SPEC_VERSION;
  dm->dmDriverVersion = XPSDM_DRIVER_VERSION;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = static_cast<WORD>(sizeof(PsDevData));
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                 DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE | DM_MEDIATYPE;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  dm->dmPaperSize = DMPAPER_A4;
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmDefaultSource = DMBIN_AUTO;
  dm->dmPrintQuality = DMRES_MEDIUM;
  dm->dmColor = DMCOLOR_COLOR;
  dm->dmDuplex = DMDUP_SIMPLEX;
  dm->dmTTOption = DMTT_BITMAP;
  dm->dmCollate = DMCOLLATE_FALSE;
  CopyWideBounded(dm->dmFormName, u"A4", CCHFORMNAME);
  dm->dmBitsPerPel = 24;
  dm->dmICMMethod = 1;
  dm->dmMediaType = DMMEDIA_STANDARD;
  dm->dmDitherType = 3;
  FillDefaultPsDevData(&pEnviro->ps);
  return TRUE;
}

BOOL MergeOemDevData(XPSDEVMODE* pWork, BOOL bPrivatePart, PsDevData* p) {
  DEVMODEW& c = pWork->dm;
  OEMDEV& o = pWork->oem;

  bool accepted = false;
  for (const AcceptedVersion& v : kAccepted)
    if (c.dmSpecVersion == v.wSpecVersion && c.dmSize >= v.cbMinSize) accepted = true;
  if (!accepted) return FALSE;

  // Public values outside their ranges.
  if (c.dmCopies < 1 || c.dmCopies > 999) c.dmCopies = 1;
  if (c.dmCollate != DMCOLLATE_FALSE && c.dmCollate != DMCOLLATE_TRUE) c.dmCollate = DMCOLLATE_FALSE;
  if (c.dmOrientation != DMORIENT_PORTRAIT && c.dmOrientation != DMORIENT_LANDSCAPE)
    c.dmOrientation = DMORIENT_PORTRAIT;
  if (c.dmColor != DMCOLOR_MONOCHROME && c.dmColor != DMCOLOR_COLOR) c.dmColor = DMCOLOR_COLOR;
  if (c.dmDuplex < DMDUP_SIMPLEX || c.dmDuplex > DMDUP_HORIZONTAL) c.dmDuplex = DMDUP_SIMPLEX;
  if (c.dmScale < 25 || c.dmScale > 400) c.dmScale = 100;
  // Only A5 can be fed by its long edge.
  if (bPrivatePart && (o.FeedOrient < 1 || o.FeedOrient > 2 || c.dmPaperSize != DMPAPER_A5)) o.FeedOrient = 1;

  p->wCopies = static_cast<WORD>(c.dmCopies);
  p->wPageOrientation = static_cast<WORD>(c.dmOrientation);
  p->lPaperSize = c.dmPaperSize;
  p->lPaperSource = c.dmDefaultSource;
  p->wMediaType = LOWORD(c.dmMediaType);
  p->wA5LongEdge = (bPrivatePart && o.FeedOrient == 2) ? 1 : 0;
  // Collation is asked for in the public part, so a record without the private part asks too.
  p->wCollateOn = (c.dmCopies > 1 && c.dmCollate > 0) ? 1 : 0;

  // Duplex style: which way the sheet turns depends on how the page lies on it, and 2, 6 and 8
  // pages per sheet turn the pages.
  LONG orient = c.dmOrientation;
  const WORD nup = bPrivatePart ? o.MultipleUp : 1;
  if (nup == 2 || nup == 6 || nup == 8) orient = (orient == DMORIENT_PORTRAIT) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  if (c.dmDuplex == DMDUP_VERTICAL)
    p->wDocStyle = (orient == DMORIENT_PORTRAIT) ? DOCSTYLE_DUPLEX_LONG : DOCSTYLE_DUPLEX_SHORT;
  else if (c.dmDuplex == DMDUP_HORIZONTAL)
    p->wDocStyle = (orient == DMORIENT_PORTRAIT) ? DOCSTYLE_DUPLEX_SHORT : DOCSTYLE_DUPLEX_LONG;
  else
    p->wDocStyle = DOCSTYLE_SIMPLEX;
  p->lDuplex = c.dmDuplex;

  if (!bPrivatePart) return TRUE;

  // Private values that cannot go together.
  c.dmPrintQuality = DRV_RESOLUTION;
  if (o.PrintMode != 0 && o.PrintMode != 1) o.PrintMode = 0;
  const LONG scale = o.ScaleRadio;
  if (o.BookletPrint != 0 && scale != 100) o.BookletPrint = 0;
  if (!IsNupValue(o.MultipleUp)) o.MultipleUp = 1;
  if (o.PageBorder != 0 && o.PageBorder != 1) o.PageBorder = 0;
  if (o.BookletPrint != 0 && o.MultipleUp > 1) o.BookletPrint = 0;

  p->wBitDepthCode = 0;
  p->wResolutionOpt = o.PrintMode;
  p->wReserved7 = 0;
  p->lColor = c.dmColor;
  p->dwReserved10 = 0;

  // Custom paper: its size in tenths of a millimetre.
  if (c.dmPaperSize >= CUSTOM_PAPER_FIRST_ID && c.dmPaperSize <= 304 && c.dmPaperWidth >= 1 &&
      c.dmPaperWidth <= 32766 && c.dmPaperLength >= 1 && c.dmPaperLength <= 32766) {
    p->lCustomInInches = 0;
    p->lCustomWidthUm = c.dmPaperWidth * 100;
    p->lCustomHeightUm = c.dmPaperLength * 100;
    p->lCustomWidthIn = p->lCustomWidthUm / 25400;
    p->lCustomHeightIn = p->lCustomHeightUm / 25400;
  }

  // Scaling: the scale value only counts while it is not 100 %. wScale is the percentage while
  // scaling is on and 0 otherwise.
  if (scale >= 25 && scale <= 400 && scale != 100) {
    p->lScaleOn = 1;
    p->wScale = static_cast<WORD>(scale);
  } else {
    p->lScaleOn = 0;
    p->wScale = 0;
  }

  switch (o.PageOrder) {
    case 1: case 3: p->lOrder = 1; break;
    case 4: p->lOrder = 2; break;
    case 5: p->lOrder = 3; break;
    default: p->lOrder = 0; break;
  }
  p->lBorder = o.PageBorder;

  // A poster page is never scaled.
  if (o.PosterPrint == 1 && c.dmDuplex == DMDUP_SIMPLEX) {
    if (o.PosterType == 0) p->PosterCode = POSTERCODE_4;
    else if (o.PosterType == 1) p->PosterCode = POSTERCODE_9;
    else if (o.PosterType == 2) p->PosterCode = POSTERCODE_16;
    p->lScaleOn = 0;
    p->wScale = 0;
  }
  const bool poster = p->PosterCode == POSTERCODE_2 || p->PosterCode == POSTERCODE_4 ||
                      p->PosterCode == POSTERCODE_9 || p->PosterCode == POSTERCODE_16;
  p->lPagesPerSheet = poster ? 1 : o.MultipleUp;

  p->lBooklet = o.BookletPrint > 0 ? 1 : 0;
  if (p->lBooklet && c.dmDuplex == DMDUP_HORIZONTAL) p->wDocStyle = DOCSTYLE_BOOKLET;
  p->wBookletBinding = o.BookletBinding;
  if (p->wDocStyle == DOCSTYLE_BOOKLET) p->lBookletPaper = p->lPaperSize;

  p->wWatermarkFirstPageOnly = o.FirstPageOnly;
  p->watermark = o.Watermark;
  p->watermark.PageWMColor = WatermarkColorForDarkness(o.Watermark.PageWMDarkness);

  p->wOpposite = o.ReversePrint;

  p->wCustomInches = p->lCustomInInches != 0 ? 1 : 0;
  p->wCustomWidth = LOWORD(p->wCustomInches ? p->lCustomWidthIn : p->lCustomWidthUm);
  p->wCustomHeight = LOWORD(p->wCustomInches ? p->lCustomHeightIn : p->lCustomHeightUm);
  p->wPrnFileFormat = 2;
  p->dwReserved11 = 0;

  p->abColorBalance[0] = LOBYTE(o.sBlCyan);
  p->abColorBalance[1] = LOBYTE(o.sBlMagenta);
  p->abColorBalance[2] = LOBYTE(o.sBlYellow);
  p->abColorBalance[3] = LOBYTE(o.sBlBlack);
  p->lBrightness = static_cast<SHORT>(o.sRGBBright);
  p->lContrast = static_cast<SHORT>(o.sRGBContrast);
  p->lSaturation = static_cast<SHORT>(o.sRGBSaturation);
  if (o.BlackText == 1) p->wBlackText = 1;
  p->wTonerSaving = o.TonerSavingMode;
  p->wDensity = o.sDensityMode ? o.Thickness : 7;
  p->lTraceTextFlag = static_cast<SHORT>(o.ColourLockFlag);

  p->lMargins = o.ZeroMargin == 0 ? 1 : 0;
  if (p->wDocStyle == DOCSTYLE_BOOKLET && p->lBookletPaper == DMPAPER_LEGAL) p->lMargins = 0;

  p->awTraceWords[0] = o.Trace.QROpen;
  p->awTraceWords[1] = o.Trace.QRLocation;
  p->awTraceWords[2] = o.Trace.QRTrackContent;
  p->awTraceWords[3] = o.Trace.TraceNotice;
  static_assert(sizeof(o.Trace.TraceText) == sizeof(p->abTraceText));
  memcpy(p->abTraceText, o.Trace.TraceText, sizeof p->abTraceText);
  p->wPickedColorOn = o.ColourMatchOn;
  p->adwPickedColor[0] = o.ColourMatchScreenColour;
  p->adwPickedColor[1] = o.ColourMatchSpareColour;
  p->adwPickedColor[2] = o.ColourMatchPatchColour;

  if (o.BookletPrintCover == 1) {
    if (o.BookletPrintOnCoverOutside <= 1) p->cover.wCoverOutside = o.BookletPrintOnCoverOutside;
    if (o.BoookletPrintOnBackCoverOutside <= 1) p->cover.wBackCoverOutside = o.BoookletPrintOnBackCoverOutside;
    if (o.BookletPrintOnCoverInside <= 1) p->cover.wCoverInside = o.BookletPrintOnCoverInside;
    if (o.BoookletPrintOnBackCoverInside <= 1) p->cover.wBackCoverInside = o.BoookletPrintOnBackCoverInside;
    p->cover.wCoverSource = o.BookletCoverSource;
    p->cover.wCoverType = o.BookletCoverType;
    p->cover.wCoverOn = 1;
  }

  p->wRotate180 = o.Rotate180;
  return TRUE;
}

BOOL FillPsDevData(DrvEnviro* pEnviro, const DEVMODEW* pdmCaller, BOOL bOneSided) {
  if (!pEnviro || !pdmCaller) return TRUE;
  DEVMODEW* e = &pEnviro->dmPublic;
  if (e->dmSpecVersion != XPSDM_SPEC_VERSION || e->dmDriverVersion != XPSDM_DRIVER_VERSION) return FALSE;

  // Work on a copy: the public part as far as the caller's record has one, and the private part
  // only when the record carries the whole of it, tagged as this driver's.
  XPSDEVMODE* work = static_cast<XPSDEVMODE*>(GlobalAlloc(GPTR, sizeof(XPSDEVMODE)));
  if (!work) return FALSE;
  const size_t cbPublic = pdmCaller->dmSize < sizeof(DEVMODEW) ? pdmCaller->dmSize : sizeof(DEVMODEW);
  memcpy(&work->dm, pdmCaller, cbPublic);
  BOOL bPrivate = FALSE;
  if (pdmCaller->dmDriverExtra >= sizeof(OEMDEV)) {
    const BYTE* priv = reinterpret_cast<const BYTE*>(pdmCaller) + pdmCaller->dmSize;
    DWORD tag;
    memcpy(&tag, priv, sizeof tag);
    if (tag == OEMDEV_TAG) {
      memcpy(&work->oem, priv, sizeof(OEMDEV));
      bPrivate = TRUE;
    } else {
      DrvDbgPrint("Drv: FillPsDevData: private settings of another driver ignored\n");
    }
  }
  if (bOneSided) {
    if (cbPublic >= offsetof(DEVMODEW, dmDuplex) + sizeof work->dm.dmDuplex) work->dm.dmDuplex = DMDUP_SIMPLEX;
    work->oem.BookletPrint = 0;
  }
  if (MergeOemDevData(work, bPrivate, &pEnviro->ps)) MergePublicFields(e, &work->dm);
  GlobalFree(work);
  return TRUE;
}
