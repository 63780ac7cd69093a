#pragma once
// Small text helpers shared by the views: hot-key marks and heap copies.

#include <cstddef>
#include <string>
#include <string_view>

namespace tv {

// Length of a text with its "~" hot-key marks left out.
std::size_t CStrLen(std::string_view text);

// The character between the first pair of "~" marks, upper-cased; 0 if none.
char HotKey(std::string_view text);

// A heap copy of text; an empty text gives nullptr, as the program's callers expect.
std::string* NewStr(std::string_view text);

// Frees a copy made by NewStr; nullptr is fine.
void DisposeStr(std::string* text);

}  // namespace tv
