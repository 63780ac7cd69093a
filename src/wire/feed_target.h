#pragma once
// Where the live feed goes: a broker URL on the command line, the login from
// a file of its own (a password on the command line would show in ps).

#include <cstddef>
#include <functional>
#include <string>

struct TFeedTarget {
  bool Tls = false;
  std::string Host;
  int Port = 0;
  // Every topic begins with it; mdstation/<hostname> when the URL names none.
  std::string Prefix;
  // For mqtts: the CA certificates to trust; the system's when empty.
  std::string CaFile;
  std::string User;
  std::string Password;
};

// MQTT carries a topic's length in two bytes.
inline constexpr std::size_t kLongestTopic = 65535;

// Whether every topic that its program makes of prefix is at most
// kLongestTopic bytes: only the program knows which topics it makes.
using TTopicsFit = std::function<bool(const std::string& prefix)>;

// mqtt://HOST[:PORT][/PREFIX] or mqtts://...; false with the reason otherwise.
// The URL is valid UTF-8 without control characters, an IPv6 host stands in
// brackets, and the prefix makes topics that every broker takes: no
// wildcard, no empty level, no leading $ (the broker's own topics), none
// longer than MQTT can carry.
bool ParseFeedUrl(const std::string& url, const TTopicsFit& topicsFit, TFeedTarget& target,
                  std::string& error);

// A file an option names, checked at start: a regular file that this user
// may read. Opened without blocking, so that a FIFO or a device named there
// is refused instead of stopping the station; what is one of "login",
// "CA" for the error.
bool CheckFeedFile(const std::string& path, const std::string& what, std::string& error);

// The user name on the first line of path, the password on the second. A
// file that others than its owner's user may read is taken with a warning.
bool ReadFeedAuth(const std::string& path, TFeedTarget& target, std::string& error,
                  std::string& warning);
