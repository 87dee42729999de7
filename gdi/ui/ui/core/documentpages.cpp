// The document pages' apply step, which every page of the printing preferences shares.
#include "documentpages.h"

#include <prsht.h>
#include <winddiui.h>

#include "basicpage.h"
#include "devmode.h"

namespace {

LONG Apply(HWND hPage, UiContext* ctx, bool announce) {
  if (!ctx) return 1;
  if (ctx->publicSettings && ctx->privateSettings && ctx->publicSettings->dmDuplex == 5)
    ctx->privateSettings->Duplex = 5;
  ctx->applyOnRelease = 1;
  if (hPage) {
    SetWindowLongPtrW(hPage, DWLP_MSGRESULT, PSNRET_NOERROR);
    if (HWND sheet = GetParent(hPage)) SendMessageW(sheet, PSM_UNCHANGED, reinterpret_cast<WPARAM>(hPage), 0);
  }
  if (ctx->isDeviceSheet) return 1;
  // Settings changed on any page since the favourite was taken no longer carry its name.
  CheckFavoriteOnApply(ctx);
  auto* header = static_cast<DOCUMENTPROPERTYHEADER*>(ctx->sheetParameter);
  if (header && header->pdmOut && (header->fMode & (DM_UPDATE | DM_COPY)))
    CopyDevmodeOut(&ctx->settings, header->pdmIn, header->pdmOut, header->cbOut);
  if (announce && ctx->pfnComPropSheet)
    ctx->pfnComPropSheet(ctx->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(ctx->hComPropSheet),
                         CPSUI_OK);
  return 1;
}

}  // namespace

LONG ApplyDocumentSettings(HWND hPage, UiContext* ctx) { return Apply(hPage, ctx, true); }
LONG ApplyDocumentSettingsQuietly(HWND hPage, UiContext* ctx) { return Apply(hPage, ctx, false); }
