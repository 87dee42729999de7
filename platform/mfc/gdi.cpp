// GDI wrappers: objects that delete what they own, device contexts that put back what they
// replaced before they are deleted or released.
#include "afximpl.h"

using afx::module;

// Ties GDI handles to C++ objects in two ways: a wrapper filled through Attach is responsible for
// its handle, while one made by FromHandle is a temporary, kept per thread in the module's maps,
// that must not delete it. Selecting into a CDC records the first handle replaced for each kind of
// object, and RestoreSelections later works from that record. The paint, client and window
// contexts acquire their handle in the constructor and give it back in the destructor, leaving the
// wrapper empty so that the base destructor finds nothing to delete.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

// ---- objects ------------------------------------------------------------------------------------

CGdiObject::~CGdiObject() { DeleteObject(); }

// Repeated calls on one thread return the same wrapper until CWnd::DeleteTempMap frees it, so the
// pointer is not one to store for later messages.
CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ hObject) {
  if (!hObject) return nullptr;
  auto& m = module();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  // The lookup inserts an empty slot for a new handle, and the reference lets the code below fill
  // it in place.
  CGdiObject*& slot = m.temps[GetCurrentThreadId()].gdi[hObject];
  if (!slot) {
    switch (GetObjectType(hObject)) {
      case OBJ_PEN: slot = new CPen; break;
      case OBJ_BRUSH: slot = new CBrush; break;
      case OBJ_FONT: slot = new CFont; break;
      case OBJ_BITMAP: slot = new CBitmap; break;
      case OBJ_REGION: slot = new CRgn; break;
      default: slot = new CGdiObject; break;
    }
    slot->m_hObject = hObject;
  }
  return slot;
}

// A null handle is refused, so the creating methods can pass a failed system call straight in and
// return FALSE. A wrapper that already holds a handle keeps it.
BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  if (!hObject || m_hObject) return FALSE;
  m_hObject = hObject;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

// The member is emptied before the handle is deleted, so a second call, or the destructor after an
// explicit call, does nothing.
BOOL CGdiObject::DeleteObject() {
  HGDIOBJ h = Detach();
  return h ? ::DeleteObject(h) : FALSE;
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectW(m_hObject, nCount, lpObject); }

// The destructor will later pass the stock handle to DeleteObject, which Windows tolerates for
// stock objects.
BOOL CGdiObject::CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }

BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC* pDC) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, lpszFaceName ? lpszFaceName : u"", LF_FACESIZE);
  // Without a device context the screen's is borrowed for the resolution, and it has to be
  // released below.
  HDC dc = pDC ? pDC->m_hDC : ::GetDC(nullptr);
  // Tenths of a point to pixels of the device, rounded.
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  // There are 720 tenths of a point to the inch, and adding 360 rounds to nearest. For 120 (12
  // points) at 96 dpi, (11520 + 360) / 720 gives 16, stored as -16; the negative sign asks for
  // character height rather than cell height.
  lf.lfHeight = -((nPointSize * dpi + 360) / 720);
  if (!pDC) ::ReleaseDC(nullptr, dc);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCEW(nIDResource)); }
BOOL CBitmap::LoadBitmap(LPCWSTR lpszResourceName) {
  return Attach(::LoadBitmapW(AfxGetResourceHandle(), lpszResourceName));
}
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

// ---- device contexts ------------------------------------------------------------------------------

namespace {
// Gives the index in original_ for the kinds of object that are put back later. Others, such as
// regions, give -1 and are not recorded.
int slot_of(HGDIOBJ h) {
  switch (GetObjectType(h)) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return 0;
    case OBJ_BRUSH: return 1;
    case OBJ_FONT: return 2;
    case OBJ_BITMAP: return 3;
    default: return -1;
  }
}
}  // namespace

CDC::~CDC() {
  if (m_hDC) DeleteDC();
}

CDC* PASCAL CDC::FromHandle(HDC hDC) {
  if (!hDC) return nullptr;
  auto& m = module();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  CDC*& slot = m.temps[GetCurrentThreadId()].dcs[hDC];
  if (!slot) {
    slot = new CDC;
    slot->m_hDC = slot->m_hAttribDC = hDC;
  }
  return slot;
}

