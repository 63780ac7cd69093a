#pragma once
// The stations' events into md_event, in the transaction of the batch they
// came with. An event's key is its station, time, word and level (two events
// of one live answer share a time); one already stored, or twice in the
// batch, is dropped and the first kept: the feed sends at least once, and a
// repeat carries the same line of the same event file.

#include <cstddef>
#include <vector>

#include "wire/collected_values.h"

class TCollectDatabase;

// false with the database's Error() when the statement failed; added says
// how many events went in.
bool InsertEvents(TCollectDatabase& database, const std::vector<TCollectedEvent>& events,
                  std::size_t& added);
