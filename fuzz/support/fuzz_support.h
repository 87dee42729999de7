// Shared by the fuzz harnesses: one machine root for the whole run, a reader of the control bytes
// that open an input, and the clean-up between inputs.
#pragma once

#include <windows.h>

#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fuzzsupport {

// The machine of the run, made once per process and removed when the process ends normally:
// empty, or (staged) a copy of the set-up machine. The first call decides.
inline winplat::FreshRoot& Root(bool staged = false) {
  static winplat::FreshRoot root(staged);
  return root;
}

// The machine of the run with the folder C:\fuzz, where harnesses put the files they hand over.
inline void WorkFolder() {
  Root();
  CreateDirectoryW(u"C:\\fuzz", nullptr);
}

// Takes bytes off the front of an input; past its end every read gives zero.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
  // Up to n bytes (fewer at the end of the input).
  size_t Take(size_t n, const uint8_t** bytes) {
    const size_t k = n < size_ - pos_ ? n : size_ - pos_;
    *bytes = data_ + pos_;
    pos_ += k;
    return k;
  }
  const uint8_t* rest() const { return data_ + pos_; }
  size_t left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Writes bytes to a host file (the folders must exist).
inline void WriteHostFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Files the code under test leaves in the root (logs, dumps, temporary files) are removed after
// each input, so that a long run neither fills the disk nor carries state from input to input.
class RootScrubber {
 public:
  RootScrubber() { keep_ = List(); }
  void Scrub() const {
    for (const std::string& p : List())
      if (!keep_.count(p)) {
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
      }
  }

 private:
  static std::set<std::string> List() {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(Root().path(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      out.insert(it->path().string());
    return out;
  }
  std::set<std::string> keep_;
};

// A condition the code under test must keep; a broken one ends the run like a sanitizer report.
[[noreturn]] inline void Broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz harness: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

}  // namespace fuzzsupport
