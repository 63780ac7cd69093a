#include "wire/feed_target.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "wire/feed_files.h"

namespace {

// The topics' length is the program's to judge (FeedUrl, APrefixIsTakenOnlyWhenEveryTopicFits).
bool AnyFits(const std::string&) {
  return true;
}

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
      {"mqtt://[fe80::1%eth0]/z", false, "fe80::1%eth0", 1883, "z"},
      {"mqtt://b:65535/hala/\xc4\x8d\xc3\xadslo 1", false, "b", 65535,
       "hala/\xc4\x8d\xc3\xadslo 1"},
      {"mqtt://b/x$y", false, "b", 1883, "x$y"},
  };
  for (const Case& c : cases) {
    TFeedTarget target;
    std::string error;
    ASSERT_TRUE(ParseFeedUrl(c.url, AnyFits, target, error)) << c.url << ": " << error;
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
      {"mqtt://broker/a/+/b", "wildcards"},
      {"mqtt://broker/$SYS/x", "the broker's own"},
      {"mqtt://broker/a\xff", "not valid UTF-8"},
      {"mqtt://broker/a\xc0\xaf", "not valid UTF-8"},      // an overlong /
      {"mqtt://broker/a\xed\xa0\x80", "not valid UTF-8"},  // a surrogate
      {"mqtt://broker/a\xe2\x82", "not valid UTF-8"},      // cut short
      {"mqtt://broker/a\nb", "control character"},
      {"mqtt://broker/a\tb", "control character"},
      {"mqtt://broker/a\x7f", "control character"},
      {"mqtt://broker/a\xc2\x85", "control character"},  // NEL, a C1 control
      {"mqtt://bro\rker/a", "control character"},
      {"mqtt://[::1/x", "no closing ]"},
      {"mqtt://[::1]x/y", "only by :PORT"},
      {"mqtt://[::1]:/y", "port"},
      {"mqtt://[]:1883/y", "names no broker"},
      {"mqtt://[broker]/y", "no host name nor address"},
      {"mqtt://h:1883:1883/x", "no host name nor address"},
      {"mqtt://::1/x", "no host name nor address"},
      {"mqtt://:1883/x", "names no broker"},
      {"mqtt://h:65536/x", "port"},
      {"mqtt://h:/x", "port"},
  };
  for (const Case& c : cases) {
    TFeedTarget target;
    std::string error;
    EXPECT_FALSE(ParseFeedUrl(c.url, AnyFits, target, error)) << c.url;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.url << ": " << error;
    EXPECT_EQ(error.find_first_of("\r\n\t\x7f"), std::string::npos) << error;
  }
}

TEST(FeedUrl, APrefixIsTakenOnlyWhereItsProgramsTopicsFit) {
  const auto shorter = [](const std::string& prefix) { return prefix.size() < 10; };
  TFeedTarget target;
  std::string error;
  EXPECT_TRUE(ParseFeedUrl("mqtt://b/" + std::string(9, 'p'), shorter, target, error)) << error;
  EXPECT_FALSE(ParseFeedUrl("mqtt://b/" + std::string(10, 'p'), shorter, target, error));
  EXPECT_NE(error.find("longer than 65535 bytes"), std::string::npos) << error;
  // Whatever its program says, no topic is longer than MQTT can carry.
  EXPECT_FALSE(
      ParseFeedUrl("mqtt://b/" + std::string(kLongestTopic + 1, 'p'), AnyFits, target, error));
}

TEST_F(FeedFiles, TheLoginIsTakenFromItsLines) {
  const std::string path = File("auth", "station\r\nse cret\n", 0600);
  TFeedTarget target;
  std::string error;
  std::string warning = "stale";
  EXPECT_TRUE(ReadFeedAuth(path, target, error, warning)) << error;
  EXPECT_EQ(target.User, "station");
  EXPECT_EQ(target.Password, "se cret");
  EXPECT_EQ(warning, "");
  File("auth", "\n", 0600);
  EXPECT_FALSE(ReadFeedAuth(path, target, error, warning));
  EXPECT_NE(error.find("no user name"), std::string::npos);
  unlink(path.c_str());
  EXPECT_FALSE(ReadFeedAuth(path, target, error, warning));
  EXPECT_NE(error.find(path), std::string::npos);
}

TEST_F(FeedFiles, ALoginOthersMayReadIsTakenWithAWarning) {
  for (const mode_t mode : {0640, 0604, 0644}) {
    const std::string path = File("auth", "station\nsecret\n", mode);
    TFeedTarget target;
    std::string error;
    std::string warning;
    EXPECT_TRUE(ReadFeedAuth(path, target, error, warning)) << error;
    EXPECT_EQ(target.Password, "secret");
    EXPECT_NE(warning.find(path + " can be read by other users"), std::string::npos)
        << std::oct << mode << ": " << warning;
  }
}

}  // namespace
