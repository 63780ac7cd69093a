#pragma once
// Timing in BIOS clock ticks (about 18.2 per second, restarting at midnight)
// and the duration texts built on it. The conversions keep the integer
// arithmetic the station has always used: a day of 86400 s converts to 24
// ticks more than the clock counts in a day, and the last ticks before
// midnight read as 24:00:00 to 24:00:06. Callers rely on both.

#include <cstdint>
#include <string>

// Divisor of the timer chip; its 1193180 Hz clock divided by this gives the tick rate.
constexpr uint16_t TimerDivisor = 65535;

// Ticks of the installed clock's monotonic count, for intervals: no step of
// the system clock and no clock change moves them.
int32_t GetTicks();
// Ticks since local midnight by the installed clock's wall clock, for a time
// of day that people read.
int32_t GetTimeOfDayTicks();

int32_t SecondsToTicks(int32_t s);

// Ticks from start to now, never negative: a start later than now was taken
// before midnight, so it is moved back by whole days.
int32_t ElapsedTicks(int32_t now, int32_t start);

int32_t TicksToSeconds(int32_t t);

// "mm<sep>ss" for seconds, "hh<sep>mm" for minutes; each part at least two digits.
std::string MinSecText(uint16_t v, char sep);

// "hh<sep>mm<sep>ss" for a time of day in seconds.
std::string HourMinSecText(int32_t s, char sep);
