#pragma once
// Number texts that every report shares, so that the summary, the what-if
// table and the HTML report print a figure alike: Fixed for programs (CSV,
// JSON), Decimal for people, in the report's language.

#include <cstddef>
#include <string>

std::string Fixed(double value, int decimals);
std::string Decimal(double value, int decimals);

// The letters of a UTF-8 text, each counted once however many bytes it takes.
std::size_t Letters(const std::string& text);
// text right-aligned (or left-aligned) in a column of width characters, in letters.
std::string Padded(const std::string& text, std::size_t width, bool right = true);
