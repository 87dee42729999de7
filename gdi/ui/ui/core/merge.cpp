// Taking a caller's DEVMODE into the working record, copying records between versions, and the
// spooler's DEVMODE conversion.
#include <windows.h>
#include <winddiui.h>
#include <winspool.h>

#include <cstdlib>
#include <cstring>

#include "custompaper.h"
#include "devmode.h"
#include "recordbytes.h"
#include "tables.h"

namespace {

// The header fields (dmSpecVersion up to dmDriverExtra) end here, and dmFields follows: a record
// shorter than this has no header to read or keep.
constexpr DWORD kMinDevmodeSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

struct DevmodeHeader {
  WORD specVersion;
  WORD driverVersion;
  WORD size;
  WORD driverExtra;
};

void PutHeader(DEVMODEW* pdm, const DevmodeHeader& h) {
  pdm->dmSpecVersion = h.specVersion;
  pdm->dmDriverVersion = h.driverVersion;
  pdm->dmSize = h.size;
  pdm->dmDriverExtra = h.driverExtra;
}

DevmodeHeader HeaderOf(const DEVMODEW* pdm) {
  return {GetSpecVersionOf(pdm), pdm->dmDriverVersion, pdm->dmSize, pdm->dmDriverExtra};
}

// The bytes of a record's private part when it carries this driver's, or NULL. The part begins
// at dmSize, which may be any number, so it is read only through the record's byte helpers,
// never as an OEMDEV in place.
const BYTE* ValidPrivatePart(const DEVMODEW* pdm) {
  if (pdm->dmDriverExtra != XPSDM_PRIVATE_SIZE || pdm->dmSize < kMinDevmodeSize) return nullptr;
  const BYTE* oem = reinterpret_cast<const BYTE*>(pdm) + pdm->dmSize;
  return RecordLoadU32(oem + offsetof(OEMDEV, Tag)) == OEMDEV_TAG ? oem : nullptr;
}

// Whether a field lies within the record's public part (older, shorter DEVMODEs lack the later ones).
bool HasField(const DEVMODEW* pdm, size_t offset, size_t size) { return offset + size <= pdm->dmSize; }
#define IN_HAS(pdm, f) HasField(pdm, offsetof(DEVMODEW, f), sizeof(DEVMODEW::f))

bool IsCustomPaperId(int id) { return id >= CUSTOM_PAPER_FIRST_ID && id <= CUSTOM_PAPER_LAST_ID; }

void SetCountryDefaultPaper(DEVMODEW* pdm) {
  if (IsA4Country()) {
    pdm->dmPaperSize = DMPAPER_A4;
    pdm->dmPaperWidth = 2100;
    pdm->dmPaperLength = 2970;
  } else {
    pdm->dmPaperSize = DMPAPER_LETTER;
    pdm->dmPaperWidth = 2159;
    pdm->dmPaperLength = 2794;
  }
}

// The merge proper. *pQuality and *pYResolution receive the values the incoming record counts as
// for the rest of the merge (an invalid value counts as 600).
BOOL MergePublic(XPSDEVMODE* pWorking, const DEVMODEW* pIn, short* pQuality, short* pYResolution) {
  DEVMODEW& w = pWorking->dm;
  *pQuality = IN_HAS(pIn, dmPrintQuality) ? pIn->dmPrintQuality : 600;
  *pYResolution = IN_HAS(pIn, dmYResolution) ? pIn->dmYResolution : 600;
  if (pIn->dmSize < kMinDevmodeSize || pIn->dmDeviceName[0] == 0) return FALSE;

  const DWORD both = w.dmFields & pIn->dmFields;
  auto take = [&](DWORD bit, bool present) { return (both & bit) != 0 && present; };

  if (take(DM_ORIENTATION, IN_HAS(pIn, dmOrientation)) &&
      (pIn->dmOrientation == DMORIENT_PORTRAIT || pIn->dmOrientation == DMORIENT_LANDSCAPE))
    w.dmOrientation = pIn->dmOrientation;
  if (take(DM_COPIES, IN_HAS(pIn, dmCopies)) && pIn->dmCopies >= 1 && pIn->dmCopies <= 999)
    w.dmCopies = pIn->dmCopies;
  if (take(DM_PRINTQUALITY, IN_HAS(pIn, dmPrintQuality))) {
    if (pIn->dmPrintQuality == 600 || pIn->dmPrintQuality == 1200)
      w.dmPrintQuality = pIn->dmPrintQuality;
    else
      *pQuality = 600;
  }
  if (take(DM_YRESOLUTION, IN_HAS(pIn, dmYResolution))) {
    if (pIn->dmYResolution == 600)
      w.dmYResolution = pIn->dmYResolution;
    else
      *pYResolution = 600;
  }
  if (take(DM_DUPLEX, IN_HAS(pIn, dmDuplex))) {
    if (pIn->dmDuplex >= DMDUP_SIMPLEX && pIn->dmDuplex <= DMDUP_HORIZONTAL) {
      w.dmDuplex = pIn->dmDuplex;
    } else if (pIn->dmDuplex == 4 || pIn->dmDuplex == 5) {
      // The extended values mean something only with the private part's Duplex word, so they are
      // taken only from a record that carries a valid private part with a valid word.
      const BYTE* inOem = ValidPrivatePart(pIn);
      const WORD duplex = inOem ? RecordLoadU16(inOem + offsetof(OEMDEV, Duplex)) : 0;
      if (duplex >= 1 && duplex <= 5) {
        w.dmDuplex = pIn->dmDuplex;
        pWorking->oem.Duplex = duplex;
      }
    }
  }
  if (take(DM_MEDIATYPE, IN_HAS(pIn, dmMediaType)) && pIn->dmMediaType != 0) w.dmMediaType = pIn->dmMediaType;

  if ((both & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH)) && IN_HAS(pIn, dmPaperSize)) {
    const int id = pIn->dmPaperSize;
    if (IsCustomPaperId(id) || FindStandardPaper(id)) {
      // A custom size comes from the user's custom paper store whenever a private part is given;
      // the working record always has one, so the incoming part (which need not lie at an
      // OEMDEV's alignment) is never read as a struct here.
      PaperDots dots = {};
      GetPaperDots(&pWorking->oem, id, &dots);
      w.dmPaperSize = static_cast<short>(id);
      w.dmPaperWidth = static_cast<short>(DotsToTenthMm(dots.width));
      w.dmPaperLength = static_cast<short>(DotsToTenthMm(dots.height));
    } else {
      SetCountryDefaultPaper(&w);
    }
  }
  if (take(DM_DEFAULTSOURCE, IN_HAS(pIn, dmDefaultSource)) && pIn->dmDefaultSource >= 1)
    w.dmDefaultSource = pIn->dmDefaultSource;
  if (take(DM_TTOPTION, IN_HAS(pIn, dmTTOption)) && pIn->dmTTOption >= DMTT_BITMAP &&
      pIn->dmTTOption <= DMTT_DOWNLOAD_OUTLINE)
    w.dmTTOption = pIn->dmTTOption;
  if (take(DM_SCALE, IN_HAS(pIn, dmScale))) w.dmScale = pIn->dmScale;
  if (take(DM_COLLATE, IN_HAS(pIn, dmCollate)) &&
      (pIn->dmCollate == DMCOLLATE_FALSE || pIn->dmCollate == DMCOLLATE_TRUE))
    w.dmCollate = pIn->dmCollate;
  if (take(DM_COLOR, IN_HAS(pIn, dmColor))) w.dmColor = pIn->dmColor;
  return TRUE;
}

}  // namespace

