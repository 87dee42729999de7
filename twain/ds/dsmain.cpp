// tvl7700Twain: the module's application object, the DAT map and the handlers (built in this
// order when the module loads, so the map exists before any handler enters itself), and DS_Entry,
// the one function a source manager calls.
#include "twainds.h"

CTwainDsApp theApp;
CMsgMap g_MsgMap;

namespace {
CMsgIdentity g_identity;
CMsgInterface g_interface;
CMsgXferGroup g_xferGroup;
CMsgCapability g_capability;
CMsgImageInfo g_imageInfo;
CMsgImageFileXfer g_imageFileXfer;
CMsgImageMemXfer g_imageMemXfer;
CMsgImageNativeXfer g_imageNativeXfer;
CMsgSetupFileXfer g_setupFileXfer;
CMsgSetupMemXfer g_setupMemXfer;
CMsgStatus g_status;
CMsgPendingXfer g_pendingXfer;
CMsgImageLayout g_imageLayout;
CMsgPallette8 g_palette8;
}  // namespace

EXTERN_C __declspec(dllexport) TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT,
                                                         TW_UINT16 MSG, TW_MEMREF pData) {
  return theApp.DS_Entry(pOrigin, DG, DAT, MSG, pData);
}
