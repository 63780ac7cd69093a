/*
 * Checks what the feed makes of its inputs at both ends. On the way in, a URL and command line
 * options pass through ParseCommandLine and MakeFeed, which give either a feed or an error text.
 * On the way out, the regulator's decoded state, month records and sensor list become topics and
 * JSON, and a connection's end becomes a sentence. The JSON is compared as text, whole or in
 * fragments, so the order of its members is part of what is checked. The expected local times hold
 * for the time zone that the FeedPayloads fixture sets.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "feed/feed_payloads.h"
#include "feed/feed_setup.h"
#include "feed/mqtt_error_text.h"
#include "mdstation/command_line.h"
#include "mdstation/feed_from_command_line.h"
#include "scoped_time_zone.h"
#include "wire/feed_files.h"
#include "wire/feed_target.h"

namespace {

// MQTT carries a topic's length in two bytes, and the longest topic the
// feed publishes is a discovery config under homeassistant/.
TEST(FeedUrl, APrefixIsTakenOnlyWhenEveryTopicFits) {
  // The longest topic is measured from the messages themselves, so a sensor added later with a
  // longer name moves the limit without a change here.
  const auto longest = [](const std::string& prefix) {
    std::size_t size = 0;
    for (const TFeedMessage& m : DiscoveryMessages(prefix)) size = std::max(size, m.Topic.size());
    return size;
  };
  // What the longest topic adds to its prefix, "p" being one byte. A prefix of 65535 - extra bytes
  // then fills the limit exactly and one byte more is refused.
  const std::size_t extra = longest("p") - 1;
  // The last two sizes would pass if a length were cut to 16 bits: 65536 would become 0 and 200000
  // would become 3392.
  for (const std::size_t size : {std::size_t{65535} - extra, std::size_t{65535} - extra + 1,
                                 std::size_t{65536}, std::size_t{200000}}) {
    TFeedTarget target;
    std::string error;
    const bool fits = size + extra <= 65535;
    EXPECT_EQ(ParseFeedUrl("mqtt://b/" + std::string(size, 'p'), FeedTopicsFit, target, error),
              fits)
        << size;
    if (!fits) {
      EXPECT_NE(error.find("longer than 65535 bytes"), std::string::npos) << error.substr(0, 200);
      EXPECT_LT(error.size(), 200u) << "the prefix is not repeated in the error";
    }
  }
}

// A FIFO would wait for a writer and a directory is no file: either is
// refused at start, never waited for. The FIFO here already holds a login,
// so that a reader that does not check reads it and returns.
TEST_F(FeedFiles, EveryFileTheOptionsNameIsARegularFile) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the FIFO has both ends at once on Linux, so neither this open
  // nor the write below waits for a partner. The descriptor stays open until the cases are done,
  // because a FIFO's unread bytes are lost when its last descriptor closes.
  const int keep = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(keep, 0);
  ASSERT_EQ(write(keep, "station\nsecret\n", 15), 15);
  const std::string ca = File("ca.pem", "-----BEGIN CERTIFICATE-----\n", 0644);
  const std::string auth = File("auth", "station\nsecret\n", 0600);
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--mqtt-auth", fifo}, "login file " + fifo + ": not a regular file"},
      {{"--mqtt-auth", dir_}, "login file " + dir_ + ": not a regular file"},
      {{"--mqtt-auth", dir_ + "/none"}, "No such file or directory"},
      {{"--mqtt-ca", fifo}, "CA file " + fifo + ": not a regular file"},
      {{"--mqtt-ca", dir_}, "CA file " + dir_ + ": not a regular file"},
      {{"--mqtt-ca", dir_ + "/none"}, "No such file or directory"},
      {{"--mqtt-ca", ca, "--mqtt-auth", auth}, ""},
  };
  for (const Case& c : cases) {
    // The scheme is mqtts because --mqtt-ca with a plain mqtt URL is an error of its own, as
    // FeedOptions checks below, and could stand in place of the file's.
    std::vector<std::string> args = {"2", "--mqtt", "mqtts://b/p"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    std::string warning;
    const auto feed = MakeFeed(ParseCommandLine(args), nullptr, error, warning);
    EXPECT_EQ(feed == nullptr, !c.reason.empty()) << c.args.back();
    // An empty reason is found in any text, so for the accepted pair of files it is the check
    // above that decides.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  close(keep);
}

TEST(FeedOptions, TakeTheirValuesWithoutTouchingTheStationsWords) {
  // Both spellings are covered, the value as the next word and the value after "=". A value left
  // among the station's words would be read as one of them, as the checks on DevicePath and Port
  // show.
  const TCommandLine line =
      ParseCommandLine({"2", "--mqtt", "mqtt://b/p", "--mqtt-auth", "/etc/md/auth", "--mqtt-ca=0"});
  EXPECT_EQ(line.FeedUrl, "mqtt://b/p");
  EXPECT_EQ(line.FeedAuthFile, "/etc/md/auth");
  EXPECT_EQ(line.FeedCaFile, "0");
  EXPECT_EQ(line.DevicePath, "");  // the auth file's path is no serial device
  EXPECT_EQ(line.Port, 2);         // nor is the CA file's "0" the offline evaluator
  EXPECT_EQ(line.UnknownOption, "");
  // An option whose value is missing is reported through UnknownOption.
  EXPECT_NE(ParseCommandLine({"--mqtt"}).UnknownOption, "");

  std::string error;
  std::string warning;
  EXPECT_EQ(MakeFeed(ParseCommandLine({"2"}), nullptr, error, warning), nullptr);
  // A null feed alone is no failure: without any feed option there is nothing to make and the
  // error stays empty. Callers have to look at the error to tell the two apart. The string is
  // shared with the calls below, so this check comes before them.
  EXPECT_EQ(error, "");
  EXPECT_EQ(MakeFeed(ParseCommandLine({"--mqtt-auth", "/x"}), nullptr, error, warning), nullptr);
  EXPECT_NE(error.find("need --mqtt"), std::string::npos);
  EXPECT_EQ(MakeFeed(ParseCommandLine({"--mqtt", "mqtt://b/p", "--mqtt-ca", "/ca"}), nullptr, error,
                     warning),
            nullptr);
  // The complaint is about the URL's scheme, though /ca is just a name here and no file was made
  // for it.
  EXPECT_NE(error.find("mqtts"), std::string::npos);
}

class FeedPayloads : public ::testing::Test {
 protected:
  // Gives the expected strings their offsets, +01:00 on 1 March and +02:00 on 1 July. As a member
  // it is in place before each test's body runs.
  ScopedTimeZone zone_{"Europe/Bratislava"};
  // Packs a time as the device state holds it: months since year 0 in the upper 16 bits, minutes
  // in the lower. The day counts from 1 and is not reduced, so 2027-07-01 10:05 is month 24330 and
  // minute 1440 + 605 = 2045. The last minute of a 31-day month is 46079, which still fits in 16
  // bits.
  static uint32_t Stamp(int year, int month, int day, int hour, int minute) {
    const uint32_t index = static_cast<uint32_t>(year * 12 + month - 1);
    return index << 16 | static_cast<uint32_t>(day * 1440 + hour * 60 + minute);
  }
};

// The derived numbers can be followed by hand. The percentage is 300 of the 400 set for VT, so 75.
// The projection agrees with 300 held for the 305 seconds gone and 250 for the 595 left of 900:
// (91500 + 148750) / 900 = 266.9, given as 266.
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
  // 0xFFFF stands for no maximum, and the time goes to null with the power.
  live.MaxPower[NT] = 0xFFFF;
  EXPECT_EQ(
      LiveJson(LivePayloadOf(config, live, '*')),
      "{\"clock\":\"2027-07-01T10:05:00+02:00\",\"period_seconds\":305,\"power\":250,"
      "\"average_power\":300,\"projected_power\":266,\"percent\":75,\"stage\":2,\"tariff\":\"VT\","
      "\"max_vt\":{\"power\":390,\"time\":\"2027-07-01T08:15:00+02:00\"},"
      "\"max_nt\":{\"power\":null,\"time\":null},\"link\":\"*\","
      "\"clock_offset_seconds\":null}");
  // A regulator that keeps standard time shows 10:05 at 11:05 summer time.
  const TLivePayload standard = LivePayloadOf(config, live, '*', TClockKind::Standard);
  EXPECT_EQ(*standard.Clock - *LivePayloadOf(config, live, '*').Clock, 3600);
  // The time of a maximum is read by the same clock as the current time, so it has to move by the
  // same hour.
  EXPECT_EQ(*standard.MaxVt.Time - *LivePayloadOf(config, live, '*').MaxVt.Time, 3600);
  // 1800 seconds lie beyond the 900 of a quarter hour, so the period is told as null rather than
  // passed on.
  live.PeriodSeconds = 1800;
  // 7 is neither VT nor NT. Without a known tariff there is no regulated power to measure against,
  // so the percentage is null as well, while the stage is still told.
  live.Tariff = 7;
  const std::string unknown = LiveJson(LivePayloadOf(config, live, 'T'));
  EXPECT_NE(unknown.find("\"period_seconds\":null"), std::string::npos) << unknown;
  // No time into the quarter hour, no projection.
  EXPECT_NE(unknown.find("\"projected_power\":null"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("\"percent\":null,\"stage\":2,\"tariff\":null"), std::string::npos);
}

TEST_F(FeedPayloads, ARecordCarriesItsEndAndUnitsAndNoFiller) {
  char dir[] = "/tmp/feed_payloads_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const MonthIndex march = 2027 * 12 + 2;
  TMonthData month(march, std::string(dir) + "/MAR2027.DAT");
  month.SetReactive(0x02);
  // A record carries the minute it starts, here 00:00 on day 1, and the payload tells its end,
  // 00:15. kNoValue becomes null instead of a number.
  month.Append({1 * 1440 + 0, 120, kNoValue});
  month.Append(kFillerRec);
  const TRecordInstants clock = RecordInstants(month, march, {});
  const std::optional<TRecordPayload> first = RecordPayloadOf(month, 1, clock);
  ASSERT_TRUE(first);
  EXPECT_EQ(RecordJson(*first),
            "{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":120,"
            "\"channel2_kVAr\":null,\"month\":\"2027-03\"}");
  // Records are numbered from 1: number 2 is the filler and number 3 is past the end. Both give no
  // payload, so a caller has to test the result before using it.
  EXPECT_FALSE(RecordPayloadOf(month, 2, clock));
  EXPECT_FALSE(RecordPayloadOf(month, 3, clock));
  rmdir(dir);
}

TEST_F(FeedPayloads, DiscoveryNamesEverySensorUnderTheStationsTopics) {
  const std::vector<TFeedMessage> messages = DiscoveryMessages("plant/hall 1");
  ASSERT_EQ(messages.size(), 13u);
  for (const TFeedMessage& m : messages) {
    // In the discovery topic the prefix is a single level, so its slash and space become
    // underscores. The state and availability topics keep the prefix as given, since they must
    // match what the station publishes.
    EXPECT_EQ(m.Topic.rfind("homeassistant/sensor/plant_hall_1/", 0), 0u) << m.Topic;
    const bool live = m.Payload.find("\"state_topic\":\"plant/hall 1/live\"") != std::string::npos;
    const bool month =
        m.Payload.find("\"state_topic\":\"plant/hall 1/month\"") != std::string::npos;
    EXPECT_TRUE(live || month) << m.Payload;
    EXPECT_NE(m.Payload.find("\"availability\":[{\"topic\":\"plant/hall 1/status\""),
              std::string::npos)
        << m.Payload;
  }
  EXPECT_EQ(messages[0].Topic, "homeassistant/sensor/plant_hall_1/power/config");
}

// What Home Assistant needs for statistics and the Energy dashboard: every
// number a state class, the energy a total in kWh, the device named by the
// regulator and this program's version.
TEST_F(FeedPayloads, DiscoveryGivesStatisticsTheirClassesAndTheDeviceItsModel) {
  // Each fragment is looked for as one unbroken piece. Where it runs on into "availability", as
  // for tariff and max_vt_time, it also proves that no state class or unit stands in between.
  struct Case {
    const char* object;
    const char* classes;
  } cases[] = {
      {"power",
       "\"unit_of_measurement\":\"kW\",\"device_class\":\"power\",\"state_class\":\"measurement\""},
      {"projected_power",
       "\"value_template\":\"{{ value_json.projected_power }}\",\"unit_of_measurement\":\"kW\","
       "\"device_class\":\"power\",\"state_class\":\"measurement\""},
      {"percent", "\"unit_of_measurement\":\"%\",\"state_class\":\"measurement\""},
      {"stage", "\"value_template\":\"{{ value_json.stage }}\",\"state_class\":\"measurement\""},
      {"tariff", "\"device_class\":\"enum\",\"options\":[\"VT\",\"NT\"],\"availability\""},
      {"max_vt_time", "\"device_class\":\"timestamp\",\"availability\""},
      {"energy",
       "\"state_topic\":\"p/month\",\"value_template\":\"{{ value_json.energy_kWh }}\","
       "\"unit_of_measurement\":\"kWh\",\"device_class\":\"energy\","
       "\"state_class\":\"total_increasing\""},
      {"month_peak",
       "\"value_template\":\"{{ value_json.peak_kW }}\",\"unit_of_measurement\":\"kW\","
       "\"device_class\":\"power\",\"state_class\":\"measurement\""},
      {"twelve_month_mean",
       "\"value_template\":\"{{ value_json.twelve_month_mean_kW }}\","
       "\"unit_of_measurement\":\"kW\",\"device_class\":\"power\","
       "\"state_class\":\"measurement\""},
  };
  // The spaces and the carriage return around the regulator's name are to be gone from the model,
  // which is expected as "MD 12-4".
  const std::vector<TFeedMessage> messages = DiscoveryMessages("p", {"  MD 12-4 \r", "1.2.3"});
  for (const Case& c : cases) {
    const auto m = std::find_if(messages.begin(), messages.end(), [&](const TFeedMessage& m) {
      return m.Topic == std::string("homeassistant/sensor/p/") + c.object + "/config";
    });
    // Stops the test here, since the checks below dereference the iterator.
    ASSERT_NE(m, messages.end()) << c.object;
    EXPECT_NE(m->Payload.find(c.classes), std::string::npos) << m->Payload;
    EXPECT_NE(m->Payload.find("\"unique_id\":\"p_" + std::string(c.object) + "\""),
              std::string::npos);
    EXPECT_NE(m->Payload.find("\"device\":{\"identifiers\":[\"p\"],\"name\":\"mdstation p\","
                              "\"manufacturer\":\"mdstation\",\"model\":\"MD 12-4\","
                              "\"sw_version\":\"1.2.3\"},\"origin\":{\"name\":\"mdstation\","
                              "\"sw_version\":\"1.2.3\"}}"),
              std::string::npos)
        << m->Payload;
  }
  // Before the regulator has named itself the device has no model yet.
  EXPECT_EQ(DiscoveryMessages("p", {"", "1.2.3"})[0].Payload.find("\"model\""), std::string::npos);
}

// Whatever a prefix holds, every config stays valid JSON: quotes, backslashes
// and control characters are escaped, nothing else is touched.
TEST_F(FeedPayloads, DiscoveryEscapesWhatJsonRequires) {
  // Ten bytes, the last two being one UTF-8 letter, which has to come through unescaped.
  const std::string prefix = std::string("a\"b\\c\x01\n\x1f\xc4\x8d", 10);
  for (const TFeedMessage& m : DiscoveryMessages(prefix)) {
    // The newline takes JSON's short escape, while 0x01 and 0x1f, which have none, take the
    // four-digit form.
    EXPECT_NE(m.Payload.find("\"name\":\"mdstation a\\\"b\\\\c\\u0001\\n\\u001f\xc4\x8d\""),
              std::string::npos)
        << m.Payload;
    // Read as unsigned, the letter's bytes count as 0xC4 and 0x8D and not as negative numbers
    // where char is signed.
    for (const char c : m.Payload) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << m.Payload;
  }
}

// A connection's end is told by the broker's MQTT 5 reason where it sent
// one (0x80 and up), else by the library's result: the two share no numbers.
TEST(MqttTexts, TheBrokersReasonAndTheLibrarysResultAreToldApart) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0x87, "not authorised (reason 0x87)"},
      {0x86, "bad user name or password (reason 0x86)"},
      {0x8B, "the broker is shutting down (reason 0x8B)"},
      {0x97, "the broker's quota is exceeded (reason 0x97)"},
      {0x9F, "(reason 0x9F)"},  // the library's own words before it
      {MOSQ_ERR_KEEPALIVE, "no answer from the broker within the keep-alive time"},
      {MOSQ_ERR_CONN_LOST, "the connection was lost"},
  };
  for (const Case& c : cases) {
    const std::string text = MqttEndText(c.code, 0);
    EXPECT_NE(text.find(c.text), std::string::npos) << c.code << ": " << text;
    // From 0x80 up the text is the one MqttReasonText gives, with nothing added.
    if (c.code >= 0x80) {
      EXPECT_EQ(text, MqttReasonText(c.code));
    }
  }
  const std::string named = MqttReasonText(0x9F);
  // The space before the bracket is part of the search, so a position above 0 means that words
  // stand in front of the code.
  const std::size_t at = named.find(" (reason 0x9F)");
  ASSERT_NE(at, std::string::npos) << named;
  EXPECT_GT(at, 0u) << "the library names it too: " << named;
}

}  // namespace
