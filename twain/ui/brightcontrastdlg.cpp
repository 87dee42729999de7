// CCImageBrightContrastDlg: brightness and contrast per channel with the response curves they give.
#include "adjustdlgs.h"
#include "bitmaporientation.h"

#include "dshelpers.h"
#include "twrc.h"

#include <numeric>

namespace {

constexpr COLORREF kChannelColours[4] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};

// The tables drawn for the channel shown, the selected one last so that it lies on top.
constexpr int kDrawOrder[4][3] = {{0, -1, -1}, {2, 3, 1}, {3, 1, 2}, {2, 1, 3}};

// The library's response to brightness and contrast: an identity table through its curve. Without
// the library the identity stays.
void Response(int bright, int contrast, BYTE (&table)[256]) {
  std::iota(std::begin(table), std::end(table), 0);
  ImgEffectHelper effects;
  effects.ImgEffect_Curve_BrightAndConsent(bright, contrast, table);
}

}  // namespace

BEGIN_MESSAGE_MAP(CCImageBrightContrastDlg, CImageAdjustDlg)
ON_CBN_SELCHANGE(IDC_BC_CHANNEL, OnChannelChange)
ON_WM_HSCROLL()
ON_MESSAGE(WM_DS_EDITCOMMIT, OnEditCommit)
ON_BN_CLICKED(IDC_RESET, OnReset)
ON_WM_PAINT()
END_MESSAGE_MAP()

CCImageBrightContrastDlg::CCImageBrightContrastDlg(IAdjustOwner& owner, CWnd* pParent)
    : CImageAdjustDlg(IDD_BRIGHT_CONTRAST, owner, pParent) {}

BOOL CCImageBrightContrastDlg::OnInitDialog() {
  CImageAdjustDlg::OnInitDialog();
  SetUpFrame(IDB_BRIGHT_CONTRAST_BACK, IDS_BRIGHT_CONTRAST, {IDC_BC_CHANNEL_LABEL, IDC_BRIGHT_LABEL, IDC_CONTRAST_LABEL},
             {{IDC_BC_CHANNEL_LABEL, IDS_CHANNEL}, {IDC_BRIGHT_LABEL, IDS_BRIGHTNESS}, {IDC_CONTRAST_LABEL, IDS_CONTRAST}});
  FillChannelList(IDC_BC_CHANNEL);

  // The curve area: made square by its height, grown by 3 pixels on every side and moved one pixel
  // left and one down.
  m_rcCurve = ItemRect(IDC_ADJUST_AREA);
  m_rcCurve.right = m_rcCurve.left + (m_rcCurve.bottom - m_rcCurve.top);
  InflateRect(&m_rcCurve, 3, 3);
  OffsetRect(&m_rcCurve, -1, 1);
  if (HWND area = ::GetDlgItem(m_hWnd, IDC_ADJUST_AREA))
    ::MoveWindow(area, m_rcCurve.left, m_rcCurve.top, m_rcCurve.right - m_rcCurve.left, m_rcCurve.bottom - m_rcCurve.top,
                 TRUE);

  m_nChannel = 0;
  SendDlgItemMessage(IDC_BC_CHANNEL, CB_SETCURSEL, 0);
  m_sliderBright.SubclassDlgItem(IDC_BRIGHT_SLIDER, this);
  m_sliderContrast.SubclassDlgItem(IDC_CONTRAST_SLIDER, this);
  m_editBright.SubclassDlgItem(IDC_BRIGHT_EDIT, this);
  m_editContrast.SubclassDlgItem(IDC_CONTRAST_EDIT, this);
  m_sliderBright.SetRange(-100, 100, TRUE);
  m_sliderContrast.SetRange(-100, 100, TRUE);
  for (CNumberEdit* edit : {&m_editBright, &m_editContrast}) {
    edit->SetMode(CNumberEdit::kSigned);
    edit->SetRange(-100, 100);
    edit->SetLimitText(4);
  }
  ShowChannel(0);
  return TRUE;
}

void CCImageBrightContrastDlg::OnOK() { OutputDebugStringW(u" CCImageBrightContrastDlg::OnOK()"); }

void CCImageBrightContrastDlg::ShowChannel(int channel) {
  const AdvancedSetting& a = Record().advancedsetting;
  m_nChannel = channel;
  m_nBright = a.iBright[channel];
  m_nContrast = a.iContrast[channel];
  m_sliderBright.SetPos(m_nBright);
  m_editBright.SetValue(m_nBright);
  m_sliderContrast.SetPos(m_nContrast);
  m_editContrast.SetValue(m_nContrast);
  UpdateCurves();
}

