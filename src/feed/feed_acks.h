#pragma once
// How far the broker has acknowledged each month's file, kept beside the
// month files in a small file of the feed's own (never in the month files:
// their bytes stay the station's). One line a month: "MAR2024 139", the
// records 1..139 of MAR2024.DAT have reached the broker; in the events' own
// file the first 139 events of MAR2024.EVT.

#include <map>
#include <string>

#include "store/month_file_format.h"
#include "store/month_types.h"

inline constexpr const char* kFeedAckFileName = "mdstation-feed.ack";
inline constexpr const char* kFeedEventAckFileName = "mdstation-feed-events.ack";

using TFeedAcks = std::map<MonthIndex, uint32_t>;

// What the file's first line says it counts.
inline constexpr const char* kRecordAckHeading =
    "# records of each month file the MQTT broker has acknowledged";
inline constexpr const char* kEventAckHeading =
    "# events of each month's event file the MQTT broker has acknowledged";

// 0 with acks filled; ENOENT when there is no such file, another errno when
// it cannot be read. Lines that are not a month and a count up to largest
// are passed over.
int LoadFeedAcks(const std::string& path, TFeedAcks& acks, uint32_t largest = kMaxQuarterRecs);

// Replaces the file atomically through the file layer; 0 or an errno.
int SaveFeedAcks(const std::string& path, const TFeedAcks& acks,
                 const char* heading = kRecordAckHeading);
