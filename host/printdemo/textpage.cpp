// The sample text page, laid out in device pixels from the device's printable area and
// resolution, so that the same page prints in portrait and in landscape.
#include "textpage.h"

#include <algorithm>
#include <string>
#include <vector>

namespace samples {

namespace {

class Page {
 public:
  explicit Page(HDC dc)
      : dc_(dc),
        width_(GetDeviceCaps(dc, HORZRES)),
        height_(GetDeviceCaps(dc, VERTRES)),
        dpi_(GetDeviceCaps(dc, LOGPIXELSY) > 0 ? GetDeviceCaps(dc, LOGPIXELSY) : 600) {}
  ~Page() {
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    for (HFONT f : fonts_) DeleteObject(f);
  }

  int width() const { return width_; }
  int height() const { return height_; }
  int margin() const { return dpi_ / 2; }
  int pt(double points) const { return static_cast<int>(points * dpi_ / 72.0 + 0.5); }
  bool ok() const { return ok_; }

  // Selects a font: face, size in points, weight, italic, underline, strike-out, escapement.
  void font(const char16_t* face, double points, int weight = FW_NORMAL, bool italic = false, bool underline = false,
            bool strike = false, int escapement = 0, BYTE charset = DEFAULT_CHARSET) {
    HFONT f = CreateFontW(-pt(points), 0, escapement, escapement, weight, italic, underline, strike, charset,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, face);
    if (!f) {
      ok_ = false;
      return;
    }
    fonts_.push_back(f);
    SelectObject(dc_, f);
  }
  void align(UINT a) { SetTextAlign(dc_, a); }
  void colour(COLORREF c) { SetTextColor(dc_, c); }
  // Draws a string at a reference point; the width it took.
  int text(int x, int y, const std::u16string& s) {
    if (!TextOutW(dc_, x, y, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()))) ok_ = false;
    return extent(s).cx;
  }
  SIZE extent(const std::u16string& s) {
    SIZE size{};
    GetTextExtentPoint32W(dc_, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()), &size);
    return size;
  }
  int line_height() {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    return tm.tmHeight + tm.tmExternalLeading;
  }
  int draw(RECT r, const std::u16string& s, UINT format) {
    const int h = DrawTextW(dc_, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()), &r, format);
    if (h <= 0) ok_ = false;
    return h;
  }
  void rule(int x0, int y0, int x1, int y1) {
    MoveToEx(dc_, x0, y0, nullptr);
    if (!LineTo(dc_, x1, y1)) ok_ = false;
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  int width_, height_, dpi_;
  bool ok_ = true;
  std::vector<HFONT> fonts_;
};

}  // namespace

