// Tests of the data source's own window opened through the source manager: the staged machine
// with the source, a network scanner to reach, and this process standing in for the source's
// settings store (same model, same files).
#pragma once

#include "twain_session.h"
#include "twain_test_util.h"

namespace twaintest {

class SourceWindowTest : public ::testing::Test {
 protected:
  SourceWindowTest() : root_(true) {}
  void SetUp() override {
    simscanner::StageNetworkScanners({u"10.0.0.5"});
    ResetModelState();
    winplat::set_program_path(kSourcePath);
  }
  void TearDown() override {
    winplat::set_program_path(u"");
    ResetModelState();
  }

  winplat::FreshRoot root_;
};

}  // namespace twaintest
