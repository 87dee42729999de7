// The Layout page and its booklet options dialog, driven in the printing preferences that
// DocumentPropertiesW shows (DM_IN_PROMPT) by the test user; the returned record is checked.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "layoutpage.h"
#include "pagecontrollers.h"
#include "paperpage.h"
#include "preferences_sheet.h"
#include "stored_pictures.h"
#include "uicontext.h"
#include "xpsdevmode.h"

namespace tu = winplat::testuser;

namespace {

// The index picked on this tab control chooses the page. In the full preferences sheet 0 is the
// Basic page, 1 the Paper page and 2 the Layout page; the two-page sheet built by hand further
// down numbers its own pages from 0.
constexpr int kTab = 0x3020;
// The three layout radios must keep consecutive ids, since ForceMode hands kNormal to kBooklet to
// CheckRadioButton as one range. Ids are unique within one dialog only: 1393 is the border list
// here and the cover source in the booklet options, and 1479 is the booklet radio here and the
// binding list there, so each id has to be used with the right parent window.
constexpr int kPages = 1044, kPagesLabel = 1043, kOrder = 1046, kOrderLabel = 1047, kBorder = 1393, kPosterType = 1048,
              kScale = 1025, kScaleLabel = 1015, kScaleUnit = 1443, kPortrait = 1125, kLandscape = 1240, kNormal = 1477, kPoster = 1478, kBooklet = 1479,
              kCropMarks = 1416, kOptions = 1389, kDefaults = 1064, kPreview = 1067, kIconScale = 1452,
              kIconPoster = 1482, kIconBooklet = 1481, kPrinterPicture = 1388;
// The booklet options dialog.
constexpr int kCover = 1394, kCoverOutside = 1395, kBackInside = 1398, kCoverType = 1009, kCoverSource = 1393,
              kIconSource = 1450, kBinding = 1479;
// The value expected in FavoriteName once the user has changed a setting on the page or confirmed
// the booklet options.
const std::u16string kCustom = u"Custom Settings";
// The ground the printer picture of the picture library is drawn on.
constexpr COLORREF kPrinterGround = RGB(0xF4, 0xF3, 0xEE);

// Views the bytes in place without copying, so a write through the pointer changes the vector. The
// vector must hold a whole record, and the pointer is good only until the vector is assigned anew,
// which is why the tests call this again after each assignment.
XPSDEVMODE* Record(std::vector<BYTE>& r) { return reinterpret_cast<XPSDEVMODE*>(r.data()); }
const XPSDEVMODE* Record(const std::vector<BYTE>& r) { return reinterpret_cast<const XPSDEVMODE*>(r.data()); }

// The page is recognised by its pages-per-sheet list: that combo box is searched under the top
// window of the current one, and its parent is the page. The result is null when no such list is
// found.
HWND LayoutPage(HWND current) {
  HWND list = tu::find(tu::Query(u"ComboBox", {}, kPages, TopOf(current)));
  return list ? GetParent(list) : nullptr;
}

// A missing control has a null handle and reads as disabled, so a true result also proves that the
// control exists, while a false one does not.
bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
// IsWindowVisible also asks the parents, so this is true only while the page itself is on show.
bool Visible(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE; }
bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
// The index counts from 0 and is CB_ERR (-1) when nothing is selected. It is the place in the
// list, which can differ from the value stored in the record.
LRESULT Selected(HWND dlg, int id) { return SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0); }
std::u16string Text(HWND dlg, int id) {
  // Room for 63 characters and the terminator; a longer text comes back cut.
  WCHAR text[64] = {};
  GetDlgItemTextW(dlg, id, text, ARRAYSIZE(text));
  return text;
}
// The texts of a list's entries.
std::vector<std::u16string> Entries(HWND dlg, int id) {
  std::vector<std::u16string> texts;
  // A missing list answers 0, which gives an empty result.
  const LRESULT n = SendDlgItemMessageW(dlg, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // CB_GETLBTEXT is given no buffer size, so an entry must stay below 128 characters including
    // its terminator.
    WCHAR text[128] = {};
    SendDlgItemMessageW(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    texts.push_back(text);
  }
  return texts;
}
// The tip an icon shows; the tip is closed again so that the next hover shows its own.
std::u16string Hover(HWND dlg, int id) {
  const std::u16string text = tu::hover(GetDlgItem(dlg, id));
  SendMessageW(tu::find(tu::Query(u"tooltips_class32")), TTM_POP, 0, 0);
  return text;
}

// Adds a step that hands f the Layout page. The page is looked up when the step runs, not when it
// is added, so it is the window that exists at that moment; f is copied into the step because the
// script is played after the caller's statement has ended.
tu::Script& Check(tu::Script& s, const std::string& what, std::function<bool(HWND)> f) {
  return s.then(what, [f](HWND current) { return f(LayoutPage(current)); });
}

// A layout mode radio pressed as if it were open: the page locks the radios whose choice it would
// refuse, so the refusal is reached the way a stale click reaches it.
tu::Script& ForceMode(tu::Script& s, int id) {
  return s.then("press a locked radio", [id](HWND current) {
    HWND p = LayoutPage(current);
    // A disabled radio takes no real click, so both halves of one are done by hand: the mark is
    // moved first, then the page gets the BN_CLICKED notice. Without the first half, a later check
    // that the mark went back to normal would prove nothing.
    CheckRadioButton(p, kNormal, kBooklet, id);
    SendMessageW(p, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(p, id)));
    return true;
  });
}

// Goes to another page and back, so that the page is refreshed.
void Reenter(tu::Script& s, int other = 1) {
  // The other page must not be 2, or the page would never be left. The closing wait keeps the
  // following steps from running before the Layout page's list can be found again.
  s.pick(kTab, other);
  s.pick(kTab, 2);
  s.wait_for(tu::Query(u"ComboBox", {}, kPages));
}

// The first two fields alone make a plain watermark, which rules out a poster but not a booklet;
// the two stamp fields add the page number, which rules out the booklet as well.
// InterlocksAndTheirTips has a case for each.
void PageNumberWatermark(XPSDEVMODE& d) {
  d.oem.Watermark.PageWMIndex = 1, d.oem.Watermark.PageWMFlag = 1;
  d.oem.Watermark.PageWMStamp = 1, d.oem.Watermark.PageWMStampPageNumber = 1;
}

