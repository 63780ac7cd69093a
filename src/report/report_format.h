#pragma once
// Number and time texts that every report for people shares, so that the
// summary, the what-if table and the HTML report print a figure alike.

#include <cstddef>
#include <ctime>
#include <string>

std::string Fixed(double value, int decimals);

// A moment for people: local wall time to the minute, as the regulator shows it.
std::string TableTime(time_t instant);

// text right-aligned (or left-aligned) in a column of width characters.
std::string Padded(const std::string& text, std::size_t width, bool right = true);
