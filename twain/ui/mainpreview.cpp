// The scan window's preview: the whole flatbed scanned at a low resolution on a worker thread
// behind the progress dialog, its lines shown in the pane as they arrive with the image
// adjustments of the record applied to the displayed copy, and the window operations that keep
// the pane, the scan-size choice and the size display in step.
//
// Threads: the worker owns the raw image while it runs and writes nothing else of the window's
// but the status; it hands each finished block over by sending WM_DS_PREVIEWLINES, and the
// window's thread (the worker waiting in the send) copies the block into the display image,
// applies the adjustments and repaints. So the display image and the pane are only ever touched
// on the window's thread, whatever the model's resolution.
#include "mainuidlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "basicsetting.h"
#include "dshelpers.h"
#include "msgdlg.h"
#include "imgeffect.h"
#include "lld.h"
#include "modelini.h"
#include "papersize.h"
#include "scanxfer.h"
#include "sourceloop.h"
#include "twainds.h"
#include "twrc.h"

namespace {

// The fixed preview of a model: the whole flatbed, sent in 1/1200 inch.
struct PreviewGeometry {
  int dpi, width, height, right, bottom, block;
  bool fine;  // the 150-dpi worker
};

PreviewGeometry PreviewGeometryOfModel() {
  if (g_bIsVeskA3) return {150, 1754, 2551, 14032, 20408, 40, true};
  if (g_bHasA3) return {75, 877, 1275, 14032, 20400, 20, false};
  return {75, 638, 877, 10208, 14032, 20, false};
}

constexpr int kPreviewColorMode = 3;
constexpr int kPreviewThreshold = 127;
constexpr int kPreviewButton = 20005;
constexpr UINT kBlankPreview = 10441;

EffectImageInfo RgbRows(int rows, int width, int firstRow, int dpi) {
  return EffectImageInfo{rows, GetLineBytes(24, width), width, 24, firstRow, dpi};
}

}  // namespace

// ---- the preview command -------------------------------------------------------------------

bool CMainUIDialog::OpenDeviceForPreview() {
  m_bBusy = TRUE;
  const NewUIParameter& p = m_StNewUIParameter;
  if (p.iPortType == 1 || p.iPortType == 2) {
    char address[kMfpEntryBytes + 1] = {};
    std::memcpy(address, p.iPortType == 1 ? p.szSearchAddress : p.szManualAddress, kMfpEntryBytes);
    if (const DevMonStatus status = g_LLD.DevMon_LocateMFP(address, nullptr)) ShowDevMonError(13, status);
  }
  const DevMonStatus status = g_LLD.DevMon_Open(DevicePath(p));
  if (status != DEVMON_STATUS_OK) {
    ShowDevMonError(0, status);
    if (m_bWithoutUI && m_pEngine) m_pEngine->NotifyCloseDSReq();
    m_bBusy = FALSE;
    return false;
  }
  g_b_devmon_close = FALSE;
  return true;
}

