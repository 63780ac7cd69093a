/*
 * Decides which gaps to ask the stations for at a given moment. Due groups the gaps by station,
 * drops the state of stations and gaps no longer listed, and lets Station add at most one ask for
 * each station. outstanding_ and pauses_ live on between calls, so a gap left out of one call
 * loses its pause.
 */
#include "collect/resend_requests.h"

#include <algorithm>

#include "store/quarter_clock.h"
#include "wire/resend_request.h"

// The collector counts seconds as the database and the feed's texts do; the
// system's instants count leap seconds where the zone does.
std::string ResendAskJson(const TResendAsk& ask) {
  return ResendRangeJson(TQuarterClock::InstantOfUtcSeconds(ask.From),
                         TQuarterClock::InstantOfUtcSeconds(ask.To), true);
}

std::vector<TResendAsk> TResendRequests::Due(const std::vector<TGap>& gaps, int64_t nowMs) {
  std::map<std::string, std::vector<const TGap*>> byStation;
  for (const TGap& gap : gaps) byStation[gap.Station].push_back(&gap);
  // A station whose gaps are all filled has nothing outstanding and nothing to wait for.
  std::erase_if(outstanding_, [&](const auto& o) { return byStation.count(o.first) == 0; });
  // A pause lasts only while a gap with the same start is open.
  std::erase_if(pauses_, [&](const auto& p) {
    const auto it = byStation.find(p.first.first);
    return it == byStation.end() ||
           std::none_of(it->second.begin(), it->second.end(),
                        [&](const TGap* g) { return g->From == p.first.second; });
  });
  std::vector<TResendAsk> asks;
  for (const auto& [station, stationGaps] : byStation) Station(station, stationGaps, nowMs, asks);
  return asks;
}

void TResendRequests::Station(const std::string& station, const std::vector<const TGap*>& gaps,
                              int64_t nowMs, std::vector<TResendAsk>& asks) {
  if (const auto o = outstanding_.find(station); o != outstanding_.end()) {
    // Overlap with both ends included: a request for 900 to 2700 still counts while a gap from
    // 2700 to 3600 is open.
    const bool stillThere = std::any_of(gaps.begin(), gaps.end(), [&](const TGap* g) {
      return g->From <= o->second.To && g->To >= o->second.From;
    });
    if (stillThere && nowMs < o->second.UntilMs) return;
    outstanding_.erase(o);
  }
  for (const TGap* gap : gaps) {
    TPause& pause = pauses_[{station, gap->From}];
    if (nowMs < pause.NextMs) continue;
    // A new entry has PauseMs 0, which the clamp lifts to 30 s; then come 60, 120, 240, 480 and at
    // last 600 s.
    pause.PauseMs = std::clamp(pause.PauseMs * 2, kFirstPauseMs, kLongestPauseMs);
    pause.NextMs = nowMs + pause.PauseMs;
    // A long gap is asked for in pieces: once the first is filled, the rest has a later start and
    // so no pause yet.
    const int64_t to = std::min<int64_t>(gap->To, gap->From + kLongestResendSpan);
    outstanding_[station] = {gap->From, to, nowMs + kAnswerMs};
    asks.push_back({station, gap->From, to});
    return;
  }
}
