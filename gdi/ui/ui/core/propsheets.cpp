// The document and device property sheets: page tables, the common property sheet's reasons and
// the record query without a sheet.
#include "propsheets.h"

#include <commctrl.h>
#include <prsht.h>
#include <winddiui.h>

#include "actctx.h"
#include "basicpage.h"
#include "devicepages.h"
#include "devmode.h"
#include "documentpages.h"
#include "langres.h"
#include "layoutpage.h"
#include "colourpage.h"
#include "pagecontrollers.h"
#include "paperpage.h"
#include "trace.h"
#include "uicontext.h"
#include "watermarkpage.h"

namespace {

struct PageEntry {
  WORD templateId;
  WORD titleId;
  DLGPROC proc;
};

const PageEntry kDocumentPages[] = {
    {111, 1089, BasicPageProc},      // Basic
    {693, 1117, PaperPageProc},      // Paper
    {626, 1092, LayoutPageProc},     // Layout
    {1069, 1079, ColourPageProc},    // Colour/quality
    {645, 142, WatermarkPageProc},   // Watermark
};

const PageEntry kDevicePages[] = {
    {651, 6414, DeviceSettingsPageProc},
    {1077, 1088, AboutPageProc},
};

#define DEVICE_SHEET_MAX_PAGES 2

bool HasTemplate(HMODULE library, WORD id) {
  return library && FindResourceW(library, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5)) != nullptr;
}

// Adds the pages of the table whose templates the library holds, in table order, until one
// fails. The number added.
int AddPages(PPROPSHEETUI_INFO info, UiContext* ctx, const PageEntry* table, size_t count, size_t max) {
  HMODULE library = ctx->resourceLibrary;
  int added = 0;
  bool first = true;
  for (size_t i = 0; i < count && static_cast<size_t>(added) < max; ++i) {
    const PageEntry& e = table[i];
    if (!HasTemplate(library, e.templateId)) continue;
    WCHAR title[256];
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USEICONID | PSP_HASHELP;
    if (LoadLanguageString(library, e.titleId, title, ARRAYSIZE(title)) > 0) {
      page.dwFlags |= PSP_USETITLE;
      page.pszTitle = title;
    }
    page.hInstance = library;
    page.pszTemplate = MAKEINTRESOURCEW(e.templateId);
    page.pszIcon = MAKEINTRESOURCEW(SHEET_ICON_ID);
    page.pfnDlgProc = e.proc;
    page.lParam = reinterpret_cast<LPARAM>(ctx);
    // The pages' dialogs are made under this module's manifest (the common controls it was
    // written for); a module without one leaves the pages to the process's context.
    const HANDLE actCtx = ModuleActCtx();
    if (actCtx != INVALID_HANDLE_VALUE) {
      page.dwFlags |= PSP_USEFUSIONCONTEXT;
      page.hActCtx = actCtx;
    }
    if (first) {
      page.dwFlags |= PSP_USECALLBACK;
      page.pfnCallback = SheetPageCallback;
    }
    if (!info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0))
      break;
    first = false;
    ++added;
  }
  return added;
}

LONG InitSheet(PPROPSHEETUI_INFO info, UiContext* ctx, const PageEntry* table, size_t count, size_t max) {
  // A context whose language library did not load tries once more; without one no page has a
  // template and the sheet is refused.
  if (!ctx->resourceLibrary) LoadLanguageResourceDll(ctx->driverName, &ctx->resourceLibrary);
  ctx->hComPropSheet = info->hComPropSheet;
  ctx->pfnComPropSheet = info->pfnComPropSheet;
  if (AddPages(info, ctx, table, count, max) == 0) return -1;
  info->UserData = reinterpret_cast<ULONG_PTR>(ctx);
  info->Result = CPSUI_CANCEL;
  return 1;
}

LONG GetInfoHeader(PPROPSHEETUI_INFO info, LPARAM lParam, LPWSTR printerName) {
  auto* ctx = reinterpret_cast<UiContext*>(info->UserData);
  auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
  if (!ctx || !header) return -1;
  header->Flags = PSUIHDRF_PROPTITLE;
  header->pTitle = printerName;
  header->hInst = ctx->resourceLibrary;
  header->IconID = SHEET_ICON_ID;
  return 1;
}

