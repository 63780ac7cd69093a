#pragma once
// The event log for people (a table), for spreadsheets (RFC 4180 CSV) and
// for programs (JSON Lines, one object per event). The PC's time is written
// in the local zone like every other time of the reports (UTC with --utc),
// the regulator's clock beside it as the regulator shows it.

#include <ostream>
#include <vector>

#include "store/event_log_format.h"

void WriteEventTable(std::ostream& out, const std::vector<TEventEntry>& events, bool utc);
void WriteEventCsv(std::ostream& out, const std::vector<TEventEntry>& events, bool utc);
void WriteEventJson(std::ostream& out, const std::vector<TEventEntry>& events, bool utc);
