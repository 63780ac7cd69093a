/*
 * Reads and checks what is needed to reach the broker: the URL gives TLS, host, port and topic
 * prefix, and a separate file gives the login. Each step returns false with a finished message in
 * error, and the first failure ends the work. ParseFeedUrl fills the target as it goes, so after a
 * failure the target may be partly set, while ReadFeedAuth sets the login only once all its checks
 * have passed. Both file functions open through OpenFeedFile, so they accept the same files.
 */
#include "wire/feed_target.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/one_line.h"

namespace {

constexpr int kMqttPort = 1883;
constexpr int kMqttsPort = 8883;
// Enough for the user name and the password MQTT can carry, and their line ends.
constexpr std::size_t kAuthLimit = 2 * 65535 + 4;

std::string HostName() {
  char name[256] = {};
  // The zeroed array and the size less one keep the name terminated even if gethostname cuts a
  // long name without ending it.
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

bool ParsePort(const std::string& text, int& port) {
  // At most five digits keep stoi from throwing: 99999 still fits an int and is then refused by
  // the range. Signs and spaces are refused here too, which stoi alone might accept.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  port = std::stoi(text);
  return port >= 1 && port <= 65535;
}

// The length of the UTF-8 sequence at text[i] and its code point, or 0 for
// a malformed one (overlong, a surrogate, past U+10FFFF, cut short).
std::size_t DecodeUtf8(const std::string& text, std::size_t i, char32_t& point) {
  // The caller must pass an i inside the text. Lead bytes C0 and C1 could only start overlong
  // forms and F5 upwards only points past U+10FFFF, so they fall through to the 0 with stray
  // continuation bytes.
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length;
  char32_t least;
  if (lead < 0x80) {
    point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then 0x20AC.
    point = point << 6 | (next & 0x3F);
  }
  // The lead byte does not rule out all bad forms: E0 9F BF decodes to 0x7FF, below the 0x800 that
  // needs three bytes, and F4 90 80 80 to 0x110000.
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// Why a broker would refuse text in a topic, or nullptr: MQTT wants
// well-formed UTF-8 and no control characters (C0, DEL, C1).
const char* TextProblem(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t point = 0;
    const std::size_t length = DecodeUtf8(text, i, point);
    // A length of 0 has to leave the loop here, since i would otherwise never move on.
    if (length == 0) return "is not valid UTF-8";
    if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) return "holds a control character";
    i += length;
  }
  return nullptr;
}

// Why the prefix makes no topic to publish to, or nullptr.
const char* PrefixProblem(const std::string& prefix, const TTopicsFit& topicsFit) {
  // front() and back() need a prefix that is not empty; ParseFeedUrl puts in its default before it
  // calls this.
  if (prefix.front() == '$') return "a topic beginning with $ is the broker's own";
  if (prefix.find_first_of("#+") != std::string::npos) return "+ and # are wildcards";
  if (prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string::npos) {
    return "it has an empty level";
  }
  // The length is tested first, so topicsFit is not called for a prefix that is too long by
  // itself.
  if (prefix.size() > kLongestTopic || !topicsFit(prefix))
    return "its topics would be longer than 65535 bytes";
  return nullptr;
}

// An IPv6 address, with a zone after % (fe80::1%eth0) where it has one.
bool IsIpv6Address(const std::string& host) {
  const std::size_t zone = host.find('%');
  if (zone != std::string::npos && zone + 1 == host.size()) return false;
  // inet_pton takes no zone, so only the part before % is parsed; without a % find gives npos and
  // substr keeps the whole host. What the zone says is not checked, only that it is not empty.
  const std::string address = host.substr(0, zone);
  in6_addr parsed{};
  return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// Splits HOST[:PORT] or [IPV6][:PORT] into target.Host and target.Port.
bool ParseAuthority(std::string authority, TFeedTarget& target, std::string& error) {
  // An authority without a port leaves target.Port as it was, so the caller sets the scheme's
  // default first. Host is written only on success.
  std::string portText;
  bool bracketed = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) {
      error = "the feed's IPv6 address has no closing ]";
      return false;
    }
    // For "[::1]:1883" the bracket closes at 4, which leaves ":1883" here and "::1" as the
    // address.
    portText = authority.substr(close + 1);
    if (!portText.empty() && portText.front() != ':') {
      error = "the feed's IPv6 address may be followed only by :PORT";
      return false;
    }
    if (!portText.empty()) portText.erase(0, 1);
    // A colon with nothing after it is a mistake, not a missing port. The "?" makes ParsePort
    // refuse it; an empty text would quietly mean the default port.
    if (portText.empty() && close + 1 < authority.size()) portText = "?";
    authority = authority.substr(1, close - 1);
    bracketed = true;
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
    portText = authority.substr(colon + 1);
    authority.resize(colon);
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
  // Brackets must hold an IPv6 address, and a bare host may hold no colon. An unbracketed
  // "fe80::1" was split at its last colon into host "fe80:" and port 1, and the colon left in the
  // host gets it refused here.
  if (bracketed ? !IsIpv6Address(authority) : authority.find_first_of(":[]") != std::string::npos) {
    error = "the feed's broker \"" + authority +
            "\" is no host name nor address (an IPv6 address stands in brackets: [::1]:1883)";
    return false;
  }
  target.Host = authority;
  return true;
}

// Opened without blocking and checked before a byte is read: a FIFO would
// wait for a writer, a device might never end.
int OpenFeedFile(const std::string& path, const std::string& what, struct stat& st,
                 std::string& error) {
  const std::string name = "the feed's " + what + " file " + OneLine(path) + ": ";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = name + std::strerror(errno);
    return -1;
  }
  // The check is on the open descriptor, not on the path, so the file tested is the one read
  // later. On success the caller owns the descriptor and must close it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = name + "not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

// Up to limit bytes of an open regular file.
bool ReadUpTo(int fd, std::size_t limit, std::string& text) {
  char buffer[4096];
  // The limit stops further reading but does not cut the text, which may end up to 4095 bytes past
  // it.
  while (text.size() < limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// The line at pos without its line end; pos moves past it.
std::string NextLine(const std::string& text, std::size_t& pos) {
  // Past the end every call gives an empty line, so a login file with a user name alone yields an
  // empty password.
  if (pos >= text.size()) return std::string();
  std::size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  std::string line = text.substr(pos, end - pos);
  pos = end + 1;
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

bool ParseFeedUrl(const std::string& url, const TTopicsFit& topicsFit, TFeedTarget& target,
                  std::string& error) {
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
  // Comes before the host or the prefix can be quoted in an error, so no control character from
  // the URL reaches a message.
  if (const char* problem = TextProblem(url)) {
    error = std::string("the feed's URL ") + problem;
    return false;
  }
  // "broker:1884/home/meter" splits into "broker:1884" and the prefix "home/meter"; later slashes
  // stay in the prefix.
  const std::size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  target.Prefix = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  // Only the part before the first slash is searched, so a prefix may hold an @. The message
  // leaves out the URL, which may contain a password.
  if (authority.find('@') != std::string::npos) {
    error = "the feed's login belongs in the file of --mqtt-auth, not in the URL";
    return false;
  }
  target.Port = target.Tls ? kMqttsPort : kMqttPort;
  if (!ParseAuthority(authority, target, error)) return false;
  // Also covers a URL that ends in the slash after the broker. The default goes through the same
  // prefix check as a given one.
  if (target.Prefix.empty()) target.Prefix = "mdstation/" + HostName();
  if (const char* problem = PrefixProblem(target.Prefix, topicsFit)) {
    const std::string shown =
        target.Prefix.size() <= 80 ? " \"" + target.Prefix + "\"" : std::string();
    error = "the feed's topic prefix" + shown + " is not a valid topic: " + problem;
    return false;
  }
  return true;
}

bool CheckFeedFile(const std::string& path, const std::string& what, std::string& error) {
  struct stat st {};
  const int fd = OpenFeedFile(path, what, st, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ReadFeedAuth(const std::string& path, TFeedTarget& target, std::string& error,
                  std::string& warning) {
  struct stat st {};
  const int fd = OpenFeedFile(path, "login", st, error);
  if (fd < 0) return false;
  std::string text;
  const bool read = ReadUpTo(fd, kAuthLimit, text);
  // Saved before the file is closed, as close may change errno.
  const int readError = errno;
  ::close(fd);
  if (!read) {
    error = "the feed's login file " + OneLine(path) + ": " + std::strerror(readError);
    return false;
  }
  std::size_t pos = 0;
  const std::string user = NextLine(text, pos);
  const std::string password = NextLine(text, pos);
  if (user.empty()) {
    error = "the feed's login file " + OneLine(path) + " holds no user name on its first line";
    return false;
  }
  warning.clear();
  // The mode comes from the descriptor that was read. Readable by group or others gives only a
  // warning; the login is still used.
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    warning = "warning: the feed's login file " + OneLine(path) +
              " can be read by other users than its owner (chmod 600 it)";
  }
  target.User = user;
  target.Password = password;
  return true;
}
