// CCHistogramDlg: the tone histogram of the preview as shown, per channel, with its statistics.
#include "adjustdlgs.h"
#include "bitmaporientation.h"

#include "dshelpers.h"
#include "image.h"
#include "language.h"
#include "twrc.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBaseline = 200;  // the row of the bars' foot in the drawing bitmap

std::u16string Line(UINT label, const char* format, double value) {
  char number[64];
  std::snprintf(number, sizeof number, format, value);
  return LoadStringById(label) + WidenAscii(number);
}

}  // namespace

BEGIN_MESSAGE_MAP(CCHistogramDlg, CImageAdjustDlg)
ON_CBN_SELCHANGE(IDC_HISTOGRAM_CHANNEL, OnChannelChange)
ON_WM_PAINT()
END_MESSAGE_MAP()

CCHistogramDlg::CCHistogramDlg(IAdjustOwner& owner, CWnd* pParent)
    : CImageAdjustDlg(IDD_HISTOGRAM, owner, pParent) {}

// A spike taller than a 64th of all counts is clipped: the scale follows that 64th, corrected by
// how much of the total such spikes hold. Without any count (or with fewer than 64 counts in all,
// whose clipped peak is 0) only the baseline is drawn.
void CCHistogramDlg::BarHeights(const uint32_t (&counts)[256], int (&heights)[256]) {
  uint64_t sum = 0;
  uint32_t peak = 0;
  for (uint32_t c : counts) {
    sum += c;
    peak = std::max(peak, c);
  }
  const uint64_t limit = sum / 64;
  double top = peak;
  if (limit < peak) {
    uint64_t above = 0;
    for (uint32_t c : counts)
      if (c > limit) above += c;
    const double q = static_cast<double>(above) / static_cast<double>(sum);
    const double f = q * (0.21598 * q + 0.08887) + 0.99944371;
    top = static_cast<double>(static_cast<uint64_t>(static_cast<double>(limit) / f));
  }
  if (top <= 0) {
    std::fill(std::begin(heights), std::end(heights), 0);
    return;
  }
  const double scale = kBaseline / top;
  for (int i = 0; i < 256; ++i) heights[i] = static_cast<int>(std::min(counts[i] * scale, double(kBaseline)));
}

BOOL CCHistogramDlg::OnInitDialog() {
  CImageAdjustDlg::OnInitDialog();
  SetUpFrame(IDB_HISTOGRAM_BACK, IDS_HISTOGRAM, {IDC_HISTOGRAM_CHANNEL_LABEL, IDC_HISTOGRAM_STATS},
             {{IDC_HISTOGRAM_CHANNEL_LABEL, IDS_CHANNEL}});
  FillChannelList(IDC_HISTOGRAM_CHANNEL);

  m_stats = EffectStatistics{};
  CImage* image = Owner().AdjustDisplayImage();
  if (image && image->GetBits() && image->GetWidth() > 0 && image->GetHeight() > 0 &&
      image->GetSamplesPerPixel() * image->GetBitsPerSample() == 24) {
    ImgEffectHelper effects;
    const EffectImageInfo info{image->GetHeight(), GetLineBytes(24, image->GetWidth()), image->GetWidth(), 24, 0, 0};
    effects.ImgEffect_GetHistogramData(&m_stats, info, image->GetBits());
  }

  SendDlgItemMessage(IDC_HISTOGRAM_CHANNEL, CB_SETCURSEL, 0);
  m_nChannel = 0;
  InvalidateAdjustArea();
  ShowStatistics();
  return TRUE;
}

void CCHistogramDlg::OnChannelChange() {
  const int k = SelectedChannel(IDC_HISTOGRAM_CHANNEL);
  if (k < 0 || k == m_nChannel) return;
  m_nChannel = k;
  InvalidateAdjustArea();
  ShowStatistics();
}

void CCHistogramDlg::ShowStatistics() {
  const int k = m_nChannel;
  char number[32];
  std::snprintf(number, sizeof number, " %d", static_cast<int>(m_stats.statB[k]));
  std::u16string text = Line(IDS_HISTOGRAM_MEAN, " %.2f", m_stats.statA[k]) + u"\n" +
                        Line(IDS_HISTOGRAM_DEVIATION, " %.2f", m_stats.statC[k]) + u"\n" +
                        LoadStringById(IDS_HISTOGRAM_MEDIAN) + WidenAscii(number) + u"\n";
  std::snprintf(number, sizeof number, " %u", m_stats.total);
  text += LoadStringById(IDS_HISTOGRAM_PIXELS) + WidenAscii(number);
  for (char16_t& c : text)
    if (c == u'.') c = g_chDecimalSeparator;
  SetDlgItemText(IDC_HISTOGRAM_STATS, text.c_str());
  const RECT r = ItemRect(IDC_HISTOGRAM_STATS);
  ::InvalidateRect(m_hWnd, &r, TRUE);
}

void CCHistogramDlg::OnPaint() {
  CPaintDC paint(this);
  const HDC dc = paint.GetSafeHdc();
  const uint32_t(&counts)[256] = m_nChannel >= 1 && m_nChannel <= 3 ? m_stats.histogram[m_nChannel - 1]
                                                                     : m_stats.histogram[3];
  int heights[256];
  BarHeights(counts, heights);

  const HDC mem = CreateCompatibleDC(dc);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, 300, 300);
  const HGDIOBJ old = SelectObject(mem, bitmap);
  PatBlt(mem, 0, 0, 300, 300, WHITENESS);
  // Rows 200 - height to 200 of each column (the line's end point is not drawn).
  for (int i = 0; i < 256; ++i) {
    MoveToEx(mem, i, kBaseline, nullptr);
    LineTo(mem, i, kBaseline - 1 - heights[i]);
  }
  // A graph of levels, input against output, reads from the left in every language.
  const BitmapOrientationKept unmirrored(dc);
  const RECT r = ItemRect(IDC_ADJUST_AREA);
  StretchBlt(dc, r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1, mem, 0, 0, 256, kBaseline + 1, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}
