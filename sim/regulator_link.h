#pragma once
// The regulator on its half-duplex line: it hears the station's bytes at the
// line's pace, answers a complete request after its turn-round delay, and
// hands each answer byte over at the moment its stop bit would arrive. All
// times are microseconds of the link's own time base, given by the caller.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/protocol.h"
#include "sim/regulator.h"

namespace sim {

// Maps the link's time to the regulator's clock: Rate simulated seconds per
// real second from StartSeconds on. Rate 0 leaves the clock to the caller.
struct SimClock {
  int64_t StartSeconds = 0;
  double Rate = 1.0;
  int64_t SecondsAt(int64_t micros) const;
};

struct LinkTiming {
  int Baud = 1200;
  int64_t TurnRoundMicros = 30'000;
  // Ten bits a byte: start, eight data, stop.
  int64_t BytesMicros(int64_t bytes) const { return bytes * 10'000'000 / Baud; }
};

struct TimedByte {
  uint8_t Byte = 0;
  int64_t AtMicros = 0;  // when the byte has fully arrived at the station
};

struct LinkStats {
  int Requests = 0;  // frames with a right checksum
  int Ignored = 0;   // of those, not understood
  int Answers = 0;   // answers put on the line (faulty ones included)
  int Faults[6] = {};  // by Fault
};

class RegulatorLink {
 public:
  RegulatorLink(Regulator& regulator, const SimClock& clock, const LinkTiming& timing,
                const FaultSettings& faults);

  // A byte the station handed to its line at that moment. Bytes that come
  // while the regulator is itself talking are lost, as on a half-duplex line.
  void Receive(uint8_t byte, int64_t handed_over_micros);

  // The answer bytes that have arrived by now, in order; they leave the queue.
  std::vector<uint8_t> TakeDue(int64_t now_micros);
  std::optional<int64_t> NextDueMicros() const;
  const std::vector<TimedByte>& Pending() const { return Queue; }

  const LinkStats& Stats() const { return Counters; }
  // Called with one line per exchange when set.
  std::function<void(const std::string&)> Trace;

 private:
  void Answer(const std::vector<uint8_t>& body, int64_t request_end_micros);

  Regulator& Device;
  SimClock Clock;
  LinkTiming Timing;
  FaultInjector Faults;
  RequestParser Parser;
  int64_t WireFreeMicros = 0;  // when the last byte heard has fully arrived
  std::vector<TimedByte> Queue;
  LinkStats Counters;
};

}  // namespace sim
