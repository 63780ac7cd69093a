#pragma once
// The feed's interface belongs to the station core; the feed still finds it here.

#include "station/station_feed.h"
