#include "station/event_finder.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "protocol/projection.h"

namespace {

constexpr uint16_t kNoPeak = 0xFFFF;
// Two answers whose quarter hours began further apart than this, by the
// PC's clock, are of different quarter hours: half a quarter hour leaves room
// for the PC's and the regulator's clocks to disagree by seconds.
constexpr time_t kSameQuarterSeconds = kQuarterSeconds / 2;

bool HasPeriod(const TDeviceLive& live) {
  return live.PeriodSeconds < kQuarterSeconds;
}

}  // namespace

TEventEntry EventFromLive(TEventKind kind, const TDeviceLive& live, time_t pcTime) {
  TEventEntry e;
  e.PcTime = pcTime;
  e.DeviceClock = EventClock(live.DeviceClock);
  e.Kind = kind;
  e.Stage = live.Stage;
  e.Tariff = live.Tariff == NT ? NT : VT;
  if (HasPeriod(live)) e.PeriodSeconds = live.PeriodSeconds;
  e.Power = live.BigDigitsPower;
  e.AveragePower = live.AveragePower;
  e.Projected = ProjectedPower(live).value_or(kNoEventValue);
  return e;
}

TEventFinder::TEventFinder(TWarningSettings warnings) : warnings_(std::move(warnings)) {}

// While online a quarter hour begins where the seconds into it fall; after a
// gap, where it began decides, since the seconds may have fallen and risen again.
bool TEventFinder::NewQuarter(const TDeviceLive& live, time_t pcTime) const {
  if (last_) return live.PeriodSeconds < last_->PeriodSeconds;
  if (!quarterStart_ || !HasPeriod(live)) return true;
  return std::abs(static_cast<long>(pcTime - live.PeriodSeconds - *quarterStart_)) >
         kSameQuarterSeconds;
}

std::vector<TEventEntry> TEventFinder::Live(const TDeviceLive& live, time_t pcTime) {
  std::vector<TEventEntry> events;
  const MonthIndex month = EventMonth(pcTime);
  if (NewQuarter(live, pcTime)) warned_.clear();
  if (HasPeriod(live)) quarterStart_ = pcTime - live.PeriodSeconds;
  if (!last_) {
    events.push_back(EventFromLive(TEventKind::Online, live, pcTime));
  } else {
    if (month != lastMonth_) events.push_back(EventFromLive(TEventKind::Month, live, pcTime));
    if (live.PeriodSeconds < last_->PeriodSeconds)
      events.push_back(EventFromLive(TEventKind::Quarter, live, pcTime));
    if (live.Stage != last_->Stage)
      events.push_back(EventFromLive(TEventKind::Stage, live, pcTime));
    if (live.Tariff != last_->Tariff)
      events.push_back(EventFromLive(TEventKind::Tariff, live, pcTime));
  }
  Warn(live, pcTime, events);
  last_ = live;
  lastMonth_ = month;
  return events;
}

void TEventFinder::Warn(const TDeviceLive& live, time_t pcTime, std::vector<TEventEntry>& events) {
  const int tariff = live.Tariff == NT ? NT : VT;
  for (const TWarnLevel& level : warnings_.Above) {
    if (level.Tariff == kNoEventValue || level.Tariff == tariff)
      WarnAbove(TEventKind::WarningAbove, level.Kw, live, pcTime, events);
  }
  if (warnings_.NewPeak && live.MaxPower[tariff] != kNoPeak)
    WarnAbove(TEventKind::WarningPeak, live.MaxPower[tariff], live, pcTime, events);

  // A warning is cleared against the level it was given for, whatever
  // the tariff or the peak has become since.
  const std::optional<int> projected = ProjectedPower(live);
  if (!projected) return;
  for (TWarned& w : warned_) {
    if (w.Cleared || *projected > w.Level) continue;
    w.Cleared = true;
    TEventEntry e = EventFromLive(
        w.Kind == TEventKind::WarningAbove ? TEventKind::ClearedAbove : TEventKind::ClearedPeak,
        live, pcTime);
    e.Level = w.Level;
    events.push_back(e);
  }
}

// Once per quarter hour per level: a level warned about, cleared or not,
// waits for the next quarter hour. The peak is one level whatever its value.
void TEventFinder::WarnAbove(TEventKind kind, int level, const TDeviceLive& live, time_t pcTime,
                             std::vector<TEventEntry>& events) {
  const std::optional<int> projected = ProjectedPower(live);
  if (!projected || *projected <= level) return;
  if (kQuarterSeconds - live.PeriodSeconds < warnings_.TimeLeftSeconds) return;
  const bool said = std::any_of(warned_.begin(), warned_.end(), [&](const TWarned& w) {
    return w.Kind == kind && (kind == TEventKind::WarningPeak || w.Level == level);
  });
  if (said) return;
  warned_.push_back({kind, level, false});
  TEventEntry e = EventFromLive(kind, live, pcTime);
  e.Level = level;
  events.push_back(e);
}

std::vector<TEventEntry> TEventFinder::Offline(time_t pcTime) {
  return EndOfKnowledge(TEventKind::Offline, pcTime);
}

std::vector<TEventEntry> TEventFinder::Stop(time_t pcTime) {
  return EndOfKnowledge(TEventKind::Stop, pcTime);
}

// Only a state that was told is ended: a link that was never online has
// nothing to end.
std::vector<TEventEntry> TEventFinder::EndOfKnowledge(TEventKind kind, time_t pcTime) {
  if (!last_) return {};
  last_.reset();
  TEventEntry e;
  e.PcTime = pcTime;
  e.Kind = kind;
  return {e};
}