// The numbered pages a layout preview shows, read from its pixels: each number is a blue figure
// of the classic 5 x 7 digit shapes (drawn at a whole scale), and the dark frame around it when
// the pages have borders. The preview lightens or darkens the picture for the density, so the
// colours are told apart by their kind more than by their exact values.
struct PreviewPage {
  int number;       // 0 when the figure is no digit 1 to 4
  int cx, cy;       // its centre
  bool framed;      // a dark line on all four sides of it, inside the sheet
};
// Scans the area row by row, gathers each blue figure with a flood fill, matches it against the
// digit shapes and then looks for a frame around it. The pages come back in the order the scan
// meets them, not in page order, so callers sort by number. The area must lie inside the picture,
// because pixels are indexed without a further check.
std::vector<PreviewPage> ReadPreviewPages(const bitmappng::Pixels& shot, const RECT& area) {
  auto rgb = [&](int x, int y) {
    const uint32_t v = shot.at(x, y);
    return std::array<int, 3>{int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
  };
  // The weights add up to 100, so the result stays in 0 to 255. Pure blue (0, 0, 255) gives 11 *
  // 255 / 100 = 28.
  auto luminance = [](const std::array<int, 3>& c) { return (30 * c[0] + 59 * c[1] + 11 * c[2]) / 100; };
  auto ink = [&](int x, int y) {  // the numbers' blue
    const auto c = rgb(x, y);
    // Blue must exceed red by more than 60 here, while a border line needs a difference below 30,
    // so no pixel can count as both ink and line. A grey of (64, 64, 64) has luminance 64 and
    // difference 0: a line, not ink.
    return luminance(c) < 160 && c[2] - c[0] > 60;
  };
  auto line = [&](int x, int y) {  // a border's dark grey
    const auto c = rgb(x, y);
    return luminance(c) < 128 && std::abs(c[2] - c[0]) < 30;
  };
  // The digits 1 to 4, each row's bit 4 the leftmost column.
  const uint8_t digits[4][7] = {{0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
                                {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
                                {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
                                {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}};
  std::vector<PreviewPage> pages;
  // One flag for each pixel of the whole picture, indexed y * width + x, so that a figure already
  // gathered is not started again from another of its pixels.
  std::vector<bool> seen(size_t(shot.width) * shot.height);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      if (seen[size_t(y) * shot.width + x] || !ink(x, y)) continue;
      // The figure: the blue pixels joined to this one.
      RECT box{x, y, x + 1, y + 1};
      std::vector<POINT> todo{{x, y}};
      // A pixel is marked when it is put on the stack, not when it is taken off; that way it is
      // stacked once at most, however many neighbours reach it.
      seen[size_t(y) * shot.width + x] = true;
      while (!todo.empty()) {
        const POINT p = todo.back();
        todo.pop_back();
        // Right and bottom are one past the last pixel, so a width or height is a plain
        // subtraction.
        box = {std::min<LONG>(box.left, p.x), std::min<LONG>(box.top, p.y), std::max<LONG>(box.right, p.x + 1),
               std::max<LONG>(box.bottom, p.y + 1)};
        // Diagonal neighbours count as joined. The 2 needs this: its rows 0x01, 0x02, 0x04, 0x08
        // touch at the corners only, and a four-way fill would break it into pieces.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = p.x + dx, ny = p.y + dy;
            // The fill stops at the edge of the preview, so blue elsewhere in the picture cannot
            // join a figure.
            if (nx < area.left || ny < area.top || nx >= area.right || ny >= area.bottom) continue;
            if (seen[size_t(ny) * shot.width + nx] || !ink(nx, ny)) continue;
            seen[size_t(ny) * shot.width + nx] = true;
            todo.push_back({nx, ny});
          }
      }
      const int h = box.bottom - box.top, w = box.right - box.left;
      // A digit is seven rows drawn at a whole scale, so its height is a multiple of 7: 14 is a
      // digit at scale 2, while 15 is dropped as some other blue shape and not reported at all.
      if (h < 7 || h % 7) continue;
      // The box covers just the inked columns, so a 1 at scale 2 is 6 pixels wide and gives 3
      // columns, not 5.
      const int scale = h / 7, cols = w / scale;
      PreviewPage page{0, (box.left + box.right) / 2, (box.top + box.bottom) / 2, false};
      for (int d = 0; d < 4 && !page.number; ++d) {
        // The digit's own columns: those with ink in any row.
        uint8_t used = 0;
        // The rows of the 1 combine to 0x0E, so its first used column is 1 and its last is 3. The
        // other three digits combine to 0x1F and use columns 0 to 4.
        for (uint8_t row : digits[d]) used |= row;
        int first = 0;
        while (!(used & (0x10 >> first))) ++first;
        int last = 4;
        while (!(used & (0x10 >> last))) --last;
        // This also keeps the sampling below in step with the shape: c counts from the box's left
        // edge, and first + c is the same column in the digit's bits.
        if (last - first + 1 != cols) continue;
        // One pixel in the middle of each cell is compared, and blank cells must match as well as
        // inked ones. At scale 2, row 0 and column 1 are sampled at left + 3, top + 1.
        bool same = true;
        for (int r = 0; r < 7 && same; ++r)
          for (int c = 0; c < cols && same; ++c)
            same = ink(box.left + c * scale + scale / 2, box.top + r * scale + scale / 2) ==
                   ((digits[d][r] & (0x10 >> (first + c))) != 0);
        // The first match ends the search. A figure that fits no shape keeps number 0 and is still
        // returned, so the caller can report it instead of losing it.
        if (same) page.number = d + 1;
      }
      // A frame: a dark line met going from the figure to each side before the preview's edge.
      auto meets = [&](int dx, int dy) {
        // The walk starts at the figure's centre and passes over blue and light pixels until it
        // meets a dark grey one or leaves the preview. The digit's own strokes do not stop it,
        // since ink is never taken for a line.
        for (int px = page.cx, py = page.cy; px >= area.left && py >= area.top && px < area.right && py < area.bottom;
             px += dx, py += dy)
          if (line(px, py)) return true;
        return false;
      };
      // All four directions must meet a line; a single rule between two pages is not enough.
      page.framed = meets(-1, 0) && meets(1, 0) && meets(0, -1) && meets(0, 1);
      pages.push_back(page);
    }
  return pages;
}

// Four pages, right then down: 1 and 2 side by side at the top, 3 and 4 under them, each framed.
void ExpectFourPagesRightThenDown(HBITMAP shot, const RECT& preview) {
  const bitmappng::Pixels pixels = bitmappng::ReadBitmap(shot);
  // The reader indexes pixels by the preview's rectangle, so the picture has to be large enough
  // before it is called. A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_GE(pixels.width, preview.right);
  ASSERT_GE(pixels.height, preview.bottom);
  const std::vector<PreviewPage> pages = ReadPreviewPages(pixels, preview);
  ASSERT_EQ(pages.size(), 4u) << "figures in the preview";
  // Indexed by page number, with element 0 unused. An entry that still has number 0 after the loop
  // is a page that was not found.
  PreviewPage at[5] = {};
  for (const PreviewPage& p : pages) {
    ASSERT_NE(p.number, 0) << "a figure at " << p.cx << "," << p.cy << " is no page number 1 to 4";
    // A repeated number overwrites the earlier one. As there are exactly four figures, a repeat
    // leaves another number empty, and the check after the loop catches it.
    at[p.number] = p;
    EXPECT_TRUE(p.framed) << "page " << p.number << " has no border";
  }
  for (int n = 1; n <= 4; ++n) ASSERT_NE(at[n].number, 0) << "no page " << n;
  EXPECT_LT(at[1].cx, at[2].cx);
  EXPECT_LT(at[3].cx, at[4].cx);
  // Centres are whole numbers from an integer halving, and the digits differ in width, so two
  // pixels of play are allowed within a row or column.
  EXPECT_NEAR(at[1].cy, at[2].cy, 2);
  EXPECT_NEAR(at[3].cy, at[4].cy, 2);
  // Comparing 2 with 3 is enough to put the upper row above the lower one, because 1 was matched
  // to 2 and 3 to 4 just before.
  EXPECT_LT(at[2].cy, at[3].cy);
  EXPECT_NEAR(at[1].cx, at[3].cx, 2);
}

// The steps are added to a script first and played while the sheet is open, so what they capture
// by reference must live until Run returns. Tests that only look at the page pass IDCANCEL and
// ignore the returned record.
struct LayoutSheet : PreferencesSheetTest {
  // Opens the preferences with a record, goes to the Layout page, takes the steps and presses the
  // button; the record the sheet returns.
  std::vector<BYTE> Run(const std::vector<BYTE>& in, const std::function<void(tu::Script&)>& steps, int button = IDOK,
                        DWORD extraMode = 0) {
    // 2 is the Layout page's place in the sheet, and the query names a control that belongs to it.
    return RunOnPage({2, tu::Query(u"ComboBox", {}, kPages)}, in, steps, button, extraMode);
  }
};

// One rule of the page. The start function edits a copy of the defaults, the steps may leave a
// text in their string for the check to compare later, and boxes lists the message box texts
// expected, in order; an empty list means that no box may appear.
struct Row {
  const char* name;
  std::function<void(XPSDEVMODE&)> start;
  std::function<void(tu::Script&, std::u16string&)> steps;
  std::function<void(const XPSDEVMODE&, const std::u16string&)> check;
  std::vector<std::u16string> boxes;
};

}  // namespace

// The page's rules, one case a row: the record it starts from, what the user does and sees there,
// and what the sheet returns.
TEST_F(LayoutSheet, RulesOfTheLayoutPage) {
  const Row rows[] = {
      {"4 pages per sheet from 1: the four-entry order list, the scale locked at 100",
       [](XPSDEVMODE& d) { d.oem.MultipleUp = 1, d.oem.ScaleRadio = 150; },
       [](tu::Script& s, std::u16string& tip) {
         // The list entry is not the page count: entries 0, 1 and 2 stand for 1, 2 and 4 pages per
         // sheet.
         s.pick(kPages, 2);
         Check(s, "order and border open, scale locked", [&tip](HWND p) {
           // The reference leads to the string in the loop at the end of the test, which outlives
           // the script, so the step can still fill it after this function has returned.
           tip = Hover(p, kIconScale);
           return Entries(p, kOrder) == std::vector<std::u16string>{u"Right, then down", u"Down, then right",
                                                                    u"Left, then down", u"Down, then left"} &&
                  Enabled(p, kOrder) && Enabled(p, kBorder) && !Enabled(p, kScale) && !Enabled(p, kScaleLabel) &&
                  !Enabled(p, kScaleUnit) && Text(p, kScale) == u"100" && Visible(p, kIconScale);
         });
       },
       [](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(d.oem.MultipleUp, 4);
         // The stored order is not the list index once the list has four entries: value 2 is the
         // first entry, and value 4 is entry 2, as the landscape row with 4 pages shows. With two
         // entries the stored value 1 is entry 1.
         EXPECT_EQ(d.oem.PageOrder, 2);
         // The record came in with 150, so the lock replaces the stored scale and not just the
         // text on show.
         EXPECT_EQ(d.oem.ScaleRadio, 100);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), kCustom);
         EXPECT_EQ(tip, u"Scaling is not available when several pages are printed on one sheet or in poster printing.");
       },
       {}},
      {"back to 1 page per sheet drops the border and shuts order and border",
       [](XPSDEVMODE& d) { d.oem.MultipleUp = 2, d.oem.PageOrder = 1, d.oem.PageBorder = 1; },
       [](tu::Script& s, std::u16string&) {
         Check(s, "2 per sheet shown as stored",
               [](HWND p) { return Selected(p, kPages) == 1 && Selected(p, kOrder) == 1 && Selected(p, kBorder) == 1; });
         s.pick(kPages, 0);
         Check(s, "order and border shut", [](HWND p) {
           // The order and border started at 1, so the border entry 0 seen here, and the zeros in
           // the returned record, come from the switch to one page and not from the starting
           // values.
           return !Enabled(p, kOrder) && !Enabled(p, kOrderLabel) && !Enabled(p, kBorder) && Selected(p, kBorder) == 0 &&
                  Enabled(p, kScale) && Enabled(p, kScaleLabel) && Enabled(p, kScaleUnit);
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.MultipleUp, 1);
         EXPECT_EQ(d.oem.PageBorder, 0);
         EXPECT_EQ(d.oem.PageOrder, 0);
       },
       {}},
      {"landscape with 2 pages per sheet: top to bottom and bottom to top",
       [](XPSDEVMODE& d) { d.oem.MultipleUp = 2, d.oem.PageOrder = 1, d.dm.dmOrientation = 1; },
       [](tu::Script& s, std::u16string&) {
         s.click(kLandscape);
         Check(s, "the landscape order list", [](HWND p) {
           // With two pages the direction of the list follows the orientation, and the choice
           // falls back to entry 0 although entry 1 was stored.
           return Entries(p, kOrder) == std::vector<std::u16string>{u"Top to bottom", u"Bottom to top"} &&
                  Selected(p, kOrder) == 0;
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmOrientation, 2);
         EXPECT_EQ(d.oem.PageOrder, 0);
       },
       {}},
      {"landscape with 4 pages per sheet keeps the order",
       [](XPSDEVMODE& d) { d.oem.MultipleUp = 4, d.oem.PageOrder = 4, d.dm.dmOrientation = 1; },
       [](tu::Script& s, std::u16string&) {
         s.click(kLandscape);
         // With four pages the same entries serve both orientations, so turning the sheet leaves
         // the choice alone: stored order 4 stays entry 2.
         Check(s, "same list", [](HWND p) { return Entries(p, kOrder).size() == 4 && Selected(p, kOrder) == 2; });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmOrientation, 2);
         EXPECT_EQ(d.oem.PageOrder, 4);
       },
       {}},
      {"booklet in simplex turns short-edge printing on and shuts the other layouts",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 1, d.dm.dmPaperSize = DMPAPER_A4, d.oem.MultipleUp = 1; },
       [](tu::Script& s, std::u16string&) {
         s.click(kBooklet);
         Check(s, "booklet controls", [](HWND p) {
           return Checked(p, kBooklet) && !Checked(p, kNormal) && !Enabled(p, kPages) && !Enabled(p, kPagesLabel) &&
                  !Enabled(p, kOrder) && !Enabled(p, kBorder) && !Enabled(p, kPosterType) && !Enabled(p, kCropMarks) &&
                  Enabled(p, kOptions) && !Enabled(p, kScale) && !Enabled(p, kScaleLabel);
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         // In dmDuplex 1 is one-sided, 2 long edge and 3 short edge. The record started at 1, so
         // choosing the booklet itself turned two-sided printing on.
         EXPECT_EQ(d.dm.dmDuplex, 3);
         EXPECT_EQ(d.oem.BookletPrint, 1);
         EXPECT_EQ(d.oem.MultipleUp, 1);
         EXPECT_EQ(d.oem.PosterPrint, 0);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), kCustom);
       },
       {}},
      {"booklet with long-edge printing is refused",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 2, d.dm.dmPaperSize = DMPAPER_A4; },
       [](tu::Script& s, std::u16string&) {
         // Long-edge printing locks the booklet radio, so an ordinary click could not bring up the
         // message.
         ForceMode(s, kBooklet);
         s.answer_message_box(IDOK);
         Check(s, "normal again", [](HWND p) { return Checked(p, kNormal) && !Checked(p, kBooklet); });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmDuplex, 2);
         EXPECT_EQ(d.oem.BookletPrint, 0);
       },
       {u"Booklet printing cannot be combined with long-edge two-sided printing."}},
      {"booklet with long-edge printing and a page-number watermark names both",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 2, d.dm.dmPaperSize = DMPAPER_A4, PageNumberWatermark(d); },
       [](tu::Script& s, std::u16string&) {
         ForceMode(s, kBooklet);
         // Two reasons for refusing the booklet are joined in one message, so one answer is enough
         // and a single box is expected.
         s.answer_message_box(IDOK);
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.oem.BookletPrint, 0); },
       {u"Booklet printing cannot be combined with long-edge two-sided printing or with a watermark that prints page "
        u"numbers."}},
      {"500 typed into the scale ends as 400",
       [](XPSDEVMODE& d) { d.oem.MultipleUp = 1, d.oem.ScaleRadio = 100; },
       [](tu::Script& s, std::u16string&) {
         s.type(kScale, u"500", true);
         // The limit is already seen in the field before OK is pressed, and the returned record
         // must hold the same 400.
         Check(s, "400 shown", [](HWND p) { return Text(p, kScale) == u"400"; });
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.oem.ScaleRadio, 400); },
       {}},
      {"an empty scale field keeps the page while the scale is checked on leaving",
       [](XPSDEVMODE& d) { d.oem.MultipleUp = 1, d.oem.ScaleRadio = 100, d.oem.ScaleFlag = 2; },
       [](tu::Script& s, std::u16string&) {
         s.then("empty the field", [](HWND current) {
           // The text is set directly, so the field is truly empty when the sheet is asked to
           // change pages.
           SetDlgItemTextW(LayoutPage(current), kScale, u"");
           return true;
         });
         s.then("leave for the Basic page", [](HWND current) {
           HWND sheet = TopOf(current);
           PropSheet_SetCurSel(sheet, nullptr, 0);
           // A sheet asks the current page before it leaves it, and the page can refuse. The
           // refusal shows in that the Layout page is still the current one after the call.
           return PropSheet_GetCurrentPageHwnd(sheet) == LayoutPage(current);
         });
         s.then("a scale of 120 lets the page go", [](HWND current) {
           // The handle is taken before the switch, so the comparison afterwards is with the page
           // that was left.
           HWND p = LayoutPage(current);
           SetDlgItemTextW(p, kScale, u"120");
           HWND sheet = TopOf(current);
           PropSheet_SetCurSel(sheet, nullptr, 0);
           return PropSheet_GetCurrentPageHwnd(sheet) != p;
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.oem.ScaleRadio, 120); },
       {}},
      {"Default after a poster: normal layout, portrait, 100 %",
       [](XPSDEVMODE& d) {
         // The fields that Default must reset start away from the values checked at the end, so a
         // field it passed over would show.
         d.dm.dmDuplex = 1, d.oem.PosterPrint = 1, d.oem.PosterType = 2, d.oem.CropMarks = 1;
         d.dm.dmOrientation = 2, d.oem.Rotate180 = 1, d.oem.ZeroMargin = 1;
       },
       [](tu::Script& s, std::u16string&) {
         Check(s, "poster shown", [](HWND p) { return Checked(p, kPoster) && Enabled(p, kPosterType); });
         s.click(kDefaults);
         Check(s, "normal layout", [](HWND p) {
           return Checked(p, kNormal) && Checked(p, kPortrait) && !Enabled(p, kPosterType) && Enabled(p, kScale) &&
                  Text(p, kScale) == u"100";
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.PosterPrint, 0);
         EXPECT_EQ(d.oem.PosterType, 0);
         EXPECT_EQ(d.oem.CropMarks, 0);
         EXPECT_EQ(d.oem.MultipleUp, 1);
         EXPECT_EQ(d.dm.dmOrientation, 1);
         EXPECT_EQ(d.oem.Rotate180, 0);
         EXPECT_EQ(d.oem.ZeroMargin, 0);
         EXPECT_EQ(d.oem.ScaleRadio, 100);
       },
       {}},
      {"a number of pages the list does not offer leaves order and border shut",
       [](XPSDEVMODE& d) { d.oem.MultipleUp = 3; },
       [](tu::Script& s, std::u16string&) {
         // A count of 3 matches no entry, so the page has no layout for which an order or border
         // could be chosen. Only the state of the controls is tested here; the returned record is
         // not looked at.
         Check(s, "shut", [](HWND p) { return !Enabled(p, kOrder) && !Enabled(p, kBorder); });
       },
       [](const XPSDEVMODE&, const std::u16string&) {},
       {}},
      {"a negative print keeps the scale locked at 100",
       [](XPSDEVMODE& d) { d.oem.Negative = 1, d.oem.MultipleUp = 1, d.oem.ScaleRadio = 150; },
       [](tu::Script& s, std::u16string&) {
         Check(s, "locked", [](HWND p) { return !Enabled(p, kScale) && Text(p, kScale) == u"100"; });
         // A refresh works out afresh which controls are open, and with one page per sheet the
         // scale would normally open. The second look proves that the negative print still wins.
         Reenter(s);
         Check(s, "still locked", [](HWND p) { return !Enabled(p, kScale) && Text(p, kScale) == u"100"; });
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.oem.ScaleRadio, 100); },
       {}},
      {"a density level of 0 draws the preview",
       [](XPSDEVMODE& d) { d.oem.Thickness = 0, d.oem.TonerSavingMode = 0, d.oem.MultipleUp = 4; },
       [](tu::Script& s, std::u16string&) {
         Check(s, "something drawn", [](HWND p) {
           HDC screen = GetDC(p);
           HDC dc = CreateCompatibleDC(screen);
           // The bitmap is made for the screen and not for the memory DC, which starts with a
           // monochrome bitmap and would give a monochrome one here.
           HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 200);
           HGDIOBJ old = SelectObject(dc, bitmap);
           RECT all{0, 0, 200, 200};
           // A new bitmap has no defined content, and the count below takes anything that is not
           // white as drawn.
           FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
           DRAWITEMSTRUCT di{};
           // The page is sent the draw request itself with a DC of the test's choosing, so the
           // result does not depend on what covers the window on the screen. The control id
           // appears both here and as the message's WPARAM.
           di.CtlType = ODT_STATIC, di.CtlID = kPreview, di.hwndItem = GetDlgItem(p, kPreview), di.hDC = dc;
           di.rcItem = all;
           SendMessageW(p, WM_DRAWITEM, kPreview, reinterpret_cast<LPARAM>(&di));
           int dark = 0;
           // Every second pixel in both directions gives 100 * 100 = 10000 samples; more than 100
           // of them, or one in a hundred, must differ from white.
           for (int y = 0; y < 200; y += 2)
             for (int x = 0; x < 200; x += 2) dark += GetPixel(dc, x, y) != RGB(255, 255, 255);
           // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
           // first.
           SelectObject(dc, old);
           DeleteObject(bitmap);
           DeleteDC(dc);
           ReleaseDC(p, screen);
           return dark > 100;
         });
       },
       [](const XPSDEVMODE&, const std::u16string&) {},
       {}},
  };
  const std::vector<BYTE> defaults = Defaults();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The record of message boxes runs on from case to case, and without this a row would be
    // compared with the boxes of the row before it.
    tu::clear_message_boxes();
    std::vector<BYTE> in = defaults;
    row.start(*Record(in));
    // Declared outside the script because the steps write to it while Run is at work and the check
    // reads it afterwards.
    std::u16string seen;
    const std::vector<BYTE> out = Run(in, [&](tu::Script& s) { row.steps(s, seen); });
    row.check(*Record(out), seen);
    EXPECT_EQ(Boxes(), row.boxes);
  }
}

