// The capture file of the render library: written only when the settings file asks for it, named
// by the settings file, and always inside the job's temporary folder.
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driverside.h"

namespace {

using rendertest::DriverSide;

// Every file under the root whose name is `name`.
std::vector<std::string> Files(const std::string& root, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename().string() == name) found.push_back(e.path().string());
  return found;
}

std::vector<std::string> FilesLike(const std::string& root, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename().string().find(part) != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

TEST(CaptureFile, NamedBySettingsAndKeptInTheTemporaryFolder) {
  struct Case {
    const char* setting;  // CaptureFileName, or nullptr for none
    const char* file;     // the name the capture gets
  } cases[] = {
      {nullptr, "RC8800capture.prn"},
      {"job.cap", "job.cap"},
      {"..\\job.cap", "RC8800capture.prn"},
      {"C:\\job.cap", "RC8800capture.prn"},
      {"sub/job.cap", "RC8800capture.prn"},
      {"sub\\job.cap", "RC8800capture.prn"},
      {"job.cap:stream", "RC8800capture.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(none)");
    winplat::FreshRoot root(true);
    std::string text = "[RENDER_DEBUG]\nCAPTUREFILE=1\n";
    if (c.setting) text += std::string("CaptureFileName=") + c.setting + "\n";
    std::ofstream(root.host(rendertest::kSettingsFile), std::ios::binary) << text;
    DriverSide d;
    ASSERT_TRUE(d.Open());
    d.SendJob(rendertest::MakeJobPacket());
    ASSERT_TRUE(d.SendPageWhole(rendertest::MakePage(1000, 300)));
    ASSERT_TRUE(d.End());
    const std::vector<std::string> files = Files(root.path(), c.file);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("/TAVREL_DRVP/temp/"), std::string::npos) << files[0];
    // Every byte put into the ring: the stream less the driver's trailer of 38 bytes.
    EXPECT_EQ(std::filesystem::file_size(files[0]), d.stream().size() - 38);
    EXPECT_EQ(FilesLike(root.path(), "job.cap").size(), std::string(c.file) == "job.cap" ? 1u : 0u);
  }
  // Without CAPTUREFILE nothing is written, whatever the name.
  winplat::FreshRoot root(true);
  std::ofstream(root.host(rendertest::kSettingsFile), std::ios::binary) << "[RENDER_DEBUG]\nCaptureFileName=job.cap\n";
  DriverSide d;
  ASSERT_TRUE(d.Open());
  d.SendJob(rendertest::MakeJobPacket());
  ASSERT_TRUE(d.SendPageWhole(rendertest::MakePage(1000, 300)));
  ASSERT_TRUE(d.End());
  EXPECT_TRUE(FilesLike(root.path(), "job.cap").empty());
  EXPECT_TRUE(FilesLike(root.path(), "capture.prn").empty());
}

}  // namespace
