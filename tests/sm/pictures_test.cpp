// The look of the status boxes and of a window holding the status controls, compared with the
// stored pictures by a pixel tolerance. The actual picture is written to the test's temporary
// folder on every run, to look at or to store.
#include <afxcmn.h>
#include <afxwin.h>
#include <winplat/clock.h>
#include <winplat/paint.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gif_maker.h"
#include "hyperlinkstatic.h"
#include "listctrllink.h"
#include "pictureex.h"
#include "picturebutton.h"
#include "status_library.h"
#include "statusdialogs.h"
#include "stored_picture.h"

namespace tu = winplat::testuser;

namespace {

// A window class of button-face background for the hosts of the controls.
void RegisterHostClass(LPCWSTR name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

class StatusPictures : public StatusLibraryTest {
 protected:
  // Runs the box and takes its picture once it shows.
  void Shoot(CDialog& box, const std::string& name) {
    HBITMAP shot = nullptr;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770"))
        .then("picture", [&shot](HWND h) {
          tu::pump();
          shot = winplat::window_image(h);
          return shot != nullptr;
        })
        .press_key(VK_ESCAPE);
    tu::ScriptRun run(s);
    box.DoModal();
    EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
    ExpectStoredPicture(shot, name);
    if (shot) DeleteObject(shot);
  }
};

TEST_F(StatusPictures, AboutAndDeviceInformationBoxes) {
  CAboutDlg about;
  Shoot(about, "status_about");
  WCHAR info[256] = u"Firmware version 1.2.3.4";
  CMsgDlg box(info);
  Shoot(box, "status_device_info");
}

// The printer list with a link row, a plain row and a long link row (the focused one), and the
// picture buttons at rest and under the pointer.
TEST_F(StatusPictures, ControlsInTheirStates) {
  RegisterHostClass(u"StatusPictureHost");
  CWnd host;  // the class library's window: it reflects the owner drawing to the controls
  ASSERT_TRUE(host.CreateEx(0, u"StatusPictureHost", u"", WS_POPUP | WS_VISIBLE, 100, 100, 380, 220, nullptr, nullptr));
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  auto child = [&](LPCWSTR cls, DWORD style, RECT r, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, host.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                           nullptr);
  };
  CListCtrlLink list;
  ASSERT_TRUE(list.SubclassWindow(child(WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDRAWFIXED | WS_BORDER, RECT{10, 10, 370, 120}, 1002)));
  list.InsertColumn(0, u"Printer", LVCFMT_LEFT, 140);
  list.InsertColumn(1, u"Status", LVCFMT_LEFT, 130);
  list.InsertColumn(2, u"Port", LVCFMT_LEFT, 80);
  LinkRowData rows[3] = {};
  const char16_t* names[] = {u"Office", u"Plain", u"A printer with a very long name indeed"};
  for (int i = 0; i < 3; ++i) {
    rows[i].linkFlag = i != 1;
    list.InsertItem(i, names[i]);
    list.SetItemText(i, 1, u"Ready");
    list.SetItemText(i, 2, u"USB001");
    list.SetItemData(i, reinterpret_cast<DWORD_PTR>(&rows[i]));
  }
  list.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
  list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  CPictureButton rest, hover;
  ASSERT_TRUE(rest.SubclassWindow(child(u"BUTTON", 0, RECT{10, 140, 20, 150}, 1001)));
  ASSERT_TRUE(hover.SubclassWindow(child(u"BUTTON", 0, RECT{120, 140, 130, 150}, 1000)));
  rest.SetBitmaps(140, 142, 141);
  hover.SetBitmaps(140, 142, 141);
  POINT on{20, 10};
  ClientToScreen(hover.m_hWnd, &on);
  tu::mouse_move(on);
  winplat::advance_clock(1);
  tu::pump();
  HBITMAP shot = winplat::window_image(host.m_hWnd);
  ExpectStoredPicture(shot, "status_controls");
  if (shot) DeleteObject(shot);
  host.DestroyWindow();
  UnregisterClassW(u"StatusPictureHost", GetModuleHandleW(nullptr));
  DeleteObject(font);
}

// A window that gives its controls its font, as a dialog does.
class FontHost : public CWnd {
 public:
  HFONT font = nullptr;

