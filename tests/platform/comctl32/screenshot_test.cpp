// One dialog holding every common control, in English and French, painted headless and
// compared with the stored pictures: the slider with its ticks and thumb (and a disabled one),
// the up-down beside its edit, the progress bar, the list with its header, rows and selection,
// and the tooltip of the slider with its text.
#include <windows.h>
#include <commctrl.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <stored_picture_check.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "recorder.h"
#include "resources/controls.h"

namespace tu = winplat::testuser;

namespace {

using Image = bitmappng::Pixels;

std::u16string load(UINT id) {
  WCHAR buf[128];
  const int n = LoadStringW(nullptr, id, buf, 128);
  return std::u16string(buf, n > 0 ? size_t(n) : 0);
}

HWND g_tip = nullptr;

INT_PTR CALLBACK all_controls(HWND h, UINT m, WPARAM, LPARAM) {
  if (m != WM_INITDIALOG) return FALSE;
  HWND slider = GetDlgItem(h, IDC_SLIDER);
  SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
  SendMessageW(slider, TBM_SETTICFREQ, 1, 0);
  SendMessageW(slider, TBM_SETPOS, TRUE, 7);
  HWND off = GetDlgItem(h, IDC_SLIDER_OFF);
  SendMessageW(off, TBM_SETRANGE, FALSE, MAKELPARAM(0, 4));
  SendMessageW(off, TBM_SETPOS, TRUE, 1);
  SendDlgItemMessageW(h, IDC_SPIN, UDM_SETRANGE32, 1, 999);
  SendDlgItemMessageW(h, IDC_SPIN, UDM_SETPOS32, 0, 12);
  SendDlgItemMessageW(h, IDC_PROGRESS, PBM_SETPOS, 60, 0);

  HWND list = GetDlgItem(h, IDC_LIST);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  const UINT cols[] = {IDS_COL_PRINTER, IDS_COL_STATUS, IDS_COL_TONER};
  const int widths[] = {160, 130, 70};
  for (int i = 0; i < 3; ++i) {
    std::u16string t = load(cols[i]);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    c.fmt = i == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    c.cx = widths[i];
    c.pszText = t.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  struct Row {
    const char16_t* name;
    UINT status;
    const char16_t* toner;
  } rows[] = {{u"RC8800 Office", IDS_READY, u"80 %"}, {u"RC8800 Lab", IDS_PRINTING, u"35 %"}, {u"RC8800 Annex", IDS_OFFLINE, u"5 %"}};
  for (int i = 0; i < 3; ++i) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<LPWSTR>(rows[i].name);
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    std::u16string status = load(rows[i].status);
    it.iSubItem = 1;
    it.pszText = status.data();
    SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&it));
    it.iSubItem = 2;
    it.pszText = const_cast<LPWSTR>(rows[i].toner);
    SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&it));
  }
  LVITEMW sel{};
  sel.state = sel.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));

  // The slider's tooltip, its text a string of the program.
  g_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, h, nullptr, nullptr, nullptr);
  SendMessageW(g_tip, WM_SETFONT, SendMessageW(h, WM_GETFONT, 0, 0), FALSE);
  TTTOOLINFOW ti = cctest::control_tool(h, slider, MAKEINTRESOURCEW(IDS_TIP_DENSITY));
  ti.hinst = GetModuleHandleW(nullptr);
  SendMessageW(g_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(g_tip, TTM_SETMAXTIPWIDTH, 0, 300);
  SendMessageW(g_tip, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
  SetFocus(list);
  return FALSE;
}

// The dialog with its tooltip painted over it where it stands.
HBITMAP screenshot(HWND dlg, HWND tip) {
  HBITMAP shot = winplat::window_image(dlg);
  if (!shot || !tip || !IsWindowVisible(tip)) return shot;
  HBITMAP tip_shot = winplat::window_image(tip);
  RECT d, t;
  GetWindowRect(dlg, &d);
  GetWindowRect(tip, &t);
  HDC to = CreateCompatibleDC(nullptr), from = CreateCompatibleDC(nullptr);
  HGDIOBJ a = SelectObject(to, shot), b = SelectObject(from, tip_shot);
  BitBlt(to, t.left - d.left, t.top - d.top, t.right - t.left, t.bottom - t.top, from, 0, 0, SRCCOPY);
  SelectObject(to, a);
  SelectObject(from, b);
  DeleteDC(to);
  DeleteDC(from);
  DeleteObject(tip_shot);
  return shot;
}

struct Language {
  const char* setting;
  const char* name;
  std::u16string tip;
  std::u16string list_header;
};

void PrintTo(const Language& l, std::ostream* os) { *os << l.name; }

class Screenshot : public ::testing::TestWithParam<Language> {
 protected:
  winplat::FreshRoot root_;
};

TEST_P(Screenshot, EveryControlMatchesTheStoredPicture) {
  const Language& lang = GetParam();
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", lang.setting));
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, all_controls, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  tu::pump();
  // The list's header speaks the language; the slider's tip shows its text when hovered.
  WCHAR head[64] = {};
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT;
  c.pszText = head;
  c.cchTextMax = 64;
  SendDlgItemMessageW(dlg, IDC_LIST, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
  EXPECT_EQ(std::u16string(head), lang.list_header);
  EXPECT_EQ(tu::text(GetDlgItem(dlg, IDC_COPIES)), u"12");
  EXPECT_EQ(tu::hover(GetDlgItem(dlg, IDC_SLIDER), POINT{40, 2}), lang.tip);
  EXPECT_EQ(tu::shown_tooltip(g_tip), lang.tip);

  HBITMAP shot = screenshot(dlg, g_tip);
  ASSERT_NE(shot, nullptr);
  const Image got = bitmappng::ReadBitmap(shot);
  const std::string file = std::string("all_controls_") + lang.name + ".png";
  storedpicture::ExpectSameAsStored(shot, std::string(COMCTL32_TEST_DATA) + "/" + file, file);
  DeleteObject(shot);
  DestroyWindow(dlg);
  // The selection colour of the focused list and the tooltip's background are in the picture.
  size_t highlight = 0, info = 0;
  const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT), ib = GetSysColor(COLOR_INFOBK);
  const DWORD hl_px = (GetRValue(hl) << 16) | (GetGValue(hl) << 8) | GetBValue(hl);
  const DWORD ib_px = (GetRValue(ib) << 16) | (GetGValue(ib) << 8) | GetBValue(ib);
  for (DWORD p : got.px) {
    if ((p & 0xFFFFFF) == hl_px) ++highlight;
    if ((p & 0xFFFFFF) == ib_px) ++info;
  }
  EXPECT_GT(highlight, 500u);
  EXPECT_GT(info, 300u);
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshot,
                         ::testing::Values(Language{"0x0409", "en", u"Print density", u"Printer"},
                                           Language{"0x040C", "fr", u"Densité d'impression", u"Imprimante"}),
                         [](const ::testing::TestParamInfo<Language>& i) { return std::string(i.param.name); });

}  // namespace
