// The class library: objects with run-time classes, the application and its threads, windows
// with message maps, dialogs with data exchange, the standard controls, GDI wrappers, text,
// and files. A static library (platform/mfc): each program or DLL that links it has its own
// application object, resource handle, window map and window procedure.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <climits>
#include <cstdarg>
#include <string>

#define afx_msg
// Gives the library's free functions one calling convention; declarations and definitions must
// both carry it to match.
#define AFXAPI WINAPI
#ifndef PASCAL
#define PASCAL
#endif

// These names are needed early because the classes refer to each other by pointer: CFont, for one,
// takes a CDC* before CDC is defined.
class CObject;
class CCmdTarget;
class CWnd;
class CDC;
class CWinThread;
class CWinApp;
class CScrollBar;
class CArchive;

// Messages and records the library names whether or not the platform's headers have them yet.
#ifndef ICON_SMALL
#define ICON_SMALL 0
// Defined along with ICON_SMALL, on the assumption that a header having one has both.
// CWnd::SetIcon and GetIcon send them.
#define ICON_BIG 1
#endif
// Only pointers to the record are used here, so the declaration is enough for ON_WM_HELPINFO and
// OnHelpInfo.
struct tagHELPINFO;
typedef struct tagHELPINFO HELPINFO;

// A null wrapper gives a null handle.
inline HWND AfxSafeHwnd(const CWnd* pWnd);

// ---- run-time classes -------------------------------------------------------------------------

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  // Null for a class declared with IMPLEMENT_DYNAMIC, which cannot be created by name;
  // IMPLEMENT_DYNCREATE fills it in.
  CObject* (PASCAL* m_pfnCreateObject)();
  // A function rather than a pointer to the base's record, so that the base's record is made when
  // first asked for and no order of static initialisation between source files matters.
  CRuntimeClass* (PASCAL* m_pfnGetBaseClass)();
  CObject* CreateObject();
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

// Yields the one record of the class, so two classes can be compared by address.
#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// Leaves the access at public, so a class states its own access after it. The override requires a
// base that has GetRuntimeClass, which means CObject at the root.
#define DECLARE_DYNAMIC(class_name) \
 public:                            \
  static CRuntimeClass* PASCAL GetThisClass(); \
  CRuntimeClass* GetRuntimeClass() const override;

// Adds the static creator that IMPLEMENT_DYNCREATE defines; the two macros have to be used as a
// pair.
#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* PASCAL CreateObject();

// The record is a static local, built on the first call and the same object from then on. Its name
// is the class name as written, and its base link is the base class's GetThisClass.
#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, pfnNew)                               \
  CRuntimeClass* PASCAL class_name::GetThisClass() {                                                  \
    static CRuntimeClass rc = {#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, pfnNew,     \
                               &base_class_name::GetThisClass};                                     \
    return &rc;                                                                                       \
  }                                                                                                   \
  CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

// The class needs a default constructor, as CreateObject makes it with a plain new. The caller
// owns the object.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                    \
  CObject* PASCAL class_name::CreateObject() { return new class_name; }    \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)

class CObject {
 public:
  static CRuntimeClass* PASCAL GetThisClass();
  virtual CRuntimeClass* GetRuntimeClass() const;
  // Virtual so that an object can be deleted through a base pointer, as CException::Delete does
  // for derived exceptions.
  virtual ~CObject() = default;
  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  virtual void Serialize(CArchive& ar);

 protected:
  CObject() = default;

 private:
  // Copying is deleted for the whole hierarchy: two copies of a window, GDI or file wrapper would
  // each hold the same handle. It also means derived objects are passed by pointer or reference.
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

// ---- text -----------------------------------------------------------------------------------

class CString {
 public:
  CString() = default;
  CString(LPCWSTR s) : s_(s ? s : u"") {}
  // Takes exactly n characters without looking for a terminator, so s must have that many. A null
  // s or an n of 0 or less gives an empty string.
  CString(LPCWSTR s, int n) : s_(s ? s : u"", s && n > 0 ? static_cast<size_t>(n) : 0) {}
  // A repeat of 0 or less gives an empty string. The constructor is not explicit, so a single
  // character converts to a CString where one is expected.
  CString(WCHAR ch, int repeat = 1) : s_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
  CString(const std::u16string& s) : s_(s) {}

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // Goes through at(), so an index equal to the length throws std::out_of_range, and so does a
  // negative one, which becomes a huge unsigned value.
  WCHAR GetAt(int i) const { return s_.at(static_cast<size_t>(i)); }
  void SetAt(int i, WCHAR ch) { s_.at(static_cast<size_t>(i)) = ch; }
  WCHAR operator[](int i) const { return GetAt(i); }
  // Lets a CString go wherever a wide string is wanted. The pointer is only good until the string
  // is changed or destroyed.
  operator LPCWSTR() const { return s_.c_str(); }
  LPCWSTR GetString() const { return s_.c_str(); }
  const std::u16string& str() const { return s_; }

  // Null is taken as the empty string, as in the constructor; operator+= below likewise ignores
  // null.
  CString& operator=(LPCWSTR s) { s_ = s ? s : u""; return *this; }
  CString& operator+=(const CString& s) { s_ += s.s_; return *this; }
  CString& operator+=(LPCWSTR s) { if (s) s_ += s; return *this; }
  CString& operator+=(WCHAR ch) { s_ += ch; return *this; }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, LPCWSTR b) { return CString(a.s_ + (b ? b : u"")); }
  friend CString operator+(LPCWSTR a, const CString& b) { return CString((a ? a : u"") + b.s_); }
  friend CString operator+(const CString& a, WCHAR b) { return CString(a.s_ + b); }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  // The overloads for plain pointers compare without building a temporary CString, and treat null
  // as equal to an empty string.
  friend bool operator==(const CString& a, LPCWSTR b) { return a.s_ == (b ? b : u""); }
  friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }
  // Orders by code unit, so case counts and the order is not a language's alphabetical one. It is
  // what lets CString serve as a key in sorted containers.
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

  int Compare(LPCWSTR s) const;
  int CompareNoCase(LPCWSTR s) const;
  CString Left(int n) const;
  CString Right(int n) const;
  // The default n stands for the rest of the string.
  CString Mid(int first, int n = INT_MAX) const;
  int Find(WCHAR ch, int start = 0) const;
  int Find(LPCWSTR sub, int start = 0) const;
  int ReverseFind(WCHAR ch) const;
  int Replace(LPCWSTR old_text, LPCWSTR new_text);
  CString& MakeUpper();
  CString& MakeLower();
  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();

  // Windows printf semantics (the platform's one formatter).
  void Format(LPCWSTR fmt, ...);
  void FormatV(LPCWSTR fmt, va_list args);
  // Arguments after fmt pass through the ellipsis unconverted, so a CString has to be given as
  // GetString() or cast to LPCWSTR.
  void AppendFormat(LPCWSTR fmt, ...);
  // The string from the current resource handle's string table.
  BOOL LoadString(UINT nID);
  // Names the module to search, for text that does not live in the current resource handle.
  BOOL LoadString(HINSTANCE hInstance, UINT nID);

  // At least nMinBufLength characters (and a terminator) to write into; ReleaseBuffer takes the
  // length given, or up to the first terminator when -1.
  LPWSTR GetBuffer(int nMinBufLength = 0);
  LPWSTR GetBufferSetLength(int nNewLength);
  void ReleaseBuffer(int nNewLength = -1);

 private:
  std::u16string s_;
};

