#include "settinginfo.h"

#include "dshelpers.h"
#include "language.h"
#include "modelini.h"
#include "sizeinfo.h"
#include "twrc.h"

#include <cstdio>

namespace {

// The text of an entry of a list of string ids; empty outside the list.
template <size_t N>
std::u16string ListText(const UINT (&ids)[N], int index) {
  return index >= 0 && static_cast<size_t>(index) < N ? LoadStringById(ids[index]) : std::u16string();
}

constexpr UINT kDescreenNames[] = {IDS_DESCREEN_OFF, IDS_DESCREEN_ON};
constexpr UINT kFadeNames[] = {IDS_FADE_0, IDS_FADE_0 + 1, IDS_FADE_0 + 2, IDS_FADE_0 + 3};
constexpr UINT kRotateNames[] = {IDS_ROTATE_0, IDS_ROTATE_0 + 1, IDS_ROTATE_0 + 2, IDS_ROTATE_0 + 3};
constexpr UINT kCurveNames[] = {IDS_CURVE_0, IDS_CURVE_0 + 1, IDS_CURVE_0 + 2, IDS_CURVE_0 + 3, IDS_CURVE_0 + 4};

std::u16string WithDecimalSeparator(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'.') c = g_chDecimalSeparator;
  return text;
}

std::u16string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return WidenAscii(buf);
}

std::u16string Format(const char* format, int value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return WidenAscii(buf);
}

// "RGB:%d  R:%d  G:%d   B:%d" of the four channels.
std::u16string ChannelValues(const int (&values)[4]) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "RGB:%d  R:%d  G:%d   B:%d", values[0], values[1], values[2], values[3]);
  return WidenAscii(buf);
}

void SetText(HWND dialog, int id, const std::u16string& text) { ::SetDlgItemTextW(dialog, id, text.c_str()); }

RECT ChildRect(HWND dialog, int id) {
  RECT r{};
  HWND control = ::GetDlgItem(dialog, id);
  if (!control) return r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The details dialog's rows, top to bottom as the template stands.
struct DetailRow {
  int caption;
  UINT text;
  int value;
};
enum Row { kSource, kColor, kResolution, kArea, kDescreenRow, kFadeRow, kRotateRow, kBright, kContrast, kGamma,
           kThreshold, kCurveRow, kRowCount };
constexpr DetailRow kRows[kRowCount] = {
    {IDC_DETAIL_SOURCE_CAPTION, IDS_SOURCE, IDC_DETAIL_SOURCE},
    {IDC_DETAIL_COLOR_CAPTION, IDS_COLOR_MODE, IDC_DETAIL_COLOR},
    {IDC_DETAIL_RESOLUTION_CAPTION, IDS_RESOLUTION, IDC_DETAIL_RESOLUTION},
    {IDC_DETAIL_AREA_CAPTION, IDS_SCAN_AREA, IDC_DETAIL_AREA},
    {IDC_DETAIL_DESCREEN_CAPTION, IDS_DESCREEN, IDC_DETAIL_DESCREEN},
    {IDC_DETAIL_FADE_CAPTION, IDS_FADE, IDC_DETAIL_FADE},
    {IDC_DETAIL_ROTATE_CAPTION, IDS_ROTATE, IDC_DETAIL_ROTATE},
    {IDC_DETAIL_BRIGHT_CAPTION, IDS_BRIGHTNESS, IDC_DETAIL_BRIGHT},
    {IDC_DETAIL_CONTRAST_CAPTION, IDS_CONTRAST, IDC_DETAIL_CONTRAST},
    {IDC_DETAIL_GAMMA_CAPTION, IDS_GAMMA, IDC_DETAIL_GAMMA},
    {IDC_DETAIL_THRESHOLD_CAPTION, IDS_THRESHOLD, IDC_DETAIL_THRESHOLD},
    {IDC_DETAIL_CURVE_CAPTION, IDS_CURVE, IDC_DETAIL_CURVE},
};

// Which rows each colour mode hides, and which rows close up into whose places.
struct RowMove {
  Row row, into;
};
struct ModeLayout {
  Row hidden[5];
  int hiddenCount;
  RowMove moves[5];
  int moveCount;
};
constexpr ModeLayout kBlackWhiteLayout = {{kDescreenRow, kFadeRow, kBright, kContrast, kCurveRow},
                                          5,
                                          {{kRotateRow, kDescreenRow}, {kGamma, kFadeRow}, {kThreshold, kRotateRow}},
                                          3};
constexpr ModeLayout kGrayLayout = {
    {kFadeRow, kThreshold},
    2,
    {{kRotateRow, kFadeRow}, {kBright, kRotateRow}, {kContrast, kBright}, {kGamma, kContrast}, {kCurveRow, kGamma}},
    5};
constexpr ModeLayout kColorLayout = {{kThreshold}, 1, {{kCurveRow, kThreshold}}, 1};

}  // namespace

