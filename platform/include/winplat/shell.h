// What the shell was asked to open that has no program on this machine: addresses (a scheme
// followed by ":", such as "http://..." or "mailto:..."). ShellExecuteW and ShellExecuteExW
// record each "open" of an address here and report success without starting anything, so that
// tests can see which address a control opened.
#pragma once

#include <string>
#include <vector>

namespace winplat {

std::vector<std::u16string> opened_addresses();  // in order, since the last clear
void clear_opened_addresses();

// True when the text begins with a URL scheme (a letter, then letters, digits, "+", "-" or ".")
// of two characters or more followed by ":" (one letter and ":" is a drive).
bool is_address(std::u16string_view text);

}  // namespace winplat
