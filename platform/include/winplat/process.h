// Processes of the machine: command lines and the liveness of other processes of the root.
#pragma once

#include <windef.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace winplat {

// Splits a command line by the rules of CommandLineToArgvW: the program name runs to the next
// whitespace, or between quotation marks without any escapes; later arguments are separated by
// whitespace outside quotation marks, 2n backslashes before a quotation mark give n backslashes
// and toggle quoting, 2n+1 give n backslashes and a literal quotation mark, and backslashes
// before anything else stand as they are. A line that starts with whitespace has an empty
// program name.
std::vector<std::u16string> split_command_line(std::u16string_view line);

// Quotes a program name as the first token of a command line: between quotation marks when it
// holds whitespace, without escapes.
std::u16string quote_program(std::u16string_view name);

// Quotes one argument so that split_command_line gives it back unchanged.
std::u16string quote_argument(std::u16string_view arg);

// The start time of a host process (clock ticks since boot, as the host reports it), or 0 when
// there is no such process or it has ended (a zombie counts as ended).
uint64_t process_start_time(DWORD pid);
// Whether the process pid that started at start_time still runs (a recycled pid does not).
bool process_alive(DWORD pid, uint64_t start_time);

// This process's start time, as process_start_time reports it.
uint64_t own_start_time();

// Every process started in a machine root is listed in the root ("processes": pid and start
// time a line), so that the end of a test's root can end what its programs left running.
void record_root_process(DWORD pid);
// Ends (SIGKILL) the listed processes of the root at host_dir that still run.
void end_root_processes(const std::string& host_dir);
// How many of the listed processes of the root at host_dir still run.
size_t count_root_processes(const std::string& host_dir);

}  // namespace winplat
