// Run-time classes, text and traces.
#include <winplat/format.h>
#include <winplat/wtext.h>

#include <algorithm>

#include "afximpl.h"

namespace afx {

// Holds the library's shared state, its run-time class checks, its string operations and its debug
// output. The module state is one object for all threads, built on first use, while the thread
// state exists once per thread. Class checks follow a chain of class records up to CObject. The
// string methods work on one UTF-16 string, mostly clamping lengths and positions that lie out of
// range. Code that writes through a raw string buffer asks for the buffer first and then releases
// it, which sets the final length.
ModuleState& module() {
  static ModuleState state;
  return state;
}

ThreadState& thread_state() {
  static thread_local ThreadState state;
  return state;
}

// Adds a line end only when the text lacks one, so an empty text still prints an empty line.
void trace(const char16_t* text) {
  std::u16string line = text;
  if (line.empty() || line.back() != u'\n') line += u'\n';
  OutputDebugStringW(line.c_str());
}

}  // namespace afx

// ---- run-time classes -------------------------------------------------------------------------

CObject* CRuntimeClass::CreateObject() { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// Compares the addresses of class records, starting with the class itself, so a class counts as
// derived from itself. This relies on each class having a single record. A null argument gives
// FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr) {
    if (c == pBaseClass) return TRUE;
  }
  return FALSE;
}

CRuntimeClass* PASCAL CObject::GetThisClass() {
  // The two null functions make this the root: the walk in IsDerivedFrom ends here, and
  // CreateObject returns nullptr for it.
  static CRuntimeClass rc = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
  return &rc;
}
CRuntimeClass* CObject::GetRuntimeClass() const { return GetThisClass(); }
BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
void CObject::Serialize(CArchive&) {}

// ---- text -------------------------------------------------------------------------------------

int CString::Compare(LPCWSTR s) const { return s_.compare(s ? s : u""); }

// Lowers two copies, so neither the string nor the argument changes.
int CString::CompareNoCase(LPCWSTR s) const {
  CString a(*this), b(s);
  a.MakeLower();
  b.MakeLower();
  return a.Compare(b);
}

CString CString::Left(int n) const { return CString(s_.substr(0, static_cast<size_t>(std::clamp(n, 0, GetLength())))); }

CString CString::Right(int n) const {
  n = std::clamp(n, 0, GetLength());
  return CString(s_.substr(s_.size() - static_cast<size_t>(n)));
}

// The start is clamped first because the room left for the count depends on it: on "hello", Mid(3,
// 10) cuts the count to 2 and returns "lo".
CString CString::Mid(int first, int n) const {
  first = std::clamp(first, 0, GetLength());
  n = std::clamp(n, 0, GetLength() - first);
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(n)));
}

int CString::Find(WCHAR ch, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  size_t at = s_.find(ch, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

// A start equal to the length is allowed; an empty search text is then found at that position, and
// anything else gives -1.
int CString::Find(LPCWSTR sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t at = s_.find(sub, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(WCHAR ch) const {
  size_t at = s_.rfind(ch);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(LPCWSTR old_text, LPCWSTR new_text) {
  const std::u16string from = old_text ? old_text : u"", to = new_text ? new_text : u"";
  // An empty search text would match at every position and the loop would never finish.
  if (from.empty()) return 0;
  int count = 0;
  // The search resumes after the inserted text, so a replacement containing the old text is not
  // replaced again: "a" to "aa" turns "aba" into "aabaa" with a count of 2.
  for (size_t at = s_.find(from); at != std::u16string::npos; at = s_.find(from, at + to.size())) {
    s_.replace(at, from.size(), to);
    ++count;
  }
  return count;
}

CString& CString::MakeUpper() {
  if (!s_.empty()) CharUpperBuffW(s_.data(), static_cast<DWORD>(s_.size()));
  return *this;
}

CString& CString::MakeLower() {
  if (!s_.empty()) CharLowerBuffW(s_.data(), static_cast<DWORD>(s_.size()));
  return *this;
}

namespace {
bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }
}  // namespace

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && blank(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  while (!s_.empty() && blank(s_.back())) s_.pop_back();
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

// The new text is complete before it is assigned, so an argument may point into this string's own
// text.
void CString::FormatV(LPCWSTR fmt, va_list args) { s_ = winplat::vformat(fmt ? fmt : u"", args); }

void CString::Format(LPCWSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

void CString::AppendFormat(LPCWSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  s_ += winplat::vformat(fmt ? fmt : u"", args);
  va_end(args);
}

BOOL CString::LoadString(UINT nID) { return LoadString(AfxGetResourceHandle(), nID); }

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID) {
  // A zero buffer length gives a pointer to the resource's own text, which is not terminated.
  LPCWSTR text = nullptr;
  int n = ::LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&text), 0);
  if (n <= 0 || !text) return FALSE;
  // The count is needed because the resource text has no terminator. A failed load returns earlier
  // and leaves the string as it was.
  s_.assign(text, static_cast<size_t>(n));
  return TRUE;
}

// Only grows the string, and the padding counts towards its length until ReleaseBuffer cuts it
// off.
LPWSTR CString::GetBuffer(int nMinBufLength) {
  const size_t want = static_cast<size_t>(std::max(nMinBufLength, 0));
  if (s_.size() < want) s_.resize(want);
  return s_.data();
}

LPWSTR CString::GetBufferSetLength(int nNewLength) {
  s_.resize(static_cast<size_t>(std::max(nNewLength, 0)));
  return s_.data();
}

// A negative length means up to the first null: after GetBuffer(10) and a written "abc" the string
// shrinks to 3. The minimum keeps a length that is too large from growing the string.
void CString::ReleaseBuffer(int nNewLength) {
  size_t n = nNewLength < 0 ? std::char_traits<char16_t>::length(s_.c_str()) : static_cast<size_t>(nNewLength);
  s_.resize(std::min(n, s_.size()));
}

// ---- traces -----------------------------------------------------------------------------------

void AfxTrace(LPCWSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::u16string text = winplat::vformat(fmt ? fmt : u"", args);
  va_end(args);
  afx::trace(text.c_str());
}
