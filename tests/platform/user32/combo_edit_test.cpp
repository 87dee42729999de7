#include <gtest/gtest.h>

#include <windows.h>
#include <winplat/testing.h>

#include <bitmappng.h>

#include <algorithm>
#include <string>

#include "../support/windowpixels.h"

namespace {

// A WM_NCDESTROY sent to a drop-down combo box from outside takes its record away while its edit
// lives on: the edit stays an edit, answered by its own class procedure, which also frees its
// record when the window goes (the leak checker sees it otherwise).
TEST(ComboEdit, AnEditWhoseComboLostItsRecordIsStillAnEdit) {
  HWND parent = CreateWindowExW(0, u"Static", u"P", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 10, 150, 120, parent,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  HWND edit = FindWindowExW(combo, nullptr, u"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  const LRESULT limit = SendMessageW(edit, EM_GETLIMITTEXT, 0, 0);
  ASSERT_NE(limit, 0);
  SendMessageW(combo, WM_NCDESTROY, 0, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), limit);
  EXPECT_TRUE(SetWindowTextW(edit, u"still typed"));
  EXPECT_EQ(GetWindowTextLengthW(edit), 11);
  DestroyWindow(parent);
}

// The rows a text's ink covers when drawn with nothing to clip it, FreeType's own rendering of
// the glyphs on a bitmap: [top, bottom] counted from the line's top, or false for no ink.
bool free_ink_rows(HFONT font, const std::u16string& text, int* top, int* bottom) {
  bitmappng::Canvas canvas(300, 120);
  canvas.Fill(0xFFFFFF);
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), RGB(0, 0, 0));
  constexpr int kLineTop = 40;
  TextOutW(canvas.dc(), 20, kLineTop, text.c_str(), static_cast<int>(text.size()));
  SelectObject(canvas.dc(), old);
  *top = canvas.height();
  *bottom = -1;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.at(x, y) != 0xFFFFFF) *top = std::min(*top, y - kLineTop), *bottom = std::max(*bottom, y - kLineTop);
  return *bottom >= *top;
}

// A drop-down combo box shows its text whole in its white field, for every font: the letters'
// lowest row (the tail of "g", the bowl of the final "ص") and their highest are drawn inside the
// field, as many rows of ink as the glyphs have when nothing clips them. The edit's formatting
// rectangle (EM_GETRECT) holds a whole line of the font and lies in the white field.
TEST(ComboEdit, TheTextOfADropDownComboIsWholeInItsField) {
  winplat::FreshRoot root;
  struct Case {
    const char16_t* face;
    int height;  // of the logical font: negative for the characters' height in pixels
    const char16_t* text;
  };
  const Case cases[] = {
      {u"MS Shell Dlg", -11, u"gjpqy"},                    // a dialog's 8 points
      {u"MS Shell Dlg", -11, u"\u0645\u062e\u0635\u0635"},  // "مخصص": the Arabic face linked in
      {u"MS Shell Dlg", -12, u"\u0645\u062e\u0635\u0635 gy"},
      {u"Tahoma", -13, u"\u0627\u0641\u062a\u0631\u0627\u0636\u064a"},  // "افتراضي"
      {u"Times New Roman", -19, u"gjpqy"},
      {u"Courier New", -16, u"gy"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("case " + std::to_string(&k - cases));
    HFONT font = CreateFontW(k.height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, k.face);
    ASSERT_NE(font, nullptr);
    int free_top = 0, free_bottom = 0;
    ASSERT_TRUE(free_ink_rows(font, k.text, &free_top, &free_bottom));

    HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr, nullptr,
                                  nullptr);
    HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 10, 240, 150, parent,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SetWindowTextW(combo, reinterpret_cast<LPCWSTR>(k.text));
    RECT field;
    GetWindowRect(combo, &field);
    const bitmappng::Pixels img = window_pixels(parent);
    ASSERT_GT(img.width, 0);

    // The white field, found on the pixels: the column just inside the sunken border at the
    // left, from the middle up and down to the border.
    const int column = field.left + 2, middle = (field.top + field.bottom) / 2;
    ASSERT_EQ(img.at(column, middle), 0xFFFFFFu);
    int white_top = middle, white_bottom = middle;
    while (white_top > field.top && img.at(column, white_top - 1) == 0xFFFFFF) --white_top;
    while (white_bottom + 1 < field.bottom && img.at(column, white_bottom + 1) == 0xFFFFFF) ++white_bottom;

    // The text's ink in the field, left of the button.
    int ink_top = img.height, ink_bottom = -1;
    for (int y = field.top; y < field.bottom; ++y)
      for (int x = column; x < (field.left + field.right) / 2; ++x)
        if (img.at(x, y) != 0xFFFFFF && y >= white_top && y <= white_bottom)
          ink_top = std::min(ink_top, y), ink_bottom = std::max(ink_bottom, y);
    ASSERT_GE(ink_bottom, ink_top);
    EXPECT_EQ(ink_bottom - ink_top, free_bottom - free_top) << "rows of ink cut off";
    EXPECT_LT(ink_bottom, white_bottom + 1);

    HWND edit = FindWindowExW(combo, nullptr, u"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    RECT format{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    EXPECT_GE(format.bottom - format.top, tm.tmHeight);
    MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&format), 2);
    EXPECT_GE(format.top, white_top);
    EXPECT_LE(format.bottom, white_bottom + 1);
    // The ink lies in that rectangle, as it lies in the line when nothing clips it.
    EXPECT_EQ(ink_top - format.top, free_top);

    DestroyWindow(parent);
    DeleteObject(font);
  }
}

}  // namespace
