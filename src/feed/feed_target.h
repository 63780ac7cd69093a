#pragma once
// Where the live feed goes: a broker URL on the command line, the login from
// a file of its own (a password on the command line would show in ps).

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

// mqtt://HOST[:PORT][/PREFIX] or mqtts://...; false with the reason otherwise.
bool ParseFeedUrl(const std::string& url, TFeedTarget& target, std::string& error);

// The user name on the first line of path, the password on the second.
bool ReadFeedAuth(const std::string& path, TFeedTarget& target, std::string& error);
