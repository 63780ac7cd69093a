/*
 * Fills a feed target from a broker URL and a login file. The URL is taken apart from the left:
 * the scheme, then the prefix after the first slash, then host and port, with defaults for a port
 * or prefix not given. When parsing fails, target may already be partly filled and must not be
 * used. The login is written to target only once a user name has been found.
 */
#include "feed/feed_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

constexpr int kMqttPort = 1883;
constexpr int kMqttsPort = 8883;

std::string HostName() {
  char name[256] = {};
  // One byte less than the buffer is offered, so a name that is cut short still ends in a zero.
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

bool ParsePort(const std::string& text, int& port) {
  // At most five digits keep std::stoi within an int: 99999 converts, then fails the range test.
  // The digit test also refuses signs and blanks, which stoi would accept.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  port = std::stoi(text);
  return port >= 1 && port <= 65535;
}

// MQTT topics may not hold the wildcards, and a prefix needs no empty levels.
bool ValidPrefix(const std::string& prefix) {
  if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/') return false;
  if (prefix.find("//") != std::string::npos) return false;
  return prefix.find_first_of("#+") == std::string::npos && prefix.find('\0') == std::string::npos;
}

// getline removes only the newline, so a file with CRLF line ends would otherwise leave a carriage
// return on the user name and password.
void StripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
}

}  // namespace

bool ParseFeedUrl(const std::string& url, TFeedTarget& target, std::string& error) {
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    target.Tls = false;
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    target.Tls = true;
    rest = url.substr(8);
  } else {
    error = "the feed's URL must begin with mqtt:// or mqtts://";
    return false;
  }
  // "broker:1884/plant/hall" splits into "broker:1884" and the prefix "plant/hall"; without a
  // slash the whole rest is the authority.
  const std::size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  target.Prefix = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  if (authority.find('@') != std::string::npos) {
    error = "the feed's login belongs in the file of --mqtt-auth, not in the URL";
    return false;
  }
  target.Port = target.Tls ? kMqttsPort : kMqttPort;
  // An IPv6 address stands in brackets, so that its colons are not taken for the port's.
  std::string portText;
  const std::size_t close =
      !authority.empty() && authority.front() == '[' ? authority.find(']') : std::string::npos;
  if (close != std::string::npos) {
    portText = authority.substr(close + 1);
    authority = authority.substr(1, close - 1);
    if (!portText.empty() && portText.front() != ':') portText = "?";
    if (!portText.empty()) portText.erase(0, 1);
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
    portText = authority.substr(colon + 1);
    authority.resize(colon);
    // A colon with nothing after it must not pass for a port left out: ParsePort refuses the
    // question mark.
    if (portText.empty()) portText = "?";
  }
  if (!portText.empty() && !ParsePort(portText, target.Port)) {
    error = "the feed's port must be a number from 1 to 65535";
    return false;
  }
  if (authority.empty()) {
    error = "the feed's URL names no broker";
    return false;
  }
  target.Host = authority;
  // A URL that ends in a bare slash gets the default too. The host name comes from the system, so
  // the result is checked like a given prefix.
  if (target.Prefix.empty()) target.Prefix = "mdstation/" + HostName();
  if (!ValidPrefix(target.Prefix)) {
    error = "the feed's topic prefix \"" + target.Prefix + "\" is not a valid topic";
    return false;
  }
  return true;
}

bool ReadFeedAuth(const std::string& path, TFeedTarget& target, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "the feed's login file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string user;
  std::string password;
  std::getline(file, user);
  std::getline(file, password);
  StripLineEnd(user);
  StripLineEnd(password);
  if (user.empty()) {
    error = "the feed's login file " + path + " holds no user name on its first line";
    return false;
  }
  target.User = user;
  target.Password = password;
  return true;
}
