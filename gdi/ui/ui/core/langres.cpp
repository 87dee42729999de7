// Texts of the language resource library and the built-in default watermark.
#include "langres.h"

#include <cstring>
#include <mutex>

HRESULT LoadLanguageResourceDll(LPCWSTR pszName, HMODULE* phLibrary) {
  // No language resource library is installed with the driver yet, so no candidate file loads:
  // the result is the documented one for that case, S_OK without a library.
  (void)pszName;
  if (phLibrary) *phLibrary = nullptr;
  return S_OK;
}

void FreeLanguageResourceDll(HMODULE hLibrary) {
  if (hLibrary) FreeLibrary(hLibrary);
}

int LoadLanguageString(HMODULE hLibrary, UINT id, LPWSTR pszBuffer, int cch) {
  if (!pszBuffer || cch <= 0) return 0;
  pszBuffer[0] = 0;
  // Without a library every text is missing; the libraries themselves are not installed yet, so
  // there is no string table to read from.
  (void)hLibrary;
  (void)id;
  return 0;
}

int LoadResString(HMODULE hLibrary, UINT id, LPWSTR pszBuffer, int cch) {
  if (!pszBuffer || cch <= 0) return 0;
  const int n = LoadLanguageString(hLibrary, id, pszBuffer, cch);
  if (n > 0) return n;
  WCHAR missing[100];
  const int len = swprintf_s(missing, ARRAYSIZE(missing), u"id:%d missing!", static_cast<int>(id));
  if (len <= 0 || len >= cch) {
    pszBuffer[0] = 0;
    return 0;
  }
  memcpy(pszBuffer, missing, (static_cast<size_t>(len) + 1) * sizeof(WCHAR));
  return len;
}

namespace {

std::mutex g_watermarkLock;
WatermarkData g_defaultWatermark;
bool g_defaultWatermarkBuilt = false;

const WCHAR kNoWatermark[] = u"[No Watermark]";

void BuildDefaultWatermark(WatermarkData* wm) {
  memset(wm, 0, sizeof *wm);
  memcpy(wm->PageWMName, kNoWatermark, sizeof kNoWatermark);
  static const WCHAR kArial[] = u"Arial";
  memcpy(wm->PageWMTypeface, kArial, sizeof kArial);
  wm->PageWMSize = 54;
  wm->PageWMScale = 100;
  wm->PageWMPosition = 5;
  wm->PageWMOffsetX = 50;
  wm->PageWMOffsetY = 50;
  wm->PageWMDarkness = 1;
}

}  // namespace

void GetDefaultWatermark(HMODULE hLibrary, WatermarkData* pOut) {
  std::lock_guard<std::mutex> lock(g_watermarkLock);
  if (!g_defaultWatermarkBuilt) {
    BuildDefaultWatermark(&g_defaultWatermark);
    g_defaultWatermarkBuilt = true;
  }
  // Localised once: the first caller that still finds the built-in name replaces it.
  if (memcmp(g_defaultWatermark.PageWMName, kNoWatermark, sizeof kNoWatermark) == 0) {
    WCHAR name[32];
    LoadResString(hLibrary, 146, name, ARRAYSIZE(name));
    memset(g_defaultWatermark.PageWMName, 0, sizeof g_defaultWatermark.PageWMName);
    memcpy(g_defaultWatermark.PageWMName, name, sizeof name);
  }
  if (pOut) *pOut = g_defaultWatermark;
}
