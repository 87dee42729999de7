// The sample text page, laid out in device pixels from the device's printable area and
// resolution, so that the same page prints in portrait and in landscape. The same layout can be
// written as PostScript instead of drawn: the device context then only measures (fonts, extents,
// metrics) and every string, background and rule goes into the program, on the Liberation and
// WenQuanYi faces that stand in for the Windows faces.
#include "textpage.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace samples {

namespace {

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

std::string Rgb(COLORREF c) {
  return Num(GetRValue(c) / 255.0) + " " + Num(GetGValue(c) / 255.0) + " " + Num(GetBValue(c) / 255.0) +
         " setrgbcolor\n";
}

// The PostScript name of the installed face that stands in for a Windows face.
std::string PostScriptFont(const std::u16string& face, int weight, bool italic) {
  if (face == u"SimSun") return "WenQuanYiZenHei";
  std::string name = face == u"Times New Roman" ? "LiberationSerif" : face == u"Courier New" ? "LiberationMono"
                                                                                             : "LiberationSans";
  const bool bold = weight >= FW_SEMIBOLD;
  if (bold || italic) name += std::string("-") + (bold ? "Bold" : "") + (italic ? "Italic" : "");
  return name;
}

// A string as PostScript show operations: printable ASCII as strings, other characters by their
// glyph names.
std::string ShowOps(const std::u16string& s) {
  std::string out, run;
  auto flush = [&] {
    if (!run.empty()) out += "(" + run + ") show ";
    run.clear();
  };
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      if (c == u'(' || c == u')' || c == u'\\') run.push_back('\\');
      run.push_back(static_cast<char>(c));
      continue;
    }
    flush();
    char b[24];
    std::snprintf(b, sizeof b, "/uni%04X glyphshow ", static_cast<unsigned>(c));
    out += b;
  }
  flush();
  return out;
}

class Page {
 public:
  // With `ps`, the page is written there as PostScript instead of drawn on the device context.
  explicit Page(HDC dc, std::ostream* ps = nullptr)
      : dc_(dc),
        ps_(ps),
        width_(GetDeviceCaps(dc, HORZRES)),
        height_(GetDeviceCaps(dc, VERTRES)),
        dpi_(GetDeviceCaps(dc, LOGPIXELSY) > 0 ? GetDeviceCaps(dc, LOGPIXELSY) : 600),
        off_x_(GetDeviceCaps(dc, PHYSICALOFFSETX)),
        off_y_(GetDeviceCaps(dc, PHYSICALOFFSETY)),
        sheet_height_(GetDeviceCaps(dc, PHYSICALHEIGHT) > 0 ? GetDeviceCaps(dc, PHYSICALHEIGHT) : height_) {}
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
    underline_ = underline;
    strike_ = strike;
    escapement_ = escapement;
    if (ps_)
      *ps_ << "/" << PostScriptFont(face, weight, italic) << " findfont " << pt(points) << " scalefont setfont\n";
  }
  void align(UINT a) {
    align_ = a;
    SetTextAlign(dc_, a);
  }
  void colour(COLORREF c) {
    SetTextColor(dc_, c);
    if (ps_) *ps_ << Rgb(c);
  }
  // Draws a string at a reference point; the width it took.
  int text(int x, int y, const std::u16string& s) {
    if (ps_)
      show(x, y, s, align_);
    else if (!TextOutW(dc_, x, y, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size())))
      ok_ = false;
    return extent(s).cx;
  }
  // Draws a string at its top left corner on a background box of a colour.
  void text_on(int x, int y, const RECT& box, COLORREF background, const std::u16string& s) {
    if (ps_) {
      *ps_ << "gsave " << Rgb(background) << Num(box.left + off_x_) << " " << Num(sheet_y(box.bottom)) << " "
           << Num(box.right - box.left) << " " << Num(box.bottom - box.top) << " rectfill grestore\n";
      show(x, y, s, TA_LEFT | TA_TOP);
      return;
    }
    SetBkColor(dc_, background);
    const UINT old = SetTextAlign(dc_, TA_LEFT | TA_TOP);
    if (!ExtTextOutW(dc_, x, y, ETO_OPAQUE, &box, reinterpret_cast<LPCWSTR>(s.c_str()),
                     static_cast<UINT>(s.size()), nullptr))
      ok_ = false;
    SetTextAlign(dc_, old);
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
  // DrawText of a string in a rectangle; the height of the text.
  int draw(RECT r, const std::u16string& s, UINT format) {
    if (ps_) return show_formatted(r, s, format);
    const int h = DrawTextW(dc_, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()), &r, format);
    if (h <= 0) ok_ = false;
    return h;
  }
  void rule(int x0, int y0, int x1, int y1) {
    if (ps_) {
      *ps_ << "newpath " << Num(x0 + off_x_ + 0.5) << " " << Num(sheet_y(y0) - 0.5) << " moveto " << Num(x1 + off_x_ + 0.5)
           << " " << Num(sheet_y(y1) - 0.5) << " lineto stroke\n";
      return;
    }
    MoveToEx(dc_, x0, y0, nullptr);
    if (!LineTo(dc_, x1, y1)) ok_ = false;
  }
  HDC dc() const { return dc_; }

 private:
  double sheet_y(double y) const { return sheet_height_ - (y + off_y_); }

  // A string at a reference point as the text calls place it (alignment, escapement), with its
  // underline and strike-out.
  void show(int x, int y, const std::u16string& s, UINT align) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    const double w = extent(s).cx;
    const double dx = (align & TA_CENTER) == TA_CENTER ? -w / 2 : (align & TA_CENTER) == TA_RIGHT ? -w : 0;
    const double dy = (align & TA_BASELINE) == TA_BASELINE ? 0 : (align & TA_BOTTOM) ? tm.tmDescent : -tm.tmAscent;
    const double em = tm.tmHeight - tm.tmInternalLeading;
    std::ostream& o = *ps_;
    o << "gsave " << Num(x + off_x_) << " " << Num(sheet_y(y)) << " translate " << Num(escapement_ / 10.0)
      << " rotate " << Num(dx) << " " << Num(dy) << " moveto " << ShowOps(s) << "\n";
    // The lines where the Liberation faces put them: the underline about a tenth of the em below
    // the baseline, the strike-out about a quarter above it.
    if (underline_) o << Num(dx) << " " << Num(dy - em * 0.106) << " " << Num(w) << " " << Num(-em * 0.073) << " rectfill\n";
    if (strike_) o << Num(dx) << " " << Num(dy + em * 0.259) << " " << Num(w) << " " << Num(em * 0.049) << " rectfill\n";
    o << "grestore\n";
  }

  // DrawText's placement of a single line or of word-wrapped lines (greedy, as DrawText breaks
  // them between words); the height of the text.
  int show_formatted(const RECT& r, const std::u16string& s, UINT format) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    std::vector<std::u16string> lines;
    if (format & DT_SINGLELINE) {
      lines.push_back(s);
    } else {
      std::u16string line;
      size_t i = 0;
      while (i < s.size()) {
        const size_t end = std::min(s.find(u' ', i), s.size());
        const std::u16string word = s.substr(i, end - i);
        const std::u16string longer = line.empty() ? word : line + u" " + word;
        if (!line.empty() && extent(longer).cx > r.right - r.left) {
          lines.push_back(line);
          line = word;
        } else {
          line = longer;
        }
        i = end + 1;
      }
      if (!line.empty()) lines.push_back(line);
    }
    int top = r.top;
    if (format & DT_SINGLELINE) {
      if (format & DT_VCENTER) top = r.top + (r.bottom - r.top - tm.tmHeight) / 2;
      if (format & DT_BOTTOM) top = r.bottom - tm.tmHeight;
    }
    for (const std::u16string& line : lines) {
      const int w = extent(line).cx;
      const int x = (format & DT_CENTER) ? r.left + (r.right - r.left - w) / 2 : (format & DT_RIGHT) ? r.right - w : r.left;
      show(x, top, line, TA_LEFT | TA_TOP);
      top += tm.tmHeight;
    }
    return static_cast<int>(lines.size()) * tm.tmHeight;
  }

  HDC dc_;
  std::ostream* ps_;
  int width_, height_, dpi_, off_x_, off_y_, sheet_height_;
  bool ok_ = true;
  bool underline_ = false, strike_ = false;
  int escapement_ = 0;
  UINT align_ = TA_LEFT | TA_TOP;
  std::vector<HFONT> fonts_;
};

