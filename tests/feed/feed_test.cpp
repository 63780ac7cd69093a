#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "feed/feed_payloads.h"
#include "feed/feed_setup.h"
#include "feed/feed_target.h"
#include "frame/command_line.h"
#include "link/settings.h"
#include "scoped_time_zone.h"

namespace {

TEST(FeedUrl, NamesTheBrokerItsPortAndThePrefix) {
  struct Case {
    const char* url;
    bool tls;
    const char* host;
    int port;
    const char* prefix;
  } cases[] = {
      {"mqtt://broker.local/plant/hall1", false, "broker.local", 1883, "plant/hall1"},
      {"mqtt://10.0.0.5:1884/x", false, "10.0.0.5", 1884, "x"},
      {"mqtts://broker:8884/y", true, "broker", 8884, "y"},
      {"mqtts://broker", true, "broker", 8883, nullptr},
      {"mqtt://[::1]:1999/z", false, "::1", 1999, "z"},
  };
  for (const Case& c : cases) {
    TFeedTarget target;
    std::string error;
    ASSERT_TRUE(ParseFeedUrl(c.url, target, error)) << c.url << ": " << error;
    EXPECT_EQ(target.Tls, c.tls) << c.url;
    EXPECT_EQ(target.Host, c.host) << c.url;
    EXPECT_EQ(target.Port, c.port) << c.url;
    if (c.prefix != nullptr) {
      EXPECT_EQ(target.Prefix, c.prefix) << c.url;
    } else {
      EXPECT_EQ(target.Prefix.rfind("mdstation/", 0), 0u) << target.Prefix;
    }
  }
}

TEST(FeedUrl, RefusesWhatCannotBeUsedAndSaysWhy) {
  struct Case {
    const char* url;
    const char* reason;
  } cases[] = {
      {"http://broker/x", "mqtt://"},
      {"mqtt:///x", "names no broker"},
      {"mqtt://broker:0/x", "port"},
      {"mqtt://broker:99999/x", "port"},
      {"mqtt://broker:abc/x", "port"},
      {"mqtt://user:secret@broker/x", "--mqtt-auth"},
      {"mqtt://broker/a/#", "not a valid topic"},
      {"mqtt://broker/a//b", "not a valid topic"},
  };
  for (const Case& c : cases) {
    TFeedTarget target;
    std::string error;
    EXPECT_FALSE(ParseFeedUrl(c.url, target, error)) << c.url;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.url << ": " << error;
  }
}

TEST(FeedAuth, TakesUserAndPasswordFromTheirLines) {
  char path[] = "/tmp/feed_auth_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << "station\r\nse cret\n";
  TFeedTarget target;
  std::string error;
  EXPECT_TRUE(ReadFeedAuth(path, target, error)) << error;
  EXPECT_EQ(target.User, "station");
  EXPECT_EQ(target.Password, "se cret");
  std::ofstream(path) << "\n";
  EXPECT_FALSE(ReadFeedAuth(path, target, error));
  EXPECT_NE(error.find("no user name"), std::string::npos);
  unlink(path);
  EXPECT_FALSE(ReadFeedAuth(path, target, error));
  EXPECT_NE(error.find(path), std::string::npos);
}

TEST(FeedOptions, TakeTheirValuesWithoutTouchingTheStationsWords) {
  Port = 1;
  const TCommandLine line =
      ParseCommandLine({"2", "--mqtt", "mqtt://b/p", "--mqtt-auth", "/etc/md/auth", "--mqtt-ca=0"});
  EXPECT_EQ(line.FeedUrl, "mqtt://b/p");
  EXPECT_EQ(line.FeedAuthFile, "/etc/md/auth");
  EXPECT_EQ(line.FeedCaFile, "0");
  EXPECT_EQ(line.DevicePath, "");  // the auth file's path is no serial device
  EXPECT_EQ(Port, 2);              // nor is the CA file's "0" the offline evaluator
  EXPECT_EQ(line.UnknownOption, "");
  EXPECT_NE(ParseCommandLine({"--mqtt"}).UnknownOption, "");

  std::string error;
  EXPECT_EQ(MakeFeed(ParseCommandLine({"2"}), nullptr, error), nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(MakeFeed(ParseCommandLine({"--mqtt-auth", "/x"}), nullptr, error), nullptr);
  EXPECT_NE(error.find("need --mqtt"), std::string::npos);
  EXPECT_EQ(MakeFeed(ParseCommandLine({"--mqtt", "mqtt://b/p", "--mqtt-ca", "/ca"}), nullptr, error),
            nullptr);
  EXPECT_NE(error.find("mqtts"), std::string::npos);
}

class FeedPayloads : public ::testing::Test {
 protected:
  ScopedTimeZone zone_{"Europe/Bratislava"};
  static uint32_t Stamp(int year, int month, int day, int hour, int minute) {
    const uint32_t index = static_cast<uint32_t>(year * 12 + month - 1);
    return index << 16 | static_cast<uint32_t>(day * 1440 + hour * 60 + minute);
  }
};

TEST_F(FeedPayloads, LiveValuesComeFromTheDecodedState) {
  TDeviceConfig config{};
  config.RegulatedPower[VT] = 400;
  TDeviceLive live{};
  live.DeviceClock = Stamp(2027, 7, 1, 10, 5);
  live.PeriodSeconds = 305;
  live.BigDigitsPower = 250;
  live.AveragePower = 300;
  live.Stage = 2;
  live.Tariff = VT;
  live.MaxPower[VT] = 390;
  live.MaxTime[VT] = Stamp(2027, 7, 1, 8, 15);
  live.MaxPower[NT] = 0xFFFF;
  EXPECT_EQ(LiveJson(config, live, '*'),
            "{\"clock\":\"2027-07-01T10:05:00+02:00\",\"period_seconds\":305,\"power\":250,"
            "\"average_power\":300,\"percent\":75,\"stage\":2,\"tariff\":\"VT\","
            "\"max_vt\":{\"power\":390,\"time\":\"2027-07-01T08:15:00+02:00\"},"
            "\"max_nt\":{\"power\":null,\"time\":null},\"link\":\"*\"}");
  live.PeriodSeconds = 1800;
  live.Tariff = 7;
  const std::string unknown = LiveJson(config, live, 'T');
  EXPECT_NE(unknown.find("\"period_seconds\":null"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("\"percent\":null,\"stage\":2,\"tariff\":null"), std::string::npos);
}

TEST_F(FeedPayloads, ARecordCarriesItsEndAndUnitsAndNoFiller) {
  char dir[] = "/tmp/feed_payloads_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const MonthIndex march = 2027 * 12 + 2;
  TMonthData month(march, std::string(dir) + "/MAR2027.DAT");
  month.SetReactive(0x02);
  month.Append({1 * 1440 + 0, 120, kNoValue});
  month.Append(kFillerRec);
  TQuarterClock clock(march);
  EXPECT_EQ(RecordJson(month, 1, clock),
            "{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":120,\"channel2_kVAr\":null}");
  EXPECT_EQ(RecordJson(month, 2, clock), "");
  EXPECT_EQ(RecordJson(month, 3, clock), "");
  rmdir(dir);
}

TEST_F(FeedPayloads, DiscoveryNamesEverySensorUnderTheStationsTopics) {
  const std::vector<TFeedMessage> messages = DiscoveryMessages("plant/hall 1");
  ASSERT_EQ(messages.size(), 9u);
  for (const TFeedMessage& m : messages) {
    EXPECT_EQ(m.Topic.rfind("homeassistant/sensor/plant_hall_1/", 0), 0u) << m.Topic;
    EXPECT_NE(m.Payload.find("\"state_topic\":\"plant/hall 1/live\""), std::string::npos);
    EXPECT_NE(m.Payload.find("\"availability_topic\":\"plant/hall 1/status\""), std::string::npos);
  }
  EXPECT_EQ(messages[0].Topic, "homeassistant/sensor/plant_hall_1/power/config");
}

}  // namespace
