// Creating and freeing UI contexts, the process's language library and its cached default context.
#include "uicontext.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "actctx.h"
#include "devmode.h"
#include "langres.h"
#include "lengthvalue.h"

namespace {

// Shared by every context of the process. The language library reference and the cached copy
// are replaced whole under the lock; the library reference is the process's own, so a context
// freeing its library never unloads the one that texts without a context are read from.
std::mutex g_stateLock;
HMODULE g_processLanguage = nullptr;
UiContext* g_cachedContext = nullptr;

// Another reference to a loaded module, by loading its file again.
HMODULE AddModuleReference(HMODULE h) {
  if (!h) return nullptr;
  WCHAR path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameW(h, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  path[n] = 0;
  return LoadLibraryW(path);
}

// The copy the pages use as default settings: the settings, the feature table and the driver
// name. Handles stay out of it: the sheet, printer and libraries belong to the context that made
// them, and a copy outliving that context must not hand them on.
void RefreshCachedContext(const UiContext* ctx) {
  std::lock_guard<std::mutex> g(g_stateLock);
  if (!g_cachedContext) {
    g_cachedContext = new (std::nothrow) UiContext();
    if (!g_cachedContext) return;
  }
  UiContext* c = g_cachedContext;
  memset(static_cast<void*>(c), 0, sizeof *c);
  c->settings = ctx->settings;
  memcpy(c->featureItems, ctx->featureItems, sizeof c->featureItems);
  c->favoriteNumber = ctx->favoriteNumber;
  memcpy(c->driverName, ctx->driverName, sizeof c->driverName);
  BindUiContextSettings(c);
}

BOOL ReadNetworkAttribute(HANDLE hPrinter, LONG* pIsNetwork) {
  *pIsNetwork = 0;
  DWORD needed = 0;
  if (GetPrinterW(hPrinter, 4, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return FALSE;
  void* buf = std::malloc(needed);
  if (!buf) return FALSE;
  BOOL ok = GetPrinterW(hPrinter, 4, static_cast<LPBYTE>(buf), needed, &needed);
  if (ok) *pIsNetwork = (static_cast<PRINTER_INFO_4W*>(buf)->Attributes & PRINTER_ATTRIBUTE_NETWORK) ? 1 : 0;
  std::free(buf);
  return ok;
}

}  // namespace

PRINTER_INFO_2W* Registry_GetHL(HANDLE hPrinter) {
  DWORD needed = 0;
  if (GetPrinterW(hPrinter, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) {
    DebugPrintA("Registry_GetHL fail, level:%d, error code is %d\n", 2, static_cast<int>(GetLastError()));
    return nullptr;
  }
  auto* info = static_cast<PRINTER_INFO_2W*>(std::malloc(needed));
  if (!info) return nullptr;
  if (!GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)) {
    DebugPrintA("Registry_GetHL fail, level:%d, error code is %d\n", 2, static_cast<int>(GetLastError()));
    std::free(info);
    return nullptr;
  }
  return info;
}

HMODULE ProcessLanguageLibrary() {
  std::lock_guard<std::mutex> g(g_stateLock);
  return g_processLanguage;
}

HMODULE AcquireProcessLanguageLibrary() {
  std::lock_guard<std::mutex> g(g_stateLock);
  return AddModuleReference(g_processLanguage);
}

void SetProcessLanguageLibrary(HMODULE hLibrary) {
  HMODULE own = AddModuleReference(hLibrary);
  HMODULE old;
  {
    std::lock_guard<std::mutex> g(g_stateLock);
    old = g_processLanguage;
    g_processLanguage = own;
  }
  if (old) FreeLibrary(old);
}

void ReleaseProcessUiState() {
  HMODULE old;
  UiContext* cached;
  {
    std::lock_guard<std::mutex> g(g_stateLock);
    old = g_processLanguage;
    g_processLanguage = nullptr;
    cached = g_cachedContext;
    g_cachedContext = nullptr;
  }
  if (old) FreeLibrary(old);
  delete cached;
}

BOOL CopyCachedUiContext(UiContext* pOut) {
  if (!pOut) return FALSE;
  std::lock_guard<std::mutex> g(g_stateLock);
  if (!g_cachedContext) return FALSE;
  memcpy(static_cast<void*>(pOut), g_cachedContext, sizeof *pOut);
  BindUiContextSettings(pOut);
  return TRUE;
}

void InitUiContextDevmode(UiContext* ctx) {
  BuildFeatureItemTable(ctx->featureItems);
  ctx->favoriteNumber = 0;
  BindUiContextSettings(ctx);
  if (SUCCEEDED(FillDefaultDevmode(&ctx->settings.dm, ctx->driverName)) &&
      ctx->settings.dm.dmDriverExtra == XPSDM_PRIVATE_SIZE)
    FillDefaultOemDev(&ctx->settings.oem, ctx->driverName);
  RefreshCachedContext(ctx);
  memset(ctx->settings.oem.CustomPaperSize, 0, sizeof ctx->settings.oem.CustomPaperSize);
}

void FreeUiContext(UiContext* ctx, bool unloadLanguage) {
  if (!ctx) return;
  if (ctx->bitmapLibrary) FreeLibrary(ctx->bitmapLibrary);
  if (unloadLanguage) FreeLanguageResourceDll(ctx->resourceLibrary);
  delete ctx;
}

UiContext* CreateUiContextFrom(const std::u16string& folder, HANDLE hPrinter, const DEVMODEW* pdmIn) {
  UiContext* ctx = new (std::nothrow) UiContext();
  if (!ctx) return nullptr;
  BindUiContextSettings(ctx);
  ctx->printer = hPrinter;

  PRINTER_INFO_2W* info = Registry_GetHL(hPrinter);
  const size_t nameLength = info && info->pDriverName ? wcsnlen(info->pDriverName, 261) : 261;
  if (!info || nameLength >= ARRAYSIZE(ctx->driverName)) {
    std::free(info);
    delete ctx;
    return nullptr;
  }
  memcpy(ctx->driverName, info->pDriverName, nameLength * sizeof(WCHAR));

  InitUiContextDevmode(ctx);

  LoadLanguageResourceDllFrom(folder, ctx->driverName, &ctx->resourceLibrary);
  SetProcessLanguageLibrary(ctx->resourceLibrary);

  const std::u16string bitmaps = folder + UI_BITMAP_LIBRARY;
  ctx->bitmapLibrary = bitmaps.size() < MAX_PATH ? LoadLibraryInModuleActCtx(bitmaps.c_str()) : nullptr;
  if (!ctx->bitmapLibrary) {
    std::free(info);
    FreeUiContext(ctx, true);
    return nullptr;
  }

  ReadNetworkAttribute(hPrinter, &ctx->isNetworkConnection);

  // A stored or caller record that fails validation leaves the defaults as they are.
  if (info->pDevMode) ValidateAndMergeDevmode(&ctx->settings, info->pDevMode);
  if (pdmIn) ValidateAndMergeDevmode(&ctx->settings, pdmIn);
  FitRecordToModel(&ctx->settings.dm, &ctx->settings.oem, ctx->driverName);

  // Only the colour models print in colour.
  if (wcsncmp(ctx->driverName, u"Tavrel R", 8) != 0) ctx->settings.dm.dmColor = DMCOLOR_MONOCHROME;

  if (ctx->settings.oem.FavoriteName[0] == 0)
    LoadResString(ctx->resourceLibrary, 202, ctx->settings.oem.FavoriteName, 256);

  memset(ctx->settings.oem.CustomPaperSize, 0, sizeof ctx->settings.oem.CustomPaperSize);
  std::free(info);
  return ctx;
}

UiContext* CreateUiContext(HANDLE hPrinter, const DEVMODEW* pdmIn) {
  return CreateUiContextFrom(UiModuleFolder(), hPrinter, pdmIn);
}
