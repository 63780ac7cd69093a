/*
 * Hands request bytes to a RegulatorLink at chosen microsecond times and checks when its answer
 * bytes fall due. Send passes the bytes to Receive, Pending shows the queued answer, and TakeDue
 * removes what has arrived by a given time. The link also moves the regulator's clock along. Link
 * is declared last in the fixture because it is built from Device and Clock.
 */
#include "sim/regulator_link.h"

#include <gtest/gtest.h>

#include "sim/civil_time.h"

namespace sim {
namespace {

constexpr int64_t kByte = 8333;  // 10 bits at 1200 baud, rounded down

class RegulatorLinkTest : public ::testing::Test {
 protected:
  void Send(const std::vector<uint8_t>& bytes, int64_t at) {
    for (uint8_t b : bytes) Link.Receive(b, at);
  }

  Regulator Device{RegulatorSettings{}, *ParseCivil("2027-03-10 14:07")};
  SimClock Clock{*ParseCivil("2027-03-10 14:07"), 60.0};
  RegulatorLink Link{Device, Clock, LinkTiming{}, FaultSettings{}};
};

TEST_F(RegulatorLinkTest, AnswersAfterTheTurnRoundAtTheLinesPace) {
  // Four bytes handed over at once are on the wire for four byte times.
  Send({0x02, 0x00, 0x02, 0x02}, 1'000'000);
  const std::vector<TimedByte>& answer = Link.Pending();
  ASSERT_EQ(answer.size(), 38u);
  // The request ends at 1,033,333; 30,000 of turn-round and one byte time put the first answer
  // byte at 1,071,666.
  const int64_t request_end = 1'000'000 + 4 * 10'000'000 / 1200;
  EXPECT_NEAR(answer.front().AtMicros, request_end + 30'000 + 10'000'000 / 1200, 1);
  for (size_t i = 1; i < answer.size(); ++i) {
    const int64_t gap = answer[i].AtMicros - answer[i - 1].AtMicros;
    EXPECT_TRUE(gap == kByte || gap == kByte + 1) << i;
  }
  EXPECT_EQ(answer[0].Byte, 36);
  EXPECT_EQ(answer[1].Byte, kStatusAnswered);
}

TEST_F(RegulatorLinkTest, BytesAreHandedOverOnlyWhenTheyHaveArrived) {
  Send({0x02, 0x00, 0x00, 0x00}, 0);
  const int64_t first = *Link.NextDueMicros();
  EXPECT_TRUE(Link.TakeDue(first - 1).empty());
  EXPECT_EQ(Link.TakeDue(first).size(), 1u);
  // Two byte times are 16,666.67 microseconds, so the added 1 makes up for kByte being rounded
  // down.
  EXPECT_EQ(Link.TakeDue(first + 2 * kByte + 1).size(), 2u);
  const int64_t last = Link.Pending().back().AtMicros;
  ASSERT_EQ(Link.Pending().size(), 30u - 3u);
  EXPECT_EQ(Link.TakeDue(last).size(), 27u);
  EXPECT_FALSE(Link.NextDueMicros());
}

TEST_F(RegulatorLinkTest, TheRegulatorsClockFollowsTheLinkAtItsRate) {
  // Sent this early, the last byte is complete just past 10,000,000, and it is that moment the
  // regulator's clock is moved to.
  Send({0x02, 0x00, 0x02, 0x02}, 10'000'000 - 4 * kByte);
  // Ten seconds of the link at rate 60 are ten minutes of the regulator.
  EXPECT_EQ(Device.Now(), *ParseCivil("2027-03-10 14:17"));
  EXPECT_EQ(Link.Stats().Answers, 1);
}

TEST_F(RegulatorLinkTest, WhatTheStationSaysWhileTheRegulatorTalksIsLost) {
  Send({0x02, 0x00, 0x02, 0x02}, 0);
  // The first answer occupies the line until about 380,000, so this request falls in the middle of
  // it.
  Send({0x02, 0x00, 0x01, 0x01}, 100'000);
  EXPECT_EQ(Link.Stats().Requests, 1);
  const int64_t done = Link.Pending().back().AtMicros;
  Link.TakeDue(done);
  Send({0x02, 0x00, 0x01, 0x01}, done + 1'000'000);
  EXPECT_EQ(Link.Stats().Requests, 2);
  ASSERT_FALSE(Link.Pending().empty());
  EXPECT_EQ(Link.Pending()[0].Byte, 25);
}

TEST_F(RegulatorLinkTest, AMalformedRequestGetsNoAnswer) {
  Send({0x02, 0x00, 0x02, 0x03}, 0);     // wrong checksum
  // Its checksum is right, so it counts as a request and as ignored; the one above counts as
  // neither.
  Send({0x03, 0x00, 0x02, 0x00, 0x02}, 1'000'000);  // a live request with a parameter
  EXPECT_TRUE(Link.Pending().empty());
  EXPECT_EQ(Link.Stats().Requests, 1);
  EXPECT_EQ(Link.Stats().Ignored, 1);
}

}  // namespace
}  // namespace sim
