// Reflection: owner-drawn controls draw themselves, a static paints with the brush its own
// handler gives, NM_CUSTOMDRAW reaches a slider's own map, and parent and control handlers of
// one message run in the documented order.
#include <afxcmn.h>
#include <afxwin.h>
#include <winplat/gdi.h>
#include <winplat/paint.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/ids.h"

namespace {

std::vector<std::string>* g_log = nullptr;
void note(const std::string& s) {
  if (g_log) g_log->push_back(s);
}

class DrawnButton : public CButton {
 public:
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    note(dis->hwndItem == m_hWnd && dis->CtlType == ODT_BUTTON ? "button draws itself" : "button ?");
  }
};

class DrawnStatic : public CStatic {
 public:
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    note(dis->hwndItem == m_hWnd && dis->CtlType == ODT_STATIC ? "static draws itself" : "static ?");
  }
};

class DrawnList : public CListCtrl {
 public:
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    note(dis->hwndItem == m_hWnd ? "list draws item " + std::to_string(dis->itemID) : "list ?");
  }
};

class ColourStatic : public CStatic {
 public:
  CBrush red{RGB(255, 0, 0)};

 protected:
  afx_msg HBRUSH CtlColor(CDC*, UINT n) {
    note("static colours itself " + std::to_string(n));
    return red;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ColourStatic, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class DrawnSlider : public CSliderCtrl {
 public:
  std::vector<DWORD> stages;

 protected:
  afx_msg void OnCustomDraw(NMHDR* nm, LRESULT* result) {
    const auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(nm);
    stages.push_back(cd->dwDrawStage);
    *result = cd->dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DrawnSlider, CSliderCtrl)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

class DrawDialog : public CDialog {
 public:
  DrawDialog() : CDialog(IDD_DRAW) {}
  DrawnButton button;
  DrawnStatic drawn;
  ColourStatic colour;
  DrawnList list;
  DrawnSlider slider;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_DRAWBUTTON, button);
    DDX_Control(pDX, IDC_DRAWSTATIC, drawn);
    DDX_Control(pDX, IDC_COLOURSTATIC, colour);
    DDX_Control(pDX, IDC_DRAWLIST, list);
    DDX_Control(pDX, IDC_SLIDER, slider);
  }
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT n) {
    if (pWnd->m_hWnd == colour.m_hWnd) note("parent colours first");
    return CDialog::OnCtlColor(pDC, pWnd, n);  // the default reflects to the control
  }
  afx_msg void OnSliderDraw(NMHDR*, LRESULT*) { note("parent custom draw"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DrawDialog, CDialog)
  ON_WM_CTLCOLOR()
  ON_NOTIFY(NM_CUSTOMDRAW, IDC_SLIDER, OnSliderDraw)
END_MESSAGE_MAP()

bool contains(const std::vector<std::string>& log, const std::string& s) {
  for (const auto& l : log)
    if (l == s) return true;
  return false;
}

TEST(Reflection, ControlsDrawAndColourThemselvesAfterTheirParent) {
  std::vector<std::string> log;
  g_log = &log;
  DrawDialog dlg;
  ASSERT_TRUE(dlg.Create(IDD_DRAW));
  dlg.list.InsertColumn(0, u"Name", LVCFMT_LEFT, 100);
  dlg.list.InsertItem(0, u"first");
  dlg.list.InsertItem(1, u"second");
  HBITMAP image = winplat::window_image(dlg.m_hWnd);
  ASSERT_TRUE(image);
  g_log = nullptr;

  EXPECT_TRUE(contains(log, "button draws itself"));
  EXPECT_TRUE(contains(log, "static draws itself"));
  EXPECT_TRUE(contains(log, "list draws item 0"));
  EXPECT_TRUE(contains(log, "list draws item 1"));
  // WM_CTLCOLORSTATIC: the parent's handler first, whose default reflects to the control.
  size_t parent_at = log.size(), child_at = log.size();
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == "parent colours first" && parent_at == log.size()) parent_at = i;
    if (log[i] == "static colours itself 6" && child_at == log.size()) child_at = i;
  }
  ASSERT_LT(child_at, log.size());
  EXPECT_EQ(parent_at + 1, child_at);
  // The control's reflected NM_CUSTOMDRAW handler wins over the parent's entry for it.
  EXPECT_FALSE(contains(log, "parent custom draw"));
  ASSERT_FALSE(dlg.slider.stages.empty());
  EXPECT_EQ(dlg.slider.stages.front(), static_cast<DWORD>(CDDS_PREPAINT));
  bool item_stage = false;
  for (DWORD s : dlg.slider.stages) item_stage = item_stage || (s & CDDS_ITEM);
  EXPECT_TRUE(item_stage);

  // The static's background is painted with the brush its own handler gave.
  CRect r;
  dlg.colour.GetWindowRect(&r);
  CRect frame;
  dlg.GetWindowRect(&frame);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, image);
  EXPECT_EQ(GetPixel(mem, r.right - frame.left - 2, r.bottom - frame.top - 2), RGB(255, 0, 0));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(image);
  EXPECT_TRUE(dlg.DestroyWindow());
  CWnd::DeleteTempMap();
}

TEST(GdiWrappers, SelectionsArePutBackAndOwnedObjectsDeleted) {
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
  { CClientDC first(&wnd); }  // the window's surface is made at its first DC and kept
  const size_t before = winplat::gdi_object_count();
  {
    // The objects outlive the DCs they are selected into: an object still selected cannot be
    // deleted.
    CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
    CBrush brush(RGB(0, 255, 0));
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(90, u"Arial"));
    CClientDC client(&wnd);
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&client, 40, 30));
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&client));
    CBitmap* old_bmp = mem.SelectObject(&bmp);
    ASSERT_NE(old_bmp, nullptr);
    EXPECT_NE(old_bmp->m_hObject, bmp.m_hObject);
    mem.SelectObject(&pen);
    mem.SelectObject(&brush);
    CFont* old_font = mem.SelectObject(&font);
    ASSERT_NE(old_font, nullptr);
    // SelectStockObject answers what was selected: the pen selected before.
    CGdiObject* was = mem.SelectStockObject(BLACK_PEN);
    ASSERT_NE(was, nullptr);
    EXPECT_EQ(was->m_hObject, pen.m_hObject);
    mem.SelectObject(&pen);
    mem.Rectangle(2, 2, 20, 20);
    mem.FillSolidRect(CRect(0, 0, 5, 5), RGB(1, 2, 3));
    EXPECT_EQ(mem.GetPixel(1, 1), RGB(1, 2, 3));
    client.SelectObject(&brush);
    client.Rectangle(0, 0, 10, 10);
    // Destroyed in reverse order while still selected: each DC puts back what it replaced, so
    // that the bitmap, font, brush and pen can be deleted after it.
  }
  CWnd::DeleteTempMap();
  EXPECT_EQ(winplat::gdi_object_count(), before);
}

}  // namespace
