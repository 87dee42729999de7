// Tests of the status programs' controls and boxes: a fresh machine from the staged template on
// the virtual clock, with the monitor's English language library as the resource module.
#pragma once

#include <afxwin.h>
#include <winplat/clock.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>

inline std::u16string StatusLibraryPath(const char16_t* language) {
  return std::u16string(u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdism") + language + u".dll";
}

class StatusLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = LoadLibraryW(StatusLibraryPath(u"enus").c_str());
    ASSERT_NE(lib_, nullptr);
    previous_ = AfxGetResourceHandle();
    AfxSetResourceHandle(lib_);
  }
  void TearDown() override {
    CWnd::DeleteTempMap();
    AfxSetResourceHandle(previous_);
    if (lib_) FreeLibrary(lib_);
  }

  winplat::FreshRoot root_{true};
  winplat::VirtualClock clock_;
  HMODULE lib_ = nullptr;
  HINSTANCE previous_ = nullptr;
};
