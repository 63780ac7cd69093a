/*
 * Keeps the history of the regulator's clock as a text file with one entry per line, and answers
 * which kind of clock was in force at a given wall time. ReadClockEntries parses the lines into
 * entries in time order, and KindAtWall walks such a list. AppendClockEntry adds a line by reading
 * the whole text and replacing the file with the longer one.
 */
#include "store/regulator_clock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/date.h"

namespace {

// The file holds a line per change of the clock; a few kilobytes are years.
constexpr std::size_t kFileRoom = 64 * 1024;

constexpr const char* kHeading =
    "# How the regulator keeps time, as the station saw it (docs/regulator-clock.md).\n"
    "# from (UTC)          clock     regulator less PC, seconds\n";

// The text is empty both for an empty file and after a failure, so callers must look at error to
// tell them apart.
std::string ReadWhole(const std::string& path, int& error) {
  std::string text(kFileRoom, '\0');
  std::size_t length = 0;
  error = platform::ReadFileStart(path, O_RDONLY, text.data(), text.size(), length);
  text.resize(error == 0 ? length : 0);
  return text;
}

}  // namespace

// Unknown is written as local too, so the file never carries a third word.
const char* ClockKindName(TClockKind kind) {
  return kind == TClockKind::Standard ? "standard" : "local";
}

bool ParseClockKind(const std::string& word, TClockKind& kind) {
  if (word == "local") {
    kind = TClockKind::Local;
  } else if (word == "standard") {
    kind = TClockKind::Standard;
  } else {
    return false;
  }
  return true;
}

TClockKind TRegulatorClock::KindAtWall(time_t wall) const {
  // The station sees the kind at its first answer, after the regulator has
  // stamped the month so far: a clock keeps the kind it was first seen with
  // back to where the option says otherwise.
  TClockKind kind = Option;
  if (kind == TClockKind::Unknown)
    kind = Entries.empty() ? TClockKind::Local : Entries.front().Kind;
  for (const TClockEntry& entry : Entries) {
    // Entries hold instants but the stamps are wall times, hence the conversion. Stopping at the
    // first later entry relies on their time order. With standard from T1 and local from T2, a
    // wall time at T2 itself is already local.
    if (TQuarterClock::WallTimeAt(entry.From) > wall) break;
    kind = entry.Kind;
  }
  return kind;
}

std::string RegulatorClockPath(const std::string& directory) {
  // An empty directory must become "." or the path would start at the root.
  return (directory.empty() ? std::string(".") : directory) + "/" + kRegulatorClockFileName;
}

std::string ClockEntryLine(const TClockEntry& entry) {
  char offset[24];
  std::snprintf(offset, sizeof offset, "%ld", entry.OffsetSeconds);
  return platform::UtcText(entry.From) + "  " + ClockKindName(entry.Kind) + "  " + offset;
}

bool ParseClockEntryLine(const std::string& line, TClockEntry& entry) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = -1;
  char kind[16] = {};
  long offset = 0;
  // The 8 leaves out %n, which sscanf does not count. The blank before %n takes trailing white
  // space, and used must then reach the line's end, so "standard -12 x" is refused. %15s leaves
  // room for the closing null in kind.
  if (std::sscanf(line.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ %15s %ld %n", &year, &month, &day, &hour,
                  &minute, &second, kind, &offset, &used) != 8 ||
      used < 0 || static_cast<std::size_t>(used) != line.size()) {
    return false;
  }
  // The month is tested first because the day's limit is looked up by it. The entry is filled only
  // after every check, so a refused line leaves it as it was.
  if (month < 1 || month > 12 || day < 1 || day > platform::DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0) {
    return false;
  }
  TClockKind parsed = TClockKind::Local;
  if (!ParseClockKind(kind, parsed)) return false;
  entry.From = static_cast<time_t>(platform::DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                                   minute * 60 + second);
  entry.Kind = parsed;
  entry.OffsetSeconds = offset;
  return true;
}

std::vector<TClockEntry> ReadClockEntries(const std::string& directory,
                                          std::vector<std::string>* problems) {
  const std::string path = RegulatorClockPath(directory);
  int error = 0;
  const std::string text = ReadWhole(path, error);
  // A missing file is no problem: it simply means no entries yet.
  if (error != 0 && error != ENOENT && problems != nullptr) {
    problems->push_back(path + ": " + std::strerror(error));
  }
  std::vector<TClockEntry> entries;
  std::size_t start = 0;
  // Blank and heading lines are counted as well, so the number in a message matches the line in
  // the file.
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    TClockEntry entry;
    // The comparison is with the last entry accepted, not the last line. Equal times pass, and
    // KindAtWall then lets the later line win.
    if (ParseClockEntryLine(line, entry) &&
        (entries.empty() || entries.back().From <= entry.From)) {
      entries.push_back(entry);
    } else if (problems != nullptr) {
      problems->push_back(path + ":" + std::to_string(number) +
                          ": not an entry (a UTC time, local or standard, seconds) "
                          "no older than the one before; skipped");
    }
  }
  return entries;
}

bool AppendClockEntry(const std::string& directory, const TClockEntry& entry, std::string& error) {
  const std::string path = RegulatorClockPath(directory);
  int readError = 0;
  std::string text = ReadWhole(path, readError);
  // Going on after a failed read would replace a history that could not be read with one holding
  // only the new entry. The entry's time is not compared here, so callers must append in time
  // order: ReadClockEntries skips an older one.
  if (readError != 0 && readError != ENOENT) {
    error = std::strerror(readError);
    return false;
  }
  if (text.empty()) text = kHeading;
  // A last line without its line break would otherwise run into the new entry and spoil both.
  if (text.back() != '\n') text += '\n';
  text += ClockEntryLine(entry) + "\n";
  const int written = platform::ReplaceFile(path, text.data(), text.size());
  if (written != 0) error = std::strerror(written);
  return written == 0;
}
