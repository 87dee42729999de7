#include <winplat/process.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#ifndef WINPLAT_TEMPLATE_ROOT
#define WINPLAT_TEMPLATE_ROOT ""
#endif

namespace fs = std::filesystem;

namespace winplat {

std::string template_root() {
  const char* env = std::getenv("WINPLAT_TEMPLATE");
  return (env && *env) ? env : WINPLAT_TEMPLATE_ROOT;
}

FreshRoot::FreshRoot(bool from_template) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string tmpl = base + "/winroot-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot create a machine root");
  path_ = buf.data();
  if (from_template) {
    std::string src = template_root();
    std::error_code ec;
    fs::copy(src, path_, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) throw std::runtime_error("cannot copy the template root " + src + ": " + ec.message());
  } else if (!create_root_skeleton(path_)) {
    throw std::runtime_error("cannot create a machine root");
  }
  const char* prev = std::getenv(kRootEnvVar);
  previous_ = prev ? prev : "";
  ::setenv(kRootEnvVar, path_.c_str(), 1);
  set_machine_root(path_);
}

FreshRoot::~FreshRoot() {
  // Programs the test started (and those they started) end with their machine.
  end_root_processes(path_);
  if (previous_.empty())
    ::unsetenv(kRootEnvVar);
  else
    ::setenv(kRootEnvVar, previous_.c_str(), 1);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string FreshRoot::host(const std::string& relative_to_c) const {
  std::string r = relative_to_c;
  for (char& ch : r)
    if (ch == '\\') ch = '/';
  return path_ + "/drive_c/" + r;
}

}  // namespace winplat