// The layout modes against two-sided printing, paper, media, reverse order, watermarks and the
// trace mark: which radios are open and what each locked one's icon says.
TEST_F(LayoutSheet, InterlocksAndTheirTips) {
  // The two flags say whether a radio is open. A tip is given just where the radio is locked; for
  // an open one it is empty, because no icon is shown.
  struct Case {
    const char* name;
    std::function<void(XPSDEVMODE&)> start;
    bool poster, booklet;
    std::u16string posterTip, bookletTip;
  };
  // Separates the reasons when a tip gives more than one, as in the last case.
  const std::u16string nl = u"\r\n";
  const std::u16string longEdge = u"Booklet printing cannot be combined with long-edge two-sided printing.";
  const std::u16string posterDuplex = u"Poster printing cannot be combined with two-sided printing.";
  const std::u16string posterWatermark = u"Poster printing cannot be combined with a watermark.";
  // Expected for reverse order alone. In the last case ReversePrint is set too, but there the tip
  // names the long edge and the trace mark and leaves this sentence out.
  const std::u16string reverse = u"Booklet printing is not available while the pages print in reverse order.";
  // The booklet case keeps the poster open although its job is two-sided: choosing the poster
  // there makes the job one-sided, as PosterRefusedAndPosterAfterBooklet shows. With long-edge
  // printing that the user chose, the poster is locked.
  const Case cases[] = {
      {"one-sided plain A4", [](XPSDEVMODE& d) { d.dm.dmDuplex = 1; }, true, true, {}, {}},
      {"long edge", [](XPSDEVMODE& d) { d.dm.dmDuplex = 2; }, false, false, posterDuplex, longEdge},
      {"booklet on keeps poster open",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 3, d.oem.BookletPrint = 1; }, true, true, {}, {}},
      {"an envelope",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 1, d.dm.dmPaperSize = 20; }, true, false, {},
       u"Booklet printing is not available for this paper size: it cannot be printed on both sides along the short "
       u"edge."},
      {"a one-sided media type",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 1, d.dm.dmMediaType = 257; }, true, false, {},
       u"Booklet printing is not available for this media type: it cannot be printed on both sides."},
      {"reverse order", [](XPSDEVMODE& d) { d.dm.dmDuplex = 1, d.oem.ReversePrint = 1; }, true, false, {}, reverse},
      {"a watermark",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 1, d.oem.Watermark.PageWMIndex = 1, d.oem.Watermark.PageWMFlag = 1; },
       false, true, posterWatermark, {}},
      {"a page-number watermark", [](XPSDEVMODE& d) { d.dm.dmDuplex = 1, PageNumberWatermark(d); }, false, false,
       posterWatermark, u"Booklet printing cannot be combined with a watermark that prints page numbers."},
      {"the trace mark with reverse order and long edge",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 2, d.oem.Trace.QROpen = 1, d.oem.ReversePrint = 1; }, false, false,
       posterDuplex + nl + u"Poster printing is not available while the source trace mark is on.",
       longEdge + nl + u"Booklet printing is not available while the source trace mark is on."},
  };
  const std::vector<BYTE> defaults = Defaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> in = defaults;
    // Set before the case's own changes, so that the envelope case can replace it with paper size
    // 20.
    Record(in)->dm.dmPaperSize = DMPAPER_A4;
    c.start(*Record(in));
    bool poster = false, booklet = false, posterIcon = false, bookletIcon = false;
    std::u16string posterTip, bookletTip;
    Run(in, [&](tu::Script& s) {
      Check(s, "look", [&](HWND p) {
        // The step only collects and always succeeds; comparing after the sheet has closed lets
        // one run report every difference at once. An icon that is hidden is not hovered over, so
        // its tip stays empty.
        poster = Enabled(p, kPoster), booklet = Enabled(p, kBooklet);
        posterIcon = Visible(p, kIconPoster), bookletIcon = Visible(p, kIconBooklet);
        if (posterIcon) posterTip = Hover(p, kIconPoster);
        if (bookletIcon) bookletTip = Hover(p, kIconBooklet);
        return true;
      });
    });
    EXPECT_EQ(poster, c.poster);
    EXPECT_EQ(booklet, c.booklet);
    // The icon must be there exactly when its radio is locked.
    EXPECT_EQ(posterIcon, !c.poster);
    EXPECT_EQ(bookletIcon, !c.booklet);
    EXPECT_EQ(posterTip, c.posterTip);
    EXPECT_EQ(bookletTip, c.bookletTip);
  }
}