void CCImageBrightContrastDlg::UpdateCurves() {
  const AdvancedSetting& a = Record().advancedsetting;
  if (m_nChannel == 0) {
    Response(a.iBright[0], a.iContrast[0], m_curves[0]);
  } else {
    for (int j = 1; j <= 3; ++j) Response(a.iBright[j], a.iContrast[j], m_curves[j]);
  }
  ::InvalidateRect(m_hWnd, &m_rcCurve, FALSE);
}

void CCImageBrightContrastDlg::OnChannelChange() {
  const int k = SelectedChannel(IDC_BC_CHANNEL);
  if (k < 0 || k == m_nChannel) return;
  ShowChannel(k);
}

void CCImageBrightContrastDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  const CWnd* slider = reinterpret_cast<CWnd*>(pScrollBar);
  AdvancedSetting& a = Record().advancedsetting;
  const int k = m_nChannel;
  if ((slider == &m_sliderBright && TakeSliderValue(m_sliderBright, m_editBright, m_nBright, a.iBright[k])) ||
      (slider == &m_sliderContrast && TakeSliderValue(m_sliderContrast, m_editContrast, m_nContrast, a.iContrast[k]))) {
    UpdateCurves();
    MarkAndRebuild();
  }
  CImageAdjustDlg::OnHScroll(nSBCode, nPos, pScrollBar);
}

LRESULT CCImageBrightContrastDlg::OnEditCommit(WPARAM wParam, LPARAM) {
  const HWND from = reinterpret_cast<HWND>(wParam);
  AdvancedSetting& a = Record().advancedsetting;
  const int k = m_nChannel;
  if (!(from == m_editBright.m_hWnd && TakeEditValue(m_editBright, m_sliderBright, m_nBright, a.iBright[k])) &&
      !(from == m_editContrast.m_hWnd && TakeEditValue(m_editContrast, m_sliderContrast, m_nContrast, a.iContrast[k])))
    return 0;
  UpdateCurves();
  MarkAndRebuild();
  return 0;
}

void CCImageBrightContrastDlg::OnReset() {
  AdvancedSetting& a = Record().advancedsetting;
  bool any = false;
  for (int j = 0; j < 4; ++j) any = any || a.iBright[j] != 0 || a.iContrast[j] != 0;
  if (any) {
    std::fill(std::begin(a.iBright), std::end(a.iBright), 0);
    std::fill(std::begin(a.iContrast), std::end(a.iContrast), 0);
    MarkAndRebuild();
  }
  SendDlgItemMessage(IDC_BC_CHANNEL, CB_SETCURSEL, 0);
  ShowChannel(0);
}

void CCImageBrightContrastDlg::OnPaint() {
  CPaintDC paint(this);
  const HDC dc = paint.GetSafeHdc();
  const int width = m_rcCurve.right - m_rcCurve.left, height = m_rcCurve.bottom - m_rcCurve.top;
  if (width <= 0 || height <= 0) return;
  const HDC mem = CreateCompatibleDC(dc);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  const HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  PatBlt(mem, 0, 0, width, height, WHITENESS);

  // The frame stands at fixed offsets from the curve area, whatever the layout.
  RECT frame = m_rcCurve;
  OffsetRect(&frame, -95, -59);
  InflateRect(&frame, -2, -2);
  const HPEN framePen = CreatePen(PS_SOLID, 2, RGB(149, 146, 145));
  const HBRUSH frameBrush = CreateSolidBrush(RGB(235, 233, 237));
  const HGDIOBJ oldPen = SelectObject(mem, framePen);
  const HGDIOBJ oldBrush = SelectObject(mem, frameBrush);
  Rectangle(mem, frame.left, frame.top, frame.right, frame.bottom);
  SelectObject(mem, oldBrush);
  DeleteObject(frameBrush);

  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  for (int t : kDrawOrder[m_nChannel]) {
    if (t < 0) break;
    POINT points[256];
    for (int i = 0; i < 256; ++i) points[i] = {w * i / 255, h * (255 - m_curves[t][i]) / 255};
    const HPEN pen = CreatePen(PS_SOLID, 1, kChannelColours[t]);
    SelectObject(mem, pen);
    PolyBezier(mem, points, 256);
    SelectObject(mem, framePen);
    DeleteObject(pen);
  }
  SelectObject(mem, oldPen);
  DeleteObject(framePen);

  // A graph of levels, input against output, reads from the left in every language.
  const BitmapOrientationKept unmirrored(dc);
  BitBlt(dc, m_rcCurve.left + 2, m_rcCurve.top + 2, width - 2, height - 2, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}
