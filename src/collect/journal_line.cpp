#include "collect/journal_line.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "report/quarter_clock.h"

std::string CollectJournalLine(const std::string& text, bool withTime) {
  std::string line = "mdcollect: ";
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

void WriteCollectJournal(const std::string& text) {
  static const bool stamped = std::getenv("JOURNAL_STREAM") == nullptr;
  std::fprintf(stderr, "%s\n", CollectJournalLine(text, stamped).c_str());
  std::fflush(stderr);
}

std::string CollectTimeText(int64_t epoch) {
  return IsoTime(static_cast<time_t>(epoch), false);
}