// ---- geometry -------------------------------------------------------------------------------

class CSize : public SIZE {
 public:
  // The geometry classes add no data to the platform structures they derive from, so their
  // addresses can go directly to API calls. The default constructors zero the fields, which the
  // plain structures do not.
  CSize() : SIZE{0, 0} {}
  CSize(int x, int y) : SIZE{x, y} {}
  CSize(SIZE s) : SIZE(s) {}
  friend bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
  friend bool operator!=(const CSize& a, const CSize& b) { return !(a == b); }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x_, int y_) : POINT{x_, y_} {}
  CPoint(POINT p) : POINT(p) {}
  // Unpacks a mouse message's coordinates. The casts to short keep the sign, which matters left of
  // or above the origin: 0x0005FFFE gives x = -2 and y = 5, where a plain LOWORD would give 65534.
  // Explicit, so that integers do not turn into points unnoticed.
  explicit CPoint(LPARAM lp)
      : POINT{static_cast<short>(LOWORD(static_cast<DWORD>(lp))), static_cast<short>(HIWORD(static_cast<DWORD>(lp)))} {}
  void Offset(int dx, int dy) { x += dx; y += dy; }
  friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
  friend bool operator!=(const CPoint& a, const CPoint& b) { return !(a == b); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  // The difference of two points is a size, while subtracting a size gives a point; the argument's
  // type picks the overload.
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  // Dereferences r, so it must not be null.
  CRect(LPCRECT r) : RECT(*r) {}
  // The right and bottom edges are exclusive: point (10, 20) with size (30, 40) gives {10, 20, 40,
  // 60}.
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  // Negative when the edges are the wrong way round; call NormalizeRect first if the rectangle may
  // come from a drag in any direction.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division drops the half: edges 1 and 4 give 2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // Stricter than IsRectEmpty: {5, 5, 5, 9} has no width and so is empty, but it is not null.
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // The left and top edges count as inside, the right and bottom ones do not.
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  // Inflating by the negated amounts moves each side inward, so the width shrinks by twice dx.
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  void NormalizeRect();
  // Returns FALSE and leaves this rectangle empty when a and b do not overlap.
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  // With the const version below, lets a CRect be passed to API calls without taking its address.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  friend bool operator==(const CRect& a, const CRect& b) { return ::EqualRect(&a, &b); }
  friend bool operator!=(const CRect& a, const CRect& b) { return !(a == b); }
};

// ---- GDI objects ----------------------------------------------------------------------------

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  HGDIOBJ m_hObject = nullptr;
  CGdiObject() = default;
  ~CGdiObject() override;
  // Converts without checking; the derived classes add typed versions, so that a CPen can be
  // passed directly where an HPEN is expected.
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // A wrapper of a handle the caller keeps: temporary, freed when the thread is next idle.
  static CGdiObject* PASCAL FromHandle(HGDIOBJ hObject);
  BOOL Attach(HGDIOBJ hObject);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int nCount, LPVOID lpObject) const;
  BOOL CreateStockObject(int nIndex);
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  // A constructor cannot return CreatePen's result. Code that must notice a failure constructs an
  // empty pen and calls CreatePen itself.
  CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) { return Attach(::CreatePen(nPenStyle, nWidth, crColor)); }
  operator HPEN() const { return static_cast<HPEN>(GetSafeHandle()); }
  // The downcast is unchecked, here and in the sibling classes: the caller vouches that the handle
  // is of this kind. The wrapper may be a temporary one and is not for keeping.
  static CPen* PASCAL FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  // Explicit because a COLORREF is a plain integer, which would otherwise turn into a brush
  // anywhere one is accepted.
  explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
  BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
  BOOL CreateHatchBrush(int nIndex, COLORREF crColor) { return Attach(::CreateHatchBrush(nIndex, crColor)); }
  // Makes a new solid brush from the colour as it is now. It is an ordinary brush for this object
  // to hold, and it does not follow a later change of the system colours.
  BOOL CreateSysColorBrush(int nIndex) { return Attach(::CreateSolidBrush(::GetSysColor(nIndex))); }
  operator HBRUSH() const { return static_cast<HBRUSH>(GetSafeHandle()); }
  static CBrush* PASCAL FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  BOOL CreateFontIndirect(const LOGFONTW* lf) { return Attach(::CreateFontIndirectW(lf)); }
  BOOL CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC* pDC = nullptr);
  // Returns the number of bytes stored, so 0 means failure.
  int GetLogFont(LOGFONTW* lf) const { return GetObject(sizeof(LOGFONTW), lf); }
  operator HFONT() const { return static_cast<HFONT>(GetSafeHandle()); }
  static CFont* PASCAL FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  // From the current resource handle.
  BOOL LoadBitmap(UINT nIDResource);
  BOOL LoadBitmap(LPCWSTR lpszResourceName);
  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
  }
  BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
  // Fills in the bitmap's dimensions and format; it does not copy the pixels.
  int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
  operator HBITMAP() const { return static_cast<HBITMAP>(GetSafeHandle()); }
  static CBitmap* PASCAL FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
  BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateEllipticRgn(x1, y1, x2, y2)); }
  // This object must already hold a region, since the API overwrites an existing one and does not
  // create it. b may be null for RGN_COPY, which uses only a. The return value is the kind of
  // region, with ERROR on failure.
  int CombineRgn(const CRgn* a, const CRgn* b, int nCombineMode) {
    return ::CombineRgn(*this, a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, nCombineMode);
  }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  // Returns the region's kind rather than a plain success flag; an empty region gives NULLREGION.
  int GetRgnBox(LPRECT r) const { return ::GetRgnBox(*this, r); }
  operator HRGN() const { return static_cast<HRGN>(GetSafeHandle()); }
  static CRgn* PASCAL FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
};

// ---- device contexts ------------------------------------------------------------------------

