// The status monitor's leveled trace: the 8-bit trace lines of the monitor go through it.
#pragma once

// Trace levels of the monitor's lines: failures of a query or a file, and the course of a pass.
inline constexpr int kTraceFailure = 2;
inline constexpr int kTraceCourse = 5;

// Formats the line (printf style) into at most 1,023 characters and writes it to the debugger
// output when the level lies in 0 to 7; other levels are dropped.
void PrintTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
