// The performance counter (kernel32): the platform clock in 100-ns units, so its frequency is a
// constant 10 MHz and it stands still with the virtual clock like every other time.
#pragma once

#include <windef.h>

EXTERN_C BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
EXTERN_C BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