 protected:
  afx_msg LRESULT OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(font); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(FontHost, CWnd)
  ON_MESSAGE(WM_GETFONT, OnGetFont)
END_MESSAGE_MAP()

// The links at rest and under the pointer, the picture buttons pressed, disabled and with the
// focus, and the animated picture control showing a still GIF with a transparent colour.
TEST_F(StatusPictures, LinksButtonsAndPictureInTheirStates) {
  RegisterHostClass(u"StatusStatesHost");
  FontHost host;
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  host.font = font;
  ASSERT_TRUE(host.CreateEx(0, u"StatusStatesHost", u"", WS_POPUP | WS_VISIBLE, 100, 100, 360, 150, nullptr, nullptr));
  auto child = [&](LPCWSTR cls, LPCWSTR text, DWORD style, RECT r, int id) {
    HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, host.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             nullptr, nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return h;
  };
  CHyperlinkStatic rest_link, hover_link;
  ASSERT_TRUE(rest_link.SubclassWindow(child(u"STATIC", u"www.example.com", SS_LEFT, RECT{10, 10, 200, 30}, 1024)));
  ASSERT_TRUE(hover_link.SubclassWindow(child(u"STATIC", u"Support pages", SS_LEFT, RECT{10, 35, 200, 55}, 1025)));
  CPictureButton pressed, disabled, focused;
  ASSERT_TRUE(pressed.SubclassWindow(child(u"BUTTON", u"", 0, RECT{10, 70, 20, 80}, 1001)));
  ASSERT_TRUE(disabled.SubclassWindow(child(u"BUTTON", u"", 0, RECT{120, 70, 130, 80}, 1000)));
  ASSERT_TRUE(focused.SubclassWindow(child(u"BUTTON", u"", 0, RECT{230, 70, 240, 80}, 1003)));
  for (CPictureButton* b : {&pressed, &disabled, &focused}) b->SetBitmaps(140, 142, 141);
  disabled.EnableWindow(FALSE);

  gifmaker::Gif gif;
  gif.width = 24, gif.height = 24;
  gifmaker::Frame f;
  f.width = 24, f.height = 24;
  f.control = gifmaker::Control{0, 0, 0};
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) f.pixels.push_back(static_cast<uint8_t>((x / 6 + y / 6) % 2 ? 3 : (x > y ? 0 : 1)));
  gif.frames = {f};
  const gifmaker::Bytes bytes = gifmaker::Encode(gif);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  CPictureEx picture;
  ASSERT_TRUE(picture.Create(u"", WS_CHILD | WS_VISIBLE, CRect(300, 10, 301, 11), &host, 1134));
  ASSERT_TRUE(picture.Load(block, static_cast<DWORD>(bytes.size())));
  GlobalFree(block);
  picture.Draw();

  focused.SetFocus();
  POINT over_link{5, 5};
  ClientToScreen(hover_link.m_hWnd, &over_link);
  tu::mouse_move(over_link);
  POINT on{20, 10};
  ClientToScreen(pressed.m_hWnd, &on);
  tu::mouse_move(on);
  tu::mouse_press(on);  // held while the picture is taken
  winplat::advance_clock(1);
  tu::pump();
  HBITMAP shot = winplat::window_image(host.m_hWnd);
  ExpectStoredPicture(shot, "status_control_states");
  if (shot) DeleteObject(shot);
  tu::mouse_release(on);
  tu::pump();
  host.DestroyWindow();
  UnregisterClassW(u"StatusStatesHost", GetModuleHandleW(nullptr));
  DeleteObject(font);
}

}  // namespace