LONG SetResult(PPROPSHEETUI_INFO info, LPARAM lParam) {
  auto* ctx = reinterpret_cast<UiContext*>(info->UserData);
  auto* result = reinterpret_cast<PSETRESULT_INFO>(lParam);
  if (ctx) ApplyDocumentSettingsQuietly(nullptr, ctx);
  if (result) info->Result = static_cast<ULONG_PTR>(result->Result);
  return 1;
}

// The record query of the document sheet's header, without a sheet.
LONG QueryRecord(DOCUMENTPROPERTYHEADER* header) {
  if (!header) return -1;
  // The caller's buffer size, before the header is told the size of the record.
  const DWORD cbCaller = header->cbOut;
  header->cbOut = DOCUMENT_RECORD_SIZE;
  if (header->fMode == 0 || !header->pdmOut) return DOCUMENT_RECORD_SIZE;
  UiContext* ctx = CreateUiContext(header->hPrinter, header->pdmIn);
  if (!ctx) return -1;
  if (header->fMode & (DM_UPDATE | DM_COPY)) CopyDevmodeOut(&ctx->settings, header->pdmIn, header->pdmOut, cbCaller);
  FreeUiContext(ctx, true);
  return 1;
}

}  // namespace

UINT CALLBACK SheetPageCallback(HWND hwnd, UINT uMsg, struct _PROPSHEETPAGEW* ppsp) {
  switch (uMsg) {
    case PSPCB_RELEASE: {
      auto* ctx = ppsp ? reinterpret_cast<UiContext*>(ppsp->lParam) : nullptr;
      if (ctx && ctx->applyOnRelease) ApplyDocumentSettings(hwnd, ctx);
      return 1;
    }
    case PSPCB_CREATE: return 1;
    default: return 0;
  }
}

LONG DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  TraceLine(2,
            "DrvDocumentPropertySheets test struct alignment\nsizeof(XPSDEVMODE) is %d\nsizeof(DEVMODE) is %d\n"
            "sizeof(OEMDEV) is %d\n",
            static_cast<int>(sizeof(XPSDEVMODE)), static_cast<int>(sizeof(DEVMODEW)), static_cast<int>(sizeof(OEMDEV)));
  INITCOMMONCONTROLSEX icc{sizeof icc, 0x3FFF};
  InitCommonControlsEx(&icc);

  if (!pPSUIInfo) return QueryRecord(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam));
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(pPSUIInfo->lParamInit);
  switch (pPSUIInfo->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      if (!header) return -1;
      UiContext* ctx = CreateUiContext(header->hPrinter, header->pdmIn);
      if (!ctx) return -1;
      ctx->isDeviceSheet = 0;
      ctx->readOnly = (header->fMode & DM_NOPERMISSION) ? 1 : 0;
      ctx->sheetParameter = header;
      if (InitSheet(pPSUIInfo, ctx, kDocumentPages, ARRAYSIZE(kDocumentPages), ARRAYSIZE(kDocumentPages)) < 0) {
        FreeUiContext(ctx, true);
        return -1;
      }
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      return GetInfoHeader(pPSUIInfo, lParam, header ? header->pszPrinterName : nullptr);
    case PROPSHEETUI_REASON_DESTROY: {
      ReleaseThreadPageControllers();
      FreeUiContext(reinterpret_cast<UiContext*>(pPSUIInfo->UserData), true);
      pPSUIInfo->UserData = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: return SetResult(pPSUIInfo, lParam);
    default: return -1;
  }
}

LONG DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  if (!pPSUIInfo) return -1;
  auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(pPSUIInfo->lParamInit);
  switch (pPSUIInfo->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      if (!header) return -1;
      UiContext* ctx = CreateUiContext(header->hPrinter, nullptr);
      if (!ctx) return -1;
      ctx->isDeviceSheet = 1;
      if (InitSheet(pPSUIInfo, ctx, kDevicePages, ARRAYSIZE(kDevicePages), DEVICE_SHEET_MAX_PAGES) < 0) {
        FreeUiContext(ctx, true);
        return -1;
      }
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      return GetInfoHeader(pPSUIInfo, lParam, header ? header->pszPrinterName : nullptr);
    case PROPSHEETUI_REASON_DESTROY:
      // The library stays with the process's reference; the context's own goes with it.
      FreeUiContext(reinterpret_cast<UiContext*>(pPSUIInfo->UserData), true);
      pPSUIInfo->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: return SetResult(pPSUIInfo, lParam);
    default: return -1;
  }
}
