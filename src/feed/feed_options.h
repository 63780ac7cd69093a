#pragma once
// What the feed is asked for, as the program's command line names it. The
// feed takes these words and never the command line itself, so that it does
// not depend on the program that starts it.

#include <string>

struct TFeedOptions {
  // The broker URL (--mqtt); empty for no feed.
  std::string Url;
  // The file with the login (--mqtt-auth) and the CA file (--mqtt-ca).
  std::string AuthFile;
  std::string CaFile;
};
