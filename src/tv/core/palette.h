#pragma once
// A palette maps a view's colour indexes (from 1) to its owner's indexes,
// and at the application to attribute bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

class TPalette {
 public:
  TPalette() = default;
  explicit TPalette(std::string_view entries) : data_(entries) {}
  TPalette(const uint8_t* entries, int count) : data_(reinterpret_cast<const char*>(entries), count) {}

  int Size() const { return static_cast<int>(data_.size()); }
  // Entry index (1..Size()); 0 outside the palette.
  uint8_t operator[](int index) const {
    return index >= 1 && index <= Size() ? static_cast<uint8_t>(data_[index - 1]) : 0;
  }
  void Set(int index, uint8_t value) {
    if (index >= 1 && index <= Size()) data_[index - 1] = static_cast<char>(value);
  }

 private:
  std::string data_;
};

}  // namespace tv