// A poster refused for long-edge printing changes nothing; a poster chosen after a booklet makes
// the job one-sided, and the Paper page offers every media type again.
TEST_F(LayoutSheet, PosterRefusedAndPosterAfterBooklet) {
  std::vector<BYTE> in = Defaults();
  Record(in)->dm.dmDuplex = 2;
  Record(in)->dm.dmPaperSize = DMPAPER_A4;
  std::vector<BYTE> out = Run(in, [](tu::Script& s) {
    ForceMode(s, kPoster);
    s.answer_message_box(IDOK);
    Check(s, "normal again", [](HWND p) { return Checked(p, kNormal); });
  });
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Poster printing cannot be combined with two-sided printing."});
  EXPECT_EQ(Record(out)->oem.PosterPrint, 0);
  EXPECT_EQ(Record(out)->dm.dmDuplex, 2);

  // The first half left a message box on record, and the second half expects none.
  tu::clear_message_boxes();
  in = Defaults();
  Record(in)->dm.dmDuplex = 3, Record(in)->dm.dmPaperSize = DMPAPER_A4, Record(in)->oem.BookletPrint = 1;
  // The starting values, 0 entries and a visible icon, are the opposite of what is expected, so
  // the checks fail if the step never runs.
  LRESULT media = 0;
  bool mediaIcon = true;
  out = Run(in, [&](tu::Script& s) {
    // An ordinary click will do here, because the poster radio stays open while the booklet is on.
    s.click(kPoster);
    s.pick(kTab, 1);
    s.then("the Paper page's media list", [&](HWND current) {
      // The Paper page's media list has the same id as the cover type list of the booklet options,
      // 1009, so the constant serves for both.
      HWND list = tu::find(tu::Query(u"ComboBox", {}, kCoverType, TopOf(current)));
      media = SendMessageW(list, CB_GETCOUNT, 0, 0);
      mediaIcon = IsWindowVisible(GetDlgItem(GetParent(list), 1446)) != FALSE;
      return list != nullptr;
    });
  });
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Record(out)->oem.PosterPrint, 1);
  EXPECT_EQ(Record(out)->oem.BookletPrint, 0);
  EXPECT_EQ(Record(out)->dm.dmDuplex, 1);
  EXPECT_EQ(media, 11);
  EXPECT_FALSE(mediaIcon);
}

