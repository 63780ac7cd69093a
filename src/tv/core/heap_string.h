#pragma once
// A view's text kept in a heap string: nullptr stands for the empty text.

#include <string>
#include <string_view>

namespace tv {

// A heap copy of text; an empty text gives nullptr, as the program's callers expect.
std::string* NewStr(std::string_view text);

// Frees a copy made by NewStr; nullptr is fine.
void DisposeStr(std::string* text);

// Replaces p's text by a copy of at most 255 characters of text.
void SetStr(std::string*& p, const std::string& text);
// Frees p's text and leaves p at nullptr.
void FreeStr(std::string*& p);
std::string StrOf(const std::string* p);

}  // namespace tv