BOOL CDC::Attach(HDC hDC) {
  if (!hDC || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = hDC;
  return TRUE;
}

// The remembered originals are forgotten, not selected back, so a caller that is about to release
// the context runs RestoreSelections first.
HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  for (auto& o : original_) o = nullptr;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }

// Windows does not delete a pen, brush or font while it is selected in a context, so the originals
// go back in before the wrappers delete theirs. Emptying each slot makes a second call harmless.
void CDC::RestoreSelections() {
  for (auto& o : original_) {
    if (o && m_hDC) ::SelectObject(m_hDC, o);
    o = nullptr;
  }
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  RestoreSelections();
  // Detach empties the wrapper first, so the destructor will not delete the context again.
  return ::DeleteDC(Detach());
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) {
  if (!m_hDC || !hObject) return nullptr;
  HGDIOBJ old = ::SelectObject(m_hDC, hObject);
  const int slot = slot_of(hObject);
  // Only the first replacement counts. If pens A and then B are selected over the context's own
  // pen S, slot 0 keeps S, and A is not recorded when B replaces it.
  if (old && old != HGDI_ERROR && slot >= 0 && !original_[slot]) original_[slot] = old;
  return old == HGDI_ERROR ? nullptr : old;
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
  return pObject ? CGdiObject::FromHandle(SelectObject(pObject->m_hObject)) : nullptr;
}
CPen* CDC::SelectObject(CPen* pPen) {
  return pPen ? static_cast<CPen*>(CGdiObject::FromHandle(SelectObject(pPen->m_hObject))) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* pBrush) {
  return pBrush ? static_cast<CBrush*>(CGdiObject::FromHandle(SelectObject(pBrush->m_hObject))) : nullptr;
}
CFont* CDC::SelectObject(CFont* pFont) {
  return pFont ? static_cast<CFont*>(CGdiObject::FromHandle(SelectObject(pFont->m_hObject))) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  return pBitmap ? static_cast<CBitmap*>(CGdiObject::FromHandle(SelectObject(pBitmap->m_hObject))) : nullptr;
}
CGdiObject* CDC::SelectStockObject(int nIndex) { return CGdiObject::FromHandle(SelectObject(::GetStockObject(nIndex))); }

CPoint CDC::MoveTo(int x, int y) {
  POINT old{};
  ::MoveToEx(m_hDC, x, y, &old);
  return CPoint(old);
}

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  // The background colour fills an opaque text rectangle: no brush is made.
  const COLORREF old = ::SetBkColor(m_hDC, c);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
  // The right and bottom edges are exclusive: x 10 with cx 5 gives right 15 and fills columns 10
  // to 14.
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, c);
}

// Top and left stop one pixel short, so the corners they share with the other two edges take
// bottomRight. In a 10 by 10 rectangle at the origin, the top covers columns 0 to 8 and the right
// edge all of column 9.
void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
  const int x = r->left, y = r->top, cx = r->right - r->left, cy = r->bottom - r->top;
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

CSize CDC::GetTextExtent(LPCWSTR s, int n) const {
  SIZE size{};
  ::GetTextExtentPoint32W(m_hAttribDC ? m_hAttribDC : m_hDC, s, n, &size);
  return CSize(size);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(AfxSafeHwnd(pWnd)) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
// EndPaint needs the same window and paint structure that BeginPaint filled, which is why both are
// members. Detach keeps the base destructor from deleting a context that EndPaint gives back.
CPaintDC::~CPaintDC() {
  RestoreSelections();
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(AfxSafeHwnd(pWnd)) { Attach(::GetDC(m_hWnd)); }
// Selections are restored while the handle is still in the wrapper, since Detach clears both the
// handle and the record.
CClientDC::~CClientDC() {
  RestoreSelections();
  ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(AfxSafeHwnd(pWnd)) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() {
  RestoreSelections();
  ::ReleaseDC(m_hWnd, Detach());
}
