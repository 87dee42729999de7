// Every index, range and buffer a message carries is checked: a wrong index answers FALSE, -1
// or 0 and touches nothing; a text is copied only as far as the caller's buffer says it holds.
#include <windows.h>
#include <commctrl.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "recorder.h"

namespace {

// The value must be nonzero and absent from the texts the tests use, since Buffer::str() takes it
// for the end of the text and guards_intact() could not notice an overrun that wrote the same
// value.
constexpr WCHAR kGuard = 0x7E7E;

// A caller's buffer with guard characters behind the part it admits to.
struct Buffer {
  // The eight extra characters are real storage, so a control that writes slightly too far changes
  // a guard instead of corrupting the heap. The count must not be negative, which is why callers
  // with a negative cchTextMax clamp it to 0 first.
  explicit Buffer(int admitted) : admitted(admitted), chars(static_cast<size_t>(admitted) + 8, kGuard) {}
  int admitted;
  std::vector<WCHAR> chars;
  LPWSTR data() { return chars.data(); }
  // Scans from the first character beyond the admitted part. With 5 admitted, indexes 5 to 12 must
  // still hold the guard, so a terminator written at index 5 is caught.
  bool guards_intact() const {
    for (size_t i = static_cast<size_t>(admitted); i < chars.size(); ++i)
      if (chars[i] != kGuard) return false;
    return true;
  }
  // Stops at a terminator, a guard or the end of the storage, so it stays in bounds even when
  // nothing was written. An untouched buffer therefore reads as empty, just like one that holds
  // only a terminator.
  std::u16string str() const {
    size_t n = 0;
    while (n < chars.size() && chars[n] && chars[n] != kGuard) ++n;
    return std::u16string(chars.data(), n);
  }
};

// Each test gets a report-style list view with one item and two columns: "Hello" in column 0 and
// "World" in column 1. So 0 is the one valid item index, and 0 and 1 are the valid subitems; the
// limits in the tests below depend on this.
class Bounds : public ::testing::Test {
 protected:
  winplat::FreshRoot root_;  // windows are listed in the machine's shared areas
  void SetUp() override {
    // The shared recorder pointer is set before the first window is made, so it is already in
    // place for messages sent during creation.
    recorder() = &rec_;
    parent_ = cctest::make_parent();
    list_ = cctest::make_child(parent_, WC_LISTVIEWW, LVS_REPORT, 10, 10, 300, 150, 31);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = 100;
    c.pszText = const_cast<LPWSTR>(u"Printer");
    SendMessageW(list_, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
    c.pszText = const_cast<LPWSTR>(u"Status");
    SendMessageW(list_, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&c));
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.pszText = const_cast<LPWSTR>(u"Hello");
    SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    // The same record is reused for the second column. LVM_SETITEMTEXTW takes the item from wParam
    // and the column from iSubItem.
    it.iSubItem = 1;
    it.pszText = const_cast<LPWSTR>(u"World");
    SendMessageW(list_, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&it));
  }
  // The window goes first, while the recorder is still set, because destruction sends messages
  // too. Child windows go with their parent, so tests need not destroy the controls they make
  // under parent_. The pointer is then cleared because rec_ dies with the fixture.
  void TearDown() override {
    DestroyWindow(parent_);
    recorder() = nullptr;
  }
  using Recorder = cctest::Recorder;
  // Returns a reference to the shared pointer, so assigning to the result changes which recorder
  // is in use.
  static Recorder*& recorder() { return cctest::recorder(); }
  Recorder rec_;
  HWND parent_ = nullptr, list_ = nullptr;
};

