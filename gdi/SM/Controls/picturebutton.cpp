#include "picturebutton.h"

#include "bitmaporientation.h"

BEGIN_MESSAGE_MAP(CPictureButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CPictureButton::~CPictureButton() {
  if (m_hBitmap) DeleteObject(m_hBitmap);
}

void CPictureButton::SetBitmaps(UINT normalId, UINT pressedId, UINT hoverId) {
  m_nNormalId = normalId;
  m_nPressedId = pressedId;
  m_nHoverId = hoverId;
  m_nSelectedId = normalId;
  m_nDisabledId = normalId;
  m_bHasBitmaps = true;
  if (m_hBitmap) DeleteObject(m_hBitmap);
  m_hBitmap = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(normalId));
  BITMAP bm{};
  if (m_hBitmap && GetObjectW(m_hBitmap, sizeof bm, &bm) && m_hWnd)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPictureButton::PreSubclassWindow() {
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

void CPictureButton::OnMouseMove(UINT, CPoint) {
  if (!m_bTracking) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | TME_HOVER, m_hWnd, 1};
    m_bTracking = TrackMouseEvent(&tme) != FALSE;
  }
  Default();
}

void CPictureButton::OnMouseHover(UINT, CPoint) {
  m_bHover = true;
  Invalidate(TRUE);
}

void CPictureButton::OnMouseLeave() {
  m_bHover = false;
  m_bTracking = false;
  Invalidate(FALSE);
}

void CPictureButton::OnLButtonDown(UINT, CPoint) {
  m_bPressed = true;
  m_bSelected = true;
  Default();
}

void CPictureButton::OnLButtonUp(UINT, CPoint) {
  m_bPressed = false;
  m_bSelected = true;
  Default();
}

UINT CPictureButton::ChooseBitmap() const {
  if (m_bSelected && m_bPressed) return m_nPressedId;
  if (m_bSelected && !m_bHover) return m_nSelectedId;
  if (m_bHover && !m_bPressed) return m_nHoverId;
  if (m_bDisabled) return m_nDisabledId;
  return m_nNormalId;
}

void CPictureButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!(dis->itemState & ODS_FOCUS)) {
    m_bSelected = false;
    m_bPressed = false;
  }
  if (dis->itemState & ODS_DISABLED) {
    m_bDisabled = true;
    m_bSelected = m_bPressed = m_bHover = false;
  } else {
    m_bDisabled = false;
  }
  if (!m_bHasBitmaps) return;
  const UINT id = ChooseBitmap();
  if (m_hBitmap) DeleteObject(m_hBitmap);
  m_hBitmap = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
  m_nDrawnId = id;
  if (!m_hBitmap) return;  // a state whose bitmap is missing shows nothing
  const int width = dis->rcItem.right - dis->rcItem.left;
  const int height = dis->rcItem.bottom - dis->rcItem.top;
  // In a window laid out from the right the button keeps its picture (and the text in it) as drawn.
  const BitmapOrientationKept kept(dis->hDC);
  if (m_bTransparent) {
    DrawTransparent(dis->hDC, m_hBitmap, width, height);
    return;
  }
  HDC src = CreateCompatibleDC(dis->hDC);
  HGDIOBJ old = SelectObject(src, m_hBitmap);
  BitBlt(dis->hDC, 0, 0, width, height, src, 0, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

// The classic transparent blit: work := beneath XOR bitmap, AND mask (set where the bitmap has
// the transparent colour), XOR bitmap again. Where the mask is set that leaves what lay beneath,
// elsewhere the bitmap.
void CPictureButton::DrawTransparent(HDC target, HBITMAP bitmap, int width, int height) const {
  HDC image = CreateCompatibleDC(target);
  HDC mask = CreateCompatibleDC(target);
  HDC work = CreateCompatibleDC(target);
  HBITMAP mask_bitmap = CreateBitmap(width, height, 1, 1, nullptr);
  HBITMAP work_bitmap = CreateCompatibleBitmap(target, width, height);
  if (image && mask && work && mask_bitmap && work_bitmap) {
    HGDIOBJ old_image = SelectObject(image, bitmap);
    HGDIOBJ old_mask = SelectObject(mask, mask_bitmap);
    HGDIOBJ old_work = SelectObject(work, work_bitmap);
    BitBlt(work, 0, 0, width, height, target, 0, 0, SRCCOPY);
    const COLORREF key = m_crTransparent ? m_crTransparent : GetPixel(image, 0, 0);
    // Colour to monochrome: pixels of the background colour become 1, the others 0.
    const COLORREF old_bk = SetBkColor(image, key);
    BitBlt(mask, 0, 0, width, height, image, 0, 0, SRCCOPY);
    SetBkColor(image, old_bk);
    // Monochrome to colour: 1 bits take the background colour, 0 bits the text colour; the
    // mask must be white where it is set and black elsewhere for SRCAND.
    const COLORREF old_work_bk = SetBkColor(work, RGB(255, 255, 255));
    const COLORREF old_work_text = SetTextColor(work, RGB(0, 0, 0));
    BitBlt(work, 0, 0, width, height, image, 0, 0, SRCINVERT);
    BitBlt(work, 0, 0, width, height, mask, 0, 0, SRCAND);
    BitBlt(work, 0, 0, width, height, image, 0, 0, SRCINVERT);
    SetBkColor(work, old_work_bk);
    SetTextColor(work, old_work_text);
    BitBlt(target, 0, 0, width, height, work, 0, 0, SRCCOPY);
    SelectObject(image, old_image);
    SelectObject(mask, old_mask);
    SelectObject(work, old_work);
  }
  if (work_bitmap) DeleteObject(work_bitmap);
  if (mask_bitmap) DeleteObject(mask_bitmap);
  if (work) DeleteDC(work);
  if (mask) DeleteDC(mask);
  if (image) DeleteDC(image);
}
