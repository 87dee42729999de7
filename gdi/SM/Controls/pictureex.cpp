#include "pictureex.h"

#include <objidl.h>
#include <olectl.h>

#include <cstring>

#include "bitmaporientation.h"
#include "parentbackground.h"

namespace {

// A memory DC with the bitmap selected into it: the old bitmap put back, both deleted, all three
// handles cleared.
void ReleaseMemoryDC(HDC* dc, HBITMAP* bitmap, HBITMAP* old) {
  if (*dc) {
    if (*old) SelectObject(*dc, *old);
    DeleteDC(*dc);
  }
  if (*bitmap) DeleteObject(*bitmap);
  *dc = nullptr;
  *bitmap = *old = nullptr;
}

// The frame's delay as a wait: delays of 4 hundredths and less, and a frame without a graphic
// control extension, show for 100 ms.
DWORD FrameWait(UINT delay) { return delay > 4 && delay != 0xFFFFFFFF ? delay * 10 : 100; }

// 3 x 2^(n+1) bytes for a colour table flag and size in a packed byte.
size_t ColourTableBytes(BYTE packed) { return (packed & 0x80) ? 3u * (2u << (packed & 7)) : 0u; }

WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace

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
  // The size is the caller's word: never more than the block holds.
  if (!data || size == 0 || size > GlobalSize(data)) return FALSE;
  m_pRawData = static_cast<const BYTE*>(GlobalLock(data));
  if (!m_pRawData) return FALSE;
  m_nDataSize = size;
  auto unlock = [&] {
    GlobalUnlock(data);
    m_pRawData = nullptr;
  };
  m_bIsGIF = size >= 3 && std::memcmp(m_pRawData, "GIF", 3) == 0;
  if (!m_bIsGIF) {
    unlock();
    return LoadWhole(data, size, false);
  }
  // Header and logical screen descriptor, then the global colour table: refused unless all there.
  if (size < 13 || size < 13 + ColourTableBytes(m_pRawData[10])) {
    unlock();
    UnLoad();
    return FALSE;
  }
  m_PictureSize = SIZE{Le16(m_pRawData + 6), Le16(m_pRawData + 8)};
  m_nGlobalCTSize = ColourTableBytes(m_pRawData[10]);
  const size_t start = 13 + m_nGlobalCTSize;

  m_nCurrOffset = start;
  int graphics = 0;
  while (graphics < 2 && SkipNextGraphicBlock()) ++graphics;
  if (graphics == 0) {  // an empty GIF
    unlock();
    UnLoad();
    return FALSE;
  }
  if (graphics == 1) {
    unlock();
    return LoadWhole(data, size, true);
  }

  m_nCurrOffset = start;
  for (;;) {
    GifFrame frame;
    size_t bytes = 0;
    HGLOBAL block = GetNextFrame(frame, bytes);
    if (!block) break;
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
      GlobalFree(block);
      continue;
    }
    const HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(bytes), FALSE, IID_IPicture,
                                      reinterpret_cast<void**>(&frame.picture));
    stream->Release();  // frees the frame's block
    if (SUCCEEDED(hr)) m_arrFrames.push_back(frame);
  }
  unlock();
  if (m_arrFrames.empty()) {
    UnLoad();
    return FALSE;
  }
  if (!PrepareDC(m_PictureSize.cx, m_PictureSize.cy)) {
    UnLoad();
    return FALSE;
  }
  return TRUE;
}

BOOL CPictureEx::LoadWhole(HGLOBAL data, DWORD size, bool keepSize) {
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(data, FALSE, &stream))) return FALSE;
  const HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                    reinterpret_cast<void**>(&m_pPicture));
  stream->Release();
  if (FAILED(hr)) {
    UnLoad();
    return FALSE;
  }
  if (!keepSize) {
    OLE_XSIZE_HIMETRIC hw = 0;
    OLE_YSIZE_HIMETRIC hh = 0;
    m_pPicture->get_Width(&hw);
    m_pPicture->get_Height(&hh);
    HDC dc = m_hWnd ? ::GetDC(m_hWnd) : nullptr;
    if (!dc) {
      UnLoad();
      return FALSE;
    }
    m_PictureSize = SIZE{MulDiv(hw, GetDeviceCaps(dc, LOGPIXELSX), 2540), MulDiv(hh, GetDeviceCaps(dc, LOGPIXELSY), 2540)};
    ::ReleaseDC(m_hWnd, dc);
  }
  if (!PrepareDC(m_PictureSize.cx, m_PictureSize.cy)) {
    UnLoad();
    return FALSE;
  }
  return TRUE;
}

