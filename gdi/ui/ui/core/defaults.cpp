// Default print settings: the public part, the private part and what they take from the machine
// (country, network adapters, user name).
#include <windows.h>
#include <iphlpapi.h>

#include <cstdlib>
#include <cstring>

#include "devmode.h"
#include "langres.h"
#include "lengthvalue.h"
#include "tables.h"

namespace {

// Copies at most cchMax characters of a zero-terminated text and a terminator.
void CopyText(WCHAR* pDst, size_t cchMax, LPCWSTR pSrc) {
  size_t n = 0;
  if (pSrc)
    while (n < cchMax && pSrc[n]) ++n;
  if (n) memcpy(pDst, pSrc, n * sizeof(WCHAR));
  pDst[n] = 0;
}

// Whether an 8-bit text field of cap bytes contains needle (the field need not end in a zero).
bool FieldContains(const char* field, size_t cap, const char* needle) {
  const size_t len = strnlen(field, cap);
  const size_t nlen = strlen(needle);
  for (size_t i = 0; i + nlen <= len; ++i)
    if (memcmp(field + i, needle, nlen) == 0) return true;
  return false;
}

const WCHAR kHexDigits[] = u"0123456789ABCDEF";

}  // namespace

// The source-trace text: the hardware address of the first real network adapter (Ethernet or
// wireless, not a VMware or Bluetooth one), as twelve upper-case hexadecimal digits.
void FillTraceTextFromAdapters(WCHAR* pszText, size_t cch) {
  pszText[0] = 0;
  ULONG cb = sizeof(IP_ADAPTER_INFO);
  auto* info = static_cast<IP_ADAPTER_INFO*>(malloc(cb));
  if (!info) return;
  ULONG err = GetAdaptersInfo(info, &cb);
  if (err == ERROR_BUFFER_OVERFLOW) {
    // Enlarged once to what the call asks for; a list that keeps growing counts as a failure.
    free(info);
    info = static_cast<IP_ADAPTER_INFO*>(malloc(cb));
    if (!info) return;
    err = GetAdaptersInfo(info, &cb);
  }
  if (err != ERROR_SUCCESS) {
    DebugPrintA("Callto GetAdaptersInfo failed.\n");
    free(info);
    return;
  }
  // The list is linked inside the buffer; never follow it further than the buffer holds entries.
  const size_t maxEntries = cb / sizeof(IP_ADAPTER_INFO);
  size_t seen = 0;
  for (const IP_ADAPTER_INFO* a = info; a && seen < maxEntries; a = a->Next, ++seen) {
    if (FieldContains(a->Description, sizeof a->Description, "VMware") ||
        FieldContains(a->Description, sizeof a->Description, "Bluetooth"))
      continue;
    if (a->Type != MIB_IF_TYPE_ETHERNET && a->Type != IF_TYPE_IEEE80211) continue;
    if (cch < 13) break;
    for (int i = 0; i < 6; ++i) {
      pszText[2 * i] = kHexDigits[a->Address[i] >> 4];
      pszText[2 * i + 1] = kHexDigits[a->Address[i] & 0xF];
    }
    pszText[12] = 0;
    break;
  }
  free(info);
}

HRESULT FillDefaultDevmode(DEVMODEW* pdm, LPCWSTR pszName) {
  if (!pdm) return E_FAIL;
  memset(pdm, 0, sizeof(DEVMODEW));
  CopyText(pdm->dmDeviceName, CCHDEVICENAME - 1, pszName);
  pdm->dmSpecVersion = XPSDM_SPEC_VERSION;
  pdm->dmDriverVersion = XPSDM_DRIVER_VERSION;
  pdm->dmSize = XPSDM_PUBLIC_SIZE;
  pdm->dmDriverExtra = XPSDM_PRIVATE_SIZE;
  pdm->dmFields = XPSDM_DEFAULT_FIELDS;
  pdm->dmOrientation = DMORIENT_PORTRAIT;
  if (IsA4Country()) {
    pdm->dmPaperSize = DMPAPER_A4;
    pdm->dmPaperWidth = 2100;
    pdm->dmPaperLength = 2970;
    CopyText(pdm->dmFormName, CCHFORMNAME - 1, u"A4");
  } else {
    pdm->dmPaperSize = DMPAPER_LETTER;
    pdm->dmPaperWidth = 2159;
    pdm->dmPaperLength = 2794;
    CopyText(pdm->dmFormName, CCHFORMNAME - 1, u"Letter");
  }
  pdm->dmPrintQuality = 600;
  pdm->dmScale = 100;
  pdm->dmCopies = 1;
  pdm->dmDefaultSource = DMBIN_AUTO;
  pdm->dmColor = DMCOLOR_COLOR;
  pdm->dmDuplex = DMDUP_SIMPLEX;
  pdm->dmYResolution = 600;
  pdm->dmTTOption = DMTT_BITMAP;
  pdm->dmCollate = DMCOLLATE_FALSE;
  pdm->dmMediaType = DMMEDIA_STANDARD;
  return S_OK;
}

