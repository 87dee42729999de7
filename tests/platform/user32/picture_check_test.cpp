// The comparison of stored pictures sees what a person notices on a window: an 18 x 18 icon gone,
// a text run drawn backwards, a button cut by two pixels. A tolerance of 48 per colour over one
// pixel in two hundred let each of them pass on a page this size.
#include <windows.h>

#include <bitmappng.h>
#include <gtest/gtest.h>
#include <stored_picture_check.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

using bitmappng::Pixels;

uint32_t px(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// The former rule: pixels differing by more than 48 in a colour, at most one in two hundred.
bool LooseRulePasses(const Pixels& a, const Pixels& b) {
  size_t differ = 0;
  for (size_t i = 0; i < a.px.size(); ++i)
    for (int s = 0; s < 24; s += 8)
      if (std::abs(static_cast<int>((a.px[i] >> s) & 0xFF) - static_cast<int>((b.px[i] >> s) & 0xFF)) > 48) {
        ++differ;
        break;
      }
  return differ <= a.px.size() / 200;
}

void Fill(Pixels& p, const RECT& r, uint32_t colour) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) p.px[static_cast<size_t>(y) * p.width + x] = colour;
}

TEST(StoredPictureCheck, SeesALostIconABackwardsTextAndACutButton) {
  // A page of a window: the face colour, a label, an 18 x 18 icon and a push button.
  bitmappng::Canvas canvas(480, 360);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  canvas.Fill(px(face));
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"MS Shell Dlg");
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  SetBkMode(canvas.dc(), TRANSPARENT);
  const RECT label{40, 40, 300, 56};
  RECT text = label;
  DrawTextW(canvas.dc(), u"Two-sided printing", -1, &text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  const RECT icon{40, 80, 58, 98};
  ASSERT_TRUE(DrawIconEx(canvas.dc(), icon.left, icon.top, LoadIconW(nullptr, IDI_INFORMATION), 18, 18, 0, nullptr,
                         DI_NORMAL));
  RECT button{300, 300, 375, 323};
  DrawEdge(canvas.dc(), &button, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  RECT caption = button;
  DrawTextW(canvas.dc(), u"OK", -1, &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(canvas.dc(), old);
  DeleteObject(font);
  const Pixels page = bitmappng::ReadBitmap(canvas.bitmap());
  ASSERT_EQ(page.width, 480);

  struct Case {
    const char* what;
    std::function<void(Pixels&)> change;
  } cases[] = {
      {"the icon gone", [&](Pixels& p) { Fill(p, icon, px(face)); }},
      {"the label drawn backwards",
       [&](Pixels& p) {
         for (int y = label.top; y < label.bottom; ++y) {
           auto row = p.px.begin() + static_cast<ptrdiff_t>(y) * p.width;
           std::reverse(row + label.left, row + label.right);
         }
       }},
      {"the button cut by two pixels", [&](Pixels& p) { Fill(p, RECT{373, 300, 375, 323}, px(face)); }},
  };
  EXPECT_EQ(storedpicture::Compare(page, page).pixels, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pixels changed = page;
    c.change(changed);
    EXPECT_TRUE(LooseRulePasses(changed, page));  // what the tolerance let through
    const storedpicture::Difference d = storedpicture::Compare(changed, page);
    EXPECT_GT(d.pixels, 0u);
    EXPECT_GE(d.box.right - d.box.left, 2);
  }
}

}  // namespace