void CMainUIDialog::OnBnClickedPreview() {
  m_bPreviewDone = FALSE;
  if (!m_bWithoutUI) {
    CWnd* button = GetDlgItem(kPreviewButton);
    if (button) button->SetFocus();
    // An entry that refuses to give up the focus keeps the preview from starting.
    if (!button || GetFocus() != button) return;
  }
  if (m_bBusy || !m_pProgressDlg) return;
  // A preview is never an ID-card scan; the wrapper hands the flag to the driver at open.
  DevMonOpenSettings open = g_LLD.OpenSettings();
  open.idCardScan = 0;
  g_LLD.SetOpenSettings(open);
  if (!OpenDeviceForPreview()) {
    m_bBusy = FALSE;
    if (m_bWithoutUI && m_pEngine) m_pEngine->NotifyCloseDSReq();
    g_LLD.DevMon_Close();
    return;
  }
  m_pProgressDlg->SetShowPage(0, 1);
  m_iPreviewRet = 0;
  m_bBusy = TRUE;
  g_b_devmon_close = FALSE;
  gbCancel = 0;
  OnBnClickedTool0();
  m_btnDiscard.EnableWindow(FALSE);
  m_Preview.ResetZoom();
  const HCURSOR previousCursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));

  const PreviewGeometry g = PreviewGeometryOfModel();
  m_PreviewImage.Create(3, 8, g.width, g.height, g.dpi, g.dpi);
  m_DisplayImage.Create(3, 8, g.width, g.height, g.dpi, g.dpi);
  m_nPreviewWidth = g.width;
  m_nPreviewHeight = g.height;
  // The display copy starts white and is what the pane draws while the lines arrive.
  if (BYTE* bits = m_DisplayImage.GetBits()) std::memset(bits, 0xFF, static_cast<size_t>(GetLineBytes(24, g.width)) * g.height);
  m_Preview.SetPreviewImage(&m_DisplayImage);
  m_nPreviewLinesRead = 0;
  m_nPreviewLinesShown = 0;
  m_bPreviewReadDone = 0;
  m_nPreviewProgressBase = 0;
  ImgEffectHelper effects;
  m_pPreviewEffects = &effects;
  m_bPreviewRemap = g.fine ? (g_bIsVeskA3 || g_bIsVeldt) : (g_bIsVeskA3 || g_bIsVeldt || g_bQV5150 || g_bHasHalftone);
  g_LLD.DevMon_SetCallBackFun(FlatbedScanCallBack, this);

  m_hPreviewProgress = m_pProgressDlg->Open(this);
  {
    // The progress dialog's loop and the wait for the worker after it are one loop of the source:
    // a call that another thread sends meanwhile finds the preview running, as it would in the
    // dialog's loop, and cannot take the window from under it.
    const SourceLoopScope loop;
    HANDLE thread = CreateThread(nullptr, 0, g.fine ? Previewthread2 : Previewthread, this, 0, nullptr);
    if (!thread) {
      // No worker: the dialog's loop ends at once and the preview fails like a refused start.
      m_iPreviewRet = -1;
      if (m_hPreviewProgress) ::PostMessageW(m_hPreviewProgress, WM_DS_CLOSEPROGRESS, 0, 0);
    }
    // Listed with its handle while it is waited for.
    const SourceWorker worker(thread);
    m_pProgressDlg->Run(nullptr);
    // The worker sends to the window: this thread takes the sends while it waits.
    if (thread) WaitTakingSends(1, &thread);
  }
  m_hPreviewProgress = nullptr;
  m_pPreviewEffects = nullptr;
  ::SetCursor(previousCursor);
  TraceW(u"the preview ret =%d, gbCancel=%d", static_cast<int>(m_iPreviewRet), gbCancel.load());

  if (m_iPreviewRet != 0) {
    g_LLD.DevMon_Reserved2();
    g_LLD.DevMon_Close();
    if (m_iPreviewRet < 0 && m_iPreviewRet != -86) ShowDevMonError(6, m_iPreviewRet);
    m_bBusy = FALSE;
    ResetPreviewImage();
    return;
  }
  if (gbCancel.load()) {
    m_bBusy = FALSE;
    ResetPreviewImage();
  }
  m_bBusy = FALSE;
  g_b_devmon_close = TRUE;
  m_bPreviewDone = TRUE;
  m_btnDiscard.EnableWindow(TRUE);
}

DWORD WINAPI CMainUIDialog::Previewthread(LPVOID window) {
  return static_cast<CMainUIDialog*>(window)->RunPreviewWorker(false);
}

DWORD WINAPI CMainUIDialog::Previewthread2(LPVOID window) {
  return static_cast<CMainUIDialog*>(window)->RunPreviewWorker(true);
}

