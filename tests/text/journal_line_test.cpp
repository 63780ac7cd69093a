#include "text/journal_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Under systemd the journal stamps each line itself; elsewhere the line
// carries the local time, or a log file would not tell when things happened.
TEST(JournalLineTest, StampedUnlessTheJournalStampsIt) {
  EXPECT_EQ(JournalLine("mdcollect", "link online", false), "mdcollect: link online");
  EXPECT_THAT(JournalLine("mdstation", "link online", true),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                      "mdstation: link online"));
}

}  // namespace
