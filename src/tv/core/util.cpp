/*
 * Measures texts that mark a hot key with tildes and finds that key.
 */
#include "tv/core/util.h"

#include <cctype>

namespace tv {

std::size_t CStrLen(std::string_view text) {
  std::size_t length = 0;
  for (char c : text) {
    if (c != '~') ++length;
  }
  return length;
}

char HotKey(std::string_view text) {
  std::size_t open = text.find('~');
  if (open == std::string_view::npos || open + 1 >= text.size()) return 0;
  char c = text[open + 1];
  // An empty pair has no key; "~Alt-X~ Exit" gives 'A'.
  if (c == '~') return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace tv