DWORD WINAPI CMainUIDialog::PreviewProgressPoller(LPVOID window) {
  CMainUIDialog* self = static_cast<CMainUIDialog*>(window);
  const HWND progress = self->m_hPreviewProgress;
  int pixels = 0, total = 0;
  g_LLD.DevMon_GetScanParameter(&pixels, &total);
  bool active = false;
  while (!self->m_bPreviewReadDone.load()) {
    int line = 0, state = 0;
    g_LLD.DevMon_GetCurScanLineNum(&line, &state);
    active = state == 15 || state == 254;
    if (active && line != 0 && total >= line) ::PostMessageW(progress, WM_DS_PROGRESS, (line + 1) * 90 / total, 0);
    if (self->m_bPreviewReadDone.load()) break;
    Sleep(200);
  }
  if (active) {
    self->m_nPreviewProgressBase = 90;
    ::PostMessageW(progress, WM_DS_PROGRESS, 90, 0);
  }
  return 0;
}

// Both workers: the 75-dpi one in blocks of 20 lines with the poller over the first read, the
// 150-dpi one in blocks of 40 without it.
DWORD CMainUIDialog::RunPreviewWorker(bool fine) {
  Sleep(100);
  TraceW(fine ? u"Previewthread2()<--------" : u"Previewthread 0");
  const PreviewGeometry g = PreviewGeometryOfModel();
  const HWND progress = m_hPreviewProgress;
  const auto end = [&] {
    ::PostMessageW(progress, WM_DS_CLOSEPROGRESS, 0, 0);
    m_nPreviewProgressBase = 0;
    m_bPreviewReadDone = 0;
    return 0;
  };
  m_iPreviewRet = g_LLD.DevMon_SetScanParameter(g.dpi, g.dpi, kPreviewColorMode, 0, 0, g.right, g.bottom,
                                                kPreviewThreshold, 0);
  if (m_iPreviewRet != DEVMON_STATUS_OK) {
    if (fine) TraceW(u"pDlg->m_iPreviewRet != DEVMON_STATUS_OK");
    return end();
  }
  m_iPreviewRet = g_LLD.DevMon_StartScan();
  if (m_iPreviewRet != DEVMON_STATUS_OK && m_iPreviewRet != 100) {
    if (fine) TraceW(u"pDlg->m_iPreviewRet != STATUS_SCANNING");
    return end();
  }
  ::SendMessageW(m_hWnd, WM_DS_PREVIEWLINES, 0, g.height);
  if (!fine) TraceW(u"Previewthread 3");

  const int rowBytes = GetLineBytes(24, g.width);
  BYTE* raw = m_PreviewImage.GetBits();
  // The margins the scanner leaves unlit at the page's left and top edges.
  const int left = static_cast<int>(g.dpi * 1.5 / 25.4), top = static_cast<int>(2 * g.dpi / 25.4);
  int lastPercent = 0;
  bool cancelAsked = false;
  for (int i = 0; i < g.height && raw; ++i) {
    HANDLE poller = nullptr;
    if (!fine && i == 0) poller = CreateThread(nullptr, 0, PreviewProgressPoller, this, 0, nullptr);
    int count = 0;
    m_iPreviewRet = ReadRowBesidePoller(raw + static_cast<size_t>(i) * rowBytes, rowBytes, &count, poller,
                                        m_bPreviewReadDone, &cancelAsked);
    if (m_iPreviewRet != DEVMON_STATUS_OK) {
      TraceW(u"g_LLD.DevMon_ReadScanData error");
      break;
    }
    if (count == 0) break;
    if ((i + 1) % g.block == 0 || i == g.height - 1) {
      const int n = (i + 1) % g.block == 0 ? g.block : g.height % g.block;
      BYTE* first = raw + static_cast<size_t>(i - n + 1) * rowBytes;
      // The whole preview is the page: its own height, so that no row of it counts as below
      // the page.
      FillBorderWhite(RgbRows(n, g.width, i - n, g.dpi), first, left, 0, top, 0, g.height);
      m_nPreviewLinesRead = i + 1;
      ::SendMessageW(m_hWnd, WM_DS_PREVIEWLINES, static_cast<WPARAM>(i), g.height);
      if (fine) {
        ::SendMessageW(progress, WM_DS_PROGRESS, static_cast<WPARAM>(i * 100 / g.height), 0);
        Sleep(10);
      }
    }
    if (!fine) {
      const unsigned base = static_cast<unsigned>(m_nPreviewProgressBase.load());
      const int percent = static_cast<int>(base + static_cast<unsigned>(i + 1) * (100 - base) / static_cast<unsigned>(g.height));
      if (percent != lastPercent) {
        ::SendMessageW(progress, WM_DS_PROGRESS, static_cast<WPARAM>(percent), 0);
        lastPercent = percent;
        if (percent > 90) Sleep(1);
        if (percent > 98) Sleep(3);
      }
    }
  }
  g_LLD.DevMon_Reserved2();
  g_LLD.DevMon_Close();
  TraceW(fine ? u"Previewthread2()-------->" : u"Previewthread 4");
  return end();
}