// Without permission the page's controls stay shut whatever the layout opens, after refreshes and
// after the page is entered again.
TEST_F(LayoutSheet, NoPermissionKeepsTheControlsShut) {
  static const int kShut[] = {1015, 1043, 1047, 1044, 1025, 1064, 1443, 1477, 1478, 1479, 1416, 1389, 1417};
  std::vector<BYTE> in = Defaults();
  // With one page per sheet the scale would otherwise be open, so finding it shut shows that the
  // missing permission decides.
  Record(in)->oem.MultipleUp = 1;
  std::vector<int> open;
  // Ids found open are gathered over all three looks, and the step succeeds regardless, so an
  // early find does not end the script.
  auto look = [&open](HWND p) {
    for (int id : kShut)
      if (Enabled(p, id)) open.push_back(id);
    return true;
  };
  Run(
      in,
      [&](tu::Script& s) {
        Check(s, "shut at first", look);
        Reenter(s, 0);
        Check(s, "shut after a refresh", look);
        Reenter(s, 3);
        Check(s, "shut after another page", look);
      },
      IDCANCEL, DM_NOPERMISSION);
  // The message is built only when the check fails, and then the list has a first element.
  EXPECT_TRUE(open.empty()) << open.front();
}

// ---- Booklet options ---------------------------------------------------------------------------