BOOL CPictureEx::PrepareDC(int width, int height) {
  if (!m_hWnd || width <= 0 || height <= 0) return FALSE;
  SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HDC window = ::GetDC(m_hWnd);
  if (!window) return FALSE;
  m_hMemDC = CreateCompatibleDC(window);
  m_hBitmap = m_hMemDC ? CreateCompatibleBitmap(window, width, height) : nullptr;
  ::ReleaseDC(m_hWnd, window);
  if (!m_hBitmap) return FALSE;  // UnLoad frees the context
  m_hOldBitmap = static_cast<HBITMAP>(SelectObject(m_hMemDC, m_hBitmap));
  if (!TakeBackground(m_hMemDC, width, height)) return FALSE;
  FillBackground(RECT{0, 0, width, height});
  m_bIsInitialized = true;
  return TRUE;
}

bool CPictureEx::TakeBackground(HDC like, int width, int height) {
  m_hBackDC = CreateCompatibleDC(like);
  m_hBackBitmap = m_hBackDC ? CreateCompatibleBitmap(like, width, height) : nullptr;
  if (!m_hBackBitmap) return false;  // UnLoad frees the context
  m_hBackOldBitmap = static_cast<HBITMAP>(SelectObject(m_hBackDC, m_hBackBitmap));
  const RECT all{0, 0, width, height};
  FillRect(m_hBackDC, &all, GetSysColorBrush(COLOR_BTNFACE));  // for a parent that paints nothing
  HWND parent = ::GetParent(m_hWnd);
  HDC window = ::GetDC(m_hWnd);
  if (!parent || !window) {
    if (window) ::ReleaseDC(m_hWnd, window);
    return true;
  }
  // The parent erases into a picture laid out as the control's own DC, at the control's place on
  // it (both mirrored alike), which then holds the pixels as the screen shows them; they are
  // copied as they stand, since the paint handler's copy to the screen keeps the picture's
  // orientation (a printer in a right-to-left window is not drawn backwards).
  HDC under = CreateCompatibleDC(window);
  HBITMAP underBitmap = under ? CreateCompatibleBitmap(window, width, height) : nullptr;
  if (underBitmap) {
    HGDIOBJ old = SelectObject(under, underBitmap);
    SetLayout(under, GetLayout(window));
    FillRect(under, &all, GetSysColorBrush(COLOR_BTNFACE));
    PaintParentBackground(m_hWnd, under);
    SetLayout(under, 0);
    BitBlt(m_hBackDC, 0, 0, width, height, under, 0, 0, SRCCOPY);
    SelectObject(under, old);
    DeleteObject(underBitmap);
  }
  if (under) DeleteDC(under);
  ::ReleaseDC(m_hWnd, window);
  return true;
}

// ---- the GIF's blocks -------------------------------------------------------------------------

CPictureEx::Block CPictureEx::GetNextBlock() const {
  if (m_nCurrOffset >= m_nDataSize) return Block::Unknown;
  switch (m_pRawData[m_nCurrOffset]) {
    case 0x2C: return Block::Image;
    case 0x3B: return Block::Trailer;
    case 0x21:
      if (m_nCurrOffset + 1 >= m_nDataSize) return Block::Unknown;
      switch (m_pRawData[m_nCurrOffset + 1]) {
        case 0xF9: return Block::ControlExt;
        case 0x01: return Block::PlainText;
        case 0xFE: return Block::Comment;
        case 0xFF: return Block::Application;
        default: return Block::Unknown;
      }
    default: return Block::Unknown;
  }
}

long CPictureEx::GetSubBlocksLen(size_t offset) const {
  size_t at = offset;
  for (;;) {
    if (at >= m_nDataSize) return 0;
    const BYTE n = m_pRawData[at];
    at += 1 + n;
    if (at - offset > 0x7FFFFFFE) return 0;
    if (n == 0) return static_cast<long>(at - offset);
  }
}

long CPictureEx::GetNextBlockLen() const {
  const size_t at = m_nCurrOffset;
  size_t header = 0;
  switch (GetNextBlock()) {
    case Block::ControlExt: header = 8; break;
    case Block::Trailer: header = 1; break;
    case Block::Application: header = 14; break;
    case Block::Comment: header = 2; break;
    case Block::PlainText: header = 15; break;
    case Block::Image: {
      if (m_nDataSize - at < 10) return 0;
      header = 10 + ColourTableBytes(m_pRawData[at + 9]) + 1;  // descriptor, local table, LZW code size
      break;
    }
    case Block::Unknown: return 0;
  }
  if (header > m_nDataSize - at) return 0;
  const Block kind = GetNextBlock();
  if (kind == Block::ControlExt || kind == Block::Trailer) return static_cast<long>(header);
  const long chain = GetSubBlocksLen(at + header);
  if (chain <= 0 || static_cast<size_t>(chain) > 0x7FFFFFFE - header) return 0;
  return static_cast<long>(header + static_cast<size_t>(chain));
}

