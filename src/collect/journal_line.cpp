/*
 * Writes the collector's journal lines to stderr and turns its epoch seconds into local time text
 * for them.
 */
#include "collect/journal_line.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "report/iso_time_writer.h"
#include "store/quarter_clock.h"
#include "text/journal_line.h"

void WriteCollectJournal(const std::string& text) {
  // The environment is looked at once, on the first line written.
  static const bool stamped = std::getenv("JOURNAL_STREAM") == nullptr;
  std::fprintf(stderr, "%s\n", JournalLine("mdcollect", text, stamped).c_str());
  std::fflush(stderr);
}

std::string CollectTimeText(int64_t epoch) {
  return IsoTime(TQuarterClock::InstantOfUtcSeconds(static_cast<time_t>(epoch)), false);
}
