#pragma once
// The collector's end of knowing it is complete: the stations' summaries of
// their month files and the quarter hours they lost, written into the
// database; every little while md_gap read, md_station's completeness kept
// up, and the stations asked for what is missing (PREFIX/resend).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "collect/collect_database.h"
#include "wire/feed_message.h"
#include "collect/resend_requests.h"

class TCompleteness {
 public:
  using Write = std::function<void(const std::string&)>;
  using Publish = std::function<bool(const std::string& topic, const std::string& payload)>;

  // since: no quarter hour before it is looked for (0: all the stations hold).
  TCompleteness(TCollectDatabase& database, Write journal, int64_t since);

  // A summary or a lost run, with the topic it came on.
  void Take(const TCollectedMessage& message, const std::string& topic);
  // Writes what was taken when the database is there; looks for gaps when
  // it is time and publishes the requests due.
  void Service(int64_t nowMs, const Publish& publish);

  // How often md_gap is read.
  static constexpr int64_t kLookMs = 10000;

 private:
  bool Store();
  bool ReadGaps(std::vector<TGap>& gaps);
  void Told(const std::string& what);

  TCollectDatabase& database_;
  Write journal_;
  int64_t since_;
  std::vector<TCollectedSummary> summaries_;
  std::vector<TCollectedLost> lost_;
  // Each station's own prefix, where its requests go.
  std::map<std::string, std::string> topics_;
  TResendRequests requests_;
  int64_t nextLookMs_ = 0;
  std::string lastError_;
};
