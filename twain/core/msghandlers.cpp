// The handlers of the TWAIN calls, one per DAT. The state and the condition code belong to the
// engine; a handler checks the call's state and message and hands the work to the engine.
#include <cstring>

#include "capability.h"
#include "twainds.h"

namespace {

TW_UINT16 Fail(TW_UINT16 cc) {
  p_DsAss->SetConditionCode(cc);
  return TWRC_FAILURE;
}

bool StateIn(TW_UINT16 low, TW_UINT16 high) {
  const TW_UINT16 s = p_DsAss->GetState();
  return s >= low && s <= high;
}

bool IsGetLike(TW_UINT16 msg) { return msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT; }

// No page can be handed over until the image transfers exist; a batch without a page refuses
// as well.
TW_UINT16 NoTransfer() { return Fail(TWCC_BUMMER); }

}  // namespace

CMsgLib::CMsgLib(TW_UINT16 dat) { g_MsgMap.SetAt(dat, this); }

TW_UINT16 CMsgIdentity::Handle(DsTriplet* t) {
  switch (t->MSG) {
    case MSG_GET: return p_DsAss->GetDsIdInfo(t);
    case MSG_OPENDS: {
      if (p_DsAss->GetState() != DS_STATE_3) return Fail(TWCC_SEQERROR);
      const TW_UINT16 rc = p_DsAss->ConnectApp(t);
      p_DsAss->SetState(DS_STATE_4);
      BuildCapTable();
      return rc;
    }
    case MSG_CLOSEDS:
      if (!StateIn(DS_STATE_4, DS_STATE_7)) return Fail(TWCC_SEQERROR);
      return p_DsAss->CloseDS();
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 CMsgInterface::Handle(DsTriplet* t) {
  const auto* ui = static_cast<const TW_USERINTERFACE*>(t->pData);
  switch (t->MSG) {
    case MSG_ENABLEDS: return p_DsAss->enableDS(ui);
    case MSG_DISABLEDS: return p_DsAss->DisableDS(ui);
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 CMsgXferGroup::Handle(DsTriplet* t) {
  if (!StateIn(DS_STATE_4, DS_STATE_6)) return Fail(TWCC_SEQERROR);
  if (IsGetLike(t->MSG) || t->MSG == MSG_RESET) {
    TwStore<TW_UINT32>(t->pData, DG_IMAGE);
    return TWRC_SUCCESS;
  }
  if (t->MSG == MSG_SET) return TWRC_SUCCESS;
  return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 CMsgCapability::Handle(DsTriplet* t) {
  TW_UINT16 cc = TWCC_SUCCESS;
  const TW_UINT16 rc = HandleCapMessage(t, &cc);
  p_DsAss->SetConditionCode(cc);
  return rc;
}

TW_UINT16 CMsgImageInfo::Handle(DsTriplet* t) {
  if (p_DsAss->GetState() != DS_STATE_6) return Fail(TWCC_SEQERROR);
  if (t->MSG != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  IScanWindow* w = p_DsAss->Window();
  int width = 0, height = 0, dpi = 0, bits = 0;
  if (g_bBatchHasNoPage || !w || !w->NextPageSize(&width, &height, &dpi, &bits)) return NoTransfer();
  TW_IMAGEINFO info = {};
  info.XResolution = info.YResolution = FloatToFix32(static_cast<float>(dpi));
  info.ImageWidth = width;
  info.ImageLength = height;
  info.SamplesPerPixel = bits == 24 ? 3 : 1;
  for (int i = 0; i < info.SamplesPerPixel; ++i) info.BitsPerSample[i] = static_cast<TW_INT16>(bits == 1 ? 1 : 8);
  info.BitsPerPixel = static_cast<TW_INT16>(bits);
  info.Planar = FALSE;
  info.PixelType = bits == 1 ? TWPT_BW : bits == 8 ? TWPT_GRAY : TWPT_RGB;
  info.Compression = TWCP_NONE;
  std::memcpy(t->pData, &info, sizeof info);
  return TWRC_SUCCESS;
}

TW_UINT16 CMsgImageFileXfer::Handle(DsTriplet* t) {
  if (p_DsAss->GetState() != DS_STATE_6) return Fail(TWCC_SEQERROR);
  if (t->MSG != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  return NoTransfer();
}

TW_UINT16 CMsgImageNativeXfer::Handle(DsTriplet* t) {
  if (p_DsAss->GetState() != DS_STATE_6) return Fail(TWCC_SEQERROR);
  if (t->MSG != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  return NoTransfer();
}

TW_UINT16 CMsgImageMemXfer::Handle(DsTriplet* t) {
  if (!StateIn(DS_STATE_6, DS_STATE_7)) return Fail(TWCC_SEQERROR);
  if (t->MSG != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  (void)m_nRowBufSize;
  (void)m_nRowOffset;
  return NoTransfer();
}

TW_UINT16 CMsgSetupFileXfer::Handle(DsTriplet* t) {
  if (!StateIn(DS_STATE_4, DS_STATE_6)) return Fail(TWCC_SEQERROR);
  auto* setup = static_cast<TW_SETUPFILEXFER*>(t->pData);
  if (IsGetLike(t->MSG)) {
    CopyToAnsiField(setup->FileName, sizeof setup->FileName, p_DsAss->GetXferFileName().c_str());
    setup->Format = TWFF_BMP;
    setup->VRefNum = 0;
    return TWRC_SUCCESS;
  }
  if (t->MSG != MSG_SET) return Fail(TWCC_BADPROTOCOL);
  // The name ends at its terminator or at the field's last byte.
  const size_t len = strnlen(setup->FileName, sizeof setup->FileName - 1);
  WCHAR name[sizeof setup->FileName] = {};
  if (len) MultiByteToWideChar(CP_ACP, 0, setup->FileName, static_cast<int>(len), name, sizeof setup->FileName - 1);
  p_DsAss->SetXferFileName(name);
  if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) {
    HANDLE f = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return Fail(TWCC_BADVALUE);
    CloseHandle(f);
  }
  return TWRC_SUCCESS;
}

TW_UINT16 CMsgSetupMemXfer::Handle(DsTriplet* t) {
  if (!StateIn(DS_STATE_4, DS_STATE_6)) return Fail(TWCC_SEQERROR);
  if (t->MSG != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  const TW_SETUPMEMXFER setup = {0x4000, 0xFFFF, 0xFFFF};
  std::memcpy(t->pData, &setup, sizeof setup);
  return TWRC_SUCCESS;
}

TW_UINT16 CMsgStatus::Handle(DsTriplet* t) {
  if (t->MSG != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  const TW_STATUS status = {p_DsAss->GetConditionCode(), 0};
  std::memcpy(t->pData, &status, sizeof status);
  p_DsAss->SetConditionCode(TWCC_SUCCESS);
  return TWRC_SUCCESS;
}

TW_UINT16 CMsgPendingXfer::Handle(DsTriplet* t) {
  auto* pending = static_cast<TW_PENDINGXFERS*>(t->pData);
  switch (t->MSG) {
    case MSG_GET:
      if (!StateIn(DS_STATE_4, DS_STATE_7)) return Fail(TWCC_SEQERROR);
      pending->Count = (StateIn(DS_STATE_6, DS_STATE_7) && !g_bBatchHasNoPage) ? 1 : 0;
      return TWRC_SUCCESS;
    case MSG_ENDXFER:
      // Without further pages the batch ends: back to state 5.
      pending->Count = 0;
      if (StateIn(DS_STATE_6, DS_STATE_7)) p_DsAss->SetState(DS_STATE_5);
      g_bMorePages = FALSE;
      return TWRC_SUCCESS;
    case MSG_RESET:
      if (!StateIn(DS_STATE_6, DS_STATE_7)) return Fail(TWCC_SEQERROR);
      pending->Count = 0;
      if (!g_bAcrobatHost) p_DsAss->SetState(DS_STATE_5);
      return TWRC_SUCCESS;
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 CMsgImageLayout::Handle(DsTriplet* t) {
  auto* layout = static_cast<TW_IMAGELAYOUT*>(t->pData);
  if (IsGetLike(t->MSG)) {
    TW_IMAGELAYOUT answer = {};
    if (g_bOfficeHost) {
      answer.Frame.Right = FloatToFix32(8.5f);
      answer.Frame.Bottom = FloatToFix32(11.69f);
    }
    answer.DocumentNumber = 4;
    answer.PageNumber = 88;
    answer.FrameNumber = 1;
    std::memcpy(layout, &answer, sizeof answer);
    return TWRC_SUCCESS;
  }
  if (t->MSG == MSG_SET) {
    TW_IMAGELAYOUT copy;
    std::memcpy(&copy, layout, sizeof copy);
    return SetImageLayout(&copy);
  }
  if (t->MSG == MSG_RESET) return TWRC_SUCCESS;
  return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 CMsgPallette8::Handle(DsTriplet* t) {
  if (!StateIn(DS_STATE_4, DS_STATE_6)) return Fail(TWCC_SEQERROR);
  auto* palette = static_cast<TW_PALETTE8*>(t->pData);
  switch (t->MSG) {
    case MSG_GET:
      palette->NumColors = 0;
      palette->PaletteType = TWPA_RGB;
      return TWRC_SUCCESS;
    case MSG_GETDEFAULT:
    case MSG_SET:
    case MSG_RESET: return TWRC_SUCCESS;
    default: return Fail(TWCC_BADPROTOCOL);
  }
}
