/*
 * Plays the regulator's side of the exchange. Receive paces each byte to line speed and feeds the
 * parser; a complete request goes to Answer, which advances the regulator, builds the frame,
 * passes it through the fault injector and queues its bytes with arrival times. The caller
 * collects them with TakeDue, using NextDueMicros to know when.
 */
#include "sim/regulator_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

int64_t SimClock::SecondsAt(int64_t micros) const {
  return StartSeconds + static_cast<int64_t>(std::floor(Rate * static_cast<double>(micros) / 1e6));
}

RegulatorLink::RegulatorLink(Regulator& regulator, const SimClock& clock, const LinkTiming& timing,
                             const FaultSettings& faults)
    : Device(regulator), Clock(clock), Timing(timing), Faults(faults) {}

void RegulatorLink::Receive(uint8_t byte, int64_t handed_over_micros) {
  if (!Queue.empty() && handed_over_micros < Queue.back().AtMicros) return;
  // Bytes handed over in a burst still arrive one after another: at 1200 baud, two given at 0
  // arrive at 8333 and 16666.
  const int64_t arrived = std::max(handed_over_micros, WireFreeMicros) + Timing.BytesMicros(1);
  WireFreeMicros = arrived;
  std::optional<std::vector<uint8_t>> body = Parser.Feed(byte, arrived);
  if (body) Answer(*body, arrived);
}

void RegulatorLink::Answer(const std::vector<uint8_t>& body, int64_t request_end_micros) {
  ++Counters.Requests;
  Device.AdvanceTo(Clock.SecondsAt(request_end_micros));
  std::vector<uint8_t> frame = AnswerFor(Device, body);
  if (frame.empty()) {
    ++Counters.Ignored;
    if (Trace) Trace("request not understood");
    return;
  }
  const Fault fault = Faults.Apply(frame, request_end_micros);
  ++Counters.Faults[static_cast<int>(fault)];
  if (Trace) {
    char line[96];
    std::snprintf(line, sizeof line, "kind %u: %zu bytes, fault %s", body[1], frame.size(),
                  FaultName(fault));
    Trace(line);
  }
  // A fault that leaves the frame empty is counted, but nothing goes on the line.
  if (frame.empty()) return;
  ++Counters.Answers;
  const int64_t start = request_end_micros + Timing.TurnRoundMicros;
  for (size_t i = 0; i < frame.size(); ++i) {
    // Timed from the start, so rounding does not pile up: at 1200 baud the third byte falls at
    // start + 25000, not 24999.
    Queue.push_back({frame[i], start + Timing.BytesMicros(static_cast<int64_t>(i) + 1)});
  }
}

std::vector<uint8_t> RegulatorLink::TakeDue(int64_t now_micros) {
  std::vector<uint8_t> due;
  size_t n = 0;
  while (n < Queue.size() && Queue[n].AtMicros <= now_micros) due.push_back(Queue[n++].Byte);
  Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(n));
  return due;
}

std::optional<int64_t> RegulatorLink::NextDueMicros() const {
  if (Queue.empty()) return std::nullopt;
  return Queue.front().AtMicros;
}

}  // namespace sim
