/*
 * Joins a program's name and a message into one line and, on request, puts the current local time
 * in front.
 */
#include "text/journal_line.h"

#include <ctime>

std::string JournalLine(const std::string& program, const std::string& text, bool withTime) {
  std::string line = program + ": ";
  if (withTime) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    line = stamp + line;
  }
  return line + text;
}
