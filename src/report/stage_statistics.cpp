/*
 * Turns the log's events, taken in order, into spans that tile the window from from_ to to_
 * without holes or overlaps. Add settles the state of the event before it, since only the next
 * event shows how long that state lasted, and Cover clips the stretch and moves covered_ on.
 * Finish settles the last state, so it comes once, after the last Add.
 */
#include "report/stage_statistics.h"

#include <algorithm>

bool KnowsStage(const TEventEntry& event) {
  return event.Kind != TEventKind::Offline && event.Kind != TEventKind::Stop &&
         event.Stage != kNoEventValue;
}

TStageStatistics::TStageStatistics(time_t from, time_t to)
    : from_(from), to_(std::max(from, to)), covered_(from) {}

void TStageStatistics::Cover(time_t from, time_t to, int stage) {
  from = std::max(from, covered_);
  to = std::min(to, to_);
  if (to <= from) return;
  // Fills the skipped stretch as unknown first; that inner call starts at covered_, so it goes no
  // deeper.
  if (from > covered_) Cover(covered_, from, kNoEventValue);
  std::vector<TStageSpan>& spans = figures_.Spans;
  if (!spans.empty() && spans.back().Stage == stage && spans.back().To == from) {
    spans.back().To = to;
  } else {
    spans.push_back({from, to, stage});
  }
  if (stage == kNoEventValue) {
    figures_.UnknownSeconds += static_cast<long>(to - from);
  } else {
    figures_.Seconds[stage] += static_cast<long>(to - from);
  }
  covered_ = to;
}

void TStageStatistics::Add(const TEventEntry& event) {
  // A clock stepped back must not make a state count twice.
  const time_t at = last_ ? std::max(event.PcTime, last_->PcTime) : event.PcTime;
  if (last_ && KnowsStage(*last_))
    Cover(last_->PcTime, std::min(at, last_->PcTime + kSeenFor), last_->Stage);
  const bool inWindow = at >= from_ && at < to_;
  if (KnowsStage(event)) {
    // lastStage_ outlives gaps and is also set before the window, so a rise across either counts;
    // 1 to 3 is one shed.
    if (inWindow && lastStage_ && event.Stage > *lastStage_) ++figures_.Sheds;
    lastStage_ = event.Stage;
  }
  if (inWindow &&
      (event.Kind == TEventKind::WarningAbove || event.Kind == TEventKind::WarningPeak)) {
    figures_.Warnings.push_back({event.PcTime, event.Kind, event.Level, event.Projected});
  }
  last_ = event;
  last_->PcTime = at;
}

void TStageStatistics::FindLongestShed() {
  time_t start = 0;
  long length = 0;
  for (const TStageSpan& span : figures_.Spans) {
    // Unknown time ends a spell just as stage 0 does, while stage 1 for 600 s followed by stage 2
    // for 300 s makes one of 900 s.
    if (span.Stage == kNoEventValue || span.Stage == 0) {
      length = 0;
      continue;
    }
    if (length == 0) start = span.From;
    length += static_cast<long>(span.To - span.From);
    if (length > figures_.LongestShedSeconds) {
      figures_.LongestShedSeconds = length;
      figures_.LongestShedStart = start;
    }
  }
}

TStageFigures TStageStatistics::Finish() {
  if (last_ && KnowsStage(*last_)) Cover(last_->PcTime, last_->PcTime + kSeenFor, last_->Stage);
  if (covered_ < to_) Cover(covered_, to_, kNoEventValue);
  FindLongestShed();
  return figures_;
}
