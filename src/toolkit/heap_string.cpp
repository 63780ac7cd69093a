#include "toolkit/heap_string.h"

#include "text/format.h"
#include "tv/core/util.h"

void SetStr(std::string*& p, const std::string& text) {
  // text may be the very string p points to, which FreeStr is about to free.
  const std::string copy = text.substr(0, kMaxText);
  FreeStr(p);
  p = tv::NewStr(copy);
}

void FreeStr(std::string*& p) {
  if (p == nullptr) return;
  tv::DisposeStr(p);
  p = nullptr;
}

std::string StrOf(const std::string* p) {
  return p == nullptr ? std::string() : *p;
}