bool CPictureEx::SkipNextBlock() {
  const long n = GetNextBlockLen();
  if (n <= 0) return false;
  m_nCurrOffset += static_cast<size_t>(n);
  return true;
}

bool CPictureEx::SkipNextGraphicBlock() {
  if (!m_pRawData) return false;
  auto skipOthers = [&] {
    for (Block b = GetNextBlock(); b == Block::Application || b == Block::Comment; b = GetNextBlock())
      if (!SkipNextBlock()) return false;
    return true;
  };
  if (!skipOthers()) return false;
  Block b = GetNextBlock();
  if (b == Block::ControlExt) {
    if (!SkipNextBlock() || !skipOthers()) return false;
    b = GetNextBlock();
  }
  if (b != Block::Image && b != Block::PlainText) return false;
  return SkipNextBlock();
}

HGLOBAL CPictureEx::GetNextFrame(GifFrame& frame, size_t& bytes) {
  if (!m_pRawData) return nullptr;
  for (Block b = GetNextBlock(); b == Block::Application || b == Block::Comment; b = GetNextBlock())
    if (!SkipNextBlock()) return nullptr;
  const size_t start = m_nCurrOffset;
  frame.delay = 0xFFFFFFFF;
  frame.disposal = 0;
  if (GetNextBlock() == Block::ControlExt) {
    if (GetNextBlockLen() <= 0) return nullptr;
    const BYTE* gce = m_pRawData + m_nCurrOffset;
    frame.delay = Le16(gce + 4);
    frame.disposal = (gce[3] >> 2) & 7;
    SkipNextBlock();
    for (Block b = GetNextBlock(); b == Block::Application || b == Block::Comment; b = GetNextBlock())
      if (!SkipNextBlock()) return nullptr;
  }
  const Block kind = GetNextBlock();
  if (kind != Block::Image && kind != Block::PlainText) return nullptr;
  const long length = GetNextBlockLen();
  if (length <= 0) return nullptr;
  if (kind == Block::Image) {
    const BYTE* desc = m_pRawData + m_nCurrOffset;
    frame.position = POINT{Le16(desc + 1), Le16(desc + 3)};
    frame.size = SIZE{Le16(desc + 5), Le16(desc + 7)};
  }
  const size_t end = m_nCurrOffset + static_cast<size_t>(length);
  const size_t head = 13 + m_nGlobalCTSize;
  bytes = head + (end - start) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes);
  m_nCurrOffset = end;
  if (!block) return nullptr;
  BYTE* out = static_cast<BYTE*>(GlobalLock(block));
  std::memcpy(out, m_pRawData, head);
  std::memcpy(out + head, m_pRawData + start, end - start);
  out[bytes - 1] = 0x3B;
  GlobalUnlock(block);
  return block;
}

// ---- drawing and animation --------------------------------------------------------------------

BOOL CPictureEx::Draw() {
  if (!m_bIsInitialized) return FALSE;
  if (IsAnimatedGIF()) {
    if (m_hThread) return FALSE;  // already playing these frames
    m_bExitThread = false;
    m_hThread = CreateThread(nullptr, 0, _ThreadAnimation, this, CREATE_SUSPENDED, nullptr);
    if (m_hThread) ResumeThread(m_hThread);
    return FALSE;
  }
  if (!m_pPicture) return FALSE;
  OLE_XSIZE_HIMETRIC hw = 0;
  OLE_YSIZE_HIMETRIC hh = 0;
  m_pPicture->get_Width(&hw);
  m_pPicture->get_Height(&hh);
  if (FAILED(m_pPicture->Render(m_hMemDC, 0, 0, m_PictureSize.cx, m_PictureSize.cy, 0, hh, hw, -hh, nullptr)))
    return FALSE;
  Invalidate(FALSE);
  return TRUE;
}

DWORD WINAPI CPictureEx::_ThreadAnimation(LPVOID param) {
  static_cast<CPictureEx*>(param)->RunAnimation();
  return 0;
}

void CPictureEx::FillBackground(const RECT& area) const {
  BitBlt(m_hMemDC, area.left, area.top, area.right - area.left, area.bottom - area.top, m_hBackDC, area.left, area.top,
         SRCCOPY);
}

