#include "pictureex.h"

#include <winplat/gdi.h>

#include <cstring>

BEGIN_MESSAGE_MAP(CPictureEx, CStatic)
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPictureEx::CPictureEx() { m_hExitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

CPictureEx::~CPictureEx() {
  UnLoad();
  if (m_hExitEvent) CloseHandle(m_hExitEvent);
}

BOOL CPictureEx::Load(LPCWSTR name, LPCWSTR type) { return Load(AfxGetResourceHandle(), name, type); }

BOOL CPictureEx::Load(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC info = FindResourceW(module, name, type);
  if (!info) return FALSE;
  HGLOBAL res = LoadResource(module, info);
  const DWORD size = SizeofResource(module, info);
  const void* bytes = res ? LockResource(res) : nullptr;
  if (!bytes || size == 0) return FALSE;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, size);
  if (!copy) return FALSE;
  void* dst = GlobalLock(copy);
  if (!dst) {
    GlobalFree(copy);
    return FALSE;
  }
  std::memcpy(dst, bytes, size);
  GlobalUnlock(copy);
  const BOOL loaded = Load(copy, size);
  GlobalFree(copy);
  return loaded;
}

BOOL CPictureEx::Load(HGLOBAL data, DWORD size) {
  UnLoad();
  const BYTE* bytes = data ? static_cast<const BYTE*>(GlobalLock(data)) : nullptr;
  if (!bytes) return FALSE;
  HBITMAP picture = winplat::bitmap_from_bmp(bytes, size, true);
  GlobalUnlock(data);
  if (!picture) return FALSE;
  BITMAP bm{};
  GetObjectW(picture, sizeof bm, &bm);
  if (!PrepareDC(bm.bmWidth, bm.bmHeight)) {
    DeleteObject(picture);
    return FALSE;
  }
  m_hDispMemBM = picture;  // held until Draw
  return TRUE;
}

BOOL CPictureEx::PrepareDC(int width, int height) {
  if (!m_hWnd) return FALSE;
  SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HDC window = ::GetDC(m_hWnd);
  if (!window) return FALSE;
  m_hMemDC = CreateCompatibleDC(window);
  m_hBitmap = m_hMemDC ? CreateCompatibleBitmap(window, width, height) : nullptr;
  ::ReleaseDC(m_hWnd, window);
  if (!m_hBitmap) {
    if (m_hMemDC) DeleteDC(m_hMemDC);
    m_hMemDC = nullptr;
    return FALSE;
  }
  m_hOldBitmap = static_cast<HBITMAP>(SelectObject(m_hMemDC, m_hBitmap));
  m_PictureSize = SIZE{width, height};
  m_clrBackground = GetSysColor(COLOR_BTNFACE);
  FillBackground(RECT{0, 0, width, height});
  m_bIsInitialized = true;
  return TRUE;
}

void CPictureEx::FillBackground(const RECT& area) const {
  HBRUSH brush = CreateSolidBrush(m_clrBackground);
  if (!brush) return;
  FillRect(m_hMemDC, &area, brush);
  DeleteObject(brush);
}

BOOL CPictureEx::Draw() {
  if (!m_bIsInitialized || !m_hDispMemBM) return FALSE;
  HDC source = CreateCompatibleDC(m_hMemDC);
  if (!source) return FALSE;
  HGDIOBJ old = SelectObject(source, m_hDispMemBM);
  const BOOL drawn = BitBlt(m_hMemDC, 0, 0, m_PictureSize.cx, m_PictureSize.cy, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  if (drawn) Invalidate(FALSE);
  return drawn;
}

void CPictureEx::Stop() {}

void CPictureEx::UnLoad() {
  Stop();
  if (m_hMemDC) {
    SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteDC(m_hMemDC);
  }
  if (m_hBitmap) DeleteObject(m_hBitmap);
  if (m_hDispMemBM) DeleteObject(m_hDispMemBM);
  m_hMemDC = nullptr;
  m_hBitmap = m_hOldBitmap = m_hDispMemBM = nullptr;
  m_bIsInitialized = m_bIsGIF = false;
  m_nCurrOffset = m_nDataSize = m_nGlobalCTSize = m_nCurrFrame = 0;
  m_PictureSize = SIZE{};
}

void CPictureEx::OnPaint() {
  CPaintDC dc(this);
  if (m_hMemDC) BitBlt(dc.m_hDC, 0, 0, m_PictureSize.cx, m_PictureSize.cy, m_hMemDC, 0, 0, SRCCOPY);
}

void CPictureEx::OnDestroy() {
  Stop();
  CStatic::OnDestroy();
}