TEST_F(Bounds, ListViewTexts) {
  // The result is the number of characters copied without the terminator, and the terminator uses
  // up one place of cchTextMax. "Hello" needs 6: with 6 the result is 5, with 5 it is 4 and the
  // text is "Hell", with 1 only the terminator fits.
  struct Case {
    const char* what;
    WPARAM item;
    int sub;
    int admitted;  // cchTextMax
    LRESULT result;
    std::u16string text;
  } cases[] = {
      {"whole text", 0, 0, 16, 5, u"Hello"},
      {"exactly room for the text", 0, 0, 6, 5, u"Hello"},
      {"one short", 0, 0, 5, 4, u"Hell"},
      {"room for the terminator only", 0, 0, 1, 0, u""},
      {"no room", 0, 0, 0, 0, u""},
      {"negative room", 0, 0, -5, 0, u""},
      {"subitem", 0, 1, 3, 2, u"Wo"},
      {"subitem beyond the columns", 0, 2, 16, 0, u""},
      {"negative subitem", 0, -1, 16, 0, u""},
      {"item beyond the list", 1, 0, 16, 0, u""},
      {"item -1", static_cast<WPARAM>(-1), 0, 16, 0, u""},
      {"huge item", static_cast<WPARAM>(INT_MAX), 0, 16, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The storage is clamped to 0 while cchTextMax below keeps the raw value, so with -5 the
    // control sees the negative count and every character of the buffer is a guard.
    Buffer b(std::max(c.admitted, 0));
    LVITEMW it{};
    it.iSubItem = c.sub;
    it.pszText = b.data();
    it.cchTextMax = c.admitted;
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMTEXTW, c.item, reinterpret_cast<LPARAM>(&it)), c.result);
    EXPECT_TRUE(b.guards_intact());
    // With a bad index the expected text is empty, which holds both for an untouched buffer and
    // for one given just a terminator.
    if (c.admitted > 0) {
      EXPECT_EQ(b.str(), c.text);
    }

    // LVM_GETITEMW with the same item and buffer.
    Buffer b2(std::max(c.admitted, 0));
    it = LVITEMW{};
    it.mask = LVIF_TEXT;
    // Here the item travels in the record instead of wParam; the cast turns the WPARAM form of -1
    // back into a negative index.
    it.iItem = static_cast<int>(c.item);
    it.iSubItem = c.sub;
    it.pszText = b2.data();
    it.cchTextMax = c.admitted;
    // The answer depends on the indexes alone, not on the room: item 0 with cchTextMax 0 or -5
    // still answers TRUE although no text can be copied.
    const bool good_index = c.item == 0 && c.sub >= 0 && c.sub < 2;
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)), good_index ? TRUE : FALSE);
    EXPECT_TRUE(b2.guards_intact());
    if (good_index && c.admitted > 0) {
      EXPECT_EQ(b2.str(), c.text);
    }
  }
}