// A device context. What SelectObject replaces is remembered, and put back before a DC the
// wrapper made or fetched is deleted or released, so that nothing the caller owns stays
// selected into it (a selected object cannot be deleted).
class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  HDC m_hDC = nullptr;
  // The inline queries in this class, such as GetDeviceCaps and GetTextColor, read from m_hDC and
  // not from this handle.
  HDC m_hAttribDC = nullptr;
  CDC() = default;
  ~CDC() override;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  static CDC* PASCAL FromHandle(HDC hDC);
  BOOL Attach(HDC hDC);
  HDC Detach();
  BOOL CreateCompatibleDC(CDC* pDC);
  BOOL DeleteDC();
  // The number returned identifies the saved state for RestoreDC; a negative argument there counts
  // back from the latest, so -1 restores the last save.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int n) { return ::RestoreDC(m_hDC, n); }
  int GetDeviceCaps(int n) const { return ::GetDeviceCaps(m_hDC, n); }

  // Each returns a wrapper of what was selected before (temporary), or NULL.
  CPen* SelectObject(CPen* pPen);
  CBrush* SelectObject(CBrush* pBrush);
  CFont* SelectObject(CFont* pFont);
  CBitmap* SelectObject(CBitmap* pBitmap);
  CGdiObject* SelectObject(CGdiObject* pObject);
  // Takes and returns raw handles, with no wrapper made for the previous object.
  HGDIOBJ SelectObject(HGDIOBJ hObject);
  CGdiObject* SelectStockObject(int nIndex);
  // A null region removes the clipping altogether, which differs from an empty region, where
  // nothing is drawn.
  int SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr); }
  // Can only narrow the clip region. To widen it again, use SelectClipRgn or restore a saved
  // state.
  int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }

  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  UINT SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // Draws from the current position, set by MoveTo or by the last LineTo, and leaves out the end
  // pixel itself.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Polyline(const POINT* pts, int n) { return ::Polyline(m_hDC, pts, n); }
  BOOL Polygon(const POINT* pts, int n) { return ::Polygon(m_hDC, pts, n); }
  // Draws the outline with the selected pen and fills with the selected brush, unlike FillRect and
  // FrameRect, which are given their brush.
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  // p is not a position here: its x and y are the width and height of the ellipse that rounds the
  // corners.
  BOOL RoundRect(LPCRECT r, POINT p) { return ::RoundRect(m_hDC, r->left, r->top, r->right, r->bottom, p.x, p.y); }
  // A null pBrush is passed on as a null handle. The right column and bottom row of r are not
  // painted.
  void FillRect(LPCRECT r, CBrush* pBrush) { ::FillRect(m_hDC, r, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr); }
  void FrameRect(LPCRECT r, CBrush* pBrush) { ::FrameRect(m_hDC, r, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr); }
  void FillSolidRect(LPCRECT r, COLORREF c);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
  void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
  void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
  // Unlike FillRect, both pointers are dereferenced and so must not be null; FrameRgn has the same
  // rule.
  BOOL FillRgn(CRgn* pRgn, CBrush* pBrush) { return ::FillRgn(m_hDC, *pRgn, *pBrush); }
  BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int w, int h) { return ::FrameRgn(m_hDC, *pRgn, *pBrush, w, h); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  // pSrc may be null for raster operations that use no source, such as PATCOPY or BLACKNESS.
  BOOL BitBlt(int x, int y, int w, int h, CDC* pSrc, int xs, int ys, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, pSrc ? pSrc->m_hDC : nullptr, xs, ys, rop);
  }
  // Source and destination each have their own size, and the image is scaled when they differ; the
  // scaling method is the DC's stretch mode.
  BOOL StretchBlt(int x, int y, int w, int h, CDC* pSrc, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, pSrc ? pSrc->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
  BOOL DrawIcon(POINT p, HICON hIcon) { return DrawIcon(p.x, p.y, hIcon); }

  BOOL TextOut(int x, int y, LPCWSTR s, int n) { return ::TextOutW(m_hDC, x, y, s, n); }
  // Passes the stored length, so text after an embedded null character is drawn too.
  BOOL TextOut(int x, int y, const CString& s) { return TextOut(x, y, s, s.GetLength()); }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, LPCWSTR s, UINT n, const INT* dx) {
    return ::ExtTextOutW(m_hDC, x, y, options, r, s, n, dx);
  }
  // An n of -1 means s is null-terminated. With DT_CALCRECT nothing is drawn and r is resized to
  // fit the text.
  int DrawText(LPCWSTR s, int n, LPRECT r, UINT format) { return ::DrawTextW(m_hDC, s, n, r, format); }
  int DrawText(const CString& s, LPRECT r, UINT format) { return DrawText(s, s.GetLength(), r, format); }
  CSize GetTextExtent(LPCWSTR s, int n) const;
  CSize GetTextExtent(const CString& s) const { return GetTextExtent(s, s.GetLength()); }
  BOOL GetTextMetrics(LPTEXTMETRICW tm) const { return ::GetTextMetricsW(m_hDC, tm); }

 protected:
  // Puts back what SelectObject replaced, as far as the DC still holds it.
  void RestoreSelections();

 private:
  // One slot for each kind of object, in that order; a null slot means that nothing of the kind
  // has been replaced yet.
  HGDIOBJ original_[4] = {};  // pen, brush, font, bitmap as they were before the first selection
};

class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;
  // Public so that a paint handler can read rcPaint, the part of the window that needs redrawing.
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd;
};

class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(CWnd* pWnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};

// ---- message maps ---------------------------------------------------------------------------

// The message a map entry is called with; the entry's function cracks it into the handler's
// arguments and stores the handler's answer in result.
struct AFX_MSG_CALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Entries for handlers that return void leave this alone, so whoever builds the call has to set
  // it beforehand.
  LRESULT result;
};
// A plain function pointer, which every captureless lambda made by AFX_THUNK converts to. One
// table can thus hold handlers of any signature.
typedef void (*AFX_PMSG_THUNK)(CCmdTarget* target, AFX_MSG_CALL& call);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // the message (WM_COMMAND and WM_NOTIFY entries also match code and id)
  // The notification code for WM_COMMAND and WM_NOTIFY entries; AFX_ENTRY leaves it at 0 for
  // ordinary messages.
  UINT nCode;
  UINT nID;
  // With nID this gives a range of identifiers; the macros here that take an identifier write the
  // same value in both, so each entry covers one.
  UINT nLastID;
  AFX_PMSG_THUNK pfn;
};

struct AFX_MSGMAP {
  // A function, so that the base's table is made on first use. Following it from map to map walks
  // up the class hierarchy.
  const AFX_MSGMAP* (PASCAL* pfnGetBaseMap)();
  // The array carries no length: the zero row that END_MESSAGE_MAP adds, with its null pfn, marks
  // the end.
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Reflected messages come to the control as these numbers above the message.
#define WM_REFLECT_BASE 0xBC00
// The one entry for the WM_CTLCOLOR* messages.
#define AFX_WM_CTLCOLOR 0x0019

// Leaves the access at protected, so members declared after it are protected unless the class says
// otherwise.
#define DECLARE_MESSAGE_MAP()                        \
 protected:                                          \
  static const AFX_MSGMAP* PASCAL GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function body and an array that END_MESSAGE_MAP closes, so only entry macros may stand
// between them. Because the table is built inside a member function, its lambdas may call
// protected handlers. ThisClass is the name AFX_THUNK relies on.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }        \
  const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                                 \
    typedef theClass ThisClass;                                                            \
    typedef baseClass TheBaseClass;                                                        \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the terminating row and ties this map to the base class's. The base must therefore have a
// message map function of its own or by inheritance.
#define END_MESSAGE_MAP()                                                                  \
  {0, 0, 0, 0, nullptr}};                                                                  \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                      \
  }

