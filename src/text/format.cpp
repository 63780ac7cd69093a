/*
 * Formats numbers, readings and packed time stamps as text, searches byte tables for messages and
 * does small string and file jobs. The longer texts are put together from NumStr and ZeroPad, and
 * no state is kept between calls. A width is a minimum: digits are never dropped, so a column
 * holds only while its values fit.
 */
#include "text/format.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

// Every text of the station stops at 255 characters.
void CutToLimit(std::string& s) {
  if (s.size() > kMaxText) s.resize(kMaxText);
}

// Put together from single bytes because table entries follow texts of varying length and can
// start at an odd address.
uint16_t ReadWord(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

std::string NumStr(uint16_t value, uint8_t width) {
  std::string digits = std::to_string(value);
  // This also keeps the subtraction below from wrapping round when there are more digits than
  // width.
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), ' ') + digits;
}

std::string ZeroPad(uint16_t value, uint8_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), '0') + digits;
}

std::string CharStr(char ch, uint8_t count) {
  return std::string(count, ch);
}

std::string Spaces(uint8_t count) {
  return CharStr(' ', count);
}

std::string IfStr(const std::string& a, const std::string& b, bool cond) {
  return cond ? b : a;
}

void ReplaceFirst(std::string& s, const std::string& find, const std::string& repl) {
  if (find.empty()) return;
  std::size_t p = s.find(find);
  if (p == std::string::npos) return;
  s.replace(p, find.size(), repl);
  // Reached only after a replacement; a text without a match keeps its length, even beyond the
  // limit.
  CutToLimit(s);
}

void LookupText(uint16_t id, const uint8_t* table, std::string& s) {
  s.clear();
  if (id == 0 || table == nullptr) return;
  bool matched = false;
  const uint8_t* p = table;
  for (;;) {
    uint16_t entry = ReadWord(p);
    if (entry == 0) return;
    const char* text = reinterpret_cast<const char*>(p + 2);
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    // Once set, matched stays set: with entry 3 empty and entry 4 "Disk", both ids find "Disk". If
    // only empty texts follow up to the end mark, s stays empty.
    matched = matched || entry == id;
    if (matched && length > 0) {
      s.assign(text, std::min(length, kMaxText));
      return;
    }
    // Steps over the two id bytes, the text and its terminating zero.
    p += 2 + length + 1;
  }
}

std::string ReadingText(uint16_t value) {
  if (value == 0xFFFF) return CharStr('?', 5);
  return NumStr(value, 5);
}

std::string StampText(uint32_t stamp) {
  uint16_t m = static_cast<uint16_t>(stamp >> 16);
  uint16_t t = static_cast<uint16_t>(stamp & 0xFFFF);
  uint16_t minute = t % 60;
  uint16_t hour = (t / 60) % 24;
  // The minutes count from day 0, so the first of a month starts at minute 1440. Month 24316 with
  // minute 1443 gives 01.05.2026 00:03.
  uint16_t day = t / 1440;
  uint16_t month = m % 12 + 1;
  uint16_t year = m / 12;
  return ZeroPad(day, 2) + "." + ZeroPad(month, 2) + "." + ZeroPad(year, 4) + " " +
         ZeroPad(hour, 2) + ":" + ZeroPad(minute, 2);
}

std::string MonthTitle(uint16_t month) {
  // The remainder plus 1 lies between 1 and 12, so the empty name at index 0 is not reached.
  return std::string(MonthNames[month % 12 + 1]) + " " + ZeroPad(month / 12, 4);
}

double Power(double base, double exponent) {
  return std::exp(exponent * std::log(base));
}

void BytesToStr(const uint8_t* source, std::string& dest, uint8_t count) {
  if (count == 0) {
    dest.clear();
    return;
  }
  dest.assign(reinterpret_cast<const char*>(source), count);
}

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  // A FIFO without a writer or a device waiting for its line would hold the
  // event loop here; the question is only whether the name can be opened.
  int fd = ::open(name.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}
