// Settings of a printer for its events.
#include "eventsettings.h"

#include <strsafe.h>
#include <winspool.h>

#include <cstring>
#include <new>

#include "devmode.h"
#include "langres.h"
#include "portinfo.h"

PrinterEventSettings::~PrinterEventSettings() {
  if (resourceLibrary) FreeLanguageResourceDll(resourceLibrary);
}

std::unique_ptr<PrinterEventSettings> CreatePrinterEventSettings(HANDLE hPrinter) {
  std::unique_ptr<PrinterEventSettings> ctx(new (std::nothrow) PrinterEventSettings());
  if (!ctx) return nullptr;
  auto raw = ReadPrinterInfo2(hPrinter);
  if (!raw) return nullptr;
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(raw.get());
  if (!pi->pDriverName || FAILED(StringCchCopyW(ctx->driverName, ARRAYSIZE(ctx->driverName), pi->pDriverName)))
    return nullptr;
  if (FAILED(FillDefaultDevmode(&ctx->settings.dm, ctx->driverName))) return nullptr;
  if (ctx->settings.dm.dmDriverExtra == sizeof(OEMDEV) && FAILED(FillDefaultOemDev(&ctx->settings.oem, ctx->driverName)))
    return nullptr;
  LoadLanguageResourceDll(ctx->driverName, &ctx->resourceLibrary);
  // The printer's own record; one that fails validation leaves the defaults.
  if (pi->pDevMode) ValidateAndMergeDevmode(&ctx->settings, pi->pDevMode);
  // Only this maker's colour models print in colour.
  if (wcsncmp(ctx->driverName, u"Tavrel R", 8) != 0) ctx->settings.dm.dmColor = DMCOLOR_MONOCHROME;
  if (!ctx->settings.oem.FavoriteName[0])
    LoadResString(ctx->resourceLibrary, 202, ctx->settings.oem.FavoriteName,
                  static_cast<int>(ARRAYSIZE(ctx->settings.oem.FavoriteName)));
  std::memset(ctx->settings.oem.CustomPaperSize, 0, sizeof ctx->settings.oem.CustomPaperSize);
  return ctx;
}