WORD GetSpecVersionOf(const DEVMODEW* pdm) {
  switch (pdm->dmSize) {
    case 192:
      return 0x320;
    case 216:
      return 0x400;
    case 224:
      return 0x401;
    default:
      return pdm->dmSpecVersion;
  }
}

LONG DotsToTenthMm(LONG dots) { return static_cast<LONG>(dots * 254.0 / 600.0 + 0.5); }

BOOL GetPaperDots(const OEMDEV* pOem, int paperId, PaperDots* pOut) {
  if (!pOut) return FALSE;
  if (paperId < CUSTOM_PAPER_FIRST_ID) {
    const StandardPaper* paper = FindStandardPaper(paperId);
    if (!paper) return FALSE;
    *pOut = {paper->width, paper->height, {0, 0, 0, 0}};
    return TRUE;
  }
  *pOut = {4960, 7016, {0, 0, 0, 0}};
  CustomPaperRecord rec;
  if (pOem && FindCustomPaperById(paperId, &rec)) {
    pOut->width = rec.Width;
    pOut->height = rec.Height;
  }
  return TRUE;
}

BOOL MergePublicDevmodeFields(XPSDEVMODE* pWorking, const DEVMODEW* pIn) {
  if (!pWorking || !pIn) return FALSE;
  short quality, yResolution;
  return MergePublic(pWorking, pIn, &quality, &yResolution);
}

