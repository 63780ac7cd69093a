/*
 * Turns the collector's argument list into a TCollectCommand, or into false and a one-line reason.
 * The first word picks the route: import and gaps have their own short grammars, and everything
 * else goes through the option loop of ParseCollectCommand. There each URL adds a prefix to one
 * shared broker target. Whatever depends on the full set of URLs waits until the loop is over: the
 * CA file, the default client id and the login.
 */
#include "collect/collect_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "wire/iso_time.h"

namespace {

// The stations' own prefix is mdstation/HOSTNAME: every one of them is under this.
constexpr const char* kDefaultPrefix = "mdstation";

// One byte is held back from gethostname, so the zeroed array still ends in a terminator when a
// long name is cut.
std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

bool NamesPrefix(const std::string& url) {
  const std::size_t scheme = url.find("://");
  return scheme != std::string::npos && url.find('/', scheme + 3) != std::string::npos;
}

// The collector subscribes to PREFIX/#: that filter is the longest topic it names.
bool SubscriptionFits(const std::string& prefix) {
  return prefix.size() + std::string("/#").size() <= kLongestTopic;
}

// Called once per URL. The first sets the broker; later ones must agree with it on host, port and
// TLS and then only add their prefix. Prefixes holds them all, in command-line order and with
// repeats, while Broker.Prefix is just the last one's.
bool AddBroker(const std::string& url, TCollectCommand& command, std::string& error) {
  TFeedTarget target;
  if (!ParseFeedUrl(url, SubscriptionFits, target, error)) return false;
  if (!NamesPrefix(url)) target.Prefix = kDefaultPrefix;
  TFeedTarget& broker = command.Serve.Broker;
  if (!broker.Host.empty() &&
      (broker.Host != target.Host || broker.Port != target.Port || broker.Tls != target.Tls)) {
    error = "every URL must name the same broker";
    return false;
  }
  // The assignment replaces the whole target, so the CA file has to be carried across it.
  const std::string ca = broker.CaFile;
  broker = target;
  broker.CaFile = ca;
  command.Serve.Prefixes.push_back(target.Prefix);
  return true;
}

// Moves i onto the value, so the caller's ++i then steps past it. The value is taken as it stands,
// even if it begins with a dash.
bool Value(const std::vector<std::string>& args, std::size_t& i, std::string& out,
           std::string& error) {
  if (i + 1 >= args.size()) {
    error = args[i] + " needs a value";
    return false;
  }
  out = args[++i];
  return true;
}

bool ParseImport(const std::vector<std::string>& args, std::size_t i, TCollectCommand& command,
                 std::string& error) {
  command.Type = TCollectCommand::Kind::Import;
  for (; i < args.size(); ++i) {
    if (args[i] == "--station") {
      if (!Value(args, i, command.Station, error)) return false;
    } else if (args[i] == "--regulator-clock") {
      std::string word;
      if (!Value(args, i, word, error)) return false;
      if (!ParseClockKind(word, command.RegulatorClock)) {
        error = "--regulator-clock takes local or standard";
        return false;
      }
    } else if (args[i].rfind("--", 0) == 0) {
      // Only a double dash marks an option here: a name such as -old is taken as a path, whereas
      // the service's loop refuses it.
      error = "unknown option " + args[i];
      return false;
    } else {
      command.Paths.push_back(args[i]);
    }
  }
  if (command.Station.empty() || command.Paths.empty()) {
    error = "import needs --station NAME and a directory or month file";
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultClientId(const std::string& host, std::vector<std::string> prefixes) {
  // Sorting and dropping repeats makes a/b, b/a and a/b/a the same set. The vector is a copy, so
  // the caller's order is untouched.
  std::sort(prefixes.begin(), prefixes.end());
  prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
  // FNV-1a, written here so that the id stays the same across versions: a
  // new id would be a new session, and what waits in the old one would be lost.
  uint32_t hash = 2166136261u;
  for (const std::string& prefix : prefixes) {
    // The newline closes each prefix; without it the sets {ab, c} and {a, bc} would hash the same
    // bytes.
    for (const unsigned char c : prefix + '\n') hash = (hash ^ c) * 16777619u;
  }
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%08x", hash);
  return "mdcollect-" + host + "-" + hex;
}

namespace {

// --since: the start of that day on the collector's clock, which runs in
// the stations' zone, as their month files do.
bool ParseSince(const std::string& text, int64_t& since, std::string& error) {
  // The length check admits a bare day only. The time and Z merely complete the text for the
  // parser; just year, month and day are used below, as local time.
  const std::optional<TIsoTime> day =
      text.size() == 10 ? ParseIsoTime(text + "T00:00:00Z") : std::nullopt;
  if (!day || day->Year < 2000) {
    error = "--since takes a day from 2000 on, as 2027-03-01: " + text;
    return false;
  }
  tm fields{};
  // tm counts years from 1900 and months from 0: 2027-03-01 becomes 127, 2 and 1.
  fields.tm_year = day->Year - 1900;
  fields.tm_mon = day->Month - 1;
  fields.tm_mday = day->Day;
  // A negative value has mktime work out whether summer time applies on that day.
  fields.tm_isdst = -1;
  since = std::mktime(&fields);
  return true;
}

}  // namespace

// Arguments are read left to right and the first error ends the parse, leaving command partly
// filled. Of --init and --end-session, the later one wins.
bool ParseCollectCommand(const std::vector<std::string>& args, TCollectCommand& command,
                         std::string& error) {
  if (!args.empty() && args[0] == "import") return ParseImport(args, 1, command, error);
  if (!args.empty() && args[0] == "gaps") {
    command.Type = TCollectCommand::Kind::Gaps;
    if (args.size() == 1) return true;
    error = "gaps takes no arguments";
    return false;
  }
  std::string ca;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Returns at once: what follows is not looked at, and no broker URL is required.
      command.Type = TCollectCommand::Kind::Help;
      return true;
    } else if (a == "--version") {
      command.Type = TCollectCommand::Kind::Version;
      return true;
    } else if (a == "--init") {
      command.Type = TCollectCommand::Kind::Init;
    } else if (a == "--end-session") {
      command.Type = TCollectCommand::Kind::EndSession;
    } else if (a == "--live-history") {
      command.Serve.LiveHistory = true;
    } else if (a == "--client-id") {
      if (!Value(args, i, command.Serve.ClientId, error)) return false;
    } else if (a == "--mqtt-auth") {
      if (!Value(args, i, command.AuthFile, error)) return false;
    } else if (a == "--mqtt-ca") {
      if (!Value(args, i, ca, error)) return false;
    } else if (a == "--since") {
      std::string day;
      if (!Value(args, i, day, error) || !ParseSince(day, command.Serve.Since, error)) return false;
    } else if (a.rfind("-", 0) == 0) {
      error = "unknown option " + a;
      return false;
    } else if (!AddBroker(a, command, error)) {
      return false;
    }
  }
  // Set only now because --mqtt-ca may stand before, between or after the URLs.
  if (!ca.empty() && !CheckFeedFile(ca, "CA", error)) return false;
  command.Serve.Broker.CaFile = ca;
  const bool needsBroker = command.Type == TCollectCommand::Kind::Serve ||
                           command.Type == TCollectCommand::Kind::EndSession;
  if (needsBroker && command.Serve.Prefixes.empty()) {
    error = "the broker's URL is missing";
    return false;
  }
  // The default id is derived from the complete list of prefixes, so it cannot be made before the
  // last URL is read.
  if (command.Serve.ClientId.empty()) {
    command.Serve.ClientId = DefaultClientId(HostName(), command.Serve.Prefixes);
  }
  // Read after the last URL, since AddBroker overwrites the broker target each time.
  if (!command.AuthFile.empty() &&
      !ReadFeedAuth(command.AuthFile, command.Serve.Broker, error, command.Warning)) {
    return false;
  }
  return true;
}

std::string CollectUsage() {
  return "usage: mdcollect [--live-history] [--client-id ID] [--mqtt-auth FILE] [--mqtt-ca FILE]\n"
         "                 [--since DAY] mqtt[s]://HOST[:PORT][/PREFIX]...\n"
         "       mdcollect --end-session [--client-id ID] [--mqtt-auth FILE] [--mqtt-ca FILE]\n"
         "                 mqtt[s]://HOST[:PORT][/PREFIX]...\n"
         "       mdcollect --init\n"
         "       mdcollect import --station NAME [--regulator-clock local|standard] DIR|FILE...\n"
         "       mdcollect gaps\n"
         "       mdcollect --help | --version\n"
         "The database comes from libpq's environment (PGHOST, PGDATABASE, PGSERVICE,\n"
         "~/.pgpass, ...); the broker's login from the file of --mqtt-auth.\n";
}