TEST_F(Bounds, ListViewIndexes) {
  // These records are captured by reference in the table's lambdas and shared between cases, so
  // they must outlive the loop, and a case that needs certain input fields sets them just before
  // it sends.
  LVITEMW it{};
  it.stateMask = LVIS_SELECTED;
  it.state = LVIS_SELECTED;
  RECT r{};
  LVCOLUMNW col{};
  // The calls are stored and run later in the loop, so each failure is traced with its own name.
  // They all act on the same list, and none may change it, since later rows still count on one
  // item and two columns. The state rows use -2 because LVM_SETITEMSTATE takes -1 to mean all
  // items, while for LVM_GETNEXTITEM -1 means searching from the start.
  struct Case {
    const char* what;
    std::function<LRESULT()> call;
    LRESULT want;
  } cases[] = {
      {"LVM_SETITEMSTATE past the end", [&] { return SendMessageW(list_, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&it)); }, FALSE},
      {"LVM_SETITEMSTATE -2", [&] { return SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-2), reinterpret_cast<LPARAM>(&it)); }, FALSE},
      {"LVM_SETITEMSTATE without a record", [&] { return SendMessageW(list_, LVM_SETITEMSTATE, 0, 0); }, FALSE},
      {"LVM_GETITEMSTATE past the end", [&] { return SendMessageW(list_, LVM_GETITEMSTATE, 5, LVIS_SELECTED); }, 0},
      {"LVM_DELETEITEM past the end", [&] { return SendMessageW(list_, LVM_DELETEITEM, 1, 0); }, FALSE},
      {"LVM_DELETEITEM -1", [&] { return SendMessageW(list_, LVM_DELETEITEM, static_cast<WPARAM>(-1), 0); }, FALSE},
      {"LVM_GETNEXTITEM from past the end", [&] { return SendMessageW(list_, LVM_GETNEXTITEM, 1, LVNI_ALL); }, -1},
      {"LVM_GETNEXTITEM from -2", [&] { return SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-2), LVNI_ALL); }, -1},
      {"LVM_GETNEXTITEM from the start", [&] { return SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_ALL); }, 0},
      {"LVM_GETNEXTITEM past the last", [&] { return SendMessageW(list_, LVM_GETNEXTITEM, 0, LVNI_ALL); }, -1},
      {"LVM_SETITEMW past the end",
       [&] {
         LVITEMW s{};
         s.mask = LVIF_TEXT;
         s.iItem = 3;
         s.pszText = const_cast<LPWSTR>(u"x");
         return SendMessageW(list_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&s));
       },
       FALSE},
      {"LVM_SETITEMTEXTW on a subitem beyond the columns",
       [&] {
         LVITEMW s{};
         s.iSubItem = 7;
         s.pszText = const_cast<LPWSTR>(u"x");
         return SendMessageW(list_, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&s));
       },
       FALSE},
      {"LVM_INSERTITEMW on a subitem",
       [&] {
         LVITEMW s{};
         s.mask = LVIF_TEXT;
         s.iSubItem = 1;
         s.pszText = const_cast<LPWSTR>(u"x");
         return SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&s));
       },
       -1},
      {"LVM_INSERTITEMW at -1",
       [&] {
         LVITEMW s{};
         s.iItem = -1;
         return SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&s));
       },
       -1},
      {"LVM_GETITEMRECT past the end",
       [&] {
         // The left field is input here: it says which part of the item is wanted, and must be set
         // again before each call because a successful call overwrites it.
         r.left = LVIR_BOUNDS;
         return SendMessageW(list_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
       },
       FALSE},
      {"LVM_GETSUBITEMRECT beyond the columns",
       [&] {
         // For this message left selects the part and top carries the subitem, so the 2 is the
         // first column index that does not exist.
         r = RECT{LVIR_BOUNDS, 2, 0, 0};
         return SendMessageW(list_, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
       },
       FALSE},
      {"LVM_GETCOLUMNW beyond the columns",
       [&] {
         col.mask = LVCF_WIDTH;
         return SendMessageW(list_, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&col));
       },
       FALSE},
      {"LVM_SETCOLUMNWIDTH beyond the columns", [&] { return SendMessageW(list_, LVM_SETCOLUMNWIDTH, 5, 50); }, FALSE},
      {"LVM_DELETECOLUMN beyond the columns", [&] { return SendMessageW(list_, LVM_DELETECOLUMN, 2, 0); }, FALSE},
      {"LVM_ENSUREVISIBLE past the end", [&] { return SendMessageW(list_, LVM_ENSUREVISIBLE, 4, FALSE); }, FALSE},
      {"LVM_SETIMAGELIST of no kind", [&] { return SendMessageW(list_, LVM_SETIMAGELIST, 9, 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.want);
  }
  // Shows that the refused calls had no side effects: no insertion or deletion went through, and
  // no item became selected.
  EXPECT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  // A column title into a short buffer.
  Buffer b(4);
  // Cleared first because the LVM_GETCOLUMNW case left LVCF_WIDTH in the mask. Four characters of
  // room leave three for "Status" beside the terminator, hence "Sta".
  col = LVCOLUMNW{};
  col.mask = LVCF_TEXT;
  col.pszText = b.data();
  col.cchTextMax = 4;
  EXPECT_TRUE(SendMessageW(list_, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)));
  EXPECT_EQ(b.str(), u"Sta");
  EXPECT_TRUE(b.guards_intact());
}