UINT ResolutionStringIdOfDpi(int dpi) {
  const struct {
    int dpi;
    UINT text;
  } names[] = {{75, IDS_DPI_75},   {100, IDS_DPI_100}, {150, IDS_DPI_150}, {200, IDS_DPI_200},
               {300, IDS_DPI_300}, {400, IDS_DPI_400}, {600, IDS_DPI_600}, {1200, IDS_DPI_1200}};
  for (const auto& n : names)
    if (n.dpi == dpi) return n.text;
  return 0;
}

std::u16string GetResolutionText(int dpi) {
  const UINT id = ResolutionStringIdOfDpi(dpi);
  return LoadStringById(id ? id : IDS_DPI_75);
}

std::u16string SourceText(int source) {
  // Platform N with a feeder lists the automatic source first; the other models have no
  // automatic source, and their last entry is the further feeder code.
  if (g_bIsPlatformN && g_bHasADF) {
    constexpr UINT withAuto[] = {IDS_SOURCE_FLATBED, IDS_SOURCE_FEEDER, IDS_SOURCE_FEEDER_DUPLEX, 0, IDS_SOURCE_AUTO};
    return source == 3 ? std::u16string() : ListText(withAuto, source);
  }
  constexpr UINT normal[] = {IDS_SOURCE_FLATBED, IDS_SOURCE_FEEDER, IDS_SOURCE_FEEDER_DUPLEX, IDS_SOURCE_AUTO};
  return ListText(normal, source);
}

std::u16string ColorModeText(int colorMode) {
  constexpr UINT names[] = {IDS_BLACK_WHITE, IDS_GRAY, IDS_COLOR};
  return ListText(names, colorMode);
}

std::u16string GammaText(int gamma) { return WithDecimalSeparator(Format("%.1f", gamma / 10.0 + 0.005)); }

// ---- the image-information panel --------------------------------------------------------------

namespace {

// The value placeholders in drawing order, matching CDlg_ImgINFO::Texts.
constexpr int kInfoValues[] = {IDC_INFO_SOURCE, IDC_INFO_COLOR, IDC_INFO_RESOLUTION, IDC_INFO_AREA,
                               IDC_INFO_DATA_SIZE, IDC_INFO_IMAGE_SIZE};

}  // namespace

