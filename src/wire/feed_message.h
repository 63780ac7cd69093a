#pragma once
// One message from the broker as the collector sees it: a station's record,
// live values or event, a topic it leaves alone, or bad input with its kind and
// reason. The payloads are those the feed publishes (docs/feed.md), the summaries and lost runs of
// its month files included; anything else is refused whole, never stored in part. A payload larger
// than the feed ever writes is refused unread, and an object of more members as soon as one too
// many is read.

#include <string>
#include <vector>

#include "wire/bad_input_kind.h"
#include "wire/collected_values.h"
#include "wire/feed_topics.h"

struct TCollectedMessage {
  enum class Kind { Record, Live, Event, Summary, Lost, Ignored, Bad };
  Kind Type = Kind::Ignored;
  TCollectedRecord Record;
  TCollectedLive Live;
  TCollectedEvent Event;
  TCollectedSummary Summary;
  TCollectedLost Lost;
  TBadInputKind Bad = TBadInputKind::WrongJson;
  std::string Reason;
};

// The feed's payloads are under 1 KiB.
inline constexpr std::size_t kLargestPayload = 64 * 1024;
// The live values' members; no object the feed writes has more.
inline constexpr std::size_t kMostMembers = 12;

// The topic's station and what it carries; prefixes are those subscribed to,
// received the collector's wall clock when the message came.
TCollectedMessage ReadFeedMessage(const std::vector<std::string>& prefixes,
                                  const std::string& topic, const std::string& payload,
                                  int64_t received);

// The payload of a record topic; Kind::Bad with the reason otherwise.
TCollectedMessage ReadRecordPayload(const std::string& station, const std::string& payload,
                                    int64_t received);
// month is the summary topic's last level, "2027-03".
TCollectedMessage ReadSummaryPayload(const std::string& station, const std::string& month,
                                     const std::string& payload, int64_t received);
TCollectedMessage ReadLostPayload(const std::string& station, const std::string& payload,
                                  int64_t received);
TCollectedMessage ReadEventPayload(const std::string& station, const std::string& payload,
                                   int64_t received);
TCollectedMessage ReadLivePayload(const std::string& station, const std::string& payload,
                                  int64_t received);
