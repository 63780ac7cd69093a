#pragma once
// A live message's tariff peaks are the regulator's figures for the month its
// clock is in. They are taken for that month alone and only while it runs
// by the collector's clock, so that no live message, however it is stamped,
// changes the peaks a past month ended with.

#include "wire/collected_values.h"

// Whether peak, one of live's, may be written (live.Received is when it came).
bool TakesTariffPeak(const TCollectedLive& live, const TTariffPeak& peak);