// Turns body into a captureless lambda in which p_ is the target as the map's own class and m_ is
// the call. The cast is unchecked but holds because a map is reached only through objects of its
// class. The void casts quiet warnings for handlers that use neither.
#define AFX_THUNK(body) [](CCmdTarget* t_, AFX_MSG_CALL& m_) { \
    ThisClass* p_ = static_cast<ThisClass*>(t_);             \
    (void)p_;                                                \
    (void)m_;                                                \
    body;                                                    \
  }
// Ends with a comma, so entries are written one after another without separators.
#define AFX_ENTRY(msg, body) {msg, 0, 0, 0, AFX_THUNK(body)},
#define AFX_WP m_.wParam
#define AFX_LP m_.lParam
// Uses the sign-keeping CPoint constructor, so mouse positions left of or above the window stay
// negative.
#define AFX_PT CPoint(m_.lParam)
// A C-style cast because handlers answer with integers and handles alike, and no single named cast
// accepts both.
#define AFX_RES(expr) m_.result = (LRESULT)(expr)

#define ON_WM_NCCREATE() AFX_ENTRY(WM_NCCREATE, AFX_RES(p_->OnNcCreate(reinterpret_cast<LPCREATESTRUCTW>(AFX_LP))))
// The int returned goes back as the message's result; -1 makes the creation of the window fail.
#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, AFX_RES(p_->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(AFX_LP))))
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, p_->OnDestroy())
#define ON_WM_NCDESTROY() AFX_ENTRY(WM_NCDESTROY, p_->OnNcDestroy())
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, p_->OnClose())
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, p_->OnPaint())
#define ON_WM_ERASEBKGND() \
  AFX_ENTRY(WM_ERASEBKGND, AFX_RES(p_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP)))))
// One entry serves all the colour messages, so the kind of control is taken from the real message
// number: WM_CTLCOLORSTATIC, 0x0138, less WM_CTLCOLORMSGBOX, 0x0132, is 6, or CTLCOLOR_STATIC.
// m_.message must hold that original number, not AFX_WM_CTLCOLOR.
#define ON_WM_CTLCOLOR()                                                                       \
  AFX_ENTRY(AFX_WM_CTLCOLOR, AFX_RES(p_->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP)), \
                                                    CWnd::FromHandle(reinterpret_cast<HWND>(AFX_LP)), \
                                                    m_.message - WM_CTLCOLORMSGBOX)))
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, p_->OnTimer(static_cast<UINT_PTR>(AFX_WP)))
// The point is in screen coordinates, unlike those of the client-area mouse messages.
#define ON_WM_NCHITTEST() AFX_ENTRY(WM_NCHITTEST, AFX_RES(p_->OnNcHitTest(AFX_PT)))
#define ON_WM_QUERYDRAGICON() AFX_ENTRY(WM_QUERYDRAGICON, AFX_RES(p_->OnQueryDragIcon()))
#define ON_WM_HELPINFO() AFX_ENTRY(WM_HELP, AFX_RES(p_->OnHelpInfo(reinterpret_cast<HELPINFO*>(AFX_LP))))
#define ON_WM_COPYDATA()                                                                   \
  AFX_ENTRY(WM_COPYDATA, AFX_RES(p_->OnCopyData(CWnd::FromHandle(reinterpret_cast<HWND>(AFX_WP)), \
                                                reinterpret_cast<COPYDATASTRUCT*>(AFX_LP))))
// wParam is split in two: the low word is the activation state and the high word tells whether the
// window is minimised.
#define ON_WM_ACTIVATE()                                                                              \
  AFX_ENTRY(WM_ACTIVATE, p_->OnActivate(LOWORD(AFX_WP), CWnd::FromHandle(reinterpret_cast<HWND>(AFX_LP)), \
                                        static_cast<BOOL>(HIWORD(AFX_WP))))
// lParam carries the hit-test code in its low word and the mouse message that caused the query in
// its high word.
#define ON_WM_SETCURSOR()                                                                           \
  AFX_ENTRY(WM_SETCURSOR, AFX_RES(p_->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(AFX_WP)), \
                                                  LOWORD(AFX_LP), HIWORD(AFX_LP))))
#define ON_WM_SETFOCUS() AFX_ENTRY(WM_SETFOCUS, p_->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(AFX_WP))))
#define ON_WM_KILLFOCUS() AFX_ENTRY(WM_KILLFOCUS, p_->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(AFX_WP))))
// Shared by the mouse messages that carry key flags in wParam and a client position in lParam.
// WM_MOUSELEAVE carries neither and so has an entry of its own.
#define AFX_MOUSE_ENTRY(msg, fn) AFX_ENTRY(msg, p_->fn(static_cast<UINT>(AFX_WP), AFX_PT))
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_ENTRY(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_ENTRY(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_MBUTTONDBLCLK, OnMButtonDblClk)
#define ON_WM_MOUSEHOVER() AFX_MOUSE_ENTRY(WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() AFX_ENTRY(WM_MOUSELEAVE, p_->OnMouseLeave())
// The low word of lParam is the repeat count. The high word holds the scan code together with the
// extended, previous-state and transition bits.
#define AFX_KEY_ENTRY(msg, fn) \
  AFX_ENTRY(msg, p_->fn(static_cast<UINT>(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)))
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
// The position is read as a signed word and then passed as UINT, so 0xFFF6 arrives as 0xFFFFFFF6,
// which cast to int is -10. Only 16 bits travel in the message; larger ranges need GetScrollInfo.
// The scroll bar pointer is null for a window's own bars, which have no handle.
#define AFX_SCROLL_ENTRY(msg, fn)                                                     \
  AFX_ENTRY(msg, p_->fn(LOWORD(AFX_WP), static_cast<short>(HIWORD(AFX_WP)),           \
                        reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(AFX_LP)))))
#define ON_WM_HSCROLL() AFX_SCROLL_ENTRY(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL_ENTRY(WM_VSCROLL, OnVScroll)
#define ON_WM_MEASUREITEM() \
  AFX_ENTRY(WM_MEASUREITEM, p_->OnMeasureItem(static_cast<int>(AFX_WP), reinterpret_cast<LPMEASUREITEMSTRUCT>(AFX_LP)))
