#pragma once
// How far the broker has acknowledged each month file, kept beside the month
// files in a small file of the feed's own (never in the month files: their
// bytes stay the station's). One line a month: "MAR2024 139", the records
// 1..139 of MAR2024.DAT have reached the broker.

#include <map>
#include <string>

#include "store/month_types.h"

inline constexpr const char* kFeedAckFileName = "mdstation-feed.ack";

using TFeedAcks = std::map<MonthIndex, uint16_t>;

// 0 with acks filled; ENOENT when there is no such file, another errno when
// it cannot be read. Lines that are not a month and a count are passed over.
int LoadFeedAcks(const std::string& path, TFeedAcks& acks);

// Replaces the file atomically through the file layer; 0 or an errno.
int SaveFeedAcks(const std::string& path, const TFeedAcks& acks);
