// A window class registered for the length of a test.
#pragma once

#include <windows.h>

struct TestClass {
  TestClass(const char16_t* name, WNDPROC proc, int extra = 0, HBRUSH background = nullptr) : name(name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    atom = RegisterClassExW(&wc);
  }
  ~TestClass() { UnregisterClassW(name, nullptr); }
  TestClass(const TestClass&) = delete;
  TestClass& operator=(const TestClass&) = delete;
  const char16_t* name;
  ATOM atom;
};