#define ON_WM_DRAWITEM() \
  AFX_ENTRY(WM_DRAWITEM, p_->OnDrawItem(static_cast<int>(AFX_WP), reinterpret_cast<LPDRAWITEMSTRUCT>(AFX_LP)))
// Width and height are those of the client area, taken as unsigned words.
#define ON_WM_SIZE() AFX_ENTRY(WM_SIZE, p_->OnSize(static_cast<UINT>(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)))
#define ON_WM_WINDOWPOSCHANGED() \
  AFX_ENTRY(WM_WINDOWPOSCHANGED, p_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(AFX_LP)))

// LRESULT memberFxn(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) AFX_ENTRY(message, AFX_RES(p_->memberFxn(AFX_WP, AFX_LP)))
// void memberFxn(WPARAM, LPARAM), for messages posted to a thread
#define ON_THREAD_MESSAGE(message, memberFxn) AFX_ENTRY(message, p_->memberFxn(AFX_WP, AFX_LP))
// void memberFxn(): a command (menu, accelerator, control notification code 0)
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AFX_THUNK(p_->memberFxn())},
// Matches on notification code as well as identifier. BN_CLICKED and STN_CLICKED are 0, the code
// ON_COMMAND uses, so ON_BN_CLICKED and ON_COMMAND for one identifier produce equal rows and only
// the first in the chain is found.
#define ON_CONTROL(code, id, memberFxn) \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AFX_THUNK(p_->memberFxn())},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
// void memberFxn(NMHDR* pNotifyStruct, LRESULT* pResult)
#define ON_NOTIFY(code, id, memberFxn)                                                  \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),    \
   AFX_THUNK(p_->memberFxn(reinterpret_cast<NMHDR*>(AFX_LP), reinterpret_cast<LRESULT*>(&m_.result)))},

// Reflected to the control that sent them.
#define ON_CONTROL_REFLECT(code, memberFxn) \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, AFX_THUNK(p_->memberFxn())},
// The number is the base plus the message: 0xBC00 + 0x004E is 0xBC4E for WM_NOTIFY. The identifier
// is 0 because the control handles its own notification and need not tell senders apart.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                 \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0,              \
   AFX_THUNK(p_->memberFxn(reinterpret_cast<NMHDR*>(AFX_LP), reinterpret_cast<LRESULT*>(&m_.result)))},
// HBRUSH CtlColor(CDC* pDC, UINT nCtlColor): a NULL brush leaves the message to the parent's default.
#define ON_WM_CTLCOLOR_REFLECT()                                                                      \
  AFX_ENTRY(WM_REFLECT_BASE + AFX_WM_CTLCOLOR,                                                       \
            AFX_RES(p_->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP)), m_.message - WM_CTLCOLORMSGBOX)))
// void MeasureItem(LPMEASUREITEMSTRUCT)
#define ON_WM_MEASUREITEM_REFLECT() \
  AFX_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, p_->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(AFX_LP)))

// ---- command targets ------------------------------------------------------------------------

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  // Calls the map's entry for a command or control notification; TRUE when one was found.
  virtual BOOL OnCmdMsg(UINT nID, int nCode);

 protected:
  // The end of every chain of maps: classes built on this one reach it through their base links.
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
  // Virtual, so that the search starts at the map of the object's real class even when called from
  // base class code.
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The first entry of this object's map chain for the message (code and id for WM_COMMAND,
  // WM_NOTIFY and their reflections), or NULL.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT nMessage, UINT nCode, UINT nID) const;
  // Calls the entry found for the message; FALSE when there is none.
  BOOL CallEntry(UINT nMessage, UINT nCode, UINT nID, AFX_MSG_CALL& call);
};

