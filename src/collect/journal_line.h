#pragma once
// One line for the collector's journal on stderr: stamped with the local
// time, unless systemd's journal stamps it itself (JOURNAL_STREAM).

#include <cstdint>
#include <string>

// Writes one line to stderr, as the station's journal lines are made.
void WriteCollectJournal(const std::string& text);

// Seconds since 1970 as the collector counts them, without leap seconds, as
// ISO 8601 in the local time zone, for the journal's lines.
std::string CollectTimeText(int64_t epoch);