bool DrawTextPage(HDC dc) {
  Page p(dc);
  const int left = p.margin(), right = p.width() - p.margin();
  const bool landscape = p.width() > p.height();
  SetBkMode(dc, TRANSPARENT);
  SetMapMode(dc, MM_TEXT);
  int y = p.margin();

  // The sender's address, right-aligned, and the title centred.
  p.font(u"Times New Roman", 11);
  p.align(TA_RIGHT | TA_TOP);
  for (const char16_t* line : {u"Tavrel Printing Works", u"12 Foundry Lane", u"Riverside 4410", u"14 December"}) {
    p.text(right, y, line);
    y += p.line_height();
  }
  p.font(u"Arial", 24, FW_BOLD);
  p.align(TA_CENTER | TA_TOP);
  p.text(p.width() / 2, y, u"A Page of Text");
  y += p.line_height();

  // The letter's body, word-wrapped.
  p.font(u"Times New Roman", 12);
  p.align(TA_LEFT | TA_TOP);
  p.text(left, y, u"Dear Reader,");
  y += p.line_height() * 3 / 2;
  y += p.draw(RECT{left, y, right, p.height()},
              u"This page shows the text a printer must get right: faces, sizes and styles, colour, a highlighted "
              u"background, a small table, lines set to the right and to the centre, turned text and a line of "
              u"Chinese. Every glyph should stand on exactly the dots its rasteriser gives it.",
              DT_WORDBREAK | DT_LEFT | DT_NOPREFIX);
  y += p.pt(8);

  // Three faces.
  for (const char16_t* face : {u"Arial", u"Times New Roman", u"Courier New"}) {
    p.font(face, 14);
    p.text(left, y, std::u16string(face) + u": The quick brown fox jumps over the lazy dog");
    y += p.line_height();
  }
  y += p.pt(4);

  // Sizes from 6 to 72 points along one baseline.
  {
    p.align(TA_LEFT | TA_BASELINE);
    const int base = y + p.pt(62);
    int x = left;
    for (int size : {6, 8, 10, 12, 18, 24, 36, 48, 72}) {
      p.font(u"Arial", size);
      std::u16string s = u"Ag";
      for (char c : std::to_string(size)) s.push_back(static_cast<char16_t>(c));
      if (x + p.extent(s).cx > right) break;
      x += p.text(x, base, s) + p.pt(6);
    }
    y = base + p.pt(20);
    p.align(TA_LEFT | TA_TOP);
  }

  // Styles.
  {
    int x = left;
    p.font(u"Arial", 14, FW_BOLD);
    x += p.text(x, y, u"Bold  ");
    p.font(u"Arial", 14, FW_NORMAL, true);
    x += p.text(x, y, u"Italic  ");
    p.font(u"Arial", 14, FW_BOLD, true);
    x += p.text(x, y, u"Bold italic  ");
    p.font(u"Arial", 14, FW_NORMAL, false, true);
    x += p.text(x, y, u"Underlined");
    p.font(u"Arial", 14);
    x += p.text(x, y, u"  ");
    p.font(u"Arial", 14, FW_NORMAL, false, false, true);
    p.text(x, y, u"Struck out");
    y += p.line_height();
  }

  // Colours, then a highlighted background.
  {
    p.font(u"Arial", 14, FW_BOLD);
    int x = left;
    const struct {
      const char16_t* name;
      COLORREF c;
    } colours[] = {{u"Red  ", RGB(255, 0, 0)},     {u"Green  ", RGB(0, 160, 0)},  {u"Blue  ", RGB(0, 0, 255)},
                   {u"Cyan  ", RGB(0, 255, 255)}, {u"Magenta  ", RGB(255, 0, 255)}, {u"Orange", RGB(255, 128, 0)}};
    for (const auto& c : colours) {
      p.colour(c.c);
      x += p.text(x, y, c.name);
    }
    p.colour(RGB(0, 0, 0));
    y += p.line_height();
    p.font(u"Times New Roman", 14);
    const std::u16string hl = u"Text on a highlighted background";
    const SIZE e = p.extent(hl);
    const RECT box{left - p.pt(2), y, left + e.cx + p.pt(2), y + e.cy};
    SetBkColor(dc, RGB(255, 255, 0));
    ExtTextOutW(dc, left, y, ETO_OPAQUE, &box, reinterpret_cast<LPCWSTR>(hl.c_str()), static_cast<UINT>(hl.size()),
                nullptr);
    y += p.line_height() + p.pt(8);
  }

  // A small ruled table: items left, amounts right-aligned, the header centred.
  {
    p.font(u"Arial", 10);
    const int row = p.line_height() + p.pt(4);
    const int cols[] = {left, left + p.pt(150), left + p.pt(230), left + p.pt(310)};
    const char16_t* cells[4][3] = {{u"Item", u"Quantity", u"Price"},
                                   {u"Toner, cyan", u"2", u"88.00"},
                                   {u"Paper, A4", u"10", u"42.50"},
                                   {u"Drum unit", u"1", u"129.90"}};
    for (int r = 0; r < 4; ++r) {
      if (r == 0) p.font(u"Arial", 10, FW_BOLD);
      if (r == 1) p.font(u"Arial", 10);
      for (int c = 0; c < 3; ++c) {
        const UINT format = DT_SINGLELINE | DT_VCENTER | (r == 0 ? DT_CENTER : c == 0 ? DT_LEFT : DT_RIGHT);
        p.draw(RECT{cols[c] + p.pt(4), y + r * row, cols[c + 1] - p.pt(4), y + (r + 1) * row}, cells[r][c], format);
      }
    }
    for (int r = 0; r <= 4; ++r) p.rule(cols[0], y + r * row, cols[3], y + r * row);
    for (int c : cols) p.rule(c, y, c, y + 4 * row);
    y += 4 * row + p.pt(10);
  }

  // A right-aligned and a centred line.
  p.font(u"Times New Roman", 12, FW_NORMAL, true);
  p.align(TA_RIGHT | TA_TOP);
  p.text(right, y, u"This line is set to the right margin.");
  y += p.line_height();
  p.align(TA_CENTER | TA_TOP);
  p.text(p.width() / 2, y, u"This line is centred on the page.");
  y += p.line_height() + p.pt(6);
  p.align(TA_LEFT | TA_TOP);

  // A line of Chinese.
  p.font(u"SimSun", 16, FW_NORMAL, false, false, false, 0, GB2312_CHARSET);
  p.text(left, y, u"\u4E2D\u6587\u6253\u5370\u6D4B\u8BD5\uFF1A\u4F60\u597D\uFF0C\u4E16\u754C\u3002");
  y += p.line_height() + p.pt(6);

  // Turned text: up the left margin at 90 degrees, and at 30 degrees below.
  p.align(TA_LEFT | TA_BASELINE);
  p.font(u"Arial", 14, FW_BOLD, false, false, false, 900);
  p.colour(RGB(0, 0, 255));
  p.text(left - p.pt(8), landscape ? p.height() - p.margin() : y + p.pt(200), u"Turned by 90 degrees");
  p.font(u"Times New Roman", 18, FW_NORMAL, true, false, false, 300);
  p.colour(RGB(160, 0, 160));
  if (landscape)
    p.text(p.width() / 2, p.height() - p.margin(), u"Turned by 30 degrees");
  else
    p.text(left + p.pt(80), y + p.pt(120), u"Turned by 30 degrees");
  p.colour(RGB(0, 0, 0));

  // The signature, in the largest size.
  p.font(u"Times New Roman", 72, FW_NORMAL, true);
  p.align(TA_RIGHT | TA_BASELINE);
  p.text(right, std::min(p.height() - p.margin(), y + p.pt(200)), u"Yours");
  return p.ok();
}

}  // namespace samples
