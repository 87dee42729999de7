// A window class registered for the length of a test, and a top-level window of its own class
// with child controls, gone with the test.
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

// The face colour dialogs and controls stand on.
inline HBRUSH FaceBrush() { return GetSysColorBrush(COLOR_3DFACE); }

// A visible top-level window whose procedure is the test's, destroyed before its class goes.
struct TestWindow {
  TestWindow(const char16_t* class_name, WNDPROC proc, DWORD style, RECT place, const char16_t* title = u"",
             HBRUSH background = nullptr)
      : cls(class_name, proc, 0, background),
        hwnd(CreateWindowExW(0, class_name, title, style | WS_VISIBLE, place.left, place.top, place.right - place.left,
                             place.bottom - place.top, nullptr, nullptr, nullptr, nullptr)) {}
  ~TestWindow() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  // A visible child control of the window, with its identifier.
  HWND add_child(const char16_t* class_name, DWORD style, RECT place, int id) const {
    return CreateWindowExW(0, class_name, u"", WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                           place.right - place.left, place.bottom - place.top, hwnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  TestClass cls;
  HWND hwnd;
};