BOOL ValidateAndMergeDevmode(XPSDEVMODE* pWorking, const DEVMODEW* pIn) {
  if (!pIn) return TRUE;
  if (!pWorking) return FALSE;
  if (pIn->dmDeviceName[0] == 0 || pIn->dmSize != XPSDM_PUBLIC_SIZE || GetSpecVersionOf(pIn) == 0 ||
      GetSpecVersionOf(&pWorking->dm) == 0 || pIn->dmFields == 0)
    return FALSE;

  DevmodeHeader keep = HeaderOf(&pWorking->dm);
  // A working record without a driver version takes the caller's header, but never a private size
  // the working record does not have: every later copy out of it reads that many bytes.
  if (pWorking->dm.dmDriverVersion == 0)
    keep = {GetSpecVersionOf(pIn), pIn->dmDriverVersion, XPSDM_PUBLIC_SIZE,
            pIn->dmDriverExtra < XPSDM_PRIVATE_SIZE ? pIn->dmDriverExtra : static_cast<WORD>(XPSDM_PRIVATE_SIZE)};

  short quality, yResolution;
  MergePublic(pWorking, pIn, &quality, &yResolution);

  if (pIn->dmDriverVersion == XPSDM_DRIVER_VERSION && pIn->dmSpecVersion == XPSDM_SPEC_VERSION &&
      pWorking->dm.dmDriverExtra == XPSDM_PRIVATE_SIZE) {
    if (const BYTE* inOem = ValidPrivatePart(pIn)) {
      memmove(&pWorking->oem, inOem, sizeof(OEMDEV));
      SanitizeOemDev(&pWorking->oem);
      if (quality == 1200 && yResolution == 600) pWorking->oem.PrintMode = 1;
    }
  }
  PutHeader(&pWorking->dm, keep);
  return TRUE;
}

void FitRecordToModel(DEVMODEW* pdm, OEMDEV* pOem, LPCWSTR pszDriverName) {
  if (!pdm || !pOem || !IsModelWithoutDuplex(pszDriverName)) return;
  pdm->dmDuplex = DMDUP_SIMPLEX;
  pOem->Duplex = 1;
  pOem->BookletPrint = 0;
}

DWORD CopyDevmodeReconcileSizes(DEVMODEW* pDst, const DEVMODEW* pSrc, DWORD cbDst, DWORD* pcbHeader) {
  if (pcbHeader) *pcbHeader = 0;
  if (!pDst || !pSrc) return 0;
  if (GetSpecVersionOf(pDst) == 0 || GetSpecVersionOf(pSrc) == 0 || pSrc->dmSize < kMinDevmodeSize) return 0;
  const DevmodeHeader h = pDst->dmDriverVersion != 0 ? HeaderOf(pDst) : HeaderOf(pSrc);
  const DWORD needed = static_cast<DWORD>(h.size) + h.driverExtra;
  if (pcbHeader) *pcbHeader = needed;
  // The header the destination ends up with decides how much is written: it must fit the buffer.
  if (h.size < kMinDevmodeSize || needed > cbDst) return 0;

  const WORD cbPublic = h.size < pSrc->dmSize ? h.size : pSrc->dmSize;
  memmove(pDst, pSrc, cbPublic);
  PutHeader(pDst, h);
  BYTE* dstPrivate = reinterpret_cast<BYTE*>(pDst) + h.size;
  if (h.driverExtra == pSrc->dmDriverExtra) {
    memmove(dstPrivate, reinterpret_cast<const BYTE*>(pSrc) + pSrc->dmSize, h.driverExtra);
    return static_cast<DWORD>(cbPublic) + h.driverExtra;
  }
  memset(dstPrivate, 0, h.driverExtra);
  return cbPublic;
}

BOOL CopyDevmodeOut(const XPSDEVMODE* pWorking, const DEVMODEW* pReference, DEVMODEW* pOut, DWORD cbOut) {
  if (!pWorking || !pOut) return FALSE;
  const DEVMODEW& w = pWorking->dm;
  // Every copy below reads the working record as far as its header says: a header that claims
  // more than the record holds is refused, with or without a reference.
  const DWORD cbWorking = static_cast<DWORD>(w.dmSize) + w.dmDriverExtra;
  if (cbWorking > sizeof(XPSDEVMODE)) return FALSE;
  if (!pReference) {
    if (cbWorking > cbOut) return FALSE;
    memmove(pOut, pWorking, cbWorking);
    return TRUE;
  }
  const DEVMODEW* smallerPublic = pReference->dmSize < w.dmSize ? pReference : &w;
  const DEVMODEW* smallerPrivate = pReference->dmDriverExtra < w.dmDriverExtra ? pReference : &w;
  // A reference without a driver version (a record with no private part of ours) still gets a
  // version, or the copy below would take the working record's full header instead.
  const WORD driverVersion = smallerPrivate->dmDriverVersion ? smallerPrivate->dmDriverVersion : w.dmDriverVersion;
  const DevmodeHeader h = {GetSpecVersionOf(smallerPublic), driverVersion, smallerPublic->dmSize,
                           smallerPrivate->dmDriverExtra};
  if (static_cast<DWORD>(h.size) + h.driverExtra > cbOut || h.size < kMinDevmodeSize) return FALSE;
  PutHeader(pOut, h);
  return CopyDevmodeReconcileSizes(pOut, &w, cbOut) != 0;
}

