#include "sim/protocol.h"

#include <gtest/gtest.h>

#include "sim/civil_time.h"

namespace sim {
namespace {

// Feeds a whole frame and returns the body the parser hands on, if any.
std::optional<std::vector<uint8_t>> ParseAll(RequestParser& parser,
                                             const std::vector<uint8_t>& bytes,
                                             int64_t at = 1'000'000) {
  std::optional<std::vector<uint8_t>> out;
  for (uint8_t b : bytes) {
    auto got = parser.Feed(b, at);
    if (got) out = got;
    at += 8333;
  }
  return out;
}

class AnswerTest : public ::testing::Test {
 protected:
  Regulator Device{RegulatorSettings{}, *ParseCivil("2027-03-10 14:07")};
};

void ExpectWellFramed(const std::vector<uint8_t>& frame) {
  ASSERT_GE(frame.size(), 3u);
  ASSERT_EQ(frame.size(), frame[0] + 2u);
  const std::vector<uint8_t> body(frame.begin() + 1, frame.end() - 1);
  EXPECT_EQ(frame.back(), BodySum(body));
}

TEST_F(AnswerTest, EveryKindIsAnsweredWithAFramedAnswerOfItsLength) {
  const uint16_t month = MonthNumberOf(2027, 3);
  struct Case {
    std::vector<uint8_t> Body;
    size_t PayloadSize;
  };
  const Case cases[] = {
      {{0, kIdentify}, 6 + RegulatorSettings{}.IdText.size()},
      {{0, kConfig}, 24},
      {{0, kLive}, 35},
      {{0, kRecords, static_cast<uint8_t>(month & 0xFF), static_cast<uint8_t>(month >> 8), 0, 0, 42},
       42 * 6},
      {{0, kDeviceRecord, 1}, 4 + 60 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Body[1]));
    const std::vector<uint8_t> frame = AnswerFor(Device, c.Body);
    ExpectWellFramed(frame);
    EXPECT_EQ(frame[1], kStatusAnswered);
    EXPECT_EQ(frame.size() - 3, c.PayloadSize);
  }
}

TEST_F(AnswerTest, RequestsThatDoNotFitTheirKindGetNoAnswer) {
  const std::vector<std::vector<uint8_t>> bodies = {
      {},                      // nothing but a length byte 0
      {0},                     // no kind
      {0x80, kLive},           // status byte not 0
      {0, kLive, 0},           // a live request with a parameter
      {0, kRecords, 1, 2, 3},  // a records request cut short
      {0, kDeviceRecord},      // no selector
  };
  for (const auto& body : bodies) EXPECT_TRUE(AnswerFor(Device, body).empty());
}

TEST_F(AnswerTest, UnknownKindsAndSelectorsAreRefused) {
  for (const auto& body : std::vector<std::vector<uint8_t>>{{0, 5}, {0, 200, 1}, {0, 4, 4}}) {
    const std::vector<uint8_t> frame = AnswerFor(Device, body);
    ExpectWellFramed(frame);
    EXPECT_EQ(frame[1], kStatusRefused);
  }
}

TEST(RequestParserTest, HandsOnRequestsWithTheRightChecksumOnly) {
  RequestParser parser;
  EXPECT_EQ(ParseAll(parser, {0x02, 0x00, 0x02, 0x02}), (std::vector<uint8_t>{0x00, 0x02}));
  EXPECT_FALSE(ParseAll(parser, {0x02, 0x00, 0x02, 0x03}));
  // The next good request after a bad one is still understood.
  EXPECT_EQ(ParseAll(parser, {0x03, 0x00, 0x04, 0x02, 0x06}),
            (std::vector<uint8_t>{0x00, 0x04, 0x02}));
}

TEST(RequestParserTest, APauseEndsAFrameThatLineNoiseBegan) {
  RequestParser parser;
  // A stray byte would otherwise be read as a length of 0x30.
  EXPECT_FALSE(parser.Feed(0x30, 0));
  EXPECT_EQ(ParseAll(parser, {0x02, 0x00, 0x01, 0x01}, 500'000), (std::vector<uint8_t>{0, 1}));
}

TEST(MakeFrameTest, LongPayloadsAreCutToWhatOneFrameHolds) {
  const std::vector<uint8_t> frame = MakeFrame(kStatusAnswered, std::vector<uint8_t>(300, 1));
  ASSERT_EQ(frame[0], 255);
  ASSERT_EQ(frame.size(), 257u);
  EXPECT_EQ(frame.back(), static_cast<uint8_t>(0x80 + 254));
}

}  // namespace
}  // namespace sim