LRESULT CMainUIDialog::OnPreviewLines(WPARAM lastLine, LPARAM total) {
  // The worker waits in its send: the rows it has finished are the window's to read.
  const int ready = m_nPreviewLinesRead.load();
  const int shown = m_nPreviewLinesShown;
  BYTE* raw = m_PreviewImage.GetBits();
  BYTE* shownBits = m_DisplayImage.GetBits();
  if (ready > shown && raw && shownBits && ready <= m_DisplayImage.GetHeight()) {
    const int width = m_DisplayImage.GetWidth();
    const size_t rowBytes = static_cast<size_t>(GetLineBytes(24, width));
    BYTE* block = shownBits + shown * rowBytes;
    std::memcpy(block, raw + shown * rowBytes, (ready - shown) * rowBytes);
    // The block's own first page row, so that a dither continues across the blocks as it runs
    // over the whole page when the picture is made again.
    if (m_pPreviewEffects)
      m_pPreviewEffects->ApplyAdvancedEffects(RgbRows(ready - shown, width, shown, m_DisplayImage.GetXResolution()),
                                              block, m_StNewUIParameter, m_bPreviewRemap);
    m_nPreviewLinesShown = ready;
  }
  m_Preview.InvalidatePreviewLines(0, static_cast<int>(lastLine), static_cast<int>(total));
  return 0;
}

// ---- the displayed copy --------------------------------------------------------------------

void CMainUIDialog::ResetPreviewImage() {
  HBITMAP bitmap = ::LoadBitmapW(GetResourceLibrary(), MAKEINTRESOURCEW(kBlankPreview));
  BITMAP bm{};
  if (!bitmap || !::GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
    if (bitmap) ::DeleteObject(bitmap);
    RebuildPreviewImage();
    return;
  }
  const int width = bm.bmWidth, height = bm.bmHeight;
  // The picture's pixels as blue, green, red, top row first.
  const size_t rowBytes = static_cast<size_t>(GetLineBytes(24, width));
  const size_t dibRow = (rowBytes + 3) & ~size_t{3};
  std::vector<BYTE> pixels(dibRow * height);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = ::GetDC(nullptr);
  const int lines = dc ? ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &bi, DIB_RGB_COLORS) : 0;
  if (dc) ::ReleaseDC(nullptr, dc);
  ::DeleteObject(bitmap);
  const int source = m_StNewUIParameter.basicsetting.iSource;
  for (int y = 0; y < height; ++y) {
    BYTE* row = pixels.data() + y * dibRow;
    for (int x = 0; x < width; ++x, row += 3) {
      if (source == 1 || source == 2 || source == 4)
        row[0] = row[1] = row[2] = 0xFF;
      else
        std::swap(row[0], row[2]);  // blue, green, red become the image's red, green, blue
    }
  }
  if (!m_bPreviewDone && lines == height && m_PreviewImage.Create(3, 8, width, height, 75, 75) &&
      m_DisplayImage.Create(3, 8, width, height, 75, 75)) {
    for (int y = 0; y < height; ++y)
      std::memcpy(m_PreviewImage.GetBits() + y * rowBytes, pixels.data() + y * dibRow, rowBytes);
  }
  m_nPreviewWidth = width;
  m_nPreviewHeight = height;
  RebuildPreviewImage();
}

