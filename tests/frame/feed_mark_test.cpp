#include <gtest/gtest.h>

#include <string>

#include "station/station_feed.h"
#include "station_fixture.h"

namespace {

class FakeFeed : public TStationFeed {
 public:
  void LiveDecoded(const TDeviceState&, char, const TRegulatorClockWatch&) override {}
  void RecordsStored(const TMonthData&, uint16_t, uint16_t) override {}
  void Service(const TStation&) override {}
  int Descriptor() const override { return -1; }
  int MillisecondsUntilService() const override { return -1; }
  bool Up() const override { return IsUp; }
  bool IsUp = false;
};

using FeedMarkTest = StationTestBase<>;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The mark fills the last columns of an 80-column status line after the
// clock, and only while the feed is down; the hint before it stays as it is.
TEST_F(FeedMarkTest, AFeedThatIsDownIsMarkedAfterTheClock) {
  FakeFeed feed;
  Start();
  app->Feed = &feed;
  tv::RunPasses(*app, 1);
  app->Flush();
  std::string row = backend.Row(24);
  EXPECT_TRUE(EndsWith(row, "\u2502 T  10:00:00 !MQTT")) << row;
  EXPECT_EQ(backend.Text(74, 24, 6), " !MQTT");

  feed.IsUp = true;
  tv::RunPasses(*app, 1);
  app->Flush();
  row = backend.Row(24);
  EXPECT_NE(row.find("\u2502 T  10:00:00"), std::string::npos) << row;
  EXPECT_EQ(row.find("MQTT"), std::string::npos) << row;

  feed.IsUp = false;
  tv::RunPasses(*app, 1);
  app->Flush();
  EXPECT_EQ(backend.Text(74, 24, 6), " !MQTT") << backend.Row(24);
  app->Feed = nullptr;
}

}  // namespace
