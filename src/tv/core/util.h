#pragma once
// Small text helpers shared by the views: hot-key marks.

#include <cstddef>
#include <string_view>

namespace tv {

// Length of a text with its "~" hot-key marks left out.
std::size_t CStrLen(std::string_view text);

// The character between the first pair of "~" marks, upper-cased; 0 if none.
char HotKey(std::string_view text);

}  // namespace tv