BEGIN_MESSAGE_MAP(CDlg_ImgINFO, CScanDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

CDlg_ImgINFO::CDlg_ImgINFO(IScanInfoSource* source) : CScanDialog(IDD_IMG_INFO, nullptr), m_pSource(source) {}

BOOL CDlg_ImgINFO::CreateOver(CWnd* parent, HWND placeholder) {
  const HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceLibrary());
  const BOOL made = Create(IDD_IMG_INFO, parent);
  AfxSetResourceHandle(previous);
  if (!made) return FALSE;
  if (placeholder && parent) {
    RECT r;
    ::GetWindowRect(placeholder, &r);
    ::MapWindowPoints(nullptr, parent->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CDlg_ImgINFO::OnInitDialog() {
  CScanDialog::OnInitDialog();
  LoadBackground(IDB_IMG_INFO_BACK);
  const struct {
    int id;
    UINT text;
  } captions[] = {{IDC_INFO_SOURCE_CAPTION, IDS_SOURCE},         {IDC_INFO_RESOLUTION_CAPTION, IDS_RESOLUTION},
                  {IDC_INFO_COLOR_CAPTION, IDS_COLOR_MODE},      {IDC_INFO_AREA_CAPTION, IDS_SCAN_AREA},
                  {IDC_INFO_IMAGE_SIZE_CAPTION, IDS_IMAGE_SIZE}, {IDC_INFO_DATA_SIZE_CAPTION, IDS_DATA_SIZE}};
  for (size_t i = 0; i < std::size(captions); ++i) {
    m_captions[i].SubclassDlgItem(static_cast<UINT>(captions[i].id), this);
    SetText(m_hWnd, captions[i].id, LoadStringById(captions[i].text) + u":");
  }
  // The values are painted over their places; the controls only mark them.
  for (int id : kInfoValues) SetText(m_hWnd, id, u"");
  return TRUE;
}

void CDlg_ImgINFO::RefreshInfo() {
  if (!m_hWnd) return;
  RECT frame = ChildRect(m_hWnd, IDC_INFO_FRAME);
  InvalidateRect(&frame, TRUE);
  if (HWND box = ::GetDlgItem(m_hWnd, IDC_INFO_FRAME)) ::InvalidateRect(box, nullptr, TRUE);
}

CDlg_ImgINFO::Texts CDlg_ImgINFO::GetTexts() {
  Texts t;
  if (!m_pSource) return t;
  const NewUIParameter& param = m_pSource->UIParameter();
  const int source = param.basicsetting.iSource;
  t.source = SourceText(source);
  t.colorMode = ColorModeText(param.basicsetting.iColorMode);
  const int dpi = m_pSource->GetResolution();
  t.resolution = LeftToRightRun(GetResolutionText(dpi));
  // The automatic source's sizes are named as the flatbed's.
  t.scanArea = getPaperSizeString(source == kPaperSourceAuto ? kPaperSourceFlatbed : source, param.basicsetting.iScanSize);

  PaperRectInch range{};
  m_pSource->GetScanRangeFromPreview(&range);
  const double width = range.right - range.left, height = range.bottom - range.top;
  std::u16string w, h;
  switch (param.iUnit) {
    case 0:
      w = Format("%.2f", width) + u" inch";
      h = Format("%.2f", height) + u" inch";
      break;
    case 1:
      w = Format("%.2f", width * 25.4) + u" mm";
      h = Format("%.2f", height * 25.4) + u" mm";
      break;
    default: {
      const int pw = PixelsOfInches(width, dpi), ph = PixelsOfInches(height, dpi);
      if (IsInterfaceLanguage(u"Russian")) {
        w = Format("%d", pw);
        h = Format("%d", ph) + u" " + LoadStringById(IDS_PIXEL_UNIT);
      } else {
        w = Format("%d", pw) + u" px";
        h = Format("%d", ph) + u" px";
      }
      break;
    }
  }
  t.imageSize = LeftToRightRun(WithDecimalSeparator(w + u" × " + h));

  std::u16string size =
      CSizeInfoStatic::ByteSizeText(CSizeInfoStatic::DataBytes(width, height, dpi, param.basicsetting.iColorMode));
  const char16_t byte = IsInterfaceLanguage(u"French") ? u'o' : IsInterfaceLanguage(u"Russian") ? u'Б' : u'B';
  for (char16_t& c : size)
    if (c == u'B') c = byte;
  t.dataSize = LeftToRightRun(WithDecimalSeparator(size));
  return t;
}

void CDlg_ImgINFO::OnPaint() {
  CPaintDC paint(this);
  HDC dc = paint.GetSafeHdc();
  const Texts t = GetTexts();
  HFONT font = m_pSource ? m_pSource->GetInfoFont() : nullptr;
  if (!font) font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  auto draw = [this, dc](int id, const std::u16string& text, int dx) {
    const RECT r = ChildRect(m_hWnd, id);
    ::TextOutW(dc, r.left + dx, r.top, text.c_str(), static_cast<int>(text.size()));
  };
  const std::u16string* inOrder[] = {&t.source, &t.colorMode, &t.resolution, &t.scanArea, &t.dataSize};
  for (size_t i = 0; i < std::size(inOrder); ++i) draw(kInfoValues[i], *inOrder[i], 0);
  // A right-to-left interface reads each line from the right; the size keeps its order by its marks.
  if (g_bHebrew) ::SetTextAlign(dc, ::GetTextAlign(dc) | TA_RTLREADING);
  draw(IDC_INFO_IMAGE_SIZE, t.imageSize, 0);
  if (old) ::SelectObject(dc, old);
}

BOOL CDlg_ImgINFO::PreTranslateMessage(MSG* pMsg) {
  if (const UINT command = AltCommand(pMsg); command && m_pSource) {
    m_pSource->RunCommand(command);
    return TRUE;
  }
  if (IsEnterOrEscape(pMsg)) return TRUE;
  return CScanDialog::PreTranslateMessage(pMsg);
}

// ---- the details dialog -----------------------------------------------------------------------

CDlg_SettingInfo::CDlg_SettingInfo(IScanInfoSource* source, CWnd* pParent)
    : CScanDialog(IDD_SETTING_INFO, pParent), m_pSource(source) {}

BOOL CDlg_SettingInfo::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SkinTextButton(m_btnClose, this, IDOK);
  LoadBackground(IDB_SETTING_INFO_BACK);
  SetWindowText(LoadStringById(IDS_DETAILS).c_str());
  SetText(m_hWnd, IDOK, LoadStringById(IDS_CLOSE));
  for (int i = 0; i < kRowCount; ++i) {
    m_captions[i].SubclassDlgItem(static_cast<UINT>(kRows[i].caption), this);
    m_values[i].SubclassDlgItem(static_cast<UINT>(kRows[i].value), this);
    SetText(m_hWnd, kRows[i].caption, LoadStringById(kRows[i].text));
  }
  FillValues();
  return TRUE;
}

void CDlg_SettingInfo::FillValues() {
  if (!m_pSource) return;
  const NewUIParameter& param = m_pSource->UIParameter();
  const BasicSetting& basic = param.basicsetting;
  const AdvancedSetting& adv = param.advancedsetting;
  SetText(m_hWnd, IDC_DETAIL_SOURCE, SourceText(basic.iSource));
  SetText(m_hWnd, IDC_DETAIL_COLOR, ColorModeText(basic.iColorMode));
  SetText(m_hWnd, IDC_DETAIL_RESOLUTION, GetResolutionText(m_pSource->GetResolution()));
  SetText(m_hWnd, IDC_DETAIL_AREA, getPaperSizeString(basic.iSource, basic.iScanSize));
  SetText(m_hWnd, IDC_DETAIL_ROTATE, ListText(kRotateNames, adv.iRotate));
  SetText(m_hWnd, IDC_DETAIL_GAMMA, GammaText(adv.iGamma));
  switch (basic.iColorMode) {
    case 0: SetText(m_hWnd, IDC_DETAIL_THRESHOLD, Format("%d", adv.iThreshold)); break;
    case 1:
      SetText(m_hWnd, IDC_DETAIL_DESCREEN, ListText(kDescreenNames, adv.iDescreen));
      SetText(m_hWnd, IDC_DETAIL_BRIGHT, Format("RGB:%d ", adv.iBright[0]));
      SetText(m_hWnd, IDC_DETAIL_CONTRAST, Format("RGB:%d ", adv.iContrast[0]));
      SetText(m_hWnd, IDC_DETAIL_CURVE, u"RGB:" + ListText(kCurveNames, adv.iCurve[0]) + u" ");
      break;
    default:
      SetText(m_hWnd, IDC_DETAIL_DESCREEN, ListText(kDescreenNames, adv.iDescreen));
      SetText(m_hWnd, IDC_DETAIL_FADE, ListText(kFadeNames, adv.iFadeCorrect));
      SetText(m_hWnd, IDC_DETAIL_BRIGHT, ChannelValues(adv.iBright));
      SetText(m_hWnd, IDC_DETAIL_CONTRAST, ChannelValues(adv.iContrast));
      SetText(m_hWnd, IDC_DETAIL_CURVE, u"RGB:" + ListText(kCurveNames, adv.iCurve[0]) + u" \nR:" +
                                            ListText(kCurveNames, adv.iCurve[1]) + u" \nG:" +
                                            ListText(kCurveNames, adv.iCurve[2]) + u" \nB:" + ListText(kCurveNames, adv.iCurve[3]));
      break;
  }
  ArrangeRows(basic.iColorMode);
}

void CDlg_SettingInfo::ArrangeRows(int colorMode) {
  const ModeLayout& layout = colorMode == 0 ? kBlackWhiteLayout : colorMode == 1 ? kGrayLayout : kColorLayout;
  // Every row closes up into the place the row above it has in the template, whatever has
  // moved before it: taking a place as it stands after the earlier moves would stack the rows
  // that follow a moved one on top of it.
  RECT captions[kRowCount], values[kRowCount];
  for (int i = 0; i < kRowCount; ++i) {
    captions[i] = ChildRect(m_hWnd, kRows[i].caption);
    values[i] = ChildRect(m_hWnd, kRows[i].value);
  }
  for (int i = 0; i < layout.hiddenCount; ++i) {
    ::ShowWindow(::GetDlgItem(m_hWnd, kRows[layout.hidden[i]].caption), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, kRows[layout.hidden[i]].value), SW_HIDE);
  }
  auto place = [this](int id, const RECT& to) {
    ::SetWindowPos(::GetDlgItem(m_hWnd, id), nullptr, to.left, to.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (int i = 0; i < layout.moveCount; ++i) {
    const RowMove& move = layout.moves[i];
    place(kRows[move.row].caption, captions[move.into]);
    place(kRows[move.row].value, values[move.into]);
  }
}

BOOL CDlg_SettingInfo::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_RBUTTONUP || IsEnterOrEscape(pMsg)) return TRUE;
  return CScanDialog::PreTranslateMessage(pMsg);
}
