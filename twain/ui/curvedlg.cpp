// CDlg_Curve: a tone-curve preset per channel and the curves they give. The image itself is
// changed by the image-effect library from the preset numbers; the tables here only draw them.
#include "adjustdlgs.h"
#include "bitmaporientation.h"

#include "dshelpers.h"
#include "twrc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF kChannelColours[4] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};

// The channels drawn for the channel shown, the selected one last so that it lies on top.
constexpr int kDrawOrder[4][3] = {{0, -1, -1}, {2, 3, 1}, {1, 3, 2}, {1, 2, 3}};

constexpr UINT kPresets[] = {IDS_CURVE_0, IDS_CURVE_0 + 1, IDS_CURVE_0 + 2, IDS_CURVE_0 + 3, IDS_CURVE_0 + 4};

}  // namespace

BEGIN_MESSAGE_MAP(CDlg_Curve, CImageAdjustDlg)
ON_CBN_SELCHANGE(IDC_CURVE_CHANNEL, OnChannelChange)
ON_CBN_SELCHANGE(IDC_CURVE_PRESET, OnPresetChange)
ON_BN_CLICKED(IDC_RESET, OnReset)
ON_WM_PAINT()
END_MESSAGE_MAP()

CDlg_Curve::CDlg_Curve(IAdjustOwner& owner, CWnd* pParent) : CImageAdjustDlg(IDD_TONE_CURVE, owner, pParent) {}

void CDlg_Curve::PresetTable(int preset, int (&table)[256]) {
  for (int i = 0; i < 256; ++i) {
    const double x = i;
    double y;
    switch (preset) {
      case 1:
        y = (6.6347 * x + 0.03168) / (0.024496 * x + 1 - 0.0000089 * x * x) + 0.5;
        table[i] = static_cast<int>(std::min(y, 255.0) + 0.5);
        break;
      case 2:
        y = std::pow(x, 1.5) * std::pow(255.0, -1.5) * 255;
        table[i] = static_cast<int>(std::floor(std::min(y, 255.0) + 0.5));
        break;
      case 3:
        y = ((-0.00003977 * x + 0.0152614) * x - 0.283512) * x - 0.753321;
        table[i] = std::clamp(static_cast<int>(y), 0, 255);
        break;
      case 4: table[i] = 256 - i; break;
      default: table[i] = i; break;
    }
  }
}

BOOL CDlg_Curve::OnInitDialog() {
  CImageAdjustDlg::OnInitDialog();
  SetUpFrame(IDB_TONE_CURVE_BACK, IDS_CURVE, {IDC_CURVE_CHANNEL_LABEL, IDC_CURVE_PRESET_LABEL},
             {{IDC_CURVE_CHANNEL_LABEL, IDS_CHANNEL}, {IDC_CURVE_PRESET_LABEL, IDS_CURVE_CHOOSE}});
  FillChannelList(IDC_CURVE_CHANNEL);
  FillComboFromStringIds(::GetDlgItem(m_hWnd, IDC_CURVE_PRESET), kPresets, 5);
  m_nChannel = 0;
  SendDlgItemMessage(IDC_CURVE_CHANNEL, CB_SETCURSEL, 0);
  SendDlgItemMessage(IDC_CURVE_PRESET, CB_SETCURSEL, static_cast<WPARAM>(Record().advancedsetting.iCurve[0]));
  InvalidateAdjustArea();
  return TRUE;
}

void CDlg_Curve::OnChannelChange() {
  const int k = SelectedChannel(IDC_CURVE_CHANNEL);
  if (k < 0) return;
  m_nChannel = k;
  SendDlgItemMessage(IDC_CURVE_PRESET, CB_SETCURSEL, static_cast<WPARAM>(Record().advancedsetting.iCurve[k]));
  InvalidateAdjustArea();
}

void CDlg_Curve::OnPresetChange() {
  const int preset = ListSelection(IDC_CURVE_PRESET);
  int& stored = Record().advancedsetting.iCurve[m_nChannel];
  if (preset < 0 || preset == stored) return;
  stored = preset;
  InvalidateAdjustArea();
  MarkAndRebuild();
}

// Always marks and rebuilds, also when every preset was linear already.
void CDlg_Curve::OnReset() {
  int(&curve)[4] = Record().advancedsetting.iCurve;
  std::fill(std::begin(curve), std::end(curve), 0);
  SendDlgItemMessage(IDC_CURVE_PRESET, CB_SETCURSEL, 0);
  m_nChannel = 0;
  SendDlgItemMessage(IDC_CURVE_CHANNEL, CB_SETCURSEL, 0);
  InvalidateAdjustArea();
  MarkAndRebuild();
}

void CDlg_Curve::OnPaint() {
  CPaintDC paint(this);
  const HDC dc = paint.GetSafeHdc();
  const HDC mem = CreateCompatibleDC(dc);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, 300, 300);
  const HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  PatBlt(mem, 0, 0, 300, 300, WHITENESS);
  const HGDIOBJ oldPen = SelectObject(mem, GetStockObject(BLACK_PEN));
  const int(&curve)[4] = Record().advancedsetting.iCurve;
  for (int channel : kDrawOrder[m_nChannel]) {
    if (channel < 0) break;
    int table[256];
    PresetTable(curve[channel], table);
    POINT points[256];
    for (int x = 0; x < 256; ++x) points[x] = {x, table[x]};
    const HPEN pen = CreatePen(PS_SOLID, 1, kChannelColours[channel]);
    SelectObject(mem, pen);
    Polyline(mem, points, 256);
    SelectObject(mem, oldPen);
    DeleteObject(pen);
  }
  // Turned upside down: 0 at the bottom, 255 at the top; the 257th row keeps preset 4's 256.
  // A graph of levels, input against output, reads from the left in every language.
  const BitmapOrientationKept unmirrored(dc);
  const RECT r = ItemRect(IDC_ADJUST_AREA);
  StretchBlt(dc, r.left + 1, r.bottom - 1, r.right - r.left - 1, -(r.bottom - r.top - 4), mem, 0, 0, 256, 257, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}