namespace {

// Runs the booklet options dialog on its own, without a preferences sheet. SetUp makes a context
// with the booklet on, short-edge printing and A4; a test adjusts it, plays a script through Open
// and then reads the same context, where the dialog leaves its choices.
struct BookletDialog : PreferencesSheetTest {
  UiContext* ctx = nullptr;
  void SetUp() override {
    // The base fixture goes first, since the printer that the context is made from is inherited
    // from it; TearDown runs in the opposite order.
    PreferencesSheetTest::SetUp();
    ctx = CreateUiContextFrom(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\", printer, nullptr);
    ASSERT_NE(ctx, nullptr);
    ctx->privateSettings->BookletPrint = 1;
    ctx->publicSettings->dmDuplex = 3;
    ctx->publicSettings->dmPaperSize = DMPAPER_A4;
  }
  void TearDown() override {
    FreeUiContext(ctx, true);
    PreferencesSheetTest::TearDown();
  }
  // Opens the dialog as the page opens it while the script runs; its answer and changed flag.
  std::pair<INT_PTR, BYTE> Open(tu::Script& s) {
    // The changed flag starts at 0, so a 1 afterwards was written by the dialog. The block can
    // live on the stack because the call below returns only once the dialog has closed.
    BookletDialogParams params{0, ctx};
    // The script must be under way before the modal call, which blocks this function until some
    // step closes the dialog.
    tu::ScriptRun run(s);
    const INT_PTR result = DialogBoxParamW(ctx->resourceLibrary, MAKEINTRESOURCEW(1071), nullptr, BookletOptionsProc,
                                           reinterpret_cast<LPARAM>(&params));
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
    return {result, params.changed};
  }
};

// The counterpart of Check for the dialog: f gets the top window, which is the booklet options
// dialog itself and not a page inside a sheet.
tu::Script& Look(tu::Script& s, const std::string& what, std::function<bool(HWND)> f) {
  return s.then(what, [f](HWND current) { return f(TopOf(current)); });
}

}  // namespace

// Source 259 is stored but paper size 20 does not allow it. The dialog opens on entry 1 with the
// icon visible, and OK writes 4, the value of that entry, without the user having touched the
// list.
TEST_F(BookletDialog, CoverSourceForAPaperNotEverySourceTakes) {
  ctx->publicSettings->dmPaperSize = 20;
  ctx->privateSettings->BookletPrintCover = 1;
  ctx->privateSettings->BookletCoverSource = 259;
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", u"Booklet Options"));
  std::u16string tip;
  Look(s, "second source entry and the icon", [&tip](HWND d) {
    tip = Hover(d, kIconSource);
    // Entry 1 is the manual feed, the one source that the tip names for this paper.
    return Selected(d, kCoverSource) == 1 && Visible(d, kIconSource);
  });
  s.click(IDOK);
  const auto [result, changed] = Open(s);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(ctx->privateSettings->BookletCoverSource, 4);
  EXPECT_EQ(tip, u"This paper size is fed from the manual feed slot only.");
}

TEST_F(BookletDialog, CoverChoicesWrittenOnOkOnly) {
  struct Case {
    const char* name;
    std::function<void(tu::Script&)> steps;
    int button;
    std::function<void(const OEMDEV&)> check;
  };
  const Case cases[] = {
      {"unchecking the cover shuts its controls",
       [](tu::Script& s) {
         // The cover starts checked, so this click clears it.
         s.click(kCover);
         Look(s, "shut", [](HWND d) {
           return !Enabled(d, kCoverOutside) && !Enabled(d, kBackInside) && !Enabled(d, kCoverType) &&
                  !Enabled(d, kCoverSource);
         });
       },
       IDOK, [](const OEMDEV& o) { EXPECT_EQ(o.BookletPrintCover, 0); }},
      {"the third source entry", [](tu::Script& s) { s.pick(kCoverSource, 2); }, IDOK,
       [](const OEMDEV& o) { EXPECT_EQ(o.BookletCoverSource, 259); }},
      {"binding and sides", [](tu::Script& s) {
         s.pick(kBinding, 1);
         s.click(kCoverOutside);
         s.click(kBackInside);
       },
       IDOK,
       [](const OEMDEV& o) {
         EXPECT_EQ(o.BookletBinding, 1);
         EXPECT_EQ(o.BookletPrintOnCoverOutside, 1);
         EXPECT_EQ(o.BoookletPrintOnBackCoverInside, 1);
         // The inside and outside of the back cover are separate flags; clicking the inside one
         // must leave the other at 0.
         EXPECT_EQ(o.BoookletPrintOnBackCoverOutside, 0);
       }},
      {"Cancel changes nothing", [](tu::Script& s) {
         // Several choices are changed before Cancel, so the old values in the check prove that
         // the dialog writes to the settings on OK and not as the user goes along.
         s.pick(kCoverSource, 2);
         s.pick(kBinding, 1);
         s.click(kCover);
       },
       IDCANCEL,
       [](const OEMDEV& o) {
         EXPECT_EQ(o.BookletPrintCover, 1);
         EXPECT_EQ(o.BookletCoverSource, 0);
         EXPECT_EQ(o.BookletBinding, 0);
       }},
      {"OK without a change", [](tu::Script&) {}, IDOK, [](const OEMDEV& o) { EXPECT_EQ(o.BookletPrintCover, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OEMDEV& o = *ctx->privateSettings;
    // The context is shared by all the cases, and an OK in one would otherwise set the starting
    // point of the next.
    o.BookletPrintCover = 1, o.BookletCoverSource = 0, o.BookletBinding = 0, o.BookletCoverType = 1;
    o.BookletPrintOnCoverOutside = o.BoookletPrintOnBackCoverInside = o.BoookletPrintOnBackCoverOutside = 0;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Booklet Options"));
    c.steps(s);
    s.click(c.button);
    const auto [result, changed] = Open(s);
    // Cancel ends the dialog with 0, not with IDCANCEL.
    EXPECT_EQ(result, c.button == IDOK ? IDOK : 0);
    // The flag tells that OK was pressed, not that a value differs: the last case changes nothing
    // and still expects 1.
    EXPECT_EQ(changed, c.button == IDOK ? 1 : 0);
    c.check(o);
  }
}

// A custom paper has no row in the compatibility table: every source takes it.
TEST_F(BookletDialog, CustomPaperAcceptedForEverySource) {
  ctx->publicSettings->dmPaperSize = 300;
  ctx->privateSettings->BookletPrintCover = 1;
  // The context is not reset between rounds, so entry 0 comes last and starts from the 259 that
  // the round before it stored; the 7 expected then has to come from the pick.
  for (int entry : {1, 2, 0}) {
    SCOPED_TRACE(entry);
    tu::clear_message_boxes();
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Booklet Options"));
    Look(s, "open list, no icon", [](HWND d) { return Enabled(d, kCoverSource) && !Visible(d, kIconSource); });
    s.pick(kCoverSource, entry);
    s.click(IDOK);
    Open(s);
    EXPECT_TRUE(Boxes().empty());
    // Entries 0, 1 and 2 are stored as sources 7, 4 and 259.
    EXPECT_EQ(ctx->privateSettings->BookletCoverSource, entry == 1 ? 4 : entry == 2 ? 259 : 7);
  }
}

// The booklet options opened from the page: OK marks the settings custom.
TEST_F(LayoutSheet, BookletOptionsFromThePage) {
  std::vector<BYTE> in = Defaults();
  Record(in)->dm.dmDuplex = 3, Record(in)->dm.dmPaperSize = DMPAPER_A4;
  Record(in)->oem.BookletPrint = 1, Record(in)->oem.BookletPrintCover = 1;
  const std::vector<BYTE> out = Run(in, [](tu::Script& s) {
    s.click(kOptions);
    // The clicks that follow are meant for the dialog, so they have to wait until it is open. The
    // OK in the script closes the dialog; the sheet's own OK is the button that Run presses by
    // default.
    s.wait_for(tu::Query(u"#32770", u"Booklet Options"));
    s.click(kCover);
    s.click(IDOK);
  });
  EXPECT_EQ(Record(out)->oem.BookletPrintCover, 0);
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), kCustom);
}

// Poster after booklet with no Basic page to refresh the two-sided marks: the Layout page itself
// tells the Paper page that the job is one-sided again, and the media list holds every media type.
TEST_F(LayoutSheet, PosterAfterBookletMarksTheJobOneSided) {
  UiContext* ctx = CreateUiContextFrom(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\", printer, nullptr);
  ASSERT_NE(ctx, nullptr);
  ctx->publicSettings->dmDuplex = 3, ctx->publicSettings->dmPaperSize = DMPAPER_A4;
  ctx->privateSettings->BookletPrint = 1;
  PROPSHEETPAGEW pages[2] = {};
  const struct {
    // The dialog template of the page in the resource library, paired with its dialog procedure.
    int id;
    DLGPROC proc;
  } kinds[2] = {{626, LayoutPageProc}, {693, PaperPageProc}};
  for (int i = 0; i < 2; ++i) {
    pages[i].dwSize = sizeof pages[i];
    pages[i].hInstance = ctx->resourceLibrary;
    pages[i].pszTemplate = MAKEINTRESOURCEW(kinds[i].id);
    pages[i].pfnDlgProc = kinds[i].proc;
    // Both pages get the same context, so a change made on the Layout page is in the settings the
    // Paper page reads.
    pages[i].lParam = reinterpret_cast<LPARAM>(ctx);
  }
  // The Paper page was seen while booklet printing was on: it offers the two-sided media only.
  if (PaperPageController* paper = GetPaperPageController()) paper->simplex = FALSE;
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  // Makes the sheet take its pages from the ppsp array and not from ready-made page handles.
  h.dwFlags = PSH_PROPSHEETPAGE;
  h.pszCaption = u"Layout and paper";
  h.nPages = 2;
  h.ppsp = pages;
  LRESULT media = 0;
  tu::Script s;
  s.wait_for(tu::Query(u"ComboBox", {}, kPages));
  s.click(kPoster);
  // In this sheet the Layout page is 0 and the Paper page 1; there is no Basic page in front of
  // them.
  s.pick(kTab, 1);
  s.then("the media list", [&media](HWND current) {
    HWND list = tu::find(tu::Query(u"ComboBox", {}, kCoverType, TopOf(current)));
    media = SendMessageW(list, CB_GETCOUNT, 0, 0);
    return list != nullptr;
  });
  s.click(IDOK);
  {
    // The inner block ends the script run before the controllers and the context are released
    // below.
    tu::ScriptRun run(s);
    PropertySheetW(&h);
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
  }
  EXPECT_EQ(ctx->publicSettings->dmDuplex, 1);
  EXPECT_EQ(ctx->privateSettings->PosterPrint, 1);
  EXPECT_EQ(media, 11);
  // The page controllers are released before the context that both pages were given.
  ReleaseThreadPageControllers();
  FreeUiContext(ctx, true);
}

// The page in English, French and Arabic (mirrored) in each layout mode, and the booklet options
// dialog: the preview shows the chosen layout's picture, its pages' numbers unmirrored and in
// their order (four pages right then down, with borders); the printer picture stands on the page's
// own colour, none of the picture's ground around it.
TEST_F(LayoutSheet, PicturesInEachLanguage) {
  // The id is the value written to the UILanguage setting, the name goes into the picture names,
  // and the title is how the script recognises the options dialog in that language.
  struct Language {
    const char* id;
    const char* name;
    const char16_t* optionsTitle;
  };
  struct Mode {
    const char* name;
    std::function<void(XPSDEVMODE&)> set;
  };
  const Mode modes[] = {
      {"normal", [](XPSDEVMODE&) {}},
      {"4up", [](XPSDEVMODE& d) { d.oem.MultipleUp = 4, d.oem.PageOrder = 2, d.oem.PageBorder = 1; }},
      {"poster", [](XPSDEVMODE& d) { d.oem.PosterPrint = 1, d.oem.PosterType = 1, d.oem.CropMarks = 1; }},
      {"booklet", [](XPSDEVMODE& d) { d.dm.dmDuplex = 3, d.oem.BookletPrint = 1; }},
  };
  const Language languages[] = {{"0x0409", "en", u"Booklet Options"},
                                {"0x040C", "fr", u"Options du livret"},
                                {"0x0401", "ar", u"\u062e\u064a\u0627\u0631\u0627\u062a \u0627\u0644\u0643\u062a\u064a\u0628"}};
  for (const Language& language : languages) {
    // Set before the sheets of this language are opened, since each Run opens a new one.
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", language.id));
    for (const Mode& mode : modes) {
      SCOPED_TRACE(mode.name);
      std::vector<BYTE> in = Defaults();
      XPSDEVMODE& d = *Record(in);
      // The common ground for all modes is laid first, so that a mode can override it, as the
      // booklet does with dmDuplex 3. The starting values are fixed here so that the pictures do
      // not depend on the printer's defaults for them.
      d.dm.dmDuplex = 1, d.dm.dmPaperSize = DMPAPER_A4, d.dm.dmOrientation = 1, d.dm.dmColor = DMCOLOR_COLOR;
      mode.set(d);
      // For example layout_page_ar_4up; the same name stores the shot and finds the picture it is
      // compared with.
      const std::string name = std::string("layout_page_") + language.name + "_" + mode.name;
      const bool booklet = d.oem.BookletPrint != 0;
      RECT preview{}, printer{};
      Run(
          in,
          [&](tu::Script& s) {
            // The rectangles are measured while the windows exist and used after the sheet has
            // closed. A missing control makes the step fail instead of measuring nothing.
            s.then("the places of the preview and the printer", [&](HWND current) {
              HWND page = LayoutPage(current);
              if (!GetDlgItem(page, kPreview) || !GetDlgItem(page, kPrinterPicture)) return false;
              preview = PlaceInPicture(GetDlgItem(page, kPreview));
              printer = PlaceInPicture(GetDlgItem(page, kPrinterPicture));
              return true;
            });
            Shoot(s, name);
            // The options dialog is photographed in the same run, as its button is open in booklet
            // mode; Cancel leaves the settings as they were.
            if (booklet) {
              s.click(kOptions);
              s.wait_for(tu::Query(u"#32770", language.optionsTitle));
              Shoot(s, std::string("booklet_options_") + language.name);
              s.click(IDCANCEL);
            }
          },
          IDCANCEL);
      // The same left-to-right order is expected in Arabic, where the page is mirrored but the
      // preview must not be.
      if (std::string(mode.name) == "4up" && Shots().count(name)) ExpectFourPagesRightThenDown(Shots()[name], preview);
      if (Shots().count(name)) {
        EXPECT_EQ(PixelsOfColour(Shots()[name], printer, kPrinterGround), 0);
        // Some of the page's colour has to be found as well; otherwise an empty or misplaced
        // rectangle would satisfy the zero count above.
        EXPECT_GT(PixelsOfColour(Shots()[name], printer, GetSysColor(COLOR_BTNFACE)), 0);
      }
      ExpectPicture(name);
      if (booklet) ExpectPicture(std::string("booklet_options_") + language.name);
    }
  }
}