// The page's layout, drawn or written.
bool Lay(Page& p) {
  HDC dc = p.dc();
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

  // Sizes from 6 to 72 points along one baseline; a size that does not fit in the line starts
  // the next one, below the largest size.
  {
    p.align(TA_LEFT | TA_BASELINE);
    int base = y + p.pt(62);
    int x = left;
    for (int size : {6, 8, 10, 12, 18, 24, 36, 48, 72}) {
      p.font(u"Arial", size);
      std::u16string s = u"Ag";
      for (char c : std::to_string(size)) s.push_back(static_cast<char16_t>(c));
      if (x > left && x + p.extent(s).cx > right) {
        x = left;
        base += p.pt(size * 1.15);
      }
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
    p.text_on(left, y, box, RGB(255, 255, 0), hl);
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
  const int bottom = p.height() - p.margin();
  p.text(left - p.pt(8), landscape ? bottom : std::min(bottom, y + p.pt(200)), u"Turned by 90 degrees");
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
  p.text(right, std::min(bottom, y + p.pt(200)), u"Yours");
  return p.ok();
}

}  // namespace

bool DrawTextPage(HDC dc) {
  Page p(dc);
  return Lay(p);
}

std::string TextPagePostScript(HDC dc, int pages) {
  std::ostringstream o;
  const int w = GetDeviceCaps(dc, PHYSICALWIDTH), h = GetDeviceCaps(dc, PHYSICALHEIGHT);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY) > 0 ? GetDeviceCaps(dc, LOGPIXELSY) : 600;
  const double pw = w * 72.0 / dpi, ph = h * 72.0 / dpi;
  o << "%!PS-Adobe-3.0\n%%Pages: " << pages << "\n%%EndComments\n";
  o << "<< /PageSize [" << Num(pw) << " " << Num(ph) << "] >> setpagedevice\n";
  for (int n = 1; n <= pages; ++n) {
    o << "%%Page: " << n << " " << n << "\ngsave 72 " << dpi << " div dup scale 1 setlinewidth 0 0 0 setrgbcolor\n";
    Page p(dc, &o);
    if (!Lay(p)) return {};
    o << "grestore showpage\n";
  }
  o << "%%EOF\n";
  return o.str();
}

}  // namespace samples
