#include <windows.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>

namespace tu = winplat::testuser;

namespace {

HGLOBAL global_text(const std::u16string& s) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (s.size() + 1) * sizeof(char16_t));
  auto* p = static_cast<char16_t*>(GlobalLock(mem));
  std::copy(s.begin(), s.end(), p);
  p[s.size()] = 0;
  GlobalUnlock(mem);
  return mem;
}

struct EditWindow {
  explicit EditWindow(DWORD style = 0) {
    frame = CreateWindowExW(0, u"Static", u"Frame", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr,
                            nullptr);
    edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 5, 5, 200, 20, frame, nullptr,
                           nullptr, nullptr);
    SetFocus(edit);
  }
  ~EditWindow() { DestroyWindow(frame); }
  void select(int s, int e) { SendMessageW(edit, EM_SETSEL, WPARAM(s), e); }
  HWND frame, edit;
};

}  // namespace

// The documented rules of the clipboard's opening and ownership: one opener at a time, data
// only after EmptyClipboard by a window, reading only while open, the object owned by the
// clipboard once set (the leak checker sees a double free or a leak).
TEST(Clipboard, OpensOnceAndTakesDataOnlyWhenOwned) {
  EditWindow w;
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL refused = global_text(u"x");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, refused), nullptr);  // no owner: no data
  GlobalFree(refused);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);  // not open

  ASSERT_TRUE(OpenClipboard(w.frame));
  EXPECT_EQ(GetOpenClipboardWindow(), w.frame);
  EXPECT_FALSE(OpenClipboard(w.edit));  // another window cannot open it meanwhile
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, global_text(u"x")), nullptr) << "not emptied yet";
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), w.frame);
  HGLOBAL first = global_text(u"first");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, first), first);
  HGLOBAL second = global_text(u"second");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, second), second);  // the first one is freed
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), second);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(tu::clipboard_text(), u"second");
}

// Copy, cut, paste and clear in an edit, by message and with Ctrl+C, Ctrl+X and Ctrl+V: a
// one-line edit pastes up to the first line break and within its text limit; a password is
// never copied; a read-only edit copies but neither cuts, clears nor pastes.
TEST(Clipboard, EditsCopyCutPasteAndClear) {
  {
    EditWindow w;
    SetWindowTextW(w.edit, u"hello world");
    w.select(0, 5);
    tu::press_ctrl_key('C');
    EXPECT_EQ(tu::clipboard_text(), u"hello");
    w.select(5, 11);
    tu::press_ctrl_key('X');
    EXPECT_EQ(tu::text(w.edit), u"hello");
    EXPECT_EQ(tu::clipboard_text(), u" world");
    w.select(0, 0);
    tu::press_ctrl_key('V');
    EXPECT_EQ(tu::text(w.edit), u" worldhello");
    EXPECT_TRUE(SendMessageW(w.edit, EM_CANUNDO, 0, 0));
    w.select(0, 6);
    SendMessageW(w.edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(tu::text(w.edit), u"hello");
    EXPECT_EQ(tu::clipboard_text(), u" world") << "clearing leaves the clipboard alone";
    SendMessageW(w.edit, EM_LIMITTEXT, 8, 0);
    w.select(5, 5);
    ASSERT_TRUE(tu::paste(w.edit, u"12a\r\nsecond line"));
    EXPECT_EQ(tu::text(w.edit), u"hello12a");
    SendMessageW(w.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"ab"));
    w.select(0, 2);
    ASSERT_TRUE(tu::paste(w.edit, u"123456789"));
    EXPECT_EQ(tu::text(w.edit), u"12345678") << "the text limit holds";
  }
  {
    EditWindow w(ES_PASSWORD);
    SetWindowTextW(w.edit, u"secret");
    w.select(0, -1);
    ASSERT_TRUE(tu::paste(w.edit, u"kept"));  // replaces the selection
    w.select(0, -1);
    SendMessageW(w.edit, WM_COPY, 0, 0);
    SendMessageW(w.edit, WM_CUT, 0, 0);
    EXPECT_EQ(tu::clipboard_text(), u"kept");
    EXPECT_EQ(tu::text(w.edit), u"kept");
  }
  {
    EditWindow w(ES_READONLY);
    SetWindowTextW(w.edit, u"fixed");
    w.select(0, -1);
    SendMessageW(w.edit, WM_CUT, 0, 0);
    EXPECT_EQ(tu::clipboard_text(), u"kept") << "a read-only edit does not cut";
    SendMessageW(w.edit, WM_COPY, 0, 0);
    EXPECT_EQ(tu::clipboard_text(), u"fixed");
    SendMessageW(w.edit, WM_CLEAR, 0, 0);
    ASSERT_TRUE(tu::paste(w.edit, u"other"));
    EXPECT_EQ(tu::text(w.edit), u"fixed");
  }
}
