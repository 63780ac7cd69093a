/*
 * Loads the C library by name and calls a function from it, then checks that a failed load or
 * lookup returns false and names what was missing.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using platform::TSharedLibrary;

TEST(SharedLibrary, AFunctionOfAnInstalledLibraryIsFoundAndCalled) {
  TSharedLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.Open("libc.so.6", error)) << error;
  size_t (*length)(const char*) = nullptr;
  ASSERT_TRUE(lib.Find("strlen", length, error)) << error;
  EXPECT_EQ(length("regulator"), 9u);
}

TEST(SharedLibrary, WhatIsNotThereIsNamedInTheError) {
  TSharedLibrary missing;
  std::string error;
  EXPECT_FALSE(missing.Open("libmdstation-absent.so.7", error));
  EXPECT_NE(error.find("libmdstation-absent.so.7 cannot be loaded"), std::string::npos) << error;
  void (*none)() = nullptr;
  EXPECT_FALSE(missing.Find("anything", none, error));

  TSharedLibrary libc;
  ASSERT_TRUE(libc.Open("libc.so.6", error)) << error;
  EXPECT_FALSE(libc.Find("md_no_such_function", none, error));
  EXPECT_EQ(none, nullptr);
  // The full text is compared, so nothing of the earlier load error may remain in the reused
  // string.
  EXPECT_EQ(error, "libc.so.6 has no md_no_such_function (another version?)");
}