void CMainUIDialog::RebuildPreviewImage() {
  const int source = m_pBasicSetting ? m_pBasicSetting->GetSelectedSource() : GetDocumentSource();
  const int width = m_DisplayImage.GetWidth(), height = m_DisplayImage.GetHeight();
  BYTE* shown = m_DisplayImage.GetBits();
  BYTE* raw = m_PreviewImage.GetBits();
  const size_t bytes = static_cast<size_t>(GetLineBytes(24, width)) * std::max(height, 0);
  const bool sameSize = raw && m_PreviewImage.GetWidth() == width && m_PreviewImage.GetHeight() == height;
  if (shown) {
    if (source != 0) {
      // The feeder's page is not on the glass: a grey picture, without adjustments.
      std::memset(shown, 150, bytes);
      if (!m_bPreviewDone && sameSize) std::memset(raw, 150, bytes);
    } else if (m_bPreviewDone && sameSize) {
      std::memcpy(shown, raw, bytes);
    } else {
      std::memset(shown, 255, bytes);
    }
  }
  m_Preview.SetPreviewImage(&m_DisplayImage);
  if (!m_bPreviewDone && shown && sameSize) std::memcpy(shown, raw, bytes);
  if (source == 0 && shown) {
    ImgEffectHelper effects;
    effects.ApplyAdvancedEffects(RgbRows(height, width, 0, 0), shown, m_StNewUIParameter, false);
  }
  if (m_Preview.m_hWnd) {
    CRect client;
    m_Preview.GetClientRect(&client);
    m_Preview.InvalidatePreviewLines(0, client.Width(), client.Height());
  }
}

void CMainUIDialog::DiscardPreview(BOOL confirm) {
  if (confirm) {
    CWarningDlg warning(this);
    warning.m_strMessage = LoadStringById(IDS_DISCARD_PREVIEW).c_str();
    if (warning.DoModal() != IDOK) return;
  }
  m_bPreviewDone = FALSE;
  ResetPreviewImage();
  m_btnDiscard.EnableWindow(FALSE);
}

// ---- the pane, the size and the size display ---------------------------------------------

void CMainUIDialog::GetScanRangeFromPreview(PaperRectInch* inches) {
  const BasicSetting& b = m_StNewUIParameter.basicsetting;
  PreviewArea area;
  if (m_Preview.GetScanArea(&area, b.iSource, b.iScanSize) == 2) {
    area.left /= 25.4f, area.top /= 25.4f, area.width /= 25.4f, area.height /= 25.4f;
  }
  *inches = PaperRectInch{area.left, area.top, area.left + area.width, area.top + area.height};
  if (g_bIsPlatformL && !g_bHasA3 && inches->right > 8.5f) {
    TraceW(u"inchRect.Right = WIDTH_MAX_INCH_LX;");
    inches->right = 8.5f;
  }
}

void CMainUIDialog::SetCustomAreaFlag(bool custom) {
  DevMonOpenSettings open = g_LLD.OpenSettings();
  open.customArea = custom ? 1 : 0;
  g_LLD.SetOpenSettings(open);
}

void CMainUIDialog::ApplyScanSizeToPreview() {
  const int size = m_StNewUIParameter.basicsetting.iScanSize;
  int source = m_StNewUIParameter.basicsetting.iSource;
  if (source == 3) source = 0;
  PreviewArea area;
  if (size >= GetMaxSanSizeNum(source)) {
    SetCustomAreaFlag(true);
    area = m_CustomArea[std::clamp(source, 0, 4)];
  } else {
    SetCustomAreaFlag(false);
    _PaperInfo paper{};
    getPeperInfo(&paper, source, size);
    const float scale = paper.unit == kPaperUnitMm ? 25.4f : 1.0f;
    area = PreviewArea{0, 0, paper.width / scale, paper.height / scale, 0};
    if (source == 1 || source == 2) {
      // The feeders take the page centred across their width.
      const float maxWidth = (g_bHasA3 || g_bIsVeskA3 || g_bIsVeskA3Plus) ? 11.69f : 8.5f;
      area.left = std::max(0.0f, (maxWidth - area.width) / 2);
    }
  }
  m_Preview.SetScanArea(source, size, area);
}

