#pragma once
// The stations' events into md_event, in the transaction of the batch they
// came with. An event's key is its station, time, word and level (two events
// of one live answer share a time); one already stored, or twice in the
// batch, is dropped and the first kept: the feed sends at least once, and a
// repeat carries the same line of the same event file.

#include <libpq-fe.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "wire/collected_values.h"

// The database's way of running one parameterised statement (its Exec),
// its result kept in keep.
using TExecStatement =
    std::function<bool(const char* sql, int count, const char* const* values, PGresult** keep)>;

// false when the statement failed (the database has its error); added says
// how many events went in.
bool InsertEvents(const TExecStatement& exec, const std::vector<TCollectedEvent>& events,
                  std::size_t& added);