// ---- windows --------------------------------------------------------------------------------

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  // Null while no window is attached. Most calls below pass it on unchecked, so a window must
  // exist first.
  HWND m_hWnd = nullptr;

  CWnd() = default;
  // Destroys the window it still owns.
  ~CWnd() override;

  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  // The permanent wrapper of the window, else a temporary one freed when the thread is next
  // idle (or DeleteTempMap); NULL for no window.
  static CWnd* PASCAL FromHandle(HWND hWnd);
  // Finds only a wrapper that was attached or created for the window, and makes none. Use it to
  // learn whether the program has an object of its own for the handle.
  static CWnd* PASCAL FromHandlePermanent(HWND hWnd);
  // Pointers obtained earlier from FromHandle for windows without a permanent wrapper are dead
  // after this.
  static void PASCAL DeleteTempMap();
  // Ties this object to an existing window; Detach undoes it and hands the handle back without
  // destroying the window.
  BOOL Attach(HWND hWndNew);
  HWND Detach();
  // Beyond attaching, this puts the library's window procedure in place of the window's own, which
  // is kept in m_pfnSuper. UnsubclassWindow is its counterpart.
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  virtual BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                        int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
  virtual BOOL DestroyWindow();
  // The record is passed by reference so that an override can change the class, style or size
  // before the window is made.
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // An override lists its DDX calls here once, and the same list serves both directions, as chosen
  // by pDX->m_bSaveAndValidate.
  virtual void DoDataExchange(class CDataExchange* pDX);
  // TRUE moves values from the controls to the variables, FALSE from the variables to the
  // controls. The dialog's controls must exist already.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // Text, state and place.
  void SetWindowText(LPCWSTR s) { ::SetWindowTextW(m_hWnd, s); }
  // n counts the terminator, so at most n - 1 characters are copied; the CString overload spares
  // the caller the sizing.
  int GetWindowText(LPWSTR s, int n) const { return ::GetWindowTextW(m_hWnd, s, n); }
  void GetWindowText(CString& s) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  BOOL ShowWindow(int n) { return ::ShowWindow(m_hWnd, n); }
  // Returns whether the window was disabled before, not whether the call succeeded.
  BOOL EnableWindow(BOOL b = TRUE) { return ::EnableWindow(m_hWnd, b); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  void MoveWindow(int x, int y, int w, int h, BOOL bRepaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, bRepaint); }
  // Converts edges to a size: {10, 20, 110, 70} becomes position (10, 20), width 100 and height
  // 50.
  void MoveWindow(LPCRECT r, BOOL bRepaint = TRUE) {
    MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint);
  }
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  // Gives screen coordinates, while GetClientRect gives client ones whose left and top are 0. Use
  // ScreenToClient on the result before placing a child with it.
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  // A null pTo stands for the screen, since AfxSafeHwnd then gives a null handle.
  void MapWindowPoints(CWnd* pTo, LPPOINT p, UINT n) const { ::MapWindowPoints(m_hWnd, AfxSafeHwnd(pTo), p, n); }
  // A RECT is laid out as two points, top left and bottom right, hence the cast and the count of
  // 2. Converting both in one call lets the system keep the edges in order between mirrored
  // windows.
  void MapWindowPoints(CWnd* pTo, LPRECT r) const {
    ::MapWindowPoints(m_hWnd, AfxSafeHwnd(pTo), reinterpret_cast<LPPOINT>(r), 2);
  }
  void CenterWindow(CWnd* pAlternateOwner = nullptr);
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  // For a top-level popup window the system answers with its owner, so this is not always a parent
  // in the child-window sense. GetOwner asks for the owner alone and gives NULL for a child
  // window.
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  CWnd* GetTopLevelParent() const;
  // True for descendants at any depth, not only direct children.
  BOOL IsChild(const CWnd* pWnd) const { return ::IsChild(m_hWnd, AfxSafeHwnd(pWnd)); }

  // Focus, timers, icons, fonts, painting.
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* PASCAL GetFocus() { return FromHandle(::GetFocus()); }
  // With no callback the ticks arrive as WM_TIMER and reach OnTimer with nIDEvent. Setting a timer
  // again under the same identifier replaces it.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
  }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
  // Returns the icon that was set before. The window does not take ownership, so the icon must
  // stay valid while it is in use.
  HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
  }
  HICON GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
  }
  // The window keeps using the font by handle, so the CFont has to outlive that use. A null pFont
  // selects the system font.
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
  }
  CFont* GetFont() const;
  // Only marks the area; painting happens when WM_PAINT is next delivered, or at once with
  // UpdateWindow.
  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  void InvalidateRect(LPCRECT r, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, r, bErase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  // The default flags erase and repaint before the call returns. With neither a rectangle nor a
  // region the whole client area is redrawn.
  BOOL RedrawWindow(LPCRECT r = nullptr, CRgn* rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, r, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr, flags);
  }
  // Pair each GetDC or GetWindowDC with ReleaseDC on the same window. CClientDC and CWindowDC
  // offer the same contexts as scoped objects.
  CDC* GetDC();
  CDC* GetWindowDC();
  int ReleaseDC(CDC* pDC);

  // Dialog items.
  CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void SetDlgItemText(int nID, LPCWSTR s) { ::SetDlgItemTextW(m_hWnd, nID, s); }
  int GetDlgItemText(int nID, CString& s) const;
  void SetDlgItemInt(int nID, UINT v, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nID, v, bSigned); }
  // A result of 0 is also what a failed conversion gives; pass ok to tell the two apart.
  UINT GetDlgItemInt(int nID, BOOL* ok = nullptr, BOOL bSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, nID, ok, bSigned);
  }
  void CheckDlgButton(int nID, UINT nCheck) { ::CheckDlgButton(m_hWnd, nID, nCheck); }
  UINT IsDlgButtonChecked(int nID) const { return ::IsDlgButtonChecked(m_hWnd, nID); }
  // Sends to the child directly by identifier, with no wrapper made for it.
  LRESULT SendDlgItemMessage(int nID, UINT m, WPARAM w = 0, LPARAM l = 0) {
    return ::SendDlgItemMessageW(m_hWnd, nID, m, w, l);
  }
  // Waits for the window's answer, even when the window belongs to another thread. Not const, so
  // const members call ::SendMessageW instead.
  LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageW(m_hWnd, m, w, l); }
  // Returns before the message is handled, so a pointer in w or l must not refer to the caller's
  // local data.
  BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return ::PostMessageW(m_hWnd, m, w, l); }
  BOOL EnableToolTips(BOOL bEnable = TRUE);

  // Message handling.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Whether the message was handled is the return value, and the message's answer goes to
  // *pResult, because 0 is a valid answer too.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Takes no arguments: it passes on the message now being handled, as AfxGetCurrentMessage
  // reports it, so changed handler arguments have no effect on it.
  LRESULT Default();
  // wParam holds the identifier in its low word and the notification code in its high word; lParam
  // is the control's handle, or 0 for menus and accelerators.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // Offers a message the control sent its parent back to the control (reflection).
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // Static and keyed by handle, so a parent can use it without having a wrapper for the child.
  static BOOL PASCAL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);

  // Handlers with their documented signatures; the defaults pass the message on.
  afx_msg BOOL OnNcCreate(LPCREATESTRUCTW lpCreateStruct);
  afx_msg int OnCreate(LPCREATESTRUCTW lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  // A nonzero answer says the background is done. A handler that paints everything in OnPaint
  // returns TRUE here to avoid flicker.
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  // The brush returned is used by the system but not freed by it, so it should be a member or
  // another long-lived object, not one made anew for each call.
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
  // The data belongs to the sender and is valid only during the call; copy what must be kept.
  afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnMouseHover(UINT nFlags, CPoint point);
  // Comes only after TrackMouseEvent has asked for it, and that request ends with each delivery.
  // OnMouseHover depends on the same request.
  afx_msg void OnMouseLeave();
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  // Sent while an owner-drawn control is being created, which can be before the dialog's
  // OnInitDialog has run.
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);

 protected:
  // Called before a window is subclassed by this wrapper (creation or SubclassWindow).
  virtual void PreSubclassWindow();
  // Called after the window's last message (WM_NCDESTROY), the wrapper detached; a wrapper
  // allocated for its window's life deletes itself here.
  virtual void PostNcDestroy();

  // Messages the maps do not handle have to end up here for a subclassed control to keep its own
  // behaviour.
  WNDPROC m_pfnSuper = nullptr;  // the procedure the window had before this library took it

  DECLARE_MESSAGE_MAP()

  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend struct AfxWndAccess;
};

// Defined after CWnd because it reads m_hWnd; the earlier declaration lets CWnd's own inline
// members call it.
inline HWND AfxSafeHwnd(const CWnd* pWnd) { return pWnd ? pWnd->m_hWnd : nullptr; }
// The procedure that windows of this library run on; it is a friend of CWnd so that it can reach
// the protected hooks.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// The message the thread's window procedure is handling (for Default()).
const MSG* AFXAPI AfxGetCurrentMessage();

// ---- data exchange --------------------------------------------------------------------------

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  // TRUE when values go from the controls to the variables, FALSE for the other way. Each DDX
  // function looks at it to choose its direction.
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  // The control with the identifier, or NULL (the exchange then fails, with a trace).
  HWND PrepareCtrl(int nIDC);
  // Marks the exchange failed; the others go on, and UpdateData returns FALSE.
  void Fail();
  BOOL m_bFailed = FALSE;
};

// Binds a member object to the control, so calls on rControl work only after the first exchange
// has run.
void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// An int rather than a flag, because a three-state box can also answer 2, BST_INDETERMINATE.
void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

