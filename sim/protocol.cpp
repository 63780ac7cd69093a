/*
 * Takes request frames apart and builds the answers. RequestParser collects bytes across calls and
 * gives back a checked body, AnswerFor turns that body into a regulator payload, and MakeFrame
 * adds length, status and checksum. An empty result from AnswerFor means no answer, which is not
 * the same as a refusal frame.
 */
#include "sim/protocol.h"

#include <algorithm>

namespace sim {

namespace {

// Body lengths by request kind, status byte included. A records request has status, kind, two
// words and a count: 7.
constexpr uint8_t kRequestLength[] = {2, 2, 2, 7, 3};
constexpr size_t kMaxPayload = 254;

uint16_t WordAt(const std::vector<uint8_t>& body, size_t at) {
  return static_cast<uint16_t>(body[at] | (body[at + 1] << 8));
}

}  // namespace

uint8_t BodySum(const std::vector<uint8_t>& body) {
  unsigned sum = 0;
  for (uint8_t b : body) sum += b;
  return static_cast<uint8_t>(sum & 0xFF);
}

std::vector<uint8_t> MakeFrame(uint8_t status, const std::vector<uint8_t>& payload) {
  const size_t n = payload.size() < kMaxPayload ? payload.size() : kMaxPayload;
  std::vector<uint8_t> body(1 + n);
  body[0] = status;
  std::copy_n(payload.begin(), n, body.begin() + 1);
  std::vector<uint8_t> frame(body.size() + 2);
  frame[0] = static_cast<uint8_t>(body.size());
  std::copy(body.begin(), body.end(), frame.begin() + 1);
  frame.back() = BodySum(body);
  return frame;
}

void RequestParser::Reset() {
  InFrame = false;
  Body.clear();
}

std::optional<std::vector<uint8_t>> RequestParser::Feed(uint8_t byte, int64_t now_micros) {
  // Checked before the byte is used, so a byte after a long pause is read as a new frame's length.
  if (InFrame && now_micros - LastByteMicros > kFrameGapMicros) Reset();
  LastByteMicros = now_micros;
  if (!InFrame) {
    InFrame = true;
    Length = byte;
    Body.clear();
    return std::nullopt;
  }
  if (static_cast<int>(Body.size()) < Length) {
    Body.push_back(byte);
    return std::nullopt;
  }
  const bool good = byte == BodySum(Body);
  // Moved out first, because Reset clears Body.
  std::vector<uint8_t> body = std::move(Body);
  Reset();
  if (!good) return std::nullopt;
  return body;
}

std::vector<uint8_t> AnswerFor(Regulator& regulator, const std::vector<uint8_t>& body) {
  if (body.size() < 2 || body[0] != 0) return {};
  const uint8_t kind = body[1];
  // Must come before the table lookup below, which has no entry for larger kinds.
  if (kind >= sizeof kRequestLength) return MakeFrame(kStatusRefused, {});
  if (body.size() != kRequestLength[kind]) return {};
  switch (kind) {
    case kIdentify:
      return MakeFrame(kStatusAnswered, regulator.IdentificationPayload());
    case kConfig:
      return MakeFrame(kStatusAnswered, regulator.ConfigurationPayload());
    case kLive:
      // This call changes the regulator: it clears the reload flag.
      return MakeFrame(kStatusAnswered, regulator.LivePayload());
    case kRecords:
      return MakeFrame(kStatusAnswered,
                       regulator.RecordsPayload(WordAt(body, 2), WordAt(body, 4), body[6]));
    // Only kind 4 gets here, and its length check guarantees body[2].
    default:
      if (body[2] > 3) return MakeFrame(kStatusRefused, {});
      return MakeFrame(kStatusAnswered, regulator.DeviceRecordPayload(body[2]));
  }
}

}  // namespace sim
