#include "store/rescue_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/atomic_file.h"

namespace {

std::string LocalStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// An earlier copy of the same second is kept: a number tells them apart.
std::string FreeName(const std::string& base) {
  std::string name = base;
  struct stat st;
  for (int n = 2; platform::CurrentFileOps().Stat(name.c_str(), &st) == 0 || errno != ENOENT; ++n) {
    if (n > 99) return std::string();
    name = base + "-" + std::to_string(n);
  }
  return name;
}

std::string MonthPath(const TMonthData& month) {
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  return (here / (MonthFileName(month.MonthIndex) + ".DAT")).string();
}

}  // namespace

std::vector<std::string> RescuePlaces() {
  std::vector<std::string> places;
  for (const char* variable : {"MDSTATION_RESCUE_DIR", "HOME", "TMPDIR"}) {
    const char* dir = std::getenv(variable);
    if (dir != nullptr && *dir != '\0') places.emplace_back(dir);
  }
  if (std::getenv("TMPDIR") == nullptr || *std::getenv("TMPDIR") == '\0') places.emplace_back("/tmp");
  return places;
}

std::string WriteRescueCopy(const TMonthData& month) {
  const std::string file = MonthFileName(month.MonthIndex) + ".DAT.rescued-" + LocalStamp();
  for (const std::string& dir : RescuePlaces()) {
    const std::string path = FreeName(dir + "/" + file);
    if (!path.empty() && month.SaveCopy(path) == 0) return path;
  }
  return std::string();
}

std::string RescueNote(const TMonthData& month, const std::string& copy) {
  if (copy.empty()) {
    return "mdstation: could not write " + MonthPath(month) + " nor a copy of it anywhere: its " +
           std::to_string(month.Count) + " records are lost";
  }
  return "mdstation: could not write " + MonthPath(month) + "; its " + std::to_string(month.Count) +
         " records are saved in " + copy + ", to be moved to " + MonthPath(month);
}
