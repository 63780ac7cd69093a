/*
 * Renders numbers with a fixed count of decimals and pads texts by letters, not bytes, so that
 * columns line up in UTF-8.
 */
#include "report/report_format.h"

#include <cstdio>

#include "report/report_language.h"

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", decimals, value);
  return text;
}

std::string Decimal(double value, int decimals) {
  return ForPeople(Fixed(value, decimals));
}

std::size_t Letters(const std::string& text) {
  std::size_t letters = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++letters;  // not a continuation byte
  }
  return letters;
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
  const std::size_t letters = Letters(text);
  // A text as wide as the column comes back whole, which also keeps width - letters from wrapping
  // below zero.
  if (letters >= width) return text;
  const std::string fill(width - letters, ' ');
  return right ? fill + text : text + fill;
}
