#pragma once
// Fixed-width texts and small string utilities used all over the station.
// The live labels, list rows and export columns are laid out on the widths
// these functions produce, so every function keeps its width exactly.
// Texts are at most 255 characters where the station relies on that limit.

#include <cstdint>
#include <string>

// The longest text the station keeps.
inline constexpr std::size_t kMaxText = 255;

// Slovak month names without diacritics, indexed 1 to 12; index 0 is empty.
inline constexpr const char* MonthNames[13] = {
    "",    "Januar", "Februar",   "Marec",   "April",    "Maj",     "Jun",
    "Jul", "August", "September", "Oktober", "November", "December"};

// value in decimal, right-aligned in width characters; wider values are given in full.
std::string NumStr(uint16_t value, uint8_t width);

// value in decimal, padded with '0' on the left to at least width characters.
std::string ZeroPad(uint16_t value, uint8_t width);

// count copies of ch.
std::string CharStr(char ch, uint8_t count);

// count blanks.
std::string Spaces(uint8_t count);

// b when cond holds, otherwise a.
std::string IfStr(const std::string& a, const std::string& b, bool cond);

// Replaces the first occurrence of find in s by repl; the result is cut to 255
// characters. An empty find never matches.
void ReplaceFirst(std::string& s, const std::string& find, const std::string& repl);

// Looks id up in a text table: entries of a 16-bit little-endian id and a
// zero-terminated text, ended by the id 0. An entry with an empty text hands
// its match on to the next entry, so several ids can share one text.
// s becomes the text found, or empty.
void LookupText(uint16_t id, const uint8_t* table, std::string& s);

// A reading in 5 columns, "?????" for the missing reading 0xFFFF.
std::string ReadingText(uint16_t value);

// A MonthStamp (high word MonthIndex, low word MinuteOfMonth) as DD.MM.YYYY HH:MM.
std::string StampText(uint32_t stamp);

// The month's name, a blank and its four-digit year.
std::string MonthTitle(uint16_t month);

// base to the power exponent as e^(exponent * ln base); base must be positive.
double Power(double base, double exponent);

// dest becomes the count bytes at source; nothing is read when count is 0.
void BytesToStr(const uint8_t* source, std::string& dest, uint8_t count);

// True when the file exists and can be opened for both reading and writing,
// as the month files are opened; a read-only file counts as missing.
bool FileExists(const std::string& name);
