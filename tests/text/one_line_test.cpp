/*
 * Checks that control characters turn into visible escapes, while UTF-8 letters and backslashes
 * pass unchanged.
 */
#include "text/one_line.h"

#include <gtest/gtest.h>

namespace {

TEST(OneLineTest, ControlCharactersBecomeEscapesAndNothingElseChanges) {
  const struct {
    // Not a plain pointer, so that a case can hold a zero byte in its middle.
    std::string text;
    const char* line;
  } cases[] = {
      {"feed connected", "feed connected"},
      {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"\x1b[2Jgone\x7f", "\\x1b[2Jgone\\x7f"},
      {"hala/\xc4\x8d\xc3\xadslo 1", "hala/\xc4\x8d\xc3\xadslo 1"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(OneLine(c.text), c.line) << c.line;
}

}  // namespace