// ---- dialogs --------------------------------------------------------------------------------

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  // Explicit, so that a resource number is not taken for a dialog by accident. The window itself
  // is made later by DoModal or Create.
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  explicit CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);

  using CWnd::Create;  // the window's own Create stays reachable beside this one
  // Modeless, from the template in the current resource handle; a WS_CHILD template makes a
  // page inside pParentWnd.
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  virtual BOOL Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  // Takes a template in memory instead of a resource, for dialogs that are laid out by the
  // program.
  virtual BOOL CreateIndirect(LPCDLGTEMPLATEW lpDialogTemplate, CWnd* pParentWnd = nullptr);
  // Modal: the owner disabled while it runs; EndDialog's value, -1 when it cannot be made.
  virtual INT_PTR DoModal();
  // Ends the loop DoModal runs, and nResult becomes its return value. A dialog made with Create is
  // closed with DestroyWindow instead.
  void EndDialog(int nResult);
  // Runs when the controls exist but the dialog is not yet shown. Return TRUE to let the system
  // set the focus, FALSE after setting it to a control here.
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void GotoDlgCtrl(CWnd* pWndCtrl);
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  // Changes which button the Enter key presses; the identifier must be that of a push button in
  // this dialog.
  void SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }

  UINT m_nIDHelp = 0;

 protected:
  // Virtual, so a dialog overrides OnOK or OnCancel without adding a map entry. An override that
  // should still close the dialog calls the base.
  virtual void OnOK();
  virtual void OnCancel();
  // Has the parameters ON_MESSAGE expects, as WM_INITDIALOG needs an LRESULT answer with both
  // message words.
  afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

  LPCWSTR m_lpszTemplateName = nullptr;
  LPCDLGTEMPLATEW m_lpDialogTemplate = nullptr;
  CWnd* m_pParentWnd = nullptr;

  DECLARE_MESSAGE_MAP()
};

// ---- controls -------------------------------------------------------------------------------

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  // The default 0xFFFF is the low word of IDC_STATIC (-1), the usual identifier for labels that
  // are never looked up.
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* pParent, UINT nID = 0xFFFF);
  // Hides the two-argument CWnd::SetIcon, which sets the window's own icon. The previous image is
  // returned and remains the caller's to destroy.
  HICON SetIcon(HICON h) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(h))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, STM_GETICON, 0, 0)); }
  // The image type goes in wParam and the handle in lParam, unlike STM_SETICON, which takes the
  // handle in wParam.
  HBITMAP SetBitmap(HBITMAP h) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(h)));
  }
  // Owner drawn (SS_OWNERDRAW): called for the WM_DRAWITEM the parent reflects.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* pParent, UINT nID);
  int GetCheck() const { return static_cast<int>(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0)); }
  // Takes 0 or 1, and 2 for a three-state button. Setting the check from code does not notify the
  // parent with BN_CLICKED.
  void SetCheck(int n) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(n)); }
  UINT GetState() const { return static_cast<UINT>(::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0)); }
  // Changes the pressed look only; the check mark is SetCheck's concern.
  void SetState(BOOL b) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(b)); }
  // The low 16 bits of a window style belong to the control's class; the mask drops general bits
  // such as WS_CHILD and WS_VISIBLE.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
  HICON SetIcon(HICON h) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(h)));
  }
  HBITMAP SetBitmap(HBITMAP h) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(h)));
  }
  // Owner drawn (BS_OWNERDRAW): called for the WM_DRAWITEM the parent reflects.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  BOOL Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID);
  // (0, -1) selects all the text and a start of -1 removes the selection. EM_SETSEL does not
  // scroll by itself, so the caret is brought into view separately unless bNoScroll is set.
  void SetSel(int start, int end, BOOL bNoScroll = FALSE) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    if (!bNoScroll) SendMessage(EM_SCROLLCARET);
  }
  void GetSel(int& start, int& end) const;
  // Inserts at the caret when nothing is selected. With bCanUndo left FALSE the change cannot be
  // undone by the user.
  void ReplaceSel(LPCWSTR s, BOOL bCanUndo = FALSE) { SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(s)); }
  // Restricts only what the user types or pastes, not text set by the program. An n of 0 means the
  // control's largest limit, not an empty field.
  void LimitText(int n = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(n)); }
  void SetLimitText(UINT n) { SendMessage(EM_LIMITTEXT, n); }
  BOOL SetReadOnly(BOOL b = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, b)); }
  int GetLineCount() const { return static_cast<int>(::SendMessageW(m_hWnd, EM_GETLINECOUNT, 0, 0)); }
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  BOOL Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID);
  // Returns the index where the string landed, which in a CBS_SORT box need not be the last. Use
  // that index for SetItemData; negative values are errors.
  int AddString(LPCWSTR s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  // An i of -1 appends. The string goes exactly where it is told, even in a sorted box.
  int InsertString(int i, LPCWSTR s) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
  }
  // Later items move down by one, so indexes held from before have to be adjusted.
  int DeleteString(UINT i) { return static_cast<int>(SendMessage(CB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(::SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(::SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0)); }
  // -1 clears the selection. The parent gets no CBN_SELCHANGE for a change made this way, so the
  // program updates dependent state itself.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i))); }
  // Searches from the item after start and wraps round, so -1 covers the list from the top. The
  // whole string must match, ignoring case.
  int FindStringExact(int start, LPCWSTR s) const {
    return static_cast<int>(::SendMessageW(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  // Matches the beginning of an item, unlike FindStringExact, so "Ten" can select "Tennis"; the
  // item found becomes the current one.
  int SelectString(int start, LPCWSTR s) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  // An error comes back as CB_ERR, that is -1, which cannot be told from an item whose data is -1.
  DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(::SendMessageW(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)); }
  int SetItemData(int i, DWORD_PTR d) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d)));
  }
  void GetLBText(int i, CString& s) const;
  // The length leaves out the terminator, so a buffer for the text needs one character more.
  int GetLBTextLen(int i) const { return static_cast<int>(::SendMessageW(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)); }
  BOOL LimitText(int n) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(n))); }
  void ShowDropDown(BOOL b = TRUE) { SendMessage(CB_SHOWDROPDOWN, b); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(::SendMessageW(m_hWnd, CB_GETDROPPEDSTATE, 0, 0)); }
};

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  using CWnd::Create;  // the window's own Create stays reachable beside this one
  BOOL Create(DWORD style, const RECT& rect, CWnd* pParent, UINT nID);
  // SB_CTL says that the handle is itself a scroll bar control; the methods of this class all use
  // it, never a window's built-in bars.
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int n, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, n, bRedraw); }
  void SetScrollRange(int lo, int hi, BOOL bRedraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, lo, hi, bRedraw); }
  void GetScrollRange(LPINT lo, LPINT hi) const { ::GetScrollRange(m_hWnd, SB_CTL, lo, hi); }
  // The caller fills in cbSize and fMask here, while GetScrollInfo sets both itself.
  BOOL SetScrollInfo(LPSCROLLINFO si, BOOL bRedraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, si, bRedraw); }
  // mask limits which fields are filled in; the others keep what the caller had in them.
  BOOL GetScrollInfo(LPSCROLLINFO si, UINT mask = SIF_ALL) {
    si->cbSize = sizeof(SCROLLINFO);
    si->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, si);
  }
};

