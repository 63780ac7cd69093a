#pragma once
// The month view's export: a month, with the rows as the view shows them, to
// a text file named by the user.

#include <cstdint>
#include <functional>
#include <string>

#include "store/month_types.h"

class TMonthCache;
class TMonthData;

// Gives the view's line of record index of the month.
using TRowText = std::function<std::string(const TMonthData& data, uint16_t index)>;

// Asks for the name (and before overwriting), writes the file, plays the
// export tone and reports a failure with the system's error number. Nothing
// happens for a month that months does not hold open.
void ExportText(const TMonthCache& months, MonthIndex month, const std::string& header,
                const TRowText& rowText);
