/*
 * Limits journal lines with one independent hour per kind, opened by its first bad input and
 * closed by the first Tick or Add at or after its end.
 */
#include "collect/bad_input_log.h"

namespace {

constexpr int64_t kHour = 3600;

}  // namespace

TBadInputLog::TBadInputLog(Write write) : write_(std::move(write)) {}

void TBadInputLog::Add(TBadInputKind kind, const std::string& reason, int64_t now) {
  // Closing ended hours first lets this input open a new one: after a first at 1000, one at 4600
  // gets its own line, not a count.
  Tick(now);
  TKind& k = kinds_[static_cast<int>(kind)];
  ++k.Total;
  if (k.HourEnds != 0) {
    ++k.SinceLine;
    return;
  }
  k.HourEnds = now + kHour;
  k.SinceLine = 0;
  write_(std::string("ignored ") + BadInputName(kind) + ": " + reason +
         " (more of this kind are counted and written once an hour)");
}

void TBadInputLog::Tick(int64_t now) {
  for (int i = 0; i < kBadInputKinds; ++i) {
    TKind& k = kinds_[i];
    if (k.HourEnds != 0 && now >= k.HourEnds) Close(k, static_cast<TBadInputKind>(i));
  }
}

void TBadInputLog::Close(TKind& kind, TBadInputKind which) {
  if (kind.SinceLine > 0) {
    write_("ignored " + std::to_string(kind.SinceLine) + " more of " + BadInputName(which) +
           " in the last hour (" + std::to_string(kind.Total) + " since the start)");
  }
  kind.HourEnds = 0;
  kind.SinceLine = 0;
}
