/*
 * Picks directories whose files should outlast the process, writes an image under a new name into
 * the first one that accepts it, and words the outcome for stderr. The month overloads reduce to
 * the one that takes raw bytes, which gets its directories from RescuePlaces and its names from
 * CopyNames. RescueNotes expects the result of that write: an empty Path makes it dump the records
 * as text instead of naming the copy. Nothing is cached between calls, so the environment is read
 * anew each time.
 */
#include "store/rescue_copy.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "store/journal_dump.h"

namespace {

// A rescue copy is meter data, for the station's user alone.
constexpr mode_t kCopyMode = 0600;
// Names tried per place: the stamp alone, then with "-2" to "-99".
constexpr int kNamesPerPlace = 99;

// Local time repeats an hour when summer time ends, so two copies can get the same stamp; the
// numbered names then keep them apart.
std::string LocalStamp(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// The plain name counts as the first of the 99, which is why the numbering starts at 2.
std::vector<std::string> CopyNames(const std::string& base) {
  std::vector<std::string> names{base};
  for (int n = 2; n <= kNamesPerPlace; ++n) names.push_back(base + "-" + std::to_string(n));
  return names;
}

std::string MonthPath(const TMonthData& month) {
  return FullPath(month.Path());
}

// Unset and empty variables read the same, so callers need only test for an empty string.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// What a service manager removes when the service stops, or may remove at
// any time; empty when the station runs under none.
std::vector<std::string> DisposablePlaces() {
  if (Variable("INVOCATION_ID").empty()) return {};
  std::vector<std::string> places{"/tmp", "/var/tmp"};
  if (!Variable("TMPDIR").empty()) places.push_back(Variable("TMPDIR"));
  // systemd lists several directories of one kind separated by colons.
  for (const char* kind : {"RUNTIME_DIRECTORY", "CACHE_DIRECTORY"}) {
    const std::string list = Variable(kind);
    // Empty parts are skipped: in "/run/a::/run/b" the colons are at 6 and 7, so the second round
    // starts at 7, finds colon == at and adds nothing.
    for (std::size_t at = 0; at < list.size();) {
      std::size_t colon = list.find(':', at);
      if (colon == std::string::npos) colon = list.size();
      if (colon > at) places.push_back(list.substr(at, colon - at));
      at = colon + 1;
    }
  }
  return places;
}

// Compared as the directories they are, however they are spelt or linked.
bool IsAtOrBelow(const std::string& place, const std::string& dir) {
  std::error_code error;
  const std::string p = std::filesystem::weakly_canonical(place, error).string();
  // A place that cannot be resolved counts as not below dir, so it stays among the places to try.
  if (error) return false;
  const std::string d = std::filesystem::weakly_canonical(dir, error).string();
  // An empty d would be a prefix of every path and so rule out every place.
  if (error || d.empty()) return false;
  if (p.compare(0, d.size(), d) != 0) return false;
  // A common prefix is not enough: "/tmpfiles" begins with "/tmp", but its next character is 'f',
  // not a slash. The last test is for a dir that itself ends in a slash, such as the root.
  return p.size() == d.size() || p[d.size()] == '/' || d.back() == '/';
}

bool IsDisposable(const std::string& place, const std::vector<std::string>& disposable) {
  for (const std::string& dir : disposable) {
    if (IsAtOrBelow(place, dir)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> RescuePlaces() {
  std::vector<std::string> candidates;
  for (const char* variable : {"MDSTATION_RESCUE_DIR", "HOME", "TMPDIR"}) {
    if (!Variable(variable).empty()) candidates.push_back(Variable(variable));
  }
  if (Variable("TMPDIR").empty()) candidates.emplace_back("/tmp");
  const std::vector<std::string> disposable = DisposablePlaces();
  std::vector<std::string> places;
  for (const std::string& place : candidates) {
    // Under a service manager $TMPDIR or its substitute /tmp is dropped again here, and so is a
    // $HOME or rescue directory that lies below a disposable one. The list can end up empty.
    if (!IsDisposable(place, disposable)) places.push_back(place);
  }
  return places;
}

platform::TNewFile WriteRescueCopy(const std::string& fileName, const void* data, std::size_t size,
                                   std::time_t now) {
  const std::vector<std::string> names = CopyNames(fileName + ".rescued-" + LocalStamp(now));
  for (const std::string& dir : RescuePlaces()) {
    // A fresh result for each directory, so that nothing a failed attempt left in it reaches the
    // caller.
    platform::TNewFile copy;
    if (platform::WriteNewFile(dir, names, kCopyMode, data, size, copy) == 0) return copy;
  }
  return {};
}

platform::TNewFile WriteRescueCopy(const TMonthData& month, std::time_t now) {
  return WriteRescueCopy(MonthFileName(month.MonthIndex) + ".DAT", month.Recs, month.ImageBytes(),
                         now);
}

platform::TNewFile WriteRescueCopy(const TMonthData& month) {
  return WriteRescueCopy(month, std::time(nullptr));
}

std::vector<std::string> RescueNotes(const TMonthData& month, const platform::TNewFile& copy) {
  const std::string records = std::to_string(month.Count) + " records";
  if (copy.Path.empty()) {
    std::vector<std::string> notes{
        "mdstation: could not write " + MonthPath(month) + " nor a copy of it anywhere: its " +
        records + " follow as text; mdstation --restore-journal turns them back into the file"};
    for (const std::string& line : DumpLines(month, ::getpid())) notes.push_back(line);
    return notes;
  }
  std::string note = "mdstation: could not write " + MonthPath(month) + "; its " + records +
                     " are saved in " + copy.Path + ", to be moved to " + MonthPath(month);
  // The copy has been written even so; the error only adds a warning to the note and does not
  // bring on the text dump.
  if (copy.DirectorySyncError != 0) {
    note += " (its directory could not be synced: " +
            std::string(std::strerror(copy.DirectorySyncError)) + ")";
  }
  return {note};
}