TEST_F(Bounds, TrackbarTicks) {
  HWND t = cctest::make_child(parent_, TRACKBAR_CLASSW, 0, 10, 170, 200, 30, 5);
  SendMessageW(t, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
  EXPECT_TRUE(SendMessageW(t, TBM_SETTIC, 0, 4));
  EXPECT_FALSE(SendMessageW(t, TBM_SETTIC, 0, 11));  // outside the range
  EXPECT_FALSE(SendMessageW(t, TBM_SETTIC, 0, -1));
  EXPECT_EQ(SendMessageW(t, TBM_GETNUMTICS, 0, 0), 3);  // the ends and the one set
  // TBM_GETTIC counts without the end ticks, unlike TBM_GETNUMTICS. The total is 3 (0, 4 and 10),
  // but index 0 is the tick at 4 and index 1 is already out of range.
  EXPECT_EQ(SendMessageW(t, TBM_GETTIC, 0, 0), 4);
  EXPECT_EQ(SendMessageW(t, TBM_GETTIC, 1, 0), -1);
  EXPECT_EQ(SendMessageW(t, TBM_GETTIC, static_cast<WPARAM>(-1), 0), -1);
  EXPECT_EQ(SendMessageW(t, TBM_GETTICPOS, 5, 0), -1);
  // A position outside the range is not refused but moved to the nearest end, here from -40 to 0.
  SendMessageW(t, TBM_SETPOS, FALSE, -40);
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 0);
  // Automatic ticks every 2 between the ends.
  HWND a = cctest::make_child(parent_, TRACKBAR_CLASSW, TBS_AUTOTICKS, 10, 170, 200, 30, 6);
  SendMessageW(a, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
  SendMessageW(a, TBM_SETTICFREQ, 2, 0);
  // The ticks stand at 0, 2, 4, 6, 8 and 10, which makes 6. Without the ends, 2, 4, 6 and 8 have
  // the indexes 0 to 3, so index 3 gives 8 and index 4 gives -1.
  EXPECT_EQ(SendMessageW(a, TBM_GETNUMTICS, 0, 0), 6);
  EXPECT_EQ(SendMessageW(a, TBM_GETTIC, 3, 0), 8);
  EXPECT_EQ(SendMessageW(a, TBM_GETTIC, 4, 0), -1);
  // A huge range with ticks at every position asks for no memory of its own.
  SendMessageW(a, TBM_SETRANGEMAX, FALSE, INT_MAX);
  SendMessageW(a, TBM_SETTICFREQ, 1, 0);
  // Ticks between the ends stand at 1 to INT_MAX - 1, so their last index is INT_MAX - 2 and this
  // one lies beyond it.
  EXPECT_EQ(SendMessageW(a, TBM_GETTIC, static_cast<WPARAM>(INT_MAX), 0), -1);
  // Gives the control a chance to paint with the huge range still set; there is no value to
  // compare, the call just has to return.
  UpdateWindow(a);
}

TEST_F(Bounds, TooltipTexts) {
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 10, 10, parent_, nullptr, nullptr, nullptr);
  // A tool is identified by hwnd and uId together, so the queries below must repeat both to find
  // this one.
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = parent_;
  ti.uId = 7;
  ti.rect = RECT{0, 0, 50, 50};
  ti.lpszText = const_cast<LPWSTR>(u"Toner low");
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  TTTOOLINFOW short_info = ti;
  // One byte less than the smallest accepted record size, with all other fields valid, so the size
  // alone is the reason for the refusal.
  short_info.cbSize = TTTOOLINFOW_V1_SIZE - 1;
  EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&short_info)));
  EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, 0));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

  struct Case {
    const char* what;
    UINT_PTR id;
    WPARAM admitted;
    std::u16string text;
  } cases[] = {
      {"room for all", 7, 32, u"Toner low"},
      {"short buffer", 7, 6, u"Toner"},
      {"room for the terminator only", 7, 1, u""},
      {"no room", 7, 0, u""},
      {"no such tool", 8, 32, u""},
  };
  // The room is passed in wParam, as the record has no field for it. "Toner low" with room for 6
  // gives "Toner" and a terminator. For no room or an unknown tool the text reads as empty even if
  // the buffer was left alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Buffer b(static_cast<int>(c.admitted));
    TTTOOLINFOW q{};
    q.cbSize = sizeof q;
    q.hwnd = parent_;
    q.uId = c.id;
    q.lpszText = b.data();
    SendMessageW(tip, TTM_GETTEXTW, c.admitted, reinterpret_cast<LPARAM>(&q));
    EXPECT_TRUE(b.guards_intact());
    EXPECT_EQ(b.str(), c.text);
  }
  // No text buffer is given: lpszText stays null, and the tool is recognised by its id. With one
  // tool, index 0 is the sole valid one.
  TTTOOLINFOW e{};
  e.cbSize = sizeof e;
  EXPECT_TRUE(SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&e)));
  EXPECT_EQ(e.uId, 7u);
  EXPECT_FALSE(SendMessageW(tip, TTM_ENUMTOOLSW, 1, reinterpret_cast<LPARAM>(&e)));
  EXPECT_FALSE(SendMessageW(tip, TTM_ENUMTOOLSW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&e)));
  DestroyWindow(tip);
}

TEST_F(Bounds, UpDownAccelerators) {
  HWND u = cctest::make_child(parent_, UPDOWN_CLASSW, 0, 10, 10, 16, 24, 12);
  UDACCEL set[3] = {{0, 1}, {2, 5}, {5, 20}};
  EXPECT_TRUE(SendMessageW(u, UDM_SETACCEL, 3, reinterpret_cast<LPARAM>(set)));
  EXPECT_FALSE(SendMessageW(u, UDM_SETACCEL, 0, reinterpret_cast<LPARAM>(set)));
  EXPECT_FALSE(SendMessageW(u, UDM_SETACCEL, 2, 0));
  // Filled with a value that is not in the set, so an entry the control did not write can be told
  // from one it did.
  UDACCEL got[3] = {{99, 99}, {99, 99}, {99, 99}};
  EXPECT_EQ(SendMessageW(u, UDM_GETACCEL, 2, reinterpret_cast<LPARAM>(got)), 3);  // how many there are
  EXPECT_EQ(got[1].nInc, 5u);
  EXPECT_EQ(got[2].nInc, 99u);  // only as many as the caller has room for
  // The low end goes in wParam and the high end in lParam. The position -500 is then clamped to
  // -10.
  SendMessageW(u, UDM_SETRANGE32, static_cast<WPARAM>(-10), 10);
  SendMessageW(u, UDM_SETPOS32, 0, -500);
  EXPECT_EQ(SendMessageW(u, UDM_GETPOS32, 0, 0), -10);
}

