/*
 * Checks the helpers that keep a text in a heap string, with a null pointer for the empty text.
 */
#include "tv/core/heap_string.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(HeapString, EmptyTextLeavesNoCopy) {
  std::string* p = nullptr;
  SetStr(p, "abc");
  ASSERT_NE(p, nullptr);
  SetStr(p, "");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(StrOf(p), "");
}

TEST(HeapString, SettingItsOwnTextMakesAFreshEqualCopy) {
  std::string* p = nullptr;
  SetStr(p, "Priemerny vykon");
  // The new text is the very string being replaced, so it must be copied before that is freed.
  SetStr(p, *p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(StrOf(p), "Priemerny vykon");
  FreeStr(p);
  EXPECT_EQ(p, nullptr);
  FreeStr(p);
  EXPECT_EQ(p, nullptr);
}

TEST(HeapString, KeepsAtMost255Characters) {
  std::string* p = nullptr;
  SetStr(p, std::string(300, 'x'));
  EXPECT_EQ(StrOf(p), std::string(255, 'x'));
  FreeStr(p);
}

}  // namespace
}  // namespace tv
