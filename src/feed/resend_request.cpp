/*
 * Reads a request for records to be sent again, a small JSON object with two times, and checks it
 * before anything acts on it. The payload loses its white space, Member takes the two strings out
 * by position, ReadEnd turns them into seconds since the epoch, and the range is then tested. The
 * first test that fails puts its reason in why.
 */
#include "feed/resend_request.h"

#include <cstdio>

#include "report/quarter_clock.h"

namespace {

constexpr time_t kEarliest = 946684800;  // 2000-01-01T00:00:00Z
constexpr time_t kDay = 24 * 3600;

// "2027-03-01T00:15:00+01:00" or "...Z"; nothing for anything else.
std::optional<time_t> ReadEnd(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // The full form is 19 characters long. A field written short, as in 2027-3-01, ends the match at
  // 18 and is refused; the length also makes the substr(19) below valid.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &used) != 6 ||
      used != 19 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  long offset = 0;
  const std::string zone = text.substr(19);
  if (zone != "Z") {
    int zoneHours = 0, zoneMinutes = 0, zoneUsed = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
        std::sscanf(zone.c_str() + 1, "%2d:%2d%n", &zoneHours, &zoneMinutes, &zoneUsed) != 2 ||
        zoneUsed != 5 || zoneHours > 14 || zoneMinutes > 59) {
      return std::nullopt;
    }
    // The sign covers hours and minutes alike: -05:30 gives -19800. Taking the offset away yields
    // UTC, so 00:15 at +01:00 is 23:15Z the day before.
    offset = (zoneHours * 60L + zoneMinutes) * 60L * (zone[0] == '-' ? -1 : 1);
  }
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return timegm(&fields) - offset;
}

// The value of "name":"..." at pos, pos moved past it.
std::optional<std::string> Member(const std::string& payload, const std::string& name,
                                  std::size_t& pos) {
  const std::string head = "\"" + name + "\":\"";
  if (payload.compare(pos, head.size(), head) != 0) return std::nullopt;
  const std::size_t start = pos + head.size();
  const std::size_t end = payload.find('"', start);
  if (end == std::string::npos) return std::nullopt;
  pos = end + 1;
  return payload.substr(start, end - start);
}

// Member compares text exactly, so spaces around colons and commas must go first; those inside
// quotes stay.
std::string WithoutSpaces(const std::string& text) {
  std::string out;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) out += c;
  }
  return out;
}

}  // namespace

std::optional<TResendRequest> ReadResendRequest(const std::string& payload, time_t now,
                                                std::string& why) {
  const std::string json = WithoutSpaces(payload);
  std::size_t pos = 1;
  std::optional<std::string> from, to;
  // The order is fixed, "from" before "to", with nothing after the brace. pos starts past the
  // opening brace, and each test must pass before the next one uses pos.
  if (json.empty() || json[0] != '{' || !(from = Member(json, "from", pos)) ||
      json.compare(pos, 1, ",") != 0 || !(to = Member(json, "to", ++pos)) ||
      json.size() != pos + 1 || json[pos] != '}') {
    why = "not {\"from\": END, \"to\": END}";
    return std::nullopt;
  }
  const std::optional<time_t> first = ReadEnd(*from), last = ReadEnd(*to);
  if (!first || !last) {
    why = "\"from\" or \"to\" is not an ISO 8601 time";
    return std::nullopt;
  }
  // Once the ends are known to be in order, testing the first against the earliest time and the
  // last against the latest bounds both.
  if (*first > *last) {
    why = "\"from\" is after \"to\"";
  } else if (*first % kQuarterSeconds != 0 || *last % kQuarterSeconds != 0) {
    why = "\"from\" or \"to\" is not the end of a quarter hour";
  } else if (*first < kEarliest || *last > now + kDay) {
    why = "\"from\" or \"to\" lies before 2000 or more than a day ahead";
  } else if (*last - *first > kLongestResendSpan) {
    why = "it asks for more than " + std::to_string(kLongestResendSpan / kDay) + " days";
  } else {
    return TResendRequest{*first, *last};
  }
  return std::nullopt;
}

std::string ResendRangeJson(time_t from, time_t to) {
  return "{\"from\":\"" + IsoTime(from, false) + "\",\"to\":\"" + IsoTime(to, false) + "\"}";
}
