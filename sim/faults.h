#pragma once
// Line faults injected into answers. Every answer costs the same number of
// dice whatever happens to it, so one seed gives one sequence of faults.

#include <cstdint>
#include <vector>

namespace sim {

struct FaultSettings {
  uint64_t Seed = 1;
  int DropPercent = 0;       // no answer at all
  int GarblePercent = 0;     // one byte of the body or checksum flipped
  int RefusePercent = 0;     // status byte 0x00 instead of 0x80
  int BadLengthPercent = 0;  // length byte one off the body sent
  int64_t SilenceAtMicros = -1;  // from this moment of the link's time ...
  int64_t SilenceMicros = 0;     // ... nothing is answered for this long
};

enum class Fault { None, Silence, Drop, Refuse, BadLength, Garble };

const char* FaultName(Fault fault);

class FaultInjector {
 public:
  explicit FaultInjector(const FaultSettings& settings) : Settings(settings), State(0) {}

  // Decides what happens to one answer frame and changes it to match; a
  // dropped or silenced answer is emptied.
  Fault Apply(std::vector<uint8_t>& frame, int64_t now_micros);

 private:
  uint64_t Draw();

  FaultSettings Settings;
  uint64_t State;
};

}  // namespace sim
