// Command lines: CommandLineToArgvW on any text, and the quoting of arguments that builds the
// command lines of new processes. The input is UTF-16 (little-endian pairs of bytes).
//
// Two conditions must hold besides the sanitizers' checks:
// - CommandLineToArgvW gives the platform's split of the whole input (NULs standing for spaces)
//   as one block: the count, each string, and a null pointer after the last;
// - a program name and arguments (the input cut at its NULs: the first piece the program, whose
//   quotation marks are dropped, as a file name has none) written as a command line, the name in
//   quotation marks and each argument through quote_argument, split back into exactly the same
//   program name and arguments.
#include <windows.h>
#include <shellapi.h>
#include <winplat/process.h>

#include <string>
#include <vector>

#include "../support/fuzz_support.h"

namespace {

std::string Show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return "[" + out + "]";
}

void CheckArgv(const std::u16string& line) {
  const std::vector<std::u16string> expected = winplat::split_command_line(line);
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  if (line.empty()) {
    // An empty line names the program's own path.
    if (!argv || count != 1) fuzzsupport::Broken("CommandLineToArgvW of an empty line");
    LocalFree(argv);
    return;
  }
  if (!argv) fuzzsupport::Broken("CommandLineToArgvW failed", Show(line));
  if (count != static_cast<int>(expected.size()))
    fuzzsupport::Broken("CommandLineToArgvW counts differently from the split", Show(line));
  for (int i = 0; i < count; ++i)
    if (expected[static_cast<size_t>(i)] != argv[i]) fuzzsupport::Broken("CommandLineToArgvW's string differs", Show(line));
  if (argv[count] != nullptr) fuzzsupport::Broken("CommandLineToArgvW's list does not end with a null pointer");
  LocalFree(argv);
}

void CheckQuoting(const std::u16string& text) {
  std::vector<std::u16string> pieces(1);
  for (char16_t c : text) {
    if (c == 0) pieces.emplace_back();
    else pieces.back() += c;
  }
  std::u16string program;
  for (char16_t c : pieces[0])
    if (c != u'"') program += c;
  std::u16string line = u"\"" + program + u"\"";
  for (size_t i = 1; i < pieces.size(); ++i) line += u" " + winplat::quote_argument(pieces[i]);
  std::vector<std::u16string> expected = pieces;
  expected[0] = program;
  const std::vector<std::u16string> got = winplat::split_command_line(line);
  if (got != expected) fuzzsupport::Broken("a quoted command line does not split back into its arguments", Show(line));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  if (text.size() > 4096) return 0;
  std::u16string line = text;
  for (char16_t& c : line)
    if (c == 0) c = u' ';
  CheckArgv(line);
  CheckQuoting(text);
  return 0;
}
