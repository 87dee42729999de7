// A window class registered for one test and gone with it, its windows on the face colour.
#pragma once

#include <windows.h>

struct Class {
  Class(const char16_t* name, WNDPROC proc) : name(name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
    RegisterClassExW(&wc);
  }
  ~Class() { UnregisterClassW(name, nullptr); }
  const char16_t* name;
};