void CMainUIDialog::SelectCustomScanSize() {
  BasicSetting& b = m_StNewUIParameter.basicsetting;
  b.iScanSize = GetMaxSanSizeNum(b.iSource);
  SetCustomAreaFlag(true);
  // The ID-card choice in force is the save settings' one, which the source, resolution and colour
  // rules clear.
  if (m_bAppMode && m_pImgSaveSets && m_pImgSaveSets->m_ImgSaveSettings.bIDCardScan) {
    b.iScanSize = g_nIDCardScanSize;
    SetCustomAreaFlag(false);
  }
  const int source = b.iSource == 3 ? 0 : std::clamp(b.iSource, 0, 4);
  PreviewArea area;
  m_Preview.GetScanArea(&area, source, GetMaxSanSizeNum(source));
  m_CustomArea[source] = area;
  if (m_pBasicSetting) m_pBasicSetting->SyncScanSizeSelection();
  MarkCustomSetting();
}

void CMainUIDialog::NotifySelectionChanged() {
  UpdateSizeInfo(TRUE);
  MarkCustomSetting();
}

void CMainUIDialog::UpdatePreviewResolution() { m_Preview.SetRulerUnitAndResolution(m_nUnitIndex, GetResolution()); }

void CMainUIDialog::UpdateSizeInfo(BOOL) {
  if (m_bAppMode) {
    if (m_pImgInfo && m_pImgInfo->m_hWnd) m_pImgInfo->RefreshInfo();
    return;
  }
  const BasicSetting& b = m_StNewUIParameter.basicsetting;
  PreviewArea area;
  const float scale = m_Preview.GetScanArea(&area, b.iSource, b.iScanSize) == 2 ? 25.4f : 1.0f;
  if (m_SizeInfo.m_hWnd)
    m_SizeInfo.SetSizeInfo(area.width / scale, area.height / scale, m_nUnitIndex, static_cast<int>(m_Preview.Zoom()),
                           GetResolution(), b.iColorMode);
}

int CMainUIDialog::GetPaperKind(int sizeIndex) {
  int source = m_StNewUIParameter.basicsetting.iSource;
  if (source == 3 || source == 4) source = 0;
  _PaperInfo paper{};
  getPeperInfo(&paper, source, sizeIndex);
  return static_cast<int>(paper.kind);
}

void CMainUIDialog::SetZoomButtons(BOOL zoomInEnabled, BOOL zoomOutEnabled) {
  if (m_btnZoomIn.m_hWnd) m_btnZoomIn.EnableWindow(zoomInEnabled);
  if (m_btnZoomOut.m_hWnd) m_btnZoomOut.EnableWindow(zoomOutEnabled);
}

void CMainUIDialog::HandScrollPreviewBy(int dx, int dy) {
  const auto scroll = [](CScrollBar& bar, int delta) {
    SCROLLINFO si{};
    if (!bar.m_hWnd || !bar.GetScrollInfo(&si)) return -1;
    // The last position that still shows a whole page.
    const int limit = si.nMax - std::max<int>(static_cast<int>(si.nPage) - 1, 0);
    const int position = std::clamp(bar.GetScrollPos() - delta, si.nMin, std::max(si.nMin, limit));
    bar.SetScrollPos(position);
    return position - si.nMin;
  };
  if (dx != 0) {
    const int to = scroll(m_sbHorz, dx);
    if (to >= 0) m_Preview.ScrollHorizontalTo(to);
  }
  if (dy != 0) {
    const int to = scroll(m_sbVert, dy);
    if (to >= 0) m_Preview.ScrollVerticalTo(to);
  }
}
