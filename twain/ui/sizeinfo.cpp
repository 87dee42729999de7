#include "sizeinfo.h"

#include "bitmaporientation.h"
#include "dshelpers.h"
#include "language.h"
#include "papersize.h"
#include "twrc.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr COLORREF kBorder = RGB(0x94, 0x94, 0x94);
constexpr COLORREF kFill = RGB(0xF2, 0xF2, 0xF2);

}  // namespace

OffscreenBuffer::OffscreenBuffer() {
  m_hScreenDC = ::CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  m_hMemDC = m_hScreenDC ? ::CreateCompatibleDC(m_hScreenDC) : nullptr;
  if (m_hMemDC) m_nSaved = ::SaveDC(m_hMemDC);
}

OffscreenBuffer::~OffscreenBuffer() {
  Release();
  if (m_hMemDC) ::DeleteDC(m_hMemDC);
  if (m_hScreenDC) ::DeleteDC(m_hScreenDC);
}

void OffscreenBuffer::Release() {
  if (!m_hBitmap) return;
  ::RestoreDC(m_hMemDC, m_nSaved);
  ::DeleteObject(m_hBitmap);
  m_hBitmap = nullptr;
}

int OffscreenBuffer::Resize(int width, int height) {
  if (width <= 0 || height <= 0 || !m_hMemDC) return 0;
  HBITMAP bitmap = ::CreateCompatibleBitmap(m_hScreenDC, width, height);
  if (!bitmap) return 0;
  Release();
  m_nSaved = ::SaveDC(m_hMemDC);
  m_hBitmap = bitmap;
  ::SelectObject(m_hMemDC, m_hBitmap);
  m_nWidth = width;
  m_nHeight = height;
  return 1;
}

BEGIN_MESSAGE_MAP(CSizeInfoStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

std::u16string CSizeInfoStatic::FormatLength(double inches, int unitCode, int dpi) {
  char buf[64];
  switch (unitCode) {
    case 1: std::snprintf(buf, sizeof buf, "%.2f cm", inches * 2.54); break;
    case 2: std::snprintf(buf, sizeof buf, "%.1f mm", inches * 25.4); break;
    case 3: std::snprintf(buf, sizeof buf, "%d px", PixelsOfInches(inches, dpi)); break;
    default: std::snprintf(buf, sizeof buf, "%.2f in", inches); break;
  }
  return u":" + LeftToRightRun(WidenAscii(buf));
}

double CSizeInfoStatic::DataBytes(double width, double height, int dpi, int colorMode) {
  // The pixels the scan makes of the area.
  const double w = PixelsOfInches(width, dpi), h = PixelsOfInches(height, dpi);
  if (colorMode == 2) return w * 3 * h;
  if (colorMode == 1) return w * h;
  return h * std::trunc((w + 7) / 8);
}

std::u16string CSizeInfoStatic::ByteSizeText(double bytes) {
  char buf[64];
  if (bytes > 1073741824.0)
    std::snprintf(buf, sizeof buf, "%.2f GB", bytes / 1073741824.0);
  else if (bytes > 1048576.0)
    std::snprintf(buf, sizeof buf, "%.2f MB", bytes / 1048576.0);
  else if (bytes > 1024.0)
    std::snprintf(buf, sizeof buf, "%.2f KB", bytes / 1024.0);
  else
    std::snprintf(buf, sizeof buf, "%d B", static_cast<int>(bytes));
  return WidenAscii(buf);
}

std::u16string CSizeInfoStatic::FormatDataSize(double bytes, bool french) {
  std::u16string s = ByteSizeText(bytes);
  if (french)
    for (char16_t& c : s)
      if (c == u'B') c = u'o';
  return u": " + LeftToRightRun(s);
}

void CSizeInfoStatic::SetSizeInfo(float width, float height, int unit, int, int dpi, int colorMode) {
  const int code = unit == 0 ? 0 : unit + 1;
  m_strWidth = FormatLength(width, code, dpi);
  m_strHeight = FormatLength(height, code, dpi);
  m_strSize = FormatDataSize(DataBytes(width, height, dpi, colorMode), IsInterfaceLanguage(u"French"));
  if (m_hWnd) Invalidate(FALSE);
}

void CSizeInfoStatic::OnPaint() {
  PAINTSTRUCT ps;
  HDC screen = ::BeginPaint(m_hWnd, &ps);
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  const int w = r.right, h = r.bottom;
  if (!m_bSized) m_bSized = m_buffer.Resize(w, h) != 0;
  HDC dc = m_buffer.GetDC();
  if (!dc || !m_bSized) {
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  const int saved = ::SaveDC(dc);
  if (IsInterfaceLanguage(u"Arabic") || IsInterfaceLanguage(u"Hebrew")) ::SetLayout(dc, LAYOUT_RTL);
  HPEN pen = ::CreatePen(PS_SOLID, 1, kBorder);
  HBRUSH fill = ::CreateSolidBrush(kFill);
  ::SelectObject(dc, pen);
  ::SelectObject(dc, fill);
  ::Rectangle(dc, 0, 0, w, h);
  const int split = (w / 3) * 2 - 22;
  ::MoveToEx(dc, split, 0, nullptr);
  ::LineTo(dc, split, h);
  ::SetBkColor(dc, kFill);
  HFONT font = ::CreateFontW(14, 0, 0, 0, FW_THIN, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, u"Arial");
  ::SelectObject(dc, font);
  const int t = (w - 20) / 3;
  const int y = (h - 14) / 2 + 1;
  const bool narrow = IsInterfaceLanguage(u"Ukrainian") || IsInterfaceLanguage(u"Kazakh");
  const struct {
    UINT id;
    const std::u16string& value;
    int x;
  } items[] = {{IDS_SIZE_WIDTH, m_strWidth, 4}, {IDS_SIZE_HEIGHT, m_strHeight, narrow ? t - 16 : t - 2},
               {IDS_SIZE_DATA, m_strSize, 2 * t - 2}};
  for (const auto& item : items) {
    const std::u16string text = LoadStringById(item.id) + item.value;
    ::TextOutW(dc, item.x, y, text.c_str(), static_cast<int>(text.size()));
  }
  ::RestoreDC(dc, saved);
  ::DeleteObject(font);
  ::DeleteObject(fill);
  ::DeleteObject(pen);
  {
    // The buffer holds the panel as a mirrored window shows it, its texts readable: copied as it is.
    const BitmapOrientationKept kept(screen);
    ::BitBlt(screen, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  }
  ::EndPaint(m_hWnd, &ps);
}
