#pragma once
// A text kept in a heap string of the toolkit: nullptr stands for the empty text.

#include <string>

void SetStr(std::string*& p, const std::string& text);
void FreeStr(std::string*& p);
std::string StrOf(const std::string* p);
