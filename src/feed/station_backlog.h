#pragma once
// The backlog of a station's records: what its directory's month files hold
// and the broker has yet to acknowledge, the months the station holds open
// read from its memory, where their newest records are even while their
// files cannot be written.

#include <memory>

#include "feed/record_backlog.h"

class TStation;

// The station must outlive the backlog.
std::unique_ptr<TRecordBacklog> StationBacklog(const TStation& station, TRecordBacklog::Log log);
