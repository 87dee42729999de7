// Compares a window's picture with a stored PNG, exactly. The actual picture is written to the
// test's temporary folder on every run, to look at; RC_STORE_PICTURES=1 in the environment stores
// it over the stored one (see stored_picture_check.h).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <stored_picture_check.h>

#include <string>

inline void ExpectStoredPicture(HBITMAP shot, const std::string& name) {
  SCOPED_TRACE(name);
  storedpicture::ExpectSameAsStored(shot, std::string(SM_TEST_DATA) + "/" + name + ".png", name + ".png");
}
