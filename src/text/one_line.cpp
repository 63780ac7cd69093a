/*
 * Copies a text byte by byte and spells out ASCII control characters; bytes from 0x80 up pass
 * unchanged, which keeps UTF-8 intact.
 */
#include "text/one_line.h"

namespace {

char HexDigit(unsigned value) {
  return "0123456789abcdef"[value & 0xF];
}

}  // namespace

std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    // As a signed char, such a byte would be negative and be taken for a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      line += "\\x";
      line += HexDigit(byte >> 4);
      line += HexDigit(byte);
    }
  }
  return line;
}