// Images are one size; an index outside the list, or a list that is gone, is refused.
TEST_F(Bounds, ImageLists) {
  HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
  ASSERT_NE(il, nullptr);
  EXPECT_EQ(ImageList_Create(0, 4, ILC_COLOR32, 1, 1), nullptr);
  // A strip of two images: red, then green with a magenta corner.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 8;
  // A negative height puts the top row first in memory, so px[y * 8 + x] addresses pixels from the
  // upper left. At 32 bits a pixel the rows have no padding.
  bi.bmiHeader.biHeight = -4;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP strip = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(strip, nullptr);
  auto* px = static_cast<DWORD*>(bits);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) px[y * 8 + x] = x < 4 ? 0xFF0000 : 0x00FF00;
  // Index 4 is row 0, column 4: the upper left corner of the second image.
  px[4] = 0xFF00FF;
  // The strip is cut by the list's image width, so 8 pixels give two images, and the result is the
  // index of the first one added. Magenta pixels become transparent through the mask.
  EXPECT_EQ(ImageList_AddMasked(il, strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
  EXPECT_EQ(cx, 4);

  HDC dc = CreateCompatibleDC(nullptr);
  bi.bmiHeader.biWidth = 10;
  bi.bmiHeader.biHeight = -10;
  void* tbits = nullptr;
  HBITMAP target = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &tbits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  auto* tp = static_cast<DWORD*>(tbits);
  // The target starts out blue, a colour absent from the strip, so untouched pixels can be told
  // from drawn ones.
  for (int i = 0; i < 100; ++i) tp[i] = 0x0000FF;
  EXPECT_TRUE(ImageList_Draw(il, 1, dc, 2, 2, ILD_TRANSPARENT));
  // Image 1 is drawn at (2, 2), so its corner lands in row 2, column 2, which is index 22. The
  // mask drops the top byte, which is not part of the colour.
  EXPECT_EQ(tp[2 * 10 + 2] & 0xFFFFFF, 0x0000FFu);  // the masked corner shows what was there
  EXPECT_EQ(tp[2 * 10 + 3] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(tp[1 * 10 + 2] & 0xFFFFFF, 0x0000FFu);  // nothing drawn outside the image
  EXPECT_FALSE(ImageList_Draw(il, 2, dc, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Draw(il, -1, dc, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Remove(il, 2));
  EXPECT_TRUE(ImageList_Remove(il, 0));
  EXPECT_EQ(ImageList_GetImageCount(il), 1);
  EXPECT_TRUE(ImageList_Destroy(il));
  // From here on the handle is stale on purpose: a second destroy, a count, a draw and an add must
  // each report failure or 0 instead of reaching freed data.
  EXPECT_FALSE(ImageList_Destroy(il));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  EXPECT_FALSE(ImageList_Draw(il, 0, dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(ImageList_Add(il, strip, nullptr), -1);
  // The target must be deselected before it is deleted, because GDI does not delete a bitmap that
  // is still selected into a device context.
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  DeleteObject(strip);
}

// The classes stand once the module is loaded, and again after InitCommonControlsEx, which
// checks its record's size; the module is found under its Windows name.
TEST(Initialisation, ClassesAreTheRealControls) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  // One byte too large is refused as well, so the size has to match and not merely be big enough.
  INITCOMMONCONTROLSEX bad{sizeof bad + 1, ICC_WIN95_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&bad));
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  InitCommonControls();
  HWND t = CreateWindowExW(0, TRACKBAR_CLASSW, u"", WS_POPUP, 0, 0, 100, 30, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  // No range has been set, so this reads the trackbar's own default maximum, which a plain window
  // would not answer with.
  EXPECT_EQ(SendMessageW(t, TBM_GETRANGEMAX, 0, 0), 100);  // not the window manager's stand-in
  DestroyWindow(t);
  HMODULE m = LoadLibraryW(u"comctl32.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddress(m, "InitCommonControlsEx"), nullptr);
  EXPECT_NE(GetProcAddress(m, "ImageList_Create"), nullptr);
}

}  // namespace
