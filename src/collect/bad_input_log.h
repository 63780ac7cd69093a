#pragma once
// Bad input is counted, never stored, and written to the journal once per
// kind per hour: the first of a kind with its reason, and at the hour's end
// how many more of that kind came, so that a station gone wrong cannot
// flood the journal.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "wire/feed_message.h"

class TBadInputLog {
 public:
  using Write = std::function<void(const std::string&)>;

  explicit TBadInputLog(Write write);

  void Add(TBadInputKind kind, const std::string& reason, int64_t now);
  // Writes the counts of the hours that have ended by now.
  void Tick(int64_t now);

  uint64_t Total(TBadInputKind kind) const { return kinds_[static_cast<int>(kind)].Total; }

 private:
  struct TKind {
    uint64_t Total = 0;
    // Since the line that opened the hour; 0 while no hour is open.
    uint64_t SinceLine = 0;
    int64_t HourEnds = 0;
  };

  void Close(TKind& kind, TBadInputKind which);

  Write write_;
  std::array<TKind, kBadInputKinds> kinds_{};
};
