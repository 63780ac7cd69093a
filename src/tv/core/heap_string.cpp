#include "tv/core/heap_string.h"

#include "text/format.h"

namespace tv {

std::string* NewStr(std::string_view text) {
  if (text.empty()) return nullptr;
  return new std::string(text);
}

void DisposeStr(std::string* text) { delete text; }

void SetStr(std::string*& p, const std::string& text) {
  // text may be the very string p points to, which FreeStr is about to free.
  const std::string copy = text.substr(0, kMaxText);
  FreeStr(p);
  p = NewStr(copy);
}

void FreeStr(std::string*& p) {
  if (p == nullptr) return;
  DisposeStr(p);
  p = nullptr;
}

std::string StrOf(const std::string* p) {
  return p == nullptr ? std::string() : *p;
}

}  // namespace tv
