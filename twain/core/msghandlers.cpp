// The handlers of the TWAIN calls, one per DAT. The state and the condition code belong to the
// engine; a handler checks the call's state and message and hands the work to the engine.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "capability.h"
#include "dshelpers.h"
#include "lld.h"
#include "modelini.h"
#include "scanxfer.h"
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

// No page to describe or hand over.
TW_UINT16 NoTransfer() { return Fail(TWCC_BUMMER); }

}  // namespace

CMsgLib::CMsgLib(TW_UINT16 dat) { g_MsgMap.SetAt(dat, this); }

TW_UINT16 CMsgIdentity::Handle(DsTriplet* t) {
  switch (t->MSG) {
    case MSG_GET: return p_DsAss->GetDsIdInfo(t);
    case MSG_OPENDS: {
      if (p_DsAss->GetState() != DS_STATE_3) return Fail(TWCC_SEQERROR);
      p_DsAss->StartSession();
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
  if (g_bBatchHasNoPage || !w || !w->Page()) return NoTransfer();
  const ScanPage& page = *w->Page();
  int width = 0, length = 0;
  ReportedPageSize(w, &width, &length);
  const int bits = page.colorMode == 0 ? 1 : page.colorMode == 1 ? 8 : 24;
  TW_IMAGEINFO info = {};
  info.XResolution = info.YResolution = FloatToFix32(static_cast<float>(page.dpi));
  info.ImageWidth = width;
  info.ImageLength = length;
  info.SamplesPerPixel = bits == 24 ? 3 : 1;
  for (int i = 0; i < info.SamplesPerPixel; ++i) info.BitsPerSample[i] = static_cast<TW_INT16>(bits == 24 ? 8 : bits);
  info.BitsPerPixel = static_cast<TW_INT16>(bits);
  info.Planar = FALSE;
  info.PixelType = static_cast<TW_INT16>(page.colorMode);
  info.Compression = TWCP_NONE;
  TraceW(u"CMsgImageInfo::Handle: nResolution=%d, pII->ImageWidth = %d, pII->ImageLength = %d", page.dpi, width,
         length);
  std::memcpy(t->pData, &info, sizeof info);
  return TWRC_SUCCESS;
}

namespace {

// The start of every image transfer: a transfer in state 6 begins a page's hand-over, and ends
// the window's wait to close on its next activation (a host that asked for the pixel flavour
// before this transfer has its page). A batch whose page an error lost hands nothing over: the
// transfer fails again, and MSG_ENDXFER or MSG_RESET ends the batch.
bool NoPageToTransfer(int mechanism) {
  p_DsAss->SetXferMech(mechanism);
  if (p_DsAss->GetState() == DS_STATE_6) g_bPageXferDone = FALSE;
  if (IScanWindow* w = p_DsAss->Window()) w->ClearEndScanOnActivate();
  return g_bBatchHasNoPage != FALSE;
}

// The answer of a transfer whose scan brought no page; the caller has closed the scanner. The
// user's cancel, and an error the scan window showed, end the transfer with TWRC_CANCEL: the
// source waits in state 7 for MSG_ENDXFER, which ends the batch (Count 0). Without the window
// an error answers the application itself, TWRC_FAILURE with the condition of
// ScanErrorCondition, and the source stays in state 6 with no page to hand over.
TW_UINT16 PageNotScanned(IScanWindow* w, int result) {
  g_bScanning = FALSE;
  g_bMorePages = FALSE;
  w->SetBusy(FALSE);
  ShowDevMonError(w, 6, result);
  p_DsAss->NotifyCloseDSReq();
  if (gbCancel.load() || IsUsersCancel(result) || !g_bNoUI) {
    g_bPageXferDone = TRUE;  // no block of this page follows
    p_DsAss->SetState(DS_STATE_7);
    return TWRC_CANCEL;
  }
  g_bBatchHasNoPage = TRUE;
  return Fail(ScanErrorCondition());
}

// A scan pass when the page is not yet in the store; its result. A page scanned before
// MSG_XFERREADY is this transfer's page: the result of its pass, and no other page read over it.
int ScanOnDemand(IScanWindow* w, const char16_t* trace) {
  const bool scannedBefore = g_bPageScannedBeforeXfer;
  g_bPageScannedBeforeXfer = FALSE;
  if (!g_bNeedScan) return 0;
  if (scannedBefore) {
    g_bNeedScan = FALSE;
    return g_iScanThreadRet;
  }
  TraceW(trace);
  int result = RunScanPass(w);
  g_bNeedScan = FALSE;  // after the pass, whose resent parameters mark the page as still to scan
  // The application disabled or closed the source meanwhile: the transfer is cancelled, whatever
  // of the page the pass read.
  if (result == 0 && p_DsAss->CallCancelled()) result = DEVMON_ERROR_USER_CANCEL_SCAN;
  return result;
}

// The feeder does not scan at 1,200 dpi. The window's error box says so in the user's language
// (none without the window when the application asked for no indicators).
bool FeederAt1200(IScanWindow* w) {
  const ScanPage& page = *w->Page();
  if (page.source == 0 || page.dpi != 1200) return false;
  TraceW(u"ADF & ADF Duplex Not Support 1200dpi Scan....\n");
  w->ShowError(1226);
  CloseScanner(false);
  gbCancel = 1;
  p_DsAss->SetConditionCode(TWCC_BADVALUE);
  return true;
}

}  // namespace

TW_UINT16 CMsgImageFileXfer::Handle(DsTriplet* t) {
  if (p_DsAss->GetState() != DS_STATE_6) return Fail(TWCC_SEQERROR);
  if (t->MSG != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  if (NoPageToTransfer(2)) return NoTransfer();
  IScanWindow* w = p_DsAss->Window();
  if (!w || !w->Page()) return NoTransfer();
  const std::u16string& file = p_DsAss->GetXferFileName();
  const int result = ScanOnDemand(w, u"in FileXfer");
  if (result != 0) {
    DeleteFileW(file.c_str());
    if (!g_b_devmon_close) {
      g_LLD.DevMon_StopScan();
      g_LLD.DevMon_Close();
      g_b_devmon_close = TRUE;
    }
    TraceW(u"error code: %d", result);
    return PageNotScanned(w, result);
  }
  int width = 0, length = 0;
  ReportedPageSize(w, &width, &length);
  bool written = false;
  try {
    written = WriteTransferBMP(w, width, length, w->Page()->colorMode, file.c_str());
  } catch (const CImageError&) {
    w->ShowError(1105);
  }
  if (!written) {
    // The application gets no picture it could take for a whole one.
    DeleteFileW(file.c_str());
    p_DsAss->SetState(DS_STATE_5);
    return Fail(TWCC_BUMMER);
  }
  p_DsAss->SetState(DS_STATE_7);
  g_bPageXferDone = TRUE;
  TraceW(u"file xfer done");
  if (w->Page()->source == 0) {
    w->SetBusy(FALSE);
    w->EnableUI(TRUE);
  }
  return TWRC_XFERDONE;
}

TW_UINT16 CMsgImageNativeXfer::Handle(DsTriplet* t) {
  if (p_DsAss->GetState() != DS_STATE_6) return Fail(TWCC_SEQERROR);
  if (t->MSG != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  TwStore<TW_HANDLE>(t->pData, nullptr);
  if (NoPageToTransfer(0)) return NoTransfer();
  IScanWindow* w = p_DsAss->Window();
  if (!w || !w->Page()) return NoTransfer();
  if (FeederAt1200(w)) return TWRC_FAILURE;
  const ScanPage& page = *w->Page();
  int result = 0;
  if (g_bNeedScan && !checkMem(page.width, page.height, page.colorMode))
    result = -100;
  else
    result = ScanOnDemand(w, u"in NativeXfer");
  if (result != 0) {
    CloseScanner(false);
    return PageNotScanned(w, result);
  }
  g_bScanning = TRUE;
  int width = 0, length = 0;
  ReportedPageSize(w, &width, &length);
  HGLOBAL dib = nullptr;
  try {
    dib = MakeTransferDIB(w, width, length, page.colorMode);
  } catch (const CImageError&) {
    w->ShowError(1105);
  }
  if (!dib) {
    p_DsAss->SetState(DS_STATE_5);
    return Fail(TWCC_LOWMEMORY);
  }
  TwStore<TW_HANDLE>(t->pData, dib);
  TraceW(u"nativexfer done");
  p_DsAss->SetState(DS_STATE_7);
  g_bPageXferDone = TRUE;
  if (page.source == 0) {
    if (!g_b_devmon_close) {
      CloseScanner(false);
      p_DsAss->NotifyCloseDSReq();
    }
    TraceW(u" in nativeXfer request closeds");
    w->SetBusy(FALSE);
  }
  return TWRC_XFERDONE;
}

namespace {

// A memory transfer out of sequence. The host TWAINCLIENTU.EXE is answered with success and a
// block that holds nothing (the condition is still set).
TW_UINT16 MemXferOutOfSequence(TW_IMAGEMEMXFER* x) {
  p_DsAss->SetConditionCode(TWCC_SEQERROR);
  if (!g_bTwainClientHost) return TWRC_FAILURE;
  if (x) {
    x->Rows = 0;
    x->BytesWritten = 0;
  }
  return TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 CMsgImageMemXfer::Handle(DsTriplet* t) {
  auto* x = static_cast<TW_IMAGEMEMXFER*>(t->pData);
  if (!StateIn(DS_STATE_6, DS_STATE_7)) return MemXferOutOfSequence(x);
  if (t->MSG != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  // A page handed over whole waits for MSG_ENDXFER: a further block would scan the next page.
  if (p_DsAss->GetState() == DS_STATE_7 && g_bPageXferDone) return MemXferOutOfSequence(x);
  if (NoPageToTransfer(1)) return NoTransfer();
  IScanWindow* w = p_DsAss->Window();
  if (!w || !w->Page()) return TWRC_FAILURE;
  int result = g_iScanThreadRet;
  if (g_bNeedScan) {
    // A batch scanned before MSG_XFERREADY has its page in the store already: the result is
    // that of the pass that read it.
    if (ScannedBeforeXferReady())
      g_bNeedScan = FALSE;
    else
      result = ScanOnDemand(w, u"in MemXfer");
    m_nRowOffset = 0;
    if (result == -86 && g_bIsPlatformN) {
      TraceW(u"Handle::to get platformN root cause!");
      result = g_LLD.DevMon_GetCancelCause();
    }
    if (result == DEVMON_ERROR_USER_CANCEL_SCAN) {
      TraceW(u"Handle::DEVMON_ERROR_USER_CANCEL_SCAN!");
      gbCancel = 1;
    }
  }
  g_bPageScannedBeforeXfer = FALSE;  // this transfer has the page
  if (result != 0 || gbCancel.load()) {
    std::memset(x, 0, 4);
    CloseScanner(true);
    return PageNotScanned(w, result);
  }
  ScanPage& page = *w->Page();
  // A page not yet begun starts at its first byte, whatever an earlier page's transfer left.
  if (page.xferLine == 0) m_nRowOffset = 0;
  int width = 0, length = 0;
  ReportedPageSize(w, &width, &length);
  const ULONGLONG rowBytes = StoredRowBytes(width, page.colorMode);
  CImage& image = p_DsAss->PageImage();
  if (rowBytes == 0 || length <= 0 || rowBytes != image.GetMappedRowBytes() || rowBytes > INT_MAX) return NoTransfer();
  // The application's buffer: its flags and its block stay as given; a handle is locked.
  const TW_UINT32 flags = x->Memory.Flags, room = x->Memory.Length;
  const TW_MEMREF given = TwLoad<TW_MEMREF>(reinterpret_cast<BYTE*>(x) + offsetof(TW_IMAGEMEMXFER, Memory) +
                                            offsetof(TW_MEMORY, TheMem));
  const TW_UINT32 pixelBytes = page.colorMode == 2 ? 3 : 1;
  if (room < pixelBytes || !given) return Fail(TWCC_BADVALUE);
  BYTE* dest = static_cast<BYTE*>((flags & TWMF_HANDLE) ? GlobalLock(static_cast<HGLOBAL>(given)) : given);
  if (!dest) return Fail(TWCC_BADVALUE);
  ULONGLONG bytesPerRow = (rowBytes + 3) / 4 * 4;
  if (bytesPerRow > room && rowBytes <= room) bytesPerRow = rowBytes;
  x->Compression = TWCP_NONE;
  TW_UINT16 rc = TWRC_SUCCESS;
  if (m_nRowOffset == 0 && bytesPerRow <= room) {
    // Whole rows.
    const int first = page.xferLine;
    // The block's rows in one read of the store, then each moved to its padded place, the last
    // first.
    const ULONGLONG most = std::min<ULONGLONG>(room / bytesPerRow, static_cast<ULONGLONG>(length - page.xferLine));
    ULONGLONG done = 0;
    if (image.ReadMapped(dest, most * rowBytes, &done) != 0) done = 0;
    const ULONGLONG rows = done / rowBytes;
    if (bytesPerRow != rowBytes)
      for (ULONGLONG r = rows; r-- > 0;) {
        std::memmove(dest + r * bytesPerRow, dest + r * rowBytes, static_cast<size_t>(rowBytes));
        std::memset(dest + r * bytesPerRow + rowBytes, 0, static_cast<size_t>(bytesPerRow - rowBytes));
      }
    page.xferLine += static_cast<int>(rows);
    x->BytesPerRow = static_cast<TW_UINT32>(bytesPerRow);
    x->Columns = static_cast<TW_UINT32>(width);
    x->Rows = static_cast<TW_UINT32>(rows);
    x->XOffset = 0;
    x->YOffset = static_cast<TW_UINT32>(first);
    x->BytesWritten = static_cast<TW_UINT32>(rows * bytesPerRow);
  } else {
    // Pieces of one row, whole pixels each; a row begun in pieces ends in pieces, whatever the
    // size of the next buffers.
    if (m_nRowOffset != 0 && static_cast<ULONGLONG>(m_nRowBufSize) != rowBytes) {
      // The row begun is not this page's: nothing of it is handed over.
      if (flags & TWMF_HANDLE) GlobalUnlock(static_cast<HGLOBAL>(given));
      m_nRowOffset = 0;
      return NoTransfer();
    }
    if (m_nRowOffset == 0) {
      if (static_cast<ULONGLONG>(m_nRowBufSize) != rowBytes) {
        delete[] m_pRowBuf;
        m_pRowBuf = new (std::nothrow) BYTE[rowBytes];
        m_nRowBufSize = m_pRowBuf ? static_cast<int>(rowBytes) : 0;
      }
      ULONGLONG done = 0;
      if (!m_pRowBuf || image.ReadMapped(m_pRowBuf, rowBytes, &done) != 0 || done != rowBytes) {
        if (flags & TWMF_HANDLE) GlobalUnlock(static_cast<HGLOBAL>(given));
        p_DsAss->SetState(DS_STATE_6);
        w->SetBusy(FALSE);
        w->EnableUI(TRUE);
        g_bScanning = FALSE;
        return Fail(TWCC_LOWMEMORY);
      }
      ++page.xferLine;
    }
    const ULONGLONG piece = std::min<ULONGLONG>(rowBytes - m_nRowOffset, room / pixelBytes * pixelBytes);
    std::memcpy(dest, m_pRowBuf + m_nRowOffset, static_cast<size_t>(piece));
    // Pixels of the mode: eight a byte in black and white, the last byte's padding not counted.
    const ULONGLONG pixelsPerUnit = page.colorMode == 0 ? 8 : 1;
    const ULONGLONG x0 = m_nRowOffset / pixelBytes * pixelsPerUnit;
    x->XOffset = static_cast<TW_UINT32>(x0);
    x->Columns = static_cast<TW_UINT32>(std::min<ULONGLONG>(piece / pixelBytes * pixelsPerUnit, width - x0));
    x->Rows = 1;
    x->YOffset = static_cast<TW_UINT32>(page.xferLine - 1);
    x->BytesPerRow = x->BytesWritten = static_cast<TW_UINT32>(piece);
    m_nRowOffset += static_cast<int>(piece);
    if (static_cast<ULONGLONG>(m_nRowOffset) >= rowBytes) m_nRowOffset = 0;
  }
  if (flags & TWMF_HANDLE) GlobalUnlock(static_cast<HGLOBAL>(given));
  if (page.xferLine >= length && m_nRowOffset == 0) {
    TraceW(u"twain transfer end .");
    if (page.source == 0) {
      w->SetBusy(FALSE);
      w->EnableUI(TRUE);
    }
    rc = TWRC_XFERDONE;
    g_bPageXferDone = TRUE;
    g_bNeedScan = TRUE;
    if (g_bMspHost) g_bScanning = FALSE;
  }
  p_DsAss->SetState(DS_STATE_7);
  return rc;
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
      if (!StateIn(DS_STATE_6, DS_STATE_7) || g_bBatchHasNoPage)
        pending->Count = 0;
      else if (p_DsAss->m_bMorePagesFlag)
        pending->Count = static_cast<TW_UINT16>(g_bMorePages ? 1 : 0);
      else
        pending->Count = p_DsAss->GetState() == DS_STATE_6 ? 1 : 0;
      return TWRC_SUCCESS;
    case MSG_ENDXFER: return EndXfer(pending);
    case MSG_RESET:
      if (g_bAcrobatHost) return TWRC_SUCCESS;
      if (!StateIn(DS_STATE_6, DS_STATE_7)) return Fail(TWCC_SEQERROR);
      p_DsAss->SetState(DS_STATE_5);
      pending->Count = 0;
      if (!g_b_devmon_close) {
        CloseScanner(false);
        p_DsAss->NotifyCloseDSReq();
      }
      ResetBatch();
      return TWRC_SUCCESS;
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 CMsgImageLayout::Handle(DsTriplet* t) {
  auto* layout = static_cast<TW_IMAGELAYOUT*>(t->pData);
  if (IsGetLike(t->MSG)) {
    TW_IMAGELAYOUT answer = {};
    if (g_bOfficeHost) {
      answer.Frame.Right = InchesInUnits(8.5f);
      answer.Frame.Bottom = InchesInUnits(11.69f);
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
    const TW_UINT16 rc = SetImageLayout(&copy);
    if (rc == TWRC_FAILURE) return Fail(TWCC_BADVALUE);
    std::memcpy(layout, &copy, sizeof copy);  // the frame used, when it is not the one asked
    return rc;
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
