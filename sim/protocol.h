#pragma once
// The regulator's side of the line protocol: frames of a length byte L, L
// body bytes and the body's sum modulo 256. A request body is a status byte
// (0) and the kind with its parameters; an answer body is a status byte
// (0x80 answered, anything else refused) and the kind's payload.

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/regulator.h"

namespace sim {

inline constexpr uint8_t kStatusAnswered = 0x80;
inline constexpr uint8_t kStatusRefused = 0x00;

enum RequestKind : uint8_t {
  kIdentify = 0,
  kConfig = 1,
  kLive = 2,
  kRecords = 3,
  kDeviceRecord = 4,
};

uint8_t BodySum(const std::vector<uint8_t>& body);

// L, the status byte, the payload, the checksum. A payload too long for one
// frame is cut to the 254 bytes that fit beside the status byte.
std::vector<uint8_t> MakeFrame(uint8_t status, const std::vector<uint8_t>& payload);

// Collects one request frame at a time from the bytes the station sends.
class RequestParser {
 public:
  // A pause this long between two bytes ends whatever frame was begun, so
  // that line noise cannot swallow the station's next request.
  static constexpr int64_t kFrameGapMicros = 100'000;

  // The body (L bytes) once a frame with the right checksum is complete;
  // a frame with a wrong checksum yields nothing.
  std::optional<std::vector<uint8_t>> Feed(uint8_t byte, int64_t now_micros);
  void Reset();

 private:
  bool InFrame = false;
  int Length = 0;
  std::vector<uint8_t> Body;
  int64_t LastByteMicros = 0;
};

// The whole answer frame to a request body, or nothing for a request the
// regulator does not understand (wrong status byte or a length that does not
// belong to its kind). Unknown kinds and selectors are refused.
std::vector<uint8_t> AnswerFor(Regulator& regulator, const std::vector<uint8_t>& body);

}  // namespace sim