// ---- threads and the application ------------------------------------------------------------

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread();
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  ~CWinThread() override;

  CWnd* m_pMainWnd = nullptr;
  // Whether the object goes away with its thread. Clear it before the thread runs if the creator
  // will still use m_hThread, for example to wait on it or read the exit code.
  BOOL m_bAutoDelete = TRUE;
  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  operator HANDLE() const { return m_hThread; }

  // Starts the thread; its message queue exists when this returns.
  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
  DWORD ResumeThread();
  DWORD SuspendThread() { return ::SuspendThread(m_hThread); }
  BOOL SetThreadPriority(int n) { return ::SetThreadPriority(m_hThread, n); }
  int GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
  // Works only once the thread has a message queue, which CreateThread guarantees on return. Such
  // messages have no window and are matched by ON_THREAD_MESSAGE entries.
  BOOL PostThreadMessage(UINT m, WPARAM w, LPARAM l) { return ::PostThreadMessageW(m_nThreadID, m, w, l); }
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  // FALSE by default, so a thread class that wants a message loop overrides this and returns TRUE;
  // CWinApp's default is TRUE.
  virtual BOOL InitInstance() { return FALSE; }
  virtual int Run();
  virtual int ExitInstance();
  // The thread's messages through its map (hwnd NULL), then from the message's window up
  // through its parents to the main window.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // lCount rises with each call in one idle period. Return TRUE to be called again while the queue
  // stays empty, FALSE to wait for the next message.
  virtual BOOL OnIdle(LONG lCount);
  virtual BOOL PumpMessage();
  virtual void Delete();

  // Set for a worker thread, which runs this one function with m_pThreadParams; null for a thread
  // that lives by its message loop.
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;

 protected:
  // Per-thread storage for the message being pumped, so that each thread object has its own.
  MSG m_msgCur{};
  HANDLE m_hStart = nullptr;  // released by ResumeThread for a thread made suspended
  friend DWORD WINAPI AfxThreadEntry(LPVOID);
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCWSTR lpszAppName = nullptr);
  ~CWinApp() override;

  LPCWSTR m_pszAppName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  // Writable because the platform's entry point passes it so.
  LPWSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;

  virtual BOOL InitApplication() { return TRUE; }
  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override;
  BOOL OnIdle(LONG lCount) override;
  // From the current resource handle.
  HICON LoadIcon(UINT nIDResource) const;
  HICON LoadIcon(LPCWSTR lpszResourceName) const;
  // A null instance asks for one of the system's icons, such as IDI_WARNING, regardless of the
  // current resource handle.
  HICON LoadStandardIcon(LPCWSTR lpszIconName) const { return ::LoadIconW(nullptr, lpszIconName); }
  HCURSOR LoadStandardCursor(LPCWSTR lpszCursorName) const;

 private:
  std::u16string cmd_line_;
  // Needs friendship to reach the private cmd_line_.
  friend BOOL AFXAPI AfxWinInit(HINSTANCE, HINSTANCE, LPWSTR, int);
};

CWinApp* AFXAPI AfxGetApp();
CWinThread* AFXAPI AfxGetThread();
CWnd* AFXAPI AfxGetMainWnd();
HINSTANCE AFXAPI AfxGetInstanceHandle();
// The module that LoadString, LoadBitmap, LoadIcon and dialog templates are looked up in, which
// can differ from the instance handle when resources live in another DLL.
HINSTANCE AFXAPI AfxGetResourceHandle();
// Changes the lookup for the whole module, not one call, so code that switches it for a moment
// saves the old handle and puts it back.
void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource);
BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
void AFXAPI AfxWinTerm();
// The text of a command line after the program's name (quoted or not) and the blanks after it.
LPWSTR AFXAPI AfxCommandTail(LPWSTR lpCommandLine);

// Starts a worker thread: pfnThreadProc runs with pParam, and its return value is the exit code.
// pParam must stay valid for as long as the thread uses it.
CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                                  UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Starts a thread with a message loop, from a class derived from CWinThread. The class needs a
// creator, so it is declared with DECLARE_DYNCREATE.
CWinThread* AFXAPI AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL,
                                  UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Ends the calling thread at once, so destructors of objects still on its stack do not run;
// returning from the thread function avoids that.
void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);

// A trace line on the debug output.
void AfxTrace(LPCWSTR fmt, ...);
// Expands to the function's name alone, so arguments are evaluated in every build, side effects
// included.
#define TRACE AfxTrace

// ---- files ----------------------------------------------------------------------------------

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  virtual BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;
  // Deletes the object itself, so it must have been made with new and must not be touched
  // afterwards. Catch handlers for the pointers thrown here end with this call.
  void Delete() { delete this; }
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  // The values count up from none at 0 to endOfFile at 14, so a new cause goes at the end to leave
  // the others unchanged.
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };
  // lOsError stays -1 when there is no system error to report, since 0 would read as success. A
  // null name leaves m_strFileName empty.
  explicit CFileException(int cause = none, LONG lOsError = -1, LPCWSTR lpszArchiveName = nullptr)
      : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName) {}
  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
  // Maps a system error code to one of the causes above, so callers can test m_cause without
  // knowing platform codes.
  static int PASCAL OsErrorToException(LONG lOsError);
  BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  // One value of each group is combined with |: modeReadWrite | shareDenyWrite | modeCreate is
  // 0x1022. The access and share values are numbers within their bits, not single flags:
  // shareDenyRead, 0x30, contains both 0x10 and 0x20, and modeRead is 0. Compare them after
  // masking rather than testing a bit.
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    // Modifies modeCreate: together they open an existing file with its contents kept, and create
    // it only if it is missing.
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  // The values equal FILE_BEGIN, FILE_CURRENT and FILE_END, in the same order.
  enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
  static const HANDLE hFileNull;

  CFile() = default;
  ~CFile() override;
  // The closed state is INVALID_HANDLE_VALUE and not null, because that is what a failed
  // CreateFileW returns.
  HANDLE m_hFile = INVALID_HANDLE_VALUE;

  // FALSE with the cause in *pError on failure.
  virtual BOOL Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
  // The number of bytes read; errors throw CFileException*.
  virtual UINT Read(void* lpBuf, UINT nCount);
  virtual void Write(const void* lpBuf, UINT nCount);
  // lOff is signed because moves from current or end may go backwards; the result is the new
  // position from the start of the file.
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  virtual ULONGLONG GetLength() const;
  virtual void Flush();
  virtual void Close();
  // Closes without throwing, unlike Close, which makes it the one to use while handling another
  // error.
  virtual void Abort();
  CString GetFilePath() const { return m_strFileName; }

 protected:
  CString m_strFileName;
};

// Throws a CFileException* (the catcher deletes it with Delete()).
[[noreturn]] void AFXAPI AfxThrowFileException(int cause, LONG lOsError = -1, LPCWSTR lpszFileName = nullptr);
