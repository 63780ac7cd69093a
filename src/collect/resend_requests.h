#pragma once
// Which stations to ask for which of their gaps, and when: one request
// outstanding per station at a time, for its oldest gap that is due, no
// longer than a station answers in one go; a gap asked for and still there
// is asked for again after a pause that doubles each time.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct TGap {
  std::string Station;
  // The ends of the first and last quarter hour missing, seconds since the epoch.
  int64_t From = 0;
  int64_t To = 0;
  int32_t Quarters = 0;
};

struct TResendAsk {
  std::string Station;
  int64_t From = 0;
  int64_t To = 0;
  bool operator==(const TResendAsk&) const = default;
};

// The request's payload, its ends as UTC texts that count no leap seconds,
// as a record's end does, whatever the collector's zone.
std::string ResendAskJson(const TResendAsk& ask);

class TResendRequests {
 public:
  // What to ask for now, given every open gap in order of station and from.
  std::vector<TResendAsk> Due(const std::vector<TGap>& gaps, int64_t nowMs);

  // How long a request is outstanding at the most: a whole month comes in less.
  static constexpr int64_t kAnswerMs = 60000;
  static constexpr int64_t kFirstPauseMs = 30000;
  static constexpr int64_t kLongestPauseMs = 600000;

 private:
  struct TOutstanding {
    int64_t From = 0;
    int64_t To = 0;
    int64_t UntilMs = 0;
  };
  struct TPause {
    int64_t NextMs = 0;
    int64_t PauseMs = 0;
  };
  void Station(const std::string& station, const std::vector<const TGap*>& gaps, int64_t nowMs,
               std::vector<TResendAsk>& asks);

  std::map<std::string, TOutstanding> outstanding_;
  // By station and the gap's from.
  std::map<std::pair<std::string, int64_t>, TPause> pauses_;
};
