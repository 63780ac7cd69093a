#pragma once
// The topics a station publishes under its prefix, and what its status says.

#include <string>

inline constexpr const char* kRecordTopic = "record";
inline constexpr const char* kLiveTopic = "live";
inline constexpr const char* kStatusTopic = "status";
// One event of the station's event log: QoS 1, not retained, at least once.
inline constexpr const char* kEventTopic = "event";
// The running month's figures, for Home Assistant: retained, after every record.
inline constexpr const char* kMonthTopic = "month";
// What a station says of its month files (summary/YYYY-MM, retained; lost,
// in answer to the collector's requests on resend).
inline constexpr const char* kSummaryTopic = "summary";
inline constexpr const char* kLostTopic = "lost";
inline constexpr const char* kResendTopic = "resend";

// The status payloads: retained, the second also the station's last will.
inline constexpr const char* kStatusOnline = "online";
inline constexpr const char* kStatusOffline = "offline";

inline std::string StationTopic(const std::string& prefix, const char* level) {
  return prefix + "/" + level;
}
