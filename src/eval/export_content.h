#pragma once
// The bytes of an export file: a DOS text file that other programs read or
// print, so every line ends in CR LF and the rows are the list's own texts.

#include <cstdint>
#include <functional>
#include <string>

#include "store/month_data.h"

// rowText gives the line of record i (1 to Count). The title and headings
// come first; each day's records follow in a block of their own, in the
// order they are stored; filler records are left out.
std::string ExportContent(const TMonthData& data, const std::string& header,
                          const std::function<std::string(uint16_t)>& rowText);
