#include "station/regulator_clock_watch.h"

#include <cstdlib>

#include "store/quarter_clock.h"

namespace {

// A clock more than this far from both of the PC's times tells no kind.
constexpr long kKindMargin = 1800;
// A distance that moves by more than this is a clock that was set or reset.
constexpr long kClockReset = 900;

}  // namespace

TRegulatorClockWatch::TRegulatorClockWatch(std::string directory, TNow now)
    : directory_(std::move(directory)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::time(nullptr); };
  entries_ = ReadClockEntries(directory_);
  if (!entries_.empty()) kind_ = entries_.back().Kind;
}

bool TRegulatorClockWatch::Observe(uint32_t deviceClock) {
  const auto month = static_cast<MonthIndex>(deviceClock >> 16);
  const auto minute = static_cast<MinuteOfMonth>(deviceClock & 0xFFFF);
  const int day = minute / 1440;
  if (day < 1 || day > TQuarterClock::DaysInMonth(month)) return false;
  const time_t regulator = TQuarterClock::WallMidnight(month, day) + minute % 1440 * 60;
  const time_t now = now_();
  // The regulator's clock shows whole minutes; so is the PC's taken.
  const time_t local = TQuarterClock::WallTimeAt(now) / 60 * 60;
  const time_t standard = TQuarterClock::StandardWallTimeAt(now) / 60 * 60;
  const long toLocal = static_cast<long>(regulator - local);
  const long toStandard = static_cast<long>(regulator - standard);
  TClockKind seen = TClockKind::Unknown;
  // Only in summer time do the two kinds differ.
  if (local != standard && std::labs(toLocal) != std::labs(toStandard)) {
    seen = std::labs(toLocal) < std::labs(toStandard) ? TClockKind::Local : TClockKind::Standard;
    if (std::labs(seen == TClockKind::Local ? toLocal : toStandard) > kKindMargin) {
      seen = TClockKind::Unknown;
    }
  }
  if (seen != TClockKind::Unknown)
    Keep(seen, seen == TClockKind::Local ? toLocal : toStandard, now);
  offset_ = kind_ == TClockKind::Standard ? toStandard : toLocal;
  const bool off = std::labs(*offset_) > kClockOffMeasured;
  const bool crossed = off != off_;
  off_ = off;
  return crossed;
}

void TRegulatorClockWatch::Keep(TClockKind kind, long offset, time_t now) {
  kind_ = kind;
  if (!entries_.empty() && entries_.back().Kind == kind &&
      std::labs(entries_.back().OffsetSeconds - offset) <= kClockReset) {
    return;
  }
  const TClockEntry entry{now, kind, offset};
  std::string error;
  if (!AppendClockEntry(directory_, entry, error)) {
    // Tried again at the next answer; said once until it works.
    if (!fileFailed_) fileError_ = RegulatorClockPath(directory_) + ": " + error;
    fileFailed_ = true;
    return;
  }
  fileFailed_ = false;
  entries_.push_back(entry);
}

std::string TRegulatorClockWatch::TakeFileError() {
  std::string error;
  error.swap(fileError_);
  return error;
}