HRESULT FillDefaultOemDev(OEMDEV* pOem, LPCWSTR pszDriverName) {
  if (!pOem) return E_PENDING;
  memset(pOem, 0, sizeof(OEMDEV));
  pOem->Tag = OEMDEV_TAG;
  pOem->ColorMode = 2;
  pOem->Duplex = 1;
  pOem->ScaleRadio = 100;
  pOem->MultipleUp = 1;
  pOem->FeedOrient = 1;
  pOem->BookletSheets = 5;
  pOem->BookletAutoFit = 1;
  pOem->BookletCoverType = 1;
  pOem->MarginsAutoFit = 1;
  pOem->FavoriteIndex = 26;
  pOem->ColorTemperature = 1;
  pOem->GammaCorrection = 3;
  pOem->Thickness = 2;
  pOem->sRGB = 1;
  pOem->sRGBBright = 3;
  pOem->sRGBContrast = 3;
  pOem->sRGBSaturation = 3;
  pOem->sBlance = 1;
  pOem->sBlCyan = 3;
  pOem->sBlMagenta = 3;
  pOem->sBlYellow = 3;
  pOem->sBlBlack = 3;
  pOem->printmodetype = 2;

  HMODULE hLanguage = nullptr;
  LoadLanguageResourceDll(pszDriverName, &hLanguage);

  // The default favourite's name; without the text the name stays empty.
  LoadLanguageString(hLanguage, 202, pOem->FavoriteName, ARRAYSIZE(pOem->FavoriteName));

  GetDefaultWatermark(hLanguage, &pOem->Watermark);

  for (int i = 0; i < CUSTOM_PAPER_SLOTS; ++i) {
    CustomPaperRecord& slot = pOem->CustomPaperSize[i];
    slot.Width = 4960;
    slot.Height = 7015;
    // "Custom %d" with the slot's number counted from 1.
    static const WCHAR kPrefix[] = u"Custom ";
    size_t n = ARRAYSIZE(kPrefix) - 1;
    memcpy(slot.Name, kPrefix, n * sizeof(WCHAR));
    if (i + 1 >= 10) slot.Name[n++] = static_cast<WCHAR>(u'0' + (i + 1) / 10);
    slot.Name[n++] = static_cast<WCHAR>(u'0' + (i + 1) % 10);
    slot.Name[n] = 0;
  }

  FillTraceTextFromAdapters(pOem->Trace.TraceText, ARRAYSIZE(pOem->Trace.TraceText));

  pOem->ColourMatchScreenColour = 255;
  pOem->ColourMatchSpareColour = 255;
  pOem->ColourMatchPatchColour = 255;
  pOem->ColourMatchPatch = 60;
  pOem->Trace.QROpen = 0;
  pOem->Trace.QRLocation = 0;
  pOem->Trace.QRTrackContent = 0;
  pOem->Trace.TraceNotice = 1;
  pOem->UseSoftFont = 1;
  pOem->SoftFontBMP = 0;

  FreeLanguageResourceDll(hLanguage);
  return S_OK;
}

BOOL IsA4Country() {
  WCHAR code[16] = {};
  if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, code, ARRAYSIZE(code))) return FALSE;
  long country = 0;
  for (size_t i = 0; i < ARRAYSIZE(code) && code[i] >= u'0' && code[i] <= u'9'; ++i)
    country = country * 10 + (code[i] - u'0');
  const bool letter = country == 1 || country == 2 || (country >= 50 && country <= 59) ||
                      (country >= 500 && country <= 599);
  return letter ? FALSE : TRUE;
}

void GetCurrentUserName(LPWSTR pszBuffer, size_t cch) {
  if (!pszBuffer || cch == 0) return;
  pszBuffer[0] = 0;
  WCHAR name[UNLEN + 1] = {};
  DWORD cchName = ARRAYSIZE(name);
  if (!GetUserNameW(name, &cchName)) return;
  const size_t limit = cch - 1 < 31 ? cch - 1 : 31;
  size_t n = 0;
  while (n < limit && n < ARRAYSIZE(name) && name[n]) ++n;
  memcpy(pszBuffer, name, n * sizeof(WCHAR));
  pszBuffer[n] = 0;
}

int WideToOem(LPSTR pszOut, size_t cbOut, LPCWSTR pszText) {
  if (!pszOut || cbOut == 0) return 0;
  pszOut[0] = 0;
  if (cbOut > 1) pszOut[1] = 0;
  if (!pszText) return 0;
  const int cbCap = cbOut > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(cbOut);
  // Bytes with the terminator; one more zero byte follows it.
  const int cbText = WideCharToMultiByte(CP_OEMCP, 0, pszText, -1, nullptr, 0, nullptr, nullptr);
  if (cbText > 0 && static_cast<uint64_t>(cbText) + 1 <= cbOut) {
    WideCharToMultiByte(CP_OEMCP, 0, pszText, -1, pszOut, cbCap, nullptr, nullptr);
    pszOut[cbText] = 0;
    return 1;
  }
  // Too long: keep the whole characters that fit in front of the two zero bytes.
  int pos = 0;
  uint64_t used = 0;
  while (pszText[pos]) {
    const int units = (pszText[pos] >= 0xD800 && pszText[pos] < 0xDC00 && pszText[pos + 1] >= 0xDC00 &&
                       pszText[pos + 1] < 0xE000)
                          ? 2
                          : 1;
    const int cb = WideCharToMultiByte(CP_OEMCP, 0, pszText + pos, units, nullptr, 0, nullptr, nullptr);
    if (cb <= 0 || used + static_cast<uint64_t>(cb) + 2 > cbOut) break;
    used += static_cast<uint64_t>(cb);
    pos += units;
  }
  if (pos > 0) WideCharToMultiByte(CP_OEMCP, 0, pszText, pos, pszOut, cbCap, nullptr, nullptr);
  pszOut[used] = 0;
  if (used + 1 < cbOut) pszOut[used + 1] = 0;
  return 0;
}