BOOL QueryPrinterDriverName(LPCWSTR pszPrinterName, LPWSTR pszDriverName, DWORD cchDriverName) {
  if (!pszDriverName || cchDriverName == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pszDriverName[0] = 0;
  HANDLE hPrinter = nullptr;
  // OpenPrinterW takes the name as LPWSTR but does not write to it.
  if (!OpenPrinterW(const_cast<LPWSTR>(pszPrinterName), &hPrinter, nullptr)) return FALSE;
  BOOL ok = FALSE;
  DWORD cbNeeded = 0;
  if (!GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded) &&
      GetLastError() == ERROR_INSUFFICIENT_BUFFER && cbNeeded >= sizeof(DRIVER_INFO_2W)) {
    BYTE* info = static_cast<BYTE*>(malloc(cbNeeded));
    if (!info) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } else if (GetPrinterDriverW(hPrinter, nullptr, 2, info, cbNeeded, &cbNeeded)) {
      const LPCWSTR name = reinterpret_cast<const DRIVER_INFO_2W*>(info)->pName;
      size_t len = 0;
      while (name && len < cchDriverName && name[len]) ++len;
      if (name && len < cchDriverName) {
        memcpy(pszDriverName, name, (len + 1) * sizeof(WCHAR));
        ok = TRUE;
      } else {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
      }
    }
    free(info);
  }
  // The printer is closed on every path, the error of the failed step kept.
  const DWORD error = GetLastError();
  ClosePrinter(hPrinter);
  if (!ok) SetLastError(error);
  return ok;
}

BOOL ConvertDevMode(LPCWSTR pszPrinterName, const DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode,
                    PFN_QUERY_PRINTER_DRIVER pfnQuery) {
  if (!pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (fMode) {
    case CDM_CONVERT: {
      if (!pdmOut || !pdmIn || *pcbNeeded < 0 ||
          *pcbNeeded < static_cast<LONG>(pdmOut->dmSize) + pdmOut->dmDriverExtra) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      DWORD cbHeader = 0;
      if (!CopyDevmodeReconcileSizes(pdmOut, pdmIn, static_cast<DWORD>(*pcbNeeded), &cbHeader)) {
        // An output without a driver version takes the input's header; when that needs more than
        // the caller's buffer, say how much.
        if (cbHeader > static_cast<DWORD>(*pcbNeeded)) {
          *pcbNeeded = static_cast<LONG>(cbHeader);
          SetLastError(ERROR_INSUFFICIENT_BUFFER);
        } else {
          SetLastError(ERROR_INVALID_PARAMETER);
        }
        return FALSE;
      }
      *pcbNeeded = static_cast<LONG>(pdmOut->dmSize) + pdmOut->dmDriverExtra;
      return TRUE;
    }
    case CDM_CONVERT351: {
      constexpr LONG kSize351 = 192 + 112;
      if (!pdmOut || *pcbNeeded < kSize351) {
        *pcbNeeded = kSize351;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      *pcbNeeded = kSize351;
      pdmOut->dmSpecVersion = 0x320;
      pdmOut->dmSize = 192;
      pdmOut->dmDriverVersion = 0x350;
      pdmOut->dmDriverExtra = 112;
      // The private sizes differ, so the 3.51 private part comes out zeroed.
      if (!CopyDevmodeReconcileSizes(pdmOut, pdmIn, kSize351)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      return TRUE;
    }
    case CDM_DRIVER_DEFAULT: {
      if (!pdmOut || *pcbNeeded < static_cast<LONG>(XPSDM_SIZE)) {
        *pcbNeeded = XPSDM_SIZE;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      *pcbNeeded = XPSDM_SIZE;
      WCHAR driverName[MAX_PATH] = {};
      if (!pfnQuery || !pfnQuery(pszPrinterName, driverName, ARRAYSIZE(driverName))) return FALSE;
      XPSDEVMODE* out = reinterpret_cast<XPSDEVMODE*>(pdmOut);
      FillDefaultDevmode(&out->dm, driverName);
      FillDefaultOemDev(&out->oem, driverName);
      return TRUE;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}
