// Test support of the scan source's core: a fresh machine, the module placed in a model's folder,
// and model files written from a table of the models' keys.
#pragma once

#include <windows.h>
#include <privateprofile.h>
#include <winplat/modules.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dshelpers.h"
#include "modelini.h"

namespace twaintest {

// The model folder and module name the fixtures use: the model file is C:\Windows\ModelX.ini.
inline constexpr const char16_t* kModel = u"ModelX";
inline constexpr const char16_t* kModule = u"C:\\Windows\\twain_32\\ModelX\\ModelXTW.ds";
inline constexpr const char16_t* kIniPath = u"C:\\Windows\\ModelX.ini";

struct ModelFixture {
  const char* name;
  // [TWAIN] keys; "(%s)" stands for the model name.
  std::vector<std::pair<std::u16string, std::u16string>> keys;
};

// The keys every model's file carries (the plain model).
inline std::vector<std::pair<std::u16string, std::u16string>> PlainKeys() {
  return {{u"File Prefix", u"MX"},         {u"Product Name(%s)", u"Model X"}, {u"Manufacturer", u"Maker"},
          {u"Version", u"2.0.1"},          {u"Registry", u"SOFTWARE\\Maker\\ModelX"},
          {u"Setting Folder", u"\\Maker"}, {u"Setting Path", u"\\Maker\\ModelX\\"}};
}

// The model fixtures: one row per kind of model.
inline const std::vector<ModelFixture>& Models() {
  static const std::vector<ModelFixture> t = {
      {"plain", {}},
      {"zul", {{u"IsZUL", u"TRUE"}}},
      {"zul_platform_l", {{u"IsZUL", u"TRUE"}, {u"IsPlatformL(%s)", u"TRUE"}}},
      {"platform_k", {{u"IsPlatformK(%s)", u"TRUE"}}},
      {"platform_l", {{u"IsPlatformL(%s)", u"TRUE"}, {u"IsPlatformL_RGB(%s)", u"TRUE"},
                      {u"IsPlatformL_RGB_RC8850ADN(%s)", u"TRUE"}}},
      {"platform_n", {{u"IsPlatformN(%s)", u"TRUE"}}},
      {"a3", {{u"HasA3(%s)", u"TRUE"}}},
      {"a6", {{u"HasA6(%s)", u"TRUE"}}},
      {"vesk_a3", {{u"IsVeskA3", u"TRUE"}}},
      {"vesk_a3_plus", {{u"IsVeskA3Plus", u"TRUE"}}},
      {"veldt", {{u"IsVeldt", u"TRUE"}}},
      {"duplex", {{u"IsAutoduplex(%s)", u"TRUE"}}},
      {"no_feeder", {{u"HasADF(%s)", u"FALSE"}, {u"HasOFD", u"FALSE"}}},
      {"merge_idcard", {{u"HasMergeScan", u"TRUE"}, {u"HasIDCardScanNoImageProcess", u"TRUE"}}},
      {"auto_crop", {{u"HasAutoCrop", u"TRUE"}}},
  };
  return t;
}

inline const ModelFixture& Model(const std::string& name) {
  for (const ModelFixture& m : Models())
    if (name == m.name) return m;
  ADD_FAILURE() << "no model fixture " << name;
  return Models().front();
}

inline std::u16string WithModel(std::u16string key) {
  const size_t at = key.find(u"%s");
  if (at != std::u16string::npos) key.replace(at, 2, kModel);
  return key;
}

inline void WriteKey(LPCWSTR section, const std::u16string& key, const std::u16string& value) {
  ASSERT_TRUE(WritePrivateProfileStringW(section, WithModel(key).c_str(), value.c_str(), kIniPath));
}

// Writes the model's file: the plain keys, then the model's own.
inline void WriteModel(const ModelFixture& model) {
  for (const auto& [key, value] : PlainKeys()) WriteKey(u"TWAIN", key, value);
  for (const auto& [key, value] : model.keys) WriteKey(u"TWAIN", key, value);
}

// Runs every reader of the model file, as the engine and the window do at start.
inline void ReadAllModelKeys() {
  ReadPlatformLFlags();
  ReadPlatformKFlag();
  ReadZulFlag();
  ReadVeldtFlag();
  ReadModelFlags();
  ReadModelOptionFlags();
}

// A fresh machine with this process standing in for the data source's module.
class CoreTest : public ::testing::Test {
 protected:
  explicit CoreTest(bool fromTemplate = false) : root_(fromTemplate) {}
  void SetUp() override {
    ResetModelState();
    g_hInstance = nullptr;
    SetResourceLibrary(nullptr);
    winplat::set_program_path(kModule);
  }
  void TearDown() override {
    winplat::set_program_path(u"");
    ResetModelState();
  }

  winplat::FreshRoot root_;
};

// The staged machine: the data source in the folder of the set-up model "VL7700", beside the
// libraries staged there.
class StagedModelTest : public CoreTest {
 protected:
  StagedModelTest() : CoreTest(true) {}
  void SetUp() override {
    CoreTest::SetUp();
    winplat::set_program_path(u"C:\\Windows\\twain_32\\VL7700\\VL7700TW.ds");
  }
};

}  // namespace twaintest
