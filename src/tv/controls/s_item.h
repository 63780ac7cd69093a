#pragma once
// A chain of captions for the clusters, built inside out:
// NewSItem("~1~", NewSItem("~2~", NewSItem("1~-~2", nullptr))).
// The cluster that receives a chain takes it over and frees it.

#include <string>
#include <string_view>

namespace tv {

struct TSItem {
  std::string Value;
  TSItem* Next = nullptr;
};

inline TSItem* NewSItem(std::string_view text, TSItem* next) {
  return new TSItem{std::string(text), next};
}

}  // namespace tv
