/*
 * Spoils frames at the rates in the settings and reports which fault was used. Each call draws its
 * random numbers from a counter mixed with the seed, then tries silence, drop, refusal, wrong
 * length and garbling in that order; the first that applies ends the call. The same settings and
 * sequence of calls therefore give the same faults.
 */
#include "sim/faults.h"

#include "sim/load_profile.h"
#include "sim/protocol.h"

namespace sim {

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "none";
    case Fault::Silence:
      return "silence";
    case Fault::Drop:
      return "drop";
    case Fault::Refuse:
      return "refuse";
    case Fault::BadLength:
      return "badlen";
    case Fault::Garble:
      return "garble";
  }
  return "?";
}

// The seed is mixed into every draw rather than used as the counter's start:
// otherwise seed n + 1 would replay seed n's faults one draw later.
uint64_t FaultInjector::Draw() {
  State += 1;
  return MixBits(MixBits(Settings.Seed) ^ (State * 0xD1B54A32D192ED03ull));
}

Fault FaultInjector::Apply(std::vector<uint8_t>& frame, int64_t now_micros) {
  // All five draws come before the first return, so each call moves the counter by five and one
  // fault's percentage cannot shift later rolls.
  const uint64_t roll_drop = Draw() % 100;
  const uint64_t roll_refuse = Draw() % 100;
  const uint64_t roll_length = Draw() % 100;
  const uint64_t roll_garble = Draw() % 100;
  const uint64_t detail = Draw();
  if (frame.size() < 2) return Fault::None;

  if (Settings.SilenceAtMicros >= 0 && now_micros >= Settings.SilenceAtMicros &&
      now_micros < Settings.SilenceAtMicros + Settings.SilenceMicros) {
    frame.clear();
    return Fault::Silence;
  }
  if (roll_drop < static_cast<uint64_t>(Settings.DropPercent)) {
    frame.clear();
    return Fault::Drop;
  }
  if (roll_refuse < static_cast<uint64_t>(Settings.RefusePercent) && frame.size() >= 3) {
    std::vector<uint8_t> body(frame.begin() + 1, frame.end() - 1);
    body[0] = kStatusRefused;
    // The sum is renewed over the changed body, so the refusal does not look like a garbled frame.
    frame.back() = BodySum(body);
    frame[1] = kStatusRefused;
    return Fault::Refuse;
  }
  if (roll_length < static_cast<uint64_t>(Settings.BadLengthPercent)) {
    const bool longer = (detail & 1) != 0 && frame[0] < 255;
    // A length of 0 can only grow and 255 only shrink, so the byte never wraps.
    frame[0] = static_cast<uint8_t>(longer || frame[0] == 0 ? frame[0] + 1 : frame[0] - 1);
    return Fault::BadLength;
  }
  if (roll_garble < static_cast<uint64_t>(Settings.GarblePercent)) {
    // Anything after the length byte: the station sees a wrong checksum.
    const size_t at = 1 + static_cast<size_t>((detail >> 8) % (frame.size() - 1));
    frame[at] ^= static_cast<uint8_t>(1u << ((detail >> 4) % 8));
    return Fault::Garble;
  }
  return Fault::None;
}

}  // namespace sim
