// Tests of the scan window's controls on the staged machine with one of its language libraries
// in use: texts, skins and backgrounds come from it, and it stands for the data source's own
// module's pictures too.
#pragma once

#include "dshelpers.h"
#include "lld.h"
#include "modelini.h"
#include "twain_test_util.h"

#include <afxwin.h>

#include <string>

namespace twaintest {

inline constexpr const char16_t* kEnglishLibrary = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcenus.dll";
inline constexpr const char16_t* kFrenchLibrary = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcfr.dll";
inline constexpr const char16_t* kArabicLibrary = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcar.dll";

// A text of a staged language library; empty when it has none of that id.
inline std::u16string LibraryText(const char16_t* library, UINT id) {
  HMODULE module = LoadLibraryW(library);
  const WCHAR* text = nullptr;
  const int n = module ? LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0) : 0;
  std::u16string result = n > 0 ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
  if (module) FreeLibrary(module);
  return result;
}

// The staged languages, each with the short code the stored pictures are named by.
struct StagedLanguage {
  const char* code;
  const char16_t* library;
};
inline constexpr StagedLanguage kStagedLanguages[] = {
    {"en", kEnglishLibrary}, {"fr", kFrenchLibrary}, {"ar", kArabicLibrary}};

// The staged machine with a language library as the source of the texts alone (English unless
// the test takes another) and the scan's cancel flag down.
class TextLibraryTest : public StagedModelTest {
 protected:
  void SetUp() override {
    StagedModelTest::SetUp();
    UseTextLibrary(kEnglishLibrary);
    gbCancel = 0;
  }
  void TearDown() override {
    gbCancel = 0;
    SetResourceLibrary(nullptr);
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    StagedModelTest::TearDown();
  }
  void UseTextLibrary(const char16_t* path) {
    SetResourceLibrary(nullptr);
    if (library_) FreeLibrary(library_);
    library_ = LoadLibraryW(path);
    ASSERT_NE(library_, nullptr);
    SetResourceLibrary(library_);
  }

 private:
  HMODULE library_ = nullptr;
};

class LanguageLibraryTest : public StagedModelTest {
 protected:
  void UseLibrary(const char16_t* path) {
    ReleaseLibrary();
    library_ = LoadLibraryW(path);
    ASSERT_NE(library_, nullptr);
    SetResourceLibrary(library_);
    previous_ = AfxGetResourceHandle();
    AfxSetResourceHandle(library_);
    g_hInstance = library_;
  }
  void ReleaseLibrary() {
    if (!library_) return;
    g_hInstance = nullptr;
    AfxSetResourceHandle(previous_);
    SetResourceLibrary(nullptr);
    FreeLibrary(library_);
    library_ = nullptr;
  }
  void TearDown() override {
    ReleaseLibrary();
    StagedModelTest::TearDown();
  }

 private:
  HMODULE library_ = nullptr;
  HINSTANCE previous_ = nullptr;
};

}  // namespace twaintest
