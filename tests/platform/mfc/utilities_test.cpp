// Run-time classes, text, collections against the standard containers, and files with their
// error texts.
#include <afxtempl.h>
#include <afxwin.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>
#include <vector>

#include "resources/ids.h"

namespace {

class Shape : public CObject {
  DECLARE_DYNCREATE(Shape)
 public:
  // The initializer lets the test tell a constructed object from mere storage: CreateObject must
  // hand back a Shape with 3 here.
  int sides = 3;
};
IMPLEMENT_DYNCREATE(Shape, CObject)

class Square : public Shape {
  DECLARE_DYNAMIC(Square)
};
IMPLEMENT_DYNAMIC(Square, Shape)

TEST(RunTimeClasses, CreateObjectAndIsKindOf) {
  CObject* o = RUNTIME_CLASS(Shape)->CreateObject();
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(Shape)));
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(Square)));
  EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, "Shape");
  EXPECT_EQ(static_cast<Shape*>(o)->sides, 3);
  delete o;
  Square sq;
  EXPECT_TRUE(sq.IsKindOf(RUNTIME_CLASS(Shape)));
  EXPECT_FALSE(sq.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_EQ(RUNTIME_CLASS(Square)->CreateObject(), nullptr);  // dynamic only, not creatable
  EXPECT_TRUE(RUNTIME_CLASS(CDialog)->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
}

TEST(Text, FormatLoadStringAndBuffers) {
  CString s;
  // In a wide format %S takes a narrow string, which is why "eight" has no u prefix.
  s.Format(u"%s=%d %S", u"width", 42, "eight");
  EXPECT_EQ(s, u"width=42 eight");
  s.AppendFormat(u"|%04X", 0xAB);
  EXPECT_EQ(s, u"width=42 eight|00AB");
  EXPECT_TRUE(s.LoadString(IDS_HELLO));
  EXPECT_EQ(s, u"Hello from the table");
  EXPECT_FALSE(s.LoadString(9999));

  CString b(u"abc");
  LPWSTR p = b.GetBuffer(20);
  lstrcpyW(p, u"longer text");
  b.ReleaseBuffer();
  EXPECT_EQ(b, u"longer text");
  // Asking for 0 characters keeps the present text. The zero written at index 2 then cuts "longer
  // text" to "lo", because ReleaseBuffer without an argument measures up to the first terminator.
  p = b.GetBuffer(0);
  p[2] = 0;
  b.ReleaseBuffer();
  EXPECT_EQ(b, u"lo");
  // An explicit length is taken as given instead of being measured, so "lo" shrinks to one
  // character.
  b.ReleaseBuffer(1);
  EXPECT_EQ(b.GetLength(), 1);
  EXPECT_EQ(CString(u"  x y ").Trim(), u"x y");
  EXPECT_EQ(CString(u"abcdef").Mid(2, 2), u"cd");
  EXPECT_EQ(CString(u"abcdef").Mid(10), u"");
  EXPECT_EQ(CString(u"AbC").CompareNoCase(u"aBc"), 0);
}

// Random operations on the collections and on standard containers give the same contents.
TEST(Collections, ArrayListAndMapAgreeWithStandardContainers) {
  // The fixed seed repeats the same operations on every run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  CArray<int, int> arr;
  std::vector<int> vec;
  CList<int, int> list;  // the block size the status worker uses
  std::list<int> ref;
  CMap<WORD, WORD, int, int> map;
  std::map<WORD, int> mref;
  // Each step draws a value and then one of six operations, and applies it to a collection and its
  // standard counterpart alike. The contents are compared only after the loop, apart from the
  // result of RemoveKey.
  for (int step = 0; step < 4000; ++step) {
    const int v = static_cast<int>(rng() % 1000);
    switch (rng() % 6) {
      case 0:
        arr.Add(v);
        vec.push_back(v);
        break;
      case 1:
        if (!vec.empty()) {
          // The emptiness test above also keeps this remainder from dividing by zero.
          const size_t i = rng() % vec.size();
          arr.RemoveAt(static_cast<INT_PTR>(i));
          vec.erase(vec.begin() + static_cast<long>(i));
        }
        break;
      case 2: {
        // One more than the size allows an insertion behind the last element: with 3 elements i is
        // 0 to 3. Two copies go in at once.
        const size_t i = vec.empty() ? 0 : rng() % (vec.size() + 1);
        arr.InsertAt(static_cast<INT_PTR>(i), v, 2);
        vec.insert(vec.begin() + static_cast<long>(i), 2, v);
        break;
      }
      case 3:
        // Odd values go to the tail and even ones to the head, so 7 is appended and 8 is put in
        // front.
        if (v % 2) {
          list.AddTail(v);
          ref.push_back(v);
        } else {
          list.AddHead(v);
          ref.push_front(v);
        }
        break;
      case 4:
        if (!ref.empty()) {
          // The value comes from the tail but the search starts at the head. With 5, 8, 5 both
          // lists lose the leading 5 and keep 8, 5.
          if (POSITION p = list.Find(ref.back())) {
            // Removes the first node with that value, as std::find does.
            ref.erase(std::find(ref.begin(), ref.end(), ref.back()));
            list.RemoveAt(p);
          }
        }
        break;
      case 5: {
        // Only 64 keys over thousands of steps make repeats common, so overwriting and removing
        // existing keys are exercised as well as adding new ones.
        const WORD k = static_cast<WORD>(rng() % 64);
        if (v % 3 == 0) {
          EXPECT_EQ(map.RemoveKey(k), mref.erase(k) == 1);
        } else {
          map[k] = v;
          mref[k] = v;
        }
        break;
      }
    }
  }
  ASSERT_EQ(arr.GetSize(), static_cast<INT_PTR>(vec.size()));
  for (size_t i = 0; i < vec.size(); ++i) EXPECT_EQ(arr[static_cast<INT_PTR>(i)], vec[i]);
  ASSERT_EQ(list.GetCount(), static_cast<INT_PTR>(ref.size()));
  // GetNext returns the element at p and moves p on, so p must be null exactly when ref is
  // exhausted.
  POSITION p = list.GetHeadPosition();
  for (int v : ref) EXPECT_EQ(list.GetNext(p), v);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(map.GetCount(), static_cast<INT_PTR>(mref.size()));
  // The map's walk has no promised order; collecting the pairs in a sorted map makes them
  // comparable with mref.
  std::map<WORD, int> walked;
  for (POSITION m = map.GetStartPosition(); m;) {
    WORD k;
    int v;
    map.GetNextAssoc(m, k, v);
    walked[k] = v;
  }
  EXPECT_EQ(walked, mref);
  int found = 0;
  for (auto& [k, v] : mref) EXPECT_TRUE(map.Lookup(k, found) && found == v);
  // Keys were drawn from 0 to 63, so 999 was never stored.
  EXPECT_FALSE(map.Lookup(999, found));
  // Emptied by removal: the list starts afresh.
  while (!list.IsEmpty()) list.RemoveHead();
  list.AddTail(5);
  EXPECT_EQ(list.GetHead(), 5);
  // The size itself is the first invalid index.
  EXPECT_THROW(arr.GetAt(arr.GetSize()), std::out_of_range);
}

TEST(Files, OpenReadWriteAndTheErrorTexts) {
  winplat::FreshRoot root;
  CFile f;
  CFileException e;
  ASSERT_TRUE(f.Open(u"C:\\data.bin", CFile::modeCreate | CFile::modeReadWrite, &e));
  f.Write("abcdef", 6);
  EXPECT_EQ(f.GetLength(), 6u);
  EXPECT_EQ(f.Seek(1, CFile::begin), 1u);
  // Zeroed so that the five bytes read are followed by a terminator, which the string comparison
  // needs.
  char buf[8] = {};
  // Six bytes were written and the position is 1, so a request for 8 yields the remaining 5.
  EXPECT_EQ(f.Read(buf, 8), 5u);
  EXPECT_STREQ(buf, "bcdef");
  f.Close();

  struct Case {
    const char16_t* path;
    UINT mode;
    int cause;
    const char16_t* text;
  };
  // Makes the third case below fail with accessDenied; the attribute is reset afterwards so that
  // the file can be opened for writing.
  SetFileAttributesW(u"C:\\data.bin", FILE_ATTRIBUTE_READONLY);
  const Case cases[] = {
      {u"C:\\No Such Folder\\x.txt", CFile::modeRead, CFileException::badPath,
       u"C:\\No Such Folder\\x.txt contains an incorrect path."},
      {u"C:\\missing.txt", CFile::modeRead, CFileException::fileNotFound, u"C:\\missing.txt was not found."},
      {u"C:\\data.bin", CFile::modeWrite, CFileException::accessDenied, u"Access to C:\\data.bin was denied."},
  };
  for (const Case& c : cases) {
    CFile g;
    CFileException err;
    EXPECT_FALSE(g.Open(c.path, c.mode, &err));
    EXPECT_EQ(err.m_cause, c.cause);
    EXPECT_NE(err.m_lOsError, 0);
    WCHAR text[128] = {};
    EXPECT_TRUE(err.GetErrorMessage(text, 128));
    EXPECT_EQ(std::u16string(text), c.text);
    // A short buffer takes what fits, terminated.
    WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
    EXPECT_TRUE(err.GetErrorMessage(small, 5));
    // The buffer was filled with x, so a zero here can only have been written by the call.
    EXPECT_EQ(small[4], 0);
  }
  // Reading a file opened for writing only throws a CFileException.
  SetFileAttributesW(u"C:\\data.bin", FILE_ATTRIBUTE_NORMAL);
  CFile w;
  ASSERT_TRUE(w.Open(u"C:\\data.bin", CFile::modeWrite));
  try {
    w.Read(buf, 1);
    ADD_FAILURE() << "no exception";
  } catch (CFileException* ex) {
    EXPECT_EQ(ex->m_cause, CFileException::accessDenied);
    // MFC exceptions are caught by pointer, and the handler that ends one has to release it
    // through Delete.
    ex->Delete();
  }
}

}  // namespace