void CPictureEx::SaveUnder(const GifFrame& frame) {
  m_hDispMemDC = CreateCompatibleDC(m_hMemDC);
  m_hDispMemBM = m_hDispMemDC ? CreateCompatibleBitmap(m_hMemDC, frame.size.cx, frame.size.cy) : nullptr;
  if (!m_hDispMemBM) {
    if (m_hDispMemDC) DeleteDC(m_hDispMemDC);
    m_hDispMemDC = nullptr;
    return;
  }
  m_hDispOldBM = static_cast<HBITMAP>(SelectObject(m_hDispMemDC, m_hDispMemBM));
  BitBlt(m_hDispMemDC, 0, 0, frame.size.cx, frame.size.cy, m_hMemDC, frame.position.x, frame.position.y, SRCCOPY);
}

void CPictureEx::DisposeFrame(const GifFrame& frame) {
  if (frame.disposal == 2) {
    FillBackground(RECT{frame.position.x, frame.position.y, frame.position.x + frame.size.cx,
                        frame.position.y + frame.size.cy});
  } else if (frame.disposal == 3 && m_hDispMemDC) {
    BitBlt(m_hMemDC, frame.position.x, frame.position.y, frame.size.cx, frame.size.cy, m_hDispMemDC, 0, 0, SRCCOPY);
    SelectObject(m_hDispMemDC, m_hDispOldBM);
    DeleteDC(m_hDispMemDC);
    DeleteObject(m_hDispMemBM);
    m_hDispMemDC = nullptr;
    m_hDispMemBM = m_hDispOldBM = nullptr;
  }
}

void CPictureEx::RunAnimation() {
  DisposeFrame(m_arrFrames[m_nCurrFrame]);  // the frame shown when the animation last stopped
  while (!m_bExitThread) {
    const GifFrame& frame = m_arrFrames[m_nCurrFrame];
    if (frame.picture) {
      if (frame.disposal == 3) SaveUnder(frame);
      OLE_XSIZE_HIMETRIC hw = 0;
      OLE_YSIZE_HIMETRIC hh = 0;
      frame.picture->get_Width(&hw);
      frame.picture->get_Height(&hh);
      if (SUCCEEDED(frame.picture->Render(m_hMemDC, frame.position.x, frame.position.y, frame.size.cx, frame.size.cy,
                                          0, hh, hw, -hh, nullptr)))
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
      FrameShown(m_nCurrFrame);
    }
    if (m_bExitThread) break;
    WaitForSingleObject(m_hExitEvent, FrameWait(frame.delay));
    if (m_bExitThread) break;
    DisposeFrame(frame);
    if (++m_nCurrFrame >= m_arrFrames.size()) {
      m_nCurrFrame = 0;
      FillBackground(RECT{0, 0, m_PictureSize.cx, m_PictureSize.cy});
    }
  }
}

void CPictureEx::Stop() {
  if (!m_hThread) return;
  m_bExitThread = true;
  SetEvent(m_hExitEvent);
  // The thread draws and checks the flag between its waits on the event, so it ends soon; nothing
  // it uses may be freed before it has.
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  ResetEvent(m_hExitEvent);
  m_bExitThread = false;
}

void CPictureEx::UnLoad() {
  Stop();
  if (m_pPicture) m_pPicture->Release();
  m_pPicture = nullptr;
  for (GifFrame& f : m_arrFrames)
    if (f.picture) f.picture->Release();
  m_arrFrames.clear();
  ReleaseMemoryDC(&m_hDispMemDC, &m_hDispMemBM, &m_hDispOldBM);
  ReleaseMemoryDC(&m_hMemDC, &m_hBitmap, &m_hOldBitmap);
  ReleaseMemoryDC(&m_hBackDC, &m_hBackBitmap, &m_hBackOldBitmap);
  m_bIsInitialized = m_bIsGIF = false;
  m_pRawData = nullptr;
  m_nCurrOffset = m_nDataSize = m_nGlobalCTSize = m_nCurrFrame = 0;
  m_PictureSize = SIZE{};
}

void CPictureEx::OnPaint() {
  CPaintDC dc(this);
  const BitmapOrientationKept kept(dc.m_hDC);
  if (m_hMemDC) BitBlt(dc.m_hDC, 0, 0, m_PictureSize.cx, m_PictureSize.cy, m_hMemDC, 0, 0, SRCCOPY);
}

void CPictureEx::OnDestroy() {
  Stop();
  CStatic::OnDestroy();
}
